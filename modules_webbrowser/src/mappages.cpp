#include "webbrowser/mappages.h"

#include <unistd.h>

#include <cstdio>

#include "mappages_embedded.h"
#include "platform/profile.h"
#include "platform/trace.h"

namespace {

const char kUrlPlaceholder[] = "{{SERVICE_URL}}";
const char kKeyPlaceholder[] = "{{SERVICE_KEY}}";
const char kServiceBegin[] = "<!--service-script-->";
const char kServiceEnd[] = "<!--/service-script-->";

// The search resumes just past the inserted text, so a replacement that itself contains the
// searched text is never scanned again and the loop ends.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

int MapPageForLanguage(WORD primaryLanguage) {
  // Only the value 4 selects kMapPageBaidu; every other value, 0 included, falls to kMapPageGoogle
  // (the tests map zh_CN, zh_TW and zh_HK to 358 and the rest to 195).
  return primaryLanguage == 4 ? kMapPageBaidu : kMapPageGoogle;
}

// Ids other than the two page constants give nullptr, which LoadMapPage turns into an empty page
// before it reads the profile.
const char* EmbeddedMapPage(int id) {
  switch (id) {
    case kMapPageGoogle:
      return kEmbeddedMapPage195;
    case kMapPageBaidu:
      return kEmbeddedMapPage358;
    default:
      return nullptr;
  }
}

// Accepts only ASCII letters, digits, '_' and '-'; any byte of 0x80 or above fails as well, so
// UTF-8 text such as "été" is refused, and so is an empty key.
bool IsUsableMapKey(const std::string& key) {
  if (key.empty()) return false;
  for (unsigned char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsUsableMapUrl(const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0 || url.size() == scheme.size()) return false;
  for (unsigned char c : url) {
    // Pasted into an HTML attribute: nothing that could end it or open markup.
    if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' || c <= ' ' || c == 0x7F)
      return false;
  }
  return true;
}

// withService may be null; when it is given, it reports whether the service values were put in.
std::string FillMapPage(const std::string& page, const std::string& url, const std::string& key,
                        bool* withService) {
  std::string text = page;
  bool usable = IsUsableMapUrl(url) && IsUsableMapKey(key);
  size_t begin = text.find(kServiceBegin);
  size_t end = begin == std::string::npos ? std::string::npos : text.find(kServiceEnd, begin);
  if (usable) {
    ReplaceAll(&text, kUrlPlaceholder, url);
    ReplaceAll(&text, kKeyPlaceholder, key);
  } else if (end != std::string::npos) {
    // sizeof kServiceEnd - 1 is the marker's length, 22, so the cut runs from the start of the
    // opening marker through the end of the closing one: with begin 100 and end 300, 222
    // characters go.
    text.erase(begin, end + sizeof kServiceEnd - 1 - begin);
  }
  if (withService) *withService = usable;
  return text;
}

std::string LoadMapPage(int id) {
  const char* page = EmbeddedMapPage(id);
  if (!page) return std::string();
  // 32 bytes hold "Page" plus any int plus "Url" or "Key", so the entry name is never cut short;
  // id 195 gives "Page195Url" and "Page195Key".
  char urlEntry[32], keyEntry[32];
  std::snprintf(urlEntry, sizeof urlEntry, "Page%dUrl", id);
  std::snprintf(keyEntry, sizeof keyEntry, "Page%dKey", id);
  std::string url = GetAppProfileString("Map", urlEntry, "");
  std::string key = GetAppProfileString("Map", keyEntry, "");
  bool withService = false;
  std::string text = FillMapPage(page, url, key, &withService);
  // Never the values themselves: the key is a secret.
  if (!withService) TRACE("Map page %d without its service: no usable %s or %s\n", id, urlEntry, keyEntry);
  return text;
}

std::string MakeResourceUrl(const std::string& modulePath, int id) {
  return "res://" + modulePath + "/" + std::to_string(id);
}

std::string GetResourceUrl(int id) {
  char path[520 + 1];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  return MakeResourceUrl(path, id);
}
