/*
 * Holds the main window's skin tables as constant data, plus two lookups over them. Mirror buttons
 * and list-type buttons change with the mirror state and the language, so they live in private
 * tables that MirrorSkin and LanguageSkin choose from. The list-type rows start with id 0 and get
 * their control ids filled in once, on the first LanguageSkin call.
 */
#include "skintables.h"

#include "controlids.h"

namespace VistrelSkin {

const tBitmapButtonSkin kPlay = {IDC_BUTTON_MAIN_PLAY, 167, 168, 167, false};
// Pause has no selected or focus bitmap: both are 0.
const tBitmapButtonSkin kPause = {IDC_BUTTON_MAIN_PAUSE, 205, 0, 0, false};

const tBitmapButtonSkin kBitmapButtons[] = {
    {IDC_BUTTON_MAIN_OPEN, 164, 165, 164, false},
    {IDC_BUTTON_MAIN_STOP, 187, 188, 187, false},
    {IDC_BUTTON_MAIN_PRE, 170, 171, 170, false},
    {IDC_BUTTON_MAIN_SECBACKWARD, 176, 177, 176, false},
    {IDC_BUTTON_MAIN_SECFORWARD, 179, 180, 179, false},
    {IDC_BUTTON_MAIN_NEXT, 158, 159, 158, false},
    {IDC_BUTTON_MAIN_FULLSCREEN, 138, 139, 138, true},
    {IDC_BUTTON_MAIN_MINIMIZE, 149, 150, 149, true},
    {IDC_BUTTON_MAIN_CLOSE, 132, 133, 132, true},
    {IDC_BUTTON_MAIN_SETTING, 182, 183, 182, false},
    {IDC_BUTTON_MAIN_ZOOM, 192, 193, 192, false},
    {IDC_BUTTON_MAIN_CAPTURE, 123, 124, 123, false},
    {IDC_BUTTON_MAIN_RESTORESIZE, 196, 197, 196, true},
    {IDC_BUTTON_BRIGHTNESS_ICON, 853, 0, 0, true},
    {IDC_BUTTON_FILEDOWNLOAD, 200, 201, 200, false},
    {IDC_BUTTON_DOWNCH, 917, 922, 917, false},
};
// Derived from the array size, so adding or removing a row keeps the count right: the 16 rows give
// 16.
const int kBitmapButtonCount = sizeof(kBitmapButtons) / sizeof(kBitmapButtons[0]);

const int kMirrorLabels[5] = {933, 934, 935, 936, 937};

// The last field is the border flag, which is 1 only for the five flip check boxes.
const tSkinButtonSkin kSkinButtons[] = {
    {IDC_CHECK_FLIP1, 152, 153, 0, 0, 0, 1},
    {IDC_CHECK_FLIP2, 152, 153, 0, 0, 0, 1},
    {IDC_CHECK_FLIP3, 152, 153, 0, 0, 0, 1},
    {IDC_CHECK_FLIP4, 152, 153, 0, 0, 0, 1},
    {IDC_CHECK_FLIP5, 152, 153, 0, 0, 0, 1},
    {IDC_CHECK_MUTE, 191, 190, 0, 0, 0, 0},
    {IDC_BUTTON_CHEXT, 929, 931, 930, 928, 929, 0},
    {IDC_BUTTON_MAIN_ALL, 856, 858, 857, 938, 856, 0},
    {IDC_BUTTON_MAIN_CH1, 859, 861, 860, 939, 859, 0},
    {IDC_BUTTON_MAIN_CH2, 862, 864, 863, 940, 862, 0},
    {IDC_BUTTON_MAIN_CH3, 865, 867, 866, 941, 865, 0},
    {IDC_BUTTON_MAIN_CH4, 868, 870, 869, 942, 868, 0},
    {IDC_BUTTON_MAP, 871, 873, 872, 943, 871, 0},
    {IDC_BUTTON_SUB_CH1, 835, 838, 837, 944, 835, 0},
    {IDC_BUTTON_SUB_CH2, 839, 841, 840, 945, 839, 0},
    {IDC_BUTTON_SUB_CH3, 842, 844, 843, 946, 842, 0},
    {IDC_BUTTON_SUB_CH4, 845, 847, 846, 947, 845, 0},
    {IDC_BUTTON_SMALLMAP, 848, 850, 849, 948, 848, 0},
};
const int kSkinButtonCount = sizeof(kSkinButtons) / sizeof(kSkinButtons[0]);

// Volume and brightness share the same bitmaps, and only the time slider has no focus rectangle.
const tSliderSkin kSliders[3] = {
    {IDC_SLIDER_TIME, 141, 142, 118, 118, false},
    {IDC_SLIDER_VOLUME, 851, 852, 118, 118, true},
    {IDC_SLIDER_BRIGHTNESS, 851, 852, 118, 118, true},
};

const tBitmapButtonSkin kChExtEnlarge = {IDC_CHEXT_ENLARGE, 138, 139, 138, false};
const tBitmapButtonSkin kChExtClose = {IDC_CHEXT_CLOSE, 132, 133, 132, false};

namespace {

// Indexed by mirror state: state 2, for example, gives flip code 1 and bitmaps 904, 906, 904.
const tMirrorSkin kMirror[4] = {
    {0, 902, 906, 902}, {3, 903, 906, 903}, {1, 904, 906, 904}, {2, 905, 906, 905}};

// Rows: normal [434], event [432], motion [433], manual [435], saved [803], all [438].
#define LT(n, d, o, x, f) {0, n, d, o, x, f, 0}
// Each language's rows follow one layout, and the two values after the rows are labelList and
// labelSelectAll.
const tLanguageSkin kKorean = {{LT(989, 991, 990, 988, 989), LT(973, 975, 974, 972, 973),
                                LT(981, 983, 982, 980, 981), LT(977, 979, 978, 976, 977),
                                LT(985, 987, 986, 984, 985), LT(968, 970, 969, 971, 968)},
                               960,
                               964};
const tLanguageSkin kChinese = {{LT(352, 354, 353, 1006, 352), LT(338, 340, 339, 997, 338),
                                 LT(349, 351, 350, 1003, 349), LT(343, 345, 344, 1000, 343),
                                 LT(900, 898, 899, 1009, 900), LT(329, 331, 330, 994, 329)},
                                963,
                                967};
const tLanguageSkin kJapanese = {{LT(294, 296, 295, 1004, 294), LT(280, 282, 281, 995, 280),
                                  LT(291, 293, 292, 1001, 291), LT(285, 287, 286, 998, 285),
                                  LT(892, 894, 893, 1007, 892), LT(271, 273, 272, 992, 271)},
                                 961,
                                 965};
const tLanguageSkin kOther = {{LT(161, 163, 162, 953, 161), LT(135, 137, 136, 951, 135),
                               LT(155, 157, 156, 954, 155), LT(143, 145, 144, 952, 143),
                               LT(832, 834, 833, 949, 832), LT(213, 117, 116, 950, 213)},
                              959,
                              202};
#undef LT

// Takes the skin by value and writes control ids into the copy, so the namespace-scope tables keep
// id 0. Row k gets kListTypeButtonIds[k], so that array needs at least six entries.
tLanguageSkin WithIds(tLanguageSkin skin) {
  for (int k = 0; k < 6; ++k) skin.listTypes[k].id = kListTypeButtonIds[k];
  return skin;
}

}  // namespace

const tMirrorSkin& MirrorSkin(int state) {
  // Any state outside 1..3, negative values included, falls back to row 0, so the index never
  // leaves the four-row table.
  return (state >= 1 && state <= 3) ? kMirror[state] : kMirror[0];
}

const tLanguageSkin& LanguageSkin(uint16_t uiLanguage) {
  // Each copy is built once, on the first call, and lasts until the program exits, so the returned
  // references stay valid.
  static const tLanguageSkin korean = WithIds(kKorean);
  static const tLanguageSkin chinese = WithIds(kChinese);
  static const tLanguageSkin japanese = WithIds(kJapanese);
  static const tLanguageSkin other = WithIds(kOther);
  switch (uiLanguage) {
    case 18: return korean;
    case 4: return chinese;
    case 17: return japanese;
    default: return other;
  }
}

}  // namespace VistrelSkin
