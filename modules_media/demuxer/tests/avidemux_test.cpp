// The AVI reader against files of the project's AVI writer and of the ffmpeg
// CLI, hand-made damaged files, the text records and the thread queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "demuxer/aviextractor.h"
#include "export/aviwriter.h"
#include "platform/align.h"
#include "platform/testtime.h"

namespace {

// Built once per process: the first call deletes and recreates the VANTEL_TEST_WORKDIR directory
// through the shell, so every file the tests write lands in an emptied directory, and later calls
// return the cached path.
std::string WorkDir() {
  static const std::string dir = [] {
    std::string d = VANTEL_TEST_WORKDIR;
    std::system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

struct tChunk {
  std::string id;
  std::vector<uint8_t> data;
};

// Deterministic fill where byte i is seed + 7·i modulo 256, so chunks with different seeds or
// lengths differ and a misplaced read shows up in a compare; seed 2 with n 3 gives 2, 9, 16.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

struct tWriterFile {
  std::string path;
  std::vector<tChunk> chunks;  // in file order
  // For each frame, the index in chunks of its stream-0 video chunk, which the seek tests use to
  // find the data a seek should land on.
  std::vector<int> video0Frames;
};

// A writer file: nFrames of stream-0 video at 10 fps, each followed by the
// other streams' chunks; sizes vary and are odd now and then.
tWriterFile WriteAvi(const std::string& name, int nFrames, bool second, bool third) {
  tWriterFile f;
  f.path = WorkDir() + "/" + name;
  CAVIWriter w;
  w.SetSecondVideo(second);
  w.SetThirdVideo(third);
  w.SetVideoSize(0, 320, 240);
  w.SetVideoFps(0, 10);
  w.SetVideoSize(1, 176, 144);
  w.SetVideoFps(1, 60);
  EXPECT_TRUE(w.Open(f.path.c_str()));
  // Expected ids follow the number of extra video streams. Only the second stream adds a 01dc
  // chunk, but each extra stream moves audio and text up one number: second and third give 03wb
  // and 04tx, one of them gives 02wb and 03tx, and neither gives 01wb and 02tx.
  const char* v1 = second && third ? "01dc" : second ? "01dc" : nullptr;
  const char* audio = second && third ? "03wb" : (second || third) ? "02wb" : "01wb";
  const char* text = second && third ? "04tx" : (second || third) ? "03tx" : "02tx";
  for (int i = 0; i < nFrames; ++i) {
    auto add = [&](const char* id, int slot, size_t n, uint8_t seed) {
      tChunk c{id, Bytes(n, seed)};
      EXPECT_TRUE(w.AddData(c.data.data(), int(c.data.size()), slot));
      f.chunks.push_back(c);
    };
    // Taken before add pushes the video chunk, so it is that chunk's index.
    f.video0Frames.push_back(int(f.chunks.size()));
    // Frame i's video has 100 + 3i bytes, which is odd for odd i. The text chunk alternates
    // between 21 and 22 bytes.
    add("00dc", CAVIWriter::kSlotVideo0, 100 + i * 3, uint8_t(i));
    if (v1) add(v1, CAVIWriter::kSlotVideo1, 51 + i, uint8_t(i + 1));
    add(audio, CAVIWriter::kSlotAudio, 160, uint8_t(i + 2));
    add(text, CAVIWriter::kSlotText, 21 + (i % 2), uint8_t(i + 3));
  }
  EXPECT_GT(w.Close(nullptr, 0), 0);
  return f;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian write of x at offset at, the byte order of RIFF sizes and of the record fields
// below; the vector must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A match can be anywhere, not only at a chunk boundary, so callers pass from to skip earlier
// hits.
size_t Find(const std::vector<uint8_t>& v, const char* fcc, size_t from = 0) {
  for (size_t i = from; i + 4 <= v.size(); ++i)
    if (std::memcmp(&v[i], fcc, 4) == 0) return i;
  return std::string::npos;
}

// Captures the command's standard output, or returns empty if popen fails; the exit status is not
// looked at.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Sized to kAviReadBufferSize, and the reads below hand its full size in as the capacity.
std::vector<uint8_t> Buffer() { return std::vector<uint8_t>(kAviReadBufferSize); }

}  // namespace

// AlignUp to 2 rounds an odd size up to the next even one and keeps working past 32 bits:
// 0xFFFFFFFF becomes 0x100000000.
TEST(AviAlign, RoundsToEven) {
  EXPECT_EQ(AlignUp(13, 2), 14);
  EXPECT_EQ(AlignUp(14, 2), 14);
  EXPECT_EQ(AlignUp(0xFFFFFFFFll, 2), 0x100000000ll);
}

// For each of the three stream layouts, 12 frames are written, the header values are checked, and
// then chunks are read until a read fails or idx1 comes, each one matched against what was written
// in id, size and bytes.
TEST(AviExtractor, WriterFilesReadBackChunkForChunk) {
  struct {
    const char* name;
    bool second, third;
  } cases[] = {{"one.avi", false, false}, {"two.avi", true, false}, {"three.avi", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tWriterFile f = WriteAvi(c.name, 12, c.second, c.third);
    CAVIExtractor x;
    tMediaIndexInfo info;
    ASSERT_GT(x.Open(f.path.c_str(), &info), 0);
    EXPECT_EQ(x.GetFps(0), 10);
    EXPECT_EQ(x.GetVideoSize(0).nWidth, 320);
    EXPECT_EQ(x.GetVideoSize(0).nHeight, 240);
    if (c.second) {
      EXPECT_EQ(x.GetFps(1), 30) << "a stream recorded at 60 reads as 30";
      EXPECT_EQ(x.GetVideoSize(1).nWidth, 176);
    } else {
      EXPECT_EQ(x.GetFps(1), 0);
    }
    int bits = 0, rate = 0;
    x.GetAudioFormat(&bits, &rate);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 8000);
    // Every written chunk counts, not only video: 12 frames of 3 chunks give 36 for one.avi, and
    // 12 of 4 give 48 for the other two.
    EXPECT_EQ(x.GetTotalFrames(), int(f.chunks.size()));
    EXPECT_EQ(info.nFps[0], 10);
    EXPECT_EQ(info.nVideo0Chunks, 12);
    EXPECT_EQ(info.nOtherVideoChunks, c.second ? 12 : 0);
    ASSERT_EQ(info.arrPositions.GetSize(), 12);

    std::vector<uint8_t> data = Buffer();
    uint8_t id[4];
    size_t i = 0;
    int video0 = 0;
    for (;; ++i) {
      int64_t size = int64_t(data.size());
      const int64_t pos = x.ReadChunk(id, data.data(), &size);
      if (pos < 0) break;
      // idx1 follows the movi list, so reaching it means every media chunk has been read.
      if (std::memcmp(id, "idx1", 4) == 0) break;
      ASSERT_LT(i, f.chunks.size());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 4), f.chunks[i].id);
      ASSERT_EQ(size, int64_t(f.chunks[i].data.size()));
      EXPECT_EQ(0, std::memcmp(data.data(), f.chunks[i].data.data(), size_t(size)));
      if (f.chunks[i].id == "00dc") {
        // The index gives the chunk header's position, marked as a key frame.
        ASSERT_LT(video0, info.arrPositions.GetSize());
        // The mark is bit 31 on the header offset, which makes a key frame's int32 entry negative.
        EXPECT_EQ(info.arrPositions[video0], int32_t(uint32_t(pos) | 0x80000000u));
        ++video0;
      }
    }
    EXPECT_EQ(i, f.chunks.size());
    // Every entry checked above carries the key bit, so the search from frame 5 stops at frame 5
    // itself.
    EXPECT_EQ(FindNextKeyFrame(info.arrPositions, 5), 5);
  }
}

TEST(AviExtractor, KindsAndSeeks) {
  tWriterFile f = WriteAvi("kinds.avi", 25, true, false);
  CAVIExtractor x;
  tMediaIndexInfo info;
  ASSERT_GT(x.Open(f.path.c_str(), &info), 0);
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  // The first frame's four chunks, 00dc, 01dc, 02wb and 03tx, come back as kinds 0, 1, 3 and 4.
  EXPECT_EQ(x.ReadChunkKind(id, data.data()), 0);
  EXPECT_EQ(x.ReadChunkKind(id, data.data()), 1);
  EXPECT_EQ(x.ReadChunkKind(id, data.data()), 3);
  EXPECT_EQ(x.ReadChunkKind(id, data.data()), 4);

  // Second s lands on stream 0's frame floor(10 x s).
  for (int s : {0, 1, 2}) {
    SCOPED_TRACE(s);
    // With 25 frames at 10 fps, seconds 0, 1 and 2 map to frames 0, 10 and 20.
    ASSERT_EQ(x.SeekToSeconds(s), 0);
    int64_t size = int64_t(data.size());
    ASSERT_GE(x.ReadChunk(id, data.data(), &size), 0);
    EXPECT_EQ(std::memcmp(id, "00dc", 4), 0);
    EXPECT_EQ(0, std::memcmp(data.data(), f.chunks[size_t(f.video0Frames[size_t(10 * s)])].data.data(),
                             size_t(size)));
  }
  // Second 3 would be frame 30, beyond the 25 that were written.
  EXPECT_EQ(x.SeekToSeconds(3), -1) << "past the table";
  CAVIExtractor noIndex;
  ASSERT_GT(noIndex.Open(f.path.c_str(), nullptr), 0);
  // This extractor was opened without an index, so it has no table to seek in.
  EXPECT_EQ(noIndex.SeekToSeconds(0), -1);
}

// With skip set, each read still reports the full chunk size, but video fills only its first 8
// bytes, audio fills none, and the text chunk is copied whole; the 0xEE fill shows which bytes
// were left untouched.
TEST(AviExtractor, SkipModeReadsHeadsOfVideoAndPassesAudio) {
  tWriterFile f = WriteAvi("skip.avi", 3, false, false);
  CAVIExtractor x;
  ASSERT_GT(x.Open(f.path.c_str(), nullptr), 0);
  x.SetSkipFlag(true);
  std::vector<uint8_t> data(64, 0xEE);
  uint8_t id[4];
  for (const tChunk& c : f.chunks) {
    int64_t size = 1024;
    std::fill(data.begin(), data.end(), 0xEE);
    ASSERT_GE(x.ReadChunk(id, data.data(), &size), 0);
    EXPECT_EQ(size, int64_t(c.data.size()));
    if (c.id == "00dc") {
      EXPECT_EQ(0, std::memcmp(data.data(), c.data.data(), 8));
      EXPECT_EQ(data[8], 0xEE);
    } else if (c.id == "01wb") {
      EXPECT_EQ(data[0], 0xEE);
    } else {
      EXPECT_EQ(0, std::memcmp(data.data(), c.data.data(), c.data.size()));
    }
  }
  int64_t size = 1024;
  EXPECT_EQ(x.ReadChunk(id, data.data(), &size), -1) << "idx1 is no media chunk in skip mode";
}

// A 2-second 160x96 H.264 file at 25 fps, with a key frame every 10 frames and no B-frames, plus 8
// kHz PCM audio, is read and each chunk is compared in file order with ffprobe's packet list.
TEST(AviExtractor, FfmpegFileMatchesFfprobePackets) {
  const std::string path = WorkDir() + "/ffmpeg.avi";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=25 "
                            "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 "
                            "-c:v libx264 -preset ultrafast -g 10 -sc_threshold 0 -bf 0 -c:a pcm_s16le '" +
                            path + "'")
                               .c_str()));
  // stream index, position of the chunk data, size.
  std::istringstream probe(RunCommand("ffprobe -v error -show_entries packet=stream_index,pos,size,flags "
                               "-of csv=p=0 '" + path + "'"));
  struct tPacket {
    int stream;
    long pos, size;
    bool key;
  };
  std::vector<tPacket> packets;
  std::string line;
  while (std::getline(probe, line)) {
    tPacket p{};
    char flags[8] = {};
    // Fields are scanned as stream index, size, position and flags. A line without all four is
    // skipped, and a K first in the flags marks a key packet.
    if (std::sscanf(line.c_str(), "%d,%ld,%ld,%7s", &p.stream, &p.size, &p.pos, flags) == 4) {
      p.key = flags[0] == 'K';
      packets.push_back(p);
    }
  }
  // Two seconds at 25 fps already give 50 video packets, and the audio packets add more.
  ASSERT_GT(packets.size(), 50u);

  CAVIExtractor x;
  tMediaIndexInfo info;
  ASSERT_GT(x.Open(path.c_str(), &info), 0);
  EXPECT_EQ(x.GetFps(0), 25);
  EXPECT_EQ(x.GetVideoSize(0).nWidth, 160);
  int bits = 0, rate = 0;
  x.GetAudioFormat(&bits, &rate);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(bits, 16);
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  size_t next = 0;
  int video = 0;
  for (;;) {
    int64_t size = int64_t(data.size());
    const int64_t pos = x.ReadChunk(id, data.data(), &size);
    if (pos < 0 || std::memcmp(id, "idx1", 4) == 0) break;
    if (id[2] == 'i' && id[3] == 'x') continue;  // a stream's own index chunk
    ASSERT_LT(next, packets.size());
    const tPacket& p = packets[next++];
    // A third id character of d marks video, which ffprobe calls stream 0; everything else here is
    // audio, stream 1.
    EXPECT_EQ(p.stream, id[2] == 'd' ? 0 : 1);
    // ReadChunk returns the chunk header's offset, while ffprobe's pos is the data's offset, 8
    // bytes (id and size) further on.
    EXPECT_EQ(p.pos, pos + 8);
    EXPECT_EQ(p.size, size);
    if (p.stream == 0) {
      ASSERT_LT(video, info.arrPositions.GetSize());
      // An entry is negative exactly when the frame is a key frame, and its low 31 bits are the
      // header offset.
      EXPECT_EQ(info.arrPositions[video] < 0, p.key) << "frame " << video;
      EXPECT_EQ(info.arrPositions[video] & 0x7FFFFFFF, pos);
      ++video;
    }
  }
  EXPECT_EQ(next, packets.size());
  EXPECT_EQ(info.nVideo0Chunks, video);
  // Predicted frames are not key frames: the search passes over them.
  const int k = FindNextKeyFrame(info.arrPositions, 1);
  // With -g 10 the key frames are 0, 10, 20 and so on, so the first key frame at or after frame 1
  // is frame 10.
  EXPECT_EQ(k, 10);
}

