// The format registry behind LoadImage and SaveImage: BMP, JPEG, Sun raster,
// PBM/PGM/PPM and TIFF through OpenCV's image codecs.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CByteReader;

namespace orb_detail {

using ::CByteReader;

// Decodes one file into 8-bit pixels: one channel (grey) or three (B, G, R).
class CImageReader {
 public:
  virtual ~CImageReader() = default;
  // Reads the file's header; afterwards Width, Height and IsColor are valid.
  virtual bool ReadHeader() = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool IsColor() const = 0;
  // Fills a caller's 8-bit buffer of the given row step, converting to grey
  // or colour as asked.
  virtual bool ReadData(unsigned char* data, int step, bool color) = 0;
};

// Encodes 8-bit pixels (three channels when color, else one) into a file.
class CImageWriter {
 public:
  virtual ~CImageWriter() = default;
  virtual bool WriteImage(const unsigned char* data, int step, int width, int height,
                          bool color) = 0;
};

class ImageFormatRegistry {
 public:
  struct tFormat {
    const char* name;
    std::vector<std::string> extensions;        // lower case, without the dot
    bool (*matches)(const CByteReader& head);  // the file's signature
  };

  ImageFormatRegistry();
  static ImageFormatRegistry& Instance();

  // The first format, in registration order, whose signature the file's
  // leading bytes carry; the extension plays no part. Null when none.
  std::unique_ptr<CImageReader> FindReader(const char* fileName) const;
  // The first format whose extension list holds the name's extension
  // (ignoring case). Null when none.
  std::unique_ptr<CImageWriter> FindWriter(const char* fileName) const;

  const std::vector<tFormat>& Formats() const { return m_formats; }

 private:
  std::vector<tFormat> m_formats;
};

}  // namespace orb_detail
