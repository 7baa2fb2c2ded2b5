// The player's parts driven single-threaded through their step functions:
// queues, pacers, MP3 frame walking, the reader's time stamps, silences and
// seeks, and the channel steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "framepacer.h"
#include "mp3audio.h"
#include "player_fixtures.h"
#include "platform/testtime.h"

using namespace playertest;

namespace {

std::vector<uint8_t> Item(int32_t time, uint8_t resync, uint8_t silence,
                          const std::vector<uint8_t>& payload) {
  MediaPacketHeader h{time, resync, silence, static_cast<int32_t>(payload.size())};
  std::vector<uint8_t> item(sizeof(h));
  std::memcpy(item.data(), &h, sizeof(h));
  item.insert(item.end(), payload.begin(), payload.end());
  return item;
}

void PushItem(CE2WMediaPlayer& p, int q, const std::vector<uint8_t>& item) {
  p.GetQueue(q).Push(q, item.data(), static_cast<int32_t>(item.size()));
}

// A call run on a thread of its own, joined within a limit: a call that does
// not return fails the test instead of hanging it. On a timeout, release
// frees what holds the call; a call that still does not return ends the run.
class BoundedCall {
 public:
  explicit BoundedCall(std::function<void()> call) : m_thread([this, call] {
    call();
    m_done = true;
  }) {}
  ~BoundedCall() {
    if (m_thread.joinable()) m_thread.join();
  }
  // False when the call had to be released.
  bool Join(const std::function<void()>& release) {
    const bool returned = Wait();
    if (!returned) {
      ADD_FAILURE() << "the call did not return";
      release();
      if (!Wait()) {
        std::fprintf(stderr, "the call still did not return once released\n");
        std::abort();
      }
    }
    m_thread.join();
    return returned;
  }

 private:
  bool Wait() {
    return testtime::WaitUntil([this] { return m_done.load(); }, std::chrono::milliseconds(5000));
  }
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// An 8000 Hz mono MP3 of the given length, and its PCM length when decoded by the CLI.
bool MakeMp3(const std::string& path, double seconds, size_t* pcmBytes) {
  char cmd[1024];
  std::snprintf(cmd, sizeof(cmd),
                "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=%g "
                "-c:a libmp3lame -ar 8000 -ac 1 -b:a 16k -write_xing 0 -id3v2_version 0 -f mp3 '%s'",
                seconds, path.c_str());
  if (std::system(cmd) != 0) return false;
  std::string pcm = path + ".pcm";
  std::snprintf(cmd, sizeof(cmd), "ffmpeg -loglevel error -y -i '%s' -f s16le -ac 1 '%s'",
                path.c_str(), pcm.c_str());
  if (std::system(cmd) != 0) return false;
  *pcmBytes = ReadAll(pcm).size();
  return true;
}

TEST(MediaPacketQueue, FifoWithTagsAndClear) {
  MediaPacketQueue q;
  std::vector<uint8_t> buffer(64);
  int32_t size = 0, tag = 0;
  EXPECT_FALSE(q.Pop(buffer.data(), 64, &size, &tag));
  q.Push(3, "abc", 3);
  q.Push(4, "", 0);  // nothing for an empty item
  q.Push(5, "defgh", 5);
  EXPECT_EQ(2, q.Count());
  ASSERT_TRUE(q.Pop(buffer.data(), 64, &size, &tag));
  EXPECT_EQ(3, size);
  EXPECT_EQ(3, tag);
  EXPECT_EQ(0, std::memcmp(buffer.data(), "abc", 3));
  q.Push(6, "ij", 2);
  ASSERT_TRUE(q.Pop(buffer.data(), 64, &size, &tag));
  EXPECT_EQ(5, tag);
  EXPECT_EQ(0, std::memcmp(buffer.data(), "defgh", 5));
  ASSERT_TRUE(q.Pop(buffer.data(), 64, &size, &tag));
  EXPECT_EQ(6, tag);
  EXPECT_EQ(0, q.Count());
  q.Push(1, "x", 1);
  q.Clear();
  EXPECT_FALSE(q.Pop(buffer.data(), 64, &size, &tag));
  q.Push(1, "y", 1);
  q.Reserve(21);
  EXPECT_EQ(0, q.Count());
}

TEST(MediaPacketQueue, ItemLargerThanTheBufferIsDropped) {
  MediaPacketQueue q;
  std::vector<uint8_t> big(100, 7);
  q.Push(1, big.data(), 100);
  q.Push(2, "ok", 2);
  std::vector<uint8_t> buffer(10);
  int32_t size = 0, tag = 0;
  ASSERT_TRUE(q.Pop(buffer.data(), 10, &size, &tag));
  EXPECT_EQ(2, tag);
  EXPECT_EQ(2, size);
}

TEST(MediaPacketQueue, LongBacklogKeepsOrder) {
  MediaPacketQueue q;
  std::vector<uint8_t> buffer(16);
  int32_t size = 0, tag = 0, next = 0;
  for (int i = 0; i < 5000; ++i) {
    q.Push(i, &i, sizeof(i));
    if (i % 3 == 0) {
      ASSERT_TRUE(q.Pop(buffer.data(), 16, &size, &tag));
      int v;
      std::memcpy(&v, buffer.data(), 4);
      ASSERT_EQ(next, v);
      ASSERT_EQ(next, tag);
      ++next;
    }
  }
  while (q.Pop(buffer.data(), 16, &size, &tag)) ASSERT_EQ(next++, tag);
  EXPECT_EQ(5000, next);
}

TEST(FramePacer, MeanOfTheLast24Intervals) {
  FramePacer pacer;
  EXPECT_EQ(10, pacer.AddInterval(10));
  EXPECT_EQ(15, pacer.AddInterval(20));
  for (int i = 0; i < 24; ++i) pacer.AddInterval(10);
  EXPECT_EQ(10, pacer.AddInterval(10)) << "the first 20 has dropped out";
  EXPECT_EQ(12, pacer.AddInterval(58));
}

// The pacer's line and the card log reach the standard output only when
// VANTEL_TRACE is set.
TEST(StandardOutput, LinesOnlyWithTheTraceSwitch) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    if (on)
      setenv("VANTEL_TRACE", "1", 1);
    else
      unsetenv("VANTEL_TRACE");
    testing::internal::CaptureStdout();
    FramePacer pacer;
    pacer.Pace(2, 60);
    Ext2Log("Number of disks %d\n", 0);
    std::string out = testing::internal::GetCapturedStdout();
    if (on) {
      EXPECT_NE(std::string::npos, out.find("[02] dif")) << out;
      EXPECT_NE(std::string::npos, out.find("Number of disks 0\n")) << out;
    } else {
      EXPECT_EQ("", out);
    }
  }
  unsetenv("VANTEL_TRACE");
}

TEST(Mp3Frames, HeaderLengths) {
  struct {
    uint8_t h[4];
    int length;
  } cases[] = {
      {{0xFF, 0xE3, 0x28, 0xC4}, 144},  // MPEG-2.5 16 kbit/s 8000 Hz
      {{0xFF, 0xE3, 0x2A, 0xC4}, 145},  // padded
      {{0xFF, 0xE3, 0x38, 0xC4}, 216},  // 24 kbit/s
      {{0xFF, 0xFB, 0x90, 0x64}, 417},  // MPEG-1 128 kbit/s 44100 Hz
      {{0xFF, 0xE3, 0x08, 0xC4}, 0},    // free format
      {{0xFF, 0xE3, 0xF8, 0xC4}, 0},    // bad bitrate
      {{0xFF, 0xE3, 0x2C, 0xC4}, 0},    // reserved rate
      {{0xFF, 0xEB, 0x28, 0xC4}, 0},    // reserved version
      {{0xFF, 0xE5, 0x28, 0xC4}, 0},    // Layer II
      {{0x55, 0xE3, 0x28, 0xC4}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.length, Mp3FrameLength(c.h)) << std::hex << int(c.h[2]);

  std::vector<uint8_t> data(10, 0x55);
  const uint8_t header[] = {0xFF, 0xE3, 0x28, 0xC4};
  data.insert(data.end(), header, header + 4);
  data.resize(10 + 144, 0x00);
  int start = -1, length = 0;
  EXPECT_EQ(1, Mp3FindFrame(data.data(), static_cast<int>(data.size()), &start, &length));
  EXPECT_EQ(10, start);
  EXPECT_EQ(144, length);
  EXPECT_EQ(0, Mp3FindFrame(data.data(), 100, &start, &length)) << "frame not complete";
  EXPECT_EQ(-1, Mp3FindFrame(data.data(), 8, &start, &length));
  EXPECT_EQ(5, start) << "the last three bytes may begin a header";
}

TEST(KeyFrames, FifthByteDecides) {
  const uint8_t key[] = {0, 0, 0, 1, 0x67};
  const uint8_t predicted[] = {0, 0, 0, 1, 0x41};
  EXPECT_TRUE(IsKeyFrame(key, 5));
  EXPECT_FALSE(IsKeyFrame(predicted, 5));
  EXPECT_FALSE(IsKeyFrame(key, 4)) << "too short to tell";
}

TEST(PlayerControl, SettersKeepSaneValues) {
  CE2WMediaPlayer p;
  p.SetDurationMs(59999);
  EXPECT_EQ(59000, p.GetDurationMs());
  p.SetChannelFps(0, 61, -3, 15);
  EXPECT_EQ(30, p.GetFps0());
  p.SetChannelFps(15, 30, 30, 30);
  EXPECT_EQ(15, p.GetFps0());
  EXPECT_EQ(5, p.GetChannelCount());
  EXPECT_EQ(E2W_READER_STOPPED, p.GetReaderState());
  EXPECT_FALSE(p.SaveSnapshot(0, "/nonexistent/x.jpg")) << "refused while stopped";
  EXPECT_FALSE(p.OpenFile("/nonexistent/recording.mp4"));
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
  EXPECT_FALSE(p.OpenCardFile("missing.mp4")) << "no card table";
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
  EXPECT_EQ(0, PreciseWait(5));
}

class ReaderTest : public ::testing::Test {
 protected:
  std::string Save(const std::vector<uint8_t>& bytes, const char* name) {
    std::string path = WorkDir() + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }
};

struct StampCase {
  int fps;
  int silence;
};

// The headers of the sound queue's items: time, resync, silence, length.
void ExpectSoundItems(const std::vector<std::array<int, 4>>& expected, const std::vector<Packet>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const MediaPacketHeader& h = got[i].header;
    EXPECT_EQ(expected[i], (std::array<int, 4>{h.nTime, h.bResync, h.bSilence, h.nLength})) << i;
  }
}

