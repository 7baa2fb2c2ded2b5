// Raster helper on tiny pixel fixtures, no display.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace {

// A small owned picture with helpers to write fixtures as COLORREF rows.
struct Pic {
  // Fills every pixel with the fill colour converted to the raster's packed form; the stride
  // equals the width, so rows lie back to back, and the view points straight into px.
  Pic(int w, int h, COLORREF fill = 0) : px((size_t)w * h, ColorToBgra(fill)) {
    view.pixels = px.data();
    view.width = w;
    view.height = h;
    view.stride = w;
  }
  // The width comes from the first row and the height from the row count, so a 3x3 brace list
  // makes a 3x3 picture; each row is then written left to right over the default fill.
  Pic(std::initializer_list<std::initializer_list<COLORREF>> rows)
      : Pic((int)rows.begin()->size(), (int)rows.size()) {
    int y = 0;
    for (const auto& row : rows) {
      int x = 0;
      for (COLORREF c : row) px[(size_t)y * view.width + x++] = ColorToBgra(c);
      ++y;
    }
  }
  // Points the copy's view at its own buffer. Without this the copy's view would keep pointing
  // into the other picture's pixels, and a blit into a copied target would change the original
  // too.
  Pic(const Pic& other) : px(other.px), view(other.view) { view.pixels = px.data(); }
  // At converts back to a COLORREF for colour checks; Raw keeps the packed value with its alpha
  // byte, which the mask and alpha checks compare against 0xFFFFFFFF and 0xFF000000.
  COLORREF At(int x, int y) const { return BgraToColor(px[(size_t)y * view.width + x]); }
  uint32_t Raw(int x, int y) const { return px[(size_t)y * view.width + x]; }
  std::vector<uint32_t> px;
  RasterView view;
};

constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kWhite = 0xFFFFFF;

// A mask the way the widgets build one: a colour-to-mono copy with the key
// as the source's background colour.
Pic MakeMask(const Pic& source, COLORREF key) {
  // The mask has the source's size and is marked mono before the blit, so the SRCCOPY becomes a
  // colour-to-mono conversion that compares each source pixel with colors.sourceBk.
  Pic mask(source.view.width, source.view.height);
  mask.view.mono = true;
  RasterColors colors;
  colors.sourceBk = key;
  RasterBlt(mask.view, 0, 0, source.view.width, source.view.height, source.view, 0, 0, SRCCOPY,
            colors);
  return mask;
}

}  // namespace

