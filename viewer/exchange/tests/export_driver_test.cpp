// The export driver on a card image of generated recordings: byte copies
// against debugfs, re-muxes against ffprobe and the generator's streams, and
// every interruption leaving no partial file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "exchange_fixtures.h"
#include "exportdriver.h"
#include "listtext.h"
#include "platform/profile.h"
#include "platform/testtime.h"

using namespace cardtest;
using namespace exchangetest;
namespace fs = std::filesystem;

namespace {

// One generated card file as the tests know it: the generator's options and result, the optional
// padding target, and the final byte size, which `Item` uses to build the list text.
struct Recording {
  std::string name;
  tRecGenOptions options;
  // Zero means no padding; otherwise bytes of `Pattern` are appended after the generator's output
  // until the file has exactly this many bytes.
  uint64_t appendTo = 0;  // pad with bytes after the moov up to this size
  tRecGenResult result;
  uint64_t size = 0;
};

// Names starting with 'E' go under /mov/event on the card and all others under /mov/normal, both
// in `add` and in `CardPath`.
const char kTwo[] = "N_20230101_120000_F.mp4";     // 2 channels at 15 fps, intact
const char kOne[] = "N_20230101_120100_F.mp4";     // 1 channel at 30 fps
const char kFive[] = "N_20230101_120200_F.mp4";    // 5 channels
const char kCrash[] = "N_20230101_120300_F.mp4";   // mdat size 0, no moov
const char kMov[] = "N_20230101_120400_F.mov";     // intact, but named "mov"
const char kBig[] = "N_20230101_120500_F.mp4";     // a multiple of the block size, several runs
const char kRate0[] = "E_20230101_120600_F.mp4";   // vid: rates ".0"
const char kRate75[] = "E_20230101_120700_F.mp4";  // vid: rates ".75"
const char kTrunc[] = "D_20230101_120800_F.mp4";   // cut in the middle of a frame
const char kOversize[] = "D_20230101_120900_F.mp4";  // oversized audio and record, a 0xFF run of 5
const char kHugeMdat[] = "D_20230101_121000_F.mp4";  // kTwo with an mdat size of 0xFFFFFFF8
const char kNoSize[] = "D_20230101_121100_F.mp4";    // "mdat" at offset 0, then bytes without items
const char kAllFF[] = "D_20230101_121200_F.mp4";     // nothing but 0xFF bytes
// 2300 blocks of 4096 bytes, 9,420,800 bytes in all, so the file ends exactly on a block boundary
// and spans many blocks of the card.
constexpr uint64_t kBigSize = 2300 * 4096;

class Export : public testing::Test {
 protected:
  // Builds one card image for the whole suite: each test only opens it and reads from it, except
  // the tests that first copy it.
  static void SetUpTestSuite() {
    s_dir = FreshDir("card");
    const std::string tree = s_dir + "/tree";
    fs::create_directories(tree + "/mov/normal");
    fs::create_directories(tree + "/mov/event");
    fs::create_directories(tree + "/cfg");
    // Generates one recording in its own work folder, pads it if asked, and records its final size
    // under its name.
    auto add = [&](const char* name, int channels, int fps, eRecGenVariant variant, uint64_t appendTo = 0) {
      Recording r;
      r.name = name;
      r.options.nChannels = channels;
      r.options.nFps = fps;
      r.options.eVariant = variant;
      r.options.strWorkDir = s_dir + "/work/" + name;
      fs::create_directories(r.options.strWorkDir);
      r.options.strOutput = tree + (name[0] == 'E' ? "/mov/event/" : "/mov/normal/") + name;
      r.appendTo = appendTo;
      r.result = MakeRecording(r.options);
      if (appendTo) {
        auto bytes = ReadBytes(r.options.strOutput);
        // Example: for kBig, a generated file of n bytes gets 9,420,800 - n bytes of pattern 99,
        // which assumes the generator's output is smaller than the target.
        auto tail = Pattern(appendTo - bytes.size(), 99);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        WriteBytes(r.options.strOutput, bytes);
      }
      // The size is taken after padding, since the list text and the byte-copy checks must match
      // the file as it lies on the card.
      r.size = fs::file_size(r.options.strOutput);
      // The plan beside the recording is not a card file.
      fs::remove(r.options.strOutput + ".plan");
      s_recordings[name] = r;
    };
    add(kTwo, 2, 15, eRecGenVariant::Normal);
    add(kOne, 1, 30, eRecGenVariant::Normal);
    add(kFive, 5, 15, eRecGenVariant::Normal);
    add(kCrash, 2, 15, eRecGenVariant::Crash);
    add(kMov, 2, 15, eRecGenVariant::Normal);
    add(kBig, 2, 15, eRecGenVariant::Normal, kBigSize);
    add(kRate0, 2, 15, eRecGenVariant::VidRate0);
    add(kRate75, 2, 15, eRecGenVariant::VidRate75);
    add(kTrunc, 2, 15, eRecGenVariant::TruncatedFrame);
    add(kOversize, 2, 15, eRecGenVariant::Oversize);
    {
      // The three hostile files are not generated: they are written from raw bytes and carry no
      // generator result, only a name and size.
      auto bytes = ReadBytes(tree + "/mov/normal/" + kTwo);
      const auto mdat = s_recordings[kTwo].result.nMdatOffset;
      // Overwrites the four bytes at the mdat offset with FF FF FF F8, so the big-endian box size
      // reads 0xFFFFFFF8, far beyond the file's real length.
      for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(mdat + i)] = i < 3 ? 0xFF : 0xF8;
      WriteBytes(tree + "/mov/normal/" + kHugeMdat, bytes);
      auto noSize = Pattern(20000, 3);
      // The file starts with the type "mdat" and has no size field in front of it; the rest is
      // filler that holds no recognisable item.
      std::memcpy(noSize.data(), "mdat", 4);
      WriteBytes(tree + "/mov/normal/" + kNoSize, noSize);
      WriteBytes(tree + "/mov/normal/" + kAllFF, std::vector<uint8_t>(300000, 0xFF));
      for (const char* name : {kHugeMdat, kNoSize, kAllFF}) {
        Recording r;
        r.name = name;
        r.size = fs::file_size(tree + "/mov/normal/" + name);
        s_recordings[name] = r;
      }
    }
    WriteBytes(tree + "/cfg/bbox.cfg", std::vector<uint8_t>(100, 'a'));
    // The tree becomes a 64 MiB ext4 image with 4096-byte blocks, the default size and type of
    // `MakeCard`.
    s_image = MakeCard(s_dir, tree, 4096);
    std::string out;
    // A consistency check of the fresh image, so later failures point at the export and not at a
    // broken image.
    ASSERT_TRUE(FsckClean(s_image, kPartitionOffset, &out)) << out;
  }

