/*
 * Decodes H.264 packets with libavcodec, keeps the newest picture and turns it into BGR24 rows
 * through swscale contexts that are cached and rebuilt only when sizes or formats change.
 * CFFMH264_Decoder owns one codec context, its packet and frames, a growing input buffer and a
 * padded scale buffer that both display and crop output pass through. CDecoder holds five such
 * decoders, one per channel, each used only under its own channel lock. It counts decoded pictures
 * and look changes per channel and records what it last drew, so Redraw can skip a repaint.
 * Channel 0's luma feeds the plate filter under m_syncDecoder, which is always taken after the
 * channel lock.
 */
#include "decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "OrbWndTools.h"
#include "orblib/orbimgtempl.h"
#include "platform/trace.h"

// ---------------------------------------------------------------------------
// CFFMH264_Decoder

namespace {
// Room after the last scaled row for the converters' whole-vector stores.
constexpr size_t kScaleTail = 1024;
}  // namespace

CFFMH264_Decoder::CFFMH264_Decoder() = default;

// Close leaves m_pInput alone so a reopened decoder reuses it; only destruction frees it.
CFFMH264_Decoder::~CFFMH264_Decoder() {
  Close();
  av_freep(&m_pInput);
}

bool CFFMH264_Decoder::Open() {
  // Close also frees the packet, so the packet is allocated again on the next line.
  if (m_pContext) Close();
  if (!m_pPacket) m_pPacket = av_packet_alloc();
  m_pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!m_pCodec || !m_pPacket) return false;
  m_pContext = avcodec_alloc_context3(nullptr);
  m_pFrame = av_frame_alloc();
  m_pReceive = av_frame_alloc();
  // Close copes with null members, so it undoes whichever allocations did succeed.
  if (!m_pContext || !m_pFrame || !m_pReceive) {
    Close();
    return false;
  }
  // One packet in, its picture out: no frame threads, no reordering delay.
  m_pContext->thread_count = 1;
  m_pContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Pictures decoded against missing references (a P-frame after a flush) are not shown.
  m_pContext->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  if (avcodec_open2(m_pContext, m_pCodec, nullptr) < 0) {
    Close();
    return false;
  }
  return true;
}

// Returns true only when at least one picture came out during this call; false for a bad packet,
// for one that yields no picture yet, or before Open.
bool CFFMH264_Decoder::Decode(const uint8_t* data, int32_t length) {
  if (!m_pContext || !data || length <= 0) return false;  // an empty packet would start draining
  // The packet is copied into a buffer with zeroed padding after it, as libavcodec requires of
  // input; for example length 1000 needs 1000 bytes plus AV_INPUT_BUFFER_PADDING_SIZE, and the
  // buffer only ever grows.
  const size_t need = (size_t)length + AV_INPUT_BUFFER_PADDING_SIZE;
  if (need > m_nInputSize) {
    av_freep(&m_pInput);
    m_pInput = static_cast<uint8_t*>(av_malloc(need));
    // A failed allocation leaves the size at 0, so the next call tries again.
    m_nInputSize = m_pInput ? need : 0;
    if (!m_pInput) return false;
  }
  std::memcpy(m_pInput, data, (size_t)length);
  std::memset(m_pInput + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  m_pPacket->data = m_pInput;
  m_pPacket->size = length;

  bool got = false;
  int r = avcodec_send_packet(m_pContext, m_pPacket);
  // EAGAIN means output must be taken before input is accepted; the pending pictures are drained,
  // then the same packet is sent a second time.
  if (r == AVERROR(EAGAIN)) {
    // A picture is still waiting: take it, then the packet goes in.
    while (avcodec_receive_frame(m_pContext, m_pReceive) == 0) {
      av_frame_unref(m_pFrame);
      av_frame_move_ref(m_pFrame, m_pReceive);
      got = true;
    }
    r = avcodec_send_packet(m_pContext, m_pPacket);
  }
  if (r < 0) {
    m_pPacket->size = 0;
    TRACE("Failed decoding %d\n", length);
    return false;
  }
  // Only the last picture received is kept; any earlier one from the same packet is released by
  // the unref.
  for (;;) {
    r = avcodec_receive_frame(m_pContext, m_pReceive);
    if (r != 0) break;
    av_frame_unref(m_pFrame);
    av_frame_move_ref(m_pFrame, m_pReceive);
    got = true;
  }
  // The packet points into m_pInput without owning it, so it is simply emptied between calls.
  m_pPacket->data = nullptr;
  m_pPacket->size = 0;
  // EAGAIN and EOF are the normal ends of the drain; any other error fails the call only when no
  // picture was taken.
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && !got) {
    TRACE("Failed decoding %d\n", length);
    return false;
  }
  return got;
}

