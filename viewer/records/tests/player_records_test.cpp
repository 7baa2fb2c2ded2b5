/*
 * Checks the record layer with no display. It covers RMC sentence parsing into fixes, the time
 * conversion, minute-to-degree conversion, tokenizing and G-sensor byte decoding. It also covers
 * how CVistrelRecords and CTextData store fixes and one sensor sample per second, resample the
 * sensor table and forward player events. The fixture pins TZ to UTC so absolute times come out
 * the same on any machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "playbackrecords.h"
#include "textdata.h"

namespace {

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // tzset makes the new TZ take effect before any time conversion.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

struct GpsCase {
  const char* sentence;
  bool parsed;
  int valid;
  int hour, minute, second, day, month, year;
  double latDeg, lonDeg;
  float speed;
};

TEST_F(RecordsTest, GpsSentences) {
  // Hours read nine more than the sentence's: 000000 gives 9, and 200000 gives 29, not wrapped.
  // Latitude 3733.1234 is 37 + 33.1234/60 = 37.552056666, and S, W or an empty hemisphere negate
  // it. Speed is the sentence's value times 1.852, so 10.0 gives 18.52. Parse returns false when
  // the sentence ends early, V leaves the fix invalid, and the time value passed in is kept in
  // every case.
  const GpsCase cases[] = {
      {"$GPRMC,000000.00,A,3733.1234,N,12658.6789,E,10.0,90.0,010120,,,A*6C\r\n", true, 1, 9, 0, 0, 1,
       1, 20, 37.552056666, 126.977981666, 18.52f},
      {"$GPRMC,123456,A,3733.1234,S,12658.6789,W,0.0,0.0,311299,,,A", true, 1, 21, 34, 56, 31, 12, 99,
       -37.552056666, -126.977981666, 0.0f},
      {"$GPRMC,200000,V,3733.1234,N,12658.6789,E,1.0,0.0,150621", true, 0, 29, 0, 0, 15, 6, 21,
       37.552056666, 126.977981666, 1.852f},
      // An empty hemisphere field negates too.
      {"$GPRMC,010203,A,3733.1234,,12658.6789,,5,0,010120", true, 1, 10, 2, 3, 1, 1, 20, -37.552056666,
       -126.977981666, 9.26f},
      // Short sentences keep what was reached.
      {"$GPRMC,010203,A,3733.1234,N", false, 1, 10, 2, 3, 0, 0, 0, 37.552056666, 0, 0},
      {"$GPRMC", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // A too-short time field reads as far as it goes.
      {"$GPRMC,1,A,0,N,0,E,0,0,0", true, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    CGPSData gps;
    EXPECT_EQ(c.parsed, gps.Parse(c.sentence, 7));
    EXPECT_EQ(c.valid, gps.m_bValid);
    EXPECT_EQ(c.hour, gps.m_nHour);
    EXPECT_EQ(c.minute, gps.m_nMinute);
    EXPECT_EQ(c.second, gps.m_nSecond);
    EXPECT_EQ(c.day, gps.m_nDay);
    EXPECT_EQ(c.month, gps.m_nMonth);
    EXPECT_EQ(c.year, gps.m_nYear);
    EXPECT_NEAR(c.latDeg, gps.GetLatitude(), 1e-6);
    EXPECT_NEAR(c.lonDeg, gps.GetLongitude(), 1e-6);
    EXPECT_FLOAT_EQ(c.speed, gps.GetSpeed());
    EXPECT_EQ(7, gps.m_nTimeValue);
  }
}

TEST_F(RecordsTest, GpsTimeCarriesTheShiftedHourIntoTheNextDay) {
  CGPSData a("$GPRMC,000000.00,A,3733.1234,N,12658.6789,E,10.0,90.0,010120,,,A*6C", 0);
  EXPECT_EQ(1577869200, a.m_nTime);  // 2020-01-01 09:00:00
  CGPSData b("$GPRMC,200000,A,0,N,0,E,0,0,311299", 0);
  EXPECT_EQ(946702800, b.m_nTime);  // 1999-12-31 29:00 -> 2000-01-01 05:00:00
  CGPSData c("$GPRMC,000000,A,0,N,0,E,0,0,010170", 0);
  EXPECT_EQ(9 * 3600, c.m_nTime);  // year 70 is 1970
}

TEST_F(RecordsTest, NmeaToDegreesKeepsTheSign) {
  // Input carries minutes as a fraction over 100: 37.331234 is 37 degrees 33.1234 minutes, giving
  // 37.5520566. A negative input keeps its sign.
  EXPECT_NEAR(37.5520566, NmeaToDegrees(37.331234), 1e-6);
  EXPECT_NEAR(-37.5520566, NmeaToDegrees(-37.331234), 1e-6);
  EXPECT_DOUBLE_EQ(0.0, NmeaToDegrees(0.0));
}

TEST_F(RecordsTest, TokensKeepEmptyFieldsButNotLeadingCommas) {
  // Leading separators are skipped as strtok does, but a later pair of commas yields an empty
  // field.
  char text[] = ",,a,,b";
  char* ctx = nullptr;
  std::vector<std::string> got;
  for (char* t = NmeaNextToken(text, ",", &ctx); t; t = NmeaNextToken(nullptr, ",", &ctx))
    got.push_back(t);
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), got);
}

TEST_F(RecordsTest, SensorSampleAxes) {
  // Each axis is 128 minus its low byte: 0x80 gives 0, 0x00 gives 128 and 0xFF gives -127.
  CGSensorData s(0x80, 0x00, 0xFF, 3);
  EXPECT_EQ(0, s.m_nX);
  EXPECT_EQ(128, s.m_nY);
  EXPECT_EQ(-127, s.m_nZ);
  CGSensorData t(0x1FF, -1, 0x100, 0);  // only the low byte counts
  EXPECT_EQ(-127, t.m_nX);
  EXPECT_EQ(-127, t.m_nY);
  EXPECT_EQ(128, t.m_nZ);
}

TEST_F(RecordsTest, OnTextDataStoresValidFixesInArrivalOrder) {
  CVistrelRecords r;
  r.ResetSensorData();
  // Only $GPRMC passes the six-character prefix check, so $GPGGA and $GNRMC are ignored. The V
  // sentence is dropped as invalid, which leaves seconds 1 and 5.
  const std::string fixes[] = {
      "$GPRMC,000001,A,3733.1234,N,12658.6789,E,1,0,010120",
      "$GPRMC,000002,V,3733.1234,N,12658.6789,E,2,0,010120",  // invalid: not stored
      "$GPGGA,000003,3733.1234,N,12658.6789,E,1,08,0.9,545.4,M,46.9,M,,",
      "$GNRMC,000004,A,3733.1234,N,12658.6789,E,4,0,010120",
      "$GPRMC,000005,A,3733.1234,N,12658.6789,E,5,0,010120",
  };
  for (const auto& f : fixes) r.OnTextData(f.c_str(), static_cast<int>(f.size()), 0);
  std::vector<CGPSData> list = r.GetTextData().GetGpsList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(1, list[0].m_nSecond);
  EXPECT_EQ(5, list[1].m_nSecond);
  CGPSData last;
  ASSERT_TRUE(r.GetTextData().GetLastGps(&last));
  EXPECT_FLOAT_EQ(5 * 1.852f, last.GetSpeed());
  r.ResetGpsData();
  EXPECT_EQ(0, r.GetTextData().GetGpsCount());
  EXPECT_FALSE(r.GetTextData().GetLastGps(&last));
}

TEST_F(RecordsTest, SensorTableKeepsTheFirstSampleOfEachSecond) {
  CVistrelRecords r;
  // The sensor table is empty until the first reset, which makes 71 entries.
  EXPECT_EQ(0, r.GetTextData().GetSensorCount()) << "empty before the first reset";
  r.ResetSensorData();
  ASSERT_EQ(71, r.GetTextData().GetSensorCount());
  const char rec1[] = {'M', 0x70, 0x00, char(0xFF), 0};
  const char rec2[] = {'M', 0x10, 0x10, 0x10, 0};
  // A record at 999 ms falls in second 0 again and is dropped, while 1000 ms starts entry 1. 70000
  // ms is second 70, past the last accepted second of 69. A length of 3 misses an axis.
  struct {
    const char* text;
    int length;
    int time;
    int entry;  // -1: not stored
  } cases[] = {
      {rec1, 4, 0, 0},     {rec2, 4, 999, -1},  {rec2, 4, 1000, 1},  {rec1, 4, 69999, 69},
      {rec2, 4, 70000, -1}, {rec1, 3, 5000, -1}, {rec1, 4, -5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    // Every other entry must keep its X value, so a record can change at most its own entry.
    std::vector<CGSensorData> before = r.GetTextData().GetSensorTable();
    r.OnTextData(c.text, c.length, c.time);
    std::vector<CGSensorData> after = r.GetTextData().GetSensorTable();
    for (int i = 0; i < 71; ++i) {
      if (i == c.entry) {
        EXPECT_EQ(128 - (c.text[1] & 0xFF), after[i].m_nX);
        EXPECT_EQ(128 - (c.text[3] & 0xFF), after[i].m_nZ);
      } else {
        EXPECT_EQ(before[i].m_nX, after[i].m_nX) << "entry " << i;
      }
    }
  }
}

TEST_F(RecordsTest, ResetLetsANewRecordingKeepItsFirstSample) {
  CVistrelRecords r;
  r.ResetSensorData();
  const char rec[] = {'M', 0x00, 0x00, 0x00, 0};
  // 3500 and 3200 ms both fall in second 3. Without the reset clearing the last second, the second
  // record would be dropped.
  r.OnTextData(rec, 4, 3500);
  r.ResetSensorData();
  r.OnTextData(rec, 4, 3200);  // same second as the last sample of the old recording
  CGSensorData s;
  ASSERT_TRUE(r.GetTextData().GetSensor(3, &s));
  EXPECT_EQ(128, s.m_nX);
}

TEST_F(RecordsTest, ResampleNeedsSixtySamples) {
  CVistrelRecords r;
  r.ResetSensorData();
  // After a reset the 71 zero samples yield 60. With 59 samples nothing changes and 59 is
  // returned.
  EXPECT_EQ(60, r.ResampleSensorData());
  EXPECT_EQ(0, r.GetResampled(0, 59));
  r.GetTextData().ResetSensors(59);
  EXPECT_EQ(59, r.ResampleSensorData());
  r.GetTextData().ResetSensors(0);
  for (int i = 0; i < 120; ++i) r.GetTextData().AppendSensor(CGSensorData(i, 0, 0, 0));
  EXPECT_EQ(60, r.ResampleSensorData());
  // 120 samples with X = i give a stride of 2, so slot 59 holds sample 118, decoded as 128 - 118.
  // Y bytes of 0 decode to 128.
  EXPECT_EQ(128 - 118, r.GetResampled(0, 59));
  EXPECT_EQ(128, r.GetResampled(1, 59));
}

TEST_F(RecordsTest, AddLineDispatchesByTheFourthCharacter) {
  CTextData d;
  // The record type is the fourth character, after a three-character prefix. \x01 on X decodes to
  // 127, and the time value 4 is kept.
  d.AddLine("xx:M\x01\x02\x03", 4);
  d.AddLine("xx:$GPRMC,000000,V,0,N,0,E,0,0,010120", 5);  // stored whatever its validity
  d.AddLine("xx:$GPGGA,1", 6);
  d.AddLine("xx:M", 6);  // too short for three axes
  d.AddLine("", 6);
  ASSERT_EQ(1, d.GetSensorCount());
  CGSensorData s;
  ASSERT_TRUE(d.GetSensor(0, &s));
  EXPECT_EQ(127, s.m_nX);
  EXPECT_EQ(4, s.m_nTimeValue);
  EXPECT_EQ(1, d.GetGpsCount());
}

// An axis byte of 0 is a legal value: with the record's length given, a
// G-sensor line holding one is kept; a GPS record needs no terminator.
TEST_F(RecordsTest, AddLineTakesTheRecordsOwnLength) {
  CTextData d;
  const char zeros[] = {'x', 'x', ':', 'M', 0, 5, 0};
  // Length 7 covers the prefix, the type and all three axes, even though two of them are zero
  // bytes; length 6 leaves one axis out.
  d.AddLine(zeros, 7, 7);
  d.AddLine(zeros, 8, 6);  // an axis missing
  const char gps[] = "xx:$GPRMC,000000,A,0,N,0,E,0,0,010120XXXX";
  // sizeof counts the terminator, so 42 - 5 = 37 characters stop just before XXXX.
  d.AddLine(gps, 9, static_cast<int>(sizeof(gps)) - 5);
  ASSERT_EQ(1, d.GetSensorCount());
  CGSensorData s;
  ASSERT_TRUE(d.GetSensor(0, &s));
  EXPECT_EQ(7, s.m_nTimeValue);
  CGSensorData want(0, 5, 0, 7);
  EXPECT_EQ(want.m_nX, s.m_nX);
  EXPECT_EQ(want.m_nY, s.m_nY);
  EXPECT_EQ(want.m_nZ, s.m_nZ);
  EXPECT_EQ(1, d.GetGpsCount());
}

TEST_F(RecordsTest, EndEventPostsPlaybackEndOnce) {
  CVistrelRecords r;
  std::vector<UINT> posted;
  r.SetPostMessage([&](UINT msg, WPARAM, LPARAM) { posted.push_back(msg); });
  // Only event 1 posts, so events 1 and 2 together post one message.
  CVistrelRecords::PlayerEventCallback(&r, 1, 0, 0);
  CVistrelRecords::PlayerEventCallback(&r, 2, 0, 0);
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(2024u, posted[0]);
  const char rec[] = "$GPRMC,000000,A,0,N,0,E,0,0,010120";
  // The text callback forwards to OnTextData and returns its 0, storing the valid fix.
  EXPECT_EQ(0, CVistrelRecords::TextDataCallback(&r, const_cast<char*>(rec), sizeof(rec) - 1, 0));
  EXPECT_EQ(1, r.GetTextData().GetGpsCount());
}

}  // namespace
