/*
 * Takes queued object-database messages off the router and applies them to this machine's world,
 * and builds the messages that announce its own objects. Dbm_ProcessRequests copies each message
 * out and sends it one of two ways: a target with an object number goes to the bound actor,
 * generator, wall or sector, the others to DbmGlobal's handlers in turn. An unresolved target can
 * lead to an ObjectRequest to the sender, limited by the throttle table; the answer creates a copy
 * or sets a net id. Object lists let receivers delete stale copies and ask for absent ones. Static
 * state lasts until Dbm_ResetDispatch clears it.
 */
#include "world/DbmDispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Memory.h"
#include "core/Res.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/HostPrivate.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// One object asked for lately. An expiry of 0 marks an entry that was never filled, so its nid is
// not compared.
struct ThrottleEntry {
    uint32_t expiry;
    NID nid;
};

ThrottleEntry dbm_throttle[DBM_THROTTLE_ENTRIES];
// Effects requested since the last Dbm_ProcessRequests began; Dbm_PostFXSpawn stops posting above
// its limit.
int dbm_fxCount;
// Where the next object list goes on: the last number already listed, or -1 to begin a new sweep
// of the table.
int32_t dbm_resumePoint = -1;
// Time of the last accepted start position, from which Dbm_IsPastSpawnGrace counts.
uint32_t dbm_lastRespawn;
// This machine's copy of the critical state, updated by ServerCritical messages and compared with
// its earlier value to choose announcements.
CriticalState dbm_critical;
GameInfo dbm_gameInfo;
// Registered on the first announcement that needs it and then reused until Dbm_ResetDispatch.
WorldSound dbm_announceSound;

// Effects a single FXSpawn may ask for: the count travels as a full word.
constexpr uint32_t DBM_FX_REPEAT_MAX = 32;
// Size of a costume name buffer, closing zero included.
constexpr uint32_t DBM_COSTUME_NAME = 32;

}  // namespace

static ModuleServices* dbm_phs;
// Falls back to the default services, so the functions here can run before Dbm_SetDispatchServices
// is called.
static ModuleServices* dbm_Services(void) { return dbm_phs ? dbm_phs : Services_GetDefaults(); }
void Dbm_SetDispatchServices(ModuleServices* services) { dbm_phs = services; }

// Returns the live state, not a snapshot: the next ServerCritical message changes what the pointer
// shows.
CriticalState* Dbm_GetCriticalCopy(void) { return &dbm_critical; }
GameInfo* Dbm_GetClientGameInfo(void) { return &dbm_gameInfo; }

void Dbm_ResetDispatch(void)
{
    std::memset(dbm_throttle, 0, sizeof dbm_throttle);
    dbm_fxCount = 0;
    dbm_resumePoint = -1;
    dbm_lastRespawn = 0;
    dbm_critical = CriticalState{};
    dbm_gameInfo = GameInfo{};
    dbm_announceSound = nullptr;
}

static uint32_t dbm_GameTime(void) { return dbm_Services()->getTime(); }

static Actor* dbm_LocalPlayer(void) { return Host_PlayerActor(Host_OwnClient()); }

// Gate for sounds sent by other machines: false without a valid local actor and while that actor
// is in the lobby.
static bool dbm_LocalPlayerPlaying(void)
{
    Actor* a = dbm_LocalPlayer();
    return Actor_IsValid(a) && !(a->logicClass & LC_IN_LOBBY);
}

// A text "~N" with N not 0 becomes the interface text of N.
static void dbm_ExpandText(char* text, uint32_t cap)
{
    if (text[0] != '~')
        return;
    // atoi gives 0 when no digits follow, so "~12" asks for text 12 while "~abc" and "~0" stay as
    // they are.
    int number = std::atoi(text + 1);
    const HostHooks* h = HostHooks_Get();
    if (number != 0 && h->getText) {
        char out[128] = "";
        // The lookup writes to a separate buffer, so the original text survives a failed one. A
        // longer text is cut to cap.
        if (h->getText(number, out, sizeof out) == 0)
            std::snprintf(text, cap, "%s", out);
    }
}

// ---- Throttle and object requests ---------------------------------------------------------------

int dbm_RecentlyRequested(NID nid)
{
    // Answers 1 while no level runs, which makes callers hold back their requests. An answer of 0
    // also records the request, so call this only when one is about to be posted.
    if (!Host_LevelRunning())
        return 1;
    uint32_t now = dbm_GameTime();
    ThrottleEntry* freeEntry = nullptr;
    for (ThrottleEntry& e : dbm_throttle) {
        // The signed difference keeps the test right when the millisecond clock wraps: with expiry
        // 100 and now 0xFFFFFFF0 the difference is 116, so the entry still holds.
        bool expired = int32_t(e.expiry - now) <= 0;
        // The scan goes on after a free entry is found, because the same nid may sit further on. A
        // lapsed entry for it is renewed in place, which keeps one entry per nid.
        if (e.nid == nid && e.expiry != 0) {
            if (!expired)
                return 1;
            e.expiry = now + DBM_THROTTLE_MS;
            return 0;
        }
        if (expired && !freeEntry)
            freeEntry = &e;
    }
    // With every entry still running, nothing is recorded and the answer is still 0: the request
    // goes out, only without a throttle.
    if (freeEntry) {
        freeEntry->nid = nid;
        freeEntry->expiry = now + DBM_THROTTLE_MS;
    }
    return 0;
}

// Posts ObjectRequest for nid to the object database of `client`.
static void dbm_PostObjectRequest(uint32_t client, NID nid)
{
    NetMessage* m = NetMsg_MakeDbmGeneric(MSG_ObjectRequest);
    // The target names the wanted object, while the posting address has object number 0 and only
    // picks the machine that is asked.
    NetMsg_SetTarget(m->bytes, nid);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, client, 0), 0, m);
}

// Asks the sender for an object this machine lacks. Object number 0 names no record, and this
// machine never asks itself. The throttle is tested last because testing it also records the
// request.
void Dbm_RequestObject(MsgAddress senderAddress, NID nid)
{
    uint32_t client = NetMsg_AddressClient(senderAddress);
    if (NetMsg_AddressObject(nid) == 0 || !Host_LevelRunning() || client == Host_OwnClient())
        return;
    if (!dbm_RecentlyRequested(nid))
        dbm_PostObjectRequest(client, nid);
}

// ---- Announcing own actors --------------------------------------------------------------------

