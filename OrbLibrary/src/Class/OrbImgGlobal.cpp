// The library's header rule, the size comparison and the converting copy.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Class/IplAccess.h"
#include "orblib/orbipl.h"

using namespace orb_detail;

bool AllocateIplImageHeader(_IplImage* header, eIplBase_Type depth, int width, int height,
                            int nChannels, const char* colorModel, const char* channelSeq) {
  if (!header) return false;
  const char* model = nullptr;
  const char* seq = nullptr;
  int align = 32;
  switch (depth) {
    case ipl_BYTE:
      model = colorModel ? colorModel : (nChannels == 3 ? "RGB" : "GRAY");
      seq = channelSeq ? channelSeq : (nChannels == 3 ? "BGR" : "GRAY");
      break;
    case ipl_k_INT:
    case ipl_k_FLOAT:
      align = 4;
      [[fallthrough]];
    case ipl_CHAR:
    case ipl_USHORT:
    case ipl_SHORT:
    case ipl_INT:
    case ipl_FLOAT:
      ORB_VERIFY(colorModel == nullptr || channelSeq == nullptr,
                 "colorModel == NULL || channelSeq == NULL", "AllocateIplImageHeader",
                 "(CHAR, SHORT, INT, FLOAT) Type Image only support Gray Image");
      model = "GRAY";
      seq = "GRAY";
      break;
    default:
      return false;  // no colour codes or alignment exist for other codes
  }
  return FillIplImageHeader(header, nChannels, 0, depth & ~kIplKernelBit, model, seq, 0, 0, align,
                            width, height, nullptr, nullptr, nullptr, nullptr);
}

_IplImage* CreateIplImageHeader(eIplBase_Type depth, int width, int height, int nChannels,
                                const char* colorModel, const char* channelSeq) {
  auto* h = static_cast<_IplImage*>(std::calloc(1, sizeof(_IplImage)));
  if (!h) return nullptr;
  if (!AllocateIplImageHeader(h, depth, width, height, nChannels, colorModel, channelSeq)) {
    std::free(h);
    return nullptr;
  }
  return h;
}

_IplImage* CreateIplImage(eIplBase_Type depth, int width, int height, int nChannels, bool clear,
                          const char* colorModel, const char* channelSeq) {
  _IplImage* h = CreateIplImageHeader(depth, width, height, nChannels, colorModel, channelSeq);
  if (!h) return nullptr;
  if (h->depth == ipl_FLOAT)
    orbAllocateImageFP(h, clear, 0.0f);
  else
    orbAllocateImage(h, clear, 0);
  if (!h->imageData) {
    orbDeallocate(h, orbImageAll);
    return nullptr;
  }
  return h;
}

_IplImage MakeIplImageHeader(eIplBase_Type depth, int width, int height, int nChannels,
                             const char* colorModel, const char* channelSeq) {
  _IplImage h;
  std::memset(&h, 0, sizeof h);
  AllocateIplImageHeader(&h, depth, width, height, nChannels, colorModel, channelSeq);
  return h;
}

bool IplCompareSize(const _IplImage* a, const _IplImage* b, bool useROI) {
  if (!a || !b) return false;
  if (useROI && a->roi && b->roi)
    return a->roi->width == b->roi->width && a->roi->height == b->roi->height &&
           a->nChannels == b->nChannels;
  return a->width == b->width && a->height == b->height && a->nChannels == b->nChannels;
}

bool IplCompareSizeAndType(const _IplImage* a, const _IplImage* b) {
  return a && b && a->depth == b->depth && IplCompareSize(a, b, false);
}

namespace {

// Float to an integer element: add a half, limit, truncate toward zero; a
// value that is not a number gives the lower limit.
template <class D>
D FloatToInt(float s) {
  if constexpr (sizeof(D) <= 2) {
    // Exact in float: every limit and half step of these types fits 24 bits.
    const float lo = float(std::numeric_limits<D>::min());
    const float hi = float(std::numeric_limits<D>::max());
    float t = s + 0.5f;
    t = t > lo ? t : lo;
    t = t < hi ? t : hi;
    return D(int32_t(t));  // through int32: the form the vectoriser handles
  } else {
    const double lo = double(std::numeric_limits<D>::min());
    const double hi = double(std::numeric_limits<D>::max());
    double t = double(s) + 0.5;
    t = t > lo ? t : lo;
    t = t < hi ? t : hi;
    return D(t);
  }
}

// One row of float to 8-bit unsigned, the conversion of every display or
// save of a float image: sixteen elements a step where SSE2 is there.
void FloatRowToByte(const char* s, char* d, int64_t n) {
  int64_t x = 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
  for (; x + 16 <= n; x += 16) {
    __m128i q[4];
    for (int k = 0; k < 4; ++k) {
      __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(s + 4 * (x + 4 * k)));
      // max returns its second operand for a NaN, so NaN gives the lower limit.
      v = _mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), lo), hi);
      q[k] = _mm_cvttps_epi32(v);
    }
    const __m128i words0 = _mm_packs_epi32(q[0], q[1]);
    const __m128i words1 = _mm_packs_epi32(q[2], q[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(words0, words1));
  }
#endif
  for (; x < n; ++x) Store<uint8_t>(d + x, FloatToInt<uint8_t>(Load<float>(s + 4 * x)));
}

}  // namespace

void IplCopyConvert(_IplImage* dst, const _IplImage* src) {
  const bool given = ORB_VERIFY(dst && src, "dst && src", "", "");
  const bool sameSize =
      given && ORB_VERIFY(IplCompareSize(dst, src, false), "IplCompareSize(dst, src, false)", "", "");
  // After a failed check nothing is copied: the two buffers need not match.
  if (!given || !sameSize) return;

  const unsigned sd = src->depth & ~kIplKernelBit;
  const unsigned dd = dst->depth & ~kIplKernelBit;
  if (sd == dd) {
    orbCopy(src, dst);
  } else if (sd == ipl_FLOAT && dd == ipl_BYTE) {
    ConvertRowsWith(src, dst, &FloatRowToByte);
  } else if (sd == ipl_FLOAT) {
    const bool known = WithElementType(dd, [&](auto d) {
      typedef typename decltype(d)::type D;
      if constexpr (!std::is_same_v<D, float>)
        ConvertRows<float, D>(src, dst, [](float v) { return FloatToInt<D>(v); });
    });
    if (!known) ORB_VERIFY(false, "0", "", "");
  } else if (dd == ipl_FLOAT) {
    const bool known = WithElementType(sd, [&](auto s) {
      typedef typename decltype(s)::type S;
      ConvertRows<S, float>(src, dst, [](S v) { return float(v); });
    });
    if (!known) ORB_VERIFY(false, "0", "", "");
  } else {
    orbConvert(src, dst);
  }

  if (src->roi) {
    const _IplROI& r = *src->roi;
    if (dst->roi)
      orbSetROI(dst->roi, r.coi, r.xOffset, r.yOffset, r.width, r.height);
    else
      dst->roi = orbCreateROI(r.coi, r.xOffset, r.yOffset, r.width, r.height);
  }
}
