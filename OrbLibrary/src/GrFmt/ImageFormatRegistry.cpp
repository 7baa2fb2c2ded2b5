/*
 * Picks an image reader by the file's content and a writer by its name's extension, both backed by
 * OpenCV's codecs. FindReader reads the whole file, runs each format's signature test in
 * registration order and hands the bytes to a COpenCVReader. ReadHeader must come first: it
 * decodes once into an 8-bit grey or BGR image and frees the bytes, and Width, Height, IsColor and
 * ReadData all use that image. WriteImage encodes in memory with the chosen extension and only
 * then creates the file.
 */
#include "GrFmt/ImageFormatRegistry.h"

#include "Class/ByteReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace orb_detail {

namespace {

bool IsBmp(const CByteReader& h) {
  const unsigned char* p = h.span(0, 2);
  return p && p[0] == 'B' && p[1] == 'M';
}

bool IsJpeg(const CByteReader& h) {
  const unsigned char* p = h.span(0, 3);
  return p && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
}

bool IsSunRaster(const CByteReader& h) {
  uint32_t magic;
  return h.u32le(0, &magic) && magic == 0x956AA659u;  // 59 A6 6A 95
}

bool IsPxm(const CByteReader& h) {
  const unsigned char* p = h.span(0, 3);
  // The digit covers P1 to P6, the plain and raw bitmap, grey and colour maps, and the following
  // whitespace is required, so "P7" or "P6x" do not match.
  return p && p[0] == 'P' && p[1] >= '1' && p[1] <= '6' && std::isspace(p[2]);
}

bool IsTiff(const CByteReader& h) {
  const unsigned char* p = h.span(0, 4);
  if (!p) return false;
  // "II" is little-endian and "MM" big-endian byte order, with the 42 or 43 (0x2A, 0x2B) version
  // word stored in that order.
  return (p[0] == 'I' && p[1] == 'I' && (p[2] == 0x2A || p[2] == 0x2B) && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 0x2A || p[3] == 0x2B));
}

class COpenCVReader : public CImageReader {
 public:
  COpenCVReader(std::vector<unsigned char> bytes, bool greyViaColour)
      : m_bytes(std::move(bytes)), m_bGreyViaColour(greyViaColour) {}

  bool ReadHeader() override {
    try {
      // Orientation tags are ignored: pixels come in file order.
      cv::Mat img = cv::imdecode(m_bytes, cv::IMREAD_ANYCOLOR | cv::IMREAD_IGNORE_ORIENTATION);
      if (m_bGreyViaColour && !img.empty() && img.channels() == 1) {
        // The codec reads 8-bit grey Sun raster files as zeros when asked
        // for grey; read them as colour (equal channels) and reduce.
        cv::Mat colour = cv::imdecode(m_bytes, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        if (!colour.empty()) cv::cvtColor(colour, img, cv::COLOR_BGR2GRAY);
      }
      // The bytes are dropped once decoded, so a second ReadHeader has nothing to decode and
      // returns false.
      m_bytes.clear();
      // Only two-dimensional 8-bit results are kept; deeper samples, such as 16-bit TIFF, make the
      // header fail.
      if (img.empty() || img.depth() != CV_8U || img.dims != 2) return false;
      switch (img.channels()) {
        case 1: case 3: m_image = img; break;
        // Two channels are kept as the first channel alone, and four lose their alpha, so m_image
        // always has one or three channels.
        case 2: cv::extractChannel(img, m_image, 0); break;
        case 4: cv::cvtColor(img, m_image, cv::COLOR_BGRA2BGR); break;
        default: return false;
      }
    } catch (const cv::Exception&) {
      return false;
    }
    return !m_image.empty();
  }
  int Width() const override { return m_image.cols; }
  int Height() const override { return m_image.rows; }
  bool IsColor() const override { return m_image.channels() == 3; }

  bool ReadData(unsigned char* data, int step, bool color) override {
    if (!data || m_image.empty()) return false;
    const int channels = color ? 3 : 1;
    // The buffer must hold a whole row: a 10-pixel colour image needs a step of at least 30.
    if (step < m_image.cols * channels) return false;
    try {
      cv::Mat out(m_image.rows, m_image.cols, CV_8UC(channels), data, size_t(step));
      if (m_image.channels() == channels)
        m_image.copyTo(out);
      else
        cv::cvtColor(m_image, out, color ? cv::COLOR_GRAY2BGR : cv::COLOR_BGR2GRAY);
      // The Mat wraps the caller's buffer with matching size and type. Had OpenCV reallocated it,
      // the caller's pixels would be unwritten, so that case is reported as false.
      return out.data == data;  // written in place, not reallocated
    } catch (const cv::Exception&) {
      return false;
    }
  }

 private:
  std::vector<unsigned char> m_bytes;
  bool m_bGreyViaColour;
  cv::Mat m_image;
};

class COpenCVWriter : public CImageWriter {
 public:
  COpenCVWriter(std::string fileName, std::string extension)
      : m_name(std::move(fileName)), m_ext("." + extension) {}

