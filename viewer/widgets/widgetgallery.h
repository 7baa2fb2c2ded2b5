// The widget gallery: every widget and every skin bitmap over the main
// window's background (831), in a 1280 x 1024 borderless window at (0, 0).
// Page "layout" places the widgets as the main window does and shows their
// states and the four languages below; page "bitmaps" shows every bitmap
// with its own key.
#pragma once

#include <wx/frame.h>

#include <map>
#include <string>

#include "bitmapbuttontrans.h"
#include "bitmapslider.h"
#include "graphstatic.h"
#include "skinlistctrl.h"
#include "xskinbutton.h"

class CWidgetGallery : public wxFrame, public ITransparentParent {
 public:
  enum { kWidth = 1280, kHeight = 1024 };
  explicit CWidgetGallery(const std::string& page = "layout");

  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override;

  // Widgets by name, for tests ("time", "volume", "brightness", "disabled",
  // "graph", "list", "play", "close", ...).
  wxWindow* Find(const std::string& name) const;
  // Where page "bitmaps" put each bitmap (client coordinates).
  const std::map<unsigned, wxRect>& BitmapPlaces() const { return m_places; }
  // Fills the frame's background into dc at rect (as the widgets see it).
  CBitmap& Background() { return m_background; }

 private:
  void BuildLayout();
  void BuildBitmaps();
  void OnPaint(wxPaintEvent& event);
  template <class T>
  T* Keep(const std::string& name, T* widget) {
    m_named[name] = widget;
    return widget;
  }

  CBitmap m_background;
  std::map<std::string, wxWindow*> m_named;
  std::map<unsigned, wxRect> m_places;
};

// A picture of one skin bitmap drawn with a key (or opaque): the gallery's
// way to show bitmaps that no live widget shows.
class CSkinPicture : public wxControl {
 public:
  CSkinPicture(wxWindow* parent, const wxPoint& pos, unsigned id);

 private:
  void OnPaint(wxPaintEvent& event);
  CBitmap m_bitmap;
  unsigned m_id;
};
