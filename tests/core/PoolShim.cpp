// Stand-in item pools for the tests while the memory module's pools are not
// in the tree. Weak, so that the real pools win as soon as they exist.
#include <cstdlib>

#include "core/Memory.h"

struct ShimItem {
    ShimItem* next;
    ShimItem* prev;
    MemPool* pool;
    void* pad;
};

struct MemPool {
    uint32_t itemSize;
    ShimItem* items;
};

__attribute__((weak)) MemPool* Memory_CreatePool(uint32_t itemSize, uint32_t, uint32_t)
{
    MemPool* pool = static_cast<MemPool*>(std::calloc(1, sizeof(MemPool)));
    pool->itemSize = itemSize;
    return pool;
}

__attribute__((weak)) void* Memory_PoolAlloc(MemPool* pool)
{
    ShimItem* item = static_cast<ShimItem*>(std::malloc(sizeof(ShimItem) + pool->itemSize));
    item->pool = pool;
    item->prev = nullptr;
    item->next = pool->items;
    if (pool->items)
        pool->items->prev = item;
    pool->items = item;
    return item + 1;
}

__attribute__((weak)) void Memory_PoolFree(void* data)
{
    ShimItem* item = static_cast<ShimItem*>(data) - 1;
    if (item->prev)
        item->prev->next = item->next;
    else
        item->pool->items = item->next;
    if (item->next)
        item->next->prev = item->prev;
    std::free(item);
}

__attribute__((weak)) void Memory_DestroyPool(MemPool* pool)
{
    while (pool->items)
        Memory_PoolFree(pool->items + 1);
    std::free(pool);
}
