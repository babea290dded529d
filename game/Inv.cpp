// The inventory item record and its core operations: filling a record from
// its descriptor, freeing, giving, saving and restoring one item, the target
// of a pickup message, and the drop flag of the ground pickups.
#include "game/Inv.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/ContentName.h"
#include "content/Item.h"
#include "content/Wax.h"
#include "core/ModuleLife.h"
#include "core/Path.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/Player.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// Turns an item descriptor into a record behind a memory handle and carries it through giving,
// saving, restoring and freeing. A record is reached by locking its handle, and the lock is undone
// before the item's own logic is called by name with that handle. Inv_NewItem notes the full size,
// base record plus extra bytes, and a restore allocates that size again; the base fields are
// transferred here and the logic handles the rest. Saving and restoring an item must keep the same
// field order. The module's own save section holds just a header.
ModuleLife inv_life = {"Inv", nullptr, false, false};
int inv_dropMode;
// The handle of the item made last, left by Inv_NewItem for Inv_TakeCreatedItem to collect.
MHANDLE inv_created;

constexpr uint32_t kWaxType = ResType("WAXF");
constexpr uint32_t kWaveType = ResType("WAVD");
constexpr uint32_t kItemSize = sizeof(InvItem);

ModuleServices* inv_Services(void)
{
    return ModuleLife_Services(&inv_life);
}

// Cuts a name to fit and always ends it with a NUL, so size must be at least 1. A 40 character
// name in a field of 32 keeps 31. A null source gives an empty name.
void inv_CopyName(char* out, size_t size, const char* in)
{
    size_t n = 0;
    for (; in && in[n] && n + 1 < size; ++n)
        out[n] = in[n];
    out[n] = 0;
}

void* inv_RegisterSound(const char* base)
{
    // An empty name means no sound and gives null, which the freeing code tests for.
    if (!base[0])
        return nullptr;
    char name[INV_NAME_SIZE + 8];
    std::snprintf(name, sizeof name, "%.31s.wav", base);
    return Sound_RegisterDigi(name, kWaveType, 127);
}

// One routine for both directions: a length byte, then the characters without a NUL. When saving,
// the length comes from name; when restoring, it is read and name is filled.
int inv_TransferName(SaveTransferFunc transfer, char* name, size_t size, bool saving)
{
    uint8_t length = saving ? uint8_t(strnlen(name, size - 1)) : 0;
    if (transfer(&length, 1) != 0)
        return 1;
    if (!saving && length >= size)
        return 1;   // longer than the field holds: a damaged stream
    if (length && transfer(name, length) != 0)
        return 1;
    name[length] = 0;
    return 0;
}

}  // namespace

// ---- Life cycle --------------------------------------------------------------------------------

int Inv_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&inv_life, services, desc, Inv_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Inv_SysTerminate;
        desc->startup = Inv_SysStartup;
        desc->shutdown = Inv_SysShutdown;
        desc->save = Inv_Save;
        desc->restore = Inv_Restore;
    }
    return 0;
}

void Inv_SysTerminate(void)
{
    ModuleLife_Terminate(&inv_life);
}

int Inv_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&inv_life) != 0)
        return 1;
    // Each startup begins with the drop flag off.
    inv_dropMode = 0;
    ModuleLife_Started(&inv_life);
    return 0;
}

void Inv_SysShutdown(void)
{
    ModuleLife_Shutdown(&inv_life);
}

int Inv_Save(SaveTransferFunc transfer)
{
    inv_Services()->statusPrint("Saving: Inventory System");
    // Only the header belongs to this section; single items go through Inv_SaveItem.
    uint32_t words[3] = {ModuleTag("InvB"), 1, 1};
    int r = 0;
    for (uint32_t& w : words)
        r |= ModuleLife_TransferDword(transfer, &w);
    ModuleLife_Success(&inv_life);
    return r ? 1 : 0;
}

int Inv_Restore(SaveTransferFunc transfer)
{
    inv_Services()->statusPrint("Restoring: Inventory System ");
    const uint32_t want[3] = {ModuleTag("InvB"), 1, 1};
    // Stops at the first word that cannot be read or differs from the expected one.
    for (uint32_t w : want) {
        uint32_t v = 0;
        if (ModuleLife_TransferDword(transfer, &v) != 0 || v != w) {
            ModuleLife_Failed(&inv_life);
            return 1;
        }
    }
    ModuleLife_Success(&inv_life);
    return 0;
}

// ---- Records -----------------------------------------------------------------------------------

