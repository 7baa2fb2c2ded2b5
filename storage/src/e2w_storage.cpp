/*
 * Builds per-category lists of recording files found on one partition of the current disk scan,
 * and serves file information and block transfers for them. Rescan replaces the scanner.
 * ScanPartition then walks the chosen partition's "mov" and "cfg" folders, and the count and info
 * getters only read the lists it filled, so they report nothing until a partition has been
 * scanned. The scanner pointer is swapped only under m_sync, and every block transfer takes that
 * lock before checking it, so a transfer either runs against a scanner or finds none and returns
 * -1.
 */
#include "storage/e2w_storage.h"

#include <cstring>
#include <new>

namespace E2W {
// The position of a folder name in this table is its category number: it becomes nCategory of each
// file found there and the index into m_lists.
const char* const kCategoryFolders[E2W_CATEGORY_COUNT] = {"normal", "event", "park", "manual", "saved", "report"};
}

namespace {

// Names that fit the 50-character name fields.
constexpr size_t kMaxNameLength = 49;

uint64_t BlockCountOf(uint64_t size, uint64_t blockSize) {
  // Rounds up, and a block size of 0 gives 0 blocks instead of dividing by zero; for example 5000
  // bytes in 4096-byte blocks is 2 blocks.
  return blockSize ? size / blockSize + (size % blockSize ? 1 : 0) : 0;
}

bool IsRecordingName(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A name with no dot is compared whole, and the comparison is case-sensitive, so an upper-case
  // extension does not match.
  const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
  return ext == "mp4" || ext == "mov";
}

// Copies a NUL-terminated name into a fixed field, cut to fit, NUL-padded.
template <size_t N>
void CopyName(char (&to)[N], const char* from, size_t fromSize) {
  std::memset(to, 0, N);
  // The length is the shorter of the source size and N - 1, and strnlen also stops at a NUL, so
  // the field's last byte always stays 0; a 60-character name copied into a 50-byte field keeps
  // its first 49 characters.
  const size_t n = strnlen(from, fromSize < N - 1 ? fromSize : N - 1);
  std::memcpy(to, from, n);
}

template <size_t N>
void CopyName(char (&to)[N], const std::string& from) {
  CopyName(to, from.c_str(), from.size());
}

template <size_t N, size_t M>
void CopyName(char (&to)[N], const char (&from)[M]) {
  CopyName(to, from, M);
}

// Closes a directory walk however the walk ends.
class DirWalk {
 public:
  // OpenDir gives no cursor for a null directory or a failed allocation; Next then returns nullptr
  // at once, so such a walk just finds nothing.
  DirWalk(Ext2Partition* partition, const Ext2FileNode* dir)
      : m_partition(partition), m_cursor(partition->OpenDir(dir)) {}
  ~DirWalk() {
    if (m_cursor) m_partition->CloseDir(m_cursor);
  }
  DirWalk(const DirWalk&) = delete;
  DirWalk& operator=(const DirWalk&) = delete;
  Ext2FileNodePtr Next() { return m_cursor ? m_partition->ReadDir(m_cursor) : nullptr; }

 private:
  Ext2Partition* m_partition;
  Ext2DirCursor* m_cursor;
};

}  // namespace

CE2WStorage::CE2WStorage() : m_sync("none") {}

CE2WStorage::~CE2WStorage() {
  if (m_pScanner) {
    // The lists are emptied before the scanner goes, since their records hold nodes of its
    // partitions.
    ClearLists();
    m_pScanner.reset();
  }
  m_config = E2W::_e2file();
  m_ini = E2W::_e2file();
}

int CE2WStorage::Rescan() {
  // Records of the old scan point into partitions about to be dropped.
  ClearLists();
  m_config = E2W::_e2file();
  m_ini = E2W::_e2file();
  // Transfers of other threads look at the scanner under the lock; the scan
  // itself runs outside it, so they are not held up for its duration.
  std::unique_ptr<Ext2DiskScanner> old;
  {
    CSyncLock lock(m_sync);
    old = std::move(m_pScanner);
  }
  // Both the destruction of the old scanner and the construction of the new one, whose constructor
  // scans every drive, run with the lock released; meanwhile m_pScanner is null, so transfers
  // return -1 instead of waiting.
  old.reset();
  std::unique_ptr<Ext2DiskScanner> fresh(new (std::nothrow) Ext2DiskScanner());
  // A failed allocation leaves no scanner at all, so every call that needs one returns -1 until a
  // later Rescan succeeds; the lists stay empty until ScanPartition runs.
  const int result = fresh ? 0 : -1;
  CSyncLock lock(m_sync);
  m_pScanner = std::move(fresh);
  return result;
}

