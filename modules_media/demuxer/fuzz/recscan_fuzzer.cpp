// Scans random recordings with many valid ends: the first byte of the input
// picks the capacity, the rest is the recording, held in an exact-size heap
// buffer so that any read past it is caught. Loading the recording piece by
// piece must deliver exactly what one pass over it delivers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demuxer/recscan.h"
#include "scan_model.h"

namespace {

struct tSeen {
  int nResult;
  RecScanChunk chunk;
  uint32_t nSum;  // of the copied bytes
  bool operator==(const tSeen& o) const {
    return nResult == o.nResult && chunk.nLength == o.chunk.nLength && chunk.nKind == o.chunk.nKind &&
           chunk.nChannel == o.chunk.nChannel && chunk.nNext == o.chunk.nNext && nSum == o.nSum;
  }
};

std::vector<tSeen> ScanAll(const uint8_t* pData, int64_t nSize, int64_t nValidEnd, int32_t nCapacity,
                           std::vector<uint8_t>& buffer, uint32_t* pMdatSize = nullptr) {
  std::vector<tSeen> seen;
  CRecScanner scanner;
  scanner.Init(pData, nSize, 0, nValidEnd);
  RecScanChunk chunk;
  int64_t nLast = -1;
  for (int i = 0; i < 1 << 20; ++i) {
    const int r = scanner.NextChunk(buffer.data(), nCapacity, &chunk);
    if (r == RECSCAN_CHUNK || r == RECSCAN_CHUNK_TOO_BIG) {
      if (chunk.nLength < 0 || chunk.nLength > nCapacity || chunk.nNext <= nLast || chunk.nNext > nSize)
        __builtin_trap();
      nLast = chunk.nNext;
      uint32_t nSum = 0;
      for (int32_t k = 0; k < chunk.nLength; ++k) nSum = nSum * 31 + buffer[size_t(k)];
      if (chunk.nKind == RECSCAN_KIND_VIDEO) CRecScanner::FindStartCode(buffer.data(), chunk.nLength);
      seen.push_back({r, chunk, nSum});
      continue;
    }
    if (r == RECSCAN_NEED_DATA) {
      if (nValidEnd >= nSize - 1) __builtin_trap();  // nothing more can come
      nValidEnd += 1 + (nValidEnd & 63);
      scanner.SetEnd(nValidEnd);
      continue;
    }
    seen.push_back({r, RecScanChunk{}, 0});
    if (pMdatSize) *pMdatSize = scanner.GetMdatSize();
    return seen;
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
  uint32_t nMdatSize = 0;
  const std::vector<tSeen> whole = ScanAll(recording.get(), n, n - 1, nCapacity, buffer, &nMdatSize);
  const scantest::tModelScan model = scantest::ModelScan(recording.get(), n);
  if (model.chunks.size() + 1 != whole.size() || model.nMdatSize != nMdatSize ||
      whole.back().nResult != RECSCAN_END)
    __builtin_trap();
  for (size_t i = 0; i < model.chunks.size(); ++i) {
    const scantest::tModelChunk& m = model.chunks[i];
    const tSeen& w = whole[i];
    if (w.nResult != m.nResult || w.chunk.nKind != m.nKind || w.chunk.nChannel != m.nChannel ||
        w.chunk.nNext != m.nNext || w.chunk.nLength != (m.nLength < nCapacity ? m.nLength : nCapacity))
      __builtin_trap();
  }
  // Every valid end on small inputs; a spread of them on larger ones.
  const int64_t nStep = n < 64 ? 1 : n / 16;
  for (int64_t nEnd = -1; nEnd < n; nEnd += nStep)
    if (ScanAll(recording.get(), n, nEnd, nCapacity, buffer) != whole) __builtin_trap();
  // Truncated copies: the same bytes as a shorter file.
  for (int64_t nCut = 0; nCut < n; nCut += nStep) {
    std::unique_ptr<uint8_t[]> cut(new uint8_t[nCut ? size_t(nCut) : 1]);
    if (nCut) std::memcpy(cut.get(), pData, size_t(nCut));
    ScanAll(cut.get(), nCut, nCut - 1, nCapacity, buffer);
  }
  return 0;
}
