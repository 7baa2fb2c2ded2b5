#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "mediasync.h"
#include "wavebox.h"
#include "platform/testtime.h"

namespace {

// A device backend that plays only what the test pulls, from the test's own
// thread: completions are withheld until then. Played at once, or (kRealTime)
// from the pull on at the playing rate, as a sound card plays.
template <bool kRealTime>
struct HandPulledBackend : CWaveOutBackend {
  static inline std::mutex s_mutex;
  static inline PullFn s_pull;
  bool Start(const WAVEFORMATEX&, PullFn pull) override {
    std::lock_guard<std::mutex> guard(s_mutex);
    s_pull = std::move(pull);
    return true;
  }
  bool PlaysInRealTime() const override { return kRealTime; }
  void Stop() override {
    std::lock_guard<std::mutex> guard(s_mutex);
    s_pull = nullptr;
  }
  static std::vector<int16_t> Pull(size_t samples) {
    std::vector<int16_t> out(samples);
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_pull) s_pull(reinterpret_cast<uint8_t*>(out.data()), samples * 2);
    return out;
  }
};
using HeldBackend = HandPulledBackend<false>;
using HandPulledRealTimeBackend = HandPulledBackend<true>;

class WaveBoxHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    WaveOutSetBackendFactory([] { return std::make_unique<HeldBackend>(); });
    ASSERT_TRUE(m_box.Open(16, 8000));
  }
  void TearDown() override {
    m_box.Close();
    WaveOutSetBackendFactory(nullptr);
  }
  // The box with its buffer headers in view.
  struct Box : CWaveBox {
    WAVEHDR* Header(int i) const { return _Header(i); }
  } m_box;
};

std::vector<int16_t> Pattern(size_t n, int seed) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (int16_t)(1 + (seed * 7919 + i * 31) % 30000);
  return v;
}

// Queues count packets of length bytes, packet i the pattern of seed + i (no
// zero sample, so the played sound can be told from the silence).
bool QueuePattern(CE2WMediaSync& sync, int count, int length, int seed) {
  for (int i = 0; i < count; ++i) {
    std::vector<int16_t> pcm = Pattern(length / 2, seed + i);
    if (!sync.PushPcm(pcm.data(), length)) return false;
  }
  return true;
}

TEST_F(WaveBoxHeld, ThirdWriteWaitsAndGivesUpWhenNoBufferComesBack) {
  std::vector<int16_t> pcm = Pattern(2048, 1);
  m_box.Write(pcm.data(), 4096);
  m_box.Write(pcm.data(), 4096);
  EXPECT_EQ(m_box.GetFreeCount(), 0);
  testing::internal::CaptureStderr();
  m_box.Write(pcm.data(), 4096);
  const std::string trace = testing::internal::GetCapturedStderr();
  // 51 rounds of waiting for a buffer, then the packet is given up.
  EXPECT_NE(trace.find("errCnt 51\n"), std::string::npos) << trace;
  EXPECT_FALSE(m_box.IsWriteOn());
  EXPECT_EQ(m_box.GetFreeCount(), 0);  // the third packet was dropped, not queued
  // The device plays the two buffers: both come back and the next write goes through.
  HeldBackend::Pull(4096);
  EXPECT_EQ(m_box.GetFreeCount(), 2);
  m_box.Write(pcm.data(), 100);
  EXPECT_EQ(m_box.GetFreeCount(), 1);
}

TEST_F(WaveBoxHeld, WritesSendAtMost8192BytesAndZeroBytesReturnAtOnce) {
  std::vector<int16_t> pcm = Pattern(5000, 2);
  m_box.Write(pcm.data(), 10000);
  EXPECT_EQ(m_box.GetFreeCount(), 1);
  std::vector<int16_t> played = HeldBackend::Pull(5000);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 4096, played.begin()));
  EXPECT_EQ(played[4096], 0);  // 8192 bytes went out, the rest was not sent
  EXPECT_EQ(m_box.GetFreeCount(), 2);

  // Both buffers free: a 0-byte write unprepares the finished header and sends nothing.
  ASSERT_TRUE(m_box.Header(0)->dwFlags & WHDR_DONE);
  ASSERT_TRUE(m_box.Header(0)->dwFlags & WHDR_PREPARED);
  m_box.Write(pcm.data(), 0);
  EXPECT_FALSE(m_box.Header(0)->dwFlags & WHDR_PREPARED);
  EXPECT_EQ(m_box.GetFreeCount(), 2);
  EXPECT_EQ(HeldBackend::Pull(4)[0], 0);
}

