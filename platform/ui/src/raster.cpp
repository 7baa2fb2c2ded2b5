/*
 * Software drawing on 32-bit BGRA pixel arrays (RasterView), PNG bitmap resources decoded through
 * cairo and cached by id, a table of system colours, and the CDC context that draws into a
 * selected CBitmap. A CBitmap owns its pixels. CDC::SelectObject keeps a view of them, and every
 * CDC drawing call passes that view to the Raster functions here or, for text, to pango-cairo
 * writing straight into the same buffer. Without a selected bitmap the view is empty and drawing
 * does nothing. The resource table (mutex-guarded) and the colour arrays are process-wide state.
 */
#include "platform/raster.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Monochrome pixels use the same 32-bit format, held as opaque black (0) or opaque white (1).
constexpr uint32_t kMono0 = 0xFF000000u;
constexpr uint32_t kMono1 = 0xFFFFFFFFu;

// The source pixel as the target sees it.
inline uint32_t Convert(uint32_t px, bool sourceMono, bool targetMono, uint32_t text,
                        uint32_t bk, uint32_t sourceBk) {
  // Same kind on both sides: unchanged. Mono to colour: a white pixel takes the target's
  // background colour, a black one its text colour. Colour to mono: a pixel equal to the source's
  // background becomes white, any other black. Example: with source background 0xFFFFFF, pixel
  // 0xFF123456 becomes kMono0.
  if (sourceMono == targetMono) return px;
  if (sourceMono) return (px & 0xFFFFFFu) ? bk : text;
  return ((px & 0xFFFFFFu) == (sourceBk & 0xFFFFFFu)) ? kMono1 : kMono0;
}

// Alpha is forced opaque after each operation; an unrecognised rop acts as a plain copy. Example:
// SRCAND of 0xFF00FF00 and 0xFF0000FF gives 0xFF000000.
inline uint32_t Combine(uint32_t d, uint32_t s, DWORD rop) {
  switch (rop) {
    case SRCAND: return (d & s) | 0xFF000000u;
    case SRCPAINT: return (d | s) | 0xFF000000u;
    case SRCINVERT: return (d ^ s) | 0xFF000000u;
    case NOTSRCCOPY: return ~s | 0xFF000000u;
    default: return s | 0xFF000000u;
  }
}

// Holds the conversion colours once per blit, so the per-pixel loops pass no colour arguments.
struct Converter {
  bool sourceMono, targetMono;
  uint32_t text, bk, sourceBk;
  uint32_t operator()(uint32_t px) const {
    return Convert(px, sourceMono, targetMono, text, bk, sourceBk);
  }
};

Converter MakeConverter(const RasterView& target, const RasterView& source,
                        const RasterColors& colors) {
  return {source.mono, target.mono, ColorToBgra(colors.targetText), ColorToBgra(colors.targetBk),
          ColorToBgra(colors.sourceBk)};
}

}  // namespace

// Copies a w×h block from source (sx, sy) to target (x, y), clipped on both sides and combined by
// rop. Invalid views or empty sizes draw nothing.
void RasterBlt(const RasterView& target, int x, int y, int w, int h, const RasterView& source,
               int sx, int sy, DWORD rop, const RasterColors& colors) {
  if (!target.pixels || !source.pixels || w <= 0 || h <= 0) return;
  // Clip against the source, then the target, moving both origins together.
  auto clip = [&](int& pos, int& spos, int& len, int tsize, int ssize) {
    // Example: x=0, sx=-3, w=10 becomes x=3, sx=0, w=7. The min then trims the length to whatever
    // both pictures still have room for.
    if (spos < 0) { pos -= spos; len += spos; spos = 0; }
    if (pos < 0) { spos -= pos; len += pos; pos = 0; }
    len = std::min({len, tsize - pos, ssize - spos});
  };
  clip(x, sx, w, target.width, source.width);
  clip(y, sy, h, target.height, source.height);
  if (w <= 0 || h <= 0) return;
  const Converter conv = MakeConverter(target, source, colors);
  for (int row = 0; row < h; ++row) {
    uint32_t* d = target.Row(y + row) + x;
    const uint32_t* s = source.Row(sy + row) + sx;
    // When kinds match and the op is a copy, rows are moved whole. memmove allows source and
    // target to overlap in one buffer, and d == s means nothing moves.
    if (rop == SRCCOPY && source.mono == target.mono && d != s) {
      std::memmove(d, s, (size_t)w * 4);
      for (int i = 0; i < w; ++i) d[i] |= 0xFF000000u;
      continue;
    }
    for (int i = 0; i < w; ++i) d[i] = Combine(d[i], conv(s[i]), rop);
  }
}

