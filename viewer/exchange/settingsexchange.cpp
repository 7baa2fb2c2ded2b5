/*
 * Copies the camera's settings file and its companion from the card into a private temporary
 * folder, lets a dialog edit them, and writes a saved settings file back over the card file's
 * blocks. _CopyFromCard reads both files under the storage lock and records the settings file's
 * identity (card UUID, inode, size, block layout, bytes). It writes the copies only after the lock
 * is released. _WriteBack takes the lock again and rechecks every part of that identity before
 * writing anything. Every operation ends with _RemoveCopies, which deletes the folder and resets
 * the copy record.
 */
#include "settingsexchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "storage/e2w_storage.h"
#include "viewerconfig.h"

namespace {

// A new private file holding bytes; false (and nothing left) on any failure.
bool WritePrivateCopy(const std::string& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL makes the call fail on any existing path, and O_NOFOLLOW refuses a symlink at the final
  // component. The 0600 mode keeps the file private to the user.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried. A write of 0 bytes counts as failure, so the loop cannot
    // spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  // A partial file is unlinked, so a false result leaves nothing behind.
  if (!ok) unlink(path.c_str());
  return ok;
}

// Reads a card file whole into a zero-filled image of its blocks; false when
// it is absent, too large, or a block cannot be read.
bool ReadCardFile(CE2WStorage* storage, const E2WFileInfo& info, const char* expectedName,
                  std::vector<uint8_t>* image) {
  if (std::strcmp(info.szName, expectedName) != 0 || !info.pNode) return false;
  // Example: a 1 MiB file with 4096-byte blocks passes both bounds. A size or block size over 1
  // MiB is refused.
  if (info.nSize > kSettingsFileLimit || info.nBlockSize == 0 || info.nBlockSize > kSettingsFileLimit) {
    TRACE("%s is too large to copy\n", expectedName);
    return false;
  }
  // The block image may be up to twice the limit, which allows for the last block's slack. The
  // image is zero-filled, so that slack reads as zeros.
  if (info.nBlockCount == 0 || info.nBlockCount * info.nBlockSize > 2 * kSettingsFileLimit) return false;
  image->assign(static_cast<size_t>(info.nBlockCount * info.nBlockSize), 0);
  for (uint64_t b = 0; b < info.nBlockCount; ++b)
    if (storage->ReadFileBlock(info.pNode, image->data() + b * info.nBlockSize, b) <= 0) return false;
  return true;
}

}  // namespace

CSettingsExchange::CSettingsExchange(VCardHost& host, RunDialogFn runDialog)
    : m_host(host), m_runDialog(std::move(runDialog)) {}

// remove_all is given an error code, so a failed removal neither throws nor stops the reset. The
// reset clears bSettings and the stored bytes.
void CSettingsExchange::_RemoveCopies(tCardCopy* copy) {
  if (!copy->strFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(copy->strFolder, ec);
  }
  *copy = tCardCopy();
}

void CSettingsExchange::_CopyFromCard(const char* suffix, tCardCopy* copy) {
  // Copies from an earlier call are removed first, so each call starts from an empty record.
  _RemoveCopies(copy);
  std::vector<uint8_t> settings, companion;
  bool haveSettings = false, haveCompanion = false;
  E2WFileInfo info;
  {
    CSyncLock lock(m_host.GetStorageLock());
    CE2WStorage* storage = m_host.GetStorage();
    if (storage && storage->GetPartitionCount() > 0) {
      storage->GetConfigFileInfo(&info);
      haveSettings = ReadCardFile(storage, info, "bbox.cfg", &settings);
      if (haveSettings) {
        // The identity is recorded only when the settings file was read whole. _WriteBack later
        // compares the card's file against it.
        copy->cardUuid = info.pNode->pOwner->GetUuid();
        copy->nInode = info.pNode->nInode;
        copy->nSize = info.nSize;
        copy->nBlocks = info.nBlockCount;
        copy->nBlockSize = info.nBlockSize;
      }
      E2WFileInfo ini;
      storage->GetIniFileInfo(&ini);
      haveCompanion = ReadCardFile(storage, ini, "bbox.ini", &companion);
    }
  }
  // Without the settings file, no folder is created and bSettings stays false.
  if (!haveSettings) return;
  copy->strFolder = MakePrivateTempDir("vantel-settings-");
  if (copy->strFolder.empty()) {
    TRACE("No private folder for the settings copies\n");
    return;
  }
  copy->strSettingsPath = copy->strFolder + "/bbox.cfg." + suffix;
  copy->strCompanionPath = copy->strFolder + "/bbox.ini." + suffix;
  copy->bSettings = WritePrivateCopy(copy->strSettingsPath, settings);
  // The companion is written only after the settings copy succeeds. The original bytes are kept
  // only then.
  if (!copy->bSettings) return;
  if (haveCompanion) copy->bCompanion = WritePrivateCopy(copy->strCompanionPath, companion);
  copy->original = std::move(settings);
}

