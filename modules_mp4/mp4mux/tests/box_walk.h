// A small, independent MP4 box walker for checking what the muxer wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TBox {
  std::string path;  // "moov/trak/mdia/mdhd"
  uint64_t offset;   // of the box header
  uint64_t size;     // whole box
  std::vector<uint8_t> payload;
};

std::vector<TBox> WalkBoxes(const std::vector<uint8_t>& file);
// The n-th box with this path, or none.
const TBox* FindBox(const std::vector<TBox>& boxes, const std::string& path, int n = 0);
int CountBoxes(const std::vector<TBox>& boxes, const std::string& path);

uint32_t Be16(const uint8_t* p);
uint32_t Be32(const uint8_t* p);
uint64_t Be64(const uint8_t* p);
inline uint32_t Be32At(const TBox* b, size_t off) { return Be32(b->payload.data() + off); }

std::vector<uint8_t> ReadFileBytes(const std::string& path);
