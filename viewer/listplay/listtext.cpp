/*
 * Builds the recordings list's item text "name,size,category", reads it back and turns it into the
 * four row columns, with no window code. ItemName, ItemSize and ItemCategory take fields from the
 * text's end, so a name holding commas survives. DateText, MakeRow and the sorts read the
 * '_'-separated file-name fields. The rest works on names and paths alone. No function keeps
 * state, and only SortListItemsByTime changes its argument.
 */
#include "listtext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ListText {

const char* const kKindIndent = "          ";
const char* const kCaptureSuffixes[5] = {"_front.jpg", "_rear.jpg", "_left.jpg", "_right.jpg",
                                         "_5ch.jpg"};

std::string FormatSizeMiB(uint64_t size) {
  // Worked in float: 2621440 bytes / 1024 / 1024 = 2.5, printed as "2.50"; 1048577 bytes prints
  // "1.00".
  const float mib = (float)size / 1024.0f / 1024.0f;
  // A decimal comma (a locale's) would add a field to the item text.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.02f", (double)mib);
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  return buf;
}

std::string MakeItemText(const std::string& name, uint64_t size, int category) {
  return name + "," + FormatSizeMiB(size) + "," + std::to_string(category);
}

// With fewer than n separators the field does not exist and "" comes back; the last field runs to
// the end, so Field("N_2024_08.mp4", '_', 2) is "08.mp4".
std::string Field(const std::string& text, char sep, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t at = text.find(sep, start);
    if (at == std::string::npos) return std::string();
    start = at + 1;
  }
  const size_t end = text.find(sep, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

namespace {
// Positions of the last two commas; false when there are fewer.
bool LastTwoCommas(const std::string& text, size_t* first, size_t* second) {
  const size_t last = text.rfind(',');
  // With the only comma at 0, last - 1 would wrap to npos and rfind would find that same comma
  // again; returning false makes the text a plain name.
  if (last == std::string::npos || last == 0) return false;
  const size_t before = text.rfind(',', last - 1);
  if (before == std::string::npos) return false;
  *first = before;
  *second = last;
  return true;
}

// Characters [from, from + n) of s, clipped as CString::Mid clips.
std::string Mid(const std::string& s, size_t from, size_t n) {
  // substr throws std::out_of_range for a start past the end; here that case gives "", so DateText
  // can cut parts from short or empty fields.
  if (from >= s.size()) return std::string();
  return s.substr(from, n);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}
}  // namespace

std::string ItemName(const std::string& text) {
  size_t a, b;
  if (!LastTwoCommas(text, &a, &b)) return text;
  return text.substr(0, a);
}

std::string ItemSize(const std::string& text) {
  size_t a, b;
  // With fewer than two commas the second comma field is used instead: "x,y.mp4" gives "y.mp4" and
  // "trip.mp4" gives "".
  if (!LastTwoCommas(text, &a, &b)) return Field(text, ',', 1);
  return text.substr(a + 1, b - a - 1);
}

int ItemCategory(const std::string& text) {
  const size_t last = text.rfind(',');
  if (last == std::string::npos) return 0;
  return std::atoi(text.c_str() + last + 1);
}

std::string DateText(const std::string& text) {
  // "N_2024_08.mp4,2.00,0" gives date "2024" and time "08.mp4,2.00,0", hence "2024.. 08:.m:p4".
  const std::string date = Field(text, '_', 1);
  const std::string time = Field(text, '_', 2);
  return Mid(date, 0, 4) + "." + Mid(date, 4, 2) + "." + Mid(date, 6, 2) + " " + Mid(time, 0, 2) +
         ":" + Mid(time, 2, 2) + ":" + Mid(time, 4, 2);
}

bool CompareListItemsByTime(const std::string& a, const std::string& b) {
  // Strictly greater, so equal dates are false both ways, as std::sort needs. A text without '_'
  // gives ".. ::", which is less than any digit-led date, so it sorts last.
  return DateText(a).compare(DateText(b)) > 0;
}

void SortListItemsByTime(std::vector<std::string>& texts) {
  struct tKeyed {
    std::string date;
    size_t index;
  };
  // Each date is worked out once instead of twice per comparison; the carried index moves the
  // texts into the sorted order afterwards.
  std::vector<tKeyed> keyed(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) keyed[i] = {DateText(texts[i]), i};
  std::sort(keyed.begin(), keyed.end(), [](const tKeyed& a, const tKeyed& b) { return a.date.compare(b.date) > 0; });
  std::vector<std::string> sorted(texts.size());
  for (size_t i = 0; i < keyed.size(); ++i) sorted[i] = std::move(texts[keyed[i].index]);
  texts.swap(sorted);
}

tRow MakeRow(const std::string& text, bool folder) {
  static const char* const kLetters[4] = {"N", "E", "P", "M"};
  static const char* const kCard[4] = {"REC", "EVT", "PAK", "MAN"};
  static const char* const kFolder[4] = {"[F] REC", "[F] EVT", "[F] PAK", "[F] MAN"};
  const std::string kind = Field(text, '_', 0);
  int known = -1;
  for (int i = 0; i < 4; ++i)
    if (Upper(kind) == kLetters[i]) known = i;
  tRow row;
  row.text = text;
  const std::string size = ItemSize(text);
  if (!folder) {
    // An unknown kind is shown as read: "clip.mp4,2.00,0" has no '_', so the kind column is the
    // whole text.
    std::string label = known >= 0 ? kCard[known] : kind;
    if (ItemCategory(text) == 5) label += " *";
    row.kind = kKindIndent + label;
    row.date = DateText(text);
    row.size = size + " MB";
  } else if (known >= 0) {
    row.kind = std::string(kKindIndent) + kFolder[known];
    row.date = DateText(text);
    row.size = size + " MB";
  } else {
    // Eleven spaces in all. Such names have no date grammar, so the date column is the text less
    // its category ("trip.mp4,4.00") and the size gets no " MB".
    row.kind = std::string(kKindIndent) + " [F] ETC";
    const size_t last = text.rfind(',');
    row.date = last == std::string::npos ? text : text.substr(0, last);
    row.size = size;
  }
  return row;
}

std::vector<int> CategoriesOfType(int type) {
  switch (type) {
    case 0: return {1};
    case 1: return {0};
    case 2: return {2};
    case 3: return {3};
    case 4: return {4, 5};
    default: return {};
  }
}

bool KeepFolderName(const std::string& name) {
  if (name == "." || name == "..") return false;
  return name.find("mp4") != std::string::npos && name.find("_B.") == std::string::npos &&
         name.find("_b.") == std::string::npos;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CaptureDefaultName(const std::tm& t) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give "20240301".
  std::snprintf(buf, sizeof buf, "Capture_%d%02d%02d_%02d%02d%02d.jpg", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string CaptureBase(const std::string& chosen) {
  const size_t slash = chosen.rfind('/');
  const size_t dot = chosen.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= nameStart) return chosen;
  return chosen.substr(0, dot);
}

std::string ValidUtf8(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = (unsigned char)s[i];
    // The sequence length comes from the lead byte; it is 0 for a continuation byte or for 0xF8
    // and up, and 0 always fails.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = ((unsigned char)s[i + k] >> 6) == 2;
    if (ok && n == 2 && c < 0xC2) ok = false;
    if (ok && n == 3) {
      // Two bytes' bits are enough here: the low bits left out cannot carry a value across 0x800
      // or the surrogate range. The same holds for the 4-byte bounds below.
      const unsigned cp = (c & 0x0F) << 12 | ((unsigned char)s[i + 1] & 0x3F) << 6;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (ok && n == 4) {
      const unsigned cp = (c & 0x07) << 18 | ((unsigned char)s[i + 1] & 0x3F) << 12;
      if (cp < 0x10000 || cp > 0x10FFFF) ok = false;
    }
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // One U+FFFD per bad byte, resuming at the next byte, so "\xC0\x80" gives two.
      ++i;
    }
  }
  return out;
}

}  // namespace ListText
