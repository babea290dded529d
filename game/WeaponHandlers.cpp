// The nine weapons: each a handler (named by the weapon's descriptor, called
// by the inventory, the player control and the state machine) and an
// animation logic (called by the weapon sprite's chor scripts). All handlers
// run the common dispatcher with their own settings; the knife and the
// dynamite wind up while the button is held and throw at the action frame.
#include <climits>
#include <cstring>

#include "content/Wax.h"
#include "game/WeaponPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"

namespace {

// Routes each weapon's messages and animation events through shared code selected by a WeaponKind.
// weapon_Handler tracks the button, runs the common dispatcher and then adds what differs by kind:
// item setup after message 101 and the start of a wind-up. weapon_AnimLogic answers the sprite's
// events: the action event fires, strikes, throws or reloads according to weapon_m.state, and the
// end event repeats, asks to end, or drops a used-up weapon. The two halves meet only in weapon_m,
// so state, request and throwPower must be set before the event that reads them.
// Weapon_RegisterHandlers publishes both functions of each weapon by name.
enum WeaponKind { FIST, PISTOL, RIFLE, SHOTGUN, DBSHOTGUN, SAWED, GATLING, TNT, KNIFE };

// One weapon's row: the two names serve both registration and the dispatcher call, modes and caps
// go to the dispatcher untouched, and endRule is copied to weapon_m on each message.
struct WeaponSettings {
    const char* handler;
    const char* anim;
    int32_t modes[3];
    uint32_t caps;
    uint32_t endRule;
};

// Indexed by WeaponKind, so the rows must keep the enum's order. weapon_KnownName in
// WeaponItem.cpp rebuilds these names from its own list; a name changed only here would make saved
// weapons of that kind fail to restore.
const WeaponSettings weapon_settings[9] = {
    {"Weapon_FistHandler", "Weapon_FistWaxLogic", {0, 1, -1}, 0x3cf, 2},
    {"Weapon_PistolHandler", "Weapon_PistolWaxLogic", {0, 1, -1}, 0x3cf, 1},
    {"Weapon_RifleHandler", "Weapon_RifleWaxLogic", {0, 0, -1}, 0x3cf, 2},
    {"Weapon_ShotgunHandler", "Weapon_ShotgunWaxLogic", {0, 0, -1}, 0x3cf, 2},
    {"Weapon_DBShotgunHandler", "Weapon_DBShotgunWaxLogic", {0, 1, -1}, 0x3cf, 2},
    {"Weapon_SawedShotgunHandler", "Weapon_SawedShotgunWaxLogic", {0, 1, -1}, 0x3cf, 2},
    {"Weapon_GatlingHandler", "Weapon_GatlingWaxLogic", {0, 1, -1}, 0x3cf, 1},
    {"Weapon_TNTHandler", "Weapon_TNTWaxLogic", {1, 0, -1}, 0x3c7, 2},
    {"Weapon_KnifeHandler", "Weapon_KnifeWaxLogic", {0, 1, -1}, 0x3cd, 2},
};

// The wound-up state and the throw mode of the two thrown weapons.
int32_t weapon_WoundState(WeaponKind k) { return k == KNIFE ? WEAPON_STATE_KNIFE_WOUND : WEAPON_STATE_TNT_WOUND; }
// Must agree with weapon_Action: the knife throws in state 0 and strikes in state 1, while the
// dynamite lights up in state 0 and throws in state 1.
int32_t weapon_ThrowMode(WeaponKind k) { return k == KNIFE ? 0 : 1; }

// Ends the wind-up: turns the time the button was held into a throw power, then runs the paused
// sprite on towards the throw.
void weapon_ReleaseWindUp(WeaponKind k)
{
    WaxInstance* inst = weapon_Sprite();
    if (!inst)
        return;
    // State and power are set before any frame is stepped, because an action event raised during
    // the stepping reads both of them.
    weapon_m.state = weapon_ThrowMode(k);
    // Milliseconds become seconds, clamped to 0.5..1.0: 300 ms gives 0.5, 750 ms gives 0.75 and
    // 2000 ms gives 1.0.
    float t = float(weapon_Now() - weapon_m.windUpStart) / 1000.0f;
    weapon_m.throwPower = t < 0.5f ? 0.5f : (t < 1.0f ? t : 1.0f);
    uint32_t now = weapon_Now();
    // Steps up to the frame where the sprite pauses or stops. The limit of 256 steps keeps an
    // animation that does neither from looping here for good.
    for (int i = 0; i < 256 && !Wax_IsPaused(inst) && Wax_IsPlaying(inst); ++i)
        wax_NextFrame(inst, 1, now);
    Wax_Resume(inst);
}

// Common body of the nine handlers. words[1] is the message code; the answer is whatever the
// dispatcher stores in result, or 0 when the message is short or weapon_TrackButton turns it down.
int32_t weapon_Handler(WeaponKind k, int32_t count, intptr_t* words)
{
    if (count < 2)
        return 0;
    const WeaponSettings& w = weapon_settings[k];
    // Callers may send only two words. The local copy fills the rest with 0, so args[2] and
    // args[3] can be read below whatever the count.
    intptr_t args[4] = {words[0], words[1], count > 2 ? words[2] : 0, count > 3 ? words[3] : 0};
    weapon_m.endRule = w.endRule;
    if (!weapon_TrackButton(args))
        return 0;
    const int32_t code = int32_t(args[1]);
    // The release has to come before the dispatcher runs, so that the dispatcher already finds the
    // throw mode in weapon_m.state instead of the wound-up state.
    if ((k == KNIFE || k == TNT) && code == WEAPON_MSG_FIRE1_UP && weapon_m.state == weapon_WoundState(k))
        weapon_ReleaseWindUp(k);
    intptr_t result = 0;
    Weapon_RunHandler(args, w.modes, w.caps, w.anim, w.handler, &result);
    // With a nonzero result from message 101, args[3] is taken as the address of an item handle,
    // and the item behind it gets its per-weapon adjustments.
    if (code == 101 && result) {
        auto* out = reinterpret_cast<MHANDLE*>(args[3]);
        MHANDLE h = out ? *out : nullptr;
        if (WeaponItem* item = weapon_Lock(h)) {
            if (k == FIST) {
                // The huge count goes with noAmmoNeeded: weapon_FreeItem hands loaded rounds back
                // only when that flag is clear, so INT_MAX never reaches the inventory as
                // ammunition.
                item->loadedShots = INT_MAX;
                item->noAmmoNeeded = 1;
            } else if (k == KNIFE || k == TNT) {
                item->noAmmoNeeded = 1;
            } else if (k == RIFLE) {
                // Without the hook the type counts as 1, which leaves the damage alone. Types 4
                // and 5 double it in every mode, so 30 becomes 60.
                int type = weapon_hooks.gameType ? weapon_hooks.gameType() : 1;
                if (type == 4 || type == 5)
                    for (WeaponModeParams& m : item->mode)
                        m.damage *= 2.0f;
            }
            weapon_Unlock(h);
        }
    }
    // Tested after the dispatcher, since it must have accepted the start and left the state at the
    // throw mode. A knife started in mode 1 therefore strikes at once with no wind-up.
    if ((k == KNIFE || k == TNT) && code == WEAPON_MSG_START && args[3] == weapon_ThrowMode(k) &&
        weapon_m.state == weapon_ThrowMode(k)) {
        // weapon_ReleaseWindUp measures the throw power from this time.
        weapon_m.windUpStart = weapon_Now();
        weapon_m.state = weapon_WoundState(k);
    }
    return int32_t(result);
}

// Makes a projectile held in the hand (the player's actor out of its way).
void weapon_MakeHeld(WeaponItem* item, int32_t kind, ShotRequest* r)
{
    // The shot request is filled in even when the player has no actor, because the caller passes
    // it on to weapon_ThrowHeld; only the projectile is left out then.
    Actor* a = weapon_Actor(weapon_Player());
    weapon_BuildPlayerShot(r, item, kind, 0, 0);
    if (!a)
        return;
    uint32_t saved = a->flags;
    // Collision is off just for the creation call, so that the new projectile does not hit the
    // player holding it.
    a->flags |= ACTOR_NO_COLLIDE | ACTOR_FLAGS_DIRTY;
    Actor* held = nullptr;
    Shot_ThrowProjectile(r, &held, 0);
    // The actor is checked again because the call may have removed it. Only the collision bit goes
    // back to its saved value; other flags changed during the call are kept.
    if (Actor_IsValid(a))
        a->flags = (a->flags & ~uint32_t(ACTOR_NO_COLLIDE)) | (saved & ACTOR_NO_COLLIDE) | ACTOR_FLAGS_DIRTY;
    weapon_m.heldProjectile = held;
}

// Releases the held projectile with the power of the wind-up, plays the chosen fire sound and uses
// up one piece. r is needed for the bubbles under water.
void weapon_ThrowHeld(WeaponItem* item, const ShotRequest* r, int soundIndex)
{
    PlayerRecord* player = weapon_Player();
    Actor* a = weapon_Actor(player);
    // A local copy, so halving it under water (0.8 becomes 0.4) does not alter the stored power.
    float power = weapon_m.throwPower;
    if (weapon_UnderWater(a)) {
        weapon_Bubbles(r, a, int32_t(Math_Random() & 3));
        power *= 0.5f;
    }
    if (weapon_m.heldProjectile && a)
        Shot_ReleaseProjectile(weapon_m.heldProjectile, a, power);
    // Cleared so that the next action makes a new projectile instead of reusing the released one.
    weapon_m.heldProjectile = nullptr;
    weapon_PlaySound(item->fireSound[soundIndex], a);
    // Reaching 0 here does not remove the weapon yet; the end event in weapon_AnimLogic does that
    // once the throw animation is over.
    if (!(weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_AMMO) && item->inv.count > 0)
        item->inv.count -= 1;
}

// Performs the action frame for the current state. weapon_AnimLogic calls it only for states that
// weapon_HasAction accepts, so the else branches of the thrown weapons mean state 1.
void weapon_Action(WeaponKind k, WeaponItem* item)
{
    const int32_t s = weapon_m.state;
    ShotRequest r;
    switch (k) {
    case FIST:
        weapon_Melee(item);
        break;
    case PISTOL:
    case RIFLE:
    case SHOTGUN:
    case GATLING:
        if (s == WEAPON_STATE_RELOAD)
            weapon_ReloadStep(item);
        else
            weapon_FireRounds(item, 1, 1);
        break;
    case DBSHOTGUN:
    case SAWED:
        if (s == WEAPON_STATE_RELOAD)
            weapon_ReloadStep(item);
        else
            weapon_FireRounds(item, s == 0 && item->loadedShots >= 2 ? 2 : 1, 1);
        break;
    case TNT:
        if (s == 0) {
            // Nothing is lit under water, and a stick already in the hand is not replaced by a
            // second one.
            if (!weapon_m.heldProjectile && !weapon_UnderWater(weapon_Actor(weapon_Player())))
                weapon_MakeHeld(item, SHOT_EXPLOSIVE, &r);
        } else {
            // An empty hand gets an unlit stick to throw. With one already held only the request
            // is built, since r has no initial value and weapon_ThrowHeld may read it.
            if (!weapon_m.heldProjectile)
                weapon_MakeHeld(item, SHOT_THROWN, &r);
            else
                Weapon_BuildActorShot(&r, weapon_Actor(weapon_Player()), &item->mode[0], SHOT_TRACE);
            weapon_ThrowHeld(item, &r, 1);
        }
        break;
    case KNIFE:
        if (s == 0) {
            // The knife appears in the hand and leaves it within the same event, so none stays
            // held between actions.
            weapon_MakeHeld(item, SHOT_THROWN, &r);
            weapon_ThrowHeld(item, &r, 0);
        } else {
            weapon_Melee(item);
        }
        break;
    }
}

// Decides whether an action event does anything in state s. The fist, gatling, dynamite and knife
// have no reload step at the action frame; the other weapons do.
bool weapon_HasAction(WeaponKind k, int32_t s)
{
    switch (k) {
    case FIST:
    case GATLING:
    case TNT:
    case KNIFE:
        return s == 0 || s == 1;
    default:
        return s == 0 || s == 1 || s == WEAPON_STATE_RELOAD;
    }
}

// The last stick or knife is gone: back to slot 1 and the item removed.
void weapon_DropEmpty(PlayerRecord* player, MHANDLE h, WeaponItem* item)
{
    char name[WEAPON_NAME];
    // The name is copied while the item is still locked, because the removal below needs it after
    // the unlock.
    std::memcpy(name, item->inv.name, sizeof name);
    name[WEAPON_NAME - 1] = 0;
    weapon_Unlock(h);
    // Another weapon is selected first, so the item being removed is no longer the chosen one.
    if (weapon_hooks.selectWeapon)
        weapon_hooks.selectWeapon(player, 1);
    if (weapon_hooks.removeItemByName)
        weapon_hooks.removeItemByName(player, name);
}

// Common body of the nine animation logics. words[0] is the item's handle and words[1] the event;
// the return value is always 0 and the effects go through weapon_m and the item.
int32_t weapon_AnimLogic(WeaponKind k, int32_t count, intptr_t* words)
{
    if (count < 2)
        return 0;
    auto h = reinterpret_cast<MHANDLE>(words[0]);
    const int32_t c = int32_t(words[1]);
    PlayerRecord* player = weapon_Player();
    // A script may still name an item the player no longer has, so the handle is looked up in the
    // inventory before it is locked.
    if (!h || !player || !weapon_hooks.findItemByHandle || !weapon_hooks.findItemByHandle(player, h))
        return 0;
    WeaponItem* item = weapon_Lock(h);
    if (!item)
        return 0;
    if (c == WEAPON_EVENT_ACTION) {
        if (weapon_HasAction(k, weapon_m.state)) {
            int32_t shoot = weapon_hooks.shootChor ? weapon_hooks.shootChor(player) : -1;
            int32_t punch = weapon_hooks.punchChor ? weapon_hooks.punchChor(player) : -1;
            int32_t body = weapon_hooks.bodyChor ? weapon_hooks.bodyChor(player) : -1;
            // Remembers the body's chor only if it is not already an attack one. Otherwise a
            // second shot in a row would overwrite the saved pose with the shooting pose.
            if (body != shoot && body != punch)
                weapon_m.savedBodyChor = body;
            int32_t chor = (k == FIST || k == KNIFE || k == TNT) ? punch : shoot;
            Actor* a = weapon_Actor(player);
            if (a && chor >= 0)
                Actor_SetChor(a, uint32_t(chor));
            weapon_Action(k, item);
        }
        // Set even when the state has no action, so it tells that the action frame has passed, not
        // that something was fired.
        weapon_m.actionSeen = true;
    } else if (c == WEAPON_EVENT_GOTO || c == WEAPON_EVENT_END) {
        weapon_m.sequenceEnded = true;
        if ((k == TNT || k == KNIFE) && item->inv.count == 0) {
            // weapon_DropEmpty unlocks the item itself, hence the return that skips the common
            // unlock at the end.
            weapon_DropEmpty(player, h, item);
            return 0;
        }
        // Repeats if the button is still down and nothing else was asked for (-1), or if the same
        // state was asked for again.
        bool repeat = (!weapon_m.released && weapon_m.request == -1) || weapon_m.request == weapon_m.state;
        if (k == TNT)
            repeat = false;   // the dynamite never repeats
        // Only the knife's strike, state 1, may repeat; a throw in state 0 always ends.
        if (k == KNIFE)
            repeat = weapon_m.state == 1 && ((!weapon_m.released && weapon_m.request == -1) || weapon_m.request == 1);
        if (repeat) {
            // While the button is merely held, request is still -1, so the current state is
            // written there before weapon_Advance runs.
            weapon_m.request = weapon_m.state;
            weapon_Advance(h);
        } else {
            weapon_m.endAsked = true;
        }
    }
    weapon_Unlock(h);
    return 0;
}

}  // namespace

