// Ground pickups: the pickup table (read, saved, freed), granting it to the
// local player, the readiness of dropped pickups, and the ground logics of
// ordinary pickups, instant health, the star and the cloak, and the team
// objects (flags, bases, ball, document, safe).
#include "game/Pickup.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Atx.h"
#include "content/Item.h"
#include "core/ByteOrder.h"
#include "core/ModuleLife.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/InvLogic.h"
#include "game/Player.h"
#include "ui/Info.h"
#include "world/Actor.h"
#include "world/Sector.h"
#include "world/CmmEng.h"
#include "world/DbmDispatch.h"
#include "world/Router.h"
#include "world/Server.h"

namespace {

// Tables and records allocated through these services must be released through the same services'
// memFree.
ModuleServices* pickup_Phs(void) { return Services_GetDefaults(); }

// An unset hook answers 1, which is outside types 4, 5 and 6, so the icart halving in
// inv_ReadPickupTable still applies at difficulty 0x200000.
int32_t pickup_GameType(void) { return Pickup_hooks.gameType ? Pickup_hooks.gameType() : 1; }
// Class 0 matches no row of kTeamRules, so without the hook pickup_Team refuses to create any team
// object.
int32_t pickup_GameClass(void) { return Pickup_hooks.gameClass ? Pickup_hooks.gameClass() : 0; }

void pickup_Stat(int32_t word, int32_t amount)
{
    // At most one of the two hooks is called, so an amount is never counted twice; with neither
    // set it is dropped.
    if (Pickup_hooks.addLevelStat)
        Pickup_hooks.addLevelStat(word, amount);
    else if (Player_hooks.addLevelStat)
        Player_hooks.addLevelStat(word, amount);
}

// Whether a granted item adds to the objects found: not for a pickup flagged
// "not counted as found" (a dropped item's), nor for the team objects.
bool pickup_CountsAsFound(int16_t tableFlags, uint32_t itemClass)
{
    // Inv_FindableCount uses the same test, which keeps the level's total in step with what a
    // player can actually be credited with.
    return !(tableFlags & 1) && itemClass != InvClass("DOCU") && itemClass != InvClass("BALL") &&
           itemClass != InvClass("FLAG");
}

void pickup_Show(int32_t id, int32_t arg, int hasArg)
{
    // The separate hasArg lets an argument of 0 still be passed. The argument is handed over
    // before the message that uses it is shown.
    if (hasArg)
        Info_AddMessageArg(arg);
    Info_ShowMessage(id);
}

// Returned as void* so that it can stand in one conditional expression with a DigiSound*, which
// converts to void*.
void* pickup_DefaultSound(void) { return reinterpret_cast<void*>(Atx_GetDefaultPickupSound()); }

PickupTable* pickup_Alloc(int32_t count)
{
    // PickupTable already contains one entry, so only n - 1 more are added: a count of 3 allocates
    // the struct plus two entries. Raising 0 to 1 keeps n - 1 from wrapping to a huge size_t.
    int32_t n = count < 1 ? 1 : count;
    size_t bytes = sizeof(PickupTable) + size_t(n - 1) * sizeof(PickupEntry);
    auto* table = static_cast<PickupTable*>(pickup_Phs()->memAlloc(bytes));
    // Zeroing gives a null sound and empty item names, so a table that is only partly filled can
    // already go to inv_FreePickupTable.
    if (table)
        memset(table, 0, bytes);
    return table;
}

PlayerRecord* pickup_Local(void) { return Player_GetCurrent(); }

// The toucher's record for codes 103 and 116 (argv[3]), else 0.
PlayerRecord* pickup_Toucher(int32_t argc, intptr_t* argv)
{
    return argc > 3 ? reinterpret_cast<PlayerRecord*>(argv[3]) : nullptr;
}

bool pickup_IsTouch(int32_t code) { return code == LOGIC_MSG_TOUCH || code == 103; }

// Frees the pickup: its table, its logic, the actor.
void pickup_FreeSelf(Actor* actor)
{
    // Sends the free message to the actor's own logic, which releases the logic data and deletes
    // the actor. After this call neither the actor nor its table may be used, so callers play
    // sounds and show messages first.
    intptr_t words[2] = {reinterpret_cast<intptr_t>(actor), LOGIC_MSG_FREE};
    CmmEng_CallFuncArgv(actor->logicFunc, 2, words);
}

// Create of the table-carrying members: costume, table, logic.
int32_t pickup_Create(Actor* actor, MHANDLE item, uint32_t extraFlags)
{
    // The costume comes before the table, so a failure here has nothing to release.
    if (inv_LoadCostume(actor, item) != 0)
        return 1;
    PickupTable* table = nullptr;
    if (inv_ReadPickupTable(item, actor, &table) != 0)
        return 1;
    char func[ITEM_NAME_MAX + 1];
    auto* block = static_cast<ItemBlock*>(pickup_Phs()->handleLock(item));
    // The name is copied while the item is locked, because block must not be read after the unlock
    // below.
    snprintf(func, sizeof func, "%s", block->func);
    pickup_Phs()->handleUnlock(item);
    // inv_ReadPickupTable has just set or cleared this flag according to the table's readiness. It
    // is sampled before Actor_SetLogic so that the clear state can be put back afterwards.
    uint32_t on = actor->flags & ACTOR_LOGIC_ON;
    // On success the actor owns the table through logicData and the free message releases it. On
    // failure it still belongs to this function.
    if (Actor_SetLogic(actor, func, table) != 0) {
        inv_FreePickupTable(table);
        return 1;
    }
    // The table decided whether the pickup ticks.
    if (!on)
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
    Actor_AddFlags(actor, ACTOR_AUTO_VELOCITY | extraFlags);
    return 0;
}

// Free, tick, save and restore of the table-carrying members; -1 for other codes.
int32_t pickup_Common(int32_t argc, intptr_t* argv, Actor* actor)
{
    // Valid only for logics that store a PickupTable in logicData; Inv_InstantGroundObject keeps a
    // different record there and handles these codes itself.
    auto* table = static_cast<PickupTable*>(actor->logicData);
    switch (argc > 1 ? argv[1] : 0) {
    case LOGIC_MSG_FREE:
        // The order matters: the table is released while its pointer is at hand, the logic is
        // detached, and the actor goes last because both earlier steps need it.
        if (table)
            inv_FreePickupTable(table);
        Actor_ClearLogic(actor);
        Actor_Delete(actor);
        return 0;
    case LOGIC_MSG_TICK:
        return table ? inv_PickupTick(actor, table) : 0;
    case LOGIC_MSG_SAVE:
        if (argc > 3 && table)
            return inv_SavePickupTable(reinterpret_cast<SaveTransferFunc>(argv[3]), table);
        return 0;
    case LOGIC_MSG_RESTORE: {
        if (argc < 4)
            return 1;
        PickupTable* restored = nullptr;
        if (inv_RestorePickupTable(reinterpret_cast<SaveTransferFunc>(argv[3]), &restored) != 0)
            return 1;
        // Set only after the whole table has been read, so a bad stream leaves logicData as it
        // was.
        actor->logicData = restored;
        return 0;
    }
    default:
        // Callers turn this negative value into 0, so a code nobody handles counts as success.
        return -1;
    }
}

// The touch of the star and the cloak.
void pickup_PowerUp(Actor* actor, PickupTable* table, PlayerRecord* toucher, bool star)
{
    // Only the machine whose own player did the touching starts the power-up.
    if (!toucher || toucher != pickup_Local() || !table)
        return;
    // The entries serve only for their messages here; their items are not put into the inventory.
    for (int32_t i = 0; i < table->count; ++i)
        if (table->entries[i].item[0] && table->entries[i].message >= 0)
            pickup_Show(table->entries[i].message, 0, 0);
    // One object found, whatever the table holds, matching the 1 that Inv_FindableCount gives for
    // these two logics.
    pickup_Stat(6, 1);
    if (star)
        Player_StartStar();
    else
        Player_StartCloak();
    // Must come before pickup_FreeSelf, which unregisters the table's sound and frees the table.
    inv_PlayLocal(table->pickupSound ? table->pickupSound : pickup_DefaultSound());
    pickup_FreeSelf(actor);
}

bool pickup_Permission(int32_t argc, intptr_t* argv, int32_t (*self)(int32_t, intptr_t*));

// The logic of the star and the cloak: a table like a ground pickup's, a
// touch that starts the power-up.
int32_t pickup_PowerUpLogic(int32_t argc, intptr_t* argv, bool star)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (argv[1] == LOGIC_MSG_CREATE)
        return argc > 2 ? pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), 0) : 1;
    // The public entry point is passed as self, so a granted touch comes back through this same
    // function with the right star value.
    if (pickup_Permission(argc, argv, star ? Inv_GSheriffStar : Inv_GVanishingCream))
        return 0;
    if (pickup_IsTouch(int32_t(argv[1]))) {
        pickup_PowerUp(actor, static_cast<PickupTable*>(actor->logicData), pickup_Toucher(argc, argv), star);
        return 0;
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

// The network permission of the ordinary pickups: on the host (132) a touch
// asked for by a client whose claim on the pickup holds is granted back to
// it; on the client (133) the granted code is handled as if it had come
// directly, as the local player's touch. true when the code was one of them.
bool pickup_Permission(int32_t argc, intptr_t* argv, int32_t (*self)(int32_t, intptr_t*))
{
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (argv[1] == LOGIC_MSG_ASK_PERMISSION) {
        // The client number is the low byte of argv[2], so 0x103 means client 3. A refused claim
        // sends nothing back, yet the message still counts as handled.
        if (argc > 3 && pickup_IsTouch(int32_t(argv[3])) && Actor_Claim(uint32_t(argv[2]) & 255, actor) == 0) {
            // The asked code travels along in argv[3], so the client knows which touch to carry
            // out.
            intptr_t grant[4] = {argv[0], LOGIC_MSG_PERMISSION_GRANTED, argv[2], argv[3]};
            Dbm_GrantLogicPermission(4, grant);
        }
        return true;
    }
    if (argv[1] == LOGIC_MSG_PERMISSION_GRANTED) {
        if (argc > 3) {
            // The asked code moves into the code position and the local player becomes the
            // toucher: {actor, granted, client, 103} turns into {actor, 103, 0, local player}.
            // Four words are needed because pickup_Toucher reads argv[3].
            intptr_t words[4] = {argv[0], argv[3], 0, reinterpret_cast<intptr_t>(pickup_Local())};
            self(4, words);
        }
        return true;
    }
    return false;
}

// ---- Team-game objects ----
// The flags, bases, ball, document and safe exist only in their game class
// and only while the critical state creates them (the safe, which the
// critical state does not list, only in its class). A take or a return is
// the host's: a client's touch asks the host's copy of the logic, the host
// changes the critical state and posts it, and its application makes and
// removes the objects on every machine.
enum TeamKind { TEAM_RED_FLAG, TEAM_BLUE_FLAG, TEAM_BALL, TEAM_DOCUMENT, TEAM_RED_BASE, TEAM_BLUE_BASE, TEAM_SAFE };

// What pickup_Team checks before it lets an object be created.
struct TeamRule {
    int32_t gameClass;
    uint32_t slot;               // its CRITICAL_* bit while being created; 0: not listed
};
// Indexed directly by TeamKind, so the rows must stay in the order of that enum. TEAM_DOCUMENT is
// 3, for example, and picks {4, CRITICAL_DOCUMENT}.
constexpr TeamRule kTeamRules[] = {
    {1, CRITICAL_RED_FLAG}, {1, CRITICAL_BLUE_FLAG}, {3, CRITICAL_BALL}, {4, CRITICAL_DOCUMENT},
    {1, CRITICAL_RED_BASE}, {1, CRITICAL_BLUE_BASE}, {4, 0},
};

bool pickup_IsHost(void)
{
    // Both 0 and 1 count as the host, which then acts as client 1 in claims and takes.
    int32_t own = Router_GetOwnClientID();
    return own == 1 || own == 0;
}


// The player actor of a client: the host's own player for client 1.
Actor* pickup_ClientActor(uint32_t client)
{
    // Client 1 is looked up in the local player record first; the router's record is used for
    // other clients, or when that actor is not valid.
    PlayerRecord* local = pickup_Local();
    if (client == 1 && local && Actor_IsValid(local->pActor))
        return local->pActor;
    ClientRecord* record = Router_GetClient(client);
    auto* actor = record ? static_cast<Actor*>(record->pActor) : nullptr;
    return Actor_IsValid(actor) ? actor : nullptr;
}

// The slot of the critical state that lists the object.
Actor** pickup_TeamSlot(CriticalState* s, TeamKind kind)
{
    // Gives the address of the slot rather than its content, so that pickup_TeamTake can also
    // clear it. The safe has no slot and yields null.
    switch (kind) {
    case TEAM_RED_FLAG: return &s->pRedFlag;
    case TEAM_BLUE_FLAG: return &s->pBlueFlag;
    case TEAM_BALL: return &s->pBall;
    case TEAM_DOCUMENT: return &s->pDocument;
    case TEAM_RED_BASE: return &s->pRedBase;
    case TEAM_BLUE_BASE: return &s->pBlueBase;
    default: return nullptr;
    }
}

// The host's take (or return) of a flag, the ball or the document by a client.
void pickup_TeamTake(Actor* actor, TeamKind kind, uint32_t client)
{
    // Runs on the host only, as pickup_Team sees to. It changes the critical state first and posts
    // it at the end, so the other machines learn of the take from the posted state.
    CriticalState* s = Server_GetCriticalState();
    Actor** listed = pickup_TeamSlot(s, kind);
    // The actor must be the one listed now. After a take the slot is null, so a late request for
    // the same object stops here before it makes a claim.
    if (!listed || *listed != actor || Actor_Claim(client, actor) != 0)
        return;
    Actor* player = pickup_ClientActor(client);
    if (!player)
        return;
    // Only the team bits decide what happens to a flag; the ball and the document go to a player
    // of any team.
    const uint32_t team = player->logicClass & LC_TEAM_MASK;
    if (kind == TEAM_RED_FLAG || kind == TEAM_BLUE_FLAG) {
        // Example: client 3 of the blue team touches the red flag, so pRedFlag becomes null,
        // redHolder becomes 3 and the actor is freed. Any player not on the opposing team takes
        // the other branch, which moves the flag to its base.
        const bool red = kind == TEAM_RED_FLAG;
        // The other team takes a flag; its own team sends it home.
        if (team == (red ? LC_BLUE_TEAM : LC_RED_TEAM)) {
            *listed = nullptr;
            (red ? s->redHolder : s->blueHolder) = client;
            // The slot was cleared first, so the posted state never lists a deleted actor.
            pickup_FreeSelf(actor);
        } else if (Actor* base = red ? s->pRedBase : s->pBlueBase) {
            // The flag keeps its actor and its slot, and only its position changes. Without a
            // valid base that lies in a sector it stays where it is.
            if (Actor_IsValid(base) && base->pSector)
                Actor_SetPosition(actor, base->pos[0], base->pos[1], base->pos[2], base->pSector);
        }
    } else {
        *listed = nullptr;
        // The ball's carrier is recorded by client number, the document's by a bit on the player
        // actor, which pickup_TeamGoal tests at the safe.
        if (kind == TEAM_BALL)
            s->ballHolder = client;
        else
            player->logicClass |= LC_HAS_DOCUMENT;   // the critical state has no document carrier
        pickup_FreeSelf(actor);
    }
    // Reached for a flag sent home as well as for a take, but not when the slot, the claim or the
    // player was refused above.
    Server_PostCritical();
}

// A base or the safe touched by the local player: the capture that wins.
void pickup_TeamGoal(TeamKind kind, PlayerRecord* toucher)
{
    // Each machine judges only its own player, so one capture is not requested by several
    // machines.
    if (!toucher || toucher != pickup_Local() || !Actor_IsValid(toucher->pActor))
        return;
    Actor* player = toucher->pActor;
    const uint32_t team = player->logicClass & LC_TEAM_MASK;
    if (kind == TEAM_SAFE) {
        // Only the red team can win at the safe, and only while carrying the document. The
        // argument names the winner: 1 is red, 2 is blue, as for the bases below.
        if (team == LC_RED_TEAM && (player->logicClass & LC_HAS_DOCUMENT))
            Server_RequestWonLevel(1);
        return;
    }
    const bool red = kind == TEAM_RED_BASE;
    // A capture needs a player at the base of their own team who carries the other team's flag.
    if (team != (red ? LC_RED_TEAM : LC_BLUE_TEAM) ||
        !(player->logicClass & (red ? LC_HAS_BLUE_FLAG : LC_HAS_RED_FLAG)))
        return;
    // The machine's own copy is read here, not the server's state, because this also runs on
    // clients.
    const CriticalState* s = Dbm_GetCriticalCopy();
    Actor* flag = red ? s->pRedFlag : s->pBlueFlag;
    Actor* base = red ? s->pRedBase : s->pBlueBase;
    // A flag that has been taken is no longer listed, so a team cannot capture while its own flag
    // is being carried.
    if (!Actor_IsValid(flag) || !Actor_IsValid(base))
        return;
    // The team's own flag must stand at its base.
    const float dx = flag->pos[0] - base->pos[0], dy = flag->pos[1] - base->pos[1], dz = flag->pos[2] - base->pos[2];
    // Radii are taken without their sign, and the distance is compared squared to avoid a root.
    // Radii 2 and -3 give a reach of 5: a flag 4 away passes with 16 < 25, one exactly 5 away does
    // not.
    const float reach = std::fabs(flag->radius) + std::fabs(base->radius);
    if (dx * dx + dy * dy + dz * dz < reach * reach)
        Server_RequestWonLevel(red ? 1 : 2);
}

// One handler for all seven team objects. Goals (the bases and the safe) only check for a win and
// are never taken; the others go through pickup_TeamTake, directly on the host or by a request
// from a client. Free, tick, save and restore fall through to pickup_Common.
int32_t pickup_Team(int32_t argc, intptr_t* argv, TeamKind kind)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 1;
    const TeamRule& rule = kTeamRules[kind];
    const bool goal = kind == TEAM_RED_BASE || kind == TEAM_BLUE_BASE || kind == TEAM_SAFE;
    int32_t code = int32_t(argv[1]);
    if (code == LOGIC_MSG_CREATE) {
        if (pickup_GameClass() != rule.gameClass || argc < 3)
            return 1;
        // Outside the moment when the critical state is creating this object, its bit is clear and
        // creation fails. The safe's slot is 0, so it skips this test.
        if (rule.slot && !(Dbm_GetCriticalCopy()->creating & rule.slot))
            return 1;
        if (pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), ACTOR_CRITICAL_ITEM) != 0)
            return 1;
        // The bases stand on their floor.
        if ((kind == TEAM_RED_BASE || kind == TEAM_BLUE_BASE) && actor->pSector)
            Actor_SetPosition(actor, actor->pos[0], Sector_FloorAt(actor->pSector, actor->pos[0], actor->pos[2]),
                              actor->pos[2], actor->pSector);
        return 0;
    }
    auto* table = static_cast<PickupTable*>(actor->logicData);
    if (goal) {
        // There is no return after the goal check. The actor still exists, and pickup_Common
        // answers -1 for a touch code, which ends as 0.
        if (pickup_IsTouch(code))
            pickup_TeamGoal(kind, pickup_Toucher(argc, argv));
        if (code == LOGIC_MSG_ASK_PERMISSION || code == LOGIC_MSG_PERMISSION_GRANTED)
            return 0;
    } else if (pickup_IsTouch(code)) {
        PlayerRecord* toucher = pickup_Toucher(argc, argv);
        // A dropped object that is not ready yet ignores touches, and so do the touches of players
        // who are not local to this machine.
        if (!table || !table->ready || !toucher || toucher != pickup_Local())
            return 0;
        if (pickup_IsHost()) {
            pickup_TeamTake(actor, kind, 1);
        } else {
            // The client changes nothing itself: it sends the actor and the touch code and waits
            // for the host's critical state.
            intptr_t ask[2] = {reinterpret_cast<intptr_t>(actor), code};
            Dbm_AskLogicPermission(2, ask);
        }
        return 0;
    } else if (code == LOGIC_MSG_ASK_PERMISSION) {
        // On the host: argv[2] the asking client, argv[3] the asked code.
        if (argc > 3 && pickup_IsHost() && table && table->ready && pickup_IsTouch(int32_t(argv[3])))
            pickup_TeamTake(actor, kind, uint32_t(argv[2]) & 255);
        return 0;
    } else if (code == LOGIC_MSG_PERMISSION_GRANTED) {
        return 0;   // the host's critical state does the rest
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

}  // namespace

