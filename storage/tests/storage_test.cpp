// The card manager on a card image laid out as the camera writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "card_image.h"
#include "platform/rawdisk.h"
#include "storage/e2w_storage.h"
#include "platform/testtime.h"

using namespace cardtest;

namespace {

// Partition start in 512-byte sectors; kOffset = 2048 * 512 = 1048576 bytes is where the file
// system begins inside the image, and every debugfs, fsck and patch helper here is given that
// offset.
constexpr uint64_t kPartStart = 2048;  // sectors
// 131072 sectors, 64 MiB. The sfdisk script in SetUpTestSuite spells out start=2048 and
// size=131072 as literals, so changing these constants also means changing that string.
constexpr uint64_t kPartSectors = 65536 * 2;
constexpr uint64_t kOffset = kPartStart * 512;
// kLong49 is 45 + 4 = 49 characters and kLong50 is 50; the listing test expects the 49-character
// name to be counted and the 50-character one to be skipped.
const std::string kLong49 = std::string(45, 'L') + ".mp4";
const std::string kLong50 = std::string(46, 'M') + ".mp4";

// Builds one card image for the whole suite in SetUpTestSuite; tests that write take a copy
// through CopyCard so that s_image stays as built for the others.
class CardManager : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = FreshDir("card");
    std::string tree = s_dir + "/tree";
    namespace fs = std::filesystem;
    // Makes a folder named sub.mp4, two event folders that differ only in case, and an "other"
    // folder; none of their odd cases may be counted as a recording in a category other than the
    // lowercase "event".
    for (const char* d : {"mov/normal/sub.mp4", "mov/event", "mov/Event", "mov/park", "mov/other", "cfg"})
      fs::create_directories(tree + "/" + d);
    // Writes the file into the tree and records its exact bytes under the same relative path, so
    // tests find expected content with "mov/" + folder + "/" + name.
    auto add = [&](const std::string& path, std::vector<uint8_t> bytes) {
      WriteBytes(tree + "/" + path, bytes);
      s_files[path] = std::move(bytes);
    };
    // 3 * 4096 + 17 = 12305 bytes, four blocks with a partial last one.
    add("mov/normal/20261213_101500_N.mp4", Pattern(3 * 4096 + 17, 1));
    add("mov/normal/20261213_101600_N.mov", Pattern(9000 * 4096 + 5, 2));  // longer than one run
    add("mov/normal/clip.MP4", Pattern(100, 3));
    add("mov/normal/clip.avi", Pattern(100, 4));
    // A file named just "mp4", with no dot; the listing test expects it to be counted.
    add("mov/normal/mp4", Pattern(4096, 5));
    add("mov/normal/" + kLong49, Pattern(10, 6));
    add("mov/normal/" + kLong50, Pattern(10, 7));
    add("mov/event/20261213_101700_E.mp4", Pattern(5000, 8));
    add("mov/Event/20261213_101800_E.mp4", Pattern(10, 9));
    add("mov/other/x.mp4", Pattern(10, 10));
    add("cfg/bbox.cfg", Pattern(1000, 11));
    add("cfg/bbox.ini", Pattern(300, 12));
    // The bytes SparseFile returns become the expected content; the reading test treats blocks 2-4
    // of this file as a hole.
    s_files["mov/park/hole.mp4"] = SparseFile(tree + "/mov/park/hole.mp4", 8 * 4096, 4096, {0, 1, 5}, 13);
    // A relative symlink from normal into event; debugfs lists it, but it must not count as a
    // recording.
    fs::create_symlink("../event/20261213_101700_E.mp4", tree + "/mov/normal/link.mp4");

    s_image = s_dir + "/card.img";
    // The image is the MiB before the partition plus the partition: (2048 + 131072) * 512 bytes.
    CreateImage(s_image, (kPartStart + kPartSectors) * 512);
    std::string out;
    // A fatal assertion here only returns from SetUpTestSuite; the partition table written must
    // match kPartStart and kPartSectors.
    ASSERT_EQ(Shell("printf 'start=2048, size=131072, type=83\\n' | sfdisk -q " + Q(s_image), &out), 0) << out;
    // kPartSectors / 2 = 65536 is the partition size in KiB, the same unit OnePartitionCard passes
    // as (sizeMiB - 1) * 1024; formatted as ext4 with 4096-byte blocks from tree.
    MakeFs(s_image, kOffset, kPartSectors / 2, {"ext4", 4096, "extent,flex_bg,64bit,metadata_csum"}, tree);
  }

  // A private copy of the card, for tests that write.
  static std::string CopyCard(const std::string& name) {
    std::string path = FreshDir(name) + "/card.img";
    // copy_file with default options throws if the target file already exists.
    std::filesystem::copy_file(s_image, path);
    return path;
  }

  static std::string s_dir, s_image;
  // Relative path in the tree mapped to the exact bytes written, the reference for every read-back
  // comparison.
  static std::map<std::string, std::vector<uint8_t>> s_files;
};
std::string CardManager::s_dir, CardManager::s_image;
std::map<std::string, std::vector<uint8_t>> CardManager::s_files;

