// The viewer as a person uses it: the real program on a small demo card,
// typed at and clicked from this process (XTest), its screen read back. On a
// bare server the keys follow the pointer, so the pointer goes onto each
// window before typing into it; under a window manager (VANTEL_TEST_WM) a
// click gives a window the keys, as a person gives them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "findwindow.h"

#include "platform/uitest.h"
#include "vanteldrive.h"

namespace fs = std::filesystem;
using vanteldrive::Origin;
using vanteldrive::SizeOf;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

XWindowId WaitWindow(const std::vector<std::string>& titles, int timeoutMs) {
  XWindowId found = 0;
  uitest::PumpUntil([&] { return (found = vanteldrive::FindFirstWindow(titles)) != 0; }, timeoutMs);
  return found;
}

// How often text occurs in output.
size_t Count(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// Fraction of pixels that differ between two captures of one rectangle.
double Changed(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return 0;
  const size_t n = (size_t)a.GetWidth() * a.GetHeight();
  size_t diff = 0;
  for (size_t i = 0; i < n * 3; i += 3)
    if (std::abs(a.GetData()[i] - b.GetData()[i]) + std::abs(a.GetData()[i + 1] - b.GetData()[i + 1]) > 24) ++diff;
  return (double)diff / n;
}

// Fraction of pixels brighter than the dark window background.
double Lit(const wxImage& a) {
  const size_t n = (size_t)a.GetWidth() * a.GetHeight();
  size_t lit = 0;
  for (size_t i = 0; i < n * 3; i += 3)
    if (a.GetData()[i] + a.GetData()[i + 1] + a.GetData()[i + 2] > 150) ++lit;
  return (double)lit / n;
}

bool UnderWindowManager() {
  const char* wm = std::getenv("VANTEL_TEST_WM");
  return wm && *wm && std::string(wm) != "none";
}

// The keys to a window: on a bare server the pointer onto the given spot of
// it; under a window manager also a click there, or, for a window with a
// title bar, on its title bar.
void GiveKeys(wxUIActionSimulator& sim, XWindowId window, const wxPoint& spot) {
  const wxPoint o = Origin(window);
  const int title = UnderWindowManager() ? vanteldrive::FrameExtents(window).top : 0;
  const wxPoint at = title > 0 ? wxPoint(o.x + SizeOf(window).x / 2, o.y - title / 2) : o + spot;
  sim.MouseMove(at);
  uitest::PumpUntil([&] { return wxGetMousePosition() == at; });
  if (UnderWindowManager()) sim.MouseClick();
  uitest::SyncDisplay();
}

// A spot of the main window that takes no click: the G-sensor graph.
const wxPoint kQuietSpot(200, 600);

// A window's place and size once two looks a moment apart agree (a window
// the program places and sizes moves once or twice first); the last look
// when they never do.
wxRect SettledRect(XWindowId window, int timeoutMs) {
  wxRect last(-1, -1, 0, 0);
  uitest::PumpUntil([&] {
    uitest::PumpUntil([] { return false; }, 300);
    const wxRect now(Origin(window), SizeOf(window));
    const bool settled = now == last;
    last = now;
    return settled;
  }, timeoutMs);
  return last;
}

TEST(VantelEndToEnd, ListPlayPauseCaptureAndClose) {
  const fs::path work = fs::path(VANTEL_TEST_WORKDIR) / "e2e";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path card = work / "card.img";
  ASSERT_TRUE(vanteldrive::MakeSmallDemoCard(RECGEN_BIN, card));

  vanteldrive::CVantelProcess run;
  ASSERT_TRUE(run.Start(VANTEL_BIN, work, card));
  auto waitLog = [&](const std::string& text, int ms) {
    return uitest::PumpUntil([&] { return run.Has(text); }, ms);
  };
  int status = -1;
  auto reap = [&] { return run.Reap(&status); };

  wxUIActionSimulator sim;
  const XWindowId main = WaitWindow({"Vantel 3K"}, 30000);
  ASSERT_NE(main, 0u) << run.Err();
  // The window takes its skin's size and is centred once created.
  EXPECT_EQ(SettledRect(main, 15000).GetSize(), wxSize(1100, 690));
  const wxPoint o = Origin(main);
  auto at = [&](int x, int y) { return wxPoint(o.x + x, o.y + y); };
  GiveKeys(sim, main, kQuietSpot);

  // The list fills at the watch's first tick; Space then plays its first row.
  // Space is sent again only once the window has handled the last one without
  // opening anything: a second Space on a busy machine would pause the row.
  auto spaces = [&] { return Count(run.Out(), "Press Button => 32"); };
  ASSERT_TRUE(uitest::PumpUntil([&] {
    const size_t before = spaces();
    sim.Char(WXK_SPACE);
    if (!uitest::PumpUntil([&] { return spaces() > before; }, 5000)) return false;
    return waitLog("Open File Start", 2500);
  }, 30000)) << run.Err();
  EXPECT_TRUE(waitLog("FILEOPEN => N_20261210_093000_F.mp4", 10000));

  // The four panes leave the background and change.
  const wxRect panes(at(6, 91), wxSize(616, 356));
  wxImage first;
  ASSERT_TRUE(uitest::PumpUntil([&] {
    first = uitest::CaptureScreen(panes);
    return Lit(first) > 0.2;
  }, 10000));
  wxImage later;
  EXPECT_TRUE(uitest::PumpUntil([&] {
    later = uitest::CaptureScreen(panes);
    return Changed(first, later) > 0.05;
  }, 10000));
  uitest::CaptureScreen(wxRect(o, SizeOf(main))).SaveFile((work / "playing.png").string(), wxBITMAP_TYPE_PNG);
  // The speed label and the graph follow the recording's data.
  const wxRect graph(at(4, 580), wxSize(400, 45));
  const wxImage graph0 = uitest::CaptureScreen(graph);
  EXPECT_TRUE(uitest::PumpUntil([&] { return Changed(graph0, uitest::CaptureScreen(graph)) > 0.002; }, 8000));

  // Right moves the time slider's thumb.
  const wxRect slider(at(80, 455), wxSize(400, 20));
  const wxImage thumb0 = uitest::CaptureScreen(slider);
  sim.Char(WXK_RIGHT);
  EXPECT_TRUE(waitLog("Press Button => VK_RIGHT", 5000));
  EXPECT_TRUE(uitest::PumpUntil([&] { return Changed(thumb0, uitest::CaptureScreen(slider)) > 0.01; }, 5000));

  // Space pauses: the panes hold still.
  sim.Char(WXK_SPACE);
  EXPECT_TRUE(waitLog("OnButtonMainPause", 5000));
  // Still: two captures a little apart agree (frames already queued may land first).
  wxImage paused = uitest::CaptureScreen(panes);
  EXPECT_TRUE(uitest::PumpUntil([&] {
    uitest::PumpUntil([] { return false; }, 500);
    const wxImage now = uitest::CaptureScreen(panes);
    const bool still = Changed(paused, now) < 0.01;
    paused = now;
    return still;
  }, 8000));

  // Capture: the save dialog, a full path, Enter: four pictures.
  sim.MouseMove(at(459, 555));
  sim.MouseClick();
  const XWindowId save = WaitWindow({"Save As"}, 15000);
  ASSERT_NE(save, 0u);
  // Where the dialog stands once it has taken its size and place: with focus
  // following the pointer, keys typed with the pointer beside a dialog still
  // moving would go to the main window.
  auto saveCentre = [&] {
    const wxRect placed = SettledRect(save, 10000);
    return placed.GetPosition() + placed.GetSize() / 2;
  };
  // A name typed into the folder the dialog shows (the program's working
  // folder), as a person saves. A whole path typed at once makes the dialog
  // load and complete each folder it names while the keys come: on a busy
  // machine one key was lost there ("/wok/..."), and the dialog's box about
  // the missing folder then took the next try's keys.
  const std::string base = (work / "cwd" / "e2e").string();
  const auto saved = [&] {
    for (const char* s : {"_front.jpg", "_rear.jpg", "_left.jpg", "_right.jpg"})
      if (!fs::exists(base + s)) return false;
    return true;
  };
  // A dialog still building its contents on a busy machine may lose the
  // first keys: type again while it is still open and nothing was saved.
  for (int attempt = 0; attempt < 3 && !saved(); ++attempt) {
    if (FindTopLevelWindows("Save As").empty()) break;
    const wxPoint centre = saveCentre();
    GiveKeys(sim, save, centre - Origin(save));
    uitest::PumpUntil([] { return false; }, 500);
    sim.Char('a', wxMOD_CONTROL);
    sim.Text("e2e.jpg");
    sim.Char(WXK_RETURN);
    uitest::PumpUntil(saved, attempt == 2 ? 15000 : 6000);
  }
  EXPECT_TRUE(uitest::PumpUntil(saved, 5000));

  // Close: the question box, Enter: the program ends normally.
  uitest::PumpUntil([&] { return FindTopLevelWindows("Save As").empty(); }, 5000);
  sim.MouseMove(at(1072, 24));
  sim.MouseClick();
  std::vector<std::string> captions;
  for (const auto& entry : fs::directory_iterator(VANTEL_SOURCE_DIR "/viewer/lang")) {
    std::istringstream lines(ReadText(entry.path()));
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("1116\t", 0) == 0) captions.push_back(line.substr(5));
  }
  const XWindowId box = WaitWindow(captions, 10000);
  ASSERT_NE(box, 0u);
  const wxRect boxPlaced = SettledRect(box, 10000);
  GiveKeys(sim, box, wxPoint(boxPlaced.width / 2, boxPlaced.height / 4));
  uitest::PumpUntil([] { return false; }, 300);
  sim.Char(WXK_RETURN);
  EXPECT_TRUE(uitest::PumpUntil(reap, 20000));
  if (!reap()) {
    run.Kill();
    reap();
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(work / "xdg" / "vantel" / "config.cfg"));
  run.WaitOutputEnd(10000);
  const std::string err = run.Err();
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err.substr(0, 4000);
  EXPECT_EQ(err.find("runtime error"), std::string::npos);
}

