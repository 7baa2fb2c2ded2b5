// vantel-widgets: shows every widget and skin bitmap over the main window's
// background. --page layout|bitmaps picks the page; --screenshot FILE saves
// what the X server shows of the window, once painted, and exits.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include "platform/ui.h"
#include "widgetgallery.h"

class CGalleryApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    std::string page = "layout";
    wxString shot;
    for (int i = 1; i < argc; ++i) {
      const wxString arg = argv[i];
      if (arg == "--page" && i + 1 < argc) {
        page = argv[++i].utf8_string();
      } else if (arg == "--screenshot" && i + 1 < argc) {
        shot = argv[++i];
      } else {
        fprintf(stderr, "usage: vantel-widgets [--page layout|bitmaps] [--screenshot FILE]\n");
        return false;
      }
    }
    auto* gallery = new CWidgetGallery(page);
    gallery->Show();
    if (!shot.empty()) {
      m_shot = shot;
      m_gallery = gallery;
      gallery->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        event.Skip();
        if (!m_painted) {
          m_painted = true;
          CallAfter([this] { TakeShot(); });
        }
      });
    }
    return true;
  }

 private:
  void TakeShot() {
    // After the paint has been handled: draw what is pending, sync, read.
    m_gallery->Update();
    wxTheApp->Yield(true);
    SyncDisplay();
    const wxPoint origin = m_gallery->ClientToScreen(wxPoint(0, 0));
    const wxSize size = m_gallery->GetClientSize();
    std::vector<uint32_t> pixels;
    const bool ok = ReadScreenPixels(wxRect(origin, size), &pixels);
    wxImage image(size.x, size.y, false);
    for (size_t i = 0; i < pixels.size(); ++i) {
      image.GetData()[3 * i] = (pixels[i] >> 16) & 0xFF;
      image.GetData()[3 * i + 1] = (pixels[i] >> 8) & 0xFF;
      image.GetData()[3 * i + 2] = pixels[i] & 0xFF;
    }
    m_status = ok && image.SaveFile(m_shot, wxBITMAP_TYPE_PNG) ? 0 : 1;
    m_gallery->Destroy();
  }
  int OnExit() override { return m_status; }

  wxString m_shot;
  CWidgetGallery* m_gallery = nullptr;
  bool m_painted = false;
  int m_status = 0;
};

int main(int argc, char** argv) {
  SetDefaultGdkBackend();
  wxApp::SetInstance(new CGalleryApp());
  return wxEntry(argc, argv);
}
