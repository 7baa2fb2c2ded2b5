// A user's program with a plain main and no wx application of its own: the
// figure and dialog exports must set up what they need. The mode is the first
// argument:
//   figure  shows an image and waits for one click in it;
//   open    opens the image file dialog (OpenImageFile);
//   load    opens it through LoadImageFromFileDialog;
//   console makes a console application of its own first, then runs figure.
// Exit 0 when the export returned what the test expects (one point; a
// cancelled dialog: false and an empty path, or an empty image).
#include <wx/init.h>

#include <cstdio>
#include <cstring>

#include "OrbFigure.h"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "console") == 0) {
    wxInitialize();
    mode = "figure";
  }
  if (std::strcmp(mode, "figure") == 0) {
    COrbImgTempl<unsigned char, 8> image;
    image.Allocate(120, 90, 3);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        unsigned char* p = image.GetBuffer() + y * image.GetWidthStep() + x * 3;
        p[0] = 40, p[1] = 160, p[2] = 220;  // blue, green, red
      }
    ImShow(image, "plain figure");
    const CFigureWindow::Points points = GInput("plain figure", 1);
    std::printf("points: %d\n", points.GetSize());
    return points.GetSize() == 1 ? 0 : 1;
  }
  if (std::strcmp(mode, "open") == 0) {
    char path[260] = "unchanged";
    const bool picked = OpenImageFile(path);
    std::printf("picked: %d path: '%s'\n", picked, path);
    return !picked && path[0] == 0 ? 0 : 1;
  }
  if (std::strcmp(mode, "load") == 0) {
    const COrbImgTempl<unsigned char, 8> image = LoadImageFromFileDialog();
    std::printf("loaded: %d x %d\n", image.GetXSize(), image.GetYSize());
    return image.IsEmpty() ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s figure|open|load\n", argv[0]);
  return 2;
}
