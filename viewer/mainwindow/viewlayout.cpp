#include "viewlayout.h"

#include <algorithm>
#include <cstdlib>

#include "controlids.h"

const tViewRect CViewLayout::kMainRect = {6, 91, 616, 356};
const tViewRect CViewLayout::kSubRect = {629, 91, 464, 265};
const tViewRect CViewLayout::kQuadRects[4] = {
    {6, 91, 308, 178}, {314, 91, 308, 178}, {6, 269, 308, 178}, {314, 269, 308, 178}};

namespace {

// Where the map window rests while it shows nothing.
constexpr tViewRect kMapRest = {629, 91, 0, 0};

// The logo's left edge and width, the same in both screen modes.
constexpr int kLogoLeft = 20;
constexpr int kLogoWidth = 120;
// CH_EXT's width.
constexpr int kChExtWidth = 94;
// Full screen's minimise, restore and close buttons: the top bar's last 150 pixels.
constexpr int kWindowButtons = 150;
// Full screen's top bar: the least room kept between the logo, the main-view
// buttons, CH_EXT and the window buttons.
constexpr int kTopGap = 6;
// The time slider's least width on a narrow screen, and its full width.
constexpr int kMinTimeSlider = 100;
constexpr int kTimeSlider = 390;
// STOP's left edge to NEXT's right edge: six buttons, each overlapping the
// one before by a pixel.
constexpr int kPlaybackGroup = 241;
// The volume and brightness sliders' width.
constexpr int kSoundSlider = 117;
// The mute check's left edge to the volume slider's.
constexpr int kMuteStep = 30;
// The brightness icon's left edge to the brightness slider's.
constexpr int kBrightnessIconStep = 25;

// Full screen's bottom row: the spacings that give way on a narrow screen,
// at their usual sizes, and the least each keeps.
struct tBottomSpacing {
  int left = 20;        // the screen's edge to STOP (least 8)
  int gap = 10;         // between the groups (6)
  int speedGap = 20;    // total time to speed (10)
  int mirrorStep = 30;  // one mirror button to the next (28)
  int soundGap = 58;    // volume slider to brightness icon (10)
  int right = 33;       // brightness slider to the screen's edge (10)
};

// Where the bottom row's groups go for one set of spacings. The time group
// (current time, slider, total time, speed) sits at 400 with its full slider
// where there is room; short of room it moves left into the stretch after
// NEXT, then gives up slider width, so that it ends short of the mirror
// buttons, which themselves stop short of the sound controls.
struct tBottomRow {
  tBottomSpacing s;
  int mute = 0, mirror = 0, time = 0;
  int slider = 0;  // may be negative: the width missing
};

tBottomRow PlaceBottomRow(int W, const tBottomSpacing& s) {
  tBottomRow r;
  r.s = s;
  r.mute = W - s.right - kSoundSlider - kBrightnessIconStep - s.soundGap - kSoundSlider -
           kMuteStep;
  r.mirror = std::min(W / 2 + 250, r.mute - s.gap - (4 * s.mirrorStep + 24));
  const int first = s.left + kPlaybackGroup + s.gap;  // clear of NEXT
  const int last = r.mirror - s.gap;                  // the speed's right edge
  const int labels = 60 + 10 + 10 + 60 + s.speedGap + 60;
  r.slider = std::min(kTimeSlider, last - first - labels);
  r.time = std::max(first, std::min(400, last - labels - r.slider));
  return r;
}

// The usual places where the slider keeps its least width; on a narrower
// screen the spacings give way in turn, each as far as needed and allowed.
tBottomRow FitBottomRow(int W) {
  tBottomSpacing s;
  int need = kMinTimeSlider - PlaceBottomRow(W, s).slider;
  // A spacing counted `times` in the row gives that many pixels a step.
  auto giveWay = [&need](int& spacing, int least, int times) {
    if (need <= 0) return;
    const int step = std::min(spacing - least, (need + times - 1) / times);
    spacing -= step;
    need -= step * times;
  };
  giveWay(s.soundGap, 10, 1);
  giveWay(s.right, 10, 1);
  giveWay(s.speedGap, 10, 1);
  giveWay(s.left, 8, 1);
  giveWay(s.gap, 6, 3);
  giveWay(s.mirrorStep, 28, 4);
  return PlaceBottomRow(W, s);
}

// Nothing to show: no recording open, and no reader running. A recording
// just opened still has a stopped reader until its thread takes the play
// request.
bool ShowsNothing(const tViewInput& in) {
  return !in.bRecordingOpen && (in.nReaderState == 2 || in.nReaderState < 0);
}

}  // namespace

