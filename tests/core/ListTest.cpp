/*
 * Checks the linked list through its walks, insertion, removal, sorting, locking and module life
 * cycle. A list holds one current position that the first, last, next, previous and nth calls
 * move, so most tests set up items, place that position and then look at what the next step hands
 * out. The fixture initialises and starts the module before it creates a list, and takes these
 * down in reverse. The last tests do without the fixture because they need the module
 * uninitialised at their start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Services.h"
#include "core/Term.h"
#include "tests/core/TermLines.h"

namespace {

class ListTest : public ::testing::Test {
protected:
    ModuleServices services{};
    LIST list = nullptr;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        list = List_Create(sizeof(int), 4);
        ASSERT_NE(list, nullptr);
    }
    // The list goes first, while its module still runs. It can be null here when an assertion in
    // SetUp failed before the list was created.
    void TearDown() override
    {
        if (list)
            List_Destroy(list);
        List_SysShutdown();
        List_SysTerminate();
    }

    // List_AddItem hands out room at the end of the list and the caller fills it in. The same
    // pointer later names the item to List_InsertItem, List_RemoveItem and List_SetCurrent.
    int* Add(int value)
    {
        int* item = static_cast<int*>(List_AddItem(list));
        *item = value;
        return item;
    }
    void Fill(std::initializer_list<int> values)
    {
        for (int v : values)
            Add(v);
    }
    // Contents by a forward walk, checked against a backward walk so that the
    // links in both directions and pFirst/pLast agree.
    std::vector<int> Contents()
    {
        // Both walks use the list's single current position and run it off the end, so calling
        // this in the middle of a walk loses the place.
        std::vector<int> forward, backward;
        for (void* p = List_GetFirst(list); p; p = List_GetNext(list))
            forward.push_back(*static_cast<int*>(p));
        for (void* p = List_GetLast(list); p; p = List_GetPrev(list))
            backward.insert(backward.begin(), *static_cast<int*>(p));
        EXPECT_EQ(forward, backward);
        return forward;
    }
    // The search is itself a walk: it leaves the list standing on the item found, or past the end
    // when it returns null. A test that needs another position has to set it after its Find calls.
    int* Find(int value)
    {
        for (void* p = List_GetFirst(list); p; p = List_GetNext(list))
            if (*static_cast<int*>(p) == value)
                return static_cast<int*>(p);
        return nullptr;
    }
};

// Null reads as -1, so a missing item can be compared like a value.
int Value(void* item)
{
    return item ? *static_cast<int*>(item) : -1;
}

TEST_F(ListTest, EmptyListGivesNothing)
{
    EXPECT_EQ(List_GetFirst(list), nullptr);
    EXPECT_EQ(List_GetLast(list), nullptr);
    EXPECT_EQ(List_PeekFirst(list), nullptr);
    EXPECT_EQ(List_PeekLast(list), nullptr);
    EXPECT_EQ(List_GetNth(list, 0), nullptr);
    EXPECT_EQ(List_GetNext(list), nullptr);
    EXPECT_EQ(List_GetPrev(list), nullptr);
    EXPECT_EQ(List_GetCurrent(list), nullptr);
}

// With the module running, a null list is accepted: calls that return an item give null and the
// others return without touching the item passed in.
TEST_F(ListTest, NoListIsAcceptedEverywhere)
{
    int dummy = 0;
    EXPECT_EQ(List_AddItem(nullptr), nullptr);
    EXPECT_EQ(List_InsertItem(nullptr, &dummy), nullptr);
    EXPECT_EQ(List_GetFirst(nullptr), nullptr);
    EXPECT_EQ(List_GetNth(nullptr, 3), nullptr);
    EXPECT_EQ(List_GetCurrent(nullptr), nullptr);
    List_RemoveItem(nullptr, &dummy);
    List_SetCurrent(nullptr, &dummy);
    List_Lock(nullptr);
    List_Sort(nullptr, [](void*, void*) { return 0; });
    List_Destroy(nullptr);
    EXPECT_EQ(dummy, 0);
}

TEST_F(ListTest, WalksBothWaysAndStepsBackToTheNeighbour)
{
    Fill({1, 2, 3, 4});
    EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Value(List_PeekFirst(list)), 1);
    EXPECT_EQ(Value(List_PeekLast(list)), 4);

    EXPECT_EQ(Value(List_GetFirst(list)), 1);
    EXPECT_EQ(Value(List_GetNext(list)), 2);
    EXPECT_EQ(Value(List_GetNext(list)), 3);
    EXPECT_EQ(Value(List_GetCurrent(list)), 3);
    // Next and previous are steps from the current item, so going back from 3 gives 2 and going
    // forward again gives 3, with no item handed out twice at the turn.
    EXPECT_EQ(Value(List_GetPrev(list)), 2);
    EXPECT_EQ(Value(List_GetNext(list)), 3);
    // Peeking leaves the walk alone.
    List_PeekFirst(list);
    List_PeekLast(list);
    EXPECT_EQ(Value(List_GetNext(list)), 4);
    EXPECT_EQ(List_GetNext(list), nullptr);
    EXPECT_EQ(List_GetNext(list), nullptr);   // stays at the end
    EXPECT_EQ(List_GetCurrent(list), nullptr);
}

TEST_F(ListTest, GetNthCountsFromZeroAndLeavesTheWalkThere)
{
    Fill({10, 11, 12, 13});
    // The list holds four items, so indexes 4 and 5 lie past the end and give null, read here as
    // -1.
    const int expected[] = {10, 11, 12, 13, -1, -1};
    for (uint32_t n = 0; n < 6; n++)
        EXPECT_EQ(Value(List_GetNth(list, n)), expected[n]) << "n " << n;
    EXPECT_EQ(Value(List_GetNth(list, 1)), 11);
    EXPECT_EQ(Value(List_GetNext(list)), 12);
    EXPECT_EQ(Value(List_GetNth(list, 2)), 12);
    EXPECT_EQ(Value(List_GetPrev(list)), 11);
}

TEST_F(ListTest, InsertGoesInFrontOfTheItemOrAtTheEnd)
{
    // The pointers to 2 and 4 are kept because an insertion names the item it goes in front of; a
    // null item appends, which puts the 5 last.
    int* two = Add(2);
    int* four = Add(4);
    *static_cast<int*>(List_InsertItem(list, two)) = 1;
    *static_cast<int*>(List_InsertItem(list, four)) = 3;
    *static_cast<int*>(List_InsertItem(list, nullptr)) = 5;
    EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Value(List_PeekFirst(list)), 1);
    EXPECT_EQ(Value(List_PeekLast(list)), 5);
}

// A walk that may remove the item it stands on must still visit every item
// exactly once, in either direction, whatever it removes.
TEST_F(ListTest, RemovingTheCurrentItemKeepsTheWalkWhole)
{
    struct Case {
        const char* name;
        std::function<bool(int)> remove;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"all", [](int) { return true; }, {}},
        {"first", [](int v) { return v == 1; }, {2, 3, 4, 5}},
        {"last", [](int v) { return v == 5; }, {1, 2, 3, 4}},
        {"odd", [](int v) { return v % 2 != 0; }, {2, 4}},
        {"two in a row", [](int v) { return v == 2 || v == 3; }, {1, 4, 5}},
        {"none", [](int) { return false; }, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (forward ? " forward" : " backward"));
            List_Destroy(list);
            // Five items go into a list created with 2, so that argument does not limit how many
            // it can hold. A fresh list for each pass also starts the pool count from zero.
            list = List_Create(sizeof(int), 2);
            Fill({1, 2, 3, 4, 5});
            std::vector<int> visited;
            // The step takes only the list and not p, because p's item may just have been removed.
            // The list itself has to remember where the walk goes on.
            for (void* p = forward ? List_GetFirst(list) : List_GetLast(list); p;
                 p = forward ? List_GetNext(list) : List_GetPrev(list)) {
                visited.push_back(Value(p));
                if (c.remove(Value(p)))
                    List_RemoveItem(list, p);
            }
            std::vector<int> expected{1, 2, 3, 4, 5};
            if (!forward)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(visited, expected);
            EXPECT_EQ(Contents(), c.left);
            // Removed nodes went back to the list's pool.
            PoolStats stats;
            // The pool counts only items still in the list: after the "odd" case 2 and 4 remain,
            // so the total is 2.
            Memory_GetPoolStats(list->pItemPool, &stats);
            EXPECT_EQ(stats.totalItems, c.left.size());
            Memory_CheckPool(list->pItemPool);
        }
    }
}

TEST_F(ListTest, RemovingTheFirstOrLastWhileStandingOnItHandsOutTheNeighbour)
{
    Fill({1, 2, 3});
    // Forward walk on the first item: the next step gives the new first item.
    void* first = List_GetFirst(list);
    List_RemoveItem(list, first);
    // After a removal the list stands between items, and the direction of the next call decides
    // which neighbour comes out: here the 1 is gone and the step forward gives 2.
    EXPECT_EQ(Value(List_GetNext(list)), 2);
    // Forward walk on the last item: the next step ends the walk.
    List_RemoveItem(list, List_GetLast(list));
    EXPECT_EQ(List_GetNext(list), nullptr);
    // Backward walk on the last item: the next step gives the new last item.
    Add(4);
    // Only 2 was left before the 4 was added, so once the 4 is removed the step back gives 2.
    List_RemoveItem(list, List_GetLast(list));
    EXPECT_EQ(Value(List_GetPrev(list)), 2);
    // Backward walk on the first item: the next step ends the walk.
    List_RemoveItem(list, List_GetFirst(list));
    EXPECT_EQ(List_GetPrev(list), nullptr);
    EXPECT_EQ(Contents(), std::vector<int>{});
}

TEST_F(ListTest, RemovingOtherItemsDuringAWalkOnlySkipsThem)
{
    Fill({1, 2, 3, 4, 5});
    // Both pointers are looked up before List_GetNth because Find moves the walk.
    int* four = Find(4);
    int* three = Find(3);
    List_GetNth(list, 1);               // standing on 2
    List_RemoveItem(list, four);        // not the next one: 3 still comes next
    EXPECT_EQ(Value(List_GetCurrent(list)), 2);
    List_RemoveItem(list, three);       // the next one: its successor comes next
    EXPECT_EQ(Value(List_GetNext(list)), 5);
    // With 3 and 4 gone, 2 and 5 are direct neighbours, so the step back from 5 lands on 2.
    EXPECT_EQ(Value(List_GetPrev(list)), 2);
}

TEST_F(ListTest, SetCurrentMovesOrEndsTheWalk)
{
    Fill({1, 2, 3, 4});
    List_SetCurrent(list, Find(3));
    EXPECT_EQ(Value(List_GetCurrent(list)), 3);
    EXPECT_EQ(Value(List_GetNext(list)), 4);
    List_SetCurrent(list, Find(3));
    EXPECT_EQ(Value(List_GetPrev(list)), 2);
    // A null item ends the walk in both directions: neither next nor previous starts it again from
    // an end of the list.
    List_SetCurrent(list, nullptr);
    EXPECT_EQ(List_GetCurrent(list), nullptr);
    EXPECT_EQ(List_GetNext(list), nullptr);
    EXPECT_EQ(List_GetPrev(list), nullptr);
}

// A positive result means a is the larger, and List_Sort puts the larger item first. The
// difference serves for small values like these; for ints far apart it could overflow and turn its
// sign.
int CompareInts(void* a, void* b)
{
    return *static_cast<int*>(a) - *static_cast<int*>(b);
}

TEST_F(ListTest, SortRelinksIntoDescendingOrder)
{
    // The inputs cover no item, one item, both orders of a pair, lists already sorted either way,
    // and repeated and negative values.
    const std::vector<std::vector<int>> inputs = {
        {}, {7}, {3, 1, 2}, {1, 2}, {2, 1}, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {2, 9, 2, 9, 0, -4, 9},
    };
    for (const auto& input : inputs) {
        List_Destroy(list);
        list = List_Create(sizeof(int), 3);
        for (int v : input)
            Add(v);
        List_Sort(list, CompareInts);
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end(), std::greater<int>());
        EXPECT_EQ(Contents(), expected);
        if (!expected.empty()) {
            // Sorting relinks the items, so the first and last pointers are checked as well as the
            // links between them.
            EXPECT_EQ(Value(List_PeekFirst(list)), expected.front());
            EXPECT_EQ(Value(List_PeekLast(list)), expected.back());
        }
    }
}

// The order field holds the position at which an item was added, which tells items with equal keys
// apart after the sort.
struct Tagged {
    int key;
    int order;
};

int CompareKeys(void* a, void* b)
{
    return static_cast<Tagged*>(a)->key - static_cast<Tagged*>(b)->key;
}

TEST_F(ListTest, SortKeepsTheOrderOfEqualItems)
{
    LIST tagged = List_Create(sizeof(Tagged), 8);
    std::vector<Tagged> input;
    uint32_t seed = 12345;
    for (int i = 0; i < 60; i++) {
        // A fixed seed and wrapping unsigned arithmetic give the same keys on every run. Sixty
        // items share five keys, 0 to 4, so there are many ties.
        seed = seed * 1103515245u + 12345u;
        input.push_back({int(seed >> 16) % 5, i});
        *static_cast<Tagged*>(List_AddItem(tagged)) = input.back();
    }
    List_Sort(tagged, CompareKeys);
    // The standard stable sort on a descending key is the reference: items with equal keys must
    // stay in the order they were added.
    std::stable_sort(input.begin(), input.end(), [](const Tagged& a, const Tagged& b) { return a.key > b.key; });
    size_t i = 0;
    for (void* p = List_GetFirst(tagged); p; p = List_GetNext(tagged), i++) {
        // This stops the walk before it reads past the reference if the list is too long; the
        // count after the loop catches one that is too short.
        ASSERT_LT(i, input.size());
        EXPECT_EQ(static_cast<Tagged*>(p)->key, input[i].key) << "at " << i;
        EXPECT_EQ(static_cast<Tagged*>(p)->order, input[i].order) << "at " << i;
    }
    EXPECT_EQ(i, input.size());
    List_Destroy(tagged);
}

TEST_F(ListTest, ManyListsAndItemsStayApart)
{
    std::vector<LIST> lists;
    // All lists are filled before the first one is read, so an item written into a neighbour's
    // memory would show. List 12, for example, holds 120 to 124, and no value occurs in two lists.
    for (int i = 0; i < 300; i++) {
        lists.push_back(List_Create(sizeof(int), 2));
        for (int k = 0; k < 5; k++)
            *static_cast<int*>(List_AddItem(lists.back())) = i * 10 + k;
    }
    for (int i = 0; i < 300; i++) {
        int k = 0;
        for (void* p = List_GetFirst(lists[i]); p; p = List_GetNext(lists[i]), k++)
            ASSERT_EQ(Value(p), i * 10 + k);
        ASSERT_EQ(k, 5);
    }
    for (LIST l : lists)
        List_Destroy(l);
}

using ListDeathTest = ListTest;

TEST_F(ListDeathTest, LockedListRefusesWalksAndDestroy)
{
    Fill({1, 2});
    List_Lock(list);
    // Items may still come and go while the list is locked.
    void* three = List_AddItem(list);
    EXPECT_NE(three, nullptr);
    List_RemoveItem(list, three);
    // A death test runs its statement in a child process, so the list here stays whole and locked
    // for the checks that follow.
    EXPECT_DEATH(List_GetFirst(list), "pList->cLock == 0");
    EXPECT_DEATH(List_GetLast(list), "pList->cLock == 0");
    EXPECT_DEATH(List_GetNext(list), "pList->cLock == 0");
    EXPECT_DEATH(List_GetPrev(list), "pList->cLock == 0");
    EXPECT_DEATH(List_GetNth(list, 1), "pList->cLock == 0");
    EXPECT_DEATH(List_Destroy(list), "pList->cLock == 0");
    // Locks are counted: this raises the count to 2, the first unlock leaves 1 and walks are still
    // refused, and the second brings it to 0. TearDown needs it at 0 too, since a locked list
    // cannot be destroyed.
    List_Lock(list);
    List_Unlock(list);
    EXPECT_DEATH(List_GetFirst(list), "pList->cLock == 0");
    List_Unlock(list);
    EXPECT_EQ(Contents(), (std::vector<int>{1, 2}));
}

TEST_F(ListDeathTest, ForeignHeaderIsFatal)
{
    // A zeroed header lacks the id that List_Create gives a list, and the id is checked before the
    // header is used.
    ListHeader fake{};
    EXPECT_DEATH(List_AddItem(&fake), "idList == pList->id");
    EXPECT_DEATH(List_GetFirst(&fake), "idList == pList->id");
    EXPECT_DEATH(List_Destroy(&fake), "idList == pList->id");
}

TEST(ListModuleDeathTest, CallsBeforeInitialiseAreFatal)
{
    EXPECT_DEATH(List_Create(4, 4), "PHS != NULL");
    // Even a null list is fatal here, although it is accepted once the module is initialised: the
    // check on the module comes first.
    EXPECT_DEATH(List_AddItem(nullptr), "PHS != NULL");
}

std::vector<uint8_t> saved;
size_t readPos;
size_t bytesRead;

int WriteBytes(void* buffer, uint32_t count)
{
    saved.insert(saved.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
    return 0;
}

int ReadBytes(void* buffer, uint32_t count)
{
    // The request is counted before the length check, so bytesRead tells how much was asked for
    // even when the read fails.
    bytesRead += count;
    if (readPos + count > saved.size())
        return 1;
    std::memcpy(buffer, saved.data() + readPos, count);
    readPos += count;
    return 0;
}

TEST(ListModuleTest, LifeCycleSaveAndRestore)
{
    ModuleServices services{};
    Services_FillDefaults(&services);
    // The flags outlive this test, so they are put back at its end.
    uint32_t oldFlags = Services_debugFlags;
    Services_debugFlags |= DEBUGFLAG_LOG;
    termlines::Text captured;   // the console's lines since the mark
    captured.clear();

    ModuleDesc desc;
    Module_ClearDesc(&desc);
    ASSERT_EQ(List_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.initialize, List_SysInitialize);
    ASSERT_NE(desc.pause, nullptr);
    EXPECT_EQ(desc.pause(), 0);
    // A second initialise returns 1 and leaves the running module alone, as the save further down
    // still succeeds.
    EXPECT_EQ(List_SysInitialize(&services, nullptr), 1);
    EXPECT_NE(captured.find("List_SysInitialize: Attempt to reinitialize List system\n"), std::string::npos);

    saved.clear();
    captured.clear();
    EXPECT_EQ(List_Save(WriteBytes), 0);
    EXPECT_EQ(captured, "(S) Saving: List System(S) (Success)\n");
    // The saved bytes are four letters, the number 1 with its low byte first, and four zero bytes.
    const uint8_t expected[12] = {'L', 's', 't', 'B', 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(saved, std::vector<uint8_t>(expected, expected + 12));

    readPos = bytesRead = 0;
    EXPECT_EQ(List_Restore(ReadBytes), 0);
    saved[0] = 'X';
    readPos = bytesRead = 0;
    EXPECT_EQ(List_Restore(ReadBytes), 1);
    // With a wrong first letter the restore stops after the four letters and does not ask for the
    // other eight bytes.
    EXPECT_EQ(bytesRead, 4u);

    List_SysTerminate();
    Services_debugFlags = oldFlags;
}

}  // namespace
