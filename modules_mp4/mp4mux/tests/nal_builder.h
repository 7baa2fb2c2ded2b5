// Builds H.264 NAL units bit by bit for the stream-handling tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NalBuilder {
 public:
  explicit NalBuilder(uint8_t header) { m_bytes.push_back(header); }
  NalBuilder& Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
    return *this;
  }
  NalBuilder& Ue(uint32_t v) {
    uint64_t x = static_cast<uint64_t>(v) + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    Bits(0, len);
    return Bits(static_cast<uint32_t>(x), len + 1);
  }
  NalBuilder& Se(int32_t v) { return Ue(v > 0 ? 2 * v - 1 : -2 * v); }
  NalBuilder& Byte(uint8_t b) { return Bits(b, 8); }
  // Stop bit and zero padding; the raw payload (no escapes).
  std::vector<uint8_t> Done() {
    Bit(1);
    while (m_nBit & 7) Bit(0);
    return m_bytes;
  }

 private:
  void Bit(uint32_t b) {
    if ((m_nBit & 7) == 0) m_bytes.push_back(0);
    if (b) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_nBit & 7));
    ++m_nBit;
  }
  std::vector<uint8_t> m_bytes;
  size_t m_nBit = 0;
};

// Baseline SPS for a picture of w x h macroblocks.
inline std::vector<uint8_t> MakeSps(uint32_t id, uint32_t wMbs = 20, uint32_t hMbs = 15) {
  NalBuilder b(0x67);
  b.Byte(66).Byte(0xC0).Byte(30).Ue(id).Ue(0).Ue(2).Ue(1).Bits(0, 1).Ue(wMbs - 1).Ue(hMbs - 1);
  b.Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return b.Done();
}

inline std::vector<uint8_t> MakePps(uint32_t id, uint32_t spsId, int qp = 0) {
  NalBuilder b(0x68);
  b.Ue(id).Ue(spsId).Bits(0, 1).Bits(0, 1).Ue(0).Ue(0).Ue(0).Bits(0, 1).Bits(0, 2);
  b.Se(qp).Se(0).Se(0).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return b.Done();
}

// A slice: header fields, then some payload bytes.
inline std::vector<uint8_t> MakeSlice(uint8_t header, uint32_t firstMb, uint32_t sliceType,
                                      uint32_t ppsId, std::vector<uint8_t> payload = {0xA5, 0x5A}) {
  NalBuilder b(header);
  b.Ue(firstMb).Ue(sliceType).Ue(ppsId);
  for (uint8_t p : payload) b.Byte(p);
  return b.Done();
}

// Inserts emulation-prevention bytes (the form found in a byte stream).
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (uint8_t b : raw) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// Joins units into an Annex B buffer with four-byte start codes.
inline std::vector<uint8_t> AnnexB(std::initializer_list<std::vector<uint8_t>> units) {
  std::vector<uint8_t> out;
  for (const auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    auto e = Escape(u);
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}
