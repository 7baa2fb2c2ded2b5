// MP4 muxer: sample tables per track, the index (moov) and the three write
// modes (the export's, sequential and fragmented).
#include "mp4mux/mp4mux.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitio.h"

namespace {

// Position of the media-data header in the mode that is neither sequential nor fragmented. It sits
// right after the 24-byte ftyp box written at open. Sixteen bytes are kept there so that close can
// write either a free box plus a 32-bit mdat header, or a single 64-bit mdat header.
constexpr uint64_t kMdatHeaderPos = 24;

// Box writer over one buffer whose size was estimated up front; running past
// it marks the result bad instead of writing outside.
class BoxBuf {
 public:
  // The buffer is not owned; the caller allocates and frees it. Writing starts at offset zero.
  BoxBuf(uint8_t* buf, size_t cap) : m_pBuf(buf), m_nCap(cap) {}
  // Each writer emits the low n bytes of v, most significant first, so higher bits passed to U8,
  // U16 or U24 are dropped.
  void U8(uint32_t v) { Put(v, 1); }
  void U16(uint32_t v) { Put(v, 2); }
  void U24(uint32_t v) { Put(v, 3); }
  void U32(uint32_t v) { Put(v, 4); }
  // A 64-bit value goes out as its high word, then its low word.
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v >> 32));
    U32(static_cast<uint32_t>(v));
  }
  // Zeros are written one byte at a time, so each byte goes through the bounds check in Bytes.
  void Zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) U8(0);
  }
  void Bytes(const void* p, size_t n) {
    // The check is written as n > cap - pos so that it cannot overflow. Position only grows when
    // the write fits, so it never passes capacity and the subtraction cannot wrap. Once the bad
    // flag is set it stays set, and callers test Bad() only after the whole tree is built.
    if (n > m_nCap - m_nPos) {
      m_bBad = true;
      return;
    }
    if (n) std::memcpy(m_pBuf + m_nPos, p, n);
    m_nPos += n;
  }
  void Type(const char* t) { Bytes(t, 4); }
  // Writes a zero size and the four-character type, then returns the box's start offset for End.
  // Begin and End pairs must nest like brackets, with inner boxes closed first.
  size_t Begin(const char* type) {
    size_t at = m_nPos;
    U32(0);
    Type(type);
    return at;
  }
  // Example: BeginFull("tkhd", 0, 7) writes 00 00 00 00 't' 'k' 'h' 'd' 00 00 00 07. The size is
  // filled in later by End.
  size_t BeginFull(const char* type, uint32_t version, uint32_t flags) {
    size_t at = Begin(type);
    U8(version);
    U24(flags);
    return at;
  }
  // The stored size counts from the box start to the current position, its own 8-byte header
  // included. It is skipped once the buffer is bad, because that result is thrown away.
  void End(size_t at) {
    if (m_bBad) return;
    uint32_t size = static_cast<uint32_t>(m_nPos - at);
    m_pBuf[at] = static_cast<uint8_t>(size >> 24);
    m_pBuf[at + 1] = static_cast<uint8_t>(size >> 16);
    m_pBuf[at + 2] = static_cast<uint8_t>(size >> 8);
    m_pBuf[at + 3] = static_cast<uint8_t>(size);
  }
  // Overwrites a 4-byte field written earlier, such as a count that is only known after its
  // entries. It does nothing unless all four bytes already lie inside the written part.
  void PatchU32(size_t at, uint32_t v) {
    if (m_bBad || at + 4 > m_nPos) return;
    for (int i = 0; i < 4; ++i) m_pBuf[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  size_t Size() const { return m_nPos; }
  bool Bad() const { return m_bBad; }

 private:
  // Example: v = 0x0102 with n = 2 gives the bytes 01 02.
  void Put(uint32_t v, int n) {
    uint8_t b[4];
    for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    Bytes(b, n);
  }
  uint8_t* m_pBuf;
  size_t m_nCap;
  size_t m_nPos = 0;
  bool m_bBad = false;
};

// Tracks are stored as raw Mp4Track structs packed in a byte vector. Null is returned for a null
// mux or for an index that is negative or past the end. Adding a track may move the vector, so
// pointers returned here must not be kept across Mp4MuxAddTrack.
Mp4Track* TrackAt(Mp4Mux* mux, int track) {
  if (!mux || track < 0) return nullptr;
  size_t count = mux->tracks.used / sizeof(Mp4Track);
  if (static_cast<size_t>(track) >= count) return nullptr;
  return reinterpret_cast<Mp4Track*>(mux->tracks.data) + track;
}

// Unlike TrackAt, this does not check for a null mux.
size_t TrackCount(const Mp4Mux* mux) { return mux->tracks.used / sizeof(Mp4Track); }

// Sample records are packed in the track's samples byte vector in the order they were put.
size_t SampleCount(const Mp4Track* t) { return t->samples.used / sizeof(Mp4SampleRec); }

Mp4SampleRec* Samples(const Mp4Track* t) { return reinterpret_cast<Mp4SampleRec*>(t->samples.data); }

// Big-endian store for the raw mdat header that close builds outside BoxBuf.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The callback takes a 32-bit signed count: a larger range is refused rather
// than handed over as a negative count.
int Write(Mp4Mux* mux, uint64_t offset, const void* data, size_t count) {
  if (count > static_cast<size_t>(INT32_MAX)) return MP4_ERR_ARGS;
  return mux->write(offset, data, static_cast<int32_t>(count), mux->token);
}

// Whether a parameter-set list holds an entry of these bytes.
bool HasParamSet(const Mp4ByteVec* list, const void* data, size_t count) {
  // Each entry is a 2-byte big-endian length followed by that many bytes. avcC and hvcC use the
  // same layout per set, so whole lists are copied into those boxes as they are. The walk stops at
  // a trailing header that has no room for its length.
  size_t pos = 0;
  while (pos + 2 <= list->used) {
    size_t len = (static_cast<size_t>(list->data[pos]) << 8) | list->data[pos + 1];
    // An empty entry matches empty data without calling memcmp, because data may then be null.
    if (len == count && pos + 2 + len <= list->used &&
        (len == 0 || std::memcmp(list->data + pos + 2, data, len) == 0))
      return true;
    pos += 2 + len;
  }
  return false;
}

// Adds an entry to a parameter-set list unless an equal one is present.
int AddParamSet(Mp4ByteVec* list, const void* data, int32_t count) {
  // The limit of 0xFFFF comes from the 16-bit length prefix.
  if (count < 0 || count > 0xFFFF || (!data && count > 0)) return MP4_ERR_ARGS;
  if (HasParamSet(list, data, static_cast<size_t>(count))) return MP4_OK;
  uint8_t hdr[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  if (!Mp4VecAppend(list, hdr, 2)) return MP4_ERR_NOMEM;
  // If the body cannot be appended, the 2-byte header just added is dropped so the list keeps its
  // layout.
  if (count && !Mp4VecAppend(list, data, count)) {
    list->used -= 2;
    return MP4_ERR_NOMEM;
  }
  return MP4_OK;
}

// Counts one entry per length header it walks over. AddParamSet only adds whole entries, so for
// lists built by it this is the number of sets.
int ParamSetCount(const Mp4ByteVec* list) {
  int n = 0;
  size_t pos = 0;
  while (pos + 2 <= list->used) {
    size_t len = (static_cast<size_t>(list->data[pos]) << 8) | list->data[pos + 1];
    pos += 2 + len;
    ++n;
  }
  return n;
}

// First entry of a parameter-set list, or none.
const uint8_t* FirstParamSet(const Mp4ByteVec* list, size_t* len) {
  // Returns the bytes after the first length prefix and sets len to their length. Null means the
  // list is empty or its first entry is cut short.
  if (list->used < 2) return nullptr;
  size_t n = (static_cast<size_t>(list->data[0]) << 8) | list->data[1];
  if (2 + n > list->used) return nullptr;
  *len = n;
  return list->data + 2;
}

// The sum is kept in 32 bits and wraps if the durations add up past that.
uint32_t TotalDuration(const Mp4Track* t) {
  uint32_t sum = 0;
  const Mp4SampleRec* s = Samples(t);
  for (size_t i = 0, n = SampleCount(t); i < n; ++i) sum += s[i].duration;
  return sum;
}

// Converts to milliseconds by dividing by timeScale/1000, with the divisor truncated. Example:
// timeScale 90000 gives a divisor of 90, so 900000 ticks become 10000 ms. For a timeScale under
// 2000 the divisor is 1 and the tick sum is returned as it is.
uint32_t DurationMs(const Mp4Track* t) {
  uint32_t div = t->desc.timeScale / 1000;
  if (div < 2) div = 1;
  return TotalDuration(t) / div;
}

// Identity transformation matrix in the fixed-point form used by tkhd and mvhd.
void WriteMatrix(BoxBuf& b) {
  const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) b.U32(v);
}

// Display size of a video track: from its first SPS, else as given.
void VideoSize(const Mp4Track* t, int32_t* w, int32_t* h) {
  *w = t->desc.width;
  *h = t->desc.height;
  // Sizes parsed from the SPS replace the given ones only when parsing succeeds and both fit the
  // 16-bit fields of the sample entry.
  size_t len = 0;
  const uint8_t* sps = FirstParamSet(&t->sps, &len);
  if (!sps) return;
  int32_t sw = 0, sh = 0;
  bool ok = t->desc.objectType == MP4_OBJ_HEVC ? Mp4H265SpsSize(sps, len, &sw, &sh)
                                                : Mp4H264SpsSize(sps, len, &sw, &sh);
  if (ok && sw > 0 && sh > 0 && sw <= 0xFFFF && sh <= 0xFFFF) {
    *w = sw;
    *h = sh;
  }
}

// Descriptor lengths are written in 7-bit groups, most significant first,
// the high bit set on every byte but the last: the form readers expect
// (a run of 0xFF bytes per 127 would be read as a far larger length).
size_t DescriptorLengthSize(size_t len) {
  // Example: len 200 needs 2 bytes. WriteDescriptorLength then writes 0x81 (200>>7 = 1, with the
  // high bit set) and 0x48 (200 & 0x7F = 72).
  size_t n = 1;
  while (len > 127) {
    len >>= 7;
    ++n;
  }
  return n;
}

void WriteDescriptorLength(BoxBuf& b, size_t len) {
  for (size_t i = DescriptorLengthSize(len); i > 1; --i)
    b.U8(static_cast<uint32_t>(((len >> (7 * (i - 1))) & 0x7F) | 0x80));
  b.U8(static_cast<uint32_t>(len & 0x7F));
}

// Descriptor lengths come before their contents, so sizes are worked out from the inside out. The
// decoder-specific info is the whole sps vector, stored raw by Mp4MuxSetDsi. The 13 bytes of d4
// are object type 1, stream type 1, buffer size 3 and two 4-byte bitrates; the 3 bytes of d3 are
// the ES id 2 and flags 1. Example: 2 DSI bytes give d5 = 4, d4len = 17, d4 = 19 and d3len = 22.
void WriteEsds(BoxBuf& b, const Mp4Track* t) {
  bool audio = t->desc.mediaKind == MP4_MEDIA_AUDIO;
  size_t dsi = t->sps.used;
  size_t d5 = 1 + DescriptorLengthSize(dsi) + dsi;
  size_t d4len = 13 + d5;
  size_t d4 = 1 + DescriptorLengthSize(d4len) + d4len;
  size_t d3len = 3 + d4;
  size_t at = b.BeginFull("esds", 0, 0);
  b.U8(0x03);
  WriteDescriptorLength(b, d3len);
  b.U16(0);
  b.U8(0);
  b.U8(0x04);
  WriteDescriptorLength(b, d4len);
  b.U8(audio ? 0x40 : 0xD0);
  b.U8(audio ? 0x14 : 0x80);
  b.U24(static_cast<uint32_t>(t->desc.width) * 768u);
  b.U32(0);
  b.U32(0);
  b.U8(0x05);
  WriteDescriptorLength(b, dsi);
  b.Bytes(t->sps.data, dsi);
  b.End(at);
}

void WriteSampleEntry(BoxBuf& b, const Mp4Track* t) {
  const Mp4TrackDesc& d = t->desc;
  if (d.mediaKind == MP4_MEDIA_VIDEO) {
    bool hevc = d.objectType == MP4_OBJ_HEVC;
    int32_t w, h;
    VideoSize(t, &w, &h);
    size_t at = b.Begin(hevc ? "hvc1" : "avc1");
    // Visual sample entry fields, in order: reserved bytes, data reference index 1, pre-defined
    // zeros, width and height, resolutions in 16.16 fixed point, reserved, frame count 1, a
    // 32-byte empty compressor name, depth, and pre-defined -1.
    b.Zeros(6);
    b.U16(1);
    b.Zeros(16);
    b.U16(static_cast<uint32_t>(w));
    b.U16(static_cast<uint32_t>(h));
    b.U32(0x00480000);
    b.U32(0x00480000);
    b.U32(0);
    b.U16(1);
    b.Zeros(32);
    b.U16(0x0018);
    b.U16(0xFFFF);
    if (hevc) {
      static const uint8_t kFixed[23] = {0x01, 0x01, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0xF0, 0x00, 0xFC, 0xFC, 0xF8, 0xF8, 0, 0, 0x03, 0x03};
      // After the fixed header, hvcC holds three arrays (VPS, SPS, PPS). Each has a type byte and
      // a 16-bit count, followed by the list's length-prefixed entries copied as they are.
      size_t c = b.Begin("hvcC");
      b.Bytes(kFixed, sizeof kFixed);
      b.U8(0xA0);
      b.U16(static_cast<uint32_t>(ParamSetCount(&t->vps)));
      b.Bytes(t->vps.data, t->vps.used);
      b.U8(0xA1);
      b.U16(static_cast<uint32_t>(ParamSetCount(&t->sps)));
      b.Bytes(t->sps.data, t->sps.used);
      b.U8(0xA2);
      b.U16(static_cast<uint32_t>(ParamSetCount(&t->pps)));
      b.Bytes(t->pps.data, t->pps.used);
      b.End(c);
    } else {
      size_t c = b.Begin("avcC");
      b.U8(1);
      size_t len = 0;
      // Profile, compatibility and level are copied from bytes 1 to 3 of the first SPS, after its
      // NAL header byte. Zeros are written when there is no SPS or it is too short.
      const uint8_t* sps = FirstParamSet(&t->sps, &len);
      for (size_t i = 1; i <= 3; ++i) b.U8(sps && len > i ? sps[i] : 0);
      b.U8(0xFF);
      // The SPS count shares its byte with three set bits; AvcListFull keeps it at 31 or less, and
      // the mask keeps it in its 5 bits.
      b.U8(0xE0 | (static_cast<uint32_t>(ParamSetCount(&t->sps)) & 0x1F));
      b.Bytes(t->sps.data, t->sps.used);
      b.U8(static_cast<uint32_t>(ParamSetCount(&t->pps)));
      b.Bytes(t->pps.data, t->pps.used);
      b.End(c);
    }
    b.End(at);
    return;
  }
  const char* type = d.mediaKind == MP4_MEDIA_PRIVATE ? "mp4s"
                     : d.objectType == MP4_OBJ_MP3    ? ".mp2"
                                                      : "mp4a";
  size_t at = b.Begin(type);
  b.Zeros(6);
  b.U16(1);
  // Audio fields: channel count from desc.width, a sample size of 16, then the sample rate in the
  // upper half of a 16.16 value. Only the low 16 bits of timeScale are kept, so 48000 is stored as
  // 48000 << 16.
  if (d.mediaKind == MP4_MEDIA_AUDIO) {
    b.Zeros(8);
    b.U16(static_cast<uint32_t>(d.width));
    b.U16(16);
    b.U16(0);
    b.U16(0);
    b.U32((d.timeScale & 0xFFFF) << 16);
  }
  if (t->sps.used) WriteEsds(b, t);
  b.End(at);
}

// In fragmented mode the sample tables are written empty and the durations are zero, because the
// samples are described in fragments instead.
void WriteTrak(BoxBuf& b, const Mp4Mux* mux, const Mp4Track* t, uint32_t trackId) {
  const Mp4TrackDesc& d = t->desc;
  bool frag = mux->fragmented != 0;
  size_t n = frag ? 0 : SampleCount(t);
  const Mp4SampleRec* s = Samples(t);
  uint32_t total = frag ? 0 : TotalDuration(t);
  uint32_t ms = frag ? 0 : DurationMs(t);

  size_t trak = b.Begin("trak");
  // The duration is in milliseconds, which matches the timescale of 1000 that mvhd declares.
  size_t tkhd = b.BeginFull("tkhd", 0, 7);
  b.U32(0);
  b.U32(0);
  b.U32(trackId);
  b.U32(0);
  b.U32(ms);
  b.Zeros(8);
  b.U16(0);
  b.U16(0);
  b.U16(0x0100);
  b.U16(0);
  WriteMatrix(b);
  if (d.mediaKind == MP4_MEDIA_VIDEO) {
    int32_t w, h;
    VideoSize(t, &w, &h);
    b.U32(static_cast<uint32_t>(w) << 16);
    b.U32(static_cast<uint32_t>(h) << 16);
  } else {
    b.U32(0);
    b.U32(0);
  }
  b.End(tkhd);

  size_t mdia = b.Begin("mdia");
  size_t mdhd = b.BeginFull("mdhd", 0, 0);
  b.U32(0);
  b.U32(0);
  b.U32(d.timeScale);
  b.U32(total);
  // Packs three 5-bit codes, keeping the low 5 bits of each character. Example: "und" gives 0x15,
  // 0x0E and 0x04, which pack to 0x55C4.
  b.U16(((d.language[0] & 0x1F) << 10) | ((d.language[1] & 0x1F) << 5) | (d.language[2] & 0x1F));
  b.U16(0);
  b.End(mdhd);

  size_t hdlr = b.BeginFull("hdlr", 0, 0);
  b.U32(0);
  // The handler name is written with its terminating zero (13 bytes). Tracks that are neither
  // audio nor video get four zero bytes.
  b.Type(d.mediaKind == MP4_MEDIA_AUDIO ? "soun" : d.mediaKind == MP4_MEDIA_VIDEO ? "vide" : "gesm");
  b.Zeros(12);
  if (d.mediaKind == MP4_MEDIA_AUDIO)
    b.Bytes("SoundHandler", 13);
  else if (d.mediaKind == MP4_MEDIA_VIDEO)
    b.Bytes("VideoHandler", 13);
  else
    b.Zeros(4);
  b.End(hdlr);

  size_t minf = b.Begin("minf");
  if (d.mediaKind == MP4_MEDIA_AUDIO) {
    size_t smhd = b.BeginFull("smhd", 0, 0);
    b.U16(0);
    b.U16(0);
    b.End(smhd);
  } else if (d.mediaKind == MP4_MEDIA_VIDEO) {
    size_t vmhd = b.BeginFull("vmhd", 0, 1);
    b.U16(0);
    b.U16(0);
    b.U16(0);
    b.U16(0);
    b.End(vmhd);
  }
  size_t dinf = b.Begin("dinf");
  size_t dref = b.BeginFull("dref", 0, 0);
  b.U32(1);
  // Flag 1 marks the media data as being in this same file, so the url box has no location string.
  size_t url = b.BeginFull("url ", 0, 1);
  b.End(url);
  b.End(dref);
  b.End(dinf);

  size_t stbl = b.Begin("stbl");
  size_t stsd = b.BeginFull("stsd", 0, 0);
  b.U32(1);
  WriteSampleEntry(b, t);
  b.End(stsd);

  // Run-length table of durations. Example: durations 10, 10, 10, 20 give two entries, (3, 10) and
  // (1, 20). The entry count is not known until the loop ends, so it is patched in afterwards.
  size_t stts = b.BeginFull("stts", 0, 0);
  size_t countAt = b.Size();
  b.U32(0);
  uint32_t runs = 0;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && s[j].duration == s[i].duration) ++j;
    b.U32(static_cast<uint32_t>(j - i));
    b.U32(s[i].duration);
    ++runs;
    i = j;
  }
  b.End(stts);
  b.PatchU32(countAt, runs);

  // One sample per chunk for every chunk, so stco can give each sample's own offset. Fragmented
  // mode writes zero entries.
  size_t stsc = b.BeginFull("stsc", 0, 0);
  if (frag) {
    b.U32(0);
  } else {
    b.U32(1);
    b.U32(1);
    b.U32(1);
    b.U32(1);
  }
  b.End(stsc);

  // A default size of 0 means a size follows for each sample; each size is cut to 32 bits.
  size_t stsz = b.BeginFull("stsz", 0, 0);
  b.U32(0);
  b.U32(static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) b.U32(static_cast<uint32_t>(s[i].size));
  b.End(stsz);

  // Within a track, offsets are assigned in write order, so the last one is the largest. It alone
  // decides between 32-bit and 64-bit offsets.
  bool wide = n > 0 && s[n - 1].offset > 0xFFFFFFFFull;
  size_t stco = b.BeginFull(wide ? "co64" : "stco", 0, 0);
  b.U32(static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    if (wide)
      b.U64(s[i].offset);
    else
      b.U32(static_cast<uint32_t>(s[i].offset));
  }
  b.End(stco);

  // stss is left out when every sample is a sync sample, which readers take to mean that all
  // samples are sync. Its sample numbers are 1-based.
  size_t sync = 0;
  for (size_t i = 0; i < n; ++i) sync += s[i].randomAccess ? 1 : 0;
  if (sync != n) {
    size_t stss = b.BeginFull("stss", 0, 0);
    b.U32(static_cast<uint32_t>(sync));
    for (size_t i = 0; i < n; ++i)
      if (s[i].randomAccess) b.U32(static_cast<uint32_t>(i + 1));
    b.End(stss);
  }
  b.End(stbl);
  b.End(minf);
  b.End(mdia);
  b.End(trak);
}

