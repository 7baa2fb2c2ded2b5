// A smoke run with the real decoder and sound output: H.264 drawn into
// headless frame slots, MP3 played through SDL's dummy driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>

#include "decoder.h"
#include "demuxer/recscan.h"
#include "player_fixtures.h"
#include "recgen/recgen.h"
#include "wavebox.h"
#include "platform/testtime.h"

using namespace playertest;

namespace {

using Bytes = std::vector<uint8_t>;

bool SlotHasPicture(const HWND& slot) {
  CFrameSlot::Canvas canvas(*slot);
  size_t n = 0, lit = 0;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x, n += 3) {
      const uint8_t* p = canvas.Pixel(x, y);
      lit += (p[0] > 16) + (p[1] > 16) + (p[2] > 16);
    }
  return lit > n / 4;
}

TEST(PlayerSmoke, RealDecoderAndSoundOutput) {
  tRecGenOptions o;
  o.nChannels = 2;
  o.nSeconds = 2;
  o.nWidth = 320;
  o.nHeight = 240;
  o.nFps = 15;
  o.strOutput = WorkDir() + "/smoke.mp4";
  o.strWorkDir = WorkDir();
  tRecGenResult result;
  ASSERT_TRUE(RecGenWrite(o, &result)) << result.strError;

  HWND slots[2] = {CFrameSlot::CreateHeadless(160, 120), CFrameSlot::CreateHeadless(80, 60)};
  CDecoder decoder;
  CWaveBox wave;
  std::atomic<int> ends{0};
  {
    CE2WMediaPlayer p;
    p.SetDecoder(&decoder);
    p.SetAudio(&wave);
    p.SetEventCallback(&ends, [](void* user, int32_t event, int32_t, int32_t) {
      if (event == 1) ++*static_cast<std::atomic<int>*>(user);
    });
    p.SetChannelFps(15, 15, 15, 15);
    p.SetTotalFrames(result.nFramesPerChannel);
    p.SetDurationMs(static_cast<int>(result.nDurationMs));
    ASSERT_TRUE(p.Start(slots[0], slots[1], nullptr, nullptr, nullptr));
    ASSERT_TRUE(p.OpenFile(o.strOutput.c_str()));
    for (int i = 0; i < testtime::ScaledMs(3000) / 10 && slots[1]->GetDrawCount() < 5; ++i) Sleep(10);
    p.Pause();
    std::string still = WorkDir() + "/still.jpg";
    std::remove(still.c_str());
    EXPECT_TRUE(p.SaveSnapshot(0, still.c_str()));
    struct stat st {};
    EXPECT_EQ(0, stat(still.c_str(), &st));
    EXPECT_GT(st.st_size, 0);
    p.RedrawAll(false);
    p.Play();
    for (int i = 0; i < testtime::ScaledMs(10000) / 10 && ends == 0; ++i) Sleep(10);
    EXPECT_EQ(1, ends.load());
    EXPECT_GE(p.GetPlayTimeMs(), 1500) << "the sound clock went through the recording";
    for (int i = 0; i < testtime::ScaledMs(3000) / 10 && p.GetMediaSync().GetQueuedCount() > 0; ++i) Sleep(10);
    Sleep(100);
    // What reached the wave-out box: the recording's MP3 decoded, within one frame.
    Bytes file = ReadAll(o.strOutput), mp3;
    for (const auto& c : result.plan)
      if (c.nKind == 1 && c.nResult == 3)
        mp3.insert(mp3.end(), file.begin() + c.nOffset, file.begin() + c.nOffset + c.nLength);
    std::string mp3Path = WorkDir() + "/smoke_audio.mp3";
    ASSERT_TRUE(WriteFile(mp3Path, mp3));
    ASSERT_EQ(0, std::system(("ffmpeg -loglevel error -y -f mp3 -i '" + mp3Path +
                              "' -f s16le -ac 1 '" + mp3Path + ".pcm'").c_str()));
    size_t expected = ReadAll(mp3Path + ".pcm").size();
    EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(p.GetMediaSync().GetBytesPlayed()),
                1152.0);
    p.StopThreads();
  }
  EXPECT_GT(slots[0]->GetDrawCount(), 10u);
  EXPECT_GT(slots[1]->GetDrawCount(), 10u);
  EXPECT_TRUE(SlotHasPicture(slots[0]));
  EXPECT_TRUE(SlotHasPicture(slots[1]));
}

uint64_t CanvasHash(const HWND& slot) {
  CFrameSlot::Canvas canvas(*slot);
  return Fnv(canvas.Data(), static_cast<size_t>(canvas.Stride()) * canvas.Height());
}

// The real decoder, logging what each channel is given.
class CLoggedDecoder : public CDecoder {
 public:
  struct tCall {
    uint64_t hash;
    bool draw;
  };
  bool DecodeAndShow(int32_t c, HWND window, const uint8_t* data, int32_t length, bool draw) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls[c].push_back({Fnv(data, length), draw});
    }
    return CDecoder::DecodeAndShow(c, window, data, length, draw);
  }
  std::vector<tCall> Calls(int c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls[c];
  }

 private:
  std::mutex m_mutex;
  std::vector<tCall> m_calls[5];
};

