/*
 * Hands out, binds and frees the object numbers of up to 256 clients, each with its own table of
 * 2048 slots. A number comes from Dbm_NewObjectID, can be looked up once Dbm_SetObjectPtr stores a
 * record in its slot, and gets a time stamp when the slot is cleared, which steers later searches.
 * The tables are shared static state, and a client's table must exist before numbers can be issued
 * for it. The bound records belong to others, but Dbm_RemoveClient destroys the actors among them.
 * The rest posts plain messages between ids and prints the tables to a file.
 */
#include "world/Dbm.h"

#include <cstring>
#include <ctime>

#include "core/ModuleLife.h"
#include "core/Res.h"
#include "platform/OsClock.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// One client's table: the movable block stays locked while it exists, so the
// slots can be read through `slots` without a lock per lookup.
struct dbm_List {
    // Null while the client has no table; Dbm_HasClient tests just this field.
    MHANDLE handle;
    NIDSlot* slots;
    // The search for a new number starts after this one; 0 in a fresh table, so the first number
    // issued is 1.
    uint32_t lastIssued;
};

static ModuleLife dbm_life = {"Dbm", nullptr, false, false};
static dbm_List dbm_lists[DBM_CLIENTS];
static WorldSound dbm_chatSound;

static ModuleServices* dbm_Services(void) { return ModuleLife_Services(&dbm_life); }

// Unlocks the block before freeing it, undoing the lock held since dbm_NewClientNIDList. The entry
// is then cleared, so Dbm_HasClient turns false and a second call returns at once. Bound records
// are not touched.
static void dbm_FreeList(uint32_t client)
{
    dbm_List& list = dbm_lists[client];
    if (!list.handle)
        return;
    ModuleServices* phs = dbm_Services();
    phs->handleUnlock(list.handle);
    phs->handleFree(list.handle);
    list = dbm_List{};
}

static void dbm_FreeAllLists(void)
{
    for (uint32_t c = 0; c < DBM_CLIENTS; ++c)
        dbm_FreeList(c);
}

// The one range check for slot access: null for a client above 255, a number above 2047 or a
// client without a table. It logs nothing, so callers that want an error line test Dbm_HasClient
// first.
static NIDSlot* dbm_Slot(uint32_t client, uint32_t object)
{
    if (client >= DBM_CLIENTS || object >= DBM_SLOTS || !dbm_lists[client].slots)
        return nullptr;
    return &dbm_lists[client].slots[object];
}

// ---- Life cycle -----------------------------------------------------------------------

int Dbm_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    return ModuleLife_Initialize(&dbm_life, services, desc, Dbm_SysInitialize);
}

void Dbm_SysTerminate(void) { ModuleLife_Terminate(&dbm_life); }

int Dbm_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&dbm_life))
        return 1;
    // Clears the entries without freeing them, so tables of an earlier run must already be gone,
    // as Dbm_SysShutdown leaves them.
    std::memset(dbm_lists, 0, sizeof dbm_lists);
    if (dbm_NewClientNIDList(CLIENT_HOST) || dbm_NewClientNIDList(CLIENT_LEVEL)) {
        // Client 1's table may exist when client 2's allocation fails, so whatever was made is
        // given back before the failure is reported.
        dbm_FreeAllLists();
        ModuleLife_Failed(&dbm_life);
        return 1;
    }
    ModuleLife_Started(&dbm_life);
    return 0;
}

void Dbm_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown, so that the decision to free the tables rests on the state
    // the module had on entry.
    bool wasStarted = dbm_life.started;
    ModuleLife_Shutdown(&dbm_life);
    if (wasStarted)
        dbm_FreeAllLists();
}

// Writes the section header and nothing else: the bindings are pointers of this run, and no table
// contents go into the saved game.
int Dbm_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&dbm_life, transfer, ModuleTag("DbmB"), "Saving: Dbm System"))
        return 1;
    ModuleLife_Success(&dbm_life);
    return 0;
}

int Dbm_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&dbm_life, transfer, ModuleTag("DbmB")))
        return 1;
    ModuleLife_Success(&dbm_life);
    return 0;
}

int Dbm_Pause(void) { return 0; }
int Dbm_Resume(void) { return 0; }

int Dbm_SysOpen(void)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->registerDigi)
        dbm_chatSound = hooks->registerDigi("riflout.wav", ResType("WAVD"), 1);
    return 0;
}

