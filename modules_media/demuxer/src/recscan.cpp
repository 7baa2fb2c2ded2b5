// Recording scanner. Every read of the recording goes through CByteView, which
// is bounded by the valid data, so no byte outside the loaded part is touched
// whatever the recording holds.
#include "demuxer/recscan.h"

#include <algorithm>
#include <climits>
#include <cstring>

const uint8_t Mp3InfoHeader[20] = {0xFF, 0xE3, 0x28, 0xC4, 0, 0, 0, 0, 0, 0,
                                   0,    0,    0,    'I',  'n', 'f', 'o', 0, 0, 0};

namespace {

const uint8_t kKeyStart[5] = {0, 0, 0, 1, 0x67};
const uint8_t kPredStart[5] = {0, 0, 0, 1, 0x41};
const uint8_t kFiller[5] = {0, 0, 0, 1, 0x0C};
const uint8_t kMdat[4] = {'m', 'd', 'a', 't'};
const uint8_t kMoov[4] = {'m', 'o', 'o', 'v'};
const char* const kTags[3] = {"DAT00", "SHO00", "GPS00"};

constexpr int64_t kFrameTail = 5;   // bytes after the 0xFF run that belong to the frame
constexpr int64_t kMaxAudio = 1000;
constexpr int64_t kMaxData = 200;

// Bounds-checked view over [0, size) of the recording.
class CByteView {
 public:
  CByteView(const uint8_t* pData, int64_t nSize) : m_pData(pData), m_nSize(pData ? nSize : 0) {}

  int64_t Size() const { return m_nSize; }
  bool Has(int64_t nOff, int64_t nLen) const {
    return nOff >= 0 && nLen >= 0 && nOff <= m_nSize && nLen <= m_nSize - nOff;
  }
  bool Match(int64_t nOff, const void* pMarker, int64_t nLen) const {
    return Has(nOff, nLen) && std::memcmp(m_pData + nOff, pMarker, size_t(nLen)) == 0;
  }
  int At(int64_t nOff) const { return Has(nOff, 1) ? m_pData[nOff] : -1; }
  bool U32BE(int64_t nOff, uint32_t* pValue) const {
    if (!Has(nOff, 4)) return false;
    const uint8_t* p = m_pData + nOff;
    *pValue = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return true;
  }
  // Copies min(nCapacity, nLen) bytes from nOff; the range must lie inside.
  int32_t Copy(int64_t nOff, int64_t nLen, uint8_t* pDst, int32_t nCapacity) const {
    if (!pDst || nCapacity <= 0 || !Has(nOff, nLen)) return 0;
    int32_t n = int32_t(std::min<int64_t>(nLen, nCapacity));
    std::memcpy(pDst, m_pData + nOff, size_t(n));
    return n;
  }
  // First offset in [nFrom, nTo) whose byte is nByte, or nTo.
  int64_t Find(int64_t nFrom, int64_t nTo, uint8_t nByte) const {
    nFrom = std::max<int64_t>(nFrom, 0);
    nTo = std::min(nTo, m_nSize);
    if (nFrom >= nTo) return std::max(nFrom, nTo);
    const void* pHit = std::memchr(m_pData + nFrom, nByte, size_t(nTo - nFrom));
    return pHit ? static_cast<const uint8_t*>(pHit) - m_pData : nTo;
  }
  // First offset in [nFrom, nTo) whose byte is set in the table, or nTo.
  int64_t FindAny(int64_t nFrom, int64_t nTo, const bool* pTable) const {
    nFrom = std::max<int64_t>(nFrom, 0);
    nTo = std::min(nTo, m_nSize);
    while (nFrom < nTo && !pTable[m_pData[nFrom]]) ++nFrom;
    return nFrom;
  }

 private:
  const uint8_t* m_pData;
  int64_t m_nSize;
};

// First bytes of the markers looked for outside a frame.
struct tMarkerStarts {
  bool bIs[256] = {};
  tMarkerStarts() {
    for (uint8_t c : {uint8_t(0), uint8_t('m'), uint8_t('D'), uint8_t('S'), uint8_t('G')})
      bIs[c] = true;
  }
};
const tMarkerStarts g_markerStarts;

// Tag form at nPos: 2 with the two zero bytes in front, 0 without, -1 none.
int TagAt(const CByteView& view, int64_t nPos) {
  int k = view.At(nPos) == 0 ? 2 : 0;
  if (k == 2 && view.At(nPos + 1) != 0) return -1;
  for (const char* pTag : kTags)
    if (view.Match(nPos + k, pTag, 5)) return k;
  return -1;
}

// The record length: three characters read as atoi reads a number (leading
// white space, a sign, then digits up to the first non-digit), never past
// the three.
int ParseLength3(const CByteView& view, int64_t nPos) {
  int i = 0;
  auto ch = [&](int j) { return view.At(nPos + j); };
  while (i < 3 && (ch(i) == ' ' || (ch(i) >= '\t' && ch(i) <= '\r'))) ++i;
  bool bNeg = false;
  if (i < 3 && (ch(i) == '+' || ch(i) == '-')) {
    bNeg = ch(i) == '-';
    ++i;
  }
  int nValue = 0;
  while (i < 3 && ch(i) >= '0' && ch(i) <= '9') {
    nValue = nValue * 10 + (ch(i) - '0');
    ++i;
  }
  return bNeg ? -nValue : nValue;
}

}  // namespace