// This is only an estimate: if the real index is larger, BoxBuf marks the buffer bad and
// BuildIndex reports MP4_ERR_NOMEM rather than writing past it.
size_t IndexEstimate(const Mp4Mux* mux) {
  size_t est = 256;
  if (mux->comment) est += std::strlen(mux->comment) + 128;
  const Mp4Track* t = reinterpret_cast<const Mp4Track*>(mux->tracks.data);
  for (size_t i = 0, n = TrackCount(mux); i < n; ++i)
    est += 512 + t[i].samples.used * 32 / 24 + t[i].sps.used + t[i].pps.used + t[i].vps.used;
  return est;
}

// Builds the whole index in one buffer (freed by the caller).
int BuildIndex(Mp4Mux* mux, uint8_t** out, size_t* outSize) {
  // Box order: mvhd, a trak for each track, an optional udta comment, then mvex in fragmented
  // mode. Track IDs are index + 1 even when empty tracks are skipped, which keeps them equal to
  // the IDs used in tfhd and trex.
  size_t cap = IndexEstimate(mux);
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(cap));
  if (!buf) return MP4_ERR_NOMEM;
  BoxBuf b(buf, cap);
  size_t ntracks = TrackCount(mux);
  const Mp4Track* tracks = reinterpret_cast<const Mp4Track*>(mux->tracks.data);

  size_t moov = b.Begin("moov");
  size_t mvhd = b.BeginFull("mvhd", 0, 0);
  b.U32(0);
  b.U32(0);
  // Movie timescale 1000, with the duration taken from the first track only.
  if (ntracks > 0) {
    b.U32(1000);
    b.U32(mux->fragmented ? 0 : DurationMs(&tracks[0]));
  }
  b.U32(0x00010000);
  b.U16(0x0100);
  b.U16(0);
  b.Zeros(8);
  WriteMatrix(b);
  b.Zeros(24);
  // The next free track ID.
  b.U32(static_cast<uint32_t>(ntracks + 1));
  b.End(mvhd);

  for (size_t i = 0; i < ntracks; ++i) {
    // In the non-fragmented modes, tracks without samples are skipped. In fragmented mode every
    // track is written, since its tables are empty anyway.
    if (!mux->fragmented && SampleCount(&tracks[i]) == 0) continue;
    WriteTrak(b, mux, &tracks[i], static_cast<uint32_t>(i + 1));
  }

  if (mux->comment) {
    size_t udta = b.Begin("udta");
    size_t meta = b.BeginFull("meta", 0, 0);
    size_t hdlr = b.BeginFull("hdlr", 0, 0);
    b.U32(0);
    b.Type("mdir");
    b.Zeros(16);
    b.End(hdlr);
    size_t ilst = b.Begin("ilst");
    // A four-byte item type whose first byte is 0xA9.
    const char cmt[4] = {static_cast<char>(0xA9), 'c', 'm', 't'};
    size_t item = b.Begin(cmt);
    size_t data = b.Begin("data");
    // Type indicator 1 and locale 0, then the comment including its terminating zero.
    b.U32(1);
    b.U32(0);
    b.Bytes(mux->comment, std::strlen(mux->comment) + 1);
    b.End(data);
    b.End(item);
    b.End(ilst);
    b.End(meta);
    b.End(udta);
  }

  if (mux->fragmented) {
    size_t mvex = b.Begin("mvex");
    size_t mehd = b.BeginFull("mehd", 0, 0);
    // The fragment duration is track 0's total at the time the index is built, which is before the
    // samples sent later as fragments.
    b.U32(ntracks > 0 ? TotalDuration(&tracks[0]) : 0);
    b.End(mehd);
    for (size_t i = 0; i < ntracks; ++i) {
      // Per-track defaults: sample description index 1, with zero duration, size and flags.
      size_t trex = b.BeginFull("trex", 0, 0);
      b.U32(static_cast<uint32_t>(i + 1));
      b.U32(1);
      b.U32(0);
      b.U32(0);
      b.U32(0);
      b.End(trex);
    }
    b.End(mvex);
  }
  b.End(moov);

  // An overrun of the estimate is reported as out of memory, and the buffer is freed.
  if (b.Bad()) {
    std::free(buf);
    return MP4_ERR_NOMEM;
  }
  *out = buf;
  *outSize = b.Size();
  return MP4_OK;
}

