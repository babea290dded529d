// The Weapon module: life cycle, hooks and the state machine that all nine
// weapons share. There is one local player and one current weapon, so the
// machine is module state.
#include <cstring>

#include "content/Wax.h"
#include "core/ModuleLife.h"
#include "game/WeaponPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Sector.h"

// Lends this module its services table, so the clock and the handle calls below work only once
// Weapon_SysInitialize has handed the services in.
ModuleLife weapon_life = {"Weapon", nullptr, false, false};
// In state and request, -1 means none and 0 to 3 name an action. A button press only fills
// request. weapon_Advance later turns it into START, RESTART, END or SCOPE calls to the weapon's
// handler, and the handler in turn writes state.
WeaponMachineState weapon_m;
// Any member may be null, which is why the helpers below test a hook before calling it and fall
// back to null or 0.
WeaponHooks weapon_hooks;
WeaponPanelHooks weapon_panel;

// Written by Weapon_SysSave and checked by Weapon_SysRestore, so a change here makes existing
// saves fail the header check.
static constexpr uint32_t WEAPON_TAG = ModuleTag("WpnB");
static constexpr uint32_t WEAPON_PRESS_SPACING_MS = 250;

// Copies the table, so the caller's own may go away afterwards. Null empties every hook instead of
// leaving the old ones in place.
void Weapon_SetHooks(const WeaponHooks* hooks) { weapon_hooks = hooks ? *hooks : WeaponHooks{}; }
const WeaponHooks* Weapon_GetHooks(void) { return &weapon_hooks; }
void Weapon_SetPanelHooks(const WeaponPanelHooks* hooks) { weapon_panel = hooks ? *hooks : WeaponPanelHooks{}; }
const WeaponPanelHooks* Weapon_GetPanelHooks(void) { return &weapon_panel; }
WeaponMachineState* Weapon_GetMachine(void) { return &weapon_m; }

// Gives 0 when the services carry no clock, so callers need no test of their own.
uint32_t weapon_Now(void)
{
    ModuleServices* s = ModuleLife_Services(&weapon_life);
    return s->getTime ? s->getTime() : 0;
}

PlayerRecord* weapon_Player(void) { return weapon_hooks.currentPlayer ? weapon_hooks.currentPlayer() : nullptr; }

// Null for a null player, a missing hook or an actor that Actor_IsValid refuses, so callers have
// one test to make.
Actor* weapon_Actor(PlayerRecord* player)
{
    Actor* a = player && weapon_hooks.playerActor ? weapon_hooks.playerActor(player) : nullptr;
    return Actor_IsValid(a) ? a : nullptr;
}

uint32_t weapon_Cheats(void) { return weapon_hooks.cheatFlags ? weapon_hooks.cheatFlags() : 0; }

// Each successful lock needs its own weapon_Unlock on the same handle, and the pointer should not
// be used after that. A null handle gives null without reaching the services.
WeaponItem* weapon_Lock(MHANDLE item)
{
    if (!item)
        return nullptr;
    return static_cast<WeaponItem*>(ModuleLife_Services(&weapon_life)->handleLock(item));
}

void weapon_Unlock(MHANDLE item)
{
    if (item)
        ModuleLife_Services(&weapon_life)->handleUnlock(item);
}

WaxInstance* weapon_Sprite(void) { return weapon_panel.weaponInstance ? weapon_panel.weaponInstance() : nullptr; }

// An actor without a sector counts as dry, as does a null actor, so the result of weapon_Actor can
// be passed straight in.
bool weapon_UnderWater(const Actor* a) { return a && a->pSector && (a->pSector->flags1 & 0x80); }

void weapon_PlaySound(DigiSound* sound, Actor* actor)
{
    const ShotHooks* h = Shot_GetHooks();
    if (sound && h->playSoundAtActor)
        h->playSoundAtActor(sound, actor, 64, 127, 0);
}

// The four words arrive in Weapon_RunHandler as args[0] to args[3]: player, code, item handle and
// a word whose meaning depends on the code. An empty name calls nothing and gives 0, which
// weapon_SendReset relies on when it cannot lock the item.
int32_t weapon_Call(const char* name, PlayerRecord* player, int32_t code, MHANDLE item, intptr_t word)
{
    if (!name || !name[0])
        return 0;
    return CmmEng_CallFunc(name, 4, reinterpret_cast<intptr_t>(player), intptr_t(code), reinterpret_cast<intptr_t>(item),
                           word);
}

