/*
 * Carries message records between this machine and the other clients of a session. A posted record
 * goes into an open multiplex list, into this machine's queues when it names the own client, or
 * out through the net driver otherwise; received packets join the same queues after a check.
 * Router_ProcessMessages drives the traffic: it reads the driver, sends one batch of multiplexed
 * records when due, then handles the router's own class, which fills the client table and ends a
 * pending join. The functions share the context that the router pointer selects, and queueing
 * needs the heap that Router_SysStartup makes.
 */
#include "world/Router.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "platform/OsClock.h"

// One queued record: its links in the list of all waiting records, in its
// class list and in the taken list (node handles), and the handle of the copy.
enum { ROUTER_LINK_ALL = 0, ROUTER_LINK_CLASS = 1, ROUTER_LINK_TAKEN = 2, ROUTER_LINKS = 3 };

// Nodes live in movable heap blocks, so the links are handles rather than pointers. A waiting node
// is on the all list and on one class list; Router_GetMessage moves it to the taken list, which
// uses its own pair of links.
struct RouterQueueNode {
    MHANDLE prev[ROUTER_LINKS];
    MHANDLE next[ROUTER_LINKS];
    uint32_t cls;
    // Length of the record as queued, which Router_GetMessageLength reports. The purge counts
    // block sizes instead.
    uint32_t length;
    MHANDLE copy;
};

struct router_List {
    MHANDLE head;
    MHANDLE tail;
};

// State of one router. Router_SelectContext swaps the whole of it, so queues, client table, driver
// and hooks change together.
struct RouterContext {
    ModuleLife life;
    ModuleServices* phs;
    void* heapBlock;
    HandleHeap* heap;
    router_List all;
    router_List classes[MSG_CLASS_COUNT];
    router_List taken;
    uint8_t classFlags[MSG_CLASS_COUNT];

    // Indexed by client id: 1 is the host, 3 to 254 are given out by Router_AssignClientID. An
    // address of sixteen 0xFF bytes marks a free slot.
    ClientRecord clients[256];
    // 1 on a host and before a session, 0 while a join request is being posted, -1 while the
    // answer is awaited. router_Dispatch sends nothing to other machines while it is -1.
    int ownId;
    uint8_t ownAddress[16];
    int clientCount;
    // Set by Router_ResetSessionTable and cleared by Router_CloseSession and shutdown. While it is
    // set, another reset does nothing.
    bool tableReady;
    bool sessionOpen;
    bool levelEnding;
    bool joinAbort;
    char rejectReason[ROUTER_REASON_SIZE];
    char playerName[100];

    // While this is set, Router_PostMessage stores records in this list instead of dispatching
    // them.
    LIST openMultiplex;
    LIST ring[ROUTER_MULTIPLEX_RING];
    // Equal indexes mean an empty ring. Lists are sent from ringRead and added at ringWrite.
    uint32_t ringRead, ringWrite;
    uint32_t nextMultiplexTime;
    // Time of the last accepted comment; 0 means there was none yet.
    uint32_t lastChatTime;

    RouterNetDriver driver;
    RouterHooks hooks;
    uint8_t sendBuffer[NETMSG_MAX_RECORD + 1];
    // Holds the marker byte, the longest record and one byte more, so a packet one byte too long
    // still arrives whole and Router_ReceivePacket can reject it by its length.
    uint8_t receiveBuffer[NETMSG_MAX_RECORD + 2];
};

// The context in use until another is selected. It has static storage, so Router_FreeContext must
// not delete it.
static RouterContext router_first = [] {
    RouterContext c{};
    c.life.name = "Router";
    c.ownId = 1;
    return c;
}();
static RouterContext* router = &router_first;

