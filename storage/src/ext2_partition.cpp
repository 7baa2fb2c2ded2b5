/*
 * Reads an ext2, ext3 or ext4 file system straight from a raw partition and writes inside its
 * files' existing blocks. The constructor mounts: Mount checks the superblock and loads the group
 * descriptor table, then the root inode is read. Inodes come through a one-block cache under a
 * mutex, directories are walked through a cursor, and each logical file block is mapped through
 * the inode's extent tree or indirect block map to a partition block. A write goes ahead only for
 * a mapped block of a regular, non-reserved file that is in use in the block bitmap and is neither
 * group metadata nor part of the journal.
 */
#include "storage/ext2_partition.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/rawdisk.h"
#include "span_reader.h"

namespace {

// Cap on the blocks of one ReadBlocks call, and the block count after which a read pauses.
constexpr uint64_t kMaxRunBlocks = 2048;
// Deeper extent trees do not exist (ext4 allows 5 levels below the root).
constexpr int kMaxExtentDepth = 5;
// i_block holds 12 direct and 3 indirect block pointers, or an extent header with its first
// entries when the inode uses extents.
constexpr size_t kInodeBlockArea = offsetof(Ext2InodeLayout, i_block);
constexpr size_t kInodeBlockAreaSize = sizeof(Ext2InodeLayout::i_block);

// b must not be 0; for example CeilDiv(2048, 512) is 4 and CeilDiv(2048, 4096) is 1.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b ? 1 : 0); }

// n = 1 counts as a power (base to the 0) and n = 0 does not; 49 with base 7 goes 49, 7, 1 and is
// a power.
bool IsPowerOf(uint64_t n, uint64_t base) {
  while (n > 1 && n % base == 0) n /= base;
  return n == 1;
}

}  // namespace

// Map blocks and extent nodes read during one lookup or one run, kept by tree
// level so that the next block of a run usually needs no read at all.
struct Ext2MapCache {
  // Level i holds the map or extent block last read at depth i of a lookup; a lookup that needs
  // the same block again reuses it without a read.
  struct Level {
    uint64_t block = 0;
    bool valid = false;
    std::vector<uint8_t> data;

    // Holds partition block k after this; false when it cannot be read.
    bool Load(Ext2Partition& partition, uint64_t k) {
      // valid is cleared before the read so that a failed read never leaves the old block number
      // claiming the new contents.
      if (valid && block == k) return true;
      valid = false;
      data.resize(static_cast<size_t>(partition.GetBlockSize()));
      if (partition.ReadBlock(k, data.data()) < 0) return false;
      block = k;
      valid = true;
      return true;
    }
  };
  Level levels[kMaxExtentDepth + 1];
};

uint32_t Ext2FileNode::GetFlags() const {
  return SpanReader(rawInode, sizeof rawInode).u32or0(offsetof(Ext2InodeLayout, i_flags));
}

// The partition is usable only when the drive is set, the sector size is at least 512, Mount
// succeeds and the root inode can be read; otherwise m_bMounted stays false and the scanner drops
// it.
Ext2Partition::Ext2Partition(uint64_t sectorCount, uint64_t firstSector, int sectorSize, Ext2DriveRef drive)
    : m_drive(std::move(drive)), m_nSectorSize(sectorSize), m_nSectorCount(sectorCount), m_nFirstSector(firstSector) {
  if (!m_drive || m_nSectorSize < 512) return;
  if (Mount() != 0) return;
  // Read without an owner reference because shared_from_this cannot be used while the constructor
  // is still running.
  Ext2FileNodePtr root = _ReadInodeNode(2, false);
  if (!root) {
    Ext2Log("Cannot read the root of %s \n", m_strName.c_str());
    return;
  }
  // 2 is the directory file type of ext2 directory entries; the root has no entry of its own to
  // supply it.
  root->nFileType = 2;
  m_pRoot = std::make_unique<Ext2FileNode>(*root);
  m_bMounted = true;
}

Ext2Partition::~Ext2Partition() = default;

