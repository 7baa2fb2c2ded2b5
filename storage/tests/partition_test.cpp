// Partition tables: MBR and EBR chains made by sfdisk and by a byte-level
// builder, read through the raw drive layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "card_image.h"
#include "platform/rawdisk.h"
#include "storage/ext2_disk.h"
#include "storage/ext2_partition.h"

using namespace cardtest;

namespace {

// Default sector size for images and byte offsets.
constexpr uint64_t kSector = 512;

// Partition names in the order the scanner found them.
std::vector<std::string> Names(const Ext2DiskScanner& scanner) {
  std::vector<std::string> names;
  for (const auto& p : scanner.GetPartitions()) names.push_back(p->GetName());
  return names;
}

// The contents of "id.txt" in a partition's root, read through the reader.
std::string RootId(Ext2Partition& partition) {
  Ext2DirCursor* cursor = partition.OpenDir(partition.GetRootNode());
  std::string id;
  while (Ext2FileNodePtr node = partition.ReadDir(cursor)) {
    if (node->strName != "id.txt") continue;
    std::vector<uint8_t> block(static_cast<size_t>(partition.GetBlockSize()));
    if (partition.ReadDataBlock(node.get(), 0, block.data()) > 0)
      id.assign(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(node->nSize));
  }
  partition.CloseDir(cursor);
  return id;
}

// A file system with one "id.txt" holding text, at sector start of image.
void FsWithId(const std::string& image, uint64_t startSector, uint64_t sectors, const std::string& text,
              uint64_t sectorSize = kSector, int blockSize = 1024) {
  // The tree is named after the text, so each id gets its own source directory.
  std::string tree = FreshDir("tree_" + text);
  WriteBytes(tree + "/id.txt", std::vector<uint8_t>(text.begin(), text.end()));
  // Converts to a byte offset and a size in KiB. Example: sector 256 at 4096 bytes is 1 MiB; 2048
  // sectors is 8192 KiB.
  MakeFs(image, startSector * sectorSize, sectors * sectorSize / 1024, {"ext2", blockSize, ""}, tree);
}

// An image with a file system at sector 2048 holding id.txt, and one Linux
// entry in the master boot record: sector 2048, entrySectors long.
void OneLinuxEntryCard(const std::string& image, uint64_t imageBytes, uint64_t fsSectors, uint64_t entrySectors,
                       const std::string& id) {
  CreateImage(image, imageBytes);
  FsWithId(image, 2048, fsSectors, id);
  std::vector<uint8_t> mbr(512, 0);
  PutEntry(mbr, 0, 0x83, 2048, static_cast<uint32_t>(entrySectors));
  PutSignature(mbr);
  PatchBytes(image, 0, mbr);
}

// Counts this process's open descriptors. The iterator's own descriptor is included every time, so
// differences between calls are exact.
size_t OpenFds() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

TEST(PartitionTable, SfdiskLayoutWithLogicalPartitionsAndPrimaryAfterExtended) {
  std::string dir = FreshDir("sfdisk");
  std::string image = dir + "/card.img";
  CreateImage(image, 64ull << 20);
  std::string out;
  // The first three lines become primaries 1–3; the later lines become logical partitions 5–8
  // inside the extended partition at 10240.
  ASSERT_EQ(Shell("printf '%s' 'label: dos\nunit: sectors\n"
                "start=2048, size=8192, type=83\n"
                "start=10240, size=40960, type=5\n"
                "start=51200, size=8192, type=83\n"
                "start=12288, size=8192, type=83\n"
                "start=22528, size=8192, type=83\n"
                "start=32768, size=8192, type=8e\n"
                "start=43008, size=6144, type=83\n' | sfdisk -q " + Q(image),
                &out),
            0)
      << out;
  FsWithId(image, 2048, 8192, "first");
  FsWithId(image, 51200, 8192, "third");
  FsWithId(image, 12288, 8192, "logical5");
  // 22528 stays unformatted: its index digit is skipped.
  FsWithId(image, 43008, 6144, "logical8");

  DrivesEnv drives(image);
  const size_t fdsBefore = OpenFds();
  testing::internal::CaptureStdout();
  auto scanner = std::make_unique<Ext2DiskScanner>();
  std::string log = testing::internal::GetCapturedStdout();
  // Four partitions on one drive share one open handle.
  EXPECT_EQ(OpenFds(), fdsBefore + 1);

  EXPECT_EQ(scanner->GetDiskCount(), 1);
  // Logical partitions appear where the extended entry stands, ahead of primary 3.
  EXPECT_EQ(Names(*scanner), (std::vector<std::string>{"/dev/sda1", "/dev/sda5", "/dev/sda8", "/dev/sda3"}));
  auto parts = scanner->GetPartitions();
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(RootId(*parts[0]), "first");
  EXPECT_EQ(RootId(*parts[1]), "logical5");
  EXPECT_EQ(RootId(*parts[2]), "logical8");
  EXPECT_EQ(RootId(*parts[3]), "third");

  EXPECT_NE(log.find("Number of disks 1\n"), std::string::npos) << log;
  // A drive path given to the scanner is reported under the physical drive name.
  EXPECT_NE(log.find("Scanning \\\\.\\PhysicalDrive0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("index 0 ID 83 size 8192 \n"), std::string::npos) << log;
  EXPECT_NE(log.find("index 1 ID 5 size 40960 \n"), std::string::npos) << log;
  EXPECT_NE(log.find("Linux Partition found on disk 0 partition 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Linux Partition found on disk 0 partition 2\n"), std::string::npos) << log;
  // Logical partitions are not announced with that line.
  EXPECT_EQ(log.find("Linux Partition found on disk 0 partition 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("LVM Physical Volume found disk 0 partition 6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad Super Block. The drive  is not ext2 formatted.\n"), std::string::npos) << log;

  // Partitions stay usable while held, after the scanner is gone.
  std::shared_ptr<Ext2Partition> held = parts[2];
  parts.clear();
  scanner.reset();
  EXPECT_EQ(RootId(*held), "logical8");
  EXPECT_EQ(OpenFds(), fdsBefore + 1);
  held.reset();
  EXPECT_EQ(OpenFds(), fdsBefore);
}

TEST(PartitionTable, BadSignatureIsRefusedWithBothLines) {
  std::string dir = FreshDir("badsig");
  std::string image = dir + "/card.img";
  CreateImage(image, 8ull << 20);
  FsWithId(image, 2048, 8192, "x");
  std::vector<uint8_t> mbr(512, 0);
  PutEntry(mbr, 0, 0x83, 2048, 8192);
  // A valid table ends with 0x55 0xAA; the second byte is changed.
  mbr[510] = 0x55;
  mbr[511] = 0xAB;
  PatchBytes(image, 0, mbr);

  DrivesEnv drives(image);
  const size_t fdsBefore = OpenFds();
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  int direct = scanner.ScanDisk(image.c_str(), 0);
  std::string log = testing::internal::GetCapturedStdout();
  // Scanning reports -3 and closes the drive it opened.
  EXPECT_EQ(direct, -3);
  EXPECT_EQ(OpenFds(), fdsBefore);  // the drive was closed
  EXPECT_TRUE(scanner.GetPartitions().empty());
  EXPECT_NE(log.find("Partition Table Error on \\\\.\\PhysicalDrive0\nInvalid End of sector marker"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Scanning of \\\\.\\PhysicalDrive0 failed: "), std::string::npos) << log;
}

TEST(PartitionTable, EntryPatternCountsOnlyInTheSecondEntry) {
  std::string dir = FreshDir("pattern");
  std::string image = dir + "/card.img";
  CreateImage(image, 8ull << 20);
  FsWithId(image, 2048, 8192, "pattern");
  struct Case {
    int entry;
    uint8_t type;
    std::vector<std::string> names;
  } cases[] = {
      {1, 0x00, {"/dev/sda2"}},
      {1, 0x83, {"/dev/sda2"}},
      {0, 0x00, {}},  // the same bytes in entry 0 are ignored
      {2, 0x00, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mbr(512, 0);
    // The same three extra bytes are written into a different entry per case; only entry 1 makes a
    // partition appear, whatever its type.
    PutEntry(mbr, c.entry, c.type, 2048, 8192, {0x03, 0xD0, 0xFF});
    PutSignature(mbr);
    PatchBytes(image, 0, mbr);
    DrivesEnv drives(image);
    const size_t fdsBefore = OpenFds();
    testing::internal::CaptureStdout();
    Ext2DiskScanner scanner;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Names(scanner), c.names) << "entry " << c.entry << " type " << int(c.type);
    // A drive with nothing mounted is closed again by the scan.
    EXPECT_EQ(OpenFds(), fdsBefore + (c.names.empty() ? 0 : 1)) << "entry " << c.entry;
  }
}

TEST(PartitionTable, LoopingExtendedChainsEnd) {
  std::string dir = FreshDir("ebrloop");
  std::string image = dir + "/card.img";
  CreateImage(image, 16ull << 20);
  FsWithId(image, 4096, 8192, "looped");
  // Extended partition at 2048. EBR A (2048): logical at +2048, link to B at
  // +1024; EBR B (3072): no logical, link back to A (relative 0).
  std::vector<uint8_t> mbr(512, 0), a(512, 0), b(512, 0), self(512, 0);
  PutEntry(mbr, 0, 0x05, 2048, 28672);
  PutSignature(mbr);
  PutEntry(a, 0, 0x83, 2048, 8192);
  // The link is relative to the extended start: 2048 + 1024 = 3072, which is B.
  PutEntry(a, 1, 0x05, 1024, 1);
  PutSignature(a);
  // Relative 0 points back to 2048, which is A, closing the loop.
  PutEntry(b, 1, 0x05, 0, 1);
  PutSignature(b);
  PatchBytes(image, 0, mbr);
  PatchBytes(image, 2048 * kSector, a);
  PatchBytes(image, 3072 * kSector, b);
  {
    DrivesEnv drives(image);
    testing::internal::CaptureStdout();
    Ext2DiskScanner scanner;
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Names(scanner), std::vector<std::string>{"/dev/sda5"});
    EXPECT_NE(log.find("Extended partition chain stopped at sector 2048"), std::string::npos) << log;
  }
  // A record linking to itself.
  PutEntry(a, 1, 0x05, 0, 1);
  PatchBytes(image, 2048 * kSector, a);
  {
    DrivesEnv drives(image);
    testing::internal::CaptureStdout();
    Ext2DiskScanner scanner;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Names(scanner), std::vector<std::string>{"/dev/sda5"});
  }
}

TEST(PartitionTable, FourKiBSectorsThroughDriveEntry) {
  std::string dir = FreshDir("sector4k");
  std::string image = dir + "/card.img";
  CreateImage(image, 16ull << 20);
  // Partition at 4K-sector 256 (1 MiB), 2048 sectors (8 MiB).
  FsWithId(image, 256, 2048, "big", 4096, 4096);
  std::vector<uint8_t> mbr(4096, 0);
  PutEntry(mbr, 0, 0x83, 256, 2048);
  // A 1 KiB-block file system cannot lie on 4 KiB sectors.
  PutEntry(mbr, 1, 0x83, 768, 512);
  PutSignature(mbr);
  PatchBytes(image, 0, mbr);
  // Offset 768*4096 = 3 MiB; its 1 KiB blocks are smaller than the sector.
  FsWithId(image, 768, 512, "small", 4096, 1024);

  // The following check confirms that the drive reports 4096-byte sectors.
  DrivesEnv drives(image + "@4096");
  int sectorSize = 0;
  HANDLE h = OpenPhysicalDrive("\\\\.\\PhysicalDrive0", &sectorSize);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sectorSize, 4096);
  ClosePhysicalDrive(h);
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  testing::internal::GetCapturedStdout();
  // Only the 4 KiB-block partition is accepted.
  ASSERT_EQ(Names(scanner), std::vector<std::string>{"/dev/sda1"});
  EXPECT_EQ(RootId(*scanner.GetPartitions()[0]), "big");
}

TEST(PartitionTable, GapInDriveNumbersEndsTheCount) {
  std::string dir = FreshDir("gap");
  std::string a = dir + "/a.img", b = dir + "/b.img";
  for (const auto& image : {a, b}) {
    OneLinuxEntryCard(image, 8ull << 20, 8192, 8192, "gap");
  }
  // The missing second image stops the drive count at 1, so `b` is never scanned.
  DrivesEnv drives(a + ":" + dir + "/missing.img:" + b);
  EXPECT_EQ(CountPhysicalDrives(), 1);
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Names(scanner), std::vector<std::string>{"/dev/sda1"});

  char name[50];
  // A null buffer, an index past the single drive, and a negative index each give -1.
  EXPECT_EQ(GetPhysicalDriveName(nullptr, 0, 1), -1);
  EXPECT_EQ(GetPhysicalDriveName(name, 1, 1), -1);
  EXPECT_EQ(GetPhysicalDriveName(name, -1, 1), -1);
  ASSERT_EQ(GetPhysicalDriveName(name, 0, 1), 0);
  EXPECT_STREQ(name, "\\\\.\\PhysicalDrive0");
}

TEST(PartitionTable, WholeDeviceWithoutTable) {
  std::string dir = FreshDir("whole");
  std::string image = dir + "/whole.img";
  CreateImage(image, 8ull << 20);
  FsWithId(image, 0, 16384, "whole");
  // No disks are found here, so only the explicitly added device is scanned.
  DrivesEnv drives(dir + "/none.img");
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  EXPECT_EQ(scanner.GetDiskCount(), 0);
  // A device without a table is taken whole; its path becomes the partition name.
  EXPECT_EQ(scanner.AddDevice(image.c_str()), 1);
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(Names(scanner), std::vector<std::string>{image});
  EXPECT_EQ(RootId(*scanner.GetPartitions()[0]), "whole");
  EXPECT_NE(log.find("Linux Partition found on disk 1 partition 0\n"), std::string::npos) << log;
  // A device with a partition table is not taken whole.
  EXPECT_EQ(scanner.AddDevice((dir + "/none.img").c_str()), 0);
}

TEST(PartitionTable, FileSystemLargerThanItsPartitionIsRefused) {
  std::string dir = FreshDir("toolarge");
  std::string image = dir + "/card.img";
  // A 16384-sector file system sits behind an 8192-sector entry, so it must be refused.
  OneLinuxEntryCard(image, 16ull << 20, 16384, 8192, "large");
  DrivesEnv drives(image);
  testing::internal::CaptureStdout();
  Ext2DiskScanner scanner;
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(scanner.GetPartitions().empty());
  EXPECT_NE(log.find("does not fit"), std::string::npos) << log;
}

TEST(PartitionTable, MemoryDrives) {
  std::string dir = FreshDir("memory");
  std::string image = dir + "/card.img";
  OneLinuxEntryCard(image, 8ull << 20, 8192, 8192, "memory");
  auto bytes = std::make_shared<std::vector<uint8_t>>(ReadBytes(image));
  // The image bytes are served from memory as a drive with 512-byte sectors.
  RawDiskSetMemoryDrives({{bytes, 512}});
  testing::internal::CaptureStdout();
  {
    Ext2DiskScanner scanner;
    ASSERT_EQ(Names(scanner), std::vector<std::string>{"/dev/sda1"});
    EXPECT_EQ(RootId(*scanner.GetPartitions()[0]), "memory");
  }
  // Capture ends after the scanner is destroyed, so its teardown output is captured too.
  testing::internal::GetCapturedStdout();
  // Clears the memory drives, so later tests go back to image files.
  RawDiskSetMemoryDrives({});
}
