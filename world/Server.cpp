/*
 * Runs the host's side of a multiplayer game: who holds the flags, the ball or the tag, where
 * players start, and how joins, captures and level ends are answered. The request functions post
 * messages to the server queue; Server_ProcessRequests takes records off it, hands them to
 * server_Handle by type, then runs server_Upkeep, which replaces lost items. The handlers share
 * the static state below. Server_SysOpen and an accepted game description both empty the start
 * list, so positions must be added after them, and the first start position found lets upkeep
 * begin.
 */
#include "world/Server.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Math.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/HostPrivate.h"
#include "world/Level.h"
#include "world/Sector.h"

static ModuleLife server_life = {"Server", nullptr, false, false};
static bool server_active;
static GameInfo server_info;
static CriticalState server_critical;
// Entries below server_startCount were added one by one. Entry 0 can also be written directly by
// MSG_SetStartPosition, which leaves the count alone, and game kinds 1 to 3 are answered from it
// without a look at the count.
static StartPosition server_starts[SERVER_START_POSITIONS];
static int server_startCount;
// Both bases are indexes into server_starts, -1 until server_PlaceBases has chosen. Whatever
// empties the start list must reset them too, or they would point at entries of the old list.
static int server_redBase = -1;
static int server_blueBase = -1;
static uint32_t server_startTime;
// Set once a start position has been found for a requester; server_Upkeep does nothing before
// that.
static bool server_started;
static uint32_t server_lastCapture;   // last capture or end request; 0 none
static uint32_t server_lastNewIt;     // 0 none
// When the timed half of server_Upkeep is next due; 0 makes it due at once.
static uint32_t server_nextCheck;
// Marks that a holder was already missing at an earlier check. The red mark also serves the ball
// and the tag, which works because one upkeep pass handles a single game class.
static bool server_redGrace;
static bool server_blueGrace;

static uint32_t server_CRandom(void) { return uint32_t(std::rand()); }
static void server_CSeed(uint32_t seed) { std::srand(seed); }
// Used to pick start positions, the red base and a random tagged player. server_ChooseBlueBase
// draws from Math_Random instead, so replacing this generator does not steer the blue base.
static uint32_t (*server_random)(void) = server_CRandom;
static void (*server_seed)(uint32_t) = server_CSeed;

static ModuleServices* server_Services(void) { return ModuleLife_Services(&server_life); }

void Server_SetRandom(uint32_t (*next)(void), void (*seed)(uint32_t))
{
    // The pair is switched together: without next both fall back to the C library, whatever seed
    // was passed. With next, seed may be null, and start requests then skip reseeding.
    server_random = next ? next : server_CRandom;
    server_seed = next ? seed : server_CSeed;
}

// Milliseconds since a remembered time, 0 when it was never set.
static bool server_Within(uint32_t since, uint32_t ms)
{
    // Zero stands for never, so the stamps are stored as 1 when the clock reads 0. The unsigned
    // difference stays right when the clock wraps: since 0xFFFFFFF0 and now 0x10 give 32 ms.
    return since != 0 && Host_Now() - since <= ms;
}

// ---- Life cycle ------------------------------------------------------------------------------

static int server_Pause(void) { return 0; }
static void server_Resume(void) {}

// The descriptor is optional: without one the module state is still initialised, but no entry
// points are handed out.
int Server_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&server_life, services, desc, Server_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Server_SysTerminate;
        desc->startup = Server_SysStartup;
        desc->shutdown = Server_SysShutdown;
        desc->save = Server_SysSave;
        desc->restore = Server_SysRestore;
        desc->pause = server_Pause;
        desc->resume = server_Resume;
    }
    return 0;
}

void Server_SysTerminate(void) { ModuleLife_Terminate(&server_life); }

int Server_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&server_life))
        return 1;
    server_active = false;
    // Once registered, the callback clears a deleted actor from the client records and critical
    // slots, which hold plain pointers.
    Actor_AddDeleteCallback(server_OnActorDelete);
    ModuleLife_Started(&server_life);
    return 0;
}

void Server_SysShutdown(void) { ModuleLife_Shutdown(&server_life); }

// Writes the header and then one byte for the active flag. Server_SysRestore reads them in the
// same order under the same tag, so a change here needs the matching change there.
int Server_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&server_life, transfer, ModuleTag("SvrB"), "Saving: Server System"))
        return 1;
    uint8_t active = server_active ? 1 : 0;
    if (transfer(&active, 1))
        return 1;
    ModuleLife_Success(&server_life);
    return 0;
}

int Server_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&server_life, transfer, ModuleTag("SvrB")))
        return 1;
    // Read into a local first, so that a failed transfer leaves server_active as it was.
    uint8_t active = 0;
    if (transfer(&active, 1)) {
        ModuleLife_Failed(&server_life);
        return 1;
    }
    server_active = active != 0;
    ModuleLife_Success(&server_life);
    return 0;
}

int Server_SysOpen(void)
{
    // The quiet window after a capture or a level's end is the ending
    // level's: the level opened next (a pushed one, or the game popped back
    // after it) may end at once.
    server_lastCapture = 0;
    // Positions and base indexes refer to one level and go together. The game description and
    // critical state are left alone here; Server_ResetGame clears those.
    std::memset(server_starts, 0, sizeof server_starts);
    server_startCount = 0;
    server_redBase = server_blueBase = -1;
    return 0;
}