InvItem* Inv_LockItem(MHANDLE item)
{
    // A null handle gives a null record, so callers can test the result alone. Each lock that
    // succeeds needs its Inv_UnlockItem.
    return item ? static_cast<InvItem*>(inv_Services()->handleLock(item)) : nullptr;
}

void Inv_UnlockItem(MHANDLE item)
{
    if (item)
        inv_Services()->handleUnlock(item);
}

// Fills only what the descriptor names, so the record must come in zeroed with its defaults set,
// as Inv_NewItem does.
void inv_LoadItemRecord(MHANDLE descriptor, InvItem* item)
{
    ModuleServices* phs = inv_Services();
    auto* block = static_cast<ItemBlock*>(phs->handleLock(descriptor));
    if (!block)
        return;
    inv_CopyName(item->name, sizeof item->name, block->name);
    // The costume is optional: an empty name or "NULL" means none. A costume that fails to load is
    // reported and the item goes on without an instance.
    if (block->anim[0] && strcasecmp(block->anim, "NULL") != 0) {
        char base[260], file[INV_NAME_SIZE + 8];
        Path_GetBaseName(block->anim, base, sizeof base);
        // At most 27 characters of the base name, so with ".nwx" the file name is no longer than
        // 31.
        std::snprintf(file, sizeof file, "%.27s.nwx", base);
        item->costume = Res_Alloc(kWaxType, file);
        if (!item->costume)
            phs->warningPrint("Player_PickupItem: Can't load item's costume <%s>.\n", file);
        else
            item->instance = Wax_CreateInstance(item->costume);
    }
    if (block->func[0] && strcasecmp(block->func, "NULL") != 0)
        inv_CopyName(item->logic, sizeof item->logic, block->func);
    // The logic can be attached only once both the instance and the logic name are there, so this
    // follows the two steps above.
    if (item->instance && item->logic[0])
        Wax_SetLogic(static_cast<WaxInstance*>(item->instance), nullptr, item->logic);
    char text[256];
    if (Item_GetDataStr(descriptor, "GROUND_ITEM", text, sizeof text) == 0) {
        char base[260];
        Path_GetBaseName(text, base, sizeof base);
        inv_CopyName(item->groundItem, sizeof item->groundItem, base);
    }
    if (Item_GetDataStr(descriptor, "ITEM_CLASS", text, sizeof text) == 0)
        item->itemClass = Inv_PackItemClass(text);
    if (Item_GetDataStr(descriptor, "SND_USE_S", text, sizeof text) == 0)
        item->useStartSound = inv_RegisterSound(text);
    if (Item_GetDataStr(descriptor, "SND_USE_F", text, sizeof text) == 0)
        item->useFailSound = inv_RegisterSound(text);
    int32_t n;
    if (Item_GetDataInt(descriptor, "USE_ID", &n) == 0)
        item->useId = n;
    if (Item_GetDataInt(descriptor, "COUNT", &n) == 0)
        item->count = n;
    if (Item_GetDataInt(descriptor, "MAX_COUNT", &n) == 0)
        item->maxCount = n;
    // Keeps the low 16 bits and extends their sign: 65535 becomes -1 and 0x18001 becomes -32767.
    if (Item_GetDataInt(descriptor, "FLAGS", &n) == 0)
        item->flags = int32_t(int16_t(n & 0xFFFF));
    // An item without a costume instance is hidden by default; NO_SHOW in the descriptor overrides
    // that either way.
    item->noShow = item->instance ? 0 : 1;
    if (Item_GetDataInt(descriptor, "NO_SHOW", &n) == 0)
        item->noShow = n ? 1 : 0;
    item->noDrop = 0;
    if (Item_GetDataInt(descriptor, "NO_DROP", &n) == 0)
        item->noDrop = n ? 1 : 0;
    phs->handleUnlock(descriptor);
}

// extraBytes is the room after the base record for the fields of the item's logic. The whole block
// is zeroed. A null descriptor gives a blank record with a maximum count of 1.
MHANDLE Inv_NewItem(MHANDLE descriptor, uint32_t extraBytes)
{
    ModuleServices* phs = inv_Services();
    MHANDLE h = phs->handleAlloc(uint32_t(sizeof(InvItem)) + extraBytes);
    if (!h)
        return nullptr;
    auto* item = static_cast<InvItem*>(phs->handleLock(h));
    std::memset(item, 0, sizeof(InvItem) + extraBytes);
    // Set before the descriptor is read, so that MAX_COUNT can replace it.
    item->maxCount = 1;
    // Kept in the record because Inv_SaveItem writes it and Inv_RestoreItem allocates by it.
    item->recordBytes = uint32_t(sizeof(InvItem)) + extraBytes;
    if (descriptor)
        inv_LoadItemRecord(descriptor, item);
    phs->handleUnlock(h);
    inv_created = h;
    return h;
}

