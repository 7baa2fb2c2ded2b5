// What the main window's layout and views decide, without a window: control
// rectangles and visibility of both screen modes, the pane and map placement
// of each view state, the view buttons' checks, and the view commands' state
// changes. The dialog applies the results to its controls.
#pragma once

#include <vector>

// Screen modes.
enum { SCREEN_WINDOW = 1, SCREEN_FULL = 2 };
// Main views 1..5 are channels (5 = the fifth), 6 the four-pane grid, 0 none.
enum { VIEW_NONE = 0, VIEW_FIFTH = 5, VIEW_QUAD = 6 };
// Map modes.
enum { MAP_NONE = 0, MAP_LARGE = 1, MAP_SMALL = 2 };

struct tViewRect {
  int x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const tViewRect&) const = default;
};

// The rectangle with a negative width or height made 0.
tViewRect ClampSize(tViewRect rc);

// One control's change: a move (when bMove) and a visibility / enable state,
// each possibly left as it is.
struct tCtlLayout {
  enum { UNCHANGED = -1 };
  int id = 0;
  bool bMove = false;
  tViewRect rc;
  int nShow = UNCHANGED;    // 0 hide, 1 show
  int nEnable = UNCHANGED;  // 0 disable, 1 enable
};

// Changes in the order they are applied; a control appears once.
class CCtlLayoutList {
 public:
  void Move(int id, int x, int y, int cx, int cy);
  void Show(int id, bool show);
  void Enable(int id, bool enable);
  // Hidden as the views hide panes: SW_HIDE and (0, 0, 0, 0).
  void Hide(int id);

  const std::vector<tCtlLayout>& Items() const { return m_items; }
  // The control's entry, or null when it is not touched.
  const tCtlLayout* Find(int id) const;

 private:
  tCtlLayout& At(int id);
  std::vector<tCtlLayout> m_items;
};

// A view button's look: lit (checked) and taking clicks (enabled).
struct tViewButton {
  int id = 0;
  bool bChecked = false;
  bool bEnabled = false;
};

// The view state of the main dialog (its members of the same names).
struct tViewState {
  int nScreenMode = SCREEN_WINDOW;
  int nMainView = VIEW_QUAD;
  int nSubView = 0;
  int nMapMode = MAP_NONE;
  bool operator==(const tViewState&) const = default;
};

struct tLayoutResult {
  CCtlLayoutList controls;
  // Window mode: the window keeps its top-left corner and takes this size.
  bool bResizeWindow = false;
  int nWindowWidth = 0, nWindowHeight = 0;
};

struct tViewInput {
  tViewState state;
  int nClientWidth = 0, nClientHeight = 0;
  int nReaderState = 0;         // the player's reader state (2 stopped, < 0 none)
  // A recording was opened and not stopped since (its playback tick runs):
  // its reader may not have started yet.
  bool bRecordingOpen = false;
  bool bFifthWindowVisible = false;
  // The open recording's channels, and whether a position of it was found
  // (the map buttons act from then on).
  int nChannels = 0;
  bool bMapReady = false;
};

struct tViewResult {
  // Panes of channels 1 to 5 and every view button's look.
  CCtlLayoutList panes;
  std::vector<tViewButton> buttons;
  // Map window moves in order (each a full rectangle).
  std::vector<tViewRect> mapMoves;
  tViewRect rcPendingMap;
  int nMapMode = MAP_NONE;
  bool IsChecked(int id) const;
};

class CViewLayout {
 public:
  // Main window's fixed size.
  static constexpr int kWindowWidth = 1100;
  static constexpr int kWindowHeight = 690;

  // The space between full screen's 48-pixel top bar and 64-pixel bottom bar.
  static tViewRect ComputeVideoArea(int cx, int cy);
  // Controls of screen mode 1 or 2 (any other mode: nothing). cx, cy is the
  // client size (full screen only); bFolderList hides the card-only tools.
  static tLayoutResult LayoutViews(int nMode, int cx, int cy, bool bFolderList);
  // Panes, map and view buttons of the current view state.
  static tViewResult UpdateViews(const tViewInput& in);
  // The view buttons (CH_EXT, ALL, CH1..CH4, MAP, S_CH1..S_CH4, small map):
  // lit where they name what the screen shows, and with nothing open all
  // dark and disabled, in either screen mode.
  static std::vector<tViewButton> ViewButtons(const tViewInput& in);

  // Where the fifth channel's window (cx x cy) docks: left of the main window
  // with the top edges level, or, where that spot is not wholly on the
  // screen, moved just far enough to be (its top-left corner first when it
  // is larger than the screen).
  static tViewRect FifthWindowDock(const tViewRect& main, int cx, int cy, const tViewRect& screen);
  // The same on a screen of several monitors (their work areas): the spot
  // left of the main window stays where the monitors cover it wholly, even
  // another monitor than the main window's; otherwise it moves the least
  // way onto one monitor.
  static tViewRect FifthWindowDock(const tViewRect& main, int cx, int cy,
                                   const std::vector<tViewRect>& monitors);

  // Window mode's pane rectangles: main view, sub view, the four quarters.
  static const tViewRect kMainRect;
  static const tViewRect kSubRect;
  static const tViewRect kQuadRects[4];
};

// The view commands' state changes (the dialog then calls UpdateViews).
class CViewCommands {
 public:
  static void Reset(tViewState& s);
  static void SmallMap(tViewState& s);
  static void Map(tViewState& s);
  static void MainChannel(tViewState& s, int v);  // v: 6 all, 1..4
  static void SubChannel(tViewState& s, int k);   // k: 1..4
  // Back from full screen to the four panes (the fifth channel's view, or its
  // window shown): a small pane goes with the channel view, except beside the
  // large map, which keeps it.
  static void FourPanes(tViewState& s);
  // A recording of `channels` channels was opened: a main view of a channel
  // it lacks falls back to the four panes, and a small pane of one is cleared
  // (with nothing left to show, the four panes).
  static void FitChannels(tViewState& s, int channels);
};