static const uint8_t router_noAddress[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

static bool router_IsAddressEmpty(const uint8_t* address)
{
    return std::memcmp(address, router_noAddress, 16) == 0;
}

static void router_CopyName(char* out, const char* name)
{
    // Cuts the name to 99 characters and a terminator, so out must have room for 100 bytes. A null
    // name becomes an empty one.
    std::snprintf(out, 100, "%s", name ? name : "");
}

// ---- Contexts -------------------------------------------------------------------

RouterContext* Router_NewContext(void)
{
    RouterContext* context = new RouterContext{};
    context->life.name = "Router";
    context->ownId = 1;
    return context;
}

void Router_FreeContext(RouterContext* context)
{
    if (context && context != &router_first) {
        // Falling back to the built-in context keeps the router pointer from dangling when the
        // selected context is freed.
        if (router == context)
            router = &router_first;
        // Releases just the context itself. Its heap block and multiplex lists are released by
        // Router_SysShutdown, so shut the context down while it is still selected, then free it.
        delete context;
    }
}

RouterContext* Router_SelectContext(RouterContext* context)
{
    // The previous context is returned so that a caller can select it again afterwards. Null
    // selects the built-in one.
    RouterContext* previous = router;
    router = context ? context : &router_first;
    return previous;
}

void Router_SetNetDriver(const RouterNetDriver* driver)
{
    // The driver is copied, so the caller's struct need not outlive the call. Null leaves all
    // function pointers null, and the code tests each pointer before calling it.
    router->driver = driver ? *driver : RouterNetDriver{};
}

void Router_SetHooks(const RouterHooks* hooks)
{
    router->hooks = hooks ? *hooks : RouterHooks{};
}

const RouterHooks* Router_GetHooks(void)
{
    return &router->hooks;
}

void Router_SetPlayerName(const char* name)
{
    router_CopyName(router->playerName, name);
}

// ---- Node lists ---------------------------------------------------------------------

// Blocks of the router heap move only while an allocation on that heap
// compacts it. The list operations never allocate, so they reach nodes through
// the master pointer without locking them (locking costs a handle lookup).
static RouterQueueNode* router_Node(MHANDLE h)
{
    return static_cast<RouterQueueNode*>(MEMREF(h));
}

static void router_Append(router_List* list, int link, MHANDLE h)
{
    RouterQueueNode* node = router_Node(h);
    node->prev[link] = list->tail;
    node->next[link] = nullptr;
    if (list->tail)
        router_Node(list->tail)->next[link] = h;
    else
        list->head = h;
    list->tail = h;
}

static void router_Unlink(router_List* list, int link, MHANDLE h)
{
    RouterQueueNode* node = router_Node(h);
    // Both neighbours are read before the node's links are cleared, because the relinking below
    // needs them. A missing neighbour means the node was at that end, so the list's head or tail
    // moves instead.
    MHANDLE prev = node->prev[link], next = node->next[link];
    node->prev[link] = node->next[link] = nullptr;
    if (prev)
        router_Node(prev)->next[link] = next;
    else
        list->head = next;
    if (next)
        router_Node(next)->prev[link] = prev;
    else
        list->tail = prev;
}

static MHANDLE router_Next(MHANDLE h, int link)
{
    return router_Node(h)->next[link];
}

// Unlinks a waiting node from the all-messages and class lists and frees it
// with its copy; returns the bytes their blocks held.
static uint32_t router_FreeWaiting(MHANDLE h)
{
    RouterQueueNode* node = router_Node(h);
    uint32_t cls = node->cls;
    MHANDLE copy = node->copy;
    router_Unlink(&router->all, ROUTER_LINK_ALL, h);
    router_Unlink(&router->classes[cls], ROUTER_LINK_CLASS, h);
    // The sizes must be taken before the two blocks are freed. Both blocks count, since the purge
    // reports the total to the heap.
    uint32_t bytes = Memory_GetHandleSize(copy) + Memory_GetHandleSize(h);
    Memory_FreeHandle(copy);
    Memory_FreeHandle(h);
    return bytes;
}

static uint32_t router_TypeOf(MHANDLE h)
{
    const uint8_t* record = static_cast<const uint8_t*>(MEMREF(router_Node(h)->copy));
    return NetMsg_GetType(record) & MSG_TYPE_MASK;
}

// Frees every waiting record for which keep(type) is false.
static void router_FreeWaitingWhere(bool (*drop)(uint32_t type))
{
    // Without a heap, before startup or after shutdown, no record can be waiting.
    if (!router->heap)
        return;
    MHANDLE h = router->all.head;
    while (h) {
        // The next handle is fetched first, because router_FreeWaiting may free the node that
        // holds it.
        MHANDLE next = router_Next(h, ROUTER_LINK_ALL);
        // A record is freed when drop returns true for its type; the others keep their place and
        // order.
        if (drop(router_TypeOf(h)))
            router_FreeWaiting(h);
        h = next;
    }
}

static bool router_Always(uint32_t) { return true; }

static bool router_IsSound(uint32_t type)
{
    return type == MSG_PlaySoundActor || type == MSG_PlaySoundPosition;
}

// Lists the types that may be lost when the router heap runs short. A type not named here stays
// queued even if the purge then frees less than was asked for.
static bool router_IsPurgeable(uint32_t type)
{
    switch (type) {
    case MSG_SetClientAddress: case MSG_ActorSetPos: case MSG_PostFragUpdate: case MSG_InstantActor:
    case MSG_FXSpawn: case MSG_ObjectList: case MSG_PostNewLinearDeadReckInfo: case MSG_PlaySoundActor:
    case MSG_PlaySoundPosition:
        return true;
    default:
        return false;
    }
}

// Installed on the router heap by Router_SysStartup to make room. It walks from the oldest waiting
// record and stops once enough bytes are freed: with 300 wanted and purgeable records of 200 bytes
// each, two go and 400 is returned. The result is 0 when nothing could be freed. Taken records are
// on another list, so a message that a reader still holds is not purged.
int Router_PurgeCallback(uint32_t bytesWanted)
{
    // A request for 0 bytes still frees one purgeable record, as the loop would otherwise not run
    // at all.
    if (bytesWanted == 0)
        bytesWanted = 1;
    uint32_t total = 0;
    MHANDLE h = router->all.head;
    while (h && total < bytesWanted) {
        MHANDLE next = router_Next(h, ROUTER_LINK_ALL);
        if (router_IsPurgeable(router_TypeOf(h)))
            total += router_FreeWaiting(h);
        h = next;
    }
    return int(total);
}

// Copies a record into the queue of class `cls`; a failed allocation drops it.
static void router_AddMessageToQueues(uint32_t cls, const uint8_t* record, uint32_t length)
{
    // The node is on no list until both allocations are done, so a purge started by the second one
    // cannot free it.
    MHANDLE node = router->heap ? Memory_AllocHandle(router->heap, sizeof(RouterQueueNode)) : nullptr;
    MHANDLE copy = node ? Memory_AllocHandle(router->heap, length) : nullptr;
    if (!node || !copy) {
        if (node)
            Memory_FreeHandle(node);
        if (router->phs)
            router->phs->errorPrint("Router_AddMessageToQueues: Memory allocation failure\n");
        return;
    }
    std::memcpy(Memory_LockHandle(copy), record, length);
    Memory_UnlockHandle(copy);
    // The node's address is taken only after the copy was allocated, because that allocation may
    // compact the heap and move the node.
    RouterQueueNode* n = router_Node(node);
    *n = RouterQueueNode{};
    // The mask keeps the class within 0 to 15, so it can index the class lists; class 17 would
    // land in queue 1. router_FreeWaiting later uses this stored value to find the right list.
    n->cls = cls & 15;
    n->length = length;
    n->copy = copy;
    router_Append(&router->all, ROUTER_LINK_ALL, node);
    router_Append(&router->classes[cls & 15], ROUTER_LINK_CLASS, node);
}

// Counts one class, or the waiting records of all classes when cls is MSG_CLASS_COUNT or more.
// Messages already taken are not included.
uint32_t Router_CountWaiting(uint32_t cls)
{
    uint32_t count = 0;
    int link = cls < MSG_CLASS_COUNT ? ROUTER_LINK_CLASS : ROUTER_LINK_ALL;
    MHANDLE h = cls < MSG_CLASS_COUNT ? router->classes[cls].head : router->all.head;
    for (; h; h = router_Next(h, link))
        ++count;
    return count;
}

// ---- Life cycle --------------------------------------------------------------------

static void router_ClearClient(ClientRecord* client)
{
    std::memcpy(client->address, router_noAddress, 16);
    client->lastHeard = 0;
    client->name[0] = 0;
    client->pActor = nullptr;
}

static int router_Pause(void) { return 0; }
static void router_Resume(void) {}

int Router_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&router->life, services, desc, Router_SysInitialize);
    // The services are stored even when the life cycle refuses the call; the callbacks below are
    // filled in only on success and when a descriptor was given.
    router->phs = services;
    if (result == 0 && desc) {
        desc->terminate = Router_SysTerminate;
        desc->startup = Router_SysStartup;
        desc->shutdown = Router_SysShutdown;
        desc->save = Router_SysSave;
        desc->restore = Router_SysRestore;
        desc->pause = router_Pause;
        desc->resume = router_Resume;
    }
    return result;
}

