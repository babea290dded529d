#include "core/Memory.h"

#include <cstdlib>
#include <cstring>

#include "core/Module.h"
#include "core/ModuleLife.h"
#include "platform/OsDebug.h"

// Requests above this size are served after a warning.
static constexpr size_t MEMORY_LARGE_REQUEST = 0x100000;

static ModuleLife memory_life = {"Memory", nullptr, false, false};
static bool memory_compacting;

// The services the module prints, asserts and allocates records through: the
// table given at initialisation, or the defaults before that (the registry
// and the program entry allocate before the memory module is initialised).
static ModuleServices* memory_Services(void)
{
    return ModuleLife_Services(&memory_life);
}

// A failed check always ends the process, even when a table's assertFail
// comes back: going on would work on a corrupt heap.
[[noreturn]] static void memory_Fail(const char* text, const char* file, int line)
{
    if (memory_life.phs)
        memory_life.phs->assertFail(text, file, line);
    Services_AssertFail(text, file, line);
}

#define MEMORY_CHECK(cond, text) \
    do { if (!(cond)) memory_Fail(text, __FILE__, __LINE__); } while (0)
#define MEMORY_ASSERT(expr) MEMORY_CHECK(expr, #expr)

// Dumps and status lines print addresses in eight hex digits: the low 32 bits
// are enough to tell blocks apart and keep the columns of the dump.
static uint32_t memory_Id32(const void* address)
{
    return uint32_t(uintptr_t(address));
}

// ---------------------------------------------------------------------------
// Tracked heap

struct MallocHeap;

struct MallocItem {
    size_t size;          // the size the caller asked for
    MallocItem* pNext;    // towards older blocks, 0 at the end
    MallocItem* pPrev;    // towards newer blocks, 0 for the newest
    MallocHeap* pHeap;    // owning heap record
};
static_assert(sizeof(MallocItem) % 16 == 0, "tracked blocks keep the system alignment");

struct MallocHeap {
    MallocHeap* pHeap;    // own address: validity mark
    size_t totalAlloc, totalMallocs, peakAlloc, peakMallocs;
    MallocItem* pFirst;   // the newest block
};

static MallocHeap memory_mallocRecord = {&memory_mallocRecord, 0, 0, 0, 0, nullptr};
static MallocHeap* const pMallocHeap = &memory_mallocRecord;

static MallocItem* memory_MallocItem(void* pData)
{
    MEMORY_ASSERT(pData);
    MallocItem* pMalloc = static_cast<MallocItem*>(pData) - 1;
    MEMORY_ASSERT(((pMalloc)->pHeap) == pMallocHeap);
    return pMalloc;
}

static void memory_CountAlloc(void)
{
    if (pMallocHeap->totalAlloc > pMallocHeap->peakAlloc)
        pMallocHeap->peakAlloc = pMallocHeap->totalAlloc;
    if (pMallocHeap->totalMallocs > pMallocHeap->peakMallocs)
        pMallocHeap->peakMallocs = pMallocHeap->totalMallocs;
}

void* Memory_Alloc(size_t size)
{
    MEMORY_ASSERT(size > 0);
    if (size > MEMORY_LARGE_REQUEST)
        memory_Services()->warningPrint("Memory_Alloc: attempting to alloc a pointer of size %ld\n", long(size));
    if (size > SIZE_MAX - sizeof(MallocItem))
        return nullptr;
    MallocItem* item = static_cast<MallocItem*>(std::malloc(sizeof(MallocItem) + size));
    if (!item)
        return nullptr;
    item->size = size;
    item->pHeap = pMallocHeap;
    item->pPrev = nullptr;
    item->pNext = pMallocHeap->pFirst;
    if (item->pNext)
        item->pNext->pPrev = item;
    pMallocHeap->pFirst = item;
    pMallocHeap->totalAlloc += size;
    pMallocHeap->totalMallocs++;
    memory_CountAlloc();
    return item + 1;
}

void* Memory_Realloc(void* pData, size_t size)
{
    MallocItem* item = memory_MallocItem(pData);
    MEMORY_ASSERT(size > 0);
    if (size > MEMORY_LARGE_REQUEST)
        memory_Services()->warningPrint("Memory_Realloc: attempting to realloc a pointer of size %ld\n", long(size));
    if (size > SIZE_MAX - sizeof(MallocItem))
        return nullptr;
    // On failure the old block stays valid and linked.
    MallocItem* moved = static_cast<MallocItem*>(std::realloc(item, sizeof(MallocItem) + size));
    if (!moved)
        return nullptr;
    // The header moved with the block: point its neighbours at it again.
    if (moved->pPrev)
        moved->pPrev->pNext = moved;
    else
        pMallocHeap->pFirst = moved;
    if (moved->pNext)
        moved->pNext->pPrev = moved;
    pMallocHeap->totalAlloc = pMallocHeap->totalAlloc - moved->size + size;
    moved->size = size;
    memory_CountAlloc();
    return moved + 1;
}

void Memory_Free(void* pData)
{
    MallocItem* item = memory_MallocItem(pData);
    if (item->pPrev)
        item->pPrev->pNext = item->pNext;
    else
        pMallocHeap->pFirst = item->pNext;
    if (item->pNext)
        item->pNext->pPrev = item->pPrev;
    pMallocHeap->totalAlloc -= item->size;
    pMallocHeap->totalMallocs--;
    item->pHeap = nullptr;
    std::free(item);
}

size_t Memory_GetSize(void* pData)
{
    return memory_MallocItem(pData)->size;
}

