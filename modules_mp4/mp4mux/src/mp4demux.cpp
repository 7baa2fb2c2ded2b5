// MP4 reader: a bounded walk of the box tree through a read callback.
#include "mp4mux/mp4demux.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/byte_reader.h"

namespace {

using SpanReader = CByteCursor;

// kError: this box is bad; kNested: a box inside a container was bad.
enum class Walk { kOk, kError, kNested, kEnd };

// Nesting limit for the mutual recursion of Children and Box; deeper input gives kError instead of
// growing the stack.
constexpr int kMaxDepth = 63;

// Packs four characters big-endian, the same order in which box types are assembled from header
// bytes in Children.
constexpr uint32_t Fourcc(const char* s) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// A text-tag box type: 0xA9 in the top byte, then three characters.
constexpr uint32_t Tag(char a, char b, char c) {
  return (0xA9u << 24) | (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) << 8) |
         static_cast<uint32_t>(c);
}

// Gives each descriptor tag byte its own value in the box-type space, so descriptors go through
// the same Box dispatch as boxes.
constexpr uint32_t Descriptor(int t) { return Fourcc("$$$0") + static_cast<uint32_t>(t); }

// The order here is the index into hasTag and into the texts array in Leaf.
constexpr uint32_t kTagTypes[6] = {Tag('n', 'a', 'm'), Tag('A', 'R', 'T'), Tag('a', 'l', 'b'),
                                   Tag('d', 'a', 'y'), Tag('c', 'm', 't'), Tag('g', 'e', 'n')};