// Only the codec's internal state is dropped; the held picture in m_pFrame stays until
// DropPicture.
void CFFMH264_Decoder::Flush() {
  if (m_pContext) avcodec_flush_buffers(m_pContext);
}

// Cached sizes and formats are reset to values no picture has, so the next scale builds fresh
// contexts; brightness and contrast are kept and reapplied then.
void CFFMH264_Decoder::Close() {
  if (m_pScale) sws_freeContext(m_pScale);
  if (m_pCropScale) sws_freeContext(m_pCropScale);
  m_pScale = nullptr;
  m_pCropScale = nullptr;
  avcodec_free_context(&m_pContext);
  av_frame_free(&m_pFrame);
  av_frame_free(&m_pReceive);
  av_packet_free(&m_pPacket);
  m_nDstWidth = m_nDstHeight = m_nSrcWidth = m_nSrcHeight = 0;
  m_nSrcFormat = -1;
  m_nCropWidth = m_nCropHeight = 0;
  m_nCropFormat = -1;
}

// False before the first picture, after DropPicture and after Close.
bool CFFMH264_Decoder::_HasPicture() const {
  return m_pFrame && m_pFrame->data[0] && m_pFrame->width > 0 && m_pFrame->height > 0;
}

void CFFMH264_Decoder::GetSize(int32_t* width, int32_t* height) const {
  // The held picture's own size: the context may already describe a stream
  // whose first picture has not come out.
  const bool has = _HasPicture();
  if (width) *width = has ? m_pFrame->width : 0;
  if (height) *height = has ? m_pFrame->height : 0;
}

void CFFMH264_Decoder::GetPicture(const uint8_t** plane, int32_t* stride, int32_t* width,
                                  int32_t* height) const {
  const bool has = _HasPicture();
  if (plane) *plane = has ? m_pFrame->data[0] : nullptr;
  if (stride) *stride = has ? m_pFrame->linesize[0] : 0;
  GetSize(width, height);
}

// True only for software, non-RGB formats whose first plane holds one 8-bit byte per pixel, so
// data[0] can be read as plain luma rows.
bool CFFMH264_Decoder::HasEightBitLuma() const {
  if (!_HasPicture()) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)m_pFrame->format);
  return desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL)) &&
         desc->comp[0].depth == 8 && desc->comp[0].step == 1;
}

