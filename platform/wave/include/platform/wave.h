// The wave-out sound device on SDL2 audio.
//
// A device plays the headers written to it in order. Its pulling thread (the
// SDL audio callback, or a test backend) copies PCM out of the queued headers,
// applies the volume, marks each finished header WHDR_DONE and then calls the
// client's callback with WOM_DONE on that thread, as the Windows device does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win32.h"

typedef uintptr_t DWORD_PTR;
typedef UINT MMRESULT;
typedef struct WaveOutDevice* HWAVEOUT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_PCM 1
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_FUNCTION 0x00030000u

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is byte-packed");

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

#define TIME_BYTES 0x0004u

struct MMTIME {
  UINT wType;
  union {
    DWORD cb;
  } u;
};

typedef void (*WAVEOUTPROC)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

// deviceId: WAVE_MAPPER or 0 (the default device). flags: CALLBACK_FUNCTION
// (callback is a WAVEOUTPROC given instance) or CALLBACK_NULL. Formats: PCM,
// 1 or 2 channels, 8 or 16 bits.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// Buffers still queued are returned (WHDR_DONE, WOM_DONE) unplayed before the
// device closes, so that no header stays with a closed device.
MMRESULT waveOutClose(HWAVEOUT device);
// The playing position: bytes of the written buffers played since the open
// (the silence of a device that ran dry not counted). Only TIME_BYTES. On a
// backend that plays in real time the bytes of the last pull count as they
// play, at the format's byte rate from the moment of the pull, not all at once.
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);
// Low word left, high word right, 0xFFFF full. Handle 0 sets the process-wide
// volume, which holds across opens and scales every device's own volume.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);

// What moves the PCM: the default backend opens an SDL audio device. A
// backend calls pull from its own thread whenever it wants bytes; pull fills
// the whole buffer (silence where nothing is queued).
class CWaveOutBackend {
 public:
  typedef std::function<void(uint8_t* buffer, size_t bytes)> PullFn;
  virtual ~CWaveOutBackend() = default;
  virtual bool Start(const WAVEFORMATEX& format, PullFn pull) = 0;
  // Returns once pull is no longer running and will not be called again.
  virtual void Stop() = 0;
  // Whether the bytes of a pull play from that moment on at the format's rate
  // (a sound card); false for a backend whose pulls are played at once.
  virtual bool PlaysInRealTime() const { return true; }
};

typedef std::function<std::unique_ptr<CWaveOutBackend>()> WaveOutBackendFactory;
// Devices opened from now on use backends made by factory; an empty factory
// restores SDL.
void WaveOutSetBackendFactory(WaveOutBackendFactory factory);
std::unique_ptr<CWaveOutBackend> WaveOutMakeSdlBackend();