  void SetUp() override {
    // The drive environment must exist before `OpenCard`, which opens whatever drive it exposes; a
    // new one per test keeps state from leaking between tests.
    m_drives = std::make_unique<DrivesEnv>(s_image);
    ASSERT_TRUE(m_host.OpenCard());
    m_target = FreshDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    m_host.m_folderAnswer = m_target;
    // The application profile goes to a folder of the test's own.
    setenv("XDG_CONFIG_HOME", (m_target + "/config").c_str(), 1);
  }

  // Checks the rows of names and runs the export to its end on this thread.
  void Run(CExportDriver& driver, const std::vector<std::string>& names) {
    // Every given name becomes a checked row, so the export takes all of them in the given order.
    m_host.m_rows.clear();
    for (const auto& n : names) m_host.m_rows.push_back({Item(n), true});
    // The click must arm the export and mark the host busy; `ExportWorker` is then called directly
    // so the whole export runs on the test thread, and it must clear the busy flag at its end.
    driver.OnBnClickedButtonFileDownload();
    ASSERT_TRUE(m_host.IsBusy());
    driver.ExportWorker();
    EXPECT_FALSE(m_host.IsBusy());
  }

  static std::string Item(const std::string& name) {
    auto it = s_recordings.find(name);
    // A name not among the recordings gets size 0 in its item text.
    return ItemText(name, it == s_recordings.end() ? 0 : it->second.size);
  }
  static std::string CardPath(const std::string& name) {
    return std::string(name[0] == 'E' ? "/mov/event/" : "/mov/normal/") + name;
  }
  std::vector<uint8_t> Dump(const std::string& name) {
    const std::string out = m_target + "/dump.bin";
    // Extracts the card file with debugfs, independently of the export's own reader, as the
    // reference for byte-for-byte comparisons.
    Debugfs(s_image, kPartitionOffset, "dump " + CardPath(name) + " " + out);
    auto bytes = ReadBytes(out);
    fs::remove(out);
    return bytes;
  }
  // Every file left in the target folder.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    // The "config" entry is skipped because `SetUp` points XDG_CONFIG_HOME into the target folder,
    // so the profile lands there too.
    for (const auto& e : fs::directory_iterator(m_target))
      if (e.path().filename() != "config") names.push_back(e.path().filename().string());
    // Sorted, so expectations compare by name order: kTwo (120000) comes before kFive (120200) and
    // kBig (120500).
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Probe(const std::string& path, const std::string& entries, const std::string& select = "") {
    std::string out;
    // CSV output without the section prefix gives one value per line, which `Numbers` then turns
    // into integers.
    Shell("ffprobe -v error " + select + " -show_entries " + entries + " -of csv=p=0 " + Q(path), &out);
    return out;
  }
  static std::vector<long> Numbers(const std::string& text) {
    std::vector<long> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) values.push_back(std::atol(line.c_str()));
    return values;
  }

  TestHost m_host;
  std::unique_ptr<DrivesEnv> m_drives;
  std::string m_target;

  static std::string s_dir, s_image;
  static std::map<std::string, Recording> s_recordings;
};
// Definitions of the suite-wide statics that `SetUpTestSuite` fills once.
std::string Export::s_dir, Export::s_image;
std::map<std::string, Recording> Export::s_recordings;

