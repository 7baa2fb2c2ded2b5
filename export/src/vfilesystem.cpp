/*
 * Two sinks for the AVI writer: CFSNormal writes through one C stream it opens and closes, and
 * CMFile appends into a fixed caller buffer and reports itself as never open.
 */
#include "export/vfilesystem.h"

#include <cstring>

#include "platform/trace.h"

CFSNormal::~CFSNormal() {
  // A stream left open by its user is not leaked.
  Close();
}

bool CFSNormal::Open(const char* name, const char* mode) {
  // A second Open is refused until Close.
  if (m_fp) {
    TraceStdout("[CFSNormal] FP is Already Opened\n");
    return false;
  }
  if (!name || !mode) return false;
  m_fp = fopen(name, mode);
  return m_fp != nullptr;
}

int CFSNormal::Write(const void* data, int count) {
  if (!m_fp || !data || count <= 0) return 0;
  return static_cast<int>(fwrite(data, 1, static_cast<size_t>(count), m_fp));
}

void CFSNormal::Close() {
  if (m_fp) fclose(m_fp);
  m_fp = nullptr;
}

int CFSNormal::Seek(long offset, int origin) {
  if (!m_fp) return -1;
  // Passes on fseek's result, 0 on success; -1 if nothing is open.
  return fseek(m_fp, offset, origin);
}

bool CFSNormal::IsOpen() { return m_fp != nullptr; }

CMFile::CMFile(void* buffer, int capacity)
    : m_pBuffer(static_cast<unsigned char*>(buffer)), m_nCapacity(buffer && capacity > 0 ? capacity : 0) {}

bool CMFile::Open(const char*, const char*) { return false; }

int CMFile::Write(const void* data, int count) {
  // All or nothing: a write larger than the room left stores none of its bytes and returns 0.
  if (!data || count <= 0 || count > m_nCapacity - m_nPos) return 0;
  std::memcpy(m_pBuffer + m_nPos, data, static_cast<size_t>(count));
  m_nPos += count;
  return count;
}

void CMFile::Close() {}

int CMFile::Seek(long, int) { return 0; }

// Always false, so CAVIWriter calls that check IsOpen refuse this sink; GetHead and GetTail write
// through it without that check.
bool CMFile::IsOpen() { return false; }
