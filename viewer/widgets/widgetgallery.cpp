/*
 * Builds a borderless frame that shows skinned widgets at fixed pixel positions: either a mock-up
 * of the main window's controls with extra states and languages below it, or every skin-table
 * bitmap laid out in rows. CSkinPicture is a control that loads one bitmap by id, sizes itself to
 * it and paints it over whatever lies beneath it, using the colour key that the skin table gives
 * for that id. The gallery runs RegisterSkinBitmaps first, before any bitmap is loaded here, and
 * paints bitmap 831 as its ground with a plain dark fill beyond it. Each widget in the mock-up is
 * stored by name through Keep so that Find can reach it afterwards.
 */
#include "widgetgallery.h"

#include <wx/dcclient.h>

#include <cmath>

#include "skin.h"
#include "zoomdlg.h"

namespace {

// The key a bitmap is drawn with, by its table entry; opaque art has none.
bool KeyOf(unsigned id, COLORREF* key) {
  // An id missing from the skin table yields no key, so that bitmap is copied opaque.
  const SkinEntry* entry = FindSkinEntry(id);
  if (!entry) return false;
  // SKIN_PIXEL00 shares the magenta key and SKIN_BOTH the black one; any other key kind falls
  // through to opaque drawing.
  switch (entry->key) {
    case SKIN_MAGENTA:
    case SKIN_PIXEL00: *key = RGB(255, 0, 255); return true;
    case SKIN_BLACK:
    case SKIN_BOTH: *key = RGB(0, 0, 0); return true;
    default: return false;
  }
}

}  // namespace

// The control starts at 1x1 and takes the bitmap's size only if the load succeeds, so a failed
// load leaves a 1x1 control.
CSkinPicture::CSkinPicture(wxWindow* parent, const wxPoint& pos, unsigned id)
    : wxControl(parent, wxID_ANY, pos, wxSize(1, 1), wxBORDER_NONE), m_id(id) {
  // With the paint background style, wx does not erase first; OnPaint must cover every pixel
  // itself, which the buffer fill below does.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (m_bitmap.LoadBitmap(id)) SetSize(m_bitmap.Width(), m_bitmap.Height());
  Bind(wxEVT_PAINT, &CSkinPicture::OnPaint, this);
}

// Draws into an off-screen buffer the size of the client area and copies it to the window in one
// DrawRaster call.
void CSkinPicture::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  // A buffer that reports zero width means there is nothing to draw.
  if (buffer.Width() == 0) return;
  // The ground beneath this control goes in first, so that key-coloured pixels of a transparent
  // bitmap show it rather than stale buffer contents.
  PaintBackgroundBeneath(this, buffer.DC());
  COLORREF key;
  if (KeyOf(m_id, &key)) {
    DrawTransparentBitmap(&buffer.DC(), &m_bitmap, 0, 0, key);
  } else {
    // Opaque art is copied at its full size from the origin.
    CDC src;
    src.SelectObject(&m_bitmap);
    buffer.DC().BitBlt(0, 0, m_bitmap.Width(), m_bitmap.Height(), &src, 0, 0, SRCCOPY);
  }
  DrawRaster(paint, buffer.View());
}

CWidgetGallery::CWidgetGallery(const std::string& page)
    : wxFrame(nullptr, wxID_ANY, "vantel-widgets", wxPoint(0, 0), wxSize(kWidth, kHeight),
              wxBORDER_NONE) {
  RegisterSkinBitmaps();
  // 831 is the gallery's ground bitmap, and BuildBitmaps skips it.
  m_background.LoadBitmap(831);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CWidgetGallery::OnPaint, this);
  SetIcons(LoadSkinIcons());
  // Only the exact string "bitmaps" picks the bitmap grid; any other page name, including an empty
  // one, builds the layout.
  if (page == "bitmaps") {
    BuildBitmaps();
  } else {
    BuildLayout();
  }
  EnableFreeSpotDrag(this);
}

// Returns null for a name never passed to Keep; the casts in BuildLayout depend on the names
// matching exactly.
wxWindow* CWidgetGallery::Find(const std::string& name) const {
  auto it = m_named.find(name);
  return it == m_named.end() ? nullptr : it->second;
}

