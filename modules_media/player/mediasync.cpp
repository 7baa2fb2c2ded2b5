#include "mediasync.h"

#include <algorithm>
#include <cstring>

#include "platform/win32.h"

CE2WMediaSync::CE2WMediaSync() : m_thread("E2WMediaSync"), m_work{}, m_sync("none") {}

CE2WMediaSync::~CE2WMediaSync() { m_thread.StopThread(); }

void CE2WMediaSync::SetAudio(VAudio* audio) { m_pAudio = audio; }

bool CE2WMediaSync::Start() {
  m_thread.BeginThread(SyncThreadProc, this, 0, 0);
  CSyncLock lock(m_sync);
  std::fill(std::begin(m_nFrames), std::end(m_nFrames), 0);
  m_fFps = 30.0f;
  return true;
}

void CE2WMediaSync::Stop() {
  m_thread.StopThread();
  CSyncLock lock(m_sync);
  std::fill(std::begin(m_nFrames), std::end(m_nFrames), 0);
  m_fFps = 30.0f;
}

void CE2WMediaSync::SetFps(float rate) {
  CSyncLock lock(m_sync);
  m_fFps = rate > 0.0f ? rate : 30.0f;
}

bool CE2WMediaSync::PushPcm(const void* data, int32_t length) { return PushPcm(data, length, m_nPosition.load()); }

bool CE2WMediaSync::PushPcm(const void* data, int32_t length, uint32_t position) {
  if (!data || length < 0) return false;
  CSyncLock lock(m_sync);
  if (position != m_nPosition.load()) return false;
  _packet_pcm* packet = m_fifo.AddBlock(1, false);
  if (!packet) return false;
  packet->length = std::min(length, kPacketSize);
  std::memcpy(packet->data, data, (size_t)packet->length);
  m_nQueued = m_fifo.GetSize();
  return true;
}

bool CE2WMediaSync::PopPcm(void* data, int32_t* length) {
  if (m_nQueued.load() == 0) return false;
  CSyncLock lock(m_sync);
  return _PopLocked(data, length);
}

bool CE2WMediaSync::_PopLocked(void* data, int32_t* length) {
  if (m_fifo.GetSize() == 0) return false;  // emptied by a reset since the look
  const _packet_pcm& packet = m_fifo[0];
  std::memcpy(data, packet.data, (size_t)packet.length);
  *length = packet.length;
  m_fifo.RemoveAt(0, 1);
  m_nQueued = m_fifo.GetSize();
  return true;
}

void CE2WMediaSync::WaitUntil(int64_t t) {
  for (;;) {
    if (CSingleThread::StopRequested()) return;
    if (t >= 0) {
      const int64_t ahead = t - _HeardBytes();
      if (ahead <= 0 || m_nQueued.load() == 0) return;
      // The clock moves with the sound being played: wake when it should
      // reach t, and look again at least every 10 ms.
      Sleep((DWORD)std::clamp<int64_t>(ahead / 16, 1, 10));
      continue;
    }
    if (m_nQueued.load() < 2) return;
    Sleep(10);
  }
}

void CE2WMediaSync::CountFrame(int32_t channel) { CountFrame(channel, m_nPosition.load()); }

void CE2WMediaSync::CountFrame(int32_t channel, uint32_t position) {
  if (channel < 0 || channel > 4) return;
  CSyncLock lock(m_sync);
  if (position != m_nPosition.load()) return;
  m_nFrames[channel] += 1;
}

int32_t CE2WMediaSync::GetFrameCount(int32_t channel) {
  if (channel < 0 || channel > 4) return 0;
  CSyncLock lock(m_sync);
  return m_nFrames[channel];
}

int64_t CE2WMediaSync::_HeardBytes() const {
  // The handed and in-write counts move together under the lock; the write in
  // progress is looked at before the output's count, so that a write ending
  // in between makes the reading low, never high.
  CSyncLock lock(m_sync);
  const int64_t handed = m_nBytesHanded.load() - m_nInWrite.load();
  VAudio* audio = m_pAudio;
  const int64_t unfinished = audio ? std::max<int64_t>(audio->GetUnfinishedBytes(), 0) : 0;
  const int64_t heard = std::max(handed - unfinished, m_nFloor.load());
  // Until the next reset or clock setting the sound heard only grows; a look
  // taken just as a write ends may count its bytes as unheard twice over.
  m_nFloor = heard;
  return heard;
}

bool CE2WMediaSync::IsPlayedOut() const {
  if (!m_thread.IsRunning()) return true;
  if (m_nQueued.load() > 0 || m_bOutputBusy.load()) return false;
  VAudio* audio = m_pAudio;
  return !audio || audio->GetUnfinishedBytes() <= 0;
}

int32_t CE2WMediaSync::GetClockMs() {
  CSyncLock lock(m_sync);
  const int64_t a = _HeardBytes() * 1000 / 16000;
  const int64_t b = (int64_t)((float)m_nFrames[0] * 1000.0f / m_fFps);
  const int64_t ms = std::max(a, b);
  return (int32_t)std::min<int64_t>(ms, INT32_MAX);
}

void CE2WMediaSync::SetClockMs(int32_t ms) {
  CSyncLock lock(m_sync);
  m_fifo.SetSize(0, true);
  m_nQueued = 0;
  m_nPosition++;
  m_nBytesHanded = (int64_t)ms * 16;
  m_nFloor = m_nBytesHanded.load();
  const int32_t frames = (int32_t)((float)ms * m_fFps / 1000.0f);
  std::fill(std::begin(m_nFrames), std::end(m_nFrames), frames);
}

// The clock at its start, nothing queued.
void CE2WMediaSync::Reset() { SetClockMs(0); }

void CE2WMediaSync::OutputStep() {
  int32_t length = 0;
  m_bOutputBusy = true;
  bool popped = false;
  if (m_nQueued.load() > 0) {
    // Taken and counted in one step: a clock set in between would count the
    // old position's packet as heard at the new one.
    CSyncLock lock(m_sync);
    popped = _PopLocked(m_work.data, &length);
    if (popped && m_pAudio) {
      // Counted as handed before the write, as not yet heard until the
      // output has taken it (and then until the device has finished it).
      m_nInWrite = length;
      m_nBytesHanded += length;
    }
  }
  if (popped) {
    m_work.length = length;
    if (m_pAudio) {
      m_pAudio->Write(m_work.data, length);
      m_nInWrite = 0;
    }
    m_bOutputBusy = false;
    return;
  }
  m_bOutputBusy = false;
  Sleep(1);
}

bool SyncThreadProc(void* sync) {
  static_cast<CE2WMediaSync*>(sync)->OutputStep();
  return true;
}
