// Recording scanner: cuts the camera's media-data area, held in memory, into
// video frames (with their channel), MP3 audio runs and data records.
//
// Each user (the player, the export) owns a CRecScanner; the RecScan* free
// functions work on one default instance for callers that need only one scan.
#pragma once

#include <cstdint>

// Result codes of NextChunk / RecScanNextChunk.
enum eRecScanResult : int {
  RECSCAN_NOT_STARTED = 0,  // no scan started
  RECSCAN_END = 1,          // "moov" met, or the scan reached the file's end
  RECSCAN_NEED_DATA = 2,    // the scan reached the end of the valid data
  RECSCAN_CHUNK = 3,        // a chunk was delivered
  RECSCAN_CHUNK_TOO_BIG = 4 // delivered, but audio > 1000 or data > 200 bytes
};

// Kinds of a delivered chunk.
enum eRecScanKind : int32_t {
  RECSCAN_KIND_VIDEO = 0,
  RECSCAN_KIND_AUDIO = 1,
  RECSCAN_KIND_DATA = 2
};

// Description of a delivered chunk.
struct RecScanChunk {
  int32_t nLength;   // bytes copied into the caller's buffer
  int32_t nKind;     // eRecScanKind
  int32_t nChannel;  // video: length of the frame's 0xFF run (may exceed 4); else 0
  int64_t nNext;     // scan position after this chunk
};

// Silent tag frame laid over the first MP3 frame after a start or a seek:
// FF E3 28 C4, nine zero bytes, "Info", three zero bytes.
extern const uint8_t Mp3InfoHeader[20];

class CRecScanner {
 public:
  CRecScanner() = default;

  // Starts a new scan of pRecording[0, nFileLength) at nStartOffset, with the
  // bytes up to nValidEnd (inclusive) loaded. Clears the mdat size.
  bool Init(const uint8_t* pRecording, int64_t nFileLength, int64_t nStartOffset,
            int64_t nValidEnd);
  // More of the recording is loaded: the last valid byte is now nOffset
  // (never past the file's last byte).
  bool SetEnd(int64_t nOffset);
  // Restarts the scan at nOffset (kept before the end of the valid data),
  // keeping the recording, the valid end and the mdat size.
  bool Seek(int64_t nOffset);
  // Finds the next chunk, copies at most nCapacity bytes of it to pBuffer and
  // describes it in *pChunk. Returns an eRecScanResult.
  int NextChunk(uint8_t* pBuffer, int32_t nCapacity, RecScanChunk* pChunk);
  // Size field of the last "mdat" box met (0 when none).
  uint32_t GetMdatSize() const { return m_nMdatSize; }

  bool IsStarted() const { return m_bStarted; }
  int64_t GetScanPos() const { return m_nScanPos; }
  int64_t GetFileLength() const { return m_nFileLength; }
  int64_t GetValidEnd() const { return m_nValidEnd; }

  // Offset of the first 00 00 00 at or after 70 % of the frame (the filler
  // unit that closes it); nLength when there is none.
  static int32_t FindStartCode(const uint8_t* pFrame, int32_t nLength);
  // Overwrites the first MP3 frame (FF E3 at 0 .. nLength - 21) with
  // Mp3InfoHeader; true when it patched.
  static bool PatchMp3Info(uint8_t* pAudio, int32_t nLength);

 private:
  enum class eState { None, Video, Audio };

  void _Restart(int64_t nOffset);

  const uint8_t* m_pRecording = nullptr;
  int64_t m_nFileLength = 0;
  int64_t m_nStartOffset = 0;
  int64_t m_nValidEnd = -1;
  bool m_bStarted = false;
  bool m_bPatchPending = false;
  bool m_bInMedia = false;
  bool m_bEnded = false;
  int64_t m_nScanPos = 0;
  uint32_t m_nMdatSize = 0;
};

// The process's default scanner, used by the free functions below.
CRecScanner& RecScanDefault();

bool RecScanInit(const uint8_t* pRecording, int64_t nFileLength, int64_t nStartOffset,
                 int64_t nValidEnd);
bool RecScanSetEnd(int64_t nOffset);
bool RecScanSeek(int64_t nOffset);
int RecScanNextChunk(uint8_t* pBuffer, int32_t nCapacity, RecScanChunk* pChunk);
uint32_t RecScanGetMdatSize();
int32_t RecScanFindStartCode(const uint8_t* pFrame, int32_t nLength);
bool RecScanPatchMp3Info(uint8_t* pAudio, int32_t nLength);