int Ext2Partition::Mount() {
  const uint64_t ss = static_cast<uint64_t>(m_nSectorSize);
  // A sector count of 0 means the whole device from m_nFirstSector on, taken from the disk's
  // reported length.
  if (m_nSectorCount == 0) {
    // The whole device from the first sector on.
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (!DeviceIoControl(m_drive->GetHandle(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                         &returned, nullptr) ||
        length.Length <= 0)
      return -1;
    const uint64_t total = static_cast<uint64_t>(length.Length) / ss;
    if (total <= m_nFirstSector) return -1;
    m_nSectorCount = total - m_nFirstSector;
  }
  if (m_nSectorCount > UINT64_MAX / ss) return -1;
  const uint64_t partitionBytes = m_nSectorCount * ss;

  // 1. The superblock: 1024 bytes at byte 1024, in the whole sectors that cover it.
  const uint64_t s0 = 1024 / ss;
  // The superblock covers bytes 1024 to 2047. With 512-byte sectors s0 is 2 and s1 is 4, so two
  // sectors are read and the superblock starts at their byte 0; with 4096-byte sectors one sector
  // is read and it starts at byte 1024 of it.
  const uint64_t s1 = CeilDiv(2048, ss);
  std::vector<uint8_t> sectors(static_cast<size_t>((s1 - s0) * ss));
  int got = ReadSectors(m_drive->GetHandle(), sectors.data(), m_nFirstSector + s0, static_cast<int32_t>(s1 - s0),
                        m_nSectorSize);
  if (got < static_cast<int>(sectors.size())) return -1;
  SpanReader sb = SpanReader(sectors.data(), sectors.size()).sub(static_cast<size_t>(1024 - s0 * ss), 1024);

  if (sb.u16or0(offsetof(Ext2SuperBlockLayout, s_magic)) != kExt2Magic) {
    Ext2Log("Bad Super Block. The drive %s is not ext2 formatted.\n", m_strName.c_str());
    return -1;
  }
  m_nIncompat = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_feature_incompat));
  m_nRoCompat = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_feature_ro_compat));
  m_nCompat = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_feature_compat));
  // Revision 0 has no s_first_ino, so the default stays; otherwise the stored value cannot lower
  // the first usable inode below kExt2GoodOldFirstInode.
  if (sb.u32or0(offsetof(Ext2SuperBlockLayout, s_rev_level)) != 0)
    m_nFirstInode = std::max(kExt2GoodOldFirstInode, sb.u32or0(offsetof(Ext2SuperBlockLayout, s_first_ino)));
  m_nJournalInode = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_journal_inum));
  sb.bytes(offsetof(Ext2SuperBlockLayout, s_uuid), m_uuid.size(), m_uuid.data());
  if (m_nIncompat & kExt2IncompatCompression)
    Ext2Log("File system compression is used which is not supported.\n");

  const uint32_t logBlock = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_log_block_size));
  m_nInodesPerGroup = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_inodes_per_group));
  m_nBlocksPerGroup = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_blocks_per_group));
  // Revision 0 inodes are always 128 bytes; later revisions store their size.
  m_nInodeSize = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_rev_level)) == 0
                     ? 128
                     : sb.u16or0(offsetof(Ext2SuperBlockLayout, s_inode_size));
  // Block sizes run from 1 KiB to 64 KiB and are never below a sector.
  if (logBlock > 6 || (1024u << logBlock) < ss) {
    Ext2Log("Bad Super Block. Block size of %s not supported.\n", m_strName.c_str());
    return -1;
  }
  // logBlock 0 gives 1024 and 6 gives 65536. A block is never smaller than a sector, so a block
  // always spans a whole number of sectors, at least one.
  m_nBlockSize = static_cast<int>(1024u << logBlock);
  Ext2Log("Block size %d, inp %d, inodesize %d\n", m_nBlockSize, static_cast<int>(m_nInodesPerGroup),
          static_cast<int>(m_nInodeSize));
  const uint64_t bs = static_cast<uint64_t>(m_nBlockSize);

  // The block bitmap holds one bit per allocation unit: a block, or with
  // bigalloc a cluster of 2^n blocks, and a group spans its clusters' blocks.
  uint64_t unitsPerGroup = m_nBlocksPerGroup;
  if (m_nRoCompat & kExt4RoCompatBigalloc) {
    const uint32_t logCluster = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_log_cluster_size));
    const uint64_t clustersPerGroup = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_clusters_per_group));
    // The shift is the number of blocks per cluster as a power of 2, and clusters per group
    // shifted by it must give exactly the blocks per group: 2048 clusters of 16 blocks give 32768.
    if (logCluster < logBlock || logCluster - logBlock > 16 ||
        (clustersPerGroup << (logCluster - logBlock)) != m_nBlocksPerGroup) {
      Ext2Log("Bad Super Block. Cluster layout of %s is damaged.\n", m_strName.c_str());
      return -1;
    }
    unitsPerGroup = clustersPerGroup;
    m_nClusterShift = logCluster - logBlock;
  }
  // One bitmap block has 8 * bs bits, so a group cannot hold more allocation units or inodes than
  // that; the inode size must be a power of 2 from 128 up to a block.
  if (m_nBlocksPerGroup == 0 || m_nInodesPerGroup == 0 || unitsPerGroup > 8 * bs ||
      m_nInodesPerGroup > 8 * bs || m_nInodeSize < 128 || m_nInodeSize > bs || !IsPowerOf(m_nInodeSize, 2)) {
    Ext2Log("Bad Super Block. Group layout of %s is damaged.\n", m_strName.c_str());
    return -1;
  }
  if (m_nIncompat & kExt2IncompatMetaBg) {
    Ext2Log("Bad Super Block. meta_bg on %s is not supported.\n", m_strName.c_str());
    return -1;
  }
  m_nDescSize = 32;
  if (m_nIncompat & kExt4Incompat64Bit) {
    m_nDescSize = sb.u16or0(offsetof(Ext2SuperBlockLayout, s_desc_size));
    if (m_nDescSize < 32 || m_nDescSize > 1024 || !IsPowerOf(m_nDescSize, 2)) {
      Ext2Log("Bad Super Block. Descriptor size %u not supported.\n", static_cast<unsigned>(m_nDescSize));
      return -1;
    }
  }
  // The high half of the block count exists only on 64-bit file systems.
  m_nBlocksCount = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_blocks_count_lo));
  if (m_nIncompat & kExt4Incompat64Bit)
    m_nBlocksCount |= static_cast<uint64_t>(sb.u32or0(offsetof(Ext2SuperBlockLayout, s_blocks_count_hi))) << 32;
  m_nFirstDataBlock = sb.u32or0(offsetof(Ext2SuperBlockLayout, s_first_data_block));
  m_nReservedGdtBlocks = sb.u16or0(offsetof(Ext2SuperBlockLayout, s_reserved_gdt_blocks));
  m_nPartitionBlocks = partitionBytes / bs;

  // The file system must fit its partition, and the groups the blocks.
  if (m_nBlocksCount <= m_nFirstDataBlock || m_nBlocksCount > m_nPartitionBlocks) {
    Ext2Log("Bad Super Block. The file system does not fit the partition %s.\n", m_strName.c_str());
    return -1;
  }
  // For example 1,000,000 blocks from first data block 0 in groups of 32768 give 31 groups; 31
  // descriptors of 32 bytes take 992 bytes, one 4 KiB block.
  const uint64_t groups = CeilDiv(m_nBlocksCount - m_nFirstDataBlock, m_nBlocksPerGroup);
  const uint64_t descBytes = groups * m_nDescSize;
  // With 1 KiB blocks the superblock fills block 1, so the table starts at block 2; with larger
  // blocks the superblock sits inside block 0 and the table starts at block 1.
  const uint64_t descFirst = bs == 1024 ? 2 : 1;
  const uint64_t descBlocks = CeilDiv(descBytes, bs);
  // Without meta_bg the whole descriptor table lies in group 0: a table that
  // cannot fit there comes from a damaged group count, not from a real card.
  if (groups > UINT32_MAX || descFirst + descBlocks > m_nBlocksCount ||
      descFirst + descBlocks > static_cast<uint64_t>(m_nFirstDataBlock) + m_nBlocksPerGroup) {
    Ext2Log("Bad Super Block. The file system does not fit the partition %s.\n", m_strName.c_str());
    return -1;
  }
  m_nGroupCount = static_cast<uint32_t>(groups);

  std::vector<uint8_t> buffer;
  try {
    m_descTable.assign(static_cast<size_t>(descBytes), 0);
  } catch (const std::bad_alloc&) {
    Ext2Log("Not enough Memory: mount: desc: Exiting\n");
    return -1;
  }
  try {
    buffer.assign(static_cast<size_t>(descBlocks * bs), 0);
  } catch (const std::bad_alloc&) {
    Ext2Log("Not enough Memory: mount: tmpbuf: Exiting\n");
    m_descTable.clear();
    return -1;
  }
  // Whole blocks are read into the scratch buffer and only the table's own bytes are kept, so
  // m_descTable is exactly groups * m_nDescSize long.
  for (uint64_t i = 0; i < descBlocks; ++i) {
    if (ReadBlock(descFirst + i, buffer.data() + i * bs) < 0) return -1;
  }
  std::memcpy(m_descTable.data(), buffer.data(), static_cast<size_t>(descBytes));
  return 0;
}

