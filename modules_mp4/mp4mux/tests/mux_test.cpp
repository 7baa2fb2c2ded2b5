// MP4 muxer: layout of the index, sample tables and the three write modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "box_walk.h"
#include "mem_sink.h"
#include "mp4mux/mp4demux.h"
#include "mp4mux/mp4mux.h"

namespace {

// A zero-filled AVC video entry at a 90 kHz time scale; the language is copied with its
// terminating zero.
Mp4TrackDesc VideoDesc(int w = 320, int h = 240) {
  Mp4TrackDesc d{};
  d.objectType = MP4_OBJ_AVC;
  std::memcpy(d.language, "und", 4);
  d.mediaKind = MP4_MEDIA_VIDEO;
  d.timeScale = 90000;
  d.width = w;
  d.height = h;
  return d;
}

// Width is 1; the MP3 test below reads a channel count of 1 from the sample entry it writes.
Mp4TrackDesc AudioDesc(uint32_t objectType = MP4_OBJ_MP3) {
  Mp4TrackDesc d{};
  d.objectType = objectType;
  std::memcpy(d.language, "und", 4);
  d.mediaKind = MP4_MEDIA_AUDIO;
  d.timeScale = 90000;
  d.width = 1;
  return d;
}

// Each byte is seed + i, wrapping at 256, so samples made with different seeds can be found in the
// file by content.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

struct Muxed {
  MemSink sink;
  std::vector<TBox> boxes;
};

// Runs the body on a fresh muxer in the given mode, closes it and walks the file.
template <class F>
Muxed Mux(int sequential, int fragmented, F body) {
  // An ASSERT that fails inside body only returns from the lambda, so the muxer is still closed
  // and the file still walked.
  Muxed m;
  Mp4Mux* mux = Mp4MuxOpen(sequential, fragmented, &m.sink, MemWrite);
  EXPECT_NE(mux, nullptr);
  body(mux);
  EXPECT_EQ(Mp4MuxClose(mux), 0);
  m.boxes = WalkBoxes(m.sink.file);
  return m;
}

std::vector<std::pair<uint32_t, uint32_t>> SttsRuns(const TBox* stts) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  // stts payload: version and flags, an entry count at 4, then (sample count, delta) pairs from 8.
  uint32_t n = Be32At(stts, 4);
  for (uint32_t i = 0; i < n; ++i) runs.emplace_back(Be32At(stts, 8 + 8 * i), Be32At(stts, 12 + 8 * i));
  return runs;
}

const char* kStbl = "moov/trak/mdia/minf/stbl";