// Either rest chor counts, whatever the scope flag says, so a sprite resting in the other view is
// not taken for one still in action.
static bool weapon_SpriteAtRest(WaxInstance* inst, const WeaponItem* item)
{
    int32_t chor = Wax_GetChor(inst);
    return chor == item->restChor || chor == item->scopeRestChor;
}

void weapon_PutAtRest(PlayerRecord* player, WeaponItem* item)
{
    if (WaxInstance* inst = weapon_Sprite())
        Wax_SetChor(inst, uint32_t(weapon_m.scopeOn ? item->scopeRestChor : item->restChor));
    Actor* a = weapon_Actor(player);
    // -1 means no body chor is saved. When there is no valid actor the saved value is kept, so a
    // later call can still put it back.
    if (weapon_m.savedBodyChor != -1 && a) {
        Actor_SetChor(a, uint32_t(weapon_m.savedBodyChor));
        weapon_m.savedBodyChor = -1;
    }
    weapon_m.state = WEAPON_STATE_REST;
}

// ---- Buttons and the dispatcher ------------------------------------------------------------------

int weapon_TrackButton(intptr_t* args)
{
    uint32_t now = weapon_Now();
    int32_t code = int32_t(args[1]);
    if (code >= WEAPON_MSG_FIRE1 && code <= WEAPON_MSG_RELOAD_UP) {
        // Press and release codes alternate from FIRE1 on, so half the offset is the button and
        // the remainder the direction. Offset 4 is the press of button 2, offset 5 its release.
        int i = (code - WEAPON_MSG_FIRE1) / 2;
        if ((code - WEAPON_MSG_FIRE1) % 2 == 0) {
            // Marked before the spacing test, so a swallowed press still counts as a held button
            // in Weapon_Process.
            weapon_m.held[i] = true;
            // A swallowed press does not move lastPress. After a press accepted at 1000 ms, one at
            // 1200 is refused and one at 1250 is accepted.
            if (now >= weapon_m.lastPress + WEAPON_PRESS_SPACING_MS) {
                weapon_m.lastPress = now;
                return 1;
            }
            return 0;
        }
        weapon_m.held[i] = false;
    }
    return 1;
}

static void weapon_ToggleScope(PlayerRecord* player, WeaponItem* item)
{
    if (!item->hasScope)
        return;
    // A weapon that names a scope item needs the player to own it. An empty name asks for nothing,
    // and without the findItem hook a named item counts as not owned.
    if (item->scopeItem[0] && !(weapon_hooks.findItem && weapon_hooks.findItem(player, item->scopeItem)))
        return;
    WaxInstance* inst = weapon_Sprite();
    if (!inst)
        return;
    // Flipped before the chor is chosen, since the choice below and the view hook both read the
    // new value. In the middle of an action the sprite is left alone and the action is marked
    // released; weapon_PutAtRest picks the matching rest chor later.
    weapon_m.scopeOn = !weapon_m.scopeOn;
    if (weapon_m.state == WEAPON_STATE_REST)
        Wax_SetChor(inst, uint32_t(weapon_m.scopeOn ? item->scopeRestChor : item->restChor));
    else
        weapon_m.released = true;
    if (weapon_hooks.setScopeView)
        weapon_hooks.setScopeView(weapon_m.scopeOn ? 1 : 0);
}

static void weapon_StartFireMode(int32_t m, PlayerRecord* player, WeaponItem* item)
{
    // Without a sprite the machine is left untouched, so no state is entered whose animation could
    // never finish.
    WaxInstance* inst = weapon_Sprite();
    if (!inst)
        return;
    weapon_m.state = m;
    weapon_m.endAsked = false;
    weapon_m.released = false;
    weapon_m.request = -1;
    // Must come before the dry test, which reads the loadedShots count that this reload leaves
    // behind.
    if (((weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_RELOAD) || item->autoReload) && item->loadedShots == 0)
        Weapon_Reload(item, 1);
    // Dry means no shots loaded, or a loaded weapon under water; noAmmoNeeded lifts both. With 5
    // shots loaded and the player in water the no-ammo chor is played, while a weapon that needs
    // no ammo plays its fire chor.
    bool dry = item->loadedShots == 0 ? !item->noAmmoNeeded
                                      : weapon_UnderWater(weapon_Actor(player)) && !item->noAmmoNeeded;
    int16_t chor = weapon_m.scopeOn ? (dry ? item->scopeNoAmmoChor[m] : item->scopeFireChor[m])
                                    : (dry ? item->noAmmoChor[m] : item->fireChor[m]);
    Wax_SetChor(inst, uint32_t(chor));
    weapon_PlaySound(item->actionSound[m], weapon_Actor(player));
}