// Takes ownership of buf and frees it whether or not the write succeeds. writePos only advances on
// success.
int WriteIndexAt(Mp4Mux* mux, uint8_t* buf, size_t size) {
  int rc = Write(mux, mux->writePos, buf, size);
  if (rc == 0) mux->writePos += size;
  std::free(buf);
  return rc;
}

int WriteIndex(Mp4Mux* mux) {
  uint8_t* buf = nullptr;
  size_t size = 0;
  int rc = BuildIndex(mux, &buf, &size);
  if (rc != 0) return rc;
  return WriteIndexAt(mux, buf, size);
}

// Writes one kept-back sample: as its own mdat box (sequential mode) or as
// one movie fragment (fragmented mode).
int WriteHeldSample(Mp4Mux* mux, int track, Mp4SampleRec* rec, const uint8_t* data, uint64_t bytes) {
  // Refused up front because the mdat size, trun fields and the callback count are all 32-bit.
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return MP4_ERR_ARGS;
  Mp4Track* t = TrackAt(mux, track);
  uint8_t hdr[128];
  BoxBuf b(hdr, sizeof hdr);
  if (mux->fragmented) {
    bool video = t->desc.mediaKind == MP4_MEDIA_VIDEO;
    bool audio = t->desc.mediaKind == MP4_MEDIA_AUDIO;
    // Audio trun entries carry only the size. Other tracks carry duration and size, plus
    // first-sample flags when the sample is sync. trunSize is a 20-byte fixed part (full header
    // 12, count 4, data offset 4) plus 4 bytes for each of those fields.
    uint32_t trunFlags = audio ? 0x000201 : rec->randomAccess ? 0x000305 : 0x000301;
    size_t trunSize = 20 + (audio ? 4 : rec->randomAccess ? 12 : 8);
    // moofSize adds the moof header 8, mfhd 16, traf header 8, tfhd 20 (full header, track ID and
    // one default) and trun. The data offset of moofSize + 8 is counted from the moof start, which
    // the 0x020000 tfhd flag selects. It points just past the 8-byte mdat header.
    size_t moofSize = 8 + 16 + 8 + 20 + trunSize;
    size_t moof = b.Begin("moof");
    size_t mfhd = b.BeginFull("mfhd", 0, 0);
    // Fragment sequence numbers start at 1.
    b.U32(static_cast<uint32_t>(mux->fragmentCount + 1));
    b.End(mfhd);
    size_t traf = b.Begin("traf");
    // Video gets default sample flags, which the first-sample flags of a sync sample override.
    // Other tracks get a default duration taken from this sample.
    size_t tfhd = b.BeginFull("tfhd", 0, video ? 0x020020 : 0x020008);
    b.U32(static_cast<uint32_t>(track + 1));
    b.U32(video ? 0x01010000 : rec->duration);
    b.End(tfhd);
    size_t trun = b.BeginFull("trun", 0, trunFlags);
    b.U32(1);
    b.U32(static_cast<uint32_t>(moofSize + 8));
    if (audio) {
      b.U32(static_cast<uint32_t>(bytes));
    } else {
      if (rec->randomAccess) b.U32(0x02000000);
      b.U32(rec->duration);
      b.U32(static_cast<uint32_t>(bytes));
    }
    b.End(trun);
    b.End(traf);
    b.End(moof);
  }
  // In sequential mode the header buffer holds only this 8-byte mdat header.
  b.U32(static_cast<uint32_t>(bytes + 8));
  b.Type("mdat");
  int rc = Write(mux, mux->writePos, hdr, b.Size());
  if (rc != 0) return rc;
  // The record's offset is reset to where the bytes actually land, replacing the position noted
  // when the sample was put.
  uint64_t dataPos = mux->writePos + b.Size();
  rc = Write(mux, dataPos, data, bytes);
  if (rc != 0) return rc;
  rec->offset = dataPos;
  rec->size = bytes;
  mux->writePos = dataPos + bytes;
  if (mux->fragmented) ++mux->fragmentCount;
  return MP4_OK;
}

