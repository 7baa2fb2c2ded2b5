// Bounds-checked big-endian reader over a byte span: every read past the end
// fails cleanly and marks the reader bad.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mp4span {

class SpanReader {
 public:
  SpanReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

  bool Has(size_t n) const { return !m_bBad && n <= m_nSize - m_nPos; }
  size_t Left() const { return m_bBad ? 0 : m_nSize - m_nPos; }
  size_t Pos() const { return m_nPos; }
  bool Bad() const { return m_bBad; }

  uint64_t Be(size_t n) {
    if (!Has(n)) {
      m_bBad = true;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | m_pData[m_nPos + i];
    m_nPos += n;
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
  // Pointer to the next n bytes, or none.
  const uint8_t* Bytes(size_t n) {
    if (!Has(n)) {
      m_bBad = true;
      return nullptr;
    }
    const uint8_t* p = m_pData + m_nPos;
    m_nPos += n;
    return p;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPos = 0;
  bool m_bBad = false;
};

}  // namespace mp4span
