/*
 * Implements the slot's canvas and repaint bookkeeping, the handle functions over a slot, and a
 * nearest-neighbour StretchDIBits that writes into the canvas. SetClientSize and Clear change the
 * canvas under its mutex and move the content serial. ReleaseDC counts a draw and calls
 * RequestRepaint, which reaches the pane's handler only when no repaint was already pending, so a
 * burst of draws posts one repaint until TakeRepaint clears the flag. StretchDIBits holds the
 * canvas lock for its whole copy.
 */
#include "platform/frameslot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CFrameSlot::CFrameSlot() = default;

std::shared_ptr<CFrameSlot> CFrameSlot::CreateHeadless(int width, int height) {
  auto slot = std::make_shared<CFrameSlot>();
  slot->SetClientSize(width, height);
  slot->SetVisible(true);
  return slot;
}

// Negative sizes clamp to zero. The canvas is reallocated, zeroed and its serial moved only when
// the size changes; the same size again keeps both pixels and serial.
void CFrameSlot::SetClientSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  {
    std::lock_guard<std::mutex> guard(m_canvasMutex);
    if (width != m_canvasWidth || height != m_canvasHeight) {
      m_canvas.assign((size_t)width * height * kBytesPerPixel, 0);
      m_canvasWidth = width;
      m_canvasHeight = height;
      m_contentSerial.fetch_add(1);
    }
  }
  m_width = width;
  m_height = height;
}

void CFrameSlot::Clear() {
  {
    std::lock_guard<std::mutex> guard(m_canvasMutex);
    std::fill(m_canvas.begin(), m_canvas.end(), 0);
    m_contentSerial.fetch_add(1);
  }
  // Requested after the lock is released, so the handler never runs while the canvas mutex is
  // held.
  RequestRepaint();
}

void CFrameSlot::SetRepaintHandler(std::function<void()> handler) {
  // Holding m_handlerMutex makes this wait for a handler call running in RequestRepaint: once the
  // pane's destructor has set null here, no call into that pane is running or can start.
  std::lock_guard<std::mutex> guard(m_handlerMutex);
  m_repaintHandler = std::move(handler);
}

void CFrameSlot::RequestRepaint() {
  // exchange returns the previous flag, so only the first request after a TakeRepaint reaches the
  // handler: three ReleaseDC calls in a row call it once. Without a handler the flag stays set
  // until taken.
  if (m_repaintPending.exchange(true)) return;
  std::lock_guard<std::mutex> guard(m_handlerMutex);
  if (m_repaintHandler) m_repaintHandler();
}

BOOL GetClientRect(const HWND& window, RECT* rect) {
  if (!window || !rect) return FALSE;
  rect->left = 0;
  rect->top = 0;
  rect->right = window->GetWidth();
  rect->bottom = window->GetHeight();
  return TRUE;
}

BOOL GetWindowRect(const HWND& window, RECT* rect) { return GetClientRect(window, rect); }

BOOL IsWindowVisible(const HWND& window) { return window && window->IsVisible() ? TRUE : FALSE; }

HDC GetDC(const HWND& window) {
  if (!window) return nullptr;
  // The DC holds its own reference to the slot, keeping the slot alive until ReleaseDC deletes the
  // DC.
  return new HDC__{window};
}

BOOL ReleaseDC(HWND window, HDC dc) {
  if (!dc) return FALSE;
  HWND slot = dc->window;
  delete dc;
  if (!slot) return FALSE;
  // Every release counts as a draw and moves the content serial, whether or not anything was
  // drawn.
  slot->NoteDraw();
  slot->RequestRepaint();
  return TRUE;
}

namespace {

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A canvas pixel from its blue, green and red values.
uint32_t Xrgb(unsigned blue, unsigned green, unsigned red) { return blue | green << 8 | red << 16; }

// One row of blue, green, red bytes as canvas pixels. Four pixels are three
// 32-bit words of the row, taken apart in registers.
void BgrToXrgb(const uint8_t* bgr, uint8_t* out, int width) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as little-endian words");
  int x = 0;
  for (; x + 4 <= width; x += 4, bgr += 12, out += 16) {
    // Bytes B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3 load as words a, b, c: pixel 1 is a's top byte
    // with b's low two bytes above it, pixel 2 is b's top two bytes with c's low byte, pixel 3 is
    // c shifted down a byte; each result's top byte is zero.
    const uint32_t a = Load32(bgr), b = Load32(bgr + 4), c = Load32(bgr + 8);
    Store32(out, a & 0xFFFFFFu);
    Store32(out + 4, (a >> 24) | ((b & 0xFFFFu) << 8));
    Store32(out + 8, (b >> 16) | ((c & 0xFFu) << 16));
    Store32(out + 12, c >> 8);
  }
  for (; x < width; ++x, bgr += 3, out += 4) Store32(out, Xrgb(bgr[0], bgr[1], bgr[2]));
}

