#include "core/List.h"

#include <cstddef>

#include "core/Memory.h"
#include "core/ModuleLife.h"

// Two links in front of every item; callers see the address just behind them.
struct ListNode {
    ListNode* next;
    ListNode* prev;
};

static ModuleLife list_life = {"List", nullptr, false, false};
static MemPool* list_headerPool;   // every list header; made by the first List_Create
static uint32_t list_liveLists;    // headers handed out

#define PHS (list_life.phs)

// Before the module is initialised there is no services table to report
// through, so this check goes straight to the fatal path.
#define LIST_CHECK_PHS() \
    do { if (!(PHS != NULL)) Services_AssertFail("PHS != NULL", __FILE__, __LINE__); } while (0)

// Every call that takes a list starts with these lines: module ready, list 0
// accepted as "no list", otherwise the header must carry its own address.
#define LIST_ENTER(failResult)                \
    LIST_CHECK_PHS();                         \
    if (!idList)                              \
        return failResult;                    \
    ListHeader* pList = idList;               \
    MR_ASSERT(PHS, idList == pList->id)

#define LIST_NO_RESULT

static const uint32_t LIST_HEADER_POOL_ITEMS = 256;

// Links hold node addresses or 0 (none); callers hold item addresses or 0.
static void* list_ItemOf(ListNode* node)
{
    return node ? reinterpret_cast<char*>(node) + sizeof(ListNode) : nullptr;
}

static ListNode* list_NodeOf(void* item)
{
    return item ? reinterpret_cast<ListNode*>(static_cast<char*>(item) - sizeof(ListNode)) : nullptr;
}

// Cursor value meaning "in front of the first node" for the forward cursor and
// "behind the last node" for the backward one, so that removing the node a
// walk stands on at either end still hands out its neighbour next. It is
// only ever compared, never followed.
static ListNode* list_Outside(ListHeader* pList)
{
    return reinterpret_cast<ListNode*>(pList);
}

static int list_Pause(void)
{
    return 0;
}

static void list_Resume(void)
{
}

int List_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&list_life, services, desc, List_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = List_SysTerminate;
        desc->startup = List_SysStartup;
        desc->shutdown = List_SysShutdown;
        desc->save = List_Save;
        desc->restore = List_Restore;
        desc->pause = list_Pause;
        desc->resume = list_Resume;
    }
    return 0;
}

int List_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&list_life) != 0)
        return 1;
    ModuleLife_Started(&list_life);
    return 0;
}

void List_SysShutdown(void)
{
    ModuleLife_Shutdown(&list_life);
}

void List_SysTerminate(void)
{
    ModuleLife_Terminate(&list_life);
    // Until the next initialise every call is refused again.
    list_life.phs = nullptr;
    // The header pool serves the whole run; it goes only when no list is left
    // that could still be destroyed later.
    if (list_headerPool && list_liveLists == 0) {
        Memory_DestroyPool(list_headerPool);
        list_headerPool = nullptr;
    }
}

int List_Save(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&list_life, transfer, ModuleTag("LstB"), "Saving: List System") != 0) {
        ModuleLife_Failed(&list_life);
        return 1;
    }
    ModuleLife_Success(&list_life);
    return 0;
}

int List_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&list_life, transfer, ModuleTag("LstB")) != 0)
        return 1;
    ModuleLife_Success(&list_life);
    return 0;
}

LIST List_Create(uint32_t itemSize, uint32_t growBy)
{
    LIST_CHECK_PHS();
    if (!list_headerPool) {
        list_headerPool = Memory_CreatePool(sizeof(ListHeader), LIST_HEADER_POOL_ITEMS, LIST_HEADER_POOL_ITEMS);
        if (!list_headerPool)
            return nullptr;
    }
    ListHeader* pList = static_cast<ListHeader*>(Memory_PoolAlloc(list_headerPool));
    if (!pList)
        return nullptr;
    pList->pItemPool = Memory_CreatePool(uint32_t(itemSize + sizeof(ListNode)), growBy, growBy);
    if (!pList->pItemPool) {
        Memory_PoolFree(pList);
        return nullptr;
    }
    pList->id = pList;
    pList->pFirst = nullptr;
    pList->pLast = nullptr;
    pList->pBackCursor = nullptr;
    pList->pForeCursor = nullptr;
    pList->cLock = 0;
    list_liveLists++;
    return pList;
}

void List_Destroy(LIST idList)
{
    LIST_ENTER(LIST_NO_RESULT);
    MR_ASSERT(PHS, pList->cLock == 0);
    Memory_DestroyPool(pList->pItemPool);
    pList->pItemPool = nullptr;
    pList->id = nullptr;
    Memory_PoolFree(pList);
    list_liveLists--;
}

void* List_AddItem(LIST idList)
{
    LIST_ENTER(nullptr);
    ListNode* node = static_cast<ListNode*>(Memory_PoolAlloc(pList->pItemPool));
    if (!node)
        return nullptr;
    node->next = nullptr;
    node->prev = pList->pLast;
    if (pList->pLast)
        pList->pLast->next = node;
    else
        pList->pFirst = node;
    pList->pLast = node;
    return list_ItemOf(node);
}

