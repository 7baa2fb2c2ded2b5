// The raw drive layer over image files, memory drives and a stand-in /sys.
#include "platform/rawdisk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty directory under VANTEL_TEST_WORKDIR, removing whatever an earlier
// run left there first.
std::string Work(const std::string& name) {
  fs::path dir = fs::path(VANTEL_TEST_WORKDIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

void WriteText(const std::string& path, const std::string& text) {
  // Creates the parent directories first, so a nested path such as a fake sysfs entry needs only
  // this one call; trunc replaces any older content.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An image file of n bytes, byte i = i mod 251.
std::string MakeImage(const std::string& dir, size_t n) {
  std::string text(n, '\0');
  // Because of this pattern, the byte at an offset shows where a read started: offset 1000 holds
  // 1000 % 251 = 247, and offset 251 holds 0.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i % 251);
  std::string path = dir + "/disk.img";
  WriteText(path, text);
  return path;
}

// Sets VANTEL_DRIVES for the life of a test, or clears it when given null. The destructor always
// unsets it rather than restoring an earlier value.
class ScopedDrives {
 public:
  explicit ScopedDrives(const char* value) {
    if (value) setenv("VANTEL_DRIVES", value, 1);
    else unsetenv("VANTEL_DRIVES");
  }
  ~ScopedDrives() { unsetenv("VANTEL_DRIVES"); }
};

HANDLE Open(const char* name, DWORD access) {
  // OPEN_EXISTING with both share modes. A failed open returns INVALID_HANDLE_VALUE, and the tests
  // read its reason from GetLastError.
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST(RawDisk, DriveListFromTheEnvironment) {
  // Splitting on ':' gives five entries: "/a.img", "/b.img@4096", "", "/c.img@1000" and
  // "/d.img@x". An entry without a suffix has sector size 0.
  ScopedDrives drives("/a.img:/b.img@4096::/c.img@1000:/d.img@x");
  auto list = RawDiskDriveList();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].path, "/a.img");
  EXPECT_EQ(list[0].sectorSize, 0u);
  EXPECT_EQ(list[1].path, "/b.img");
  EXPECT_EQ(list[1].sectorSize, 4096u);
  EXPECT_EQ(list[2].path, "");        // empty entry keeps its number
  EXPECT_EQ(list[3].path, "");        // 1000 is no sector size
  EXPECT_EQ(list[4].path, "/d.img@x");  // not a size: part of the name
}

TEST(RawDisk, RemovableDisksWithAMediumFromSys) {
  // Only mmcblk0 and sdc are expected. sda is not removable, sdb has size 0, and loop0 and both
  // mmcblk0boot entries are left out even when marked removable. mmcblk0 is taken although its
  // removable flag is 0.
  std::string sys = Work("sys");
  WriteText(sys + "/block/sda/removable", "0\n");
  WriteText(sys + "/block/sda/size", "1000\n");
  WriteText(sys + "/block/sdc/removable", "1\n");
  WriteText(sys + "/block/sdc/size", "2048\n");
  WriteText(sys + "/block/sdb/removable", "1\n");
  WriteText(sys + "/block/sdb/size", "0\n");  // reader without a card
  WriteText(sys + "/block/mmcblk0/removable", "0\n");
  WriteText(sys + "/block/mmcblk0/size", "4096\n");
  WriteText(sys + "/block/loop0/removable", "0\n");
  WriteText(sys + "/block/loop0/size", "4096\n");
  WriteText(sys + "/block/mmcblk0boot0/removable", "0\n");
  WriteText(sys + "/block/mmcblk0boot0/size", "4096\n");
  WriteText(sys + "/block/mmcblk0boot1/removable", "1\n");
  WriteText(sys + "/block/mmcblk0boot1/size", "4096\n");
  // A removable disk that holds the running system's root is never a card.
  struct stat rootStat;
  ASSERT_EQ(stat("/", &rootStat), 0);
  WriteText(sys + "/block/sdd/removable", "1\n");
  WriteText(sys + "/block/sdd/size", "4096\n");
  // Writes the major:minor of the device holding "/" into a partition's dev file, so sdd looks
  // like the disk of the running system.
  WriteText(sys + "/block/sdd/sdd2/dev",
            std::to_string(major(rootStat.st_dev)) + ":" + std::to_string(minor(rootStat.st_dev)) + "\n");
  ScopedDrives drives(nullptr);
  RawDiskSetSysfsRoot(sys.c_str());
  auto list = RawDiskDriveList();
  // Resets the override before any ASSERT, so a failing check cannot leave later tests reading the
  // fake tree.
  RawDiskSetSysfsRoot(nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "/dev/mmcblk0");
  EXPECT_EQ(list[1].path, "/dev/sdc");
}

TEST(RawDisk, OpenGeometryPositionAndReads) {
  std::string dir = Work("read");
  std::string image = MakeImage(dir, 10000);
  // Two drives on one image. The drive without a suffix reports 512-byte sectors and the one with
  // @4096 reports 4096. No third drive exists, so PhysicalDrive2 fails with ERROR_FILE_NOT_FOUND.
  std::string drives = image + ":" + image + "@4096";
  ScopedDrives env(drives.c_str());
  EXPECT_EQ(Open("\\\\.\\PhysicalDrive2", GENERIC_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Refused names: no number, a negative number, trailing characters after the number, and a plain
  // path.
  for (const char* bad : {"\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive-1", "\\\\.\\PhysicalDrive1x", "/no/such"})
    EXPECT_EQ(Open(bad, GENERIC_READ), INVALID_HANDLE_VALUE) << bad;

  struct Case {
    const char* name;
    DWORD sector;
  } cases[] = {{"\\\\.\\PhysicalDrive0", 512}, {"\\\\.\\PhysicalDrive1", 4096}};
  for (const Case& c : cases) {
    HANDLE h = Open(c.name, GENERIC_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    DISK_GEOMETRY g{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
    // 24 bytes is DISK_GEOMETRY as Windows lays it out: an 8-byte cylinder count followed by four
    // 4-byte fields.
    EXPECT_EQ(returned, 24u);
    EXPECT_EQ(g.BytesPerSector, c.sector);
    GET_LENGTH_INFORMATION length{};
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                                nullptr));
    EXPECT_EQ(length.Length, 10000);
    // A 10-byte output buffer cannot hold the geometry, so the call fails.
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 10, &returned, nullptr));

    EXPECT_EQ(SetFilePointer(h, 1000, nullptr, FILE_BEGIN), 1000u);
    uint8_t buf[600];
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(h, buf, 500, &done, nullptr));
    EXPECT_EQ(done, 500u);
    EXPECT_EQ(buf[0], 1000 % 251);
    // A move of 0 from FILE_CURRENT reports the position: 1000 plus the 500 bytes just read.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 1500u);
    // A negative absolute position is refused, and INVALID_SET_FILE_POINTER is returned.
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    LONG high = -1;  // the high half of a 64-bit -100
    // high and low together form the 64-bit distance -100, so from the end of 10000 bytes the
    // position becomes 9900.
    EXPECT_EQ(SetFilePointer(h, -100, &high, FILE_END), 9900u);
    // Short at the end of the drive, nothing past it.
    ASSERT_TRUE(ReadFile(h, buf, 600, &done, nullptr));
    // From 9900, only 100 of the 600 requested bytes remain.
    EXPECT_EQ(done, 100u);
    // A read that starts past the end still succeeds, but transfers 0 bytes.
    ASSERT_TRUE(ReadFileAt(h, 20000, buf, 600, &done));
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(ReadFileAt(h, 251, buf, 10, &done));
    EXPECT_EQ(buf[0], 0);
    // A read-only handle writes nothing.
    EXPECT_FALSE(WriteFileAt(h, 0, buf, 10, &done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(h));
  }
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(RawDisk, WritesReopenAndAreRefusedWhileALoopDeviceHoldsTheImage) {
  std::string dir = Work("write");
  std::string image = MakeImage(dir, 4096);
  ScopedDrives env(image.c_str());
  HANDLE h = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // The write lands in the image file itself, as reading the file back shows.
  ASSERT_TRUE(WriteFileAt(h, 100, "HELLO", 5, &done));
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(ReadText(image).substr(100, 5), "HELLO");
  // Writes stop at the end of the drive; the image never grows.
  ASSERT_TRUE(WriteFileAt(h, 4094, "WXYZ", 4, &done));
  // At 4094 in a 4096-byte image, only 2 of the 4 bytes fit.
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(fs::file_size(image), 4096u);
  EXPECT_EQ(SetFilePointer(h, 200, nullptr, FILE_BEGIN), 200u);
  // WriteFile writes at the position set by SetFilePointer.
  ASSERT_TRUE(WriteFile(h, "ABC", 3, &done, nullptr));
  EXPECT_EQ(ReadText(image).substr(200, 3), "ABC");

  std::string sys = Work("loopsys");
  // A fake loop device whose backing_file names the image's resolved path, with a trailing newline
  // as sysfs files have, makes writes fail with ERROR_SHARING_VIOLATION.
  WriteText(sys + "/block/loop3/loop/backing_file", fs::canonical(image).string() + "\n");
  RawDiskSetSysfsRoot(sys.c_str());
  EXPECT_FALSE(WriteFileAt(h, 300, "NO", 2, &done));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  RawDiskSetSysfsRoot(nullptr);
  EXPECT_NE(ReadText(image).substr(300, 2), "NO");
  CloseHandle(h);
}

// A write goes only to the file the handle reads: another image renamed over
// the path (the path never disappears) or no file at all refuses it.
TEST(RawDisk, WritesGoOnlyToTheFileTheHandleHolds) {
  std::string dir = Work("replaced");
  std::string image = MakeImage(dir, 4096);
  ScopedDrives env(image.c_str());
  HANDLE h = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(RawDiskIsCurrent(h));
  const std::string other = dir + "/other.img";
  WriteText(other, std::string(4096, 'o'));
  // The handle keeps the moved file open while a different file now sits at the drive's path.
  fs::rename(image, dir + "/held.img");
  fs::rename(other, image);
  EXPECT_FALSE(RawDiskIsCurrent(h));
  // done starts at 7 so the check can show that a refused write sets it to 0.
  DWORD done = 7;
  EXPECT_FALSE(WriteFileAt(h, 100, "HELLO", 5, &done));
  EXPECT_EQ(GetLastError(), ERROR_MEDIA_CHANGED);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ReadText(image), std::string(4096, 'o'));
  EXPECT_FALSE(WriteFile(h, "ABC", 3, &done, nullptr));
  EXPECT_EQ(ReadText(image), std::string(4096, 'o'));
  // Reads still come from the held file.
  char buf[4] = {};
  // Offset 251 gives 0 then 1 from the held image's pattern, not the 'o' bytes now at the path.
  ASSERT_TRUE(ReadFileAt(h, 251, buf, 2, &done));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 1);
  // Nothing at the path: not current either.
  fs::remove(image);
  EXPECT_FALSE(RawDiskIsCurrent(h));
  EXPECT_FALSE(WriteFileAt(h, 100, "HELLO", 5, &done));
  EXPECT_FALSE(fs::exists(image));
  // The held file back at its path: writes land in it again.
  fs::rename(dir + "/held.img", image);
  EXPECT_TRUE(RawDiskIsCurrent(h));
  ASSERT_TRUE(WriteFileAt(h, 100, "HELLO", 5, &done));
  EXPECT_EQ(ReadText(image).substr(100, 5), "HELLO");
  CloseHandle(h);

  // Memory drives have no path to change.
  auto bytes = std::make_shared<std::vector<uint8_t>>(1024, 0);
  // The sector size is 512.
  ASSERT_TRUE(RawDiskSetMemoryDrives({{bytes, 512}}));
  HANDLE m = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(m, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(RawDiskIsCurrent(m));
  CloseHandle(m);
  RawDiskSetMemoryDrives({});
  // An invalid handle is never current.
  EXPECT_FALSE(RawDiskIsCurrent(INVALID_HANDLE_VALUE));
}

TEST(RawDisk, MemoryDrivesReplaceTheList) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(2048, 7);
  // With memory drives installed, the list holds exactly these drives, so PhysicalDrive1 does not
  // exist.
  RawDiskSetMemoryDrives({{bytes, 1024}});
  auto list = RawDiskDriveList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].sectorSize, 1024u);
  EXPECT_EQ(Open("\\\\.\\PhysicalDrive1", GENERIC_READ), INVALID_HANDLE_VALUE);
  HANDLE h = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DISK_GEOMETRY g{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
  EXPECT_EQ(g.BytesPerSector, 1024u);
  DWORD done = 0;
  // The drive is 2048 bytes long, so only "ab" fits: 'a' goes to 2046 and 'b' to 2047.
  ASSERT_TRUE(WriteFileAt(h, 2046, "abcd", 4, &done));
  EXPECT_EQ(done, 2u);
  EXPECT_EQ((*bytes)[2047], 'b');
  uint8_t buf[8];
  ASSERT_TRUE(ReadFileAt(h, 2040, buf, 8, &done));
  EXPECT_EQ(done, 8u);
  // buf[7] is offset 2040 + 7 = 2047, the 'b' written above.
  EXPECT_EQ(buf[7], 'b');
  CloseHandle(h);
  // Clears the memory drives so the tests that follow use the normal drive list.
  RawDiskSetMemoryDrives({});
}

