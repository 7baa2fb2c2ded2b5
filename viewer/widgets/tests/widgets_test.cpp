// The skinned widgets on real windows, driven by synthesized wx events, and
// the skin's table. Pictures are checked in the widgets' own buffers here;
// screen_test reads them back from the X server.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/wfstream.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bitmapbuttontrans.h"
#include "bitmapslider.h"
#include "graphstatic.h"
#include "platform/uitest.h"
#include "skin.h"
#include "skinlistctrl.h"
#include "xskinbutton.h"
#include "zoomdlg.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers

// Extra bitmaps made by the tests, registered beside the skin.
std::map<UINT, std::vector<unsigned char>>& TestPngs() {
  static std::map<UINT, std::vector<unsigned char>> pngs;
  return pngs;
}
bool TestLookup(UINT id, const unsigned char** png, size_t* size) {
  auto it = TestPngs().find(id);
  if (it == TestPngs().end()) return false;
  *png = it->second.data();
  *size = it->second.size();
  return true;
}
// Registers a w x h bitmap whose pixel (x, y) is colour(x, y).
template <class F>
void AddTestBitmap(UINT id, int w, int h, F colour) {
  wxImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, y);
      image.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  wxMemoryOutputStream out;
  ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
  std::vector<unsigned char> bytes(out.GetSize());
  out.CopyTo(bytes.data(), bytes.size());
  TestPngs()[id] = bytes;
  RegisterBitmapResources(TestLookup);
}

// A frame with a plain grey ground that answers the transparency request,
// records the numbered messages it gets and the clicks.
class Host : public wxFrame, public ITransparentParent {
 public:
  Host() : wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(800, 600)) {
    panel = new wxPanel(this);
    for (int msg : {WM_SLIDER_MOVING, WM_SLIDER_MOVED}) {
      Bind(wxEVT_WIN_MESSAGE,
           [this](CWinMessageEvent& e) {
             messages.push_back({e.GetMessage(), (int)e.GetWParam(), (int)e.GetLParam()});
           },
           msg);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      clicks.push_back(e.GetId());
      if (onClick) onClick(e.GetId());
    });
  }
  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override {
    dc.FillSolidRect(RECT{0, 0, rect.width, rect.height}, kGround);
  }
  struct Msg {
    UINT msg;
    int id;
    int pos;
    bool operator==(const Msg& o) const { return msg == o.msg && id == o.id && pos == o.pos; }
  };
  static constexpr COLORREF kGround = RGB(0x40, 0x50, 0x60);
  wxPanel* panel;
  std::vector<Msg> messages;
  std::vector<int> clicks;
  std::function<void(int)> onClick;
};

struct WidgetTest : public ::testing::Test {
  static void SetUpTestSuite() { RegisterSkinBitmaps(); }
  void SetUp() override {
    host = new Host();
    host->Show();
  }
  void TearDown() override {
    host->Destroy();
    uitest::PumpPending();
  }
  // Handles the posted messages, then hands them over.
  std::vector<Host::Msg> Take() {
    uitest::PumpPending();
    std::vector<Host::Msg> taken;
    taken.swap(host->messages);
    return taken;
  }
  Host* host = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Skin

TEST(Skin, EveryBitmapHasItsSizeAndKeys) {
  RegisterSkinBitmaps();
  std::set<unsigned> ids;
  for (size_t i = 0; i < g_skinTableSize; ++i) {
    const SkinEntry& e = g_skinTable[i];
    SCOPED_TRACE(e.id);
    ids.insert(e.id);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(e.id));
    EXPECT_EQ(bitmap.Width(), e.width);
    EXPECT_EQ(bitmap.Height(), e.height);
    int keyed = 0, nearMagenta = 0, magenta = 0;
    for (int y = 0; y < e.height; ++y)
      for (int x = 0; x < e.width; ++x) {
        const COLORREF c = bitmap.GetPixel(x, y);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        magenta += c == RGB(255, 0, 255);
        if (c != RGB(255, 0, 255) && r > 160 && b > 160 && g < 96) ++nearMagenta;
        if (c == 0) ++keyed;
      }
    switch (e.key) {
      case SKIN_MAGENTA:
      case SKIN_PIXEL00:
        EXPECT_GT(magenta, 0);
        EXPECT_EQ(nearMagenta, 0) << "a visible pixel blends into the key";
        if (e.key == SKIN_PIXEL00) {
          EXPECT_EQ(bitmap.GetPixel(0, 0), RGB(255, 0, 255));
        }
        break;
      case SKIN_BLACK:
      case SKIN_BOTH:
        EXPECT_GT(keyed, 0);
        EXPECT_EQ(magenta + nearMagenta, 0);
        break;
      default:
        EXPECT_EQ(magenta, 0);
        break;
    }
  }
  // The ids the window layouts name, spot-checked by group.
  for (unsigned id : {123u, 124u, 132u, 133u, 138u, 139u, 141u, 142u, 118u, 149u, 150u, 152u,
                      153u, 158u, 159u, 164u, 165u, 167u, 168u, 170u, 171u, 176u, 177u, 179u,
                      180u, 182u, 183u, 187u, 188u, 190u, 191u, 192u, 193u, 196u, 197u, 200u,
                      201u, 202u, 204u, 205u, 209u, 210u, 211u, 212u, 213u, 116u, 117u, 831u,
                      851u, 852u, 853u, 902u, 906u, 917u, 922u, 927u, 928u, 933u, 937u, 938u,
                      948u, 958u, 959u, 967u, 968u, 991u, 1009u, 329u, 354u, 271u, 296u, 892u,
                      900u, 832u, 835u, 873u}) {
    EXPECT_TRUE(ids.count(id)) << id;
  }
  CBitmap unknown;
  EXPECT_FALSE(unknown.LoadBitmap(1));
  for (int size : kSkinIconSizes) {
    const unsigned char* png;
    size_t bytes;
    ASSERT_TRUE(SkinIconPng(size, &png, &bytes));
    wxMemoryInputStream stream(png, bytes);
    wxImage icon(stream, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(icon.GetWidth(), size);
  }
  EXPECT_EQ(LoadSkinIcons().GetIconCount(), 3u);
}

TEST(Skin, WindowButtonsServeBothKeys) {
  RegisterSkinBitmaps();
  // 927 is black where the fifth window puts them (top right, 100 x 48).
  CBitmap fifth;
  ASSERT_TRUE(fifth.LoadBitmap(927));
  for (int y = 0; y < 48; y += 7)
    for (int x = fifth.Width() - 100; x < fifth.Width(); x += 9) EXPECT_EQ(fifth.GetPixel(x, y), 0u);
  for (unsigned id : {132u, 133u, 138u, 139u}) {
    const SkinEntry* e = FindSkinEntry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, SKIN_BOTH) << id;
  }
}

// ---------------------------------------------------------------------------
// Transparent bitmap button

namespace {
class OpenTrans : public CBitmapButtonTrans {
 public:
  using CBitmapButtonTrans::CBitmapButtonTrans;
  using CBitmapButtonTrans::DrawItem;
};
}  // namespace

