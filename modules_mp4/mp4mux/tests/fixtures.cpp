/*
 * Gives the muxer tests their inputs and tools: shell command runners, a scratch directory, H.264
 * and MP3 streams encoded once with the ffmpeg command line, splitters that cut those streams into
 * pictures and frames, and a reader of ffmpeg's per-frame MD5 lines. WorkDir and Streams keep
 * their results in function-local statics, so the folder is made and the encodes run only on first
 * use. Streams takes its folder from WorkDir, so the folder exists before ffmpeg writes into it.
 */
#include "fixtures.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "box_walk.h"

std::string WorkDir() {
  static const std::string dir = [] {
    std::string d = VANTEL_TEST_WORKDIR;
    Run("mkdir -p '" + d + "'");
    return d;
  }();
  return dir;
}

int Run(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  // A command ended by a signal gives -1 instead of a raw wait status, so callers compare plain
  // exit codes.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // A pipe that cannot be opened gives an empty result, the same as a command that printed
  // nothing.
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

bool WriteFileBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

const StreamSet& Streams() {
  static const StreamSet set = [] {
    StreamSet s;
    std::string d = WorkDir();
    s.baseline = d + "/baseline.h264";
    s.main = d + "/main.h264";
    s.mp3 = d + "/audio.mp3";
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    // Two seconds at 30 fps, a key picture every 30, no B-frames, written as a raw Annex B byte
    // stream.
    Run(ff + "-f lavfi -i testsrc=size=320x240:rate=30 -t 2 -c:v libx264 -profile:v baseline "
             "-pix_fmt yuv420p -g 30 -bf 0 -f h264 '" + s.baseline + "'");
    Run(ff + "-f lavfi -i testsrc2=size=352x288:rate=30 -t 2 -c:v libx264 -profile:v main "
             "-pix_fmt yuv420p -g 25 -bf 0 -x264-params sps-id=5:cabac=1:slices=2 -f h264 '" +
        s.main + "'");
    // No Xing frame and no ID3v2 tag, so the file holds only audio frames.
    Run(ff + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -c:a libmp3lame -b:a 16k "
             "-write_xing 0 -id3v2_version 0 -f mp3 '" + s.mp3 + "'");
    return s;
  }();
  return set;
}

namespace {

struct Nal {
  size_t start;  // of its start code
  size_t header;
};

std::vector<Nal> FindNals(const Bytes& s) {
  std::vector<Nal> out;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero before 00 00 01 makes the four-byte code, and start moves back to it: for 00 00 00
      // 01 65, i is 1, start 0 and header 4.
      size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      if (i + 3 < s.size()) out.push_back({start, i + 3});
      i += 2;
    }
  }
  return out;
}

}  // namespace

std::vector<Bytes> SplitPictures(const Bytes& s) {
  std::vector<Bytes> pictures;
  std::vector<Nal> nals = FindNals(s);
  size_t picStart = 0;
  bool haveSlice = false;
  for (const Nal& n : nals) {
    int type = s[n.header] & 0x1F;
    bool slice = type == 1 || type == 5;
    // first_mb_in_slice is Exp-Golomb coded and its value 0 is the single bit 1, so a set top bit
    // marks a picture's first slice.
    bool firstSlice = slice && n.header + 1 < s.size() && (s[n.header + 1] & 0x80);
    // A picture closes only once it holds a slice, at the next slice that starts a picture or at
    // an SEI, SPS, PPS or delimiter, so parameter sets go with the picture after them.
    bool startsPicture = haveSlice && (firstSlice || type == 6 || type == 7 || type == 8 || type == 9);
    if (startsPicture) {
      pictures.emplace_back(s.begin() + picStart, s.begin() + n.start);
      picStart = n.start;
      haveSlice = false;
    }
    if (slice) haveSlice = true;
  }
  if (picStart < s.size()) pictures.emplace_back(s.begin() + picStart, s.end());
  return pictures;
}

std::vector<Bytes> SplitMp3Frames(const Bytes& s) {
  // MPEG-1, MPEG-2 and MPEG-2.5 Layer III.
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static const int kBitrates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  std::vector<Bytes> frames;
  size_t i = 0;
  while (i + 4 <= s.size()) {
    if (s[i] != 0xFF || (s[i + 1] & 0xE0) != 0xE0) {
      ++i;
      continue;
    }
    int version = (s[i + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (s[i + 1] >> 1) & 3;    // 1: Layer III
    int bitrateIndex = s[i + 2] >> 4;
    int rateIndex = (s[i + 2] >> 2) & 3;
    int padding = (s[i + 2] >> 1) & 1;
    // Reserved version and rate codes, the free-format index 0, index 15 and layers other than III
    // are passed over one byte at a time.
    if (version == 1 || layer != 1 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) {
      ++i;
      continue;
    }
    int v = version == 3 ? 0 : version == 2 ? 1 : 2;
    int rate = kRates[v][rateIndex];
    int kbps = kBitrates[v == 0 ? 0 : 1][bitrateIndex];
    // Bytes per frame: the 8000 Hz MPEG-2.5 test stream at 16 kbit/s gives 72 * 16 * 1000 / 8000 =
    // 144, or 145 with padding.
    size_t len = static_cast<size_t>((v == 0 ? 144 : 72) * kbps * 1000 / rate + padding);
    if (i + len > s.size()) break;
    frames.emplace_back(s.begin() + i, s.begin() + i + len);
    i += len;
  }
  return frames;
}

std::vector<std::string> FrameHashes(const std::string& input, const std::string& inputOptions,
                                     int videoStream) {
  // The options go before -i so they apply to the input; ffmpeg's errors are discarded, so a
  // failed run gives an empty list.
  std::string out = Capture("ffmpeg -nostdin -hide_banner -loglevel error " + inputOptions + " -i '" + input +
                            "' -map 0:v:" + std::to_string(videoStream) + " -f framemd5 - 2>/dev/null");
  std::vector<std::string> hashes;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string h = line.substr(comma + 1);
    while (!h.empty() && h[0] == ' ') h.erase(0, 1);
    hashes.push_back(h);
  }
  return hashes;
}
