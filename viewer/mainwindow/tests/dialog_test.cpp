// The main dialog and the fifth-channel window on a display of their own.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controlids.h"
#include "dialogfixture.h"
#include "platform/uitest.h"
#include "platform/wave.h"
#include "findwindow.h"
#include "skin.h"
#include "skintables.h"
#include "vistreldlg.h"

// Last: its macros would clash with the headers above.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using dialogtest::Click;
using dialogtest::ScreenRect;

namespace {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::path(VANTEL_TEST_WORKDIR) / info->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "vantel");
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    setenv("VANTEL_TRACE", "1", 1);
    uiseam::Enable(true);
    g_bBusy = 0;
  }
  void TearDown() override { uiseam::Enable(false); }

  void WriteConfig(const std::string& text) {
    std::ofstream(m_dir / "vantel" / "config.cfg") << "[config]\n" << text;
  }
  std::string ConfigText() {
    std::ifstream in(m_dir / "vantel" / "config.cfg");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the dialog's own loop; body runs inside it, then the window closes
  // unless body closed it.
  void Run(CVistrelDlg& dlg, const std::function<void()>& body) {
    ASSERT_TRUE(dlg.Create());
    dlg.CallAfter([&] {
      EXPECT_TRUE(uitest::ShowAndWait(&dlg));
      body();
      if (!dlg.IsDestroyed()) dlg.Close();
    });
    dlg.DoModal();
  }

  fs::path m_dir;
};

// What the dialog answers as the pixel beneath client point p.
wxColour Beneath(ITransparentParent& parent, const wxPoint& p) {
  CPaintBuffer buffer(1, 1);
  parent.PaintBackgroundBeneath(wxRect(p, wxSize(1, 1)), buffer.DC());
  const wxImage image = RasterToImage(buffer.View());
  return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

// The control shows bitmap id: each of its pixels that is not the key is on screen.
bool ShowsBitmap(wxWindow* control, UINT id, COLORREF key) {
  uitest::RepaintNow(control);
  const wxImage shot = uitest::CaptureScreen(wxRect(control->GetScreenPosition(), control->GetSize()));
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(id)) return false;
  int seen = 0, wrong = 0;
  for (int y = 0; y < std::min(bitmap.Height(), shot.GetHeight()); ++y)
    for (int x = 0; x < std::min(bitmap.Width(), shot.GetWidth()); ++x) {
      const COLORREF c = bitmap.GetPixel(x, y);
      if (c == key) continue;
      ++seen;
      if (RGB(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) != c) ++wrong;
    }
  return seen > 0 && wrong == 0;
}

