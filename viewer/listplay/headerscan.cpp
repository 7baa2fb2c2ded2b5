/*
 * Pulls the channel count, per-channel frame rates and the movie duration out of MP4-style box
 * headers. It works either on a card file read block by block (ScanCardFile) or on head and tail
 * buffers already in memory (ScanSavedHead, ScanSavedTail). Parsing a "vid:" tag sets the
 * process-wide channel count as a side effect. The track walk and the tail scan then read that
 * count, so the tag has to be parsed before either of them runs. ScanCardFile finds mdat in block
 * 0, jumps past it to the movie header, and follows trak boxes until a track number passes the
 * channel count.
 */
#include "headerscan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

// Starts at 5. SetChannelCount writes it; CompareWithChannelCount and ScanSavedTail read it.
std::atomic<int> g_nChannelCount{5};
std::atomic<int64_t> g_nDurationSec{60};

// Values outside 1..5 are rejected and the previous count is kept. For example, a tag "[9" leaves
// the 4 that ParseVidTag set just before.
bool SetChannelCount(int n) {
  if (n < 1 || n > 5) return false;
  g_nChannelCount = n;
  return true;
}

// Classifies a track number against the count. With a count of 4: tracks 0..3 give 0, track 4
// gives 1, track 5 gives 2, and anything higher gives 3.
int CompareWithChannelCount(unsigned n) {
  const unsigned c = (unsigned)g_nChannelCount.load();
  if (n < c) return 0;
  if (n == c) return 1;
  if (n == c + 1) return 2;
  return 3;
}