// A five-channel recording played with channel 5's window hidden (its area
// kept, as the fifth window keeps it): the channel is not decoded. Shown while
// paused, the window gets the paused frame's picture, decoded from the last
// key frame, without playing; shown while playing, the channel goes on from
// the last key frame with no frame skipped.
TEST(PlayerSmoke, AHiddenFifthChannelIsDecodedOnlyWhenShown) {
  constexpr int kFps = 15;  // a key frame a second
  tRecGenOptions o;
  o.nChannels = 5;
  o.nSeconds = 6;
  o.nWidth = 320;
  o.nHeight = 240;
  o.nFps = kFps;
  o.strOutput = WorkDir() + "/fifth.mp4";
  o.strWorkDir = WorkDir();
  tRecGenResult result;
  ASSERT_TRUE(RecGenWrite(o, &result)) << result.strError;

  // Channel 5's frames as the player hands them over, by their hash, and the
  // picture a decoder that is given them all from the start draws for each.
  const Bytes file = ReadAll(o.strOutput);
  std::map<uint64_t, int> frameOf;
  std::vector<bool> keyFrame;
  std::vector<uint64_t> picture;
  {
    CDecoder reference;
    reference.OpenAll();
    HWND slot = CFrameSlot::CreateHeadless(160, 120);
    for (const auto& c : result.plan) {
      if (c.nKind != 0 || c.nChannel != 4 || c.nResult != 3) continue;
      const uint8_t* frame = file.data() + c.nOffset;
      const int32_t n = CRecScanner::FindStartCode(frame, static_cast<int32_t>(c.nLength));
      frameOf[Fnv(frame, n)] = static_cast<int>(keyFrame.size());
      keyFrame.push_back(IsKeyFrame(frame, n));
      ASSERT_TRUE(reference.DecodeAndShow(4, slot, frame, n, true));
      picture.push_back(CanvasHash(slot));
    }
  }
  ASSERT_EQ(static_cast<size_t>(result.nFramesPerChannel), picture.size());
  ASSERT_EQ(picture.size(), frameOf.size()) << "every frame told apart";
  // The frames given to channel 5's decoder, as indexes into its stream.
  auto given = [&](CLoggedDecoder& decoder, size_t from) {
    std::vector<std::pair<int, bool>> frames;
    const auto calls = decoder.Calls(4);
    for (size_t i = from; i < calls.size(); ++i) {
      auto it = frameOf.find(calls[i].hash);
      frames.push_back({it == frameOf.end() ? -1 : it->second, calls[i].draw});
    }
    return frames;
  };
  // A run from a key frame at or before frame last, one frame after another.
  auto fromAKeyFrame = [&](const std::vector<std::pair<int, bool>>& frames, int last) {
    if (frames.empty() || frames[0].first < 0 || !keyFrame[frames[0].first] || frames[0].first > last)
      return false;
    for (size_t i = 1; i < frames.size(); ++i)
      if (frames[i].first != frames[i - 1].first + 1) return false;
    return true;
  };

  HWND slots[5];
  for (auto& slot : slots) slot = CFrameSlot::CreateHeadless(160, 120);
  slots[4]->SetVisible(false);
  CLoggedDecoder decoder;
  CWaveBox wave;
  CE2WMediaPlayer p;
  p.SetDecoder(&decoder);
  p.SetAudio(&wave);
  p.SetChannelFps(kFps, kFps, kFps, kFps);
  p.SetTotalFrames(result.nFramesPerChannel);
  p.SetDurationMs(static_cast<int>(result.nDurationMs));
  ASSERT_TRUE(p.Start(slots[0], slots[1], slots[2], slots[3], slots[4]));
  ASSERT_TRUE(p.OpenFile(o.strOutput.c_str()));
  auto taken = [&] { return p.GetMediaSync().GetFrameCount(4); };
  auto waitFor = [](const std::function<bool()>& done, int ms) {
    for (int i = 0; i < testtime::ScaledMs(ms) / 10 && !done(); ++i) Sleep(10);
    return done();
  };

  // Past the second key frame, paused.
  ASSERT_TRUE(waitFor([&] { return taken() >= kFps + 5; }, 10000));
  p.Pause();
  EXPECT_GT(decoder.Calls(0).size(), 0u);
  EXPECT_EQ(0u, decoder.Calls(4).size()) << "channel 5 decoded while its window is hidden";
  const uint64_t drawsBefore = slots[4]->GetDrawCount();
  slots[4]->SetVisible(true);
  // The paused frame is the last the channel took.
  auto showsThePausedFrame = [&] {
    const auto frames = given(decoder, 0);
    const int paused = taken() - 1;
    return slots[4]->GetDrawCount() > drawsBefore && !frames.empty() && frames.back().first == paused &&
           frames.back().second && CanvasHash(slots[4]) == picture[paused];
  };
  EXPECT_TRUE(waitFor(showsThePausedFrame, 5000))
      << "the paused frame " << taken() - 1 << " is not in the window";
  EXPECT_EQ(E2W_PLAY_STOPPED, p.GetPlayFlag()) << "still paused";
  const auto caughtUp = given(decoder, 0);
  EXPECT_TRUE(fromAKeyFrame(caughtUp, taken() - 1)) << "decoded from the last key frame on";
  EXPECT_LE(caughtUp.size(), static_cast<size_t>(kFps)) << "no more than a key frame's group";

  // Hidden again while playing, past the next key frame, then shown.
  slots[4]->SetVisible(false);
  const size_t decodedBefore = decoder.Calls(4).size();
  const int playedFrom = taken();
  p.Play();
  ASSERT_TRUE(waitFor([&] { return taken() >= playedFrom + kFps + 3; }, 10000));
  EXPECT_EQ(decodedBefore, decoder.Calls(4).size()) << "channel 5 decoded while its window is hidden";
  slots[4]->SetVisible(true);
  const int shownAt = taken();
  ASSERT_TRUE(waitFor([&] { return given(decoder, decodedBefore).size() >= 2; }, 5000));
  EXPECT_TRUE(fromAKeyFrame(given(decoder, decodedBefore), shownAt - 1))
      << "shown while playing, the channel goes on from the last key frame";
  p.StopThreads();
}

}  // namespace
