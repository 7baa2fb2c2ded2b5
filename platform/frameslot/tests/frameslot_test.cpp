/*
 * Tests the slot's handle functions, its repaint and content-serial bookkeeping, and
 * StretchDIBits, all on headless slots. Draws go through Draw, which wraps one StretchDIBits call
 * in GetDC and ReleaseDC, so each also counts a draw and requests a repaint. Pixels are read back
 * through Px under the canvas lock. The broadest check compares StretchDIBits with ModelStretch, a
 * pixel-by-pixel copy, over many sizes, offsets and formats, so the four-pixel 24-bit conversion
 * and the repeated-row copies must match it byte for byte, untouched pixels included.
 */
#include "platform/frameslot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A bitmap description with room for a full palette.
struct Dib {
  // A header directly followed by 256 palette entries, the layout of BITMAPINFO's header then
  // colour table, so info() can reinterpret it and every 8-bit index has an entry.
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
  // The default palette is grey: index i is (i, i, i), so an 8-bit value reads back as itself in
  // every channel.
  for (int i = 0; i < 256; ++i) d.palette[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
  return d;
}

std::vector<int> Px(const HWND& slot, int x, int y) {
  CFrameSlot::Canvas c(*slot);
  const uint8_t* p = c.Pixel(x, y);
  // Blue, green and red only; the fourth byte is not compared.
  return {p[0], p[1], p[2]};
}

int Draw(const HWND& slot, const Dib& dib, const void* bits, int dx, int dy, int dw, int dh, int sx,
         int sy, int sw, int sh) {
  HDC dc = GetDC(slot);
  int rows = StretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, dib.info(), DIB_RGB_COLORS,
                           SRCCOPY);
  // Released even when nothing was drawn, so every Draw call counts as a draw and moves the
  // content serial.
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
  // Changing from 64x48 to 10x5 reallocates the canvas; its stride is 10 pixels times 4 bytes, 40.
  slot->SetClientSize(10, 5);
  CFrameSlot::Canvas c(*slot);
  EXPECT_EQ(c.Width(), 10);
  EXPECT_EQ(c.Height(), 5);
  EXPECT_EQ(c.Stride(), 40);
}

TEST(FrameSlot, ReleaseDcAsksForOneRepaintUntilThePaneTakesIt) {
  HWND slot = CFrameSlot::CreateHeadless(4, 4);
  int posted = 0;
  slot->SetRepaintHandler([&] { ++posted; });
  // Three releases with no TakeRepaint between them call the handler once yet count three draws.
  for (int i = 0; i < 3; ++i) ReleaseDC(slot, GetDC(slot));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(slot->GetDrawCount(), 3u);
  // True because the flag was still set; after it, the next release reaches the handler again.
  EXPECT_TRUE(slot->TakeRepaint());
  ReleaseDC(slot, GetDC(slot));
  EXPECT_EQ(posted, 2);
  slot->SetRepaintHandler(nullptr);
  // The flag is cleared so a set handler would be called; posted staying at 2 shows none is.
  slot->TakeRepaint();
  ReleaseDC(slot, GetDC(slot));  // no pane: the draw stays in the canvas
  EXPECT_EQ(posted, 2);
}