uint32_t Inv_PackItemClass(const char* text)
{
    // The first four characters; shorter names keep zero bytes ("KEY" + 0).
    uint32_t packed = 0;
    // Once the NUL is met no further character is read, so a short name is not overrun. "KEY"
    // gives 0x4B455900 and "AMMO" 0x414D4D4F.
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        uint8_t ch = ended ? 0 : uint8_t(text[i]);
        if (!ch)
            ended = true;
        packed = (packed << 8) | ch;
    }
    return packed;
}

// Loads the descriptor only for this question and releases it again. 0 means that there is no such
// item or that it names no class.
uint32_t Inv_ItemClassOf(const char* name)
{
    char file[300];
    std::snprintf(file, sizeof file, "%.280s.itm", name);
    const intptr_t desc = Res_Alloc(ResType("ITEM"), file);
    if (!desc)
        return 0;
    char text[256];
    uint32_t itemClass = 0;
    if (Item_GetDataStr(reinterpret_cast<MHANDLE>(desc), "ITEM_CLASS", text, sizeof text) == 0)
        itemClass = Inv_PackItemClass(text);
    Res_Free(desc);
    return itemClass;
}

void Inv_SetCreatedItem(MHANDLE item)
{
    inv_created = item;
}

// Hands the handle over once: the slot is cleared, so a second call gives null until another item
// is made.
MHANDLE Inv_TakeCreatedItem(void)
{
    MHANDLE h = inv_created;
    inv_created = nullptr;
    return h;
}

// Lets the item's logic release its own things first, then frees what the base record holds and
// last the handle. The logic must leave the handle allocated, as it is locked and freed here
// afterwards. player may be null.
void Inv_FreeItem(PlayerRecord* player, MHANDLE h)
{
    if (!h)
        return;
    ModuleServices* phs = inv_Services();
    char logic[INV_NAME_SIZE] = "";
    if (InvItem* item = Inv_LockItem(h)) {
        // The logic name is copied out so that the record can be unlocked before the logic is
        // called with its handle.
        inv_CopyName(logic, sizeof logic, item->logic);
        Inv_UnlockItem(h);
    }
    if (logic[0]) {
        intptr_t words[4] = {reinterpret_cast<intptr_t>(player), INV_MSG_FREE, reinterpret_cast<intptr_t>(h), 0};
        CmmEng_CallFuncArgv(logic, 4, words);
    }
    // Locked afresh, so that whatever the logic changed in the record is seen before its resources
    // are released.
    if (InvItem* item = Inv_LockItem(h)) {
        if (item->instance)
            Wax_FreeInstance(static_cast<WaxInstance*>(item->instance));
        if (item->costume)
            Res_Free(item->costume);
        if (item->useStartSound)
            Sound_UnregisterDigi(static_cast<DigiSound*>(item->useStartSound));
        if (item->useFailSound)
            Sound_UnregisterDigi(static_cast<DigiSound*>(item->useFailSound));
        std::memset(item, 0, sizeof *item);
        Inv_UnlockItem(h);
    }
    phs->handleFree(h);
}

void Inv_TraceSlot(PlayerRecord* player, int32_t slot)
{
    if (!Player_hooks.trace || !player || slot < 1 || slot > PLAYER_LAST_SLOT)
        return;
    if (InvItem* item = Inv_LockItem(player->slots[slot])) {
        const uint32_t c = item->itemClass;
        // Unpacks the class in the order Inv_PackItemClass built it, highest byte first. A short
        // class such as "KEY" ends at its zero byte.
        const char tag[5] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c), 0};
        Player_hooks.trace("Inventory: %s in slot %d, count %d, class %s\n", item->name, int(slot), int(item->count),
                           c ? tag : "none");
        Inv_UnlockItem(player->slots[slot]);
    }
}

int32_t Inv_GiveItem(PlayerRecord* player, const char* name, int32_t slot, int32_t count)
{
    // A result outside 1 to PLAYER_LAST_SLOT counts as not picked up and gives 0.
    int32_t s = Player_PickupItem(player, name, slot);
    if (s <= 0 || s > PLAYER_LAST_SLOT)
        return 0;
    if (InvItem* item = Inv_LockItem(player->slots[s])) {
        // The sum is made in 64 bits so it cannot overflow, then held between 0 and maxCount. With
        // a maximum of 50, a count of 45 plus 10 gives 50, and 45 minus 60 gives 0.
        int64_t c = int64_t(item->count) + count;
        item->count = int32_t(c > item->maxCount ? item->maxCount : c < 0 ? 0 : c);
        Inv_UnlockItem(player->slots[s]);
    }
    Inv_TraceSlot(player, s);
    return s;
}

