// The image handle: sharing, copy-on-write, allocation, the ROI and colour
// setters, the kernel views and the image file members.
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "Class/IplAccess.h"
#include "Class/OrbImgFile.h"
#include "GrFmt/ImageFormatRegistry.h"
#include "orblib/orbimgbase.h"
#include "orblib/orbtext.h"

using namespace orb_detail;

_IplImage COrbImgBase::_InitIplImage = {};
// The shared empty record: every handle without pixels points m_pData here, so readers such as
// GetROI or GetBufferConst can dereference m_pData->pIplImage without a null test. Its header is
// the zeroed _InitIplImage with null imageData and no ROI. Its count is never changed, because
// _Release returns at once while m_ppLine is null.
COrbImgBase::tIplBaseData COrbImgBase::_InitIplBaseData = {&COrbImgBase::_InitIplImage, nullptr, 0};

namespace {
constexpr const char* kNotAllocated = "Not Allocated";
}  // namespace

// The handle starts empty. m_nDepth fixes the element type for the handle's whole life, and
// allocation, copies and file loads all build headers of that type.
COrbImgBase::COrbImgBase(eIplBase_Type type) : m_nChannel(0), m_nDepth(type), m_ConvKernel() {
  _Initialize();
}

// Allocates a cleared x by y image with c channels. A size that is not positive is reported and
// leaves the handle empty.
COrbImgBase::COrbImgBase(int x, int y, int c, eIplBase_Type type)
    : m_nChannel(0), m_nDepth(type), m_ConvKernel() {
  _Initialize();
  Allocate(x, y, c, true, nullptr, nullptr);
}

// Shares src's pixel record instead of copying pixels, since m_nDepth is taken from src. Later
// writes through either handle copy the record first in _CopyBeforeWrite.
COrbImgBase::COrbImgBase(const COrbImgBase& src)
    : m_nChannel(0), m_nDepth(src.m_nDepth), m_ConvKernel() {
  _Initialize();
  _Copy(src);
}

// Drops this handle's reference; the header, pixels and row table are freed only by the last
// holder.
COrbImgBase::~COrbImgBase() { _Release(); }

// A source of the same element type shares its record, and one of another type gets a converting
// deep copy. Assigning a handle to itself, or to one already sharing its record, does nothing.
COrbImgBase& COrbImgBase::operator=(const COrbImgBase& src) {
  _Copy(src);
  return *this;
}

void COrbImgBase::_Initialize() { _InitData(); }

// A null m_ppLine is the sign of "no pixels" that every member tests. m_nChannel is not reset
// here.
void COrbImgBase::_InitData() {
  m_pData = &_InitIplBaseData;
  m_ppLine = nullptr;
}

// Row y starts at imageData + y * widthStep, so widthStep 32 gives rows at offsets 0, 32, 64 and
// so on. A header with no rows still gets a one-entry table, so the result is non-null and can
// mark the handle as allocated. The result is null only when new fails.
void** COrbImgBase::_AllocatePointer(const _IplImage* header) {
  const int rows = header->height > 0 ? header->height : 0;
  void** table = new (std::nothrow) void*[rows ? rows : 1];
  if (!table) return nullptr;
  for (int y = 0; y < rows; ++y)
    table[y] = header->imageData ? header->imageData + size_t(y) * header->widthStep : nullptr;
  return table;
}

// Takes ownership of both header and table under one reference. If the record cannot be made, it
// frees both and empties the handle, so callers test m_ppLine afterwards.
void COrbImgBase::_AllocateBody(_IplImage* header, void** table) {
  auto* rec = new (std::nothrow) tIplBaseData{header, table, 1};
  if (!rec) {
    orbDeallocate(header, orbImageAll);
    delete[] table;
    _InitData();
    return;
  }
  m_pData = rec;
  m_ppLine = table;
  m_nChannel = header->nChannels;
}

