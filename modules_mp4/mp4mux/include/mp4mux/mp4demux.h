// MP4 reader: walks the box tree through a read callback, collects each
// track's sample tables and decoder configuration and the file's text tags,
// and gives the file position and size of any sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads count bytes at the file offset into buffer; 0 on success.
typedef int32_t (*Mp4ReadCallback)(uint64_t offset, void* buffer, int32_t count, void* token);

struct Mp4ChunkMapEntry {
  uint32_t firstChunk;  // 1-based
  uint32_t samplesPerChunk;
};

struct Mp4DemuxTrack {
  uint32_t sampleCount = 0;
  std::vector<uint8_t> dsi;  // decoder configuration
  uint32_t objectType = 0;
  uint32_t handlerType = 0;
  uint32_t durationHi = 0, durationLo = 0;
  uint32_t timeScale = 0;
  uint32_t avgBitrate = 0;
  char language[4] = {0, 0, 0, 0};
  uint32_t streamType = 0;
  uint32_t channelsOrWidth = 0;
  uint32_t sampleRateOrHeight = 0;
  // Sizes of the samples, or empty with constantSize when all are equal.
  std::vector<uint32_t> sampleSizes;
  uint32_t constantSize = 0;
  std::vector<Mp4ChunkMapEntry> chunkMap;
  std::vector<uint64_t> chunkOffsets;
  // Per sample, at most sampleCount entries.
  std::vector<uint32_t> timestamps;
  std::vector<uint32_t> durations;
  // Time-to-sample runs (count, delta) as read; expanded after the walk.
  std::vector<uint32_t> timeRuns;
};

struct Mp4Demux {
  uint64_t readPos = 0;
  uint64_t fileSize = 0;
  std::vector<Mp4DemuxTrack> tracks;
  Mp4ReadCallback read = nullptr;
  void* token = nullptr;
  int32_t trackCount = 0;
  uint32_t durationHi = 0, durationLo = 0;
  uint32_t timeScale = 0;
  // Text tags; set[] tells which ones the file carried.
  std::string title, artist, album, year, comment, genre;
  bool hasTag[6] = {false, false, false, false, false, false};
};

// 1 when at least one track was found, else 0 (and everything is freed).
int Mp4DemuxOpen(Mp4Demux* reader, Mp4ReadCallback read, void* token, uint64_t fileSize);
// File offset and size of a sample; offset 0 and size 0 when no chunk holds it.
uint64_t Mp4DemuxFrameOffset(const Mp4Demux* reader, int track, uint32_t sample, uint32_t* bytes,
                             uint32_t* timestamp, uint32_t* duration);
// The n-th SPS / PPS of an avcC track (pointing into its decoder
// configuration), or none.
const uint8_t* Mp4DemuxReadSps(const Mp4Demux* reader, int track, int n, int* bytes);
const uint8_t* Mp4DemuxReadPps(const Mp4Demux* reader, int track, int n, int* bytes);
void Mp4DemuxClose(Mp4Demux* reader);
