// One Linux partition of the card, read in the ext2 layout with the ext4
// additions the camera's cards use (extent trees, 64-bit sizes, 64-bit group
// descriptors, flex_bg). It never allocates, frees or resizes anything: the
// only write overwrites a data block that a file already owns.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/ext2_disk.h"

// On-disk records (little-endian). Only the fields the reader uses are
// named; the structs document the layout, the parsers read field by field.
struct Ext2SuperBlockLayout {
  uint32_t s_inodes_count;          // 0
  uint32_t s_blocks_count_lo;       // 4
  uint32_t s_r_blocks_count_lo;     // 8
  uint32_t s_free_blocks_count_lo;  // 12
  uint32_t s_free_inodes_count;     // 16
  uint32_t s_first_data_block;      // 20
  uint32_t s_log_block_size;        // 24
  uint32_t s_log_cluster_size;      // 28
  uint32_t s_blocks_per_group;      // 32
  uint32_t s_clusters_per_group;    // 36
  uint32_t s_inodes_per_group;      // 40
  uint32_t s_mtime;                 // 44
  uint32_t s_wtime;                 // 48
  uint16_t s_mnt_count;             // 52
  uint16_t s_max_mnt_count;         // 54
  uint16_t s_magic;                 // 56
  uint16_t s_state;
  uint16_t s_errors;
  uint16_t s_minor_rev_level;
  uint32_t s_lastcheck;
  uint32_t s_checkinterval;
  uint32_t s_creator_os;
  uint32_t s_rev_level;  // 76
  uint16_t s_def_resuid;
  uint16_t s_def_resgid;
  uint32_t s_first_ino;   // 84
  uint16_t s_inode_size;  // 88
  uint16_t s_block_group_nr;
  uint32_t s_feature_compat;     // 92
  uint32_t s_feature_incompat;   // 96
  uint32_t s_feature_ro_compat;  // 100
  uint8_t s_uuid[16];
  char s_volume_name[16];
  char s_last_mounted[64];
  uint32_t s_algorithm_usage_bitmap;  // 200
  uint8_t s_prealloc_blocks;
  uint8_t s_prealloc_dir_blocks;
  uint16_t s_reserved_gdt_blocks;  // 206
  uint8_t s_journal_uuid[16];
  uint32_t s_journal_inum;  // 224
  uint32_t s_journal_dev;
  uint32_t s_last_orphan;
  uint32_t s_hash_seed[4];
  uint8_t s_def_hash_version;
  uint8_t s_jnl_backup_type;
  uint16_t s_desc_size;  // 254
  uint32_t s_default_mount_opts;
  uint32_t s_first_meta_bg;
  uint32_t s_mkfs_time;
  uint32_t s_jnl_blocks[17];
  uint32_t s_blocks_count_hi;  // 336
};
static_assert(offsetof(Ext2SuperBlockLayout, s_magic) == 56);
static_assert(offsetof(Ext2SuperBlockLayout, s_rev_level) == 76);
static_assert(offsetof(Ext2SuperBlockLayout, s_inode_size) == 88);
static_assert(offsetof(Ext2SuperBlockLayout, s_feature_incompat) == 96);
static_assert(offsetof(Ext2SuperBlockLayout, s_reserved_gdt_blocks) == 206);
static_assert(offsetof(Ext2SuperBlockLayout, s_desc_size) == 254);
static_assert(offsetof(Ext2SuperBlockLayout, s_first_ino) == 84);
static_assert(offsetof(Ext2SuperBlockLayout, s_uuid) == 104);
static_assert(offsetof(Ext2SuperBlockLayout, s_journal_inum) == 224);
static_assert(offsetof(Ext2SuperBlockLayout, s_blocks_count_hi) == 336);

struct Ext2GroupDescLayout {
  uint32_t bg_block_bitmap_lo;  // 0
  uint32_t bg_inode_bitmap_lo;  // 4
  uint32_t bg_inode_table_lo;   // 8
  uint16_t bg_free_blocks_count_lo;
  uint16_t bg_free_inodes_count_lo;
  uint16_t bg_used_dirs_count_lo;
  uint16_t bg_flags;
  uint32_t bg_exclude_bitmap_lo;
  uint16_t bg_block_bitmap_csum_lo;
  uint16_t bg_inode_bitmap_csum_lo;
  uint16_t bg_itable_unused_lo;
  uint16_t bg_checksum;
  // Present when the descriptor size is 64 (feature "64bit").
  uint32_t bg_block_bitmap_hi;  // 32
  uint32_t bg_inode_bitmap_hi;  // 36
  uint32_t bg_inode_table_hi;   // 40
};
static_assert(offsetof(Ext2GroupDescLayout, bg_inode_table_lo) == 8);
static_assert(offsetof(Ext2GroupDescLayout, bg_flags) == 18);
static_assert(offsetof(Ext2GroupDescLayout, bg_block_bitmap_hi) == 32);
static_assert(offsetof(Ext2GroupDescLayout, bg_inode_table_hi) == 40);

