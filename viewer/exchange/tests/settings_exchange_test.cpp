// The settings exchange on card images: copies byte for byte in a private
// folder, the channel count, and a write-back that is all or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "exchange_fixtures.h"
#include "platform/rawdisk.h"
#include "settingsexchange.h"

using namespace cardtest;
using namespace exchangetest;
namespace fs = std::filesystem;

namespace {

// Written into every generated settings text. ThePasswordReachesNoOutput searches the captured
// output for it.
const char kPassword[] = "Tq7-secret-Wz";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A four-line header, then numbered key lines until the size reaches atLeast. Lines are added
// whole, so the text can overshoot by up to one line. With atLeast 0, only the header is written.
std::string SettingsText(bool crlf, size_t atLeast = 0) {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string text;
  text += std::string("[bbox]") + eol;
  text += std::string("model=P6") + eol;
  text += std::string("wifi_ssid_1=P6_WIFI") + eol;
  text += std::string("wifi_sspw_1=") + kPassword + eol;
  for (int i = 0; text.size() < atLeast; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + eol;
  return text;
}

// One card's files. A false hasCfg or hasIni leaves that file out. A non-empty cfgDataBlocks takes
// precedence over cfg and hasCfg.
struct CardFiles {
  std::vector<uint8_t> cfg;
  bool hasCfg = true;
  std::vector<uint8_t> ini;
  bool hasIni = true;
  // Passed to MakeCard as the file system's block size, and also used as the unit for the sparse
  // block offsets.
  int blockSize = 4096;
  std::string type = "ext4";
  std::vector<uint64_t> cfgDataBlocks;  // non-empty: bbox.cfg is sparse with only these blocks
  uint64_t cfgSparseSize = 0;
};

// A card of its own in a fresh folder; the image's path.
std::string MakeSettingsCard(const std::string& name, const CardFiles& files) {
  const std::string dir = FreshDir(name);
  const std::string tree = dir + "/tree";
  fs::create_directories(tree + "/cfg");
  fs::create_directories(tree + "/mov/normal");
  if (!files.cfgDataBlocks.empty()) {
    // Written with holes, without holding the file in memory (it may be 4 GiB).
    const std::string path = tree + "/cfg/bbox.cfg";
    CreateImage(path, files.cfgSparseSize);
    // Each listed block gets one block of pattern 5 at b * blockSize, and the rest stay holes. For
    // example, {0, 2} at 1024 puts data at 0 and 2048 and leaves a hole at 1024.
    for (uint64_t b : files.cfgDataBlocks)
      PatchBytes(path, b * static_cast<uint64_t>(files.blockSize), Pattern(static_cast<size_t>(files.blockSize), 5));
  }
  else if (files.hasCfg)
    WriteBytes(tree + "/cfg/bbox.cfg", files.cfg);
  if (files.hasIni) WriteBytes(tree + "/cfg/bbox.ini", files.ini);
  return MakeCard(dir, tree, files.blockSize, 16, files.type);
}

// Reads the file through the image's partition with debugfs cat, discarding its error output.
std::vector<uint8_t> Cat(const std::string& image, const std::string& file) {
  std::string out;
  Shell("debugfs -R " + Q("cat " + file) + " " + Q(Spec(image, kPartitionOffset)) + " 2>/dev/null", &out);
  return Bytes(out);
}

// Keeps only the permission bits. It gives 0 when stat fails, for example once the folder is gone.
mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the settings dialog stand-in saw.
struct Seen {
  // A count of 0 means the exchange failed before reaching the dialog.
  int runs = 0;
  std::string cfgPath, iniPath, folder;
  std::vector<uint8_t> cfg, ini;
  bool iniExists = false;
  mode_t folderMode = 0, cfgMode = 0, iniMode = 0;
};

// A dialog stand-in: records the copies, then saves `save` (if any) into the
// settings copy and runs `during` as the user's time passes.
CSettingsExchange::RunDialogFn Dialog(Seen* seen, const std::string* save, std::function<void()> during = {}) {
  // Captures seen and save by pointer, so both must outlive OpenSettings. The lambda records the
  // copies first, then runs `during`, and only then writes *save into the settings copy. It
  // returns false when save is null.
  return [=](const char* cfg, const char* ini) {
    ++seen->runs;
    seen->cfgPath = cfg;
    seen->iniPath = ini;
    seen->folder = fs::path(cfg).parent_path().string();
    seen->cfg = ReadBytes(cfg);
    seen->iniExists = fs::exists(ini);
    seen->ini = ReadBytes(ini);
    seen->folderMode = Mode(seen->folder);
    seen->cfgMode = Mode(cfg);
    seen->iniMode = Mode(ini);
    if (during) during();
    if (!save) return false;
    WriteBytes(cfg, Bytes(*save));
    return true;
  };
}

// One run of the exchange on the host's card with the stand-in saving `save`
// (null: closed without saving): OpenSettings gives `ok` and reports
// `shown` (its flag starts at the other value, so it must be set). What
// the stand-in saw.
Seen OpenOnce(TestHost& host, const std::string* save, bool ok, bool shown,
              std::function<void()> during = {}) {
  Seen seen;
  CSettingsExchange exchange(host, Dialog(&seen, save, std::move(during)));
  // The flag starts opposite to the expected value, so the check below fails unless OpenSettings
  // writes it.
  bool flag = !shown;
  EXPECT_EQ(exchange.OpenSettings(&flag), ok);
  EXPECT_EQ(flag, shown);
  return seen;
}

// Zero-fills up to size, or cuts down to it. For example, 1000 bytes padded to 4096 gain 3096
// zeros.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

class Settings : public testing::Test {
 protected:
  // The drives environment must point at the image before OpenCard. A failing ASSERT returns only
  // from Use.
  void Use(const std::string& image) {
    m_image = image;
    m_drives = std::make_unique<DrivesEnv>(image);
    ASSERT_TRUE(m_host.OpenCard());
  }
  TestHost m_host;
  std::unique_ptr<DrivesEnv> m_drives;
  std::string m_image;
};

TEST_F(Settings, CopiesHoldTheCardBytesInAPrivateFolderThatIsRemovedAfter) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(false, 1000));
  // Cut to exactly 1000 bytes so that the copy's zero padding up to the 4096-byte block is
  // visible.
  files.cfg.resize(1000);
  files.ini = Bytes("[bbox]\nch1_resol=1920\n");
  Use(MakeSettingsCard("copies", files));
  const auto before = ReadBytes(m_image);
  const Seen seen = OpenOnce(m_host, nullptr, true, false);
  ASSERT_EQ(seen.runs, 1);
  EXPECT_TRUE(seen.cfg == Padded(files.cfg, 4096));  // the 1000 bytes, then 3096 zeros
  EXPECT_TRUE(seen.ini == Padded(files.ini, 4096));
  EXPECT_EQ(fs::path(seen.cfgPath).filename(), "bbox.cfg.vantel_i01");
  EXPECT_EQ(fs::path(seen.iniPath).filename(), "bbox.ini.vantel_i01");
  EXPECT_EQ(seen.folderMode, 0700u);
  EXPECT_EQ(seen.cfgMode, 0600u);
  EXPECT_EQ(seen.iniMode, 0600u);
  // The private folder is gone once OpenSettings returns.
  EXPECT_FALSE(fs::exists(seen.folder));
  EXPECT_TRUE(m_host.Messages().empty());
  EXPECT_TRUE(ReadBytes(m_image) == before);
}