int Server_SysClose(void) { return 0; }

// ---- Game state ------------------------------------------------------------------------------

void Server_ResetGame(void)
{
    // Clears the state of a whole game, timers and grace marks included, but not the start list or
    // the base indexes, which Server_SysOpen resets.
    server_info = GameInfo{};
    server_critical = CriticalState{};
    server_startTime = server_lastCapture = server_lastNewIt = server_nextCheck = 0;
    server_redGrace = server_blueGrace = false;
    server_started = false;
}

int Server_ResetGameInfo(void)
{
    // Lighter than Server_ResetGame: the start time, quiet windows, grace marks and started mark
    // survive.
    server_info = GameInfo{};
    server_critical = CriticalState{};
    return 0;
}

int Server_ClearGameInfo(GameInfo* info)
{
    if (info)
        *info = GameInfo{};
    return 0;
}

// This getter and the next return the live records, not copies, so a write through the pointer
// takes effect at once in the handlers and in upkeep.
GameInfo* Server_GetGameInfo(void) { return &server_info; }
CriticalState* Server_GetCriticalState(void) { return &server_critical; }
int Server_IsActive(void) { return server_active ? 1 : 0; }

int Server_Activate(const char*)
{
    server_active = true;
    return 0;
}

int Server_Deactivate(void)
{
    server_active = false;
    return 0;
}

uint32_t Server_GetGameStartTime(void) { return server_startTime; }

const StartPosition* Server_PickStartPosition(void)
{
    // An empty list must be caught here, since the modulo below would divide by zero.
    if (server_startCount <= 0)
        return nullptr;
    return &server_starts[server_random() % uint32_t(server_startCount)];
}

int Server_GetStartCount(void) { return server_startCount; }

const StartPosition* Server_GetStartPosition(int index)
{
    return index >= 0 && index < server_startCount ? &server_starts[index] : nullptr;
}

// Gives -1 for a team other than 1 or 2, and also for a real team whose base has not been chosen
// yet.
int Server_GetBaseIndex(int team) { return team == 1 ? server_redBase : team == 2 ? server_blueBase : -1; }

// ---- Requests ----------------------------------------------------------------------------------

// Posts a request to the host's class-2 queue with the requester's own
// class-0 address as target, to which answers go.
static int server_Post(NetMessage* m, bool targetIsSource, uint32_t flags)
{
    // The builders' result is passed in unchecked, so a null message is turned into the error
    // return 1 here.
    if (!m)
        return 1;
    NetMsg_SetSource(m->bytes, Host_OwnAddress(MSG_CLASS_SERVER));
    NetMsg_SetTarget(m->bytes, targetIsSource ? Host_OwnAddress(MSG_CLASS_SERVER) : Host_OwnAddress(0));
    NetMsg_Post(SERVER_ADDRESS, flags, m);
    return 0;
}

int Server_RequestEndLevel(void) { return server_Post(NetMsg_MakeDbmGeneric(MSG_RequestEndLevel), false, 0); }

// A team other than 1 or 2 becomes a plain end-level request, which the host accepts from its own
// client alone.
int Server_RequestWonLevel(int team)
{
    uint32_t type = team == 1 ? MSG_RequestRedWonLevel : team == 2 ? MSG_RequestBlueWonLevel : MSG_RequestEndLevel;
    return server_Post(NetMsg_MakeDbmGeneric(type), false, 0);
}

int Server_RequestGameInfo(void) { return server_Post(NetMsg_MakeDbmGeneric(MSG_RequestGameInfo), false, 0); }

int Server_SetGameInfo(const GameInfo* info)
{
    return info ? server_Post(NetMsg_MakeServerSetGameInfo(info), false, 0) : 1;
}

int Server_RequestStartPosition(uint8_t kind)
{
    return server_Post(NetMsg_MakeServerRequestStartPosition(kind), false, 0);
}

int Server_SetStartPosition(const StartPosition* position)
{
    return position ? server_Post(NetMsg_MakeServerSetStartPosition(position), false, 0) : 1;
}

int Server_AddStartPosition(const StartPosition* position)
{
    return position ? server_Post(NetMsg_MakeServerAddStartPosition(position), true, 0) : 1;
}

// The handler drops client 0 and ids above 254, so a random choice cannot be asked for this way;
// it takes a direct Server_PickNewIt(0) on the host.
int Server_RequestNewIt(uint32_t client)
{
    return server_Post(NetMsg_MakeServerRequestNewIt(client), true, MSG_RELIABLE);
}

// ---- Critical state ---------------------------------------------------------------------------

// Creates one of the critical actors with the creating mark set on the
// object database's copy while the creator runs.
static Actor* server_Create(const char* name, Sector* sector, const float pos[3], uint32_t slot)
{
    const HostHooks* h = HostHooks_Get();
    if (!h->createObject || !sector)
        return nullptr;
    // The mark goes on the object database's copy, not on server_critical, and has to be set
    // before the hook runs and taken off after it. A slot of 0 changes no bit, so such objects are
    // created unmarked.
    CriticalState* copy = Dbm_GetCriticalCopy();
    copy->creating |= slot;
    Actor* actor = h->createObject(name, sector, pos, 0, 0);
    copy->creating &= ~slot;
    return Actor_IsValid(actor) ? actor : nullptr;
}

