#include "platform/uitest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>

#include "platform/testtime.h"
#include "platform/ui.h"

// Last: GTK's headers after wx's.
#include <gtk/gtk.h>

namespace {

std::atomic<int> g_assertions{0};

void FailingAssertHandler(const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
  ++g_assertions;
  ADD_FAILURE() << "wx assertion failed at " << file.utf8_string() << ":" << line << " in "
                << func.utf8_string() << ": " << cond.utf8_string() << " "
                << msg.utf8_string();
}

}  // namespace

namespace uitest {

int AssertionCount() { return g_assertions.load(); }

void SendMouse(wxWindow* target, wxEventType type, int x, int y, bool leftDown) {
  wxMouseEvent event(type);
  event.SetEventObject(target);
  event.SetId(target->GetId());
  event.m_x = x;
  event.m_y = y;
  event.m_leftDown = leftDown;
  target->GetEventHandler()->ProcessEvent(event);
}

void SendKey(wxWindow* target, int code, wxEventType type) {
  wxKeyEvent event(type);
  event.SetEventObject(target);
  event.m_keyCode = code;
  target->GetEventHandler()->ProcessEvent(event);
}

void SendCaptureLost(wxWindow* target) {
  if (target->HasCapture()) target->ReleaseMouse();
  wxMouseCaptureLostEvent event(target->GetId());
  event.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(event);
}

void PumpPending() {
  if (!wxTheApp) return;
  // The display's events for a bounded time, not until none is left: on a
  // loaded machine repaints can be asked for faster than they are done, and
  // an unbounded yield would never hand back to posted events or a deadline.
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (loop->Pending() && std::chrono::steady_clock::now() < until) loop->Dispatch();
  } else {
    wxTheApp->Yield(true);
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(timeoutMs));
  for (;;) {
    PumpPending();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    wxMilliSleep(1);
  }
}

void SyncDisplay() { ::SyncDisplay(); }

bool ShowAndWait(wxWindow* window, int timeoutMs) {
  // The handler is bound before anything can draw, and the window is asked
  // for a paint of its own: a window a dialog loop has already shown (and
  // painted) would otherwise never paint again. The request is repeated while
  // the window is on screen and still unpainted, in case it came before the map.
  bool painted = false;
  auto onPaint = [&painted](wxPaintEvent& event) {
    painted = true;
    event.Skip();
  };
  window->Bind(wxEVT_PAINT, onPaint);
  window->Show();
  window->Raise();
  window->Refresh(false);
  auto asked = std::chrono::steady_clock::now();
  bool ok = PumpUntil([&] {
    if (!window->IsShownOnScreen()) return false;
    if (painted) return true;
    if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(500)) {
      window->Refresh(false);
      asked = std::chrono::steady_clock::now();
    }
    return false;
  }, timeoutMs);
  window->Unbind(wxEVT_PAINT, onPaint);
  window->Update();
  SyncDisplay();
  PumpPending();
  SyncDisplay();
  return ok;
}

void RepaintNow(wxWindow* window) {
  window->Refresh(false);
  window->Update();
  PumpPending();
  SyncDisplay();
}

wxImage CaptureScreen(const wxRect& rect) {
  std::vector<uint32_t> bgra;
  SyncDisplay();
  ReadScreenPixels(rect, &bgra);
  wxImage image(rect.width, rect.height, false);
  unsigned char* rgb = image.GetData();
  for (size_t i = 0; i < bgra.size(); ++i) {
    rgb[3 * i] = (bgra[i] >> 16) & 0xFF;
    rgb[3 * i + 1] = (bgra[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = bgra[i] & 0xFF;
  }
  return image;
}

wxRect ServerRect(wxWindow* topLevel) {
  GtkWidget* widget = topLevel ? static_cast<GtkWidget*>(topLevel->GetHandle()) : nullptr;
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return wxRect();
  // The origin is asked of the server; the size is the last one it reported.
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

wxImage CaptureClient(wxWindow* window) {
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  return CaptureScreen(wxRect(origin, window->GetClientSize()));
}

}  // namespace uitest

int main(int argc, char** argv) {
  SetDefaultGdkBackend();
  testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "cannot start wx (no display?)\n");
    return 1;
  }
  wxSetAssertHandler(FailingAssertHandler);
  delete wxLog::SetActiveTarget(new wxLogStderr());
  wxInitAllImageHandlers();
  uiseam::Enable(true);
  int rc;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    rc = RUN_ALL_TESTS();
    // Windows the tests left behind go before wx does.
    std::vector<wxWindow*> tops(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* top : tops) top->Destroy();
    uitest::PumpPending();
  }
  wxEntryCleanup();
  return rc;
}
