// The player's inventory: 25 slots of InvItem handles; picking up by item
// name, the start items, finding, counting, removing and dropping, the
// current item and weapon, and item messages.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Level.h"
#include "core/Res.h"
#include "game/Inv.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Trigger.h"
#include "world/Wall.h"

namespace {

// Each slot holds an item handle, and slot number 0 stands for none in the finders' results and in
// the current item and weapon. Items enter through Player_PickupItem, which loads a description,
// calls the function it names to create the item and stores the resulting handle. Removal by
// handle, name or class ends in Player_RemoveSlot, which drops the selection, tells the item and
// frees it. Item fields are read under a short lock, mostly through inv_With, and an item's own
// behaviour is reached by calling its logic function with four words.
constexpr uint32_t kItemType = ResType("ITEM");

bool inv_SlotValid(int32_t slot)
{
    return slot >= PLAYER_FIRST_SLOT && slot <= PLAYER_LAST_SLOT;
}

// Reads a field of the slot's item; false for an empty slot.
template <typename F>
bool inv_With(PlayerRecord* player, int32_t slot, F f)
{
    // The slot is range-checked before it indexes the array, so callers may pass 0 or a number out
    // of range. In that case f does not run and the caller's preset default stands.
    if (!player || !inv_SlotValid(slot) || !player->slots[slot])
        return false;
    InvItem* item = Inv_LockItem(player->slots[slot]);
    if (!item)
        return false;
    // The reference is good only while the item is locked, so f must copy out what it needs and
    // not keep the address.
    f(*item);
    Inv_UnlockItem(player->slots[slot]);
    return true;
}

// The next step of the drop spread: 0, 1, 2, 3, -3, -2, -1, 0, ...
int32_t inv_Spread(int32_t n)
{
    static const int32_t kSpread[7] = {0, 1, 2, 3, -3, -2, -1};
    // n must not be negative, or the index would be too. The eighth item dropped has n = 7, and 7
    // % 7 = 0 puts it back at offset 0.
    return kSpread[n % 7];
}

// The P_MSG text as a message code; 0 for an unknown text.
int32_t inv_MessageCode(const char* text, bool* usesData1, bool* usesData2)
{
    struct Entry {
        const char* name;
        int32_t code;
        bool d1, d2;
    };
    static const Entry kCodes[] = {
        {"TRIGGER", 2006, false, false},   {"NEXT_STOP", 2007, false, false}, {"PREV_STOP", 2008, false, false},
        {"GOTO_STOP", 2010, true, false},  {"USER_MSG", 2021, true, false},   {"MASTER_ON", 2013, false, false},
        {"MASTER_OFF", 2014, false, false}, {"SET_BITS", 2015, true, true},   {"CLEAR_BITS", 2016, true, true},
    };
    // Case is ignored, and the two flags are written only on a match, so the caller presets them.
    // "set_bits" gives 2015 with both flags true; "TRIGGER" gives 2006 with neither.
    for (const Entry& e : kCodes)
        if (strcasecmp(text, e.name) == 0) {
            *usesData1 = e.d1;
            *usesData2 = e.d2;
            return e.code;
        }
    return 0;
}

// An item without P_MSG_TO sends nothing, and that is no error. Once a target is named, P_MSG must
// be one of the known texts, or an error is printed and nothing is sent.
void inv_SendPickupMessage(MHANDLE descriptor, const char* name)
{
    char target[256], text[256];
    if (Item_GetDataStr(descriptor, "P_MSG_TO", target, sizeof target) != 0)
        return;
    // Starting from an empty string means a P_MSG that leaves the buffer untouched matches no
    // entry and ends in the error below.
    text[0] = 0;
    Item_GetDataStr(descriptor, "P_MSG", text, sizeof text);
    bool d1 = false, d2 = false;
    int32_t code = inv_MessageCode(text, &d1, &d2);
    if (!code) {
        player_Services()->errorPrint("Player_PickupItem: invalid 'P_MSG' field in itm file for %s.\n", name);
        return;
    }
    // The words stay 0 for a message that does not use them, even if the description has P_DATA
    // fields.
    int32_t data1 = 0, data2 = 0;
    if (d1)
        Item_GetDataInt(descriptor, "P_DATA1", &data1);
    if (d2)
        Item_GetDataInt(descriptor, "P_DATA2", &data2);
    Sector* sector = nullptr;
    Wall* wall = nullptr;
    Actor* actor = nullptr;
    MHANDLE levelHandle = Level_GetCurrent();
    // With no current level the resolver is given a null level, and the unlock below is skipped to
    // match.
    const Level* level = levelHandle ? static_cast<const Level*>(player_Services()->handleLock(levelHandle)) : nullptr;
    inv_ResolveMessageTarget(level, target, &sector, &wall, &actor);
    if (levelHandle)
        player_Services()->handleUnlock(levelHandle);
    // If more than one target was found, the sector wins over the wall and the wall over the
    // actor. With none, the message is broadcast to the triggers instead.
    void* to = sector ? static_cast<void*>(sector) : wall ? static_cast<void*>(wall) : static_cast<void*>(actor);
    if (to)
        DB_PostEvent(to, nullptr, uint32_t(code), 0, uint32_t(data1), uint32_t(data2));
    else
        Trigger_Broadcast(code, data1, data2);
}

// Empties the first slot holding the handle and frees the item.
void inv_RemoveHandle(PlayerRecord* player, MHANDLE h)
{
    int32_t slot = Player_FindItemByHandle(player, h);
    if (slot)
        Player_RemoveSlot(player, slot);
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------------------------

uint32_t player_ItemClass(PlayerRecord* player, int32_t slot)
{
    // Stays 0 for an empty or invalid slot.
    uint32_t c = 0;
    inv_With(player, slot, [&](InvItem& it) { c = it.itemClass; });
    return c;
}

bool player_SlotIsWeapon(PlayerRecord* player, int32_t slot)
{
    return player_ItemClass(player, slot) == INV_CLASS_WEAP;
}

// Weapons are left out because they have their own selection. This test decides what can become
// current on pickup and where the previous and next searches stop.
bool player_ItemShown(PlayerRecord* player, int32_t slot)
{
    bool shown = false;
    inv_With(player, slot, [&](InvItem& it) { shown = it.itemClass != INV_CLASS_WEAP && !it.noShow; });
    return shown;
}

int32_t player_ItemUseId(PlayerRecord* player, int32_t slot)
{
    // 0 also means that there is no item, which is why Player_FindItemByUseId refuses to search
    // for 0.
    int32_t id = 0;
    inv_With(player, slot, [&](InvItem& it) { id = it.useId; });
    return id;
}

void player_MakeWeaponCurrent(PlayerRecord* player, int32_t slot)
{
    // Choosing the weapon already in hand is not a switch: the weapon gets a reselect message and
    // its state is not reset.
    if (player->currentWeapon == slot && player->slots[slot]) {
        Player_SendItemMessage(player, player->slots[slot], INV_MSG_RESELECT, 0);
        return;
    }
    if (player->currentWeapon != 0) {
        // The first reset runs while the old weapon is still current, the second once the new slot
        // is set.
        player_WeaponReset();
        player->currentWeapon = 0;
    }
    player->currentWeapon = slot;
    player_WeaponReset();
}

void player_RemoveEverything(PlayerRecord* player)
{
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s])
            inv_RemoveHandle(player, player->slots[s]);
}