// dir/card.img of sizeMiB with one Linux partition from sector 2048 to the
// end, formatted from tree.
std::string OnePartitionCard(const std::string& dir, uint64_t sizeMiB, const FsSpec& spec, const std::string& tree) {
  std::string image = dir + "/card.img";
  CreateImage(image, sizeMiB << 20);
  std::string out;
  EXPECT_EQ(Shell("printf 'start=2048, type=83\\n' | sfdisk -q " + Q(image), &out), 0) << out;
  // The partition is everything after the first MiB: an 8 MiB card gets (8 - 1) * 1024 = 7168 KiB.
  MakeFs(image, kOffset, (sizeMiB - 1) * 1024, spec, tree);
  return image;
}

// A manager that has scanned the card's last partition.
std::unique_ptr<CE2WStorage> OpenCard(std::string* log = nullptr) {
  auto storage = std::make_unique<CE2WStorage>();
  // The scan prints lines such as "Found File(...)" and "Skipped File(...)"; capturing keeps them
  // off the test output and lets callers search them. Every CaptureStdout here is paired with
  // GetCapturedStdout, even where the text is dropped.
  testing::internal::CaptureStdout();
  storage->Rescan();
  // Only the last partition is scanned, and nothing is scanned when Rescan found none.
  if (storage->GetPartitionCount() > 0) storage->ScanPartition(storage->GetPartitionCount() - 1);
  std::string text = testing::internal::GetCapturedStdout();
  if (log) *log = text;
  return storage;
}

// Reads a file as a player would: at most 2048 blocks per ReadFileRun call, advancing by the count
// actually read. Runs can end early at holes, so the 9001-block recording takes at least five
// calls (4 * 2048 + 809).
std::vector<uint8_t> ReadByRuns(CE2WStorage& storage, const E2WFileInfo& info) {
  std::vector<uint8_t> data(static_cast<size_t>(info.nBlockCount * info.nBlockSize));
  uint64_t b = 0;
  while (b < info.nBlockCount) {
    uint64_t count = 0;
    int r = storage.ReadFileRun(info.pNode, data.data() + b * info.nBlockSize, b,
                                std::min<uint64_t>(2048, info.nBlockCount - b), &count);
    // Stops on an error or an empty run instead of looping; the missing tail then makes the result
    // shorter than the expected bytes, so the comparison fails.
    if (r < 0 || count == 0) break;
    b += count;
  }
  // Cuts the padding of the last block: for 12305 bytes, four blocks read give 16384 bytes,
  // trimmed to 12305.
  data.resize(static_cast<size_t>(std::min<uint64_t>(info.nSize, b * info.nBlockSize)));
  return data;
}

// szName is a char array; the conversion stops at its first NUL.
std::string Name(const E2WFileInfo& info) { return info.szName; }

}  // namespace

TEST_F(CardManager, ListsRecordingsPerCategoryInOnDiskOrder) {
  DrivesEnv drives(s_image);
  std::string log;
  auto storage = OpenCard(&log);
  ASSERT_EQ(storage->GetPartitionCount(), 1);

  // What debugfs lists, filtered by the camera's rule, in the same order.
  std::vector<std::string> expectNormal;
  // Of the nine entries in normal, the camera rule drops the uppercase .MP4, the .avi, the sub.mp4
  // folder, the 50-character name and the symlink, leaving the two dated recordings (.mp4 and
  // .mov), "mp4" and the 49-character name.
  for (const auto& n : DebugfsList(s_image, kOffset, "/mov/normal"))
    if (n != "clip.MP4" && n != "clip.avi" && n != "sub.mp4" && n != kLong50 && n != "link.mp4")
      expectNormal.push_back(n);
  ASSERT_EQ(expectNormal.size(), 4u);

  // The combined list is ordered normal, event, park, so the four normal files come first, the
  // event file is at index 4 and hole.mp4 at index 5; later tests use those indices.
  ASSERT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_NORMAL), 4);
  EXPECT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_EVENT), 1);
  EXPECT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_PARK), 1);
  EXPECT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_MANUAL), 0);
  ASSERT_EQ(storage->GetTotalFileCount(), 6);

  // Filled with 77 beforehand so the test can tell which getters leave nCategory alone.
  std::vector<E2WFileInfo> all(6);
  for (auto& info : all) info.nCategory = 77;
  ASSERT_EQ(storage->GetAllFileInfos(all.data()), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(Name(all[i]));
  EXPECT_EQ(names, expectNormal);
  EXPECT_EQ(Name(all[4]), "20261213_101700_E.mp4");
  EXPECT_EQ(Name(all[5]), "hole.mp4");
  for (const auto& info : all) {
    EXPECT_EQ(info.nCategory, 77);  // not written by GetAllFileInfos
    EXPECT_EQ(info.nBlockSize, 4096u);
    // The block count is the size rounded up to whole blocks, e.g. (12305 + 4095) / 4096 = 4.
    EXPECT_EQ(info.nBlockCount, (info.nSize + 4095) / 4096);
  }
  EXPECT_STREQ(all[0].szFolder, "normal");
  EXPECT_STREQ(all[4].szFolder, "event");

  std::vector<E2WFileInfo> events(1);
  ASSERT_EQ(storage->GetCategoryFileInfos(E2W_CATEGORY_EVENT, events.data()), 0);
  // Of the three info getters, only GetCategoryFileInfos writes nCategory.
  EXPECT_EQ(events[0].nCategory, E2W_CATEGORY_EVENT);
  EXPECT_EQ(events[0].nSize, 5000u);

  E2WFileInfo one;
  one.nCategory = 77;
  ASSERT_EQ(storage->GetCategoryFileInfo(E2W_CATEGORY_NORMAL, 1, &one), 0);
  EXPECT_EQ(Name(one), expectNormal[1]);
  EXPECT_EQ(one.nCategory, 77);
  // Indexes run 0 to count - 1 within a category, so index 4 of four normal files fails, as does
  // category 6.
  EXPECT_EQ(storage->GetCategoryFileInfo(E2W_CATEGORY_NORMAL, 4, &one), -1);
  EXPECT_EQ(storage->GetCategoryFileInfo(6, 0, &one), -1);

  E2WFileInfo cfg, ini;
  storage->GetConfigFileInfo(&cfg);
  storage->GetIniFileInfo(&ini);
  EXPECT_STREQ(cfg.szName, "bbox.cfg");
  EXPECT_EQ(cfg.nSize, 1000u);
  EXPECT_EQ(cfg.nBlockSize, 4096u);
  // 1000 bytes fit in one 4096-byte block.
  EXPECT_EQ(cfg.nBlockCount, 1u);
  EXPECT_STREQ(ini.szName, "bbox.ini");
  EXPECT_EQ(ini.nSize, 300u);

  // The log reports sub.mp4 and clip.MP4 as found although neither is counted, so finding an entry
  // and counting it are separate steps.
  EXPECT_NE(log.find("Found File(sub.mp4), inode("), std::string::npos) << log;
  EXPECT_NE(log.find("Found File(clip.MP4)"), std::string::npos) << log;
  EXPECT_NE(log.find("Skipped File(" + kLong50 + ")"), std::string::npos) << log;
  EXPECT_EQ(log.find("Found File(x.mp4)"), std::string::npos) << log;  // neither "other" nor "Event"
}

