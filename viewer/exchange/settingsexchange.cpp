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
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

// Reads a card file whole into a zero-filled image of its blocks; false when
// it is absent, too large, or a block cannot be read.
bool ReadCardFile(CE2WStorage* storage, const E2WFileInfo& info, const char* expectedName,
                  std::vector<uint8_t>* image) {
  if (std::strcmp(info.szName, expectedName) != 0 || !info.pNode) return false;
  if (info.nSize > kSettingsFileLimit || info.nBlockSize == 0 || info.nBlockSize > kSettingsFileLimit) {
    TRACE("%s is too large to copy\n", expectedName);
    return false;
  }
  if (info.nBlockCount == 0 || info.nBlockCount * info.nBlockSize > 2 * kSettingsFileLimit) return false;
  image->assign(static_cast<size_t>(info.nBlockCount * info.nBlockSize), 0);
  for (uint64_t b = 0; b < info.nBlockCount; ++b)
    if (storage->ReadFileBlock(info.pNode, image->data() + b * info.nBlockSize, b) <= 0) return false;
  return true;
}

}  // namespace

CSettingsExchange::CSettingsExchange(VCardHost& host, RunDialogFn runDialog)
    : m_host(host), m_runDialog(std::move(runDialog)) {}

void CSettingsExchange::_RemoveFolder() {
  if (m_strFolder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_strFolder, ec);
  m_strFolder.clear();
}

void CSettingsExchange::_CopyFromCard(const char* suffix, tCardCopy* copy) {
  *copy = tCardCopy();
  m_bHaveOriginal = false;
  m_original.clear();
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
        m_nOriginalInode = info.pNode->nInode;
        m_nOriginalSize = info.nSize;
        m_nOriginalBlocks = info.nBlockCount;
        m_nOriginalBlockSize = info.nBlockSize;
      }
      E2WFileInfo ini;
      storage->GetIniFileInfo(&ini);
      haveCompanion = ReadCardFile(storage, ini, "bbox.ini", &companion);
    }
  }
  if (!haveSettings) return;
  _RemoveFolder();
  m_strFolder = MakePrivateTempDir("vantel-settings-");
  if (m_strFolder.empty()) {
    TRACE("No private folder for the settings copies\n");
    return;
  }
  copy->strSettingsPath = m_strFolder + "/bbox.cfg." + suffix;
  copy->strCompanionPath = m_strFolder + "/bbox.ini." + suffix;
  copy->bSettings = WritePrivateCopy(copy->strSettingsPath, settings);
  if (!copy->bSettings) return;
  if (haveCompanion) copy->bCompanion = WritePrivateCopy(copy->strCompanionPath, companion);
  m_original = std::move(settings);
  m_bHaveOriginal = true;
}

int CSettingsExchange::ReadCardChannelCount() {
  tCardCopy copy;
  _CopyFromCard("fileview", &copy);
  int count = 0;
  if (copy.bSettings) {
    const char* ini = copy.strCompanionPath.c_str();
    char value[1000];
    for (int n = 1; n <= 5; ++n) {
      char key[32];
      std::snprintf(key, sizeof key, "ch%d_resol", n);
      GetPrivateProfileStringA("bbox", key, "N/A", value, sizeof value, ini);
      if (std::atoi(value) > 0) ++count;
    }
    if (count >= 4) {
      GetPrivateProfileStringA("bbox", "platform", "W288", value, sizeof value, ini);
      if (std::strcmp(value, "W288") == 0) count = 2;
    }
  }
  _RemoveFolder();
  m_bHaveOriginal = false;
  return count;
}

bool CSettingsExchange::OpenSettings(bool* pMessageShown) {
  if (pMessageShown) *pMessageShown = false;
  tCardCopy copy;
  _CopyFromCard("vantel_i01", &copy);
  bool result = false;
  if (copy.bSettings)
    result = RunSettingsDialog(copy.strSettingsPath.c_str(), copy.strCompanionPath.c_str(), pMessageShown);
  _RemoveFolder();
  m_bHaveOriginal = false;
  m_original.clear();
  return result;
}