// The clock follows the sound the device has played, not the sound handed to
// it: a device that consumes 512 bytes a period, pulled by the test, never
// has played less than the clock says, and once it has played everything
// the clock has caught up with all of it.
TEST_F(WaveBoxHeld, ClockNeverRunsAheadOfTheSoundTheDeviceConsumed) {
  CE2WMediaSync sync;
  sync.SetAudio(&m_box);
  const int kPackets = 8, kPacket = 1152;  // decoded MP3 frames, 72 ms each
  ASSERT_TRUE(QueuePattern(sync, kPackets, kPacket, 3));
  int64_t consumed = 0;
  for (int period = 0; period < 64 && consumed < kPackets * kPacket; ++period) {
    SCOPED_TRACE(period);
    // The output thread's rounds, as long as the device has a free buffer
    // (a write never has to wait for one).
    while (sync.GetQueuedCount() > 0 && m_box.GetFreeCount() > 0) {
      sync.OutputStep();
      EXPECT_LE(sync.GetBytesPlayed(), consumed) << "ahead after a hand-over";
    }
    for (int16_t sample : HeldBackend::Pull(256)) consumed += sample != 0 ? 2 : 0;
    EXPECT_LE(sync.GetBytesPlayed(), consumed);
    EXPECT_LE(static_cast<int64_t>(sync.GetClockMs()) * 16, consumed);
  }
  EXPECT_EQ(consumed, kPackets * kPacket);
  EXPECT_EQ(sync.GetBytesPlayed(), kPackets * kPacket) << "the clock catches up with the sound played";

  // A seek while the old position's sound is still with the device: the clock
  // reads the new time and stays there until new sound has been heard.
  std::vector<int16_t> pcm = Pattern(kPacket / 2, 1);
  for (int i = 0; i < 2; ++i) {
    sync.PushPcm(pcm.data(), kPacket);
    sync.OutputStep();
  }
  sync.SetClockMs(60000);
  EXPECT_EQ(sync.GetClockMs(), 60000);
  sync.PushPcm(pcm.data(), kPacket);
  HeldBackend::Pull(kPacket);  // the old sound, both buffers
  sync.OutputStep();
  EXPECT_EQ(sync.GetBytesPlayed(), 60000 * 16);
  HeldBackend::Pull(kPacket / 2);
  EXPECT_EQ(sync.GetBytesPlayed(), 60000 * 16 + kPacket);
}

// While the output thread hands packets over (each write waits for a free
// buffer and rests after it) the clock never reads less than it read before:
// the bytes of a write being taken are not counted as unheard twice, by the
// output and by the write, and never more than the device has played.
TEST_F(WaveBoxHeld, ClockNeverGoesBackWhileTheOutputHandsSoundOver) {
  CE2WMediaSync sync;
  sync.SetAudio(&m_box);
  const int kPackets = 8, kPacket = 1152;
  ASSERT_TRUE(QueuePattern(sync, kPackets, kPacket, 11));
  std::atomic<bool> run{true};
  std::thread output([&] {
    while (run && sync.GetQueuedCount() > 0) sync.OutputStep();
  });
  const auto limit = std::chrono::steady_clock::now() + testtime::Scaled(std::chrono::seconds(20));
  int64_t consumed = 0, last = 0, looks = 0;
  while (consumed < kPackets * kPacket && std::chrono::steady_clock::now() < limit) {
    const int64_t clock = sync.GetBytesPlayed();
    ++looks;
    ASSERT_GE(clock, last) << "went back after " << looks << " looks";
    ASSERT_LE(clock, consumed) << "after " << looks << " looks";
    last = clock;
    // The device plays on whenever both buffers are with it.
    if (m_box.GetFreeCount() == 0 || sync.GetQueuedCount() == 0)
      for (int16_t sample : HeldBackend::Pull(256)) consumed += sample != 0 ? 2 : 0;
  }
  run = false;
  output.join();
  EXPECT_EQ(consumed, kPackets * kPacket);
  EXPECT_EQ(sync.GetBytesPlayed(), kPackets * kPacket);
}

// Bytes of 16-bit mono sound at 8000 Hz that play in d.
int64_t BytesIn(std::chrono::steady_clock::duration d) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? us * 16000 / 1000000 : 0;
}

