// The chunk check driver with a CRC-32 engine of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "crc/crccheck.h"
#include "demuxer/aviextractor.h"
#include "export/aviwriter.h"
#include "platform/testtime.h"

namespace {

uint32_t Crc32(const uint8_t* p, int64_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (int64_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Learns every chunk's CRC on a first run, then checks later runs against them.
class CCrc32Engine : public VCrcEngine {
 public:
  void SetHeader(const uint8_t* pData, int nLength) override { nHeaderLength = nLength; }
  int CheckChunk(const uint8_t* pId, const uint8_t* pData, int64_t nSize) override {
    const uint32_t crc = Crc32(pData, nSize);
    const int i = nChecked++;
    nSum ^= crc;
    if (bLearning) {
      known[i] = crc;
      return 0;
    }
    return known.count(i) && known[i] == crc ? 0 : -1;
  }
  void Finish() override { ++nFinished; }
  void GetResult(tCrcCheckResult* pResult) override { pResult->aValues[0] = nSum; }

  bool bLearning = true;
  std::map<int, uint32_t> known;
  int nHeaderLength = 0;
  int nChecked = 0;
  int nFinished = 0;
  uint32_t nSum = 0;
};

std::string MakeAvi(const std::string& name) {
  const std::string dir = VANTEL_TEST_WORKDIR;
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/" + name;
  CAVIWriter w;
  w.SetVideoFps(0, 10);
  EXPECT_TRUE(w.Open(path.c_str()));
  std::vector<uint8_t> d(300);
  for (int i = 0; i < 20; ++i) {
    for (size_t k = 0; k < d.size(); ++k) d[k] = uint8_t(i * 31 + k);
    EXPECT_TRUE(w.AddData(d.data(), 200 + i, CAVIWriter::kSlotVideo0));
    EXPECT_TRUE(w.AddData(d.data(), 160, CAVIWriter::kSlotAudio));
    EXPECT_TRUE(w.AddData(d.data(), 33, CAVIWriter::kSlotText));
  }
  EXPECT_GT(w.Close(nullptr, 0), 0);
  return path;
}

struct tProgress {
  int calls = 0;
  int stopAt = -1;
  int total = 0;
};

bool Progress(void* pUser, int nFrames, int nTotal) {
  auto* p = static_cast<tProgress*>(pUser);
  p->total = nTotal;
  ++p->calls;
  return nFrames != p->stopAt;
}

std::string Capture(const std::function<void()>& run) {
  setenv("VANTEL_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  run();
  unsetenv("VANTEL_TRACE");
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(CrcCheck, CleanRunThenAFlippedByte) {
  const std::string path = MakeAvi("rec.avi");
  std::vector<uint8_t> buffer(kAviReadBufferSize);
  CCrc32Engine engine;
  CAVIExtractor parser;
  tCrcCheckResult result;
  tProgress progress;
  std::string out = Capture([&] {
    EXPECT_TRUE(CrcCheckRecording(&parser, &engine, buffer.data(), int64_t(buffer.size()),
                                  path.c_str(), &result, &progress, &Progress));
  });
  EXPECT_TRUE(result.bOk);
  EXPECT_EQ(result.nFrames, 20);
  EXPECT_EQ(progress.calls, 20);
  EXPECT_EQ(progress.total, 60) << "the main header's total";
  EXPECT_EQ(engine.nChecked, 60);
  EXPECT_EQ(engine.nHeaderLength, 408);
  EXPECT_EQ(out, "idx ================\nRead Header Failed\n") << "the index, then the file's end";

  // One byte of the seventh frame changed.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  tMediaIndexInfo info;
  CAVIExtractor probe;
  ASSERT_TRUE(probe.LoadIndex(path.c_str(), &info));
  const int64_t pos = info.arrPositions[6] & 0x7FFFFFFF;
  f.seekp(pos + 8 + 50);
  f.put('\x5a');
  f.close();
  engine.bLearning = false;
  engine.nChecked = 0;
  out = Capture([&] {
    EXPECT_FALSE(CrcCheckRecording(&parser, &engine, buffer.data(), int64_t(buffer.size()),
                                   path.c_str(), &result, nullptr, nullptr));
  });
  EXPECT_FALSE(result.bOk);
  EXPECT_NE(out.find("crc error pos = " + std::to_string(pos) + ", header = 00dc, size = 206\n"),
            std::string::npos)
      << out;
}

TEST(CrcCheck, ProgressStopsTheRunAndNameChoosesTheHeaderLength) {
  std::string path = MakeAvi("rec_D.avi");
  std::vector<uint8_t> buffer(kAviReadBufferSize);
  CCrc32Engine engine;
  CAVIExtractor parser;
  tCrcCheckResult result;
  tProgress progress;
  progress.stopAt = 4;
  EXPECT_FALSE(CrcCheckRecording(&parser, &engine, buffer.data(), int64_t(buffer.size()),
                                 path.c_str(), &result, &progress, &Progress));
  EXPECT_FALSE(result.bOk);
  EXPECT_EQ(result.nFrames, 4);
  EXPECT_EQ(engine.nHeaderLength, 532);

  EXPECT_FALSE(CrcCheckRecording(nullptr, &engine, buffer.data(), 1, path.c_str(), &result,
                                 nullptr, nullptr));
  EXPECT_FALSE(CrcCheckRecording(&parser, nullptr, buffer.data(), 1, path.c_str(), &result,
                                 nullptr, nullptr));
  // A file shorter than the header never reaches the engine.
  const std::string tiny = std::string(VANTEL_TEST_WORKDIR) + "/tiny.avi";
  std::ofstream(tiny) << "RIFF";
  CCrc32Engine fresh;
  EXPECT_FALSE(CrcCheckRecording(&parser, &fresh, buffer.data(), int64_t(buffer.size()),
                                 tiny.c_str(), &result, nullptr, nullptr));
  EXPECT_EQ(fresh.nHeaderLength, 0);
  CrcEngineInvoke(&fresh);
  CrcEngineInvoke(nullptr);
  EXPECT_EQ(fresh.nFinished, 1);
}

TEST(CrcCheck, ValidChunkIds) {
  const struct {
    const char* id;
    bool valid;
  } cases[] = {{"00dc", true}, {"01dc", true}, {"00wb", false}, {"01wb", true}, {"02wb", true},
               {"02tx", true},  {"03tx", true}, {"04tx", false}, {"xxdc", false}, {"01ab", false},
               {"idx1", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsValidChunkId(reinterpret_cast<const uint8_t*>(c.id)), c.valid) << c.id;
  EXPECT_EQ(Capture([] { IsValidChunkId(reinterpret_cast<const uint8_t*>("idx1")); }),
            "idx1 ================\n");
}

namespace {

// A writer file of nFrames frames (video, audio, text): every video chunk of
// videoBytes but frame bigFrame's, of bigBytes.
std::string MakeSizedAvi(const std::string& name, int nFrames, int videoBytes, int bigFrame,
                         int bigBytes) {
  const std::string path = std::string(VANTEL_TEST_WORKDIR) + "/" + name;
  CAVIWriter w;
  w.SetVideoFps(0, 10);
  EXPECT_TRUE(w.Open(path.c_str()));
  std::vector<uint8_t> d(size_t(std::max(videoBytes, bigBytes)));
  for (int i = 0; i < nFrames; ++i) {
    for (size_t k = 0; k < d.size(); ++k) d[k] = uint8_t(i * 13 + k * 7);
    EXPECT_TRUE(
        w.AddData(d.data(), i == bigFrame ? bigBytes : videoBytes, CAVIWriter::kSlotVideo0));
    EXPECT_TRUE(w.AddData(d.data(), 1600, CAVIWriter::kSlotAudio));
    EXPECT_TRUE(w.AddData(d.data(), 33, CAVIWriter::kSlotText));
  }
  EXPECT_GT(w.Close(nullptr, 0), 0);
  return path;
}

int64_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return int64_t(in.tellg());
}

// Waits for a state another thread brings about; the limit only ends a hung run.
bool WaitUntil(const std::function<bool()>& pred) {
  return testtime::WaitUntil(pred, std::chrono::seconds(60), std::chrono::milliseconds(10));
}

struct tHeldProgress {
  int holdAt = -1;             // the frame before the large chunk
  std::function<void()> hold;  // runs there
};

bool HoldProgress(void* pUser, int nFrames, int) {
  auto* p = static_cast<tHeldProgress*>(pUser);
  if (nFrames == p->holdAt && p->hold) p->hold();
  return true;
}

}  // namespace

// A chunk larger than the caller's buffer ends the run early: that is never
// a success, whether the parser reads directly or through its reader thread,
// and whether or not that thread has already reached the file's end.
TEST(CrcCheck, ARunThatMissedChunksFails) {
  struct tCase {
    const char* name;
    int frames, videoBytes, bigFrame, bigBytes;
    int64_t bufferSize;
  } cases[] = {
      // The read-ahead holds the whole file.
      {"small.avi", 18, 9000, 3, 1300000, 11500},
      // Larger than the read-ahead, the large chunk in its last part.
      {"large.avi", 42, 56000, 30, 1200000, 57058},
  };
  for (const tCase& c : cases) {
    const std::string path = MakeSizedAvi(c.name, c.frames, c.videoBytes, c.bigFrame, c.bigBytes);
    const int64_t fileSize = FileSize(path);
    std::vector<uint8_t> buffer(size_t(c.bufferSize));
    for (bool threaded : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (threaded ? " threaded" : " direct"));
      CAVIExtractor parser;
      parser.SetThreaded(threaded);
      ASSERT_TRUE(parser.Start());
      CCrc32Engine engine;
      tCrcCheckResult result;
      tHeldProgress progress;
      progress.holdAt = c.bigFrame - 1;
      if (threaded) {
        // The reader reaches the file's end before the large chunk is taken.
        progress.hold = [&] { EXPECT_TRUE(WaitUntil([&] { return parser.Tell() >= fileSize; })); };
      }
      EXPECT_FALSE(CrcCheckRecording(&parser, &engine, buffer.data(), c.bufferSize, path.c_str(),
                                     &result, &progress, &HoldProgress));
      EXPECT_FALSE(result.bOk);
      EXPECT_EQ(engine.nChecked, 3 * c.bigFrame);
      EXPECT_EQ(result.nFrames, c.bigFrame);
      parser.Stop();
    }
  }
}

TEST(CrcCheck, ThreadedCleanRunSucceeds) {
  const std::string path = MakeSizedAvi("clean.avi", 40, 9000, 5, 20000);
  std::vector<uint8_t> buffer(kAviReadBufferSize);
  CAVIExtractor parser;
  parser.SetThreaded(true);
  ASSERT_TRUE(parser.Start());
  CCrc32Engine engine;
  tCrcCheckResult result;
  EXPECT_TRUE(CrcCheckRecording(&parser, &engine, buffer.data(), int64_t(buffer.size()),
                                path.c_str(), &result, nullptr, nullptr));
  EXPECT_TRUE(result.bOk);
  EXPECT_EQ(result.nFrames, 40);
  EXPECT_EQ(engine.nChecked, 120);
  parser.Stop();
}