// ---- The table ---------------------------------------------------------------------------------------------

int inv_ReadPickupTable(MHANDLE item, Actor* actor, PickupTable** out)
{
    *out = nullptr;
    int32_t n = 0;
    char text[ITEM_LINE];
    // Without PICKUP_COUNT a lone PICKUP key means one entry, and no key at all means an empty
    // table. Such a table is still built; touching it shows message 18 in inv_GrantPickup.
    if (Item_GetDataInt(item, "PICKUP_COUNT", &n) != 0)
        n = Item_GetDataStr(item, "PICKUP", text, sizeof text) == 0 ? 1 : 0;
    if (n < 0)
        n = 0;
    // The same limit is enforced on restore, so a table built here with more entries could be
    // saved but not loaded.
    if (n > PICKUP_MAX_ENTRIES)
        n = PICKUP_MAX_ENTRIES;
    PickupTable* table = pickup_Alloc(n);
    if (!table)
        return 1;
    int32_t flags = 0;
    Item_GetDataInt(item, "FLAGS", &flags);
    // Only the low 16 bits are kept; bit 0 is the one pickup_CountsAsFound tests.
    table->flags = int16_t(flags);
    uint32_t difficulty = Pickup_hooks.difficulty ? Pickup_hooks.difficulty() : 0x200000;
    int32_t type = pickup_GameType();
    for (int32_t i = 0; i < n; ++i) {
        // The first entry uses the bare key names and later ones append their index, so a count of
        // 3 reads PICKUP, PICKUP1 and PICKUP2.
        char key[4][24];
        if (i == 0) {
            snprintf(key[0], sizeof key[0], "PICKUP");
            snprintf(key[1], sizeof key[1], "COUNT");
            snprintf(key[2], sizeof key[2], "SLOT");
            snprintf(key[3], sizeof key[3], "PICKUP_MSG");
        } else {
            snprintf(key[0], sizeof key[0], "PICKUP%d", int(i));
            snprintf(key[1], sizeof key[1], "COUNT%d", int(i));
            snprintf(key[2], sizeof key[2], "SLOT%d", int(i));
            snprintf(key[3], sizeof key[3], "PICKUP_MSG%d", int(i));
        }
        PickupEntry& e = table->entries[i];
        // Set before the skip below, because the zeroed table would otherwise hold message 0,
        // which counts as a real message.
        e.message = -1;
        // An entry whose item key is missing stays empty: it gives nothing.
        if (Item_GetDataStr(item, key[0], text, sizeof text) != 0 || !text[0])
            continue;
        snprintf(e.item, sizeof e.item, "%.32s", text);
        int32_t v = 0;
        // A missing count and a count of 0 both become 1. A negative count is kept, and
        // inv_GrantPickup passes over such an entry.
        e.count = int16_t(Item_GetDataInt(item, key[1], &v) == 0 && v != 0 ? v : 1);
        // Integer halving with a floor of 1: 5 becomes 2, and 1 stays 1. Without the floor a
        // single icart would drop to 0 and never be granted.
        if (type != 4 && type != 5 && type != 6 && difficulty == 0x200000 && strcasecmp(e.item, "icart") == 0)
            e.count = int16_t(e.count / 2 < 1 ? 1 : e.count / 2);
        // v still holds the count just read, so it is cleared to make a missing SLOT key mean slot
        // 0.
        v = 0;
        Item_GetDataInt(item, key[2], &v);
        e.slot = int16_t(v);
        e.message = int16_t(Item_GetDataInt(item, key[3], &v) == 0 ? v : -1);
    }
    // Entries skipped for a missing item are included, so loops over the table must test item[0].
    table->count = int16_t(n);
    // With no sound named, or one that fails to register, pickupSound stays null and the default
    // pickup sound is played instead.
    if (Item_GetDataStr(item, "PICKUP_SOUND", text, sizeof text) == 0 && text[0]) {
        char file[ITEM_LINE + 8];
        snprintf(file, sizeof file, "%.200s.wav", text);
        table->pickupSound = Sound_RegisterDigi(file, SOUND_RESOURCE_TYPE, 0);
        if (table->pickupSound)
            Sound_SetDigiFlags(table->pickupSound, 0x40);
    }
    Actor* local = Player_GetCurrent() ? Player_GetCurrent()->pActor : nullptr;
    // Reads as (drop mode and a local player) ? 0 : 1. With no local player there is nobody to
    // step away, so the pickup is ready at once.
    table->ready = Inv_GetDropMode() && local ? 0 : 1;
    // A null actor is allowed: the table is built and no actor is marked. LOGIC_ON is set only
    // while waiting, since ticks serve only to watch for readiness.
    if (actor) {
        actor->logicClass |= LC_ITEM;
        if (table->ready)
            Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
        else
            Actor_AddFlags(actor, ACTOR_LOGIC_ON);
    }
    *out = table;
    return 0;
}

