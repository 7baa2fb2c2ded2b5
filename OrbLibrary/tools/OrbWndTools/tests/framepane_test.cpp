// A pane under X shows a frame that another thread drew into its slot.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "OrbWndTools.h"
#include "platform/framepane.h"
#include "platform/testtime.h"

namespace {

// Handles window events until pred holds or the limit (scaled by the test
// time factor) has passed; pred's value.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + testtime::Scaled(limit);
  for (;;) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Pump(std::chrono::milliseconds span) {
  PumpUntil([] { return false; }, span);
}

wxImage Screenshot(wxWindow* window) {
  const wxSize size = window->GetClientSize();
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

TEST(FramePane, ShowsAFrameDrawnFromAnotherThread) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(200, 160),
                               wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP);
  // A frame stretches a lone child over its client area; a panel does not.
  wxPanel* panel = new wxPanel(frame);
  CFramePane* pane = new CFramePane(panel, wxID_ANY, wxPoint(10, 10), wxSize(96, 64));
  // Rows of every width modulo the four pixels the pane converts at once.
  const int widths[] = {37, 38, 39, 1};
  std::vector<CFramePane*> narrow;
  for (int i = 0, x = 10; i < 4; x += widths[i] + 4, ++i)
    narrow.push_back(new CFramePane(panel, wxID_ANY, wxPoint(x, 90), wxSize(widths[i], 9)));
  frame->Show();
  HWND slot = pane->GetSlot();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(slot); }, std::chrono::seconds(5)));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(slot, &rect));
  ASSERT_EQ(rect.right, 96);
  ASSERT_EQ(rect.bottom, 64);

  // Left half blue, right half red (BGR bytes), drawn off the window thread.
  std::thread drawer([slot] {
    COrbImgTempl<unsigned char, 8> image(96, 64, 3);
    for (int y = 0; y < 64; ++y) {
      unsigned char* row = image.GetLine(y);
      for (int x = 0; x < 96; ++x) {
        row[3 * x] = x < 48 ? 255 : 0;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = x < 48 ? 0 : 255;
      }
    }
    HDC dc = GetDC(slot);
    DrawIplImage(dc, image);
    ReleaseDC(slot, dc);
  });
  drawer.join();
  for (size_t i = 0; i < narrow.size(); ++i) {
    COrbImgTempl<unsigned char, 8> image(widths[i], 9, 3);
    for (int y = 0; y < 9; ++y)
      for (int b = 0; b < widths[i] * 3; ++b)
        image.GetLine(y)[b] = (unsigned char)(y * 71 + b * 29 + i * 5 + 1);
    HWND narrowSlot = narrow[i]->GetSlot();
    HDC dc = GetDC(narrowSlot);
    DrawIplImage(dc, image);
    ReleaseDC(narrowSlot, dc);
  }
  // Each pixel as drawn, read back from the screen.
  auto showsCanvas = [](CFramePane* p) {
    const wxImage shot = Screenshot(p);
    CFrameSlot::Canvas canvas(*p->GetSlot());
    if (!shot.IsOk() || shot.GetWidth() != canvas.Width() || shot.GetHeight() != canvas.Height())
      return false;
    for (int y = 0; y < canvas.Height(); ++y)
      for (int x = 0; x < canvas.Width(); ++x) {
        const uint8_t* bgr = canvas.Pixel(x, y);
        if (shot.GetRed(x, y) != bgr[2] || shot.GetGreen(x, y) != bgr[1] || shot.GetBlue(x, y) != bgr[0])
          return false;
      }
    return true;
  };

  // Other tests' windows may share the display: raise ours and look again until it shows.
  auto shows = [](const wxImage& shot) {
    return shot.IsOk() && shot.GetRed(10, 10) == 0 && shot.GetBlue(10, 10) == 255 &&
           shot.GetRed(80, 50) == 255 && shot.GetBlue(80, 50) == 0;
  };
  wxImage shot;
  PumpUntil([&] {
    frame->Raise();
    Pump(std::chrono::milliseconds(100));
    shot = Screenshot(pane);
    return shows(shot);
  }, std::chrono::seconds(5));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(shot.GetRed(10, 10), 0);
  EXPECT_EQ(shot.GetBlue(10, 10), 255);
  EXPECT_EQ(shot.GetRed(80, 50), 255);
  EXPECT_EQ(shot.GetBlue(80, 50), 0);
  for (size_t i = 0; i < narrow.size(); ++i) {
    bool same = showsCanvas(narrow[i]);
    for (int attempt = 0; attempt < 30 && !same; ++attempt) {
      Pump(std::chrono::milliseconds(100));
      same = showsCanvas(narrow[i]);
    }
    EXPECT_TRUE(same) << "a pane " << widths[i] << " pixels wide";
  }

  pane->Hide();
  EXPECT_FALSE(IsWindowVisible(slot));
  frame->Destroy();
  Pump(std::chrono::milliseconds(100));
  // The slot outlives its pane: a late draw lands in the canvas only.
  HDC dc = GetDC(slot);
  EXPECT_TRUE(DrawIplImage(dc, COrbImgTempl<unsigned char, 8>(4, 4, 3)));
  ReleaseDC(slot, dc);
}

// A refresh that brings no paint (here: a pane never shown) must not leave
// the slot waiting for that paint: the next draw asks again.
TEST(FramePane, DrawAfterARefreshWithoutPaintAsksAgain) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "unshown", wxPoint(20, 20), wxSize(100, 80));
  wxPanel* panel = new wxPanel(frame);
  CFramePane* pane = new CFramePane(panel, wxID_ANY, wxPoint(0, 0), wxSize(32, 32));
  HWND slot = pane->GetSlot();
  for (int draw = 0; draw < 2; ++draw) {
    ReleaseDC(slot, GetDC(slot));
    wxTheApp->ProcessPendingEvents();  // the posted refresh runs; nothing paints
    EXPECT_FALSE(slot->TakeRepaint()) << "draw " << draw;
  }
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 1;
  wxTheApp->CallOnInit();
  int result;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = RUN_ALL_TESTS();
  }
  wxEntryCleanup();
  return result;
}
