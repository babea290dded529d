// The program's wiring of the player module: the shell's game words, the
// preferences and the restart for the player; the player for the shell's
// spawn, unload, restart and saved games; the game's sound and effect
// modules' sounds, effects, mine car and objects for the player, and the
// player for them; the weapons and shots, the map, the status display's
// weapon sway and the chat line for the player.
#include "shell/MainPlayer.h"

#include <cstdio>

#include "content/Level.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/FX.h"
#include "game/Inv.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "shell/Main.h"
#include "shell/MainWireModules.h"
#include "shell/MainDisplay.h"
#include "shell/MainLevel.h"
#include "shell/Platform.h"
#include "ui/IFaceLobby.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "world/Actor.h"
#include "world/NetMsg.h"
#include "world/HostHooks.h"
#include "world/Sector.h"
#include "world/WorldHooks.h"
#include "net/DeadReck.h"

namespace {

const char* mainPlayer_User(void)
{
    return Main_args.userName[0] ? Main_args.userName : "";
}

// The effects' struct is laid over the player's raw bytes, so a larger one would write past the
// end of the record; the build stops instead.
static_assert(sizeof(MineCarSound) <= PLAYER_MINECAR_BYTES, "the player's mine-car record holds the effects' one");

// Views the bytes in place without a copy, so what the effects functions write through the pointer
// lands in the player's record.
MineCarSound* mainPlayer_Car(uint8_t* record)
{
    return reinterpret_cast<MineCarSound*>(record);
}

// Restores a player's data for the world module and makes the resulting record the current player.
// The assignment depends on the record and not on the result code: when none comes back, the
// current player stays as it was, and the caller still receives the code.
int mainPlayer_RestoreForWorld(SaveTransferFunc transfer, Level* level, Actor* actor)
{
    void* data = nullptr;
    int r = Player_RestoreActorData(transfer, level, actor, &data);
    if (data)
        Main_status.player = static_cast<PlayerRecord*>(data);
    return r;
}

}  // namespace

// Switches six special modes of the player off through their setters. A mode added to the player
// module later needs its own line here to be cleared along with them.
void Main_ResetSpecialMoves(void)
{
    Player_SetFastJump(0);
    Player_SetInfiniteFuel(0);
    Player_SetJetpack(0);
    Player_SetDamageBoost(0);
    Player_SetSlot9Movement(0);
    Player_SetScopeLight(0);
}