// Compares four read paths (runs, block range, span, single block) with the exact written bytes
// for every listed file.
TEST_F(CardManager, ReadsEveryByteThroughEachReader) {
  DrivesEnv drives(s_image);
  auto storage = OpenCard();
  const int total = storage->GetTotalFileCount();
  ASSERT_EQ(total, 6);
  std::vector<E2WFileInfo> all(static_cast<size_t>(total));
  ASSERT_EQ(storage->GetAllFileInfos(all.data()), 0);
  for (const auto& info : all) {
    SCOPED_TRACE(Name(info));
    // Folder and name from the info rebuild the s_files key; at() throws if the manager reports a
    // file that was never written.
    const auto& expected = s_files.at(std::string("mov/") + info.szFolder + "/" + info.szName);
    EXPECT_EQ(ReadByRuns(*storage, info), expected);

    std::vector<uint8_t> image(static_cast<size_t>(info.nBlockCount * info.nBlockSize));
    // ReadFileBlockRange reports the block size on success, not the number of bytes read.
    EXPECT_EQ(storage->ReadFileBlockRange(info.pNode, image.data(), 0, info.nBlockCount),
              static_cast<int>(info.nBlockSize));
    image.resize(static_cast<size_t>(info.nSize));
    EXPECT_EQ(image, expected);

    std::vector<uint8_t> span(static_cast<size_t>(info.nBlockCount * info.nBlockSize));
    uint64_t bytes = 0;
    // 100000 blocks is more than any file has (the longest has 9001), so the span stops at end of
    // file and bytes reports nSize.
    EXPECT_EQ(storage->ReadFileSpan(info.pNode, 0, 100000, span.data(), &bytes), 0);
    EXPECT_EQ(bytes, info.nSize);
    span.resize(static_cast<size_t>(info.nSize));
    EXPECT_EQ(span, expected);

    std::vector<uint8_t> block(4096);
    // Block index nBlockCount is one past the last block and is refused.
    EXPECT_EQ(storage->ReadFileBlock(info.pNode, block.data(), info.nBlockCount), -1);
  }
  // The hole of hole.mp4 (blocks 2-4) reads as zeros and ends runs.
  const E2WFileInfo& hole = all[5];
  std::vector<uint8_t> buffer(2048 * 4096);
  uint64_t count = 0;
  // From block 0 the run stops before the hole: blocks 0-1, 8192 bytes. From block 2 the hole
  // itself forms one run of three blocks.
  EXPECT_EQ(storage->ReadFileRun(hole.pNode, buffer.data(), 0, 2048, &count), 2 * 4096);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(storage->ReadFileRun(hole.pNode, buffer.data(), 2, 2048, &count), 3 * 4096);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer[0], 0);
  // A block range starting inside the hole yields 0 instead of the block size.
  EXPECT_EQ(storage->ReadFileBlockRange(hole.pNode, buffer.data(), 3, 3), 0);
  E2WFileList none;
  // An empty list has no item 0, so GetListItem returns null.
  EXPECT_EQ(storage->GetListItem(none, 0), nullptr);
}

