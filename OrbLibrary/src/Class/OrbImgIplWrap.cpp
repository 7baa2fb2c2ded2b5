// IPL-style functions of the header layer and the fill, copy and integer
// conversion kernels.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Class/IplAccess.h"
#include "orblib/orbipl.h"

using namespace orb_detail;

namespace {

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// widthStep and imageSize of a header, or false when they do not fit an int.
bool ComputeSizes(int width, int height, int nChannels, int64_t bitsPerElement, int align,
                  int* widthStep, int* imageSize) {
  if (width < 0 || height < 0 || nChannels < 1 || bitsPerElement < 1 || bitsPerElement > 64 ||
      !IsPowerOfTwo(align))
    return false;
  // A row of more than INT_MAX * 8 elements never fits; checking that first
  // keeps the bit count inside 64 bits.
  const int64_t elements = int64_t(width) * nChannels;
  if (elements > int64_t(INT_MAX) * 8) return false;
  const int64_t rowBytes = (elements * bitsPerElement + 7) / 8;
  const int64_t step = (rowBytes + align - 1) & -int64_t(align);
  if (step > INT_MAX) return false;
  const int64_t size = step * height;
  if (size > INT_MAX) return false;
  *widthStep = int(step);
  *imageSize = int(size);
  return true;
}

}  // namespace

bool IplIsKnownDepth(unsigned int depth, bool allowKernel) {
  switch (depth) {
    case ipl_BYTE: case ipl_CHAR: case ipl_USHORT: case ipl_SHORT: case ipl_INT: case ipl_FLOAT:
      return true;
    case ipl_k_INT: case ipl_k_FLOAT:
      return allowKernel;
    default:
      return false;
  }
}

int IplElementSize(unsigned int depth) {
  if (!IplIsKnownDepth(depth, true)) return 0;
  return int((depth & ~kIplKernelBit & 0x7FFFFFFFu) / 8);
}

namespace {

// Stores the given fields, nSize and the computed row step and size; ID,
// imageData, the border fields and imageDataOrigin are left as they are.
void StoreHeaderFields(_IplImage* h, int nChannels, int alphaChannel, unsigned int depth,
                       const char* colorModel, const char* channelSeq, int dataOrder, int origin,
                       int align, int width, int height, _IplROI* roi, _IplImage* maskROI,
                       void* imageId, _IplTileInfo* tileInfo, int widthStep, int imageSize) {
  h->nSize = kIplHeaderSize;
  h->nChannels = nChannels;
  h->alphaChannel = alphaChannel;
  h->depth = depth;
  CopyColourCode(h->colorModel, colorModel);
  CopyColourCode(h->channelSeq, channelSeq);
  h->dataOrder = dataOrder;
  h->origin = origin;
  h->align = align;
  h->width = width;
  h->height = height;
  h->roi = roi;
  h->maskROI = maskROI;
  h->imageId = imageId;
  h->tileInfo = tileInfo;
  h->widthStep = widthStep;
  h->imageSize = imageSize;
}

}  // namespace

bool FillIplImageHeader(_IplImage* header, int nChannels, int alphaChannel, unsigned int depth,
                        const char* colorModel, const char* channelSeq, int dataOrder, int origin,
                        int align, int width, int height, _IplROI* roi, _IplImage* maskROI,
                        void* imageId, _IplTileInfo* tileInfo) {
  if (!header) return false;
  int step = 0, size = 0;
  const bool ok = IplIsKnownDepth(depth, false) &&
                  ComputeSizes(width, height, nChannels, depth & 0x7FFFFFFFu, align, &step, &size);
  StoreHeaderFields(header, nChannels, alphaChannel, depth, colorModel, channelSeq, dataOrder,
                    origin, align, width, height, roi, maskROI, imageId, tileInfo, step, size);
  return ok;
}

_IplImage* orbCreateImageHeader(int nChannels, int alphaChannel, unsigned int depth,
                                const char* colorModel, const char* channelSeq, int dataOrder,
                                int origin, int align, int width, int height, _IplROI* roi,
                                _IplImage* maskROI, void* imageId, _IplTileInfo* tileInfo) {
  int step = 0, size = 0;
  if (!ComputeSizes(width, height, nChannels, depth & 0x7FFFFFFFu, align, &step, &size))
    return nullptr;
  auto* h = static_cast<_IplImage*>(std::calloc(1, sizeof(_IplImage)));
  if (!h) return nullptr;
  StoreHeaderFields(h, nChannels, alphaChannel, depth, colorModel, channelSeq, dataOrder, origin,
                    align, width, height, roi, maskROI, imageId, tileInfo, step, size);
  return h;
}

namespace {

// Gives the header its pixel block (imageData = imageDataOrigin); false when
// none could be had. A zero fill comes from calloc: large blocks arrive
// zeroed from the system.
bool AllocatePixelBlock(_IplImage* image, bool zero) {
  const size_t bytes = image->imageSize ? size_t(image->imageSize) : 1;
  char* block = static_cast<char*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
  image->imageData = block;
  image->imageDataOrigin = block;
  return block != nullptr;
}

}  // namespace

void orbAllocateImage(_IplImage* image, int doFill, int value) {
  if (!image || image->imageSize < 0) return;
  const bool zero = doFill && (value == 0);
  if (AllocatePixelBlock(image, zero) && doFill && !zero) orbSet(image, value);
}

void orbAllocateImageFP(_IplImage* image, int doFill, float value) {
  if (!image || image->imageSize < 0) return;
  const bool zero = doFill && (value == 0.0f || std::isnan(value));
  if (AllocatePixelBlock(image, zero) && doFill && !zero) orbSetFP(image, value);
}

