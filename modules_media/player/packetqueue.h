// The timed packets that the player's reader thread hands to its channel
// threads, and the FIFO of one channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/threads.h"

// In front of every queued payload.
struct MediaPacketHeader {
  int32_t nTime;     // media time due, in bytes of 16-bit mono PCM at 8000 Hz
  uint8_t bResync;   // first audio packet after an open, a seek or a stop
  uint8_t bSilence;  // payload is silence made by the reader
  int32_t nLength;   // payload length in bytes
  // A frame before the place sought, from its channel's key frame on: it is
  // decoded so that the pictures from that place on can be, but not shown.
  uint8_t bLead = 0;
};
static_assert(sizeof(MediaPacketHeader) == 16, "a queued header is 16 bytes");
static_assert(offsetof(MediaPacketHeader, nLength) == 8, "length follows the two flags");

// Items (a header and its payload) of one queue index, oldest first. Pops take
// constant time (amortised): the read position moves on, and the bytes are
// moved to the front only once more than half of the buffer is spent.
class MediaPacketQueue {
 public:
  MediaPacketQueue();

  // Appends one item; nothing when size <= 0.
  void Push(int32_t tag, const void* data, int32_t size);
  // Moves the oldest item into buffer (capacity bytes); false when empty. An
  // item larger than the buffer is dropped and the next one is taken.
  bool Pop(void* buffer, int32_t capacity, int32_t* size, int32_t* tag);
  int Count();
  // Bytes of the items still queued.
  int64_t Bytes();
  // The time in the oldest item's header; false when empty.
  bool PeekTime(int32_t* time);
  // Removes every item; the buffer keeps its room.
  void Clear();
  // Removes every item and makes room for 2 MiB of bytes and n + 10 items.
  void Reserve(int n);

 private:
  struct Item {
    int32_t nSize;
    int32_t nTag;
  };

  CSync m_sync;
  std::vector<uint8_t> m_bytes;
  size_t m_nRead = 0;  // start of the oldest item in m_bytes
  std::vector<Item> m_items;
  size_t m_nFirst = 0;  // index of the oldest item in m_items
};
