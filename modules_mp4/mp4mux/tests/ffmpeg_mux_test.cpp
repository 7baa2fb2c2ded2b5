// Muxing real H.264 and MP3 streams made by the ffmpeg CLI, checked with
// ffprobe and by decoding; the reader on the muxer's and on ffmpeg's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box_walk.h"
#include "fixtures.h"
#include "mp4mux/mp4demux.h"
#include "mp4mux/mp4h26x.h"

namespace {

constexpr uint32_t kFrameTicks = 3000;  // 30 fps at 90 kHz
constexpr uint32_t kMp3Ticks = 6480;    // 576 samples at 8000 Hz

// Seeks to the absolute offset before every write, so a write lands in place wherever it falls. It
// returns 0 only when all count bytes went out, -10 when the seek fails and -11 on a short write.
int32_t FileWrite(uint64_t offset, const void* data, int32_t count, void* token) {
  FILE* f = static_cast<FILE*>(token);
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return -10;
  return fwrite(data, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count) ? 0 : -11;
}

// Like FileWrite but for reading: a short read, for example one running past the end of the file,
// gives -1.
int32_t FileRead(uint64_t offset, void* buffer, int32_t count, void* token) {
  FILE* f = static_cast<FILE*>(token);
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
  return fread(buffer, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count) ? 0 : -1;
}

// The counts of what was fed in: pictures per video track, in track order, and MP3 frames. The
// checks later compare these with the frame counts that are probed and demuxed.
struct MuxResult {
  std::string path;
  std::vector<size_t> pictures;  // per video track
  size_t mp3Frames = 0;
};

// Muxes the video streams (one track each) and the MP3 stream, interleaved
// in time as the export does.
MuxResult MuxStreams(const std::string& name, int sequential, int fragmented,
                     const std::vector<std::string>& videos, bool withAudio, bool audioFirst = false) {
  MuxResult r;
  r.path = WorkDir() + "/" + name;
  FILE* f = fopen(r.path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  // On a failed open, the result has no picture counts, so the checks that follow fail instead of
  // reading a null file.
  if (!f) return r;
  Mp4Mux* mux = Mp4MuxOpen(sequential, fragmented, f, FileWrite);
  EXPECT_NE(mux, nullptr);
  std::vector<Mp4H26xWriter> writers(videos.size());
  std::vector<std::vector<Bytes>> pictures;
  for (size_t i = 0; i < videos.size(); ++i) {
    EXPECT_EQ(Mp4H26xWriteInit(&writers[i], mux, 1920, 1080, 0), 0);
    pictures.push_back(SplitPictures(ReadFileBytes(videos[i])));
    r.pictures.push_back(pictures.back().size());
  }
  Mp4H26xWriter audio;
  std::vector<Bytes> mp3;
  if (withAudio) {
    EXPECT_EQ(Mp4AudioWriteInit(&audio, mux, 0), 0);
    mp3 = SplitMp3Frames(ReadFileBytes(Streams().mp3));
    r.mp3Frames = mp3.size();
  }
  size_t frames = 0;
  // The loop runs as long as the longest stream; shorter tracks skip the slots past their end.
  for (const auto& p : pictures) frames = std::max(frames, p.size());
  size_t nextMp3 = 0;
  // Once the video runs out, i keeps rising so that videoTime grows and the remaining MP3 frames
  // are drained.
  for (size_t i = 0; i < frames || nextMp3 < mp3.size(); ++i) {
    auto putAudio = [&] {
      uint64_t videoTime = static_cast<uint64_t>(i + 1) * kFrameTicks;
      // An MP3 frame goes in when its start time is before the end of picture i. For example, at i
      // 0 the end is 3000, frame 0 (start 0) goes in and frame 1 (start 6480) waits. At i 2 the
      // end is 9000, so frame 1 goes in.
      while (nextMp3 < mp3.size() && static_cast<uint64_t>(nextMp3) * kMp3Ticks < videoTime) {
        const Bytes& a = mp3[nextMp3++];
        EXPECT_EQ(Mp4MuxPutSample(mux, audio.track, a.data(), static_cast<int32_t>(a.size()), kMp3Ticks,
                                  MP4_SAMPLE_SYNC),
                  0);
      }
    };
    // audioFirst only changes whether a slot's audio comes before or after its pictures, so both
    // orders of first samples can be tried.
    if (audioFirst) putAudio();
    for (size_t t = 0; t < pictures.size(); ++t) {
      if (i >= pictures[t].size()) continue;
      const Bytes& p = pictures[t][i];
      EXPECT_EQ(Mp4H26xWriteNal(&writers[t], p.data(), static_cast<int32_t>(p.size()), kFrameTicks), 0)
          << "track " << t << " picture " << i;
    }
    if (!audioFirst) putAudio();
  }
  EXPECT_EQ(Mp4MuxClose(mux), 0);
  for (auto& w : writers) Mp4H26xWriteClose(&w);
  fclose(f);
  return r;
}

struct Probe {
  std::string codec;
  int width = 0, height = 0;
  long frames = 0;
};

// Asks ffprobe about one stream; -count_frames makes nb_read_frames the number of frames actually
// decoded. Keys missing from the output leave the empty or zero defaults.
Probe ProbeStream(const std::string& file, const std::string& which) {
  Probe p;
  std::string out = Capture("ffprobe -v error -count_frames -select_streams " + which +
                            " -show_entries stream=codec_name,width,height,nb_read_frames "
                            "-of default=noprint_wrappers=1 '" + file + "'");
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // A last line without a newline is still parsed, and the scan then ends.
    pos = nl == std::string::npos ? out.size() : nl + 1;
    size_t eq = line.find('=');
    // Lines without '=' are skipped, so stray output cannot produce a key.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") p.codec = value;
    if (key == "width") p.width = std::atoi(value.c_str());
    if (key == "height") p.height = std::atoi(value.c_str());
    if (key == "nb_read_frames") p.frames = std::atol(value.c_str());
  }
  return p;
}

// Decoding the whole file reports nothing.
std::string DecodeErrors(const std::string& file) {
  // stderr is merged into the captured text, and -v error keeps it to errors only, so an empty
  // string means a clean decode.
  return Capture("ffmpeg -nostdin -hide_banner -v error -i '" + file + "' -f null - 2>&1");
}

struct VideoCase {
  std::string input;
  int width, height;
};

// For each video track i, probes stream v:i and compares the codec, size and decoded frame count
// with what went in. It then compares the frame hashes of the raw input, decoded as H.264, with
// the hashes of stream i decoded from the MP4.
void CheckVideo(const MuxResult& r, const std::vector<VideoCase>& videos) {
  for (size_t i = 0; i < videos.size(); ++i) {
    SCOPED_TRACE("video track " + std::to_string(i));
    Probe p = ProbeStream(r.path, "v:" + std::to_string(i));
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, videos[i].width);
    EXPECT_EQ(p.height, videos[i].height);
    EXPECT_EQ(p.frames, static_cast<long>(r.pictures[i]));
    auto want = FrameHashes(videos[i].input, "-f h264", 0);
    // Without this, two empty hash lists would compare equal and the check would pass.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(FrameHashes(r.path, "", static_cast<int>(i)), want);
  }
}