TEST_F(ReaderTest, TimeStampsAndSilences) {
  for (StampCase c : {StampCase{30, 500}, StampCase{15, 1630}}) {
    SCOPED_TRACE(c.fps);
    RecBuilder b;
    b.Vid(2, c.fps);
    b.Sensor(1, 2, 3);
    b.Sensor(4, 5, 6);
    b.Sensor(7, 8, 9);
    b.Audio(100);
    b.Frame(0, true, 200);
    b.Record("GPS00", "$GPRMC,000000,A,3733.1234,N,12658.6789,E,1,0,010120\r\n", true);
    b.Audio(50);
    b.Frame(1, true, 100);
    b.Frame(7, true, 50);  // no channel of the system
    b.Sensor(10, 11, 12);
    std::string path = Save(b.Finish(), "stamps.mp4");

    CE2WMediaPlayer p;
    p.SetChannelFps(c.fps, c.fps, c.fps, c.fps);
    ASSERT_TRUE(p.OpenFile(path.c_str()));
    EXPECT_EQ(E2W_PLAY_PLAYING, p.GetPlayFlag());
    auto q = ReadToEnd(p);
    int s = c.silence;

    std::vector<int> dataTimes;
    for (auto& pk : q[6]) dataTimes.push_back(pk.header.nTime);
    EXPECT_EQ((std::vector<int>{0, s, 2 * s, 3 * s, 3 * s + 2000, 3 * s + 4000}), dataTimes);
    ASSERT_EQ(6u, q[6].size());
    EXPECT_EQ('M', q[6][1].payload[0]);
    EXPECT_EQ(4 + 8, q[6][1].header.nLength) << "a record carries the 8 bytes after it";

    // No silence at the end: the recording's sound ends it.
    ExpectSoundItems({{s, 0, 1, s}, {2 * s, 0, 1, s}, {3 * s, 0, 1, s}, {3 * s + 2000, 1, 0, 100},
                      {3 * s + 4000, 0, 0, 50}},
                     q[5]);
    ASSERT_EQ(1u, q[0].size());
    EXPECT_EQ(3 * s + 2000, q[0][0].header.nTime);
    EXPECT_EQ(5 + 200, q[0][0].header.nLength) << "filler and trailing bytes left out";
    EXPECT_EQ(5u + 200 + 5 + 0 + 5, q[0][0].payload.size()) << "the item keeps the whole frame";
    ASSERT_EQ(1u, q[1].size());
    EXPECT_EQ(3 * s + 4000, q[1][0].header.nTime);
    for (int ch = 2; ch < 5; ++ch) EXPECT_TRUE(q[ch].empty());
    EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());

    // Without sound the records' silences fill the time, and the end's follows.
    RecBuilder quiet;
    quiet.Vid(1, c.fps);
    quiet.Sensor(1, 2, 3);
    quiet.Frame(0, true, 100);
    quiet.Sensor(4, 5, 6);
    path = Save(quiet.Finish(), "stamps-quiet.mp4");
    ASSERT_TRUE(p.OpenFile(path.c_str()));
    q = ReadToEnd(p);
    ExpectSoundItems({{s, 0, 1, s}, {2 * s, 0, 1, s}, {2 * s, 0, 1, 7500}}, q[5]);
    ASSERT_EQ(1u, q[0].size());
    EXPECT_EQ(s, q[0][0].header.nTime);
  }
}

TEST_F(ReaderTest, GarbageOversizedItemsAndTruncation) {
  RecBuilder b;
  b.Vid(1, 30);
  b.Frame(0, true, 80);
  b.Audio(1001);  // too large: dropped
  b.Frame(0, false, 80);
  b.Record("DAT00", std::string(193, 'x'));  // too large with the 8 bytes after it
  b.Audio(1000);
  b.Frame(0, false, 80);
  b.Frame(0, false, 500);
  std::vector<uint8_t> whole = b.Finish();
  // Cut inside the last frame: the moov is gone, the scan runs to the end.
  whole.resize(b.Last() + 300);
  std::string path = Save(whole, "truncated.mp4");

  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  auto q = ReadToEnd(p);
  EXPECT_EQ(3u, q[0].size()) << "the cut frame never completes";
  ASSERT_EQ(1u, q[5].size());
  EXPECT_EQ(1000, q[5][0].header.nLength);
  EXPECT_EQ(1, q[5][0].header.bResync) << "the first audio that reaches the queue";
  ASSERT_EQ(1u, q[6].size()) << "only the vid: record";
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag()) << "the end was reached";
}

TEST_F(ReaderTest, PlayWithoutARecordingEndsAtOnce) {
  CE2WMediaPlayer p;
  p.Play();
  EXPECT_FALSE(p.ReaderStep());
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
}

// A one-channel recording of 60 frames at 30 fps, each frame's body filled
// with its own index so that it can be told apart.
struct SeekRecording {
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameAt;
  uint32_t mdatSize = 0;
};

SeekRecording MakeSeekRecording() {
  SeekRecording r;
  RecBuilder b;
  b.Vid(1, 30);
  for (int k = 0; k < 60; ++k) {
    b.Audio(40);
    b.Frame(0, k % 10 == 0, 300, static_cast<uint8_t>(0x10 + k));
    r.frameAt.push_back(b.Last());
  }
  r.mdatSize = b.MdatSize();
  r.bytes = b.Finish();
  return r;
}

int FirstFrameAtOrAfter(const SeekRecording& r, size_t offset) {
  for (size_t k = 0; k < r.frameAt.size(); ++k)
    if (r.frameAt[k] >= offset) return static_cast<int>(k);
  return -1;
}

