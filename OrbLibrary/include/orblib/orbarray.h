// Reference-counted, copy-on-write arrays. The templates are compiled into
// every module that uses them; blocks and counts go through the image
// library, so a block made in one module can be released in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "orblib/orbassert.h"

struct tOrbArrayData {
  void* pData;  // the element block
  long nRef;    // holders of the block; 0 in the shared empty record
};

ORBLIB_API void* OrbArrAlloc(size_t bytes);
ORBLIB_API void OrbArrFree(void* p);
ORBLIB_API long OrbArrayLockedIncrement(long* count);
ORBLIB_API long OrbArrayLockedDecrement(long* count);
// The shared empty record: never counted, changed or freed.
ORBLIB_API tOrbArrayData* orbGetInitPtrArray();

// Holders of one array share a counted record and its block until one of them writes. m_nSizeBuf
// slots are constructed, and the first m_nSize of them are in use. Every writer detaches through
// _CopyBeforeWrite before it changes anything, so the other holders keep their values.
template <class T>
class COrbArrBase {
  // The virtual operations are declared in their slot order: construct,
  // destroy, destructor, SetDataArray.
 protected:
  virtual void ConstructElements(T* p, int n) {}
  virtual void DestructElements(T* p, int n) {}

 public:
  // Virtual calls made while this destructor runs reach only this class's empty element hooks.
  virtual ~COrbArrBase() { _Release(); }