void Router_SysTerminate(void)
{
    ModuleLife_Terminate(&router->life);
}

int Router_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&router->life))
        return 1;
    ModuleServices* phs = router->phs;
    router->heapBlock = phs->memAlloc(ROUTER_HEAP_SIZE);
    if (!router->heapBlock)
        phs->assertFail("Router Heap Init Failure", "router", 280);
    router->heap = Memory_CreateHeap(router->heapBlock, ROUTER_HEAP_SIZE, ROUTER_HEAP_HANDLES);
    if (!router->heap)
        phs->assertFail("Router Heap Init Failure", "router", 280);
    // The callback is installed before anything is allocated from the heap, so the first record
    // queued is already covered by it.
    Memory_SetPurgeCallback(router->heap, Router_PurgeCallback);
    Memory_SetPurgeThreshold(router->heap, ROUTER_PURGE_THRESHOLD);
    router->clientCount = 1;
    std::memcpy(router->ownAddress, router_noAddress, 16);
    router->ringRead = router->ringWrite = 0;
    router->all = router->taken = router_List{};
    for (router_List& list : router->classes)
        list = router_List{};
    std::memset(router->clients, 0, sizeof router->clients);
    // Ids from 3 up start as free slots. Ids 0 to 2 keep zeroed addresses, which
    // router_IsAddressEmpty does not treat as empty, until Router_ResetSessionTable clears the
    // whole table.
    for (int id = 3; id < 256; ++id)
        std::memcpy(router->clients[id].address, router_noAddress, 16);
    ModuleLife_Started(&router->life);
    return 0;
}

void Router_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown gets the life record, since the cleanup below must run only
    // for a router that had started and therefore has a heap.
    bool wasStarted = router->life.started;
    ModuleLife_Shutdown(&router->life);
    if (!wasStarted)
        return;
    // The driver is asked to close only a session that is still open, so a shutdown after
    // Router_CloseSession does not close it twice.
    if (router->tableReady && router->sessionOpen) {
        if (router->driver.closeSession)
            router->driver.closeSession(router->driver.user);
        router->sessionOpen = false;
        for (ClientRecord& client : router->clients)
            router_ClearClient(&client);
    }
    router->tableReady = false;
    for (ClientRecord& client : router->clients)
        client.name[0] = 0;
    router->clientCount = 0;
    std::memcpy(router->ownAddress, router_noAddress, 16);
    for (LIST& list : router->ring) {
        if (list) {
            // The first item of a multiplex list holds the client id and no record, so it is
            // passed over. The copies of the others came from memAlloc and must be freed one by
            // one before the list goes.
            for (auto* item = static_cast<RouterMultiplexItem*>(List_GetFirst(list)); item;
                 item = static_cast<RouterMultiplexItem*>(List_GetNext(list)))
                if (item != List_PeekFirst(list) && item->copy)
                    router->phs->memFree(item->copy);
            List_Destroy(list);
            list = nullptr;
        }
    }
    // Queued nodes and copies live inside this heap, so they are not freed singly. The list heads
    // are reset below because their handles mean nothing once the heap is gone.
    Memory_DestroyHeap(router->heap);
    router->phs->memFree(router->heapBlock);
    // A null heap makes router_AddMessageToQueues drop records and Router_ProcessMessages return
    // at once until the next startup.
    router->heap = nullptr;
    router->heapBlock = nullptr;
    router->all = router->taken = router_List{};
    for (router_List& list : router->classes)
        list = router_List{};
}

int Router_SysSave(SaveTransferFunc transfer)
{
    // Only the module header goes into a save. Queues, client table and session are not stored,
    // and Router_SysRestore reads back no more than the same tagged header.
    int result = ModuleLife_SaveHeader(&router->life, transfer, ModuleTag("RtrB"), "Saving: Router System");
    ModuleLife_Success(&router->life);
    return result ? 1 : 0;
}

int Router_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&router->life, transfer, ModuleTag("RtrB")))
        return 1;
    ModuleLife_Success(&router->life);
    return 0;
}

int Router_SysOpen(void) { return 0; }
int Router_SysClose(void) { return 0; }

// ---- Client table and sessions ------------------------------------------------------

int Router_GetOwnClientID(void) { return router->ownId; }
const uint8_t* Router_GetOwnAddress(void) { return router->ownAddress; }
int Router_GetClientCount(void) { return router->clientCount; }
int Router_IsSessionOpen(void) { return router->sessionOpen; }
const char* Router_GetRejectReason(void) { return router->rejectReason; }
int Router_IsJoinAborted(void) { return router->joinAbort; }

ClientRecord* Router_GetClient(uint32_t client)
{
    return client < 256 ? &router->clients[client] : nullptr;
}

// The range test comes first, so an id such as -1 cast to unsigned gives false instead of indexing
// past the table.
static bool router_HasAddress(uint32_t client)
{
    return client < 256 && !router_IsAddressEmpty(router->clients[client].address);
}

// Prepares an empty client table for a new session. It works once per session: until
// Router_CloseSession or a shutdown clears tableReady, further calls leave table and scores alone.
int Router_ResetSessionTable(void)
{
    if (router->tableReady)
        return 0;
    for (ClientRecord& client : router->clients)
        router_ClearClient(&client);
    if (router->hooks.clearScores)
        router->hooks.clearScores();
    router->nextMultiplexTime = 0;
    router->lastChatTime = 0;
    router->levelEnding = false;
    router->ownId = 1;
    // The count starts at 0 here; Router_JoinSession sets it to 1 for a host, and a client counts
    // machines as their announcements arrive.
    router->clientCount = 0;
    router->tableReady = true;
    return 0;
}

int Router_CloseSession(void)
{
    if (!router->tableReady)
        return 0;
    if (router->sessionOpen) {
        if (router->driver.closeSession)
            router->driver.closeSession(router->driver.user);
        router->sessionOpen = false;
        // The whole table is emptied, the own entry included, because the ids are valid only
        // within the session that gave them out.
        for (ClientRecord& client : router->clients)
            router_ClearClient(&client);
    }
    router->tableReady = false;
    return 0;
}

