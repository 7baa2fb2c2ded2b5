// Fuzz target over the text and table readers: the first byte picks the
// reader, the rest is its input. Text image files go through a memory file
// so that the path the library opens is the real one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "orblib/OrbImgFunc.h"

namespace {

int Quiet(const char*, const char*) { return orbAssertIgnore; }

// Every row of a loaded image must lie inside its buffer.
void CheckImage(const COrbImgBase& img) {
  const _IplImage* h = img.GetIplImageConst();
  if (img.IsEmpty()) return;
  if (h->width <= 0 || h->height <= 0 || !h->imageData ||
      int64_t(h->widthStep) * h->height > h->imageSize)
    std::abort();
  volatile char last = h->imageData[h->imageSize - 1];
  (void)last;
}

template <class Img>
void LoadText(const std::string& body) {
  const int fd = memfd_create("orbtext", 0);
  if (fd < 0) return;
  if (write(fd, body.data(), body.size()) == ssize_t(body.size())) {
    Img img;
    img.LoadFromText("/proc/self/fd/%d", fd);
    CheckImage(img);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OrbAssertHandler previous = OrbSetAssertHandler(&Quiet);
  (void)previous;
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 8) {
    case 0: LoadText<COrbImgTempl<float, 32>>(body); break;
    case 1: LoadText<COrbImgTempl<unsigned char, 8>>(body); break;
    case 2: LoadText<COrbImgTempl<int, 0x80000020u>>(body); break;
    case 3: {
      COrbImgTempl<short, 0x80000010u> img;
      img.Allocate(body.c_str());
      CheckImage(img);
      break;
    }
    case 4: DeleteConvKernel(AllocateConvKernel(body.c_str())); break;
    case 5: DeleteConvKernel(AllocateConvKernelFP(body.c_str())); break;
    default: {
      std::istringstream is(body);
      CRemapLUT table;
      if (is >> table) {
        CheckImage(table.m_mapX);
        CheckImage(table.m_mapY);
        if (table.m_mapY.GetXSize() != table.GetXSize()) std::abort();
      }
      break;
    }
  }
  return 0;
}
