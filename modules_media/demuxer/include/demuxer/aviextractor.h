// Reader of RIFF AVI recordings (stream 0 video "00dc", stream 1 PCM audio
// "01wb", stream 2 text "02tx", an "idx1" index), directly or through a
// reader thread and a bounded queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "demuxer/mediaparser.h"
#include "demuxer/threadqueue.h"
#include "platform/threads.h"

// The reader's buffer, the index limit and the queue capacity.
constexpr int32_t kAviReadBufferSize = 2097152;

typedef void (*AviTextCallback)(void* pUser, const char* szText);
typedef void (*AviGSensorCallback)(void* pUser, int nX, int nY, int nZ);

// The first index from i whose entry carries the key-frame mark (negative),
// else the last index (-1 for an empty table).
int FindNextKeyFrame(const COrbArrBase<int32_t>& arrTable, int i);

class CAVIExtractor : public VMediaParser {
 public:
  CAVIExtractor();
  virtual ~CAVIExtractor();
  CAVIExtractor(const CAVIExtractor&) = delete;
  CAVIExtractor& operator=(const CAVIExtractor&) = delete;

  bool Start() override;
  void Stop() override;
  // The media list's size, 0 on failure.
  int64_t Open(const char* szPath, tMediaIndexInfo* pInfo) override;
  void Close() override;
  // pData must hold kAviReadBufferSize bytes. 0: video of stream 0, 1: other
  // video, 3: audio, 4: text, 6: anything else or a failed read.
  int32_t ReadChunkKind(uint8_t* pHeader, uint8_t* pData) override;
  // *pnSize: the buffer's size in, the chunk's size out. The chunk's file
  // position, or -1.
  int64_t ReadChunk(uint8_t* pHeader, uint8_t* pData, int64_t* pnSize) override;
  bool LoadIndex(const char* szPath, tMediaIndexInfo* pInfo) override;
  tMediaVideoSize GetVideoSize(int nStream) override;
  int GetFps(int nStream) override;
  void GetAudioFormat(int* pnBits, int* pnRate) override;
  int64_t Read(void* pBuffer, int64_t n) override;
  int Seek(int64_t nOffset, int nOrigin) override;
  int64_t Tell() override;
  int GetTotalFrames() override;
  int SeekToSeconds(int nSeconds) override;

  int64_t ReadChunkDirect(uint8_t* pHeader, uint8_t* pData, int64_t* pnSize);
  void ParseTextRecords(const uint8_t* pData, int64_t nLength);

  // Reads only the first bytes of video chunks and skips audio ones.
  void SetSkipFlag(bool bSkip) { m_bSkip = bSkip; }
  // Reads through a thread of its own; set before Start.
  void SetThreaded(bool bThreaded) { m_bThreaded = bThreaded; }
  void SetTextCallback(AviTextCallback pfn, void* pUser);
  void SetGSensorCallback(AviGSensorCallback pfn, void* pUser);

 private:
  struct tVideoStream {
    int nWidth = 0;
    int nHeight = 0;
    int nFps = 0;
  };

  // Reads the headers up to the media list; bReport prints why a file is refused.
  bool ParseHeaders(FILE* pFile, bool bReport, int64_t* pnMovieType, int64_t* pnMovieSize,
                    int64_t* pnFileSize);
  bool ParseListItem(FILE* pFile, int64_t nEnd);
  bool ParseStreamList(FILE* pFile, int64_t nEnd);
  void WaitReaderPause();
  bool ReaderStep();
  static bool AviReaderThreadProc(void* pArg);

  CSync m_syncFile{"none"};
  FILE* m_pFile = nullptr;
  int64_t m_nFileSize = 0;
  uint8_t m_mainHeader[56] = {};
  uint8_t m_streamHeader[56] = {};
  uint8_t m_bitmapHeader[40] = {};
  uint8_t m_waveHeader[16] = {};
  tVideoStream m_video[2];
  int m_nVideoCount = 0;
  // Set by the caller's thread, read by the reader's.
  std::atomic<bool> m_bSkip{false};
  COrbArrBase<int32_t> m_arrPositions;
  int m_nIndexFps = 0;
  bool m_bThreaded = false;
  CThreadQueue m_queue;
  CSingleThread m_thread;
  CWaitEvent m_eventPause;
  uint8_t* m_pReadBuffer = nullptr;
  std::atomic<bool> m_bReading{false};
  AviTextCallback m_pfnText = nullptr;
  void* m_pTextUser = nullptr;
  AviGSensorCallback m_pfnGSensor = nullptr;
  void* m_pGSensorUser = nullptr;
};
