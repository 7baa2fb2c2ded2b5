#include "crc/crccheck.h"

#include <cstdio>
#include <cstring>

#include "platform/align.h"
#include "platform/trace.h"

namespace {

constexpr int kHeaderBytes = 532;
constexpr int kShortHeaderBytes = 408;

bool IsKind(const uint8_t* id, const char* kind) { return id[2] == kind[0] && id[3] == kind[1]; }

int StreamNumber(const uint8_t* id) {
  if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
  return (id[0] - '0') * 10 + (id[1] - '0');
}

}  // namespace

bool IsValidChunkId(const uint8_t* pId) {
  if (std::memcmp(pId, "idx1", 4) == 0) {
    TraceStdout("idx1 ================\n");
    return true;
  }
  int kind = 0;
  if (IsKind(pId, "dc"))
    kind = 1;
  else if (IsKind(pId, "wb"))
    kind = 2;
  else if (IsKind(pId, "tx"))
    kind = 3;
  const int stream = StreamNumber(pId);
  return kind != 0 && stream >= 0 && (kind == stream || kind == stream + 1);
}

void CrcEngineInvoke(VCrcEngine* pEngine) {
  if (pEngine) pEngine->Finish();
}

bool CrcCheckRecording(VMediaParser* pParser, VCrcEngine* pEngine, uint8_t* pBuffer,
                       int64_t nBufferSize, const char* szPath, tCrcCheckResult* pResult,
                       void* pUser, CrcProgressCallback pfnProgress) {
  if (pResult) *pResult = tCrcCheckResult();
  if (!pParser || !pEngine || !pBuffer || nBufferSize <= 0 || !szPath) return false;
  tMediaIndexInfo info;
  pParser->LoadIndex(szPath, &info);

  uint8_t header[kHeaderBytes];
  FILE* f = std::fopen(szPath, "rb");
  const bool bHeader = f && std::fread(header, 1, sizeof header, f) == sizeof header;
  int64_t fileSize = -1;
  if (f && fseeko(f, 0, SEEK_END) == 0) fileSize = ftello(f);
  if (f) std::fclose(f);
  if (!bHeader) return false;
  pEngine->SetHeader(header, std::strstr(szPath, "_D") ? kHeaderBytes : kShortHeaderBytes);

  if (pParser->Open(szPath, nullptr) <= 0) return false;
  const int total = pParser->GetTotalFrames();
  bool bMatched = true, bStopped = false, bGap = false;
  int frames = 0;
  // Where the chunk after the last one read begins (-1 before the first).
  int64_t next = -1;
  uint8_t id[4];
  for (;;) {
    int64_t size = nBufferSize;
    const int64_t pos = pParser->ReadChunk(id, pBuffer, &size);
    if (pos < 0) break;
    if (next >= 0 && pos != next) bGap = true;
    next = pos + 8 + AlignUp(size, 2);
    if (std::memcmp(id, "idx1", 4) == 0) {
      TraceStdout("idx ================\n");
      continue;
    }
    if (IsKind(id, "dc") && StreamNumber(id) == 0) {
      if (pfnProgress && !pfnProgress(pUser, frames, total)) {
        bStopped = true;
        break;
      }
      ++frames;
    }
    if (IsKind(id, "dc") || IsKind(id, "wb") || IsKind(id, "tx")) {
      if (pEngine->CheckChunk(id, pBuffer, size) < 0) {
        TraceStdout("crc error pos = %d, header = %.4s, size = %d\n", int(pos),
                 reinterpret_cast<const char*>(id), int(size));
        bMatched = false;
      }
    }
  }
  // A chunk that could not be read (one larger than the buffer among them)
  // also ends the loop: only a run whose chunks follow one another up to the
  // file's end read everything. The parser's own position cannot tell: a
  // reader thread may be far ahead of the chunks handed out. Fewer bytes than
  // a chunk header after the last chunk still count as the end.
  const bool bAtEnd = !bStopped && !bGap && next >= 0 && fileSize >= 0 && fileSize - next < 8;
  pParser->Close();
  if (pResult) {
    pEngine->GetResult(pResult);
    pResult->nFrames = frames;
    pResult->bOk = bAtEnd && bMatched;
  }
  return bAtEnd && bMatched;
}
