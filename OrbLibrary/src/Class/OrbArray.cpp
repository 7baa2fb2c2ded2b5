#include <cstdlib>

#include "orblib/orbarray.h"

namespace {
tOrbArrayData g_emptyArray = {nullptr, 0};
}

void* OrbArrAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void OrbArrFree(void* p) { std::free(p); }

// Plain count changes: holders that share a block are used by one thread at
// a time, guarded by their owners' locks.
long OrbArrayLockedIncrement(long* count) { return ++*count; }

long OrbArrayLockedDecrement(long* count) { return --*count; }

tOrbArrayData* orbGetInitPtrArray() { return &g_emptyArray; }