void Memory_GetMallocStats(MallocStats* out)
{
    out->totalAlloc = pMallocHeap->totalAlloc;
    out->totalMallocs = pMallocHeap->totalMallocs;
    out->peakAlloc = pMallocHeap->peakAlloc;
    out->peakMallocs = pMallocHeap->peakMallocs;
}

void Memory_CheckMallocHeap(void)
{
    size_t count = 0, alloc = 0;
    MallocItem* pLast = nullptr;
    for (MallocItem* pMalloc = pMallocHeap->pFirst; pMalloc; pMalloc = pMalloc->pNext) {
        MEMORY_ASSERT(((pMalloc)->pHeap) == pMallocHeap);
        MEMORY_ASSERT(((pMalloc)->pPrev) == pLast);
        count++;
        alloc += pMalloc->size;
        pLast = pMalloc;
    }
    MEMORY_ASSERT(count == pMallocHeap->totalMallocs);
    MEMORY_ASSERT(alloc == pMallocHeap->totalAlloc);
}

// The first bytes of a block as dump text: at most 32 and never more than the
// block holds; control bytes and 0xff shown as ".".
static void memory_DumpText(char (&text)[33], const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t count = size < 32 ? size : 32;
    for (size_t i = 0; i < count; i++)
        text[i] = (bytes[i] < 32 || bytes[i] == 255) ? '.' : char(bytes[i]);
    text[count] = 0;
}

void Memory_DumpMallocHeap(int flag, const char* fileName)
{
    (void)flag;
    ModuleServices* phs = memory_Services();
    MFILE file = phs->fileOpen(fileName, "w");
    if (!file)
        return;
    phs->filePrintf(file, "===================\nDump of Malloc heap\n===================\n\n");
    phs->filePrintf(file, "Address     Size      Mark      Pass        Whodunnit       Value\n");
    phs->filePrintf(file, "--------  --------  --------  --------  ------------------  --------------------------------\n");
    char text[33];
    for (MallocItem* item = pMallocHeap->pFirst; item; item = item->pNext) {
        memory_DumpText(text, item + 1, item->size);
        phs->filePrintf(file, "%08X  %8d                                          %-32s\n", memory_Id32(item + 1),
                        int(item->size), text);
    }
    phs->filePrintf(file, "\n\n\n");
    phs->fileClose(file);
}

// ---------------------------------------------------------------------------
// Item pools

struct PoolItem {
    PoolItem* pNextFree;  // 0 while handed out; the last free item holds the end marker
    MemPool* pPool;
};

// The free list ends in this marker instead of 0, so every free item has a
// non-zero next-free word and an item handed out (0) is always told apart:
// freeing an item twice is caught whatever else is out.
static PoolItem memory_poolEnd;

struct PoolBlock {
    PoolBlock* pNext;
    MemPool* pPool;
};

struct MemPool {
    MemPool* pPool;       // own address: validity mark
    MemPool* pNext;
    uint32_t itemSize, totalItems, peakItems, poolItems, growItems;
    PoolItem* pFreeItems;
    PoolBlock* pBlocks;
};

static MemPool* memory_pools;

static void memory_CheckPoolMark(MemPool* pPool)
{
    MEMORY_CHECK(pPool, "pool");
    MEMORY_ASSERT(pPool->pPool == pPool);
}

// Adds a block of `count` items in front of the block list and chains its
// items, in address order, in front of the free list. A failure changes nothing.
static bool memory_PoolGrow(MemPool* pPool, uint32_t count)
{
    size_t stride = sizeof(PoolItem) + pPool->itemSize;
    size_t bytes;
    if (__builtin_mul_overflow(stride, size_t(count), &bytes) ||
        __builtin_add_overflow(bytes, sizeof(PoolBlock), &bytes) || pPool->poolItems > UINT32_MAX - count)
        return false;
    PoolBlock* block = static_cast<PoolBlock*>(memory_Services()->memAlloc(bytes));
    if (!block)
        return false;
    block->pNext = pPool->pBlocks;
    block->pPool = pPool;
    pPool->pBlocks = block;
    pPool->poolItems += count;
    uint8_t* items = reinterpret_cast<uint8_t*>(block + 1);
    PoolItem* next = pPool->pFreeItems ? pPool->pFreeItems : &memory_poolEnd;
    for (uint32_t i = count; i-- > 0;) {
        PoolItem* item = reinterpret_cast<PoolItem*>(items + i * stride);
        item->pNextFree = next;
        item->pPool = pPool;
        next = item;
    }
    pPool->pFreeItems = next;
    return true;
}

MemPool* Memory_CreatePool(uint32_t itemSize, uint32_t itemCount, uint32_t itemGrowBy)
{
    MEMORY_ASSERT(itemSize > 0);
    MEMORY_ASSERT(itemGrowBy > 0);
    if (itemSize > UINT32_MAX - 7)
        return nullptr;
    ModuleServices* phs = memory_Services();
    MemPool* pPool = static_cast<MemPool*>(phs->memAlloc(sizeof(MemPool)));
    if (!pPool)
        return nullptr;
    std::memset(pPool, 0, sizeof *pPool);
    pPool->pPool = pPool;
    pPool->itemSize = (itemSize + 7) & ~7u;
    pPool->growItems = itemGrowBy;
    if (itemCount > 0)
        memory_PoolGrow(pPool, itemCount);
    if (pPool->poolItems != itemCount) {
        pPool->pPool = nullptr;
        phs->memFree(pPool);
        memory_Fail("pPool->poolItems == itemCount", __FILE__, __LINE__);
    }
    pPool->pNext = memory_pools;
    memory_pools = pPool;
    return pPool;
}