void player_RemoveClass(PlayerRecord* player, uint32_t itemClass)
{
    // The slot test comes first because an empty slot reads as class 0 and would otherwise match a
    // search for class 0.
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s] && player_ItemClass(player, s) == itemClass)
            inv_RemoveHandle(player, player->slots[s]);
}

void player_DropAll(PlayerRecord* player)
{
    // n counts filled slots, not slot numbers, so items in slots 2, 9 and 14 get steps 0, 1 and 2.
    // An item that refuses to be dropped uses up a step, stays in its slot and shows no message.
    int32_t n = 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (MHANDLE h = player->slots[s])
            Player_DropItem(player, h, 1, inv_Spread(n++));
}

// ---- Messages -------------------------------------------------------------------------------------

void Player_SendItemMessage(PlayerRecord* player, MHANDLE h, int32_t code, intptr_t argument)
{
    if (!h)
        return;
    char logic[INV_NAME_SIZE] = "";
    if (InvItem* item = Inv_LockItem(h)) {
        // The name is copied out so that the item is no longer locked here when its function runs.
        // The last byte is forced to 0 in case the name fills the whole field.
        std::memcpy(logic, item->logic, sizeof logic);
        logic[INV_NAME_SIZE - 1] = 0;
        Inv_UnlockItem(h);
    }
    if (!logic[0])
        return;
    // The receiving function relies on this order: player, code, item handle, argument. The create
    // call in Player_PickupItem has the same first two words, then the description and the name.
    intptr_t words[4] = {reinterpret_cast<intptr_t>(player), code, reinterpret_cast<intptr_t>(h), argument};
    CmmEng_CallFuncArgv(logic, 4, words);
}