// A client too small for the bars leaves no room rather than a negative size.
tViewRect ClampSize(tViewRect rc) {
  if (rc.cx < 0) rc.cx = 0;
  if (rc.cy < 0) rc.cy = 0;
  return rc;
}

tCtlLayout& CCtlLayoutList::At(int id) {
  for (tCtlLayout& item : m_items)
    if (item.id == id) return item;
  m_items.push_back(tCtlLayout{});
  m_items.back().id = id;
  return m_items.back();
}

const tCtlLayout* CCtlLayoutList::Find(int id) const {
  for (const tCtlLayout& item : m_items)
    if (item.id == id) return &item;
  return nullptr;
}

void CCtlLayoutList::Move(int id, int x, int y, int cx, int cy) {
  tCtlLayout& item = At(id);
  item.bMove = true;
  item.rc = ClampSize({x, y, cx, cy});
}

void CCtlLayoutList::Show(int id, bool show) { At(id).nShow = show ? 1 : 0; }

void CCtlLayoutList::Enable(int id, bool enable) { At(id).nEnable = enable ? 1 : 0; }

void CCtlLayoutList::Hide(int id) {
  Move(id, 0, 0, 0, 0);
  Show(id, false);
}

bool tViewResult::IsChecked(int id) const {
  for (const tViewButton& button : buttons)
    if (button.id == id) return button.bChecked;
  return false;
}

tViewRect CViewLayout::ComputeVideoArea(int cx, int cy) { return {0, 48, cx, cy - 112}; }

