// H.264/H.265 byte streams into MP4 samples and parameter-set lists.
#include "mp4mux/mp4h26x.h"

#include <cstdlib>
#include <cstring>

#include "bitio.h"

namespace {

using mp4bits::BitReader;
using mp4bits::BitWriter;
using mp4bits::UeLength;

// Turns Annex B H.264 and H.265 byte streams into length-prefixed MP4 samples and codec parameter
// sets on one muxer track. Mp4H26xWriteNal splits the input at start codes. H.265 units go to the
// muxer with their bytes unchanged. H.264 units have their escapes removed, their parameter-set
// ids renumbered into slots of a shared cache, and their escapes put back before they become an
// SPS, a PPS or a sample. The writer's need flags keep slices out until parameter sets and a key
// picture have arrived, and its caches, id maps and refused flags persist from call to call, so
// Mp4H26xWriteInit must run first and Mp4H26xWriteClose last.
enum {
  kNalSliceNonIdr = 1,
  kNalSlicePartA = 2,
  kNalIdr = 5,
  kNalSps = 7,
  kNalPps = 8,
  kNalAud = 9,
  kNalFiller = 12,
};

// Copies what is left of the reader up to and including its stop bit, so
// that trailing zero bits never reach the output.
void Mp4CopyBits(BitReader& r, BitWriter& w) {
  // StopBitEnd gives a bit position, presumably just past the final one bit. For example, 13 bits
  // left are copied as one whole byte and then 5 single bits, so the writer stays byte-exact up to
  // the stop bit.
  size_t end = r.StopBitEnd();
  if (end <= r.Pos()) return;
  size_t left = end - r.Pos();
  for (; left >= 8; left -= 8) w.Byte(r.Byte());
  w.Bits(r.Bits(static_cast<int>(left)), static_cast<int>(left));
}

// Rewrites an SPS (header byte included) with a new id; -1 on a bad SPS.
long Mp4ChangeSpsId(const uint8_t* in, size_t n, uint32_t newId, uint8_t* out, size_t cap,
                    uint32_t* oldId) {
  // Four bytes is the header plus the 24 bits copied unchanged ahead of the id (profile,
  // constraint flags and level in H.264). oldId is written only on success, so callers see no id
  // from a rejected SPS.
  if (n < 4 || cap < 1) return -1;
  out[0] = in[0];
  BitReader r(in + 1, n - 1);
  BitWriter w(out + 1, cap - 1);
  w.Bits(r.Bits(24), 24);
  uint32_t id = r.Ue();
  if (r.Bad() || id >= MP4_SPS_SLOTS) return -1;
  // The new id's Exp-Golomb code may differ in length from the old one, which shifts every later
  // bit. CopyBits and Align then rebuild the tail, so the output length can differ from n.
  w.Ue(newId);
  Mp4CopyBits(r, w);
  w.Align();
  if (w.Bad()) return -1;
  *oldId = id;
  return static_cast<long>(1 + w.Bytes());
}

// Replaces the PPS's own id and the SPS id it names. The two old ids are read and discarded
// without a range check, because TranscodePps has already checked them with ReadPpsIds.
long Mp4PatchPps(const uint8_t* in, size_t n, uint32_t newId, uint32_t spsId, uint8_t* out,
                 size_t cap) {
  if (n < 2 || cap < 1) return -1;
  out[0] = in[0];
  BitReader r(in + 1, n - 1);
  BitWriter w(out + 1, cap - 1);
  r.Ue();
  r.Ue();
  if (r.Bad()) return -1;
  w.Ue(newId);
  w.Ue(spsId);
  Mp4CopyBits(r, w);
  w.Align();
  if (w.Bad()) return -1;
  return static_cast<long>(1 + w.Bytes());
}

bool ReadPpsIds(const uint8_t* in, size_t n, uint32_t* ppsId, uint32_t* spsId) {
  if (n < 2) return false;
  BitReader r(in + 1, n - 1);
  *ppsId = r.Ue();
  *spsId = r.Ue();
  return !r.Bad() && *ppsId < MP4_PPS_SLOTS && *spsId < MP4_SPS_SLOTS;
}

// A zero or negative length marks an empty cache slot, so such a slot never compares equal, not
// even to an empty set.
bool SameBytes(const uint8_t* a, int32_t alen, const uint8_t* b, size_t blen) {
  return alen > 0 && static_cast<size_t>(alen) == blen && std::memcmp(a, b, blen) == 0;
}

// Result of renumbering: output length, or one of these.
constexpr long kRefused = -1;
// Kept apart from kRefused so that H264WriteUnit can report MP4_ERR_NOMEM instead of MP4_ERR_ARGS.
constexpr long kNoMemory = -2;

// Slot of a parameter set (in its id-0 form) among the candidate slots of a
// cache: the one holding an equal copy, else the first free one, which takes
// a copy. kRefused when every candidate holds another set.
long CacheSlot(uint8_t** cache, int32_t* lens, const int* candidates, int count, const uint8_t* data,
               size_t n) {
  // The equal-copy search runs before any free slot is taken, so a set sent again, even under
  // another id, lands in the slot it already holds. The cache owns each malloc'd copy until
  // ClearRenumbering frees it, and a length of 0 marks a free slot.
  for (int k = 0; k < count; ++k) {
    int i = candidates[k];
    if (SameBytes(cache[i], lens[i], data, n)) return i;
  }
  for (int k = 0; k < count; ++k) {
    int i = candidates[k];
    if (lens[i] != 0) continue;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(n));
    if (!copy) return kNoMemory;
    std::memcpy(copy, data, n);
    cache[i] = copy;
    lens[i] = static_cast<int32_t>(n);
    return i;
  }
  return kRefused;
}

