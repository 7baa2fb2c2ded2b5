#include "platform/wave.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

struct WaveOutDevice {
  WAVEFORMATEX format{};
  WAVEOUTPROC callback = nullptr;
  DWORD_PTR instance = 0;
  std::unique_ptr<CWaveOutBackend> backend;

  std::mutex mutex;               // guards the queue and the play position
  std::deque<WAVEHDR*> queue;     // headers with the device, oldest first
  size_t position = 0;            // bytes of queue.front() already played
  uint64_t played = 0;            // bytes of headers pulled since the open
  // The last pull of a real-time backend: when it was, and the bytes pulled
  // before it; its own bytes count as played at the format's rate from then on.
  bool realTime = false;
  std::chrono::steady_clock::time_point pulledAt{};
  uint64_t playedBeforePull = 0;
  std::atomic<DWORD> volume{0xFFFFFFFFu};

  void Pull(uint8_t* buffer, size_t bytes);
  // Bytes played by now; under mutex.
  uint64_t PlayingPosition() const;
  void Notify(UINT message, DWORD_PTR param1) {
    if (callback) callback(this, message, instance, param1, 0);
  }
};

namespace {

std::mutex g_registryMutex;
std::set<WaveOutDevice*> g_devices;  // open devices, to tell a stale handle
std::atomic<DWORD> g_volume{0xFFFFFFFFu};

std::mutex g_factoryMutex;
WaveOutBackendFactory g_factory;

// Runs use(device) while the handle is known to be open; the registry lock
// keeps a concurrent waveOutClose from freeing the device meanwhile.
template <typename Use>
MMRESULT WithOpenDevice(HWAVEOUT device, Use use) {
  std::lock_guard<std::mutex> guard(g_registryMutex);
  if (!device || g_devices.count(device) == 0) return MMSYSERR_INVALHANDLE;
  return use(device);
}

// Gain of one side in 16.16 fixed point from the device's and the process's volume.
uint32_t SideGain(DWORD deviceVolume, DWORD globalVolume, int side) {
  uint32_t d = side ? (deviceVolume >> 16) : (deviceVolume & 0xFFFF);
  uint32_t g = side ? (globalVolume >> 16) : (globalVolume & 0xFFFF);
  uint64_t gain = (uint64_t)d * g / 0xFFFF;  // 0 ... 0xFFFF
  return (uint32_t)(gain == 0xFFFF ? 0x10000 : gain);
}

void ApplyVolume(const WAVEFORMATEX& f, uint8_t* data, size_t bytes, DWORD deviceVolume) {
  DWORD globalVolume = g_volume.load();
  uint32_t gains[2] = {SideGain(deviceVolume, globalVolume, 0),
                       SideGain(deviceVolume, globalVolume, 1)};
  if (f.nChannels == 1) gains[1] = gains[0];
  if (gains[0] == 0x10000 && gains[1] == 0x10000) return;
  const int channels = f.nChannels;
  if (f.wBitsPerSample == 16) {
    size_t samples = bytes / 2;
    for (size_t i = 0; i < samples; ++i) {
      int16_t s;
      std::memcpy(&s, data + 2 * i, 2);
      s = (int16_t)(((int64_t)s * gains[channels == 2 ? i % 2 : 0]) >> 16);
      std::memcpy(data + 2 * i, &s, 2);
    }
  } else {
    for (size_t i = 0; i < bytes; ++i) {
      int s = (int)data[i] - 128;
      s = (int)(((int64_t)s * gains[channels == 2 ? i % 2 : 0]) >> 16);
      data[i] = (uint8_t)(s + 128);
    }
  }
}

class CSdlWaveOutBackend : public CWaveOutBackend {
 public:
  ~CSdlWaveOutBackend() override { Stop(); }

  bool Start(const WAVEFORMATEX& format, PullFn pull) override {
    // Sound brings up SDL's event layer, which would otherwise take SIGINT and
    // SIGTERM for a quit event nobody reads: the program could not be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    m_init = true;
    m_pull = std::move(pull);
    SDL_AudioSpec want{};
    want.freq = (int)format.nSamplesPerSec;
    want.format = format.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = (Uint8)format.nChannels;
    // Periods of about 30 ms (256 samples at 8000 Hz): a client that keeps two
    // short buffers queued (two decoded MP3 frames are 144 ms) always has the
    // next pull covered, and the device holds little beyond them.
    Uint16 samples = 64;
    while (samples < format.nSamplesPerSec / 32 && samples < 4096) samples *= 2;
    want.samples = samples;
    want.callback = &CSdlWaveOutBackend::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
      Stop();
      return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  void Stop() override {
    if (m_device != 0) {
      SDL_CloseAudioDevice(m_device);  // waits for a running callback
      m_device = 0;
    }
    if (m_init) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      m_init = false;
    }
  }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    static_cast<CSdlWaveOutBackend*>(self)->m_pull(stream, (size_t)len);
  }

