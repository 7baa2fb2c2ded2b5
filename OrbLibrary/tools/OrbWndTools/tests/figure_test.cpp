// Figure windows on a display of their own: placement, drawing, the status
// bar, waiting for clicks, closing and the image dialog.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OrbFigure.h"
#include "platform/framepane.h"
#include "platform/ui.h"
#include "platform/uitest.h"

namespace {

// Writes through the row step, so row padding stays untouched; the byte x*4 + y*3 + c*60 wraps in
// uint8_t, which puts 0 at pixel (0, 0) and 4 at (1, 0) in a grey image.
COrbImgTempl<unsigned char, 8> Pattern(int w, int h, int channels) {
  COrbImgTempl<unsigned char, 8> image;
  image.Allocate(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        image.GetBuffer()[y * image.GetWidthStep() + x * channels + c] = uint8_t(x * 4 + y * 3 + c * 60);
  return image;
}

// Looks a figure up by its title through its position index.
CFigureWindow* Figure(const char* title) { return GetFigureAt(GetImShowPosFromName(title)); }

bool Shown(CFigureWindow* f) {
  // Checks the figure and its frame for null before waiting for the frame to appear on screen.
  return f && f->GetFrame() && uitest::ShowAndWait(f->GetFrame());
}

// True when the pane shows the image's pixels (grey as grey, BGR as colour).
bool ShowsImage(CFigureWindow* f, const COrbImgTempl<unsigned char, 8>& image) {
  f->GetFrame()->Raise();  // cascaded figures overlap
  // Repaints and captures the pane again on each pass for up to 5000 ms; a size mismatch fails
  // that pass only, so a pane still being laid out is retried.
  return uitest::PumpUntil([&] {
    uitest::RepaintNow(f->GetFrame());
    const wxImage shot = uitest::CaptureClient(f->GetPane());
    if (shot.GetWidth() != image.GetXSize() || shot.GetHeight() != image.GetYSize()) return false;
    const int c = image.GetCSize();
    for (int y = 0; y < image.GetYSize(); ++y)
      for (int x = 0; x < image.GetXSize(); ++x) {
        const unsigned char* p = image.GetBufferConst() + y * image.GetWidthStep() + x * c;
        // Only three-channel images are read as blue, green, red; any other channel count is
        // compared as grey from byte 0.
        const int b = p[0], g = c == 3 ? p[1] : p[0], r = c == 3 ? p[2] : p[0];
        if (shot.GetRed(x, y) != r || shot.GetGreen(x, y) != g || shot.GetBlue(x, y) != b) return false;
      }
    return true;
  }, 5000);
}

// Runs step(n) for n = 0, 1, ... from a timer while the caller waits in a loop.
class CTicker : public wxTimer {
 public:
  // Starts a repeating 60 ms timer when constructed; the steps run from the event loop that GInput
  // waits in, which lets the test send input while GInput blocks.
  explicit CTicker(std::function<bool(int)> step) : m_step(std::move(step)) { Start(60); }
  void Notify() override {
    // n counts the calls; the first false stops the timer for good.
    if (!m_step(m_n++)) Stop();
  }

 private:
  std::function<bool(int)> m_step;
  int m_n = 0;
};

struct tModule {
  std::string name;  // empty for the program itself
  // Half-open address ranges [start, end) of the module's PT_LOAD segments.
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;
};

std::vector<tModule> LoadedModules() {
  std::vector<tModule> modules;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        tModule m;
        m.name = info->dlpi_name ? info->dlpi_name : "";
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            // A segment's address is the module's load base plus its p_vaddr.
            const uintptr_t from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            m.segments.emplace_back(from, from + info->dlpi_phdr[i].p_memsz);
          }
        static_cast<std::vector<tModule>*>(data)->push_back(m);
        return 0;
      },
      &modules);
  return modules;
}