// Fills the player module's hooks in place, then extends the world and host tables. The small
// functions capture nothing and read Main_status when they are called, so a later change of
// player, class or flags is seen without wiring again.
void Main_WirePlayer(void)
{
    PlayerHooks& p = Player_hooks;
    p.getCurrentPlayer = [] { return Main_status.player; };
    p.setCurrentPlayer = [](PlayerRecord* player) { Main_status.player = player; };
    p.gameType = [] { return Main_status.gameType; };
    p.trace = Main_DevTrace;
    p.gameClass = [] { return Main_status.gameClass; };
    p.gameFlags = [] { return Main_status.gameFlags; };
    // Replaces the whole word: a caller that wants to change one flag must start from the value of
    // gameFlags, or it clears the others.
    p.setGameFlags = [](uint32_t flags) { Main_status.gameFlags = flags; };
    p.cheatFlags = [] { return Main_status.cheatFlags; };
    // An index outside the table is ignored, so the last word that counts is MAIN_STATS_WORDS - 1.
    // The amount is added to the running total and does not replace it.
    p.addLevelStat = [](int32_t word, int32_t amount) {
        if (word >= 0 && word < MAIN_STATS_WORDS)
            Main_status.levelStats[word] += amount;
    };
    p.levelName = [] { return static_cast<const char*>(Main_status.levelName); };
    p.defaultWeapon = [](int32_t n) { return Main_GetWeaponName(n); };
    p.defaultAmmo = [](int32_t n) { return Main_GetAmmoName(n); };
    p.requestRestart = [] { Main_RequestRestart(); };
    // The user name is looked up at each call, so preferences follow a change of user.
    p.getPreference = [](const char* section, const char* key, char* buffer, int32_t size) {
        return Platform_GetUserPreference(mainPlayer_User(), section, key, buffer, size);
    };
    p.setPreference = [](const char* section, const char* key, const char* text) {
        Platform_SetUserPreference(mainPlayer_User(), section, key, text);
    };
    p.invalidateScreen = Screen_Invalidate;
    // The player switches the map and sways the weapon on the status display.
    p.mapSetMode = [](int32_t mode) { Map_SetMode(mode); };
    p.setWeaponOffset = Screen_SetWeaponOffset;
    // The chat key of a network game opens the one-line entry (or sends a taunt).
    p.chatLine = [](int32_t n) { IFace_ChatLine(n); };
    // What the player asks of the weapons and of the shots.
    p.weaponReset = Weapon_Reset;
    // Locks the item for the length of the reload. An empty handle or a failed lock ends the call
    // with nothing to unlock; after a successful lock, the unlock is reached whether or not the
    // item was a weapon.
    p.weaponReload = [](MHANDLE item, int32_t sound) {
        auto* w = item ? static_cast<WeaponItem*>(Main_services.handleLock(item)) : nullptr;
        if (!w)
            return;
        // The lock gives untyped memory, and only this class value shows that the item really is a
        // WeaponItem.
        if (w->inv.itemClass == WEAPON_CLASS)
            Weapon_Reload(w, sound);
        Main_services.handleUnlock(item);
    };
    // Returns 1 when there is no ammunition to report: no item, an item of another class, or a
    // weapon that needs none. The outputs are then left untouched, so the caller must test the
    // result first. A weapon with 5 loaded shots sets loaded to 5, copies the ammunition's name
    // and returns 0.
    p.weaponAmmo = [](MHANDLE item, int32_t* loaded, char* ammo, uint32_t size) {
        auto* w = item ? static_cast<WeaponItem*>(Main_services.handleLock(item)) : nullptr;
        if (!w)
            return 1;
        // The class is tested first because noAmmoNeeded exists only in a WeaponItem; for other
        // items the second test is skipped.
        int none = w->inv.itemClass != WEAPON_CLASS || w->noAmmoNeeded;
        if (!none) {
            *loaded = w->loadedShots;
            // Copied while the item is still locked, since the name lies in the item's own memory;
            // a name longer than the buffer is cut and still terminated.
            std::snprintf(ammo, size, "%s", w->ammo);
        }
        Main_services.handleUnlock(item);
        return none;
    };
    p.shotPush = [](const uint8_t* record, float mass, float strength, float out[3]) {
        ShotRequest hit;
        // Zeroed before the message is read, so a record that cannot be read gives no push instead
        // of leftover values.
        out[0] = out[1] = out[2] = 0.0f;
        if (Shot_ReadHitMessage(record, NETMSG_HEADER_SIZE + 38, &hit, nullptr) == 0)
            Shot_ComputeImpulse(&hit, mass, strength, out);
    };
    // Sounds and effects of the game's sound and effects modules.
    p.playSoundAtActor = [](void* sound, Actor* actor, int32_t volume, int32_t priority, uint32_t flags) -> void* {
        // The hook takes volume before priority and the sound module takes them the other way
        // round. A call with volume 90 and priority 5 must arrive as 5, 90; both are plain
        // integers, so the compiler would not notice a mix-up.
        return Misc_PlaySoundAtActor(static_cast<DigiSound*>(sound), actor, priority, volume, flags);
    };
    p.playSoundAtPosition = [](void* sound, Sector* sector, float x, float y, float z, int32_t volume,
                               int32_t priority, uint32_t flags) -> void* {
        const float pos[3] = {x, y, z};
        // Priority and volume change places here too, as for the sound at an actor.
        return Misc_PlaySoundAtPosition(static_cast<DigiSound*>(sound), sector, pos, priority, volume, flags);
    };
    p.playFootstep = [](Sector* sector, Actor* actor, int32_t volume) { Misc_PlayFootstep(sector, actor, volume); };
    p.addLampFuel = Misc_AddLampFuel;
    p.bubbles = FX_Bubbles;
    p.blood = FX_Blood;
    p.sway = FX_TrainSway;
    p.mineCarStart = [](uint8_t* record, Actor* actor) { FX_MineCarStart(mainPlayer_Car(record), actor); };
    p.mineCarStop = [](uint8_t* record) { FX_MineCarStop(mainPlayer_Car(record)); };
    p.mineCarRoll = [](uint8_t* record, float distance, float speed, const float pos[3]) {
        FX_MineCarRoll(mainPlayer_Car(record), distance, speed, pos);
    };
    p.mineCarPull = [](uint8_t* record, const float pos[3]) { FX_MineCarPull(mainPlayer_Car(record), pos); };
    p.mineCarStopPull = [](uint8_t* record) { FX_MineCarStopPull(mainPlayer_Car(record)); };
    p.mineCarSave = [](SaveTransferFunc, uint8_t*) { return FX_SaveMineCar(); };
    p.mineCarRestore = [](SaveTransferFunc transfer, uint8_t* record) {
        // The effects also need the player's actor, which the hook does not carry, so it is taken
        // from the current player; without a player, a null actor is passed.
        PlayerRecord* player = Player_GetCurrent();
        return FX_RestoreMineCar(transfer, player ? player->pActor : nullptr, mainPlayer_Car(record));
    };
    p.createObject = [](const char* name, Sector* sector, float x, float y, float z, int32_t flag,
                        uint32_t objectId) -> Actor* {
        const float pos[3] = {x, y, z};
        return Misc_CreateObject(name, sector, pos, flag, objectId);
    };

    p.markActorChanged = DeadReck_MarkActorChanged;

    // Works on a copy of the table in force and sets it back whole, so entries wired earlier by
    // other modules survive. Starting from an empty table would drop them.
    WorldHooks world = *WorldHooks_Get();
    world.playerSaveActorData = [](SaveTransferFunc transfer, Level* level, void* record) {
        return Player_SaveActorData(transfer, level, static_cast<PlayerRecord*>(record));
    };
    world.playerRestoreActorData = mainPlayer_RestoreForWorld;
    // Acts only when the actor is the current player's body; for other actors, or with no player,
    // it does nothing.
    world.playerDetachActor = [](Actor* actor) {
        if (Main_status.player && Main_status.player->pActor == actor)
            Player_DetachActor(Main_status.player);
    };
    world.setPlayerChor = [](void* record, uint32_t chor) { static_cast<PlayerRecord*>(record)->chor = int32_t(chor); };
    WorldHooks_Set(&world);

    // The same copy, change and set as for the world table, for the same reason.
    HostHooks host = *HostHooks_Get();
    host.useObject = Player_HostUseObject;
    HostHooks_Set(&host);
}

