// Fuzzes the partition-table scanner, the ext2/ext3/ext4 reader and the card
// manager over a card image held in memory.
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rawdisk.h"
#include "storage/e2w_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's log lines would only slow the run down.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  SetReadSectorsPause(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The last byte picks the sector size; the rest is the drive.
  const uint32_t sectorSize = (data[size - 1] & 1) ? 4096 : 512;
  auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size - 1);
  RawDiskSetMemoryDrives({{bytes, sectorSize}});
  {
    CE2WStorage storage;
    storage.Rescan();
    const int partitions = storage.GetPartitionCount();
    for (int p = 0; p < partitions && p < 8; ++p) {
      if (storage.ScanPartition(p) != 0) continue;
      const int total = storage.GetTotalFileCount();
      if (total <= 0) continue;
      std::vector<E2WFileInfo> table(static_cast<size_t>(total));
      if (storage.GetAllFileInfos(table.data()) != 0) continue;
      for (const auto& info : table) {
        if (info.nBlockSize == 0 || info.nBlockSize > 65536) continue;
        std::vector<uint8_t> buffer(static_cast<size_t>(info.nBlockSize) * 16);
        uint64_t block = 0;
        // A bounded walk: the input may claim files of any size.
        for (int runs = 0; runs < 16 && block < info.nBlockCount; ++runs) {
          uint64_t count = 0;
          if (storage.ReadFileRun(info.pNode, buffer.data(), block, 16, &count) < 0 || count == 0) {
            ++block;
            continue;
          }
          block += count;
        }
        uint64_t spanBytes = 0;
        storage.ReadFileSpan(info.pNode, 0, 4, buffer.data(), &spanBytes);
      }
      E2WFileInfo cfg;
      storage.GetConfigFileInfo(&cfg);
      if (cfg.pNode && cfg.nBlockSize && cfg.nBlockSize <= 65536) {
        std::vector<uint8_t> block(static_cast<size_t>(cfg.nBlockSize), 0x5A);
        storage.ReadFileBlock(cfg.pNode, block.data(), 0);
        storage.WriteFileBlock(cfg.pNode, block.data(), 0);
      }
    }
    // A device without a partition table, taken whole.
    Ext2DiskScanner scanner;
    scanner.AddDevice("\\\\.\\PhysicalDrive0");
  }
  RawDiskSetMemoryDrives({});
  return 0;
}