static void dbm_Fields(const Actor* a, NetMsgActorFields* f)
{
    *f = NetMsgActorFields{};
    // An actor outside any sector is sent with sector 0. The receiver looks the index up in its
    // own level, so both machines must have the same level loaded.
    f->sector = a->pSector ? uint32_t(a->pSector->index) : 0;
    f->netId = a->netId;
    f->flags = a->flags;
    std::memcpy(f->pos, a->pos, sizeof f->pos);
    f->pitch = a->pitch;
    f->yaw = a->yaw;
    f->roll = a->roll;
    f->repType = a->repType;
    f->eyePitch = a->eyePitch;
    f->eyeYaw = a->eyeYaw;
    f->eyeHeight = a->eyeHeight;
    std::memcpy(f->vel, a->vel, sizeof f->vel);
    std::memcpy(f->accel, a->accel, sizeof f->accel);
    f->height = a->height;
    f->radius = a->radius;
    std::memcpy(f->auxVector, a->auxVector, sizeof f->auxVector);
    f->logicClass = a->logicClass;
}

// Announces one actor to the given address. Only the owner may do so: actors of other clients,
// without an object number or flagged as critical items are skipped, as is one for which no
// costume name is found.
void Dbm_SendActorCreate(Actor* actor, MsgAddress address)
{
    if (!Actor_IsValid(actor) || NetMsg_AddressClient(actor->netId) != Host_OwnClient() ||
        NetMsg_AddressObject(actor->netId) == 0 || (actor->flags & ACTOR_CRITICAL_ITEM))
        return;
    const HostHooks* h = HostHooks_Get();
    int chor = -1;
    if (actor->repType == REP_WAX && actor->pRepInstance && h->waxGetChor)
        chor = h->waxGetChor(actor->pRepInstance);
    // The playerChor value is asked for players, and for others when the instance gave none. It
    // replaces the instance's value unless it is -1; if both are -1, 0 is sent.
    if ((chor == -1 || (actor->logicClass & LC_PLAYER)) && h->playerChor) {
        int kept = h->playerChor(actor);
        if (kept != -1)
            chor = kept;
    }
    if (chor == -1)
        chor = 0;
    const char* costume = "";
    const char* logic = "";
    // Players and projectiles both travel with the local character's costume and a fixed logic
    // name. Other actors send the name of their own representation and no logic.
    if (actor->logicClass & (LC_PLAYER | LC_PROJECTILE)) {
        logic = "DRECK_PEX";
        costume = h->characterCostume ? h->characterCostume() : "";
    } else if (actor->hRep && h->costumeName) {
        costume = h->costumeName(actor->hRep);
    }
    if (!costume || !costume[0])
        return;
    NetMsgActorFields f;
    dbm_Fields(actor, &f);
    int kind = Host_GameKind();
    // Only game kinds 4 and 5 send the item name. The receiver builds a projectile's model and
    // every ordinary actor from it.
    const char* item = (kind == 4 || kind == 5) ? actor->itemName : "";
    NetMessage* m = NetMsg_MakeDbmActorCreateNew(&f, f.sector, uint32_t(chor), costume, logic, item);
    NetMsg_Post(address, 0, m);
}

// Sends the next piece of a sweep over this machine's own actors. With room for 4 entries and
// actors 3, 7, 9 and 12, the first call sends marker, 3, 7, 9 and the second 9, 12, marker. The
// number that ended one piece starts the next, which tells the receiver where the new range
// begins.
void Dbm_PostObjectList(void)
{
    uint16_t list[DBM_OBJECT_LIST_MAX];
    uint32_t count = 0;
    uint32_t own = Host_OwnClient();
    uint32_t n = 0;
    if (dbm_resumePoint < 0)
        list[count++] = DBM_LIST_MARKER;
    else
        n = uint32_t(dbm_resumePoint);
    for (; n < DBM_SLOTS && count < DBM_OBJECT_LIST_MAX; ++n) {
        void* object = Dbm_GetObjectPtr(own, int32_t(n));
        if (World_ClassOf(object) == WORLD_TAG_ACTOR) {
            list[count++] = uint16_t(n);
            // Moved with each number listed, so a full list leaves it on the last one and the next
            // call starts there.
            dbm_resumePoint = int32_t(n);
        }
    }
    // The end marker needs a free entry. If the last actor fills the list, the next call repeats
    // that actor and adds the marker then.
    if (n >= DBM_SLOTS && count < DBM_OBJECT_LIST_MAX) {
        list[count++] = DBM_LIST_MARKER;
        dbm_resumePoint = -1;
    }
    // Happens when a resumed sweep finds its starting actor gone and no others after it: only the
    // marker is left. The position is already back at -1, so the next call starts a full sweep.
    if (count < 2)
        return;
    NetMessage* m = NetMsg_MakeDbmObjectList(count, list);
    if (!m)
        return;
    NetMsg_SetSource(m->bytes, own << 11);
    // The low 11 bits are 0, so the receiver takes this for a global message and not for one to a
    // record.
    NetMsg_SetTarget(m->bytes, (own | 0x200) << 11);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
}

// Builds an effect message and posts it to all clients. The message is returned in either case,
// but past the limit it has not been posted and has no source or target set.
NetMessage* Dbm_PostFXSpawn(uint32_t kind, uint32_t sector, const float pos[3], uint32_t parameter)
{
    NetMessage* m = NetMsg_MakeDbmFXSpawn(kind, sector, parameter, pos);
    if (++dbm_fxCount > int(DBM_FX_PER_FRAME))
        return m;
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, Host_OwnClient() << 11);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
    return m;
}

// Sends a comment line, except that a text ending in ".wav", in upper or lower case, plays that
// sound at the local player and posts no comment.
void Dbm_PostComment(const char* text, MsgAddress address)
{
    if (!text)
        return;
    size_t n = std::strlen(text);
    if (n >= 4 && strcasecmp(text + n - 4, ".wav") == 0) {
        Actor* player = dbm_LocalPlayer();
        const WorldHooks* w = WorldHooks_Get();
        const HostHooks* h = HostHooks_Get();
        if (!Actor_IsValid(player) || !w->registerDigi || !h->playSoundAtActor)
            return;
        const char* name = text;
        // Keeps what follows the last space, colon or backslash, so a line such as "Name: hey.wav"
        // gives "hey.wav".
        for (const char* p = text; *p; ++p)
            if (*p == ' ' || *p == ':' || *p == '\\')
                name = p + 1;
        if (!Host_IsPlainName(name, 64))
            return;
        if (WorldSound s = w->registerDigi(name, ResType("WAVD"), 64))
            h->playSoundAtActor(s, player, 64, 127, 8);
        return;
    }
    NetMessage* m = NetMsg_MakeDbmComment(text);
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, address);
    NetMsg_Post(address, MSG_RELIABLE, m);
}

