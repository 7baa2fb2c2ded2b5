// Whole-image functions of the image library.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orblib/NumericalRecipes.h"
#include "orblib/OrbImgFunc.h"
#include "orblib/orbtext.h"

namespace {

// Message texts for the checks below: kNotAllocated when a source image is empty, kWrongParameter
// when sizes or arguments are out of range.
constexpr const char* kNotAllocated = "Image is Not Allocated";
constexpr const char* kWrongParameter = "Wrong Parameter";

// ---- labelling ----

struct Step {
  // code tags the step in the trail image and in Move; dx and dy are added to x and y, so kDown's
  // dy of 1 moves to the next row.
  int code, dx, dy;
};
// Direction codes: opposite directions have opposite codes.
constexpr Step kUp = {-1, 0, -1}, kDown = {1, 0, 1}, kRight = {2, 1, 0}, kLeft = {-2, -1, 0};
// The diagonals follow the same rule: kUpLeft (3) and kDownRight (-3) undo each other, as do
// kUpRight (-4) and kDownLeft (4). This is what lets a dead end reverse a step by negating its
// code.
constexpr Step kUpLeft = {3, -1, -1}, kDownRight = {-3, 1, 1}, kUpRight = {-4, 1, -1},
               kDownLeft = {4, -1, 1};
// Four-neighbour search order. The walk takes the first unlabelled foreground neighbour in this
// order, so the order shapes the path but not which pixels share a label.
constexpr Step kCrossOrder[] = {kUp, kRight, kDown, kLeft};
// Eight-neighbour order. Move also searches this table to decode every code, the four cross codes
// included, since they are a subset of it.
constexpr Step kRectOrder[] = {kUp, kDown, kRight, kLeft, kUpLeft, kDownRight, kUpRight, kDownLeft};
// Seed marker. No Step has code 5, it fits in a signed char, and Move accepts it without moving.
// So the first iteration labels the seed in place, and reading 5 back from the trail ends the
// walk.
constexpr int kStart = 5;

// Applies the step whose code matches. For an unknown code such as 0 it returns false and leaves x
// and y alone; Walk ignores the result.
bool Move(int code, int* x, int* y) {
  for (const Step& s : kRectOrder) {
    if (s.code == code) {
      *x += s.dx;
      *y += s.dy;
      return true;
    }
  }
  return code == kStart;
}

// A depth-first walk that keeps its path in the trail image instead of a
// stack: each pixel remembers the direction it was entered by, and a dead
// end walks back the opposite way.
template <size_t N>
int Walk(const COrbImgByte& padded, COrbImgLabel& labels, COrbImgByte& trail, const Step (&order)[N],
         const char* func) {
  // Labels each connected foreground region with 1, 2, ... in the raster order of its first pixel
  // and returns how many it found. labels must start at zero, because a nonzero cell counts as
  // already labelled. A trail cell must stay zero until its pixel is entered.
  const int w = labels.GetXSize(), h = labels.GetYSize();
  // padded needs a one-pixel border on every side, and trail must match labels. Any mismatch, a
  // channel count other than one, or an empty image returns 0 before labels is written.
  if (!ORB_VERIFY(padded.GetXSize() == w + 2 && padded.GetYSize() == h + 2 &&
                      trail.GetXSize() == w && trail.GetYSize() == h && padded.GetCSize() == 1 &&
                      labels.GetCSize() == 1 && trail.GetCSize() == 1,
                  "padded, labels and trail sizes", func, kWrongParameter) ||
      w <= 0 || h <= 0)
    return 0;
  unsigned char* const* src = const_cast<unsigned char* const*>(padded.GetLinePointerConst());
  int* const* lab = labels.GetLinePointer();
  unsigned char* const* tr = trail.GetLinePointer();
  if (!src || !lab || !tr) return 0;
  int label = 1;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      // Source pixel (x0, y0) sits at (x0 + 1, y0 + 1) in padded. A background pixel, or one
      // already reached from an earlier seed, starts no new region.
      if (lab[y0][x0] != 0 || src[y0 + 1][x0 + 1] == 0) continue;
      // Starting with kStart keeps the first Move on the seed, and the seed's trail cell becomes
      // the stop mark.
      int x = x0, y = y0, code = kStart;
      for (;;) {
        Move(code, &x, &y);
        // The entry direction is recorded on the first visit only, so a pixel re-entered while
        // backtracking still knows its own predecessor. The signed char cast lets negative codes
        // survive the round trip to the dead-end read.
        if (tr[y][x] == 0) tr[y][x] = static_cast<unsigned char>(static_cast<signed char>(code));
        lab[y][x] = label;
        code = 0;
        for (const Step& s : order) {
          const int nx = x + s.dx, ny = y + s.dy;
          // The padded source first: its zero border keeps the label
          // lookup inside the image.
          if (src[ny + 1][nx + 1] != 0 && lab[ny][nx] == 0) {
            code = s.code;
            break;
          }
        }
        if (code != 0) continue;
        // Dead end: every neighbour is background or already labelled, so the walk goes back by
        // reversing the direction this pixel was entered by.
        const int entered = static_cast<signed char>(tr[y][x]);
        if (entered == kStart) break;
        // Example: a pixel entered by kRight (2) from its left neighbour reads back 2, and -2
        // (kLeft) returns there, where the neighbour search resumes.
        code = -entered;
      }
      ++label;
    }
  }
  // label was incremented once per region, so this is the region count, and 0 when there is no
  // foreground.
  return label - 1;
}

}  // namespace

