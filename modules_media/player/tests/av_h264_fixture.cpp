/*
 * Builds H.264 test material by shelling out to the ffmpeg CLI. MakeH264 encodes a lavfi source
 * into a raw Annex B file and cuts it into access units with SplitAccessUnits. ReferenceFrames
 * decodes the same file into scaled bgr24 frames to compare against. All files go under WorkDir,
 * which is created once per process.
 */
#include "av_h264_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

const std::string& WorkDir() {
  // A static local runs its initialiser only once, so the folder is created on the first call
  // alone.
  static const std::string dir = [] {
    std::filesystem::create_directories(VANTEL_TEST_WORKDIR);
    return std::string(VANTEL_TEST_WORKDIR);
  }();
  return dir;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& s) {
  // Start codes (3 or 4 bytes) and the NAL type after each.
  struct Nal {
    size_t start;  // of the start code
    int type;
  };
  std::vector<Nal> nals;
  // i + 3 < size keeps the NAL header byte after each start code in range; i += 2 plus the loop's
  // increment resumes the scan at that header byte.
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero just before 00 00 01 makes it a four-byte start code, so the unit boundary falls
      // before that zero.
      size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      nals.push_back({start, s[i + 3] & 0x1F});
      i += 2;
    }
  }
  std::vector<std::vector<uint8_t>> units;
  size_t unitStart = nals.empty() ? 0 : nals[0].start;
  bool hasSlice = false;
  for (size_t n = 0; n < nals.size(); ++n) {
    const int t = nals[n].type;
    const bool slice = t == 1 || t == 5;
    const bool opensUnit = t == 6 || t == 7 || t == 8 || t == 9;
    // A unit closes only once it holds a slice. For example, SPS, PPS, SEI, IDR, slice gives two
    // units, and the parameter sets and SEI stay with the IDR.
    if (hasSlice && (slice || opensUnit)) {
      units.emplace_back(s.begin() + unitStart, s.begin() + nals[n].start);
      unitStart = nals[n].start;
      hasSlice = false;
    }
    if (slice) hasSlice = true;
  }
  // Bytes before the first start code are dropped, and the last unit runs to the end of the
  // stream.
  if (!nals.empty()) units.emplace_back(s.begin() + unitStart, s.end());
  return units;
}

bool MakeH264(const std::string& dir, const std::string& name, const std::string& source, int width,
              int height, int frames, int gop, H264Fixture* out) {
  out->width = width;
  out->height = height;
  out->path = dir + "/" + name + ".h264";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i '" + source + "=size=" +
                          std::to_string(width) + "x" + std::to_string(height) +
                          ":rate=30' -frames:v " + std::to_string(frames) +
                          " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 0 -g " +
                          std::to_string(gop) + " -threads 1 -f h264 '" + out->path + "'";
  if (!RunCommand(cmd)) return false;
  out->units = SplitAccessUnits(ReadFile(out->path));
  // Fails unless every encoded picture became exactly one unit.
  return (int)out->units.size() == frames;
}

bool ReferenceFrames(const H264Fixture& fixture, int width, int height,
                     std::vector<std::vector<uint8_t>>* frames) {
  const std::string raw = fixture.path + "." + std::to_string(width) + "x" +
                          std::to_string(height) + ".bgr";
  const std::string cmd = "ffmpeg -v error -y -threads 1 -i '" + fixture.path +
                          "' -filter_threads 1 -vf scale=" + std::to_string(width) + ":" +
                          std::to_string(height) +
                          ":flags=fast_bilinear -pix_fmt bgr24 -f rawvideo '" + raw + "'";
  if (!RunCommand(cmd)) return false;
  const std::vector<uint8_t> bytes = ReadFile(raw);
  const size_t frameBytes = (size_t)width * height * 3;
  frames->clear();
  // A trailing partial frame is ignored; the result is false when not even one whole frame was
  // read.
  for (size_t off = 0; off + frameBytes <= bytes.size(); off += frameBytes)
    frames->emplace_back(bytes.begin() + off, bytes.begin() + off + frameBytes);
  return !frames->empty();
}