TEST(ExportText, NameIsTheItemTextLessSizeAndCategory) {
  // The size and category fields are cut from the end, so a comma inside the name survives, and
  // text without commas is returned whole.
  EXPECT_EQ(ListText::ItemName("N_1.mp4,1.25,0"), "N_1.mp4");
  EXPECT_EQ(ListText::ItemName("a,b.mp4,0.00,0"), "a,b.mp4");
  EXPECT_EQ(ListText::ItemName("plain.mp4"), "plain.mp4");
}

TEST(ExportText, VidRecordsGiveChannelCountsAndDurations) {
  struct Row {
    const char* text;
    bool isVid;
    bool hasCount;
    int count;
    // Expected durations of channels 0, 1 and 4; each equals 90000 divided by the channel's rate
    // (15 gives 6000, 25 gives 3600, 60 gives 1500), and rates outside one to sixty, or a missing
    // entry, give 3000.
    uint32_t d0, d1, d4;
  } rows[] = {
      {"vid:[2]160.96.15:160.96.15:0.0.15:0.0.15", true, true, 2, 6000, 6000, 3000},
      {"vid:[2]160.96.0:160.96.0:0.0.0:0.0.0", true, true, 2, 3000, 3000, 3000},
      {"vid:[2]160.96.75:160.96.75:0.0.75:0.0.75", true, true, 2, 3000, 3000, 3000},
      {"vid:[9]1.2.30:1.2.25:1.2.10:1.2.10:1.2.60", true, true, 9, 3000, 3600, 1500},
      {"vid:1920.1080.15:1.2.30:1:2", true, false, 0, 6000, 3000, 3000},
      {"vid:short", false, false, 0, 0, 0, 0},
      {"xid:[2]160.96.15:160.96.15", false, false, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    tVidRecord vid;
    // Text that is too short or lacks the "vid:" prefix must be rejected, and no further field is
    // checked for it.
    ASSERT_EQ(ParseVidRecord(r.text, &vid), r.isVid);
    if (!r.isVid) continue;
    EXPECT_EQ(vid.bHasCount, r.hasCount);
    // A record without a bracketed count leaves `nCount` unchecked; only the flag is compared.
    if (r.hasCount) {
      EXPECT_EQ(vid.nCount, r.count);
    }
    EXPECT_EQ(vid.nDuration[0], r.d0);
    EXPECT_EQ(vid.nDuration[1], r.d1);
    EXPECT_EQ(vid.nDuration[4], r.d4);
  }
}

TEST(ExportText, AudioRunsLastTheirMp3Frames) {
  // Two 144-byte MPEG-2.5 Layer III frames at 8000 Hz, 16 kbit/s.
  std::vector<uint8_t> run(288, 0x55);
  // Writes the same four-byte header at both frame starts; the 0x55 filler between them must never
  // be taken for a header.
  for (size_t at : {size_t(0), size_t(144)}) {
    run[at] = 0xFF;
    run[at + 1] = 0xE3;
    run[at + 2] = 0x28;
    run[at + 3] = 0xC4;
  }
  // Each frame holds 576 samples at 8000 Hz, 72 ms, which is 6480 ticks at 90 kHz, so two whole
  // frames give 12960.
  EXPECT_EQ(Mp3RunDuration(run.data(), 288), 2 * 6480u);
  // 200 bytes hold the first 144-byte frame whole and only 56 bytes of the second.
  EXPECT_EQ(Mp3RunDuration(run.data(), 200), 6480u);  // the cut frame does not count
  // Starting one byte late there is no header at the start, and the second header at byte 144 lies
  // outside the 100 bytes, so nothing is counted.
  EXPECT_EQ(Mp3RunDuration(run.data() + 1, 100), 0u);
}

TEST(ExportChannel, DownChCyclesWithinTheCardsChannels) {
  TestHost host;
  CExportDriver driver(host);
  std::vector<int> seen, bitmaps;
  // With the default card channel count, each press steps 1, 2, then wraps to 0 (all channels),
  // and each step sets the bitmap of its channel.
  for (int press = 0; press < 4; ++press) {
    driver.OnBnClickedButtonDownCh();
    seen.push_back(driver.m_nDownloadChannel);
    bitmaps.push_back(host.m_nBitmap);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(bitmaps, (std::vector<int>{918, 919, 917, 918}));
  EXPECT_EQ(host.m_nPressed, 922);
  // After the card reports five channels, channel 5 becomes selectable, and one more press wraps
  // from 5 back to 0.
  driver.SetCardChannelCount(5);
  driver.SetDownloadChannel(5);
  EXPECT_EQ(host.m_nBitmap, 204);
  driver.OnBnClickedButtonDownCh();
  EXPECT_EQ(driver.m_nDownloadChannel, 0);
}

TEST(ExportStart, NoCheckedRowShows1133AndNoFolderDialog) {
  TestHost host;
  CExportDriver driver(host);
  // The only row is unchecked, so the click stops playback, shows the message and returns before
  // asking for a folder.
  host.m_rows = {{"a.mp4,0.10,0", false}};
  driver.OnBnClickedButtonFileDownload();
  EXPECT_EQ(host.m_nStops, 1);
  EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{1133, 0}}));
  EXPECT_EQ(host.m_nBrowseTitle, 0);
  EXPECT_FALSE(host.IsBusy());
  // Busy: nothing at all.
  host.SetBusy(true);
  // While busy the click must do nothing, so the playback stop count stays at one.
  driver.OnBnClickedButtonFileDownload();
  EXPECT_EQ(host.m_nStops, 1);
}

