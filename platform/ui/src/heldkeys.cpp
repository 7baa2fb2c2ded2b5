// Keys held down: which of the program's key presses repeat a key the user
// still holds.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>

#include <map>

#include "platform/ui.h"

namespace {

// Keys the program has seen pressed and not yet released (any window of it,
// the toolkit's own message boxes too) with the time of their last press, and
// whether the last press repeated its key. One key event reaches several
// widgets in turn: only the first of them counts.
struct tKeyTracker {
  std::map<guint16, guint32> down;
  bool lastPressRepeated = false;
  GdkEventType lastType = GDK_NOTHING;
  guint32 lastTime = 0;
  guint16 lastKey = 0;
};
tKeyTracker& Keys() {
  static tKeyTracker keys;
  return keys;
}

// The longest a held key's presses come apart on the server: its delay
// before the first repeat and an interval more, and a moment for a busy
// server, whose repeats come late (seen: 665 ms of a 660 ms delay).
constexpr guint32 kLateRepeatMs = 1000;
guint32 RepeatWait() {
  GdkDisplay* display = gdk_display_get_default();
  guint32 wait = 1000;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return wait + kLateRepeatMs;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XkbDescPtr desc = XkbAllocKeyboard();
  if (!desc) return wait + kLateRepeatMs;
  if (XkbGetControls(x, XkbRepeatKeysMask, desc) == Success && desc->ctrls)
    wait = desc->ctrls->repeat_delay + desc->ctrls->repeat_interval;
  XkbFreeKeyboard(desc, 0, True);
  return wait + kLateRepeatMs;
}

gboolean OnKeyEmission(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* event = static_cast<GdkEventKey*>(g_value_get_boxed(&values[1]));
  if (!event) return TRUE;
  tKeyTracker& keys = Keys();
  if (event->type == keys.lastType && event->time == keys.lastTime && event->hardware_keycode == keys.lastKey)
    return TRUE;
  keys.lastType = event->type;
  keys.lastTime = event->time;
  keys.lastKey = event->hardware_keycode;
  if (event->type == GDK_KEY_PRESS) {
    // A release the program never saw (the keys went to another program
    // meanwhile) must not make a later press look held: a held key's next
    // press follows within the server's repeat delay.
    auto it = keys.down.find(event->hardware_keycode);
    keys.lastPressRepeated = it != keys.down.end() && event->time - it->second <= RepeatWait();
    keys.down[event->hardware_keycode] = event->time;
  } else if (event->type == GDK_KEY_RELEASE) {
    keys.down.erase(event->hardware_keycode);
  }
  return TRUE;
}

}  // namespace

void WatchHeldKeys() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  for (const char* name : {"key-press-event", "key-release-event"})
    g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, OnKeyEmission, nullptr, nullptr);
}

bool IsHeldKeyRepeat() { return Keys().lastPressRepeated; }