void inv_FreePickupTable(PickupTable* table)
{
    if (!table)
        return;
    // The sound goes first, because its pointer lives in the block freed next.
    if (table->pickupSound)
        Sound_UnregisterDigi(table->pickupSound);
    pickup_Phs()->memFree(table);
}

int32_t inv_PickupTick(Actor* actor, PickupTable* table)
{
    // The tick of a dropped pickup, which keeps the player who dropped it from taking it straight
    // back. Without a local player it goes on waiting.
    Actor* local = Player_GetCurrent() ? Player_GetCurrent()->pActor : nullptr;
    // The distance is the sum of the offsets along axes 0 and 2, with height ignored, and must
    // exceed 10: offsets 6 and 5 make it ready, 6 and 4 do not. Once set, ready is not tested
    // again.
    if (!table->ready && local)
        table->ready = std::fabs(local->pos[0] - actor->pos[0]) + std::fabs(local->pos[2] - actor->pos[2]) > 10.0f;
    // A ready pickup has nothing left to watch, so its ticking is switched off.
    if (table->ready)
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
    return 0;
}

int inv_GrantPickup(PlayerRecord* toucher, PickupTable* table, int)
{
    // Does nothing for other players or for a dropped pickup still waiting. The result decides the
    // pickup's fate: Inv_GroundObject removes it after a 1 and leaves it lying after a 0, so one
    // accepted entry uses up the whole pickup.
    if (!toucher || toucher != pickup_Local() || !table || !table->ready)
        return 0;
    bool anything = false;
    int32_t type = pickup_GameType();
    for (int32_t i = 0; i < table->count; ++i) {
        const PickupEntry& e = table->entries[i];
        if (!e.item[0] || e.count <= 0)
            continue;
        bool taken = false;
        bool reloadSlot = false;
        // Slot 0 means not found, so it is never treated as a real slot below.
        int32_t slot = Player_FindItem(toucher, e.item);
        uint32_t itemClass = 0;
        if (!slot) {
            // A new item. The entry's slot is passed as the wanted one, but the returned slot is
            // used; 0 means it did not fit and the entry is not taken.
            slot = Player_PickupItem(toucher, e.item, e.slot);
            if (slot) {
                MHANDLE h = toucher->slots[slot];
                if (InvItem* item = Inv_LockItem(h)) {
                    // The count is set, not added, and capped: 30 offered with a maximum of 24
                    // gives 24.
                    item->count = e.count < item->maxCount ? e.count : item->maxCount;
                    itemClass = item->itemClass;
                    Inv_UnlockItem(h);
                }
                taken = true;
                // Only newly added items in slots below 10 are reloaded; topping up an owned item
                // does not trigger it.
                reloadSlot = slot < 10;
            }
        } else {
            MHANDLE h = toucher->slots[slot];
            if (InvItem* item = Inv_LockItem(h)) {
                itemClass = item->itemClass;
                if (item->itemClass == INV_CLASS_ARMR) {
                    // Armor is replaced by a better value, never summed: with 50 held, a pickup of
                    // 30 is left alone and one of 80 raises it to 80, up to the maximum.
                    if (e.count > item->count) {
                        item->count = e.count < item->maxCount ? e.count : item->maxCount;
                        taken = true;
                    }
                } else if (item->count < item->maxCount) {
                    // Other items add up to the maximum and the excess is lost: 20 held plus 10
                    // with a maximum of 24 gives 24. An item already full is not taken.
                    int32_t c = item->count + e.count;
                    item->count = c < item->maxCount ? c : item->maxCount;
                    taken = true;
                }
                Inv_UnlockItem(h);
            }
            // In game types 4 and 5 an owned item in a slot below 10 counts as taken even when it
            // is full, so the touch still uses up the pickup.
            if ((type == 4 || type == 5) && slot < 10)
                taken = true;
        }
        if (taken && slot)
            Inv_TraceSlot(toucher, slot);
        if (taken && slot) {
            // Each entry taken counts as one object whatever its count. A GSAK entry therefore
            // adds 1 to word 6 and 5 to word 12.
            if (pickup_CountsAsFound(table->flags, itemClass)) {
                pickup_Stat(6, 1);
                if (itemClass == InvClass("GBAR"))
                    pickup_Stat(12, 1);
                else if (itemClass == InvClass("GSAK"))
                    pickup_Stat(12, 5);
            }
            // The message carries the count from the table, even when the maximum let in less.
            if (e.message >= 0)
                pickup_Show(e.message, e.count, 1);
        }
        if (reloadSlot && Player_hooks.weaponReload)
            Player_hooks.weaponReload(toucher->slots[slot], 0);
        anything = anything || taken;
    }
    // One sound per touch, however many entries were taken. It plays here because the caller frees
    // the table, and its sound, after a 1.
    if (anything)
        inv_PlayLocal(table->pickupSound ? table->pickupSound : pickup_DefaultSound());
    if (table->count == 0)
        pickup_Show(18, 0, 0);
    return anything ? 1 : 0;
}

