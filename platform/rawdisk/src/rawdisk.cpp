/*
 * Backs the Win32 raw-drive calls with Linux file descriptors or with in-memory byte vectors. A
 * HANDLE is a heap-allocated RawDrive. CreateFileA resolves a drive-number name through the memory
 * slots or RawDiskDriveList, or takes any other name as a path, and OpenEntry records the sector
 * size, length and identity of what it opened. Reads go through ReadAt, and writes go through
 * WriteAt, which reopens the path read-write and checks it with SameDrive before writing.
 * Configuration globals are guarded by g_configMutex, and a failing call stores its error in a
 * thread-local that GetLastError reads.
 */
#include "platform/rawdisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

// sizeof counts the literal's terminating zero, which CreateFileA subtracts to get the prefix
// length.
const char kDrivePrefix[] = "\\\\.\\PhysicalDrive";

// thread_local, so each thread's GetLastError sees only its own calls' failures; successful calls
// other than SetFilePointer leave it as it was.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// A memory drive as set, with the one lock that every handle on its bytes
// takes; a drive whose sector size no drive can have never opens.
struct MemorySlot {
  RawDiskMemoryDrive drive;
  std::shared_ptr<std::mutex> lock;
  bool usable = false;
};

std::mutex g_configMutex;
std::vector<MemorySlot> g_memoryDrives;
std::string g_sysfsRoot = "/sys";
// A write that finds this at 1 is the one that fails; each memory write takes one off while it is
// above zero.
std::atomic<int> g_memoryWritesToFault{0};  // RawDiskFailMemoryWrite's countdown

std::string SysfsRoot() {
  std::lock_guard<std::mutex> guard(g_configMutex);
  return g_sysfsRoot;
}

// Reads only the first line, without its newline, because sysfs attribute files hold one value
// each; a file that cannot be opened gives false and leaves text untouched.
bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, *text);
  return true;
}

// An open drive: a file descriptor (read-only) or memory bytes.
struct RawDrive {
  std::mutex lock;  // guards position and serialises transfers of SetFilePointer/ReadFile
  uint64_t position = 0;
  bool writeAccess = false;
  int fd = -1;
  bool blockDevice = false;
  std::string path;
  uint32_t sectorSize = 512;
  // A block device's BLKGETSIZE64, an image's file size, or the memory vector's size; WriteAt
  // clips file-backed writes at it, and FILE_END and DeviceIoControl report it.
  uint64_t length = 0;
  std::shared_ptr<std::vector<uint8_t>> memory;
  std::shared_ptr<std::mutex> memoryLock;  // the drive's bytes, shared by all its handles
  // What the descriptor opened: the file (device and inode) of an image; the
  // device number, medium sequence number and size of a block device.
  dev_t fileDev = 0;
  ino_t fileIno = 0;
  dev_t rdev = 0;
  uint64_t diskSeq = 0;
  bool haveDiskSeq = false;
};

// HANDLE and RawDrive* are the same pointer; only null and INVALID_HANDLE_VALUE are refused, so
// callers must pass only unclosed handles from CreateFileA.
RawDrive* FromHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<RawDrive*>(h);
}

bool ParseEntry(const std::string& text, RawDiskEntry* entry) {
  entry->path = text;
  entry->sectorSize = 0;
  size_t at = text.rfind('@');
  if (at != std::string::npos && at + 1 < text.size()) {
    const std::string digits = text.substr(at + 1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        digits.size() <= 6) {
      unsigned long size = std::strtoul(digits.c_str(), nullptr, 10);
      // Sector sizes are powers of two from 512 to 64 KiB.
      if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return false;
      entry->path = text.substr(0, at);
      entry->sectorSize = static_cast<uint32_t>(size);
    }
  }
  return !entry->path.empty();
}

