// The resource registry: type handlers, the records of loaded resources in
// most-recently-used order, loading, releasing, purging, dumps and tracking.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/Memory.h"
#include "core/Module.h"
#include "core/ResPrivate.h"

ModuleServices* res_phs;
// Copy of the table as it was at initialisation; entries switched in the table later do not change
// it. The default handler asks it for the size of files that res_Lookup does not find.
ModuleServices res_kept;
MemPool* res_filePool;

namespace {

// One registered handler. Res_RegisterType refuses a second record for the same type, so a lookup
// can stop at the first match.
struct ResTypeRecord {
    ResTypeRecord* next;
    ResTypeRecord* prev;
    uint32_t type;
    ResHandler handler;
};

struct ResTrackEntry {
    ResTrackEntry* next;
    uint32_t type;
    char name[32];
};

// A purge or flush walk in progress: unlinking the record it will visit next
// moves it on, so handlers may free resources while a walk runs.
struct ResCursor {
    // Cursors live on the stack of the function that walks, and outer links to the walk that was
    // running when this one began. Each walk must take its cursor off res_cursors before it
    // returns.
    ResRecord* record;
    ResCursor* outer;
};

bool res_initialised;
bool res_started;
ResTypeRecord* res_types;
ResRecord* res_first;      // most recently used
ResRecord* res_last;       // least recently used
ResCursor* res_cursors;
ResHandler res_defaultHandler;
MFILE res_loadLog;
bool res_tracking;
ResTrackEntry* res_trackList;
MemPool* res_typePool;
MemPool* res_recordPool;

// Use counts stop here instead of wrapping to 0, which would make a held resource look unused and
// open to purging.
constexpr uint32_t RES_USE_MAX = 0xFFFFFFFFu;
// Not a type with a record of its own: registering or unregistering it sets or resets
// res_defaultHandler.
constexpr uint32_t RES_TYPE_DEFH = ResType("DEFH");
constexpr uint32_t RES_TYPE_RESF = ResType("RESF");

}  // namespace

static int res_DefaultHandler(ResRequest* request);

// ---------------------------------------------------------------- life cycle

int Res_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    services->statusPrint("Initialize: Resource System ");
    // Refused before any state changes, so the running registry keeps its table, records and
    // handlers.
    if (res_initialised) {
        services->statusPrint("(Fail)\n");
        services->errorPrint("Res_SysInitialize: Attempt to reinitialize Resource system\n");
        return 1;
    }
    res_phs = services;
    res_kept = *services;
    res_types = nullptr;
    res_first = res_last = nullptr;
    res_cursors = nullptr;
    res_defaultHandler = res_DefaultHandler;
    res_loadLog = nullptr;
    res_tracking = false;
    res_trackList = nullptr;
    res_FilesReset();
    res_initialised = true;
    if (desc) {
        Module_ClearDesc(desc);
        desc->initialize = Res_SysInitialize;
        desc->terminate = Res_SysTerminate;
        desc->startup = Res_SysStartup;
        desc->shutdown = Res_SysShutdown;
    }
    services->statusPrint("(Success)\n");
    return 0;
}

static void res_DropAll(void)
{
    // Empties the lists without sending a request to any handler. Each head moves on before its
    // node is freed, because the link is stored in the node, and an owned name is freed before the
    // record that points to it.
    while (ResRecord* r = res_first) {
        res_first = r->next;
        if (r->flags & RES_NAMEOWNED)
            res_phs->memFree(const_cast<char*>(r->name));
        Memory_PoolFree(r);
    }
    res_last = nullptr;
    while (ResTypeRecord* t = res_types) {
        res_types = t->next;
        Memory_PoolFree(t);
    }
    while (ResTrackEntry* e = res_trackList) {
        res_trackList = e->next;
        res_phs->memFree(e);
    }
    res_tracking = false;
    if (res_loadLog) {
        Res_FClose(res_loadLog);
        res_loadLog = nullptr;
    }
}