TEST_F(CardManager, ErrorsWithoutScannerAndOutOfRange) {
  // Default-constructed and never rescanned, so nothing backs it and every query reports -1.
  CE2WStorage empty;
  E2WFileInfo info;
  std::vector<uint8_t> block(4096);
  // Starts at 5 to show that ReadFileRun sets count to 0 even when it fails.
  uint64_t count = 5;
  EXPECT_EQ(empty.GetPartitionCount(), -1);
  EXPECT_EQ(empty.ScanPartition(0), -1);
  EXPECT_EQ(empty.GetTotalFileCount(), -1);
  EXPECT_EQ(empty.GetCategoryFileCount(0), -1);
  EXPECT_EQ(empty.GetAllFileInfos(&info), -1);
  EXPECT_EQ(empty.GetCategoryFileInfos(0, &info), -1);
  EXPECT_EQ(empty.GetCategoryFileInfo(0, 0, &info), -1);
  E2WFileList list;
  EXPECT_EQ(empty.ScanCategoryFolder(nullptr, list), -1);
  EXPECT_EQ(empty.ReadFileRun(nullptr, block.data(), 0, 1, &count), -1);
  EXPECT_EQ(count, 0u);
  // With nothing scanned, the config info is filled with "N/A" and zero sizes rather than left as
  // it was.
  empty.GetConfigFileInfo(&info);
  EXPECT_EQ(info.nSize, 0u);
  EXPECT_EQ(info.nBlockCount, 0u);
  EXPECT_STREQ(info.szName, "N/A");

  DrivesEnv drives(s_image);
  auto storage = OpenCard();
  const int before = storage->GetTotalFileCount();
  // Partition indexes run 0 to count - 1; the refused calls must leave the earlier scan in place,
  // checked by the unchanged total.
  EXPECT_EQ(storage->ScanPartition(storage->GetPartitionCount()), -1);
  EXPECT_EQ(storage->ScanPartition(-1), -1);
  EXPECT_EQ(storage->GetTotalFileCount(), before);
  EXPECT_EQ(storage->GetCategoryFileCount(6), -1);
  EXPECT_EQ(storage->GetCategoryFileCount(-1), -1);
  EXPECT_EQ(storage->GetCategoryFileInfos(6, &info), -1);
  EXPECT_EQ(storage->ReadFileBlock(nullptr, block.data(), 0), -1);
  EXPECT_EQ(storage->WriteFileBlock(nullptr, block.data(), 0), -1);
  uint64_t bytes = 1;
  EXPECT_EQ(storage->ReadFileSpan(nullptr, 0, 1, block.data(), &bytes), -1);
  EXPECT_EQ(storage->ReadFileBlockRange(nullptr, block.data(), 0, 1), -1);
}

TEST_F(CardManager, CardWithoutCfgHasNoSettingsFiles) {
  std::string dir = FreshDir("nocfg");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/mov/normal");
  WriteBytes(tree + "/mov/normal/a.mp4", Pattern(10, 1));
  // An 8 MiB card with one recording and no cfg folder.
  std::string image = OnePartitionCard(dir, 8, {"ext4", 4096, "extent"}, tree);
  DrivesEnv drives(image);
  auto storage = OpenCard();
  EXPECT_EQ(storage->GetTotalFileCount(), 1);
  E2WFileInfo cfg;
  storage->GetConfigFileInfo(&cfg);
  EXPECT_EQ(cfg.nSize, 0u);
  EXPECT_EQ(cfg.nBlockCount, 0u);
  EXPECT_STREQ(cfg.szName, "N/A");
  // pNode stays null here, which is why the write tests assert it before writing.
  EXPECT_FALSE(cfg.pNode);
}

TEST_F(CardManager, NodesOutliveRescanAndTheManager) {
  // The table outlives the manager that filled it, so its pNode pointers must keep working after
  // both Rescan and the manager's destruction.
  std::vector<E2WFileInfo> table;
  {
    DrivesEnv drives(s_image);
    auto storage = OpenCard();
    table.resize(static_cast<size_t>(storage->GetTotalFileCount()));
    ASSERT_EQ(storage->GetAllFileInfos(table.data()), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(storage->Rescan(), 0);
    testing::internal::GetCapturedStdout();
    // The rescan dropped every record of the old scan.
    EXPECT_EQ(storage->GetTotalFileCount(), 0);
    E2WFileInfo cfg;
    storage->GetConfigFileInfo(&cfg);
    EXPECT_FALSE(cfg.pNode);
  }
  // Another manager (as the player's) reads through the held nodes.
  CE2WStorage reader;
  // An image that does not exist, so this reader finds no partitions and holds no scan of its own;
  // the read below can only go through what the node itself refers to.
  DrivesEnv none(s_dir + "/no-card.img");
  testing::internal::CaptureStdout();
  reader.Rescan();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reader.GetPartitionCount(), 0);
  const auto& info = table[0];
  EXPECT_EQ(ReadByRuns(reader, info), s_files.at(std::string("mov/normal/") + info.szName));
}