// Each case patches one field of a good 4-frame file or cuts it short. Open runs with its trace
// captured, and then up to 100 reads are tried whether or not the file opened.
TEST(AviExtractor, DamagedFilesFailCleanly) {
  tWriterFile f = WriteAvi("good.avi", 4, false, false);
  const std::vector<uint8_t> good = ReadFile(f.path);
  const size_t strh = Find(good, "strh");
  const size_t movi = Find(good, "movi");
  const size_t idx1 = Find(good, "idx1", movi);
  ASSERT_NE(strh, std::string::npos);
  struct tCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    const char* out;
  };
  auto with = [&](auto change) {
    std::vector<uint8_t> v = good;
    change(v);
    return v;
  };
  // Offsets patched: the RIFF id at 0, the form type at 8, the first list's size at 16; strh + 4
  // and idx1 + 4 are those chunks' size fields, and movi + 8 is the size of the first chunk in
  // movi. Only the last two cases still open.
  std::vector<tCase> cases = {
      {"not riff", with([](auto& v) { std::memcpy(&v[0], "RIFX", 4); }), false, "RIFF X [RIFX]\n"},
      {"not avi", with([](auto& v) { std::memcpy(&v[8], "WAVE", 4); }), false, "AVI X [WAVE]\n"},
      {"strh size", with([&](auto& v) { Put32(v, strh + 4, 60); }), false, ""},
      {"hdrl past the file", with([](auto& v) { Put32(v, 16, 0x7FFFFFF0); }), false, ""},
      {"no movi", with([&](auto& v) { std::memcpy(&v[movi], "junk", 4); }), false, ""},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 100), false, ""},
      {"empty", {}, false, ""},
      {"huge chunk", with([&](auto& v) { Put32(v, movi + 8, 0xFFFFFFFF); }), true, ""},
      {"index past the file", with([&](auto& v) { Put32(v, idx1 + 4, 0x7FFFFFFF); }), true, ""},
  };
  std::vector<uint8_t> data = Buffer();
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WorkDir() + "/bad.avi";
    WriteFile(path, c.bytes);
    // Trace text reaches stdout only while VANTEL_TRACE is set, so it is set just around Open and
    // removed afterwards.
    setenv("VANTEL_TRACE", "1", 1);
    testing::internal::CaptureStdout();
    CAVIExtractor x;
    tMediaIndexInfo info;
    const int64_t opened = x.Open(path.c_str(), &info);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("VANTEL_TRACE");
    EXPECT_EQ(opened > 0, c.opens);
    // An empty expected string means the trace text is not checked.
    if (*c.out) {
      EXPECT_EQ(out, c.out);
    }
    // Whatever opened reads to an end without touching memory it must not.
    uint8_t id[4];
    // The loop ends at the first failed read, or after 100 reads, which is more than the 12 chunks
    // written.
    for (int i = 0; i < 100; ++i) {
      int64_t size = int64_t(data.size());
      if (x.ReadChunk(id, data.data(), &size) < 0) break;
    }
  }
  CAVIExtractor x;
  // A missing file opens as 0 and leaves Tell at 0, and LoadIndex on it fails.
  EXPECT_EQ(x.Open((WorkDir() + "/absent.avi").c_str(), nullptr), 0);
  EXPECT_EQ(x.Tell(), 0);
  tMediaIndexInfo info;
  EXPECT_FALSE(x.LoadIndex((WorkDir() + "/absent.avi").c_str(), &info));
}