TEST(Mp4Mux, ViewerLayoutWithThreeVideoSamples) {
  auto s0 = Bytes(100, 1), s1 = Bytes(50, 2), s2 = Bytes(70, 3);
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d = VideoDesc();
    ASSERT_EQ(Mp4MuxAddTrack(mux, &d), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, s0.data(), 100, 3000, MP4_SAMPLE_SYNC), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, s1.data(), 50, 3000, MP4_SAMPLE_PLAIN), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, s2.data(), 70, 3000, MP4_SAMPLE_PLAIN), 0);
  });
  const auto& f = m.sink.file;
  // ftyp, free, mdat header, samples, moov.
  const uint8_t ftyp[24] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2',
                            0, 0, 0, 0,    'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
  // Expected layout: ftyp 0 to 24, free 24 to 32, mdat header 32 to 40, the 220 sample bytes 40 to
  // 260, moov from 260 to the end.
  ASSERT_GE(f.size(), 40u + 220u);
  EXPECT_EQ(0, std::memcmp(f.data(), ftyp, 24));
  const uint8_t freeBox[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
  EXPECT_EQ(0, std::memcmp(f.data() + 24, freeBox, 8));
  // The mdat size covers its 8-byte header plus 100 + 50 + 70 sample bytes.
  EXPECT_EQ(Be32(f.data() + 32), 8u + 220u);
  EXPECT_EQ(0, std::memcmp(f.data() + 36, "mdat", 4));
  EXPECT_EQ(0, std::memcmp(f.data() + 40, s0.data(), 100));
  EXPECT_EQ(0, std::memcmp(f.data() + 140, s1.data(), 50));
  const TBox* moov = FindBox(m.boxes, "moov");
  ASSERT_NE(moov, nullptr);
  EXPECT_EQ(moov->offset, 260u);
  EXPECT_EQ(moov->offset + moov->size, f.size());

  // Only the media data header at 24 is written twice.
  int at24 = 0;
  // The write at 24 spans the free box and the mdat header, 16 bytes, the room the 64-bit mdat
  // header takes in the large-file test below.
  for (auto& w : m.sink.writes) at24 += w.first == 24;
  EXPECT_EQ(at24, 2);

  const TBox* mvhd = FindBox(m.boxes, "moov/mvhd");
  ASSERT_NE(mvhd, nullptr);
  // mvhd counts 1000 units a second: three samples of 3000 at 90 kHz are 9000 ticks, 100 ms.
  EXPECT_EQ(Be32At(mvhd, 12), 1000u);
  EXPECT_EQ(Be32At(mvhd, 16), 100u);
  EXPECT_EQ(Be32At(mvhd, 96), 2u);  // next track id
  const TBox* tkhd = FindBox(m.boxes, "moov/trak/tkhd");
  ASSERT_NE(tkhd, nullptr);
  EXPECT_EQ(Be32At(tkhd, 0), 7u);   // version 0, flags 7
  EXPECT_EQ(Be32At(tkhd, 12), 1u);  // track id
  EXPECT_EQ(Be32At(tkhd, 20), 100u);
  // Width and height are 16.16 fixed point.
  EXPECT_EQ(Be32At(tkhd, 76), 320u << 16);
  EXPECT_EQ(Be32At(tkhd, 80), 240u << 16);
  const TBox* mdhd = FindBox(m.boxes, "moov/trak/mdia/mdhd");
  ASSERT_NE(mdhd, nullptr);
  EXPECT_EQ(Be32At(mdhd, 12), 90000u);
  EXPECT_EQ(Be32At(mdhd, 16), 9000u);
  // Packed language code: each letter of "und" keeps its low five bits, (21 << 10) | (14 << 5) | 4
  // = 0x55C4.
  EXPECT_EQ(Be16(mdhd->payload.data() + 20), 0x55C4u);
  const TBox* hdlr = FindBox(m.boxes, "moov/trak/mdia/hdlr");
  ASSERT_NE(hdlr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdlr->payload.data() + 8), 4), "vide");
  // The handler type sits at 8, after version, flags and a zero word; the name at 24, after three
  // reserved words.
  EXPECT_STREQ(reinterpret_cast<const char*>(hdlr->payload.data() + 24), "VideoHandler");
  EXPECT_NE(FindBox(m.boxes, "moov/trak/mdia/minf/vmhd"), nullptr);

  std::string stbl = kStbl;
  auto runs = SttsRuns(FindBox(m.boxes, stbl + "/stts"));
  ASSERT_EQ(runs.size(), 1u);
  // All three samples last 3000, so they form one run.
  EXPECT_EQ(runs[0], std::make_pair(3u, 3000u));
  const TBox* stss = FindBox(m.boxes, stbl + "/stss");
  ASSERT_NE(stss, nullptr);
  // One sync sample, numbered from 1.
  EXPECT_EQ(Be32At(stss, 4), 1u);
  EXPECT_EQ(Be32At(stss, 8), 1u);
  const TBox* stsz = FindBox(m.boxes, stbl + "/stsz");
  ASSERT_NE(stsz, nullptr);
  // stsz: a zero common size at 4, the count at 8, then one size a sample from 12.
  EXPECT_EQ(Be32At(stsz, 8), 3u);
  EXPECT_EQ(Be32At(stsz, 12), 100u);
  EXPECT_EQ(Be32At(stsz, 20), 70u);
  const TBox* stco = FindBox(m.boxes, stbl + "/stco");
  ASSERT_NE(stco, nullptr);
  EXPECT_EQ(Be32At(stco, 4), 3u);
  // Each sample is its own chunk, so stco lists every sample offset: 40, 40 + 100, 140 + 50.
  EXPECT_EQ(Be32At(stco, 8), 40u);
  EXPECT_EQ(Be32At(stco, 12), 140u);
  EXPECT_EQ(Be32At(stco, 16), 190u);
  const TBox* stsc = FindBox(m.boxes, stbl + "/stsc");
  ASSERT_NE(stsc, nullptr);
  // One stsc entry: from chunk 1, one sample a chunk, description 1.
  EXPECT_EQ(Be32At(stsc, 4), 1u);
  EXPECT_EQ(Be32At(stsc, 8), 1u);
  EXPECT_EQ(Be32At(stsc, 12), 1u);
  EXPECT_EQ(Be32At(stsc, 16), 1u);
  const TBox* avc1 = FindBox(m.boxes, stbl + "/stsd/avc1");
  ASSERT_NE(avc1, nullptr);
  // The visual entry's width and height follow 24 bytes of reserved fields and the data reference
  // index.
  EXPECT_EQ(Be16(avc1->payload.data() + 24), 320u);
  EXPECT_EQ(Be16(avc1->payload.data() + 26), 240u);
  EXPECT_NE(FindBox(m.boxes, stbl + "/stsd/avc1/avcC"), nullptr);
}

