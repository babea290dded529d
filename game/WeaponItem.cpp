// Weapon descriptors: building a WeaponItem from its item file (with an
// optional per-character variant), freeing it, its saved form, the reload
// from the ammunition item, and the enemies' fifteen weapon records.
#include <cstdio>
#include <cstring>

#include "content/Item.h"
#include "core/Path.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/WeaponPrivate.h"

namespace {

// Pellets per round from a descriptor or a saved game: none below 0, at most
// the enemies' bound.
int32_t weapon_BoundMultiples(int32_t n)
{
    return n < 0 ? 0 : n > WEAPON_MAX_SHOT_MULTIPLES ? WEAPON_MAX_SHOT_MULTIPLES : n;
}

// Reads a text value, giving an empty string when the getter fails. The last byte is always set to
// zero, so cap must be at least 1 and longer text is cut.
void weapon_Text(MHANDLE d, const char* key, char* out, int32_t cap)
{
    if (Item_GetDataStr(d, key, out, cap) != 0)
        out[0] = 0;
    out[cap - 1] = 0;
}

// A missing key gives 0. The value is narrowed to 16 bits, the width of the item's chor fields.
int16_t weapon_Chor(MHANDLE d, const char* key)
{
    int32_t v = 0;
    Item_GetDataInt(d, key, &v);
    return int16_t(v);
}

// Registers the sound named by a key, or returns null when the key is missing or empty. Each
// registered sound is given back by weapon_FreeItem.
DigiSound* weapon_Sound(MHANDLE d, const char* key)
{
    // The 8 spare bytes hold the ".wav" added after a name of full length.
    char name[WEAPON_NAME + 8];
    weapon_Text(d, key, name, WEAPON_NAME);
    if (!name[0])
        return nullptr;
    std::strcat(name, ".wav");
    return Sound_RegisterDigi(name, ResType("WAVD"), 0);
}

// A size of 0 still counts as an existing file; only a negative size means there is none.
bool weapon_Exists(const char* file) { return Res_FSize(file) >= 0; }

// Maps 0..10 to the address of a sound field, so callers can load, restore or clear them all in
// one loop. The order is also the order in the saved form, so moving an entry breaks existing
// saves.
DigiSound** weapon_Sounds(WeaponItem* w, int i)
{
    DigiSound** all[11] = {&w->fireSound[0], &w->fireSound[1], &w->fireSound[2], &w->noAmmoSound[0],
                           &w->noAmmoSound[1], &w->noAmmoSound[2], &w->actionSound[0], &w->actionSound[1],
                           &w->actionSound[2], &w->reloadSound, &w->extraSound};
    return all[i];
}

// The registered names a saved weapon may carry.
const char* const weapon_names[] = {"Fist", "Pistol", "Rifle", "Shotgun", "DBShotgun", "SawedShotgun", "Gatling",
                                    "TNT", "Knife"};

// Builds each full name and compares it exactly, case included: "Rifle" with the suffix "Handler"
// matches "Weapon_RifleHandler" and nothing else.
bool weapon_KnownName(const char* name, const char* suffix)
{
    for (const char* n : weapon_names) {
        char full[WEAPON_NAME];
        std::snprintf(full, sizeof full, "Weapon_%s%s", n, suffix);
        if (std::strcmp(full, name) == 0)
            return true;
    }
    return false;
}

// Saves a string as one length byte and its characters, without a terminator: "Fist" takes five
// bytes. Returns 1 as soon as a transfer fails.
int weapon_Text(SaveTransferFunc t, char* text, bool restoring)
{
    uint8_t len = restoring ? 0 : uint8_t(strnlen(text, WEAPON_NAME - 1));
    if (t(&len, 1))
        return 1;
    // A length byte read from a save can be as high as 255, whatever the field's size, so the
    // buffer is sized for that.
    char buf[256];
    if (!restoring)
        std::memcpy(buf, text, len);
    if (len && t(buf, len))
        return 1;
    if (restoring) {
        // The whole string has been read by now, which keeps the next field aligned; only what
        // fits the field is kept. A length of 200 keeps WEAPON_NAME - 1 characters.
        uint32_t keep = len < WEAPON_NAME - 1 ? len : WEAPON_NAME - 1;
        std::memcpy(text, buf, keep);
        text[keep] = 0;
    }
    return 0;
}

int weapon_U8(SaveTransferFunc t, uint8_t* v) { return t(v, 1); }
int weapon_I16(SaveTransferFunc t, int16_t* v)
{
    // Low byte first, independent of the machine: 0x1234 goes out as 34 12. When saving, the bytes
    // are put together again to the same value.
    uint8_t b[2] = {uint8_t(*v), uint8_t(uint16_t(*v) >> 8)};
    int r = t(b, 2);
    *v = int16_t(uint16_t(b[0] | b[1] << 8));
    return r;
}
// Carries any 4-byte field, integer or float, as its bit pattern; memcpy moves the bits without
// converting the number.
int weapon_W32(SaveTransferFunc t, void* v)
{
    uint32_t w;
    std::memcpy(&w, v, 4);
    int r = ModuleLife_TransferDword(t, &w);
    std::memcpy(v, &w, 4);
    return r;
}

// One pass over the saved form, writing or reading (the same order both ways).
int weapon_Transfer(SaveTransferFunc t, WeaponItem* w, bool restoring)
{
    int r = weapon_Text(t, w->handlerName, restoring) | weapon_Text(t, w->spriteCostume, restoring) |
            weapon_Text(t, w->animLogic, restoring) | weapon_Text(t, w->scopeItem, restoring);
    r |= weapon_U8(t, &w->hasScope) | weapon_W32(t, &w->scopeX) | weapon_W32(t, &w->scopeY);
    // The position in this list is the position in the saved form, so an added or moved entry
    // changes the format.
    int16_t* chors[] = {&w->restChor, &w->fireChor[0], &w->fireChor[1], &w->fireChor[2], &w->noAmmoChor[0],
                        &w->noAmmoChor[1], &w->noAmmoChor[2], &w->reloadChor, &w->extraChor, &w->scopeRestChor,
                        &w->scopeFireChor[0], &w->scopeFireChor[1], &w->scopeFireChor[2], &w->scopeNoAmmoChor[0],
                        &w->scopeNoAmmoChor[1], &w->scopeNoAmmoChor[2]};
    for (int16_t* c : chors)
        r |= weapon_I16(t, c);
    // Sounds are saved as references, not data, and restoring writes through the field's address.
    // Unlike the other fields, this loop stops at the first error.
    for (int i = 0; i < 11 && !r; ++i)
        r |= restoring ? Sound_RestoreDigiRef(t, weapon_Sounds(w, i)) : Sound_SaveDigiRef(t, *weapon_Sounds(w, i));
    // Seven floats for each mode, in the same order as the fields read by weapon_ReadModeParams.
    for (WeaponModeParams& m : w->mode) {
        float* f[] = {&m.range, &m.effRange, &m.spread, &m.variance, &m.rate, &m.mass, &m.damage};
        for (float* v : f)
            r |= weapon_W32(t, v);
    }
    r |= weapon_W32(t, &w->flashIntensity) | weapon_W32(t, &w->kickAmount);
    r |= weapon_U8(t, &w->noAmmoNeeded) | weapon_U8(t, &w->autoReload);
    r |= weapon_W32(t, &w->loadedShots) | weapon_W32(t, &w->shotCapacity) | weapon_W32(t, &w->shotMultiples);
    r |= weapon_Text(t, w->projectile, restoring) | weapon_Text(t, w->ammo, restoring);
    // Errors were gathered along the way, so any failed field makes the whole transfer report 1.
    return r ? 1 : 0;
}

// Filled by Weapon_LoadEnemyWeapons and handed out by pointer from Weapon_GetEnemyWeapon, so all
// users of a slot share one record.
WeaponModeParams weapon_enemy[WEAPON_ENEMY_SLOTS];
bool weapon_enemyLoaded;
// The first five files follow the order of the names in Weapon_FindEnemyWeapon, since the index
// found there selects the record loaded from here.
const char* const weapon_enemyFiles[WEAPON_ENEMY_SLOTS] = {"ipistol", "bgdynam", "bgknife", "bgfist", "bgsgun",
                                                           "weapon0", "weapon1", "weapon2", "weapon3", "weapon4",
                                                           "weapon5", "weapon6", "weapon7", "weapon8", "weapon9"};

}  // namespace