// rect is in gallery coordinates, while dc is a buffer whose origin is rect's top-left corner. The
// whole buffer is filled dark first, the matching part of 831 is drawn over it, and any part past
// the bitmap's right or bottom edge is filled dark again.
void CWidgetGallery::PaintBackgroundBeneath(const wxRect& rect, CDC& dc) {
  dc.FillSolidRect(RECT{0, 0, rect.width, rect.height}, RGB(0x10, 0x12, 0x14));
  PaintBitmapBeneath(m_background, rect, dc);
  // Beyond 831 the gallery's own plain ground.
  if (rect.GetRight() >= m_background.Width() || rect.GetBottom() >= m_background.Height()) {
    // For example, with rect.x 950, width 100 and a bitmap 1000 wide, bw is 50, so buffer columns
    // 50 to 100 are refilled. A rect that starts past the edge gives a negative bw, which is
    // clamped to 0 so the full width is filled.
    const int bw = m_background.Width() - rect.x, bh = m_background.Height() - rect.y;
    dc.FillSolidRect(RECT{std::max(bw, 0), 0, rect.width, rect.height}, RGB(0x10, 0x12, 0x14));
    dc.FillSolidRect(RECT{0, std::max(bh, 0), rect.width, rect.height}, RGB(0x10, 0x12, 0x14));
  }
}

// Paints the whole client area as one rect at the origin, so buffer and gallery coordinates
// coincide.
void CWidgetGallery::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  if (buffer.Width() == 0) return;
  PaintBackgroundBeneath(wxRect(0, 0, size.x, size.y), buffer.DC());
  DrawRaster(paint, buffer.View());
}

