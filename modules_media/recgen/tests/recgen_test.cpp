// Generated recordings from real H.264 and MP3 streams, scanned end to end.
#include "recgen/recgen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demuxer/recscan.h"

#include "scan_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The static initializer runs mkdir once per process; its result is ignored, so an existing
// directory is fine.
std::string WorkDir() {
  static const std::string dir = [] {
    mkdir(VANTEL_TEST_WORKDIR, 0755);
    return std::string(VANTEL_TEST_WORKDIR);
  }();
  return dir;
}

// There is no error check: a missing file yields an empty buffer, which later size comparisons
// catch.
Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Delivered = scantest::tScanned;

// The chunks a scan delivers; with nStep > 0 the valid end moves forward in
// steps of nStep bytes.
std::vector<Delivered> Scan(const Bytes& file, int64_t nStep, int* pFinal, uint32_t* pMdat = nullptr) {
  // nStep 0 scans the whole file in one pass.
  scantest::tScan scan = scantest::ScanRecording(file, nStep);
  *pFinal = scan.nFinal;
  if (pMdat) *pMdat = scan.nMdatSize;
  return std::move(scan.chunks);
}

// The chunks must match the plan in kind, channel, length, result and next
// position, and their bytes must be the planned bytes of the file (with the
// first MP3 frame of the first audio chunk turned into the tag frame).
void ExpectMatchesPlan(const Bytes& file, const std::vector<Delivered>& got,
                       const std::vector<tRecPlanChunk>& plan) {
  ASSERT_EQ(got.size(), plan.size());
  // The expected bytes go through PatchMp3Info until one call reports true; audio chunks after
  // that are compared exactly as stored.
  bool bPatchPending = true;
  for (size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const tRecPlanChunk& p = plan[i];
    const Delivered& d = got[i];
    ASSERT_EQ(d.chunk.nKind, p.nKind);
    ASSERT_EQ(d.chunk.nChannel, p.nChannel);
    ASSERT_EQ(d.chunk.nLength, p.nLength);
    ASSERT_EQ(d.nResult, p.nResult);
    ASSERT_EQ(d.chunk.nNext, p.nNext);
    // Guards the copy below against reading past the end of the file.
    ASSERT_LE(p.nOffset + p.nLength, int64_t(file.size()));
    Bytes want(file.begin() + p.nOffset, file.begin() + p.nOffset + p.nLength);
    if (p.nKind == RECSCAN_KIND_AUDIO && bPatchPending &&
        CRecScanner::PatchMp3Info(want.data(), int32_t(want.size())))
      bPatchPending = false;
    ASSERT_TRUE(d.data == want);
  }
}

// fps defaults to 15, so four-value initializers get 15 fps.
struct GenCase {
  const char* name;
  int channels;
  bool audio;
  eRecGenVariant variant;
  int fps = 15;
};

std::vector<GenCase> GenCases() {
  std::vector<GenCase> v = {
      {"normal-1ch", 1, true, eRecGenVariant::Normal},
      {"normal-2ch", 2, true, eRecGenVariant::Normal},
      {"normal-4ch", 4, true, eRecGenVariant::Normal},
      {"normal-5ch", 5, true, eRecGenVariant::Normal},
      {"noaudio-2ch", 2, false, eRecGenVariant::Normal},
      {"noaudio-30fps", 1, false, eRecGenVariant::Normal, 30},
      {"oversize-noaudio", 2, false, eRecGenVariant::Oversize},
  };
  // Every variant other than Normal is added with two channels and audio, named after the variant,
  // so each variant in RecGenAllVariants is covered.
  for (eRecGenVariant e : RecGenAllVariants())
    if (e != eRecGenVariant::Normal) v.push_back({RecGenVariantName(e), 2, true, e});
  return v;
}

// EXPECT rather than ASSERT lets the result come back, so callers check strError themselves.
tRecGenResult Generate(const GenCase& c, const std::string& ext = ".mp4") {
  tRecGenOptions o;
  o.nChannels = c.channels;
  o.bAudio = c.audio;
  o.eVariant = c.variant;
  o.nFps = c.fps;
  o.strOutput = WorkDir() + "/" + c.name + ext;
  tRecGenResult r;
  EXPECT_TRUE(RecGenWrite(o, &r)) << r.strError;
  return r;
}