TEST_F(WidgetTest, TransButtonPicksItsBitmapAndKeepsTheGroundUnderTheKey) {
  // 4 x 2: magenta, black, a colour, one bit off magenta.
  AddTestBitmap(7001, 4, 2, [](int x, int) -> COLORREF {
    const COLORREF row[] = {RGB(255, 0, 255), 0, RGB(10, 20, 30), RGB(254, 0, 255)};
    return row[x];
  });
  AddTestBitmap(7002, 4, 2, [](int, int) { return RGB(1, 2, 3); });
  auto* button = new OpenTrans(host->panel, 365, wxPoint(10, 10));
  EXPECT_TRUE(button->LoadBitmaps(7001, 7002));
  button->SizeToContent();
  EXPECT_EQ(button->GetSize(), wxSize(4, 2));
  auto draw = [&](UINT state) {
    CBitmap out;
    out.CreateBitmap(6, 3);
    CDC dc;
    dc.SelectObject(&out);
    dc.FillSolidRect(RECT{0, 0, 6, 3}, Host::kGround);
    DRAWITEMSTRUCT dis{};
    dis.itemState = state;
    dis.hDC = &dc;
    dis.hwndItem = button;
    dis.rcItem = RECT{0, 0, 6, 3};
    button->DrawItem(&dis);
    return std::vector<COLORREF>{out.GetPixel(0, 0), out.GetPixel(1, 0), out.GetPixel(2, 0),
                                 out.GetPixel(3, 0), out.GetPixel(5, 2)};
  };
  // Normal with the default magenta key.
  EXPECT_EQ(draw(0), (std::vector<COLORREF>{Host::kGround, 0, RGB(10, 20, 30), RGB(254, 0, 255),
                                            Host::kGround}));
  // Pressed: the selected bitmap; focus without a focus bitmap: the normal one.
  EXPECT_EQ(draw(ODS_SELECTED)[2], RGB(1, 2, 3));
  EXPECT_EQ(draw(ODS_FOCUS)[2], RGB(10, 20, 30));
  EXPECT_EQ(draw(ODS_DISABLED)[2], RGB(10, 20, 30));
  // Black as the key.
  button->SetTransColor(0);
  const auto black = draw(0);
  EXPECT_EQ(black[0], RGB(255, 0, 255));
  EXPECT_EQ(black[1], Host::kGround);
  // Hover: set by a move, cleared when the pointer leaves.
  EXPECT_TRUE(button->SetHoverBitmap(0));
  EXPECT_FALSE(button->SetHoverBitmap(999999));
  EXPECT_TRUE(button->SetHoverBitmap(7002));
  uitest::SendMouse(button, wxEVT_MOTION, 1, 1, false);
  EXPECT_TRUE(button->IsHovering());
  EXPECT_EQ(draw(0)[2], RGB(1, 2, 3));
  uitest::SendMouse(button, wxEVT_LEAVE_WINDOW, 50, 50, false);
  EXPECT_FALSE(button->IsHovering());
  // No normal bitmap: nothing drawn, nothing read.
  auto* empty = new OpenTrans(host->panel, 366, wxPoint(40, 10), wxSize(6, 3));
  EXPECT_FALSE(empty->LoadBitmaps(999999, 7002));
  CBitmap out;
  out.CreateBitmap(6, 3);
  CDC dc;
  dc.SelectObject(&out);
  dc.FillSolidRect(RECT{0, 0, 6, 3}, Host::kGround);
  DRAWITEMSTRUCT dis{};
  dis.itemState = ODS_SELECTED;
  dis.hDC = &dc;
  dis.rcItem = RECT{0, 0, 6, 3};
  empty->DrawItem(&dis);
  empty->DrawItem(nullptr);
  EXPECT_EQ(out.GetPixel(2, 0), Host::kGround);
  DrawTransparentBitmap(nullptr, &out, 0, 0, 0);
  DrawTransparentBitmap(&dc, nullptr, 0, 0, 0);
  // Clicks reach the parent as button notifications.
  uitest::SendMouse(button, wxEVT_LEFT_DOWN, 1, 1);
  uitest::SendMouse(button, wxEVT_LEFT_UP, 1, 1, false);
  EXPECT_EQ(host->clicks, std::vector<int>{365});
}

// ---------------------------------------------------------------------------
// Bitmap slider

namespace {
CBitmapSlider* MakeSlider(wxWindow* parent, int id, UINT channel, UINT active, int min, int max) {
  auto* slider = new CBitmapSlider(parent, id, wxPoint(20, 20), wxSize(10, 10));
  EXPECT_TRUE(slider->SetBitmapChannel(channel, active, TRUE, 0xFF000000, 0, 0));
  EXPECT_TRUE(slider->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0));
  slider->SetRange(min, max);
  return slider;
}
}  // namespace

TEST_F(WidgetTest, SliderPixelsAndPositions) {
  // Channel 117 wide, thumb 11: travel 106 from pixel 5 to 111.
  auto* s = MakeSlider(host, 408, 851, 852, -5, 5);
  EXPECT_EQ(s->GetSize(), wxSize(117, 14));
  struct {
    int pixel, pos;
  } toPos[] = {{5, -5}, {6, -4}, {57, 0}, {58, 0}, {59, 0}, {110, 4}, {111, 5}, {0, -5}, {116, 5}};
  for (const auto& c : toPos) EXPECT_EQ(s->PixelToPosition(c.pixel), c.pos) << c.pixel;
  struct {
    int pos, pixel;
  } toPixel[] = {{-5, 5}, {0, 58}, {5, 111}, {-4, 15}};
  for (const auto& c : toPixel) EXPECT_EQ(s->PositionToPixel(c.pos), c.pixel) << c.pos;

  s->SetPos(100);
  EXPECT_EQ(s->GetPos(), 5);
  s->SetPos(-100);
  EXPECT_EQ(s->GetPos(), -5);
  s->SetRange(10, 20);  // the position stays outside until the next SetPos
  EXPECT_EQ(s->GetPos(), -5);
  s->SetRange(10, 0);
  s->SetPos(5);
  EXPECT_EQ(s->GetPos(), 10);  // min > max: min
  EXPECT_EQ(s->SetPageSize(7), 20);
  // An empty range or no travel: the thumb at the left end, every pixel min.
  s->SetRange(3, 3);
  EXPECT_EQ(s->PositionToPixel(3), 5);
  EXPECT_EQ(s->PixelToPosition(90), 3);
  // A resize takes the new width: 390 over a 410 channel reaches the end.
  auto* time = MakeSlider(host, 361, 141, 142, 0, 100);
  time->SetSize(390, 14);
  uitest::PumpPending();
  EXPECT_EQ(time->PositionToPixel(100), 390 - 5 - 1);
  EXPECT_EQ(time->PixelToPosition(384), 100);
}

TEST_F(WidgetTest, SliderKeysPostMovedOnce) {
  auto* s = MakeSlider(host, 363, 851, 852, 0, 99);
  s->SetPageSize(25);
  struct Case {
    int start, key, expect;
  } cases[] = {
      {0, WXK_PAGEUP, 0},    {50, WXK_PAGEUP, 25},  {99, WXK_PAGEUP, 74},
      {0, WXK_PAGEDOWN, 25}, {50, WXK_PAGEDOWN, 75}, {99, WXK_PAGEDOWN, 99},
      {0, WXK_END, 99},      {50, WXK_END, 99},     {99, WXK_END, 99},
      {0, WXK_HOME, 0},      {50, WXK_HOME, 0},     {99, WXK_HOME, 0},
      {0, WXK_LEFT, 0},      {50, WXK_LEFT, 49},    {99, WXK_LEFT, 98},
      {0, WXK_UP, 0},        {50, WXK_UP, 49},      {99, WXK_UP, 98},
      {0, WXK_RIGHT, 1},     {50, WXK_RIGHT, 51},   {99, WXK_RIGHT, 99},
      {0, WXK_DOWN, 1},      {50, WXK_DOWN, 51},    {99, WXK_DOWN, 99},
  };
  for (const Case& c : cases) {
    s->SetPos(c.start);
    Take();
    uitest::SendKey(s, c.key);
    EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVED, 363, c.expect}}))
        << "key " << c.key << " at " << c.start;
  }
  uitest::SendKey(s, 'A');
  EXPECT_TRUE(Take().empty());
  s->Enable(false);
  uitest::SendKey(s, WXK_END);
  EXPECT_TRUE(Take().empty());
}