// Nearest-neighbour scaling of a sw×sh source block onto a w×h target block. Only the target is
// clipped, and target pixels whose source falls outside the source picture stay unchanged.
void RasterStretchBlt(const RasterView& target, int x, int y, int w, int h,
                      const RasterView& source, int sx, int sy, int sw, int sh, DWORD rop,
                      const RasterColors& colors) {
  if (!target.pixels || !source.pixels || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  const Converter conv = MakeConverter(target, source, colors);
  const int x0 = std::max(x, 0), x1 = std::min(x + w, target.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, target.height);
  if (x1 <= x0 || y1 <= y0) return;
  // The source column of each target column, worked out once (-1: none).
  std::vector<int> columns(x1 - x0);
  for (int tx = x0; tx < x1; ++tx) {
    // The 64-bit product cannot overflow. Example: w=4, sw=2 maps offsets 0,1,2,3 to source
    // columns sx+0, sx+0, sx+1, sx+1.
    const int srcX = sx + (int)((int64_t)(tx - x) * sw / w);
    columns[tx - x0] = srcX >= 0 && srcX < source.width ? srcX : -1;
  }
  const bool plainCopy = rop == SRCCOPY && source.mono == target.mono;
  for (int ty = y0; ty < y1; ++ty) {
    const int srcY = sy + (int)((int64_t)(ty - y) * sh / h);
    if (srcY < 0 || srcY >= source.height) continue;
    uint32_t* d = target.Row(ty) + x0;
    const uint32_t* s = source.Row(srcY);
    if (plainCopy) {
      for (int i = 0; i < x1 - x0; ++i) {
        if (columns[i] >= 0) d[i] = s[columns[i]] | 0xFF000000u;
      }
      continue;
    }
    for (int i = 0; i < x1 - x0; ++i) {
      if (columns[i] >= 0) d[i] = Combine(d[i], conv(s[columns[i]]), rop);
    }
  }
}

// Repeats the source from rect's top-left corner, cutting the last tile of each row and column to
// rect. Example: a 16-wide source over left=0, right=40 gives tiles at 0, 16 and 32, 16, 16 and 8
// wide. RasterBlt clips against the target.
void RasterTile(const RasterView& target, const RECT& rect, const RasterView& source) {
  if (source.width <= 0 || source.height <= 0) return;
  for (int ty = rect.top; ty < rect.bottom; ty += source.height) {
    for (int tx = rect.left; tx < rect.right; tx += source.width) {
      const int w = std::min(source.width, (int)rect.right - tx);
      const int h = std::min(source.height, (int)rect.bottom - ty);
      RasterBlt(target, tx, ty, w, h, source, 0, 0, SRCCOPY);
    }
  }
}

// A mono target gets black only for colour 0 and white otherwise. The rect is clipped to the
// picture.
void RasterFill(const RasterView& target, const RECT& rect, COLORREF color) {
  if (!target.pixels) return;
  const uint32_t px = target.mono ? ((color & 0xFFFFFF) ? kMono1 : kMono0) : ColorToBgra(color);
  const int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, target.width);
  const int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, target.height);
  // std::max(x0, x1) keeps the range from running backwards when the rect lies wholly left or
  // right of the picture.
  for (int y = y0; y < y1; ++y) std::fill(target.Row(y) + x0, target.Row(y) + std::max(x0, x1), px);
}