TEST_F(Settings, AThreeBlockFileIsCopiedBlockByBlockInOrder) {
  CardFiles files;
  files.blockSize = 1024;
  // 1024 + 1024 + 500 = 2548 bytes over three 1024-byte blocks. The copy is padded to 3072.
  auto a = Pattern(1024, 1), b = Pattern(1024, 2), c = Pattern(500, 3);
  files.cfg = a;
  files.cfg.insert(files.cfg.end(), b.begin(), b.end());
  files.cfg.insert(files.cfg.end(), c.begin(), c.end());
  files.hasIni = false;
  Use(MakeSettingsCard("threeblocks", files));
  Seen seen;
  CSettingsExchange exchange(m_host, Dialog(&seen, nullptr));
  EXPECT_TRUE(exchange.OpenSettings());
  ASSERT_EQ(seen.runs, 1);
  EXPECT_TRUE(seen.cfg == Padded(files.cfg, 3072));
  // No companion on the card: the dialog still runs, its path names no file.
  EXPECT_FALSE(seen.iniExists);
  // Without bbox.ini, the count is 0.
  EXPECT_EQ(exchange.ReadCardChannelCount(), 0);
}

// Each row pairs an ini text with the count it must give. The first and fourth rows list four
// resolutions but expect 2, while the second and third expect every resolution they list. The
// result therefore depends on the platform line as well as the resolution lines.
TEST_F(Settings, ChannelCountFromTheCompanionFile) {
  struct Row {
    const char* ini;  // null: no bbox.ini
    int count;
  } rows[] = {
      {"[bbox]\nch1_resol=1920\nch2_resol=1280\nch3_resol=720\nch4_resol=640\n", 2},
      {"[bbox]\nch1_resol=1920\nch2_resol=1280\nch3_resol=720\nch4_resol=640\nplatform=abc\n", 4},
      {"[bbox]\nch1_resol=1920\nch2_resol=1280\nch3_resol=720\nch4_resol=640\nch5_resol=640\nplatform=abc\n", 5},
      {"[bbox]\nch1_resol=1920\nch2_resol=1280\nch3_resol=720\nch4_resol=640\nplatform=W288\n", 2},
      {"[bbox]\nch1_resol=0\nch2_resol=x12\nch3_resol=720\n", 1},
      {"[bbox]\nch1_resol=1920\nch2_resol=1280\n", 2},
      {nullptr, 0},
  };
  // Gives each row a card folder of its own.
  int i = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ini ? r.ini : "(none)");
    CardFiles files;
    files.cfg = Bytes(SettingsText(false));
    files.hasIni = r.ini != nullptr;
    if (r.ini) files.ini = Bytes(r.ini);
    TestHost host;
    DrivesEnv drives(MakeSettingsCard("count" + std::to_string(i++), files));
    ASSERT_TRUE(host.OpenCard());
    // Passes a null dialog function, since reading the count never runs the dialog.
    CSettingsExchange exchange(host, nullptr);
    EXPECT_EQ(exchange.ReadCardChannelCount(), r.count);
    // Reading the count leaves no copy folder behind.
    EXPECT_TRUE(exchange.GetCopyFolder().empty());
  }
  // No card, or a card without bbox.cfg.
  TestHost empty;
  CSettingsExchange none(empty, nullptr);
  EXPECT_EQ(none.ReadCardChannelCount(), 0);
  CardFiles noCfg;
  noCfg.hasCfg = false;
  // Uses the five-channel companion from rows[2] to show that a missing bbox.cfg gives 0 even with
  // a valid companion.
  noCfg.ini = Bytes(rows[2].ini);
  TestHost host;
  DrivesEnv drives(MakeSettingsCard("count_nocfg", noCfg));
  ASSERT_TRUE(host.OpenCard());
  CSettingsExchange exchange(host, nullptr);
  EXPECT_EQ(exchange.ReadCardChannelCount(), 0);
}

