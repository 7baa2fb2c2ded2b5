// The player engine as the player benchmarks run it: five headless 640x360
// channel windows, the given outputs, its end events counted.
#pragma once

#include <atomic>

#include "decoder.h"
#include "e2wmediaplayer.h"

inline void StartBenchPlayer(CE2WMediaPlayer& player, VMediaDecoder* decoder, VAudio* audio,
                             std::atomic<int>* ends, int fps, int frames, int durationMs) {
  HWND slots[5];
  for (auto& s : slots) s = CFrameSlot::CreateHeadless(640, 360);
  player.SetDecoder(decoder);
  player.SetAudio(audio);
  player.SetEventCallback(ends, [](void* user, int32_t, int32_t, int32_t) {
    ++*static_cast<std::atomic<int>*>(user);
  });
  player.SetChannelFps(fps, fps, fps, fps);
  player.SetTotalFrames(frames);
  player.SetDurationMs(durationMs);
  player.Start(slots[0], slots[1], slots[2], slots[3], slots[4]);
}