TEST_F(WidgetTest, SliderRangesAtTheIntLimits) {
  // Travel 106 from pixel 5 to 111 on each range; keys at both ends stop there.
  auto* s = MakeSlider(host, 363, 851, 852, 0, 99);
  struct Range {
    int min, max;
  } ranges[] = {{INT_MIN, INT_MAX}, {INT_MAX - 10, INT_MAX}, {INT_MIN, INT_MIN + 10},
                {INT_MIN, 0}, {-1, INT_MAX}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << r.min << ".." << r.max);
    s->SetRange(r.min, r.max);
    s->SetPageSize(20);
    EXPECT_EQ(s->PositionToPixel(r.min), 5);
    EXPECT_EQ(s->PositionToPixel(r.max), 111);
    EXPECT_EQ(s->PixelToPosition(5), r.min);
    EXPECT_EQ(s->PixelToPosition(111), r.max);
    // Far outside the travel the position saturates at the range's side.
    EXPECT_LE(s->PixelToPosition(-1000000), r.min);
    EXPECT_GE(s->PixelToPosition(1000000), r.max);
    struct Key {
      bool atMax;
      int key;
      bool toMax;
    } keys[] = {{false, WXK_PAGEUP, false}, {false, WXK_LEFT, false}, {false, WXK_UP, false},
                {false, WXK_HOME, false},   {true, WXK_PAGEDOWN, true}, {true, WXK_RIGHT, true},
                {true, WXK_DOWN, true},     {true, WXK_END, true}};
    for (const Key& k : keys) {
      s->SetPos(k.atMax ? r.max : r.min);
      Take();
      uitest::SendKey(s, k.key);
      const int expect = k.toMax ? r.max : r.min;
      EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVED, 363, expect}}))
          << "key " << k.key;
      EXPECT_EQ(s->PositionToPixel(s->GetPos()), k.toMax ? 111 : 5) << "key " << k.key;
    }
    // One step in from either end, and a page longer than the range.
    s->SetPos(r.min);
    uitest::SendKey(s, WXK_RIGHT);
    EXPECT_EQ(s->GetPos(), r.min + 1);
    s->SetPos(r.max);
    uitest::SendKey(s, WXK_LEFT);
    EXPECT_EQ(s->GetPos(), r.max - 1);
    s->SetPageSize(INT_MAX);
    s->SetPos(r.min + 1);
    uitest::SendKey(s, WXK_PAGEDOWN);
    const int64_t down = std::min<int64_t>(r.max, (int64_t)r.min + 1 + INT_MAX);
    EXPECT_EQ(s->GetPos(), down);
    uitest::SendKey(s, WXK_PAGEUP);
    EXPECT_EQ(s->GetPos(), std::max<int64_t>(r.min, down - INT_MAX));
    Take();
  }
  // The thumb's pixels: the middle of the whole int range, and a position
  // left far outside a small range stays off the far side.
  s->SetRange(INT_MIN, INT_MAX);
  EXPECT_EQ(s->PositionToPixel(0), 58);
  EXPECT_EQ(s->PositionToPixel(-1), 57);
  s->SetRange(0, 1);
  EXPECT_GT(s->PositionToPixel(INT_MAX), 111);
  EXPECT_LT(s->PositionToPixel(INT_MIN), 5);
}

TEST_F(WidgetTest, SliderDrags) {
  auto* s = MakeSlider(host, 363, 851, 852, 0, 106);  // one position a pixel
  s->SetPos(50);
  const int thumb = s->PositionToPixel(50);  // 55
  Take();
  // On the thumb: no jump, nothing posted until it moves.
  uitest::SendMouse(s, wxEVT_LEFT_DOWN, thumb + 3, 5);
  EXPECT_TRUE(s->IsDragging());
  EXPECT_EQ(s->GetPos(), 50);
  EXPECT_TRUE(Take().empty());
  uitest::SendMouse(s, wxEVT_MOTION, thumb + 3, 9);  // same pixel
  EXPECT_TRUE(Take().empty());
  uitest::SendMouse(s, wxEVT_MOTION, thumb + 13, 5);  // the grip keeps its offset
  EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVING, 363, 60}}));
  uitest::SendMouse(s, wxEVT_MOTION, 500, 5);
  EXPECT_EQ(s->GetPos(), 106);
  uitest::SendMouse(s, wxEVT_MOTION, -500, 5);
  EXPECT_EQ(s->GetPos(), 0);
  EXPECT_EQ(Take().size(), 2u);
  uitest::SendMouse(s, wxEVT_LEFT_UP, -500, 5, false);
  EXPECT_FALSE(s->IsDragging());
  EXPECT_FALSE(s->HasCapture());
  EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVED, 363, 0}}));
  // Elsewhere: the thumb centres under the pointer at once.
  uitest::SendMouse(s, wxEVT_LEFT_DOWN, 90, 5);
  EXPECT_EQ(s->GetPos(), 85);
  EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVING, 363, 85}}));
  // A lost capture ends the drag as a release does.
  uitest::SendCaptureLost(s);
  EXPECT_FALSE(s->IsDragging());
  EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVED, 363, 85}}));
  uitest::SendCaptureLost(s);
  EXPECT_TRUE(Take().empty());
  // A release posts even without a move.
  uitest::SendMouse(s, wxEVT_LEFT_DOWN, s->PositionToPixel(85), 5);
  uitest::SendMouse(s, wxEVT_LEFT_UP, s->PositionToPixel(85), 5, false);
  EXPECT_EQ(Take(), (std::vector<Host::Msg>{{WM_SLIDER_MOVED, 363, 85}}));
  // Disabled: no drag, no posts; disabling mid-drag ends it.
  uitest::SendMouse(s, wxEVT_LEFT_DOWN, 20, 5);
  Take();
  s->Enable(false);
  EXPECT_FALSE(s->IsDragging());
  EXPECT_FALSE(s->HasCapture());
  uitest::SendMouse(s, wxEVT_LEFT_DOWN, 100, 5);
  uitest::SendMouse(s, wxEVT_LEFT_UP, 100, 5, false);
  EXPECT_TRUE(Take().empty());
}

TEST_F(WidgetTest, SliderPictures) {
  auto* s = MakeSlider(host, 361, 141, 142, 0, 100);
  s->SetPos(50);
  CBitmap channel, active, thumb;
  ASSERT_TRUE(channel.LoadBitmap(141));
  ASSERT_TRUE(active.LoadBitmap(142));
  ASSERT_TRUE(thumb.LoadBitmap(118));
  auto render = [&] {
    auto out = std::make_shared<CBitmap>();
    out->CreateBitmap(410, 14);
    CDC dc;
    dc.SelectObject(out.get());
    dc.FillSolidRect(RECT{0, 0, 410, 14}, Host::kGround);
    s->RenderTo(dc);
    return out;
  };
  const int p = s->PositionToPixel(50);
  auto check = [&](CBitmap& picture, int x, int y, CBitmap& art) {
    const COLORREF a = art.GetPixel(x, y);
    const COLORREF expect = a == RGB(255, 0, 255) ? Host::kGround : a;
    EXPECT_EQ(picture.GetPixel(x, y), expect) << x << "," << y;
  };
  auto picture = render();
  check(*picture, 0, 0, channel);  // the key shows the ground
  check(*picture, 50, 7, active);  // left of the thumb: the active channel
  check(*picture, 300, 7, channel);
  EXPECT_EQ(picture->GetPixel(p, 7), thumb.GetPixel(5, 7));  // the thumb's middle column
  // Disabled: the plain channel and no thumb.
  s->Enable(false);
  picture = render();
  check(*picture, 50, 7, channel);
  check(*picture, p, 7, channel);
  s->Enable(true);

  // Bad input: a pick outside the bitmap keys nothing; another-sized active
  // bitmap; a thumb larger than the control.
  auto* odd = new CBitmapSlider(host->panel, 9, wxPoint(0, 100), wxSize(10, 10));
  EXPECT_TRUE(odd->SetBitmapChannel(851, 141, TRUE, 0xFF000000, 5000, 5000));
  EXPECT_TRUE(odd->SetBitmapThumb(831, 0, TRUE, 0xFF000000, -1, -1));
  EXPECT_FALSE(odd->SetBitmapThumb(999999));
  EXPECT_TRUE(odd->SetBitmapThumb(831, 0, TRUE, RGB(255, 0, 255), 0, 0));
  CBitmap small;
  small.CreateBitmap(117, 14);
  CDC dc;
  dc.SelectObject(&small);
  odd->RenderTo(dc);
  EXPECT_EQ(odd->PositionToPixel(50), 550);  // thumb wider than the travel: left end
  auto* unkeyed = new CBitmapSlider(host->panel, 10, wxPoint(0, 130), wxSize(10, 10));
  EXPECT_TRUE(unkeyed->SetBitmapChannel(851, 0, TRUE, 0xFF000000, 5000, 5000));
  unkeyed->Enable(false);
  small.CreateBitmap(117, 14);
  dc.SelectObject(&small);
  dc.FillSolidRect(RECT{0, 0, 117, 14}, Host::kGround);
  unkeyed->RenderTo(dc);
  EXPECT_EQ(small.GetPixel(0, 0), RGB(255, 0, 255));
  EXPECT_TRUE(unkeyed->SetBitmapChannel(0));
  EXPECT_FALSE(unkeyed->SetBitmapChannel(851, 999999));
}