static Actor* server_CreateAtActor(const char* name, Actor* at, uint32_t slot)
{
    if (!Actor_IsValid(at) || !at->pSector)
        return nullptr;
    return server_Create(name, at->pSector, at->pos, slot);
}

// Turns a start list index into a position and sector of the current level. An index out of range,
// including an unplaced base's -1, gives null.
static Actor* server_CreateAtStart(const char* name, int index, uint32_t slot)
{
    const StartPosition* s = Server_GetStartPosition(index);
    if (!s)
        return nullptr;
    float pos[3] = {s->x, s->y, s->z};
    return server_Create(name, Sector_FindByID(DB_GetLevel(), int32_t(s->sectorId)), pos, slot);
}

static void server_Entry(NetMsgCriticalEntry* e, Actor* actor)
{
    *e = NetMsgCriticalEntry{};
    // An invalid actor leaves the default entry in place, so the message keeps its fixed four
    // entries whether or not the items exist.
    if (!Actor_IsValid(actor))
        return;
    e->netId = actor->netId;
    std::memcpy(e->pos, actor->pos, sizeof e->pos);
    e->sector = actor->pSector ? uint32_t(actor->pSector->index) : 0;
}

// Sends the current holders and item positions to all clients and to this machine. The meaning of
// h1, h2 and the entries depends on the game class: class 1 fills both holders and four entries,
// class 2 just h1, class 3 h1 and the first entry. Call it after changing server_critical, or the
// clients keep the old picture.
void Server_PostCritical(void)
{
    int gameClass = Host_GameClass();
    NetMsgCriticalEntry entries[4] = {};
    uint32_t h1 = 0, h2 = 0;
    if (gameClass == 1) {
        h1 = server_critical.redHolder;
        h2 = server_critical.blueHolder;
        server_Entry(&entries[0], server_critical.pRedFlag);
        server_Entry(&entries[1], server_critical.pBlueFlag);
        server_Entry(&entries[2], server_critical.pRedBase);
        server_Entry(&entries[3], server_critical.pBlueBase);
    } else if (gameClass == 2) {
        h1 = server_critical.itClient;
    } else if (gameClass == 3) {
        h1 = server_critical.ballHolder;
        server_Entry(&entries[0], server_critical.pBall);
    }
    NetMessage* m = NetMsg_MakeServerCritical(uint32_t(gameClass), h1, h2, entries);
    NetMsg_SetDest(m->bytes, 0);
    NetMsg_SetTarget(m->bytes, 0);
    NetMsg_PostToSelfAndAll(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
}

// Takes away what the client carries and recreates it where its actor stands. Without an actor the
// holder is still cleared, but nothing is created or posted; the timed part of server_Upkeep then
// finds neither item nor holder and makes a new one at the base, or at a random start for the
// ball.
void Server_DropFlags(uint32_t client)
{
    Actor* actor = Host_PlayerActor(client);
    int gameClass = Host_GameClass();
    if (gameClass == 1) {
        // Zero means nobody holds the flag, so client 0 must not match an empty holder. Red and
        // blue are tested separately because one client may be recorded as holding both.
        if (client && server_critical.redHolder == client) {
            server_critical.redHolder = 0;
            if (actor) {
                if (Actor* flag = server_CreateAtActor("grflag", actor, CRITICAL_RED_FLAG))
                    server_critical.pRedFlag = flag;
                Server_PostCritical();
            }
        }
        if (client && server_critical.blueHolder == client) {
            server_critical.blueHolder = 0;
            if (actor) {
                if (Actor* flag = server_CreateAtActor("gbflag", actor, CRITICAL_BLUE_FLAG))
                    server_critical.pBlueFlag = flag;
                Server_PostCritical();
            }
        }
    } else if (gameClass == 3) {
        if (client && server_critical.ballHolder == client) {
            server_critical.ballHolder = 0;
            if (actor) {
                if (Actor* ball = server_CreateAtActor("gball", actor, CRITICAL_BALL))
                    server_critical.pBall = ball;
                Server_PostCritical();
            }
        }
    }
}

// Forgets a deleted actor wherever the host's tables point at it, so that no
// client record or critical slot is left holding a freed record.
static void server_ForgetActor(CriticalState* s, Actor* actor)
{
    Actor** slots[] = {&s->pBall, &s->pRedFlag, &s->pRedBase, &s->pBlueFlag, &s->pBlueBase, &s->pDocument};
    for (Actor** slot : slots)
        if (*slot == actor)
            *slot = nullptr;
}

void server_OnActorDelete(Actor* actor)
{
    // Several tables can point at the same actor, so the whole client range is walked, and both
    // the server's critical state and the object database's copy are cleaned. A pointer missed
    // here would dangle after the delete.
    for (uint32_t c = 0; c < 256; ++c) {
        ClientRecord* record = Router_GetClient(c);
        if (record && record->pActor == actor)
            record->pActor = nullptr;
    }
    server_ForgetActor(&server_critical, actor);
    server_ForgetActor(Dbm_GetCriticalCopy(), actor);
}

static bool server_IsPlaying(uint32_t client)
{
    // To be picked at random a client needs a network address and a valid actor outside the lobby;
    // client 0 and CLIENT_LEVEL never count as players.
    if (client == CLIENT_LEVEL || client == 0)
        return false;
    ClientRecord* c = Router_GetClient(client);
    Actor* a = c ? static_cast<Actor*>(c->pActor) : nullptr;
    return Host_ClientHasAddress(c) && Actor_IsValid(a) && !(a->logicClass & LC_IN_LOBBY);
}

// One of the level's game sounds (its item file's SND_REDWON, SND_BLUEWON,
// SND_TAGTRANS), when the level has it.
static void server_PlayLevelSound(intptr_t Level::*sound)
{
    const HostHooks* h = HostHooks_Get();
    Level* level = DB_GetLevel();
    // The caller names the Level field through a member pointer. A field of zero means the level
    // has no such sound, and nothing is played.
    if (level && level->*sound && h->playSoundAtActor)
        h->playSoundAtActor(reinterpret_cast<WorldSound>(level->*sound), nullptr, 64, 127, 0);
}

void Server_PickNewIt(uint32_t client)
{
    // Changing the tagged player is left to the host machine; elsewhere the call has no effect.
    if (Host_OwnClient() != CLIENT_HOST)
        return;
    if (client == 0) {
        // Client 0 asks for a random player. The loop covers ids 1 to 255, so the array cannot
        // overflow. With nobody playing, the function leaves the old state untouched and upkeep
        // may try again later.
        uint32_t playing[256];
        uint32_t count = 0;
        for (uint32_t c = 1; c < 256; ++c)
            if (server_IsPlaying(c))
                playing[count++] = c;
        if (!count)
            return;
        client = playing[server_random() % count];
    }
    Dbm_PostScores();
    server_critical.itClient = client;
    Server_PostCritical();
    // Puts off the next timed check, so the newly tagged player has a full interval before upkeep
    // looks for an address and actor.
    server_nextCheck = Host_Now() + SERVER_UPKEEP_MS;
    server_PlayLevelSound(&Level::tagTransSound);
}

// ---- Start positions ------------------------------------------------------------------------------

static float server_Distance(const StartPosition& a, const StartPosition& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The blue base: the (k + 1)-th farthest entry from the red base, k random
// below count / 4 bounded to 3..count. When no entry lies away from the red
// base the red base's own entry stands in, so the index is always valid.
static int server_ChooseBlueBase(void)
{
    float distance[SERVER_START_POSITIONS];
    for (int i = 0; i < server_startCount; ++i)
        distance[i] = server_Distance(server_starts[i], server_starts[server_redBase]);
    // Bounds the choice to the farthest few: 20 entries give n = 5, 8 give 2 raised to 3, and 2
    // give 3 cut back to 2. The caller has ruled out an empty list, so n is at least 1 and the
    // modulo is valid.
    int n = server_startCount / 4;
    if (n < 3)
        n = 3;
    if (n > server_startCount)
        n = server_startCount;
    uint32_t k = Math_Random() % uint32_t(n);
    int chosen = -1;
    // Each step takes the farthest remaining entry and zeroes its distance so that the next step
    // passes over it. With distances 0, 5, 9, 7 and k = 1, step 0 takes index 2 and step 1 ends on
    // index 3. Entries at the red base's own spot have distance 0 and are never taken; if the rest
    // run out early, the last one found stands.
    for (uint32_t step = 0; step <= k; ++step) {
        int best = -1;
        for (int i = 0; i < server_startCount; ++i)
            if (distance[i] > 0 && (best < 0 || distance[i] > distance[best]))
                best = i;
        if (best < 0)
            break;
        chosen = best;
        distance[best] = 0;
    }
    return chosen >= 0 ? chosen : server_redBase;
}

static void server_PlaceBases(int gameClass)
{
    // Chosen once per start list: later requests find the index set and create nothing again, even
    // if a creation failed. Red must come first, because the blue base is measured from it. The
    // start list must not be empty.
    if (server_redBase < 0) {
        server_redBase = int(server_random() % uint32_t(server_startCount));
        if (gameClass == 1) {
            if (Actor* a = server_CreateAtStart("rfbase", server_redBase, CRITICAL_RED_BASE))
                server_critical.pRedBase = a;
            if (Actor* a = server_CreateAtStart("grflag", server_redBase, CRITICAL_RED_FLAG))
                server_critical.pRedFlag = a;
        } else {
            if (Actor* a = server_CreateAtStart("gdoc", server_redBase, CRITICAL_DOCUMENT))
                server_critical.pDocument = a;
        }
    }
    if (server_blueBase < 0) {
        server_blueBase = server_ChooseBlueBase();
        if (gameClass == 1) {
            if (Actor* a = server_CreateAtStart("bfbase", server_blueBase, CRITICAL_BLUE_BASE))
                server_critical.pBlueBase = a;
            if (Actor* a = server_CreateAtStart("gbflag", server_blueBase, CRITICAL_BLUE_FLAG))
                server_critical.pBlueFlag = a;
        } else {
            // Slot 0: this object has no place in the critical state, so it is created without a
            // mark and its pointer is not kept.
            server_CreateAtStart("safe", server_blueBase, 0);
        }
    }
}

static void server_AnswerStartPosition(const uint8_t* r, uint32_t len)
{
    uint32_t requester = NetMsg_AddressClient(NetMsg_GetSource(r));
    uint32_t now = Host_Now();
    // The first start request begins the game clock, even if it is then found malformed. A clock
    // reading of 0 is stored as 1, since 0 means not started.
    if (server_startTime == 0)
        server_startTime = now ? now : 1;
    uint32_t kind = 0;
    if (NetMsg_BreakServerRequestStartPosition(r, len, &kind))
        return;
    if (server_seed)
        server_seed(now);
    // A requester that still has an actor is about to be placed elsewhere, so what it carries is
    // dropped at its present spot first.
    if (Host_PlayerActor(requester))
        Server_DropFlags(requester);

    StartPosition answer{};
    bool found = false;
    int gameKind = Host_GameKind();
    int gameClass = Host_GameClass();
    // These kinds use the single position set through MSG_SetStartPosition and pass by the list,
    // the bases and the random choice.
    if (gameKind >= 1 && gameKind <= 3) {
        answer = server_starts[0];
        found = true;
    } else if (server_startCount == 0) {
        server_Services()->errorPrint("Server_ProcessRequests: No start positions found!\n");
    } else if (gameClass == 1 || gameClass == 4) {
        // The bases are placed in the running level; without one there is
        // nothing to answer yet, and the requester asks again 5 s later
        // (an answer of zeros would send it out of the game).
        if (!Host_LevelRunning())
            return;
        server_PlaceBases(gameClass);
        // Kind 1 asks for the red base and kind 2 for the blue one; other kinds get a random
        // entry.
        int index = kind == 1 ? server_redBase
                    : kind == 2 ? server_blueBase
                                : int(server_random() % uint32_t(server_startCount));
        answer = server_starts[index];
        found = true;
    } else {
        answer = server_starts[server_random() % uint32_t(server_startCount)];
        found = true;
    }
    // Stays unset when the list was empty. The reply built below still goes out then, holding the
    // default position, but upkeep does not begin.
    if (found)
        server_started = true;
    NetMessage* m = NetMsg_MakeDbmStartHere(&answer);
    // The answer goes to the requester's own object database, whatever
    // address the record names, so no peer can direct it elsewhere.
    MsgAddress to = NetMsg_MakeAddress(MSG_CLASS_DBM, requester, 0);
    NetMsg_SetTarget(m->bytes, to);
    NetMsg_SetSource(m->bytes, Host_OwnAddress(MSG_CLASS_SERVER));
    NetMsg_Post(to, 0, m);
}

// ---- The request loop ----------------------------------------------------------------------------

static void server_Reject(const uint8_t* r, const uint8_t address[16], const char* reason)
{
    // The joiner is answered at the network address from its request, not through a client id. The
    // message has to be sent before Router_HangUp closes that address.
    NetMessage* m = NetMsg_MakeRouterRejectJoin(reason);
    NetMsg_SetSource(m->bytes, Host_OwnAddress(MSG_CLASS_SERVER));
    NetMsg_SetDest(m->bytes, NetMsg_GetSource(r));
    NetMsg_SetTarget(m->bytes, NetMsg_GetSource(r));
    NetMsg_SendRaw(NETMSG_PACKET_MARKER, address, 1, m);
    Router_HangUp(address);
}

static void server_Join(const uint8_t* r, uint32_t len)
{
    uint8_t address[16];
    char name[NETMSG_NAME_FIELD + 1];
    char password[NETMSG_NAME_FIELD + 1];
    if (NetMsg_BreakServerRequestClientID(r, len, address, name, sizeof name, password, sizeof password))
        return;
    const HostHooks* h = HostHooks_Get();
    const char* wanted = h->joinPassword ? h->joinPassword() : nullptr;
    int maxPlayers = h->maxPlayers ? h->maxPlayers() : 0;
    // Password first, then the player limit, then the level. A null or empty wanted password lets
    // anyone through, the comparison ignores case, and a limit of 0 means no limit. While no level
    // runs, a joiner that passes both tests gets neither an id nor a rejection.
    if (wanted && wanted[0] && strcasecmp(wanted, password) != 0)
        server_Reject(r, address, "&5119");
    else if (maxPlayers != 0 && Router_GetClientCount() >= maxPlayers)
        server_Reject(r, address, "&5127");
    else if (Host_LevelRunning())
        Router_AssignClientID(address, nullptr, name);
    // The password text is cleared from this stack before leaving.
    volatile char* p = password;
    // Writing through a volatile pointer keeps the compiler from dropping the loop as a dead store
    // to an array that is about to go out of scope.
    for (size_t i = 0; i < sizeof password; ++i)
        p[i] = 0;
}

static void server_GameInfo(const uint8_t* r)
{
    uint32_t requester = NetMsg_AddressClient(NetMsg_GetSource(r));
    const HostHooks* h = HostHooks_Get();
    bool noCheck = h->noCheck && h->noCheck();
    // With a checksum of 0 other machines get no answer, unless the noCheck hook waives the test.
    // The host's own client is answered either way.
    if (!noCheck && server_info.levelChecksum == 0 && requester != CLIENT_HOST)
        return;
    // The two words differ only when the game description was damaged: no
    // answer then (the requester asks again), and the host goes on.
    if (server_info.checksumCopy != server_info.levelChecksum) {
        server_Services()->errorPrint("Server_ProcessRequests: Corrupted checksum value!\n");
        return;
    }
    NetMessage* m = NetMsg_MakeDbmSetGameInfo(&server_info);
    MsgAddress to = NetMsg_MakeAddress(MSG_CLASS_DBM, requester, 0);
    NetMsg_SetTarget(m->bytes, to);
    NetMsg_SetSource(m->bytes, Host_OwnAddress(MSG_CLASS_SERVER));
    NetMsg_Post(to, 0, m);
}

static void server_Capture(uint32_t type)
{
    // One capture may be reported more than once; reports inside the quiet window are dropped, so
    // the score rises by one. End requests share the same stamp.
    if (server_Within(server_lastCapture, SERVER_CAPTURE_QUIET_MS))
        return;
    bool red = type == MSG_RequestRedWonLevel;
    Dbm_AddTeamScore(red ? 1 : 2, 1);
    Dbm_PostComment(red ? "~5121" : "~5120", NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0));
    const HostHooks* h = HostHooks_Get();
    if (h->showMessageColor)
        h->showMessageColor(red ? 5121 : 5120, 14);
    server_PlayLevelSound(red ? &Level::redWonSound : &Level::blueWonSound);
    Dbm_SortScores();
    Dbm_PostScores();
    if (Actor_IsValid(server_critical.pRedFlag))
        Actor_Delete(server_critical.pRedFlag);
    if (Actor_IsValid(server_critical.pBlueFlag))
        Actor_Delete(server_critical.pBlueFlag);
    // With flags and holders both empty, upkeep makes new flags at the bases, but not until the
    // quiet window started below has passed.
    server_critical.pRedFlag = server_critical.pBlueFlag = nullptr;
    server_critical.redHolder = server_critical.blueHolder = 0;
    Server_PostCritical();
    server_lastCapture = Host_Now() ? Host_Now() : 1;
}

static void server_EndLevel(void)
{
    if (server_Within(server_lastCapture, SERVER_CAPTURE_QUIET_MS))
        return;
    // The text is sent just for game kind 5, and not when the level is already ending. The host's
    // own client gets a separate message with empty text.
    const char* text = Host_GameKind() == 5 && !Router_IsLevelEnding() ? "~5122" : "";
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, NetMsg_MakeDBMEndLevel(text));
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, Host_OwnClient(), 0), 0, NetMsg_MakeDBMEndLevel(""));
    // Stamping the shared time makes later end requests and captures wait out the quiet window, so
    // one level is not ended twice in a row.
    server_lastCapture = Host_Now() ? Host_Now() : 1;
}