// The id a parameter set names first; -1 when it cannot be read.
long FirstId(const uint8_t* in, size_t n, int skipBits, uint32_t limit) {
  // The unit must hold the header, the skipped bytes and at least one byte of the id. With
  // skipBits 24 that means n of at least 5.
  if (n < 2 + static_cast<size_t>(skipBits) / 8) return -1;
  BitReader r(in + 1, n - 1);
  if (skipBits) r.Bits(skipBits);
  uint32_t id = r.Ue();
  return r.Bad() || id >= limit ? -1 : static_cast<long>(id);
}

// Marks the SPS and every PPS that names it refused.
void RefuseSps(Mp4H26xWriter* wr, uint32_t spsId) {
  // The PPS entries are marked as well, so slices that reach this SPS through them are refused in
  // TranscodeSlice and SliceAsIs.
  wr->spsRefused[spsId] = 1;
  for (int i = 0; i < MP4_PPS_SLOTS; ++i)
    if (wr->ppsMap[i] >= 0 && wr->ppsSpsId[i] == spsId) wr->ppsRefused[i] = 1;
}

long TranscodeSps(Mp4H26xWriter* wr, const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
  uint32_t oldId = 0;
  // The SPS is first rewritten with id 0 so that sets differing only in their id compare equal in
  // the cache. Example: an SPS with id 3 in an empty cache is stored in slot 0, spsMap[3] becomes
  // 0, and the SPS is written out again with id 0. A different SPS arriving later with id 3 takes
  // slot 1 and moves spsMap[3] to 1.
  long zeroLen = Mp4ChangeSpsId(in, n, 0, out, cap, &oldId);
  if (zeroLen < 0) {
    // Even when the whole SPS cannot be rewritten, its id may still be readable, so the id and the
    // PPS that depend on it can be refused.
    long id = FirstId(in, n, 24, MP4_SPS_SLOTS);
    if (id >= 0) RefuseSps(wr, static_cast<uint32_t>(id));
    return kRefused;
  }
  int all[MP4_SPS_SLOTS];
  for (int i = 0; i < MP4_SPS_SLOTS; ++i) all[i] = i;
  long slot = CacheSlot(wr->spsCache, wr->spsCacheLen, all, MP4_SPS_SLOTS, out, static_cast<size_t>(zeroLen));
  if (slot < 0) {
    if (slot == kRefused) RefuseSps(wr, oldId);
    return slot;
  }
  wr->spsMap[oldId] = static_cast<int16_t>(slot);
  // The second rewrite puts the slot number into out as the real id. out was filled by the id-0
  // pass, whose copy now sits in the cache.
  return Mp4ChangeSpsId(in, n, static_cast<uint32_t>(slot), out, cap, &oldId);
}

