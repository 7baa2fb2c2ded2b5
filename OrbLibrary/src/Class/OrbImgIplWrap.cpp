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

// Clearing the lowest set bit with v & (v - 1) leaves zero only when one bit is set: 8 & 7 is 0,
// but 12 & 11 is 8. Zero and negative values fail the v > 0 test first.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// widthStep and imageSize of a header, or false when they do not fit an int.
bool ComputeSizes(int width, int height, int nChannels, int64_t bitsPerElement, int align,
                  int* widthStep, int* imageSize) {
  // Negative sizes, fewer than one channel, an element width outside 1..64 bits and an alignment
  // that is not a power of two are refused. A width or height of 0 passes and gives an imageSize
  // of 0.
  if (width < 0 || height < 0 || nChannels < 1 || bitsPerElement < 1 || bitsPerElement > 64 ||
      !IsPowerOfTwo(align))
    return false;
  // A row of more than INT_MAX * 8 elements never fits; checking that first
  // keeps the bit count inside 64 bits.
  const int64_t elements = int64_t(width) * nChannels;
  if (elements > int64_t(INT_MAX) * 8) return false;
  // Rounds the bit count up to whole bytes. Three 1-bit elements give (3 + 7) / 8 = 1 byte, and a
  // 5-pixel, 3-channel row of 8-bit elements gives 15 bytes.
  const int64_t rowBytes = (elements * bitsPerElement + 7) / 8;
  // Rounds up to a multiple of align. -align is a mask with the low log2(align) bits clear, so 15
  // bytes with align 4 give (15 + 3) & ~3 = 16.
  const int64_t step = (rowBytes + align - 1) & -int64_t(align);
  if (step > INT_MAX) return false;
  // The step and the total are stored in int fields, so each is checked against INT_MAX. The
  // outputs are written only after both checks pass.
  const int64_t size = step * height;
  if (size > INT_MAX) return false;
  *widthStep = int(step);
  *imageSize = int(size);
  return true;
}

}  // namespace

// Kernel depths count only when allowKernel is set. FillIplImageHeader and ReadBinaryRecord pass
// false, and IplElementSize passes true.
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

// Clears the kernel bit and the high bit, which leaves the element's bit count, the same value
// ComputeSizes receives. Dividing by 8 gives bytes. An unknown depth gives 0 rather than a size.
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
  // nSize is always set to the fixed header size, whatever the caller's header held before.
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

// Every field is written even when validation fails. In that case step and size stay 0, so the
// caller gets a filled header and false. Kernel depths are refused here.
bool FillIplImageHeader(_IplImage* header, int nChannels, int alphaChannel, unsigned int depth,
                        const char* colorModel, const char* channelSeq, int dataOrder, int origin,
                        int align, int width, int height, _IplROI* roi, _IplImage* maskROI,
                        void* imageId, _IplTileInfo* tileInfo) {
  // A null header returns false with nothing written.
  if (!header) return false;
  int step = 0, size = 0;
  const bool ok = IplIsKnownDepth(depth, false) &&
                  ComputeSizes(width, height, nChannels, depth & 0x7FFFFFFFu, align, &step, &size);
  StoreHeaderFields(header, nChannels, alphaChannel, depth, colorModel, channelSeq, dataOrder,
                    origin, align, width, height, roi, maskROI, imageId, tileInfo, step, size);
  return ok;
}

// Unlike FillIplImageHeader, the depth is not checked against the known depths; only the size
// arithmetic must succeed. calloc zeroes ID, imageData, the border fields and imageDataOrigin,
// which StoreHeaderFields leaves alone. The header holds no pixels until orbAllocateImage gives it
// some, and it is released with free through orbDeallocate.
_IplImage* orbCreateImageHeader(int nChannels, int alphaChannel, unsigned int depth,
                                const char* colorModel, const char* channelSeq, int dataOrder,
                                int origin, int align, int width, int height, _IplROI* roi,
                                _IplImage* maskROI, void* imageId, _IplTileInfo* tileInfo) {
  int step = 0, size = 0;
  // Bad sizes return null before anything is allocated.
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
  // An imageSize of 0 still requests one byte. malloc(0) may return null, which would look like
  // failure to callers that test imageData, as ReadBinaryRecord does.
  const size_t bytes = image->imageSize ? size_t(image->imageSize) : 1;
  char* block = static_cast<char*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
  image->imageData = block;
  image->imageDataOrigin = block;
  return block != nullptr;
}

}  // namespace

