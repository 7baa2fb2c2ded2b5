// What the X server shows of the widgets, on a display of its own: the
// gallery's pictures against the embedded bitmaps, a few real-input checks
// and one live magnifier run.
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/scrolbar.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

#include <cstdlib>

#include "platform/uitest.h"
#include "skin.h"
#include "widgetgallery.h"
#include "zoomdlg.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

COLORREF At(const wxImage& image, int x, int y) {
  return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

struct GalleryTest : public ::testing::Test {
  static void SetUpTestSuite() {
    gallery = new CWidgetGallery("layout");
    ASSERT_TRUE(uitest::ShowAndWait(gallery));
    uitest::RepaintNow(gallery);
    // Every child painted at least once.
    for (wxWindow* child : gallery->GetChildren()) child->Update();
    uitest::PumpPending();
    uitest::SyncDisplay();
    shot = new wxImage(uitest::CaptureClient(gallery));
    ASSERT_EQ(gallery->GetPosition(), wxPoint(0, 0));
  }
  static void TearDownTestSuite() {
    delete shot;
    gallery->Destroy();
    uitest::PumpPending();
  }
  // The ground the gallery shows at (x, y): 831, then its own plain ground.
  static COLORREF Ground(int x, int y) {
    CBitmap& bg = gallery->Background();
    if (x < bg.Width() && y < bg.Height()) return bg.GetPixel(x, y);
    return RGB(0x10, 0x12, 0x14);
  }
  // Compares the widget's area of the screenshot with `id` drawn at its
  // top-left with `key` (or opaque); returns the number of differing pixels.
  static int Differences(const char* name, unsigned id, bool keyed, COLORREF key) {
    wxWindow* w = gallery->Find(name);
    EXPECT_NE(w, nullptr) << name;
    if (!w) return -1;
    CBitmap art;
    EXPECT_TRUE(art.LoadBitmap(id));
    const wxPoint at = w->GetPosition();
    int diff = 0;
    for (int y = 0; y < art.Height(); ++y)
      for (int x = 0; x < art.Width(); ++x) {
        const COLORREF a = art.GetPixel(x, y);
        const COLORREF expect = keyed && a == key ? Ground(at.x + x, at.y + y) : a;
        diff += At(*shot, at.x + x, at.y + y) != expect;
      }
    return diff;
  }
  static CWidgetGallery* gallery;
  static wxImage* shot;
};
CWidgetGallery* GalleryTest::gallery = nullptr;
wxImage* GalleryTest::shot = nullptr;

}  // namespace

TEST_F(GalleryTest, KeyedButtonsShowTheBackgroundUnderTheKey) {
  EXPECT_EQ(Differences("play", 167, true, RGB(255, 0, 255)), 0);
  EXPECT_EQ(Differences("open", 164, true, RGB(255, 0, 255)), 0);
  EXPECT_EQ(Differences("downch", 917, true, RGB(255, 0, 255)), 0);
  // Black-keyed over 831, and the same art magenta-keyed over 927's black.
  EXPECT_EQ(Differences("close", 132, true, 0), 0);
  EXPECT_EQ(Differences("full", 138, true, 0), 0);
  EXPECT_EQ(Differences("mirror1", 903, true, 0), 0);
  EXPECT_EQ(Differences("brightness_icon", 853, true, 0), 0);
  wxWindow* fifthClose = gallery->Find("fifth_close");
  CBitmap art;
  ASSERT_TRUE(art.LoadBitmap(132));
  const wxPoint at = fifthClose->GetPosition();
  int diff = 0;
  for (int y = 0; y < art.Height(); ++y)
    for (int x = 0; x < art.Width(); ++x) diff += At(*shot, at.x + x, at.y + y) != art.GetPixel(x, y);
  EXPECT_EQ(diff, 0);
}

