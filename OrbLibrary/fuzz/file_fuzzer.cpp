// Fuzz target over the library's own file layouts: the first byte picks the
// binary grey-map reader or the binary image record, the rest is the file.
// A header that comes back must describe a buffer that holds every row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Class/ByteReader.h"
#include "Class/OrbImgFile.h"

namespace {

void CheckHeader(const _IplImage* h) {
  if (!h) return;
  const int64_t rowBytes = int64_t(h->width) * h->nChannels * IplElementSize(h->depth);
  if (h->width <= 0 || h->height <= 0 || h->nChannels <= 0 || !h->imageData ||
      rowBytes > h->widthStep || int64_t(h->widthStep) * h->height > h->imageSize)
    std::abort();
  // Touch the first and last byte so that ASan sees a short buffer.
  volatile char first = h->imageData[0];
  volatile char last = h->imageData[h->imageSize - 1];
  (void)first;
  (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  _IplImage* h = nullptr;
  if (data[0] & 1) {
    std::istringstream is(std::string(reinterpret_cast<const char*>(body), n));
    h = ReadBinaryRecord(is);
  } else {
    const orb_detail::CByteReader file(body, n);
    size_t pos = 0;
    h = ReadPgmStream(file, &pos);
  }
  CheckHeader(h);
  orbDeallocate(h, orbImageAll);
  return 0;
}