// Asks the host whether an actor's logic may act. args[0] is the actor and the rest are the
// logic's own words. Returns 0 once posted, and 1 for a bad count, an invalid actor or a message
// that can't be built.
int Dbm_AskLogicPermission(int32_t count, const intptr_t* args)
{
    // Two words are added to the caller's count: the actor becomes its net id, then come the code
    // and this client's number. 13 arguments therefore make 15 words.
    if (count < 2 || count > 13 || !args)
        return 1;
    Actor* actor = reinterpret_cast<Actor*>(args[0]);
    if (!Actor_IsValid(actor))
        return 1;
    uint32_t words[NETMSG_MAX_LOGIC_WORDS];
    uint32_t n = 0;
    words[n++] = actor->netId;
    words[n++] = LOGIC_MSG_ASK_PERMISSION;
    // The receiver compares this word with the message's sender and drops the ask when they
    // differ.
    words[n++] = Host_OwnClient();
    words[n++] = uint32_t(args[1]);
    for (int32_t i = 2; i < count; ++i)
        words[n++] = uint32_t(args[i]);
    NetMessage* m = NetMsg_MakeDbmAskForLogicPermission(n, words);
    if (!m)
        return 1;
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, actor->netId);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_HOST, 0), 0, m);
    return 0;
}

// Counterpart of Dbm_AskLogicPermission. The arguments have the layout the logic gets with an ask:
// actor, code, asking client, then the rest. args[1] is not read, since the granted code takes its
// place.
int Dbm_GrantLogicPermission(int32_t count, intptr_t* args)
{
    if (count < 3 || count > int32_t(NETMSG_MAX_LOGIC_WORDS) || !args)
        return 1;
    Actor* actor = reinterpret_cast<Actor*>(args[0]);
    if (!Actor_IsValid(actor))
        return 1;
    uint32_t words[NETMSG_MAX_LOGIC_WORDS];
    words[0] = actor->netId;
    words[1] = LOGIC_MSG_PERMISSION_GRANTED;
    for (int32_t i = 2; i < count; ++i)
        words[i] = uint32_t(args[i]);
    NetMessage* m = NetMsg_MakeDbmGrantLogicPermission(uint32_t(count), words);
    if (!m)
        return 1;
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, actor->netId);
    // The answer goes only to the client named in the third word, the one that asked.
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, uint32_t(args[2]) & 255, 0), 0, m);
    return 0;
}

void Dbm_AskServerCreateObject(const char* itemName, uint32_t sector, const float pos[3], uint32_t extra)
{
    NetMessage* m = NetMsg_MakeDBMReqMakeObject(itemName, sector, pos, extra);
    NetMsg_SetTarget(m->bytes, SERVER_ADDRESS);
    NetMsg_Post(SERVER_ADDRESS, MSG_RELIABLE, m);
}

// Packs options and cheat flags into one word for all clients: the low 7 bits are the options and
// the table moves single cheat flags above them. Options 0x05 with cheats 0x201 give 0x05 | 0x80 |
// 0x20000 = 0x20085.
int Dbm_PostGameConfiguration(void)
{
    const HostHooks* h = HostHooks_Get();
    uint32_t bits = h->gameOptions ? h->gameOptions() & 0x7F : 0;
    uint32_t cheats = h->cheatFlags ? h->cheatFlags() : 0;
    static const uint32_t map[][2] = {{0x1, 0x80},     {0x2, 0x100},   {0x4, 0x200},   {0x10, 0x800},
                                      {0x20, 0x1000}, {0x40, 0x2000}, {0x80, 0x4000}, {0x200, 0x20000}};
    for (const auto& m : map)
        if (cheats & m[0])
            bits |= m[1];
    NetMessage* m = NetMsg_MakeSetConfiguration(bits);
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, 0);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
    return 0;
}

int Dbm_IsPastSpawnGrace(void)
{
    uint32_t elapsed = Host_Now() - dbm_lastRespawn;
    // The unsigned subtraction survives a clock wrap: from 0xFFFFFF00 to 0x100 is 512 ms. A
    // difference that turns negative as a signed number counts as past the grace time, so a very
    // old or odd stamp can't block forever.
    return int32_t(elapsed) > int32_t(DBM_SPAWN_GRACE_MS) || int32_t(elapsed) < 0 ? 1 : 0;
}

// ---- Object messages -------------------------------------------------------------------------------

void dbm_ProcessActorRequest(Actor* actor, const uint8_t* r, uint32_t len)
{
    // The flag bit in the type switches in-dispatch mode on for the handling. Each way out puts
    // the previous value back, the early returns included, since calls can nest.
    uint32_t type = NetMsg_GetType(r);
    int previous = DB_GetInDispatch();
    if (type & MSG_IN_DISPATCH)
        DB_SetInDispatch(1);
    type &= MSG_TYPE_MASK;
    const HostHooks* h = HostHooks_Get();
    switch (type) {
    case MSG_ActorSetPos: {
        float x, y, z;
        uint32_t sector;
        // The position changes only when the sector index is known here, so position and sector
        // stay in step.
        if (NetMsg_BreakDbmActorSetPos(r, len, &x, &y, &z, &sector) == 0) {
            if (Sector* s = Level_SectorAt(DB_GetLevel(), sector)) {
                actor->pos[0] = x;
                actor->pos[1] = y;
                actor->pos[2] = z;
                Actor_SetSector(actor, s);
            }
        }
        break;
    }
    case MSG_ActorDelete: {
        uint32_t owner = NetMsg_AddressClient(actor->netId);
        // The local player's body is this machine's to delete: the player
        // record holds it.
        if (owner == Host_OwnClient() && Host_PlayerActor(owner) == actor &&
            NetMsg_AddressClient(NetMsg_GetSource(r)) != owner) {
            DB_SetInDispatch(previous);
            return;
        }
        // Flags are dropped only if this actor is the owner's current body, and before the
        // deletion, while that can still be told.
        if (Host_GameKind() == 5 && Host_PlayerActor(owner) == actor)
            Server_DropFlags(owner);
        Actor_Delete(actor);
        DB_SetInDispatch(previous);
        // Returns past the logic call at the end, because the actor must not be used after its
        // deletion.
        return;
    }
    case MSG_ObjectRequest:
        // The create message goes back to the asking client alone; Dbm_SendActorCreate itself
        // refuses actors this machine doesn't own.
        Dbm_SendActorCreate(actor, NetMsg_MakeAddress(MSG_CLASS_DBM, NetMsg_AddressClient(NetMsg_GetSource(r)), 0));
        break;
    case MSG_ActorSetChor: {
        uint32_t chor;
        if (NetMsg_BreakDbmActorSetChor(r, len, &chor) == 0 && actor->repType == REP_WAX && actor->pRepInstance &&
            h->waxSetChor)
            h->waxSetChor(actor->pRepInstance, chor);
        break;
    }
    case MSG_ActorUseObject: {
        uint32_t a, b;
        if (NetMsg_BreakDbmActorUseObject(r, len, &a, &b) == 0 && h->useObject)
            h->useObject(actor, a, b);
        break;
    }
    case MSG_AskForLogicPermission:
    case MSG_GrantLogicPermission: {
        uint32_t words[NETMSG_MAX_LOGIC_WORDS];
        uint32_t count = NETMSG_MAX_LOGIC_WORDS;
        bool ask = type == MSG_AskForLogicPermission;
        int bad = ask ? NetMsg_BreakDbmAskForLogicPermission(r, len, &count, words)
                      : NetMsg_BreakDbmGrantLogicPermission(r, len, &count, words);
        // The logic hears only the permission code itself, and an ask only
        // for the client that sent it: no other message code (save, free,
        // touch) and no word meant as a pointer comes from another machine.
        if (!bad && (count < 3 || words[1] != (ask ? LOGIC_MSG_ASK_PERMISSION : LOGIC_MSG_PERMISSION_GRANTED) ||
                     (ask && words[2] != NetMsg_AddressClient(NetMsg_GetSource(r)))))
            bad = 1;
        if (!bad && count >= 1 && count <= NETMSG_MAX_LOGIC_WORDS && actor->logicFunc[0]) {
            intptr_t args[NETMSG_MAX_LOGIC_WORDS];
            // The net id in word 0 gives way to the local pointer, as a logic function expects its
            // actor first. The other words pass unchanged from index 1.
            args[0] = reinterpret_cast<intptr_t>(actor);
            for (uint32_t i = 1; i < count; ++i)
                args[i] = intptr_t(words[i]);
            CmmEng_CallFuncArgv(actor->logicFunc, int32_t(count), args);
        }
        break;
    }
    case MSG_PlaySoundActor: {
        char name[32];
        uint32_t a, b, c;
        if (NetMsg_BreakSoundPlayActor(r, len, name, sizeof name, &a, &b, &c) == 0 && dbm_LocalPlayerPlaying() &&
            Host_IsPlainName(name, sizeof name) && h->playNamedSoundAtActor)
            h->playNamedSoundAtActor(name, actor, int(a), int(b), int(c | 4));
        break;
    }
    default:
        break;
    }
    // The logic sees every message sent to its actor, after the handling above.
    if (Actor_IsValid(actor) && (actor->flags & ACTOR_LOGIC_ON) && actor->logicFunc[0])
        CmmEng_CallFunc(actor->logicFunc, 3, reinterpret_cast<intptr_t>(actor), intptr_t(LOGIC_MSG_NETWORK),
                        reinterpret_cast<intptr_t>(r));
    DB_SetInDispatch(previous);
}

