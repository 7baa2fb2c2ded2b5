// A bounded byte FIFO between a reader thread and its consumer: items of
// bytes, each with a length and a tag.
#pragma once

#include <cstdint>

#include "orblib/orbarray.h"
#include "platform/threads.h"

class CThreadQueue {
 public:
  CThreadQueue();
  ~CThreadQueue();
  CThreadQueue(const CThreadQueue&) = delete;
  CThreadQueue& operator=(const CThreadQueue&) = delete;

  // Empties the queue and sets its capacity in bytes.
  bool Init(int32_t nCapacity);
  // Appends an item while the queued bytes stay below the capacity; false when full.
  bool Push(const uint8_t* pData, int32_t nSize, int32_t nTag);
  // Takes the oldest item into pBuffer (nCapacity bytes). An empty queue, or
  // an item larger than the buffer (dropped), gives false.
  bool Pop(uint8_t* pBuffer, int64_t nCapacity, int32_t* pnSize, int32_t* pnTag);
  // As Pop, but the item's first 4 bytes go to pHeader and the rest to pBuffer.
  bool PopWithHeader(uint8_t* pHeader, uint8_t* pBuffer, int64_t nCapacity, int32_t* pnSize,
                     int32_t* pnTag);
  void Clear();
  int32_t GetByteCount();
  void Release() {}

 private:
  bool PopLocked(uint8_t* pHeader, uint8_t* pBuffer, int64_t nCapacity, int32_t* pnSize,
                 int32_t* pnTag);
  void Compact();

  int32_t m_nCapacity = 0;
  CSync m_sync{"none"};
  COrbArrBase<uint8_t> m_arrBytes;
  COrbArrBase<int32_t> m_arrLengths;
  COrbArrBase<int32_t> m_arrTags;
  // Consumed prefix of the three arrays; dropped in one move once it is large.
  int32_t m_nHeadByte = 0;
  int32_t m_nHeadItem = 0;
};