// A width above 1 fills a width×width square around (x, y). Example: x=10, width 3 covers 9..11;
// width 4 covers 8..11, one extra pixel on the left.
void RasterDot(const RasterView& target, int x, int y, COLORREF color, int width) {
  if (width <= 1) {
    if (target.Contains(x, y)) target.Row(y)[x] = ColorToBgra(color);
    return;
  }
  const int left = x - width / 2, top = y - width / 2;
  RasterFill(target, RECT{left, top, left + width, top + width}, color);
}

// Draws from (x0, y0) toward (x1, y1) with width-sized dots. A zero-length line draws nothing.
void RasterLine(const RasterView& target, int x0, int y0, int x1, int y1, COLORREF color,
                int width) {
  if (!target.pixels || (x0 == x1 && y0 == y1)) return;
  // Far ends are first cut to a box around the picture, so a line a billion
  // pixels long costs no more than one across the picture.
  const double margin = width + 2.0;
  const double minX = -margin, minY = -margin;
  const double maxX = target.width + margin, maxY = target.height + margin;
  double t0 = 0, t1 = 1;
  const double dx = (double)x1 - x0, dy = (double)y1 - y0;
  // Parametric clipping of the line against one edge of the box. p is the line's movement across
  // that edge and q is the room left. p < 0 crosses inward and raises t0, p > 0 crosses outward
  // and lowers t1. A line parallel to the edge (p == 0) is kept only when it lies on the inner
  // side. When t0 passes t1 nothing is left.
  auto cut = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
    return true;
  };
  if (!cut(-dx, x0 - minX) || !cut(dx, maxX - x0) || !cut(-dy, y0 - minY) || !cut(dy, maxY - y0)) {
    return;
  }
  // Ends move only when the box actually cut them, so lines inside the box keep their exact
  // integer ends.
  int64_t x = t0 > 0 ? (int64_t)std::lround(x0 + t0 * dx) : x0;
  int64_t y = t0 > 0 ? (int64_t)std::lround(y0 + t0 * dy) : y0;
  const int64_t ex = t1 < 1 ? (int64_t)std::lround(x0 + t1 * dx) : x1;
  const int64_t ey = t1 < 1 ? (int64_t)std::lround(y0 + t1 * dy) : y1;
  // Bresenham; the end pixel is left out, as GDI does.
  const int64_t adx = std::abs(ex - x), ady = -std::abs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  int64_t err = adx + ady;
  // The step count is the longer axis, so (ex, ey) itself is never drawn. Example: (0,0) to (3,1)
  // draws (0,0), (1,0), (2,1).
  for (int64_t steps = std::max(adx, -ady); steps > 0; --steps) {
    RasterDot(target, (int)x, (int)y, color, width);
    const int64_t e2 = 2 * err;
    if (e2 >= ady) { err += ady; x += sx; }
    if (e2 <= adx) { err += adx; y += sy; }
  }
  // A line cut short of its end still covers its last pixel inside the box.
  if (t1 < 1) RasterDot(target, (int)x, (int)y, color, width);
}

// Dotted focus frame: only pixels with x+y even are inverted, and alpha is left alone, so a second
// call on the same rect undoes the first.
void RasterXorFocusRect(const RasterView& target, const RECT& rect) {
  if (!target.pixels || rect.right <= rect.left || rect.bottom <= rect.top) return;
  auto invert = [&](int x, int y) {
    if (((x + y) & 1) == 0 && target.Contains(x, y)) target.Row(y)[x] ^= 0x00FFFFFFu;
  };
  for (int x = rect.left; x < rect.right; ++x) {
    invert(x, rect.top);
    // For a one-row or one-column rect the opposite edge is the same pixels; inverting them twice
    // would cancel out.
    if (rect.bottom - 1 > rect.top) invert(x, rect.bottom - 1);
  }
  for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
    invert(rect.left, y);
    if (rect.right - 1 > rect.left) invert(rect.right - 1, y);
  }
}

