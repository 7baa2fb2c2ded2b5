/*
 * Reads and writes whole files and cuts encoder output into the pieces a recording is built from.
 * H264ToFrames splits an Annex B stream into NAL units with SplitNals. It reads the first two
 * Exp-Golomb fields of each slice header through CBitReader to see where a picture begins, then
 * joins each picture's units with start codes, putting the current SPS and PPS in front of IDR
 * pictures. Mp3ToFrames skips a leading ID3v2 tag and walks frame headers, accepting one header
 * format only and dropping Xing/Info frames. SilentMp3Frame builds a zeroed frame from one of
 * those frames.
 */
#include "streams.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace recgen {

bool ReadFile(const std::string& strPath, Bytes* pData) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return false;
  // Returns false only when opening fails or badbit is set; an empty file gives an empty buffer
  // and true.
  pData->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& strPath, const Bytes& data) {
  std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // The result depends on the stream still being good after the flush, so a write error reported
  // at flush time also returns false.
  return bool(out.flush());
}

namespace {

// Reads Exp-Golomb codes of a slice header (emulation bytes are rare this
// early in a header and do not matter for the two fields read here).
class CBitReader {
 public:
  // m_nBit counts bits from the most significant bit of byte nStart.
  CBitReader(const Bytes& data, size_t nStart) : m_data(data), m_nBit(nStart * 8) {}
  bool Bit(int* pBit) {
    // Reading past the last byte fails instead of returning a zero bit.
    if (m_nBit / 8 >= m_data.size()) return false;
    *pBit = (m_data[m_nBit / 8] >> (7 - m_nBit % 8)) & 1;
    ++m_nBit;
    return true;
  }
  // Counts leading zero bits, then reads that many suffix bits and returns 2^zeros - 1 + suffix.
  // For bits 00111: zeros = 2, suffix 11 = 3, value 3 + 3 = 6; a lone "1" gives 0.
  bool Ue(uint32_t* pValue) {
    int nZeros = 0, b = 0;
    while (true) {
      if (!Bit(&b)) return false;
      if (b) break;
      // More than 31 leading zeros would need a shift past 32 bits, so such input is refused.
      if (++nZeros > 31) return false;
    }
    uint32_t v = 0;
    for (int i = 0; i < nZeros; ++i) {
      if (!Bit(&b)) return false;
      v = v << 1 | uint32_t(b);
    }
    *pValue = (1u << nZeros) - 1 + v;
    return true;
  }

 private:
  // Only a reference is held, so the reader must not outlive the buffer it reads.
  const Bytes& m_data;
  size_t m_nBit;
};

// Each unit runs from just after one 00 00 01 to the next. Bytes before the first start code are
// ignored, and units that end up empty are dropped, so every returned unit has at least one byte.
std::vector<Bytes> SplitNals(const Bytes& s) {
  std::vector<Bytes> nals;
  size_t i = 0, nStart = std::string::npos;
  auto close = [&](size_t nEnd) {
    if (nStart == std::string::npos) return;
    while (nEnd > nStart && s[nEnd - 1] == 0) --nEnd;  // trailing zero bytes
    if (nEnd > nStart) nals.emplace_back(s.begin() + long(nStart), s.begin() + long(nEnd));
  };
  // The loop stops when fewer than 3 bytes remain, since no start code can fit there.
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      close(i);
      i += 3;
      nStart = i;
      continue;
    }
    ++i;
  }
  close(s.size());
  return nals;
}

}  // namespace

bool H264ToFrames(const Bytes& stream, std::vector<tH264Frame>* pFrames, std::string* pError) {
  pFrames->clear();
  Bytes sps, pps;
  std::vector<Bytes> slices;
  bool bIdr = false;
  // Turns the collected slices into one frame and resets the picture state; with no slices pending
  // it does nothing and succeeds.
  auto flush = [&]() -> bool {
    if (slices.empty()) return true;
    tH264Frame f;
    f.bKey = bIdr;
    std::vector<const Bytes*> units;
    if (bIdr) {
      if (sps.empty() || pps.empty()) {
        *pError = "IDR picture without SPS and PPS";
        return false;
      }
      units.push_back(&sps);
      units.push_back(&pps);
    }
    for (const Bytes& s : slices) units.push_back(&s);
    for (size_t i = 0; i < units.size(); ++i) {
      static const uint8_t k4[] = {0, 0, 0, 1}, k3[] = {0, 0, 1};
      if (i == 0)
        f.body.insert(f.body.end(), k4, k4 + 4);
      else
        f.body.insert(f.body.end(), k3, k3 + 3);
      f.body.insert(f.body.end(), units[i]->begin(), units[i]->end());
    }
    pFrames->push_back(std::move(f));
    slices.clear();
    bIdr = false;
    return true;
  };

  // SplitNals never returns an empty unit, so nal[0] is always readable.
  for (Bytes& nal : SplitNals(stream)) {
    const int nType = nal[0] & 0x1F;
    if (nType == 6 || nType == 9 || nType == 12) continue;
    // An SPS closes the pending picture before it replaces the stored one, so an IDR picture in
    // progress still gets the SPS that came before it. A PPS does not flush; the pending picture
    // takes whichever PPS is current at flush time.
    if (nType == 7) {
      if (!flush()) return false;
      sps = nal;
      continue;
    }
    if (nType == 8) {
      pps = nal;
      continue;
    }
    // Only non-IDR (1) and IDR (5) slices are kept; any other unit type is dropped.
    if (nType != 1 && nType != 5) continue;
    uint32_t nFirstMb = 0, nSliceType = 0;
    // The slice header starts after the one-byte NAL header: first_mb_in_slice, then slice_type.
    CBitReader bits(nal, 1);
    if (!bits.Ue(&nFirstMb) || !bits.Ue(&nSliceType)) {
      *pError = "unreadable slice header";
      return false;
    }
    // slice_type 1 and 6 both mean a B slice.
    if (nSliceType % 5 == 1) {
      *pError = "B slice in the stream";
      return false;
    }
    // first_mb_in_slice 0 starts a new picture; slices with a non-zero first macroblock join the
    // picture in progress.
    if (nFirstMb == 0 && !flush()) return false;
    if (slices.empty()) {
      // The first slice's header byte must be exactly 0x65 (nal_ref_idc 3, IDR) or 0x41
      // (nal_ref_idc 2, non-IDR); other nal_ref_idc values are refused.
      if (nal[0] != 0x65 && nal[0] != 0x41) {
        *pError = "picture starts with a slice of header byte " + std::to_string(nal[0]);
        return false;
      }
      // Only the first slice decides whether the picture is a key frame.
      bIdr = nType == 5;
    }
    slices.push_back(std::move(nal));
  }
  // The last picture has no following start to close it, so it is flushed here.
  if (!flush()) return false;
  if (pFrames->empty()) {
    *pError = "no pictures in the H.264 stream";
    return false;
  }
  return true;
}

