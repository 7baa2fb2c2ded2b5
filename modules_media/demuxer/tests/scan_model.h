// A plain model of the scanning rules, one byte position at a time with no
// search shortcuts, over a whole file held in memory. The scanner skips
// through the data with memchr and a table of marker first bytes; checking it
// against this model shows that the shortcuts change no chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace scantest {

struct tModelChunk {
  int nResult;   // 3 or 4
  int32_t nKind;
  int32_t nChannel;
  int64_t nOffset;   // where the copy starts
  int64_t nLength;   // the item's copy length before the capacity cut
  int64_t nNext;
};

struct tModelScan {
  std::vector<tModelChunk> chunks;
  uint32_t nMdatSize = 0;
};

inline tModelScan ModelScan(const uint8_t* d, int64_t n) {
  auto at = [&](int64_t i, const char* s, int64_t len) {
    return i >= 0 && i + len <= n && std::memcmp(d + i, s, size_t(len)) == 0;
  };
  auto frameStart = [&](int64_t p) {
    return at(p, "\0\0\0\1\x67", 5) || at(p, "\0\0\0\1\x41", 5);
  };
  // 2 for the zero-prefixed form, 0 for the plain one, -1 for none.
  auto tag = [&](int64_t p) {
    for (const char* t : {"DAT00", "SHO00", "GPS00"}) {
      if (at(p, t, 5)) return 0;
      if (at(p, "\0\0", 2) && at(p + 2, t, 5)) return 2;
    }
    return -1;
  };
  // atoi over exactly three characters.
  auto length3 = [&](int64_t q) {
    int i = 0;
    while (i < 3 && (d[q + i] == ' ' || (d[q + i] >= '\t' && d[q + i] <= '\r'))) ++i;
    int sign = 1;
    if (i < 3 && (d[q + i] == '+' || d[q + i] == '-')) sign = d[q + i++] == '-' ? -1 : 1;
    int v = 0;
    while (i < 3 && d[q + i] >= '0' && d[q + i] <= '9') v = v * 10 + (d[q + i++] - '0');
    return sign * v;
  };

  tModelScan out;
  int64_t pos = 0;
  bool bInMedia = false;
  for (;;) {
    enum { None, Video, Audio } state = None;
    int64_t start = pos;
    bool bIn = bInMedia;
    bool bDelivered = false;
    auto deliver = [&](int r, int32_t kind, int32_t ch, int64_t off, int64_t len, int64_t next) {
      out.chunks.push_back({r, kind, ch, off, len, next});
      pos = next;
      bInMedia = true;
      bDelivered = true;
    };
    for (int64_t p = pos; p < n - 8 && !bDelivered; ++p) {
      if (state == Video) {
        if (!at(p, "\0\0\0\1\x0C", 5)) continue;
        int64_t q = p + 5;
        while (q < n && d[q] == 0xFF) ++q;
        if (q + 5 > n) return out;  // the frame's own bytes are cut off
        deliver(3, 0, int32_t(q - p - 5), start, q + 5 - start, q + 5);
        break;
      }
      if (frameStart(p)) {
        if (state == Audio) {
          deliver(p - start > 1000 ? 4 : 3, 1, 0, start, p - start, p);
          break;
        }
        state = Video;
        start = p;
        bIn = true;
        continue;
      }
      const int k = tag(p);
      if (k >= 0) {
        if (p + k + 8 > n) {
          if (state == Audio) deliver(p - start > 1000 ? 4 : 3, 1, 0, start, p - start, p);
          return out;
        }
        const int len = length3(p + k + 5);
        if (len >= 0) {
          if (state == Audio) {
            deliver(p - start > 1000 ? 4 : 3, 1, 0, start, p - start, p);
            break;
          }
          const int64_t payload = p + k + 8, end = payload + len;
          if (end > n) return out;
          const int64_t copy = (end + 8 < n ? end + 8 : n) - payload;
          deliver(copy > 200 ? 4 : 3, 2, 0, payload, copy, end);
          break;
        }
      }
      if (at(p, "mdat", 4)) {
        out.nMdatSize = p >= 4 ? uint32_t(d[p - 4]) << 24 | uint32_t(d[p - 3]) << 16 |
                                     uint32_t(d[p - 2]) << 8 | d[p - 1]
                               : 0;
        bIn = true;
        p += 3;
        continue;
      }
      if (at(p, "moov", 4)) return out;
      if (state == None && bIn) {
        state = Audio;
        start = p;
      }
    }
    if (!bDelivered) return out;
  }
}

}  // namespace scantest