void* List_InsertItem(LIST idList, void* item)
{
    if (!item)
        return List_AddItem(idList);
    LIST_ENTER(nullptr);
    ListNode* before = list_NodeOf(item);
    ListNode* node = static_cast<ListNode*>(Memory_PoolAlloc(pList->pItemPool));
    if (!node)
        return nullptr;
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
        before->prev->next = node;
    else
        pList->pFirst = node;
    before->prev = node;
    return list_ItemOf(node);
}

void List_RemoveItem(LIST idList, void* item)
{
    LIST_ENTER(LIST_NO_RESULT);
    ListNode* node = list_NodeOf(item);
    if (!node)
        return;
    if (node->prev)
        node->prev->next = node->next;
    else
        pList->pFirst = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        pList->pLast = node->prev;
    // A walk standing on the removed node steps back by one, so that its next
    // step hands out the removed node's neighbour.
    if (pList->pForeCursor == node)
        pList->pForeCursor = node->prev ? node->prev : list_Outside(pList);
    if (pList->pBackCursor == node)
        pList->pBackCursor = node->next ? node->next : list_Outside(pList);
    Memory_PoolFree(node);
}

void* List_GetFirst(LIST idList)
{
    LIST_ENTER(nullptr);
    MR_ASSERT(PHS, pList->cLock == 0);
    pList->pForeCursor = pList->pBackCursor = pList->pFirst;
    return list_ItemOf(pList->pFirst);
}

void* List_GetLast(LIST idList)
{
    LIST_ENTER(nullptr);
    MR_ASSERT(PHS, pList->cLock == 0);
    pList->pForeCursor = pList->pBackCursor = pList->pLast;
    return list_ItemOf(pList->pLast);
}

void* List_GetNext(LIST idList)
{
    LIST_ENTER(nullptr);
    MR_ASSERT(PHS, pList->cLock == 0);
    ListNode* cursor = pList->pForeCursor;
    if (!cursor)
        return nullptr;
    ListNode* next = cursor == list_Outside(pList) ? pList->pFirst : cursor->next;
    pList->pForeCursor = pList->pBackCursor = next;
    return list_ItemOf(next);
}

void* List_GetPrev(LIST idList)
{
    LIST_ENTER(nullptr);
    MR_ASSERT(PHS, pList->cLock == 0);
    ListNode* cursor = pList->pBackCursor;
    if (!cursor)
        return nullptr;
    ListNode* prev = cursor == list_Outside(pList) ? pList->pLast : cursor->prev;
    pList->pForeCursor = pList->pBackCursor = prev;
    return list_ItemOf(prev);
}

void* List_GetNth(LIST idList, uint32_t n)
{
    void* item = List_GetFirst(idList);
    for (uint32_t i = 0; i < n && item; i++)
        item = List_GetNext(idList);
    return item;
}

void* List_PeekFirst(LIST idList)
{
    LIST_ENTER(nullptr);
    return list_ItemOf(pList->pFirst);
}

void* List_PeekLast(LIST idList)
{
    LIST_ENTER(nullptr);
    return list_ItemOf(pList->pLast);
}

void List_SetCurrent(LIST idList, void* item)
{
    LIST_ENTER(LIST_NO_RESULT);
    pList->pForeCursor = pList->pBackCursor = list_NodeOf(item);
}

void* List_GetCurrent(LIST idList)
{
    LIST_CHECK_PHS();
    if (!idList)
        return nullptr;
    ListNode* cursor = idList->pForeCursor;
    return cursor == list_Outside(idList) ? nullptr : list_ItemOf(cursor);
}

// Puts b (a's successor) in front of a.
static void list_SwapWithNext(ListHeader* pList, ListNode* a, ListNode* b)
{
    ListNode* before = a->prev;
    ListNode* after = b->next;
    b->prev = before;
    if (before)
        before->next = b;
    else
        pList->pFirst = b;
    b->next = a;
    a->prev = b;
    a->next = after;
    if (after)
        after->prev = a;
    else
        pList->pLast = a;
}

void List_Sort(LIST idList, ListCompareFunc compare)
{
    LIST_ENTER(LIST_NO_RESULT);
    if (!pList->pFirst || pList->pFirst == pList->pLast)
        return;
    // Bubble sort on the links: each pass carries the smallest item seen so
    // far towards the end and stops where the previous pass stopped. Only a
    // negative comparison swaps, so equal items keep their order.
    ListNode* boundary = nullptr;
    while (pList->pFirst->next != boundary) {
        ListNode* a = pList->pFirst;
        while (a->next != boundary) {
            ListNode* b = a->next;
            if (compare(list_ItemOf(a), list_ItemOf(b)) < 0)
                list_SwapWithNext(pList, a, b);
            else
                a = b;
        }
        boundary = a;
    }
}

void List_Lock(LIST idList)
{
    LIST_ENTER(LIST_NO_RESULT);
    pList->cLock++;
}

void List_Unlock(LIST idList)
{
    LIST_ENTER(LIST_NO_RESULT);
    pList->cLock--;
}