int Dbm_SysClose(void)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (dbm_chatSound && hooks->unregisterDigi)
        hooks->unregisterDigi(dbm_chatSound);
    // Cleared even without an unregister hook, so a second close finds nothing to release.
    dbm_chatSound = nullptr;
    return 0;
}

// Bindings of every client are lost, and clients other than 1 and 2 have no table until they are
// added again. Numbering restarts at 1.
int Dbm_Reset(void)
{
    dbm_FreeAllLists();
    dbm_NewClientNIDList(CLIENT_HOST);
    dbm_NewClientNIDList(CLIENT_LEVEL);
    return 0;
}

int Dbm_FreeAll(void)
{
    dbm_FreeAllLists();
    return 0;
}

// ---- Object ids --------------------------------------------------------------------------

int dbm_NewClientNIDList(uint32_t client)
{
    if (client >= DBM_CLIENTS)
        return 1;
    ModuleServices* phs = dbm_Services();
    dbm_List& list = dbm_lists[client];
    // An existing table is logged but kept and wiped, which unbinds all of its records.
    // Dbm_AddClient refuses that case beforehand, so use it when a client may already be known.
    if (list.handle) {
        phs->errorPrint("dbm_NewClientNIDList: Reallocation of client id List client #%d\n", int(client));
    } else {
        list.handle = phs->handleAlloc(uint32_t(DBM_SLOTS * sizeof(NIDSlot)));
        if (!list.handle)
            return 1;
        // The lock is held until dbm_FreeList, because the pointer is kept and a movable block may
        // only be read through it while locked.
        list.slots = static_cast<NIDSlot*>(phs->handleLock(list.handle));
    }
    std::memset(list.slots, 0, DBM_SLOTS * sizeof(NIDSlot));
    list.lastIssued = 0;
    return 0;
}

int Dbm_AddClient(uint32_t client)
{
    if (client < DBM_CLIENTS && dbm_lists[client].handle) {
        dbm_Services()->errorPrint("Dbm_AddClient: Client %d already exists.\n", int(client));
        return 1;
    }
    return dbm_NewClientNIDList(client);
}

int Dbm_HasClient(uint32_t client) { return client < DBM_CLIENTS && dbm_lists[client].handle != nullptr; }

uint32_t Dbm_GetLastIssued(uint32_t client) { return client < DBM_CLIENTS ? dbm_lists[client].lastIssued : 0; }

// Searches forward from the last number issued, visiting each of 1 to 2046 once and ending with
// that last number itself. The result is not marked as taken: the caller binds it with
// Dbm_SetObjectPtr.
uint32_t Dbm_NewObjectID(uint32_t client)
{
    if (!Dbm_HasClient(client)) {
        dbm_Services()->errorPrint("Dbm_NewObjectID: Client ID %d is not a valid client.\n", int(client));
        return 0;
    }
    dbm_List& list = dbm_lists[client];
    uint32_t best = 0;
    uint32_t bestFreedAt = 0;
    uint32_t n = list.lastIssued;
    for (uint32_t i = 0; i < DBM_LAST_ISSUED; ++i) {
        // Wraps past 2046 to 1, so 0 and 2047 are never issued. After 2046, n + 1 is 2047 and the
        // search goes on at 1.
        n = n + 1 > DBM_LAST_ISSUED ? 1 : n + 1;
        const NIDSlot& slot = list.slots[n];
        if (slot.pObject)
            continue;
        // A never-used number ends the search at once. Otherwise the smallest stamp wins: after 5,
        // with 6 bound, 7 freed at 900, 8 freed at 400 and the others bound, the result is 8.
        if (slot.freedAt == 0) {
            best = n;
            break;
        }
        if (!best || slot.freedAt < bestFreedAt) {
            best = n;
            bestFreedAt = slot.freedAt;
        }
    }
    if (!best) {
        // Every number is bound: the creator fails softly instead of the
        // program ending, since remote requests create objects on the host.
        dbm_Services()->errorPrint("Dbm_NewObjectID: Client ID %d has no free object id.\n", int(client));
        return 0;
    }
    list.lastIssued = best;
    return best;
}

NID Dbm_NewLocalObjectID(void* record)
{
    uint32_t own = uint32_t(Router_GetOwnClientID()) & 255;
    uint32_t number = Dbm_NewObjectID(own);
    if (!number)
        return 0;
    // Client number above, 11 bits of object number below: client 3 and number 5 give 3 * 2048 + 5
    // = 6149.
    NID nid = own << 11 | (number & 0x7FF);
    Dbm_SetObjectPtr(nid, record);
    return nid;
}