// Writes the track's kept-back samples in order; with keepLast the last one
// stays kept back (more bytes of it may follow).
int FlushPending(Mp4Mux* mux, int track, bool keepLast = false) {
  // The held samples are the last held records of the track, and pending holds their bytes back to
  // back in the same order. Example: with 5 records and held = 2, records 3 and 4 are written,
  // taking their bytes from pending at 0 and at the size of record 3.
  Mp4Track* t = TrackAt(mux, track);
  size_t n = SampleCount(t);
  size_t held = std::min(t->held, n);
  // With nothing to write, pending is cleared unless the caller wants the last sample kept.
  if (n == 0 || t->pending.used == 0 || held == 0) {
    if (!keepLast) {
      t->pending.used = 0;
      t->held = 0;
    }
    return MP4_OK;
  }
  size_t count = keepLast ? held - 1 : held;
  uint64_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    Mp4SampleRec* rec = &Samples(t)[n - held + i];
    uint64_t bytes = rec->size;
    // A record larger than the bytes left in pending is refused before anything is written for it.
    if (bytes > t->pending.used - at) return MP4_ERR_ARGS;
    int rc = WriteHeldSample(mux, track, rec, t->pending.data + at, bytes);
    if (rc != 0) return rc;
    at += bytes;
  }
  // Written bytes are dropped from the front, so any sample still held starts again at offset 0.
  if (at > 0) std::memmove(t->pending.data, t->pending.data + at, t->pending.used - at);
  t->pending.used -= at;
  t->held -= count;
  return MP4_OK;
}

