/*
 * Builds a synthetic camera recording in memory, checks it with the recording scanner, and only
 * then writes it together with its plan. RecGenWrite checks the options, encodes each channel and
 * the sound through ffmpeg (Encode, RecGenRun) and splits the streams into frames. It then places
 * GPS, G-sensor and frame events on a timeline of slots and interleaves them with audio chunks
 * into a list of tItem. The audio is cleaned of marker-like bytes, then the file is laid out as
 * ftyp, mdat, items and moov, and the variant is applied. Layout stores each item's offset, which
 * PlanOf and the truncation step read afterwards, so they must run after it.
 */
#include "recgen/recgen.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "demuxer/recscan.h"
#include "streams.h"

// Passed to posix_spawnp so that the child process gets this process's environment.
extern char** environ;

using recgen::Bytes;

namespace {

// One item of the media data, in file order.
struct tItem {
  // Audio is the default, and the raw items built in place (the oversize run, the odd-length
  // bytes) rely on it: PlanOf treats them as audio runs.
  enum eKind { Frame, Record, Audio } eKind = Audio;
  Bytes bytes;
  int nChannel = 0;   // frames: the 0xFF run
  int nPrefix = 0;    // records: 2 with the zero bytes in front
  int nLength = 0;    // records: the length the scanner reads
  std::vector<size_t> mp3Sizes;  // audio made of MP3 frames: their sizes, in order
  // Set only when the file is laid out in RecGenWrite; before that every item reads 0.
  int64_t nOffset = 0;
};

// Big-endian, most significant byte first: 0x200 gives 00 00 02 00.
void PutU32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void PutStr(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Overwrites 4 bytes in place, big-endian; the caller must have reserved them (nOff + 4 <= size).
void SetU32(Bytes& b, size_t nOff, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[nOff + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The frame is the body, the 5 filler bytes, nRun bytes of 0xFF and the 5 tail bytes, so its size
// is body + 10 + nRun. A 500-byte body with a run of 2 gives 512 bytes with the filler at offset
// 500, which is the position PlanOf computes as s + size - 10 - run.
tItem MakeFrame(const Bytes& body, int nRun) {
  tItem it;
  it.eKind = tItem::Frame;
  it.nChannel = nRun;
  it.bytes = body;
  static const uint8_t kFiller[] = {0, 0, 0, 1, 0x0C};
  static const uint8_t kTail[] = {0x80, 0, 0, 0, 0};
  it.bytes.insert(it.bytes.end(), kFiller, kFiller + 5);
  it.bytes.insert(it.bytes.end(), size_t(nRun), 0xFF);
  it.bytes.insert(it.bytes.end(), kTail, kTail + 5);
  return it;
}

// A data record; the length characters are written as given.
tItem MakeRecord(const char* pTag, bool bPrefix, const std::string& strLen, const Bytes& payload,
                 int nParsedLength) {
  tItem it;
  it.eKind = tItem::Record;
  it.nPrefix = bPrefix ? 2 : 0;
  it.nLength = nParsedLength;
  if (bPrefix) it.bytes = {0, 0};
  PutStr(it.bytes, pTag);
  PutStr(it.bytes, strLen);
  it.bytes.insert(it.bytes.end(), payload.begin(), payload.end());
  return it;
}

// The header is the 5-character tag plus 3 digits, the 8 bytes PlanOf counts before the payload. A
// 4-byte G-sensor payload gets "004".
tItem MakeRecord(const char* pTag, bool bPrefix, const Bytes& payload) {
  char len[8];
  std::snprintf(len, sizeof len, "%03d", int(payload.size()));
  return MakeRecord(pTag, bPrefix, len, payload, int(payload.size()));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// A drive east along a street, a fix every second.
std::string RecGenRmcSentence(int nSecond) {
  // The hour is fixed at 3 and minutes wrap at 60. Longitude starts at 126 degrees 58.6789 minutes
  // and grows 0.0031 minutes a second, so after about 427 seconds the minutes pass 60 and the
  // degrees become 127. Speed cycles through 10.0 to 16.0 knots.
  const int nHour = 3, nMin = nSecond / 60 % 60, nSec = nSecond % 60;
  // Longitude in 1/10000 minutes; whole degrees carry over so that the
  // minutes stay below 60 on long drives.
  const long nLon = 126L * 600000 + 586789 + nSecond * 31L;
  const long nLonMin = nLon % 600000;
  char body[128];
  std::snprintf(body, sizeof body,
                "GPRMC,%02d%02d%02d.00,A,3733.1234,N,%03ld%02ld.%04ld,E,%.1f,90.0,150626,,,A", nHour, nMin,
                nSec, nLon / 600000, nLonMin / 10000, nLonMin % 10000, 10.0 + nSecond % 7);
  // The NMEA checksum is the XOR of every character between '$' and '*'. The body holds exactly
  // those characters, and the sum is printed as two uppercase hex digits.
  uint8_t sum = 0;
  for (const char* p = body; *p; ++p) sum ^= uint8_t(*p);
  char line[160];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
  return line;
}

namespace {

// 'M' followed by three axis bytes of 128 + 40 sin(0.3 i + phase), so each lies in 88..168. For i
// = 0 the bytes are 128, 164 and 98.
Bytes GSensorPayload(int i) {
  auto axis = [&](double phase) {
    return uint8_t(std::lround(128 + 40 * std::sin(i * 0.3 + phase)));
  };
  return {'M', axis(0), axis(2), axis(4)};
}

// True when any marker the scanner reacts to starts at p: the box names, a start code followed by
// 0x67 or 0x41, or a plain data-record tag.
bool IsMarkerAt(const Bytes& b, size_t p) {
  static const std::vector<Bytes> kMarkers = {
      Text("mdat"),  Text("moov"),  {0, 0, 0, 1, 0x67}, {0, 0, 0, 1, 0x41},
      Text("DAT00"), Text("SHO00"), Text("GPS00")};
  for (const Bytes& m : kMarkers)
    if (p + m.size() <= b.size() && std::equal(m.begin(), m.end(), b.begin() + long(p))) return true;
  // The zero-prefixed tags start at the two zero bytes.
  if (p + 2 < b.size() && b[p] == 0 && b[p + 1] == 0)
    for (const char* t : {"DAT00", "SHO00", "GPS00"})
      if (p + 7 <= b.size() && std::memcmp(b.data() + p + 2, t, 5) == 0) return true;
  // A hit is reported at the zero bytes, so a prefixed tag whose letters lie in the following item
  // is still found at an audio position.
  return false;
}

// Replaces MP3 frames of an audio item that would show the scanner a marker
// (with the start of the next item behind it) by silent frames.
bool CleanAudio(tItem& audio, const Bytes& next) {
  // Each round looks at the audio plus the first 7 bytes of the next item (the longest marker) and
  // finds the first hit inside the audio. It maps that hit to its MP3 frame by summing mp3Sizes
  // and silences that frame. With sizes 72, 72, 72, a hit at 150 lands in the third frame. The
  // round limit of 64 bounds the work.
  for (int nTry = 0; nTry < 64; ++nTry) {
    Bytes view = audio.bytes;
    view.insert(view.end(), next.begin(), next.begin() + long(std::min<size_t>(next.size(), 7)));
    size_t nHit = SIZE_MAX;
    for (size_t p = 0; p < audio.bytes.size(); ++p)
      if (IsMarkerAt(view, p)) {
        nHit = p;
        break;
      }
    if (nHit == SIZE_MAX) return true;
    size_t nStart = 0;
    for (size_t n : audio.mp3Sizes) {
      if (nHit < nStart + n) {
        Bytes frame(audio.bytes.begin() + long(nStart), audio.bytes.begin() + long(nStart + n));
        Bytes silent = recgen::SilentMp3Frame(frame);
        // An unchanged frame would hit again in every round, so give up at once.
        if (silent == frame) return false;
        std::copy(silent.begin(), silent.end(), audio.bytes.begin() + long(nStart));
        break;
      }
      nStart += n;
    }
    // The hit lies past the last listed frame, so no frame can be replaced.
    if (nStart >= audio.bytes.size()) return false;
  }
  return false;
}

// What a scan of the file delivers, from the item layout: an item counts when
// the scanner reaches its marker before the last 8 bytes and its own bytes
// are in the file; audio counts when an item follows it.
std::vector<tRecPlanChunk> PlanOf(const std::vector<tItem>& items, int64_t nFileLength) {
  // Stops at the first item that is not delivered, since every later item lies further into the
  // file.
  std::vector<tRecPlanChunk> plan;
  const tItem* pAudio = nullptr;
  for (const tItem& it : items) {
    if (it.eKind == tItem::Audio) {
      pAudio = &it;
      continue;
    }
    const int64_t s = it.nOffset;
    if (s >= nFileLength - 8) break;
    if (it.eKind == tItem::Record && s + it.nPrefix + 8 > nFileLength) break;
    if (pAudio) {
      const int64_t n = int64_t(pAudio->bytes.size());
      // An audio run appears only once the item after it is delivered, so trailing audio is never
      // planned. Over 1000 bytes it is marked 4, as the oversize run of 1001 is.
      plan.push_back({1, 0, pAudio->nOffset, n, n > 1000 ? 4 : 3, pAudio->nOffset + n});
      pAudio = nullptr;
    }
    const int64_t nSize = int64_t(it.bytes.size());
    if (it.eKind == tItem::Frame) {
      // Offset of the filler start code; it too must start before the last 8 bytes.
      const int64_t nFiller = s + nSize - 10 - it.nChannel;
      if (nFiller >= nFileLength - 8 || s + nSize > nFileLength) break;
      plan.push_back({0, it.nChannel, s, nSize, 3, s + nSize});
    } else {
      const int64_t nPayload = s + it.nPrefix + 8, nEnd = nPayload + it.nLength;
      if (nEnd > nFileLength) break;
      // The payload must be whole, but the 8 bytes after it are cut at the file end. The oversize
      // record of 193 gives 201 and result 4, and the odd 999-byte record gives 1007. Next is the
      // payload end, not the end of the copy.
      const int64_t nCopy = std::min<int64_t>(it.nLength + 8, nFileLength - nPayload);
      plan.push_back({2, 0, nPayload, nCopy, nCopy > 200 ? 4 : 3, nEnd});
    }
  }
  return plan;
}

// Builds a moov with an mvhd whose timescale is 1000, so durations are in ms. It then holds
// nTracks trak boxes, each with only a 92-byte tkhd, the last being the audio track with volume
// and no size, followed by a free box. With 3 tracks the size is 8 + 108 + 3 * 100 + 12288 =
// 12704, patched into the first 4 bytes at the end.
Bytes Moov(int nTracks, int64_t nDurationMs, int nWidth, int nHeight) {
  Bytes m;
  PutU32(m, 0);
  PutStr(m, "moov");
  // mvhd, version 0
  PutU32(m, 108);
  PutStr(m, "mvhd");
  PutU32(m, 0);
  PutU32(m, 0);
  PutU32(m, 0);
  PutU32(m, 1000);
  PutU32(m, uint32_t(nDurationMs));
  PutU32(m, 0x00010000);
  PutU16(m, 0x0100);
  m.insert(m.end(), 10, 0);
  static const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : kMatrix) PutU32(m, v);
  m.insert(m.end(), 24, 0);
  // Next track ID, one past the last track.
  PutU32(m, uint32_t(nTracks + 1));
  for (int t = 1; t <= nTracks; ++t) {
    const bool bAudio = t == nTracks;
    PutU32(m, 8 + 92);
    PutStr(m, "trak");
    PutU32(m, 92);
    PutStr(m, "tkhd");
    PutU32(m, 7);
    PutU32(m, 0);
    PutU32(m, 0);
    PutU32(m, uint32_t(t));
    PutU32(m, 0);
    PutU32(m, uint32_t(nDurationMs));
    m.insert(m.end(), 8, 0);
    PutU16(m, 0);
    PutU16(m, 0);
    PutU16(m, bAudio ? 0x0100 : 0);
    PutU16(m, 0);
    for (uint32_t v : kMatrix) PutU32(m, v);
    // Width and height are 16.16 fixed point, hence the shift.
    PutU32(m, bAudio ? 0 : uint32_t(nWidth) << 16);
    PutU32(m, bAudio ? 0 : uint32_t(nHeight) << 16);
  }
  // Padding of non-zero bytes: at least one whole block must follow the one
  // where "moov" starts, and an all-zero block would become a hole on a card.
  const uint32_t nFree = 8192 + 4096;
  PutU32(m, nFree);
  PutStr(m, "free");
  // The bytes cycle through 'a'..'w' and never reach zero.
  for (uint32_t i = 8; i < nFree; ++i) m.push_back(uint8_t('a' + i % 23));
  SetU32(m, 0, uint32_t(m.size()));
  return m;
}

std::string Folder(const std::string& strPath) {
  const size_t n = strPath.find_last_of('/');
  // "/a/b" gives "/a", "/x" gives "/" because a leading slash is kept, and a bare name gives ".".
  return n == std::string::npos ? "." : strPath.substr(0, n == 0 ? 1 : n);
}

// Encodes once per parameter set into the work folder; a finished stream is
// kept under its final name only after ffmpeg succeeded.
bool Encode(const tRecGenOptions& o, const std::string& strDir, const std::string& strName,
            const std::vector<std::string>& args, std::string* pPath, std::string* pError) {
  *pPath = strDir + "/" + strName;
  struct stat st;
  // A non-empty file under the final name counts as encoded and is reused without running ffmpeg.
  if (stat(pPath->c_str(), &st) == 0 && st.st_size > 0) return true;
  // The process id in the temporary name keeps two processes encoding the same stream from writing
  // one file.
  const std::string strTmp = *pPath + ".part." + std::to_string(getpid());
  std::vector<std::string> cmd = {o.strFfmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  cmd.push_back(strTmp);
  if (!RecGenRun(cmd)) {
    std::remove(strTmp.c_str());
    *pError = "ffmpeg failed to encode " + strName;
    return false;
  }
  if (std::rename(strTmp.c_str(), pPath->c_str()) != 0) {
    *pError = "cannot rename " + strTmp;
    return false;
  }
  return true;
}

}  // namespace

// The argv pointers point into args, which outlives the spawn. posix_spawnp looks the program up
// in PATH. A child killed by a signal counts as a failure, as does any non-zero exit status.
bool RecGenRun(const std::vector<std::string>& args, const std::string& strStdout) {
  if (args.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!strStdout.empty())
    posix_spawn_file_actions_addopen(&actions, 1, strStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int nErr = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (nErr != 0) return false;
  int nStatus = 0;
  // The wait is retried when a signal interrupts it, and any other error gives false.
  while (waitpid(pid, &nStatus, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

const char* RecGenVariantName(eRecGenVariant e) {
  switch (e) {
    case eRecGenVariant::Normal: return "normal";
    case eRecGenVariant::Crash: return "crash";
    case eRecGenVariant::TruncatedFrame: return "truncated-frame";
    case eRecGenVariant::TruncatedRecord: return "truncated-record";
    case eRecGenVariant::Oversize: return "oversize";
    case eRecGenVariant::OddLengths: return "odd-lengths";
    case eRecGenVariant::VidRate0: return "vid-rate-0";
    case eRecGenVariant::VidRate75: return "vid-rate-75";
    case eRecGenVariant::VidRate5: return "vid-rate-5";
    case eRecGenVariant::VidCount0: return "vid-count-0";
    case eRecGenVariant::VidCount9: return "vid-count-9";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::vector<eRecGenVariant> RecGenAllVariants() {
  return {eRecGenVariant::Normal,    eRecGenVariant::Crash,     eRecGenVariant::TruncatedFrame,
          eRecGenVariant::TruncatedRecord, eRecGenVariant::Oversize, eRecGenVariant::OddLengths,
          eRecGenVariant::VidRate0,  eRecGenVariant::VidRate75, eRecGenVariant::VidRate5,
          eRecGenVariant::VidCount0, eRecGenVariant::VidCount9};
}

// A linear search over every variant's name; *pVariant is left untouched when none matches.
bool RecGenVariantFromName(const std::string& strName, eRecGenVariant* pVariant) {
  for (eRecGenVariant e : RecGenAllVariants())
    if (strName == RecGenVariantName(e)) {
      *pVariant = e;
      return true;
    }
  return false;
}

bool RecGenWritePlan(const std::string& strPath, const std::vector<tRecPlanChunk>& plan) {
  std::ofstream out(strPath, std::ios::trunc);
  if (!out) return false;
  out << "# kind channel offset length result next\n";
  for (const tRecPlanChunk& c : plan)
    out << c.nKind << ' ' << c.nChannel << ' ' << c.nOffset << ' ' << c.nLength << ' ' << c.nResult
        << ' ' << c.nNext << '\n';
  // The flush's state reports any failed write of the lines above.
  return bool(out.flush());
}

bool RecGenReadPlan(const std::string& strPath, std::vector<tRecPlanChunk>* pPlan) {
  std::ifstream in(strPath);
  if (!in) return false;
  // A malformed line returns false and keeps the chunks read before it. Fields after the sixth on
  // a line are ignored.
  pPlan->clear();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    tRecPlanChunk c;
    if (!(s >> c.nKind >> c.nChannel >> c.nOffset >> c.nLength >> c.nResult >> c.nNext)) return false;
    pPlan->push_back(c);
  }
  return true;
}

bool RecGenWrite(const tRecGenOptions& o, tRecGenResult* pResult) {
  tRecGenResult& r = *pResult;
  // Reset first, so a failure leaves only strError set besides what was filled in before it.
  r = tRecGenResult();
  auto fail = [&](const std::string& s) {
    r.strError = s;
    return false;
  };
  if (o.nChannels < 1 || o.nChannels > 5) return fail("channel count must be 1 to 5");
  if (o.nSeconds < 1 || o.nSeconds > 600) return fail("seconds must be 1 to 600");
  if (o.nFps < 1 || o.nFps > 60) return fail("frame rate must be 1 to 60");
  if (o.nKeyInterval < 0 || o.nKeyInterval > 36000) return fail("key-frame interval must be 0 to 36000");
  if (o.nNoise < 0 || o.nNoise > 100) return fail("noise must be 0 to 100");
  if (o.nBitrateKbps < 0 || o.nBitrateKbps > 100000) return fail("bit rate must be 0 to 100000 kbit/s");
  // Only lowercase letters pass, since the preset goes into a file name as well as onto the ffmpeg
  // command; an empty preset passes.
  for (char ch : o.strPreset)
    if (ch < 'a' || ch > 'z') return fail("unknown preset " + o.strPreset);
  // 0 means one key frame a second, i.e. an interval of nFps frames.
  const int nKeyInterval = o.nKeyInterval > 0 ? o.nKeyInterval : o.nFps;
  if (o.nWidth < 16 || o.nHeight < 16 || o.nWidth > 4096 || o.nHeight > 4096 || o.nWidth % 2 ||
      o.nHeight % 2)
    return fail("size must be even and 16 to 4096");
  if (o.strOutput.empty()) return fail("no output path");
  const std::string strDir = o.strWorkDir.empty() ? Folder(o.strOutput) : o.strWorkDir;
  // The result is not checked: an existing folder is fine, and a missing one makes Encode fail.
  mkdir(strDir.c_str(), 0755);  // the folder of the encoded streams may be new

  // Encode each channel (a hue of its own) and the sound.
  std::vector<std::vector<recgen::tH264Frame>> channels(size_t(o.nChannels));
  for (int c = 0; c < o.nChannels; ++c) {
    // The name tells every choice apart: streams already encoded are reused.
    char name[160];
    // With the defaults this is "ch0_160x96_15_2s.h264". An interval given explicitly as nFps adds
    // no suffix, since it encodes the same as 0.
    std::snprintf(name, sizeof name, "ch%d_%dx%d_%d_%ds", c, o.nWidth, o.nHeight, o.nFps, o.nSeconds);
    std::string strName = name;
    if (nKeyInterval != o.nFps) strName += "_k" + std::to_string(nKeyInterval);
    if (o.nNoise > 0) strName += "_n" + std::to_string(o.nNoise);
    if (!o.strPreset.empty()) strName += "_" + o.strPreset;
    if (o.nBitrateKbps > 0) strName += "_" + std::to_string(o.nBitrateKbps) + "k";
    strName += ".h264";
    char src[96], vf[64], params[96];
    std::snprintf(src, sizeof src, "testsrc2=size=%dx%d:rate=%d:duration=%d", o.nWidth, o.nHeight, o.nFps,
                  o.nSeconds);
    // Hues of c * 72 degrees give the five channels 0, 72, 144, 216 and 288, one of their own
    // each.
    if (o.nNoise > 0)
      std::snprintf(vf, sizeof vf, "hue=h=%d,noise=alls=%d:allf=t", c * 72, o.nNoise);
    else
      std::snprintf(vf, sizeof vf, "hue=h=%d", c * 72);
    // repeat-headers puts the parameter sets in front of each key frame, and scenecut=0 with equal
    // keyint and min-keyint places key frames only at the interval.
    std::snprintf(params, sizeof params, "repeat-headers=1:keyint=%d:min-keyint=%d:scenecut=0:slices=1",
                  nKeyInterval, nKeyInterval);
    std::vector<std::string> args = {"-f", "lavfi", "-i", src, "-vf", vf, "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                     "-profile:v", "baseline", "-bf", "0", "-x264-params", params};
    if (!o.strPreset.empty()) args.insert(args.end(), {"-preset", o.strPreset});
    if (o.nBitrateKbps > 0) {
      const std::string rate = std::to_string(o.nBitrateKbps) + "k";
      args.insert(args.end(), {"-b:v", rate, "-maxrate", rate, "-bufsize", std::to_string(2 * o.nBitrateKbps) + "k"});
    }
    args.insert(args.end(), {"-f", "h264"});
    std::string strPath;
    if (!Encode(o, strDir, strName, args, &strPath, &r.strError)) return false;
    r.channelStreams.push_back(strPath);
    Bytes stream;
    if (!recgen::ReadFile(strPath, &stream)) return fail("cannot read " + strPath);
    std::string strErr;
    if (!recgen::H264ToFrames(stream, &channels[size_t(c)], &strErr)) return fail(strPath + ": " + strErr);
    if (!channels[size_t(c)][0].bKey) return fail(strPath + ": does not start with a key frame");
  }
  std::vector<Bytes> mp3;
  if (o.bAudio) {
    char name[64], src[96];
    std::snprintf(name, sizeof name, "sound_%ds.mp3", o.nSeconds);
    // The tone lasts a second longer than the video, and nUpTo is capped by the frames there are.
    // At 16 kbit/s and 8000 Hz each MP3 frame is 144 bytes and 72 ms.
    std::snprintf(src, sizeof src, "sine=frequency=440:sample_rate=8000:duration=%d", o.nSeconds + 1);
    if (!Encode(o, strDir, name,
                {"-f", "lavfi", "-i", src, "-ac", "1", "-ar", "8000", "-c:a", "libmp3lame", "-b:a", "16k",
                 "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"},
                &r.strMp3, &r.strError))
      return false;
    Bytes stream;
    if (!recgen::ReadFile(r.strMp3, &stream)) return fail("cannot read " + r.strMp3);
    std::string strErr;
    if (!recgen::Mp3ToFrames(stream, &mp3, &strErr)) return fail(r.strMp3 + ": " + strErr);
  }

  const int nFrames = o.nSeconds * o.nFps;
  // Only the first nFrames pictures of each channel are used, so extra ones are ignored.
  for (auto& ch : channels)
    if (int(ch.size()) < nFrames) return fail("the encoder gave too few pictures");

  // The timeline. With sound, an item at time t goes after round(t / 125 ms)
  // audio chunks; without, after round(t / step) G-sensor records, each of
  // which stands for `step` of silence.
  struct tEvent {
    double fMs;
    // 0 GPS, 1 G-sensor, 2 + c a frame of channel c; it breaks ties between events at one time.
    int nOrder;
    tItem item;
    // Audio chunks or G-sensor records come before it. A frame at 466.67 ms (k = 7 at 15 fps) gets
    // slot round(3.73) = 4, so it follows four 125 ms chunks.
    long nSlot = 0;
  };
  std::vector<tEvent> events;
  int nRecord = 0;  // alternates the plain and zero-prefixed tag forms
  for (int s = 0; s < o.nSeconds; ++s)
    events.push_back({s * 1000.0, 0, MakeRecord("GPS00", nRecord++ % 2, Text(RecGenRmcSentence(s)))});
  for (int k = 0; k < nFrames; ++k)
    for (int c = 0; c < o.nChannels; ++c)
      events.push_back({k * 1000.0 / o.nFps, 2 + c, MakeFrame(channels[size_t(c)][size_t(k)].body, c)});
  const double fStep = o.bAudio ? 125.0 : (o.nFps == 30 ? 31.25 : 101.875);
  // Two seconds with sound give 16 slots. Without sound at 15 fps, 2000 / 101.875 rounds to 20.
  const int nSlots = int(std::lround(o.nSeconds * 1000.0 / fStep));
  // With sound there are ten G-sensor records a second. Without it the G-sensor records are the
  // slot separators written in the walk below.
  if (o.bAudio)
    for (int i = 0; i < o.nSeconds * 10; ++i)
      events.push_back({i * 100.0, 1, MakeRecord("SHO00", nRecord++ % 2, GSensorPayload(i))});
  for (tEvent& e : events) {
    e.nSlot = std::lround(e.fMs / fStep);
    // A G-sensor record before the first audio chunk would add silence of its own.
    if (o.bAudio && e.nOrder == 1) e.nSlot = std::max(e.nSlot, 1L);
  }
  // Stable, and ordered by slot, then time, then kind, so the walk below can take events as they
  // come.
  std::stable_sort(events.begin(), events.end(), [&](const tEvent& a, const tEvent& b) {
    if (a.nSlot != b.nSlot) return a.nSlot < b.nSlot;
    if (a.fMs != b.fMs) return a.fMs < b.fMs;
    return a.nOrder < b.nOrder;
  });

  // The vid: record comes first.
  std::vector<tItem> items;
  {
    char fps[8];
    // Two digits for the real rate (5 gives "05"); the variants write their own.
    std::snprintf(fps, sizeof fps, "%02d", o.nFps);
    if (o.eVariant == eRecGenVariant::VidRate0) std::snprintf(fps, sizeof fps, "0");
    if (o.eVariant == eRecGenVariant::VidRate75) std::snprintf(fps, sizeof fps, "75");
    if (o.eVariant == eRecGenVariant::VidRate5) std::snprintf(fps, sizeof fps, "5");
    int nCount = o.nChannels;
    if (o.eVariant == eRecGenVariant::VidCount0) nCount = 0;
    if (o.eVariant == eRecGenVariant::VidCount9) nCount = 9;
    std::string vid = "vid:[" + std::to_string(nCount) + "]";
    // At least four fields, those past the channels written "0.0.<rate>". With the defaults the
    // payload is "vid:[2]160.96.15:160.96.15:0.0.15:0.0.15" and two zero bytes, 42 bytes, so its
    // length reads "042". A count variant changes only the bracket.
    const int nFields = std::max(4, o.nChannels);
    for (int f = 0; f < nFields; ++f) {
      if (f) vid += ":";
      if (f < o.nChannels)
        vid += std::to_string(o.nWidth) + "." + std::to_string(o.nHeight) + "." + fps;
      else
        vid += std::string("0.0.") + fps;
    }
    Bytes payload = Text(vid);
    payload.push_back(0);
    payload.push_back(0);
    items.push_back(MakeRecord("DAT00", false, payload));
  }

  // Walk the slots: the items of slot j, then audio chunk j (or G-sensor record j).
  size_t nEvent = 0, nMp3 = 0;
  // The variant's extra items go after slot 4's items, or after the last slot's when there are
  // fewer.
  const int nExtraSlot = std::min(4, nSlots - 1);
  size_t nLastCh0 = 0;  // item index of the latest channel-0 frame
  for (int j = 0; j <= nSlots; ++j) {
    // Items whose slot rounds to nSlots are placed after the last audio chunk, with nothing after
    // them.
    while (nEvent < events.size() && events[nEvent].nSlot <= j) {
      if (events[nEvent].item.eKind == tItem::Frame && events[nEvent].item.nChannel == 0)
        nLastCh0 = items.size();
      items.push_back(std::move(events[nEvent].item));
      ++nEvent;
    }
    if (j == nExtraSlot && o.eVariant == eRecGenVariant::Oversize) {
      tItem big;  // silent MP3 frames, one byte too many for a chunk
      Bytes frame(144, 0);  // 16 kbit/s at 8000 Hz
      std::copy(Mp3InfoHeader, Mp3InfoHeader + 4, frame.begin());
      const Bytes silent = recgen::SilentMp3Frame(frame);
      while (big.bytes.size() < 1001) big.bytes.insert(big.bytes.end(), silent.begin(), silent.end());
      big.bytes.resize(1001);
      big.bytes.back() = 0x55;
      items.push_back(std::move(big));
      items.push_back(MakeRecord("SHO00", false, Bytes(193, 'x')));
      // Channel 0's frame has a run of 0, so cutting its last 10 bytes (filler and tail) gives
      // back the encoded body.
      const Bytes& key = items[nLastCh0].bytes;
      items.push_back(MakeFrame(Bytes(key.begin(), key.end() - 10), 5));  // channel 0's frame, run of 5
    }
    if (j == nExtraSlot && o.eVariant == eRecGenVariant::OddLengths) {
      tItem odd;
      // "-12" is not read as a length. As an audio-kind item these 20 bytes are planned as an
      // audio run once the record after them is delivered.
      odd.bytes = Text("GPS00-12xxxxxxxxxxxx");  // no record: ordinary bytes
      items.push_back(std::move(odd));
      items.push_back(MakeRecord("GPS00", false, "4x5", Bytes{'M', 1, 2, 3}, 4));
      items.push_back(MakeRecord("DAT00", true, "999", Bytes(999, 'y'), 999));
    }
    if (j == nSlots) break;
    if (o.bAudio) {
      // Each MP3 frame plays 72 ms, so after slot j the audio holds round((j + 1) * 125 / 72)
      // frames. Slots 0, 1, 2 end at 2, 3 and 5 frames, giving chunks of 2, 1 and 2 frames.
      const size_t nUpTo = std::min(mp3.size(), size_t(std::lround((j + 1) * 125.0 / 72.0)));
      if (nMp3 < nUpTo) {
        tItem audio;
        for (; nMp3 < nUpTo; ++nMp3) {
          audio.mp3Sizes.push_back(mp3[nMp3].size());
          audio.bytes.insert(audio.bytes.end(), mp3[nMp3].begin(), mp3[nMp3].end());
        }
        items.push_back(std::move(audio));
      }
    } else {
      // Without sound one G-sensor record stands for one slot of silence; it keeps alternating the
      // two tag forms.
      items.push_back(MakeRecord("SHO00", nRecord++ % 2, GSensorPayload(j)));
    }
  }

  // Audio must not show the scanner a marker, the next item's start included.
  for (size_t i = 0; i < items.size(); ++i) {
    // Items without MP3 frame sizes (the oversize run, the odd bytes) are left alone, as
    // CleanAudio could not find a frame in them.
    if (items[i].eKind != tItem::Audio || items[i].mp3Sizes.empty()) continue;
    static const Bytes kNone;
    if (!CleanAudio(items[i], i + 1 < items.size() ? items[i + 1].bytes : kNone))
      return fail("cannot keep markers out of the audio");
  }

  // Lay out: ftyp, mdat header, items, moov.
  Bytes file;
  // A 24-byte ftyp: size, type, major brand, minor version and two compatible brands.
  PutU32(file, 24);
  PutStr(file, "ftyp");
  PutStr(file, "isom");
  PutU32(file, 0x200);
  PutStr(file, "isom");
  PutStr(file, "mp42");
  // The mdat size is written as 0 here and patched once the items are in; it counts its own 8-byte
  // header.
  r.nMdatOffset = int64_t(file.size());
  PutU32(file, 0);
  PutStr(file, "mdat");
  for (tItem& it : items) {
    it.nOffset = int64_t(file.size());
    file.insert(file.end(), it.bytes.begin(), it.bytes.end());
  }
  const uint64_t nMdat = file.size() - uint64_t(r.nMdatOffset);
  if (nMdat > 0x7FFFFFFFu) return fail("recording too large");
  // The crash variant keeps the 0 size, and no moov follows it below.
  r.nMdatSize = o.eVariant == eRecGenVariant::Crash ? 0 : uint32_t(nMdat);
  SetU32(file, size_t(r.nMdatOffset), r.nMdatSize);
  r.nDurationMs = int64_t(o.nSeconds) * 1000;
  r.nFramesPerChannel = nFrames;

  if (o.eVariant == eRecGenVariant::TruncatedFrame || o.eVariant == eRecGenVariant::TruncatedRecord) {
    // Cut inside the item of the kind nearest to 60 % of the media data.
    const bool bFrame = o.eVariant == eRecGenVariant::TruncatedFrame;
    // The cut goes in the middle of the chosen item: of a frame's bytes (frames over 40 bytes) or
    // of a record's payload (lengths over 20). It goes in the candidate nearest to 60 % of the
    // mdat; the first one wins ties. A truncated file gets no moov.
    const int64_t nFrom = r.nMdatOffset + int64_t(nMdat) * 6 / 10;
    int64_t nCut = -1, nBest = INT64_MAX;
    for (const tItem& it : items) {
      int64_t nAt = -1;
      if (bFrame && it.eKind == tItem::Frame && it.bytes.size() > 40)
        nAt = it.nOffset + int64_t(it.bytes.size()) / 2;
      if (!bFrame && it.eKind == tItem::Record && it.nLength > 20)
        nAt = it.nOffset + it.nPrefix + 8 + it.nLength / 2;
      if (nAt >= 0 && std::llabs(nAt - nFrom) < nBest) {
        nBest = std::llabs(nAt - nFrom);
        nCut = nAt;
      }
    }
    if (nCut < 0) return fail("no item to cut the file in");
    file.resize(size_t(nCut));
    // Recounted as the channel-0 frames that start before the cut, the cut frame included.
    r.nFramesPerChannel = 0;
    for (const tItem& it : items)
      if (it.eKind == tItem::Frame && it.nChannel == 0 && it.nOffset < nCut) ++r.nFramesPerChannel;
  } else if (o.eVariant != eRecGenVariant::Crash) {
    r.nMoovOffset = int64_t(file.size());
    Bytes moov = Moov(o.nChannels + 1, r.nDurationMs, o.nWidth, o.nHeight);
    file.insert(file.end(), moov.begin(), moov.end());
  }
  r.nFileLength = int64_t(file.size());
  // Made from the final length, so truncation and a missing moov are taken into account.
  r.plan = PlanOf(items, r.nFileLength);

  // Self-check with the scanner before anything is written.
  {
    CRecScanner scan;
    // The scanner works on the bytes in memory, and nothing reaches the disk unless every chunk
    // matches the plan.
    scan.Init(file.data(), int64_t(file.size()), 0, int64_t(file.size()) - 1);
    std::vector<uint8_t> buf(1 << 20);
    size_t i = 0;
    RecScanChunk c;
    int res;
    while ((res = scan.NextChunk(buf.data(), int32_t(buf.size()), &c)) >= RECSCAN_CHUNK) {
      if (i >= r.plan.size()) return fail("the scanner delivers more chunks than planned");
      const tRecPlanChunk& p = r.plan[i++];
      // The offset is not compared; kind, channel, length, result and next position are.
      if (p.nKind != c.nKind || p.nChannel != c.nChannel || p.nLength != c.nLength ||
          p.nResult != res || p.nNext != c.nNext)
        return fail("the scanner disagrees with the plan at chunk " + std::to_string(i - 1));
    }
    if (i != r.plan.size()) return fail("the scanner delivers fewer chunks than planned");
  }

  if (!recgen::WriteFile(o.strOutput, file)) return fail("cannot write " + o.strOutput);
  // The plan goes beside the recording; a failure here leaves the recording already written.
  r.strPlan = o.strOutput + ".plan";
  if (!RecGenWritePlan(r.strPlan, r.plan)) return fail("cannot write " + r.strPlan);
  return true;
}