// Lists the pixels differing from excluded as one-pixel-tall runs, left to right and then top to
// bottom. Example: a row "e e A A e B" yields runs x 2..4 and 5..6. Alpha is ignored when
// comparing.
std::vector<RECT> RasterMaskRuns(const RasterView& source, COLORREF excluded) {
  std::vector<RECT> runs;
  if (!source.pixels) return runs;
  const uint32_t ex = ColorToBgra(excluded) & 0xFFFFFFu;
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* row = source.Row(y);
    int x = 0;
    while (x < source.width) {
      while (x < source.width && (row[x] & 0xFFFFFFu) == ex) ++x;
      if (x >= source.width) break;
      const int start = x;
      while (x < source.width && (row[x] & 0xFFFFFFu) != ex) ++x;
      runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  return runs;
}

// ---------------------------------------------------------------------------
// Resources and bitmaps

namespace {

// A decoded picture, shared read-only between the cache and loads.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Lookups are tried in registration order; the cache maps each id to its first successful decode;
// the mutex guards both.
struct ResourceTable {
  std::mutex mutex;
  std::vector<BitmapResourceLookup> lookups;
  std::map<UINT, std::shared_ptr<const Decoded>> cache;
};

ResourceTable& Resources() {
  static ResourceTable table;
  return table;
}

// An in-memory stream read by cairo in chunks.
struct PngReader {
  const unsigned char* data;
  size_t size, pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Comparing the remaining bytes rather than pos + length cannot overflow. A short read fails the
  // decode.
  if (reader->size - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Returns null when cairo cannot read the PNG or gives a format other than ARGB32 or RGB24.
std::shared_ptr<const Decoded> Decode(const unsigned char* png, size_t size) {
  PngReader reader{png, size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  std::shared_ptr<Decoded> result;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
      result = std::make_shared<Decoded>();
      result->width = cairo_image_surface_get_width(surface);
      result->height = cairo_image_surface_get_height(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      result->pixels.resize((size_t)result->width * result->height);
      for (int y = 0; y < result->height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (size_t)y * stride);
        // The art is opaque; whatever alpha a PNG carries, the pixel counts whole.
        for (int x = 0; x < result->width; ++x) {
          result->pixels[(size_t)y * result->width + x] = row[x] | 0xFF000000u;
        }
      }
    }
  }
  cairo_surface_destroy(surface);
  return result;
}

}  // namespace

// Registering the same lookup again has no effect.
void RegisterBitmapResources(BitmapResourceLookup lookup) {
  ResourceTable& table = Resources();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (std::find(table.lookups.begin(), table.lookups.end(), lookup) == table.lookups.end()) {
    table.lookups.push_back(lookup);
  }
}

// The previous contents go first, so a failed load leaves the bitmap empty.
BOOL CBitmap::LoadBitmap(UINT id) {
  DeleteObject();
  std::shared_ptr<const Decoded> decoded;
  {
    ResourceTable& table = Resources();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.cache.find(id);
    if (it != table.cache.end()) {
      decoded = it->second;
    } else {
      // The first lookup that answers with data decides: when its PNG fails to decode, later
      // lookups are not tried. Failures are not cached, so they are retried on each load.
      for (BitmapResourceLookup lookup : table.lookups) {
        const unsigned char* png = nullptr;
        size_t size = 0;
        if (lookup(id, &png, &size) && png) {
          decoded = Decode(png, size);
          break;
        }
      }
      if (decoded) table.cache[id] = decoded;
    }
  }
  if (!decoded || decoded->width <= 0 || decoded->height <= 0) return FALSE;
  m_width = decoded->width;
  m_height = decoded->height;
  m_pixels = decoded->pixels;  // a copy: building a mask changes the bitmap
  m_mono = false;
  m_loaded = true;
  return TRUE;
}

// New pixels are opaque black; mono marks them as monochrome for blits and text.
BOOL CBitmap::CreateBitmap(int width, int height, bool mono) {
  DeleteObject();
  if (width <= 0 || height <= 0) return FALSE;
  m_width = width;
  m_height = height;
  m_mono = mono;
  m_pixels.assign((size_t)width * height, 0xFF000000u);
  m_loaded = true;
  return TRUE;
}

// Returns whether anything was loaded; shrink_to_fit also releases the memory.
BOOL CBitmap::DeleteObject() {
  const BOOL had = m_loaded;
  m_loaded = false;
  m_mono = false;
  m_width = m_height = 0;
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  return had;
}

int CBitmap::GetBitmap(BITMAP* bitmap) const {
  if (!m_loaded || !bitmap) return 0;
  *bitmap = BITMAP{0, m_width, m_height, m_width * 4, 1, (WORD)(m_mono ? 1 : 32), nullptr};
  return (int)sizeof(BITMAP);
}

// The view points into m_pixels, with stride equal to width. An unloaded bitmap gives an empty
// view.
RasterView CBitmap::View() {
  RasterView view;
  if (!m_loaded) return view;
  view.pixels = m_pixels.data();
  view.width = m_width;
  view.height = m_height;
  view.stride = m_width;
  view.mono = m_mono;
  return view;
}

COLORREF CBitmap::GetPixel(int x, int y) const {
  // Returns 0xFFFFFFFF outside the bitmap or when nothing is loaded.
  if (!m_loaded || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0xFFFFFFFFu;
  return BgraToColor(m_pixels[(size_t)y * m_width + x]);
}

// ---------------------------------------------------------------------------
// System colours

namespace {

// 32 slots. The set flags tell a colour set to black from one never set.
COLORREF g_sysColors[32] = {};
bool g_sysColorsSet[32] = {};

// Fallback colours for slots never set; unlisted indices are black.
COLORREF ClassicSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    default: return RGB(0, 0, 0);
  }
}

}  // namespace

DWORD GetSysColor(int index) {
  // Indices outside 0..31 read as 0 and are ignored when set.
  if (index < 0 || index >= 32) return 0;
  return g_sysColorsSet[index] ? g_sysColors[index] : ClassicSysColor(index);
}

void SetSysColor(int index, COLORREF color) {
  if (index < 0 || index >= 32) return;
  g_sysColors[index] = color & 0xFFFFFF;
  g_sysColorsSet[index] = true;
}

// ---------------------------------------------------------------------------
// CDC

std::string MapFontFaceUtf8(const std::string& face) {
  // Two Korean face names are swapped for other families before pango sees them; other names pass
  // through.
  if (face == "굴림체") return "NanumGothicCoding";
  if (face == "돋움") return "NanumGothic";
  return face;
}

// Returns the previously selected bitmap. Selecting null empties the surface, so later drawing
// does nothing.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* previous = m_selected;
  m_selected = bitmap;
  m_surface = bitmap ? bitmap->View() : RasterView();
  return previous;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF old = m_text;
  // The top byte is dropped; the old value is returned for restoring.
  m_text = color & 0xFFFFFF;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF old = m_bk;
  m_bk = color & 0xFFFFFF;
  return old;
}