TEST_F(DialogTest, InitialStates) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    EXPECT_EQ(dlg.GetTitle(), "Vantel 3K");
    EXPECT_EQ(dlg.GetSize(), wxSize(1100, 690));
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PAUSE));
    EXPECT_TRUE(dlg.GetControl(IDC_BUTTON_MAIN_PLAY)->IsShown());
    EXPECT_FALSE(dlg.GetControl(IDC_BUTTON_MAIN_PAUSE)->IsShown());
    for (int id : {IDC_BUTTON_CHEXT, IDC_BUTTON_MIRROR5, IDC_STATIC_MIRROR5, IDC_BUTTON_MAIN_RESTORESIZE,
                   IDC_STATIC_TOPBAR, IDC_CHECK_FLIP1})
      EXPECT_FALSE(dlg.GetControl(id)->IsShown()) << id;
    for (int id : {IDC_LIST_FILES, IDC_STATIC_GRAPH, IDC_BUTTON_MAIN_FULLSCREEN, IDC_BUTTON_FILEDOWNLOAD,
                   IDC_BUTTON_MIRROR1, IDC_SLIDER_TIME, IDC_STATIC_LOGO})
      EXPECT_TRUE(dlg.GetControl(id)->IsShown()) << id;
    for (int id : kMainViewButtonIds) EXPECT_FALSE(dlg.GetControl(id)->IsEnabled()) << id;
    for (int id : kSubViewButtonIds) EXPECT_FALSE(dlg.GetControl(id)->IsEnabled()) << id;
    EXPECT_FALSE(dlg.GetControl(IDC_BUTTON_MAP)->IsEnabled());
    EXPECT_EQ(dlg.GetControl(IDC_LIST_FILES)->GetRect(), wxRect(627, 420, 468, 262));
    EXPECT_EQ(dlg.GetControl(IDC_BUTTON_MAIN_CLOSE)->GetRect(), wxRect(1048, 0, 50, 48));
    EXPECT_EQ(dlg.GetControl(IDC_STATIC_CURTIME)->GetLabel(), "00:00:00");
    EXPECT_EQ(dlg.GetControl(IDC_STATIC_TOTALTIME)->GetLabel(), "00:00:00");
    EXPECT_EQ(dlg.GetControl(IDC_STATIC_SPEED)->GetLabel(), "Km/h");
    EXPECT_EQ(dlg.GetControl(IDC_CHECK_SELECTALL)->GetLabel(), "  ");
    // The panes wait with size 0 until a recording opens.
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_FALSE(dlg.GetWebBrowser().IsShown());
    EXPECT_TRUE(dlg.IsTimerRunning(102));
    EXPECT_FALSE(dlg.IsTimerRunning(100));
    EXPECT_EQ(dlg.GetViewState(), (tViewState{1, 6, 0, 0}));
    // Defaults of a first start: brightness 1, volume 50.
    EXPECT_EQ(dlg.GetBrightnessSlider()->GetPos(), 1);
    EXPECT_EQ(dlg.GetVolumeSlider()->GetPos(), 50);
    EXPECT_EQ(dlg.GetVolumeSlider()->GetRangeMax(), 99);
    ASSERT_NE(dlg.GetChExtDlg(), nullptr);
    EXPECT_FALSE(dlg.GetChExtDlg()->IsShown());
    EXPECT_EQ(dlg.GetChExtDlg()->GetSize(), wxSize(472, 321));
  });
  EXPECT_TRUE(fs::exists(m_dir / "vantel" / "config.cfg"));
  EXPECT_EQ(uitest::AssertionCount(), 0);
}

TEST_F(DialogTest, StoredConfigurationApplied) {
  WriteConfig("brightness=-3\nvolume=99\nvideo_flip0=1\nvideo_flip2=6\nvideo_flip1=-1\n");
  CVistrelDlg dlg;
  Run(dlg, [&] {
    EXPECT_EQ(dlg.GetBrightnessSlider()->GetPos(), -3);
    // Every channel, the fifth too, gets the stored brightness, as a slider move gives it.
    const float stored = dlg.GetDecoder().GetBrightness(0);
    EXPECT_NE(stored, 0.0f);
    for (int c = 1; c < 5; ++c) EXPECT_FLOAT_EQ(dlg.GetDecoder().GetBrightness(c), stored) << c;
    dlg.GetPlayer().SetBrightness(0, 0);
    dlg.GetBrightnessSlider()->SetPos(-3);
    SendWinMessage(&dlg, WM_SLIDER_MOVED, IDC_SLIDER_BRIGHTNESS, 0);
    EXPECT_FLOAT_EQ(dlg.GetDecoder().GetBrightness(0), stored);
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    EXPECT_EQ(volume, 0xFD6FFD6Fu);
    // Mirror state 1 of channel 0: flip code 3, bitmap 903.
    EXPECT_EQ(dlg.GetMirrorState(0), 1);
    EXPECT_EQ(dlg.GetDecoder().GetFlip(0), 3);
    wxWindow* mirror0 = dlg.GetControl(IDC_BUTTON_MIRROR1);
    EXPECT_TRUE(ShowsBitmap(mirror0, 903, RGB(0, 0, 0)));
    EXPECT_FALSE(ShowsBitmap(mirror0, 902, RGB(0, 0, 0)));
    EXPECT_EQ(dlg.GetMirrorState(1), 0);
    EXPECT_EQ(dlg.GetMirrorState(2), 2);
    EXPECT_EQ(dlg.GetDecoder().GetFlip(2), 1);

    // Clicks cycle 1 -> 2 -> 3 -> 0 -> 1.
    const struct {
      int state, flip;
      UINT bitmap;
    } cycle[] = {{2, 1, 904}, {3, 2, 905}, {0, 0, 902}, {1, 3, 903}};
    for (const auto& step : cycle) {
      Click(mirror0);
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetMirrorState(0) == step.state; }, 3000));
      EXPECT_EQ(dlg.GetDecoder().GetFlip(0), step.flip);
      EXPECT_TRUE(ShowsBitmap(mirror0, step.bitmap, RGB(0, 0, 0))) << step.bitmap;
    }
  });
  // The close wrote the states back.
  EXPECT_NE(ConfigText().find("video_flip0=1"), std::string::npos) << ConfigText();
  EXPECT_NE(ConfigText().find("brightness=-3"), std::string::npos);
}