TEST_F(GalleryTest, SkinButtonStatesAndLanguages) {
  EXPECT_EQ(Differences("state0", 859, false, 0), 0);
  EXPECT_EQ(Differences("state1", 861, false, 0), 0);  // checked
  EXPECT_EQ(Differences("state2", 939, false, 0), 0);  // disabled
  EXPECT_EQ(Differences("view_all", 858, false, 0), 0);
  EXPECT_EQ(Differences("view_map", 943, false, 0), 0);
  EXPECT_EQ(Differences("lang_ko0", 991, false, 0), 0);  // checked: its down picture
  EXPECT_EQ(Differences("lang_zh0", 352, false, 0), 0);
  EXPECT_EQ(Differences("lang_ja1", 280, false, 0), 0);
  EXPECT_EQ(Differences("lang_en5", 213, false, 0), 0);
  EXPECT_EQ(Differences("mute", 191, false, 0), 0);
}

TEST_F(GalleryTest, SlidersShowChannelThumbAndActivePart) {
  // Disabled: the plain channel, no thumb.
  EXPECT_EQ(Differences("disabled", 141, true, RGB(255, 0, 255)), 0);
  // The time slider at 40 of 0..100: active channel left of the thumb.
  auto* time = static_cast<CBitmapSlider*>(gallery->Find("time"));
  const int p = time->PositionToPixel(40);
  CBitmap channel, active, thumb;
  ASSERT_TRUE(channel.LoadBitmap(141));
  ASSERT_TRUE(active.LoadBitmap(142));
  ASSERT_TRUE(thumb.LoadBitmap(118));
  const wxPoint at = time->GetPosition();
  auto expect = [&](CBitmap& art, int ax, int ay, int sx, int sy) {
    const COLORREF a = art.GetPixel(ax, ay);
    return a == RGB(255, 0, 255) ? Ground(at.x + sx, at.y + sy) : a;
  };
  int diff = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < p - 5; ++x) diff += At(*shot, at.x + x, at.y + y) != expect(active, x, y, x, y);
    for (int x = p + 6; x < 410; ++x) diff += At(*shot, at.x + x, at.y + y) != expect(channel, x, y, x, y);
    for (int x = 0; x < 11; ++x) {
      if (thumb.GetPixel(x, y) == RGB(255, 0, 255)) continue;
      diff += At(*shot, at.x + p - 5 + x, at.y + y) != thumb.GetPixel(x, y);
    }
  }
  EXPECT_EQ(diff, 0);
}

TEST_F(GalleryTest, GraphShowsItsMemoryPicture) {
  auto* graph = static_cast<CGraphStatic*>(gallery->Find("graph"));
  CBitmap& memory = graph->GetMemoryBitmap();
  const wxPoint at = graph->GetPosition();
  int diff = 0, lit = 0;
  for (int y = 0; y < memory.Height(); ++y)
    for (int x = 0; x < memory.Width(); ++x) {
      diff += At(*shot, at.x + x, at.y + y) != memory.GetPixel(x, y);
      lit += memory.GetPixel(x, y) == RGB(255, 80, 80);
    }
  EXPECT_EQ(diff, 0);
  EXPECT_GT(lit, 50);
}

TEST_F(GalleryTest, RealInput) {
  wxUIActionSimulator sim;
  // A click on a latching skin button.
  auto* ch3 = static_cast<CxSkinButton*>(gallery->Find("view_ch3"));
  const int before = ch3->GetCheck();
  int clicks = 0;
  auto onClick = [&](wxCommandEvent& e) {
    if (e.GetId() == 380) ++clicks;
    e.Skip();
  };
  gallery->Bind(wxEVT_BUTTON, onClick);
  sim.MouseMove(ch3->ClientToScreen(wxPoint(50, 17)));
  sim.MouseClick();
  ASSERT_TRUE(uitest::PumpUntil([&] { return clicks == 1; }));
  EXPECT_EQ(ch3->GetCheck(), 1 - before);
  gallery->Unbind(wxEVT_BUTTON, onClick);

  // A real drag of the volume slider: moving, then one moved at the end.
  auto* volume = static_cast<CBitmapSlider*>(gallery->Find("volume"));
  std::vector<std::pair<UINT, int>> got;
  auto onMsg = [&](CWinMessageEvent& e) { got.push_back({e.GetMessage(), (int)e.GetLParam()}); };
  gallery->Bind(wxEVT_WIN_MESSAGE, onMsg, WM_SLIDER_MOVING);
  gallery->Bind(wxEVT_WIN_MESSAGE, onMsg, WM_SLIDER_MOVED);
  const wxPoint thumb = volume->ClientToScreen(wxPoint(volume->PositionToPixel(volume->GetPos()), 7));
  sim.MouseMove(thumb);
  sim.MouseDown();
  ASSERT_TRUE(uitest::PumpUntil([&] { return volume->IsDragging(); }));
  sim.MouseMove(thumb + wxPoint(20, 0));
  ASSERT_TRUE(uitest::PumpUntil([&] { return !got.empty(); }));
  sim.MouseUp();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !got.empty() && got.back().first == WM_SLIDER_MOVED; }));
  EXPECT_EQ(got.front().first, (UINT)WM_SLIDER_MOVING);
  EXPECT_EQ(got.back().second, volume->GetPos());
  EXPECT_GT(volume->GetPos(), 60);
  gallery->Unbind(wxEVT_WIN_MESSAGE, onMsg, WM_SLIDER_MOVING);
  gallery->Unbind(wxEVT_WIN_MESSAGE, onMsg, WM_SLIDER_MOVED);

  // Tab on the focused slider moves the focus on, and moves nothing.
  ASSERT_TRUE(uitest::PumpUntil([&] { return volume->HasFocus(); }));
  const int pos = volume->GetPos();
  got.clear();
  sim.Char(WXK_TAB);
  ASSERT_TRUE(uitest::PumpUntil([&] { return !volume->HasFocus(); }));
  EXPECT_EQ(volume->GetPos(), pos);
}