void CheckAudio(const MuxResult& r) {
  Probe a = ProbeStream(r.path, "a:0");
  EXPECT_EQ(a.codec, "mp2");
  EXPECT_EQ(a.frames, static_cast<long>(r.mp3Frames));
}

TEST(Mp4MuxFfmpeg, BaselineTrackAndMp3) {
  const StreamSet& s = Streams();
  MuxResult r = MuxStreams("baseline.mp4", 0, 0, {s.baseline}, true);
  EXPECT_EQ(r.pictures[0], 60u);
  EXPECT_GT(r.mp3Frames, 20u);
  EXPECT_EQ(DecodeErrors(r.path), "");
  CheckVideo(r, {{s.baseline, 320, 240}});
  CheckAudio(r);
}

TEST(Mp4MuxFfmpeg, FiveTracksWithRenumberedCabacStreams) {
  const StreamSet& s = Streams();
  std::vector<VideoCase> videos = {{s.main, 352, 288}, {s.baseline, 320, 240}, {s.main, 352, 288},
                                   {s.baseline, 320, 240}, {s.main, 352, 288}};
  std::vector<std::string> inputs;
  for (auto& v : videos) inputs.push_back(v.input);
  MuxResult r = MuxStreams("five.mp4", 0, 0, inputs, true);
  EXPECT_EQ(DecodeErrors(r.path), "");
  CheckVideo(r, videos);
  CheckAudio(r);

  // The main-profile stream numbers its SPS 5; in the file it is SPS 0.
  Bytes file = ReadFileBytes(r.path);
  auto boxes = WalkBoxes(file);
  // FindBox with n 0 returns the first avcC in file order. That belongs to track 0, which is fed
  // from the main-profile stream.
  const TBox* avcC = FindBox(boxes, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC");
  ASSERT_NE(avcC, nullptr);
  // In the avcC payload, byte 1 is the profile and the low five bits of byte 5 count the SPS
  // units. Bytes 6-7 are the SPS length and byte 8 is its NAL header, so bytes 9-11 hold profile,
  // constraints and level.
  EXPECT_EQ(avcC->payload[1], 77);         // main profile
  EXPECT_EQ(avcC->payload[5] & 0x1F, 1);   // one SPS
  EXPECT_EQ(avcC->payload[8] & 0x1F, 7);   // its NAL type
  // seq_parameter_set_id 0 is the single bit 1 right after the level byte.
  EXPECT_TRUE(avcC->payload[12] & 0x80);
}

TEST(Mp4MuxFfmpeg, SequentialMode) {
  const StreamSet& s = Streams();
  MuxResult r = MuxStreams("sequential.mp4", 1, 0, {s.main}, true);
  EXPECT_EQ(DecodeErrors(r.path), "");
  CheckVideo(r, {{s.main, 352, 288}});
  CheckAudio(r);
}

TEST(Mp4MuxFfmpeg, FragmentedMode) {
  const StreamSet& s = Streams();
  MuxResult r = MuxStreams("fragmented.mp4", 0, 1, {s.baseline}, true);
  EXPECT_EQ(DecodeErrors(r.path), "");
  CheckVideo(r, {{s.baseline, 320, 240}});
  CheckAudio(r);
}

// The index of a fragmented file goes out once every video track has its
// parameter sets, whichever track's sample comes first.
TEST(Mp4MuxFfmpeg, FragmentedModeWaitsForEveryTracksParameterSets) {
  const StreamSet& s = Streams();
  std::vector<VideoCase> videos = {{s.baseline, 320, 240}, {s.main, 352, 288}};
  // Both orders are run so that the first sample to reach the muxer comes from the audio track in
  // one pass and from a video track in the other.
  for (bool audioFirst : {true, false}) {
    SCOPED_TRACE(audioFirst ? "audio first" : "video first");
    MuxResult r = MuxStreams(audioFirst ? "frag_audio_first.mp4" : "frag_video_first.mp4", 0, 1,
                             {s.baseline, s.main}, true, audioFirst);
    EXPECT_EQ(DecodeErrors(r.path), "");
    CheckVideo(r, videos);
    CheckAudio(r);
  }
}

TEST(Mp4MuxFfmpeg, HevcTrackTakesItsSizeFromTheSps) {
  // 234 lines are coded as 240 with a conformance window; the index gives 234.
  std::string hevc = WorkDir() + "/stream.hevc";
  ASSERT_EQ(::Run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=416x234:rate=30 -t 1 "
                  "-c:v libx265 -pix_fmt yuv420p -x265-params info=0:bframes=0:log-level=error -f hevc '" +
                  hevc + "'"),
            0);
  Bytes stream = ReadFileBytes(hevc);
  std::string path = WorkDir() + "/hevc.mp4";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  Mp4Mux* mux = Mp4MuxOpen(0, 0, f, FileWrite);
  Mp4H26xWriter w;
  ASSERT_EQ(Mp4H26xWriteInit(&w, mux, 1920, 1080, 1), 0);
  // Each unit of the buffer becomes one sample.
  EXPECT_EQ(Mp4H26xWriteNal(&w, stream.data(), static_cast<int32_t>(stream.size()), kFrameTicks), 0);
  EXPECT_EQ(Mp4MuxClose(mux), 0);
  Mp4H26xWriteClose(&w);
  fclose(f);

  Probe p = ProbeStream(path, "v:0");
  EXPECT_EQ(p.codec, "hevc");
  // One second of input at rate 30 gives 30 pictures.
  EXPECT_EQ(p.frames, 30);
  EXPECT_EQ(DecodeErrors(path), "");
  auto want = FrameHashes(hevc, "-f hevc", 0);
  ASSERT_EQ(want.size(), 30u);
  EXPECT_EQ(FrameHashes(path, "", 0), want);
  auto boxes = WalkBoxes(ReadFileBytes(path));
  const TBox* tkhd = FindBox(boxes, "moov/trak/tkhd");
  ASSERT_NE(tkhd, nullptr);
  // The tkhd payload holds version and flags, times, track id, duration, reserved fields, layer,
  // volume and the 36-byte matrix, which together take up 76 bytes. Width and height follow as
  // 16.16 fixed point, so 416 appears as 416 << 16, not the 1920x1080 given to the writer.
  EXPECT_EQ(Be32At(tkhd, 76), 416u << 16);
  EXPECT_EQ(Be32At(tkhd, 80), 234u << 16);
}