// A skin bitmap as 24-bit BGR rows, as the decoder holds a picture.
std::vector<uint8_t> BgrRows(const CBitmap& bitmap) {
  std::vector<uint8_t> rows((size_t)bitmap.Width() * bitmap.Height() * 3);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const COLORREF c = bitmap.GetPixel(x, y);
      uint8_t* p = &rows[((size_t)y * bitmap.Width() + x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return rows;
}

// A mirror button shows what its state does to the channel's picture: the
// plain button flipped by the decoder with the state's flip code. The rounded
// plate's antialiased corners may come out a few levels apart when flipped.
TEST(MirrorButtonSkin, EachStateShowsThePlainButtonFlippedAsThePicture) {
  const int kTolerance = 4;
  RegisterSkinBitmaps();
  CBitmap plain;
  ASSERT_TRUE(plain.LoadBitmap(VistrelSkin::MirrorSkin(0).normal));
  const int w = plain.Width(), h = plain.Height();
  const std::vector<uint8_t> plainRows = BgrRows(plain);
  for (int state = 1; state <= 3; ++state) {
    const tMirrorSkin& skin = VistrelSkin::MirrorSkin(state);
    CBitmap icon;
    ASSERT_TRUE(icon.LoadBitmap(skin.normal)) << skin.normal;
    ASSERT_EQ(icon.Width(), w) << skin.normal;
    ASSERT_EQ(icon.Height(), h) << skin.normal;
    std::vector<uint8_t> expected = plainRows;
    CDecoder::FlipPicture(expected.data(), w * 3, w, h, skin.flipCode);
    ASSERT_NE(expected, plainRows) << "flip code " << skin.flipCode << " leaves the picture";
    const std::vector<uint8_t> shown = BgrRows(icon);
    int wrong = 0, first = -1;
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k)
        if (std::abs(shown[i * 3 + k] - expected[i * 3 + k]) > kTolerance) {
          if (first < 0) first = i;
          ++wrong;
          break;
        }
    EXPECT_EQ(wrong, 0) << "state " << state << ", bitmap " << skin.normal << ", flip code "
                        << skin.flipCode << ": first wrong pixel " << first % w << ","
                        << first / w;
  }
}

TEST_F(DialogTest, VolumeWord) {
  EXPECT_EQ(CVistrelDlg::VolumeWord(50), 0x7FFF7FFFu);
  EXPECT_EQ(CVistrelDlg::VolumeWord(99), 0xFD6FFD6Fu);
  EXPECT_EQ(CVistrelDlg::VolumeWord(0), 0u);
  WriteConfig("volume=50\n");
  CVistrelDlg dlg;
  Run(dlg, [&] {
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    EXPECT_EQ(volume, 0x7FFF7FFFu);
  });
}

TEST_F(DialogTest, FullScreenAndRestore) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    const wxRect window = dlg.GetRect();
    const wxRect area = wxDisplay(0u).GetClientArea();
    dlg.OnBnClickedButtonMainFullScreen();
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == area; }));
    EXPECT_EQ(dlg.GetViewState().nScreenMode, 2);
    EXPECT_FALSE(dlg.IsBackgroundLoaded());
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_RESTORESIZE));
    EXPECT_FALSE(dlg.IsControlShown(IDC_LIST_FILES));
    EXPECT_TRUE(dlg.GetControl(IDC_STATIC_TOPBAR)->IsShown());
    EXPECT_EQ(dlg.GetControl(IDC_STATIC_BOTTOMBAR)->GetRect(),
              wxRect(0, area.height - 64, area.width, 64));
    EXPECT_EQ(dlg.GetControl(IDC_BUTTON_MAIN_CLOSE)->GetRect(), wxRect(area.width - 50, 0, 50, 48));
    // Nothing plays: no pane shows and the map mode falls back.
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_EQ(dlg.GetViewState().nMapMode, 0);

    dlg.OnBnClickedButtonMainRestoreSize();
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == window; }));
    EXPECT_EQ(dlg.GetViewState().nScreenMode, 1);
    EXPECT_TRUE(dlg.IsBackgroundLoaded());
    EXPECT_TRUE(dlg.IsControlShown(IDC_LIST_FILES));
    EXPECT_FALSE(dlg.GetControl(IDC_STATIC_TOPBAR)->IsShown());
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_RESTORESIZE));
    EXPECT_EQ(dlg.GetControl(IDC_BUTTON_MAIN_CLOSE)->GetRect(), wxRect(1048, 0, 50, 48));

    // Busy: full screen refuses, STOP still works.
    g_bBusy = 1;
    dlg.OnBnClickedButtonMainFullScreen();
    EXPECT_EQ(dlg.GetViewState().nScreenMode, 1);
    g_bBusy = 0;
  });
}

