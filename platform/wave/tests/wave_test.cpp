/*
 * Tests the waveOut layer, where buffers queued with waveOutWrite are handed out as the backend
 * pulls bytes. The tests check the done callbacks, the position, volume scaling, result codes,
 * close, a close racing other calls, and the SDL backend. Each test picks a backend through the
 * process-wide WaveOutSetBackendFactory before waveOutOpen and sets it back to nullptr at the end.
 * A backend receives a PullFn in Start, and the hand-pulled backends keep it in a static so a test
 * can call it as the device would. DoneLog, which CALLBACKFN fills, shows what the device reported
 * and in what order.
 */
#include "platform/wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/testtime.h"

namespace {

// What the callback saw. The mutex lets a test read it while a backend thread may still be
// reporting, as in the SDL disk test that polls done.
struct DoneLog {
  std::mutex mutex;
  std::vector<WAVEHDR*> done;
  std::vector<UINT> messages;
};

// instance is the DoneLog address given as dwInstance to waveOutOpen. Every message is logged, but
// only WOM_DONE adds its header (param1) to done, in the order reported.
void CALLBACKFN(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* log = reinterpret_cast<DoneLog*>(instance);
  std::lock_guard<std::mutex> guard(log->mutex);
  log->messages.push_back(message);
  if (message == WOM_DONE) log->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
}

// A frame is one 16-bit sample, so nBlockAlign is 2 and the byte rate is twice the sample rate:
// 8000 Hz gives 16000 bytes a second, the rate BytesIn assumes.
WAVEFORMATEX Mono16(DWORD rate = 8000) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 2 * rate;
  return f;
}

// A backend that plays only when the test pulls.
struct ManualBackend : CWaveOutBackend {
  // Static because the factory builds a new backend on each open and the fixture has no other way
  // to reach it. Stop empties it.
  static inline PullFn s_pull;
  // Makes Start refuse, which ResultCodes expects waveOutOpen to report as MMSYSERR_NODRIVER.
  static inline bool s_fail = false;
  bool Start(const WAVEFORMATEX&, PullFn pull) override {
    if (s_fail) return false;
    s_pull = std::move(pull);
    return true;
  }
  // The test's pulls stand for sound played at once.
  bool PlaysInRealTime() const override { return false; }
  void Stop() override { s_pull = nullptr; }
};