// The context is rebuilt when display size, source size or format changes; if creation fails
// m_pScale stays null and the next call tries again.
SwsContext* CFFMH264_Decoder::_DisplayContext(int32_t width, int32_t height) {
  const int sw = m_pFrame->width, sh = m_pFrame->height, format = m_pFrame->format;
  if (!m_pScale || width != m_nDstWidth || height != m_nDstHeight || sw != m_nSrcWidth ||
      sh != m_nSrcHeight || format != m_nSrcFormat) {
    m_nDstWidth = width;
    m_nDstHeight = height;
    m_nSrcWidth = sw;
    m_nSrcHeight = sh;
    m_nSrcFormat = format;
    if (m_pScale) sws_freeContext(m_pScale);
    m_pScale = sws_getContext(sw, sh, (AVPixelFormat)format, width, height, AV_PIX_FMT_BGR24,
                              SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // A new context starts from default colour settings, so brightness and contrast are applied
    // again.
    ApplyColorDetails();
  }
  return m_pScale;
}

void CFFMH264_Decoder::Scale(uint8_t* destination, int32_t stride, int32_t width, int32_t height) {
  // The caller's rows must hold at least width*3 bytes.
  if (!_HasPicture() || !destination || width <= 0 || height <= 0 || stride < width * 3) return;
  SwsContext* context = _DisplayContext(width, height);
  if (!context) return;
  _ScaleRows(context, m_pFrame->data, m_pFrame->linesize, m_pFrame->height, destination, stride,
             width, height);
}

// The returned rows belong to the decoder and stay valid until the next call that grows m_scaled;
// with no picture they are filled with black.
uint8_t* CFFMH264_Decoder::ScaleToBuffer(int32_t width, int32_t height, int32_t* stride) {
  if (width <= 0 || height <= 0 || !stride) return nullptr;
  size_t padded = 0;
  uint8_t* buffer = _PaddedBuffer(width, height, &padded);
  *stride = (int32_t)padded;
  SwsContext* context = _HasPicture() ? _DisplayContext(width, height) : nullptr;
  if (!context) {
    std::memset(buffer, 0, padded * (size_t)height);
    return buffer;
  }
  uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
  int dstStride[4] = {(int)padded, 0, 0, 0};
  sws_scale(context, m_pFrame->data, m_pFrame->linesize, 0, m_pFrame->height, dst, dstStride);
  return buffer;
}

void CFFMH264_Decoder::DropPicture() {
  if (m_pFrame) av_frame_unref(m_pFrame);
}

uint8_t* CFFMH264_Decoder::_PaddedBuffer(int32_t width, int32_t height, size_t* stride) {
  const size_t rowBytes = (size_t)width * 3;
  // Rows are rounded up to 64 bytes: width 100 gives 300 bytes, padded to 320.
  const size_t paddedStride = (rowBytes + 63) & ~(size_t)63;
  // kScaleTail adds room past the last row for the converters' wide stores.
  const size_t need = paddedStride * (size_t)height + kScaleTail;
  if (m_scaled.size() < need) m_scaled.resize(need);
  *stride = paddedStride;
  return m_scaled.data();
}

void CFFMH264_Decoder::_ScaleRows(SwsContext* context, const uint8_t* const planes[],
                                  const int lines[], int sourceRows, uint8_t* destination,
                                  int32_t stride, int32_t width, int32_t height) {
  const size_t rowBytes = (size_t)width * 3;
  size_t paddedStride = 0;
  uint8_t* buffer = _PaddedBuffer(width, height, &paddedStride);
  uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
  int dstStride[4] = {(int)paddedStride, 0, 0, 0};
  sws_scale(context, planes, lines, 0, sourceRows, dst, dstStride);
  // Only width*3 bytes per row are copied, so bytes past that in the caller's stride are left
  // untouched.
  for (int y = 0; y < height; ++y)
    std::memcpy(destination + (size_t)y * stride, buffer + (size_t)y * paddedStride, rowBytes);
}

// Converts a w by h window of the picture, at (x, y) in picture pixels, to BGR24 at 1:1 size;
// destination pixels whose source falls outside the picture are not written.
void CFFMH264_Decoder::CropScale(int32_t x, int32_t y, uint8_t* destination, int32_t stride,
                                 int32_t w, int32_t h) {
  if (!_HasPicture() || !destination || w <= 0 || h <= 0 || stride < (int64_t)w * 3) return;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)m_pFrame->format);
  // Hardware frames have no addressable planes.
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = (int32_t)std::min<int64_t>((int64_t)x + w, m_pFrame->width);
  const int32_t bottom = (int32_t)std::min<int64_t>((int64_t)y + h, m_pFrame->height);
  const int32_t cw = right - left, ch = bottom - top;
  // For example x=-10, y=5, w=40, h=20 on a 640x480 picture gives left 0, top 5, cw 30, ch 20.
  if (cw <= 0 || ch <= 0) return;
  // The crop is the picture's planes entered at (left, top); subsampled
  // planes round odd offsets down.
  int steps[4] = {0, 0, 0, 0};
  // steps holds the bytes per pixel in each plane, used to offset each plane to the crop's left
  // edge.
  av_image_fill_max_pixsteps(steps, nullptr, desc);
  const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int lines[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && m_pFrame->data[i]; ++i) {
    const bool chroma = i == 1 || i == 2;
    // In 4:2:0 the chroma shift is 1, so left 7 enters the chroma planes at column 3.
    const int sx = chroma ? desc->log2_chroma_w : 0, sy = chroma ? desc->log2_chroma_h : 0;
    planes[i] = m_pFrame->data[i] + (ptrdiff_t)(top >> sy) * m_pFrame->linesize[i] +
                (ptrdiff_t)(left >> sx) * steps[i];
    lines[i] = m_pFrame->linesize[i];
  }
  // The offset lives in the plane pointers, so the crop context depends only on crop size and
  // format.
  if (!m_pCropScale || cw != m_nCropWidth || ch != m_nCropHeight || m_pFrame->format != m_nCropFormat) {
    m_nCropWidth = cw;
    m_nCropHeight = ch;
    m_nCropFormat = m_pFrame->format;
    if (m_pCropScale) sws_freeContext(m_pCropScale);
    m_pCropScale = sws_getContext(cw, ch, (AVPixelFormat)m_pFrame->format, cw, ch, AV_PIX_FMT_BGR24,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    ApplyColorDetails();
  }
  if (!m_pCropScale) return;
  // Negative x or y shifts the output right or down: x=-10 starts writing 10 pixels, 30 bytes,
  // into each row.
  uint8_t* out = destination + (size_t)std::max(-y, 0) * stride + (size_t)std::max(-x, 0) * 3;
  _ScaleRows(m_pCropScale, planes, lines, ch, out, stride, cw, ch);
}

