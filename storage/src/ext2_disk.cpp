/*
 * Finds and opens the machine's physical drives through Windows raw device paths, reads and writes
 * whole sectors at absolute byte positions, and logs when tracing is on. Ext2DiskScanner builds on
 * these: its constructor counts the drives, reads each one's master boot record and chain of
 * extended boot records, and keeps an Ext2Partition for each Linux-type entry that mounts. Reads
 * can be paced by a process-wide pause whose length any thread may set.
 */
#include "storage/ext2_disk.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/rawdisk.h"
#include "platform/trace.h"
#include "span_reader.h"
#include "storage/ext2_partition.h"

namespace {

const char kDriveNamePrefix[] = "\\\\.\\PhysicalDrive";
// Milliseconds slept after a paced read, 0 turning pacing off; g_readPauses counts the pauses
// taken. Both are atomic so any thread may read or change them.
std::atomic<uint32_t> g_readPauseMs{10};
std::atomic<uint64_t> g_readPauses{0};

// Longest chain of extended boot records followed; real cards have a few.
constexpr int kMaxExtendedLinks = 256;

HANDLE OpenDrive(const char* name, int* sectorSize, DWORD access) {
  if (!name) return INVALID_HANDLE_VALUE;
  HANDLE h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DISK_GEOMETRY geometry{};
  DWORD returned = 0;
  int size = 512;
  // The sector size falls back to 512 when the geometry query fails or reports a size outside 512
  // to 65536.
  if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                      nullptr) &&
      geometry.BytesPerSector >= 512 && geometry.BytesPerSector <= 65536) {
    size = static_cast<int>(geometry.BytesPerSector);
  }
  if (sectorSize) *sectorSize = size;
  return h;
}

// Bytes of count sectors, or -1 when the request is not a sane one.
int64_t TransferBytes(int32_t count, int32_t sectorSize) {
  if (count <= 0 || sectorSize <= 0) return -1;
  int64_t bytes = static_cast<int64_t>(count) * sectorSize;
  // Capped at the int range because the byte count is returned as an int and passed on as a DWORD:
  // 65536 sectors of 65536 bytes, for example, is refused.
  return bytes > 0x7FFFFFFF ? -1 : bytes;
}

}  // namespace

int CountPhysicalDrives() {
  char name[50];
  // Drives are probed from number 0 up, and the count ends at the first number that cannot be
  // opened for reading and writing, so drives after such a gap are not counted.
  for (int n = 0;; ++n) {
    std::snprintf(name, sizeof name, "%s%d", kDriveNamePrefix, n);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return n;
    CloseHandle(h);
  }
}

int GetPhysicalDriveName(char* buf, int n, int count) {
  // buf must hold at least 50 bytes, and n must lie in 0 to count - 1.
  if (!buf || n < 0 || n >= count) return -1;
  std::snprintf(buf, 50, "%s%d", kDriveNamePrefix, n);
  return 0;
}

HANDLE OpenPhysicalDrive(const char* name, int* sectorSize) {
  return OpenDrive(name, sectorSize, GENERIC_READ | GENERIC_WRITE);
}

HANDLE OpenPhysicalDriveReadOnly(const char* name, int* sectorSize) {
  return OpenDrive(name, sectorSize, GENERIC_READ);
}

int ReadSectors(HANDLE handle, void* buffer, uint64_t lba, int32_t count, int32_t sectorSize) {
  const int64_t bytes = TransferBytes(count, sectorSize);
  // The lba check keeps lba * sectorSize within 64 bits. The result is the byte count actually
  // moved, which can be less than asked, so callers compare it with what they need.
  if (bytes < 0 || !buffer || lba > UINT64_MAX / static_cast<uint64_t>(sectorSize)) return -1;
  DWORD done = 0;
  // One positioned step: threads that share the handle cannot move each
  // other's position between seek and read.
  if (!ReadFileAt(handle, lba * static_cast<uint64_t>(sectorSize), buffer, static_cast<DWORD>(bytes), &done))
    return -1;
  return static_cast<int>(done);
}

int ReadSectorsAndSleep(HANDLE handle, void* buffer, uint64_t lba, int32_t count, int32_t sectorSize) {
  int result = ReadSectors(handle, buffer, lba, count, sectorSize);
  const uint32_t pause = g_readPauseMs.load();
  // Only a successful read pauses.
  if (result >= 0 && pause) {
    Sleep(pause);
    g_readPauses++;
  }
  return result;
}