namespace {

// Wheel notches through XTest (buttons 4 and 5): wx's simulator has no wheel.
// The extension's library comes with the toolkit; it is looked up at run time.
class XTestWheel {
 public:
  XTestWheel() {
    m_lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_lib) m_fake = reinterpret_cast<Fake>(dlsym(m_lib, "XTestFakeButtonEvent"));
    m_display = XOpenDisplay(nullptr);
  }
  ~XTestWheel() {
    if (m_display) XCloseDisplay(m_display);
    if (m_lib) dlclose(m_lib);
  }
  bool Ok() const { return m_fake && m_display; }
  void Notch(bool down) {
    const unsigned button = down ? 5 : 4;
    m_fake(m_display, button, True, 0);
    m_fake(m_display, button, False, 0);
    XFlush(m_display);
  }

 private:
  using Fake = int (*)(Display*, unsigned, int, unsigned long);
  void* m_lib = nullptr;
  Fake m_fake = nullptr;
  Display* m_display = nullptr;
};

}  // namespace

TEST_F(GalleryTest, SkinListScrollsByRealWheelKeysBarsAndDivider) {
  auto* list = static_cast<CSkinListCtrl*>(gallery->Find("list"));
  ASSERT_NE(list, nullptr);
  const wxSize view = list->GetViewSize();
  const int page = list->GetCountPerPage();
  const int count = list->GetItemCount();
  int total = 0;
  for (int c = 0; c < list->GetColumnCount(); ++c) total += list->GetColumnWidth(c);
  const int maxTop = count - page, maxX = total - view.x;
  ASSERT_GT(maxTop, 0);
  ASSERT_GT(maxX, 0);
  // At the start the last row shown is cut off and the columns run on past
  // the view: the corner between the bars shows the empty area, not them.
  ASSERT_EQ(list->GetTopIndex(), 0);
  ASSERT_EQ(list->GetScrollX(), 0);
  ASSERT_GT((view.y - CSkinListCtrl::kHeaderHeight) % CSkinListCtrl::kRowHeight, 0);
  uitest::RepaintNow(list);
  const wxImage start = uitest::CaptureClient(list);
  const wxSize client = list->GetClientSize();
  int corner = 0;
  for (int y = view.y; y < client.y; ++y)
    for (int x = view.x; x < client.x; ++x) corner += At(start, x, y) != list->GetEmptyAreaColor();
  EXPECT_EQ(corner, 0);
  wxUIActionSimulator sim;
  auto moveTo = [&](const wxPoint& screen) {
    sim.MouseMove(screen);
    return uitest::PumpUntil([&] { return wxGetMousePosition() == screen; });
  };

  // The wheel over the rows, down to the last page and back.
  XTestWheel wheel;
  ASSERT_TRUE(wheel.Ok());
  ASSERT_TRUE(moveTo(list->ClientToScreen(wxPoint(view.x / 2, view.y / 2))));
  for (int i = 0; i < 2 * count && list->GetTopIndex() < maxTop; ++i) {
    const int before = list->GetTopIndex();
    wheel.Notch(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetTopIndex() != before; }));
  }
  EXPECT_EQ(list->GetTopIndex(), maxTop);
  for (int i = 0; i < 2 * count && list->GetTopIndex() > 0; ++i) {
    const int before = list->GetTopIndex();
    wheel.Notch(false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetTopIndex() != before; }));
  }
  EXPECT_EQ(list->GetTopIndex(), 0);

  // Keys: a click gives the list the focus, End goes to the last row, the
  // arrows to the last column.
  ASSERT_TRUE(moveTo(list->ClientToScreen(wxPoint(20, CSkinListCtrl::kHeaderHeight + 5))));
  sim.MouseClick();
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->HasFocus(); }));
  sim.Char(WXK_END);
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetTopIndex() == maxTop; }));
  EXPECT_EQ(list->GetItemState(count - 1, LVIS_SELECTED), LVIS_SELECTED);
  for (int i = 0; i < total && list->GetScrollX() < maxX; ++i) {
    const int before = list->GetScrollX();
    sim.Char(WXK_RIGHT);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetScrollX() != before; }));
  }
  EXPECT_EQ(list->GetScrollX(), maxX);
  // On screen: the last row at the bottom in its selected colour, the last
  // column's line at the view's right edge in the header and the rows.
  uitest::RepaintNow(list);
  const wxImage shown = uitest::CaptureClient(list);
  const int lastTop = CSkinListCtrl::kHeaderHeight + (count - 1 - maxTop) * CSkinListCtrl::kRowHeight;
  EXPECT_EQ(At(shown, view.x - 8, lastTop + 3), list->GetSelectedBkColor());
  EXPECT_EQ(At(shown, view.x - 8, lastTop - 3), list->GetBkColor());
  EXPECT_EQ(At(shown, view.x - 1, CSkinListCtrl::kHeaderHeight / 2), list->GetHeader().m_crBorder);
  EXPECT_EQ(At(shown, view.x - 1, lastTop + 3), list->GetGridColor());
  const int secondLast = view.x - 1 - list->GetColumnWidth(list->GetColumnCount() - 1);
  EXPECT_EQ(At(shown, secondLast, CSkinListCtrl::kHeaderHeight / 2), list->GetHeader().m_crBorder);
  EXPECT_EQ(At(shown, secondLast, lastTop + 3), list->GetGridColor());
  sim.Char(WXK_HOME);
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetTopIndex() == 0; }));

  // The bars: the vertical thumb dragged past the bottom, the horizontal one
  // past the left end.
  wxScrollBar* v = list->GetScrollBar(wxVERTICAL);
  wxScrollBar* h = list->GetScrollBar(wxHORIZONTAL);
  ASSERT_TRUE(v->IsShownOnScreen());
  ASSERT_TRUE(h->IsShownOnScreen());
  const wxRect vr = v->GetScreenRect(), hr = h->GetScreenRect();
  ASSERT_TRUE(moveTo(wxPoint(vr.x + vr.width / 2, vr.y + 6)));
  sim.MouseDown();
  ASSERT_TRUE(moveTo(wxPoint(vr.x + vr.width / 2, vr.GetBottom() + 40)));
  sim.MouseUp();
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetTopIndex() == maxTop; }));
  ASSERT_TRUE(moveTo(wxPoint(hr.GetRight() - 6, hr.y + hr.height / 2)));
  sim.MouseDown();
  ASSERT_TRUE(moveTo(wxPoint(hr.x - 40, hr.y + hr.height / 2)));
  sim.MouseUp();
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetScrollX() == 0; }));
  EXPECT_EQ(list->GetTopIndex(), maxTop);
  EXPECT_TRUE(list->HasFocus());  // the bars do not take the keys

  // A header divider dragged 50 pixels to the right widens its column by 50.
  const int width0 = list->GetColumnWidth(0);
  const int y = CSkinListCtrl::kHeaderHeight / 2;
  ASSERT_TRUE(moveTo(list->ClientToScreen(wxPoint(width0 - 1, y))));
  sim.MouseDown();
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->IsResizing(); }));
  ASSERT_TRUE(moveTo(list->ClientToScreen(wxPoint(width0 + 49, y))));
  ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetColumnWidth(0) == width0 + 50; }));
  sim.MouseUp();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !list->IsResizing(); }));
  EXPECT_EQ(list->GetColumnWidth(0), width0 + 50);
  EXPECT_EQ(h->GetRange(), total + 50);
  list->SetColumnWidth(0, width0);
}