int CDC::SetBkMode(int mode) {
  const int old = m_bkMode;
  m_bkMode = mode;
  return old;
}

void CDC::SetPen(COLORREF color, int width) {
  m_pen = true;
  m_penColor = color & 0xFFFFFF;
  // Widths below 1 become 1.
  m_penWidth = width < 1 ? 1 : width;
}
void CDC::SetNullPen() { m_pen = false; }
void CDC::SetBrush(COLORREF color) {
  m_brush = true;
  m_brushColor = color & 0xFFFFFF;
}
void CDC::SetNullBrush() { m_brush = false; }

void CDC::FillSolidRect(const RECT& rect, COLORREF color) { RasterFill(m_surface, rect, color); }

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  RasterFill(m_surface, RECT{x, y, x + w, y + h}, color);
}

// A one-pixel border in color, whatever the pen. Corner pixels are simply filled twice.
void CDC::FrameRect(const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  RasterFill(m_surface, RECT{r.left, r.top, r.right, r.top + 1}, color);
  RasterFill(m_surface, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  RasterFill(m_surface, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  RasterFill(m_surface, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

// The brush fills the whole rect, then the pen draws its full width inside the rect's edges.
void CDC::Rectangle(const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (m_brush) RasterFill(m_surface, r, m_brushColor);
  if (!m_pen) return;
  const int w = m_penWidth;
  RasterFill(m_surface, RECT{r.left, r.top, r.right, r.top + w}, m_penColor);
  RasterFill(m_surface, RECT{r.left, r.bottom - w, r.right, r.bottom}, m_penColor);
  RasterFill(m_surface, RECT{r.left, r.top, r.left + w, r.bottom}, m_penColor);
  RasterFill(m_surface, RECT{r.right - w, r.top, r.right, r.bottom}, m_penColor);
}

void CDC::MoveTo(int x, int y) { m_current = POINT{x, y}; }

// The current point moves even with the null pen, so a later LineTo starts here.
void CDC::LineTo(int x, int y) {
  if (m_pen) RasterLine(m_surface, m_current.x, m_current.y, x, y, m_penColor, m_penWidth);
  m_current = POINT{x, y};
}

void CDC::Dot(int x, int y) {
  if (m_pen) RasterDot(m_surface, x, y, m_penColor, m_penWidth);
}

// BDR_RAISEDOUTER picks the raised colours, and any other edge value the sunken ones, for both
// rings.
void CDC::DrawEdge(const RECT& rect, UINT edge, UINT flags) {
  // Outer ring first, then the inner one a pixel inside it.
  const bool raised = (edge & BDR_RAISEDOUTER) != 0;
  struct Ring {
    COLORREF topLeft, bottomRight;
  };
  const Ring rings[2] = {
      raised ? Ring{GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)}
             : Ring{GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)},
      raised ? Ring{GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)}
             : Ring{GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)},
  };
  RECT r = rect;
  for (const Ring& ring : rings) {
    if (r.right <= r.left || r.bottom <= r.top) break;
    // Bottom and right run full length, top and left stop one pixel short, so the shared corners
    // take the bottom-right colour. Example: for (0,0,10,10) the top row covers x 0..8 and the
    // right column x=9 covers y 0..9.
    if (flags & BF_BOTTOM) RasterFill(m_surface, RECT{r.left, r.bottom - 1, r.right, r.bottom}, ring.bottomRight);
    if (flags & BF_RIGHT) RasterFill(m_surface, RECT{r.right - 1, r.top, r.right, r.bottom}, ring.bottomRight);
    if (flags & BF_TOP) RasterFill(m_surface, RECT{r.left, r.top, r.right - 1, r.top + 1}, ring.topLeft);
    if (flags & BF_LEFT) RasterFill(m_surface, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, ring.topLeft);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
}

void CDC::DrawFocusRect(const RECT& rect) { RasterXorFocusRect(m_surface, rect); }

namespace {

// The pango face of a context font: the mapped family, its pixel height and weight.
void SetLayoutFont(PangoLayout* layout, const FontSpec& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, MapFontFaceUtf8(font.face).c_str());
  pango_font_description_set_absolute_size(
      desc, (double)std::max(1, std::abs(font.pixelHeight)) * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.weight >= 600 ? PANGO_WEIGHT_BOLD
                                                              : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
}

}  // namespace

// Returns the logical width and height of the text in the context's font.
SIZE CDC::GetTextExtent(const std::string& text) const {
  // Measured on a scratch image surface, so that the font options match DrawText's.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  SetLayoutFont(layout, m_font);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return SIZE{logical.width, logical.height};
}

// Draws text into rect with alignment flags and returns its height, or 0 when nothing is drawn (no
// surface, a mono surface or an empty rect).
int CDC::DrawText(const std::string& text, const RECT& rect, UINT format) {
  if (!m_surface.pixels || m_surface.mono || rect.right <= rect.left || rect.bottom <= rect.top) {
    return 0;
  }
  std::string shown;
  if (format & DT_NOPREFIX) {
    shown = text;
  } else {
    // Prefix marks are dropped: "Sa&ve" shows "Save" and "&&" shows one "&". A trailing "&" stays.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&x" -> x, "&&" -> &
      shown += text[i];
    }
  }
  // cairo writes straight into the selected bitmap's pixels; the stride is given in bytes.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(m_surface.pixels), CAIRO_FORMAT_RGB24, m_surface.width,
      m_surface.height, m_surface.stride * 4);
  cairo_t* cr = cairo_create(surface);
  // Clipping to rect keeps the text and its background inside the box.
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  SetLayoutFont(layout, m_font);
  if (format & DT_SINGLELINE) {
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::replace(shown.begin(), shown.end(), '\r', ' ');
  }
  pango_layout_set_text(layout, shown.c_str(), -1);
  const int boxW = rect.right - rect.left, boxH = rect.bottom - rect.top;
  // Limiting the layout to the box width makes pango cut the text with an ellipsis.
  if (format & DT_END_ELLIPSIS) {
    pango_layout_set_width(layout, boxW * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  int textW = 0, textH = 0;
  pango_layout_get_pixel_size(layout, &textW, &textH);
  // An ellipsized layout reports its set width; measure the ink of the lines instead.
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  textW = logical.width;
  int x = rect.left, y = rect.top;
  // Example: boxW 100 and textW 40 under DT_CENTER give x = rect.left + 30. Vertical placement
  // applies only to single lines.
  if (format & DT_CENTER) x = rect.left + (boxW - textW) / 2;
  else if (format & DT_RIGHT) x = rect.right - textW;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect.top + (boxH - textH) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect.bottom - textH;
  // OPAQUE fills only the text's own box, not the whole rect.
  if (m_bkMode == OPAQUE) {
    cairo_set_source_rgb(cr, GetRValue(m_bk) / 255.0, GetGValue(m_bk) / 255.0,
                         GetBValue(m_bk) / 255.0);
    cairo_rectangle(cr, x, y, textW, textH);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, GetRValue(m_text) / 255.0, GetGValue(m_text) / 255.0,
                       GetBValue(m_text) / 255.0);
  // Subtracting logical.x lines the text's logical left edge up with x.
  cairo_move_to(cr, x - logical.x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // cairo leaves the unused byte of RGB24 as it likes; the buffer stays opaque.
  const int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, m_surface.width);
  const int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, m_surface.height);
  for (int row = y0; row < y1; ++row) {
    uint32_t* p = m_surface.Row(row);
    for (int col = x0; col < x1; ++col) p[col] |= 0xFF000000u;
  }
  return textH;
}