// Allocation failure becomes false instead of an exception, so callers can turn it into a Walk
// result.
template <class V>
bool Resize(V& v, size_t n) {
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Recursive descent over the box tree; m_nTrack carries the track that later boxes fill in.
class Walker {
 public:
  explicit Walker(Mp4Demux* d) : m_d(d) {}

  Walk Children(uint64_t pos, uint64_t size, bool descriptors, int depth);

 private:
  bool Read(uint64_t offset, void* buf, size_t n) {
    if (n == 0) return true;
    // The callback takes an int32 count, so reads beyond that, or outside the file, are refused
    // before the call.
    if (offset > m_d->fileSize || n > m_d->fileSize - offset || n > 0x7FFFFFFF) return false;
    if (m_d->read(offset, buf, static_cast<int32_t>(n), m_d->token) != 0) return false;
    // readPos is left at the end of the last successful read.
    m_d->readPos = offset + n;
    return true;
  }
  bool ReadPayload(uint64_t pos, uint64_t size, std::vector<uint8_t>& out) {
    // Checking against the file size before resizing keeps a forged size from causing a huge
    // allocation.
    if (size > m_d->fileSize || !Resize(out, static_cast<size_t>(size))) return false;
    return Read(pos, out.data(), out.size());
  }
  // Looked up on each call because adding a track may move the vector's elements.
  Mp4DemuxTrack* Track() {
    return m_nTrack >= 0 ? &m_d->tracks[static_cast<size_t>(m_nTrack)] : nullptr;
  }
  Walk Box(uint32_t type, uint64_t pos, uint64_t size, int depth);
  Walk Leaf(uint32_t type, SpanReader& r, int version);

  Mp4Demux* m_d;
  // -1 means no current track; each trak sets it and a meta clears it.
  int m_nTrack = -1;
};

bool IsContainer(uint32_t type) {
  static constexpr uint32_t kContainers[] = {
      Fourcc("trak"), Fourcc("moov"), Fourcc("mdia"), Fourcc("tref"), Fourcc("minf"),
      Fourcc("dinf"), Fourcc("stbl"), Fourcc("stsd"), Fourcc("mp4a"), Fourcc("mp4s"),
      Fourcc("mp4v"), Fourcc("avc1"), Fourcc("hvc1"), Fourcc("udta"), Fourcc("meta"),
      Fourcc("ilst"), Fourcc("esds"), Descriptor(3),  Descriptor(4),  Descriptor(5)};
  for (uint32_t c : kContainers)
    if (c == type) return true;
  return false;
}

bool IsLeaf(uint32_t type) {
  static constexpr uint32_t kLeaves[] = {Fourcc("mvhd"), Fourcc("mdhd"), Fourcc("hdlr"),
                                         Fourcc("avcC"), Fourcc("btrt"), Fourcc("stts"),
                                         Fourcc("ctts"), Fourcc("stsz"), Fourcc("stz2"),
                                         Fourcc("stsc"), Fourcc("stco"), Fourcc("co64")};
  for (uint32_t c : kLeaves)
    if (c == type) return true;
  for (uint32_t c : kTagTypes)
    if (c == type) return true;
  return false;
}

// Full boxes: highest version understood, and whether a track is needed.
bool FullBoxRule(uint32_t type, int* maxVersion, bool* needsTrack) {
  struct Rule {
    uint32_t type;
    int maxVersion;
    bool needsTrack;
  };
  // mdhd and mvhd accept version 1; the boxes marked true write into the current track, so they
  // are refused when there is none.
  static constexpr Rule kRules[] = {
      {Fourcc("mdhd"), 1, true},  {Fourcc("mvhd"), 1, false}, {Fourcc("hdlr"), 0, false},
      {Fourcc("meta"), 0, false}, {Fourcc("stts"), 0, false}, {Fourcc("ctts"), 0, false},
      {Fourcc("stsd"), 0, false}, {Fourcc("stz2"), 0, true},  {Fourcc("stsz"), 0, true},
      {Fourcc("stsc"), 0, true},  {Fourcc("stco"), 0, true},  {Fourcc("co64"), 0, true},
      {Fourcc("esds"), 0, true}};
  for (const Rule& r : kRules) {
    if (r.type == type) {
      *maxVersion = r.maxVersion;
      *needsTrack = r.needsTrack;
      return true;
    }
  }
  return false;
}

Walk Walker::Children(uint64_t pos, uint64_t size, bool descriptors, int depth) {
  if (depth > kMaxDepth) return Walk::kError;
  // At the top level this is the whole file; inside a container it is the container's payload.
  uint64_t end = pos + size;
  while (pos < end) {
    uint64_t left = end - pos;
    uint32_t type;
    uint64_t header, boxSize;
    if (descriptors) {
      // Fewer than two bytes cannot hold a tag and a length byte, so they are taken as padding.
      if (left < 2) return Walk::kOk;
      uint8_t tag;
      if (!Read(pos, &tag, 1)) return Walk::kEnd;
      uint64_t len = 0;
      header = 1;
      // Up to four length bytes, seven bits each, high bit meaning more follow; for example 0x81
      // 0x02 gives length 130 and a 3-byte header.
      for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (header >= left || !Read(pos + header, &b, 1)) return Walk::kEnd;
        ++header;
        len = (len << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      type = Descriptor(tag);
      boxSize = header + len;
    } else {
      if (left < 8) return Walk::kOk;  // padding at a container's end
      uint8_t h[8];
      if (!Read(pos, h, 8)) return Walk::kEnd;
      uint32_t size32 = (static_cast<uint32_t>(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
      type = (static_cast<uint32_t>(h[4]) << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
      header = 8;
      // Sizes 0 and 0xFFFFFFFF both mean the box extends to the end of the file.
      if (size32 == 0 || size32 == 0xFFFFFFFFu) {
        // Runs to the end of the file: inside a container that is more than
        // the parent holds, so it is cut and skipped below.
        boxSize = pos < m_d->fileSize ? m_d->fileSize - pos : left;
      } else if (size32 == 1) {
        uint8_t x[8];
        if (left < 16 || !Read(pos + 8, x, 8)) return Walk::kEnd;
        uint32_t hi = (static_cast<uint32_t>(x[0]) << 24) | (x[1] << 16) | (x[2] << 8) | x[3];
        uint32_t lo = (static_cast<uint32_t>(x[4]) << 24) | (x[5] << 16) | (x[6] << 8) | x[7];
        // A 64-bit size must fit in 32 bits and cover its own 16-byte header; at the top level
        // this stops the walk, deeper it becomes kError.
        if (hi != 0 || lo < 16) return depth == 0 ? Walk::kEnd : Walk::kError;
        header = 16;
        boxSize = lo;
      } else if (size32 < 8) {
        return depth == 0 ? Walk::kEnd : Walk::kError;
      } else {
        boxSize = size32;
      }
    }
    if (boxSize > left) {
      // Larger than its parent: cut, and skipped as unknown.
      pos = end;
      break;
    }
    // Box gets the payload only, with the header already stepped over.
    Walk w = Box(type, pos + header, boxSize - header, depth);
    if (w == Walk::kError && depth == 0) return Walk::kEnd;  // a bad top-level box ends the walk
    if (w != Walk::kOk) return w;
    pos += boxSize;
  }
  return Walk::kOk;
}

Walk Walker::Box(uint32_t type, uint64_t pos, uint64_t size, int depth) {
  int maxVersion = 0;
  bool needsTrack = false;
  int version = 0;
  bool full = FullBoxRule(type, &maxVersion, &needsTrack);
  // The value is only peeked at here; the full-box read below reads the same four bytes again.
  if (full && type == Fourcc("meta")) {
    // A meta box without version and flags starts with its first child's size.
    uint8_t w[4];
    if (size < 4 || !Read(pos, w, 4)) return Walk::kEnd;
    uint32_t first = (static_cast<uint32_t>(w[0]) << 24) | (w[1] << 16) | (w[2] << 8) | w[3];
    if (first > 7) full = false;
  }
  if (full) {
    uint8_t vf[4];
    if (size < 4 || !Read(pos, vf, 4)) return Walk::kEnd;
    version = vf[0];
    // Only this box is refused, but a parent turns that into kNested, which fails the open.
    if (version > maxVersion) return Walk::kError;
    if (needsTrack && !Track()) return Walk::kError;
    pos += 4;
    size -= 4;
  }

  // Appends an empty track and makes it current; the boxes nested inside it fill it in.
  if (type == Fourcc("trak")) {
    if (!Resize(m_d->tracks, m_d->tracks.size() + 1)) return Walk::kError;
    m_nTrack = static_cast<int>(m_d->tracks.size() - 1);
    m_d->trackCount = static_cast<int32_t>(m_d->tracks.size());
  } else if (type == Fourcc("meta")) {
    // Later boxes that need a track are refused until the next trak.
    m_nTrack = -1;
  }

  // The whole payload is read into memory, bounded by the file size in ReadPayload.
  if (IsLeaf(type)) {
    std::vector<uint8_t> payload;
    if (!ReadPayload(pos, size, payload)) return Walk::kEnd;
    SpanReader r(payload.data(), payload.size());
    return Leaf(type, r, version);
  }

  if (!IsContainer(type)) {
    // Skipped; a payload beyond the file ends the walk.
    if (size > m_d->fileSize || pos + size > m_d->fileSize) return Walk::kEnd;
    // Unknown boxes are stepped over without reading their payload.
    m_d->readPos = pos + size;
    return Walk::kOk;
  }

  // Containers with fields of their own ahead of their children.
  size_t fields = 0;
  // Byte counts of the fields that come before the child boxes.
  if (type == Fourcc("stsd")) fields = 4;
  else if (type == Fourcc("mp4a")) fields = 28;
  else if (type == Fourcc("mp4s")) fields = 8;
  else if (type == Fourcc("avc1") || type == Fourcc("hvc1") || type == Fourcc("mp4v")) fields = 78;
  else if (type == Descriptor(4)) fields = 13;
  else if (type == Descriptor(5)) fields = static_cast<size_t>(size);
  else if (type == Descriptor(3)) fields = 3;

  if (fields) {
    // A container too small for its own fields ends the walk.
    if (fields > size) return Walk::kEnd;
    std::vector<uint8_t> f;
    if (!ReadPayload(pos, fields, f)) return Walk::kEnd;
    SpanReader r(f.data(), f.size());
    Mp4DemuxTrack* t = Track();
    if (type == Fourcc("mp4a")) {
      r.Skip(16);
      uint32_t ch = r.U16();
      r.Skip(6);
      // The sample rate is a 16.16 fixed-point value; the shift keeps the integer part, for
      // example 0xAC440000 gives 44100.
      uint32_t rate = r.U32() >> 16;
      if (t) {
        t->channelsOrWidth = ch;
        t->sampleRateOrHeight = rate;
      }
    } else if (fields == 78) {
      r.Skip(24);
      uint32_t w = r.U16();
      uint32_t h = r.U16();
      if (t) {
        t->channelsOrWidth = w;
        t->sampleRateOrHeight = h;
      }
    } else if (type == Descriptor(3)) {
      r.Skip(2);
      uint32_t flags = r.U8();
      // Optional fields follow; they are read from the file directly.
      uint64_t extra = 0;
      uint8_t b[1];
      // Each flag adds optional bytes: 0x80 and 0x20 add 2 each, 0x40 adds a length byte plus that
      // many bytes; flags 0xC0 with length 5 make extra 8 and fields 11.
      if (flags & 0x80) extra += 2;
      if (flags & 0x40) {
        // The length byte lies beyond the 3 bytes already read, so it is read from the file
        // directly.
        if (extra + 3 >= size || !Read(pos + 3 + extra, b, 1)) return Walk::kEnd;
        extra += 1 + b[0];
      }
      if (flags & 0x20) extra += 2;
      if (3 + extra > size) return Walk::kEnd;
      fields += static_cast<size_t>(extra);
    } else if (type == Descriptor(4)) {
      uint32_t object = r.U8();
      uint32_t stream = r.U8();
      r.Skip(7);
      uint32_t bitrate = r.U32();
      if (t) {
        t->objectType = object;
        // The stream type is in the top six bits of that byte; 0x15 gives 5.
        t->streamType = stream >> 2;
        t->avgBitrate = bitrate;
      }
    } else if (type == Descriptor(5)) {
      // The first decoder configuration found for a track is kept; an avcC box replaces it
      // unconditionally.
      if (t && t->dsi.empty()) t->dsi = std::move(f);
    }
    pos += fields;
    size -= fields;
  }
  // These containers hold tag/length descriptors rather than size/type boxes.
  bool descriptorChildren = type == Fourcc("esds") || type == Descriptor(3) ||
                            type == Descriptor(4) || type == Descriptor(5);
  Walk w = Children(pos, size, descriptorChildren, depth + 1);
  // A bad child is reported upward as kNested, which then passes unchanged to the top and fails
  // the open.
  return w == Walk::kError ? Walk::kNested : w;
}

Walk Walker::Leaf(uint32_t type, SpanReader& r, int version) {
  Mp4DemuxTrack* t = Track();
  if (type == Fourcc("mvhd") || type == Fourcc("mdhd")) {
    // Skips the two time fields, 8 bytes each in version 1 and 4 bytes each in version 0.
    r.Skip(version == 1 ? 16 : 8);
    uint32_t scale = r.U32();
    uint64_t duration = version == 1 ? r.U64() : r.U32();
    if (r.Bad()) return Walk::kEnd;
    if (type == Fourcc("mvhd")) {
      m_d->timeScale = scale;
      m_d->durationHi = static_cast<uint32_t>(duration >> 32);
      m_d->durationLo = static_cast<uint32_t>(duration);
    } else {
      uint32_t lang = r.U16();
      t->timeScale = scale;
      t->durationHi = static_cast<uint32_t>(duration >> 32);
      t->durationLo = static_cast<uint32_t>(duration);
      // Three 5-bit letters, each offset by 0x60; for example 0x15C7 gives e, n, g, and
      // language[3] stays 0.
      t->language[0] = static_cast<char>(((lang >> 10) & 0x1F) + 0x60);
      t->language[1] = static_cast<char>(((lang >> 5) & 0x1F) + 0x60);
      t->language[2] = static_cast<char>((lang & 0x1F) + 0x60);
    }
    return Walk::kOk;
  }
  if (type == Fourcc("hdlr")) {
    r.Skip(4);
    uint32_t handler = r.U32();
    if (r.Bad()) return Walk::kEnd;
    if (t) t->handlerType = handler;
    return Walk::kOk;
  }
  if (type == Fourcc("avcC")) {
    if (!t) return Walk::kOk;
    t->objectType = 0x21;
    // Skips the five bytes ahead of the SPS count.
    r.Skip(5);
    std::vector<uint8_t> cfg;
    // Rebuilds the configuration as two lists, SPS then PPS: a count byte, then for each set a
    // 2-byte big-endian length and its bytes; ParamSet reads this layout.
    for (int group = 0; group < 2; ++group) {
      uint32_t count = r.U8();
      // Only the low five bits of the first count byte hold the SPS count, so at most 31 sets.
      if (group == 0) count &= 0x1F;
      if (r.Bad()) return Walk::kEnd;
      cfg.push_back(static_cast<uint8_t>(count));
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = r.U16();
        const uint8_t* p = r.Bytes(len);
        if (!p) return Walk::kEnd;
        cfg.push_back(static_cast<uint8_t>(len >> 8));
        cfg.push_back(static_cast<uint8_t>(len));
        cfg.insert(cfg.end(), p, p + len);
      }
    }
    t->dsi = std::move(cfg);
    return Walk::kOk;
  }
  if (type == Fourcc("btrt")) {
    r.Skip(8);
    uint32_t bitrate = r.U32();
    if (r.Bad()) return Walk::kEnd;
    if (t) t->avgBitrate = bitrate;
    return Walk::kOk;
  }
  if (type == Fourcc("stts")) {
    uint32_t count = r.U32();
    // Each run takes 8 bytes, so the count is checked against what is left before allocating.
    if (r.Bad() || count > r.Left() / 8) return Walk::kEnd;
    // Runs outside a track are read but dropped.
    if (!t) return Walk::kOk;
    // Kept as raw count/delta pairs; ExpandTimes turns them into per-sample times after the walk.
    if (!Resize(t->timeRuns, static_cast<size_t>(count) * 2)) return Walk::kError;
    for (uint32_t i = 0; i < 2 * count; ++i) t->timeRuns[i] = r.U32();
    return Walk::kOk;
  }
  // Accepted without reading; composition offsets are not used.
  if (type == Fourcc("ctts")) return Walk::kOk;
  if (type == Fourcc("stsz")) {
    uint32_t def = r.U32();
    uint32_t count = r.U32();
    if (r.Bad()) return Walk::kEnd;
    // A later size table replaces an earlier one.
    t->sampleSizes.clear();
    t->sampleCount = 0;
    if (def != 0) {
      // Equal sizes are kept as one value; the samples must fit in the file.
      if (count > m_d->fileSize / def) return Walk::kError;
      t->constantSize = def;
      t->sampleCount = count;
      return Walk::kOk;
    }
    if (count > r.Left() / 4) return Walk::kEnd;
    if (!Resize(t->sampleSizes, count)) return Walk::kError;
    for (uint32_t i = 0; i < count; ++i) t->sampleSizes[i] = r.U32();
    t->constantSize = 0;
    t->sampleCount = count;
    return Walk::kOk;
  }
  if (type == Fourcc("stz2")) {
    // The field size is the low byte of the word after version and flags.
    uint32_t field = r.U32() & 0xFF;
    uint32_t count = r.U32();
    if (r.Bad()) return Walk::kEnd;
    if (field != 4 && field != 8 && field != 16) return Walk::kError;
    // Four-bit sizes pack two per byte, so 3 samples need 2 bytes.
    uint64_t need = field == 4 ? (static_cast<uint64_t>(count) + 1) / 2
                               : static_cast<uint64_t>(count) * (field / 8);
    if (need > r.Left()) return Walk::kEnd;
    if (!Resize(t->sampleSizes, count)) return Walk::kError;
    for (uint32_t i = 0; i < count; ++i) {
      if (field == 4) {
        uint32_t b = r.U8();
        t->sampleSizes[i] = b >> 4;
        // High nibble first: byte 0x5A gives sizes 5 and 10; an odd count leaves the last low
        // nibble unused.
        if (i + 1 < count) t->sampleSizes[++i] = b & 0x0F;
      } else {
        t->sampleSizes[i] = field == 8 ? r.U8() : r.U16();
      }
    }
    t->constantSize = 0;
    t->sampleCount = count;
    return Walk::kOk;
  }
  if (type == Fourcc("stsc")) {
    uint32_t count = r.U32();
    if (r.Bad() || count > r.Left() / 12) return Walk::kEnd;
    if (!Resize(t->chunkMap, count)) return Walk::kError;
    for (uint32_t i = 0; i < count; ++i) {
      t->chunkMap[i].firstChunk = r.U32();
      t->chunkMap[i].samplesPerChunk = r.U32();
      // Entries are 12 bytes; the third field is not used.
      r.Skip(4);
    }
    return Walk::kOk;
  }
  if (type == Fourcc("stco") || type == Fourcc("co64")) {
    bool wide = type == Fourcc("co64");
    uint32_t count = r.U32();
    // Entries are 4 bytes, or 8 for co64.
    if (r.Bad() || count > r.Left() / (wide ? 8 : 4)) return Walk::kEnd;
    if (!Resize(t->chunkOffsets, count)) return Walk::kError;
    for (uint32_t i = 0; i < count; ++i) {
      if (wide) {
        uint64_t v = r.U64();
        // 64-bit offsets with any high bits set are refused.
        if (v >> 32) return Walk::kError;
        t->chunkOffsets[i] = v;
      } else {
        t->chunkOffsets[i] = r.U32();
      }
    }
    return Walk::kOk;
  }
  for (int i = 0; i < 6; ++i) {
    if (type != kTagTypes[i]) continue;
    std::string* texts[6] = {&m_d->title, &m_d->artist, &m_d->album,
                             &m_d->year,  &m_d->comment, &m_d->genre};
    // The first box of each tag wins; a payload of 16 bytes or fewer leaves the tag unset.
    if (!m_d->hasTag[i] && r.Left() > 16) {
      // The first 16 bytes are skipped and the rest is taken as text.
      r.Skip(16);
      size_t n = r.Left();
      const uint8_t* p = r.Bytes(n);
      texts[i]->assign(reinterpret_cast<const char*>(p), n);
      m_d->hasTag[i] = true;
    }
    return Walk::kOk;
  }
  return Walk::kOk;
}

// Per-sample times from the runs, no further than the sample count.
bool ExpandTimes(Mp4DemuxTrack& t) {
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < t.timeRuns.size(); i += 2) total += t.timeRuns[i];
  // For example, runs (3,10),(2,20) with 4 samples give timestamps 0,10,20,30 and durations
  // 10,10,10,20.
  size_t n = static_cast<size_t>(total < t.sampleCount ? total : t.sampleCount);
  if (!Resize(t.timestamps, n) || !Resize(t.durations, n)) return false;
  size_t k = 0;
  uint32_t time = 0;
  for (size_t i = 0; i + 1 < t.timeRuns.size() && k < n; i += 2) {
    for (uint32_t j = 0; j < t.timeRuns[i] && k < n; ++j, ++k) {
      t.timestamps[k] = time;
      t.durations[k] = t.timeRuns[i + 1];
      time += t.timeRuns[i + 1];
    }
  }
  // The runs are no longer needed once they are expanded.
  t.timeRuns.clear();
  t.timeRuns.shrink_to_fit();
  return true;
}

// An index past the size table gives 0.
uint32_t SampleSize(const Mp4DemuxTrack& t, uint32_t sample) {
  if (t.sampleSizes.empty()) return t.constantSize;
  return sample < t.sampleSizes.size() ? t.sampleSizes[sample] : 0;
}

// Walks the count byte and length-prefixed sets built from avcC up to group (0 SPS, 1 PPS) and
// returns a pointer into dsi, valid while the track is unchanged.
const uint8_t* ParamSet(const Mp4Demux* reader, int track, int group, int n, int* bytes) {
  if (bytes) *bytes = 0;
  if (!reader || track < 0 || track >= reader->trackCount || n < 0) return nullptr;
  const Mp4DemuxTrack& t = reader->tracks[static_cast<size_t>(track)];
  // Only tracks that carried an avcC box (object type 0x21) have this layout.
  if (t.objectType != 0x21) return nullptr;
  SpanReader r(t.dsi.data(), t.dsi.size());
  for (int g = 0; g <= group; ++g) {
    uint32_t count = r.U8();
    if (r.Bad()) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t len = r.U16();
      size_t at = r.Pos();
      if (!r.Skip(len)) return nullptr;
      if (g == group && i == static_cast<uint32_t>(n)) {
        if (bytes) *bytes = static_cast<int>(len);
        return t.dsi.data() + at;
      }
    }
    if (g == group) return nullptr;
  }
  return nullptr;
}

}  // namespace

// Any earlier state is cleared first, so the reader must already be a constructed Mp4Demux.
int Mp4DemuxOpen(Mp4Demux* reader, Mp4ReadCallback read, void* token, uint64_t fileSize) {
  if (!reader || !read) return 0;
  Mp4DemuxClose(reader);
  reader->read = read;
  reader->token = token;
  reader->fileSize = fileSize;
  Walker walker(reader);
  // Only a failure inside a container fails the open; a bad or truncated top-level box (kEnd)
  // keeps whatever was collected before it.
  if (walker.Children(0, fileSize, false, 0) == Walk::kNested) {
    Mp4DemuxClose(reader);
    return 0;
  }
  for (Mp4DemuxTrack& t : reader->tracks) {
    if (!ExpandTimes(t)) {
      Mp4DemuxClose(reader);
      return 0;
    }
  }
  // A file with no trak box yields 0 even when the walk itself went well.
  if (reader->trackCount == 0) {
    Mp4DemuxClose(reader);
    return 0;
  }
  return 1;
}

uint64_t Mp4DemuxFrameOffset(const Mp4Demux* reader, int track, uint32_t sample, uint32_t* bytes,
                             uint32_t* timestamp, uint32_t* duration) {
  if (bytes) *bytes = 0;
  if (timestamp) *timestamp = 0;
  if (duration) *duration = 0;
  if (!reader || track < 0 || track >= reader->trackCount) return 0;
  const Mp4DemuxTrack& t = reader->tracks[static_cast<size_t>(track)];
  // No sample can be located without a chunk offset table.
  if (sample >= t.sampleCount || t.chunkOffsets.empty()) return 0;

  size_t chunk = 0;
  uint64_t first = 0;
  // With one chunk all samples belong to it and the chunk map is not consulted.
  if (t.chunkOffsets.size() >= 2) {
    uint64_t total = 0;
    long entry = -1;
    bool found = false;
    for (size_t c = 0; c < t.chunkOffsets.size(); ++c) {
      // The map entry advances when the next entry's 1-based first chunk matches; chunks before
      // the first entry hold no samples.
      if (static_cast<size_t>(entry + 1) < t.chunkMap.size() &&
          t.chunkMap[static_cast<size_t>(entry + 1)].firstChunk == c + 1)
        ++entry;
      uint32_t per = entry >= 0 ? t.chunkMap[static_cast<size_t>(entry)].samplesPerChunk : 0;
      // For example, map {1,3},{3,2} and sample 7: chunks 1 and 2 hold samples 0 to 5, and chunk 3
      // holds 6 and 7, so chunk index 2 with first sample 6.
      if (sample < total + per) {
        chunk = c;
        first = total;
        found = true;
        break;
      }
      total += per;
    }
    // A sample past the last chunk described by the map gives offset 0.
    if (!found) return 0;
  }
  uint64_t offset = t.chunkOffsets[chunk];
  // Offset within the chunk: constant size times position, or the sum of the earlier samples'
  // sizes.
  if (t.sampleSizes.empty())
    offset += (sample - first) * t.constantSize;
  else
    for (uint64_t s = first; s < sample; ++s) offset += SampleSize(t, static_cast<uint32_t>(s));
  if (bytes) *bytes = SampleSize(t, sample);
  // Samples beyond the expanded time runs report time and duration 0.
  if (sample < t.timestamps.size()) {
    if (timestamp) *timestamp = t.timestamps[sample];
    if (duration) *duration = t.durations[sample];
  }
  return offset;
}

const uint8_t* Mp4DemuxReadSps(const Mp4Demux* reader, int track, int n, int* bytes) {
  return ParamSet(reader, track, 0, n, bytes);
}

const uint8_t* Mp4DemuxReadPps(const Mp4Demux* reader, int track, int n, int* bytes) {
  return ParamSet(reader, track, 1, n, bytes);
}

// Resets all data to defaults but keeps the read callback and token.
void Mp4DemuxClose(Mp4Demux* reader) {
  if (!reader) return;
  Mp4ReadCallback read = reader->read;
  void* token = reader->token;
  *reader = Mp4Demux();
  reader->read = read;
  reader->token = token;
}