// Clears the record, then reads its seven values. Modes count from 0 but the keys from 1, so mode
// 0 reads RANGE_1 and mode 2 reads RANGE_3.
void weapon_ReadModeParams(MHANDLE d, int mode, WeaponModeParams* out)
{
    *out = WeaponModeParams{};
    char key[32];
    const char* names[] = {"RANGE", "EFFRANGE", "SPREAD", "VARIANCE", "RATE", "MASS", "DAMAGE"};
    float* fields[] = {&out->range, &out->effRange, &out->spread, &out->variance, &out->rate, &out->mass,
                       &out->damage};
    for (int i = 0; i < 7; ++i) {
        std::snprintf(key, sizeof key, "%s_%d", names[i], mode + 1);
        Item_GetDataFloat(d, key, fields[i]);
    }
}

// Builds a locked-down copy of the descriptor's values in a new WeaponItem and returns its handle,
// or null if the descriptor is empty or the allocation fails. The caller's descriptor is not
// freed; a variant loaded here is.
MHANDLE Weapon_LoadDescriptor(MHANDLE descriptor, PlayerRecord* player, const char* animLogic, const char* handlerName)
{
    if (!descriptor || !*descriptor)
        return nullptr;
    ModuleServices* sv = ModuleLife_Services(&weapon_life);
    // Without a player or the hook the letter is 0, and both the variant descriptor and the
    // per-character costume are passed over.
    char letter = player && weapon_hooks.characterLetter ? weapon_hooks.characterLetter(player) : 0;
    MHANDLE variant = nullptr;
    char resName[64];
    Res_GetName(reinterpret_cast<intptr_t>(descriptor), resName, sizeof resName);
    if (letter && resName[0]) {
        char v[72];
        // The letter goes in after the first character: "rifle.itm" with the letter b looks for
        // "rbifle.itm".
        std::snprintf(v, sizeof v, "%c%c%s", resName[0], letter, resName + 1);
        if (weapon_Exists(v))
            variant = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), v));
    }
    // A variant replaces the descriptor for every keyed value below; nothing missing from it is
    // looked up in the base file.
    MHANDLE d = variant ? variant : descriptor;
    MHANDLE h = sv->handleAlloc(sizeof(WeaponItem));
    if (!h) {
        if (variant)
            Res_Free(reinterpret_cast<intptr_t>(variant));
        return nullptr;
    }
    auto* w = static_cast<WeaponItem*>(sv->handleLock(h));
    // Zeroing gives every field not set later its default: empty names, no scope, no sounds and
    // counts of 0.
    std::memset(w, 0, sizeof *w);
    const auto* base = static_cast<const ItemBlock*>(*descriptor);
    const auto* used = static_cast<const ItemBlock*>(*d);
    // The name comes from the base descriptor even when a variant is used, so the item is called
    // the same for every character. The logic name comes from the variant.
    std::snprintf(w->inv.name, WEAPON_NAME, "%.31s", base->name);
    std::snprintf(w->inv.logic, WEAPON_NAME, "%.31s", used->func);
    char text[WEAPON_NAME];
    weapon_Text(d, "GROUND_ITEM", text, WEAPON_NAME);
    if (text[0])
        Path_GetBaseName(text, w->inv.groundItem, WEAPON_NAME);
    // The item getters clear their output for a missing key: defaults are kept here.
    int32_t maxCount = 1;
    // A nonzero return means the key was not read, and the getter may have overwritten the
    // default, so it is set again.
    if (Item_GetDataInt(d, "MAX_COUNT", &maxCount) != 0)
        maxCount = 1;
    w->inv.maxCount = maxCount;
    // The sprite: a per-character costume when it exists.
    char b[WEAPON_NAME];
    Path_GetBaseName(used->anim, b, sizeof b);
    if (b[0]) {
        if (letter) {
            // Same naming as the variant: "pistol" with the letter b gives "pbistol.nwx". The name
            // is cut at 24 characters to leave room for the extension.
            std::snprintf(w->spriteCostume, WEAPON_NAME, "%c%c%.24s.nwx", b[0], letter, b + 1);
            if (!weapon_Exists(w->spriteCostume))
                w->spriteCostume[0] = 0;
        }
        // The plain costume is used when there is no letter or the character's own file does not
        // exist.
        if (!w->spriteCostume[0])
            std::snprintf(w->spriteCostume, WEAPON_NAME, "%.26s.nwx", b);
    }
    w->inv.itemClass = WEAPON_CLASS;
    w->inv.count = 1;
    // weapon_RestoreItem compares this size with a WeaponItem's before it treats a record as a
    // weapon.
    w->inv.recordBytes = sizeof(WeaponItem);
    Item_GetDataInt(d, "FLASH_INTENSITY", &w->flashIntensity);
    if (Item_GetDataFloat(d, "KICK_AMOUNT", &w->kickAmount) != 0)
        w->kickAmount = 0.2f;
    w->restChor = weapon_Chor(d, "REST_CHOR");
    w->reloadChor = weapon_Chor(d, "RELOAD_CHOR");
    w->extraChor = weapon_Chor(d, "EXTRA_CHOR");
    char key[40];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(key, sizeof key, "FIRE_CHOR_%d", i + 1);
        w->fireChor[i] = weapon_Chor(d, key);
        std::snprintf(key, sizeof key, "NO_AMMO_CHOR_%d", i + 1);
        w->noAmmoChor[i] = weapon_Chor(d, key);
    }
    weapon_Text(d, "SCOPE_ITEM", text, WEAPON_NAME);
    int32_t probe = 0;
    char probeText[WEAPON_NAME];
    // The scope is on if the key can be read as text or as a number. In the second case its name
    // may stay empty, so hasScope is the test to use, not scopeItem.
    if (Item_GetDataStr(d, "SCOPE_ITEM", probeText, WEAPON_NAME) == 0 || Item_GetDataInt(d, "SCOPE_ITEM", &probe) == 0) {
        w->hasScope = 1;
        std::memcpy(w->scopeItem, text, WEAPON_NAME);
        w->scopeRestChor = weapon_Chor(d, "SCOPE_REST_CHOR");
        for (int i = 0; i < 3; ++i) {
            std::snprintf(key, sizeof key, "SCOPE_FIRE_CHOR_%d", i + 1);
            w->scopeFireChor[i] = weapon_Chor(d, key);
            std::snprintf(key, sizeof key, "SCOPE_NO_AMMO_CHOR_%d", i + 1);
            w->scopeNoAmmoChor[i] = weapon_Chor(d, key);
        }
        Item_GetDataInt(d, "SCOPE_X", &w->scopeX);
        Item_GetDataInt(d, "SCOPE_Y", &w->scopeY);
    }
    for (int i = 0; i < 3; ++i) {
        std::snprintf(key, sizeof key, "FIRE_SOUND_%d", i + 1);
        w->fireSound[i] = weapon_Sound(d, key);
        std::snprintf(key, sizeof key, "NO_AMMO_SOUND_%d", i + 1);
        w->noAmmoSound[i] = weapon_Sound(d, key);
        std::snprintf(key, sizeof key, "ACTION_SOUND_%d", i + 1);
        w->actionSound[i] = weapon_Sound(d, key);
    }
    w->reloadSound = weapon_Sound(d, "RELOAD_SOUND");
    w->extraSound = weapon_Sound(d, "EXTRA_SOUND");
    for (int i = 0; i < 3; ++i)
        weapon_ReadModeParams(d, i, &w->mode[i]);
    Item_GetDataInt(d, "SHOT_CAPACITY", &w->shotCapacity);
    Item_GetDataInt(d, "SHOT_MULTIPLES", &w->shotMultiples);
    w->shotMultiples = weapon_BoundMultiples(w->shotMultiples);
    // Read through a full integer because the item's flag is a single byte; any nonzero value
    // becomes 1.
    int32_t autoReload = 0;
    Item_GetDataInt(d, "AUTO_RELOAD", &autoReload);
    w->autoReload = autoReload ? 1 : 0;
    weapon_Text(d, "AMMO", w->ammo, WEAPON_NAME);
    weapon_Text(d, "PROJECTILE", w->projectile, WEAPON_NAME);
    // Loads the projectile together with the weapon, so it need not wait for the first throw.
    if (w->projectile[0])
        shot_LoadProjectile(w->projectile);
    w->loadedShots = 0;
    std::snprintf(w->handlerName, WEAPON_NAME, "%.31s", handlerName ? handlerName : "");
    std::snprintf(w->animLogic, WEAPON_NAME, "%.31s", animLogic ? animLogic : "");
    // The item keeps its own handle, since code that holds only the locked pointer cannot derive
    // it.
    w->self = h;
    sv->handleUnlock(h);
    // Freed only here, because d is the variant and every value above was still being read from
    // it.
    if (variant)
        Res_Free(reinterpret_cast<intptr_t>(variant));
    return h;
}

