// Display-free parts of the older map windows: reading a script call from
// text, writing it as a safe script, and choosing the GPS record that
// belongs to a playback position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "textdata.h"

struct tScriptCall {
  std::string name;
  std::vector<std::string> args;
};

// "javascript:Name('a', 'b')" -> Name, {a, b}: the text after the first
// "javascript:", the name before the first '(' (spaces trimmed), the
// arguments split at space, comma, quotes, tab, parentheses and ';'.
// False for an empty text.
bool ParseScriptCall(const std::string& text, tScriptCall* call);

// A plain script identifier ([A-Za-z_$][A-Za-z0-9_$]*), not a reserved word.
bool IsScriptIdentifier(const std::string& name);
// A script string literal (JSON rules) of UTF-8 text.
std::string ScriptStringLiteral(const std::string& text);

// A script that calls the global function name with the given argument
// expressions and yields "missing" when there is no such function, "threw"
// when it throws, else "ok:" and the result as text (empty for undefined or
// null). Empty when name is not an identifier.
std::string BuildGuardedCall(const std::string& name, const std::vector<std::string>& argExpressions);

// Argument expression of a typed argument: 5 a double (C-locale text to
// number), 3 a 32-bit integer (decimal, saturated), 8 a string. False for
// any other type code.
bool TypedArgumentExpression(const std::string& text, int typeCode, std::string* expression);

// The position step of the map view: the index of the GPS record that
// belongs to position within length (-1 when the list is empty, length is not
// above 0 or position is negative). A record is drawn only when the index
// moved past *lastIndex, lies inside the list and the list's last record is
// valid; *lastIndex follows the index whenever it moved forward.
int StepMapPosition(int64_t length, int64_t position, const std::vector<CGPSData>& list,
                    int* lastIndex, const std::function<void(const CGPSData&)>& draw);
