// Control ids of the main dialog and the fifth-channel window. The numbers
// are the dialog templates' own; other windows and tests refer to them.
#pragma once

enum VistrelControlId {
  // Window buttons.
  IDC_BUTTON_MAIN_MINIMIZE = 359,
  IDC_BUTTON_MAIN_CLOSE = 360,
  IDC_BUTTON_MAIN_FULLSCREEN = 379,
  IDC_BUTTON_MAIN_RESTORESIZE = 390,

  // Playback.
  IDC_SLIDER_TIME = 361,
  IDC_SLIDER_VOLUME = 363,
  IDC_BUTTON_MAIN_PRE = 364,
  IDC_BUTTON_MAIN_PLAY = 365,
  IDC_BUTTON_MAIN_STOP = 366,
  IDC_BUTTON_MAIN_NEXT = 367,
  IDC_BUTTON_MAIN_SECBACKWARD = 368,
  IDC_BUTTON_MAIN_SECFORWARD = 369,
  IDC_BUTTON_MAIN_OPEN = 371,
  IDC_BUTTON_MAIN_PAUSE = 416,
  IDC_STATIC_CURTIME = 375,
  IDC_STATIC_TOTALTIME = 376,
  IDC_STATIC_SPEED = 585,
  IDC_CHECK_MUTE = 386,
  IDC_SLIDER_BRIGHTNESS = 408,
  IDC_BUTTON_BRIGHTNESS_ICON = 577,

  // Tools.
  IDC_BUTTON_MAIN_SETTING = 377,
  IDC_BUTTON_MAIN_CAPTURE = 378,
  IDC_BUTTON_MAIN_ZOOM = 417,
  IDC_BUTTON_FILEDOWNLOAD = 431,
  IDC_BUTTON_DOWNCH = 814,
  IDC_COMBO_CHANNEL = 815,

  // Recordings list and its type buttons.
  IDC_LIST_FILES = 374,
  IDC_CHECK_SELECTALL = 423,
  IDC_BUTTON_LIST_NORMAL = 434,
  IDC_BUTTON_LIST_EVENT = 432,
  IDC_BUTTON_LIST_MOTION = 433,
  IDC_BUTTON_LIST_MANUAL = 435,
  IDC_BUTTON_LIST_SAVED = 803,
  IDC_BUTTON_LIST_ALL = 438,

  // G-sensor graph.
  IDC_STATIC_GRAPH = 441,

  // Video panes of channels 0 to 4.
  IDC_STATIC_VIDEO1 = 579,
  IDC_STATIC_VIDEO2 = 581,
  IDC_STATIC_VIDEO3 = 783,
  IDC_STATIC_VIDEO4 = 802,
  IDC_STATIC_VIDEO5 = 817,

  // Views.
  IDC_BUTTON_FRONTREAR = 399,
  IDC_BUTTON_SMALLMAP = 401,
  IDC_BUTTON_MAP = 403,
  IDC_BUTTON_MAIN_ALL = 810,
  IDC_BUTTON_MAIN_CH1 = 806,
  IDC_BUTTON_MAIN_CH2 = 807,
  IDC_BUTTON_MAIN_CH3 = 380,
  IDC_BUTTON_MAIN_CH4 = 809,
  IDC_BUTTON_CHEXT = 816,
  IDC_BUTTON_SUB_CH1 = 409,
  IDC_BUTTON_SUB_CH2 = 405,
  IDC_BUTTON_SUB_CH3 = 406,
  IDC_BUTTON_SUB_CH4 = 407,

  // Mirror buttons and their labels, channels 0 to 4.
  IDC_BUTTON_MIRROR1 = 808,
  IDC_BUTTON_MIRROR2 = 811,
  IDC_BUTTON_MIRROR3 = 812,
  IDC_BUTTON_MIRROR4 = 813,
  IDC_BUTTON_MIRROR5 = 818,
  IDC_STATIC_MIRROR1 = 819,
  IDC_STATIC_MIRROR2 = 820,
  IDC_STATIC_MIRROR3 = 821,
  IDC_STATIC_MIRROR4 = 822,
  IDC_STATIC_MIRROR5 = 823,

  // Hidden flip check boxes, channels 0 to 4.
  IDC_CHECK_FLIP1 = 574,
  IDC_CHECK_FLIP2 = 575,
  IDC_CHECK_FLIP3 = 576,
  IDC_CHECK_FLIP4 = 578,
  IDC_CHECK_FLIP5 = 580,

  // Full-screen pictures and the language labels.
  IDC_STATIC_TOPBAR = 825,
  IDC_STATIC_LOGO = 826,
  IDC_STATIC_BOTTOMBAR = 827,
  IDC_STATIC_LANG_LIST = 828,
  IDC_STATIC_LANG_SELECTALL = 829,

  // The map window (created with id 1 in the dialog).
  IDC_MAP_WINDOW = 1,

  // Fifth-channel window (its own template; its pane reuses 817).
  IDC_CHEXT_ENLARGE = 784,
  IDC_CHEXT_CLOSE = 785,
};

// Panes of channels 0 to 4, mirror buttons and labels, flip check boxes.
inline constexpr int kVideoPaneIds[5] = {IDC_STATIC_VIDEO1, IDC_STATIC_VIDEO2, IDC_STATIC_VIDEO3,
                                         IDC_STATIC_VIDEO4, IDC_STATIC_VIDEO5};
inline constexpr int kMirrorButtonIds[5] = {IDC_BUTTON_MIRROR1, IDC_BUTTON_MIRROR2,
                                            IDC_BUTTON_MIRROR3, IDC_BUTTON_MIRROR4,
                                            IDC_BUTTON_MIRROR5};
inline constexpr int kMirrorLabelIds[5] = {IDC_STATIC_MIRROR1, IDC_STATIC_MIRROR2,
                                           IDC_STATIC_MIRROR3, IDC_STATIC_MIRROR4,
                                           IDC_STATIC_MIRROR5};
inline constexpr int kFlipCheckIds[5] = {IDC_CHECK_FLIP1, IDC_CHECK_FLIP2, IDC_CHECK_FLIP3,
                                         IDC_CHECK_FLIP4, IDC_CHECK_FLIP5};
// Main-view buttons in the order all, CH1 .. CH4 (the skin table's k = 0..4).
inline constexpr int kMainViewButtonIds[5] = {IDC_BUTTON_MAIN_ALL, IDC_BUTTON_MAIN_CH1,
                                              IDC_BUTTON_MAIN_CH2, IDC_BUTTON_MAIN_CH3,
                                              IDC_BUTTON_MAIN_CH4};
inline constexpr int kSubViewButtonIds[4] = {IDC_BUTTON_SUB_CH1, IDC_BUTTON_SUB_CH2,
                                             IDC_BUTTON_SUB_CH3, IDC_BUTTON_SUB_CH4};
// List-type buttons in layout order (left to right).
inline constexpr int kListTypeButtonIds[6] = {IDC_BUTTON_LIST_NORMAL, IDC_BUTTON_LIST_EVENT,
                                              IDC_BUTTON_LIST_MOTION, IDC_BUTTON_LIST_MANUAL,
                                              IDC_BUTTON_LIST_SAVED, IDC_BUTTON_LIST_ALL};