// A fill value of 0 is served by calloc with no separate pass. Other values go through orbSet
// after allocation, which fills by depth. The imageData pointer is replaced, so the caller must
// release any earlier block first.
void orbAllocateImage(_IplImage* image, int doFill, int value) {
  // A negative imageSize marks an invalid header. Returning here leaves imageData as it was.
  if (!image || image->imageSize < 0) return;
  const bool zero = doFill && (value == 0);
  if (AllocatePixelBlock(image, zero) && doFill && !zero) orbSet(image, value);
}

void orbAllocateImageFP(_IplImage* image, int doFill, float value) {
  if (!image || image->imageSize < 0) return;
  // NaN counts as zero here, as it does in orbSetFP, so a NaN fill gives all-zero bytes.
  const bool zero = doFill && (value == 0.0f || std::isnan(value));
  if (AllocatePixelBlock(image, zero) && doFill && !zero) orbSetFP(image, value);
}

// Only imageData is freed, and the header's pointers are left unchanged. orbDeallocate clears
// imageData after calling this.
void orbDeallocateImage(_IplImage* image) {
  if (image) std::free(image->imageData);
}

void orbDeallocateHeader(_IplImage* image) { std::free(image); }

// Each flag bit releases one part. The header is freed last because the ROI, data, tile and mask
// pointers are still read from it before that. After orbImageHeader the image pointer must not be
// used.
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

// Returns null when malloc fails. Otherwise the five values are stored unchecked. Release the ROI
// with orbDeleteROI, or with orbDeallocate and orbImageROI.
_IplROI* orbCreateROI(int coi, int xOffset, int yOffset, int width, int height) {
  auto* roi = static_cast<_IplROI*>(std::malloc(sizeof(_IplROI)));
  if (roi) orbSetROI(roi, coi, xOffset, yOffset, width, height);
  return roi;
}

// No range check happens here. RegionOf refuses a ROI that leaves the image when an arithmetic
// operation runs.
void orbSetROI(_IplROI* roi, int coi, int xOffset, int yOffset, int width, int height) {
  if (!roi) return;
  roi->coi = coi;
  roi->xOffset = xOffset;
  roi->yOffset = yOffset;
  roi->width = width;
  roi->height = height;
}

void orbDeleteROI(_IplROI* roi) { std::free(roi); }

// border is a mask of sides, bit i for side i: 5 sets BorderMode[0] and BorderMode[2]. With mode
// 0, all four BorderConst entries take constVal, whichever sides were chosen.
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
  // Element i sits at byte offset i * sizeof(T), and the count rounds down. An imageSize of 10
  // with 4-byte elements fills 2 elements and leaves the last 2 bytes untouched.
  const int64_t count = int64_t(image->imageSize) / int64_t(sizeof(T));
  char* p = image->imageData;
  for (int64_t i = 0; i < count; ++i) Store<T>(p + i * int64_t(sizeof(T)), v);
}

}  // namespace

// Fills the whole buffer, row padding included, and ignores any ROI. The value is cut to the
// element type: 8-bit depths take value & 0xFF, so 300 gives 44, and 16-bit depths take the low 16
// bits, so -1 gives 0xFFFF.
void orbSet(_IplImage* image, int value) {
  if (!image || !image->imageData || image->imageSize <= 0) return;
  // All-zero bytes serve as zero for every depth, float included.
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
    // An unknown depth is reported, and the buffer is left as it was.
    default:
      ORB_VERIFY(false, "0", "", "");
      break;
  }
}

