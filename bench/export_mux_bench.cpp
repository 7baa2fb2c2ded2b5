// Muxing 60 s of five 1080p H.264 tracks and one MP3 track into an MP4 file,
// against `ffmpeg -c copy` muxing the same streams, in one run. Reports the
// output rate of both in MB/s and their ratio (above 1: the muxer is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "box_walk.h"
#include "fixtures.h"
#include "mp4mux/mp4h26x.h"

namespace {

constexpr int kTracks = 5;
// Per-sample durations in one shared tick unit, compared in MuxOnce to interleave the sound. One
// MP3 frame lasts 6480/3000 = 2.16 pictures.
constexpr uint32_t kFrameTicks = 3000;
constexpr uint32_t kMp3Ticks = 6480;

// The paths of the two encoded streams, and their contents split into single pictures and single
// MP3 frames, which are the units fed to the muxer.
struct Inputs {
  std::string video, mp3;
  std::vector<Bytes> pictures, frames;
};

// Built once per process. The -n flag makes ffmpeg leave existing files in place, and a failed Run
// is not checked here; it shows up later as too few pictures in the benchmark.
const Inputs& Load() {
  static const Inputs in = [] {
    Inputs i;
    std::string d = WorkDir();
    i.video = d + "/bench-1080p.h264";
    i.mp3 = d + "/bench-audio.mp3";
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -n ";
    Run(ff + "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 -c:v libx264 -preset ultrafast -threads 4 "
             "-pix_fmt yuv420p -g 30 -b:v 4M -f h264 '" + i.video + "'");
    Run(ff + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 60 -ac 1 -c:a libmp3lame -b:a 16k "
             "-write_xing 0 -id3v2_version 0 -f mp3 '" + i.mp3 + "'");
    i.pictures = SplitPictures(ReadFileBytes(i.video));
    i.frames = SplitMp3Frames(ReadFileBytes(i.mp3));
    return i;
  }();
  return in;
}

// Write callback for the muxer, where token is the FILE*. It seeks to the absolute offset and then
// writes, returning 0 on a full write, -10 when the seek fails and -11 on a short write.
int32_t FileWrite(uint64_t offset, const void* data, int32_t count, void* token) {
  FILE* f = static_cast<FILE*>(token);
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return -10;
  return fwrite(data, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count) ? 0 : -11;
}

// The export's loop: each picture of every channel, then the sound up to it.
bool MuxOnce(const Inputs& in, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  Mp4Mux* mux = Mp4MuxOpen(0, 0, f, FileWrite);
  Mp4H26xWriter video[kTracks], audio;
  for (auto& w : video) Mp4H26xWriteInit(&w, mux, 1920, 1080, 0);
  Mp4AudioWriteInit(&audio, mux, 0);
  // ok is and-ed with every result, so one failed call still lets the loop, the close and fclose
  // run, and the return value reports any failure.
  bool ok = true;
  size_t nextMp3 = 0;
  for (size_t i = 0; i < in.pictures.size(); ++i) {
    const Bytes& p = in.pictures[i];
    // The same picture goes into all five video tracks.
    for (auto& w : video)
      ok &= Mp4H26xWriteNal(&w, p.data(), static_cast<int32_t>(p.size()), kFrameTicks) == 0;
    // Puts in each MP3 frame that starts before the end of picture i. After picture 0 the bound is
    // 3000, so frame 0 (start 0) goes in. Frame 1 (start 6480) waits until after picture 2, whose
    // bound is 9000.
    while (nextMp3 < in.frames.size() && nextMp3 * kMp3Ticks < (i + 1) * kFrameTicks) {
      const Bytes& a = in.frames[nextMp3++];
      ok &= Mp4MuxPutSample(mux, audio.track, a.data(), static_cast<int32_t>(a.size()), kMp3Ticks, 1) == 0;
    }
  }
  ok &= Mp4MuxClose(mux) == 0;
  for (auto& w : video) Mp4H26xWriteClose(&w);
  ok &= fclose(f) == 0;
  return ok;
}

bool FfmpegCopy(const Inputs& in, const std::string& path) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y";
  // The one video file is given five times, so ffmpeg muxes five copies as MuxOnce does; mapping
  // inputs 0 to 5 keeps every input.
  for (int t = 0; t < kTracks; ++t) cmd += " -f h264 -framerate 30 -i '" + in.video + "'";
  cmd += " -i '" + in.mp3 + "'";
  for (int t = 0; t <= kTracks; ++t) cmd += " -map " + std::to_string(t);
  cmd += " -c copy -strict -1 -f mp4 '" + path + "'";
  return Run(cmd) == 0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_MuxFiveTracksVsFfmpegCopy(benchmark::State& state) {
  const Inputs& in = Load();
  // 1800 pictures is 60 s at 30 fps; fewer means the fixture encode failed.
  if (in.pictures.size() < 1800 || in.frames.empty()) {
    state.SkipWithError("fixture streams missing (ffmpeg)");
    return;
  }
  const std::string ours = WorkDir() + "/bench-mux.mp4", theirs = WorkDir() + "/bench-ffmpeg.mp4";
  double oursTime = 0, theirsTime = 0, oursBytes = 0, theirsBytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!MuxOnce(in, ours)) {
      state.SkipWithError("mux failed");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    if (!FfmpegCopy(in, theirs)) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    auto t2 = std::chrono::steady_clock::now();
    // Only the muxer's span is the manual iteration time; ffmpeg's span is summed separately for
    // the counters.
    state.SetIterationTime(Seconds(t0, t1));
    oursTime += Seconds(t0, t1);
    theirsTime += Seconds(t1, t2);
    // Sizes are read after each run because both files are rewritten on every iteration.
    oursBytes += static_cast<double>(ReadFileBytes(ours).size());
    theirsBytes += static_cast<double>(ReadFileBytes(theirs).size());
  }
  state.counters["mux_MBps"] = oursBytes / oursTime / 1e6;
  state.counters["ffmpeg_MBps"] = theirsBytes / theirsTime / 1e6;
  // Compares output rates rather than times, since the two files differ in size.
  state.counters["ratio"] = (oursBytes / oursTime) / (theirsBytes / theirsTime);
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
}

BENCHMARK(BM_MuxFiveTracksVsFfmpegCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
