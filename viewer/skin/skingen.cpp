// Draws the viewer's skin at build time (cairo + pango, no display) and
// writes it as a C++ source of embedded PNGs:
//   vantel-skingen OUTPUT.cpp
// A face that is not installed, or a caption glyph the face lacks, fails the
// build rather than drawing boxes.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "skintable.h"

namespace {

// The face for Korean and Latin captions; FaceFor picks kCjkFace only for Japanese and Chinese.
const char* const kKoreanFace = "NanumGothic";
const char* const kCjkFace = "WenQuanYi Zen Hei";

// Prints the message and exits with status 1, which fails the build step; main replaces its output
// path only at the very end, so that file keeps its earlier content.
[[noreturn]] void Fail(const std::string& message) {
  fprintf(stderr, "vantel-skingen: %s\n", message.c_str());
  exit(1);
}

struct Rgb {
  double r, g, b;
};
// Splits 0xRRGGBB into three channels from 0 to 1, e.g. kAccent 0x2E8BEA gives 46/255, 139/255 and
// 234/255.
Rgb Hex(unsigned v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
void Source(cairo_t* cr, unsigned v) {
  const Rgb c = Hex(v);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The palette.
constexpr unsigned kBg = 0x1C2026;        // main window ground
constexpr unsigned kTopBar = 0x121519;    // top bar
constexpr unsigned kPane = 0x0B0D0F;      // video panes
constexpr unsigned kFrame = 0x3A4048;     // pane frames
constexpr unsigned kPlate = 0x343A42;     // button plates
// Top colour of the plate gradient; Plate blends it down to kPlate.
constexpr unsigned kPlateTop = 0x4A525C;
constexpr unsigned kPlateOver = 0x434B55;
constexpr unsigned kAccent = 0x2E8BEA;
constexpr unsigned kAccentDark = 0x1C5FA8;
constexpr unsigned kText = 0xE8EDF2;
constexpr unsigned kTextDim = 0x9AA4AE;
// Plate and caption colours DrawView uses for the disabled state.
constexpr unsigned kDisabledPlate = 0x272C32;
constexpr unsigned kDisabledText = 0x5F666E;

// Traces a closed rounded rectangle as one sub-path, clockwise from the top-right corner with a
// quarter arc at each corner; it only adds the path, so the caller fills or strokes it, and
// new_sub_path keeps the first arc from being joined by a line to the current point.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Checks that pango really uses `face` and knows every glyph of `text`.
void CheckFont(PangoLayout* layout, PangoFontDescription* desc, const char* face,
               const std::string& text) {
  // Needs the layout's text and font description already set, since the unknown-glyph count is
  // read from the laid-out text.
  PangoContext* context = pango_layout_get_context(layout);
  PangoFont* font = pango_context_load_font(context, desc);
  if (!font) Fail(std::string("no font for face ") + face);
  PangoFontDescription* loaded = pango_font_describe(font);
  // family points into loaded, so it is copied into got before loaded is freed; the comparison
  // ignores case.
  const char* family = pango_font_description_get_family(loaded);
  const bool same = family && strcasecmp(family, face) == 0;
  std::string got = family ? family : "(none)";
  pango_font_description_free(loaded);
  g_object_unref(font);
  if (!same) Fail(std::string("face ") + face + " is not installed (got " + got + ")");
  // A face that exists but lacks a character leaves unknown glyphs in the layout, which would draw
  // as boxes.
  if (pango_layout_get_unknown_glyphs_count(layout) > 0) {
    Fail(std::string("face ") + face + " lacks a glyph of \"" + text + "\"");
  }
}

// Only LANG_JA and LANG_ZH use the CJK face; every other language, LANG_EN included, uses the
// Korean face.
const char* FaceFor(ESkinLang lang) { return lang == LANG_JA || lang == LANG_ZH ? kCjkFace : kKoreanFace; }

// Draws text centred in the box (or left-aligned), shrinking the size until it fits.
void Text(cairo_t* cr, const std::string& text, ESkinLang lang, double size, bool bold, double x,
          double y, double w, double h, unsigned color, bool centre = true) {
  const char* face = FaceFor(lang);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, face);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle ink, logical;
  // Shrinks the font by half a pixel until the logical width fits with a pixel to spare each side,
  // e.g. a caption that fits at 12 in a box meant for 14 goes 14, 13.5, 13, 12.5, 12; at size 7 it
  // stops even if still too wide.
  for (;;) {
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    if (logical.width <= w - 2 || size <= 7) break;
    size -= 0.5;
  }
  // The font is checked at the final size, once the loop has settled the layout.
  CheckFont(layout, desc, face, text);
  // Left-aligned text starts at x, but both modes centre vertically on the logical height.
  const double tx = centre ? x + (w - logical.width) / 2.0 : x;
  const double ty = y + (h - logical.height) / 2.0;
  Source(cr, color);
  // Rounding the start to whole pixels keeps glyph stems on the pixel grid.
  cairo_move_to(cr, std::round(tx), std::round(ty));
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(desc);
  g_object_unref(layout);
}

// ---------------------------------------------------------------------------
// Symbols, drawn in a box centred at (cx, cy) about `s` pixels wide.

void Triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Line width is reset to 2.5 on every call because several cases change it; a symbol not listed
// draws nothing.
void Symbol(cairo_t* cr, int symbol, double cx, double cy, unsigned color) {
  Source(cr, color);
  cairo_set_line_width(cr, 2.5);
  switch (symbol) {
    case SYM_PLAY: Triangle(cr, cx - 5, cy - 8, cx - 5, cy + 8, cx + 8, cy); break;
    case SYM_PAUSE:
      cairo_rectangle(cr, cx - 6, cy - 7, 4, 14);
      cairo_rectangle(cr, cx + 2, cy - 7, 4, 14);
      cairo_fill(cr);
      break;
    case SYM_STOP: cairo_rectangle(cr, cx - 6, cy - 6, 12, 12); cairo_fill(cr); break;
    case SYM_OPEN:  // eject
      Triangle(cr, cx - 8, cy + 1, cx + 8, cy + 1, cx, cy - 8);
      cairo_rectangle(cr, cx - 8, cy + 4, 16, 3);
      cairo_fill(cr);
      break;
    case SYM_PREV:
      cairo_rectangle(cr, cx - 8, cy - 7, 3, 14);
      cairo_fill(cr);
      Triangle(cr, cx + 7, cy - 7, cx + 7, cy + 7, cx - 4, cy);
      break;
    case SYM_NEXT:
      cairo_rectangle(cr, cx + 5, cy - 7, 3, 14);
      cairo_fill(cr);
      Triangle(cr, cx - 7, cy - 7, cx - 7, cy + 7, cx + 4, cy);
      break;
    case SYM_BACK10:
      Triangle(cr, cx, cy - 7, cx, cy + 7, cx - 8, cy);
      Triangle(cr, cx + 8, cy - 7, cx + 8, cy + 7, cx, cy);
      break;
    case SYM_FWD10:
      Triangle(cr, cx, cy - 7, cx, cy + 7, cx + 8, cy);
      Triangle(cr, cx - 8, cy - 7, cx - 8, cy + 7, cx, cy);
      break;
    case SYM_SETTINGS:
      // Eight teeth, one every 45 degrees; save and restore keep each rotation about the centre
      // from adding up.
      for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, i * M_PI / 4);
        cairo_rectangle(cr, -2, -9, 4, 5);
        cairo_fill(cr);
        cairo_restore(cr);
      }
      // The hub is stroked as a ring, leaving its middle in the background colour.
      cairo_arc(cr, cx, cy, 5.5, 0, 2 * M_PI);
      cairo_stroke(cr);
      break;
    case SYM_ZOOM:
      // Lens ring, then a thicker handle running from its lower right.
      cairo_arc(cr, cx - 2, cy - 2, 6, 0, 2 * M_PI);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 3.5);
      cairo_move_to(cr, cx + 2.5, cy + 2.5);
      cairo_line_to(cr, cx + 8, cy + 8);
      cairo_stroke(cr);
      break;
    case SYM_CAPTURE:
      RoundRect(cr, cx - 9, cy - 5, 18, 13, 2);
      cairo_fill(cr);
      cairo_rectangle(cr, cx - 4, cy - 8, 8, 4);
      cairo_fill(cr);
      // The lens is filled with kPlate rather than cut out of the body.
      Source(cr, kPlate);
      cairo_arc(cr, cx, cy + 1.5, 3.5, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case SYM_DOWNLOAD:
      cairo_rectangle(cr, cx - 2, cy - 9, 4, 9);
      cairo_fill(cr);
      Triangle(cr, cx - 7, cy - 1, cx + 7, cy - 1, cx, cy + 6);
      cairo_rectangle(cr, cx - 9, cy + 7, 18, 2.5);
      cairo_fill(cr);
      break;
    case SYM_CLOSE:
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, cx - 7, cy - 7);
      cairo_line_to(cr, cx + 7, cy + 7);
      cairo_move_to(cr, cx + 7, cy - 7);
      cairo_line_to(cr, cx - 7, cy + 7);
      cairo_stroke(cr);
      break;
    case SYM_MINIMISE: cairo_rectangle(cr, cx - 8, cy + 4, 16, 3); cairo_fill(cr); break;
    case SYM_FULLSCREEN:
      cairo_set_line_width(cr, 2.5);
      cairo_rectangle(cr, cx - 8, cy - 7, 16, 14);
      cairo_stroke(cr);
      // A solid strip over the top edge acts as a title bar.
      cairo_rectangle(cr, cx - 8, cy - 8, 16, 4);
      cairo_fill(cr);
      break;
    case SYM_RESTORE:
      cairo_set_line_width(cr, 2);
      // Two overlapping outlines, the back one up and to the right.
      cairo_rectangle(cr, cx - 4, cy - 8, 12, 10);
      cairo_stroke(cr);
      cairo_rectangle(cr, cx - 8, cy - 3, 12, 10);
      cairo_stroke(cr);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Art

void Plate(cairo_t* cr, double x, double y, double w, double h, double r, bool down) {
  // Vertical gradient from the top colour at y to the bottom colour at y + h; pressed plates use
  // the accent pair.
  cairo_pattern_t* grad = cairo_pattern_create_linear(0, y, 0, y + h);
  const Rgb top = Hex(down ? kAccent : kPlateTop), bottom = Hex(down ? kAccentDark : kPlate);
  cairo_pattern_add_color_stop_rgb(grad, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(grad, 1, bottom.r, bottom.g, bottom.b);
  RoundRect(cr, x, y, w, h, r);
  cairo_set_source(cr, grad);
  // fill_preserve keeps the path for the 1-pixel border stroked below; destroying the pattern here
  // is allowed because the context holds its own reference once it is the source.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(grad);
  Source(cr, down ? 0x5AA6F0 : 0x5E6873);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void DrawPlayback(cairo_t* cr, const SkinEntry& e) {
  const bool down = e.state == ST_DOWN;
  // Insetting by 2.5 puts the 1-pixel border's centre on a half pixel, so it covers whole pixels.
  Plate(cr, 2.5, 2.5, e.width - 5, e.height - 5, 9, down);
  // Pressed symbols move one pixel right and down, as if pushed in.
  const double shift = down ? 1 : 0;
  Symbol(cr, e.symbol, e.width / 2.0 + shift, e.height / 2.0 + shift, kText);
}

void DrawWindowButton(cairo_t* cr, const SkinEntry& e) {
  // A black ground with no pure black and no magenta in the picture itself.
  Source(cr, 0x000000);
  // Painting the whole surface leaves no transparent pixel for ApplyKey to decide about.
  cairo_paint(cr);
  if (e.state == ST_DOWN) {
    Source(cr, 0x2A3038);
    RoundRect(cr, 7, 6, e.width - 14, e.height - 12, 6);
    cairo_fill(cr);
  }
  Symbol(cr, e.symbol, e.width / 2.0, e.height / 2.0, e.state == ST_DOWN ? 0xFFFFFF : 0xC8CED6);
}

void DrawMirror(cairo_t* cr, const SkinEntry& e) {
  Source(cr, 0x000000);
  cairo_paint(cr);
  Source(cr, e.state == ST_DOWN ? kAccent : kPlate);
  RoundRect(cr, 1, 1, 22, 22, 4);
  cairo_fill(cr);
  // An "F" flipped as the decoder flips the channel's picture in the mirror
  // state of the same number: none, left-right, upside down, both ways.
  cairo_save(cr);
  // Scaling about the centre (12,12) flips the letter in place: variants 1 and 3 mirror it
  // left-right, 2 and 3 upside down.
  cairo_translate(cr, 12, 12);
  const int variant = e.symbol;
  cairo_scale(cr, (variant == 1 || variant == 3) ? -1 : 1, (variant == 2 || variant == 3) ? -1 : 1);
  Source(cr, kText);
  // Stem, top bar and middle bar of the letter, drawn as three rectangles in one fill.
  cairo_rectangle(cr, -5, -7, 3, 14);
  cairo_rectangle(cr, -5, -7, 10, 3);
  cairo_rectangle(cr, -5, -1.5, 7, 3);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawMirrorLabel(cairo_t* cr, const SkinEntry& e) {
  Source(cr, 0x000000);
  cairo_paint(cr);
  // The caption is taken by offset from CAP_CH1, so e.symbol counts captions on from that one.
  Text(cr, SkinCaption(CAP_CH1 + e.symbol, LANG_EN), LANG_EN, 10, true, 0, 0, e.width, e.height,
       kTextDim);
}

void DrawBrightness(cairo_t* cr, const SkinEntry&) {
  Source(cr, 0x000000);
  cairo_paint(cr);
  Source(cr, 0xF2C94C);
  // A sun of radius 3.5 at (8,8) with eight rays from radius 5 to 7.5, all stroked together at the
  // end.
  cairo_arc(cr, 8, 8, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.5);
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    cairo_move_to(cr, 8 + 5 * cos(a), 8 + 5 * sin(a));
    cairo_line_to(cr, 8 + 7.5 * cos(a), 8 + 7.5 * sin(a));
  }
  cairo_stroke(cr);
}

void DrawDownCh(cairo_t* cr, const SkinEntry& e) {
  const bool down = e.state == ST_DOWN;
  Plate(cr, 2.5, 2.5, e.width - 5, e.height - 5, 8, down);
  // A pressed button shows the download symbol in place of its two lines of text.
  if (down) {
    Symbol(cr, SYM_DOWNLOAD, e.width / 2.0, e.height / 2.0, kText);
    return;
  }
  Text(cr, "DOWN", LANG_EN, 9, false, 4, 5, e.width - 8, 12, kTextDim);
  // Here e.symbol is used directly as the caption id.
  Text(cr, SkinCaption(e.symbol, LANG_EN), LANG_EN, 13, true, 4, 16, e.width - 8, 18, kText);
}

void DrawView(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  // Colours for the normal state and any state not listed; the others swap plate and border and,
  // when disabled, the text colour.
  unsigned plate = kPlate, border = kPlateTop, text = kText;
  switch (e.state) {
    case ST_DOWN: plate = kAccent; border = 0x5AA6F0; break;
    case ST_OVER: plate = kPlateOver; border = 0x6A7580; break;
    case ST_DISABLED: plate = kDisabledPlate; border = 0x353B42; text = kDisabledText; break;
    default: break;
  }
  RoundRect(cr, 1.5, 1.5, e.width - 3, e.height - 3, 5);
  Source(cr, plate);
  cairo_fill_preserve(cr);
  Source(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Captions from CAP_LIST_NORMAL on are list captions and start smaller, at 11.5 against 14.
  const bool list = e.symbol >= CAP_LIST_NORMAL;
  // Entries for any language draw their caption in English.
  const ESkinLang lang = e.lang == LANG_ANY ? LANG_EN : e.lang;
  Text(cr, SkinCaption(e.symbol, lang), lang, list ? 11.5 : 14, true, 3, 0, e.width - 6, e.height,
       text);
}

void DrawCheck(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  Source(cr, 0xDDE3E9);
  // The box is filled, then its border is stroked on half-pixel coordinates so the 1-pixel line is
  // crisp.
  cairo_rectangle(cr, 3, 3, 16, 16);
  cairo_fill(cr);
  Source(cr, 0x6A7580);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 3.5, 3.5, 15, 15);
  cairo_stroke(cr);
  // Only a pressed check box gets the tick.
  if (e.state == ST_DOWN) {
    Source(cr, kAccentDark);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, 6, 11);
    cairo_line_to(cr, 9.5, 15);
    cairo_line_to(cr, 16, 7);
    cairo_stroke(cr);
  }
}

void DrawMute(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  Source(cr, kText);
  // Speaker body and cone; pressed adds a red cross beside it, otherwise two sound arcs spanning
  // 60 degrees either side of horizontal.
  cairo_rectangle(cr, 3, 8, 4, 6);
  cairo_fill(cr);
  Triangle(cr, 5, 11, 11, 4, 11, 18);
  cairo_set_line_width(cr, 1.5);
  if (e.state == ST_DOWN) {
    Source(cr, 0xE5484D);
    cairo_move_to(cr, 13, 8);
    cairo_line_to(cr, 19, 14);
    cairo_move_to(cr, 19, 8);
    cairo_line_to(cr, 13, 14);
    cairo_stroke(cr);
  } else {
    cairo_arc(cr, 11, 11, 4, -M_PI / 3, M_PI / 3);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 11, 7, -M_PI / 3, M_PI / 3);
    cairo_stroke(cr);
  }
}

void DrawLabel(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  // Left-aligned, unlike most captions, and drawn in the face of the entry's own language.
  Text(cr, SkinCaption(e.symbol, e.lang), e.lang, 11.5, false, 0, 0, e.width, e.height, kTextDim,
       false);
}

void DrawChannel(cairo_t* cr, const SkinEntry& e) {
  // Paints no ground: pixels outside the rounded track stay transparent and ApplyKey decides what
  // they become.
  const bool active = e.state == ST_DOWN;
  RoundRect(cr, 1, 4, e.width - 2, 6, 3);
  Source(cr, active ? kAccent : 0x0F1215);
  cairo_fill_preserve(cr);
  Source(cr, active ? 0x5AA6F0 : 0x4A525C);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void DrawThumb(cairo_t* cr, const SkinEntry& e) {
  // Also paints no ground; the thumb fills its surface less half a pixel each side and carries a
  // one-pixel grip line.
  RoundRect(cr, 0.5, 0.5, e.width - 1, e.height - 1, 3.5);
  Source(cr, 0xE6EBF0);
  cairo_fill_preserve(cr);
  Source(cr, 0x8D97A1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Source(cr, 0xAAB3BC);
  cairo_rectangle(cr, 5, 4, 1, 6);
  cairo_fill(cr);
}

void DrawLogo(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kTopBar);
  cairo_paint(cr);
  // Two words in fixed boxes, the second in the accent colour starting where the first box ends,
  // at x = 80.
  Text(cr, "Vantel", LANG_EN, 20, true, 0, 0, 80, e.height, kText);
  Text(cr, "3K", LANG_EN, 20, true, 80, 0, 34, e.height, kAccent);
}

// Draws a one-pixel kFrame border by filling a rectangle one pixel larger on each side, then the
// inner fill over it.
void Frame(cairo_t* cr, int x, int y, int w, int h, unsigned fill) {
  Source(cr, kFrame);
  cairo_rectangle(cr, x - 1, y - 1, w + 2, h + 2);
  cairo_fill(cr);
  Source(cr, fill);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void DrawMain(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  // Top bar; the logo's spot and the window buttons' corner stay plain.
  Source(cr, kTopBar);
  cairo_rectangle(cr, 0, 0, e.width, 48);
  cairo_fill(cr);
  Source(cr, kAccentDark);
  cairo_rectangle(cr, 0, 47, e.width, 1);
  cairo_fill(cr);
  // Video panes (main and sub view).
  Frame(cr, 6, 91, 616, 356, kPane);
  Frame(cr, 629, 91, 464, 265, kPane);
  // The recordings list's area stays plain.
  Source(cr, 0x15181C);
  cairo_rectangle(cr, 627, 420, 468, 262);
  cairo_fill(cr);
  // Control panel under the main view.
  Source(cr, 0x2A3038);
  // Two divider lines across the control panel, filled together.
  cairo_rectangle(cr, 6, 452, 616, 1);
  cairo_rectangle(cr, 6, 530, 616, 1);
  cairo_fill(cr);
  // The G-sensor graph's frame.
  Source(cr, kFrame);
  // A 402x47 frame around a 400x45 pane, one pixel on each side.
  cairo_rectangle(cr, 3, 579, 402, 47);
  cairo_fill(cr);
  Source(cr, kPane);
  cairo_rectangle(cr, 4, 580, 400, 45);
  cairo_fill(cr);
  // Bottom edge.
  Source(cr, kAccentDark);
  cairo_rectangle(cr, 0, e.height - 2, e.width, 2);
  cairo_fill(cr);
}

void DrawFifth(cairo_t* cr, const SkinEntry& e) {
  Source(cr, kBg);
  cairo_paint(cr);
  Source(cr, kTopBar);
  cairo_rectangle(cr, 0, 0, e.width, 48);
  cairo_fill(cr);
  // Caption left-aligned 14 pixels in, centred in the 48-pixel top bar.
  Text(cr, "CH5", LANG_EN, 16, true, 14, 0, 60, 48, kText, false);
  // Black under the two window buttons (they serve both keys).
  Source(cr, 0x000000);
  // The 100-pixel right corner is pure black to match the black ground drawn behind the window
  // buttons.
  cairo_rectangle(cr, e.width - 100, 0, 100, 48);
  cairo_fill(cr);
  // The single pane fills the rest, 4 pixels in from each side and starting under the bar.
  Frame(cr, 4, 52, e.width - 8, e.height - 56, kPane);
}

void DrawBar(cairo_t* cr, const SkinEntry& e) {
  static const unsigned colors[] = {0x2E8BEA, 0x9B59D0, 0xE5484D, 0x3DBE6B};
  // The low two bits of e.symbol pick one of four colours, so symbol 5 gives the second colour.
  Source(cr, colors[e.symbol & 3]);
  cairo_paint(cr);
}

void DrawIcon(cairo_t* cr, int size) {
  // The icon is drawn in 48-unit coordinates and scaled, so 16 pixels gives a scale of 1/3 and
  // every size keeps the same shape.
  const double s = size / 48.0;
  cairo_scale(cr, s, s);
  RoundRect(cr, 2, 2, 44, 44, 9);
  Source(cr, kAccent);
  cairo_fill(cr);
  Source(cr, 0xFFFFFF);
  cairo_set_line_width(cr, 6);
  cairo_move_to(cr, 12, 12);
  cairo_line_to(cr, 24, 36);
  cairo_line_to(cr, 36, 12);
  cairo_stroke(cr);
}

// ---------------------------------------------------------------------------
// Keys

// Turns the drawn ARGB picture into the final opaque art with its key.
void ApplyKey(cairo_surface_t* surface, ESkinKey key) {
  // Cairo must flush pending drawing before the pixels are read directly; each ARGB32 pixel is a
  // native 32-bit word with alpha in the top byte and premultiplied colour below it.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < h; ++y) {
    // Rows are stride bytes apart, which may be more than 4 * w.
    uint32_t* row = reinterpret_cast<uint32_t*>(data + (size_t)y * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24;
      // Unpremultiplied colour.
      unsigned r = 0, g = 0, b = 0;
      if (a) {
        // Undoes premultiplication, e.g. alpha 128 with a stored red of 64 gives 64 * 255 / 128 =
        // 127; min clamps rounding above 255.
        r = std::min(255u, ((p >> 16) & 0xFF) * 255 / a);
        g = std::min(255u, ((p >> 8) & 0xFF) * 255 / a);
        b = std::min(255u, (p & 0xFF) * 255 / a);
      }
      uint32_t out;
      switch (key) {
        case SKIN_MAGENTA:
        case SKIN_PIXEL00:
          // No blending into the key: a pixel is art or key, never between.
          out = a >= 128 ? (r << 16 | g << 8 | b) : 0xFF00FF;
          // An art pixel that is exactly magenta is nudged to 0xFE00FE so it is not taken for the
          // key.
          if (a >= 128 && out == 0xFF00FF) out = 0xFE00FE;
          break;
        case SKIN_BLACK:
        case SKIN_BOTH:
          // The art paints its black ground first and draws no black shape:
          // edges may darken towards the ground, only the ground is pure black.
          out = p & 0xFFFFFF;
          break;
        default:
          // Any other key is handled as the black key.
          out = p & 0xFFFFFF;
          break;
      }
      // Every output pixel is made opaque, and mark_dirty tells cairo its data was changed
      // directly.
      row[x] = 0xFF000000u | out;
    }
  }
  cairo_surface_mark_dirty(surface);
}

void DrawArt(cairo_t* cr, const SkinEntry& e) {
  // An art kind not listed draws nothing, leaving the surface transparent for ApplyKey.
  switch (e.art) {
    case ART_PLAYBACK: DrawPlayback(cr, e); break;
    case ART_WINDOW: DrawWindowButton(cr, e); break;
    case ART_MIRROR: DrawMirror(cr, e); break;
    case ART_MIRROR_LABEL: DrawMirrorLabel(cr, e); break;
    case ART_BRIGHTNESS: DrawBrightness(cr, e); break;
    case ART_DOWNCH: DrawDownCh(cr, e); break;
    case ART_VIEW: DrawView(cr, e); break;
    case ART_CHECK: DrawCheck(cr, e); break;
    case ART_MUTE: DrawMute(cr, e); break;
    case ART_LABEL: DrawLabel(cr, e); break;
    case ART_CHANNEL: DrawChannel(cr, e); break;
    case ART_THUMB: DrawThumb(cr, e); break;
    case ART_LOGO: DrawLogo(cr, e); break;
    case ART_MAIN: DrawMain(cr, e); break;
    case ART_FIFTH: DrawFifth(cr, e); break;
    case ART_BAR: DrawBar(cr, e); break;
  }
}

cairo_surface_t* Render(const SkinEntry& e) {
  // A new image surface starts fully transparent, so any pixel the art does not touch has alpha 0;
  // width and height come straight from the table entry.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width, e.height);
  cairo_t* cr = cairo_create(surface);
  DrawArt(cr, e);
  // The context is destroyed before the pixels are rewritten so all drawing is finished; the
  // caller owns and destroys the returned surface.
  cairo_destroy(cr);
  ApplyKey(surface, e.key);
  return surface;
}

// Cairo's PNG writer calls this once per chunk; each chunk is appended to the vector passed as
// closure, and success is always reported.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> Png(cairo_surface_t* surface) {
  std::vector<unsigned char> png;
  if (cairo_surface_write_to_png_stream(surface, Collect, &png) != CAIRO_STATUS_SUCCESS) {
    Fail("cannot encode a PNG");
  }
  return png;
}

// Writes the PNG as a byte array called name, in decimal, 20 bytes per line; the trailing comma
// after the last byte is valid in C++.
void Emit(FILE* out, const std::string& name, const std::vector<unsigned char>& png) {
  fprintf(out, "const unsigned char %s[] = {", name.c_str());
  for (size_t i = 0; i < png.size(); ++i) {
    if (i % 20 == 0) fputs("\n  ", out);
    fprintf(out, "%u,", png[i]);
  }
  fputs("\n};\n", out);
}

}  // namespace