// Full screen on this test's display, as a person meets it: no two controls
// on screen overlap (the fifth channel's mirror button, label and CH_EXT
// included, which a five-channel card shows), the time slider keeps at least
// 100 pixels, and each time label shows its whole text, whether its text was
// set before the switch or is updated after it.
TEST_F(DialogTest, FullScreenControlsStayApartAndLabelsShowTheirText) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    // The texts a playing recording leaves, set before the switch.
    dlg.SetTimeLabel(3599, 7322);
    dlg.SetLabelText(IDC_STATIC_SPEED, "145Km/h");
    const wxRect area = wxDisplay(0u).GetClientArea();
    dlg.OnBnClickedButtonMainFullScreen();
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == area; }));
    SCOPED_TRACE("screen " + std::to_string(area.width) + "x" + std::to_string(area.height));

    // The playback buttons overlap their neighbours by a pixel by design.
    auto isPlayback = [](int id) {
      for (int p : {IDC_BUTTON_MAIN_OPEN, IDC_BUTTON_MAIN_STOP, IDC_BUTTON_MAIN_PRE,
                    IDC_BUTTON_MAIN_SECBACKWARD, IDC_BUTTON_MAIN_PLAY, IDC_BUTTON_MAIN_PAUSE,
                    IDC_BUTTON_MAIN_SECFORWARD, IDC_BUTTON_MAIN_NEXT})
        if (id == p) return true;
      return false;
    };
    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      uitest::PumpPending();
      std::vector<std::pair<int, wxRect>> onScreen;
      for (wxWindow* w : dlg.GetChildren()) {
        const int id = w->GetId();
        if (id == IDC_STATIC_TOPBAR || id == IDC_STATIC_BOTTOMBAR) continue;
        const bool fifth = id == IDC_BUTTON_MIRROR5 || id == IDC_STATIC_MIRROR5 || id == IDC_BUTTON_CHEXT;
        const wxRect r = ScreenRect(w);
        if ((w->IsShown() || fifth) && !r.IsEmpty()) onScreen.push_back({id, r});
      }
      for (size_t i = 0; i < onScreen.size(); ++i)
        for (size_t j = i + 1; j < onScreen.size(); ++j) {
          const auto& [a, ra] = onScreen[i];
          const auto& [b, rb] = onScreen[j];
          if (isPlayback(a) && isPlayback(b)) continue;
          EXPECT_FALSE(ra.Intersects(rb))
              << "control " << a << " (" << ra.x << "," << ra.y << " " << ra.width << "x" << ra.height
              << ") overlaps control " << b << " (" << rb.x << "," << rb.y << " " << rb.width << "x"
              << rb.height << ")";
        }
      EXPECT_GE(dlg.GetTimeSlider()->GetSize().x, 100);
      for (int id : {IDC_STATIC_CURTIME, IDC_STATIC_TOTALTIME, IDC_STATIC_SPEED}) {
        wxWindow* label = dlg.GetControl(id);
        const wxSize text = label->GetTextExtent(label->GetLabel());
        const wxSize room = label->GetClientSize();
        EXPECT_TRUE(label->IsShown()) << id;
        EXPECT_TRUE(area.Contains(ScreenRect(label))) << id;
        EXPECT_LE(text.x, room.x) << "control " << id << " \"" << label->GetLabel() << "\"";
        EXPECT_LE(text.y, room.y) << "control " << id << " \"" << label->GetLabel() << "\"";
      }
    };
    check("texts set before the switch");
    dlg.SetTimeLabel(3600, 7322);
    dlg.SetLabelText(IDC_STATIC_SPEED, "0Km/h");
    check("texts updated in full screen");
    uitest::RepaintNow(&dlg);
    uitest::CaptureClient(&dlg).SaveFile((m_dir / "fullscreen.png").string(), wxBITMAP_TYPE_PNG);
  });
}