// Callers release the current record first. This returns true only when the header, pixels, table
// and record all exist; after any failure nothing is left allocated and the handle is empty.
bool COrbImgBase::_AllocateBuffer(int x, int y, int c, bool clear, const char* colorModel,
                                  const char* channelSeq) {
  if (!ORB_VERIFY(x > 0 && y > 0 && c > 0, "XSize > 0 && YSize > 0 && channel > 0", "", "")) {
    _InitData();
    return false;
  }
  _IplImage* header = CreateIplImage(m_nDepth, x, y, c, clear, colorModel, channelSeq);
  if (!header) {  // a type outside the table, a size too big, or no memory
    _InitData();
    return false;
  }
  void** table = _AllocatePointer(header);
  if (!table) {
    orbDeallocate(header, orbImageAll);
    _InitData();
    return false;
  }
  _AllocateBody(header, table);
  return m_ppLine != nullptr;
}

// When the count reaches zero the record is freed; in every case the handle ends empty.
void COrbImgBase::_Release() {
  if (!m_ppLine) return;
  ORB_VERIFY(m_pData->nRef != 0, "m_pData->nRef != 0", "", "");
  if (--m_pData->nRef <= 0) _FreeData(m_pData);
  _InitData();
}

void COrbImgBase::_FreeData(tIplBaseData* data) {
  // This guard keeps the static empty record from being freed.
  if (!data || data == &_InitIplBaseData) return;
  orbDeallocate(data->pIplImage, orbImageAll);
  delete[] data->ppLine;
  delete data;
}

void COrbImgBase::_Copy(const COrbImgBase& src) {
  // The same-record test also covers self-assignment, where _Release could free the record before
  // it is shared again. Handles of different element types never share a record: one takes a
  // converted copy.
  if (m_pData == src.m_pData) return;
  if (m_nDepth != src.m_nDepth) {
    AssignCopy(src);
    return;
  }
  _Release();
  if (!src.m_ppLine) {
    _InitData();
    return;
  }
  m_pData = src.m_pData;
  m_ppLine = src.m_ppLine;
  m_nChannel = src.m_nChannel;
  ++m_pData->nRef;
  ORB_VERIFY(m_pData->nRef < 30, "m_pData->nRef < 30", "COrbImgBase::Copy", "Temp code for debug");
}

// The copy-on-write step: each member that hands out writable pixels or changes the header calls
// it first. A record held by more than one handle is replaced by a private copy of the same size
// and channels, and IplCopyConvert also carries its ROI over. If that allocation fails, this
// handle ends empty and the other holders keep the old record.
void COrbImgBase::_CopyBeforeWrite() {
  if (m_pData->nRef > 1) {
    tIplBaseData* old = m_pData;
    _Release();  // the other holders keep the old record alive
    if (_AllocateBuffer(old->pIplImage->width, old->pIplImage->height, old->pIplImage->nChannels,
                        true, nullptr, nullptr))
      IplCopyConvert(m_pData->pIplImage, old->pIplImage);
  }
  ORB_VERIFY(m_pData->nRef <= 1, "m_pData->nRef <= 1", "", "");
}

// Allocates at src's size in this handle's own type, then converts the pixels and ROI. Allocate
// reuses the current buffer when the sizes already match.
void COrbImgBase::AssignCopy(const COrbImgBase& src) {
  if (!src.m_ppLine) {
    _Release();
    _Initialize();
    return;
  }
  if (src.m_pData == m_pData) {
    // A copy of the record this handle already holds: make it private.
    _CopyBeforeWrite();
    return;
  }
  const _IplImage* s = src.m_pData->pIplImage;
  Allocate(s->width, s->height, s->nChannels, true, nullptr, nullptr);
  if (m_ppLine) IplCopyConvert(m_pData->pIplImage, s);
}