// The file names of the loaded modules (the program: "program") that carry
// their own exported definition of the symbol.
std::vector<std::string> Definers(const char* symbol) {
  std::vector<std::string> names;
  for (const tModule& m : LoadedModules()) {
    // A module's own handle looks in the module first, then in what it needs.
    void* handle = dlopen(m.name.empty() ? nullptr : m.name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    const uintptr_t at = reinterpret_cast<uintptr_t>(dlsym(handle, symbol));
    dlclose(handle);
    // dlsym can find the symbol in a module's dependency, so a module is counted only when the
    // found address lies inside its own segments.
    for (const auto& [from, to] : m.segments)
      if (at >= from && at < to) {
        names.push_back(m.name.empty() ? "program" : std::filesystem::path(m.name).filename().string());
        break;
      }
  }
  return names;
}

}  // namespace

// First: the cascade origin and the untitled counter start with this test.
TEST(Figures, UntitledFiguresCascadeAndFitTheirImage) {
  const COrbImgTempl<unsigned char, 8> grey = Pattern(60, 40, 1);
  const COrbImgTempl<unsigned char, 8> colour = Pattern(50, 30, 3);
  ImShow(grey, nullptr);
  ImShow(colour, nullptr);
  CFigureWindow* a = Figure("image 0");
  CFigureWindow* b = Figure("image 1");
  ASSERT_TRUE(Shown(a));
  ASSERT_TRUE(Shown(b));
  EXPECT_EQ(GetImShowPosFromName("image 0"), 0);
  // The first figure sits at (10, 10) and each later one 10 pixels further down and right.
  EXPECT_EQ(a->GetFrame()->GetPosition(), wxPoint(10, 10));
  EXPECT_EQ(b->GetFrame()->GetPosition(), wxPoint(20, 20));
  EXPECT_EQ(a->GetPane()->GetClientSize(), wxSize(60, 40));
  ASSERT_NE(a->GetStatusBar(), nullptr);
  EXPECT_EQ(a->GetStatusBar()->GetId(), 100);
  EXPECT_EQ(a->GetFrame()->GetClientSize().GetHeight(), 40) << "the status bar sits below the pane";
  EXPECT_TRUE(ShowsImage(a, grey));
  EXPECT_TRUE(ShowsImage(b, colour));

  // A larger image into the same figure keeps the window's size.
  const wxSize before = a->GetFrame()->GetSize();
  // The same title replaces the figure's image without making a new figure; PumpPending lets any
  // resize run before the size check.
  ImShow(Pattern(120, 90, 1), "image 0");
  uitest::PumpPending();
  EXPECT_EQ(a->GetFrame()->GetSize(), before);
  CloseFigure("image 0");
  CloseFigure("image 1");
  EXPECT_EQ(GetImShowPosFromName("image 0"), -1);
}

TEST(Figures, StatusBarFollowsThePointer) {
  ImShow(Pattern(80, 60, 3), "pointer");
  CFigureWindow* f = Figure("pointer");
  ASSERT_TRUE(Shown(f));
  wxUIActionSimulator sim;
  // The pane's client point (5, 7) is converted to screen coordinates for the simulator, and the
  // status bar reports the pane-relative point.
  const wxPoint at = f->GetPane()->ClientToScreen(wxPoint(5, 7));
  sim.MouseMove(at);
  const wxStatusBar* bar = f->GetFrame()->GetStatusBar();
  EXPECT_TRUE(uitest::PumpUntil([&] { return bar->GetStatusText(0) == "Mouse position: 5, 7"; }))
      << bar->GetStatusText(0);
  CloseFigure("pointer");
}