// A PPS keeps a slot whose id code has the same bit length as its old id, so
// that the slices that name it keep their header length (CABAC data after the
// header must not move).
long TranscodePps(Mp4H26xWriter* wr, const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
  uint32_t oldId = 0, spsId = 0;
  if (!ReadPpsIds(in, n, &oldId, &spsId)) {
    long id = FirstId(in, n, 0, MP4_PPS_SLOTS);
    if (id >= 0) wr->ppsRefused[id] = 1;
    return kRefused;
  }
  // A PPS on a refused SPS would name the wrong one.
  if (wr->spsRefused[spsId]) {
    wr->ppsRefused[oldId] = 1;
    return kRefused;
  }
  // An SPS that has not been renumbered keeps its own id.
  uint32_t newSps = wr->spsMap[spsId] >= 0 ? static_cast<uint32_t>(wr->spsMap[spsId]) : spsId;
  long zeroLen = Mp4PatchPps(in, n, 0, newSps, out, cap);
  if (zeroLen < 0) {
    wr->ppsRefused[oldId] = 1;
    return kRefused;
  }
  // Example: old id 5 has a five-bit code, so the candidates are 5 first and then 3, 4 and 6, as
  // far as MP4_PPS_SLOTS allows. Trying oldId first keeps the id unchanged whenever that slot is
  // free or already equal.
  int want = UeLength(oldId);
  int candidates[MP4_PPS_SLOTS];
  int nc = 0;
  candidates[nc++] = static_cast<int>(oldId);
  for (int i = 0; i < MP4_PPS_SLOTS; ++i)
    if (i != static_cast<int>(oldId) && UeLength(static_cast<uint32_t>(i)) == want) candidates[nc++] = i;
  long slot = CacheSlot(wr->ppsCache, wr->ppsCacheLen, candidates, nc, out, static_cast<size_t>(zeroLen));
  if (slot < 0) {
    if (slot == kRefused) wr->ppsRefused[oldId] = 1;
    return slot;
  }
  wr->ppsMap[oldId] = static_cast<int16_t>(slot);
  // The original SPS id is remembered so that RefuseSps can later find every PPS that depends on
  // it.
  wr->ppsSpsId[oldId] = static_cast<uint8_t>(spsId);
  return Mp4PatchPps(in, n, static_cast<uint32_t>(slot), newSps, out, cap);
}

long TranscodeSlice(Mp4H26xWriter* wr, const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
  // Only the first three header fields are rewritten. Because TranscodePps gave the PPS an id
  // whose code has the same length, the slice data after the header keeps its bit positions.
  if (n < 2 || cap < 1) return kRefused;
  out[0] = in[0];
  BitReader r(in + 1, n - 1);
  BitWriter w(out + 1, cap - 1);
  uint32_t firstMb = r.Ue();
  uint32_t sliceType = r.Ue();
  uint32_t ppsId = r.Ue();
  if (r.Bad() || ppsId >= MP4_PPS_SLOTS || wr->ppsRefused[ppsId]) return kRefused;
  // A PPS that has not been renumbered keeps its own id in the slice.
  uint32_t newId = wr->ppsMap[ppsId] >= 0 ? static_cast<uint32_t>(wr->ppsMap[ppsId]) : ppsId;
  w.Ue(firstMb);
  w.Ue(sliceType);
  w.Ue(newId);
  Mp4CopyBits(r, w);
  w.Align();
  if (w.Bad()) return kRefused;
  return static_cast<long>(1 + w.Bytes());
}

