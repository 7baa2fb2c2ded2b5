#include "chextdlg.h"

#include <wx/dcclient.h>

#include "skin.h"

#include "controlids.h"
#include "langstrings.h"
#include "platform/ownedwindow.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "skintables.h"

CCHExtDlg::CCHExtDlg(wxWindow* owner) : m_pOwner(owner) {}

CCHExtDlg::~CCHExtDlg() { ReleaseWinTarget(this); }

BOOL CCHExtDlg::Create() {
  m_bmpBackground.LoadBitmap(VistrelSkin::kFifthBackground);
  const wxSize size(m_bmpBackground.Width(), m_bmpBackground.Height());
  // A title of its own for the desktop's window lists: the main window's
  // title names the main window alone (the one-copy check looks for it).
  if (!wxDialog::Create(nullptr, wxID_ANY, FormatResString(IDS_APP_TITLE) + " - CH5", wxPoint(0, 0), size,
                        wxBORDER_NONE))
    return FALSE;
  if (auto* owner = dynamic_cast<wxTopLevelWindow*>(m_pOwner)) SetWindowOwner(this, owner);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_pVideo = new CFramePane(this, IDC_STATIC_VIDEO5, wxPoint(4, 52), wxSize(size.x - 8, size.y - 56));
  m_pVideo->SetBackgroundColour(*wxBLACK);
  m_pEnlarge = new CBitmapButtonTransCtl(this, IDC_CHEXT_ENLARGE);
  m_pClose = new CBitmapButtonTransCtl(this, IDC_CHEXT_CLOSE);

  Bind(wxEVT_PAINT, &CCHExtDlg::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CCHExtDlg::OnLeftDown, this);
  // The pane takes no clicks of its own: a press on it drags the window too.
  m_pVideo->Bind(wxEVT_LEFT_DOWN, &CCHExtDlg::OnLeftDown, this);
  Bind(wxEVT_SHOW, &CCHExtDlg::OnShowWindow, this);
  Bind(wxEVT_CLOSE_WINDOW, &CCHExtDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CCHExtDlg::OnCharHook, this);
  Bind(wxEVT_BUTTON, &CCHExtDlg::OnBnClickedClose, this, IDC_CHEXT_CLOSE);
  Bind(wxEVT_BUTTON, &CCHExtDlg::OnBnClickedEnlarge, this, IDC_CHEXT_ENLARGE);
  OnInitDialog();
  KeepBorderlessSize(this);
  return TRUE;
}

void CCHExtDlg::OnInitDialog() {
  const wxSize client = GetClientSize();
  ApplyBitmapButtonSkin(m_pEnlarge, VistrelSkin::kChExtEnlarge);
  m_pEnlarge->SetSize(client.x - 100, 0, 50, 48);
  ApplyBitmapButtonSkin(m_pClose, VistrelSkin::kChExtClose);
  m_pClose->SetSize(client.x - 50, 0, 50, 48);
  m_pVideo->Show(false);
}

HWND CCHExtDlg::GetVideoWnd() const { return m_pVideo ? m_pVideo->GetSlot() : HWND(); }

void CCHExtDlg::PlaceVideo() {
  const wxSize sz = GetSize();
  m_rcVideo = {4, 52, sz.x - 4, sz.y - 4};
  m_pVideo->SetSize(4, 52, sz.x - 8, sz.y - 56);
  m_pVideo->Show(true);
}

bool CCHExtDlg::Show(bool show) {
  // Shown, it leaves the keys where they are.
  if (show && !IsShown()) KeepFocusOnShow(this);
  return wxDialog::Show(show);
}

BOOL CCHExtDlg::ShowVideo(int show) {
  if (!m_pVideo) return 0;
  if (show) {
    PlaceVideo();
    return Show(true) ? TRUE : FALSE;
  }
  return Show(false) ? TRUE : FALSE;
}

