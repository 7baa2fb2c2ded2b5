// The viewer configuration: brightness, volume and the five channels' mirror
// states, kept between runs in $XDG_CONFIG_HOME/vantel/config.cfg, section
// "config". Display-free: the main dialog's LoadViewerConfig and SaveConfig
// wrap these and apply the slider ranges themselves.
#pragma once

struct tViewerConfig {
  int brightness = 1;     // "brightness"; 1 when missing
  int volume = 50;        // "volume"; 50 when missing
  int mirror[5] = {};     // "video_flip0".."video_flip4", value % 4 (C remainder)
};

// Makes the folder and, when absent, the empty file, then reads the values.
// Values are as stored (not clamped): brightness 9 stays 9, mirror -1 stays -1.
// Anything unreadable gives the defaults.
tViewerConfig LoadViewerConfigFile();
// Traces "SaveConfig", "Brightness => %d", "Volume => %d" (with VANTEL_TRACE)
// and writes the values; write failures are ignored.
void SaveViewerConfigFile(const tViewerConfig& config);

// Creates folder + fileName empty when nothing is there; an existing file,
// readable or not, is never truncated. Failures are ignored.
void EnsureFileExists(const char* folder, const char* fileName);
// True when path is a regular file that opens for reading.
bool FileExists(const char* path);
