// Opens the input as an AVI file (through a memory file's path), loads its
// index, reads every chunk, parses the text records and seeks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "demuxer/aviextractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("avi", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

  static std::vector<uint8_t> buffer(kAviReadBufferSize);
  for (bool skip : {false, true}) {
    CAVIExtractor x;
    tMediaIndexInfo info;
    if (x.Open(path, &info) > 0) {
      x.SetSkipFlag(skip);
      uint8_t id[4];
      for (int i = 0; i < 10000; ++i) {
        int64_t n = int64_t(buffer.size());
        if (x.ReadChunk(id, buffer.data(), &n) < 0) break;
        if (id[2] == 't' && id[3] == 'x') x.ParseTextRecords(buffer.data(), n);
      }
      FindNextKeyFrame(info.arrPositions, 0);
      for (int s = 0; s < 3; ++s) x.SeekToSeconds(s);
      x.ReadChunkKind(id, buffer.data());
      x.GetVideoSize(0);
      x.GetFps(1);
    }
  }
  // The text records on their own, straight from the input.
  CAVIExtractor x;
  x.ParseTextRecords(data, int64_t(size));
  close(fd);
  return 0;
}