TEST_F(ReaderTest, SeeksRestartTheScanAtTheMdatFraction) {
  SeekRecording rec = MakeSeekRecording();
  std::string path = Save(rec.bytes, "seek.mp4");
  struct {
    int ms;
    int frame;  // clamped target
  } cases[] = {{1000, 30}, {99999, 59}, {-500, 0}, {1500, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    CE2WMediaPlayer p;
    p.SetTotalFrames(60);
    ASSERT_TRUE(p.OpenFile(path.c_str()));
    ASSERT_TRUE(p.ReaderStep());  // the scan meets the mdat
    p.Pause();
    ASSERT_TRUE(p.SeekMs(c.ms));
    EXPECT_EQ(c.frame, p.GetCurrentFrame());
    EXPECT_EQ(c.frame * 1000 / 30, p.GetPlayTimeMs()) << "the clock moves at once while paused";
    for (int q = 0; q < 7; ++q) Drain(p, q);
    p.Play();
    size_t offset = static_cast<size_t>(static_cast<float>(c.frame) / 60.0f *
                                        static_cast<float>(rec.mdatSize));
    int k = FirstFrameAtOrAfter(rec, offset);
    ASSERT_GE(k, 0);
    // The frames since the key frame before it come first, to be decoded
    // and not shown.
    const size_t lead = static_cast<size_t>(k % 10);
    std::vector<Packet> video, audio;
    // Stop before the end: there the reader waits for the queues to drain
    // (a step that does not return, the scan having met the end too soon,
    // fails the test and is ended by a pause).
    for (int step = 0; step < 20 && (video.size() <= lead || (k < 59 && audio.size() < 2)); ++step) {
      bool more = false;
      BoundedCall call([&] { more = p.ReaderStep(); });
      if (!call.Join([&] { p.Pause(); }) || !more) break;
      for (auto& pk : Drain(p, 0)) video.push_back(pk);
      for (auto& pk : Drain(p, 5)) audio.push_back(pk);
    }
    ASSERT_GT(video.size(), lead);
    for (size_t i = 0; i <= lead; ++i) {
      EXPECT_EQ(0x10 + k - lead + i, video[i].payload[5]) << "offset " << offset;
      EXPECT_EQ(i < lead, video[i].header.bLead != 0) << i;
    }
    // From the file's start the scan meets the audio before frame 0 too.
    int audioBefore = offset < rec.frameAt[0] - 40 ? 1 : 0;
    EXPECT_EQ(c.frame * 1000 / 30 * 16 + 2000 * audioBefore, video[lead].header.nTime);
    if (k < 59) {
      ASSERT_GE(audio.size(), 2u);
      EXPECT_EQ(1, audio[0].header.bResync) << "first audio after a seek";
      EXPECT_EQ(0, audio[1].header.bResync);
    }
  }
}

TEST_F(ReaderTest, SeekWhilePlayingWaitsForTheReader) {
  SeekRecording rec = MakeSeekRecording();
  std::string path = Save(rec.bytes, "seek2.mp4");
  CE2WMediaPlayer p;
  p.SetTotalFrames(60);
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  ASSERT_TRUE(p.SeekMs(1000));
  EXPECT_EQ(0, p.GetPlayTimeMs()) << "nothing changes at once";
  EXPECT_EQ(0, p.GetCurrentFrame());
  ASSERT_TRUE(p.ReaderStep());
  EXPECT_EQ(30, p.GetCurrentFrame());
  EXPECT_EQ(1000, p.GetPlayTimeMs());
  p.SeekForwardSeconds(1);
  ASSERT_TRUE(p.ReaderStep());
  EXPECT_EQ(59, p.GetCurrentFrame()) << "30 + 30 frames, clamped to the last";
  p.SeekBackSeconds(1);
  ASSERT_TRUE(p.ReaderStep());
  EXPECT_EQ(29, p.GetCurrentFrame());
  // A frame count far beyond any recording: the time stops at what the
  // packet time can hold.
  CE2WMediaPlayer huge;
  huge.SetChannelFps(1, 1, 1, 1);
  huge.SetTotalFrames(INT32_MAX);
  ASSERT_TRUE(huge.SeekMs(INT32_MAX));
  EXPECT_EQ(2147483, huge.GetCurrentFrame());
  EXPECT_EQ(INT32_MAX / 16, huge.GetPlayTimeMs());
  EXPECT_EQ(INT32_MAX / 16 * 16, huge.GetPacketTime());
  CE2WMediaPlayer none;
  EXPECT_TRUE(none.SeekMs(1000));
  EXPECT_EQ(0, none.GetCurrentFrame()) << "no total frames: nothing happens";

  // Without a frame count the reader does not restart the scan either.
  CE2WMediaPlayer unknown;
  ASSERT_TRUE(unknown.OpenFile(path.c_str()));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(unknown.ReaderStep());  // vid:, audio, frame 0, audio
  ASSERT_TRUE(unknown.SeekMs(1000));
  ASSERT_TRUE(unknown.ReaderStep());
  auto video = Drain(unknown, 0);
  ASSERT_EQ(2u, video.size());
  EXPECT_EQ(0x11, video[1].payload[5]) << "frame 1 follows frame 0";
}

// A lead-in larger than a queue holds: the reader waits while the channel's
// queue is full (its channel decodes the lead-in meanwhile) rather than drop
// frames, so every frame from the key frame on reaches the channel, in order.
TEST_F(ReaderTest, ALeadInLargerThanAQueueHoldsIsQueuedWhole) {
  constexpr int kFrames = 14, kSought = 12;
  RecBuilder b;
  b.Vid(1, 15);
  std::vector<size_t> frameAt;
  for (int k = 0; k < kFrames; ++k) {
    b.Audio(40);
    b.Frame(0, k == 0, size_t(1) << 20, static_cast<uint8_t>(0x10 + k));
    frameAt.push_back(b.Last());
  }
  const uint32_t mdat = b.MdatSize();
  std::string path = Save(b.Finish(), "biglead.mp4");
  CE2WMediaPlayer p;
  p.SetChannelFps(15, 15, 15, 15);
  p.SetTotalFrames(kFrames);
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  ASSERT_TRUE(p.ReaderStep());
  Drain(p, 0);
  ASSERT_TRUE(p.SeekMs(kSought * 1000 / 15));
  // The first frame shown: the first from the place sought on.
  const size_t place = static_cast<size_t>(static_cast<float>(kSought) / kFrames * static_cast<float>(mdat));
  const size_t shown = static_cast<size_t>(std::lower_bound(frameAt.begin(), frameAt.end(), place) - frameAt.begin());
  ASSERT_LT(shown, static_cast<size_t>(kFrames));
  ASSERT_GT(shown, 8u) << "a lead-in of more than 8 MiB";
  std::vector<Packet> video;
  bool full = false;
  // A step that meets the end (frames lost on the way) waits for the queues
  // to drain: it fails the test and a pause ends it.
  auto step = [&] {
    bool more = false;
    BoundedCall call([&] { more = p.ReaderStep(); });
    return call.Join([&] { p.Pause(); }) && more;
  };
  for (int i = 0; i < 200 && video.size() + p.GetQueue(0).Count() <= shown; ++i) {
    ASSERT_TRUE(step());
    // Emptied only once full, and a few steps later.
    if (p.GetQueue(0).Bytes() < CE2WMediaPlayer::kQueueByteCap) continue;
    full = true;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(step());
    for (auto& pk : Drain(p, 0)) video.push_back(pk);
  }
  for (auto& pk : Drain(p, 0)) video.push_back(pk);
  EXPECT_TRUE(full);
  ASSERT_EQ(shown + 1, video.size());
  for (size_t k = 0; k <= shown; ++k) {
    EXPECT_EQ(0x10 + k, video[k].payload[5]) << k;
    EXPECT_EQ(k < shown, video[k].header.bLead != 0) << k;
  }
}

// A time before the start is frame 0, paused or playing: the clock and the
// scan both go back to the start.
TEST_F(ReaderTest, NegativeSeekGoesToTheFirstFrame) {
  SeekRecording rec = MakeSeekRecording();
  std::string path = Save(rec.bytes, "seekneg.mp4");
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    CE2WMediaPlayer p;
    p.SetTotalFrames(60);
    ASSERT_TRUE(p.OpenFile(path.c_str()));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(p.ReaderStep());
    for (int q = 0; q < 7; ++q) Drain(p, q);
    if (paused) p.Pause();
    ASSERT_TRUE(p.SeekMs(-500));
    if (paused) {
      EXPECT_EQ(0, p.GetPlayTimeMs());
      p.Play();
    }
    ASSERT_TRUE(p.ReaderStep());
    std::vector<Packet> video;
    for (int step = 0; step < 8 && video.empty(); ++step) {
      for (auto& pk : Drain(p, 0)) video.push_back(pk);
      if (video.empty()) {
        ASSERT_TRUE(p.ReaderStep());
      }
    }
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(0x10, video[0].payload[5]) << "the scan starts over at frame 0";
    EXPECT_EQ(0, p.GetCurrentFrame());
    EXPECT_LE(video[0].header.nTime, 2000) << "the time starts over too";
  }
}

TEST_F(ReaderTest, ReadsNoFurtherThanThreeSecondsAheadOfTheClock) {
  RecBuilder b;
  b.Vid(1, 30);
  for (int k = 0; k < 80; ++k) {  // ten seconds of audio chunks
    b.Audio(30);
    b.Frame(0, k % 10 == 0, 40);
  }
  std::string path = Save(b.Finish(), "ahead.mp4");
  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  // Nobody consumes and the clock stands at 0: the reader stops once its
  // packets are three seconds ahead, without holding the player lock.
  for (int i = 0; i < 150; ++i) p.ReaderLoop();
  EXPECT_GE(p.GetPacketTime(), 3000 * 16);
  EXPECT_LE(p.GetPacketTime(), 3000 * 16 + 2000);
  EXPECT_EQ(E2W_READER_RUNNING, p.GetReaderState());
  std::thread stopper([&] { p.Stop(); });
  for (int i = 0; i < 50 && p.GetReaderState() != E2W_READER_STOPPED; ++i) p.ReaderLoop();
  stopper.join();
  EXPECT_EQ(E2W_READER_STOPPED, p.GetReaderState());
  EXPECT_EQ(0, p.GetQueue(0).Count()) << "the stop emptied the queues";
}