// Zero and NaN both give all-zero bytes. Otherwise every whole 4-byte element of the buffer takes
// the value.
void orbSetFP(_IplImage* image, float value) {
  if (!image || !image->imageData || image->imageSize <= 0) return;
  if (value == 0.0f || std::isnan(value)) {
    std::memset(image->imageData, 0, size_t(image->imageSize));
    return;
  }
  FillElements<float>(image, value);
}

// Missing data, or a source and destination sharing one buffer, makes the call do nothing. When
// the row steps match and the source fits, a single memcpy of imageSize bytes copies the padding
// too.
void orbCopy(const _IplImage* src, _IplImage* dst) {
  if (!src || !dst || !src->imageData || !dst->imageData || src->imageData == dst->imageData)
    return;
  if (src->widthStep == dst->widthStep && src->imageSize <= dst->imageSize && src->imageSize > 0) {
    std::memcpy(dst->imageData, src->imageData, size_t(src->imageSize));
    return;
  }
  // Different row layouts (another alignment): copy what both rows hold.
  if (!RowsFit(src) || !RowsFit(dst)) return;
  // Only the overlap is copied: the common rows, and in each row the shorter row length. The rest
  // of dst is left untouched, and ROIs are ignored.
  const int rows = std::min(src->height, dst->height);
  const int64_t bytes = std::min(RowBytes(src), RowBytes(dst));
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst->imageData + int64_t(y) * dst->widthStep,
                src->imageData + int64_t(y) * src->widthStep, size_t(bytes));
}

