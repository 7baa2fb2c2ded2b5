#include "platform/frameslot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A bitmap description with room for a full palette.
struct Dib {
  BITMAPINFOHEADER header{};
  RGBQUAD palette[256]{};
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

Dib MakeDib(int width, int height, int bpp) {
  Dib d;
  d.header.biSize = 40;
  d.header.biWidth = width;
  d.header.biHeight = height;
  d.header.biPlanes = 1;
  d.header.biBitCount = (WORD)bpp;
  d.header.biCompression = BI_RGB;
  for (int i = 0; i < 256; ++i) d.palette[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
  return d;
}

std::vector<int> Px(const HWND& slot, int x, int y) {
  CFrameSlot::Canvas c(*slot);
  const uint8_t* p = c.Pixel(x, y);
  return {p[0], p[1], p[2]};
}

int Draw(const HWND& slot, const Dib& dib, const void* bits, int dx, int dy, int dw, int dh, int sx,
         int sy, int sw, int sh) {
  HDC dc = GetDC(slot);
  int rows = StretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, dib.info(), DIB_RGB_COLORS,
                           SRCCOPY);
  ReleaseDC(slot, dc);
  return rows;
}

TEST(FrameSlot, SizeVisibilityAndRectangles) {
  HWND slot = CFrameSlot::CreateHeadless(64, 48);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(slot, &r));
  EXPECT_EQ(r.right - r.left, 64);
  EXPECT_EQ(r.bottom - r.top, 48);
  EXPECT_TRUE(IsWindowVisible(slot));
  slot->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(slot));
  EXPECT_FALSE(IsWindowVisible(nullptr));
  EXPECT_FALSE(GetWindowRect(nullptr, &r));
  EXPECT_EQ(GetDC(nullptr), nullptr);
  slot->SetClientSize(10, 5);
  CFrameSlot::Canvas c(*slot);
  EXPECT_EQ(c.Width(), 10);
  EXPECT_EQ(c.Height(), 5);
  EXPECT_EQ(c.Stride(), 30);
}

TEST(FrameSlot, ReleaseDcAsksForOneRepaintUntilThePaneTakesIt) {
  HWND slot = CFrameSlot::CreateHeadless(4, 4);
  int posted = 0;
  slot->SetRepaintHandler([&] { ++posted; });
  for (int i = 0; i < 3; ++i) ReleaseDC(slot, GetDC(slot));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(slot->GetDrawCount(), 3u);
  EXPECT_TRUE(slot->TakeRepaint());
  ReleaseDC(slot, GetDC(slot));
  EXPECT_EQ(posted, 2);
  slot->SetRepaintHandler(nullptr);
  slot->TakeRepaint();
  ReleaseDC(slot, GetDC(slot));  // no pane: the draw stays in the canvas
  EXPECT_EQ(posted, 2);
}

TEST(StretchDIBits, PixelFormats) {
  HWND slot = CFrameSlot::CreateHeadless(4, 1);
  {
    // 8 bits through the grey palette.
    Dib d = MakeDib(4, -1, 8);
    uint8_t bits[4] = {0, 1, 128, 255};
    Draw(slot, d, bits, 0, 0, 4, 1, 0, 0, 4, 1);
    EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(Px(slot, 3, 0), (std::vector<int>{255, 255, 255}));
  }
  {
    // 24 bits: blue, green, red.
    Dib d = MakeDib(1, -1, 24);
    uint8_t bits[4] = {10, 20, 30, 0};
    Draw(slot, d, bits, 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(Px(slot, 0, 0), (std::vector<int>{10, 20, 30}));
  }
  {
    // 32 bits: the fourth byte is ignored.
    Dib d = MakeDib(1, -1, 32);
    uint8_t bits[4] = {1, 2, 3, 99};
    Draw(slot, d, bits, 1, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(Px(slot, 1, 0), (std::vector<int>{1, 2, 3}));
  }
  {
    // 16 bits as 5-5-5: red 31, green 0, blue 16.
    Dib d = MakeDib(2, -1, 16);
    uint16_t v = (31 << 10) | (0 << 5) | 16;
    uint8_t bits[4] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8), 0xFF, 0x7F};
    Draw(slot, d, bits, 2, 0, 2, 1, 0, 0, 2, 1);
    EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{(16 << 3) | (16 >> 2), 0, 255}));
    EXPECT_EQ(Px(slot, 3, 0), (std::vector<int>{255, 255, 255}));
  }
}

TEST(StretchDIBits, OrientationStretchAndClipping) {
  // A 2x2 top-down grey bitmap, rows 4 bytes: values 10 20 / 30 40.
  Dib d = MakeDib(2, -2, 8);
  uint8_t bits[8] = {10, 20, 0, 0, 30, 40, 0, 0};
  struct Case {
    const char* what;
    int height;  // biHeight
    int dx, dy, dw, dh, sx, sy, sw, sh;
    std::vector<std::vector<int>> expect;  // canvas 4x4 grey, -1 untouched (stays 7)
  } cases[] = {
      {"top-down 1:1", -2, 0, 0, 2, 2, 0, 0, 2, 2,
       {{10, 20, 7, 7}, {30, 40, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"bottom-up rows", 2, 0, 0, 2, 2, 0, 0, 2, 2,
       {{30, 40, 7, 7}, {10, 20, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"2x stretch makes 2x2 blocks", -2, 0, 0, 4, 4, 0, 0, 2, 2,
       {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}}},
      {"clipped at the canvas edge", -2, 3, 3, 2, 2, 0, 0, 2, 2,
       {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 10}}},
      {"negative destination", -2, -1, -1, 2, 2, 0, 0, 2, 2,
       {{40, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"source rectangle past the bitmap", -2, 0, 0, 2, 2, 1, 1, 2, 2,
       {{40, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"empty destination", -2, 0, 0, 0, 2, 0, 0, 2, 2,
       {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
  };
  for (const Case& c : cases) {
    HWND slot = CFrameSlot::CreateHeadless(4, 4);
    {
      CFrameSlot::Canvas canvas(*slot);
      std::memset(canvas.Data(), 7, 4 * 4 * 3);
    }
    d.header.biHeight = c.height;
    Draw(slot, d, bits, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        int v = c.expect[y][x];
        EXPECT_EQ(Px(slot, x, y), (std::vector<int>{v, v, v})) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(StretchDIBits, RefusesWhatItCannotDraw) {
  HWND slot = CFrameSlot::CreateHeadless(2, 2);
  uint8_t bits[16] = {};
  Dib d = MakeDib(2, -2, 8);
  HDC dc = GetDC(slot);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 2);
  d.header.biBitCount = 4;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  d.header.biBitCount = 8;
  d.header.biCompression = 1;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  d.header.biCompression = BI_RGB;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  ReleaseDC(slot, dc);
}

}  // namespace
