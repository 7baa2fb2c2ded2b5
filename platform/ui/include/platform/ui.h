// The toolkit layer on wxWidgets: window messages, timers by id, message
// boxes and file dialogs (with their test seams), fonts and dragging of
// borderless windows.
//
// Everything here runs on the window (main) thread, except PostWinMessage on a
// CWinTarget handle, which any thread may call. The message numbers are in
// platform/winmsg.h, colours in platform/colorref.h.
#pragma once

#include <wx/event.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/colorref.h"
#include "platform/win32.h"
#include "platform/winmsg.h"

// ---------------------------------------------------------------------------
// Window messages
//
// One event type carries every numbered message: the event id is the message
// number, wParam and lParam ride along, and a handler may set a result for
// SendWinMessage. The event does not propagate to parents: a message reaches
// the window it was sent to and nothing else. Bind one handler per number:
//
//   Bind(wxEVT_WIN_MESSAGE, &CMyDlg::OnSliderMoved, this, WM_SLIDER_MOVED);
//   void CMyDlg::OnSliderMoved(CWinMessageEvent& e) { ... e.GetWParam() ... }

class CWinMessageEvent : public wxEvent {
 public:
  CWinMessageEvent(UINT msg = 0, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT GetMessage() const { return (UINT)GetId(); }
  WPARAM GetWParam() const { return m_wParam; }
  LPARAM GetLParam() const { return m_lParam; }
  void SetResult(LRESULT result) { m_result = result; }
  LRESULT GetResult() const { return m_result; }
  wxEvent* Clone() const override { return new CWinMessageEvent(*this); }

 private:
  WPARAM m_wParam;
  LPARAM m_lParam;
  LRESULT m_result = 0;
};

wxDECLARE_EVENT(wxEVT_WIN_MESSAGE, CWinMessageEvent);

// A handle on a window that other threads may post to. The window clears it
// when it is destroyed; posts after that are dropped, as Windows drops a post
// to a destroyed window. Never hand a raw wxWindow* to another thread.
class CWinTarget {
 public:
  explicit CWinTarget(wxWindow* window) : m_window(window) {}
  // Queues the message for the window; FALSE (dropped) once it is gone.
  BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam);
  // Called on the window thread when the window goes away.
  void Clear();
  bool IsAlive();

 private:
  std::mutex m_mutex;
  wxWindow* m_window;
};
typedef std::shared_ptr<CWinTarget> WinTargetPtr;

// The window's handle, made on first use (window thread only). The handle is
// cleared when the window is destroyed (wx's destroy event); a window class
// may also call ReleaseWinTarget first thing in its destructor, so that no
// post reaches it while its own members are being torn down.
WinTargetPtr GetWinTarget(wxWindow* window);
void ReleaseWinTarget(wxWindow* window);

// From any thread: queues the message for the handle's window, which handles
// it after whatever it is doing now. FALSE when the window is gone or the
// handle is null.
BOOL PostWinMessage(const WinTargetPtr& target, UINT msg, WPARAM wParam, LPARAM lParam);
// Window thread only: the same for a window the caller holds.
BOOL PostWinMessage(wxWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);

