// H.264/H.265 stream handling: NAL splitting, escapes, renumbering, samples.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "box_walk.h"
#include "mem_sink.h"
#include "mp4mux/mp4h26x.h"
#include "nal_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> ParamList(const Mp4ByteVec& v) {
  std::vector<Bytes> out;
  size_t pos = 0;
  while (pos + 2 <= v.used) {
    size_t len = (static_cast<size_t>(v.data[pos]) << 8) | v.data[pos + 1];
    out.emplace_back(v.data + pos + 2, v.data + pos + 2 + len);
    pos += 2 + len;
  }
  return out;
}

struct Sample {
  Bytes bytes;
  uint32_t sync;
  uint32_t duration;
};

class H264Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    mux = Mp4MuxOpen(0, 0, &sink, MemWrite);
    ASSERT_NE(mux, nullptr);
    ASSERT_EQ(Mp4H26xWriteInit(&writer, mux, 1920, 1080, h265), 0);
  }
  void TearDown() override {
    if (mux) Mp4MuxClose(mux);
    Mp4H26xWriteClose(&writer);
  }
  Mp4Track* Track() { return reinterpret_cast<Mp4Track*>(mux->tracks.data) + writer.track; }
  std::vector<Sample> Samples() {
    std::vector<Sample> out;
    const Mp4Track* t = Track();
    const Mp4SampleRec* r = reinterpret_cast<const Mp4SampleRec*>(t->samples.data);
    for (size_t i = 0; i < t->samples.used / sizeof(Mp4SampleRec); ++i)
      out.push_back({Bytes(sink.file.begin() + r[i].offset, sink.file.begin() + r[i].offset + r[i].size),
                     r[i].randomAccess, r[i].duration});
    return out;
  }
  int Write(const Bytes& buf, uint32_t duration = 3000) {
    return Mp4H26xWriteNal(&writer, buf.data(), static_cast<int32_t>(buf.size()), duration);
  }
  // Length-prefixed form of the units.
  static Bytes Prefixed(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const auto& u : units) {
      Bytes e = Escape(u);
      uint32_t n = static_cast<uint32_t>(e.size());
      out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
      out.insert(out.end(), e.begin(), e.end());
    }
    return out;
  }

  MemSink sink;
  Mp4Mux* mux = nullptr;
  Mp4H26xWriter writer;
  int h265 = 0;
};

const Bytes kSps = MakeSps(0);
const Bytes kPps = MakePps(0, 0);
const Bytes kAud = {0x09, 0xF0};

TEST_F(H264Writer, SpsPpsAndIdrBecomeListsAndOneSyncSample) {
  Bytes idr = MakeSlice(0x65, 0, 7, 0);
  EXPECT_EQ(Write(AnnexB({kSps, kPps, idr}), 3000), 0);
  EXPECT_EQ(ParamList(Track()->sps), std::vector<Bytes>{kSps});
  EXPECT_EQ(ParamList(Track()->pps), std::vector<Bytes>{kPps});
  auto s = Samples();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
  EXPECT_EQ(s[0].sync, 1u);
  EXPECT_EQ(s[0].duration, 3000u);
}

TEST_F(H264Writer, SlicesOfOnePictureJoinIntoOneSample) {
  Bytes a = MakeSlice(0x65, 0, 7, 0), b = MakeSlice(0x65, 120, 7, 0, {1, 2, 3});
  EXPECT_EQ(Write(AnnexB({kSps, kPps, a, b})), 0);
  auto s = Samples();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].bytes, Prefixed({a, b}));
  EXPECT_EQ(s[0].sync, 1u);
}

TEST_F(H264Writer, DelimiterEndsTheBuffer) {
  Bytes idr = MakeSlice(0x65, 0, 7, 0), p = MakeSlice(0x41, 0, 5, 0);
  EXPECT_EQ(Write(AnnexB({kSps, kPps, idr, kAud, p})), 0);
  auto s = Samples();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
}

TEST_F(H264Writer, PictureBeforeTheFirstIdrIsDropped) {
  EXPECT_EQ(Write(AnnexB({kSps, kPps, MakeSlice(0x41, 0, 5, 0)})), 0);
  EXPECT_TRUE(Samples().empty());
  Bytes idr = MakeSlice(0x65, 0, 7, 0), p = MakeSlice(0x41, 0, 5, 0);
  EXPECT_EQ(Write(AnnexB({idr})), 0);
  EXPECT_EQ(Write(AnnexB({p})), 0);
  auto s = Samples();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].sync, 1u);
  EXPECT_EQ(s[1].sync, 0u);
  EXPECT_EQ(s[1].bytes, Prefixed({p}));
}