bool CRecScanner::Init(const uint8_t* pRecording, int64_t nFileLength, int64_t nStartOffset,
                       int64_t nValidEnd) {
  m_pRecording = pRecording;
  m_nFileLength = pRecording ? std::max<int64_t>(nFileLength, 0) : 0;
  SetEnd(nValidEnd);
  m_nMdatSize = 0;
  m_bStarted = true;
  _Restart(nStartOffset);
  return true;
}

bool CRecScanner::SetEnd(int64_t nOffset) {
  // Kept inside [-1, file length - 1], so that neither end + 1 nor end - 1 overflows.
  m_nValidEnd = std::max<int64_t>(std::min(nOffset, m_nFileLength - 1), -1);
  return true;
}

bool CRecScanner::Seek(int64_t nOffset) {
  _Restart(std::min(nOffset, m_nValidEnd - 1));
  return true;
}

void CRecScanner::_Restart(int64_t nOffset) {
  m_nStartOffset = std::max<int64_t>(nOffset, 0);
  m_nScanPos = m_nStartOffset;
  m_bPatchPending = true;
  m_bInMedia = false;
  m_bEnded = false;
}

int CRecScanner::NextChunk(uint8_t* pBuffer, int32_t nCapacity, RecScanChunk* pChunk) {
  RecScanChunk unused;
  if (!pChunk) pChunk = &unused;
  *pChunk = RecScanChunk{0, 0, 0, m_nScanPos};
  if (!m_bStarted) return RECSCAN_NOT_STARTED;
  if (m_bEnded) return RECSCAN_END;

  const int64_t nLimit =
      std::max<int64_t>(0, std::min(m_nFileLength, m_nValidEnd + 1));
  const bool bAtFileEnd = nLimit >= m_nFileLength;
  const CByteView view(m_pRecording, nLimit);

  // The chunk state lives in locals: a call that delivers nothing leaves the
  // scan as it was, and the next call scans again from the last chunk's end.
  eState state = eState::None;
  int64_t nChunkStart = m_nScanPos;
  bool bInMedia = m_bInMedia;

  auto deliver = [&](int64_t nNext) {
    m_nScanPos = nNext;
    m_bInMedia = true;
    pChunk->nNext = nNext;
  };
  // An item runs past the valid data: wait for more, or at the file's end
  // drop it and end the scan.
  auto shortItem = [&]() {
    if (!bAtFileEnd) return int(RECSCAN_NEED_DATA);
    m_bEnded = true;
    return int(RECSCAN_END);
  };
  auto deliverAudio = [&](int64_t nEnd) {
    const int64_t nFull = nEnd - nChunkStart;
    const int32_t n = view.Copy(nChunkStart, nFull, pBuffer, nCapacity);
    if (m_bPatchPending && PatchMp3Info(pBuffer, n)) m_bPatchPending = false;
    *pChunk = RecScanChunk{n, RECSCAN_KIND_AUDIO, 0, nEnd};
    deliver(nEnd);
    return int(nFull > kMaxAudio ? RECSCAN_CHUNK_TOO_BIG : RECSCAN_CHUNK);
  };

  int64_t p = m_nScanPos;
  const int64_t nStop = nLimit - 8;
  while (p < nStop) {
    if (state == eState::Video) {
      // Look for the filler's last byte (0x0C is rarer in slice data than 0x00).
      const int64_t nTail = view.Find(p + 4, nStop + 4, 0x0C);
      if (nTail >= nStop + 4) {
        p = nStop;
        break;
      }
      p = nTail - 4;
      if (!view.Match(p, kFiller, 5)) {
        ++p;
        continue;
      }
      int64_t q = p + 5;
      while (view.At(q) == 0xFF) ++q;
      const int64_t nRun = q - (p + 5);
      const int64_t nEnd = q + kFrameTail;
      if (nEnd > nLimit) return shortItem();
      const int32_t n = view.Copy(nChunkStart, nEnd - nChunkStart, pBuffer, nCapacity);
      *pChunk = RecScanChunk{n, RECSCAN_KIND_VIDEO, int32_t(std::min<int64_t>(nRun, INT32_MAX)),
                             nEnd};
      deliver(nEnd);
      return RECSCAN_CHUNK;
    }

    if (state == eState::Audio || !bInMedia) {
      p = view.FindAny(p, nStop, g_markerStarts.bIs);
      if (p >= nStop) break;
    }

    if (view.Match(p, kKeyStart, 5) || view.Match(p, kPredStart, 5)) {
      if (state == eState::Audio) return deliverAudio(p);
      state = eState::Video;
      nChunkStart = p;
      bInMedia = true;
      ++p;
      continue;
    }

    const int k = TagAt(view, p);
    if (k >= 0) {
      const int64_t nDigits = p + k + 5;
      if (!view.Has(nDigits, 3)) {
        // The audio before the tag is whole whatever the tag turns out to be.
        if (state == eState::Audio && bAtFileEnd) return deliverAudio(p);
        return shortItem();
      }
      const int nLen = ParseLength3(view, nDigits);
      if (nLen >= 0) {
        if (state == eState::Audio) return deliverAudio(p);
        const int64_t nPayload = nDigits + 3;
        const int64_t nEnd = nPayload + nLen;
        int64_t nCopyEnd = nEnd + 8;
        if (nCopyEnd > nLimit) {
          if (!bAtFileEnd || nEnd > nLimit) return shortItem();
          nCopyEnd = nLimit;  // the record is whole; only the bytes after it are cut
        }
        const int64_t nFull = nCopyEnd - nPayload;
        const int32_t n = view.Copy(nPayload, nFull, pBuffer, nCapacity);
        *pChunk = RecScanChunk{n, RECSCAN_KIND_DATA, 0, nEnd};
        deliver(nEnd);
        return nFull > kMaxData ? RECSCAN_CHUNK_TOO_BIG : RECSCAN_CHUNK;
      }
      // A negative length is no record: the bytes are ordinary bytes.
    }

    if (view.Match(p, kMdat, 4)) {
      uint32_t nSize = 0;
      view.U32BE(p - 4, &nSize);
      m_nMdatSize = nSize;
      bInMedia = true;
      p += 4;
      continue;
    }
    if (view.Match(p, kMoov, 4)) {
      m_bEnded = true;
      m_bInMedia = true;
      return RECSCAN_END;
    }
    if (state == eState::None && bInMedia) {
      state = eState::Audio;
      nChunkStart = p;
    }
    ++p;
  }

  if (p >= m_nFileLength - 8) {
    m_bEnded = true;
    return RECSCAN_END;
  }
  return RECSCAN_NEED_DATA;
}