// Only starts the reload animation. Nothing is added to loadedShots here, and a refused reload
// leaves state as it was.
static void weapon_StartReload(PlayerRecord* player, WeaponItem* item)
{
    if (item->noAmmoNeeded)
        return;
    Actor* a = weapon_Actor(player);
    if (weapon_UnderWater(a)) {
        ShotRequest r;
        weapon_BuildPlayerShot(&r, item, SHOT_BULLET, 0, weapon_m.scopeOn ? 0 : 1);
        weapon_Bubbles(&r, a, int32_t(Math_Random() & 3));
    }
    WaxInstance* inst = weapon_Sprite();
    // Unless ammo is unlimited, the player must carry at least one of the weapon's ammo item. Slot
    // 0 means it was not found, and a missing hook also refuses the reload.
    if (!(weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_AMMO)) {
        int slot = weapon_hooks.findItem ? weapon_hooks.findItem(player, item->ammo) : 0;
        if (!inst || !slot || !weapon_hooks.itemCount || weapon_hooks.itemCount(player, slot) < 1)
            return;
    }
    // A reloadChor of 0 means the weapon has no reload animation, and a full weapon has nothing to
    // gain, so neither enters the reload state.
    if (inst && item->reloadChor != 0 && item->loadedShots < item->shotCapacity) {
        weapon_m.state = WEAPON_STATE_RELOAD;
        weapon_m.endAsked = false;
        weapon_m.released = false;
        weapon_m.request = -1;
        Wax_SetChor(inst, uint32_t(item->reloadChor));
        if (weapon_panel.kickWeapon)
            weapon_panel.kickWeapon(0, 0);
        Weapon_MakeNoise(150.0f, 129);
    }
}