// ---- Saved games ---------------------------------------------------------------------------------

int Inv_SaveItem(SaveTransferFunc transfer, MHANDLE h)
{
    ModuleServices* phs = inv_Services();
    InvItem* item = Inv_LockItem(h);
    if (!item)
        return 1;
    (void)phs;
    // A size outside the limits that Inv_RestoreItem accepts is written as the base size, so the
    // restore does not turn the record away for it.
    uint32_t size = item->recordBytes >= kItemSize && item->recordBytes <= INV_MAX_RECORD ? item->recordBytes
                                                                                           : kItemSize;
    int r = ModuleLife_TransferDword(transfer, &size);
    r |= ModuleLife_TransferDword(transfer, &item->itemClass);
    r |= inv_TransferName(transfer, item->name, sizeof item->name, true);
    r |= inv_TransferName(transfer, item->groundItem, sizeof item->groundItem, true);
    r |= inv_TransferName(transfer, item->logic, sizeof item->logic, true);
    r |= transfer(&item->noShow, 1);
    r |= transfer(&item->noDrop, 1);
    // The costume is saved by its resource name, since its handle means nothing in a later run. No
    // costume is saved as an empty name.
    char costume[INV_NAME_SIZE] = "";
    if (item->costume)
        Res_GetName(item->costume, costume, sizeof costume);
    r |= inv_TransferName(transfer, costume, sizeof costume, true);
    r |= Wax_SaveInstance(transfer, static_cast<const WaxInstance*>(item->instance));
    r |= Sound_SaveDigiRef(transfer, static_cast<DigiSound*>(item->useStartSound));
    r |= Sound_SaveDigiRef(transfer, static_cast<DigiSound*>(item->useFailSound));
    uint32_t words[4] = {uint32_t(item->flags), uint32_t(item->count), uint32_t(item->maxCount),
                         uint32_t(item->useId)};
    for (uint32_t& w : words)
        r |= ModuleLife_TransferDword(transfer, &w);
    char logic[INV_NAME_SIZE];
    // Copied while the record is locked, because the logic is called after the unlock. It then
    // writes its own part of the record behind the base fields.
    inv_CopyName(logic, sizeof logic, item->logic);
    Inv_UnlockItem(h);
    if (!r && logic[0]) {
        intptr_t args[4] = {0, INV_MSG_SAVE, reinterpret_cast<intptr_t>(h), reinterpret_cast<intptr_t>(transfer)};
        CmmEng_CallFuncArgv(logic, 4, args);
    }
    return r ? 1 : 0;
}

// Frees a record the restore does not keep without asking its logic, which
// may not take the record for its own.
static void inv_FreeRefused(MHANDLE h)
{
    if (InvItem* it = Inv_LockItem(h)) {
        it->logic[0] = 0;
        Inv_UnlockItem(h);
    }
    Inv_FreeItem(nullptr, h);
}

