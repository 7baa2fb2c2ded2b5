// Generated recordings (real H.264 and MP3 streams) played end to end on the
// player's own threads, headless: frame slots without panes, a decoder double
// that logs each frame's channel and hash, and a sound output that counts PCM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>

#include "mp3audio.h"
#include "player_fixtures.h"
#include "recgen/recgen.h"
#include "storage/e2w_storage.h"
#include "platform/testtime.h"
#include "wavebox.h"

using namespace playertest;

namespace {

using Bytes = std::vector<uint8_t>;

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Bytes this process has read from files so far; -1 when the system does not say.
int64_t BytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

struct Recording {
  std::string path;
  tRecGenResult result;
  Bytes bytes;
};

Recording Generate(const std::string& name, int channels, int seconds, int fps, bool audio,
                   eRecGenVariant variant = eRecGenVariant::Normal, int keyInterval = 0, int noise = 0) {
  Recording r;
  tRecGenOptions o;
  o.nKeyInterval = keyInterval;
  o.nNoise = noise;
  o.nChannels = channels;
  o.nSeconds = seconds;
  o.nWidth = 320;
  o.nHeight = 240;
  o.nFps = fps;
  o.bAudio = audio;
  o.eVariant = variant;
  o.strOutput = WorkDir() + "/" + name;
  o.strWorkDir = WorkDir() + "/" + name + ".streams";
  Shell("mkdir -p '" + o.strWorkDir + "'");
  if (!RecGenWrite(o, &r.result)) {
    ADD_FAILURE() << r.result.strError;
    return r;
  }
  r.path = o.strOutput;
  r.bytes = ReadAll(r.path);
  return r;
}

// What a scan of the recording delivers, channel by channel.
struct Expected {
  std::map<int, std::vector<uint64_t>> frames;  // channel -> hashes of the decoder's input
  std::vector<std::string> records;            // data records as text
  int sensorRecords = 0;
  Bytes mp3;  // the audio chunks as they lie in the file
};

Expected Expect(const Recording& r) {
  Expected e;
  for (const auto& c : r.result.plan) {
    if (c.nResult != 3) continue;
    const uint8_t* p = r.bytes.data() + c.nOffset;
    int32_t n = static_cast<int32_t>(c.nLength);
    if (c.nKind == 0 && c.nChannel <= 4) {
      e.frames[c.nChannel].push_back(Fnv(p, CRecScanner::FindStartCode(p, n)));
    } else if (c.nKind == 1) {
      e.mp3.insert(e.mp3.end(), p, p + n);
    } else if (c.nKind == 2) {
      e.records.push_back(std::string(reinterpret_cast<const char*>(p), strnlen((const char*)p, n)));
      if (n > 0 && p[0] == 'M') e.sensorRecords++;
    }
  }
  return e;
}

size_t DecodedPcmBytes(const Bytes& mp3, const std::string& name) {
  std::string in = WorkDir() + "/" + name + ".mp3", out = in + ".pcm";
  if (!WriteFile(in, mp3)) return 0;
  if (!Shell("ffmpeg -loglevel error -y -f mp3 -i '" + in + "' -f s16le -ac 1 '" + out + "'"))
    return 0;
  return ReadAll(out).size();
}

struct DataCall {
  std::string text;
  int length;
  int time;
};

// One player with its outputs, as the dialog connects them.
class Rig {
 public:
  explicit Rig(int fps) {
    for (auto& s : slots) s = CFrameSlot::CreateHeadless(64, 48);
    p.SetDecoder(&decoder);
    p.SetAudio(&audio);
    p.SetEventCallback(this, [](void* user, int32_t event, int32_t, int32_t) {
      if (event == 1) static_cast<Rig*>(user)->endEvents++;
    });
    p.SetDataCallback(this, [](void* user, char* text, int32_t length, int32_t time) -> int32_t {
      auto* rig = static_cast<Rig*>(user);
      std::lock_guard<std::mutex> lock(rig->mutex);
      rig->data.push_back(DataCall{text, length, time});
      return 0;
    });
    p.SetChannelFps(fps, fps, fps, fps);
    p.Start(slots[0], slots[1], slots[2], slots[3], slots[4]);
  }
  ~Rig() { p.StopThreads(); }

  void Configure(const Recording& r, int fps) {
    p.SetChannelFps(fps, fps, fps, fps);
    p.SetDurationMs(static_cast<int>(r.result.nDurationMs));
    p.SetTotalFrames(r.result.nFramesPerChannel);
  }
  bool WaitForEnd(int seconds = 60) {
    for (int i = 0; i < testtime::ScaledMs(seconds * 1000) / 10 && endEvents == 0; ++i) Sleep(10);
    // The end comes once the queues are empty: the last packets taken may
    // still be on their way to the decoder, the callback and the sound clock.
    size_t frames = 0, records = 0;
    for (int i = 0; i < testtime::ScaledMs(5000) / 100; ++i) {
      Sleep(100);
      size_t f = decoder.Frames().size(), r = Data().size();
      if (f == frames && r == records && p.GetMediaSync().GetQueuedCount() == 0) break;
      frames = f;
      records = r;
    }
    return endEvents > 0;
  }
  std::map<int, std::vector<uint64_t>> FramesByChannel() {
    std::map<int, std::vector<uint64_t>> out;
    for (const auto& f : decoder.Frames()) out[f.channel].push_back(f.hash);
    return out;
  }
  std::vector<DataCall> Data() {
    std::lock_guard<std::mutex> lock(mutex);
    return data;
  }