TEST(RecGen, EveryVariantScansToItsPlan) {
  for (const GenCase& c : GenCases()) {
    SCOPED_TRACE(c.name);
    tRecGenResult r = Generate(c);
    ASSERT_TRUE(r.strError.empty());
    std::vector<tRecPlanChunk> plan;
    // The plan is also read back from its text file, and must have as many entries as the plan
    // returned in memory.
    ASSERT_TRUE(RecGenReadPlan(r.strPlan, &plan));
    ASSERT_EQ(plan.size(), r.plan.size());
    const Bytes file = Load(WorkDir() + "/" + c.name + ".mp4");
    ASSERT_EQ(int64_t(file.size()), r.nFileLength);
    int final = -1;
    uint32_t mdat = 0;
    auto got = Scan(file, 0, &final, &mdat);
    EXPECT_EQ(final, RECSCAN_END);
    EXPECT_EQ(mdat, r.nMdatSize);
    ExpectMatchesPlan(file, got, plan);

    // What each variant is for.
    std::map<int, int> runs;
    int tooBig = 0;
    for (const tRecPlanChunk& p : plan) {
      // runs counts video chunks per channel.
      if (p.nKind == RECSCAN_KIND_VIDEO) ++runs[p.nChannel];
      tooBig += p.nResult == RECSCAN_CHUNK_TOO_BIG;
    }
    // Each configured channel must have at least one video chunk.
    for (int ch = 0; ch < c.channels; ++ch) EXPECT_GT(runs[ch], 0) << "channel " << ch;
    switch (c.variant) {
      case eRecGenVariant::Crash:
        EXPECT_EQ(r.nMdatSize, 0u);
        EXPECT_EQ(r.nMoovOffset, -1);
        break;
      case eRecGenVariant::Oversize:
        // The oversize variant must contain exactly one video chunk for channel 5, beyond the two
        // channels configured.
        EXPECT_EQ(runs[5], 1);
        EXPECT_EQ(tooBig, 2);  // the 1001-byte audio run and the record of 193
        break;
      case eRecGenVariant::OddLengths:
        EXPECT_EQ(tooBig, 1);  // "999"
        break;
      case eRecGenVariant::TruncatedFrame:
      case eRecGenVariant::TruncatedRecord:
        EXPECT_EQ(r.nMoovOffset, -1);
        // A truncated file holds fewer than the 30 frames of two seconds at 15 fps.
        EXPECT_LT(runs[0], 2 * 15);
        break;
      default:
        EXPECT_EQ(tooBig, 0);
        // The other cases have two seconds of frames, e.g. 60 channel-0 chunks at 30 fps.
        EXPECT_EQ(runs[0], 2 * c.fps);
        break;
    }
  }
}

// The player's media clock: 125 ms per audio chunk, and before any audio
// 31.25 ms (30 fps) or 101.875 ms per G-sensor record. Every frame must come
// within half a step of its own time, and no G-sensor record may come before
// the first audio chunk of a recording with sound.
TEST(RecGen, FramesSitAtTheirMediaTime) {
  for (const GenCase& c : {GenCase{"clock-audio", 2, true, eRecGenVariant::Normal},
                           GenCase{"clock-silent-15", 1, false, eRecGenVariant::Normal},
                           GenCase{"clock-silent-30", 1, false, eRecGenVariant::Normal, 30}}) {
    SCOPED_TRACE(c.name);
    tRecGenResult r = Generate(c);
    ASSERT_TRUE(r.strError.empty());
    int final = -1;
    auto got = Scan(Load(WorkDir() + "/" + c.name + ".mp4"), 0, &final);
    // The allowed error is half of whichever clock step applies.
    const double step = c.audio ? 125.0 : (c.fps == 30 ? 31.25 : 101.875);
    double t = 0;
    bool audioSeen = false;
    int frame = 0;
    for (const Delivered& d : got) {
      if (d.chunk.nKind == RECSCAN_KIND_AUDIO) {
        t += 125;
        audioSeen = true;
      } else if (d.chunk.nKind == RECSCAN_KIND_DATA && d.data[0] == 'M' && !audioSeen) {
        EXPECT_FALSE(c.audio) << "G-sensor record before the first audio chunk";
        t += c.fps == 30 ? 31.25 : 101.875;
      } else if (d.chunk.nKind == RECSCAN_KIND_VIDEO && d.chunk.nChannel == 0) {
        // Frame n is due at n*1000/fps ms; at 15 fps with audio, frame 3 is due at 200 ms, and t
        // must be within 62.5 ms of it.
        EXPECT_NEAR(t, frame * 1000.0 / c.fps, step / 2 + 1e-6) << "frame " << frame;
        ++frame;
      }
    }
    EXPECT_EQ(frame, 2 * c.fps);
  }
}