int CE2WStorage::GetPartitionCount() {
  if (!m_pScanner) return -1;
  return static_cast<int>(m_pScanner->GetPartitions().size());
}

bool CE2WStorage::IsScanCurrent() {
  // With no scanner there is nothing to go out of date, so the scan counts as current.
  if (!m_pScanner) return true;
  for (const auto& partition : m_pScanner->GetPartitions())
    if (!partition->IsDriveCurrent()) return false;
  return true;
}

// Only a regular, non-directory file whose name matches exactly is taken; when none does, the
// record keeps the size 0 the caller reset it to, which _FillSettingsInfo reports as "N/A".
void CE2WStorage::_FindSettingsFile(Ext2Partition* partition, const Ext2FileNode* cfg, const char* name,
                                    E2W::_e2file* record) {
  DirWalk walk(partition, cfg);
  while (Ext2FileNodePtr entry = walk.Next()) {
    if (entry->IsDirectory() || !entry->IsRegular() || entry->strName != name) continue;
    record->pNode = entry;
    record->nSize = entry->nSize;
    record->nBlockSize = partition->GetBlockSize();
    CopyName(record->szName, entry->strName);
    return;
  }
}

// n indexes the scanner's partition list, and -1 comes back for no scanner or an out-of-range
// index. All lists are emptied first, so they only ever hold one partition's files. Only folders
// directly under the root are looked at, and only category folders directly under "mov"; a folder
// name missing from kCategoryFolders is skipped.
int CE2WStorage::ScanPartition(int n) {
  if (!m_pScanner) return -1;
  const auto partitions = m_pScanner->GetPartitions();
  if (n < 0 || static_cast<size_t>(n) >= partitions.size()) return -1;
  ClearLists();
  Ext2Partition* partition = partitions[static_cast<size_t>(n)].get();
  DirWalk root(partition, partition->GetRootNode());
  while (Ext2FileNodePtr entry = root.Next()) {
    if (!entry->IsDirectory()) continue;
    if (entry->strName == "mov") {
      DirWalk mov(partition, entry.get());
      while (Ext2FileNodePtr sub = mov.Next()) {
        if (!sub->IsDirectory()) continue;
        for (int i = 0; i < E2W_CATEGORY_COUNT; ++i) {
          if (sub->strName == E2W::kCategoryFolders[i]) {
            ScanCategoryFolder(sub, m_lists[i]);
            break;
          }
        }
      }
    } else if (entry->strName == "cfg") {
      m_config = E2W::_e2file();
      _FindSettingsFile(partition, entry.get(), "bbox.cfg", &m_config);
      m_ini = E2W::_e2file();
      _FindSettingsFile(partition, entry.get(), "bbox.ini", &m_ini);
    }
  }
  return 0;
}

