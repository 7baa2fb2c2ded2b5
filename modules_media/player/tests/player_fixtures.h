// Shared helpers of the player's tests: hand-built recordings, a decoder
// double that logs what it is given, a sound output that counts bytes, and a
// reader driven to the end with the queues drained into lists.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2wmediaplayer.h"
#include "platform/testtime.h"

namespace playertest {

inline std::string WorkDir() {
  std::string dir = VANTEL_TEST_WORKDIR;
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) return "/tmp";
  return dir;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A recording laid out byte by byte: ftyp, mdat with the items, moov.
class RecBuilder {
 public:
  RecBuilder() {
    const uint8_t ftyp[] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
                            'i', 's', 'o', 'm', 'm', 'p', '4', '2'};
    Add(ftyp, sizeof(ftyp));
    m_mdat = m_bytes.size();
    const uint8_t mdat[] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
    Add(mdat, sizeof(mdat));
  }
  size_t Size() const { return m_bytes.size(); }
  // Offset of the last item added.
  size_t Last() const { return m_last; }

  void Record(const char* tag, const std::string& payload, bool prefixed = false) {
    m_last = m_bytes.size();
    if (prefixed) m_bytes.insert(m_bytes.end(), {0, 0});
    char head[16];
    std::snprintf(head, sizeof(head), "%s%03d", tag, static_cast<int>(payload.size()));
    Add(head, 8);
    Add(payload.data(), payload.size());
  }
  void Vid(int channels, int fps) {
    char text[96];
    std::snprintf(text, sizeof(text), "vid:[%d]320.240.%02d:320.240.%02d:0.0.%02d:0.0.%02d", channels,
                  fps, fps, fps, fps);
    std::string payload(text);
    payload.append(2, '\0');
    Record("DAT00", payload);
  }
  void Sensor(uint8_t x, uint8_t y, uint8_t z) {
    std::string p = "M";
    p += static_cast<char>(x);
    p += static_cast<char>(y);
    p += static_cast<char>(z);
    Record("SHO00", p);
  }
  // A frame whose body is bodyLength bytes free of start codes.
  void Frame(int channel, bool key, size_t bodyLength, uint8_t fill = 0x11) {
    m_last = m_bytes.size();
    const uint8_t start[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
    Add(start, 5);
    m_bytes.insert(m_bytes.end(), bodyLength, fill);
    const uint8_t filler[] = {0, 0, 0, 1, 0x0C};
    Add(filler, 5);
    m_bytes.insert(m_bytes.end(), channel, 0xFF);
    const uint8_t tail[] = {0x80, 0, 0, 0, 0};
    Add(tail, 5);
  }
  // Bytes that the scanner takes as audio (no marker inside).
  void Audio(size_t length, uint8_t fill = 0x55) {
    m_last = m_bytes.size();
    m_bytes.insert(m_bytes.end(), length, fill);
  }
  void Raw(const std::vector<uint8_t>& bytes) {
    m_last = m_bytes.size();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }
  // Closes the mdat and appends a small moov.
  std::vector<uint8_t> Finish(bool withSize = true) {
    std::vector<uint8_t> out = m_bytes;
    uint32_t size = withSize ? static_cast<uint32_t>(out.size() - m_mdat) : 0;
    out[m_mdat] = size >> 24;
    out[m_mdat + 1] = size >> 16;
    out[m_mdat + 2] = size >> 8;
    out[m_mdat + 3] = size;
    const uint8_t moov[] = {0, 0, 0, 24, 'm', 'o', 'o', 'v'};
    out.insert(out.end(), moov, moov + 8);
    out.insert(out.end(), 16, 0x77);
    return out;
  }
  uint32_t MdatSize() const { return static_cast<uint32_t>(m_bytes.size() - m_mdat); }

 private:
  void Add(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  std::vector<uint8_t> m_bytes;
  size_t m_mdat = 0;
  size_t m_last = 0;
};

inline uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Logs every call; decodes nothing.
class LoggingDecoder : public VMediaDecoder {
 public:
  struct Frame {
    int channel;
    uint64_t hash;
    int length;
    bool key;
    bool draw;
  };
  bool OpenAll() override {
    opened++;
    return true;
  }
  void CloseAll() override {}
  bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length,
                     bool draw) override {
    const int slow = channel >= 0 && channel < 5 ? undrawnDecodeMs[channel].load() : 0;
    if (!draw && slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(Frame{channel, Fnv(data, length), length, length >= 5 && data[4] != 0x41, draw});
    return !failAll;
  }
  bool Redraw(int32_t channel, HWND window) override {
    redraws++;
    return true;
  }
  void Flush(int32_t channel) override { flushes[channel]++; }
  bool SaveSnapshot(int32_t channel, const char* path) override { return true; }
  void DropPicture(int32_t channel) override { drops[channel]++; }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }

  std::mutex mutex;
  std::vector<Frame> frames;
  std::atomic<int> opened{0};
  std::atomic<int> redraws{0};
  std::atomic<int> flushes[5] = {};
  std::atomic<int> drops[5] = {};
  // How long a channel's frames that are decoded and not drawn take, as a
  // real decoder's would (0: no time).
  std::atomic<int> undrawnDecodeMs[5] = {};
  bool failAll = false;
};

// Takes every write at once (or, with realTime, in the sound's playing time,
// as a device would) and counts the bytes.
class CountingAudio : public VAudio {
 public:
  bool Open(int32_t bits, int32_t rate) override {
    openBits = bits;
    openRate = rate;
    return true;
  }
  int32_t Close() override {
    closed++;
    return 1;
  }
  void SetParams(int32_t, int32_t) override {}
  bool IsReady() override { return true; }
  void Idle() override {}
  void Write(const void* data, int32_t length) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      const uint8_t* p = static_cast<const uint8_t*>(data);
      pcm.insert(pcm.end(), p, p + length);
    }
    // 16 bytes a millisecond: the device's pace, not a wait for an event.
    if (realTime) std::this_thread::sleep_for(std::chrono::microseconds(int64_t{length} * 1000 / 16));
  }
  void SetOption9(int32_t) override {}
  void SetOption10(int32_t) override {}
  size_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return pcm.size();
  }

  std::mutex mutex;
  std::vector<uint8_t> pcm;
  int openBits = 0, openRate = 0;
  std::atomic<int> closed{0};
  std::atomic<bool> realTime{false};
};

