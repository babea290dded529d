// Corpses: motionless sprites resting on the last picture of a death
// animation, kept in a ring of slots. A full ring evicts the oldest corpse
// the local player cannot see; the most recent one is never taken.
#include <cstdio>

#include "content/Wax.h"
#include "game/MiscPrivate.h"
#include "world/Actor.h"
#include "world/Collide.h"

namespace {

// Each used cell points to a corpse actor, and that actor's logicData points back to the cell, so
// the two must change together. Null marks a free cell.
Actor* misc_corpses[MISC_CORPSE_SLOTS];
int32_t misc_lastCorpse;

// The limit depends on the kind of game, but the array has one size. Code that picks slots must
// use this value, while range checks use the array size.
int32_t misc_CorpseCapacity(void)
{
    return misc_IsNetworkGame() ? MISC_CORPSE_SLOTS_NET : MISC_CORPSE_SLOTS;
}

// Tells whether a pointer lies inside the ring, so that logicData can be tested before anything is
// read or written through it.
bool misc_IsSlot(const void* cell)
{
    const auto* c = static_cast<Actor* const*>(cell);
    return c >= misc_corpses && c < misc_corpses + MISC_CORPSE_SLOTS;
}

}  // namespace

// Forgets the corpses without destroying them. A corpse that still lives and gets its free message
// later no longer finds itself in its cell, and leaves the cell alone.
void misc_ClearCorpseSlots(void)
{
    for (Actor*& slot : misc_corpses)
        slot = nullptr;
    misc_lastCorpse = 0;
}

Actor* Misc_GetCorpse(int32_t slot)
{
    return slot >= 0 && slot < MISC_CORPSE_SLOTS ? misc_corpses[slot] : nullptr;
}

// Returns a cell that is already null, or null when no corpse may be evicted. The caller must
// store its actor there, otherwise the cell counts as free again.
Actor** misc_GetCorpseSlot(void)
{
    ModuleServices* phs = misc_Services();
    const int32_t capacity = misc_CorpseCapacity();
    // The index may date from a game with the other capacity, so it is brought back into range
    // first.
    if (misc_lastCorpse >= capacity)
        misc_lastCorpse = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        const int32_t s = (misc_lastCorpse + i) % capacity;
        if (!misc_corpses[s]) {
            misc_lastCorpse = s;
            phs->statusPrint("Creating corpse in slot %d\n", s);
            return &misc_corpses[s];
        }
    }
    Actor* player = misc_LocalPlayer();
    // Starting at 1 gives the oldest corpse first and leaves out the newest. With capacity 4 and
    // last slot 2, the order is 3, 0, 1. Without a local player the first candidate goes, seen or
    // not.
    for (int32_t i = 1; i < capacity; ++i) {
        const int32_t s = (misc_lastCorpse + i) % capacity;
        Actor* corpse = misc_corpses[s];
        if (player && Actor_IsValid(corpse) && Collide_LineOfSight(corpse, player))
            continue;
        misc_corpses[s] = nullptr;
        if (Actor_IsValid(corpse)) {
            Actor_ClearLogic(corpse);   // no free message back into the ring
            actor_Destroy(corpse);
        }
        misc_lastCorpse = s;
        phs->statusPrint("Creating corpse in slot %d\n", s);
        return &misc_corpses[s];
    }
    return nullptr;
}

// The cell is claimed first and filled last, so a costume or actor that cannot be made leaves it
// null for the next call.
void Misc_CreateCorpse(const char* costumeName, uint32_t chor, Sector* sector, const float pos[3])
{
    if (!costumeName || !sector || !pos)
        return;
    Actor** slot = misc_GetCorpseSlot();
    if (!slot)
        return;
    const intptr_t costume = Res_Alloc(ResType("WAXF"), costumeName);
    if (!costume)
        return;
    Actor* a = Actor_New();
    if (!a) {
        Res_Free(costume);
        return;
    }
    Actor_SetSector(a, sector);
    a->pos[0] = pos[0];
    a->pos[1] = pos[1];
    a->pos[2] = pos[2];
    a->height = 1.0f;
    a->radius = 1.0f;
    a->flags |= ACTOR_DEAD;
    a->hRep = costume;
    if (WaxInstance* inst = Wax_CreateInstance(costume)) {
        a->repType = REP_WAX;
        a->pRepInstance = inst;
        a->flags |= ACTOR_VISIBLE;
        Wax_SetOwner(inst, a);
        Wax_SetChor(inst, chor);   // a chor the costume lacks leaves the one it has
        wax_NextFrame(inst, 20, misc_Services()->getTime());
    }
    *slot = a;
    Actor_SetLogic(a, "misc_CorpseDispatch", slot);
    a->logicClass = LC_CORPSE;
    a->flags |= ACTOR_NO_COLLIDE | ACTOR_AUTO_VELOCITY;
}

// The costume is looked up again by name, which gives the corpse its own use of it instead of
// sharing the dying actor's.
void misc_CreateCorpseFromActor(Actor* actor)
{
    if (!Actor_IsValid(actor) || !actor->hRep)
        return;
    char name[33] = "";
    Res_GetName(actor->hRep, name, sizeof name);
    if (!name[0])
        return;
    const int32_t chor = actor->repType == REP_WAX ? Wax_GetChor(static_cast<WaxInstance*>(actor->pRepInstance)) : -1;
    Misc_CreateCorpse(name, chor < 0 ? 0u : uint32_t(chor), actor->pSector, actor->pos);
}

int32_t misc_CorpseDispatch(int32_t count, intptr_t* words)
{
    if (count < 2 || !words)
        return 0;
    auto* actor = reinterpret_cast<Actor*>(words[0]);
    if (!Actor_IsValid(actor))
        return 0;
    switch (words[1]) {
    case LOGIC_MSG_FREE: {
        auto** cell = static_cast<Actor**>(actor->logicData);
        // The cell may have been cleared or given to another corpse since, so it is emptied only
        // while it still holds this actor.
        if (cell && misc_IsSlot(cell) && *cell == actor)
            *cell = nullptr;
        Actor_ClearLogic(actor);
        actor_Destroy(actor);
        break;
    }
    case LOGIC_MSG_RESTORE: {
        // A restored game re-seats its corpses in the ring; one that finds
        // no slot (every corpse in sight) goes.
        Actor** cell = misc_GetCorpseSlot();
        if (!cell) {
            Actor_ClearLogic(actor);
            actor_Destroy(actor);
            break;
        }
        *cell = actor;
        actor->logicData = cell;
        break;
    }
    default:
        break;
    }
    return 0;
}