// True when the disk (or one of its partitions) holds the running system's
// root file system: such a disk is never offered as a card.
bool HoldsRootFileSystem(const std::string& diskDir, const std::string& name) {
  struct stat rootStat;
  if (stat("/", &rootStat) != 0) return false;
  // sysfs dev files hold "major:minor", so the root device number is formatted the same way and
  // compared as a string.
  const std::string rootDev =
      std::to_string(major(rootStat.st_dev)) + ":" + std::to_string(minor(rootStat.st_dev));
  std::string dev;
  if (ReadSmallFile(diskDir + "/dev", &dev) && dev == rootDev) return true;
  DIR* dir = opendir(diskDir.c_str());
  if (!dir) return false;
  bool holds = false;
  while (dirent* e = readdir(dir)) {
    std::string part = e->d_name;
    if (part.rfind(name, 0) != 0) continue;  // partitions are named after their disk
    if (ReadSmallFile(diskDir + "/" + part + "/dev", &dev) && dev == rootDev) {
      holds = true;
      break;
    }
  }
  closedir(dir);
  return holds;
}

// "mmcblk<N>" only: not the boot and RPMB areas of an eMMC.
bool IsMmcDisk(const std::string& name) {
  // Example: "mmcblk0" passes, "mmcblk0boot0" and "mmcblk0rpmb" fail on their letters, and a bare
  // "mmcblk" fails on its length.
  if (name.rfind("mmcblk", 0) != 0 || name.size() == 6) return false;
  return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An mmcblk<N> disk counts as a card without reading removable, and other disks need removable
// "1". Disks of size 0 (no medium) or holding the root file system are dropped. Names are sorted,
// so drive numbers stay the same between calls while the set of disks does not change.
std::vector<RawDiskEntry> RemovableDisks() {
  std::vector<std::string> names;
  const std::string root = SysfsRoot() + "/block";
  DIR* dir = opendir(root.c_str());
  if (!dir) return {};
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    std::string removable, size;
    bool isCard = IsMmcDisk(name);
    // An eMMC's boot and RPMB areas are never cards, whatever they report.
    if (!isCard && name.rfind("mmcblk", 0) == 0) continue;
    if (!isCard && ReadSmallFile(root + "/" + name + "/removable", &removable))
      isCard = removable == "1";
    if (!isCard) continue;
    if (!ReadSmallFile(root + "/" + name + "/size", &size) || std::strtoull(size.c_str(), nullptr, 10) == 0)
      continue;
    if (HoldsRootFileSystem(root + "/" + name, name)) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<RawDiskEntry> list;
  for (const auto& n : names) list.push_back({"/dev/" + n, 0});
  return list;
}

// True when a loop device of the system uses this file as its backing file.
bool UsedByLoopDevice(const std::string& path) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return false;
  const std::string root = SysfsRoot() + "/block";
  DIR* dir = opendir(root.c_str());
  if (!dir) return false;
  bool used = false;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("loop", 0) != 0) continue;
    std::string backing;
    if (!ReadSmallFile(root + "/" + name + "/loop/backing_file", &backing) || backing.empty()) continue;
    struct stat st;
    // Matched by device and inode rather than by path text, so a backing file reached through
    // another path or a hard link still matches.
    if (stat(backing.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      used = true;
      break;
    }
  }
  closedir(dir);
  return used;
}

// Continues short preads until size bytes are read, a zero return (end of the drive) or an error
// other than EINTR; done keeps the count reached, even on failure.
bool FullRead(int fd, uint64_t offset, uint8_t* buffer, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    ssize_t n = pread(fd, buffer + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;  // end of the drive
    *done += static_cast<size_t>(n);
  }
  return true;
}

// The same loop as FullRead, using pwrite; a zero return ends it short without an error.
bool FullWrite(int fd, uint64_t offset, const uint8_t* data, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    ssize_t n = pwrite(fd, data + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return true;
}

// The medium sequence number of a block device (it changes with every new
// medium and every new disk); false where the kernel does not tell it.
bool DiskSequence(int fd, uint64_t* seq) {
#ifdef BLKGETDISKSEQ
  return ioctl(fd, BLKGETDISKSEQ, seq) == 0;
#else
  (void)fd;
  (void)seq;
  return false;
#endif
}

// True when fd holds what the drive's own descriptor was opened on: the same
// image file, or the same block device with the same medium in it.
bool SameDrive(const RawDrive* d, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!d->blockDevice) return S_ISREG(st.st_mode) && st.st_dev == d->fileDev && st.st_ino == d->fileIno;
  if (!S_ISBLK(st.st_mode) || st.st_rdev != d->rdev) return false;
  uint64_t bytes = 0;
  // A block device must also match in size, and in medium sequence number only when OpenEntry
  // could read one; without that number, device number and size alone decide.
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0 || bytes == 0 || bytes != d->length) return false;
  uint64_t seq = 0;
  return !d->haveDiskSeq || (DiskSequence(fd, &seq) && seq == d->diskSeq);
}

