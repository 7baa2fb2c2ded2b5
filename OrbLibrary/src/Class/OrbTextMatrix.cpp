// String matrices and their conversion into pixels. Numbers are read and
// written in the C form whatever the process locale, so that a text matrix
// means the same everywhere.
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "orblib/orbtext.h"

char** TokenizeString(char* text, int& count, const char* delimiters) {
  int room = 128;
  char** tokens = new char*[room];
  count = 0;
  if (!text) return tokens;
  if (!delimiters) delimiters = "";
  // The split position lives in this call: concurrent splits never meet.
  char* p = text;
  for (;;) {
    p += std::strspn(p, delimiters);
    if (!*p) break;
    char* end = p + std::strcspn(p, delimiters);
    if (count == room) {
      char** grown = new char*[size_t(room) * 2];
      std::memcpy(grown, tokens, sizeof(char*) * size_t(room));
      delete[] tokens;
      tokens = grown;
      room *= 2;
    }
    tokens[count++] = p;
    if (!*end) break;
    *end = '\0';
    p = end + 1;
  }
  return tokens;
}

void DeleteStringMatrix(char*** matrix, int rows, int /*cols*/) {
  if (!matrix) return;
  for (int r = 0; r < rows; ++r) delete[] matrix[r];
  delete[] matrix;
}

char*** StringToMatrix(char* text, int& rows, int& cols, const char* rowDelimiters,
                       const char* colDelimiters) {
  int nRows = 0;
  // Every row is split off before any row is split into columns.
  char** rowTokens = TokenizeString(text, nRows, rowDelimiters);
  char*** matrix = new char**[size_t(nRows) + 1]();
  int nCols = 0;
  bool ok = true;
  for (int r = 0; r < nRows; ++r) {
    int count = 0;
    matrix[r] = TokenizeString(rowTokens[r], count, colDelimiters);
    if (r == 0) {
      nCols = count;
    } else if (count != nCols) {
      ok = false;
      break;
    }
  }
  delete[] rowTokens;
  if (!ok) {
    DeleteStringMatrix(matrix, nRows, nCols);
    return nullptr;
  }
  rows = nRows;
  cols = nCols;
  return matrix;
}

double OrbReadNumber(const char* token) {
  if (!token) return 0;
  while (*token && std::isspace(static_cast<unsigned char>(*token))) ++token;
  if (*token == '+') {
    ++token;
    if (*token == '-') return 0;  // one sign only
  }
  double v = 0;
  const auto res = std::from_chars(token, token + std::strlen(token), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond double's range: the signed infinity or zero, as strtod gives.
    const bool neg = *token == '-';
    const char* e = std::strpbrk(token, "eE");
    const bool tiny = e && e[1] == '-';
    return tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
  }
  return res.ec == std::errc() ? v : 0.0;
}

namespace {

// v limited to [lo, hi] and truncated toward zero; NaN gives 0.
template <class T>
T Limited(double v, double lo, double hi) {
  if (std::isnan(v)) return T(0);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return T(std::trunc(v));
}

}  // namespace

void StringMatrixToPixels(char*** matrix, int rows, int cols, void** rowTable,
                          eIplBase_Type type) {
  if (!matrix || !rowTable) return;
  const unsigned int plain = unsigned(type) & ~kIplKernelBit;
  for (int r = 0; r < rows; ++r) {
    void* row = rowTable[r];
    if (!matrix[r] || !row) continue;
    for (int x = 0; x < cols; ++x) {
      const double v = OrbReadNumber(matrix[r][x]);
      switch (plain) {
        case ipl_BYTE: static_cast<uint8_t*>(row)[x] = Limited<uint8_t>(v, 0, 255); break;
        case ipl_CHAR: static_cast<int8_t*>(row)[x] = Limited<int8_t>(v, -128, 127); break;
        case ipl_USHORT: static_cast<uint16_t*>(row)[x] = Limited<uint16_t>(v, 0, 65535); break;
        case ipl_SHORT: static_cast<int16_t*>(row)[x] = Limited<int16_t>(v, -32768, 32767); break;
        // Values beyond int saturate: the conversion is otherwise undefined.
        case ipl_INT: static_cast<int32_t*>(row)[x] = Limited<int32_t>(v, INT_MIN, INT_MAX); break;
        case ipl_FLOAT:
          // Beyond float's range the infinity of that sign, never an
          // undefined conversion.
          static_cast<float*>(row)[x] =
              std::fabs(v) > FLT_MAX && std::isfinite(v) ? float(std::copysign(HUGE_VAL, v)) : float(v);
          break;
        default: break;
      }
    }
  }
}

int DivideExt(char* path, char*& name, char*& ext) {
  if (!path) return 0;
  for (char* p = path + std::strlen(path); p != path;) {
    --p;
    if (*p == '\\' || *p == '/') return 0;
    if (*p == '.') {
      *p = '\0';
      name = path;
      ext = p + 1;
      return 1;
    }
  }
  return 0;
}