// Key frames lie the asked number of seconds apart in every channel, each
// channel's first frame one of them.
TEST(RecGen, KeyFramesTheAskedSecondsApart) {
  for (int seconds : {1, 3}) {
    SCOPED_TRACE(seconds);
    tRecGenOptions o;
    o.nChannels = 2;
    o.nSeconds = 7;
    // The interval is in frames: 3 seconds at the default rate of 15 fps is 45.
    o.nKeyInterval = seconds * o.nFps;
    o.strOutput = WorkDir() + "/keys-" + std::to_string(seconds) + ".mp4";
    tRecGenResult r;
    ASSERT_TRUE(RecGenWrite(o, &r)) << r.strError;
    const Bytes file = Load(o.strOutput);
    int frames[2] = {};
    for (const tRecPlanChunk& c : r.plan) {
      if (c.nKind != RECSCAN_KIND_VIDEO || c.nResult != 3) continue;
      ASSERT_GE(c.nLength, 5);
      // A non-key frame starts 00 00 00 01 then its 0x41 slice, while H264ToFrames puts the SPS
      // first in an IDR frame, so byte 4 tells them apart.
      const bool key = file[size_t(c.nOffset) + 4] != 0x41;
      const int n = frames[c.nChannel]++;
      // Frame n must be a key frame exactly when n is a multiple of the interval; with 3 s at 15
      // fps that is frames 0, 45 and 90.
      EXPECT_EQ(n % (seconds * o.nFps) == 0, key) << "channel " << c.nChannel << " frame " << n;
    }
    EXPECT_EQ(7 * o.nFps, frames[0]);
    EXPECT_EQ(7 * o.nFps, frames[1]);
  }
}

TEST(RecGen, StepwiseValidEndMatchesOnePass) {
  for (const GenCase& c : {GenCase{"step-normal", 2, true, eRecGenVariant::Normal},
                           GenCase{"step-record", 2, true, eRecGenVariant::TruncatedRecord},
                           GenCase{"step-frame", 2, true, eRecGenVariant::TruncatedFrame},
                           GenCase{"step-crash", 3, true, eRecGenVariant::Crash},
                           GenCase{"step-odd", 2, false, eRecGenVariant::OddLengths}}) {
    SCOPED_TRACE(c.name);
    tRecGenResult r = Generate(c);
    ASSERT_TRUE(r.strError.empty());
    const Bytes file = Load(WorkDir() + "/" + c.name + ".mp4");
    int finalWhole = -1;
    auto whole = Scan(file, 0, &finalWhole);
    for (int64_t step : {1, 7, 512, 4096}) {
      // Byte-by-byte stepping runs only on files of at most 300000 bytes.
      if (step == 1 && file.size() > 300000) continue;
      SCOPED_TRACE("step " + std::to_string(step));
      int final = -1;
      auto got = Scan(file, step, &final);
      EXPECT_EQ(final, finalWhole);
      ASSERT_EQ(got.size(), whole.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].nResult, whole[i].nResult);
        ASSERT_EQ(got[i].chunk.nNext, whole[i].chunk.nNext);
        ASSERT_EQ(got[i].chunk.nChannel, whole[i].chunk.nChannel);
        ASSERT_TRUE(got[i].data == whole[i].data) << "chunk " << i;
      }
    }
  }
}

