// Test-recording generator: encodes H.264 channels and an MP3 track with the
// ffmpeg CLI, lays them out as the camera does (frames tagged with their
// channel, MP3 audio between them, GPS and G-sensor records, a moov with the
// duration) and writes beside the recording the plan of the chunks a scan of
// it must deliver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class eRecGenVariant {
  Normal,
  Crash,            // mdat size 0 and no moov: the camera lost power
  TruncatedFrame,   // the file ends in the middle of a frame
  TruncatedRecord,  // the file ends in the middle of a data record
  Oversize,         // an audio run of 1001 bytes, a record of L = 193, a 0xFF run of 5
  OddLengths,       // record lengths "-12" (no record), "4x5" (4) and "999" (too big)
  VidRate0,         // vid: frame rates written ".0"
  VidRate75,        // vid: frame rates written ".75"
  VidRate5,         // vid: frame rates written ".5"
  VidCount0,        // vid: channel count [0]
  VidCount9,        // vid: channel count [9]
};

struct tRecGenOptions {
  int nChannels = 2;  // 1..5
  int nSeconds = 2;   // whole seconds of video
  int nWidth = 160;
  int nHeight = 96;
  int nFps = 15;      // every channel runs at this rate
  int nKeyInterval = 0;  // frames from one key frame to the next; 0: one a second
  int nNoise = 0;        // 0..100: grain laid over the pictures, for more bytes a frame
  std::string strPreset;  // the encoder's speed preset; empty: its own default
  int nBitrateKbps = 0;   // the video's average bit rate; 0: the encoder's own choice
  bool bAudio = true;
  eRecGenVariant eVariant = eRecGenVariant::Normal;
  std::string strOutput;   // the recording; the plan goes to strOutput + ".plan"
  std::string strWorkDir;  // encoded streams; empty: the output's folder
  std::string strFfmpeg = "ffmpeg";
};

// One chunk a scan must deliver, in order. For a data record the offset and
// length are those of the copy (the payload and the 8 bytes after it, cut at
// the file's end); for a frame or an audio run the item itself.
struct tRecPlanChunk {
  int32_t nKind = 0;     // 0 video, 1 audio, 2 data (as RecScanChunk)
  int32_t nChannel = 0;  // video: the 0xFF run length
  int64_t nOffset = 0;
  int64_t nLength = 0;
  int32_t nResult = 3;   // 3 delivered, 4 delivered but too big for its kind
  int64_t nNext = 0;     // scan position after the chunk
};

struct tRecGenResult {
  std::string strError;                     // empty on success
  std::string strPlan;                      // path of the plan file
  std::vector<std::string> channelStreams;  // the encoded H.264 stream of each channel
  std::string strMp3;                       // the encoded MP3 stream ("" without audio)
  std::vector<tRecPlanChunk> plan;
  int64_t nFileLength = 0;
  uint32_t nMdatSize = 0;      // as written in the mdat header (0 for a crash file)
  int64_t nMdatOffset = 0;     // offset of the mdat box
  int64_t nMoovOffset = -1;    // offset of the moov box, -1 when none
  int nFramesPerChannel = 0;   // frames of each channel written (whole or cut)
  int64_t nDurationMs = 0;     // written into mvhd and every tkhd
};

// Writes the recording and its plan. False with result->strError on failure.
bool RecGenWrite(const tRecGenOptions& options, tRecGenResult* pResult);

// Variant names as the command-line tool takes them ("normal", "crash", ...).
const char* RecGenVariantName(eRecGenVariant eVariant);
bool RecGenVariantFromName(const std::string& strName, eRecGenVariant* pVariant);
std::vector<eRecGenVariant> RecGenAllVariants();

// The plan file: one line per chunk, "kind channel offset length result next";
// lines starting with '#' are comments.
bool RecGenWritePlan(const std::string& strPath, const std::vector<tRecPlanChunk>& plan);
bool RecGenReadPlan(const std::string& strPath, std::vector<tRecPlanChunk>* pPlan);

// The NMEA RMC sentence (talker GP, with its checksum and CR LF) of second
// nSecond of the generated drive.
std::string RecGenRmcSentence(int nSecond);

// Runs a program with its arguments (no shell); true when it exits with 0.
// The program's standard output goes to strStdout when that is not empty.
bool RecGenRun(const std::vector<std::string>& args, const std::string& strStdout = "");