// Hands a fixed set of message types to the generator hook with their three words. Other types are
// logged, with NetMsg_ReportDue deciding when a line is due.
static void dbm_ProcessGeneratorRequest(void* generator, const uint8_t* r, uint32_t len)
{
    uint32_t type = NetMsg_GetType(r);
    int previous = DB_GetInDispatch();
    if (type & MSG_IN_DISPATCH)
        DB_SetInDispatch(1);
    type &= MSG_TYPE_MASK;
    uint32_t words[3];
    if ((type >= 2004 && type <= 2014) || type == 2017 || type == 2018) {
        const HostHooks* h = HostHooks_Get();
        if (NetMsg_BreakDbmMessage(r, len, &words[0], &words[1], &words[2]) == 0 && h->generatorMessage)
            h->generatorMessage(generator, type, words);
    } else if (NetMsg_ReportDue(NetMsg_AddressClient(NetMsg_GetSource(r)), type)) {
        dbm_Services()->errorPrint("dbm_ProcessGeneratorRequest: Unhandled message %s\n", NetMsg_GetName(r));
    }
    DB_SetInDispatch(previous);
}

// Walls and sectors share this handler. Events run the attached logic nodes, bit messages change
// flag words, and an object request is answered with the record's net id.
static void dbm_ProcessGeoRequest(void* object, const uint8_t* r, uint32_t len)
{
    uint32_t type = NetMsg_GetType(r);
    int previous = DB_GetInDispatch();
    if (type & MSG_IN_DISPATCH)
        DB_SetInDispatch(1);
    type &= MSG_TYPE_MASK;
    bool isWall = World_ClassOf(object) == WORLD_TAG_WALL;
    // Keeps 19 bits, 8 of client and 11 of object number, so extra bits in the address don't
    // disturb the lookup.
    void* source = Dbm_ResolveNID(NetMsg_GetSource(r) & 0x7FFFF);
    // A source that is not an actor here counts as every class, so a node's class mask doesn't
    // shut it out.
    uint32_t senderClass =
        World_ClassOf(source) == WORLD_TAG_ACTOR ? static_cast<Actor*>(source)->logicClass : 0xFFFFFFFFu;
    uint32_t w[3];
    const HostHooks* h = HostHooks_Get();
    if ((type >= 2004 && type <= 2014) || type == 2017 || type == 2018 || (type >= 2023 && type <= 2026)) {
        // The first word doubles as the event mask by which nodes are chosen.
        if (NetMsg_BreakDbmMessage(r, len, &w[0], &w[1], &w[2]) == 0)
            DB_SendToLogics(object, type, w, w[0], senderClass);
    } else if (type == MSG_DbmSetBits || type == MSG_DbmClearBits) {
        if (NetMsg_BreakDbmMessage(r, len, &w[0], &w[1], &w[2]) == 0) {
            bool set = type == MSG_DbmSetBits;
            uint32_t* flags1 = isWall ? &static_cast<Wall*>(object)->flags1 : &static_cast<Sector*>(object)->flags1;
            uint32_t* flags2 = isWall ? &static_cast<Wall*>(object)->flags2 : &static_cast<Sector*>(object)->flags2;
            // The second word picks the flag word: 1 means flags1, anything else flags2. The third
            // holds the bits: with 0x6, setting turns 0x9 into 0xF and clearing turns 0xF back
            // into 0x9. A flags1 change also sets a bit in flags2.
            if (w[1] == 1) {
                *flags1 = set ? *flags1 | w[2] : *flags1 & ~w[2];
                *flags2 |= isWall ? 0x4u : 0x8u;
            } else {
                *flags2 = set ? *flags2 | w[2] : *flags2 & ~w[2];
            }
            // Queued after the write, so the replicated value is the new one.
            if (isWall && h->queueWallFlags)
                h->queueWallFlags(static_cast<Wall*>(object));
            else if (!isWall && h->queueSectorFlags)
                h->queueSectorFlags(static_cast<Sector*>(object));
        }
    } else if (type == MSG_ObjectRequest) {
        uint32_t nid = DB_GetNID(object);
        uint32_t asker = NetMsg_AddressClient(NetMsg_GetSource(r));
        // Only the owner of the id answers, so an asker doesn't get replies for one record from
        // several machines.
        if (nid && NetMsg_AddressClient(nid) == Host_OwnClient()) {
            NetMessage* m;
            if (isWall) {
                Wall* wall = static_cast<Wall*>(object);
                m = NetMsg_MakeDbmWallSetNID(uint32_t(wall->pSectorOwner ? wall->pSectorOwner->index : 0),
                                             uint32_t(wall->wallIndex));
            } else {
                m = NetMsg_MakeDbmSectorSetNID(uint32_t(static_cast<Sector*>(object)->index));
            }
            // The id travels as the message's source: the receiver finds the record by its index
            // and stores this source as its net id.
            NetMsg_SetSource(m->bytes, nid);
            NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, asker, 0), 0, m);
        }
    } else if (NetMsg_ReportDue(NetMsg_AddressClient(NetMsg_GetSource(r)), type)) {
        dbm_Services()->errorPrint("dbm_ProcessGeoRequest: Unhandled message %s\n", NetMsg_GetName(r));
    }
    DB_SetInDispatch(previous);
}

