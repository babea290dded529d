/*
 * Keeps the logic nodes attached to walls and sectors, delivers events to them, posts events as
 * network messages, and saves and restores the nodes with the level. It also drives the wall,
 * sector, actor and Dbm modules, bringing them up in that order and taking them down in reverse.
 * Nodes come from a pool that exists only between DB_SysOpen and DB_SysClose, so attaching needs
 * an open system. The dispatch flag shared by the posting functions changes how an event is sent,
 * and saving and restoring work on the level named by DB_SetLevel.
 */
#include "world/DB.h"

#include <cstring>
#include <vector>

#include "core/List.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// One remembered event: who, what, and when it was last posted (game clock).
struct db_RepeatItem {
    // Both pointers serve only for comparison and are not followed, so an entry may outlast the
    // objects it names.
    void* target;
    void* source;
    uint32_t code;
    uint32_t words[3];
    uint32_t time;
};

static ModuleLife db_life = {"DB", nullptr, false, false};
static bool db_open;
// Source of every LogicNode made here; null while the system is closed, which makes DB_AddLogic
// return null.
static MemPool* db_nodePool;
static LIST db_repeatList;
// Nonzero while a message is being dispatched, as set through DB_SetInDispatch. Events posted then
// go out marked as in dispatch, and wall shattering is not posted.
static int db_inDispatch;
static uint32_t db_passStamp;
// Borrowed, not owned. With no level set, a save writes no logic nodes.
static Level* db_level;

static ModuleServices* db_Services(void) { return ModuleLife_Services(&db_life); }

void DB_SetLevel(Level* level) { db_level = level; }
Level* DB_GetLevel(void) { return db_level; }

// ---- Life cycle ---------------------------------------------------------------------------

static int db_PauseEntry(void) { return DB_Pause(); }

int DB_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    // The modules below come up first, and only the first time; the first one to fail ends the
    // call with 1 before this module is marked initialised.
    if (!db_life.initialised) {
        if (Wall_SysInitialize(services, nullptr) || Sector_SysInitialize(services, nullptr) ||
            Actor_SysInitialize(services, nullptr) || Dbm_SysInitialize(services, nullptr))
            return 1;
    }
    int result = ModuleLife_Initialize(&db_life, services, desc, DB_SysInitialize);
    // The entry points are handed out only on success, and only if the caller passed a descriptor
    // to fill.
    if (result == 0 && desc) {
        desc->terminate = DB_SysTerminate;
        desc->startup = DB_SysStartup;
        desc->shutdown = DB_SysShutdown;
        desc->save = DB_SysSave;
        desc->restore = DB_SysRestore;
        desc->pause = db_PauseEntry;
        desc->resume = DB_Resume;
    }
    return result;
}

void DB_SysTerminate(void)
{
    // Read before ModuleLife_Terminate can change it, so the lower modules are taken down only if
    // this one was really up.
    bool was = db_life.initialised;
    ModuleLife_Terminate(&db_life);
    if (!was)
        return;
    Dbm_SysTerminate();
    Actor_SysTerminate();
    Sector_SysTerminate();
    Wall_SysTerminate();
}

int DB_SysStartup(void)
{
    // Skipped when this module is not initialised or already started; ModuleLife_BeginStartup then
    // decides what the call returns.
    if (db_life.initialised && !db_life.started) {
        if (Wall_SysStartup() || Sector_SysStartup() || Actor_SysStartup() || Dbm_SysStartup())
            return 1;
    }
    if (ModuleLife_BeginStartup(&db_life))
        return 1;
    db_open = false;
    db_passStamp = 0;
    ModuleLife_Started(&db_life);
    return 0;
}

void DB_SysShutdown(void)
{
    bool was = db_life.started;
    // Lower modules stop in the reverse of their start order, and only if this module had been
    // started.
    if (was) {
        Dbm_SysShutdown();
        Actor_SysShutdown();
        Sector_SysShutdown();
        Wall_SysShutdown();
    }
    ModuleLife_Shutdown(&db_life);
    db_level = nullptr;   // the level may go after this; a new start names its own
}