void Res_SysTerminate(void)
{
    if (!res_phs)
        return;
    res_phs->statusPrint("Terminate: Resource System.\n");
    if (!res_initialised) {
        res_phs->errorPrint("Res_SysTerminate: Attempt to terminate non-initialized Memory module\n");
        return;
    }
    // Termination of a registry that is still started runs the shutdown first, so the records,
    // mounted files and pools are released while the registry still counts as initialised.
    if (res_started)
        Res_SysShutdown();
    res_initialised = false;
}

int Res_SysStartup(void)
{
    if (!res_phs)
        return 1;
    res_phs->statusPrint("Startup: Res System ");
    if (!res_initialised) {
        res_phs->statusPrint("(Fail)\n");
        res_phs->errorPrint("Res_SysStartup: Attempt to Start uninitialized Res system\n");
        return 1;
    }
    if (res_started) {
        res_phs->statusPrint("(Fail)\n");
        res_phs->errorPrint("Res_SysStartup: Attempt to restart Res system\n");
        return 1;
    }
    res_typePool = Memory_CreatePool(sizeof(ResTypeRecord), 32, 8);
    res_filePool = Memory_CreatePool(sizeof(ResFile), 32, 8);
    res_recordPool = Memory_CreatePool(sizeof(ResRecord), 512, 512);
    if (!res_typePool || !res_filePool || !res_recordPool) {
        res_phs->statusPrint("(Fail)\n");
        return 1;
    }
    res_started = true;
    res_phs->statusPrint("(Success)\n");
    return 0;
}

void Res_SysShutdown(void)
{
    if (!res_phs)
        return;
    res_phs->statusPrint("Shutdown: Res System.\n");
    if (!res_started) {
        res_phs->errorPrint("Res_SysShutdown: Attempt to shutdown stopped Res module\n");
        return;
    }
    // The handlers' modules are gone by now: records are dropped as they are.
    res_DropAll();
    res_FilesCloseAll();
    // The pools go last because the records and types dropped above are stored in them. The
    // cleared pointers make Res_RegisterType and Res_AddResource fail cleanly until the next
    // startup.
    for (MemPool** pool : {&res_typePool, &res_filePool, &res_recordPool}) {
        if (*pool)
            Memory_DestroyPool(*pool);
        *pool = nullptr;
    }
    res_started = false;
}

// ---------------------------------------------------------------- helpers

static ResHandler res_HandlerOf(uint32_t type)
{
    // 0 means that the type has no handler of its own. Loading and freeing then turn to the
    // default handler, while size, purge, release and reload requests are not sent at all.
    for (ResTypeRecord* t = res_types; t; t = t->next)
        if (t->type == type)
            return t->handler;
    return nullptr;
}

static int res_Send(ResHandler handler, int32_t op, ResRecord* r, intptr_t* result = nullptr)
{
    // The handler works on a request filled from the record, not on the record itself. Only a
    // purge or reload answered with 1 stores the handler's data back, so the data value that
    // identifies a resource can change there; after other requests a changed data field is
    // ignored. The handler must not be 0.
    ResRequest request = {op, r->name, r->type, r->data, 0};
    int status = handler(&request);
    if (op == RES_OP_PURGE || op == RES_OP_RELOAD) {
        if (status == 1)
            r->data = request.data;
    }
    if (result)
        *result = request.result;
    return status;
}

// The size a record's handler reports; 0 for purged records and types
// without a handler of their own.
static uint32_t res_SizeOf(ResRecord* r)
{
    if (r->flags & RES_PURGED)
        return 0;
    ResHandler handler = res_HandlerOf(r->type);
    if (!handler)
        return 0;
    // The result field of a request starts at 0, so a handler that ignores the size request counts
    // as 0 bytes, as does a negative answer.
    intptr_t size = 0;
    res_Send(handler, RES_OP_SIZE, r, &size);
    return size > 0 ? uint32_t(size) : 0;
}

static void res_Unlink(ResRecord* r)
{
    // Walks run from the last record towards the first, so a cursor standing on r moves to
    // r->prev. With records A, B, C and a walk busy with C, its cursor stands on B; if C's handler
    // frees B, the cursor moves to A. This must happen before r's links are cleared.
    for (ResCursor* c = res_cursors; c; c = c->outer)
        if (c->record == r)
            c->record = r->prev;
    if (r->prev)
        r->prev->next = r->next;
    else
        res_first = r->next;
    if (r->next)
        r->next->prev = r->prev;
    else
        res_last = r->prev;
    r->next = r->prev = nullptr;
}