  bool WriteImage(const unsigned char* data, int step, int width, int height, bool color) override {
    const int channels = color ? 3 : 1;
    if (!data || width <= 0 || height <= 0 || step < width * channels) return false;
    std::vector<unsigned char> encoded;
    try {
      const cv::Mat img(height, width, CV_8UC(channels), const_cast<unsigned char*>(data),
                        size_t(step));
      // The codec is chosen from the dotted extension, and a failed encode returns before any file
      // is touched.
      if (!cv::imencode(m_ext, img, encoded)) return false;
    } catch (const cv::Exception&) {
      return false;  // e.g. a colour image asked for as a grey map
    }
    FILE* f = std::fopen(m_name.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(encoded.data(), 1, encoded.size(), f) == encoded.size();
    // fclose is checked as well, since buffered data may only fail to reach the file on close.
    ok = std::fclose(f) == 0 && ok;
    return ok;
  }

 private:
  std::string m_name;
  std::string m_ext;
};

// Built when the library is loaded; only read afterwards.
ImageFormatRegistry g_registry;

}  // namespace

ImageFormatRegistry::ImageFormatRegistry()
    : m_formats{
          {"Windows bitmap", {"bmp", "dib"}, &IsBmp},
          {"JPEG", {"jpeg", "jpg", "jpe"}, &IsJpeg},
          {"Sun raster", {"sr", "ras"}, &IsSunRaster},
          {"portable image", {"pbm", "pgm", "ppm"}, &IsPxm},
          {"TIFF", {"tiff", "tif"}, &IsTiff},
      } {}

ImageFormatRegistry& ImageFormatRegistry::Instance() { return g_registry; }

std::unique_ptr<CImageReader> ImageFormatRegistry::FindReader(const char* fileName) const {
  std::vector<unsigned char> bytes;
  if (!fileName || !ReadWholeFile(fileName, &bytes)) return nullptr;
  const CByteReader head(bytes.data(), bytes.size());
  for (const auto& format : m_formats) {
    if (format.matches(head))
      return std::make_unique<COpenCVReader>(std::move(bytes), format.matches == &IsSunRaster);
  }
  return nullptr;
}

std::unique_ptr<CImageWriter> ImageFormatRegistry::FindWriter(const char* fileName) const {
  if (!fileName) return nullptr;
  // The last dot is used: "a.tar.bmp" gives "bmp", and a name such as "dir.v2/img" gives "v2/img",
  // which no list holds.
  const char* dot = std::strrchr(fileName, '.');
  if (!dot) return nullptr;
  std::string ext(dot + 1);
  // Lowered so that "PHOTO.JPG" finds "jpg"; the writer is also given the lowered form.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& format : m_formats) {
    for (const auto& e : format.extensions)
      if (e == ext) return std::make_unique<COpenCVWriter>(fileName, ext);
  }
  return nullptr;
}

}  // namespace orb_detail