int WriteSectors(HANDLE handle, const void* data, uint64_t lba, int32_t count, int32_t sectorSize) {
  const int64_t bytes = TransferBytes(count, sectorSize);
  if (bytes < 0 || !data || lba > UINT64_MAX / static_cast<uint64_t>(sectorSize)) return -1;
  DWORD done = 0;
  if (!WriteFileAt(handle, lba * static_cast<uint64_t>(sectorSize), data, static_cast<DWORD>(bytes), &done))
    return -1;
  return static_cast<int>(done);
}

void ClosePhysicalDrive(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
}

bool PhysicalDriveIsCurrent(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && RawDiskIsCurrent(handle);
}

// Returns the pause in force before the change.
uint32_t SetReadSectorsPause(uint32_t ms) { return g_readPauseMs.exchange(ms); }

uint64_t ReadSectorsPauseCount() { return g_readPauses.load(); }

int Ext2Log(const char* format, ...) {
  if (!DebugTraceEnabled()) return 0;
  char text[4096];
  va_list args;
  va_start(args, format);
  // Text beyond 4095 characters is cut by vsnprintf; the function returns 0 in every case.
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) {
    std::fwrite(text, 1, std::strlen(text), stdout);
    std::fflush(stdout);
  }
  return 0;
}

// Scanning runs in the constructor, so a new scanner already holds every partition that mounted.
Ext2DiskScanner::Ext2DiskScanner() { ScanAllDrives(); }

Ext2DiskScanner::~Ext2DiskScanner() { m_partitions.clear(); }

int Ext2DiskScanner::ScanAllDrives() {
  m_nDiskCount = CountPhysicalDrives();
  Ext2Log("Number of disks %d\n", m_nDiskCount);
  char name[50];
  for (int i = 0; i < m_nDiskCount; ++i) {
    if (GetPhysicalDriveName(name, i, m_nDiskCount) != 0) continue;
    Ext2Log("Scanning %s\n", name);
    // A failing disk is logged and skipped; the remaining disks are still scanned.
    if (ScanDisk(name, i) < 0) Ext2Log("Scanning of %s failed: ", name);
  }
  return 0;
}

// A partition that fails to mount is dropped, so m_partitions only holds mounted ones. Drive 0,
// entry 1 is named /dev/sda2.
bool Ext2DiskScanner::_TryMount(const Ext2DriveRef& drive, uint64_t sectors, uint64_t first, int sectorSize,
                                int driveNumber, int index) {
  auto partition = std::make_shared<Ext2Partition>(sectors, first, sectorSize, drive);
  if (!partition->IsMounted()) return false;
  partition->SetName("/dev/sd", driveNumber, index);
  m_partitions.push_back(std::move(partition));
  return true;
}

// Returns -1 when the drive cannot be opened or its first sector is not read in full, -3 when the
// 0x55 0xAA boot signature is absent, and 0 otherwise, even if nothing mounted; AddDevice tells a
// device without a table by the -3.
int Ext2DiskScanner::ScanDisk(const char* name, int drive) {
  int sectorSize = 512;
  HANDLE h = OpenPhysicalDrive(name, &sectorSize);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // The drive closes when the last partition (or node) on it lets go.
  Ext2DriveRef disk = std::make_shared<Ext2Drive>(h, sectorSize);

  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  int result = ReadSectors(h, sector.data(), 0, 1, sectorSize);
  if (result < 0) return result;
  if (result < sectorSize) {
    Ext2Log("Error Reading the MBR on %s \n", name);
    return -1;
  }
  SpanReader mbr(sector.data(), sector.size());
  if (mbr.u8or0(Ext2PartEntryLayout::kSignatureOffset) != 0x55 ||
      mbr.u8or0(Ext2PartEntryLayout::kSignatureOffset + 1) != 0xAA) {
    Ext2Log("Partition Table Error on %s\n", name);
    Ext2Log("Invalid End of sector marker");
    return -3;
  }
  for (int i = 0; i < 4; ++i) {
    SpanReader entry = mbr.sub(Ext2PartEntryLayout::kTableOffset + Ext2PartEntryLayout::kEntrySize * i,
                               Ext2PartEntryLayout::kEntrySize);
    const uint8_t type = entry.u8or0(Ext2PartEntryLayout::kType);
    const uint32_t first = entry.u32or0(Ext2PartEntryLayout::kFirstSector);
    const uint32_t count = entry.u32or0(Ext2PartEntryLayout::kSectorCount);
    // An entry with type 0 and no sectors is unused.
    if (type == 0 && count == 0) continue;
    Ext2Log("index %d ID %X size %ld \n", i, type, static_cast<long>(count));
    // Besides type 0x83, the second entry is also tried when its type is 0 or 0x83 and its start
    // CHS bytes hold exactly these values; if it does not mount it is simply not kept.
    const bool pattern = i == 1 && (type == 0x00 || type == 0x83) &&
                         entry.u8or0(Ext2PartEntryLayout::kStartChs) == 0x03 &&
                         entry.u8or0(Ext2PartEntryLayout::kStartChs + 1) == 0xD0 &&
                         entry.u8or0(Ext2PartEntryLayout::kStartChs + 2) == 0xFF;
    if (type == 0x83 || pattern) {
      if (_TryMount(disk, count, first, sectorSize, drive, i))
        Ext2Log("Linux Partition found on disk %d partition %d\n", drive, i);
    }
    if (type == 0x8E) {
      Ext2Log("LVM Physical Volume found disk %d partition %d\n", drive, i);
    } else if (type == 0x05 || type == 0x0F) {
      // Types 0x05 and 0x0F open an extended partition whose chain of boot records starts at this
      // entry's first sector.
      ScanExtended(disk, first, sectorSize, drive);
    }
  }
  return 0;
}

