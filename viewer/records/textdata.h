// GPS fixes and G-sensor samples taken from a recording's data records, and
// the store the main dialog keeps them in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/threads.h"

// Decimal degrees from an NMEA ddmm.mmmm value already divided by 100.
double NmeaToDegrees(double x);

// Splits text at any of the delimiters, as strtok does except that only the
// first call (text not null) skips leading delimiters: an empty field gives an
// empty token. The delimiter ending a token is overwritten with a zero.
// *context carries the continuation between calls (one per parse).
char* NmeaNextToken(char* text, const char* delimiters, char** context);

// One fix of an NMEA RMC sentence of talker GP.
class CGPSData {
 public:
  CGPSData();
  CGPSData(const char* sentence, int timeValue);
  CGPSData(const CGPSData&) = default;
  CGPSData& operator=(const CGPSData&) = default;

  // Fills the fields from the sentence; false when it has fewer than ten
  // fields (the fields reached stay).
  bool Parse(const char* sentence, int timeValue);
  bool IsValid() const { return m_bValid != 0; }
  double GetLatitude() const;
  double GetLongitude() const;
  float GetSpeed() const { return m_fSpeed; }
  // The 64-bit local time of the fields (hour already shifted).
  int64_t MakeTime() const;

  int m_nYear;
  int m_nMonth;
  int m_nDay;
  int m_nHour;  // UTC hour + 9, not wrapped
  int m_nMinute;
  int m_nSecond;
  int m_bValid;
  double m_dLatitude;   // ddmm.mmmm, negative south
  double m_dLongitude;  // dddmm.mmmm, negative west
  float m_fSpeed;       // km/h
  double m_dCourse;
  int64_t m_nTime;
  int m_nTimeValue;
};

// One G-sensor sample: each axis is 128 minus the raw byte.
class CGSensorData {
 public:
  CGSensorData();
  CGSensorData(int a, int b, int c, int timeValue);
  CGSensorData(const CGSensorData&) = default;
  CGSensorData& operator=(const CGSensorData&) = default;

  int m_nX;
  int m_nY;
  int m_nZ;
  int m_nTimeValue;
};

// The dialog's record store. The player's data thread writes it and the
// window thread reads it: every access goes through its lock, and readers get
// whole records by copy.
class CTextData {
 public:
  static constexpr int kSensorSeconds = 71;

  CTextData();

  // Alternative dispatcher: 'M' at index 3 adds a G-sensor sample, "$GPRMC" at
  // index 3 a GPS fix (valid or not). Returns 0. length is the record's byte
  // count (its axis bytes may be 0); -1 takes the line as text ending at its
  // first zero byte.
  int AddLine(const char* line, int timeValue, int length = -1);

  void AppendGps(const CGPSData& gps);
  void ClearGps();
  // Replaces the G-sensor table by count zero samples.
  void ResetSensors(int count);
  // Overwrites entry index; false when it is outside the table.
  bool SetSensor(int index, const CGSensorData& sample);
  void AppendSensor(const CGSensorData& sample);

  int GetGpsCount();
  int GetSensorCount();
  // The latest fix of the GPS list; false when it is empty.
  bool GetLastGps(CGPSData* out);
  bool GetSensor(int index, CGSensorData* out);
  std::vector<CGSensorData> GetSensorTable();
  std::vector<CGPSData> GetGpsList();

 private:
  CSync m_sync;
  std::vector<CGSensorData> m_arSensor;
  std::vector<CGPSData> m_arGps;
};
