// The video decoder as the player sees it. Channels are 0 to 4; a window is
// a frame slot (platform/frameslot.h).
#pragma once

#include <cstdint>

#include "platform/frameslot.h"

class VMediaDecoder {
 public:
  virtual bool OpenAll() = 0;
  virtual void CloseAll() = 0;
  // Decodes one H.264 access unit of the channel and, when draw is true,
  // shows the picture in window at the window's size.
  virtual bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length,
                             bool draw) = 0;
  // Shows the channel's last picture again.
  virtual bool Redraw(int32_t channel, HWND window) = 0;
  // Drops the channel's reference pictures (before a key frame after a gap).
  virtual void Flush(int32_t channel) = 0;
  virtual void SetContrast(int32_t channel, int32_t value) {}
  virtual void SetBrightness(int32_t channel, int32_t value) {}
  virtual void SetFlip(int32_t channel, int32_t mode) {}
  virtual bool SaveSnapshot(int32_t channel, const char* path) { return false; }
  // Forgets the channel's last picture (a new recording is opened): a redraw
  // then shows black and a snapshot writes nothing.
  virtual void DropPicture(int32_t channel) {}

 protected:
  // Decoders are owned and destroyed through their own type.
  ~VMediaDecoder() = default;
};