int CSettingsExchange::ReadCardChannelCount() {
  tCardCopy copy;
  _CopyFromCard("fileview", &copy);
  int count = 0;
  if (copy.bSettings) {
    const char* ini = copy.strCompanionPath.c_str();
    char value[1000];
    // Counts the keys ch1_resol to ch5_resol with a positive number. A missing key gives the "N/A"
    // default, which atoi reads as 0.
    for (int n = 1; n <= 5; ++n) {
      char key[32];
      std::snprintf(key, sizeof key, "ch%d_resol", n);
      GetPrivateProfileStringA("bbox", key, "N/A", value, sizeof value, ini);
      if (std::atoi(value) > 0) ++count;
    }
    // Example: ch1 to ch4 are positive and the platform key is absent. The default "W288" matches,
    // so the count becomes 2.
    if (count >= 4) {
      GetPrivateProfileStringA("bbox", "platform", "W288", value, sizeof value, ini);
      if (std::strcmp(value, "W288") == 0) count = 2;
    }
  }
  _RemoveCopies(&copy);
  return count;
}

bool CSettingsExchange::OpenSettings(bool* pMessageShown) {
  if (pMessageShown) *pMessageShown = false;
  _CopyFromCard("vantel_i01", &m_settings);
  bool result = false;
  if (m_settings.bSettings)
    result = RunSettingsDialog(m_settings.strSettingsPath.c_str(), m_settings.strCompanionPath.c_str(),
                               pMessageShown);
  // The copies are removed whatever the dialog did, so GetCopyFolder is empty again afterwards.
  _RemoveCopies(&m_settings);
  return result;
}

bool CSettingsExchange::RunSettingsDialog(const char* settingsCopy, const char* companionCopy,
                                          bool* pMessageShown) {
  if (pMessageShown) *pMessageShown = false;
  if (!settingsCopy || !FileExists(settingsCopy)) return false;
  const bool saved = m_runDialog && m_runDialog(settingsCopy, companionCopy ? companionCopy : "");
  // A dialog closed without saving leaves the card untouched and counts as success. The write-back
  // uses m_settings, so the copies must come from OpenSettings.
  if (!saved) return true;
  const eWriteBack result = _WriteBack(m_settings, settingsCopy);
  if (result == eWriteBack::Written) return true;
  // Shown after the card lock is released: never hold it under a box.
  m_host.ShowMessage(static_cast<int>(IDS_WRITE_FAILED), static_cast<int>(IDS_EXPORT_FAIL_CAPTION), kMessageStopIcon);
  if (pMessageShown) *pMessageShown = true;
  return false;
}