// ---------------------------------------------------------------------------
// Line graph

namespace {
struct GraphFixture : public WidgetTest {
  // Client 110 x 104: plot (4, 2, 108, 102), 100 high.
  CGraphStatic* Make() {
    auto* g = new CGraphStatic(host->panel, 441, wxPoint(0, 0), wxSize(110, 104));
    EXPECT_EQ(g->GetClientSize(), wxSize(110, 104));
    return g;
  }
  static int Lit(CGraphStatic* g, COLORREF c) {
    CBitmap& b = g->GetMemoryBitmap();
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) == c;
    return n;
  }
};
}  // namespace

TEST_F(GraphFixture, GridAndSamples) {
  auto* g = Make();
  const RECT plot = g->GetPlotRect();
  EXPECT_EQ(plot.bottom - plot.top, 100);
  g->SetRange(200, 50);
  CBitmap& b = g->GetMemoryBitmap();
  const COLORREF grid = 0x292929;
  for (int y : {77, 52, 27}) EXPECT_EQ(b.GetPixel(50, y), grid) << y;
  for (int y : {102, 2, 76, 78}) EXPECT_NE(b.GetPixel(50, y), grid) << y;
  EXPECT_EQ(b.GetPixel(plot.left, 50), grid);
  EXPECT_EQ(b.GetPixel(plot.right, 50), grid);
  EXPECT_EQ(b.GetPixel(0, 0), 0x000001u);  // red 1

  const COLORREF red = RGB(255, 0, 0);
  GraphLine* line = g->AddLine(red, 1);
  ASSERT_NE(line, nullptr);
  g->SetRange(100, 20);
  g->ShowGrid(FALSE);
  // No sample: one marker at the lower left.
  EXPECT_EQ(Lit(g, red), 1);
  EXPECT_EQ(b.GetPixel(plot.left, plot.bottom), red);
  // A value of the range clamps to the plot height; a negative one is 0.
  g->AddValue(line, 100);
  g->Redraw();
  EXPECT_EQ(b.GetPixel(plot.left, plot.bottom - 100), red);
  EXPECT_EQ(Lit(g, red), 1);
  g->AddValue(line, -5);
  g->SetXStep(10);
  // Two samples: the newest at the left, markers XStep apart, one segment.
  EXPECT_EQ(b.GetPixel(plot.left, plot.bottom), red);
  EXPECT_EQ(b.GetPixel(plot.left + 10, plot.bottom - 100), red);
  EXPECT_GT(Lit(g, red), 50);
  // Clear: only the marker of sample 0.
  g->ClearLine(line);
  g->Redraw();
  EXPECT_EQ(Lit(g, red), 1);
  // The 1025th value goes to slot 0 and only the samples since the wrap show.
  for (int i = 0; i < 1025; ++i) g->AddValue(line, 50);
  g->Redraw();
  EXPECT_EQ(Lit(g, red), 1);
  EXPECT_EQ(b.GetPixel(plot.left, plot.bottom - 52), red);  // 50 * 104 / 100
  // A huge value cannot overflow the scaling.
  g->ClearLine(line);
  g->AddValue(line, INT_MAX);
  g->AddValue(line, INT_MIN);
  g->Redraw();
  EXPECT_EQ(b.GetPixel(plot.left + 10, plot.bottom - 100), red);
  // Recolouring takes effect; a foreign line is ignored.
  g->SetLineColor(line, RGB(0, 255, 0));
  EXPECT_EQ(Lit(g, red), 0);
  GraphLine foreign{};
  g->AddValue(&foreign, 5);
  g->SetLineColor(&foreign, red);
  g->SetLineVisible(&foreign, FALSE);
  g->ClearLine(&foreign);
  EXPECT_EQ(foreign.m_nIndex, 0);
  g->SetLineVisible(line, FALSE);
  EXPECT_EQ(Lit(g, RGB(0, 255, 0)), 0);
}

TEST_F(GraphFixture, OutOfRangeSettings) {
  auto* g = Make();
  g->SetRange(200, 50);
  EXPECT_EQ(g->GetDivisions(), 4);
  g->SetRange(0, 50);  // kept
  g->SetRange(200, 0);
  g->SetRange(-1, -1);
  EXPECT_EQ(g->GetDivisions(), 4);
  g->SetRange(1000, 1);  // 1000 divisions on 100 pixels: spacing 0, no lines, no hang
  EXPECT_EQ(g->GetDivisions(), 1000);
  CBitmap& b = g->GetMemoryBitmap();
  EXPECT_NE(b.GetPixel(50, 50), 0x292929u);
  GraphLine* line = g->AddLine(RGB(0, 0, 255), 3);
  g->SetXStep(INT_MAX);  // far points are clipped
  g->AddValue(line, 10);
  g->AddValue(line, 20);
  g->Redraw();
  // A tiny graph: plot height 0.
  auto* tiny = new CGraphStatic(host->panel, 2, wxPoint(0, 200), wxSize(10, 3));
  GraphLine* t = tiny->AddLine(RGB(255, 255, 255), 1);
  tiny->AddValue(t, 50);
  tiny->Redraw();
  EXPECT_EQ(tiny->GetPlotRect().bottom - tiny->GetPlotRect().top, 0);
}

// ---------------------------------------------------------------------------
// Skin button

namespace {
class OpenSkin : public CxSkinButton {
 public:
  using CxSkinButton::CxSkinButton;
  using CxSkinButton::DrawItem;
};

std::shared_ptr<CBitmap> DrawSkin(OpenSkin* b, UINT state, int w, int h) {
  auto out = std::make_shared<CBitmap>();
  out->CreateBitmap(w, h);
  CDC dc;
  dc.SelectObject(out.get());
  dc.FillSolidRect(RECT{0, 0, w, h}, Host::kGround);
  DRAWITEMSTRUCT dis{};
  dis.itemState = state;
  dis.hDC = &dc;
  dis.hwndItem = b;
  dis.rcItem = RECT{0, 0, w, h};
  b->DrawItem(&dis);
  return out;
}
}  // namespace

TEST_F(WidgetTest, SkinButtonModesFromTemplateStyles) {
  struct {
    UINT style;
    int mode;
  } cases[] = {{BS_OWNERDRAW, 2},     {BS_AUTOCHECKBOX | BS_PUSHLIKE, 2}, {BS_AUTORADIOBUTTON, 4},
               {BS_PUSHBUTTON, 0},    {BS_CHECKBOX, 0},                   {BS_RADIOBUTTON, 0},
               {BS_AUTOCHECKBOX, 2},  {BS_OWNERDRAW | WS_GROUP, 2}};
  for (const auto& c : cases) {
    auto* b = new CxSkinButton(host->panel, 100, wxPoint(0, 0), wxSize(10, 10), c.style);
    EXPECT_EQ(b->GetMode(), c.mode) << std::hex << c.style;
    EXPECT_EQ(b->GetBorder(), 0);  // before SetSkin
    b->SetCheck(1);
    EXPECT_EQ(b->GetCheck(), c.mode == 0 ? 0 : 1);
    b->Destroy();
  }
}

