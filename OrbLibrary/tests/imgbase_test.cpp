/*
 * Tests the copy-on-write image handle COrbImgBase through a thin subclass that exposes its shared
 * record and reference count. Copies and same-type assignments share one record and raise its
 * count. A writable buffer access or a fill then gives the writing handle its own copy, while an
 * assignment between element types builds a new, converted record. Handles without an image point
 * at one static empty record, and several tests check that no call ever writes to it.
 * CaptureReports collects the library's diagnostic reports so tests can count them and match their
 * text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "capture.h"
#include "orblib/orbimgtempl.h"

namespace {

// Exposes the shared record.
struct Handle : COrbImgBase {
  using COrbImgBase::COrbImgBase;
  using COrbImgBase::operator=;
  // Reads the count from the record this handle points at, so every handle sharing that record
  // reports the same number.
  int Ref() const { return m_pData->nRef; }
  const tIplBaseData* Record() const { return m_pData; }
  // Address of the static record that empty handles share, so tests can inspect it directly.
  static const tIplBaseData* EmptyRecord() { return &_InitIplBaseData; }
};

// The empty record must keep a zero count, no row table and an all-zero header. Any call that
// wrote through an empty handle would break this check in every later test that calls it.
void ExpectEmptyRecordUntouched() {
  const COrbImgBase::tIplBaseData* e = Handle::EmptyRecord();
  EXPECT_EQ(0, e->nRef);
  EXPECT_EQ(nullptr, e->ppLine);
  const unsigned char* h = reinterpret_cast<const unsigned char*>(e->pIplImage);
  for (size_t i = 0; i < sizeof(_IplImage); ++i) ASSERT_EQ(0, h[i]) << "byte " << i;
}

// After b = a both handles share a's record (count 2). b.GetBuffer() then gives b a separate
// buffer that still holds 42 at index 5 and leaves a untouched, so both counts fall back to 1.
TEST(ImageHandle, CopySharesUntilOneSideWrites) {
  Handle a(4, 3, 1, ipl_BYTE);
  a.GetBuffer()[5] = 42;
  Handle b(ipl_BYTE);
  b = a;
  EXPECT_EQ(a.GetBufferConst(), b.GetBufferConst());
  EXPECT_EQ(2, a.Ref());
  const unsigned char* old = a.GetBufferConst();
  unsigned char* mine = b.GetBuffer();
  EXPECT_NE(old, mine);
  EXPECT_EQ(old, a.GetBufferConst());
  EXPECT_EQ(42, mine[5]);
  EXPECT_EQ(1, a.Ref());
  EXPECT_EQ(1, b.Ref());

  // c and d join a's record for three holders. d.Assign(7) splits d off before it fills, so a's
  // count drops to 2 and a keeps 42.
  Handle c(a);
  Handle d(ipl_BYTE);
  d = c;
  EXPECT_EQ(3, a.Ref());
  d.Assign(7);  // fills only d's new private copy
  EXPECT_EQ(2, a.Ref());
  EXPECT_EQ(42, a.GetBufferConst()[5]);
  EXPECT_EQ(7, d.GetBufferConst()[5]);
}

TEST(ImageHandle, CopyOnWriteKeepsPixelsAndRoiWithFreshHeader) {
  Handle a(6, 4, 3, ipl_BYTE);
  a.SetColorModel("HSV", "HSV");
  a.SetROI(1, 1, 3, 2, 0);
  a.SetBorderMode(1, 15, 0);
  a.GetBuffer(5, 3)[2] = 99;
  Handle b(ipl_BYTE);
  b = a;
  // This write access makes b's private copy. The checks below show the copy keeps the ROI and the
  // pixel data but gets a fresh header: the colour model is back to "RGB" and border mode 0 is
  // restored, not a's HSV and border settings.
  b.GetBuffer();
  ASSERT_TRUE(b.HasROI());
  EXPECT_EQ(1, b.roiXOffset());
  EXPECT_EQ(3, b.roiWidth());
  EXPECT_EQ(99, b.GetBufferConst(5, 3)[2]);
  // Comparing four bytes also checks that the code ends after "RGB".
  EXPECT_EQ(0, std::memcmp("RGB", b.GetIplImageConst()->colorModel, 4));
  EXPECT_EQ(0, b.GetIplImageConst()->BorderMode[0]);
}

TEST(ImageHandle, EmptyRecordNeverChanges) {
  CaptureReports capture;
  Handle e(ipl_BYTE), f(ipl_FLOAT);
  // A converting copy from an empty float image leaves e empty and still pointing at the shared
  // record.
  e = f;  // converting copy of an empty image
  Handle g(e);
  e.Assign(5);
  e.Assign(2.5f);
  e.SetROI(0, 0, 1, 1, 0);
  e.SetSafeROI(0, 0, 1, 1, 0);
  e.SetROI(_IplROI{0, 0, 0, 1, 1});
  e.RemoveROI();
  e.AttachROI(orbCreateROI(0, 0, 0, 1, 1));
  EXPECT_EQ(nullptr, e.DetachROI());
  e.SetBorderMode(0, 15, 9);
  e.SetColorModel("XYZ", "XYZ");
  EXPECT_EQ(nullptr, e.Detach());
  EXPECT_EQ(nullptr, e.GetIplImage());
  EXPECT_EQ(nullptr, static_cast<_IplImage*>(e));
  // The const conversion still yields a zeroed header (width 0), whereas the non-const conversion
  // yields null. At least one of the calls above produced a "Not Allocated" report.
  const _IplImage* ch = static_cast<const _IplImage*>(std::as_const(e));
  EXPECT_EQ(0, ch->width);
  EXPECT_TRUE(capture.AnyContains("Not Allocated"));
  EXPECT_EQ(nullptr, static_cast<_IplConvKernel*>(e));
  // Neither a write access nor Allocate(0, 0, 3) nor a deep copy from an empty source may give e a
  // record of its own.
  e.GetBuffer();
  e.Allocate(0, 0, 3);
  e.AssignCopy(f);
  ExpectEmptyRecordUntouched();
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(0, e.GetXSize());
  EXPECT_EQ(0, e.GetWidthStep());
  EXPECT_EQ(nullptr, e.GetBufferConst());
}

// With a plus 28 copies there are 29 holders and no report. The copy that brings the count to 30
// produces exactly one report, from COrbImgBase::Copy, but the share still takes place. Destroying
// the copies brings the count back to 1.
TEST(ImageHandle, ThirtiethShareIsReportedButStands) {
  CaptureReports capture;
  Handle a(2, 2, 1, ipl_BYTE);
  std::vector<std::unique_ptr<Handle>> sharers;
  for (int i = 0; i < 28; ++i) sharers.push_back(std::make_unique<Handle>(a));
  EXPECT_EQ(0u, capture.Count());
  sharers.push_back(std::make_unique<Handle>(a));
  EXPECT_EQ(30, a.Ref());
  ASSERT_EQ(1u, capture.Count());
  EXPECT_NE(std::string::npos, capture.Last().find("Function\t: COrbImgBase::Copy\nCondition\t: m_pData->nRef < 30\n"));
  sharers.clear();
  EXPECT_EQ(1, a.Ref());
}

// Covers all 36 source and target pairs. The value 100 fits every type, so each conversion must
// read back exactly 100.
TEST(ImageHandle, ConvertingCopiesBetweenAllDepthTypes) {
  const eIplBase_Type types[] = {ipl_BYTE, ipl_CHAR, ipl_USHORT, ipl_SHORT, ipl_INT, ipl_FLOAT};
  for (eIplBase_Type from : types) {
    Handle src(3, 2, 2, from);
    src.Assign(100);
    for (eIplBase_Type to : types) {
      Handle dst(to);
      dst = src;  // shares for equal types, converts otherwise
      ASSERT_EQ(3, dst.GetXSize());
      EXPECT_EQ(2, dst.GetCSize());
      EXPECT_EQ(to, dst.GetDepth());
      if (from == to) {
        // Equal types share the record; unequal types build a new one and leave the source as sole
        // holder.
        EXPECT_EQ(src.Record(), dst.Record());
      } else {
        EXPECT_NE(src.Record(), dst.Record());
        EXPECT_EQ(1, src.Ref());
      }
      // GetBufferConst(2, 1) points at channel 0 of pixel (2, 1), and adding GetSizeofPixel steps
      // one element to reach channel 1.
      const unsigned char* p = dst.GetBufferConst(2, 1) + dst.GetSizeofPixel();  // channel 1
      double v = 0;
      switch (to) {
        case ipl_BYTE: v = *p; break;
        case ipl_CHAR: v = *reinterpret_cast<const signed char*>(p); break;
        case ipl_USHORT: v = *reinterpret_cast<const unsigned short*>(p); break;
        case ipl_SHORT: v = *reinterpret_cast<const short*>(p); break;
        case ipl_INT: v = *reinterpret_cast<const int*>(p); break;
        default: v = *reinterpret_cast<const float*>(p); break;
      }
      EXPECT_EQ(100.0, v) << std::hex << from << "->" << to;
      Handle copy(to);
      // Unlike assignment, AssignCopy gives a separate record even when the types match.
      copy.AssignCopy(src);  // always a deep copy
      EXPECT_NE(src.Record(), copy.Record());
    }
  }
  Handle f(2, 2, 1, ipl_FLOAT);
  f.Assign(254.6f);
  Handle b(ipl_BYTE);
  b = f;
  // The converting copy rounds to nearest: 254.6 becomes 255.
  EXPECT_EQ(255, b.GetBufferConst()[0]);
}

TEST(ImageHandle, FillsAndCopiesCoverTheWholeImageAndCarryTheRoi) {
  // The region and channel of interest select nothing for a fill or a copy:
  // every element is written, and the copy takes the region along.
  Handle a(6, 4, 3, ipl_BYTE);
  a.SetROI(1, 1, 2, 2, 2);
  // The ROI and the channel of interest are ignored: every byte up to GetBufferSize, padding
  // included, becomes 7.
  a.Assign(7);
  for (int i = 0; i < a.GetBufferSize(); ++i) ASSERT_EQ(7, a.GetBufferConst()[i]) << i;
  for (eIplBase_Type to : {ipl_BYTE, ipl_SHORT, ipl_FLOAT}) {
    Handle b(to);
    // A deep copy into byte, short or float keeps coi 2 and the 2x2 region at (1, 1). Converting
    // back to bytes gives 7 at all 6x4x3 elements, which shows the conversion covered the whole
    // image, not just the region.
    b.AssignCopy(a);
    ASSERT_TRUE(b.HasROI()) << std::hex << to;
    const _IplROI r = b.GetROI();
    EXPECT_EQ(2, r.coi);
    EXPECT_EQ(1, r.xOffset);
    EXPECT_EQ(1, r.yOffset);
    EXPECT_EQ(2, r.width);
    EXPECT_EQ(2, r.height);
    Handle back(ipl_BYTE);
    back = b;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(7, back.GetBufferConst(x, y)[c]) << x << "," << y;
  }
  Handle f(5, 2, 2, ipl_FLOAT);
  f.SetROI(0, 0, 1, 1, 1);
  f.Assign(1.5f);
  const float* p = reinterpret_cast<const float*>(f.GetBufferConst());
  // 5x2 pixels with 2 float channels: all GetBufferSize / 4 floats are 1.5, although only channel
  // 1 of pixel (0, 0) lies in the ROI.
  for (int i = 0; i < f.GetBufferSize() / 4; ++i) ASSERT_EQ(1.5f, p[i]) << i;
}

TEST(ImageHandle, AllocateAndAssign) {
  Handle a(4, 3, 1, ipl_BYTE);
  a.Assign(5);
  const unsigned char* buf = a.GetBufferConst();
  // Allocating the same dimensions again keeps the buffer address, and with the true flag the old
  // fill of 5 is gone.
  a.Allocate(4, 3, 1, true, nullptr, nullptr);
  EXPECT_EQ(buf, a.GetBufferConst());
  EXPECT_EQ(0, a.GetBufferConst()[0]);
  a.Allocate(5, 3, 1, true, nullptr, nullptr);
  EXPECT_EQ(5, a.GetXSize());
  // Allocate(0, 0, 3) releases the image. The handle becomes empty and its record has no row
  // table.
  a.Allocate(0, 0, 3);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(nullptr, a.Record()->ppLine);

  Handle b(2, 2, 1, ipl_BYTE);
  // Assigning a float to a byte image truncates (2.7 becomes 2), unlike the rounding converting
  // copy. A float image keeps 2.7 exactly, and the integer 3 is stored as 3.0f.
  b.Assign(2.7f);
  EXPECT_EQ(2, b.GetBufferConst()[0]);
  Handle f(2, 2, 1, ipl_FLOAT);
  f.Assign(2.7f);
  EXPECT_EQ(2.7f, *reinterpret_cast<const float*>(f.GetBufferConst()));
  f.Assign(3);
  EXPECT_EQ(3.0f, *reinterpret_cast<const float*>(f.GetBufferConst()));

  CaptureReports capture;
  // A negative width is reported and the handle stays empty.
  Handle bad(-1, 3, 1, ipl_BYTE);
  EXPECT_TRUE(capture.AnyContains("Condition\t: XSize > 0 && YSize > 0 && channel > 0"));
  EXPECT_TRUE(bad.IsEmpty());
  Handle unknown(3, 3, 1, eIplBase_Type(12));  // a type outside the table stays empty
  EXPECT_TRUE(unknown.IsEmpty());
  // Neither failed construction may have written into the shared empty record.
  ExpectEmptyRecordUntouched();
}

TEST(ImageHandle, AccessorsAndRoi) {
  Handle a(8, 8, 3, ipl_BYTE);
  // 8 pixels of 3 bytes make 24 bytes, which round up to the 32-byte alignment. Pixel (2, 1)
  // therefore starts at 1*32 + 2*3 = 38.
  EXPECT_EQ(32, a.GetWidthStep());
  EXPECT_EQ(a.GetBufferConst() + 38, a.GetBufferConst(2, 1));
  _IplROI none = a.GetROI();
  // Without an ROI, GetROI describes the whole image with coi -1.
  EXPECT_EQ(-1, none.coi);
  EXPECT_EQ(8, none.width);
  a.SetROI(2, 1, 3, 3, 0);
  EXPECT_EQ(a.GetBufferConst(2, 1), a.roiBufferConst());
  // The count is in channel elements: the 3x3 ROI gives 27 and the whole 8x8 image gives 192.
  EXPECT_EQ(27, a.GetPixelCount(true));
  EXPECT_EQ(192, a.GetPixelCount(false));

  Handle r(20, 20, 1, ipl_BYTE);
  r.SetROI(10, 0, 5, 10, 0);
  // The ROI covers x 10 to 14 and y 0 to 9, so x = 15 lies outside it. Channel 1 does not exist in
  // a one-channel image.
  EXPECT_TRUE(r.IsInRange(12, 5));
  EXPECT_FALSE(r.IsInRange(15, 5));
  EXPECT_FALSE(r.IsInRange(12, 5, 1));

  Handle s(8, 8, 1, ipl_BYTE);
  // Clipping turns x -2..8 into 0..8 (width 8) and y -3..7 into 0..7 (height 7).
  s.SetSafeROI(-2, -3, 10, 10, 0);
  _IplROI roi = s.GetROI();
  EXPECT_EQ(0, roi.xOffset);
  EXPECT_EQ(0, roi.yOffset);
  EXPECT_EQ(8, roi.width);
  EXPECT_EQ(7, roi.height);

  Handle t(s);
  // t shares s's record, and RemoveROI works on that record without copying it first.
  t.RemoveROI();  // in place: every holder loses it
  EXPECT_FALSE(s.HasROI());

  CaptureReports capture;
  // 6 + 4 = 10 exceeds the width of 8.
  s.SetROI(6, 6, 4, 4, 0);  // outside the image: reported and refused
  EXPECT_TRUE(capture.AnyContains(" ROI Region is Not in Image Region"));
  EXPECT_FALSE(s.HasROI());
  s.SetROI(1, 1, 0, 4, 0);  // an empty region is reported and still set
  EXPECT_TRUE(capture.AnyContains("width or height is zero"));
  ASSERT_TRUE(s.HasROI());
  EXPECT_EQ(0, s.roiWidth());
  EXPECT_EQ(0, s.GetPixelCount(true));
  s.RemoveROI();
  capture.Clear();
  // A region starting at x 9 lies entirely outside and sets no ROI. One starting at x 8 is clipped
  // to width 0 and reported under SetSafeROI.
  s.SetSafeROI(9, 0, 4, 4, 0);  // wholly right of the image
  EXPECT_FALSE(s.HasROI());
  s.SetSafeROI(8, 0, 4, 4, 0);  // clipped to nothing
  EXPECT_TRUE(capture.AnyContains("Function\t: SetSafeROI"));
  EXPECT_EQ(0, s.roiWidth());

  // orbCreateROI takes coi, xOffset, yOffset, width, height. AttachROI takes the pointer,
  // DetachROI hands the same pointer back, and the caller frees it with orbDeleteROI.
  _IplROI* own = orbCreateROI(2, 1, 1, 2, 2);
  s.AttachROI(own);
  EXPECT_EQ(2, s.GetROI().coi);
  _IplROI* back = s.DetachROI();
  EXPECT_EQ(own, back);
  EXPECT_FALSE(s.HasROI());
  orbDeleteROI(back);
}

TEST(ImageHandle, RoiSettersWithExtremeArgumentsAreRefused) {
  CaptureReports capture;
  struct Case {
    int x, y, w, h;
  } cases[] = {
      {5, 0, INT_MAX, 1}, {0, 5, 1, INT_MAX}, {INT_MIN, 0, INT_MIN, 1}, {INT_MAX, INT_MAX, 1, 1},
      {-1, 0, INT_MAX, 1}, {0, 0, -5, 3},
  };
  // Each case overflows x + w or y + h, uses INT_MIN, or has a negative width. SetROI must refuse
  // all of them. SetSafeROI may only set a non-empty region that lies inside 8x8, and the 64-bit
  // sums keep the check itself from overflowing.
  for (const auto& c : cases) {
    Handle a(8, 8, 1, ipl_BYTE);
    a.SetROI(c.x, c.y, c.w, c.h, 0);
    EXPECT_FALSE(a.HasROI()) << c.x << "," << c.y << "," << c.w << "," << c.h;
    a.SetSafeROI(c.x, c.y, c.w, c.h, 0);
    if (a.HasROI()) {  // clipped into the image
      const _IplROI r = a.GetROI();
      EXPECT_GE(r.xOffset, 0);
      EXPECT_GE(r.yOffset, 0);
      EXPECT_LE(int64_t(r.xOffset) + r.width, 8);
      EXPECT_LE(int64_t(r.yOffset) + r.height, 8);
      EXPECT_GT(r.width, 0);
      EXPECT_GT(r.height, 0);
    }
  }
  Handle b(8, 8, 1, ipl_BYTE);
  // A width of INT_MAX starting at -1 clips to the full 8 pixels without overflowing.
  b.SetSafeROI(-1, -1, INT_MAX, INT_MAX, 0);
  EXPECT_EQ(8, b.roiWidth());
  EXPECT_EQ(8, b.roiHeight());
}

TEST(ImageHandle, KernelsAttachAndDetach) {
  // The int kernel type reports depth ipl_INT. Five 4-byte values give a row step of 20, and the
  // anchors are the centre: 5/2 = 2 and 3/2 = 1.
  Handle k(5, 3, 1, ipl_k_INT);
  EXPECT_EQ(ipl_INT, k.GetDepth());
  EXPECT_EQ(20, k.GetWidthStep());
  const _IplConvKernel* kernel = k;
  ASSERT_NE(nullptr, kernel);
  EXPECT_EQ(5, kernel->nCols);
  EXPECT_EQ(3, kernel->nRows);
  EXPECT_EQ(2, kernel->anchorX);
  EXPECT_EQ(1, kernel->anchorY);
  EXPECT_EQ(0, kernel->nShiftR);
  EXPECT_EQ(reinterpret_cast<const int*>(k.GetBufferConst()), kernel->values);
  Handle kf(3, 3, 1, ipl_k_FLOAT);
  const _IplConvKernelFP* fk = kf;
  ASSERT_NE(nullptr, fk);
  EXPECT_EQ(1, fk->anchorX);

  // Other types are reported; a 32-bit image still gives its kernel, a
  // smaller element type none (its buffer holds too few values).
  CaptureReports capture;
  // A plain INT image is reported but still yields a kernel over its own buffer.
  Handle plain(3, 3, 1, ipl_INT);
  const _IplConvKernel* pk = plain;
  EXPECT_TRUE(capture.AnyContains("Condition\t: m_nDepth == ipl_k_INT"));
  ASSERT_NE(nullptr, pk);
  EXPECT_EQ(3, pk->nCols);
  EXPECT_EQ(reinterpret_cast<const int*>(plain.GetBufferConst()), pk->values);
  capture.Clear();
  Handle pf(3, 3, 1, ipl_FLOAT);
  EXPECT_NE(nullptr, static_cast<_IplConvKernelFP*>(pf));
  EXPECT_TRUE(capture.AnyContains("Condition\t: m_nDepth == ipl_k_FLOAT"));
  // A byte image yields neither kernel kind.
  Handle bytes(40, 3, 1, ipl_BYTE);
  EXPECT_EQ(nullptr, static_cast<_IplConvKernel*>(bytes));
  EXPECT_EQ(nullptr, static_cast<_IplConvKernelFP*>(bytes));

  Handle a(4, 2, 1, ipl_BYTE);
  a.GetBuffer()[3] = 8;
  const unsigned char* pixels = a.GetBufferConst();
  // Detach hands over the header with the same pixel buffer and empties the handle. Attach then
  // adopts that header as its only holder.
  _IplImage* h = a.Detach();
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(pixels, reinterpret_cast<const unsigned char*>(h->imageData));
  EXPECT_EQ(8, h->imageData[3]);
  Handle b(ipl_BYTE);
  b.Attach(h);
  EXPECT_EQ(4, b.GetXSize());
  EXPECT_EQ(1, b.Ref());
  EXPECT_EQ(8, b.GetBufferConst()[3]);
}

}  // namespace