// ---- Picking up ------------------------------------------------------------------------------------

int32_t Player_PickupItem(PlayerRecord* player, const char* name, int32_t slot)
{
    ModuleServices* phs = player_Services();
    if (!player || !name || !name[0] || (player->playerFlags & PLR_DEAD))
        return 0;
    // An item already held is not loaded again and its count does not change; the caller just gets
    // its slot.
    if (int32_t held = Player_FindItem(player, name))
        return held;
    if (slot < 0 || slot > PLAYER_LAST_SLOT)
        return 0;
    // Slot 0 asks for the first free slot, searched from PLAYER_FREE_SLOT_FIRST up. The loop ends
    // as soon as slot is set.
    if (slot == 0) {
        for (int32_t s = PLAYER_FREE_SLOT_FIRST; s <= PLAYER_LAST_SLOT && !slot; ++s)
            if (!player->slots[s])
                slot = s;
        if (!slot)
            return 0;
    }
    char file[300];
    std::snprintf(file, sizeof file, "%s%s", name, ".itm");
    intptr_t desc = Res_Alloc(kItemType, file);
    if (!desc) {
        phs->errorPrint("Player_PickupItem: Can't load item <%s>.\n", file);
        return 0;
    }
    auto d = reinterpret_cast<MHANDLE>(desc);
    int32_t wanted = 0;
    // A SLOT field overrides both the caller's slot and the free one found above.
    if (Item_GetDataInt(d, "SLOT", &wanted) == 0) {
        // A SLOT outside the inventory is refused, and an item never takes a
        // slot that holds another.
        if (!inv_SlotValid(wanted)) {
            phs->errorPrint("Player_PickupItem: item <%s> names slot %d, outside 1..25.\n", file, wanted);
            Res_Free(desc);
            return 0;
        }
        slot = wanted;
    }
    // From the load onwards, each way out has to free the description.
    if (player->slots[slot]) {
        phs->warningPrint("Player_PickupItem: slot %d for item <%s> is taken.\n", slot, file);
        Res_Free(desc);
        return 0;
    }
    inv_SendPickupMessage(d, name);
    char func[ITEM_NAME_MAX + 1] = "";
    if (auto* block = static_cast<ItemBlock*>(phs->handleLock(d))) {
        std::snprintf(func, sizeof func, "%s", block->func);
        phs->handleUnlock(d);
    }
    MHANDLE h = nullptr;
    // A description with no function, or with the word NULL in any case, creates nothing, and the
    // pickup returns 0.
    if (func[0] && strcasecmp(func, "NULL") != 0) {
        intptr_t words[4] = {reinterpret_cast<intptr_t>(player), INV_MSG_CREATE, desc,
                             reinterpret_cast<intptr_t>(name)};
        // The registry's result word is 32 bits: the new handle comes back
        // through Inv_SetCreatedItem.
        Inv_TakeCreatedItem();
        // The take just before this call discards a handle left from an earlier creation, so the
        // one read afterwards belongs to this item.
        CmmEng_CallFuncArgv(func, 4, words);
        h = Inv_TakeCreatedItem();
    }
    player->slots[slot] = h;
    // The description can be freed only now, since the create function was handed it as its third
    // word.
    Res_Free(desc);
    if (!h)
        return 0;
    // A new item becomes current only when nothing is selected or the selected slot is empty. A
    // weapon is stored but not selected here.
    bool weapon = player_SlotIsWeapon(player, slot);
    if (!weapon && player_ItemShown(player, slot) &&
        (player->currentItem == 0 || !player->slots[player->currentItem]))
        player->currentItem = slot;
    return slot;
}

