// Projective transfer of points and images through CMatrix<float>, and the
// remap tables that give each destination pixel its source position.
#pragma once

#include <iosfwd>

#include "orblib/matrix.h"
#include "orblib/orbarray.h"
#include "orblib/orbimgtempl.h"
#include "orblib/orbpoint.h"

class ORBLIB_API CRemapLUT {
 public:
  CRemapLUT() = default;
  CRemapLUT(int width, int height) { Allocate(width, height); }
  // Both tables width x height, one channel, all 0.
  void Allocate(int width, int height);
  int GetXSize() const { return m_mapX.GetXSize(); }
  int GetYSize() const { return m_mapX.GetYSize(); }

  COrbImgTempl<float, 32> m_mapX;  // source x of each destination pixel
  COrbImgTempl<float, 32> m_mapY;  // source y of each destination pixel
};

// Both tables as binary image records, x first. A short or corrupt record
// sets the stream's fail state and leaves the table as it was.
ORBLIB_API std::ostream& operator<<(std::ostream& os, const CRemapLUT& table);
ORBLIB_API std::istream& operator>>(std::istream& is, CRemapLUT& table);

// Points and column matrices. A matrix of the wrong shape is reported and
// gives a point of NaN without being read.
ORBLIB_API Tmpl2DPoint<float> fMat2x1To2DPoint(const CMatrix<float>& Mat);
ORBLIB_API Tmpl2DPoint<float> fMat3x1To2DPoint(const CMatrix<float>& Mat);
ORBLIB_API Tmpl3DPoint<float> fMat3x1To3DPoint(const CMatrix<float>& Mat);
ORBLIB_API Tmpl3DPoint<float> fMat4x1To3DPoint(const CMatrix<float>& Mat);
ORBLIB_API CMatrix<float> f2DPointToMat2x1(const Tmpl2DPoint<float>& p);
ORBLIB_API CMatrix<float> f2DPointToMat3x1(const Tmpl2DPoint<float>& p);
ORBLIB_API CMatrix<float> f3DPointToMat3x1(const Tmpl3DPoint<float>& p);
ORBLIB_API CMatrix<float> f3DPointToMat4x1(const Tmpl3DPoint<float>& p);

// Point transfers; h is a row-major element block.
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint2x2(const float* h, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint2x3(const float* h, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint3x3(const float* h, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> orbTransferPoint3x3(const float* h, const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint3x4(const float* h, const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> orbTransferPoint4x4(const float* h, const Tmpl3DPoint<float>& p);
ORBLIB_API COrbArrBase<Tmpl2DPoint<float>> orbTransferPoint3x3(
    const float* h, const COrbArrBase<Tmpl2DPoint<float>>& points);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint2x2(const CMatrix<float>& H, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint2x3(const CMatrix<float>& H, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint3x3(const CMatrix<float>& H, const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> orbTransferPoint3x3(const CMatrix<float>& H, const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> orbTransferPoint3x4(const CMatrix<float>& P, const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> orbTransferPoint4x4(const CMatrix<float>& H, const Tmpl3DPoint<float>& p);
// Checks the 3 x 3 shape too; a wrong one gives an empty array.
ORBLIB_API COrbArrBase<Tmpl2DPoint<float>> orbTransferPoint3x3(
    const CMatrix<float>& H, const COrbArrBase<Tmpl2DPoint<float>>& points);

// Tables and images. The image library has no remap of its own: RemapImage
// and the transfers report that and return the zero-filled destination.
ORBLIB_API void MakeTransferTable(const CMatrix<float>& HI, Tmpl2DPoint<float> srcOrigin,
                                  Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize,
                                  CRemapLUT& table);
ORBLIB_API CRemapLUT MakeTransferTable(const CMatrix<float>& HI, Tmpl2DPoint<float> srcOrigin,
                                       Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize);
ORBLIB_API COrbImgTempl<unsigned char, 8> RemapImage(const COrbImgTempl<unsigned char, 8>& src,
                                                     const CRemapLUT& table, int interpolation);
ORBLIB_API COrbImgTempl<unsigned char, 8> RemapImage(const COrbImgTempl<unsigned char, 8>& src,
                                                     const COrbImgTempl<float, 32>& mapX,
                                                     const COrbImgTempl<float, 32>& mapY,
                                                     int interpolation);
ORBLIB_API COrbImgTempl<unsigned char, 8> TransferImage(const CMatrix<float>& H,
                                                        const COrbImgTempl<unsigned char, 8>& src,
                                                        Tmpl2DPoint<float> srcOrigin,
                                                        Tmpl2DPoint<float> dstOrigin,
                                                        Tmpl2DPoint<int> dstSize, int interpolation);
ORBLIB_API COrbImgTempl<unsigned char, 8> TransferImage(const CMatrix<float>& H,
                                                        const COrbImgTempl<unsigned char, 8>& src);
ORBLIB_API COrbImgTempl<unsigned char, 8> TransferImageInv(
    const CMatrix<float>& H, const COrbImgTempl<unsigned char, 8>& src, Tmpl2DPoint<float> srcOrigin,
    Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize, int interpolation);
ORBLIB_API COrbImgTempl<unsigned char, 8> TransferImageInv(const CMatrix<float>& H,
                                                           const COrbImgTempl<unsigned char, 8>& src);
