// MP4 reader: files from the muxer, hand-made tables and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "box_walk.h"
#include "mem_sink.h"
#include "mp4mux/mp4demux.h"
#include "mp4mux/mp4h26x.h"
#include "nal_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Open(Mp4Demux& d, const Bytes& file) {
  return Mp4DemuxOpen(&d, MemRead, const_cast<Bytes*>(&file), file.size());
}

// Box helpers for hand-made files.
Bytes Box(const char* type, const Bytes& payload) {
  uint32_t n = static_cast<uint32_t>(payload.size() + 8);
  Bytes b = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n)};
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes U64(uint64_t v) { return Cat({U32(static_cast<uint32_t>(v >> 32)), U32(static_cast<uint32_t>(v))}); }

// A file from the muxer: one H.264 track with a few pictures and an MP3 track.
struct Written {
  Bytes file;
  std::vector<std::pair<uint64_t, uint64_t>> video, audio;  // (offset, size)
};

Written MuxedFile() {
  MemSink sink;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, &sink, MemWrite);
  Mp4H26xWriter v, a;
  Mp4H26xWriteInit(&v, mux, 1920, 1080, 0);
  Mp4AudioWriteInit(&a, mux, 0);
  Bytes sps = MakeSps(0), pps = MakePps(0, 0);
  EXPECT_EQ(Mp4H26xWriteNal(&v, nullptr, 0, 3000), 0);
  for (int i = 0; i < 6; ++i) {
    Bytes frame = i == 0 ? AnnexB({sps, pps, MakeSlice(0x65, 0, 7, 0)})
                         : AnnexB({MakeSlice(0x41, 0, 5, 0, Bytes(10 + i, 0x55))});
    EXPECT_EQ(Mp4H26xWriteNal(&v, frame.data(), static_cast<int32_t>(frame.size()), 3000), 0);
    Bytes mp3(144, static_cast<uint8_t>(i));
    EXPECT_EQ(Mp4MuxPutSample(mux, a.track, mp3.data(), 144, 6480, MP4_SAMPLE_SYNC), 0);
  }
  EXPECT_EQ(Mp4MuxClose(mux), 0);
  Mp4H26xWriteClose(&v);
  Written w;
  w.file = sink.file;
  // Samples alternate video, audio after the first SPS/PPS write.
  for (auto& wr : sink.writes) {
    if (wr.first < 40) continue;
    std::string head(reinterpret_cast<const char*>(sink.file.data() + wr.first + 4), 4);
    if (head == "moov") continue;
    if (wr.second == 144)
      w.audio.emplace_back(wr.first, wr.second);
    else
      w.video.emplace_back(wr.first, wr.second);
  }
  return w;
}

TEST(Mp4Demux, ReadsTheMuxersFiles) {
  Written w = MuxedFile();
  Mp4Demux d;
  ASSERT_EQ(Open(d, w.file), 1);
  ASSERT_EQ(d.trackCount, 2);
  EXPECT_EQ(d.timeScale, 1000u);
  EXPECT_EQ(d.durationLo, 200u);  // 6 x 3000 ticks at 90 kHz
  const Mp4DemuxTrack& v = d.tracks[0];
  EXPECT_EQ(v.objectType, 0x21u);
  EXPECT_EQ(v.handlerType, 0x76696465u);  // "vide"
  EXPECT_EQ(v.timeScale, 90000u);
  EXPECT_EQ(v.durationLo, 18000u);
  EXPECT_EQ(std::string(v.language), "und");
  EXPECT_EQ(v.channelsOrWidth, 320u);
  EXPECT_EQ(v.sampleRateOrHeight, 240u);
  ASSERT_EQ(v.sampleCount, 6u);
  ASSERT_EQ(w.video.size(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    uint32_t bytes = 0, ts = 0, dur = 0;
    uint64_t off = Mp4DemuxFrameOffset(&d, 0, i, &bytes, &ts, &dur);
    EXPECT_EQ(off, w.video[i].first);
    EXPECT_EQ(bytes, w.video[i].second);
    EXPECT_EQ(ts, 3000u * i);
    EXPECT_EQ(dur, 3000u);
    off = Mp4DemuxFrameOffset(&d, 1, i, &bytes, nullptr, nullptr);
    EXPECT_EQ(off, w.audio[i].first);
    EXPECT_EQ(bytes, 144u);
  }
  int n = 0;
  const uint8_t* sps = Mp4DemuxReadSps(&d, 0, 0, &n);
  ASSERT_NE(sps, nullptr);
  EXPECT_EQ(Bytes(sps, sps + n), MakeSps(0));
  const uint8_t* pps = Mp4DemuxReadPps(&d, 0, 0, &n);
  ASSERT_NE(pps, nullptr);
  EXPECT_EQ(Bytes(pps, pps + n), MakePps(0, 0));
  // Indexes outside the tables give nothing.
  EXPECT_EQ(Mp4DemuxReadPps(&d, 0, 1, &n), nullptr);
  EXPECT_EQ(Mp4DemuxReadSps(&d, 1, 0, &n), nullptr);
  EXPECT_EQ(Mp4DemuxReadSps(&d, 2, 0, &n), nullptr);
  EXPECT_EQ(Mp4DemuxReadSps(&d, -1, 0, &n), nullptr);
  uint32_t bytes = 7;
  EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, 6, &bytes, nullptr, nullptr), 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(Mp4DemuxFrameOffset(&d, 5, 0, &bytes, nullptr, nullptr), 0u);
  Mp4DemuxClose(&d);
  EXPECT_EQ(d.trackCount, 0);
}

