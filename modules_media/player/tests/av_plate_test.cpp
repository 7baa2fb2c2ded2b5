// The plate magnifier and the zoom against ffmpeg's own decode of real
// H.264 streams; the filter's ring and gain on small planes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "av_h264_fixture.h"
#include "decoder.h"
#include "orblib/orbassert.h"

namespace {

// Packs the rows without their stride padding, x size times channels bytes each, so that images
// compare byte for byte.
std::vector<uint8_t> Bytes(const PlateFilter::Image& image) {
  std::vector<uint8_t> out;
  const int rowBytes = image.GetXSize() * image.GetCSize();
  for (int y = 0; y < image.GetYSize(); ++y) {
    const unsigned char* row = image.GetBufferConst() + (size_t)y * image.GetWidthStep();
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// The filter's expected output for a crop of a w x h luma plane.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& plane, int pw, int ph, int x, int y, int w,
                              int h) {
  // Follows Get: the crop starts zeroed, only pixels inside the pw-wide plane are gained, and then
  // it is equalised the same way.
  cv::Mat out(h, w, CV_8UC1, cv::Scalar(0));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int sx = x + c, sy = y + r;
      if (sx < 0 || sy < 0 || sx >= pw || sy >= ph) continue;
      const int v = plane[(size_t)sy * pw + sx];
      out.at<uint8_t>(r, c) = v < 86 ? uint8_t(v * 3) : 255;
    }
  cv::equalizeHist(out, out);
  return std::vector<uint8_t>(out.data, out.data + (size_t)w * h);
}

std::vector<uint8_t> Plane(int w, int h, int seed) {
  std::vector<uint8_t> p((size_t)w * h);
  // Values are taken mod 251 with a seed-dependent offset, so planes made from different seeds
  // differ.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 37 + seed * 101) % 251);
  return p;
}

}  // namespace

TEST(PlateFilter, GainBeforeEqualisation) {
  PlateFilter filter;
  const uint8_t plane[4] = {0, 10, 85, 86};
  filter.Feed(plane, 4, 4, 1);
  PlateFilter::Image out;
  out.Allocate(6, 1, 1);
  // The crop starts one pixel left of the picture, so columns 0 and 5 lie outside and keep their
  // zero. Columns 1 to 4 hold 0, 10, 85 and 86, gained to 0, 30, 255 and 255.
  filter.CropGain(-1, 0, out);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0, 0, 30, 255, 255, 0}));
}

TEST(PlateFilter, RingKeepsTheFirstSlotsPicture) {
  PlateFilter filter;
  EXPECT_EQ(filter.Get(0, 0, 4, 4), nullptr) << "nothing fed yet";
  const int w = 16, h = 8;
  const std::vector<uint8_t> a = Plane(w, h, 1), b = Plane(w, h, 2), c = Plane(w, h, 3),
                             d = Plane(w, h, 4), e = Plane(w, h, 5);
  filter.Feed(a.data(), w, w, h);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Bytes(filter.GetRing(i)), a) << "the first picture fills the ring";
  // Picture a filled all slots and left the index at 1; b and c go to slots 1 and 2 and the index
  // wraps to 0, so Get still reads a.
  filter.Feed(b.data(), w, w, h);
  filter.Feed(c.data(), w, w, h);
  ASSERT_NE(filter.Get(2, 1, 10, 5), nullptr);
  EXPECT_EQ(Bytes(filter.GetOutput()), Expected(a, w, h, 2, 1, 10, 5));
  // d lands in slot 0 and is what Get reads; the crop at (-3, -2) has three zero columns and two
  // zero rows before equalisation.
  filter.Feed(d.data(), w, w, h);
  ASSERT_NE(filter.Get(-3, -2, 8, 8), nullptr);
  EXPECT_EQ(Bytes(filter.GetOutput()), Expected(d, w, h, -3, -2, 8, 8));
  filter.Reset();
  filter.Feed(e.data(), w, w, h);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Bytes(filter.GetRing(i)), e);
  EXPECT_EQ(filter.Get(0, 0, 0, 5), nullptr);
  // A picture of another size starts over at that size.
  const std::vector<uint8_t> small = Plane(4, 4, 6);
  // e left the index at 1, so the 4 x 4 picture goes to slot 1, while Get reads slot 0, the
  // freshly allocated 4 x 4 image.
  filter.Feed(small.data(), 4, 4, 4);
  EXPECT_EQ(filter.GetRing(0).GetXSize(), 4);
  ASSERT_NE(filter.Get(0, 0, 4, 4), nullptr);
}

