// In-memory write target for the muxer.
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
