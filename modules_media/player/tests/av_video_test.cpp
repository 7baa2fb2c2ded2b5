/*
 * Checks a five-channel H.264 decoder by feeding it generated streams and comparing what it draws
 * into headless windows, byte for byte, with reference frames that ffmpeg scaled itself. A
 * suite-wide fixture builds one stream per channel once; each test gets a freshly opened decoder
 * from SetUp, and Feed decodes a channel's leading pictures into a window. The tests then change
 * window sizes, brightness, contrast and flip, take snapshots, give bad input, count redraws, drop
 * pictures, decode from a second thread and check that scaling writes only the destination's
 * pixels. CanvasBytes turns a window's canvas into the same bgr24 layout as the references so that
 * the two compare with ==.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "av_h264_fixture.h"
#include "decoder.h"

namespace {

// The canvas's blue, green and red bytes, packed like ffmpeg's bgr24.
std::vector<uint8_t> CanvasBytes(const HWND& slot) {
  // Rows are read top to bottom and each row left to right, so pixel (x, y) lands at byte (y *
  // width + x) * 3, the layout the FlipModes lambda indexes.
  CFrameSlot::Canvas c(*slot);
  std::vector<uint8_t> bytes;
  // A 160 x 120 window gives 57600 bytes.
  bytes.reserve((size_t)c.Width() * c.Height() * 3);
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) bytes.insert(bytes.end(), c.Pixel(x, y), c.Pixel(x, y) + 3);
  return bytes;
}

// One channel's stream and the window it is shown in.
struct Channel {
  const char* source;
  int width, height;   // the stream
  int wndW, wndH;      // the window
};
// The index is the channel number given to the decoder and the ch0 ... ch4 name of its stream, so
// the order must match the tests' channel numbers.
const Channel kChannels[5] = {
    {"testsrc2", 320, 240, 160, 120},  // halved
    {"smptebars", 176, 144, 200, 150},  // enlarged
    {"testsrc", 352, 288, 97, 73},      // odd sizes
    {"mandelbrot", 162, 98, 162, 98},   // the picture's own size, not a multiple of 16
    {"rgbtestsrc", 240, 136, 130, 70},  // a height that is cropped from the coded one
};

class DecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held through a raw pointer so that the streams are built once and shared by every test of
    // the suite until TearDownTestSuite frees them.
    s_fixtures = new std::vector<H264Fixture>(5);
    for (int c = 0; c < 5; ++c) {
      const Channel& ch = kChannels[c];
      // A failed ASSERT returns from SetUpTestSuite at once, leaving the later channels' fixtures
      // default-built.
      ASSERT_TRUE(MakeH264(WorkDir(), "ch" + std::to_string(c), ch.source, ch.width, ch.height, 24, 8,
                           &(*s_fixtures)[c]))
          << "channel " << c;
    }
  }
  static void TearDownTestSuite() {
    delete s_fixtures;
    s_fixtures = nullptr;
  }
  // Each test starts from a new CDecoder with all channels open, so no setting or picture carries
  // over between tests.
  void SetUp() override { ASSERT_TRUE(m_decoder.OpenAll()); }
  const H264Fixture& Fix(int c) { return (*s_fixtures)[c]; }
  // Decodes the first n pictures of channel c into window.
  void Feed(int c, const HWND& window, int n) {
    // n must not exceed the channel's unit count. A failed ASSERT returns from Feed only; the
    // calling test goes on.
    for (int i = 0; i < n; ++i) {
      const auto& unit = Fix(c).units[i];
      ASSERT_TRUE(m_decoder.DecodeAndShow(c, window, unit.data(), (int32_t)unit.size(), true))
          << "picture " << i;
    }
  }

  // Indexed by channel, like kChannels.
  static std::vector<H264Fixture>* s_fixtures;
  CDecoder m_decoder;
};
std::vector<H264Fixture>* DecoderTest::s_fixtures = nullptr;

TEST_F(DecoderTest, EveryPictureOfFiveChannelsMatchesFfmpegsOwnScaling) {
  for (int c = 0; c < 5; ++c) {
    const Channel& ch = kChannels[c];
    std::vector<std::vector<uint8_t>> reference;
    ASSERT_TRUE(ReferenceFrames(Fix(c), ch.wndW, ch.wndH, &reference));
    ASSERT_EQ(reference.size(), Fix(c).units.size());
    HWND window = CFrameSlot::CreateHeadless(ch.wndW, ch.wndH);
    // Every unit is drawn as soon as it is decoded, so picture i must equal ffmpeg's picture i at
    // the window's size.
    for (size_t i = 0; i < Fix(c).units.size(); ++i) {
      const auto& unit = Fix(c).units[i];
      ASSERT_TRUE(m_decoder.DecodeAndShow(c, window, unit.data(), (int32_t)unit.size(), true))
          << "channel " << c << " picture " << i;
      ASSERT_TRUE(CanvasBytes(window) == reference[i]) << "channel " << c << " picture " << i;
    }
    // One draw per unit: no picture was decoded without being drawn, and none was drawn twice.
    EXPECT_EQ(window->GetDrawCount(), Fix(c).units.size());
  }
}

TEST_F(DecoderTest, AResizedWindowGetsANewScaleWithTheColourKept) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);
  Feed(0, window, 4);
  std::vector<std::vector<uint8_t>> reference;
  // References at the new size; the fifth picture (index 4) is the first one decoded after the
  // resize.
  ASSERT_TRUE(ReferenceFrames(Fix(0), 80, 64, &reference));
  window->SetClientSize(80, 64);
  const auto& unit = Fix(0).units[4];
  ASSERT_TRUE(m_decoder.DecodeAndShow(0, window, unit.data(), (int32_t)unit.size(), true));
  EXPECT_TRUE(CanvasBytes(window) == reference[4]);
  // Redraw at yet another size reallocates the display image.
  window->SetClientSize(50, 40);
  // Redraw scales the last decoded picture again without decoding, so it must equal reference
  // index 4 at 50 x 40.
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  ASSERT_TRUE(ReferenceFrames(Fix(0), 50, 40, &reference));
  EXPECT_TRUE(CanvasBytes(window) == reference[4]);

  m_decoder.SetBrightness(0, 3);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  const std::vector<uint8_t> bright = CanvasBytes(window);
  // Going through 60 x 40 and back rebuilds the scaler twice; the bytes at 50 x 40 must still
  // carry brightness 3.
  window->SetClientSize(60, 40);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  window->SetClientSize(50, 40);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  EXPECT_TRUE(CanvasBytes(window) == bright);  // the new context took the brightness
}

TEST_F(DecoderTest, BrightnessAndContrastChangeThePictureAndResetCleanly) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);
  Feed(0, window, 3);
  const std::vector<uint8_t> plain = CanvasBytes(window);
  auto mean = [](const std::vector<uint8_t>& v) {
    double sum = 0;
    for (uint8_t b : v) sum += b;
    return sum / v.size();
  };
  m_decoder.SetBrightness(0, 3);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  const std::vector<uint8_t> brighter = CanvasBytes(window);
  // Brightness 3 must raise the average byte by more than 5.
  EXPECT_GT(mean(brighter), mean(plain) + 5);
  m_decoder.SetBrightness(0, 0);
  m_decoder.SetContrast(0, -5);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  const std::vector<uint8_t> flat = CanvasBytes(window);
  EXPECT_NE(flat, plain);
  m_decoder.SetContrast(0, 0);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  // With both settings back at 0 the bytes equal the plain picture exactly, so neither setting
  // leaves a trace.
  EXPECT_TRUE(CanvasBytes(window) == plain);
}

TEST_F(DecoderTest, SetterValuesAndChannels) {
  struct Case {
    int channel, value;
    int setChannel;
    float brightness, contrast;
  } cases[] = {
      {0, 20, 0, 2.0f, 2.0f},     {1, -15, 1, -1.5f, 0.01f}, {2, -5, 2, -0.5f, 0.5f},
      {7, 1, 4, 0.1f, 1.1f},      {-3, 0, 0, 0.0f, 1.0f},    {4, 10, 4, 1.0f, 2.0f},
  };
  // The cases expect channel numbers held within 0 ... 4 (7 lands on 4, -3 on 0), brightness read
  // back as value / 10, and contrast as 1 + value / 10 held between 0.01 and 2.0: -15 gives 1 -
  // 1.5 = -0.5, raised to 0.01. The cases run in order on one decoder, so each overwrites its
  // channel's values.
  for (const Case& c : cases) {
    m_decoder.SetBrightness(c.channel, c.value);
    m_decoder.SetContrast(c.channel, c.value);
    EXPECT_FLOAT_EQ(m_decoder.GetBrightness(c.setChannel), c.brightness) << c.channel;
    EXPECT_FLOAT_EQ(m_decoder.GetContrast(c.setChannel), c.contrast) << c.channel;
  }
  // Flip channels are held within 0 ... 4 as well.
  m_decoder.SetFlip(7, 3);
  EXPECT_EQ(m_decoder.GetFlip(4), 3);
  m_decoder.SetFlip(-1, 2);
  EXPECT_EQ(m_decoder.GetFlip(0), 2);
}

TEST_F(DecoderTest, FlipModes) {
  const int w = 97, h = 73;
  HWND window = CFrameSlot::CreateHeadless(w, h);
  Feed(2, window, 2);
  const std::vector<uint8_t> plain = CanvasBytes(window);
  // Byte offset of pixel (x, y); in the 97-wide window (1, 2) starts at (2 * 97 + 1) * 3 = 585.
  auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return &v[((size_t)y * w + x) * 3]; };
  // Mode 1 turns the picture upside down, 3 mirrors it left to right, and 2 does both: with 97 x
  // 73, mode 2 shows source pixel (0, 0) at (96, 72). The odd sizes put a middle row and column
  // that must map onto themselves.
  for (int mode = 1; mode <= 3; ++mode) {
    m_decoder.SetFlip(2, mode);
    ASSERT_TRUE(m_decoder.Redraw(2, window));
    const std::vector<uint8_t> flipped = CanvasBytes(window);
    bool same = true;
    // The loops stop at the first pixel that differs.
    for (int y = 0; y < h && same; ++y)
      for (int x = 0; x < w && same; ++x) {
        const int sx = mode == 1 ? x : w - 1 - x;
        const int sy = mode == 3 ? y : h - 1 - y;
        same = std::equal(at(flipped, x, y), at(flipped, x, y) + 3, at(plain, sx, sy));
      }
    EXPECT_TRUE(same) << "mode " << mode;
  }
  m_decoder.SetFlip(2, 0);
  ASSERT_TRUE(m_decoder.Redraw(2, window));
  EXPECT_TRUE(CanvasBytes(window) == plain);
}

TEST_F(DecoderTest, SnapshotIsAJpegOfThePicturesSize) {
  const std::string path = WorkDir() + "/snap ch1 %s.jpg";  // a % in a name is no format
  std::filesystem::remove(path);
  // With no decoded picture the snapshot fails and creates no file.
  EXPECT_FALSE(m_decoder.SaveSnapshot(1, path.c_str()));  // nothing decoded yet
  EXPECT_FALSE(std::filesystem::exists(path));
  HWND window = CFrameSlot::CreateHeadless(200, 150);
  Feed(1, window, 3);
  m_decoder.SetFlip(1, 1);
  ASSERT_TRUE(m_decoder.SaveSnapshot(1, path.c_str()));
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string probe = WorkDir() + "/snap.probe";
  // The single quotes keep the space and the % of the path in one shell argument.
  ASSERT_TRUE(RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                         path + "' > '" + probe + "'"));
  const std::vector<uint8_t> text = ReadFile(probe);
  // 176 x 144 is channel 1's stream size: the snapshot keeps the picture's own size, not the 200 x
  // 150 window's, and flip mode 1 does not change it.
  EXPECT_EQ(std::string(text.begin(), text.end()), "mjpeg,176,144\n");
}

TEST_F(DecoderTest, BadInputGivesNoPicture) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);
  Feed(0, window, 3);
  // Baseline for the draw-count bound checked at the end.
  const uint64_t draws = window->GetDrawCount();
  // JPEG data is never decoded.
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, window, jpeg, sizeof jpeg, true));
  // Empty, null and garbage packets.
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, window, jpeg, 0, true));
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, window, nullptr, 100, true));
  std::vector<uint8_t> garbage(3000);
  // Bytes cycle through i * 131 + 7 modulo 256.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = (uint8_t)(i * 131 + 7);
  // A start code followed by 0x41, an H.264 NAL header of a non-IDR slice, so the decoder takes
  // the bytes for a slice.
  garbage[0] = 0, garbage[1] = 0, garbage[2] = 0, garbage[3] = 1, garbage[4] = 0x41;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, window, garbage.data(), (int32_t)garbage.size(), true));
  // The failure must be logged with the packet's size in bytes.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed decoding 3000\n"), std::string::npos);
  // A truncated key frame.
  const auto& key = Fix(0).units[8];
  // The result is not checked; the decoder may or may not draw from the first third of the key
  // frame.
  m_decoder.DecodeAndShow(0, window, key.data(), (int32_t)key.size() / 3, true);
  // A P-frame after a flush has no reference to build on.
  m_decoder.Flush(0);
  const auto& p = Fix(0).units[10];
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, window, p.data(), (int32_t)p.size(), true));
  // Channels outside 0 ... 4 and a missing window.
  EXPECT_FALSE(m_decoder.DecodeAndShow(5, window, p.data(), (int32_t)p.size(), true));
  EXPECT_FALSE(m_decoder.DecodeAndShow(-1, window, p.data(), (int32_t)p.size(), true));
  EXPECT_FALSE(m_decoder.DecodeAndShow(0, nullptr, p.data(), (int32_t)p.size(), true));
  EXPECT_FALSE(m_decoder.Redraw(5, window));
  // At most one extra draw, which the truncated key frame may give; every other call above must
  // draw nothing.
  EXPECT_LE(window->GetDrawCount(), draws + 1);
  // The next key frame decodes again.
  const auto& next = Fix(0).units[16];
  // Units 8 and 16 serve as key frames here; decoding resumes without any reset besides the flush.
  EXPECT_TRUE(m_decoder.DecodeAndShow(0, window, next.data(), (int32_t)next.size(), true));
}

TEST_F(DecoderTest, WindowsWithoutAreaOrHidden) {
  HWND window = CFrameSlot::CreateHeadless(0, 0);
  const auto& key = Fix(3).units[0];
  // Shown but without area: decoded, not drawn.
  EXPECT_TRUE(m_decoder.DecodeAndShow(3, window, key.data(), (int32_t)key.size(), true));
  EXPECT_EQ(window->GetDrawCount(), 0u);
  EXPECT_FALSE(m_decoder.Redraw(3, window));
  window->SetVisible(false);
  const auto& p = Fix(3).units[1];
  // Hidden window: the call fails.
  EXPECT_FALSE(m_decoder.DecodeAndShow(3, window, p.data(), (int32_t)p.size(), true));
  // draw false decodes only.
  HWND shown = CFrameSlot::CreateHeadless(162, 98);
  const auto& p2 = Fix(3).units[2];
  EXPECT_TRUE(m_decoder.DecodeAndShow(3, shown, p2.data(), (int32_t)p2.size(), false));
  EXPECT_EQ(shown->GetDrawCount(), 0u);
  // The picture decoded with draw false is kept and drawn into another window on request.
  ASSERT_TRUE(m_decoder.Redraw(3, shown));
  EXPECT_EQ(shown->GetDrawCount(), 1u);
}

// A redraw puts the last picture into its window again only when something
// changed since it was drawn there: the window keeps its pixels, and a
// redraw of the same pixels makes the window repaint for nothing.
TEST_F(DecoderTest, RedrawDrawsOnlyWhatChanged) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);
  HWND other = CFrameSlot::CreateHeadless(160, 120);
  Feed(0, window, 3);
  struct Step {
    const char* what;
    std::function<void()> change;
    // A pointer, so each step names one of the two local windows.
    const HWND* into;
    bool draws;
  } steps[] = {
      {"nothing changed", [] {}, &window, false},
      {"again nothing", [] {}, &window, false},
      {"another window", [] {}, &other, true},
      {"back to the first", [] {}, &window, true},
      {"the window resized", [&] { window->SetClientSize(150, 110); }, &window, true},
      {"the window cleared", [&] { window->Clear(); }, &window, true},
      {"something else drawn into it", [&] { ReleaseDC(window, GetDC(window)); }, &window, true},
      {"brightness", [&] { m_decoder.SetBrightness(0, 2); }, &window, true},
      {"contrast", [&] { m_decoder.SetContrast(0, 1); }, &window, true},
      {"flip", [&] { m_decoder.SetFlip(0, 3); }, &window, true},
      {"another channel's looks", [&] { m_decoder.SetFlip(1, 3); }, &window, false},
      {"a picture decoded but not drawn",
       [&] {
         const auto& unit = Fix(0).units[3];
         m_decoder.DecodeAndShow(0, window, unit.data(), (int32_t)unit.size(), false);
       },
       &window, true},
      {"nothing after all that", [] {}, &window, false},
  };
  // The steps share the decoder and window state and run in order: each expected draw depends on
  // what the step before left, e.g. "back to the first" draws only because "another window" drew
  // elsewhere.
  for (const Step& step : steps) {
    step.change();
    // Read after the change, since a change such as the undrawn decode could touch the count
    // itself.
    const uint64_t before = (*step.into)->GetDrawCount();
    EXPECT_TRUE(m_decoder.Redraw(0, *step.into)) << step.what;
    EXPECT_EQ((*step.into)->GetDrawCount() - before, step.draws ? 1u : 0u) << step.what;
  }
  // What a redraw leaves is the picture as a draw of it gives it.
  m_decoder.SetFlip(0, 0);
  m_decoder.SetBrightness(0, 0);
  m_decoder.SetContrast(0, 0);
  window->SetClientSize(160, 120);
  HWND fresh = CFrameSlot::CreateHeadless(160, 120);
  ASSERT_TRUE(m_decoder.Redraw(0, window));
  ASSERT_TRUE(m_decoder.Redraw(0, fresh));
  // Skipped redraws must not leave stale pixels: the reused window matches a window drawn from
  // scratch.
  EXPECT_TRUE(CanvasBytes(window) == CanvasBytes(fresh));
}

// A dropped picture (a new recording opened) is gone: a redraw shows black,
// a snapshot writes nothing; the next picture shows again.
TEST_F(DecoderTest, ADroppedPictureRedrawsBlackAndSavesNothing) {
  HWND window = CFrameSlot::CreateHeadless(97, 73);
  Feed(2, window, 4);
  const std::vector<uint8_t> shown = CanvasBytes(window);
  // The shown picture must not already be black, or the black check below would prove nothing.
  ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint8_t b) { return b != 0; }));
  m_decoder.DropPicture(2);
  m_decoder.DropPicture(9);  // no such channel: nothing
  ASSERT_TRUE(m_decoder.Redraw(2, window));
  const std::vector<uint8_t> black = CanvasBytes(window);
  EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint8_t b) { return b == 0; }));
  const std::string path = WorkDir() + "/dropped.jpg";
  std::filesystem::remove(path);
  EXPECT_FALSE(m_decoder.SaveSnapshot(2, path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The decoder's references stay: the next picture of the stream decodes and shows.
  const auto& unit = Fix(2).units[4];
  ASSERT_TRUE(m_decoder.DecodeAndShow(2, window, unit.data(), (int32_t)unit.size(), true));
  EXPECT_TRUE(m_decoder.SaveSnapshot(2, path.c_str()));
}

// The window thread redraws, resizes and changes colours while a channel thread decodes.
TEST_F(DecoderTest, RedrawAndSettersWhileAChannelThreadDecodes) {
  HWND window = CFrameSlot::CreateHeadless(160, 120);
  std::atomic<bool> done{false};
  // Results are ignored: each round starts again at unit 0 while the window changes under it.
  std::thread channel([&] {
    for (int round = 0; round < 3; ++round)
      for (const auto& unit : Fix(0).units)
        m_decoder.DecodeAndShow(0, window, unit.data(), (int32_t)unit.size(), true);
    done = true;
  });
  int i = 0;
  while (!done.load()) {
    // Sizes cycle through 100 ... 160 by 80 ... 120; at i = 8 the window is 110 x 110.
    window->SetClientSize(100 + (i % 7) * 10, 80 + (i % 5) * 10);
    m_decoder.Redraw(0, window);
    m_decoder.SetBrightness(0, i % 5);
    m_decoder.SetContrast(0, -(i % 3));
    m_decoder.SetFlip(0, i % 4);
    ++i;
  }
  channel.join();
  // Only a draw having happened is checked; the test's point is finishing without a crash or a
  // hang.
  EXPECT_GT(window->GetDrawCount(), 0u);
}

// libswscale's vector converters store whole vectors past a row's end; none
// of that may reach memory outside the destination's pixels.
TEST_F(DecoderTest, ScaleWritesOnlyThePixels) {
  CFFMH264_Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  const auto& key = Fix(3).units[0];  // 162 x 98
  ASSERT_TRUE(decoder.Decode(key.data(), (int32_t)key.size()));
  struct Case {
    int w, h, stride;
  } cases[] = {{162, 98, 486}, {162, 98, 512}, {97, 73, 292}, {320, 200, 960}, {1, 1, 3}};
  for (const Case& c : cases) {
    // 0xAB marks every byte; 128 more bytes follow the last row.
    std::vector<uint8_t> buffer((size_t)c.stride * c.h + 128, 0xAB);
    decoder.Scale(buffer.data(), c.stride, c.w, c.h);
    size_t stray = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = c.w * 3; x < c.stride; ++x) stray += buffer[(size_t)y * c.stride + x] != 0xAB;
    // Bytes after the last row, within the 128 extra.
    for (size_t i = (size_t)c.stride * c.h; i < buffer.size(); ++i) stray += buffer[i] != 0xAB;
    EXPECT_EQ(stray, 0u) << c.w << "x" << c.h << " stride " << c.stride;
  }
}

}  // namespace