TEST(AviExtractor, ChunkLargerThanTheBufferIsRefused) {
  tWriterFile f = WriteAvi("size.avi", 2, false, false);
  CAVIExtractor x;
  ASSERT_GT(x.Open(f.path.c_str(), nullptr), 0);
  std::vector<uint8_t> data(200);
  uint8_t id[4];
  int64_t size = 99;  // the first frame has 100 bytes
  // A capacity one byte short of the chunk fails the whole read with -1 rather than cutting the
  // chunk.
  EXPECT_EQ(x.ReadChunk(id, data.data(), &size), -1);
}

namespace {

// Sentinel for Record: INT32_MIN asks for the body's own size, so every other length, negative
// ones included, is written just as given.
constexpr int32_t kBodyLength = INT32_MIN;

// A text record whose length field is len, or the body's length.
std::vector<uint8_t> Record(int32_t type, std::vector<uint8_t> body, int32_t len = kBodyLength) {
  // An 8-byte head holding the type and then the length as little-endian int32s, followed by the
  // body. The length may disagree with the body so that the parser's checks can be tested.
  std::vector<uint8_t> v(8);
  Put32(v, 0, uint32_t(type));
  Put32(v, 4, uint32_t(len == kBodyLength ? int32_t(body.size()) : len));
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

std::vector<uint8_t> Ints(std::initializer_list<int32_t> xs) {
  std::vector<uint8_t> v;
  for (int32_t x : xs) {
    v.resize(v.size() + 4);
    Put32(v, v.size() - 4, uint32_t(x));
  }
  return v;
}

// Raw floats in the host's byte order, 8 bytes in all.
std::vector<uint8_t> Floats(float a, float b) {
  std::vector<uint8_t> v(8);
  std::memcpy(&v[0], &a, 4);
  std::memcpy(&v[4], &b, 4);
  return v;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Collects what the text and g-sensor callbacks report, in call order.
struct tTextSink {
  std::vector<std::string> texts;
  std::vector<std::array<int, 3>> acc;
};

}  // namespace

TEST(AviTextRecords, Table) {
  std::vector<uint8_t> q = Floats(0.5f, 1.5f);
  const std::vector<uint8_t> withQ = Cat({q, Ints({7})});
  struct tCase {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<std::string> texts;
  };
  // Type 1 needs exactly three int32s. Type 2 text is cut at 127 characters. Type 3 ends at its
  // first NUL or at the body's end. Type 5 holds the exposure and gain floats plus an optional
  // int32 Q, and a length field of 2 followed by the two floats still gives the line. A length
  // past the data, a negative length or a head shorter than 8 bytes ends the parse, keeping the
  // lines already reported.
  const std::vector<tCase> cases = {
      {"g-sensor", Record(1, Ints({1, -20, 300})), {"[ACC]      1,    -20,    300"}},
      {"g-sensor of the wrong length", Record(1, Ints({1, 2})), {}},
      {"text", Record(2, {'h', 'i'}), {"hi"}},
      {"long text is cut", Record(2, std::vector<uint8_t>(200, 'a')), {std::string(127, 'a')}},
      {"text in place", Record(3, {'a', 'b', 0, 'c'}), {"ab"}},
      {"text in place without its NUL", Record(3, {'x', 'y'}), {"xy"}},
      {"iso with q", Record(5, withQ), {"[ISO] Exp = 0.500000, Gain = 1.500000, ISO =  100 Q = 7"}},
      {"iso length 2", Cat({Record(5, {}, 2), q}), {"[ISO] Exp = 0.500000, Gain = 1.500000, ISO =  100"}},
      {"iso without q bytes", Record(5, q), {"[ISO] Exp = 0.500000, Gain = 1.500000, ISO =  100"}},
      {"iso cut", Record(5, {1, 2, 3}), {}},
      {"unknown type skipped", Cat({Record(9, {1, 2, 3}), Record(2, {'k'})}), {"k"}},
      {"length past the chunk", Cat({Record(2, {'a'}), Record(2, {'b'}, 1000)}), {"a"}},
      {"negative length", Cat({Record(2, {}, -5), Record(2, {'z'})}), {}},
      {"head cut", Cat({Record(2, {'a'}), {1, 0, 0}}), {"a"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAVIExtractor x;
    tTextSink sink;
    x.SetTextCallback([](void* u, const char* t) { static_cast<tTextSink*>(u)->texts.push_back(t); },
                      &sink);
    x.SetGSensorCallback(
        [](void* u, int a, int b, int cc) { static_cast<tTextSink*>(u)->acc.push_back({a, b, cc}); },
        &sink);
    // The record sits in a buffer of its own size, so ASan sees any read past it.
    std::vector<uint8_t> exact(c.data);
    // The parse gets the exact size, and the record's own fields say how much of it to read.
    x.ParseTextRecords(exact.data(), int64_t(exact.size()));
    EXPECT_EQ(sink.texts, c.texts);
  }
  // ISO steps by gain.
  const std::pair<float, int> iso[] = {{1.0f, 50}, {1.25f, 100}, {1.74f, 100}, {2.0f, 200},
                                       {3.0f, 400}, {5.0f, 800}, {5.5f, 1600}};
  // Each gain is matched to the ISO step in its pair: 1.25 and 1.74 both give 100, and 5.5 gives
  // 1600.
  for (const auto& [gain, want] : iso) {
    CAVIExtractor x;
    tTextSink sink;
    x.SetTextCallback([](void* u, const char* t) { static_cast<tTextSink*>(u)->texts.push_back(t); },
                      &sink);
    // Builds a 16-byte record: the head with length 2, then an exposure of 1.0 and the gain under
    // test.
    std::vector<uint8_t> r = Record(5, Floats(1.0f, gain), 2);
    r.resize(16);
    std::memcpy(&r[8], Floats(1.0f, gain).data(), 8);
    x.ParseTextRecords(r.data(), int64_t(r.size()));
    ASSERT_EQ(sink.texts.size(), 1u);
    char want_text[32];
    std::snprintf(want_text, sizeof want_text, "ISO = %4d", want);
    // Only the ISO part is checked, with the number padded to 4 places as the parser prints it.
    EXPECT_NE(sink.texts[0].find(want_text), std::string::npos) << gain;
  }
}

TEST(AviThreadQueue, BoundedFifo) {
  CThreadQueue q;
  ASSERT_TRUE(q.Init(32));
  const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_TRUE(q.Push(a, 10, 100));
  EXPECT_TRUE(q.Push(a, 10, 200));
  EXPECT_FALSE(q.Push(a, 12, 300)) << "32 bytes would reach the capacity";
  EXPECT_TRUE(q.Push(a, 11, 300));
  // 10 + 10 + 11 = 31 bytes queued.
  EXPECT_EQ(q.GetByteCount(), 31);
  uint8_t buf[16];
  int32_t n = 0, tag = 0;
  ASSERT_TRUE(q.Pop(buf, sizeof buf, &n, &tag));
  EXPECT_EQ(n, 10);
  EXPECT_EQ(tag, 100);
  uint8_t head[4];
  ASSERT_TRUE(q.PopWithHeader(head, buf, sizeof buf, &n, &tag));
  // The second item's 10 bytes split into a 4-byte header holding 1 to 4 and a 6-byte body that
  // starts with 5.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(tag, 200);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(buf[0], 5);
  // After the pops the freed room takes new items.
  EXPECT_TRUE(q.Push(a, 10, 400));
  EXPECT_FALSE(q.Pop(buf, 4, &n, &tag)) << "an item too big for the buffer is dropped";
  ASSERT_TRUE(q.Pop(buf, sizeof buf, &n, &tag));
  EXPECT_EQ(tag, 400);
  setenv("VANTEL_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  // While VANTEL_TRACE is set, popping an empty queue prints exactly this one trace line.
  EXPECT_FALSE(q.Pop(buf, sizeof buf, &n, &tag));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CThreadQueue] Pop Empty\n");
  unsetenv("VANTEL_TRACE");
  q.Push(a, 3, 1);
  // Clear drops the 3 bytes just pushed.
  q.Clear();
  EXPECT_EQ(q.GetByteCount(), 0);
}

// The threaded reader must return the same positions and bytes, in the same order, as a direct
// read of the same file.
TEST(AviExtractor, ThreadedReadsEqualDirectOnes) {
  tWriterFile f = WriteAvi("threaded.avi", 40, true, false);
  auto readAll = [&](CAVIExtractor& x) {
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> out;
    std::vector<uint8_t> data = Buffer();
    uint8_t id[4];
    for (;;) {
      int64_t size = int64_t(data.size());
      const int64_t pos = x.ReadChunk(id, data.data(), &size);
      if (pos < 0) break;
      out.emplace_back(pos, std::vector<uint8_t>(data.begin(), data.begin() + size));
    }
    return out;
  };
  CAVIExtractor direct;
  ASSERT_GT(direct.Open(f.path.c_str(), nullptr), 0);
  const auto want = readAll(direct);
  // 40 frames of 4 chunks give 160, and idx1 makes the list longer, since readAll stops only at a
  // failed read.
  ASSERT_GT(want.size(), 160u);

  CAVIExtractor threaded;
  threaded.SetThreaded(true);
  tMediaIndexInfo info;
  ASSERT_GT(threaded.Open(f.path.c_str(), &info), 0);
  ASSERT_TRUE(threaded.Start());
  EXPECT_EQ(readAll(threaded), want);

  // A seek pauses the reader, empties the queue, and reading goes on there.
  ASSERT_EQ(threaded.SeekToSeconds(2), 0);
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  int64_t size = int64_t(data.size());
  const int64_t pos = threaded.ReadChunk(id, data.data(), &size);
  // Second 2 is frame 20 at 10 fps, and the read returns that frame's header offset, which is its
  // index entry without the key bit.
  EXPECT_EQ(pos, info.arrPositions[20] & 0x7FFFFFFF);
  threaded.Stop();
  threaded.Close();

  // Stop in the middle of a file returns.
  CAVIExtractor mid;
  mid.SetThreaded(true);
  ASSERT_GT(mid.Open(f.path.c_str(), nullptr), 0);
  ASSERT_TRUE(mid.Start());
  size = int64_t(data.size());
  EXPECT_GE(mid.ReadChunk(id, data.data(), &size), 0);
  mid.Stop();
}

namespace {

// A writer file of nFrames frames (video of videoBytes, audio, text), frame
// bigFrame's video with bigBytes instead.
tWriterFile WriteSizedAvi(const std::string& name, int nFrames, size_t videoBytes,
                          int bigFrame = -1, size_t bigBytes = 0) {
  tWriterFile f;
  f.path = WorkDir() + "/" + name;
  CAVIWriter w;
  w.SetVideoFps(0, 10);
  EXPECT_TRUE(w.Open(f.path.c_str()));
  for (int i = 0; i < nFrames; ++i) {
    auto add = [&](const char* id, int slot, size_t n, uint8_t seed) {
      tChunk c{id, Bytes(n, seed)};
      EXPECT_TRUE(w.AddData(c.data.data(), int(c.data.size()), slot));
      f.chunks.push_back(c);
    };
    f.video0Frames.push_back(int(f.chunks.size()));
    // Video alternates between videoBytes and videoBytes + 1 except at bigFrame, which gets
    // bigBytes; each frame also has 1600 bytes of audio and 33 of text.
    add("00dc", CAVIWriter::kSlotVideo0, i == bigFrame ? bigBytes : videoBytes + i % 2, uint8_t(i));
    add("01wb", CAVIWriter::kSlotAudio, 1600, uint8_t(i + 2));
    add("02tx", CAVIWriter::kSlotText, 33, uint8_t(i + 3));
  }
  EXPECT_GT(w.Close(nullptr, 0), 0);
  return f;
}

// A chunk as read: position, size and a hash of its data.
typedef std::tuple<int64_t, int64_t, uint64_t> tChunkRead;
typedef std::vector<tChunkRead> tChunkList;

// Order-sensitive 64-bit hash: each byte is xored in and the result multiplied, so equal lists of
// position, size and hash stand for equal data without keeping the bytes.
uint64_t Hash(const uint8_t* p, int64_t n) {
  uint64_t h = 1469598103934665603ull;
  for (int64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Every chunk up to the first failed read.
tChunkList ReadRest(CAVIExtractor& x) {
  // Unlike the first tests, this does not stop at idx1, so the index chunk is in the list too.
  tChunkList out;
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  for (;;) {
    int64_t size = int64_t(data.size());
    const int64_t pos = x.ReadChunk(id, data.data(), &size);
    if (pos < 0) break;
    out.emplace_back(pos, size, Hash(data.data(), size));
  }
  return out;
}

// The reference list: a fresh extractor without threading, read from the start.
tChunkList ReadDirect(const std::string& path) {
  CAVIExtractor direct;
  EXPECT_GT(direct.Open(path.c_str(), nullptr), 0);
  return ReadRest(direct);
}

// Waits for a state another thread brings about; the limit only ends a hung run.
bool WaitUntil(const std::function<bool()>& pred) {
  return testtime::WaitUntil(pred, std::chrono::seconds(60), std::chrono::milliseconds(10));
}

// Gets the size by reading the whole file, so a file that cannot be opened gives 0.
int64_t FileSizeOf(const std::string& path) { return int64_t(ReadFile(path).size()); }

}  // namespace

// For each file and each failing second (1000 is past the end, -1 and INT_MIN are below zero), a
// threaded reader reads three chunks, waits until the background reader is ahead, and seeks. It
// must then return exactly the chunks after the third, so a failed seek moves neither the position
// nor the queue.
TEST(AviExtractor, ThreadedFailedSeekKeepsPositionAndQueue) {
  // One file the read-ahead holds whole, one larger than it.
  const tWriterFile small = WriteSizedAvi("seek_small.avi", 30, 30000);
  const tWriterFile large = WriteSizedAvi("seek_large.avi", 100, 36000);
  // The large file, 100 frames of about 36000 bytes of video plus audio and text, must be bigger
  // than the read-ahead buffer.
  ASSERT_GT(FileSizeOf(large.path), kAviReadBufferSize);
  for (const tWriterFile* f : {&small, &large}) {
    const tChunkList want = ReadDirect(f->path);
    ASSERT_GT(want.size(), 10u);
    const int64_t fileSize = FileSizeOf(f->path);
    for (int seconds : {1000, -1, INT_MIN}) {
      SCOPED_TRACE(f->path + " " + std::to_string(seconds));
      CAVIExtractor x;
      x.SetThreaded(true);
      tMediaIndexInfo info;
      ASSERT_GT(x.Open(f->path.c_str(), &info), 0);
      ASSERT_TRUE(x.Start());
      std::vector<uint8_t> data = Buffer();
      uint8_t id[4];
      for (size_t i = 0; i < 3; ++i) {
        int64_t size = int64_t(data.size());
        ASSERT_EQ(x.ReadChunk(id, data.data(), &size), std::get<0>(want[i]));
      }
      // The reader is well ahead (at the end of the small file) when the seek comes.
      const int64_t ahead = f == &small ? fileSize : std::get<0>(want[8]);
      ASSERT_TRUE(WaitUntil([&] { return x.Tell() >= ahead; }));
      // -1 marks the failed seek.
      EXPECT_EQ(x.SeekToSeconds(seconds), -1);
      EXPECT_EQ(ReadRest(x), tChunkList(want.begin() + 3, want.end()));
      x.Stop();
    }
  }
}

// Start comes before any Open. Each round opens the large file, reads one chunk, opens the small
// file while the reader is still busy with the first, and must then read only the small file's
// chunks.
TEST(AviExtractor, ThreadedReopenWhileRunning) {
  const tWriterFile a = WriteSizedAvi("reopen_a.avi", 100, 36000);
  const tWriterFile b = WriteSizedAvi("reopen_b.avi", 12, 200);
  const tChunkList wantA = ReadDirect(a.path), wantB = ReadDirect(b.path);
  CAVIExtractor x;
  x.SetThreaded(true);
  ASSERT_TRUE(x.Start());
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  // The reader is busy with a file the read-ahead cannot hold when the next one is opened.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    tMediaIndexInfo info;
    ASSERT_GT(x.Open(a.path.c_str(), &info), 0);
    int64_t size = int64_t(data.size());
    ASSERT_EQ(x.ReadChunk(id, data.data(), &size), std::get<0>(wantA[0]));
    ASSERT_GT(x.Open(b.path.c_str(), &info), 0);
    // info now describes the second file, with its 12 frames.
    EXPECT_EQ(info.nVideo0Chunks, 12);
    EXPECT_EQ(ReadRest(x), wantB);
  }
  x.Stop();
}

// LoadIndex of another file fills info from that file, with its 2 frames, and leaves the open
// file's position alone, so reading goes on with its second chunk.
TEST(AviExtractor, IndexOfAnotherFileLeavesTheOpenOneReadable) {
  const tWriterFile a = WriteSizedAvi("index_a.avi", 20, 3000);
  const tWriterFile b = WriteSizedAvi("index_b.avi", 2, 100);
  const tChunkList want = ReadDirect(a.path);
  CAVIExtractor x;
  ASSERT_GT(x.Open(a.path.c_str(), nullptr), 0);
  std::vector<uint8_t> data = Buffer();
  uint8_t id[4];
  int64_t size = int64_t(data.size());
  ASSERT_EQ(x.ReadChunk(id, data.data(), &size), std::get<0>(want[0]));
  tMediaIndexInfo info;
  ASSERT_TRUE(x.LoadIndex(b.path.c_str(), &info));
  EXPECT_EQ(info.nVideo0Chunks, 2);
  EXPECT_EQ(ReadRest(x), tChunkList(want.begin() + 1, want.end()));
}