// Four-connected: pixels touching only at a corner get different labels.
int LabellingCross(const COrbImgByte& padded, COrbImgLabel& labels, COrbImgByte& trail) {
  return Walk(padded, labels, trail, kCrossOrder, "LabellingCross");
}

// Eight-connected: diagonal neighbours join one region.
int LabellingRect(const COrbImgByte& padded, COrbImgLabel& labels, COrbImgByte& trail) {
  return Walk(padded, labels, trail, kRectOrder, "LabellingRect");
}

// Copies src one pixel in from each side of a larger image, so neighbour reads from edge pixels
// stay inside it. It then labels with four-connectivity when cross is true and eight-connectivity
// otherwise. labels is reallocated on every path.
int Labelling(const COrbImgByte& src, COrbImgLabel& labels, bool cross) {
  if (!ORB_ASSERT(!src.IsEmpty(), "Labelling", kNotAllocated)) {
    labels.Allocate(0, 0, 1, true, nullptr, nullptr);
    return 0;
  }
  const int w = src.GetXSize(), h = src.GetYSize();
  labels.Allocate(w, h, 1, true, nullptr, nullptr);
  COrbImgByte padded(w + 2, h + 2, 1);
  padded.Paste(src, 1, 1);
  // A source that could not be pasted (several channels) has nothing to walk.
  if (src.GetCSize() != 1) return 0;
  COrbImgByte trail(w, h, 1);
  return cross ? LabellingCross(padded, labels, trail) : LabellingRect(padded, labels, trail);
}

// ---- FFT ----

int GetFFTSize(int n) {
  // n of 1 or less needs a single point.
  if (n <= 1) return 1;
  // 2^30 is the largest power of two an int holds, so a larger n has no answer and gets 0.
  // Otherwise the result is the smallest power of two not below n: 100 gives 128, and 128 gives
  // 128.
  if (n > (1 << 30)) return 0;
  int size = 1;
  while (size < n) size <<= 1;
  return size;
}

