// Hook tables whose slots can be listed by name.
//
// A table of function pointers keeps, next to its struct, one X-macro that
// names every member in declaration order:
//
//     struct GenHooks { Actor* (*createObject)(...); void (*play)(...); };
//     #define GEN_HOOKS_SLOTS(X) X(createObject) X(play)
//
// HOOKTABLE_DESCRIBE(GenHooks, Gen_hooks, GEN_HOOKS_SLOTS, visit) then calls
// visit(const HookSlot&) once per function-pointer member (data members such
// as a services pointer are named in the list but not visited), and refuses
// to compile when the list misses a member of the struct. The program's
// wiring check and developer mode use this to report empty slots by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct HookSlot {
    const char* table;   // the struct's name ("GenHooks")
    const char* name;    // the member's name ("createObject")
    bool filled;         // the slot holds a function
    uintptr_t function;  // the function it holds (0 when empty), to see a slot change
};

namespace hooktable {

// Converts to any member type; only used unevaluated, to count an
// aggregate's members.
struct AnyMember {
    template <class T>
    operator T() const;
};

template <class T, class... A>
constexpr size_t MemberCount()
{
    if constexpr (requires { T{A{}..., AnyMember{}}; })
        return MemberCount<T, A..., AnyMember>();
    else
        return sizeof...(A);
}

template <class M>
constexpr bool IsSlot = std::is_pointer_v<M> && std::is_function_v<std::remove_pointer_t<M>>;

template <class M, class V>
void Visit(const char* table, const char* name, const M& member, V& visit)
{
    if constexpr (IsSlot<M>)
        visit(HookSlot{table, name, member != nullptr, reinterpret_cast<uintptr_t>(member)});
}

}  // namespace hooktable

#define HOOKTABLE_COUNT_ONE(member) +1
#define HOOKTABLE_VISIT_ONE(member) hooktable::Visit(hooktable_name, #member, hooktable_table.member, hooktable_visit);

// Visits every slot of `table` (an lvalue of type Type) with visit.
#define HOOKTABLE_DESCRIBE(Type, table, SLOTS, visit)                                        \
    do {                                                                                     \
        static_assert(std::is_aggregate_v<Type>, #Type " is not a plain table");             \
        static_assert(hooktable::MemberCount<Type>() == 0 SLOTS(HOOKTABLE_COUNT_ONE),         \
                      #Type ": its slot list does not name every member");                   \
        const Type& hooktable_table = (table);                                               \
        const char* const hooktable_name = #Type;                                            \
        auto&& hooktable_visit = (visit);                                                    \
        SLOTS(HOOKTABLE_VISIT_ONE)                                                           \
    } while (0)

// A single function-pointer variable seen as a table of one slot, named
// after its module ("Collide", "pixelTest").
#define HOOKTABLE_DESCRIBE_ONE(table, name, pointer, visit) \
    (visit)(HookSlot{table, name, (pointer) != nullptr, reinterpret_cast<uintptr_t>(pointer)})
