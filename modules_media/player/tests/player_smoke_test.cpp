// A smoke run with the real decoder and sound output: H.264 drawn into
// headless frame slots, MP3 played through SDL's dummy driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "decoder.h"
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

}  // namespace