tLayoutResult CViewLayout::LayoutViews(int nMode, int cx, int cy, bool bFolderList) {
  tLayoutResult r;
  CCtlLayoutList& c = r.controls;
  if (nMode == SCREEN_WINDOW) {
    c.Move(IDC_STATIC_GRAPH, 4, 580, 400, 45);
    c.Show(IDC_STATIC_GRAPH, true);
    r.bResizeWindow = true;
    r.nWindowWidth = kWindowWidth;
    r.nWindowHeight = kWindowHeight;
    c.Show(IDC_STATIC_TOPBAR, false);
    c.Show(IDC_STATIC_BOTTOMBAR, false);
    // The logo stays where full screen puts it; the background leaves its spot plain.
    c.Move(IDC_STATIC_LOGO, kLogoLeft, 6, kLogoWidth, 36);
    c.Show(IDC_STATIC_LOGO, true);

    c.Move(IDC_STATIC_LANG_LIST, 965, 370, 120, 16);
    c.Show(IDC_STATIC_LANG_LIST, false);
    c.Move(IDC_CHECK_SELECTALL, 633, 369, 15, 20);
    c.Move(IDC_STATIC_LANG_SELECTALL, 655, 370, 90, 16);

    c.Move(IDC_BUTTON_MAIN_ZOOM, 398, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_CAPTURE, 439, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_SETTING, 480, 535, 41, 40);
    c.Move(IDC_BUTTON_FILEDOWNLOAD, 521, 535, 41, 40);
    c.Move(IDC_BUTTON_DOWNCH, 562, 535, 60, 40);

    for (int id : kFlipCheckIds) c.Show(id, false);

    // The fifth channel's mirror button and label keep what the list type gave them.
    for (int i = 0; i < 5; ++i) {
      c.Move(kMirrorButtonIds[i], 20 + 30 * i, 487, 24, 24);
      c.Move(kMirrorLabelIds[i], 20 + 30 * i, 513, 24, 14);
      if (i < 4) {
        c.Show(kMirrorButtonIds[i], true);
        c.Show(kMirrorLabelIds[i], true);
      }
    }

    c.Move(IDC_BUTTON_MAIN_CLOSE, 1048, 0, 50, 48);
    c.Move(IDC_BUTTON_MAIN_FULLSCREEN, 998, 0, 50, 48);
    c.Move(IDC_BUTTON_MAIN_MINIMIZE, 948, 0, 50, 48);
    c.Move(IDC_BUTTON_CHEXT, 840, 7, kChExtWidth, 35);

    for (int k = 0; k < 5; ++k) c.Move(kMainViewButtonIds[k], 4 + 103 * k, 51, 103, 35);
    c.Move(IDC_BUTTON_MAP, 519, 51, 103, 35);

    for (int k = 0; k < 4; ++k) {
      c.Move(kSubViewButtonIds[k], 626 + 94 * k, 52, 94, 35);
      c.Show(kSubViewButtonIds[k], true);
    }
    c.Move(IDC_BUTTON_SMALLMAP, 1002, 52, 94, 35);
    c.Show(IDC_BUTTON_SMALLMAP, true);

    for (int k = 0; k < 6; ++k) c.Move(kListTypeButtonIds[k], 627 + 78 * k, 392, 78, 26);

    // Each playback button overlaps the one before by a pixel.
    c.Move(IDC_BUTTON_MAIN_OPEN, 4, 535, 41, 40);
    c.Show(IDC_BUTTON_MAIN_OPEN, true);
    c.Move(IDC_BUTTON_MAIN_STOP, 44, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PRE, 84, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_SECBACKWARD, 124, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PLAY, 164, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PAUSE, 164, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_SECFORWARD, 204, 535, 41, 40);
    c.Move(IDC_BUTTON_MAIN_NEXT, 244, 535, 41, 40);

    c.Move(IDC_SLIDER_TIME, 80, 456, 410, 14);
    c.Move(IDC_STATIC_CURTIME, 20, 456, 56, 14);
    c.Move(IDC_STATIC_TOTALTIME, 475, 456, 56, 14);
    c.Move(IDC_STATIC_SPEED, 547, 456, 56, 14);

    c.Move(IDC_CHECK_MUTE, 280, 494, 22, 22);
    c.Move(IDC_SLIDER_VOLUME, 310, 498, kSoundSlider, 14);
    c.Move(IDC_BUTTON_BRIGHTNESS_ICON, 460, 497, 16, 16);
    c.Move(IDC_SLIDER_BRIGHTNESS, 485, 498, kSoundSlider, 14);

    c.Show(IDC_BUTTON_MAIN_RESTORESIZE, false);
    c.Show(IDC_BUTTON_FRONTREAR, false);
    c.Show(IDC_BUTTON_MAIN_SETTING, true);
    c.Show(IDC_BUTTON_MAIN_CAPTURE, true);
    c.Show(IDC_BUTTON_MAIN_ZOOM, true);
    c.Show(IDC_BUTTON_MAP, true);
    c.Show(IDC_BUTTON_MAIN_FULLSCREEN, true);
    for (int id : kListTypeButtonIds) c.Show(id, true);

    const bool card = !bFolderList;
    c.Show(IDC_BUTTON_FILEDOWNLOAD, card);
    c.Show(IDC_BUTTON_DOWNCH, card);
    c.Show(IDC_CHECK_SELECTALL, card);
    c.Show(IDC_STATIC_LANG_SELECTALL, card);

    c.Move(IDC_LIST_FILES, 627, 420, 468, 262);
    c.Show(IDC_LIST_FILES, true);
    c.Show(IDC_SLIDER_VOLUME, true);
    c.Show(IDC_SLIDER_BRIGHTNESS, true);
  } else if (nMode == SCREEN_FULL) {
    const int W = cx, H = cy;
    c.Show(IDC_STATIC_GRAPH, false);
    c.Move(IDC_STATIC_TOPBAR, 0, 0, W, 48);
    c.Move(IDC_STATIC_BOTTOMBAR, 0, H - 64, W, 64);
    c.Move(IDC_STATIC_LOGO, kLogoLeft, 6, kLogoWidth, 36);
    c.Show(IDC_STATIC_TOPBAR, true);
    c.Show(IDC_STATIC_BOTTOMBAR, true);
    c.Show(IDC_STATIC_LOGO, true);

    const tViewRect va = ComputeVideoArea(W, H);
    const int hw = va.cx / 2, hh = va.cy / 2;
    c.Move(IDC_STATIC_VIDEO1, va.x, va.y, hw, hh);
    c.Move(IDC_STATIC_VIDEO2, va.x + hw, va.y, hw, hh);
    c.Move(IDC_STATIC_VIDEO3, va.x, va.y + hh, hw, hh);
    c.Move(IDC_STATIC_VIDEO4, va.x + hw, va.y + hh, hw, hh);
    c.Hide(IDC_STATIC_VIDEO5);

    // The main-view buttons (618 wide with MAP) centred, CH_EXT left of the
    // window buttons; where they would come too near, the buttons move left
    // (not onto the logo), then CH_EXT right (not onto minimise).
    int b = (W - 618) / 2, ext = W - 260;
    if (b + 618 + kTopGap > ext) {
      b = std::max(kLogoLeft + kLogoWidth + kTopGap, ext - kTopGap - 618);
      ext = std::max(ext, std::min(W - kWindowButtons - kTopGap - kChExtWidth, b + 618 + kTopGap));
    }
    c.Move(IDC_BUTTON_CHEXT, ext, 7, kChExtWidth, 35);
    for (int k = 0; k < 5; ++k) c.Move(kMainViewButtonIds[k], b + 103 * k, 6, 103, 35);
    c.Move(IDC_BUTTON_MAP, b + 515, 6, 103, 35);

    c.Move(IDC_BUTTON_MAIN_CLOSE, W - 50, 0, 50, 48);
    c.Move(IDC_BUTTON_MAIN_RESTORESIZE, W - 100, 0, 50, 48);
    c.Move(IDC_BUTTON_MAIN_MINIMIZE, W - kWindowButtons, 0, 50, 48);

    // The bottom row's places fit a screen from about 1550 pixels wide; on a
    // narrower one its groups come nearer (FitBottomRow).
    const tBottomRow row = FitBottomRow(W);
    const int y = H - 51, x0 = row.s.left;
    c.Move(IDC_BUTTON_MAIN_OPEN, x0, y, 41, 40);
    c.Show(IDC_BUTTON_MAIN_OPEN, false);
    c.Move(IDC_BUTTON_MAIN_STOP, x0, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PRE, x0 + 40, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_SECBACKWARD, x0 + 80, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PLAY, x0 + 120, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_PAUSE, x0 + 120, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_SECFORWARD, x0 + 160, y, 41, 40);
    c.Move(IDC_BUTTON_MAIN_NEXT, x0 + 200, y, 41, 40);

    const int r2 = H - 39, t = row.time, slider = std::max(0, row.slider);
    c.Move(IDC_STATIC_CURTIME, t, r2, 60, 12);
    c.Move(IDC_SLIDER_TIME, t + 70, r2, slider, 14);
    c.Move(IDC_STATIC_TOTALTIME, t + 80 + slider, r2, 60, 12);
    c.Move(IDC_STATIC_SPEED, t + 140 + row.s.speedGap + slider, r2, 60, 12);
    const int volume = row.mute + kMuteStep, icon = volume + kSoundSlider + row.s.soundGap;
    c.Move(IDC_CHECK_MUTE, row.mute, r2 - 4, 22, 22);
    c.Move(IDC_SLIDER_VOLUME, volume, r2, kSoundSlider, 14);
    c.Move(IDC_BUTTON_BRIGHTNESS_ICON, icon, r2 - 1, 16, 16);
    c.Move(IDC_SLIDER_BRIGHTNESS, icon + kBrightnessIconStep, r2, kSoundSlider, 14);

    for (int i = 0; i < 5; ++i) {
      const int x = row.mirror + row.s.mirrorStep * i;
      c.Move(kMirrorButtonIds[i], x, H - 50, 24, 24);
      c.Move(kMirrorLabelIds[i], x, H - 24, 24, 15);
      if (i < 4) {
        c.Show(kMirrorButtonIds[i], true);
        c.Show(kMirrorLabelIds[i], true);
      }
    }

    for (int id : {IDC_LIST_FILES, IDC_BUTTON_MAIN_SETTING, IDC_BUTTON_MAIN_CAPTURE,
                   IDC_BUTTON_MAIN_ZOOM, IDC_BUTTON_SMALLMAP, IDC_BUTTON_MAIN_FULLSCREEN,
                   IDC_BUTTON_FILEDOWNLOAD, IDC_BUTTON_DOWNCH, IDC_STATIC_LANG_LIST,
                   IDC_CHECK_SELECTALL, IDC_STATIC_LANG_SELECTALL})
      c.Show(id, false);
    for (int id : kSubViewButtonIds) c.Show(id, false);
    for (int id : kListTypeButtonIds) c.Show(id, false);
    for (int id : kFlipCheckIds) c.Show(id, false);
    c.Show(IDC_BUTTON_MAIN_RESTORESIZE, true);
    c.Show(IDC_BUTTON_MAP, true);
  }
  return r;
}