void CFFMH264_Decoder::SetBrightness(float value) {
  m_fBrightness = value;
  ApplyColorDetails();
}

void CFFMH264_Decoder::SetContrast(float value) {
  m_fContrast = value;
  ApplyColorDetails();
}

// Brightness and contrast go in as 16.16 fixed point and saturation stays at 65536, that is 1.0;
// for example brightness 0.3 becomes 19660.
void CFFMH264_Decoder::ApplyColorDetails() {
  const int* table = sws_getCoefficients(SWS_CS_DEFAULT);
  for (SwsContext* ctx : {m_pScale, m_pCropScale}) {
    if (!ctx) continue;
    sws_setColorspaceDetails(ctx, table, 0, table, 0, (int)(m_fBrightness * 65536.0f),
                             (int)(m_fContrast * 65536.0f), 65536);
  }
}

// ---------------------------------------------------------------------------
// CDecoder

namespace {
// Out-of-range channels are folded in: -1 becomes 0 and 7 becomes 4.
int ClampSetterChannel(int32_t channel) { return channel < 0 ? 0 : (channel > 3 ? 4 : channel); }
}  // namespace

CDecoder::CDecoder() : m_syncDecoder("none") {}

CDecoder::~CDecoder() = default;

// Each Open runs under its channel lock; its result is not reported.
bool CDecoder::OpenAll() {
  for (int c = 0; c < 5; ++c) {
    CSyncLock lock(m_syncChannel[c]);
    m_decoder[c].Open();
  }
  return true;
}

void CDecoder::CloseAll() {
  for (int c = 0; c < 5; ++c) {
    CSyncLock lock(m_syncChannel[c]);
    m_decoder[c].Close();
  }
}

// Window size is stored even when decoding fails, because GetPlateZoom and GetPlateImage map
// window points to picture points with it.
bool CDecoder::DecodeAndShow(int32_t c, HWND window, const uint8_t* data, int32_t length,
                             bool draw) {
  if (c < 0 || c > 4) return false;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  const bool empty = w <= 0 || h <= 0;
  // A window that is shown but has no area yet still follows the stream.
  if (empty && !IsWindowVisible(window)) return false;
  CSyncLock lock(m_syncChannel[c]);
  m_nWndWidth[c] = std::max(w, 0);
  m_nWndHeight[c] = std::max(h, 0);
  // Packets starting FF D8 FF are JPEG images and are not given to the H.264 decoder.
  const bool jpeg = length >= 3 && data && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  if (jpeg || !m_decoder[c].Decode(data, length)) return false;
  // Each new picture changes the serial, so Redraw cannot take an older drawing for this one.
  m_nPictureSerial[c]++;
  if (!draw) return true;
  if (!empty) _Show(c, window, w, h);
  if (m_bPlateFilter) {
    // Channel lock first, then m_syncDecoder, the same order as GetPlateImage.
    CSyncLock plate(m_syncDecoder);
    const uint8_t* luma = nullptr;
    int32_t stride = 0;
    m_decoder[c].GetPicture(&luma, &stride, &m_nPicWidth[c], &m_nPicHeight[c]);
    // GetPicture stores each channel's picture size, but only channel 0 with 8-bit luma feeds the
    // filter.
    if (c == 0 && m_decoder[c].HasEightBitLuma())
      m_plateFilter.Feed(luma, stride, m_nPicWidth[c], m_nPicHeight[c]);
  }
  return true;
}