// Every change of the canvas's pixels moves its content serial; a clear
// blackens it and asks for one repaint.
TEST(FrameSlot, ContentSerialFollowsDrawsClearsAndSizes) {
  HWND slot = CFrameSlot::CreateHeadless(4, 2);
  int posted = 0;
  slot->SetRepaintHandler([&] { ++posted; });
  uint64_t serial = slot->GetContentSerial();
  // Reports whether the serial changed since the previous call and records the new value.
  auto moved = [&] {
    const uint64_t now = slot->GetContentSerial();
    const bool changed = now != serial;
    serial = now;
    return changed;
  };
  // A release with nothing drawn still moves the serial.
  ReleaseDC(slot, GetDC(slot));
  EXPECT_TRUE(moved()) << "a draw";
  slot->SetClientSize(4, 2);
  EXPECT_FALSE(moved()) << "the same size keeps the canvas";
  slot->SetClientSize(5, 2);
  EXPECT_TRUE(moved()) << "a new size";
  {
    CFrameSlot::Canvas c(*slot);
    // Filled with 200 so that Clear's blackening shows in the check below.
    std::memset(c.Data(), 200, (size_t)c.Stride() * c.Height());
  }
  // Clears the flag left by the earlier release, so Clear's request reaches the handler and posted
  // becomes exactly 1.
  slot->TakeRepaint();
  posted = 0;
  slot->Clear();
  EXPECT_TRUE(moved()) << "a clear";
  EXPECT_EQ(posted, 1);
  // The one draw is the release at the start; SetClientSize and Clear are not counted.
  EXPECT_EQ(slot->GetDrawCount(), 1u) << "a clear is no draw";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(slot, x, y), (std::vector<int>{0, 0, 0})) << x << "," << y;
  slot->SetRepaintHandler(nullptr);
}

TEST(StretchDIBits, PixelFormats) {
  HWND slot = CFrameSlot::CreateHeadless(4, 1);
  {
    // 8 bits through the grey palette.
    Dib d = MakeDib(4, -1, 8);
    uint8_t bits[4] = {0, 1, 128, 255};
    Draw(slot, d, bits, 0, 0, 4, 1, 0, 0, 4, 1);
    // Through the grey palette, index 128 reads back as 128 in each channel.
    EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(Px(slot, 3, 0), (std::vector<int>{255, 255, 255}));
  }
  {
    // 24 bits: blue, green, red.
    Dib d = MakeDib(1, -1, 24);
    // A one-pixel 24-bit row is padded to 4 bytes; the last byte is padding.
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
    // The second pixel's bytes 0xFF, 0x7F form 0x7FFF, every field 31, so each channel becomes
    // 255.
    uint8_t bits[4] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8), 0xFF, 0x7F};
    Draw(slot, d, bits, 2, 0, 2, 1, 0, 0, 2, 1);
    // Blue 16 widens to 128 | 4 = 132, green 0 stays 0, red 31 becomes 255.
    EXPECT_EQ(Px(slot, 2, 0), (std::vector<int>{(16 << 3) | (16 >> 2), 0, 255}));
    EXPECT_EQ(Px(slot, 3, 0), (std::vector<int>{255, 255, 255}));
  }
}

TEST(StretchDIBits, OrientationStretchAndClipping) {
  // A 2x2 top-down grey bitmap, rows 4 bytes: values 10 20 / 30 40.
  Dib d = MakeDib(2, -2, 8);
  // Two 2-byte rows, each padded to 4 bytes.
  uint8_t bits[8] = {10, 20, 0, 0, 30, 40, 0, 0};
  // In "negative destination", dx and dy -1 clip to canvas pixel (0, 0), whose source is (0 + 1) *
  // 2 / 2 = 1 on each axis, the value 40; "source rectangle past the bitmap" reaches the same
  // pixel through sx, sy 1, and its second column and row map to source 2, outside, so they stay
  // 7.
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
    // A fresh slot per case, filled with 7 so untouched pixels are recognisable.
    HWND slot = CFrameSlot::CreateHeadless(4, 4);
    {
      CFrameSlot::Canvas canvas(*slot);
      std::memset(canvas.Data(), 7, (size_t)canvas.Stride() * canvas.Height());
    }
    // Only biHeight changes between cases; the same bytes read bottom-up swap the two rows.
    d.header.biHeight = c.height;
    Draw(slot, d, bits, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        int v = c.expect[y][x];
        EXPECT_EQ(Px(slot, x, y), (std::vector<int>{v, v, v})) << c.what << " at " << x << "," << y;
      }
  }
}

