#include "platform/framepane.h"

#include <cairo.h>
#include <cstring>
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
  DropPicture();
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

void CFramePane::DropPicture() {
  if (m_picture) cairo_surface_destroy(m_picture);
  m_picture = nullptr;
}

namespace {

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One row of blue, green, red bytes as cairo's 32-bit pixels (0xFFRRGGBB).
// Four pixels are three 32-bit words of the row, taken apart in registers.
void BgrToXrgb(const uint8_t* bgr, uint32_t* out, int width) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as little-endian words");
  int x = 0;
  for (; x + 4 <= width; x += 4, bgr += 12, out += 4) {
    const uint32_t a = Load32(bgr), b = Load32(bgr + 4), c = Load32(bgr + 8);
    out[0] = 0xFF000000u | (a & 0xFFFFFFu);
    out[1] = 0xFF000000u | (a >> 24) | ((b & 0xFFFFu) << 8);
    out[2] = 0xFF000000u | (b >> 16) | ((c & 0xFFu) << 16);
    out[3] = 0xFF000000u | (c >> 8);
  }
  for (; x < width; ++x, bgr += 3, ++out)
    *out = 0xFF000000u | (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | bgr[0];
}

}  // namespace

// The canvas into the pane's own picture, once per new frame or size: paints
// between frames (exposes, the parent's repaints) only copy the picture.
bool CFramePane::UpdatePicture() {
  CFrameSlot::Canvas canvas(*m_slot);
  const uint64_t content = m_slot->GetContentSerial();
  const int w = canvas.Width(), h = canvas.Height();
  if (w <= 0 || h <= 0) {
    DropPicture();
    return false;
  }
  bool fresh = false;
  if (!m_picture || cairo_image_surface_get_width(m_picture) != w ||
      cairo_image_surface_get_height(m_picture) != h) {
    DropPicture();
    m_picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(m_picture) != CAIRO_STATUS_SUCCESS) {
      DropPicture();
      return false;
    }
    fresh = true;
  }
  if (fresh || m_pictureContent != content) {
    cairo_surface_flush(m_picture);
    uint8_t* data = cairo_image_surface_get_data(m_picture);
    const int stride = cairo_image_surface_get_stride(m_picture);
    for (int y = 0; y < h; ++y)
      BgrToXrgb(canvas.Pixel(0, y), reinterpret_cast<uint32_t*>(data + (size_t)y * stride), w);
    cairo_surface_mark_dirty(m_picture);
    m_pictureContent = content;
  }
  return true;
}

void CFramePane::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  UpdateVisibility();
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
  if (UpdatePicture() && cr) {
    cairo_save(cr);
    cairo_set_source_surface(cr, m_picture, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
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