  HWND slots[5];
  LoggingDecoder decoder;
  CountingAudio audio;
  std::atomic<int> endEvents{0};
  std::mutex mutex;
  std::vector<DataCall> data;
  CE2WMediaPlayer p;
};

void CheckPlayedWhole(Rig& rig, const Recording& rec, const std::string& name) {
  Expected e = Expect(rec);
  EXPECT_EQ(e.frames, rig.FramesByChannel()) << "every channel's frames, in order";
  std::vector<DataCall> data = rig.Data();
  ASSERT_EQ(e.records.size(), data.size());
  int last = 0;
  int limit = static_cast<int>((rec.result.nDurationMs + 1000) * 1.1);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(e.records[i], data[i].text) << i;
    EXPECT_GE(data[i].time, last) << "times never go back";
    EXPECT_LE(data[i].time, limit);
    last = data[i].time;
  }
  size_t pcm = rig.audio.Bytes();
  if (!e.mp3.empty()) {
    size_t expected = DecodedPcmBytes(e.mp3, name);
    ASSERT_GT(expected, 0u);
    EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(pcm), 1152.0)
        << "the MP3's decoded length, within one frame";
  }
  EXPECT_EQ(static_cast<int64_t>(pcm), rig.p.GetMediaSync().GetBytesPlayed());
  EXPECT_EQ(1, rig.endEvents.load());
  Sleep(200);
  EXPECT_EQ(1, rig.endEvents.load()) << "the end is reported once";
  EXPECT_EQ(E2W_READER_STOPPED, rig.p.GetReaderState());
}

TEST(PlayerEndToEnd, FiveChannelsWithSoundAndRecords) {
  Recording rec = Generate("five.mp4", 5, 2, 15, true);
  ASSERT_FALSE(rec.path.empty());
  Rig rig(15);
  rig.Configure(rec, 15);
  ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
  ASSERT_TRUE(rig.WaitForEnd());
  CheckPlayedWhole(rig, rec, "five");
  EXPECT_EQ(rec.result.nFramesPerChannel, rig.p.GetCurrentFrame());
}

TEST(PlayerEndToEnd, WithoutSoundEverySensorRecordAddsSilence) {
  Recording rec = Generate("silent.mp4", 1, 2, 15, false);
  ASSERT_FALSE(rec.path.empty());
  Rig rig(15);
  rig.Configure(rec, 15);
  ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
  ASSERT_TRUE(rig.WaitForEnd());
  CheckPlayedWhole(rig, rec, "silent");
  Expected e = Expect(rec);
  ASSERT_GT(e.sensorRecords, 0);
  EXPECT_EQ(static_cast<size_t>(e.sensorRecords) * 1630 + 7500, rig.audio.Bytes())
      << "1630 bytes per G-sensor record at 15 frames per second, and the end silence";
}

TEST(PlayerEndToEnd, DamagedRecordingsPlayWhatTheyCan) {
  struct {
    const char* name;
    eRecGenVariant variant;
  } cases[] = {{"crash.mp4", eRecGenVariant::Crash},
               {"cutframe.mp4", eRecGenVariant::TruncatedFrame},
               {"cutrecord.mp4", eRecGenVariant::TruncatedRecord},
               {"oversize.mp4", eRecGenVariant::Oversize},
               {"odd.mp4", eRecGenVariant::OddLengths}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording rec = Generate(c.name, 2, 1, 15, true, c.variant);
    ASSERT_FALSE(rec.path.empty());
    Rig rig(15);
    rig.Configure(rec, 15);
    ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
    ASSERT_TRUE(rig.WaitForEnd());
    Expected e = Expect(rec);
    EXPECT_EQ(e.frames, rig.FramesByChannel());
    EXPECT_EQ(e.records.size(), rig.Data().size());
    Sleep(200);
    EXPECT_EQ(1, rig.endEvents.load());
  }
}