// Every video sample is a run of length-prefixed NAL units filling it exactly.
void CheckSamples(const Mp4Demux& d, FILE* f, int track) {
  const Mp4DemuxTrack& t = d.tracks[static_cast<size_t>(track)];
  for (uint32_t s = 0; s < t.sampleCount; ++s) {
    uint32_t bytes = 0;
    uint64_t off = Mp4DemuxFrameOffset(&d, track, s, &bytes, nullptr, nullptr);
    // Every sample must hold at least one length prefix and more; an empty or tiny sample fails
    // here.
    ASSERT_GT(bytes, 4u) << s;
    Bytes b(bytes);
    ASSERT_EQ(FileRead(off, b.data(), static_cast<int32_t>(bytes), f), 0);
    // For H.264 samples, hopping over 4-byte big-endian length prefixes must land exactly on the
    // end. For example, units of 10 and 3 bytes give 4+10+4+3 = 21. A length that overruns leaves
    // pos past the size and fails the check.
    if (t.objectType == 0x21) {
      size_t pos = 0;
      while (pos + 4 <= b.size()) pos += 4 + Be32(b.data() + pos);
      EXPECT_EQ(pos, b.size()) << "sample " << s;
    } else {
      // Any other track is taken as MPEG audio, whose frames start with the sync pattern: a 0xFF
      // byte, then a byte with its top three bits set.
      EXPECT_EQ(b[0], 0xFF) << "sample " << s;
      EXPECT_EQ(b[1] & 0xE0, 0xE0) << "sample " << s;
    }
  }
}