 protected:
  // After a failed check the size is cut to what fits: with capacity 10, start 8 and size 5, only
  // 2 elements are set. A negative start, an empty range or a null source sets nothing.
  virtual void SetDataArray(const T* src, int start, int size) {
    if (!ORB_VERIFY((int64_t(start) + size) <= m_nSizeBuf, "(start + size) <= m_nSizeBuf",
                    "SetDataArray", "Error")) {
      size = m_nSizeBuf - start;
    }
    if (start < 0 || size <= 0 || !src) return;
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(m_pElements + start), src, sizeof(T) * size);
    } else {
      for (int i = 0; i < size; ++i) m_pElements[start + i] = src[i];
    }
  }

 public:
  COrbArrBase() { _InitData(); }
  // Shares the source's block and adds one to its count; no element is copied.
  COrbArrBase(const COrbArrBase& src) {
    _InitData();
    _Copy(src);
  }
  COrbArrBase& operator=(const COrbArrBase& src) {
    _Copy(src);
    return *this;
  }

  int GetSize() const { return m_nSize; }
  // Detaches first, so writes through the returned pointer stay in this array; GetDataConst does
  // not detach.
  T* GetData() {
    _CopyBeforeWrite();
    return m_pElements;
  }
  const T* GetDataConst() const { return m_pElements; }

  // An index out of range returns a thread-local value reset to T{}. This operator does not
  // detach, so a write through it reaches every holder of a shared block.
  T& operator[](int nIndex) {
    if (!ORB_ASSERT(0 <= nIndex && nIndex < GetSize(), "operator []", "Error")) return _Dummy();
    return m_pElements[nIndex];
  }
  const T& operator[](int nIndex) const {
    if (!ORB_ASSERT(0 <= nIndex && nIndex < GetSize(), "operator []", "Error")) return _Dummy();
    return m_pElements[nIndex];
  }

  // With keep, the contents survive growth. Without keep, the block is replaced only when it is
  // too small, and the old elements are then dropped. The size is clamped to the capacity actually
  // obtained, which is 0 if the allocation fails.
  void SetSize(int size, bool keep) {
    if (size < 0) size = 0;
    _CopyBeforeWrite();
    if (keep)
      _GrowTo(size);
    else
      _ReallocBuffer(size);
    m_nSize = size <= m_nSizeBuf ? size : m_nSizeBuf;
  }
  // Keeps a block that is already large enough, with its slots still constructed, and only sets
  // the used size to 0.
  void ResetSize(int capacity) {
    _CopyBeforeWrite();
    _ReallocBuffer(capacity);
    m_nSize = 0;
  }
  // Growth doubles the needed size: at size 3 and capacity 3, the capacity becomes 8. If the block
  // cannot grow, the value is dropped without a report.
  void Add(const T& v) {
    // v may live inside this array's own block, which growing frees.
    T copy(v);
    _CopyBeforeWrite();
    _GrowBy(1);
    if (m_nSize < m_nSizeBuf) {
      m_pElements[m_nSize] = std::move(copy);
      ++m_nSize;
    }
  }
  // Returns null when the capacity cannot grow by n. With construct, the new slots are destroyed
  // and then default-constructed again.
  T* AddBlock(int n, bool construct) {
    if (n < 0) n = 0;
    _CopyBeforeWrite();
    _GrowBy(n);
    if (int64_t(m_nSize) + n > m_nSizeBuf) return nullptr;
    T* first = m_pElements + m_nSize;
    if (construct && n > 0) {
      DestructElements(first, n);
      ConstructElements(first, n);
    }
    m_nSize += n;
    return first;
  }
  // The removed slots are destroyed and reconstructed at the end of the array, so every slot below
  // the capacity stays constructed. For example, at size 5, RemoveAt(1, 2) moves elements 3 and 4
  // down to 1 and 2, and the size becomes 3.
  void RemoveAt(int nIndex, int nCount) {
    bool ok = ORB_ASSERT(nIndex >= 0, "RemoveAt", "Error");
    ok = ORB_ASSERT(nCount >= 0, "RemoveAt", "Error") && ok;
    ok = ORB_VERIFY(int64_t(nIndex) + nCount <= GetSize(), "nIndex + nCount <= GetSize()",
                    "RemoveAt", "Error") && ok;
    if (!ok || nCount == 0) return;
    _CopyBeforeWrite();
    const int oldSize = m_nSize;
    const int tail = oldSize - nIndex - nCount;
    if constexpr (std::is_trivially_copyable_v<T>) {
      DestructElements(m_pElements + nIndex, nCount);
      if (tail > 0)
        std::memmove(static_cast<void*>(m_pElements + nIndex), m_pElements + nIndex + nCount,
                     sizeof(T) * tail);
    } else {
      for (int i = 0; i < tail; ++i)
        m_pElements[nIndex + i] = std::move(m_pElements[nIndex + nCount + i]);
      DestructElements(m_pElements + oldSize - nCount, nCount);
    }
    ConstructElements(m_pElements + oldSize - nCount, nCount);
    m_nSize = oldSize - nCount;
  }
  void RemoveAll() {
    _CopyBeforeWrite();
    _Release();
  }

 protected:
  // A null m_pElements marks an array with no block of its own; _Release and _Copy test that
  // pointer, not the record.
  void _InitData() {
    m_pData = orbGetInitPtrArray();
    m_pElements = nullptr;
    m_nSizeBuf = 0;
    m_nSize = 0;
  }
  // Does not release the current block, so callers release it first. Every slot of the new block
  // is constructed.
  void _AllocateBuffer(int size) {
    if (!ORB_ASSERT(size >= 0, "_AllocateBuffer", "Error") || size == 0 ||
        static_cast<size_t>(size) > static_cast<size_t>(-1) / 2 / sizeof(T)) {
      _InitData();
      return;
    }
    auto* rec = static_cast<tOrbArrayData*>(OrbArrAlloc(sizeof(tOrbArrayData)));
    T* block = static_cast<T*>(OrbArrAlloc(sizeof(T) * static_cast<size_t>(size)));
    if (!rec || !block) {
      OrbArrFree(rec);
      OrbArrFree(block);
      _InitData();
      return;
    }
    rec->pData = block;
    rec->nRef = 1;
    m_pData = rec;
    m_pElements = block;
    m_nSizeBuf = size;
    m_nSize = 0;
    ConstructElements(block, size);
  }
  // The last holder destroys all m_nSizeBuf slots, not just the used ones, then frees the block
  // and the record.
  void _Release() {
    if (!m_pElements) return;
    ORB_ASSERT(m_pData->nRef != 0, "_Release", "Error");
    if (OrbArrayLockedDecrement(&m_pData->nRef) <= 0) {
      DestructElements(m_pElements, m_nSizeBuf);
      OrbArrFree(m_pElements);
      OrbArrFree(m_pData);
    }
    _InitData();
  }
  // The new block has the old capacity. Only the used elements are copied, through the virtual
  // SetDataArray; the rest keep their fresh construction.
  void _CopyBeforeWrite() {
    if (m_pData->nRef > 1) {
      const int oldCap = m_nSizeBuf;
      const int oldSize = m_nSize;
      const T* oldBlock = m_pElements;
      // The other holders keep the old block alive while it is copied.
      _Release();
      _ReallocBuffer(oldCap);
      if (m_pElements) {
        SetDataArray(oldBlock, 0, oldSize);
        m_nSize = oldSize;
      }
    }
    ORB_ASSERT(m_pData->nRef <= 1, "_CopyBeforeWrite", "Error");
  }
  // Returns at once for the same record, which covers self-assignment. An empty source leaves this
  // array empty.
  void _Copy(const COrbArrBase& src) {
    if (m_pData == src.m_pData) return;
    _Release();
    if (src.m_pElements) {
      m_pData = src.m_pData;
      m_pElements = src.m_pElements;
      m_nSizeBuf = src.m_nSizeBuf;
      m_nSize = src.m_nSize;
      OrbArrayLockedIncrement(&m_pData->nRef);
    }
  }
  // Only grows, and growing drops the old contents.
  void _ReallocBuffer(int n) {
    if (n > m_nSizeBuf) {
      _Release();
      _AllocateBuffer(n);
    }
  }
  // The caller has detached already, so the record is updated in place. A failed allocation leaves
  // the array as it was.
  void _GrowTo(int n) {
    if (!m_pElements) {
      _AllocateBuffer(n);
      return;
    }
    if (n <= m_nSizeBuf) return;
    if (static_cast<size_t>(n) > static_cast<size_t>(-1) / 2 / sizeof(T)) return;
    T* block = static_cast<T*>(OrbArrAlloc(sizeof(T) * static_cast<size_t>(n)));
    if (!block) return;
    // Plain elements move bytewise; others are moved one by one, since an
    // element may hold pointers into itself.
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(block), m_pElements, sizeof(T) * m_nSizeBuf);
    } else {
      for (int i = 0; i < m_nSizeBuf; ++i) {
        ::new (static_cast<void*>(block + i)) T(std::move(m_pElements[i]));
        m_pElements[i].~T();
      }
    }
    // Only the slots beyond the old capacity are new, so only they are constructed.
    ConstructElements(block + m_nSizeBuf, n - m_nSizeBuf);
    OrbArrFree(m_pElements);
    m_pData->pData = block;
    m_pElements = block;
    m_nSizeBuf = n;
  }
  void _GrowBy(int n) {
    const int64_t need = int64_t(m_nSize) + n;
    // A size whose double does not fit an int is not grown (the caller sees
    // the capacity unchanged).
    if (m_nSizeBuf < need && need * 2 <= INT32_MAX) _GrowTo(int(need * 2));
  }

  // The value is reset on each call, so a write made through one bad index does not show through
  // the next.
  static T& _Dummy() {
    static thread_local T dummy{};
    dummy = T{};
    return dummy;
  }

  tOrbArrayData* m_pData;
  int m_nSizeBuf;
  int m_nSize;
  T* m_pElements;
};

