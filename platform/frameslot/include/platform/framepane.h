// A wx window that shows a frame slot: it keeps the slot's size and
// visibility up to date and paints the slot's canvas on the window thread.
#pragma once

#include <wx/window.h>

#include "platform/frameslot.h"

typedef struct _cairo cairo_t;

class CFramePane : public wxWindow {
 public:
  CFramePane(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, HWND slot = nullptr);
  ~CFramePane() override;

  // The handle to give the engine.
  const HWND& GetSlot() const { return m_slot; }
  // Reads the pane's effective visibility (its parents included) into the
  // slot; the owner calls it after showing or hiding a parent.
  void UpdateVisibility();
  bool Show(bool show = true) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnShow(wxShowEvent& event);
  bool PaintCanvas(cairo_t* cr);

  HWND m_slot;
  bool m_bFramePainted = false;
};
