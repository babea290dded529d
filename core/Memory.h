// The memory module: the tracked heap, item pools and movable-handle heaps.
//
// Tracked heap: system blocks with a header that links every live block and
// counts bytes and blocks. Item pools: fixed-size items carved from tracked
// blocks that grow on demand. Handle heaps: one caller-owned block managed as
// a heap of movable blocks reached through MHANDLEs; unlocked blocks may move
// when the heap compacts, and a purge callback lets the owner release cached
// data when space runs out.
//
// Handle heap blocks keep a 16-byte header whatever the pointer size: links
// are stored as 32-bit area offsets and the master pointer as an index, so a
// heap of S bytes starts with one free block of S - 32 bytes and every block
// size is a multiple of 16. The managed area is the part of the caller's block
// that starts and ends on 16 bytes (heapSize reports its size), so data
// addresses are 16-byte aligned; pass an aligned block of a multiple of 16
// bytes to lose nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct MemPool;
struct HandleHeap;

// Life cycle ("Memory"): no save, restore, pause or resume.
int Memory_SysInitialize(ModuleServices* services, ModuleDesc* desc);
int Memory_SysStartup(void);
void Memory_SysShutdown(void);
void Memory_SysTerminate(void);

// Tracked heap. Sizes above 0x100000 are served after a warning.
void* Memory_Alloc(size_t size);                 // size > 0; not cleared; 0 on failure
void* Memory_Realloc(void* block, size_t size);  // may move; keeps its place in the list
void Memory_Free(void* block);
size_t Memory_GetSize(void* block);              // the size the caller asked for
struct MallocStats { size_t totalAlloc, totalMallocs, peakAlloc, peakMallocs; };
void Memory_GetMallocStats(MallocStats* out);
void Memory_CheckMallocHeap(void);
void Memory_DumpMallocHeap(int flag, const char* fileName);

// Item pools (items rounded up to a multiple of 8).
MemPool* Memory_CreatePool(uint32_t itemSize, uint32_t itemCount, uint32_t itemGrowBy);
void* Memory_PoolAlloc(MemPool* pool);           // 0 when the pool cannot grow; not cleared
void Memory_PoolFree(void* item);
void Memory_DestroyPool(MemPool* pool);          // items still in use become invalid
void Memory_CheckPool(MemPool* pool);
struct PoolStats { uint32_t itemSize, totalItems, peakItems, poolItems, growItems; };
void Memory_GetPoolStats(MemPool* pool, PoolStats* out);

// Handle heaps. The managed block stays the caller's.
// fn(bytes) returns non-zero when it released something (try again), 0 when
// it can release nothing more.
typedef int (*PurgeFunc)(uint32_t bytes);
HandleHeap* Memory_CreateHeap(void* pHeapData, uint32_t size, uint32_t heapHandles);
void Memory_DestroyHeap(HandleHeap* heap);
void Memory_SetPurgeCallback(HandleHeap* heap, PurgeFunc fn);
void Memory_SetPurgeThreshold(HandleHeap* heap, uint32_t bytes);
MHANDLE Memory_AllocHandle(HandleHeap* heap, uint32_t size);  // unlocked; 0 on failure
MHANDLE Memory_ReallocHandle(MHANDLE h, uint32_t size);       // new handle; 0: old stays valid
void* Memory_LockHandle(MHANDLE h);              // at most 254 locks
void Memory_UnlockHandle(MHANDLE h);
uint32_t Memory_GetHandleSize(MHANDLE h);        // block data size (multiple of 16)
void Memory_FreeHandle(MHANDLE h);               // whatever the lock count
int Memory_CompactHeap(HandleHeap* heap);        // 0
struct HeapStats {
    uint32_t totalAlloc, totalHandles, totalLock;
    uint32_t peakAlloc, peakHandles, peakLock;
    uint32_t heapSize, heapHandles, compactCount, purgeThreshold;
    PurgeFunc purge;
};
void Memory_GetHeapStats(HandleHeap* heap, HeapStats* out);
uint32_t Memory_GetHeapFree(HandleHeap* heap);   // heapSize - totalAlloc
// Sizes of the free blocks in address order (at most maxSizes written);
// returns how many free blocks there are.
uint32_t Memory_GetFreeBlocks(HandleHeap* heap, uint32_t* sizes, uint32_t maxSizes);
void Memory_CheckHeap(HandleHeap* heap);
void Memory_DumpHeap(HandleHeap* heap, int skipFree, const char* fileName);
void Memory_CheckAll(void);

// The global handle heap behind the services table's handle entries.
void Memory_SetGlobalHeap(HandleHeap* heap);
HandleHeap* Memory_GetGlobalHeap(void);
MHANDLE Memory_GlobalAllocHandle(uint32_t size);
MHANDLE Memory_GlobalReallocHandle(MHANDLE h, uint32_t size);