TEST_F(WidgetTest, SkinButtonClicksKeysAndChecks) {
  auto* b = new OpenSkin(host->panel, 806, wxPoint(10, 10), wxSize(103, 35), BS_OWNERDRAW);
  b->SetSkin(859, 861, 860, 939, 859, 0, 0, 0, 0);
  std::vector<int> checkAtClick;
  host->onClick = [&](int) { checkAtClick.push_back(b->GetCheck()); };
  struct Step {
    char what;
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int clicks;
    int check;
  } cases[] = {
      {"click", {{'d', 5, 5}, {'u', 5, 5}}, 1, 1},
      {"release outside", {{'d', 5, 5}, {'m', 200, 5}, {'u', 200, 5}}, 0, 0},
      {"double click", {{'d', 5, 5}, {'u', 5, 5}, {'d', 5, 5}, {'c', 5, 5}, {'u', 5, 5}}, 2, 0},
      {"double click, Windows order", {{'d', 5, 5}, {'u', 5, 5}, {'c', 5, 5}, {'u', 5, 5}}, 2, 0},
      {"space", {{'s', 0, 0}}, 0, 1},
      {"space twice (auto-repeat)", {{'s', 0, 0}, {'s', 0, 0}}, 0, 0},
      {"space and release", {{'s', 0, 0}, {'r', 0, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    b->SetCheck(0);
    host->clicks.clear();
    checkAtClick.clear();
    for (const Step& s : c.steps) {
      switch (s.what) {
        case 'd': uitest::SendMouse(b, wxEVT_LEFT_DOWN, s.x, s.y); break;
        case 'u': uitest::SendMouse(b, wxEVT_LEFT_UP, s.x, s.y, false); break;
        case 'm': uitest::SendMouse(b, wxEVT_MOTION, s.x, s.y); break;
        case 'c': uitest::SendMouse(b, wxEVT_LEFT_DCLICK, s.x, s.y); break;
        case 's': uitest::SendKey(b, WXK_SPACE); break;
        case 'r': uitest::SendKey(b, WXK_SPACE, wxEVT_KEY_UP); break;
      }
    }
    EXPECT_EQ((int)host->clicks.size(), c.clicks) << c.name;
    EXPECT_EQ(b->GetCheck(), c.check) << c.name;
    EXPECT_FALSE(b->IsPressed()) << c.name;
    uitest::SendKey(b, WXK_SPACE, wxEVT_KEY_UP);
  }
  // The check is set before the parent sees the click.
  b->SetCheck(0);
  host->clicks.clear();
  checkAtClick.clear();
  uitest::SendMouse(b, wxEVT_LEFT_DOWN, 5, 5);
  uitest::SendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
  EXPECT_EQ(checkAtClick, std::vector<int>{1});
  // Disabled: nothing.
  b->Enable(false);
  uitest::SendMouse(b, wxEVT_LEFT_DOWN, 5, 5);
  uitest::SendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
  uitest::SendKey(b, WXK_SPACE);
  EXPECT_EQ(b->GetCheck(), 1);
  b->Enable(true);
  // Hover: on a move, off on leave.
  uitest::SendMouse(b, wxEVT_MOTION, 5, 5, false);
  EXPECT_TRUE(b->IsHovering());
  uitest::SendMouse(b, wxEVT_LEAVE_WINDOW, 500, 5, false);
  EXPECT_FALSE(b->IsHovering());
}

TEST_F(WidgetTest, SkinButtonPictures) {
  auto* b = new OpenSkin(host->panel, 806, wxPoint(10, 10), wxSize(103, 35), BS_OWNERDRAW);
  b->SetSkin(859, 861, 860, 0, 0, 0, 0, 0, 0);
  CBitmap normal, down, over;
  ASSERT_TRUE(normal.LoadBitmap(859));
  ASSERT_TRUE(down.LoadBitmap(861));
  ASSERT_TRUE(over.LoadBitmap(860));
  const int x = 3, y = 17;  // inside the plate, left of the caption
  EXPECT_EQ(DrawSkin(b, 0, 103, 35)->GetPixel(x, y), normal.GetPixel(x, y));
  EXPECT_EQ(DrawSkin(b, ODS_SELECTED, 103, 35)->GetPixel(x, y), down.GetPixel(x, y));
  // Disabled id 0: the normal bitmap.
  EXPECT_EQ(DrawSkin(b, ODS_DISABLED, 103, 35)->GetPixel(x, y), normal.GetPixel(x, y));
  b->SetCheck(1);
  EXPECT_EQ(DrawSkin(b, 0, 103, 35)->GetPixel(x, y), down.GetPixel(x, y));
  b->SetCheck(0);
  uitest::SendMouse(b, wxEVT_MOTION, 5, 5, false);
  EXPECT_EQ(DrawSkin(b, 0, 103, 35)->GetPixel(x, y), over.GetPixel(x, y));
  uitest::SendMouse(b, wxEVT_LEAVE_WINDOW, 500, 5, false);
  // Draw modes: 7 tiles, -1 draws at the own size (the rest untouched).
  AddTestBitmap(7010, 2, 2, [](int px, int py) { return RGB(px * 100, py * 100, 7); });
  b->SetSkin(7010, 7010, 0, 0, 0, 0, 7, 0, 0);
  EXPECT_EQ(b->GetDrawMode(), 2);
  auto tiled = DrawSkin(b, 0, 6, 5);
  EXPECT_EQ(tiled->GetPixel(4, 3), RGB(0, 100, 7));
  EXPECT_EQ(tiled->GetPixel(5, 4), RGB(100, 0, 7));
  b->SetSkin(7010, 7010, 0, 0, 0, 0, -1, 1, 0);
  EXPECT_EQ(b->GetDrawMode(), 0);
  EXPECT_EQ(b->GetBorder(), 1);
  b->SetSkin(7010, 7010, 0, 0, 0, 0, -1, 0, 0);
  auto own = DrawSkin(b, 0, 6, 5);
  EXPECT_EQ(own->GetPixel(1, 1), RGB(100, 100, 7));
  EXPECT_EQ(own->GetPixel(4, 3), Host::kGround);
  // Stretched (mode 1).
  b->SetSkin(7010, 7010, 0, 0, 0, 0, 1, 0, 0);
  auto stretched = DrawSkin(b, 0, 4, 4);
  EXPECT_EQ(stretched->GetPixel(3, 3), RGB(100, 100, 7));
  // No bitmaps at all: a button-face fill.
  b->SetSkin(0, 0);
  EXPECT_EQ(DrawSkin(b, 0, 6, 5)->GetPixel(2, 2), GetSysColor(COLOR_BTNFACE));
}

TEST_F(WidgetTest, SkinButtonMaskShapesHitsAndPaint) {
  // A 4 x 3 mask: non-black is the button.
  AddTestBitmap(7020, 4, 3, [](int x, int y) -> COLORREF {
    return (y == 0 && x >= 2) || (y == 2 && x == 3) ? RGB(255, 255, 255) : 0;
  });
  AddTestBitmap(7021, 4, 3, [](int, int) { return RGB(9, 9, 9); });
  AddTestBitmap(7022, 4, 3, [](int, int) -> COLORREF { return 0; });
  auto* b = new OpenSkin(host->panel, 900, wxPoint(10, 10), wxSize(50, 50), BS_OWNERDRAW);
  b->SetSkin(7021, 7021, 0, 0, 0, 7020, 0, 0, 0);
  EXPECT_EQ(b->GetSize(), wxSize(4, 3));  // draw mode 0 takes the mask's size
  EXPECT_TRUE(b->HitTestPoint(wxPoint(2, 0)));
  EXPECT_TRUE(b->HitTestPoint(wxPoint(3, 2)));
  EXPECT_FALSE(b->HitTestPoint(wxPoint(0, 0)));
  EXPECT_FALSE(b->HitTestPoint(wxPoint(1, 1)));
  auto picture = DrawSkin(b, 0, 4, 3);
  EXPECT_EQ(picture->GetPixel(3, 0), RGB(9, 9, 9));
  EXPECT_EQ(picture->GetPixel(0, 0), Host::kGround);
  // Stretched with the mask.
  b->SetSkin(7021, 7021, 0, 0, 0, 7020, 1, 0, 0);
  picture = DrawSkin(b, 0, 8, 6);
  EXPECT_EQ(picture->GetPixel(7, 0), RGB(9, 9, 9));
  EXPECT_EQ(picture->GetPixel(0, 5), Host::kGround);
  // A click outside the shape is not on the button.
  host->clicks.clear();
  uitest::SendMouse(b, wxEVT_LEFT_DOWN, 0, 0);
  uitest::SendMouse(b, wxEVT_LEFT_UP, 0, 0, false);
  EXPECT_TRUE(host->clicks.empty());
  // An empty mask: nothing is the button, nothing breaks.
  b->SetSkin(7021, 7021, 0, 0, 0, 7022, 0, 0, 0);
  EXPECT_FALSE(b->HitTestPoint(wxPoint(1, 1)));
  picture = DrawSkin(b, 0, 4, 3);
  EXPECT_EQ(picture->GetPixel(1, 1), Host::kGround);
}

TEST_F(WidgetTest, RadioGroupUncheckIsPostedInCreationOrder) {
  // Group: r0 (start), r1, r2 (hidden), r3 (disabled), r4; then g5 starts another.
  std::vector<CxSkinButton*> r;
  for (int i = 0; i < 6; ++i) {
    const UINT style = BS_AUTORADIOBUTTON | ((i == 0 || i == 5) ? WS_GROUP : 0);
    r.push_back(new CxSkinButton(host->panel, 300 + i, wxPoint(10 + 20 * i, 10), wxSize(15, 15), style));
  }
  for (auto* b : r) b->SetSkin(152, 153, 0, 0, 0, 0, 0, 0, 0);
  r[2]->Hide();
  r[3]->Enable(false);
  std::vector<int> order;
  for (auto* b : r) {
    b->Bind(wxEVT_WIN_MESSAGE, [&order, b](CWinMessageEvent& e) { order.push_back(b->GetId()); e.Skip(); },
            WM_SKINBUTTON_UNCHECK);
  }
  // A click on r1 checks it and posts the uncheck to the rest of its group ...
  uitest::SendMouse(r[1], wxEVT_LEFT_DOWN, 2, 2);
  uitest::SendMouse(r[1], wxEVT_LEFT_UP, 2, 2, false);
  EXPECT_EQ(r[1]->GetCheck(), 1);
  uitest::PumpPending();
  // ... forward from r1, wrapping: r4, r0; hidden r2, disabled r3 and g5 skipped.
  EXPECT_EQ(order, (std::vector<int>{304, 300}));
  // Checking again while checked still posts.
  order.clear();
  r[1]->SetCheck(1);
  uitest::PumpPending();
  EXPECT_EQ(order.size(), 2u);
  // The uncheck lands on a checked member.
  r[0]->SetCheck(1);
  uitest::PumpPending();
  EXPECT_EQ(r[1]->GetCheck(), 0);
  EXPECT_EQ(r[0]->GetCheck(), 1);
  EXPECT_EQ(r[5]->GetCheck(), 0);
}

// ---------------------------------------------------------------------------
// Magnifier

TEST(Zoom, SourceRectangles) {
  const wxSize screen(1280, 1024), client(374, 460);
  struct {
    wxPoint pointer;
    int zoom;
    wxRect expect;
  } cases[] = {
      {{640, 512}, 2, {640 - 93, 512 - 115, 187, 230}},
      {{0, 0}, 2, {0, 0, 187, 230}},                        // corner: held inside
      {{1279, 1023}, 2, {1280 - 187, 1024 - 230, 187, 230}},
      {{5000, -50}, 2, {1280 - 187, 0, 187, 230}},
      {{640, 512}, 0, {640 - 187, 512 - 230, 374, 460}},    // zoom below 1 acts as 1
      {{640, 512}, 1000, {640, 512, 1, 1}},                 // at least 1 x 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CZoomDlg::SourceRect(c.pointer, screen, client, c.zoom), c.expect)
        << c.pointer.x << "," << c.pointer.y << " zoom " << c.zoom;
  }
  // A source larger than the screen starts at 0.
  EXPECT_EQ(CZoomDlg::SourceRect({50, 50}, wxSize(100, 80), client, 1), wxRect(0, 0, 374, 460));
}

TEST(Zoom, EscapeAndCloseStopTheTimerAndHide) {
  RegisterSkinBitmaps();
  auto* zoom = new CZoomDlg();
  EXPECT_EQ(zoom->GetTitle(), "Zoom");
  EXPECT_TRUE(zoom->IsTimerRunning());
  ASSERT_TRUE(uitest::ShowAndWait(zoom));
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(zoom);
  zoom->GetEventHandler()->ProcessEvent(escape);
  uitest::PumpPending();
  EXPECT_FALSE(zoom->IsTimerRunning());
  EXPECT_FALSE(zoom->IsShown());
  delete zoom;
  auto* second = new CZoomDlg();
  ASSERT_TRUE(uitest::ShowAndWait(second));
  second->Close();  // vetoed: the window hides
  EXPECT_FALSE(second->IsShown()) << "at once";
  uitest::PumpPending();
  EXPECT_FALSE(second->IsTimerRunning());
  EXPECT_FALSE(second->IsShown());
  second->SetZoomFactor(0);
  second->UpdateZoom();  // no division by zero
  EXPECT_GE(second->GetLastSource().width, 1);
  second->Destroy();
  uitest::PumpPending();
}

// ---------------------------------------------------------------------------
// Skin list

TEST_F(WidgetTest, SkinListRowsAndHeader) {
  auto* list = new CSkinListCtrl(host->panel, 374, wxPoint(0, 0), wxSize(300, 120));
  list->InsertColumn(0, "Kind", LVCFMT_CENTER, 60);
  list->InsertColumn(1, "Name", LVCFMT_CENTER, 100);
  list->InsertItem(0, "A");
  list->SetItemText(0, 1, wxString::FromUTF8("상시 a very long name that cannot fit"));
  list->InsertItem(1, "B");
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(1, 0), "B");
  EXPECT_EQ(list->GetItemText(5, 0), "");
  EXPECT_FALSE(list->SetItemText(5, 0, "x"));
  CBitmap out;
  out.CreateBitmap(300, 120);
  CDC dc;
  dc.SelectObject(&out);
  list->RenderTo(dc, 300, 120);
  // Header ground and frame, row fills by selection, the empty area.
  EXPECT_EQ(out.GetPixel(5, 2), list->GetHeader().m_crBackground);
  // The header's frame, and each item's frame moved out by one pixel.
  EXPECT_EQ(out.GetPixel(200, 19), list->GetHeader().m_crBorder);
  EXPECT_EQ(out.GetPixel(59, 10), list->GetHeader().m_crBorder);
  EXPECT_EQ(out.GetPixel(250, 22), list->GetBkColor());
  EXPECT_EQ(out.GetPixel(250, 42), list->GetSelectedBkColor());
  EXPECT_EQ(out.GetPixel(250, 100), list->GetEmptyAreaColor());
  // Cells from x = 0: the grid lines at 59 and 159.
  EXPECT_EQ(out.GetPixel(59, 21), list->GetGridColor());
  EXPECT_EQ(out.GetPixel(159, 21), list->GetGridColor());
  // The selected row's text is in the selected text colour.
  int selectedText = 0;
  for (int y = 41; y < 59; ++y)
    for (int x = 0; x < 59; ++x) selectedText += GetRValue(out.GetPixel(x, y)) > 0xE0;
  EXPECT_GT(selectedText, 0);
  // A click selects that row only.
  uitest::SendMouse(list, wxEVT_LEFT_DOWN, 10, 25);
  EXPECT_EQ(list->GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), 0u);
  EXPECT_EQ(list->HitTestRow(wxPoint(10, 5)), -1);
}

namespace {

// A list with more rows and columns than fit: 30 rows, 4 columns 120 wide.
struct SkinListFixture : public WidgetTest {
  void SetUp() override {
    WidgetTest::SetUp();
    list = new CSkinListCtrl(host->panel, 374, wxPoint(0, 0), wxSize(300, 160));
    for (int c = 0; c < 4; ++c) list->InsertColumn(c, wxString::Format("C%d", c), LVCFMT_CENTER, 120);
    for (int i = 0; i < 30; ++i) {
      list->InsertItem(i, wxString::Format("%d", i));
      for (int c = 1; c < 4; ++c) list->SetItemText(i, c, wxString::Format("%d.%d", i, c));
    }
    view = list->GetViewSize();
    page = list->GetCountPerPage();
    maxTop = 30 - page;
    maxX = 480 - view.x;
  }
  void Wheel(int rotation, bool horizontal = false, bool shift = false) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.SetEventObject(list);
    e.m_wheelRotation = rotation;
    e.m_wheelDelta = 120;
    e.m_linesPerAction = 3;
    e.m_wheelAxis = horizontal ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
    e.SetShiftDown(shift);
    list->GetEventHandler()->ProcessEvent(e);
  }
  std::shared_ptr<CBitmap> Render() {
    auto out = std::make_shared<CBitmap>();
    out->CreateBitmap(view.x, view.y);
    CDC dc;
    dc.SelectObject(out.get());
    list->RenderTo(dc, view.x, view.y);
    return out;
  }
  // The pixel column of the line right of column c (header border and grid).
  int Divider(int c) const {
    int right = -list->GetScrollX();
    for (int i = 0; i <= c; ++i) right += list->GetColumnWidth(i);
    return right - 1;
  }
  CSkinListCtrl* list = nullptr;
  wxSize view;
  int page = 0, maxTop = 0, maxX = 0;
};

}  // namespace