TEST_F(Settings, ASavedTextReachesTheCardWithLineFeedsOnly) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(true, 3000));
  files.ini = Bytes("[bbox]\n");
  Use(MakeSettingsCard("save", files));
  const auto before = ReadBytes(m_image);
  // A file of about 3000 bytes on 4096-byte blocks fits in one block, which the image comparison
  // below relies on.
  const auto blocks = DebugfsBlocks(m_image, kPartitionOffset, "/cfg/bbox.cfg");
  ASSERT_EQ(blocks.size(), 1u);
  // The dialog saves a CRLF text with the normaliser's LF and NUL padding.
  std::string saved = SettingsText(true, 2000);
  saved.replace(saved.find("model=P6"), 8, "model=P7");
  saved += std::string("\n\n") + std::string(3000, '\0');
  std::string expected;
  for (char c : saved)
    if (c != '\r') expected += c;
  // The card file keeps its size. Normalised text past it is dropped, and a shorter text would
  // leave zeros after it.
  expected.resize(files.cfg.size());
  const Seen seen = OpenOnce(m_host, &saved, true, false);
  EXPECT_TRUE(m_host.Messages().empty());
  // debugfs reads the file's size: the text, then zeros.
  EXPECT_TRUE(Cat(m_image, "/cfg/bbox.cfg") == Bytes(expected));
  // Nothing outside the file's block changed.
  auto after = ReadBytes(m_image);
  ASSERT_EQ(after.size(), before.size());
  // Image offset of the file's only block: the partition offset plus the block number times 4096.
  const uint64_t at = kPartitionOffset + blocks[0] * 4096;
  // Zeroing that block in both images lets the comparison cover every other byte.
  std::fill(after.begin() + static_cast<long>(at), after.begin() + static_cast<long>(at + 4096), 0);
  auto expectedImage = before;
  std::fill(expectedImage.begin() + static_cast<long>(at), expectedImage.begin() + static_cast<long>(at + 4096), 0);
  EXPECT_TRUE(after == expectedImage);
  std::string fsck;
  EXPECT_TRUE(FsckClean(m_image, kPartitionOffset, &fsck)) << fsck;
  EXPECT_FALSE(fs::exists(seen.folder));
}