int CE2WStorage::ScanCategoryFolder(const Ext2FileNodePtr& folder, E2WFileList& list) {
  if (!m_pScanner) return -1;
  if (!folder || !folder->pOwner) return 0;
  // A folder whose name matches no category has its files filed under category 0.
  int category = 0;
  for (int i = 0; i < E2W_CATEGORY_COUNT; ++i) {
    if (folder->strName == E2W::kCategoryFolders[i]) {
      category = i;
      break;
    }
  }
  Ext2Partition* partition = folder->pOwner;
  DirWalk walk(partition, folder.get());
  while (Ext2FileNodePtr entry = walk.Next()) {
    Ext2Log("Found File(%s), inode(%d), i_mode(%x)\n", entry->strName.c_str(), static_cast<int>(entry->nInode),
            static_cast<unsigned>(entry->GetMode()));
    if (!entry->IsRegular() || !IsRecordingName(entry->strName)) continue;
    // kMaxNameLength leaves room for the terminating NUL, so a 49-character name is kept and a
    // 50-character one skipped rather than cut short.
    if (entry->strName.size() > kMaxNameLength) {
      Ext2Log("Skipped File(%s): the name does not fit in %d characters\n", entry->strName.c_str(),
              static_cast<int>(kMaxNameLength));
      continue;
    }
    // A NUL inside a name would cut it in the name fields: another file's name.
    if (std::strlen(entry->strName.c_str()) != entry->strName.size()) {
      Ext2Log("Skipped File(%s): the name holds a NUL character\n", entry->strName.c_str());
      continue;
    }
    E2W::_e2file file;
    file.pNode = entry;
    file.nSize = entry->nSize;
    file.nBlockSize = partition->GetBlockSize();
    file.nCategory = category;
    CopyName(file.szName, entry->strName);
    CopyName(file.szFolder, folder->strName);
    try {
      list.push_back(std::move(file));
    } catch (const std::bad_alloc&) {
      // A record that cannot be kept drops that file only.
    }
  }
  return 0;
}

int CE2WStorage::GetTotalFileCount() {
  if (!m_pScanner) return -1;
  size_t total = 0;
  for (const auto& list : m_lists) total += list.size();
  return static_cast<int>(total);
}

int CE2WStorage::GetCategoryFileCount(int category) {
  if (!m_pScanner || category < 0 || category >= E2W_CATEGORY_COUNT) return -1;
  return static_cast<int>(m_lists[category].size());
}

void CE2WStorage::_FillInfo(const E2W::_e2file& file, E2WFileInfo* info, bool withCategory) const {
  info->pNode = file.pNode;
  // The node's own size is used while the record holds a node; the copied nSize only when it does
  // not.
  info->nSize = file.pNode ? file.pNode->nSize : file.nSize;
  info->nBlockSize = static_cast<uint64_t>(file.nBlockSize);
  info->nBlockCount = BlockCountOf(info->nSize, info->nBlockSize);
  // With withCategory false, info->nCategory is left as the caller had it.
  if (withCategory) info->nCategory = file.nCategory;
  CopyName(info->szName, file.szName);
  CopyName(info->szFolder, file.szFolder);
}

// table must have room for GetTotalFileCount() entries; they are written list by list in category
// order, so category 0's files come first.
int CE2WStorage::GetAllFileInfos(E2WFileInfo* table) {
  if (!m_pScanner || !table) return -1;
  size_t k = 0;
  for (const auto& list : m_lists)
    for (const auto& file : list) _FillInfo(file, &table[k++], false);
  return 0;
}

int CE2WStorage::GetCategoryFileInfos(int category, E2WFileInfo* table) {
  if (!m_pScanner || category < 0 || category >= E2W_CATEGORY_COUNT || !table) return -1;
  size_t k = 0;
  for (const auto& file : m_lists[category]) _FillInfo(file, &table[k++], true);
  return 0;
}

void CE2WStorage::_FillSettingsInfo(const E2W::_e2file& file, E2WFileInfo* info) const {
  if (!info) return;
  info->pNode = file.pNode;
  info->nSize = file.nSize;
  info->nBlockSize = static_cast<uint64_t>(file.nBlockSize);
  // A size of 0 marks a settings file that was not found, so an empty file that does exist is
  // reported the same way, as "N/A" with no blocks.
  if (file.nSize != 0) {
    info->nBlockCount = BlockCountOf(file.nSize, info->nBlockSize);
    CopyName(info->szName, file.szName);
  } else {
    info->nBlockCount = 0;
    CopyName(info->szName, std::string("N/A"));
  }
}

void CE2WStorage::GetConfigFileInfo(E2WFileInfo* info) { _FillSettingsInfo(m_config, info); }

void CE2WStorage::GetIniFileInfo(E2WFileInfo* info) { _FillSettingsInfo(m_ini, info); }