// ---- Start items ------------------------------------------------------------------------------------

int32_t Player_GiveStartItems(PlayerRecord* player)
{
    if (!player)
        return 0;
    const PlayerHooks& hk = Player_hooks;
    // The hooks may be unset; a null name then skips that item.
    auto weaponName = [&](int32_t n) { return hk.defaultWeapon ? hk.defaultWeapon(n) : nullptr; };
    auto ammoName = [&](int32_t n) { return hk.defaultAmmo ? hk.defaultAmmo(n) : nullptr; };
    if (!player->slots[1] && weaponName(1))
        Player_PickupItem(player, weaponName(1), 1);
    int32_t start = 1;
    auto d = reinterpret_cast<MHANDLE>(player->hDescriptor);
    if (!d) {
        // Without a descriptor the default ammunition is removed before it is given, so leftovers
        // do not add to the 30 and 16.
        if (const char* a2 = ammoName(2))
            Player_RemoveItemByName(player, a2);
        if (const char* a3 = ammoName(3))
            Player_RemoveItemByName(player, a3);
        if (const char* a2 = ammoName(2))
            Inv_GiveItem(player, a2, 0, 30);
        if (const char* a3 = ammoName(3))
            Inv_GiveItem(player, a3, 0, 16);
        if (!player->slots[2] && weaponName(2))
            Player_PickupItem(player, weaponName(2), 2);
        if (!player->slots[3] && weaponName(3))
            Player_PickupItem(player, weaponName(3), 3);
        start = 2;
    } else {
        // The list ends at the first missing number: without START_ITEM_3, START_ITEM_4 is not
        // read.
        for (int32_t n = 1; n <= 19; ++n) {
            char key[32], name[33];
            std::snprintf(key, sizeof key, "START_ITEM_%d", n);
            if (Item_GetDataStr(d, key, name, sizeof name) != 0)
                break;
            int32_t wanted = 1;
            std::snprintf(key, sizeof key, "START_COUNT_%d", n);
            Item_GetDataInt(d, key, &wanted);
            int32_t present = 0, loaded = 0;
            if (int32_t s = Player_FindItem(player, name))
                present = Player_GetItemCount(player, s);
            for (int32_t w = 1; w <= PLAYER_WEAPON_SLOTS; ++w) {
                if (!player->slots[w] || !hk.weaponAmmo)
                    continue;
                int32_t rounds = 0;
                char ammo[INV_NAME_SIZE] = "";
                // Rounds already loaded in a weapon that uses this item as ammunition count as
                // held.
                if (hk.weaponAmmo(player->slots[w], &rounds, ammo, sizeof ammo) == 0 && strcasecmp(ammo, name) == 0)
                    loaded += rounds;
            }
            present += loaded;
            // With 30 wanted, 10 carried and 6 loaded, 16 is too few: wanted becomes 24, the 10
            // are removed and 24 given, which makes 30 with the loaded ones. With 25 carried the
            // total is 31 and nothing changes.
            if (present < wanted) {
                wanted -= loaded;
                Player_RemoveItemByName(player, name);
                Inv_GiveItem(player, name, 0, wanted);
            }
        }
        int32_t w = 0;
        if (Item_GetDataInt(d, "START_WEAPON", &w) == 0)
            start = w;
    }
    for (int32_t w = 1; w <= PLAYER_WEAPON_SLOTS; ++w) {
        // Cleared first, so an empty weapon slot leaves an empty name and not one from an earlier
        // start.
        player->startWeapons[w - 1][0] = 0;
        if (!player->slots[w])
            continue;
        inv_With(player, w, [&](InvItem& it) {
            std::snprintf(player->startWeapons[w - 1], PLAYER_NAME_SIZE, "%s", it.name);
        });
        if (hk.weaponReload)
            hk.weaponReload(player->slots[w], 0);
    }
    return start;
}