TEST_F(Settings, ATextOfExactlyTheFileSizeFits) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(false, 1500));
  files.hasIni = false;
  Use(MakeSettingsCard("exact", files));
  // The x's fill the file exactly. The two line feeds after them run past its size, yet the save
  // is accepted and the card holds only the x's.
  std::string saved(files.cfg.size(), 'x');
  saved += "\n\n";
  OpenOnce(m_host, &saved, true, false);
  EXPECT_TRUE(Cat(m_image, "/cfg/bbox.cfg") == Bytes(std::string(files.cfg.size(), 'x')));
}

TEST_F(Settings, ClosingWithoutSavingWritesNothing) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(true));
  files.ini = Bytes("[bbox]\n");
  Use(MakeSettingsCard("nosave", files));
  const auto before = ReadBytes(m_image);
  EXPECT_EQ(OpenOnce(m_host, nullptr, true, false).runs, 1);
  EXPECT_TRUE(m_host.Messages().empty());
  EXPECT_TRUE(ReadBytes(m_image) == before);
}

// A failed copy: false with no message shown (the caller shows 1119) and no dialog.
TEST_F(Settings, AFailedCopyRunsNoDialog) {
  struct Row {
    const char* name;
    CardFiles files;
  };
  std::vector<Row> rows;
  {
    Row r{"nocfg", {}};
    r.files.hasCfg = false;
    rows.push_back(r);
  }
  {
    Row r{"over1MiB", {}};
    // One byte over 1 MiB.
    r.files.cfg = Pattern((1u << 20) + 1, 3);
    rows.push_back(r);
  }
  {
    Row r{"4GiB", {}};
    // A sparse 4 GiB file with data only in its first and last 4096-byte blocks. The last index is
    // (4 << 30) / 4096 - 1 = 1048575.
    r.files.cfgDataBlocks = {0, (4ull << 30) / 4096 - 1};
    r.files.cfgSparseSize = 4ull << 30;
    rows.push_back(r);
  }
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    r.files.ini = Bytes("[bbox]\n");
    TestHost host;
    DrivesEnv drives(MakeSettingsCard(std::string("failed_") + r.name, r.files));
    ASSERT_TRUE(host.OpenCard());
    // Expects false with the flag set to false, and the dialog never run.
    EXPECT_EQ(OpenOnce(host, nullptr, false, false).runs, 0);
    EXPECT_TRUE(host.Messages().empty());
  }
  // A host with no card opened.
  TestHost noCard;
  EXPECT_EQ(OpenOnce(noCard, nullptr, false, false).runs, 0);
}

