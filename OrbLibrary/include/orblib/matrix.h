// CMatrix<float>: a small dense matrix of floats, a handle on a shared,
// reference-counted record that is copied only when a holder writes.
#pragma once

#include <cstring>
#include <new>

#include "orblib/orbassert.h"

struct tMatrixData {
  float* pData;   // rows x cols floats, row after row
  int nStep;      // bytes from one row to the next
  int nCols;
  int nRows;
  float** ppMat;  // row i = pData + i x cols
  long nRef;      // holders; 0 in the empty record
};

// The empty record (zero-filled, never counted or freed) and the pointer
// every empty matrix holds.
extern ORBLIB_API tMatrixData MatrixDataStruct;
extern ORBLIB_API tMatrixData* _InitPointerMatrix;
ORBLIB_API long MatrixLockedIncrement(long* count);
ORBLIB_API long MatrixLockedDecrement(long* count);

// The inversion kernels of orbcore.h.
ORBLIB_API bool orbInvertMatrix(const float* src, int srcStep, float* dst, int dstStep,
                                int row_colSize);

template <class T>
class CMatrix {
 public:
  CMatrix(int rows = 0, int cols = 0, bool clear = true) {
    _InitData();
    Allocate(rows, cols, clear);
  }
  CMatrix(const CMatrix& src) {
    _InitData();
    _Copy(src);
  }
  // Assignment shares the record like the copy constructor: a member-wise
  // copy would share it without counting it.
  CMatrix& operator=(const CMatrix& src) {
    _Copy(src);
    return *this;
  }
  ~CMatrix() { _Release(); }

  int GetRowSize() const { return m_pData->nRows; }
  int GetColSize() const { return m_pData->nCols; }
  int GetSize() const { return GetRowSize() * GetColSize(); }
  int GetBufferSize() const { return GetSize() * int(sizeof(T)); }
  int GetStep() const { return m_pData->nStep; }
  T** GetMatPtr() {
    _CopyBeforeWrite();
    return m_ppMat;
  }
  T* const* GetMatPtrConst() const { return m_ppMat; }
  T* GetData() {
    _CopyBeforeWrite();
    return m_pData->pData;
  }
  const T* GetDataConst() const { return m_pData->pData; }

  // Writes through the shared block: writers take GetMatPtr or GetData first.
  T& operator()(int row, int col) const {
    if (!ORB_VERIFY(m_ppMat && 0 <= row && row < GetRowSize() && 0 <= col && col < GetColSize(),
                    "NULL", "operator ()", "row(%d) col(%d) value Exceed Range(%d, %d)", row, col,
                    GetRowSize(), GetColSize()))
      return _Dummy();
    return m_ppMat[row][col];
  }

  CMatrix Inverse() const {
    bool ok = ORB_VERIFY(GetRowSize() == GetColSize(), "GetRowSize() == GetColSize()",
                         "CMatrix::Inverse()", "Matrix is not square");
    ok = ORB_VERIFY(GetRowSize() != 0, "GetRowSize() != 0", "Inverse", "Matrix size is zero") && ok;
    // A block that is not n x n has no inverse to read.
    if (!ok) return CMatrix();
    const int n = GetRowSize();
    CMatrix result(n, n, true);
    const bool ret = orbInvertMatrix(GetDataConst(), GetStep(), result.GetData(), result.GetStep(), n);
    if (!ret) {
      ORB_VERIFY(ret, "ret", "CMatrix::Inverse()", "Matrix is Singular");
      // Never hand back the partial values of a failed inversion.
      std::memset(result.GetData(), 0, size_t(n) * size_t(n) * sizeof(T));
    }
    return result;
  }

  void Allocate(int rows, int cols, bool clear = true) {
    if (rows != GetRowSize() || cols != GetColSize()) {
      _Release();
      _AllocateBuffer(rows, cols);
    } else if (m_pData->nRef > 1) {
      // Same size but shared: the other holders keep their values.
      _CopyBeforeWrite();
    }
    if (clear && m_pData->pData && GetSize() > 0)
      std::memset(m_pData->pData, 0, size_t(GetRowSize()) * size_t(GetColSize()) * sizeof(T));
    ORB_VERIFY(m_pData->nRef <= 1, "m_pData->nRef <= 1", "", "");
  }

 protected:
  void _InitData() {
    m_pData = _InitPointerMatrix;
    m_ppMat = nullptr;
  }
  void _AllocateBuffer(int row, int col) {
    if (!ORB_ASSERT(row >= 0 && col >= 0, "_AllocateBuffer", "") || (row == 0 && col == 0)) {
      _InitData();
      return;
    }
    tMatrixData* rec = new tMatrixData;
    rec->nStep = col * int(sizeof(T));
    rec->pData = new T[size_t(row) * size_t(col) + 1];
    rec->ppMat = new T*[size_t(row) + 1];
    for (int i = 0; i < row; ++i) rec->ppMat[i] = rec->pData + size_t(i) * size_t(col);
    rec->nRows = row;
    rec->nCols = col;
    rec->nRef = 1;
    m_pData = rec;
    m_ppMat = rec->ppMat;
  }
  void _Release() {
    if (m_ppMat) {
      ORB_VERIFY(m_pData->nRef != 0, "m_pData->nRef != 0", "", "");
      if (MatrixLockedDecrement(&m_pData->nRef) <= 0) _FreeData(m_pData);
    }
    _InitData();
  }
  static void _FreeData(tMatrixData* data) {
    delete[] data->pData;
    delete[] data->ppMat;
    delete data;
  }
  void _CopyBeforeWrite() {
    if (m_pData->nRef > 1) {
      tMatrixData* old = m_pData;  // kept alive by its other holders
      _Release();
      _AllocateBuffer(old->nRows, old->nCols);
      if (m_pData->pData && old->pData)
        std::memcpy(m_pData->pData, old->pData,
                    size_t(old->nRows) * size_t(old->nCols) * sizeof(T));
    }
    ORB_VERIFY(m_pData->nRef <= 1, "m_pData->nRef <= 1", "", "");
  }
  void _Copy(const CMatrix& src) {
    if (m_pData == src.m_pData) return;
    _Release();
    if (src.m_pData != _InitPointerMatrix &&
        ORB_VERIFY(src.m_ppMat != nullptr, "Src.m_ppMat != NULL", "", "")) {
      m_pData = src.m_pData;
      m_ppMat = src.m_ppMat;
      MatrixLockedIncrement(&m_pData->nRef);
    }
  }
  static T& _Dummy() {
    static thread_local T dummy;
    dummy = T();
    return dummy;
  }

  tMatrixData* m_pData;
  T** m_ppMat;
};
