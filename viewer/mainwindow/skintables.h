// The main window's skin: which bitmap each control shows, by state and by
// user-interface language. Bitmap id 0 means "none".
#pragma once

#include <cstdint>

// Bitmap buttons: normal, selected and focus bitmaps; black or magenta key.
struct tBitmapButtonSkin {
  int id;
  int normal, selected, focus;
  bool bBlackKey;
};

// Skin buttons: normal, down, over, disabled, focus; border flag.
struct tSkinButtonSkin {
  int id;
  int normal, down, over, disabled, focus;
  int border;
};

// Bitmap sliders: channel, active channel, thumb, active thumb; focus rectangle.
struct tSliderSkin {
  int id;
  int channel, activeChannel, thumb, activeThumb;
  bool bFocusRect;
};

// A mirror state's flip code for the player and its button bitmaps.
struct tMirrorSkin {
  int flipCode;
  int normal, selected, focus;
};

// The list-type buttons (layout order) and the two language labels of one
// user-interface language.
struct tLanguageSkin {
  tSkinButtonSkin listTypes[6];
  int labelList;       // [828]
  int labelSelectAll;  // [829]
};

namespace VistrelSkin {

// Skin bitmaps of pictures and windows.
constexpr int kLogo = 958;
constexpr int kBackground = 831;
constexpr int kFifthBackground = 927;
constexpr int kIcon = 110;

// The bitmap buttons of the main window, mirror buttons and labels excluded.
extern const tBitmapButtonSkin kBitmapButtons[];
extern const int kBitmapButtonCount;
// PLAY and Pause (both magenta), set before the others.
extern const tBitmapButtonSkin kPlay;
extern const tBitmapButtonSkin kPause;
// Mirror buttons start as state 0; labels 933..937 for all three states.
extern const int kMirrorLabels[5];
// The skin buttons except the list types.
extern const tSkinButtonSkin kSkinButtons[];
extern const int kSkinButtonCount;
extern const tSliderSkin kSliders[3];

// State 1..3 as the Part's table, any other value as 0.
const tMirrorSkin& MirrorSkin(int state);
// Korean (18), Chinese (4), Japanese (17); any other language English.
const tLanguageSkin& LanguageSkin(uint16_t uiLanguage);

// The fifth-channel window's enlarge and close buttons (default key).
extern const tBitmapButtonSkin kChExtEnlarge;
extern const tBitmapButtonSkin kChExtClose;

}  // namespace VistrelSkin
