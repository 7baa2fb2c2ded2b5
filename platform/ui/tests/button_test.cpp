// Button base on real windows: state tables driven by synthesized wx events,
// and the paint path (background beneath + DrawItem + one bitmap).
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "platform/uitest.h"
#include "platform/uiwidget.h"

namespace {

// A button that paints its state as a colour and counts its draws.
class TestButton : public CButtonBase {
 public:
  using CButtonBase::CButtonBase;
  std::vector<UINT> drawnStates;
  std::vector<RECT> shape;
  bool shaped = false;

 protected:
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    drawnStates.push_back(dis->itemState);
    EXPECT_EQ(dis->hwndItem, this);
    const COLORREF c = (dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255);
    dis->hDC->FillSolidRect(RECT{0, 0, 10, dis->rcItem.bottom}, c);
  }
  const std::vector<RECT>* GetShapeRuns() const override { return shaped ? &shape : nullptr; }
};

// A frame that answers the transparency interface with a green background.
class GreenFrame : public wxFrame, public ITransparentParent {
 public:
  GreenFrame() : wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(50, 50), wxSize(300, 200)) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
  }
  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override {
    asked.push_back(rect);
    dc.FillSolidRect(RECT{0, 0, rect.width, rect.height}, RGB(0, 200, 0));
  }
  std::vector<int> clicks;
  std::vector<wxRect> asked;
};

struct Fixture : public ::testing::Test {
  void SetUp() override {
    frame = new GreenFrame();
    // A frame stretches a sole child over itself: the button sits on a panel,
    // which the background request looks through.
    auto* panel = new wxPanel(frame);
    button = new TestButton(panel, 501, wxPoint(20, 30), wxSize(40, 20));
    ASSERT_TRUE(uitest::ShowAndWait(frame));
  }
  void TearDown() override {
    frame->Destroy();
    uitest::PumpPending();
  }
  GreenFrame* frame = nullptr;
  TestButton* button = nullptr;
};

}  // namespace

// Each row: a sequence of inputs and the clicks and pushed look after it.
TEST_F(Fixture, MouseSequences) {
  struct Step {
    char what;  // d down, u up, m move, c double click, l capture lost
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int clicks;
    bool pushedAfter;
  };
  const std::vector<Case> cases = {
      {"press and release inside", {{'d', 5, 5}, {'u', 6, 6}}, 1, false},
      {"release outside", {{'d', 5, 5}, {'m', 80, 5}, {'u', 80, 5}}, 0, false},
      {"out and back in", {{'d', 5, 5}, {'m', -3, 5}, {'m', 5, 5}, {'u', 5, 5}}, 1, false},
      {"held", {{'d', 5, 5}}, 0, true},
      {"held outside", {{'d', 5, 5}, {'m', 5, 40}}, 0, false},
      {"capture lost", {{'d', 5, 5}, {'l', 0, 0}, {'u', 5, 5}}, 0, false},
      {"double click, GTK order", {{'d', 5, 5}, {'u', 5, 5}, {'d', 5, 5}, {'c', 5, 5}, {'u', 5, 5}}, 2, false},
      {"double click, Windows order", {{'d', 5, 5}, {'u', 5, 5}, {'c', 5, 5}, {'u', 5, 5}}, 2, false},
      {"release without press", {{'u', 5, 5}}, 0, false},
  };
  for (const Case& c : cases) {
    frame->clicks.clear();
    for (const Step& s : c.steps) {
      switch (s.what) {
        case 'd': uitest::SendMouse(button, wxEVT_LEFT_DOWN, s.x, s.y, true); break;
        case 'u': uitest::SendMouse(button, wxEVT_LEFT_UP, s.x, s.y, false); break;
        case 'm': uitest::SendMouse(button, wxEVT_MOTION, s.x, s.y, true); break;
        case 'c': uitest::SendMouse(button, wxEVT_LEFT_DCLICK, s.x, s.y, true); break;
        case 'l': uitest::SendCaptureLost(button); break;
      }
    }
    EXPECT_EQ((int)frame->clicks.size(), c.clicks) << c.name;
    if (!frame->clicks.empty()) {
      EXPECT_EQ(frame->clicks[0], 501) << c.name;
    }
    EXPECT_EQ(button->GetPushed(), c.pushedAfter) << c.name;
    // Leave nothing held for the next row.
    uitest::SendMouse(button, wxEVT_LEFT_UP, 100, 100, false);
    EXPECT_FALSE(button->HasCapture()) << c.name;
  }
}

