// Row views of IPL headers and the typed image template over COrbImgBase.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "orblib/orbimgbase.h"

// A row view: At moves y rows by the byte step, then x elements. For float with step 640, At(3, 2)
// is first + 1280 bytes + 3 floats, 1292 bytes in all.
template <class T>
struct Orb2DPtr {
  T* first;  // the element at the view's origin
  int step;  // bytes from one row to the next
  T* At(int x, int y) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(first)) +
                                ptrdiff_t(y) * step) + x;
  }
};

template <class T>
struct Orb2DRegion {
  Orb2DPtr<T> view;
  // Counts elements, not pixels, so a 3-channel row of 20 pixels has cols = 60.
  int cols;  // elements per row (pixels x channels)
  int rows;
};

template <class T>
inline Orb2DPtr<T> orbMake2DPtr(T* first, int step) {
  return Orb2DPtr<T>{first, step};
}

template <class T>
inline Orb2DPtr<T> orbShift2DPtr(const Orb2DPtr<T>& view, int x, int y) {
  return Orb2DPtr<T>{view.At(x, y), view.step};
}

// A null image gives an empty region. With useROI and an ROI, the origin moves xOffset x nChannels
// elements: 3 channels, ROI (10, 5, 20, 8) shifts 30 elements and 5 rows, giving cols 60 and rows
// 8.
template <class T>
inline Orb2DRegion<T> IplTo2DPtr(const _IplImage* image, bool useROI) {
  if (!image) return Orb2DRegion<T>{{nullptr, 0}, 0, 0};
  T* data = reinterpret_cast<T*>(image->imageData);
  if (useROI && image->roi) {
    const _IplROI& r = *image->roi;
    Orb2DPtr<T> origin{data, image->widthStep};
    return Orb2DRegion<T>{orbShift2DPtr(origin, r.xOffset * image->nChannels, r.yOffset),
                          r.width * image->nChannels, r.height};
  }
  return Orb2DRegion<T>{{data, image->widthStep}, image->width * image->nChannels, image->height};
}

// depth sets the element type the handle keeps for its life; copies and assignments go through the
// base's _Copy.
template <class T, unsigned int depth>
class COrbImgTempl : public COrbImgBase {
 public:
  COrbImgTempl() : COrbImgBase(eIplBase_Type(depth)) {}
  COrbImgTempl(int x, int y, int c) : COrbImgBase(x, y, c, eIplBase_Type(depth)) {}
  COrbImgTempl(const COrbImgTempl& src) : COrbImgBase(eIplBase_Type(depth)) { _Copy(src); }
  COrbImgTempl(const COrbImgBase& src) : COrbImgBase(eIplBase_Type(depth)) { _Copy(src); }
  COrbImgTempl& operator=(const COrbImgTempl& src) {
    _Copy(src);
    return *this;
  }
  COrbImgTempl& operator=(const COrbImgBase& src) {
    _Copy(src);
    return *this;
  }
  ~COrbImgTempl() override = default;

  // The writable forms copy a shared record first, so writes through the row table never reach
  // other holders; the const form does not copy.
  T** GetLinePointer() {
    if (_IsShared()) _CopyBeforeWrite();
    return reinterpret_cast<T**>(m_ppLine);
  }
  T* const* GetLinePointerConst() const { return reinterpret_cast<T* const*>(m_ppLine); }
  T* GetLine(int y) {
    if (_IsShared()) _CopyBeforeWrite();
    // Null for an empty image or a row outside 0..height-1.
    if (!m_ppLine || y < 0 || y >= GetYSize()) return nullptr;
    return static_cast<T*>(m_ppLine[y]);
  }
  using COrbImgBase::GetBuffer;
  using COrbImgBase::GetBufferConst;
  T* GetBuffer() { return reinterpret_cast<T*>(COrbImgBase::GetBuffer()); }
  const T* GetBufferConst() const { return reinterpret_cast<const T*>(COrbImgBase::GetBufferConst()); }

  // The bounds check comes before any copy, so a refused access never triggers a
  // copy-before-write.
  const T& operator()(int x, int y, int c) const {
    if (!_CheckPixel(x, y, c)) return _Dummy();
    return static_cast<const T*>(m_ppLine[y])[x * GetCSize() + c];
  }
  T& operator()(int x, int y, int c) {
    if (!_CheckPixel(x, y, c)) return _Dummy();
    if (_IsShared()) _CopyBeforeWrite();
    // Checked again after the copy; a null table sends the write to the dummy.
    if (!m_ppLine) return _Dummy();
    return static_cast<T*>(m_ppLine[y])[x * GetCSize() + c];
  }
  T& operator()(int x, int y) {
    if (!_CheckPixel(x, y, 0)) return _Dummy();
    if (_IsShared()) _CopyBeforeWrite();
    if (!m_ppLine) return _Dummy();
    return static_cast<T*>(m_ppLine[y])[x];
  }