class WaveOutManual : public ::testing::Test {
 protected:
  void SetUp() override {
    // ResultCodes leaves this true, so each test starts with it cleared.
    ManualBackend::s_fail = false;
    WaveOutSetBackendFactory([] { return std::make_unique<ManualBackend>(); });
    WAVEFORMATEX f = Mono16();
    ASSERT_EQ(waveOutOpen(&m_dev, WAVE_MAPPER, &f, (DWORD_PTR)&CALLBACKFN, (DWORD_PTR)&m_log,
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    if (m_dev) waveOutClose(m_dev);
    // The volume test changes the process volume, which outlives the device, so it is put back to
    // full for later tests.
    waveOutSetVolume(nullptr, 0xFFFFFFFFu);
    WaveOutSetBackendFactory(nullptr);
  }
  // Pulls samples*2 bytes. The 0x5555 fill shows any sample the pull left unwritten, so silence
  // must be written as real zeros.
  std::vector<int16_t> Pull(size_t samples) {
    std::vector<int16_t> out(samples, 0x5555);
    ManualBackend::s_pull(reinterpret_cast<uint8_t*>(out.data()), samples * 2);
    return out;
  }
  HWAVEOUT m_dev = nullptr;
  DoneLog m_log;
};

TEST_F(WaveOutManual, PlaysHeadersInOrderAcrossPullsAndReportsEachDone) {
  std::vector<int16_t> a = {1, 2, 3}, b = {4, 5};
  WAVEHDR ha{}, hb{};
  ha.lpData = reinterpret_cast<LPSTR>(a.data());
  ha.dwBufferLength = 6;
  hb.lpData = reinterpret_cast<LPSTR>(b.data());
  hb.dwBufferLength = 4;
  ASSERT_EQ(waveOutPrepareHeader(m_dev, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(m_dev, &hb, sizeof hb), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(m_dev, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(m_dev, &hb, sizeof hb), MMSYSERR_NOERROR);
  // A header still queued cannot be unprepared.
  EXPECT_EQ(waveOutUnprepareHeader(m_dev, &ha, sizeof ha), WAVERR_STILLPLAYING);

  auto position = [&] {
    MMTIME t{};
    EXPECT_EQ(waveOutGetPosition(m_dev, &t, sizeof t), MMSYSERR_NOERROR);
    EXPECT_EQ(t.wType, (UINT)TIME_BYTES);
    return t.u.cb;
  };
  EXPECT_EQ(position(), 0u);
  // Two samples are 4 bytes: a gives 1 and 2, and the position counts them.
  EXPECT_EQ(Pull(2), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(position(), 4u);
  EXPECT_FALSE(ha.dwFlags & WHDR_DONE);
  // This pull ends a (6 bytes) and starts b, so a is marked done and leaves the queue.
  EXPECT_EQ(Pull(2), (std::vector<int16_t>{3, 4}));
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  EXPECT_FALSE(ha.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(Pull(3), (std::vector<int16_t>{5, 0, 0}));  // silence once the queue ran dry
  // Position 10 is the 6 + 4 queued bytes; the third pull's two silent samples add nothing.
  EXPECT_EQ(position(), 10u) << "the silence is not counted";
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  {
    std::lock_guard<std::mutex> guard(m_log.mutex);
    EXPECT_EQ(m_log.done, (std::vector<WAVEHDR*>{&ha, &hb}));
    EXPECT_EQ(m_log.messages.front(), (UINT)WOM_OPEN);
  }
  EXPECT_EQ(waveOutUnprepareHeader(m_dev, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_FALSE(ha.dwFlags & WHDR_PREPARED);
}

TEST_F(WaveOutManual, ResultCodes) {
  std::vector<int16_t> a = {1};
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(a.data());
  h.dwBufferLength = 2;
  EXPECT_EQ(waveOutWrite(m_dev, &h, sizeof h), WAVERR_UNPREPARED);
  // An address that waveOutOpen never returned, so every call must reject it.
  HWAVEOUT bogus = reinterpret_cast<HWAVEOUT>(&h);
  EXPECT_EQ(waveOutPrepareHeader(bogus, &h, sizeof h), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutWrite(bogus, &h, sizeof h), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(bogus), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutPrepareHeader(m_dev, nullptr, sizeof h), MMSYSERR_INVALPARAM);

  WAVEFORMATEX f = Mono16();
  f.wBitsPerSample = 12;
  HWAVEOUT other = nullptr;
  // 12 bits per sample is refused as a format.
  EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  f = Mono16();
  EXPECT_EQ(waveOutOpen(&other, 7, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  ManualBackend::s_fail = true;
  EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  // A failed open leaves the handle null.
  EXPECT_EQ(other, nullptr);
}

TEST_F(WaveOutManual, CloseReturnsQueuedBuffersAndTheHandleDies) {
  std::vector<int16_t> a = {7, 7, 7};
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(a.data());
  h.dwBufferLength = 6;
  ASSERT_EQ(waveOutPrepareHeader(m_dev, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(m_dev, &h, sizeof h), MMSYSERR_NOERROR);
  // Closing with a buffer still queued hands it back as done: the log gets WOM_DONE for it, and
  // WOM_CLOSE comes last.
  ASSERT_EQ(waveOutClose(m_dev), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.dwFlags & WHDR_DONE);
  {
    std::lock_guard<std::mutex> guard(m_log.mutex);
    EXPECT_EQ(m_log.done, (std::vector<WAVEHDR*>{&h}));
    EXPECT_EQ(m_log.messages.back(), (UINT)WOM_CLOSE);
  }
  EXPECT_EQ(waveOutWrite(m_dev, &h, sizeof h), MMSYSERR_INVALHANDLE);
  // Already closed, so TearDown must not close it again.
  m_dev = nullptr;
}

// The expected outputs match the global and device volumes both scaling the sample by v/0xFFFF,
// truncated toward zero. For example, 30000 at 0x7FFF gives 30000*32767/65535 = 14999.77, so
// 14999, and 1000 at 0x8000 gives 500.
TEST_F(WaveOutManual, VolumeScalesSamplesAndTheProcessVolumeHoldsAcrossOpens) {
  struct Case {
    DWORD global, device;
    int16_t in, out;
  } cases[] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1000, 1000},
      {0xFFFFFFFFu, 0x80008000u, 1000, 500},
      {0x80008000u, 0xFFFFFFFFu, -1000, -500},
      {0x00000000u, 0xFFFFFFFFu, 1000, 0},
      {0x7FFF7FFFu, 0xFFFFFFFFu, 30000, 14999},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(waveOutSetVolume(nullptr, c.global), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(m_dev, c.device), MMSYSERR_NOERROR);
    std::vector<int16_t> a = {c.in};
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(a.data());
    h.dwBufferLength = 2;
    waveOutPrepareHeader(m_dev, &h, sizeof h);
    waveOutWrite(m_dev, &h, sizeof h);
    // Only the one queued sample is pulled, so the result is the scaled value alone.
    EXPECT_EQ(Pull(1)[0], c.out) << std::hex << c.global << " " << c.device;
    EXPECT_EQ(a[0], c.in);  // the client's buffer is left as it was
  }
  DWORD v = 0;
  // Set before the close, then read back through a fresh open: the process volume is not tied to
  // one device.
  waveOutSetVolume(nullptr, 0x12341234u);
  waveOutClose(m_dev);
  WAVEFORMATEX f = Mono16();
  // Reopened into m_dev so TearDown closes it.
  ASSERT_EQ(waveOutOpen(&m_dev, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x12341234u);
}

// A backend the test pulls by hand that plays what it pulls in real time, as
// a sound card does.
struct HandPulledRealTimeBackend : CWaveOutBackend {
  static inline PullFn s_pull;
  bool Start(const WAVEFORMATEX&, PullFn pull) override {
    s_pull = std::move(pull);
    return true;
  }
  void Stop() override { s_pull = nullptr; }
};

// Bytes of 16-bit mono sound at 8000 Hz that play in d (none for a negative d).
int64_t BytesIn(std::chrono::steady_clock::duration d) {
  // 16000 bytes per second, so 250 ms (250000 us) gives 4000 bytes.
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? us * 16000 / 1000000 : 0;
}

// On a real-time device a pull's bytes count as played at the playing rate
// from the moment of the pull, not all at once when they are taken: each
// reading lies between the bytes that can have played since the pull ended
// and those since it began, never past the sound pulled (the silence after it
// is not counted), and never goes back.
TEST(WaveOutRealTime, PositionMovesThroughEachPullAtThePlayingRate) {
  using Clock = std::chrono::steady_clock;
  WaveOutSetBackendFactory([] { return std::make_unique<HandPulledRealTimeBackend>(); });
  WAVEFORMATEX f = Mono16();
  HWAVEOUT dev = nullptr;
  ASSERT_EQ(waveOutOpen(&dev, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 4000 samples of 2 bytes each are 8000 bytes, half a second at 16000 bytes a second.
  std::vector<int16_t> pcm(4000, 1000);  // 8000 bytes, half a second
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(pcm.data());
  h.dwBufferLength = 8000;
  ASSERT_EQ(waveOutPrepareHeader(dev, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(dev, &h, sizeof h), MMSYSERR_NOERROR);
  auto position = [&] {
    MMTIME t{};
    EXPECT_EQ(waveOutGetPosition(dev, &t, sizeof t), MMSYSERR_NOERROR);
    return static_cast<int64_t>(t.u.cb);
  };
  EXPECT_EQ(position(), 0);

  // 12000 bytes are 0.75 s, which leaves 4000 bytes of silence after the 8000 of sound.
  std::vector<uint8_t> period(12000);  // the sound and a quarter second of silence
  const Clock::time_point pullBegan = Clock::now();
  HandPulledRealTimeBackend::s_pull(period.data(), period.size());
  const Clock::time_point pullEnded = Clock::now();
  // A deadline that stops the loop if the position never reaches 8000.
  const Clock::time_point limit = pullEnded + testtime::Scaled(std::chrono::seconds(20));
  int64_t last = 0;
  for (int64_t p = 0; p < 8000;) {
    const Clock::time_point readBegan = Clock::now();
    p = position();
    const Clock::time_point readEnded = Clock::now();
    // Upper bound: no more than could have played since the pull began. For example, 100 ms after
    // it, at most 1600 bytes.
    EXPECT_LE(p, std::min<int64_t>(8000, BytesIn(readEnded - pullBegan)));
    // Lower bound, from the time since the pull ended. The +2 allows the reading to stop at the
    // last whole sample.
    EXPECT_GE(p + 2, std::min<int64_t>(8000, BytesIn(readBegan - pullEnded)));  // whole samples
    EXPECT_EQ(p % 2, 0);
    EXPECT_GE(p, last);
    last = p;
    ASSERT_LT(Clock::now(), limit) << "the position stopped at " << p;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once the silence has had its time too, the position still counts only the sound.
  while (BytesIn(Clock::now() - pullEnded) < 12000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(position(), 8000);
  EXPECT_TRUE(h.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);
  WaveOutSetBackendFactory(nullptr);
}

// A handle used on one thread while another closes it: the call sees either
// the open device or an invalid handle, never a freed one.
TEST(WaveOutRace, CallsRacingACloseSeeAnOpenDeviceOrAnInvalidHandle) {
  // The hand-pulled backend never pulls here, so only the handle's life is under test.
  WaveOutSetBackendFactory([] { return std::make_unique<ManualBackend>(); });
  // The handle the user thread works on. After each close it still holds the dead handle until the
  // next open replaces it, so calls keep meeting closed handles.
  std::atomic<HWAVEOUT> current{nullptr};
  std::atomic<bool> done{false};
  std::thread user([&] {
    std::vector<int16_t> pcm(64, 3);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(pcm.data());
    h.dwBufferLength = 128;
    while (!done.load()) {
      HWAVEOUT dev = current.load();
      // Spins until the first open publishes a handle.
      if (!dev) continue;
      DWORD v = 0;
      // Any of these calls may run after the close. They must then report MMSYSERR_INVALHANDLE,
      // never fail in another way.
      MMRESULT results[] = {waveOutSetVolume(dev, 0x80008000u), waveOutGetVolume(dev, &v),
                            waveOutPrepareHeader(dev, &h, sizeof h),
                            waveOutUnprepareHeader(dev, &h, sizeof h)};
      for (MMRESULT r : results)
        ASSERT_TRUE(r == MMSYSERR_NOERROR || r == MMSYSERR_INVALHANDLE) << r;
    }
  });
  WAVEFORMATEX f = Mono16();
  for (int i = 0; i < 2000; ++i) {
    HWAVEOUT dev = nullptr;
    ASSERT_EQ(waveOutOpen(&dev, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    current = dev;
    // Gives the user thread a chance to call on this handle before it is closed.
    std::this_thread::yield();
    ASSERT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);
  }
  done = true;
  user.join();
  WaveOutSetBackendFactory(nullptr);
}

// The SDL device, with each pull's size recorded.
struct PullRecorder : CWaveOutBackend {
  // Atomic because the wrapped pull runs on whatever thread the SDL backend calls it from, while
  // the test thread reads these values.
  static inline std::atomic<size_t> s_largest{0};
  static inline std::atomic<int> s_pulls{0};
  // The SDL backend does the real work; this wrapper only watches the sizes of the pulls.
  std::unique_ptr<CWaveOutBackend> sdl = WaveOutMakeSdlBackend();
  bool Start(const WAVEFORMATEX& format, PullFn pull) override {
    return sdl->Start(format, [pull](uint8_t* b, size_t n) {
      s_largest = std::max(s_largest.load(), n);
      ++s_pulls;
      pull(b, n);
    });
  }
  void Stop() override { sdl->Stop(); }
};

// A client that keeps two buffers of one decoded MP3 frame queued (1152 bytes
// at 8000 Hz) plays without gaps only when the device pulls less than one of
// them at a time: a larger pull empties both and fills the rest with silence.
TEST(WaveOutSdl, PullsLessThanOneMp3FrameAtATime) {
  const std::filesystem::path dir = VANTEL_TEST_WORKDIR;
  std::filesystem::create_directories(dir);
  // SDL's disk driver writes the sound to the file named by SDL_DISKAUDIOFILE instead of to a
  // sound card.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "pulls.raw").c_str(), 1);
  WaveOutSetBackendFactory([] { return std::make_unique<PullRecorder>(); });
  WAVEFORMATEX f = Mono16();
  HWAVEOUT dev = nullptr;
  ASSERT_EQ(waveOutOpen(&dev, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  const auto deadline = std::chrono::steady_clock::now() + testtime::Scaled(std::chrono::seconds(10));
  // Nothing is queued, so each pull is silence; three pulls are enough to see the sizes the device
  // asks for.
  while (PullRecorder::s_pulls.load() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);
  WaveOutSetBackendFactory(nullptr);
  EXPECT_GE(PullRecorder::s_pulls.load(), 3);
  EXPECT_GT(PullRecorder::s_largest.load(), 0u);
  EXPECT_LT(PullRecorder::s_largest.load(), 1152u);
}

// Through SDL's disk driver: what the device writes is what was queued, in order.
TEST(WaveOutSdl, DiskDriverPlaysThePatternInOrder) {
  const std::filesystem::path dir = VANTEL_TEST_WORKDIR;
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "disk.raw").string();
  // Removes output left by an earlier run, which would otherwise be read back below.
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

  DoneLog log;
  WAVEFORMATEX f = Mono16();
  HWAVEOUT dev = nullptr;
  ASSERT_EQ(waveOutOpen(&dev, WAVE_MAPPER, &f, (DWORD_PTR)&CALLBACKFN, (DWORD_PTR)&log,
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<int16_t> pattern(3 * 2000);
  // Values run from 1 to 20000 and are never zero (i=0 gives 1, i=1 gives 38). So the zeros before
  // the first nonzero sample in the file are the silence before playback.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (int16_t)(1 + (i * 37) % 20000);
  // Three headers of 2000 samples (4000 bytes) each, queued back to back.
  WAVEHDR h[3]{};
  for (int i = 0; i < 3; ++i) {
    h[i].lpData = reinterpret_cast<LPSTR>(pattern.data() + i * 2000);
    h[i].dwBufferLength = 4000;
    ASSERT_EQ(waveOutPrepareHeader(dev, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(dev, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
  }
  const auto deadline = std::chrono::steady_clock::now() + testtime::Scaled(std::chrono::seconds(10));
  // Waits until all three headers are reported done, checking the log under its lock.
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(log.mutex);
      if (log.done.size() == 3) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(log.done, (std::vector<WAVEHDR*>{&h[0], &h[1], &h[2]}));
  // Opening sound leaves the stop signals to the program.
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    // A null new action only reads the current one.
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
  ASSERT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);

  // Read after the close, once the device has stopped writing the file.
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LE(first + pattern.size(), samples.size());
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), samples.begin() + first));
  // After the pattern the file may hold only silence: no sample repeated or out of place.
  for (size_t i = first + pattern.size(); i < samples.size(); ++i) ASSERT_EQ(samples[i], 0);
}

}  // namespace
