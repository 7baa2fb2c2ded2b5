// The main dialog's handling of the player's data records and events, kept
// free of any window so it can run and be tested without a display. The
// dialog owns one and registers its two static callbacks with the player.
#pragma once

#include <atomic>
#include <functional>

#include "platform/win32.h"
#include "platform/winmsg.h"
#include "textdata.h"

class CVistrelRecords {
 public:
  // How the dialog posts a message to itself from any thread.
  typedef std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> PostFunc;

  CVistrelRecords();

  void SetPostMessage(PostFunc post) { m_post = std::move(post); }
  CTextData& GetTextData() { return m_textData; }

  // A data record from the player's data thread; time in ms. Returns 0.
  int OnTextData(const char* text, int length, int timeMs);
  // End of a recording (event 1) becomes WM_PLAYBACK_END.
  void OnPlayerEvent(int event, int a, int b);

  // 71 zero G-sensor samples; a new recording keeps its first sample again.
  void ResetSensorData();
  // Empties the GPS list (done next to every ResetSensorData).
  void ResetGpsData();
  // Picks 60 evenly spaced samples into the 3 x 60 table; returns 60, or the
  // table size when it is below 60 (then nothing changes).
  int ResampleSensorData();
  int GetResampled(int axis, int i) const { return m_nResampled[axis][i]; }

  static int TextDataCallback(void* user, char* text, int length, int time);
  static void PlayerEventCallback(void* user, int event, int a, int b);

 private:
  CTextData m_textData;
  std::atomic<int> m_nLastSensorSecond;
  PostFunc m_post;
  int m_nResampled[3][60];
};