TEST(Mp4Mux, SttsJoinsRunsOfEqualDurations) {
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d = VideoDesc();
    Mp4MuxAddTrack(mux, &d);
    uint8_t b[4] = {1, 2, 3, 4};
    for (uint32_t dur : {3000u, 3000u, 3003u, 3000u})
      EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 4, dur, MP4_SAMPLE_SYNC), 0);
  });
  auto runs = SttsRuns(FindBox(m.boxes, std::string(kStbl) + "/stts"));
  // Only neighbours join: the last 3000 follows a 3003 and opens its own run.
  std::vector<std::pair<uint32_t, uint32_t>> want = {{2, 3000}, {1, 3003}, {1, 3000}};
  EXPECT_EQ(runs, want);
  // Every sample is a sync sample: no stss.
  EXPECT_EQ(FindBox(m.boxes, std::string(kStbl) + "/stss"), nullptr);
}

TEST(Mp4Mux, Mp3TrackEntryAndZeroDurations) {
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d = AudioDesc();
    ASSERT_EQ(Mp4MuxAddTrack(mux, &d), 0);
    uint8_t b[8] = {};
    // Duration 0 is kept as given for this track: one run of three zero deltas, and zero track and
    // media durations.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 8, 0, MP4_SAMPLE_SYNC), 0);
  });
  std::string stbl = kStbl;
  const TBox* entry = FindBox(m.boxes, stbl + "/stsd/.mp2");
  ASSERT_NE(entry, nullptr);
  // Audio sample entry fields: data reference index at 6, channels at 16, sample size at 18, the
  // 32-bit rate field at 24.
  EXPECT_EQ(Be16(entry->payload.data() + 6), 1u);    // data reference index
  EXPECT_EQ(Be16(entry->payload.data() + 16), 1u);   // channels
  EXPECT_EQ(Be16(entry->payload.data() + 18), 16u);  // sample size
  EXPECT_EQ(Be32(entry->payload.data() + 24), 0x5F900000u);
  EXPECT_EQ(FindBox(m.boxes, stbl + "/stsd/.mp2/esds"), nullptr);
  EXPECT_EQ(FindBox(m.boxes, stbl + "/stss"), nullptr);
  auto runs = SttsRuns(FindBox(m.boxes, stbl + "/stts"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], std::make_pair(3u, 0u));
  EXPECT_EQ(Be32At(FindBox(m.boxes, "moov/trak/tkhd"), 20), 0u);
  EXPECT_EQ(Be32At(FindBox(m.boxes, "moov/trak/mdia/mdhd"), 16), 0u);
  EXPECT_NE(FindBox(m.boxes, "moov/trak/mdia/minf/smhd"), nullptr);
  const TBox* hdlr = FindBox(m.boxes, "moov/trak/mdia/hdlr");
  EXPECT_STREQ(reinterpret_cast<const char*>(hdlr->payload.data() + 24), "SoundHandler");
}

TEST(Mp4Mux, TrackWithoutSamplesIsLeftOut) {
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc v = VideoDesc(), a = AudioDesc();
    EXPECT_EQ(Mp4MuxAddTrack(mux, &v), 0);
    EXPECT_EQ(Mp4MuxAddTrack(mux, &a), 1);
    uint8_t b[4] = {};
    // 6480 ticks at 90 kHz are 72 ms, yet the movie duration stays 0.
    EXPECT_EQ(Mp4MuxPutSample(mux, 1, b, 4, 6480, MP4_SAMPLE_SYNC), 0);
  });
  EXPECT_EQ(CountBoxes(m.boxes, "moov/trak"), 1);
  // The written track keeps id 2, its position plus one, and the next free id stays 3.
  EXPECT_EQ(Be32At(FindBox(m.boxes, "moov/trak/tkhd"), 12), 2u);
  const TBox* mvhd = FindBox(m.boxes, "moov/mvhd");
  EXPECT_EQ(Be32At(mvhd, 96), 3u);
  EXPECT_EQ(Be32At(mvhd, 16), 0u);  // the movie takes track 0's duration
}

TEST(Mp4Mux, ContinuationGrowsThePreviousSample) {
  MemSink sink;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, MemWrite);
  ASSERT_NE(mux, nullptr);
  Mp4TrackDesc d = VideoDesc();
  Mp4MuxAddTrack(mux, &d);
  uint8_t b[10] = {};
  size_t writes = sink.writes.size();
  // A continuation with no sample before it is refused with -2, and nothing reaches the sink.
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 10, 3000, MP4_SAMPLE_CONTINUE), -2);
  EXPECT_EQ(sink.writes.size(), writes);
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 10, 3000, MP4_SAMPLE_SYNC), 0);
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 6, 3000, MP4_SAMPLE_CONTINUE), 0);
  EXPECT_EQ(Mp4MuxClose(mux), 0);
  auto boxes = WalkBoxes(sink.file);
  const TBox* stsz = FindBox(boxes, std::string(kStbl) + "/stsz");
  EXPECT_EQ(Be32At(stsz, 8), 1u);
  // 10 + 6 bytes: the continuation grew the one sample instead of adding a second.
  EXPECT_EQ(Be32At(stsz, 12), 16u);
}