// Sets the thread's last error and returns FALSE, so callers can write return Fail(code).
BOOL Fail(DWORD error) {
  t_lastError = error;
  return FALSE;
}

// Memory reads copy only what lies between offset and the end of the bytes. Example: 100 bytes
// asked at offset 1000 of a 1024-byte drive give 24; an offset at or past the end gives 0 and
// TRUE.
BOOL ReadAt(RawDrive* d, uint64_t offset, void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  if (!buffer && size) return Fail(ERROR_INVALID_PARAMETER);
  size_t got = 0;
  if (d->memory) {
    // This is the slot's lock, shared by every handle on the same bytes, not the handle's own
    // lock.
    std::lock_guard<std::mutex> guard(*d->memoryLock);
    const auto& bytes = *d->memory;
    if (offset < bytes.size()) {
      got = static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - offset));
      std::memcpy(buffer, bytes.data() + offset, got);
    }
  } else if (!FullRead(d->fd, offset, static_cast<uint8_t*>(buffer), size, &got)) {
    return Fail(ERROR_READ_FAULT);
  }
  if (done) *done = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WriteAt(RawDrive* d, uint64_t offset, const void* data, DWORD size, DWORD* done) {
  if (done) *done = 0;
  if (!d->writeAccess) return Fail(ERROR_ACCESS_DENIED);
  if (!data && size) return Fail(ERROR_INVALID_PARAMETER);
  if (d->memory) {
    std::lock_guard<std::mutex> guard(*d->memoryLock);
    // Takes one off the countdown atomically; left ends up holding the value before the decrement,
    // so the write that takes it from 1 to 0 fails. Example: RawDiskFailMemoryWrite(2) lets the
    // next write through (2 to 1) and fails the one after it.
    int left = g_memoryWritesToFault.load();
    while (left > 0 && !g_memoryWritesToFault.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) return Fail(ERROR_WRITE_FAULT);
    auto& bytes = *d->memory;
    size_t put = 0;
    if (offset < bytes.size()) {
      put = static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - offset));
      std::memcpy(bytes.data() + offset, data, put);
    }
    if (done) *done = static_cast<DWORD>(put);
    return TRUE;
  }
  if (offset >= d->length) {
    if (done) *done = 0;
    return TRUE;  // nothing past the end of the drive, as a device would
  }
  // Example: with length 1000, a 512-byte write at offset 900 writes only 100 bytes, and done
  // reports 100.
  size = static_cast<DWORD>(std::min<uint64_t>(size, d->length - offset));
  // The drive's own descriptor is read-only: the write opens the drive's
  // name again and goes ahead only when that open holds the very file or
  // medium the reads come from. Another image renamed over the path, or a new
  // card in the reader, is refused before a byte is written.
  int fd;
  if (d->blockDevice) {
    // With O_EXCL the kernel answers EBUSY while the device is claimed, which becomes
    // ERROR_SHARING_VIOLATION; any other open failure becomes access denied.
    fd = open(d->path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd < 0) return Fail(errno == EBUSY ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
  } else {
    fd = open(d->path.c_str(), O_RDWR | O_CLOEXEC);
    // A missing image file means the drive is gone from its path, which is reported like a changed
    // medium.
    if (fd < 0) return Fail(errno == ENOENT ? ERROR_MEDIA_CHANGED : ERROR_ACCESS_DENIED);
  }
  if (!SameDrive(d, fd)) {
    close(fd);
    return Fail(ERROR_MEDIA_CHANGED);
  }
  // Checked only after SameDrive has passed, so a file that backs a loop device is not written
  // underneath it.
  if (!d->blockDevice && UsedByLoopDevice(d->path)) {
    close(fd);
    return Fail(ERROR_SHARING_VIOLATION);
  }
  size_t put = 0;
  bool ok = FullWrite(fd, offset, static_cast<const uint8_t*>(data), size, &put);
  // A failing fdatasync counts as a write fault even though bytes were written, and done then
  // stays 0.
  if (ok && fdatasync(fd) != 0) ok = false;
  close(fd);
  if (!ok) return Fail(ERROR_WRITE_FAULT);
  if (done) *done = static_cast<DWORD>(put);
  return TRUE;
}