// Only sector sizes a drive can have are taken: powers of two from 512 to
// 4096. A refused drive keeps its place in the list and never opens.
TEST(RawDisk, MemoryDrivesRefuseOddSectorSizes) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(8192, 1);
  // Refused sizes: 0, 1 and 256 are below 512, 513 and 1000 are not powers of two, and 8192 and
  // 65536 are above 4096.
  for (uint32_t size : {0u, 1u, 256u, 513u, 1000u, 8192u, 65536u}) {
    SCOPED_TRACE(size);
    // The call reports failure, yet both drives are installed: the refused one at index 0 and the
    // valid 512 drive at index 1.
    EXPECT_FALSE(RawDiskSetMemoryDrives({{bytes, size}, {bytes, 512}}));
    ASSERT_EQ(RawDiskDriveList().size(), 2u);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive0", GENERIC_READ), INVALID_HANDLE_VALUE);
    HANDLE h = Open("\\\\.\\PhysicalDrive1", GENERIC_READ);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  for (uint32_t size : {512u, 1024u, 2048u, 4096u}) EXPECT_TRUE(RawDiskSetMemoryDrives({{bytes, size}}));
  RawDiskSetMemoryDrives({});
}

// Two handles on one memory drive take one lock: a reader through one never
// sees a block half written through the other.
TEST(RawDisk, HandlesOnOneMemoryDriveShareItsLock) {
  // Each write fills the whole 64 KiB block, alternating 0x55 and 0xAA, so a torn read shows up as
  // a mix of both values.
  constexpr size_t kBlock = 65536;
  auto bytes = std::make_shared<std::vector<uint8_t>>(kBlock, 0);
  RawDiskSetMemoryDrives({{bytes, 512}});
  HANDLE writer = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  HANDLE reader = Open("\\\\.\\PhysicalDrive0", GENERIC_READ);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::atomic<bool> done{false};
  std::thread t([&] {
    std::vector<uint8_t> block(kBlock);
    for (int i = 0; i < 3000; ++i) {
      std::fill(block.begin(), block.end(), static_cast<uint8_t>(i & 1 ? 0xAA : 0x55));
      DWORD put = 0;
      WriteFileAt(writer, 0, block.data(), kBlock, &put);
    }
    done = true;
  });
  std::vector<uint8_t> seen(kBlock);
  int torn = 0;
  while (!done) {
    DWORD got = 0;
    ASSERT_TRUE(ReadFileAt(reader, 0, seen.data(), kBlock, &got));
    // A block counts as torn when not every byte equals its first byte. The cast matches
    // std::count's signed result.
    if (std::count(seen.begin(), seen.end(), seen[0]) != static_cast<long>(kBlock)) ++torn;
  }
  t.join();
  EXPECT_EQ(torn, 0);
  CloseHandle(writer);
  CloseHandle(reader);
  RawDiskSetMemoryDrives({});
}

TEST(RawDisk, MemoryWriteFaultFailsOnlyTheChosenWrite) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(4096, 0);
  RawDiskSetMemoryDrives({{bytes, 512}});
  HANDLE a = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  HANDLE b = Open("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  // The count covers both handles, so the second write overall fails: b's write at offset 1. The
  // first and third writes succeed.
  RawDiskFailMemoryWrite(2);  // counted across handles
  DWORD done = 0;
  EXPECT_TRUE(WriteFileAt(a, 0, "1", 1, &done));
  EXPECT_FALSE(WriteFileAt(b, 1, "2", 1, &done));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_TRUE(WriteFileAt(a, 2, "3", 1, &done));
  // Offset 1 keeps its initial 0 because the failed write stored nothing.
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 3), std::string("1\0" "3", 3));
  CloseHandle(a);
  CloseHandle(b);
  RawDiskSetMemoryDrives({});
}
