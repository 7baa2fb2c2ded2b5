// The recordings list's texts without any window: the item text every reader
// shares ("name,size,category"), the kind and date columns parsed from the
// file-name grammar, the newest-first order, the folder filter, and the
// still-capture names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace ListText {

// Ten spaces put before every kind label.
extern const char* const kKindIndent;

// Size in MiB as the list shows it: "%.02f" of size / 1024 / 1024 worked out
// in single precision, always with a '.' (never the user's locale).
std::string FormatSizeMiB(uint64_t size);
// "name,size,category": the hidden column, the row data, what open and export read.
std::string MakeItemText(const std::string& name, uint64_t size, int category);

// Field n of text split at sep ("" past the last field).
std::string Field(const std::string& text, char sep, int n);
// The file name of an item text: the text less its last two comma fields
// (a name may itself hold commas). A text with fewer than two commas is a
// plain name and comes back whole.
std::string ItemName(const std::string& text);
// The size field (second from last), "" when there is none.
std::string ItemSize(const std::string& text);
// The category field (last), 0 when there is none or it is not a number.
int ItemCategory(const std::string& text);

// "yyyy.mm.dd hh:mm:ss" from fields 1 and 2 of the text split at '_'; short
// fields give short parts.
std::string DateText(const std::string& text);
// Newest first: a before b when a's date text compares greater.
bool CompareListItemsByTime(const std::string& a, const std::string& b);
// std::sort by CompareListItemsByTime, each date text worked out once: the
// same comparisons, so the same order (ties included).
void SortListItemsByTime(std::vector<std::string>& texts);

struct tRow {
  std::string kind;  // column 0
  std::string text;  // column 1 (the item text)
  std::string date;  // column 2
  std::string size;  // column 3
};
// The four columns of a card row (folder false) or a folder row.
tRow MakeRow(const std::string& text, bool folder);

// The card categories of list types 0 to 4 in fetch order; empty otherwise.
std::vector<int> CategoriesOfType(int type);
// Larger than 1 MiB (the whole 64-bit size).
inline bool IsListedSize(uint64_t size) { return size > 1048576u; }
// A folder entry's name passes: holds "mp4" (case-sensitive) and neither
// "_B." nor "_b.".
bool KeepFolderName(const std::string& name);

// The folder part of a path, up to and including its last '/' ("" when none).
std::string FolderOf(const std::string& path);
// The file part of a path, after its last '/'.
std::string FileOf(const std::string& path);

// Still capture: the default name from a local time, the base of a chosen
// path (its real extension dropped, folders' dots kept) and the file of a channel.
std::string CaptureDefaultName(const std::tm& local);
std::string CaptureBase(const std::string& chosen);
extern const char* const kCaptureSuffixes[5];

// A name as a control shows it: the bytes as UTF-8, each invalid byte
// replaced by U+FFFD (the item text keeps the bytes).
std::string ValidUtf8(const std::string& bytes);

}  // namespace ListText