// An exact shape match returns input itself. Otherwise the overlapping pixels and channels are
// copied into a newly allocated image, so a larger size pads and a smaller one crops; the cells
// not copied are left as Allocate sets them.
COrbImgFloat ZeroPad(const COrbImgFloat& input, int xSize, int ySize, int cSize) {
  if (input.GetXSize() == xSize && input.GetYSize() == ySize && input.GetCSize() == cSize)
    return input;
  COrbImgFloat out;
  // Any non-positive size gives an empty image.
  if (xSize <= 0 || ySize <= 0 || cSize <= 0) return out;
  out.Allocate(xSize, ySize, cSize, true, nullptr, nullptr);
  const float* const* in = input.GetLinePointerConst();
  float* const* o = out.GetLinePointer();
  if (!in || !o) return out;
  // Every channel the output has room for goes to the same channel.
  const int ic = input.GetCSize();
  const int rows = std::min(ySize, input.GetYSize()), cols = std::min(xSize, input.GetXSize());
  const int chans = std::min(cSize, ic);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      for (int c = 0; c < chans; ++c) o[y][x * cSize + c] = in[y][x * ic + c];
  return out;
}

namespace {

// Transforms every row in place, reading it as n complex values stored re, im, re, im, so img
// needs two channels. isign 1 gives the forward transform; -1 gives the inverse, scaled by 1 / n.
void TransformRows(COrbImgFloat& img, int isign) {
  const int n = img.GetXSize();
  float* const* rows = img.GetLinePointer();
  if (!rows) return;
  // One extra float because four1 indexes its data from 1; line[0] is never used.
  std::vector<float> line(size_t(2) * n + 1);
  for (int y = 0; y < img.GetYSize(); ++y) {
    std::memcpy(line.data() + 1, rows[y], sizeof(float) * 2 * size_t(n));
    // The result is ignored. four1 rejects a length that is not a power of two and leaves the row
    // unchanged, but FFT_BASE rejects such sizes first.
    NumericalRecipes::four1(line.data(), (unsigned long)n, isign);
    std::memcpy(rows[y], line.data() + 1, sizeof(float) * 2 * size_t(n));
  }
}

}  // namespace

COrbImgFloat FFT_BASE(const COrbImgFloat& input, int xSize, int ySize, int isign) {
  // xSize == GetFFTSize(xSize) holds only for a power of two: 64 maps to itself, 48 to 64, and 0
  // or a negative size to 1. Every check runs even after one fails, so each bad parameter is
  // reported before the empty result.
  bool ok = ORB_VERIFY(xSize == GetFFTSize(xSize), "XSize == GetFFTSize(XSize)", "FFT",
                       "XSize must be an integer power of 2");
  ok = ORB_VERIFY(ySize == GetFFTSize(ySize), "YSize == GetFFTSize(YSize)", "FFT",
                  "YSize must be an integer power of 2") && ok;
  ok = ORB_VERIFY(xSize >= input.GetXSize(), "XSize >= input.GetXSize()", "FFT", kWrongParameter) && ok;
  ok = ORB_VERIFY(ySize >= input.GetYSize(), "YSize >= input.GetYSize()", "FFT", kWrongParameter) && ok;
  ok = ORB_VERIFY(2 >= input.GetCSize(), "2 >= input.GetCSize()", "FFT", kWrongParameter) && ok;
  if (!ok) return COrbImgFloat();
  // Pads to the requested size and always to two channels, the layout TransformRows needs.
  COrbImgFloat work = ZeroPad(input, xSize, ySize, 2);
  // The row pass writes through the line table, which first gives work a
  // private copy when it still shares the caller's image.
  TransformRows(work, isign);
  // The 2-D transform is separable: rows first, then columns by way of a transpose, then a
  // transpose back. For the inverse each pass scales by its own length, so a 4 by 2 image is
  // divided by 8 overall, and IFFT(FFT(x)) restores x up to rounding.
  COrbImgFloat cols = work.Transpose();
  TransformRows(cols, isign);
  return cols.Transpose();
}