TEST(Mp4MuxFfmpeg, ReaderReadsTheMuxersFile) {
  const StreamSet& s = Streams();
  MuxResult r = MuxStreams("reader.mp4", 0, 0, {s.baseline, s.main}, true);
  FILE* f = fopen(r.path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes file = ReadFileBytes(r.path);
  Mp4Demux d;
  ASSERT_EQ(Mp4DemuxOpen(&d, FileRead, f, file.size()), 1);
  // Track order follows the order in which the writers were set up: the baseline video, the main
  // video, then the MP3 track.
  ASSERT_EQ(d.trackCount, 3);
  EXPECT_EQ(d.tracks[0].sampleCount, r.pictures[0]);
  EXPECT_EQ(d.tracks[1].sampleCount, r.pictures[1]);
  EXPECT_EQ(d.tracks[2].sampleCount, r.mp3Frames);
  EXPECT_EQ(d.tracks[1].channelsOrWidth, 352u);
  for (int t = 0; t < 3; ++t) CheckSamples(d, f, t);
  int n = 0;
  const uint8_t* pps = Mp4DemuxReadPps(&d, 1, 0, &n);
  ASSERT_NE(pps, nullptr);
  // The low five bits of the NAL header give type 8, a picture parameter set.
  EXPECT_EQ(pps[0] & 0x1F, 8);
  Mp4DemuxClose(&d);
  fclose(f);
}

TEST(Mp4MuxFfmpeg, ReaderReadsFilesWrittenByFfmpeg) {
  const StreamSet& s = Streams();
  std::string path = WorkDir() + "/by-ffmpeg.mp4";
  // ffmpeg copies the streams without re-encoding; -strict -1 lets it put the MP3 stream in MP4.
  ASSERT_EQ(::Run("ffmpeg -nostdin -hide_banner -loglevel error -y -f h264 -r 30 -i '" + s.main + "' -i '" + s.mp3 +
                "' -c copy -strict -1 -f mp4 '" + path + "'"),
            0);
  Probe v = ProbeStream(path, "v:0"), a = ProbeStream(path, "a:0");
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes file = ReadFileBytes(path);
  Mp4Demux d;
  ASSERT_EQ(Mp4DemuxOpen(&d, FileRead, f, file.size()), 1);
  ASSERT_EQ(d.trackCount, 2);
  EXPECT_EQ(d.tracks[0].sampleCount, static_cast<uint32_t>(v.frames));
  EXPECT_EQ(d.tracks[0].objectType, 0x21u);
  EXPECT_EQ(d.tracks[0].channelsOrWidth, 352u);
  EXPECT_EQ(d.tracks[0].sampleRateOrHeight, 288u);
  EXPECT_EQ(d.tracks[1].sampleCount, static_cast<uint32_t>(a.frames));
  EXPECT_EQ(d.tracks[1].objectType, 0x69u);  // MPEG-2 audio, from the esds
  // ffmpeg puts several samples into a chunk.
  EXPECT_LT(d.tracks[0].chunkOffsets.size(), d.tracks[0].sampleCount);
  for (int t = 0; t < 2; ++t) CheckSamples(d, f, t);
  // The SPS is the stream's own.
  int n = 0;
  const uint8_t* sps = Mp4DemuxReadSps(&d, 0, 0, &n);
  ASSERT_NE(sps, nullptr);
  Bytes stream = ReadFileBytes(s.main);
  ASSERT_GT(stream.size(), 4u + n);
  // The raw stream is assumed to open with a four-byte start code followed directly by the SPS, so
  // the bytes after it must match what the reader returns.
  EXPECT_EQ(0, std::memcmp(stream.data() + 4, sps, static_cast<size_t>(n)));
  Mp4DemuxClose(&d);
  fclose(f);
}

}  // namespace