  SDL_AudioDeviceID m_device = 0;
  bool m_init = false;
  PullFn m_pull;
};

}  // namespace

void WaveOutDevice::Pull(uint8_t* buffer, size_t bytes) {
  const uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0x00;
  std::vector<WAVEHDR*> finished;
  size_t filled = 0;
  {
    std::lock_guard<std::mutex> guard(mutex);
    // Whatever of the last pull has not been reckoned played by now still
    // plays first: this pull's bytes start after it.
    const uint64_t before = PlayingPosition();
    pulledAt = std::chrono::steady_clock::now();
    playedBeforePull = before;
    while (filled < bytes && !queue.empty()) {
      WAVEHDR* h = queue.front();
      size_t left = h->dwBufferLength > position ? h->dwBufferLength - position : 0;
      size_t n = std::min(left, bytes - filled);
      if (n > 0) {
        std::memcpy(buffer + filled, h->lpData + position, n);
        filled += n;
        position += n;
      }
      played += n;
      if (position >= h->dwBufferLength) {
        queue.pop_front();
        position = 0;
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        finished.push_back(h);
      }
    }
  }
  if (filled < bytes) std::memset(buffer + filled, silence, bytes - filled);
  ApplyVolume(format, buffer, filled, volume.load());
  for (WAVEHDR* h : finished) Notify(WOM_DONE, (DWORD_PTR)h);
}

uint64_t WaveOutDevice::PlayingPosition() const {
  if (!realTime || played <= playedBeforePull) return played;
  const auto elapsed = std::chrono::steady_clock::now() - pulledAt;
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (us <= 0) return playedBeforePull;
  // Whole blocks only, so that a 16-bit or stereo position never splits a sample.
  const uint64_t block = format.nBlockAlign ? format.nBlockAlign : 1;
  uint64_t bytes = (uint64_t)us * format.nAvgBytesPerSec / 1000000;
  bytes -= bytes % block;
  return std::min(played, playedBeforePull + bytes);
}

void WaveOutSetBackendFactory(WaveOutBackendFactory factory) {
  std::lock_guard<std::mutex> guard(g_factoryMutex);
  g_factory = std::move(factory);
}

std::unique_ptr<CWaveOutBackend> WaveOutMakeSdlBackend() {
  return std::make_unique<CSdlWaveOutBackend>();
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & 0x00070000u) != CALLBACK_FUNCTION && (flags & 0x00070000u) != CALLBACK_NULL)
    return MMSYSERR_INVALFLAG;
  const WAVEFORMATEX& f = *format;
  if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
      (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec == 0 ||
      f.nSamplesPerSec > 192000 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
    return WAVERR_BADFORMAT;

  auto dev = std::make_unique<WaveOutDevice>();
  dev->format = f;
  if ((flags & 0x00070000u) == CALLBACK_FUNCTION) {
    dev->callback = reinterpret_cast<WAVEOUTPROC>(callback);
    dev->instance = instance;
  }
  {
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    dev->backend = g_factory ? g_factory() : WaveOutMakeSdlBackend();
  }
  if (!dev->backend) return MMSYSERR_NODRIVER;
  dev->realTime = dev->backend->PlaysInRealTime();
  WaveOutDevice* raw = dev.get();
  {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_devices.insert(raw);
  }
  if (!raw->backend->Start(f, [raw](uint8_t* b, size_t n) { raw->Pull(b, n); })) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_devices.erase(raw);
    return MMSYSERR_NODRIVER;
  }
  dev.release();
  *device = raw;
  raw->Notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(dev->mutex);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(dev->mutex);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(dev->mutex);
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->lpNext = nullptr;
    dev->queue.push_back(header);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutClose(HWAVEOUT device) {
  {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    if (!device || g_devices.erase(device) == 0) return MMSYSERR_INVALHANDLE;
  }
  std::unique_ptr<WaveOutDevice> dev(device);
  dev->backend->Stop();
  std::deque<WAVEHDR*> left;
  {
    std::lock_guard<std::mutex> guard(dev->mutex);
    left.swap(dev->queue);
  }
  for (WAVEHDR* h : left) {
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    dev->Notify(WOM_DONE, (DWORD_PTR)h);
  }
  dev->Notify(WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size) {
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    std::lock_guard<std::mutex> guard(dev->mutex);
    time->wType = TIME_BYTES;
    time->u.cb = (DWORD)dev->PlayingPosition();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!device) {
    g_volume = volume;
    return MMSYSERR_NOERROR;
  }
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    dev->volume = volume;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  if (!device) {
    *volume = g_volume.load();
    return MMSYSERR_NOERROR;
  }
  return WithOpenDevice(device, [&](WaveOutDevice* dev) -> MMRESULT {
    *volume = dev->volume.load();
    return MMSYSERR_NOERROR;
  });
}
