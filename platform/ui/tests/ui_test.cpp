// Toolkit layer: messages, timers, seams, fonts, dragging, on real windows.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/frameslot.h"  // dialogs include both: no clash
#include "platform/ui.h"
#include "platform/uiwidget.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"

// Last: GTK's and X's headers after wx's.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {

// A top-level window that records the messages it handles, in order.
struct Recorder : public wxFrame {
  // Binds only the three messages it records; WM_CHEXT_FULLSCREEN and WM_DRIVE_NOTIFY are left to
  // the tests that bind their own handlers, and WM_SKINBUTTON_UNCHECK reaches no handler here.
  Recorder() : wxFrame(nullptr, wxID_ANY, "recorder", wxPoint(10, 10), wxSize(200, 150)) {
    for (UINT msg : {WM_PLAYBACK_END, WM_SLIDER_MOVED, WM_SLIDER_MOVING}) {
      Bind(wxEVT_WIN_MESSAGE, &Recorder::OnMessage, this, (int)msg);
    }
  }
  void OnMessage(CWinMessageEvent& event) {
    seen.push_back({event.GetMessage(), event.GetWParam(), event.GetLParam()});
    // The result is twice lParam so a test can tell a handled send from an unhandled one: lParam
    // 21 returns 42, while a send that no handler took returns 0.
    event.SetResult((LRESULT)event.GetLParam() * 2);
  }
  struct Seen {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  // Appended in the order the messages are handled on the window's thread; the cross-thread test
  // reads it by index to check that posts keep their order.
  std::vector<Seen> seen;
};

}  // namespace

TEST(Messages, NumbersAndColours) {
  EXPECT_EQ(WM_PLAYBACK_END, 2024);
  EXPECT_EQ(WM_SLIDER_MOVING, 10449);
  EXPECT_EQ(WM_SLIDER_MOVED, 10450);
  EXPECT_EQ(WM_SKINBUTTON_UNCHECK, 1280);
  EXPECT_EQ(WM_CHEXT_FULLSCREEN, 1224);
  EXPECT_EQ(WM_DRIVE_NOTIFY, 1112);
  // Windows order: red in the low byte.
  EXPECT_EQ(RGB(1, 0, 0), 0x000001u);
  // Red goes in the low byte and blue in the high: red 0x12, green 0x34, blue 0x56 pack to
  // 0x563412, and the Get*Value macros take it apart again.
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(GetRValue(0x563412u), 0x12);
  EXPECT_EQ(GetGValue(0x563412u), 0x34);
  EXPECT_EQ(GetBValue(0x563412u), 0x56);
  // ColorToBgra reorders to 0xAARRGGBB with alpha 0xFF, so RGB(1, 2, 3) becomes 0xFF010203;
  // BgraToColor ignores the alpha (0x80 below) and gives the same colour back.
  EXPECT_EQ(ColorToBgra(RGB(1, 2, 3)), 0xFF010203u);
  EXPECT_EQ(BgraToColor(0x80010203u), RGB(1, 2, 3));
}

