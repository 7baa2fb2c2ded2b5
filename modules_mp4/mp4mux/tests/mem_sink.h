// In-memory write target for the muxer, and a read callback over memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct MemSink {
  std::vector<uint8_t> file;
  std::vector<std::pair<uint64_t, int32_t>> writes;  // (offset, count) of every call
  int32_t failWith = 0;                              // returned by the next call when non-zero
};

inline int32_t MemWrite(uint64_t offset, const void* data, int32_t count, void* token) {
  MemSink* s = static_cast<MemSink*>(token);
  if (s->failWith) {
    int32_t rc = s->failWith;
    s->failWith = 0;
    return rc;
  }
  s->writes.emplace_back(offset, count);
  if (s->file.size() < offset + count) s->file.resize(offset + count);
  if (count) std::memcpy(s->file.data() + offset, data, count);
  return 0;
}

// Read callback of the reader over a file held in memory (a byte vector).
inline int32_t MemRead(uint64_t offset, void* buffer, int32_t count, void* token) {
  const std::vector<uint8_t>* f = static_cast<const std::vector<uint8_t>*>(token);
  if (count < 0 || offset > f->size() || static_cast<uint64_t>(count) > f->size() - offset) return -1;
  std::memcpy(buffer, f->data() + offset, static_cast<size_t>(count));
  return 0;
}
