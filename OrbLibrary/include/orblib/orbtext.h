// Text matrices: a string split into rows and columns of tokens (the tokens
// stay inside the caller's text), and their conversion into pixels.
#pragma once

#include "orblib/orbipl.h"

// Splits text in place as strtok would (no empty tokens); count := number of
// tokens. The result is a new[] array of count pointers into text.
ORBLIB_API char** TokenizeString(char* text, int& count, const char* delimiters);
// A new string matrix (rows arrays of cols token pointers), or null when the
// rows have different token counts. Free it with DeleteStringMatrix.
ORBLIB_API char*** StringToMatrix(char* text, int& rows, int& cols, const char* rowDelimiters,
                                  const char* colDelimiters);
ORBLIB_API void DeleteStringMatrix(char*** matrix, int rows, int cols);
// Writes the numbers of the matrix into the rows of a one-channel image of
// element type `type` given by its row table.
ORBLIB_API void StringMatrixToPixels(char*** matrix, int rows, int cols, void** rowTable,
                                     eIplBase_Type type);
// 1 when path was split at its extension dot (name := path, ext := after it).
ORBLIB_API int DivideExt(char* path, char*& name, char*& ext);
// A decimal number read whatever the process locale: leading blanks and one
// '+' skipped, the longest number prefix taken; 0 for a token that is none.
ORBLIB_API double OrbReadNumber(const char* token);