static void res_PushFront(ResRecord* r)
{
    // r must not be in the list already. In an empty list it becomes both the first and the last
    // record.
    r->prev = nullptr;
    r->next = res_first;
    if (res_first)
        res_first->prev = r;
    else
        res_last = r;
    res_first = r;
}

static void res_MoveToFront(ResRecord* r)
{
    if (r == res_first)
        return;
    // A walk that was about to visit r passes over it: res_Unlink sends the cursor to the record
    // in front of r's old place, and the walk goes on from there.
    res_Unlink(r);
    res_PushFront(r);
}

static void res_FreeRecord(ResRecord* r)
{
    // Leaves the resource data alone; whoever calls this has dealt with it. A name without
    // RES_NAMEOWNED belongs to the entry of a mounted file and must not be freed here.
    res_Unlink(r);
    if (r->flags & RES_NAMEOWNED)
        res_phs->memFree(const_cast<char*>(r->name));
    Memory_PoolFree(r);
}

// Sends the final request for a record's data and drops the record: release
// for a purged record, free otherwise. Types without a handler of their own
// had their data loaded by the default handler, which frees it.
static void res_Drop(ResRecord* r)
{
    // The record stays in the list, with its name intact, while the handler runs. Afterwards r is
    // gone, so callers must not touch it again.
    ResHandler handler = res_HandlerOf(r->type);
    if (r->flags & RES_PURGED) {
        if (handler)
            res_Send(handler, RES_OP_RELEASE, r);
    } else {
        res_Send(handler ? handler : res_defaultHandler, RES_OP_FREE, r);
    }
    res_FreeRecord(r);
}

// Release of a record nobody uses: a registered handler may purge it (the
// record stays, marked purged); otherwise it is dropped.
static void res_Release(ResRecord* r)
{
    ResHandler handler = res_HandlerOf(r->type);
    if (handler && !(r->flags & RES_PURGED)) {
        // Only an answer of 1 keeps the record, with whatever data the handler left in the
        // request. Any other answer falls through to res_Drop, which sends the free request
        // because the purged flag is still clear.
        if (res_Send(handler, RES_OP_PURGE, r) == 1) {
            r->flags |= RES_PURGED;
            return;
        }
    }
    res_Drop(r);
}

static ResRecord* res_FindByData(intptr_t data)
{
    // Purged records match too. If two records carry the same data value, the more recently used
    // one is found.
    for (ResRecord* r = res_first; r; r = r->next)
        if (r->data == data)
            return r;
    return nullptr;
}

static ResRecord* res_FindByName(uint32_t type, const char* name, uint32_t hash, bool hiddenToo)
{
    for (ResRecord* r = res_first; r; r = r->next) {
        // hash must be Res_HashName of name. Comparing it first rules out most records cheaply;
        // the name comparison then settles equal hashes.
        if (r->type != type || r->hash != hash)
            continue;
        if (!hiddenToo && (r->flags & RES_HIDDEN))
            continue;
        if (res_NameEqualsUpper(name, r->name))
            return r;
    }
    return nullptr;
}

static char* res_UpperCopy(const char* name)
{
    size_t length = strlen(name);
    auto* copy = static_cast<char*>(res_phs->memAlloc(length + 1));
    if (!copy)
        return nullptr;
    // The loop includes the terminating NUL. The cast matters because toupper is undefined for
    // negative char values. The caller owns the copy and marks it with RES_NAMEOWNED so that it is
    // given back through memFree.
    for (size_t i = 0; i <= length; ++i)
        copy[i] = char(toupper(static_cast<unsigned char>(name[i])));
    return copy;
}