TEST(Messages, PostArrivesAfterThePostersHandler) {
  auto* window = new Recorder();
  std::vector<int> order;
  // The handler of WM_CHEXT_FULLSCREEN posts another message and goes on.
  window->Bind(
      wxEVT_WIN_MESSAGE,
      [&](CWinMessageEvent&) {
        // Posted from inside a handler, this message queues behind WM_DRIVE_NOTIFY, which was
        // posted before the handler ran, so the poster's handler finishes first.
        PostWinMessage(window, WM_SLIDER_MOVED, 7, 8);
        order.push_back(1);
      },
      WM_CHEXT_FULLSCREEN);
  window->Bind(
      wxEVT_WIN_MESSAGE, [&](CWinMessageEvent&) { order.push_back(2); }, WM_DRIVE_NOTIFY);
  PostWinMessage(window, WM_CHEXT_FULLSCREEN, 0, 0);
  PostWinMessage(window, WM_DRIVE_NOTIFY, 0, 0);
  // The wait ends when the slider message posted from the handler has been recorded.
  ASSERT_TRUE(uitest::PumpUntil([&] { return window->seen.size() == 1; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(window->seen[0].w, 7u);
  EXPECT_EQ(window->seen[0].l, 8);
  window->Destroy();
  uitest::PumpPending();
}

TEST(Messages, CrossThreadPostsArriveInOrder) {
  auto* window = new Recorder();
  // The handle, not the wxWindow pointer, is what the other thread gets; that thread posts only
  // through it.
  WinTargetPtr target = GetWinTarget(window);
  std::thread poster([target] {
    for (int i = 0; i < 100; ++i) PostWinMessage(target, WM_PLAYBACK_END, i, -i);
  });
  // Joining before any pump means all 100 posts are queued before one is handled, so the checks
  // below test the queue's order rather than an interleaving.
  poster.join();
  ASSERT_TRUE(uitest::PumpUntil([&] { return window->seen.size() == 100; }));
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(window->seen[i].msg, (UINT)WM_PLAYBACK_END);
    EXPECT_EQ(window->seen[i].w, (WPARAM)i);
    // lParam is signed, so -i comes back negative; WPARAM is unsigned, hence the cast on i for w.
    EXPECT_EQ(window->seen[i].l, -i);
  }
  // A second request for the same window returns the same handle.
  EXPECT_EQ(GetWinTarget(window), target);  // one handle per window
  window->Destroy();
  uitest::PumpPending();
}

TEST(Messages, PostToDestroyedWindowIsDropped) {
  auto* window = new Recorder();
  WinTargetPtr target = GetWinTarget(window);
  EXPECT_TRUE(target->IsAlive());
  // delete rather than Destroy, so the window is gone before any pump; the target outlives it and
  // reports it dead.
  delete window;
  EXPECT_FALSE(target->IsAlive());
  std::atomic<BOOL> posted{TRUE};
  // A post from another thread to the dead target returns FALSE; a send returns 0, and a
  // default-constructed target is refused with FALSE too.
  std::thread poster([&] { posted = PostWinMessage(target, WM_PLAYBACK_END, 0, 0); });
  poster.join();
  EXPECT_FALSE(posted.load());
  EXPECT_EQ(SendWinMessage(target, WM_PLAYBACK_END, 0, 0), 0);
  uitest::PumpPending();
  EXPECT_EQ(PostWinMessage(WinTargetPtr(), WM_PLAYBACK_END, 0, 0), FALSE);
}

TEST(Messages, PendingPostsDieWithTheWindow) {
  // Queued before the window goes: never handled, nothing touches freed memory.
  auto* window = new Recorder();
  WinTargetPtr target = GetWinTarget(window);
  // Five posts are queued while the window lives, then it is deleted before any pump; the pump
  // afterwards must drop them instead of running OnMessage on freed memory.
  for (int i = 0; i < 5; ++i) PostWinMessage(target, WM_PLAYBACK_END, i, i);
  delete window;
  uitest::PumpPending();
  EXPECT_FALSE(target->IsAlive());
}

TEST(Messages, SendRunsAtOnceOnTheWindowThreadAndPostsFromOthers) {
  auto* window = new Recorder();
  // On the window's own thread the handler runs before the call returns: 21 doubled is 42, and
  // seen already holds one entry.
  EXPECT_EQ(SendWinMessage(window, WM_SLIDER_MOVING, 1, 21), 42);
  ASSERT_EQ(window->seen.size(), 1u);
  EXPECT_EQ(SendWinMessage(window, WM_SKINBUTTON_UNCHECK, 0, 0), 0);  // nothing bound
  WinTargetPtr target = GetWinTarget(window);
  // Through the target, on the window thread, the send still runs at once: 5 doubled is 10, and
  // seen reaches two.
  EXPECT_EQ(SendWinMessage(target, WM_SLIDER_MOVING, 2, 5), 10);
  LRESULT fromThread = -1;
  // From another thread the send does not wait: it returns 0, and the message is handled only at
  // the next pump, as the third entry with wParam 3.
  std::thread sender([&] { fromThread = SendWinMessage(target, WM_SLIDER_MOVING, 3, 6); });
  sender.join();
  EXPECT_EQ(fromThread, 0);
  EXPECT_EQ(window->seen.size(), 2u);  // not yet: it was posted
  ASSERT_TRUE(uitest::PumpUntil([&] { return window->seen.size() == 3; }));
  EXPECT_EQ(window->seen[2].w, 3u);
  window->Destroy();
  uitest::PumpPending();
}

TEST(Messages, DoNotPropagateToParents) {
  auto* window = new Recorder();
  auto* child = new wxPanel(window);
  // Posted before the child's handler is bound; the pump below still reaches that handler.
  PostWinMessage(child, WM_SLIDER_MOVED, 0, 0);
  bool childSaw = false;
  child->Bind(
      wxEVT_WIN_MESSAGE, [&](CWinMessageEvent& e) { childSaw = true; e.Skip(); }, WM_SLIDER_MOVED);
  ASSERT_TRUE(uitest::PumpUntil([&] { return childSaw; }));
  // One more pass gives a message that climbed to the parent the chance to be handled before the
  // empty check.
  uitest::PumpPending();
  EXPECT_TRUE(window->seen.empty());
  window->Destroy();
  uitest::PumpPending();
}

TEST(Timers, ByIdRestartAndKill) {
  auto* window = new wxFrame(nullptr, wxID_ANY, "timers");
  // Each timer fires wxEVT_TIMER with its own id on the window, so the handlers bound to 100 and
  // 102 count them apart.
  CTimerSet timers(window);
  int fired100 = 0, fired102 = 0;
  window->Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++fired100; }, 100);
  window->Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++fired102; }, 102);
  timers.KillTimer(100);  // stopped: harmless
  timers.SetTimer(100, 10000);
  // A second SetTimer for the same id replaces the period: with 10000 ms left in place, the wait
  // for two firings would time out.
  timers.SetTimer(100, 5);  // restarts with the new period
  EXPECT_TRUE(timers.IsRunning(100));
  ASSERT_TRUE(uitest::PumpUntil([&] { return fired100 >= 2; }));
  EXPECT_EQ(fired102, 0);
  timers.KillTimer(100);
  EXPECT_FALSE(timers.IsRunning(100));
  timers.SetTimer(102, 5);
  ASSERT_TRUE(uitest::PumpUntil([&] { return fired102 >= 1; }));
  const int after = fired100;
  // Not asserted: this wait only gives the killed timer 100 time to fire, which the next line
  // rules out.
  uitest::PumpUntil([&] { return fired102 >= 3; });
  EXPECT_EQ(fired100, after);
  // Stops timer 102, still running, before the window it fires on is destroyed.
  timers.KillAll();
  window->Destroy();
  uitest::PumpPending();
}

