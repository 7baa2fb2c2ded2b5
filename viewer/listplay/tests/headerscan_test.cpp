// The header scans over real generated recordings, cut into card blocks of
// 1024 and 4096 bytes, and over hand-made boxes for the cases a recording
// generator does not write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "headerscan.h"
#include "recgen/recgen.h"

namespace fs = std::filesystem;
using namespace HeaderScan;

namespace {

// A path that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves block k as bytes [k*bs, (k+1)*bs) of a vector. Every call is counted in reads, so tests
// can bound how far a scan reads, and every read of block failAt fails.
struct Blocks {
  const std::vector<uint8_t>* bytes;
  uint64_t bs;
  int reads = 0;
  int failAt = -1;  // block whose reads all fail
  // Rounds up: 2500 bytes in 1024-byte blocks are 3 blocks.
  uint64_t Count() const { return (bytes->size() + bs - 1) / bs; }
  BlockReader Reader() {
    return [this](uint64_t k, uint8_t* buf) {
      // Counted before the failure test, so failed tries count too; ReadFailureFailsAfterFiveTries
      // relies on that.
      ++reads;
      if ((int)k == failAt) return -1;
      // Zeroing first makes the short last block read as zeros past the file's end.
      std::memset(buf, 0, bs);
      const uint64_t from = k * bs;
      if (from >= bytes->size()) return -1;
      const uint64_t n = std::min<uint64_t>(bs, bytes->size() - from);
      std::memcpy(buf, bytes->data() + from, n);
      return 0;
    };
  }
};

class HeaderScanFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "scan";
    // Cleared once per suite, so files from an earlier run do not remain.
    fs::remove_all(s_dir);
    fs::create_directories(s_dir);
  }
  // Writes a recording at 15 fps with the generator and returns its bytes; res, when given, gets
  // the generator's result, including its duration.
  static std::vector<uint8_t> Make(const char* name, int channels, int seconds,
                                   eRecGenVariant v = eRecGenVariant::Normal,
                                   tRecGenResult* res = nullptr) {
    tRecGenOptions o;
    o.nChannels = channels;
    o.nSeconds = seconds;
    o.nFps = 15;
    o.eVariant = v;
    o.strOutput = (s_dir / name).string();
    tRecGenResult r;
    EXPECT_TRUE(RecGenWrite(o, &r)) << r.strError;
    if (res) *res = r;
    return ReadAll(o.strOutput);
  }
  // The scans write this global, so each test starts from the initial 5.
  void SetUp() override { g_nChannelCount = 5; }
  static fs::path s_dir;
};
fs::path HeaderScanFiles::s_dir;

TEST_F(HeaderScanFiles, CardFileAtBothBlockSizes) {
  tRecGenResult r;
  const auto bytes = Make("four.mp4", 4, 3, eRecGenVariant::Normal, &r);
  for (uint64_t bs : {1024u, 4096u}) {
    // Reset on each pass, so the 4096 pass must set the count itself rather than inherit it.
    g_nChannelCount = 5;
    Blocks blocks{&bytes, bs};
    tCardHeader h;
    ASSERT_TRUE(ScanCardFile(blocks.Reader(), bs, blocks.Count(), &h)) << bs;
    EXPECT_TRUE(h.vidSeen);
    EXPECT_TRUE(h.movieFound);
    EXPECT_EQ(g_nChannelCount, 4);
    EXPECT_EQ(h.fps[0], 15);
    EXPECT_EQ(h.fps[3], 15);
    EXPECT_EQ(h.durationMs, r.nDurationMs) << bs;
    // The walk reads up to the track boxes, not the whole file.
    EXPECT_LT((uint64_t)blocks.reads, blocks.Count() + 4);
  }
}

