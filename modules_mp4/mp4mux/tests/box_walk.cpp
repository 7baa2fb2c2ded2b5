/*
 * Splits an in-memory MP4 file into a flat, pre-order list of boxes, each with its slash-joined
 * type path, header offset, total size and a payload copy (none for mdat). Walk recurses only into
 * types that ChildOffset knows as containers, starting after the fixed fields that come before
 * their children. A box with an impossible size ends its own level, but the parent levels carry
 * on. FindBox and CountBoxes then look up boxes by path in that order.
 */
#include "box_walk.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

uint32_t Be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint64_t Be64(const uint8_t* p) { return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4); }

namespace {

// Bytes of own fields ahead of the children of each container.
int ChildOffset(const std::string& type) {
  static const char* kPlain[] = {"moov", "trak", "mdia", "minf", "dinf", "stbl", "udta",
                                 "mvex", "moof", "traf", "ilst", "\xA9" "cmt"};
  for (const char* t : kPlain)
    if (type == t) return 0;
  if (type == "stsd" || type == "dref") return 8;
  if (type == "meta") return 4;
  if (type == "avc1" || type == "hvc1") return 78;
  if (type == ".mp2" || type == "mp4a") return 28;
  if (type == "mp4s") return 8;
  // Any type not listed, which returns -1, is a leaf whose payload is kept but never searched.
  return -1;
}

void Walk(const std::vector<uint8_t>& f, uint64_t pos, uint64_t end, const std::string& prefix,
          std::vector<TBox>& out) {
  while (pos + 8 <= end) {
    uint64_t size = Be32(&f[pos]);
    std::string type(reinterpret_cast<const char*>(&f[pos + 4]), 4);
    uint64_t header = 8;
    // Size 1 means a 64-bit size follows the type, making a 16-byte header. Size 0 means the box
    // fills the rest of the enclosing range.
    if (size == 1) {
      if (pos + 16 > end) return;
      size = Be64(&f[pos + 8]);
      header = 16;
    } else if (size == 0) {
      size = end - pos;
    }
    // Returning here abandons only this nesting level; the caller's loop goes on with the parent's
    // next sibling.
    if (size < header || size > end - pos) return;
    TBox b;
    b.path = prefix.empty() ? type : prefix + "/" + type;
    b.offset = pos;
    b.size = size;
    // Media data stays out of the copies.
    if (type != "mdat") b.payload.assign(f.begin() + pos + header, f.begin() + pos + size);
    out.push_back(b);
    int child = ChildOffset(type);
    if (child >= 0 && size >= header + child)
      Walk(f, pos + header + child, pos + size, b.path, out);
    pos += size;
  }
}

}  // namespace

std::vector<TBox> WalkBoxes(const std::vector<uint8_t>& file) {
  std::vector<TBox> out;
  Walk(file, 0, file.size(), "", out);
  return out;
}

const TBox* FindBox(const std::vector<TBox>& boxes, const std::string& path, int n) {
  for (const TBox& b : boxes)
    if (b.path == path && n-- == 0) return &b;
  return nullptr;
}

int CountBoxes(const std::vector<TBox>& boxes, const std::string& path) {
  int n = 0;
  for (const TBox& b : boxes) n += b.path == path;
  return n;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