TEST_F(ReaderTest, AChannelFallingBehindDoesNotStopTheReader) {
  RecBuilder b;
  b.Vid(1, 30);
  for (int k = 0; k < 80; ++k) {
    b.Audio(30);
    b.Frame(0, k % 10 == 0, 40);
  }
  std::string path = Save(b.Finish(), "behind.mp4");
  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  // A sound output that took everything at once: the clock is far ahead.
  // The packets nobody took do not hold the reader back while their bytes
  // stay within the queues' bound.
  p.GetMediaSync().SetClockMs(60000);
  for (int i = 0; i < 400 && p.GetQueue(0).Count() < 80; ++i) p.ReaderLoop();
  EXPECT_EQ(80 * 2000, p.GetPacketTime());
  EXPECT_EQ(80, p.GetQueue(0).Count());
  int32_t oldest = -1;
  ASSERT_TRUE(p.GetQueue(6).PeekTime(&oldest));
  EXPECT_EQ(0, oldest) << "the vid: record, queued first";
}

// The window thread hands a new card table over while the reader holds the
// player lock (here: waiting at the recording's end for the queues to
// drain); the call does not wait for that lock.
TEST_F(ReaderTest, CardTableIsTakenWhileTheReaderHoldsThePlayerLock) {
  RecBuilder b;
  b.Vid(1, 30);
  for (int k = 0; k < 5; ++k) b.Frame(0, k == 0, 40);
  std::string path = Save(b.Finish(), "tablelock.mp4");
  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  std::thread reader([&] {
    do {
      p.ReaderLoop();  // each step under the player lock
    } while (p.GetReaderState() != E2W_READER_STOPPED);
  });
  // The end's silence is queued: the reader now waits, under its lock, for
  // the queues to drain.
  for (int i = 0; i < testtime::ScaledMs(5000) / 10 && p.GetQueue(5).Count() == 0; ++i) Sleep(10);
  ASSERT_EQ(1, p.GetQueue(5).Count());
  std::atomic<bool> taken{false};
  std::thread window([&] {
    E2WFileInfo info;
    std::snprintf(info.szName, sizeof info.szName, "%s", "a.mp4");
    p.SetCardFileTable(&info, 1);
    taken = true;
  });
  for (int i = 0; i < testtime::ScaledMs(5000) / 10 && !taken; ++i) Sleep(10);
  EXPECT_TRUE(taken.load()) << "the table waited for the player lock";
  EXPECT_GT(p.GetQueue(5).Count(), 0) << "the reader was still waiting";
  for (int q = 0; q < 7; ++q) Drain(p, q);
  reader.join();
  window.join();
}

// A key frame that a channel took from its queue before a seek's reset and
// decodes after it belongs to the old position: it is dropped, and the
// channel still waits for a key frame of the new one.
TEST(ChannelReset, AFrameTakenBeforeAResetIsDropped) {
  LoggingDecoder decoder;
  CE2WMediaPlayer p;
  HWND slot = CFrameSlot::CreateHeadless(32, 24);  // shared: lives to the end of the test
  p.SetDecoder(&decoder);
  p.SetFifthWindow(slot);
  auto frame = [](bool key, uint8_t fill) {
    std::vector<uint8_t> v = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
    v.insert(v.end(), 20, fill);
    return v;
  };
  // Sound queued and a clock that stands still: the channel waits for the
  // frame's time after taking it.
  const uint8_t pcm[64] = {};
  p.GetMediaSync().PushPcm(pcm, sizeof pcm);
  PushItem(p, 4, Item(16000, 0, 0, frame(true, 0x51)));
  std::thread channel([&] { p.ChannelStep(4); });
  for (int i = 0; i < testtime::ScaledMs(1000) / 2 && p.GetQueue(4).Count() > 0; ++i) Sleep(2);
  ASSERT_EQ(0, p.GetQueue(4).Count());
  p.Reset();  // a seek meanwhile
  p.GetMediaSync().SetClockMs(100000);
  channel.join();
  EXPECT_TRUE(decoder.Frames().empty()) << "the old position's key frame was drawn";
  PushItem(p, 4, Item(0, 0, 0, frame(false, 0x52)));
  p.ChannelStep(4);
  EXPECT_TRUE(decoder.Frames().empty()) << "a predicted frame followed the stale key frame";
  PushItem(p, 4, Item(0, 0, 0, frame(true, 0x53)));
  p.ChannelStep(4);
  ASSERT_EQ(1u, decoder.Frames().size());
  EXPECT_TRUE(decoder.Frames()[0].key);
}

// Zeros where a recording's blocks were lost (a hole of the card file) cut
// frames out of a channel: after such a gap the channel waits for a key frame
// instead of decoding predicted frames on a picture they do not follow.
TEST_F(ReaderTest, AfterAGapOfZerosTheFirstPictureIsAKeyFrame) {
  RecBuilder b;
  b.Vid(1, 30);
  std::vector<int> order;  // frame index of each frame written whole
  int k = 0;
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i, ++k) {
      b.Audio(40);
      b.Frame(4, k % 10 == 0, 200, static_cast<uint8_t>(0x10 + k));
      order.push_back(k);
    }
  };
  frames(13);
  // A frame cut by lost blocks: its start, then zeros up to the next frame.
  b.Raw({0, 0, 0, 1, 0x41, 0x77, 0x77});
  b.Raw(std::vector<uint8_t>(3000, 0));
  ++k;
  frames(11);  // 14 ... 24; 20 is a key frame
  // Zeros between two frames of a local file are no sign of lost frames:
  // only a card's lost blocks or zeros inside a frame are (the card's case
  // is in the end-to-end test).
  b.Raw(std::vector<uint8_t>(3000, 0));
  k = 25;
  frames(10);  // 25 ... 34; 30 is a key frame
  std::string path = Save(b.Finish(), "gap.mp4");

  LoggingDecoder decoder;
  CE2WMediaPlayer p;
  HWND slot = CFrameSlot::CreateHeadless(32, 24);
  p.SetDecoder(&decoder);
  p.SetFifthWindow(slot);
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  auto q = ReadToEnd(p);
  std::map<uint64_t, int> indexOf;
  for (const Packet& pk : q[4]) {
    PushItem(p, 4, Item(0, pk.header.bResync, 0, pk.payload));
    p.ChannelStep(4);
    if (pk.payload.size() > 5) indexOf[Fnv(pk.payload.data(), pk.payload.size())] = pk.payload[5] - 0x10;
  }
  std::vector<int> decoded;
  for (const auto& f : decoder.Frames()) decoded.push_back(indexOf.count(f.hash) ? indexOf[f.hash] : -1);
  std::vector<int> want;
  for (int i = 0; i <= 12; ++i) want.push_back(i);
  for (int i = 20; i <= 34; ++i) want.push_back(i);
  EXPECT_EQ(want, decoded);
}

// Data records may hold runs of zeros of any length: such a record, queued
// or dropped as too long, never makes the channels wait for a key frame.
TEST_F(ReaderTest, RecordsOfZerosCutNoFrames) {
  RecBuilder b;
  b.Vid(5, 30);
  int k = 0;
  for (int second = 0; second < 3; ++second) {
    for (int i = 0; i < 30; ++i, ++k) {
      b.Audio(40);
      b.Frame(4, k % 15 == 0, 200, static_cast<uint8_t>(0x10 + k));
      if (i == 3) b.Record("DAT00", std::string(600, '\0'));          // dropped: too long
      if (i == 7) b.Record("GPS00", std::string(512, '\0'), true);    // likewise, 7-byte form
      if (i == 11) b.Record("SHO00", std::string(150, '\0'));         // queued
    }
  }
  std::string path = Save(b.Finish(), "zerorecords.mp4");

  LoggingDecoder decoder;
  CE2WMediaPlayer p;
  HWND slot = CFrameSlot::CreateHeadless(32, 24);
  p.SetDecoder(&decoder);
  p.SetFifthWindow(slot);
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  auto q = ReadToEnd(p);
  ASSERT_EQ(90u, q[4].size());
  for (const Packet& pk : q[4]) {
    EXPECT_EQ(0, pk.header.bResync);
    PushItem(p, 4, Item(0, pk.header.bResync, 0, pk.payload));
    p.ChannelStep(4);
  }
  int drawn = 0;
  for (const auto& f : decoder.Frames()) drawn += f.draw ? 1 : 0;
  EXPECT_EQ(90, drawn) << "every picture, not only the key frames";
}