TEST(Mp4Mux, BadArgumentsAndWriteErrors) {
  EXPECT_EQ(Mp4MuxOpen(0, 0, nullptr, nullptr), nullptr);
  MemSink failing;
  failing.failWith = 5;
  // failWith makes open's first write fail, and open then gives no muxer.
  EXPECT_EQ(Mp4MuxOpen(0, 0, &failing, MemWrite), nullptr);

  MemSink sink;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, MemWrite);
  ASSERT_NE(mux, nullptr);
  Mp4TrackDesc d = VideoDesc();
  EXPECT_EQ(Mp4MuxAddTrack(nullptr, &d), -1);
  EXPECT_EQ(Mp4MuxAddTrack(mux, nullptr), -1);
  EXPECT_EQ(Mp4MuxAddTrack(mux, &d), 0);
  uint8_t b[4] = {};
  EXPECT_EQ(Mp4MuxPutSample(nullptr, 0, b, 4, 0, 1), -1);
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, nullptr, 4, 0, 1), -1);
  EXPECT_EQ(Mp4MuxPutSample(mux, 7, b, 4, 0, 1), -1);  // no such track
  EXPECT_EQ(Mp4MuxSetTextComment(mux, nullptr), -1);
  // A write error comes back unchanged and the muxer goes on.
  sink.failWith = 77;
  // failWith holds for one call only, so the next put succeeds.
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 4, 3000, 1), 77);
  EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 4, 3000, 1), 0);
  sink.failWith = 9;
  // A failed write at close becomes close's return value.
  EXPECT_EQ(Mp4MuxClose(mux), 9);
  EXPECT_EQ(Mp4MuxClose(nullptr), -1);
}

TEST(Mp4Mux, ParameterSetsAreKeptOnceAndWrittenToAvcC) {
  const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x05, 0x07, 0xC4};
  const uint8_t pps1[] = {0x68, 0xCE, 0x38, 0x80};
  const uint8_t pps2[] = {0x68, 0x53, 0x8E, 0x20};
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d = VideoDesc(1920, 1080);
    Mp4MuxAddTrack(mux, &d);
    // Repeating the SPS or the first PPS adds nothing: avcC ends with one SPS and two PPS, in
    // first-seen order.
    EXPECT_EQ(Mp4MuxSetSps(mux, 0, sps, sizeof sps), 0);
    EXPECT_EQ(Mp4MuxSetSps(mux, 0, sps, sizeof sps), 0);
    EXPECT_EQ(Mp4MuxSetPps(mux, 0, pps1, sizeof pps1), 0);
    EXPECT_EQ(Mp4MuxSetPps(mux, 0, pps2, sizeof pps2), 0);
    EXPECT_EQ(Mp4MuxSetPps(mux, 0, pps1, sizeof pps1), 0);
    uint8_t b[4] = {};
    Mp4MuxPutSample(mux, 0, b, 4, 3000, 1);
  });
  const TBox* avcC = FindBox(m.boxes, std::string(kStbl) + "/stsd/avc1/avcC");
  ASSERT_NE(avcC, nullptr);
  // avcC: version 1, the SPS's bytes 1 to 3, two fixed bytes, then the SPS with a 16-bit length.
  std::vector<uint8_t> want = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, sizeof sps};
  want.insert(want.end(), sps, sps + sizeof sps);
  // The PPS count, then each PPS with a 16-bit length.
  want.push_back(2);
  for (const uint8_t* p : {pps1, pps2}) {
    want.push_back(0);
    want.push_back(4);
    want.insert(want.end(), p, p + 4);
  }
  EXPECT_EQ(avcC->payload, want);
}

TEST(Mp4Mux, HevcTrackWritesHvcC) {
  const uint8_t vps[] = {0x40, 0x01, 0x0C};
  const uint8_t sps[] = {0x42, 0x01, 0x01};
  const uint8_t pps[] = {0x44, 0x01, 0xC1};
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d = VideoDesc(640, 360);
    d.objectType = MP4_OBJ_HEVC;
    Mp4MuxAddTrack(mux, &d);
    Mp4MuxSetVps(mux, 0, vps, 3);
    Mp4MuxSetSps(mux, 0, sps, 3);
    Mp4MuxSetPps(mux, 0, pps, 3);
    uint8_t b[4] = {};
    Mp4MuxPutSample(mux, 0, b, 4, 3000, 1);
  });
  const TBox* hvcC = FindBox(m.boxes, std::string(kStbl) + "/stsd/hvc1/hvcC");
  ASSERT_NE(hvcC, nullptr);
  std::vector<uint8_t> want = {0x01, 0x01, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0xF0, 0x00, 0xFC, 0xFC, 0xF8, 0xF8, 0, 0, 0x03, 0x03};
  // Each array: its type byte, a 16-bit count of 1, a 16-bit length of 3, then the unit.
  for (auto [tag, set] : {std::pair{0xA0, vps}, std::pair{0xA1, sps}, std::pair{0xA2, pps}}) {
    want.insert(want.end(), {static_cast<uint8_t>(tag), 0, 1, 0, 3});
    want.insert(want.end(), set, set + 3);
  }
  EXPECT_EQ(hvcC->payload, want);
  // An unparsable SPS keeps the given size.
  const TBox* hvc1 = FindBox(m.boxes, std::string(kStbl) + "/stsd/hvc1");
  EXPECT_EQ(Be16(hvc1->payload.data() + 24), 640u);
}

