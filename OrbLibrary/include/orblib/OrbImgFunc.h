// Whole-image functions: connected-component labelling, the 2-D FFT with
// magnitude and phase, Gabor kernels, polar sampling tables, convolution
// kernel records and colour/grey conversion.
#pragma once

#include "orblib/OrbGeometryFunc.h"
#include "orblib/orbimgtempl.h"

typedef COrbImgTempl<unsigned char, 8> COrbImgByte;
typedef COrbImgTempl<int, 0x80000020u> COrbImgLabel;
typedef COrbImgTempl<float, 32> COrbImgFloat;

// Labels the non-zero pixels of a one-channel image by connected component
// (4-neighbourhood when cross, else 8), numbered 1, 2, ... in raster order
// of their first pixels; returns the number of components.
ORBLIB_API int Labelling(const COrbImgByte& src, COrbImgLabel& labels, bool cross);
// The walks over a source padded by one zero pixel on every side; labels and
// trail are the unpadded size and all 0.
ORBLIB_API int LabellingCross(const COrbImgByte& padded, COrbImgLabel& labels, COrbImgByte& trail);
ORBLIB_API int LabellingRect(const COrbImgByte& padded, COrbImgLabel& labels, COrbImgByte& trail);

// The smallest power of 2 not below n (1 for n <= 1, 0 above 2^30).
ORBLIB_API int GetFFTSize(int n);
ORBLIB_API COrbImgFloat ZeroPad(const COrbImgFloat& input, int xSize, int ySize, int cSize);
// A complex image (channel 0 real, 1 imaginary) of xSize x ySize; sizes must
// be powers of 2 not below the input's. The inverse divides by the sizes.
// The input is never changed; a failed check gives an empty image.
ORBLIB_API COrbImgFloat FFT_BASE(const COrbImgFloat& input, int xSize, int ySize, int isign);
ORBLIB_API COrbImgFloat FFT(const COrbImgFloat& input);
ORBLIB_API COrbImgFloat FFT(const COrbImgFloat& input, int xSize, int ySize);
ORBLIB_API COrbImgFloat IFFT(const COrbImgFloat& input);
ORBLIB_API COrbImgFloat IFFT(const COrbImgFloat& input, int xSize, int ySize);
ORBLIB_API COrbImgFloat Magnitude(const COrbImgFloat& complex);
ORBLIB_API COrbImgFloat Phase(const COrbImgFloat& complex);

ORBLIB_API COrbImgFloat MakeGaborKernel(int xSize, int ySize, double k, double phi, int realPart,
                                        double sigma);
ORBLIB_API void MakePolarTable(double cx, double cy, double r0, double rSpan, int rows, int cols,
                               COrbImgFloat& xMap, COrbImgFloat& yMap);
ORBLIB_API CRemapLUT MakePolarTable(double cx, double cy, double r0, double rSpan, int rows,
                                    int cols);
ORBLIB_API void MakeLogPolarTable(double cx, double cy, double a, double b, int rows, int cols,
                                  COrbImgFloat& xMap, COrbImgFloat& yMap);
ORBLIB_API CRemapLUT MakeLogPolarTable(double cx, double cy, double a, double b, int rows,
                                       int cols);

// Kernel records, freed with DeleteConvKernel. Null for sizes <= 0, a text
// without values or rows of different lengths.
ORBLIB_API _IplConvKernel* AllocateConvKernel(int cols, int rows);
ORBLIB_API _IplConvKernelFP* AllocateConvKernelFP(int cols, int rows);
ORBLIB_API _IplConvKernel* AllocateConvKernel(const char* text);
ORBLIB_API _IplConvKernelFP* AllocateConvKernelFP(const char* text);
ORBLIB_API _IplConvKernel* ImageToConvKernel(const COrbImgLabel& image);
ORBLIB_API _IplConvKernelFP* ImageToConvKernel(const COrbImgFloat& image);
ORBLIB_API void DeleteConvKernel(_IplConvKernel* kernel);
ORBLIB_API void DeleteConvKernel(_IplConvKernelFP* kernel);

ORBLIB_API COrbImgByte ColorToGray(const COrbImgByte& input);
ORBLIB_API COrbImgByte GrayToColor(const COrbImgByte& input);
ORBLIB_API void orbRGBToGray(const unsigned char* src, int srcStep, unsigned char* dst, int dstStep,
                             int width, int height);
ORBLIB_API void orbGrayToRGB(const unsigned char* src, int srcStep, unsigned char* dst, int dstStep,
                             int width, int height);
ORBLIB_API void orbGrayToRGB(Orb2DPtr<unsigned char> src, Orb2DPtr<unsigned char>& dst, int width,
                             int height);
