// Hand-written byte fixtures for the recording scanner.
#include "demuxer/recscan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scan_model.h"
#include "scan_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Small builder for recordings written byte by byte.
struct Rec {
  Bytes b;
  Rec& Raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Rec& Hex(std::initializer_list<int> v) {
    for (int x : v) b.push_back(uint8_t(x));
    return *this;
  }
  Rec& Fill(size_t n, uint8_t x) {
    b.insert(b.end(), n, x);
    return *this;
  }
  Rec& Mdat(uint32_t nSize = 0x1234) {
    return Hex({int(nSize >> 24), int(nSize >> 16 & 0xFF), int(nSize >> 8 & 0xFF),
                int(nSize & 0xFF)})
        .Raw("mdat");
  }
  // A frame: start code, a few body bytes, filler, run of c 0xFF, five trailing bytes.
  Rec& Frame(int c, bool bKey = true, size_t nBody = 6) {
    Hex({0, 0, 0, 1, bKey ? 0x67 : 0x41});
    for (size_t i = 0; i < nBody; ++i) b.push_back(uint8_t(0x10 + i));
    Hex({0, 0, 0, 1, 0x0C});
    Fill(size_t(c), 0xFF);
    return Hex({0x80, 0, 0, 0, 0});
  }
  Rec& Moov() { return Raw("moov").Fill(8, 'x'); }
  size_t Size() const { return b.size(); }
};

using scantest::ScanRecording;
using Exact = scantest::tExact;

struct Got {
  int r;
  int32_t kind, channel, length;
  int64_t next;
  Bytes data;
};

// The delivered chunks, then the result that ended the scan. With nStep > 0
// the valid end moves forward nStep bytes at a time.
std::vector<Got> ScanAll(const Bytes& file, int32_t nCapacity = 4096, int64_t nStep = 0) {
  const scantest::tScan scan = ScanRecording(file, nStep, nCapacity);
  std::vector<Got> out;
  for (const scantest::tScanned& d : scan.chunks)
    out.push_back({d.nResult, d.chunk.nKind, d.chunk.nChannel, d.chunk.nLength, d.chunk.nNext, d.data});
  out.push_back({scan.nFinal, 0, 0, 0, 0, {}});
  return out;
}

struct Expect {
  int r;
  int kind = 0, channel = 0, length = 0;
  int64_t next = 0;
};

struct Case {
  const char* name;
  Bytes file;
  std::vector<Expect> want;
  int32_t capacity = 4096;
};