namespace {

// Clamps to the range of D in 64-bit arithmetic. For an unsigned 8-bit D, 300 gives 255 and -5
// gives 0.
template <class D>
D SaturateInt(int64_t v) {
  const int64_t lo = std::numeric_limits<D>::min();
  const int64_t hi = std::numeric_limits<D>::max();
  return D(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace

// Only integer-to-integer conversion between different depths is done. A non-integer source
// returns without a report, while a non-integer destination or an identical depth is reported.
// Each value saturates to the destination range instead of wrapping.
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
  // WithElementType calls the lambda with a tag whose ::type is the depth's element type. The
  // nested calls instantiate every pair, and if constexpr keeps non-integer pairs from compiling
  // ConvertRows.
  WithElementType(sd, [&](auto s) {
    typedef typename decltype(s)::type S;
    WithElementType(dd, [&](auto d) {
      typedef typename decltype(d)::type D;
      if constexpr (std::is_integral_v<S> && std::is_integral_v<D>)
        ConvertRows<S, D>(src, dst, [](S v) { return SaturateInt<D>(int64_t(v)); });
    });
  });
}

// ---- pixel arithmetic ----

namespace {

constexpr const char* kWrongParameter = "Wrong Parameter";
constexpr const char* kWrongDataType = "Wrong Data Type";
constexpr const char* kDivideByZero = "Divide by Zero";

bool IsIntegerDepth(unsigned int depth) {
  const unsigned d = depth & ~kIplKernelBit;
  return d == ipl_BYTE || d == ipl_CHAR || d == ipl_USHORT || d == ipl_SHORT || d == ipl_INT;
}

bool IsFloatDepth(unsigned int depth) { return (depth & ~kIplKernelBit) == ipl_FLOAT; }

// The region an operation walks: the ROI (all channels), or the whole image;
// false when it does not lie inside the header's buffer.
bool RegionOf(const _IplImage* img, int64_t* cols, int* rows) {
  // RowsFit must hold first, and a ROI must lie wholly inside width × height; its coi is ignored.
  // cols counts elements across all channels, so a ROI 10 pixels wide on a 3-channel image gives
  // 30.
  if (!RowsFit(img)) return false;
  if (img->roi) {
    const _IplROI& r = *img->roi;
    // The int64 sums keep an offset plus a width from overflowing int before the comparison.
    if (r.xOffset < 0 || r.yOffset < 0 || r.width < 0 || r.height < 0 ||
        int64_t(r.xOffset) + r.width > img->width || int64_t(r.yOffset) + r.height > img->height)
      return false;
    *cols = int64_t(r.width) * img->nChannels;
    *rows = r.height;
  } else {
    *cols = int64_t(img->width) * img->nChannels;
    *rows = img->height;
  }
  return true;
}

// The checks the callers used to owe: every image present, inside its
// buffer, of the first source's depth and at least as large as its region.
bool CheckOperands(const char* func, const _IplImage* src, const _IplImage* src2, bool hasSrc2,
                   const _IplImage* dst) {
  // Stops at the first failed condition, reporting it through ORB_VERIFY with the caller's
  // function name.
  if (!ORB_VERIFY(src && dst && (src2 || !hasSrc2), "src != NULL && dst != NULL", func,
                  kWrongParameter))
    return false;
  int64_t sc = 0, dc = 0, c2 = 0;
  int sr = 0, dr = 0, r2 = 0;
  if (!ORB_VERIFY(RegionOf(src, &sc, &sr) && RegionOf(dst, &dc, &dr) &&
                      (!hasSrc2 || RegionOf(src2, &c2, &r2)),
                  "image region inside its buffer", func, kWrongParameter))
    return false;
  // Depths must match exactly, kernel bit included.
  if (!ORB_VERIFY(dst->depth == src->depth && (!hasSrc2 || src2->depth == src->depth),
                  "dst->depth == src->depth", func, kWrongParameter))
    return false;
  // dst and src2 may be larger than src. ForEachElement walks only src's region, so this check
  // makes every index it reaches exist in each image. A src ROI 4 pixels wide with 3 channels
  // gives 12 columns.
  return ORB_VERIFY(dc >= sc && dr >= sr && (!hasSrc2 || (c2 >= sc && r2 >= sr)),
                    "dst region covers src region", func, kWrongParameter);
}

// d := f(a, b) over the first source's region, each image walked from its
// own region origin by its own row step. f receives the element index.
template <class T, class F>
void ForEachElement(const _IplImage* src, const _IplImage* src2, _IplImage* dst, F f) {
  // The region origins, offsets counted in elements of T.
  auto origin = [](const _IplImage* img) {
    // The byte offset is yOffset rows of widthStep plus xOffset pixels of nChannels elements. With
    // yOffset 2, step 64, xOffset 3, 3 channels and a 2-byte T, the offset is 128 + 18 = 146.
    const char* base = img->imageData;
    if (!img->roi) return base;
    return base + int64_t(img->roi->yOffset) * img->widthStep +
           int64_t(img->roi->xOffset) * img->nChannels * int64_t(sizeof(T));
  };
  const char* pa = origin(src);
  // Without a second source, pb reuses pa, so f's second argument repeats the first value, and the
  // unary operations ignore it.
  const char* pb = src2 ? origin(src2) : pa;
  char* pd = const_cast<char*>(origin(dst));
  int64_t cols = 0;
  int rows = 0;
  // The result is not checked again: CheckOperands has already run RegionOf on src.
  RegionOf(src, &cols, &rows);
  for (int y = 0; y < rows; ++y) {
    const char* ra = pa + int64_t(y) * src->widthStep;
    const char* rb = pb + int64_t(y) * (src2 ? src2->widthStep : src->widthStep);
    char* rd = pd + int64_t(y) * dst->widthStep;
    for (int64_t x = 0; x < cols; ++x) {
      const T va = Load<T>(ra + x * int64_t(sizeof(T)));
      const T vb = Load<T>(rb + x * int64_t(sizeof(T)));
      Store<T>(rd + x * int64_t(sizeof(T)), f(va, vb));
    }
  }
}

// Integer results keep the low bits of the 32-bit (or 64-bit) value.
template <class T>
T LowBits(int64_t v) {
  // Converting through uint64 and the unsigned form of T keeps the low sizeof(T) bytes. For
  // int16_t, 40000 (0x9C40) becomes -25536.
  return T(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(v)));
}

// Integer quotient without a trap: x / 0 gives 0 (after its report) and
// INT_MIN / -1 gives INT_MIN, the low 32 bits of the true quotient.
int32_t SafeDivide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // Negating in unsigned arithmetic avoids the overflow of INT_MIN / -1: 0 - 0x80000000 wraps back
  // to 0x80000000.
  if (b == -1) return int32_t(uint32_t(0) - uint32_t(a));
  return a / b;
}

// The standard power truncated toward zero to 64 bits; 0 when it has no
// 64-bit value (infinite, NaN or out of range).
int64_t IntegerPower(double a, double b) {
  const double p = std::pow(a, b);
  // 2^63 bounds the range. p equal to 2^63 already overflows int64, so >= is used, while -2^63
  // itself fits.
  if (!std::isfinite(p) || p >= 9223372036854775808.0 || p < -9223372036854775808.0) return 0;
  // The conversion truncates toward zero: pow(2, -1) = 0.5 gives 0.
  return int64_t(p);
}

// A double result as float: beyond float's range the infinity of that sign.
float ToFloat(double v) {
  // Finite doubles beyond the float maximum become ±infinity explicitly, because converting an
  // out-of-range double to float is undefined behaviour; 1e39 gives +inf. NaN and infinities pass
  // through float(v).
  if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return float(v);
}

}  // namespace

