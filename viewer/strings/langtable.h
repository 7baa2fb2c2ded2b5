// The text tables shared by the string loader, the table compiler and the
// language modules: an entry per string id, sorted by id, UTF-8 text.
#pragma once

struct tLangEntry {
  unsigned id;
  const char* text;
};

// The one function a language module exports: the text of id (UTF-8), or
// null when the module has no entry for it.
#define LANG_TEXT_SYMBOL "vantel_lang_text"
typedef const char* (*LangTextFunc)(unsigned id);

// The program's own table (Korean), generated from viewer/lang/qvt_lang.txt.
extern const tLangEntry kOwnStrings[];
extern const unsigned kOwnStringCount;