// Damaged copies of a real recording (bytes overwritten with marker pieces,
// the file cut short) scan without a read outside the valid data, and
// loading them piece by piece still gives what one pass gives.
TEST(RecGen, DamagedRecordingsScanAlike) {
  GenCase c{"damaged", 2, true, eRecGenVariant::Normal};
  tRecGenResult r = Generate(c);
  ASSERT_TRUE(r.strError.empty());
  const Bytes original = Load(WorkDir() + "/damaged.mp4");
  static const Bytes kPieces[] = {{0, 0, 0, 1, 0x0C}, {0, 0, 0, 1, 0x67}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {'G', 'P', 'S', '0', '0', '9', '9', '9'},
                                  {0, 0, 'S', 'H', 'O', '0', '0', '-'},
                                  {'m', 'o', 'o', 'v'}, {'m', 'd', 'a', 't'}};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run damages the file the same way;
  // it returns the upper 24 bits of the state.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bytes file = original;
    for (int k = 0; k < 20; ++k) {
      const Bytes& piece = kPieces[next() % 7];
      // The piece always lands entirely inside the file.
      const size_t at = next() % (file.size() - piece.size());
      std::copy(piece.begin(), piece.end(), file.begin() + long(at));
    }
    // Odd rounds also cut the file to a random length shorter than its size.
    if (round % 2) file.resize(next() % file.size());
    int finalWhole = -1, finalStep = -1;
    auto whole = Scan(file, 0, &finalWhole);
    // The stepped scan advances by 1 to 3000 bytes at a time.
    auto stepped = Scan(file, 1 + next() % 3000, &finalStep);
    EXPECT_EQ(finalStep, finalWhole);
    ASSERT_EQ(stepped.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_EQ(stepped[i].chunk.nNext, whole[i].chunk.nNext);
      ASSERT_TRUE(stepped[i].data == whole[i].data);
    }
  }
}

// framemd5 lines of a raw H.264 stream, without the header comments.
std::vector<std::string> FrameMd5(const std::string& stream, const std::string& out) {
  // Decodes the raw stream with ffmpeg and writes one MD5 line per decoded frame; if ffmpeg fails,
  // whatever the output file holds is still read.
  EXPECT_TRUE(RecGenRun({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "h264",
                         "-i", stream, "-f", "framemd5", out}));
  std::ifstream in(out);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// The frames cut from a recording as the player cuts them (before the filler
// unit) decode to the same pictures as the encoder's stream.
TEST(RecGen, CutFramesDecodeLikeTheSource) {
  GenCase c{"decode-3ch", 3, true, eRecGenVariant::Normal};
  tRecGenResult r = Generate(c);
  ASSERT_TRUE(r.strError.empty());
  const Bytes file = Load(WorkDir() + "/" + c.name + ".mp4");
  int final = -1;
  auto got = Scan(file, 0, &final);
  std::vector<Bytes> streams(3);
  for (const Delivered& d : got) {
    if (d.chunk.nKind != RECSCAN_KIND_VIDEO) continue;
    ASSERT_LT(d.chunk.nChannel, 3);
    const int32_t n = CRecScanner::FindStartCode(d.data.data(), d.chunk.nLength);
    // The test requires the start code FindStartCode reports to sit exactly 10 + channel bytes
    // before the end of the chunk; only the bytes before it are kept.
    ASSERT_EQ(n, d.chunk.nLength - 10 - d.chunk.nChannel);  // exactly the filler unit and what follows it
    streams[size_t(d.chunk.nChannel)].insert(streams[size_t(d.chunk.nChannel)].end(), d.data.begin(),
                                         d.data.begin() + n);
  }
  for (int ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::string cut = WorkDir() + "/decode-cut" + std::to_string(ch) + ".h264";
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(streams[size_t(ch)].data()), std::streamsize(streams[size_t(ch)].size()));
    // The encoder's own stream for the channel is the reference; the cut stream must decode to the
    // same frame hashes, one per frame in the channel.
    auto want = FrameMd5(r.channelStreams[size_t(ch)], cut + ".src.md5");
    auto have = FrameMd5(cut, cut + ".cut.md5");
    EXPECT_EQ(int(want.size()), r.nFramesPerChannel);
    EXPECT_EQ(have, want);
  }
}

// Reads a big-endian 32-bit value.
uint32_t U32(const Bytes& b, size_t off) {
  return uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3];
}