// Frees a client's slot so that Router_AssignClientID can give the id out again. A slot without an
// address is left alone, so dropping the same client twice lowers the count once. Neither the
// other machines nor the records already queued are touched.
void Router_DropClient(uint32_t client)
{
    if (client == CLIENT_ALL || client == CLIENT_LEVEL || client >= CLIENT_MAX || !router_HasAddress(client))
        return;
    router_ClearClient(&router->clients[client]);
    if (router->clientCount > 0)
        --router->clientCount;
    if (router->hooks.clearClientScore)
        router->hooks.clearClientScore(client);
    if (router->hooks.sortScores)
        router->hooks.sortScores();
}

// A client counts as playing when it has an address and an actor and the isPlaying hook accepts
// that actor. Without the hook the result is 0.
int Router_CountPlayingClients(void)
{
    int count = 0;
    for (uint32_t id = 1; id < 256; ++id) {
        ClientRecord* c = &router->clients[id];
        if (id != CLIENT_LEVEL && router_HasAddress(id) && c->pActor && router->hooks.isPlaying &&
            router->hooks.isPlaying(c->pActor))
            ++count;
    }
    return count;
}

// Searches down from 254, so the first address found belongs to the highest id. The result is 1
// when no slot has an address.
int Router_GetHighestClientID(void)
{
    for (int id = 254; id >= 0; --id)
        if (router_HasAddress(uint32_t(id)))
            return id;
    return 1;
}

void Router_InitHeader(uint8_t* record)
{
    NetMsg_InitHeader(record, MSG_CLASS_ROUTER);
}

// Fills a client's record from an announcement; counts it and tells the object
// database when it had no address before.
static void router_NoteClient(uint32_t id, const uint8_t* address, const char* name)
{
    ClientRecord* c = &router->clients[id];
    // Must be read before the address is copied in. It makes a repeated announcement refresh name,
    // address and time without counting the client again or calling addClient twice.
    bool wasEmpty = router_IsAddressEmpty(c->address);
    router_CopyName(c->name, name);
    std::memcpy(c->address, address, 16);
    c->lastHeard = OsClock_GetTime();
    if (wasEmpty) {
        ++router->clientCount;
        if (router->hooks.addClient)
            router->hooks.addClient(id);
    }
}

void Router_AnnounceSelf(void)
{
    NetMessage* m = NetMsg_MakeRouterSetClientAddr(uint32_t(router->ownId), router->ownAddress, router->playerName);
    NetMsg_SetTarget(m->bytes, 0x180000);
    NetMsg_Post(0x180000, 0, m);
    // While a join is pending the own id is -1, which must not index the client table.
    if (router->ownId >= 0 && router->ownId < 256)
        router_NoteClient(uint32_t(router->ownId), router->ownAddress, router->playerName);
    if (router->hooks.sortScores)
        router->hooks.sortScores();
}

// Gives a machine its client id, on the host. An address already in the table gets its old id back
// with isNew 0 and its name unchanged; otherwise the lowest free id is used, so with 3 and 5 taken
// the newcomer becomes 4. The result is -1 when 3 to 254 are all in use. The address must not be
// the all-0xFF one, which would match a free slot.
int Router_AssignClientID(const uint8_t* netAddress, int* isNew, const char* name)
{
    if (isNew)
        *isNew = 0;
    for (int id = 3; id <= 254; ++id)
        if (std::memcmp(router->clients[id].address, netAddress, 16) == 0)
            return id;
    int id = 3;
    while (id <= 254 && router_HasAddress(uint32_t(id)))
        ++id;
    if (id > 254)
        return -1;
    ClientRecord* c = &router->clients[id];
    std::memcpy(c->address, netAddress, 16);
    c->lastHeard = OsClock_GetTime();
    router_CopyName(c->name, name);
    // A freed id may come back to a new machine: its scores start from 0.
    if (router->hooks.clearClientScore)
        router->hooks.clearClientScore(uint32_t(id));
    if (router->hooks.sortScores)
        router->hooks.sortScores();
    if (router->hooks.addClient)
        router->hooks.addClient(uint32_t(id));
    ++router->clientCount;
    if (isNew)
        *isNew = 1;

    // Sends one table entry straight to the newcomer's network address, because that machine does
    // not know its client id yet.
    auto tell = [&](uint32_t client, const uint8_t* address, const char* clientName) {
        NetMessage* m = NetMsg_MakeRouterSetClientAddr(client, address, clientName);
        NetMsg_SetDest(m->bytes, 0x180800);
        NetMsg_SetTarget(m->bytes, 0x180800);
        NetMsg_SendRaw(NETMSG_PACKET_MARKER, netAddress, 1, m);
    };
    tell(1, router->ownAddress, router->clients[1].name);
    // The newcomer's own slot is already filled, so this loop also sends its own entry back to it.
    // That is how it learns its id: router_HandleSetClientAddress compares the address with its
    // own.
    for (uint32_t other = 3; other <= 254; ++other)
        if (router_HasAddress(other))
            tell(other, router->clients[other].address,
                 router->clients[other].name[0] ? router->clients[other].name : "???");
    if (router->hooks.postScores)
        router->hooks.postScores();
    return id;
}

void Router_RequestActorCreates(void)
{
    if (!router->sessionOpen)
        return;
    // One message is posted twice, first to this machine's own id and then to address 0, with its
    // target changed in between. The first post must therefore leave the message usable.
    NetMessage* m = NetMsg_MakeRouterGeneric(MSG_ActorRequestCreate);
    NetMsg_SetTarget(m->bytes, 0);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, uint32_t(router->ownId), 0), 0, m);
    NetMsg_SetTarget(m->bytes, NetMsg_MakeAddress(0, uint32_t(router->ownId), 0));
    NetMsg_Post(0, 0, m);
}

static void router_PostJoinRequest(void)
{
    // The own id is 0 during the post because router_Dispatch refuses to send while it is -1. The
    // -1 set at the end then marks the answer as outstanding, which is what the loop in
    // Router_JoinSession waits on.
    router->ownId = 0;
    const char* password = router->hooks.joinPassword ? router->hooks.joinPassword() : "";
    NetMessage* m = NetMsg_MakeServerRequestClientID(router->ownAddress, router->playerName, password);
    NetMsg_SetTarget(m->bytes, NetMsg_GetSource(m->bytes));
    NetMsg_Post(0x100000, 0, m);
    router->ownId = -1;
}