// These wrappers only bind the weapon kind, because a registered function gets just a count and
// words and cannot tell which name it was called by.
int32_t Weapon_FistHandler(int32_t n, intptr_t* w) { return weapon_Handler(FIST, n, w); }
int32_t Weapon_PistolHandler(int32_t n, intptr_t* w) { return weapon_Handler(PISTOL, n, w); }
int32_t Weapon_RifleHandler(int32_t n, intptr_t* w) { return weapon_Handler(RIFLE, n, w); }
int32_t Weapon_ShotgunHandler(int32_t n, intptr_t* w) { return weapon_Handler(SHOTGUN, n, w); }
int32_t Weapon_DBShotgunHandler(int32_t n, intptr_t* w) { return weapon_Handler(DBSHOTGUN, n, w); }
int32_t Weapon_SawedShotgunHandler(int32_t n, intptr_t* w) { return weapon_Handler(SAWED, n, w); }
int32_t Weapon_GatlingHandler(int32_t n, intptr_t* w) { return weapon_Handler(GATLING, n, w); }
int32_t Weapon_TNTHandler(int32_t n, intptr_t* w) { return weapon_Handler(TNT, n, w); }
int32_t Weapon_KnifeHandler(int32_t n, intptr_t* w) { return weapon_Handler(KNIFE, n, w); }
int32_t Weapon_FistWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(FIST, n, w); }
int32_t Weapon_PistolWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(PISTOL, n, w); }
int32_t Weapon_RifleWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(RIFLE, n, w); }
int32_t Weapon_ShotgunWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(SHOTGUN, n, w); }
int32_t Weapon_DBShotgunWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(DBSHOTGUN, n, w); }
int32_t Weapon_SawedShotgunWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(SAWED, n, w); }
int32_t Weapon_GatlingWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(GATLING, n, w); }
int32_t Weapon_TNTWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(TNT, n, w); }
int32_t Weapon_KnifeWaxLogic(int32_t n, intptr_t* w) { return weapon_AnimLogic(KNIFE, n, w); }