// A sound device that plays in real time: its own thread takes 32 ms of
// sound every 32 ms, as a sound card does.
class RealTimeBackend : public CWaveOutBackend {
 public:
  ~RealTimeBackend() override { Stop(); }
  bool Start(const WAVEFORMATEX&, PullFn pull) override {
    m_run = true;
    m_thread = std::thread([this, pull] {
      std::vector<uint8_t> period(512);
      auto next = std::chrono::steady_clock::now();
      while (m_run) {
        pull(period.data(), period.size());
        next += std::chrono::milliseconds(32);
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }
  void Stop() override {
    m_run = false;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_run{false};
  std::thread m_thread;
};

// The wave-out box, counting what it is given.
class CountingBox : public CWaveBox {
 public:
  void Write(const void* data, int32_t length) override {
    written += length;
    CWaveBox::Write(data, length);
  }
  std::atomic<int64_t> written{0};
};

// The end of the sound is heard before the end is reported (whose receiver
// may stop the sound or open the next recording): the MP3 decoder's last
// frames and the PCM queued for the device have been played by then.
// The sound runs a second past the last picture, so that nothing but sound
// is left to play at the end.
TEST(PlayerEndToEnd, TheLastFramesOfSoundArePlayedBeforeTheEnd) {
  const std::string mp3Path = WorkDir() + "/tail.src.mp3";
  ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 "
                    "-c:a libmp3lame -ar 8000 -ac 1 -b:a 16k -write_xing 0 -id3v2_version 0 -f mp3 '" +
                    mp3Path + "'"));
  const Bytes mp3 = ReadAll(mp3Path);
  // Whole MP3 frames, two to a chunk.
  std::vector<Bytes> chunks;
  for (int at = 0, start = 0, length = 0;
       Mp3FindFrame(mp3.data() + at, static_cast<int>(mp3.size()) - at, &start, &length) == 1;) {
    const int end = std::min<int>(at + start + 2 * length, static_cast<int>(mp3.size()));
    chunks.emplace_back(mp3.begin() + at + start, mp3.begin() + end);
    at = end;
  }
  ASSERT_GT(chunks.size(), 10u);
  RecBuilder b;
  b.Vid(1, 15);
  Bytes played;
  for (size_t i = 0; i < chunks.size(); ++i) {
    b.Raw(chunks[i]);
    played.insert(played.end(), chunks[i].begin(), chunks[i].end());
    // A picture after each of the first half's chunks, a record after the others.
    if (i < chunks.size() / 2)
      b.Frame(0, i == 0, 300, static_cast<uint8_t>(0x10 + i));
    else
      b.Record("GPS00", "$GPRMC,,V,,,,,,,,,,N*53");
  }
  Recording rec;
  rec.path = WorkDir() + "/tail.mp4";
  ASSERT_TRUE(WriteFile(rec.path, b.Finish()));
  rec.result.nDurationMs = 2000;
  rec.result.nFramesPerChannel = static_cast<int>(chunks.size() / 2);
  // The player lays a tag frame over the first frame and plays it as silence
  // of a frame's length: as long as the track decoded as it stands.
  const size_t expected = DecodedPcmBytes(played, "tail");
  ASSERT_GT(expected, 0u);

  WaveOutSetBackendFactory([] { return std::make_unique<RealTimeBackend>(); });
  struct AtEnd {
    std::atomic<int> events{0};
    int64_t written = -1, unfinished = -1;
    int queued = -1;
    CountingBox* box = nullptr;
    CE2WMediaPlayer* player = nullptr;
  } end;
  {
    HWND slots[5];
    for (auto& s : slots) s = CFrameSlot::CreateHeadless(64, 48);
    LoggingDecoder decoder;
    CountingBox box;
    CE2WMediaPlayer p;
    end.box = &box;
    end.player = &p;
    p.SetDecoder(&decoder);
    p.SetAudio(&box);
    p.SetEventCallback(&end, [](void* user, int32_t event, int32_t, int32_t) {
      auto* e = static_cast<AtEnd*>(user);
      if (event != 1 || e->events++ > 0) return;
      e->written = e->box->written;
      e->unfinished = e->box->GetUnfinishedBytes();
      e->queued = e->player->GetMediaSync().GetQueuedCount();
    });
    p.SetChannelFps(15, 15, 15, 15);
    p.SetDurationMs(static_cast<int>(rec.result.nDurationMs));
    p.SetTotalFrames(rec.result.nFramesPerChannel);
    p.Start(slots[0], slots[1], slots[2], slots[3], slots[4]);
    ASSERT_TRUE(p.OpenFile(rec.path.c_str()));
    for (int i = 0; i < testtime::ScaledMs(60000) / 10 && end.events == 0; ++i) Sleep(10);
    p.StopThreads();
  }
  WaveOutSetBackendFactory(nullptr);
  ASSERT_EQ(1, end.events.load());
  EXPECT_EQ(static_cast<int64_t>(expected), end.written) << "the whole track, its last frames too";
  EXPECT_EQ(0, end.queued) << "sound still queued at the end";
  EXPECT_EQ(0, end.unfinished) << "sound still with the device at the end";
}

TEST(PlayerEndToEnd, PauseSeekStopAndReopen) {
  Recording rec = Generate("control.mp4", 2, 3, 15, true);
  ASSERT_FALSE(rec.path.empty());
  Rig rig(15);
  rig.Configure(rec, 15);
  // Sound that plays in its own time: pictures follow the sound, and a device
  // that took it all at once would end the recording before the pause.
  rig.audio.realTime = true;
  ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
  Sleep(500);
  rig.p.Pause();
  int state = rig.p.GetReaderState();
  EXPECT_TRUE(state == E2W_READER_IDLE || state == E2W_READER_STOPPED);
  size_t framesAtPause = rig.decoder.Frames().size();
  Sleep(300);
  EXPECT_LE(rig.decoder.Frames().size(), framesAtPause + 5) << "at most the frames already taken";
  ASSERT_TRUE(rig.p.SeekMs(2000));
  EXPECT_EQ(2000, rig.p.GetPlayTimeMs());
  size_t before = rig.decoder.Frames().size();
  rig.p.Play();
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(1, rig.endEvents.load());
  auto frames = rig.decoder.Frames();
  ASSERT_GT(frames.size(), before);
  std::map<int, bool> firstAfterSeek;
  for (size_t i = before; i < frames.size(); ++i) {
    if (!firstAfterSeek.count(frames[i].channel)) {
      firstAfterSeek[frames[i].channel] = true;
      EXPECT_TRUE(frames[i].key) << "a channel resumes at a key frame";
    }
  }
  EXPECT_LT(frames.size() - before, static_cast<size_t>(2 * rec.result.nFramesPerChannel / 2))
      << "the second half only";

  // Seek while playing, then stop in the middle.
  rig.endEvents = 0;
  ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
  Sleep(300);
  ASSERT_TRUE(rig.p.SeekMs(1000));
  for (int i = 0; i < testtime::ScaledMs(5000) / 10 && rig.p.GetPlayTimeMs() < 1000; ++i) Sleep(10);
  EXPECT_GE(rig.p.GetPlayTimeMs(), 1000) << "the reader carried the seek out";
  rig.p.Stop();
  EXPECT_EQ(E2W_READER_STOPPED, rig.p.GetReaderState());
  EXPECT_FALSE(rig.p.IsFileOpen());
  EXPECT_EQ(0, rig.endEvents.load()) << "a stop is not an end";

  // Reopen and play to the end again.
  size_t decodedBefore = rig.decoder.Frames().size();
  ASSERT_TRUE(rig.p.OpenFile(rec.path.c_str()));
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(1, rig.endEvents.load());
  EXPECT_EQ(static_cast<size_t>(2 * rec.result.nFramesPerChannel),
            rig.decoder.Frames().size() - decodedBefore);
  // Play again after the end: it ends at once.
  rig.p.Play();
  for (int i = 0; i < testtime::ScaledMs(3000) / 10 && rig.endEvents < 2; ++i) Sleep(10);
  EXPECT_EQ(2, rig.endEvents.load());
}

// A card image holding the recording in "mov/normal", on an MBR partition.
// ext2 with 1 KiB blocks: the indirect blocks cut the file into runs, so the
// first window is loaded in several reads and the rest window by window.
struct Card {
  std::string image;
  std::string name;
};

// The files (path, name on the card) in "mov/normal".
// The image is 16 MiB, or more where the files need it.
bool MakeCardOf(const std::vector<std::pair<std::string, std::string>>& files, const std::string& image,
                const std::string& tag) {
  std::string root = WorkDir() + "/" + tag + ".root";
  bool ok = Shell("rm -rf '" + root + "' && mkdir -p '" + root + "/mov/normal' '" + root + "/cfg'");
  int64_t bytes = 0;
  for (const auto& f : files) {
    ok = ok && Shell("cp '" + f.first + "' '" + root + "/mov/normal/" + f.second + "'");
    bytes += static_cast<int64_t>(ReadAll(f.first).size());
  }
  // The file system's own blocks (indirect blocks, tables) take some 2 %.
  const int64_t mib = std::max<int64_t>(16, (bytes + bytes / 8) / (1 << 20) + 4);
  return ok && Shell("rm -f '" + image + "' && truncate -s " + std::to_string(mib) + "M '" + image + "'") &&
         Shell("echo 'start=2048, type=83' | sfdisk -q '" + image + "' >/dev/null") &&
         Shell("mke2fs -q -F -t ext2 -b 1024 -d '" + root + "' -E offset=1048576 '" + image + "' " +
               std::to_string(mib - 2) + "M >/dev/null 2>&1") &&
         Shell("e2fsck -fn '" + image + "?offset=1048576' >/dev/null 2>&1");
}

Card MakeCard(const Recording& rec, const std::string& tag) {
  Card card;
  card.image = WorkDir() + "/" + tag + ".img";
  card.name = "20240101_120000_N_1.mp4";
  EXPECT_TRUE(MakeCardOf({{rec.path, card.name}}, card.image, tag)) << "card image";
  return card;
}

// What the dialog does: scan the card and hand the player its table.
std::vector<E2WFileInfo> CardTable(CE2WStorage& storage) {
  storage.Rescan();
  int partitions = storage.GetPartitionCount();
  if (partitions <= 0) return {};
  storage.ScanPartition(partitions - 1);
  std::vector<E2WFileInfo> table(storage.GetTotalFileCount());
  if (!table.empty()) storage.GetAllFileInfos(table.data());
  return table;
}

// Five channels for four seconds: some 650 blocks of 1 KiB.
const Recording& CardRecording() {
  static Recording rec = Generate("card.mp4", 5, 4, 15, true);
  return rec;
}

TEST(PlayerEndToEnd, CardRecordingLoadsWindowByWindow) {
  const Recording& rec = CardRecording();
  ASSERT_FALSE(rec.path.empty());
  Card card = MakeCard(rec, "card");
  setenv("VANTEL_DRIVES", card.image.c_str(), 1);
  CE2WStorage storage;
  std::vector<E2WFileInfo> table = CardTable(storage);
  ASSERT_EQ(1u, table.size());
  ASSERT_EQ(1024u, table[0].nBlockSize);
  ASSERT_GT(table[0].nBlockCount, 550u) << "more than one window";

  {
    // The windows, step by step, on a player whose threads do not run.
    CE2WMediaPlayer p;
    p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
    ASSERT_TRUE(p.OpenCardFile(card.name.c_str()));
    std::vector<uint8_t> map = p.GetLoadedMap();
    ASSERT_EQ(table[0].nBlockCount, map.size());
    size_t loaded = std::count(map.begin(), map.end(), 1);
    EXPECT_GE(loaded, 500u);
    EXPECT_LT(loaded, map.size()) << "only the first window at open";
    EXPECT_EQ(0u, p.GetWindowFirst());
    EXPECT_EQ(loaded - 1, p.GetWindowLast());
    EXPECT_EQ(static_cast<int64_t>(loaded * 1024) - 1, p.GetScanner().GetValidEnd());
    ASSERT_TRUE(p.LoadNextWindow(-1));
    map = p.GetLoadedMap();
    EXPECT_EQ(map.size(), static_cast<size_t>(std::count(map.begin(), map.end(), 1)));
    EXPECT_EQ(static_cast<int64_t>(rec.bytes.size()) - 1, p.GetScanner().GetValidEnd());
    ASSERT_TRUE(p.LoadNextWindow(-1)) << "an empty window past the end";
    EXPECT_EQ(static_cast<int64_t>(rec.bytes.size()) - 1, p.GetScanner().GetValidEnd());
  }

  Rig rig(15);
  rig.Configure(rec, 15);
  rig.p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
  table.clear();
  storage.Rescan();  // the player keeps its nodes alive by itself
  EXPECT_FALSE(rig.p.OpenCardFile("other.mp4"));
  EXPECT_EQ(E2W_PLAY_STOPPED, rig.p.GetPlayFlag());
  ASSERT_TRUE(rig.p.OpenCardFile(card.name.c_str()));
  ASSERT_TRUE(rig.WaitForEnd());
  CheckPlayedWhole(rig, rec, "card");
  std::vector<uint8_t> map = rig.p.GetLoadedMap();
  EXPECT_EQ(map.size(), static_cast<size_t>(std::count(map.begin(), map.end(), 1)));

  // Seeking back into loaded blocks reads nothing from the card: with the
  // partition gone from the image the recording still plays from there.
  ASSERT_TRUE(Shell("truncate -s 1M '" + card.image + "'"));
  size_t before = rig.decoder.Frames().size();
  rig.endEvents = 0;
  ASSERT_TRUE(rig.p.SeekMs(2000));
  rig.p.Play();
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(1, rig.endEvents.load());
  std::vector<uint64_t> again;
  auto frames = rig.decoder.Frames();
  for (size_t i = before; i < frames.size(); ++i)
    if (frames[i].channel == 0) again.push_back(frames[i].hash);
  std::vector<uint64_t> all = Expect(rec).frames[0];
  ASSERT_FALSE(again.empty());
  ASSERT_LT(again.size(), all.size());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), all.end() - again.size()))
      << "the frames from the seek target to the end";
  unsetenv("VANTEL_DRIVES");
}