int32_t CRecScanner::FindStartCode(const uint8_t* pFrame, int32_t nLength) {
  if (!pFrame || nLength < 4) return std::max(nLength, 0);
  for (int64_t i = int64_t(nLength) * 70 / 100; i <= int64_t(nLength) - 4; ++i)
    if (pFrame[i] == 0 && pFrame[i + 1] == 0 && pFrame[i + 2] == 0) return int32_t(i);
  return nLength;
}

bool CRecScanner::PatchMp3Info(uint8_t* pAudio, int32_t nLength) {
  if (!pAudio) return false;
  for (int64_t i = 0; i <= int64_t(nLength) - 21; ++i) {
    if (pAudio[i] == 0xFF && pAudio[i + 1] == 0xE3) {
      std::memcpy(pAudio + i, Mp3InfoHeader, sizeof(Mp3InfoHeader));
      return true;
    }
  }
  return false;
}

CRecScanner& RecScanDefault() {
  static CRecScanner scanner;
  return scanner;
}

bool RecScanInit(const uint8_t* pRecording, int64_t nFileLength, int64_t nStartOffset,
                 int64_t nValidEnd) {
  return RecScanDefault().Init(pRecording, nFileLength, nStartOffset, nValidEnd);
}
bool RecScanSetEnd(int64_t nOffset) { return RecScanDefault().SetEnd(nOffset); }
bool RecScanSeek(int64_t nOffset) { return RecScanDefault().Seek(nOffset); }
int RecScanNextChunk(uint8_t* pBuffer, int32_t nCapacity, RecScanChunk* pChunk) {
  return RecScanDefault().NextChunk(pBuffer, nCapacity, pChunk);
}
uint32_t RecScanGetMdatSize() { return RecScanDefault().GetMdatSize(); }
int32_t RecScanFindStartCode(const uint8_t* pFrame, int32_t nLength) {
  return CRecScanner::FindStartCode(pFrame, nLength);
}
bool RecScanPatchMp3Info(uint8_t* pAudio, int32_t nLength) {
  return CRecScanner::PatchMp3Info(pAudio, nLength);
}
