// A small scrolling line graph: dark ground, optional grid, coloured lines
// of up to 1024 samples each, drawn off screen and copied in one piece.
#pragma once

#include <list>
#include <memory>

#include "platform/uiwidget.h"

struct GraphLine {
  COLORREF m_color;
  BOOL m_bVisible;
  int m_nPenWidth;
  int m_anValues[1024];  // already scaled to pixels
  int m_nIndex;          // the slot the next sample goes to
};

class CGraphStatic : public wxControl {
 public:
  // The geometry is fixed here, at creation, from the client size.
  CGraphStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  ~CGraphStatic() override;

  GraphLine* AddLine(COLORREF color, int penWidth);
  void AddValue(GraphLine* line, int value);
  void ClearLine(GraphLine* line);
  void Redraw();
  void SetRange(int range, int unitsPerDivision);
  void SetXStep(int pixels);
  void ShowGrid(BOOL on);
  void SetBkColor(COLORREF color);
  void SetGridColor(COLORREF color);
  void SetLineVisible(GraphLine* line, BOOL visible);
  void SetLineColor(GraphLine* line, COLORREF color);

  // The off-screen picture (tests and the benchmark).
  CBitmap& GetMemoryBitmap() { return m_bmpMemory; }
  RECT GetPlotRect() const { return m_rcPlot; }
  int GetDivisions() const { return m_nDivisions; }

 private:
  bool IsMine(const GraphLine* line) const;
  void OnPaint(wxPaintEvent& event);

  CDC m_dcMemory;
  CBitmap m_bmpMemory;
  COLORREF m_crBackground = 0x000001;
  COLORREF m_crGrid = 0x292929;
  RECT m_rcClient{0, 0, 0, 0};
  RECT m_rcLabel{0, 0, 0, 0};
  RECT m_rcPlot{0, 0, 0, 0};
  int m_nInitStep = 10;
  BOOL m_bGrid = TRUE;
  int m_nRange = 100;
  int m_nDivisions = 0;
  int m_nXStep = 0;
  int m_nUnitsPerDivision = 0;
  int m_nClientHeight = 0, m_nClientWidth = 0;
  std::list<std::unique_ptr<GraphLine>> m_lines;
};
