// Applying the host's critical state on every machine: who carries what, the
// team bits of the player actors, the carried items of the local player and
// the local copies of the flags, bases and ball.
#include <cstring>

#include "world/Actor.h"
#include "world/DB.h"
#include "world/HostHooks.h"
#include "world/HostPrivate.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Server.h"

// Sets `bit` on the holder's player actors and clears it on the others, so a former carrier loses
// it without being remembered. Holder 0 clears it everywhere; testing `holder` first keeps an
// address that gives client 0 from matching.
static void critical_HolderBits(uint32_t holder, uint32_t bit)
{
    for (Actor* a = Actor_GetFirstPlayer(); a; a = Actor_GetNextPlayer()) {
        if (holder && NetMsg_AddressClient(a->netId) == holder)
            a->logicClass |= bit;
        else
            a->logicClass &= ~bit;
    }
}

// Team 1 and `bit` for the holder's actors, team 2 without it for the others.
static void critical_TeamBits(uint32_t holder, uint32_t bit)
{
    for (Actor* a = Actor_GetFirstPlayer(); a; a = Actor_GetNextPlayer()) {
        // The team field is emptied before a team is ORed in, or a player changing sides would
        // keep the old team's bits too. Holder 0 leaves the players on team 2.
        a->logicClass &= ~LC_TEAM_MASK;
        if (holder && NetMsg_AddressClient(a->netId) == holder)
            a->logicClass |= LC_RED_TEAM | bit;
        else
            a->logicClass = (a->logicClass & ~bit) | LC_BLUE_TEAM;
    }
}

// Brings the local player's inventory in line with the record. The hooks are called only on a
// difference, so repeated records neither pick up the item twice nor drop it twice.
static void critical_Inventory(uint32_t holder, const char* item)
{
    Actor* player = Host_PlayerActor(Host_OwnClient());
    const HostHooks* h = HostHooks_Get();
    if (!Actor_IsValid(player) || !h->hasItem)
        return;
    bool has = h->hasItem(player, item) != 0;
    if (holder != Host_OwnClient()) {
        if (has && h->dropItem)
            h->dropItem(player, item);
    } else if (!has && h->pickupItem) {
        h->pickupItem(player, item);
    }
}

// One critical actor from its entry: the host copies its own pointer; other
// machines delete, create or move their local copy.
static void critical_Actor(Actor** copy, Actor* hostActor, const NetMsgCriticalEntry& e, const char* name,
                           uint32_t slot, CriticalState* state)
{
    // The host already has the real actor; deleting, creating or moving here would act on the
    // server's own item.
    if (Host_OwnClient() == CLIENT_HOST) {
        *copy = hostActor;
        return;
    }
    if (!Host_LevelRunning())
        return;
    // A pointer to an actor that has gone is forgotten first, so the steps below neither delete
    // nor move it and a non-zero netId makes a new copy.
    if (*copy && !Actor_IsValid(*copy))
        *copy = nullptr;
    if (e.netId == 0) {
        if (*copy)
            Actor_Delete(*copy);
        *copy = nullptr;
        return;
    }
    Sector* sector = Level_SectorAt(DB_GetLevel(), e.sector);
    if (!sector)
        return;
    if (!*copy) {
        const HostHooks* h = HostHooks_Get();
        if (!h->createActorFromItem)
            return;
        state->creating |= slot;
        Actor* a = h->createActorFromItem(name, sector, e.pos, 0, e.netId, 0);
        // Cleared before the result is looked at, so a failed creation does not leave the bit set.
        state->creating &= ~slot;
        *copy = Actor_IsValid(a) ? a : nullptr;
        return;
    }
    Actor_SetPosition(*copy, e.pos[0], e.pos[1], e.pos[2], sector);
}

void NetMsg_ApplyServerCritical(const uint8_t* record, uint32_t length, CriticalState* state)
{
    uint32_t h1 = 0, h2 = 0;
    NetMsgCriticalEntry entries[4];
    // A record that does not break up is dropped before any field of `state` changes.
    if (!state || NetMsg_BreakServerCritical(record, length, &h1, &h2, entries))
        return;
    const CriticalState* host = Server_GetCriticalState();
    switch (Host_GameClass()) {
    case 1:
        state->redHolder = h1;
        critical_HolderBits(h1, LC_HAS_RED_FLAG);
        critical_Inventory(h1, "irflag");
        state->blueHolder = h2;
        critical_HolderBits(h2, LC_HAS_BLUE_FLAG);
        critical_Inventory(h2, "ibflag");
        // The entries come as red flag, blue flag, red base, blue base; each index must stay with
        // its pointer, item name and slot bit.
        critical_Actor(&state->pRedFlag, host->pRedFlag, entries[0], "grflag", CRITICAL_RED_FLAG, state);
        critical_Actor(&state->pBlueFlag, host->pBlueFlag, entries[1], "gbflag", CRITICAL_BLUE_FLAG, state);
        critical_Actor(&state->pRedBase, host->pRedBase, entries[2], "rfbase", CRITICAL_RED_BASE, state);
        critical_Actor(&state->pBlueBase, host->pBlueBase, entries[3], "bfbase", CRITICAL_BLUE_BASE, state);
        break;
    case 2:
        state->itClient = h1;
        critical_TeamBits(h1, LC_IS_IT);
        break;
    case 3:
        state->ballHolder = h1;
        critical_TeamBits(h1, LC_HAS_BALL);
        critical_Inventory(h1, "iball");
        critical_Actor(&state->pBall, host->pBall, entries[0], "gball", CRITICAL_BALL, state);
        break;
    default:
        break;
    }
}