TEST_F(H264Writer, UnusableStreamsAreRefused) {
  // Before any SPS: a slice, a PPS.
  EXPECT_EQ(Write(AnnexB({MakeSlice(0x65, 0, 7, 0)})), -1);
  EXPECT_EQ(Write(AnnexB({kPps})), -1);
  // Delimiters and fillers before an SPS are fine.
  EXPECT_EQ(Write(AnnexB({kAud})), 0);
  EXPECT_EQ(Write(AnnexB({Bytes{0x0C, 0xFF, 0xFF}})), 0);
  EXPECT_TRUE(Samples().empty());
  EXPECT_TRUE(ParamList(Track()->sps).empty());
}

TEST_F(H264Writer, FillerDataWritesNothing) {
  Bytes idr = MakeSlice(0x65, 0, 7, 0), p = MakeSlice(0x41, 0, 5, 0);
  Bytes buf = AnnexB({kSps, kPps, idr, Bytes{0x0C, 0xFF, 0xFF, 0xFF}, p});
  EXPECT_EQ(Write(buf), 0);
  auto s = Samples();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
  EXPECT_EQ(s[1].bytes, Prefixed({p}));
}

TEST(Mp4H26x, RecordingFramesEndWithAFillerOfTheirChannel) {
  // A frame of channel c ends with a filler unit followed by c bytes of 0xFF.
  for (int channel = 0; channel < 5; ++channel) {
    SCOPED_TRACE(channel);
    MemSink sink;
    Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, MemWrite);
    Mp4H26xWriter w;
    Mp4H26xWriteInit(&w, mux, 1920, 1080, 0);
    Bytes idr = MakeSlice(0x65, 0, 7, 0), p = MakeSlice(0x41, 0, 5, 0);
    Bytes tail = {0, 0, 0, 1, 0x0C};
    tail.insert(tail.end(), channel, 0xFF);
    Bytes first = AnnexB({kSps, kPps, idr}), second = AnnexB({p});
    first.insert(first.end(), tail.begin(), tail.end());
    second.insert(second.end(), tail.begin(), tail.end());
    EXPECT_EQ(Mp4H26xWriteNal(&w, first.data(), static_cast<int32_t>(first.size()), 3000), 0);
    EXPECT_EQ(Mp4H26xWriteNal(&w, second.data(), static_cast<int32_t>(second.size()), 3000), 0);
    const Mp4Track* t = reinterpret_cast<Mp4Track*>(mux->tracks.data);
    ASSERT_EQ(t->samples.used / sizeof(Mp4SampleRec), 2u);
    const Mp4SampleRec* r = reinterpret_cast<const Mp4SampleRec*>(t->samples.data);
    EXPECT_EQ(r[1].size, 4 + p.size());
    Mp4MuxClose(mux);
    Mp4H26xWriteClose(&w);
  }
}

TEST_F(H264Writer, EscapedSequenceStaysInTheSample) {
  // Raw 00 00 01 inside the slice is 00 00 03 01 in the stream.
  // Seven bits after the 9-bit header put the payload on a byte boundary.
  Bytes idr = NalBuilder(0x65).Ue(0).Ue(7).Ue(0).Bits(0x7F, 7).Byte(0).Byte(0).Byte(1).Byte(0x7F).Done();
  Bytes buf = AnnexB({kSps, kPps, idr});
  EXPECT_EQ(Write(buf), 0);
  auto s = Samples();
  ASSERT_EQ(s.size(), 1u);
  const Bytes seq = {0x00, 0x00, 0x03, 0x01};
  EXPECT_NE(std::search(s[0].bytes.begin(), s[0].bytes.end(), seq.begin(), seq.end()), s[0].bytes.end());
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
}