// The header fields the open paths read: mdat in the first block, the vid:
// record first, the duration in mvhd and every tkhd, a padded moov.
TEST(RecGen, HeaderFields) {
  GenCase c{"header-4ch", 4, true, eRecGenVariant::Normal};
  tRecGenResult r = Generate(c, ".mov");
  ASSERT_TRUE(r.strError.empty());
  const Bytes file = Load(WorkDir() + "/header-4ch.mov");
  ASSERT_GT(file.size(), size_t(r.nMoovOffset + 8192));
  EXPECT_EQ(std::string(file.begin() + r.nMdatOffset + 4, file.begin() + r.nMdatOffset + 8), "mdat");
  // The mdat header must lie within the first 1024 bytes.
  EXPECT_LT(r.nMdatOffset + 4, 1024);
  // The mdat size field must equal the distance to the moov, so the moov follows the mdat
  // directly.
  EXPECT_EQ(U32(file, size_t(r.nMdatOffset)), uint32_t(r.nMoovOffset - r.nMdatOffset));
  const std::string first(file.begin() + r.nMdatOffset + 8, file.begin() + r.nMdatOffset + 8 + 64);
  // "DAT" + "00" + a 3-digit length; 048 is the 46 text characters plus the two zero bytes that
  // follow.
  EXPECT_EQ(first.substr(0, 8 + 46), std::string("DAT00048vid:[4]160.96.15:160.96.15:160.96.15:160.96.15"));
  EXPECT_EQ(first.substr(8 + 46, 2), std::string("\0\0", 2));
  const size_t moovType = size_t(r.nMoovOffset + 4);
  EXPECT_EQ(std::string(file.begin() + long(moovType), file.begin() + long(moovType) + 4), "moov");
  // With mvhd as the moov's first child, its timescale lies 20 bytes into the box and its duration
  // 24: 1000 units per second and 2000 units, i.e. 2 s.
  EXPECT_EQ(U32(file, moovType + 4 + 20), 1000u);
  EXPECT_EQ(U32(file, moovType + 4 + 24), 2000u);
  // tkhd of tracks 1..5 (four channels and the sound), each with the duration.
  size_t found = 0;
  // Counted from the "tkhd" type, track_ID lies at +16 and duration at +24. IDs must run 1, 2, …
  // in order, and each tkhd must be the first child of its trak.
  for (size_t p = moovType; p + 28 < file.size(); ++p) {
    if (std::memcmp(file.data() + p, "tkhd", 4) != 0) continue;
    ++found;
    EXPECT_EQ(U32(file, p + 16), found);
    EXPECT_EQ(U32(file, p + 24), 2000u);
    EXPECT_EQ(std::memcmp(file.data() + p - 4 - 4, "trak", 4), 0);
  }
  EXPECT_EQ(found, 5u);
  // No all-zero 1 KiB block in the moov's padding.
  for (size_t b = (size_t(r.nMoovOffset) + 1023) / 1024 * 1024; b + 1024 <= file.size(); b += 1024) {
    bool allZero = true;
    for (size_t i = 0; i < 1024 && allZero; ++i) allZero = file[b + i] == 0;
    EXPECT_FALSE(allZero) << "block at " << b;
  }
}

TEST(RecGen, VidRecordVariants) {
  const std::vector<std::pair<eRecGenVariant, std::string>> cases = {
      {eRecGenVariant::VidRate0, "vid:[2]160.96.0:160.96.0:0.0.0:0.0.0"},
      {eRecGenVariant::VidRate75, "vid:[2]160.96.75:160.96.75:0.0.75:0.0.75"},
      {eRecGenVariant::VidRate5, "vid:[2]160.96.5:160.96.5:0.0.5:0.0.5"},
      {eRecGenVariant::VidCount0, "vid:[0]160.96.15:160.96.15:0.0.15:0.0.15"},
      {eRecGenVariant::VidCount9, "vid:[9]160.96.15:160.96.15:0.0.15:0.0.15"},
  };
  for (const auto& [variant, text] : cases) {
    GenCase c{RecGenVariantName(variant), 2, true, variant};
    tRecGenResult r = Generate(c);
    ASSERT_TRUE(r.strError.empty());
    const Bytes file = Load(WorkDir() + "/" + c.name + ".mp4");
    // Takes the 8-byte mdat header off, then "DAT00" plus 3 digits, the text and its two zero
    // bytes.
    const std::string rec(file.begin() + r.nMdatOffset + 8, file.begin() + r.nMdatOffset + 16 + long(text.size()) + 2);
    char len[4];
    // The length field is the text length plus the two trailing zero bytes, written as 3 digits.
    std::snprintf(len, sizeof len, "%03d", int(text.size() + 2));
    EXPECT_EQ(rec, "DAT00" + std::string(len) + text + std::string("\0\0", 2)) << c.name;
  }
}

