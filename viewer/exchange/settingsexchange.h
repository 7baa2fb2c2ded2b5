// The camera's settings file "bbox.cfg" and its companion "bbox.ini" on the
// card: copied byte for byte into a fresh private folder (0700, files 0600)
// that is removed on every path, read there, edited there by the settings
// dialog, and a saved settings file written back over the card file's own
// blocks.
//
// The write-back is all or nothing: it goes through the card manager current
// at that moment and writes only when bbox.cfg is still the file copied
// before the dialog (inode, size, block count and every byte), when the
// saved text fits the file's size, and when every block passes the card's
// write rules; a block write that fails after earlier ones rewrites those
// from the copy. A refusal or failure shows message 1222 once and leaves the
// card as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cardhost.h"

class CSettingsExchange {
 public:
  // Runs the settings dialog (CSettingDlg) modally on the two copies, with
  // the language module set; true when the user saved.
  using RunDialogFn = std::function<bool(const char* settingsPath, const char* companionPath)>;

  CSettingsExchange(VCardHost& host, RunDialogFn runDialog);

  // The camera's channel count, 0 to 5 (0 when it cannot be told).
  int ReadCardChannelCount();
  // Lets the user edit the card's settings. False when the settings file
  // could not be copied (the caller shows 1119) or a save could not be
  // written back; *pMessageShown is true when 1222 was already shown then.
  bool OpenSettings(bool* pMessageShown = nullptr);
  // Runs the dialog on the copies made by OpenSettings and writes a saved
  // settings file back.
  bool RunSettingsDialog(const char* settingsCopy, const char* companionCopy, bool* pMessageShown = nullptr);

  // Where the last operation put its copies (emptied when it ends).
  const std::string& GetCopyFolder() const { return m_strFolder; }

 private:
  struct tCardCopy {
    bool bSettings = false;   // r_cfg above 0: the settings file was copied whole
    bool bCompanion = false;  // r_ini above 0
    std::string strSettingsPath;
    std::string strCompanionPath;
  };
  // Copies both card files into a fresh private folder (m_strFolder).
  void _CopyFromCard(const char* suffix, tCardCopy* copy);
  bool _WriteBack(const std::string& savedPath);
  void _RemoveFolder();

  VCardHost& m_host;
  RunDialogFn m_runDialog;
  std::string m_strFolder;
  // The settings file as copied before the dialog opened.
  bool m_bHaveOriginal = false;
  uint32_t m_nOriginalInode = 0;
  uint64_t m_nOriginalSize = 0;
  uint64_t m_nOriginalBlocks = 0;
  uint64_t m_nOriginalBlockSize = 0;
  std::vector<uint8_t> m_original;
};

// The largest settings or companion file copied (and so written back).
constexpr uint64_t kSettingsFileLimit = 1u << 20;
