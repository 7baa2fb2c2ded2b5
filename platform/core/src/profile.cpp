/*
 * Emulates the Windows private-profile calls on INI text files. Each call reads the whole file
 * into a vector of lines with ReadIni, then finds the section and key by case-insensitive name. A
 * read copies its result into the caller's buffer, through CopyOut for one value or CopyList for
 * NUL-separated name lists. A write edits the line vector and hands it to WriteIni, which writes a
 * temporary file beside the target and renames it over the target. No state is kept between calls,
 * lines that are neither headers nor key lines survive a write unchanged, and the line-end style
 * found on read is reused on write.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/folders.h"

namespace {

// A file's text split into lines; crlf is set when any CRLF pair was seen, and exists is set once
// a regular file was opened.
struct IniText {
  std::vector<std::string> lines;  // without their line ends
  bool crlf = false;
  bool exists = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Strips blanks from both ends, so " a \r" gives "a" and an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Case-insensitive, so "BBox" and "VOLUME" match "bbox" and "Volume".
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

IniText ReadIni(const char* fileName) {
  IniText ini;
  // Only a regular file is a profile: glibc opens folders for reading (and the
  // read then throws), and a FIFO would block.
  struct stat st;
  if (stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return ini;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return ini;
  ini.exists = true;
  // Binary mode keeps CR bytes, so the split below sees them and can drop them itself.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text ends at the first NUL; files copied off a card carry a NUL tail.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  // A single CRLF anywhere makes WriteIni end every line of the file with CRLF.
  ini.crlf = text.find("\r\n") != std::string::npos;
  size_t pos = 0;
  // Splits on LF and drops one trailing CR per line; "a\nb\n" gives {"a", "b"} with no empty last
  // line, because the loop stops once pos reaches the end.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines.push_back(line);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return ini;
}

// The section name of a "[name]" line, or false for other lines.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  // Any trimmed line starting with '[' is a header; without a ']' the rest of the line becomes the
  // name.
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// Splits "key = value" into its trimmed key and value.
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  // Splits at the first '=', so a value may itself contain '='; comment and junk lines without '='
  // are not keys.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  // A null value lets callers ask for the key name alone.
  if (value) {
    std::string v = Trim(line.substr(eq + 1));
    // Removes one pair of matching outer quotes: "\"My Car\"" gives My Car, while "\"open" keeps
    // its quote.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

// [first, last) line range of the body of the first section named section,
// and the header's index; false when there is none.
bool FindSection(const IniText& ini, const char* section, size_t* header, size_t* first, size_t* last) {
  std::string name;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    // Only the first matching section counts, so a later [BBOX] after [bbox] is never searched.
    if (SectionName(ini.lines[i], &name) && SameName(name, section)) {
      size_t j = i + 1;
      while (j < ini.lines.size() && !SectionName(ini.lines[j], &name)) ++j;
      *header = i;
      *first = i + 1;
      *last = j;
      return true;
    }
  }
  return false;
}

DWORD CopyOut(const std::string& value, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  // Leaves room for the NUL: with size 5 and value abcdefgh, abcd is copied and 4 is returned.
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of NUL-terminated names ending with an extra NUL, cut as Windows cuts it.
DWORD CopyList(const std::vector<std::string>& names, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  // One byte holds only the list's final NUL.
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::string all;
  for (const std::string& n : names) {
    all += n;
    all += '\0';
  }
  // The list fits when every name, its NUL and the final extra NUL fit; the count leaves out that
  // final NUL.
  if (all.size() + 1 <= size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
  }
  // Otherwise keeps size-2 bytes and ends with two NULs, so a name may be cut midway; size 6 with
  // "bbox\0BBOX\0" keeps "bbox", then NUL NUL, and returns 4.
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

bool WriteIni(const char* fileName, const IniText& ini) {
  const char* eol = ini.crlf ? "\r\n" : "\n";
  std::string text;
  for (const std::string& line : ini.lines) {
    text += line;
    text += eol;
  }
  // The temporary file sits in the target's folder, so the rename stays on one filesystem and
  // replaces the profile in one step.
  std::string tmp = std::string(fileName) + ".XXXXXX";
  std::vector<char> tmpName(tmp.begin(), tmp.end());
  tmpName.push_back('\0');
  int fd = mkstemp(tmpName.data());
  if (fd < 0) return false;
  struct stat st;
  // The new file takes the old file's permission bits, or 0644 when there is no old file.
  fchmod(fd, stat(fileName, &st) == 0 ? (st.st_mode & 07777) : 0644);
  const char* p = text.data();
  size_t left = text.size();
  bool ok = true;
  // Loops over partial writes and retries when a signal interrupts the write.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  // The rename happens only after the write and close succeeded; on any failure the temporary file
  // is removed and the profile keeps its old text.
  if (ok && rename(tmpName.data(), fileName) != 0) ok = false;
  if (!ok) unlink(tmpName.data());
  return ok;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buf, DWORD size, const char* fileName) {
  // A null fileName reads as an empty profile.
  IniText ini = fileName ? ReadIni(fileName) : IniText{};
  std::string name;
  // A null section lists every header's name in file order, duplicates included.
  if (!section) {
    std::vector<std::string> names;
    for (const std::string& line : ini.lines)
      if (SectionName(line, &name)) names.push_back(name);
    return CopyList(names, buf, size);
  }
  size_t header, first, last;
  bool found = FindSection(ini, section, &header, &first, &last);
  // A null key lists the key names of the first matching section; a missing section gives an empty
  // list.
  if (!key) {
    std::vector<std::string> keys;
    if (found) {
      for (size_t i = first; i < last; ++i)
        if (KeyValue(ini.lines[i], &name, nullptr)) keys.push_back(name);
    }
    return CopyList(keys, buf, size);
  }
  if (found) {
    std::string value;
    for (size_t i = first; i < last; ++i) {
      // The first matching key wins; an empty value still matches, and its copy returns 0.
      if (KeyValue(ini.lines[i], &name, &value) && SameName(name, key)) return CopyOut(value, buf, size);
    }
  }
  // A missing value gives the default with its trailing spaces removed; a null default becomes
  // empty.
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return CopyOut(def, buf, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName) {
  char buf[64];
  // A zero length, from a missing key or an empty value, gives the default; otherwise strtol reads
  // the leading digits, so "12abc" gives 12, and "-3" becomes a large UINT.
  if (GetPrivateProfileStringA(section, key, "", buf, sizeof buf, fileName) == 0)
    return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(std::strtol(buf, nullptr, 10));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
  // A null key deletes the whole section and a null value deletes the key.
  if (!section || !fileName) return FALSE;
  IniText ini = ReadIni(fileName);
  size_t header, first, last;
  bool found = FindSection(ini, section, &header, &first, &last);
  if (!key) {
    if (!found) return TRUE;
    // Erases the header through the end of the body, including any blank lines before the next
    // header.
    ini.lines.erase(ini.lines.begin() + static_cast<long>(header), ini.lines.begin() + static_cast<long>(last));
    return WriteIni(fileName, ini) ? TRUE : FALSE;
  }
  std::string name;
  if (found) {
    for (size_t i = first; i < last; ++i) {
      if (KeyValue(ini.lines[i], &name, nullptr) && SameName(name, key)) {
        if (value)
          ini.lines[i] = std::string(key) + "=" + value;
        else
          ini.lines.erase(ini.lines.begin() + static_cast<long>(i));
        return WriteIni(fileName, ini) ? TRUE : FALSE;
      }
    }
    // Deleting a key that is not there succeeds without writing.
    if (!value) return TRUE;
    // A new key goes after the section's last non-blank line.
    size_t at = last;
    while (at > first && Trim(ini.lines[at - 1]).empty()) --at;
    // With "[a]\nx=1\n\n[b]", the key goes right after x=1, keeping the blank line before [b].
    ini.lines.insert(ini.lines.begin() + static_cast<long>(at), std::string(key) + "=" + value);
    return WriteIni(fileName, ini) ? TRUE : FALSE;
  }
  // Deleting from a missing section succeeds and leaves the file untouched.
  if (!value) return TRUE;
  // A new section goes at the end of the file, which is created when missing.
  ini.lines.push_back(std::string("[") + section + "]");
  ini.lines.push_back(std::string(key) + "=" + value);
  return WriteIni(fileName, ini) ? TRUE : FALSE;
}

std::string GetAppProfileString(const char* section, const char* key, const char* defaultValue) {
  // Values longer than 4095 bytes come back cut to that length.
  char buf[4096];
  GetPrivateProfileStringA(section, key, defaultValue, buf, sizeof buf, VantelProfileFile().c_str());
  return buf;
}

bool WriteAppProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, VantelProfileFile().c_str()) != FALSE;
}