// The 8.3 rule: letters, digits, "_" and at most one period; at most eight
// characters in front of the period and three after it.
static bool res_CheckISO(const char* name)
{
    static const char allowed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p) {
        if (*p == '.') {
            if (dot) {
                res_phs->errorPrint("res_CheckISO: non-ISO resource name <%s> (too many periods)\n", name);
                return false;
            }
            // p - name is the number of characters in front of the period: "ABCDEFGH.TXT" has 8
            // and passes, "ABCDEFGHI.T" has 9 and fails. After the period, p - dot counts the same
            // way, so "TXT" reaches 3 and a fourth character is refused.
            if (p - name > 8) {
                res_phs->errorPrint("res_CheckISO: non-ISO resource name <%s> (name >8 characters)\n", name);
                return false;
            }
            dot = p;
        } else if (!strchr(allowed, *p)) {
            res_phs->errorPrint("res_CheckISO: non-ISO resource name <%s> (invalid char '%c')\n", name, *p);
            return false;
        } else if (dot && p - dot > 3) {
            res_phs->errorPrint("res_CheckISO: non-ISO resource name <%s> (extension >3 characters)\n", name);
            return false;
        }
    }
    return true;
}

static void res_Track(uint32_t type, const char* name)
{
    // Each pair of type and name is listed once, ignoring case.
    for (ResTrackEntry* e = res_trackList; e; e = e->next)
        if (e->type == type && strncasecmp(e->name, name, sizeof e->name - 1) == 0 &&
            strlen(name) == strlen(e->name))
            return;
    auto* e = static_cast<ResTrackEntry*>(res_phs->memAlloc(sizeof(ResTrackEntry)));
    if (!e)
        res_phs->assertFail("pResTrackingPool", __FILE__, __LINE__);
    e->type = type;
    snprintf(e->name, sizeof e->name, "%s", name);
    e->next = res_trackList;
    res_trackList = e;
}

// Finds a visible record or loads it. Returns the record, 0 on failure.
static ResRecord* res_FindOrLoad(uint32_t type, const char* name)
{
    if (!res_phs || !res_initialised || !name || !res_CheckISO(name))
        return nullptr;
    // Tracking comes before the lookup, so requests for resources already in memory, and requests
    // whose load then fails, are recorded as well.
    if (res_tracking)
        res_Track(type, name);
    uint32_t hash = Res_HashName(name);
    if (ResRecord* r = res_FindByName(type, name, hash, false)) {
        // A purged record is filled again in place, keeping its use count and flags. If the reload
        // fails the flag stays set and the record is still returned, so callers must test
        // RES_PURGED before using its data.
        if (r->flags & RES_PURGED) {
            ResHandler handler = res_HandlerOf(r->type);
            if (handler && res_Send(handler, RES_OP_RELOAD, r) == 1)
                r->flags &= uint16_t(~RES_PURGED);
        }
        return r;
    }
    ResHandler handler = res_HandlerOf(type);
    ResRequest request = {RES_OP_LOAD, name, type, 0, 0};
    // A load handler does not return the data. It has to call Res_AddResource itself and answer 1;
    // the record is then looked up by name below.
    int status = (handler ? handler : res_defaultHandler)(&request);
    if (status != 1) {
        res_phs->warningPrint("Error loading resource <%s>\n", name);
        return nullptr;
    }
    // Hidden records count here, because a handler may hide its resource as soon as it has added
    // it.
    ResRecord* r = res_FindByName(type, name, hash, true);
    if (!r)
        res_phs->warningPrint("Warning: resource <%s> did not register a handle!\n", name);
    return r;
}

// ---------------------------------------------------------------- types

int Res_RegisterType(uint32_t type, ResHandler handler)
{
    if (!res_phs || !handler)
        return 3;
    // Replaces the default handler at once, even if another one was set before; an ordinary type
    // that already has a handler gets 2 instead.
    if (type == RES_TYPE_DEFH) {
        res_defaultHandler = handler;
        return 1;
    }
    if (res_HandlerOf(type))
        return 2;
    // Before startup there is no pool, and registration fails with 3 just as it does without
    // memory.
    auto* t = res_typePool ? static_cast<ResTypeRecord*>(Memory_PoolAlloc(res_typePool)) : nullptr;
    if (!t)
        return 3;
    t->type = type;
    t->handler = handler;
    t->prev = nullptr;
    t->next = res_types;
    if (res_types)
        res_types->prev = t;
    res_types = t;
    return 1;
}