TEST_F(H264Writer, SpsThatDifferOnlyInIdShareSlotZero) {
  Bytes sps3 = MakeSps(3), pps = MakePps(1, 3), idr = MakeSlice(0x65, 0, 7, 1);
  EXPECT_EQ(Write(AnnexB({MakeSps(0), sps3, pps, idr})), 0);
  EXPECT_EQ(ParamList(Track()->sps), std::vector<Bytes>{MakeSps(0)});
  // The PPS now names SPS 0; its own id keeps its length (1 stays 1).
  EXPECT_EQ(ParamList(Track()->pps), std::vector<Bytes>{MakePps(1, 0)});
  auto s = Samples();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
}

TEST_F(H264Writer, PpsRenumberingKeepsSliceHeaderLength) {
  // Two different PPS both numbered 5: the second takes slot 3, whose code is
  // as long as 5's, so the slices that follow keep their bit layout.
  Bytes sps = MakeSps(5), ppsA = MakePps(5, 5, 0), ppsB = MakePps(5, 5, 4);
  Bytes idrA = MakeSlice(0x65, 0, 7, 5), idrB = MakeSlice(0x65, 0, 7, 5, {0x11, 0x22});
  EXPECT_EQ(Write(AnnexB({sps, ppsA, idrA})), 0);
  EXPECT_EQ(Write(AnnexB({ppsB, idrB})), 0);
  EXPECT_EQ(ParamList(Track()->sps), std::vector<Bytes>{MakeSps(0)});
  std::vector<Bytes> wantPps = {MakePps(5, 0, 0), MakePps(3, 0, 4)};
  EXPECT_EQ(ParamList(Track()->pps), wantPps);
  auto s = Samples();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].bytes, Prefixed({idrA}));
  EXPECT_EQ(s[1].bytes, Prefixed({MakeSlice(0x65, 0, 7, 3, {0x11, 0x22})}));
  EXPECT_EQ(s[1].bytes.size(), Prefixed({idrB}).size());
}

TEST_F(H264Writer, PpsWithoutASlotOfTheSameLengthIsRefused) {
  // Id 0 has a one-bit code and only slot 0 has one.
  EXPECT_EQ(Write(AnnexB({kSps, MakePps(0, 0, 0)})), 0);
  EXPECT_EQ(Write(AnnexB({MakePps(0, 0, 3)})), -1);
}

// Slices that name a refused parameter set would decode against the old one
// into wrong pictures: they are refused too, until a set they can use arrives.
TEST_F(H264Writer, SlicesOfARefusedParameterSetAreRefused) {
  const Bytes idr = MakeSlice(0x65, 0, 7, 0), p = MakeSlice(0x41, 0, 5, 0);
  const Bytes escaped = MakeSlice(0x41, 0, 5, 0, {0, 0, 1, 0x77});  // takes the slow path
  ASSERT_EQ(Write(AnnexB({kSps, MakePps(0, 0, 0), idr})), 0);
  ASSERT_EQ(Write(AnnexB({p})), 0);
  // A second stream: same SPS, its PPS differs (pic_init_qp) and cannot be renumbered.
  EXPECT_EQ(Write(AnnexB({kSps, MakePps(0, 0, 3)})), -1);
  EXPECT_EQ(Write(AnnexB({idr})), -1);
  EXPECT_EQ(Write(AnnexB({p})), -1);
  EXPECT_EQ(Write(AnnexB({escaped})), -1);
  EXPECT_EQ(Samples().size(), 2u) << "nothing written against the old PPS";
  // The first stream's PPS again: its slices are taken once more.
  EXPECT_EQ(Write(AnnexB({MakePps(0, 0, 0), idr})), 0);
  EXPECT_EQ(Write(AnnexB({escaped})), 0);
  EXPECT_EQ(Samples().size(), 4u);
  // A refused SPS takes its PPS and slices with it.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(Write(AnnexB({MakeSps(0, 20 + i, 15)})), i < 31 ? 0 : -1) << i;
  EXPECT_EQ(Write(AnnexB({MakeSps(0, 99, 15)})), -1);
  EXPECT_EQ(Write(AnnexB({MakePps(0, 0, 0)})), -1);
  EXPECT_EQ(Write(AnnexB({p})), -1);
  EXPECT_EQ(Write(AnnexB({kSps, MakePps(0, 0, 0), idr})), 0);
  EXPECT_EQ(Samples().size(), 5u);
}