// Walks the chain of extended boot records starting at base. Logical partitions take indexes from
// 4, so the first is named /dev/sdX5. Returns the next unused index, or a negative value when a
// record cannot be read.
int Ext2DiskScanner::ScanExtended(const Ext2DriveRef& drive, uint64_t base, int sectorSize, int driveNumber) {
  if (!drive || sectorSize < 512) return -1;
  int index = 4;
  uint64_t relative = 0;
  uint64_t current = base;
  std::set<uint64_t> visited;
  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  for (int links = 0;; ++links) {
    // A chain that links back to a record already read, or that runs on
    // without end, is cut here.
    if (links >= kMaxExtendedLinks || !visited.insert(current).second) {
      Ext2Log("Extended partition chain stopped at sector %llu \n", static_cast<unsigned long long>(current));
      return index;
    }
    int result = ReadSectors(drive->GetHandle(), sector.data(), current, 1, sectorSize);
    if (result < 0) return result;
    if (result < sectorSize) {
      Ext2Log("Error Reading the EBR \n");
      return -1;
    }
    SpanReader ebr(sector.data(), sector.size());
    SpanReader e0 = ebr.sub(Ext2PartEntryLayout::kTableOffset, Ext2PartEntryLayout::kEntrySize);
    SpanReader e1 = ebr.sub(Ext2PartEntryLayout::kTableOffset + Ext2PartEntryLayout::kEntrySize,
                            Ext2PartEntryLayout::kEntrySize);
    const uint8_t type = e0.u8or0(Ext2PartEntryLayout::kType);
    const uint32_t count = e0.u32or0(Ext2PartEntryLayout::kSectorCount);
    Ext2Log("index %d ID %X size %ld \n", index, type, static_cast<long>(count));
    if (type == 0x83) {
      // The first entry's start counts from this record, which lies at base + relative; the second
      // entry's start, the link to the next record, counts from base.
      _TryMount(drive, count, base + relative + e0.u32or0(Ext2PartEntryLayout::kFirstSector), sectorSize,
                driveNumber, index);
    } else if (type == 0x8E) {
      Ext2Log("LVM Physical Volume found disk %d partition %d\n", driveNumber, index);
    }
    relative = e1.u32or0(Ext2PartEntryLayout::kFirstSector);
    current = base + relative;
    ++index;
    // A link entry of type 0 ends the chain.
    if (e1.u8or0(Ext2PartEntryLayout::kType) == 0) return index;
  }
}

// Adds one device by path, numbering it after the drives counted so far. Only when the path holds
// no partition table (ScanDisk returned -3) is the whole device mounted as a single partition, the
// sector count 0 telling Mount to take the device's length. Returns 1 when such a partition was
// added, 0 otherwise, including when partitions were found through a table.
int Ext2DiskScanner::AddDevice(const char* path) {
  if (!path) return 0;
  ++m_nDiskCount;
  const int drive = m_nDiskCount;
  if (ScanDisk(path, drive) != -3) return 0;
  int sectorSize = 512;
  HANDLE h = OpenPhysicalDrive(path, &sectorSize);
  if (h == INVALID_HANDLE_VALUE) return 0;
  auto disk = std::make_shared<Ext2Drive>(h, sectorSize);
  auto partition = std::make_shared<Ext2Partition>(0, 0, sectorSize, disk);
  if (!partition->IsMounted()) return 0;
  partition->SetName(path);
  m_partitions.push_back(std::move(partition));
  Ext2Log("Linux Partition found on disk %d partition %d\n", drive, 0);
  return 1;
}