TEST_F(Export, CancelledFolderDialogStartsNothing) {
  CExportDriver driver(m_host);
  m_host.m_rows = {{Item(kTwo), true}};
  // An empty answer stands for a cancelled folder dialog: the dialog was shown, but nothing is
  // armed and no event is posted.
  m_host.m_folderAnswer.clear();
  driver.OnBnClickedButtonFileDownload();
  EXPECT_EQ(m_host.m_nBrowseTitle, 1134);
  EXPECT_FALSE(m_host.IsBusy());
  EXPECT_TRUE(m_host.Events().empty());
}

TEST_F(Export, IntactRecordingsAreByteCopiesOfTheCardFile) {
  CExportDriver driver(m_host);
  Run(driver, {kTwo, kBig, kFive});
  EXPECT_TRUE(m_host.Messages().empty());
  EXPECT_EQ(Listing(), (std::vector<std::string>{kTwo, kFive, kBig}));
  for (const char* name : {kTwo, kBig, kFive}) {
    SCOPED_TRACE(name);
    const auto copy = ReadBytes(m_target + "/" + name);
    // Both the size and every byte must match, including the padding of kBig, whose size is
    // checked to be a block multiple.
    EXPECT_EQ(copy.size(), s_recordings[name].size);
    EXPECT_TRUE(copy == Dump(name));
  }
  EXPECT_EQ(s_recordings[kBig].size % 4096, 0u);
  // The chosen folder is saved in the application profile, which `SetUp` redirected into the
  // test's own folder.
  EXPECT_EQ(GetAppProfileString("Info", "TargetFolder", ""), m_target);

  // The window effects, in order.
  EXPECT_EQ(m_host.Texts(EXPORT_EV_CAPTION),
            (std::vector<std::string>{std::string("Make File 000/003 [") + kTwo + "]",
                                      std::string("Make File 001/003 [") + kBig + "]",
                                      std::string("Make File 002/003 [") + kFive + "]"}));
  // The progress is armed once with the number of files, then the files bar reaches 1, 2 and 3 as
  // each file ends.
  EXPECT_EQ(m_host.Values(EXPORT_EV_PROGRESS_ARM), std::vector<int>{3});
  EXPECT_EQ(m_host.Values(EXPORT_EV_FILES_POS), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m_host.Texts(EXPORT_EV_PROGRESS_TEXT), (std::vector<std::string>{kTwo, kBig, kFive}));
  const auto events = m_host.Events();
  ASSERT_GE(events.size(), 3u);
  // The second event shows the progress and the last one hides it, whatever happens in between.
  EXPECT_EQ(events[1].nKind, EXPORT_EV_PROGRESS_SHOW);
  EXPECT_EQ(events.back().nKind, EXPORT_EV_PROGRESS_HIDE);
  // The big file's bar moves through its runs to 100.
  auto bar = m_host.Values(EXPORT_EV_FILE_POS);
  // The per-file bar must reach 100 and pass through at least one value strictly between 0 and
  // 100, which needs a file spanning several runs.
  EXPECT_EQ(bar.back(), 100);
  EXPECT_GT(std::count_if(bar.begin(), bar.end(), [](int v) { return v > 0 && v < 100; }), 0);
}

TEST_F(Export, OneChannelIsRemuxedWithOnlyThatChannel) {
  CExportDriver driver(m_host);
  driver.SetDownloadChannel(2);
  Run(driver, {kTwo});
  EXPECT_TRUE(m_host.Messages().empty());
  // A single-channel export appends "_CH" and the channel to the base name instead of copying the
  // file.
  const std::string out = m_target + "/N_20230101_120000_F_CH2.mp4";
  ASSERT_EQ(Listing(), std::vector<std::string>{"N_20230101_120000_F_CH2.mp4"});
  EXPECT_EQ(m_host.Texts(EXPORT_EV_PROGRESS_TEXT).back(), std::string(kTwo) + " (CH2)");
  std::string errors;
  EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i " + Q(out) + " -f null -", &errors), 0);
  EXPECT_EQ(errors, "");
  // Only one video and one audio stream remain in the re-muxed file.
  EXPECT_EQ(Probe(out, "stream=codec_type,codec_name"), "h264,video\nmp2,audio\n");
  const auto& rec = s_recordings[kTwo].result;
  // Channels are numbered from one, so channel 2 is the generator's stream at index 1.
  EXPECT_EQ(FrameHashes(out, 0), FrameHashes(rec.channelStreams[1], 0));
  // ".15": 6000 ticks a frame; the audio samples carry their MP3 frames' time.
  for (long d : Numbers(Probe(out, "packet=duration", "-select_streams v:0"))) EXPECT_EQ(d, 6000);
  auto audio = Numbers(Probe(out, "packet=duration", "-select_streams a:0"));
  ASSERT_FALSE(audio.empty());
  // Each audio packet lasts a whole number of MP3 frames, that is, a positive multiple of 6480
  // ticks.
  for (long d : audio) EXPECT_TRUE(d > 0 && d % 6480 == 0) << d;
  EXPECT_EQ(m_host.ChannelCounts(), (std::vector<int>{4, 2}));
}

