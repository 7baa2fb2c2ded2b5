/*
 * Tests image files saved and loaded through COrbImgBase and its typed form COrbImgTempl. Picture
 * codecs are chosen by extension on save and by content on load, and the own P5 grey map reader
 * LoadPgmImage backs them up. Also covered are a binary record with a 112-byte header, raw pixel
 * dumps and the stream operators. Each test works in a fresh directory made by the ImageFiles
 * fixture: it saves an image, reads the file back as bytes, through OpenCV or through the library,
 * and compares pixels with MaxDiff. Failing loads must leave the target image's buffer and size as
 * they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Class/OrbImgFile.h"
#include "capture.h"
#include "orblib/orbimgtempl.h"

namespace fs = std::filesystem;

namespace {

typedef COrbImgTempl<unsigned char, 8> ByteImg;
typedef COrbImgTempl<float, 32> FloatImg;

class ImageFiles : public ::testing::Test {
 protected:
  // Removes any directory left by an earlier run of the same test and makes an empty one, named
  // after the test, under the work directory given at build time.
  void SetUp() override {
    m_dir = fs::path(VANTEL_TEST_WORKDIR) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // Reads the whole file; a missing file gives an empty vector.
  static std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }
  static void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    // Truncation keeps no trailing bytes from an earlier, longer file of the same name.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
  }

  fs::path m_dir;
};

// A test picture with smooth gradients (JPEG keeps them close).
ByteImg Pattern(int w, int h, int c) {
  // Channel k of pixel (x, y) is 40 + 6x + 4y + 30k, cast to a byte; for 13 by 9 by 3 the largest
  // value is 40 + 72 + 32 + 60 = 204, and channel 0 never falls below 40.
  ByteImg img(w, h, c);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c; ++k) img(x, y, k) = static_cast<unsigned char>(40 + 6 * x + 4 * y + 30 * k);
  return img;
}

// Gives the largest absolute difference over every pixel and channel; b is read at a's
// coordinates, so it must be at least as large as a.
int MaxDiff(const ByteImg& a, const ByteImg& b) {
  int worst = 0;
  for (int y = 0; y < a.GetYSize(); ++y)
    for (int x = 0; x < a.GetXSize(); ++x)
      for (int k = 0; k < a.GetCSize(); ++k)
        worst = std::max(worst, std::abs(int(a(x, y, k)) - int(b(x, y, k))));
  return worst;
}

// kExact needs identical pixels, kClose a difference of at most 12, kThreshold every nonzero value
// read back as 255, and kRefused a failed save that leaves no file.
enum Outcome { kExact, kClose, kThreshold, kRefused };

TEST_F(ImageFiles, SaveLoadRoundTripsPerExtension) {
  // Extensions match in either case; pgm takes only one channel, ppm only three and pbm only one,
  // and png and unknown extensions are refused whatever the image.
  struct Case {
    const char* ext;
    int channels;
    Outcome outcome;
  } cases[] = {
      {"bmp", 1, kExact},  {"bmp", 3, kExact},  {"dib", 3, kExact},  {"BMP", 3, kExact},
      {"jpg", 1, kClose},  {"jpg", 3, kClose},  {"JPG", 3, kClose},  {"jpeg", 3, kClose},
      {"jpe", 1, kClose},  {"sr", 1, kExact},   {"ras", 3, kExact},  {"pgm", 1, kExact},
      {"ppm", 3, kExact},  {"pbm", 1, kThreshold}, {"tif", 1, kExact}, {"tiff", 3, kExact},
      {"pgm", 3, kRefused}, {"pbm", 3, kRefused}, {"ppm", 1, kRefused}, {"xyz", 3, kRefused},
      {"png", 3, kRefused},
  };
  // Every depth type saves its 8-bit conversion and loads the file converted
  // into its own type.
  const eIplBase_Type types[] = {ipl_BYTE, ipl_SHORT, ipl_INT, ipl_FLOAT};
  for (const auto& c : cases) {
    for (eIplBase_Type type : types) {
      SCOPED_TRACE(std::string(c.ext) + " x" + std::to_string(c.channels) + " depth " +
                   std::to_string(type));
      const ByteImg src = Pattern(13, 9, c.channels);
      COrbImgBase typed(type);
      typed = src;  // a converting copy for the other types
      const std::string name = Path("rt_" + std::to_string(c.channels) + "_" +
                                    std::to_string(type) + "." + c.ext);
      // Names are printf-style formats, so the path is passed through "%s".
      const bool saved = typed.SaveImage("%s", name.c_str());
      if (c.outcome == kRefused) {
        EXPECT_FALSE(saved);
        EXPECT_FALSE(fs::exists(name));
        continue;
      }
      ASSERT_TRUE(saved);
      COrbImgBase loaded(type);
      ASSERT_TRUE(loaded.LoadImage("%s", name.c_str()));
      EXPECT_EQ(type & 0xBFFFFFFFu, loaded.GetDepth());
      ByteImg back;
      // Converting back to bytes lets every depth be compared against the byte pattern.
      back = loaded;
      ASSERT_EQ(13, back.GetXSize());
      ASSERT_EQ(9, back.GetYSize());
      ASSERT_EQ(c.channels, back.GetCSize());
      switch (c.outcome) {
        case kExact: EXPECT_EQ(0, MaxDiff(src, back)); break;
        case kClose: EXPECT_LE(MaxDiff(src, back), 12); break;
        // Pattern's channel 0 is at least 40, so the pbm round trip must read 255 at every pixel.
        case kThreshold:
          for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(src(x, y, 0) ? 255 : 0, back(x, y, 0));
          break;
        default: break;
      }
    }
  }
}

TEST_F(ImageFiles, PbmThresholdsAtZero) {
  ByteImg g(8, 2, 1);
  // Values 1 and 200 are both nonzero and both come back as 255; only 0 stays 0.
  g(1, 0) = 1;
  g(2, 0) = 200;
  ASSERT_TRUE(g.SaveImage("%s/t.pbm", m_dir.c_str()));
  ByteImg back;
  ASSERT_TRUE(back.LoadImage("%s/t.pbm", m_dir.c_str()));
  EXPECT_EQ(0, back(0, 0));
  EXPECT_EQ(255, back(1, 0));
  EXPECT_EQ(255, back(2, 0));
}

TEST_F(ImageFiles, ExtensionChoosesTheWriterAndContentTheReader) {
  const ByteImg src = Pattern(8, 8, 3);
  ASSERT_TRUE(src.SaveImage("%s/%s.%s", m_dir.c_str(), "shot", "JPG"));
  std::vector<unsigned char> bytes = ReadBytes(Path("shot.JPG"));
  ASSERT_GE(bytes.size(), 3u);
  // FF D8 is the JPEG start marker, so the uppercase JPG extension picked the JPEG writer.
  EXPECT_EQ(0xFF, bytes[0]);
  EXPECT_EQ(0xD8, bytes[1]);
  // A BMP under a JPEG name is read as what it holds.
  ASSERT_TRUE(src.SaveImage("%s", Path("a.bmp").c_str()));
  // An exact match afterwards rules out any JPEG decoding of these bytes.
  fs::rename(Path("a.bmp"), Path("really_bmp.jpg"));
  ByteImg back;
  ASSERT_TRUE(back.LoadImage("%s", Path("really_bmp.jpg").c_str()));
  EXPECT_EQ(0, MaxDiff(src, back));
  // A missing file fails to load, and an empty image fails to save.
  EXPECT_FALSE(back.LoadImage("%s", Path("missing.bmp").c_str()));
  EXPECT_FALSE(ByteImg().SaveImage("%s", Path("empty.bmp").c_str()));
}

TEST_F(ImageFiles, OtherDepthsConvertOnSaveAndLoad) {
  FloatImg f(4, 2, 1);
  f(0, 0) = 254.6f;
  f(1, 0) = -3.0f;
  f(2, 0) = 17.2f;
  // Saving as 8-bit rounds 254.6 to 255, clamps -3 to 0 and rounds 17.2 to 17.
  ASSERT_TRUE(f.SaveImage("%s", Path("f.bmp").c_str()));
  ByteImg b;
  ASSERT_TRUE(b.LoadImage("%s", Path("f.bmp").c_str()));
  EXPECT_EQ(255, b(0, 0));
  EXPECT_EQ(0, b(1, 0));
  EXPECT_EQ(17, b(2, 0));

  const ByteImg colour = Pattern(5, 4, 3);
  ASSERT_TRUE(colour.SaveImage("%s", Path("c.tif").c_str()));
  FloatImg loaded;
  ASSERT_TRUE(loaded.LoadImage("%s", Path("c.tif").c_str()));
  ASSERT_EQ(3, loaded.GetCSize());
  EXPECT_EQ(float(colour(4, 3, 2)), loaded(4, 3, 2));
  COrbImgBase shorts(ipl_SHORT);
  ASSERT_TRUE(shorts.LoadImage("%s", Path("c.tif").c_str()));
  EXPECT_EQ(ipl_SHORT, shorts.GetDepth());
  // GetBufferConst(1, 1) points at the bytes of pixel (1, 1); with 2-byte shorts, byte offset 2 is
  // channel 1.
  EXPECT_EQ(short(colour(1, 1, 1)), *reinterpret_cast<const short*>(shorts.GetBufferConst(1, 1) + 2));
}

TEST_F(ImageFiles, LoadedImagesHaveZeroRowPadding) {
  // Nothing of an earlier heap block may reach a saved binary record.
  for (int channels : {1, 3}) {
    const ByteImg src = Pattern(5, 3, channels);
    ASSERT_TRUE(src.SaveImage("%s", Path("pad.bmp").c_str()));
    ByteImg img;
    ASSERT_TRUE(img.LoadImage("%s", Path("pad.bmp").c_str()));
    // Rows are padded to a 32-byte step: 5 pixels take 5 or 15 bytes, and every byte after them in
    // the row must be 0.
    ASSERT_EQ(32, img.GetWidthStep());
    for (int y = 0; y < 3; ++y)
      for (int i = 5 * channels; i < 32; ++i)
        ASSERT_EQ(0, img.GetBufferConst()[y * 32 + i]) << channels << " row " << y << " byte " << i;
  }
}

TEST_F(ImageFiles, JpegOrientationTagIsIgnored) {
  const ByteImg src = Pattern(16, 8, 3);
  ASSERT_TRUE(src.SaveImage("%s", Path("plain.jpg").c_str()));
  std::vector<unsigned char> jpeg = ReadBytes(Path("plain.jpg"));
  // An APP1 segment whose EXIF block says "rotate 90 degrees" (orientation 6).
  const unsigned char app1[] = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
      'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00};
  // Inserting at offset 2 puts the segment right after the start marker, ahead of every segment
  // the writer made.
  jpeg.insert(jpeg.begin() + 2, app1, app1 + sizeof app1);
  WriteBytes(Path("rotated.jpg"), jpeg);
  cv::Mat turned = cv::imread(Path("rotated.jpg"));
  ASSERT_EQ(16, turned.rows);  // the tag is real: a plain read turns the picture
  ByteImg img;
  // LoadImage must keep the stored layout of 16 columns and 8 rows.
  ASSERT_TRUE(img.LoadImage("%s", Path("rotated.jpg").c_str()));
  EXPECT_EQ(16, img.GetXSize());
  EXPECT_EQ(8, img.GetYSize());
}

TEST_F(ImageFiles, TwoChannelImagesAreNotSaved) {
  ByteImg two(6, 3, 2);
  // Only one- and three-channel images are saved; two or four channels fail, for bmp as for tif,
  // and leave no file.
  EXPECT_FALSE(two.SaveImage("%s", Path("two.bmp").c_str()));
  EXPECT_FALSE(fs::exists(Path("two.bmp")));
  ByteImg four(6, 3, 4);
  EXPECT_FALSE(four.SaveImage("%s", Path("four.tif").c_str()));
}

TEST_F(ImageFiles, OpenCVFilesReadByTheLibraryAndBack) {
  // cv::Mat takes rows first, so Mat(6, 7) is 7 wide and at(y, x) matches img(x, y).
  cv::Mat colour(6, 7, CV_8UC3), grey(6, 7, CV_8UC1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      colour.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 30), uchar(y * 40), uchar(x + y));
      grey.at<uchar>(y, x) = uchar(x * 7 + y);
    }
  for (const char* ext : {"bmp", "tif", "ppm", "ras"}) {
    SCOPED_TRACE(ext);
    const std::string name = Path(std::string("cv.") + ext);
    // Each format goes both ways: OpenCV's file must load as three channels with the same
    // bottom-right pixel, and the library's file must come back through OpenCV as 8-bit
    // three-channel with no pixel different.
    ASSERT_TRUE(cv::imwrite(name, colour));
    ByteImg img;
    ASSERT_TRUE(img.LoadImage("%s", name.c_str()));
    ASSERT_EQ(3, img.GetCSize());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(colour.at<cv::Vec3b>(5, 6)[k], img(6, 5, k));
    const std::string mine = Path(std::string("orb.") + ext);
    ASSERT_TRUE(img.SaveImage("%s", mine.c_str()));
    cv::Mat back = cv::imread(mine, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(CV_8UC3, back.type());
    EXPECT_EQ(0, cv::norm(colour, back, cv::NORM_INF));
  }
  for (const char* ext : {"pgm", "bmp", "tif", "ras"}) {
    const std::string name = Path(std::string("cvg.") + ext);
    ASSERT_TRUE(cv::imwrite(name, grey));
    ByteImg img;
    ASSERT_TRUE(img.LoadImage("%s", name.c_str()));
    // Single-channel files written by OpenCV must load as one channel.
    ASSERT_EQ(1, img.GetCSize()) << ext;
    EXPECT_EQ(grey.at<uchar>(5, 6), img(6, 5)) << ext;
  }
  // JPEG is lossy, so only channel count, width and type are compared.
  ASSERT_TRUE(cv::imwrite(Path("cv.jpg"), colour));
  ByteImg j;
  ASSERT_TRUE(j.LoadImage("%s", Path("cv.jpg").c_str()));
  EXPECT_EQ(3, j.GetCSize());
  ASSERT_TRUE(j.SaveImage("%s", Path("orb.jpg").c_str()));
  cv::Mat back = cv::imread(Path("orb.jpg"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(7, back.cols);
  EXPECT_EQ(CV_8UC3, back.type());
}

TEST_F(ImageFiles, ColourRgbaFileLoadsAsThreeChannels) {
  // Scalar fills channels with 10, 20, 30 and alpha 128 in OpenCV's memory order; the load keeps
  // the first three in that order and drops the fourth.
  cv::Mat rgba(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 128));
  ASSERT_TRUE(cv::imwrite(Path("a.tif"), rgba));
  ByteImg img;
  ASSERT_TRUE(img.LoadImage("%s", Path("a.tif").c_str()));
  ASSERT_EQ(3, img.GetCSize());
  EXPECT_EQ(10, img(0, 0, 0));
  EXPECT_EQ(30, img(3, 2, 2));
}

TEST_F(ImageFiles, OwnGreyMapReader) {
  // Eight pixel bytes for a 4 by 2 image: pixel 2 holds 3 and the last holds 0xC8.
  const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\xC8";
  // Only binary P5 maps load, with or without comments and with any whitespace between fields. A
  // maxval above 255, a missing maxval, too few pixel bytes, a negative or oversized size and any
  // extension but pgm (in either case) are refused. The 40000 by 40000 claim needs 1.6 billion
  // bytes, but the file holds 8.
  struct Case {
    const char* name;
    std::string text;
    bool loads;
  } cases[] = {
      {"plain.pgm", "P5\n4 2\n255\n" + pixels, true},
      {"comments.PGM", "P5\n# made by hand\n4 # width\n#\n2\n255\n" + pixels, true},
      {"lowmax.pgm", "P5 4 2 100\n" + pixels, true},  // stored as read, not scaled
      {"text.pgm", "P2\n4 2\n255\n1 2 3 4 5 6 7 200\n", false},
      {"maxval.pgm", "P5\n4 2\n1000\n" + pixels + pixels, false},
      {"short.pgm", "P5\n4 2\n255\n" + pixels.substr(0, 5), false},
      {"negative.pgm", "P5\n-4 2\n255\n" + pixels, false},
      {"huge.pgm", "P5\n99999999 99999999\n255\n" + pixels, false},
      {"big claim.pgm", "P5\n40000 40000\n255\n" + pixels, false},
      {"nomax.pgm", "P5\n4 2\n", false},
      {"wrongext.pgx", "P5\n4 2\n255\n" + pixels, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(Path(c.name), c.text);
    // Returns a new header or null; the caller frees it with orbDeallocate and orbImageAll.
    _IplImage* h = LoadPgmImage(Path(c.name).c_str());
    EXPECT_EQ(c.loads, h != nullptr);
    if (!h) continue;
    EXPECT_EQ(4, h->width);
    EXPECT_EQ(2, h->height);
    EXPECT_EQ(1, h->nChannels);
    EXPECT_EQ(3, h->imageData[2]);
    // Row 1 starts widthStep bytes in, so column 3 of row 1 is the eighth pixel, 0xC8.
    EXPECT_EQ(char(0xC8), h->imageData[h->widthStep + 3]);
    orbDeallocate(h, orbImageAll);
  }
}

TEST_F(ImageFiles, GreyMapFallbackWhenTheCodecRefuses) {
  // Signed numbers pass "%d" but not the codec's header reader.
  WriteText(Path("signed.pgm"), std::string("P5\n+4 +2\n255\n") + "\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11");
  ByteImg img;
  // LoadImage falls back to the own grey map reader after the codec refuses, for float images as
  // for bytes.
  ASSERT_TRUE(img.LoadImage("%s", Path("signed.pgm").c_str()));
  EXPECT_EQ(4, img.GetXSize());
  EXPECT_EQ(0x11, img(3, 1));
  FloatImg f;
  ASSERT_TRUE(f.LoadImage("%s", Path("signed.pgm").c_str()));
  // Pixel (2, 0) is byte 0x0C, converted to 12.0.
  EXPECT_EQ(12.0f, f(2, 0));
  // The same bytes under another extension have no reader left.
  fs::copy(Path("signed.pgm"), Path("signed.ppm"));
  EXPECT_FALSE(img.LoadImage("%s", Path("signed.ppm").c_str()));
}

TEST_F(ImageFiles, BinaryRecordExactBytes) {
  ByteImg img(3, 2, 1);
  img(0, 0) = 1;
  img(2, 1) = 9;
  // The ROI and border mode are set before saving; the record holds the full image, and loading
  // does not bring the ROI back.
  img.SetROI(1, 0, 2, 2, 0);
  img.SetBorderMode(1, 2, 0);
  ASSERT_TRUE(img.SaveBinary("%s/%s", m_dir.c_str(), "rec.bin"));
  std::vector<unsigned char> b = ReadBytes(Path("rec.bin"));
  // The record is a 112-byte header followed by the rows as stored: 2 rows of a 32-byte step give
  // 64 bytes.
  ASSERT_EQ(112u + 64u, b.size());
  // Reads a little-endian 32-bit field at byte offset o.
  auto u32 = [&](size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
  };
  // The header begins with its own size, 112; offsets 40 and 44 hold values equal to the width 3
  // and height 2, 72 the row step 32, and 64 the pixel byte count 64.
  EXPECT_EQ(112u, u32(0));
  EXPECT_EQ(0u, u32(4));
  EXPECT_EQ(1u, u32(8));
  EXPECT_EQ(8u, u32(16));
  EXPECT_EQ(0, std::memcmp(&b[20], "GRAY", 4));
  EXPECT_EQ(0, std::memcmp(&b[24], "GRAY", 4));
  EXPECT_EQ(32u, u32(36));
  EXPECT_EQ(3u, u32(40));
  EXPECT_EQ(2u, u32(44));
  for (size_t o : {48, 52, 56, 60, 68, 108}) EXPECT_EQ(0u, u32(o)) << o;  // pointers
  EXPECT_EQ(64u, u32(64));
  EXPECT_EQ(32u, u32(72));
  EXPECT_EQ(1u, u32(80));  // bottom border mode
  // Pixel bytes follow the header unchanged: (0, 0) at byte 112 and (2, 1) at 112 + 32 + 2.
  EXPECT_EQ(1, b[112]);
  EXPECT_EQ(9, b[112 + 32 + 2]);

  ByteImg back;
  ASSERT_TRUE(back.LoadBinary("%s", Path("rec.bin").c_str()));
  EXPECT_FALSE(back.HasROI());
  EXPECT_EQ(3, back.GetXSize());
  EXPECT_EQ(9, back(2, 1));

  ByteImg colour(3, 1, 3);
  std::ostringstream os;
  // operator<< writes the same record to a stream; for three channels the two 4-byte text fields
  // at offset 20 read RGB and BGR instead of GRAY.
  os << colour;
  EXPECT_EQ(0, std::memcmp(os.str().data() + 20, "RGB\0BGR\0", 8));

  COrbImgTempl<float, 32> f(5, 3, 2);
  f(4, 2, 1) = -2.5f;
  std::stringstream ss;
  ss << f;
  COrbImgTempl<float, 32> g;
  // A two-channel float image round-trips through a stringstream, and the stream is left good.
  ss >> g;
  ASSERT_FALSE(ss.fail());
  EXPECT_EQ(-2.5f, g(4, 2, 1));
  // Three ints per row take 12 bytes.
  COrbImgBase kernel(3, 3, 1, ipl_k_INT);
  std::stringstream ks;
  ks << kernel;
  COrbImgBase kback(ipl_k_INT);
  ks >> kback;
  EXPECT_EQ(12, kback.GetWidthStep());  // the record's own alignment of 4
}

TEST_F(ImageFiles, ShortOrCorruptBinaryRecordsFailAndLeaveTheImage) {
  ByteImg src = Pattern(5, 3, 1);
  ASSERT_TRUE(src.SaveBinary("%s", Path("good.bin").c_str()));
  const std::vector<unsigned char> good = ReadBytes(Path("good.bin"));
  struct Edit {
    size_t offset;
    uint32_t value;
  };
  struct Case {
    const char* name;
    size_t cut;                 // keep this many bytes (0: all)
    std::vector<Edit> edits;    // then put these 32-bit values
  } cases[] = {
      {"empty", 1, {}},
      {"half header", 60, {}},
      {"header only", 112, {}},
      {"one byte short", 112 + 95, {}},
      {"bad depth", 0, {{16, 12}}},
      {"kernel depth", 0, {{16, ipl_k_INT}}},
      {"negative width", 0, {{40, 0xFFFFFFFBu}}},
      {"zero height", 0, {{44, 0}}},
      {"no channels", 0, {{8, 0}}},
      {"align 3", 0, {{36, 3}}},
      {"align 0", 0, {{36, 0}}},
      {"huge", 0, {{40, 0x7FFFFFFF}}},
      {"claims more rows", 0, {{44, 4}}},
      // width x channels x bits would not fit 64 bits
      {"huge width and channels", 0, {{8, 0x7FFFFFFF}, {40, 0x7FFFFFFF}, {16, ipl_FLOAT}}},
  };
  // Pattern(5, 3, 1) has 3 rows of 32 bytes, so 112 + 95 is one byte short of 208, and a height of
  // 4 claims 128 pixel bytes that are not there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = good;
    // A cut of 0 keeps the whole file, so the empty case passes 1 and subtracts it: 1 becomes 0
    // bytes, while 60 stays 60.
    if (c.cut) bytes.resize(c.cut - (c.cut == 1 ? 1 : 0));
    // Each edit overwrites 4 bytes at its header offset with the host bytes of its value.
    for (const Edit& e : c.edits) std::memcpy(&bytes[e.offset], &e.value, 4);
    WriteBytes(Path("bad.bin"), bytes);
    ByteImg img = Pattern(2, 2, 1);
    const unsigned char* before = img.GetBufferConst();
    EXPECT_FALSE(img.LoadBinary("%s", Path("bad.bin").c_str()));
    // A failed load must keep the old buffer pointer and size, not only return false.
    EXPECT_EQ(before, img.GetBufferConst());
    EXPECT_EQ(2, img.GetXSize());
    std::ifstream is(Path("bad.bin"), std::ios::binary);
    is >> img;
    EXPECT_TRUE(is.fail());
    EXPECT_EQ(2, img.GetXSize());
  }
  EXPECT_FALSE(src.LoadBinary("%s", Path("none.bin").c_str()));
}

TEST_F(ImageFiles, RawFiles) {
  ByteImg img = Pattern(4, 2, 3);
  ASSERT_TRUE(img.SaveRawFile("%s", Path("p.raw").c_str()));
  std::vector<unsigned char> b = ReadBytes(Path("p.raw"));
  // A raw file is the rows packed with no padding: 4 by 3 by 2 gives 24 bytes, so row 1 starts at
  // byte 12 and (3, 1, 2) is the last byte, 23.
  ASSERT_EQ(24u, b.size());
  EXPECT_EQ(img(0, 1, 0), b[12]);
  EXPECT_EQ(img(3, 1, 2), b[23]);

  ByteImg back;
  ASSERT_TRUE(back.LoadRawFile(4, 2, 3, "%s", Path("p.raw").c_str()));
  EXPECT_EQ(0, MaxDiff(img, back));
  WriteBytes(Path("short.raw"), std::vector<unsigned char>(b.begin(), b.begin() + 10));
  // A 10-byte file still loads: bytes 0 to 9 fill in order, (3, 0, 0) is byte 9, and everything
  // from (3, 0, 1) on is 0.
  ASSERT_TRUE(back.LoadRawFile(4, 2, 3, "%s", Path("short.raw").c_str()));
  EXPECT_EQ(b[9], back(3, 0, 0));
  EXPECT_EQ(0, back(3, 0, 1));
  EXPECT_EQ(0, back(0, 1, 0));
  // A missing raw file fails and keeps the earlier 4-wide image.
  EXPECT_FALSE(back.LoadRawFile(4, 2, 3, "%s", Path("missing.raw").c_str()));
  EXPECT_EQ(4, back.GetXSize());

  COrbImgTempl<float, 32> f(3, 2, 1);
  f(2, 1) = 1.5f;
  ASSERT_TRUE(f.SaveRawFile("%s", Path("f.raw").c_str()));
  // Three by two floats of 4 bytes make 24.
  EXPECT_EQ(24u, fs::file_size(Path("f.raw")));

  CaptureReports capture;
  // Saving an empty image returns true with a 0-byte file but raises an assertion report from
  // SaveRawFile.
  EXPECT_TRUE(ByteImg().SaveRawFile("%s", Path("e.raw").c_str()));
  EXPECT_EQ(0u, fs::file_size(Path("e.raw")));
  EXPECT_TRUE(capture.AnyContains("File\t: OrbImgBase.cpp\n"));
  EXPECT_TRUE(capture.AnyContains("Function\t: SaveRawFile\nCondition\t: !IsEmpty()"));
}

TEST_F(ImageFiles, LongNamesAreRefused) {
  const ByteImg img = Pattern(4, 4, 1);
  std::string dir = m_dir.string() + "/";
  // The name is padded to exactly 259 characters, which saves; one character more and every save
  // below is refused.
  std::string fits = dir + std::string(259 - dir.size() - 4, 'a') + ".bmp";
  ASSERT_EQ(259u, fits.size());
  EXPECT_TRUE(img.SaveImage("%s", fits.c_str()));
  std::string over = dir + std::string(260 - dir.size() - 4, 'b') + ".bmp";
  EXPECT_FALSE(img.SaveImage("%s", over.c_str()));
  EXPECT_FALSE(img.SaveBinary("%s", over.c_str()));
  EXPECT_FALSE(img.SaveRawFile("%s", over.c_str()));
  ByteImg other;
  // The load format joins two arguments, so the length limit applies to the formatted name.
  EXPECT_FALSE(other.LoadImage("%s%s", fits.c_str(), "x"));
  // A name is formatted, so "%" in an argument stays literal.
  EXPECT_TRUE(img.SaveImage("%s", Path("100%d.bmp").c_str()));
  EXPECT_TRUE(fs::exists(Path("100%d.bmp")));
}

// Damaged picture files load or fail, never reading outside a buffer (ASan).
TEST_F(ImageFiles, TruncatedAndCorruptCodecFiles) {
  // Each source file is cut to fixed lengths shorter than itself and corrupted at fixed offsets by
  // writing 0x7F and 0xFF and flipping the top bit three bytes on; every variant must either fail
  // or give a non-empty image.
  const ByteImg colour = Pattern(21, 17, 3);
  const ByteImg grey = Pattern(21, 17, 1);
  struct Source {
    const char* ext;
    const ByteImg* img;
  } sources[] = {{"bmp", &colour}, {"bmp", &grey}, {"jpg", &colour}, {"ras", &colour},
                 {"ras", &grey},   {"ppm", &colour}, {"pgm", &grey}, {"tif", &colour},
                 {"pbm", &grey}};
  int loaded = 0, refused = 0;
  for (const auto& s : sources) {
    const std::string name = Path(std::string("src.") + s.ext);
    ASSERT_TRUE(s.img->SaveImage("%s", name.c_str()));
    const std::vector<unsigned char> good = ReadBytes(name);
    std::vector<std::vector<unsigned char>> variants;
    for (size_t cut : {size_t(2), size_t(5), size_t(14), size_t(30), good.size() / 2, good.size() - 1})
      if (cut < good.size()) variants.emplace_back(good.begin(), good.begin() + cut);
    for (size_t at : {size_t(4), size_t(8), size_t(18), size_t(22), size_t(28)}) {
      if (at + 4 > good.size()) continue;
      std::vector<unsigned char> v = good;
      v[at] = 0x7F;
      v[at + 1] = 0xFF;
      v[at + 3] ^= 0x80;
      variants.push_back(v);
    }
    for (const auto& v : variants) {
      WriteBytes(Path(std::string("bad.") + s.ext), v);
      ByteImg img;
      if (img.LoadImage("%s", Path(std::string("bad.") + s.ext).c_str())) {
        ++loaded;
        EXPECT_FALSE(img.IsEmpty());
      } else {
        ++refused;
      }
      FloatImg f;
      // The float load runs on the same bytes to cover the converting path; its result is not
      // checked.
      f.LoadImage("%s", Path(std::string("bad.") + s.ext).c_str());
    }
  }
  // At least one damaged variant must be refused; the counts are printed for inspection.
  EXPECT_GT(refused, 0);
  std::printf("damaged files: %d loaded, %d refused\n", loaded, refused);
}

TEST_F(ImageFiles, TruncatedGreyMapThroughLoadImageLeavesTheImage) {
  // The grey map claims 8 pixel bytes but holds 3, so no reader loads it, and LoadImage must leave
  // the image as it was.
  WriteText(Path("t.pgm"), std::string("P5\n4 2\n255\n") + "\x01\x02\x03");
  ByteImg img = Pattern(3, 3, 1);
  const unsigned char* before = img.GetBufferConst();
  EXPECT_FALSE(img.LoadImage("%s", Path("t.pgm").c_str()));
  EXPECT_EQ(before, img.GetBufferConst());
  EXPECT_EQ(3, img.GetXSize());
}

}  // namespace