// The keyboard as the X server hands it out without a window manager: to the
// window under the pointer, or to the window GDK gave the input focus (the
// main window keeps it after a message box, or after being raised).
enum class eKeyFocus { UnderPointer, MainWindowHeld };
void SetKeyFocus(wxWindow* main, eKeyFocus how) {
  if (how == eKeyFocus::MainWindowHeld) {
    main->Raise();
  } else {
    const wxDisplayInfo info = wxGetDisplayInfo();
    ASSERT_EQ(info.type, wxDisplayX11);
    XSetInputFocus(static_cast<Display*>(info.dpy), PointerRoot, RevertToPointerRoot, CurrentTime);
  }
  uitest::SyncDisplay();
  uitest::PumpPending();
}

// Keys typed for real after each screen-mode switch: by Enter, by the
// full-screen button and by the restore button. Each switch hides the
// control that had the focus (the list, or the button pressed).
TEST_F(DialogTest, KeysWorkAfterEachScreenSwitch) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    wxUIActionSimulator sim;
    auto mode = [&] { return dlg.GetViewState().nScreenMode; };
    auto enter = [&](int expected) {
      sim.Char(WXK_RETURN);
      return uitest::PumpUntil([&] { return mode() == expected; });
    };
    // The list has the focus, as after a click on it.
    Click(dlg.GetList());
    ASSERT_TRUE(uitest::PumpUntil([&] {
      for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == dlg.GetList()) return true;
      return false;
    }));
    EXPECT_TRUE(enter(2)) << "Enter in window mode";
    EXPECT_TRUE(enter(1)) << "Enter in full screen";
    Click(dlg.GetControl(IDC_BUTTON_MAIN_FULLSCREEN));
    ASSERT_TRUE(uitest::PumpUntil([&] { return mode() == 2; }));
    EXPECT_TRUE(enter(1)) << "after the full-screen button";
    EXPECT_TRUE(enter(2));
    Click(dlg.GetControl(IDC_BUTTON_MAIN_RESTORESIZE));
    ASSERT_TRUE(uitest::PumpUntil([&] { return mode() == 1; }));
    EXPECT_TRUE(enter(2)) << "after the restore button";
    // Every other key of the table reaches the filter too.
    testing::internal::CaptureStdout();
    sim.Char(WXK_RIGHT);
    sim.Char(WXK_UP);
    uitest::PumpUntil([&] { return dlg.GetVolumeSlider()->GetPos() == 55; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Press Button => VK_RIGHT"), std::string::npos) << out;
    EXPECT_EQ(dlg.GetVolumeSlider()->GetPos(), 55);
    EXPECT_TRUE(enter(1));
  });
}

// A top-level window's rectangle as the X server has it (wx may believe in a
// size the server never gave the window).
wxRect XServerRect(const char* title) {
  const std::vector<XWindowId> found = FindTopLevelWindows(title);
  if (found.size() != 1) return wxRect();
  Display* dpy = static_cast<Display*>(wxGetDisplayInfo().dpy);
  Window root, child;
  int x, y, sx, sy;
  unsigned w, h, border, depth;
  if (!XGetGeometry(dpy, found[0], &root, &x, &y, &w, &h, &border, &depth)) return wxRect();
  XTranslateCoordinates(dpy, found[0], root, 0, 0, &sx, &sy, &child);
  return wxRect(sx, sy, (int)w, (int)h);
}

