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

void CFrameSlot::SetClientSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  {
    std::lock_guard<std::mutex> guard(m_canvasMutex);
    if (width != m_canvasWidth || height != m_canvasHeight) {
      m_canvas.assign((size_t)width * height * 3, 0);
      m_canvasWidth = width;
      m_canvasHeight = height;
    }
  }
  m_width = width;
  m_height = height;
}

void CFrameSlot::SetRepaintHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(m_handlerMutex);
  m_repaintHandler = std::move(handler);
}

void CFrameSlot::RequestRepaint() {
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
  return new HDC__{window};
}

BOOL ReleaseDC(HWND window, HDC dc) {
  if (!dc) return FALSE;
  HWND slot = dc->window;
  delete dc;
  if (!slot) return FALSE;
  slot->NoteDraw();
  slot->RequestRepaint();
  return TRUE;
}

namespace {

// Reads one source pixel of a BI_RGB bitmap as blue, green, red.
inline void ReadPixel(const uint8_t* row, int x, int bits, const RGBQUAD* palette, uint8_t* out) {
  switch (bits) {
    case 8: {
      const RGBQUAD& c = palette[row[x]];
      out[0] = c.rgbBlue;
      out[1] = c.rgbGreen;
      out[2] = c.rgbRed;
      break;
    }
    case 16: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
      out[0] = (uint8_t)((b << 3) | (b >> 2));
      out[1] = (uint8_t)((g << 3) | (g >> 2));
      out[2] = (uint8_t)((r << 3) | (r >> 2));
      break;
    }
    case 24:
      std::memcpy(out, row + 3 * x, 3);
      break;
    default:  // 32
      std::memcpy(out, row + 4 * x, 3);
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
  const size_t rowBytes = (size_t)(((int64_t)bmpW * bpp + 31) / 32 * 4);
  const uint8_t* data = static_cast<const uint8_t*>(bits);
  const RGBQUAD* palette = info->bmiColors;

  CFrameSlot::Canvas canvas(*dc->window);
  const int cw = canvas.Width(), ch = canvas.Height();
  int rows = 0;
  const int y0 = std::max(yDest, 0);
  const int y1 = (int)std::min<int64_t>((int64_t)yDest + destHeight, ch);
  const int x0 = std::max(xDest, 0);
  const int x1 = (int)std::min<int64_t>((int64_t)xDest + destWidth, cw);
  for (int y = y0; y < y1; ++y) {
    // Nearest source row, counted from the bitmap's top.
    const int64_t sy = ySrc + ((int64_t)(y - yDest) * srcHeight) / destHeight;
    if (sy < 0 || sy >= bmpH) continue;
    const int64_t memRow = topDown ? sy : bmpH - 1 - sy;
    const uint8_t* srcRow = data + (size_t)memRow * rowBytes;
    uint8_t* dstRow = canvas.Data() + (size_t)y * canvas.Stride();
    bool any = false;
    for (int x = x0; x < x1; ++x) {
      const int64_t sx = xSrc + ((int64_t)(x - xDest) * srcWidth) / destWidth;
      if (sx < 0 || sx >= bmpW) continue;
      ReadPixel(srcRow, (int)sx, bpp, palette, dstRow + (size_t)x * 3);
      any = true;
    }
    if (any) ++rows;
  }
  return rows;
}
