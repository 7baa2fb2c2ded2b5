// Internal helpers of the image file members.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <iosfwd>

#include "orblib/orbipl.h"

class CByteReader;
namespace orb_detail {
using ::CByteReader;
}

// File names are formatted into this many characters, the terminator included.
constexpr size_t kNameSize = 260;

// Formats a file name; false for a name that does not fit.
bool FormatName(char (&name)[kNameSize], const char* format, va_list args);

// Declares `name` (the formatted file name) and `name##Ok` in a member that
// takes a printf-style format and its arguments.
#define ORB_FORMAT_NAME(name, format)          \
  char name[kNameSize];                        \
  bool name##Ok;                               \
  {                                            \
    va_list args;                              \
    va_start(args, format);                    \
    name##Ok = FormatName(name, format, args); \
    va_end(args);                              \
  }

// A new 8-bit header with its pixels read from a picture file, or null.
// colorFlag: 1 or more colour, 0 grey, below 0 as the file is.
ORBLIB_API _IplImage* LoadImageFile(const char* name, int colorFlag);
ORBLIB_API bool SaveImageFile(const _IplImage* image, const char* name);
// The library's own reader of binary grey maps (P5, maxval up to 255).
ORBLIB_API _IplImage* LoadPgmImage(const char* name);
_IplImage* ReadPgmStream(const orb_detail::CByteReader& file, size_t* pos);
void SkipPgmComments(const orb_detail::CByteReader& file, size_t* pos);

// The binary image record: its 112 header bytes, and a whole record read
// from a stream into a new header with its pixels (null for a short or
// corrupt record).
void EncodeBinaryRecord(const _IplImage& h, unsigned char out[kIplHeaderSize]);
_IplImage* ReadBinaryRecord(std::istream& is);