// Zero by zero empties the handle. An equal width, height and channel count keeps the buffer, made
// private first, together with its ROI; it is zeroed only when clear is set, and the colour codes
// are rewritten only if given. Any other size allocates anew. For example, x 0 with y 5 takes the
// last branch, fails the size check and leaves the handle empty.
void COrbImgBase::Allocate(int x, int y, int c, bool clear, const char* colorModel,
                           const char* channelSeq) {
  _IplImage* h = m_pData->pIplImage;
  if (x == 0 && y == 0) {
    _Release();
    _InitData();
  } else if (m_ppLine && x == h->width && y == h->height && c == h->nChannels) {
    _CopyBeforeWrite();
    h = m_pData->pIplImage;
    if (m_ppLine) {
      if (clear && h->imageData) std::memset(h->imageData, 0, size_t(h->imageSize));
      if (colorModel) CopyColourCode(h->colorModel, colorModel);
      if (channelSeq) CopyColourCode(h->channelSeq, channelSeq);
    }
  } else {
    _Release();
    _AllocateBuffer(x, y, c, clear, colorModel, channelSeq);
  }
  ORB_VERIFY(m_pData->nRef <= 1, "m_pData->nRef <= 1", "", "");
}

// Zero is written by memset for every type. Float and float-kernel images take the value as a
// float, and every other type goes through orbSet.
void COrbImgBase::Assign(int value) {
  _CopyBeforeWrite();
  if (!m_ppLine) return;  // nothing to fill in an empty image
  _IplImage* h = m_pData->pIplImage;
  if (value == 0)
    std::memset(h->imageData, 0, size_t(h->imageSize));
  else if ((m_nDepth & ~kIplKernelBit) == ipl_FLOAT)
    orbSetFP(h, float(value));
  else
    orbSet(h, value);
}

// Zero and NaN, the only value unequal to itself, clear the buffer. Integer images saturate
// outside the int range, so 3e9f gives 0x7FFFFFFF and -3e9f gives INT_MIN; values inside are
// truncated, so 2.7f gives 2. The lower bound is the next float below -2^31, so -2^31 itself
// converts directly.
void COrbImgBase::Assign(float value) {
  _CopyBeforeWrite();
  if (!m_ppLine) return;
  _IplImage* h = m_pData->pIplImage;
  if (value == 0.0f || value != value)
    std::memset(h->imageData, 0, size_t(h->imageSize));
  else if ((m_nDepth & ~kIplKernelBit) == ipl_FLOAT)
    orbSetFP(h, value);
  else if (value >= 2147483648.0f || value <= -2147483904.0f)
    orbSet(h, value > 0 ? 0x7FFFFFFF : int(0x80000000u));
  else
    orbSet(h, int(value));
}

// Takes ownership of image. If the row table cannot be made, the header is freed, so the caller
// must not use it afterwards in either case. A null image just empties the handle.
void COrbImgBase::Attach(_IplImage* image) {
  _Release();
  if (!image) return;
  void** table = _AllocatePointer(image);
  if (!table) {
    orbDeallocate(image, orbImageAll);
    return;
  }
  _AllocateBody(image, table);
}

// The caller then owns the header and its pixels; only the table and the record are freed. A
// shared record is first copied, so the other holders keep theirs.
_IplImage* COrbImgBase::Detach() {
  if (!ORB_VERIFY(!(*this).IsEmpty() && m_ppLine, "!(*this).IsEmpty()", "Detach",
                  "Image is Not Allocated"))
    return nullptr;
  _CopyBeforeWrite();
  if (!m_ppLine) return nullptr;
  _IplImage* header = m_pData->pIplImage;
  delete[] m_pData->ppLine;
  delete m_pData;
  _InitData();
  return header;
}

int COrbImgBase::GetPixelCount(bool useROI) const {
  // Channels times ROI width times ROI height, computed in int: 3 channels and a 10 by 20 ROI give
  // 600.
  if (useROI) return GetCSize() * roiWidth() * roiHeight();
  return GetCSize() * GetXSize() * GetYSize();
}

// The record is made private before a writable pointer is handed out. An empty handle gives null.
unsigned char* COrbImgBase::GetBuffer() {
  _CopyBeforeWrite();
  return reinterpret_cast<unsigned char*>(m_pData->pIplImage->imageData);
}

const unsigned char* COrbImgBase::GetBufferConst() const {
  return reinterpret_cast<const unsigned char*>(m_pData->pIplImage->imageData);
}

unsigned char* COrbImgBase::GetBuffer(int x, int y) {
  _CopyBeforeWrite();
  return const_cast<unsigned char*>(GetBufferConst(x, y));
}