// The card pulled in full screen: the window goes back to its place and the
// message stands in its middle, as over the window in window mode.
TEST(VantelEndToEnd, TheNoCardMessageAfterFullScreenStandsOnTheWindow) {
  const fs::path work = fs::path(VANTEL_TEST_WORKDIR) / "e2e-pull";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path card = work / "card.img";
  ASSERT_TRUE(vanteldrive::MakeSmallDemoCard(RECGEN_BIN, card));

  vanteldrive::CVantelProcess run;
  ASSERT_TRUE(run.Start(VANTEL_BIN, work, card));
  wxUIActionSimulator sim;
  const XWindowId main = WaitWindow({"Vantel 3K"}, 30000);
  ASSERT_NE(main, 0u) << run.Err();
  const wxRect window = SettledRect(main, 15000);
  ASSERT_EQ(window.GetSize(), wxSize(1100, 690));
  // The card is in: its files are listed.
  ASSERT_TRUE(uitest::PumpUntil([&] { return run.Has("Found File("); }, 30000)) << run.Err();

  // Enter: full screen, on the whole screen.
  GiveKeys(sim, main, kQuietSpot);
  const wxSize screen = wxGetDisplaySize();
  ASSERT_TRUE(uitest::PumpUntil([&] {
    sim.Char(WXK_RETURN);
    return uitest::PumpUntil([&] { return SizeOf(main).x >= screen.x - 1; }, 3000);
  }, 30000)) << run.Err();

  fs::rename(card, work / "card.out");
  // The message: the window titled as the main one that is not the main one.
  XWindowId box = 0;
  ASSERT_TRUE(uitest::PumpUntil([&] {
    for (XWindowId w : FindTopLevelWindows("Vantel 3K"))
      if (w != main && vanteldrive::IsMapped(w)) box = w;
    return box != 0;
  }, 20000)) << run.Err();
  const wxRect under(Origin(main), SizeOf(main));
  EXPECT_EQ(under, window) << "the window is back at its place";
  const wxRect placed = SettledRect(box, 10000);
  // The message as a person sees it, with the frame a window manager puts
  // around it, stands in the window's middle (a pixel off for halves).
  const vanteldrive::tFrameExtents frame = vanteldrive::FrameExtents(box);
  const wxRect framed(placed.x - frame.left, placed.y - frame.top, placed.width + frame.left + frame.right,
                      placed.height + frame.top + frame.bottom);
  const wxPoint centre = framed.GetPosition() + framed.GetSize() / 2;
  const wxPoint middle = window.GetPosition() + window.GetSize() / 2;
  EXPECT_LE(std::abs(centre.x - middle.x), 1)
      << "the message with its frame at " << framed.x << "," << framed.y << " " << framed.width << "x"
      << framed.height << " (frame " << frame.left << "," << frame.right << "," << frame.top << "," << frame.bottom
      << "), its middle at " << centre.x << "," << centre.y;
  EXPECT_LE(std::abs(centre.y - middle.y), 1)
      << "the message's middle at " << centre.x << "," << centre.y << ", the window's at " << middle.x << ","
      << middle.y << "; the window was at " << under.x << "," << under.y << " " << under.width << "x"
      << under.height << " when the message came";

  GiveKeys(sim, box, wxPoint(placed.width / 2, placed.height / 4));
  uitest::PumpUntil([] { return false; }, 300);
  sim.Char(WXK_RETURN);
  EXPECT_TRUE(uitest::PumpUntil([&] { return !vanteldrive::IsMapped(box); }, 10000));
  run.Kill();
}

}  // namespace
