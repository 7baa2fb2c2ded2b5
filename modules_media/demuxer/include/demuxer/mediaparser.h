// The container interface of the engine's readers.
#pragma once

#include <cstdint>

#include "orblib/orbarray.h"

// What LoadIndex learns from a recording's index.
struct tMediaIndexInfo {
  int nFps[2] = {0, 0};           // frame rates of video streams 0 and 1
  int nVideo0Chunks = 0;          // video chunks of stream 0
  int nOtherVideoChunks = 0;      // video chunks of the other streams
  COrbArrBase<int32_t> arrPositions;  // stream 0's chunk positions; high bit = key frame
};

struct tMediaVideoSize {
  int nWidth = 0;
  int nHeight = 0;
};

// Seventeen operations in a fixed order; 7 and 16 have defaults. A parser is
// never deleted through this interface.
class VMediaParser {
 public:
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual int64_t Open(const char* szPath, tMediaIndexInfo* pInfo) = 0;
  virtual void Close() = 0;
  virtual int32_t ReadChunkKind(uint8_t* pHeader, uint8_t* pData) = 0;
  virtual int64_t ReadChunk(uint8_t* pHeader, uint8_t* pData, int64_t* pnSize) = 0;
  virtual bool LoadIndex(const char* szPath, tMediaIndexInfo* pInfo) = 0;
  virtual void Option7(int) {}
  virtual tMediaVideoSize GetVideoSize(int nStream) = 0;
  virtual int GetFps(int nStream) = 0;
  virtual void GetAudioFormat(int* pnBits, int* pnRate) = 0;
  virtual int64_t Read(void* pBuffer, int64_t n) = 0;
  virtual int Seek(int64_t nOffset, int nOrigin) = 0;
  virtual int64_t Tell() = 0;
  virtual int GetTotalFrames() = 0;
  virtual int SeekToSeconds(int nSeconds) = 0;
  virtual int Option16() { return 0; }

 protected:
  ~VMediaParser() = default;
};
