// The chunk check driver with a CRC-32 engine of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "crc/crccheck.h"
#include "demuxer/aviextractor.h"
#include "export/aviwriter.h"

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
