// Elementary streams for the generator: encoding with the ffmpeg CLI, cutting
// H.264 into camera frames and walking MP3 frame headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recgen {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const std::string& strPath, Bytes* pData);
bool WriteFile(const std::string& strPath, const Bytes& data);

// One picture of a channel, as the camera stores it before the frame end:
// the first unit with a 4-byte start code, the others with 3-byte ones.
struct tH264Frame {
  bool bKey = false;
  Bytes body;
};

// Splits an Annex B stream into pictures: drops access-unit delimiters, SEI
// and filler units, puts the last SPS and PPS first in every IDR picture and
// refuses B slices and pictures that do not start with 0x65 / 0x41 slices.
bool H264ToFrames(const Bytes& stream, std::vector<tH264Frame>* pFrames, std::string* pError);

// MPEG-2.5 Layer III, 8000 Hz, mono, no CRC frames of an MP3 stream; ID3
// tags and a Xing/Info frame are left out.
bool Mp3ToFrames(const Bytes& stream, std::vector<Bytes>* pFrames, std::string* pError);

// A frame of silence with the header of `frame` and its size.
Bytes SilentMp3Frame(const Bytes& frame);

}  // namespace recgen
