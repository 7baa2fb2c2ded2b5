/*
 * Keeps a bounded first-in, first-out queue of tagged byte items: each item's bytes go onto one
 * byte array while its length and tag go onto two parallel arrays, and m_nHeadByte and m_nHeadItem
 * mark how much has been popped. Init, Push, both pops, Clear and GetByteCount each take m_sync,
 * and PopLocked expects it already held. Compact drops the popped prefix when the last item is
 * taken or when a push would grow the bytes past the capacity.
 */
#include "demuxer/threadqueue.h"

#include <cstring>

#include "platform/trace.h"

CThreadQueue::CThreadQueue() = default;
CThreadQueue::~CThreadQueue() = default;

// A negative capacity becomes 0, and then every Push fails, since queued bytes plus a size of zero
// or more are never below 0.
bool CThreadQueue::Init(int32_t nCapacity) {
  CSyncLock lock(m_sync);
  m_nCapacity = nCapacity < 0 ? 0 : nCapacity;
  m_arrBytes.ResetSize(m_nCapacity);
  m_arrLengths.ResetSize(100);
  m_arrTags.ResetSize(100);
  m_nHeadByte = 0;
  m_nHeadItem = 0;
  return true;
}

void CThreadQueue::Compact() {
  if (m_nHeadItem == 0) return;
  m_arrBytes.RemoveAt(0, m_nHeadByte);
  m_arrLengths.RemoveAt(0, m_nHeadItem);
  m_arrTags.RemoveAt(0, m_nHeadItem);
  m_nHeadByte = 0;
  m_nHeadItem = 0;
}

// Arguments are checked before the lock is taken. An item is accepted only while queued bytes plus
// its size stay strictly below the capacity: with capacity 32 and 20 bytes queued, 12 bytes are
// refused and 11 are taken.
bool CThreadQueue::Push(const uint8_t* pData, int32_t nSize, int32_t nTag) {
  if (nSize < 0 || (!pData && nSize > 0)) return false;
  CSyncLock lock(m_sync);
  const int64_t queued = int64_t(m_arrBytes.GetSize()) - m_nHeadByte;
  if (queued + nSize >= m_nCapacity) return false;
  // The consumed prefix is dropped before the arrays would have to grow.
  if (m_nHeadItem > 0 && int64_t(m_arrBytes.GetSize()) + nSize > m_nCapacity) Compact();
  uint8_t* p = m_arrBytes.AddBlock(nSize, false);
  if (!p && nSize > 0) return false;
  if (nSize > 0) std::memcpy(p, pData, size_t(nSize));
  m_arrLengths.Add(nSize);
  m_arrTags.Add(nTag);
  return true;
}

// The item is consumed before its size is checked, so an item whose body is negative or larger
// than nCapacity is dropped and false is returned. With pHeader, the item's first 4 bytes go there
// and the rest is the body: a 10-byte item gives a 6-byte body.
bool CThreadQueue::PopLocked(uint8_t* pHeader, uint8_t* pBuffer, int64_t nCapacity, int32_t* pnSize,
                             int32_t* pnTag) {
  if (m_nHeadItem >= m_arrLengths.GetSize()) {
    TraceStdout("[CThreadQueue] Pop Empty\n");
    return false;
  }
  const int32_t n = m_arrLengths[m_nHeadItem];
  const int32_t tag = m_arrTags[m_nHeadItem];
  const uint8_t* src = m_arrBytes.GetDataConst() + m_nHeadByte;
  const int32_t headerBytes = pHeader ? 4 : 0;
  const int64_t body = int64_t(n) - headerBytes;
  ++m_nHeadItem;
  m_nHeadByte += n;
  if (m_nHeadItem == m_arrLengths.GetSize()) Compact();
  if (body < 0 || body > nCapacity) {
    TraceStdout("Wrong Size %d < %d\n", int(nCapacity), int(body));
    return false;
  }
  if (pHeader) std::memcpy(pHeader, src, 4);
  if (body > 0) std::memcpy(pBuffer, src + headerBytes, size_t(body));
  if (pnSize) *pnSize = int32_t(body);
  if (pnTag) *pnTag = tag;
  return true;
}

bool CThreadQueue::Pop(uint8_t* pBuffer, int64_t nCapacity, int32_t* pnSize, int32_t* pnTag) {
  CSyncLock lock(m_sync);
  return PopLocked(nullptr, pBuffer, nCapacity, pnSize, pnTag);
}

bool CThreadQueue::PopWithHeader(uint8_t* pHeader, uint8_t* pBuffer, int64_t nCapacity,
                                 int32_t* pnSize, int32_t* pnTag) {
  CSyncLock lock(m_sync);
  return PopLocked(pHeader, pBuffer, nCapacity, pnSize, pnTag);
}

void CThreadQueue::Clear() {
  CSyncLock lock(m_sync);
  m_arrBytes.SetSize(0, true);
  m_arrLengths.SetSize(0, true);
  m_arrTags.SetSize(0, true);
  m_nHeadByte = 0;
  m_nHeadItem = 0;
}

// Counts only the bytes not yet popped.
int32_t CThreadQueue::GetByteCount() {
  CSyncLock lock(m_sync);
  return int32_t(m_arrBytes.GetSize() - m_nHeadByte);
}
