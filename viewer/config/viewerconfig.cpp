/*
 * Keeps the viewer's stored values in the file VantelConfigFile names, one key each in section
 * "config", through the profile-string calls. Loading first makes sure the file exists, then reads
 * each key with a default text, so brightness and volume keep the tViewerConfig defaults when they
 * read as -200, and a missing mirror key reads 0. Saving writes each value back as decimal text,
 * traces brightness and volume, and ignores whatever the write calls return.
 */
#include "viewerconfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/trace.h"

namespace {

const char kSection[] = "config";
const char kFlipKey[] = "video_flip";
// A stored -200 cannot be told apart from a missing key, so it also reads as the default.
const int kMissing = -200;

// The stored value through a 10-character buffer and atoi, or fallback when it
// reads as the default text's -200.
int ReadValue(const char* key, const char* defaultText, const char* file) {
  // Ten bytes hold nine characters and the terminator, so longer text is cut: 99999999999 reads as
  // 999999999. atoi then gives 0 for text that is not a number.
  char buf[10];
  GetPrivateProfileStringA(kSection, key, defaultText, buf, sizeof buf, file);
  return std::atoi(buf);
}

void WriteValue(const char* key, int value, const char* file) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileStringA(kSection, key, text, file);
}

}  // namespace

void EnsureFileExists(const char* folder, const char* fileName) {
  std::string path = std::string(folder ? folder : "") + (fileName ? fileName : "");
  if (path.empty()) return;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    close(fd);
    return;
  }
  // Only when nothing is there: an unreadable file keeps its contents.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) close(fd);
}

bool FileExists(const char* path) {
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // glibc opens folders for reading; Windows does not.
  struct stat st;
  bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  std::fclose(f);
  return regular;
}

tViewerConfig LoadViewerConfigFile() {
  std::string file = VantelConfigFile();  // makes the folder
  EnsureFileExists("", file.c_str());
  tViewerConfig config;
  int brightness = ReadValue("brightness", "-200", file.c_str());
  if (brightness != kMissing) config.brightness = brightness;
  int volume = ReadValue("volume", "-200", file.c_str());
  if (volume != kMissing) config.volume = volume;
  for (int ch = 0; ch < 5; ++ch) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kFlipKey, ch);
    // C remainder: 6 gives 2, 7 gives 3, 5 gives 1, and -1 stays -1.
    config.mirror[ch] = ReadValue(key, "0", file.c_str()) % 4;
  }
  return config;
}

void SaveViewerConfigFile(const tViewerConfig& config) {
  std::string file = VantelConfigFile();
  // Only brightness and volume are traced; the five mirror values are written without a trace
  // line.
  TraceStdout("SaveConfig\n");
  WriteValue("brightness", config.brightness, file.c_str());
  TraceStdout("Brightness => %d\n", config.brightness);
  WriteValue("volume", config.volume, file.c_str());
  TraceStdout("Volume => %d\n", config.volume);
  for (int ch = 0; ch < 5; ++ch) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kFlipKey, ch);
    WriteValue(key, config.mirror[ch], file.c_str());
  }
}