TEST(Seams, MessageBoxRecordsAndAnswers) {
  uiseam::Enable(true);
  uiseam::PushMessageBoxAnswer(IDYES);
  // The pushed answer goes to the next box whatever its style; each call is recorded with text,
  // caption, style and answer.
  EXPECT_EQ(MessageBox(nullptr, "text 1", "caption 1", MB_YESNO | MB_ICONQUESTION), IDYES);
  // Script empty: the safe answer of each kind.
  EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_OK), IDOK);
  // OK/Cancel falls back to IDCANCEL, the cancelling choice, while a lone OK can only answer IDOK.
  EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_OKCANCEL), IDCANCEL);
  const auto calls = uiseam::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "text 1");
  EXPECT_EQ(calls[0].caption, "caption 1");
  EXPECT_EQ(calls[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(calls[0].answer, IDYES);
  uiseam::ClearCalls();
  EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
}

TEST(Seams, FileDialogRecordsAndAnswers) {
  uiseam::Enable(true);
  // Answers are taken in order: the first picks a path, the second cancels, and with none left the
  // dialog counts as cancelled.
  uiseam::PushFileDialogAnswer(true, "/tmp/a.mp4");
  uiseam::PushFileDialogAnswer(false);
  FileDialogRequest open;
  open.filter = "video(*.mp4)|*.mp4||";
  wxString path = "unchanged";
  EXPECT_TRUE(ShowFileDialog(nullptr, open, &path));
  EXPECT_EQ(path, "/tmp/a.mp4");
  FileDialogRequest folder;
  folder.kind = FILEDLG_FOLDER;
  folder.title = wxString::FromUTF8("저장 폴더 지정");
  path = "unchanged";
  // A cancelled dialog leaves the out path untouched, so it still reads "unchanged".
  EXPECT_FALSE(ShowFileDialog(nullptr, folder, &path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_FALSE(ShowFileDialog(nullptr, open, &path));  // script empty: cancelled
  // Each call keeps its request as made, the non-ASCII title included, and picked is false for
  // both cancels.
  const auto calls = uiseam::FileDialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].request.filter, "video(*.mp4)|*.mp4||");
  EXPECT_EQ(calls[1].request.kind, FILEDLG_FOLDER);
  EXPECT_EQ(calls[1].request.title, wxString::FromUTF8("저장 폴더 지정"));
  EXPECT_FALSE(calls[2].picked);
}

TEST(Fonts, FacesMapToInstalledKoreanFonts) {
  // The two Korean face names map to installed Nanum families; an unknown face such as Sans passes
  // through unchanged.
  EXPECT_EQ(MapFontFace(wxString::FromUTF8("굴림체")), "NanumGothicCoding");
  EXPECT_EQ(MapFontFace(wxString::FromUTF8("돋움")), "NanumGothic");
  EXPECT_EQ(MapFontFace("Sans"), "Sans");
  // Weight 700 comes out as wxFONTWEIGHT_BOLD, and the face goes through the same mapping, so the
  // font carries the mapped name.
  wxFont font = MakeWinFont(-12, 700, wxString::FromUTF8("돋움"));
  ASSERT_TRUE(font.IsOk());
  EXPECT_EQ(font.GetFaceName(), "NanumGothic");
  EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST(StartUp, GdkBackendOnlyWhenUnset) {
  const char* saved = getenv("GDK_BACKEND");
  // Copied, since setenv and unsetenv below may leave the pointer getenv returned no longer valid.
  std::string keep = saved ? saved : "";
  setenv("GDK_BACKEND", "wayland", 1);
  // A backend already set is kept; only an unset variable is given x11.
  SetDefaultGdkBackend();
  EXPECT_STREQ(getenv("GDK_BACKEND"), "wayland");
  unsetenv("GDK_BACKEND");
  SetDefaultGdkBackend();
  EXPECT_STREQ(getenv("GDK_BACKEND"), "x11");
  // Puts back the value the run started with, when it had one.
  if (saved) setenv("GDK_BACKEND", keep.c_str(), 1);
}

// A dialog's own loop shows and paints its window before the test body runs:
// the wait must not need a paint that nothing asks for.
TEST(ShowAndWait, AWindowAlreadyShownAndPaintedIsPaintedAgain) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "shown", wxPoint(40, 40), wxSize(160, 100));
  int paints = 0;
  frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  frame->Show();
  // Makes the frame shown and painted before the call under test, as a dialog's own loop would.
  ASSERT_TRUE(uitest::PumpUntil([&] { return frame->IsShownOnScreen() && paints > 0; }));
  // Syncing and pumping drain every paint already asked for, so any later paint is one ShowAndWait
  // brought about.
  uitest::SyncDisplay();
  uitest::PumpPending();
  const int before = paints;
  // The frame is already shown and painted, so ShowAndWait must cause a repaint itself to see one
  // after the call.
  EXPECT_TRUE(uitest::ShowAndWait(frame, 3000));
  EXPECT_GT(paints, before);
  frame->Destroy();
  uitest::PumpPending();
}