// ---- Save stream -------------------------------------------------------------------------------------------

namespace {

int pickup_T16(SaveTransferFunc t, int16_t* v)
{
    // Works in both directions: the value is encoded, handed to the transfer and decoded again.
    // When saving it comes back unchanged; when restoring the transfer has replaced the two bytes.
    uint8_t b[2];
    ByteOrder_PutU16(b, uint16_t(*v));
    int r = t(b, 2);
    *v = int16_t(ByteOrder_GetU16(b));
    return r;
}

}  // namespace

int inv_SavePickupTable(SaveTransferFunc transfer, PickupTable* table)
{
    // The stream holds count, sound, flags, then for each entry a length byte, the name without
    // its NUL, count, message and slot. inv_RestorePickupTable reads the same order, so both must
    // change together. The ready state is not written.
    int r = pickup_T16(transfer, &table->count);
    r |= Sound_SaveDigiRef(transfer, table->pickupSound);
    r |= pickup_T16(transfer, &table->flags);
    for (int32_t i = 0; i < table->count; ++i) {
        PickupEntry& e = table->entries[i];
        // At most 33, so the length always fits its single byte. An empty entry is written with
        // length 0.
        uint8_t length = uint8_t(strnlen(e.item, PICKUP_ITEM_NAME - 1));
        r |= transfer(&length, 1);
        r |= transfer(e.item, length);
        r |= pickup_T16(transfer, &e.count);
        r |= pickup_T16(transfer, &e.message);
        r |= pickup_T16(transfer, &e.slot);
    }
    return r ? 1 : 0;
}

