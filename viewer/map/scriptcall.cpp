/*
 * Pure string helpers behind the map view's script calls and position stepping. ParseScriptCall
 * splits call text into a name and raw string arguments. ScriptStringLiteral and
 * TypedArgumentExpression turn arguments into script expressions. BuildGuardedCall checks the name
 * with IsScriptIdentifier and wraps the call, so that its outcome is missing, threw or ok:
 * followed by text. StepMapPosition scales a playback position onto a GPS list index and calls the
 * draw callback only when the index moves forward.
 */
#include "scriptcall.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// C-locale number reading and writing regardless of the user's LC_NUMERIC.
class CLocaleScope {
 public:
  CLocaleScope() {
    // One C locale is made on first use and kept for the rest of the program; uselocale switches
    // only the calling thread, and the destructor restores the thread's previous locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    m_previous = uselocale(c);
  }
  ~CLocaleScope() { uselocale(m_previous); }

 private:
  locale_t m_previous;
};

std::string Trim(const std::string& s) {
  // Only spaces are trimmed, not tabs; for "  ab " b is 2 and e is 3, which gives "ab".
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

bool ParseScriptCall(const std::string& text, tScriptCall* call) {
  call->name.clear();
  call->args.clear();
  if (text.empty()) return false;
  std::string body = text;
  const std::string prefix = "javascript:";
  size_t at = body.find(prefix);
  // Everything up to and including the first "javascript:" is dropped, so "x javascript:F(1)"
  // yields F.
  if (at != std::string::npos) body = body.substr(at + prefix.size());
  size_t open = body.find('(');
  // When there is no '(', substr with npos takes the whole body as the name.
  call->name = Trim(body.substr(0, open));
  std::string rest = open == std::string::npos ? std::string() : body.substr(open + 1);
  std::string token;
  for (char c : rest) {
    // Quotes act as separators, not as delimiters: 'a b' splits into a and b, and an empty '' adds
    // no argument.
    if (c == ' ' || c == ',' || c == '\'' || c == '"' || c == '\t' || c == '(' || c == ')' ||
        c == ';') {
      if (!token.empty()) call->args.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // Keeps a last token that has no closing parenthesis after it, as in "F(1".
  if (!token.empty()) call->args.push_back(token);
  return true;
}

bool IsScriptIdentifier(const std::string& name) {
  if (name.empty()) return false;
  // Reserved words would make the call a syntax error.
  static const char* const kReserved[] = {
      "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default",
      "delete", "do", "else", "enum", "export", "extends", "false", "finally", "for", "function",
      "if", "implements", "import", "in", "instanceof", "interface", "let", "new", "null",
      "package", "private", "protected", "public", "return", "static", "super", "switch", "this",
      "throw", "true", "try", "typeof", "var", "void", "while", "with", "yield"};
  for (const char* word : kReserved)
    if (name == word) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only ASCII letters count; any byte of a non-ASCII name fails the check.
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    bool digit = c >= '0' && c <= '9';
    // A digit is allowed only after the first character, so "a1" passes and "1a" fails.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::string ScriptStringLiteral(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // Line and paragraph separators end a line in older script engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two following bytes, which the escape above already stands for.
      i += 2;
    } else {
      // Other bytes, including the remaining bytes of multibyte UTF-8 sequences, are copied
      // unchanged.
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string BuildGuardedCall(const std::string& name, const std::vector<std::string>& argExpressions) {
  if (!IsScriptIdentifier(name)) return std::string();
  std::string args;
  for (size_t i = 0; i < argExpressions.size(); ++i) {
    if (i) args += ", ";
    args += argExpressions[i];
  }
  // A throw stays inside: a failed script would be reported by the toolkit's
  // log, which a GUI program shows as a message box.
  return "(function () {"
         " if (typeof " + name + " !== 'function') return 'missing';"
         " try {"
         " var r = " + name + "(" + args + ");"
         " return 'ok:' + (r === undefined || r === null ? '' : String(r));"
         " } catch (e) { return 'threw'; }"
         " })()";
}

bool TypedArgumentExpression(const std::string& text, int typeCode, std::string* expression) {
  switch (typeCode) {
    case 5: {
      // Both strtod and snprintf use '.' whatever the user's locale, so "1.5" reads as 1.5 and is
      // written back with a dot.
      CLocaleScope c;
      // Text that is not a number gives 0, and any trailing text is ignored.
      double value = std::strtod(text.c_str(), nullptr);
      char buf[64];
      if (std::isnan(value))
        *expression = "NaN";
      else if (std::isinf(value))
        *expression = value > 0 ? "Infinity" : "-Infinity";
      else {
        // %.17g keeps every double's exact value; 0.1 is written as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", value);
        *expression = buf;
      }
      return true;
    }
    case 3: {
      // Non-numeric text gives 0; "5000000000" saturates to 2147483647.
      long long value = std::strtoll(text.c_str(), nullptr, 10);
      if (value > INT32_MAX) value = INT32_MAX;
      if (value < INT32_MIN) value = INT32_MIN;
      *expression = std::to_string(value);
      return true;
    }
    case 8:
      *expression = ScriptStringLiteral(text);
      return true;
    default:
      return false;
  }
}

int StepMapPosition(int64_t length, int64_t position, const std::vector<CGPSData>& list,
                    int* lastIndex, const std::function<void(const CGPSData&)>& draw) {
  if (list.empty() || length <= 0 || position < 0) return -1;
  // Position 30 of length 100 over 10 records gives 3.0, so index 3. Position 100 gives 10, which
  // lies past the list: nothing is drawn, but *lastIndex becomes 10.
  double scaled = static_cast<double>(position) / static_cast<double>(length) *
                  static_cast<double>(list.size());
  // Very large ratios are clamped to INT_MAX before the cast.
  int index = scaled >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(scaled);
  // A repeated or backward index returns without drawing or updating *lastIndex.
  if (index <= *lastIndex) return index;
  // Validity is checked on the list's last record, not on the record being drawn.
  if (list.back().IsValid() && static_cast<size_t>(index) < list.size() && draw) draw(list[index]);
  *lastIndex = index;
  return index;
}