// The target's text and background colours come from this context; the source background is white
// when there is no source.
RasterColors CDC::ColorsFor(const CDC* source) const {
  RasterColors colors;
  colors.targetText = m_text;
  colors.targetBk = m_bk;
  colors.sourceBk = source ? source->m_bk : 0xFFFFFF;
  return colors;
}

// FALSE when either context has no bitmap selected; otherwise the blit is done and TRUE returned.
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop) {
  if (!source || !m_surface.pixels || !source->m_surface.pixels) return FALSE;
  RasterBlt(m_surface, x, y, w, h, source->m_surface, sx, sy, rop, ColorsFor(source));
  return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh,
                     DWORD rop) {
  if (!source || !m_surface.pixels || !source->m_surface.pixels) return FALSE;
  RasterStretchBlt(m_surface, x, y, w, h, source->m_surface, sx, sy, sw, sh, rop,
                   ColorsFor(source));
  return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
  // Returns 0xFFFFFFFF outside the selected bitmap or with none selected.
  if (!m_surface.Contains(x, y)) return 0xFFFFFFFFu;
  return BgraToColor(m_surface.Row(y)[x]);
}

void CDC::SetPixel(int x, int y, COLORREF color) {
  if (m_surface.Contains(x, y)) m_surface.Row(y)[x] = ColorToBgra(color);
}
