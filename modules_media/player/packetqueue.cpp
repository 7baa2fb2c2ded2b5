/*
 * Keeps a FIFO of tagged payloads under one lock. Push appends the bytes to one shared buffer and
 * adds a size-and-tag record. Pop consumes records from m_nFirst, while m_nRead marks where the
 * oldest payload starts in the buffer. Clear and Reserve set both positions back to zero.
 */
#include "packetqueue.h"

#include <cstring>

MediaPacketQueue::MediaPacketQueue() : m_sync("none") {}

void MediaPacketQueue::Push(int32_t tag, const void* data, int32_t size) {
  if (size <= 0 || !data) return;
  CSyncLock lock(m_sync);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + size);
  m_items.push_back(Item{size, tag});
}

bool MediaPacketQueue::Pop(void* buffer, int32_t capacity, int32_t* size, int32_t* tag) {
  CSyncLock lock(m_sync);
  while (m_nFirst < m_items.size()) {
    Item item = m_items[m_nFirst++];
    size_t at = m_nRead;
    m_nRead += item.nSize;
    // m_nRead has already moved past this payload, so an oversized one is dropped rather than
    // retried.
    if (item.nSize > capacity) continue;
    std::memcpy(buffer, m_bytes.data() + at, item.nSize);
    *size = item.nSize;
    *tag = item.nTag;
    if (m_nFirst == m_items.size()) {
      m_bytes.clear();
      m_items.clear();
      m_nRead = m_nFirst = 0;
    } else if (m_nRead > m_bytes.size() / 2) {
      // Example: with items of 400, 100 and 100 bytes, m_nRead is 400 after the first pop, which
      // exceeds 600 / 2 = 300, so 400 bytes and one record are erased.
      m_bytes.erase(m_bytes.begin(), m_bytes.begin() + m_nRead);
      m_items.erase(m_items.begin(), m_items.begin() + m_nFirst);
      m_nRead = m_nFirst = 0;
    }
    return true;
  }
  // Reached when nothing is left or every remaining item was too large; either way the queue ends
  // empty.
  m_bytes.clear();
  m_items.clear();
  m_nRead = m_nFirst = 0;
  return false;
}

int MediaPacketQueue::Count() {
  CSyncLock lock(m_sync);
  return static_cast<int>(m_items.size() - m_nFirst);
}

int64_t MediaPacketQueue::Bytes() {
  CSyncLock lock(m_sync);
  return static_cast<int64_t>(m_bytes.size() - m_nRead);
}

bool MediaPacketQueue::PeekTime(int32_t* time) {
  CSyncLock lock(m_sync);
  if (m_nFirst >= m_items.size() || m_items[m_nFirst].nSize < static_cast<int32_t>(sizeof(int32_t)))
    return false;
  std::memcpy(time, m_bytes.data() + m_nRead, sizeof(int32_t));
  return true;
}

void MediaPacketQueue::Clear() {
  CSyncLock lock(m_sync);
  m_bytes.clear();
  m_items.clear();
  m_nRead = m_nFirst = 0;
}

void MediaPacketQueue::Reserve(int n) {
  CSyncLock lock(m_sync);
  m_bytes.clear();
  m_items.clear();
  m_nRead = m_nFirst = 0;
  m_bytes.reserve(2097152);
  m_items.reserve(n > 0 ? n + 10 : 10);
}
