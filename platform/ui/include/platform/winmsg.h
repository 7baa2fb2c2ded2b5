// Window message numbers shared by the viewer's windows, the widgets and the
// engine-facing record handling. Kept free of any toolkit header so that
// display-free code (the player's record handling) can post them too; the
// wx side (platform/ui.h) carries them as events.
#pragma once

// The player reached the end of a recording (posted from the player's thread).
#define WM_PLAYBACK_END 2024
// A bitmap slider moved under the pointer (wParam = control id, lParam = position).
#define WM_SLIDER_MOVING 10449
// A bitmap slider's move ended (button release or navigation key).
#define WM_SLIDER_MOVED 10450
// Posted by a radio-mode skin button to the other buttons of its group.
#define WM_SKINBUTTON_UNCHECK 1280
// The fifth-channel window asks the main window for full screen.
#define WM_CHEXT_FULLSCREEN 1224
// Shell drive notification (nothing registers for it).
#define WM_DRIVE_NOTIFY 1112