// Accepts integer and float depths. Integers are squared in 64 bits and then cut to T, so an
// unsigned 8-bit 200 squares to 40000 and is stored as its low byte, 64.
void orbSquare(const _IplImage* src, _IplImage* dst) {
  if (!ORB_VERIFY(src != nullptr, "src != NULL", "orbSquare", kWrongParameter)) return;
  if (!IsIntegerDepth(src->depth) && !IsFloatDepth(src->depth)) {
    ORB_VERIFY(false, "0", "orbSquare", kWrongDataType);
    return;
  }
  if (!CheckOperands("orbSquare", src, nullptr, false, dst)) return;
  WithElementType(src->depth, [&](auto tag) {
    typedef typename decltype(tag)::type T;
    if constexpr (std::is_floating_point_v<T>)
      ForEachElement<T>(src, nullptr, dst, [](T a, T) { return a * a; });
    else
      ForEachElement<T>(src, nullptr, dst, [](T a, T) { return LowBits<T>(int64_t(a) * a); });
  });
}

// An unsupported depth returns without a report. A zero divisor is reported for each element, but
// the loop goes on: integers get 0 from SafeDivide, and floats get the IEEE result of a / 0.
void orbDivide(const _IplImage* src1, const _IplImage* src2, _IplImage* dst) {
  if (!ORB_VERIFY(src1 != nullptr, "src1 != NULL", "orbDivide", kWrongParameter)) return;
  if (!IsIntegerDepth(src1->depth) && !IsFloatDepth(src1->depth)) return;
  if (!CheckOperands("orbDivide", src1, src2, true, dst)) return;
  WithElementType(src1->depth, [&](auto tag) {
    typedef typename decltype(tag)::type T;
    ForEachElement<T>(src1, src2, dst, [](T a, T b) -> T {
      if (b == 0) ORB_VERIFY(false, "_IPL_SRC2_ != 0", "orbDivide", kDivideByZero);
      if constexpr (std::is_floating_point_v<T>)
        return a / b;
      else
        return LowBits<T>(SafeDivide(a, b));
    });
  });
}

