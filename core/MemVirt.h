// The virtual heap: a large fixed-size disk file used as a second-level
// store. Callers allocate ranges of the file, write data into them, read it
// back and free them; only small records stay in memory. Ranges are
// multiples of 8 bytes, found best-fit; freed ranges merge with their
// neighbours. One heap is the default, used when a heap argument is 0.
// Misuse (a null item, a heap that is not one, a negative offset) is fatal.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct MemPool;
struct VirtHeap;

// Called with the bytes wanted when no range fits; non-zero when it freed
// something (the allocation is tried again). A callback the owner set is also
// told the shortfall after an allocation that leaves less than the threshold
// free; the default one (fatal: "Out of virtual heap space!") is not.
typedef int (*VirtPurgeFunc)(uint32_t bytes);

struct VirtItem {
    VirtHeap* heap;
    VirtItem* pPrev;
    VirtItem* next;
    uint32_t size;       // a multiple of 8
    uint32_t offset;     // of the range in the file
};

struct VirtHeap {
    VirtHeap* pVHeap;    // own address: the identity check
    VirtHeap* next;
    char fileName[256];
    MFILE file;
    uint32_t totalAlloc, totalItems, peakAlloc, peakItems;
    uint32_t vHeapSize, vHeapItems, purgeThreshold;
    VirtPurgeFunc purge;
    MemPool* pItemPool;
    VirtItem* used;      // newest first
    VirtItem* free;      // by offset
};

struct VirtHeapInfo {
    uint32_t totalAlloc, totalItems, peakAlloc, peakItems;
    uint32_t vHeapSize, vHeapItems, purgeThreshold;
    VirtPurgeFunc purge;
};

// Life cycle: "Initialize: MemHeap System ", "Terminate: MemVirt System.\n".
int MemVirt_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void MemVirt_SysTerminate(void);

// size 4096 .. 2^24 - 1, maxItems > 1 (else fatal). The file holds the
// ranges and a 16-byte trailer that marks it as a heap file. An absent file
// is made zero-filled; a heap file of the right size is used as it is, one
// of another size made anew; any other existing file (whatever its name) is
// left alone with a warning and the result is 0. 0 on failure.
VirtHeap* MemVirt_CreateHeap(const char* fileName, uint32_t size, uint32_t maxItems);
// CreateHeap on fileName (when given), else on defaultName.
VirtHeap* MemVirt_CreateHeapOrDefault(const char* fileName, const char* defaultName, uint32_t size,
                                      uint32_t maxItems);
void MemVirt_DestroyHeap(VirtHeap* heap);                      // closes the file; 0 = the default
VirtHeap* MemVirt_SetDefaultHeap(VirtHeap* heap);              // previous default; 0 changes nothing
VirtItem* MemVirt_Alloc(VirtHeap* heap, uint32_t size);        // 0 when no range fits
void MemVirt_Free(VirtItem* item);
uint32_t MemVirt_GetSize(VirtItem* item);
// Move bytes at offset within the item; count 0 = to the item's end; cut to
// the item. Return the bytes moved (0 for an offset at or beyond the end).
int32_t MemVirt_Read(VirtItem* item, void* buffer, int32_t offset, int32_t count);
int32_t MemVirt_Write(VirtItem* item, const void* buffer, int32_t offset, int32_t count);
void MemVirt_GetHeapInfo(VirtHeap* heap, VirtHeapInfo* out);
VirtPurgeFunc MemVirt_SetPurgeCallback(VirtHeap* heap, VirtPurgeFunc callback);  // previous; 0 sets the default
uint32_t MemVirt_SetPurgeThreshold(VirtHeap* heap, uint32_t bytes);             // previous
uint32_t MemVirt_GetFreeSpace(VirtHeap* heap);
void MemVirt_CheckHeap(VirtHeap* heap);                        // fatal when an invariant fails
void MemVirt_DumpHeap(VirtHeap* heap, int usedOnly, const char* fileName);
