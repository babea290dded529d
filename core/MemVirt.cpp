/*
 * Hands out ranges of a fixed-size disk file and moves bytes between them and memory. A heap
 * record keeps two lists of item records, used and free, which together cover the file's data
 * area. Allocation takes the front of a free range; freeing puts the range back in offset order
 * and joins it with touching neighbours. Reads and writes find the heap through the item, cut the
 * span to the item, seek, then transfer. Heaps are chained in one shared list with one default,
 * which stands in when a caller passes no heap.
 */
#include "core/MemVirt.h"

#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Memory.h"
#include "core/Module.h"

namespace {

ModuleServices* memvirt_phs;
bool memvirt_initialised;
VirtHeap* memvirt_heaps;
VirtHeap* memvirt_default;

const char MEMVIRT_SOURCE[] = "util\\src\\memvirt";
constexpr uint32_t MEMVIRT_CHUNK = 16384;

// A heap file ends, after its ranges, in this trailer: the text "MRVHEAP1"
// and the heap size (u32 little-endian) followed by 4 zero bytes. Only a
// file that carries it is ever rewritten, so a file of anyone else is never
// overwritten, whatever its name and size.
constexpr uint32_t MEMVIRT_TRAILER = 16;
// Eight characters without a closing zero, so sizeof gives 8 and both the compare and the copy
// cover exactly the tag.
const char MEMVIRT_TAG[8] = {'M', 'R', 'V', 'H', 'E', 'A', 'P', '1'};

// Falls back to the default table until MemVirt_SysInitialize has stored one, so heaps can be made
// before that call.
ModuleServices* services()
{
    return memvirt_phs ? memvirt_phs : Services_GetDefaults();
}

#define MEMVIRT_ASSERT(expr) \
    do { if (!(expr)) services()->assertFail(#expr, MEMVIRT_SOURCE, __LINE__); } while (0)

// The purge callback of a heap whose owner set none. Its 0 means nothing was freed, so if
// assertFail returns, the retry loop in MemVirt_Alloc ends with null instead of spinning.
int memvirt_OutOfSpace(uint32_t)
{
    services()->assertFail("Out of virtual heap space! (MemVirt.c)", MEMVIRT_SOURCE, __LINE__);
    return 0;
}

VirtHeap* resolve(VirtHeap* pVHeap)
{
    if (!pVHeap)
        pVHeap = memvirt_default;
    MEMVIRT_ASSERT(pVHeap);
    // A live heap record holds its own address; MemVirt_DestroyHeap clears it before the memory is
    // released.
    MEMVIRT_ASSERT(pVHeap->pVHeap == pVHeap);
    return pVHeap;
}

VirtHeap* heapOf(VirtItem* item)
{
    MEMVIRT_ASSERT(item);
    VirtHeap* pVHeap = item->heap;
    MEMVIRT_ASSERT(pVHeap && pVHeap->pVHeap == pVHeap);
    return pVHeap;
}

// Works for both lists: the caller passes the head of the list the item is on, because an item
// without a predecessor has to move that head. The item's own links are cleared last, after both
// neighbours have been joined.
void unlinkItem(VirtItem** head, VirtItem* item)
{
    if (item->pPrev)
        item->pPrev->next = item->next;
    else
        *head = item->next;
    if (item->next)
        item->next->pPrev = item->pPrev;
    item->pPrev = item->next = nullptr;
}

// True when the named file ends in a heap trailer (the size in it is not
// compared: a heap of another size is ours to resize).
bool isHeapFile(ModuleServices* phs, const char* fileName)
{
    MFILE file = phs->fileOpen(fileName, "rb");
    if (!file)
        return false;
    uint8_t trailer[MEMVIRT_TRAILER] = {};
    // The seek counts back from the end of the file, and a failed seek or a short read means the
    // file is not a heap file.
    bool ours = phs->fileSeek(file, -int32_t(MEMVIRT_TRAILER), 2) == 0 &&
                phs->fileRead(file, trailer, int32_t(MEMVIRT_TRAILER)) == int32_t(MEMVIRT_TRAILER) &&
                memcmp(trailer, MEMVIRT_TAG, sizeof MEMVIRT_TAG) == 0;
    phs->fileClose(file);
    return ours;
}

// Writes the heap file: size zeros and the trailer; false on any failure.
bool createFile(ModuleServices* phs, const char* fileName, uint32_t size)
{
    // Opening for writing empties an existing file, so the caller must have ruled out files that
    // are not heap files.
    MFILE file = phs->fileOpen(fileName, "wb");
    if (!file)
        return false;
    static const uint8_t zeros[MEMVIRT_CHUNK] = {};
    uint32_t written = 0;
    while (written < size) {
        // Full chunks, then the rest: a size of 40000 goes out as 16384, 16384 and 7232 bytes.
        uint32_t piece = size - written < MEMVIRT_CHUNK ? size - written : MEMVIRT_CHUNK;
        int32_t n = phs->fileWrite(file, zeros, int32_t(piece));
        if (n <= 0) {
            phs->fileClose(file);
            return false;
        }
        // Advances by what was really written, so a short write is continued rather than leaving a
        // gap.
        written += uint32_t(n);
    }
    uint8_t trailer[MEMVIRT_TRAILER] = {};
    memcpy(trailer, MEMVIRT_TAG, sizeof MEMVIRT_TAG);
    ByteOrder_PutU32(trailer + 8, size);
    bool ok = phs->fileWrite(file, trailer, int32_t(MEMVIRT_TRAILER)) == int32_t(MEMVIRT_TRAILER);
    phs->fileClose(file);
    return ok;
}

void unlinkHeap(VirtHeap* pVHeap)
{
    // Walks the links rather than the records, so the first heap needs no special case. A heap
    // that is not in the list changes nothing.
    for (VirtHeap** link = &memvirt_heaps; *link; link = &(*link)->next)
        if (*link == pVHeap) {
            *link = pVHeap->next;
            break;
        }
}

}  // namespace

int MemVirt_SysInitialize(ModuleServices* phs, ModuleDesc* desc)
{
    phs->statusPrint("Initialize: MemHeap System ");
    // A second call fails with 1 and keeps the service table of the first.
    if (memvirt_initialised) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("MemVirt_SysInitialize: Attempt to reinitialize MemVirt system\n");
        return 1;
    }
    memvirt_phs = phs;
    memvirt_initialised = true;
    if (desc) {
        Module_ClearDesc(desc);
        desc->initialize = MemVirt_SysInitialize;
        desc->terminate = MemVirt_SysTerminate;
    }
    phs->statusPrint("(Success)\n");
    return 0;
}

// Clears the flag even after the complaint, so MemVirt_SysInitialize can run again. Heaps are not
// touched here; MemVirt_DestroyHeap closes them.
void MemVirt_SysTerminate(void)
{
    ModuleServices* phs = services();
    phs->statusPrint("Terminate: MemVirt System.\n");
    if (!memvirt_initialised)
        phs->errorPrint("MemVirt_SysTerminate: Attempt to terminate non-initialized MemVirt module\n");
    memvirt_initialised = false;
}

VirtHeap* MemVirt_CreateHeap(const char* fileName, uint32_t size, uint32_t maxItems)
{
    ModuleServices* phs = services();
    MEMVIRT_ASSERT(size > 0x00000fff && size <= 0x00ffffff);
    MEMVIRT_ASSERT(maxItems > 1);
    // A name of 256 characters or more is refused, which leaves room for the closing zero in the
    // strcpy below.
    if (!fileName || strlen(fileName) >= sizeof(VirtHeap::fileName))
        return nullptr;

    auto* pVHeap = static_cast<VirtHeap*>(phs->memAlloc(sizeof(VirtHeap)));
    MEMVIRT_ASSERT(pVHeap);
    memset(pVHeap, 0, sizeof *pVHeap);
    pVHeap->pVHeap = pVHeap;
    pVHeap->next = memvirt_heaps;
    memvirt_heaps = pVHeap;
    strcpy(pVHeap->fileName, fileName);
    pVHeap->vHeapSize = size;
    pVHeap->vHeapItems = maxItems;
    pVHeap->purgeThreshold = 0x10000;
    pVHeap->purge = memvirt_OutOfSpace;
    pVHeap->pItemPool = Memory_CreatePool(sizeof(VirtItem), maxItems, 16);
    MEMVIRT_ASSERT(pVHeap->pItemPool);
    // The heap starts as one free range over the whole data area. Earlier contents of a reused
    // file survive on disk, but no record of its old ranges does.
    auto* whole = static_cast<VirtItem*>(Memory_PoolAlloc(pVHeap->pItemPool));
    MEMVIRT_ASSERT(whole);
    memset(whole, 0, sizeof *whole);
    whole->heap = pVHeap;
    whole->size = size;
    pVHeap->free = whole;

    // A new file is made; an existing one is used only when it is a heap
    // file, as it is when its size fits, else made anew.
    bool ok = true;
    // The size limit checked above keeps size plus trailer well inside int32_t. An absent file
    // gives a negative size, which matches neither the foreign-file test nor the expected size, so
    // it is created.
    int32_t existing = phs->fileSize(fileName);
    if (existing >= 0 && !isHeapFile(phs, fileName)) {
        phs->warningPrint("MemVirt_CreateHeap: <%s> is not a virtual heap file\n", fileName);
        ok = false;
    } else if (existing != int32_t(size + MEMVIRT_TRAILER)) {
        ok = createFile(phs, fileName, size);
    }
    if (ok) {
        // Opened for update, which keeps the contents and allows both reading and writing.
        pVHeap->file = phs->fileOpen(fileName, "rb+");
        ok = pVHeap->file != nullptr;
    }
    // The record is already in the heap list and owns a pool, so a failure has to undo both before
    // the memory goes.
    if (!ok) {
        Memory_DestroyPool(pVHeap->pItemPool);
        unlinkHeap(pVHeap);
        pVHeap->pVHeap = nullptr;
        phs->memFree(pVHeap);
        return nullptr;
    }
    // The first heap created becomes the default; later ones leave it alone.
    if (!memvirt_default)
        memvirt_default = pVHeap;
    return pVHeap;
}

VirtHeap* MemVirt_CreateHeapOrDefault(const char* fileName, const char* defaultName, uint32_t size,
                                      uint32_t maxItems)
{
    // A heap that cannot be made under the first name is not an error yet: the default name gets
    // its turn, and its result is final.
    if (fileName && *fileName)
        if (VirtHeap* heap = MemVirt_CreateHeap(fileName, size, maxItems))
            return heap;
    return MemVirt_CreateHeap(defaultName, size, maxItems);
}

void MemVirt_DestroyHeap(VirtHeap* heap)
{
    VirtHeap* pVHeap = resolve(heap);
    ModuleServices* phs = services();
    if (pVHeap->file)
        phs->fileClose(pVHeap->file);
    // The item records live in this pool, so every VirtItem of the heap is invalid from here on.
    // The file itself stays on disk.
    Memory_DestroyPool(pVHeap->pItemPool);
    unlinkHeap(pVHeap);
    // Must follow unlinkHeap, or the list head could still be the dying heap. The newest remaining
    // heap takes over, or none.
    if (memvirt_default == pVHeap)
        memvirt_default = memvirt_heaps;
    pVHeap->pVHeap = nullptr;
    phs->memFree(pVHeap);
}

VirtHeap* MemVirt_SetDefaultHeap(VirtHeap* heap)
{
    VirtHeap* previous = memvirt_default;
    if (heap) {
        MEMVIRT_ASSERT(heap->pVHeap == heap);
        memvirt_default = heap;
    }
    return previous;
}

static VirtItem* memvirt_BestFit(VirtHeap* pVHeap, uint32_t size)
{
    VirtItem* best = nullptr;
    // Scans the whole free list for the smallest range that fits. The strict comparison lets the
    // lowest offset win among equals: with free sizes 64, 40 and 40, a request for 32 gets the
    // first 40.
    for (VirtItem* f = pVHeap->free; f; f = f->next)
        if (f->size >= size && (!best || f->size < best->size))
            best = f;
    return best;
}

VirtItem* MemVirt_Alloc(VirtHeap* heap, uint32_t size)
{
    VirtHeap* pVHeap = resolve(heap);
    MEMVIRT_ASSERT(size > 0);
    if (size > 1048576)
        services()->warningPrint("Memory_AllocHandle: attempting to alloc a handle of size %ld\n", long(size));
    // Rounding up a larger size would wrap to 0.
    if (size > 0xFFFFFFF8u)
        return nullptr;
    // A request for 100 becomes 104; the totals and the item's size use the rounded figure.
    size = (size + 7) & ~7u;

    VirtItem* range = memvirt_BestFit(pVHeap, size);
    // The callback gets the rounded size, not the shortfall, and the search is repeated after each
    // non-zero answer. It must return 0 once it has nothing left to free, or this loop does not
    // end.
    while (!range) {
        if (!pVHeap->purge || !pVHeap->purge(size))
            return nullptr;
        range = memvirt_BestFit(pVHeap, size);
    }
    VirtItem* pItem;
    // An exact fit reuses the range's own record, whose heap and offset are already right.
    if (range->size == size) {
        unlinkItem(&pVHeap->free, range);
        pItem = range;
    } else {
        // Pool memory comes uncleared, so all the fields are set here and below. The item takes
        // the front: from a range at offset 0 of 4096 bytes, a 104-byte item gets offset 0 and the
        // range becomes offset 104, size 3992. The range keeps its list place, since it still lies
        // before its successor.
        pItem = static_cast<VirtItem*>(Memory_PoolAlloc(pVHeap->pItemPool));
        MEMVIRT_ASSERT(pItem);
        pItem->heap = pVHeap;
        pItem->offset = range->offset;
        range->offset += size;
        range->size -= size;
    }
    pItem->size = size;
    pItem->pPrev = nullptr;
    pItem->next = pVHeap->used;
    if (pVHeap->used)
        pVHeap->used->pPrev = pItem;
    pVHeap->used = pItem;
    ++pVHeap->totalItems;
    pVHeap->totalAlloc += size;
    if (pVHeap->totalItems > pVHeap->peakItems)
        pVHeap->peakItems = pVHeap->totalItems;
    if (pVHeap->totalAlloc > pVHeap->peakAlloc)
        pVHeap->peakAlloc = pVHeap->totalAlloc;
    // Running low is told to an owner's callback only: the default one ends
    // the process, which is for an allocation that cannot be served, not
    // for one that just was.
    if (pVHeap->purge && pVHeap->purge != memvirt_OutOfSpace &&
        pVHeap->vHeapSize - pVHeap->totalAlloc < pVHeap->purgeThreshold)
        pVHeap->purge(pVHeap->totalAlloc - pVHeap->vHeapSize + pVHeap->purgeThreshold);
    return pItem;
}

// The record either joins the free list or goes back to the pool, so the caller must not use the
// item afterwards.
void MemVirt_Free(VirtItem* item)
{
    VirtHeap* pVHeap = heapOf(item);
    unlinkItem(&pVHeap->used, item);
    --pVHeap->totalItems;
    pVHeap->totalAlloc -= item->size;

    VirtItem* prev = nullptr;
    VirtItem* next = pVHeap->free;
    // Finds the neighbours by offset; the free list must stay sorted, because merging looks just
    // at these two.
    while (next && next->offset < item->offset) {
        prev = next;
        next = next->next;
    }
    item->pPrev = prev;
    item->next = next;
    if (prev)
        prev->next = item;
    else
        pVHeap->free = item;
    if (next)
        next->pPrev = item;

    // The following range absorbs the item and stands in for it, so the test against the previous
    // range sees the joined size. Freeing offset 64, size 32 between free ranges (0, 64) and (96,
    // 32) gives (64, 64) first and then (0, 128).
    if (next && item->offset + item->size == next->offset) {
        next->offset = item->offset;
        next->size += item->size;
        unlinkItem(&pVHeap->free, item);
        Memory_PoolFree(item);
        item = next;
    }
    if (prev && prev->offset + prev->size == item->offset) {
        prev->size += item->size;
        unlinkItem(&pVHeap->free, item);
        Memory_PoolFree(item);
    }
}

uint32_t MemVirt_GetSize(VirtItem* item)
{
    // Called for its checks alone. The size returned is the rounded one, which may exceed what was
    // asked for.
    heapOf(item);
    return item->size;
}

// The part of an item a transfer may touch; 0 when nothing.
static int32_t memvirt_Span(VirtItem* item, int32_t offset, int32_t count)
{
    MEMVIRT_ASSERT(offset >= 0);
    // As unsigned, a negative offset is larger than any item, so it also ends in 0 if the
    // assertion returns.
    if (uint32_t(offset) >= item->size || count < 0)
        return 0;
    uint32_t room = item->size - uint32_t(offset);
    // In a 104-byte item at offset 100, a count of 10 is cut to 4, and a count of 0 also gives 4.
    if (count == 0 || uint32_t(count) > room)
        count = int32_t(room);
    return count;
}

// Seeks to offset inside the item and returns the heap file, with count cut
// to the item; 0 when nothing of the span lies inside the item.
static MFILE memvirt_SeekSpan(VirtItem* item, int32_t offset, int32_t* count)
{
    VirtHeap* pVHeap = heapOf(item);
    *count = memvirt_Span(item, offset, *count);
    // Ranges count from the first byte of the file, so the two offsets simply add up. Seeking
    // before each transfer means no caller depends on the position left by another, and C streams
    // opened for update need it between a read and a write.
    if (*count == 0 || services()->fileSeek(pVHeap->file, int32_t(item->offset) + offset, 0) != 0)
        return nullptr;
    return pVHeap->file;
}

// With count 0 the buffer must have room for everything from offset to the item's rounded end. A
// failed read is returned as 0, just like an empty span.
int32_t MemVirt_Read(VirtItem* item, void* buffer, int32_t offset, int32_t count)
{
    MFILE file = memvirt_SeekSpan(item, offset, &count);
    int32_t n = file ? services()->fileRead(file, buffer, count) : 0;
    return n > 0 ? n : 0;
}

int32_t MemVirt_Write(VirtItem* item, const void* buffer, int32_t offset, int32_t count)
{
    MFILE file = memvirt_SeekSpan(item, offset, &count);
    int32_t n = file ? services()->fileWrite(file, buffer, count) : 0;
    return n > 0 ? n : 0;
}

void MemVirt_GetHeapInfo(VirtHeap* heap, VirtHeapInfo* out)
{
    VirtHeap* h = resolve(heap);
    *out = {h->totalAlloc, h->totalItems, h->peakAlloc, h->peakItems,
            h->vHeapSize, h->vHeapItems, h->purgeThreshold, h->purge};
}

VirtPurgeFunc MemVirt_SetPurgeCallback(VirtHeap* heap, VirtPurgeFunc callback)
{
    VirtHeap* h = resolve(heap);
    VirtPurgeFunc previous = h->purge;
    // Null is replaced here, so the callback is never stored as null. The previous value may be
    // the built-in one and can be passed back to restore it.
    h->purge = callback ? callback : memvirt_OutOfSpace;
    return previous;
}

uint32_t MemVirt_SetPurgeThreshold(VirtHeap* heap, uint32_t bytes)
{
    VirtHeap* h = resolve(heap);
    uint32_t previous = h->purgeThreshold;
    // Takes effect at the next allocation. A threshold of 0 turns the early notice off, as free
    // space cannot be below it.
    h->purgeThreshold = bytes;
    return previous;
}

uint32_t MemVirt_GetFreeSpace(VirtHeap* heap)
{
    VirtHeap* h = resolve(heap);
    // The sum over all free ranges, not the largest one: two separate ranges of 64 give 128, yet a
    // request for 128 does not fit.
    return h->vHeapSize - h->totalAlloc;
}

void MemVirt_CheckHeap(VirtHeap* heap)
{
    VirtHeap* pVHeap = resolve(heap);
    MEMVIRT_ASSERT(pVHeap->totalAlloc <= pVHeap->vHeapSize);
    MEMVIRT_ASSERT(pVHeap->totalItems <= pVHeap->vHeapItems);
    // Summed in 64 bits, so that damaged sizes cannot wrap round to a matching total.
    uint64_t used = 0, freeBytes = 0;
    VirtItem* before = nullptr;
    for (VirtItem* i = pVHeap->used; i; before = i, i = i->next) {
        MEMVIRT_ASSERT(i->pPrev == before);
        used += i->size;
    }
    MEMVIRT_ASSERT(used == pVHeap->totalAlloc);
    before = nullptr;
    for (VirtItem* i = pVHeap->free; i; before = i, i = i->next) {
        MEMVIRT_ASSERT(i->pPrev == before);
        // MemVirt_Free relies on this ascending order to find the neighbours.
        MEMVIRT_ASSERT(!before || before->offset < i->offset);
        freeBytes += i->size;
    }
    MEMVIRT_ASSERT(used + freeBytes == pVHeap->vHeapSize);
}

void MemVirt_DumpHeap(VirtHeap* heap, int usedOnly, const char* fileName)
{
    VirtHeap* pVHeap = resolve(heap);
    ModuleServices* phs = services();
    MFILE out = phs->fileOpen(fileName, "w");
    if (!out)
        return;
    phs->filePrintf(out, "====================\nDump of Virtual heap\n====================\n\n");
    phs->filePrintf(out, "VHandle    Offset     Size      Mark      Pass        Whodunnit       Value\n");
    phs->filePrintf(out, "--------  --------  --------  --------  --------  ------------------  "
                         "--------------------------------\n");
    for (VirtItem* i = pVHeap->used; i; i = i->next) {
        char value[33];
        uint8_t bytes[32];
        // Shows at most 32 bytes. Allocated sizes are at least 8, so the count is never the 0 that
        // would ask for the whole item and overrun the buffer.
        int32_t n = MemVirt_Read(i, bytes, 0, i->size < 32 ? int32_t(i->size) : 32);
        for (int32_t b = 0; b < n; ++b)
            value[b] = bytes[b] < 0x20 || bytes[b] == 0xFF ? '.' : char(bytes[b]);
        // The array has one place more than the bytes read, for this closing zero; a failed read
        // gives an empty text.
        value[n > 0 ? n : 0] = 0;
        phs->filePrintf(out, "%08X  %08X  %8d                                         %-32s\n",
                        unsigned(uintptr_t(i)), i->offset, int(i->size), value);
    }
    phs->filePrintf(out, "\n");
    if (!usedOnly)
        for (VirtItem* i = pVHeap->free; i; i = i->next)
            phs->filePrintf(out, "  FREE    %08X  %8d\n", i->offset, int(i->size));
    phs->filePrintf(out, "\n\n\n");
    phs->fileClose(out);
}