bool Mp3ToFrames(const Bytes& s, std::vector<Bytes>* pFrames, std::string* pError) {
  pFrames->clear();
  size_t i = 0;
  // The ID3v2 size is synchsafe, 7 bits per byte, plus the 10-byte header; bytes 00 00 02 01 give
  // 2<<7 | 1 = 257, so scanning starts at 267.
  if (s.size() >= 10 && s[0] == 'I' && s[1] == 'D' && s[2] == '3')
    i = 10 + (size_t(s[6] & 0x7F) << 21 | size_t(s[7] & 0x7F) << 14 | size_t(s[8] & 0x7F) << 7 |
              size_t(s[9] & 0x7F));
  static const int kRates25[3] = {11025, 12000, 8000};
  static const int kBitrates2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  while (i + 4 <= s.size()) {
    // An ID3v1 tag is recognised only when "TAG" begins exactly 128 bytes before the end; anywhere
    // else it loses sync.
    if (s[i] == 'T' && s[i + 1] == 'A' && s[i + 2] == 'G' && s.size() - i == 128) break;  // ID3v1
    if (s[i] != 0xFF || (s[i + 1] & 0xE0) != 0xE0) {
      *pError = "lost MP3 frame sync at " + std::to_string(i);
      return false;
    }
    // Version 0 is MPEG-2.5, layer bits 01 are Layer III, a set protection bit means no CRC, and
    // mode 3 is mono.
    const int nVersion = (s[i + 1] >> 3) & 3, nLayer = (s[i + 1] >> 1) & 3;
    const bool bNoCrc = s[i + 1] & 1;
    const int nBr = s[i + 2] >> 4, nSr = (s[i + 2] >> 2) & 3, nPad = (s[i + 2] >> 1) & 1;
    const int nMode = s[i + 3] >> 6;
    if (nVersion != 0 || nLayer != 1 || !bNoCrc || nSr == 3 || kRates25[nSr] != 8000 || nMode != 3 ||
        kBitrates2[nBr] == 0) {
      *pError = "MP3 frame is not MPEG-2.5 Layer III 8000 Hz mono without CRC";
      return false;
    }
    // For example, bitrate index 4 (32 kbps) gives 72 * 32 * 1000 / 8000 = 288 bytes, plus 1 if
    // padded.
    const size_t nSize = size_t(72 * kBitrates2[nBr] * 1000 / 8000 + nPad);
    // An incomplete final frame is dropped without error.
    if (i + nSize > s.size()) break;  // a cut last frame
    Bytes frame(s.begin() + long(i), s.begin() + long(i + nSize));
    // In a mono MPEG-2/2.5 Layer III frame, the 4-byte header and 9 bytes of side information put
    // a Xing/Info tag at offset 13.
    const bool bTag = nSize >= 17 && ((frame[13] == 'X' && frame[14] == 'i' && frame[15] == 'n' &&
                                       frame[16] == 'g') ||
                                      (frame[13] == 'I' && frame[14] == 'n' && frame[15] == 'f' &&
                                       frame[16] == 'o'));
    if (!bTag) pFrames->push_back(std::move(frame));
    i += nSize;
  }
  if (pFrames->empty()) {
    *pError = "no MP3 frames";
    return false;
  }
  return true;
}

Bytes SilentMp3Frame(const Bytes& frame) {
  // Only the 4 header bytes are kept; everything after them, side information included, is zero.
  Bytes silent(frame.size(), 0);
  for (size_t i = 0; i < 4 && i < frame.size(); ++i) silent[i] = frame[i];
  // Ancillary data after the (empty) main data: a non-zero last byte keeps a
  // following "00 00" + tag from appearing.
  if (silent.size() > 4) silent.back() = 0x55;
  return silent;
}

}  // namespace recgen