// ---- Finding and counting -----------------------------------------------------------------------------

int32_t Player_FindItem(PlayerRecord* player, const char* name)
{
    if (!player || !name)
        return 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s) {
        bool match = false;
        // The length limit keeps the comparison inside the name field.
        inv_With(player, s, [&](InvItem& it) { match = strncasecmp(it.name, name, INV_NAME_SIZE) == 0; });
        if (match)
            return s;
    }
    return 0;
}

int32_t Player_FindItemByUseId(PlayerRecord* player, int32_t useId)
{
    if (!player || useId == 0)
        return 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s] && player_ItemUseId(player, s) == useId)
            return s;
    return 0;
}

int32_t Player_FindItemByHandle(PlayerRecord* player, MHANDLE item)
{
    // A null handle would match the first empty slot, so it is refused.
    if (!player || !item)
        return 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s] == item)
            return s;
    return 0;
}

int32_t Player_FindItemOfClass(PlayerRecord* player, uint32_t itemClass, int32_t n)
{
    if (!player)
        return 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s] && player_ItemClass(player, s) == itemClass && --n <= 0)
            return s;
    return 0;
}

int32_t Player_GetItemCount(PlayerRecord* player, int32_t slot)
{
    int32_t count = 0;
    inv_With(player, slot, [&](InvItem& it) { count = it.count; });
    return count;
}

int32_t Player_SetItemCount(PlayerRecord* player, int32_t slot, int32_t count)
{
    // The count is stored as given, and a count of 0 does not empty the slot. The result is 1 even
    // when there was no item.
    inv_With(player, slot, [&](InvItem& it) { it.count = count; });
    return 1;
}

int32_t Player_CountItems(PlayerRecord* player)
{
    int32_t n = 0;
    for (int32_t s = PLAYER_FIRST_SLOT; player && s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s] && !player_SlotIsWeapon(player, s))
            ++n;
    return n;
}

int32_t Player_PrevItemSlot(PlayerRecord* player, int32_t slot)
{
    // A slot of 40 becomes 26, so the search starts at 25. It does not wrap round, and gives -1,
    // not 0, when nothing is found.
    if (slot > PLAYER_LAST_SLOT + 1)
        slot = PLAYER_LAST_SLOT + 1;
    for (int32_t s = slot - 1; s >= PLAYER_FIRST_SLOT; --s)
        if (player_ItemShown(player, s))
            return s;
    return -1;
}

int32_t Player_NextItemSlot(PlayerRecord* player, int32_t slot)
{
    if (slot < 0)
        slot = 0;
    for (int32_t s = slot + 1; s <= PLAYER_LAST_SLOT; ++s)
        if (player_ItemShown(player, s))
            return s;
    return -1;
}

// ---- Removing and dropping ---------------------------------------------------------------------------------

void Player_RemoveSlot(PlayerRecord* player, int32_t slot)
{
    if (!player || !inv_SlotValid(slot) || !player->slots[slot])
        return;
    MHANDLE h = player->slots[slot];
    if (player->currentItem == slot)
        player->currentItem = 0;
    if (player->currentWeapon == slot) {
        // The reset comes before currentWeapon is cleared and while the item still exists.
        player_WeaponReset();
        player->currentWeapon = 0;
    }
    // The item hears of its removal while it is still alive and in its slot. The slot is then
    // emptied before the item is freed, so no search can return a freed handle.
    Player_SendItemMessage(player, h, INV_MSG_REMOVED, 0);
    player->slots[slot] = nullptr;
    Inv_FreeItem(player, h);
}