// Reads one descriptor header (tag, 7-bit-group length) at p[at].
bool ReadDescriptor(const std::vector<uint8_t>& p, size_t& at, uint8_t* tag, size_t* len) {
  // Length bytes carry seven bits each, the high bit set while another follows, four bytes at
  // most: 20000 is 81 9C 20, (1 << 14) + (28 << 7) + 32.
  if (at >= p.size()) return false;
  *tag = p[at++];
  *len = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= p.size()) return false;
    uint8_t b = p[at++];
    *len = (*len << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

TEST(Mp4Mux, DecoderConfigurationGoesToEsds) {
  // Sizes around the one-byte length limit, where the nested lengths change
  // their own size, and one that needs three length bytes.
  for (size_t size : {2u, 110u, 114u, 127u, 128u, 200u, 254u, 20000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> dsi = Bytes(size, 7);
    Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
      Mp4TrackDesc d = AudioDesc(MP4_OBJ_AAC);
      Mp4MuxAddTrack(mux, &d);
      EXPECT_EQ(Mp4MuxSetDsi(mux, 0, dsi.data(), static_cast<int32_t>(size)), 0);
      // A second DSI for the same track is refused with -4.
      EXPECT_EQ(Mp4MuxSetDsi(mux, 0, dsi.data(), static_cast<int32_t>(size)), -4);
      uint8_t b[4] = {};
      Mp4MuxPutSample(mux, 0, b, 4, 1024, 1);
    });
    const TBox* esds = FindBox(m.boxes, std::string(kStbl) + "/stsd/mp4a/esds");
    ASSERT_NE(esds, nullptr);
    const auto& p = esds->payload;
    // Skip the esds version and flags.
    size_t at = 4;
    uint8_t tag = 0;
    size_t len = 0;
    ASSERT_TRUE(ReadDescriptor(p, at, &tag, &len));
    EXPECT_EQ(tag, 0x03);
    EXPECT_EQ(at + len, p.size());
    // Skip the ES id and the flags byte after the ES descriptor header.
    at += 3;
    ASSERT_TRUE(ReadDescriptor(p, at, &tag, &len));
    EXPECT_EQ(tag, 0x04);
    // Both the ES and the decoder-config descriptors end where the payload ends, so nothing
    // follows the decoder-specific info.
    EXPECT_EQ(at + len, p.size());
    ASSERT_LE(at + 13, p.size());
    const std::vector<uint8_t> config(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at) + 5);
    EXPECT_EQ(config, (std::vector<uint8_t>{0x40, 0x14, 0, 3, 0}));
    // Skip the 13-byte fixed part of the decoder configuration to reach the decoder-specific info
    // descriptor.
    at += 13;
    ASSERT_TRUE(ReadDescriptor(p, at, &tag, &len));
    EXPECT_EQ(tag, 0x05);
    ASSERT_EQ(at + len, p.size());
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + static_cast<long>(at), p.end()), dsi);

    // The program's own reader takes the configuration back unchanged.
    Mp4Demux reader;
    // The reader takes its input through MemRead, with the byte vector as token.
    ASSERT_EQ(Mp4DemuxOpen(&reader, MemRead, &m.sink.file, m.sink.file.size()), 1);
    EXPECT_EQ(reader.tracks[0].dsi, dsi);
    EXPECT_EQ(reader.tracks[0].objectType, 0x40u);
    Mp4DemuxClose(&reader);
  }
}