// Handles a message that names a record. If the record is unknown here, the message is dropped,
// not kept for later, and the object may be requested from the sender instead.
static void dbm_ObjectMessage(const uint8_t* r, uint32_t len)
{
    NID target = NetMsg_GetTarget(r) & 0x7FFFF;
    uint32_t type = NetMsg_GetType(r) & MSG_TYPE_MASK;
    void* object = Dbm_ResolveNID(target);
    if (!object) {
        uint32_t sender = NetMsg_AddressClient(NetMsg_GetSource(r));
        // Requests and permission asks don't trigger a request back, since the sender is then the
        // one waiting for an answer. The throttle call stands last because it records a request as
        // it tests.
        if (type != MSG_ObjectRequest && type != MSG_AskForLogicPermission && Host_LevelRunning() &&
            sender != Host_OwnClient() && !dbm_RecentlyRequested(target))
            dbm_PostObjectRequest(sender, target);
        return;
    }
    switch (World_ClassOf(object)) {
    case WORLD_TAG_ACTOR:
        dbm_ProcessActorRequest(static_cast<Actor*>(object), r, len);
        break;
    case WORLD_TAG_GENERATOR:
        dbm_ProcessGeneratorRequest(object, r, len);
        break;
    case WORLD_TAG_WALL:
    case WORLD_TAG_SECTOR:
        dbm_ProcessGeoRequest(object, r, len);
        break;
    default:
        dbm_Services()->errorPrint("Dbm_ProcessRequests: Got message for invalid object class %d\n",
                                   int(*static_cast<uint32_t*>(object) & WORLD_TAG_CLASS_MASK));
        break;
    }
}

// ---- Remote actor copies ------------------------------------------------------------------------------

static void dbm_SetCopyFields(Actor* a, const NetMsgActorFields& t)
{
    std::memcpy(a->pos, t.pos, sizeof a->pos);
    a->pitch = uint16_t(t.pitch);
    a->yaw = uint16_t(t.yaw);
    a->roll = uint16_t(t.roll);
    // Only these five flags are taken from the message. The copy's other flags stay as they are
    // locally, apart from ACTOR_PROCESSED, which is cleared.
    uint32_t kept = ACTOR_MASTER | ACTOR_VISIBLE | ACTOR_SHADE | ACTOR_LOGIC_ON | ACTOR_LIGHTSRC;
    Actor_SetFlags(a, (a->flags & ~(kept | ACTOR_PROCESSED)) | (t.flags & kept));
    a->eyePitch = uint16_t(t.eyePitch);
    a->eyeYaw = uint16_t(t.eyeYaw);
    a->eyeHeight = t.eyeHeight;
    std::memcpy(a->vel, t.vel, sizeof a->vel);
    std::memcpy(a->accel, t.accel, sizeof a->accel);
    a->height = t.height;
    // A negative radius is turned positive, so the copy never holds a negative size.
    a->radius = t.radius < 0 ? -t.radius : t.radius;
    std::memcpy(a->auxVector, t.auxVector, sizeof a->auxVector);
    a->logicClass = t.logicClass;
    a->pView = nullptr;
}

// Makes the local copy of another client's actor. The message is checked first, then any old copy
// under the same id is removed. Players and projectiles are built here field by field, while
// everything else comes from the item hook.
void dbm_CreateNewActor(const uint8_t* r, uint32_t len)
{
    NetMsgActorFields t{};
    uint32_t chor = 0;
    char costume[DBM_COSTUME_NAME], logic[ACTOR_LOGIC_NAME], item[ACTOR_ITEM_NAME];
    if (NetMsg_BreakDbmActorCreateNew(r, len, &t, &chor, costume, sizeof costume, logic, sizeof logic, item,
                                      sizeof item))
        return;
    Sector* sector = Level_SectorAt(DB_GetLevel(), t.sector);
    if ((t.flags & ACTOR_CRITICAL_ITEM) || !sector)
        return;
    // A copy names an object of another machine: never one of this machine's
    // own numbers, never number 0, never a client without a table.
    NID nid = t.netId;
    uint32_t owner = NetMsg_AddressClient(nid);
    if (nid > 0x7FFFF || NetMsg_AddressObject(nid) == 0 || owner == Host_OwnClient() || !Dbm_HasClient(owner))
        return;
    // A repeated create message replaces the earlier copy. An id bound to something other than an
    // actor is left alone and the message ignored.
    if (void* existing = Dbm_ResolveNID(nid)) {
        if (World_ClassOf(existing) != WORLD_TAG_ACTOR)
            return;
        Actor_Delete(static_cast<Actor*>(existing));
    }
    const HostHooks* h = HostHooks_Get();
    const WorldHooks* w = WorldHooks_Get();
    int kind = Host_GameKind();
    bool network = kind == 4 || kind == 5;
    if (t.logicClass & (LC_PLAYER | LC_PROJECTILE)) {
        bool player = (t.logicClass & LC_PLAYER) != 0;
        if (player) {
            // A client has one body, so its older ones go before the new one is made. They are
            // collected first because deleting during the walk would disturb the iteration; the
            // array holds at most 64.
            Actor* stale[64];
            int n = 0;
            for (Actor* p = Actor_GetFirstPlayer(); p && n < 64; p = Actor_GetNextPlayer())
                if (p->netId && NetMsg_AddressClient(p->netId) == owner)
                    stale[n++] = p;
            // Checked again before each delete, in case an earlier one already took this actor
            // with it.
            for (int i = 0; i < n; ++i)
                if (Actor_IsValid(stale[i]))
                    Actor_Delete(stale[i]);
            // Cleared at once, so the client record doesn't keep a deleted actor if the creation
            // below fails.
            if (ClientRecord* c = Router_GetClient(owner))
                c->pActor = nullptr;
        }
        Actor* a = Actor_New();
        if (!a) {
            dbm_Services()->errorPrint("dbm_CreateNewActor: FAIL! Unable to create a new blank actor.\n");
            Dbm_FreeNID(nid);
            return;
        }
        a->repType = player ? REP_WAX : REP_3DO;
        dbm_SetCopyFields(a, t);
        // The identity is the first letter of the costume name in upper case: 'r' (114) becomes
        // 'R' (82).
        if (player && network && costume[0])
            a->playerIdentity = uint8_t(costume[0] >= 'a' && costume[0] <= 'z' ? costume[0] - 32 : costume[0]);
        if ((a->flags & ACTOR_LOGIC_ON) && logic[0]) {
            Actor_SetLogic(a, logic, nullptr);
            if (w->getActorState)
                w->getActorState(a);
        }
        Actor_SetSector(a, sector);
        // The id must go into the actor and into the table, so that it can be found both from the
        // record and from a message.
        a->netId = nid;
        Dbm_SetObjectPtr(nid, a);
        // A projectile's model name comes in the item field. If the name fails the check or the
        // hook is absent, the actor still exists, only without a representation.
        const char* costumeName = player ? costume : item;
        if (Host_IsPlainName(costumeName, DBM_COSTUME_NAME) && h->loadCostume) {
            a->hRep = h->loadCostume(costumeName, player ? ResType("WAXF") : ResType("3DOF"));
            if (a->hRep && player && w->waxCreateInstance) {
                a->pRepInstance = w->waxCreateInstance(a->hRep);
                if (a->pRepInstance && h->waxSetLogic)
                    h->waxSetLogic(a->pRepInstance, "DRECK_PEX");
                // 0xFFFF and 0xFFFFFFFF are -1 in 16 and in 32 bits, meaning no value was given,
                // so the instance keeps its own.
                if (a->pRepInstance && chor != 0xFFFF && chor != 0xFFFFFFFFu && h->waxSetChor)
                    h->waxSetChor(a->pRepInstance, chor);
            } else if (a->hRep && !player && w->obj3doCreateInstance) {
                a->pRepInstance = w->obj3doCreateInstance(a->hRep);
            }
        }
        if (player) {
            // Links the new body to the client record, which Dbm_RemoveClient's caller and the
            // score code share; a client without a record still gets its actor.
            if (ClientRecord* c = Router_GetClient(owner))
                c->pActor = a;
            Actor_AddPlayer(a);
            Dbm_SortScores();
        }
        return;
    }
    if (!h->createActorFromItem || !Host_IsPlainName(item, sizeof item))
        return;
    Actor* a = h->createActorFromItem(item, sector, t.pos, t.repType == REP_3DO, nid, 0);
    // The item hook receives position and id, so only the three angles are copied here. The
    // message's other fields are not applied to this kind of actor.
    if (Actor_IsValid(a)) {
        a->pitch = uint16_t(t.pitch);
        a->yaw = uint16_t(t.yaw);
        a->roll = uint16_t(t.roll);
    }
}

