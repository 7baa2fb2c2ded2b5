// Feeds arbitrary data records to the dialog's record handling.
#include <cstdint>
#include <string>

#include "playbackrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One store is built once and kept across inputs, so records accumulate between runs as they
  // would during playback.
  static CVistrelRecords* records = [] {
    auto* r = new CVistrelRecords();
    r->ResetSensorData();
    return r;
  }();
  if (size < 4) return 0;
  // The first three bytes form a little-endian 24-bit time. The rest, at least one byte, is the
  // record text passed to all three entry points.
  int time = data[0] | (data[1] << 8) | (data[2] << 16);
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  records->OnTextData(text.c_str(), static_cast<int>(text.size()), time);
  records->GetTextData().AddLine(text.c_str(), time);
  records->GetTextData().AddLine(text.data(), time, static_cast<int>(text.size()));
  // Lists past 1000 entries are cleared so the long-lived store cannot grow without bound.
  if (records->GetTextData().GetGpsCount() > 1000) records->ResetGpsData();
  if (records->GetTextData().GetSensorCount() > 1000) records->ResetSensorData();
  return 0;
}
