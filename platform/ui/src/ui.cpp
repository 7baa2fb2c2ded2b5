#include "platform/ui.h"

#include "platform/raster.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

// Last: GTK's headers after wx's.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <deque>

wxDEFINE_EVENT(wxEVT_WIN_MESSAGE, CWinMessageEvent);

CWinMessageEvent::CWinMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
    : wxEvent((int)msg, wxEVT_WIN_MESSAGE), m_wParam(wParam), m_lParam(lParam) {}

// ---------------------------------------------------------------------------
// Targets

BOOL CWinTarget::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_window) return FALSE;
  // Under the lock, so the window cannot finish going away in between; the
  // queue itself is thread-safe, and pending events die with the window.
  wxQueueEvent(m_window, new CWinMessageEvent(msg, wParam, lParam));
  return TRUE;
}

void CWinTarget::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_window = nullptr;
}

bool CWinTarget::IsAlive() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_window != nullptr;
}

namespace {

// Window -> handle, touched on the window thread only.
std::map<wxWindow*, WinTargetPtr>& Targets() {
  static std::map<wxWindow*, WinTargetPtr> targets;
  return targets;
}

}  // namespace

WinTargetPtr GetWinTarget(wxWindow* window) {
  if (!window) return nullptr;
  auto& targets = Targets();
  auto it = targets.find(window);
  if (it != targets.end()) return it->second;
  auto target = std::make_shared<CWinTarget>(window);
  targets[window] = target;
  window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
    // Children send their own destroy event up the chain too: only ours counts.
    if (event.GetEventObject() == window) ReleaseWinTarget(window);
    event.Skip();
  });
  return target;
}

void ReleaseWinTarget(wxWindow* window) {
  auto& targets = Targets();
  auto it = targets.find(window);
  if (it == targets.end()) return;
  it->second->Clear();
  targets.erase(it);
}

BOOL PostWinMessage(const WinTargetPtr& target, UINT msg, WPARAM wParam, LPARAM lParam) {
  return target ? target->Post(msg, wParam, lParam) : FALSE;
}

BOOL PostWinMessage(wxWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!window) return FALSE;
  wxQueueEvent(window, new CWinMessageEvent(msg, wParam, lParam));
  return TRUE;
}

LRESULT SendWinMessage(wxWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!window) return 0;
  if (!wxIsMainThread()) return 0;  // a raw window cannot be reached from here
  CWinMessageEvent event(msg, wParam, lParam);
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
  return event.GetResult();
}

