/*
 * Provides the test double for the card host and helpers that build card images and recordings and
 * inspect exported files. TestHost records messages, export events and channel counts under one
 * mutex, so tests on the window thread can read what the export thread produced. The getters
 * return copies taken under that lock. The helpers shell out to sfdisk and ffmpeg and fail the
 * current test through gtest expectations.
 */
#include "exchange_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace exchangetest {

bool TestHost::OpenCard() {
  CSyncLock lock(m_lock);
  m_storage = std::make_unique<CE2WStorage>();
  // The last partition is scanned. False when the rescan fails, no partition is found, or the scan
  // fails.
  if (m_storage->Rescan() != 0 || m_storage->GetPartitionCount() <= 0) return false;
  return m_storage->ScanPartition(m_storage->GetPartitionCount() - 1) == 0;
}

void TestHost::RemoveCard() {
  CSyncLock lock(m_lock);
  // Dropping the storage under the lock simulates pulling the card while the code under test holds
  // or waits for it.
  m_storage.reset();
}

void TestHost::ShowMessage(int textId, int captionId, unsigned) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_messages.emplace_back(textId, captionId);
}

void TestHost::PostExportEvent(const tExportEvent& event) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_events.push_back(event);
  // A posted message box is also recorded with the direct ShowMessage calls, so Messages covers
  // both ways of showing one.
  if (event.nKind == EXPORT_EV_MESSAGE) m_messages.emplace_back(event.nValue, event.nValue2);
}

void TestHost::SetChannelCount(int count) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_channelCounts.push_back(count);
}

std::string TestHost::BrowseFolder(int titleId) {
  // The title is recorded and the preset answer returned. An empty answer stands for a cancelled
  // dialog.
  m_nBrowseTitle = titleId;
  return m_folderAnswer;
}

void TestHost::SetDownloadButtonBitmaps(int normal, int pressed) {
  m_nBitmap = normal;
  m_nPressed = pressed;
}

std::vector<tExportEvent> TestHost::Events() {
  std::lock_guard<std::mutex> guard(m_mutex);
  // A copy is returned, so callers iterate without holding the mutex while the worker keeps
  // posting.
  return m_events;
}

std::vector<std::pair<int, int>> TestHost::Messages() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_messages;
}

std::vector<int> TestHost::ChannelCounts() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_channelCounts;
}

std::vector<std::string> TestHost::Texts(int kind) {
  std::vector<std::string> out;
  for (const auto& e : Events())
    if (e.nKind == kind) out.push_back(e.strText);
  return out;
}

std::vector<int> TestHost::Values(int kind) {
  std::vector<int> out;
  for (const auto& e : Events())
    if (e.nKind == kind) out.push_back(e.nValue);
  return out;
}

std::string MakeCard(const std::string& dir, const std::string& tree, int blockSize, uint64_t sizeMiB,
                     const std::string& type) {
  using namespace cardtest;
  std::string image = dir + "/card.img";
  CreateImage(image, sizeMiB << 20);
  std::string out;
  // The image gets one partition starting at sector 2048 with type 83. A failing sfdisk fails the
  // test and prints its output.
  EXPECT_EQ(Shell("printf 'start=2048, type=83\\n' | sfdisk -q " + Q(image), &out), 0) << out;
  MakeFs(image, kPartitionOffset, (sizeMiB - 1) * 1024, {type, blockSize, ""}, tree);
  return image;
}

tRecGenResult MakeRecording(const tRecGenOptions& options) {
  tRecGenResult result;
  EXPECT_TRUE(RecGenWrite(options, &result)) << result.strError;
  return result;
}

std::vector<std::string> FrameHashes(const std::string& input, int videoStream) {
  std::string out;
  cardtest::Shell("ffmpeg -nostdin -v error -i " + cardtest::Q(input) + " -map 0:v:" +
                      std::to_string(videoStream) + " -f framemd5 -",
                  &out);
  std::vector<std::string> hashes;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // framemd5 output has comment lines starting with '#'. For every other line the hash is the
    // last comma-separated field with its leading spaces removed, kept in frame order.
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    hash.erase(0, hash.find_first_not_of(' '));
    hashes.push_back(hash);
  }
  return hashes;
}

std::string ItemText(const std::string& name, uint64_t size) {
  char text[200];
  // Formats the size in MiB to two decimals and appends 0. Example: 3145728 bytes gives
  // "name,3.00,0".
  std::snprintf(text, sizeof text, "%s,%.02f,%d", name.c_str(), static_cast<float>(size) / 1024 / 1024, 0);
  return text;
}

}  // namespace exchangetest
