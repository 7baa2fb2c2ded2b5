// The window-tools library: drawing IPL images into device contexts.
#pragma once

#include "orblib/orbimgtempl.h"
#include "platform/frameslot.h"

#define ORBWNDTOOLS_API __attribute__((visibility("default")))

// Draws the source rectangle of an 8-bit image (1 channel as grey, 3 as
// blue-green-red, 4 as blue-green-red-unused) stretched to the destination
// rectangle of dc. Row 0 of the buffer is the top; the bitmap is
// widthStep / nChannels pixels wide, so that its rows are the image's rows.
// False for a null image or pixel buffer; other depths draw nothing and
// return true.
ORBWNDTOOLS_API bool DrawIplImage(HDC hdc, const _IplImage* image, int srcX, int srcY, int srcW,
                                  int srcH, int dstX, int dstY, int dstW, int dstH);
// The whole image at (0, 0) in its own size.
ORBWNDTOOLS_API bool DrawIplImage(HDC hdc, const COrbImgTempl<unsigned char, 8>& image);