void* Memory_PoolAlloc(MemPool* pPool)
{
    memory_CheckPoolMark(pPool);
    if (pPool->totalItems == pPool->poolItems)
        memory_PoolGrow(pPool, pPool->growItems);
    PoolItem* item = pPool->pFreeItems;
    if (!item)
        return nullptr;
    pPool->pFreeItems = item->pNextFree == &memory_poolEnd ? nullptr : item->pNextFree;
    item->pNextFree = nullptr;
    pPool->totalItems++;
    if (pPool->totalItems > pPool->peakItems)
        pPool->peakItems = pPool->totalItems;
    return item + 1;
}

void Memory_PoolFree(void* pData)
{
    MEMORY_ASSERT(pData);
    PoolItem* item = static_cast<PoolItem*>(pData) - 1;
    MemPool* pPool = item->pPool;
    memory_CheckPoolMark(pPool);
    // More frees than items handed out, or an item that is free already: a
    // double free.
    MEMORY_ASSERT(pPool->totalItems > 0);
    MEMORY_ASSERT(!item->pNextFree);
    item->pNextFree = pPool->pFreeItems ? pPool->pFreeItems : &memory_poolEnd;
    pPool->pFreeItems = item;
    pPool->totalItems--;
}

void Memory_DestroyPool(MemPool* pPool)
{
    memory_CheckPoolMark(pPool);
    for (MemPool** link = &memory_pools; *link; link = &(*link)->pNext) {
        if (*link == pPool) {
            *link = pPool->pNext;
            break;
        }
    }
    ModuleServices* phs = memory_Services();
    for (PoolBlock* block = pPool->pBlocks; block;) {
        PoolBlock* next = block->pNext;
        phs->memFree(block);
        block = next;
    }
    pPool->pPool = nullptr;
    phs->memFree(pPool);
}

void Memory_CheckPool(MemPool* pPool)
{
    memory_CheckPoolMark(pPool);
    MEMORY_ASSERT(pPool->totalItems <= pPool->poolItems);
    MEMORY_ASSERT(pPool->growItems > 0);
    uint32_t count = 0;
    PoolItem* first = pPool->pFreeItems ? pPool->pFreeItems : &memory_poolEnd;
    for (PoolItem* pItem = first; pItem != &memory_poolEnd; pItem = pItem->pNextFree) {
        MEMORY_ASSERT(pItem);
        MEMORY_ASSERT(((pItem)->pPool) == pPool);
        count++;
        // A longer chain than the pool holds is a loop.
        MEMORY_ASSERT(count <= pPool->poolItems);
    }
    MEMORY_ASSERT(count == pPool->poolItems - pPool->totalItems);

    // Handed-out items, and only they, have 0 in their next-free word. Every block holds growItems items except the oldest (the last in
    // the list), which holds what is left of poolItems.
    uint32_t blocks = 0;
    for (PoolBlock* block = pPool->pBlocks; block; block = block->pNext)
        blocks++;
    uint32_t zeroes = 0;
    size_t stride = sizeof(PoolItem) + pPool->itemSize;
    uint32_t index = 0;
    for (PoolBlock* block = pPool->pBlocks; block; block = block->pNext, index++) {
        MEMORY_ASSERT(block->pPool == pPool);
        uint32_t items = index + 1 < blocks ? pPool->growItems
                                            : pPool->poolItems - pPool->growItems * (blocks - 1);
        uint8_t* base = reinterpret_cast<uint8_t*>(block + 1);
        for (uint32_t i = 0; i < items; i++) {
            PoolItem* pItem = reinterpret_cast<PoolItem*>(base + i * stride);
            MEMORY_ASSERT(((pItem)->pPool) == pPool);
            if (!pItem->pNextFree)
                zeroes++;
        }
    }
    uint32_t alloced = zeroes;
    MEMORY_ASSERT(alloced == pPool->totalItems);
}

void Memory_GetPoolStats(MemPool* pPool, PoolStats* out)
{
    memory_CheckPoolMark(pPool);
    out->itemSize = pPool->itemSize;
    out->totalItems = pPool->totalItems;
    out->peakItems = pPool->peakItems;
    out->poolItems = pPool->poolItems;
    out->growItems = pPool->growItems;
}

// ---------------------------------------------------------------------------
// Handle heaps
//
// The managed area is a run of blocks, each a 16-byte HeapItem followed by its
// data, closed by an end header of size 0. The header holds no pointers, so
// its size does not depend on the machine: free-list links are area offsets
// of the neighbouring free blocks' headers, the master pointer is an index
// into the heap's master array and the owner is the heap's id.

static constexpr uint32_t HEAP_NONE = 0xFFFFFFFFu;      // no free-list neighbour
static constexpr uint32_t HEAP_SIZE_MASK = 0x00FFFFFFu;
static constexpr uint32_t HEAP_FREE = 0xFFu;            // lock byte of a free block
static constexpr uint32_t HEAP_MAX_LOCK = 254;
static constexpr uint32_t HEAP_HEADER = 16;
static constexpr uint32_t HEAP_COMPACT_ALL = 0xFFFFFF;

struct HeapAllocLinks {
    uint32_t master;      // index of the block's master pointer
    uint32_t owner;       // id of the owning heap
};

struct HeapFreeLinks {
    uint32_t prevFree;    // area offset of the previous free block, HEAP_NONE for the first
    uint32_t nextFree;    // area offset of the next free block, HEAP_NONE for the last
};