// The magnifier as a person meets it: the button clicked, the window at
// (850, 465) in 425 x 330 as the X server shows it, and Escape typed with the
// pointer on it, whether or not the main window held the input focus.
TEST_F(DialogTest, MagnifierPlacedAndClosedByEscape) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    for (eKeyFocus how : {eKeyFocus::UnderPointer, eKeyFocus::MainWindowHeld}) {
      SCOPED_TRACE(how == eKeyFocus::UnderPointer ? "under the pointer" : "held by the main window");
      SetKeyFocus(&dlg, how);
      Click(dlg.GetControl(IDC_BUTTON_MAIN_ZOOM));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetZoomDlg() && dlg.GetZoomDlg()->IsShownOnScreen(); }));
      CZoomDlgWnd* zoom = dlg.GetZoomDlg();
      uitest::SyncDisplay();
      uitest::PumpPending();
      EXPECT_EQ(XServerRect("Zoom"), wxRect(850, 465, 425, 330));
      wxUIActionSimulator sim;
      const wxPoint inside = zoom->ClientToScreen(wxPoint(60, 60));
      sim.MouseMove(inside);
      ASSERT_TRUE(uitest::PumpUntil([&] { return wxGetMousePosition() == inside; }));
      uitest::SyncDisplay();
      uitest::PumpPending();
      sim.Char(WXK_ESCAPE);
      EXPECT_TRUE(uitest::PumpUntil([&] { return !zoom->IsShown(); }));
      EXPECT_FALSE(zoom->IsTimerRunning());
    }
  });
}

TEST_F(DialogTest, CloseButtonAsksAndWritesTwice) {
  CVistrelDlg dlg;
  std::string out;
  Run(dlg, [&] {
    uiseam::PushMessageBoxAnswer(IDNO);
    testing::internal::CaptureStdout();
    dlg.OnBnClickedButtonMainClose();
    out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dlg.IsDestroyed());
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_TRUE(dlg.IsTimerRunning(102));
    ASSERT_NE(dlg.GetChExtDlg(), nullptr);
    auto calls = uiseam::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].style, (UINT)(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(calls[0].text.empty());

    uiseam::PushMessageBoxAnswer(IDYES);
    testing::internal::CaptureStdout();
    dlg.OnBnClickedButtonMainClose();
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dlg.IsDestroyed());
    EXPECT_EQ(dlg.GetChExtDlg(), nullptr);
    EXPECT_FALSE(dlg.IsTimerRunning(102));
  });
  size_t count = 0;
  for (size_t at = out.find("SaveConfig"); at != std::string::npos; at = out.find("SaveConfig", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << out;
}

TEST_F(DialogTest, CloseEventWritesOnceAndAsksNothing) {
  CVistrelDlg dlg;
  std::string out;
  Run(dlg, [&] {
    testing::internal::CaptureStdout();
    dlg.Close();  // the window manager's close (Alt+F4)
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dlg.IsDestroyed());
  });
  EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
  EXPECT_EQ(out.find("SaveConfig"), out.rfind("SaveConfig")) << out;
  EXPECT_NE(out.find("SaveConfig"), std::string::npos);
}

// A close during an export runs with a real export: exchange_dialog_test.cpp.