// Refused or failed write-backs: one 1222, the card byte-identical.
TEST_F(Settings, RefusedWriteBacksLeaveTheCardAsItWas) {
  const std::string saved = SettingsText(false, 500);
  struct Row {
    const char* name;
    CardFiles files;
    // prepare changes the image before its bytes are kept as the baseline. during runs while the
    // dialog is open.
    std::function<void(Settings*, TestHost&, const std::string& image)> prepare, during;
    // False for rows whose prepare leaves a damaged image, which fsck would report whether or not
    // anything was written.
    bool fsckClean = true;
    int message = 1222;
  };
  CardFiles plain;
  plain.cfg = Bytes(SettingsText(true, 2000));
  plain.ini = Bytes("[bbox]\n");
  std::vector<Row> rows;
  rows.push_back({"removed", plain, {}, [](Settings*, TestHost& host, const std::string&) { host.RemoveCard(); }});
  rows.push_back({"swapped", plain, {}, [](Settings*, TestHost& host, const std::string& image) {
                    // Another card in the same reader: same layout, other settings.
                    CardFiles other;
                    other.cfg = Bytes(SettingsText(true, 2000));
                    // Changes one byte near the end, so the other card's settings differ from the
                    // first.
                    other.cfg[other.cfg.size() - 3] = '9';
                    other.ini = Bytes("[bbox]\n");
                    const std::string swapped = MakeSettingsCard("swapped_other", other);
                    // Overwrites the image's bytes at the same path, then reopens so that the host
                    // reads the new card.
                    fs::copy_file(swapped, image, fs::copy_options::overwrite_existing);
                    ASSERT_TRUE(host.OpenCard());
                  }, true, 1222});
  {
    // A damaged card: bbox.cfg's block is free in the block bitmap.
    Row r{"free block", plain,
          [](Settings*, TestHost&, const std::string& image) {
            // The image block holding bbox.cfg's first logical block. freeb marks it free without
            // touching the file.
            const uint64_t block = DebugfsBmap(image, kPartitionOffset, "/cfg/bbox.cfg", 0);
            ASSERT_NE(block, 0u);
            Debugfs(image, kPartitionOffset, "freeb " + std::to_string(block), true);
          },
          {}};
    r.fsckClean = false;
    rows.push_back(r);
  }
  {
    // A 300-byte card file. This row saves the 400-plus-byte longText, which is longer than the
    // file.
    CardFiles small = plain;
    small.cfg = Bytes(SettingsText(false, 300));
    small.cfg.resize(300);
    rows.push_back({"too long", small, {}, {}});
  }
  {
    CardFiles hole;
    hole.blockSize = 1024;
    // Blocks 0 and 2 hold data, and block 1 of this 3072-byte file is a hole.
    hole.cfgDataBlocks = {0, 2};
    hole.cfgSparseSize = 3 * 1024;
    hole.ini = Bytes("[bbox]\n");
    rows.push_back({"hole", hole, {}, {}});
  }
  {
    CardFiles journal = plain;
    journal.type = "ext3";
    Row r{"needs_recovery", journal,
          [](Settings*, TestHost&, const std::string& image) {
            // Sets the needs_recovery feature on an ext3 image, which has a journal.
            Debugfs(image, kPartitionOffset, "feature needs_recovery", true);
          },
          {}};
    r.fsckClean = false;
    rows.push_back(r);
  }
  {
    CardFiles twoBlocks = plain;
    // With 1024-byte blocks, the 2000-plus-byte file spans two blocks. during arms a write failure
    // on the in-memory drive while the dialog is open.
    twoBlocks.blockSize = 1024;
    rows.push_back({"second block fails", twoBlocks, {},
                    [](Settings*, TestHost&, const std::string&) { RawDiskFailMemoryWrite(2); }});
  }
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string image = MakeSettingsCard(std::string("refused_") + r.name, r.files);
    if (r.prepare) r.prepare(this, m_host, image);
    const auto before = ReadBytes(image);
    std::shared_ptr<std::vector<uint8_t>> memory;
    std::unique_ptr<DrivesEnv> drives;
    if (std::string(r.name) == "second block fails") {
      // This row serves the card from an in-memory copy of the image, so the bytes left after the
      // failed write can be compared.
      memory = std::make_shared<std::vector<uint8_t>>(before);
      RawDiskSetMemoryDrives({{memory, 512}});
    } else {
      drives = std::make_unique<DrivesEnv>(image);
    }
    // A fresh host per row. The fixture's m_host is only handed to prepare.
    TestHost host;
    ASSERT_TRUE(host.OpenCard());
    std::string text = saved;
    std::function<void()> during;
    if (r.during) during = [&] { r.during(this, host, image); };
    std::string longText = SettingsText(false, 400);
    const Seen seen =
        OpenOnce(host, std::string(r.name) == "too long" ? &longText : &text, false, true, during);
    EXPECT_EQ(seen.runs, 1);
    // Exactly one message per row: the row's message id with caption 1108.
    EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{r.message, 1108}}));
    EXPECT_FALSE(fs::exists(seen.folder));
    if (memory) {
      // Disarms the failure and drops the memory drive. The memory must match the baseline, and it
      // is then written to the image for the fsck below.
      RawDiskFailMemoryWrite(0);
      RawDiskSetMemoryDrives({});
      EXPECT_TRUE(*memory == before);
      WriteBytes(image, *memory);
    } else if (std::string(r.name) == "swapped") {
      // The other card is as it was made.
      EXPECT_TRUE(ReadBytes(image) == ReadBytes(std::string(VANTEL_TEST_WORKDIR) + "/swapped_other/card.img"));
      // The image now holds the other card, so fsck is skipped for this row.
      continue;
    } else {
      EXPECT_TRUE(ReadBytes(image) == before);
    }
    std::string fsck;
    if (r.fsckClean) {
      EXPECT_TRUE(FsckClean(image, kPartitionOffset, &fsck)) << fsck;
    }
  }
}