// Fragmented mode writes its index once, before the first fragment: every
// video track needs its parameter sets by then.
bool VideoConfigsReady(Mp4Mux* mux) {
  // Tracks that are not video never hold up the index. HEVC also needs a VPS.
  Mp4Track* tracks = reinterpret_cast<Mp4Track*>(mux->tracks.data);
  for (size_t i = 0; i < TrackCount(mux); ++i) {
    const Mp4Track& t = tracks[i];
    if (t.desc.mediaKind != MP4_MEDIA_VIDEO) continue;
    if (!t.sps.used || !t.pps.used) return false;
    if (t.desc.objectType == MP4_OBJ_HEVC && !t.vps.used) return false;
  }
  return true;
}

// Bytes a fragmented file may keep back while a video track's parameter sets
// are still missing.
constexpr uint64_t kMaxHeldBytes = uint64_t(64) << 20;

// The member pointer picks which parameter-set list of the track receives the entry.
int SetParam(Mp4Mux* mux, int track, const void* data, int32_t count, Mp4ByteVec Mp4Track::*list) {
  Mp4Track* t = TrackAt(mux, track);
  if (!t || !data || count < 0) return MP4_ERR_ARGS;
  return AddParamSet(&(t->*list), data, count);
}

void FreeTrack(Mp4Track* t) {
  Mp4VecReset(&t->samples);
  Mp4VecReset(&t->pending);
  Mp4VecReset(&t->sps);
  Mp4VecReset(&t->pps);
  Mp4VecReset(&t->vps);
}

}  // namespace