TEST_F(CardManager, TwoManagersReadTwoFilesFromTwoThreads) {
  DrivesEnv drives(s_image);
  // As in the viewer: the dialog's manager scanned the card, the player's
  // manager reads through the dialog's nodes, so both use one drive handle.
  auto dialog = OpenCard();
  CE2WStorage player;
  testing::internal::CaptureStdout();
  ASSERT_EQ(player.Rescan(), 0);
  testing::internal::GetCapturedStdout();
  std::vector<E2WFileInfo> table(6);
  ASSERT_EQ(dialog->GetAllFileInfos(table.data()), 0);
  // The long recording and the event recording, three times each.
  const E2WFileInfo* fa = nullptr;
  // Only the 9001-block .mov is larger than 409600 bytes, so fa ends up pointing at it.
  for (const auto& info : table)
    if (info.nSize > 4096 * 100) fa = &info;
  ASSERT_TRUE(fa);
  const E2WFileInfo& fb = table[4];
  // Both nodes share one owner, so the two threads below read through the same drive handle at
  // once.
  ASSERT_EQ(fa->pNode->pOwner, fb.pNode->pOwner);
  std::vector<uint8_t> ra;
  std::atomic<bool> done{false};
  int wrong = 0, reads = 0;
  std::thread t1([&] {
    // ra is written only by t1 and read only after the join.
    for (int i = 0; i < 3; ++i) ra = ReadByRuns(*dialog, *fa);
    done = true;
  });
  // The short file is read over and over while the long one is read.
  std::thread t2([&] {
    const auto& expected = s_files.at("mov/event/20261213_101700_E.mp4");
    // Keeps reading until t1 is done and at least three reads have happened, never more than 1000;
    // wrong and reads are touched only by t2 until the joins.
    while ((!done || reads < 3) && reads < 1000) {
      if (ReadByRuns(player, fb) != expected) ++wrong;
      ++reads;
    }
  });
  t1.join();
  t2.join();
  EXPECT_EQ(ra, s_files.at(std::string("mov/normal/") + fa->szName));
  EXPECT_EQ(wrong, 0) << "of " << reads;
}

TEST_F(CardManager, NameWithANulIsSkipped) {
  std::string image = CopyCard("nulname");
  // Block 0 of the event folder, the directory block that holds the recording's entry.
  const uint64_t block = DebugfsBmap(image, kOffset, "/mov/event", 0);
  ASSERT_NE(block, 0u);
  const std::string name = "20261213_101700_E.mp4";
  const auto bytes = PeekBytes(image, kOffset + block * 4096, 4096);
  // Only the first occurrence of the name in that block is patched.
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // "20\0..." keeps its length and extension but no longer reads as one name.
  PatchBytes(image, kOffset + block * 4096 + static_cast<uint64_t>(at - bytes.begin()) + 2, {0});
  DrivesEnv drives(image);
  std::string log;
  auto storage = OpenCard(&log);
  EXPECT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_EVENT), 0);
  // The damage stays local: normal still lists four files.
  EXPECT_EQ(storage->GetCategoryFileCount(E2W_CATEGORY_NORMAL), 4);
  EXPECT_NE(log.find("Skipped File(20): the name holds a NUL character\n"), std::string::npos) << log;
}

TEST_F(CardManager, ReadsGoOnWhileTheManagerRescans) {
  DrivesEnv drives(s_image);
  auto dialog = OpenCard();
  std::vector<E2WFileInfo> table(6);
  ASSERT_EQ(dialog->GetAllFileInfos(table.data()), 0);
  // The event recording is 5000 bytes, so its block 0 is a full 4096 bytes matching the start of
  // expected.
  const E2WFileInfo& info = table[4];
  const auto& expected = s_files.at("mov/event/20261213_101700_E.mp4");
  // The player's manager is rescanned (a new card table) while its reader
  // thread still reads through nodes it holds: a read finds either the old
  // scanner, the new one or none (-1), never a half-replaced one.
  CE2WStorage player;
  std::atomic<bool> done{false};
  std::atomic<int> good{0}, wrong{0};
  // A read counts as good only when it returns 4096 bytes equal to the file's first block; -1 is
  // accepted, and anything else counts as wrong.
  std::thread reader([&] {
    std::vector<uint8_t> block(4096);
    while (!done) {
      const int r = player.ReadFileBlock(info.pNode, block.data(), 0);
      if (r == 4096 && std::equal(block.begin(), block.end(), expected.begin())) ++good;
      else if (r != -1) ++wrong;
    }
  });
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i) player.Rescan();
  testing::internal::GetCapturedStdout();
  // Waits up to ScaledMs(5000) in 10 ms steps for a good read, ending as soon as one is seen, so a
  // slow machine still gets one before done is set.
  for (int i = 0; i < testtime::ScaledMs(5000) / 10 && good == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  done = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(good, 0);
}

TEST_F(CardManager, WriteChangesOnlyThatBlockAndKeepsTheFileSystemClean) {
  std::string image = CopyCard("write");
  DrivesEnv drives(image);
  auto storage = OpenCard();
  E2WFileInfo cfg;
  storage->GetConfigFileInfo(&cfg);
  ASSERT_TRUE(cfg.pNode);
  // The whole image before the write, to bound what the write changes.
  const auto before = ReadBytes(image);
  std::vector<uint8_t> data = Pattern(4096, 99);
  testing::internal::CaptureStdout();
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, data.data(), 0), 4096);
  testing::internal::GetCapturedStdout();
  const auto after = ReadBytes(image);
  ASSERT_EQ(before.size(), after.size());
  // The partition-relative block holding file block 0; kOffset + block * 4096 is its byte offset
  // in the image.
  const uint64_t block = DebugfsBmap(image, kOffset, "/cfg/bbox.cfg", 0);
  const uint64_t start = kOffset + block * 4096;
  // Every changed byte lies inside the file's block.
  auto diff = std::mismatch(before.begin(), before.end(), after.begin());
  // The new pattern must differ somewhere, or there is no change to bound.
  ASSERT_NE(diff.first, before.end());
  EXPECT_GE(static_cast<uint64_t>(diff.first - before.begin()), start);
  // The reverse search finds the last differing byte; a last change at byte k gives rend() - it =
  // k + 1, so subtracting 1 yields k.
  auto last = std::mismatch(before.rbegin(), before.rend(), after.rbegin());
  EXPECT_LT(static_cast<uint64_t>(before.rend() - last.first - 1), start + 4096);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin() + static_cast<ptrdiff_t>(start)));
  std::string out;
  EXPECT_TRUE(FsckClean(image, kOffset, &out)) << out;
  // The file keeps its size: debugfs sees the first 1000 new bytes.
  Shell("debugfs -R " + Q("dump /cfg/bbox.cfg " + image + ".cfg") + " " + Q(Spec(image, kOffset)), &out);
  EXPECT_EQ(ReadBytes(image + ".cfg"), std::vector<uint8_t>(data.begin(), data.begin() + 1000));
  // And the manager reads it back.
  std::vector<uint8_t> block0(4096);
  EXPECT_EQ(storage->ReadFileBlock(cfg.pNode, block0.data(), 0), 4096);
  EXPECT_EQ(block0, data);
}