int inv_RestorePickupTable(SaveTransferFunc transfer, PickupTable** out)
{
    *out = nullptr;
    int16_t count = 0;
    // The count is checked before it sizes the allocation and drives the loop, so only 0 to 64
    // gets through.
    if (pickup_T16(transfer, &count) || count < 0 || count > PICKUP_MAX_ENTRIES)
        return 1;
    PickupTable* table = pickup_Alloc(count);
    if (!table)
        return 1;
    table->count = count;
    // The stream carries no ready state, so a restored pickup can be taken at once.
    table->ready = 1;
    int r = Sound_RestoreDigiRef(transfer, &table->pickupSound);
    r |= pickup_T16(transfer, &table->flags);
    // Stops after the first entry that fails, since nothing after it could be read in step.
    for (int32_t i = 0; i < count && !r; ++i) {
        PickupEntry& e = table->entries[i];
        uint8_t length = 0;
        r |= transfer(&length, 1);
        // A length byte reaches 255 at most, so the name and the NUL written at buffer[length]
        // always fit. The copy into the entry then keeps 32 characters.
        char buffer[256];
        r |= transfer(buffer, length);
        buffer[length] = 0;
        snprintf(e.item, sizeof e.item, "%.32s", buffer);
        r |= pickup_T16(transfer, &e.count);
        r |= pickup_T16(transfer, &e.message);
        r |= pickup_T16(transfer, &e.slot);
        // Negative counts are refused as a bad stream. Zero must pass, because empty entries are
        // saved with it.
        if (e.count < 0)
            r = 1;
    }
    if (r) {
        // Also gives back the sound reference if it was already restored; *out stays null.
        inv_FreePickupTable(table);
        return 1;
    }
    *out = table;
    return 0;
}

