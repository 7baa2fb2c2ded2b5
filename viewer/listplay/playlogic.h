// The playback commands' arithmetic and the key table, without any window.
#pragma once

#include <cstdint>
#include <vector>

#include "textdata.h"

namespace PlayLogic {

// Windows virtual-key codes of the keys the main window reads.
enum {
  VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
  VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_F2 = 113, VK_F3 = 114
};
// The virtual-key code of a wx key code (letters and digits as upper-case
// ASCII, F1..F24 from 112); 0 for a key without one.
int VirtualKeyOf(int wxKeyCode);

// The slider's whole second at a play time: (ms + 500) / 1000.
inline int64_t TickSeconds(int64_t ms) { return (ms + 500) / 1000; }
// The seek of a time-slider drag to position p.
int SliderSeekMs(int position);
// Up and Down: five steps, held within 0..99.
inline int VolumeUp(int p) { return p + 5 > 99 ? 99 : p + 5; }
inline int VolumeDown(int p) { return p - 5 < 0 ? 0 : p - 5; }
// Forward 10 s: the smaller of play time + 10 s and the slider's end, in 64
// bits and held within the int range of a seek. *gap gets end - target.
int ForwardSeekMs(int64_t playMs, int64_t sliderMax, int64_t* gap, int64_t* target);
// Back 10 s: play time - 10 s, 0 when that is 0 or less.
int BackwardSeekMs(int64_t playMs);

// "%02d:%02d:%02d" of whole seconds.
struct tGraphPoint {
  int x, y, z;
};
// The graph's values in the order they are added for second s: entries
// min(s, 60) down to 0, each axis offset to its line (145, 100, 50). Empty
// when the table is.
std::vector<tGraphPoint> GraphValues(const std::vector<CGSensorData>& table, int64_t s);

// A list row index the accessors may hand to the list.
inline bool IsRow(long row, long count) { return row >= 0 && row < count; }

}  // namespace PlayLogic