TEST_F(CardManager, WritesRefusedForHolesPastTheFileAndMetadata) {
  std::string image = CopyCard("refuse");
  DrivesEnv drives(image);
  auto storage = OpenCard();
  std::vector<E2WFileInfo> park(1);
  ASSERT_EQ(storage->GetCategoryFileInfos(E2W_CATEGORY_PARK, park.data()), 0);
  E2WFileInfo cfg;
  storage->GetConfigFileInfo(&cfg);
  std::vector<uint8_t> data = Pattern(4096, 5);
  const auto before = ReadBytes(image);
  testing::internal::CaptureStdout();
  // Block 3 of hole.mp4 lies in the hole, block 8 is past its eight blocks, and the 1000-byte cfg
  // has only block 0.
  EXPECT_EQ(storage->WriteFileBlock(park[0].pNode, data.data(), 3), -1);  // a hole
  EXPECT_EQ(storage->WriteFileBlock(park[0].pNode, data.data(), 8), -1);  // past the file
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, data.data(), 1), -1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("has no disk block; writing refused"), std::string::npos) << log;
  // None of the refused writes changed a byte of the image.
  EXPECT_EQ(ReadBytes(image), before);

  // A file whose block points into the inode table.
  std::string groups = Debugfs(image, kOffset, "stats");
  size_t at = groups.find("inode table at ");
  ASSERT_NE(at, std::string::npos) << groups;
  // Parses the decimal block number after "inode table at " (15 characters) in the stats output
  // and adds 3.
  const uint64_t table = std::strtoull(groups.c_str() + at + 15, nullptr, 10) + 3;
  // Rewrite the extent's start (inode byte 40 + 12 + 8) to the inode table.
  const uint64_t inode = DebugfsInodeOffset(image, kOffset, "/cfg/bbox.ini", 4096);
  // Stores the value little-endian into the extent's 32-bit low start field with its top byte
  // zero, leaving the upper start field as it was, which holds only for block numbers below 2^24.
  PatchBytes(image, kOffset + inode + 40 + 20,
             {static_cast<uint8_t>(table), static_cast<uint8_t>(table >> 8), static_cast<uint8_t>(table >> 16), 0});
  // A new scan of the patched card, so its inode is read after the patch.
  auto again = OpenCard();
  E2WFileInfo ini;
  again->GetIniFileInfo(&ini);
  ASSERT_TRUE(ini.pNode);
  const auto patched = ReadBytes(image);
  testing::internal::CaptureStdout();
  // The cfg-like ini block now lies in the inode table; the write is refused and the image stays
  // as patched.
  EXPECT_EQ(again->WriteFileBlock(ini.pNode, data.data(), 0), -1);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("is file system metadata; writing refused"), std::string::npos) << log;
  EXPECT_EQ(ReadBytes(image), patched);
}

// A damaged card: the settings file's inode still points at a block that the
// group's block bitmap marks free. The block is nobody's as far as the file
// system knows, so it is never written.
TEST_F(CardManager, WritesRefusedToABlockTheBitmapMarksFree) {
  std::string image = CopyCard("freeblock");
  // Frees the file's first block in the bitmap through a writing debugfs call, then testb confirms
  // the bit is clear.
  const uint64_t block = DebugfsBmap(image, kOffset, "/cfg/bbox.cfg", 0);
  ASSERT_NE(block, 0u);
  Debugfs(image, kOffset, "freeb " + std::to_string(block), true);
  ASSERT_NE(Debugfs(image, kOffset, "testb " + std::to_string(block)).find("not in use"), std::string::npos);
  DrivesEnv drives(image);
  auto storage = OpenCard();
  E2WFileInfo cfg, ini;
  storage->GetConfigFileInfo(&cfg);
  storage->GetIniFileInfo(&ini);
  ASSERT_TRUE(cfg.pNode && ini.pNode);
  const auto before = ReadBytes(image);
  std::vector<uint8_t> data = Pattern(4096, 21);
  testing::internal::CaptureStdout();
  // CheckFileBlockWrite applies the same checks as a write without writing: -1 here, the block
  // size where a write is allowed.
  EXPECT_EQ(storage->CheckFileBlockWrite(cfg.pNode, 0), -1);
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, data.data(), 0), -1);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("is free in the block bitmap; writing refused"), std::string::npos) << log;
  EXPECT_TRUE(ReadBytes(image) == before);
  // Reading it is still allowed, and a file whose block is in use still writes.
  std::vector<uint8_t> back(4096);
  EXPECT_EQ(storage->ReadFileBlock(cfg.pNode, back.data(), 0), 4096);
  testing::internal::CaptureStdout();
  // The ini file's block is still marked in use, so it writes; only this private copy changes.
  EXPECT_EQ(storage->CheckFileBlockWrite(ini.pNode, 0), 4096);
  EXPECT_EQ(storage->WriteFileBlock(ini.pNode, data.data(), 0), 4096);
  testing::internal::GetCapturedStdout();
}