// The offset is y * widthStep + x * element size * channels. In a 3-channel byte image with
// widthStep 32, pixel (2, 1) is at byte 38. There is no range check.
const unsigned char* COrbImgBase::GetBufferConst(int x, int y) const {
  const _IplImage* h = m_pData->pIplImage;
  if (!h->imageData) return nullptr;
  return reinterpret_cast<const unsigned char*>(h->imageData) + ptrdiff_t(y) * h->widthStep +
         ptrdiff_t(x) * GetSizeofPixel() * h->nChannels;
}

_IplImage* COrbImgBase::GetIplImage() {
  _CopyBeforeWrite();
  return m_ppLine ? m_pData->pIplImage : nullptr;
}

const _IplImage* COrbImgBase::GetIplImageConst() const { return m_pData->pIplImage; }

// Goes through GetIplImage, so the record is private before anyone writes through the pointer.
COrbImgBase::operator _IplImage*() {
  ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "operator IplImage *()", kNotAllocated);
  return GetIplImage();
}

COrbImgBase::operator const _IplImage*() const {
  ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "operator IplImage *()", kNotAllocated);
  return m_pData->pIplImage;
}

// The kernel's values point into the image buffer with no copy and no copy-on-write. It therefore
// stays valid only while this handle keeps the same record, and each call rewrites the single
// m_ConvKernel member. The anchor is the centre: a 5 by 3 image anchors at (2, 1).
COrbImgBase::operator _IplConvKernel*() const {
  if (!ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "operator IplConvKernel * ()", kNotAllocated))
    return nullptr;
  const _IplImage* h = m_pData->pIplImage;
  // After the report the kernel is still made from 32-bit images (their rows
  // hold at least width x height values); smaller elements would be read past
  // the buffer by the kernel's user.
  if (!ORB_VERIFY(m_nDepth == ipl_k_INT, "m_nDepth == ipl_k_INT", "operator IplConvKernel   * ()",
                  "IplConvKernel   Conversion is only possible for   IntConvKernel") &&
      IplElementSize(h->depth) != 4)
    return nullptr;
  m_ConvKernel.nCols = h->width;
  m_ConvKernel.nRows = h->height;
  m_ConvKernel.anchorX = h->width / 2;
  m_ConvKernel.anchorY = h->height / 2;
  m_ConvKernel.values = reinterpret_cast<int*>(h->imageData);
  m_ConvKernel.nShiftR = 0;
  return &m_ConvKernel;
}

COrbImgBase::operator _IplConvKernelFP*() const {
  if (!ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "operator IplConvKernelFP * ()", kNotAllocated))
    return nullptr;
  const _IplImage* h = m_pData->pIplImage;
  if (!ORB_VERIFY(m_nDepth == ipl_k_FLOAT, "m_nDepth == ipl_k_FLOAT",
                  "operator IplConvKernelFP * ()",
                  "IplConvKernelFP Conversion is only possible for FloatConvKernel") &&
      IplElementSize(h->depth) != 4)
    return nullptr;
  // The float view reuses the m_ConvKernel storage, so the integer and float views of one handle
  // overwrite each other.
  auto* k = reinterpret_cast<_IplConvKernelFP*>(&m_ConvKernel);
  k->nCols = h->width;
  k->nRows = h->height;
  k->anchorX = h->width / 2;
  k->anchorY = h->height / 2;
  k->values = reinterpret_cast<float*>(h->imageData);
  return k;
}

// Without an ROI this gives the whole image with coi -1: a 640 by 480 image gives offset (0, 0)
// and size 640 by 480.
_IplROI COrbImgBase::GetROI() const {
  const _IplImage* h = m_pData->pIplImage;
  if (h->roi) return *h->roi;
  return _IplROI{-1, 0, 0, h->width, h->height};
}

int COrbImgBase::roiXOffset() const { return HasROI() ? m_pData->pIplImage->roi->xOffset : 0; }
int COrbImgBase::roiYOffset() const { return HasROI() ? m_pData->pIplImage->roi->yOffset : 0; }
int COrbImgBase::roiWidth() const { return HasROI() ? m_pData->pIplImage->roi->width : GetXSize(); }
int COrbImgBase::roiHeight() const {
  return HasROI() ? m_pData->pIplImage->roi->height : GetYSize();
}