// Another card image renamed over the card's path while the dialog is open:
// the path never disappears and the manager keeps reading the old card, but
// no write may land on the new one. Both cards come from one tree, so the
// settings file has the same inode, size, blocks and bytes on each.
TEST_F(Settings, AnImageRenamedOverTheCardIsNeverWritten) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(true, 2000));
  files.ini = Bytes("[bbox]\n");
  Use(MakeSettingsCard("renamed", files));
  // Built from the same files, so the settings file matches the first card in inode, size, blocks
  // and bytes.
  const std::string other = MakeSettingsCard("renamed_other", files);
  const auto otherBytes = ReadBytes(other);
  const std::string saved = SettingsText(false, 500);
  const Seen seen = OpenOnce(m_host, &saved, false, true, [&] { fs::rename(other, m_image); });
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(m_host.Messages(), (std::vector<std::pair<int, int>>{{1222, 1108}}));
  // The renamed-in card is byte for byte as it was made.
  EXPECT_TRUE(ReadBytes(m_image) == otherBytes);
  std::string fsck;
  EXPECT_TRUE(FsckClean(m_image, kPartitionOffset, &fsck)) << fsck;
  // The card that was replaced was not written either (it is still readable
  // through the manager's own descriptor).
  E2WFileInfo info;
  {
    // Reads block 0 of the config file through the host's open storage, under its lock. This shows
    // the replaced card's bytes.
    CSyncLock lock(m_host.GetStorageLock());
    m_host.GetStorage()->GetConfigFileInfo(&info);
    std::vector<uint8_t> block(static_cast<size_t>(info.nBlockSize));
    ASSERT_GT(m_host.GetStorage()->ReadFileBlock(info.pNode, block.data(), 0), 0);
    // Only the file's own bytes are compared; the rest of the block is ignored.
    EXPECT_TRUE(std::equal(files.cfg.begin(), files.cfg.end(), block.begin()));
  }
}

