/*
 * Tests the typed wrapper COrbImgTempl, whose second parameter is the header's depth code, on top
 * of the copy-on-write base. The tests cover pixel access with operator() (including out-of-range
 * reports), row pointers, extracting a channel, transposing, and pasting one image into another
 * with clipping.
 */
#include <gtest/gtest.h>

#include <climits>

#include "capture.h"
#include "orblib/orbimgtempl.h"

namespace {

typedef COrbImgTempl<unsigned char, 8> ByteImg;
typedef COrbImgTempl<float, 32> FloatImg;
// Signed depth codes carry the top bit, as in the header table of the IPL tests.
typedef COrbImgTempl<int, 0x80000020u> IntImg;

TEST(TypedImage, ConstReadSharesAndWriteDetaches) {
  ByteImg a(4, 3, 1);
  a(1, 1) = 5;
  ByteImg b(a);
  const ByteImg& cb = b;
  // A const call of operator() reads without splitting the shared buffer, while the non-const
  // write on b below does split it, so a keeps 5.
  EXPECT_EQ(5, cb(1, 1, 0));
  EXPECT_EQ(a.GetBufferConst(), b.GetBufferConst());
  b(1, 1, 0) = 9;
  EXPECT_NE(a.GetBufferConst(), b.GetBufferConst());
  EXPECT_EQ(5, a(1, 1, 0));
  EXPECT_EQ(9, cb(1, 1, 0));
  // Entry 2 of the row table is the buffer start plus two row steps.
  EXPECT_EQ(a.GetLinePointerConst()[2], a.GetBufferConst() + 2 * a.GetWidthStep());
  EXPECT_EQ(b.GetLine(1)[1], 9);
  ByteImg c(8, 2, 3);
  // 8 pixels x 3 bytes round up to a 32-byte row, so (2, 1) lies at 32 + 6 = 38.
  EXPECT_EQ(c.GetBufferConst() + 38, c.GetBufferConst(2, 1));  // base members stay visible
  EXPECT_EQ(c.GetBuffer() + 38, c.GetBuffer(2, 1));
}

TEST(TypedImage, RangeCheckedAccessReports) {
  CaptureReports capture;
  IntImg img(5, 4, 2);
  struct Case {
    int x, y, c;
  } cases[] = {{5, 0, 0}, {-1, 0, 0}, {0, 4, 0}, {0, 0, 2}, {0, -1, 1}};
  for (const auto& c : cases) {
    capture.Clear();
    // Each case is off by one in x, y or channel, or is negative. Each write produces exactly one
    // report naming the point and the image extents.
    img(c.x, c.y, c.c) = 77;  // lands in a scratch element
    ASSERT_EQ(1u, capture.Count());
    char expect[200];
    std::snprintf(expect, sizeof expect,
                  "Function\t: operator ()\nCondition\t: NULL\n----------------------------------\n"
                  "Tried to Access Wrong Pixel\naccessed point\t: [x=%d, y=%d, channel=%d]\n"
                  "image range\t: [x=5, y=4, channel=2]",
                  c.x, c.y, c.c);
    EXPECT_NE(std::string::npos, capture.Last().find(expect)) << capture.Last();
  }
  // Channel 1 is still zero at every real pixel, so none of the bad writes landed inside the
  // image.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(0, std::as_const(img)(x, y, 1));
  capture.Clear();
  img(5, 0) = 1;
  EXPECT_TRUE(capture.AnyContains("accessed point\t: [x=5, y=0, channel=0]"));
  ByteImg empty;
  capture.Clear();
  // Any access to an empty image is reported once.
  empty(0, 0) = 1;
  EXPECT_EQ(1u, capture.Count());
}

TEST(TypedImage, GetChannel) {
  FloatImg one(4, 2, 1), three(4, 2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) one(x, y) = float(x + 10 * y + 1);
  // The single-channel image goes into channel 1, and channels 0 and 2 stay zero.
  three.GetChannel(one, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(0.0f, three(x, y, 0));
      EXPECT_EQ(float(x + 10 * y + 1), three(x, y, 1));
      EXPECT_EQ(0.0f, three(x, y, 2));
    }
  CaptureReports capture;
  // Channel 3 of a three-channel image is rejected, and so is an input with more than one channel.
  // An 8x8 input does not fit a 4x2 image, and nothing is copied.
  three.GetChannel(one, 3);
  EXPECT_TRUE(capture.AnyContains("Wrong Channel Number"));
  three.GetChannel(three, 0);
  EXPECT_TRUE(capture.AnyContains("Channel Size of Input Image has to be 1"));
  capture.Clear();
  FloatImg big(8, 8, 1);
  three.GetChannel(big, 0);  // does not fit: nothing copied
  EXPECT_EQ(0.0f, three(0, 0, 0));
}

TEST(TypedImage, Transpose) {
  FloatImg in(3, 2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) in(x, y, c) = float(100 * x + 10 * y + c);
  // A 3x2 image becomes 2x3, and element (x, y, c) moves to (y, x, c).
  FloatImg out = in.Transpose();
  ASSERT_EQ(2, out.GetXSize());
  ASSERT_EQ(3, out.GetYSize());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(in(2, 1, c), out(1, 2, c));
  ByteImg g(3, 5, 1);
  g(2, 4) = 7;
  const ByteImg t = g.Transpose();
  EXPECT_EQ(7, t(4, 2, 0));
  // t is 5 bytes wide in a 32-byte row, and bytes 5 to 31 of each row must be zero.
  for (int y = 0; y < 3; ++y)  // row padding is zero
    for (int i = 5; i < t.GetWidthStep(); ++i) ASSERT_EQ(0, t.GetBufferConst()[y * t.GetWidthStep() + i]);
  CaptureReports capture;
  FloatImg empty;
  // Transposing an empty image gives an empty image and a report.
  EXPECT_TRUE(empty.Transpose().IsEmpty());
  EXPECT_TRUE(capture.AnyContains("Image is Not Allocated"));
}

TEST(TypedImage, PasteClips) {
  ByteImg src(4, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src(x, y) = static_cast<unsigned char>(1 + x + 4 * y);
  struct Case {
    int xPos, yPos;
  } cases[] = {{-2, -1}, {8, 3}, {3, 8}, {-5, 0}, {2, 2}, {-3, -3}};
  for (const auto& c : cases) {
    ByteImg dst(10, 10, 1);
    dst.Paste(src, c.xPos, c.yPos);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const int sx = x - c.xPos, sy = y - c.yPos;
        const int expect = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? 1 + sx + 4 * sy : 0;
        ASSERT_EQ(expect, dst(x, y)) << c.xPos << "," << c.yPos << " at " << x << "," << y;
      }
  }
  ByteImg self(4, 4, 1);
  self(0, 0) = 3;
  // (2, 2) stays 0 although source (1, 1) would be 3 if pasted rows were read back. The paste
  // therefore behaves as if it read the original source.
  self.Paste(self, 1, 1);
  EXPECT_EQ(3, self(1, 1));
  EXPECT_EQ(0, self(2, 2));
  CaptureReports capture;
  ByteImg colour(10, 10, 3);
  colour.Paste(src, 0, 0);
  EXPECT_TRUE(capture.AnyContains("Channel Size have to be same"));
  ByteImg dst(10, 10, 1);
  // A position equal to the width is reported, while far-negative positions below copy nothing and
  // report nothing.
  dst.Paste(src, 10, 0);
  EXPECT_TRUE(capture.AnyContains("xPos & yPos are out out range"));
}

TEST(TypedImage, PasteAtExtremePositionsCopiesNothing) {
  ByteImg src(4, 4, 1);
  src.Assign(9);
  CaptureReports capture;
  // Near INT_MIN, adding the source width must not wrap into the image.
  for (int pos : {INT_MIN, INT_MIN + 2, -1000000000}) {
    ByteImg dst(10, 10, 1);
    dst.Paste(src, pos, 0);
    dst.Paste(src, 0, pos);
    dst.Paste(src, pos, pos);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(0, dst(x, y)) << pos;
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(TypedImage, PasteUsesSourceRoi) {
  ByteImg src(6, 6, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src(x, y) = static_cast<unsigned char>(x + 10 * y);
  src.SetROI(2, 3, 2, 2, 0);
  ByteImg dst(5, 5, 1);
  // Only the 2x2 ROI at (2, 3) is pasted: dst(1, 1) = 2 + 30 = 32, dst(2, 2) = 3 + 40 = 43, and
  // (3, 3) stays 0.
  dst.Paste(src, 1, 1);
  EXPECT_EQ(32, dst(1, 1));
  EXPECT_EQ(43, dst(2, 2));
  EXPECT_EQ(0, dst(3, 3));
}

}  // namespace
