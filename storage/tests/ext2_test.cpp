// The ext2/ext3/ext4 reader against images that mke2fs builds, with debugfs
// and e2fsck as the oracle.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "card_image.h"
#include "storage/ext2_disk.h"
#include "storage/ext2_partition.h"

using namespace cardtest;

namespace {

// A whole image file opened as one partition.
struct Opened {
  // Null when the image cannot be opened as a drive; callers check it before using `IsMounted`.
  std::shared_ptr<Ext2Partition> partition;
  // Everything the constructor printed while mounting. Tests search it for mount messages and
  // refusal reasons.
  std::string log;
};

// The constructor takes the size before the offset, so the arguments are swapped on the way in.
// When `OpenPhysicalDrive` fails, the returned partition stays null and the caller's `ASSERT_TRUE`
// catches it.
Opened OpenImage(const std::string& image, uint64_t offsetSectors = 0, uint64_t sectors = 0) {
  Opened o;
  int sectorSize = 0;
  HANDLE h = OpenPhysicalDrive(image.c_str(), &sectorSize);
  if (h == INVALID_HANDLE_VALUE) return o;
  auto drive = std::make_shared<Ext2Drive>(h, sectorSize);
  // Capture has to start before construction and end right after it, so that only the mount
  // messages land in `o.log`.
  testing::internal::CaptureStdout();
  o.partition = std::make_shared<Ext2Partition>(sectors, offsetSectors, sectorSize, drive);
  o.log = testing::internal::GetCapturedStdout();
  return o;
}

// Looks a path up from the root ("a/b/c").
Ext2FileNodePtr Lookup(Ext2Partition& p, const std::string& path) {
  // `dir` owns the node that `current` points at; the root is borrowed from the partition. An
  // empty path never enters the loop and returns null, not the root.
  Ext2FileNodePtr dir;
  const Ext2FileNode* current = p.GetRootNode();
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // For "sub/alt.bin" the parts are "sub" then "alt.bin". A leading or doubled slash yields an
    // empty part, which is matched by name like any other.
    const std::string part = path.substr(start, end - start);
    Ext2DirCursor* cursor = p.OpenDir(current);
    Ext2FileNodePtr found;
    while (Ext2FileNodePtr node = p.ReadDir(cursor)) {
      if (node->strName == part) {
        found = node;
        break;
      }
    }
    // The cursor is closed on both outcomes, found or not, before the early return.
    p.CloseDir(cursor);
    if (!found) return nullptr;
    // `found` must be held in `dir` before `current` takes its raw pointer. Reassigning `dir`
    // releases the parent node, which `current` no longer needs.
    dir = found;
    current = dir.get();
    start = end + 1;
  }
  return dir;
}

// The whole file through ReadDataRun, as a caller walks it.
std::vector<uint8_t> ReadWhole(Ext2Partition& p, const Ext2FileNode* node, uint64_t* runs = nullptr) {
  // Whole blocks are read, so the size is rounded up. Example: `small.bin`, 1000 bytes with
  // 1024-byte blocks, gives one block; the vector is 1024 bytes and is trimmed to 1000 at the end.
  const uint64_t bs = static_cast<uint64_t>(p.GetBlockSize());
  const uint64_t blocks = (node->nSize + bs - 1) / bs;
  std::vector<uint8_t> data(static_cast<size_t>(blocks * bs));
  // 2048 blocks is the most one run may return, so the buffer holds any run.
  std::vector<uint8_t> buffer(static_cast<size_t>(2048 * bs));
  uint64_t b = 0, n = 0;
  while (b < blocks) {
    uint64_t count = 0;
    // Asks for up to 2048 blocks starting at `b`. `count` comes back as the number of blocks
    // actually read, which a hole or a physical break can cut short.
    int r = p.ReadDataRun(node, b, 2048, buffer.data(), &count);
    // An error or an empty run ends the walk early. The resize below then leaves the result short,
    // and the comparison with the expected bytes fails.
    if (r <= 0 || count == 0) break;
    // The byte result must match the block count exactly, never a partial block.
    EXPECT_EQ(static_cast<uint64_t>(r), count * bs);
    std::copy(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count * bs),
              data.begin() + static_cast<ptrdiff_t>(b * bs));
    b += count;
    ++n;
  }
  if (runs) *runs = n;
  // Trims the block padding off a complete read. Example: `multi.bin`, 37*1024+123 bytes, reads 38
  // blocks and is cut back to its size. An incomplete read keeps only the b*bs bytes it got, so no
  // zero padding is passed off as data.
  data.resize(b * bs >= node->nSize ? static_cast<size_t>(node->nSize) : static_cast<size_t>(b * bs));
  return data;
}

// One format under test. `label` names both the test instance and its scratch directory, `spec`
// goes to `MakeFs`, and `extents` selects which mapping call is checked against debugfs.
struct Format {
  const char* label;
  FsSpec spec;
  bool extents;
};

class Ext2Formats : public testing::TestWithParam<Format> {};

}  // namespace