TEST(Mp4Mux, PrivateTrackLayout) {
  const uint8_t dsi[3] = {7, 8, 9};
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc d{};
    d.objectType = 0xD0;
    std::memcpy(d.language, "kor", 4);
    d.mediaKind = MP4_MEDIA_PRIVATE;
    d.timeScale = 1000;
    d.defaultDuration = 40;
    ASSERT_EQ(Mp4MuxAddTrack(mux, &d), 0);
    EXPECT_EQ(Mp4MuxSetDsi(mux, 0, dsi, 3), 0);
    uint8_t b[6] = {};
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 6, 0, MP4_SAMPLE_SYNC), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, b, 6, 0, MP4_SAMPLE_PLAIN), 0);
  });
  const TBox* hdlr = FindBox(m.boxes, "moov/trak/mdia/hdlr");
  ASSERT_NE(hdlr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdlr->payload.data() + 8), 4), "gesm");
  EXPECT_EQ(hdlr->payload.size(), 24u + 4u);  // four zero bytes instead of a name
  EXPECT_EQ(FindBox(m.boxes, "moov/trak/mdia/minf/smhd"), nullptr);
  EXPECT_EQ(FindBox(m.boxes, "moov/trak/mdia/minf/vmhd"), nullptr);
  const TBox* mdhd = FindBox(m.boxes, "moov/trak/mdia/mdhd");
  // The same five-bit packing as "und" above, here for "kor".
  EXPECT_EQ(Be16(mdhd->payload.data() + 20), (('k' & 0x1Fu) << 10) | (('o' & 0x1Fu) << 5) | ('r' & 0x1Fu));
  // Two samples put with duration 0 each take the default 40.
  EXPECT_EQ(Be32At(mdhd, 16), 80u);  // the default duration for samples put with 0
  EXPECT_EQ(Be32At(FindBox(m.boxes, "moov/trak/tkhd"), 20), 80u);  // a 1000 time scale counts ms as they are
  const TBox* esds = FindBox(m.boxes, std::string(kStbl) + "/stsd/mp4s/esds");
  ASSERT_NE(esds, nullptr);
  const auto& p = esds->payload;
  ASSERT_GE(p.size(), 15u);
  // With one-byte lengths: version and flags 0 to 3, the ES tag at 4, its length at 5, ES id and
  // flags 6 to 8, the decoder-config tag at 9, its length at 10, the object type at 11.
  EXPECT_EQ(p[9], 0x04);
  EXPECT_EQ(p[11], 0xD0);  // object type of a private stream
  EXPECT_EQ(p[12], 0x80);
}

TEST(Mp4Mux, TextCommentGoesToUdta) {
  Muxed m = Mux(0, 0, [&](Mp4Mux* mux) {
    EXPECT_EQ(Mp4MuxSetTextComment(mux, "first"), 0);
    // The second comment replaces the first.
    EXPECT_EQ(Mp4MuxSetTextComment(mux, "road trip"), 0);
    Mp4TrackDesc d = AudioDesc();
    Mp4MuxAddTrack(mux, &d);
    uint8_t b[4] = {};
    Mp4MuxPutSample(mux, 0, b, 4, 6480, 1);
  });
  // The string is split so the hex escape \xA9 stops before 'c', which would otherwise be read as
  // another hex digit.
  const TBox* data = FindBox(m.boxes, "moov/udta/meta/ilst/\xA9" "cmt/data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Be32At(data, 0), 1u);
  // The text starts at 8, after the type word and a second 4-byte word.
  EXPECT_STREQ(reinterpret_cast<const char*>(data->payload.data() + 8), "road trip");
  const TBox* hdlr = FindBox(m.boxes, "moov/udta/meta/hdlr");
  ASSERT_NE(hdlr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdlr->payload.data() + 8), 4), "mdir");
}

// Keeps only the small writes (headers and the index) of a huge file.
struct SparseSink {
  // Keeps only writes under 1 MiB, with their bytes; larger writes are reported as done but
  // dropped, so a 16-byte buffer can stand for gigabytes of samples without being read.
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writes;
  static int32_t Write(uint64_t off, const void* d, int32_t n, void* t) {
    if (n < (1 << 20)) {
      const uint8_t* p = static_cast<const uint8_t*>(d);
      static_cast<SparseSink*>(t)->writes.emplace_back(off, std::vector<uint8_t>(p, p + n));
    }
    return 0;
  }
  // Returns the last write at an offset, so a header rewritten at close is seen in its final form.
  const std::vector<uint8_t>* At(uint64_t off) const {
    const std::vector<uint8_t>* last = nullptr;
    for (auto& w : writes)
      if (w.first == off) last = &w.second;
    return last;
  }
};

TEST(Mp4Mux, MediaDataHeaderFormsAroundFourGiB) {
  // The sink ignores big writes, so a short buffer stands for huge samples.
  struct Case {
    uint64_t extra;
    bool wide;
  };
  for (Case c : {Case{0, false}, Case{1, true}}) {
    SparseSink sink;
    Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, SparseSink::Write);
    ASSERT_NE(mux, nullptr);
    Mp4TrackDesc d = VideoDesc();
    Mp4MuxAddTrack(mux, &d);
    static uint8_t dummy[16];
    // The write position at close is 24 + 0xFFFFFFFE (+1).
    const uint64_t total = 0xFFFFFFFEull + 24 - 40 + c.extra;
    // Samples start at 40, so the file ends at 40 + total = 24 + 0xFFFFFFFE + extra; a count is an
    // int32_t, so the data goes in two puts.
    const int32_t half = static_cast<int32_t>(total / 2);
    ASSERT_EQ(Mp4MuxPutSample(mux, 0, dummy, half, 3000, 1), 0);
    ASSERT_EQ(Mp4MuxPutSample(mux, 0, dummy, static_cast<int32_t>(total - half), 3000, 1), 0);
    ASSERT_EQ(Mp4MuxClose(mux), 0);
    const std::vector<uint8_t>* hdr = sink.At(24);
    ASSERT_NE(hdr, nullptr);
    ASSERT_EQ(hdr->size(), 16u);
    const uint8_t* h = hdr->data();
    // Without extra, the mdat from 32 spans 0xFFFFFFFE - 8 bytes and fits 32 bits, so the free box
    // stays in front of it.
    if (!c.wide) {
      const uint8_t freeBox[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
      EXPECT_EQ(0, std::memcmp(h, freeBox, 8));
      EXPECT_EQ(Be32(h + 8), 0xFFFFFFFEu - 8);
      EXPECT_EQ(0, std::memcmp(h + 12, "mdat", 4));
    } else {
      EXPECT_EQ(Be32(h), 1u);
      EXPECT_EQ(0, std::memcmp(h + 4, "mdat", 4));
      EXPECT_EQ(Be64(h + 8), 0xFFFFFFFFull);
    }
    // The index follows the media data.
    EXPECT_NE(sink.At(24 + 0xFFFFFFFEull + c.extra), nullptr);
  }
}

