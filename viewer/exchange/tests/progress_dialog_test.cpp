// The progress dialog on a real window: effects posted from another thread
// reach the gauges, the text, the main window's caption and the message box;
// a click on Cancel hides it and cancels the export.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <thread>

#include "exportdriver.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "progressdlg.h"

namespace {

// String loader for the dialog. It maps each id to "text <id>", so the message box checks can see
// which ids were looked up: 1222 becomes "text 1222".
wxString Text(int id) { return wxString::Format("text %d", id); }

// Owns a main frame and a progress dialog parented to it. The dialog is moved to x 500 so that it
// clears the frame, which spans x 20..420.
struct Window {
  Window() {
    frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(400, 300));
    dialog = new CProgressDlg();
    dialog->Create(frame);
    dialog->SetStringLoader(Text);
    dialog->Move(500, 100);
  }
  // Destroy only schedules deletion. Pumping afterwards lets both windows go before the next test
  // makes new ones.
  ~Window() {
    dialog->Destroy();
    frame->Destroy();
    uitest::PumpPending();
  }
  wxFrame* frame;
  CProgressDlg* dialog;
};

// Fields that are not given stay zero or empty.
tExportEvent Event(int kind, int value = 0, const std::string& text = "", int value2 = 0) {
  tExportEvent e;
  e.nKind = kind;
  e.nValue = value;
  e.nValue2 = value2;
  e.strText = text;
  return e;
}

TEST(ProgressDialog, EffectsPostedFromTheExportThreadReachTheWindows) {
  Window w;
  EXPECT_TRUE(w.dialog->IsActive());
  EXPECT_EQ(w.dialog->GetTitle(), "File Download");
  w.dialog->SetButtonText(wxString::FromUTF8("취소"));
  // The events are posted from another thread, which is joined before any pumping. Their effects
  // can only show up once the UI loop runs.
  std::thread worker([&] {
    for (const auto& e : {Event(EXPORT_EV_PROGRESS_ARM, 3), Event(EXPORT_EV_PROGRESS_SHOW),
                          Event(EXPORT_EV_CAPTION, 0, "Make File 001/003 [N_20230101_120000_F.mp4]"),
                          Event(EXPORT_EV_PROGRESS_TEXT, 0, "N_20230101_120000_F.mp4 (CH2)"),
                          Event(EXPORT_EV_FILES_POS, 2), Event(EXPORT_EV_FILE_RANGE, 100),
                          Event(EXPORT_EV_FILE_POS, 40)})
      w.dialog->PostExportEvent(e);
  });
  worker.join();
  // Waits on the effect of the last event posted. The earlier events' effects are checked after
  // it, in post order.
  ASSERT_TRUE(uitest::PumpUntil([&] { return w.dialog->IsShown() && w.dialog->GetFileBar()->GetValue() == 40; }));
  EXPECT_EQ(w.dialog->GetFilesBar()->GetRange(), 3);
  EXPECT_EQ(w.dialog->GetFilesBar()->GetValue(), 2);
  EXPECT_EQ(w.dialog->GetFileBar()->GetRange(), 100);
  EXPECT_EQ(w.dialog->GetInfoText()->GetLabel(), "N_20230101_120000_F.mp4 (CH2)");
  EXPECT_EQ(w.frame->GetLabel(), "Make File 001/003 [N_20230101_120000_F.mp4]");
  // The dialog must be on screen before its client area is captured. The PNG is only written out;
  // nothing compares it.
  ASSERT_TRUE(uitest::ShowAndWait(w.dialog));
  wxImage shot = uitest::CaptureClient(w.dialog);
  ASSERT_TRUE(shot.IsOk());
  shot.SaveFile(std::string(VANTEL_TEST_WORKDIR) + "/progress.png", wxBITMAP_TYPE_PNG);

  // The failure box is owned by the main window and shows the stop icon.
  uiseam::ClearCalls();
  // nValue 1222 is looked up as the message text and nValue2 1108 as the caption.
  std::thread failing([&] { w.dialog->PostExportEvent(Event(EXPORT_EV_MESSAGE, 1222, "", 1108)); });
  failing.join();
  // ClearCalls above leaves this event's box as the only recorded call.
  ASSERT_TRUE(uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }));
  auto calls = uiseam::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parent, w.frame);
  EXPECT_EQ(calls[0].text, "text 1222");
  EXPECT_EQ(calls[0].caption, "text 1108");
  EXPECT_EQ(calls[0].style, MB_ICONSTOP);

  w.dialog->PostExportEvent(Event(EXPORT_EV_PROGRESS_HIDE));
  ASSERT_TRUE(uitest::PumpUntil([&] { return !w.dialog->IsShown(); }));
}

TEST(ProgressDialog, CancelClickHidesAndCancelsTheExport) {
  Window w;
  int cancels = 0;
  w.dialog->SetCancelHandler([&] { ++cancels; });
  ASSERT_TRUE(uitest::ShowAndWait(w.dialog));
  // Found by the control id, so the click below lands on the real button.
  wxWindow* button = w.dialog->FindWindow(IDC_PROGRESS_CANCEL);
  ASSERT_NE(button, nullptr);
  wxUIActionSimulator input;
  // Moves the pointer to the button's centre in screen coordinates. Pumping before the click lets
  // the move be processed first.
  input.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
  uitest::PumpPending();
  input.MouseClick();
  ASSERT_TRUE(uitest::PumpUntil([&] { return !w.dialog->IsShown(); }));
  // One click runs the cancel handler exactly once and leaves the dialog inactive.
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(w.dialog->IsActive());
  // Arming again makes it active.
  w.dialog->PostExportEvent(Event(EXPORT_EV_PROGRESS_ARM, 1));
  // The arm event goes through the queue, so IsActive changes only after pumping.
  ASSERT_TRUE(uitest::PumpUntil([&] { return w.dialog->IsActive(); }));
}

// Answers pushed to the seam are used in order. A refused answer makes BrowseFolderDialog return
// an empty string.
TEST(ProgressDialog, FolderDialogGoesThroughTheToolkitSeam) {
  Window w;
  uiseam::ClearCalls();
  uiseam::PushFileDialogAnswer(true, "/tmp/exports");
  EXPECT_EQ(BrowseFolderDialog(w.frame, wxString::FromUTF8("저장 폴더 지정")), "/tmp/exports");
  uiseam::PushFileDialogAnswer(false);
  EXPECT_EQ(BrowseFolderDialog(w.frame, wxString::FromUTF8("저장 폴더 지정")), "");
  // Both calls are recorded, but only the first one's kind, title and parent are checked.
  auto calls = uiseam::FileDialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].request.kind, FILEDLG_FOLDER);
  EXPECT_EQ(calls[0].request.title, wxString::FromUTF8("저장 폴더 지정"));
  EXPECT_EQ(calls[0].parent, w.frame);
}

}  // namespace