// Builds one image per format from a known tree, has `e2fsck` confirm it, then compares every file
// byte for byte with debugfs and checks chosen block mappings.
TEST_P(Ext2Formats, EveryByteOfEveryFileAndTheBlockMaps) {
  const Format& f = GetParam();
  const uint32_t bs = static_cast<uint32_t>(f.spec.blockSize);
  std::string dir = FreshDir(std::string("fmt_") + f.label);
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/sub");
  std::map<std::string, std::vector<uint8_t>> files;
  files["small.bin"] = Pattern(1000, 1);
  files["multi.bin"] = Pattern(37 * bs + 123, 2);
  // A zero-length file has no blocks at all. Block 0 is then already past the end, and looking it
  // up must log the size-0 message.
  files["empty.bin"] = {};
  for (const auto& [name, bytes] : files) WriteBytes(tree + "/" + name, bytes);
  // Alternating data and zero blocks: a deep extent tree, or many holes.
  const uint64_t altBlocks = bs == 1024 ? 900 : 40;
  std::vector<uint64_t> even;
  // Only even blocks get data, so each odd block is a hole between two extents.
  for (uint64_t b = 0; b < altBlocks; b += 2) even.push_back(b);
  files["sub/alt.bin"] = SparseFile(tree + "/sub/alt.bin", altBlocks * bs, bs, even, 3);
  // A file whose last blocks are zeros (holes inside the size).
  files["tail.bin"] = SparseFile(tree + "/tail.bin", 10 * bs + 7, bs, {0, 1, 2}, 4);
  // Direct, single, double and triple indirect blocks of a 1 KiB block map.
  const std::vector<uint64_t> tindBlocks = {0, 5, 11, 12, 100, 267, 268, 300, 65803, 65804, 65804 + 70000};
  // Size (65804+70001)*1024 makes the last listed block the file's final block. It is built only
  // for 1 KiB blocks, where the triple-indirect range is reachable.
  if (bs == 1024) files["tind.bin"] = SparseFile(tree + "/tind.bin", (65804 + 70001) * 1024ull, bs, tindBlocks, 5);

  std::string image = dir + "/fs.img";
  // The file system starts 1 MiB into the image, so the partition offset is really applied. The
  // image is that offset plus 24 MiB of file system.
  const uint64_t offset = 1 << 20;
  CreateImage(image, offset + (24ull << 20));
  MakeFs(image, offset, 24 * 1024, f.spec, tree);
  std::string fsck;
  // `e2fsck` must pass first, so that later failures point at the reader and not at the image.
  ASSERT_TRUE(FsckClean(image, offset, &fsck)) << fsck;

  // Converts to 512-byte sectors: offset 2048, size 49152.
  Opened o = OpenImage(image, offset / 512, (24ull << 20) / 512);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  Ext2Partition& p = *o.partition;
  EXPECT_EQ(p.GetBlockSize(), f.spec.blockSize);
  EXPECT_NE(o.log.find("Block size " + std::to_string(bs) + ", inp "), std::string::npos) << o.log;

  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // Capturing around the lookup keeps the size-0 message available for the empty file.
    testing::internal::CaptureStdout();
    Ext2FileNodePtr node = Lookup(p, name);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->IsRegular());
    EXPECT_EQ(node->nSize, bytes.size());
    EXPECT_EQ(ReadWhole(p, node.get()), bytes);
    // debugfs agrees byte for byte.
    std::string cat;
    // debugfs dumps the same file independently, so the expected bytes themselves are confirmed by
    // a second reader.
    Shell("debugfs -R " + Q("dump /" + name + " " + dir + "/dump.bin") + " " + Q(Spec(image, offset)), &cat);
    EXPECT_EQ(ReadBytes(dir + "/dump.bin"), bytes);
    // Block index `blocks` is the first block past the end. For `small.bin` that is block 1; for
    // `empty.bin` it is block 0, and both must give -1.
    const uint64_t blocks = (bytes.size() + bs - 1) / bs;
    std::vector<uint8_t> block(bs);
    EXPECT_EQ(p.ReadDataBlock(node.get(), blocks, block.data()), -1);
    if (bytes.empty()) {
      EXPECT_NE(log.find("with file size 0\n"), std::string::npos) << log;
    }
  }

  // Mapping of chosen blocks agrees with debugfs bmap.
  struct MapCase {
    std::string file;
    uint64_t block;
  };
  // Block 12 of `multi.bin` is the first block past the direct pointers in a block map. Block 37
  // is its last block, and `altBlocks - 2` is the last data block of `alt.bin`.
  std::vector<MapCase> maps = {{"multi.bin", 0}, {"multi.bin", 12}, {"multi.bin", 37}, {"sub/alt.bin", 0},
                               {"sub/alt.bin", altBlocks - 2}};
  if (bs == 1024)
    for (uint64_t b : tindBlocks) maps.push_back({"tind.bin", b});
  for (const MapCase& m : maps) {
    SCOPED_TRACE(m.file + " block " + std::to_string(m.block));
    Ext2FileNodePtr node = Lookup(p, m.file);
    ASSERT_TRUE(node);
    const uint64_t expected = DebugfsBmap(image, offset, "/" + m.file, m.block);
    // Only mapped blocks are chosen; a zero answer means the image is not what the test expects.
    ASSERT_NE(expected, 0u);
    // Extent formats go through the extent tree. Block-map formats go through the indirect
    // pointers, which take a 32-bit logical block.
    uint64_t got = f.extents ? p.ExtentMapOfInode(node.get(), m.block)
                             : p.BlockMapToPhysical(node.get(), static_cast<uint32_t>(m.block));
    EXPECT_EQ(got, expected);
  }
  // A hole reads as zeros and ends a run.
  Ext2FileNodePtr alt = Lookup(p, "sub/alt.bin");
  // Prefilling with 0xEE proves that the zeros read for a hole were written by the reader.
  std::vector<uint8_t> buffer(2048 * bs, 0xEE);
  uint64_t count = 0;
  // Block 0 has data but block 1 is a hole, so the run stops after one block: `bs` bytes, count 1.
  EXPECT_EQ(p.ReadDataRun(alt.get(), 0, 2048, buffer.data(), &count), static_cast<int>(bs));
  EXPECT_EQ(count, 1u);
  // Starting at the hole gives one block of zeros; mapped block 2 ends that run.
  EXPECT_EQ(p.ReadDataRun(alt.get(), 1, 2048, buffer.data(), &count), static_cast<int>(bs));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[bs - 1], 0);
  if (f.extents) {
    std::string ex = Debugfs(image, offset, "ex /sub/alt.bin");
    // debugfs must report the deeper tree for 1 KiB blocks, so the reader's index-node path was
    // really exercised.
    EXPECT_NE(ex.find(bs == 1024 ? " 0/ 2 " : " 0/ 1 "), std::string::npos) << ex;
  }
}

