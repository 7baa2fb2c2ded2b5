// Feeds arbitrary bytes to the MP4 reader and asks for every sample it lists.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mp4mux/mp4demux.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

// Returns -1 for a negative count or for a range not wholly inside the input; writing the end test
// as a subtraction keeps offset + count from overflowing.
int32_t ReadInput(uint64_t offset, void* buffer, int32_t count, void* token) {
  const Input* in = static_cast<const Input*>(token);
  if (count < 0 || offset > in->size || static_cast<uint64_t>(count) > in->size - offset) return -1;
  std::memcpy(buffer, in->data + offset, static_cast<size_t>(count));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Mp4Demux reader;
  if (Mp4DemuxOpen(&reader, ReadInput, &in, size)) {
    for (int t = 0; t < reader.trackCount; ++t) {
      uint32_t count = reader.tracks[static_cast<size_t>(t)].sampleCount;
      // The 4096 cap bounds the work per track whatever sample count the file claims.
      for (uint32_t s = 0; s < count && s < 4096; ++s) {
        uint32_t bytes = 0, ts = 0, dur = 0;
        Mp4DemuxFrameOffset(&reader, t, s, &bytes, &ts, &dur);
      }
      // An index equal to the count, with null outputs, takes the out-of-range path.
      Mp4DemuxFrameOffset(&reader, t, count, nullptr, nullptr, nullptr);
      int n = 0;
      // Indices 0 to 2 of each parameter-set list; tracks without an avcC configuration return
      // null.
      for (int k = 0; k < 3; ++k) {
        Mp4DemuxReadSps(&reader, t, k, &n);
        Mp4DemuxReadPps(&reader, t, k, &n);
      }
    }
  }
  // Runs whether or not the open succeeded.
  Mp4DemuxClose(&reader);
  return 0;
}