// The copy as the drawing semantics define it, one pixel at a time: the
// nearest source pixel of each destination pixel as blue, green, red and a
// zero byte, pixels whose source lies outside the bitmap untouched; the
// number of rows with a pixel drawn.
int ModelStretch(std::vector<uint8_t>& canvas, int cw, int ch, const Dib& d, const uint8_t* bits,
                 int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  const int bpp = d.header.biBitCount;
  const int64_t bw = d.header.biWidth, bh = std::abs((int64_t)d.header.biHeight);
  const size_t rowBytes = (size_t)((bw * bpp + 31) / 32 * 4);
  int rows = 0;
  for (int y = std::max(dy, 0); y < std::min(dy + dh, ch); ++y) {
    const int64_t srcY = sy + (int64_t)(y - dy) * sh / dh;
    if (srcY < 0 || srcY >= bh) continue;
    // Rows in memory are picked the same way as in StretchDIBits: top-down as is, bottom-up from
    // the end.
    const uint8_t* row = bits + (size_t)(d.header.biHeight < 0 ? srcY : bh - 1 - srcY) * rowBytes;
    bool any = false;
    for (int x = std::max(dx, 0); x < std::min(dx + dw, cw); ++x) {
      const int64_t srcX = sx + (int64_t)(x - dx) * sw / dw;
      if (srcX < 0 || srcX >= bw) continue;
      uint8_t* out = &canvas[((size_t)y * cw + x) * 4];
      // The unused byte is written as zero, as the canvas format requires.
      out[3] = 0;
      if (bpp == 8) {
        const RGBQUAD& q = d.palette[row[srcX]];
        out[0] = q.rgbBlue, out[1] = q.rgbGreen, out[2] = q.rgbRed;
      } else if (bpp == 16) {
        const unsigned v = row[2 * srcX] | (row[2 * srcX + 1] << 8);
        const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        out[0] = (uint8_t)((b << 3) | (b >> 2));
        out[1] = (uint8_t)((g << 3) | (g >> 2));
        out[2] = (uint8_t)((r << 3) | (r >> 2));
      } else {
        // 24 and 32 bits both copy the pixel's first three bytes, blue, green, red.
        std::memcpy(out, row + srcX * (bpp / 8), 3);
      }
      any = true;
    }
    // A row counts only when at least one of its pixels was written, the count StretchDIBits
    // returns.
    if (any) ++rows;
  }
  return rows;
}