void CWidgetGallery::BuildLayout() {
  // Bitmap buttons as the main window loads them: normal, selected, focus.
  struct ButtonSpec {
    // name is the Keep key, id the control id, and x and y the position; normal and selected are
    // bitmap ids, and black sets the transparent colour to 0.
    const char* name;
    int id, x, y;
    UINT normal, selected;
    bool black;
  } buttons[] = {
      {"open", 371, 4, 535, 164, 165, false},     {"stop", 366, 44, 535, 187, 188, false},
      {"pre", 364, 84, 535, 170, 171, false},     {"back", 368, 124, 535, 176, 177, false},
      {"play", 365, 164, 535, 167, 168, false},   {"forward", 369, 204, 535, 179, 180, false},
      {"next", 367, 244, 535, 158, 159, false},   {"zoom", 417, 398, 535, 192, 193, false},
      {"capture", 378, 439, 535, 123, 124, false}, {"settings", 377, 480, 535, 182, 183, false},
      {"download", 431, 521, 535, 200, 201, false}, {"downch", 814, 562, 535, 917, 922, false},
      {"close", 360, 1048, 0, 132, 133, true},    {"full", 379, 998, 0, 138, 139, true},
      {"minimise", 359, 948, 0, 149, 150, true},  {"pause", 416, 284, 535, 205, 0, false},
      {"restore", 390, 1110, 0, 196, 197, true},
  };
  for (const ButtonSpec& b : buttons) {
    auto* button = Keep(b.name, new CBitmapButtonTrans(this, b.id, wxPoint(b.x, b.y)));
    // The normal picture is passed again as the focus picture.
    button->LoadBitmaps(b.normal, b.selected, b.normal);
    button->SizeToContent();
    if (b.black) button->SetTransColor(0);
  }
  // A single-picture, disabled button that only shows the icon.
  auto* brightnessIcon = Keep("brightness_icon", new CBitmapButtonTrans(this, 577, wxPoint(460, 497)));
  brightnessIcon->LoadBitmaps(853);
  brightnessIcon->SizeToContent();
  brightnessIcon->SetTransColor(0);
  brightnessIcon->Enable(false);
  const int mirrorIds[] = {808, 811, 812, 813, 818};
  const UINT mirrorPictures[] = {902, 903, 904, 905, 906};
  // Mirrors sit 30 px apart at y 487 with their labels 26 px lower; for i = 2 that gives x 80,
  // control id 812, picture 904 and label 935. Every mirror uses 906 as its selected picture.
  for (int i = 0; i < 5; ++i) {
    auto* mirror = Keep("mirror" + std::to_string(i),
                        new CBitmapButtonTrans(this, mirrorIds[i], wxPoint(20 + 30 * i, 487)));
    mirror->LoadBitmaps(mirrorPictures[i], 906, mirrorPictures[i]);
    mirror->SizeToContent();
    mirror->SetTransColor(0);
    auto* label = Keep("mirror_label" + std::to_string(i),
                       new CBitmapButtonTrans(this, 819 + i, wxPoint(20 + 30 * i, 513)));
    label->LoadBitmaps(933 + i, 933 + i, 933 + i);
    label->SizeToContent();
    label->SetTransColor(0);
    label->Enable(false);
  }

  // Skin buttons (owner-drawn template style: they latch).
  struct SkinSpec {
    const char* name;
    int id, x, y, w, h;
    // n, d, o and dis fill SetSkin's first four slots, n is repeated as the fifth, and the rest
    // are 0.
    UINT n, d, o, dis;
  } skins[] = {
      {"view_all", 810, 4, 51, 103, 35, 856, 858, 857, 938},
      {"view_ch1", 806, 107, 51, 103, 35, 859, 861, 860, 939},
      {"view_ch2", 807, 210, 51, 103, 35, 862, 864, 863, 940},
      {"view_ch3", 380, 313, 51, 103, 35, 865, 867, 866, 941},
      {"view_ch4", 809, 416, 51, 103, 35, 868, 870, 869, 942},
      {"view_map", 403, 519, 51, 103, 35, 871, 873, 872, 943},
      {"sub_ch1", 409, 626, 52, 94, 35, 835, 838, 837, 944},
      {"sub_ch2", 405, 720, 52, 94, 35, 839, 841, 840, 945},
      {"sub_ch3", 406, 814, 52, 94, 35, 842, 844, 843, 946},
      {"sub_ch4", 407, 908, 52, 94, 35, 845, 847, 846, 947},
      {"sub_map", 401, 1002, 52, 94, 35, 848, 850, 849, 948},
      {"ch_ext", 816, 840, 7, 94, 35, 929, 931, 930, 928},
  };
  for (const SkinSpec& s : skins) {
    auto* skin = Keep(s.name, new CxSkinButton(this, s.id, wxPoint(s.x, s.y), wxSize(s.w, s.h),
                                               BS_OWNERDRAW));
    skin->SetSkin(s.n, s.d, s.o, s.dis, s.n, 0, 0, 0, 0);
  }
  // Both casts are valid because these names were just kept as CxSkinButton objects.
  static_cast<CxSkinButton*>(Find("view_all"))->SetCheck(1);
  static_cast<CxSkinButton*>(Find("sub_ch2"))->SetCheck(1);
  Find("view_map")->Enable(false);
  auto* mute = Keep("mute", new CxSkinButton(this, 386, wxPoint(280, 494), wxSize(22, 22),
                                             BS_AUTOCHECKBOX | BS_PUSHLIKE));
  mute->SetSkin(191, 190, 0, 0, 0, 0, 0, 0, 0);

  // List-type buttons, Korean in place; every language in the strip below.
  const int listIds[] = {434, 432, 433, 435, 803, 438};
  // Each language has six rows of four ids in SetSkin order, matching listIds by index, plus the
  // picture ids shown for 828 and 829.
  const struct {
    const char* code;
    UINT ids[6][4];
    UINT label828, label829;
  } langs[] = {
      {"ko", {{989, 991, 990, 988}, {973, 975, 974, 972}, {981, 983, 982, 980}, {977, 979, 978, 976}, {985, 987, 986, 984}, {968, 970, 969, 971}}, 960, 964},
      {"en", {{161, 163, 162, 953}, {135, 137, 136, 951}, {155, 157, 156, 954}, {143, 145, 144, 952}, {832, 834, 833, 949}, {213, 117, 116, 950}}, 959, 202},
      {"ja", {{294, 296, 295, 1004}, {280, 282, 281, 995}, {291, 293, 292, 1001}, {285, 287, 286, 998}, {892, 894, 893, 1007}, {271, 273, 272, 992}}, 961, 965},
      {"zh", {{352, 354, 353, 1006}, {338, 340, 339, 997}, {349, 351, 350, 1003}, {343, 345, 344, 1000}, {900, 898, 899, 1009}, {329, 331, 330, 994}}, 963, 967},
  };
  // The strip uses only row 0 ("ko"); buttons are 78 wide and 78 apart, so they touch, and i = 5
  // spans x 1017 to 1095.
  for (int i = 0; i < 6; ++i) {
    auto* type = Keep(std::string("list_") + std::to_string(listIds[i]),
                      new CxSkinButton(this, listIds[i], wxPoint(627 + 78 * i, 392),
                                       wxSize(78, 26), BS_OWNERDRAW));
    type->SetSkin(langs[0].ids[i][0], langs[0].ids[i][1], langs[0].ids[i][2], langs[0].ids[i][3],
                  langs[0].ids[i][0], 0, 0, 0, 0);
  }
  static_cast<CxSkinButton*>(Find("list_434"))->SetCheck(1);
  // 964 and 960 are ko's label829 and label828 pictures.
  Keep("label829", new CSkinPicture(this, wxPoint(655, 370), 964));
  Keep("label828", new CSkinPicture(this, wxPoint(965, 370), 960));
  Keep("logo", new CSkinPicture(this, wxPoint(20, 6), 958));
  auto* selectAll = Keep("select_all", new CxSkinButton(this, 423, wxPoint(633, 369),
                                                        wxSize(22, 22), BS_AUTOCHECKBOX));
  selectAll->SetSkin(152, 153, 0, 0, 0, 0, 0, 1, 0);

  // Sliders: time with its active channel, volume and brightness with focus rectangles.
  auto* time = Keep("time", new CBitmapSlider(this, 361, wxPoint(80, 456), wxSize(410, 14)));
  // DrawFocusRect(FALSE) is called only on the time slider, so volume and brightness keep the
  // default.
  time->SetBitmapChannel(141, 142, TRUE, 0xFF000000, 0, 0);
  time->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0);
  time->DrawFocusRect(FALSE);
  time->SetRange(0, 100);
  time->SetPos(40);
  auto* volume = Keep("volume", new CBitmapSlider(this, 363, wxPoint(310, 498), wxSize(117, 14)));
  volume->SetBitmapChannel(851, 852, TRUE, 0xFF000000, 0, 0);
  volume->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0);
  volume->SetPageSize(25);
  volume->SetRange(0, 99);
  volume->SetPos(60);
  auto* brightness =
      Keep("brightness", new CBitmapSlider(this, 408, wxPoint(485, 498), wxSize(117, 14)));
  brightness->SetBitmapChannel(851, 852, TRUE, 0xFF000000, 0, 0);
  brightness->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0);
  // A range with a negative minimum; position 2 sits seven steps above -5.
  brightness->SetRange(-5, 5);
  brightness->SetPos(2);

  // The G-sensor graph with three lines.
  auto* graph = Keep("graph", new CGraphStatic(this, 441, wxPoint(4, 580), wxSize(400, 45)));
  GraphLine* lines[3] = {graph->AddLine(RGB(255, 80, 80), 1), graph->AddLine(RGB(80, 255, 80), 1),
                         graph->AddLine(RGB(80, 160, 255), 1)};
  for (int i = 0; i < 60; ++i) {
    graph->AddValue(lines[0], (int)(50 + 30 * std::sin(i / 5.0)));
    graph->AddValue(lines[1], (int)(50 + 20 * std::cos(i / 7.0)));
    graph->AddValue(lines[2], 20 + (i * 7) % 50);
  }
  graph->SetXStep(7);
  // Every sample above falls between the two bounds given here.
  graph->SetRange(100, 20);

  // The skin list in the recordings list's place, with more rows and
  // columns than fit, so that both scroll bars show.
  auto* list = Keep("list", new CSkinListCtrl(this, 374, wxPoint(627, 420), wxSize(468, 262)));
  // The columns total 90 + 250 + 170 + 90 = 600 px against a 468 px control, which forces the
  // horizontal bar.
  list->InsertColumn(0, "Kind", LVCFMT_CENTER, 90);
  list->InsertColumn(1, "File name", LVCFMT_CENTER, 250);
  list->InsertColumn(2, "Date", LVCFMT_CENTER, 170);
  list->InsertColumn(3, "Size", LVCFMT_CENTER, 90);
  const char* kinds[] = {"EVENT", "NORMAL", "MOTION", "MANUAL"};
  for (int i = 0; i < 30; ++i) {
    // minute runs from 20 to 49, so minute / 60 is always 0 and minute % 60 equals minute. For i =
    // 3 that gives kind MANUAL, minute 23 and size 98.75 + 111 % 50 = 109.75.
    const int minute = 20 + i;
    char name[64], date[32], size[16];
    snprintf(name, sizeof name, "%s_20261213_18%02d05.avi", kinds[i % 4], minute % 60);
    snprintf(date, sizeof date, "2026-12-13 %02d:%02d:05", 18 + minute / 60, minute % 60);
    snprintf(size, sizeof size, "%.2f", 98.75 + (i * 37 % 50));
    list->InsertItem(i, kinds[i % 4]);
    list->SetItemText(i, 1, name);
    list->SetItemText(i, 2, date);
    list->SetItemText(i, 3, size);
  }
  // Row index 1 is the one shown as selected.
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);

  // Below the main window: states, languages, the fifth window's background.
  auto* disabled = Keep("disabled", new CBitmapSlider(this, 2001, wxPoint(20, 700), wxSize(410, 14)));
  disabled->SetBitmapChannel(141, 142, TRUE, 0xFF000000, 0, 0);
  disabled->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0);
  disabled->SetPos(70);
  disabled->Enable(false);
  for (int state = 0; state < 4; ++state) {
    // Normal, checked, disabled, and the over picture itself.
    const int x = 20 + state * 110;
    // At state 3, x is 350 and the slot shows 860, the third picture the state buttons pass to
    // SetSkin, as a plain picture.
    if (state == 3) {
      Keep("state_over", new CSkinPicture(this, wxPoint(x, 724), 860));
      continue;
    }
    auto* b = Keep("state" + std::to_string(state),
                   new CxSkinButton(this, 2010 + state, wxPoint(x, 724), wxSize(103, 35), BS_OWNERDRAW));
    b->SetSkin(859, 861, 860, 939, 859, 0, 0, 0, 0);
    if (state == 1) b->SetCheck(1);
    if (state == 2) b->Enable(false);
  }
  for (int l = 0; l < 4; ++l) {
    // Rows sit at y 770, 804, 838 and 872, with ids 2100 + l * 10 + i; language 2, button 3 gets
    // id 2123.
    const int y = 770 + l * 34;
    for (int i = 0; i < 6; ++i) {
      auto* b = Keep(std::string("lang_") + langs[l].code + std::to_string(i),
                     new CxSkinButton(this, 2100 + l * 10 + i, wxPoint(20 + 80 * i, y),
                                      wxSize(78, 26), BS_OWNERDRAW));
      b->SetSkin(langs[l].ids[i][0], langs[l].ids[i][1], langs[l].ids[i][2], langs[l].ids[i][3],
                 langs[l].ids[i][0], 0, 0, 0, 0);
      // Checking i == l marks a different button in each row, along the diagonal.
      if (i == l) b->SetCheck(1);
    }
    Keep(std::string("lang_label828_") + langs[l].code, new CSkinPicture(this, wxPoint(510, y + 5), langs[l].label828));
    Keep(std::string("lang_label829_") + langs[l].code, new CSkinPicture(this, wxPoint(640, y + 5), langs[l].label829));
  }
  // The fifth-channel window's ground with its two buttons (magenta key there).
  Keep("fifth", new CSkinPicture(this, wxPoint(790, 700), 927));
  auto* enlarge = Keep("fifth_enlarge", new CBitmapButtonTrans(this, 784, wxPoint(790 + 472 - 100, 700)));
  enlarge->LoadBitmaps(138, 139, 138);
  enlarge->SizeToContent();
  auto* fifthClose = Keep("fifth_close", new CBitmapButtonTrans(this, 785, wxPoint(790 + 472 - 50, 700)));
  fifthClose->LoadBitmaps(132, 133, 132);
  fifthClose->SizeToContent();
  // Hidden check boxes, mirror pictures and export-channel pictures.
  for (int i = 0; i < 5; ++i) {
    // Checkboxes are 28 px apart at y 920, and odd indices (1 and 3) start checked.
    auto* check = Keep("check" + std::to_string(i),
                       new CxSkinButton(this, 574 + i, wxPoint(20 + 28 * i, 920), wxSize(22, 22),
                                        BS_AUTOCHECKBOX | BS_PUSHLIKE));
    check->SetSkin(152, 153, 0, 0, 0, 0, 0, 1, 0);
    if (i % 2) check->SetCheck(1);
  }
  // 917 and 922 also serve as the downch button's normal and selected pictures.
  const unsigned downPictures[] = {917, 918, 919, 920, 921, 204, 922};
  for (int i = 0; i < 7; ++i) Keep("downch" + std::to_string(i), new CSkinPicture(this, wxPoint(180 + 64 * i, 910), downPictures[i]));
  const unsigned bars[] = {209, 210, 211, 212};
  for (int i = 0; i < 4; ++i) Keep("bar" + std::to_string(i), new CSkinPicture(this, wxPoint(640 + 4 * i, 915), bars[i]));
}

// Fills rows from an 8 px margin with 6 px gaps; an entry wraps to a new row when its right edge
// would pass kWidth - 8, and the next row starts 6 px below the tallest entry of the row before.
void CWidgetGallery::BuildBitmaps() {
  // Every bitmap but the background itself, flowed left to right.
  int x = 8, y = 8, rowHeight = 0;
  for (size_t i = 0; i < g_skinTableSize; ++i) {
    const SkinEntry& e = g_skinTable[i];
    if (e.id == 831) continue;
    if (x + e.width > kWidth - 8) {
      x = 8;
      y += rowHeight + 6;
      rowHeight = 0;
    }
    // These pictures are not kept by name; m_places records each one's rect by id, so a repeated
    // id keeps only its last place.
    new CSkinPicture(this, wxPoint(x, y), e.id);
    m_places[e.id] = wxRect(x, y, e.width, e.height);
    x += e.width + 6;
    rowHeight = std::max(rowHeight, e.height);
  }
}