// The drive's fixes are well-formed RMC sentences at any second the tool takes:
// a correct checksum, minutes below 60, and a position that keeps moving east.
TEST(RecGen, GpsSentences) {
  double last = 0;
  // The longitude must rise from each second in the list to the next.
  for (int second : {0, 1, 426, 427, 428, 599}) {
    SCOPED_TRACE("second " + std::to_string(second));
    const std::string line = RecGenRmcSentence(second);
    ASSERT_GE(line.size(), 6u);
    EXPECT_EQ(line.substr(0, 7), "$GPRMC,");
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    const size_t star = line.find('*');
    ASSERT_NE(star, std::string::npos);
    unsigned sum = 0;
    // The checksum is the XOR of every character between '$' and '*'.
    for (size_t i = 1; i < star; ++i) sum ^= uint8_t(line[i]);
    EXPECT_EQ(std::stoul(line.substr(star + 1, 2), nullptr, 16), sum);
    std::vector<std::string> fields;
    std::stringstream in(line.substr(0, star));
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(fields[2], "A");
    const std::string& lon = fields[5];
    // fields[5] is the longitude, dddmm.mmmm; degrees = ddd + minutes / 60.
    ASSERT_EQ(lon.size(), 10u) << lon;  // dddmm.mmmm
    const double minutes = std::stod(lon.substr(3));
    EXPECT_LT(minutes, 60.0) << lon;
    const double degrees = std::stoi(lon.substr(0, 3)) + minutes / 60;
    EXPECT_GT(degrees, last);
    last = degrees;
  }
}

TEST(RecGen, CommandLineTool) {
  const std::string out = WorkDir() + "/tool.mp4";
  // Removing an old plan first ensures the plan read below comes from this run.
  std::remove((out + ".plan").c_str());
  ASSERT_TRUE(RecGenRun({VANTEL_RECGEN_TOOL, "-o", out, "-c", "1", "-s", "1", "--variant", "crash", "--no-audio"},
                        WorkDir() + "/tool.log"));
  std::vector<tRecPlanChunk> plan;
  ASSERT_TRUE(RecGenReadPlan(out + ".plan", &plan));
  EXPECT_FALSE(plan.empty());
  // With --no-audio, no chunk may be audio.
  for (const tRecPlanChunk& p : plan) EXPECT_NE(p.nKind, RECSCAN_KIND_AUDIO);
  // An unknown variant fails, and so does a bare "-c" with no value.
  EXPECT_FALSE(RecGenRun({VANTEL_RECGEN_TOOL, "-o", out, "--variant", "nonsense"}, WorkDir() + "/tool.log"));
  EXPECT_FALSE(RecGenRun({VANTEL_RECGEN_TOOL, "-c"}, WorkDir() + "/tool.log"));
}

TEST(RecGen, RefusesBadOptions) {
  tRecGenOptions o;
  o.strOutput = WorkDir() + "/bad.mp4";
  tRecGenResult r;
  // Each lambda breaks one field of a fresh copy of a valid option set, so every failure comes
  // from that single change, including an ffmpeg path that does not exist.
  for (auto set : std::vector<void (*)(tRecGenOptions&)>{
           [](tRecGenOptions& x) { x.nChannels = 0; }, [](tRecGenOptions& x) { x.nChannels = 6; },
           [](tRecGenOptions& x) { x.nFps = 0; }, [](tRecGenOptions& x) { x.nWidth = 15; },
           [](tRecGenOptions& x) { x.nKeyInterval = -1; }, [](tRecGenOptions& x) { x.nKeyInterval = 36001; },
           [](tRecGenOptions& x) { x.strOutput.clear(); },
           [](tRecGenOptions& x) { x.strFfmpeg = "/nonexistent/ffmpeg"; x.strWorkDir = WorkDir() + "/none"; }}) {
    tRecGenOptions bad = o;
    set(bad);
    EXPECT_FALSE(RecGenWrite(bad, &r));
    EXPECT_FALSE(r.strError.empty());
  }
}

}  // namespace
