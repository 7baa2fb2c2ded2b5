#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "OrbWndTools.h"

namespace {

// The drawing checks report like the C run time's assertions, then go on.
void ReportFailedCheck(const char* expression, const char* file, int line) {
  const char* base = std::strrchr(file, '/');
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, base ? base + 1 : file,
               line);
}

#define ORBWND_CHECK(expr) \
  ((expr) ? (void)0 : ReportFailedCheck(#expr, __FILE__, __LINE__))

// Header and, for 8 bits, the grey ramp palette.
struct tDibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD palette[256];
};

void BuildDibInfo(BITMAPINFO* bmi, int width, int height, int bpp) {
  ORBWND_CHECK(bmi && width > 0 && height > 0 && (bpp == 8 || bpp == 24 || bpp == 32));
  if (!bmi) return;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  std::memset(&h, 0, sizeof h);
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height < 0 ? height : -height;  // top-down
  h.biPlanes = 1;
  h.biBitCount = (WORD)bpp;
  h.biCompression = BI_RGB;
  if (bpp == 8) {
    RGBQUAD* palette = reinterpret_cast<tDibInfo*>(bmi)->palette;
    for (int i = 0; i < 256; ++i) palette[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
  }
}

}  // namespace

bool DrawIplImage(HDC hdc, const _IplImage* image, int srcX, int srcY, int srcW, int srcH,
                  int dstX, int dstY, int dstW, int dstH) {
  if (!image || !image->imageData) return false;
  switch (image->depth) {
    case 8: {
      // Without channels there is no width: the header builder's check reports
      // it, and nothing is drawn.
      const int channels = image->nChannels;
      const int width = channels > 0 ? image->widthStep / channels : 0;
      const int height = image->height;
      // Every count past four fails the builder's check alike.
      const int bpp = 8 * std::clamp(channels, 0, 5);
      tDibInfo info;
      BITMAPINFO* bmi = reinterpret_cast<BITMAPINFO*>(&info);
      BuildDibInfo(bmi, width, height, bpp);
      // The bitmap's rows must lie inside the image's own buffer; depths past
      // 32 bits are refused by StretchDIBits.
      const int64_t rowBytes = ((int64_t)width * bpp + 31) / 32 * 4;
      if (width <= 0 || height <= 0 || rowBytes * height > (int64_t)image->imageSize) return true;
      StretchDIBits(hdc, dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH, image->imageData, bmi,
                    DIB_RGB_COLORS, SRCCOPY);
      return true;
    }
    case 32:
    case 0x80000020u:
      ORBWND_CHECK(0);
      return true;
    default:
      return true;
  }
}

bool DrawIplImage(HDC hdc, const COrbImgTempl<unsigned char, 8>& image) {
  const _IplImage* header = image;
  if (!header) return false;
  return DrawIplImage(hdc, header, 0, 0, header->width, header->height, 0, 0, header->width,
                      header->height);
}