COrbImgFloat FFT(const COrbImgFloat& input) {
  return FFT_BASE(input, input.GetXSize(), input.GetYSize(), 1);
}
COrbImgFloat FFT(const COrbImgFloat& input, int xSize, int ySize) {
  return FFT_BASE(input, xSize, ySize, 1);
}
COrbImgFloat IFFT(const COrbImgFloat& input) {
  return FFT_BASE(input, input.GetXSize(), input.GetYSize(), -1);
}
COrbImgFloat IFFT(const COrbImgFloat& input, int xSize, int ySize) {
  return FFT_BASE(input, xSize, ySize, -1);
}

namespace {

template <class F>
COrbImgFloat PerComplexPixel(const COrbImgFloat& input, F f) {
  // Maps each complex pixel (interleaved real and imaginary channels) to one float, computed in
  // double by f. Input must have exactly two channels; a wrong or empty input gives an empty
  // image.
  COrbImgFloat out;
  if (!ORB_VERIFY(2 == input.GetCSize(), "2 == input.GetCSize()", "FFT", "Wrong Input Image") ||
      input.IsEmpty())
    return out;
  const int w = input.GetXSize(), h = input.GetYSize();
  out.Allocate(w, h, 1, true, nullptr, nullptr);
  const float* const* in = input.GetLinePointerConst();
  float* const* o = out.GetLinePointer();
  if (!in || !o) return out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) o[y][x] = float(f(double(in[y][2 * x]), double(in[y][2 * x + 1])));
  return out;
}

}  // namespace

COrbImgFloat Magnitude(const COrbImgFloat& complex) {
  return PerComplexPixel(complex, [](double re, double im) { return std::sqrt(re * re + im * im); });
}

COrbImgFloat Phase(const COrbImgFloat& complex) {
  // atan2(im, re), in radians from -π to π.
  return PerComplexPixel(complex, [](double re, double im) { return std::atan2(im, re); });
}

// ---- Gabor kernels and polar tables ----

COrbImgFloat MakeGaborKernel(int xSize, int ySize, double k, double phi, int realPart, double sigma) {
  // Samples a Gabor wavelet centred on (xSize / 2, ySize / 2). It is a Gaussian envelope of width
  // sigma / |k| times a plane wave of frequency |k| in direction phi.
  COrbImgFloat out;
  if (!ORB_VERIFY(xSize > 0 && ySize > 0 && sigma > 0 && std::isfinite(sigma) && std::isfinite(k) &&
                      std::isfinite(phi),
                  "xSize > 0 && ySize > 0 && sigma > 0", "MakeGaborKernel", kWrongParameter))
    return out;
  out.Allocate(xSize, ySize, 1, true, nullptr, nullptr);
  float* const* o = out.GetLinePointer();
  if (!o) return out;
  // For odd sizes the centre is the middle pixel (5 gives offsets -2 to 2). For even sizes it lies
  // past the middle (4 gives -2 to 1).
  const int cx = xSize / 2, cy = ySize / 2;
  // The sign of k is dropped, so k and -k give the same kernel. A k of 0 makes norm 0 and the
  // whole kernel zero.
  const double K = std::fabs(k), kx = K * std::cos(phi), ky = K * std::sin(phi);
  // dc is the Gabor wavelet's DC-compensation term, exp(-sigma²/2); it is subtracted from the
  // cosine only.
  const double s2 = sigma * sigma, norm = K * K / s2, dc = std::exp(-s2 / 2);
  for (int j = -cy; j <= ySize - cy - 1; ++j) {
    for (int i = -cx; i <= xSize - cx - 1; ++i) {
      // In double: the squares of a kernel's edge pass the int range from 92682 pixels on.
      const double r2 = double(i) * i + double(j) * j;
      const double e = norm * std::exp(-K * K * r2 / (2 * s2));
      const double arg = kx * i + ky * j;
      // A nonzero realPart selects the even, cosine kernel; zero selects the odd, sine kernel.
      o[j + cy][i + cx] = float(realPart ? e * (std::cos(arg) - dc) : e * std::sin(arg));
    }
  }
  return out;
}