// The view commands on an open recording, paused (with nothing open their
// buttons are disabled and no pane shows).
TEST_F(DialogTest, ViewCommandsMoveThePanes) {
  const fs::path recording = m_dir / "N_20261210_080000_F.mp4";
  tRecGenResult generated;
  ASSERT_TRUE(dialogtest::WriteRecording(recording, 4, 8, m_dir / "enc", false, &generated))
      << generated.strError;
  CVistrelDlg dlg;
  Run(dlg, [&] {
    ASSERT_TRUE(dlg.OpenSavedFile(recording.string()));
    ASSERT_TRUE(uitest::PumpUntil([&] {
      const int state = dlg.GetPlayer().GetReaderState();
      return state == E2W_READER_RUNNING || state == E2W_READER_IDLE;
    }));
    dlg.OnButtonMainPause();
    dlg.OnBnClickedButtonMainChannel(2);
    EXPECT_EQ(dlg.GetViewState(), (tViewState{1, 2, 0, 0}));
    EXPECT_EQ(dlg.GetPane(1)->GetRect(), wxRect(6, 91, 616, 356));
    EXPECT_TRUE(dlg.GetPane(1)->IsShown());
    dlg.OnBnClickedButtonSubChannel(3);
    EXPECT_EQ(dlg.GetPane(2)->GetRect(), wxRect(629, 91, 464, 265));
    EXPECT_TRUE(dlg.GetPane(2)->IsShown());
    auto* sub3 = static_cast<CxSkinButtonCtl*>(dlg.GetControl(IDC_BUTTON_SUB_CH3));
    auto* ch2 = static_cast<CxSkinButtonCtl*>(dlg.GetControl(IDC_BUTTON_MAIN_CH2));
    EXPECT_EQ(sub3->GetCheck(), 1);
    EXPECT_EQ(ch2->GetCheck(), 1);
    dlg.OnBnClickedButtonSmallMap();
    EXPECT_FALSE(dlg.GetPane(2)->IsShown());
    EXPECT_EQ(dlg.GetPendingMap(), (tViewRect{629, 91, 464, 265}));
    dlg.OnBnClickedButtonMap();
    EXPECT_EQ(dlg.GetViewState().nMapMode, 1);
    EXPECT_EQ(dlg.GetPendingMap(), (tViewRect{6, 91, 616, 356}));
    dlg.OnBnClickedButtonMainStop();
    EXPECT_EQ(dlg.GetViewState().nMapMode, 0);
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_EQ(sub3->GetCheck(), 0);

    // A view chosen with nothing open (by a command; its button is disabled)
    // shows no pane and lights nothing.
    dlg.OnBnClickedButtonMainChannel(6);
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    for (int id : kMainViewButtonIds) {
      EXPECT_FALSE(dlg.GetControl(id)->IsEnabled()) << id;
      EXPECT_EQ(static_cast<CxSkinButtonCtl*>(dlg.GetControl(id))->GetCheck(), 0) << id;
    }
  });
}

TEST_F(DialogTest, FifthWindowDocksAndDrags) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    ASSERT_NE(ext, nullptr);
    dlg.Move(600, 100);
    uitest::PumpPending();
    dlg.OnBnClickedButtonChExt();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    EXPECT_TRUE(dlg.IsFifthShown());
    auto* chext = static_cast<CxSkinButtonCtl*>(dlg.GetControl(IDC_BUTTON_CHEXT));
    EXPECT_EQ(chext->GetCheck(), 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == wxPoint(600 - 472, 100); }));
    EXPECT_EQ(ext->GetVideoPane()->GetRect(), wxRect(4, 52, 464, 265));

    // Docked: it follows the main window.
    dlg.Move(700, 150);
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == wxPoint(700 - 472, 150); }))
        << uitest::ServerRect(ext).x << "," << uitest::ServerRect(ext).y;

    // A drag by the user (a press on its pane) stops the docking.
    wxUIActionSimulator sim;
    const wxRect pane = ScreenRect(ext->GetVideoPane());
    sim.MouseMove(pane.x + 100, pane.y + 100);
    uitest::PumpPending();
    sim.MouseDown();
    uitest::PumpPending();
    sim.MouseMove(pane.x + 60, pane.y + 140);
    uitest::PumpPending();
    sim.MouseUp();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->IsMovedByUser(); }));
    const wxPoint dragged = ext->GetPosition();
    dlg.Move(650, 120);
    uitest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(ext->GetPosition(), dragged);

    // Its close button hides it; CH_EXT shows it docked again.
    Click(ext->FindWindow(IDC_CHEXT_CLOSE));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !ext->IsShown(); }));
    EXPECT_FALSE(ext->IsMovedByUser());
    dlg.OnBnClickedButtonChExt();
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == wxPoint(650 - 472, 120); }));

    // Enlarge with the large map: full screen, fifth channel in the main view, small map.
    dlg.OnBnClickedButtonMap();
    Click(ext->FindWindow(IDC_CHEXT_ENLARGE));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2; }));
    EXPECT_EQ(dlg.GetViewState().nMainView, 5);
    EXPECT_FALSE(ext->IsShown());
    EXPECT_TRUE(ext->IsFullScreenRequested());

    // Back to the window: the enlarge request has ended with full screen;
    // the fifth window returns, and a press drags it again.
    dlg.OnBnClickedButtonMainRestoreSize();
    EXPECT_EQ(dlg.GetViewState().nMainView, 6);
    EXPECT_FALSE(ext->IsFullScreenRequested());
    dlg.OnBnClickedButtonChExt();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    const wxPoint before = ext->GetPosition();
    const wxRect pane2 = ScreenRect(ext->GetVideoPane());
    sim.MouseMove(pane2.x + 100, pane2.y + 100);
    uitest::PumpPending();
    sim.MouseDown();
    uitest::PumpPending();
    sim.MouseMove(pane2.x + 40, pane2.y + 160);
    uitest::PumpPending();
    sim.MouseUp();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->GetPosition() == before + wxPoint(-60, 60); }))
        << ext->GetPosition().x << "," << ext->GetPosition().y;
    EXPECT_TRUE(ext->IsMovedByUser());
  });
}