// ---- The ground logics -------------------------------------------------------------------------------------

int32_t Inv_GroundObject(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 1;
    int32_t code = int32_t(argv[1]);
    // Creation is handled before anything reads logicData, which holds no table until
    // pickup_Create has succeeded.
    if (code == LOGIC_MSG_CREATE)
        return argc > 2 ? pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), 0) : 1;
    if (pickup_Permission(argc, argv, Inv_GroundObject))
        return 0;
    if (pickup_IsTouch(code)) {
        auto* table = static_cast<PickupTable*>(actor->logicData);
        // The host claims the pickup as client 1 before taking it, so a pickup already claimed by
        // a client is left alone.
        if (pickup_IsHost() && Actor_Claim(1, actor) != 0)
            return 0;
        // Kept in the world when nothing was taken, for example when the player is already full.
        if (inv_GrantPickup(pickup_Toucher(argc, argv), table, 1))
            pickup_FreeSelf(actor);
        return 0;
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

int32_t Inv_InstantGroundObject(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 1;
    // This logic keeps an InstantPickup instead of a table, so it cannot share pickup_Common and
    // handles every code itself. It adds nothing to the objects found, and Inv_FindableCount gives
    // 0 for it.
    auto* record = static_cast<InstantPickup*>(actor->logicData);
    if (pickup_Permission(argc, argv, Inv_InstantGroundObject))
        return 0;
    switch (argv[1]) {
    case LOGIC_MSG_CREATE: {
        auto item = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
        if (inv_LoadCostume(actor, item) != 0)
            return 1;
        auto* r = static_cast<InstantPickup*>(pickup_Phs()->memAlloc(sizeof(InstantPickup)));
        if (!r)
            return 1;
        memset(r, 0, sizeof *r);
        char text[ITEM_LINE];
        if (Item_GetDataStr(item, "PICKUP_SOUND", text, sizeof text) == 0 && text[0]) {
            char file[ITEM_LINE + 8];
            snprintf(file, sizeof file, "%.200s.wav", text);
            r->sound = Sound_RegisterDigi(file, SOUND_RESOURCE_TYPE, 0);
            if (r->sound)
                Sound_SetDigiFlags(r->sound, 0x40);
        }
        int32_t v = 0;
        // FLAGS stands in for a missing HEALTH_B; with neither key the health is 0. The value is
        // in tenths and kept in one byte, so 25 restores 2.5 points.
        if (Item_GetDataInt(item, "HEALTH_B", &v) != 0)
            Item_GetDataInt(item, "FLAGS", &v);
        r->health = uint8_t(v);
        r->message = Item_GetDataInt(item, "PICKUP_MSG", &v) == 0 ? v : -1;
        char func[ITEM_NAME_MAX + 1];
        auto* block = static_cast<ItemBlock*>(pickup_Phs()->handleLock(item));
        snprintf(func, sizeof func, "%s", block->func);
        pickup_Phs()->handleUnlock(item);
        if (Actor_SetLogic(actor, func, r) != 0) {
            pickup_Phs()->memFree(r);
            return 1;
        }
        // There is no tick case here and no waiting state, so the logic never needs to run on its
        // own.
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
        // Assigned outright, replacing any other class bits, whereas inv_ReadPickupTable only adds
        // LC_ITEM.
        actor->logicClass = LC_ITEM;
        Actor_AddFlags(actor, ACTOR_AUTO_VELOCITY);
        return 0;
    }
    case LOGIC_MSG_TOUCH:
    case 103: {
        PlayerRecord* toucher = pickup_Toucher(argc, argv);
        if (!record || !toucher || toucher != pickup_Local())
            return 0;
        // Not taken at full health: it stays in the world.
        if (toucher->health >= 10.0f)
            return 0;
        if (toucher->pActor)
            Player_AddHealth(toucher->pActor, float(record->health) * 0.1f);
        // The sound and the message both come from the record, so they must be used before
        // pickup_FreeSelf releases it.
        inv_PlayLocal(record->sound ? record->sound : pickup_DefaultSound());
        if (record->message >= 0)
            pickup_Show(record->message, 0, 0);
        pickup_FreeSelf(actor);
        return 0;
    }
    case LOGIC_MSG_FREE:
        if (record) {
            if (record->sound)
                Sound_UnregisterDigi(record->sound);
            pickup_Phs()->memFree(record);
        }
        Actor_ClearLogic(actor);
        Actor_Delete(actor);
        return 0;
    case LOGIC_MSG_SAVE:
    case LOGIC_MSG_RESTORE: {
        if (argc < 4)
            return 1;
        auto transfer = reinterpret_cast<SaveTransferFunc>(argv[3]);
        if (argv[1] == LOGIC_MSG_SAVE) {
            if (!record)
                return 1;
            // Sent as an unsigned word: -1, no message, becomes 0xFFFFFFFF and converts back to -1
            // on restore.
            uint32_t message = uint32_t(record->message);
            int r = Sound_SaveDigiRef(transfer, record->sound) | transfer(&record->health, 1) |
                    ModuleLife_TransferDword(transfer, &message);
            return r ? 1 : 0;
        }
        auto* r = static_cast<InstantPickup*>(pickup_Phs()->memAlloc(sizeof(InstantPickup)));
        if (!r)
            return 1;
        memset(r, 0, sizeof *r);
        uint32_t message = 0;
        if (Sound_RestoreDigiRef(transfer, &r->sound) | transfer(&r->health, 1) |
            ModuleLife_TransferDword(transfer, &message)) {
            pickup_Phs()->memFree(r);
            return 1;
        }
        r->message = int32_t(message);
        actor->logicData = r;
        return 0;
    }
    default:
        return 0;
    }
}

// These wrappers must stay separate functions: pickup_TableLogic and Inv_FindableCount tell the
// pickups apart by function address.
int32_t Inv_GSheriffStar(int32_t argc, intptr_t* argv) { return pickup_PowerUpLogic(argc, argv, true); }
int32_t Inv_GVanishingCream(int32_t argc, intptr_t* argv) { return pickup_PowerUpLogic(argc, argv, false); }

// Each team wrapper only supplies its TeamKind, which selects the row of kTeamRules and the slot
// in the critical state.
int32_t Inv_GRFlagObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_RED_FLAG); }
int32_t Inv_GBFlagObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_BLUE_FLAG); }
int32_t Inv_GBallObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_BALL); }
int32_t Inv_GDocObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_DOCUMENT); }
int32_t Inv_GRFlagBaseObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_RED_BASE); }
int32_t Inv_GBFlagBaseObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_BLUE_BASE); }
int32_t Inv_GSafeObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, TEAM_SAFE); }

