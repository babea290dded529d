// Placeholder until the memory module lands: plain system blocks.
#include "core/Memory.h"

#include <cstdlib>

void* Memory_Alloc(size_t size) { return std::malloc(size); }
void* Memory_Realloc(void* block, size_t size) { return std::realloc(block, size); }
void Memory_Free(void* block) { std::free(block); }
MHANDLE Memory_GlobalAllocHandle(uint32_t) { return nullptr; }
MHANDLE Memory_GlobalReallocHandle(MHANDLE, uint32_t) { return nullptr; }
void Memory_FreeHandle(MHANDLE) {}
void* Memory_LockHandle(MHANDLE h) { return h ? *h : nullptr; }
void Memory_UnlockHandle(MHANDLE) {}