tViewResult CViewLayout::UpdateViews(const tViewInput& in) {
  tViewResult r;
  const tViewState& s = in.state;
  r.nMapMode = s.nMapMode;

  r.buttons = ViewButtons(in);

  CCtlLayoutList& p = r.panes;
  auto place = [&p](int k, const tViewRect& rc) {
    p.Move(kVideoPaneIds[k - 1], rc.x, rc.y, rc.cx, rc.cy);
    p.Show(kVideoPaneIds[k - 1], true);
  };
  auto hide = [&p](int k) { p.Hide(kVideoPaneIds[k - 1]); };

  // With nothing to show the panes stay as STOP leaves them, in either mode:
  // at their window-mode corners with no size.
  if (ShowsNothing(in)) {
    for (int k = 1; k <= 4; ++k) {
      const tViewRect& home = kQuadRects[k - 1];
      p.Move(kVideoPaneIds[k - 1], home.x, home.y, 0, 0);
    }
    hide(5);
    r.nMapMode = MAP_NONE;
    r.mapMoves.push_back(kMapRest);
    r.rcPendingMap = kMapRest;
    return r;
  }

  if (s.nScreenMode == SCREEN_FULL) {
    const tViewRect va = ComputeVideoArea(in.nClientWidth, in.nClientHeight);
    if (s.nMapMode == MAP_LARGE) {
      for (int k = 1; k <= 5; ++k) hide(k);
      r.mapMoves.push_back({va.x, va.y, 0, 0});
      r.mapMoves.push_back(ClampSize(va));
      r.rcPendingMap = ClampSize(va);
      return r;
    } else if (s.nMainView == VIEW_QUAD) {
      const int hw = va.cx / 2, hh = va.cy / 2;
      place(1, {va.x, va.y, hw, hh});
      place(2, {va.x + hw, va.y, hw, hh});
      place(3, {va.x, va.y + hh, hw, hh});
      place(4, {va.x + hw, va.y + hh, hw, hh});
      hide(5);
    } else {
      for (int k = 1; k <= 5; ++k) {
        if (k == s.nMainView)
          place(k, va);
        else
          hide(k);
      }
    }
    r.mapMoves.push_back(kMapRest);
    r.rcPendingMap = kMapRest;
    return r;
  }

  if (s.nMapMode == MAP_LARGE) {
    for (int k = 1; k <= 5; ++k) {
      if (k == s.nSubView)
        place(k, kSubRect);
      else
        hide(k);
    }
    r.mapMoves.push_back({kMainRect.x, kMainRect.y, 0, 0});
    r.mapMoves.push_back(kMainRect);
    r.rcPendingMap = kMainRect;
    return r;
  }

  if (s.nMainView == VIEW_QUAD) {
    for (int k = 1; k <= 4; ++k) place(k, kQuadRects[k - 1]);
    hide(5);
  } else if (s.nMainView >= 1 && s.nMainView <= 5) {
    for (int k = 1; k <= 5; ++k) {
      if (k == s.nMainView)
        place(k, kMainRect);
      else if (k == s.nSubView && s.nMapMode == MAP_NONE)
        place(k, kSubRect);
      else
        hide(k);
    }
  }
  // Main view 0 (a sub view was chosen over the main channel) leaves the panes.
  if (s.nMapMode == MAP_SMALL) {
    r.mapMoves.push_back({kSubRect.x, kSubRect.y, 0, 0});
    r.mapMoves.push_back(kSubRect);
    r.rcPendingMap = kSubRect;
  } else {
    r.nMapMode = MAP_NONE;
    r.mapMoves.push_back(kMapRest);
    r.rcPendingMap = kMapRest;
  }
  return r;
}

