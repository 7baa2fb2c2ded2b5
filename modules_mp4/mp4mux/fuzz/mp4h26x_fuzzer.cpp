// Feeds arbitrary bytes to the H.264/H.265 stream writer as byte-stream
// chunks of one track, then writes the index (which parses the first SPS).
#include <cstddef>
#include <cstdint>

#include "mp4mux/mp4h26x.h"

namespace {

int32_t Discard(uint64_t, const void*, int32_t, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: H.265 flag and the write mode; second: where the input is cut
  // into two chunks.
  const int h265 = data[0] & 1;
  const int mode = (data[0] >> 1) % 3;
  const size_t cut = size > 2 ? 2 + data[1] % (size - 2) : 2;
  Mp4Mux* mux = Mp4MuxOpen(mode == 1, mode == 2, nullptr, Discard);
  if (!mux) return 0;
  Mp4H26xWriter writer;
  Mp4H26xWriteInit(&writer, mux, 1920, 1080, h265);
  Mp4H26xWriteNal(&writer, data + 2, static_cast<int32_t>(cut - 2), 3000);
  Mp4H26xWriteNal(&writer, data + cut, static_cast<int32_t>(size - cut), 3000);
  Mp4MuxClose(mux);
  Mp4H26xWriteClose(&writer);
  return 0;
}
