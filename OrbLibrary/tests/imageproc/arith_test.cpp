/*
 * Tests the library's pixel division, power and square operations, in image and scalar form,
 * integer and float, through reports counted by CaptureReports. Img wraps a header and reads or
 * writes any element as a double, and Op gives every library call one three-image signature. That
 * lets a table of Cases drive a single loop. Further tests check zero scalars, depths the
 * operations refuse, bad operands, regions of interest and the remap call. Each test clears the
 * capture before the call it measures, so counts cover that call alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "capture.h"
#include "orblib/orbipl.h"

namespace {

// A header with its pixels; values are read and written as doubles in the
// header's element type.
struct Img {
  // Owned header with its pixels, freed in the destructor; copying is deleted so no header is
  // released twice.
  _IplImage* h;
  Img(unsigned depth, int w, int hgt, int c = 1)
      : h(CreateIplImage(eIplBase_Type(depth), w, hgt, c, true, nullptr, nullptr)) {}
  ~Img() { orbDeallocate(h, orbImageAll); }
  Img(const Img&) = delete;
  // Offset is row times widthStep plus element index times element size. i counts interleaved
  // elements, not pixels: in a 3-channel image, pixel x channel c is i = 3x + c.
  char* At(int i, int y = 0) const {
    return h->imageData + y * h->widthStep + i * IplElementSize(h->depth);
  }
  double Get(int i, int y = 0) const {
    char* p = At(i, y);
    switch (h->depth) {
      case ipl_BYTE: return *reinterpret_cast<uint8_t*>(p);
      case ipl_CHAR: return *reinterpret_cast<int8_t*>(p);
      case ipl_USHORT: return *reinterpret_cast<uint16_t*>(p);
      case ipl_SHORT: return *reinterpret_cast<int16_t*>(p);
      case ipl_INT: return *reinterpret_cast<int32_t*>(p);
      // Every depth not listed is read as float; the tests reach this only with ipl_FLOAT.
      default: return *reinterpret_cast<float*>(p);
    }
  }
  // Stores by casting the double to the element type, so fractions drop toward zero.
  void Set(int i, double v, int y = 0) {
    char* p = At(i, y);
    switch (h->depth) {
      case ipl_BYTE: *reinterpret_cast<uint8_t*>(p) = uint8_t(v); break;
      case ipl_CHAR: *reinterpret_cast<int8_t*>(p) = int8_t(v); break;
      case ipl_USHORT: *reinterpret_cast<uint16_t*>(p) = uint16_t(v); break;
      case ipl_SHORT: *reinterpret_cast<int16_t*>(p) = int16_t(v); break;
      case ipl_INT: *reinterpret_cast<int32_t*>(p) = int32_t(v); break;
      default: *reinterpret_cast<float*>(p) = float(v); break;
    }
  }
};

// Unary and scalar operations ignore the second source, so one case table can mix them with the
// two-image forms.
typedef std::function<void(const _IplImage*, const _IplImage*, _IplImage*)> Op;

// r is passed through as the last argument. The "7/2 reverse" case shows it puts the scalar on
// top: element 2 with DivideS(7, true) gives 7/2 = 3.
Op DivideS(int v, bool r) {
  return [=](const _IplImage* a, const _IplImage*, _IplImage* d) { orbDivideS(a, d, v, r); };
}
Op PowS(int v, bool r) {
  return [=](const _IplImage* a, const _IplImage*, _IplImage* d) { orbPowS(a, d, v, r); };
}
Op DivideSFP(float v, bool r) {
  return [=](const _IplImage* a, const _IplImage*, _IplImage* d) { orbDivideSFP(a, d, v, r); };
}
Op PowSFP(float v, bool r) {
  return [=](const _IplImage* a, const _IplImage*, _IplImage* d) { orbPowSFP(a, d, v, r); };
}
const Op kDivide = [](const _IplImage* a, const _IplImage* b, _IplImage* d) { orbDivide(a, b, d); };
const Op kPow = [](const _IplImage* a, const _IplImage* b, _IplImage* d) { orbPow(a, b, d); };
const Op kSquare = [](const _IplImage* a, const _IplImage*, _IplImage* d) { orbSquare(a, d); };

struct Case {
  const char* name;
  unsigned depth;
  Op op;
  double a, b;  // first element, second-source element
  double want;
  // A case with a report also expects "Divide by Zero" in the captured text.
  const char* report;  // text of the one report, or null for none
};

// Integer results keep the low bits of the exact value. 200/-1 in 8 bits is -200, which is 56 mod
// 256. 300² = 90000 is 24464 mod 65536. 46341² = 2147488281 wraps to -2147479015. 20² = 400 is 144
// mod 256.
TEST(PixelArithmetic, ElementRulesPerDepth) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"-7/2 truncates", ipl_CHAR, kDivide, -7, 2, -3, nullptr},
      {"-7/2 scalar", ipl_SHORT, DivideS(2, false), -7, 0, -3, nullptr},
      {"-128/-1 wraps", ipl_CHAR, DivideS(-1, false), -128, 0, -128, nullptr},
      {"200/-1 low bits", ipl_BYTE, DivideS(-1, false), 200, 0, 56, nullptr},
      {"INT_MIN/-1", ipl_INT, kDivide, INT_MIN, -1, INT_MIN, nullptr},
      {"INT_MIN/-1 scalar", ipl_INT, DivideS(-1, false), INT_MIN, 0, INT_MIN, nullptr},
      {"x/0 image", ipl_USHORT, kDivide, 9, 0, 0, "_IPL_SRC2_ != 0"},
      {"x/0 int", ipl_INT, kDivide, INT_MIN, 0, 0, "_IPL_SRC2_ != 0"},
      {"7/2 reverse", ipl_BYTE, DivideS(7, true), 2, 0, 3, nullptr},
      {"7/0 reverse", ipl_BYTE, DivideS(7, true), 0, 0, 0, "_IPL_SRC1_ != 0"},
      {"square 20", ipl_BYTE, PowS(2, false), 20, 0, 144, nullptr},
      {"square 300", ipl_SHORT, kSquare, 300, 0, 24464, nullptr},
      {"square 46341", ipl_INT, kSquare, 46341, 0, -2147479015.0, nullptr},
      {"square -5 signed byte", ipl_CHAR, kSquare, -5, 0, 25, nullptr},
      {"2^8 in 8 bits", ipl_BYTE, PowS(2, true), 8, 0, 0, nullptr},
      {"2^7", ipl_BYTE, PowS(2, true), 7, 0, 128, nullptr},
      {"0^-1", ipl_SHORT, PowS(-1, false), 0, 0, 0, nullptr},
      {"3^3", ipl_USHORT, PowS(3, false), 3, 0, 27, nullptr},
      {"pow 2^40 low bits", ipl_INT, kPow, 2, 40, 0, nullptr},
      {"pow 3^2", ipl_CHAR, kPow, 3, 2, 9, nullptr},
      {"pow 2^-1 truncates", ipl_INT, kPow, 2, -1, 0, nullptr},
      {"pow huge", ipl_INT, kPow, 10, 30, 0, nullptr},
      {"float 1/0", ipl_FLOAT, kDivide, 1, 0, inf, "_IPL_SRC2_ != 0"},
      {"float 1/4", ipl_FLOAT, kDivide, 1, 4, 0.25, nullptr},
      {"float pow", ipl_FLOAT, kPow, 2, 0.5, std::sqrt(2.0f), nullptr},
      {"float pow overflow", ipl_FLOAT, kPow, 10, 100, inf, nullptr},
      {"float square", ipl_FLOAT, PowS(2, false), 1.5, 0, 2.25, nullptr},
      {"sfp divide", ipl_FLOAT, DivideSFP(4, false), 3, 0, 0.75, nullptr},
      {"sfp reverse 0", ipl_FLOAT, DivideSFP(-2, true), 0, 0, -inf, "_IPL_SRC1_ != 0"},
      {"sfp pow 2.0", ipl_FLOAT, PowSFP(2.0f, false), -3, 0, 9, nullptr},
      {"sfp pow 2.5", ipl_FLOAT, PowSFP(2.5f, false), 4, 0, 32, nullptr},
      {"sfp pow reverse", ipl_FLOAT, PowSFP(2.0f, true), 3, 0, 8, nullptr},
  };
  CaptureReports capture;
  for (const Case& c : cases) {
    capture.Clear();
    // Row 0 holds the case values and row 1 is set to 1. Every row-1 element is then a nonzero
    // divisor, so a reporting case makes exactly three reports, one per row-0 element.
    Img a(c.depth, 3, 2), b(c.depth, 3, 2), d(c.depth, 3, 2);
    for (int i = 0; i < 3; ++i) {
      a.Set(i, c.a);
      b.Set(i, c.b);
      a.Set(i, 1, 1);
      b.Set(i, 1, 1);
    }
    c.op(a.h, b.h, d.h);
    // Only row 0 is checked; row 1 just keeps its divisors from reporting.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.want, d.Get(i)) << c.name;
    if (c.report) {
      EXPECT_EQ(3u, capture.Count()) << c.name;  // one per element
      EXPECT_TRUE(capture.AnyContains(c.report)) << c.name;
      EXPECT_TRUE(capture.AnyContains("Divide by Zero")) << c.name;
    } else {
      EXPECT_EQ(0u, capture.Count()) << c.name;
    }
  }
}

TEST(PixelArithmetic, ZeroScalarReportsOnceWhateverTheDepth) {
  CaptureReports capture;
  for (unsigned depth : {ipl_BYTE, ipl_SHORT, ipl_INT, ipl_FLOAT}) {
    capture.Clear();
    Img a(depth, 4, 4), d(depth, 4, 4);
    a.Set(0, 5);
    // A zero scalar is reported once per call, not once per element, at every depth tried.
    orbDivideS(a.h, d.h, 0, false);
    ASSERT_EQ(1u, capture.Count()) << depth;
    EXPECT_TRUE(capture.AnyContains("value != 0"));
    EXPECT_EQ(0, d.Get(0));  // integer x / 0 stores 0; float is not handled
  }
  Img f(ipl_FLOAT, 2, 1), fd(ipl_FLOAT, 2, 1);
  f.Set(0, 1);
  capture.Clear();
  // The float scalar form divides as IEEE floats: 1/0 is infinity and the untouched element gives
  // 0/0, a NaN. Only one report is made.
  orbDivideSFP(f.h, fd.h, 0.0f, false);
  EXPECT_EQ(1u, capture.Count());
  EXPECT_TRUE(std::isinf(fd.Get(0)));
  EXPECT_TRUE(std::isnan(fd.Get(1)));  // 0 / 0
}

TEST(PixelArithmetic, UnhandledDepths) {
  CaptureReports capture;
  // 64-bit float and 1-bit headers: divide and power return silently.
  for (unsigned depth : {64u, 1u}) {
    _IplImage* a = orbCreateImageHeader(1, 0, depth, "GRAY", "GRAY", 0, 0, 4, 8, 2, nullptr,
                                        nullptr, nullptr, nullptr);
    _IplImage* d = orbCreateImageHeader(1, 0, depth, "GRAY", "GRAY", 0, 0, 4, 8, 2, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(a && d);
    orbAllocateImage(a, 0, 0);
    orbAllocateImage(d, 0, 0);
    capture.Clear();
    // The destination is filled with 0x5A so that any write shows up against the copy taken next.
    std::memset(a->imageData, 3, size_t(a->imageSize));
    std::memset(d->imageData, 0x5A, size_t(d->imageSize));
    const std::vector<char> before(d->imageData, d->imageData + d->imageSize);
    orbDivide(a, a, d);
    orbPow(a, a, d);
    orbDivideS(a, d, 3, false);
    EXPECT_EQ(0u, capture.Count()) << depth;
    orbPowS(a, d, 3, false);
    orbSquare(a, d);
    // Divide, Pow and DivideS stay silent on these depths, while PowS and Square each report
    // "Wrong Data Type", so the count goes from 0 to 2.
    EXPECT_EQ(2u, capture.Count()) << depth;
    EXPECT_TRUE(capture.AnyContains("Wrong Data Type"));
    EXPECT_EQ(before, std::vector<char>(d->imageData, d->imageData + d->imageSize));
    capture.Clear();
    orbDeallocate(a, orbImageAll);
    orbDeallocate(d, orbImageAll);
  }
  // Float images: orbPowS reports unless it squares; the FP forms refuse
  // integer images instead of reading them as floats.
  Img f(ipl_FLOAT, 2, 2), fd(ipl_FLOAT, 2, 2);
  f.Set(0, 3);
  // On a float image an exponent of 3 is reported and nothing is written, so element 0 stays 0.
  orbPowS(f.h, fd.h, 3, false);
  EXPECT_EQ(1u, capture.Count());
  EXPECT_EQ(0, fd.Get(0));
  // DivideS on the float image adds no report to the one from PowS.
  orbDivideS(f.h, fd.h, 3, false);
  EXPECT_EQ(1u, capture.Count());
  Img b(ipl_BYTE, 2, 2), bd(ipl_BYTE, 2, 2);
  b.Set(0, 4);
  capture.Clear();
  // Both float-scalar forms refuse a byte image with a report each and leave it at 0.
  orbDivideSFP(b.h, bd.h, 2.0f, false);
  orbPowSFP(b.h, bd.h, 3.0f, false);
  EXPECT_EQ(2u, capture.Count());
  EXPECT_TRUE(capture.AnyContains("Wrong Data Type"));
  EXPECT_EQ(0, bd.Get(0));
  orbPowSFP(b.h, bd.h, 2.0f, false);  // the square shortcut takes any depth
  EXPECT_EQ(16, bd.Get(0));
}

TEST(PixelArithmetic, BadOperandsAreReportedAndNothingWritten) {
  CaptureReports capture;
  Img a(ipl_SHORT, 4, 3), b(ipl_SHORT, 4, 3), d(ipl_SHORT, 4, 3);
  // Each image differs from a in one respect: small is one column narrower, shallow one row
  // shorter, and other has INT depth.
  Img small(ipl_SHORT, 3, 3), shallow(ipl_SHORT, 4, 2), other(ipl_INT, 4, 3);
  a.Set(0, 6);
  b.Set(0, 2);
  struct Bad {
    const char* name;
    std::function<void()> call;
    const Img* watch;
  } cases[] = {
      {"null dst", [&] { orbDivide(a.h, b.h, nullptr); }, &d},
      {"null src2", [&] { orbPow(a.h, nullptr, d.h); }, &d},
      {"null src", [&] { orbDivideS(nullptr, d.h, 2, false); }, &d},
      {"narrow dst", [&] { orbDivide(a.h, b.h, small.h); }, &small},
      {"short dst", [&] { orbSquare(a.h, shallow.h); }, &shallow},
      {"other depth dst", [&] { orbPowS(a.h, other.h, 3, false); }, &other},
      {"narrow src2", [&] { orbDivide(a.h, small.h, d.h); }, &d},
      {"other depth src2", [&] { orbPow(a.h, other.h, d.h); }, &d},
  };
  for (auto& c : cases) {
    capture.Clear();
    c.call();
    EXPECT_EQ(1u, capture.Count()) << c.name;
    EXPECT_TRUE(capture.AnyContains("Wrong Parameter")) << c.name;
    // Images start at zero, so any write by a refused call would show as a nonzero element.
    for (int y = 0; y < c.watch->h->height; ++y)
      for (int x = 0; x < c.watch->h->width; ++x) EXPECT_EQ(0, c.watch->Get(x, y)) << c.name;
  }
  // A destination larger than the source is fine.
  Img big(ipl_SHORT, 5, 4);
  capture.Clear();
  orbDivide(a.h, b.h, big.h);
  EXPECT_EQ(3, big.Get(0));
  // a is 4x3, so 12 elements are divided, and b is nonzero only at element 0. Element 0 gives 6/2
  // = 3; the other 11 each report a zero divisor. The extra row and column of big are left alone.
  EXPECT_EQ(11u, capture.Count());  // the other elements of b are zero divisors
}

TEST(PixelArithmetic, OnlyTheRegionsOfInterestAreTouched) {
  CaptureReports capture;
  Img a(ipl_BYTE, 6, 4, 3), d(ipl_BYTE, 6, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) {
      a.Set(i, 10 + i, y);
      d.Set(i, 99, y);
    }
  // Fields are channel of interest, x offset, y offset, width, height. The source covers pixels x
  // 1..2 (elements 3..8) of rows 1..2. The destination covers pixels x 3..4 (elements 9..14) of
  // rows 2..3.
  _IplROI ra = {0, 1, 1, 2, 2}, rd = {0, 3, 2, 2, 2};
  a.h->roi = &ra;
  d.h->roi = &rd;
  orbDivideS(a.h, d.h, 2, false);
  a.h->roi = nullptr;
  d.h->roi = nullptr;
  EXPECT_EQ(0u, capture.Count());
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) {
      const bool inside = y >= 2 && y < 4 && i >= 9 && i < 15;
      // Source element at the same place in the source ROI.
      const double want = inside ? double(int(10 + (i - 9 + 3)) / 2) : 99;
      EXPECT_EQ(want, d.Get(i, y)) << i << "," << y;
    }
  // A region outside its image is refused.
  _IplROI off = {0, 5, 0, 3, 1};
  a.h->roi = &off;
  orbSquare(a.h, d.h);
  a.h->roi = nullptr;
  EXPECT_TRUE(capture.AnyContains("Wrong Parameter"));
}

TEST(PixelArithmetic, RemapOnlyReports) {
  CaptureReports capture;
  Img s(ipl_BYTE, 4, 4), x(ipl_FLOAT, 4, 4), y(ipl_FLOAT, 4, 4), d(ipl_BYTE, 4, 4);
  d.Set(0, 7);
  // The call only reports a failed condition: the destination keeps its 7.
  orbRemap(s.h, x.h, y.h, d.h, 1);
  ASSERT_EQ(1u, capture.Count());
  EXPECT_NE(std::string::npos, capture.Last().find("Condition\t: 0"));
  EXPECT_EQ(7, d.Get(0));
}

}  // namespace
