// COrbImgBase: a handle on a shared, reference-counted image record that is
// copied only when a holder writes. The handle's element type is fixed for
// its life; allocation, loading and deep copies produce that type.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "orblib/orbipl.h"

class ORBLIB_API COrbImgBase {
 public:
  struct tIplBaseData {
    _IplImage* pIplImage;  // the header, owning its pixel buffer and ROI
    void** ppLine;         // height row pointers
    int nRef;              // handles holding the record
  };

  explicit COrbImgBase(eIplBase_Type type);
  COrbImgBase(int x, int y, int c, eIplBase_Type type);
  COrbImgBase(const COrbImgBase& src);
  virtual ~COrbImgBase();

  COrbImgBase& operator=(const COrbImgBase& src);
  void AssignCopy(const COrbImgBase& src);
  void Allocate(int x, int y, int c, bool clear = true, const char* colorModel = nullptr,
                const char* channelSeq = nullptr);
  // A one-channel image of the handle's type from a text matrix: rows end at
  // ';', values are separated by spaces or tabs.
  void Allocate(const char* text);
  void Assign(int value);
  void Assign(float value);
  void Attach(_IplImage* image);
  _IplImage* Detach();

  int GetXSize() const { return m_pData->pIplImage->width; }
  int GetYSize() const { return m_pData->pIplImage->height; }
  int GetCSize() const { return m_pData->pIplImage->nChannels; }
  unsigned int GetDepth() const { return m_pData->pIplImage->depth; }
  int GetWidthStep() const { return m_pData->pIplImage->widthStep; }
  int GetBufferSize() const { return m_pData->pIplImage->imageSize; }
  int GetSizeofPixel() const { return int((GetDepth() & 0x7FFFFFFFu) / 8); }
  bool IsEmpty() const { return GetBufferSize() == 0; }
  int GetPixelCount(bool useROI) const;

  unsigned char* GetBuffer();
  const unsigned char* GetBufferConst() const;
  unsigned char* GetBuffer(int x, int y);
  const unsigned char* GetBufferConst(int x, int y) const;
  // The writable header forms give null for an empty image: the shared
  // empty record must never change.
  _IplImage* GetIplImage();
  const _IplImage* GetIplImageConst() const;
  operator _IplImage*();
  operator const _IplImage*() const;
  operator _IplConvKernel*() const;
  operator _IplConvKernelFP*() const;

  _IplROI GetROI() const;
  bool HasROI() const { return m_pData->pIplImage->roi != nullptr; }
  int roiXOffset() const;
  int roiYOffset() const;
  int roiWidth() const;
  int roiHeight() const;
  unsigned char* roiBuffer();
  const unsigned char* roiBufferConst() const;
  bool IsInRange(int x, int y, int ch) const;
  bool IsInRange(int x, int y) const;

  void SetROI(int xPos, int yPos, int width, int height, int coi = 0);
  void SetROI(const _IplROI& roi);
  void SetSafeROI(int xPos, int yPos, int width, int height, int coi = 0);
  void RemoveROI();
  void AttachROI(_IplROI* roi);
  _IplROI* DetachROI();
  void SetBorderMode(int mode, int border, int constVal);
  void SetColorModel(const char* colorModel, const char* channelSeq);

  // Image files. Every name is a printf-style format with its arguments;
  // names longer than 259 characters are refused.
  bool LoadImage(const char* format, ...);
  bool SaveImage(const char* format, ...) const;
  bool SaveBinary(const char* format, ...) const;
  bool LoadBinary(const char* format, ...);
  bool SaveRawFile(const char* format, ...) const;
  bool LoadRawFile(int x, int y, int c, const char* format, ...);
  // Text images: one file per channel ("name_c.ext" for several channels),
  // one line per row of "  value" items, then an empty line.
  bool SaveToText(const char* format, ...) const;
  bool LoadFromText(const char* format, ...);
  friend ORBLIB_API std::ostream& operator<<(std::ostream& os, const COrbImgBase& image);
  friend ORBLIB_API std::istream& operator>>(std::istream& is, COrbImgBase& image);

 protected:
  // Reads a binary image record from a stream; false (and the image left as
  // it was) for a short or corrupt record.
  bool _ReadBinary(std::istream& is);
  void _Initialize();
  void _InitData();
  void _AllocateBody(_IplImage* header, void** table);
  static void** _AllocatePointer(const _IplImage* header);
  bool _AllocateBuffer(int x, int y, int c, bool clear, const char* colorModel,
                       const char* channelSeq);
  void _Copy(const COrbImgBase& src);
  void _Release();
  static void _FreeData(tIplBaseData* data);
  void _CopyBeforeWrite();
  bool _IsShared() const { return m_pData->nRef > 1; }

  static _IplImage _InitIplImage;
  static tIplBaseData _InitIplBaseData;

  tIplBaseData* m_pData;
  void** m_ppLine;
  int m_nChannel;
  eIplBase_Type m_nDepth;
  mutable _IplConvKernel m_ConvKernel;
};