// The whole-row copies (1:1 rows, rows repeated by a vertical stretch) give
// what the pixel-by-pixel copy gives, at odd widths, padded rows and edges.
TEST(StretchDIBits, RowCopiesEqualThePixelModel) {
  // "width three past four pixels" at 99 pixels runs BgrToXrgb's four-pixel loop 24 times and its
  // tail 3 times; "rows padded past the width" draws 97 of 106 pixels a row, so the block copy
  // must stop at the canvas edge, not the bitmap's.
  struct Case {
    const char* what;
    int bpp, bw, bh;                      // bitmap; bh < 0 top-down
    int cw, ch;                           // canvas
    int dx, dy, dw, dh, sx, sy, sw, sh;
  } cases[] = {
      {"1:1, odd width", 24, 97, -73, 97, 73, 0, 0, 97, 73, 0, 0, 97, 73},
      {"1:1, width two past four pixels", 24, 98, -5, 98, 5, 0, 0, 98, 5, 0, 0, 98, 5},
      {"1:1, width three past four pixels", 24, 99, -5, 99, 5, 0, 0, 99, 5, 0, 0, 99, 5},
      {"1:1, one pixel", 24, 1, -1, 3, 3, 1, 1, 1, 1, 0, 0, 1, 1},
      {"1:1, rows padded past the width", 24, 106, -20, 97, 20, 0, 0, 97, 20, 0, 0, 97, 20},
      {"1:1, bottom-up", 24, 33, 17, 33, 17, 0, 0, 33, 17, 0, 0, 33, 17},
      {"1:1, clipped on every side", 24, 41, -29, 30, 20, -5, -3, 41, 29, 0, 0, 41, 29},
      {"1:1, source shifted past the bitmap", 24, 41, -29, 41, 29, 0, 0, 41, 29, 7, 5, 41, 29},
      {"1:1, source before the bitmap", 24, 41, -29, 41, 29, 0, 0, 41, 29, -6, -4, 41, 29},
      {"enlarged", 24, 31, -19, 100, 61, 0, 0, 100, 61, 0, 0, 31, 19},
      {"reduced", 24, 161, -97, 57, 35, 0, 0, 57, 35, 0, 0, 161, 97},
      {"enlarged, source partly outside", 24, 31, -19, 100, 61, 0, 0, 100, 61, -4, -2, 31, 19},
      {"stretched one way, reduced the other", 24, 15, -40, 64, 11, 2, 1, 60, 9, 0, 0, 15, 40},
      {"32 bits 1:1", 32, 19, -7, 19, 7, 0, 0, 19, 7, 0, 0, 19, 7},
      {"32 bits enlarged", 32, 9, 5, 23, 12, 0, 0, 23, 12, 0, 0, 9, 5},
      {"8 bits 1:1, odd width", 8, 13, -6, 13, 6, 0, 0, 13, 6, 0, 0, 13, 6},
      {"8 bits enlarged", 8, 5, -3, 17, 10, 0, 0, 17, 10, 0, 0, 5, 3},
      {"16 bits 1:1", 16, 7, -4, 7, 4, 0, 0, 7, 4, 0, 0, 7, 4},
      {"16 bits reduced", 16, 30, -12, 11, 5, 0, 0, 11, 5, 0, 0, 30, 12},
  };
  for (const Case& c : cases) {
    Dib d = MakeDib(c.bw, c.bh, c.bpp);
    // Channels differ per index and from each other, so a swapped channel or a wrong index shows.
    for (int i = 0; i < 256; ++i) d.palette[i] = {(BYTE)(255 - i), (BYTE)(i * 7), (BYTE)(i ^ 0x5A), 0};
    const size_t rowBytes = (size_t)(((int64_t)c.bw * c.bpp + 31) / 32 * 4);
    std::vector<uint8_t> bits(rowBytes * std::abs(c.bh));
    // Every byte, padding included, gets a varying value, so reading a wrong column or row gives a
    // different pixel.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = (uint8_t)(i * 37 + i / 11);
    // Every canvas row different, so that a row copied over untouched pixels shows.
    std::vector<uint8_t> model((size_t)c.cw * c.ch * 4);
    // Each byte of the starting canvas differs, so a row written where the model leaves pixels
    // untouched is caught.
    for (size_t i = 0; i < model.size(); ++i) model[i] = (uint8_t)(i * 13 + 5);
    HWND slot = CFrameSlot::CreateHeadless(c.cw, c.ch);
    {
      CFrameSlot::Canvas canvas(*slot);
      std::memcpy(canvas.Data(), model.data(), model.size());
    }
    // The model works on its own copy of the same starting bytes, so the comparison below also
    // checks that untouched pixels stayed.
    const int expectRows = ModelStretch(model, c.cw, c.ch, d, bits.data(), c.dx, c.dy, c.dw, c.dh,
                                        c.sx, c.sy, c.sw, c.sh);
    EXPECT_EQ(Draw(slot, d, bits.data(), c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh), expectRows)
        << c.what;
    CFrameSlot::Canvas canvas(*slot);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), canvas.Data())) << c.what;
  }
}

TEST(StretchDIBits, RefusesWhatItCannotDraw) {
  HWND slot = CFrameSlot::CreateHeadless(2, 2);
  uint8_t bits[16] = {};
  Dib d = MakeDib(2, -2, 8);
  HDC dc = GetDC(slot);
  // A 2x2 8-bit draw reports its 2 rows.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 2);
  // 4-bit bitmaps are refused.
  d.header.biBitCount = 4;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  d.header.biBitCount = 8;
  // Any compression other than BI_RGB is refused.
  d.header.biCompression = 1;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  d.header.biCompression = BI_RGB;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 2, 2, 0, 0, 2, 2, bits, d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  // The DC taken at the start is released once; the refused calls leave it as it was.
  ReleaseDC(slot, dc);
}

}  // namespace