TEST_F(H264Writer, IdsOutsideTheStandardRangesAreRefused) {
  EXPECT_EQ(Write(AnnexB({MakeSps(32)})), -1);
  EXPECT_EQ(Write(AnnexB({kSps, MakePps(256, 0)})), -1);
  EXPECT_EQ(Write(AnnexB({MakePps(0, 40)})), -1);
  EXPECT_EQ(Write(AnnexB({MakeSlice(0x65, 0, 7, 300)})), -1);
  EXPECT_TRUE(Samples().empty());
}

TEST_F(H264Writer, SpsBeyondWhatAvcCCountsAreRefused) {
  // avcC counts SPS in five bits: the 32nd distinct one is refused, and a
  // repeat of one already listed still goes through.
  for (int i = 0; i < 31; ++i) {
    Bytes sps = MakeSps(0, 20 + i, 15);
    ASSERT_EQ(Write(AnnexB({sps})), 0) << i;
  }
  EXPECT_EQ(Write(AnnexB({MakeSps(0, 99, 15)})), -1);
  EXPECT_EQ(Write(AnnexB({MakeSps(0, 20, 15)})), 0);
  EXPECT_EQ(ParamList(Track()->sps).size(), 31u);
}

TEST_F(H264Writer, DamagedUnitsGiveAnError) {
  ASSERT_EQ(Write(AnnexB({kSps, kPps, MakeSlice(0x65, 0, 7, 0)})), 0);
  struct Case {
    const char* what;
    Bytes buf;
  };
  const Case cases[] = {
      {"forbidden escape", {0, 0, 0, 1, 0x41, 0x88, 0x00, 0x00, 0x02, 0x80}},
      {"header byte only", {0, 0, 0, 1, 0x41}},
      {"cut Exp-Golomb code", {0, 0, 0, 1, 0x41, 0x00, 0x00, 0x00}},
      {"truncated SPS", {0, 0, 0, 1, 0x67, 0x42}},
      {"truncated PPS", {0, 0, 0, 1, 0x68}},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.buf), -1) << c.what;
  EXPECT_EQ(Samples().size(), 1u);
}

TEST_F(H264Writer, SizeInTheIndexComesFromTheSps) {
  ASSERT_EQ(Write(AnnexB({MakeSps(0, 40, 23), kPps, MakeSlice(0x65, 0, 7, 0)})), 0);
  ASSERT_EQ(Mp4MuxClose(mux), 0);
  mux = nullptr;
  auto boxes = WalkBoxes(sink.file);
  const TBox* tkhd = FindBox(boxes, "moov/trak/tkhd");
  ASSERT_NE(tkhd, nullptr);
  EXPECT_EQ(Be32At(tkhd, 76), 640u << 16);
  EXPECT_EQ(Be32At(tkhd, 80), 368u << 16);
  const TBox* avcC = FindBox(boxes, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC");
  ASSERT_NE(avcC, nullptr);
  EXPECT_EQ(avcC->payload[1], 66);  // profile from the SPS
  EXPECT_EQ(avcC->payload[3], 30);  // level
}

TEST_F(H264Writer, SlicesComeOutAsTheyWentIn) {
  // Payloads rich in zeros, so that some need escapes and some do not; both
  // kinds must come out as the stream carried them.
  std::mt19937 rng(7);
  ASSERT_EQ(Write(AnnexB({MakeSps(0), MakePps(3, 0), MakeSlice(0x65, 0, 7, 3)})), 0);
  std::vector<Bytes> want;
  for (int i = 0; i < 300; ++i) {
    Bytes payload(1 + rng() % 64);
    for (auto& b : payload) b = rng() % 3 ? 0 : static_cast<uint8_t>(rng());
    Bytes slice = MakeSlice(0x41, 0, 5, 3, payload);
    ASSERT_EQ(Write(AnnexB({slice})), 0) << i;
    want.push_back(Prefixed({slice}));
  }
  auto s = Samples();
  ASSERT_EQ(s.size(), want.size() + 1);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s[i + 1].bytes, want[i]) << i;
}

TEST_F(H264Writer, CloseZeroesTheWriter) {
  ASSERT_EQ(Write(AnnexB({kSps, kPps})), 0);
  EXPECT_EQ(Mp4H26xWriteClose(&writer), 0);
  EXPECT_EQ(writer.mux, nullptr);
  EXPECT_EQ(writer.spsCache[0], nullptr);
  EXPECT_EQ(Mp4H26xWriteNal(&writer, kSps.data(), 4, 0), -1);
}