TEST(PlateFilter, MirrorImage) {
  for (int w : {1, 3, 4}) {
    COrbImgTempl<unsigned char, 8> image;
    image.Allocate(w, 2, 3);
    // Each pixel and channel gets a distinct value, at most 132 for w 4, so any misplaced byte
    // shows up.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) image.GetBuffer()[y * image.GetWidthStep() + x * 3 + k] = uint8_t(x * 10 + k + y * 100);
    // A copy taken before mirroring; its first row's last pixel must still hold the unmirrored
    // value.
    COrbImgTempl<unsigned char, 8> shared = image;
    MirrorImage(image);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(image.GetBufferConst()[y * image.GetWidthStep() + x * 3 + k],
                    uint8_t((w - 1 - x) * 10 + k + y * 100));
    EXPECT_EQ(shared.GetBufferConst()[3 * (w - 1)], uint8_t((w - 1) * 10)) << "a shared copy keeps its pixels";
  }
  // Other images are reported and left as they are.
  OrbAssertHandler old = OrbSetAssertHandler([](const char*, const char*) { return 0; });
  COrbImgTempl<unsigned char, 8> grey;
  grey.Allocate(3, 1, 1);
  grey.GetBuffer()[0] = 7;
  // With the quiet handler installed, a one-channel image fails MirrorImage's check and byte 0
  // stays 7.
  MirrorImage(grey);
  EXPECT_EQ(grey.GetBufferConst()[0], 7);
  OrbSetAssertHandler(old);
}

class PlateDecoderTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. plate_a is 6 pictures of 320 x 240 and plate_b is 3 pictures of
  // 176 x 144, both with a gop of 30, longer than either stream. plate_a is also decoded to raw
  // yuv420p beside its file.
  static void SetUpTestSuite() {
    s_a = new H264Fixture;
    s_b = new H264Fixture;
    ASSERT_TRUE(MakeH264(WorkDir(), "plate_a", "testsrc2", 320, 240, 6, 30, s_a));
    ASSERT_TRUE(MakeH264(WorkDir(), "plate_b", "smptebars", 176, 144, 3, 30, s_b));
    // ffmpeg's own decode: yuv420p planes and bgr24 pictures.
    ASSERT_TRUE(RunCommand("ffmpeg -v error -y -threads 1 -i '" + s_a->path +
                           "' -f rawvideo -pix_fmt yuv420p '" + s_a->path + ".yuv'"));
  }
  // The two fixtures are heap objects owned by the suite and are freed here.
  static void TearDownTestSuite() {
    delete s_a;
    delete s_b;
  }
  // gtest builds a fresh fixture object, and so a fresh decoder, for each test.
  void SetUp() override { ASSERT_TRUE(m_decoder.OpenAll()); }
  void Feed(int c, const H264Fixture& f, const HWND& window, int n) {
    // Decodes the first n access units in order; a failed ASSERT returns from Feed only, not from
    // the calling test.
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(m_decoder.DecodeAndShow(c, window, f.units[i].data(), (int32_t)f.units[i].size(), true));
  }

  static H264Fixture* s_a;
  static H264Fixture* s_b;
  CDecoder m_decoder;
};
H264Fixture* PlateDecoderTest::s_a = nullptr;
H264Fixture* PlateDecoderTest::s_b = nullptr;

TEST_F(PlateDecoderTest, PlateImageIsTheEqualisedGainOfTheFirstSlotsLuma) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);  // half the picture's size
  EXPECT_EQ(m_decoder.GetPlateImage(0, 50, 40, 64, 32), nullptr) << "the filter is off";
  m_decoder.SetPlateFilter(0, true);
  Feed(0, *s_a, window, 5);  // pictures 0 and 3 went to the first slot
  // Channel 1 was neither switched on nor fed.
  EXPECT_EQ(m_decoder.GetPlateImage(1, 50, 40, 64, 32), nullptr);
  PlateFilter* plate = m_decoder.GetPlateImage(0, 50, 40, 64, 32);
  ASSERT_NE(plate, nullptr);
  const std::vector<uint8_t> yuv = ReadFile(s_a->path + ".yuv");
  // A 320 x 240 yuv420p picture is 76800 luma bytes plus two 19200-byte chroma planes, 115200 in
  // all, so picture 3's luma starts at byte 345600.
  const size_t frame = 320 * 240 * 3 / 2;
  ASSERT_GE(yuv.size(), frame * 5);
  const std::vector<uint8_t> luma(yuv.begin() + 3 * frame, yuv.begin() + 3 * frame + 320 * 240);
  // (50 x 2 - 32, 40 x 2 - 16)
  EXPECT_EQ(Bytes(plate->GetOutput()), Expected(luma, 320, 240, 68, 64, 64, 32));
}

