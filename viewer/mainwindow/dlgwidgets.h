// The skinned controls as the main dialog and the fifth-channel window use
// them. Until the widget set is built these are plain drawn stand-ins with
// the same operations; the aliases at the end are the one place to swap.
#pragma once

#include <wx/dialog.h>
#include <wx/window.h>

#include <memory>
#include <vector>

#include "platform/colorref.h"
#include "platform/win32.h"
#include "skintables.h"

// A push, check or picture button drawn flat with its template caption.
class CPlainButton : public wxWindow {
 public:
  enum Kind { PUSH, CHECK, PICTURE };
  CPlainButton(wxWindow* parent, int id, const wxString& caption, Kind kind);

  // Bitmap button operations.
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  void SizeToContent() {}
  void SetTransColor(COLORREF colour) { m_transColour = colour; }
  UINT GetNormalBitmap() const { return m_nBitmap; }
  // Skin button operations.
  void SetSkin(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask,
               short drawMode, short border, short margin);
  int GetCheck() const { return m_bChecked ? 1 : 0; }
  void SetCheck(int check);
  bool Enable(bool enable = true) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  Kind m_kind;
  wxString m_caption;
  UINT m_nBitmap = 0;
  COLORREF m_transColour = RGB(255, 0, 255);
  bool m_bChecked = false;
  bool m_bPressed = false;
};

// A slider that posts WM_SLIDER_MOVED (wParam its id) to its parent when a
// drag ends.
class CPlainSlider : public wxWindow {
 public:
  CPlainSlider(wxWindow* parent, int id);

  BOOL SetBitmapChannel(UINT channel, UINT active, BOOL transparent, COLORREF colour, int x,
                        int y);
  BOOL SetBitmapThumb(UINT thumb, UINT active, BOOL transparent, COLORREF colour, int x, int y);
  void SetRange(int min, int max, BOOL redraw = FALSE);
  void SetRangeMin(int min, BOOL redraw = FALSE);
  void SetRangeMax(int max, BOOL redraw = FALSE);
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  void SetPos(int pos);
  int GetPos() const { return m_nPos; }
  int SetPageSize(int page);
  void DrawFocusRect(BOOL draw = TRUE, BOOL redraw = FALSE);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  int PixelToPosition(int x) const;

  int m_nMin = 0, m_nMax = 100, m_nPos = 0, m_nPage = 10;
  bool m_bFocusRect = false;
  bool m_bDragging = false;
};

struct GraphLine;

// The G-sensor graph: lines of samples drawn right to left over a grid.
class CPlainGraph : public wxWindow {
 public:
  CPlainGraph(wxWindow* parent, int id);
  ~CPlainGraph() override;

  GraphLine* AddLine(COLORREF colour, int width);
  void AddValue(GraphLine* line, int value);
  void ClearLine(GraphLine* line);
  void Redraw();
  void SetRange(int range, int units);
  void SetXStep(int pixels);
  void ShowGrid(BOOL on);

 private:
  void OnPaint(wxPaintEvent& event);
  std::vector<std::unique_ptr<GraphLine>> m_lines;
  int m_nRange = 100, m_nUnits = 10, m_nXStep = 8;
  bool m_bGrid = false;
};

// A picture or a flat fill (the full-screen bars, the logo, the labels).
class CPlainPicture : public wxWindow {
 public:
  CPlainPicture(wxWindow* parent, int id, const wxString& caption, COLORREF fill);
  void SetBitmapId(UINT id) { m_nBitmap = id; Refresh(); }

 private:
  void OnPaint(wxPaintEvent& event);
  wxString m_caption;
  COLORREF m_fill;
  UINT m_nBitmap = 0;
};

// The screen magnifier window.
class CPlainZoomDlg : public wxDialog {
 public:
  CPlainZoomDlg();
  BOOL Create();
};

typedef CPlainButton CBitmapButtonTransCtl;
typedef CPlainButton CxSkinButtonCtl;
typedef CPlainSlider CBitmapSliderCtl;
typedef CPlainGraph CGraphStaticCtl;
typedef CPlainPicture CPictureCtl;
typedef CPlainZoomDlg CZoomDlgWnd;

// The skin tables applied to a control.
void ApplyBitmapButtonSkin(CBitmapButtonTransCtl* button, const tBitmapButtonSkin& skin);
void ApplySkinButtonSkin(CxSkinButtonCtl* button, const tSkinButtonSkin& skin);
void ApplySliderSkin(CBitmapSliderCtl* slider, const tSliderSkin& skin);
// Size of a skin bitmap (0 x 0 when unknown); the window background is 1100 x 690.
wxSize SkinBitmapSize(UINT id);