unsigned char* COrbImgBase::roiBuffer() {
  _CopyBeforeWrite();
  return const_cast<unsigned char*>(roiBufferConst());
}

// Only the ROI offsets are used; the channel of interest does not move the address.
const unsigned char* COrbImgBase::roiBufferConst() const {
  if (HasROI()) return GetBufferConst(roiXOffset(), roiYOffset());
  return GetBufferConst();
}

bool COrbImgBase::IsInRange(int x, int y, int ch) const {
  return IsInRange(x, y) && ch >= 0 && ch < GetCSize();
}

// Tested against the ROI, not the whole image. The sums are 64-bit so that an offset plus width
// near INT_MAX cannot wrap. An ROI at x 10 with width 5 accepts x from 10 to 14.
bool COrbImgBase::IsInRange(int x, int y) const {
  const _IplROI r = GetROI();
  return r.xOffset <= x && x < int64_t(r.xOffset) + r.width && r.yOffset <= y &&
         y < int64_t(r.yOffset) + r.height;
}

namespace {

// An existing ROI is updated in place; otherwise a new one is created and owned by the header.
void InstallROI(_IplImage* h, int coi, int x, int y, int w, int hgt) {
  if (h->roi)
    orbSetROI(h->roi, coi, x, y, w, hgt);
  else
    h->roi = orbCreateROI(coi, x, y, w, hgt);
}

}  // namespace

// On a 100 by 100 image, SetROI(90, 0, 20, 10) is reported and ignored, since 90 + 20 exceeds 100.
void COrbImgBase::SetROI(int xPos, int yPos, int width, int height, int coi) {
  if (!ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "SetROI", kNotAllocated)) return;
  // Sums in 64 bits: extreme arguments must not wrap into the image.
  const bool inside = ORB_VERIFY(
      xPos >= 0 && xPos <= GetXSize() && yPos >= 0 && yPos <= GetYSize() &&
          int64_t(xPos) + width <= GetXSize() && int64_t(yPos) + height <= GetYSize(),
      "xPos >= 0 && xPos <= GetXSize() && yPos >= 0 && yPos <= GetYSize() && xPos + width <= "
      "GetXSize() && yPos + height <= GetYSize()",
      "SetROI", " ROI Region is Not in Image Region");
  ORB_VERIFY((width != 0 && height != 0), "(width != 0 && height != 0)", "SetROI",
             "width or height is zero");
  // A region outside the image would send every ROI user past the buffer; an
  // empty one is reported and set.
  if (!inside || width < 0 || height < 0) return;
  _CopyBeforeWrite();
  if (m_ppLine) InstallROI(m_pData->pIplImage, coi, xPos, yPos, width, height);
}

// The region is installed as given, with no range check. An empty handle ignores it without a
// report.
void COrbImgBase::SetROI(const _IplROI& roi) {
  if (!m_ppLine) return;
  _CopyBeforeWrite();
  if (m_ppLine) InstallROI(m_pData->pIplImage, roi.coi, roi.xOffset, roi.yOffset, roi.width, roi.height);
}

// Clips instead of rejecting. On a 100 by 80 image, (-10, 70, 50, 20) becomes x 0, width 40, y 70,
// height 10. A region that only touches the edge clips to zero size and is reported, yet still
// installed.
void COrbImgBase::SetSafeROI(int xPos, int yPos, int width, int height, int coi) {
  if (!ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "SetSafeROI", kNotAllocated)) return;
  _CopyBeforeWrite();
  if (!m_ppLine) return;
  // Clipped in 64 bits, so that extreme arguments cannot wrap.
  int64_t x = xPos, y = yPos, w = width, h = height;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > GetXSize()) w = GetXSize() - x;
  if (y + h > GetYSize()) h = GetYSize() - y;
  ORB_VERIFY((w != 0 && h != 0), "(width != 0 && height != 0)", "SetSafeROI",
             "width or height is zero");
  if (w < 0 || h < 0) return;  // wholly outside the image
  InstallROI(m_pData->pIplImage, coi, int(x), int(y), int(w), int(h));
}