TEST_F(Fixture, SpaceFocusAndDisabled) {
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_DOWN);
  EXPECT_TRUE(button->GetPushed());
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_DOWN);  // auto-repeat
  EXPECT_TRUE(frame->clicks.empty());
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_UP);
  EXPECT_EQ(frame->clicks.size(), 1u);
  EXPECT_FALSE(button->GetPushed());
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_UP);  // no press before: nothing
  EXPECT_EQ(frame->clicks.size(), 1u);

  button->Enable(false);
  uitest::SendMouse(button, wxEVT_LEFT_DOWN, 5, 5, true);
  uitest::SendMouse(button, wxEVT_LEFT_UP, 5, 5, false);
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_DOWN);
  uitest::SendKey(button, WXK_SPACE, wxEVT_KEY_UP);
  EXPECT_EQ(frame->clicks.size(), 1u);
  EXPECT_TRUE(button->GetItemState() & ODS_DISABLED);
  button->Enable(true);

  // Disabling in the middle of a press ends it.
  uitest::SendMouse(button, wxEVT_LEFT_DOWN, 5, 5, true);
  EXPECT_TRUE(button->HasCapture());
  button->Enable(false);
  EXPECT_FALSE(button->HasCapture());
  EXPECT_FALSE(button->GetPushed());
  button->Enable(true);
}

TEST_F(Fixture, PaintComposesOnTheParentsBackground) {
  button->drawnStates.clear();
  frame->asked.clear();
  uitest::RepaintNow(button);
  ASSERT_TRUE(uitest::PumpUntil([&] { return !button->drawnStates.empty(); }));
  ASSERT_FALSE(frame->asked.empty());
  EXPECT_EQ(frame->asked.back(), wxRect(20, 30, 40, 20));
  wxImage shot = uitest::CaptureClient(button);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(shot.GetBlue(2, 2), 255);  // DrawItem's part
  EXPECT_EQ(shot.GetGreen(30, 10), 200);  // the background beneath
  EXPECT_EQ(shot.GetRed(30, 10), 0);

  // With a shape, only its pixels come from DrawItem.
  button->shaped = true;
  button->shape = {RECT{0, 0, 5, 1}, RECT{2, 5, 40, 6}};
  EXPECT_TRUE(button->HitTestPoint(wxPoint(4, 0)));
  EXPECT_FALSE(button->HitTestPoint(wxPoint(5, 0)));
  EXPECT_FALSE(button->HitTestPoint(wxPoint(2, 2)));
  uitest::RepaintNow(button);
  shot = uitest::CaptureClient(button);
  EXPECT_EQ(shot.GetBlue(0, 0), 255);
  EXPECT_EQ(shot.GetGreen(2, 2), 200);
  EXPECT_EQ(shot.GetBlue(3, 5), 255);
  // A press outside the shape is not over the button.
  frame->clicks.clear();
  uitest::SendMouse(button, wxEVT_LEFT_DOWN, 2, 2, true);
  uitest::SendMouse(button, wxEVT_LEFT_UP, 2, 2, false);
  EXPECT_TRUE(frame->clicks.empty());
  button->shaped = false;
}

TEST(ButtonBase, ComposesOnBlackWithoutAnAnswer) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "plain", wxPoint(60, 60), wxSize(200, 100));
  frame->SetBackgroundColour(*wxWHITE);
  auto* button = new TestButton(new wxPanel(frame), 7, wxPoint(10, 10), wxSize(30, 20));
  ASSERT_TRUE(uitest::ShowAndWait(frame));
  uitest::RepaintNow(button);
  wxImage shot = uitest::CaptureClient(button);
  EXPECT_EQ(shot.GetRed(20, 10), 0);
  EXPECT_EQ(shot.GetGreen(20, 10), 0);
  EXPECT_EQ(shot.GetBlue(20, 10), 0);
  frame->Destroy();
  uitest::PumpPending();
}
