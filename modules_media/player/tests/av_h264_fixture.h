// H.264 test streams encoded by the ffmpeg CLI at test time, cut into access
// units, and ffmpeg's own scaled BGR frames of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct H264Fixture {
  int width = 0;
  int height = 0;
  std::string path;                           // the Annex B stream
  std::vector<std::vector<uint8_t>> units;    // one access unit per picture
};

// The test's own work folder (made on first use).
const std::string& WorkDir();
// Runs a command through the shell; true on exit status 0.
bool RunCommand(const std::string& command);
// Encodes frames pictures of lavfi source `source` at width x height (yuv420p,
// no B-frames, a key frame every gop pictures) into dir/name.h264.
bool MakeH264(const std::string& dir, const std::string& name, const std::string& source, int width,
              int height, int frames, int gop, H264Fixture* out);
// Splits an Annex B stream into access units (parameter sets and SEI go with
// the slice that follows them).
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& stream);
// ffmpeg's own decode of the stream, scaled to width x height with fast
// bilinear filtering, as bgr24 frames.
bool ReferenceFrames(const H264Fixture& fixture, int width, int height,
                     std::vector<std::vector<uint8_t>>* frames);
std::vector<uint8_t> ReadFile(const std::string& path);