int Weapon_RunHandler(intptr_t* args, const int32_t modes[3], uint32_t caps, const char* animLogic,
                      const char* handlerName, intptr_t* result)
{
    // The return value says whether the message was handled, while *result carries the answer for
    // the caller. A failed load, for example, returns 1 with *result 0. The modes array maps the
    // three fire buttons to states, with -1 for a button this weapon does not use.
    auto* player = reinterpret_cast<PlayerRecord*>(args[0]);
    int32_t code = int32_t(args[1]);
    auto item = reinterpret_cast<MHANDLE>(args[2]);
    *result = 0;
    switch (code) {
    case 101: {   // word 2: the descriptor; the new handle goes to the inventory by Inv_SetCreatedItem
        MHANDLE h = Weapon_LoadDescriptor(item, player, animLogic, handlerName);
        Inv_SetCreatedItem(h);
        *result = h ? 1 : 0;
        return 1;
    }
    case 102:
        weapon_FreeItem(player, item);
        return 1;
    case 123:
    case 124: {
        // A missing transfer function or item still counts as handled, with *result left at 0.
        auto transfer = reinterpret_cast<SaveTransferFunc>(args[3]);
        if (!transfer || !item)
            return 1;
        if (code == 123) {
            if (WeaponItem* w = weapon_Lock(item)) {
                weapon_SaveItem(transfer, w);
                weapon_Unlock(item);
            }
        } else {
            *result = weapon_RestoreItem(transfer, item);   // non-zero: the record is refused
        }
        return 1;
    }
    case WEAPON_MSG_FIRE1:
    case WEAPON_MSG_FIRE2:
    case WEAPON_MSG_FIRE3: {
        int32_t m = modes[(code - WEAPON_MSG_FIRE1) / 2];
        if (m == -1)
            return 0;
        // There is one request slot, so a later press replaces an earlier one that weapon_Advance
        // has not taken yet.
        weapon_m.request = m;
        return 1;
    }
    case WEAPON_MSG_FIRE1_UP:
    case WEAPON_MSG_FIRE2_UP:
    case WEAPON_MSG_FIRE3_UP: {
        // Counting from FIRE1_UP gives a release the same index as its press.
        int32_t m = modes[(code - WEAPON_MSG_FIRE1_UP) / 2];
        if (m == -1)
            return 0;
        // Releasing the running mode marks it released and leaves state alone. Releasing a mode
        // that is still waiting withdraws it, so it never starts.
        if (m == weapon_m.state)
            weapon_m.released = true;
        else if (weapon_m.request == m)
            weapon_m.request = -1;
        return 1;
    }
    case WEAPON_MSG_RELOAD:
    case WEAPON_MSG_RELOAD_UP: {
        WeaponItem* w = weapon_Lock(item);
        bool needs = w && !w->noAmmoNeeded;
        weapon_Unlock(item);
        // Weapons that need no ammo do not handle reload, nor does a handle that could not be
        // locked.
        if (!needs)
            return 0;
        if (code == WEAPON_MSG_RELOAD)
            weapon_m.request = WEAPON_STATE_RELOAD;
        else if (weapon_m.state == WEAPON_STATE_RELOAD)
            weapon_m.released = true;
        else if (weapon_m.request == WEAPON_STATE_RELOAD)
            weapon_m.request = -1;
        return 1;
    }
    case WEAPON_MSG_RESELECT:
        weapon_m.request = WEAPON_REQUEST_SCOPE;
        return 1;
    case WEAPON_MSG_RESET:
    case WEAPON_MSG_END: {
        // Each action n owns two bits of caps: 1 << 2n allows START and 2 << 2n allows END. For n
        // = 2 these are 16 and 32. The range test on args[3] must come first, since it is used as
        // a shift count.
        if (code == WEAPON_MSG_RESET ? !(caps & WEAPON_CAP_RESET)
                                     : (args[3] < 0 || args[3] > 3 || !(caps & (2u << (2 * args[3])))))
            return 0;
        if (WeaponItem* w = weapon_Lock(item)) {
            WaxInstance* inst = weapon_Sprite();
            // A sprite already resting in state -1 is left alone, so a repeated RESET or END does
            // not set its chor again.
            if (inst && (weapon_m.state != WEAPON_STATE_REST || !weapon_SpriteAtRest(inst, w)))
                weapon_PutAtRest(player, w);
            weapon_Unlock(item);
        }
        return 1;
    }
    case WEAPON_MSG_START:
    case WEAPON_MSG_RESTART: {
        int32_t m = int32_t(args[3]);
        if (m < 0 || m > 3 || !(caps & (1u << (2 * m))))
            return 0;
        if (WeaponItem* w = weapon_Lock(item)) {
            // Reload shares the numbering of the fire modes but has its own start, because it
            // depends on carried ammo and has one chor instead of one per mode.
            if (m == WEAPON_STATE_RELOAD)
                weapon_StartReload(player, w);
            else
                weapon_StartFireMode(m, player, w);
            weapon_Unlock(item);
        }
        // These two flags tell weapon_Advance when the action may stop. Left over from the
        // previous action, they would let the new one be cut off at once.
        weapon_m.sequenceEnded = false;
        weapon_m.actionSeen = false;
        return 1;
    }
    case WEAPON_MSG_SCOPE:
        if (!(caps & WEAPON_CAP_SCOPE))
            return 0;
        if (WeaponItem* w = weapon_Lock(item)) {
            weapon_ToggleScope(player, w);
            weapon_Unlock(item);
        }
        return 1;
    default:
        return 0;
    }
}

// ---- The transition step ---------------------------------------------------------------------------