void CDecoder::SetPlateFilter(int32_t, bool on) { m_bPlateFilter = on ? 1 : 0; }

// A window point is mapped to picture pixels and a w by h box centred on it: picture width 1280,
// window 640, x=100, w=200 gives px 100.
PlateFilter* CDecoder::GetPlateImage(int32_t flag, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (flag != 0 || !m_bPlateFilter) return nullptr;
  CSyncLock channel(m_syncChannel[0]);
  CSyncLock plate(m_syncDecoder);
  const int32_t ww = m_nWndWidth[0], wh = m_nWndHeight[0];
  if (ww <= 0 || wh <= 0) return nullptr;
  const int32_t px = (int32_t)(x * ((float)m_nPicWidth[0] / (float)ww)) - w / 2;
  const int32_t py = (int32_t)(y * ((float)m_nPicHeight[0] / (float)wh)) - h / 2;
  return m_plateFilter.Get(px, py, w, h);
}

COrbImgTempl<unsigned char, 8> CDecoder::GetPlateZoom(int32_t c, int32_t x, int32_t y, int32_t w,
                                                      int32_t h) {
  COrbImgTempl<unsigned char, 8> image;
  if (c < 0 || c > 4 || w <= 0 || h <= 0) return image;
  // Allocate clears the image, so parts outside the picture stay black.
  image.Allocate(w, h, 3);  // cleared
  if (image.IsEmpty()) return image;
  CSyncLock lock(m_syncChannel[c]);
  int32_t pw = 0, ph = 0;
  m_decoder[c].GetSize(&pw, &ph);
  const int32_t ww = m_nWndWidth[c], wh = m_nWndHeight[c];
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) return image;
  const int32_t px = (int32_t)(x * ((float)pw / (float)ww)) - w / 2;
  const int32_t py = (int32_t)(y * ((float)ph / (float)wh)) - h / 2;
  m_decoder[c].CropScale(px, py, image.GetBuffer(), image.GetWidthStep(), w, h);
  return image;
}

void CDecoder::FlipPicture(uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                           int32_t mode) {
  // Mode 1 flips top to bottom (code 0), 2 flips both ways (code -1), 3 flips left to right (code
  // 1); other modes change nothing.
  static const int kFlipCode[4] = {0, 0, -1, 1};
  if (!pixels || width <= 0 || height <= 0 || mode < 1 || mode > 3) return;
  // The Mat only views the caller's rows, so the flip happens in place.
  cv::Mat view(height, width, CV_8UC3, pixels, (size_t)stride);
  cv::flip(view, view, kFlipCode[mode]);
}

// Scales and flips in the decoder's own buffer, then draws it and records what the window now
// holds.
bool CDecoder::_Show(int32_t c, const HWND& window, int32_t w, int32_t h) {
  int32_t stride = 0;
  uint8_t* pixels = m_decoder[c].ScaleToBuffer(w, h, &stride);
  if (!pixels) return false;
  FlipPicture(pixels, stride, w, h, m_nFlip[c]);
  // The scaler's rows are the display image: drawn from where they were
  // scaled, with no copy in between.
  _IplImage image{};
  image.nSize = (int)sizeof(_IplImage);
  image.nChannels = 3;
  image.depth = 8;
  image.align = 4;
  image.width = w;
  image.height = h;
  image.widthStep = stride;
  // imageSize is capped at INT32_MAX to fit the int field.
  image.imageSize = (int)std::min<int64_t>((int64_t)stride * h, INT32_MAX);
  image.imageData = reinterpret_cast<char*>(pixels);
  image.imageDataOrigin = image.imageData;
  const uint64_t before = window->GetContentSerial();
  HDC dc = GetDC(window);
  DrawIplImage(dc, &image, 0, 0, w, h, 0, 0, w, h);
  ReleaseDC(window, dc);
  const uint64_t after = window->GetContentSerial();
  tShown& shown = m_shown[c];
  shown.window = window;
  // Another change of the canvas in between leaves its content unknown.
  shown.nContent = after == before + 1 ? after : 0;
  shown.nPicture = m_nPictureSerial[c];
  shown.nLook = m_nLookSerial[c];
  shown.nWidth = w;
  shown.nHeight = h;
  return true;
}