long Mp4TranscodeNal(Mp4H26xWriter* wr, const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
  // cap must be at least n even though renumbering may change the length by a few bytes; the
  // callers give room for that growth.
  if (n == 0 || cap < n) return kRefused;
  switch (in[0] & 0x1F) {
    case kNalSps:
      return TranscodeSps(wr, in, n, out, cap);
    case kNalPps:
      return TranscodePps(wr, in, n, out, cap);
    case kNalSliceNonIdr:
    case kNalSlicePartA:
    case kNalIdr:
      return TranscodeSlice(wr, in, n, out, cap);
    // All other unit types are copied unchanged.
    default:
      std::memcpy(out, in, n);
      return static_cast<long>(n);
  }
}

void ClearRenumbering(Mp4H26xWriter* wr) {
  // free is called on every cache slot, so each slot must hold null or a malloc'd copy. Init
  // clears the writer with memset before calling this, and Close calls it before its own memset.
  for (int i = 0; i < MP4_SPS_SLOTS; ++i) {
    std::free(wr->spsCache[i]);
    wr->spsCache[i] = nullptr;
    wr->spsCacheLen[i] = 0;
    wr->spsMap[i] = -1;
    wr->spsRefused[i] = 0;
  }
  for (int i = 0; i < MP4_PPS_SLOTS; ++i) {
    std::free(wr->ppsCache[i]);
    wr->ppsCache[i] = nullptr;
    wr->ppsCacheLen[i] = 0;
    wr->ppsMap[i] = -1;
    wr->ppsRefused[i] = 0;
    wr->ppsSpsId[i] = 0;
  }
}

uint32_t FirstMbInSlice(const uint8_t* unit, size_t n) {
  // A unit too short to read returns 0, which callers treat as the first slice of a picture.
  if (n < 2) return 0;
  BitReader r(unit + 1, n - 1);
  return r.Ue();
}

// Writes the big-endian four-byte length that precedes each NAL unit in an MP4 sample.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

int Mp4H265WriteNal(Mp4H26xWriter* wr, const uint8_t* unit, size_t len, uint32_t duration) {
  // The H.265 type sits in bits 1 to 6 of the first header byte. Types 16 to 21 are the random
  // access point pictures, and 32, 33 and 34 are VPS, SPS and PPS. needIdr clears only on a random
  // access point that arrives after all three parameter sets.
  int type = (unit[0] >> 1) & 0x3F;
  bool rap = type >= 16 && type <= 21;
  if (rap && !wr->needVps && !wr->needSps && !wr->needPps) wr->needIdr = 0;
  if (type == 32 || type == 33 || type == 34) {
    // A parameter set longer than 0xFFFF bytes is rejected before it reaches the muxer.
    if (len > 0xFFFF) return MP4_ERR_ARGS;
    int rc = type == 32   ? Mp4MuxSetVps(wr->mux, wr->track, unit, static_cast<int32_t>(len))
             : type == 33 ? Mp4MuxSetSps(wr->mux, wr->track, unit, static_cast<int32_t>(len))
                          : Mp4MuxSetPps(wr->mux, wr->track, unit, static_cast<int32_t>(len));
    if (rc != 0) return rc;
    if (type == 32) wr->needVps = 0;
    if (type == 33) wr->needSps = 0;
    if (type == 34) wr->needPps = 0;
    return MP4_OK;
  }
  // Unlike the H.264 path, every unit that arrives before the parameter sets and a random access
  // point is refused with an error rather than skipped.
  if (wr->needVps || wr->needSps || wr->needPps || wr->needIdr) return MP4_ERR_ARGS;
  // The limit keeps len + 4 within INT32_MAX for the muxer's int32_t size.
  if (len > 0x7FFFFFFBu) return MP4_ERR_ARGS;
  uint8_t* sample = static_cast<uint8_t*>(std::malloc(len + 4));
  if (!sample) return MP4_ERR_NOMEM;
  PutBE32(sample, static_cast<uint32_t>(len));
  std::memcpy(sample + 4, unit, len);
  int rc = Mp4MuxPutSample(wr->mux, wr->track, sample, static_cast<int32_t>(len + 4), duration,
                           rap ? MP4_SAMPLE_SYNC : MP4_SAMPLE_PLAIN);
  std::free(sample);
  return rc;
}

