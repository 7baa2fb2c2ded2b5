// The viewer's skin: every bitmap the program loads by id, drawn at build
// time and embedded as PNG. Call RegisterSkinBitmaps once at start-up; from
// then on CBitmap::LoadBitmap(id) finds them.
#pragma once

#include <cstddef>

#include "skintable.h"

void RegisterSkinBitmaps();
// The embedded PNG of a bitmap id; false for an id the skin does not have.
bool SkinBitmapPng(unsigned id, const unsigned char** png, size_t* size);
// The application icon (110) at 16, 32 or 48 pixels.
bool SkinIconPng(int pixels, const unsigned char** png, size_t* size);
