// Screen reads and display syncs on the X connection wx itself uses, so a
// sync also covers everything wx has drawn so far.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/utils.h>

#include <algorithm>

#include "platform/ui.h"

namespace {

// Returns the display wx draws through, or null when wx runs on another display type, so callers
// do nothing there.
Display* X11Display() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  return info.type == wxDisplayX11 ? (Display*)info.dpy : nullptr;
}

}  // namespace

void SyncDisplay() {
  if (Display* display = X11Display()) XSync(display, False);
}

bool ReadScreenPixels(const wxRect& rect, std::vector<uint32_t>* bgra) {
  // Negative sizes count as zero, and the buffer is filled with opaque black first, so it holds
  // w*h pixels even on a false return, and parts outside the screen stay black.
  const int w = std::max(rect.width, 0), h = std::max(rect.height, 0);
  bgra->assign((size_t)w * h, 0xFF000000u);
  Display* display = X11Display();
  if (!display) return false;
  if (w == 0 || h == 0) return true;
  // Flushes what wx has queued, so the read sees it.
  XSync(display, False);
  const Window root = DefaultRootWindow(display);
  const int screen = DefaultScreen(display);
  const int rootW = DisplayWidth(display, screen), rootH = DisplayHeight(display, screen);
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  // Clips to the root window: for x=-10 and width 30, it reads root columns 0 to 19 into buffer
  // columns 10 to 29.
  const int x1 = std::min(rect.x + w, rootW), y1 = std::min(rect.y + h, rootH);
  if (x1 <= x0 || y1 <= y0) return true;
  XImage* image = XGetImage(display, root, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (!image) return false;
  // Little-endian 32-bit 0xRRGGBB pixels already sit in BGRA byte order, so they are copied with
  // alpha forced.
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                      image->byte_order == LSBFirst;
  for (int y = y0; y < y1; ++y) {
    uint32_t* dst = bgra->data() + (size_t)(y - rect.y) * w + (x0 - rect.x);
    if (direct) {
      const uint32_t* src = (const uint32_t*)(image->data + (size_t)(y - y0) * image->bytes_per_line);
      for (int x = x0; x < x1; ++x) *dst++ = 0xFF000000u | (*src++ & 0xFFFFFFu);
    } else {
      for (int x = x0; x < x1; ++x) {
        const unsigned long p = XGetPixel(image, x - x0, y - y0);
        // Scales a channel to 0..255: mask 0xF800 gives shift 11 and max 31, and a value of 31
        // gives 255.
        auto channel = [p](unsigned long mask) -> uint32_t {
          if (!mask) return 0;
          int shift = 0;
          while (!((mask >> shift) & 1)) ++shift;
          const unsigned long max = mask >> shift;
          return (uint32_t)(((p & mask) >> shift) * 255 / max);
        };
        *dst++ = 0xFF000000u | (channel(image->red_mask) << 16) |
                 (channel(image->green_mask) << 8) | channel(image->blue_mask);
      }
    }
  }
  XDestroyImage(image);
  return true;
}