static void server_Corpse(const uint8_t* r, uint32_t len)
{
    char item[ACTOR_ITEM_NAME];
    uint32_t kind, sector;
    float pos[3];
    if (NetMsg_BreakServerReqMakeMeACorpse(r, len, item, sizeof item, &kind, &sector, pos))
        return;
    // The request is passed on to all machines, so the item name and the sector number are checked
    // against the host's level before anything is built from them.
    if (!Host_IsPlainName(item, sizeof item) || !Level_SectorAt(DB_GetLevel(), sector))
        return;
    NetMessage* m = NetMsg_MakeDbmCreateCorpse(item, kind, sector, pos);
    NetMsg_SetSource(m->bytes, Host_OwnAddress(MSG_CLASS_SERVER));
    NetMsg_PostToSelfAndAll(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
}

static void server_CreateObject(const uint8_t* r, uint32_t len)
{
    // Sector numbers mean something only in a running level. Unlike a corpse, the object is
    // created here through the host's hook and no message is posted by this function.
    if (!Host_LevelRunning())
        return;
    char item[ACTOR_ITEM_NAME];
    uint32_t sector, extra;
    float pos[3];
    if (NetMsg_BreakDBMReqMakeObject(r, len, item, sizeof item, &sector, pos, &extra))
        return;
    Sector* s = Level_SectorAt(DB_GetLevel(), sector);
    const HostHooks* h = HostHooks_Get();
    if (s && Host_IsPlainName(item, sizeof item) && h->createObject)
        h->createObject(item, s, pos, extra, 0);
}

// The host's game configuration: only the host's own front end may set it.
static void server_Configuration(const uint8_t* r, uint32_t len)
{
    if (NetMsg_AddressClient(NetMsg_GetSource(r)) != Host_OwnClient())
        return;
    uint32_t bits;
    if (NetMsg_BreakSetGameConfig(r, len, &bits))
        return;
    const HostHooks* h = HostHooks_Get();
    if (h->setGameOptions)
        h->setGameOptions(bits & 0x7F);
    if (!h->cheatFlags || !h->setCheatFlags)
        return;
    uint32_t cheats = h->cheatFlags();
    // When 0x100 is set, the seven mapped flags stay as they are. Otherwise each flag on the left
    // follows its bit on the right, set or cleared: cheats 0x3 with bits 0x1100 become 0x22.
    if (!(cheats & 0x100)) {
        static const uint32_t map[][2] = {{0x1, 0x80},     {0x2, 0x100},   {0x4, 0x200},  {0x10, 0x800},
                                          {0x20, 0x1000}, {0x40, 0x2000}, {0x80, 0x4000}};
        for (const auto& m : map)
            cheats = (bits & m[1]) ? cheats | m[0] : cheats & ~m[0];
    }
    // Outside the test above, so 0x200 follows its bit in either case.
    cheats = (bits & 0x20000) ? cheats | 0x200 : cheats & ~0x200u;
    h->setCheatFlags(cheats);
}

static void server_Handle(const uint8_t* r, uint32_t len)
{
    uint32_t type = NetMsg_GetType(r) & MSG_TYPE_MASK;
    switch (type) {
    case MSG_RequestClientID:
        server_Join(r, len);
        break;
    case MSG_RequestGameInfo:
        server_GameInfo(r);
        break;
    case MSG_SetGameInfo: {
        // The game description is the host's own front end's to set.
        GameInfo info = server_info;
        // The message is decoded into a copy, so a malformed one leaves the current description
        // whole.
        if (NetMsg_AddressClient(NetMsg_GetSource(r)) == Host_OwnClient() &&
            NetMsg_BreakServerSetGameInfo(r, len, &info) == 0) {
            server_info = info;
            // A new description drops the old start list and bases; positions sent before it are
            // lost, so the sender must post them afterwards.
            server_startCount = 0;
            server_redBase = server_blueBase = -1;
        }
        break;
    }
    case MSG_RequestRedWonLevel:
    case MSG_RequestBlueWonLevel:
        server_Capture(type);
        break;
    case MSG_RequestEndLevel:
        // The level is the host's to end; other machines end it through its
        // limits, captures and the level-end messages it sends.
        if (NetMsg_AddressClient(NetMsg_GetSource(r)) == Host_OwnClient())
            server_EndLevel();
        break;
    case MSG_RequestStartPosition:
        server_AnswerStartPosition(r, len);
        break;
    case MSG_SetStartPosition: {
        StartPosition s;
        // Fills entry 0 without raising server_startCount, so the entry does not take part in
        // random picks or base placement.
        if (NetMsg_BreakServerSetStartPosition(r, len, &s) == 0)
            server_starts[0] = s;
        break;
    }
    case MSG_AddStartPosition: {
        StartPosition s;
        // The count is tested before decoding; once the list is full, further positions are
        // dropped without a message.
        if (server_startCount < int(SERVER_START_POSITIONS) && NetMsg_BreakServerAddStartPosition(r, len, &s) == 0)
            server_starts[server_startCount++] = s;
        break;
    }
    case MSG_RequestNewIt: {
        uint32_t client = 0;
        if (NetMsg_BreakServerRequestNewIt(r, len, &client) || client == 0 || client > 254)
            break;
        // Repeated tag requests inside the quiet window are ignored, so the tag cannot bounce back
        // at once. The stamp is written before the change and is never 0.
        if (server_Within(server_lastNewIt, SERVER_NEW_IT_QUIET_MS))
            break;
        server_lastNewIt = Host_Now() ? Host_Now() : 1;
        Server_PickNewIt(client);
        break;
    }
    case MSG_MakeMeACorpse:
        server_Corpse(r, len);
        break;
    case MSG_HaveServerCreateObject:
        server_CreateObject(r, len);
        break;
    case MSG_SetGameConfiguration:
        server_Configuration(r, len);
        break;
    case MSG_DbmUserMsg: {
        uint32_t a, b, c;
        const HostHooks* h = HostHooks_Get();
        if (NetMsg_BreakDbmMessage(r, len, &a, &b, &c) == 0 && h->showMessage)
            h->showMessage(int(b));
        break;
    }
    default:
        if (NetMsg_ReportDue(NetMsg_AddressClient(NetMsg_GetSource(r)), type))
            server_Services()->errorPrint("Server_ProcessRequests: Unhandled message %s\n", NetMsg_GetName(r));
        break;
    }
}

// A holder whose player actor is dead drops what it carries.
static bool server_IsDead(uint32_t client)
{
    Actor* a = Host_PlayerActor(client);
    // False for a client without a valid actor; that case is left to server_LossCheck.
    return Actor_IsValid(a) && (a->flags & ACTOR_DEAD);
}

// A holder without an address or player actor has lost what it carried: the
// first time the grace flag is set, the second time the holder is cleared.
static void server_LossCheck(uint32_t* holder, bool* grace, bool present)
{
    if (present)
        return;
    // Starting with a clear mark, a holder 7 whose address is gone is marked at the first check
    // and set to 0 at the second. A check that finds the holder in place clears the mark, so a
    // short gap costs nothing. While the item itself exists, neither value is touched.
    ClientRecord* c = *holder ? Router_GetClient(*holder) : nullptr;
    bool lost = !*holder || !Host_ClientHasAddress(c) || !c->pActor;
    if (!lost) {
        *grace = false;
        return;
    }
    if (!*grace)
        *grace = true;
    else
        *holder = 0;
}

static void server_Upkeep(void)
{
    if (!server_started || !Host_LevelRunning())
        return;
    int gameClass = Host_GameClass();
    CriticalState& s = server_critical;
    if (gameClass == 1) {
        // Deaths are looked at on every pass, ahead of the timer, so a carried item drops without
        // waiting for the next timed check.
        if (s.redHolder && server_IsDead(s.redHolder))
            Server_DropFlags(s.redHolder);
        if (s.blueHolder && server_IsDead(s.blueHolder))
            Server_DropFlags(s.blueHolder);
    } else if (gameClass == 3 && s.ballHolder && server_IsDead(s.ballHolder)) {
        Server_DropFlags(s.ballHolder);
    }
    uint32_t now = Host_Now();
    // The signed difference keeps the order right when the clock wraps. The test against 0 lets
    // the first pass after a reset through.
    if (int32_t(now - server_nextCheck) <= 0 && server_nextCheck != 0)
        return;
    server_nextCheck = now + SERVER_UPKEEP_MS;
    // Keeps captured flags away during the quiet window; the first timed check after it puts them
    // back.
    if (gameClass == 1 && !server_Within(server_lastCapture, SERVER_CAPTURE_QUIET_MS)) {
        if (!s.pRedFlag && s.redHolder && server_IsDead(s.redHolder))
            if (Actor* f = server_CreateAtActor("grflag", Host_PlayerActor(s.redHolder), CRITICAL_RED_FLAG))
                s.pRedFlag = f;
        server_LossCheck(&s.redHolder, &server_redGrace, s.pRedFlag != nullptr);
        if (!s.pBlueFlag && s.blueHolder && server_IsDead(s.blueHolder))
            if (Actor* f = server_CreateAtActor("gbflag", Host_PlayerActor(s.blueHolder), CRITICAL_BLUE_FLAG))
                s.pBlueFlag = f;
        server_LossCheck(&s.blueHolder, &server_blueGrace, s.pBlueFlag != nullptr);
        // Runs after the loss check on purpose: a holder cleared just above has its flag back at
        // the base in the same pass. The base actor must still exist, since the flag takes its
        // position and sector.
        if (!s.pRedFlag && !s.redHolder && s.pRedBase) {
            s.pRedFlag = server_CreateAtActor("grflag", s.pRedBase, CRITICAL_RED_FLAG);
            Server_PostCritical();
        }
        if (!s.pBlueFlag && !s.blueHolder && s.pBlueBase) {
            s.pBlueFlag = server_CreateAtActor("gbflag", s.pBlueBase, CRITICAL_BLUE_FLAG);
            Server_PostCritical();
        }
    } else if (gameClass == 3) {
        if (!s.pBall && s.ballHolder && server_IsDead(s.ballHolder))
            if (Actor* b = server_CreateAtActor("gball", Host_PlayerActor(s.ballHolder), CRITICAL_BALL))
                s.pBall = b;
        server_LossCheck(&s.ballHolder, &server_redGrace, s.pBall != nullptr);
        // The ball has no base, so a lost one comes back at a random start position, and not at
        // all while the list is empty.
        if (!s.pBall && !s.ballHolder && server_startCount > 0) {
            s.pBall = server_CreateAtStart("gball", int(server_random() % uint32_t(server_startCount)),
                                           CRITICAL_BALL);
            Server_PostCritical();
        }
    } else if (gameClass == 2) {
        ClientRecord* c = s.itClient ? Router_GetClient(s.itClient) : nullptr;
        // A tagged client that has gone is cleared at the second check in a row that misses it.
        if (!s.itClient || !Host_ClientHasAddress(c) || !c->pActor) {
            if (!server_redGrace)
                server_redGrace = true;
            else
                s.itClient = 0;
        } else {
            server_redGrace = false;
        }
        // Covers both a client cleared just above and a game that has no tagged player yet, which
        // is served at the first check without waiting for the grace mark. If nobody is playing it
        // stays 0 and the next timed check tries again.
        if (s.itClient == 0)
            Server_PickNewIt(0);
    }
}

void Server_ProcessRequests(void)
{
    // Each record is copied to the stack and its handle freed before it is handled, so the
    // handlers can return early without leaking a message. Upkeep runs once, after the queue is
    // empty, and so sees the result of all the requests.
    uint8_t record[NETMSG_MAX_RECORD];
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER)) {
        uint32_t len = Router_GetMessageLength(h);
        // An oversized record is treated as empty: it is still unlocked and freed, but not copied
        // or handled.
        if (len > sizeof record)
            len = 0;
        const void* p = Memory_LockHandle(h);
        if (len && p)
            std::memcpy(record, p, len);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        // The handlers read type and source from the header without checking its length, so
        // shorter records must stop here.
        if (len >= NETMSG_HEADER_SIZE)
            server_Handle(record, len);
        std::memset(record, 0, len);   // requests may carry a join password
    }
    server_Upkeep();
}

// Empties the queue without acting on it. Upkeep does not run either, so the game state stays as
// it was.
void Server_DiscardRequests(void)
{
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER))
        Router_FreeMessage(h);
}