namespace {

// The pickup's logic when it is one that keeps a PickupTable as its data, else 0.
LogicFunc pickup_TableLogic(const Actor* pickup)
{
    // Callers cast logicData to PickupTable on the strength of this list, so a logic belongs here
    // only if it stores one. Inv_InstantGroundObject is left out because its data is an
    // InstantPickup.
    static const LogicFunc withTable[] = {Inv_GroundObject,     Inv_GSheriffStar,     Inv_GVanishingCream,
                                          Inv_GRFlagObject,     Inv_GBFlagObject,     Inv_GBallObject,
                                          Inv_GDocObject,       Inv_GRFlagBaseObject, Inv_GBFlagBaseObject,
                                          Inv_GSafeObject};
    if (!Actor_IsValid(pickup) || !pickup->logicData)
        return nullptr;
    // The actor keeps its logic as a name, so it is resolved to an address before comparing; an
    // unknown name gives null and matches nothing.
    const Symbol* symbol = CmmEng_FindSymbol(pickup->logicFunc);
    const auto logic = symbol ? reinterpret_cast<LogicFunc>(symbol->value) : nullptr;
    for (LogicFunc f : withTable)
        if (logic && f == logic)
            return logic;
    return nullptr;
}

}  // namespace

int32_t Inv_FindableCount(const Actor* object)
{
    const LogicFunc logic = pickup_TableLogic(object);
    if (!logic)
        return 0;
    // The star and the cloak count once when taken, whatever their table says.
    if (logic == Inv_GSheriffStar || logic == Inv_GVanishingCream)
        return 1;
    // Team objects do carry a table but add nothing to the objects found.
    if (logic != Inv_GroundObject)
        return 0;
    const auto* table = static_cast<const PickupTable*>(object->logicData);
    int32_t n = 0;
    for (int32_t i = 0; i < table->count; ++i) {
        const PickupEntry& e = table->entries[i];
        // The same conditions inv_GrantPickup applies before it credits word 6: a named item, a
        // positive count and a class that counts.
        if (e.item[0] && e.count > 0 && pickup_CountsAsFound(table->flags, Inv_ItemClassOf(e.item)))
            ++n;
    }
    return n;
}

void Inv_CountLevelObject(const Actor* object)
{
    if (const int32_t n = Inv_FindableCount(object))
        pickup_Stat(7, n);
}

void Inv_AddToDroppedPickup(Actor* pickup, int32_t count)
{
    if (!pickup_TableLogic(pickup))
        return;
    auto* table = static_cast<PickupTable*>(pickup->logicData);
    if (table->count > 0) {
        // Summed in 32 bits and clamped to the 16-bit field: 32760 plus 20 stores 32767 instead of
        // wrapping to a negative count, which would never be granted.
        const int32_t sum = int32_t(table->entries[0].count) + count;
        table->entries[0].count = int16_t(sum > INT16_MAX ? INT16_MAX : sum < INT16_MIN ? INT16_MIN : sum);
    }
    // Set even when the table has no entries, so nothing in this pickup is credited as found when
    // it is taken.
    table->flags |= 1;
}