TEST_F(HeaderScanFiles, TagCountsAndRates) {
  struct Case {
    const char* name;
    int channels;
    eRecGenVariant v;
    int count;
    int fps;
  } cases[] = {
      {"c5.mp4", 5, eRecGenVariant::Normal, 5, 15},
      {"c2.mp4", 2, eRecGenVariant::Normal, 2, 15},
      {"n9.mp4", 2, eRecGenVariant::VidCount9, 4, 15},
      {"n0.mp4", 2, eRecGenVariant::VidCount0, 4, 15},
      {"r0.mp4", 2, eRecGenVariant::VidRate0, 2, 30},
      {"r75.mp4", 2, eRecGenVariant::VidRate75, 2, 30},
  };
  // Out-of-range bracket numbers (VidCount9, VidCount0) leave the 4 that ParseVidTag sets first;
  // rates 0 and 75 fall back to 30.
  for (const Case& c : cases) {
    const auto bytes = Make(c.name, c.channels, 1, c.v);
    // 3 matches no expected count, so a scan that leaves the count alone fails.
    g_nChannelCount = 3;
    Blocks blocks{&bytes, 1024};
    tCardHeader h;
    ASSERT_TRUE(ScanCardFile(blocks.Reader(), 1024, blocks.Count(), &h)) << c.name;
    EXPECT_EQ(g_nChannelCount, c.count) << c.name;
    EXPECT_EQ(h.fps[0], c.fps) << c.name;
    // The folder path reads the same tag by its digits.
    g_nChannelCount = 3;
    tSavedHeader s;
    // Only the first 4096 bytes, as a folder file's head is read.
    ScanSavedHead(bytes.data(), std::min<size_t>(bytes.size(), 4096), &s);
    EXPECT_EQ(g_nChannelCount, c.count) << c.name;
    EXPECT_TRUE(s.fpsFound) << c.name;
    EXPECT_EQ(s.fps[0], c.fps) << c.name;
  }
}

TEST_F(HeaderScanFiles, CrashFileKeepsTheDefaultDuration) {
  const auto bytes = Make("crash.mp4", 2, 2, eRecGenVariant::Crash);
  for (uint64_t bs : {1024u, 4096u}) {
    Blocks blocks{&bytes, bs};
    tCardHeader h;
    ASSERT_TRUE(ScanCardFile(blocks.Reader(), bs, blocks.Count(), &h));
    EXPECT_FALSE(h.movieFound);
    EXPECT_TRUE(h.vidSeen);
    EXPECT_EQ(h.durationMs, 60000);
    EXPECT_EQ(g_nChannelCount, 2);
    // At most one block is read on this file.
    EXPECT_LE(blocks.reads, 1);
  }
  tSavedHeader s;
  const size_t tail = std::min<size_t>(bytes.size(), 81920);
  // The tail is the file's last 81920 bytes, or the whole file when it is shorter.
  ScanSavedTail(bytes.data() + bytes.size() - tail, tail, &s);
  EXPECT_FALSE(s.durationFound);
}

TEST_F(HeaderScanFiles, SavedFileDurationFromTheTrackAfterTheVideo) {
  tRecGenResult r;
  const auto bytes = Make("saved4.mp4", 4, 2, eRecGenVariant::Normal, &r);
  tSavedHeader s;
  ScanSavedHead(bytes.data(), 4096, &s);
  // ScanSavedTail picks the tkhd by the channel count, so the head must be scanned first; the
  // assert keeps a wrong count from showing up only as a duration failure.
  ASSERT_EQ(g_nChannelCount, 4);
  const size_t tail = std::min<size_t>(bytes.size(), 81920);
  ScanSavedTail(bytes.data() + bytes.size() - tail, tail, &s);
  EXPECT_TRUE(s.durationFound);
  EXPECT_EQ(s.durationMs, r.nDurationMs);
}

TEST_F(HeaderScanFiles, ReadFailureFailsAfterFiveTries) {
  const auto bytes = Make("fail.mp4", 2, 1);
  Blocks blocks{&bytes, 1024};
  blocks.failAt = 0;
  tCardHeader h;
  EXPECT_FALSE(ScanCardFile(blocks.Reader(), 1024, blocks.Count(), &h));
  // Five tries of block 0, and no read of any later block.
  EXPECT_EQ(blocks.reads, 5);
}