// ---- Object lists ----------------------------------------------------------------------------------

static void dbm_ObjectList(const uint8_t* r, uint32_t len)
{
    // Compares the sender's list with the copies held here, both in rising order. The list must
    // ascend, as the sweep in Dbm_PostObjectList makes it, because the walk never steps back.
    uint32_t client = NetMsg_AddressClient(NetMsg_GetSource(r));
    // A list speaks for its sender's own objects; one naming this machine is
    // not believed.
    if (client == Host_OwnClient() || client == 0 || !Dbm_HasClient(client))
        return;
    uint16_t numbers[NETMSG_MAX_RECORD / 2];
    uint32_t count = sizeof numbers / sizeof numbers[0];
    if (NetMsg_BreakDbmObjectList(r, len, &count, numbers) || count == 0)
        return;
    // A leading marker means the range starts at number 0. Otherwise the first number opens the
    // range, and copies below it are left alone.
    uint32_t first = numbers[0];
    uint32_t i = 0;
    if (first == DBM_LIST_MARKER) {
        i = 1;
        first = 0;
    }
    if (first >= DBM_SLOTS)
        return;
    // With copies 3, 5 and 9 and the list marker, 3, 7, 9: 3 matches, 5 is deleted, 7 is requested
    // and 9 matches. The list is then used up, so higher copies stay. A closing marker keeps the
    // walk going to the end of the table, which deletes unlisted actors there too.
    for (uint32_t n = first; n < DBM_SLOTS && i < count; ++n) {
        void* object = Dbm_GetObjectPtr(client, int32_t(n));
        if (World_ClassOf(object) == WORLD_TAG_ACTOR) {
            if (numbers[i] != n)
                Actor_Delete(static_cast<Actor*>(object));
            else
                ++i;
        } else if (numbers[i] == n) {
            NID nid = client << 11 | n;
            // Number 0 is never requested, as it names no object. The index moves on even when the
            // throttle holds the request back, or the walk would stick at this number.
            if (n != 0 && Host_LevelRunning() && !dbm_RecentlyRequested(nid))
                dbm_PostObjectRequest(client, nid);
            ++i;
        }
    }
}

// ---- Global messages -------------------------------------------------------------------------------

static void dbm_SetGameState(int state)
{
    const HostHooks* h = HostHooks_Get();
    // Without a gameState hook, 1 stands in as the current state handed along with the new one.
    int current = h->gameState ? h->gameState() : 1;
    if (h->setGameState)
        h->setGameState(state, current);
}

// Compares the critical state before and after an update and announces only what changed. Which
// holder matters depends on the game class, and a holder of 0 means that nobody has the ball.
static void dbm_Announce(const CriticalState& before, const CriticalState& after)
{
    const HostHooks* h = HostHooks_Get();
    const WorldHooks* w = WorldHooks_Get();
    int gameClass = Host_GameClass();
    uint32_t own = Host_OwnClient();
    auto playClassSound = [&](const char* name) {
        if (!dbm_announceSound && w->registerDigi)
            dbm_announceSound = w->registerDigi(name, ResType("WAVD"), 64);
        if (dbm_announceSound && h->playSoundAtActor)
            h->playSoundAtActor(dbm_announceSound, nullptr, 64, 127, 4);
    };
    auto show = [&](int number) {
        if (h->showMessage)
            h->showMessage(number);
    };
    auto nameArg = [&](uint32_t client) {
        ClientRecord* c = Router_GetClient(client);
        if (c && h->addMessageArg)
            h->addMessageArg(c->name);
    };
    // Flag changes are announced only to the client that now holds the flag, and both flags are
    // tested since one update can change the two.
    if (gameClass == 1) {
        if (after.redHolder != before.redHolder && after.redHolder == own) {
            playClassSound("powerup.wav");
            show(5129);
        }
        if (after.blueHolder != before.blueHolder && after.blueHolder == own) {
            playClassSound("powerup.wav");
            show(5130);
        }
    } else if (gameClass == 3 && after.ballHolder != before.ballHolder) {
        if (after.ballHolder == own) {
            playClassSound("chicken2.wav");
            show(811);
        } else if (after.ballHolder) {
            // The name is added before the message is shown, so that it is there as an argument
            // when the text is built. With the ball going from client 3 to client 5, client 4 gets
            // the name of 5 and message 812.
            nameArg(after.ballHolder);
            show(812);
        } else {
            show(813);
        }
    } else if (gameClass == 2 && after.itClient != before.itClient) {
        playClassSound("powerup.wav");
        if (after.itClient == own) {
            show(809);
        } else {
            nameArg(after.itClient);
            show(810);
        }
    }
}

