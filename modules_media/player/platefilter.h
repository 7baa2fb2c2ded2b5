// The number-plate magnifier: keeps the luma of channel 0's latest pictures
// in a ring and gives a contrast-boosted, histogram-equalised crop of it.
#pragma once

#include <cstdint>

#include "orblib/orbimgtempl.h"

class PlateFilter {
 public:
  typedef COrbImgTempl<unsigned char, 8> Image;

  PlateFilter() = default;

  // Copies a picture's luma plane into the next ring slot.
  void Feed(const uint8_t* plane, int32_t stride, int32_t width, int32_t height);
  // The crop [x, x + w) x [y, y + h) of the first ring slot, boosted and equalised,
  // in GetOutput(); null before the first picture or for an empty rectangle.
  PlateFilter* Get(int32_t x, int32_t y, int32_t w, int32_t h);
  void Resize(int32_t width, int32_t height);
  // Each byte of the crop inside the picture: x 3 below 86, else 255; the
  // rest of out stays as it is.
  void CropGain(int32_t x, int32_t y, Image& out) const;
  void Reset() { m_nIndex = -1; }

  const Image& GetOutput() const { return m_imgOutput; }
  const Image& GetRing(int i) const { return m_imgRing[i]; }

 private:
  Image m_imgOutput;
  Image m_imgRing[3];
  int32_t m_nIndex = -1;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
};

// Mirrors an 8-bit three-channel image end for end, row by row.
void MirrorImage(COrbImgTempl<unsigned char, 8>& image);