// Covers block maps and extents at 1, 2 and 4 KiB, plus `64bit`, `metadata_csum`, `bigalloc` and
// `huge_file`. Each instance is named after its label.
INSTANTIATE_TEST_SUITE_P(
    Cards, Ext2Formats,
    testing::Values(Format{"ext2_1k", {"ext2", 1024, "none,filetype,sparse_super"}, false},
                    Format{"ext3_1k", {"ext3", 1024, "has_journal,dir_index,filetype,sparse_super,resize_inode"}, false},
                    Format{"ext2_4k", {"ext2", 4096, "filetype,sparse_super,large_file"}, false},
                    Format{"ext4_1k", {"ext4", 1024, "extent,flex_bg,^64bit,^metadata_csum"}, true},
                    Format{"ext4_2k", {"ext4", 2048, "extent,^flex_bg,huge_file"}, true},
                    Format{"ext4_4k_64bit", {"ext4", 4096, "extent,flex_bg,64bit,metadata_csum"}, true},
                    Format{"ext4_4k_bigalloc", {"ext4", 4096, "extent,bigalloc,flex_bg,^resize_inode"}, true}),
    [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.label); });

TEST(Ext2Reader, LongRunsStopAt2048AndAtBreaks) {
  std::string dir = FreshDir("runs");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree);
  // 3000 one-KiB blocks is more than one 2048-block run, so at least two runs are needed.
  auto big = Pattern(3000 * 1024, 7);
  WriteBytes(tree + "/big.bin", big);
  std::string image = dir + "/fs.img";
  CreateImage(image, 8ull << 20);
  MakeFs(image, 0, 8 * 1024, {"ext4", 1024, "extent,^flex_bg"}, tree);
  Opened o = OpenImage(image);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  Ext2FileNodePtr node = Lookup(*o.partition, "big.bin");
  ASSERT_TRUE(node);
  std::vector<uint8_t> buffer(2048 * 1024);
  uint64_t count = 0;
  // Without flex_bg the file crosses group boundaries, so the run breaks
  // where the next group's metadata sits: count what debugfs says is in a row.
  const std::vector<uint64_t> blocks = DebugfsBlocks(image, 0, "/big.bin");
  ASSERT_EQ(blocks.size(), 3000u);
  uint64_t contiguous = 1;
  while (contiguous < 2048 && blocks[contiguous] == blocks[0] + contiguous) ++contiguous;
  // 5000 blocks are asked for with room for only 2048, so the reader itself must stop at 2048 or
  // at the first break.
  EXPECT_EQ(o.partition->ReadDataRun(node.get(), 0, 5000, buffer.data(), &count), static_cast<int>(contiguous * 1024));
  EXPECT_EQ(count, contiguous);
  EXPECT_LE(count, 2048u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count * 1024), big.begin()));
  uint64_t runs = 0;
  EXPECT_EQ(ReadWhole(*o.partition, node.get(), &runs), big);
  // The whole file needs at least two runs: 3000 > 2048.
  EXPECT_GE(runs, 2u);
}