// Copies the source pixels of one row to the destination pixels of the
// canvas, columns[i] being the source column of destination pixel i.
void CopyRow(const uint8_t* srcRow, const int32_t* columns, int count, int bits,
             const RGBQUAD* palette, uint8_t* out) {
  switch (bits) {
    case 8:
      for (int i = 0; i < count; ++i, out += 4) {
        const RGBQUAD& c = palette[srcRow[columns[i]]];
        Store32(out, Xrgb(c.rgbBlue, c.rgbGreen, c.rgbRed));
      }
      break;
    case 16:
      for (int i = 0; i < count; ++i, out += 4) {
        const uint8_t* p = srcRow + 2 * (size_t)columns[i];
        const unsigned v = p[0] | (p[1] << 8);
        // Each 5-bit channel widens to 8 bits by repeating its top bits below: 16 gives 128 | 4 =
        // 132, 31 gives 255.
        const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        Store32(out, Xrgb((b << 3) | (b >> 2), (g << 3) | (g >> 2), (r << 3) | (r >> 2)));
      }
      break;
    case 24:
      for (int i = 0; i < count; ++i, out += 4) {
        const uint8_t* p = srcRow + 3 * (size_t)columns[i];
        Store32(out, Xrgb(p[0], p[1], p[2]));
      }
      break;
    default:  // 32
      for (int i = 0; i < count; ++i, out += 4)
        Store32(out, Load32(srcRow + 4 * (size_t)columns[i]) & 0xFFFFFFu);
      break;
  }
}

}  // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT usage, DWORD rop) {
  if (!dc || !dc->window || !bits || !info) return 0;
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biHeight == INT32_MIN)
    return 0;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;

  const int64_t bmpW = h.biWidth;
  const int64_t bmpH = std::abs((int64_t)h.biHeight);
  const bool topDown = h.biHeight < 0;
  // Rows are padded to whole 32-bit words: 97 pixels at 24 bits take (2328 + 31) / 32 * 4 = 292
  // bytes.
  const size_t rowBytes = (size_t)(((int64_t)bmpW * bpp + 31) / 32 * 4);
  const uint8_t* data = static_cast<const uint8_t*>(bits);
  const RGBQUAD* palette = info->bmiColors;

  // Held to the return, so a paint never copies a half-drawn canvas and a resize waits.
  CFrameSlot::Canvas canvas(*dc->window);
  const int cw = canvas.Width(), ch = canvas.Height();
  // Clipped in 64 bits so yDest + destHeight cannot overflow; xDest -1 with destWidth 2 on a
  // 4-wide canvas leaves columns [0, 1).
  const int y0 = std::max(yDest, 0);
  const int y1 = (int)std::min<int64_t>((int64_t)yDest + destHeight, ch);
  const int x0 = std::max(xDest, 0);
  const int x1 = (int)std::min<int64_t>((int64_t)xDest + destWidth, cw);
  if (y0 >= y1 || x0 >= x1) return 0;

  // Nearest source column of each destination column, worked out once per
  // call. The source column never decreases along the row, so the columns
  // that land inside the bitmap are one run [vx0, vx1).
  std::vector<int32_t> columns;
  columns.reserve((size_t)(x1 - x0));
  int vx0 = x1, vx1 = x1;
  for (int x = x0; x < x1; ++x) {
    // Truncating division maps destination offsets to source columns: at 2x, offsets 0, 1, 2, 3
    // give 0, 0, 1, 1.
    const int64_t sx = xSrc + ((int64_t)(x - xDest) * srcWidth) / destWidth;
    if (sx < 0) continue;
    // Columns only grow along the row, so once one passes the right edge the run ends.
    if (sx >= bmpW) {
      vx1 = x;
      break;
    }
    if (vx0 == x1) vx0 = x;
    columns.push_back((int32_t)sx);
  }
  if (vx0 >= x1) return 0;
  if (vx1 < vx0) vx1 = vx0;
  const int count = vx1 - vx0;
  // count is the number of pushed columns, so columns.front() and back() below are the run's ends.
  if (count <= 0) return 0;
  // A 24-bit row at 1:1 is one block of bytes, converted four pixels at a time.
  const bool contiguous = bpp == 24 && columns.back() - columns.front() == count - 1;

  constexpr int kPixel = CFrameSlot::kBytesPerPixel;
  int rows = 0;
  // The previous drawn row lets a vertical stretch copy finished canvas pixels instead of
  // converting again: at 2x, destination rows 0 and 1 both use source row 0.
  int64_t lastRow = -1;
  const uint8_t* lastOut = nullptr;
  for (int y = y0; y < y1; ++y) {
    // Nearest source row, counted from the bitmap's top.
    const int64_t sy = ySrc + ((int64_t)(y - yDest) * srcHeight) / destHeight;
    if (sy < 0 || sy >= bmpH) continue;
    // Starts at vx0, the first column inside the bitmap; canvas columns before it stay untouched.
    uint8_t* out = canvas.Data() + (size_t)y * canvas.Stride() + (size_t)vx0 * kPixel;
    if (sy == lastRow) {
      // A row stretched downwards: the same pixels as the row above.
      std::memcpy(out, lastOut, (size_t)count * kPixel);
    } else {
      // A bottom-up bitmap stores its top row last: with 2 rows, source row 0 is memory row 1.
      const int64_t memRow = topDown ? sy : bmpH - 1 - sy;
      const uint8_t* srcRow = data + (size_t)memRow * rowBytes;
      if (contiguous)
        BgrToXrgb(srcRow + (size_t)columns.front() * 3, out, count);
      else
        CopyRow(srcRow, columns.data(), count, bpp, palette, out);
      lastRow = sy;
    }
    lastOut = out;
    ++rows;
  }
  return rows;
}