void* Dbm_GetObjectPtr(uint32_t client, int32_t objectNumber)
{
    // -1 is a quiet "no object". Other negative numbers become huge when made unsigned and fail
    // the range check in dbm_Slot.
    if (objectNumber == -1)
        return nullptr;
    if (!Dbm_HasClient(client)) {
        dbm_Services()->errorPrint("Dbm_GetObjectPtr: ClientID %d doesn't have a valid nid list.\n", int(client));
        return nullptr;
    }
    NIDSlot* slot = dbm_Slot(client, uint32_t(objectNumber));
    return slot ? slot->pObject : nullptr;
}

// Unlike Dbm_GetObjectPtr, logs nothing for an unknown client, so ids taken from messages can be
// tried without filling the log.
void* Dbm_ResolveNID(NID nid)
{
    NIDSlot* slot = dbm_Slot(NetMsg_AddressClient(nid), NetMsg_AddressObject(nid));
    return slot ? slot->pObject : nullptr;
}

void Dbm_SetObjectPtr(NID nid, void* record)
{
    uint32_t client = NetMsg_AddressClient(nid);
    if (!Dbm_HasClient(client)) {
        dbm_Services()->errorPrint("Dbm_SetObjectPtr: ClientID %d doesn't have a valid nid list.\n", int(client));
        return;
    }
    NIDSlot* slot = dbm_Slot(client, NetMsg_AddressObject(nid));
    slot->pObject = record;
    // Only freeing stamps the slot. Binding leaves an old stamp in place, which does no harm
    // because the search skips bound slots before it looks at stamps.
    if (!record)
        slot->freedAt = OsClock_GetTime();
}

// Unbinds without logging and reports 0 even when the client has no table. The record itself is
// not freed and keeps its own copy of the id.
int Dbm_FreeNID(NID nid)
{
    NIDSlot* slot = dbm_Slot(NetMsg_AddressClient(nid), NetMsg_AddressObject(nid));
    if (slot) {
        slot->pObject = nullptr;
        slot->freedAt = OsClock_GetTime();
    }
    return 0;
}

int Dbm_RemoveClient(uint32_t client)
{
    if (!Dbm_HasClient(client)) {
        dbm_Services()->errorPrint("Dbm_RemoveClient: Client %d has no nid list.\n", int(client));
        return 1;
    }
    // Only actors are destroyed; walls, sectors and generators just lose their binding. The table
    // must outlast this loop, which reads it again on each pass, so it is freed afterwards.
    for (uint32_t n = 0; n < DBM_SLOTS; ++n) {
        void* record = dbm_lists[client].slots[n].pObject;
        if (record && World_ClassOf(record) == WORLD_TAG_ACTOR)
            actor_Destroy(static_cast<Actor*>(record));
    }
    dbm_FreeList(client);
    return 0;
}

// ---- Messages ------------------------------------------------------------------------------

void Dbm_SendMessage(NID target, NID source, uint32_t type)
{
    // The target id serves twice: inside the message it names the record, and as the posting
    // address it picks the machine.
    NetMessage* msg = NetMsg_MakeDbmGeneric(type);
    NetMsg_SetTarget(msg->bytes, target);
    NetMsg_SetSource(msg->bytes, source);
    NetMsg_Post(target, 0, msg);
}

// ---- Usage dump --------------------------------------------------------------------------------