namespace {

// radius(j) gives the radius of table row j.
template <class R>
void FillPolar(const char* func, bool ok, double cx, double cy, int rows, int cols, R radius,
               COrbImgFloat& xMap, COrbImgFloat& yMap) {
  // ok carries the caller's own parameter checks; any failure leaves both maps empty.
  if (!ORB_VERIFY(ok && rows > 0 && cols > 0 && std::isfinite(cx) && std::isfinite(cy),
                  "rows > 0 && cols > 0", func, kWrongParameter)) {
    xMap.Allocate(0, 0, 1, true, nullptr, nullptr);
    yMap.Allocate(0, 0, 1, true, nullptr, nullptr);
    return;
  }
  // Output pixel (i, j) is to be sampled at (xMap, yMap). Column i is angle i * dt and row j is
  // radius radius(j), so column 0 samples at (cx + r, cy).
  xMap.Allocate(cols, rows, 1, true, nullptr, nullptr);
  yMap.Allocate(cols, rows, 1, true, nullptr, nullptr);
  float* const* mx = xMap.GetLinePointer();
  float* const* my = yMap.GetLinePointer();
  if (!mx || !my) return;
  // dt spreads the cols angles evenly over one turn, and the last column stops one step short of
  // the first.
  const double dt = 6.283185308 / cols;
  for (int j = 0; j < rows; ++j) {
    const double r = radius(j);
    for (int i = 0; i < cols; ++i) {
      const double t = i * dt;
      mx[j][i] = float(cx + r * std::cos(t));
      my[j][i] = float(cy + r * std::sin(t));
    }
  }
}

}  // namespace

void MakePolarTable(double cx, double cy, double r0, double rSpan, int rows, int cols,
                    COrbImgFloat& xMap, COrbImgFloat& yMap) {
  // Radii are r0 + j * rSpan / rows, so r0 + rSpan itself is never reached: r0 = 10, rSpan = 40,
  // rows = 4 give 10, 20, 30 and 40. A rows value of 0 or less is rejected by FillPolar.
  const double dr = rows > 0 ? rSpan / rows : 0;
  FillPolar("MakePolarTable", std::isfinite(r0) && std::isfinite(rSpan), cx, cy, rows, cols,
            [&](int j) { return r0 + j * dr; }, xMap, yMap);
}

CRemapLUT MakePolarTable(double cx, double cy, double r0, double rSpan, int rows, int cols) {
  CRemapLUT table;
  MakePolarTable(cx, cy, r0, rSpan, rows, cols, table.m_mapX, table.m_mapY);
  return table;
}

void MakeLogPolarTable(double cx, double cy, double a, double b, int rows, int cols,
                       COrbImgFloat& xMap, COrbImgFloat& yMap) {
  const bool ok = b > 0 && std::isfinite(b) && std::isfinite(a);
  // Row j has radius e^a · b^(j / rows), a constant ratio between rows. Example: a = 0, b = 16,
  // rows = 4 give 1, 2, 4 and 8, never reaching e^a · b.
  const double dr = ok && rows > 0 ? std::log(b) / rows : 0;
  FillPolar("MakeLogPolarTable", ok, cx, cy, rows, cols, [&](int j) { return std::exp(a + j * dr); },
            xMap, yMap);
}

CRemapLUT MakeLogPolarTable(double cx, double cy, double a, double b, int rows, int cols) {
  CRemapLUT table;
  MakeLogPolarTable(cx, cy, a, b, rows, cols, table.m_mapX, table.m_mapY);
  return table;
}

// ---- convolution kernels ----

