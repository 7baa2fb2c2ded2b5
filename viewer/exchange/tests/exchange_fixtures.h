// Fixtures of the export and settings-exchange tests: a main-window stand-in
// that records what the classes ask of the windows, and card images of
// generated recordings.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "card_image.h"
#include "cardhost.h"
#include "recgen/recgen.h"
#include "storage/e2w_storage.h"

namespace exchangetest {

// The main dialog as the export and the exchange see it.
class TestHost : public VExportHost {
 public:
  // Opens the card of VANTEL_DRIVES (or the memory drives) as the card watch does.
  bool OpenCard();
  // Drops the manager, as the card watch does on a removal.
  void RemoveCard();

  CSync& GetStorageLock() override { return m_lock; }
  CE2WStorage* GetStorage() override { return m_storage.get(); }
  void ShowMessage(int textId, int captionId, unsigned style) override;
  bool IsBusy() override { return m_busy; }
  void SetBusy(bool busy) override { m_busy = busy; }
  void PostExportEvent(const tExportEvent& event) override;
  void SetChannelCount(int count) override;
  void StopPlayback() override { ++m_nStops; }
  int GetRowCount() override { return static_cast<int>(m_rows.size()); }
  bool IsRowChecked(int row) override { return m_rows[static_cast<size_t>(row)].second; }
  std::string GetRowText(int row) override { return m_rows[static_cast<size_t>(row)].first; }
  std::string BrowseFolder(int titleId) override;
  void SetDownloadButtonBitmaps(int normal, int pressed) override;

  std::vector<tExportEvent> Events();
  std::vector<std::pair<int, int>> Messages();  // shown or posted: (text, caption)
  std::vector<int> ChannelCounts();
  // The texts of the events of one kind, in order.
  std::vector<std::string> Texts(int kind);
  std::vector<int> Values(int kind);

  CSync m_lock;
  std::unique_ptr<CE2WStorage> m_storage;
  std::atomic<bool> m_busy{false};
  std::vector<std::pair<std::string, bool>> m_rows;  // item text, checked
  std::string m_folderAnswer;
  int m_nBrowseTitle = 0;
  int m_nStops = 0;
  int m_nBitmap = -1, m_nPressed = -1;

 private:
  std::mutex m_mutex;
  std::vector<tExportEvent> m_events;
  std::vector<std::pair<int, int>> m_messages;
  std::vector<int> m_channelCounts;
};

// A one-partition card image (partition at sector 2048) of sizeMiB made
// from tree with the given block size; the file system's byte offset.
constexpr uint64_t kPartitionOffset = 2048 * 512;
std::string MakeCard(const std::string& dir, const std::string& tree, int blockSize, uint64_t sizeMiB = 64,
                     const std::string& type = "ext4");

// Writes a recording with vantel-recgen's library; fails the test on error.
tRecGenResult MakeRecording(const tRecGenOptions& options);

// The MD5 column of ffmpeg's decoded framemd5 of one video stream.
std::vector<std::string> FrameHashes(const std::string& input, int videoStream);

// The item text the list shows for a card file.
std::string ItemText(const std::string& name, uint64_t size);

}  // namespace exchangetest