void Main_UnwirePlayer(void)
{
    Player_ClearHooks();
}

// Gives the module its view of the player and the display. The record travels as an untyped
// pointer that the functions below cast back to PlayerRecord, so the module must return exactly
// what localPlayerRecord gave it.
void Main_WireMisc(void)
{
    // What the module asks of the player.
    Misc_hooks.localPlayer = [] { return Main_status.player ? Main_status.player->pActor : nullptr; };
    Misc_hooks.localPlayerRecord = [] { return static_cast<void*>(Main_status.player); };
    // A null record counts as not on the ground.
    Misc_hooks.playerOnGround = [](void* record) {
        return record && (static_cast<PlayerRecord*>(record)->playerFlags & PLR_ON_GROUND) ? 1 : 0;
    };
    Misc_hooks.pickupItem = [](void* record, const char* name) {
        return int(Player_PickupItem(static_cast<PlayerRecord*>(record), name, 0));
    };
    Misc_hooks.getItemCount = [](void* record, int slot, uint32_t* count, uint32_t* maxCount) {
        auto* player = static_cast<PlayerRecord*>(record);
        // The range is checked before the slot indexes the array. Here and for a slot whose item
        // cannot be locked, the result is 1 and neither count is written.
        if (!player || slot < PLAYER_FIRST_SLOT || slot > PLAYER_LAST_SLOT)
            return 1;
        InvItem* item = Inv_LockItem(player->slots[slot]);
        if (!item)
            return 1;
        *count = uint32_t(item->count);
        *maxCount = uint32_t(item->maxCount);
        // Unlocked only after both counts have been copied out, and through the same slot handle
        // that was locked.
        Inv_UnlockItem(player->slots[slot]);
        return 0;
    };
    Misc_hooks.setItemCount = [](void* record, int slot, uint32_t count) {
        Player_SetItemCount(static_cast<PlayerRecord*>(record), slot, int32_t(count));
    };
    // A character's costume as the enemies' logic loads it.
    Misc_hooks.loadCostume = Logic_LoadCostume;
    // The display's clears and modes: the mode the game sets goes through
    // the shell's display, which learns the new visible size.
    Misc_hooks.clearScreens = MainDisplay_ClearScreens;
    // Only the width and height are taken from the requested mode; its other fields have no effect
    // here.
    Misc_hooks.setMode = [](DisplayModeInfo* mode) {
        return MainDisplay_SetMode(int(mode->width), int(mode->height));
    };
    Misc_hooks.processMessages = [] { Platform_ProcessMessages(); };
    // Turns the flag bit into exactly 1 or 0, read anew at each call.
    Misc_hooks.bloodOff = [] {
        return (Main_status.gameFlags2 & GAMEFLAG2_NOBLOOD) ? 1 : 0;
    };
}