// A minimal moov around one track's sample table.
Bytes MovieWith(const Bytes& stblChildren, const Bytes& extraMoov = {}) {
  Bytes mdhd = Box("mdhd", Cat({U32(0), U32(0), U32(0), U32(1000), U32(500), U32(0x55C40000)}));
  Bytes hdlr = Box("hdlr", Cat({U32(0), U32(0), {'s', 'o', 'u', 'n'}, Bytes(12, 0), Bytes(1, 0)}));
  Bytes trak = Box("trak", Box("mdia", Cat({mdhd, hdlr, Box("minf", Box("stbl", stblChildren))})));
  return Box("moov", Cat({trak, extraMoov}));
}

TEST(Mp4Demux, OneChunkHoldsEverySample) {
  Bytes stsz = Box("stsz", Cat({U32(0), U32(0), U32(4), U32(10), U32(20), U32(30), U32(40)}));
  Bytes stsc = Box("stsc", Cat({U32(0), U32(1), U32(1), U32(4), U32(1)}));
  Bytes stco = Box("stco", Cat({U32(0), U32(1), U32(1000)}));
  Bytes stts = Box("stts", Cat({U32(0), U32(2), U32(3), U32(100), U32(5), U32(7)}));
  Bytes file = MovieWith(Cat({stts, stsz, stsc, stco}));
  Mp4Demux d;
  ASSERT_EQ(Open(d, file), 1);
  const uint64_t want[] = {1000, 1010, 1030, 1060};
  for (uint32_t k = 0; k < 4; ++k) {
    uint32_t bytes = 0, ts = 0, dur = 0;
    EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, k, &bytes, &ts, &dur), want[k]);
    EXPECT_EQ(bytes, 10u * (k + 1));
    EXPECT_EQ(ts, k < 3 ? 100u * k : 300u);
    EXPECT_EQ(dur, k < 3 ? 100u : 7u);
  }
  // The time table stops at the sample count (the runs promise 8 samples).
  EXPECT_EQ(d.tracks[0].timestamps.size(), 4u);
  EXPECT_EQ(d.tracks[0].handlerType, 0x736F756Eu);
}

TEST(Mp4Demux, ChunkMapWithSeveralEntries) {
  // Chunks of 2, 2, 1, 1 samples.
  Bytes stsz = Box("stsz", Cat({U32(0), U32(5), U32(6)}));
  Bytes stsc = Box("stsc", Cat({U32(0), U32(2), U32(1), U32(2), U32(1), U32(3), U32(1), U32(1)}));
  Bytes stco = Box("stco", Cat({U32(0), U32(4), U32(100), U32(200), U32(300), U32(400)}));
  Bytes file = MovieWith(Cat({stsz, stsc, stco}));
  Mp4Demux d;
  ASSERT_EQ(Open(d, file), 1);
  const uint64_t want[] = {100, 105, 200, 205, 300, 400};
  for (uint32_t k = 0; k < 6; ++k) {
    uint32_t bytes = 0;
    EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, k, &bytes, nullptr, nullptr), want[k]) << k;
    EXPECT_EQ(bytes, 5u);
  }
}