void orbDeallocateImage(_IplImage* image) {
  if (image) std::free(image->imageData);
}

void orbDeallocateHeader(_IplImage* image) { std::free(image); }

void orbDeallocate(_IplImage* image, int flags) {
  if (!image) return;
  if ((flags & orbImageROI) && image->roi) {
    orbDeleteROI(image->roi);
    image->roi = nullptr;
  }
  if ((flags & orbImageData) && image->imageData) {
    orbDeallocateImage(image);
    image->imageData = nullptr;
  }
  if (flags & orbImageTile) std::free(image->tileInfo);
  if (flags & orbImageMask) std::free(image->maskROI);
  if (flags & orbImageHeader) orbDeallocateHeader(image);
}

_IplROI* orbCreateROI(int coi, int xOffset, int yOffset, int width, int height) {
  auto* roi = static_cast<_IplROI*>(std::malloc(sizeof(_IplROI)));
  if (roi) orbSetROI(roi, coi, xOffset, yOffset, width, height);
  return roi;
}

void orbSetROI(_IplROI* roi, int coi, int xOffset, int yOffset, int width, int height) {
  if (!roi) return;
  roi->coi = coi;
  roi->xOffset = xOffset;
  roi->yOffset = yOffset;
  roi->width = width;
  roi->height = height;
}

void orbDeleteROI(_IplROI* roi) { std::free(roi); }

void orbSetBorderMode(_IplImage* image, int mode, int border, int constVal) {
  if (!image) return;
  for (int side = 0; side < 4; ++side)
    if (border & (1 << side)) image->BorderMode[side] = mode;
  if (mode == 0)
    for (int side = 0; side < 4; ++side) image->BorderConst[side] = constVal;
}

namespace {

template <class T>
void FillElements(_IplImage* image, T v) {
  const int64_t count = int64_t(image->imageSize) / int64_t(sizeof(T));
  char* p = image->imageData;
  for (int64_t i = 0; i < count; ++i) Store<T>(p + i * int64_t(sizeof(T)), v);
}

}  // namespace

void orbSet(_IplImage* image, int value) {
  if (!image || !image->imageData || image->imageSize <= 0) return;
  if (value == 0) {
    std::memset(image->imageData, 0, size_t(image->imageSize));
    return;
  }
  switch (image->depth & ~kIplKernelBit) {
    case ipl_BYTE: case ipl_CHAR:
      std::memset(image->imageData, value & 0xFF, size_t(image->imageSize));
      break;
    case ipl_USHORT: case ipl_SHORT:
      FillElements<uint16_t>(image, uint16_t(unsigned(value) & 0xFFFFu));
      break;
    case ipl_INT:
      FillElements<int32_t>(image, value);
      break;
    case ipl_FLOAT:
      FillElements<float>(image, float(value));
      break;
    default:
      ORB_VERIFY(false, "0", "", "");
      break;
  }
}

void orbSetFP(_IplImage* image, float value) {
  if (!image || !image->imageData || image->imageSize <= 0) return;
  if (value == 0.0f || std::isnan(value)) {
    std::memset(image->imageData, 0, size_t(image->imageSize));
    return;
  }
  FillElements<float>(image, value);
}

void orbCopy(const _IplImage* src, _IplImage* dst) {
  if (!src || !dst || !src->imageData || !dst->imageData || src->imageData == dst->imageData)
    return;
  if (src->widthStep == dst->widthStep && src->imageSize <= dst->imageSize && src->imageSize > 0) {
    std::memcpy(dst->imageData, src->imageData, size_t(src->imageSize));
    return;
  }
  // Different row layouts (another alignment): copy what both rows hold.
  if (!RowsFit(src) || !RowsFit(dst)) return;
  const int rows = std::min(src->height, dst->height);
  const int64_t bytes = std::min(RowBytes(src), RowBytes(dst));
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst->imageData + int64_t(y) * dst->widthStep,
                src->imageData + int64_t(y) * src->widthStep, size_t(bytes));
}

namespace {

template <class D>
D SaturateInt(int64_t v) {
  const int64_t lo = std::numeric_limits<D>::min();
  const int64_t hi = std::numeric_limits<D>::max();
  return D(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace

void orbConvert(const _IplImage* src, _IplImage* dst) {
  if (!src || !dst) return;
  const unsigned sd = src->depth & ~kIplKernelBit;
  const unsigned dd = dst->depth & ~kIplKernelBit;
  // Signed 8-bit sources saturate like the other signed depths.
  const bool srcInteger = sd == ipl_BYTE || sd == ipl_CHAR || sd == ipl_USHORT ||
                          sd == ipl_SHORT || sd == ipl_INT;
  if (!srcInteger) return;
  const bool dstInteger = dd == ipl_BYTE || dd == ipl_CHAR || dd == ipl_USHORT ||
                          dd == ipl_SHORT || dd == ipl_INT;
  if (!dstInteger || sd == dd) {
    ORB_VERIFY(false, "0", "", "");
    return;
  }
  WithElementType(sd, [&](auto s) {
    typedef typename decltype(s)::type S;
    WithElementType(dd, [&](auto d) {
      typedef typename decltype(d)::type D;
      if constexpr (std::is_integral_v<S> && std::is_integral_v<D>)
        ConvertRows<S, D>(src, dst, [](S v) { return SaturateInt<D>(int64_t(v)); });
    });
  });
}
