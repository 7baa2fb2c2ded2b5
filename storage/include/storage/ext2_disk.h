// The bottom of the card reader: the physical drives, the subsystem's log
// function, and the scanner that reads the drives' partition tables (the
// master boot record and the chain of extended boot records) and mounts
// every Linux partition it finds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32.h"

class Ext2Partition;

// Number of consecutive drive numbers, from 0, whose device opens.
int CountPhysicalDrives();
// Writes "\\.\PhysicalDrive<n>" into buf (50 characters); -1 for a null
// buffer or n not below count.
int GetPhysicalDriveName(char* buf, int n, int count);
// The drive opened for reading and writing (see platform/rawdisk.h for what
// writing means here), or INVALID_HANDLE_VALUE. *sectorSize is written only
// on success and is at least 512.
HANDLE OpenPhysicalDrive(const char* name, int* sectorSize);
HANDLE OpenPhysicalDriveReadOnly(const char* name, int* sectorSize);
// Positioned transfers of count sectors at lba: bytes moved, or -1.
int ReadSectors(HANDLE handle, void* buffer, uint64_t lba, int32_t count, int32_t sectorSize);
// ReadSectors, then after a successful read a pause (10 ms unless changed by
// SetReadSectorsPause) that leaves the card reader to other users.
int ReadSectorsAndSleep(HANDLE handle, void* buffer, uint64_t lba, int32_t count, int32_t sectorSize);
int WriteSectors(HANDLE handle, const void* data, uint64_t lba, int32_t count, int32_t sectorSize);
void ClosePhysicalDrive(HANDLE handle);
// True while the drive's name still leads to what the handle opened (the same
// image file, the same medium); false once another card took its place.
bool PhysicalDriveIsCurrent(HANDLE handle);
// The pause of ReadSectorsAndSleep in ms (benchmarks set 0); returns the old one.
uint32_t SetReadSectorsPause(uint32_t ms);
// How many pauses ReadSectorsAndSleep has made so far.
uint64_t ReadSectorsPauseCount();

// Writes the formatted text (cut to 4095 characters) to standard output; 0.
int Ext2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One open drive. All partitions of a drive, and every file node read from
// them, share it; the handle is closed when the last holder lets go.
class Ext2Drive {
 public:
  Ext2Drive(HANDLE handle, int sectorSize) : m_hDevice(handle), m_nSectorSize(sectorSize) {}
  ~Ext2Drive() { ClosePhysicalDrive(m_hDevice); }
  Ext2Drive(const Ext2Drive&) = delete;
  Ext2Drive& operator=(const Ext2Drive&) = delete;

  HANDLE GetHandle() const { return m_hDevice; }
  int GetSectorSize() const { return m_nSectorSize; }

 private:
  HANDLE m_hDevice;
  int m_nSectorSize;
};
using Ext2DriveRef = std::shared_ptr<Ext2Drive>;

// Partition table sector layout (MBR at LBA 0, EBRs along the chain).
struct Ext2PartEntryLayout {
  static constexpr size_t kTableOffset = 446;
  static constexpr size_t kEntrySize = 16;
  static constexpr size_t kSignatureOffset = 510;
  static constexpr size_t kStartChs = 1;  // 3 bytes
  static constexpr size_t kType = 4;
  static constexpr size_t kFirstSector = 8;
  static constexpr size_t kSectorCount = 12;
};

class Ext2DiskScanner {
 public:
  // Scans every drive (ScanAllDrives).
  Ext2DiskScanner();
  // Lets go of every partition; a drive closes once nobody holds it.
  ~Ext2DiskScanner();
  Ext2DiskScanner(const Ext2DiskScanner&) = delete;
  Ext2DiskScanner& operator=(const Ext2DiskScanner&) = delete;

  int ScanAllDrives();
  // 0 when the partition table was read, -1 on a read error or short read,
  // -3 when the signature bytes are wrong.
  int ScanDisk(const char* name, int drive);
  // Follows one chain of extended boot records; the next free logical index,
  // or a negative read result.
  int ScanExtended(const Ext2DriveRef& drive, uint64_t base, int sectorSize, int driveNumber);
  std::vector<std::shared_ptr<Ext2Partition>> GetPartitions() const { return m_partitions; }
  // A device without a partition table as one whole-device partition: 1 when
  // it mounted, else 0.
  int AddDevice(const char* path);

  int GetDiskCount() const { return m_nDiskCount; }

 private:
  // Mounts a partition; appends it named for drive/index when it mounted.
  bool _TryMount(const Ext2DriveRef& drive, uint64_t sectors, uint64_t first, int sectorSize, int driveNumber,
                 int index);

  int m_nDiskCount = 0;
  std::vector<std::shared_ptr<Ext2Partition>> m_partitions;
};