TEST(Mp4Demux, BadBoxSizes) {
  Bytes stsz = Box("stsz", Cat({U32(0), U32(0), U32(1), U32(10)}));
  Bytes good = MovieWith(stsz);
  Bytes five = Cat({U32(5), {'j', 'u', 'n', 'k'}});
  Mp4Demux d;
  // Nested: the open fails.
  EXPECT_EQ(Open(d, MovieWith(stsz, five)), 0);
  EXPECT_EQ(d.trackCount, 0);
  // At the top level the walk ends early; the track found before counts.
  EXPECT_EQ(Open(d, Cat({good, five})), 1);
  EXPECT_EQ(Open(d, Cat({five, good})), 0);
  // A 64-bit size with a high word, or below 16.
  EXPECT_EQ(Open(d, MovieWith(stsz, Cat({U32(1), {'j', 'u', 'n', 'k'}, U64(1ull << 32)}))), 0);
  EXPECT_EQ(Open(d, MovieWith(stsz, Cat({U32(1), {'j', 'u', 'n', 'k'}, U64(12)}))), 0);
  // Too new a version.
  Bytes mvhd2 = Box("mvhd", Cat({U32(0x02000000), Bytes(96, 0)}));
  EXPECT_EQ(Open(d, MovieWith(stsz, mvhd2)), 0);
  // A table box outside any track.
  EXPECT_EQ(Open(d, Cat({Box("moov", Box("stbl", stsz))})), 0);
  // Size 0 runs to the end of the file: inside a container with more of the
  // file behind it, that is more than the parent holds, so it is skipped.
  Bytes runsOn = Cat({U32(0), {'s', 't', 's', 'z'}, U32(0), U32(0), U32(2), U32(7), U32(8)});
  ASSERT_EQ(Open(d, Cat({MovieWith(Cat({stsz, runsOn})), Box("free", Bytes(4, 0))})), 1);
  EXPECT_EQ(d.tracks[0].sampleCount, 1u);
  // At the file's end it is read as the box it is.
  ASSERT_EQ(Open(d, MovieWith(Cat({stsz, runsOn}))), 1);
  EXPECT_EQ(d.tracks[0].sampleCount, 2u);
}

TEST(Mp4Demux, WideChunkOffsets) {
  Bytes stsz = Box("stsz", Cat({U32(0), U32(4), U32(2)}));
  Bytes stsc = Box("stsc", Cat({U32(0), U32(1), U32(1), U32(1), U32(1)}));
  Mp4Demux d;
  Bytes low = Box("co64", Cat({U32(0), U32(2), U64(64), U64(0xFFFFFFF0ull)}));
  ASSERT_EQ(Open(d, MovieWith(Cat({stsz, stsc, low}))), 1);
  uint32_t bytes = 0;
  EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, 1, &bytes, nullptr, nullptr), 0xFFFFFFF0ull);
  Bytes high = Box("co64", Cat({U32(0), U32(2), U64(64), U64(1ull << 32)}));
  EXPECT_EQ(Open(d, MovieWith(Cat({stsz, stsc, high}))), 0);
}

TEST(Mp4Demux, TablesLargerThanTheirBoxEndTheWalk) {
  Mp4Demux d;
  // Counts that promise more entries than the box holds: the table is not
  // taken and no allocation follows the count.
  const Bytes tables[] = {
      Box("stsz", Cat({U32(0), U32(0), U32(0x40000000), U32(1)})),
      Box("stsc", Cat({U32(0), U32(0xFFFFFFFF), U32(1)})),
      Box("stco", Cat({U32(0), U32(0x3FFFFFFF), U32(1)})),
      Box("stts", Cat({U32(0), U32(0x10000000), U32(1)})),
  };
  for (const Bytes& t : tables) {
    if (Open(d, MovieWith(t)) == 1) {
      uint32_t bytes = 0;
      EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, 0, &bytes, nullptr, nullptr), 0u);
      EXPECT_LE(d.tracks[0].sampleSizes.size(), 1u);
    }
  }
  // A constant size: any sample's place is found without walking the ones before it.
  Bytes equal = Box("stsz", Cat({U32(0), U32(2), U32(50)}));
  ASSERT_EQ(Open(d, MovieWith(Cat({equal, Box("stco", Cat({U32(0), U32(1), U32(64)}))}))), 1);
  uint32_t two = 0;
  EXPECT_EQ(Mp4DemuxFrameOffset(&d, 0, 49, &two, nullptr, nullptr), 64u + 2u * 49u);
  EXPECT_EQ(two, 2u);
  // A constant size whose samples cannot fit in the file.
  EXPECT_EQ(Open(d, MovieWith(Box("stsz", Cat({U32(0), U32(100), U32(0xFFFFFFFF)})))), 0);
  // Runs that promise billions of samples stop at the sample count.
  Bytes stsz = Box("stsz", Cat({U32(0), U32(1), U32(3)}));
  Bytes stts = Box("stts", Cat({U32(0), U32(1), U32(0xFFFFFFFF), U32(1)}));
  ASSERT_EQ(Open(d, MovieWith(Cat({stts, stsz}))), 1);
  EXPECT_EQ(d.tracks[0].timestamps.size(), 3u);
}

