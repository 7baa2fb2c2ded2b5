/*
 * Resolves user-visible texts by id, either from a language module loaded at run time or from the
 * compiled-in own table. LoadLibraryW takes a bare file name, looks in one folder (the test
 * override or the executable's folder), checks that the file's ELF headers fit its size, and keeps
 * the dlopen handle only if it exports the text function. LoadLangString asks that module first
 * and falls back to OwnLangText, whereas FormatResString reads only the own table.
 */
#include "langstrings.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <mutex>

#include "langtable.h"

HMODULE g_hLangModule = nullptr;
WORD g_wUiLanguage = 0;

namespace {

std::mutex g_folderLock;
std::string g_moduleFolder;  // empty: the program's own folder

std::string ProgramFolder() {
  char path[4096];
  // readlink writes no terminator, so n alone sizes the string; an executable directly in / yields
  // an empty folder, which LoadLibraryW refuses.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool ReadAt(int fd, void* buf, size_t size, off_t offset) {
  return pread(fd, buf, size, offset) == static_cast<ssize_t>(size);
}

// The dynamic loader maps segments without checking them against the file's
// size, so a cut module would fault on its first page past the end. Only a
// regular file whose ELF header and program headers (and the segments they
// name) lie within it is handed to dlopen.
bool IsWholeSharedObject(const std::string& path) {
  // O_NONBLOCK keeps open from blocking on a FIFO before S_ISREG turns it away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = false;
  struct stat st;
  ElfW(Ehdr) eh;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAt(fd, &eh, sizeof eh, 0) &&
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_type == ET_DYN &&
      eh.e_phentsize == sizeof(ElfW(Phdr)) && eh.e_phnum > 0) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Each length is compared against the room left after its offset, so offset plus length cannot
    // wrap around.
    ok = eh.e_phoff <= size && eh.e_phnum * sizeof(ElfW(Phdr)) <= size - eh.e_phoff;
    for (unsigned i = 0; ok && i < eh.e_phnum; ++i) {
      ElfW(Phdr) ph;
      ok = ReadAt(fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph)) &&
           ph.p_offset <= size && ph.p_filesz <= size - ph.p_offset;
    }
  }
  close(fd);
  return ok;
}

LangTextFunc TextFunction(void* handle) {
  return reinterpret_cast<LangTextFunc>(dlsym(handle, LANG_TEXT_SYMBOL));
}

}  // namespace

void SetLangModuleFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_moduleFolder = folder;
}

std::string LangModuleFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_moduleFolder.empty()) return g_moduleFolder;
  }
  return ProgramFolder();
}

HMODULE LoadLibraryW(const wchar_t* fileName) {
  if (!fileName || !*fileName) return nullptr;
  // A bare file name only: the module must come from the program's folder.
  std::string name = wxString(fileName).utf8_string();
  // Refusing '/' and the dot names keeps the path inside the chosen folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
  std::string folder = LangModuleFolder();
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + name;
  if (!IsWholeSharedObject(path)) return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  // A module without the text function is closed at once, so any non-null handle has one.
  if (!TextFunction(handle)) {
    dlclose(handle);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

const char* OwnLangText(UINT id) {
  const tLangEntry* end = kOwnStrings + kOwnStringCount;
  // The binary search relies on kOwnStrings being sorted by id, as the own generator writes it
  // from an ordered map.
  const tLangEntry* it = std::lower_bound(kOwnStrings, end, id,
                                          [](const tLangEntry& e, UINT key) { return e.id < key; });
  return it != end && it->id == id ? it->text : nullptr;
}

wxString LoadLangString(HMODULE module, UINT id) {
  if (module) {
    LangTextFunc text = TextFunction(reinterpret_cast<void*>(module));
    const char* s = text ? text(id) : nullptr;
    // An empty module text counts as missing and falls through to the own table.
    if (s && *s) return wxString::FromUTF8(s);
  }
  const char* own = OwnLangText(id);
  return own ? wxString::FromUTF8(own) : wxString();
}

wxString FormatResString(UINT id) {
  const char* own = OwnLangText(id);
  return own ? wxString::FromUTF8(own) : wxString();
}

// Keeps the low ten bits, the primary language of a LANGID.
int GetUserPrimaryLangId() { return GetUserDefaultLangID() & 0x3FF; }
