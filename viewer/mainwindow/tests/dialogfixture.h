// Fixtures shared by the main-window tests that use real recordings: a card's
// folder tree, generated recordings, a partitioned card image of the tree,
// the environment the window reads, and a run of the window's own loop.
#pragma once

#include <wx/gdicmn.h>

#include <filesystem>
#include <functional>
#include <string>

#include "recgen/recgen.h"

class CVistrelDlg;
class wxWindow;
class wxUIActionSimulator;

namespace dialogtest {

namespace fs = std::filesystem;

// Runs a shell command; its exit status.
int Sh(const std::string& command);

// Empties dir and makes in it the window's settings folder ("vantel") and,
// under dir/root, the folders a card holds (mov/<category>, cfg). Returns the root.
fs::path MakeCardTree(const fs::path& dir);

// A recording of generated channels at 15 fps, a key frame every keySeconds,
// its encoded streams in workDir; the plan beside it is removed (the result
// keeps it). overListLimit: zeros after the movie box lift it over the card
// list's 1 MiB. False with result->strError.
bool WriteRecording(const fs::path& path, int channels, int seconds, const fs::path& workDir,
                    bool overListLimit, tRecGenResult* result, int keySeconds = 1);

// The camera's settings files in root/cfg, as the demo card has them: they
// name five channels, so the fifth channel's button shows.
bool WriteCameraSettings(const fs::path& root);

// A card image of imageMiB: one partition at 1 MiB holding an ext4 file system
// (1 KiB blocks) made from root, 4 MiB short of the image's end.
bool MakeCardImage(const fs::path& root, const std::string& image, int imageMiB);

// The window reads its settings under configHome and watches drives; the
// message box and file dialog seams answer for the user.
void UseEnvironment(const fs::path& configHome, const std::string& drives);

// Creates the window and runs body inside its own loop once it is on screen;
// the window is closed after body (unless body closed it) and must be gone.
void RunDialog(CVistrelDlg& dlg, const std::function<void()>& body);

// Pointer and screen, as the X server has them.
// A window's rectangle in screen coordinates.
wxRect ScreenRect(wxWindow* w);
// "x,y wxh", for failure messages.
std::string Text(const wxRect& r);
// The pointer to a screen point, once the server has put it there and, with
// no button held, the window has handled the last release (a control that
// took the pointer at a press keeps it, and the next press, until then).
// A pointer that does not get there fails the running test.
void PointAt(wxUIActionSimulator& sim, const wxPoint& at, bool held = false);
// A left click at a screen point, or in the middle of a window.
void ClickAt(const wxPoint& at);
void Click(wxWindow* w);
// What the screen shows of a pane (or any child): both false while it has no
// size; otherwise every pixel black, or some pixel that is not.
bool ShowsOnlyBlack(wxWindow* pane);
bool ShowsPicture(wxWindow* pane);

}  // namespace dialogtest
