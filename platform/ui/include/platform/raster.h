// Raster work in software, without a display: the widgets compose their
// pictures in plain BGRA buffers with the Windows raster operations (which
// wxGTK's cairo drawing does not have) and hand the result to the toolkit in
// one piece.
//
// Pixels are 32-bit values 0xAARRGGBB (blue, green, red, alpha in memory);
// alpha stays 0xFF. A monochrome surface holds only 0xFF000000 (bit 0, black)
// and 0xFFFFFFFF (bit 1, white).
//
// Colour conversions follow the Windows rules:
//  - colour to monochrome: a pixel equal to the source context's background
//    colour becomes 1 (white), every other pixel 0;
//  - monochrome to colour: 0 becomes the target context's text colour and 1
//    its background colour.
// Every copy is clipped to both surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/colorref.h"
#include "platform/win32.h"

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u

// A view of pixels owned elsewhere.
struct RasterView {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // pixels a row
  bool mono = false;

  uint32_t* Row(int y) const { return pixels + (size_t)y * stride; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The colours a combine needs from the two contexts.
struct RasterColors {
  COLORREF targetText = 0x000000;  // mono 0 -> this colour
  COLORREF targetBk = 0xFFFFFF;    // mono 1 -> this colour
  COLORREF sourceBk = 0xFFFFFF;    // colour -> mono: this colour -> 1
};

// Combines the source rectangle (sx, sy, w, h) into the target at (x, y).
// Known operations: SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, NOTSRCCOPY; any
// other acts as SRCCOPY.
void RasterBlt(const RasterView& target, int x, int y, int w, int h, const RasterView& source,
               int sx, int sy, DWORD rop, const RasterColors& colors = RasterColors());
// Nearest-neighbour stretch of the source rectangle onto the target
// rectangle: target pixel i takes source pixel sx + i * sw / w.
void RasterStretchBlt(const RasterView& target, int x, int y, int w, int h,
                      const RasterView& source, int sx, int sy, int sw, int sh, DWORD rop,
                      const RasterColors& colors = RasterColors());
// Repeats the source from the rectangle's top-left corner, right and down;
// the last column and row of tiles are cut to fit.
void RasterTile(const RasterView& target, const RECT& rect, const RasterView& source);
void RasterFill(const RasterView& target, const RECT& rect, COLORREF color);
// A line as GDI draws it: from (x0, y0) to (x1, y1), the end pixel left out;
// a width above 1 draws a square of that size at each point.
void RasterLine(const RasterView& target, int x0, int y0, int x1, int y1, COLORREF color,
                int width = 1);
// One dot of the pen's width centred on (x, y).
void RasterDot(const RasterView& target, int x, int y, COLORREF color, int width = 1);
// The dotted focus rectangle, drawn by inverting every other pixel of the
// rectangle's one-pixel border; drawing it twice restores the pixels.
void RasterXorFocusRect(const RasterView& target, const RECT& rect);
// Each maximal run of pixels of a row whose colour differs from `excluded`,
// as a rectangle one pixel high, rows top-down.
std::vector<RECT> RasterMaskRuns(const RasterView& source, COLORREF excluded);

// ---------------------------------------------------------------------------
// Bitmap resources
//
// A bitmap resource is a PNG embedded in the program under a numeric id. The
// program registers where to find them once at start-up; loading an id that
// no registered table holds fails.
typedef bool (*BitmapResourceLookup)(UINT id, const unsigned char** png, size_t* size);
void RegisterBitmapResources(BitmapResourceLookup lookup);

// Windows' bitmap description (what GetBitmap fills).
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// A bitmap: BGRA pixels it owns, or a monochrome mask.
class CBitmap {
 public:
  CBitmap() = default;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Loads the resource `id`; FALSE (and nothing loaded) for an unknown id or
  // a PNG that cannot be decoded.
  BOOL LoadBitmap(UINT id);
  // A blank bitmap: colour black, or a monochrome one of all 0 bits.
  BOOL CreateBitmap(int width, int height, bool mono = false);
  // Frees the pixels; the bitmap is unloaded again.
  BOOL DeleteObject();
  bool IsLoaded() const { return m_loaded; }
  // Non-null while loaded, as Windows' handle test.
  const void* GetSafeHandle() const { return m_loaded ? this : nullptr; }
  int GetBitmap(BITMAP* bitmap) const;
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool IsMono() const { return m_mono; }
  RasterView View();
  // The pixel's colour; 0xFFFFFFFF (Windows' invalid colour) outside the bitmap.
  COLORREF GetPixel(int x, int y) const;

 private:
  bool m_loaded = false;
  bool m_mono = false;
  int m_width = 0;
  int m_height = 0;
  std::vector<uint32_t> m_pixels;
};

// ---------------------------------------------------------------------------
// System colours (GetSysColor). The toolkit fills them from the desktop theme
// at start; until then they hold the classic Windows values.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
DWORD GetSysColor(int index);
void SetSysColor(int index, COLORREF color);

// ---------------------------------------------------------------------------
// Device context over a BGRA surface

#define TRANSPARENT 1
#define OPAQUE 2

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_SINGLELINE 0x00000020u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u

#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)

// The face a program's font name stands for on this system: "굴림체" ->
// "NanumGothicCoding", "돋움" -> "NanumGothic", others as they are (UTF-8).
std::string MapFontFaceUtf8(const std::string& face);

struct FontSpec {
  std::string face = "Sans";  // as the program names it (mapped when drawn)
  int pixelHeight = 12;       // LOGFONT height, sign ignored
  int weight = 400;           // 700 = bold
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// A drawing context, either over a view it does not own or over a bitmap
// selected into it (a memory context). Everything draws straight into the
// pixels; the widgets hand the finished buffer to the toolkit.
class CDC {
 public:
  CDC() = default;
  explicit CDC(const RasterView& surface) : m_surface(surface) {}
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Memory context: draws into `bitmap` from now on; returns the bitmap
  // selected before (null for none or a plain view).
  CBitmap* SelectObject(CBitmap* bitmap);
  const RasterView& Surface() const { return m_surface; }
  bool HasSurface() const { return m_surface.pixels != nullptr; }

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_text; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bk; }
  int SetBkMode(int mode);

  // Pen (null: no outline) and brush (null: no fill) for Rectangle and lines.
  void SetPen(COLORREF color, int width = 1);
  void SetNullPen();
  void SetBrush(COLORREF color);
  void SetNullBrush();

  void FillSolidRect(const RECT& rect, COLORREF color);
  void FillSolidRect(int x, int y, int w, int h, COLORREF color);
  // A one-pixel frame in the brush colour `color`.
  void FrameRect(const RECT& rect, COLORREF color);
  // Outline with the pen (inside the rectangle), interior with the brush.
  void Rectangle(const RECT& rect);
  void MoveTo(int x, int y);
  // A line with the pen from the current point; the end pixel is left out.
  void LineTo(int x, int y);
  // One dot of the pen's width in the pen's colour.
  void Dot(int x, int y);
  // EDGE_RAISED or EDGE_SUNKEN, on the sides `flags` names (BF_RECT).
  void DrawEdge(const RECT& rect, UINT edge, UINT flags);
  void DrawFocusRect(const RECT& rect);

  void SetFont(const FontSpec& font) { m_font = font; }
  const FontSpec& GetFont() const { return m_font; }
  // Draws UTF-8 text in the text colour inside `rect` (DT_CENTER, DT_RIGHT,
  // DT_VCENTER, DT_BOTTOM, DT_SINGLELINE, DT_NOPREFIX, DT_END_ELLIPSIS; without
  // DT_NOPREFIX "&x" shows x and "&&" shows &). Returns the text height.
  int DrawText(const std::string& text, const RECT& rect, UINT format);
  // Width and height of one line of UTF-8 text in the selected font, as
  // DrawText would lay it out (no surface needed).
  SIZE GetTextExtent(const std::string& text) const;

  BOOL BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh,
                  DWORD rop);
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);

 private:
  RasterColors ColorsFor(const CDC* source) const;

  RasterView m_surface;
  CBitmap* m_selected = nullptr;
  COLORREF m_text = 0x000000;
  COLORREF m_bk = 0xFFFFFF;
  int m_bkMode = OPAQUE;
  bool m_pen = true;
  COLORREF m_penColor = 0x000000;
  int m_penWidth = 1;
  bool m_brush = true;
  COLORREF m_brushColor = 0xFFFFFF;
  POINT m_current{0, 0};
  FontSpec m_font;
};
