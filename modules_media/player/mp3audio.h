// MP3 to 16-bit PCM for the player's audio channel, on FFmpeg's fixed-point
// "mp3" decoder. Frames are found by walking MPEG audio frame headers, which
// also tells how many input bytes a decode consumed.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVFrame;

// Length of the MPEG audio Layer III frame whose header is at p (4 bytes
// readable), or 0 when the bytes are not such a header.
int Mp3FrameLength(const uint8_t* p);

// Finds the first whole Layer III frame in data[0, size): its start and length.
// Returns 1 when found; 0 when a frame starts at *start but is not complete
// yet; -1 when no header was found (*start is then where the undecidable tail
// of at most 3 bytes begins).
int Mp3FindFrame(const uint8_t* data, int size, int* start, int* length);

class CMp3Audio {
 public:
  CMp3Audio() = default;
  ~CMp3Audio();
  CMp3Audio(const CMp3Audio&) = delete;
  CMp3Audio& operator=(const CMp3Audio&) = delete;

  // Finds and opens the decoder once; false (traced) when that fails, and the
  // next call tries again.
  bool Setup();
  bool IsOpen() const { return m_pContext != nullptr; }
  // Decodes the first frame of data[0, size). Returns the bytes consumed
  // (junk before the frame included; 0 when the frame is not complete yet) or
  // a negative value on a decoding error. When a picture of sound came out,
  // *pcm and *pcmLength give its 16-bit mono samples, valid until the next call.
  int DecodeOne(const uint8_t* data, int size, const uint8_t** pcm, int* pcmLength);
  // At the end of a track: gives what the decoder still holds, a frame a call
  // (true), until it has none (false); it then takes new input again.
  bool Drain(const uint8_t** pcm, int* pcmLength);
  void Close();

  int m_nErrors = 0;     // consecutive decoding errors
  bool m_bResync = false;

 private:
  AVCodecContext* m_pContext = nullptr;
  AVFrame* m_pFrame = nullptr;
  uint8_t* m_pPadded = nullptr;  // one frame plus the decoder's input padding
  bool m_bDraining = false;

  bool _NextFrame();
  void _FramePcm(const uint8_t** pcm, int* pcmLength);
};
