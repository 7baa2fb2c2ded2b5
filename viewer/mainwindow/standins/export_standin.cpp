// Stand-in for the export driver until it is built: the worker idles and the
// "Down CH" selection only keeps its number and picture.
#include "vistreldlg.h"

#include "controlids.h"

bool ExportThreadProc(void* dialog) { return static_cast<CVistrelDlg*>(dialog)->ExportWorker(); }

bool CVistrelDlg::ExportWorker() {
  // The worker's idle pass: a step that returned at once would spin a core.
  // While busy it stands for an export in progress, which ends at the next
  // check after the busy flag clears.
  do {
    Sleep(10);
  } while (g_bBusy);
  return true;
}

void CVistrelDlg::SetDownloadChannel(int n) {
  if (n > m_nCardChannelCount) n = 0;
  m_nDownloadChannel = n;
  const UINT normal = n <= 4 ? 917 + n : 204;
  static_cast<CBitmapButtonTransCtl*>(GetControl(IDC_BUTTON_DOWNCH))->LoadBitmaps(normal, 922, normal);
}