TEST(Drag, FreeSpotMovesTheWindowUntilRelease) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "drag", wxPoint(100, 100), wxSize(300, 200),
                            wxBORDER_NONE);
  // The child covers x 200 to 250 of the top strip; presses on it belong to the child, not to a
  // free spot of the frame.
  auto* child = new wxPanel(frame, wxID_ANY, wxPoint(200, 0), wxSize(50, 50));
  EnableFreeSpotDrag(frame);
  ASSERT_TRUE(uitest::ShowAndWait(frame));
  const wxPoint start = frame->GetPosition();
  // Builds the event by hand and gives it straight to the target's handler, without the X server;
  // the coordinates are the target's client coordinates.
  auto mouse = [&](wxEventType type, wxWindow* target, wxPoint at, bool down) {
    wxMouseEvent event(type);
    event.SetEventObject(target);
    event.m_x = at.x;
    event.m_y = at.y;
    event.m_leftDown = down;
    target->GetEventHandler()->ProcessEvent(event);
  };
  // A press on a child is not a free spot.
  mouse(wxEVT_LEFT_DOWN, child, wxPoint(5, 5), true);
  mouse(wxEVT_MOTION, child, wxPoint(25, 25), true);
  EXPECT_EQ(frame->GetPosition(), start);
  mouse(wxEVT_LEFT_UP, child, wxPoint(25, 25), false);

  mouse(wxEVT_LEFT_DOWN, frame, wxPoint(10, 10), true);
  EXPECT_TRUE(frame->HasCapture());
  // From (10, 10) to (40, 30) in the frame is 30 right and 20 down, which the frame follows.
  mouse(wxEVT_MOTION, frame, wxPoint(40, 30), true);
  ASSERT_TRUE(uitest::PumpUntil([&] { return frame->GetPosition() == start + wxPoint(30, 20); }));
  // The window moved, so the pointer is at (10, 10) of it again; 5 more to the right.
  mouse(wxEVT_MOTION, frame, wxPoint(15, 10), true);
  ASSERT_TRUE(uitest::PumpUntil([&] { return frame->GetPosition() == start + wxPoint(35, 20); }));
  mouse(wxEVT_LEFT_UP, frame, wxPoint(15, 10), false);
  // Release ends the drag and gives up the capture; motion after it, however far, must not move
  // the frame.
  EXPECT_FALSE(frame->HasCapture());
  mouse(wxEVT_MOTION, frame, wxPoint(100, 100), false);
  uitest::PumpPending();
  EXPECT_EQ(frame->GetPosition(), start + wxPoint(35, 20));
  frame->Destroy();
  uitest::PumpPending();
}