TEST_F(SkinListFixture, BarsShowAndTakeRoomWhenRowsAndColumnsDoNotFit) {
  wxScrollBar* v = list->GetScrollBar(wxVERTICAL);
  wxScrollBar* h = list->GetScrollBar(wxHORIZONTAL);
  ASSERT_TRUE(v->IsShown());
  ASSERT_TRUE(h->IsShown());
  const wxSize client = list->GetClientSize();
  EXPECT_EQ(view, wxSize(client.x - v->GetSize().x, client.y - h->GetSize().y));
  EXPECT_EQ(page, (view.y - CSkinListCtrl::kHeaderHeight) / CSkinListCtrl::kRowHeight);
  ASSERT_GT(maxTop, 0);
  ASSERT_GT(maxX, 0);
  EXPECT_EQ(v->GetRange(), 30);
  EXPECT_EQ(v->GetThumbSize(), page);
  EXPECT_EQ(h->GetRange(), 480);
  EXPECT_EQ(h->GetThumbSize(), view.x);
  // Everything fits: no bars, the whole client area is the view.
  list->SetSize(600, 700);
  EXPECT_FALSE(v->IsShown());
  EXPECT_FALSE(h->IsShown());
  EXPECT_EQ(list->GetViewSize(), list->GetClientSize());
  // Narrower columns: only the vertical bar.
  list->SetSize(300, 160);
  for (int c = 0; c < 4; ++c) list->SetColumnWidth(c, 50);
  EXPECT_TRUE(v->IsShown());
  EXPECT_FALSE(h->IsShown());
  EXPECT_EQ(list->GetScrollX(), 0);
}

