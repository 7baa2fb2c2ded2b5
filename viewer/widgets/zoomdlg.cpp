#include "zoomdlg.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/mstream.h>

#include <cstdio>
#include <cstdlib>

#include "skin.h"

namespace {

// The console lines this window prints (standard output, only when traced).
void Console(const char* text) {
  if (!getenv("VANTEL_TRACE")) return;
  fputs(text, stdout);
  fflush(stdout);
}

}  // namespace

wxIconBundle LoadSkinIcons() {
  wxIconBundle icons;
  for (int size : kSkinIconSizes) {
    const unsigned char* png = nullptr;
    size_t bytes = 0;
    if (!SkinIconPng(size, &png, &bytes)) continue;
    wxMemoryInputStream stream(png, bytes);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    if (!image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    icons.AddIcon(icon);
  }
  return icons;
}

CZoomDlg::CZoomDlg(wxWindow* parent)
    : wxDialog(parent, IDD, "Zoom", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_timers(this) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  SetIcons(LoadSkinIcons());
  // The template's client size, given as the window's size: GTK keeps a
  // client size set on a window of fixed size as its smallest, and the
  // viewer's own 425 x 330 would not take.
  SetSize(ClientToWindowSize(ConvertDialogToPixels(wxSize(187, 230))));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_TIMER, &CZoomDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_PAINT, &CZoomDlg::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &CZoomDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CZoomDlg::OnCharHook, this);
  // Keys reach the key filter only through a focused window, and this one
  // has no child to hold the focus: the window takes it itself.
  SetCanFocus(true);
  SetFocus();
  m_timers.KillTimer(kTimerId);
  Console("OnInitDialog()\n");
  m_timers.SetTimer(kTimerId, kPeriodMs);
}

CZoomDlg::~CZoomDlg() {
  Console("OnDestroy()\r\n");
  m_timers.KillAll();
}

wxRect CZoomDlg::SourceRect(const wxPoint& pointer, const wxSize& screen, const wxSize& client,
                            int zoom) {
  if (zoom < 1) zoom = 1;
  const int w = std::max(client.x / zoom, 1), h = std::max(client.y / zoom, 1);
  int left = pointer.x - w / 2, top = pointer.y - h / 2;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (left + w > screen.x) left = screen.x - w;
  if (top + h > screen.y) top = screen.y - h;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  return wxRect(left, top, w, h);
}

void CZoomDlg::UpdateZoom() {
  const wxRect screen = wxDisplay((unsigned)0).GetGeometry();
  const wxSize client = GetClientSize();
  if (client.x <= 0 || client.y <= 0) return;
  const wxRect source =
      SourceRect(wxGetMousePosition() - screen.GetTopLeft(), screen.GetSize(), client, m_nZoomFactor);
  m_lastSource = source;
  // Only the source area is read; the magnifier's own area shows grey.
  const wxRect read(source.GetTopLeft() + screen.GetTopLeft(), source.GetSize());
  ReadScreenPixels(read, &m_source);
  RasterView view;
  view.pixels = m_source.data();
  view.width = source.width;
  view.height = source.height;
  view.stride = source.width;
  const wxRect own(ClientToScreen(wxPoint(0, 0)), client);
  const wxRect grey = own.Intersect(read);
  if (!grey.IsEmpty()) {
    RasterFill(view, RECT{grey.x - read.x, grey.y - read.y, grey.GetRight() + 1 - read.x,
                          grey.GetBottom() + 1 - read.y},
               RGB(0x96, 0x96, 0x96));
  }
  if (!m_picture.IsLoaded() || m_picture.Width() != client.x || m_picture.Height() != client.y) {
    m_picture.CreateBitmap(client.x, client.y);
  }
  RasterStretchBlt(m_picture.View(), 0, 0, client.x, client.y, view, 0, 0, source.width,
                   source.height, m_dwRop);
  Refresh(false);
}

void CZoomDlg::OnTimer(wxTimerEvent&) { UpdateZoom(); }

void CZoomDlg::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  if (m_picture.IsLoaded()) {
    DrawRaster(paint, m_picture.View());
  } else {
    paint.SetBackground(wxBrush(wxColour(0x96, 0x96, 0x96)));
    paint.Clear();
  }
}

void CZoomDlg::StopAndHide() {
  m_timers.KillTimer(kTimerId);
  Hide();
}

void CZoomDlg::OnClose(wxCloseEvent& event) {
  // A modeless dialog's cancel hides it; the next zoom command makes a new one.
  if (event.CanVeto()) {
    event.Veto();
    StopAndHide();
    return;
  }
  m_timers.KillTimer(kTimerId);
  event.Skip();
}

void CZoomDlg::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Console("VK_ESCAPE\n");
    StopAndHide();
    return;
  }
  event.Skip();
}