// Hand-made headers: a file of ftyp-less boxes in a few blocks.
struct Builder {
  std::vector<uint8_t> b;
  // Big-endian 32 bits, as box sizes and header fields are written.
  void Be(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
  }
  void Str(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
  void Pad(size_t to) { b.resize(to, 0); }
};

// ftyp at 0, mdat at mdatAt holding the tag, moov after the media.
std::vector<uint8_t> MakeBoxes(size_t mdatAt, uint32_t mdatSize, uint32_t scale, uint32_t duration,
                               const char* tag = "vid:[4]1.1.25:1.1.25:1.1.25:1.1.25") {
  Builder w;
  // A 16-byte ftyp: the size, "ftypisom" and a zero word.
  w.Be(16);
  w.Str("ftypisom");
  w.Be(0);
  w.Pad(mdatAt);
  w.Be(mdatSize);
  w.Str("mdat");
  w.Str(tag);
  w.b.push_back(0);
  w.b.push_back(0);
  // A size below 8 leaves the mdat no room for its own header, and no moov is written, so the scan
  // keeps the 60 s default.
  if (mdatSize >= 8) {
    w.Pad(mdatAt + mdatSize);
    w.Be(8 + 108 + 8);
    w.Str("moov");
    w.Be(108);
    w.Str("mvhd");
    // mvhd body: version and flags, creation and modification times as zeros, then the time scale
    // and duration; that is 28 bytes, padded to 108.
    w.Be(0);
    w.Be(0);
    w.Be(0);
    w.Be(scale);
    w.Be(duration);
    w.Pad(w.b.size() + 108 - 28);
    // Six tracks numbered 1..6 in the field after the two times; each tkhd is written as 24 bytes
    // and padded to 92.
    for (uint32_t t = 1; t <= 6; ++t) {
      w.Be(8 + 92);
      w.Str("trak");
      w.Be(92);
      w.Str("tkhd");
      w.Be(0);
      w.Be(0);
      w.Be(0);
      w.Be(t);
      w.Pad(w.b.size() + 92 - 24);
    }
  }
  w.Pad(w.b.size() + 64);
  return w.b;
}

TEST(HeaderScanBoxes, MovieHeaderCases) {
  struct Case {
    const char* what;
    size_t mdatAt;
    uint32_t mdatSize;
    uint32_t scale, duration;
    int64_t ms;
  } cases[] = {
      {"plain", 32, 5000, 1000, 42000, 42000},
      {"time scale 0", 32, 5000, 0, 42000, 42000},
      {"90 kHz", 32, 5000, 90000, 90000 * 7, 7000},
      {"under a second", 32, 5000, 1000, 400, 400},
      {"moov in a later block", 32, 9000, 1000, 3000, 3000},
      {"mdat at a block's end", 1016, 3000, 1000, 5000, 5000},
      // Its type field in block 1: block 0 alone is searched.
      {"mdat type across a block edge", 1022, 3000, 1000, 5000, 60000},
      {"large duration in 64 bits", 32, 5000, 1, 0x7FFFFFFF, 2147483647},
      {"mdat size 4", 32, 4, 1000, 1, 60000},
  };
  // Time scale 0 leaves the duration as milliseconds. At 90 kHz, 630000 / 90000 s gives 7000 ms. A
  // scale of 1 with 0x7FFFFFFF s is clamped to 2147483647 ms.
  for (const Case& c : cases) {
    const auto bytes = MakeBoxes(c.mdatAt, c.mdatSize, c.scale, c.duration);
    g_nChannelCount = 5;
    Blocks blocks{&bytes, 1024};
    tCardHeader h;
    ASSERT_TRUE(ScanCardFile(blocks.Reader(), 1024, blocks.Count(), &h)) << c.what;
    EXPECT_EQ(h.durationMs, c.ms) << c.what;
    // The tag's rates are checked only when the mdat's 8-byte header and about 40 tag bytes fit in
    // block 0.
    if (c.mdatAt + 8 + 40 <= 1024) {
      EXPECT_EQ(h.fps[0], 25) << c.what;
      EXPECT_EQ(g_nChannelCount, 4) << c.what;
    }
  }
}

TEST(HeaderScanBoxes, HostileBytesStayInside) {
  // mdat at offset 0 (no size before it), a tag with no NUL up to the block's
  // end, a zero-size track box, a file of a few bytes.
  std::vector<uint8_t> a(1024, 'x');
  std::memcpy(a.data(), "mdat", 4);
  std::memcpy(a.data() + 1010, "vid:[5]1.1.", 11);
  // The tag reads "vid:[5]1.1." followed by nines up to the block's end, with no NUL.
  std::fill(a.begin() + 1021, a.end(), '9');
  Blocks blocks{&a, 1024};
  tCardHeader h;
  g_nChannelCount = 2;
  EXPECT_TRUE(ScanCardFile(blocks.Reader(), 1024, blocks.Count(), &h));
  EXPECT_EQ(g_nChannelCount, 5);
  EXPECT_EQ(h.fps[0], 30);  // "999" is outside 1..60
  EXPECT_EQ(h.durationMs, 60000);

  auto z = MakeBoxes(32, 200, 1000, 5000);
  // First track box's size 0: the walk ends instead of looping.
  const size_t trak = 32 + 200 + 8 + 108;
  z[trak] = z[trak + 1] = z[trak + 2] = z[trak + 3] = 0;
  Blocks zb{&z, 1024};
  EXPECT_TRUE(ScanCardFile(zb.Reader(), 1024, zb.Count(), &h));

  std::vector<uint8_t> tiny = {'v', 'i', 'd', ':'};
  tSavedHeader s;
  ScanSavedHead(tiny.data(), tiny.size(), &s);
  EXPECT_FALSE(s.fpsFound);
  ScanSavedTail(tiny.data(), tiny.size(), &s);
  std::vector<uint8_t> tk = {'t', 'k', 'h', 'd', 0, 0};
  g_nChannelCount = 1;
  // A tkhd type followed only by two bytes and the end of the data gives no duration.
  ScanSavedTail(tk.data(), tk.size(), &s);
  EXPECT_FALSE(s.durationFound);
  // A folder file's tag that does not end keeps the old rates.
  const uint8_t open[] = "vid:[4]1.1.25:1.1.25:1.1.25:1.1.2";
  ScanSavedHead(open, sizeof open - 1, &s);
  EXPECT_FALSE(s.fpsFound);
}

TEST(HeaderScanBoxes, ChannelCountRules) {
  g_nChannelCount = 3;
  EXPECT_FALSE(SetChannelCount(0));
  EXPECT_FALSE(SetChannelCount(6));
  EXPECT_EQ(g_nChannelCount, 3);
  EXPECT_TRUE(SetChannelCount(5));
  EXPECT_EQ(CompareWithChannelCount(4), 0);
  EXPECT_EQ(CompareWithChannelCount(5), 1);
  EXPECT_EQ(CompareWithChannelCount(6), 2);
  EXPECT_EQ(CompareWithChannelCount(7), 3);
  // A tag without a bracket gives 4; a field without a third part gives 30.
  int fps[5];
  const uint8_t t1[] = "1.1.20:1.1:x:1.1.-3:1.1.60";
  // sizeof t1 counts the NUL, where the parse stops. "1.1" lacks a third part, "x" has none and
  // "-3" is not positive, so each gives 30.
  ParseVidTag(t1, sizeof t1, fps);
  EXPECT_EQ(g_nChannelCount, 4);
  EXPECT_EQ(fps[0], 20);
  EXPECT_EQ(fps[1], 30);
  EXPECT_EQ(fps[2], 30);
  EXPECT_EQ(fps[3], 30);
  EXPECT_EQ(fps[4], 60);
}

}  // namespace
