#include "platform/framepane.h"

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>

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
  // Posting is safe from any thread; pending events die with the pane.
  m_slot->SetRepaintHandler([this] { CallAfter([this] { Refresh(false); }); });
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

void CFramePane::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  m_slot->TakeRepaint();
  UpdateVisibility();
  wxImage image;
  {
    CFrameSlot::Canvas canvas(*m_slot);
    if (canvas.Width() > 0 && canvas.Height() > 0) {
      image.Create(canvas.Width(), canvas.Height(), false);
      unsigned char* rgb = image.GetData();
      const uint8_t* bgr = canvas.Data();
      const size_t n = (size_t)canvas.Width() * canvas.Height();
      for (size_t i = 0; i < n; ++i) {
        rgb[3 * i] = bgr[3 * i + 2];
        rgb[3 * i + 1] = bgr[3 * i + 1];
        rgb[3 * i + 2] = bgr[3 * i];
      }
    }
  }
  if (image.IsOk()) {
    dc.DrawBitmap(wxBitmap(image), 0, 0, false);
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
