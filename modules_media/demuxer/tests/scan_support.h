// Test support for scanning recordings: the recording lies in an exact-size
// heap block, and while the valid end moves forward the bytes past it are
// poisoned under AddressSanitizer, so any read outside the valid data is caught.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "demuxer/recscan.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VANTEL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VANTEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VANTEL_POISON(p, n) ((void)(p), (void)(n))
#define VANTEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace scantest {

using Bytes = std::vector<uint8_t>;

// The recording in an exact-size heap block.
struct tExact {
  std::unique_ptr<uint8_t[]> p;
  int64_t n;
  explicit tExact(const Bytes& b) : p(new uint8_t[b.empty() ? 1 : b.size()]), n(int64_t(b.size())) {
    if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
  }
};

// One delivered chunk (result 3 or 4) with the bytes copied for it.
struct tScanned {
  int nResult;
  RecScanChunk chunk;
  Bytes data;
};

struct tScan {
  std::vector<tScanned> chunks;
  int nFinal = -1;          // the result that ended the scan (0 or 1)
  uint32_t nMdatSize = 0;   // the scanner's mdat size at the end
};

// Scans the whole file. With nStep > 0 the valid end starts at -1 and moves
// forward by nStep bytes whenever the scanner asks for more data.
inline tScan ScanRecording(const Bytes& file, int64_t nStep = 0, int32_t nCapacity = 1 << 20) {
  tExact rec(file);
  const int64_t n = rec.n;
  int64_t nEnd = nStep > 0 ? -1 : n - 1;
  if (nStep > 0) VANTEL_POISON(rec.p.get(), size_t(n));
  CRecScanner s;
  s.Init(rec.p.get(), n, 0, nEnd);
  Bytes buf(size_t(std::max(nCapacity, 1)));
  tScan out;
  int64_t nLast = -1;
  for (;;) {
    RecScanChunk c{};
    const int r = s.NextChunk(buf.data(), nCapacity, &c);
    if (r == RECSCAN_NEED_DATA) {
      EXPECT_LT(nEnd, n - 1) << "more data asked for at the file's end";
      if (nEnd >= n - 1) break;
      const int64_t nNew = std::min(nEnd + nStep, n - 1);
      VANTEL_UNPOISON(rec.p.get() + nEnd + 1, size_t(nNew - nEnd));
      nEnd = nNew;
      s.SetEnd(nEnd);
      continue;
    }
    if (r != RECSCAN_CHUNK && r != RECSCAN_CHUNK_TOO_BIG) {
      out.nFinal = r;
      break;
    }
    // Every chunk moves the scan forward, so a scan always ends.
    EXPECT_GT(c.nNext, nLast) << "the scan did not move forward";
    if (c.nNext <= nLast) break;
    nLast = c.nNext;
    out.chunks.push_back({r, c, Bytes(buf.begin(), buf.begin() + c.nLength)});
  }
  VANTEL_UNPOISON(rec.p.get(), size_t(n));
  out.nMdatSize = s.GetMdatSize();
  return out;
}

}  // namespace scantest