// Always opens read-only, whatever write says: write only sets writeAccess, and WriteAt does its
// own read-write open. Anything that is neither a regular file nor a block device gives
// ERROR_FILE_NOT_FOUND.
RawDrive* OpenEntry(const RawDiskEntry& entry, bool write) {
  int fd = open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    t_lastError = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    close(fd);
    t_lastError = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  auto* d = new RawDrive;
  d->fd = fd;
  d->path = entry.path;
  d->writeAccess = write;
  d->blockDevice = S_ISBLK(st.st_mode);
  d->fileDev = st.st_dev;
  d->fileIno = st.st_ino;
  d->rdev = st.st_rdev;
  if (d->blockDevice) {
    int ssz = 0;
    // A failed BLKSSZGET, or a size under 512, falls back to 512.
    d->sectorSize = ioctl(fd, BLKSSZGET, &ssz) == 0 && ssz >= 512 ? static_cast<uint32_t>(ssz) : 512;
    uint64_t bytes = 0;
    // If BLKGETSIZE64 fails, length stays 0, so every write lands past the end and writes nothing,
    // and RawDiskIsCurrent reports false.
    d->length = ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    d->haveDiskSeq = DiskSequence(fd, &d->diskSeq);
  } else {
    d->sectorSize = entry.sectorSize ? entry.sectorSize : 512;
    d->length = static_cast<uint64_t>(st.st_size);
  }
  return d;
}

}  // namespace

// Each list position is a drive number for CreateFileA; memory drives that cannot open stay in the
// list with an empty path so that later drives keep their numbers.
std::vector<RawDiskEntry> RawDiskDriveList() {
  {
    std::lock_guard<std::mutex> guard(g_configMutex);
    if (!g_memoryDrives.empty()) {
      std::vector<RawDiskEntry> list;
      for (size_t i = 0; i < g_memoryDrives.size(); ++i) {
        if (g_memoryDrives[i].usable)
          list.push_back({"memory:" + std::to_string(i), g_memoryDrives[i].drive.sectorSize});
        else
          list.push_back({"", 0});
      }
      return list;
    }
  }
  const char* env = std::getenv("VANTEL_DRIVES");
  if (env && *env) {
    std::vector<RawDiskEntry> list;
    std::string all = env;
    size_t start = 0;
    // The <= bound lets an empty last field count: "a::b" gives three entries with an empty one in
    // the middle, and a trailing colon adds an empty entry at the end.
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      RawDiskEntry entry;
      // An entry that cannot be parsed keeps its place and never opens.
      if (!ParseEntry(all.substr(start, end - start), &entry)) entry = {"", 0};
      list.push_back(entry);
      start = end + 1;
    }
    return list;
  }
  return RemovableDisks();
}