int Player_RemoveItem(PlayerRecord* player, MHANDLE item)
{
    int32_t slot = Player_FindItemByHandle(player, item);
    // 0 means success here and 1 means not found, the reverse of the finders, where 0 is none.
    if (!slot)
        return 1;
    Player_RemoveSlot(player, slot);
    return 0;
}

int Player_RemoveItemByName(PlayerRecord* player, const char* name)
{
    int32_t slot = Player_FindItem(player, name);
    if (!slot)
        return 1;
    Player_RemoveSlot(player, slot);
    return 0;
}

void Player_ClearInventory(PlayerRecord* player, int drop)
{
    if (!player)
        return;
    // Dropping leaves behind the items that cannot be dropped; plain removal empties all the
    // slots.
    if (drop)
        player_DropAll(player);
    else
        player_RemoveEverything(player);
}

int Player_DropItem(PlayerRecord* player, MHANDLE h, int quiet, int32_t spread)
{
    if (!player || !h)
        return 1;
    bool noDrop = false;
    char ground[INV_NAME_SIZE] = "";
    int32_t count = 0;
    // What the drop needs is copied out now, because the item is freed at the end. If the lock
    // fails, ground stays empty and the item is kept.
    if (InvItem* item = Inv_LockItem(h)) {
        noDrop = item->noDrop != 0;
        std::memcpy(ground, item->groundItem, sizeof ground);
        ground[INV_NAME_SIZE - 1] = 0;
        count = item->count;
        Inv_UnlockItem(h);
    }
    if (noDrop) {
        if (!quiet)
            player_ShowMessage(1098);
        return 1;
    }
    if (!ground[0])
        return 1;
    int result = 1;
    Actor* actor = player->pActor;
    if (actor && actor->pSector) {
        Sector* sector = actor->pSector;
        float x = actor->pos[0], y = actor->pos[1], z = actor->pos[2];
        float floor = Sector_FloorAt(sector, x, z), ceiling = Sector_CeilingAt(sector, x, z);
        // The object is kept 0.1 clear of floor and ceiling: at floor 2.0, a height of 2.0 becomes
        // 2.1.
        if (y < floor + 0.1f)
            y = floor + 0.1f;
        if (y > ceiling - 0.1f)
            y = ceiling - 0.1f;
        // The sideways step is taken only if a sector is found at the shifted point; otherwise the
        // object appears at the player's own x.
        if (Sector* moved = Sector_FindNearPoint(sector, x + float(spread), y, z)) {
            sector = moved;
            x += float(spread);
        }
        Actor* object =
            Player_hooks.createObject ? Player_hooks.createObject(ground, sector, x, y, z, 1, 0) : nullptr;
        if (object) {
            // The stack's count goes over to the pickup on the ground.
            if (object->logicData)
                Inv_AddToDroppedPickup(object, count);
            result = 0;
        }
    }
    Player_RemoveItem(player, h);
    return result;
}

int Player_DeselectItem(PlayerRecord* player)
{
    if (!player || player->currentItem == 0)
        return 1;
    player->currentItem = 0;
    return 0;
}

int Player_SelectWeapon(PlayerRecord* player, int32_t slot)
{
    if (!player)
        return 1;
    // Slot 0 puts the weapon away, and returns 1 because no weapon was selected.
    if (slot == 0) {
        player_WeaponReset();
        player->currentWeapon = 0;
        return 1;
    }
    if (!player_SlotIsWeapon(player, slot))
        return 1;
    player_MakeWeaponCurrent(player, slot);
    return 0;
}

int Player_DeselectWeapon(PlayerRecord* player)
{
    if (!player || player->currentWeapon == 0)
        return 1;
    player_WeaponReset();
    player->currentWeapon = 0;
    return 0;
}