struct HeapItem {
    uint32_t sizeLock;    // low 24 bits: data size; top 8: lock count, 0xff = free
    uint32_t prevSize;    // data size of the block in front, 0 for the first block
    union {
        HeapAllocLinks alloc;
        HeapFreeLinks free;
    } link;
};
static_assert(sizeof(HeapItem) == HEAP_HEADER, "the block header is 16 bytes on every machine");

struct HandleHeap {
    HandleHeap* pHeap;    // own address: validity mark
    HandleHeap* pNext;
    uint32_t totalAlloc, totalHandles, totalLock;
    uint32_t peakAlloc, peakHandles, peakLock;
    uint32_t heapSize, heapHandles, compactCount, purgeThreshold;
    uint32_t nextMaster;
    uint32_t id;          // owner word of its blocks
    PurgeFunc pfnPurge;
    HeapItem* pFirstItem; // start of the area
    HeapItem* pEndItem;   // the end header
    HeapItem* pFreeList;
    void** pMasterPointers;
};

static HandleHeap* memory_heaps;
static HandleHeap* memory_lastHeap;     // the heap of the last handle looked up
static HandleHeap* memory_globalHeap;
static uint32_t memory_heapIds;

static uint32_t heap_Size(const HeapItem* item) { return item->sizeLock & HEAP_SIZE_MASK; }
static uint32_t heap_Lock(const HeapItem* item) { return item->sizeLock >> 24; }
static bool heap_IsFree(const HeapItem* item) { return heap_Lock(item) == HEAP_FREE; }
static void heap_SetFree(HeapItem* item, uint32_t size) { item->sizeLock = HEAP_FREE << 24 | size; }

static uint8_t* heap_Data(HeapItem* item)
{
    return reinterpret_cast<uint8_t*>(item) + HEAP_HEADER;
}

static HeapItem* heap_Next(HeapItem* item)
{
    return reinterpret_cast<HeapItem*>(heap_Data(item) + heap_Size(item));
}

static HeapItem* heap_Prev(HeapItem* item)
{
    return reinterpret_cast<HeapItem*>(reinterpret_cast<uint8_t*>(item) - item->prevSize - HEAP_HEADER);
}

static uint32_t heap_Offset(const HandleHeap* heap, const HeapItem* item)
{
    return uint32_t(reinterpret_cast<const uint8_t*>(item) - reinterpret_cast<const uint8_t*>(heap->pFirstItem));
}

static HeapItem* heap_At(const HandleHeap* heap, uint32_t offset)
{
    if (offset == HEAP_NONE)
        return nullptr;
    return reinterpret_cast<HeapItem*>(reinterpret_cast<uint8_t*>(heap->pFirstItem) + offset);
}

static void heap_FreeUnlink(HandleHeap* heap, HeapItem* item)
{
    HeapItem* prev = heap_At(heap, item->link.free.prevFree);
    HeapItem* next = heap_At(heap, item->link.free.nextFree);
    if (prev)
        prev->link.free.nextFree = item->link.free.nextFree;
    else
        heap->pFreeList = next;
    if (next)
        next->link.free.prevFree = item->link.free.prevFree;
}

static void heap_FreePush(HandleHeap* heap, HeapItem* item)
{
    item->link.free.prevFree = HEAP_NONE;
    item->link.free.nextFree = heap->pFreeList ? heap_Offset(heap, heap->pFreeList) : HEAP_NONE;
    if (heap->pFreeList)
        heap->pFreeList->link.free.prevFree = heap_Offset(heap, item);
    heap->pFreeList = item;
}

// A free block moved with its links intact: its neighbours follow it.
static void heap_FreeRelink(HandleHeap* heap, HeapItem* item)
{
    uint32_t offset = heap_Offset(heap, item);
    HeapItem* prev = heap_At(heap, item->link.free.prevFree);
    HeapItem* next = heap_At(heap, item->link.free.nextFree);
    if (prev)
        prev->link.free.nextFree = offset;
    else
        heap->pFreeList = item;
    if (next)
        next->link.free.prevFree = offset;
}

static void memory_CheckHeapMark(HandleHeap* pHeap)
{
    MEMORY_ASSERT(pHeap);
    MEMORY_ASSERT(pHeap->pHeap == pHeap);
}

static bool heap_OwnsMaster(const HandleHeap* heap, MHANDLE h)
{
    uintptr_t base = uintptr_t(heap->pMasterPointers);
    uintptr_t at = uintptr_t(h);
    return at >= base && at < base + uintptr_t(heap->heapHandles) * sizeof(void*) &&
           (at - base) % sizeof(void*) == 0;
}

// The heap and block of a live handle; anything else is a fatal assertion.
static HandleHeap* memory_FindHandle(MHANDLE hData, HeapItem** itemOut)
{
    MEMORY_ASSERT(hData);
    HandleHeap* pHeap = memory_lastHeap;
    if (!pHeap || !heap_OwnsMaster(pHeap, hData)) {
        for (pHeap = memory_heaps; pHeap; pHeap = pHeap->pNext)
            if (heap_OwnsMaster(pHeap, hData))
                break;
    }
    memory_CheckHeapMark(pHeap);
    memory_lastHeap = pHeap;
    uint8_t* pData = static_cast<uint8_t*>(*hData);
    MEMORY_ASSERT(pData);
    uintptr_t pItem = uintptr_t(pData) - HEAP_HEADER;
    uintptr_t pStart = uintptr_t(pHeap->pFirstItem), pEnd = uintptr_t(pHeap->pEndItem);
    MEMORY_ASSERT(pItem >= pStart && pItem < pEnd);
    HeapItem* item = reinterpret_cast<HeapItem*>(pData - HEAP_HEADER);
    MEMORY_CHECK(!heap_IsFree(item) && item->link.alloc.owner == pHeap->id, "((pItem)->header.alloc.pHeap) == pHeap");
    MEMORY_CHECK(item->link.alloc.master == uint32_t(hData - pHeap->pMasterPointers),
                 "((pItem)->header.alloc.pMaster) == hData");
    *itemOut = item;
    return pHeap;
}