// If malloc fails, data stays null and capacity stays 0. Callers that need the memory check data.
void Mp4VecInit(Mp4ByteVec* v, size_t capacity) {
  v->used = 0;
  v->capacity = 0;
  v->data = nullptr;
  if (capacity) {
    v->data = static_cast<uint8_t*>(std::malloc(capacity));
    if (v->data) v->capacity = capacity;
  }
}

// The first allocation is 2n + 1024. Later growth doubles capacity and adds 1024, or takes
// capacity + n + 1024 when doubling is not enough. Example: capacity 1024, used 1000, appending
// 5000 gives 3072 first, which is too small, so 7048. If realloc fails, the old block is kept
// unchanged.
bool Mp4VecAppend(Mp4ByteVec* v, const void* data, size_t n) {
  if (n > v->capacity - v->used) {
    size_t cap;
    if (!v->data || v->capacity == 0) {
      cap = 2 * n + 1024;
    } else {
      cap = 2 * v->capacity + 1024;
      if (cap - v->used < n) cap = v->capacity + n + 1024;
    }
    if (cap < n) return false;  // size overflow
    uint8_t* p = static_cast<uint8_t*>(std::realloc(v->data, cap));
    if (!p) return false;
    v->data = p;
    v->capacity = cap;
  }
  if (n) std::memcpy(v->data + v->used, data, n);
  v->used += n;
  return true;
}

// Frees the data and clears all fields, so the vector can be appended to again.
void Mp4VecReset(Mp4ByteVec* v) {
  std::free(v->data);
  v->data = nullptr;
  v->used = 0;
  v->capacity = 0;
}

// The ftyp box is written at offset 0 before anything is allocated, and writePos then marks the
// end of everything written. Fragmented mode implies sequential. In the remaining mode, 8 bytes go
// to the mdat header position as a placeholder, and media data starts 16 bytes later, at 40.
Mp4Mux* Mp4MuxOpen(int sequential, int fragmented, void* token, Mp4WriteCallback write) {
  if (!write) return nullptr;
  static const uint8_t kFtyp[24] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2',
                                    0, 0, 0, 0,    'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
  if (write(0, kFtyp, sizeof kFtyp, token) != 0) return nullptr;
  Mp4Mux* mux = static_cast<Mp4Mux*>(std::calloc(1, sizeof(Mp4Mux)));
  if (!mux) return nullptr;
  Mp4VecInit(&mux->tracks, 2 * sizeof(Mp4Track));
  mux->writePos = sizeof kFtyp;
  mux->write = write;
  mux->token = token;
  mux->sequential = (sequential || fragmented) ? 1 : 0;
  mux->fragmented = fragmented ? 1 : 0;
  if (!mux->sequential) {
    // Placeholder for the media data header, written for real at close.
    if (write(kMdatHeaderPos, kFtyp, 8, token) != 0) {
      Mp4VecReset(&mux->tracks);
      std::free(mux);
      return nullptr;
    }
    mux->writePos = kMdatHeaderPos + 16;
  }
  return mux;
}

// Returns the new track's index. The description is copied and its fourth language byte is set to
// zero.
int Mp4MuxAddTrack(Mp4Mux* mux, const Mp4TrackDesc* desc) {
  if (!mux || !desc) return MP4_ERR_ARGS;
  Mp4Track t;
  std::memset(&t, 0, sizeof t);
  t.desc = *desc;
  t.desc.language[3] = 0;
  Mp4VecInit(&t.samples, 256);
  if (!t.samples.data) return MP4_ERR_NOMEM;
  if (!Mp4VecAppend(&mux->tracks, &t, sizeof t)) {
    Mp4VecReset(&t.samples);
    return MP4_ERR_NOMEM;
  }
  return static_cast<int>(TrackCount(mux) - 1);
}

// A sample takes one of three paths. Continuation bytes extend the last sample. Sequential and
// fragmented modes keep the bytes in pending until the next sample or close. The remaining mode
// writes the bytes at once.
int Mp4MuxPutSample(Mp4Mux* mux, int track, const void* data, int32_t count, uint32_t duration,
                    int kind) {
  if (!mux || !data || count < 0) return MP4_ERR_ARGS;
  Mp4Track* t = TrackAt(mux, track);
  if (!t) return MP4_ERR_ARGS;

  if (kind == MP4_SAMPLE_CONTINUE) {
    size_t n = SampleCount(t);
    if (n == 0) return MP4_ERR_NOMEM;
    Mp4SampleRec* rec = &Samples(t)[n - 1];
    // In sequential mode the last sample is still held until the next new sample or close flushes
    // it, so its extra bytes join it in pending.
    if (mux->sequential) {
      if (!Mp4VecAppend(&t->pending, data, count)) return MP4_ERR_NOMEM;
      rec->size += count;
      return MP4_OK;
    }
    // The bytes land at the current write position, so they extend the last sample only if nothing
    // else was written since it.
    int rc = Write(mux, mux->writePos, data, count);
    if (rc != 0) return rc;
    rec->size += count;
    mux->writePos += count;
    return MP4_OK;
  }

  bool holdBack = false;
  // Fragmented mode writes the index once, when every video track has its parameter sets.
  if (mux->fragmented && !mux->indexWritten) {
    if (VideoConfigsReady(mux)) {
      // The index with empty tables goes first; the samples kept back
      // meanwhile and the ones that follow go out as fragments.
      int rc = WriteIndex(mux);
      if (rc != 0) return rc;
      mux->indexWritten = 1;
      // Other tracks are flushed but keep their last sample, which may still get continuation
      // bytes. This track is flushed in full just below.
      for (size_t i = 0; i < TrackCount(mux) && rc == 0; ++i)
        if (static_cast<int>(i) != track) rc = FlushPending(mux, static_cast<int>(i), true);
      if (rc != 0) return rc;
    } else {
      uint64_t held = 0;
      Mp4Track* all = reinterpret_cast<Mp4Track*>(mux->tracks.data);
      for (size_t i = 0; i < TrackCount(mux); ++i) held += all[i].pending.used;
      // Bytes held across all tracks are capped while parameter sets are still missing.
      if (held + static_cast<uint64_t>(count) > kMaxHeldBytes) return MP4_ERR_ARGS;
      holdBack = true;
    }
  }
  // A new sample means the previous one is complete, so this track's held samples go out first.
  // Nothing is flushed while samples are being held back.
  if (mux->sequential && !holdBack) {
    int rc = FlushPending(mux, track);
    if (rc != 0) return rc;
  }
  Mp4SampleRec rec;
  rec.size = static_cast<uint64_t>(count);
  // In sequential mode this offset is provisional; WriteHeldSample sets the real one.
  rec.offset = mux->writePos;
  // A duration of zero takes the track's default.
  rec.duration = duration ? duration : t->desc.defaultDuration;
  rec.randomAccess = kind == MP4_SAMPLE_SYNC ? 1 : 0;
  if (!Mp4VecAppend(&t->samples, &rec, sizeof rec)) return MP4_ERR_NOMEM;
  if (mux->sequential) {
    if (!Mp4VecAppend(&t->pending, data, count)) {
      // The record is removed again so that records and pending bytes stay paired.
      t->samples.used -= sizeof rec;
      return MP4_ERR_NOMEM;
    }
    ++t->held;
    return MP4_OK;
  }
  int rc = Write(mux, mux->writePos, data, count);
  if (rc != 0) {
    t->samples.used -= sizeof rec;
    return rc;
  }
  mux->writePos += count;
  return MP4_OK;
}

