// Test streams made with the ffmpeg CLI, and helpers to run the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The test's scratch folder (created on first use).
std::string WorkDir();
// Runs a shell command; its exit status.
int Run(const std::string& cmd);
// Runs a shell command and returns its standard output.
std::string Capture(const std::string& cmd);
bool WriteFileBytes(const std::string& path, const Bytes& data);

struct StreamSet {
  std::string baseline;  // 320x240 baseline, 30 fps
  std::string main;      // 352x288 main profile, CABAC, SPS/PPS id 5, two slices a picture
  std::string mp3;       // 8000 Hz mono MP3, 16 kbit/s
};
// Makes the streams once per test run (frames: video length in frames).
const StreamSet& Streams();

// An H.264 byte stream cut into pictures (parameter sets go with the picture after them).
std::vector<Bytes> SplitPictures(const Bytes& stream);
// An MP3 stream cut into frames.
std::vector<Bytes> SplitMp3Frames(const Bytes& stream);
// The MD5 column of ffmpeg's framemd5 output for one video stream.
std::vector<std::string> FrameHashes(const std::string& input, const std::string& inputOptions,
                                     int videoStream);
