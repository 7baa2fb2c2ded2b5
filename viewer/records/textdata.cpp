/*
 * Turns the viewer's data records into GPS readings and G-sensor samples, and keeps them in a
 * locked store. CTextData::AddLine picks the record kind by the byte at index 3. A sensor record
 * becomes a CGSensorData built from its three axis bytes. An RMC sentence goes through
 * CGPSData::Parse, which splits it with NmeaNextToken, reads ten fields and ends with MakeTime.
 * Every CTextData method holds m_sync for its whole body, so one writing thread and reading
 * threads can share the two lists, and readers receive copies.
 */
#include "textdata.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/trace.h"

// The integer part gives whole degrees and the fraction holds minutes/100. Example: 3733.5 passed
// as 37.335 gives 37 + 0.335*100/60 = 37.5583. trunc keeps the sign, so -37.335 gives -37.5583.
double NmeaToDegrees(double x) {
  double d = std::trunc(x);
  return d + (x - d) * 100.0 / 60.0;
}

char* NmeaNextToken(char* text, const char* delimiters, char** context) {
  char* p = text;
  if (p) {
    p += std::strspn(p, delimiters);
  } else {
    p = *context;
  }
  if (!p || *p == '\0') {
    *context = nullptr;
    return nullptr;
  }
  char* end = p + std::strcspn(p, delimiters);
  // When a token runs to the end of the text, context is left on the terminating zero, so the next
  // call returns null. A trailing delimiter therefore yields no final empty token: "a,b," gives a,
  // then b, then null.
  if (*end != '\0') {
    *end = '\0';
    *context = end + 1;
  } else {
    *context = end;  // the next call finds no text left
  }
  return p;
}

namespace {

// atoi of at most two characters of s, stopping at its end.
int TwoDigits(const char* s, size_t from) {
  size_t len = std::strlen(s);
  // An offset at or past the end gives 0, and a second character is read only if it exists. So for
  // "12", offset 4 gives 0 and offset 1 gives 2.
  if (from >= len) return 0;
  char piece[3] = {s[from], from + 1 < len ? s[from + 1] : '\0', '\0'};
  return std::atoi(piece);
}

}  // namespace

CGPSData::CGPSData()
    : m_nYear(0),
      m_nMonth(0),
      m_nDay(0),
      m_nHour(0),
      m_nMinute(0),
      m_nSecond(0),
      m_bValid(0),
      m_dLatitude(0),
      m_dLongitude(0),
      m_fSpeed(0),
      m_dCourse(0),
      m_nTime(0),
      m_nTimeValue(0) {}

// Delegating to the default constructor zeroes every field first, so a sentence that fails to
// parse leaves zeros in the fields it never reached.
CGPSData::CGPSData(const char* sentence, int timeValue) : CGPSData() {
  m_nTimeValue = timeValue;
  Parse(sentence, timeValue);
}

bool CGPSData::Parse(const char* sentence, int timeValue) {
  m_nTimeValue = timeValue;
  char work[1024];
  // The sentence is copied because NmeaNextToken writes zeros into its input. A null sentence
  // parses as empty and fails at the first token; a longer one is cut at 1023 bytes.
  std::strncpy(work, sentence ? sentence : "", sizeof(work) - 1);
  work[sizeof(work) - 1] = '\0';

  char* context = nullptr;
  char* token[10];
  for (int i = 0; i < 10; ++i) {
    // Field 0 is everything before the first comma (record prefix and "$GPRMC") and is skipped.
    // Fields 1 to 9 are time, status, latitude, N/S, longitude, E/W, speed, course and the ddmmyy
    // date.
    token[i] = NmeaNextToken(i == 0 ? work : nullptr, ",", &context);
    if (!token[i]) return false;
    switch (i) {
      case 1:
        // hhmmss: "123519" gives hour 12+9 = 21, minute 35 and second 19. Any fraction after the
        // seconds is ignored.
        m_nHour = TwoDigits(token[i], 0) + 9;
        m_nMinute = TwoDigits(token[i], 2);
        m_nSecond = TwoDigits(token[i], 4);
        break;
      case 2:
        m_bValid = token[i][0] == 'A';
        break;
      case 3:
        m_dLatitude = std::atof(token[i]);
        break;
      case 4:
        // Any letter other than N, including an empty field, makes the value negative.
        if (token[i][0] != 'N') m_dLatitude = -m_dLatitude;
        break;
      case 5:
        m_dLongitude = std::atof(token[i]);
        break;
      case 6:
        if (token[i][0] != 'E') m_dLongitude = -m_dLongitude;
        break;
      case 7:
        // Knots times 1.852 gives km/h: 10 knots becomes 18.52.
        m_fSpeed = static_cast<float>(std::atof(token[i]) * 1.852);
        break;
      case 8:
        m_dCourse = static_cast<float>(std::atof(token[i]));
        break;
      case 9:
        m_nDay = TwoDigits(token[i], 0);
        m_nMonth = TwoDigits(token[i], 2);
        m_nYear = TwoDigits(token[i], 4);
        break;
      default:
        break;
    }
  }
  // Reached only with all ten fields, so m_nTime keeps its previous value when parsing stops
  // early.
  m_nTime = MakeTime();
  return true;
}

