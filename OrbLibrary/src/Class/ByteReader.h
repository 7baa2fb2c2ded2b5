// The one way outside bytes are read: a bounds-checked view over a span.
// Every read past the end fails instead of touching memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orb_detail {

class CByteReader {
 public:
  CByteReader(const unsigned char* data, size_t size) : m_pData(data), m_nSize(data ? size : 0) {}

  size_t size() const { return m_nSize; }
  bool has(size_t offset, size_t n) const { return offset <= m_nSize && n <= m_nSize - offset; }

  bool u8(size_t offset, uint8_t* out) const {
    if (!has(offset, 1)) return false;
    *out = m_pData[offset];
    return true;
  }
  bool u32le(size_t offset, uint32_t* out) const {
    if (!has(offset, 4)) return false;
    const unsigned char* p = m_pData + offset;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  bool i32le(size_t offset, int32_t* out) const {
    uint32_t v;
    if (!u32le(offset, &v)) return false;
    std::memcpy(out, &v, 4);
    return true;
  }
  bool bytes(size_t offset, size_t n, void* out) const {
    if (!has(offset, n)) return false;
    if (n) std::memcpy(out, m_pData + offset, n);
    return true;
  }
  // A pointer to n readable bytes at offset, or null.
  const unsigned char* span(size_t offset, size_t n) const {
    return has(offset, n) ? m_pData + offset : nullptr;
  }

 private:
  const unsigned char* m_pData;
  size_t m_nSize;
};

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
