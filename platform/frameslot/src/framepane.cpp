#include "platform/framepane.h"

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>

#include "platform/trace.h"

CFramePane::CFramePane(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       HWND slot)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE),
      m_slot(slot ? slot : std::make_shared<CFrameSlot>()) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CFramePane::OnPaint, this);
  Bind(wxEVT_SIZE, &CFramePane::OnSize, this);
  Bind(wxEVT_SHOW, &CFramePane::OnShow, this);
  // Showing or hiding a parent sends the pane nothing: look again when idle.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    UpdateVisibility();
    event.Skip();
  });
  const wxSize client = GetClientSize();
  m_slot->SetClientSize(client.x, client.y);
  // Posting is safe from any thread; pending events die with the pane. The
  // posted refresh takes the pending flag itself: a refresh that brings no
  // paint (the pane not yet mapped) must not leave later draws unasked.
  m_slot->SetRepaintHandler([this] {
    CallAfter([this] {
      m_slot->TakeRepaint();
      Refresh(false);
    });
  });
  UpdateVisibility();
}

CFramePane::~CFramePane() {
  // Draws from now on land in the canvas only.
  m_slot->SetRepaintHandler(nullptr);
  m_slot->SetVisible(false);
}

void CFramePane::UpdateVisibility() { m_slot->SetVisible(IsShownOnScreen()); }

bool CFramePane::Show(bool show) {
  const bool changed = wxWindow::Show(show);
  UpdateVisibility();
  return changed;
}

void CFramePane::OnShow(wxShowEvent& event) {
  UpdateVisibility();
  event.Skip();
}

void CFramePane::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  m_slot->SetClientSize(client.x, client.y);
  UpdateVisibility();
  Refresh(false);
  event.Skip();
}

// The canvas holds the display's pixels: a paint copies it straight to the
// screen, under the canvas lock so that no draw changes it half-way.
bool CFramePane::PaintCanvas(cairo_t* cr) {
  CFrameSlot::Canvas canvas(*m_slot);
  const int w = canvas.Width(), h = canvas.Height();
  if (!cr || w <= 0 || h <= 0) return false;
  cairo_surface_t* picture =
      cairo_image_surface_create_for_data(canvas.Data(), CAIRO_FORMAT_RGB24, w, h, canvas.Stride());
  const bool made = cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
  if (made) {
    cairo_save(cr);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Nothing may read the canvas through the picture once the lock is gone.
  cairo_surface_finish(picture);
  cairo_surface_destroy(picture);
  return made;
}

void CFramePane::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  UpdateVisibility();
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
  if (PaintCanvas(cr)) {
    // The mark the start-up measurements wait for: the engine's first picture on screen.
    if (!m_bFramePainted && m_slot->GetDrawCount() > 0) {
      m_bFramePainted = true;
      TraceStdout("First Frame Painted => %d\n", GetId());
    }
  } else {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
  }
}
