/*
 * Checks the main window's layout arithmetic without creating a window. CViewLayout's static
 * functions turn a screen mode and a client size into a list of tCtlLayout entries, and the tests
 * look the entries up by id with Find. Each entry carries a control id, a rectangle, a move flag,
 * and show and enable values that may be left UNCHANGED. UpdateViews and ViewButtons turn a
 * tViewInput (view state, client size, reader state, open recording, fifth window) into pane
 * placements, map moves and the twelve view buttons, while CViewCommands edits a tViewState in
 * place. The skin tests read VistrelSkin's fixed tables per mirror state, language and button. No
 * test shares state with another.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>
#include <string>

#include "controlids.h"
#include "skintables.h"
#include "viewlayout.h"

namespace {

// One expected placement: the control's id and the exact rectangle the layout must give it.
struct RectCase {
  int id;
  tViewRect rc;
};

// Labels failure messages with the control's numeric id.
std::string Name(int id) { return "control " + std::to_string(id); }

// Each listed control must be in the list, be marked to move, and sit at exactly the given
// rectangle; on a mismatch the actual rectangle is printed. A missing control ends this helper
// through ASSERT_NE, which returns only from the helper, so the calling test goes on with its
// later checks.
void ExpectRects(const CCtlLayoutList& list, std::initializer_list<RectCase> cases) {
  for (const RectCase& c : cases) {
    const tCtlLayout* item = list.Find(c.id);
    ASSERT_NE(item, nullptr) << Name(c.id);
    EXPECT_TRUE(item->bMove) << Name(c.id);
    EXPECT_EQ(item->rc, c.rc) << Name(c.id) << " at " << item->rc.x << "," << item->rc.y << " "
                              << item->rc.cx << "x" << item->rc.cy;
  }
}

// Each id must be in the list with nShow equal to show (the tests use 1 for shown and 0 for
// hidden); a missing id ends the helper as in ExpectRects.
void ExpectShown(const CCtlLayoutList& list, std::initializer_list<int> ids, int show) {
  for (int id : ids) {
    const tCtlLayout* item = list.Find(id);
    ASSERT_NE(item, nullptr) << Name(id);
    EXPECT_EQ(item->nShow, show) << Name(id);
  }
}

// Reads an absent entry as UNCHANGED, so a control the layout leaves out and one it lists without
// touching its visibility look alike to the callers.
int ShowOf(const CCtlLayoutList& list, int id) {
  const tCtlLayout* item = list.Find(id);
  return item ? item->nShow : tCtlLayout::UNCHANGED;
}

// Even with a client size of 0 x 0, window mode asks for an 1100 x 690 window and gives fixed
// places. Neighbours sit edge to edge: the six main-view buttons are 103 wide from x 4 (4, 107,
// 210, ..., 519), the sub buttons are 94 wide from 626, the list tabs are 78 wide from 627, the
// mirror buttons step by 30 from 20, and PLAY and PAUSE share one rectangle.
TEST(MainWindowLayout, WindowModeRectangles) {
  const tLayoutResult r = CViewLayout::LayoutViews(SCREEN_WINDOW, 0, 0, false);
  EXPECT_TRUE(r.bResizeWindow);
  EXPECT_EQ(r.nWindowWidth, 1100);
  EXPECT_EQ(r.nWindowHeight, 690);
  ExpectRects(r.controls,
              {{IDC_STATIC_GRAPH, {4, 580, 400, 45}},
               {IDC_STATIC_LOGO, {20, 6, 120, 36}},
               {IDC_STATIC_LANG_LIST, {965, 370, 120, 16}},
               {IDC_CHECK_SELECTALL, {633, 369, 15, 20}},
               {IDC_STATIC_LANG_SELECTALL, {655, 370, 90, 16}},
               {IDC_BUTTON_MAIN_ZOOM, {398, 535, 41, 40}},
               {IDC_BUTTON_MAIN_CAPTURE, {439, 535, 41, 40}},
               {IDC_BUTTON_MAIN_SETTING, {480, 535, 41, 40}},
               {IDC_BUTTON_FILEDOWNLOAD, {521, 535, 41, 40}},
               {IDC_BUTTON_DOWNCH, {562, 535, 60, 40}},
               {IDC_BUTTON_MIRROR1, {20, 487, 24, 24}},
               {IDC_BUTTON_MIRROR2, {50, 487, 24, 24}},
               {IDC_BUTTON_MIRROR3, {80, 487, 24, 24}},
               {IDC_BUTTON_MIRROR4, {110, 487, 24, 24}},
               {IDC_BUTTON_MIRROR5, {140, 487, 24, 24}},
               {IDC_STATIC_MIRROR1, {20, 513, 24, 14}},
               {IDC_STATIC_MIRROR5, {140, 513, 24, 14}},
               {IDC_BUTTON_MAIN_CLOSE, {1048, 0, 50, 48}},
               {IDC_BUTTON_MAIN_FULLSCREEN, {998, 0, 50, 48}},
               {IDC_BUTTON_MAIN_MINIMIZE, {948, 0, 50, 48}},
               {IDC_BUTTON_CHEXT, {840, 7, 94, 35}},
               {IDC_BUTTON_MAIN_ALL, {4, 51, 103, 35}},
               {IDC_BUTTON_MAIN_CH1, {107, 51, 103, 35}},
               {IDC_BUTTON_MAIN_CH2, {210, 51, 103, 35}},
               {IDC_BUTTON_MAIN_CH3, {313, 51, 103, 35}},
               {IDC_BUTTON_MAIN_CH4, {416, 51, 103, 35}},
               {IDC_BUTTON_MAP, {519, 51, 103, 35}},
               {IDC_BUTTON_SUB_CH1, {626, 52, 94, 35}},
               {IDC_BUTTON_SUB_CH2, {720, 52, 94, 35}},
               {IDC_BUTTON_SUB_CH3, {814, 52, 94, 35}},
               {IDC_BUTTON_SUB_CH4, {908, 52, 94, 35}},
               {IDC_BUTTON_SMALLMAP, {1002, 52, 94, 35}},
               {IDC_BUTTON_LIST_NORMAL, {627, 392, 78, 26}},
               {IDC_BUTTON_LIST_EVENT, {705, 392, 78, 26}},
               {IDC_BUTTON_LIST_MOTION, {783, 392, 78, 26}},
               {IDC_BUTTON_LIST_MANUAL, {861, 392, 78, 26}},
               {IDC_BUTTON_LIST_SAVED, {939, 392, 78, 26}},
               {IDC_BUTTON_LIST_ALL, {1017, 392, 78, 26}},
               {IDC_BUTTON_MAIN_OPEN, {4, 535, 41, 40}},
               {IDC_BUTTON_MAIN_STOP, {44, 535, 41, 40}},
               {IDC_BUTTON_MAIN_PRE, {84, 535, 41, 40}},
               {IDC_BUTTON_MAIN_SECBACKWARD, {124, 535, 41, 40}},
               {IDC_BUTTON_MAIN_PLAY, {164, 535, 41, 40}},
               {IDC_BUTTON_MAIN_PAUSE, {164, 535, 41, 40}},
               {IDC_BUTTON_MAIN_SECFORWARD, {204, 535, 41, 40}},
               {IDC_BUTTON_MAIN_NEXT, {244, 535, 41, 40}},
               {IDC_SLIDER_TIME, {80, 456, 410, 14}},
               {IDC_STATIC_CURTIME, {20, 456, 56, 14}},
               {IDC_STATIC_TOTALTIME, {475, 456, 56, 14}},
               {IDC_STATIC_SPEED, {547, 456, 56, 14}},
               {IDC_CHECK_MUTE, {280, 494, 22, 22}},
               {IDC_SLIDER_VOLUME, {310, 498, 117, 14}},
               {IDC_BUTTON_BRIGHTNESS_ICON, {460, 497, 16, 16}},
               {IDC_SLIDER_BRIGHTNESS, {485, 498, 117, 14}},
               {IDC_LIST_FILES, {627, 420, 468, 262}}});

  // Every placed control lies inside the 1100 x 690 window.
  for (const tCtlLayout& item : r.controls.Items()) {
    // Controls not marked to move are skipped. Placed ones must start at x 0 or more and must end
    // within 1100 across and 690 down.
    if (!item.bMove) continue;
    EXPECT_GE(item.rc.x, 0) << Name(item.id);
    EXPECT_LE(item.rc.x + item.rc.cx, 1100) << Name(item.id);
    EXPECT_LE(item.rc.y + item.rc.cy, 690) << Name(item.id);
  }
}

// The last argument chooses between a card's listing (false) and a folder's (true). On a card the
// export controls show: the download button, the channel step, the select-all box and its label.
// Window mode hides the bars, the restore button and the flip boxes.
TEST(MainWindowLayout, WindowModeVisibility) {
  const tLayoutResult card = CViewLayout::LayoutViews(SCREEN_WINDOW, 0, 0, false);
  ExpectShown(card.controls,
              {IDC_STATIC_GRAPH, IDC_STATIC_LOGO, IDC_BUTTON_MAIN_OPEN, IDC_BUTTON_MAIN_SETTING,
               IDC_BUTTON_MAIN_CAPTURE, IDC_BUTTON_MAIN_ZOOM, IDC_BUTTON_MAP,
               IDC_BUTTON_MAIN_FULLSCREEN, IDC_LIST_FILES, IDC_SLIDER_VOLUME,
               IDC_SLIDER_BRIGHTNESS, IDC_BUTTON_SMALLMAP, IDC_BUTTON_SUB_CH1, IDC_BUTTON_SUB_CH4,
               IDC_BUTTON_LIST_NORMAL, IDC_BUTTON_LIST_ALL, IDC_BUTTON_MIRROR1,
               IDC_BUTTON_MIRROR4, IDC_STATIC_MIRROR1, IDC_STATIC_MIRROR4,
               IDC_BUTTON_FILEDOWNLOAD, IDC_BUTTON_DOWNCH, IDC_CHECK_SELECTALL,
               IDC_STATIC_LANG_SELECTALL},
              1);
  ExpectShown(card.controls,
              {IDC_STATIC_TOPBAR, IDC_STATIC_BOTTOMBAR, IDC_STATIC_LANG_LIST,
               IDC_BUTTON_MAIN_RESTORESIZE, IDC_BUTTON_FRONTREAR, IDC_CHECK_FLIP1, IDC_CHECK_FLIP2,
               IDC_CHECK_FLIP3, IDC_CHECK_FLIP4, IDC_CHECK_FLIP5},
              0);
  // PLAY/Pause, CH_EXT and the fifth mirror controls keep their visibility.
  for (int id : {IDC_BUTTON_MAIN_PLAY, IDC_BUTTON_MAIN_PAUSE, IDC_BUTTON_CHEXT,
                 IDC_BUTTON_MIRROR5, IDC_STATIC_MIRROR5})
    EXPECT_EQ(ShowOf(card.controls, id), tCtlLayout::UNCHANGED) << Name(id);

  // In a folder the same export controls go hidden, while the file list and the saved-list tab
  // still show.
  const tLayoutResult folder = CViewLayout::LayoutViews(SCREEN_WINDOW, 0, 0, true);
  ExpectShown(folder.controls,
              {IDC_BUTTON_FILEDOWNLOAD, IDC_BUTTON_DOWNCH, IDC_CHECK_SELECTALL,
               IDC_STATIC_LANG_SELECTALL},
              0);
  ExpectShown(folder.controls, {IDC_LIST_FILES, IDC_BUTTON_LIST_SAVED}, 1);
}

// Full screen never asks to resize the window. The video area is the client less a 48-pixel top
// bar and a 64-pixel bottom bar: 1080 - 48 - 64 = 968 high from y 48. It splits into four 960 x
// 484 quarters, and the fifth pane gets an empty rectangle. The six main-view buttons (618 wide in
// all) are centred at (1920 - 618) / 2 = 651.
TEST(MainWindowLayout, FullScreen1920x1080) {
  const tLayoutResult r = CViewLayout::LayoutViews(SCREEN_FULL, 1920, 1080, false);
  EXPECT_FALSE(r.bResizeWindow);
  EXPECT_EQ(CViewLayout::ComputeVideoArea(1920, 1080), (tViewRect{0, 48, 1920, 968}));
  // The window buttons step left by 50 from W - 50 = 1870, and CHEXT sits at W - 260. Mute,
  // volume, brightness icon and brightness slider sit at W - 380, W - 350, W - 175 and W - 150.
  // OPEN and STOP share one place at (20, H - 51).
  ExpectRects(r.controls,
              {{IDC_STATIC_TOPBAR, {0, 0, 1920, 48}},
               {IDC_STATIC_BOTTOMBAR, {0, 1016, 1920, 64}},
               {IDC_STATIC_LOGO, {20, 6, 120, 36}},
               {IDC_STATIC_VIDEO1, {0, 48, 960, 484}},
               {IDC_STATIC_VIDEO2, {960, 48, 960, 484}},
               {IDC_STATIC_VIDEO3, {0, 532, 960, 484}},
               {IDC_STATIC_VIDEO4, {960, 532, 960, 484}},
               {IDC_STATIC_VIDEO5, {0, 0, 0, 0}},
               {IDC_BUTTON_CHEXT, {1660, 7, 94, 35}},
               {IDC_BUTTON_MAIN_ALL, {651, 6, 103, 35}},
               {IDC_BUTTON_MAIN_CH1, {754, 6, 103, 35}},
               {IDC_BUTTON_MAIN_CH2, {857, 6, 103, 35}},
               {IDC_BUTTON_MAIN_CH3, {960, 6, 103, 35}},
               {IDC_BUTTON_MAIN_CH4, {1063, 6, 103, 35}},
               {IDC_BUTTON_MAP, {1166, 6, 103, 35}},
               {IDC_BUTTON_MAIN_CLOSE, {1870, 0, 50, 48}},
               {IDC_BUTTON_MAIN_RESTORESIZE, {1820, 0, 50, 48}},
               {IDC_BUTTON_MAIN_MINIMIZE, {1770, 0, 50, 48}},
               {IDC_BUTTON_MAIN_OPEN, {20, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_STOP, {20, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_PRE, {60, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_SECBACKWARD, {100, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_PLAY, {140, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_PAUSE, {140, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_SECFORWARD, {180, 1029, 41, 40}},
               {IDC_BUTTON_MAIN_NEXT, {220, 1029, 41, 40}},
               {IDC_SLIDER_TIME, {470, 1041, 390, 14}},
               {IDC_STATIC_CURTIME, {400, 1041, 60, 12}},
               {IDC_STATIC_TOTALTIME, {870, 1041, 60, 12}},
               {IDC_STATIC_SPEED, {950, 1041, 60, 12}},
               {IDC_CHECK_MUTE, {1540, 1037, 22, 22}},
               {IDC_SLIDER_VOLUME, {1570, 1041, 117, 14}},
               {IDC_BUTTON_BRIGHTNESS_ICON, {1745, 1040, 16, 16}},
               {IDC_SLIDER_BRIGHTNESS, {1770, 1041, 117, 14}},
               {IDC_BUTTON_MIRROR1, {1210, 1030, 24, 24}},
               {IDC_BUTTON_MIRROR2, {1240, 1030, 24, 24}},
               {IDC_BUTTON_MIRROR3, {1270, 1030, 24, 24}},
               {IDC_BUTTON_MIRROR4, {1300, 1030, 24, 24}},
               {IDC_BUTTON_MIRROR5, {1330, 1030, 24, 24}},
               {IDC_STATIC_MIRROR1, {1210, 1056, 24, 15}},
               {IDC_STATIC_MIRROR5, {1330, 1056, 24, 15}}});
  // Full screen shows its two bars, the logo, the restore button, the map button and the mirror
  // controls.
  ExpectShown(r.controls,
              {IDC_STATIC_TOPBAR, IDC_STATIC_BOTTOMBAR, IDC_STATIC_LOGO,
               IDC_BUTTON_MAIN_RESTORESIZE, IDC_BUTTON_MAP, IDC_BUTTON_MIRROR1, IDC_STATIC_MIRROR4},
              1);
  // These controls go hidden in full screen: the window-mode graph and buttons, the fifth pane,
  // the small pane's buttons, the list tabs, the flip boxes, the export controls and the file
  // list.
  ExpectShown(r.controls,
              {IDC_STATIC_GRAPH, IDC_STATIC_VIDEO5, IDC_BUTTON_MAIN_OPEN, IDC_LIST_FILES,
               IDC_BUTTON_MAIN_SETTING, IDC_BUTTON_MAIN_CAPTURE, IDC_BUTTON_MAIN_ZOOM,
               IDC_BUTTON_SUB_CH1, IDC_BUTTON_SUB_CH2, IDC_BUTTON_SUB_CH3, IDC_BUTTON_SUB_CH4,
               IDC_BUTTON_SMALLMAP, IDC_BUTTON_MAIN_FULLSCREEN, IDC_BUTTON_LIST_NORMAL,
               IDC_BUTTON_LIST_EVENT, IDC_BUTTON_LIST_MOTION, IDC_BUTTON_LIST_MANUAL,
               IDC_BUTTON_LIST_SAVED, IDC_BUTTON_LIST_ALL, IDC_CHECK_FLIP1, IDC_CHECK_FLIP5,
               IDC_BUTTON_FILEDOWNLOAD, IDC_BUTTON_DOWNCH, IDC_STATIC_LANG_LIST,
               IDC_CHECK_SELECTALL, IDC_STATIC_LANG_SELECTALL},
              0);
  // Whether the main-view buttons act is the view's, not the screen mode's.
  for (int id : kMainViewButtonIds) {
    // ASSERT_NE here ends the whole test, because the next line dereferences Find's result.
    ASSERT_NE(r.controls.Find(id), nullptr);
    EXPECT_EQ(r.controls.Find(id)->nEnable, tCtlLayout::UNCHANGED) << Name(id);
  }
  // The panes 1..4 are placed only; UpdateViews decides what shows.
  EXPECT_EQ(ShowOf(r.controls, IDC_STATIC_VIDEO1), tCtlLayout::UNCHANGED);
  // PLAY and PAUSE keep their visibility in full screen, as they do in window mode.
  EXPECT_EQ(ShowOf(r.controls, IDC_BUTTON_MAIN_PLAY), tCtlLayout::UNCHANGED);
  EXPECT_EQ(ShowOf(r.controls, IDC_BUTTON_MAIN_PAUSE), tCtlLayout::UNCHANGED);
}

TEST(MainWindowLayout, FullScreenOddAndSmallSizes) {
  // Odd sizes: integer halves, the right column starts at the half.
  const tLayoutResult odd = CViewLayout::LayoutViews(SCREEN_FULL, 1001, 701, true);
  EXPECT_EQ(CViewLayout::ComputeVideoArea(1001, 701), (tViewRect{0, 48, 1001, 589}));
  // ALL is expected at 146, six pixels past the logo's right edge at 20 + 120 = 140, not at the
  // centred (1001 - 618) / 2 = 191. The first mirror button sits at y 701 - 50 = 651.
  ExpectRects(odd.controls, {{IDC_STATIC_VIDEO1, {0, 48, 500, 294}},
                             {IDC_STATIC_VIDEO2, {500, 48, 500, 294}},
                             {IDC_STATIC_VIDEO3, {0, 342, 500, 294}},
                             {IDC_STATIC_VIDEO4, {500, 342, 500, 294}},
                             {IDC_STATIC_BOTTOMBAR, {0, 637, 1001, 64}},
                             // Narrow: the main-view buttons next to the logo, the
                             // bottom row's spacings at their least.
                             {IDC_BUTTON_MAIN_ALL, {146, 6, 103, 35}},
                             {IDC_BUTTON_MIRROR1, {550, 651, 24, 24}},
                             {IDC_BUTTON_MAIN_CLOSE, {951, 0, 50, 48}}});

  // The CI display's work area.
  const tLayoutResult ci = CViewLayout::LayoutViews(SCREEN_FULL, 1280, 1024, false);
  // Worked: 1024 - 112 = 912 high, halved to 456, so the lower right pane starts at (640, 48 + 456
  // = 504). ALL is centred at (1280 - 618) / 2 = 331.
  ExpectRects(ci.controls, {{IDC_STATIC_VIDEO4, {640, 504, 640, 456}},
                            {IDC_BUTTON_MAIN_ALL, {331, 6, 103, 35}}});

  // A client too small for the bars gives empty panes, never negative sizes.
  const tLayoutResult tiny = CViewLayout::LayoutViews(SCREEN_FULL, 90, 100, false);
  // With only 100 pixels the area would be 100 - 112 = -12 high, so the panes get height 0. Their
  // width is 90 / 2 = 45.
  for (const tCtlLayout& item : tiny.controls.Items()) {
    EXPECT_GE(item.rc.cx, 0) << Name(item.id);
    EXPECT_GE(item.rc.cy, 0) << Name(item.id);
  }
  EXPECT_EQ(tiny.controls.Find(IDC_STATIC_VIDEO1)->rc, (tViewRect{0, 48, 45, 0}));

  // Any other mode changes nothing.
  EXPECT_TRUE(CViewLayout::LayoutViews(0, 1920, 1080, false).controls.Items().empty());
  EXPECT_TRUE(CViewLayout::LayoutViews(3, 1920, 1080, false).controls.Items().empty());
}

// Full screen's bottom row on screens narrower than the one its places were
// made for: the mirror buttons stop short of the mute button, the time group
// moves left, then its slider narrows; from about 1550 pixels wide the places
// are the usual ones, and from 1280 nothing differs from what it always was.
TEST(MainWindowLayout, FullScreenBottomRowUsualPlaces) {
  // Each row gives a screen size, the first mirror button's x, the current-time label's x and the
  // time slider's width. The other bottom-row places follow from these three: the slider at
  // curTime + 70, the total time 10 past the slider's end, and the speed 80 after that. Worked for
  // 1366 x 768: the slider is at 341 and 331 wide, the total time at 682, and the speed at 762,
  // ending at 822, ten short of the mirror button at 832.
  const struct {
    int W, H;
    int mirror1, curTime, slider;  // x of [808], x of [375], width of [361]
  } cases[] = {
      {1920, 1080, 1210, 400, 390}, {1600, 900, 1050, 400, 390}, {1440, 900, 906, 286, 390},
      {1366, 768, 832, 271, 331},   {1280, 1024, 746, 271, 245}, {1280, 720, 746, 271, 245},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    const tLayoutResult r = CViewLayout::LayoutViews(SCREEN_FULL, c.W, c.H, false);
    // The time row's y, 39 above the bottom. STOP sits 51 above the bottom, the mirror buttons 50
    // above it, and the mute box 4 above the row.
    const int r2 = c.H - 39;
    ExpectRects(r.controls, {{IDC_BUTTON_MIRROR1, {c.mirror1, c.H - 50, 24, 24}},
                             {IDC_STATIC_CURTIME, {c.curTime, r2, 60, 12}},
                             {IDC_SLIDER_TIME, {c.curTime + 70, r2, c.slider, 14}},
                             {IDC_STATIC_TOTALTIME, {c.curTime + 80 + c.slider, r2, 60, 12}},
                             {IDC_STATIC_SPEED, {c.curTime + 160 + c.slider, r2, 60, 12}},
                             {IDC_BUTTON_MAIN_STOP, {20, c.H - 51, 41, 40}},
                             {IDC_CHECK_MUTE, {c.W - 380, r2 - 4, 22, 22}},
                             {IDC_SLIDER_VOLUME, {c.W - 350, r2, 117, 14}},
                             {IDC_BUTTON_BRIGHTNESS_ICON, {c.W - 175, r2 - 1, 16, 16}},
                             {IDC_SLIDER_BRIGHTNESS, {c.W - 150, r2, 117, 14}},
                             {IDC_BUTTON_MAIN_ALL, {(c.W - 618) / 2, 6, 103, 35}},
                             {IDC_BUTTON_CHEXT, {c.W - 260, 7, 94, 35}}});
  }
}

// Down to 1024 pixels wide (virtual machines, projectors) every control of
// both bars keeps apart from the others and inside its bar, and the time
// slider keeps at least 100 pixels. Narrower, down to 764, the controls only
// stay inside their bars: some overlap, and the slider may shrink to nothing.
// 764 is the narrowest that holds: the main-view buttons (618 wide) stay
// right of the logo, at 146, so on a narrower screen MAP leaves it.
TEST(MainWindowLayout, FullScreenBarsKeepTheirControlsApart) {
  // The bottom bar's controls; each must lie within y H - 64 .. H.
  const int bottom[] = {IDC_BUTTON_MAIN_STOP,   IDC_BUTTON_MAIN_NEXT,  IDC_STATIC_CURTIME,
                        IDC_SLIDER_TIME,        IDC_STATIC_TOTALTIME,  IDC_STATIC_SPEED,
                        IDC_BUTTON_MIRROR1,     IDC_BUTTON_MIRROR5,    IDC_STATIC_MIRROR1,
                        IDC_STATIC_MIRROR5,     IDC_CHECK_MUTE,        IDC_SLIDER_VOLUME,
                        IDC_BUTTON_BRIGHTNESS_ICON, IDC_SLIDER_BRIGHTNESS};
  // The top bar's controls; each must lie within y 0 .. 48.
  const int top[] = {IDC_STATIC_LOGO,      IDC_BUTTON_MAIN_ALL,    IDC_BUTTON_MAIN_CH4,
                     IDC_BUTTON_MAP,       IDC_BUTTON_CHEXT,       IDC_BUTTON_MAIN_MINIMIZE,
                     IDC_BUTTON_MAIN_RESTORESIZE, IDC_BUTTON_MAIN_CLOSE};
  // True when two rectangles share no area. A right edge equal to the other's left edge counts as
  // apart.
  auto apart = [](const tViewRect& a, const tViewRect& b) {
    return a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
  };
  // The widths run from full HD down to 764, all at a height of 768. Below 1024 only each bar's
  // bounds are checked.
  for (int W : {1920, 1600, 1440, 1366, 1280, 1200, 1152, 1138, 1100, 1080, 1050, 1024, 1000, 800,
                764}) {
    SCOPED_TRACE(std::to_string(W) + " wide");
    const int H = 768;
    const tLayoutResult r = CViewLayout::LayoutViews(SCREEN_FULL, W, H, false);
    // Each bar is an (ids, count, top, bottom) tuple. make_tuple turns each array into a pointer,
    // so the count is taken with std::size before that happens.
    for (const auto& [ids, count, y0, y1] :
         {std::make_tuple(bottom, std::size(bottom), H - 64, H), std::make_tuple(top, std::size(top), 0, 48)}) {
      for (size_t i = 0; i < count; ++i) {
        const tViewRect a = r.controls.Find(ids[i])->rc;
        EXPECT_GE(a.cx, 0) << Name(ids[i]);
        EXPECT_TRUE(a.x >= 0 && a.x + a.cx <= W && a.y >= y0 && a.y + a.cy <= y1)
            << Name(ids[i]) << " at " << a.x << "," << a.y << " " << a.cx << "x" << a.cy;
        // Below 1024 wide, controls may overlap, so the pairwise check is skipped once the bounds
        // are checked.
        if (W < 1024) continue;
        for (size_t j = i + 1; j < count; ++j)
          EXPECT_TRUE(apart(a, r.controls.Find(ids[j])->rc)) << Name(ids[i]) << " and " << Name(ids[j]);
      }
    }
    // At 1024 and wider the time slider keeps at least 100 pixels.
    if (W >= 1024) {
      EXPECT_GE(r.controls.Find(IDC_SLIDER_TIME)->rc.cx, 100);
    }
  }
}

// One row: the view state before, the client size, reader state and fifth
// window; the panes 1..5 (rect or hidden or left), the map's last rectangle,
// the checked view buttons and the map mode after.
struct PaneExpect {
  // How a pane must come out. LEFT: absent from the result, so its window is not touched. HIDDEN:
  // hidden, with an empty rectangle at 0, 0. SHOWN: shown at rc. PARKED: visibility unchanged,
  // moved to rc's corner with zero size.
  enum Kind { LEFT, HIDDEN, SHOWN, PARKED } kind;
  tViewRect rc;
};
// Table shorthands: L and H stand for any left or hidden pane, S builds a shown pane and P a
// parked one.
constexpr PaneExpect L{PaneExpect::LEFT, {}};
constexpr PaneExpect H{PaneExpect::HIDDEN, {}};
constexpr PaneExpect S(int x, int y, int cx, int cy) { return {PaneExpect::SHOWN, {x, y, cx, cy}}; }
constexpr PaneExpect P(int x, int y) { return {PaneExpect::PARKED, {x, y, 0, 0}}; }

// One UpdateViews row. Going by the case names, readerState 2 means stopped and -1 means nothing
// opened yet. recordingOpen defaults to false, so only the rows that need an open recording set
// it.
struct ViewCase {
  const char* name;
  tViewState state;
  int cx, cy, readerState;
  bool fifthVisible;
  PaneExpect panes[5];
  tViewRect map;
  std::set<int> checked;
  int mapModeAfter;
  bool recordingOpen = false;
};

// Window mode's main view, 616 x 356 from (6, 91). Four panes split it into 308 x 178 quarters at
// x 6 and 314, y 91 and 269.
const tViewRect kMain = {6, 91, 616, 356};
const tViewRect kSub = {629, 91, 464, 265};
// A hidden map rests at the small pane's corner with no size.
const tViewRect kRest = {629, 91, 0, 0};

// The fifth channel's window docks left of the main window where that lies
// on the screen, and otherwise comes just far enough in to lie on it.
TEST(MainWindowLayout, FifthWindowDockStaysOnTheScreen) {
  // Each case gives the main window, the fifth window's size, the screen's work area and the
  // expected corner. Room on the left gives 520 - 472 = 48. For the window centred on 1280 x 1024,
  // 90 - 472 = -382 comes in to x 0 and y stays 167. Low on the screen, y moves up to 1024 - 321 =
  // 703. On the second screen, 1300 - 472 = 828 goes to that screen's edge at 1280. A window
  // larger than the screen goes to the screen's top-left corner.
  const struct {
    const char* what;
    tViewRect main;
    int cx, cy;
    tViewRect screen;
    int x, y;
  } cases[] = {
      {"room on the left", {520, 100, 1100, 690}, 472, 321, {0, 0, 1280, 1024}, 48, 100},
      {"left edge exactly", {472, 0, 1100, 690}, 472, 321, {0, 0, 1280, 1024}, 0, 0},
      {"centred on 1280x1024", {90, 167, 1100, 690}, 472, 321, {0, 0, 1280, 1024}, 0, 167},
      {"centred on 1024x768", {-38, 39, 1100, 690}, 472, 321, {0, 0, 1024, 768}, 0, 39},
      {"low on the screen", {600, 900, 1100, 690}, 472, 321, {0, 0, 1280, 1024}, 128, 703},
      {"above the screen", {600, -50, 1100, 690}, 472, 321, {0, 0, 1280, 1024}, 128, 0},
      {"second screen", {1300, 10, 1100, 690}, 472, 321, {1280, 0, 1920, 1080}, 1280, 10},
      {"work area below a panel", {700, 0, 1100, 690}, 472, 321, {0, 32, 1920, 1048}, 228, 32},
      {"larger than the screen", {100, 100, 1100, 690}, 700, 500, {0, 0, 640, 480}, 0, 0},
  };
  for (const auto& c : cases) {
    const tViewRect rc = CViewLayout::FifthWindowDock(c.main, c.cx, c.cy, c.screen);
    EXPECT_EQ(rc, (tViewRect{c.x, c.y, c.cx, c.cy})) << c.what << ": " << rc.x << "," << rc.y;
  }
}

// Each row sets a view state and screen inputs, runs UpdateViews, and checks five things: the five
// panes, the map's moves, the pending map rectangle, the lit view buttons and the map mode after.
TEST(MainWindowViews, UpdateViewsTable) {
  // Window-mode quarters of kMain. The full-screen quarters are 960 x 484 from (0, 48), and a
  // single full-screen view fills the whole 1920 x 968 area.
  const PaneExpect q1 = S(6, 91, 308, 178), q2 = S(314, 91, 308, 178), q3 = S(6, 269, 308, 178),
                   q4 = S(314, 269, 308, 178);
  const PaneExpect main = S(6, 91, 616, 356), sub = S(629, 91, 464, 265);
  const PaneExpect fq1 = S(0, 48, 960, 484), fq2 = S(960, 48, 960, 484),
                   fq3 = S(0, 532, 960, 484), fq4 = S(960, 532, 960, 484);
  const PaneExpect fall = S(0, 48, 1920, 968);
  // By the case names, the state's four values are: screen mode (1 window, 2 full screen), main
  // view (1..5 a channel, 6 all four, 0 none), small-pane channel (0 none) and map mode (0 none, 1
  // large, 2 small). With the reader at 2 or -1 and no recording open, the panes are parked at the
  // window-mode quarters and no button is lit, in either mode. An unknown map mode 3 gives four
  // panes and map mode 0.
  const ViewCase cases[] = {
      {"window four panes", {1, 6, 0, 0}, 1100, 690, 0, false, {q1, q2, q3, q4, H}, kRest,
       {IDC_BUTTON_MAIN_ALL}, 0},
      {"window CH2 with sub CH3", {1, 2, 3, 0}, 1100, 690, 0, false, {H, main, sub, H, H}, kRest,
       {IDC_BUTTON_MAIN_CH2, IDC_BUTTON_SUB_CH3}, 0},
      {"window CH2, sub CH3, small map", {1, 2, 3, 2}, 1100, 690, 0, false, {H, main, H, H, H},
       kSub, {IDC_BUTTON_MAIN_CH2, IDC_BUTTON_SMALLMAP}, 2},
      {"window large map, no sub", {1, 6, 0, 1}, 1100, 690, 0, false, {H, H, H, H, H}, kMain,
       {IDC_BUTTON_MAP}, 1},
      {"window large map, sub CH4", {1, 1, 4, 1}, 1100, 690, 0, false, {H, H, H, sub, H}, kMain,
       {IDC_BUTTON_MAP, IDC_BUTTON_SUB_CH4}, 1},
      {"window S_CH1 from four panes: panes stay", {1, 0, 1, 0}, 1100, 690, 0, false,
       {L, L, L, L, L}, kRest, {IDC_BUTTON_SUB_CH1}, 0},
      {"window fifth channel in the main view", {1, 5, 0, 0}, 1100, 690, 0, true,
       {H, H, H, H, main}, kRest, {IDC_BUTTON_CHEXT}, 0},
      {"window fifth window shown beside four panes", {1, 6, 0, 0}, 1100, 690, 0, true,
       {q1, q2, q3, q4, H}, kRest, {IDC_BUTTON_MAIN_ALL, IDC_BUTTON_CHEXT}, 0},
      {"window unknown map mode falls back", {1, 6, 0, 3}, 1100, 690, 0, false,
       {q1, q2, q3, q4, H}, kRest, {IDC_BUTTON_MAIN_ALL}, 0},
      // Nothing to show: no pane, and no button lit.
      {"full screen stopped: nothing shows", {2, 6, 0, 1}, 1920, 1080, 2, false,
       {P(6, 91), P(314, 91), P(6, 269), P(314, 269), H}, kRest, {}, 0},
      {"full screen before any open", {2, 3, 0, 2}, 1920, 1080, -1, false,
       {P(6, 91), P(314, 91), P(6, 269), P(314, 269), H}, kRest, {}, 0},
      {"window mode stopped: the panes stay without size", {1, 6, 0, 0}, 1100, 690, 2, false,
       {P(6, 91), P(314, 91), P(6, 269), P(314, 269), H}, kRest, {}, 0},
      {"window mode before any open, CH2 beside S_CH1", {1, 2, 1, 2}, 1100, 690, -1, false,
       {P(6, 91), P(314, 91), P(6, 269), P(314, 269), H}, kRest, {}, 0},
      // Back from the fifth channel's full screen: four panes, the small pane's
      // channel left over in the state names nothing on screen.
      {"window four panes with a sub view left over", {1, 6, 1, 0}, 1100, 690, 0, false,
       {q1, q2, q3, q4, H}, kRest, {IDC_BUTTON_MAIN_ALL}, 0},
      {"window four panes, small map, sub view left over", {1, 6, 3, 2}, 1100, 690, 0, false,
       {q1, q2, q3, q4, H}, kSub, {IDC_BUTTON_MAIN_ALL, IDC_BUTTON_SMALLMAP}, 2},
      {"full screen four panes", {2, 6, 0, 0}, 1920, 1080, 0, false, {fq1, fq2, fq3, fq4, H},
       kRest, {IDC_BUTTON_MAIN_ALL}, 0},
      // Opened in full screen: the open lays the views out before the reader runs.
      {"full screen just opened, reader not started", {2, 6, 0, 0}, 1920, 1080, 2, false,
       {fq1, fq2, fq3, fq4, H}, kRest, {IDC_BUTTON_MAIN_ALL}, 0, true},
      {"full screen CH3 just opened", {2, 3, 0, 2}, 1920, 1080, 2, false, {H, H, fall, H, H}, kRest,
       {IDC_BUTTON_MAIN_CH3}, 2, true},
      {"full screen large map", {2, 6, 0, 1}, 1920, 1080, 1, false, {H, H, H, H, H},
       {0, 48, 1920, 968}, {IDC_BUTTON_MAP}, 1},
      // Full screen has no small pane: the small map and S_CHn wait, dark, for window mode.
      {"full screen CH3", {2, 3, 0, 2}, 1920, 1080, 0, false, {H, H, fall, H, H}, kRest,
       {IDC_BUTTON_MAIN_CH3}, 2},
      {"full screen fifth channel", {2, 5, 0, 0}, 1920, 1080, 0, false, {H, H, H, H, fall}, kRest,
       {IDC_BUTTON_CHEXT}, 0},
      {"full screen no main view: all hidden", {2, 0, 1, 0}, 1920, 1080, 0, false,
       {H, H, H, H, H}, kRest, {}, 0},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    tViewInput in;
    in.state = c.state;
    in.nClientWidth = c.cx;
    in.nClientHeight = c.cy;
    in.nReaderState = c.readerState;
    in.bRecordingOpen = c.recordingOpen;
    in.bFifthWindowVisible = c.fifthVisible;
    const tViewResult r = CViewLayout::UpdateViews(in);
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE("pane " + std::to_string(k + 1));
      // Panes are found through kVideoPaneIds in order, so pane k + 1 is the id at index k.
      const tCtlLayout* pane = r.panes.Find(kVideoPaneIds[k]);
      const PaneExpect& e = c.panes[k];
      if (e.kind == PaneExpect::LEFT) {
        EXPECT_EQ(pane, nullptr);
        continue;
      }
      // Every pane not expected LEFT must be present and marked to move.
      ASSERT_NE(pane, nullptr);
      EXPECT_TRUE(pane->bMove);
      switch (e.kind) {
        case PaneExpect::HIDDEN:
          EXPECT_EQ(pane->nShow, 0);
          EXPECT_EQ(pane->rc, (tViewRect{0, 0, 0, 0}));
          break;
        case PaneExpect::SHOWN:
          EXPECT_EQ(pane->nShow, 1);
          EXPECT_EQ(pane->rc, e.rc);
          break;
        case PaneExpect::PARKED:
          EXPECT_EQ(pane->nShow, tCtlLayout::UNCHANGED);
          EXPECT_EQ(pane->rc, e.rc);
          break;
        default:
          break;
      }
    }
    // The map always gets at least one move; the last move and rcPendingMap both give where it
    // ends up.
    ASSERT_FALSE(r.mapMoves.empty());
    EXPECT_EQ(r.mapMoves.back(), c.map);
    EXPECT_EQ(r.rcPendingMap, c.map);
    // With two moves, the first puts the map at its final corner with size 0; the second gives it
    // its size.
    if (r.mapMoves.size() == 2) {
      // A map that shows goes to its corner with size 0 first.
      EXPECT_EQ(r.mapMoves[0], (tViewRect{c.map.x, c.map.y, 0, 0}));
    }
    std::set<int> checked;
    for (const tViewButton& button : r.buttons)
      if (button.bChecked) checked.insert(button.id);
    EXPECT_EQ(checked, c.checked);
    // Every row reports all twelve view buttons, lit or not.
    EXPECT_EQ(r.buttons.size(), 12u);
    EXPECT_EQ(r.nMapMode, c.mapModeAfter);
  }
}

// The view buttons follow the view state alone: lit where they name what the
// screen shows, and with nothing open all dark and disabled, whatever screen
// mode came between.
TEST(MainWindowViews, ViewButtonsTable) {
  // The twelve view buttons. noMap drops the two map buttons, and fourChannels also drops the
  // fifth-channel button.
  const std::set<int> all = {IDC_BUTTON_CHEXT,    IDC_BUTTON_MAIN_ALL, IDC_BUTTON_MAIN_CH1, IDC_BUTTON_MAIN_CH2,
                             IDC_BUTTON_MAIN_CH3, IDC_BUTTON_MAIN_CH4, IDC_BUTTON_MAP,      IDC_BUTTON_SUB_CH1,
                             IDC_BUTTON_SUB_CH2,  IDC_BUTTON_SUB_CH3,  IDC_BUTTON_SUB_CH4,  IDC_BUTTON_SMALLMAP};
  // A copy of all with the given ids removed.
  auto without = [&all](std::initializer_list<int> ids) {
    std::set<int> s = all;
    for (int id : ids) s.erase(id);
    return s;
  };
  const std::set<int> noMap = without({IDC_BUTTON_MAP, IDC_BUTTON_SMALLMAP});
  const std::set<int> fourChannels = without({IDC_BUTTON_MAP, IDC_BUTTON_SMALLMAP, IDC_BUTTON_CHEXT});
  // By these rows, with no recording open every button is dark and disabled, even with five
  // channels or a map position known. Once a recording is open, the two map buttons are enabled
  // only with mapReady, and CHEXT only with five channels.
  const struct {
    const char* name;
    tViewState state;
    int readerState;
    bool open, fifthVisible;
    int channels;
    bool mapReady;
    std::set<int> lit, enabled;
  } cases[] = {
      {"right after STOP", {1, 6, 0, 0}, 2, false, false, 5, false, {}, {}},
      {"STOP, then full screen", {2, 6, 0, 0}, 2, false, false, 5, false, {}, {}},
      {"STOP in the fifth channel's full screen, then back", {1, 6, 1, 0}, 2, false, false, 5, false, {}, {}},
      {"STOP beside the large map, then full screen", {2, 2, 3, 1}, 2, false, false, 5, true, {}, {}},
      {"before any open", {1, 6, 0, 0}, -1, false, false, 0, false, {}, {}},
      {"four channels open", {1, 6, 0, 0}, 0, true, false, 4, false, {IDC_BUTTON_MAIN_ALL}, fourChannels},
      {"just opened, reader not started", {1, 6, 0, 0}, 2, true, false, 4, false, {IDC_BUTTON_MAIN_ALL},
       fourChannels},
      {"five channels open, a position found", {1, 6, 0, 0}, 0, true, false, 5, true, {IDC_BUTTON_MAIN_ALL}, all},
      {"five channels, fifth window shown", {1, 6, 0, 0}, 1, true, true, 5, false,
       {IDC_BUTTON_MAIN_ALL, IDC_BUTTON_CHEXT}, noMap},
      {"back from the enlarge button: four panes, S_CH1 left over", {1, 6, 1, 0}, 1, true, true, 5, false,
       {IDC_BUTTON_MAIN_ALL, IDC_BUTTON_CHEXT}, noMap},
      {"CH2 beside S_CH1", {1, 2, 1, 0}, 0, true, false, 5, false, {IDC_BUTTON_MAIN_CH2, IDC_BUTTON_SUB_CH1},
       noMap},
      {"CH2, the small map in the small pane", {1, 2, 1, 2}, 0, true, false, 5, true,
       {IDC_BUTTON_MAIN_CH2, IDC_BUTTON_SMALLMAP}, all},
      {"large map beside S_CH3", {1, 2, 3, 1}, 0, true, false, 5, true, {IDC_BUTTON_MAP, IDC_BUTTON_SUB_CH3}, all},
      {"full screen from the enlarge button", {2, 5, 1, 0}, 1, true, false, 5, false, {IDC_BUTTON_CHEXT}, noMap},
      {"full screen CH3 beside S_CH1", {2, 3, 1, 0}, 0, true, false, 5, false, {IDC_BUTTON_MAIN_CH3}, noMap},
      {"full screen large map", {2, 6, 2, 1}, 0, true, false, 4, true, {IDC_BUTTON_MAP}, without({IDC_BUTTON_CHEXT})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tViewInput in;
    in.state = c.state;
    in.nReaderState = c.readerState;
    in.bRecordingOpen = c.open;
    in.bFifthWindowVisible = c.fifthVisible;
    in.nChannels = c.channels;
    in.bMapReady = c.mapReady;
    std::set<int> lit, enabled, seen;
    for (const tViewButton& button : CViewLayout::ViewButtons(in)) {
      // A button reported twice fails, because insert's second is false on a repeat.
      EXPECT_TRUE(seen.insert(button.id).second) << Name(button.id) << " twice";
      if (button.bChecked) lit.insert(button.id);
      if (button.bEnabled) enabled.insert(button.id);
    }
    EXPECT_EQ(seen, all);
    EXPECT_EQ(lit, c.lit);
    EXPECT_EQ(enabled, c.enabled);
  }
}

// The view commands from a start state, each followed by the views.
struct TransitionCase {
  const char* name;
  tViewState before;
  char command;  // 'm' map, 's' small map, 'M' main channel, 'S' sub channel,
                 // 'F' a recording of arg channels opened, 'Q' back to the four panes
  int arg;
  tViewState after;
};

TEST(MainWindowViews, CommandTransitions) {
  // 'm' toggles the large map and replaces a small one; 's' toggles the small map and replaces a
  // large one. 'M' sets the main view and drops a large map but keeps a small one; it clears the
  // small-pane channel when that names the same channel or when the main view becomes all (6). 'S'
  // takes the small pane and drops a small map. From four panes the main view becomes another
  // channel (S_CH1 gives CH2, S_CH2 gives CH1); over its own channel the main view becomes none
  // (0).
  const TransitionCase cases[] = {
      {"map from none", {1, 6, 0, 0}, 'm', 0, {1, 6, 0, 1}},
      {"map from large", {1, 6, 0, 1}, 'm', 0, {1, 6, 0, 0}},
      {"map from small", {1, 2, 3, 2}, 'm', 0, {1, 2, 3, 1}},
      {"small map from none", {1, 6, 0, 0}, 's', 0, {1, 6, 0, 2}},
      {"small map from small", {1, 6, 0, 2}, 's', 0, {1, 6, 0, 0}},
      {"small map from large", {1, 6, 0, 1}, 's', 0, {1, 6, 0, 2}},
      {"main CH2 leaves the large map", {1, 6, 0, 1}, 'M', 2, {1, 2, 0, 0}},
      {"main CH2 keeps the small map", {1, 6, 0, 2}, 'M', 2, {1, 2, 0, 2}},
      {"main CH3 over its own sub view", {1, 1, 3, 0}, 'M', 3, {1, 3, 0, 0}},
      {"main CH3 keeps another sub view", {1, 1, 2, 0}, 'M', 3, {1, 3, 2, 0}},
      {"main all clears the sub view", {1, 1, 2, 0}, 'M', 6, {1, 6, 0, 0}},
      {"S_CH1 from four panes shows CH2 beside it", {1, 6, 0, 0}, 'S', 1, {1, 2, 1, 0}},
      {"S_CH1 from four panes leaves the small map", {1, 6, 0, 2}, 'S', 1, {1, 2, 1, 0}},
      {"S_CH1 over CH1", {1, 1, 0, 0}, 'S', 1, {1, 0, 1, 0}},
      {"S_CH1 beside CH2", {1, 2, 0, 0}, 'S', 1, {1, 2, 1, 0}},
      {"S_CH2 from four panes", {1, 6, 0, 0}, 'S', 2, {1, 1, 2, 0}},
      {"S_CH3 over CH3", {1, 3, 0, 0}, 'S', 3, {1, 0, 3, 0}},
      {"S_CH4 leaves the small map", {1, 2, 0, 2}, 'S', 4, {1, 2, 4, 0}},
      {"S_CH4 keeps the large map", {1, 2, 0, 1}, 'S', 4, {1, 2, 4, 1}},
      // A recording opened without the channel a view names.
      {"CH3, two channels: four panes", {1, 3, 0, 0}, 'F', 2, {1, 6, 0, 0}},
      {"CH4 in full screen, two channels: four panes", {2, 4, 0, 0}, 'F', 2, {2, 6, 0, 0}},
      {"CH3 beside S_CH4, two channels: four panes", {1, 3, 4, 0}, 'F', 2, {1, 6, 0, 0}},
      {"CH1 beside S_CH3, two channels: no small pane", {1, 1, 3, 0}, 'F', 2, {1, 1, 0, 0}},
      {"S_CH4 over none, two channels: four panes", {1, 0, 4, 0}, 'F', 2, {1, 6, 0, 0}},
      {"S_CH1 over none, two channels: kept", {1, 0, 1, 0}, 'F', 2, {1, 0, 1, 0}},
      {"S_CH3 with the large map, two channels: the map alone", {1, 6, 3, 1}, 'F', 2, {1, 6, 0, 1}},
      {"CH5, four channels: four panes", {2, 5, 0, 0}, 'F', 4, {2, 6, 0, 0}},
      {"CH4 beside S_CH3, four channels: kept", {1, 4, 3, 0}, 'F', 4, {1, 4, 3, 0}},
      {"CH5, five channels: kept", {2, 5, 0, 0}, 'F', 5, {2, 5, 0, 0}},
      {"CH2 beside S_CH1, two channels: kept", {1, 2, 1, 2}, 'F', 2, {1, 2, 1, 2}},
      {"four panes, one channel: kept", {1, 6, 0, 0}, 'F', 1, {1, 6, 0, 0}},
      // Back from full screen after the fifth channel's view or window.
      {"four panes from CH5: its sub view goes", {1, 5, 1, 0}, 'Q', 0, {1, 6, 0, 0}},
      {"four panes from CH2 beside S_CH3", {1, 2, 3, 0}, 'Q', 0, {1, 6, 0, 0}},
      {"four panes keep the small map", {1, 5, 2, 2}, 'Q', 0, {1, 6, 0, 2}},
      {"four panes under the large map keep its small pane", {1, 5, 4, 1}, 'Q', 0, {1, 6, 4, 1}},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    tViewState s = c.before;
    // 'F' drops views that name a channel beyond the count. A main view past the count gives four
    // panes (6) in the same screen mode. A small-pane channel past it is cleared with the map mode
    // kept, and four panes are set if no main view is left. Views within the count stay. 'Q' sets
    // four panes and clears the small-pane channel unless the large map is on; either map mode
    // stays.
    switch (c.command) {
      case 'm': CViewCommands::Map(s); break;
      case 's': CViewCommands::SmallMap(s); break;
      case 'M': CViewCommands::MainChannel(s, c.arg); break;
      case 'S': CViewCommands::SubChannel(s, c.arg); break;
      case 'F': CViewCommands::FitChannels(s, c.arg); break;
      case 'Q': CViewCommands::FourPanes(s); break;
    }
    EXPECT_EQ(s, c.after);
  }

  // Here Reset takes a full-screen large-map state back to window mode, four panes, no small-pane
  // channel and no map.
  tViewState s{2, 3, 4, 1};
  CViewCommands::Reset(s);
  EXPECT_EQ(s, (tViewState{1, 6, 0, 0}));
}

// Mirror states 0..3 each have their own flip code and normal image; 4 and -1 fall outside and get
// state 0's entries. Every state shares one selected image and uses its normal image for focus.
TEST(MainWindowSkin, MirrorStatesAndLanguages) {
  const struct {
    int state, flip, normal;
  } mirror[] = {{0, 0, 902}, {1, 3, 903}, {2, 1, 904}, {3, 2, 905}, {4, 0, 902}, {-1, 0, 902}};
  for (const auto& m : mirror) {
    const tMirrorSkin& skin = VistrelSkin::MirrorSkin(m.state);
    EXPECT_EQ(skin.flipCode, m.flip) << m.state;
    EXPECT_EQ(skin.normal, m.normal) << m.state;
    EXPECT_EQ(skin.selected, 906) << m.state;
    EXPECT_EQ(skin.focus, m.normal) << m.state;
  }

  // Languages 18, 4 and 17 each have their own entries, while 0 and 0x3FF get the same entries as
  // 9. listTypes index 0 is the NORMAL tab and index 5 the ALL tab.
  const struct {
    uint16_t lang;
    int normalButton, allDisabled, labelSelectAll;
  } langs[] = {{18, 989, 971, 964}, {4, 352, 994, 967}, {17, 294, 992, 965},
               {9, 161, 950, 202},  {0, 161, 950, 202}, {0x3FF, 161, 950, 202}};
  for (const auto& l : langs) {
    const tLanguageSkin& skin = VistrelSkin::LanguageSkin(l.lang);
    EXPECT_EQ(skin.listTypes[0].id, IDC_BUTTON_LIST_NORMAL);
    EXPECT_EQ(skin.listTypes[5].id, IDC_BUTTON_LIST_ALL);
    EXPECT_EQ(skin.listTypes[0].normal, l.normalButton) << l.lang;
    EXPECT_EQ(skin.listTypes[5].disabled, l.allDisabled) << l.lang;
    EXPECT_EQ(skin.labelSelectAll, l.labelSelectAll) << l.lang;
  }

  // Main-view buttons k = 0..4: 856 + 3k, 858 + 3k, 857 + 3k, 938 + k.
  for (int k = 0; k < 5; ++k) {
    // For each of the first five main-view buttons, the loop searches kSkinButtons by id, and a
    // later match replaces an earlier one. It then checks the step-of-three pattern, e.g. k = 2
    // gives normal 862, over 863, down 864, disabled 940 and focus 862.
    const tSkinButtonSkin* found = nullptr;
    for (int i = 0; i < VistrelSkin::kSkinButtonCount; ++i)
      if (VistrelSkin::kSkinButtons[i].id == kMainViewButtonIds[k]) found = &VistrelSkin::kSkinButtons[i];
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->normal, 856 + 3 * k);
    EXPECT_EQ(found->down, 858 + 3 * k);
    EXPECT_EQ(found->over, 857 + 3 * k);
    EXPECT_EQ(found->disabled, 938 + k);
    EXPECT_EQ(found->focus, 856 + 3 * k);
  }
}

}  // namespace

// On a screen of several monitors the fifth window docks left of the main
// window wherever the monitors together cover that spot, the main window's
// monitor or another; elsewhere it moves the least way onto one monitor.
// One monitor docks as the single-screen table above.
TEST(MainWindowLayout, FifthWindowDockOnTheScreensMonitors) {
  // The monitors used below. left ends where right begins, at x 0. lowLeft covers y 200 .. 1000.
  // farRight leaves a gap from 1280 to 1400.
  const tViewRect left{-1280, 0, 1280, 1024}, right{0, 0, 1280, 1024};
  const tViewRect lowLeft{-1280, 200, 1280, 800}, farRight{1400, 0, 1280, 1024};
  // Worked: the dock's x is the main window's x less 472, e.g. 90 - 472 = -382, kept when a
  // monitor covers it. At 200 the span -272 .. 200 crosses the seam but is covered. With lowLeft,
  // y 100 is off every monitor. Onto lowLeft costs 100 down and 90 left (x -472, since it ends at
  // x 0), against 382 onto right, so lowLeft wins. Across the gap, 1028 .. 1500 moves 220 back
  // onto right (808) rather than 372 onto farRight.
  const struct {
    const char* what;
    tViewRect main;
    std::vector<tViewRect> monitors;
    int x, y;
  } cases[] = {
      {"one monitor, room on the left", {520, 100, 1100, 690}, {right}, 48, 100},
      {"one monitor, at its left edge", {90, 167, 1100, 690}, {right}, 0, 167},
      {"a monitor to the left takes it whole", {90, 167, 1100, 690}, {left, right}, -382, 167},
      {"listed the other way round", {90, 167, 1100, 690}, {right, left}, -382, 167},
      {"across the two monitors' seam", {200, 100, 1100, 690}, {left, right}, -272, 100},
      {"at the left monitor's left edge", {-1200, 100, 1100, 690}, {left, right}, -1280, 100},
      {"a lower monitor to the left: down onto it", {90, 100, 1100, 690}, {lowLeft, right}, -472, 200},
      {"a gap between the monitors: onto the nearer", {1500, 100, 1100, 690}, {right, farRight}, 808, 100},
      {"no monitor known", {90, 167, 1100, 690}, {}, -382, 167},
  };
  // The fifth window is 472 x 321 throughout, as in the single-screen table, and each case passes
  // its monitor list to the overload that takes several.
  for (const auto& c : cases) {
    const tViewRect rc = CViewLayout::FifthWindowDock(c.main, 472, 321, c.monitors);
    EXPECT_EQ(rc, (tViewRect{c.x, c.y, 472, 321})) << c.what << ": " << rc.x << "," << rc.y;
  }
}