CSettingsExchange::eWriteBack CSettingsExchange::_WriteBack(const tCardCopy& copy, const std::string& savedPath) {
  if (!copy.bSettings) return eWriteBack::Failed;
  // The saved text, read whole (the copy was at most 1 MiB; so is a text
  // that can fit the card file).
  std::vector<uint8_t> saved;
  {
    FILE* f = std::fopen(savedPath.c_str(), "rb");
    if (!f) {
      TRACE("Cannot read %s\n", savedPath.c_str());
      return eWriteBack::Failed;
    }
    // One byte beyond the limit is requested, so a file longer than the limit shows up as n
    // greater than the limit.
    saved.resize(static_cast<size_t>(kSettingsFileLimit) + 1);
    const size_t n = std::fread(saved.data(), 1, saved.size(), f);
    const bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error || n > kSettingsFileLimit) {
      TRACE("The saved settings cannot be written back whole\n");
      return eWriteBack::Failed;
    }
    saved.resize(n);
  }
  std::vector<uint8_t> text;
  text.reserve(saved.size());
  // Every carriage return is dropped, not only those before a newline. Trailing newlines and NULs
  // are then left out of the length test.
  for (uint8_t c : saved)
    if (c != '\r') text.push_back(c);
  size_t textLength = text.size();
  while (textLength > 0 && (text[textLength - 1] == '\n' || text[textLength - 1] == 0)) --textLength;
  // The camera reads no byte past the file's size.
  if (textLength > copy.nSize) {
    TRACE("The saved settings (%zu bytes) are longer than the card file (%llu bytes)\n", textLength,
          static_cast<unsigned long long>(copy.nSize));
    return eWriteBack::Failed;
  }
  const uint64_t bs = copy.nBlockSize, blocks = copy.nBlocks;
  std::vector<uint8_t> image(copy.original.size(), 0);
  // The image keeps the copied file's block-aligned size. Bytes past the text stay zero.
  std::memcpy(image.data(), text.data(), std::min(text.size(), image.size()));

  CSyncLock lock(m_host.GetStorageLock());
  CE2WStorage* storage = m_host.GetStorage();
  if (!storage || storage->GetPartitionCount() <= 0) {
    TRACE("The card is gone; settings not written\n");
    return eWriteBack::Failed;
  }
  // The manager's card must be the one copied from: its drive still the one
  // it scanned (not another image renamed over the path, not a new card in
  // the reader), and, after a rescan, the same file system.
  if (!storage->IsScanCurrent()) {
    TRACE("Another card took the place of the card; settings not written\n");
    return eWriteBack::OtherCard;
  }
  E2WFileInfo info;
  storage->GetConfigFileInfo(&info);
  if (info.pNode && info.pNode->pOwner && info.pNode->pOwner->GetUuid() != copy.cardUuid) {
    TRACE("The card is not the one the settings came from; settings not written\n");
    return eWriteBack::OtherCard;
  }
  // The file as the current manager sees it must be the one copied.
  if (std::strcmp(info.szName, "bbox.cfg") != 0 || !info.pNode || info.pNode->nInode != copy.nInode ||
      info.nSize != copy.nSize || info.nBlockCount != blocks || info.nBlockSize != bs) {
    TRACE("The card's settings file changed; settings not written\n");
    return eWriteBack::Failed;
  }
  std::vector<uint8_t> block(static_cast<size_t>(bs));
  // Every block is reread and compared with the copy made before the dialog, so any change on the
  // card since then refuses the write.
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->ReadFileBlock(info.pNode, block.data(), b) <= 0 ||
        std::memcmp(block.data(), copy.original.data() + b * bs, static_cast<size_t>(bs)) != 0) {
      TRACE("The card's settings file changed; settings not written\n");
      return eWriteBack::Failed;
    }
  }
  // Every block is checked for writability before any is written, so a rule refusal leaves the
  // card unchanged.
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->CheckFileBlockWrite(info.pNode, b) < 0) {
      TRACE("Block %llu of the settings file cannot be written; settings not written\n",
            static_cast<unsigned long long>(b));
      return eWriteBack::Failed;
    }
  }
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->WriteFileBlock(info.pNode, image.data() + b * bs, b) >= 0) continue;
    TRACE("Writing block %llu of the settings file failed\n", static_cast<unsigned long long>(b));
    bool restored = true;
    // Blocks 0 through the failed one are rewritten from the original bytes. A restore failure is
    // only traced; the result is Failed either way.
    for (uint64_t r = 0; r <= b; ++r)
      if (storage->WriteFileBlock(info.pNode, copy.original.data() + r * bs, r) < 0) restored = false;
    if (!restored) TRACE("The settings file could not be restored\n");
    return eWriteBack::Failed;
  }
  return eWriteBack::Written;
}