// avcC counts SPS in 5 bits and PPS in 8: a new entry that would not fit
// its count is refused instead of writing a wrong one.
static bool AvcListFull(Mp4Mux* mux, int track, Mp4ByteVec Mp4Track::*list, int limit, const void* data,
                 int32_t count) {
  Mp4Track* t = TrackAt(mux, track);
  if (!t || t->desc.objectType != MP4_OBJ_AVC || !data || count < 0) return false;
  const Mp4ByteVec& v = t->*list;
  return ParamSetCount(&v) >= limit && !HasParamSet(&v, data, static_cast<size_t>(count));
}

int Mp4MuxSetSps(Mp4Mux* mux, int track, const void* data, int32_t count) {
  if (AvcListFull(mux, track, &Mp4Track::sps, 31, data, count)) return MP4_ERR_ARGS;
  return SetParam(mux, track, data, count, &Mp4Track::sps);
}

int Mp4MuxSetPps(Mp4Mux* mux, int track, const void* data, int32_t count) {
  if (AvcListFull(mux, track, &Mp4Track::pps, 255, data, count)) return MP4_ERR_ARGS;
  return SetParam(mux, track, data, count, &Mp4Track::pps);
}

int Mp4MuxSetVps(Mp4Mux* mux, int track, const void* data, int32_t count) {
  return SetParam(mux, track, data, count, &Mp4Track::vps);
}

// The DSI is stored raw in the sps vector, with no length prefix, and esds copies it whole. It can
// be set only once.
int Mp4MuxSetDsi(Mp4Mux* mux, int track, const void* data, int32_t count) {
  Mp4Track* t = TrackAt(mux, track);
  if (!t || !data || count < 0) return MP4_ERR_ARGS;
  if (t->sps.used) return MP4_ERR_DSI_SET;
  if (!Mp4VecAppend(&t->sps, data, count)) return MP4_ERR_NOMEM;
  return MP4_OK;
}

// The text is copied, and the copy replaces any earlier comment.
int Mp4MuxSetTextComment(Mp4Mux* mux, const char* text) {
  if (!mux || !text) return MP4_ERR_ARGS;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) return MP4_ERR_NOMEM;
  std::memcpy(copy, text, n);
  std::free(mux->comment);
  mux->comment = copy;
  return MP4_OK;
}

