// Output files of the AVI writer: an abstract sink, a C stream and a
// caller's memory buffer.
#pragma once

#include <cstdio>

// The five operations keep their slot order; the destructor comes after them.
class VFileSystem {
 public:
  virtual bool Open(const char* name, const char* mode) = 0;
  virtual int Write(const void* data, int count) = 0;  // bytes written
  virtual void Close() = 0;
  virtual int Seek(long offset, int origin) = 0;  // origins as fseek: 0 start, 2 end
  virtual bool IsOpen() = 0;
  virtual ~VFileSystem() = default;
};

class CFSNormal : public VFileSystem {
 public:
  CFSNormal() = default;
  ~CFSNormal() override;
  CFSNormal(const CFSNormal&) = delete;
  CFSNormal& operator=(const CFSNormal&) = delete;

  bool Open(const char* name, const char* mode) override;
  int Write(const void* data, int count) override;
  void Close() override;
  int Seek(long offset, int origin) override;
  bool IsOpen() override;

 private:
  FILE* m_fp = nullptr;
};

// Writes into a buffer the caller owns; bytes that would not fit are refused.
class CMFile : public VFileSystem {
 public:
  CMFile(void* buffer, int capacity);

  bool Open(const char* name, const char* mode) override;
  int Write(const void* data, int count) override;
  void Close() override;
  int Seek(long offset, int origin) override;
  bool IsOpen() override;

  int GetPosition() const { return m_nPos; }

 private:
  unsigned char* m_pBuffer;
  int m_nPos = 0;
  int m_nCapacity;
};