namespace {
// A global message with what the dispatch read once before looking at its
// type. Each theme handles its own types and answers false for any other.
struct DbmGlobal {
    // Borrowed from the buffer in Dbm_ProcessRequests and overwritten by the next message, so it
    // must not be kept after the call.
    const uint8_t* r;
    uint32_t len;
    const HostHooks* h;
    // Read once per message: whether a level runs. Handlers that create actors or effects give up
    // without one.
    bool running;
    Level* level;

    bool WorldMessage(uint32_t type) const;
    bool FlowMessage(uint32_t type) const;
    bool EffectMessage(uint32_t type) const;
};
}  // namespace

// Net ids of the architecture, new actors, object requests and lists,
// shattered walls.
bool DbmGlobal::WorldMessage(uint32_t type) const
{
    switch (type) {
    case MSG_ActorCreateNew:
        if (running)
            dbm_CreateNewActor(r, len);
        break;
    case MSG_WallSetNID: {
        uint32_t sector, wall;
        if (level && NetMsg_BreakDbmWallSetNID(r, len, &sector, &wall) == 0) {
            Sector* s = Level_SectorAt(level, sector);
            // The indexes come from the message, so sector, wall count and array are tested before
            // the write.
            if (s && wall < uint32_t(s->wallCount) && s->walls) {
                s->walls[wall].netId = NetMsg_GetSource(r);
                s->walls[wall].flags2 |= WALL_F2_NID_ASSIGNED;
            }
        }
        break;
    }
    case MSG_SectorSetNID: {
        uint32_t sector;
        if (level && NetMsg_BreakDbmSectorSetNID(r, len, &sector) == 0)
            if (Sector* s = Level_SectorAt(level, sector)) {
                s->netId = NetMsg_GetSource(r);
                s->flags2 |= SECTOR_F2_NID_ASSIGNED;
            }
        break;
    }
    case MSG_ObjectRequest: {
        uint32_t sender = NetMsg_AddressClient(NetMsg_GetSource(r));
        // A request without an object number asks for everything this machine owns. This machine's
        // own broadcasts and client 0 are not answered.
        if (!running || sender == Host_OwnClient() || sender == 0)
            break;
        LIST list = Router_NewMultiplexList(sender);
        // Opens a list for the asker so that the many create messages can be gathered and queued
        // together. The list that was open before must be put back before this one is queued.
        LIST previous = Router_SetOpenMultiplexList(list);
        uint32_t own = Host_OwnClient();
        for (Actor* a = Actor_GetFirst(); a;) {
            // Read before the handling, because the actor's logic also sees the request and may
            // remove the actor.
            Actor* next = a->worldNext;
            if (a->netId && NetMsg_AddressClient(a->netId) == own)
                dbm_ProcessActorRequest(a, r, len);
            a = next;
        }
        Router_SetOpenMultiplexList(previous);
        if (list)
            Router_QueueMultiplexList(list);
        if (h->sendArchitectureTo)
            h->sendArchitectureTo(sender);
        break;
    }
    case MSG_ObjectList:
        if (running)
            dbm_ObjectList(r, len);
        break;
    case MSG_ShatterWall: {
        uint32_t sector, wall;
        if (NetMsg_BreakDbmShatterWall(r, len, &sector, &wall) == 0) {
            Sector* s = Level_SectorAt(level, sector);
            if (s && s->walls && wall < uint32_t(s->wallCount))
                Wall_Shatter(&s->walls[wall], 0);
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// The game's course: level and game end, the game information, the start
// position, the configuration, scores, the critical items, and the comment
// and cheat lines.
bool DbmGlobal::FlowMessage(uint32_t type) const
{
    switch (type) {
    case MSG_EndLevel: {
        char text[ROUTER_REASON_SIZE] = "";
        if (NetMsg_BreakDBMEndLevel(r, len, text, sizeof text))
            break;
        dbm_ExpandText(text, sizeof text);
        // If the level is already ending, the text isn't shown again and sounds aren't stopped
        // again; state 2 is set either way.
        if (text[0] && !Router_IsLevelEnding()) {
            Router_BeginLevelEnd();
            if (h->stopAllSounds)
                h->stopAllSounds();
            if (h->showNetMessage)
                h->showNetMessage(text);
        }
        dbm_SetGameState(2);
        break;
    }
    case MSG_EndGame:
        dbm_SetGameState(8);
        Router_BeginLevelEnd();
        break;
    case MSG_SetClientGameInfo: {
        // Parsed into a local first, so a message that can't be read leaves the held game
        // information unchanged.
        GameInfo info{};
        if (NetMsg_BreakDbmSetGameInfo(r, len, &info))
            break;
        dbm_gameInfo = info;
        if (h->setGameClass)
            h->setGameClass(int(info.gameClass));
        if (Host_IsPlainName(info.name, sizeof info.name) && h->startGame)
            h->startGame(info.name);
        break;
    }
    case MSG_StartHere: {
        StartPosition s;
        if (!running || NetMsg_BreakDbmStartHere(r, len, &s))
            break;
        if (h->resetKeys)
            h->resetKeys();
        // All zeros means that the host had no start position to give; the game goes to state 8
        // instead of placing the player.
        if (s.sectorId == 0 && s.x == 0 && s.y == 0 && s.z == 0) {
            dbm_Services()->errorPrint("Dbm_ProcessRequests: Invalid start position returned from server!\n");
            dbm_SetGameState(8);
        } else {
            if (h->spawnPlayer)
                h->spawnPlayer(&s);
            dbm_lastRespawn = Host_Now();
        }
        break;
    }
    case MSG_SetGameConfiguration: {
        uint32_t bits;
        if (NetMsg_BreakSetGameConfig(r, len, &bits))
            break;
        if (h->setGameOptions)
            h->setGameOptions(bits & 0x7F);
        // Of the cheat bits only 0x20000 is applied, as local flag 0x200; the rest keep their
        // local values. Word 0x20085 with local cheats 0x3 gives options 0x05 and cheats 0x203.
        if (h->cheatFlags && h->setCheatFlags) {
            uint32_t cheats = h->cheatFlags();
            h->setCheatFlags((bits & 0x20000) ? cheats | 0x200 : cheats & ~0x200u);
        }
        break;
    }
    // Accepted without any action, so that the type isn't logged as unhandled.
    case MSG_ResetCTFGame:
        break;
    case MSG_ServerCritical: {
        // The copy must be taken before the update, which changes the state in place and would
        // leave dbm_Announce nothing to compare.
        CriticalState before = dbm_critical;
        NetMsg_ApplyServerCritical(r, len, &dbm_critical);
        dbm_Announce(before, dbm_critical);
        break;
    }
    case MSG_PostFragDelta:
        dbm_HandleFragDelta(r, len);
        break;
    case MSG_PostFragUpdate:
        dbm_HandleFragUpdate(r, len);
        break;
    case MSG_PostComment: {
        char text[80] = "";
        if (NetMsg_BreakDbmComment(r, len, text, sizeof text))
            break;
        dbm_ExpandText(text, sizeof text);
        if (h->showStringColor)
            h->showStringColor(text, 1, 14);
        if (h->addLobbyMessage)
            h->addLobbyMessage(text);
        break;
    }
    case MSG_PostCheat: {
        // Typed codes run debug actions on this machine: only its own posts count.
        char text[80];
        if (NetMsg_AddressClient(NetMsg_GetSource(r)) == Host_OwnClient() &&
            NetMsg_BreakDbmCheat(r, len, text, sizeof text) == 0 && h->feedCheatText)
            h->feedCheatText(text);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Effects, corpses, explosions and sounds that other machines show here.
bool DbmGlobal::EffectMessage(uint32_t type) const
{
    switch (type) {
    case MSG_InstantActor: {
        uint32_t kind, sector;
        float pos[3];
        if (!running || NetMsg_BreakDbmInstantActor(r, len, &kind, &sector, pos))
            break;
        Sector* s = Level_SectorAt(level, sector);
        if (s && h->createEffectActor) {
            Actor* a = h->createEffectActor(kind, s, pos);
            // Marks the actor as an effect, whatever class the hook gave it.
            if (Actor_IsValid(a))
                a->logicClass |= LC_FX;
        }
        break;
    }
    case MSG_FXSpawn: {
        uint32_t kind, sector, parameter;
        float pos[3];
        if (!running || NetMsg_BreakDbmFXSpawn(r, len, &kind, &sector, &parameter, pos))
            break;
        Sector* s = Level_SectorAt(level, sector);
        if (!s || !h->spawnEffect)
            break;
        // Kinds 0 and 4 pass the parameter as a signed value, and kind 5 is kind 4 with the sign
        // turned: 3 becomes -3. For kinds 1 to 3 it is a repeat count, so 1000 yields 32 effects.
        // Other kinds do nothing.
        if (kind == 0 || kind == 4)
            h->spawnEffect(kind, s, pos, int32_t(parameter));
        else if (kind == 5)
            h->spawnEffect(4, s, pos, -int32_t(parameter));
        else if (kind >= 1 && kind <= 3)
            for (uint32_t i = 0; i < parameter && i < DBM_FX_REPEAT_MAX; ++i)
                h->spawnEffect(kind, s, pos, 0);
        break;
    }
    case MSG_CreateCorpse: {
        char item[ACTOR_ITEM_NAME];
        uint32_t kind, sector;
        float pos[3];
        if (!running || NetMsg_BreakDbmCreateCorpse(r, len, item, sizeof item, &kind, &sector, pos))
            break;
        Sector* s = Level_SectorAt(level, sector);
        if (s && Host_IsPlainName(item, sizeof item) && h->createCorpse)
            h->createCorpse(item, kind, s, pos);
        break;
    }
    case MSG_Explosion: {
        char item[ACTOR_ITEM_NAME];
        uint32_t sector;
        float pos[3];
        if (NetMsg_BreakDbmExplosion(r, len, item, sizeof item, &sector, pos) == 0 &&
            Host_IsPlainName(item, sizeof item) && h->showExplosion)
            if (Sector* s = Level_SectorAt(level, sector))
                h->showExplosion(item, s, pos);
        break;
    }
    case MSG_PlaySoundActor: {
        char name[32];
        uint32_t a, b, c;
        // Reached when the message names no actor, so the hook gets null. The same type aimed at
        // an actor is handled in dbm_ProcessActorRequest.
        if (dbm_LocalPlayerPlaying() && NetMsg_BreakSoundPlayActor(r, len, name, sizeof name, &a, &b, &c) == 0 &&
            Host_IsPlainName(name, sizeof name) && h->playNamedSoundAtActor)
            h->playNamedSoundAtActor(name, nullptr, int(a), int(b), int(c | 4));
        break;
    }
    case MSG_PlaySoundPosition: {
        char name[32];
        uint32_t a, b, c, sector;
        float pos[3];
        if (dbm_LocalPlayerPlaying() &&
            NetMsg_BreakSoundPlayPosition(r, len, name, sizeof name, &a, &b, &c, &sector, pos) == 0 &&
            Host_IsPlainName(name, sizeof name) && h->playNamedSoundAtPosition)
            h->playNamedSoundAtPosition(name, Level_SectorAt(level, sector), pos, int(a), int(b), int(c | 4));
        break;
    }
    case MSG_StopSound: {
        char name[32];
        if (NetMsg_BreakSoundStop(r, len, name, sizeof name) == 0 && Host_IsPlainName(name, sizeof name) &&
            h->stopSoundByName)
            h->stopSoundByName(name);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Offers the message to the three handlers in order; the first that knows the type ends the
// search. A type counts as handled even if its contents were bad or no level runs.
static void dbm_GlobalMessage(const uint8_t* r, uint32_t len)
{
    uint32_t type = NetMsg_GetType(r) & MSG_TYPE_MASK;
    const DbmGlobal g{r, len, HostHooks_Get(), Host_LevelRunning(), DB_GetLevel()};
    if (g.WorldMessage(type) || g.FlowMessage(type) || g.EffectMessage(type))
        return;
    if (NetMsg_ReportDue(NetMsg_AddressClient(NetMsg_GetSource(r)), type))
        dbm_Services()->errorPrint("Dbm_ProcessRequests: Unhandled message %s\n", NetMsg_GetName(r));
}

// Empties the router's queue for this message class, then does the hold-time work. The effect
// count restarts here, so Dbm_PostFXSpawn's limit applies between two calls.
void Dbm_ProcessRequests(void)
{
    dbm_fxCount = 0;
    uint8_t record[NETMSG_MAX_RECORD];
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM)) {
        uint32_t len = Router_GetMessageLength(h);
        // A message larger than the buffer is not copied in part: its length becomes 0 and the
        // header test below skips it.
        if (len > sizeof record)
            len = 0;
        const void* p = Memory_LockHandle(h);
        if (len && p)
            std::memcpy(record, p, len);
        // Unlocked and freed before the handling, so the handlers work only on the copy. Messages
        // that are then skipped have been freed too.
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        if (len < NETMSG_HEADER_SIZE)
            continue;
        // A target of 0, or one whose object number is 0, names no record and makes the message
        // global.
        uint32_t target = NetMsg_GetTarget(record);
        if (target != 0 && NetMsg_AddressObject(target) != 0)
            dbm_ObjectMessage(record, len);
        else
            dbm_GlobalMessage(record, len);
    }
    // Runs after the queue is empty, so the hold times are worked out from the state the messages
    // left.
    int kind = Host_GameKind();
    if (kind == 4)
        Dbm_UpdateHoldTime(1);
    else if (kind == 5)
        dbm_HostHoldAccounting();
}
