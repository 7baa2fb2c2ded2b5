// Test fixtures: card images made at test time with mke2fs, sfdisk and a
// small byte-level builder, checked with debugfs and e2fsck. Shared by the
// tests of every folder that reads a card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cardtest {

// A fresh, empty folder root/name.
std::string FreshDirUnder(const std::string& root, const std::string& name);
// A fresh, empty folder under the test's work folder (each test program
// defines VANTEL_TEST_WORKDIR for itself).
#ifdef VANTEL_TEST_WORKDIR
inline std::string FreshDir(const std::string& name) { return FreshDirUnder(VANTEL_TEST_WORKDIR, name); }
#endif
// Runs a shell command; its exit status, stdout and stderr in *output.
int Shell(const std::string& command, std::string* output = nullptr);
// Quotes a path for the shell.
std::string Q(const std::string& text);

// Deterministic bytes that differ from block to block and never repeat a
// whole block of zeros.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
void PatchBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> PeekBytes(const std::string& path, uint64_t offset, size_t size);
// A file of the given size, all zero except the listed blocks, which carry
// Pattern data: mke2fs -d stores the zero blocks as holes.
std::vector<uint8_t> SparseFile(const std::string& path, uint64_t size, uint32_t blockSize,
                                const std::vector<uint64_t>& dataBlocks, uint32_t seed);
void CreateImage(const std::string& path, uint64_t bytes);

struct FsSpec {
  std::string type;      // ext2, ext3, ext4
  int blockSize;         // 1024, 2048, 4096
  std::string features;  // -O list; empty: mke2fs's defaults for the type
};
// mke2fs -d tree into image at byte offset, sizeKiB of file system.
void MakeFs(const std::string& image, uint64_t offset, uint64_t sizeKiB, const FsSpec& spec,
            const std::string& tree, const std::string& extra = "");
std::string Spec(const std::string& image, uint64_t offset);  // "image?offset=N"
std::string Debugfs(const std::string& image, uint64_t offset, const std::string& request, bool write = false);
// e2fsck -fn: true when clean.
bool FsckClean(const std::string& image, uint64_t offset, std::string* output = nullptr);
// Names of a directory in on-disk order (debugfs ls), without "." and "..".
std::vector<std::string> DebugfsList(const std::string& image, uint64_t offset, const std::string& dir);
// Physical block of a logical block (debugfs bmap); 0 for a hole.
uint64_t DebugfsBmap(const std::string& image, uint64_t offset, const std::string& file, uint64_t block);
// The data blocks of a file in logical order, holes left out (debugfs blocks).
std::vector<uint64_t> DebugfsBlocks(const std::string& image, uint64_t offset, const std::string& file);
// Byte offset of an inode inside the file system (debugfs imap).
uint64_t DebugfsInodeOffset(const std::string& image, uint64_t offset, const std::string& file, int blockSize);
uint32_t DebugfsInodeNumber(const std::string& image, uint64_t offset, const std::string& file);

// Partition table entry i of a 512-or-more-byte sector.
void PutEntry(std::vector<uint8_t>& sector, int i, uint8_t type, uint32_t first, uint32_t count,
              const std::vector<uint8_t>& chs = {0, 0, 0});
void PutSignature(std::vector<uint8_t>& sector);

// Sets VANTEL_DRIVES for the scope.
class DrivesEnv {
 public:
  explicit DrivesEnv(const std::string& drives);
  ~DrivesEnv();

 private:
  std::string m_old;
  bool m_had;
};

}  // namespace cardtest