LRESULT SendWinMessage(const WinTargetPtr& target, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!target) return 0;
  if (!wxIsMainThread()) {
    target->Post(msg, wParam, lParam);
    return 0;
  }
  // On the window thread the handle's window is alive unless it was cleared.
  for (auto& entry : Targets()) {
    if (entry.second == target) return SendWinMessage(entry.first, msg, wParam, lParam);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Timers

CTimerSet::~CTimerSet() { KillAll(); }

void CTimerSet::SetTimer(int id, int periodMs) {
  auto& timer = m_timers[id];
  if (!timer) timer = std::make_unique<wxTimer>(m_owner, id);
  timer->Start(periodMs < 1 ? 1 : periodMs);  // Start on a running timer restarts it
}

void CTimerSet::KillTimer(int id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second->Stop();
}

bool CTimerSet::IsRunning(int id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->IsRunning();
}

void CTimerSet::KillAll() {
  for (auto& entry : m_timers) entry.second->Stop();
}

// ---------------------------------------------------------------------------
// Seams

namespace {

struct SeamState {
  std::mutex mutex;
  bool enabled = false;
  std::deque<int> boxAnswers;
  std::deque<std::pair<bool, wxString>> dialogAnswers;
  std::vector<uiseam::MessageBoxCall> boxCalls;
  std::vector<uiseam::FileDialogCall> dialogCalls;
};

SeamState& Seam() {
  static SeamState state;
  return state;
}

int SafeAnswer(UINT style) {
  switch (style & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

wxString CleanFilter(const wxString& filter) {
  wxString clean = filter;
  while (clean.EndsWith("|")) clean.RemoveLast();
  return clean;
}

}  // namespace

namespace uiseam {

void Enable(bool on) {
  SeamState& seam = Seam();
  std::lock_guard<std::mutex> lock(seam.mutex);
  seam.enabled = on;
  seam.boxAnswers.clear();
  seam.dialogAnswers.clear();
  seam.boxCalls.clear();
  seam.dialogCalls.clear();
}

bool IsEnabled() {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  return Seam().enabled;
}

void PushMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  Seam().boxAnswers.push_back(answer);
}

void PushFileDialogAnswer(bool picked, const wxString& path) {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  Seam().dialogAnswers.emplace_back(picked, path);
}

std::vector<MessageBoxCall> MessageBoxCalls() {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  return Seam().boxCalls;
}

std::vector<FileDialogCall> FileDialogCalls() {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  return Seam().dialogCalls;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(Seam().mutex);
  Seam().boxCalls.clear();
  Seam().dialogCalls.clear();
}

}  // namespace uiseam

namespace {

// The toolkit centres a box on its window as though it had no frame, and a
// window manager puts the frame's corner where the box's was asked for: the
// box as seen stood off by half its frame, right and down. With centre
// gravity the manager centres the frame where the toolkit centred the box.
//
// Some managers (openbox, icewm) take the place of a new window's corner as
// the place of its frame's, whatever its gravity: the box stands off by half
// its frame, its title bar counted. Once the box is mapped its frame is read
// as the manager placed it, and a box whose frame's middle is off the
// window's is moved back by that much, once: such a manager takes the move
// the way it took the first place.
struct tBoxCentring {
  wxWindow* owner;  // the window the box stands on; null: the screen
};

gboolean OnBoxMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  wxWindow* owner = static_cast<tBoxCentring*>(data)->owner;
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnBoxMapped), data);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!owner || !window || !GDK_IS_X11_WINDOW(window)) return FALSE;
  const wxRect under = FrameRectOf(owner);
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  // Twice the distance of the middles, so that halves are whole.
  const int offX = 2 * frame.x + frame.width - (2 * under.x + under.width);
  const int offY = 2 * frame.y + frame.height - (2 * under.y + under.height);
  if (std::abs(offX) <= 1 && std::abs(offY) <= 1) return FALSE;
  // Where the box would leave the work area, the toolkit has already kept
  // it on there: the place stays.
  const wxRect centred((2 * under.x + under.width - frame.width) / 2, (2 * under.y + under.height - frame.height) / 2,
                       frame.width, frame.height);
  if (!GetWorkArea(owner).Contains(centred)) return FALSE;
  // With centre gravity the place asked for is where the box's middle goes.
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  const int middleX = 2 * under.x + under.width - offX, middleY = 2 * under.y + under.height - offY;
  gtk_window_move(GTK_WINDOW(widget), (middleX - width) / 2, (middleY - height) / 2);
  return FALSE;
}

gboolean CentreFramedBox(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  if (count < 1) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_MESSAGE_DIALOG(object)) {
    gtk_window_set_gravity(GTK_WINDOW(object), GDK_GRAVITY_CENTER);
    g_signal_connect(object, "map-event", G_CALLBACK(OnBoxMapped), data);
  }
  return TRUE;
}

}  // namespace

