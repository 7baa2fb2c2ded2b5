// vantel-langc: compiles a language table (viewer/lang/<name>.txt) at build time.
//
//   vantel-langc own <own.txt> <out.cpp>            the program's own table, compiled in
//   vantel-langc module <own.txt> <table.txt> <out.c>  a language module's source
//
// A table has one entry per line: decimal id, a tab, the UTF-8 text with the
// escapes \n \r \t \\. Empty lines and lines starting with '#' are skipped. A
// malformed line, a repeated id or (for a module) an id the own table lacks
// stops the build with the file and line named.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "langtable.h"

namespace {

struct tTable {
  std::map<unsigned, std::string> texts;
  std::map<unsigned, int> lines;
};

bool Fail(const std::string& path, int line, const std::string& why) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, why.c_str());
  return false;
}

// True when s is well-formed UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // n counts the continuation bytes a lead byte announces, and cp starts with the lead's payload
    // bits.
    size_t n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead at i needs its n continuation bytes at i+1 to i+n, so i+n must still be inside s; a
    // sequence cut off at the end fails.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // kMin[n] is the smallest code point that needs n continuation bytes: C0 80 decodes to 0,
    // below 0x80, so that overlong form fails; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80
    // gives 0x110000, past the last code point.
    static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

bool ParseLine(const std::string& path, int lineNo, const std::string& line, unsigned* id,
               std::string* text) {
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return Fail(path, lineNo, "expected an id, a tab and a text");
  std::string idText = line.substr(0, tab);
  // At most five digits, so stoul cannot overflow; "70000" passes here and is rejected by the
  // range check below.
  if (idText.empty() || idText.size() > 5 || idText.find_first_not_of("0123456789") != std::string::npos)
    return Fail(path, lineNo, "the id must be a decimal number");
  unsigned long value = std::stoul(idText);
  if (value == 0 || value > 65535) return Fail(path, lineNo, "the id must be 1 to 65535");
  *id = static_cast<unsigned>(value);
  text->clear();
  // Bytes of 0x80 and up are copied as they are and checked as UTF-8 only once the whole text is
  // unescaped.
  for (size_t i = tab + 1; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\\') {
      if (i + 1 >= line.size()) return Fail(path, lineNo, "a backslash ends the line");
      char e = line[++i];
      if (e == 'n') *text += '\n';
      else if (e == 'r') *text += '\r';
      else if (e == 't') *text += '\t';
      else if (e == '\\') *text += '\\';
      else return Fail(path, lineNo, std::string("unknown escape \\") + e);
    } else if (c < 0x20 || c == 0x7F) {
      return Fail(path, lineNo, "a control character in the text (write \\n, \\r or \\t)");
    } else {
      *text += static_cast<char>(c);
    }
  }
  if (!ValidUtf8(*text)) return Fail(path, lineNo, "the text is not UTF-8");
  return true;
}

// Stops at the first bad line. Skipped and '#' lines still count, so messages name the real file
// line; a CRLF file keeps each carriage return, which ParseLine rejects as a control character.
bool ReadTable(const std::string& path, tTable* table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, 0, "cannot be read");
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    unsigned id;
    std::string text;
    if (!ParseLine(path, lineNo, line, &id, &text)) return false;
    // A repeated id fails on its second occurrence, and the message names the line of the first.
    auto seen = table->lines.find(id);
    if (seen != table->lines.end())
      return Fail(path, lineNo, "id " + std::to_string(id) + " repeats line " + std::to_string(seen->second));
    table->texts[id] = text;
    table->lines[id] = lineNo;
  }
  return true;
}

// A C string literal that any compiler reads back byte for byte.
std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    // '?' is escaped too, so two question marks can never form a trigraph.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char oct[8];
      // An octal escape takes at most three digits, so "\342" cannot swallow a following digit the
      // way a hex escape would; byte 0xE2 becomes \342 and a tab becomes \011.
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    }
  }
  return out + "\"";
}

std::string Entries(const tTable& table) {
  std::string out;
  // std::map walks ids in ascending order, so every generated array is sorted by id; the module's
  // binary search and OwnLangText's lower_bound both depend on that.
  for (const auto& [id, text] : table.texts) out += "  {" + std::to_string(id) + "u, " + Literal(text) + "},\n";
  return out;
}

// Writes through a temporary file, so a failed run leaves no half output.
bool WriteOut(const std::string& path, const std::string& text) {
  // The temporary sits beside the output, so rename stays on one file system and replaces the old
  // output in one step.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return Fail(tmp, 0, "cannot be written");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return Fail(path, 0, "cannot be written");
  return true;
}

int CompileOwn(const std::string& ownPath, const std::string& outPath) {
  tTable own;
  if (!ReadTable(ownPath, &own)) return 1;
  // The own table is the last fallback, so an empty own text is refused with its line named.
  for (const auto& [id, text] : own.texts)
    if (text.empty()) {
      Fail(ownPath, own.lines[id], "an own text may not be empty");
      return 1;
    }
  std::string src =
      "// Generated by vantel-langc from " + ownPath + ".\n"
      "#include \"langtable.h\"\n\n"
      "extern const tLangEntry kOwnStrings[] = {\n" + Entries(own) + "};\n"
      "extern const unsigned kOwnStringCount = " + std::to_string(own.texts.size()) + "u;\n";
  return WriteOut(outPath, src) ? 0 : 1;
}

int CompileModule(const std::string& ownPath, const std::string& tablePath, const std::string& outPath) {
  tTable own, table;
  if (!ReadTable(ownPath, &own) || !ReadTable(tablePath, &table)) return 1;
  // Every module id must exist in the own table, but a module may leave own ids out; those fall
  // back to the own text at run time.
  for (const auto& [id, line] : table.lines)
    if (!own.texts.count(id)) {
      Fail(tablePath, line, "id " + std::to_string(id) + " is not in the own table");
      return 1;
    }
  // hi starts at the entry count, so the trailing {0u, NULL} is never searched; it keeps the array
  // non-empty when the table has no entries. LANG_TEXT_SYMBOL joins the literal by concatenation,
  // naming the function dlsym looks up, and default visibility exports it.
  std::string src =
      "/* Generated by vantel-langc from " + tablePath + ". */\n"
      "#include <stddef.h>\n\n"
      "struct entry { unsigned id; const char *text; };\n\n"
      "static const struct entry k_texts[] = {\n" + Entries(table) + "  {0u, NULL}\n};\n\n"
      "__attribute__((visibility(\"default\"))) const char *" LANG_TEXT_SYMBOL "(unsigned id) {\n"
      "  size_t lo = 0, hi = " + std::to_string(table.texts.size()) + ";\n"
      "  while (lo < hi) {\n"
      "    size_t mid = lo + (hi - lo) / 2;\n"
      "    if (k_texts[mid].id == id) return k_texts[mid].text;\n"
      "    if (k_texts[mid].id < id) lo = mid + 1; else hi = mid;\n"
      "  }\n"
      "  return NULL;\n"
      "}\n";
  return WriteOut(outPath, src) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 0 on success, 1 when a table or output error was already reported, 2 for wrong
  // arguments.
  if (argc == 4 && std::strcmp(argv[1], "own") == 0) return CompileOwn(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "module") == 0) return CompileModule(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: vantel-langc own <own.txt> <out.cpp>\n"
               "       vantel-langc module <own.txt> <table.txt> <out.c>\n");
  return 2;
}