// A video channel that decodes slower than real time must not hold up the
// sound: the reader goes on, and the slow channel's queue stays bounded.
TEST_F(ReaderTest, ASlowVideoChannelNeverStarvesTheSound) {
  RecBuilder b;
  b.Vid(2, 30);
  const int frames = 8 * 30;
  for (int k = 0; k < frames; ++k) {
    b.Audio(30);
    b.Frame(0, k % 30 == 0, 40);
    b.Frame(1, k % 30 == 0, 96 * 1024);
  }
  std::string path = Save(b.Finish(), "slowchannel.mp4");
  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  int64_t peak = 0;
  std::vector<uint8_t> buffer(CE2WMediaPlayer::kPacketBufferSize);
  int32_t size = 0, tag = 0;
  // Sound, channel 0 and the records are taken as they come and the sound
  // plays along; channel 1 takes nothing.
  for (int i = 0; i < 5000 && p.GetPlayFlag() == E2W_PLAY_PLAYING; ++i) {
    p.ReaderLoop();
    for (int q : {0, 5, 6})
      while (p.GetQueue(q).Pop(buffer.data(), static_cast<int32_t>(buffer.size()), &size, &tag)) {
      }
    p.GetMediaSync().SetClockMs(std::max(0, p.GetPacketTime() / 16 - 1000));
    peak = std::max<int64_t>(peak, p.GetQueue(1).Bytes());
    if (p.GetPacketTime() >= (frames - 1) * 2000) break;
  }
  EXPECT_GE(p.GetPacketTime(), (frames - 1) * 2000) << "the sound stopped behind channel 1";
  EXPECT_LE(peak, CE2WMediaPlayer::kQueueByteCap + 100 * 1024);
}

// Without sound the packet time never moves: the queues' bytes bound the read-ahead.
TEST_F(ReaderTest, ARecordingWithoutSoundIsReadAheadBoundedByBytes) {
  RecBuilder b;
  b.Vid(1, 30);
  for (int k = 0; k < 600; ++k) b.Frame(0, k % 30 == 0, 32 * 1024);
  std::string path = Save(b.Finish(), "nosound.mp4");
  CE2WMediaPlayer p;
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  int64_t peak = 0;
  for (int i = 0; i < 400 && p.GetPlayFlag() == E2W_PLAY_PLAYING; ++i) {
    p.ReaderLoop();
    int64_t total = 0;
    for (int q = 0; q < 7; ++q) total += p.GetQueue(q).Bytes();
    peak = std::max(peak, total);
  }
  EXPECT_LE(peak, CE2WMediaPlayer::kQueueByteCap + 40 * 1024);
  EXPECT_EQ(E2W_PLAY_PLAYING, p.GetPlayFlag()) << "the whole recording was queued";
}

TEST_F(ReaderTest, FilesOfTwoGibibytesAreRefused) {
  std::string path = WorkDir() + "/huge.mp4";
  ASSERT_EQ(0, std::system(("truncate -s 2G '" + path + "'").c_str()));
  CE2WMediaPlayer p;
  EXPECT_FALSE(p.OpenFile(path.c_str()));
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
  EXPECT_FALSE(p.IsFileOpen());
  std::remove(path.c_str());
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slots[0] = CFrameSlot::CreateHeadless(32, 24);
    slots[1] = CFrameSlot::CreateHeadless(32, 24);
    p.SetDecoder(&decoder);
    p.SetAudio(&audio);
    p.SetTotalFrames(1000);
    // The threads run but stay idle: the play flag is 0.
    p.Start(slots[0], slots[1], nullptr, nullptr, nullptr);
  }
  void TearDown() override { p.StopThreads(); }

  std::vector<uint8_t> FramePayload(bool key, uint8_t fill) {
    std::vector<uint8_t> v = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
    v.insert(v.end(), 20, fill);
    return v;
  }

  LoggingDecoder decoder;
  CountingAudio audio;
  CE2WMediaPlayer p;
  HWND slots[2];
};

TEST_F(ChannelTest, StartOpensTheOutputs) {
  EXPECT_EQ(1, decoder.opened.load());
  EXPECT_EQ(16, audio.openBits);
  EXPECT_EQ(8000, audio.openRate);
}

// A hidden window that keeps its area keeps its channel's frames undecoded
// since the last key frame; shown again, it decodes them (drawing none) before
// the frame that comes, or drops them for a key frame. A hidden window without
// area drops the frames and, shown again, waits for a key frame.
TEST_F(ChannelTest, HiddenWindowWaitsForAKeyFrame) {
  // Steps driven here alone: a channel thread catches up a shown window of
  // its own while paused.
  p.StopThreads();
  struct Step {
    bool visible;
    bool area;
    bool key;
    std::vector<size_t> decoded;  // the steps whose frames this one decodes, in order
    bool flush;
  } steps[] = {
      {true, true, false, {}, false},  // after the start a key frame is needed
      {true, true, true, {1}, true},
      {true, true, false, {2}, false},
      {false, false, true, {}, false},  // no area: dropped
      {true, true, false, {}, false},
      {true, true, true, {5}, true},
      {true, true, false, {6}, false},
      {false, true, false, {}, false},  // kept
      {false, true, false, {}, false},
      {true, true, false, {7, 8, 9}, false},  // the decoder goes on from frame 6
      {false, true, true, {}, false},
      {false, true, false, {}, false},
      {true, true, true, {12}, true},  // a key frame needs none of the kept
      {false, true, true, {}, false},
      {false, true, false, {}, false},
      {true, true, false, {13, 14, 15}, true},  // kept from a key frame
      {false, true, false, {}, false},
      {false, false, false, {}, false},  // no area: the kept go too
      {true, true, false, {}, false},
      {true, true, true, {19}, true},
  };
  size_t decoded = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const int flushesBefore = decoder.flushes[1];
    slots[1]->SetVisible(steps[i].visible);
    slots[1]->SetClientSize(steps[i].area ? 32 : 0, steps[i].area ? 24 : 0);
    PushItem(p, 1, Item(0, 0, 0, FramePayload(steps[i].key, static_cast<uint8_t>(0x20 + i))));
    p.ChannelStep(1);
    auto frames = decoder.Frames();
    ASSERT_EQ(decoded + steps[i].decoded.size(), frames.size());
    for (size_t k = 0; k < steps[i].decoded.size(); ++k) {
      const size_t from = steps[i].decoded[k];
      const auto payload = FramePayload(steps[from].key, static_cast<uint8_t>(0x20 + from));
      const auto& f = frames[decoded + k];
      EXPECT_EQ(1, f.channel);
      EXPECT_EQ(Fnv(payload.data(), payload.size()), f.hash) << "the frame of step " << from;
      EXPECT_EQ(k + 1 == steps[i].decoded.size(), f.draw) << "only the step's own frame is drawn";
    }
    decoded = frames.size();
    EXPECT_EQ(steps[i].flush ? 1 : 0, decoder.flushes[1] - flushesBefore);
  }
  EXPECT_EQ(0, p.GetCurrentFrame()) << "only channel 0 frames count";
  PushItem(p, 0, Item(0, 0, 0, FramePayload(true, 0x33)));
  p.ChannelStep(0);
  EXPECT_EQ(1, p.GetCurrentFrame());
}

// Shown while paused, a window whose channel kept its frames gets them
// decoded by the channel's own thread, the last drawn, without playing; a
// reset (a seek or a stop) forgets them.
TEST_F(ChannelTest, AWindowShownWhilePausedDecodesItsKeptFrames) {
  slots[1]->SetVisible(false);
  const std::vector<uint8_t> payloads[] = {FramePayload(true, 0x61), FramePayload(false, 0x62),
                                           FramePayload(false, 0x63)};
  for (const auto& payload : payloads) {
    PushItem(p, 1, Item(0, 0, 0, payload));
    p.ChannelStep(1);
  }
  EXPECT_TRUE(decoder.Frames().empty()) << "nothing decoded while hidden";
  p.RedrawAll(true);
  EXPECT_EQ(1, decoder.redraws.load()) << "the older picture of the channel with kept frames is not drawn";
  const int flushesBefore = decoder.flushes[1];
  slots[1]->SetVisible(true);
  for (int i = 0; i < testtime::ScaledMs(5000) / 10 && decoder.Frames().size() < 3; ++i) Sleep(10);
  auto frames = decoder.Frames();
  ASSERT_EQ(3u, frames.size());
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Fnv(payloads[k].data(), payloads[k].size()), frames[k].hash);
    EXPECT_EQ(k == 2, frames[k].draw);
  }
  EXPECT_EQ(1, decoder.flushes[1] - flushesBefore) << "before the kept key frame";
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag());
  EXPECT_FALSE(p.CatchUpShown(1)) << "once only";

  // Kept again, then a reset: shown, nothing is decoded.
  slots[1]->SetVisible(false);
  PushItem(p, 1, Item(0, 0, 0, FramePayload(false, 0x64)));
  p.ChannelStep(1);
  p.Reset();
  slots[1]->SetVisible(true);
  EXPECT_FALSE(p.CatchUpShown(1));
  EXPECT_EQ(3u, decoder.Frames().size());
}

