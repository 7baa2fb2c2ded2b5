// Checks the chunks of an AVI recording against a CRC engine.
#pragma once

#include <cstdint>

#include "demuxer/mediaparser.h"

// What a check run found: the engine's values and whether the whole file was
// read with every chunk matching.
struct tCrcCheckResult {
  bool bOk = false;
  int nFrames = 0;
  uint32_t aValues[4] = {};
};

// The checking itself; the program ships no engine.
class VCrcEngine {
 public:
  // The file's first bytes (532, or 408 unless the name holds "_D").
  virtual void SetHeader(const uint8_t* pData, int nLength) = 0;
  // Negative when the chunk does not match.
  virtual int CheckChunk(const uint8_t* pId, const uint8_t* pData, int64_t nSize) = 0;
  virtual void Finish() = 0;
  virtual void GetResult(tCrcCheckResult* pResult) = 0;

 protected:
  ~VCrcEngine() = default;
};

// Called for each video frame of stream 0; returning false stops the run.
typedef bool (*CrcProgressCallback)(void* pUser, int nFrames, int nTotalFrames);

bool CrcCheckRecording(VMediaParser* pParser, VCrcEngine* pEngine, uint8_t* pBuffer,
                       int64_t nBufferSize, const char* szPath, tCrcCheckResult* pResult,
                       void* pUser, CrcProgressCallback pfnProgress);
bool IsValidChunkId(const uint8_t* pId);
void CrcEngineInvoke(VCrcEngine* pEngine);