// Each channel's frames of a generated recording by their decoder input, and
// where they lie; what a seek to a frame leads to.
struct FrameMap {
  FrameMap(const Recording& rec, int channels) : rec(rec), channels(channels), indexOf(channels), starts(channels) {
    for (const auto& c : rec.result.plan) {
      if (c.nKind != 0 || c.nResult != 3 || c.nChannel >= channels) continue;
      const uint8_t* p = rec.bytes.data() + c.nOffset;
      const int32_t n = CRecScanner::FindStartCode(p, static_cast<int32_t>(c.nLength));
      indexOf[c.nChannel].emplace(Fnv(p, n), static_cast<int>(starts[c.nChannel].size()));
      starts[c.nChannel].push_back(c.nOffset);
      keys[c.nChannel].push_back(n >= 5 && p[4] != 0x41);
    }
  }
  int Total() const { return rec.result.nFramesPerChannel; }
  // Where the player restarts the scan for frame f.
  int64_t Place(int f) const {
    return static_cast<int64_t>(static_cast<float>(f) / static_cast<float>(Total()) *
                                static_cast<float>(rec.result.nMdatSize));
  }
  // The instant a seek to frame f leads to: channel 0's first frame from there.
  int Instant(int f) const {
    return static_cast<int>(std::lower_bound(starts[0].begin(), starts[0].end(), Place(f)) - starts[0].begin());
  }
  // Bytes from channel c's key frame before instant k to the place of f.
  int64_t KeyFrameBack(int c, int f) const {
    int k = Instant(f);
    const std::vector<bool>& key = keys.at(c);
    while (k > 0 && !key[k]) --k;
    return Place(f) - starts[c][k];
  }