int Res_UnregisterType(uint32_t type)
{
    if (type == RES_TYPE_DEFH) {
        res_defaultHandler = res_DefaultHandler;
        return 1;
    }
    for (ResTypeRecord* t = res_types; t; t = t->next) {
        if (t->type != type)
            continue;
        if (t->prev)
            t->prev->next = t->next;
        else
            res_types = t->next;
        if (t->next)
            t->next->prev = t->prev;
        Memory_PoolFree(t);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- use

intptr_t Res_Alloc(uint32_t type, const char* name)
{
    ResRecord* r = res_FindOrLoad(type, name);
    // A record whose reload failed has no data to hand out.
    if (!r || (r->flags & RES_PURGED)) {
        if (res_phs)
            res_phs->warningPrint("Res_Alloc: unable to open resource <%s>\n", name ? name : "");
        return 0;
    }
    // This is where a use is counted: each successful call needs one Res_Free. The move to the
    // front makes the record the last one a purge considers.
    if (r->useCount < RES_USE_MAX)
        ++r->useCount;
    res_MoveToFront(r);
    // A count of 1 means that the resource came into use, which also happens when an unused record
    // still in memory is taken up again, not only after a load from file.
    if (res_loadLog && r->useCount == 1)
        Res_FPrintf(res_loadLog, "Resource <%-12s> loaded: %8ld bytes\n", name, long(res_SizeOf(r)));
    return r->data;
}

intptr_t Res_Get(uint32_t type, const char* name)
{
    // Neither counts a use nor changes the order. A resource reached only this way keeps count 0,
    // so a later purge may release it while the caller still holds the data value.
    ResRecord* r = res_FindOrLoad(type, name);
    if (!r || (r->flags & RES_PURGED))
        return 0;
    return r->data;
}

intptr_t Res_AddRef(uint32_t, intptr_t data)
{
    ResRecord* r = res_FindByData(data);
    // Adds a use only to a resource somebody already holds; the first use has to come from
    // Res_Alloc. The type argument is ignored.
    if (!r || r->useCount == 0)
        return 0;
    if (r->useCount < RES_USE_MAX)
        ++r->useCount;
    res_MoveToFront(r);
    return r->data;
}

int Res_Free(intptr_t data)
{
    ResRecord* r = res_FindByData(data);
    if (!r)
        return 0;
    // Stops here so that the count cannot wrap below 0. The result is still 1, since the data
    // value is known; 0 is kept for unknown data.
    if (r->useCount == 0) {
        res_phs->warningPrint("Res_Free: resource <%s> is not in use\n", r->name);
        return 1;
    }
    if (--r->useCount != 0)
        return 1;
    if (res_loadLog)
        Res_FPrintf(res_loadLog, "Resource <%-12s> freed\n", r->name);
    // Without the flag an unused record stays loaded, and the next Res_Alloc finds it without
    // reading the file, until a purge or flush takes it.
    if (r->flags & RES_FREEONRELEASE)
        res_Release(r);
    return 1;
}

int Res_AddResource(uint32_t type, const char* name, intptr_t data)
{
    if (!res_phs || !name)
        return 0;
    uint32_t hash = Res_HashName(name);
    // Only a visible record blocks the name, so a new resource can be added beside a hidden one of
    // the same type and name.
    if (res_FindByName(type, name, hash, false))
        return 4;
    auto* r = res_recordPool ? static_cast<ResRecord*>(Memory_PoolAlloc(res_recordPool)) : nullptr;
    if (!r)
        return 0;
    // The zeroed record starts with use count 0 and no flags. Res_Alloc adds the first use after
    // the load handler has returned.
    memset(r, 0, sizeof *r);
    r->type = type;
    r->data = data;
    ResFound found;
    // When the name is found in a mounted file, the record borrows the entry's name and notes the
    // mount in source, so that res_DetachRecords can find it before that name disappears.
    // Otherwise it owns an upper-case copy.
    if (res_RecentLookup(name, &found)) {
        r->name = found.entry->name;
        r->hash = found.entry->hash;
        r->source = found.mount;
    } else {
        char* copy = res_UpperCopy(name);
        if (!copy) {
            Memory_PoolFree(r);
            return 0;
        }
        r->name = copy;
        r->hash = hash;
        r->flags = RES_NAMEOWNED;
    }
    res_PushFront(r);
    return 1;
}

int Res_SetFreeOnRelease(intptr_t data, int on)
{
    ResRecord* r = res_FindByData(data);
    if (!r)
        return 0;
    // Returns the previous setting, so a caller can put it back later; unknown data also gives 0.
    // Setting the flag on a resource with count 0 releases nothing by itself, as only Res_Free
    // looks at it.
    int old = (r->flags & RES_FREEONRELEASE) ? 1 : 0;
    if (on)
        r->flags |= RES_FREEONRELEASE;
    else
        r->flags &= uint16_t(~RES_FREEONRELEASE);
    return old;
}

int Res_GetFreeOnRelease(intptr_t data)
{
    ResRecord* r = res_FindByData(data);
    return r && (r->flags & RES_FREEONRELEASE) ? 1 : 0;
}

int Res_SetHidden(intptr_t data, int on)
{
    ResRecord* r = res_FindByData(data);
    if (!r)
        return 0;
    int old = (r->flags & RES_HIDDEN) ? 1 : 0;
    // A hidden record can still be reached through its data value, but lookups by name pass over
    // it, so the next Res_Alloc of that name loads a new one.
    if (on)
        r->flags |= RES_HIDDEN;
    else
        r->flags &= uint16_t(~RES_HIDDEN);
    return old;
}

int Res_IsHidden(intptr_t data)
{
    ResRecord* r = res_FindByData(data);
    return r && (r->flags & RES_HIDDEN) ? 1 : 0;
}

char* Res_GetName(intptr_t data, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return buffer;
    ResRecord* r = res_FindByData(data);
    // Unknown data gives an empty string, and a long name is cut to size - 1 characters.
    snprintf(buffer, size_t(size), "%s", r ? r->name : "");
    return buffer;
}

// ---------------------------------------------------------------- purging

int Res_Purge(uint32_t bytes, uint32_t* freed)
{
    uint32_t total = 0;
    bool released = false;
    ResCursor cursor = {res_last, res_cursors};
    res_cursors = &cursor;
    // Goes from the least recently used record forward and stops once enough is freed. With a
    // request for 100 and sizes 60, 30 and 40, the total runs 60, 90, 130, and records used more
    // recently stay.
    while (cursor.record && total < bytes) {
        ResRecord* r = cursor.record;
        // Moved on before the release, which may free r. If the handler frees this next record as
        // well, res_Unlink moves the cursor again.
        cursor.record = r->prev;
        if (r->useCount != 0 || (r->flags & RES_PURGED))
            continue;
        // Asked for before the release, because a purged record reports 0 and a dropped one no
        // longer exists.
        uint32_t size = res_SizeOf(r);
        // Clamps instead of wrapping: with total 0xFFFFFFF0 only 0xF more fits, so a size of 0x20
        // gives 0xFFFFFFFF. A wrapped total would look small and keep the purge going.
        total = size > 0xFFFFFFFFu - total ? 0xFFFFFFFFu : total + size;
        res_Release(r);
        released = true;
    }
    // The cursor is a local variable, so leaving it linked would make a later res_Unlink write
    // into a dead stack frame.
    res_cursors = cursor.outer;
    if (freed)
        *freed = total;
    // A release counts as success even when the sizes add up to less than was asked, for instance
    // when the handlers report 0. A request for 0 bytes succeeds without releasing anything.
    return total >= bytes || released ? 1 : 0;
}

int Res_PurgeAll(void)
{
    int any = 0;
    // Releasing one resource can make its handler free others that this pass has already skipped
    // as in use, so passes repeat until one releases nothing. Purged records are skipped, so a
    // record that stays in the list is not released again in each pass.
    for (;;) {
        bool released = false;
        ResCursor cursor = {res_last, res_cursors};
        res_cursors = &cursor;
        while (cursor.record) {
            ResRecord* r = cursor.record;
            cursor.record = r->prev;
            if (r->useCount != 0 || (r->flags & RES_PURGED))
                continue;
            res_Release(r);
            released = true;
        }
        res_cursors = cursor.outer;
        if (!released)
            return any;
        any = 1;
    }
}

int Res_FlushByName(uint32_t type, const char* name, int force)
{
    if (!name)
        return 0;
    uint32_t hash = Res_HashName(name);
    int released = 0;
    ResCursor cursor = {res_last, res_cursors};
    res_cursors = &cursor;
    while (cursor.record) {
        ResRecord* r = cursor.record;
        cursor.record = r->prev;
        // Hidden records are matched too, so one call can release several records with the same
        // type and name.
        if (r->type != type || r->hash != hash || !res_NameEqualsUpper(name, r->name))
            continue;
        // Without force only unused records that are still loaded are released. With force the use
        // count is ignored, and a purged record is dropped for good.
        if (!force && (r->useCount != 0 || (r->flags & RES_PURGED)))
            continue;
        if (r->flags & RES_PURGED)
            res_Drop(r);
        else
            res_Release(r);
        released = 1;
    }
    res_cursors = cursor.outer;
    return released;
}

int Res_FreePurged(void)
{
    ResCursor cursor = {res_last, res_cursors};
    res_cursors = &cursor;
    while (cursor.record) {
        ResRecord* r = cursor.record;
        cursor.record = r->prev;
        // Each dropped record gets its release request first. The next Res_Alloc of such a name
        // does a full load instead of a reload.
        if (r->flags & RES_PURGED)
            res_Drop(r);
    }
    res_cursors = cursor.outer;
    return 1;
}

void res_DetachRecords(ResFile* mount)
{
    ResCursor cursor = {res_last, res_cursors};
    res_cursors = &cursor;
    while (cursor.record) {
        ResRecord* r = cursor.record;
        cursor.record = r->prev;
        if (r->source != mount)
            continue;
        // Unused records go, purged ones included, while their borrowed names can still be read by
        // the handlers. This has to run before the mount's entries are freed.
        if (r->useCount == 0) {
            res_Drop(r);
            continue;
        }
        // In use: it outlives the mounted file on a name of its own.
        char* copy = res_UpperCopy(r->name);
        // If there is no memory the name becomes a literal, and RES_NAMEOWNED stays clear so that
        // res_FreeRecord does not try to free it.
        r->name = copy ? copy : "";
        if (copy)
            r->flags |= RES_NAMEOWNED;
        // Cleared so that a later mount whose ResFile happens to get the same address does not
        // claim this record.
        r->source = nullptr;
    }
    res_cursors = cursor.outer;
}

// ---------------------------------------------------------------- reports

int Res_GetTypeStats(uint32_t type, uint32_t* a, uint32_t* b, uint32_t* count, uint32_t* bytes)
{
    uint32_t n = 0, sum = 0;
    // Purged records are counted but add 0 bytes. No cursor protects this walk, so a handler must
    // not free or move records while it answers the size request.
    for (ResRecord* r = res_first; r; r = r->next) {
        if (r->type != type)
            continue;
        ++n;
        sum += res_SizeOf(r);
    }
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    if (count)
        *count = n;
    if (bytes)
        *bytes = sum;
    return n > 0 ? 1 : 0;
}

int Res_Dump(const char* fileName, uint32_t type)
{
    MFILE file = Res_FOpen(fileName, "w");
    if (!file)
        return 0;
    // Two passes split the report: first the resources in use, then after a blank line the unused
    // ones. Type 0 selects every type.
    for (ResRecord* r = res_first; r; r = r->next) {
        if ((type && r->type != type) || r->useCount == 0)
            continue;
        // The type is printed from its highest byte down, so 0x41424344 appears as ABCD.
        Res_FPrintf(file, "Resource %-12s, Type: %c%c%c%c, size = %7ld, useCount = %4d\n", r->name,
                    char(r->type >> 24), char(r->type >> 16), char(r->type >> 8), char(r->type),
                    long(res_SizeOf(r)), int(r->useCount));
    }
    Res_FPrintf(file, "\n");
    for (ResRecord* r = res_first; r; r = r->next) {
        if ((type && r->type != type) || r->useCount != 0)
            continue;
        Res_FPrintf(file, "Resource %-12s, size = %7ld, useCount = %4d\n", r->name, long(res_SizeOf(r)),
                    int(r->useCount));
    }
    Res_FClose(file);
    return 1;
}

int Res_TrackingOn(void)
{
    if (res_tracking) {
        res_phs->warningPrint("Tracking already turned on!\n");
        return 0;
    }
    res_tracking = true;
    res_trackList = nullptr;
    return 1;
}

int Res_TrackingOff(const char* fileName)
{
    if (!res_tracking) {
        res_phs->warningPrint("Tracking not enabled!\n");
        return 0;
    }
    MFILE file = fileName ? res_phs->fileOpen(fileName, "wt") : nullptr;
    // The list is emptied even when no file was named or it could not be opened. New entries go in
    // at the head, so the names come out with the latest first request on top.
    while (ResTrackEntry* e = res_trackList) {
        if (file)
            res_phs->filePrintf(file, "%d %s\n", int(e->type), e->name);
        res_trackList = e->next;
        res_phs->memFree(e);
    }
    if (file)
        res_phs->fileClose(file);
    res_tracking = false;
    return 1;
}

int Res_SetLoadLog(const char* fileName)
{
    // The old log is closed before the new one is opened, so the same file name can be used again.
    // A null name just ends logging, and a failed open leaves it off.
    if (res_loadLog) {
        Res_FClose(res_loadLog);
        res_loadLog = nullptr;
    }
    if (fileName)
        res_loadLog = Res_FOpen(fileName, "w");
    return 1;
}

ResRecord* Res_FirstRecord(void)
{
    // The caller follows next from here, most recently used first. Calls such as Res_Alloc and
    // Res_AddRef reorder the list, so they should not be made in the middle of such a walk.
    return res_first;
}

// ---------------------------------------------------------------- default handler

// Loads any type without a handler of its own into one movable block of the
// file's size; frees such blocks again.
static int res_DefaultHandler(ResRequest* request)
{
    // data is the memory handle stored by the load branch below. The returned status does not
    // matter here, because res_Drop ignores it.
    if (request->op == RES_OP_FREE) {
        if (request->data)
            res_phs->handleFree(reinterpret_cast<MHANDLE>(request->data));
        return 0;
    }
    // An answer of 0 to a load makes res_FindOrLoad report failure, so resources of this type
    // cannot be loaded without a handler of their own.
    if (request->op != RES_OP_LOAD || request->type == RES_TYPE_RESF)
        return 0;
    MFILE file = Res_FOpen(request->name, "rb");
    if (!file)
        return 4;
    ResFound found;
    // An entry in a mounted file gives its own size; any other name is measured as a plain file
    // through the services kept from initialisation.
    int32_t size = res_Lookup(request->name, 0, false, &found) ? res_FoundSize(found)
                                                               : res_kept.fileSize(request->name);
    if (size <= 0) {
        res_phs->warningPrint("res_DefaultHandler: empty resource <%s>\n", request->name);
        Res_FClose(file);
        return 0;
    }
    MHANDLE handle = res_phs->handleAlloc(uint32_t(size));
    if (!handle) {
        Res_FClose(file);
        return 0;
    }
    // The block is movable, so its address holds only while it is locked; it is locked just for
    // the read.
    void* data = res_phs->handleLock(handle);
    int32_t got = Res_FRead(file, data, size);
    res_phs->handleUnlock(handle);
    Res_FClose(file);
    // A short read counts as failure, so a partly filled block is never registered.
    if (got != size) {
        res_phs->handleFree(handle);
        return 0;
    }
    // The handle itself becomes the resource's data, so users of such a resource have to lock it
    // to reach the bytes.
    int added = Res_AddResource(request->type, request->name, reinterpret_cast<intptr_t>(handle));
    if (added != 1) {
        // Another visible record answers for the name, or no memory.
        res_phs->handleFree(handle);
        // A result of 4 is turned into success, so that res_FindOrLoad goes on to its lookup and
        // returns the record that already holds the name.
        return added == 4 ? 1 : 0;
    }
    return 1;
}