// Writes the generated source to OUTPUT.tmp and renames it over OUTPUT only when everything
// succeeded, so a Fail on the way leaves OUTPUT as it was; bitmaps are rendered and encoded one at
// a time in table order, each surface freed before the next.
int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: vantel-skingen OUTPUT.cpp");
  const std::string path = argv[1];
  const std::string temp = path + ".tmp";
  FILE* out = fopen(temp.c_str(), "w");
  if (!out) Fail("cannot write " + temp);
  fputs("// Generated by vantel-skingen from skintable.cpp: the skin as PNGs.\n", out);
  fputs("#include <cstddef>\n\nnamespace {\n\n", out);
  for (size_t i = 0; i < g_skinTableSize; ++i) {
    const SkinEntry& e = g_skinTable[i];
    cairo_surface_t* surface = Render(e);
    // Each array is named after its bitmap id, so kBitmaps below can refer to it by the same id.
    Emit(out, "kPng" + std::to_string(e.id), Png(surface));
    cairo_surface_destroy(surface);
  }
  // Icons are drawn at each size in kSkinIconSizes with no key applied, so they keep their
  // transparency.
  for (int size : kSkinIconSizes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    DrawIcon(cr, size);
    cairo_destroy(cr);
    Emit(out, "kIcon" + std::to_string(size), Png(surface));
    cairo_surface_destroy(surface);
  }
  // Embedded pairs an id with its array and size; kIcons reuses the id field for the icon's pixel
  // size.
  fputs("\nstruct Embedded {\n  unsigned id;\n  const unsigned char* png;\n  size_t size;\n};\n\n", out);
  fputs("const Embedded kBitmaps[] = {\n", out);
  for (size_t i = 0; i < g_skinTableSize; ++i) {
    fprintf(out, "    {%u, kPng%u, sizeof(kPng%u)},\n", g_skinTable[i].id, g_skinTable[i].id,
            g_skinTable[i].id);
  }
  fputs("};\n\nconst Embedded kIcons[] = {\n", out);
  for (int size : kSkinIconSizes) fprintf(out, "    {%d, kIcon%d, sizeof(kIcon%d)},\n", size, size, size);
  fputs("};\n\n}  // namespace\n\n", out);
  // The generated lookups scan their table linearly, return the first entry with the id and set
  // the outputs only when they find one.
  fputs(
      "bool SkinBitmapPng(unsigned id, const unsigned char** png, size_t* size) {\n"
      "  for (const Embedded& e : kBitmaps) {\n"
      "    if (e.id == id) {\n"
      "      *png = e.png;\n"
      "      *size = e.size;\n"
      "      return true;\n"
      "    }\n"
      "  }\n"
      "  return false;\n"
      "}\n\n"
      "bool SkinIconPng(int pixels, const unsigned char** png, size_t* size) {\n"
      "  for (const Embedded& e : kIcons) {\n"
      "    if ((int)e.id == pixels) {\n"
      "      *png = e.png;\n"
      "      *size = e.size;\n"
      "      return true;\n"
      "    }\n"
      "  }\n"
      "  return false;\n"
      "}\n",
      out);
  // fclose is checked because buffered writes may only fail there; rename then replaces OUTPUT in
  // one step, the temporary file being in the same folder.
  if (fclose(out) != 0 || rename(temp.c_str(), path.c_str()) != 0) Fail("cannot write " + path);
  return 0;
}
