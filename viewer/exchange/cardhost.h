// What the export driver and the settings exchange need of the main window:
// its card manager and lock, its busy flag, and its windows. The main dialog
// implements these; tests implement them without a display.
#pragma once

#include <string>

#include "platform/threads.h"
#include "stringids.h"

class CE2WStorage;

// Message-box styles passed to ShowMessage (the Windows values).
enum : unsigned { kMessageOk = 0x0, kMessageStopIcon = 0x10 };

// The card as the main dialog holds it.
class VCardHost {
 public:
  virtual ~VCardHost() = default;
  // m_syncStorage: held around every use of GetStorage's manager.
  virtual CSync& GetStorageLock() = 0;
  // m_pStorage, read under GetStorageLock; null without a card.
  virtual CE2WStorage* GetStorage() = 0;
  // A message box owned by the main window, on the window thread: the texts
  // of two language strings and a style.
  virtual void ShowMessage(int textId, int captionId, unsigned style) = 0;
};

// Window effects of an export. The export thread posts them in order and
// never waits for the window thread.
enum eExportEvent {
  EXPORT_EV_CAPTION,        // strText: the main window's caption
  EXPORT_EV_PROGRESS_ARM,   // progress dialog: active flag := 1, files bar range 0..nValue
  EXPORT_EV_PROGRESS_SHOW,  // show the progress dialog
  EXPORT_EV_PROGRESS_HIDE,  // hide it
  EXPORT_EV_PROGRESS_TEXT,  // strText: its text 398
  EXPORT_EV_FILES_POS,      // files bar (397) position nValue
  EXPORT_EV_FILE_RANGE,     // file bar (396) range 0..nValue, position 0
  EXPORT_EV_FILE_POS,       // file bar position nValue
  EXPORT_EV_MESSAGE,        // message box: text nValue, caption nValue2, the stop icon
};

struct tExportEvent {
  int nKind = 0;  // eExportEvent
  int nValue = 0;
  int nValue2 = 0;
  std::string strText;
};

class VExportHost : public VCardHost {
 public:
  // g_bBusy; read and written from both threads.
  virtual bool IsBusy() = 0;
  virtual void SetBusy(bool busy) = 0;
  // Any thread; must only queue the effect.
  virtual void PostExportEvent(const tExportEvent& event) = 0;
  // The recordings list's channel count (g_nChannelCount); any thread.
  virtual void SetChannelCount(int count) = 0;

  // Window thread only.
  virtual void StopPlayback() = 0;
  virtual int GetRowCount() = 0;
  virtual bool IsRowChecked(int row) = 0;
  // The row's item text (column 1): "name,size,category".
  virtual std::string GetRowText(int row) = 0;
  // The folder dialog titled by a language string; empty when cancelled.
  virtual std::string BrowseFolder(int titleId) = 0;
  // "Down CH" [814]: its picture and its pressed picture (bitmap ids).
  virtual void SetDownloadButtonBitmaps(int normal, int pressed) = 0;
};
