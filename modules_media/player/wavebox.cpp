#include "wavebox.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/trace.h"

namespace {
// One lock for every box's free-buffer count, also taken by the device callback.
std::mutex g_waveLock;
}  // namespace

CWaveBox::CWaveBox() {
  const size_t size = 2 * sizeof(WAVEHDR) + 2 * kBufferSize;
  m_pBufferBlock.reset(new uint8_t[size]());
  for (int i = 0; i < 2; ++i) {
    WAVEHDR* h = _Header(i);
    h->lpData = reinterpret_cast<LPSTR>(m_pBufferBlock.get() + 2 * sizeof(WAVEHDR) + i * kBufferSize);
    h->dwBufferLength = kBufferSize;
  }
}

CWaveBox::~CWaveBox() {
  // The device's callback writes into this object: close it first.
  _ForgetPlayingDevice();
  if (m_hWaveOut) waveOutClose(m_hWaveOut);
}

void CWaveBox::_ForgetPlayingDevice() {
  // The clock must not ask a device that is being closed for its position.
  std::lock_guard<std::mutex> guard(g_waveLock);
  m_hPlaying = nullptr;
}

WAVEHDR* CWaveBox::_Header(int index) const {
  return reinterpret_cast<WAVEHDR*>(m_pBufferBlock.get()) + index;
}

int32_t CWaveBox::GetFreeCount() const {
  std::lock_guard<std::mutex> guard(g_waveLock);
  return m_nFree;
}

bool CWaveBox::Open(int32_t bitsPerSample, int32_t samplesPerSec) {
  m_format.wFormatTag = WAVE_FORMAT_PCM;
  m_format.nChannels = 1;
  m_format.nSamplesPerSec = (DWORD)samplesPerSec;
  m_format.wBitsPerSample = (WORD)bitsPerSample;
  m_format.nBlockAlign = (WORD)(bitsPerSample / 8);
  m_format.nAvgBytesPerSec = m_format.nBlockAlign * (DWORD)samplesPerSec;
  m_format.cbSize = 0;
  Reopen();
  return m_bWriteOn;
}

void CWaveBox::Reopen() {
  if (m_hWaveOut) {
    // A second open would lose the first device and its buffers.
    _ForgetPlayingDevice();
    waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
  }
  MMRESULT r = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_format, (DWORD_PTR)&CWaveBox::WaveOutDone,
                           (DWORD_PTR)this, CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    m_hWaveOut = nullptr;
  } else {
    // A fresh device holds none of our buffers, whatever earlier failed writes counted.
    std::lock_guard<std::mutex> guard(g_waveLock);
    m_nFree = 2;
    m_nBytesDone = m_nBytesTaken;
    m_nBytesAtOpen = m_nBytesTaken;
    m_hPlaying = m_hWaveOut;
    m_nNext = 0;
    _Header(0)->dwFlags = 0;
    _Header(1)->dwFlags = 0;
  }
  m_bWriteOn = r == MMSYSERR_NOERROR;
}

int32_t CWaveBox::Close() {
  m_bWriteOn = false;
  _ForgetPlayingDevice();
  MMRESULT r = waveOutClose(m_hWaveOut);
  m_hWaveOut = nullptr;
  return r != MMSYSERR_NOERROR ? -1 : 1;
}

void CWaveBox::CheckError(MMRESULT result) {
  switch (result) {
    case MMSYSERR_INVALHANDLE:
    case MMSYSERR_NODRIVER:
    case MMSYSERR_NOMEM:
    case WAVERR_UNPREPARED:
      m_bWriteOn = false;
      TRACE("WaveBox Error => %d\n", (int)result);
      break;
    default:
      break;
  }
}