namespace HeaderScan {

namespace {
// Reads a big-endian 32-bit value from four bytes.
uint32_t BE32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
bool Is(const uint8_t* p, const char* four) { return std::memcmp(p, four, 4) == 0; }
}  // namespace

// Any rate outside 1..60 becomes 30.
int SaneFps(int fps) { return fps < 1 || fps > 60 ? 30 : fps; }

// The count is reset to 4 first, and a leading "[N" overrides it when N is in range. The tag ends
// at the first NUL or at len. Each of the five ':' fields yields the integer after its second '.'.
// For example, "a.b.25" gives 25, while a missing field or part gives 30.
void ParseVidTag(const uint8_t* text, size_t len, int fps[5]) {
  SetChannelCount(4);
  size_t n = 0;
  while (n < len && text[n] != 0) ++n;
  const std::string tag((const char*)text, n);
  if (!tag.empty() && tag[0] == '[') SetChannelCount(std::atoi(tag.c_str() + 1));
  size_t start = 0;
  for (int l = 0; l < 5; ++l) {
    std::string field;
    // After the last field, start moves to size + 1, so the remaining fields stay empty and give
    // 30.
    if (start <= tag.size()) {
      const size_t end = tag.find(':', start);
      field = tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? tag.size() + 1 : end + 1;
    }
    // The third '.' part.
    size_t dot1 = field.find('.');
    size_t dot2 = dot1 == std::string::npos ? dot1 : field.find('.', dot1 + 1);
    int v = 0;
    if (dot2 != std::string::npos) v = std::atoi(field.c_str() + dot2 + 1);
    fps[l] = SaneFps(v <= 0 ? 30 : v);
  }
}

bool ScanCardFile(const BlockReader& read, uint64_t bs, uint64_t blockCount, tCardHeader* out) {
  // The block size must be 32..1 MiB. The buffer holds two blocks so that header fields which
  // cross a block boundary can still be read.
  if (bs < 32 || bs > (1u << 20)) return false;
  std::vector<uint8_t> buf(2 * bs, 0);
  // Each block gets up to five tries, and a negative result counts as a failure.
  auto readTried = [&](uint64_t block, uint8_t* dst) {
    for (int t = 0; t < 5; ++t)
      if (read(block, dst) >= 0) return true;
    return false;
  };
  // Blocks k and k + 1; k + 1 past the end counts as read (zeros).
  auto readPair = [&](uint64_t k) {
    std::fill(buf.begin(), buf.end(), 0);
    if (!readTried(k, buf.data())) return false;
    // When block k + 1 would lie past the file, that half stays zero and counts as read.
    if (k + 1 < blockCount && !readTried(k + 1, buf.data() + bs)) return false;
    return true;
  };

  int64_t offset = 0;
  int64_t movieBlock = -1, trackBlock = -1, loaded = -1;
  uint64_t moviePos = 0;
  for (uint64_t k = 0; k < blockCount; ++k) {
    if (k == 0) {
      if (!readTried(0, buf.data())) return false;
      loaded = 0;
      bool mdatDone = false;
      for (uint64_t b = 0; b + 4 <= bs; ++b) {
        if (!mdatDone && Is(&buf[b], "mdat")) {
          // Its size lies in the four bytes before; none before offset 4.
          if (b >= 4) {
            mdatDone = true;
            const uint32_t size = BE32(&buf[b - 4]);
            // A crash file's mdat size is 0: no movie box to find.
            if (size >= 8) {
              // offset always points at a box's four-letter type, with the box size in the four
              // bytes before it. With bs 4096, mdat at b 36 and size 10000, the next box's type
              // sits at offset 10036: block 2, position 1844.
              offset = (int64_t)b + size;
              movieBlock = offset / (int64_t)bs;
              moviePos = (uint64_t)(offset % (int64_t)bs);
              out->movieFound = true;
            }
            // Skips past the tag and stops the scan if there is no room left for another four-byte
            // compare.
            b += 4;
            if (b + 4 > bs) break;
          }
        }
        if (!out->vidSeen && Is(&buf[b], "vid:")) {
          ParseVidTag(&buf[b + 4], bs - (b + 4), out->fps);
          out->vidSeen = true;
          break;
        }
      }
      // Without a movie position, nothing past block 0 is read.
      if (movieBlock < 0) break;
    }
    if ((int64_t)k == movieBlock) {
      if (!readPair(k)) return false;
      loaded = (int64_t)k;
      const uint64_t p = moviePos + 4;
      // p is the movie box's payload, which starts with the movie header's size. Its scale and
      // duration lie at p + 20 and p + 24, so 28 bytes must fit within the two loaded blocks.
      if (p + 28 <= 2 * bs) {
        const uint32_t mvhdSize = BE32(&buf[p]);
        // Moves offset past that header's size field and body, onto the next box's type.
        offset += (int64_t)mvhdSize + 8;
        trackBlock = offset / (int64_t)bs;
        int32_t scale = (int32_t)BE32(&buf[p + 20]);
        const int32_t duration = (int32_t)BE32(&buf[p + 24]);
        // A scale of zero or less is taken as 1000. For example, duration 60000 at scale 600 gives
        // 100000 ms.
        if (scale <= 0) scale = 1000;
        int64_t ms = (int64_t)duration * 1000 / scale;
        if (ms > INT_MAX) ms = INT_MAX;
        if (ms < INT_MIN) ms = INT_MIN;
        out->durationMs = ms;
      }
    }
    if ((int64_t)k == trackBlock) {
      // The movie header and the first trak can share a block, so the pair that is already loaded
      // is reused.
      if (loaded != (int64_t)k) {
        if (!readPair(k)) return false;
        loaded = (int64_t)k;
      }
      bool leave = false;
      // Follows every trak whose type lies in block k. The track number is at pos + 24, inside
      // that trak's first child box.
      while (offset / (int64_t)bs == (int64_t)k) {
        const uint64_t pos = (uint64_t)(offset % (int64_t)bs);
        // The size would lie in the block before, which is not loaded.
        if (pos < 4 || !Is(&buf[pos], "trak")) {
          leave = true;
          break;
        }
        const uint32_t size = BE32(&buf[pos - 4]);
        if (size < 8) {
          leave = true;
          break;
        }
        offset += size;
        const uint32_t track = BE32(&buf[pos + 24]);
        // Stops at the first track numbered one past the count or higher.
        if (CompareWithChannelCount(track) >= 2) {
          leave = true;
          break;
        }
      }
      if (leave) break;
      // The outer loop reaches this block as k increases, and reads it only then.
      trackBlock = offset / (int64_t)bs;
    }
  }
  // Returns true even when no mdat or vid tag was found. The flags in out tell what was found.
  return true;
}

// Only the first "vid:" tag is examined. After a "[", the count is read from up to 8 bytes, and
// parsing resumes three bytes after the "[".
void ScanSavedHead(const uint8_t* head, size_t len, tSavedHeader* out) {
  for (size_t b = 0; b + 4 <= len; ++b) {
    if (!Is(head + b, "vid:")) continue;
    SetChannelCount(4);
    size_t p = b + 4;
    if (p < len && head[p] == '[') {
      SetChannelCount(std::atoi(std::string((const char*)head + p + 1, std::min<size_t>(len - p - 1, 8)).c_str()));
      p = b + 7;
    }
    // The two bytes are taken as ASCII digits without checking them. SaneFps then replaces any
    // result outside 1..60.
    auto two = [&](size_t at) {  // the two digits before position at
      if (at < 2) return 0;
      return 10 * (head[at - 2] - '0') + (head[at - 1] - '0');
    };
    int fps[4] = {0, 0, 0, 0};
    int colons = 0;
    for (; p < len; ++p) {
      if (colons < 3) {
        if (head[p] == ':') fps[colons++] = two(p);
      } else if (p + 2 <= len && head[p] == 0 && head[p + 1] == 0) {
        fps[3] = two(p);
        out->fpsFound = true;
        for (int i = 0; i < 4; ++i) out->fps[i] = SaneFps(fps[i]);
        return;
      }
    }
    // A tag cut off before its NUL pair leaves fpsFound unset.
    return;  // the tag does not end in these bytes
  }
}

// Skips as many tkhd boxes as the channel count, then reads the next one's 32-bit field at +24.
// For example, with a count of 2, it reads the third tkhd.
void ScanSavedTail(const uint8_t* tail, size_t len, tSavedHeader* out) {
  int count = 0;
  for (size_t b = 0; b + 4 <= len; ++b) {
    if (!Is(tail + b, "tkhd")) continue;
    if (count == g_nChannelCount) {
      // Leaves the duration unset if those four bytes are not in the buffer.
      if (b + 28 > len) return;
      out->durationFound = true;
      out->durationMs = (int)BE32(tail + b + 24);
      return;
    }
    ++count;
  }
}

}  // namespace HeaderScan