TEST(Ext2Reader, MkfsExt4DefaultsAndHtreeDirectory) {
  std::string dir = FreshDir("defaults");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/many");
  std::map<std::string, std::vector<uint8_t>> files;
  for (int i = 0; i < 300; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "many/file_with_a_longish_name_%04d.mp4", i);
    files[name] = Pattern(100 + static_cast<size_t>(i) * 13, static_cast<uint32_t>(i));
    WriteBytes(tree + "/" + name, files[name]);
  }
  std::string image = dir + "/fs.img";
  CreateImage(image, 32ull << 20);
  std::string out;
  // Plain `mkfs.ext4` defaults rather than `MakeFs`, to check the features a default build
  // enables.
  ASSERT_EQ(Shell("mkfs.ext4 -q -F -d " + Q(tree) + " " + Q(image) + " 32m", &out), 0) << out;
  std::string stats = Debugfs(image, 0, "stats");
  EXPECT_NE(stats.find("64bit"), std::string::npos);
  EXPECT_NE(stats.find("metadata_csum"), std::string::npos);
  // Rebuild the directory's index so that it is an htree.
  Shell("e2fsck -fyD " + Q(image), &out);
  ASSERT_TRUE(FsckClean(image, 0, &out)) << out;
  EXPECT_NE(Debugfs(image, 0, "htree /many").find("Root node dump"), std::string::npos);

  Opened o = OpenImage(image);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  Ext2FileNodePtr many = Lookup(*o.partition, "many");
  ASSERT_TRUE(many);
  std::vector<std::string> names;
  Ext2DirCursor* cursor = o.partition->OpenDir(many.get());
  testing::internal::CaptureStdout();
  while (Ext2FileNodePtr node = o.partition->ReadDir(cursor)) {
    names.push_back(node->strName);
    // A name the reader invents is absent from the map. `operator[]` then yields an empty vector,
    // and the comparison fails.
    EXPECT_EQ(ReadWhole(*o.partition, node.get()), files["many/" + node->strName]);
  }
  testing::internal::GetCapturedStdout();
  o.partition->CloseDir(cursor);
  // The reader must list entries in the same order as debugfs, not in hash order.
  EXPECT_EQ(names, DebugfsList(image, 0, "/many"));
  EXPECT_EQ(names.size(), 300u);
}

namespace {

// One small ext4 image with a folder and a file, for damage tests.
struct Damaged {
  // Path of the built image, which each test patches in place.
  std::string image;
  // Contents of `mov/a.mp4`: 5 KiB, so five 1 KiB blocks.
  std::vector<uint8_t> data;
};

// Builds a 4 MiB ext4 image with 1 KiB blocks. By default it has extents and no `flex_bg`; tests
// that need other features pass their own list.
Damaged MakeDamageFixture(const std::string& name, const std::string& features = "extent,^flex_bg") {
  Damaged d;
  std::string dir = FreshDir(name);
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/mov");
  d.data = Pattern(5 * 1024, 9);
  WriteBytes(tree + "/mov/a.mp4", d.data);
  WriteBytes(tree + "/mov/b.mp4", Pattern(100, 10));
  d.image = dir + "/fs.img";
  CreateImage(d.image, 4ull << 20);
  MakeFs(d.image, 0, 4096, {"ext4", 1024, features}, tree);
  return d;
}

}  // namespace