std::vector<tViewButton> CViewLayout::ViewButtons(const tViewInput& in) {
  const tViewState& s = in.state;
  const bool open = !ShowsNothing(in);
  std::vector<tViewButton> buttons;
  auto add = [&buttons](int id, bool checked, bool enabled) { buttons.push_back({id, checked, enabled}); };

  // The main view's channel, or the four panes, unless the large map has it.
  const int main = open && s.nMapMode != MAP_LARGE ? s.nMainView : VIEW_NONE;
  // CH_EXT is lit also while the fifth window shows, whatever the view says.
  add(IDC_BUTTON_CHEXT, main == VIEW_FIFTH || in.bFifthWindowVisible, open && in.nChannels >= 5);
  add(IDC_BUTTON_MAIN_ALL, main == VIEW_QUAD, open);
  for (int k = 1; k <= 4; ++k) add(kMainViewButtonIds[k], main == k, open);
  add(IDC_BUTTON_MAP, open && s.nMapMode == MAP_LARGE, open && in.bMapReady);
  // Window mode's small pane shows beside the large map or a channel, never
  // beside the four panes; full screen has none.
  const bool window = open && s.nScreenMode == SCREEN_WINDOW;
  const bool smallPane =
      window && (s.nMapMode == MAP_LARGE || (s.nMapMode == MAP_NONE && s.nMainView != VIEW_QUAD));
  for (int k = 1; k <= 4; ++k) add(kSubViewButtonIds[k - 1], smallPane && s.nSubView == k, open);
  add(IDC_BUTTON_SMALLMAP, window && s.nMapMode == MAP_SMALL, open && in.bMapReady);
  return buttons;
}