TEST_F(CardManager, WritesRefusedWhileJournalNeedsRecovery) {
  std::string dir = FreshDir("recover");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/cfg");
  WriteBytes(tree + "/cfg/bbox.cfg", Pattern(1000, 1));
  // A 16 MiB card with an ext3 journal and 1024-byte blocks, so reads and writes here are 1024
  // bytes.
  std::string image = OnePartitionCard(dir, 16, {"ext3", 1024, "has_journal"}, tree);
  // Sets needs_recovery by hand, the flag a journal left unreplayed carries.
  Debugfs(image, kOffset, "feature needs_recovery", true);
  ASSERT_NE(Debugfs(image, kOffset, "stats").find("needs_recovery"), std::string::npos);
  DrivesEnv drives(image);
  auto storage = OpenCard();
  E2WFileInfo cfg;
  storage->GetConfigFileInfo(&cfg);
  ASSERT_TRUE(cfg.pNode);
  std::vector<uint8_t> block(1024);
  testing::internal::CaptureStdout();
  // Reading still works; only writing is refused.
  EXPECT_EQ(storage->ReadFileBlock(cfg.pNode, block.data(), 0), 1024);
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, block.data(), 0), -1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("needs recovery; writing refused"), std::string::npos) << log;
}

TEST_F(CardManager, WritesRefusedWhileALoopDeviceUsesTheImage) {
  std::string image = CopyCard("mounted");
  DrivesEnv drives(image);
  auto storage = OpenCard();
  E2WFileInfo cfg;
  storage->GetConfigFileInfo(&cfg);
  ASSERT_TRUE(cfg.pNode);
  std::vector<uint8_t> data = Pattern(4096, 3);
  const auto before = ReadBytes(image);

  // A system view in which loop0 is backed by the image.
  std::string sys = FreshDir("fakesys");
  std::filesystem::create_directories(sys + "/block/loop0/loop");
  // The backing file holds the canonical image path plus a newline, so it matches the image
  // however its path was spelled.
  std::string backing = std::filesystem::canonical(image).string() + "\n";
  WriteBytes(sys + "/block/loop0/loop/backing_file", std::vector<uint8_t>(backing.begin(), backing.end()));
  // Routes the raw-disk layer's sysfs lookups to the fake tree; reset to nullptr afterwards so
  // later code sees the real one.
  RawDiskSetSysfsRoot(sys.c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, data.data(), 0), -1);
  testing::internal::GetCapturedStdout();
  RawDiskSetSysfsRoot(nullptr);
  EXPECT_EQ(ReadBytes(image), before);

  // A real loop device, where the machine allows it.
  std::string loop;
  // Without a loop device the rest is skipped; the fake-sysfs check above has already run by then.
  if (Shell("losetup --find --show -o " + std::to_string(kOffset) + " " + Q(image), &loop) != 0) {
    GTEST_SKIP() << "no loop device here: " << loop;
  }
  while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
  std::string mnt = FreshDir("mnt");
  std::string out;
  // The write must be refused whether or not the read-only mount worked: the loop device backed by
  // the image is enough.
  const bool mounted = Shell("mount -o ro " + Q(loop) + " " + Q(mnt), &out) == 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(storage->WriteFileBlock(cfg.pNode, data.data(), 0), -1);
  testing::internal::GetCapturedStdout();
  if (mounted) Shell("umount " + Q(mnt));
  Shell("losetup -d " + Q(loop));
  EXPECT_EQ(ReadBytes(image), before);
}

