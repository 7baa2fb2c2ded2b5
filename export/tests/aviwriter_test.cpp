// AVI writer: file layout, chunk ids and index, memory copies, and files
// checked with ffprobe and by decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "box_walk.h"
#include "export/aviwriter.h"
#include "fixtures.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
std::string Fcc(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

struct Chunk {
  std::string id;
  uint32_t size;
  size_t at;  // of the data
};

// The chunks of the movie list and the index entries of a finished file.
struct AviFile {
  Bytes bytes;
  size_t moviType = 0;  // offset of "movi"
  std::vector<Chunk> chunks;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> index;  // id, {flags, offset, size}
};

// Walks the file by its sizes alone. The header list starts at 12 and the movie list follows it.
// Chunks are stepped by their head plus even size, and idx1 is looked for right after the movie
// list. Example: a 376-byte header list puts the movie list at 12 + 8 + 376 = 396.
AviFile ParseAvi(const Bytes& b) {
  AviFile f;
  f.bytes = b;
  size_t hdrl = 12;
  uint32_t hdrlSize = Le32(&b[hdrl + 4]);
  size_t movi = hdrl + 8 + hdrlSize;
  EXPECT_EQ(Fcc(&b[movi]), "LIST");
  f.moviType = movi + 8;
  EXPECT_EQ(Fcc(&b[f.moviType]), "movi");
  size_t end = movi + 8 + Le32(&b[movi + 4]);
  for (size_t p = f.moviType + 4; p + 8 <= end;) {
    Chunk c{Fcc(&b[p]), Le32(&b[p + 4]), p + 8};
    f.chunks.push_back(c);
    // An odd size steps one byte further, over the pad byte.
    p += 8 + ((c.size + 1) & ~1u);
  }
  // A file without idx1 right after the movie list parses with an empty index.
  if (end + 8 <= b.size() && Fcc(&b[end]) == "idx1") {
    uint32_t n = Le32(&b[end + 4]) / 16;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = &b[end + 8 + 16 * i];
      f.index.push_back({Fcc(e), {Le32(e + 4), Le32(e + 8), Le32(e + 12)}});
    }
  }
  return f;
}

std::string TempPath(const std::string& name) { return WorkDir() + "/" + name; }