int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, UINT style) {
  {
    SeamState& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.mutex);
    if (seam.enabled) {
      int answer = SafeAnswer(style);
      if (!seam.boxAnswers.empty()) {
        answer = seam.boxAnswers.front();
        seam.boxAnswers.pop_front();
      }
      seam.boxCalls.push_back({parent, text, caption, style, answer});
      return answer;
    }
  }
  long wxStyle = 0;
  switch (style & 0x0F) {
    case MB_OKCANCEL: wxStyle = wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: wxStyle = wxYES_NO | wxCANCEL; break;
    case MB_YESNO: wxStyle = wxYES_NO; break;
    default: wxStyle = wxOK; break;
  }
  switch (style & 0xF0) {
    case MB_ICONERROR: wxStyle |= wxICON_ERROR; break;
    case MB_ICONQUESTION: wxStyle |= wxICON_QUESTION; break;
    case MB_ICONWARNING: wxStyle |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: wxStyle |= wxICON_INFORMATION; break;
    default: break;
  }
  // The toolkit centres a box on its parent as last laid out: a parent
  // the program has just resized (full screen left) is waited for.
  if (parent) WaitForWindowSize(parent, 1000);
  wxWindow* owner = parent ? wxGetTopLevelParent(parent) : nullptr;
  // A key held on from the box to its window is told apart there.
  WatchHeldKeys();
  int answer;
  {
    // Outlives the box, which is told of it.
    tBoxCentring centring{owner};
    wxMessageDialog dialog(parent, text, caption, wxStyle);
    // The native box is made inside ShowModal: told as it is realized, before
    // it is placed.
    const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realize, 0, CentreFramedBox, &centring, nullptr);
    answer = dialog.ShowModal();
    g_signal_remove_emission_hook(realize, hook);
  }
  // The box hands the keys back to the window it belongs to: xfwm4 would
  // give them to another window of the program, and the keys meant for the
  // box would go on to that one.
  if (owner && owner->IsShownOnScreen()) ActivateWindow(owner);
  switch (answer) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

bool ShowFileDialog(wxWindow* parent, const FileDialogRequest& request, wxString* path) {
  {
    SeamState& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.mutex);
    if (seam.enabled) {
      bool picked = false;
      wxString chosen;
      if (!seam.dialogAnswers.empty()) {
        picked = seam.dialogAnswers.front().first;
        chosen = seam.dialogAnswers.front().second;
        seam.dialogAnswers.pop_front();
      }
      seam.dialogCalls.push_back({parent, request, picked, chosen});
      if (picked && path) *path = chosen;
      return picked;
    }
  }
  if (request.kind == FILEDLG_FOLDER) {
    wxDirDialog dialog(parent, request.title.empty() ? wxString(wxDirSelectorPromptStr) : request.title,
                       request.defaultDir, wxDD_DEFAULT_STYLE);
    KeepOnWorkArea(&dialog);
    if (dialog.ShowModal() != wxID_OK) return false;
    if (path) *path = dialog.GetPath();
    return true;
  }
  long style = request.kind == FILEDLG_SAVE ? wxFD_SAVE : wxFD_OPEN;
  if (request.kind == FILEDLG_SAVE && request.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
  if (request.kind == FILEDLG_OPEN && request.mustExist) style |= wxFD_FILE_MUST_EXIST;
  wxString filter = CleanFilter(request.filter);
  if (filter.empty()) filter = wxFileSelectorDefaultWildcardStr;
  wxFileDialog dialog(parent, request.title.empty() ? wxString(wxFileSelectorPromptStr) : request.title,
                      request.defaultDir, request.defaultName, filter, style);
  // The toolkit's own size for the dialog may be larger than a laptop's
  // screen, and it centres the dialog on its parent, title bar left out.
  KeepOnWorkArea(&dialog);
  if (dialog.ShowModal() != wxID_OK) return false;
  if (path) *path = dialog.GetPath();
  return true;
}

// ---------------------------------------------------------------------------
// Fonts and start-up

wxString MapFontFace(const wxString& face) {
  return wxString::FromUTF8(MapFontFaceUtf8(face.utf8_string()));
}