// A window that paints a fixed pattern: distinct colours in 8-pixel blocks.
class Pattern : public wxFrame {
 public:
  Pattern() : wxFrame(nullptr, wxID_ANY, "pattern", wxPoint(900, 700), wxSize(160, 160), wxBORDER_NONE | wxSTAY_ON_TOP) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      for (int y = 0; y < 160; y += 8)
        for (int x = 0; x < 160; x += 8) {
          dc.SetPen(*wxTRANSPARENT_PEN);
          dc.SetBrush(wxBrush(wxColour(x + 40, y + 40, (x * 7 + y * 3) & 0xFF)));
          dc.DrawRectangle(x, y, 8, 8);
        }
    });
  }
};

TEST(ZoomLive, EnlargesTheAreaAroundThePointer) {
  RegisterSkinBitmaps();
  auto* pattern = new Pattern();
  ASSERT_TRUE(uitest::ShowAndWait(pattern));
  wxUIActionSimulator sim;
  const wxPoint centre(980, 780);
  sim.MouseMove(centre);
  ASSERT_TRUE(uitest::PumpUntil([&] { return wxGetMousePosition() == centre; }));
  auto* zoom = new CZoomDlg();
  zoom->Move(100, 100);
  ASSERT_TRUE(uitest::ShowAndWait(zoom));
  // Two ticks at least, so the picture comes from a settled screen.
  int ticks = 0;
  zoom->Bind(wxEVT_TIMER, [&](wxTimerEvent& e) { ++ticks; e.Skip(); }, CZoomDlg::kTimerId);
  ASSERT_TRUE(uitest::PumpUntil([&] { return ticks >= 2; }));
  const wxRect source = zoom->GetLastSource();
  const wxSize client = zoom->GetClientSize();
  EXPECT_EQ(source.width, client.x / 2);
  EXPECT_TRUE(source.Contains(centre));
  const wxImage screen = uitest::CaptureScreen(source);
  CBitmap& picture = zoom->GetPicture();
  int diff = 0;
  for (int y = 0; y < client.y; y += 3)
    for (int x = 0; x < client.x; x += 3) {
      const int sx = (int)((int64_t)x * source.width / client.x);
      const int sy = (int)((int64_t)y * source.height / client.y);
      diff += picture.GetPixel(x, y) != At(screen, sx, sy);
    }
  EXPECT_EQ(diff, 0);
  // The pointer over the magnifier itself: its own area shows grey.
  sim.MouseMove(zoom->ClientToScreen(wxPoint(client.x / 2, client.y / 2)));
  const int seen = ticks;
  ASSERT_TRUE(uitest::PumpUntil([&] { return ticks >= seen + 2; }));
  EXPECT_EQ(picture.GetPixel(client.x / 2, client.y / 2), RGB(0x96, 0x96, 0x96));
  zoom->Destroy();
  pattern->Destroy();
  uitest::PumpPending();
}

TEST(GalleryProgram, ScreenshotSavesWhatTheServerShows) {
  const std::string png = std::string(VANTEL_TEST_WORKDIR) + "/gallery.png";
  wxMkdir(VANTEL_TEST_WORKDIR);
  wxRemoveFile(png);
  const std::string command = std::string(VANTEL_GALLERY) + " --screenshot " + png;
  ASSERT_EQ(system(command.c_str()), 0) << command;
  wxImage shot(png, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(shot.GetSize(), wxSize(CWidgetGallery::kWidth, CWidgetGallery::kHeight));
  // The play button's middle (164 + 20, 535 + 20) is the art's own pixel.
  CBitmap play;
  ASSERT_TRUE(play.LoadBitmap(167));
  EXPECT_EQ(At(shot, 184, 555), play.GetPixel(20, 20));
}