TEST(CardWrites, RefusedWhileTheBlockDeviceIsMountedByTheHost) {
  std::string dir = FreshDir("blockdev");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/cfg");
  WriteBytes(tree + "/cfg/bbox.cfg", Pattern(1000, 1));
  std::string image = dir + "/whole.img";
  CreateImage(image, 8ull << 20);
  // A whole-disk ext2 image with no partition table, so offsets are 0 and blocks are 1024 bytes.
  MakeFs(image, 0, 8 * 1024, {"ext2", 1024, "none,filetype"}, tree);
  const uint64_t block = DebugfsBmap(image, 0, "/cfg/bbox.cfg", 0);
  ASSERT_NE(block, 0u);

  // The card as a real block device, where the machine allows it.
  std::string loop;
  if (Shell("losetup --find --show " + Q(image), &loop) != 0) GTEST_SKIP() << "no loop device here: " << loop;
  while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
  // Detaches the loop device on every way out, including the GTEST_SKIP and ASSERT returns below.
  struct Detach {
    std::string device;
    ~Detach() { Shell("losetup -d " + Q(device)); }
  } detach{loop};

  // An image that does not exist, so partition 0 of the scanner comes from the loop device added
  // by hand below.
  DrivesEnv none(dir + "/none.img");
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  const int added = scanner.AddDevice(loop.c_str());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(added, 1);
  std::shared_ptr<Ext2Partition> partition = scanner.GetPartitions()[0];
  Ext2FileNodePtr cfg, file;
  // Walks the root for "cfg", then cfg for "bbox.cfg"; ReadDir returns null at the end, and each
  // cursor is closed once its loop ends.
  Ext2DirCursor* root = partition->OpenDir(partition->GetRootNode());
  while (Ext2FileNodePtr node = partition->ReadDir(root))
    if (node->strName == "cfg") cfg = node;
  partition->CloseDir(root);
  ASSERT_TRUE(cfg);
  Ext2DirCursor* walk = partition->OpenDir(cfg.get());
  while (Ext2FileNodePtr node = partition->ReadDir(walk))
    if (node->strName == "bbox.cfg") file = node;
  partition->CloseDir(walk);
  ASSERT_TRUE(file);

  // Not mounted: the device is opened exclusively for the write, which lands.
  const auto data = Pattern(1024, 7);
  EXPECT_EQ(partition->WriteDataBlock(file.get(), 0, data.data()), 1024);
  // With offset 0, file block b sits at image byte b * 1024.
  EXPECT_EQ(PeekBytes(image, block * 1024, 1024), data);

  std::string mnt = FreshDir("blockdev_mnt");
  std::string out;
  if (Shell("mount -o ro " + Q(loop) + " " + Q(mnt), &out) != 0) GTEST_SKIP() << "cannot mount here: " << out;
  // Declared after detach, so it is destroyed first: the unmount runs before the loop device is
  // detached.
  struct Unmount {
    std::string folder;
    ~Unmount() { Shell("umount " + Q(folder)); }
  } unmount{mnt};
  // Mounted by the host: the kernel refuses the exclusive open, nothing is written.
  const auto other = Pattern(1024, 8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(partition->WriteDataBlock(file.get(), 0, other.data()), -1);
  testing::internal::GetCapturedStdout();
  // Still the bytes of the first write.
  EXPECT_EQ(PeekBytes(image, block * 1024, 1024), data);
}

// A card formatted with clusters of several blocks (bigalloc) is a card like
// any other: every file reads back as written, and a settings write keeps the
// file system clean.
TEST(CardClusters, BigallocCardsReadAndWrite) {
  // Each block size gets its own directory and card.
  for (int blockSize : {1024, 4096}) {
    SCOPED_TRACE(blockSize);
    std::string dir = FreshDir("bigalloc_" + std::to_string(blockSize));
    std::string tree = dir + "/tree";
    std::filesystem::create_directories(tree + "/mov/normal");
    std::filesystem::create_directories(tree + "/cfg");
    std::map<std::string, std::vector<uint8_t>> files;
    // 700 * 1024 + 33 bytes spans several clusters and ends in a partial block.
    files["mov/normal/20261213_101500_N.mp4"] = Pattern(700 * 1024 + 33, 21);
    files["mov/normal/20261213_101600_N.mp4"] = Pattern(5000, 22);
    files["cfg/bbox.cfg"] = Pattern(1000, 23);
    for (const auto& [path, bytes] : files) WriteBytes(tree + "/" + path, bytes);
    // A 48 MiB ext4 card with bigalloc, formatted with resize_inode switched off.
    std::string image = OnePartitionCard(dir, 48, {"ext4", blockSize, "extent,bigalloc,^resize_inode"}, tree);
    std::string out;
    // The fresh card must pass fsck before the manager touches it, so a later fsck failure points
    // at the write.
    ASSERT_TRUE(FsckClean(image, kOffset, &out)) << out;
    ASSERT_NE(Debugfs(image, kOffset, "stats").find("bigalloc"), std::string::npos);

    DrivesEnv drives(image);
    std::string log;
    auto storage = OpenCard(&log);
    ASSERT_EQ(storage->GetPartitionCount(), 1) << log;
    ASSERT_EQ(storage->GetTotalFileCount(), 2) << log;
    std::vector<E2WFileInfo> table(2);
    ASSERT_EQ(storage->GetAllFileInfos(table.data()), 0);
    for (const E2WFileInfo& info : table) {
      SCOPED_TRACE(info.szName);
      const auto& want = files["mov/normal/" + std::string(info.szName)];
      auto got = ReadByRuns(*storage, info);
      got.resize(static_cast<size_t>(info.nSize));
      EXPECT_TRUE(got == want);
    }
    E2WFileInfo cfg;
    storage->GetConfigFileInfo(&cfg);
    ASSERT_TRUE(cfg.pNode);
    std::vector<uint8_t> data = Pattern(static_cast<size_t>(blockSize), 99);
    testing::internal::CaptureStdout();
    const int written = storage->WriteFileBlock(cfg.pNode, data.data(), 0);
    log = testing::internal::GetCapturedStdout();
    // The write reports blockSize bytes for either block size.
    EXPECT_EQ(written, blockSize) << log;
    EXPECT_TRUE(FsckClean(image, kOffset, &out)) << out;
    Shell("debugfs -R " + Q("dump /cfg/bbox.cfg " + image + ".cfg") + " " + Q(Spec(image, kOffset)), &out);
    // Only the first 1000 new bytes show, as the file keeps its size of 1000.
    EXPECT_EQ(ReadBytes(image + ".cfg"), std::vector<uint8_t>(data.begin(), data.begin() + 1000));
  }
}
