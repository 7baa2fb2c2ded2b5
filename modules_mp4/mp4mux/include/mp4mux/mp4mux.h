// MP4 muxer: writes an MP4 file through a caller's write callback. Samples go
// straight to the callback; the index (moov) is written at close.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes count bytes at the file offset; 0 on success, any other value is an
// error that the muxer operation returns unchanged.
typedef int32_t (*Mp4WriteCallback)(uint64_t offset, const void* data, int32_t count, void* token);

enum {
  MP4_OK = 0,
  MP4_ERR_ARGS = -1,
  MP4_ERR_NOMEM = -2,
  MP4_ERR_DSI_SET = -4,
};

enum {
  MP4_OBJ_AVC = 0x21,
  MP4_OBJ_HEVC = 0x23,
  MP4_OBJ_AAC = 0x40,
  MP4_OBJ_MP3 = 0x69,
};

enum {
  MP4_MEDIA_AUDIO = 0,
  MP4_MEDIA_VIDEO = 1,
  MP4_MEDIA_PRIVATE = 2,
};

enum {
  MP4_SAMPLE_PLAIN = 0,     // an ordinary sample
  MP4_SAMPLE_SYNC = 1,      // a random-access (sync) sample
  MP4_SAMPLE_CONTINUE = 2,  // more bytes of the track's previous sample
};

// A growing byte table.
struct Mp4ByteVec {
  uint8_t* data;
  size_t used;
  size_t capacity;
};

struct Mp4TrackDesc {
  uint32_t objectType;     // MP4_OBJ_*
  char language[4];        // ISO 639-2 code and a NUL ("und")
  int32_t mediaKind;       // MP4_MEDIA_*
  uint32_t timeScale;      // ticks per second
  uint32_t defaultDuration;  // used for samples put with duration 0
  int32_t width;           // video width, or the channel count of an audio track
  int32_t height;          // video height
};

struct Mp4SampleRec {
  uint64_t size;
  uint64_t offset;        // file position of the sample's first byte
  uint32_t duration;      // time-scale ticks
  uint32_t randomAccess;  // 1 for a sync sample
};
static_assert(sizeof(Mp4SampleRec) == 24, "sample records are 24 bytes");

struct Mp4Track {
  Mp4TrackDesc desc;
  Mp4ByteVec samples;  // Mp4SampleRec entries
  Mp4ByteVec pending;  // bytes of the samples kept back (sequential and fragmented modes)
  size_t held;         // how many samples (the last ones of the table) pending holds
  Mp4ByteVec sps;      // SPS list, or the decoder configuration of an audio/private track
  Mp4ByteVec pps;
  Mp4ByteVec vps;
};

struct Mp4Mux {
  Mp4ByteVec tracks;  // Mp4Track records; a track's number is its index
  uint64_t writePos;
  Mp4WriteCallback write;
  void* token;
  char* comment;
  int sequential;  // 1 in sequential and in fragmented mode
  int fragmented;
  int32_t fragmentCount;
  int indexWritten;  // fragmented mode: the index went out with the first sample
};

struct Mp4H26xWriter;

Mp4Mux* Mp4MuxOpen(int sequential, int fragmented, void* token, Mp4WriteCallback write);
int Mp4MuxAddTrack(Mp4Mux* mux, const Mp4TrackDesc* desc);
int Mp4MuxPutSample(Mp4Mux* mux, int track, const void* data, int32_t count, uint32_t duration,
                    int kind);
int Mp4MuxSetSps(Mp4Mux* mux, int track, const void* data, int32_t count);
int Mp4MuxSetPps(Mp4Mux* mux, int track, const void* data, int32_t count);
int Mp4MuxSetVps(Mp4Mux* mux, int track, const void* data, int32_t count);
int Mp4MuxSetDsi(Mp4Mux* mux, int track, const void* data, int32_t count);
int Mp4MuxSetTextComment(Mp4Mux* mux, const char* text);
int Mp4MuxClose(Mp4Mux* mux);

// Adds the audio track (MP3, or AAC when aac is set) and stores its number in
// the writer record.
int Mp4AudioWriteInit(Mp4H26xWriter* writer, Mp4Mux* mux, int aac);

// Byte table helpers, shared with the stream writer.
void Mp4VecInit(Mp4ByteVec* v, size_t capacity);
bool Mp4VecAppend(Mp4ByteVec* v, const void* data, size_t n);
void Mp4VecReset(Mp4ByteVec* v);

// Picture size from an SPS (NAL header included, escapes in place); false
// when it cannot be parsed.
bool Mp4H264SpsSize(const uint8_t* sps, size_t n, int32_t* width, int32_t* height);
bool Mp4H265SpsSize(const uint8_t* sps, size_t n, int32_t* width, int32_t* height);