// True when some 00 00 is followed by a byte of 3 or less: only then do
// escapes have to be removed or put back.
bool HasEscapeSequences(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i + 2 < n) {
    // The search covers only n-2-i bytes, so any zero found leaves room to read p[i+1] and p[i+2].
    // Example: 00 00 02 returns true, while 00 00 05 does not.
    const void* z = std::memchr(p + i, 0, n - 2 - i);
    if (!z) return false;
    i = static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
    if (p[i + 1] == 0 && p[i + 2] <= 3) return true;
    ++i;
  }
  return false;
}

// A slice whose picture-parameter id keeps its number and that holds no
// escape sequence comes out of renumbering as it went in, cut after the byte
// of its stop bit: that copy is made directly. Returns the unit's new length,
// or 0 when the full path has to run.
size_t SliceAsIs(const Mp4H26xWriter* wr, const uint8_t* unit, size_t len, uint32_t* firstMb) {
  int type = unit[0] & 0x1F;
  // Only the three slice types can take the shortcut; everything else returns 0 and goes down the
  // full path.
  if ((type != kNalSliceNonIdr && type != kNalSlicePartA && type != kNalIdr) || len < 2) return 0;
  if (HasEscapeSequences(unit, len)) return 0;
  BitReader r(unit + 1, len - 1);
  uint32_t mb = r.Ue();
  r.Ue();
  uint32_t ppsId = r.Ue();
  if (r.Bad() || ppsId >= MP4_PPS_SLOTS || wr->ppsRefused[ppsId]) return 0;
  // Any slice whose PPS has been moved to another slot needs its header rewritten, so it takes the
  // full path.
  if (wr->ppsMap[ppsId] >= 0 && static_cast<uint32_t>(wr->ppsMap[ppsId]) != ppsId) return 0;
  size_t stop = r.StopBitEnd();
  if (stop <= r.Pos()) return 0;
  *firstMb = mb;
  // stop counts bits after the header byte. Rounding it up to whole bytes and adding the header
  // gives the cut length; for example, a stop at bit 21 gives 1 + 3 = 4 bytes.
  return 1 + (stop + 7) / 8;
}

