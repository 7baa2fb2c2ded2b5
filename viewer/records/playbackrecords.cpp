/*
 * Turns the player's data records into the text-data store and its end event into a posted
 * message. A $GPRMC sentence becomes a fix that is stored only when valid. A record starting with
 * M becomes a G-sensor sample, and only the first sample of each second is kept.
 * m_nLastSensorSecond tracks that second and is cleared by ResetSensorData. The static callbacks
 * cast the user pointer back to the object and forward to it.
 */
#include "playbackrecords.h"

#include <cstring>

#include "platform/trace.h"

CVistrelRecords::CVistrelRecords() : m_nLastSensorSecond(-1), m_nResampled{} {}

int CVistrelRecords::OnTextData(const char* text, int length, int timeMs) {
  if (!text || length <= 0) return 0;
  if (std::strncmp(text, "$GPRMC", 6) == 0) {
    CGPSData gps(text, 0);
    if (gps.IsValid()) {
      m_textData.AppendGps(gps);
    } else {
      TRACE("GPS not vailed\n");
    }
  } else if (text[0] == 'M') {
    // The three axis bytes may be zero, so only the length tells a short record.
    if (length < 4) return 0;
    int s = timeMs / 1000;
    // The highest accepted second is two below kSensorSeconds. With 71 entries that is 69, so
    // 69999 ms lands in entry 69 and 70000 ms is dropped.
    if (s < 0 || s >= CTextData::kSensorSeconds - 1 || s == m_nLastSensorSecond) return 0;
    m_nLastSensorSecond = s;
    m_textData.SetSensor(s, CGSensorData(text[1], text[2], text[3], 0));
  }
  return 0;
}

void CVistrelRecords::OnPlayerEvent(int event, int a, int b) {
  if (event == 1 && m_post) m_post(WM_PLAYBACK_END, 0, 0);
  Sleep(5);
}

void CVistrelRecords::ResetSensorData() {
  m_textData.ResetSensors(CTextData::kSensorSeconds);
  m_nLastSensorSecond = -1;
}

void CVistrelRecords::ResetGpsData() { m_textData.ClearGps(); }

int CVistrelRecords::ResampleSensorData() {
  std::vector<CGSensorData> table = m_textData.GetSensorTable();
  int n = static_cast<int>(table.size());
  if (n < 60) return n;
  // The stride is the whole quotient, so 120 samples take entries 0, 2, … 118, and 71 samples take
  // the first 60.
  int a = n / 60;
  for (int i = 0; i < 60; ++i) {
    m_nResampled[0][i] = table[a * i].m_nX;
    m_nResampled[1][i] = table[a * i].m_nY;
    m_nResampled[2][i] = table[a * i].m_nZ;
  }
  return 60;
}

int CVistrelRecords::TextDataCallback(void* user, char* text, int length, int time) {
  return static_cast<CVistrelRecords*>(user)->OnTextData(text, length, time);
}

void CVistrelRecords::PlayerEventCallback(void* user, int event, int a, int b) {
  static_cast<CVistrelRecords*>(user)->OnPlayerEvent(event, a, b);
}
