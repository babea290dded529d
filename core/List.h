// Lists: doubly linked lists of fixed-size items, each list with its own item
// pool and its own walk position (first, then next until 0), so loops need
// no iterator object and may remove the current item while walking.
//
// A list is identified by the address of its header. Every call that takes a
// list accepts 0 and then does nothing and returns 0 (List_Create aside).
// Callers see item addresses only; the item's contents are theirs.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct ListNode;

struct ListHeader {
    ListHeader* id;          // own address: the validity mark
    struct MemPool* pItemPool;
    ListNode* pFirst;
    ListNode* pLast;
    ListNode* pBackCursor;   // walk position of List_GetPrev
    ListNode* pForeCursor;   // walk position of List_GetNext
    int32_t cLock;           // non-zero forbids walking and destroying
};

typedef ListHeader* LIST;
typedef int (*ListCompareFunc)(void* a, void* b);

// Life cycle ("List", save tag "LstB"; save and restore move only the header).
int List_SysInitialize(ModuleServices* services, ModuleDesc* desc);
int List_SysStartup(void);
void List_SysShutdown(void);
void List_SysTerminate(void);
int List_Save(SaveTransferFunc transfer);
int List_Restore(SaveTransferFunc transfer);

LIST List_Create(uint32_t itemSize, uint32_t growBy);  // growBy > 0 items per pool block; 0 when out of memory
void List_Destroy(LIST list);                   // every item becomes invalid
void* List_AddItem(LIST list);                  // appended; 0 when the pool cannot grow
void* List_InsertItem(LIST list, void* item);   // in front of item; item 0 appends
void List_RemoveItem(LIST list, void* item);    // keeps a walk in progress valid: standing
                                                // on the item, the walk steps back to its
                                                // neighbour, so the next step hands out the other one
void* List_GetFirst(LIST list);                 // starts a walk
void* List_GetLast(LIST list);
void* List_GetNext(LIST list);                  // 0 past the end
void* List_GetPrev(LIST list);
void* List_GetNth(LIST list, uint32_t n);       // 0-based; leaves the walk there
void* List_PeekFirst(LIST list);                // does not touch the walk
void* List_PeekLast(LIST list);
void List_SetCurrent(LIST list, void* item);    // item 0 ends the walk
void* List_GetCurrent(LIST list);
void List_Sort(LIST list, ListCompareFunc compare); // stable; compare(a, b) >= 0 for neighbours after
void List_Lock(LIST list);
void List_Unlock(LIST list);