  const Recording& rec;
  int channels;
  std::vector<std::map<uint64_t, int>> indexOf;  // channel -> frame index by hash
  std::vector<std::vector<int64_t>> starts;
  std::map<int, std::vector<bool>> keys;
};

// Paused, each seek of targets, then PLAY, from a folder and from a card:
// every channel's first picture drawn is the instant the seek leads to
// (channel 0's first frame from the place of the time sought, and the other
// channels' frames of that instant), with no picture of the old position
// before it. The targets go back, so that on the card the key frames before
// the place sought lie in blocks not loaded yet. undrawnMs: how long each of
// channel 0's frames decoded unseen takes.
void CheckSeeksShowTheInstantSought(const Recording& rec, const FrameMap& map, int fps, std::vector<int> targets,
                                    const std::string& tag, int undrawnMs = 0) {
  const int channels = map.channels;
  Card card = MakeCard(rec, tag);
  std::sort(targets.rbegin(), targets.rend());
  setenv("VANTEL_DRIVES", card.image.c_str(), 1);
  CE2WStorage storage;
  const std::vector<E2WFileInfo> table = CardTable(storage);
  ASSERT_EQ(1u, table.size());

  for (bool onCard : {false, true}) {
    SCOPED_TRACE(onCard ? "on the card" : "in a folder");
    Rig rig(fps);
    rig.Configure(rec, fps);
    rig.audio.realTime = true;
    rig.p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
    ASSERT_TRUE(onCard ? rig.p.OpenCardFile(card.name.c_str()) : rig.p.OpenFile(rec.path.c_str()));
    auto drawnSince = [&](size_t from) {
      std::map<int, int> first;  // channel -> index of its first frame drawn
      const auto frames = rig.decoder.Frames();
      for (size_t i = from; i < frames.size(); ++i) {
        const auto& fr = frames[i];
        if (!fr.draw || first.count(fr.channel)) continue;
        auto it = map.indexOf[fr.channel].find(fr.hash);
        first[fr.channel] = it == map.indexOf[fr.channel].end() ? -1 : it->second;
      }
      return first;
    };
    ASSERT_TRUE(testtime::WaitUntil([&] { return drawnSince(0).size() == static_cast<size_t>(channels); },
                                    std::chrono::seconds(10)));
    rig.p.Pause();
    rig.decoder.undrawnDecodeMs[0] = undrawnMs;
    for (int f : targets) {
      const int ms = (f * 1000 + fps - 1) / fps;
      const int k = map.Instant(f);
      SCOPED_TRACE("seek to frame " + std::to_string(f) + ", instant " + std::to_string(k));
      ASSERT_TRUE(rig.p.SeekMs(ms));
      const size_t before = rig.decoder.Frames().size();
      rig.p.Play();
      ASSERT_TRUE(testtime::WaitUntil([&] { return drawnSince(before).size() == static_cast<size_t>(channels); },
                                      std::chrono::seconds(20)))
          << "every channel draws";
      rig.p.Pause();
      const std::map<int, int> first = drawnSince(before);
      for (int c = 0; c < channels; ++c) EXPECT_EQ(k, first.at(c)) << "channel " << c << "'s first picture";
    }
    rig.decoder.undrawnDecodeMs[0] = 0;
  }
  unsetenv("VANTEL_DRIVES");
}

