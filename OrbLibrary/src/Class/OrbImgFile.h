// Internal helpers of the image file members.
#pragma once

#include <cstddef>

#include "orblib/orbipl.h"

namespace orb_detail {
class CByteReader;
}

// A new 8-bit header with its pixels read from a picture file, or null.
// colorFlag: 1 or more colour, 0 grey, below 0 as the file is.
ORBLIB_API _IplImage* LoadImageFile(const char* name, int colorFlag);
ORBLIB_API bool SaveImageFile(const _IplImage* image, const char* name);
// The library's own reader of binary grey maps (P5, maxval up to 255).
ORBLIB_API _IplImage* LoadPgmImage(const char* name);
_IplImage* ReadPgmStream(const orb_detail::CByteReader& file, size_t* pos);
void SkipPgmComments(const orb_detail::CByteReader& file, size_t* pos);