// Counts pixels of the image near colour c inside rect r.
int CountNear(const wxImage& image, const wxRect& r, const wxColour& c, int tolerance = 40) {
  int n = 0;
  for (int y = r.y; y < r.y + r.height && y < image.GetHeight(); ++y)
    for (int x = r.x; x < r.x + r.width && x < image.GetWidth(); ++x)
      if (std::abs(image.GetRed(x, y) - c.Red()) + std::abs(image.GetGreen(x, y) - c.Green()) +
              std::abs(image.GetBlue(x, y) - c.Blue()) <
          tolerance)
        ++n;
  return n;
}

TEST_F(DialogTest, ScreenshotsBackgroundAndLabels) {
  CVistrelDlg dlg;
  Run(dlg, [&] {
    uitest::RepaintNow(&dlg);
    wxImage shot = uitest::CaptureClient(&dlg);
    ASSERT_TRUE(shot.IsOk());
    shot.SaveFile((m_dir / "window.png").string(), wxBITMAP_TYPE_PNG);
    // A spot no control covers shows the background the dialog answers with.
    CBitmap background;
    ASSERT_TRUE(background.LoadBitmap(831));
    for (const wxPoint p : {wxPoint(300, 20), wxPoint(700, 30), wxPoint(610, 500)}) {
      const wxColour expected = Beneath(dlg, p);
      EXPECT_EQ(RGB(expected.Red(), expected.Green(), expected.Blue()), background.GetPixel(p.x, p.y));
      EXPECT_EQ(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)),
                expected)
          << p.x << "," << p.y;
    }
    // Current time and speed in blue, total time in white.
    EXPECT_GT(CountNear(shot, dlg.GetControl(IDC_STATIC_CURTIME)->GetRect(), wxColour(47, 124, 180)), 3);
    EXPECT_GT(CountNear(shot, dlg.GetControl(IDC_STATIC_SPEED)->GetRect(), wxColour(47, 124, 180)), 3);
    EXPECT_GT(CountNear(shot, dlg.GetControl(IDC_STATIC_TOTALTIME)->GetRect(), *wxWHITE), 3);

    dlg.OnBnClickedButtonMainFullScreen();
    uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2; });
    uitest::RepaintNow(&dlg);
    wxImage full = uitest::CaptureClient(&dlg);
    full.SaveFile((m_dir / "fullscreen.png").string(), wxBITMAP_TYPE_PNG);
    const int h = full.GetHeight();
    EXPECT_EQ(Beneath(dlg, wxPoint(300, h / 2)), *wxBLACK);
    const COLORREF bar = CVistrelDlg::BarFill();
    EXPECT_EQ(Beneath(dlg, wxPoint(300, 20)), wxColour(GetRValue(bar), GetGValue(bar), GetBValue(bar)));
    for (const wxPoint p : {wxPoint(300, 20), wxPoint(300, h / 2), wxPoint(300, h - 5)}) {
      const wxColour expected = Beneath(dlg, p);
      EXPECT_EQ(wxColour(full.GetRed(p.x, p.y), full.GetGreen(p.x, p.y), full.GetBlue(p.x, p.y)),
                expected)
          << p.x << "," << p.y;
    }
    dlg.OnBnClickedButtonChExt();
    dlg.OnBnClickedButtonMainRestoreSize();
    dlg.OnBnClickedButtonChExt();
    uitest::PumpUntil([&] { return dlg.GetChExtDlg()->IsShownOnScreen(); });
    uitest::RepaintNow(dlg.GetChExtDlg());
    const wxRect both(dlg.GetChExtDlg()->GetScreenPosition(),
                      wxSize(472 + dlg.GetSize().x, dlg.GetSize().y));
    uitest::CaptureScreen(both).SaveFile((m_dir / "docked.png").string(), wxBITMAP_TYPE_PNG);
  });
}

}  // namespace