wxFont MakeWinFont(int height, int weight, const wxString& face) {
  const int pixels = height < 0 ? -height : height;
  wxFontInfo info(wxSize(0, pixels > 0 ? pixels : 12));
  info.FaceName(MapFontFace(face)).Weight(weight >= 600 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  return wxFont(info);
}

void SetDefaultGdkBackend() { setenv("GDK_BACKEND", "x11", 0); }

// ---------------------------------------------------------------------------
// Dragging

namespace {

// Whether a window manager moves windows for the program (the toolkit
// otherwise moves them itself).
bool ManagerMoves(wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(wxGetTopLevelParent(window)->GetHandle());
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  return gdk && GDK_IS_X11_WINDOW(gdk) &&
         gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk),
                                             gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
}

// Whether the event being handled is the server's press of the left button.
bool IsUserPress() {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  guint button = 0;
  const bool is = gdk_event_get_event_type(event) == GDK_BUTTON_PRESS && gdk_event_get_button(event, &button) &&
                  button == 1;
  gdk_event_free(event);
  return is;
}

// Has the window manager (the toolkit itself when there is none) move the
// window with the pointer until the left button's release, from a point on
// the screen.
void BeginManagerMove(GtkWidget* top, const wxPoint& from, guint32 time) {
  if (gtk_widget_get_realized(top)) gtk_window_begin_move_drag(GTK_WINDOW(top), 1, from.x, from.y, time);
}

// The pointer has moved from the press: the window first takes the step the
// pointer has gone, and the window manager moves it on from the point that
// step leads to. Asked from the point pressed, kwin puts the pointer back
// there (it takes the point given for the pointer's), and the first step is
// lost.
void BeginMoveFromPointer(GtkWidget* top, const wxPoint& pressed, guint32 time) {
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window || !gdk_window_is_visible(window)) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  wxPoint now = pressed;
  if (pointer) gdk_device_get_position(pointer, nullptr, &now.x, &now.y);
  wxPoint step = now - pressed;
  if (step != wxPoint()) {
    GdkRectangle extents;
    gdk_window_get_frame_extents(window, &extents);
    const wxRect frame(extents.x, extents.y, extents.width, extents.height);
    // mutter keeps a window that lies on the work area there when the
    // program moves it (the user's move may take it off): the step stops at
    // the area's edge, and the manager's move goes on from where it stopped.
    for (const wxRect& area : GetWorkAreas()) {
      if (!area.Contains(frame)) continue;
      step = FitOnWorkArea(wxRect(frame.GetPosition() + step, frame.GetSize()), area).GetPosition() -
             frame.GetPosition();
      break;
    }
    // Sent first, the window manager takes it before the move it is asked for.
    gdk_window_move(window, frame.x + step.x, frame.y + step.y);
  }
  BeginManagerMove(top, pressed + step, time);
}

// A press of the user's waits for the pointer to move before the window
// manager is asked to move the window: asked at the press, a quick click's
// release may reach the program before the manager takes the pointer, and
// the manager (xfwm4) then goes on moving the window with no button held,
// and takes the keys, until the next click.
struct PendingMove {
  GtkWidget* top = nullptr;  // held by a reference
  wxPoint pressed;           // on the screen
};
PendingMove g_pendingMove;

void EndPendingMove() {
  if (g_pendingMove.top) g_object_unref(g_pendingMove.top);
  g_pendingMove = PendingMove();
}

// The pointer's moves and release reach whichever widget took the press.
gboolean OnPointerEmission(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2 || !g_pendingMove.top) return TRUE;
  auto* event = static_cast<GdkEvent*>(g_value_get_boxed(&values[1]));
  if (!event) return TRUE;
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_RELEASE) {
    EndPendingMove();
  } else if (type == GDK_MOTION_NOTIFY) {
    GdkModifierType state = GdkModifierType(0);
    GtkWidget* top = GTK_WIDGET(g_object_ref(g_pendingMove.top));
    const wxPoint pressed = g_pendingMove.pressed;
    EndPendingMove();
    if (gdk_event_get_state(event, &state) && (state & GDK_BUTTON1_MASK))
      BeginMoveFromPointer(top, pressed, gdk_event_get_time(event));
    g_object_unref(top);
  }
  return TRUE;
}