TEST(Figures, GInputTakesExactlyTheWantedClicksInOrder) {
  ImShow(Pattern(100, 80, 1), "clicks");
  ImShow(Pattern(40, 40, 1), "other");
  CFigureWindow* f = Figure("clicks");
  CFigureWindow* other = Figure("other");
  ASSERT_TRUE(Shown(f));
  ASSERT_TRUE(Shown(other));
  wxUIActionSimulator sim;
  // A click while no input is pending is not kept.
  sim.MouseMove(f->GetPane()->ClientToScreen(wxPoint(1, 1)));
  sim.MouseClick();
  uitest::PumpPending();

  bool otherDisabled = false;
  const wxPoint clicks[4] = {{10, 20}, {30, 40}, {50, 60}, {70, 5}};
  // Sends one click per tick at clicks[n], and on each tick records whether the other figure is
  // disabled; the ticker is stopped once GInput returns, so the fourth click only checks that no
  // more than three are kept.
  CTicker ticker([&](int n) {
    if (n >= 4) return false;
    otherDisabled = otherDisabled || !other->GetFrame()->IsEnabled();
    sim.MouseMove(f->GetPane()->ClientToScreen(clicks[n]));
    sim.MouseClick();
    return true;
  });
  // Blocks in its own event loop until three clicks have arrived in the named figure.
  const CFigureWindow::Points points = GInput("clicks", 3);
  ticker.Stop();
  ASSERT_EQ(points.GetSize(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, clicks[i].x);
    EXPECT_EQ(points[i].y, clicks[i].y);
  }
  EXPECT_TRUE(otherDisabled) << "the other figure is disabled while waiting";
  EXPECT_TRUE(other->GetFrame()->IsEnabled());
  EXPECT_TRUE(f->GetFrame()->IsEnabled());

  // A count of zero and an unknown title return an empty list as well.
  EXPECT_EQ(GInput("clicks", -1).GetSize(), 0) << "a negative count returns at once";
  EXPECT_EQ(GInput("clicks", 0).GetSize(), 0);
  EXPECT_EQ(GInput("nobody", 2).GetSize(), 0);
  CloseFigure("clicks");
  CloseFigure("other");
}

TEST(Figures, ClosingTheWindowEndsTheWait) {
  ImShow(Pattern(50, 50, 1), "closing");
  ImShow(Pattern(20, 20, 1), "bystander");
  CFigureWindow* f = Figure("closing");
  ASSERT_TRUE(Shown(f));
  // Tick 0 only returns true; tick 1 closes the frame and returns false, which stops the timer, so
  // the wait for two clicks ends with none.
  CTicker ticker([&](int n) {
    if (n == 1 && f->GetFrame()) f->GetFrame()->Close();
    return n < 1;
  });
  EXPECT_EQ(GInput("closing", 2).GetSize(), 0);
  EXPECT_TRUE(Figure("bystander")->GetFrame()->IsEnabled()) << "all figures are enabled again";
  // A figure closed by hand never matches its title again.
  uitest::PumpPending();
  EXPECT_EQ(GetImShowPosFromName("closing"), -1);
  EXPECT_FALSE(SetFigureMouseCallBack("closing", nullptr, nullptr));
  EXPECT_TRUE(SetFigureMouseCallBack("bystander", nullptr, nullptr));
  ImShow(Pattern(30, 30, 1), "closing");
  EXPECT_GE(GetImShowPosFromName("closing"), 1) << "a new figure";
  CloseFigure("closing");
  CloseFigure("bystander");
}

TEST(Figures, ImagesAreDeepCopiesAndLongTitlesWork) {
  COrbImgTempl<unsigned char, 8> image = Pattern(16, 16, 1);
  ImShow(image, "copies");
  // Changing the caller's image after ImShow leaves the figure's pixel 0 at the pattern's value 0.
  image.GetBuffer()[0] = 99;
  COrbImgTempl<unsigned char, 8> out = GetImgFromFigureName("copies");
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_EQ(out.GetBufferConst()[0], 0) << "the figure kept its own copy";
  // Writing to the returned image leaves the figure's pixel 1 at the pattern's value 4, so the
  // getter returns a copy too.
  out.GetBuffer()[1] = 77;
  EXPECT_EQ(GetImgFromFigureName("copies").GetBufferConst()[1], 4);
  SetImgFromFigureName("copies", image);
  EXPECT_EQ(GetImgFromFigureName("copies").GetBufferConst()[0], 99);
  EXPECT_TRUE(GetImgFromFigureName("absent").IsEmpty());
  CloseFigure("copies");

  const std::string longTitle(300, 'x');
  ImShow(Pattern(8, 8, 1), longTitle.c_str());
  const int i = GetImShowPosFromName(longTitle.c_str());
  ASSERT_GE(i, 0);
  // A 300-character title must match the same figure again, so position i + 1 stays empty.
  ImShow(Pattern(8, 8, 1), longTitle.c_str());
  EXPECT_EQ(GetFigureAt(i + 1), nullptr) << "the same figure again, not a new one";
  // DisableWindow(-1) disables this figure, as the next check shows; EnableAllWindow undoes it
  // before the figure is closed.
  DisableWindow(-1);
  EXPECT_FALSE(GetFigureAt(i)->GetFrame()->IsEnabled());
  EnableAllWindow();
  CloseFigure(longTitle.c_str());
  EXPECT_EQ(GetImShowPosFromName(longTitle.c_str()), -1);
}

