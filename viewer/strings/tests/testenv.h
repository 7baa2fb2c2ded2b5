// Helpers the string tests share: a temporary working folder and the locale.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"

namespace fs = std::filesystem;

// A fresh folder that becomes the current directory for one test; the old one
// comes back after.
class TempWorkDir {
 public:
  TempWorkDir() {
    dir_ = MakePrivateTempDir("vantel-strings-");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~TempWorkDir() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
  fs::path old_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Clears every locale variable, then sets var (LANG, LC_ALL) to value when
// given.
inline void SetLocale(const char* var, const char* value) {
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  if (var && value) setenv(var, value, 1);
}