void weapon_Advance(MHANDLE item)
{
    int32_t r = weapon_m.request;
    // An action already asked to end is not started again by a request for the same mode: r
    // becomes -1, so the steps below only end it.
    if (weapon_m.endAsked && weapon_m.request == weapon_m.state)
        r = -1;
    if (!item || !(weapon_panel.isWeaponRaised && weapon_panel.isWeaponRaised()))
        return;
    // Nothing to do: no request is waiting, and the weapon either rests or runs an action nobody
    // has asked to end.
    if (r == -1 && (weapon_m.state == WEAPON_STATE_REST || !weapon_m.endAsked))
        return;
    WeaponItem* w = weapon_Lock(item);
    if (!w)
        return;
    PlayerRecord* player = weapon_Player();
    char handler[WEAPON_NAME];
    // A local copy keeps both handler calls on the same name, whatever the END handler does to the
    // item. The last byte is forced to zero so the name always terminates.
    std::memcpy(handler, w->handlerName, sizeof handler);
    handler[WEAPON_NAME - 1] = 0;
    int32_t start = WEAPON_MSG_START;
    bool endFirst = true;
    if (weapon_m.state != WEAPON_STATE_REST && !weapon_m.endAsked) {
        // Bit 1 of endRule lets an action stop once actionSeen is set, bit 2 once sequenceEnded is
        // set. With endRule 3 whichever comes first is enough; with 0 a new request waits until
        // endAsked is set.
        bool mayStop = ((weapon_m.endRule & 1) && weapon_m.actionSeen) || ((weapon_m.endRule & 2) && weapon_m.sequenceEnded);
        if (!mayStop) {
            weapon_Unlock(item);
            return;
        }
        // The same mode asked for again goes on by RESTART, and its handler gets no END in
        // between.
        if (r == weapon_m.state) {
            start = WEAPON_MSG_RESTART;
            endFirst = false;
        }
    }
    // Must run while state still holds the old action, because its number is the word END carries.
    if (endFirst && weapon_m.state >= 0 && weapon_m.state <= 3)
        weapon_Call(handler, player, WEAPON_MSG_END, item, weapon_m.state);
    WaxInstance* inst = weapon_Sprite();
    // Catches handlers that did not bring the sprite back to rest at END.
    if (inst && (weapon_m.state != WEAPON_STATE_REST || !weapon_SpriteAtRest(inst, w)))
        weapon_PutAtRest(player, w);
    // Cleared before the START call, not after, because the handler writes state itself and a
    // later reset would wipe out the action just begun.
    weapon_m.state = WEAPON_STATE_REST;
    weapon_m.request = -1;
    weapon_m.endAsked = false;
    weapon_m.released = false;
    if (r >= 0 && r <= 3)
        weapon_Call(handler, player, start, item, r);
    else if (r == WEAPON_REQUEST_SCOPE)
        weapon_Call(handler, player, WEAPON_MSG_SCOPE, item, 0);
    weapon_Unlock(item);
}

// The resets of a weapon change (scope flag and last weapon aside).
static void weapon_ResetMachine(bool release)
{
    // The held buttons and lastPress are also kept. With release set, a projectile still in hand
    // is let go with power 0; otherwise only the pointer is dropped.
    weapon_m.state = WEAPON_STATE_REST;
    weapon_m.request = -1;
    weapon_m.endAsked = weapon_m.released = weapon_m.actionSeen = weapon_m.sequenceEnded = false;
    weapon_m.windUpStart = 0;
    weapon_m.throwPower = 0.0f;
    if (weapon_m.heldProjectile && release)
        Shot_ReleaseProjectile(weapon_m.heldProjectile, weapon_Actor(weapon_Player()), 0.0f);
    weapon_m.heldProjectile = nullptr;
}

static void weapon_SendReset(void)
{
    PlayerRecord* player = weapon_Player();
    MHANDLE w = player && weapon_hooks.currentWeapon ? weapon_hooks.currentWeapon(player) : nullptr;
    if (!w)
        return;
    char name[WEAPON_NAME] = {};
    if (WeaponItem* item = weapon_Lock(w)) {
        // The name is copied out and the item unlocked before the call, so the handler runs
        // without this lock. Unlike weapon_Advance, this goes by the inventory logic name.
        std::memcpy(name, item->inv.logic, sizeof name);
        weapon_Unlock(w);
    }
    name[WEAPON_NAME - 1] = 0;
    weapon_Call(name, player, WEAPON_MSG_RESET, w, 0);
}

void Weapon_Process(void)
{
    PlayerRecord* player = weapon_Player();
    if (!player)
        return;
    // Runs before the machine so that the sprite belongs to the current weapon by the time a reset
    // or a START sets a chor on it.
    if (weapon_panel.frame)
        weapon_panel.frame();
    MHANDLE w = weapon_hooks.currentWeapon ? weapon_hooks.currentWeapon(player) : nullptr;
    // The new weapon must not inherit the old one's action, request or scope. lastWeapon is stored
    // so this happens once per change.
    if (w != weapon_m.lastWeapon) {
        weapon_ResetMachine(true);
        weapon_SendReset();
        weapon_m.scopeOn = false;
        weapon_m.lastWeapon = w;
    }
    // Runs on every pass with no button down, so an action is marked released even when its
    // release message never reached the handler.
    if (!weapon_m.held[0] && !weapon_m.held[1] && !weapon_m.held[2] && !weapon_m.held[3])
        weapon_m.released = true;
    weapon_Advance(w);
}