TEST(Mp4Mux, OffsetsPastFourGiBUseCo64) {
  SparseSink sink;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, SparseSink::Write);
  ASSERT_NE(mux, nullptr);
  Mp4TrackDesc d = VideoDesc();
  Mp4MuxAddTrack(mux, &d);
  static uint8_t dummy[16];
  // Three samples of 0x7FFFFFF0 bytes from offset 40.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Mp4MuxPutSample(mux, 0, dummy, 0x7FFFFFF0, 3000, 1), 0);
  ASSERT_EQ(Mp4MuxClose(mux), 0);
  // The moov is the last write, made at close after all the sample data.
  const std::vector<uint8_t>& moov = sink.writes.back().second;
  EXPECT_EQ(sink.writes.back().first, 40ull + 3 * 0x7FFFFFF0ull);
  auto boxes = WalkBoxes(moov);
  const TBox* co64 = FindBox(boxes, std::string(kStbl) + "/co64");
  ASSERT_NE(co64, nullptr);
  EXPECT_EQ(FindBox(boxes, std::string(kStbl) + "/stco"), nullptr);
  // co64 entries start at 8; the third is 40 + 2 * 0x7FFFFFF0 = 0x100000008, past 4 GiB.
  EXPECT_EQ(Be64(co64->payload.data() + 8 + 16), 40ull + 2 * 0x7FFFFFF0ull);
}

TEST(Mp4Mux, IndexFitsItsEstimateInTheWorstCase) {
  // Every sample its own duration run, every other one a sync sample, and
  // 64-bit offsets: the largest index per sample.
  SparseSink sink;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, SparseSink::Write);
  ASSERT_NE(mux, nullptr);
  Mp4TrackDesc d = VideoDesc();
  Mp4MuxAddTrack(mux, &d);
  const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x05, 0x07, 0xC4};
  Mp4MuxSetSps(mux, 0, sps, sizeof sps);
  static uint8_t dummy[16];
  const int n = 3000;
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(Mp4MuxPutSample(mux, 0, dummy, 2000000, 3000 + (i & 1), i % 2 ? 0 : 1), 0);
  ASSERT_EQ(Mp4MuxClose(mux), 0);
  auto boxes = WalkBoxes(sink.writes.back().second);
  std::string stbl = kStbl;
  EXPECT_EQ(Be32At(FindBox(boxes, stbl + "/stts"), 4), static_cast<uint32_t>(n));
  EXPECT_EQ(Be32At(FindBox(boxes, stbl + "/stss"), 4), static_cast<uint32_t>(n / 2));
  EXPECT_EQ(Be32At(FindBox(boxes, stbl + "/co64"), 4), static_cast<uint32_t>(n));
}

