/*
 * Tests DrawIplImage by drawing IPL image headers into headless frame slots and reading the canvas
 * back. Canvas makes a slot and fills it with a marker byte, Draw wraps one DrawIplImage call
 * between GetDC and ReleaseDC, and Px reads the first three bytes of a pixel as blue, green, red.
 * A pixel that still holds the marker shows that nothing was drawn there. Several cases return
 * true, draw nothing and report only through an assertion message on stderr, so those tests
 * capture stderr and check both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OrbWndTools.h"

namespace {

typedef COrbImgTempl<unsigned char, 8> CImage8;

// Builds a fresh Canvas view on each call, so every read sees the slot's current bytes.
std::vector<int> Px(const HWND& slot, int x, int y) {
  CFrameSlot::Canvas c(*slot);
  const uint8_t* p = c.Pixel(x, y);
  return {p[0], p[1], p[2]};
}

HWND Canvas(int w, int h, uint8_t fill) {
  HWND slot = CFrameSlot::CreateHeadless(w, h);
  CFrameSlot::Canvas c(*slot);
  // Fills stride times h bytes, padding included; the fill value is the marker that later checks
  // compare against to find untouched pixels.
  std::memset(c.Data(), fill, (size_t)c.Stride() * h);
  return slot;
}

// The source rectangle (sx, sy, sw, sh) is mapped onto the destination rectangle (dx, dy, dw, dh);
// the result is DrawIplImage's own return value.
bool Draw(const HWND& slot, const _IplImage* image, int sx, int sy, int sw, int sh, int dx, int dy,
          int dw, int dh) {
  HDC dc = GetDC(slot);
  bool r = DrawIplImage(dc, image, sx, sy, sw, sh, dx, dy, dw, dh);
  ReleaseDC(slot, dc);
  return r;
}

TEST(DrawIplImage, ThreeChannelsAreBlueGreenRedTopDown) {
  CImage8 image(3, 2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) image.GetLine(y)[3 * x + c] = (unsigned char)(100 * y + 10 * x + c);
  HWND slot = Canvas(3, 2, 0);
  HDC dc = GetDC(slot);
  EXPECT_TRUE(DrawIplImage(dc, image));
  ReleaseDC(slot, dc);
  EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{20, 21, 22}));
  EXPECT_EQ(Px(slot, 1, 1), (std::vector<int>{110, 111, 112}));
}

TEST(DrawIplImage, OneChannelIsAGreyRampAndFourChannelsDropTheFourth) {
  CImage8 grey(2, 1, 1);
  grey.GetLine(0)[0] = 0;
  grey.GetLine(0)[1] = 200;
  CImage8 four(1, 1, 4);
  unsigned char* p = four.GetLine(0);
  p[0] = 5, p[1] = 6, p[2] = 7, p[3] = 8;
  // The fill of 9 differs from every drawn value, so a missed pixel 2 would read 9, 9, 9.
  HWND slot = Canvas(3, 1, 9);
  EXPECT_TRUE(Draw(slot, grey.GetIplImageConst(), 0, 0, 2, 1, 0, 0, 2, 1));
  EXPECT_TRUE(Draw(slot, four.GetIplImageConst(), 0, 0, 1, 1, 2, 0, 1, 1));
  EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Px(slot, 1, 0), (std::vector<int>{200, 200, 200}));
  // The fourth byte, 8, appears nowhere on the canvas.
  EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{5, 6, 7}));
}

TEST(DrawIplImage, BitmapWidthIsWidthStepOverChannels) {
  // 641 pixels of 3 bytes in rows of 1924: a 641-pixel bitmap whose rows are the image's.
  std::vector<uint8_t> pixels(1924 * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 641; ++x)
      for (int c = 0; c < 3; ++c) pixels[y * 1924 + 3 * x + c] = (uint8_t)(x + y);
  // The header is copied from a temporary image, then its row step, size and data are replaced so
  // that it describes only the local vector.
  _IplImage header = *CImage8(641, 2, 3).GetIplImageConst();
  header.widthStep = 1924;
  header.imageSize = 1924 * 2;
  header.imageData = reinterpret_cast<char*>(pixels.data());
  HWND slot = Canvas(641, 2, 0);
  EXPECT_TRUE(Draw(slot, &header, 0, 0, 641, 2, 0, 0, 641, 2));
  for (int x : {0, 320, 640}) {
    // The values wrap at 256: x 320 in row 0 reads 64, and x 640 in row 1 reads 641 & 0xFF, which
    // is 129.
    EXPECT_EQ(Px(slot, x, 0)[0], x & 0xFF);
    EXPECT_EQ(Px(slot, x, 1)[2], (x + 1) & 0xFF);
  }
}

TEST(DrawIplImage, TwoChannelsDrawAs555) {
  CImage8 image(2, 1, 2);
  const uint16_t v = (31 << 10) | (31 << 5) | 0;  // yellow
  unsigned char* row = image.GetLine(0);
  // The 16-bit value is stored low byte first, which matches little-endian order.
  row[0] = (unsigned char)(v & 0xFF);
  row[1] = (unsigned char)(v >> 8);
  HWND slot = Canvas(1, 1, 1);
  // The draw still returns true and paints, but it also prints an assertion message; capturing
  // stderr lets the test require that message.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Draw(slot, image.GetIplImageConst(), 0, 0, 1, 1, 0, 0, 1, 1));
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("Assertion failed"), std::string::npos);
  EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{0, 255, 255}));
}

TEST(DrawIplImage, StretchesAndClips) {
  CImage8 image(2, 2, 1);
  image.GetLine(0)[0] = 10, image.GetLine(0)[1] = 20;
  image.GetLine(1)[0] = 30, image.GetLine(1)[1] = 40;
  HWND slot = Canvas(5, 5, 7);
  // Stretching 2x2 onto 4x4 gives each source pixel a 2x2 block, and row 4 and column 4 keep the
  // marker 7; checking channel 1 is enough because grey fills all three channels.
  EXPECT_TRUE(Draw(slot, image.GetIplImageConst(), 0, 0, 2, 2, 0, 0, 4, 4));
  const int expect[5][5] = {{10, 10, 20, 20, 7},
                            {10, 10, 20, 20, 7},
                            {30, 30, 40, 40, 7},
                            {30, 30, 40, 40, 7},
                            {7, 7, 7, 7, 7}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(slot, x, y)[1], expect[y][x]) << x << "," << y;
  // Drawn past the canvas' corner: only the part inside lands.
  EXPECT_TRUE(Draw(slot, image.GetIplImageConst(), 0, 0, 2, 2, 4, 4, 2, 2));
  EXPECT_EQ(Px(slot, 4, 4)[0], 10);
}

// Unsigned shorts draw nothing without any report, floats and ints report "Assertion failed: 0",
// and all three return true; only a null image or null pixel data returns false.
TEST(DrawIplImage, DepthsItCannotDraw) {
  HWND slot = Canvas(2, 2, 7);
  COrbImgBase shorts(2, 2, 1, ipl_USHORT);
  COrbImgBase floats(2, 2, 1, ipl_FLOAT);
  COrbImgBase ints(2, 2, 1, ipl_INT);
  shorts.Assign(1000);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Draw(slot, shorts.GetIplImageConst(), 0, 0, 2, 2, 0, 0, 2, 2));
  EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
  for (const COrbImgBase* image : {&floats, &ints}) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Draw(slot, image->GetIplImageConst(), 0, 0, 2, 2, 0, 0, 2, 2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Assertion failed: 0"), std::string::npos);
  }
  EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(Px(slot, 1, 1), (std::vector<int>{7, 7, 7}));

  EXPECT_FALSE(Draw(slot, nullptr, 0, 0, 2, 2, 0, 0, 2, 2));
  _IplImage header = *CImage8(2, 2, 3).GetIplImageConst();
  header.imageData = nullptr;
  EXPECT_FALSE(Draw(slot, &header, 0, 0, 2, 2, 0, 0, 2, 2));
}

// Counts the bitmap header cannot describe fail its check and draw nothing.
TEST(DrawIplImage, ChannelCountsOutsideOneToFourReportAndDrawNothing) {
  // Each count gets a fresh image and canvas, so an earlier count cannot hide a stray draw; the
  // assertion text names the condition on bits per pixel that these counts fail.
  for (int channels : {0, -3, 5, 7, 1 << 30}) {
    CImage8 image(2, 2, 3);
    image.Assign(200);
    _IplImage header = *image.GetIplImageConst();
    header.nChannels = channels;
    HWND slot = Canvas(2, 2, 7);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Draw(slot, &header, 0, 0, 2, 2, 0, 0, 2, 2)) << channels;
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Assertion failed: bmi && width > 0 && height > 0 && "
                          "(bpp == 8 || bpp == 24 || bpp == 32)"),
              std::string::npos)
        << channels << ": " << report;
    EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{7, 7, 7})) << channels;
    EXPECT_EQ(Px(slot, 1, 1), (std::vector<int>{7, 7, 7})) << channels;
  }
}

TEST(DrawIplImage, AHeaderWhoseRowsPassItsBufferDrawsNothing) {
  CImage8 image(4, 4, 3);
  _IplImage header = *image.GetIplImageConst();
  // The draw must not read 1000 rows from a 4-row buffer; it returns true and leaves the canvas at
  // 7.
  header.height = 1000;  // claims more rows than the buffer holds
  HWND slot = Canvas(4, 4, 7);
  EXPECT_TRUE(Draw(slot, &header, 0, 0, 4, 4, 0, 0, 4, 4));
  EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{7, 7, 7}));
}

}  // namespace
