// The main dialog's own event loop: it ends with the dialog's close path, and
// the program's other windows keep taking input while it runs (wx's
// ShowModal would grab it on GTK).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>

#include "dialogloop.h"

namespace {

// A dialog whose EndDialog the test may call, as a dialog's own handlers do.
class TestDialog : public wxDialog {
 public:
  TestDialog() : wxDialog(nullptr, wxID_ANY, "loop", wxDefaultPosition, wxSize(300, 200)) {}
  using wxDialog::EndDialog;
};

// Calls step every 20 ms inside the running loop until it returns true; after
// about ten seconds it gives up and ends the dialog, failing the test.
void RunSteps(TestDialog& dlg, std::function<bool()> step) {
  wxTimer timer;
  int ticks = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (step()) {
      timer.Stop();
    } else if (++ticks > 500) {
      timer.Stop();
      ADD_FAILURE() << "the steps did not finish";
      dlg.EndDialog(wxID_CANCEL);
    }
  });
  timer.Start(20);
  RunDialogLoop(dlg);
  timer.Stop();
}

TEST(DialogLoop, OtherWindowsTakeClicksWhileItRuns) {
  // Apart from the dialog, which the X server places at 0, 0 (no window manager).
  wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(500, 300), wxSize(300, 200));
  wxButton* button = new wxButton(other, wxID_ANY, "Press", wxPoint(20, 20), wxSize(120, 40));
  int presses = 0;
  button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++presses; });
  other->Show();

  TestDialog dlg;
  int tick = 0;
  RunSteps(dlg, [&] {
    if (presses > 0) {
      dlg.EndDialog(wxID_OK);
      return true;
    }
    // A click that came before the window was mapped is lost: click again now and then.
    if (dlg.IsShownOnScreen() && button->IsShownOnScreen() && ++tick % 25 == 1) {
      wxUIActionSimulator sim;
      sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(60, 20));
      sim.MouseClick();
    }
    return false;
  });
  EXPECT_GE(presses, 1);
  EXPECT_FALSE(dlg.IsShown());
  other->Destroy();
}

TEST(DialogLoop, EndsWithTheClosePath) {
  const struct {
    const char* what;
    void (*close)(TestDialog&);
  } cases[] = {
      {"close request", [](TestDialog& d) { d.Close(); }},
      {"EndDialog", [](TestDialog& d) { d.EndDialog(wxID_CANCEL); }},
      {"hidden", [](TestDialog& d) { d.Hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDialog dlg;
    RunSteps(dlg, [&] {
      if (!dlg.IsShownOnScreen()) return false;
      c.close(dlg);
      return true;
    });
    EXPECT_FALSE(dlg.IsShown());
  }
}

TEST(DialogLoop, EndsWhenTheDialogIsDestroyed) {
  wxDialog* dlg = new wxDialog(nullptr, wxID_ANY, "loop", wxPoint(600, 0), wxSize(300, 200));
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dlg && dlg->IsShownOnScreen()) {
      dlg->Destroy();
      dlg = nullptr;
      timer.Stop();
    }
  });
  timer.Start(20);
  RunDialogLoop(*dlg);
  timer.Stop();
  EXPECT_EQ(nullptr, dlg);
}

}  // namespace