// The superblock starts at byte 1024, so each offset is a field within it. A patched field must
// leave the partition unmounted, with the named reason in the log.
TEST(Ext2Reader, DamagedSuperblocksRefuseTheMount) {
  struct Case {
    const char* what;
    uint64_t offset;
    std::vector<uint8_t> bytes;
    const char* log;
  } cases[] = {
      {"bad magic", 1024 + 56, {0x53, 0xEE}, "Bad Super Block. The drive  is not ext2 formatted.\n"},
      {"zero blocks per group", 1024 + 32, {0, 0, 0, 0}, "Group layout"},
      {"zero inodes per group", 1024 + 40, {0, 0, 0, 0}, "Group layout"},
      {"block size 128 KiB", 1024 + 24, {7, 0, 0, 0}, "Block size of"},
      {"groups that cannot fit", 1024 + 4, {0xFF, 0xFF, 0xFF, 0x7F}, "does not fit"},
      // 512 groups of 8 blocks: their descriptors cannot lie in group 0.
      {"descriptors past group 0", 1024 + 32, {8, 0, 0, 0}, "does not fit"},
      {"inode size 100", 1024 + 88, {100, 0}, "Group layout"},
      {"meta_bg", 1024 + 96, {0x52, 0x02, 0, 0}, "meta_bg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The image is rebuilt for every case, so the damage never accumulates.
    Damaged d = MakeDamageFixture("sb");
    PatchBytes(d.image, c.offset, c.bytes);
    Opened o = OpenImage(d.image);
    // The object is still built; only the mount is refused.
    ASSERT_TRUE(o.partition);
    EXPECT_FALSE(o.partition->IsMounted());
    EXPECT_NE(o.log.find(c.log), std::string::npos) << o.log;
  }
}

TEST(Ext2Reader, DamagedDirectoriesAndTreesGiveErrorsNotCrashes) {
  {
    SCOPED_TRACE("directory record of length 0");
    Damaged d = MakeDamageFixture("dir0");
    uint64_t block = DebugfsBmap(d.image, 0, "/mov", 0);
    // The entry after "." and ".." (12 + 12 bytes).
    PatchBytes(d.image, block * 1024 + 24 + 4, {0, 0});
    Opened o = OpenImage(d.image);
    ASSERT_TRUE(o.partition->IsMounted());
    testing::internal::CaptureStdout();
    Ext2FileNodePtr node = Lookup(*o.partition, "mov/a.mp4");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(node);
    EXPECT_NE(log.find("Damaged directory entry"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("record running past the block");
    Damaged d = MakeDamageFixture("dirlong");
    uint64_t block = DebugfsBmap(d.image, 0, "/mov", 0);
    // 0x03F0 is 1008. Starting at byte 24, the record would end at 1032, past the 1024-byte block.
    PatchBytes(d.image, block * 1024 + 24 + 4, {0xF0, 0x03});
    Opened o = OpenImage(d.image);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lookup(*o.partition, "mov/b.mp4"));
    testing::internal::GetCapturedStdout();
  }
  {
    SCOPED_TRACE("inode number past the table");
    Damaged d = MakeDamageFixture("inodenum");
    uint64_t block = DebugfsBmap(d.image, 0, "/mov", 0);
    // Sets the entry's inode number to 0x7FFFFFFF, which the log shows both as hex and as decimal
    // 2147483647.
    PatchBytes(d.image, block * 1024 + 24, {0xFF, 0xFF, 0xFF, 0x7F});
    Opened o = OpenImage(d.image);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lookup(*o.partition, "mov/b.mp4"));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error Reading Inode 7FFFFFFF. Invalid Inode Number\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error reading Inode 2147483647 parent inode"), std::string::npos) << log;
  }
  // In an extent inode the tree header sits at inode offset 40. It holds magic, entry count,
  // maximum and depth, and is 12 bytes long. The first extent follows, with its length at +4,
  // start high bits at +6 and start low bits at +8.
  struct TreeCase {
    const char* what;
    size_t at;  // offset inside the inode
    std::vector<uint8_t> bytes;
    const char* log;
  } trees[] = {
      {"extent depth 6", 40 + 6, {6, 0}, "Damaged extent node"},
      {"bad extent magic", 40, {0x0B, 0xF3}, "Invalid magic in Extent Header: F30B"},
      {"too many entries", 40 + 2, {9, 0}, "Damaged extent node"},
      {"start outside the partition", 40 + 12 + 8, {0, 0, 0xF0, 0}, "lies outside the partition"},
      {"start high bits", 40 + 12 + 6, {1, 0}, "lies outside the partition"},
  };
  for (const TreeCase& c : trees) {
    SCOPED_TRACE(c.what);
    Damaged d = MakeDamageFixture("tree");
    // Byte offset of the file's inode within the image; 0 means debugfs could not place it.
    uint64_t inode = DebugfsInodeOffset(d.image, 0, "/mov/a.mp4", 1024);
    ASSERT_NE(inode, 0u);
    PatchBytes(d.image, inode + c.at, c.bytes);
    Opened o = OpenImage(d.image);
    Ext2FileNodePtr node = Lookup(*o.partition, "mov/a.mp4");
    ASSERT_TRUE(node);
    std::vector<uint8_t> block(1024), run(2048 * 1024);
    uint64_t count = 0;
    testing::internal::CaptureStdout();
    // A damaged tree must fail block reads, runs and writes alike, with no partial result.
    EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 0, block.data()), -1);
    EXPECT_EQ(o.partition->ReadDataRun(node.get(), 0, 2048, run.data(), &count), -1);
    EXPECT_EQ(o.partition->WriteDataBlock(node.get(), 0, block.data()), -1);
    std::string log = testing::internal::GetCapturedStdout();
    // A failed run must also report zero blocks.
    EXPECT_EQ(count, 0u);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// A 40-byte file with `inline_data` is stored inside the inode and has no data blocks. The block
// reader refuses it and logs the reason.
TEST(Ext2Reader, InlineDataFilesAreRefused) {
  std::string dir = FreshDir("inline");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree);
  WriteBytes(tree + "/tiny.txt", Pattern(40, 1));
  std::string image = dir + "/fs.img";
  CreateImage(image, 4ull << 20);
  MakeFs(image, 0, 4096, {"ext4", 1024, "extent,inline_data"}, tree);
  Opened o = OpenImage(image);
  ASSERT_TRUE(o.partition->IsMounted()) << o.log;
  testing::internal::CaptureStdout();
  Ext2FileNodePtr node = Lookup(*o.partition, "tiny.txt");
  ASSERT_TRUE(node);
  std::vector<uint8_t> block(1024);
  EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 0, block.data()), -1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("inline"), std::string::npos) << log;
}

// 1,000,000 blocks at 32768 per group make 30 full groups and a 31st group of 16960 blocks. `-N
// 31744` puts 1024 inodes in each group.
TEST(Ext2Reader, ThirtyOneGroupsTheLastPartial) {
  std::string dir = FreshDir("groups");
  std::string image = dir + "/fs.img";
  CreateImage(image, 1000000ull * 4096);
  std::string out;
  ASSERT_EQ(Shell("mke2fs -q -F -t ext4 -b 4096 -g 32768 -N 31744 "
                  "-O extent,^flex_bg,^has_journal,uninit_bg,^metadata_csum -E lazy_itable_init=1 " +
                      Q(image) + " 1000000",
                  &out),
            0)
      << out;
  Opened o = OpenImage(image);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  EXPECT_EQ(o.partition->GetGroupCount(), 31u);
  EXPECT_EQ(o.partition->GetBlockCount(), 1000000u);
  testing::internal::CaptureStdout();
  // Inode 30721 is the first inode of the last group.
  EXPECT_TRUE(o.partition->ReadInode(30 * 1024 + 1));
  // Inode 31745 (0x7C01) is one past the 31744 inodes that exist.
  EXPECT_FALSE(o.partition->ReadInode(31 * 1024 + 1));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error Reading Inode 7C01. Invalid Inode Number\n"), std::string::npos) << log;
}