// Dividing ddmm.mmmm by 100 moves the degrees into the integer part, as NmeaToDegrees expects.
double CGPSData::GetLatitude() const { return NmeaToDegrees(m_dLatitude / 100.0); }

double CGPSData::GetLongitude() const { return NmeaToDegrees(m_dLongitude / 100.0); }

int64_t CGPSData::MakeTime() const {
  struct tm t = {};
  t.tm_sec = m_nSecond;
  t.tm_min = m_nMinute;
  t.tm_hour = m_nHour;
  t.tm_mday = m_nDay;
  t.tm_mon = m_nMonth - 1;
  // Two-digit years map to tm_year 70..169: yy 00 gives (30 % 100) + 70 = 100, and yy 70 gives 0 +
  // 70 = 70, so the years run from 1970 to 2069.
  t.tm_year = (m_nYear + 30) % 100 + 70;
  t.tm_isdst = -1;
  // mktime normalizes out-of-range fields, so an hour of 24 to 32 produced by the +9 shift rolls
  // into the next day. tm_isdst -1 lets mktime decide daylight saving.
  return static_cast<int64_t>(std::mktime(&t));
}

CGSensorData::CGSensorData() : m_nX(0), m_nY(0), m_nZ(0), m_nTimeValue(0) {}

// Masking reads each value as an unsigned byte whatever the sign of char: 0x80 gives 0, 0x00 gives
// 128 and 0xFF gives -127.
CGSensorData::CGSensorData(int a, int b, int c, int timeValue)
    : m_nX(128 - (a & 0xFF)),
      m_nY(128 - (b & 0xFF)),
      m_nZ(128 - (c & 0xFF)),
      m_nTimeValue(timeValue) {}

CTextData::CTextData() : m_sync("none") {}

int CTextData::AddLine(const char* line, int timeValue, int length) {
  if (!line) return 0;
  // Without a length the scan stops at 16 bytes, which is enough for the checks at indexes 3 to 8.
  const size_t len = length >= 0 ? static_cast<size_t>(length) : strnlen(line, 16);
  // The sensor test runs first. The two kinds cannot overlap, since 'M' and '$' differ at index 3.
  if (len >= 7 && line[3] == 'M') {
    AppendSensor(CGSensorData(line[4], line[5], line[6], timeValue));
  } else if (len >= 9 && std::strncmp(line + 3, "$GPRMC", 6) == 0) {
    // A record is not terminated: the sentence is parsed from a copy.
    AppendGps(length >= 0 ? CGPSData(std::string(line, len).c_str(), timeValue) : CGPSData(line, timeValue));
  }
  return 0;
}

void CTextData::AppendGps(const CGPSData& gps) {
  CSyncLock lock(m_sync);
  m_arGps.push_back(gps);
}

void CTextData::ClearGps() {
  CSyncLock lock(m_sync);
  m_arGps.clear();
}

void CTextData::ResetSensors(int count) {
  CSyncLock lock(m_sync);
  m_arSensor.assign(count > 0 ? count : 0, CGSensorData(128, 128, 128, 0));
}

bool CTextData::SetSensor(int index, const CGSensorData& sample) {
  CSyncLock lock(m_sync);
  if (index < 0 || static_cast<size_t>(index) >= m_arSensor.size()) return false;
  m_arSensor[index] = sample;
  return true;
}

void CTextData::AppendSensor(const CGSensorData& sample) {
  CSyncLock lock(m_sync);
  m_arSensor.push_back(sample);
}

int CTextData::GetGpsCount() {
  CSyncLock lock(m_sync);
  return static_cast<int>(m_arGps.size());
}

int CTextData::GetSensorCount() {
  CSyncLock lock(m_sync);
  return static_cast<int>(m_arSensor.size());
}

// out must not be null. It is written only when the method returns true; the same holds for
// GetSensor.
bool CTextData::GetLastGps(CGPSData* out) {
  CSyncLock lock(m_sync);
  if (m_arGps.empty()) return false;
  *out = m_arGps.back();
  return true;
}

bool CTextData::GetSensor(int index, CGSensorData* out) {
  CSyncLock lock(m_sync);
  if (index < 0 || static_cast<size_t>(index) >= m_arSensor.size()) return false;
  *out = m_arSensor[index];
  return true;
}

// The copy is made under the lock, so the caller can iterate it while the data thread keeps
// appending.
std::vector<CGSensorData> CTextData::GetSensorTable() {
  CSyncLock lock(m_sync);
  return m_arSensor;
}

std::vector<CGPSData> CTextData::GetGpsList() {
  CSyncLock lock(m_sync);
  return m_arGps;
}
