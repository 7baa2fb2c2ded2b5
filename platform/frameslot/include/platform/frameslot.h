// Frame slots: the window handles that the engine's threads draw into.
//
// A slot keeps the size and visibility of the pane that shows it (updated by
// the pane on the window thread, read by any thread) and a canvas of that size
// under its own mutex, kept in the display's pixel format so that showing it
// is a plain copy. Engine threads draw into the canvas through a
// device context (GetDC / StretchDIBits / ReleaseDC); ReleaseDC asks the pane
// for one repaint and never waits for the window thread. A slot lives as long
// as its last holder: a draw after its pane is gone lands in the canvas only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32.h"

class CFrameSlot {
 public:
  CFrameSlot();
  // A slot without a pane: visible, with the given size (tests).
  static std::shared_ptr<CFrameSlot> CreateHeadless(int width, int height);

  CFrameSlot(const CFrameSlot&) = delete;
  CFrameSlot& operator=(const CFrameSlot&) = delete;

  // The pane's client size; reallocates the canvas (cleared to black) when it changes.
  void SetClientSize(int width, int height);
  // Fills the canvas with black and asks the pane for one repaint.
  void Clear();
  void SetVisible(bool visible) { m_visible = visible; }
  int GetWidth() const { return m_width.load(); }
  int GetHeight() const { return m_height.load(); }
  bool IsVisible() const { return m_visible.load(); }

  // The canvas: rows top-down, 4 bytes a pixel (blue, green, red, then an
  // unused byte kept at zero), no padding: 32-bit words 0x00RRGGBB, cairo's
  // RGB24. Holds the canvas mutex while it lives.
  static constexpr int kBytesPerPixel = 4;
  class Canvas {
   public:
    explicit Canvas(CFrameSlot& slot) : m_lock(slot.m_canvasMutex), m_slot(slot) {}
    int Width() const { return m_slot.m_canvasWidth; }
    int Height() const { return m_slot.m_canvasHeight; }
    int Stride() const { return m_slot.m_canvasWidth * kBytesPerPixel; }
    uint8_t* Data() { return m_slot.m_canvas.data(); }
    const uint8_t* Pixel(int x, int y) const {
      return m_slot.m_canvas.data() + ((size_t)y * m_slot.m_canvasWidth + x) * kBytesPerPixel;
    }

   private:
    std::lock_guard<std::mutex> m_lock;
    CFrameSlot& m_slot;
  };

  // Called (from ReleaseDC's thread) when a repaint becomes pending; the pane
  // posts itself a repaint. Setting or clearing it waits for a call in progress.
  void SetRepaintHandler(std::function<void()> handler);
  // Marks a repaint pending; calls the handler only when none was pending.
  void RequestRepaint();
  // The pane's posted refresh takes the pending flag before it refreshes.
  bool TakeRepaint() { return m_repaintPending.exchange(false); }
  // Number of completed draws (ReleaseDC calls), for waiting in tests.
  uint64_t GetDrawCount() const { return m_drawCount.load(); }
  void NoteDraw() {
    m_drawCount.fetch_add(1);
    m_contentSerial.fetch_add(1);
  }
  // Changes whenever the canvas's pixels may have changed (a draw, a clear,
  // a new size): whoever shows or fills the canvas can tell it is current.
  uint64_t GetContentSerial() const { return m_contentSerial.load(); }

 private:
  friend class Canvas;

  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};
  std::atomic<bool> m_visible{false};

  std::mutex m_canvasMutex;
  int m_canvasWidth = 0;
  int m_canvasHeight = 0;
  std::vector<uint8_t> m_canvas;

  std::mutex m_handlerMutex;
  std::function<void()> m_repaintHandler;
  std::atomic<bool> m_repaintPending{false};
  std::atomic<uint64_t> m_drawCount{0};
  std::atomic<uint64_t> m_contentSerial{0};
};

// The engine's window handle.
typedef std::shared_ptr<CFrameSlot> HWND;

// A device context on a slot's canvas.
struct HDC__ {
  HWND window;
};
typedef HDC__* HDC;

// The slot's client rectangle at (0, 0); FALSE for a null handle.
BOOL GetWindowRect(const HWND& window, RECT* rect);
BOOL GetClientRect(const HWND& window, RECT* rect);
BOOL IsWindowVisible(const HWND& window);
HDC GetDC(const HWND& window);
// Frees dc and asks for one repaint of the window.
BOOL ReleaseDC(HWND window, HDC dc);

// Device-independent bitmaps.
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u

// Copies the source rectangle of a BI_RGB bitmap (8 bits through the colour
// table that follows the header, 16 bits as 5-5-5, 24 and 32 bits as blue,
// green, red) to the destination rectangle of dc's canvas, stretching by
// nearest neighbour and clipping to both. Rows are 4-byte aligned; a negative
// biHeight is a top-down bitmap. Returns the number of rows drawn, 0 when
// nothing was drawn. Only DIB_RGB_COLORS and SRCCOPY are supported.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT usage, DWORD rop);