int Inv_RestoreItem(SaveTransferFunc transfer, MHANDLE* out)
{
    ModuleServices* phs = inv_Services();
    *out = nullptr;
    uint32_t size = 0;
    if (ModuleLife_TransferDword(transfer, &size) != 0)
        return 1;
    // Tested before the allocation: a smaller block could not hold the base record, and a damaged
    // size could ask for a huge one.
    if (size < kItemSize || size > INV_MAX_RECORD) {
        phs->errorPrint("Inv_RestoreItem: bad item size %u\n", size);
        return 1;
    }
    MHANDLE h = phs->handleAlloc(size);
    if (!h)
        return 1;
    auto* item = static_cast<InvItem*>(phs->handleLock(h));
    // Zeroed so that a read that breaks off leaves null resources, which Inv_FreeItem passes over.
    std::memset(item, 0, size);
    char costume[INV_NAME_SIZE] = "";
    int r = ModuleLife_TransferDword(transfer, &item->itemClass);
    // Written with || and not |=, so that after the first failure nothing more is taken from the
    // stream.
    r = r || inv_TransferName(transfer, item->name, sizeof item->name, false);
    r = r || inv_TransferName(transfer, item->groundItem, sizeof item->groundItem, false);
    r = r || inv_TransferName(transfer, item->logic, sizeof item->logic, false);
    r = r || transfer(&item->noShow, 1);
    r = r || transfer(&item->noDrop, 1);
    r = r || inv_TransferName(transfer, costume, sizeof costume, false);
    WaxInstance* inst = nullptr;
    // The name comes from the saved game, so it must pass the plain name test before it is used to
    // load a resource.
    if (!r && costume[0] && !Content_IsPlainName(costume)) {
        phs->errorPrint("Inv_RestoreItem: Costume name <%s> refused.\n", costume);
        r = 1;
    }
    if (!r) {
        if (costume[0])
            item->costume = Res_Alloc(kWaxType, costume);
        r = Wax_RestoreInstance(transfer, &inst);
        item->instance = inst;
    }
    DigiSound* s1 = nullptr;
    DigiSound* s2 = nullptr;
    r = r || Sound_RestoreDigiRef(transfer, &s1);
    item->useStartSound = s1;
    r = r || Sound_RestoreDigiRef(transfer, &s2);
    item->useFailSound = s2;
    uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t& w : words)
        r = r || ModuleLife_TransferDword(transfer, &w);
    item->flags = int32_t(words[0]);
    item->count = int32_t(words[1]);
    item->maxCount = int32_t(words[2]);
    item->useId = int32_t(words[3]);
    // Taken from the stream's size, so a later save writes the same record size again.
    item->recordBytes = size;
    char logic[INV_NAME_SIZE];
    inv_CopyName(logic, sizeof logic, item->logic);
    phs->handleUnlock(h);
    if (r) {
        // Nothing of the half-read record stays behind.
        inv_FreeRefused(h);
        return 1;
    }
    // The logic reads the rest of its record; it refuses a record that is
    // not its own (shorter than its record, or not one of its items).
    if (logic[0]) {
        intptr_t args[4] = {0, INV_MSG_RESTORE, reinterpret_cast<intptr_t>(h), reinterpret_cast<intptr_t>(transfer)};
        if (CmmEng_CallFuncArgv(logic, 4, args) != 0) {
            phs->errorPrint("Inv_RestoreItem: the item's logic <%s> refused its record of %u bytes\n", logic, size);
            inv_FreeRefused(h);
            return 1;
        }
    }
    *out = h;
    return 0;
}

// ---- Pickup messages and drops ----------------------------------------------------------------------

void inv_ResolveMessageTarget(const Level* level, const char* name, Sector** sector, Wall** wall, Actor** actor)
{
    *sector = nullptr;
    *wall = nullptr;
    *actor = nullptr;
    // The forms told apart below are "!#1A" for the actor with id 0x1A, "2F" for sector 0x2F,
    // "2F(#C)" for its wall 0xC and "2F(12)" for its wall 12. An empty name or "SYSTEM" has no
    // target.
    if (!name || !name[0] || strcasecmp(name, "SYSTEM") == 0)
        return;
    if (name[0] == '!') {
        unsigned id = 0;
        if (std::sscanf(name, "!#%X", &id) == 1)
            *actor = Actor_FindByAcadId(id);
        return;
    }
    if (!level)
        return;
    unsigned sectorId = 0;
    int used = 0;
    // %n stores how many characters the sector number took and is not counted in the result, so 1
    // is full success. The wall part is looked for from that place on.
    if (std::sscanf(name, "%X%n", &sectorId, &used) != 1)
        return;
    Sector* s = Sector_FindByID(level, int32_t(sectorId));
    if (!s)
        return;
    *sector = s;
    const char* rest = name + used;
    unsigned wallId = 0;
    bool haveWall = false;
    // The "(#" form is tested first, as it also begins with the plain bracket. With "#" the wall
    // number is hexadecimal, without it decimal.
    if (std::strncmp(rest, "(#", 2) == 0)
        haveWall = std::sscanf(rest + 2, "%X", &wallId) == 1;
    else if (rest[0] == '(')
        haveWall = std::sscanf(rest + 1, "%u", &wallId) == 1;
    if (!haveWall)
        return;
    // A wall that is found replaces the sector, so at most one of the outputs is set. If the
    // sector has no such wall, the sector remains the target.
    for (int32_t i = 0; i < s->wallCount; ++i)
        if (s->walls[i].wallNumber == wallId) {
            *wall = &s->walls[i];
            *sector = nullptr;
            return;
        }
}

void inv_SetDropMode(int on)
{
    // Any non-zero value is stored as 1, so Inv_GetDropMode answers 0 or 1.
    inv_dropMode = on ? 1 : 0;
}

int Inv_GetDropMode(void)
{
    return inv_dropMode;
}