// Opens a session through the driver. A host is ready at once and gets 1; a client asks the host
// for an id and stays in this call until it has one, is refused, gives up or the game state
// becomes 2. It returns 1 only with a usable id and an open session.
int Router_JoinSession(int isHost, const char* sessionDesc)
{
    RouterHooks& hooks = router->hooks;
    if (router->sessionOpen) {
        router->sessionOpen = false;
        return 0;
    }
    if (!router->playerName[0])
        router_CopyName(router->playerName, "No Name Guy");
    // The driver fills in ownAddress and returns 0 on success. That address must be set before
    // anything is sent, since router_Dispatch will not send without it.
    if (!router->driver.openSession ||
        router->driver.openSession(router->driver.user, isHost, sessionDesc, router->playerName,
                                   router->ownAddress) != 0)
        return 0;
    if (hooks.loadScreen)
        hooks.loadScreen(908);
    router->sessionOpen = true;
    // Remembered so that a failed join can put the game back into the state it came from.
    int rememberedState = hooks.gameState ? hooks.gameState() : 0;

    if (isHost) {
        ClientRecord* host = &router->clients[1];
        std::memcpy(host->address, router->ownAddress, 16);
        router_CopyName(host->name, router->playerName);
        router->ownId = 1;
        router->clientCount = 1;
        if (hooks.clearClientScore)
            hooks.clearClientScore(1);
        if (hooks.postScores)
            hooks.postScores();
        return 1;
    }

    // Reason shown if the host never sends one; router_HandleRejectJoin replaces it when a refusal
    // arrives.
    std::snprintf(router->rejectReason, sizeof router->rejectReason, "&5128");
    router->joinAbort = false;
    router_PostJoinRequest();
    uint32_t deadline = OsClock_GetTime() + 5000;
    int resends = 0;
    // The id arrives inside Router_ProcessMessages, which must therefore run on each pass. A
    // refusal handled there sets joinAbort and ends the loop as well.
    while (router->ownId == -1 && !router->joinAbort && (!hooks.gameState || hooks.gameState() != 2)) {
        if (hooks.escapePressed && hooks.escapePressed())
            router->joinAbort = true;
        router->clients[1].lastHeard = OsClock_GetTime();
        // The signed difference stays right when the 32-bit clock wraps: with a deadline of 0x10
        // and a time of 0xFFFFFFF0 it is -32, so the deadline has not passed.
        if (int32_t(OsClock_GetTime() - deadline) > 0) {
            // The first request and 16 resends each get 5000 clock units, so an unanswered join is
            // given up after about 85000.
            if (resends < 16) {
                ++resends;
                router_PostJoinRequest();
                deadline = OsClock_GetTime() + 5000;
            } else {
                router->joinAbort = true;
            }
        }
        Router_ProcessMessages();
        if (hooks.serviceFrame)
            hooks.serviceFrame();
    }

    int result = router->ownId == -1 ? 0 : 1;
    // An abort wins even if an id arrived in the same pass: the id returns to 1 and the session is
    // closed.
    if (router->joinAbort) {
        router->ownId = 1;
        result = 0;
        if (router->driver.closeSession)
            router->driver.closeSession(router->driver.user);
        router->sessionOpen = false;
        // When a level end is already under way, the message box and the state change are left
        // out.
        if (!router->levelEnding) {
            Router_BeginLevelEnd();
            if (hooks.messageBox)
                hooks.messageBox(router->rejectReason, "&6131");
            if (hooks.setGameState)
                hooks.setGameState(2, hooks.gameState ? hooks.gameState() : 0);
        }
    }
    // This also follows an abort once the gameState hook reports the state 2 set above. The state
    // from before the join is restored and levelEnding is cleared, so the next join starts fresh.
    if (hooks.gameState && hooks.gameState() == 2) {
        result = 0;
        if (hooks.setGameState)
            hooks.setGameState(rememberedState, 2);
        if (hooks.closeSession)
            hooks.closeSession();
        router->levelEnding = false;
        if (hooks.resetSession)
            hooks.resetSession();
    }
    // Covers a join that ended through the game state alone. The abort path has already cleared
    // sessionOpen, so the driver is not told to close twice.
    if (result != 1 && router->sessionOpen) {
        if (router->driver.closeSession)
            router->driver.closeSession(router->driver.user);
        router->sessionOpen = false;
    }
    return result;
}

// ---- Posting --------------------------------------------------------------------------

void Router_SendBuffer(const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed)
{
    if (router->driver.send)
        router->driver.send(router->driver.user, packet, length, address, guaranteed);
}

// Posting without the multiplex step: queue for the own client, send otherwise.
static int router_Dispatch(MsgAddress address, uint32_t type, uint8_t* record, uint32_t length)
{
    // The reliable flag is taken out of the type and passed to the driver as its guaranteed
    // argument; the record itself carries the type without it. Dest and type are written into the
    // caller's buffer.
    bool reliable = (type & MSG_RELIABLE) != 0;
    type &= ~MSG_RELIABLE;
    NetMsg_SetDest(record, address);
    NetMsg_SetType(record, type);
    uint32_t client = NetMsg_AddressClient(address);
    bool ownMissing = router_IsAddressEmpty(router->ownAddress) || router->ownId == -1;
    // Only a record addressed to exactly the own id is queued here. One for CLIENT_ALL goes to the
    // other machines and not to this one, which is why Router_PostToSelfAndAll posts twice.
    if (client == CLIENT_ALL || int(client) != router->ownId) {
        if (client != CLIENT_ALL && !router_HasAddress(client)) {
            if (router->phs)
                router->phs->errorPrint("Router_PostMessage: Invalid client id %d.\n", int(client));
            return 1;
        }
        // Sending needs both an own address and an assigned id. Queueing for the own client,
        // further down, needs neither test.
        if (ownMissing)
            return 1;
        router->sendBuffer[0] = NETMSG_PACKET_MARKER;
        std::memcpy(router->sendBuffer + 1, record, length);
        if (client != CLIENT_ALL) {
            Router_SendBuffer(router->sendBuffer, length + 1, router->clients[client].address, reliable);
        } else if (!reliable) {
            // An unreliable broadcast is a single driver call with a null address.
            Router_SendBuffer(router->sendBuffer, length + 1, nullptr, 0);
        } else {
            // A reliable broadcast becomes one guaranteed send per client. With clients 1, 3 and 4
            // and an own id of 1, two packets go out.
            for (int id = 1; id < 256; ++id)
                if (id != CLIENT_LEVEL && id != router->ownId && router_HasAddress(uint32_t(id)))
                    Router_SendBuffer(router->sendBuffer, length + 1, router->clients[id].address, 1);
        }
        return 0;
    }
    router_AddMessageToQueues(NetMsg_AddressClass(address), record, length);
    return 0;
}

