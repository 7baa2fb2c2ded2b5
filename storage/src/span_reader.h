// The one way the card reader looks at outside bytes: a view over a span
// whose loads fail cleanly past its end instead of reading beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class SpanReader {
 public:
  SpanReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  size_t size() const { return m_size; }
  bool has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }

  bool u8(size_t offset, uint8_t* v) const {
    if (!has(offset, 1)) return false;
    *v = m_data[offset];
    return true;
  }
  bool u16le(size_t offset, uint16_t* v) const {
    if (!has(offset, 2)) return false;
    *v = static_cast<uint16_t>(m_data[offset] | (m_data[offset + 1] << 8));
    return true;
  }
  bool u32le(size_t offset, uint32_t* v) const {
    if (!has(offset, 4)) return false;
    *v = static_cast<uint32_t>(m_data[offset]) | (static_cast<uint32_t>(m_data[offset + 1]) << 8) |
         (static_cast<uint32_t>(m_data[offset + 2]) << 16) | (static_cast<uint32_t>(m_data[offset + 3]) << 24);
    return true;
  }
  // Copies n bytes out.
  bool bytes(size_t offset, size_t n, void* out) const {
    if (!has(offset, n)) return false;
    if (n) std::memcpy(out, m_data + offset, n);
    return true;
  }
  // A narrower view; empty (size 0) when out of range.
  SpanReader sub(size_t offset, size_t n) const {
    if (!has(offset, n)) return SpanReader(nullptr, 0);
    return SpanReader(m_data + offset, n);
  }
  const uint8_t* data() const { return m_data; }

  // Loads that give 0 past the end, for fields whose absence reads as zero.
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
  const uint8_t* m_data;
  size_t m_size;
};