TEST(TestSupport, WxAssertionFailsTheTest) {
  // The test main turns wx assertions into gtest failures and counts them; EXPECT_NONFATAL_FAILURE
  // absorbs this one so the test passes.
  const int before = uitest::AssertionCount();
  EXPECT_NONFATAL_FAILURE({ wxFAIL_MSG("deliberate"); }, "deliberate");
  EXPECT_EQ(uitest::AssertionCount(), before + 1);
}

// The window-manager support walks up from a window through the frames a
// window manager puts it in, which it may destroy at any moment (when it
// unmaps a window or frames it again): a frame gone in the middle of a walk
// fails that walk, and the next walk answers. Here another client frames one
// window and destroys the frame, over and over, while the walks run.
TEST(TestSupport, WindowWalksOutliveFramesDestroyedMeanwhile) {
  auto* lower = new wxFrame(nullptr, wxID_ANY, "lower", wxPoint(20, 20), wxSize(160, 100));
  auto* upper = new wxFrame(nullptr, wxID_ANY, "upper", wxPoint(60, 60), wxSize(160, 100));
  ASSERT_TRUE(uitest::ShowAndWait(lower));
  ASSERT_TRUE(uitest::ShowAndWait(upper));
  // The X id of the GTK widget's GDK window, the window the other client reparents.
  auto xid = [](wxWindow* w) { return GDK_WINDOW_XID(gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle()))); };
  const Window framed = xid(upper);
  // A second connection to the same display, so its requests come from another client and not in
  // order with GDK's own.
  Display* own = XOpenDisplay(DisplayString(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())));
  ASSERT_NE(own, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread framer([&] {
    const Window root = DefaultRootWindow(own);
    while (!stop) {
      // Each pass makes a frame, moves the upper window into it, moves it back to the root and
      // destroys the frame, syncing after each half.
      const Window frame = XCreateSimpleWindow(own, root, 60, 40, 180, 140, 0, 0, 0);
      XMapWindow(own, frame);
      XReparentWindow(own, framed, frame, 10, 20);
      XSync(own, False);
      XReparentWindow(own, framed, root, 70, 60);
      XDestroyWindow(own, frame);
      XSync(own, False);
      ++frames;
    }
  });
  // At least 3000 walks, and on until 300 frames are done, so many walks overlap a frame's
  // destruction; their answers are ignored, since a walk may then fail, and what counts is that
  // they come through.
  for (int walk = 0; walk < 3000 || frames < 300; ++walk) {
    uitest::IsStackedAbove(upper, lower);
    uitest::IsMappedOnScreen(upper);
  }
  stop = true;
  framer.join();
  // Left alone, the walks answer as the server stacks the windows.
  for (wxWindow* top : {lower, upper}) {
    // Raising each window in turn over the second connection and syncing puts it on top, so each
    // must now be reported above the other.
    XRaiseWindow(own, xid(top));
    XSync(own, False);
    EXPECT_TRUE(uitest::IsStackedAbove(top, top == upper ? lower : upper));
  }
  XCloseDisplay(own);
  upper->Destroy();
  lower->Destroy();
  uitest::PumpPending();
}