TEST_F(Export, RemuxedTracksDecodeAsTheGeneratorsStreams) {
  struct Row {
    const char* name;
    int channel;
    const char* output;
    const char* text;
    int tracks;  // video tracks holding frames
  } rows[] = {
      {kCrash, 0, "N_20230101_120300_F_B.mp4", " (recovery)", 2},
      {kMov, 0, "N_20230101_120400_F_B.mp4", " (recovery)", 2},
      {kFive, 0, "N_20230101_120200_F.mp4", "", 5},  // all channels, intact: a byte copy
      {kFive, 5, "N_20230101_120200_F_CH5.mp4", " (CH5)", 1},
      {kOne, 1, "N_20230101_120100_F_CH1.mp4", " (CH1)", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " channel " + std::to_string(r.channel));
    // Each row gets its own folder, so `Listing` sees only that row's output.
    m_target = FreshDir(std::string("remux_") + r.output);
    m_host.m_folderAnswer = m_target;
    CExportDriver driver(m_host);
    // Five channels make channel 5 selectable for kFive; for other recordings it only widens the
    // range.
    driver.SetCardChannelCount(5);
    driver.SetDownloadChannel(r.channel);
    Run(driver, {r.name});
    EXPECT_TRUE(m_host.Messages().empty());
    ASSERT_EQ(Listing(), std::vector<std::string>{r.output});
    EXPECT_EQ(m_host.Texts(EXPORT_EV_PROGRESS_TEXT).back(), r.name + std::string(r.text));
    const std::string out = m_target + "/" + r.output;
    // An empty text marks a plain byte copy, which is compared with the debugfs dump instead of
    // being decoded.
    if (r.text[0] == 0) {
      EXPECT_TRUE(ReadBytes(out) == Dump(r.name));
      continue;
    }
    std::string errors;
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i " + Q(out) + " -f null -", &errors), 0);
    EXPECT_EQ(errors, "");
    const auto& rec = s_recordings[r.name].result;
    // Track t of the output is compared with generator stream first + t: for kFive with channel 5,
    // first is 4 and the single track matches stream 4.
    const int first = r.channel ? r.channel - 1 : 0;
    for (int t = 0; t < r.tracks; ++t) {
      auto hashes = FrameHashes(out, t);
      EXPECT_EQ(hashes.size(), static_cast<size_t>(rec.nFramesPerChannel)) << "track " << t;
      EXPECT_EQ(hashes, FrameHashes(rec.channelStreams[static_cast<size_t>(first + t)], 0)) << "track " << t;
    }
    std::string audio = Probe(out, "stream=codec_name,duration", "-select_streams a:0");
    EXPECT_EQ(audio.substr(0, 4), "mp2,");
    // The audio stream must be MP2 and last more than half a second.
    EXPECT_GT(std::atof(audio.c_str() + 4), 0.5);
  }
}

TEST_F(Export, DamagedAndHostileRecordingsAreRemuxedWithinTheirBytes) {
  struct Row {
    const char* name;
    bool frames;  // the generator's frames are all in the output
    int channel;
    const char* suffix;
  } rows[] = {{kTrunc, false, 0, "_B.mp4"},
              {kOversize, false, 1, "_CH1.mp4"},  // intact: re-muxed for one channel
              {kHugeMdat, true, 0, "_B.mp4"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    m_target = FreshDir(std::string("damaged_") + r.name);
    m_host.m_folderAnswer = m_target;
    CExportDriver driver(m_host);
    driver.SetDownloadChannel(r.channel);
    Run(driver, {r.name});
    EXPECT_TRUE(m_host.Messages().empty());
    // The ".mp4" is cut and the suffix appended: "D_20230101_120800_F.mp4" becomes
    // "D_20230101_120800_F_B.mp4".
    const std::string output = std::string(r.name).substr(0, std::strlen(r.name) - 4) + r.suffix;
    ASSERT_EQ(Listing(), std::vector<std::string>{output});
    const std::string out = m_target + "/" + output;
    std::string errors;
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i " + Q(out) + " -f null -", &errors), 0);
    EXPECT_EQ(errors, "");
    if (r.frames)
      EXPECT_EQ(FrameHashes(out, 1), FrameHashes(s_recordings[kTwo].result.channelStreams[1], 0));
    else
      EXPECT_GT(FrameHashes(out, 0).size(), 10u);
  }
}

// A recording in which nothing is recognised would become an MP4 without a
// track: no file is kept and the export ends with the failure message.
TEST_F(Export, ARecordingWithNothingRecognisedKeepsNoFile) {
  const struct {
    const char* name;
    int channel;
  } rows[] = {{kAllFF, 0}, {kAllFF, 1}, {kNoSize, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " channel " + std::to_string(r.channel));
    // The row's index, taken from its address in the array, keeps each row's folder separate.
    m_target = FreshDir("nothing" + std::to_string(&r - rows));
    // A fresh host per row keeps the message list to that row's messages only.
    TestHost host;
    ASSERT_TRUE(host.OpenCard());
    host.m_folderAnswer = m_target;
    // The unrecognisable file comes first; the empty listing shows that kTwo after it is never
    // written either.
    host.m_rows = {{Item(r.name), true}, {Item(kTwo), true}};
    CExportDriver driver(host);
    driver.SetDownloadChannel(r.channel);
    driver.OnBnClickedButtonFileDownload();
    driver.ExportWorker();
    EXPECT_FALSE(host.IsBusy());
    EXPECT_TRUE(Listing().empty());
    EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{1222, 1108}}));
  }
}

