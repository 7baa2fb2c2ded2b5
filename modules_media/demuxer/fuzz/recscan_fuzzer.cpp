// Scans random recordings with every valid end: the first byte of the input
// picks the capacity, the rest is the recording, held in an exact-size heap
// buffer so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demuxer/recscan.h"

namespace {

void ScanAll(const uint8_t* pData, int64_t nSize, int64_t nValidEnd, int32_t nCapacity,
             std::vector<uint8_t>& buffer) {
  CRecScanner scanner;
  scanner.Init(pData, nSize, 0, nValidEnd);
  RecScanChunk chunk;
  int64_t nLast = -1;
  for (int i = 0; i < 1 << 20; ++i) {
    int r = scanner.NextChunk(buffer.data(), nCapacity, &chunk);
    if (r == RECSCAN_CHUNK || r == RECSCAN_CHUNK_TOO_BIG) {
      if (chunk.nLength < 0 || chunk.nLength > nCapacity || chunk.nNext <= nLast ||
          chunk.nNext > nSize)
        __builtin_trap();
      nLast = chunk.nNext;
      if (chunk.nKind == RECSCAN_KIND_VIDEO)
        CRecScanner::FindStartCode(buffer.data(), chunk.nLength);
      continue;
    }
    if (r == RECSCAN_NEED_DATA) {
      if (nValidEnd >= nSize - 1) __builtin_trap();  // nothing more can come
      nValidEnd += 1 + (nValidEnd & 63);
      scanner.SetEnd(nValidEnd);
      continue;
    }
    return;
  }
  __builtin_trap();  // a scan that never ends
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  const int32_t nCapacity = int32_t(pData[0]) * 8;
  ++pData;
  --nSize;
  std::unique_ptr<uint8_t[]> recording(new uint8_t[nSize ? nSize : 1]);
  if (nSize) std::memcpy(recording.get(), pData, nSize);
  std::vector<uint8_t> buffer(size_t(nCapacity) + 1);
  const int64_t n = int64_t(nSize);
  // Every valid end on small inputs; a spread of them on larger ones.
  const int64_t nStep = n < 64 ? 1 : n / 16;
  for (int64_t nEnd = -1; nEnd < n; nEnd += nStep) ScanAll(recording.get(), n, nEnd, nCapacity, buffer);
  ScanAll(recording.get(), n, n - 1, nCapacity, buffer);
  // Truncated copies: the same bytes as a shorter file.
  for (int64_t nCut = 0; nCut < n; nCut += nStep) {
    std::unique_ptr<uint8_t[]> cut(new uint8_t[nCut ? nCut : 1]);
    if (nCut) std::memcpy(cut.get(), pData, size_t(nCut));
    ScanAll(cut.get(), nCut, nCut - 1, nCapacity, buffer);
  }
  return 0;
}
