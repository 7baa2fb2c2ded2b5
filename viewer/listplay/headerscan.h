// The header fields that opening a recording reads before the player gets it:
// channel count and frame rates from the "vid:" tag and the duration, from a
// card file's blocks or a folder file's bytes. Every read stays inside the
// bytes actually loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Channel count of the recording last opened (1..5, initially 5). The export
// thread sets it too.
extern std::atomic<int> g_nChannelCount;
// Duration of the recording last opened, whole seconds (60 when unknown).
extern std::atomic<int64_t> g_nDurationSec;

// Stores n for 1 <= n <= 5; otherwise false and nothing changes.
bool SetChannelCount(int n);
// 0 below the channel count, 1 equal, 2 one above, 3 larger.
int CompareWithChannelCount(unsigned n);

namespace HeaderScan {

// A frame rate read from a recording; outside 1..60 it acts as 30.
int SaneFps(int fps);

// The "vid:" tag's channel count and frame rates from the bytes after "vid:"
// (at most len, up to the first NUL): SetChannelCount(4), then the bracket's
// number; fps[l] from the third '.' part of the l-th ':' field (30 when not positive).
void ParseVidTag(const uint8_t* text, size_t len, int fps[5]);

struct tCardHeader {
  int fps[5] = {30, 30, 30, 30, 30};
  int64_t durationMs = 60000;  // clamped to the int range the player takes
  bool vidSeen = false;
  bool movieFound = false;
};

// Reads block k of the file into buf (blockSize bytes); a result >= 0 is success.
typedef std::function<int(uint64_t block, uint8_t* buf)> BlockReader;

// The card file's header walk over its blocks; each read tried up to 5 times.
// False when a read failed all 5 tries.
bool ScanCardFile(const BlockReader& read, uint64_t blockSize, uint64_t blockCount,
                  tCardHeader* out);

struct tSavedHeader {
  bool fpsFound = false;  // the tag ended inside the first bytes
  int fps[4] = {0, 0, 0, 0};
  bool durationFound = false;
  int durationMs = 0;
};

// The folder file's frame rates from its first bytes (up to 4096) and its
// duration from its last bytes (up to 81920): the tkhd whose index equals the
// channel count.
void ScanSavedHead(const uint8_t* head, size_t len, tSavedHeader* out);
void ScanSavedTail(const uint8_t* tail, size_t len, tSavedHeader* out);

}  // namespace HeaderScan