// There is no copy-on-write here, so every handle sharing the record loses the ROI.
void COrbImgBase::RemoveROI() {
  if (!ORB_VERIFY(m_ppLine, "m_pData->pIplImage", "RemoveROI", kNotAllocated)) return;
  _IplImage* h = m_pData->pIplImage;
  if (h->roi) {
    orbDeleteROI(h->roi);
    h->roi = nullptr;
  }
}

// Takes ownership of roi and frees any different ROI already set. Handles sharing the record see
// the change.
void COrbImgBase::AttachROI(_IplROI* roi) {
  if (!m_ppLine) {
    orbDeleteROI(roi);  // the image had nowhere to keep it
    return;
  }
  _IplImage* h = m_pData->pIplImage;
  if (h->roi && h->roi != roi) orbDeleteROI(h->roi);
  h->roi = roi;
}

// The caller owns the returned ROI, and the image is left without one.
_IplROI* COrbImgBase::DetachROI() {
  if (!m_ppLine) return nullptr;
  _IplImage* h = m_pData->pIplImage;
  _IplROI* roi = h->roi;
  h->roi = nullptr;
  return roi;
}

void COrbImgBase::SetBorderMode(int mode, int border, int constVal) {
  if (!m_ppLine) return;
  orbSetBorderMode(m_pData->pIplImage, mode, border, constVal);
}

// Only a report for images that are not bytes: the codes are still written.
void COrbImgBase::SetColorModel(const char* colorModel, const char* channelSeq) {
  ORB_VERIFY(m_nDepth == ipl_BYTE, "m_nDepth == ipl_BYTE", "SetColorModel",
             "This Function works only for ByteImage");
  _CopyBeforeWrite();
  if (!m_ppLine) return;
  _IplImage* h = m_pData->pIplImage;
  if (colorModel) CopyColourCode(h->colorModel, colorModel);
  if (channelSeq) CopyColourCode(h->channelSeq, channelSeq);
}

// Image files: picture formats, the binary image record, raw pixel rows.

bool COrbImgBase::LoadImage(const char* format, ...) {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  bool ok = false;
  // Byte images read straight into their own buffer. Every other type, and any failed byte read,
  // falls back to LoadImageFile, which also tries the grey-map reader, and the 8-bit result is
  // then converted to this handle's type.
  if (m_nDepth == ipl_BYTE) {
    std::unique_ptr<CImageReader> reader = ImageFormatRegistry::Instance().FindReader(name);
    if (!reader) return false;
    if (reader->ReadHeader()) {
      const bool color = reader->IsColor();
      // Cleared, so that row padding never carries old heap bytes into a
      // saved binary record; the reader fills every pixel.
      Allocate(reader->Width(), reader->Height(), color ? 3 : 1, true, nullptr, nullptr);
      if (m_ppLine && reader->ReadData(reinterpret_cast<unsigned char*>(m_pData->pIplImage->imageData),
                                       m_pData->pIplImage->widthStep, color))
        ok = true;
    }
  }
  if (!ok) {
    // -1 keeps the file's own grey or colour form.
    _IplImage* loaded = LoadImageFile(name, -1);
    if (!loaded) return false;
    _IplImage* taken = loaded;
    if (m_nDepth != ipl_BYTE) {
      taken = CreateIplImage(m_nDepth, loaded->width, loaded->height, loaded->nChannels, true,
                             nullptr, nullptr);
      if (taken) IplCopyConvert(taken, loaded);
      orbDeallocate(loaded, orbImageAll);
      if (!taken) return false;
    }
    // The table is made before _Release, so a failure here leaves the current image in place.
    void** table = _AllocatePointer(taken);
    if (!table) {
      orbDeallocate(taken, orbImageAll);
      return false;
    }
    _Release();
    _AllocateBody(taken, table);
    ok = m_ppLine != nullptr;
  }
  return ok;
}

