/*
 * Turns MP3 bytes into PCM through FFmpeg's decoder. DecodeOne finds the first complete frame by
 * parsing MPEG audio headers, copies it into a zero-padded buffer, sends it, and takes back at
 * most one frame. Drain empties the decoder at a track's end. DecodeOne after a cut-short drain
 * flushes first. Setup must succeed before decoding, otherwise calls return -1. Close frees the
 * context, frame and buffer.
 */
#include "mp3audio.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "platform/trace.h"

namespace {

// kbit/s by bitrate index, Layer III.
const int kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Hz by version (0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1) and rate index.
const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// The longest Layer III frame: 144 * 320000 / 32000 + 1.
constexpr int kMaxFrame = 1441;

}  // namespace

int Mp3FrameLength(const uint8_t* p) {
  // The first 11 bits must all be set, which marks a frame sync.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  int version = (p[1] >> 3) & 3;
  int layer = (p[1] >> 1) & 3;
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  int padding = (p[2] >> 1) & 1;
  // Version value 1 and rate index 3 are reserved, and layer bits equal to 1 mean Layer III.
  if (version == 1 || layer != 1 || rateIndex == 3) return 0;
  int bitrate = (version == 3 ? kBitrateV1 : kBitrateV2)[bitrateIndex];
  if (bitrate == 0) return 0;  // free format or a bad index
  int rate = kRates[version][rateIndex];
  int perFrame = version == 3 ? 144 : 72;
  // MPEG-1 at 128 kbit/s and 44100 Hz without padding gives 144 * 128000 / 44100 = 417 bytes.
  return perFrame * bitrate * 1000 / rate + padding;
}

int Mp3FindFrame(const uint8_t* data, int size, int* start, int* length) {
  // Stops while fewer than 4 bytes remain, so each header read stays inside data.
  for (int i = 0; i + 4 <= size; ++i) {
    int n = Mp3FrameLength(data + i);
    if (n == 0) continue;
    *start = i;
    *length = n;
    // A header whose frame runs past size returns 0, still reporting where it starts.
    return i + n <= size ? 1 : 0;
  }
  *start = size > 3 ? size - 3 : 0;
  *length = 0;
  return -1;
}

CMp3Audio::~CMp3Audio() { Close(); }

bool CMp3Audio::Setup() {
  if (m_pContext) return true;
  const AVCodec* codec = avcodec_find_decoder_by_name("mp3");
  if (!codec) {
    TRACE("Codec not found\n");
    return false;
  }
  m_pContext = avcodec_alloc_context3(codec);
  if (!m_pContext) {
    TRACE("Could not allocate audio codec context\n");
    return false;
  }
  // Packed 16-bit output: one plane holds every sample.
  m_pContext->request_sample_fmt = AV_SAMPLE_FMT_S16;
  if (avcodec_open2(m_pContext, codec, nullptr) < 0) {
    TRACE("Could not open codec\n");
    // Freeing the context leaves it null, so IsOpen stays false and the next Setup tries again.
    avcodec_free_context(&m_pContext);
    return false;
  }
  return true;
}

bool CMp3Audio::_NextFrame() {
  // The frame is reused. Unreferencing it releases the previous output, which ends the validity of
  // the pcm pointer from the last call.
  if (!m_pFrame) {
    m_pFrame = av_frame_alloc();
    if (!m_pFrame) {
      TRACE("Could not allocate audio frame\n");
      Close();
      return false;
    }
  } else {
    av_frame_unref(m_pFrame);
  }
  return true;
}

void CMp3Audio::_FramePcm(const uint8_t** pcm, int* pcmLength) {
  int channels = m_pContext->ch_layout.nb_channels;
  AVSampleFormat fmt = static_cast<AVSampleFormat>(m_pFrame->format);
  // A planar frame's first plane holds one channel only.
  int planes = av_sample_fmt_is_planar(fmt) ? 1 : channels;
  // Alignment 1 gives the exact byte count of samples times sample size times planes.
  int bytes = av_samples_get_buffer_size(nullptr, planes, m_pFrame->nb_samples, fmt, 1);
  if (bytes > 0 && m_pFrame->data[0]) {
    *pcm = m_pFrame->data[0];
    *pcmLength = bytes;
  }
}

bool CMp3Audio::Drain(const uint8_t** pcm, int* pcmLength) {
  *pcm = nullptr;
  *pcmLength = 0;
  if (!m_pContext || !_NextFrame()) return false;
  // Only the first call of a drain sends the empty packet. Later calls only receive.
  if (!m_bDraining) {
    if (avcodec_send_packet(m_pContext, nullptr) < 0) {
      avcodec_flush_buffers(m_pContext);
      return false;
    }
    m_bDraining = true;
  }
  if (avcodec_receive_frame(m_pContext, m_pFrame) < 0) {
    // Drained: the decoder is made ready for the next track.
    avcodec_flush_buffers(m_pContext);
    m_bDraining = false;
    return false;
  }
  _FramePcm(pcm, pcmLength);
  return true;
}

int CMp3Audio::DecodeOne(const uint8_t* data, int size, const uint8_t** pcm, int* pcmLength) {
  *pcm = nullptr;
  *pcmLength = 0;
  if (!m_pContext) return -1;
  if (!_NextFrame()) return -1;
  if (m_bDraining) {
    // A drain cut short (a seek meanwhile): the decoder takes input again.
    avcodec_flush_buffers(m_pContext);
    m_bDraining = false;
  }
  int start = 0, length = 0;
  int found = Mp3FindFrame(data, size, &start, &length);
  // Returning size - 3 tells the caller to drop everything but a possible partial header.
  if (found < 0) return start;  // junk only: drop it, keep a possible header start
  if (found == 0) return start;  // drop the junk in front, wait for the rest
  if (!m_pPadded) {
    // kMaxFrame bounds every length Mp3FrameLength can return, so the copy fits.
    m_pPadded = static_cast<uint8_t*>(av_mallocz(kMaxFrame + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!m_pPadded) return -1;
  }
  std::memcpy(m_pPadded, data + start, length);
  // The decoder may read past the packet end, so the padding must be zeroed.
  std::memset(m_pPadded + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* packet = av_packet_alloc();
  if (!packet) return -1;
  packet->data = m_pPadded;
  packet->size = length;
  int r = avcodec_send_packet(m_pContext, packet);
  av_packet_free(&packet);
  if (r < 0) return r;
  r = avcodec_receive_frame(m_pContext, m_pFrame);
  // EAGAIN means the decoder wants more input: the frame is still consumed, with no PCM yet.
  if (r == AVERROR(EAGAIN)) return start + length;
  if (r < 0) return r;
  _FramePcm(pcm, pcmLength);
  return start + length;
}

void CMp3Audio::Close() {
  m_bDraining = false;
  if (m_pContext) avcodec_free_context(&m_pContext);
  if (m_pFrame) av_frame_free(&m_pFrame);
  if (m_pPadded) {
    av_free(m_pPadded);
    m_pPadded = nullptr;
  }
}