// Gives up what the weapon holds, its sounds and loaded rounds, but does not release the handle
// itself.
void weapon_FreeItem(PlayerRecord* player, MHANDLE item)
{
    WeaponItem* w = weapon_Lock(item);
    if (!w)
        return;
    for (int i = 0; i < 11; ++i) {
        DigiSound** s = weapon_Sounds(w, i);
        if (*s)
            Sound_UnregisterDigi(*s);
        *s = nullptr;
    }
    // Loaded rounds go back to the player as ammunition, unless the weapon needs none or names no
    // ammunition item.
    if (w->loadedShots > 0 && !w->noAmmoNeeded && w->ammo[0] && weapon_hooks.giveItem)
        weapon_hooks.giveItem(player, w->ammo, w->loadedShots);
    weapon_Unlock(item);
}

// Moves rounds from the player's ammunition item into the weapon, as many as fit and are there.
void Weapon_Reload(WeaponItem* w, int withSound)
{
    if (!w)
        return;
    // With unlimited ammunition the weapon is simply filled; no inventory is touched and no sound
    // played.
    if (weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_AMMO) {
        w->loadedShots = w->shotCapacity;
        return;
    }
    PlayerRecord* player = weapon_Player();
    // Slot 0 stands for not found, which also covers a missing player, hook or ammunition name.
    int slot = player && weapon_hooks.findItem && w->ammo[0] ? weapon_hooks.findItem(player, w->ammo) : 0;
    int32_t need = w->shotCapacity - w->loadedShots;
    int32_t count = slot && weapon_hooks.itemCount ? weapon_hooks.itemCount(player, slot) : 0;
    if (!slot || need <= 0 || count < 1)
        return;
    // With capacity 6, 2 loaded and 3 in the inventory, need is 4 and take is 3, leaving 5 loaded
    // and the ammunition item removed. With 10 in the inventory take is 4 and 6 remain.
    int32_t take = need < count ? need : count;
    w->loadedShots += take;
    // Such a weapon is loaded without using up the item, and returns before the sound.
    if (w->noAmmoNeeded)
        return;
    // A stack used up completely is removed by name instead of being left with a count of 0.
    if (take == count) {
        if (weapon_hooks.removeItemByName)
            weapon_hooks.removeItemByName(player, w->ammo);
    } else if (weapon_hooks.setItemCount) {
        weapon_hooks.setItemCount(player, slot, count - take);
    }
    if (withSound)
        weapon_PlaySound(w->reloadSound, weapon_Actor(player));
}

