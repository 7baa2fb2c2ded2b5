/*
 * Builds and inspects disk images for tests. Raw helpers write, read and patch bytes, while
 * Pattern and SparseFile make content that can be reproduced and compared. MakeFs runs mke2fs into
 * an image at a byte offset, and the Debugfs helpers query that file system by running debugfs on
 * the same image and offset. Every external tool runs through Shell, and the paths and debugfs
 * requests the helpers build are quoted with Q. PutEntry and PutSignature fill a partition sector
 * in memory, and writing it out is left to the caller.
 */
#include "card_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cardtest {

// remove_all with an error_code makes a missing folder a no-op. create_directories is the throwing
// form, so a folder that cannot be made ends the test with an exception.
std::string FreshDirUnder(const std::string& root, const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(root) / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Each embedded quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
// 'it'\''s'.
std::string Q(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The command runs in a subshell with stderr merged into the pipe, so output holds both streams in
// the order they were written. The result is -1 when popen fails or the child ends by a signal,
// and otherwise the exit status; output is filled in either case.
int Shell(const std::string& command, std::string* output) {
  // mke2fs, sfdisk, debugfs and e2fsck live in sbin, which an ordinary
  // user's PATH may lack.
  std::string full = "PATH=\"$PATH:/usr/sbin:/sbin\"; (" + command + ") 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The seed is scrambled first so that neighbouring seeds start far apart, then each byte comes
// from one xorshift step. OR-ing in the low bit makes every byte odd, which is why none is zero.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x | 1);  // never zero
  }
  return bytes;
}

// A failed write records a fatal gtest failure and returns from this helper only; the calling test
// goes on unless it checks HasFatalFailure.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Opening at the end lets tellg give the size. A missing file and an empty file both yield an
// empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// in|out mode does not create or truncate, so the file must exist and bytes outside the patch stay
// as they were.
void PatchBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

// A read past the end leaves the tail zero, because the vector starts zero-filled and no error is
// reported.
std::vector<uint8_t> PeekBytes(const std::string& path, uint64_t offset, size_t size) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(size);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  return bytes;
}

// The returned vector is the expected content for later comparison. Listed blocks get Pattern(seed
// + b), and a block that runs past size is clipped: with size 10000 and blockSize 4096, block 2
// starts at 8192 and keeps 1808 bytes. Blocks starting at or beyond size are dropped.
std::vector<uint8_t> SparseFile(const std::string& path, uint64_t size, uint32_t blockSize,
                                const std::vector<uint64_t>& dataBlocks, uint32_t seed) {
  std::vector<uint8_t> image(size, 0);
  for (uint64_t b : dataBlocks) {
    auto data = Pattern(blockSize, seed + static_cast<uint32_t>(b));
    for (uint64_t i = 0; i < blockSize && b * blockSize + i < size; ++i) image[b * blockSize + i] = data[i];
  }
  // Written with holes, so the source takes no room either.
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
  }
  // Extending with resize_file writes nothing, so only the blocks written below hold data and the
  // zero ranges between them are never stored.
  std::filesystem::resize_file(path, size);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  for (uint64_t b : dataBlocks) {
    if (b * blockSize >= size) continue;
    f.seekp(static_cast<std::streamoff>(b * blockSize));
    size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize, size - b * blockSize));
    f.write(reinterpret_cast<const char*>(image.data() + b * blockSize), static_cast<std::streamsize>(n));
  }
  return image;
}

// Truncates or creates the file, then extends it to the given size without writing, so every byte
// reads as zero.
void CreateImage(const std::string& path, uint64_t bytes) {
  { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, bytes);
}

// extra is pasted into the command unquoted, so it may carry several options. The size goes out
// with a k suffix; for example 8192 with offset 1048576 asks mke2fs for an 8 MiB file system
// starting 1 MiB into the image.
void MakeFs(const std::string& image, uint64_t offset, uint64_t sizeKiB, const FsSpec& spec,
            const std::string& tree, const std::string& extra) {
  std::ostringstream cmd;
  cmd << "mke2fs -q -F -t " << spec.type << " -b " << spec.blockSize;
  if (!spec.features.empty()) cmd << " -O " << spec.features;
  cmd << " -E offset=" << offset << " " << extra;
  if (!tree.empty()) cmd << " -d " << Q(tree);
  cmd << " " << Q(image) << " " << sizeKiB << "k";
  std::string out;
  ASSERT_EQ(Shell(cmd.str(), &out), 0) << cmd.str() << "\n" << out;
}

// debugfs and e2fsck take this string as the device name and open the file system at that byte
// offset.
std::string Spec(const std::string& image, uint64_t offset) {
  return image + "?offset=" + std::to_string(offset);
}

// The tool's exit status is ignored and its stderr discarded, so a failed request shows up only as
// missing or unparsable stdout.
std::string Debugfs(const std::string& image, uint64_t offset, const std::string& request, bool write) {
  std::string out;
  Shell(std::string("debugfs ") + (write ? "-w " : "") + "-R " + Q(request) + " " + Q(Spec(image, offset)) +
          " 2>/dev/null",
      &out);
  return out;
}

