// Repaints of a slider and of a 41 x 40 keyed button over the main window's
// background (831), as their paint handlers do them: the background beneath,
// the widget's own drawing, the hand-over to wx in one bitmap. And one tick
// of the magnifier on a 1280 x 1024 screen, against its 80 ms period.
// Needs an X display (xvfb-run -a -s "-screen 0 1280x1024x24").
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "bitmapbuttontrans.h"
#include "bitmapslider.h"
#include "platform/ui.h"
#include "skin.h"
#include "zoomdlg.h"

namespace {

class Ground : public wxFrame, public ITransparentParent {
 public:
  Ground() : wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1100, 690)) {
    background.LoadBitmap(831);
  }
  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override {
    PaintBitmapBeneath(background, rect, dc);
  }
  CBitmap background;
};

class OpenTrans : public CBitmapButtonTrans {
 public:
  using CBitmapButtonTrans::CBitmapButtonTrans;
  using CBitmapButtonTrans::DrawItem;
};

Ground* g_ground = nullptr;

void BM_SliderRepaint(benchmark::State& state) {
  auto* slider = new CBitmapSlider(g_ground, 361, wxPoint(80, 456), wxSize(410, 14));
  slider->SetBitmapChannel(141, 142, TRUE, 0xFF000000, 0, 0);
  slider->SetBitmapThumb(118, 118, TRUE, 0xFF000000, 0, 0);
  slider->SetRange(0, 100);
  wxBitmap target(410, 14);
  wxMemoryDC dc(target);
  int pos = 0;
  for (auto _ : state) {
    slider->SetPos(pos++ % 100);
    CPaintBuffer buffer(410, 14);
    PaintBackgroundBeneath(slider, buffer.DC());
    slider->RenderTo(buffer.DC());
    DrawRaster(dc, buffer.View());
  }
  dc.SelectObject(wxNullBitmap);
  slider->Destroy();
}
BENCHMARK(BM_SliderRepaint)->Unit(benchmark::kMicrosecond);

void BM_ButtonRepaint(benchmark::State& state) {
  auto* button = new OpenTrans(g_ground, 365, wxPoint(164, 535));
  button->LoadBitmaps(167, 168, 167);
  button->SizeToContent();
  wxBitmap target(41, 40);
  wxMemoryDC dc(target);
  int i = 0;
  for (auto _ : state) {
    CPaintBuffer buffer(41, 40);
    PaintBackgroundBeneath(button, buffer.DC());
    DRAWITEMSTRUCT dis{};
    dis.itemState = (i++ & 1) ? ODS_SELECTED : 0;
    dis.hDC = &buffer.DC();
    dis.hwndItem = button;
    dis.rcItem = RECT{0, 0, 41, 40};
    button->DrawItem(&dis);
    DrawRaster(dc, buffer.View());
  }
  dc.SelectObject(wxNullBitmap);
  button->Destroy();
}
BENCHMARK(BM_ButtonRepaint)->Unit(benchmark::kMicrosecond);

// Arg 0: the magnifier at its template size; arg 1: a 1280 x 1024 client at
// zoom 1 (the whole screen read and copied).
void BM_MagnifierTick(benchmark::State& state) {
  auto* zoom = new CZoomDlg();
  if (state.range(0) == 1) {
    zoom->SetClientSize(1280, 1024);
    zoom->SetZoomFactor(1);
  }
  zoom->Show();
  wxTheApp->Yield(true);
  for (auto _ : state) zoom->UpdateZoom();
  zoom->Destroy();
  wxTheApp->Yield(true);
}
BENCHMARK(BM_MagnifierTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetDefaultGdkBackend();
  benchmark::Initialize(&argc, argv);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "widgets_bench needs an X display\n");
    return 1;
  }
  RegisterSkinBitmaps();
  g_ground = new Ground();
  g_ground->Show();
  benchmark::RunSpecifiedBenchmarks();
  g_ground->Destroy();
  wxTheApp->Yield(true);
  wxEntryCleanup();
  return 0;
}
