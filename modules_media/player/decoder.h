// H.264 decoding of the five camera channels, scaled to each channel's
// window as BGR, flipped as set and drawn with DrawIplImage.
#pragma once

#include <cstdint>
#include <vector>

#include "mediadecoder.h"
#include "orblib/orbimgtempl.h"
#include "platefilter.h"
#include "platform/threads.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One channel's FFmpeg H.264 decoder and its scaling contexts.
class CFFMH264_Decoder {
 public:
  CFFMH264_Decoder();
  virtual ~CFFMH264_Decoder();
  CFFMH264_Decoder(const CFFMH264_Decoder&) = delete;
  CFFMH264_Decoder& operator=(const CFFMH264_Decoder&) = delete;

  bool Open();
  // True when the packet gave a picture.
  bool Decode(const uint8_t* data, int32_t length);
  void Flush();
  void Close();
  void GetSize(int32_t* width, int32_t* height) const;
  // The last picture's luma plane and its line size; null before the first picture.
  void GetPicture(const uint8_t** plane, int32_t* stride, int32_t* width, int32_t* height) const;
  // True when the last picture's first plane holds one byte per pixel of luma.
  bool HasEightBitLuma() const;
  // Scales the last picture to width x height, 24-bit BGR rows of stride bytes.
  void Scale(uint8_t* destination, int32_t stride, int32_t width, int32_t height);
  // Scales the last picture to width x height into the decoder's own buffer
  // and returns its rows (24-bit BGR, *stride bytes apart, 4-byte aligned);
  // all black when there is no picture. Valid until the next scale.
  uint8_t* ScaleToBuffer(int32_t width, int32_t height, int32_t* stride);
  // Forgets the last picture; the decoder's references stay.
  void DropPicture();
  // Copies the part of [x, x + w) x [y, y + h) inside the last picture, as
  // 24-bit BGR, to its place in a w x h destination; the rest is left alone.
  void CropScale(int32_t x, int32_t y, uint8_t* destination, int32_t stride, int32_t w, int32_t h);
  void SetBrightness(float value);
  void SetContrast(float value);
  float GetBrightness() const { return m_fBrightness; }
  float GetContrast() const { return m_fContrast; }

 protected:
  void ApplyColorDetails();
  bool _HasPicture() const;
  // The display scaling context for the last picture at width x height; null when none.
  SwsContext* _DisplayContext(int32_t width, int32_t height);
  // The padded buffer sized for width x height; its row stride in *stride.
  uint8_t* _PaddedBuffer(int32_t width, int32_t height, size_t* stride);
  // Scales sourceRows rows of the planes with context into width x height
  // BGR rows of the destination, through the padded buffer.
  void _ScaleRows(SwsContext* context, const uint8_t* const planes[], const int lines[],
                  int sourceRows, uint8_t* destination, int32_t stride, int32_t width, int32_t height);

  AVPacket* m_pPacket = nullptr;
  const AVCodec* m_pCodec = nullptr;
  AVCodecContext* m_pContext = nullptr;
  AVFrame* m_pFrame = nullptr;    // the last picture (the decoder's own reference)
  AVFrame* m_pReceive = nullptr;  // receives each new picture
  SwsContext* m_pScale = nullptr;
  SwsContext* m_pCropScale = nullptr;
  float m_fBrightness = 0.0f;
  float m_fContrast = 1.0f;
  int32_t m_nDstWidth = 0;
  int32_t m_nDstHeight = 0;
  int32_t m_nSrcWidth = 0;
  int32_t m_nSrcHeight = 0;
  int32_t m_nSrcFormat = -1;
  int32_t m_nCropWidth = 0;  // what m_pCropScale was made for
  int32_t m_nCropHeight = 0;
  int32_t m_nCropFormat = -1;
  uint8_t* m_pInput = nullptr;  // the packet, copied with zeroed padding
  size_t m_nInputSize = 0;
  // libswscale's vector code writes past the end of a row and of the last
  // row; it scales into this padded buffer, and only the pixels are copied out.
  std::vector<uint8_t> m_scaled;
};

class CDecoder : public VMediaDecoder {
 public:
  CDecoder();
  virtual ~CDecoder();
  CDecoder(const CDecoder&) = delete;
  CDecoder& operator=(const CDecoder&) = delete;

  bool OpenAll() override;
  void CloseAll() override;
  bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length,
                     bool draw) override;
  bool Redraw(int32_t channel, HWND window) override;
  void Flush(int32_t channel) override;
  // contrast := value / 10 + 1, within 0.01 ... 2.
  void SetContrast(int32_t channel, int32_t value) override;
  // brightness := value / 10.
  void SetBrightness(int32_t channel, int32_t value) override;
  // 0 none, 1 upside down, 2 turned half round, 3 mirrored.
  void SetFlip(int32_t channel, int32_t mode) override;
  // Saves the last picture at its own size (no flip) as an image file.
  bool SaveSnapshot(int32_t channel, const char* path) override;
  void DropPicture(int32_t channel) override;

  // The plate magnifier feeds on channel 0's pictures while it is on.
  void SetPlateFilter(int32_t ignored, bool on);
  // The magnified crop around a point of channel 0's window (in its output
  // image); null when flag is not 0, the filter is off or nothing was fed.
  PlateFilter* GetPlateImage(int32_t flag, int32_t x, int32_t y, int32_t w, int32_t h);
  // A new w x h BGR image: the picture of a channel around a point of its
  // window, at the picture's own scale; all zero where there is nothing.
  COrbImgTempl<unsigned char, 8> GetPlateZoom(int32_t channel, int32_t x, int32_t y, int32_t w,
                                              int32_t h);

  float GetBrightness(int32_t channel) const;
  float GetContrast(int32_t channel) const;
  int32_t GetFlip(int32_t channel) const;
  // Flips width x height 24-bit BGR rows, stride bytes apart, in place as
  // SetFlip's mode shows a channel's picture; the skin's mirror buttons are
  // drawn to match.
  static void FlipPicture(uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                          int32_t mode);

 protected:
  // Steps 5 to 8 of showing a picture: scale, flip, draw. Channel lock held.
  bool _Show(int32_t channel, const HWND& window, int32_t width, int32_t height);

  // What a channel's last draw put into which window: a redraw of the same
  // picture, looks and size into a window whose canvas has not changed since
  // would draw the same pixels again.
  struct tShown {
    HWND window;
    uint64_t nContent = 0;  // the window's content serial after the draw; 0 unknown
    uint64_t nPicture = 0;
    uint64_t nLook = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
  };

  CSync m_syncDecoder;
  CSync m_syncChannel[5];
  uint8_t m_bPlateFilter = 0;
  PlateFilter m_plateFilter;  // under m_syncDecoder
  CFFMH264_Decoder m_decoder[5];
  int32_t m_nFlip[5] = {0, 0, 0, 0, 0};
  // Count the pictures decoded or dropped, and the flip and colour changes.
  uint64_t m_nPictureSerial[5] = {0, 0, 0, 0, 0};
  uint64_t m_nLookSerial[5] = {0, 0, 0, 0, 0};
  tShown m_shown[5];
  int32_t m_nPicWidth[5] = {0, 0, 0, 0, 0};
  int32_t m_nPicHeight[5] = {0, 0, 0, 0, 0};
  int32_t m_nWndWidth[5] = {0, 0, 0, 0, 0};
  int32_t m_nWndHeight[5] = {0, 0, 0, 0, 0};
};