// -f forces a full check even when the file system is marked clean, and -n opens it read-only,
// answering no to every repair. Any nonzero status, including a failure to run, counts as not
// clean.
bool FsckClean(const std::string& image, uint64_t offset, std::string* output) {
  return Shell("e2fsck -fn " + Q(Spec(image, offset)), output) == 0;
}

// The leading slash is dropped before splitting, so "/12/100644/0/0/a.txt/5/" gives f[0] = 12 as
// the inode and f[4] = a.txt as the name. Entries with inode 0 are skipped.
std::vector<std::string> DebugfsList(const std::string& image, uint64_t offset, const std::string& dir) {
  std::istringstream in(Debugfs(image, offset, "ls -p " + dir));
  std::vector<std::string> names;
  std::string line;
  // ls -p: /inode/mode/uid/gid/name/size/
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '/') continue;
    std::vector<std::string> f;
    std::string part;
    std::istringstream fields(line.substr(1));
    while (std::getline(fields, part, '/')) f.push_back(part);
    if (f.size() < 5 || f[0] == "0") continue;
    if (f[4] == "." || f[4] == "..") continue;
    names.push_back(f[4]);
  }
  return names;
}

// strtoull reads the leading number, so output that is not a number also gives 0, the same as a
// hole.
uint64_t DebugfsBmap(const std::string& image, uint64_t offset, const std::string& file, uint64_t block) {
  std::string out = Debugfs(image, offset, "bmap " + file + " " + std::to_string(block));
  return std::strtoull(out.c_str(), nullptr, 10);
}

// Reading stops at the first token that is not a number.
std::vector<uint64_t> DebugfsBlocks(const std::string& image, uint64_t offset, const std::string& file) {
  std::istringstream in(Debugfs(image, offset, "blocks " + file));
  std::vector<uint64_t> blocks;
  uint64_t b;
  while (in >> b) blocks.push_back(b);
  return blocks;
}

// The block number follows the 17-character marker and the hex offset follows the 9-character
// "offset 0x". Block 35 with offset 0x100 at blockSize 1024 gives 35840 + 256 = 36096. The result
// counts from the file system's start, not the image's, and is 0 when the marker is missing.
uint64_t DebugfsInodeOffset(const std::string& image, uint64_t offset, const std::string& file, int blockSize) {
  std::string out = Debugfs(image, offset, "imap " + file);
  size_t at = out.find("located at block ");
  if (at == std::string::npos) return 0;
  char* end = nullptr;
  uint64_t block = std::strtoull(out.c_str() + at + 17, &end, 10);
  size_t off = out.find("offset 0x", at);
  uint64_t within = off == std::string::npos ? 0 : std::strtoull(out.c_str() + off + 9, nullptr, 16);
  return block * static_cast<uint64_t>(blockSize) + within;
}

// The number follows the 7-character "Inode: "; the result is 0 when it is absent.
uint32_t DebugfsInodeNumber(const std::string& image, uint64_t offset, const std::string& file) {
  std::string out = Debugfs(image, offset, "stat " + file);
  size_t at = out.find("Inode: ");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(out.c_str() + at + 7, nullptr, 10));
}

// Entry i occupies 16 bytes from 446 + 16 * i, so i must stay within 0..3; entry 3 covers bytes
// 494 to 509. CHS bytes missing from chs are zero. first and count are stored low byte first, so
// first = 2048 becomes 00 08 00 00.
void PutEntry(std::vector<uint8_t>& sector, int i, uint8_t type, uint32_t first, uint32_t count,
              const std::vector<uint8_t>& chs) {
  uint8_t* e = sector.data() + 446 + 16 * i;
  e[0] = 0;
  for (int k = 0; k < 3; ++k) e[1 + k] = k < static_cast<int>(chs.size()) ? chs[k] : 0;
  e[4] = type;
  e[5] = e[6] = e[7] = 0xFF;
  for (int k = 0; k < 4; ++k) {
    e[8 + k] = static_cast<uint8_t>(first >> (8 * k));
    e[12 + k] = static_cast<uint8_t>(count >> (8 * k));
  }
}

// The sector must hold at least 512 bytes.
void PutSignature(std::vector<uint8_t>& sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// m_had keeps a variable that was set to an empty string apart from one that was unset, so the
// destructor can restore either state.
DrivesEnv::DrivesEnv(const std::string& drives) {
  const char* old = std::getenv("VANTEL_DRIVES");
  m_had = old != nullptr;
  if (old) m_old = old;
  setenv("VANTEL_DRIVES", drives.c_str(), 1);
}

DrivesEnv::~DrivesEnv() {
  if (m_had) setenv("VANTEL_DRIVES", m_old.c_str(), 1);
  else unsetenv("VANTEL_DRIVES");
}

}  // namespace cardtest