// Waits until the sound clock has handed every queued PCM packet to the
// output: nothing queued and every byte the clock counted written, seen twice
// in a row so that a packet between its pop and its write is not missed.
inline void WaitForSoundOut(CE2WMediaPlayer& p, CountingAudio& audio) {
  int settled = 0;
  for (int i = 0; i < testtime::ScaledMs(10000) / 10 && settled < 2; ++i) {
    bool done = p.GetMediaSync().GetQueuedCount() == 0 &&
                static_cast<int64_t>(audio.Bytes()) == p.GetMediaSync().GetBytesPlayed();
    settled = done ? settled + 1 : 0;
    Sleep(10);
  }
}

struct Packet {
  MediaPacketHeader header;
  std::vector<uint8_t> payload;
};

// Pops every item of queue q.
inline std::vector<Packet> Drain(CE2WMediaPlayer& p, int q) {
  std::vector<Packet> out;
  std::vector<uint8_t> buffer(CE2WMediaPlayer::kPacketBufferSize);
  int32_t size = 0, tag = 0;
  while (p.GetQueue(q).Pop(buffer.data(), static_cast<int32_t>(buffer.size()), &size, &tag)) {
    Packet packet;
    std::memcpy(&packet.header, buffer.data(), sizeof(MediaPacketHeader));
    packet.payload.assign(buffer.begin() + sizeof(MediaPacketHeader), buffer.begin() + size);
    out.push_back(std::move(packet));
  }
  return out;
}

// Runs reader steps on another thread until the recording ends, draining the
// queues meanwhile (the reader waits for them to empty at the end).
inline std::vector<std::vector<Packet>> ReadToEnd(CE2WMediaPlayer& p, int* steps = nullptr) {
  std::vector<std::vector<Packet>> queues(CE2WMediaPlayer::kQueues);
  std::atomic<bool> done{false};
  std::atomic<int> count{0};
  std::thread reader([&] {
    while (p.ReaderStep()) {
      if (p.GetPlayFlag() != E2W_PLAY_PLAYING) break;
      count++;
    }
    done = true;
  });
  for (;;) {
    bool finished = done;
    for (int q = 0; q < CE2WMediaPlayer::kQueues; ++q) {
      auto got = Drain(p, q);
      queues[q].insert(queues[q].end(), got.begin(), got.end());
    }
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();
  if (steps) *steps = count;
  return queues;
}

}  // namespace playertest