// An array whose elements are constructed, destroyed and assigned one by one.
template <class T>
class COrbArray : public COrbArrBase<T> {
  typedef COrbArrBase<T> Base;

 public:
  COrbArray() = default;
  COrbArray(const COrbArray& src) : Base(src) {}
  COrbArray& operator=(const COrbArray& src) {
    Base::_Copy(src);
    return *this;
  }

 protected:
  // Zero-fills the bytes before default construction, so members that a T constructor leaves unset
  // still read as 0.
  void ConstructElements(T* p, int n) override {
    std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ::new (static_cast<void*>(p + i)) T();
  }
  void DestructElements(T* p, int n) override {
    for (int i = 0; i < n; ++i) p[i].~T();
  }

 public:
  // The block goes first, while this class's DestructElements still runs.
  ~COrbArray() override { Base::_Release(); }

 protected:
  // Assigns element by element even for plain types, so T's assignment always runs.
  void SetDataArray(const T* src, int start, int size) override {
    if (!ORB_VERIFY((int64_t(start) + size) <= this->m_nSizeBuf, "(start + size) <= m_nSizeBuf",
                    "SetDataArray", "Error")) {
      size = this->m_nSizeBuf - start;
    }
    if (start < 0 || size <= 0 || !src) return;
    for (int i = 0; i < size; ++i) this->m_pElements[start + i] = src[i];
  }
};