void Router_AddToMultiplexTable(LIST list, MsgAddress address, uint32_t type, const uint8_t* record,
                                uint16_t length)
{
    auto* item = static_cast<RouterMultiplexItem*>(List_AddItem(list));
    if (!item) {
        if (router->phs)
            router->phs->errorPrint("Router_AddToMultiplexTable: Attempt to add to a non-existent list\n");
        return;
    }
    item->length = length;
    // The copy belongs to the list item until router_SendMultiplex sends it or a shutdown frees
    // it.
    item->copy = static_cast<uint8_t*>(router->phs->memAlloc(length));
    if (!item->copy) {
        // An item without a record is taken out again, so a failed allocation loses just this
        // record.
        List_RemoveItem(list, item);
        return;
    }
    std::memcpy(item->copy, record, length);
    NetMsg_SetDest(item->copy, address);
    // The type is stored with its reliable flag, so a record that is later sent on its own is
    // still sent as it was posted. router_UnpackMultiplex removes the flag on the receiving side.
    NetMsg_SetType(item->copy, type);
}

int Router_PostMessage(MsgAddress address, uint32_t type, uint8_t* record, uint16_t length)
{
    // With a list open, the record waits for that list's client, whatever client the address
    // names; the address still decides the class in which it is unpacked. The result is 0 here in
    // every case, also for a record whose length is out of range and which is not stored.
    if (router->openMultiplex) {
        if (length == 0)
            return 0;
        if (length >= NETMSG_HEADER_SIZE && length <= NETMSG_MAX_RECORD)
            Router_AddToMultiplexTable(router->openMultiplex, address, type, record, length);
        return 0;
    }
    if (length < NETMSG_HEADER_SIZE || length > NETMSG_MAX_RECORD) {
        if (router->phs)
            router->phs->errorPrint("Router_PostMessage: Invalid message length %d.\n", int(length));
        return 1;
    }
    return router_Dispatch(address, type, record, length);
}

int Router_PostToSelfAndAll(MsgAddress address, uint32_t type, uint8_t* record, uint16_t length)
{
    MsgAddress all = NetMsg_AddressToAll(address);
    // The own id goes into the client bits, which start at bit 11: id 3 adds 0x1800. The second
    // post can reuse the record because the queue and the send buffer each hold their own copy,
    // but only its result is returned.
    Router_PostMessage(uint32_t(router->ownId & 255) << 11 | all, type, record, length);
    return Router_PostMessage(all, type, record, length);
}

// Takes the oldest waiting message of a class and returns the handle of its copy, or null when
// there is none. The message moves to the taken list, out of reach of purges and flushes, so the
// caller must hand it to Router_FreeMessage when done.
MHANDLE Router_GetMessage(uint32_t cls)
{
    if (cls >= MSG_CLASS_COUNT || !router->classes[cls].head)
        return nullptr;
    MHANDLE h = router->classes[cls].head;
    router_Unlink(&router->all, ROUTER_LINK_ALL, h);
    router_Unlink(&router->classes[cls], ROUTER_LINK_CLASS, h);
    router_Append(&router->taken, ROUTER_LINK_TAKEN, h);
    return router_Node(h)->copy;
}

static MHANDLE router_FindTaken(MHANDLE message)
{
    if (!message)
        return nullptr;
    // Callers hold the handle of the copy, not of the node, so the node is found by searching. A
    // handle that is not on the taken list gives null, and the callers then do nothing.
    for (MHANDLE h = router->taken.head; h; h = router_Next(h, ROUTER_LINK_TAKEN))
        if (router_Node(h)->copy == message)
            return h;
    return nullptr;
}

uint32_t Router_GetMessageLength(MHANDLE message)
{
    MHANDLE h = router_FindTaken(message);
    if (!h)
        return 0;
    return router_Node(h)->length;
}

void Router_FreeMessage(MHANDLE message)
{
    MHANDLE h = router_FindTaken(message);
    if (!h)
        return;
    router_Unlink(&router->taken, ROUTER_LINK_TAKEN, h);
    Memory_FreeHandle(message);
    Memory_FreeHandle(h);
}

// Marks the level as ending and drops what is still waiting. Messages already taken stay valid,
// and the mark lasts until Router_ResetSessionTable or a failed join clears it.
void Router_BeginLevelEnd(void)
{
    router->levelEnding = true;
    router_FreeWaitingWhere(router_Always);
}

int Router_IsLevelEnding(void) { return router->levelEnding; }

void Router_FlushQueues(void)
{
    router_FreeWaitingWhere(router_Always);
}

void Router_DropQueuedSounds(void)
{
    router_FreeWaitingWhere(router_IsSound);
}

void Router_SetClassFlag(uint32_t cls, uint8_t value)
{
    if (cls < MSG_CLASS_COUNT)
        router->classFlags[cls] = value;
}

// ---- Receiving ---------------------------------------------------------------------------

int Router_ReceivePacket(const uint8_t* packet, uint32_t length)
{
    const char* why = nullptr;
    // The order matters: the length is tested before the marker byte is read, and the record is
    // inspected only once its size is known to be in range.
    if (length < 1 + NETMSG_HEADER_SIZE)
        why = "packet too short";
    else if (packet[0] != NETMSG_PACKET_MARKER)
        why = "unknown marker";
    else if (length - 1 > NETMSG_MAX_RECORD)
        why = "packet too long";
    else
        NetMsg_CheckRecord(packet + 1, length - 1, &why);
    if (why) {
        if (router->phs)
            router->phs->warningPrint("Router_ReceivePacket: Dropped packet of %u bytes: %s.\n", unsigned(length),
                                      why);
        return 1;
    }
    // The record's size word is the packet's length; it is queued here and
    // never sent on, whatever its dest names.
    router_AddMessageToQueues(NetMsg_AddressClass(NetMsg_GetDest(packet + 1)), packet + 1, length - 1);
    return 0;
}

// Reads every packet waiting in the driver (a bounded number per pass).
static void router_ReceiveAll(void)
{
    if (!router->driver.receive)
        return;
    for (int i = 0; i < 1024; ++i) {
        uint32_t n = router->driver.receive(router->driver.user, router->receiveBuffer, sizeof router->receiveBuffer);
        if (n == 0)
            return;
        // A length beyond the buffer means the packet is not there in full, so it is dropped and
        // reading goes on with the next one.
        if (n > sizeof router->receiveBuffer) {
            if (router->phs)
                router->phs->warningPrint("Router_ReceivePacket: Dropped packet of %u bytes: packet too long.\n",
                                          unsigned(n));
            continue;
        }
        Router_ReceivePacket(router->receiveBuffer, n);
    }
}

