// Hook tables listed slot by slot: every function-pointer member is visited
// by name with whether it holds a function; data members are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HookTable.h"

namespace {

struct SampleHooks {
    int (*first)(int);
    void* context;   // data: named in the list, never visited
    void (*second)(void);
    const char* (*third)(const char*);
};
#define SAMPLE_HOOKS_SLOTS(X) X(first) X(context) X(second) X(third)

int Twice(int n) { return 2 * n; }
void Nothing(void) {}

std::vector<std::string> Describe(const SampleHooks& hooks)
{
    std::vector<std::string> seen;
    HOOKTABLE_DESCRIBE(SampleHooks, hooks, SAMPLE_HOOKS_SLOTS, [&seen](const HookSlot& slot) {
        seen.push_back(std::string(slot.table) + "." + slot.name + (slot.filled ? "=set" : "=empty"));
    });
    return seen;
}

TEST(HookTable, EverySlotIsVisitedByNameWithWhetherItIsFilled)
{
    struct Case {
        SampleHooks hooks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {SampleHooks{}, {"SampleHooks.first=empty", "SampleHooks.second=empty", "SampleHooks.third=empty"}},
        {SampleHooks{Twice, nullptr, Nothing, nullptr},
         {"SampleHooks.first=set", "SampleHooks.second=set", "SampleHooks.third=empty"}},
        {SampleHooks{nullptr, reinterpret_cast<void*>(1), nullptr, [](const char* s) { return s; }},
         {"SampleHooks.first=empty", "SampleHooks.second=empty", "SampleHooks.third=set"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.hooks), c.expected);
}

TEST(HookTable, AVariableCountsAsATableOfOneSlot)
{
    std::vector<std::string> seen;
    auto visit = [&seen](const HookSlot& slot) { seen.push_back(std::string(slot.table) + "." + slot.name); };
    int (*hook)(int) = nullptr;
    HOOKTABLE_DESCRIBE_ONE("Module", "hook", hook, visit);
    bool filled = true;
    HOOKTABLE_DESCRIBE_ONE("Module", "hook", hook, [&filled](const HookSlot& slot) { filled = slot.filled; });
    EXPECT_EQ(seen, std::vector<std::string>{"Module.hook"});
    EXPECT_FALSE(filled);
}

// A list that misses a member does not compile (the count is checked).
static_assert(hooktable::MemberCount<SampleHooks>() == 4);

}  // namespace