namespace {

bool KernelSizeOk(int cols, int rows, const char* func) {
  // The element count is formed in 64 bits so that cols * rows cannot overflow int before the 2^28
  // limit is tested.
  return ORB_VERIFY(cols > 0 && rows > 0 && int64_t(cols) * rows <= (int64_t(1) << 28),
                    "cols > 0 && rows > 0", func, kWrongParameter);
}

// An integer kernel value: truncated toward zero, limited to int, NaN 0.
int KernelInt(double v) {
  // Converting NaN or an out-of-range double to int is undefined in C++, so those cases come
  // first. Example: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(v);
}

float KernelFloat(double v) {
  // A finite double beyond float's range would make the conversion undefined, so it becomes an
  // infinity of its sign; NaN and infinities convert as they are.
  if (std::isfinite(v) && std::fabs(v) > 3.4028234663852886e38) return v > 0 ? INFINITY : -INFINITY;
  return float(v);
}

// Splits a kernel text into rows at ';' and values at blanks; calls
// make(cols, rows) and store(kernel, index, value). Null for ragged rows or
// a text without values.
template <class K, class Make, class StoreFn>
K* KernelFromText(const char* text, Make make, StoreFn store) {
  if (!text) text = "";
  // StringToMatrix takes a writable char*, so it gets a copy with the terminator, and the caller's
  // text is never passed to it.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  int rows = 0, cols = 0;
  char*** matrix = StringToMatrix(copy.data(), rows, cols, ";", " \t");
  if (!matrix) {
    ORB_VERIFY(0, "0", "AllocateConvKernel", "Column Size's are not same each other");
    return nullptr;
  }
  // A parse with no rows or no columns gives null without a report. make gives null when
  // KernelSizeOk rejects the size.
  K* kernel = rows > 0 && cols > 0 ? make(cols, rows) : nullptr;
  if (kernel)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) store(kernel, r * cols + c, OrbReadNumber(matrix[r][c]));
  DeleteStringMatrix(matrix, rows, cols);
  return kernel;
}

}  // namespace

// The anchor is the centre, (cols / 2, rows / 2): 3 by 3 gives (1, 1), and 4 by 4 gives (2, 2).
// Values are left for the caller to fill. A size KernelSizeOk rejects gives null; release the
// result with DeleteConvKernel.
_IplConvKernel* AllocateConvKernel(int cols, int rows) {
  if (!KernelSizeOk(cols, rows, "AllocateConvKernel")) return nullptr;
  _IplConvKernel* k = new _IplConvKernel;
  k->nCols = cols;
  k->nRows = rows;
  k->anchorX = cols / 2;
  k->anchorY = rows / 2;
  k->nShiftR = 0;
  k->values = new int[size_t(cols) * size_t(rows)];
  return k;
}

_IplConvKernelFP* AllocateConvKernelFP(int cols, int rows) {
  if (!KernelSizeOk(cols, rows, "AllocateConvKernelFP")) return nullptr;
  _IplConvKernelFP* k = new _IplConvKernelFP;
  k->nCols = cols;
  k->nRows = rows;
  k->anchorX = cols / 2;
  k->anchorY = rows / 2;
  k->values = new float[size_t(cols) * size_t(rows)];
  return k;
}

// Text such as "1 2 1; 2 4 2; 1 2 1" gives a 3 by 3 kernel anchored at (1, 1). KernelInt truncates
// fractions toward zero.
_IplConvKernel* AllocateConvKernel(const char* text) {
  return KernelFromText<_IplConvKernel>(
      text, [](int c, int r) { return AllocateConvKernel(c, r); },
      [](_IplConvKernel* k, int i, double v) { k->values[i] = KernelInt(v); });
}

_IplConvKernelFP* AllocateConvKernelFP(const char* text) {
  return KernelFromText<_IplConvKernelFP>(
      text, [](int c, int r) { return AllocateConvKernelFP(c, r); },
      [](_IplConvKernelFP* k, int i, double v) { k->values[i] = KernelFloat(v); });
}