HandleHeap* Memory_CreateHeap(void* pHeapData, uint32_t size, uint32_t heapHandles)
{
    MEMORY_ASSERT(pHeapData);
    MEMORY_ASSERT(size >= 0xfff && size < 0xffffff);
    MEMORY_ASSERT(heapHandles >= 2);
    ModuleServices* phs = memory_Services();
    HandleHeap* pHeap = static_cast<HandleHeap*>(phs->memAlloc(sizeof(HandleHeap)));
    if (!pHeap)
        return nullptr;
    void** masters = static_cast<void**>(phs->memAlloc(size_t(heapHandles) * sizeof(void*)));
    if (!masters) {
        phs->memFree(pHeap);
        return nullptr;
    }
    std::memset(masters, 0, size_t(heapHandles) * sizeof(void*));
    std::memset(pHeap, 0, sizeof *pHeap);

    // The area starts and ends on 16 bytes, so that every data address is
    // 16-byte aligned; an aligned block loses nothing.
    uintptr_t start = (uintptr_t(pHeapData) + 15) & ~uintptr_t(15);
    uintptr_t end = (uintptr_t(pHeapData) + size) & ~uintptr_t(15);
    uint32_t areaSize = uint32_t(end - start);

    pHeap->pHeap = pHeap;
    pHeap->heapSize = areaSize;
    pHeap->heapHandles = heapHandles;
    pHeap->purgeThreshold = 0x10000;
    if (++memory_heapIds == 0)
        ++memory_heapIds;
    pHeap->id = memory_heapIds;
    pHeap->pMasterPointers = masters;
    pHeap->pFirstItem = reinterpret_cast<HeapItem*>(start);
    pHeap->pEndItem = reinterpret_cast<HeapItem*>(end - HEAP_HEADER);

    HeapItem* first = pHeap->pFirstItem;
    heap_SetFree(first, areaSize - 2 * HEAP_HEADER);
    first->prevSize = 0;
    first->link.free.prevFree = HEAP_NONE;
    first->link.free.nextFree = HEAP_NONE;
    pHeap->pFreeList = first;
    HeapItem* last = pHeap->pEndItem;
    last->sizeLock = 0;
    last->prevSize = areaSize - 2 * HEAP_HEADER;
    last->link.alloc.master = 0;
    last->link.alloc.owner = 0;

    pHeap->pNext = memory_heaps;
    memory_heaps = pHeap;
    return pHeap;
}

void Memory_DestroyHeap(HandleHeap* pHeap)
{
    memory_CheckHeapMark(pHeap);
    for (HandleHeap** link = &memory_heaps; *link; link = &(*link)->pNext) {
        if (*link == pHeap) {
            *link = pHeap->pNext;
            break;
        }
    }
    if (memory_lastHeap == pHeap)
        memory_lastHeap = nullptr;
    if (memory_globalHeap == pHeap)
        memory_globalHeap = nullptr;
    ModuleServices* phs = memory_Services();
    phs->memFree(pHeap->pMasterPointers);
    pHeap->pHeap = nullptr;
    phs->memFree(pHeap);
}

void Memory_SetPurgeCallback(HandleHeap* pHeap, PurgeFunc fn)
{
    memory_CheckHeapMark(pHeap);
    pHeap->pfnPurge = fn;
}

void Memory_SetPurgeThreshold(HandleHeap* pHeap, uint32_t bytes)
{
    memory_CheckHeapMark(pHeap);
    pHeap->purgeThreshold = bytes;
}

// Slides runs of unlocked blocks down over the free block in front of them,
// carrying that free block upwards and merging it with the free blocks it
// meets. Returns a free block of at least `wanted` bytes as soon as one forms,
// else 0 once the end of the area is reached.
static HeapItem* memory_CompactRun(HandleHeap* heap, uint32_t wanted)
{
    HeapItem* end = heap->pEndItem;
    HeapItem* f = heap->pFirstItem;
    while (f != end && !heap_IsFree(f))
        f = heap_Next(f);
    if (f == end)
        return nullptr;
    bool moved = false;
    for (;;) {
        HeapItem* b = heap_Next(f);
        if (b == end) {
            if (moved)
                heap->compactCount++;
            return nullptr;
        }
        if (heap_Lock(b) > 0) {
            // A locked block pins everything up to the next free block.
            while (b != end && !heap_IsFree(b))
                b = heap_Next(b);
            if (b == end)
                return nullptr;
            f = b;
            continue;
        }

        // b starts a run of unlocked blocks: move the run down to where f
        // begins and rebuild f's header right behind it.
        uint32_t shift = heap_Size(f) + HEAP_HEADER;
        uint32_t runBytes = 0, lastSize = 0;
        HeapItem* stop = b;
        while (stop != end && heap_Lock(stop) == 0) {
            void** master = &heap->pMasterPointers[stop->link.alloc.master];
            *master = static_cast<uint8_t*>(*master) - shift;
            lastSize = heap_Size(stop);
            runBytes += lastSize + HEAP_HEADER;
            stop = heap_Next(stop);
        }
        HeapItem saved = *f;
        std::memmove(f, b, runBytes);
        f->prevSize = saved.prevSize;
        f = reinterpret_cast<HeapItem*>(reinterpret_cast<uint8_t*>(f) + runBytes);
        *f = saved;
        f->prevSize = lastSize;
        heap_FreeRelink(heap, f);
        stop->prevSize = heap_Size(f);
        moved = true;

        if (stop == end) {
            heap->compactCount++;
            return nullptr;
        }
        if (heap_IsFree(stop)) {
            heap_FreeUnlink(heap, stop);
            heap_SetFree(f, heap_Size(f) + heap_Size(stop) + HEAP_HEADER);
            heap_Next(f)->prevSize = heap_Size(f);
            if (heap_Size(f) >= wanted) {
                heap->compactCount++;
                return f;
            }
        }
        // A locked block stopped the run: the next pass walks past it.
    }
}