TEST(AviWriter, OneVideoWithAudioAndText) {
  std::string path = TempPath("layout.avi");
  CAVIWriter w;
  w.SetVideoSize(0, 320, 240);
  w.SetVideoFps(0, 30);
  ASSERT_TRUE(w.Open(path.c_str()));
  // One video with audio and text: 280 + 100.
  EXPECT_EQ(w.GetHeaderSize(), 380);
  const uint8_t video[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const uint8_t odd[5] = {0xA, 0xB, 0xC, 0xD, 0xE};
  const uint8_t pcm[8] = {};
  ASSERT_TRUE(w.AddData(video, 10, CAVIWriter::kSlotVideo0));
  ASSERT_TRUE(w.AddData(odd, 5, CAVIWriter::kSlotVideo0));
  ASSERT_TRUE(w.AddData(pcm, 8, CAVIWriter::kSlotAudio));
  ASSERT_TRUE(w.AddData("$GPRMC", 6, CAVIWriter::kSlotText));
  const int riff = w.Close(nullptr, 0);

  Bytes b = ReadFileBytes(path);
  ASSERT_GT(b.size(), 400u);
  EXPECT_EQ(Fcc(&b[0]), "RIFF");
  // The RIFF size is the whole file less its 8-byte head.
  EXPECT_EQ(static_cast<size_t>(riff), b.size() - 8);
  EXPECT_EQ(Le32(&b[4]), static_cast<uint32_t>(riff));
  // Even bodies 10 + 6 + 8 + 6 = 30 and 24 for each of four chunks: 380 + 30 + 96 + 28 = 534.
  EXPECT_EQ(riff, 380 + (10 + 6 + 8 + 6) + 24 * 4 + 28);
  EXPECT_EQ(Fcc(&b[8]), "AVI ");
  EXPECT_EQ(Le32(&b[16]), 376u);  // header list size = header size - 4
  // Main header: flags, total frames, streams, size of video 0.
  EXPECT_EQ(Fcc(&b[24]), "avih");
  const uint8_t* avih = &b[32];
  EXPECT_EQ(Le32(avih + 12), 0x110u);
  // Total frames counts all four chunks, not only the two video chunks.
  EXPECT_EQ(Le32(avih + 16), 4u);
  // One video, audio and text.
  EXPECT_EQ(Le32(avih + 24), 3u);
  EXPECT_EQ(Le32(avih + 32), 320u);
  EXPECT_EQ(Le32(avih + 36), 240u);
  // Video stream header: rate, length, suggested buffer size.
  const uint8_t* strh = &b[12 + 12 + 64 + 12 + 8];
  EXPECT_EQ(Fcc(strh), "vids");
  EXPECT_EQ(Fcc(strh + 4), "AVC1");
  EXPECT_EQ(Le32(strh + 20), 1000u);
  // 30 fps times the scale of 1000.
  EXPECT_EQ(Le32(strh + 24), 30000u);
  EXPECT_EQ(Le32(strh + 32), 2u);
  EXPECT_EQ(Le32(strh + 36), 8u);  // 16 bytes over 2 chunks
  // The right edge of the frame rectangle.
  EXPECT_EQ(Le16(strh + 52), 320u);

  AviFile f = ParseAvi(b);
  ASSERT_EQ(f.chunks.size(), 4u);
  // With no extra video, audio takes prefix 01 and text takes 02.
  const char* ids[] = {"00dc", "00dc", "01wb", "02tx"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.chunks[i].id, ids[i]);
  // An odd chunk says its own size and is followed by one zero byte.
  EXPECT_EQ(f.chunks[1].size, 5u);
  EXPECT_EQ(0, std::memcmp(&b[f.chunks[1].at], odd, 5));
  EXPECT_EQ(b[f.chunks[1].at + 5], 0);
  ASSERT_EQ(f.index.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.index[i].first, ids[i]);
    EXPECT_EQ(f.index[i].second[0], 0x10u);
    // Index offsets count from the "movi" type field and point at each chunk's id, 8 bytes before
    // its data.
    EXPECT_EQ(f.moviType + f.index[i].second[1], f.chunks[i].at - 8);
  }
  EXPECT_EQ(f.index[1].second[2], 6u);  // the index gives the even size
}

TEST(AviWriter, ChunkIdsAndHeaderSizeFollowTheVideoStreams) {
  struct Case {
    bool second, third;
    const char* ids[5];
    int headerSize;
    uint32_t streams;
  };
  // Header sizes are 380 plus 124 per extra video. A video slot that is off keeps an id already in
  // use, so its chunks are filed under that stream.
  const Case cases[] = {
      {false, false, {"00dc", "00dc", "02dc", "01wb", "02tx"}, 380, 3},
      {true, false, {"00dc", "01dc", "02dc", "02wb", "03tx"}, 504, 4},
      {false, true, {"00dc", "00dc", "01dc", "02wb", "03tx"}, 504, 4},
      {true, true, {"00dc", "01dc", "02dc", "03wb", "04tx"}, 628, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.second) + std::to_string(c.third));
    std::string path = TempPath("ids.avi");
    CAVIWriter w;
    w.SetSecondVideo(c.second);
    w.SetThirdVideo(c.third);
    ASSERT_TRUE(w.Open(path.c_str()));
    EXPECT_EQ(w.GetHeaderSize(), c.headerSize);
    uint8_t d[2] = {1, 2};
    // Every slot gets a chunk, including a video slot whose stream is off.
    for (int slot = 0; slot < 5; ++slot) ASSERT_TRUE(w.AddData(d, 2, slot));
    w.Close(nullptr, 0);
    AviFile f = ParseAvi(ReadFileBytes(path));
    ASSERT_EQ(f.chunks.size(), 5u);
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(f.chunks[slot].id, c.ids[slot]);
    // The stream count in the main header.
    EXPECT_EQ(Le32(&f.bytes[32 + 24]), c.streams);
  }
}