// value is checked before src, so a zero divisor is reported even for a null src, and the call
// continues, giving 0 for each element. With reverse, each element is divided into value. Float
// sources return without a report.
void orbDivideS(const _IplImage* src, _IplImage* dst, int value, bool reverse) {
  if (!reverse) ORB_VERIFY(value != 0, "value != 0", "orbDivideS", kDivideByZero);
  if (!ORB_VERIFY(src != nullptr, "src != NULL", "orbDivideS", kWrongParameter)) return;
  if (!IsIntegerDepth(src->depth)) return;
  if (!CheckOperands("orbDivideS", src, nullptr, false, dst)) return;
  WithElementType(src->depth, [&](auto tag) {
    typedef typename decltype(tag)::type T;
    if constexpr (std::is_integral_v<T>) {
      ForEachElement<T>(src, nullptr, dst, [value, reverse](T a, T) -> T {
        // Elements are widened to int32 before dividing. For an unsigned 8-bit 200 and a value of
        // -1, the quotient is -200, and LowBits keeps its low byte, 56.
        if (!reverse) return LowBits<T>(SafeDivide(a, value));
        if (a == 0) ORB_VERIFY(false, "_IPL_SRC1_ != 0", "orbDivideS", kDivideByZero);
        return LowBits<T>(SafeDivide(value, a));
      });
    }
  });
}

// A zero value is reported but still used, so the non-reverse results become ±infinity or NaN.
void orbDivideSFP(const _IplImage* src, _IplImage* dst, float value, bool reverse) {
  if (!reverse) ORB_VERIFY(value != 0, "value != 0", "orbDivideSFP", kDivideByZero);
  if (!ORB_VERIFY(src != nullptr, "src != NULL", "orbDivideSFP", kWrongParameter)) return;
  // Read as float only what is float: other depths would be read past
  // their end.
  if (!IsFloatDepth(src->depth)) {
    ORB_VERIFY(false, "0", "orbDivideSFP", kWrongDataType);
    return;
  }
  if (!CheckOperands("orbDivideSFP", src, nullptr, false, dst)) return;
  ForEachElement<float>(src, nullptr, dst, [value, reverse](float a, float) {
    if (!reverse) return a / value;
    if (a == 0) ORB_VERIFY(false, "_IPL_SRC1_ != 0", "orbDivideSFP", kDivideByZero);
    return value / a;
  });
}

// Integer elements go through pow in double and IntegerPower: 3^4 gives 81, 2^-1 truncates to 0,
// and results beyond int64 become 0 before LowBits. Float results pass through ToFloat, so
// overflow gives infinity.
void orbPow(const _IplImage* src1, const _IplImage* src2, _IplImage* dst) {
  if (!ORB_VERIFY(src1 != nullptr, "src1 != NULL", "orbPow", kWrongParameter)) return;
  if (!IsIntegerDepth(src1->depth) && !IsFloatDepth(src1->depth)) return;
  if (!CheckOperands("orbPow", src1, src2, true, dst)) return;
  WithElementType(src1->depth, [&](auto tag) {
    typedef typename decltype(tag)::type T;
    ForEachElement<T>(src1, src2, dst, [](T a, T b) -> T {
      if constexpr (std::is_floating_point_v<T>)
        return ToFloat(std::pow(double(a), double(b)));
      else
        return LowBits<T>(IntegerPower(double(int32_t(a)), double(int32_t(b))));
    });
  });
}

// An exponent of 2 without reverse goes to orbSquare before any other check, so that path also
// accepts float depths. With reverse, value is raised to the element's power.
void orbPowS(const _IplImage* src, _IplImage* dst, int value, bool reverse) {
  if (value == 2 && !reverse) {
    orbSquare(src, dst);
    return;
  }
  if (!ORB_VERIFY(src != nullptr, "src != NULL", "orbPowS", kWrongParameter)) return;
  if (!IsIntegerDepth(src->depth)) {
    ORB_VERIFY(false, "0", "orbPowS", kWrongDataType);
    return;
  }
  if (!CheckOperands("orbPowS", src, nullptr, false, dst)) return;
  WithElementType(src->depth, [&](auto tag) {
    typedef typename decltype(tag)::type T;
    if constexpr (std::is_integral_v<T>) {
      ForEachElement<T>(src, nullptr, dst, [value, reverse](T a, T) -> T {
        // int32_t(a) keeps unsigned 16-bit values such as 65535 positive, since they fit in int32.
        const double s = double(int32_t(a)), v = double(value);
        return LowBits<T>(reverse ? IntegerPower(v, s) : IntegerPower(s, v));
      });
    }
  });
}