// Builds every slot before installing the whole list at once under g_configMutex; unusable slots
// are kept, and the result is false if any slot is unusable. A null bytes pointer becomes an empty
// vector.
bool RawDiskSetMemoryDrives(std::vector<RawDiskMemoryDrive> drives) {
  std::vector<MemorySlot> slots;
  bool all = true;
  for (auto& drive : drives) {
    MemorySlot slot;
    const uint32_t size = drive.sectorSize;
    slot.usable = size >= 512 && size <= 4096 && (size & (size - 1)) == 0;
    all = all && slot.usable;
    if (!drive.bytes) drive.bytes = std::make_shared<std::vector<uint8_t>>();
    // Entries that share their bytes share the lock too.
    for (const auto& earlier : slots)
      if (earlier.drive.bytes == drive.bytes) slot.lock = earlier.lock;
    if (!slot.lock) slot.lock = std::make_shared<std::mutex>();
    slot.drive = std::move(drive);
    slots.push_back(std::move(slot));
  }
  std::lock_guard<std::mutex> guard(g_configMutex);
  g_memoryDrives = std::move(slots);
  return all;
}

// Negative values are stored as 0.
void RawDiskFailMemoryWrite(int n) { g_memoryWritesToFault = n > 0 ? n : 0; }

void RawDiskSetSysfsRoot(const char* root) {
  std::lock_guard<std::mutex> guard(g_configMutex);
  g_sysfsRoot = root ? root : "/sys";
}