bool COrbImgBase::SaveImage(const char* format, ...) const {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk || !m_ppLine) return false;
  // Other types go through a converting copy into a temporary byte image, where float values are
  // rounded and clamped to 0 to 255.
  if (m_pData->pIplImage->depth == ipl_BYTE) return SaveImageFile(m_pData->pIplImage, name);
  COrbImgBase bytes(ipl_BYTE);
  bytes = *this;  // a converting deep copy
  return SaveImageFile(bytes.GetIplImageConst(), name);
}

// Writes the fixed header record, then imageSize pixel bytes with row padding included. An empty
// image writes only the header record.
std::ostream& operator<<(std::ostream& os, const COrbImgBase& image) {
  const _IplImage* h = image.m_pData->pIplImage;
  unsigned char record[kIplHeaderSize];
  EncodeBinaryRecord(*h, record);
  os.write(reinterpret_cast<const char*>(record), kIplHeaderSize);
  if (h->imageData && h->imageSize > 0) os.write(h->imageData, h->imageSize);
  return os;
}

bool COrbImgBase::_ReadBinary(std::istream& is) {
  // A short or corrupt record returns before Attach, so the current image is left untouched.
  _IplImage* header = ReadBinaryRecord(is);
  if (!header) return false;
  Attach(header);
  return m_ppLine != nullptr;
}

std::istream& operator>>(std::istream& is, COrbImgBase& image) {
  if (!image._ReadBinary(is)) is.setstate(std::ios::failbit);
  return is;
}

bool COrbImgBase::SaveBinary(const char* format, ...) const {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  std::ofstream os(name, std::ios::binary | std::ios::trunc);
  if (!os.is_open()) return false;
  os << *this;
  os.close();
  // Errors from any write or from the close all show up in fail().
  return !os.fail();
}

bool COrbImgBase::LoadBinary(const char* format, ...) {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  std::ifstream is(name, std::ios::binary);
  if (!is.is_open()) return false;
  return _ReadBinary(is);
}