// As in orbPowS, squaring routes to orbSquare, which then also accepts integer depths.
void orbPowSFP(const _IplImage* src, _IplImage* dst, float value, bool reverse) {
  if (value == 2.0f && !reverse) {
    orbSquare(src, dst);
    return;
  }
  if (!ORB_VERIFY(src != nullptr, "src != NULL", "orbPowSFP", kWrongParameter)) return;
  if (!IsFloatDepth(src->depth)) {
    ORB_VERIFY(false, "0", "orbPowSFP", kWrongDataType);
    return;
  }
  if (!CheckOperands("orbPowSFP", src, nullptr, false, dst)) return;
  ForEachElement<float>(src, nullptr, dst, [value, reverse](float a, float) {
    return reverse ? ToFloat(std::pow(double(value), double(a)))
                   : ToFloat(std::pow(double(a), double(value)));
  });
}

// The image library has no remap of its own: the call is reported and the
// destination is left as the caller prepared it.
void orbRemap(const _IplImage* src, const _IplImage* xMap, const _IplImage* yMap, _IplImage* dst,
              int interpolation) {
  ORB_VERIFY(false, "0", "", "");
}

// Grey to colour on raw rows: the three bytes of pixel x are src[x].
ORBLIB_API void orbGrayToRGB(const unsigned char* src, int srcStep, unsigned char* dst, int dstStep, int width,
                  int height) {
  // Steps and sizes are not checked. The caller must provide height rows of width source bytes and
  // 3 × width destination bytes. A width or height of zero or below writes nothing.
  if (!src || !dst) return;
  for (int y = 0; y < height; ++y) {
    const unsigned char* s = src + int64_t(y) * srcStep;
    unsigned char* d = dst + int64_t(y) * dstStep;
    for (int x = 0; x < width; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
  }
}


// The three ORB_VERIFY calls only report. The conversion still runs on whatever overlap the
// buffers allow, and any ROI is ignored.
void orbGrayToRGBImage(const _IplImage* srcImage, _IplImage* dstImage) {
  if (!srcImage || !dstImage) return;
  ORB_VERIFY(srcImage->depth == ipl_BYTE && dstImage->depth == ipl_BYTE,
             "srcImage->depth == ipl_BYTE && dstImage->depth == ipl_BYTE", "", "");
  ORB_VERIFY(srcImage->nChannels == 1 && dstImage->nChannels == 3,
             "srcImage->nChannels == 1 && dstImage->nChannels == 3", "", "");
  ORB_VERIFY(srcImage->width == dstImage->width && srcImage->height == dstImage->height,
             "srcImage->width == dstImage->width && srcImage->height == dstImage->height", "", "");
  // After the reports only what fits both buffers is converted: the common
  // rows, and no more pixels than a source row holds bytes or a destination
  // row holds three-byte pixels.
  if (!srcImage->imageData || !dstImage->imageData || srcImage->widthStep <= 0 ||
      dstImage->widthStep <= 0)
    return;
  // Rows are capped by both heights and by the number of whole steps each imageSize holds: an
  // imageSize of 1000 with a step of 100 allows 10 rows.
  const int rows = std::min({srcImage->height, dstImage->height,
                             srcImage->imageSize / srcImage->widthStep,
                             dstImage->imageSize / dstImage->widthStep});
  // A destination step of 300 bytes holds 100 three-byte pixels, so cols stays at or below 100
  // even when the width is larger.
  const int cols = std::min({srcImage->width, dstImage->widthStep / 3, srcImage->widthStep});
  if (rows <= 0 || cols <= 0) return;
  orbGrayToRGB(reinterpret_cast<const unsigned char*>(srcImage->imageData), srcImage->widthStep,
               reinterpret_cast<unsigned char*>(dstImage->imageData), dstImage->widthStep, cols, rows);
}