TEST_F(SkinListFixture, WheelKeysAndBarsReachTheLastRowAndColumn) {
  // The wheel: three rows a notch, stopping at the last page.
  Wheel(-120);
  EXPECT_EQ(list->GetTopIndex(), 3);
  Wheel(-60);  // half a notch waits for the other half
  EXPECT_EQ(list->GetTopIndex(), 3);
  Wheel(-60);
  EXPECT_EQ(list->GetTopIndex(), 6);
  for (int i = 0; i < 20; ++i) Wheel(-120);
  EXPECT_EQ(list->GetTopIndex(), maxTop);
  EXPECT_EQ(list->GetScrollBar(wxVERTICAL)->GetThumbPosition(), maxTop);
  for (int i = 0; i < 20; ++i) Wheel(120);
  EXPECT_EQ(list->GetTopIndex(), 0);
  // Sideways: the horizontal wheel, or Shift with the vertical one.
  for (int i = 0; i < 20; ++i) Wheel(120, true);
  EXPECT_EQ(list->GetScrollX(), maxX);
  Wheel(120, false, true);
  EXPECT_EQ(list->GetScrollX(), maxX - 3 * CSkinListCtrl::kLineStepX);
  for (int i = 0; i < 20; ++i) Wheel(120, false, true);
  EXPECT_EQ(list->GetScrollX(), 0);

  // Keys: the selection moves and the view follows it.
  struct Case {
    int key, focus, top;
  } keys[] = {
      {WXK_DOWN, 0, 0},
      {WXK_PAGEDOWN, page - 1, 0},        // the last row shown
      {WXK_PAGEDOWN, 2 * page - 2, page - 1},  // then a page on
      {WXK_END, 29, maxTop},
      {WXK_DOWN, 29, maxTop},
      {WXK_PAGEUP, maxTop, maxTop},       // the first row shown
      {WXK_UP, maxTop - 1, maxTop - 1},
      {WXK_HOME, 0, 0},
      {WXK_UP, 0, 0},
  };
  for (const Case& k : keys) {
    uitest::SendKey(list, k.key);
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(list->GetItemState(i, LVIS_SELECTED), i == k.focus ? LVIS_SELECTED : 0u)
          << "key " << k.key << " row " << i;
    }
    EXPECT_EQ(list->GetTopIndex(), k.top) << "key " << k.key;
  }
  for (int i = 0; i < 60; ++i) uitest::SendKey(list, WXK_RIGHT);
  EXPECT_EQ(list->GetScrollX(), maxX);
  uitest::SendKey(list, WXK_LEFT);
  EXPECT_EQ(list->GetScrollX(), maxX - CSkinListCtrl::kLineStepX);

  // The bars: a moved thumb moves the view.
  wxScrollBar* v = list->GetScrollBar(wxVERTICAL);
  v->SetThumbPosition(maxTop);
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, v->GetId(), maxTop, wxVERTICAL);
  track.SetEventObject(v);
  v->GetEventHandler()->ProcessEvent(track);
  EXPECT_EQ(list->GetTopIndex(), maxTop);
  wxScrollBar* h = list->GetScrollBar(wxHORIZONTAL);
  h->SetThumbPosition(0);
  wxScrollEvent left(wxEVT_SCROLL_THUMBRELEASE, h->GetId(), 0, wxHORIZONTAL);
  left.SetEventObject(h);
  h->GetEventHandler()->ProcessEvent(left);
  EXPECT_EQ(list->GetScrollX(), 0);
  EXPECT_EQ(list->GetTopIndex(), maxTop);
  // A click selects the row under the pointer, counted from the top row shown.
  uitest::SendMouse(list, wxEVT_LEFT_DOWN, 10, CSkinListCtrl::kHeaderHeight + 5);
  EXPECT_EQ(list->GetItemState(maxTop, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(list->HitTestRow(wxPoint(10, CSkinListCtrl::kHeaderHeight + 20 * (page - 1) + 5)), 29);

  // Fewer rows: the view keeps within the range.
  list->DeleteAllItems();
  EXPECT_EQ(list->GetTopIndex(), 0);
  EXPECT_FALSE(v->IsShown());
  uitest::SendKey(list, WXK_END);
  Wheel(-120);
}

TEST_F(SkinListFixture, HeaderAndCellsFollowTheHorizontalScroll) {
  list->SetItemState(29, LVIS_SELECTED, LVIS_SELECTED);
  for (int i = 0; i < 20; ++i) Wheel(-120);
  for (int i = 0; i < 60; ++i) uitest::SendKey(list, WXK_RIGHT);
  ASSERT_EQ(list->GetScrollX(), maxX);
  auto picture = Render();
  const COLORREF border = list->GetHeader().m_crBorder;
  // The last column's right line is the view's last pixel column; the
  // others sit one column width apart to its left, in the header and in
  // every row alike.
  EXPECT_EQ(Divider(3), view.x - 1);
  for (int c = 0; c < 4; ++c) {
    const int x = Divider(c);
    if (x < 0) continue;
    EXPECT_EQ(picture->GetPixel(x, 10), border) << "column " << c;
    EXPECT_EQ(picture->GetPixel(x, CSkinListCtrl::kHeaderHeight + 10), list->GetGridColor())
        << "column " << c;
    EXPECT_NE(picture->GetPixel(x - 30, CSkinListCtrl::kHeaderHeight + 10), list->GetGridColor());
  }
  // The last row is the bottom one shown, in its selected colour.
  const int lastTop = CSkinListCtrl::kHeaderHeight + (page - 1) * CSkinListCtrl::kRowHeight;
  EXPECT_EQ(picture->GetPixel(view.x - 5, lastTop + 3), list->GetSelectedBkColor());
  EXPECT_EQ(picture->GetPixel(view.x - 5, lastTop - 3), list->GetBkColor());
  // The last cell's text is drawn there, in the selected text colour.
  int ink = 0;
  for (int y = lastTop + 1; y < lastTop + CSkinListCtrl::kRowHeight - 1; ++y)
    for (int x = Divider(2) + 1; x < view.x - 1; ++x)
      ink += picture->GetPixel(x, y) != list->GetSelectedBkColor();
  EXPECT_GT(ink, 10);
  // Scrolled back, column 0's line is at its width again.
  for (int i = 0; i < 60; ++i) uitest::SendKey(list, WXK_LEFT);
  picture = Render();
  EXPECT_EQ(picture->GetPixel(119, 10), border);
  EXPECT_EQ(picture->GetPixel(119, CSkinListCtrl::kHeaderHeight + 10), list->GetGridColor());
}

TEST_F(SkinListFixture, DividerDragResizesAColumn) {
  // Grab column 0's divider one pixel left of it: the width follows the pointer.
  const int y = CSkinListCtrl::kHeaderHeight / 2;
  EXPECT_EQ(list->HitTestDivider(wxPoint(119, y)), 0);
  EXPECT_EQ(list->HitTestDivider(wxPoint(119, CSkinListCtrl::kHeaderHeight + 5)), -1);
  EXPECT_EQ(list->HitTestDivider(wxPoint(60, y)), -1);
  uitest::SendMouse(list, wxEVT_LEFT_DOWN, 119, y);
  EXPECT_TRUE(list->IsResizing());
  uitest::SendMouse(list, wxEVT_MOTION, 149, y);
  EXPECT_EQ(list->GetColumnWidth(0), 150);
  EXPECT_EQ(list->GetScrollBar(wxHORIZONTAL)->GetRange(), 510);
  uitest::SendMouse(list, wxEVT_MOTION, -50, y);
  EXPECT_EQ(list->GetColumnWidth(0), 0);
  uitest::SendMouse(list, wxEVT_LEFT_UP, -50, y, false);
  EXPECT_FALSE(list->IsResizing());
  EXPECT_FALSE(list->HasCapture());
  uitest::SendMouse(list, wxEVT_MOTION, 100, y, false);
  EXPECT_EQ(list->GetColumnWidth(0), 0);
  // Column 0 is hidden, its divider at 0; with column 1 hidden too the two
  // dividers coincide: left of them the earlier column is grabbed, right of
  // them the later, so each can be pulled open again.
  EXPECT_EQ(list->HitTestDivider(wxPoint(2, y)), 0);
  EXPECT_EQ(list->HitTestDivider(wxPoint(119, y)), 1);
  list->SetColumnWidth(1, 0);
  EXPECT_EQ(list->HitTestDivider(wxPoint(-1, y)), 0);
  EXPECT_EQ(list->HitTestDivider(wxPoint(0, y)), 0);
  EXPECT_EQ(list->HitTestDivider(wxPoint(1, y)), 1);
  list->SetColumnWidth(0, 120);
  list->SetColumnWidth(1, 120);
  // Scrolled: the dividers move with the header.
  for (int i = 0; i < 60; ++i) uitest::SendKey(list, WXK_RIGHT);
  const int d2 = Divider(2);
  EXPECT_EQ(list->HitTestDivider(wxPoint(d2, y)), 2);
  uitest::SendMouse(list, wxEVT_LEFT_DOWN, d2, y);
  uitest::SendMouse(list, wxEVT_MOTION, d2 - 40, y);
  uitest::SendMouse(list, wxEVT_LEFT_UP, d2 - 40, y, false);
  EXPECT_EQ(list->GetColumnWidth(2), 80);
  // The range shrank under the view: it keeps to the new end.
  EXPECT_EQ(list->GetScrollX(), 440 - view.x);
  // A lost capture ends the drag with the width reached.
  uitest::SendMouse(list, wxEVT_LEFT_DOWN, Divider(2), y);
  uitest::SendMouse(list, wxEVT_MOTION, Divider(2) + 10, y);
  uitest::SendCaptureLost(list);
  EXPECT_FALSE(list->IsResizing());
  EXPECT_EQ(list->GetColumnWidth(2), 90);
  uitest::SendMouse(list, wxEVT_MOTION, Divider(2) + 30, y, false);
  EXPECT_EQ(list->GetColumnWidth(2), 90);
}

TEST_F(SkinListFixture, HeaderTextInsetIsTwoSpacesOfItsFont) {
  // Left-aligned titles start two space widths right of the item's left line.
  CSkinHeadCtrl& header = list->GetHeader();
  header.m_nFormat = DT_LEFT;
  header.m_nFontHeight = 40;
  CDC probe;
  probe.SetFont(FontSpec{"돋움", 40, 400});
  const int space = probe.GetTextExtent(" ").cx;
  ASSERT_GT(space, 0);
  ASSERT_NE(space, 40 / 4);  // the case where a quarter of the height differs
  std::vector<CSkinHeadCtrl::Column> columns{{"W", LVCFMT_LEFT, 200}};
  auto draw = [&](CBitmap& out, bool header) {
    out.CreateBitmap(200, 60);
    CDC dc;
    dc.SelectObject(&out);
    dc.FillSolidRect(RECT{0, 0, 200, 60}, list->GetHeader().m_crBackground);
    if (header) {
      list->GetHeader().Paint(dc, RECT{0, 0, 200, 60}, columns);
    } else {
      dc.SetTextColor(list->GetHeader().m_crText);
      dc.SetBkMode(TRANSPARENT);
      dc.SetFont(FontSpec{"돋움", 40, 400});
      // The item's rectangle starts one pixel left and up of the header's.
      dc.DrawText("W", RECT{-1 + 2 * space, -1 + 2, 200 - 2 * space, 60},
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
  };
  CBitmap painted, expected;
  draw(painted, true);
  draw(expected, false);
  int ink = 0, differ = 0;
  for (int y = 2; y < 58; ++y)
    for (int x = 2; x < 150; ++x) {
      ink += expected.GetPixel(x, y) != header.m_crBackground;
      differ += painted.GetPixel(x, y) != expected.GetPixel(x, y);
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(differ, 0);
}

TEST_F(WidgetTest, SliderTabIsNotAMove) {
  // Tab goes on to the dialog's navigation (screen_test checks the focus moves).
  auto* s = MakeSlider(host, 363, 851, 852, 0, 99);
  Take();
  uitest::SendKey(s, WXK_TAB);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(s->GetPos(), 0);
}

TEST_F(WidgetTest, ZeroSizedWidgetsDrawNothingAndDoNotBreak) {
  auto* slider = new CBitmapSlider(host, 1, wxPoint(0, 0), wxSize(0, 0));
  slider->SetPos(5);
  CBitmap out;
  out.CreateBitmap(4, 4);
  CDC dc;
  dc.SelectObject(&out);
  slider->RenderTo(dc);
  uitest::SendKey(slider, WXK_END);
  uitest::SendMouse(slider, wxEVT_LEFT_DOWN, 0, 0);
  uitest::SendMouse(slider, wxEVT_LEFT_UP, 0, 0, false);
  auto* graph = new CGraphStatic(host->panel, 2, wxPoint(0, 0), wxSize(0, 0));
  GraphLine* line = graph->AddLine(RGB(1, 2, 3), 2);
  graph->AddValue(line, 7);
  graph->SetRange(10, 5);
  graph->Redraw();
  EXPECT_FALSE(graph->GetMemoryBitmap().IsLoaded());
  auto* skin = new OpenSkin(host->panel, 3, wxPoint(0, 0), wxSize(0, 0), BS_OWNERDRAW);
  skin->SetSkin(859, 861);
  DrawSkin(skin, 0, 1, 1);
  auto* list = new CSkinListCtrl(host->panel, 4, wxPoint(0, 0), wxSize(0, 0));
  list->InsertItem(0, "x");
  uitest::RepaintNow(host);
  SUCCEED();
}

