/*
 * Registers the embedded skin PNG lookup with the raster layer's bitmap loader.
 */
#include "skin.h"

#include "platform/raster.h"

namespace {

bool Lookup(UINT id, const unsigned char** png, size_t* size) { return SkinBitmapPng(id, png, size); }

}  // namespace

void RegisterSkinBitmaps() { RegisterBitmapResources(Lookup); }