TEST(Mp4Mux, SequentialModeWritesOneMdatPerSample) {
  auto a = Bytes(30, 1), b = Bytes(20, 9), c = Bytes(5, 50);
  Muxed m = Mux(1, 0, [&](Mp4Mux* mux) {
    Mp4TrackDesc v = VideoDesc(), au = AudioDesc();
    Mp4MuxAddTrack(mux, &v);
    Mp4MuxAddTrack(mux, &au);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, a.data(), 30, 3000, 1), 0);
    // A 5-byte continuation joins the first video sample, in its mdat.
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, c.data(), 5, 0, MP4_SAMPLE_CONTINUE), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 1, b.data(), 20, 6480, 1), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, b.data(), 20, 3000, 0), 0);
  });
  // ftyp, then one mdat per sample, then moov; no free box.
  ASSERT_GE(m.boxes.size(), 5u);
  EXPECT_EQ(m.boxes[0].path, "ftyp");
  EXPECT_EQ(m.boxes[1].path, "mdat");
  EXPECT_EQ(m.boxes[1].offset, 24u);
  // The first mdat holds 30 + 5 bytes behind its 8-byte header.
  EXPECT_EQ(m.boxes[1].size, 8u + 35u);
  EXPECT_EQ(CountBoxes(m.boxes, "mdat"), 3);
  EXPECT_EQ(CountBoxes(m.boxes, "free"), 0);
  // Index 0 picks the video track's table.
  const TBox* stco = FindBox(m.boxes, std::string(kStbl) + "/stco", 0);
  const TBox* stsz = FindBox(m.boxes, std::string(kStbl) + "/stsz", 0);
  ASSERT_NE(stco, nullptr);
  EXPECT_EQ(Be32At(stco, 8), 32u);
  EXPECT_EQ(Be32At(stsz, 12), 35u);
  const auto& f = m.sink.file;
  EXPECT_EQ(0, std::memcmp(f.data() + 32, a.data(), 30));
  // c follows a directly, at 32 + 30.
  EXPECT_EQ(0, std::memcmp(f.data() + 62, c.data(), 5));
  uint64_t second = Be32At(stco, 12);
  EXPECT_EQ(0, std::memcmp(f.data() + second, b.data(), 20));
  // The second video sample sits right after its own mdat's type field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + second - 4), 4), "mdat");
}

TEST(Mp4Mux, FragmentedModeWritesIndexThenFragments) {
  auto a = Bytes(30, 1), b = Bytes(20, 9);
  Muxed m = Mux(0, 1, [&](Mp4Mux* mux) {
    Mp4TrackDesc v = VideoDesc(), au = AudioDesc();
    Mp4MuxAddTrack(mux, &v);
    Mp4MuxAddTrack(mux, &au);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, a.data(), 30, 3000, 1), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 1, b.data(), 20, 6480, 1), 0);
    EXPECT_EQ(Mp4MuxPutSample(mux, 0, b.data(), 20, 3000, 0), 0);
  });
  ASSERT_GE(m.boxes.size(), 3u);
  EXPECT_EQ(m.boxes[0].path, "ftyp");
  const TBox* moov = FindBox(m.boxes, "moov");
  ASSERT_NE(moov, nullptr);
  // moov comes right after ftyp, before any media.
  EXPECT_EQ(moov->offset, 24u);
  // Every track, with empty tables; stsc has no entries.
  EXPECT_EQ(CountBoxes(m.boxes, "moov/trak"), 2);
  EXPECT_EQ(Be32At(FindBox(m.boxes, std::string(kStbl) + "/stsc"), 4), 0u);
  EXPECT_EQ(Be32At(FindBox(m.boxes, std::string(kStbl) + "/stsz"), 8), 0u);
  EXPECT_NE(FindBox(m.boxes, "moov/mvex/mehd"), nullptr);
  EXPECT_EQ(CountBoxes(m.boxes, "moov/mvex/trex"), 2);
  // The second trex names track 2.
  EXPECT_EQ(Be32At(FindBox(m.boxes, "moov/mvex/trex", 1), 4), 2u);

  ASSERT_EQ(CountBoxes(m.boxes, "moof"), 3);
  ASSERT_EQ(CountBoxes(m.boxes, "mdat"), 3);
  struct Want {
    uint32_t seq, track, tfhdFlags, trunFlags;
    const std::vector<uint8_t>* data;
  };
  // A sample goes out when its track's next sample comes, the rest at close.
  std::vector<Want> want = {{1, 1, 0x020020, 0x000305, &a},
                            {2, 1, 0x020020, 0x000301, &b},
                            {3, 2, 0x020008, 0x000201, &b}};
  // Video's second sample goes out before the audio one though it was put later: both wait for
  // close, where the video track, the first, is written first.
  for (int i = 0; i < 3; ++i) {
    const TBox* moof = FindBox(m.boxes, "moof", i);
    const TBox* mfhd = FindBox(m.boxes, "moof/mfhd", i);
    const TBox* tfhd = FindBox(m.boxes, "moof/traf/tfhd", i);
    const TBox* trun = FindBox(m.boxes, "moof/traf/trun", i);
    EXPECT_EQ(Be32At(mfhd, 4), want[i].seq);
    EXPECT_EQ(Be32At(tfhd, 0), want[i].tfhdFlags);
    EXPECT_EQ(Be32At(tfhd, 4), want[i].track);
    EXPECT_EQ(Be32At(trun, 0), want[i].trunFlags);
    // One sample per fragment.
    EXPECT_EQ(Be32At(trun, 4), 1u);
    uint32_t dataOffset = Be32At(trun, 8);
    // The data offset counts from the moof's start, past the moof and the 8-byte mdat header, so
    // the sample follows that header directly.
    EXPECT_EQ(dataOffset, moof->size + 8);
    EXPECT_EQ(0, std::memcmp(m.sink.file.data() + moof->offset + dataOffset, want[i].data->data(),
                             want[i].data->size()));
  }
}

}  // namespace