// Registers eighteen functions under the names in weapon_settings: all handlers in the first pass,
// all animation logics in the second.
void Weapon_RegisterHandlers(void)
{
    for (int pass = 0; pass < 2; ++pass) {
        // Both arrays are indexed by WeaponKind like weapon_settings; an entry out of place would
        // bind a name to another weapon's code.
        static const LogicFunc handlers[9] = {Weapon_FistHandler, Weapon_PistolHandler, Weapon_RifleHandler,
                                              Weapon_ShotgunHandler, Weapon_DBShotgunHandler,
                                              Weapon_SawedShotgunHandler, Weapon_GatlingHandler,
                                              Weapon_TNTHandler, Weapon_KnifeHandler};
        static const LogicFunc logics[9] = {Weapon_FistWaxLogic, Weapon_PistolWaxLogic, Weapon_RifleWaxLogic,
                                            Weapon_ShotgunWaxLogic, Weapon_DBShotgunWaxLogic,
                                            Weapon_SawedShotgunWaxLogic, Weapon_GatlingWaxLogic,
                                            Weapon_TNTWaxLogic, Weapon_KnifeWaxLogic};
        for (int i = 0; i < 9; ++i) {
            // Registration order: the handlers of the table order below, then the logics.
            static const int order[9] = {FIST, PISTOL, RIFLE, SHOTGUN, DBSHOTGUN, SAWED, GATLING, TNT, KNIFE};
            int k = order[i];
            if (pass == 0)
                CmmEng_AddFunc(weapon_settings[k].handler, handlers[k], 0);
            else
                CmmEng_AddFunc(weapon_settings[k].anim, logics[k], 0);
        }
    }
}
