/*
 * Resolves the per-user folders from the XDG variables and HOME, makes private temporary folders,
 * and maps locale variables to Windows language ids. The folder getters pass through Ensure, which
 * ignores MakeDirs' result. A getter therefore returns its path even when the folder could not be
 * created.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Only an absolute value is used. An empty or relative one falls back to HOME, or to /tmp when
// HOME is unset or empty. For example, XDG_CACHE_HOME="cache" gives "$HOME/.cache".
std::string EnvOr(const char* name, const char* homeRelative) {
  const char* v = std::getenv(name);
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + homeRelative;
}

std::string Ensure(const std::string& dir) {
  MakeDirs(dir);
  return dir;
}

}  // namespace

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  // Each prefix that ends before a slash is made in turn, and then the whole path, so "/a/b" tries
  // "/a" and then "/a/b". Starting at 1 skips the root alone. EEXIST is accepted for parts that
  // are already there.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  // mkdir reports EEXIST for an existing file too, so this final check rejects a path whose last
  // part is not a folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string VantelConfigDir() { return Ensure(EnvOr("XDG_CONFIG_HOME", ".config") + "/vantel"); }
std::string VantelConfigFile() { return VantelConfigDir() + "/config.cfg"; }
std::string VantelProfileFile() { return VantelConfigDir() + "/vantel.ini"; }
std::string VantelCacheDir() { return Ensure(EnvOr("XDG_CACHE_HOME", ".cache") + "/vantel"); }
std::string LocalAppDataDir() { return Ensure(EnvOr("XDG_DATA_HOME", ".local/share")); }

std::string MakePrivateTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // A null prefix falls back to a default name.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + (prefix ? prefix : "vantel") + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return std::string();  // mkdtemp makes it 0700
  return name.data();
}

LANGID GetUserDefaultUILanguage() {
  const char* lang = nullptr;
  // The first non-empty variable wins, so an empty LC_ALL passes on to LC_MESSAGES.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      lang = v;
      break;
    }
  }
  if (!lang) return 0x0409;
  std::string l(lang);
  // Matching is by prefix: "ko_KR.UTF-8" gives 0x0412. zh_TW and zh_HK are tested before plain zh,
  // so "zh_CN" gives 0x0804.
  if (l.rfind("ko", 0) == 0) return 0x0412;
  if (l.rfind("ja", 0) == 0) return 0x0411;
  if (l.rfind("zh", 0) == 0) {
    if (l.rfind("zh_TW", 0) == 0) return 0x0404;
    if (l.rfind("zh_HK", 0) == 0) return 0x0C04;
    return 0x0804;
  }
  if (l.rfind("yue", 0) == 0) return 0x0C04;
  return 0x0409;
}

LANGID GetUserDefaultLangID() { return GetUserDefaultUILanguage(); }