TEST(Figures, ImageFileDialog) {
  const std::string dir = VANTEL_TEST_WORKDIR;
  std::filesystem::create_directories(dir);
  const std::string bmp = dir + "/picture.bmp";
  ASSERT_TRUE(Pattern(12, 10, 3).SaveImage("%s", bmp.c_str()));
  // With the seam on, file dialogs take the queued answers and record each request instead of
  // showing a chooser; Enable(false) at the end turns it back off.
  uiseam::Enable(true);
  uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(bmp));
  // A 260-byte buffer, so the 300-character answer below cannot fit, and the path is left empty
  // rather than cut.
  char path[260];
  EXPECT_TRUE(OpenImageFile(path));
  EXPECT_STREQ(path, bmp.c_str());
  const auto calls = uiseam::FileDialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request.kind, FILEDLG_OPEN);
  EXPECT_TRUE(calls[0].request.mustExist);
  EXPECT_TRUE(calls[0].request.filter.StartsWith("All Image Files (*.bmp;*.jpg;*.jpeg;*.pgm)|"));

  uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(bmp));
  EXPECT_EQ(LoadImageFromFileDialog().GetXSize(), 12);
  // A false answer stands for a cancelled dialog.
  uiseam::PushFileDialogAnswer(false);
  EXPECT_FALSE(OpenImageFile(path));
  EXPECT_EQ(path[0], 0);
  EXPECT_TRUE(LoadImageFromFileDialog().IsEmpty()) << "cancelled";
  uiseam::PushFileDialogAnswer(true, wxString(std::string(300, 'p')));
  EXPECT_FALSE(OpenImageFile(path)) << "a path that does not fit is refused, not cut";
  EXPECT_EQ(path[0], 0);
  uiseam::Enable(false);
}

// The toolkit layer, the frame panes and the layers under them are shared
// libraries: each function is defined once in the process, in its layer's
// library, and the program and the figure windows both call that one (the
// dialog seam the program turns on answers the figures' dialog, above).
TEST(Figures, OneCopyOfEachSharedLayerInTheProcess) {
  // Each row pairs a C++ symbol in its mangled form with the file name of the single library that
  // must define it.
  const struct {
    const char* symbol;
    const char* library;
  } cases[] = {
      {"_Z14ShowFileDialogP8wxWindowRK17FileDialogRequestP8wxString", "libplatform_ui.so"},
      {"_Z14PostWinMessageP8wxWindowjml", "libplatform_ui.so"},
      {"_ZN10CFramePane16UpdateVisibilityEv", "libplatform_frameslot_wx.so"},
      {"_Z5GetDCRKSt10shared_ptrI10CFrameSlotE", "libplatform_frameslot.so"},
      {"_ZN5CSync4LockEv", "libplatform_core.so"},
      {"_Z6ImShowRK12COrbImgTemplIhLj8EEPKc", "libOrbWndTools.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    // Definers lists every module whose own segments hold the symbol, so a vector of exactly one
    // name means one definition in the process.
    EXPECT_EQ(Definers(c.symbol), std::vector<std::string>{c.library});
  }
}