uint64_t Ext2Partition::_DescField(uint32_t group, size_t loOffset, size_t hiOffset) const {
  SpanReader d = SpanReader(m_descTable.data(), m_descTable.size())
                     .sub(static_cast<size_t>(group) * m_nDescSize, m_nDescSize);
  uint64_t v = d.u32or0(loOffset);
  // Only descriptors of 64 bytes or more carry the high 32 bits of a block number.
  if (m_nDescSize >= 64) v |= static_cast<uint64_t>(d.u32or0(hiOffset)) << 32;
  return v;
}

Ext2FileNodePtr Ext2Partition::ReadInode(uint32_t inode) { return _ReadInodeNode(inode, true); }

// m_inodeCache holds one block of an inode table and m_nCachedBlock says which; the mutex keeps
// threads from reading into it or from it at the same time. Inode numbers start at 1, so inode n
// sits at index n - 1 of its group's table.
Ext2FileNodePtr Ext2Partition::_ReadInodeNode(uint32_t inode, bool withOwner) {
  std::lock_guard<std::mutex> guard(m_inodeCacheLock);
  const uint32_t index = inode ? inode - 1 : 0;
  if (m_inodeCache.empty()) {
    try {
      m_inodeCache.assign(static_cast<size_t>(m_nBlockSize), 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const uint32_t group = index / m_nInodesPerGroup;
  if (group >= m_nGroupCount) {
    Ext2Log("Error Reading Inode %X. Invalid Inode Number\n", inode);
    return nullptr;
  }
  // For example with 8192 inodes per group and 256-byte inodes, inode 8200 is index 8199: group 1,
  // byte 7 * 256 = 1792 of that group's table, which is block 0 of the table with 4 KiB blocks.
  const uint64_t byte = static_cast<uint64_t>(index % m_nInodesPerGroup) * m_nInodeSize;
  const uint64_t table = _DescField(group, offsetof(Ext2GroupDescLayout, bg_inode_table_lo),
                                    offsetof(Ext2GroupDescLayout, bg_inode_table_hi));
  const uint64_t block = byte / static_cast<uint64_t>(m_nBlockSize) + table;
  if (block != m_nCachedBlock) {
    // Marked empty before the read, so a failed read is never taken for the cached block.
    m_nCachedBlock = UINT64_MAX;
    if (ReadBlock(block, m_inodeCache.data()) < 0) {
      Ext2Log("Disk read failed\n");
      return nullptr;
    }
  }
  Ext2FileNodePtr node;
  try {
    node = std::make_shared<Ext2FileNode>();
  } catch (const std::bad_alloc&) {
    Ext2Log("Allocation of File Failed. \n");
    return nullptr;
  }
  node->nInode = inode;
  node->pOwner = this;
  // A node with an owner reference keeps its partition alive for as long as the node lives.
  if (withOwner) node->spOwner = shared_from_this();
  SpanReader cache(m_inodeCache.data(), m_inodeCache.size());
  if (!cache.bytes(static_cast<size_t>(byte % static_cast<uint64_t>(m_nBlockSize)), sizeof node->rawInode,
                   node->rawInode))
    return nullptr;
  SpanReader raw(node->rawInode, sizeof node->rawInode);
  // The size joins the low 32 bits with the high 32 bits of the inode.
  node->nSize = raw.u32or0(offsetof(Ext2InodeLayout, i_size_lo)) |
                (static_cast<uint64_t>(raw.u32or0(offsetof(Ext2InodeLayout, i_size_high))) << 32);
  if (node->nSize == 0) Ext2Log("Inode %d with file size 0\n", static_cast<int>(inode));
  // Set only once the node has been copied out, so a failure after the read leaves the cache
  // marked empty and the next call reads again.
  m_nCachedBlock = block;
  return node;
}

// The cursor belongs to the caller and must be handed to CloseDir; nullptr comes back for a null
// directory or a failed allocation.
Ext2DirCursor* Ext2Partition::OpenDir(const Ext2FileNode* dir) {
  if (!dir) return nullptr;
  auto* cursor = new (std::nothrow) Ext2DirCursor;
  if (cursor) cursor->pDir = dir;
  return cursor;
}

void Ext2Partition::CloseDir(Ext2DirCursor* cursor) { delete cursor; }

// Each call returns the next live entry as a node carrying its name and directory file type, or
// nullptr once the walk has ended. The cursor keeps the current block, the offset of the entry
// last returned (nEntry), the bytes of records consumed and the next logical block to read.
Ext2FileNodePtr Ext2Partition::ReadDir(Ext2DirCursor* cursor) {
  if (!cursor || !cursor->pDir || cursor->bEnded) return nullptr;
  const Ext2FileNode* dir = cursor->pDir;
  // However the walk ends, it stays ended: a further call must not start the
  // last block over.
  auto ended = [cursor]() -> Ext2FileNodePtr {
    cursor->bEnded = true;
    return nullptr;
  };
  const size_t bs = static_cast<size_t>(m_nBlockSize);
  // The first call reads the directory's first block.
  if (cursor->block.empty()) {
    cursor->block.assign(bs, 0);
    if (!_ReadDirBlock(cursor)) return ended();
  }
  SpanReader block(cursor->block.data(), cursor->block.size());
  for (;;) {
    if (!cursor->bHaveEntry) {
      cursor->nEntry = 0;
      cursor->bHaveEntry = true;
    } else {
      // Steps past the entry returned last time by its record length; leaving the block ends the
      // walk once the records consumed cover the directory's size, and otherwise loads the next
      // block.
      cursor->nEntry += block.u16or0(cursor->nEntry + offsetof(Ext2DirEntryLayout, rec_len));
      if (cursor->nEntry >= bs) {
        cursor->bHaveEntry = false;
        if (cursor->nConsumed >= dir->nSize) return ended();
        if (!_ReadDirBlock(cursor)) return ended();
        cursor->nEntry = 0;
        cursor->bHaveEntry = true;
      }
    }
    const size_t at = cursor->nEntry;
    uint32_t inode = 0;
    uint16_t recLen = 0;
    uint8_t nameLen = 0, fileType = 0;
    // A record must hold its header and name and stay inside the block; a
    // damaged one ends the walk (a length of 0 would never advance).
    if (!block.u32le(at, &inode) || !block.u16le(at + 4, &recLen) || !block.u8(at + 6, &nameLen) ||
        !block.u8(at + 7, &fileType) || recLen < sizeof(Ext2DirEntryLayout) || !block.has(at, recLen) ||
        sizeof(Ext2DirEntryLayout) + nameLen > recLen) {
      Ext2Log("Damaged directory entry in inode %u block %llu\n", dir->nInode,
              static_cast<unsigned long long>(cursor->nNextBlock - 1));
      return ended();
    }
    cursor->nConsumed += recLen;
    // Inode 0 marks an unused record, which is skipped but still counts toward the bytes consumed.
    if (inode == 0) continue;
    std::string name(reinterpret_cast<const char*>(cursor->block.data() + at + 8), nameLen);
    // "." and ".." are skipped so a walk never returns the directory itself or its parent.
    if (name == "." || name == "..") continue;
    // An entry whose inode cannot be read ends the whole walk rather than being skipped.
    Ext2FileNodePtr node = ReadInode(inode);
    if (!node) {
      Ext2Log("Error reading Inode %d parent inode %d.\n", static_cast<int>(inode), static_cast<int>(dir->nInode));
      return ended();
    }
    node->nFileType = fileType;
    node->strName = std::move(name);
    return node;
  }
}

// nNextBlock moves on before the lookup, so each block is tried at most once by a cursor. visited
// collects the physical blocks already read: a directory whose map names the same block twice ends
// there instead of repeating it. A logical block past the directory's size, or a mapping error,
// ends the walk.
bool Ext2Partition::_ReadDirBlock(Ext2DirCursor* cursor) {
  const uint64_t logical = cursor->nNextBlock++;
  uint64_t physical = 0;
  switch (_Map(cursor->pDir, logical, &physical, nullptr, nullptr)) {
    case MapKind::kMapped:
      if (!cursor->visited.insert(physical).second) {
        Ext2Log("Damaged directory entry in inode %u block %llu\n", cursor->pDir->nInode,
                static_cast<unsigned long long>(logical));
        return false;
      }
      return ReadBlock(physical, cursor->block.data()) >= 0;
    case MapKind::kHole:
      // Zeros: the walk ends at the empty record that follows.
      std::fill(cursor->block.begin(), cursor->block.end(), 0);
      return true;
    default:
      return false;
  }
}

// Reads one file-system block as its sectors; the block must lie inside the partition, and
// anything short of a full block is a failure. Returns the block size on success.
int Ext2Partition::ReadBlock(uint64_t block, void* buffer) {
  if (!buffer || block >= m_nPartitionBlocks) {
    Ext2Log("Block %llu lies outside the partition %s\n", static_cast<unsigned long long>(block),
            m_strName.c_str());
    return -1;
  }
  const int spb = m_nBlockSize / m_nSectorSize;
  int result = ReadSectors(m_drive->GetHandle(), buffer, m_nFirstSector + block * spb, spb, m_nSectorSize);
  if (result < 0) {
    Ext2Log("error, ret = %d\n", result);
    return -1;
  }
  if (result < m_nBlockSize) {
    Ext2Log("error, ret = %d\n", result);
    return -1;
  }
  return result;
}

int Ext2Partition::ReadBlocks(uint64_t first, uint64_t count, void* buffer) {
  // count must be 1 to kMaxRunBlocks and the whole run must lie inside the partition.
  if (!buffer || count == 0 || count > kMaxRunBlocks || first >= m_nPartitionBlocks ||
      count > m_nPartitionBlocks - first)
    return -1;
  const uint64_t spb = static_cast<uint64_t>(m_nBlockSize / m_nSectorSize);
  // The pause that leaves the reader to other users follows every full run's
  // worth of blocks: a fragmented file read in runs of a few blocks would
  // otherwise spend its time pausing.
  const bool pause = m_nBlocksSincePause.fetch_add(count) + count >= kMaxRunBlocks;
  if (pause) m_nBlocksSincePause = 0;
  int result = pause ? ReadSectorsAndSleep(m_drive->GetHandle(), buffer, m_nFirstSector + first * spb,
                                           static_cast<int32_t>(count * spb), m_nSectorSize)
                     : ReadSectors(m_drive->GetHandle(), buffer, m_nFirstSector + first * spb,
                                   static_cast<int32_t>(count * spb), m_nSectorSize);
  if (result < 0) return -1;
  // A short transfer counts whole blocks only.
  return result - result % m_nBlockSize;
}

// Besides the partition's end, a write must also stay inside the file system's own block count.
int Ext2Partition::WriteBlock(uint64_t block, const void* data) {
  if (!data || block >= m_nPartitionBlocks || block >= m_nBlocksCount) {
    Ext2Log("Block %llu lies outside the partition %s\n", static_cast<unsigned long long>(block),
            m_strName.c_str());
    return -1;
  }
  const int spb = m_nBlockSize / m_nSectorSize;
  int result = WriteSectors(m_drive->GetHandle(), data, m_nFirstSector + block * spb, spb, m_nSectorSize);
  // A block that lies past the end of the drive is written short or not at
  // all: that is a failed write, not a smaller success.
  if (result < m_nBlockSize) {
    Ext2Log("error, ret = %d\n", result);
    return -1;
  }
  return result;
}

// The number of blocks the file's size covers, rounded up; a size of 0 gives 0 blocks.
uint64_t Ext2Partition::_FileBlockCount(const Ext2FileNode* node) const {
  return CeilDiv(node->nSize, static_cast<uint64_t>(m_nBlockSize));
}

// Walks an extent tree node: a 12-byte header with the magic at 0, the entry count at 2 and the
// depth at 6, then 12-byte entries. Leaves map a range of logical blocks to a physical start, and
// index entries point to the child node that covers logical blocks from their ei_block on.
// contiguous receives the blocks left in the found extent from block on, counting block.
Ext2Partition::MapKind Ext2Partition::_ExtentLookup(const uint8_t* treeNode, size_t treeSize, uint64_t block,
                                                    int level, uint64_t* physical, uint64_t* contiguous,
                                                    Ext2MapCache* cache) {
  SpanReader tree(treeNode, treeSize);
  const uint16_t magic = tree.u16or0(0);
  if (magic != kExt4ExtentMagic) {
    Ext2Log("Invalid magic in Extent Header: %X\n", magic);
    return MapKind::kError;
  }
  const uint16_t entries = tree.u16or0(2);
  const uint16_t depth = tree.u16or0(6);
  // The entry count must fit the node's bytes: the inode's i_block area has room for 4 entries
  // after the header.
  if (depth > kMaxExtentDepth || level > kMaxExtentDepth || entries > (treeSize - 12) / 12) {
    Ext2Log("Damaged extent node (depth %u, %u entries)\n", static_cast<unsigned>(depth),
            static_cast<unsigned>(entries));
    return MapKind::kError;
  }
  if (depth == 0) {
    for (uint16_t i = 0; i < entries; ++i) {
      SpanReader e = tree.sub(12 + 12u * i, 12);
      const uint64_t first = e.u32or0(offsetof(Ext2ExtentLayout, ee_block));
      const uint16_t len = e.u16or0(offsetof(Ext2ExtentLayout, ee_len));
      // A length above 32768 marks an unwritten extent whose real length is len - 32768: len 32778
      // covers 10 blocks.
      const uint64_t n = len <= 32768 ? len : len - 32768u;
      if (block < first || block >= first + n) continue;
      // Unwritten (preallocated) blocks hold stale bytes: they read as zeros.
      if (len > 32768) return MapKind::kHole;
      const uint64_t start = (static_cast<uint64_t>(e.u16or0(offsetof(Ext2ExtentLayout, ee_start_hi))) << 32) |
                             e.u32or0(offsetof(Ext2ExtentLayout, ee_start_lo));
      *physical = start + (block - first);
      if (contiguous) *contiguous = first + n - block;
      return MapKind::kMapped;
    }
    // A block no leaf covers has no disk block and reads as zeros.
    return MapKind::kHole;
  }
  int chosen = -1;
  for (uint16_t i = 0; i < entries; ++i) {
    // Entries are kept in ascending order, so the last one starting at or before the block is the
    // child covering it; a block before the first entry is a hole.
    if (tree.u32or0(12 + 12u * i + offsetof(Ext2ExtentIdxLayout, ei_block)) <= block) chosen = i;
  }
  if (chosen < 0) return MapKind::kHole;
  SpanReader idx = tree.sub(12 + 12u * chosen, 12);
  const uint64_t child = (static_cast<uint64_t>(idx.u16or0(offsetof(Ext2ExtentIdxLayout, ei_leaf_hi))) << 32) |
                         idx.u32or0(offsetof(Ext2ExtentIdxLayout, ei_leaf_lo));
  Ext2MapCache local;
  Ext2MapCache* c = cache ? cache : &local;
  // The child is kept in the cache at the level below this one, clamped to the last level.
  Ext2MapCache::Level& slot = c->levels[level + 1 <= kMaxExtentDepth ? level + 1 : kMaxExtentDepth];
  if (!slot.Load(*this, child)) return MapKind::kError;
  // Child nodes sit exactly one level lower.
  if (SpanReader(slot.data.data(), slot.data.size()).u16or0(6) != depth - 1 &&
      SpanReader(slot.data.data(), slot.data.size()).u16or0(0) == kExt4ExtentMagic) {
    Ext2Log("Damaged extent node (depth %u, %u entries)\n", static_cast<unsigned>(depth),
            static_cast<unsigned>(entries));
    return MapKind::kError;
  }
  return _ExtentLookup(slot.data.data(), slot.data.size(), block, level + 1, physical, contiguous, c);
}

// The first 12 blocks are mapped directly by i_block; the next p by the single indirect block,
// then p * p by the double and p * p * p by the triple indirect block. With 4 KiB blocks p is
// 1024, so block 5000 is double indirect: 5000 - 12 - 1024 = 3964 gives slot 3 in the first map
// block and slot 892 in the second.
Ext2Partition::MapKind Ext2Partition::_BlockMapLookup(const Ext2FileNode* node, uint64_t block,
                                                      uint64_t* physical, Ext2MapCache* cache) {
  SpanReader raw(node->rawInode, sizeof node->rawInode);
  const uint64_t p = static_cast<uint64_t>(m_nBlockSize) / 4;
  uint32_t entry = 0;
  int levels = 0;
  uint64_t slots[3] = {0, 0, 0};
  if (block < 12) {
    entry = raw.u32or0(kInodeBlockArea + 4 * block);
  } else if (block - 12 < p) {
    entry = raw.u32or0(kInodeBlockArea + 4 * 12);
    levels = 1;
    slots[0] = block - 12;
  } else if (block - 12 - p < p * p) {
    const uint64_t m = block - 12 - p;
    entry = raw.u32or0(kInodeBlockArea + 4 * 13);
    levels = 2;
    slots[0] = m / p;
    slots[1] = m % p;
  } else if (block - 12 - p - p * p < p * p * p) {
    const uint64_t m = block - 12 - p - p * p;
    entry = raw.u32or0(kInodeBlockArea + 4 * 14);
    levels = 3;
    slots[0] = m / (p * p);
    slots[1] = (m / p) % p;
    slots[2] = m % p;
  } else {
    return MapKind::kError;
  }
  Ext2MapCache local;
  Ext2MapCache* c = cache ? cache : &local;
  for (int level = 0; level < levels; ++level) {
    // A zero pointer at any level means no disk block for this part of the file, read as a hole.
    if (entry == 0) return MapKind::kHole;
    Ext2MapCache::Level& slot = c->levels[level];
    if (!slot.Load(*this, entry)) return MapKind::kError;
    entry = SpanReader(slot.data.data(), slot.data.size()).u32or0(static_cast<size_t>(4 * slots[level]));
  }
  if (entry == 0) return MapKind::kHole;
  *physical = entry;
  return MapKind::kMapped;
}

// Every data access goes through here: the node must belong to this partition, must not keep its
// data inline, and the block must lie inside the file's size. contiguous is preset to 1, so
// block-mapped files advance one block at a time.
Ext2Partition::MapKind Ext2Partition::_Map(const Ext2FileNode* node, uint64_t block, uint64_t* physical,
                                           uint64_t* contiguous, Ext2MapCache* cache) {
  if (contiguous) *contiguous = 1;
  if (!node || node->pOwner != this) return MapKind::kError;
  const uint32_t flags = node->GetFlags();
  if (flags & kExt4InodeInlineData) {
    Ext2Log("Inode %u keeps its data inline, which is not supported\n", node->nInode);
    return MapKind::kError;
  }
  if (block >= _FileBlockCount(node)) return MapKind::kError;
  MapKind kind;
  if (flags & kExt4InodeExtents) {
    kind = _ExtentLookup(node->rawInode + kInodeBlockArea, kInodeBlockAreaSize, block, 0, physical, contiguous,
                         cache);
  } else {
    kind = _BlockMapLookup(node, block, physical, cache);
  }
  // A mapped block of 0 or beyond the file system's end is treated as damage.
  if (kind == MapKind::kMapped && (*physical == 0 || *physical >= m_nBlocksCount)) {
    Ext2Log("Block %llu of inode %u lies outside the partition %s\n", static_cast<unsigned long long>(*physical),
            node->nInode, m_strName.c_str());
    return MapKind::kError;
  }
  return kind;
}

// Returns 0 for a hole and for an error alike; node is only checked for null.
uint64_t Ext2Partition::ExtentToPhysical(const Ext2FileNode* node, const uint8_t* treeNode, size_t treeSize,
                                         uint64_t block) {
  uint64_t physical = 0;
  if (!node || !treeNode) return 0;
  return _ExtentLookup(treeNode, treeSize, block, 0, &physical, nullptr, nullptr) == MapKind::kMapped ? physical
                                                                                                      : 0;
}

uint64_t Ext2Partition::ExtentMapOfInode(const Ext2FileNode* node, uint64_t block) {
  if (!node) return 0;
  return ExtentToPhysical(node, node->rawInode + kInodeBlockArea, kInodeBlockAreaSize, block);
}

// Unlike _Map, this neither checks the file's size nor the range of the resulting block; 0 means
// hole or error.
uint32_t Ext2Partition::BlockMapToPhysical(const Ext2FileNode* node, uint32_t block) {
  uint64_t physical = 0;
  if (!node) return 0;
  return _BlockMapLookup(node, block, &physical, nullptr) == MapKind::kMapped ? static_cast<uint32_t>(physical)
                                                                              : 0;
}

// A hole is filled with zeros and reported as a full block read.
int Ext2Partition::ReadDataBlock(const Ext2FileNode* node, uint64_t block, void* buffer) {
  if (!buffer) return -1;
  uint64_t physical = 0;
  switch (_Map(node, block, &physical, nullptr, nullptr)) {
    case MapKind::kHole:
      std::memset(buffer, 0, static_cast<size_t>(m_nBlockSize));
      return m_nBlockSize;
    case MapKind::kMapped:
      return ReadBlock(physical, buffer);
    default:
      return -1;
  }
}

bool Ext2Partition::_GroupHasSuperBlock(uint64_t group) const {
  if (!(m_nRoCompat & kExt2RoCompatSparseSuper)) return true;
  // With sparse_super only groups 0, 1 and powers of 3, 5 and 7 keep a superblock copy: group 25
  // does, group 10 does not.
  return group <= 1 || IsPowerOf(group, 3) || IsPowerOf(group, 5) || IsPowerOf(group, 7);
}

bool Ext2Partition::_IsMetadataBlock(uint64_t block) const {
  // Every block up to and including the first data block is treated as metadata.
  if (block <= m_nFirstDataBlock) return true;
  const uint64_t bs = static_cast<uint64_t>(m_nBlockSize);
  const uint64_t group = (block - m_nFirstDataBlock) / m_nBlocksPerGroup;
  const uint64_t groupStart = m_nFirstDataBlock + group * m_nBlocksPerGroup;
  if (_GroupHasSuperBlock(group)) {
    // Superblock copy, descriptor table copy and the blocks reserved for it
    // to grow. The first table always follows the superblock at byte 1024,
    // which with 1 KiB blocks is block 1 even when group 0 starts at block 0.
    const uint64_t descBlocks = CeilDiv(static_cast<uint64_t>(m_nGroupCount) * m_nDescSize, bs);
    // For example with 1 KiB blocks and first data block 1, group 0 starts at block 1 and its
    // table at block 2; with 4 KiB blocks group 0 starts at block 0 and its table at block 1.
    const uint64_t tableStart = group == 0 ? std::max<uint64_t>(groupStart + 1, bs == 1024 ? 2 : 1) : groupStart + 1;
    if (block < tableStart + descBlocks + m_nReservedGdtBlocks) return true;
  }
  const uint64_t tableBlocks = CeilDiv(static_cast<uint64_t>(m_nInodesPerGroup) * m_nInodeSize, bs);
  // Each group's bitmaps and inode table can lie anywhere, so every group is checked on each call.
  for (uint32_t g = 0; g < m_nGroupCount; ++g) {
    const uint64_t blockBitmap = _DescField(g, offsetof(Ext2GroupDescLayout, bg_block_bitmap_lo),
                                            offsetof(Ext2GroupDescLayout, bg_block_bitmap_hi));
    const uint64_t inodeBitmap = _DescField(g, offsetof(Ext2GroupDescLayout, bg_inode_bitmap_lo),
                                            offsetof(Ext2GroupDescLayout, bg_inode_bitmap_hi));
    const uint64_t table = _DescField(g, offsetof(Ext2GroupDescLayout, bg_inode_table_lo),
                                      offsetof(Ext2GroupDescLayout, bg_inode_table_hi));
    if (block == blockBitmap || block == inodeBitmap || (block >= table && block - table < tableBlocks)) return true;
  }
  return false;
}

// Returns 1 when the block's allocation bit is set, 0 when it is clear, and -1 when the group or
// its bitmap cannot be read. Blocks before the first data block count as in use.
int Ext2Partition::_BlockInUse(uint64_t block) {
  if (block < m_nFirstDataBlock) return 1;
  const uint64_t group = (block - m_nFirstDataBlock) / m_nBlocksPerGroup;
  if (group >= m_nGroupCount) return -1;
  const uint32_t g = static_cast<uint32_t>(group);
  // A group whose bitmap was never initialised holds no data block yet.
  const uint16_t flags = SpanReader(m_descTable.data(), m_descTable.size())
                             .u16or0(static_cast<size_t>(g) * m_nDescSize + offsetof(Ext2GroupDescLayout, bg_flags));
  // The uninitialised flag is honoured only when descriptors carry checksums.
  if ((m_nRoCompat & (kExt4RoCompatGdtCsum | kExt4RoCompatMetadataCsum)) && (flags & kExt4BgBlockUninit)) return 0;
  const uint64_t bitmap = _DescField(g, offsetof(Ext2GroupDescLayout, bg_block_bitmap_lo),
                                     offsetof(Ext2GroupDescLayout, bg_block_bitmap_hi));
  std::vector<uint8_t> bits(static_cast<size_t>(m_nBlockSize));
  if (bitmap == 0 || bitmap >= m_nBlocksCount || ReadBlock(bitmap, bits.data()) < 0) return -1;
  // With bigalloc one bit covers a cluster: with a shift of 4, block 35 of a group is bit 2.
  const uint64_t unit = ((block - m_nFirstDataBlock) % m_nBlocksPerGroup) >> m_nClusterShift;
  uint8_t byte = 0;
  if (!SpanReader(bits.data(), bits.size()).u8(static_cast<size_t>(unit / 8), &byte)) return -1;
  return (byte >> (unit % 8)) & 1;
}

// Collects, once, every physical block of the journal inode's data and of the map blocks that
// locate it. m_nJournalState is 0 before the first attempt, 1 once loaded and -1 after a failure;
// it is set to -1 first so any early return leaves the failure recorded, and a failed load is not
// retried.
bool Ext2Partition::_LoadJournalBlocks() {
  std::lock_guard<std::mutex> guard(m_journalLock);
  if (m_nJournalState != 0) return m_nJournalState > 0;
  m_nJournalState = -1;
  // A file system without a journal counts as loaded, with nothing to protect.
  if (!(m_nCompat & kExt3CompatHasJournal) || m_nJournalInode == 0) {
    m_nJournalState = 1;
    return true;
  }
  Ext2FileNodePtr journal = _ReadInodeNode(m_nJournalInode, false);
  if (!journal) return false;
  const uint64_t blocks = _FileBlockCount(journal.get());
  if (blocks > m_nBlocksCount) return false;
  Ext2MapCache cache;
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  for (uint64_t b = 0; b < blocks;) {
    uint64_t physical = 0, contiguous = 1;
    const MapKind kind = _Map(journal.get(), b, &physical, &contiguous, &cache);
    if (kind == MapKind::kError) return false;
    // The map blocks read for this lookup belong to the journal too.
    for (const auto& level : cache.levels)
      if (level.valid) m_journalMapBlocks.insert(level.block);
    if (kind == MapKind::kHole) {
      ++b;
      continue;
    }
    // The run is clamped to the journal's own blocks and to at least 1, then joined to the
    // previous run when it begins where that one ends.
    contiguous = std::max<uint64_t>(1, std::min(contiguous, blocks - b));
    if (!runs.empty() && runs.back().second == physical)
      runs.back().second += contiguous;
    else
      runs.emplace_back(physical, physical + contiguous);
    b += contiguous;
  }
  // Runs are half-open ranges [start, end) sorted by start, for the binary search in
  // _IsJournalBlock.
  std::sort(runs.begin(), runs.end());
  m_journalRuns = std::move(runs);
  m_nJournalState = 1;
  return true;
}

bool Ext2Partition::_IsJournalBlock(uint64_t block) {
  if (m_journalMapBlocks.count(block)) return true;
  // upper_bound with (block, UINT64_MAX) finds the first run starting after block, so the run
  // before it is the only one that can contain it: with runs [100,200) and [500,600), block 150
  // falls in [100,200) and block 300 in none.
  auto it = std::upper_bound(m_journalRuns.begin(), m_journalRuns.end(),
                             std::make_pair(block, UINT64_MAX));
  return it != m_journalRuns.begin() && block < std::prev(it)->second;
}

int Ext2Partition::WriteDataBlock(const Ext2FileNode* node, uint64_t block, const void* data) {
  if (!data) return -1;
  return _WriteDataBlock(node, block, data);
}

int Ext2Partition::CheckDataBlockWrite(const Ext2FileNode* node, uint64_t block) {
  return _WriteDataBlock(node, block, nullptr);
}

// With data null nothing is written, and the result tells whether a write would be allowed. The
// checks run from cheapest to dearest: inode number, file type, journal recovery flag, the
// mapping, then journal, metadata and bitmap lookups.
int Ext2Partition::_WriteDataBlock(const Ext2FileNode* node, uint64_t block, const void* data) {
  if (!node) return -1;
  // The journal, the resize inode and the other reserved inodes are the file
  // system's own, whatever their mode says.
  if (node->nInode < m_nFirstInode) {
    Ext2Log("Inode %u is reserved by the file system; writing refused\n", node->nInode);
    return -1;
  }
  // Only a regular file's data is overwritten: a directory's blocks hold the
  // file system's own records, and a short symlink keeps text, not block numbers.
  if (!node->IsRegular()) {
    Ext2Log("Inode %u is not a regular file; writing refused\n", node->nInode);
    return -1;
  }
  if (m_nIncompat & kExt3IncompatRecover) {
    Ext2Log("The journal of %s needs recovery; writing refused\n", m_strName.c_str());
    return -1;
  }
  uint64_t physical = 0;
  const MapKind kind = _Map(node, block, &physical, nullptr, nullptr);
  if (kind != MapKind::kMapped) {
    if (kind == MapKind::kHole)
      Ext2Log("Block %llu of inode %u has no disk block; writing refused\n",
              static_cast<unsigned long long>(block), node->nInode);
    return -1;
  }
  // The journal is mapped on the first write attempt, not at mount.
  if (!_LoadJournalBlocks()) {
    Ext2Log("The journal of %s cannot be mapped; writing refused\n", m_strName.c_str());
    return -1;
  }
  if (_IsMetadataBlock(physical) || _IsJournalBlock(physical)) {
    Ext2Log("Block %llu of inode %u is file system metadata; writing refused\n",
            static_cast<unsigned long long>(physical), node->nInode);
    return -1;
  }
  // A block the bitmap calls free belongs to no file as far as the file
  // system knows: a damaged inode points there, and it may be handed out
  // (or already be) someone else's.
  const int inUse = _BlockInUse(physical);
  if (inUse <= 0) {
    Ext2Log(inUse == 0 ? "Block %llu of inode %u is free in the block bitmap; writing refused\n"
                       : "The block bitmap for block %llu of inode %u cannot be read; writing refused\n",
            static_cast<unsigned long long>(physical), node->nInode);
    return -1;
  }
  if (data) return WriteBlock(physical, data);
  // The check-only path returns the block size for a block that could be written.
  return physical < m_nPartitionBlocks && physical < m_nBlocksCount ? m_nBlockSize : -1;
}

// Reads from logical block first as many blocks as one contiguous stretch of disk allows, at most
// max and kMaxRunBlocks and never past the file's end. *count receives the blocks read and the
// return value their bytes; count must not be null.
int Ext2Partition::ReadDataRun(const Ext2FileNode* node, uint64_t first, uint64_t max, void* buffer,
                               uint64_t* count) {
  if (count) *count = 0;
  if (!node || !buffer || !count) return -1;
  max = std::min(max, kMaxRunBlocks);
  const uint64_t fileBlocks = _FileBlockCount(node);
  if (first >= fileBlocks) return -1;
  max = std::min(max, fileBlocks - first);
  if (max == 0) return -1;
  // One cache serves all lookups of the run, so consecutive blocks under the same map or extent
  // block cost no extra read.
  Ext2MapCache cache;
  uint64_t start = 0, contiguous = 1;
  const MapKind kind = _Map(node, first, &start, &contiguous, &cache);
  if (kind == MapKind::kError) return -1;
  uint64_t n = 1;
  // A hole run never mixes with mapped blocks: it goes on only while the following blocks are
  // holes too.
  if (kind == MapKind::kHole) {
    // A run that starts in a hole is the zeros of that hole.
    uint64_t p = 0;
    while (n < max && _Map(node, first + n, &p, nullptr, &cache) == MapKind::kHole) ++n;
    std::memset(buffer, 0, static_cast<size_t>(n * static_cast<uint64_t>(m_nBlockSize)));
    *count = n;
    return static_cast<int>(n * static_cast<uint64_t>(m_nBlockSize));
  }
  // Blocks the same extent covers need no lookup; past it, map block by block.
  n = std::min(max, contiguous);
  // The run is clipped at the file system's end so ReadBlocks never refuses it for its range.
  if (start + n > m_nBlocksCount) n = m_nBlocksCount - start;
  while (n < max) {
    uint64_t p = 0, more = 1;
    // The run grows only while the next logical block sits on the next physical block. For example
    // with blocks 0 to 99 at 5000 and 100 to 299 at 5100, the run starting at 0 first covers 100
    // blocks, then block 100 maps to 5100 and it grows to 300.
    if (_Map(node, first + n, &p, &more, &cache) != MapKind::kMapped || p != start + n) break;
    n += std::min(max - n, more);
    if (start + n > m_nBlocksCount) n = m_nBlocksCount - start;
  }
  const int result = ReadBlocks(start, n, buffer);
  if (result < 0) return -1;
  *count = static_cast<uint64_t>(result) / static_cast<uint64_t>(m_nBlockSize);
  return result;
}

void Ext2Partition::SetName(const char* prefix, int drive, int index) {
  m_strName = prefix ? prefix : "";
  // Letters count drives from 'a' and digits count entries from '1': drive 1, index 4 gives
  // /dev/sdb5.
  m_strName += static_cast<char>('a' + drive);
  m_strName += static_cast<char>('1' + index);
}