tViewRect CViewLayout::FifthWindowDock(const tViewRect& main, int cx, int cy, const tViewRect& screen) {
  tViewRect rc{main.x - cx, main.y, cx, cy};
  rc.x = std::max(screen.x, std::min(rc.x, screen.x + screen.cx - cx));
  rc.y = std::max(screen.y, std::min(rc.y, screen.y + screen.cy - cy));
  return rc;
}

namespace {

bool Contains(const tViewRect& outer, int x0, int y0, int x1, int y1) {
  return outer.x <= x0 && outer.y <= y0 && x1 <= outer.x + outer.cx && y1 <= outer.y + outer.cy;
}

// Whether the areas together cover rc: each cell of the grid that the areas'
// edges cut rc into lies in one of them.
bool Covered(const tViewRect& rc, const std::vector<tViewRect>& areas) {
  std::vector<int> xs{rc.x, rc.x + rc.cx}, ys{rc.y, rc.y + rc.cy};
  for (const tViewRect& a : areas) {
    for (int x : {a.x, a.x + a.cx})
      if (x > rc.x && x < rc.x + rc.cx) xs.push_back(x);
    for (int y : {a.y, a.y + a.cy})
      if (y > rc.y && y < rc.y + rc.cy) ys.push_back(y);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      bool in = false;
      for (const tViewRect& a : areas) in = in || Contains(a, xs[i], ys[j], xs[i + 1], ys[j + 1]);
      if (!in) return false;
    }
  }
  return true;
}

}  // namespace

tViewRect CViewLayout::FifthWindowDock(const tViewRect& main, int cx, int cy,
                                       const std::vector<tViewRect>& monitors) {
  const tViewRect spot{main.x - cx, main.y, cx, cy};
  if (monitors.empty() || Covered(spot, monitors)) return spot;
  tViewRect best = spot;
  long bestShift = -1;
  for (const tViewRect& monitor : monitors) {
    const tViewRect rc = FifthWindowDock(main, cx, cy, monitor);
    const long shift = std::labs((long)rc.x - spot.x) + std::labs((long)rc.y - spot.y);
    if (bestShift < 0 || shift < bestShift) {
      best = rc;
      bestShift = shift;
    }
  }
  return best;
}

void CViewCommands::Reset(tViewState& s) {
  s.nScreenMode = SCREEN_WINDOW;
  s.nMapMode = MAP_NONE;
  s.nMainView = VIEW_QUAD;
  s.nSubView = 0;
}

void CViewCommands::SmallMap(tViewState& s) {
  s.nMapMode = s.nMapMode == MAP_SMALL ? MAP_NONE : MAP_SMALL;
}

void CViewCommands::Map(tViewState& s) {
  s.nMapMode = s.nMapMode == MAP_LARGE ? MAP_NONE : MAP_LARGE;
}

void CViewCommands::MainChannel(tViewState& s, int v) {
  if (s.nMapMode == MAP_LARGE) s.nMapMode = MAP_NONE;
  s.nMainView = v;
  if (v == VIEW_QUAD || s.nSubView == v) s.nSubView = 0;
}

void CViewCommands::SubChannel(tViewState& s, int k) {
  if (s.nMapMode == MAP_SMALL) s.nMapMode = MAP_NONE;
  s.nSubView = k;
  // From the four panes the channel goes small beside its neighbour, CH1
  // beside CH2 as the others beside CH1.
  if (s.nMainView == VIEW_QUAD)
    s.nMainView = k == 1 ? 2 : 1;
  else if (s.nMainView == k)
    s.nMainView = VIEW_NONE;
}

void CViewCommands::FourPanes(tViewState& s) {
  s.nMainView = VIEW_QUAD;
  if (s.nMapMode != MAP_LARGE) s.nSubView = 0;
}

void CViewCommands::FitChannels(tViewState& s, int channels) {
  if (s.nSubView > channels) s.nSubView = 0;
  if ((s.nMainView >= 1 && s.nMainView <= 5 && s.nMainView > channels) ||
      (s.nMainView == VIEW_NONE && s.nSubView == 0)) {
    s.nMainView = VIEW_QUAD;
    s.nSubView = 0;
  }
}