static void dbm_DumpRecord(MFILE file, void* record)
{
    ModuleServices* phs = dbm_Services();
    switch (World_ClassOf(record)) {
    case WORLD_TAG_SECTOR:
        phs->filePrintf(file, "\t\tSECTOR: %d\n", int(static_cast<Sector*>(record)->index));
        break;
    case WORLD_TAG_WALL: {
        Wall* wall = static_cast<Wall*>(record);
        phs->filePrintf(file, "\t\tWALL: %d in Sector: %d\n", int(wall->wallIndex),
                        wall->pSectorOwner ? int(wall->pSectorOwner->index) : -1);
        break;
    }
    case WORLD_TAG_ACTOR: {
        static const char* const classNames[] = {"PLAYER ", "PROJECTILE ", "BADGUY ", "CORPSE ", "ITEM ",
                                                 "RED_FLAG ", "BLUE_FLAG ", "HAS_BALL ", "IS_IT ", "FX "};
        // Runs parallel to classNames: the bit at an index is printed with the name at the same
        // index, so add to both in the same place.
        static const uint32_t classBits[] = {LC_PLAYER, LC_PROJECTILE, LC_BADGUY, LC_CORPSE, LC_ITEM,
                                             LC_HAS_RED_FLAG, LC_HAS_BLUE_FLAG, LC_HAS_BALL, LC_IS_IT, LC_FX};
        Actor* actor = static_cast<Actor*>(record);
        phs->filePrintf(file, "\t\tACTOR: %p \tLogic Class:%x\n", record, actor->logicClass);
        phs->filePrintf(file, "\t\tAt X: %f\tY: %f\tZ: %f\n", double(actor->pos[0]), double(actor->pos[1]),
                        double(actor->pos[2]));
        phs->filePrintf(file, "\t\tActor Rep: ");
        char name[64] = "";
        if (actor->hRep && Res_GetName(actor->hRep, name, sizeof name))
            phs->filePrintf(file, "%s ", name);
        else
            phs->filePrintf(file, "None\n");
        for (size_t i = 0; i < sizeof classBits / sizeof classBits[0]; ++i)
            if (actor->logicClass & classBits[i])
                phs->filePrintf(file, "%s", classNames[i]);
        phs->filePrintf(file, "\n");
        break;
    }
    case WORLD_TAG_GENERATOR:
        phs->filePrintf(file, "\t\tGEN:\n");
        break;
    default:
        phs->filePrintf(file, "\t\tUNKNOWN:\n");
        break;
    }
}

void Dbm_DumpNetUsage(MFILE file)
{
    ModuleServices* phs = dbm_Services();
    const WorldHooks* hooks = WorldHooks_Get();
    time_t now = time(nullptr);
    char when[64] = "";
    struct tm parts;
    if (localtime_r(&now, &parts))
        strftime(when, sizeof when, "%c", &parts);
    Level* level = DB_GetLevel();
    phs->filePrintf(file, "Mesarider Network Usage Dump:\n");
    phs->filePrintf(file, "Time: %s\n", when);
    phs->filePrintf(file, "Level:%s\n", level ? level->name : "");
    phs->filePrintf(file, "Game Name: %s\n", hooks->networkGameName ? hooks->networkGameName() : "");
    phs->filePrintf(file, "User Name: %s\n", hooks->playerName ? hooks->playerName() : "");
    phs->filePrintf(file, "---------------------------------\n");
    phs->filePrintf(file, "Broadcast Client Id: %d\n", 0);
    phs->filePrintf(file, "Server Client Id: %d\n", 1);
    phs->filePrintf(file, "Static Ids Client Id: %d\n", 2);
    phs->filePrintf(file, "Player Client Id Start: %d\n\n", 3);
    // Stops before client 255, and the slot loop below stops before number 2047, so neither
    // appears in the dump.
    for (uint32_t c = 0; c < DBM_CLIENTS - 1; ++c) {
        phs->filePrintf(file, "Client Number: %d ", int(c));
        if (c == 0)
            phs->filePrintf(file, "- BROADCAST CLIENT");
        else if (c == 1)
            phs->filePrintf(file, "- SERVER CLIENT");
        else if (c == 2)
            phs->filePrintf(file, "- STATIC ID's CLIENT");
        phs->filePrintf(file, "\n");
        if (Dbm_HasClient(c)) {
            ClientRecord* record = Router_GetClient(c);
            uint32_t address = 0;
            // Copies the first four address bytes into a number, so the hex output follows this
            // machine's byte order. Without a client record it prints 0.
            if (record)
                std::memcpy(&address, record->address, 4);
            phs->filePrintf(file, "Name: %s\n", record ? record->name : "");
            phs->filePrintf(file, "Net address: %x\n", address);
            phs->filePrintf(file, "Last heard from: %d\n", record ? int(record->lastHeard) : 0);
            for (uint32_t n = 0; n < DBM_SLOTS - 1; ++n) {
                void* object = dbm_lists[c].slots[n].pObject;
                if (!object)
                    continue;
                phs->filePrintf(file, "\t%d)\t%p\n", int(n), object);
                dbm_DumpRecord(file, object);
            }
        }
        phs->filePrintf(file, "\n");
    }
}