struct Ext2InodeLayout {
  uint16_t i_mode;     // 0
  uint16_t i_uid;
  uint32_t i_size_lo;  // 4
  uint32_t i_atime;
  uint32_t i_ctime;
  uint32_t i_mtime;
  uint32_t i_dtime;
  uint16_t i_gid;
  uint16_t i_links_count;
  uint32_t i_blocks_lo;
  uint32_t i_flags;  // 32
  uint32_t i_osd1;
  uint32_t i_block[15];  // 40
  uint32_t i_generation;
  uint32_t i_file_acl_lo;
  uint32_t i_size_high;  // 108
  uint32_t i_obso_faddr;
  uint8_t i_osd2[12];
};
static_assert(sizeof(Ext2InodeLayout) == 128);
static_assert(offsetof(Ext2InodeLayout, i_flags) == 32);
static_assert(offsetof(Ext2InodeLayout, i_block) == 40);
static_assert(offsetof(Ext2InodeLayout, i_size_high) == 108);

struct Ext2ExtentHeaderLayout {
  uint16_t eh_magic;  // 0xF30A
  uint16_t eh_entries;
  uint16_t eh_max;
  uint16_t eh_depth;
  uint32_t eh_generation;
};
struct Ext2ExtentLayout {  // leaf entry
  uint32_t ee_block;
  uint16_t ee_len;
  uint16_t ee_start_hi;
  uint32_t ee_start_lo;
};
struct Ext2ExtentIdxLayout {  // index entry
  uint32_t ei_block;
  uint32_t ei_leaf_lo;
  uint16_t ei_leaf_hi;
  uint16_t ei_unused;
};
static_assert(sizeof(Ext2ExtentHeaderLayout) == 12 && sizeof(Ext2ExtentLayout) == 12 &&
              sizeof(Ext2ExtentIdxLayout) == 12);

struct Ext2DirEntryLayout {
  uint32_t inode;
  uint16_t rec_len;
  uint8_t name_len;
  uint8_t file_type;
  // name follows, not terminated
};
static_assert(sizeof(Ext2DirEntryLayout) == 8);

constexpr uint16_t kExt2Magic = 0xEF53;
constexpr uint16_t kExt4ExtentMagic = 0xF30A;
constexpr uint32_t kExt2IncompatCompression = 0x0001;
constexpr uint32_t kExt3IncompatRecover = 0x0004;
constexpr uint32_t kExt3IncompatJournalDev = 0x0008;
constexpr uint32_t kExt2IncompatMetaBg = 0x0010;
constexpr uint32_t kExt4Incompat64Bit = 0x0080;
constexpr uint32_t kExt4IncompatInlineData = 0x8000;
constexpr uint32_t kExt2RoCompatSparseSuper = 0x0001;
constexpr uint32_t kExt3CompatHasJournal = 0x0004;
constexpr uint32_t kExt4RoCompatGdtCsum = 0x0010;
constexpr uint32_t kExt4RoCompatBigalloc = 0x0200;
constexpr uint32_t kExt4RoCompatMetadataCsum = 0x0400;
constexpr uint16_t kExt4BgBlockUninit = 0x0002;
// Inodes below this are the file system's own (journal, resize, ...) in any revision.
constexpr uint32_t kExt2GoodOldFirstInode = 11;
constexpr uint32_t kExt4InodeExtents = 0x00080000;
constexpr uint32_t kExt4InodeInlineData = 0x10000000;

class Ext2Partition;
struct Ext2MapCache;

