/*
 * Display-free helpers for the map window: URL normalisation, the DrawCurrent script text
 * formatted under the C locale, and scans for version-named engine folders, tried in a fixed
 * order. The user-data folder is built from the local data directory and created before its path
 * is returned.
 */
#include "webbrowser/browserutil.h"

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/folders.h"

std::string NormalizeBrowserUrl(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  if (url.rfind("about:", 0) == 0) return url;
  if (!url.empty() && url[0] == '/') return "file://" + url;
  if (url.size() >= 2 && url[1] == ':') return "file://" + url;
  return "http://" + url;
}

std::string FormatDrawCurrentScript(double latitude, double longitude) {
  // A locale of its own for this thread only: the user's LC_NUMERIC (a ','
  // decimal point) must not reach the page's number parsing.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // The previous locale is restored right after formatting, so only this call sees "C"; %lf gives
  // six decimals, e.g. 51.5 becomes '51.500000'.
  locale_t previous = uselocale(cLocale);
  char text[128];
  std::snprintf(text, sizeof text, "javascript:DrawCurrent('%lf', '%lf')", latitude, longitude);
  uselocale(previous);
  return text;
}

std::string FindRuntimeFolderOnDisk(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return std::string();
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* entry = readdir(dir.get())) {
    int a, b, c, d;
    // Any name starting with four dot-separated integers passes; trailing text after them is not
    // checked.
    if (std::sscanf(entry->d_name, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) continue;
    std::string path = base + entry->d_name;
    struct stat st;
    // Returns the first match in readdir order, not the highest version.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return std::string();
}

std::string FindRuntimeFolderInRegistry(bool browserEntry) { return std::string(); }

// Tries the runtime's registry entry, then its folder, then the browser's registry entry and
// folder.
std::string FindWebViewRuntimeFolder() {
  std::string folder = FindRuntimeFolderInRegistry(false);
  if (folder.empty())
    folder = FindRuntimeFolderOnDisk("c:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\");
  if (folder.empty()) folder = FindRuntimeFolderInRegistry(true);
  if (folder.empty())
    folder = FindRuntimeFolderOnDisk("c:\\Program Files (x86)\\Microsoft\\Edge\\Application\\");
  return folder;
}

std::string WebViewUserDataFolder() {
  // Made for the engine's data, though nothing here can hand it over.
  std::string folder = LocalAppDataDir() + "/Korvane/KorvaneData";
  MakeDirs(folder);
  return folder;
}