static HeapItem* memory_Compact(HandleHeap* heap, uint32_t wanted)
{
    memory_Services()->statusPrint("Compacting heap (%08X) for %d bytes....\n", memory_Id32(heap), int(wanted));
    memory_compacting = true;
    HeapItem* result = memory_CompactRun(heap, wanted);
    memory_compacting = false;
    return result;
}

int Memory_CompactHeap(HandleHeap* pHeap)
{
    memory_CheckHeapMark(pHeap);
    memory_Compact(pHeap, HEAP_COMPACT_ALL);
    return 0;
}

MHANDLE Memory_AllocHandle(HandleHeap* pHeap, uint32_t size)
{
    memory_CheckHeapMark(pHeap);
    MEMORY_ASSERT(size > 0);
    if (size > MEMORY_LARGE_REQUEST)
        memory_Services()->warningPrint("Memory_AllocHandle: attempting to alloc a handle of size %ld\n", long(size));
    // A request the whole area could not hold never succeeds: fail without
    // asking the owner to release anything.
    uint32_t capacity = pHeap->heapSize - 2 * HEAP_HEADER;
    if (size > capacity)
        return nullptr;
    uint32_t want = (size + 15) & ~15u;

    if (pHeap->totalHandles == pHeap->heapHandles) {
        while (pHeap->pfnPurge && pHeap->totalHandles == pHeap->heapHandles)
            if (!pHeap->pfnPurge(1))
                break;
        if (pHeap->totalHandles == pHeap->heapHandles)
            return nullptr;
    }

    HeapItem* block;
    for (;;) {
        // Best fit in free-list order; the first of equal sizes wins.
        uint32_t total = 0;
        block = nullptr;
        for (HeapItem* f = pHeap->pFreeList; f; f = heap_At(pHeap, f->link.free.nextFree)) {
            uint32_t fsize = heap_Size(f);
            total += fsize;
            if (fsize >= want && (!block || fsize < heap_Size(block))) {
                block = f;
                // Nothing later can beat an exact fit, and the total
                // is only needed when nothing fits.
                if (fsize == want)
                    break;
            }
        }
        if (block)
            break;
        if (total > want && memory_Compact(pHeap, want))
            continue;
        // Unsigned on purpose: free space split by locked blocks wraps to a
        // huge count, asking the owner to release everything it can.
        if (!pHeap->pfnPurge || !pHeap->pfnPurge(want - total))
            return nullptr;
    }
    // The purge callback may have used the last master pointers itself.
    if (pHeap->totalHandles == pHeap->heapHandles)
        return nullptr;

    HeapItem* item;
    uint32_t excess = heap_Size(block) - want;
    if (excess >= 2 * HEAP_HEADER) {
        // The front stays free in its list place; the tail is the new block.
        uint32_t front = excess - HEAP_HEADER;
        heap_SetFree(block, front);
        item = heap_Next(block);
        item->sizeLock = want;
        item->prevSize = front;
    } else {
        heap_FreeUnlink(pHeap, block);
        item = block;
        item->sizeLock = heap_Size(block);
    }
    uint32_t blockSize = heap_Size(item);
    pHeap->totalHandles++;
    pHeap->totalAlloc += blockSize;
    if (pHeap->totalAlloc > pHeap->peakAlloc)
        pHeap->peakAlloc = pHeap->totalAlloc;
    if (pHeap->totalHandles > pHeap->peakHandles)
        pHeap->peakHandles = pHeap->totalHandles;

    uint32_t index = pHeap->nextMaster;
    while (pHeap->pMasterPointers[index])
        index = index + 1 == pHeap->heapHandles ? 0 : index + 1;
    pHeap->nextMaster = index + 1 == pHeap->heapHandles ? 0 : index + 1;
    pHeap->pMasterPointers[index] = heap_Data(item);
    item->link.alloc.master = index;
    item->link.alloc.owner = pHeap->id;
    heap_Next(item)->prevSize = blockSize;

    if (pHeap->pfnPurge) {
        uint32_t freeBytes = pHeap->heapSize - pHeap->totalAlloc;
        if (freeBytes < pHeap->purgeThreshold)
            pHeap->pfnPurge(pHeap->purgeThreshold - freeBytes);
    }
    return &pHeap->pMasterPointers[index];
}