// Repaints only when the window's content, the picture, the looks or the size differ from the last
// drawing.
bool CDecoder::Redraw(int32_t c, HWND window) {
  if (c < 0 || c > 4) return false;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return false;
  CSyncLock lock(m_syncChannel[c]);
  m_nWndWidth[c] = w;
  m_nWndHeight[c] = h;
  // The window keeps what was drawn into it: the same picture with the same
  // looks at the same size is on it already.
  const tShown& shown = m_shown[c];
  if (shown.nContent != 0 && shown.window == window &&
      shown.nContent == window->GetContentSerial() && shown.nPicture == m_nPictureSerial[c] &&
      shown.nLook == m_nLookSerial[c] && shown.nWidth == w && shown.nHeight == h)
    return true;
  return _Show(c, window, w, h);
}

void CDecoder::Flush(int32_t c) {
  if (c < 0 || c > 4) return;
  CSyncLock lock(m_syncChannel[c]);
  m_decoder[c].Flush();
}

void CDecoder::SetContrast(int32_t channel, int32_t value) {
  const int c = ClampSetterChannel(channel);
  // Value 5 gives contrast 1.5; value -10 gives 0, raised to 0.01.
  const float contrast = std::clamp((float)value / 10.0f + 1.0f, 0.01f, 2.0f);
  CSyncLock lock(m_syncChannel[c]);
  m_decoder[c].SetContrast(contrast);
  // Every look change bumps this serial, so the next Redraw draws again.
  m_nLookSerial[c]++;
}

void CDecoder::SetBrightness(int32_t channel, int32_t value) {
  const int c = ClampSetterChannel(channel);
  CSyncLock lock(m_syncChannel[c]);
  // Brightness is value/10 with no clamp: 3 gives 0.3.
  m_decoder[c].SetBrightness((float)value / 10.0f);
  m_nLookSerial[c]++;
}

void CDecoder::SetFlip(int32_t channel, int32_t mode) {
  const int c = ClampSetterChannel(channel);
  CSyncLock lock(m_syncChannel[c]);
  m_nFlip[c] = mode;
  m_nLookSerial[c]++;
}

// The getters read without taking the channel lock.
float CDecoder::GetBrightness(int32_t channel) const {
  return m_decoder[ClampSetterChannel(channel)].GetBrightness();
}

float CDecoder::GetContrast(int32_t channel) const {
  return m_decoder[ClampSetterChannel(channel)].GetContrast();
}

int32_t CDecoder::GetFlip(int32_t channel) const { return m_nFlip[ClampSetterChannel(channel)]; }

bool CDecoder::SaveSnapshot(int32_t channel, const char* path) {
  const int c = ClampSetterChannel(channel);
  if (!path) return false;
  CSyncLock lock(m_syncChannel[c]);
  int32_t w = 0, h = 0;
  m_decoder[c].GetSize(&w, &h);
  if (w <= 0 || h <= 0) return false;
  // The snapshot has the picture's own size, so Scale converts it without resizing.
  COrbImgTempl<unsigned char, 8> image(w, h, 3);
  if (image.IsEmpty()) return false;
  m_decoder[c].Scale(image.GetBuffer(), image.GetWidthStep(), w, h);
  // The path is the user's: never a format.
  return image.SaveImage("%s", path);
}

void CDecoder::DropPicture(int32_t c) {
  if (c < 0 || c > 4) return;
  CSyncLock lock(m_syncChannel[c]);
  m_decoder[c].DropPicture();
  m_nPictureSerial[c]++;
  // Clearing the shown record makes the next Redraw draw, which shows black since no picture is
  // held.
  m_shown[c] = tShown();
}