void CCHExtDlg::InvalidateVideo() {
  if (!m_pVideo) return;
  // The pane keeps its last picture until told otherwise: invalidated, it is black.
  m_pVideo->GetSlot()->Clear();
  m_pVideo->Refresh(false);
}

void CCHExtDlg::ComputeVideoLayout() {
  const wxSize client = GetClientSize();
  const int W = client.x, H = client.y;
  if (W < 2048 || H < 1260) {
    m_nVideoHeight = H - 180;
    m_nVideoWidth = (int)(m_nVideoHeight * 1.89);
    while (W - 20 < m_nVideoWidth) {
      m_nVideoHeight -= 10;
      m_nVideoWidth = (int)(m_nVideoHeight * 1.89);
    }
    m_nVideoWidth -= m_nVideoWidth % 8;
    m_nVideoHeight -= m_nVideoHeight % 8;
  } else {
    m_nVideoWidth = 2048;
    m_nVideoHeight = 1080;
  }
  m_nLayoutWidth = W;
  m_nLayoutHeight = H;
  m_nLayoutX = (W - m_nVideoWidth) / 2;
  m_nLayoutX -= m_nLayoutX % 8;
  m_nLayoutY = (H - m_nVideoHeight - 100) / 2;
  m_nLayoutY -= m_nLayoutY % 8;
  TRACE("Width => %d, Hight => %d, X => %d, Y => %d\n", W, H, m_nLayoutX, m_nLayoutY);
}

void CCHExtDlg::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize client = GetClientSize();
  CPaintBuffer buffer(client.x, client.y);
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  PaintBackgroundBeneath(wxRect(client), buffer.DC());
  DrawRaster(paint, buffer.View());
}

void CCHExtDlg::PaintBackgroundBeneath(const wxRect& rect, CDC& dc) {
  dc.FillSolidRect(0, 0, rect.width, rect.height, RGB(0, 0, 0));
  PaintBitmapBeneath(m_bmpBackground, rect, dc);
}

void CCHExtDlg::OnLeftDown(wxMouseEvent& event) {
  if (!m_nFullScreenRequested) {
    // The keys go to the main window, once the press has been handled here
    // (the toolkit focuses the window pressed), and this window stays on top.
    if (m_pOwner)
      CallAfter([owner = m_pOwner] { GiveKeyFocus(owner); });
    wxWindow* from = static_cast<wxWindow*>(event.GetEventObject());
    BeginWindowDrag(this, from ? from->ClientToScreen(event.GetPosition()) : wxGetMousePosition());
    m_nMovedByUser = 1;
  }
  event.Skip();
}

void CCHExtDlg::OnShowWindow(wxShowEvent& event) {
  if (!event.IsShown()) {
    m_nMovedByUser = 0;
    if (m_pVideo) m_pVideo->Show(false);
  } else if (m_pVideo) {
    PlaceVideo();
  }
  event.Skip();
}

void CCHExtDlg::OnClose(wxCloseEvent& event) {
  // A close request hides the window; the main dialog owns its life.
  if (event.CanVeto()) {
    event.Veto();
    HideByUser();
  } else {
    Destroy();
  }
}

void CCHExtDlg::OnBnClickedClose(wxCommandEvent&) { HideByUser(); }

void CCHExtDlg::OnCharHook(wxKeyEvent& event) {
  // Its keys are the main window's, whichever of the two has the focus.
  if (!m_onKey || !m_onKey(event)) event.Skip();
}

void CCHExtDlg::HideByUser() {
  // Hidden with the keys, it hands them to the main window.
  const bool active = IsActive();
  Show(false);
  if (active && m_pOwner) GiveKeyFocus(m_pOwner);
  if (m_onClosed) m_onClosed();
}

void CCHExtDlg::OnBnClickedEnlarge(wxCommandEvent&) {
  m_nFullScreenRequested = 1;
  if (m_pOwner) PostWinMessage(m_pOwner, WM_CHEXT_FULLSCREEN, 0, 0);
}