// ---- Multiplexing -------------------------------------------------------------------------

void Router_SetOpenMultiplexList(LIST list)
{
    router->openMultiplex = list;
}

LIST Router_NewMultiplexList(uint32_t client)
{
    LIST list = List_Create(sizeof(RouterMultiplexItem), 10);
    auto* first = static_cast<RouterMultiplexItem*>(List_AddItem(list));
    if (first) {
        // The first item is a header: its length field carries the client id that
        // router_SendMultiplex reads back, and its null copy marks it as no record.
        first->length = client;
        first->copy = nullptr;
    }
    return list;
}

static void router_SendMultiplex(void);

// Takes over the list, which is destroyed once its records are sent. It must no longer be the open
// list by then, or later posts would go into a destroyed list.
void Router_QueueMultiplexList(LIST list)
{
    // Equal indexes mean an empty ring, so one slot always stays free: a
    // full ring sends its oldest lists now rather than overwriting a list
    // (losing its records) or wrapping onto the read index (losing all).
    // Each send takes at least one record or retires a list, so this ends.
    while ((router->ringWrite + 1) % ROUTER_MULTIPLEX_RING == router->ringRead)
        router_SendMultiplex();
    router->ring[router->ringWrite] = list;
    router->ringWrite = (router->ringWrite + 1) % ROUTER_MULTIPLEX_RING;
}

// Sends one packet from the oldest list in the ring. Records that do not fit stay in the list,
// which keeps its place so that the next call carries on with it. Sending goes through
// router_Dispatch rather than Router_PostMessage, as an open multiplex list would otherwise
// swallow the packet.
static void router_SendMultiplex(void)
{
    if (router->ringRead == router->ringWrite)
        return;
    LIST list = router->ring[router->ringRead];
    if (!list) {
        router->ringRead = (router->ringRead + 1) % ROUTER_MULTIPLEX_RING;
        return;
    }
    auto* first = static_cast<RouterMultiplexItem*>(List_GetFirst(list));
    uint32_t client = first ? first->length & 255 : 0;
    uint8_t packet[NETMSG_MAX_RECORD];
    Router_InitHeader(packet);
    NetMsg_SetTarget(packet, NetMsg_GetSource(packet));
    NetMsg_SetType(packet, MSG_MultiplexPacket);
    // The record count is at offset 16 and the entries start at 20, each a 16-bit length followed
    // by the record. Records of 50 and 30 bytes move the offset from 20 to 72 and then to 104.
    uint32_t count = 0, offset = 20;
    bool left = false;
    for (auto* item = static_cast<RouterMultiplexItem*>(List_GetNext(list)); item;
         item = static_cast<RouterMultiplexItem*>(List_GetNext(list))) {
        // The header item was already passed by List_GetFirst; a null copy here belongs to a
        // record sent by an earlier call.
        if (!item->copy)
            continue;
        // Left in the list, such a record would stop each pass at the same place. The list would
        // never retire, and the loop in Router_QueueMultiplexList would not end.
        if (20 + item->length >= ROUTER_MULTIPLEX_LIMIT) {
            // Too long to ever fit a packet: it goes out on its own.
            router_Dispatch(NetMsg_GetDest(item->copy), NetMsg_GetType(item->copy), item->copy, item->length);
            router->phs->memFree(item->copy);
            item->copy = nullptr;
            continue;
        }
        if (offset + item->length >= ROUTER_MULTIPLEX_LIMIT) {
            // Stopping here, instead of trying smaller records further on, keeps the batched
            // records in the order they were posted.
            left = true;
            break;
        }
        ByteOrder_PutU16(packet + offset, item->length);
        std::memcpy(packet + offset + 2, item->copy, item->length);
        ++count;
        offset += item->length + 2;
        router->phs->memFree(item->copy);
        item->copy = nullptr;
    }
    ByteOrder_PutU32(packet + 16, count);
    if (count)
        router_Dispatch(NetMsg_MakeAddress(MSG_CLASS_ROUTER, client, 0), MSG_MultiplexPacket, packet, offset);
    // Only a list with nothing left is destroyed and its slot released. An empty list sends no
    // packet but is retired the same way.
    if (!left) {
        List_Destroy(list);
        router->ring[router->ringRead] = nullptr;
        router->ringRead = (router->ringRead + 1) % ROUTER_MULTIPLEX_RING;
    }
}

// Queues the records a multiplex packet carries, each in the class its dest
// names, on this machine only.
static void router_UnpackMultiplex(const uint8_t* record, uint32_t length)
{
    // The loop below follows the count and the lengths without bounds tests of its own, so the
    // record has to pass this check first.
    if (NetMsg_CheckRecord(record, length, nullptr))
        return;
    uint32_t count = ByteOrder_GetU32(record + 16), offset = 20;
    uint8_t copy[NETMSG_MAX_RECORD];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = ByteOrder_GetU16(record + offset);
        std::memcpy(copy, record + offset + 2, n);
        NetMsg_SetType(copy, NetMsg_GetType(copy) & ~MSG_RELIABLE);
        // Records for the router's own class land in the queue that Router_ProcessMessages is
        // draining, so they are handled in the same call.
        router_AddMessageToQueues(NetMsg_AddressClass(NetMsg_GetDest(copy)), copy, n);
        offset += n + 2;
    }
}

static void router_HandleSetClientAddress(const uint8_t* record, uint32_t length)
{
    uint32_t id = 0;
    uint8_t address[16];
    char name[100];
    if (NetMsg_BreakRouterSetClientAddr(record, length, &id, address, name, sizeof name))
        return;
    // Only ids the host gives out name a machine: 1 and 3..254, each with an address.
    if (id == CLIENT_ALL || id == CLIENT_LEVEL || id >= CLIENT_MAX || router_IsAddressEmpty(address)) {
        if (router->phs)
            router->phs->warningPrint("Router_ProcessMessages: Ignored client id %u.\n", unsigned(id));
        return;
    }
    // This is how a joining client gets its id: the host's list contains the client's own address.
    // Setting ownId ends the wait in Router_JoinSession.
    if (std::memcmp(address, router->ownAddress, 16) == 0)
        router->ownId = int(id);
    router_NoteClient(id, address, name);
    if (router->hooks.sortScores)
        router->hooks.sortScores();
}