  // Writes the one-channel image src into channel `channel` of this image.
  void GetChannel(const COrbImgTempl& src, int channel) {
    bool ok = ORB_ASSERT(channel < GetCSize(), "GetChannel", "Wrong Channel Number");
    // Each ORB_ASSERT comes before && ok, so both checks run and both failures are reported.
    ok = ORB_ASSERT(src.GetCSize() == 1, "GetChannel", "Channel Size of Input Image has to be 1") && ok;
    // src must fit inside this image; nothing is copied otherwise.
    if (!ok || channel < 0 || src.GetXSize() > GetXSize() || src.GetYSize() > GetYSize()) return;
    // keep holds src's record; if src is this image, the record becomes shared, the
    // copy-before-write gives this image a new buffer, and keep still reads the old pixels.
    const COrbImgTempl keep(src);  // src may be this image
    if (_IsShared()) _CopyBeforeWrite();
    if (!m_ppLine || !keep.m_ppLine) return;
    const int c = GetCSize();
    for (int y = 0; y < keep.GetYSize(); ++y) {
      const T* s = static_cast<const T*>(keep.m_ppLine[y]);
      T* d = static_cast<T*>(m_ppLine[y]);
      // With 3 channels and channel 1, source pixel x goes to element x*3+1.
      for (int x = 0; x < keep.GetXSize(); ++x) d[x * c + channel] = s[x];
    }
  }

  // Swaps axes: source row y, pixel x lands in output row x at offset y x c, so a 4x2 image
  // becomes 2x4.
  COrbImgTempl Transpose() const {
    COrbImgTempl out;
    if (!ORB_ASSERT(!(*this).IsEmpty(), "Transpose", "Image is Not Allocated") || !m_ppLine)
      return out;
    const int w = GetXSize(), h = GetYSize(), c = GetCSize();
    out.Allocate(h, w, c, true, nullptr, nullptr);  // padding zero, pixels all written
    if (!out.m_ppLine) return out;
    for (int y = 0; y < h; ++y) {
      const T* s = static_cast<const T*>(m_ppLine[y]);
      for (int x = 0; x < w; ++x)
        std::memcpy(static_cast<T*>(out.m_ppLine[x]) + y * c, s + x * c, sizeof(T) * c);
    }
    return out;
  }

  // Copies src (its ROI, or all of it) into this image at (xPos, yPos),
  // clipped to both images.
  void Paste(const COrbImgTempl& src, int xPos, int yPos) {
    bool ok = ORB_ASSERT(GetCSize() == src.GetCSize(), "Paste", "Channel Size have to be same");
    ok = ORB_ASSERT(xPos < GetXSize() && yPos < GetYSize(), "Paste",
                    "xPos & yPos are out out range") && ok;
    if (!ok || !src.m_ppLine) return;
    const COrbImgTempl keep(src);  // src may be this image
    if (_IsShared()) _CopyBeforeWrite();
    if (!m_ppLine) return;
    // The source rectangle, limited to the source image; 64-bit sums, so
    // that far-off positions cannot wrap into either image.
    const _IplROI r = keep.GetROI();
    // Worked case: ROI (0, 0, 10, 10), xPos -3, yPos 2, destination 8x8. Then sx = 3, sy = 0, x0 =
    // 0, y0 = 2, x1 = min(7, 8, 7) = 7 and y1 = min(12, 8, 12) = 8. Source columns 3..9 go to
    // columns 0..6, and source rows 0..5 go to rows 2..7.
    const int64_t ox = std::max(r.xOffset, 0), oy = std::max(r.yOffset, 0);
    const int64_t w = std::min<int64_t>(int64_t(r.xOffset) + r.width, keep.GetXSize()) - ox;
    const int64_t h = std::min<int64_t>(int64_t(r.yOffset) + r.height, keep.GetYSize()) - oy;
    const int64_t sx = xPos > 0 ? ox : ox - xPos;
    const int64_t sy = yPos > 0 ? oy : oy - yPos;
    const int64_t x0 = std::max(xPos, 0), y0 = std::max(yPos, 0);
    const int64_t x1 = std::min<int64_t>({xPos + w, GetXSize(), x0 + (ox + w - sx)});
    const int64_t y1 = std::min<int64_t>({yPos + h, GetYSize(), y0 + (oy + h - sy)});
    // An empty overlap copies nothing.
    if (x1 <= x0 || y1 <= y0) return;
    const int c = GetCSize();
    for (int64_t y = y0; y < y1; ++y) {
      const T* s = static_cast<const T*>(keep.m_ppLine[sy + (y - y0)]) + sx * c;
      T* d = static_cast<T*>(m_ppLine[y]) + x0 * c;
      std::memcpy(d, s, sizeof(T) * size_t(x1 - x0) * c);
    }
  }

 protected:
  // Reports the attempted pixel and the image size, and yields false on failure.
  bool _CheckPixel(int x, int y, int c) const {
    return ORB_VERIFY(
        m_ppLine && 0 <= x && x < GetXSize() && 0 <= y && y < GetYSize() && 0 <= c && c < GetCSize(),
        "NULL", "operator ()",
        "Tried to Access Wrong Pixel\naccessed point\t: [x=%d, y=%d, channel=%d]\nimage range\t: "
        "[x=%d, y=%d, channel=%d]",
        x, y, c, GetXSize(), GetYSize(), GetCSize());
  }
  // Where a refused access lands, so that it never touches another buffer.
  static T& _Dummy() {
    // thread_local gives each thread its own dummy. Resetting it on every call stops a value
    // written through one refused access from showing up in the next read.
    static thread_local T dummy;
    dummy = T();
    return dummy;
  }
};

// The depth arguments equal ipl_BYTE, ipl_INT and ipl_FLOAT.
typedef COrbImgTempl<unsigned char, 8> COrbByteImage;
typedef COrbImgTempl<int, 0x80000020u> COrbIntImage;
typedef COrbImgTempl<float, 32> COrbFloatImage;