// Pauses in start order, while DB_Resume goes backwards, so Dbm pauses last and resumes first.
int DB_Pause(void)
{
    Wall_Pause();
    Sector_Pause();
    Actor_Pause();
    Dbm_Pause();
    return 0;
}

void DB_Resume(void)
{
    Dbm_Resume();
    Actor_Resume();
    Sector_Resume();
    Wall_Resume();
}

// Creates the node pool and the repeat list together. A second open without a close between fails
// and leaves the existing pool and list alone.
int DB_SysOpen(void)
{
    ModuleServices* phs = db_Services();
    phs->statusPrint("Open: Db System ");
    if (db_open) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    db_nodePool = Memory_CreatePool(sizeof(LogicNode), 100, 100);
    db_repeatList = List_Create(sizeof(db_RepeatItem), 10);
    if (!db_nodePool || !db_repeatList) {
        // Only one of the two may have failed, so whichever exists is released and both pointers
        // are cleared; the system stays closed and can be opened again.
        if (db_nodePool)
            Memory_DestroyPool(db_nodePool);
        if (db_repeatList)
            List_Destroy(db_repeatList);
        db_nodePool = nullptr;
        db_repeatList = nullptr;
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    db_open = true;
    Dbm_SysOpen();
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

// Nodes live in the pool destroyed here, so walls and sectors must not use their logics lists
// afterwards. Closing twice fails with 1.
int DB_SysClose(void)
{
    ModuleServices* phs = db_Services();
    phs->statusPrint("Close: Db System ");
    if (!db_open) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    Memory_DestroyPool(db_nodePool);
    List_Destroy(db_repeatList);
    db_nodePool = nullptr;
    db_repeatList = nullptr;
    db_open = false;
    Dbm_SysClose();
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

// ---- Logic nodes -------------------------------------------------------------------------

// The list head and flags word of a wall or sector; 0 for anything else.
static LogicNode** db_LogicsOf(void* object, uint32_t** flags2, uint32_t** netId, uint32_t* nidBit)
{
    // The outputs are written only for walls and sectors; callers must check the returned head
    // before using them.
    switch (World_ClassOf(object)) {
    case WORLD_TAG_WALL: {
        Wall* wall = static_cast<Wall*>(object);
        *flags2 = &wall->flags2;
        *netId = &wall->netId;
        *nidBit = WALL_F2_NID_ASSIGNED;
        return &wall->logics;
    }
    case WORLD_TAG_SECTOR: {
        Sector* sector = static_cast<Sector*>(object);
        *flags2 = &sector->flags2;
        *netId = &sector->netId;
        *nidBit = SECTOR_F2_NID_ASSIGNED;
        return &sector->logics;
    }
    default:
        return nullptr;
    }
}

// Puts a new node at the head of the object's list, so the latest one is visited first. Returns
// null for an object that is neither wall nor sector, when the system is closed, or when the pool
// yields no node. The data pointer is stored as given and handed to the handler with each event.
LogicNode* DB_AddLogic(void* object, void* data, uint32_t logicType, LogicHandler handler)
{
    uint32_t *flags2, *netId, nidBit;
    LogicNode** head = db_LogicsOf(object, &flags2, &netId, &nidBit);
    if (!head || !db_nodePool)
        return nullptr;
    auto* node = static_cast<LogicNode*>(Memory_PoolAlloc(db_nodePool));
    if (!node)
        return nullptr;
    node->logicType = logicType;
    node->handler = handler;
    node->data = data;
    // Both masks start with all bits set, so a new node hears every event and sender class until
    // its owner narrows them.
    node->eventMask = 0xFFFFFFFFu;
    node->classMask = 0xFFFFFFFFu;
    node->next = *head;
    *head = node;
    *flags2 |= 1;
    // An object gets its network ID with its first node; later nodes share it. DB_PostEvent needs
    // this ID to address the object.
    if (!*netId) {
        *netId = Dbm_NewLocalObjectID(object);
        *flags2 |= nidBit;
    }
    return node;
}

// Unlinks and frees one node but leaves node->data to its owner. A node that is not on this
// object's list is ignored.
void DB_RemoveLogic(void* object, LogicNode* node)
{
    uint32_t *flags2, *netId, nidBit;
    LogicNode** head = db_LogicsOf(object, &flags2, &netId, &nidBit);
    MR_ASSERT(db_Services(), head != nullptr);
    // Following the address of each link, not the node, lets the head be unlinked in the same way
    // as any later node.
    LogicNode** link = head;
    while (*link && *link != node)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = node->next;
    // The network ID goes with the last node, as it came with the first.
    if (!*head && *netId) {
        Dbm_FreeNID(*netId);
        *netId = 0;
        *flags2 |= nidBit;
    }
    Memory_PoolFree(node);
}

// A logicType of 0 removes every node on the object. The data behind the nodes is left to its
// owner.
void DB_RemoveLogicsByType(void* object, uint32_t logicType)
{
    uint32_t *flags2, *netId, nidBit;
    LogicNode** head = db_LogicsOf(object, &flags2, &netId, &nidBit);
    MR_ASSERT(db_Services(), head != nullptr);
    LogicNode** link = head;
    while (*link) {
        LogicNode* node = *link;
        if (logicType == 0 || node->logicType == logicType) {
            if (link == head)
                *flags2 |= 1;
            *link = node->next;
            Memory_PoolFree(node);
        } else {
            // Advances only past a node that stays; after a removal the same link already points
            // at the next candidate.
            link = &node->next;
        }
    }
}

// Handlers may attach or detach nodes (their own among them) while the walk
// runs: the walk visits the nodes attached when it began, skipping those
// detached meanwhile; nodes attached meanwhile wait for the next event.
void DB_SendToLogics(void* object, uint32_t code, const uint32_t* words, uint32_t mask, uint32_t senderClass)
{
    uint32_t *flags2, *netId, nidBit;
    LogicNode** head = db_LogicsOf(object, &flags2, &netId, &nidBit);
    if (!head)
        return;
    // Snapshot of the nodes to visit: a handler's changes to the list then
    // cannot send the walk through a freed node.
    LogicNode* local[32];
    // The first 32 nodes fit in the local array and the rest spill into the vector, so index 32
    // reads more[0].
    std::vector<LogicNode*> more;
    uint32_t count = 0;
    for (LogicNode* n = *head; n; n = n->next) {
        if (count < 32)
            local[count] = n;
        else
            more.push_back(n);
        ++count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        LogicNode* node = i < 32 ? local[i] : more[i - 32];
        // Still attached? (an earlier handler may have detached it)
        LogicNode* n = *head;
        // The saved pointer is only compared with the live list until it is found there; its
        // fields are not read before that.
        while (n && n != node)
            n = n->next;
        if (!n || !node->handler)
            continue;
        // A mask of 0 skips this test and reaches nodes whatever their eventMask. Otherwise one
        // shared bit is enough: mask 4 passes an eventMask of 6 but not one of 3.
        if (mask && !(mask & node->eventMask))
            continue;
        // Here 0 works the other way: a senderClass of 0 shares no bit with any classMask, so no
        // handler is called.
        if (senderClass & node->classMask)
            node->handler(node->data, code, words);
    }
}

// ---- Events ------------------------------------------------------------------------------------

uint32_t DB_GetNID(const void* record)
{
    // 0 means the record has no network ID, or is of a class not handled here; DB_PostEvent sends
    // nothing to such a target.
    switch (World_ClassOf(record)) {
    case WORLD_TAG_SECTOR:
        return static_cast<const Sector*>(record)->netId;
    case WORLD_TAG_WALL:
        return static_cast<const Wall*>(record)->netId;
    case WORLD_TAG_ACTOR:
        return static_cast<const Actor*>(record)->netId;
    case WORLD_TAG_GENERATOR: {
        const WorldHooks* hooks = WorldHooks_Get();
        // Generators keep their ID behind a hook, and without one they count as having none. The
        // cast is needed because the hook takes a non-const pointer.
        return hooks->generatorNetId ? hooks->generatorNetId(const_cast<void*>(record)) : 0;
    }
    default:
        return 0;
    }
}

// Sends an event to the target's network ID. The first posting goes to this machine and all
// others; one made during dispatch, or equal to a recent one, is posted with the in-dispatch mark
// instead. Events are equal when target, source, code and all three words match.
void DB_PostEvent(void* target, void* source, uint32_t code, uint32_t w1, uint32_t w2, uint32_t w3)
{
    bool repeat = db_inDispatch != 0;
    if (!repeat && db_repeatList) {
        uint32_t now = db_Services()->getTime();
        bool found = false;
        for (auto* item = static_cast<db_RepeatItem*>(List_GetFirst(db_repeatList)); item;) {
            // Fetched before the current item can be removed.
            auto* next = static_cast<db_RepeatItem*>(List_GetNext(db_repeatList));
            // Old entries are cleared out in passing. An entry still counts when exactly
            // DB_REPEAT_MS old and is dropped once it is older.
            if (item->time + DB_REPEAT_MS < now) {
                List_RemoveItem(db_repeatList, item);
            } else if (item->target == target && item->source == source && item->code == code &&
                       item->words[0] == w1 && item->words[1] == w2 && item->words[2] == w3) {
                repeat = true;
                // Each repeat renews the time, so an event posted steadily stays a repeat even
                // after the first posting has grown older than the window.
                item->time = now;
                found = true;
                break;
            }
            item = next;
        }
        // If the list cannot take another item, the event is still sent but not remembered, so the
        // next equal one counts as new.
        if (!found) {
            auto* item = static_cast<db_RepeatItem*>(List_AddItem(db_repeatList));
            if (item)
                *item = db_RepeatItem{target, source, code, {w1, w2, w3}, now};
        }
    }
    // Checked after the event has been remembered, so a posting to a target without an ID still
    // leaves an entry in the repeat list.
    uint32_t targetNid = DB_GetNID(target);
    if (!targetNid)
        return;
    uint32_t sourceNid = DB_GetNID(source);
    NetMessage* msg = NetMsg_MakeDbmMessage(code, w1, w2, w3);
    NetMsg_SetTarget(msg->bytes, targetNid);
    // A missing source ID does not stop the event; it goes out without a source.
    if (sourceNid)
        NetMsg_SetSource(msg->bytes, sourceNid);
    if (!repeat)
        NetMsg_PostToSelfAndAll(targetNid, MSG_RELIABLE, msg);
    else
        NetMsg_Post(targetNid, MSG_RELIABLE | MSG_IN_DISPATCH, msg);
}

// The mask travels as the event's first word, so two triggers with different masks are not repeats
// of each other.
void DB_PostTriggerEvent(void* target, void* source, uint32_t mask)
{
    DB_PostEvent(target, source, MSG_DbmEvent, mask, 0, 0);
}

void DB_PostShatterWall(Wall* wall)
{
    // Does nothing during dispatch, nor for a wall without an owning sector, whose index the
    // message needs.
    if (db_inDispatch || !wall || !wall->pSectorOwner)
        return;
    // The wall is named by sector index and wall index, since a pointer would mean nothing on
    // another machine.
    NetMessage* msg = NetMsg_MakeDbmShatterWall(uint32_t(wall->pSectorOwner->index), uint32_t(wall->wallIndex));
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), MSG_RELIABLE, msg);
}

// Returns the old value so that nested dispatches can put it back: keep the result of setting 1,
// then pass it in again when done.
int DB_SetInDispatch(int value)
{
    int previous = db_inDispatch;
    db_inDispatch = value;
    return previous;
}

int DB_GetInDispatch(void) { return db_inDispatch; }

// ---- Pass counter ---------------------------------------------------------------------------------

uint32_t DB_NewPassStamp(void) { return ++db_passStamp; }
uint32_t DB_GetPassStamp(void) { return db_passStamp; }
// After a reset the next stamp is 1 again, so a stamp kept from before the reset can equal a new
// one.
void DB_ResetPassStamp(void) { db_passStamp = 0; }

// ---- World save section ------------------------------------------------------------------------

static int db_Word(SaveTransferFunc transfer, uint32_t* value) { return ModuleLife_TransferDword(transfer, value); }

// Writes one node; a type without a saver is skipped whole (no key), so the
// section always reads back.
static int db_SaveOneLogic(SaveTransferFunc transfer, uint32_t key, LogicNode* node)
{
    const WorldHooks* hooks = WorldHooks_Get();
    int (*save)(SaveTransferFunc, void*) = nullptr;
    // Picks the saver by node type. A type without one is reported but returns 0, so the rest of
    // the save goes on.
    switch (node->logicType) {
    case LOGIC_TYPE_TRIGGER: save = hooks->triggerSave; break;
    case LOGIC_TYPE_ELEVATOR: save = hooks->elevatorSave; break;
    case LOGIC_TYPE_ATX: save = hooks->atxSave; break;
    default:
        db_Services()->errorPrint("db_SaveOneLogic: Unknown logic type.\n");
        return 0;
    }
    if (!save) {
        db_Services()->errorPrint("db_SaveOneLogic: Unknown logic type.\n");
        return 0;
    }
    uint32_t type = node->logicType;
    uint32_t eventMask = node->eventMask;
    uint32_t classMask = node->classMask;
    // The order is key, type, the module's own data, then the two masks; DB_SysRestore reads in
    // exactly this order, so change both together.
    if (db_Word(transfer, &key) || db_Word(transfer, &type) || save(transfer, node->data) ||
        db_Word(transfer, &eventMask) || db_Word(transfer, &classMask))
        return 1;
    return 0;
}

int DB_SysSave(SaveTransferFunc transfer)
{
    // The lower modules write their sections first, in the same order in which DB_SysRestore reads
    // them back.
    if (Wall_SysSave(transfer) || Sector_SysSave(transfer) || Actor_SysSave(transfer) || Dbm_SysSave(transfer))
        return 1;
    if (ModuleLife_SaveHeader(&db_life, transfer, ModuleTag("Db B"), "Saving: Db System"))
        return 1;
    Level* level = db_level;
    int32_t count = level && level->sectors ? level->sectorCount : 0;
    for (int32_t s = 0; s < count; ++s) {
        Sector* sector = &level->sectors[s];
        // The key packs the sector index into the high half and the wall index into the low half,
        // with 0xFFFF standing for the sector itself. Sector 3 gives 0x0003FFFF and its wall 5
        // gives 0x00030005, so both indexes must fit in 16 bits.
        uint32_t key = uint32_t(s) << 16 | 0xFFFF;
        for (LogicNode* node = sector->logics; node; node = node->next)
            if (db_SaveOneLogic(transfer, key, node))
                return 1;
        for (int32_t w = 0; w < sector->wallCount; ++w) {
            key = uint32_t(s) << 16 | uint32_t(w);
            for (LogicNode* node = sector->walls[w].logics; node; node = node->next)
                if (db_SaveOneLogic(transfer, key, node))
                    return 1;
        }
    }
    // There is no node count in the section; this mark is what ends the read loop in
    // DB_SysRestore.
    uint32_t end = DB_SAVE_END;
    if (db_Word(transfer, &end))
        return 1;
    ModuleLife_Success(&db_life);
    return 0;
}

// Frees every node of one object through its module; a node of a type with
// no module is detached here (nothing else could free it).
static void db_FreeLogics(void* object, LogicNode** head)
{
    const WorldHooks* hooks = WorldHooks_Get();
    LogicNode* node = *head;
    while (node) {
        // Read first, because freeing the data may also release the node. The free function must
        // therefore leave the following node in place.
        LogicNode* next = node->next;
        void (*freeFn)(void*) = nullptr;
        switch (node->logicType) {
        case LOGIC_TYPE_TRIGGER: freeFn = hooks->triggerFree; break;
        case LOGIC_TYPE_ELEVATOR: freeFn = hooks->elevatorFree; break;
        case LOGIC_TYPE_ATX: freeFn = hooks->atxFree; break;
        default:
            db_Services()->errorPrint("db_FreeOneLogic: Unknown logic type.\n");
            break;
        }
        if (freeFn)
            freeFn(node->data);
        // Detach the node when its module did not (or there is none).
        for (LogicNode* n = *head; n; n = n->next)
            if (n == node) {
                // Freeing the last node this way also gives back the object's network ID.
                DB_RemoveLogic(object, node);
                break;
            }
        node = next;
    }
}

// Marks the restore as failed and returns 1, so each error path can end in a single return.
static int db_RestoreFail(void)
{
    ModuleLife_Failed(&db_life);
    return 1;
}

int DB_SysRestore(SaveTransferFunc transfer)
{
    if (Wall_SysRestore(transfer) || Sector_SysRestore(transfer) || Actor_SysRestore(transfer) ||
        Dbm_SysRestore(transfer))
        return 1;
    if (ModuleLife_RestoreHeaderAs(&db_life, transfer, ModuleTag("Db B"), "Restoring: Db System "))
        return 1;
    Level* level = db_level;
    int32_t count = level && level->sectors ? level->sectorCount : 0;
    // Clears the nodes now in the level before reading; otherwise restored ones would be added to
    // them and events would be handled twice.
    for (int32_t s = 0; s < count; ++s) {
        Sector* sector = &level->sectors[s];
        db_FreeLogics(sector, &sector->logics);
        for (int32_t w = 0; w < sector->wallCount; ++w)
            db_FreeLogics(&sector->walls[w], &sector->walls[w].logics);
    }
    const WorldHooks* hooks = WorldHooks_Get();
    for (;;) {
        uint32_t key = 0;
        if (db_Word(transfer, &key))
            return db_RestoreFail();
        if (key == DB_SAVE_END)
            break;
        // Undoes the packing done by DB_SysSave: 0x00030005 gives sector 3 here and wall 5 below.
        // The lookup guards against a save that does not match the level.
        Sector* sector = Level_SectorAt(level, key >> 16);
        if (!sector) {
            db_Services()->errorPrint("DB_SysRestore: Sector %d is not in the level.\n", int(key >> 16));
            return db_RestoreFail();
        }
        void* object = sector;
        LogicNode** head = &sector->logics;
        uint32_t wallIndex = key & 0xFFFF;
        if (wallIndex != 0xFFFF) {
            if (int32_t(wallIndex) >= sector->wallCount || !sector->walls) {
                db_Services()->errorPrint("DB_SysRestore: Wall %d is not in sector %d.\n", int(wallIndex),
                                          int(key >> 16));
                return db_RestoreFail();
            }
            object = &sector->walls[wallIndex];
            head = &sector->walls[wallIndex].logics;
        }
        uint32_t type = 0;
        if (db_Word(transfer, &type))
            return db_RestoreFail();
        // Remembered so that the check after the restore call can tell whether a node was really
        // added at the head.
        LogicNode* before = *head;
        // Starts as failed, so an unknown type or a missing hook ends the restore without a branch
        // of its own.
        int failed = 1;
        switch (type) {
        case LOGIC_TYPE_TRIGGER:
            if (hooks->triggerRestore)
                failed = hooks->triggerRestore(transfer, object, level);
            break;
        case LOGIC_TYPE_ELEVATOR:
            // The hooks do not share one argument order: the elevator takes the level before the
            // object, the trigger takes it after, and ATX does not take it.
            if (hooks->elevatorRestore)
                failed = hooks->elevatorRestore(transfer, level, object);
            break;
        case LOGIC_TYPE_ATX:
            if (hooks->atxRestore)
                failed = hooks->atxRestore(transfer, object);
            break;
        default:
            break;
        }
        // An unknown type, a failed record or a restore that attached no node
        // leaves the stream out of step: the restore fails here.
        if (failed || *head == before || !*head) {
            db_Services()->errorPrint("db_RestoreOneLogic: Unknown logic type.\n");
            return db_RestoreFail();
        }
        // The masks belong to the node just attached, which must be at the head; they replace the
        // all-ones defaults set by DB_AddLogic.
        if (db_Word(transfer, &(*head)->eventMask) || db_Word(transfer, &(*head)->classMask))
            return db_RestoreFail();
    }
    ModuleLife_Success(&db_life);
    return 0;
}