int CE2WStorage::ReadFileBlock(const Ext2FileNodePtr& node, void* buffer, uint64_t block) {
  if (!node || !node->pOwner) return -1;
  // The scanner is checked under m_sync, so it cannot be swapped between the check and the
  // transfer; the node's own partition does the work and its result is returned as is.
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  return node->pOwner->ReadDataBlock(node.get(), block, buffer);
}

int CE2WStorage::ReadFileRun(const Ext2FileNodePtr& node, void* buffer, uint64_t first, uint64_t maxBlocks,
                             uint64_t* blocksRead) {
  if (blocksRead) *blocksRead = 0;
  if (!node || !node->pOwner) return -1;
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  return node->pOwner->ReadDataRun(node.get(), first, maxBlocks, buffer, blocksRead);
}

int CE2WStorage::WriteFileBlock(const Ext2FileNodePtr& node, const void* data, uint64_t block) {
  if (!node || !node->pOwner) return -1;
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  return node->pOwner->WriteDataBlock(node.get(), block, data);
}

// Runs every check a write makes without writing: the partition's block size when the write would
// be allowed, -1 when not.
int CE2WStorage::CheckFileBlockWrite(const Ext2FileNodePtr& node, uint64_t block) {
  if (!node || !node->pOwner) return -1;
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  return node->pOwner->CheckDataBlockWrite(node.get(), block);
}

int CE2WStorage::ClearLists() {
  for (auto& list : m_lists) list.clear();
  return 0;
}

// nullptr for a negative or too-large position; the pointer stays good only until the list is
// cleared or grows.
E2W::_e2file* CE2WStorage::GetListItem(E2WFileList& list, int position) {
  if (position < 0 || static_cast<size_t>(position) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(position)];
}

int CE2WStorage::GetCategoryFileInfo(int category, int position, E2WFileInfo* info) {
  if (!m_pScanner || category < 0 || category >= E2W_CATEGORY_COUNT || !info) return -1;
  E2W::_e2file* file = GetListItem(m_lists[category], position);
  if (!file) return -1;
  _FillInfo(*file, info, false);
  return 0;
}

int CE2WStorage::ReadFileSpan(const Ext2FileNodePtr& node, uint64_t first, uint64_t maxBlocks, void* buffer,
                              uint64_t* bytes) {
  if (bytes) *bytes = 0;
  if (!node || !node->pOwner || !buffer) return -1;
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  Ext2Partition* partition = node->pOwner;
  const uint64_t bs = static_cast<uint64_t>(partition->GetBlockSize());
  // The loop stops at the file's last block, after maxBlocks blocks, or at the first failed read.
  const uint64_t blocks = BlockCountOf(node->nSize, bs);
  uint64_t counted = 0;
  for (uint64_t i = 0; i < maxBlocks && first + i < blocks; ++i) {
    const uint64_t b = first + i;
    if (partition->ReadDataBlock(node.get(), b, static_cast<uint8_t*>(buffer) + i * bs) < 0) break;
    // Every block but the file's last counts in full, the last only for the bytes the size reaches
    // into it: with a size of 10000 and 4096-byte blocks, block 2 counts 1808, so all three give
    // 10000. Whole blocks still land in the buffer, which must hold maxBlocks blocks.
    counted += (b == blocks - 1 && node->nSize % bs) ? node->nSize % bs : bs;
  }
  if (bytes) *bytes = counted;
  // Reading nothing, because first lies past the file or its first block failed, is a failure.
  return counted ? 0 : -1;
}

// Reads blocks from first up to but not including end; -1 at the first failed block, otherwise the
// last read's result, or 0 when end is not above first.
int CE2WStorage::ReadFileBlockRange(const Ext2FileNodePtr& node, void* buffer, uint64_t first, uint64_t end) {
  if (!node || !node->pOwner || !buffer) return -1;
  CSyncLock lock(m_sync);
  if (!m_pScanner) return -1;
  Ext2Partition* partition = node->pOwner;
  const uint64_t bs = static_cast<uint64_t>(partition->GetBlockSize());
  int result = 0;
  for (uint64_t b = first; b < end; ++b) {
    result = partition->ReadDataBlock(node.get(), b, static_cast<uint8_t*>(buffer) + b * bs);
    if (result < 0) return -1;
  }
  return result;
}