std::string Describe(const std::vector<Got>& got) {
  std::string s;
  for (const Got& g : got)
    s += "{" + std::to_string(g.r) + " k" + std::to_string(g.kind) + " c" + std::to_string(g.channel) +
         " l" + std::to_string(g.length) + " n" + std::to_string(g.next) + "} ";
  return s;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Case> Cases() {
  std::vector<Case> v;
  const int M = 8;  // the first item after a leading "....mdat"
  {
    Rec r;
    r.Mdat().Frame(0).Moov();
    v.push_back({"channel 0 frame ends right after its trailing bytes", r.b,
                 {{3, 0, 0, 21, M + 21}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(3, false).Frame(4).Moov();
    v.push_back({"channel is the 0xFF run", r.b, {{3, 0, 3, 24, M + 24}, {3, 0, 4, 25, M + 49}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(5).Moov();
    v.push_back({"a run of five is reported as five", r.b, {{3, 0, 5, 26, M + 26}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(300).Moov();
    v.push_back({"a run of 300 is counted whole", r.b, {{3, 0, 300, 321, M + 321}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Raw("GPS00045").Fill(45, 'p').Frame(0).Moov();
    v.push_back({"GPS record copies payload and 8 more bytes", r.b,
                 {{3, 2, 0, 53, M + 53}, {3, 0, 0, 21, M + 53 + 21}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Hex({0, 0}).Raw("GPS00045").Fill(45, 'p').Frame(0).Moov();
    v.push_back({"zero-prefixed record starts its copy two bytes later", r.b,
                 {{3, 2, 0, 53, M + 55}, {3, 0, 0, 21, M + 55 + 21}, {1}}});
  }
  for (const char* tag : {"DAT00", "SHO00"}) {
    Rec r;
    r.Mdat().Raw(tag).Raw("004Mabc").Moov();
    v.push_back({"every tag form is a record", r.b, {{3, 2, 0, 12, M + 12}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Fill(1001, 0x55).Frame(1).Fill(1000, 0x55).Frame(2).Moov();
    v.push_back({"audio over 1000 bytes is too big, 1000 is not", r.b,
                 {{3, 0, 0, 21, M + 21},
                  {4, 1, 0, 1001, M + 1022},
                  {3, 0, 1, 22, M + 1044},
                  {3, 1, 0, 1000, M + 2044},
                  {3, 0, 2, 23, M + 2067},
                  {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Fill(1001, 0x55).Frame(1).Moov();
    v.push_back({"a chunk cut to the capacity is still too big", r.b,
                 {{3, 0, 0, 21, M + 21}, {4, 1, 0, 500, M + 1022}, {3, 0, 1, 22, M + 1044}, {1}},
                 500});
  }
  {
    Rec r;
    r.Mdat().Raw("GPS00192").Fill(192, 'p').Raw("SHO00193").Fill(193, 'p').Raw("DAT00999").Fill(999, 'p').Moov();
    v.push_back({"data over 200 bytes is too big", r.b,
                 {{3, 2, 0, 200, M + 200}, {4, 2, 0, 201, M + 401}, {4, 2, 0, 1007, M + 401 + 1007}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Raw("GPS004x5").Raw("Mabc").Frame(0).Moov();
    v.push_back({"length 4x5 reads as 4", r.b, {{3, 2, 0, 12, M + 12}, {3, 0, 0, 21, M + 33}, {1}}});
  }
  {
    // atoi rules inside the three characters: blanks, a sign, digits.
    Rec r;
    r.Mdat().Raw("GPS00  3abc").Raw("DAT00+03xyz").Raw("SHO00\t+2zz").Raw("GPS00   ").Frame(0).Moov();
    v.push_back({"blanks and a plus sign", r.b,
                 {{3, 2, 0, 11, M + 11},
                  {3, 2, 0, 11, M + 22},
                  {3, 2, 0, 10, M + 32},
                  {3, 2, 0, 8, M + 40},
                  {3, 0, 0, 21, M + 61},
                  {1}}});
  }
  {
    // The digits that follow the three characters are not part of the length.
    Rec r;
    r.Mdat().Raw("GPS00000").Raw("12345678").Frame(0).Moov();
    v.push_back({"length never reads past three characters", r.b,
                 {{3, 2, 0, 8, M + 8}, {3, 1, 0, 8, M + 16}, {3, 0, 0, 21, M + 37}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Raw("GPS00-12abcdefghijkl").Frame(1).Moov();
    v.push_back({"a negative length is no record: its bytes are audio", r.b,
                 {{3, 0, 0, 21, M + 21}, {3, 1, 0, 20, M + 41}, {3, 0, 1, 22, M + 63}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Fill(30, 0x55).Raw("GPS00004Mabc").Fill(30, 0x55).Frame(1).Moov();
    v.push_back({"a data tag ends the audio before it", r.b,
                 {{3, 0, 0, 21, M + 21},
                  {3, 1, 0, 30, M + 51},
                  {3, 2, 0, 12, M + 63},
                  {3, 1, 0, 30, M + 93},
                  {3, 0, 1, 22, M + 115},
                  {1}}});
  }
  {
    // Inside a frame, tags, "moov" and start codes are part of the frame.
    Rec r;
    r.Mdat().Hex({0, 0, 0, 1, 0x67}).Raw("GPS00004moov").Hex({0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x0C, 0xFF,
                                                             1, 2, 3, 4, 5}).Moov();
    v.push_back({"only the filler counts inside a frame", r.b, {{3, 0, 1, 33, M + 33}, {1}}});
  }
  {
    // Bytes before "mdat" are skipped, a filler among them included.
    Rec r;
    r.Hex({0, 0, 0, 0x18}).Raw("ftyp").Hex({0, 0, 0, 1, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9}).Mdat(77).Fill(10, 0x55).Frame(0).Moov();
    v.push_back({"bytes before mdat are skipped", r.b, {{3, 1, 0, 10, 40}, {3, 0, 0, 21, 61}, {1}}});
  }
  {
    Rec r;
    r.Fill(7, 0);
    v.push_back({"a file shorter than 8 bytes ends at once", r.b, {{1}}});
  }
  v.push_back({"an empty file ends at once", {}, {{1}}});
  {
    Rec r;
    r.Raw("mdat").Frame(0).Moov();
    v.push_back({"mdat at offset 0 has no size in front", r.b, {{3, 0, 0, 21, 25}, {1}}});
  }
  {
    // No moov: the scan runs to 8 bytes before the file's end; audio left there is lost.
    Rec r;
    r.Mdat(0).Frame(1).Fill(40, 0x55);
    v.push_back({"crash file without moov", r.b, {{3, 0, 1, 22, M + 22}, {1}}});
  }
  {
    // The file ends inside a frame's trailing bytes: the frame is dropped.
    Rec r;
    r.Mdat().Frame(0).Frame(2);
    r.b.erase(r.b.end() - 3, r.b.end());
    v.push_back({"a frame cut at the file's end is dropped", r.b, {{3, 0, 0, 21, M + 21}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Raw("GPS00020").Fill(20, 'p');
    v.push_back({"a whole record at the file's end is cut to it", r.b,
                 {{3, 0, 0, 21, M + 21}, {3, 2, 0, 20, M + 49}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Raw("GPS00020").Fill(19, 'p');
    v.push_back({"a record cut at the file's end is dropped", r.b, {{3, 0, 0, 21, M + 21}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0).Hex({0, 0}).Raw("GPS00");
    r.Fill(2, 0);
    v.push_back({"a tag whose length is cut off ends the scan", r.b, {{3, 0, 0, 21, M + 21}, {1}}});
  }
  {
    // The cut tag still ends the audio run before it: that sound is delivered.
    Rec r;
    r.Mdat().Frame(0).Fill(30, 0x55).Hex({0, 0}).Raw("GPS00");
    r.Fill(2, '0');
    v.push_back({"audio before a tag whose length is cut off is delivered", r.b,
                 {{3, 0, 0, 21, M + 21}, {3, 1, 0, 30, M + 51}, {1}}});
  }
  {
    Rec r;
    r.Mdat().Frame(0, true, 300).Moov();
    v.push_back({"a frame longer than the capacity is cut; the scan moves past it", r.b,
                 {{3, 0, 0, 100, M + 315}, {1}}, 100});
  }
  return v;
}

TEST(RecScanFixtures, Table) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto got = ScanAll(c.file, c.capacity);
    ASSERT_EQ(got.size(), c.want.size()) << Describe(got);
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("chunk " + std::to_string(i) + ": " + Describe(got));
      EXPECT_EQ(got[i].r, c.want[i].r);
      if (c.want[i].r < 3) continue;
      EXPECT_EQ(got[i].kind, c.want[i].kind);
      EXPECT_EQ(got[i].channel, c.want[i].channel);
      EXPECT_EQ(got[i].length, c.want[i].length);
      EXPECT_EQ(got[i].next, c.want[i].next);
    }
  }
}

TEST(RecScanFixtures, CopiesTheRightBytes) {
  Rec r;
  r.Mdat().Hex({0, 0}).Raw("GPS00004Mxyz").Raw("ABCDEFGH").Frame(2).Moov();
  auto got = ScanAll(r.b);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].data, Str("MxyzABCDEFGH"));  // the payload and the 8 bytes after it
  Bytes frame(r.b.begin() + 8 + 2 + 12 + 8, r.b.begin() + 8 + 2 + 12 + 8 + 23);
  // The bytes after the record are also an audio chunk of their own.
  EXPECT_EQ(got[1].kind, RECSCAN_KIND_AUDIO);
  EXPECT_EQ(got[1].data, Str("ABCDEFGH"));
  EXPECT_EQ(got[2].data, frame);
}

TEST(RecScanFixtures, MdatSizeIsReadBigEndian) {
  Rec r;
  r.Hex({0x01, 0x02, 0x03, 0x04}).Raw("mdat").Frame(0).Moov();
  Exact rec(r.b);
  CRecScanner s;
  EXPECT_EQ(s.GetMdatSize(), 0u);
  s.Init(rec.p.get(), rec.n, 0, rec.n - 1);
  RecScanChunk c;
  uint8_t buf[64];
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(s.GetMdatSize(), 0x01020304u);
  // A seek keeps the size; a new start clears it.
  s.Seek(0);
  EXPECT_EQ(s.GetMdatSize(), 0x01020304u);
  s.Init(rec.p.get(), rec.n, 8, rec.n - 1);
  EXPECT_EQ(s.GetMdatSize(), 0u);
}

TEST(RecScanFixtures, NotStartedAndAfterMoov) {
  CRecScanner s;
  RecScanChunk c;
  uint8_t buf[64];
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NOT_STARTED);

  Rec r;
  r.Mdat().Frame(0).Moov().Frame(1);
  Exact rec(r.b);
  s.Init(rec.p.get(), rec.n, 0, rec.n - 1);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  std::memset(buf, 0xA5, sizeof buf);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
    for (uint8_t x : buf) ASSERT_EQ(x, 0xA5);
  }
  // A seek restarts the scan after the end.
  s.Seek(0);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
}

TEST(RecScanFixtures, SeekSkipsToTheNextItem) {
  Rec r;
  r.Mdat().Frame(0).Fill(50, 0x55).Frame(1).Fill(50, 0x55).Raw("GPS00004Mabc").Moov();
  Exact rec(r.b);
  CRecScanner s;
  s.Init(rec.p.get(), rec.n, 0, rec.n - 1);
  RecScanChunk c;
  uint8_t buf[256];
  // Into the middle of the first audio run: its rest is skipped.
  s.Seek(8 + 21 + 10);
  ASSERT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(c.nKind, RECSCAN_KIND_VIDEO);
  EXPECT_EQ(c.nChannel, 1);
  // Into the second frame's body: everything up to the record is skipped
  // (the filler is not looked for outside a frame).
  s.Seek(8 + 21 + 50 + 8);
  ASSERT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(c.nKind, RECSCAN_KIND_DATA);
  // A seek past the valid data is kept before it.
  s.SetEnd(40);
  s.Seek(1000);
  EXPECT_EQ(s.GetScanPos(), 39);
}

// After a seek into a frame, the scan skips to the next frame start; when that
// frame is not all loaded yet, the next call must not take the skipped frame's
// filler for its end (the copy would start 30 bytes after its end).
TEST(RecScanFixtures, SeekIntoAFrameThenMoreData) {
  Rec r;
  r.Mdat().Frame(1, true, 20).Fill(30, 0x55).Frame(2, true, 20).Moov();
  const int64_t nSecond = 8 + 36 + 30;  // the second frame: 5 + 20 + 5 + 2 + 5 bytes
  Exact rec(r.b);
  CRecScanner s;
  s.Init(rec.p.get(), rec.n, 0, nSecond + 16);
  s.Seek(8 + 10);
  RecScanChunk c;
  uint8_t buf[256];
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  s.SetEnd(rec.n - 1);
  ASSERT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(c.nKind, RECSCAN_KIND_VIDEO);
  EXPECT_EQ(c.nChannel, 2);
  ASSERT_EQ(c.nLength, 37);
  EXPECT_EQ(c.nNext, nSecond + 37);
  EXPECT_EQ(std::memcmp(buf, rec.p.get() + nSecond, 37), 0);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
}

TEST(RecScanFixtures, MoreDataWithinAFrame) {
  Rec r;
  r.Mdat().Frame(2, true, 40).Moov();
  Exact rec(r.b);
  CRecScanner s;
  s.Init(rec.p.get(), rec.n, 0, 30);
  RecScanChunk c;
  uint8_t buf[256];
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  // The filler is valid but not the trailing bytes yet.
  s.SetEnd(8 + 5 + 40 + 5 + 2 + 2);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  s.SetEnd(rec.n + 100);
  EXPECT_EQ(s.GetValidEnd(), rec.n - 1);
  ASSERT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(c.nLength, 57);
  EXPECT_EQ(c.nChannel, 2);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
}

// Moving the valid end forward byte by byte, with the bytes past it poisoned
// under AddressSanitizer, gives the same chunks as one pass over the file.
TEST(RecScanFixtures, StepwiseValidEndMatchesOnePass) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto whole = ScanAll(c.file, c.capacity);
    auto got = ScanAll(c.file, c.capacity, 1);
    ASSERT_EQ(Describe(got), Describe(whole));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data, whole[i].data);
  }
}

// Random recordings made of marker pieces, digits, 0xFF runs and plain bytes
// scan to the same chunks as a plain byte-by-byte model of the rules, whole
// and with the valid end moving forward, with a large and a small capacity.
TEST(RecScanFixtures, RandomPiecesMatchThePlainModel) {
  static const std::vector<Bytes> kPieces = {
      Str("mdat"), Str("moov"), {0, 0, 0, 1, 0x67}, {0, 0, 0, 1, 0x41}, {0, 0, 0, 1, 0x0C},
      Str("DAT00"), Str("SHO00"), Str("GPS00"), {0, 0}, {0, 0, 0}, {0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      Str("004"), Str("012"), Str("-1"), Str(" 7"), Str("+3x"), Str("199"), {0xFF, 0xE3, 0x28, 0xC4},
      Str("Mxyz"), Str("abcdefgh"), {0x80, 0, 0, 0, 0}};
  uint32_t seed = 4242;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 3000; ++round) {
    Bytes file;
    const size_t nPieces = next() % 60;
    for (size_t i = 0; i < nPieces; ++i) {
      if (next() % 3 == 0) {
        file.insert(file.end(), next() % 40, uint8_t(next()));
      } else {
        const Bytes& piece = kPieces[next() % kPieces.size()];
        file.insert(file.end(), piece.begin(), piece.end());
      }
    }
    if (next() % 4 == 0) file.insert(file.end(), next() % 1200, 0x55);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(file.size()) + " bytes");
    const scantest::tModelScan model = scantest::ModelScan(file.data(), int64_t(file.size()));
    for (int32_t capacity : {1 << 16, 16}) {
      for (int64_t step : {int64_t(0), int64_t(1 + next() % 50)}) {
        const scantest::tScan scan = ScanRecording(file, step, capacity);
        ASSERT_EQ(scan.nFinal, RECSCAN_END);
        ASSERT_EQ(scan.nMdatSize, model.nMdatSize);
        ASSERT_EQ(scan.chunks.size(), model.chunks.size());
        bool bPatchPending = true;
        for (size_t i = 0; i < model.chunks.size(); ++i) {
          const scantest::tModelChunk& m = model.chunks[i];
          const scantest::tScanned& d = scan.chunks[i];
          SCOPED_TRACE("chunk " + std::to_string(i));
          ASSERT_EQ(d.nResult, m.nResult);
          ASSERT_EQ(d.chunk.nKind, m.nKind);
          ASSERT_EQ(d.chunk.nChannel, m.nChannel);
          ASSERT_EQ(d.chunk.nNext, m.nNext);
          ASSERT_EQ(d.chunk.nLength, std::min<int64_t>(m.nLength, capacity));
          Bytes want(file.begin() + m.nOffset, file.begin() + m.nOffset + d.chunk.nLength);
          if (m.nKind == RECSCAN_KIND_AUDIO && bPatchPending &&
              RecScanPatchMp3Info(want.data(), int32_t(want.size())))
            bPatchPending = false;
          ASSERT_EQ(d.data, want);
        }
      }
    }
  }
}

TEST(RecScanFindStartCode, SearchesFromSeventyPercent) {
  Bytes f(100, 0x11);
  f[60] = f[61] = f[62] = 0;  // before 70 %: not found
  EXPECT_EQ(CRecScanner::FindStartCode(f.data(), 100), 100);
  f[70] = f[71] = f[72] = 0;
  EXPECT_EQ(CRecScanner::FindStartCode(f.data(), 100), 70);
  Bytes g(100, 0x11);
  g[96] = g[97] = g[98] = 0;  // at length - 4: found
  EXPECT_EQ(CRecScanner::FindStartCode(g.data(), 100), 96);
  Bytes h(100, 0x11);
  h[97] = h[98] = h[99] = 0;  // past length - 4: not found
  EXPECT_EQ(RecScanFindStartCode(h.data(), 100), 100);
  Exact three(Bytes{0, 0, 0});
  EXPECT_EQ(RecScanFindStartCode(three.p.get(), 3), 3);
  EXPECT_EQ(RecScanFindStartCode(nullptr, 0), 0);
}

TEST(RecScanPatch, Mp3InfoHeader) {
  const uint8_t want[20] = {0xFF, 0xE3, 0x28, 0xC4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'n', 'f', 'o', 0, 0, 0};
  EXPECT_EQ(std::memcmp(Mp3InfoHeader, want, 20), 0);
  Bytes a(40, 0x33);
  a[5] = 0xFF;
  a[6] = 0xE3;
  EXPECT_TRUE(RecScanPatchMp3Info(a.data(), 40));
  EXPECT_EQ(std::memcmp(a.data() + 5, want, 20), 0);
  Bytes b(40, 0x33);
  b[20] = 0xFF;
  b[21] = 0xE3;  // beyond length - 21
  EXPECT_FALSE(RecScanPatchMp3Info(b.data(), 40));
  Exact c(Bytes{0xFF, 0xE3, 0x28, 0xC4});
  EXPECT_FALSE(RecScanPatchMp3Info(c.p.get(), 4));
}

// The first audio chunk of 21 bytes or more after a start is patched in the
// caller's copy; shorter chunks leave the patch pending; the recording in memory
// is never changed.
TEST(RecScanPatch, FirstAudioChunkAfterStartOrSeek) {
  Rec r;
  r.Mdat().Frame(0).Hex({0xFF, 0xE3}).Fill(18, 0x44).Frame(0).Hex({0xFF, 0xE3}).Fill(30, 0x44).Frame(0)
      .Hex({0xFF, 0xE3}).Fill(30, 0x44).Frame(0).Moov();
  const Bytes original = r.b;
  Exact rec(r.b);
  CRecScanner s;
  s.Init(rec.p.get(), rec.n, 0, rec.n - 1);
  RecScanChunk c;
  uint8_t buf[256];
  std::vector<Bytes> audio;
  while (s.NextChunk(buf, sizeof buf, &c) >= RECSCAN_CHUNK)
    if (c.nKind == RECSCAN_KIND_AUDIO) audio.emplace_back(buf, buf + c.nLength);
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0].size(), 20u);
  EXPECT_EQ(audio[0][2], 0x44);                                // not searched
  EXPECT_EQ(std::memcmp(audio[1].data(), Mp3InfoHeader, 20), 0);  // patched
  EXPECT_EQ(audio[2][2], 0x44);                                // no longer pending
  EXPECT_EQ(Bytes(rec.p.get(), rec.p.get() + rec.n), original);
  // A seek re-arms the patch.
  s.Seek(8 + 21 + 20 + 21);
  while (s.NextChunk(buf, sizeof buf, &c) >= RECSCAN_CHUNK && c.nKind != RECSCAN_KIND_AUDIO) {
  }
  EXPECT_EQ(std::memcmp(buf, Mp3InfoHeader, 20), 0);
}

TEST(RecScanDefaultInstance, FreeFunctionsShareOneScan) {
  Rec r;
  r.Mdat(99).Frame(1).Moov();
  Exact rec(r.b);
  EXPECT_TRUE(RecScanInit(rec.p.get(), rec.n, 0, 10));
  RecScanChunk c;
  uint8_t buf[64];
  EXPECT_EQ(RecScanNextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  EXPECT_TRUE(RecScanSetEnd(rec.n - 1));
  EXPECT_EQ(RecScanNextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_EQ(RecScanGetMdatSize(), 99u);
  EXPECT_EQ(RecScanNextChunk(buf, sizeof buf, &c), RECSCAN_END);
  EXPECT_TRUE(RecScanSeek(0));
  EXPECT_EQ(RecScanNextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  EXPECT_TRUE(RecScanDefault().IsStarted());
}

}  // namespace

namespace {

TEST(RecScanFixtures, NoRecordingOrStartPastTheEnd) {
  CRecScanner s;
  RecScanChunk c;
  uint8_t buf[16];
  s.Init(nullptr, 1000, 0, 999);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
  Rec r;
  r.Mdat().Frame(0).Moov();
  Exact rec(r.b);
  s.Init(rec.p.get(), rec.n, rec.n + 50, rec.n - 1);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
  s.Init(rec.p.get(), rec.n, -5, rec.n - 1);
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
  // An end of valid data past the file is taken as the file's last byte.
  for (int64_t nEnd : {rec.n, rec.n + 100, int64_t(INT64_MAX)}) {
    SCOPED_TRACE(nEnd);
    s.Init(rec.p.get(), rec.n, 0, nEnd);
    EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_CHUNK);
    EXPECT_EQ(c.nNext, 8 + 21);
    EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_END);
  }
  s.Init(rec.p.get(), rec.n, 0, INT64_MIN);
  EXPECT_TRUE(s.Seek(5));
  EXPECT_EQ(s.NextChunk(buf, sizeof buf, &c), RECSCAN_NEED_DATA);
  // No room to copy: the chunk is described, nothing is written.
  s.Init(rec.p.get(), rec.n, 0, rec.n - 1);
  EXPECT_EQ(s.NextChunk(nullptr, 0, &c), RECSCAN_CHUNK);
  EXPECT_EQ(c.nLength, 0);
  EXPECT_EQ(c.nNext, 8 + 21);
}

}  // namespace
