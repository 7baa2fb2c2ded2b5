// What the owner-drawn widgets share on wx: the draw-item record, the
// transparency interface between a control and the window beneath it, the
// one-piece hand-over of a finished picture, and the button base that gives
// every bitmap and skin button the native button behaviour.
#pragma once

#include <wx/control.h>
#include <wx/dc.h>

#include <vector>

#include "platform/raster.h"
#include "platform/ui.h"

// ---------------------------------------------------------------------------
// Draw-item record

#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001u
#define ODS_SELECTED 0x0001u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  wxWindow* hwndItem;  // the control
  CDC* hDC;            // the control's picture, client-sized
  RECT rcItem;         // the client rectangle
  uintptr_t itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// ---------------------------------------------------------------------------
// Transparency
//
// A control that shows its parent through it (keyed bitmaps, sliders over a
// skin) starts each paint from the pixels beneath it. A window that paints a
// picture under its children answers for them by implementing this
// interface; a control whose parents do not answer composes on black.
class ITransparentParent {
 public:
  virtual ~ITransparentParent() = default;
  // Draws into `dc` (rect's size, its (0, 0) at rect's top-left) what this
  // window shows under `rect` (this window's client coordinates).
  virtual void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) = 0;
};

// Fills `dc` with what lies beneath `control`: the nearest ancestor that
// implements ITransparentParent answers (inner panels are looked through);
// black when none does.
void PaintBackgroundBeneath(wxWindow* control, CDC& dc);
// The usual answer of a window whose background is one bitmap drawn at (0, 0):
// the bitmap's pixels under rect, black beyond the bitmap.
void PaintBitmapBeneath(CBitmap& background, const wxRect& rect, CDC& dc);

// ---------------------------------------------------------------------------
// Hand-over

// Draws a finished BGRA picture on a wx device context at (x, y) in one
// piece (no alpha).
void DrawRaster(wxDC& dc, const RasterView& picture, int x = 0, int y = 0);
// The picture as a wx image (tests and screenshots).
wxImage RasterToImage(const RasterView& picture);
// A client-sized picture for a paint handler.
class CPaintBuffer {
 public:
  CPaintBuffer(int width, int height);
  RasterView View();
  CDC& DC() { return m_dc; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  int m_width, m_height;
  std::vector<uint32_t> m_pixels;
  CDC m_dc;
};

// Copies the desktop theme's colours into GetSysColor (once; later calls do
// nothing). The widgets call it when they are made.
void LoadSysColors();
// The CDC font of a wx font (face, pixel height, weight).
FontSpec FontSpecFromWx(const wxFont& font);
// For a control that takes its own keys: Tab and Shift+Tab move the
// dialog's focus on (by wx's navigation where it has one, else left to the
// toolkit's focus chain). True when the key was Tab, which is then handled.
bool NavigateOnTab(wxWindow* control, wxKeyEvent& event);

// ---------------------------------------------------------------------------
// Button base
//
// The native push-button behaviour for owner-drawn buttons:
//  - a left press captures the pointer, takes the focus and shows the pushed
//    look; while the button is held the pushed look follows the pointer
//    (inside or not); the release ends the capture and sends wxEVT_BUTTON
//    (the click, with the control's id, to the parent) when it happens
//    inside;
//  - a lost capture (a box opening during the press) is a release outside:
//    no click;
//  - a double click is one more press (whatever order GTK delivers it in:
//    exactly two presses in all);
//  - Space pushes on key-down and clicks on key-up;
//  - focus, disabled and enter/leave repaint; a disabled button takes no input.
// Paint: the background beneath (ITransparentParent), then DrawItem in the
// same client-sized picture, then one DrawBitmap; pixels outside a shape
// (GetShapeRuns) keep the background.
//
// Derived classes override the On... handlers and call the base's at the
// point their behaviour calls the default handling.
class CButtonBase : public wxControl {
 public:
  CButtonBase(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  ~CButtonBase() override;

  // The pushed look (Windows' BST_PUSHED state bit); SetState repaints when
  // it changes.
  bool GetPushed() const { return m_pushed; }
  void SetState(bool pushed);
  // The button's ODS_ flags for DrawItem.
  UINT GetItemState() const;
  bool Enable(bool enable = true) override;
  bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
  // Whether the client point belongs to the button (the shape, when it has one).
  virtual bool HitTestPoint(const wxPoint& pt) const;
  // The pointer is over the button now (reads the pointer's screen position).
  bool IsPointerOver() const;

 protected:
  virtual void DrawItem(DRAWITEMSTRUCT* dis) = 0;
  // Rows of the button's shape in client pixels; null = the whole rectangle.
  virtual const std::vector<RECT>* GetShapeRuns() const { return nullptr; }

  virtual void OnLButtonDown(const wxPoint& pt);
  virtual void OnLButtonUp(const wxPoint& pt);
  virtual void OnLButtonDblClk(const wxPoint& pt);
  virtual void OnMouseMove(const wxPoint& pt);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnCaptureLost();
  virtual void OnKeyDown(int keyCode);
  virtual void OnKeyUp(int keyCode);
  virtual void OnSetFocus();
  virtual void OnKillFocus();

  // Sends the click (wxEVT_BUTTON with the control's id) now.
  void SendClick();
  // Whether the button holds the pointer from a press of its own.
  bool IsTracking() const { return m_tracking; }
  void EndTracking();

 private:
  void OnPaintEvent(wxPaintEvent& event);
  void OnMouseEvent(wxMouseEvent& event);
  void OnCaptureLostEvent(wxMouseCaptureLostEvent& event);
  void OnKeyEvent(wxKeyEvent& event);
  void OnFocusEvent(wxFocusEvent& event);

  bool m_pushed = false;
  bool m_tracking = false;   // pressed with the mouse and holding the capture
  bool m_spaceDown = false;  // pushed from the keyboard
};

// The class library's bitmap button: up to four bitmaps by resource id
// (normal, selected, focus, disabled) drawn at the button's top-left.
class CBitmapButton : public CButtonBase {
 public:
  CBitmapButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

  // Loads each non-zero id; FALSE when the normal bitmap or any named one
  // cannot be loaded (what did load stays loaded).
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  // Resizes the button to its normal bitmap (nothing without one).
  void SizeToContent();

 protected:
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  // The state bitmap for an item state: selected, focus or disabled when
  // loaded, else the normal one (null when that is not loaded either).
  CBitmap* StateBitmap(UINT itemState);

  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};
