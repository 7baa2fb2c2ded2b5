#include "dialogloop.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>

#include <memory>

namespace {

// What the dialog's handlers reach; cleared when the loop is over, so handlers
// left bound on the dialog do nothing afterwards.
struct tLoopRef {
  wxGUIEventLoop* loop = nullptr;
};

void EndLoop(const std::shared_ptr<tLoopRef>& ref) {
  if (ref->loop && ref->loop->IsRunning()) ref->loop->Exit(0);
}

}  // namespace

void RunDialogLoop(wxDialog& dlg) {
  wxGUIEventLoop loop;
  auto ref = std::make_shared<tLoopRef>();
  ref->loop = &loop;
  dlg.Bind(wxEVT_SHOW, [ref](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) EndLoop(ref);
  });
  dlg.Bind(wxEVT_DESTROY, [ref](wxWindowDestroyEvent& event) {
    event.Skip();
    EndLoop(ref);
  });
  dlg.Show();
  if (dlg.IsShown()) loop.Run();
  ref->loop = nullptr;  // dlg may be gone here: not touched again
}
