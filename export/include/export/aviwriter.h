// RIFF AVI writer: up to three video streams (H.264 or Motion JPEG), one PCM
// audio stream and one text stream, written through a VFileSystem.
#pragma once

#include <cstdint>

#include "export/vfilesystem.h"
#include "orblib/orbarray.h"

class CAVIWriter {
 public:
  // One index entry: stream slot, offset from the "movi" list type, even-rounded size.
  struct _tagData {
    int32_t nSlot;
    int32_t nOffset;
    int32_t nSize;
  };

  enum { kSlotVideo0 = 0, kSlotVideo1 = 1, kSlotVideo2 = 2, kSlotAudio = 3, kSlotText = 4, kSlots = 5 };

  // Takes ownership of the output; without one it makes a CFSNormal.
  explicit CAVIWriter(VFileSystem* pOutput = nullptr);
  virtual ~CAVIWriter();
  CAVIWriter(const CAVIWriter&) = delete;
  CAVIWriter& operator=(const CAVIWriter&) = delete;

  void SetSecondVideo(bool bOn);
  void SetThirdVideo(bool bOn);
  void SetVideoSize(int nStream, int nWidth, int nHeight);
  void SetVideoFps(int nStream, double dFps);

  bool Open(const char* szFileName);
  bool AddData(const void* pData, int nBytes, int nSlot);
  // Writes a chunk body of nRounded bytes: the nBytes of data, then zero padding.
  bool AddDataBody(const void* pData, int nRounded, int nBytes);
  int Close(const void* pExtra, int nExtraBytes);
  int GetHead(void* pBuffer, int* pnBytes);
  void GetTail(void* pBuffer, int* pnBytes);
  // Writes a bare "00dc" chunk header.
  bool WriteVideoChunkHeader(int nBytes);

  int GetHeaderSize() const { return m_nHeaderSize; }

 private:
  struct tStreamSlot {
    char id[4];
    int32_t nBytes;
    int32_t nChunks;
  };

  void SetChunkIds();
  int32_t RiffSize() const;
  void WriteHeaders(VFileSystem* pOut, bool bPlaceholders);
  void WriteIndex(VFileSystem* pOut);
  int VideoStreamCount() const;

  COrbArrBase<_tagData> m_arrIndex;
  int32_t m_nMovieBytes = 0;
  int32_t m_nNextOffset = 4;
  int32_t m_nChunkCount = 0;
  tStreamSlot m_slot[kSlots];
  bool m_bAudio = true;
  bool m_bSecondVideo = false;
  bool m_bThirdVideo = false;
  int32_t m_nHeaderSize = 0;
  int m_nWidth[3] = {0, 720, 0};
  int m_nHeight[3] = {0, 480, 0};
  double m_dFps[3] = {0, 15, 0};
  double m_dFpsOpen[3] = {0, 0, 0};
  bool m_bMjpeg = false;
  int m_nSampleRate = 8000;
  int32_t m_nWordSum = 0;
  bool m_bChecksum = false;
  VFileSystem* m_pOut;
};
