// Element access shared by the pixel kernels: walks rows by each header's own
// row step and loads and stores elements without alignment assumptions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "orblib/orbipl.h"

namespace orb_detail {

template <class T>
struct Tag {
  typedef T type;
};

// Calls f(Tag<T>()) for the element type of a header depth (kernel bit
// ignored); false for a depth outside the table.
template <class F>
bool WithElementType(unsigned int depth, F&& f) {
  switch (depth & ~kIplKernelBit) {
    case ipl_BYTE: f(Tag<uint8_t>()); return true;
    case ipl_CHAR: f(Tag<int8_t>()); return true;
    case ipl_USHORT: f(Tag<uint16_t>()); return true;
    case ipl_SHORT: f(Tag<int16_t>()); return true;
    case ipl_INT: f(Tag<int32_t>()); return true;
    case ipl_FLOAT: f(Tag<float>()); return true;
    default: return false;
  }
}

// Colour codes are four bytes; a shorter code is padded with zeros and is
// never read past its terminator.
inline void CopyColourCode(char out[4], const char* code) {
  std::memset(out, 0, 4);
  if (!code) return;
  for (int i = 0; i < 4 && code[i]; ++i) out[i] = code[i];
}

template <class T>
inline T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void Store(char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Bytes of pixel data in one row (sub-byte depths rounded up).
inline int64_t RowBytes(const _IplImage* img) {
  const int64_t bits = int64_t(img->width) * img->nChannels * int64_t(img->depth & 0x7FFFFFFFu & ~kIplKernelBit);
  return bits > 0 ? (bits + 7) / 8 : 0;
}

// True when the header's buffer holds every row it describes.
inline bool RowsFit(const _IplImage* img) {
  if (!img || !img->imageData || img->width < 0 || img->height < 0 || img->nChannels < 1)
    return false;
  if (img->height == 0) return true;
  return RowBytes(img) <= img->widthStep &&
         int64_t(img->widthStep) * img->height <= int64_t(img->imageSize);
}

// dst element := f(src element) over the rows and elements both images have.
template <class S, class D, class F>
void ConvertRows(const _IplImage* src, _IplImage* dst, F f) {
  if (!RowsFit(src) || !RowsFit(dst)) return;
  const int rows = std::min(src->height, dst->height);
  const int64_t cols = std::min(int64_t(src->width) * src->nChannels,
                                int64_t(dst->width) * dst->nChannels);
  for (int y = 0; y < rows; ++y) {
    const char* s = src->imageData + int64_t(y) * src->widthStep;
    char* d = dst->imageData + int64_t(y) * dst->widthStep;
    if (reinterpret_cast<uintptr_t>(s) % alignof(S) == 0 &&
        reinterpret_cast<uintptr_t>(d) % alignof(D) == 0) {
      // The usual case (rows aligned by the header rule): typed pointers let
      // the compiler vectorise the loop.
      const S* ts = reinterpret_cast<const S*>(s);
      D* td = reinterpret_cast<D*>(d);
      for (int64_t x = 0; x < cols; ++x) td[x] = f(ts[x]);
    } else {
      for (int64_t x = 0; x < cols; ++x)
        Store<D>(d + x * int64_t(sizeof(D)), f(Load<S>(s + x * int64_t(sizeof(S)))));
    }
  }
}

// rowFn(src row, dst row, elements) over the rows both images have.
template <class RowFn>
void ConvertRowsWith(const _IplImage* src, _IplImage* dst, RowFn rowFn) {
  if (!RowsFit(src) || !RowsFit(dst)) return;
  const int rows = std::min(src->height, dst->height);
  const int64_t cols = std::min(int64_t(src->width) * src->nChannels,
                                int64_t(dst->width) * dst->nChannels);
  for (int y = 0; y < rows; ++y)
    rowFn(src->imageData + int64_t(y) * src->widthStep, dst->imageData + int64_t(y) * dst->widthStep,
          cols);
}

}  // namespace orb_detail