// Unlike a weapon change, this keeps the scope flag and lastWeapon.
void Weapon_Reset(void)
{
    weapon_ResetMachine(true);
    weapon_SendReset();
}

int Weapon_IsReloading(void) { return weapon_m.state == WEAPON_STATE_RELOAD; }
int Weapon_IsScopeOn(void) { return weapon_m.scopeOn ? 1 : 0; }

void Weapon_OnHeldExplosion(Actor* actor)
{
    auto* player = static_cast<PlayerRecord*>(Actor_GetPlayerRecord(actor));
    if (!player)
        return;
    MHANDLE h = weapon_hooks.slotItem ? weapon_hooks.slotItem(player, 7) : nullptr;
    WeaponItem* item = weapon_Lock(h);
    if (!item)
        return;
    // The shot is paid for only while a projectile is held. Clearing the pointer first means a
    // second call takes nothing more, and a count of 0 never goes negative.
    if (weapon_m.heldProjectile) {
        weapon_m.heldProjectile = nullptr;
        if (!(weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_AMMO) && item->inv.count > 0)
            item->inv.count -= 1;
    }
    weapon_Unlock(h);
}

// A held projectile that goes away by any road is forgotten.
static void weapon_OnActorDeleted(Actor* actor)
{
    // Otherwise weapon_ResetMachine could later release an actor that no longer exists.
    if (actor == weapon_m.heldProjectile)
        weapon_m.heldProjectile = nullptr;
}

// ---- Life cycle ----------------------------------------------------------------------------------

int Weapon_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int r = ModuleLife_Initialize(&weapon_life, services, desc, Weapon_SysInitialize);
    // The entry points are filled in only after a successful initialize, and only when the caller
    // gave a descriptor.
    if (r == 0 && desc) {
        desc->terminate = Weapon_SysTerminate;
        desc->startup = Weapon_SysStartup;
        desc->shutdown = Weapon_SysShutdown;
        desc->save = Weapon_SysSave;
        desc->restore = Weapon_SysRestore;
        desc->pause = nullptr;
        desc->resume = nullptr;
    }
    return r;
}

void Weapon_SysTerminate(void) { ModuleLife_Terminate(&weapon_life); }

int Weapon_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&weapon_life))
        return 1;
    // The actor module's list starts empty whenever the world starts again,
    // so the callback is given at every start.
    Actor_AddDeleteCallback(weapon_OnActorDeleted);
    weapon_m = WeaponMachineState{};
    // 0 is a valid fire mode, so a zeroed state would look like a running action.
    weapon_m.state = weapon_m.request = -1;
    weapon_m.savedBodyChor = -1;
    ModuleLife_Started(&weapon_life);
    return 0;
}

void Weapon_SysShutdown(void) { ModuleLife_Shutdown(&weapon_life); }

int Weapon_SysSave(SaveTransferFunc transfer)
{
    ModuleLife_SaveHeader(&weapon_life, transfer, WEAPON_TAG, "Saving: Weapon System");
    ModuleLife_Success(&weapon_life);
    return 0;
}

int Weapon_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&weapon_life, transfer, WEAPON_TAG) != 0)
        return 1;
    ModuleLife_Success(&weapon_life);
    return 0;
}

int Weapon_SysOpen(void)
{
    weapon_m.scopeOn = false;
    weapon_m.lastPress = weapon_Now();
    // Dropped before the reset message, whose handler may call weapon_PutAtRest and would give the
    // new actor a chor saved from an earlier one.
    weapon_m.savedBodyChor = -1;
    weapon_ResetMachine(true);
    weapon_SendReset();
    return 0;
}

int Weapon_SysClose(void)
{
    // The projectile list and its actors close around this: a held projectile
    // is only forgotten here.
    weapon_ResetMachine(false);
    weapon_SendReset();
    if (weapon_panel.frame == WeaponPanel_Frame)
        WeaponPanel_Free();
    return 0;
}