TEST_F(PlateDecoderTest, ZoomIsFfmpegsCropAtThePicturesScale) {
  HWND window = CFrameSlot::CreateHeadless(320, 240);
  Feed(0, *s_a, window, 6);
  // Half of 80 x 60 is 40 x 30, and (100 - 40, 70 - 30) gives the crop origin; the window matches
  // the picture, so no scale applies.
  const int w = 80, h = 60;
  // Window point (100, 70) is picture point (100, 70): the crop starts at (60, 40).
  const std::string raw = s_a->path + ".crop.bgr";
  ASSERT_TRUE(RunCommand("ffmpeg -v error -y -threads 1 -i '" + s_a->path +
                         "' -filter_threads 1 -vf crop=80:60:60:40,scale=80:60:flags=fast_bilinear "
                         "-pix_fmt bgr24 -f rawvideo '" + raw + "'"));
  const std::vector<uint8_t> all = ReadFile(raw);
  const size_t bytes = (size_t)w * h * 3;
  // Six whole frames confirm the decode; the zoom is compared with the last of them, the picture
  // fed sixth.
  ASSERT_EQ(all.size(), bytes * 6);
  const std::vector<uint8_t> want(all.end() - bytes, all.end());
  COrbImgTempl<unsigned char, 8> zoom = m_decoder.GetPlateZoom(0, 100, 70, w, h);
  ASSERT_EQ(zoom.GetXSize(), w);
  EXPECT_EQ(Bytes(zoom), want);

  // 20 pixels past the left edge: 20 zero columns, then the picture's first columns.
  COrbImgTempl<unsigned char, 8> edge = m_decoder.GetPlateZoom(0, 20, 70, w, h);
  ASSERT_TRUE(RunCommand("ffmpeg -v error -y -threads 1 -i '" + s_a->path +
                         "' -filter_threads 1 -vf crop=60:60:0:40,scale=60:60:flags=fast_bilinear "
                         "-pix_fmt bgr24 -f rawvideo '" + raw + "'"));
  const std::vector<uint8_t> left = ReadFile(raw);
  const size_t leftBytes = 60 * 60 * 3;
  ASSERT_EQ(left.size(), leftBytes * 6);
  const std::vector<uint8_t> e = Bytes(edge);
  // Each output row is w x 3 = 240 bytes. Its first 60 bytes are the 20 pixels outside the
  // picture, and the next 180 must match ffmpeg's row.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 20 * 3; ++x) ASSERT_EQ(e[(size_t)y * w * 3 + x], 0) << y << "," << x;
    ASSERT_EQ(0, std::memcmp(&e[(size_t)y * w * 3 + 60], &left[left.size() - leftBytes + (size_t)y * 60 * 3], 60 * 3))
        << "row " << y;
  }
}

TEST_F(PlateDecoderTest, ZoomsOfChannelsOfOtherSizesInTurn) {
  // Two channels are fed through windows of different sizes and then zoomed in turn, with widths
  // 120, 130 and 140 and centres 150, 120 and 90, to check that each zoom keeps its own requested
  // size.
  HWND a = CFrameSlot::CreateHeadless(160, 120);
  HWND b = CFrameSlot::CreateHeadless(176, 144);
  Feed(0, *s_a, a, 2);
  Feed(1, *s_b, b, 2);
  for (int i = 0; i < 3; ++i) {
    for (int c : {0, 1}) {
      COrbImgTempl<unsigned char, 8> z = m_decoder.GetPlateZoom(c, 150 - i * 30, 100, 120 + i * 10, 90);
      EXPECT_EQ(z.GetXSize(), 120 + i * 10);
    }
  }
  // Channel number 5 and a zero width each give an empty image.
  EXPECT_TRUE(m_decoder.GetPlateZoom(5, 0, 0, 10, 10).IsEmpty());
  EXPECT_TRUE(m_decoder.GetPlateZoom(0, 0, 0, 0, 10).IsEmpty());
  // No picture yet: all zero.
  COrbImgTempl<unsigned char, 8> none = m_decoder.GetPlateZoom(3, 10, 10, 8, 8);
  ASSERT_FALSE(none.IsEmpty());
  EXPECT_EQ(Bytes(none), std::vector<uint8_t>(8 * 8 * 3, 0));
}