// Reads one mode's values straight from an item file. Returns 0 on success and 1 on failure; on
// failure out is left untouched, which Weapon_LoadEnemyWeapons relies on for its fallback values.
int Weapon_LoadWeaponItem(const char* fileName, int mode, WeaponModeParams* out)
{
    if (!fileName || mode < 0 || mode > 2)
        return 1;
    char base[WEAPON_NAME], file[WEAPON_NAME + 8];
    // Any path or extension in the name is replaced, so only the base name matters.
    Path_GetBaseName(fileName, base, sizeof base);
    std::snprintf(file, sizeof file, "%s.itm", base);
    if (!base[0] || !weapon_Exists(file))
        return 1;
    MHANDLE d = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), file));
    if (!d)
        return 1;
    weapon_ReadModeParams(d, mode, out);
    Res_Free(reinterpret_cast<intptr_t>(d));
    return 0;
}

int weapon_SaveItem(SaveTransferFunc transfer, const WeaponItem* item)
{
    // The transfer takes a writable item because it also serves reading; a copy keeps the caller's
    // item constant.
    WeaponItem copy = *item;
    return weapon_Transfer(transfer, &copy, false);
}

int weapon_RestoreItem(SaveTransferFunc transfer, MHANDLE item)
{
    // A record shorter than a weapon's (a damaged save's size word) is not one.
    InvItem* record = Inv_LockItem(item);
    const bool whole = record && record->recordBytes >= sizeof(WeaponItem);
    Inv_UnlockItem(item);
    if (!whole)
        return 1;
    WeaponItem* w = weapon_Lock(item);
    if (!w)
        return 1;
    // Reads into a copy, so a failed transfer or unknown name leaves the item as it was. Fields
    // outside the saved form, such as the inventory part, keep their present values.
    WeaponItem in = *w;
    int r = weapon_Transfer(transfer, &in, true);
    // The two names say which functions will run this weapon, so anything but a registered weapon
    // name is refused.
    if (r == 0 && (!weapon_KnownName(in.handlerName, "Handler") || !weapon_KnownName(in.animLogic, "WaxLogic")))
        r = 1;
    if (r == 0) {
        // The handle is set to the present one, and the pellet count gets the same bounds as one
        // read from a descriptor.
        in.self = item;
        in.shotMultiples = weapon_BoundMultiples(in.shotMultiples);
        *w = in;
    }
    weapon_Unlock(item);
    return r;
}

