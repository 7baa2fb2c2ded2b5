// The settings dialog as the main window runs it for the card's settings.
// Kept apart: its control ids are the settings template's, not the main
// window's.
#include "settingdlg.h"
#include "vistreldlg.h"

namespace {

CSettingsExchange::RunDialogFn& Runner() {
  static CSettingsExchange::RunDialogFn run;
  return run;
}

}  // namespace

void SetSettingDialogRunner(CSettingsExchange::RunDialogFn run) { Runner() = std::move(run); }

bool RunSettingDialogModal(const char* settingsPath, const char* companionPath) {
  if (Runner()) return Runner()(settingsPath, companionPath);
  CSettingDlg dlg(nullptr, settingsPath, companionPath, g_hLangModule);
  dlg.DoModal();
  return dlg.IsSaved();
}