TEST(AviWriter, HeadAndTailInMemory) {
  std::string path = TempPath("memory.avi");
  CAVIWriter w;
  ASSERT_TRUE(w.Open(path.c_str()));
  uint8_t d[7] = {};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.AddData(d, 7, CAVIWriter::kSlotVideo0));
  std::vector<uint8_t> head(1024);
  int n = static_cast<int>(head.size());
  int riff = w.GetHead(head.data(), &n);
  // RIFF head 12, header list 380 + 4, movie list head 12.
  EXPECT_EQ(n, 12 + 380 + 4 + 12);
  std::vector<uint8_t> tail(16 * 3 + 8);
  // One byte short of three index entries plus the idx1 head.
  int t = 16 * 3 + 7;
  testing::internal::CaptureStdout();
  w.GetTail(tail.data(), &t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[GetTail] Wrong Size\n");
  EXPECT_EQ(t, 0);
  t = 16 * 3 + 8;
  w.GetTail(tail.data(), &t);
  EXPECT_EQ(t, 16 * 3 + 8);
  // The head taken before Close already has the final counts, so Close returns the same RIFF size.
  EXPECT_EQ(w.Close(nullptr, 0), riff);
  // The copies match the file.
  Bytes b = ReadFileBytes(path);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + n), Bytes(head.begin(), head.begin() + n));
  // The checksum is off, so the index is the last thing in the file.
  EXPECT_EQ(Bytes(b.end() - t, b.end()), tail);
  // A buffer too small for the head gets no more than it holds.
  std::vector<uint8_t> small(100, 0xEE);
  int m = 50;
  // Whole writes that don't fit are dropped, so nothing lands past byte 50.
  w.GetHead(small.data(), &m);
  EXPECT_LE(m, 50);
  EXPECT_EQ(small[50], 0xEE);
}