// Seeks that land among the key frames of one instant, which are written
// channel 0 first, and among predicted frames.
TEST(PlayerEndToEnd, AfterAPausedSeekEveryChannelShowsTheTimeSought) {
  constexpr int kChannels = 5, kFps = 15;
  Recording rec = Generate("seek.mp4", kChannels, 8, kFps, true);
  ASSERT_FALSE(rec.path.empty());
  const FrameMap map(rec, kChannels);
  const int total = map.Total();
  ASSERT_EQ(static_cast<size_t>(total), map.starts[0].size());
  const auto& starts = map.starts;
  // Seeks that land between the key frames of channels 0 and 4 of one instant
  // (one per second), and one among predicted frames.
  std::vector<int> targets;
  for (int f = 1, second = 0; f < total - 2 * kFps; ++f) {
    const int64_t o = map.Place(f);
    const int k = static_cast<int>(std::upper_bound(starts[0].begin(), starts[0].end(), o) - starts[0].begin()) - 1;
    if (k <= 0 || k % kFps != 0 || k / kFps <= second) continue;
    if (o > starts[0][k] && o < starts[kChannels - 1][k]) {
      targets.push_back(f);
      second = k / kFps;
    }
  }
  ASSERT_FALSE(targets.empty()) << "no seek lands among the key frames of an instant";
  for (int f = 1; f < total - 2 * kFps; ++f) {
    if (map.Instant(f) % kFps > 3 && map.Instant(f) % kFps < kFps - 3) {
      targets.push_back(f);
      break;
    }
  }
  CheckSeeksShowTheInstantSought(rec, map, kFps, targets, "cardseek");
}