// On the window thread: the window's handler runs at once and its result is
// returned (0 when nothing handles it). From another thread it posts and
// returns 0 without waiting: a waiting send could deadlock against a window
// thread that is joining the sender.
LRESULT SendWinMessage(wxWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendWinMessage(const WinTargetPtr& target, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Timers by id
//
// A window owns one CTimerSet; each id is one wxTimer that sends wxEVT_TIMER
// with that id to the owner (bind with the id, as for messages). SetTimer on a
// running id restarts it with the new period; KillTimer of a stopped or
// unknown id does nothing. Timers also fire inside nested loops (message
// boxes), as on Windows.
class CTimerSet {
 public:
  explicit CTimerSet(wxEvtHandler* owner) : m_owner(owner) {}
  ~CTimerSet();
  CTimerSet(const CTimerSet&) = delete;
  CTimerSet& operator=(const CTimerSet&) = delete;

  void SetTimer(int id, int periodMs);
  void KillTimer(int id);
  bool IsRunning(int id) const;
  void KillAll();

 private:
  wxEvtHandler* m_owner;
  std::map<int, std::unique_ptr<wxTimer>> m_timers;
};

// ---------------------------------------------------------------------------
// Message boxes
//
// MessageBox shows a wxMessageDialog and returns IDOK, IDYES or IDNO (IDCANCEL
// for a box with a Cancel button). Under the test seam nothing is shown: the
// request is recorded and the next scripted answer is returned.

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONEXCLAMATION MB_ICONWARNING
#define MB_ICONASTERISK MB_ICONINFORMATION

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, UINT style);

// ---------------------------------------------------------------------------
// File and folder dialogs
//
// One call for the open, save and folder dialogs (wxFileDialog, wxDirDialog).
// The filter may be written the way the program's resources write it,
// "description|pattern|...||": the trailing bars are dropped.

enum EFileDialogKind { FILEDLG_OPEN, FILEDLG_SAVE, FILEDLG_FOLDER };

struct FileDialogRequest {
  EFileDialogKind kind = FILEDLG_OPEN;
  wxString title;        // empty: the toolkit's own title
  wxString filter;       // open and save: "description|pattern|..."
  wxString defaultDir;   // empty: the current folder
  wxString defaultName;  // save: the proposed file name
  bool overwritePrompt = false;  // save: ask before replacing a file
  bool mustExist = true;         // open: only an existing file
};

// True and the chosen path when the user picked one; false (path untouched)
// when the dialog was cancelled.
bool ShowFileDialog(wxWindow* parent, const FileDialogRequest& request, wxString* path);

// ---------------------------------------------------------------------------
// Test seams for the boxes and dialogs. While a seam is on, no box or dialog
// is shown; each request is recorded in order and answered from the script
// (first in, first out). With the script empty a box answers its safe
// button (MB_OK -> IDOK, MB_OKCANCEL and MB_YESNOCANCEL -> IDCANCEL,
// MB_YESNO -> IDNO) and a dialog is cancelled.
namespace uiseam {

struct MessageBoxCall {
  wxWindow* parent;
  wxString text;
  wxString caption;
  UINT style;
  int answer;
};
struct FileDialogCall {
  wxWindow* parent;
  FileDialogRequest request;
  bool picked;
  wxString path;
};

// Turns both seams on or off; turning them on or off clears the scripts and
// the records.
void Enable(bool on);
bool IsEnabled();
void PushMessageBoxAnswer(int answer);
// picked false: the dialog is cancelled.
void PushFileDialogAnswer(bool picked, const wxString& path = wxString());
std::vector<MessageBoxCall> MessageBoxCalls();
std::vector<FileDialogCall> FileDialogCalls();
void ClearCalls();

// The longest the program waits for the window manager to act on a request
// (a place, full screen, its end; a new window's map forty times as long):
// 500 ms unless a test sets it. Not touched by Enable.
void SetWindowManagerWait(int ms);

}  // namespace uiseam

// ---------------------------------------------------------------------------
// Fonts

// The installed face for a face name the program asks for: "굴림체" ->
// "NanumGothicCoding", "돋움" -> "NanumGothic"; any other name as it stands.
wxString MapFontFace(const wxString& face);
// A font as the program's LOGFONT asks for it: height in pixels (negative =
// character height, positive = cell height; both are taken as the pixel
// size), weight 400 or 700, the mapped face.
wxFont MakeWinFont(int height, int weight, const wxString& face);

// ---------------------------------------------------------------------------
// Start-up

// Sets GDK_BACKEND=x11 when it is unset (global coordinates and screen reads
// need X11; under Wayland the program runs through XWayland). An explicit
// value is respected. Call before wx starts.
void SetDefaultGdkBackend();

// ---------------------------------------------------------------------------
// Dragging borderless windows
//
// A press of the left button on a free spot of the window (a point no child
// control covers) moves the whole top-level window while the button is held,
// as its title bar would: once the pointer moves from a press the user made,
// the window manager moves it (the toolkit moves the window itself when
// there is none); a press the program made up is followed by capturing the
// pointer and moving the window. EnableFreeSpotDrag binds the window's own mouse events;
// BeginWindowDrag starts a drag from any handler (a child that acts as the
// caption) with the pointer's screen position.
void EnableFreeSpotDrag(wxWindow* window);
void BeginWindowDrag(wxWindow* window, const wxPoint& screenPos);

// ---------------------------------------------------------------------------
// Mouse-transparent children
//
// A child that only shows a picture takes no pointer input: presses, moves
// and the wheel go to whatever lies beneath it, a sibling control or the
// parent, as if it were not there. Its place among its siblings does not
// matter then: the toolkit raises a child above its siblings each time it is
// shown, and a picture shown after the controls lying on it would otherwise
// take their clicks.
void SetMouseTransparent(wxWindow* window);

// The scroll bars of a scrolled window stand beside its content, never over
// it: the scroll range then brings the content's last pixels out from under
// them (bars drawn over the content widen under the pointer and cover its
// right and lower edges, which no scrolling uncovers).
void KeepScrollBarsBeside(wxWindow* scrolled);

// The keyboard to a shown top-level window (the server's input focus),
// without raising it above the others.
void GiveKeyFocus(wxWindow* topLevel);
// Under a window manager, asks it to make the window the active one (keys
// and the top place), as a click on it would; without one nothing changes
// (the keys follow the pointer there).
void ActivateWindow(wxWindow* topLevel);
// The child of a top-level window that holds its keyboard focus, whether the
// window is the active one or not (null when none does). The program-wide
// focus lies in whichever window is active.
wxWindow* FindOwnFocus(wxWindow* topLevel);
// The program's windows watch for held keys from the call on (a message box
// starts it before it shows).
void WatchHeldKeys();
// Whether the key press being handled repeats one the program has had of the
// same key without its release: the key is held. (The toolkit's own flag for
// it is not set on GTK.)
bool IsHeldKeyRepeat();
// When the program has just given the window's top-level window a new size
// that the toolkit has not laid out yet (the server reports it a moment
// later), or a place (PlaceWindow, full screen) the window manager has not
// answered yet, waits for that, at most timeoutMs. True when the window is laid out at its
// size and place (at once when nothing was pending).
bool WaitForWindowSize(wxWindow* window, int timeoutMs);

// ---------------------------------------------------------------------------
// Top-level windows on a desktop
//
// Under a window manager the toolkit's own idea of where a top-level window
// is may be off (a frame it guessed, a reparenting it missed), and the
// manager may put a window elsewhere than asked. These ask the X server.

// Call on a borderless top-level window before it is first shown: it then
// keeps the size the program gives it. (Otherwise the toolkit first asks the
// window manager for the frame the window will get; xfwm4 answers with a
// titled window's frame, and the toolkit shrinks the window by it.)
void KeepBorderlessSize(wxWindow* topLevel);
// The client area of a top-level window in screen coordinates, as the server
// has it while the window is shown (the toolkit's idea while it is hidden).
wxRect ScreenRectOf(wxWindow* topLevel);
// The same with the window manager's frame around it.
wxRect FrameRectOf(wxWindow* topLevel);
// Puts a top-level window at rect (the place of its frame's corner, the size
// of the window). The placement ends once the window is there, or the window
// manager has answered it and left the window where it was (or has not
// answered within a moment); when it has put the window somewhere else since
// it was asked, it is asked once more. During a change of full screen it is
// window mode's place: where the window goes once window mode is reached
// (nothing while full screen is the mode asked for last).
void PlaceWindow(wxWindow* topLevel, const wxRect& rect);
// Full screen on the monitor the window lies on most. Under a window manager
// with a full-screen state, that state is asked for: it covers panels and
// task bars (a window of fixed size may change its size meanwhile). On a bare
// server, or when the manager has not given the state within a moment, the
// window is placed over the monitor. Returns the monitor's rectangle, where
// the window goes. Asked for while the end of full screen is still under way
// (or its start, with its end asked for since), it is acted on once that is
// done, judged by the server's state: any number of requests, at any pace,
// end in the mode asked for last.
wxRect BeginFullScreen(wxWindow* topLevel);
// Ends full screen: a window manager gives the window back the place and size
// it had before, in one step (place is where the program saw it then); on a
// bare server the window is placed at place. Once the manager is done, a
// window of fixed size has its size fixed again, and one that is not at
// place (a manager that kept the screen's size, or held the window full
// screen) is placed there. Asked for while full screen is still being
// given, it is acted on once that is done; while the end is under way, the
// window goes to this place. A manager that holds the window full screen
// through a few requests to end it leaves it full screen, as the server says.
// With no window manager, a full-screen state left on the window (by one
// that quit) is taken off.
void EndFullScreen(wxWindow* topLevel, const wxRect& place);
// Forgets a placement still waiting for the window manager: the user has
// taken the window.
void CancelPlacement(wxWindow* topLevel);
// Calls onChange (from the event loop) each time the server reports a new
// place or size of the top-level window, whoever moved it: the toolkit tells
// of none that it asked for itself, though a window manager may have put the
// window elsewhere.
void WatchServerPlace(wxWindow* topLevel, std::function<void()> onChange);
// Where the window's frame is (corner and size) or, while a placement or a
// change of full screen waits for the window manager's answer, where it goes
// (the mode asked for last: the monitor, or window mode's place).
wxRect PlacementOf(wxWindow* topLevel);
// The work area of the screen's monitor that the window lies on most.
wxRect GetWorkArea(wxWindow* topLevel);
// The work areas of all the screen's monitors.
std::vector<wxRect> GetWorkAreas();
// Moves a top-level window onto the work area of its monitor, and sizes it
// down first when it is larger: now, and again whenever its size changes
// (the window manager's frame is known only once the window is shown).
void KeepOnWorkArea(wxWindow* topLevel);
// The rectangle a window's frame takes to lie on the work area: moved onto
// it, sized down where it is larger. Display-free.
wxRect FitOnWorkArea(const wxRect& frame, const wxRect& area);

// ---------------------------------------------------------------------------
// Screen reads (X11)

// Waits until the X server has handled every request sent so far.
void SyncDisplay();
// Reads a rectangle of the screen (the X root window, what it shows now) into
// BGRA pixels (0xAARRGGBB values, rows top-down, rect.width a row). Parts
// outside the screen are black. False when the screen cannot be read (not
// on X11); the buffer is then all black.
bool ReadScreenPixels(const wxRect& rect, std::vector<uint32_t>* bgra);
