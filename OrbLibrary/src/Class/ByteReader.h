// The byte reader for outside files, and whole-file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/byte_reader.h"

namespace orb_detail {

using ::CByteReader;

// Files above this size are not read (no picture a viewer handles comes
// near it).
constexpr long kMaxFileBytes = 1L << 30;

// Reads a whole file into out; false when it cannot be opened or read, or is
// larger than kMaxFileBytes.
inline bool ReadWholeFile(const char* name, std::vector<unsigned char>* out) {
  FILE* f = name ? std::fopen(name, "rb") : nullptr;
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    ok = size == 0 || std::fread(out->data(), 1, size_t(size), f) == size_t(size);
  }
  std::fclose(f);
  return ok;
}

inline void PutU32le(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace orb_detail