// Copied row by row because each image line is reached through its own pointer. An empty image
// fails the size check and gives null.
_IplConvKernel* ImageToConvKernel(const COrbImgLabel& image) {
  const int w = image.GetXSize(), h = image.GetYSize();
  _IplConvKernel* k = AllocateConvKernel(w, h);
  const int* const* rows = image.GetLinePointerConst();
  if (!k || !rows) return k;
  for (int y = 0; y < h; ++y) std::memcpy(k->values + size_t(y) * w, rows[y], sizeof(int) * size_t(w));
  return k;
}

_IplConvKernelFP* ImageToConvKernel(const COrbImgFloat& image) {
  const int w = image.GetXSize(), h = image.GetYSize();
  _IplConvKernelFP* k = AllocateConvKernelFP(w, h);
  const float* const* rows = image.GetLinePointerConst();
  if (!k || !rows) return k;
  for (int y = 0; y < h; ++y)
    std::memcpy(k->values + size_t(y) * w, rows[y], sizeof(float) * size_t(w));
  return k;
}

void DeleteConvKernel(_IplConvKernel* kernel) {
  if (!kernel) return;
  delete[] kernel->values;
  delete kernel;
}

void DeleteConvKernel(_IplConvKernelFP* kernel) {
  if (!kernel) return;
  delete[] kernel->values;
  delete kernel;
}

// ---- colour and grey ----

void orbRGBToGray(const unsigned char* src, int srcStep, unsigned char* dst, int dstStep, int width,
                  int height) {
  // Grey is the plain mean of three packed bytes, truncated: (10, 20, 31) gives 61 / 3 = 20. Steps
  // are byte distances between rows, and row offsets are formed in 64 bits.
  if (!src || !dst) return;
  for (int y = 0; y < height; ++y) {
    const unsigned char* s = src + int64_t(y) * srcStep;
    unsigned char* d = dst + int64_t(y) * dstStep;
    for (int x = 0; x < width; ++x) d[x] = (unsigned char)((s[3 * x] + s[3 * x + 1] + s[3 * x + 2]) / 3);
  }
}

void orbGrayToRGB(Orb2DPtr<unsigned char> src, Orb2DPtr<unsigned char>& dst, int width, int height) {
  orbGrayToRGB(src.first, src.step, dst.first, dst.step, width, height);
}

COrbImgByte ColorToGray(const COrbImgByte& input) {
  COrbImgByte out;
  // Both checks run before returning, so an empty image and a wrong channel count are each
  // reported; either one gives an empty result.
  bool ok = ORB_ASSERT(!input.IsEmpty(), "ColorToGray", kNotAllocated);
  ok = ORB_VERIFY(input.GetCSize() == 3, "input.GetCSize() == 3", "ColorToGray",
                  "Source image must be color image") && ok;
  if (!ok) return out;
  out.Allocate(input.GetXSize(), input.GetYSize(), 1, true, nullptr, nullptr);
  if (out.IsEmpty()) return out;
  // Each buffer is passed with its own row step, so row padding in either image is honoured.
  orbRGBToGray(input.GetBufferConst(), input.GetWidthStep(), out.GetBuffer(), out.GetWidthStep(),
               input.GetXSize(), input.GetYSize());
  return out;
}

COrbImgByte GrayToColor(const COrbImgByte& input) {
  COrbImgByte out;
  bool ok = ORB_ASSERT(!input.IsEmpty(), "GrayToColor", kNotAllocated);
  ok = ORB_VERIFY(input.GetCSize() == 1, "input.GetCSize() == 1", "GrayToColor",
                  "Source image must be gray image") && ok;
  if (!ok) return out;
  out.Allocate(input.GetXSize(), input.GetYSize(), 3, true, nullptr, nullptr);
  if (out.IsEmpty()) return out;
  orbGrayToRGB(input.GetBufferConst(), input.GetWidthStep(), out.GetBuffer(), out.GetWidthStep(),
               input.GetXSize(), input.GetYSize());
  return out;
}
