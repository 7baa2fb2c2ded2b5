// Picture files through the format registry, the grey-map fallback and
// the formatting of file names.
#include "Class/OrbImgFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "Class/ByteReader.h"
#include "GrFmt/ImageFormatRegistry.h"

using namespace orb_detail;

// False for a null format, an encoding error, or a result of kNameSize characters or more, which
// vsnprintf would have cut short.
bool FormatName(char (&name)[kNameSize], const char* format, va_list args) {
  if (!format) return false;
  const int n = std::vsnprintf(name, kNameSize, format, args);
  return n >= 0 && size_t(n) < kNameSize;
}

_IplImage* LoadPgmImage(const char* name) {
  if (!name || !name[0]) return nullptr;
  // The extension search starts after the first character, so ".pgm" alone counts as having none;
  // the comparison ignores case.
  const char* dot = std::strrchr(name + 1, '.');
  if (!dot || strcasecmp(dot + 1, "pgm") != 0) return nullptr;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(name, &bytes)) return nullptr;
  CByteReader file(bytes.data(), bytes.size());
  size_t pos = 0;
  return ReadPgmStream(file, &pos);
}

// The grey-map reader is the fallback when the registry has no reader for the name, or when the
// header or pixel read fails. The failed reader is released before that fallback runs.
_IplImage* LoadImageFile(const char* name, int colorFlag) {
  std::unique_ptr<CImageReader> reader = ImageFormatRegistry::Instance().FindReader(name);
  if (!reader) return nullptr;
  _IplImage* header = nullptr;
  if (reader->ReadHeader()) {
    const bool color = colorFlag >= 1 ? true : (colorFlag < 0 ? reader->IsColor() : false);
    header = CreateIplImage(ipl_BYTE, reader->Width(), reader->Height(), color ? 3 : 1, true,
                            nullptr, nullptr);
    if (header &&
        !reader->ReadData(reinterpret_cast<unsigned char*>(header->imageData), header->widthStep,
                          color)) {
      orbDeallocate(header, orbImageAll);
      header = nullptr;
    }
  }
  reader.reset();
  return header ? header : LoadPgmImage(name);
}

bool SaveImageFile(const _IplImage* image, const char* name) {
  if (!image || !image->imageData || image->depth != ipl_BYTE) return false;
  // The writers know grey and three-channel colour only; any other channel
  // count would be read with the wrong pixel size.
  if (image->nChannels != 1 && image->nChannels != 3) return false;
  std::unique_ptr<CImageWriter> writer = ImageFormatRegistry::Instance().FindWriter(name);
  if (!writer) return false;
  return writer->WriteImage(reinterpret_cast<const unsigned char*>(image->imageData),
                            image->widthStep, image->width, image->height, image->nChannels > 1);
}