void Memory_FreeHandle(MHANDLE hData)
{
    HeapItem* item;
    HandleHeap* pHeap = memory_FindHandle(hData, &item);
    uint32_t size = heap_Size(item);
    pHeap->totalHandles--;
    pHeap->totalAlloc -= size;
    pHeap->totalLock -= heap_Lock(item);
    *hData = nullptr;
    heap_SetFree(item, size);

    HeapItem* next = heap_Next(item);
    if (heap_IsFree(next)) {
        heap_FreeUnlink(pHeap, next);
        size += heap_Size(next) + HEAP_HEADER;
        heap_SetFree(item, size);
    }
    HeapItem* result = item;
    if (item != pHeap->pFirstItem && heap_IsFree(heap_Prev(item))) {
        result = heap_Prev(item);
        heap_SetFree(result, heap_Size(result) + size + HEAP_HEADER);
    } else {
        heap_FreePush(pHeap, item);
    }
    heap_Next(result)->prevSize = heap_Size(result);
}

MHANDLE Memory_ReallocHandle(MHANDLE hData, uint32_t size)
{
    HeapItem* item;
    HandleHeap* pHeap = memory_FindHandle(hData, &item);
    if (size > MEMORY_LARGE_REQUEST)
        memory_Services()->warningPrint("Memory_ReallocHandle: attempting to realloc a handle of size %ld\n",
                                        long(size));
    MHANDLE hNew = Memory_AllocHandle(pHeap, size);
    if (!hNew)
        return nullptr;
    uint32_t oldSize = Memory_GetHandleSize(hData);
    void* from = Memory_LockHandle(hData);
    void* to = Memory_LockHandle(hNew);
    std::memcpy(to, from, oldSize < size ? oldSize : size);
    Memory_UnlockHandle(hNew);
    Memory_UnlockHandle(hData);
    Memory_FreeHandle(hData);
    return hNew;
}

void* Memory_LockHandle(MHANDLE hData)
{
    HeapItem* pItem;
    HandleHeap* pHeap = memory_FindHandle(hData, &pItem);
    MEMORY_CHECK(heap_Lock(pItem) != HEAP_MAX_LOCK, "((pItem)->header.alloc.sizeLock >> 24) != 254");
    pItem->sizeLock += 1u << 24;
    pHeap->totalLock++;
    if (pHeap->totalLock > pHeap->peakLock)
        pHeap->peakLock = pHeap->totalLock;
    return *hData;
}

void Memory_UnlockHandle(MHANDLE hData)
{
    HeapItem* pItem;
    HandleHeap* pHeap = memory_FindHandle(hData, &pItem);
    MEMORY_CHECK(heap_Lock(pItem) != 0, "((pItem)->header.alloc.sizeLock >> 24) != 0");
    pItem->sizeLock -= 1u << 24;
    pHeap->totalLock--;
}

uint32_t Memory_GetHandleSize(MHANDLE hData)
{
    HeapItem* item;
    memory_FindHandle(hData, &item);
    return heap_Size(item);
}

void Memory_GetHeapStats(HandleHeap* pHeap, HeapStats* out)
{
    memory_CheckHeapMark(pHeap);
    out->totalAlloc = pHeap->totalAlloc;
    out->totalHandles = pHeap->totalHandles;
    out->totalLock = pHeap->totalLock;
    out->peakAlloc = pHeap->peakAlloc;
    out->peakHandles = pHeap->peakHandles;
    out->peakLock = pHeap->peakLock;
    out->heapSize = pHeap->heapSize;
    out->heapHandles = pHeap->heapHandles;
    out->compactCount = pHeap->compactCount;
    out->purgeThreshold = pHeap->purgeThreshold;
    out->purge = pHeap->pfnPurge;
}

uint32_t Memory_GetHeapFree(HandleHeap* pHeap)
{
    memory_CheckHeapMark(pHeap);
    return pHeap->heapSize - pHeap->totalAlloc;
}

uint32_t Memory_GetFreeBlocks(HandleHeap* pHeap, uint32_t* sizes, uint32_t maxSizes)
{
    memory_CheckHeapMark(pHeap);
    uint32_t count = 0;
    for (HeapItem* item = pHeap->pFirstItem; item != pHeap->pEndItem; item = heap_Next(item)) {
        if (!heap_IsFree(item))
            continue;
        if (count < maxSizes)
            sizes[count] = heap_Size(item);
        count++;
    }
    return count;
}

static bool heap_LinkInArea(const HandleHeap* heap, uint32_t offset)
{
    return offset == HEAP_NONE || offset < heap_Offset(heap, heap->pEndItem);
}