TEST(AviWriter, ExtraBlockGoesAfterTheIndex) {
  std::string path = TempPath("extra.avi");
  CAVIWriter w;
  ASSERT_TRUE(w.Open(path.c_str()));
  uint8_t d[4] = {9, 9, 9, 9};
  ASSERT_TRUE(w.AddData(d, 4, CAVIWriter::kSlotVideo0));
  testing::internal::CaptureStdout();
  int riff = w.Close("TRAILER", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ext write\n");
  Bytes b = ReadFileBytes(path);
  // The trailer lies outside the RIFF size.
  ASSERT_EQ(b.size(), static_cast<size_t>(riff) + 8 + 7);
  EXPECT_EQ(std::string(b.end() - 7, b.end()), "TRAILER");
}

TEST(AviWriter, RefusesWhenNotOpen) {
  std::string path = TempPath("never.avi");
  std::remove(path.c_str());
  CAVIWriter w;
  // Closing without Open writes nothing and returns 0.
  EXPECT_EQ(w.Close(nullptr, 0), 0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.AddData("x", 1, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CAVIWriter] AddData : File is already closed\n");
  FILE* f = std::fopen(path.c_str(), "rb");
  // CFSNormal creates the file only in Open, so the refused AddData leaves no file behind.
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  // An unknown slot is refused rather than indexed.
  ASSERT_TRUE(w.Open(path.c_str()));
  // Slot 5 is one past text and -1 is below video 0.
  EXPECT_FALSE(w.AddData("x", 1, 5));
  EXPECT_FALSE(w.AddData("x", 1, -1));
  EXPECT_GT(w.Close(nullptr, 0), 0);
  // Close shut the stream, so this Open reaches fopen, which fails for a missing folder.
  EXPECT_FALSE(w.Open("/nonexistent-folder/x.avi"));
}

// Counts the bytes and keeps nothing (files past the format's 32-bit sizes).
class CountingSink : public VFileSystem {
 public:
  // Sets the flag and returns it in one expression.
  bool Open(const char*, const char*) override { return m_bOpen = true; }
  // Every write succeeds with its full count and reads no data.
  int Write(const void*, int count) override { return count; }
  void Close() override { m_bOpen = false; }
  int Seek(long, int) override { return 0; }
  bool IsOpen() override { return m_bOpen; }

 private:
  bool m_bOpen = false;
};

TEST(AviWriter, RefusesChunksPastTheFormatsSizes) {
  CAVIWriter w(new CountingSink);
  ASSERT_TRUE(w.Open("counted"));
  static uint8_t big[16];
  // The sink reads nothing, so a short buffer stands for 1 GB chunks.
  EXPECT_TRUE(w.AddData(big, 1 << 30, CAVIWriter::kSlotVideo0));
  // After the first chunk the size is 380 + 2^30 + 24 + 28; another 1 GB chunk plus 48 would pass
  // INT32_MAX.
  EXPECT_FALSE(w.AddData(big, 1 << 30, CAVIWriter::kSlotVideo0));
  // The refused chunk wrote and counted nothing, so a small chunk still fits.
  EXPECT_TRUE(w.AddData(big, 16, CAVIWriter::kSlotVideo0));
  const int riff = w.Close(nullptr, 0);
  // Two chunks: 2^30 + 16 of body and 24 each.
  EXPECT_EQ(riff, 380 + (1 << 30) + 16 + 24 * 2 + 28);
}

TEST(FileSinks, MemoryAndFile) {
  uint8_t buf[8];
  CMFile m(buf, 8);
  EXPECT_FALSE(m.Open("x", "wb"));
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.Write("abcde", 5), 5);
  // Only 3 bytes are left, so the 5-byte write stores nothing.
  EXPECT_EQ(m.Write("fghij", 5), 0);  // would not fit
  EXPECT_EQ(m.Write("fgh", 3), 3);
  EXPECT_EQ(0, std::memcmp(buf, "abcdefgh", 8));
  // Seek does nothing in memory and reports 0.
  EXPECT_EQ(m.Seek(0, 0), 0);

  std::string path = TempPath("sink.bin");
  CFSNormal f;
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(f.Open(path.c_str(), "wb"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(f.Open(path.c_str(), "wb"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CFSNormal] FP is Already Opened\n");
  EXPECT_EQ(f.Write("hello", 5), 5);
  EXPECT_EQ(f.Seek(0, 0), 0);
  // After the seek to the start, this byte replaces the 'h'.
  EXPECT_EQ(f.Write("J", 1), 1);
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  Bytes b = ReadFileBytes(path);
  EXPECT_EQ(std::string(b.begin(), b.end()), "Jello");
}

// ---- files read by ffprobe and ffmpeg ----

std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& file) {
  std::string out = Capture("ffprobe -v error -show_entries "
                            "stream=index,codec_type,codec_name,width,height,nb_frames,sample_rate,channels,"
                            "duration -of default=noprint_wrappers=0 '" + file + "'");
  std::vector<std::map<std::string, std::string>> streams;
  size_t pos = 0;
  // Each "[STREAM]" line starts a new map. Key=value lines fill the latest map; lines before the
  // first stream and lines without '=' are dropped.
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? out.size() : nl + 1;
    if (line == "[STREAM]") streams.emplace_back();
    size_t eq = line.find('=');
    if (eq != std::string::npos && !streams.empty()) streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return streams;
}

// Sine tone as 16-bit mono PCM at 8000 Hz.
Bytes MakePcm() {
  // Two seconds of 16-bit mono at 8000 Hz: 2 × 8000 × 2 = 32000 bytes.
  std::string path = WorkDir() + "/tone.pcm";
  ::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=500:sample_rate=8000 -t 2 -ac 1 "
        "-f s16le '" + path + "'");
  return ReadFileBytes(path);
}

TEST(AviWriterFfmpeg, VideoAudioAndTextStreams) {
  std::vector<Bytes> pictures = SplitPictures(ReadFileBytes(Streams().baseline));
  Bytes pcm = MakePcm();
  ASSERT_EQ(pcm.size(), 32000u);
  std::string path = TempPath("streams.avi");
  CAVIWriter w;
  w.SetVideoSize(0, 320, 240);
  w.SetVideoFps(0, 30);
  ASSERT_TRUE(w.Open(path.c_str()));
  size_t nextPcm = 0;
  int texts = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_TRUE(w.AddData(pictures[i].data(), static_cast<int>(pictures[i].size()), CAVIWriter::kSlotVideo0));
    // 4000 bytes of sound (a quarter second) per 7.5 pictures.
    while (nextPcm < pcm.size() && nextPcm * 30 < (i + 1) * 16000) {
      ASSERT_TRUE(w.AddData(pcm.data() + nextPcm, 4000, CAVIWriter::kSlotAudio));
      nextPcm += 4000;
    }
    // One text chunk every 30 pictures, starting with the first.
    if (i % 30 == 0) {
      std::string line = "$GPRMC,0" + std::to_string(i);
      ASSERT_TRUE(w.AddData(line.data(), static_cast<int>(line.size()), CAVIWriter::kSlotText));
      ++texts;
    }
  }
  ASSERT_GT(w.Close(nullptr, 0), 0);

  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], "320");
  EXPECT_EQ(streams[0]["height"], "240");
  EXPECT_EQ(streams[0]["nb_frames"], std::to_string(pictures.size()));
  EXPECT_EQ(streams[1]["codec_name"], "pcm_s16le");
  EXPECT_EQ(streams[1]["sample_rate"], "8000");
  EXPECT_EQ(streams[1]["channels"], "1");
  // The stream header's length: 2000 per chunk.
  EXPECT_EQ(streams[1]["nb_frames"], std::to_string(8 * 2000));
  // If the type differs, the text stream's codec name is printed.
  EXPECT_EQ(streams[2]["codec_type"], "subtitle") << streams[2]["codec_name"];
  EXPECT_EQ(streams[2]["nb_frames"], std::to_string(texts));

  // The whole file must last 2 seconds.
  EXPECT_EQ(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"), "2.000000\n");
  // Decoding the video and audio must print no errors.
  EXPECT_EQ(Capture("ffmpeg -nostdin -hide_banner -v error -i '" + path + "' -map 0:v -map 0:a -f null - 2>&1"), "");
  auto want = FrameHashes(Streams().baseline, "-f h264", 0);
  ASSERT_FALSE(want.empty());
  // Video decoded from the file must match the elementary stream decoded on its own.
  EXPECT_EQ(FrameHashes(path, "", 0), want);
}