TEST(Ext2Reader, UnwrittenExtentsReadAsZerosAndRefuseWrites) {
  Damaged d = MakeDamageFixture("unwritten", "extent,^flex_bg,^metadata_csum");
  uint64_t inode = DebugfsInodeOffset(d.image, 0, "/mov/a.mp4", 1024);
  ASSERT_NE(inode, 0u);
  // The first (only) extent of the 5-block file, marked unwritten over 2 blocks.
  PatchBytes(d.image, inode + 40 + 12 + 4, {0x02, 0x80});
  // debugfs must show the patched extent as uninitialised, so the patch is known to have landed.
  EXPECT_NE(Debugfs(d.image, 0, "ex /mov/a.mp4").find("Uninit"), std::string::npos);
  Opened o = OpenImage(d.image);
  Ext2FileNodePtr node = Lookup(*o.partition, "mov/a.mp4");
  ASSERT_TRUE(node);
  std::vector<uint8_t> block(1024, 0xEE), zeros(1024, 0);
  testing::internal::CaptureStdout();
  // Although the disk holds data there, a block inside an unwritten extent reads as zeros,
  // overwriting the 0xEE fill.
  EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 1, block.data()), 1024);
  EXPECT_EQ(block, zeros);
  // An unwritten block reports no physical block.
  EXPECT_EQ(o.partition->ExtentMapOfInode(node.get(), 1), 0u);
  EXPECT_EQ(o.partition->WriteDataBlock(node.get(), 1, block.data()), -1);
  // Past the two blocks the extent covers: a hole inside the file's size.
  EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 2, block.data()), 1024);
  // Block 5 is the first block past the 5-block file.
  EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 5, block.data()), -1);
  testing::internal::GetCapturedStdout();
}

namespace {

// An ext2 image (1 KiB blocks) whose "mov" holds 60 files with long names:
// a directory of several blocks.
std::string LongDirectoryImage(const std::string& name) {
  // The 60 names are 33 characters each, making 44-byte records after rounding. With "." and "..",
  // that is 24 + 60*44 = 2664 bytes, which spans three 1 KiB blocks.
  std::string dir = FreshDir(name);
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/mov");
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "mov/recording_with_a_long_name_%02d.mp4", i);
    WriteBytes(tree + "/" + name, Pattern(10, static_cast<uint32_t>(i)));
  }
  std::string image = dir + "/fs.img";
  CreateImage(image, 4ull << 20);
  // A plain ext2 image, so the directory's block pointers sit directly in the inode.
  MakeFs(image, 0, 4096, {"ext2", 1024, "none,filetype"}, tree);
  return image;
}

}  // namespace

TEST(Ext2Reader, DirectoryBlockMappedTwiceEndsTheWalk) {
  const std::string image = LongDirectoryImage("dirtwice");
  const uint64_t first = DebugfsBmap(image, 0, "/mov", 0);
  // The directory must have at least a third block, so that repeating block 0 cuts off real
  // entries.
  ASSERT_NE(DebugfsBmap(image, 0, "/mov", 2), 0u);
  uint64_t inode = DebugfsInodeOffset(image, 0, "/mov", 1024);
  // Block 1 of the directory made to point at block 0 again.
  PatchBytes(image, inode + 40 + 4,
             {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first >> 16), 0});
  Opened o = OpenImage(image);
  Ext2FileNodePtr mov = Lookup(*o.partition, "mov");
  ASSERT_TRUE(mov);
  Ext2DirCursor* cursor = o.partition->OpenDir(mov.get());
  testing::internal::CaptureStdout();
  size_t entries = 0;
  while (Ext2FileNodePtr node = o.partition->ReadDir(cursor)) ++entries;
  std::string log = testing::internal::GetCapturedStdout();
  o.partition->CloseDir(cursor);
  EXPECT_GT(entries, 0u);
  EXPECT_LT(entries, 60u);
  EXPECT_NE(log.find("Damaged directory entry in inode"), std::string::npos) << log;
  // A directory is never written as file data.
  std::vector<uint8_t> block(1024);
  testing::internal::CaptureStdout();
  EXPECT_EQ(o.partition->WriteDataBlock(mov.get(), 0, block.data()), -1);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("is not a regular file; writing refused"), std::string::npos) << log;
}