int H264WriteUnit(Mp4H26xWriter* wr, const uint8_t* unit, size_t len, uint32_t duration) {
  int type = unit[0] & 0x1F;
  uint32_t fastFirstMb = 0;
  size_t fastLen = SliceAsIs(wr, unit, len, &fastFirstMb);
  if (fastLen) {
    if (wr->needSps) return MP4_ERR_ARGS;
    if (type == kNalIdr) wr->needIdr = 0;
    // Until a PPS and an IDR have arrived, slices are dropped silently with MP4_OK, but a missing
    // SPS is an error.
    if (wr->needPps || wr->needIdr) return MP4_OK;
    uint8_t* sample = static_cast<uint8_t*>(std::malloc(fastLen + 4));
    if (!sample) return MP4_ERR_NOMEM;
    PutBE32(sample, static_cast<uint32_t>(fastLen));
    std::memcpy(sample + 4, unit, fastLen);
    // A nonzero first macroblock marks a later slice of the same picture, so it is sent as a
    // continuation of the previous sample.
    int kind = fastFirstMb != 0 ? MP4_SAMPLE_CONTINUE : type == kNalIdr ? MP4_SAMPLE_SYNC : MP4_SAMPLE_PLAIN;
    int rc = Mp4MuxPutSample(wr->mux, wr->track, sample, static_cast<int32_t>(fastLen + 4), duration, kind);
    std::free(sample);
    return rc;
  }
  // Removing escapes never grows a unit; renumbering grows it by a few bytes
  // at most, and putting escapes back by at most half.
  size_t rawCap = len + 16;
  // The escaped output holds the four-byte start code, the rewritten unit, at most one inserted 03
  // for every two bytes, and some slack.
  size_t escCap = 4 + rawCap + rawCap / 2 + 16;
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(rawCap));
  uint8_t* work = static_cast<uint8_t*>(std::malloc(rawCap));
  uint8_t* esc = static_cast<uint8_t*>(std::malloc(escCap));
  int rc = MP4_OK;
  if (!raw || !work || !esc) {
    rc = MP4_ERR_NOMEM;
  } else {
    size_t rawLen = Mp4RemoveNalEscapes(unit, len, raw, rawCap);
    // A result of 0 from escape removal means the unit was rejected, so it is treated as refused
    // and never transcoded.
    long codedLen = rawLen ? Mp4TranscodeNal(wr, raw, rawLen, work, rawCap) : kRefused;
    size_t escLen = codedLen > 0 ? Mp4PutNalEscapes(work, static_cast<size_t>(codedLen), esc, escCap) : 0;
    if (codedLen == kNoMemory) {
      rc = MP4_ERR_NOMEM;
    } else if (codedLen < 0 || escLen <= 4) {
      rc = MP4_ERR_ARGS;
    } else if (type == kNalSps) {
      // The id is read from the unit as it arrived. Its refused flag then follows the muxer's
      // answer, so a later good SPS with the same id lifts an earlier refusal.
      long id = FirstId(raw, rawLen, 24, MP4_SPS_SLOTS);
      // esc + 4 skips the start code that Mp4PutNalEscapes wrote in front.
      rc = Mp4MuxSetSps(wr->mux, wr->track, esc + 4, static_cast<int32_t>(escLen - 4));
      if (rc == 0) wr->needSps = 0;
      if (id >= 0) {
        if (rc == 0)
          wr->spsRefused[id] = 0;
        else
          RefuseSps(wr, static_cast<uint32_t>(id));
      }
    } else if (type == kNalPps) {
      long id = FirstId(raw, rawLen, 0, MP4_PPS_SLOTS);
      if (wr->needSps) {
        rc = MP4_ERR_ARGS;
      } else {
        rc = Mp4MuxSetPps(wr->mux, wr->track, esc + 4, static_cast<int32_t>(escLen - 4));
        if (rc == 0) wr->needPps = 0;
      }
      if (id >= 0) wr->ppsRefused[id] = rc == 0 ? 0 : 1;
    } else if (wr->needSps) {
      rc = MP4_ERR_ARGS;
    } else {
      if (type == kNalIdr) wr->needIdr = 0;
      if (!wr->needPps && !wr->needIdr) {
        uint32_t firstMb = FirstMbInSlice(work, static_cast<size_t>(codedLen));
        int kind = firstMb != 0 ? MP4_SAMPLE_CONTINUE
                   : type == kNalIdr ? MP4_SAMPLE_SYNC
                                     : MP4_SAMPLE_PLAIN;
        // The four start-code bytes at the front of esc are overwritten with the sample length, so
        // no extra copy is needed.
        PutBE32(esc, static_cast<uint32_t>(escLen - 4));
        rc = Mp4MuxPutSample(wr->mux, wr->track, esc, static_cast<int32_t>(escLen), duration, kind);
      }
    }
  }
  std::free(raw);
  std::free(work);
  std::free(esc);
  return rc;
}

