// The library's own IPL image header layer: header, region of interest,
// convolution kernel records, depth codes, and the fill/copy/convert kernels.
#pragma once

#include "orblib/orbassert.h"

// Depth codes: bit 31 marks a signed element, bit 30 an image meant as a
// convolution kernel, the low bits give bits per element.
enum eIplBase_Type : unsigned int {
  ipl_BYTE = 8u,
  ipl_CHAR = 0x80000008u,
  ipl_USHORT = 16u,
  ipl_SHORT = 0x80000010u,
  ipl_INT = 0x80000020u,
  ipl_FLOAT = 32u,
  ipl_k_INT = 0xC0000020u,
  ipl_k_FLOAT = 0x40000020u,
};

constexpr unsigned int kIplKernelBit = 0x40000000u;
constexpr int kIplHeaderSize = 112;  // nSize of every header, as in the file record

struct _IplROI {
  int coi;
  int xOffset;
  int yOffset;
  int width;
  int height;
};

struct _IplTileInfo;

// In memory the pointer fields are native; nSize still says 112, the size of
// the record's 32-bit layout (the binary file form, see COrbImgBase).
struct _IplImage {
  int nSize;
  int ID;
  int nChannels;
  int alphaChannel;
  unsigned int depth;
  char colorModel[4];
  char channelSeq[4];
  int dataOrder;
  int origin;
  int align;
  int width;
  int height;
  _IplROI* roi;
  _IplImage* maskROI;
  void* imageId;
  _IplTileInfo* tileInfo;
  int imageSize;
  char* imageData;
  int widthStep;
  int BorderMode[4];
  int BorderConst[4];
  char* imageDataOrigin;
};

struct _IplConvKernel {
  int nCols;
  int nRows;
  int anchorX;
  int anchorY;
  int* values;
  int nShiftR;
};

struct _IplConvKernelFP {
  int nCols;
  int nRows;
  int anchorX;
  int anchorY;
  float* values;
};

// Flags of orbDeallocate.
enum {
  orbImageHeader = 1,
  orbImageData = 2,
  orbImageROI = 4,
  orbImageTile = 8,
  orbImageMask = 16,
  orbImageAll = 7,
};

// True for the six element depths a header may carry (8U, 8S, 16U, 16S, 32S,
// 32F) and, with allowKernel, the two kernel types.
ORBLIB_API bool IplIsKnownDepth(unsigned int depth, bool allowKernel);
// Bytes of one element of a known depth (kernel bit ignored); 0 otherwise.
ORBLIB_API int IplElementSize(unsigned int depth);

// IPL-style functions. A header that cannot be built (negative or
// overflowing sizes, a channel count below 1, an align that is not a power of
// two, an unusable depth) is refused with a null result.
ORBLIB_API _IplImage* orbCreateImageHeader(int nChannels, int alphaChannel, unsigned int depth,
                                           const char* colorModel, const char* channelSeq,
                                           int dataOrder, int origin, int align, int width,
                                           int height, _IplROI* roi, _IplImage* maskROI,
                                           void* imageId, _IplTileInfo* tileInfo);
ORBLIB_API void orbAllocateImage(_IplImage* image, int doFill, int value);
ORBLIB_API void orbAllocateImageFP(_IplImage* image, int doFill, float value);
ORBLIB_API void orbDeallocate(_IplImage* image, int flags);
ORBLIB_API void orbDeallocateImage(_IplImage* image);
ORBLIB_API void orbDeallocateHeader(_IplImage* image);
ORBLIB_API _IplROI* orbCreateROI(int coi, int xOffset, int yOffset, int width, int height);
ORBLIB_API void orbSetROI(_IplROI* roi, int coi, int xOffset, int yOffset, int width, int height);
ORBLIB_API void orbDeleteROI(_IplROI* roi);
ORBLIB_API void orbSetBorderMode(_IplImage* image, int mode, int border, int constVal);

// The library's header rule.
ORBLIB_API bool AllocateIplImageHeader(_IplImage* header, eIplBase_Type depth, int width, int height,
                                       int nChannels, const char* colorModel,
                                       const char* channelSeq);
ORBLIB_API bool FillIplImageHeader(_IplImage* header, int nChannels, int alphaChannel,
                                   unsigned int depth, const char* colorModel,
                                   const char* channelSeq, int dataOrder, int origin, int align,
                                   int width, int height, _IplROI* roi, _IplImage* maskROI,
                                   void* imageId, _IplTileInfo* tileInfo);
ORBLIB_API _IplImage* CreateIplImageHeader(eIplBase_Type depth, int width, int height,
                                           int nChannels, const char* colorModel,
                                           const char* channelSeq);
ORBLIB_API _IplImage* CreateIplImage(eIplBase_Type depth, int width, int height, int nChannels,
                                     bool clear, const char* colorModel, const char* channelSeq);
ORBLIB_API _IplImage MakeIplImageHeader(eIplBase_Type depth, int width, int height, int nChannels,
                                        const char* colorModel, const char* channelSeq);
ORBLIB_API bool IplCompareSize(const _IplImage* a, const _IplImage* b, bool useROI);
ORBLIB_API bool IplCompareSizeAndType(const _IplImage* a, const _IplImage* b);

// Pixel kernels (source first) and the converting copy (destination first).
ORBLIB_API void orbSet(_IplImage* image, int value);
ORBLIB_API void orbSetFP(_IplImage* image, float value);
ORBLIB_API void orbCopy(const _IplImage* src, _IplImage* dst);
ORBLIB_API void orbConvert(const _IplImage* src, _IplImage* dst);
ORBLIB_API void IplCopyConvert(_IplImage* dst, const _IplImage* src);

// Pixel arithmetic over each image's ROI (all channels), element by element
// in the first source's depth. Integer results keep their low bits; an
// integer x / 0 stores 0 after its report. Null images, other depths or
// smaller regions of the destination or second source are reported and
// nothing is written.
ORBLIB_API void orbDivide(const _IplImage* src1, const _IplImage* src2, _IplImage* dst);
ORBLIB_API void orbDivideS(const _IplImage* src, _IplImage* dst, int value, bool reverse);
ORBLIB_API void orbDivideSFP(const _IplImage* src, _IplImage* dst, float value, bool reverse);
ORBLIB_API void orbPow(const _IplImage* src1, const _IplImage* src2, _IplImage* dst);
ORBLIB_API void orbPowS(const _IplImage* src, _IplImage* dst, int value, bool reverse);
ORBLIB_API void orbPowSFP(const _IplImage* src, _IplImage* dst, float value, bool reverse);
// d = s x s; the scalar powers' shortcut for the exponent 2.
ORBLIB_API void orbSquare(const _IplImage* src, _IplImage* dst);
// Not implemented in this library: reports and leaves dst as it was.
ORBLIB_API void orbRemap(const _IplImage* src, const _IplImage* xMap, const _IplImage* yMap,
                         _IplImage* dst, int interpolation);
// Grey to colour on two headers (whole images, the ROI not looked at); after
// its reports it converts only what fits both buffers.
ORBLIB_API void orbGrayToRGBImage(const _IplImage* srcImage, _IplImage* dstImage);
