// The viewer's single entry to the camera's card: finds the card's Linux
// partitions, lists the recordings of "mov"/<category> and the settings files
// "cfg"/"bbox.cfg" and "cfg"/"bbox.ini", and reads or overwrites file blocks
// one transfer at a time under its own lock.
//
// Node lifetime: every file node is a std::shared_ptr<Ext2FileNode>
// (Ext2FileNodePtr). A holder keeps a node usable simply by keeping a copy of
// that pointer — the E2WFileInfo table handed to the player holds one per
// record — and the node keeps its partition and the drive open. Rescan,
// ScanPartition and the destructor drop the manager's own copies (the lists
// and the settings records are cleared), never a holder's.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/threads.h"
#include "storage/ext2_disk.h"
#include "storage/ext2_partition.h"

// Index of a category list: position of the folder name in the table below.
enum E2WCategory {
  E2W_CATEGORY_NORMAL = 0,  // "normal"
  E2W_CATEGORY_EVENT = 1,   // "event"
  E2W_CATEGORY_PARK = 2,    // "park"
  E2W_CATEGORY_MANUAL = 3,  // "manual"
  E2W_CATEGORY_SAVED = 4,   // "saved"
  E2W_CATEGORY_REPORT = 5,  // "report"
  E2W_CATEGORY_COUNT = 6
};

namespace E2W {

// Folder names of the categories, indexed by E2WCategory.
extern const char* const kCategoryFolders[E2W_CATEGORY_COUNT];

// One file the manager keeps.
struct _e2file {
  Ext2FileNodePtr pNode;   // shares ownership of the node (see above)
  uint64_t nSize = 0;      // bytes
  int32_t nBlockSize = 0;  // of the partition
  int32_t nCategory = 0;   // E2WCategory
  char szName[50] = {};    // NUL-terminated
  char szFolder[54] = {};  // the category folder's name
};

}  // namespace E2W

// The record handed to callers, who allocate the table.
struct E2WFileInfo {
  Ext2FileNodePtr pNode;    // shares ownership with the manager (see above)
  uint64_t nSize = 0;       // bytes
  uint64_t nBlockSize = 0;
  uint64_t nBlockCount = 0; // size / block size, rounded up
  int32_t nCategory = 0;    // E2WCategory
  char szName[50] = {};
  char szFolder[50] = {};
};

using E2WFileList = std::vector<E2W::_e2file>;

class Ext2DiskScanner;

class CE2WStorage {
 public:
  CE2WStorage();
  ~CE2WStorage();
  CE2WStorage(const CE2WStorage&) = delete;
  CE2WStorage& operator=(const CE2WStorage&) = delete;

  // Drops the old scan (and every record pointing into it), then scans every
  // drive again; 0, or -1 when the scanner cannot be created.
  int Rescan();
  int GetPartitionCount();
  // False when a drive of the scan is no longer the one scanned (another
  // image at its path, another card in the reader): the scan describes a card
  // that is gone. True without scanner (nothing to be stale).
  bool IsScanCurrent();
  int ScanPartition(int n);
  int GetTotalFileCount();
  int GetCategoryFileCount(int category);
  // table holds at least GetTotalFileCount() records; category not written.
  int GetAllFileInfos(E2WFileInfo* table);
  int GetCategoryFileInfos(int category, E2WFileInfo* table);
  void GetConfigFileInfo(E2WFileInfo* info);
  void GetIniFileInfo(E2WFileInfo* info);

  // Block transfers under the manager's lock; -1 without scanner or with a
  // null node, otherwise the partition's result.
  int ReadFileBlock(const Ext2FileNodePtr& node, void* buffer, uint64_t block);
  int ReadFileRun(const Ext2FileNodePtr& node, void* buffer, uint64_t first, uint64_t maxBlocks,
                  uint64_t* blocksRead);
  int WriteFileBlock(const Ext2FileNodePtr& node, const void* data, uint64_t block);
  // Whether WriteFileBlock would write the block (same rules, nothing
  // written): the block size, or -1.
  int CheckFileBlockWrite(const Ext2FileNodePtr& node, uint64_t block);

  int ClearLists();
  int ScanCategoryFolder(const Ext2FileNodePtr& folder, E2WFileList& list);
  E2W::_e2file* GetListItem(E2WFileList& list, int position);
  int GetCategoryFileInfo(int category, int position, E2WFileInfo* info);
  int ReadFileSpan(const Ext2FileNodePtr& node, uint64_t first, uint64_t maxBlocks, void* buffer,
                   uint64_t* bytes);
  int ReadFileBlockRange(const Ext2FileNodePtr& node, void* buffer, uint64_t first, uint64_t end);

 private:
  void _FillInfo(const E2W::_e2file& file, E2WFileInfo* info, bool withCategory) const;
  void _FillSettingsInfo(const E2W::_e2file& file, E2WFileInfo* info) const;
  void _FindSettingsFile(Ext2Partition* partition, const Ext2FileNode* cfg, const char* name,
                         E2W::_e2file* record);

  std::unique_ptr<Ext2DiskScanner> m_pScanner;
  E2WFileList m_lists[E2W_CATEGORY_COUNT];
  E2W::_e2file m_config;
  E2W::_e2file m_ini;
  CSync m_sync;
};