bool COrbImgBase::SaveRawFile(const char* format, ...) const {
  // An empty image is reported and then saved as an empty file.
  ORB_VERIFY(!IsEmpty(), "!IsEmpty()", "SaveRawFile", "Image is empty");
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  const _IplImage* h = m_pData->pIplImage;
  // Row padding is dropped. A 3-channel byte image 10 wide writes 30 bytes per row even when
  // widthStep is 32.
  const size_t rowBytes = size_t(h->width) * size_t(h->nChannels) * size_t(GetSizeofPixel());
  bool ok = true;
  for (int y = 0; y < h->height && ok; ++y)
    ok = std::fwrite(h->imageData + size_t(y) * h->widthStep, 1, rowBytes, f) == rowBytes;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool COrbImgBase::LoadRawFile(int x, int y, int c, const char* format, ...) {
  // Allocation comes before the name and file checks, so even a failed call leaves a cleared x by
  // y image. A file that opens gives true whatever its length.
  Allocate(x, y, c, true, nullptr, nullptr);
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  if (m_ppLine) {
    _IplImage* h = m_pData->pIplImage;
    const size_t rowBytes = size_t(h->width) * size_t(h->nChannels) * size_t(GetSizeofPixel());
    // A short file leaves the rest of the image zero.
    for (int row = 0; row < h->height; ++row)
      if (std::fread(h->imageData + size_t(row) * h->widthStep, 1, rowBytes, f) != rowBytes) break;
  }
  std::fclose(f);
  return true;
}

// ---- text images ----

void COrbImgBase::Allocate(const char* text) {
  if (!text) text = "";
  const size_t len = std::strlen(text);
  char* copy = new char[len + 1];
  std::memcpy(copy, text, len + 1);
  int rows = 0, cols = 0;
  // Rows split at ';' and values at spaces or tabs, on a writable copy. "1 2;3 4" gives a 2 by 2
  // single-channel image.
  char*** matrix = StringToMatrix(copy, rows, cols, ";", " \t");
  if (matrix) {
    // Rows without any value give the size report and an empty image.
    Allocate(cols, rows, 1, true, nullptr, nullptr);
    if (m_ppLine && GetXSize() == cols && GetYSize() == rows && GetCSize() == 1)
      StringMatrixToPixels(matrix, rows, cols, m_ppLine, m_nDepth);
    DeleteStringMatrix(matrix, rows, cols);
  } else {
    ORB_VERIFY(0, "0", "Allocate", "Column Size's are not same each other");
  }
  delete[] copy;
}

namespace {

// "  %d" / "  %e" items of one channel of one row, in the C form.
template <class T>
void AppendRow(std::string& out, const char* row, int width, int channels, int channel) {
  char item[64];
  for (int x = 0; x < width; ++x) {
    // Element x of this channel lies at (x * channels + channel) * sizeof(T). With 3 float
    // channels, x 2 of channel 1 is at byte 28.
    const T v = Load<T>(row + (int64_t(x) * channels + channel) * int64_t(sizeof(T)));
    item[0] = item[1] = ' ';
    std::to_chars_result res;
    if constexpr (std::is_floating_point_v<T>)
      res = std::to_chars(item + 2, item + sizeof item, v, std::chars_format::scientific, 6);
    else
      res = std::to_chars(item + 2, item + sizeof item, int(v));
    out.append(item, res.ptr);
  }
  out.push_back('\n');
}

}  // namespace

// A single channel writes base.ext; more channels write base_0.ext, base_1.ext and so on. Each
// file holds one line per row and a closing blank line. The first failure returns false, and files
// already written stay.
bool COrbImgBase::SaveToText(const char* format, ...) const {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  char* base = nullptr;
  char* ext = nullptr;
  if (!DivideExt(name, base, ext)) return false;
  const _IplImage* h = m_pData->pIplImage;
  // An empty image still writes one file.
  const int channels = h->nChannels > 0 ? h->nChannels : 1;
  // Every name is made before any file is written: a name that does not fit
  // leaves no half-written set behind.
  std::vector<std::string> names;
  for (int c = 0; c < channels; ++c) {
    char one[kNameSize];
    const int n = channels == 1 ? std::snprintf(one, sizeof one, "%s.%s", base, ext)
                                : std::snprintf(one, sizeof one, "%s_%d.%s", base, c, ext);
    if (n < 0 || size_t(n) >= sizeof one) return false;
    names.push_back(one);
  }
  // Only the six element types have a text form; others give empty files.
  const bool known = m_ppLine && IplIsKnownDepth(h->depth & ~kIplKernelBit, false);
  for (int c = 0; c < channels; ++c) {
    FILE* f = std::fopen(names[c].c_str(), "w");
    if (!f) return false;
    std::string text;
    for (int y = 0; known && y < h->height; ++y) {
      const char* row = h->imageData + int64_t(y) * h->widthStep;
      WithElementType(h->depth, [&](auto tag) {
        AppendRow<typename decltype(tag)::type>(text, row, h->width, h->nChannels, c);
      });
    }
    if (known) text.push_back('\n');
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

// The whole file is read, rows split at form feed, newline or carriage return, and values split at
// spaces. Rows of different lengths are reported and give false. A file with no values empties the
// image.
bool COrbImgBase::LoadFromText(const char* format, ...) {
  ORB_FORMAT_NAME(name, format);
  if (!nameOk) return false;
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  std::string buffer;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) buffer.append(chunk, got);
  std::fclose(f);
  int rows = 0, cols = 0;
  // The buffer ends at its first NUL, as a C string would.
  char*** matrix = StringToMatrix(buffer.data(), rows, cols, "\f\n\r", " ");
  if (!matrix) {
    ORB_VERIFY(0, "0", "LoadFromText", "Column Size's are not same each other");
    return false;
  }
  if (cols == 0 || rows == 0) {
    Allocate(0, 0, 1, true, nullptr, nullptr);
  } else {
    Allocate(cols, rows, 1, true, nullptr, nullptr);
    if (m_ppLine && GetXSize() == cols && GetYSize() == rows && GetCSize() == 1)
      StringMatrixToPixels(matrix, rows, cols, m_ppLine, m_nDepth);
  }
  DeleteStringMatrix(matrix, rows, cols);
  return true;
}