void WaitForPointerMove(wxWindow* window, const wxPoint& pressed) {
  static bool watching = false;
  if (!watching) {
    watching = true;
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    for (const char* name : {"motion-notify-event", "button-release-event"})
      g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, OnPointerEmission, nullptr, nullptr);
  }
  EndPendingMove();
  GtkWidget* top = static_cast<GtkWidget*>(wxGetTopLevelParent(window)->GetHandle());
  if (!top || !GTK_IS_WINDOW(top)) return;
  g_pendingMove.top = GTK_WIDGET(g_object_ref(top));
  g_pendingMove.pressed = pressed;
}

// The one drag in progress (there is one pointer): the window holding the
// capture, its top-level window and the pointer's offset from its corner.
struct DragState {
  wxWindow* window = nullptr;
  wxWindow* top = nullptr;
  wxPoint offset;
};
DragState g_drag;

void EndDrag(bool release);

void OnDragMotion(wxMouseEvent& event) {
  if (!g_drag.window) return;
  if (!event.LeftIsDown()) {
    EndDrag(true);
    return;
  }
  const wxPoint screen = g_drag.window->ClientToScreen(event.GetPosition());
  g_drag.top->Move(screen - g_drag.offset);
}
void OnDragUp(wxMouseEvent&) { EndDrag(true); }
void OnDragLost(wxMouseCaptureLostEvent&) { EndDrag(false); }
void OnDragDestroy(wxWindowDestroyEvent& event) {
  if (event.GetEventObject() == g_drag.window) EndDrag(false);
  event.Skip();
}

void EndDrag(bool release) {
  wxWindow* window = g_drag.window;
  if (!window) return;
  g_drag = DragState();
  window->Unbind(wxEVT_MOTION, &OnDragMotion);
  window->Unbind(wxEVT_LEFT_UP, &OnDragUp);
  window->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &OnDragLost);
  window->Unbind(wxEVT_DESTROY, &OnDragDestroy);
  if (release && window->HasCapture()) window->ReleaseMouse();
}

}  // namespace

void BeginWindowDrag(wxWindow* window, const wxPoint& screenPos) {
  if (!window || !wxGetTopLevelParent(window)) return;
  EndDrag(true);
  EndPendingMove();
  CancelPlacement(window);
  if (IsUserPress()) {
    if (ManagerMoves(window)) {
      WaitForPointerMove(window, screenPos);
    } else {
      // Without a window manager the toolkit moves the window at once.
      GtkWidget* top = static_cast<GtkWidget*>(wxGetTopLevelParent(window)->GetHandle());
      if (top && GTK_IS_WINDOW(top)) BeginManagerMove(top, screenPos, gtk_get_current_event_time());
    }
    return;
  }
  g_drag.window = window;
  g_drag.top = wxGetTopLevelParent(window);
  g_drag.offset = screenPos - g_drag.top->GetPosition();
  window->Bind(wxEVT_MOTION, &OnDragMotion);
  window->Bind(wxEVT_LEFT_UP, &OnDragUp);
  window->Bind(wxEVT_MOUSE_CAPTURE_LOST, &OnDragLost);
  window->Bind(wxEVT_DESTROY, &OnDragDestroy);
  if (!window->HasCapture()) window->CaptureMouse();
}

void EnableFreeSpotDrag(wxWindow* window) {
  if (!window) return;
  window->Bind(wxEVT_LEFT_DOWN, [window](wxMouseEvent& event) {
    // Only a press on the window itself: children get their own events.
    if (event.GetEventObject() == window && !window->HasCapture()) {
      BeginWindowDrag(window, window->ClientToScreen(event.GetPosition()));
      return;
    }
    event.Skip();
  });
}