TEST_F(Export, VidRatesOutsideOneToSixtyGiveThirtyFrames) {
  for (const char* name : {kRate0, kRate75}) {
    SCOPED_TRACE(name);
    m_target = FreshDir(std::string("rate_") + name);
    m_host.m_folderAnswer = m_target;
    CExportDriver driver(m_host);
    driver.SetDownloadChannel(1);
    Run(driver, {name});
    // Same name rule as the remux: the extension is cut and "_CH1.mp4" appended.
    const std::string out = m_target + "/" + std::string(name).substr(0, std::strlen(name) - 4) + "_CH1.mp4";
    auto durations = Numbers(Probe(out, "packet=duration", "-select_streams v:0"));
    ASSERT_FALSE(durations.empty());
    // Both out-of-range rates give 3000 ticks per frame, the same as 30 fps.
    for (long d : durations) EXPECT_EQ(d, 3000);
  }
}

TEST_F(Export, DownChChangedDuringARemuxKeepsTheOpenedWriters) {
  CExportDriver driver(m_host);
  driver.SetDownloadChannel(1);
  // After the first run the user switches to all channels: the frames of
  // channel 2 have no writer and are dropped.
  driver.SetRunHook([&](int, uint64_t block) {
    // The hook is skipped on the call with block 0 and switches the selection on every later call
    // while the file is still being exported.
    if (block > 0) driver.m_nDownloadChannel = 0;
  });
  Run(driver, {kBig});
  const std::string out = m_target + "/N_20230101_120500_F_CH1.mp4";
  ASSERT_EQ(Listing(), std::vector<std::string>{"N_20230101_120500_F_CH1.mp4"});
  // Only the writers opened at the start exist: one video and one audio stream, and channel 1
  // still matches its generator stream.
  EXPECT_EQ(Probe(out, "stream=codec_type"), "video\naudio\n");
  EXPECT_EQ(FrameHashes(out, 0), FrameHashes(s_recordings[kBig].result.channelStreams[0], 0));
}

// An interruption leaves no temporary or partial file and the older file of
// the same name as it was.
class ExportInterrupted : public Export {
 protected:
  // A pre-existing file of 1234 pattern bytes under the output's name, which an interrupted export
  // must leave byte for byte as it was.
  void Older(const std::string& name) {
    m_older = Pattern(1234, 7);
    WriteBytes(m_target + "/" + name, m_older);
  }
  void ExpectOlderIntact(const std::string& name) {
    EXPECT_TRUE(ReadBytes(m_target + "/" + name) == m_older) << name;
  }
  std::vector<uint8_t> m_older;
};

TEST_F(ExportInterrupted, CancelInTheSecondOfThreeFiles) {
  CExportDriver driver(m_host);
  Older(kBig);
  driver.SetRunHook([&](int file, uint64_t block) {
    // Cancels on file index 1 (kBig) once its block value is nonzero, so kTwo is already complete
    // and kFive never starts.
    if (file == 1 && block > 0) driver.Cancel();
  });
  Run(driver, {kTwo, kBig, kFive});
  EXPECT_FALSE(driver.IsProgressActive());
  // kBig is listed only because of the older file; its content is checked to be the older bytes,
  // not a partial copy.
  EXPECT_EQ(Listing(), (std::vector<std::string>{kTwo, kBig}));
  EXPECT_TRUE(ReadBytes(m_target + "/" + kTwo) == Dump(kTwo));
  ExpectOlderIntact(kBig);
  // The last caption is the second file's, so no caption for kFive was posted.
  EXPECT_EQ(m_host.Texts(EXPORT_EV_CAPTION).back(), std::string("Make File 001/003 [") + kBig + "]");
  EXPECT_TRUE(m_host.Messages().empty());
}

TEST_F(ExportInterrupted, CancelDuringARemux) {
  CExportDriver driver(m_host);
  driver.SetDownloadChannel(2);
  driver.SetRunHook([&](int, uint64_t block) {
    if (block > 0) driver.Cancel();
  });
  Older("N_20230101_120500_F_CH2.mp4");
  Run(driver, {kBig});
  EXPECT_EQ(Listing(), std::vector<std::string>{"N_20230101_120500_F_CH2.mp4"});
  ExpectOlderIntact("N_20230101_120500_F_CH2.mp4");
}