TEST(Mp4Demux, DeepNestingIsAnError) {
  Bytes inner = Box("free", {});
  for (int i = 0; i < 70; ++i) inner = Box("moov", inner);
  Mp4Demux d;
  EXPECT_EQ(Open(d, Cat({MovieWith(Box("stsz", Cat({U32(0), U32(1), U32(1)}))), inner})), 0);
}

TEST(Mp4Demux, TextTagsAndDescriptors) {
  Bytes data = Box("data", Cat({U32(1), U32(0), {'h', 'e', 'l', 'l', 'o'}}));
  Bytes ilst = Box("ilst", Cat({Box("\xA9nam", data), Box("\xA9" "cmt", data)}));
  Bytes meta = Box("meta", Cat({U32(0), Box("hdlr", Cat({U32(0), U32(0), {'m', 'd', 'i', 'r'}, Bytes(12, 0)})), ilst}));
  Bytes udta = Box("udta", meta);
  // An mp4a entry with an esds carrying a decoder configuration.
  Bytes dsi = {0x12, 0x10};
  Bytes d5 = Cat({{0x05, 0x02}, dsi});
  Bytes d4 = Cat({{0x04, static_cast<uint8_t>(13 + d5.size()), 0x40, 0x15}, Bytes(7, 0), U32(64000), d5});
  Bytes d3 = Cat({{0x03, static_cast<uint8_t>(3 + d4.size()), 0, 1, 0}, d4});
  Bytes esds = Box("esds", Cat({U32(0), d3}));
  Bytes mp4a = Box("mp4a", Cat({Bytes(16, 0), {0, 2}, Bytes(6, 0), U32(44100u << 16), esds}));
  Bytes stsd = Box("stsd", Cat({U32(0), U32(1), mp4a}));
  Bytes file = MovieWith(Cat({stsd, Box("stsz", Cat({U32(0), U32(1), U32(1)}))}), udta);
  Mp4Demux d;
  ASSERT_EQ(Open(d, file), 1);
  EXPECT_EQ(d.title, "hello");
  EXPECT_EQ(d.comment, "hello");
  EXPECT_FALSE(d.hasTag[1]);
  const Mp4DemuxTrack& t = d.tracks[0];
  EXPECT_EQ(t.objectType, 0x40u);
  EXPECT_EQ(t.streamType, 0x15u >> 2);
  EXPECT_EQ(t.avgBitrate, 64000u);
  EXPECT_EQ(t.dsi, dsi);
  EXPECT_EQ(t.channelsOrWidth, 2u);
  EXPECT_EQ(t.sampleRateOrHeight, 44100u);
  int n = 0;
  EXPECT_EQ(Mp4DemuxReadSps(&d, 0, 0, &n), nullptr);  // not an avcC track
}

TEST(Mp4Demux, DamagedCopiesNeverReadOutside) {
  Written w = MuxedFile();
  Mp4Demux d;
  // Every cut of the file.
  for (size_t len = 0; len < w.file.size(); len += 7) {
    Bytes cut(w.file.begin(), w.file.begin() + len);
    if (Open(d, cut)) {
      for (int t = 0; t < d.trackCount; ++t)
        for (uint32_t s = 0; s < 8; ++s) {
          uint32_t bytes = 0;
          Mp4DemuxFrameOffset(&d, t, s, &bytes, nullptr, nullptr);
        }
    }
  }
  // Random damage to the index.
  std::mt19937 rng(1234);
  const auto boxes = WalkBoxes(w.file);
  const TBox* moov = FindBox(boxes, "moov");
  ASSERT_NE(moov, nullptr);
  for (int round = 0; round < 400; ++round) {
    Bytes f = w.file;
    for (int k = 0; k < 4; ++k) {
      size_t at = moov->offset + rng() % moov->size;
      f[at] = static_cast<uint8_t>(rng());
    }
    if (Open(d, f)) {
      for (int t = 0; t < d.trackCount; ++t)
        for (uint32_t s = 0; s < 8; ++s) {
          uint32_t bytes = 0;
          uint64_t off = Mp4DemuxFrameOffset(&d, t, s, &bytes, nullptr, nullptr);
          (void)off;
          int n = 0;
          Mp4DemuxReadSps(&d, t, 0, &n);
          Mp4DemuxReadPps(&d, t, 0, &n);
        }
    }
  }
  Mp4DemuxClose(&d);
}

}  // namespace