// Key frames ten seconds apart in a recording of some 5 Mbit/s a channel: the
// key frame a seek late in the ten seconds needs lies more than 8 MiB back.
// Channel 0's frames decoded unseen take 8 ms each, as a real decoder's take
// some time (its lead-in of up to 120 frames outlasts the reader's pause):
// the sound, and with it the clock, waits for them, so that the pictures from
// the place sought are on time and drawn.
TEST(PlayerEndToEnd, ASeekShowsTheTimeSoughtWhereverItsKeyFramesLie) {
  constexpr int kChannels = 2, kFps = 15, kSeconds = 10;
  Recording rec = Generate("seekfar.mp4", kChannels, kSeconds, kFps, true, eRecGenVariant::Normal,
                           kSeconds * kFps, 40);
  ASSERT_FALSE(rec.path.empty());
  const FrameMap map(rec, kChannels);
  ASSERT_EQ(static_cast<size_t>(map.Total()), map.starts[0].size());
  // Late in the ten seconds, and in their middle.
  const std::vector<int> targets = {map.Total() - 2 * kFps, map.Total() / 2};
  for (int c = 0; c < kChannels; ++c)
    ASSERT_GT(map.KeyFrameBack(c, targets[0]), int64_t(8) << 20) << "channel " << c << "'s key frame is nearer";
  CheckSeeksShowTheInstantSought(rec, map, kFps, targets, "cardseekfar", 8);
}

// Blocks of a card recording that the card gives as zeros (a hole of the
// file) were lost, with whatever frames they held: after them each channel
// waits for a key frame. The same zeros in a local copy are no such sign.
TEST(PlayerEndToEnd, LostCardBlocksBetweenFramesMakeTheChannelsWaitForAKeyFrame) {
  RecBuilder b;
  b.Vid(5, 30);
  int k = 0;
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i, ++k) {
      b.Audio(40);
      b.Frame(4, k % 10 == 0, 300, static_cast<uint8_t>(0x10 + k));
    }
  };
  frames(14);                               // 0 ... 13
  b.Raw(std::vector<uint8_t>(4096, 0));     // whole blocks of zeros: a hole on the card
  frames(16);                               // 14 ... 29; 20 is a key frame
  Recording rec;
  rec.path = WorkDir() + "/hole.mp4";
  rec.bytes = b.Finish();
  ASSERT_TRUE(WriteFile(rec.path, rec.bytes));
  Card card = MakeCard(rec, "cardhole");
  setenv("VANTEL_DRIVES", card.image.c_str(), 1);
  CE2WStorage storage;
  std::vector<E2WFileInfo> table = CardTable(storage);
  ASSERT_EQ(1u, table.size());

  struct Case {
    bool card;
    int firstAfterHole;
  } cases[] = {{true, 20}, {false, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card ? "card" : "local copy");
    LoggingDecoder decoder;
    CE2WMediaPlayer p;
    HWND slot = CFrameSlot::CreateHeadless(32, 24);
    p.SetDecoder(&decoder);
    p.SetFifthWindow(slot);
    if (c.card) {
      p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
      ASSERT_TRUE(p.OpenCardFile(card.name.c_str()));
    } else {
      ASSERT_TRUE(p.OpenFile(rec.path.c_str()));
    }
    auto q = ReadToEnd(p);
    std::map<uint64_t, int> indexOf;
    std::vector<uint8_t> item(sizeof(MediaPacketHeader));
    for (const Packet& pk : q[4]) {
      item.resize(sizeof(MediaPacketHeader));
      MediaPacketHeader h = pk.header;
      h.nTime = 0;
      std::memcpy(item.data(), &h, sizeof h);
      item.insert(item.end(), pk.payload.begin(), pk.payload.end());
      p.GetQueue(4).Push(4, item.data(), static_cast<int32_t>(item.size()));
      p.ChannelStep(4);
      indexOf[Fnv(pk.payload.data(), h.nLength)] = pk.payload[5] - 0x10;
    }
    std::vector<int> decoded, want;
    for (const auto& f : decoder.Frames()) decoded.push_back(indexOf.count(f.hash) ? indexOf[f.hash] : -1);
    for (int i = 0; i <= 13; ++i) want.push_back(i);
    for (int i = c.firstAfterHole; i <= 29; ++i) want.push_back(i);
    EXPECT_EQ(want, decoded);
  }
  unsetenv("VANTEL_DRIVES");
}

