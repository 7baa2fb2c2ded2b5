// Colours in the Windows layout 0x00BBGGRR: 0x000001 is red 1, green 0, blue 0.
// Every widget converts through these helpers, never by hand.
#pragma once

#include <cstdint>

typedef uint32_t COLORREF;

#define RGB(r, g, b)                                                        \
  ((COLORREF)(((uint32_t)(uint8_t)(r)) | (((uint32_t)(uint8_t)(g)) << 8) | \
              (((uint32_t)(uint8_t)(b)) << 16)))
#define GetRValue(c) ((uint8_t)((c) & 0xFF))
#define GetGValue(c) ((uint8_t)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((uint8_t)(((c) >> 16) & 0xFF))

// A BGRA pixel as a 32-bit value in memory order blue, green, red, alpha on a
// little-endian machine: 0xAARRGGBB. Opaque unless told otherwise.
inline uint32_t ColorToBgra(COLORREF c, uint8_t alpha = 0xFF) {
  return ((uint32_t)alpha << 24) | ((uint32_t)GetRValue(c) << 16) |
         ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
}
// The colour of a BGRA pixel; alpha is dropped.
inline COLORREF BgraToColor(uint32_t px) {
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}