bool CSettingsExchange::RunSettingsDialog(const char* settingsCopy, const char* companionCopy,
                                          bool* pMessageShown) {
  if (pMessageShown) *pMessageShown = false;
  if (!settingsCopy || !FileExists(settingsCopy)) return false;
  const bool saved = m_runDialog && m_runDialog(settingsCopy, companionCopy ? companionCopy : "");
  if (!saved) return true;
  if (_WriteBack(settingsCopy)) return true;
  // Shown after the card lock is released: never hold it under a box.
  m_host.ShowMessage(static_cast<int>(IDS_WRITE_FAILED), static_cast<int>(IDS_EXPORT_FAIL_CAPTION),
                     kMessageStopIcon);
  if (pMessageShown) *pMessageShown = true;
  return false;
}

bool CSettingsExchange::_WriteBack(const std::string& savedPath) {
  if (!m_bHaveOriginal) return false;
  // The saved text, read whole (the copy was at most 1 MiB; so is a text
  // that can fit the card file).
  std::vector<uint8_t> saved;
  {
    FILE* f = std::fopen(savedPath.c_str(), "rb");
    if (!f) {
      TRACE("Cannot read %s\n", savedPath.c_str());
      return false;
    }
    saved.resize(static_cast<size_t>(kSettingsFileLimit) + 1);
    const size_t n = std::fread(saved.data(), 1, saved.size(), f);
    const bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error || n > kSettingsFileLimit) {
      TRACE("The saved settings cannot be written back whole\n");
      return false;
    }
    saved.resize(n);
  }
  std::vector<uint8_t> text;
  text.reserve(saved.size());
  for (uint8_t c : saved)
    if (c != '\r') text.push_back(c);
  size_t textLength = text.size();
  while (textLength > 0 && (text[textLength - 1] == '\n' || text[textLength - 1] == 0)) --textLength;
  // The camera reads no byte past the file's size.
  if (textLength > m_nOriginalSize) {
    TRACE("The saved settings (%zu bytes) are longer than the card file (%llu bytes)\n", textLength,
          static_cast<unsigned long long>(m_nOriginalSize));
    return false;
  }
  const uint64_t bs = m_nOriginalBlockSize, blocks = m_nOriginalBlocks;
  std::vector<uint8_t> image(m_original.size(), 0);
  std::memcpy(image.data(), text.data(), std::min(text.size(), image.size()));

  CSyncLock lock(m_host.GetStorageLock());
  CE2WStorage* storage = m_host.GetStorage();
  if (!storage || storage->GetPartitionCount() <= 0) {
    TRACE("The card is gone; settings not written\n");
    return false;
  }
  // The file as the current manager sees it must be the one copied.
  E2WFileInfo info;
  storage->GetConfigFileInfo(&info);
  if (std::strcmp(info.szName, "bbox.cfg") != 0 || !info.pNode || info.pNode->nInode != m_nOriginalInode ||
      info.nSize != m_nOriginalSize || info.nBlockCount != blocks || info.nBlockSize != bs) {
    TRACE("The card's settings file changed; settings not written\n");
    return false;
  }
  std::vector<uint8_t> block(static_cast<size_t>(bs));
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->ReadFileBlock(info.pNode, block.data(), b) <= 0 ||
        std::memcmp(block.data(), m_original.data() + b * bs, static_cast<size_t>(bs)) != 0) {
      TRACE("The card's settings file changed; settings not written\n");
      return false;
    }
  }
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->CheckFileBlockWrite(info.pNode, b) < 0) {
      TRACE("Block %llu of the settings file cannot be written; settings not written\n",
            static_cast<unsigned long long>(b));
      return false;
    }
  }
  for (uint64_t b = 0; b < blocks; ++b) {
    if (storage->WriteFileBlock(info.pNode, image.data() + b * bs, b) >= 0) continue;
    TRACE("Writing block %llu of the settings file failed\n", static_cast<unsigned long long>(b));
    bool restored = true;
    for (uint64_t r = 0; r <= b; ++r)
      if (storage->WriteFileBlock(info.pNode, m_original.data() + r * bs, r) < 0) restored = false;
    if (!restored) TRACE("The settings file could not be restored\n");
    return false;
  }
  return true;
}
