// The library's own file layouts, parsed from outside bytes: binary grey
// maps and the binary image record. Nothing here reaches a codec.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <istream>
#include <vector>

#include "Class/ByteReader.h"
#include "Class/OrbImgFile.h"

using namespace orb_detail;

namespace {

// Reads an integer as "%d" would: white space, an optional sign, digits.
bool ReadInt(const CByteReader& file, size_t* pos, int* out) {
  uint8_t c;
  while (file.u8(*pos, &c) && std::isspace(c)) ++*pos;
  bool negative = false;
  if (file.u8(*pos, &c) && (c == '+' || c == '-')) {
    negative = c == '-';
    ++*pos;
  }
  long long v = 0;
  int digits = 0;
  while (file.u8(*pos, &c) && std::isdigit(c)) {
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return false;
    ++*pos;
    ++digits;
  }
  if (!digits) return false;
  *out = int(negative ? -v : v);
  return true;
}

}  // namespace

void SkipPgmComments(const CByteReader& file, size_t* pos) {
  uint8_t c;
  while (file.u8(*pos, &c) && std::isspace(c)) ++*pos;
  while (file.u8(*pos, &c) && c == '#') {
    while (file.u8(*pos, &c)) {
      ++*pos;
      if (c == '\n') break;
    }
    while (file.u8(*pos, &c) && std::isspace(c)) ++*pos;
  }
}

_IplImage* ReadPgmStream(const CByteReader& file, size_t* pos) {
  uint8_t magic[2];
  if (!file.bytes(*pos, 2, magic)) return nullptr;
  *pos += 2;
  int width = 0, height = 0, maxval = 0;
  SkipPgmComments(file, pos);
  const bool w = ReadInt(file, pos, &width);
  SkipPgmComments(file, pos);
  const bool h = w && ReadInt(file, pos, &height);
  SkipPgmComments(file, pos);
  const bool m = h && ReadInt(file, pos, &maxval);
  if (magic[0] != 'P' || magic[1] != '5' || !m || maxval > 255 || maxval < 1 || width <= 0 ||
      height <= 0)
    return nullptr;
  ++*pos;  // the single white-space character after maxval
  // Pixels are stored as read, not scaled by maxval. A file that ends early
  // is refused rather than padded, before its claimed size is allocated.
  const unsigned char* pixels = file.span(*pos, size_t(width) * size_t(height));
  if (!pixels) return nullptr;
  _IplImage* header = CreateIplImage(ipl_BYTE, width, height, 1, true, nullptr, nullptr);
  if (!header) return nullptr;
  for (int y = 0; y < height; ++y)
    std::memcpy(header->imageData + size_t(y) * header->widthStep, pixels + size_t(y) * width,
                size_t(width));
  *pos += size_t(width) * size_t(height);
  SkipPgmComments(file, pos);
  ++*pos;
  return header;
}

// The binary image record: 112 bytes, every field 32-bit little-endian, all
// pointer fields zero.
void EncodeBinaryRecord(const _IplImage& h, unsigned char out[kIplHeaderSize]) {
  std::memset(out, 0, kIplHeaderSize);
  PutU32le(out + 0, kIplHeaderSize);
  PutU32le(out + 4, uint32_t(h.ID));
  PutU32le(out + 8, uint32_t(h.nChannels));
  PutU32le(out + 12, uint32_t(h.alphaChannel));
  PutU32le(out + 16, h.depth);
  std::memcpy(out + 20, h.colorModel, 4);
  std::memcpy(out + 24, h.channelSeq, 4);
  PutU32le(out + 28, uint32_t(h.dataOrder));
  PutU32le(out + 32, uint32_t(h.origin));
  PutU32le(out + 36, uint32_t(h.align));
  PutU32le(out + 40, uint32_t(h.width));
  PutU32le(out + 44, uint32_t(h.height));
  // 48..60: roi, maskROI, imageId, tileInfo stay 0
  PutU32le(out + 64, uint32_t(h.imageSize));
  // 68: imageData stays 0
  PutU32le(out + 72, uint32_t(h.widthStep));
  for (int i = 0; i < 4; ++i) PutU32le(out + 76 + 4 * i, uint32_t(h.BorderMode[i]));
  for (int i = 0; i < 4; ++i) PutU32le(out + 92 + 4 * i, uint32_t(h.BorderConst[i]));
  // 108: imageDataOrigin stays 0
}

_IplImage* ReadBinaryRecord(std::istream& is) {
  unsigned char record[kIplHeaderSize];
  is.read(reinterpret_cast<char*>(record), kIplHeaderSize);
  if (is.gcount() != kIplHeaderSize) return nullptr;
  const CByteReader r(record, sizeof record);
  int32_t channels, alpha, dataOrder, origin, align, width, height;
  uint32_t depth;
  char model[4], seq[4];
  if (!r.i32le(8, &channels) || !r.i32le(12, &alpha) || !r.u32le(16, &depth) ||
      !r.bytes(20, 4, model) || !r.bytes(24, 4, seq) || !r.i32le(28, &dataOrder) ||
      !r.i32le(32, &origin) || !r.i32le(36, &align) || !r.i32le(40, &width) ||
      !r.i32le(44, &height))
    return nullptr;
  // Only the six element depths and a real size make an image.
  if (!IplIsKnownDepth(depth, false) || width <= 0 || height <= 0 || channels <= 0) return nullptr;
  _IplImage* header = orbCreateImageHeader(channels, alpha, depth, nullptr, nullptr, dataOrder,
                                           origin, align, width, height, nullptr, nullptr, nullptr,
                                           nullptr);
  if (!header) return nullptr;  // an align that is not a power of two, or too big
  std::memcpy(header->colorModel, model, 4);
  std::memcpy(header->channelSeq, seq, 4);

  // Read the pixels in chunks first, so that a short file never makes the
  // size its header claims be allocated or taken.
  std::vector<char> pixels;
  const size_t need = size_t(header->imageSize);
  while (pixels.size() < need) {
    const size_t chunk = std::min<size_t>(need - pixels.size(), size_t(1) << 20);
    const size_t at = pixels.size();
    pixels.resize(at + chunk);
    is.read(pixels.data() + at, std::streamsize(chunk));
    if (size_t(is.gcount()) != chunk) {
      orbDeallocate(header, orbImageAll);
      return nullptr;
    }
  }
  if (header->depth == ipl_FLOAT)
    orbAllocateImageFP(header, 1, 0.0f);
  else
    orbAllocateImage(header, 1, 0);
  if (!header->imageData) {
    orbDeallocate(header, orbImageAll);
    return nullptr;
  }
  if (need) std::memcpy(header->imageData, pixels.data(), need);
  return header;
}
