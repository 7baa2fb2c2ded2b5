// H.264/H.265 elementary streams into MP4 video tracks: NAL splitting,
// parameter-set collection and renumbering, pictures into samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4mux/mp4mux.h"

enum { MP4_SPS_SLOTS = 32, MP4_PPS_SLOTS = 256 };

struct Mp4H26xWriter {
  // Parameter-set renumbering: cached copies in their id-0 form, and the new
  // id given to each id seen in the stream (-1: not seen).
  uint8_t* spsCache[MP4_SPS_SLOTS];
  int32_t spsCacheLen[MP4_SPS_SLOTS];
  uint8_t* ppsCache[MP4_PPS_SLOTS];
  int32_t ppsCacheLen[MP4_PPS_SLOTS];
  int16_t spsMap[MP4_SPS_SLOTS];
  int16_t ppsMap[MP4_PPS_SLOTS];
  // Ids whose latest parameter set was refused: the slices that name them
  // (through their PPS) are refused until a set they can use arrives.
  uint8_t spsRefused[MP4_SPS_SLOTS];
  uint8_t ppsRefused[MP4_PPS_SLOTS];
  uint8_t ppsSpsId[MP4_PPS_SLOTS];  // the SPS id each PPS id names
  Mp4Mux* mux;
  int track;
  int h265;
  // What is still needed before samples may be written.
  int needVps;
  int needSps;
  int needPps;
  int needIdr;
};

int Mp4H26xWriteInit(Mp4H26xWriter* writer, Mp4Mux* mux, int width, int height, int h265);
int Mp4H26xWriteInit2(Mp4H26xWriter* writer, Mp4Mux* mux, int width, int height, int h265);
int Mp4H26xWriteNal(Mp4H26xWriter* writer, const uint8_t* data, int32_t count, uint32_t duration);
int Mp4H26xWriteClose(Mp4H26xWriter* writer);

// Stream helpers (exposed for tests).
// Next start code at or after data: the position after its 0x01 and its
// length (zeros + 1); with none, the end of the buffer and length 0.
const uint8_t* Mp4FindStartCode(const uint8_t* data, size_t count, size_t* codeLength);
// The first NAL unit after a start code: its start and length (0 = none).
const uint8_t* Mp4FindNalUnit(const uint8_t* data, size_t count, size_t* unitLength);
// Removes emulation-prevention bytes; 0 for a forbidden sequence.
size_t Mp4RemoveNalEscapes(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity);
// Writes 00 00 00 01 and the unit with emulation-prevention bytes; 0 when
// the output does not fit.
size_t Mp4PutNalEscapes(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity);
