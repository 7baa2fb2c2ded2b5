// Every bitmap of the viewer's skin: its id, size, how its transparent
// colour works, and what the art shows. The build-time generator draws from
// this table, and the program and its tests read it.
#pragma once

#include <cstddef>
#include <cstdint>

// How a bitmap's transparent colour is given.
enum ESkinKey {
  SKIN_OPAQUE,     // drawn whole (skin buttons, pictures)
  SKIN_MAGENTA,    // transparent area exactly 0xFF00FF, no visible pixel near it
  SKIN_BLACK,      // transparent area exactly black, no pure black inside
  SKIN_BOTH,       // black ground and no magenta: right under either key
  SKIN_PIXEL00,    // slider art: the key is the pixel at (0, 0) (magenta)
};

enum ESkinArt {
  ART_PLAYBACK,      // 41x40 round plate with a symbol
  ART_WINDOW,        // 50x48 window button on a black ground
  ART_MIRROR,        // 24x24 flip picture
  ART_MIRROR_LABEL,  // 24x14 channel label
  ART_BRIGHTNESS,    // 16x16 sun
  ART_DOWNCH,        // 60x40 export-channel button
  ART_VIEW,          // skin button with a caption
  ART_CHECK,         // 22x22 check box
  ART_MUTE,          // 22x22 speaker
  ART_LABEL,         // caption strip
  ART_CHANNEL,       // slider channel
  ART_THUMB,         // slider thumb
  ART_LOGO,          // the logo strip
  ART_MAIN,          // main window background
  ART_FIFTH,         // fifth-channel window background
  ART_BAR,           // storage bar, 1 pixel wide
};

// Looks of one piece of art.
enum ESkinState { ST_NORMAL, ST_DOWN, ST_OVER, ST_DISABLED };

// Languages of the captions.
enum ESkinLang { LANG_ANY, LANG_KO, LANG_EN, LANG_JA, LANG_ZH };

struct SkinEntry {
  unsigned id;
  int width;
  int height;
  ESkinKey key;
  ESkinArt art;
  ESkinState state;
  int symbol;        // which symbol, caption or variant (per art)
  ESkinLang lang;
};

// The table, in id order.
extern const SkinEntry g_skinTable[];
extern const size_t g_skinTableSize;
const SkinEntry* FindSkinEntry(unsigned id);

// The application icon (resource 110) is drawn at these sizes.
constexpr unsigned kSkinIconId = 110;
constexpr int kSkinIconSizes[] = {16, 32, 48};

// Symbols of ART_PLAYBACK and ART_WINDOW.
enum ESkinSymbol {
  SYM_PLAY, SYM_PAUSE, SYM_OPEN, SYM_STOP, SYM_PREV, SYM_BACK10, SYM_FWD10, SYM_NEXT,
  SYM_SETTINGS, SYM_ZOOM, SYM_CAPTURE, SYM_DOWNLOAD,
  SYM_FULLSCREEN, SYM_MINIMISE, SYM_CLOSE, SYM_RESTORE,
};

// Captions of ART_VIEW, ART_LABEL and ART_DOWNCH (symbol field).
enum ESkinCaption {
  CAP_ALL, CAP_CH1, CAP_CH2, CAP_CH3, CAP_CH4, CAP_CH5, CAP_MAP,
  CAP_LIST_NORMAL, CAP_LIST_EVENT, CAP_LIST_MOTION, CAP_LIST_MANUAL, CAP_LIST_SAVED, CAP_LIST_ALL,
  CAP_LABEL_LIST, CAP_LABEL_SELECT_ALL, CAP_DOWN,
};
// The caption's text in a language (UTF-8).
const char* SkinCaption(int caption, ESkinLang lang);
