// Bounded bit reader and writer for H.264/H.265 headers (most-significant bit
// first). Reading or writing past the end sets a flag instead of touching
// memory outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mp4bits {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t bytes) : m_pData(data), m_nBits(bytes * 8) {}

  uint32_t Bit() {
    if (m_nPos >= m_nBits) {
      m_bBad = true;
      return 0;
    }
    uint32_t b = (m_pData[m_nPos >> 3] >> (7 - (m_nPos & 7))) & 1;
    ++m_nPos;
    return b;
  }
  uint32_t Bits(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Eight bits at once (the bulk of a copy).
  uint32_t Byte() {
    if (m_nBits - m_nPos < 8) return Bits(8);
    size_t idx = m_nPos >> 3;
    unsigned off = m_nPos & 7;
    uint32_t v = static_cast<uint32_t>(m_pData[idx] << off) & 0xFF;
    if (off) v |= m_pData[idx + 1] >> (8 - off);
    m_nPos += 8;
    return v;
  }
  void Skip(size_t count) {
    if (count > m_nBits - m_nPos) {
      m_bBad = true;
      m_nPos = m_nBits;
    } else {
      m_nPos += count;
    }
  }
  // Unsigned Exp-Golomb code; codes longer than 32 bits of value are refused.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (m_bBad || ++zeros > 31) {
        m_bBad = true;
        return 0;
      }
    }
    if (zeros == 0) return 0;
    return ((1u << zeros) - 1) + Bits(zeros);
  }
  int32_t Se() {
    uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  size_t Pos() const { return m_nPos; }
  size_t Left() const { return m_nBits - m_nPos; }
  bool Bad() const { return m_bBad; }
  // Bit position just after the last one bit of the buffer (the stop bit of
  // an RBSP); 0 when every bit is zero.
  size_t StopBitEnd() const {
    for (size_t i = m_nBits / 8; i > 0; --i) {
      uint8_t b = m_pData[i - 1];
      if (b) {
        int trailing = 0;
        while (!((b >> trailing) & 1)) ++trailing;
        return i * 8 - static_cast<size_t>(trailing);
      }
    }
    return 0;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nBits;
  size_t m_nPos = 0;
  bool m_bBad = false;
};

class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : m_pOut(out), m_nCap(capacity) {}

  void Bit(uint32_t b) {
    size_t byte = m_nPos >> 3;
    if (byte >= m_nCap) {
      m_bBad = true;
      return;
    }
    uint8_t mask = static_cast<uint8_t>(0x80 >> (m_nPos & 7));
    if (b & 1)
      m_pOut[byte] |= mask;
    else
      m_pOut[byte] &= static_cast<uint8_t>(~mask);
    ++m_nPos;
  }
  void Byte(uint32_t v) {
    size_t idx = m_nPos >> 3;
    unsigned off = m_nPos & 7;
    if (idx + (off ? 1 : 0) >= m_nCap) {
      Bits(v, 8);
      return;
    }
    v &= 0xFF;
    uint8_t keep = static_cast<uint8_t>(0xFF00 >> off);
    m_pOut[idx] = static_cast<uint8_t>((m_pOut[idx] & keep) | (v >> off));
    if (off) m_pOut[idx + 1] = static_cast<uint8_t>(v << (8 - off));
    m_nPos += 8;
  }
  void Bits(uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((v >> i) & 1);
  }
  void Ue(uint32_t v) {
    uint64_t x = static_cast<uint64_t>(v) + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    Bits(0, len);
    for (int i = len; i >= 0; --i) Bit(static_cast<uint32_t>(x >> i) & 1);
  }
  // Pads with zero bits to a whole byte.
  void Align() {
    while (m_nPos & 7) Bit(0);
  }
  size_t Pos() const { return m_nPos; }
  size_t Bytes() const { return (m_nPos + 7) / 8; }
  bool Bad() const { return m_bBad; }

 private:
  uint8_t* m_pOut;
  size_t m_nCap;
  size_t m_nPos = 0;
  bool m_bBad = false;
};

// Bits of the Exp-Golomb code of v.
inline int UeLength(uint32_t v) {
  uint64_t x = static_cast<uint64_t>(v) + 1;
  int len = 0;
  while ((x >> len) > 1) ++len;
  return 2 * len + 1;
}

}  // namespace mp4bits