TEST(AviWriterFfmpeg, ThreeVideoStreams) {
  std::vector<Bytes> a = SplitPictures(ReadFileBytes(Streams().baseline));
  std::vector<Bytes> b = SplitPictures(ReadFileBytes(Streams().main));
  std::string path = TempPath("three.avi");
  CAVIWriter w;
  w.SetSecondVideo(true);
  w.SetThirdVideo(true);
  w.SetVideoSize(0, 320, 240);
  w.SetVideoSize(1, 352, 288);
  w.SetVideoSize(2, 320, 240);
  for (int s = 0; s < 3; ++s) w.SetVideoFps(s, 30);
  ASSERT_TRUE(w.Open(path.c_str()));
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    ASSERT_TRUE(w.AddData(a[i].data(), static_cast<int>(a[i].size()), CAVIWriter::kSlotVideo0));
    ASSERT_TRUE(w.AddData(b[i].data(), static_cast<int>(b[i].size()), CAVIWriter::kSlotVideo1));
    ASSERT_TRUE(w.AddData(a[i].data(), static_cast<int>(a[i].size()), CAVIWriter::kSlotVideo2));
  }
  ASSERT_GT(w.Close(nullptr, 0), 0);
  auto streams = ProbeStreams(path);
  // Three videos plus the audio and text streams the header declares, though no audio or text
  // chunk was written.
  ASSERT_EQ(streams.size(), 5u);
  const char* widths[] = {"320", "352", "320"};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(streams[s]["codec_name"], "h264");
    EXPECT_EQ(streams[s]["width"], widths[s]);
    // Each video stream has one chunk per pair of pictures.
    EXPECT_EQ(streams[s]["nb_frames"], std::to_string(std::min(a.size(), b.size())));
  }
  EXPECT_EQ(streams[3]["codec_type"], "audio");
  // The second video stream, fed the main-profile pictures, is compared with that stream decoded
  // on its own.
  EXPECT_EQ(FrameHashes(path, "", 1), FrameHashes(Streams().main, "-f h264", 0));
}

}  // namespace