void Weapon_LoadEnemyWeapons(void)
{
    // Loads once; later calls return at once until Weapon_ForgetEnemyWeapons clears the flag.
    if (weapon_enemyLoaded)
        return;
    weapon_enemy[0] = WeaponModeParams{};
    Weapon_LoadWeaponItem(weapon_enemyFiles[0], 0, &weapon_enemy[0]);
    for (int i = 1; i < WEAPON_ENEMY_SLOTS; ++i) {
        // Every slot starts as a copy of slot 0, so a missing file leaves those values: without
        // "weapon7", slot 12 equals "ipistol". A file that is found replaces the whole record, and
        // keys it lacks are not inherited.
        weapon_enemy[i] = weapon_enemy[0];
        Weapon_LoadWeaponItem(weapon_enemyFiles[i], 0, &weapon_enemy[i]);
    }
    weapon_enemyLoaded = true;
}

// Clears only the flag. The old records stay readable until the next load rewrites them all.
void Weapon_ForgetEnemyWeapons(void) { weapon_enemyLoaded = false; }

// Returns null outside the table, which covers the -1 of Weapon_FindEnemyWeapon; Weapon_FillShot
// accepts that null.
WeaponModeParams* Weapon_GetEnemyWeapon(int32_t slot)
{
    return slot >= 0 && slot < WEAPON_ENEMY_SLOTS ? &weapon_enemy[slot] : nullptr;
}

// Turns a weapon's name, in any letter case, into its slot, or -1 if unknown.
int32_t Weapon_FindEnemyWeapon(const char* value)
{
    if (!value)
        return -1;
    static const char* const values[5] = {"pistol", "dynamite", "knife", "fist", "shotgun"};
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(value, values[i]) == 0)
            return i;
    // Exactly one digit may follow: "Weapon3" gives WEAPON_ENEMY_WEAPON0 + 3, while "weapon" and
    // "weapon10" give -1.
    if (strncasecmp(value, "weapon", 6) == 0 && value[6] >= '0' && value[6] <= '9' && value[7] == 0)
        return WEAPON_ENEMY_WEAPON0 + (value[6] - '0');
    return -1;
}

// Builds an actor's shot from an enemy record; a null slot gives a shot with all values 0. The
// last parameter is ignored.
void Weapon_FillShot(ShotRequest* request, Actor* actor, const WeaponModeParams* slot, int32_t kind, int32_t)
{
    WeaponModeParams none{};
    Weapon_BuildActorShot(request, actor, slot ? slot : &none, kind);
}
