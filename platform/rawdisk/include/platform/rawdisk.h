// Raw drive access behind the Windows calls the card reader is written
// against: "\\.\PhysicalDriveN" names the N-th entry of the drive list.
//
// The drive list is, in this order of preference: the memory drives set by
// RawDiskSetMemoryDrives (fuzzing and tests); the colon-separated entries of
// the environment variable VANTEL_DRIVES (block devices or image files, an
// entry "path@4096" gives an image file 4096-byte sectors); otherwise the
// removable whole-disk block devices that hold a medium, sorted by name.
//
// A handle opened for writing still holds the drive read-only. Each write
// reopens the drive read-write for that write only: a block device with
// O_EXCL (refused by the kernel while any of its partitions is mounted), an
// image file only while no loop device uses it. The reopened drive must be
// the one the handle holds (the same image file; the same block device with
// the same medium), else the write fails with ERROR_MEDIA_CHANGED and writes
// nothing. Writes end with fdatasync.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define OPEN_EXISTING 3u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000u
#define IOCTL_DISK_GET_LENGTH_INFO 0x0007405Cu

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_READ_FAULT 30u
#define ERROR_WRITE_FAULT 29u
#define ERROR_MEDIA_CHANGED 1110u

struct DISK_GEOMETRY {
  LONGLONG Cylinders;
  int32_t MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY is 24 bytes");

struct GET_LENGTH_INFORMATION {
  LONGLONG Length;
};

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* done, void* overlapped);
BOOL CloseHandle(HANDLE object);
// The error of the calling thread's last failed call above.
DWORD GetLastError();

// Positioned transfers: one step that neither uses nor moves the handle's
// position, so threads sharing a handle do not disturb each other. Short
// transfers are continued until done, the end of the drive or an error.
BOOL ReadFileAt(HANDLE file, uint64_t offset, void* buffer, DWORD size, DWORD* done);
BOOL WriteFileAt(HANDLE file, uint64_t offset, const void* data, DWORD size, DWORD* done);

// True while the handle's drive name still leads to what the handle opened:
// the same image file at the path (not another one renamed over it), the same
// block device with the same medium. A memory drive always is.
bool RawDiskIsCurrent(HANDLE drive);

// One entry of the drive list as it would be opened.
struct RawDiskEntry {
  std::string path;
  uint32_t sectorSize = 0;  // 0: ask the device (BLKSSZGET) or 512 for a file
};
std::vector<RawDiskEntry> RawDiskDriveList();

// Drives held in memory (fuzzing, tests). While the list is not empty it
// replaces every other source; writes change the bytes in place, and every
// handle on the same bytes takes the same lock. A drive whose sector size is
// not a power of two from 512 to 4096 keeps its place but never opens; the
// call then returns false.
struct RawDiskMemoryDrive {
  std::shared_ptr<std::vector<uint8_t>> bytes;
  uint32_t sectorSize = 512;
};
bool RawDiskSetMemoryDrives(std::vector<RawDiskMemoryDrive> drives);
// Fault knob for tests: the n-th write to a memory drive from now on (1 = the
// next one) fails and changes nothing; 0 lets every write through.
void RawDiskFailMemoryWrite(int n);

// Where /sys is looked for (removable devices, loop backing files); tests
// point it at a folder of their own. Null restores "/sys".
void RawDiskSetSysfsRoot(const char* root);
