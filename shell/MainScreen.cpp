// The program's wiring of the status display and the automap: the display
// reads the game status of the shell, and the game frame draws it over the
// world's first view.
#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "core/GameClock.h"
#include "devices/Sound.h"
#include "engine/View.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "shell/Main.h"
#include "shell/MainSave.h"
#include "shell/MainScenery.h"
#include "ui/IFaceHost.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"
#include "ui/Info.h"

namespace {

// The border function the interface had before Main_WireScreen put Screen_DrawBorder in its place;
// Main_UnwireScreen puts it back from here.
void (*mainScreen_savedBorder)(Bitmap*, const ClipRect*, const ClipRect*);

// ---- The player's and the weapon's records as the display reads them ----

InvItem* mainScreen_LockSlot(void* player, int32_t slot, MHANDLE* handle)
{
    // Slots count from 1, so slot 0, a negative slot, one from PLAYER_SLOTS up and a null player
    // all give a null handle. The handle is written in every case.
    auto* p = static_cast<PlayerRecord*>(player);
    *handle = p && slot >= 1 && slot < PLAYER_SLOTS ? p->slots[slot] : nullptr;
    // A caller that gets an item owes an Inv_UnlockItem on the returned handle; with a null result
    // there is nothing to unlock.
    return *handle ? Inv_LockItem(*handle) : nullptr;
}

// Returns 0 with the record filled, or 1 without a player, in which case the output is left
// untouched.
int mainScreen_ReadPlayer(void* player, ScreenPlayer* out)
{
    const auto* p = static_cast<const PlayerRecord*>(player);
    if (!p)
        return 1;
    out->health = p->health;
    out->percentage = p->stamina;
    out->timer = p->underwaterTime;
    out->timerLimit = p->drownTime;
    out->flags = p->playerFlags;
    out->currentItem = p->currentItem;
    out->currentWeapon = p->currentWeapon;
    out->itemCursor = p->itemCursor;
    out->stripShown = p->stripShown;
    out->cloak = p->cloakOn;
    out->star = p->starOn;
    out->actor = p->pActor;
    return 0;
}

// Returns 0 for an item that is not a weapon. An empty slot and a weapon both give 1 and leave the
// output alone; weapons are read through mainScreen_ReadWeapon instead.
int mainScreen_ReadItem(void* player, int32_t slot, ScreenItem* out)
{
    MHANDLE handle;
    const InvItem* item = mainScreen_LockSlot(player, slot, &handle);
    if (!item)
        return 1;
    // The class is kept in a local because the item must not be read once it is unlocked.
    const bool weapon = item->itemClass == INV_CLASS_WEAP;
    if (!weapon)
        *out = ScreenItem{item->count, item->maxCount, item->noShow, item->costume};
    Inv_UnlockItem(handle);
    return weapon ? 1 : 0;
}

// The weapon's texts are copied: building its panel may move the record.
struct MainScreenWeaponText {
    // There is one set of buffers for the whole display, so each weapon read overwrites the texts
    // that an earlier ScreenWeapon still points to.
    char sprite[WEAPON_NAME], logic[WEAPON_NAME], ammo[WEAPON_NAME];
    char sounds[SCREEN_WEAPON_SOUNDS][64];
} mainScreen_weaponText;

// The pointers put into the output lead to mainScreen_weaponText and not into the weapon's record.
// They outlast the unlock, but hold these texts only until the next weapon is read.
int mainScreen_ReadWeapon(void* player, int32_t slot, ScreenWeapon* out)
{
    auto* p = static_cast<PlayerRecord*>(player);
    MHANDLE handle = p && slot >= 1 && slot < PLAYER_SLOTS ? p->slots[slot] : nullptr;
    const auto* w = handle ? static_cast<const WeaponItem*>(Main_services.handleLock(handle)) : nullptr;
    if (!w)
        return 1;
    // The slot may hold any kind of item, so only the common inv part is looked at until the class
    // proves that the weapon fields exist.
    const bool weapon = w->inv.itemClass == INV_CLASS_WEAP;
    if (weapon) {
        MainScreenWeaponText& t = mainScreen_weaponText;
        // Longer texts are cut to the buffer and still end in a zero.
        std::snprintf(t.sprite, sizeof t.sprite, "%s", w->spriteCostume);
        std::snprintf(t.logic, sizeof t.logic, "%s", w->animLogic);
        std::snprintf(t.ammo, sizeof t.ammo, "%s", w->ammo);
        *out = ScreenWeapon{};
        out->sprite = t.sprite;
        out->logic = t.logic;
        // The owner is the slot's item handle in the type of an actor pointer; it must not be
        // followed as an actor.
        out->owner = reinterpret_cast<Actor*>(handle);
        out->noAmmo = w->noAmmoNeeded;
        out->loaded = w->loadedShots;
        out->capacity = w->shotCapacity;
        out->ammo = t.ammo;
        out->scopeX = w->scopeX;
        out->scopeY = w->scopeY;
        // The order sets the display's sound indices: 0 to 2 fire, 3 to 5 no ammo, 6 to 8 action,
        // 9 reload and 10 extra.
        DigiSound* const sounds[SCREEN_WEAPON_SOUNDS] = {
            w->fireSound[0],   w->fireSound[1],   w->fireSound[2],   w->noAmmoSound[0], w->noAmmoSound[1],
            w->noAmmoSound[2], w->actionSound[0], w->actionSound[1], w->actionSound[2], w->reloadSound,
            w->extraSound};
        for (int i = 0; i < SCREEN_WEAPON_SOUNDS; ++i) {
            // Emptied first, so that a missing sound or one without a name leaves no name from the
            // previous weapon; its output entry then keeps its initial value.
            t.sounds[i][0] = 0;
            if (sounds[i])
                Sound_GetDigiName(sounds[i], t.sounds[i], sizeof t.sounds[i]);
            if (t.sounds[i][0])
                out->sounds[i] = t.sounds[i];
        }
    }
    // Reached for weapons and other items alike, since both were locked above.
    Main_services.handleUnlock(handle);
    return weapon ? 0 : 1;
}

// Advances the weapon sprite once per weapon pass, as the chors need.
void mainScreen_WeaponFrame(void)
{
    if (WaxInstance* instance = Screen_GetWeaponInstance())
        wax_NextFrame(instance, 0, GameClock_GetTime());
}

void mainScreen_WireGame(void)
{
    ScreenGameHooks& g = ScreenGame_hooks;
    g.localPlayer = [] { return static_cast<void*>(Player_GetCurrent()); };
    g.readPlayer = mainScreen_ReadPlayer;
    g.readItem = mainScreen_ReadItem;
    g.readWeapon = mainScreen_ReadWeapon;
    g.findItem = [](void* p, const char* name) { return Player_FindItem(static_cast<PlayerRecord*>(p), name); };
    g.findItemOfClass = [](void* p, const char* kind, int32_t n) {
        // Five bytes hold four characters and the closing zero; a longer kind is cut, a shorter
        // one is padded with zeros.
        char k[5] = {};
        std::snprintf(k, sizeof k, "%s", kind);
        // The first character goes into the highest byte: "WEAP" becomes 0x57454150. The step
        // through uint8_t keeps characters above 0x7f from spreading their sign into the other
        // bytes.
        const uint32_t packed = (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
                                (uint32_t(uint8_t(k[2])) << 8) | uint32_t(uint8_t(k[3]));
        // The display counts the matches from 0 and the player module from 1, so n = 0 asks for
        // match 1.
        return Player_FindItemOfClass(static_cast<PlayerRecord*>(p), packed, n + 1);
    };
    g.countItems = [](void* p) { return Player_CountItems(static_cast<PlayerRecord*>(p)); };
    g.nextItemSlot = [](void* p, int32_t slot) { return Player_NextItemSlot(static_cast<PlayerRecord*>(p), slot); };
    g.prevItemSlot = [](void* p, int32_t slot) { return Player_PrevItemSlot(static_cast<PlayerRecord*>(p), slot); };
    g.setItemCursor = [](void* p, int32_t slot) { static_cast<PlayerRecord*>(p)->itemCursor = slot; };
    g.setStripShown = [](void* p, int shown) { static_cast<PlayerRecord*>(p)->stripShown = uint8_t(shown); };
    g.getMapMode = [](void*) { return int(Player_GetMapMode()); };
    g.setMapMode = [](void*, int mode) { Player_SetMapMode(mode); };
    g.getMapFlags = [](void*) { return Player_GetMapFlags(); };
    g.setMapFlags = [](void*, uint32_t flags) { Player_SetMapFlags(flags); };
    g.crosshair = Player_GetCrosshair;
    g.scopeOn = Weapon_IsScopeOn;
    g.reloading = Weapon_IsReloading;
    // The display's sound flags reach Misc_PlaySoundAtActor unconverted, so the two constants must
    // stay equal.
    static_assert(uint32_t(SCREEN_SOUND_LOCAL) == uint32_t(MISC_SOUND_LOCAL));
    g.playSoundAtActor = Misc_PlaySoundAtActor;

    // The weapon sprite is the status display's weapon panel.
    WeaponPanel_Free();
    WeaponPanelHooks panel{};
    panel.weaponInstance = Screen_GetWeaponInstance;
    panel.isWeaponRaised = Screen_IsWeaponRaised;
    panel.kickWeapon = Screen_KickWeapon;
    panel.frame = mainScreen_WeaponFrame;
    Weapon_SetPanelHooks(&panel);
}

// Raises the level's total of secrets, not the number found, which has its own entry in the
// statistics.
void mainScreen_CountSecret(void)
{
    ++Main_status.levelStats[STAT_SECRETS];
}

}  // namespace

View* Main_ScreenView(void)
{
    return g_world && g_world->viewCount > 0 ? g_world->views[0] : nullptr;
}

// Null unless there is a current level and the game flags mark it as loaded, so a level still
// being loaded is not handed to the display.
Level* Main_ScreenLevel(void)
{
    MHANDLE handle = Level_GetCurrent();
    return handle && (Main_status.gameFlags & GAMEFLAG_LEVELLOADED) ? static_cast<Level*>(MEMREF(handle)) : nullptr;
}

// The per-level open of the status display: its costumes need the sprite
// module and the 'WAXF' resource type, which the scenery starts once.

int Main_ScreenOpen(void)
{
    // The result is not used: the display is opened even when the sprite module does not start.
    MainScenery_Start();
    return Screen_SysOpen();
}

void Main_WireScreen(void)
{
    mainScreen_WireGame();
    // The on-screen messages repaint under their lines with the border.
    if (IFace_host.drawBorder != Screen_DrawBorder)
        mainScreen_savedBorder = IFace_host.drawBorder;
    // The check above keeps a second wiring from saving Screen_DrawBorder as the interface's own
    // function, which would leave nothing to restore.
    IFace_host.drawBorder = Screen_DrawBorder;

    ScreenShellHooks& s = ScreenShell_hooks;
    s.gameFlags = [] { return Main_status.gameFlags; };
    s.setGameFlags = [](uint32_t set, uint32_t clear) {
        // Clearing comes before setting, so a bit named in both ends up set: flags 6 with set 1
        // and clear 3 give 4, then 5.
        Main_status.gameFlags = (Main_status.gameFlags & ~clear) | set;
    };
    s.gameType = [] { return int(Main_status.gameType); };
    s.gameClass = [] { return int(Main_status.gameClass); };
    s.cheatFlags = [] { return Main_status.cheatFlags; };
    s.difficulty = [] { return Main_status.difficulty; };
    s.badgeRank = [] { return Main_status.badge; };
    s.setBorderRedraw = [](int32_t count) { Main_borderRedraw = count; };
    s.borderRedraw = [] { return Main_borderRedraw; };
    s.setScopePosition = [](int32_t x, int32_t y) {
        Main_scopeX = x;
        Main_scopeY = y;
    };
    s.level = Main_ScreenLevel;
    // The level statistics count the secrets: the loader one per secret
    // sector (after the statistics were zeroed for the level), the player
    // one per secret entered; the map announces both.
    s.secrets = [](int32_t* found, int32_t* total) {
        *found = Main_status.levelStats[STAT_SECRETS_FOUND];
        *total = Main_status.levelStats[STAT_SECRETS];
    };
    // Taken only when free, so a counter installed by someone else stays.
    if (!Level_hooks.countSecret)
        Level_hooks.countSecret = mainScreen_CountSecret;
}

// The two hook tables of the display are emptied outright; the slots shared with other modules are
// given back only while they still hold this wiring's functions.
void Main_UnwireScreen(void)
{
    ScreenShell_hooks = ScreenShellHooks{};
    if (Level_hooks.countSecret == mainScreen_CountSecret)
        Level_hooks.countSecret = nullptr;
    ScreenGame_hooks = ScreenGameHooks{};
    // The weaponInstance entry serves as the mark of the panel hooks set by mainScreen_WireGame.
    if (Weapon_GetPanelHooks()->weaponInstance == Screen_GetWeaponInstance)
        Weapon_SetPanelHooks(nullptr);
    if (IFace_host.drawBorder == Screen_DrawBorder && mainScreen_savedBorder)
        IFace_host.drawBorder = mainScreen_savedBorder;
}

int Main_GetText(int id, char* out, uint32_t size)
{
    // Info_GetText takes a signed size, so anything above 0x7fffffff is refused before the cast
    // could turn it negative. An unknown id also returns 1, with the buffer untouched.
    if (!out || size == 0 || size > 0x7fffffff || !Info_FindText(id))
        return 1;
    Info_GetText(id, out, int32_t(size));
    return 0;
}