// The card watch finds a card again while the dialog is open and reads its
// channel count through the same exchange: the dialog's copies and the
// original it compares with stay its own.
TEST_F(Settings, AChannelCountDuringTheDialogKeepsItsEdits) {
  CardFiles files;
  files.cfg = Bytes(SettingsText(true, 2000));
  files.ini = Bytes("[bbox]\nch1_resol=1920\nch2_resol=1280\n");
  struct Row {
    const char* name;
    bool otherCard;  // another card (same tree, so the same settings file) came
    bool removeFirst;
  } rows[] = {{"count only", false, false}, {"same card back", false, true}, {"another card", true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string tag = std::string("recount_") + (r.otherCard ? "other" : r.removeFirst ? "back" : "count");
    const std::string image = MakeSettingsCard(tag, files);
    const std::string other = MakeSettingsCard(tag + "_other", files);
    const auto otherBytes = ReadBytes(other);
    DrivesEnv drives(image);
    TestHost host;
    ASSERT_TRUE(host.OpenCard());
    std::string saved = SettingsText(false, 500);
    saved.replace(saved.find("model=P6"), 8, "model=P9");
    Seen seen;
    // Set after construction, because the lambda needs the object it is passed to. `during` runs
    // only inside OpenSettings, after the assignment.
    CSettingsExchange* exchange = nullptr;
    CSettingsExchange owned(host, Dialog(&seen, &saved, [&] {
      const std::string folder = exchange->GetCopyFolder();
      if (r.removeFirst) {
        host.RemoveCard();
        // With the card removed, the count is 0.
        EXPECT_EQ(exchange->ReadCardChannelCount(), 0);
        // The other card is renamed onto the path before the card is opened again.
        if (r.otherCard) fs::rename(other, image);
        ASSERT_TRUE(host.OpenCard());
      }
      // The companion lists two resolutions.
      EXPECT_EQ(exchange->ReadCardChannelCount(), 2);
      // The dialog's copies are where they were.
      EXPECT_EQ(exchange->GetCopyFolder(), folder);
      EXPECT_TRUE(fs::exists(seen.cfgPath));
      EXPECT_TRUE(fs::exists(seen.iniPath));
    }));
    exchange = &owned;
    bool shown = !r.otherCard;
    // Only another card in the reader makes the write-back fail.
    EXPECT_EQ(owned.OpenSettings(&shown), !r.otherCard);
    EXPECT_EQ(shown, r.otherCard);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_FALSE(fs::exists(seen.folder));
    if (r.otherCard) {
      EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{1222, 1108}}));
      EXPECT_TRUE(ReadBytes(image) == otherBytes);
    } else {
      EXPECT_TRUE(host.Messages().empty());
      const auto card = Cat(image, "/cfg/bbox.cfg");
      const std::string text(card.begin(), card.end());
      // "model=P9" sits right after the 7-byte "[bbox]\n" header.
      EXPECT_EQ(text.find("model=P9"), std::string("[bbox]\n").size()) << text;
      std::string fsck;
      EXPECT_TRUE(FsckClean(image, kPartitionOffset, &fsck)) << fsck;
    }
  }
}

TEST_F(Settings, ThePasswordReachesNoOutput) {
  // Asserts that VANTEL_TRACE is set in the environment before the output is checked.
  ASSERT_NE(std::getenv("VANTEL_TRACE"), nullptr);
  CardFiles files;
  files.cfg = Bytes(SettingsText(true, 800));
  files.ini = Bytes("[bbox]\nch1_resol=1920\n");
  Use(MakeSettingsCard("secret", files));
  std::string saved = SettingsText(true, 600);
  // A 4000-plus-byte text against the 800-plus-byte file, so the second exchange refuses it. That
  // refusal produces the text checked at the end.
  std::string tooLong = SettingsText(true, 4000);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    Seen seen;
    CSettingsExchange exchange(m_host, Dialog(&seen, &saved));
    exchange.OpenSettings();
    exchange.ReadCardChannelCount();
    // Reuses seen, so both exchanges record into it.
    CSettingsExchange refused(m_host, Dialog(&seen, &tooLong));
    refused.OpenSettings();
  }
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // The password from every generated text must appear in neither stream.
  EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
  EXPECT_NE(out.find("longer than the card file"), std::string::npos) << out;
}

}  // namespace