void Memory_CheckHeap(HandleHeap* pHeap)
{
    memory_CheckHeapMark(pHeap);
    MEMORY_ASSERT(pHeap->totalAlloc <= pHeap->heapSize);
    MEMORY_ASSERT(pHeap->totalHandles <= pHeap->heapHandles);

    uintptr_t pStart = uintptr_t(pHeap->pFirstItem), pEnd = uintptr_t(pHeap->pEndItem);
    HeapItem* pPrev = nullptr;
    bool lastFree = false;
    uint32_t lockCount = 0, freeCount = 0, allocSize = 0, handleCount = 0;
    HeapItem* item = pHeap->pFirstItem;
    for (;;) {
        uintptr_t pItem = uintptr_t(item);
        if (pItem == pEnd)
            break;
        MEMORY_ASSERT(pItem >= pStart && pItem < pEnd);
        if (pPrev)
            MEMORY_CHECK(heap_Prev(item) == pPrev,
                         "((HeapItem *)((BYTE *)(pItem) - ((pItem)->header.alloc.prevSize) - sizeof(HeapItem))) == "
                         "pPrev");
        else
            MEMORY_CHECK(item->prevSize == 0, "pItem->header.alloc.prevSize == 0");
        // A block must end inside the area.
        MEMORY_CHECK(heap_Size(item) > 0 && heap_Size(item) <= pEnd - pItem - HEAP_HEADER,
                     "pItem + size <= pEnd");
        if (heap_IsFree(item)) {
            MEMORY_CHECK(heap_LinkInArea(pHeap, item->link.free.prevFree) &&
                             heap_LinkInArea(pHeap, item->link.free.nextFree),
                         "pPrevFree < pEnd && pNextFree < pEnd");
            MEMORY_ASSERT(!lastFree);
            HeapItem* pFree = pHeap->pFreeList;
            for (uint32_t hops = 0; pFree && pFree != item; hops++) {
                MEMORY_CHECK(hops <= pHeap->heapSize / HEAP_HEADER, "free list without a loop");
                pFree = heap_At(pHeap, pFree->link.free.nextFree);
            }
            MEMORY_ASSERT(pFree);
            freeCount++;
            lastFree = true;
        } else {
            MEMORY_CHECK(item->link.alloc.owner == pHeap->id, "((pItem)->header.alloc.pHeap) == pHeap");
            uint32_t master = item->link.alloc.master;
            MEMORY_CHECK(master < pHeap->heapHandles, "pMaster >= pHeap->pMasterPointers && "
                                                      "pMaster < pHeap->pMasterPointers + pHeap->heapHandles");
            MEMORY_CHECK(pHeap->pMasterPointers[master] == heap_Data(item), "*pMaster == pData");
            lockCount += heap_Lock(item);
            allocSize += heap_Size(item);
            handleCount++;
            lastFree = false;
        }
        pPrev = item;
        item = heap_Next(item);
    }
    MEMORY_CHECK(heap_Prev(item) == pPrev,
                 "((HeapItem *)((BYTE *)(pItem) - ((pItem)->header.alloc.prevSize) - sizeof(HeapItem))) == pPrev");
    MEMORY_ASSERT(pHeap->totalLock == lockCount);
    MEMORY_ASSERT(pHeap->totalAlloc == allocSize);
    MEMORY_ASSERT(pHeap->totalHandles == handleCount);

    pPrev = nullptr;
    for (HeapItem* pItem = pHeap->pFreeList; pItem; pItem = heap_At(pHeap, pItem->link.free.nextFree)) {
        MEMORY_CHECK(pItem->link.free.prevFree == (pPrev ? heap_Offset(pHeap, pPrev) : HEAP_NONE),
                     "((pItem)->header.free.pPrevFree) == pPrev");
        MEMORY_CHECK(heap_IsFree(pItem), "(((pItem)->header.alloc.sizeLock >> 24) == 0xff)");
        MEMORY_ASSERT(freeCount);
        freeCount--;
        pPrev = pItem;
    }
    MEMORY_ASSERT(!freeCount);
}

void Memory_DumpHeap(HandleHeap* pHeap, int skipFree, const char* fileName)
{
    memory_CheckHeapMark(pHeap);
    ModuleServices* phs = memory_Services();
    MFILE file = phs->fileOpen(fileName, "w");
    if (!file)
        return;
    phs->filePrintf(file, "===================\nDump of Handle heap\n===================\n\n");
    phs->filePrintf(file, " Handle   Address     Size      Mark      Pass        Whodunnit       Value\n");
    phs->filePrintf(file, "--------  --------  --------  --------  --------  ------------------  --------------------------------\n");
    char text[33];
    for (HeapItem* item = pHeap->pFirstItem; item != pHeap->pEndItem; item = heap_Next(item)) {
        uint32_t size = heap_Size(item);
        if (heap_IsFree(item)) {
            if (!skipFree)
                phs->filePrintf(file, "  FREE    %08X  %8d\n", memory_Id32(heap_Data(item)), int(size));
            continue;
        }
        memory_DumpText(text, heap_Data(item), size);
        phs->filePrintf(file, "%08X  %08X  %8d                                         %-32s\n",
                        memory_Id32(&pHeap->pMasterPointers[item->link.alloc.master]),
                        memory_Id32(heap_Data(item)), int(size), text);
    }
    phs->filePrintf(file, "\n\n\n");
    phs->fileClose(file);
}

void Memory_CheckAll(void)
{
    if (memory_compacting)
        return;
    Memory_CheckMallocHeap();
    for (HandleHeap* heap = memory_heaps; heap; heap = heap->pNext)
        Memory_CheckHeap(heap);
    for (MemPool* pool = memory_pools; pool; pool = pool->pNext)
        Memory_CheckPool(pool);
}

void Memory_SetGlobalHeap(HandleHeap* heap)
{
    memory_globalHeap = heap;
}

HandleHeap* Memory_GetGlobalHeap(void)
{
    return memory_globalHeap;
}

MHANDLE Memory_GlobalAllocHandle(uint32_t size)
{
    return Memory_AllocHandle(memory_globalHeap, size);
}

MHANDLE Memory_GlobalReallocHandle(MHANDLE h, uint32_t size)
{
    return Memory_ReallocHandle(h, size);
}

// ---------------------------------------------------------------------------
// Life cycle

int Memory_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&memory_life, services, desc, Memory_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->startup = Memory_SysStartup;
        desc->shutdown = Memory_SysShutdown;
        desc->terminate = Memory_SysTerminate;
    }
    return 0;
}

int Memory_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&memory_life) != 0)
        return 1;
    ModuleLife_Started(&memory_life);
    return 0;
}

void Memory_SysShutdown(void)
{
    ModuleLife_Shutdown(&memory_life);
}

void Memory_SysTerminate(void)
{
    ModuleLife_Terminate(&memory_life);
    // Blocks may still be freed after the last terminate pass: go back to the
    // default services rather than keep a table that may be gone.
    memory_life.phs = nullptr;
}