// Close runs in this order: write the fragmented index if samples are still held, flush held
// samples, then for the other modes build the index, fill in the mdat header and append moov at
// the end. The mux is freed whatever the result.
int Mp4MuxClose(Mp4Mux* mux) {
  if (!mux) return MP4_ERR_ARGS;
  int rc = MP4_OK;
  size_t ntracks = TrackCount(mux);
  if (mux->fragmented && !mux->indexWritten) {
    // Samples kept back for parameter sets that never came: the index goes
    // out as it stands, before them.
    bool any = false;
    Mp4Track* all = reinterpret_cast<Mp4Track*>(mux->tracks.data);
    for (size_t i = 0; i < ntracks; ++i) any = any || all[i].held > 0;
    if (any) {
      rc = WriteIndex(mux);
      if (rc == 0) mux->indexWritten = 1;
    }
  }
  if (mux->sequential) {
    for (size_t i = 0; i < ntracks && rc == 0; ++i) rc = FlushPending(mux, static_cast<int>(i));
  }
  if (rc == 0 && !mux->fragmented) {
    uint8_t* index = nullptr;
    size_t indexSize = 0;
    rc = BuildIndex(mux, &index, &indexSize);
    if (rc == 0) {
      if (!mux->sequential) {
        // size covers the bytes from the header position to the end of the data. Example: writePos
        // 1040 gives 1016, so an 8-byte free box sits at 24 and an mdat of size 1008 covers 32 to
        // 1040. Larger sizes use the 64-bit form (size field 1), whose size covers all 16 header
        // bytes.
        uint64_t size = mux->writePos - kMdatHeaderPos;
        uint8_t hdr[16];
        if (size <= 0xFFFFFFFEull) {
          const uint8_t kFree[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
          std::memcpy(hdr, kFree, 8);
          PutBE32(hdr + 8, static_cast<uint32_t>(size - 8));
          std::memcpy(hdr + 12, "mdat", 4);
        } else {
          PutBE32(hdr, 1);
          std::memcpy(hdr + 4, "mdat", 4);
          PutBE32(hdr + 8, static_cast<uint32_t>(size >> 32));
          PutBE32(hdr + 12, static_cast<uint32_t>(size));
        }
        rc = Write(mux, kMdatHeaderPos, hdr, sizeof hdr);
      }
      // The index buffer is freed on every path: by WriteIndexAt, or here when the header write
      // fails.
      if (rc == 0)
        rc = WriteIndexAt(mux, index, indexSize);
      else
        std::free(index);
    }
  }
  Mp4Track* tracks = reinterpret_cast<Mp4Track*>(mux->tracks.data);
  for (size_t i = 0; i < ntracks; ++i) FreeTrack(&tracks[i]);
  Mp4VecReset(&mux->tracks);
  std::free(mux->comment);
  std::free(mux);
  return rc;
}

// ---- picture size from a sequence parameter set ----

namespace {

// Drops each 0x03 byte that follows two zero bytes, and restarts the zero count after it. Example:
// 00 00 03 01 becomes 00 00 01.
std::vector<uint8_t> Unescape(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(p[i]);
    zeros = p[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The deltas are read only to move past the list. Once next is zero, no further deltas are read.
void SkipScalingList(mp4bits::BitReader& r, int size) {
  int32_t last = 8, next = 8;
  for (int j = 0; j < size && !r.Bad(); ++j) {
    if (next != 0) {
      int32_t delta = r.Se();
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

}  // namespace

// The NAL header byte is skipped. Profile, 16 bits of constraint flags and level, and the SPS id
// come first. Only the listed profiles carry chroma format, bit depths and scaling matrices.
bool Mp4H264SpsSize(const uint8_t* sps, size_t n, int32_t* width, int32_t* height) {
  if (!sps || n < 4) return false;
  std::vector<uint8_t> raw = Unescape(sps + 1, n - 1);
  mp4bits::BitReader r(raw.data(), raw.size());
  uint32_t profile = r.Bits(8);
  r.Skip(16);
  r.Ue();
  uint32_t chroma = 1;
  bool separate = false;
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83:
    case 86: case 118: case 128: case 138: case 139: case 134: case 135:
      chroma = r.Ue();
      if (chroma > 3) return false;
      if (chroma == 3) separate = r.Bit() != 0;
      r.Ue();
      r.Ue();
      r.Bit();
      if (r.Bit()) {
        // There are 8 lists, or 12 with chroma format 3. The first six have 16 entries and the
        // rest 64.
        for (int i = 0; i < (chroma != 3 ? 8 : 12) && !r.Bad(); ++i)
          if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
      }
      break;
    default:
      break;
  }
  r.Ue();
  uint32_t pocType = r.Ue();
  if (pocType == 0) {
    r.Ue();
  } else if (pocType == 1) {
    r.Bit();
    r.Se();
    r.Se();
    uint32_t cycle = r.Ue();
    // The cycle length is capped at 255, which bounds the loop.
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && !r.Bad(); ++i) r.Se();
  } else if (pocType != 2) {
    return false;
  }
  r.Ue();
  r.Bit();
  // Width is in macroblocks; height is in map units, which are doubled below when frames may be
  // field-coded.
  uint32_t wMbs = r.Ue() + 1;
  uint32_t hMaps = r.Ue() + 1;
  uint32_t frameMbsOnly = r.Bit();
  if (!frameMbsOnly) r.Bit();
  r.Bit();
  uint32_t cl = 0, cr = 0, ct = 0, cb = 0;
  if (r.Bit()) {
    cl = r.Ue();
    cr = r.Ue();
    ct = r.Ue();
    cb = r.Ue();
  }
  // Rejected if the reader ran out of bits or either count passes 1024.
  if (r.Bad() || wMbs > 1024 || hMaps > 1024) return false;
  // Crop units depend on chroma subsampling and field coding. Example: 1920x1080 4:2:0 has 120 by
  // 68 units, frame-only, with cropY 2 and a bottom crop of 4, giving 68*16 - 2*4 = 1080.
  uint32_t cropX = 1, cropY = 2 - frameMbsOnly;
  if (chroma != 0 && !separate) {
    cropX = chroma == 3 ? 1 : 2;
    cropY *= chroma == 1 ? 2 : 1;
  }
  int64_t w = static_cast<int64_t>(wMbs) * 16 - static_cast<int64_t>(cropX) * (cl + cr);
  int64_t h = static_cast<int64_t>(2 - frameMbsOnly) * hMaps * 16 -
              static_cast<int64_t>(cropY) * (ct + cb);
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

// The 2-byte NAL header is skipped. Next come the VPS id (4 bits), max sub-layers minus one (3
// bits) and a nesting flag (1 bit).
bool Mp4H265SpsSize(const uint8_t* sps, size_t n, int32_t* width, int32_t* height) {
  if (!sps || n < 4) return false;
  std::vector<uint8_t> raw = Unescape(sps + 2, n - 2);
  mp4bits::BitReader r(raw.data(), raw.size());
  r.Skip(4);
  uint32_t maxSub = r.Bits(3);
  r.Skip(1);
  // profile_tier_level
  r.Skip(88);
  r.Skip(8);
  bool profPresent[8] = {}, levelPresent[8] = {};
  // Each sub-layer has two presence flags. When there is at least one sub-layer, padding pairs
  // follow up to eight, so that the sub-layer data that follows starts where expected.
  for (uint32_t i = 0; i < maxSub; ++i) {
    profPresent[i] = r.Bit() != 0;
    levelPresent[i] = r.Bit() != 0;
  }
  if (maxSub > 0)
    for (uint32_t i = maxSub; i < 8; ++i) r.Skip(2);
  for (uint32_t i = 0; i < maxSub; ++i) {
    if (profPresent[i]) r.Skip(88);
    if (levelPresent[i]) r.Skip(8);
  }
  r.Ue();
  uint32_t chroma = r.Ue();
  if (chroma > 3) return false;
  bool separate = false;
  if (chroma == 3) separate = r.Bit() != 0;
  uint32_t w = r.Ue();
  uint32_t h = r.Ue();
  uint32_t cl = 0, cr = 0, ct = 0, cb = 0;
  if (r.Bit()) {
    cl = r.Ue();
    cr = r.Ue();
    ct = r.Ue();
    cb = r.Ue();
  }
  // Rejected if the reader ran out of bits or either coded dimension is zero or above 65535.
  if (r.Bad() || w == 0 || h == 0 || w > 65535 || h > 65535) return false;
  uint32_t subW = 1, subH = 1;
  // Crop units per chroma format. Example: 1920x1088 coded at 4:2:0 with a bottom crop of 4 gives
  // 1088 - 2*4 = 1080.
  if (!separate && (chroma == 1 || chroma == 2)) subW = 2;
  if (!separate && chroma == 1) subH = 2;
  int64_t fw = static_cast<int64_t>(w) - static_cast<int64_t>(subW) * (cl + cr);
  int64_t fh = static_cast<int64_t>(h) - static_cast<int64_t>(subH) * (ct + cb);
  if (fw <= 0 || fh <= 0) return false;
  *width = static_cast<int32_t>(fw);
  *height = static_cast<int32_t>(fh);
  return true;
}