// Only exact matches of the key turn white in the mask: 0xFE00FF and 0xFF01FF each differ from
// magenta by one in a single channel and come out black, like every other colour.
TEST(Raster, ColorKeyMaskIsExact) {
  // Magenta, a magenta one bit off, black, and black as a key.
  Pic art{{kMagenta, 0xFE00FF, 0x000000},
          {0xFF01FF, kMagenta, 0x010000},
          {0x000001, 0x123456, kMagenta}};
  Pic mask = MakeMask(art, kMagenta);
  const bool expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(mask.Raw(x, y), expected[y][x] ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
  // With black as the key, only the true black pixel at (2, 0) is white; 0x010000 and 0x000001
  // each have one channel at 1 and stay black.
  Pic black = MakeMask(art, 0x000000);
  EXPECT_EQ(black.Raw(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(black.Raw(2, 1), 0xFF000000u);  // red 1 is not black
  EXPECT_EQ(black.Raw(0, 2), 0xFF000000u);
}

// Each case blits into a fresh copy of the same target. For the third pixel under SRCPAINT every
// channel ORs to 0x77 (0x12|0x65, 0x34|0x43, 0x56|0x21), and NOTSRCCOPY of 0x654321 is 0x9ABCDE.
TEST(Raster, CombinesAndMonoToColour) {
  Pic target{{0x0F0F0F, 0xF0F0F0, 0x123456}};
  Pic source{{0x00FF00, 0xFFFFFF, 0x654321}};
  struct Case {
    DWORD rop;
    COLORREF expect[3];
  } cases[] = {
      {SRCCOPY, {0x00FF00, 0xFFFFFF, 0x654321}},
      {SRCAND, {0x000F00, 0xF0F0F0, RGB(0x56 & 0x21, 0x34 & 0x43, 0x12 & 0x65)}},
      {SRCPAINT, {0x0FFF0F, 0xFFFFFF, 0x777777}},
      {SRCINVERT, {0x0FF00F, 0x0F0F0F, RGB(0x56 ^ 0x21, 0x34 ^ 0x43, 0x12 ^ 0x65)}},
      {NOTSRCCOPY, {0xFF00FF, 0x000000, 0x9ABCDE}},
  };
  for (const Case& c : cases) {
    Pic t = target;
    RasterBlt(t.view, 0, 0, 3, 1, source.view, 0, 0, c.rop);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(t.At(x, 0), c.expect[x]) << std::hex << c.rop << " x " << x;
      // Every raster operation leaves the alpha byte at 0xFF, whatever it does to the colour
      // channels.
      EXPECT_EQ(t.Raw(x, 0) >> 24, 0xFFu);
    }
  }
  // Mono source on colour: 0 -> the target's text colour, 1 -> its background.
  Pic mono(2, 1);
  mono.view.mono = true;
  // Only the second mono pixel is set to all ones, so x 0 takes the text colour and x 1 the
  // background colour.
  mono.px[1] = 0xFFFFFFFFu;
  Pic colour(2, 1, 0x808080);
  RasterColors colors;
  colors.targetText = 0x0000FF;
  colors.targetBk = 0x00FF00;
  RasterBlt(colour.view, 0, 0, 2, 1, mono.view, 0, 0, SRCCOPY, colors);
  EXPECT_EQ(colour.At(0, 0), 0x0000FFu);
  EXPECT_EQ(colour.At(1, 0), 0x00FF00u);
}

TEST(Raster, ThreePassTransparentBlitKeepsTargetUnderKey) {
  // XOR, AND mask (text black, background white), XOR: key pixels keep the
  // target, others become the bitmap.
  Pic art{{kMagenta, 0x00FF00}, {0x000000, kMagenta}};
  Pic mask = MakeMask(art, kMagenta);
  Pic target(2, 2, 0x336699);
  RasterBlt(target.view, 0, 0, 2, 2, art.view, 0, 0, SRCINVERT);
  RasterColors colors;  // target text black, background white
  // Trace for a key pixel: the mask is white there, so the AND keeps target^art and the second XOR
  // gives back the target. For any other pixel the mask is black, the AND clears it to 0, and the
  // second XOR leaves the art colour.
  RasterBlt(target.view, 0, 0, 2, 2, mask.view, 0, 0, SRCAND, colors);
  RasterBlt(target.view, 0, 0, 2, 2, art.view, 0, 0, SRCINVERT);
  EXPECT_EQ(target.At(0, 0), 0x336699u);
  EXPECT_EQ(target.At(1, 0), 0x00FF00u);
  EXPECT_EQ(target.At(0, 1), 0x000000u);
  EXPECT_EQ(target.At(1, 1), 0x336699u);
}

TEST(Raster, ClippingNeverReadsOrWritesOutside) {
  Pic source(3, 3, 0x111111);
  Pic target(3, 3, 0x222222);
  // The destination starts at -2, so target (0, 0) reads source (2, 2), and target (2, 2) would
  // read source (4, 4).
  RasterBlt(target.view, -2, -2, 10, 10, source.view, 0, 0, SRCCOPY);
  EXPECT_EQ(target.At(0, 0), 0x111111u);
  EXPECT_EQ(target.At(2, 2), 0x222222u);  // source (4, 4) does not exist
  // Source x -1 does not exist: the copy starts one pixel further on both sides.
  RasterBlt(target.view, 1, 1, 5, 5, source.view, -1, 2, SRCCOPY);
  EXPECT_EQ(target.At(1, 1), 0x222222u);
  EXPECT_EQ(target.At(2, 1), 0x111111u);
  EXPECT_EQ(target.At(2, 2), 0x222222u);  // source row 3 does not exist
  // No pixels are checked after these two calls; the oversized stretch and the blit from an empty
  // view only have to return without touching memory outside either picture.
  RasterStretchBlt(target.view, -5, -5, 100, 100, source.view, -1, -1, 50, 50, SRCCOPY);
  RasterBlt(target.view, 0, 0, 3, 3, RasterView(), 0, 0, SRCCOPY);  // no source: nothing
}

TEST(Raster, NearestStretch) {
  Pic source{{0x01, 0x02}, {0x03, 0x04}};
  Pic target(4, 4);
  // Doubling a 2x2 source gives each source pixel a 2x2 block, so target (2, 1) reads source (1,
  // 0) = 0x02 and (3, 3) reads (1, 1) = 0x04.
  RasterStretchBlt(target.view, 0, 0, 4, 4, source.view, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(target.At(0, 0), 0x01u);
  EXPECT_EQ(target.At(1, 1), 0x01u);
  EXPECT_EQ(target.At(2, 1), 0x02u);
  EXPECT_EQ(target.At(3, 3), 0x04u);
  Pic small(1, 1);
  // Shrinking 2x2 to 1x1 keeps the source's top-left pixel.
  RasterStretchBlt(small.view, 0, 0, 1, 1, source.view, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(small.At(0, 0), 0x01u);
}

TEST(Raster, TileFourByThreeInTenByTen) {
  Pic tile(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) tile.px[(size_t)y * 4 + x] = ColorToBgra(RGB(x, y, 7));
  Pic target(10, 10, 0xABCDEF);
  RasterTile(target.view, RECT{0, 0, 10, 10}, tile.view);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(target.At(x, y), RGB(x % 4, y % 3, 7)) << x << "," << y;
  Pic partial(10, 10, 0xABCDEF);
  // The tiling starts at the rectangle's corner, not at the target's origin: (1, 1) takes tile (0,
  // 0), and (6, 4) takes tile (5 % 4, 3 % 3) = RGB(1, 0, 7). The right and bottom edges are
  // exclusive, so (7, 4) and (6, 5) keep the fill.
  RasterTile(partial.view, RECT{1, 1, 7, 5}, tile.view);
  EXPECT_EQ(partial.At(0, 0), 0xABCDEFu);
  EXPECT_EQ(partial.At(1, 1), RGB(0, 0, 7));
  EXPECT_EQ(partial.At(6, 4), RGB(1, 0, 7));
  EXPECT_EQ(partial.At(7, 4), 0xABCDEFu);
  EXPECT_EQ(partial.At(6, 5), 0xABCDEFu);
}

TEST(Raster, XorFocusRectTwiceRestores) {
  Pic target(6, 5);
  // Pixel i takes colour i * 0x010203, so neighbouring pixels differ and a changed pixel cannot
  // match its old value by chance.
  for (size_t i = 0; i < target.px.size(); ++i) target.px[i] = ColorToBgra((COLORREF)(i * 0x010203));
  const std::vector<uint32_t> before = target.px;
  RasterXorFocusRect(target.view, RECT{0, 0, 6, 5});
  EXPECT_NE(target.px, before);
  // Dotted: every other border pixel changes, the inside never.
  EXPECT_NE(target.Raw(0, 0), before[0]);
  EXPECT_EQ(target.Raw(1, 0), before[1]);
  EXPECT_EQ(target.Raw(2, 2), before[2 * 6 + 2]);
  RasterXorFocusRect(target.view, RECT{0, 0, 6, 5});
  EXPECT_EQ(target.px, before);
  // A rectangle reaching past every edge is clipped; XORing it twice restores the picture as well.
  RasterXorFocusRect(target.view, RECT{-3, -3, 20, 20});  // clipped
  RasterXorFocusRect(target.view, RECT{-3, -3, 20, 20});
  EXPECT_EQ(target.px, before);
}

TEST(Raster, MaskRunsReachTheLastColumn) {
  const COLORREF k = 0, o = 0xFFFFFF;
  Pic mask{{k, o, o}, {k, k, o}, {o, k, o}};
  // With key 0, each run is a horizontal span of non-key pixels within one row, with exclusive
  // right and bottom. Row 0 (k o o) gives {1,0,3,1}, row 1 (k k o) gives {2,1,3,2}, and row 2 (o k
  // o) gives two runs.
  const auto runs = RasterMaskRuns(mask.view, 0);
  ASSERT_EQ(runs.size(), 4u);
  auto same = [](RECT a, RECT b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(runs[0], RECT{1, 0, 3, 1}));
  EXPECT_TRUE(same(runs[1], RECT{2, 1, 3, 2}));  // starts in the last column
  EXPECT_TRUE(same(runs[2], RECT{0, 2, 1, 3}));  // the next row starts afresh
  EXPECT_TRUE(same(runs[3], RECT{2, 2, 3, 3}));
  // A mask that is all key, and a view with no pixels, both give no runs.
  Pic empty(3, 3, 0);
  EXPECT_TRUE(RasterMaskRuns(empty.view, 0).empty());
  EXPECT_TRUE(RasterMaskRuns(RasterView(), 0).empty());
}

TEST(Raster, LinesLeaveTheEndPixelOut) {
  Pic target(5, 5, 0);
  // The horizontal line from x 0 to x 4 lights x 0 to 3; the end point stays dark.
  RasterLine(target.view, 0, 0, 4, 0, 0xFFFFFF);
  EXPECT_EQ(target.At(3, 0), 0xFFFFFFu);
  EXPECT_EQ(target.At(4, 0), 0u);
  RasterLine(target.view, 0, 1, 4, 4, 0x0000FF);
  EXPECT_EQ(target.At(0, 1), 0x0000FFu);
  EXPECT_EQ(target.At(4, 4), 0u);
  RasterLine(target.view, 2, 2, 2, 2, 0x00FF00);  // zero length: nothing
  EXPECT_NE(target.At(2, 2), 0x00FF00u);
  RasterLine(target.view, -100000, 3, 100000, 3, 0x00FF00);  // far ends, clipped
  EXPECT_EQ(target.At(0, 3), 0x00FF00u);
  EXPECT_EQ(target.At(4, 3), 0x00FF00u);
  // A dot of size 3 centred at (2, 2) covers (1, 1) through (3, 3).
  RasterDot(target.view, 2, 2, 0x123456, 3);
  EXPECT_EQ(target.At(1, 1), 0x123456u);
  EXPECT_EQ(target.At(3, 3), 0x123456u);
}

TEST(Raster, DcShapesAndEdges) {
  Pic target(8, 6, 0);
  CDC dc(target.view);
  dc.SetPen(0x0000FF, 1);
  dc.SetBrush(0x00FF00);
  // The pen draws the outer ring of {1,1,7,5} and the brush fills inside it; the right and bottom
  // edges are exclusive, so (7, 5) stays black.
  dc.Rectangle(RECT{1, 1, 7, 5});
  EXPECT_EQ(target.At(1, 1), 0x0000FFu);
  EXPECT_EQ(target.At(6, 4), 0x0000FFu);
  EXPECT_EQ(target.At(3, 2), 0x00FF00u);
  EXPECT_EQ(target.At(7, 5), 0u);
  dc.FrameRect(RECT{0, 0, 8, 6}, 0xFF0000);
  EXPECT_EQ(target.At(0, 0), 0xFF0000u);
  EXPECT_EQ(target.At(7, 5), 0xFF0000u);
  EXPECT_EQ(target.At(1, 1), 0x0000FFu);
  // DrawEdge reads these system colours when it draws. A raised edge puts 3DLIGHT and 3DDKSHADOW
  // on the outer ring and BTNHIGHLIGHT and BTNSHADOW on the inner one; a sunken edge swaps them
  // round as checked below.
  SetSysColor(COLOR_3DLIGHT, 0x111111);
  SetSysColor(COLOR_3DDKSHADOW, 0x222222);
  SetSysColor(COLOR_BTNHIGHLIGHT, 0x333333);
  SetSysColor(COLOR_BTNSHADOW, 0x444444);
  dc.DrawEdge(RECT{0, 0, 8, 6}, EDGE_RAISED, BF_RECT);
  EXPECT_EQ(target.At(0, 0), 0x111111u);
  EXPECT_EQ(target.At(7, 5), 0x222222u);
  EXPECT_EQ(target.At(1, 1), 0x333333u);
  EXPECT_EQ(target.At(6, 4), 0x444444u);
  dc.DrawEdge(RECT{0, 0, 8, 6}, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(target.At(0, 0), 0x444444u);
  EXPECT_EQ(target.At(7, 5), 0x333333u);
  EXPECT_EQ(target.At(1, 1), 0x222222u);
  // Reading outside the picture returns 0xFFFFFFFF.
  EXPECT_EQ(dc.GetPixel(100, 100), 0xFFFFFFFFu);
}

TEST(Raster, DrawTextStaysInItsRectangle) {
  Pic target(120, 30, 0);
  CDC dc(target.view);
  dc.SetTextColor(0xFFFFFF);
  dc.SetBkMode(TRANSPARENT);
  FontSpec font;
  font.face = "돋움";
  font.pixelHeight = 14;
  dc.SetFont(font);
  const RECT box{20, 5, 100, 25};
  EXPECT_GT(dc.DrawText("모션 ABC", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  int inside = 0, outside = 0, minX = 1000, maxX = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      // Counts lit pixels inside and outside the box and records the leftmost and rightmost lit
      // columns; every pixel, lit or not, must keep alpha 0xFF.
      const bool lit = target.At(x, y) != 0;
      const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      (in ? inside : outside) += lit;
      if (lit) minX = std::min(minX, x), maxX = std::max(maxX, x);
      ASSERT_EQ(target.Raw(x, y) >> 24, 0xFFu);
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  // Centred: about as much room on each side.
  EXPECT_LT(std::abs((minX - box.left) - (box.right - 1 - maxX)), 6);

  // A long text with an end ellipsis stays inside a narrow box.
  Pic narrow(60, 20, 0);
  CDC dc2(narrow.view);
  dc2.SetTextColor(0xFFFFFF);
  dc2.SetBkMode(TRANSPARENT);
  dc2.SetFont(font);
  // The text is clipped at column 40, so columns 40 to 59 must stay black.
  dc2.DrawText("a very long caption that cannot fit", RECT{0, 0, 40, 20},
               DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  for (int y = 0; y < 20; ++y)
    for (int x = 40; x < 60; ++x) ASSERT_EQ(narrow.At(x, y), 0u);
}

TEST(Raster, TextExtentIsTheDrawnTextsSize) {
  // A CDC with no view is used here only for measuring.
  CDC dc;
  FontSpec font;
  font.face = "돋움";
  font.pixelHeight = 14;
  dc.SetFont(font);
  const SIZE space = dc.GetTextExtent(" ");
  EXPECT_GT(space.cx, 0);
  EXPECT_EQ(space.cy, dc.GetTextExtent("모션 ABC").cy);
  // Four spaces measure about four single spaces, within 2 pixels.
  EXPECT_NEAR(dc.GetTextExtent("    ").cx, 4 * space.cx, 2);
  font.pixelHeight = 28;
  dc.SetFont(font);
  EXPECT_GT(dc.GetTextExtent(" ").cx, space.cx);
  // Right-aligned text starts where the measured width says.
  const SIZE word = dc.GetTextExtent("ABCW");
  Pic right(200, 40, 0);
  CDC out(right.view);
  out.SetTextColor(0xFFFFFF);
  out.SetBkMode(TRANSPARENT);
  out.SetFont(font);
  out.DrawText("ABCW", RECT{0, 0, 200, 40}, DT_RIGHT | DT_SINGLELINE);
  int first = 200;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (right.At(x, y) != 0) first = std::min(first, x);
  // The first lit column must lie between 200 minus the measured width and 6 pixels to its right.
  EXPECT_GE(first, 200 - word.cx);
  EXPECT_LT(first, 200 - word.cx + 6);
}

// Bitmap resources: a PNG made here with cairo, registered under id 4242.
namespace {

// Holds the bytes cairo writes while encoding the PNG; CollectPng appends each chunk it is given.
std::vector<unsigned char> g_png;

cairo_status_t CollectPng(void*, const unsigned char* data, unsigned int length) {
  g_png.insert(g_png.end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Answers two ids with a pointer and a size and refuses all others. The damaged one starts with a
// PNG signature byte and the letters PNG, followed by bytes that do not decode.
bool TestResources(UINT id, const unsigned char** png, size_t* size) {
  if (id == 4242) {
    *png = g_png.data();
    *size = g_png.size();
    return true;
  }
  if (id == 4243) {  // a damaged resource
    static const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    *png = junk;
    *size = sizeof(junk);
    return true;
  }
  return false;
}

}  // namespace

TEST(Raster, BitmapsLoadByIdAndUnknownIdsFail) {
  // A 3x2 RGB24 image painted magenta, with a blue pixel at (2, 1).
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  cairo_rectangle(cr, 2, 1, 1, 1);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png_stream(s, CollectPng, nullptr);
  cairo_surface_destroy(s);
  RegisterBitmapResources(TestResources);

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(4242));
  BITMAP bm;
  ASSERT_GT(bitmap.GetBitmap(&bm), 0);
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bitmap.GetPixel(0, 0), kMagenta);
  EXPECT_EQ(bitmap.GetPixel(2, 1), RGB(0, 0, 255));
  // A pixel outside the bitmap reads 0xFFFFFFFF, as with a CDC.
  EXPECT_EQ(bitmap.GetPixel(3, 0), 0xFFFFFFFFu);
  // Changing one loaded copy leaves the resource as it was.
  bitmap.View().pixels[0] = 0xFF000000u;
  CBitmap again;
  ASSERT_TRUE(again.LoadBitmap(4242));
  EXPECT_EQ(again.GetPixel(0, 0), kMagenta);

  CBitmap unknown;
  EXPECT_FALSE(unknown.LoadBitmap(999999));
  EXPECT_FALSE(unknown.IsLoaded());
  EXPECT_EQ(unknown.GetSafeHandle(), nullptr);
  EXPECT_EQ(unknown.GetBitmap(&bm), 0);
  EXPECT_EQ(unknown.View().pixels, nullptr);
  CBitmap damaged;
  EXPECT_FALSE(damaged.LoadBitmap(4243));
  // A loaded bitmap that fails a reload is unloaded.
  EXPECT_FALSE(again.LoadBitmap(999999));
  EXPECT_FALSE(again.IsLoaded());

  // Memory contexts: select, blit, restore.
  CBitmap canvas;
  ASSERT_TRUE(canvas.CreateBitmap(4, 4));
  CDC target, source;
  target.SelectObject(&canvas);
  // A fresh context has nothing selected, so the first selection returns null; selecting null
  // later hands back the bitmap that was selected.
  EXPECT_EQ(source.SelectObject(&bitmap), nullptr);
  // Copies 3x2 from source (0, 0) to canvas (1, 1), so canvas (3, 2) gets source (2, 1), the blue
  // pixel; canvas (0, 0) stays 0 from CreateBitmap.
  EXPECT_TRUE(target.BitBlt(1, 1, 3, 2, &source, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.GetPixel(3, 2), RGB(0, 0, 255));
  EXPECT_EQ(canvas.GetPixel(0, 0), 0u);
  EXPECT_EQ(source.SelectObject(nullptr), &bitmap);
  // With its bitmap deselected, or with no source context at all, BitBlt fails.
  EXPECT_FALSE(target.BitBlt(0, 0, 1, 1, &source, 0, 0, SRCCOPY));
  EXPECT_FALSE(target.BitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}
