/*
 * Builds an AVI file in three passes. Open writes the RIFF head, the header list and the movie
 * list head with placeholder sizes. Each AddData call appends one chunk, counts bytes and chunks
 * per stream slot, and records an index entry. Close writes the idx1 index, seeks back to the
 * start and rewrites the same headers with the final counts. Both header passes have the same
 * length, so the second overwrites exactly the bytes the first reserved. Chunk ids and the header
 * size depend on the extra-video switches, so those must be set before Open; GetHead and GetTail
 * write the same header and index bytes into caller memory through CMFile.
 */
#include "export/aviwriter.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/align.h"
#include "platform/trace.h"

namespace {

// Little-endian writes into a VFileSystem.
class LeWriter {
 public:
  explicit LeWriter(VFileSystem* out) : m_pOut(out) {}
  // Only the low 16 bits of v are written, low byte first.
  void U16(uint32_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    m_pOut->Write(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    m_pOut->Write(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Fcc(const char* s) { m_pOut->Write(s, 4); }
  // Writes n zero bytes in pieces of at most 32 from one shared zero array; n of zero or less
  // writes nothing.
  void Zeros(int n) {
    static const uint8_t kZero[32] = {};
    while (n > 0) {
      int k = n < 32 ? n : 32;
      m_pOut->Write(kZero, k);
      n -= k;
    }
  }

 private:
  VFileSystem* m_pOut;
};

}  // namespace

CAVIWriter::CAVIWriter(VFileSystem* pOutput) : m_pOut(pOutput ? pOutput : new CFSNormal()) {
  std::memset(m_slot, 0, sizeof m_slot);
  // Video 2 gets its id here because SetChunkIds sets it only when the third stream is on;
  // otherwise "02dc" stays.
  std::memcpy(m_slot[kSlotVideo2].id, "02dc", 4);
  SetChunkIds();
}

CAVIWriter::~CAVIWriter() { delete m_pOut; }

// Numbers the streams in header order (video 0, the enabled extra videos, audio, then text), so
// each two-digit prefix matches the stream's position. A slot whose id is not set here keeps its
// earlier one. Example: third video alone gives video 2 "01dc", audio "02wb" and text "03tx",
// while video 1 keeps "00dc".
void CAVIWriter::SetChunkIds() {
  const char* v1 = nullptr;
  const char* v2 = nullptr;
  const char* audio;
  const char* text;
  if (m_bSecondVideo && m_bThirdVideo) {
    v1 = "01dc", v2 = "02dc", audio = "03wb", text = "04tx";
  } else if (m_bSecondVideo) {
    v1 = "01dc", audio = "02wb", text = "03tx";
  } else if (m_bThirdVideo) {
    v2 = "01dc", audio = "02wb", text = "03tx";
  } else {
    v1 = "00dc", audio = "01wb", text = "02tx";
  }
  std::memcpy(m_slot[kSlotVideo0].id, "00dc", 4);
  if (v1) std::memcpy(m_slot[kSlotVideo1].id, v1, 4);
  if (v2) std::memcpy(m_slot[kSlotVideo2].id, v2, 4);
  std::memcpy(m_slot[kSlotAudio].id, audio, 4);
  std::memcpy(m_slot[kSlotText].id, text, 4);
}

void CAVIWriter::SetSecondVideo(bool bOn) {
  m_bSecondVideo = bOn;
  SetChunkIds();
}

void CAVIWriter::SetThirdVideo(bool bOn) {
  m_bThirdVideo = bOn;
  if (bOn) SetChunkIds();
}

void CAVIWriter::SetVideoSize(int nStream, int nWidth, int nHeight) {
  if (nStream < 0 || nStream > 2) return;
  m_nWidth[nStream] = nWidth;
  m_nHeight[nStream] = nHeight;
}

void CAVIWriter::SetVideoFps(int nStream, double dFps) {
  if (nStream < 0 || nStream > 2) return;
  m_dFps[nStream] = dFps;
}

int CAVIWriter::VideoStreamCount() const { return 1 + (m_bSecondVideo ? 1 : 0) + (m_bThirdVideo ? 1 : 0); }

// The file length less the 8-byte RIFF head. Fixed parts add to 28: "AVI " 4, 4 more for the
// header list, the movie list head 12 and the idx1 head 8. Each chunk adds its 8-byte head plus a
// 16-byte index entry, which gives the 24. Example: header 380, even bodies 30, 4 chunks gives 380
// + 30 + 96 + 28 = 534.
int32_t CAVIWriter::RiffSize() const { return m_nHeaderSize + m_nMovieBytes + 24 * m_nChunkCount + 28; }

void CAVIWriter::WriteHeaders(VFileSystem* pOut, bool bPlaceholders) {
  LeWriter w(pOut);
  w.Fcc("RIFF");
  // Four ASCII bytes hold the field at its final width until Close overwrites them.
  if (bPlaceholders)
    w.Fcc("0000");
  else
    w.I32(RiffSize());
  w.Fcc("AVI ");

  w.Fcc("LIST");
  w.I32(m_nHeaderSize - 4);
  w.Fcc("hdrl");
  w.Fcc("avih");
  w.U32(56);
  w.U32(0);  // microseconds per frame
  w.U32(0);  // maximum bytes per second
  w.U32(0);  // padding granularity
  // The has-index (0x10) and interleaved (0x100) flags of the AVI main header.
  w.U32(0x110);
  // Total frames counts every chunk of every stream, not only video chunks.
  w.I32(m_nChunkCount);
  w.U32(0);
  w.U32(static_cast<uint32_t>(VideoStreamCount() + (m_bAudio ? 1 : 0) + 1));
  w.U32(0);
  w.I32(m_nWidth[0]);
  w.I32(m_nHeight[0]);
  w.Zeros(16);

  const char* codec = m_bMjpeg ? "MJPG" : "AVC1";
  for (int v = 0; v < 3; ++v) {
    if ((v == 1 && !m_bSecondVideo) || (v == 2 && !m_bThirdVideo)) continue;
    const tStreamSlot& s = m_slot[v];
    // A stream with no chunks counts as one, so the division below never divides by zero.
    int32_t chunks = s.nChunks ? s.nChunks : 1;
    w.Fcc("LIST");
    w.U32(116);
    w.Fcc("strl");
    w.Fcc("strh");
    w.U32(56);
    w.Fcc("vids");
    w.Fcc(codec);
    w.U32(0);  // flags
    w.U32(0);  // priority and language
    w.U32(0);  // initial frames
    w.U32(1000);
    // Rate over a scale of 1000 is the frame rate, taken from the copy made at Open; 30 fps writes
    // 30000.
    w.U32(static_cast<uint32_t>(std::lround(m_dFpsOpen[v] * 1000.0)));
    w.U32(0);
    w.I32(chunks);
    // The suggested buffer is the average even-rounded chunk size: 16 bytes over 2 chunks gives 8.
    w.I32(s.nBytes / chunks);
    w.U32(0);  // quality
    w.U32(0);  // sample size
    w.U16(0);
    w.U16(0);
    // Frame rectangle: left and top are zero, right and bottom are the picture size, 16 bits each.
    w.U16(static_cast<uint32_t>(m_nWidth[v]));
    w.U16(static_cast<uint32_t>(m_nHeight[v]));
    w.Fcc("strf");
    w.U32(40);
    w.U32(40);
    w.I32(m_nWidth[v]);
    w.I32(m_nHeight[v]);
    w.U32(0);  // planes and bit count
    w.Fcc(codec);
    w.Zeros(20);
  }

  if (m_bAudio) {
    const tStreamSlot& s = m_slot[kSlotAudio];
    w.Fcc("LIST");
    w.U32(92);
    w.Fcc("strl");
    w.Fcc("strh");
    w.U32(56);
    w.Fcc("auds");
    w.U32(0);  // handler
    w.U32(0);
    w.U32(0);
    w.U32(0);
    // Rate 2 × sample rate over scale 2 gives sample rate samples per second; at 8000 Hz the rate
    // is 16000.
    w.U32(2);
    w.U32(static_cast<uint32_t>(2 * m_nSampleRate));
    w.U32(0);
    // Length counts 2000 samples per audio chunk, whatever the chunk's size; 8 chunks give 16000.
    w.I32(s.nChunks * 2000);
    w.U32(2000);
    w.U32(0);
    w.U32(2);
    w.Zeros(8);
    w.Fcc("strf");
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(static_cast<uint32_t>(m_nSampleRate));
    w.U32(static_cast<uint32_t>(2 * m_nSampleRate));
    w.U16(2);
    w.U16(16);
  }

  {
    const tStreamSlot& s = m_slot[kSlotText];
    int32_t chunks = s.nChunks ? s.nChunks : 1;
    w.Fcc("LIST");
    // 76 = 4 for "strl", 64 for strh and 8 for an empty strf.
    w.U32(76);
    w.Fcc("strl");
    w.Fcc("strh");
    w.U32(56);
    w.Fcc("txts");
    w.Fcc("QNRT");
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(1000);
    w.U32(100000);
    w.U32(0);
    w.I32(chunks);
    w.I32(s.nBytes / chunks);
    w.U32(0);
    w.U32(0);
    w.Zeros(8);
    w.Fcc("strf");
    w.U32(0);
  }

  w.Fcc("LIST");
  if (bPlaceholders)
    w.Fcc("0000");
  else
    w.I32(m_nMovieBytes + 8 * m_nChunkCount + 4);
  w.Fcc("movi");
}

void CAVIWriter::WriteIndex(VFileSystem* pOut) {
  LeWriter w(pOut);
  const int n = m_arrIndex.GetSize();
  w.Fcc("idx1");
  w.I32(16 * n);
  const _tagData* e = m_arrIndex.GetDataConst();
  for (int i = 0; i < n; ++i) {
    if (e[i].nSlot < 0 || e[i].nSlot >= kSlots) {
      TraceStdout("Critical Error !!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
      continue;
    }
    // Ids are read from the slots when the index is written. Each entry carries 0x10, the
    // key-frame flag, an offset from the "movi" type field and the even size.
    w.Fcc(m_slot[e[i].nSlot].id);
    w.U32(0x10);
    w.I32(e[i].nOffset);
    w.I32(e[i].nSize);
  }
}

bool CAVIWriter::Open(const char* szFileName) {
  if (!m_pOut->Open(szFileName, "wb")) return false;
  // 280 covers "hdrl" 4, avih 64, one video list 124 and the text list 84, plus 4. Each extra
  // video adds 124 and audio adds 100, so one video with audio gives 380.
  m_nHeaderSize = 280 + (m_bSecondVideo ? 124 : 0) + (m_bThirdVideo ? 124 : 0) + (m_bAudio ? 100 : 0);
  // Both header passes read this copy, so SetVideoFps calls made after Open leave the file
  // unchanged.
  for (int v = 0; v < 3; ++v) m_dFpsOpen[v] = m_dFps[v];
  m_arrIndex.RemoveAll();
  m_nMovieBytes = 0;
  // The first chunk starts 4 bytes after the "movi" type field's offset.
  m_nNextOffset = 4;
  m_nChunkCount = 0;
  m_nWordSum = 0;
  for (tStreamSlot& s : m_slot) {
    s.nBytes = 0;
    s.nChunks = 0;
  }
  // Only reserves the room: Close writes the headers again with the counts.
  WriteHeaders(m_pOut, true);
  return true;
}

bool CAVIWriter::AddData(const void* pData, int nBytes, int nSlot) {
  if (!m_pOut->IsOpen()) {
    TraceStdout("[CAVIWriter] AddData : File is already closed\n");
    return false;
  }
  // The 0x7FFFFFF0 cap keeps the even rounding below inside int.
  if (nSlot < 0 || nSlot >= kSlots || nBytes < 0 || (!pData && nBytes > 0) || nBytes > 0x7FFFFFF0) return false;
  // The file's sizes and offsets are 32-bit: a chunk that would carry them
  // past that is refused rather than wrapping the counters.
  const int64_t riffAfter = int64_t(RiffSize()) + AlignUp(nBytes, 2) + 24 + 24;
  // Example: one 1 GB chunk leaves the size at 1073742256, and a second 1 GB chunk would reach
  // 2147484128, over INT32_MAX.
  if (riffAfter > INT32_MAX) return false;
  LeWriter w(m_pOut);
  // The head carries the real size; the body, the counters and the index use the even size, so 5
  // bytes are declared and 6 are counted.
  w.Fcc(m_slot[nSlot].id);
  w.I32(nBytes);
  const int rounded = static_cast<int>(AlignUp(nBytes, 2));
  m_slot[nSlot].nBytes += rounded;
  m_slot[nSlot].nChunks += 1;
  if (!AddDataBody(pData, rounded, nBytes)) return false;
  // The offset points at this chunk's id; the next chunk starts after this 8-byte head and even
  // body.
  _tagData e = {nSlot, m_nNextOffset, rounded};
  m_arrIndex.Add(e);
  m_nNextOffset += rounded + 8;
  m_nMovieBytes += rounded;
  m_nChunkCount += 1;
  return true;
}

bool CAVIWriter::AddDataBody(const void* pData, int nRounded, int nBytes) {
  // A size out of range is taken as nRounded; when called from AddData the gap is 0 or 1 byte.
  if (nBytes > nRounded || nBytes < 0) nBytes = nRounded;
  const uint8_t* p = static_cast<const uint8_t*>(pData);
  if (m_bChecksum) {
    // Adds each whole 4-byte little-endian word, wrapping mod 2^32; a trailing 1 to 3 bytes is
    // left out.
    for (int i = 0; i + 4 <= nBytes; i += 4) {
      uint32_t word = static_cast<uint32_t>(p[i]) | (static_cast<uint32_t>(p[i + 1]) << 8) |
                      (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
      m_nWordSum = static_cast<int32_t>(static_cast<uint32_t>(m_nWordSum) + word);
    }
  }
  int written = nBytes > 0 ? m_pOut->Write(p, nBytes) : 0;
  if (nRounded > nBytes) {
    static const uint8_t kPad[1] = {0};
    written += m_pOut->Write(kPad, nRounded - nBytes);
  }
  // A short write of either the data or the pad fails the chunk.
  if (written < nRounded) {
    TraceStdout("CAVIWriter::AddDataBody error %d != %d\n", written, nRounded);
    return false;
  }
  return true;
}

// Writes the head only, with no index entry and no count, so RiffSize and the header sizes leave
// it out.
bool CAVIWriter::WriteVideoChunkHeader(int nBytes) {
  if (!m_pOut->IsOpen()) return false;
  LeWriter w(m_pOut);
  w.Fcc("00dc");
  w.I32(nBytes);
  return true;
}

int CAVIWriter::Close(const void* pExtra, int nExtraBytes) {
  // Returns 0 when nothing is open, which includes a second Close.
  if (!m_pOut->IsOpen()) return 0;
  WriteIndex(m_pOut);
  if (m_bChecksum) {
    LeWriter w(m_pOut);
    w.Fcc("chk1");
    w.U32(4);
    w.I32(m_nWordSum);
  }
  // Rewrites the headers over the placeholders; the same length means the movie data after them is
  // untouched.
  m_pOut->Seek(0, 0);
  WriteHeaders(m_pOut, false);
  if (pExtra && nExtraBytes > 0) {
    TraceStdout("ext write\n");
    // The extra bytes go after the index and are left out of the RIFF size that is returned.
    m_pOut->Seek(0, 2);
    m_pOut->Write(pExtra, nExtraBytes);
  }
  m_pOut->Close();
  return RiffSize();
}

int CAVIWriter::GetHead(void* pBuffer, int* pnBytes) {
  // With no size pointer, only the RIFF size is reported.
  if (!pnBytes) return RiffSize();
  // CMFile drops any write that does not fit whole, so *pnBytes gets what was stored. A full head
  // is m_nHeaderSize + 28 bytes, which is 408 with the defaults.
  CMFile mem(pBuffer, *pnBytes);
  WriteHeaders(&mem, false);
  *pnBytes = mem.GetPosition();
  return RiffSize();
}

void CAVIWriter::GetTail(void* pBuffer, int* pnBytes) {
  if (!pnBytes) return;
  // The index needs 8 bytes of head plus 16 per entry; a smaller buffer gets nothing.
  if (*pnBytes < 16 * m_arrIndex.GetSize() + 8) {
    *pnBytes = 0;
    TraceStdout("[GetTail] Wrong Size\n");
    return;
  }
  CMFile mem(pBuffer, *pnBytes);
  WriteIndex(&mem);
  *pnBytes = mem.GetPosition();
}
