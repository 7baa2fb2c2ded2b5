/*
 * Maps wx key codes to the Windows virtual-key codes the main window reads, and does the playback
 * seek and graph arithmetic, all in stateless free functions. Each seek is worked in 64 bits and
 * held within the int range a seek takes.
 */
#include "playlogic.h"

#include <wx/defs.h>

#include <climits>

namespace PlayLogic {

int VirtualKeyOf(int k) {
  switch (k) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE: return VK_SPACE;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: return VK_NEXT;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: return VK_LEFT;
    case WXK_UP:
    case WXK_NUMPAD_UP: return VK_UP;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: return VK_RIGHT;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return VK_DOWN;
    case WXK_TAB: return 9;
    case WXK_BACK: return 8;
    case WXK_DELETE: return 46;
    case WXK_INSERT: return 45;
    case WXK_HOME: return 36;
    case WXK_END: return 35;
    default: break;
  }
  // F1 maps to 112 and onward, so WXK_F3 gives 114; lower-case letters come back upper-case.
  if (k >= WXK_F1 && k <= WXK_F24) return 112 + (k - WXK_F1);
  if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
  return 0;
}

int SliderSeekMs(int position) {
  const int64_t ms = ((int64_t)position + 1) * 1000;
  return ms > INT_MAX ? INT_MAX : (int)ms;
}

int ForwardSeekMs(int64_t playMs, int64_t sliderMax, int64_t* gap, int64_t* target) {
  const int64_t t = playMs + 10000;
  const int64_t e = sliderMax * 1000;
  if (gap) *gap = e - t;
  if (target) *target = t;
  // At 5000 ms with a 60 s slider, the target is 15000, the end 60000 and the gap 45000. At 55000
  // the target 65000 is cut to 60000 and the gap is -5000.
  int64_t s = t < e ? t : e;
  if (s > INT_MAX) s = INT_MAX;
  if (s < 0) s = 0;
  return (int)s;
}

int BackwardSeekMs(int64_t playMs) {
  int64_t t = playMs - 10000;
  if (t <= 0) return 0;
  return t > INT_MAX ? INT_MAX : (int)t;
}

std::vector<tGraphPoint> GraphValues(const std::vector<CGSensorData>& table, int64_t s) {
  std::vector<tGraphPoint> out;
  if (table.empty()) return out;
  // At most 61 points: s above 60 is cut to 60, and also to the table's last index, so a 2-entry
  // table gives 2. A negative s gives none.
  int64_t n = s > 60 ? 60 : s;
  if (n >= (int64_t)table.size()) n = (int64_t)table.size() - 1;
  for (int64_t i = n; i >= 0; --i)
    out.push_back({table[i].m_nX + 145, table[i].m_nY + 100, table[i].m_nZ + 50});
  return out;
}

}  // namespace PlayLogic