// The export's tracks: language "und", 90 kHz, no default duration; width
// is the channel count of an audio track.
int AddExportTrack(Mp4Mux* mux, uint32_t objectType, int32_t kind, int32_t width, int32_t height) {
  // The descriptor is zeroed first, so every field not set here goes to the muxer as zero.
  Mp4TrackDesc d;
  std::memset(&d, 0, sizeof d);
  d.objectType = objectType;
  // Four bytes are copied so that the terminating NUL goes along with "und".
  std::memcpy(d.language, "und", 4);
  d.mediaKind = kind;
  d.timeScale = 90000;
  d.defaultDuration = 0;
  d.width = width;
  d.height = height;
  return Mp4MuxAddTrack(mux, &d);
}

}  // namespace

const uint8_t* Mp4FindStartCode(const uint8_t* data, size_t count, size_t* codeLength) {
  size_t i = 0;
  // Only runs of two or more zeros followed by 01 count as a start code. Example: 00 00 00 01 65
  // gives codeLength 4 and returns a pointer to 65. When nothing is found, codeLength is 0 and the
  // end of the data is returned.
  while (i < count) {
    const void* z = std::memchr(data + i, 0, count - i);
    i = z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - data) : count;
    size_t run = 0;
    while (i < count && data[i] == 0) {
      ++run;
      ++i;
    }
    // A run that ends on any other byte is passed over, and the search goes on from that byte.
    if (run >= 2 && i < count && data[i] == 0x01) {
      *codeLength = run + 1;
      return data + i + 1;
    }
  }
  *codeLength = 0;
  return data + count;
}

// Example: in 00 00 01 AA BB 00 00 00 01 CC, the unit starts at AA. The next start code's
// four-byte zero run begins right after BB, so unitLength is 2.
const uint8_t* Mp4FindNalUnit(const uint8_t* data, size_t count, size_t* unitLength) {
  size_t code = 0;
  const uint8_t* start = Mp4FindStartCode(data, count, &code);
  const uint8_t* end = data + count;
  // No start code, or one at the very end of the data, yields no unit.
  if (code == 0 || start >= end) {
    *unitLength = 0;
    return end;
  }
  size_t rest = static_cast<size_t>(end - start);
  size_t next = 0;
  const uint8_t* after = Mp4FindStartCode(start, rest, &next);
  const uint8_t* stop;
  if (next) {
    stop = after - next;  // where the next start code's zero run begins
  } else {
    stop = end;
    while (stop > start && stop[-1] == 0) --stop;
  }
  *unitLength = static_cast<size_t>(stop - start);
  return start;
}

