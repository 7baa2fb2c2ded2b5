/*
 * Tests raw pixel fills, conversion between element types, row-by-row copying with different row
 * steps, argument and ROI handling in IplCopyConvert, and the IplTo2DPtr row views. Img owns a
 * header with an allocated buffer and frees it on scope exit. ReadAs and WriteAs access element i
 * of row 0 according to the header's depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "capture.h"
#include "orblib/orbimgtempl.h"

namespace {

struct Img {
  _IplImage* h;
  // The tests rely on each new buffer starting at zero.
  Img(eIplBase_Type t, int w, int hgt, int c) : h(CreateIplImage(t, w, hgt, c, true, nullptr, nullptr)) {}
  ~Img() { orbDeallocate(h, orbImageAll); }
  template <class T>
  T Get(int i) const {  // element i of row 0
    T v;
    // memcpy reads elements at any byte offset without depending on alignment.
    std::memcpy(&v, h->imageData + i * sizeof(T), sizeof v);
    return v;
  }
  template <class T>
  void Put(int i, T v) {
    std::memcpy(h->imageData + i * sizeof(T), &v, sizeof v);
  }
};

double ReadAs(const Img& img, int i) {
  switch (img.h->depth) {
    case ipl_BYTE: return img.Get<uint8_t>(i);
    case ipl_CHAR: return img.Get<int8_t>(i);
    case ipl_USHORT: return img.Get<uint16_t>(i);
    case ipl_SHORT: return img.Get<int16_t>(i);
    case ipl_INT: return img.Get<int32_t>(i);
    default: return img.Get<float>(i);
  }
}

void WriteAs(Img& img, int i, double v) {
  switch (img.h->depth) {
    case ipl_BYTE: img.Put<uint8_t>(i, uint8_t(v)); break;
    case ipl_CHAR: img.Put<int8_t>(i, int8_t(v)); break;
    case ipl_USHORT: img.Put<uint16_t>(i, uint16_t(v)); break;
    case ipl_SHORT: img.Put<int16_t>(i, int16_t(v)); break;
    case ipl_INT: img.Put<int32_t>(i, int32_t(v)); break;
    default: img.Put<float>(i, float(v)); break;
  }
}

TEST(PixelFill, SetByDepthIncludingPadding) {
  Img b(ipl_BYTE, 3, 2, 1);
  // Fills are modular and reach the padding: 300 stores 300 - 256 = 44 in bytes, and 70000 stores
  // 70000 - 65536 = 4464 in shorts. A -0.0f fill leaves every byte zero.
  orbSet(b.h, 300);
  for (int i = 0; i < b.h->imageSize; ++i) ASSERT_EQ(44, b.Get<uint8_t>(i));
  orbSet(b.h, 0);
  for (int i = 0; i < b.h->imageSize; ++i) ASSERT_EQ(0, b.Get<uint8_t>(i));
  Img s(ipl_SHORT, 3, 2, 1);
  orbSet(s.h, 70000);
  for (int i = 0; i < s.h->imageSize / 2; ++i) ASSERT_EQ(4464, s.Get<int16_t>(i));
  Img f(ipl_FLOAT, 3, 2, 1);
  orbSet(f.h, 3);
  for (int i = 0; i < f.h->imageSize / 4; ++i) ASSERT_EQ(3.0f, f.Get<float>(i));
  orbSetFP(f.h, -0.0f);
  for (int i = 0; i < f.h->imageSize; ++i) ASSERT_EQ(0, f.h->imageData[i]);
}

// Float to integer adds 0.5, truncates toward zero and saturates: 254.5 gives 255, -2.4 gives -1,
// -0.7 gives 0 and -3.7 gives -3. NaN gives the lowest value. Integer narrowing saturates, for
// example 40000 into short gives 32767.
TEST(PixelConvert, ConversionTable) {
  struct Case {
    eIplBase_Type from, to;
    double in, out;
  } cases[] = {
      {ipl_FLOAT, ipl_BYTE, 254.5, 255}, {ipl_FLOAT, ipl_BYTE, 254.4, 254},
      {ipl_FLOAT, ipl_BYTE, -3.0, 0},    {ipl_FLOAT, ipl_BYTE, 1000.0, 255},
      {ipl_FLOAT, ipl_BYTE, NAN, 0},     {ipl_FLOAT, ipl_CHAR, -2.4, -1},
      {ipl_FLOAT, ipl_CHAR, -200.0, -128}, {ipl_FLOAT, ipl_CHAR, NAN, -128},
      {ipl_FLOAT, ipl_SHORT, -0.7, 0},   {ipl_FLOAT, ipl_USHORT, 70000, 65535},
      {ipl_FLOAT, ipl_INT, 3.7, 4},      {ipl_FLOAT, ipl_INT, -3.7, -3},
      {ipl_USHORT, ipl_BYTE, 40000, 255}, {ipl_USHORT, ipl_SHORT, 40000, 32767},
      {ipl_USHORT, ipl_INT, 40000, 40000}, {ipl_USHORT, ipl_FLOAT, 40000, 40000},
      {ipl_SHORT, ipl_USHORT, -5, 0},    {ipl_SHORT, ipl_BYTE, 300, 255},
      {ipl_SHORT, ipl_CHAR, -300, -128}, {ipl_INT, ipl_USHORT, 70000, 65535},
      {ipl_INT, ipl_SHORT, -70000, -32768}, {ipl_INT, ipl_BYTE, -1, 0},
      {ipl_BYTE, ipl_CHAR, 200, 127},    {ipl_BYTE, ipl_FLOAT, 200, 200},
      {ipl_CHAR, ipl_BYTE, -5, 0},       {ipl_CHAR, ipl_SHORT, -5, -5},
      {ipl_CHAR, ipl_USHORT, -100, 0},   {ipl_CHAR, ipl_INT, -100, -100},
      {ipl_CHAR, ipl_FLOAT, -100, -100}, {ipl_INT, ipl_FLOAT, -123456, -123456},
      {ipl_BYTE, ipl_BYTE, 77, 77},      {ipl_FLOAT, ipl_FLOAT, 1.25, 1.25},
  };
  CaptureReports capture;
  for (const auto& c : cases) {
    Img src(c.from, 5, 2, 3), dst(c.to, 5, 2, 3);
    WriteAs(src, 0, c.in);
    // 5 pixels x 3 channels = 15 elements, so index 14 is the last of row 0 and index 15 is
    // padding.
    WriteAs(src, 14, c.in);  // last element of row 0
    IplCopyConvert(dst.h, src.h);
    EXPECT_EQ(c.out, ReadAs(dst, 0)) << std::hex << c.from << "->" << c.to << " " << c.in;
    EXPECT_EQ(c.out, ReadAs(dst, 14)) << std::hex << c.from << "->" << c.to;
    EXPECT_EQ(0, ReadAs(dst, 15));  // row padding untouched
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(PixelConvert, FloatToByteOverLongRows) {
  // Rows long enough for the wide path, with its tail, on every row.
  const float specials[] = {254.5f, 254.4f, -3.0f, 1000.0f, NAN, -0.7f, 0.49f, 255.6f,
                            -INFINITY, INFINITY, 127.5f, 0.5f, 1.0f, 99.99f, -1e30f, 3e9f};
  const int n = 16;
  for (int width : {37, 16, 5}) {
    Img src(ipl_FLOAT, width, 3, 1), dst(ipl_BYTE, width, 3, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) {
        // Shifting the pattern by 5 per row puts every special value at a different position on
        // each row and in the tail past the wide blocks.
        const float v = specials[(x + 5 * y) % n];
        std::memcpy(src.h->imageData + y * src.h->widthStep + 4 * x, &v, 4);
      }
    IplCopyConvert(dst.h, src.h);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) {
        const float v = specials[(x + 5 * y) % n];
        // The reference adds 0.5, clamps to 0..255 and truncates. NaN fails t > 0 and gives 0.
        double t = double(v) + 0.5;
        t = t > 0 ? t : 0;
        t = t < 255 ? t : 255;
        ASSERT_EQ(int(t), uint8_t(dst.h->imageData[y * dst.h->widthStep + x]))
            << "value " << v << " at " << x << "," << y << " width " << width;
      }
    // The last padding byte of row 0 lies at 63 for width 37 and at 31 for widths 16 and 5.
    EXPECT_EQ(0, dst.h->imageData[dst.h->widthStep - 1]);  // padding untouched
  }
}

TEST(PixelConvert, EveryRowAndDifferentRowSteps) {
  // A source of another alignment copies row by row, never past either buffer.
  _IplImage* src = orbCreateImageHeader(1, 0, ipl_BYTE, "GRAY", "GRAY", 0, 0, 4, 7, 5, nullptr,
                                        nullptr, nullptr, nullptr);
  orbAllocateImage(src, 1, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src->imageData[y * src->widthStep + x] = char(y * 10 + x);
  Img dst(ipl_BYTE, 7, 5, 1);
  ASSERT_NE(src->widthStep, dst.h->widthStep);
  IplCopyConvert(dst.h, src);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(y * 10 + x, dst.h->imageData[y * dst.h->widthStep + x]);
  Img fdst(ipl_FLOAT, 7, 5, 1);
  IplCopyConvert(fdst.h, src);
  float v;
  // Pixel (6, 4) was 4*10 + 6 = 46.
  std::memcpy(&v, fdst.h->imageData + 4 * fdst.h->widthStep + 6 * 4, 4);
  EXPECT_EQ(46.0f, v);
  orbDeallocate(src, orbImageAll);
}

TEST(PixelConvert, ChecksAndRoi) {
  CaptureReports capture;
  Img a(ipl_BYTE, 4, 4, 1), b(ipl_BYTE, 5, 4, 1);
  orbSet(b.h, 9);
  // Widths 4 and 5 differ, so the call is reported and copies nothing.
  IplCopyConvert(a.h, b.h);
  EXPECT_TRUE(capture.AnyContains("Condition\t: IplCompareSize(dst, src, false)"));
  EXPECT_TRUE(capture.AnyContains("File\t: OrbImgGlobal.cpp"));
  EXPECT_EQ(0, a.Get<uint8_t>(0));  // nothing copied after the report
  capture.Clear();
  IplCopyConvert(nullptr, b.h);
  EXPECT_TRUE(capture.AnyContains("Condition\t: dst && src"));

  Img c(ipl_BYTE, 5, 4, 1), d(ipl_BYTE, 5, 4, 1), e(ipl_FLOAT, 5, 4, 1);
  c.h->roi = orbCreateROI(1, 2, 1, 3, 2);
  // The copy gives d, which had no ROI, the source's ROI. e's own ROI is replaced, and its width
  // becomes 3.
  IplCopyConvert(d.h, c.h);
  ASSERT_NE(nullptr, d.h->roi);
  EXPECT_EQ(2, d.h->roi->xOffset);
  EXPECT_EQ(1, d.h->roi->coi);
  e.h->roi = orbCreateROI(0, 0, 0, 1, 1);
  IplCopyConvert(e.h, c.h);
  EXPECT_EQ(3, e.h->roi->width);

  capture.Clear();
  // orbConvert with equal depths reports an always-false condition.
  orbConvert(a.h, c.h);  // equal depths are reported
  EXPECT_TRUE(capture.AnyContains("Condition\t: 0"));
}

TEST(RowViews, WholeImageRoiAndNull) {
  // A null header gives an empty view with no rows.
  Orb2DRegion<float> none = IplTo2DPtr<float>(nullptr, true);
  EXPECT_EQ(nullptr, none.view.first);
  EXPECT_EQ(0, none.view.step);
  EXPECT_EQ(0, none.cols);
  EXPECT_EQ(0, none.rows);
  Img img(ipl_BYTE, 6, 4, 3);
  img.h->roi = orbCreateROI(0, 2, 1, 3, 2);
  Orb2DRegion<unsigned char> r = IplTo2DPtr<unsigned char>(img.h, true);
  // The ROI at (2, 1) in 3-channel bytes starts one row step plus 2*3 = 6 bytes in. It spans 3x3 =
  // 9 elements per row, and the whole image spans 6x3 = 18.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(img.h->imageData) + img.h->widthStep + 6, r.view.first);
  EXPECT_EQ(9, r.cols);
  EXPECT_EQ(2, r.rows);
  Orb2DRegion<unsigned char> whole = IplTo2DPtr<unsigned char>(img.h, false);
  EXPECT_EQ(18, whole.cols);
  EXPECT_EQ(4, whole.rows);
  EXPECT_EQ(whole.view.At(6, 1), r.view.first);
  // Shifting the whole view by 6 elements and 1 row reaches the ROI start, and a rebuilt view
  // keeps the row step.
  Orb2DPtr<unsigned char> shifted = orbShift2DPtr(whole.view, 6, 1);
  EXPECT_EQ(r.view.first, shifted.first);
  EXPECT_EQ(img.h->widthStep, orbMake2DPtr(shifted.first, img.h->widthStep).step);
}

}  // namespace