TEST(Ext2Reader, BlocksPastTheDriveEndFailReadsAndWrites) {
  // The partition table promises 4 MiB, the drive holds only 3 MiB, and a
  // file's block lies in the missing part.
  Damaged d = MakeDamageFixture("cutdrive", "extent,^flex_bg,^metadata_csum");
  uint64_t inode = DebugfsInodeOffset(d.image, 0, "/mov/a.mp4", 1024);
  ASSERT_NE(inode, 0u);
  // Places the file's first block past the 3 MiB kept below.
  PatchBytes(d.image, inode + 40 + 12 + 8, {0xAC, 0x0D, 0, 0});  // block 3500
  std::filesystem::resize_file(d.image, 3ull << 20);
  // 8192 sectors declares a 4 MiB partition, larger than the 3 MiB file.
  Opened o = OpenImage(d.image, 0, 8192);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  Ext2FileNodePtr node = Lookup(*o.partition, "mov/a.mp4");
  ASSERT_TRUE(node);
  std::vector<uint8_t> block(1024, 0x5A);
  testing::internal::CaptureStdout();
  EXPECT_EQ(o.partition->ReadDataBlock(node.get(), 0, block.data()), -1);
  EXPECT_EQ(o.partition->WriteDataBlock(node.get(), 0, block.data()), -1);
  std::string log = testing::internal::GetCapturedStdout();
  // Reading past the end of the image returns 0 bytes, and that is logged as an error.
  EXPECT_NE(log.find("error, ret = 0\n"), std::string::npos) << log;
  // The refused write did not grow the image file.
  EXPECT_EQ(std::filesystem::file_size(d.image), 3ull << 20);
}

TEST(Ext2Reader, DeletedEntriesAreSkippedAndAnEndedWalkStaysEnded) {
  const std::string image = LongDirectoryImage("deleted");
  // The first record of the directory's second block marked free.
  const uint64_t second = DebugfsBmap(image, 0, "/mov", 1);
  ASSERT_NE(second, 0u);
  // `head[6]` is the record's name length; the name starts 8 bytes into the record.
  const auto head = PeekBytes(image, second * 1024, 8);
  const auto nameBytes = PeekBytes(image, second * 1024 + 8, head[6]);
  const std::string deleted(nameBytes.begin(), nameBytes.end());
  // An inode number of 0 marks the record as free.
  PatchBytes(image, second * 1024, {0, 0, 0, 0});
  std::vector<std::string> expected = DebugfsList(image, 0, "/mov");
  // 60 files minus the one freed.
  ASSERT_EQ(expected.size(), 59u);
  ASSERT_EQ(std::find(expected.begin(), expected.end(), deleted), expected.end());

  Opened o = OpenImage(image);
  Ext2FileNodePtr mov = Lookup(*o.partition, "mov");
  ASSERT_TRUE(mov);
  Ext2DirCursor* cursor = o.partition->OpenDir(mov.get());
  std::vector<std::string> names;
  while (Ext2FileNodePtr node = o.partition->ReadDir(cursor)) names.push_back(node->strName);
  EXPECT_EQ(names, expected);
  // Asking again after the end does not start the last block over.
  EXPECT_FALSE(o.partition->ReadDir(cursor));
  EXPECT_FALSE(o.partition->ReadDir(cursor));
  o.partition->CloseDir(cursor);

  // The same after a damaged record ends the walk.
  PatchBytes(image, second * 1024 + 4, {0, 0});
  Opened damaged = OpenImage(image);
  mov = Lookup(*damaged.partition, "mov");
  ASSERT_TRUE(mov);
  cursor = damaged.partition->OpenDir(mov.get());
  testing::internal::CaptureStdout();
  size_t count = 0;
  while (damaged.partition->ReadDir(cursor)) ++count;
  EXPECT_FALSE(damaged.partition->ReadDir(cursor));
  testing::internal::GetCapturedStdout();
  damaged.partition->CloseDir(cursor);
  EXPECT_GT(count, 0u);
  // The first block still yields entries, but fewer than all 59.
  EXPECT_LT(count, 59u);
}

