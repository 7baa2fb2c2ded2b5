// The camera's settings file "bbox.cfg" and its companion "bbox.ini" on the
// card: copied byte for byte into a fresh private folder (0700, files 0600)
// that is removed on every path, read there, edited there by the settings
// dialog, and a saved settings file written back over the card file's own
// blocks.
//
// The write-back is all or nothing: it goes through the card manager current
// at that moment and writes only when that manager's card is the one copied
// from (its drive still the one scanned, its file system's UUID the same),
// when bbox.cfg is still the file copied before the dialog (inode, size,
// block count and every byte), when the saved text fits the file's size, and
// when every block passes the card's write rules; a block write that fails
// after earlier ones rewrites those from the copy. A refusal or failure
// shows message 1222 once and leaves the card as it was.
//
// Each operation works on copies of its own: the channel count that a card
// arrival runs while the settings dialog is open never touches the dialog's.
#pragma once

#include <array>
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

  // Where the open settings dialog's copies are (empty while none is open).
  const std::string& GetCopyFolder() const { return m_settings.strFolder; }

 private:
  // One operation's copies, in a private folder of their own.
  struct tCardCopy {
    bool bSettings = false;   // r_cfg above 0: the settings file was copied whole
    bool bCompanion = false;  // r_ini above 0
    std::string strFolder;
    std::string strSettingsPath;
    std::string strCompanionPath;
    // The settings file as copied: the card it came from and its bytes.
    std::array<uint8_t, 16> cardUuid = {};
    uint32_t nInode = 0;
    uint64_t nSize = 0;
    uint64_t nBlocks = 0;
    uint64_t nBlockSize = 0;
    std::vector<uint8_t> original;
  };
  enum class eWriteBack { Written, Failed, OtherCard };

  void _CopyFromCard(const char* suffix, tCardCopy* copy);
  static void _RemoveCopies(tCardCopy* copy);
  eWriteBack _WriteBack(const tCardCopy& copy, const std::string& savedPath);

  VCardHost& m_host;
  RunDialogFn m_runDialog;
  // The copies the settings dialog works on while it is open.
  tCardCopy m_settings;
};

// The largest settings or companion file copied (and so written back).
constexpr uint64_t kSettingsFileLimit = 1u << 20;
