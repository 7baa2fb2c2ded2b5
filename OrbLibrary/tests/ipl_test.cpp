/*
 * Tests the C-level header functions: the depth code, alignment, row step and colour codes that
 * CreateIplImageHeader picks per element type, refusal of impossible sizes, orbCreateImageHeader
 * taking fields as given, allocation fills, border modes, ROI release and size comparison. Every
 * header is freed with orbDeallocate and orbImageAll.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "capture.h"
#include "orblib/orbipl.h"

namespace {

// Colour codes are four characters that need not end in NUL, so strnlen stops at four.
std::string Code(const char c[4]) { return std::string(c, strnlen(c, 4)); }

// Row steps round width x channels x element size up to the alignment: 10x3 = 30 gives 32, 11x3 =
// 33 gives 64, 10 floats = 40 gives 64, and 40 chars gives 64. Kernel types use an alignment of 4,
// so 3 values give 12. Signed types set the top bit of the depth code. Only three-channel byte
// images default to RGB/BGR.
TEST(IplHeader, HeaderRuleTable) {
  struct Case {
    eIplBase_Type type;
    int width, height, channels;
    unsigned depth;
    int align, widthStep;
    const char* model;
    const char* seq;
  } cases[] = {
      {ipl_BYTE, 10, 2, 3, 8, 32, 32, "RGB", "BGR"},
      {ipl_BYTE, 11, 2, 3, 8, 32, 64, "RGB", "BGR"},
      {ipl_BYTE, 5, 1, 1, 8, 32, 32, "GRAY", "GRAY"},
      {ipl_BYTE, 5, 1, 2, 8, 32, 32, "GRAY", "GRAY"},
      {ipl_BYTE, 5, 1, 4, 8, 32, 32, "GRAY", "GRAY"},
      {ipl_FLOAT, 10, 3, 1, 32, 32, 64, "GRAY", "GRAY"},
      {ipl_k_INT, 3, 3, 1, 0x80000020u, 4, 12, "GRAY", "GRAY"},
      {ipl_k_FLOAT, 3, 2, 1, 32, 4, 12, "GRAY", "GRAY"},
      {ipl_SHORT, 3, 2, 1, 0x80000010u, 32, 32, "GRAY", "GRAY"},
      {ipl_CHAR, 40, 1, 1, 0x80000008u, 32, 64, "GRAY", "GRAY"},
  };
  for (const auto& c : cases) {
    // Only the header is created, so there is no pixel data yet.
    _IplImage* h = CreateIplImageHeader(c.type, c.width, c.height, c.channels, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(112, h->nSize);
    EXPECT_EQ(c.depth, h->depth);
    EXPECT_EQ(c.align, h->align);
    EXPECT_EQ(c.widthStep, h->widthStep) << c.width;
    EXPECT_EQ(c.widthStep * c.height, h->imageSize);
    EXPECT_EQ(c.model, Code(h->colorModel));
    EXPECT_EQ(c.seq, Code(h->channelSeq));
    EXPECT_EQ(nullptr, h->imageData);
    EXPECT_EQ(0, h->BorderMode[2]);
    orbDeallocate(h, orbImageAll);
  }
}

TEST(IplHeader, ColourCodesOnOtherDepthsAreReportedAndIgnored) {
  CaptureReports capture;
  // Colour codes on a short image produce exactly one report and are replaced by GRAY, while a
  // byte image keeps HSV.
  _IplImage* h = CreateIplImageHeader(ipl_SHORT, 4, 4, 1, "RGB", "BGR");
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(1u, capture.Count());
  EXPECT_NE(std::string::npos, capture.Last().find("Condition\t: colorModel == NULL || channelSeq == NULL"));
  EXPECT_NE(std::string::npos, capture.Last().find("(CHAR, SHORT, INT, FLOAT) Type Image only support Gray Image"));
  EXPECT_EQ("GRAY", Code(h->colorModel));
  EXPECT_EQ("GRAY", Code(h->channelSeq));
  orbDeallocate(h, orbImageAll);
  h = CreateIplImageHeader(ipl_BYTE, 4, 4, 3, "HSV", "HSV");
  EXPECT_EQ("HSV", Code(h->colorModel));
  orbDeallocate(h, orbImageAll);
}

TEST(IplHeader, ImpossibleHeadersAreRefused) {
  struct Case {
    unsigned depth;
    int width, height, channels;
  } cases[] = {
      {ipl_BYTE, -1, 4, 1}, {ipl_BYTE, 4, -1, 1}, {ipl_BYTE, 4, 4, 0}, {ipl_BYTE, 4, 4, -3},
      {ipl_FLOAT, 100000, 100000, 1},  // more than 2^31 bytes
      {ipl_BYTE, INT_MAX, 1, 1},       // the row alone overflows once aligned
      {7, 4, 4, 1}, {0x80000040u, 4, 4, 1}, {0, 4, 4, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nullptr, CreateIplImage(eIplBase_Type(c.depth), c.width, c.height, c.channels, true,
                                      nullptr, nullptr))
        << c.depth << " " << c.width << "x" << c.height << "x" << c.channels;
  }
  // align must be a power of two; sizes must fit.
  EXPECT_EQ(nullptr, orbCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 0, 3, 10, 1, nullptr,
                                          nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, orbCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 0, 0, 10, 1, nullptr,
                                          nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, orbCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 0, 4, 10, -1, nullptr,
                                          nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, orbCreateImageHeader(4, 0, 32, "GRAY", "GRAY", 0, 0, 4, 60000, 60000,
                                          nullptr, nullptr, nullptr, nullptr));
  // Width times channels times bits would not fit 64 bits.
  EXPECT_EQ(nullptr, orbCreateImageHeader(INT_MAX, 0, 64, "GRAY", "GRAY", 0, 0, 4, INT_MAX, 1,
                                          nullptr, nullptr, nullptr, nullptr));
}

TEST(IplHeader, CreateImageHeaderOwnRowRule) {
  // The depth is 1 bit: 10 bits need 2 bytes, which round to the 4-byte alignment. So the row step
  // is 4 and the size is 3 x 4 = 12.
  _IplImage* h = orbCreateImageHeader(1, 0, 1, "GRAY", "GRAY", 0, 0, 4, 10, 3, nullptr, nullptr,
                                      nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(4, h->widthStep);
  EXPECT_EQ(12, h->imageSize);
  EXPECT_EQ(1u, h->depth);
  orbDeallocate(h, orbImageAll);
  // No kernel-bit clearing and no default codes: fields go in as given.
  h = orbCreateImageHeader(3, 0, ipl_BYTE, "RGB", "BGR", 0, 1, 8, 5, 2, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(16, h->widthStep);
  EXPECT_EQ(1, h->origin);
  EXPECT_EQ("RGB", Code(h->colorModel));
  orbDeallocate(h, orbImageAll);
}

TEST(IplHeader, AllocateFills) {
  _IplImage* h = CreateIplImageHeader(ipl_BYTE, 5, 3, 1, nullptr, nullptr);
  // The fill covers imageSize bytes, row padding included.
  orbAllocateImage(h, 1, 0);
  for (int i = 0; i < h->imageSize; ++i) ASSERT_EQ(0, h->imageData[i]);
  orbDeallocate(h, orbImageData);
  EXPECT_EQ(nullptr, h->imageData);
  orbAllocateImage(h, 1, 9);  // padding included
  for (int i = 0; i < h->imageSize; ++i) ASSERT_EQ(9, h->imageData[i]);
  orbDeallocate(h, orbImageAll);

  h = CreateIplImageHeader(ipl_FLOAT, 3, 2, 1, nullptr, nullptr);
  // A NaN fill leaves every byte zero, and 1.5f reaches the last element.
  orbAllocateImageFP(h, 1, NAN);
  for (int i = 0; i < h->imageSize; ++i) ASSERT_EQ(0, h->imageData[i]);
  orbDeallocate(h, orbImageAll);
  h = CreateIplImageHeader(ipl_FLOAT, 3, 2, 1, nullptr, nullptr);
  orbAllocateImageFP(h, 1, 1.5f);
  float v;
  std::memcpy(&v, h->imageData + h->imageSize - 4, 4);
  EXPECT_EQ(1.5f, v);
  orbDeallocate(h, orbImageAll);
}

TEST(IplHeader, DeallocateWithRoiAndBorderModes) {
  _IplImage* h = CreateIplImage(ipl_BYTE, 4, 4, 1, true, nullptr, nullptr);
  h->roi = orbCreateROI(0, 1, 1, 2, 2);
  // Side mask 12 = 4 | 8 sets entries 2 and 3 to mode 1 and leaves the constants at 0. A mode 0
  // call then sets all four constants to 5 even though only bit 0 was given.
  orbSetBorderMode(h, 1, 12, 5);
  EXPECT_EQ(0, h->BorderMode[0]);
  EXPECT_EQ(0, h->BorderMode[1]);
  EXPECT_EQ(1, h->BorderMode[2]);
  EXPECT_EQ(1, h->BorderMode[3]);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(0, h->BorderConst[s]);
  orbSetBorderMode(h, 0, 1, 5);
  EXPECT_EQ(0, h->BorderMode[0]);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(5, h->BorderConst[s]);
  // Releases the header, its ROI and its pixel buffer together.
  orbDeallocate(h, orbImageAll);  // ASan sees any of the three blocks leak
}

TEST(IplHeader, CompareSize) {
  _IplImage* a = CreateIplImageHeader(ipl_BYTE, 8, 6, 3, nullptr, nullptr);
  _IplImage* b = CreateIplImageHeader(ipl_FLOAT, 8, 6, 3, nullptr, nullptr);
  EXPECT_TRUE(IplCompareSize(a, b, true));
  EXPECT_FALSE(IplCompareSizeAndType(a, b));
  a->roi = orbCreateROI(0, 0, 0, 2, 2);
  // Sizes come from the ROIs only when both images have one. With both at 2x2, the true flag
  // ignores the width of 9, while false compares the full sizes. A channel mismatch fails either
  // way.
  EXPECT_TRUE(IplCompareSize(a, b, true));  // ROI on one only: full sizes
  b->roi = orbCreateROI(0, 1, 1, 2, 2);
  b->width = 9;
  EXPECT_TRUE(IplCompareSize(a, b, true));
  EXPECT_FALSE(IplCompareSize(a, b, false));
  b->nChannels = 1;
  EXPECT_FALSE(IplCompareSize(a, b, true));
  orbDeallocate(a, orbImageAll);
  orbDeallocate(b, orbImageAll);
}

}  // namespace