// A channel whose frame is due more than a frame period before the sound
// heard decodes it (its successors refer to it) but neither draws it nor
// paces after it, so that it catches up; within a period it is drawn and
// paced as usual. Each frame here is the first to carry its time, so it is
// due half a sound chunk before that time.
TEST_F(ChannelTest, AFrameLateByMoreThanAPeriodIsDecodedButNeitherDrawnNorPaced) {
  p.GetMediaSync().SetClockMs(2000);  // heard so far; at 30 fps a period is 533 units
  const int32_t heard = 2000 * kE2WUnitsPerMs;
  const int32_t half = kE2WUnitsPerSoundChunk / 2;
  struct Step {
    int32_t due;
    bool drawn;
  } steps[] = {
      {0, false}, {heard - 1000, false}, {heard - 534, false}, {heard - 533, true},
      {heard - 100, true}, {heard, true},
  };
  setenv("VANTEL_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  for (size_t i = 0; i < std::size(steps); ++i) {
    const int32_t time = steps[i].due == 0 ? 0 : steps[i].due + half;
    PushItem(p, 1, Item(time, 0, 0, FramePayload(i == 0, static_cast<uint8_t>(0x60 + i))));
    p.ChannelStep(1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("VANTEL_TRACE");
  auto frames = decoder.Frames();
  ASSERT_EQ(std::size(steps), frames.size()) << "every frame is decoded";
  size_t drawn = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(steps[i].drawn, frames[i].draw) << i;
    drawn += steps[i].drawn ? 1 : 0;
  }
  size_t paced = 0;
  for (size_t at = out.find("[01] dif"); at != std::string::npos; at = out.find("[01] dif", at + 1)) ++paced;
  EXPECT_EQ(drawn, paced) << "paced after the frames on time only\n" << out;
}

// The frames that follow one chunk of sound all carry its time, and lie in
// the 125 ms around it: each is due from the start of that span on, one frame
// period after the one before, and the count starts again with a new time or
// after a reset. Seen through the late rule: the clock stands still, and a
// frame due more than a period (533 units at 30 fps) before it is not drawn.
TEST_F(ChannelTest, FramesCarryingOneChunksTimeAreDueAPeriodApartAcrossItsSpan) {
  const int32_t heard = 2000 * kE2WUnitsPerMs;
  // The first frame of this time is due at heard - 534: late. Its successors
  // are due at heard - 1, heard + 532, heard + 1066: on time.
  const int32_t time = heard - 534 + kE2WUnitsPerSoundChunk / 2;
  struct Step {
    int32_t time;
    bool reset;  // a reset (a seek) just before the frame
    bool drawn;
  } steps[] = {
      {time, false, false}, {time, false, true}, {time, false, true}, {time, false, true},
      {time - 1, false, false},  // a new time: first again, due at heard - 535
      {time - 1, false, true},
      // The same time after a reset, the clock at heard + 1104 meanwhile:
      // first again, due at heard - 535 and drawn however late (the first
      // frame of a place); the next due at heard - 2, late (not at heard + 1064).
      {time - 1, true, true},
      {time - 1, false, false},
  };
  p.GetMediaSync().SetClockMs(2000);
  uint8_t fill = 0x70;
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].reset) {
      p.Reset();
      p.GetMediaSync().SetClockMs(2069);
    }
    // Key frames throughout, so that the reset's key-frame wait drops none.
    PushItem(p, 1, Item(steps[i].time, 0, 0, FramePayload(true, fill++)));
    p.ChannelStep(1);
  }
  auto frames = decoder.Frames();
  ASSERT_EQ(std::size(steps), frames.size()) << "every frame is decoded";
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(steps[i].drawn, frames[i].draw) << i;
}