// On a device that plays in real time the clock moves with the sound as it
// plays: between two readings it moves on by no more than the sound that can
// have played in between (a 72 ms buffer coming back done does not make it
// jump), it never passes the sound the device has taken, and it reaches the
// end of the sound once that has played.
TEST(WaveBoxRealTime, ClockMovesWithTheSoundAsItPlays) {
  using Clock = std::chrono::steady_clock;
  WaveOutSetBackendFactory([] { return std::make_unique<HandPulledRealTimeBackend>(); });
  CWaveBox box;
  ASSERT_TRUE(box.Open(16, 8000));
  CE2WMediaSync sync;
  sync.SetAudio(&box);
  const int kPackets = 6, kPacket = 1152;  // decoded MP3 frames, 72 ms each
  ASSERT_TRUE(QueuePattern(sync, kPackets, kPacket, 5));
  int64_t pulled = 0, last = 0;
  Clock::time_point lastRead = Clock::now();
  auto read = [&] {
    const Clock::time_point began = Clock::now();
    const int64_t clock = sync.GetBytesPlayed();
    const Clock::time_point ended = Clock::now();
    EXPECT_LE(clock, pulled) << "ahead of the sound taken";
    EXPECT_LE(clock - last, BytesIn(ended - lastRead) + 2) << "jumped from " << last;
    EXPECT_GE(clock, last);
    last = clock;
    lastRead = began;
    return clock;
  };
  for (int period = 0; pulled < kPackets * kPacket && period < 64; ++period) {
    SCOPED_TRACE(period);
    while (sync.GetQueuedCount() > 0 && box.GetFreeCount() > 0) sync.OutputStep();
    // 32 ms, as the sound card's period.
    const std::vector<int16_t> out = HandPulledRealTimeBackend::Pull(256);
    const Clock::time_point pulledAt = Clock::now();
    int64_t got = 0;
    for (int16_t sample : out) got += sample != 0 ? 2 : 0;
    pulled += got;
    // The device plays the period; the test reads the clock meanwhile.
    do {
      read();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (BytesIn(Clock::now() - pulledAt) < got);
  }
  ASSERT_EQ(pulled, kPackets * kPacket);
  const Clock::time_point limit = Clock::now() + testtime::Scaled(std::chrono::seconds(10));
  while (read() < pulled && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(sync.GetBytesPlayed(), pulled) << "the clock reaches the end of the sound played";
  box.Close();
  WaveOutSetBackendFactory(nullptr);
}

TEST(WaveBox, DeviceErrorsClearTheWriteFlagWithATrace) {
  CWaveBox box;
  struct Case {
    MMRESULT result;
    bool ends;
  } cases[] = {{MMSYSERR_INVALHANDLE, true}, {MMSYSERR_NODRIVER, true},   {MMSYSERR_NOMEM, true},
               {WAVERR_UNPREPARED, true},    {MMSYSERR_NOERROR, false},   {WAVERR_STILLPLAYING, false},
               {MMSYSERR_INVALPARAM, false}};
  WaveOutSetBackendFactory([] { return std::make_unique<HeldBackend>(); });
  for (const Case& c : cases) {
    ASSERT_TRUE(box.Open(16, 8000));
    testing::internal::CaptureStderr();
    box.CheckError(c.result);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(box.IsWriteOn(), !c.ends) << c.result;
    const std::string expected = "WaveBox Error => " + std::to_string(c.result) + "\n";
    EXPECT_EQ(trace.find(expected) != std::string::npos, c.ends) << trace;
    EXPECT_EQ(box.Close(), 1);
  }
  EXPECT_EQ(box.Close(), -1);  // nothing open
  WaveOutSetBackendFactory(nullptr);
}

TEST(WaveBox, PlaysThroughSdlDiskDriverInOrder) {
  const std::filesystem::path dir = VANTEL_TEST_WORKDIR;
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "wavebox.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  std::vector<int16_t> pcm = Pattern(4 * 2000, 3);
  {
    CWaveBox box;
    ASSERT_TRUE(box.Open(16, 8000));
    for (int i = 0; i < 4; ++i) box.Write(pcm.data() + i * 2000, 4000);
    const auto deadline = std::chrono::steady_clock::now() + testtime::Scaled(std::chrono::seconds(10));
    while (box.GetFreeCount() != 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(box.GetFreeCount(), 2);
    EXPECT_EQ(box.Close(), 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // Silence may sit before and between buffers; the pattern has no zero sample.
  std::vector<int16_t> played;
  for (int16_t s : samples)
    if (s != 0) played.push_back(s);
  EXPECT_EQ(played, pcm);
}

// Without a device every write is refused: each is reported, and none uses
// up a buffer, so later writes never wait for a completion that cannot come.
TEST(WaveBox, NoSoundDeviceFailsTheOpenAndWritesReturn) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  CWaveBox box;
  EXPECT_FALSE(box.Open(16, 8000));
  std::vector<int16_t> pcm = Pattern(100, 4);
  for (int i = 0; i < 4; ++i) {
    testing::internal::CaptureStderr();
    box.Write(pcm.data(), 200);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("WaveBox Error => 5\n"), std::string::npos) << i << ": " << trace;
    EXPECT_EQ(trace.find("errCnt"), std::string::npos) << i << ": " << trace;
    EXPECT_EQ(box.GetFreeCount(), 2) << i;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// The sound clock.
// An output that records what the clock hands it.
struct RecordingAudio : VAudio {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  std::atomic<int> writes{0};
  bool Open(int32_t, int32_t) override { return true; }
  int32_t Close() override { return 1; }
  void SetParams(int32_t, int32_t) override {}
  bool IsReady() override { return true; }
  void Idle() override {}
  void Write(const void* data, int32_t length) override {
    std::lock_guard<std::mutex> guard(mutex);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
    ++writes;
  }
  void SetOption9(int32_t) override {}
  void SetOption10(int32_t) override {}
};

TEST(MediaSync, ClockTable) {
  struct Case {
    const char* what;
    float fps;
    int32_t setMs;        // -1: not set
    int64_t pushedBytes;  // counted through the output step
    int32_t frames0;
    int32_t clockMs;
  } cases[] = {
      {"set clock at 30 fps", 30.0f, 60000, 0, 0, 60000},
      {"set clock at 25 fps", 25.0f, 1000, 0, 0, 1000},
      {"fps 0 acts as 30", 0.0f, 60000, 0, 0, 60000},
      {"frames alone", 30.0f, -1, 0, 45, 1500},
      {"sound ahead of frames", 30.0f, -1, 16000 * 3, 30, 3000},
  };
  for (const Case& c : cases) {
    CE2WMediaSync sync;
    sync.SetFps(c.fps);
    if (c.setMs >= 0) {
      sync.SetClockMs(c.setMs);
      EXPECT_EQ(sync.GetBytesPlayed(), (int64_t)c.setMs * 16) << c.what;
      const float fps = c.fps > 0 ? c.fps : 30.0f;
      for (int ch = 0; ch < 5; ++ch)
        EXPECT_EQ(sync.GetFrameCount(ch), (int32_t)(c.setMs * fps / 1000.0f)) << c.what;
    }
    RecordingAudio audio;
    sync.SetAudio(&audio);
    std::vector<uint8_t> pcm(8000, 9);
    for (int64_t left = c.pushedBytes; left > 0; left -= 8000) {
      sync.PushPcm(pcm.data(), 8000);
      sync.OutputStep();
    }
    for (int i = 0; i < c.frames0; ++i) sync.CountFrame(0);
    EXPECT_EQ(sync.GetClockMs(), c.clockMs) << c.what;
  }
  CE2WMediaSync sync;
  sync.SetClockMs(60000);
  EXPECT_EQ(sync.GetFrameCount(3), 1800);
  sync.CountFrame(7);  // ignored
  sync.CountFrame(-1);
  EXPECT_EQ(sync.GetFrameCount(0), 1800);
}

TEST(MediaSync, CountsBytesPastTwoGigabytesWithoutOverflow) {
  CE2WMediaSync sync;
  RecordingAudio audio;
  sync.SetAudio(&audio);
  // Three hours at 16 bytes a millisecond runs past 2^31 bytes.
  sync.SetClockMs(3 * 3600 * 1000);
  std::vector<uint8_t> pcm(8192, 1);
  sync.PushPcm(pcm.data(), 8192);
  sync.OutputStep();
  EXPECT_EQ(sync.GetBytesPlayed(), (int64_t)3 * 3600 * 1000 * 16 + 8192);
  EXPECT_EQ(sync.GetClockMs(), 3 * 3600 * 1000 + 512);
}

TEST(MediaSync, ThreeMinutesOfSoundIs180000Ms) {
  CE2WMediaSync sync;
  RecordingAudio audio;
  sync.SetAudio(&audio);
  std::vector<uint8_t> pcm(8000, 3);
  for (int i = 0; i < 360; ++i) {  // 2,880,000 bytes
    ASSERT_TRUE(sync.PushPcm(pcm.data(), 8000));
    sync.OutputStep();
  }
  EXPECT_EQ(sync.GetBytesPlayed(), 2880000);
  EXPECT_EQ(sync.GetClockMs(), 180000);
}

TEST(MediaSync, FifoCutsLongPacketsAndPlaysInOrder) {
  CE2WMediaSync sync;
  std::vector<uint8_t> a(9000, 0xAA), b(10, 0xBB);
  EXPECT_TRUE(sync.PushPcm(a.data(), 9000));
  EXPECT_TRUE(sync.PushPcm(b.data(), 10));
  EXPECT_EQ(sync.GetQueuedCount(), 2);
  std::vector<uint8_t> out(8192);
  int32_t n = 0;
  ASSERT_TRUE(sync.PopPcm(out.data(), &n));
  EXPECT_EQ(n, 8192);
  ASSERT_TRUE(sync.PopPcm(out.data(), &n));
  EXPECT_EQ(n, 10);
  EXPECT_EQ(out[0], 0xBB);
  EXPECT_FALSE(sync.PopPcm(out.data(), &n));
  // A packet without an output is dropped uncounted.
  sync.PushPcm(b.data(), 10);
  sync.OutputStep();
  EXPECT_EQ(sync.GetQueuedCount(), 0);
  EXPECT_EQ(sync.GetBytesPlayed(), 0);
  sync.PushPcm(b.data(), 10);
  sync.CountFrame(0);
  sync.Reset();
  EXPECT_EQ(sync.GetQueuedCount(), 0);
  EXPECT_EQ(sync.GetClockMs(), 0);
}

TEST(MediaSync, WaitUntil) {
  CE2WMediaSync sync;
  // Nothing queued: at once, whatever t.
  for (int64_t t : {int64_t(-1), int64_t(0), int64_t(1) << 40}) sync.WaitUntil(t);
  // Sound queued: waits until the output thread has handed enough to the device.
  RecordingAudio audio;
  sync.SetAudio(&audio);
  std::vector<uint8_t> pcm(4000, 5);
  for (int i = 0; i < 3; ++i) sync.PushPcm(pcm.data(), 4000);
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sync.OutputStep();
    sync.OutputStep();
  });
  sync.WaitUntil(8000);
  EXPECT_GE(sync.GetBytesPlayed(), 8000);
  feeder.join();
  sync.WaitUntil(-1);  // one packet left
  EXPECT_EQ(sync.GetQueuedCount(), 1);
}

TEST(MediaSync, OutputThreadPlaysQueuedSoundAndAWaitEndsOnStop) {
  CE2WMediaSync sync;
  RecordingAudio audio;
  sync.SetAudio(&audio);
  ASSERT_TRUE(sync.Start());
  std::vector<uint8_t> pcm(1000);
  for (int i = 0; i < 1000; ++i) pcm[i] = (uint8_t)i;
  sync.PushPcm(pcm.data(), 1000);
  sync.PushPcm(pcm.data() + 500, 500);
  const auto deadline = std::chrono::steady_clock::now() + testtime::Scaled(std::chrono::seconds(5));
  while (audio.writes.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sync.Stop();
  {
    std::lock_guard<std::mutex> guard(audio.mutex);
    ASSERT_EQ(audio.bytes.size(), 1500u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), audio.bytes.begin()));
  }
  EXPECT_EQ(sync.GetBytesPlayed(), 1500);

  // A wait on a thread asked to stop returns although the clock never gets there.
  CE2WMediaSync idle;
  idle.PushPcm(pcm.data(), 1000);
  CSingleThread waiter;
  std::atomic<bool> returned{false};
  struct Arg {
    CE2WMediaSync* sync;
    std::atomic<bool>* returned;
  } arg{&idle, &returned};
  waiter.BeginThread(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        a->sync->WaitUntil(1 << 30);
        *a->returned = true;
        return false;
      },
      &arg, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  waiter.StopThread();
  EXPECT_TRUE(returned.load());
}

}  // namespace