// The journal and the other reserved inodes are never written, nor is a
// journal block that a damaged file claims as its own; the image stays as it was.
TEST(Ext2Reader, JournalAndReservedInodesAreNeverWritten) {
  // ext3 with block maps at 1 KiB, and ext4 with extents at 4 KiB.
  struct Case {
    const char* label;
    FsSpec spec;
    bool extents;
  } cases[] = {
      {"ext3", {"ext3", 1024, ""}, false},
      {"ext4", {"ext4", 4096, ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const uint32_t bs = static_cast<uint32_t>(c.spec.blockSize);
    std::string dir = FreshDir(std::string("journal_") + c.label);
    std::string tree = dir + "/tree";
    std::filesystem::create_directories(tree);
    WriteBytes(tree + "/bbox.cfg", Pattern(1000, 3));
    WriteBytes(tree + "/other.cfg", Pattern(1000, 4));
    std::string image = dir + "/fs.img";
    CreateImage(image, 8ull << 20);
    MakeFs(image, 0, 8192, c.spec, tree);
    ASSERT_TRUE(FsckClean(image, 0));
    // Inode 8 is the journal; its block 3 is the target of the false claim.
    const uint64_t journalBlock = DebugfsBmap(image, 0, "<8>", 3);
    ASSERT_NE(journalBlock, 0u);
    // other.cfg made to claim a block of the journal.
    const uint64_t inode = DebugfsInodeOffset(image, 0, "/other.cfg", c.spec.blockSize);
    ASSERT_NE(inode, 0u);
    std::vector<uint8_t> at = {static_cast<uint8_t>(journalBlock), static_cast<uint8_t>(journalBlock >> 8),
                               static_cast<uint8_t>(journalBlock >> 16), static_cast<uint8_t>(journalBlock >> 24)};
    // Overwrites the first extent's start for ext4, or the first direct pointer for ext3.
    PatchBytes(image, inode + (c.extents ? 40 + 12 + 8 : 40), at);
    // A full copy of the image before any write, compared byte for byte after the refusals.
    const std::vector<uint8_t> before = ReadBytes(image);

    Opened o = OpenImage(image);
    ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
    std::vector<uint8_t> block(bs, 0x5A);
    // Results are checked once the log is no longer captured.
    std::map<std::string, int> written;
    testing::internal::CaptureStdout();
    // For reserved inodes 1, 5, 7, 8 and 10, writes to blocks 0 and 3 are tried. -2 records an
    // inode that could not be read, which also fails the expectation of -1.
    for (uint32_t reserved : {1u, 5u, 7u, 8u, 10u}) {
      Ext2FileNodePtr node = o.partition->ReadInode(reserved);
      for (uint64_t b : {0u, 3u})
        written["inode " + std::to_string(reserved) + " block " + std::to_string(b)] =
            node ? o.partition->WriteDataBlock(node.get(), b, block.data()) : -2;
    }
    Ext2FileNodePtr other = Lookup(*o.partition, "other.cfg");
    written["a file claiming a journal block"] = other ? o.partition->WriteDataBlock(other.get(), 0, block.data()) : -2;
    // Looked up while stdout is still captured, so its messages stay out of the test output.
    Ext2FileNodePtr cfg = Lookup(*o.partition, "bbox.cfg");
    std::string log = testing::internal::GetCapturedStdout();
    for (const auto& [what, result] : written) EXPECT_EQ(result, -1) << what;
    ASSERT_TRUE(cfg);
    EXPECT_NE(log.find("writing refused"), std::string::npos) << log;
    EXPECT_TRUE(ReadBytes(image) == before) << "the image changed";
    // An honest file beside them is still written.
    EXPECT_EQ(o.partition->WriteDataBlock(cfg.get(), 0, block.data()), static_cast<int>(bs));
  }
}

// A recording written into the small holes of a full card comes in runs of a
// few blocks. The pause that leaves the card reader to other users follows
// every 2048 blocks read, not every run: playback would otherwise fall behind.
TEST(Ext2Reader, FragmentedFilesPauseByVolumeNotByRun) {
  std::string dir = FreshDir("fragmented");
  std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree + "/fill");
  // 3000 files of 1, 2 or 3 KiB, by `i % 3`.
  for (int i = 0; i < 3000; ++i) WriteBytes(tree + "/fill/f" + std::to_string(i), Pattern(1024 + 1024 * (i % 3), i));
  std::string image = dir + "/fs.img";
  CreateImage(image, 12ull << 20);
  // `-N 4096` gives enough inodes for 3000 files and their directories.
  MakeFs(image, 0, 12 * 1024, {"ext4", 1024, "extent,^flex_bg,^has_journal"}, tree, "-N 4096");
  // Every other file removed leaves holes of 1 to 3 blocks; the recording fills them.
  std::string cmds = dir + "/cmds";
  {
    std::ofstream out(cmds);
    // Removing every even-indexed file frees holes of 1–3 blocks between the remaining files.
    for (int i = 0; i < 3000; i += 2) out << "rm /fill/f" << i << "\n";
    out << "write " << dir << "/rec.bin /rec.bin\n";
  }
  // 3000 KiB plus 100 bytes, so 3001 blocks.
  const std::vector<uint8_t> rec = Pattern(3000 * 1024 + 100, 77);
  WriteBytes(dir + "/rec.bin", rec);
  std::string out;
  ASSERT_EQ(Shell("debugfs -w -f " + Q(cmds) + " " + Q(image) + " >/dev/null", &out), 0) << out;
  ASSERT_TRUE(FsckClean(image, 0, &out)) << out;
  // The debugfs extent listing must show the recording really is split up; otherwise the count
  // below proves nothing.
  ASSERT_NE(Debugfs(image, 0, "ex /rec.bin").find("1/ 1"), std::string::npos) << "not fragmented enough";

  Opened o = OpenImage(image);
  ASSERT_TRUE(o.partition && o.partition->IsMounted()) << o.log;
  Ext2FileNodePtr node = Lookup(*o.partition, "rec.bin");
  ASSERT_TRUE(node);
  // Sets a pause of 1 so that pauses are counted cheaply; the old setting is restored before the
  // checks.
  const uint32_t oldPause = SetReadSectorsPause(1);
  const uint64_t pausesBefore = ReadSectorsPauseCount();
  uint64_t runs = 0;
  EXPECT_TRUE(ReadWhole(*o.partition, node.get(), &runs) == rec);
  const uint64_t pauses = ReadSectorsPauseCount() - pausesBefore;
  SetReadSectorsPause(oldPause);
  EXPECT_GT(runs, 300u);
  // `rec.size()/1024` is 3000, and 3000/2048 + 1 allows at most 2 pauses, while more than 300 runs
  // are read.
  EXPECT_LE(pauses, (rec.size() / 1024) / 2048 + 1) << runs << " runs";
}