static void router_HandleRejectJoin(const uint8_t* record, uint32_t length)
{
    char reason[ROUTER_REASON_SIZE];
    if (NetMsg_BreakRouterRejectJoin(record, length, reason, sizeof reason))
        return;
    std::memcpy(router->rejectReason, reason, sizeof reason);
    if (router->phs) {
        // The host's reason as plain printable text: it is the peer's words.
        char shown[ROUTER_REASON_SIZE];
        size_t n = 0;
        for (; n + 1 < sizeof shown && reason[n]; ++n)
            shown[n] = reason[n] >= 0x20 && reason[n] < 0x7F ? reason[n] : '?';
        shown[n] = 0;
        router->phs->statusPrint("Router: the host refused the join (%s)\n", shown);
    }
    // A reason starting with "~" names a text by number, so "~42" asks the getText hook for text
    // 42. If the number reads as 0 or there is no hook, the reason stays as received.
    if (reason[0] == '~') {
        int number = std::atoi(reason + 1);
        if (number != 0 && router->hooks.getText)
            router->hooks.getText(number, router->rejectReason, sizeof router->rejectReason);
        router->rejectReason[sizeof router->rejectReason - 1] = 0;
    }
    // Ends the wait in Router_JoinSession, which then shows rejectReason to the player.
    router->joinAbort = true;
}

// Meant to be called regularly, and called on each pass while a join waits. Packets are read
// first, so router messages that have just arrived are handled in the same call.
int Router_ProcessMessages(void)
{
    if (!router->heap)
        return 0;
    router_ReceiveAll();
    uint32_t now = OsClock_GetTime();
    // At most one multiplex send happens per 100 clock units. The signed difference keeps this
    // working when the clock wraps.
    if (int32_t(now - router->nextMultiplexTime) >= 0) {
        router->nextMultiplexTime = now + 100;
        router_SendMultiplex();
    }
    while (MHANDLE message = Router_GetMessage(MSG_CLASS_ROUTER)) {
        uint32_t length = Router_GetMessageLength(message);
        uint8_t record[NETMSG_MAX_RECORD];
        // The record is copied out and the message freed before it is handled, because a handler
        // may queue new records and so allocate from the heap that holds this one.
        std::memcpy(record, Memory_LockHandle(message), length);
        Memory_UnlockHandle(message);
        Router_FreeMessage(message);
        switch (NetMsg_GetType(record) & MSG_TYPE_MASK) {
        case MSG_SetClientAddress: router_HandleSetClientAddress(record, length); break;
        case MSG_MultiplexPacket: router_UnpackMultiplex(record, length); break;
        case MSG_HealthPacket: break;
        case MSG_RejectJoin: router_HandleRejectJoin(record, length); break;
        default:
            if (router->phs)
                router->phs->errorPrint("Router_ProcessMessages: Unhandled message %s\n", NetMsg_GetName(record));
            break;
        }
    }
    return 0;
}

// ---- Chat ----------------------------------------------------------------------------------

static void router_Upper(char* s)
{
    for (; *s; ++s)
        *s = char(std::toupper(uint8_t(*s)));
}

// Sends a chat line to a team, to clients picked by name, or to everyone, depending on how the
// text starts. A line less than 1000 clock units after the last accepted one is dropped without
// notice.
void Router_PostComment(const char* text)
{
    if (!text || !router->hooks.postComment)
        return;
    uint32_t now = OsClock_GetTime();
    if (router->lastChatTime && now - router->lastChatTime < 1000)
        return;
    // A clock value of 0 is stored as 1, since 0 stands for no comment yet.
    router->lastChatTime = now ? now : 1;
    char line[128];
    size_t len = std::strlen(text);
    if (text[0] == '#') {
        // The message starts after the first colon that comes before a space, or else at index 3.
        // Both "#R:go" and "#R go" give "go", while "#red: go" starts at index 5. A text that ends
        // sooner, such as "#R", gives an empty message.
        size_t start = 3;
        for (size_t i = 2; i < len; ++i) {
            if (text[i] == ' ')
                break;
            if (text[i] == ':') {
                start = i + 1;
                break;
            }
        }
        std::snprintf(line, sizeof line, "%s : %s", router->playerName, start < len ? text + start : "");
        // Only the letter after "#" picks the team, in either case: R is 1, B is 2. With any other
        // letter the line is dropped rather than sent to everyone.
        uint32_t team = len > 1 ? (std::toupper(uint8_t(text[1])) == 'R' ? 1 : std::toupper(uint8_t(text[1])) == 'B' ? 2 : 0) : 0;
        if (!team)
            return;
        for (uint32_t id = 1; id < 256; ++id) {
            ClientRecord* c = &router->clients[id];
            if (id != CLIENT_LEVEL && router_HasAddress(id) && c->pActor && router->hooks.actorTeam &&
                router->hooks.actorTeam(c->pActor) == team)
                router->hooks.postComment(line, id << 11);
        }
        return;
    }
    const char* colon = nullptr;
    for (size_t i = 0; i < len && text[i] != ' '; ++i)
        if (text[i] == ':' && i >= 1) {
            colon = text + i;
            break;
        }
    if (colon) {
        char prefix[100];
        size_t n = size_t(colon - text) < sizeof prefix - 1 ? size_t(colon - text) : sizeof prefix - 1;
        std::memcpy(prefix, text, n);
        prefix[n] = 0;
        router_Upper(prefix);
        std::snprintf(line, sizeof line, "%s : %s", router->playerName, colon + 1);
        for (uint32_t id = 1; id < 256; ++id) {
            if (id == CLIENT_LEVEL || !router_HasAddress(id))
                continue;
            char name[100];
            std::memcpy(name, router->clients[id].name, sizeof name);
            name[sizeof name - 1] = 0;
            router_Upper(name);
            // The text before the colon may match anywhere in a name, with case ignored: "al:hi"
            // reaches both Alice and Hal. If no name matches, nobody gets the line.
            if (std::strstr(name, prefix))
                router->hooks.postComment(line, id << 11);
        }
        return;
    }
    std::snprintf(line, sizeof line, "%s : %s", router->playerName, text);
    // Address 0 stands for all clients, and router_Dispatch does not queue a broadcast on the
    // sending machine. The second call names the own id so that the sender sees the line too.
    router->hooks.postComment(line, 0);
    router->hooks.postComment(line, uint32_t(router->ownId & 255) << 11);
}