class H265Writer : public H264Writer {
 protected:
  void SetUp() override {
    h265 = 1;
    H264Writer::SetUp();
  }
};

TEST_F(H265Writer, ParameterSetsThenPictures) {
  Bytes vps = {0x40, 0x01, 0x0C, 0x01}, sps = {0x42, 0x01, 0x01, 0x60}, pps = {0x44, 0x01, 0xC1};
  Bytes idr = {0x26, 0x01, 0xAF, 0x10}, trail = {0x02, 0x01, 0xD0, 0x22};
  // A picture before the parameter sets is refused.
  EXPECT_EQ(Write(AnnexB({idr})), -1);
  EXPECT_EQ(Write(AnnexB({vps, sps, pps, idr, trail})), 0);
  EXPECT_EQ(ParamList(Track()->vps), std::vector<Bytes>{vps});
  EXPECT_EQ(ParamList(Track()->sps), std::vector<Bytes>{sps});
  EXPECT_EQ(ParamList(Track()->pps), std::vector<Bytes>{pps});
  auto s = Samples();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].bytes, Prefixed({idr}));
  EXPECT_EQ(s[0].sync, 1u);
  EXPECT_EQ(s[1].sync, 0u);
}

TEST(Mp4Nal, FindsStartCodesAndUnits) {
  struct Case {
    Bytes buf;
    size_t unitAt, unitLen;
  };
  const Case cases[] = {
      {{0, 0, 1, 0x65, 0x88}, 3, 2},
      {{0, 0, 0, 1, 0x65, 0x88, 0, 0, 0}, 4, 2},            // trailing zeros are not part of it
      {{0x12, 0, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x41}, 5, 2},  // ends where the next code's zeros start
      {{0, 1, 0x65, 0, 0, 2}, 6, 0},                          // no start code
      {{0, 0, 0, 1}, 4, 0},                                   // a start code and nothing after it
  };
  for (const Case& c : cases) {
    size_t len = 99;
    const uint8_t* p = Mp4FindNalUnit(c.buf.data(), c.buf.size(), &len);
    EXPECT_EQ(len, c.unitLen);
    if (c.unitLen) {
      EXPECT_EQ(static_cast<size_t>(p - c.buf.data()), c.unitAt);
    }
  }
  Bytes three = {0xAA, 0, 0, 1, 5};
  size_t code = 0;
  const uint8_t* p = Mp4FindStartCode(three.data(), three.size(), &code);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(*p, 5);
}

TEST(Mp4Nal, EscapesAreRemovedAndPutBack) {
  struct Case {
    Bytes escaped, raw;
  };
  const Case cases[] = {
      {{0x41, 0, 0, 3, 1, 0x22}, {0x41, 0, 0, 1, 0x22}},
      {{0x41, 0, 0, 3, 0, 0, 3, 0}, {0x41, 0, 0, 0, 0, 0}},
      {{0x41, 0, 0, 3, 0x40}, {0x41, 0, 0, 3, 0x40}},  // 03 before a larger byte is data
      {{0x41, 0, 0, 3}, {0x41, 0, 0, 3}},              // a last 03 stays too
  };
  for (const Case& c : cases) {
    Bytes out(c.escaped.size());
    size_t n = Mp4RemoveNalEscapes(c.escaped.data(), c.escaped.size(), out.data(), out.size());
    out.resize(n);
    EXPECT_EQ(out, c.raw);
  }
  Bytes bad = {0x41, 0, 0, 2};
  Bytes out(8);
  EXPECT_EQ(Mp4RemoveNalEscapes(bad.data(), bad.size(), out.data(), out.size()), 0u);

  Bytes raw = {0x41, 0, 0, 1, 0, 0, 0, 0x80};
  Bytes esc(32);
  size_t n = Mp4PutNalEscapes(raw.data(), raw.size(), esc.data(), esc.size());
  esc.resize(n);
  EXPECT_EQ(esc, (Bytes{0, 0, 0, 1, 0x41, 0, 0, 3, 1, 0, 0, 3, 0, 0x80}));
  // Too small an output is refused rather than overrun.
  Bytes small(6);
  EXPECT_EQ(Mp4PutNalEscapes(raw.data(), raw.size(), small.data(), small.size()), 0u);
}

}  // namespace