// One opened inode of the card.
//
// Lifetime: a node read by ReadInode or ReadDir is handed out as a
// std::shared_ptr<Ext2FileNode>, and the node itself holds its partition
// (which holds its drive). Whoever keeps a copy of that shared_ptr — a
// manager's list, an E2WFileInfo table, a player — keeps the node, its
// partition and the open drive usable, even after the manager rescans or is
// destroyed. Only the partition's own root node holds no reference (it lives
// exactly as long as the partition).
struct Ext2FileNode {
  uint32_t nInode = 0;
  uint8_t nFileType = 0;  // the directory entry's file type; 2 for a root node
  std::string strName;    // the directory entry's name
  uint64_t nSize = 0;
  uint8_t rawInode[128] = {};
  Ext2Partition* pOwner = nullptr;          // the partition it was read from
  std::shared_ptr<Ext2Partition> spOwner;   // keeps pOwner alive; empty for a root node

  uint16_t GetMode() const { return static_cast<uint16_t>(rawInode[0] | (rawInode[1] << 8)); }
  uint32_t GetFlags() const;
  bool IsDirectory() const { return (GetMode() & 0xF000) == 0x4000; }
  bool IsRegular() const { return (GetMode() & 0xF000) == 0x8000; }
};
using Ext2FileNodePtr = std::shared_ptr<Ext2FileNode>;

// The state of one directory walk.
struct Ext2DirCursor {
  bool bHaveEntry = false;
  size_t nEntry = 0;               // offset of the current entry in the block buffer
  std::vector<uint8_t> block;      // one block, filled by the first ReadDir
  const Ext2FileNode* pDir = nullptr;
  uint64_t nConsumed = 0;          // sum of record lengths visited
  uint64_t nNextBlock = 0;         // next logical block of the directory
  std::set<uint64_t> visited;      // disk blocks read so far: a damaged map cannot loop
  bool bEnded = false;             // the walk reached its end or a damaged record
};

class Ext2Partition : public std::enable_shared_from_this<Ext2Partition> {
 public:
  // Stores the arguments and mounts; IsMounted tells whether that worked.
  // sectorCount 0 means "to the end of the drive".
  Ext2Partition(uint64_t sectorCount, uint64_t firstSector, int sectorSize, Ext2DriveRef drive);
  ~Ext2Partition();
  Ext2Partition(const Ext2Partition&) = delete;
  Ext2Partition& operator=(const Ext2Partition&) = delete;

  int Mount();
  bool IsMounted() const { return m_bMounted; }

  // A new node, or null. Only valid on a partition held by a shared_ptr.
  Ext2FileNodePtr ReadInode(uint32_t inode);
  // Directory walks in on-disk order. OpenDir gives null for a null node.
  Ext2DirCursor* OpenDir(const Ext2FileNode* dir);
  Ext2FileNodePtr ReadDir(Ext2DirCursor* cursor);
  void CloseDir(Ext2DirCursor* cursor);

  // Partition block transfers: bytes moved, or -1. Blocks outside the
  // partition are refused.
  int ReadBlock(uint64_t block, void* buffer);
  int ReadBlocks(uint64_t first, uint64_t count, void* buffer);
  int WriteBlock(uint64_t block, const void* data);

  // Logical to partition block; 0 when not mapped.
  uint64_t ExtentToPhysical(const Ext2FileNode* node, const uint8_t* treeNode, size_t treeSize, uint64_t block);
  uint64_t ExtentMapOfInode(const Ext2FileNode* node, uint64_t block);
  uint32_t BlockMapToPhysical(const Ext2FileNode* node, uint32_t block);

  // One data block of a file: bytes moved or -1. A hole (or unwritten
  // extent) inside the file's size reads as zeros; writes go only to a block
  // the file owns, never into a hole or the file system's own metadata.
  int ReadDataBlock(const Ext2FileNode* node, uint64_t block, void* buffer);
  int WriteDataBlock(const Ext2FileNode* node, uint64_t block, const void* data);
  // WriteDataBlock's rules without the write: the block size when the block
  // may be written, -1 when WriteDataBlock would refuse it.
  int CheckDataBlockWrite(const Ext2FileNode* node, uint64_t block);
  // Up to max (at most 2048) physically consecutive blocks from first; a hole
  // ends a run and a run starting in a hole is zeros. Bytes read or -1.
  int ReadDataRun(const Ext2FileNode* node, uint64_t first, uint64_t max, void* buffer, uint64_t* count);

