// An owner-drawn button painted from skin bitmaps (normal, down, over,
// disabled, focus, optional mask) with a caption, working as a push button,
// a check box or a radio button by the template style it is made with.
#pragma once

#include <vector>

#include "platform/uiwidget.h"

// Template styles (the low four bits choose the kind).
#define BS_PUSHBUTTON 0x00000000u
#define BS_CHECKBOX 0x00000002u
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_OWNERDRAW 0x0000000Bu
#define BS_PUSHLIKE 0x00001000u
// The first control of a dialog group.
#define WS_GROUP 0x00020000u

class CxSkinButton : public CButtonBase {
 public:
  // `templateStyle` is the style the dialog template gives the control; its
  // kind decides the mode. WS_GROUP marks the first control of a group.
  CxSkinButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               UINT templateStyle = BS_OWNERDRAW);

  void SetSkin(UINT normal, UINT down, UINT over = 0, UINT disabled = 0, UINT focus = 0,
               UINT mask = 0, short drawmode = 1, short border = 1, short margin = 4);
  COLORREF SetTextColor(COLORREF color);
  void SetToolTipText(const wxString& text);
  // GTK has no per-tooltip colours: nothing happens.
  void SetToolTipColor(COLORREF text, COLORREF background);

  // BM_SETCHECK / BM_GETCHECK.
  void SetCheck(int check);
  int GetCheck() const { return m_Checked ? 1 : 0; }
  // 0 push button, 2 check box, 4 radio button.
  int GetMode() const { return m_button_type; }
  bool IsGroupStart() const { return m_bGroupStart; }
  bool IsHovering() const { return m_tracking; }
  bool IsPressed() const { return m_button_down; }
  int GetBorder() const { return m_Border; }
  short GetDrawMode() const { return m_DrawMode; }
  // Releases a capture held by the button and clears the pressed flag.
  void RelMouse();

 protected:
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  const std::vector<RECT>* GetShapeRuns() const override {
    return m_hasRegion ? &m_region : nullptr;
  }
  void OnLButtonDown(const wxPoint& pt) override;
  void OnLButtonUp(const wxPoint& pt) override;
  void OnMouseMove(const wxPoint& pt) override;
  void OnMouseLeave() override;
  void OnKillFocus() override;
  void OnKeyDown(int keyCode) override;

 private:
  void OnUncheck(CWinMessageEvent& event);
  void DrawSkinBitmap(CDC* dc, CBitmap* bitmap, const RECT& rect, short mode);
  void TileBitmap(CDC* dc, CBitmap* bitmap, const RECT& rect);
  void PostUncheckToGroup();

  bool m_Checked = false;
  int m_button_type = 0;
  bool m_tracking = false;
  bool m_button_down = false;
  bool m_bGroupStart = false;
  CBitmap m_bNormal, m_bDown, m_bDisabled, m_bMask, m_bOver, m_bFocus;
  short m_FocusRectMargin = 0;
  COLORREF m_TextColor;
  bool m_hasRegion = false;
  std::vector<RECT> m_region;
  int m_Border = 0;
  short m_DrawMode = 1;
};