// Files a camera leaves beside its recordings: one begun as the power went
// holds zeros (on the card, holes) or its first box headers alone, and other
// files hold any bytes. With no channel record and no video frame where a
// recording starts there is nothing to play: the open is refused, from a
// folder and from the card, and nothing plays. A recording cut short by the
// power opens and plays what it holds.
TEST(PlayerEndToEnd, AFileWithNothingToPlayIsRefused) {
  const Recording whole = Generate("start.mp4", 2, 2, 15, true);
  ASSERT_FALSE(whole.path.empty());
  // Where its first frame ends.
  int64_t firstFrameEnd = -1;
  {
    CRecScanner scan;
    scan.Init(whole.bytes.data(), static_cast<int64_t>(whole.bytes.size()), 0,
              static_cast<int64_t>(whole.bytes.size()) - 1);
    std::vector<uint8_t> buffer(CE2WMediaPlayer::kPacketBufferSize);
    RecScanChunk chunk{};
    while (firstFrameEnd < 0 && scan.NextChunk(buffer.data(), static_cast<int32_t>(buffer.size()), &chunk) >= 3)
      if (chunk.nKind == RECSCAN_KIND_VIDEO) firstFrameEnd = chunk.nNext;
  }
  ASSERT_GT(firstFrameEnd, 0);
  // The boxes up to the media data's header; its channel record comes next.
  const Bytes headers(whole.bytes.begin(), whole.bytes.begin() + whole.result.nMdatOffset + 8);
  // Cut where the power went: the media data's size never written, no moov.
  Bytes cut(whole.bytes.begin(), whole.bytes.begin() + firstFrameEnd);
  std::fill_n(cut.begin() + whole.result.nMdatOffset, 4, 0);
  std::mt19937 random(43);
  Bytes noise(3 << 20);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  RecBuilder sound;  // a media-data box of sound alone
  for (int i = 0; i < 50; ++i) {
    sound.Audio(300);
    sound.Record("GPS00", "$GPRMC,000000,A,3733.1234,N,12658.6789,E,1,0,010120\r\n");
  }

  const struct {
    const char* name;
    Bytes bytes;
    int frames;  // -1: refused
  } cases[] = {
      {"zeros", Bytes(3 << 20, 0), -1},
      {"random bytes", noise, -1},
      {"an empty file", {}, -1},
      {"its box headers alone", headers, -1},
      {"sound and records without a channel record or a frame", sound.Finish(), -1},
      {"cut short after its first records", cut, 1},
      {"a whole recording", whole.bytes, 2 * whole.result.nFramesPerChannel},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = WorkDir() + "/start" + std::to_string(i) + ".mp4";
    ASSERT_TRUE(WriteFile(path, cases[i].bytes));
    files.push_back({path, "N_20261210_1019" + std::to_string(10 + i) + "_F.mp4"});
  }
  const std::string image = WorkDir() + "/start.img";
  ASSERT_TRUE(MakeCardOf(files, image, "start"));
  setenv("VANTEL_DRIVES", image.c_str(), 1);
  CE2WStorage storage;
  std::vector<E2WFileInfo> table = CardTable(storage);
  ASSERT_EQ(std::size(cases), table.size());

  for (size_t i = 0; i < std::size(cases); ++i) {
    for (bool card : {false, true}) {
      SCOPED_TRACE(std::string(cases[i].name) + (card ? ", on the card" : ", in a folder"));
      CE2WMediaPlayer p;
      p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
      const int64_t readBefore = BytesReadByThisProcess();
      const bool opened = card ? p.OpenCardFile(files[i].second.c_str()) : p.OpenFile(files[i].first.c_str());
      const int64_t read = BytesReadByThisProcess() - readBefore;
      ASSERT_EQ(cases[i].frames >= 0, opened);
      EXPECT_EQ(opened, p.IsFileOpen());
      if (!opened) {
        // From a folder only the start was read (the card gives the first
        // window), and nothing of the file is kept.
        if (!card && readBefore >= 0) {
          EXPECT_LT(read, 2 * CE2WMediaPlayer::kStartBytes);
        }
        EXPECT_EQ(0u, p.GetRecordingBufferBytes());
        EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
        // PLAY after the refusal finds nothing to read.
        p.Play();
        EXPECT_FALSE(p.ReaderStep());
        EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
        continue;
      }
      EXPECT_EQ(E2W_PLAY_PLAYING, p.GetPlayFlag());
      auto q = ReadToEnd(p);
      EXPECT_EQ(static_cast<size_t>(cases[i].frames), q[0].size() + q[1].size());
    }
  }
  unsetenv("VANTEL_DRIVES");
}

TEST(PlayerEndToEnd, UnreadableCardBlocksGiveUpWhenPlaybackStops) {
  const Recording& rec = CardRecording();
  ASSERT_FALSE(rec.path.empty());
  Card card = MakeCard(rec, "cardbad");
  // The physical block of the file's block 540, past the first window.
  std::string blocks = WorkDir() + "/cardbad.blocks";
  ASSERT_TRUE(Shell("debugfs -R 'blocks /mov/normal/" + card.name + "' '" + card.image +
                    "?offset=1048576' > '" + blocks + "' 2>/dev/null"));
  std::ifstream list(blocks);
  std::vector<long> physical{std::istream_iterator<long>(list), std::istream_iterator<long>()};
  ASSERT_GT(physical.size(), 540u);
  setenv("VANTEL_DRIVES", card.image.c_str(), 1);
  CE2WStorage storage;
  std::vector<E2WFileInfo> table = CardTable(storage);
  ASSERT_EQ(1u, table.size());
  Rig rig(15);
  rig.Configure(rec, 15);
  rig.p.SetCardFileTable(table.data(), static_cast<int>(table.size()));
  // Cut the image short: the recording's later blocks lie past the device's end.
  ASSERT_TRUE(Shell("truncate -s " + std::to_string(1048576 + physical[540] * 1024) + " '" +
                    card.image + "'"));
  ASSERT_TRUE(rig.p.OpenCardFile(card.name.c_str()));
  Sleep(1500);
  EXPECT_EQ(0, rig.endEvents.load()) << "the reader keeps asking for the window";
  rig.p.Stop();
  EXPECT_EQ(E2W_READER_STOPPED, rig.p.GetReaderState());
  Sleep(100);
  EXPECT_EQ(0, rig.endEvents.load());
  unsetenv("VANTEL_DRIVES");
}

}  // namespace