TEST_F(ExportInterrupted, CardRemovalAsTheWatchDoesIt) {
  CExportDriver driver(m_host);
  Older(kBig);
  driver.SetRunHook([&](int file, uint64_t block) {
    if (file == 0 && block > 0) {
      // Dropping the manager and clearing busy mimics the card watch; the export must stop without
      // a message of its own.
      m_host.RemoveCard();
      m_host.SetBusy(false);
    }
  });
  Run(driver, {kBig, kTwo});
  EXPECT_EQ(Listing(), std::vector<std::string>{kBig});
  ExpectOlderIntact(kBig);
  EXPECT_TRUE(m_host.Messages().empty());  // the watch shows its own message
}

TEST_F(ExportInterrupted, RemovalBetweenRunsWithoutTheWatch) {
  CExportDriver driver(m_host);
  driver.SetRunHook([&](int, uint64_t block) {
    // Unlike the watch case, busy stays set, and still nothing is written and no message is shown.
    if (block > 0) m_host.RemoveCard();
  });
  Run(driver, {kBig, kTwo});
  EXPECT_TRUE(Listing().empty());
  EXPECT_TRUE(m_host.Messages().empty());
}

TEST_F(ExportInterrupted, FullDisk) {
  // Channel 0 tests the byte-copy path and channel 2 the remux path, each with its own older file.
  for (int channel : {0, 2}) {
    SCOPED_TRACE(channel);
    m_target = FreshDir("full" + std::to_string(channel));
    m_host.m_folderAnswer = m_target;
    const std::string name = channel ? "N_20230101_120500_F_CH2.mp4" : kBig;
    Older(name);
    CExportDriver driver(m_host);
    driver.SetDownloadChannel(channel);
    // No file of this process may grow past 8 KiB for the export's length.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Files of this process may not grow past 8 KiB, so writing either output fails while the
    // older 1234-byte file fits.
    small.rlim_cur = 8 * 1024;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Run(driver, {kBig, kTwo});
    // Limit and handler are restored before the checks, which read files and may write profile
    // data.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Listing(), std::vector<std::string>{name});
    ExpectOlderIntact(name);
    EXPECT_EQ(m_host.Messages().back(), std::make_pair(1222, 1108));
  }
}

TEST_F(ExportInterrupted, UnreadableRun) {
  // A card image cut short after the scan: the big file's later blocks are gone.
  const std::string image = FreshDir("cut") + "/card.img";
  fs::copy_file(s_image, image);
  DrivesEnv drives(image);
  // The card is opened on the whole copy; the cut follows, so the scan sees the file but its later
  // blocks can no longer be read.
  ASSERT_TRUE(m_host.OpenCard());
  const auto blocks = DebugfsBlocks(image, kPartitionOffset, CardPath(kBig));
  ASSERT_FALSE(blocks.empty());
  // Byte offset of the file's middle block: partition offset plus block number times 4096; the
  // image ends there.
  fs::resize_file(image, kPartitionOffset + blocks[blocks.size() / 2] * 4096);
  Older(kBig);
  CExportDriver driver(m_host);
  Run(driver, {kBig, kTwo});
  EXPECT_EQ(Listing(), std::vector<std::string>{kBig});
  ExpectOlderIntact(kBig);
  // The card could not be read: the card's message, not the target disk's.
  EXPECT_EQ(m_host.Messages(), (std::vector<std::pair<int, int>>{{1132, 1108}}));
}

