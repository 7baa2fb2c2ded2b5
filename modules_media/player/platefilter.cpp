/*
 * Feed copies each luma plane, row by row past its stride, into a three-slot ring, and the first
 * picture after construction or Reset fills every slot. Get crops only slot 0, triples each byte
 * up to a ceiling of 255, and histogram-equalises the crop in place in m_imgOutput. Resize
 * reallocates all four images, but only when the size changes. MirrorImage stands apart from the
 * class and swaps three-byte pixels end for end within each row.
 */
#include "platefilter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

#include "orblib/orbassert.h"

void PlateFilter::Resize(int32_t width, int32_t height) {
  // m_nIndex is kept, so after a size change only the slot being fed gets the picture and the
  // other slots stay as allocated.
  if (width == m_nWidth && height == m_nHeight) return;
  m_nWidth = width;
  m_nHeight = height;
  for (Image* image : {&m_imgOutput, &m_imgRing[0], &m_imgRing[1], &m_imgRing[2]}) {
    image->Allocate(width, height, 1);  // cleared
  }
}

void PlateFilter::Feed(const uint8_t* plane, int32_t stride, int32_t width, int32_t height) {
  if (!plane || width <= 0 || height <= 0 || stride < width) return;
  Resize(width, height);
  const bool first = m_nIndex < 0;
  if (first) m_nIndex = 0;
  Image& slot = m_imgRing[m_nIndex];
  if (slot.IsEmpty()) return;
  unsigned char* dst = slot.GetBuffer();
  const int dstStride = slot.GetWidthStep();
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dst + (size_t)y * dstStride, plane + (size_t)y * stride, (size_t)width);
  if (first) {
    m_imgRing[1].AssignCopy(m_imgRing[0]);
    m_imgRing[2].AssignCopy(m_imgRing[0]);
  }
  m_nIndex = (m_nIndex + 1) % 3;
}

void PlateFilter::CropGain(int32_t x, int32_t y, Image& out) const {
  // Only the first slot is read: the picture fed there may be two pictures old.
  const Image& src = m_imgRing[0];
  if (src.IsEmpty() || out.IsEmpty()) return;
  const int32_t w = out.GetXSize(), h = out.GetYSize();
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  // The sums are taken in 64 bits so that x + w cannot overflow; pixels of out that fall outside
  // the picture are never written.
  const int32_t right = (int32_t)std::min<int64_t>((int64_t)x + w, m_nWidth);
  const int32_t bottom = (int32_t)std::min<int64_t>((int64_t)y + h, m_nHeight);
  const unsigned char* s = src.GetBufferConst();
  unsigned char* d = out.GetBuffer();
  for (int32_t sy = top; sy < bottom; ++sy) {
    const unsigned char* srow = s + (size_t)sy * src.GetWidthStep();
    unsigned char* drow = d + (size_t)(sy - y) * out.GetWidthStep();
    for (int32_t sx = left; sx < right; ++sx) {
      const unsigned v = srow[sx];
      // 85 x 3 is 255, so the product never wraps: 10 becomes 30, and 86 or more becomes 255.
      drow[sx - x] = v < 86 ? (unsigned char)(v * 3) : 255;
    }
  }
}

PlateFilter* PlateFilter::Get(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (m_nWidth == 0 || m_nHeight == 0 || w <= 0 || h <= 0) return nullptr;
  m_imgOutput.Allocate(w, h, 1);
  if (m_imgOutput.IsEmpty()) return nullptr;
  // Zeroing first makes the out-of-picture part of the crop black before equalisation.
  m_imgOutput.Assign(0);
  CropGain(x, y, m_imgOutput);
  // The Mat wraps the output buffer without copying, so equalizeHist writes straight into
  // m_imgOutput.
  cv::Mat view(h, w, CV_8UC1, m_imgOutput.GetBuffer(), (size_t)m_imgOutput.GetWidthStep());
  cv::equalizeHist(view, view);
  return this;
}

void MirrorImage(COrbImgTempl<unsigned char, 8>& image) {
  if (!ORB_ASSERT(image.IsEmpty() || image.GetCSize() == 3, "MirrorImage", "Error")) return;
  if (image.IsEmpty()) return;
  const int w = image.GetXSize(), h = image.GetYSize();
  unsigned char* buffer = image.GetBuffer();  // detaches a shared record first
  for (int y = 0; y < h; ++y) {
    unsigned char* row = buffer + (size_t)y * image.GetWidthStep();
    // For odd w the middle pixel swaps with itself: with w 3, pixel 0 swaps with 2 and pixel 1
    // with 1.
    for (int j = 0; j < (w + 1) / 2; ++j) {
      unsigned char* a = row + 3 * j;
      unsigned char* b = row + 3 * (w - 1 - j);
      for (int k = 0; k < 3; ++k) std::swap(a[k], b[k]);
    }
  }
}
