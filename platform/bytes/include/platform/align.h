// Rounding up to a multiple of a power of two (chunk padding in RIFF files).
#pragma once

#include <cstdint>

// a rounded up to a multiple of b; b must be a power of two.
constexpr int64_t AlignUp(int64_t a, int64_t b) { return (a + b - 1) & ~(b - 1); }