// A channel too slow to keep up is late on every frame: it still draws the
// next one after fps/2 (at least 1) undrawn in a row, never paces, and a seek
// starts again: its first frame is drawn however late, and the count from it.
TEST_F(ChannelTest, AChannelLateOnEveryFrameStillDrawsOneInEveryHalfSecond) {
  uint8_t fill = 0;
  // Frames due at 0, the sound heard up to 2 s: all late by far. The draw
  // flags of the frames decoded by this run.
  auto run = [&](int count) {
    const size_t from = decoder.Frames().size();
    for (int i = 0; i < count; ++i) {
      PushItem(p, 1, Item(0, 0, 0, FramePayload(i == 0, fill++)));
      p.ChannelStep(1);
    }
    std::vector<bool> drawn;
    auto frames = decoder.Frames();
    for (size_t i = from; i < frames.size(); ++i) drawn.push_back(frames[i].draw);
    return drawn;
  };
  struct Case {
    int fps;
    std::vector<bool> beforeSeek, afterSeek;
  } cases[] = {{30, {}, {}}, {25, {}, {}}, {1, {}, {}}};
  setenv("VANTEL_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  for (Case& c : cases) {
    p.SetChannelFps(c.fps, c.fps, c.fps, c.fps);
    p.SeekFrame(2 * c.fps);
    c.beforeSeek = run(std::max(c.fps / 2, 1));
    p.SeekFrame(2 * c.fps);
    c.afterSeek = run(3 * (std::max(c.fps / 2, 1) + 1));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("VANTEL_TRACE");
  for (const Case& c : cases) {
    const int skipped = std::max(c.fps / 2, 1);
    // The seek's first frame drawn, the rest not yet when the second seek comes.
    std::vector<bool> before(skipped, false);
    before[0] = true;
    EXPECT_EQ(before, c.beforeSeek) << c.fps << " fps";
    std::vector<bool> want;
    for (int i = 0; i < 3 * (skipped + 1); ++i) want.push_back(i % (skipped + 1) == 0);
    EXPECT_EQ(want, c.afterSeek) << c.fps << " fps";
  }
  EXPECT_EQ(std::string::npos, out.find("[01] dif")) << "never paced while late\n" << out;
}

TEST_F(ChannelTest, PacketsThatClaimMoreThanTheyHoldAreDropped) {
  std::vector<uint8_t> item = Item(0, 0, 0, FramePayload(true, 0x44));
  int32_t bogus = 5000;
  std::memcpy(item.data() + 8, &bogus, 4);
  PushItem(p, 0, item);
  EXPECT_FALSE(p.ChannelStep(0));
  EXPECT_TRUE(decoder.Frames().empty());
}

struct DataCall {
  std::string text;
  int length;
  int time;
};

int32_t RecordData(void* user, char* text, int32_t length, int32_t time) {
  static_cast<std::vector<DataCall>*>(user)->push_back(DataCall{std::string(text), length, time});
  return 0;
}

TEST_F(ChannelTest, DataCallbackTimeFollowsTheCurrentFrame) {
  std::vector<DataCall> calls;
  p.SetDataCallback(&calls, RecordData);
  struct {
    int frame;
    int fps;
    int time;
  } cases[] = {{300, 30, 11000}, {0, 30, 0}, {29, 30, 1062}, {100, 15, 7332},
               {2147483, 1, INT32_MAX}};
  for (const auto& c : cases) {
    p.SetTotalFrames(std::max(1000, c.frame + 1));
    p.SetChannelFps(c.fps, c.fps, c.fps, c.fps);
    p.SeekFrame(c.frame);
    std::vector<uint8_t> payload = {'M', 1, 2, 3, 'x', 'y'};
    PushItem(p, 6, Item(0, 0, 0, payload));
    p.ChannelStep(6);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(c.time, calls.back().time) << c.frame << " at " << c.fps;
    EXPECT_EQ(6, calls.back().length);
    EXPECT_EQ("M\x01\x02\x03xy", calls.back().text) << "ended at its length";
  }
}

TEST_F(ChannelTest, ASilencePacketIsHeardWhole) {
  std::vector<uint8_t> zeros(7500, 0);
  PushItem(p, 5, Item(0, 0, 1, zeros));
  p.ChannelStep(5);
  WaitForSoundOut(p, audio);
  EXPECT_EQ(7500, p.GetMediaSync().GetBytesPlayed());
  EXPECT_EQ(7500u, audio.Bytes());
}

// The frames of a seek's lead-in (before the place sought, from their key
// frame on) are decoded at once and none is drawn: they wait for no clock,
// even with sound queued that the clock has not heard yet, and are no frames
// played (the current frame and the clock's count of frames stay). The first
// frame from the place sought is the one drawn and counted.
TEST_F(ChannelTest, LeadInFramesNeitherWaitForTheClockNorCountAsPlayed) {
  // Steps driven here; no output thread: the sound queued stays unheard.
  p.StopThreads();
  p.SetChannelFps(15, 15, 15, 15);
  p.SeekFrame(150);
  const int32_t time = 10000 * 16;
  const std::vector<uint8_t> zeros(1152, 0);
  for (int i = 0; i < 2; ++i) {
    PushItem(p, 5, Item(time, 0, 1, zeros));
    p.ChannelStep(5);
  }
  ASSERT_EQ(2, p.GetMediaSync().GetQueuedCount());
  const int counted = p.GetMediaSync().GetFrameCount(0);
  constexpr int kLead = 8;
  for (int i = 0; i <= kLead; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> item = Item(time, 0, 0, FramePayload(i == 0, static_cast<uint8_t>(0x40 + i)));
    MediaPacketHeader h;
    std::memcpy(&h, item.data(), sizeof(h));
    h.bLead = i < kLead ? 1 : 0;
    std::memcpy(item.data(), &h, sizeof(h));
    PushItem(p, 0, item);
    BoundedCall step([&] { p.ChannelStep(0); });
    if (!step.Join([&] { p.GetMediaSync().Reset(); })) break;
    const auto frames = decoder.Frames();
    ASSERT_EQ(static_cast<size_t>(i + 1), frames.size());
    EXPECT_EQ(i == kLead, frames.back().draw);
    EXPECT_EQ(150 + (i == kLead ? 1 : 0), p.GetCurrentFrame());
    EXPECT_EQ(counted + (i == kLead ? 1 : 0), p.GetMediaSync().GetFrameCount(0));
  }
}

// Paused while a packet of the old position is still on its way to the clock
// (sound: two chunks queued for the output and a third taken by the sound
// channel; a picture: a frame waiting for that sound to be heard): a seek
// reads the time sought, and nothing of the old position counts on it once
// the queued sound has played out.
TEST(PausedSeek, ReadsTheTimeSoughtWhateverWasOnItsWay) {
  const std::vector<uint8_t> zeros(1152, 0), picture = {0, 0, 0, 1, 0x41, 7, 7, 7};
  const struct {
    int queue;
    std::vector<uint8_t> item;
    const char* what;
  } cases[] = {{5, Item(0, 0, 1, zeros), "a chunk of sound"}, {0, Item(16000, 0, 0, picture), "a picture due in 1 s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No output thread: the old sound stays queued until the test plays it.
    CountingAudio audio;
    CE2WMediaPlayer p;
    p.GetMediaSync().SetAudio(&audio);
    p.SetTotalFrames(60 * 30);
    for (int i = 0; i < 2; ++i) {
      PushItem(p, 5, Item(0, 0, 1, zeros));
      p.ChannelStep(5);
    }
    ASSERT_EQ(2, p.GetMediaSync().GetQueuedCount());
    PushItem(p, c.queue, c.item);
    BoundedCall step([&] { p.ChannelStep(c.queue); });
    for (int i = 0; i < testtime::ScaledMs(5000) / 10 && p.GetQueue(c.queue).Count() > 0; ++i) Sleep(10);
    EXPECT_EQ(0, p.GetQueue(c.queue).Count()) << "taken by its channel";

    p.Pause();
    ASSERT_TRUE(p.SeekMs(20000));
    EXPECT_EQ(20000, p.GetPlayTimeMs());
    // The seek leaves no sound of the old position for the step to wait behind.
    step.Join([&] { p.GetMediaSync().Reset(); });
    // What is queued now is played.
    for (int i = 0; i < 10 && p.GetMediaSync().GetQueuedCount() > 0; ++i) p.GetMediaSync().OutputStep();
    EXPECT_EQ(0, p.GetMediaSync().GetQueuedCount());
    EXPECT_EQ(20000, p.GetPlayTimeMs()) << "the old position counted at the new one";
  }
}

// Notes the clock's position whenever a channel's decoder is flushed.
class PositionAtFlush : public LoggingDecoder {
 public:
  void Flush(int32_t channel) override {
    LoggingDecoder::Flush(channel);
    if (sync) position = sync->GetPosition();
  }
  CE2WMediaSync* sync = nullptr;
  std::atomic<uint32_t> position{0};
};

// A seek empties the packet queues before the clock moves to the time sought.
// A channel that took the old position's last packet just before the queues
// were emptied read the clock's position then (as it is when the seek
// flushes the decoders): what it counts later, sound queued or a picture
// shown, does not count at the time sought.
TEST(PausedSeek, WhatWasTakenAsTheQueuesEmptiedDoesNotCountAtTheTimeSought) {
  const std::vector<uint8_t> zeros(1152, 0);
  const struct {
    const char* what;
    std::function<void(CE2WMediaSync&, uint32_t)> count;
  } cases[] = {
      {"sound", [&](CE2WMediaSync& sync, uint32_t position) { sync.PushPcm(zeros.data(), 1152, position); }},
      {"a picture", [](CE2WMediaSync& sync, uint32_t position) { sync.CountFrame(0, position); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAudio audio;
    PositionAtFlush decoder;
    CE2WMediaPlayer p;
    decoder.sync = &p.GetMediaSync();
    p.SetDecoder(&decoder);
    p.GetMediaSync().SetAudio(&audio);
    p.SetTotalFrames(60 * 30);
    ASSERT_TRUE(p.SeekMs(20000));
    ASSERT_GT(decoder.flushes[0].load(), 0);
    c.count(p.GetMediaSync(), decoder.position);
    for (int i = 0; i < 10 && p.GetMediaSync().GetQueuedCount() > 0; ++i) p.GetMediaSync().OutputStep();
    EXPECT_EQ(20000, p.GetPlayTimeMs()) << "the old position counted at the new one";
  }
}

// The audio channel alone, playing: only the sound clock runs.
class AudioChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.GetMediaSync().SetAudio(&audio);
    p.GetMediaSync().Start();
    p.Play();
  }
  void TearDown() override { p.GetMediaSync().Stop(); }
  // One MP3 frame's worth of silence first: the frame became a tag frame.
  bool StartsSilent() {
    std::lock_guard<std::mutex> lock(audio.mutex);
    return audio.pcm.size() >= 1152 &&
           std::all_of(audio.pcm.begin(), audio.pcm.begin() + 1152, [](uint8_t b) { return b == 0; });
  }

  // An 8000 Hz mono tone as MP3 bytes, and its decoded PCM length.
  std::vector<uint8_t> Tone(const std::string& name, double seconds, size_t* pcmBytes) {
    std::string path = WorkDir() + "/" + name;
    if (!MakeMp3(path, seconds, pcmBytes)) return {};
    return ReadAll(path);
  }

  CountingAudio audio;
  CE2WMediaPlayer p;
};

TEST_F(AudioChannelTest, Mp3BecomesPcmOfTheDecodedLength) {
  size_t pcmBytes = 0;
  std::vector<uint8_t> mp3 = Tone("tone.mp3", 2.0, &pcmBytes);
  ASSERT_GT(mp3.size(), 1000u);
  // Packets as the reader cuts them: up to 1000 bytes, the first after a resync.
  for (size_t at = 0, i = 0; at < mp3.size(); at += 288, ++i) {
    size_t n = std::min<size_t>(288 + (i % 3) * 7, mp3.size() - at);
    std::vector<uint8_t> payload(mp3.begin() + at, mp3.begin() + at + n);
    PushItem(p, 5, Item(0, i == 0 ? 1 : 0, 0, payload));
    at += n - 288;
    p.ChannelStep(5);
  }
  WaitForSoundOut(p, audio);
  size_t got = audio.Bytes();
  EXPECT_NEAR(static_cast<double>(pcmBytes), static_cast<double>(got), 1152.0)
      << "within one MP3 frame of the decoded length";
  EXPECT_TRUE(StartsSilent()) << "the first frame became a tag frame";
}

TEST_F(AudioChannelTest, ResyncWithoutAFrameDropsThePacketAndStaysOn) {
  size_t pcmBytes = 0;
  std::vector<uint8_t> mp3 = Tone("tone2.mp3", 0.5, &pcmBytes);
  ASSERT_GT(mp3.size(), 600u);
  // FF E3 only in the last 20 bytes: nothing of this packet is taken.
  std::vector<uint8_t> junk(60, 0x55);
  junk[45] = 0xFF;
  junk[46] = 0xE3;
  PushItem(p, 5, Item(0, 1, 0, junk));
  p.ChannelStep(5);
  // The next packet has no resync flag of its own; the resync still restarts
  // it at its first frame, which becomes a silent tag frame.
  std::vector<uint8_t> next(30, 0x55);
  next.insert(next.end(), mp3.begin(), mp3.begin() + 600);
  PushItem(p, 5, Item(0, 0, 0, next));
  p.ChannelStep(5);
  WaitForSoundOut(p, audio);
  EXPECT_TRUE(StartsSilent());
}

TEST_F(AudioChannelTest, ResyncOnAFrameNotYetCompleteEndsWithIt) {
  size_t pcmBytes = 0;
  std::vector<uint8_t> mp3 = Tone("tone3.mp3", 1.0, &pcmBytes);
  ASSERT_GT(mp3.size(), 1000u);
  // Packets shorter than one frame: the frame found by the resync is complete
  // only with the next packets, which are then taken whole.
  for (size_t at = 0; at < mp3.size(); at += 100) {
    std::vector<uint8_t> payload(mp3.begin() + at, mp3.begin() + std::min(at + 100, mp3.size()));
    PushItem(p, 5, Item(0, at == 0 ? 1 : 0, 0, payload));
    p.ChannelStep(5);
  }
  WaitForSoundOut(p, audio);
  EXPECT_NEAR(static_cast<double>(pcmBytes), static_cast<double>(audio.Bytes()), 1152.0)
      << "every frame after the first is decoded";
}

// The start of a recording's sound. G-sensor records met before its first
// chunk of sound each stand for a stretch of silence: the pictures' times
// count it, and so do the bytes heard, in every play, however the sound
// channel keeps up with the reader.
class SoundStartTest : public ReaderTest {
 protected:
  struct Play {
    std::vector<uint8_t> pcm;         // every byte handed to the sound device
    int64_t clockBytes = 0;           // the clock's count once all was heard
    std::vector<int32_t> frameTimes;  // the times channel 0's pictures wait for
  };

  // Whole MP3 frames of a tone, two to a chunk.
  static std::vector<std::vector<uint8_t>> ToneChunks(const std::string& name) {
    size_t pcmBytes = 0;
    const std::string path = WorkDir() + "/" + name;
    std::vector<std::vector<uint8_t>> chunks;
    if (!MakeMp3(path, 2.0, &pcmBytes)) return chunks;
    const std::vector<uint8_t> mp3 = ReadAll(path);
    for (int at = 0, start = 0, length = 0;
         Mp3FindFrame(mp3.data() + at, static_cast<int>(mp3.size()) - at, &start, &length) == 1;) {
      const int end = std::min<int>(at + start + 2 * length, static_cast<int>(mp3.size()));
      chunks.emplace_back(mp3.begin() + at + start, mp3.begin() + end);
      at = end;
    }
    return chunks;
  }

  // The recording: its channel record, `sensors` G-sensor records, a picture,
  // then the chunks of sound, each followed by a picture or a G-sensor record.
  std::string Recording(const std::vector<std::vector<uint8_t>>& chunks, int fps, int sensors,
                        const std::string& name) {
    RecBuilder b;
    b.Vid(1, fps);
    for (int i = 0; i < sensors; ++i) b.Sensor(static_cast<uint8_t>(10 + i), 20, 30);
    b.Frame(0, true, 120, 0x10);
    for (size_t i = 0; i < chunks.size(); ++i) {
      b.Raw(chunks[i]);
      if (i % 3 == 2)
        b.Sensor(static_cast<uint8_t>(i), 1, 2);
      else
        b.Frame(0, i % 8 == 7, 120, static_cast<uint8_t>(0x20 + i));
    }
    return Save(b.Finish(), name.c_str());
  }

  // Plays the recording through the reader and the sound channel, driven
  // here in turn: the sound channel takes nothing until the reader has taken
  // `release` steps (slow against the reader, which reads on meanwhile), and
  // from then on each reader step waits until the sound channel has taken
  // what was queued before it (quick). The sound clock's own thread hands the
  // sound to a device that takes it at once.
  static Play PlayHoldingTheSound(const std::string& path, int fps, int release) {
    Play out;
    CountingAudio audio;
    CE2WMediaPlayer p;
    p.GetMediaSync().SetAudio(&audio);
    p.GetMediaSync().Start();
    p.SetChannelFps(fps, fps, fps, fps);
    EXPECT_TRUE(p.OpenFile(path.c_str()));
    std::atomic<int> steps{0}, rounds{0};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
      for (;;) {
        const bool more = p.ReaderStep() && p.GetPlayFlag() == E2W_PLAY_PLAYING;
        if (!more) break;
        if (++steps < release) continue;
        // Until a whole round of the sound channel begun after this step.
        const int seen = rounds;
        while (rounds < seen + 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      ended = true;
    });
    for (;;) {
      const bool finished = ended;
      for (int q = 0; q < CE2WMediaPlayer::kQueues; ++q) {
        if (q == CE2WMediaPlayer::kAudioQueue || p.GetQueue(q).Count() == 0) continue;
        for (const Packet& packet : Drain(p, q))
          if (q == 0) out.frameTimes.push_back(packet.header.nTime);
      }
      if (steps >= release || finished)
        while (p.GetQueue(CE2WMediaPlayer::kAudioQueue).Count() > 0)
          p.ChannelStep(CE2WMediaPlayer::kAudioQueue);
      ++rounds;
      if (finished) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.join();
    // The end of the track: the decoder's last frames.
    p.ChannelStep(CE2WMediaPlayer::kAudioQueue);
    WaitForSoundOut(p, audio);
    p.GetMediaSync().Stop();
    out.pcm = audio.pcm;
    out.clockBytes = p.GetMediaSync().GetBytesPlayed();
    return out;
  }
};

TEST_F(SoundStartTest, LeadingSilenceIsHeardInEveryPlayAndCountedOnTheClock) {
  const std::vector<std::vector<uint8_t>> chunks = ToneChunks("start.mp3");
  ASSERT_GT(chunks.size(), 12u);
  const struct {
    int fps, sensors, silence;
  } cases[] = {{30, 1, 500}, {15, 3, 1630}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.sensors << " records first");
    const std::string plain = Recording(chunks, c.fps, 0, "start-plain.mp4");
    const std::string led = Recording(chunks, c.fps, c.sensors, "start-led.mp4");
    // The same recording without the records first: its sound, and its pictures' times.
    const Play reference = PlayHoldingTheSound(plain, c.fps, 0);
    ASSERT_GT(reference.pcm.size(), 16000u);
    ASSERT_EQ(static_cast<int64_t>(reference.pcm.size()), reference.clockBytes);
    const int32_t lead = c.sensors * c.silence;
    std::vector<uint8_t> heard(lead, 0);
    heard.insert(heard.end(), reference.pcm.begin(), reference.pcm.end());
    std::vector<int32_t> times;
    for (int32_t t : reference.frameTimes) times.push_back(t + lead);
    // From a sound channel that takes the first silence before the reader
    // has read any record, to one that takes it long after the first sound.
    int withSilence = 0;
    for (int release = 0; release <= 24; ++release) {
      SCOPED_TRACE(release);
      const Play play = PlayHoldingTheSound(led, c.fps, release);
      EXPECT_EQ(heard.size(), play.pcm.size()) << "the silence first, then the sound";
      const size_t same =
          std::mismatch(heard.begin(), heard.end(), play.pcm.begin(), play.pcm.end()).first - heard.begin();
      EXPECT_EQ(heard.size(), same) << "bytes the same as the silence and the sound";
      EXPECT_EQ(static_cast<int64_t>(play.pcm.size()), play.clockBytes) << "the clock counts what was heard";
      EXPECT_EQ(times, play.frameTimes) << "the pictures wait for the silence too";
      withSilence += play.pcm == heard;
    }
    EXPECT_EQ(25, withSilence) << "plays that heard the silence";
  }
}

TEST_F(ChannelTest, RedrawOnlyWhenPausedOrForced) {
  RecBuilder b;
  b.Vid(1, 30);
  b.Frame(0, true, 50);
  std::string path = WorkDir() + "/redraw.mp4";
  ASSERT_TRUE(WriteFile(path, b.Finish()));
  p.RedrawAll(false);
  EXPECT_EQ(0, decoder.redraws.load()) << "no recording open";
  p.RedrawAll(true);
  EXPECT_EQ(2, decoder.redraws.load()) << "the two channels with windows";
  ASSERT_TRUE(p.OpenFile(path.c_str()));
  p.RedrawAll(false);
  EXPECT_EQ(2, decoder.redraws.load()) << "playing";
  p.Pause();
  p.RedrawAll(false);
  EXPECT_EQ(4, decoder.redraws.load());
  p.Stop();
  EXPECT_EQ(E2W_READER_STOPPED, p.GetReaderState());
  EXPECT_FALSE(p.IsFileOpen());
}

// Each open forgets every channel's last picture and blanks the windows, so
// that no picture of the last recording stays on screen or in a capture.
TEST_F(ChannelTest, EveryOpenDropsThePicturesAndBlanksTheWindows) {
  RecBuilder b;
  b.Vid(1, 30);
  b.Frame(0, true, 50);
  const std::string path = WorkDir() + "/blank.mp4";
  ASSERT_TRUE(WriteFile(path, b.Finish()));
  auto paint = [&] {
    for (const HWND& slot : slots) {
      CFrameSlot::Canvas canvas(*slot);
      std::memset(canvas.Data(), 0x7F, (size_t)canvas.Stride() * canvas.Height());
    }
  };
  auto black = [&](const HWND& slot) {
    CFrameSlot::Canvas canvas(*slot);
    const uint8_t* p = canvas.Data();
    return std::all_of(p, p + (size_t)canvas.Stride() * canvas.Height(), [](uint8_t v) { return v == 0; });
  };
  struct Open {
    const char* what;
    std::function<bool()> open;
    bool accepted;
  } opens[] = {
      {"a file", [&] { return p.OpenFile(path.c_str()); }, true},
      {"a card file that is not there", [&] { return p.OpenCardFile("missing.mp4"); }, false},
  };
  int round = 0;
  for (const Open& o : opens) {
    paint();
    p.Pause();
    EXPECT_EQ(o.open(), o.accepted) << o.what;
    p.Pause();
    ++round;
    for (int c = 0; c < 5; ++c) EXPECT_EQ(decoder.drops[c].load(), round) << o.what << " channel " << c;
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(black(slots[k])) << o.what << " window " << k;
  }
}

}  // namespace