// Share mode, security, flags and template are not used; only OPEN_EXISTING is accepted.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!name || disposition != OPEN_EXISTING) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  const bool write = (access & GENERIC_WRITE) != 0;
  const size_t prefixLen = sizeof(kDrivePrefix) - 1;
  RawDiskEntry entry;
  if (std::strncmp(name, kDrivePrefix, prefixLen) == 0) {
    const char* digits = name + prefixLen;
    // The number must be one to six decimal digits and nothing else, so "PhysicalDrive" alone,
    // "PhysicalDrive1a" and a seven-digit number are not found.
    if (*digits < '0' || *digits > '9' || std::strlen(digits) > 6 ||
        std::strspn(digits, "0123456789") != std::strlen(digits)) {
      t_lastError = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    const size_t n = std::strtoul(digits, nullptr, 10);
    {
      std::lock_guard<std::mutex> guard(g_configMutex);
      // Memory drives are looked up here directly, under the lock that guards them; while any are
      // set, a number past their count is not found rather than falling back to other sources.
      if (n < g_memoryDrives.size()) {
        const MemorySlot& slot = g_memoryDrives[n];
        if (!slot.usable) {
          t_lastError = ERROR_FILE_NOT_FOUND;
          return INVALID_HANDLE_VALUE;
        }
        auto* d = new RawDrive;
        d->memory = slot.drive.bytes;
        d->memoryLock = slot.lock;
        d->sectorSize = slot.drive.sectorSize;
        d->length = d->memory->size();
        d->writeAccess = write;
        d->path = name;
        return d;
      }
      if (!g_memoryDrives.empty()) {
        t_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
      }
    }
    // The list is rebuilt on each open, so drive numbers follow the current environment variable
    // or the disks present at this moment.
    const auto list = RawDiskDriveList();
    if (n >= list.size() || list[n].path.empty()) {
      t_lastError = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    entry = list[n];
  } else if (!ParseEntry(name, &entry)) {
    t_lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  RawDrive* d = OpenEntry(entry, write);
  return d ? static_cast<HANDLE>(d) : INVALID_HANDLE_VALUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void*, DWORD, void* out, DWORD outSize,
                     DWORD* returned, void*) {
  RawDrive* d = FromHandle(device);
  if (returned) *returned = 0;
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (code == IOCTL_DISK_GET_DRIVE_GEOMETRY) {
    if (!out || outSize < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INVALID_PARAMETER);
    DISK_GEOMETRY g{};
    // A made-up but consistent geometry: only the sector size matters here.
    g.MediaType = 11;  // removable media
    g.TracksPerCylinder = 255;
    g.SectorsPerTrack = 63;
    g.BytesPerSector = d->sectorSize;
    // Example: a 1 GiB drive with 512-byte sectors gives 1073741824 / (255 * 63 * 512) = 130
    // cylinders, rounded down.
    g.Cylinders = static_cast<LONGLONG>(d->length / (255ull * 63ull * d->sectorSize));
    std::memcpy(out, &g, sizeof g);
    if (returned) *returned = sizeof g;
    return TRUE;
  }
  if (code == IOCTL_DISK_GET_LENGTH_INFO) {
    if (!out || outSize < sizeof(GET_LENGTH_INFORMATION)) return Fail(ERROR_INVALID_PARAMETER);
    GET_LENGTH_INFORMATION info{static_cast<LONGLONG>(d->length)};
    std::memcpy(out, &info, sizeof info);
    if (returned) *returned = sizeof info;
    return TRUE;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method) {
  RawDrive* d = FromHandle(file);
  if (!d) {
    t_lastError = ERROR_INVALID_HANDLE;
    return INVALID_SET_FILE_POINTER;
  }
  // With distanceHigh, the two halves form one signed 64-bit distance: high -1 and low -512 give
  // -512. Without it, the low part alone is sign-extended.
  int64_t distance = distanceHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                static_cast<uint32_t>(distanceLow))
                         : static_cast<int64_t>(distanceLow);
  std::lock_guard<std::mutex> guard(d->lock);
  int64_t base = 0;
  if (method == FILE_CURRENT) base = static_cast<int64_t>(d->position);
  else if (method == FILE_END) base = static_cast<int64_t>(d->length);
  else if (method != FILE_BEGIN) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  // Refuses a result before 0 or past INT64_MAX and leaves the position unchanged; seeking beyond
  // the drive's length is allowed, and reads from there return 0 bytes.
  if ((distance < 0 && base < -distance) || (distance > 0 && base > INT64_MAX - distance)) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  d->position = static_cast<uint64_t>(base + distance);
  if (distanceHigh) *distanceHigh = static_cast<LONG>(d->position >> 32);
  t_lastError = ERROR_SUCCESS;
  // Only the low 32 bits are returned. A position whose low half is all ones therefore returns
  // INVALID_SET_FILE_POINTER, which callers tell apart from a failure because the last error was
  // just set to ERROR_SUCCESS.
  return static_cast<DWORD>(d->position & 0xFFFFFFFFu);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* done, void*) {
  RawDrive* d = FromHandle(file);
  if (done) *done = 0;
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  // The handle lock makes the position read, the transfer and the advance one step for threads
  // sharing the handle.
  std::lock_guard<std::mutex> guard(d->lock);
  DWORD got = 0;
  if (!ReadAt(d, d->position, buffer, size, &got)) return FALSE;
  d->position += got;
  if (done) *done = got;
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* done, void*) {
  RawDrive* d = FromHandle(file);
  if (done) *done = 0;
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(d->lock);
  DWORD put = 0;
  if (!WriteAt(d, d->position, data, size, &put)) return FALSE;
  d->position += put;
  if (done) *done = put;
  return TRUE;
}

// Takes no handle lock, because it neither reads nor moves the position.
BOOL ReadFileAt(HANDLE file, uint64_t offset, void* buffer, DWORD size, DWORD* done) {
  RawDrive* d = FromHandle(file);
  if (done) *done = 0;
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  return ReadAt(d, offset, buffer, size, done);
}

BOOL WriteFileAt(HANDLE file, uint64_t offset, const void* data, DWORD size, DWORD* done) {
  RawDrive* d = FromHandle(file);
  if (done) *done = 0;
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  // Positioned writes still take the handle lock, which serialises them with ReadFile, WriteFile
  // and SetFilePointer on the same handle.
  std::lock_guard<std::mutex> guard(d->lock);
  return WriteAt(d, offset, data, size, done);
}

// Frees the RawDrive, so the handle must not be used afterwards; memory bytes stay alive while
// their slot or another handle still holds them.
BOOL CloseHandle(HANDLE object) {
  RawDrive* d = FromHandle(object);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (d->fd >= 0) close(d->fd);
  delete d;
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }

bool RawDiskIsCurrent(HANDLE drive) {
  RawDrive* d = FromHandle(drive);
  if (!d) return false;
  if (d->memory) return true;
  // Non-blocking: whatever now sits at the path (a FIFO, say) must not stall the check.
  const int fd = open(d->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A path that no longer opens counts as not current.
  if (fd < 0) return false;
  const bool same = SameDrive(d, fd);
  close(fd);
  return same;
}