size_t Mp4RemoveNalEscapes(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity) {
  size_t o = 0;
  int zeros = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = src[i];
    // 00 00 followed by 00, 01 or 02 returns 0 as invalid input, which is also what a full dst
    // returns. After a 03 the zero count restarts, so 00 00 03 00 00 03 is handled twice.
    if (zeros >= 2 && b <= 3) {
      if (b != 3) return 0;
      zeros = 0;
      // A 03 at the end of the data, or one followed by a byte above 3, is kept as data.
      if (i + 1 < count && src[i + 1] <= 3) continue;  // an emulation-prevention byte
      if (o >= capacity) return 0;
      dst[o++] = b;
      continue;
    }
    if (o >= capacity) return 0;
    dst[o++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return o;
}

size_t Mp4PutNalEscapes(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity) {
  // The output begins with a four-byte start code, which callers either skip or overwrite with a
  // length.
  if (capacity < 4) return 0;
  dst[0] = 0;
  dst[1] = 0;
  dst[2] = 0;
  dst[3] = 1;
  size_t o = 4;
  int zeros = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = src[i];
    // Example: raw 00 00 01 becomes 00 00 03 01. Resetting the count after the inserted 03 means
    // 00 00 00 00 becomes 00 00 03 00 00.
    if (zeros >= 2 && b <= 3) {
      if (o >= capacity) return 0;
      dst[o++] = 3;
      zeros = 0;
    }
    if (o >= capacity) return 0;
    dst[o++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return o;
}

int Mp4H26xWriteInit(Mp4H26xWriter* writer, Mp4Mux* mux, int width, int height, int h265) {
  if (!writer || !mux) return MP4_ERR_ARGS;
  // The writer is cleared before the track is added, so on failure it is left zeroed with no mux,
  // and Mp4H26xWriteNal rejects it.
  std::memset(writer, 0, sizeof *writer);
  int track = AddExportTrack(mux, h265 ? MP4_OBJ_HEVC : MP4_OBJ_AVC, MP4_MEDIA_VIDEO, width, height);
  if (track < 0) return track;
  writer->mux = mux;
  writer->track = track;
  writer->h265 = h265 ? 1 : 0;
  // Only H.265 waits for a VPS.
  writer->needVps = writer->h265;
  writer->needSps = 1;
  writer->needPps = 1;
  writer->needIdr = 1;
  ClearRenumbering(writer);
  return MP4_OK;
}

int Mp4H26xWriteInit2(Mp4H26xWriter* writer, Mp4Mux* mux, int width, int height, int h265) {
  return Mp4H26xWriteInit(writer, mux, width, height, h265);
}

int Mp4H26xWriteNal(Mp4H26xWriter* writer, const uint8_t* data, int32_t count, uint32_t duration) {
  // A null data pointer is accepted only with a count of 0, which writes nothing.
  if (!writer || !writer->mux || count < 0 || (!data && count > 0)) return MP4_ERR_ARGS;
  size_t n = static_cast<size_t>(count);
  size_t pos = 0;
  while (pos < n) {
    size_t len = 0;
    const uint8_t* unit = Mp4FindNalUnit(data + pos, n - pos, &len);
    // Bytes without a start code, or a start code with an empty unit, end the call successfully.
    if (len == 0) return MP4_OK;
    size_t at = static_cast<size_t>(unit - data);
    int rc;
    if (writer->h265) {
      rc = Mp4H265WriteNal(writer, unit, len, duration);
      // The scan resumes one byte into the unit just handled, and the next start code found marks
      // the next unit.
      pos = at + 1;
    } else {
      int type = unit[0] & 0x1F;
      // An access unit delimiter ends the call with MP4_OK; the bytes after it are not examined.
      if (type == kNalAud) return MP4_OK;
      if (type == kNalFiller) {
        // A filler's run of 0xFF bytes is skipped as a whole.
        pos = at + 1;
        while (pos < n && data[pos] == 0xFF) ++pos;
        continue;
      }
      rc = H264WriteUnit(writer, unit, len, duration);
      pos = at + 1;
    }
    // The first failing unit stops the call, and units already written stay in the muxer.
    if (rc != 0) return rc;
  }
  return MP4_OK;
}

int Mp4H26xWriteClose(Mp4H26xWriter* writer) {
  if (!writer) return MP4_ERR_ARGS;
  // The cache copies are freed before the memset, which drops the pointers to them.
  ClearRenumbering(writer);
  std::memset(writer, 0, sizeof *writer);
  return MP4_OK;
}

// Adds a one-channel audio track with an AAC or MP3 object type and stores only the track index in
// the writer.
int Mp4AudioWriteInit(Mp4H26xWriter* writer, Mp4Mux* mux, int aac) {
  if (!writer || !mux) return MP4_ERR_ARGS;
  int track = AddExportTrack(mux, aac ? MP4_OBJ_AAC : MP4_OBJ_MP3, MP4_MEDIA_AUDIO, 1, 0);
  if (track < 0) return track;
  writer->track = track;
  return MP4_OK;
}