// A card that cannot be read during an export says so (1132), whatever the
// cause; the export ends there and leaves nothing behind.
TEST_F(ExportInterrupted, CardReadFailuresShowTheCardsMessage) {
  // Little-endian bytes of the low 32 bits: 0x0FFFFFF0 becomes F0 FF FF 0F.
  auto le32 = [](uint64_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24)};
  };
  // The first extent node of a file's inode: magic, entries, max, depth.
  auto extentRoot = [&](const std::string& image, const std::string& file) {
    // The inode's block area starts 40 bytes into the inode, where the root node of the extent
    // tree lies.
    return kPartitionOffset + DebugfsInodeOffset(image, kPartitionOffset, file, 4096) + 40;
  };
  struct Row {
    const char* name;
    const char* recording;
    // Damages the copy of the card before it is opened, or (during) while it is read.
    std::function<void(const std::string& image)> before;
    bool cutDuringTheExport;
  };
  const std::vector<Row> rows = {
      {"image cut short mid-export", kBig, {}, true},
      {"looped extent tree", kTwo,
       [&](const std::string& image) {
         // The root becomes an index node whose child is a node that names itself.
         const uint64_t root = extentRoot(image, CardPath(kTwo));
         const auto header = PeekBytes(image, root, 8);
         // The header is checked before patching, so an image of another layout fails here instead
         // of being patched at wrong offsets.
         ASSERT_EQ(header, (std::vector<uint8_t>{0x0A, 0xF3, 1, 0, 4, 0, 0, 0}));
         // The physical block holding the file's first logical block, reused as the child node's
         // own location.
         const uint64_t self = DebugfsBmap(image, kPartitionOffset, CardPath(kTwo), 0);
         auto node = std::vector<uint8_t>{0x0A, 0xF3, 1, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
         const auto leaf = le32(self);
         node.insert(node.end(), leaf.begin(), leaf.end());
         node.insert(node.end(), {0, 0, 0, 0});
         PatchBytes(image, root, node);
         node[4] = 0x54;
         node[5] = 0x01;
         // The same node, with a changed field, is written into block self, so following its child
         // leads back to block self again.
         PatchBytes(image, kPartitionOffset + self * 4096, node);
       },
       false},
      {"block past the end of the image", kTwo,
       [&](const std::string& image) {
         // The one extent starts far beyond the image.
         PatchBytes(image, extentRoot(image, CardPath(kTwo)) + 12 + 8, le32(0x0FFFFFF0));
       },
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    m_target = FreshDir(std::string("unreadable_") + std::to_string(&r - rows.data()));
    // The damaged image lies beside the target folder; removing it first lets copy_file succeed on
    // a rerun.
    const std::string image = m_target + "/../card_" + std::to_string(&r - rows.data()) + ".img";
    fs::remove(image);
    fs::copy_file(s_image, image);
    if (r.before) r.before(image);
    DrivesEnv drives(image);
    TestHost host;
    ASSERT_TRUE(host.OpenCard());
    host.m_folderAnswer = m_target;
    host.m_rows = {{Item(r.recording), true}, {Item(kOne), true}};
    CExportDriver driver(host);
    if (r.cutDuringTheExport) {
      const auto blocks = DebugfsBlocks(image, kPartitionOffset, CardPath(r.recording));
      // More than 2048 blocks, so the cut in the middle lies well inside the file; kBig spans
      // 2300.
      ASSERT_GT(blocks.size(), 2048u);
      const uint64_t cut = kPartitionOffset + blocks[blocks.size() / 2] * 4096;
      // Captured by value, because the hook runs during `ExportWorker` inside this row's scope and
      // must not depend on the loop variable.
      driver.SetRunHook([image, cut](int, uint64_t block) {
        if (block > 0) fs::resize_file(image, cut);
      });
    }
    driver.OnBnClickedButtonFileDownload();
    driver.ExportWorker();
    EXPECT_FALSE(host.IsBusy());
    EXPECT_TRUE(Listing().empty());
    // Every row ends with the card message only, and kOne after the damaged file is never written.
    EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{1132, 1108}}));
  }
}

TEST_F(Export, BadNamesAndMissingRecordingsEndTheExportWith1222) {
  struct Row {
    std::string item;
    bool message;
  } rows[] = {
      {"../x.mp4,0.10,0", true},
      {"a/b.mp4,0.10,0", true},
      {"..,0.10,0", true},
      {".,0.10,0", true},
      {"missing.mp4,0.10,0", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    TestHost host;
    ASSERT_TRUE(host.OpenCard());
    host.m_folderAnswer = m_target;
    // The bad item comes first and must end the export before kTwo is written.
    host.m_rows = {{r.item, true}, {Item(kTwo), true}};
    CExportDriver driver(host);
    driver.OnBnClickedButtonFileDownload();
    driver.ExportWorker();
    EXPECT_FALSE(host.IsBusy());
    EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, int>>{{1222, 1108}}));
    EXPECT_TRUE(Listing().empty());
    // A name with "../" must not make the export write outside the chosen folder.
    EXPECT_FALSE(fs::exists(m_target + "/../x.mp4"));
  }
  // Without a card the export ends silently: the watch reports the removal.
  TestHost host;
  host.m_folderAnswer = m_target;
  host.m_rows = {{Item(kTwo), true}};
  CExportDriver driver(host);
  driver.OnBnClickedButtonFileDownload();
  driver.ExportWorker();
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(host.IsBusy());
}

TEST_F(Export, UncreatableOutputEndsTheExportWith1222) {
  CExportDriver driver(m_host);
  // The folder does not exist, so creating the first output fails.
  m_host.m_folderAnswer = m_target + "/no/such/folder";
  Run(driver, {kTwo, kOne});
  EXPECT_EQ(m_host.Messages(), (std::vector<std::pair<int, int>>{{1222, 1108}}));
  // The files bar reaches only 1, so the export stopped after the first file and never tried kOne.
  EXPECT_EQ(m_host.Values(EXPORT_EV_FILES_POS), std::vector<int>{1});
}

TEST_F(Export, TheWorkerThreadRunsAnArmedExport) {
  CExportDriver driver(m_host);
  // The worker thread is started first; the click only arms the export, and the thread runs it.
  ASSERT_TRUE(driver.StartThread());
  m_host.m_rows = {{Item(kTwo), true}};
  driver.OnBnClickedButtonFileDownload();
  // Polls every 10 ms while busy, up to ScaledMs(30000) in total: 3000 polls when the scale is
  // one.
  for (int i = 0; i < testtime::ScaledMs(30000) / 10 && m_host.IsBusy(); ++i) Sleep(10);
  // The thread is stopped before the checks, so the export is no longer running when they read the
  // output.
  driver.StopThread();
  EXPECT_FALSE(m_host.IsBusy());
  EXPECT_TRUE(ReadBytes(m_target + "/" + kTwo) == Dump(kTwo));
  EXPECT_EQ(Listing(), std::vector<std::string>{kTwo});
}

}  // namespace