int64_t CWaveBox::GetUnfinishedBytes() {
  std::lock_guard<std::mutex> guard(g_waveLock);
  // The device's playing position, which moves with the sound as it plays;
  // the finished buffers only where there is none. A buffer holds 72 ms or
  // more of sound and comes back done when the device has taken its last
  // bytes, not played them: counted by buffers the clock would stand still
  // and then jump ahead of the sound.
  int64_t played = m_nBytesDone;
  MMTIME t{};
  if (m_hPlaying && waveOutGetPosition(m_hPlaying, &t, sizeof t) == MMSYSERR_NOERROR)
    played = std::min(m_nBytesTaken, m_nBytesAtOpen + (int64_t)t.u.cb);
  // The caller still counts the bytes of a write in progress as its own.
  return std::max<int64_t>(m_nBytesTaken - m_nTakenInWrite - played, 0);
}

void CWaveBox::WaveOutDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* box = reinterpret_cast<CWaveBox*>(instance);
  const auto* header = reinterpret_cast<const WAVEHDR*>(param1);
  std::lock_guard<std::mutex> guard(g_waveLock);
  box->m_nFree += 1;
  if (header) box->m_nBytesDone += header->dwBufferLength;
}

void CWaveBox::Write(const void* data, int32_t length) {
  struct InWrite {
    explicit InWrite(CWaveBox* box) : box(box) { Clear(); }
    ~InWrite() { Clear(); }
    void Clear() {
      std::lock_guard<std::mutex> guard(g_waveLock);
      box->m_nTakenInWrite = 0;
    }
    CWaveBox* box;
  } inWrite(this);
  int attempts = 0;
  m_bWriteOn = true;
  while (m_bWriteOn) {
    int32_t r = WriteOnce(data, length);
    if (r == 2) {
      ++attempts;
      if (attempts > 50) {
        TRACE("errCnt %d\n", attempts);
        m_bWriteOn = false;
      }
      continue;
    }
    if (r == 1 || r < 0) break;
  }
}

int32_t CWaveBox::WriteOnce(const void* data, int32_t length) {
  int32_t freeCount;
  {
    std::lock_guard<std::mutex> guard(g_waveLock);
    freeCount = m_nFree;
  }
  if (freeCount < 1) {
    Sleep(10);
    return 2;
  }
  WAVEHDR* h = _Header(m_nNext);
  if (h->dwFlags & WHDR_DONE) CheckError(waveOutUnprepareHeader(m_hWaveOut, h, sizeof(WAVEHDR)));

  if (length <= 0 || !data) {
    if (freeCount == 2) {
      for (int i = 0; i < 2; ++i) {
        if (_Header(i)->dwFlags & WHDR_DONE) {
          CheckError(waveOutUnprepareHeader(m_hWaveOut, _Header(i), sizeof(WAVEHDR)));
          break;
        }
      }
      return -1;
    }
    Sleep(10);
    return 1;
  }
  const int32_t n = length >= kBufferSize ? kBufferSize : length;
  std::memcpy(h->lpData, data, (size_t)n);
  h->dwBufferLength = (DWORD)n;
  CheckError(waveOutPrepareHeader(m_hWaveOut, h, sizeof(WAVEHDR)));
  {
    // Counted before the device can finish it, so that done never runs ahead.
    std::lock_guard<std::mutex> guard(g_waveLock);
    m_nBytesTaken += n;
    m_nTakenInWrite += n;
  }
  const MMRESULT written = waveOutWrite(m_hWaveOut, h, sizeof(WAVEHDR));
  CheckError(written);
  if (written != MMSYSERR_NOERROR) {
    {
      std::lock_guard<std::mutex> guard(g_waveLock);
      m_nBytesTaken -= n;
      m_nTakenInWrite -= n;
    }
    // The device never took the buffer, so no completion will free it again.
    // The data takes its playing time instead, as on a device, so that without
    // a sound device the clock still runs in real time.
    const DWORD avg = m_format.nAvgBytesPerSec;
    const DWORD playMs = avg ? (DWORD)((int64_t)n * 1000 / avg) : 0;
    Sleep(playMs > 10 ? playMs : 10);
    return 1;
  }
  {
    std::lock_guard<std::mutex> guard(g_waveLock);
    m_nFree -= 1;
  }
  m_nNext = (m_nNext + 1) % 2;
  Sleep(10);
  return 1;
}