  void SetName(const char* prefix, int drive, int index);
  void SetName(const std::string& name) { m_strName = name; }
  const std::string& GetName() const { return m_strName; }
  int GetBlockSize() const { return m_nBlockSize; }
  // The partition's root directory; lives as long as the partition.
  const Ext2FileNode* GetRootNode() const { return m_pRoot.get(); }
  HANDLE GetDeviceHandle() const { return m_drive ? m_drive->GetHandle() : INVALID_HANDLE_VALUE; }
  uint64_t GetBlockCount() const { return m_nBlocksCount; }
  uint32_t GetGroupCount() const { return m_nGroupCount; }
  // The file system's UUID: which card this is, whatever reader it sits in.
  const std::array<uint8_t, 16>& GetUuid() const { return m_uuid; }
  // Whether the drive under the partition is still the one it was mounted
  // from (not another image at its path, not a new card in the reader).
  bool IsDriveCurrent() const { return m_drive && PhysicalDriveIsCurrent(m_drive->GetHandle()); }

 private:
  enum class MapKind { kMapped, kHole, kError };
  // Maps a logical block of a file; holes and unwritten extents give kHole,
  // blocks past the file's size kError. contiguous (optional) receives how
  // many blocks from this one on lie physically in a row in the same extent.
  MapKind _Map(const Ext2FileNode* node, uint64_t block, uint64_t* physical, uint64_t* contiguous,
               Ext2MapCache* cache);
  MapKind _ExtentLookup(const uint8_t* treeNode, size_t treeSize, uint64_t block, int level, uint64_t* physical,
                        uint64_t* contiguous, Ext2MapCache* cache);
  MapKind _BlockMapLookup(const Ext2FileNode* node, uint64_t block, uint64_t* physical, Ext2MapCache* cache);
  Ext2FileNodePtr _ReadInodeNode(uint32_t inode, bool withOwner);
  // The write rules, then the write itself unless data is null.
  int _WriteDataBlock(const Ext2FileNode* node, uint64_t block, const void* data);
  // Reads the cursor's next directory block; false at a failure or at a
  // disk block the walk has already read.
  bool _ReadDirBlock(Ext2DirCursor* cursor);
  bool _IsMetadataBlock(uint64_t block) const;
  // 1 when the group's block bitmap marks the block in use, 0 when it marks
  // it free (or the group's bitmap was never initialised), -1 when the
  // bitmap cannot be read.
  int _BlockInUse(uint64_t block);
  // Finds the journal's blocks (data and map blocks) once; false when the
  // journal cannot be mapped, and then nothing is written.
  bool _LoadJournalBlocks();
  bool _IsJournalBlock(uint64_t block);
  bool _GroupHasSuperBlock(uint64_t group) const;
  uint64_t _DescField(uint32_t group, size_t loOffset, size_t hiOffset) const;
  uint64_t _FileBlockCount(const Ext2FileNode* node) const;

  Ext2DriveRef m_drive;
  int m_nSectorSize;
  uint64_t m_nSectorCount;
  uint64_t m_nFirstSector;
  std::string m_strName;
  uint32_t m_nInodesPerGroup = 0;
  uint32_t m_nInodeSize = 128;
  int m_nBlockSize = 0;
  uint32_t m_nGroupCount = 0;
  std::vector<uint8_t> m_descTable;
  uint32_t m_nDescSize = 32;
  std::mutex m_inodeCacheLock;  // ReadInode may be reached from two managers
  std::vector<uint8_t> m_inodeCache;
  uint64_t m_nCachedBlock = UINT64_MAX;
  std::unique_ptr<Ext2FileNode> m_pRoot;
  bool m_bMounted = false;

  uint64_t m_nBlocksCount = 0;
  uint32_t m_nFirstDataBlock = 0;
  uint32_t m_nBlocksPerGroup = 0;
  uint32_t m_nReservedGdtBlocks = 0;
  uint32_t m_nClusterShift = 0;  // log2 of blocks per bitmap bit (bigalloc)
  std::array<uint8_t, 16> m_uuid = {};
  uint32_t m_nIncompat = 0;
  uint32_t m_nRoCompat = 0;
  uint32_t m_nCompat = 0;
  uint32_t m_nFirstInode = kExt2GoodOldFirstInode;
  uint32_t m_nJournalInode = 0;
  std::mutex m_journalLock;
  int m_nJournalState = 0;  // 0 not looked at, 1 known, -1 cannot be mapped
  std::vector<std::pair<uint64_t, uint64_t>> m_journalRuns;  // [first, first + count), sorted
  std::set<uint64_t> m_journalMapBlocks;
  uint64_t m_nPartitionBlocks = 0;  // whole blocks inside the partition
  std::atomic<uint64_t> m_nBlocksSincePause{0};  // blocks read by runs since the last pause
};
