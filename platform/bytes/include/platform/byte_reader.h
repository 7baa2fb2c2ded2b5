// The one way outside bytes (card structures, image files, MP4 boxes) are
// read: a bounds-checked view over a span. A load past the end fails (returns
// false, or marks a cursor bad) instead of touching memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CByteReader {
 public:
  CByteReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(data ? size : 0) {}

  size_t size() const { return m_nSize; }
  const uint8_t* data() const { return m_pData; }
  bool has(size_t offset, size_t n) const { return offset <= m_nSize && n <= m_nSize - offset; }

  bool u8(size_t offset, uint8_t* v) const { return load(offset, 1, false, v); }
  bool u16le(size_t offset, uint16_t* v) const { return load(offset, 2, false, v); }
  bool u32le(size_t offset, uint32_t* v) const { return load(offset, 4, false, v); }
  bool u64le(size_t offset, uint64_t* v) const { return load(offset, 8, false, v); }
  bool u16be(size_t offset, uint16_t* v) const { return load(offset, 2, true, v); }
  bool u32be(size_t offset, uint32_t* v) const { return load(offset, 4, true, v); }
  bool u64be(size_t offset, uint64_t* v) const { return load(offset, 8, true, v); }
  bool i32le(size_t offset, int32_t* v) const {
    uint32_t u;
    if (!u32le(offset, &u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }

  // Copies n bytes out.
  bool bytes(size_t offset, size_t n, void* out) const {
    if (!has(offset, n)) return false;
    if (n) std::memcpy(out, m_pData + offset, n);
    return true;
  }
  // A pointer to n readable bytes at offset, or null.
  const uint8_t* span(size_t offset, size_t n) const { return has(offset, n) ? m_pData + offset : nullptr; }
  // A narrower view; empty when out of range.
  CByteReader sub(size_t offset, size_t n) const {
    return has(offset, n) ? CByteReader(m_pData + offset, n) : CByteReader(nullptr, 0);
  }

  // Loads for fields whose absence reads as zero.
  uint8_t u8or0(size_t offset) const {
    uint8_t v = 0;
    return u8(offset, &v) ? v : 0;
  }
  uint16_t u16or0(size_t offset) const {
    uint16_t v = 0;
    return u16le(offset, &v) ? v : 0;
  }
  uint32_t u32or0(size_t offset) const {
    uint32_t v = 0;
    return u32le(offset, &v) ? v : 0;
  }

 private:
  template <typename T>
  bool load(size_t offset, size_t n, bool bigEndian, T* v) const {
    if (!has(offset, n)) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < n; ++i) {
      size_t k = bigEndian ? i : n - 1 - i;
      x = (x << 8) | m_pData[offset + k];
    }
    *v = static_cast<T>(x);
    return true;
  }

  const uint8_t* m_pData;
  size_t m_nSize;
};

// A big-endian cursor over a span, for box-by-box parsers: a read past the
// end marks the cursor bad and gives 0 (or null).
class CByteCursor {
 public:
  CByteCursor(const uint8_t* data, size_t size) : m_span(data, size) {}

  bool Has(size_t n) const { return !m_bBad && m_span.has(m_nPos, n); }
  size_t Left() const { return m_bBad ? 0 : m_span.size() - m_nPos; }
  size_t Pos() const { return m_nPos; }
  bool Bad() const { return m_bBad; }

  // An n-byte (n <= 8) big-endian number.
  uint64_t Be(size_t n) {
    const uint8_t* p = Bytes(n);
    uint64_t v = 0;
    if (p && n <= 8)
      for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }
  uint32_t U8() { return static_cast<uint32_t>(Be(1)); }
  uint32_t U16() { return static_cast<uint32_t>(Be(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Be(4)); }
  uint64_t U64() { return Be(8); }
  bool Skip(size_t n) {
    if (!Has(n)) {
      m_bBad = true;
      return false;
    }
    m_nPos += n;
    return true;
  }
  // The next n bytes, or null.
  const uint8_t* Bytes(size_t n) {
    if (!Has(n)) {
      m_bBad = true;
      return nullptr;
    }
    const uint8_t* p = m_span.data() + m_nPos;
    m_nPos += n;
    return p;
  }

 private:
  CByteReader m_span;
  size_t m_nPos = 0;
  bool m_bBad = false;
};
