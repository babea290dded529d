// The player's step: the controller channels become an intent; the immediate
// actions (items, weapons, use, lamp, map, display toggles, chat) run; then
// the body moves: turning, looking, gravity, jumping, swimming, diving, the
// jetpack, crouching, the collision-tested move, footsteps and head wave,
// stamina, damage from falls, floors, water and crushing, and the costume's
// animation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Math.h"
#include "devices/Control.h"
#include "devices/Sound.h"
#include "engine/Shade.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Elevator.h"
#include "world/Phys.h"
#include "world/Server.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"

namespace {

constexpr uint32_t kSectorWater = 0x80;
constexpr uint32_t kSectorOpenAbove = 0x1;
constexpr uint32_t kSectorNoSlide = 0x20;
constexpr uint32_t kSectorCurrentOnFloor = 0x40;
constexpr uint32_t kSectorRail = 0x10000000;
constexpr uint32_t kSectorPullRail = 0x8000000;
constexpr uint32_t kSecretUnfound = 0x10000000;   // flags2

// Per-step state kept between steps.
int32_t ctl_footPhase = 1;
Sector* ctl_stepSector;
float ctl_stepFloor;

struct Channels {
    CONTROLLER_STATE s;
    int32_t value(int c) const { return s.channel[c].value; }
    uint16_t flags(int c) const { return s.channel[c].flags; }
    bool active(int c) const { return (flags(c) & CONTROLLER_FLAG_ACTIVE) != 0; }
    bool released(int c) const { return (flags(c) & CONTROLLER_FLAG_RELEASED) != 0; }
    bool absolute(int c) const { return (flags(c) & CONTROLLER_FLAG_ABSOLUTE) != 0; }
};

float ctl_Approach(float value, float target, float step)
{
    if (value < target)
        return value + step >= target ? target : value + step;
    if (value > target)
        return value - step <= target ? target : value - step;
    return value;
}

int32_t ctl_AngleToward(int32_t value, int32_t target, int32_t step)
{
    int32_t d = Math_AngleDiff(value, target);
    if (std::abs(d) <= step)
        return target & MATH_ANGLE_MASK;
    return (value + (d > 0 ? step : -step)) & MATH_ANGLE_MASK;
}

// The signed 14-bit angle as -8192..8191.
int32_t ctl_Signed(uint16_t a)
{
    int32_t v = a & MATH_ANGLE_MASK;
    return v >= 8192 ? v - 16384 : v;
}

void ctl_SendWeapon(PlayerRecord* p, int32_t code)
{
    if (p->currentWeapon > 0 && p->currentWeapon <= PLAYER_LAST_SLOT && p->slots[p->currentWeapon])
        Player_SendItemMessage(p, p->slots[p->currentWeapon], code, 0);
}

// The item under the cursor (or the current item) becomes current.
void ctl_PickUnderCursor(PlayerRecord* p)
{
    if (p->itemCursor == 0)
        p->currentItem = 0;
    else if (player_ItemShown(p, p->itemCursor))
        p->currentItem = p->itemCursor;
    p->selectingItem = 0;
}

void ctl_ItemChoice(PlayerRecord* p, const Channels& ch)
{
    if (!ch.active(12))
        return;
    int32_t v = ch.value(12);
    if (!ch.absolute(12)) {
        if (v == 0)
            return;
        if (!p->selectingItem) {
            if (Player_CountItems(p) > 0) {
                p->selectingItem = 1;
                p->stripShown = 1;
            }
            return;
        }
        int32_t next = v < 0 ? Player_PrevItemSlot(p, p->itemCursor) : Player_NextItemSlot(p, p->itemCursor);
        if (next > 0)
            p->itemCursor = next;
        p->stripShown = 1;
        return;
    }
    if (v == -1) {
        if (!p->selectingItem) {
            if (Player_CountItems(p) > 0) {
                p->selectingItem = 1;
                p->itemCursor = p->currentItem;
                p->stripShown = 1;
            }
        } else {
            ctl_PickUnderCursor(p);
        }
    } else if (v == 0) {
        player_WeaponReset();
        p->currentWeapon = 0;
    } else if (v >= 1 && v <= PLAYER_WEAPON_SLOTS) {
        if (player_SlotIsWeapon(p, v))
            player_MakeWeaponCurrent(p, v);
    }
}

// The filter of the player's move while it looks for the actors it touches:
// every actor near the body is touched (items included, so that walking over
// a pickup takes it). The move's own blocking test swaps in the passable-actor
// filter afterwards, so items never stand in the way.
int ctl_TouchFilter(Actor*, CollideResult*) { return 2; }

// The tag game: the touch hands "it" on.
void ctl_Contact(Actor* actor, CollideResult* result, Wall*)
{
    if (!result || !result->pHitActor || player_GameClass() != 2)
        return;
    Actor* other = result->pHitActor;
    if (!(other->logicClass & LC_PLAYER))
        return;
    if (actor->logicClass & LC_IS_IT)
        Server_RequestNewIt((other->netId >> 11) & 0xFF);
    else if (other->logicClass & LC_IS_IT)
        Server_RequestNewIt((actor->netId >> 11) & 0xFF);
}

void ctl_SetChor(Actor* actor, PlayerRecord* p, int32_t which, uint32_t flag, uint32_t group)
{
    if (p->playerFlags & flag)
        return;
    p->playerFlags = (p->playerFlags & ~group) | flag;
    p->chor = p->chors[which];
    Actor_SetChor(actor, uint32_t(p->chor));
}

float ctl_FloorAt(const Sector* s, float x, float z)
{
    return Sector_FloorAt(s, x, z);
}

// Steps 4 and 5: the chat channel, the speed, the move and the item, use,
// lamp, weapon and display actions; a dead player's use revives once the
// time has come. Returns the speed percent.
int32_t ctl_Actions(Actor* actor, PlayerRecord* p, const Channels& ch, bool dead, bool killed)
{
    const PlayerHooks& hk = Player_hooks;
    ControlIntent& in = *p->pIntent;
    if (player_IsNetGame() && ch.active(28) && hk.chatLine)
        hk.chatLine(ch.value(28));

    // 5.
    int32_t speedPercent = 100;
    if (!dead) {
        if (ch.flags(23) & CONTROLLER_FLAG_UNSCALED)
            speedPercent = ch.value(23);
        if (speedPercent == 66)
            in.flags |= INTENT_SLOW;
        else if (speedPercent == 150)
            in.flags |= INTENT_FAST;
        else if (speedPercent >= 300)
            in.flags |= INTENT_VERY_FAST;
        const float S = float(speedPercent) / 100.0f;
        in.forward = float(ch.value(0)) / 5120.0f * ((ch.flags(0) & CONTROLLER_FLAG_UNSCALED) ? 1.0f : S);
        in.strafe = float(ch.value(1)) / 5120.0f * ((ch.flags(1) & CONTROLLER_FLAG_UNSCALED) ? 1.0f : S);
        if (ch.value(10) > 0) {
            in.jump = float(ch.value(10)) / 5120.0f * S;
            in.flags |= INTENT_JUMP;
        }
        if (ch.value(11) > 0)
            in.flags |= INTENT_CROUCH;

        ctl_ItemChoice(p, ch);
        if (ch.active(25)) {
            int32_t slot = p->selectingItem ? p->itemCursor : p->currentItem;
            if (slot > 0 && slot <= PLAYER_LAST_SLOT && p->slots[slot]) {
                inv_SetDropMode(1);
                Player_DropItem(p, p->slots[slot], 0, 0);
                inv_SetDropMode(0);
            }
        }
        if (ch.active(27)) {
            if (!p->selectingItem) {
                int32_t key = 0;
                if (p->currentItem > 0 && p->currentItem <= PLAYER_LAST_SLOT && p->slots[p->currentItem]) {
                    key = player_ItemUseId(p, p->currentItem);
                    Player_SendItemMessage(p, p->slots[p->currentItem], INV_MSG_USE, 0);
                }
                Player_UseObject(actor, key, PLAYER_USE_REACH);
            } else {
                ctl_PickUnderCursor(p);
            }
        }
        if (ch.active(19))
            Player_UseObject(actor, 0, PLAYER_USE_REACH);
        if (ch.active(20))
            Player_ToggleLamp(p);
        if (p->currentWeapon) {
            static const int kFire[4][3] = {{13, 106, 105}, {16, 108, 107}, {17, 110, 109}, {18, 112, 111}};
            for (const auto& f : kFire) {
                if (ch.released(f[0]))
                    ctl_SendWeapon(p, f[1]);
                if (ch.active(f[0]))
                    ctl_SendWeapon(p, f[2]);
            }
        }
        if (ch.active(21) && hk.setGameFlags)
            hk.setGameFlags(player_GameFlags() ^ PLAYER_GAMEFLAG_HUD_HIDDEN);
    } else if (killed && (p->playerFlags & PLR_ON_GROUND) && (ch.active(19) || player_revivePending)) {
        if (int32_t(player_Now() - player_reviveNotBefore) >= 0) {
            player_revivePending = 0;
            Player_Revive(p);
        } else {
            player_revivePending = 1;
        }
    }
    return speedPercent;
}

// Step 6: looking up, down and about, turning, the map and the score table.
void ctl_Look(PlayerRecord* p, const Channels& ch, int32_t speedPercent)
{
    const PlayerHooks& hk = Player_hooks;
    ControlIntent& in = *p->pIntent;
    if (ch.value(3) > 0)
        in.lookUp = float(ch.value(3)) / 8192.0f;
    else if (ch.value(3) < 0)
        in.lookDown = -float(ch.value(3)) / 8192.0f;
    else if (ch.absolute(3))
        in.flags |= INTENT_CENTER;
    if (ch.flags(8) & CONTROLLER_FLAG_UNSCALED) {
        player_absoluteLook = 1;
        int32_t acc = player_lookAccumulator + ch.value(8);
        player_lookAccumulator = acc > 32767 ? 32767 : acc < -32768 ? -32768 : acc;
    } else {
        player_absoluteLook = 0;
    }
    if (ch.flags(2) & CONTROLLER_FLAG_UNSCALED) {
        in.turn = float(ch.value(2)) / 5120.0f * 0.03125f;
        in.flags |= INTENT_TURN_ABSOLUTE;
    } else if (!ch.absolute(2)) {
        // The speed percent times the value, as a fraction of the full rate.
        in.turn = float(speedPercent) * float(ch.value(2)) / 5120.0f * 0.01f;
    }
    if (ch.value(7) == -32768)
        in.flags |= INTENT_LOOK_BACK;
    else if (ch.value(7) < 0)
        in.flags |= INTENT_LOOK_LEFT;
    else if (ch.value(7) > 0)
        in.flags |= INTENT_LOOK_RIGHT;
    if (ch.active(14) && ch.value(14) == 1) {
        int32_t preferred = Player_GetMapPreference();
        if (preferred == 0)
            player_SwitchMap(Player_GetMapMode() + 1);
        else
            player_SwitchMap(Player_GetMapMode() ? 0 : preferred);
    }
    if (ch.active(22) && hk.setGameFlags) {
        uint32_t flags = player_GameFlags();
        uint32_t mode = ((flags & PLAYER_GAMEFLAG_SCORES) >> 9) + 1;
        if (mode > 2)
            mode = 0;
        hk.setGameFlags((flags & ~PLAYER_GAMEFLAG_SCORES) | (mode << 9));
        if (hk.invalidateScreen)
            hk.invalidateScreen();
    }
}

// A secret sector found, and the lamp burning its fuel once a second.
void ctl_SecretAndFuel(PlayerRecord* p, Sector* A, float dt)
{
    if (A->flags2 & kSecretUnfound) {
        A->flags2 &= ~kSecretUnfound;
        player_AddLevelStat(8, 1);
        player_ShowMessage(19);
    }
    if (!Player_GetInfiniteFuel()) {
        player_lampFuelTimer += dt;
        if (player_lampFuelTimer >= 1.0f) {
            if (p->playerFlags & PLR_LAMP_ON) {
                int32_t slot = Player_FindItemOfClass(p, INV_CLASS_FUEL, 1);
                bool out = slot == 0;
                if (slot) {
                    int32_t count = Player_GetItemCount(p, slot) - 1;
                    Player_SetItemCount(p, slot, count);
                    if (count <= 0) {
                        Player_RemoveSlot(p, slot);
                        out = true;
                    }
                }
                if (out)
                    player_LampOut(p, false);
            }
            player_lampFuelTimer = 0.0f;
        }
    }
}

// Where the body is in water: a closed pool (a water sector with nothing
// stacked) or a water volume (an air sector stacked on a water sector).
struct CtlWater {
    Sector* F;         // the sector whose floor holds the body
    Sector* C;         // the sector whose ceiling bounds it
    Sector* medium;
    bool inWater, swimming, volume, headUnder;
    float surface;
};

// The water the body is in, the head under water (lamp out, the drowning
// time in hit, bubbles) and the splashes of the feet.
CtlWater ctl_Water(Actor* actor, PlayerRecord* p, Sector* A, const float pos[3], float E, bool dead, float dt,
                   PlayerHit* hit)
{
    const PlayerHooks& hk = Player_hooks;
    CtlWater w{A, A, A, false, false, false, false, 0.0f};
    Sector*& F = w.F;
    Sector*& C = w.C;
    Sector*& medium = w.medium;
    bool& inWater = w.inWater;
    bool& swimming = w.swimming;
    bool& volume = w.volume;
    float& surface = w.surface;
    bool& headUnder = w.headUnder;
    if (!A->vadjoin) {
        if (A->flags1 & kSectorWater) {
            inWater = swimming = headUnder = true;
            surface = Sector_CeilingAt(A, pos[0], pos[2]);
        }
    } else {
        volume = inWater = true;
        Sector* water = (A->flags1 & kSectorWater) ? A : A->vadjoin;
        Sector* air = (A->flags1 & kSectorWater) ? A->vadjoin : A;
        F = water;
        C = air;
        surface = (A == air) ? Sector_FloorAt(A, pos[0], pos[2]) : Sector_CeilingAt(A, pos[0], pos[2]);
        swimming = surface - pos[1] > 0.75f * E;
        medium = swimming ? water : air;
        if (pos[1] + E >= surface) {
            if (p->underwaterTime > 15.0f)
                player_PlaySound(p, PSND_GASP);
            p->playerFlags &= ~uint32_t(PLR_HEAD_UNDER_WATER);
            p->underwaterTime = 0.0f;
        } else {
            headUnder = true;
        }
    }
    if (!A->vadjoin && !(A->flags1 & kSectorWater))
        p->playerFlags &= ~uint32_t(PLR_HEAD_UNDER_WATER);
    if (headUnder) {
        if (p->playerFlags & PLR_LAMP_ON)
            player_LampOut(p, true);
        p->playerFlags |= PLR_HEAD_UNDER_WATER;
        if (!dead) {
            p->underwaterTime += dt;
            hit->underwaterTime = p->underwaterTime;
        }
        uint32_t r = Math_Random();
        int32_t bubbles = (r & 127) == 0 ? 2 : (r & 31) == 0 ? 1 : 0;
        if (bubbles && hk.bubbles) {
            float s, c;
            Math_SinCos(actor->yaw, &s, &c);
            float at[3] = {pos[0] + 2.0f * s, pos[1] + E, pos[2] + 2.0f * c};
            hk.bubbles(A, at, bubbles);
        }
    }
    if (inWater) {
        bool feetIn = surface > pos[1];
        if (feetIn && !(p->playerFlags & PLR_FEET_IN_WATER)) {
            player_PlaySound(p, PSND_SPLASH);
            p->playerFlags |= PLR_FEET_IN_WATER;
        } else if (!feetIn && (p->playerFlags & PLR_FEET_IN_WATER)) {
            player_PlaySound(p, PSND_SPLASH);
            p->playerFlags &= ~uint32_t(PLR_FEET_IN_WATER);
        }
    } else if (p->playerFlags & PLR_FEET_IN_WATER) {
        player_PlaySound(p, PSND_SPLASH);
        p->playerFlags &= ~uint32_t(PLR_FEET_IN_WATER);
    }
    return w;
}

// What the steps of one player step share: the controls read, the body and
// where it is, the rates of the move, the floor and ceiling about it, and
// what the move has done so far.
struct CtlStep {
    Actor* actor;
    PlayerRecord* p;
    uint32_t cheats;
    bool dead, killed;
    float dt;
    Channels ch;
    int32_t speedPercent;
    // The body and where it is.
    bool flight, scope, mineCar, crouching;
    Sector* A;
    float pos[3], vel[3];
    float feetAtStart;
    PlayerHit hit;
    float Hs, Hh, Hc, E, R;
    int32_t mode;
    CtlWater water;
    // The rates of the move.
    PhysicsParams T;
    float forward, strafe, look;
    bool wantCrouch, wantJump, fast, slow, veryFast, absTurn;
    float M;
    float accel[3], decel[3];
    float sinYaw, cosYaw;
    int32_t slopeAngle;
    float cS;
    const Slope* floorSlope;
    float V, Vmax, J, step;
    float eyeSpeed, headRate, lookBackRate, returnRate, pitchRate, autoPitchRate, bodyYawRate;
    // The floor and ceiling, the footing and the sector current.
    float floorSpeed, floor, realFloor, ceiling, room, highestEye;
    bool lowCeiling, onGround, standing;
    float lookInput;
    float current[3];
    float speedBefore;
    // What the move has done.
    float impact, jumpedValue;
    float from[3];
};

// Step 1: a player without health is killed on the first step on the ground.
void ctl_Death(CtlStep& s)
{
    PlayerRecord* p = s.p;
    const bool invincible = (s.cheats & PLAYER_CHEAT_INVINCIBLE) != 0;
    s.dead = p->health <= 0.0f && !invincible;
    if (s.dead) {
        if (!player_wasDead && (p->playerFlags & PLR_ON_GROUND)) {
            Player_Kill(p);
            player_wasDead = 1;
        }
    } else {
        player_wasDead = 0;
    }
    s.killed = s.dead && player_wasDead;
}

// Step 3: the intent starts afresh and the controller's channels are read.
void ctl_ReadControls(CtlStep& s)
{
    *s.p->pIntent = ControlIntent{};
    Control_InitState(&s.ch.s);
    Control_GetState(&s.ch.s);
}

// Step 7: the body and where it is: flight, the scope, the mine car (left
// off its rail), the secret and the lamp's fuel, the heights and radius
// (a dead body lies crouched), the physics mode and the water.
void ctl_Body(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    s.flight = (Services_debugFlags & PLAYER_DEBUG_FLIGHT) != 0;
    s.scope = (player_GameFlags() & PLAYER_GAMEFLAG_SCOPE) != 0;
    s.A = actor->pSector;
    for (int i = 0; i < 3; ++i) {
        s.pos[i] = actor->pos[i];
        s.vel[i] = actor->vel[i];
    }
    s.feetAtStart = s.pos[1];
    s.hit = PlayerHit{};

    ctl_SecretAndFuel(p, s.A, s.dt);
    if (s.flight || ((p->playerFlags & PLR_IN_MINECAR) && !(s.A->flags1 & kSectorRail)))
        p->playerFlags &= ~uint32_t(PLR_IN_MINECAR);
    s.mineCar = (p->playerFlags & PLR_IN_MINECAR) != 0;

    s.Hs = p->bodyHeight;
    s.Hh = p->headHeight;
    s.Hc = p->crouchHeight;
    s.E = actor->eyeHeight;
    s.R = std::fabs(actor->radius);
    if (s.mineCar)
        s.R = 2.9f;
    s.crouching = (p->pIntent->flags & INTENT_CROUCH) != 0;
    if (s.dead) {
        s.Hc = 1.0f;
        s.crouching = true;
    }
    if (s.flight)
        s.Hs = s.Hh = s.Hc = s.E = s.R = 0.2f;
    s.mode = s.flight ? PHYSICS_MODE_FREE : s.mineCar ? PHYSICS_MODE_SPECIAL : PHYSICS_MODE_NORMAL;

    s.water = ctl_Water(actor, p, s.A, s.pos, s.E, s.dead, s.dt, &s.hit);
}

// Step 8, the intent: the tuning of the medium, the wanted move (none for
// the dead; no crouch or jump while slot 9 holds the body; no jump at the
// very fast speed unless allowed), and the accelerations scaled by stamina
// and the floor's friction.
void ctl_Intent(CtlStep& s)
{
    PlayerRecord* p = s.p;
    const ControlIntent& in = *p->pIntent;
    const bool dead = s.dead;
    Player_GetTuning(p, s.water.swimming ? 1 : 0, &s.T);
    const PhysicsParams& T = s.T;
    const bool slot9Blocked = p->currentWeapon == 9 && !Player_GetSlot9Movement();
    s.forward = dead ? 0.0f : in.forward;
    s.strafe = dead ? 0.0f : in.strafe;
    if (s.forward == 0.0f)
        p->pitchReturnTimer = 0.0f;
    s.look = in.lookUp - in.lookDown;
    s.wantCrouch = !dead && (in.flags & INTENT_CROUCH);
    s.wantJump = !dead && (in.flags & INTENT_JUMP);
    if (slot9Blocked)
        s.wantCrouch = s.wantJump = false;
    if (s.wantJump && (in.flags & INTENT_VERY_FAST) && !Player_GetFastJump())
        s.wantJump = false;
    s.fast = !dead && (in.flags & INTENT_FAST);
    s.slow = !dead && (in.flags & INTENT_SLOW);
    s.veryFast = !dead && (in.flags & INTENT_VERY_FAST);
    if (!dead)
        s.crouching = s.wantCrouch;
    s.M = (s.mineCar || s.flight || (s.cheats & (PLAYER_CHEAT_INVINCIBLE | PLAYER_CHEAT_NOHURT)))
              ? 1.0f
              : p->stamina * 0.01f;
    for (int i = 0; i < 3; ++i) {
        s.accel[i] = std::fmax(T.accel[i], T.accel[i] * s.M);
        s.decel[i] = T.decel[i];
    }
    if (slot9Blocked)
        s.accel[0] = s.accel[1] = s.accel[2] = 0.0f;
    Physics_ScaleByFriction(s.accel, s.water.F, s.mode);
    Physics_ScaleByFriction(s.decel, s.water.F, s.mode);
}

// Step 8, the rates: the floor's slope along the heading, the top speed
// (halved crouching), the jump, the step height (a rising jump steps up to
// its peak) and the rates of the eye, head and body.
void ctl_Rates(CtlStep& s)
{
    const Actor* actor = s.actor;
    const PlayerRecord* p = s.p;
    const ControlIntent& in = *p->pIntent;
    const PhysicsParams& T = s.T;
    const Sector* F = s.water.F;
    Math_SinCos(actor->yaw, &s.sinYaw, &s.cosYaw);
    s.slopeAngle = 0;
    s.cS = 1.0f;
    s.floorSlope = (F->flags1 & SECTOR_F1_FLOOR_SLOPE) ? F->floorSlope : nullptr;
    if (s.floorSlope && !s.flight && !(s.water.inWater && s.water.surface <= s.pos[1] + s.E)) {
        s.slopeAngle = Physics_SlopeAngleAt(s.floorSlope, s.sinYaw, s.cosYaw);
        s.cS = Math_Cos(s.slopeAngle);
    }
    const float m = std::fmax(std::fabs(s.forward), std::fabs(s.strafe));
    const float M = s.M;
    const float V = T.maxVel * s.cS;
    s.V = V;
    s.Vmax = V * (1.0f + (m - 1.0f) * M);
    if (s.Vmax > 1.5f * V)
        s.Vmax = 1.5f * V;
    if (s.crouching)
        s.Vmax *= 0.5f;
    s.J = T.jumpVel * (1.0f + (in.jump - 1.0f) * M);
    s.step = s.flight ? -1.0f : T.stepHeight;
    if ((p->playerFlags & PLR_JUMPING) && s.vel[1] >= 0.0f && p->jumpPeak - s.pos[1] > s.step)
        s.step = p->jumpPeak - s.pos[1];
    const float speedFactor = (s.fast ? 1.5f : 1.0f) * (s.slow ? 0.25f : 1.0f);
    s.eyeSpeed = T.stepSpeed * (s.veryFast ? 6.0f : 1.0f) * speedFactor;
    s.headRate = T.headYawRate * speedFactor;
    s.lookBackRate = T.headYawLookBackRate * speedFactor;
    s.returnRate = T.headYawReturnRate * speedFactor;
    s.pitchRate = T.pitchRate * speedFactor * (!s.mineCar && s.scope ? 0.1f : 1.0f);
    s.autoPitchRate = s.mineCar ? 140.0f : 0.5f * T.pitchRate * speedFactor;
    s.absTurn = (in.flags & INTENT_TURN_ABSOLUTE) != 0;
    s.bodyYawRate = T.bodyYawRate * (s.scope && !(s.absTurn && player_absoluteLook) ? 0.1f : 1.0f);
}

// Step 8, the footing: the floor under the body (held at the last floor
// when it drops by less than a step and does not move), the ceiling, the
// room between, and whether the body is on the ground and stands.
void ctl_Footing(CtlStep& s)
{
    const Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    const float* pos = s.pos;
    s.floorSpeed = Elevator_GetFloorSpeed(s.water.F);
    s.floor = ctl_FloorAt(s.water.F, pos[0], pos[2]);
    s.realFloor = s.floor;
    if (s.floorSpeed == 0.0f && s.floor < actor->lastFloor && actor->lastFloor - s.floor < s.T.stepHeight + 0.001f)
        s.floor = actor->lastFloor;
    s.ceiling = Sector_CeilingAt(s.water.C, pos[0], pos[2]);
    s.room = s.ceiling - s.floor;
    s.lowCeiling = s.room < s.Hs;
    s.highestEye = std::fmin(s.ceiling - s.Hh - s.floor, s.Hs - s.Hh);
    if (!s.flight && pos[1] <= s.floor) {
        p->playerFlags |= PLR_ON_GROUND;
        p->playerFlags &= ~uint32_t(PLR_JUMPING);
    }
    if (!s.flight && pos[1] - s.floor > s.step && s.step >= 0.0f)
        p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
    s.onGround = s.flight || (p->playerFlags & PLR_ON_GROUND);
    s.standing = s.onGround && s.floor - s.realFloor < s.T.stepHeight;
}

// Step 8, the hurting floors and sectors; on the training level a burning
// floor under the feet makes the player look down.
void ctl_HurtingFloor(CtlStep& s)
{
    PlayerHit& hit = s.hit;
    if (!s.flight) {
        uint32_t mf = s.water.medium->flags1;
        if (mf & 0x100000)
            hit.floorLevel = 4;
        else if (mf & 0x80000)
            hit.floorLevel = 2;
        else if (mf & 0x40000)
            hit.floorLevel = 1;
        else if (s.standing && s.pos[1] <= s.floor + 0.01f) {
            uint32_t ff = s.water.F->flags1;
            hit.floorLevel = (ff & 0x800000) ? 4 : (ff & 0x400000) ? 2 : (ff & 0x200000) ? 1 : 0;
        }
    }
    s.lookInput = s.look;
    if (player_trainingLevel && s.standing && hit.floorLevel == 4)
        s.lookInput = -1.0f;
}

// Step 8, the sector current: taken out of the velocity now and added back
// after the speed limit; above the top speed the push along the way the body
// already goes is dropped.
void ctl_TakeOutCurrent(CtlStep& s)
{
    const Sector* medium = s.water.medium;
    float* vel = s.vel;
    for (float& c : s.current)
        c = 0.0f;
    if (medium->velocity && (!(medium->flags1 & kSectorCurrentOnFloor) || s.standing)) {
        for (int i = 0; i < 3; ++i)
            s.current[i] = medium->velocity[i];
        for (int i = 0; i < 3; ++i)
            vel[i] -= s.current[i];
    }
    s.speedBefore = Math_Distance2D(vel[0], vel[2]);
    if (s.speedBefore > s.Vmax) {
        float along = vel[0] * s.sinYaw + vel[2] * s.cosYaw;
        float side = vel[0] * s.cosYaw - vel[2] * s.sinYaw;
        if (s.strafe == 0.0f && s.forward * along > 0.0f)
            s.forward = 0.0f;
        else if (s.forward == 0.0f && s.strafe * side > 0.0f)
            s.strafe = 0.0f;
    }
}

// Step 9, turning: the body by the turn channel and the head left, right,
// back or returning; in a mine car the body follows the rail's marked wall
// and the turn channel turns the head.
void ctl_Turn(CtlStep& s)
{
    Actor* actor = s.actor;
    const ControlIntent& in = *s.p->pIntent;
    const float dt = s.dt;
    if (!s.mineCar) {
        float turnStep = in.turn * s.bodyYawRate * (s.absTurn ? 1.0f : dt) * PLAYER_K;
        actor->yaw = uint16_t((actor->yaw + Math_FloatToInt(turnStep)) & MATH_ANGLE_MASK);
        int32_t eyeYaw = ctl_Signed(actor->eyeYaw);
        if (in.flags & INTENT_LOOK_RIGHT) {
            if (eyeYaw < 0x1000)
                eyeYaw = std::min(0x1000, eyeYaw + Math_FloatToInt(s.headRate * dt * PLAYER_K));
        } else if (in.flags & INTENT_LOOK_LEFT) {
            if (eyeYaw > -0x1000)
                eyeYaw = std::max(-0x1000, eyeYaw - Math_FloatToInt(s.headRate * dt * PLAYER_K));
        } else if (in.flags & INTENT_LOOK_BACK) {
            if (eyeYaw < 0x2000)
                eyeYaw = std::min(0x2000, eyeYaw + Math_FloatToInt(s.lookBackRate * dt * PLAYER_K));
        } else {
            int32_t stepYaw = Math_FloatToInt(s.returnRate * dt * PLAYER_K);
            eyeYaw = eyeYaw > 0 ? std::max(0, eyeYaw - stepYaw) : std::min(0, eyeYaw + stepYaw);
        }
        actor->eyeYaw = uint16_t(eyeYaw & MATH_ANGLE_MASK);
    } else {
        if (Wall* marked = Sector_FindMarkedWall(s.A)) {
            int32_t target = marked->angle;
            if (std::abs(int32_t(Math_AngleDiff(actor->yaw, target))) >= 0x1000)
                target = (target + 0x2000) & MATH_ANGLE_MASK;
            actor->yaw = uint16_t(ctl_AngleToward(actor->yaw, target, Math_FloatToInt(dt * 220.0f * PLAYER_K)));
        }
        actor->eyeYaw = uint16_t(
            (actor->eyeYaw + Math_FloatToInt(s.bodyYawRate * 2.0f * in.turn * dt * PLAYER_K)) & MATH_ANGLE_MASK);
    }
    s.p->bodyYaw = actor->yaw;
}

// Step 9, looking up and down: the automatic pitch toward the slope under
// the feet (or level), the look channels (relative or absolute), the mine
// car's return to level; the pitch stays within its limits.
void ctl_Pitch(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    const ControlIntent& in = *p->pIntent;
    const float dt = s.dt;
    int32_t pitch = ctl_Signed(actor->pitch);
    int32_t absolutePitch = Math_FloatToInt(float(player_lookAccumulator) * 0.069427490234375f * PLAYER_K);
    bool lookAny = s.lookInput != 0.0f;
    if (lookAny || (player_absoluteLook && absolutePitch != pitch))
        player_autoPitchActive = 0;
    if (in.flags & INTENT_CENTER)
        player_autoPitchActive = 1;
    int32_t slopePitch = s.onGround && s.floorSlope ? s.slopeAngle : 0;
    if ((player_autoPitchActive && s.onGround) || (in.flags & INTENT_CENTER)) {
        pitch = ctl_AngleToward(pitch & MATH_ANGLE_MASK, slopePitch & MATH_ANGLE_MASK,
                                Math_FloatToInt(s.autoPitchRate * dt * PLAYER_K));
        pitch = ctl_Signed(uint16_t(pitch));
        if (pitch == ctl_Signed(uint16_t(slopePitch & MATH_ANGLE_MASK)) && !Player_GetAutoPitch())
            player_autoPitchActive = 0;
    } else if (lookAny) {
        if (player_absoluteLook)
            pitch = Math_FloatToInt(s.pitchRate * s.lookInput * dt * PLAYER_K) + absolutePitch;
        else
            pitch += Math_FloatToInt(s.pitchRate * s.lookInput * dt * PLAYER_K);
        if (s.mineCar)
            p->pitchReturnTimer = 0.0f;
    } else if (player_absoluteLook) {
        pitch = absolutePitch;
    } else if (s.mineCar && !s.scope && !s.water.headUnder && Player_GetMovePitchReturn()) {
        p->pitchReturnTimer += dt;
        if (p->pitchReturnTimer > 0.5f) {
            player_autoPitchActive = 1;
            p->pitchReturnTimer = 0.0f;
        }
    }
    if (pitch > 0x8E3)
        pitch = 0x8E3;
    if (pitch < -0x8E3)
        pitch = -0x8E3;
    actor->pitch = uint16_t(pitch & MATH_ANGLE_MASK);
    player_lookAccumulator = Math_FloatToIntRound(float(pitch) / PLAYER_K * 14.403517f);
}

// Step 10, the jetpack's thrust against gravity (by the speed keys) and its
// sound, started once and then moved with the body.
void ctl_Jetpack(CtlStep& s)
{
    const Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    float* pos = s.pos;
    float* vel = s.vel;
    const float dt = s.dt;
    float g = s.A->gravity;
    float a = -0.5f * g, param = 30.0f;
    if (s.slow)
        a = 10.0f * Math_Cos(int32_t((player_Now() * 30u) & MATH_ANGLE_MASK)), param = 10.0f;
    else if (s.fast)
        a = -0.75f * g, param = 50.0f;
    else if (s.veryFast)
        a = -3.0f * g, param = 100.0f;
    vel[1] += a * dt;
    pos[1] += vel[1] * dt;
    if (vel[1] > 0.0f) {
        p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
        s.onGround = false;
    }
    void* jet = p->pSounds ? p->pSounds[PSND_JETPACK].sound : nullptr;
    if (jet && !player_jetpackInstance) {
        int32_t id = Sound_CreateInstance(static_cast<DigiSound*>(jet));
        if (id) {
            Sound_SetInstPosition(id, actor->pos[0], actor->pos[1], actor->pos[2]);
            Sound_SetInstParamValue(id, 1, param);
            Sound_SetInstFlags(id, Sound_GetInstFlags(id) | 1);
            Sound_PlayInstance(id);
            player_jetpackInstance = reinterpret_cast<void*>(intptr_t(id));
        }
    } else if (player_jetpackInstance) {
        int32_t id = int32_t(reinterpret_cast<intptr_t>(player_jetpackInstance));
        Sound_SetInstParamValue(id, 1, param);
        Sound_SetInstPosition(id, actor->pos[0], actor->pos[1], actor->pos[2]);
    }
}

// Step 10, on the ground without a fall, a stroke or thrust: a body above
// the floor settles onto it (the eye keeps its height), a sinking body
// slows down and crouches, or the wanted jump starts.
void ctl_SettleOrJump(CtlStep& s)
{
    PlayerRecord* p = s.p;
    float* pos = s.pos;
    float* vel = s.vel;
    const float dt = s.dt;
    const float floor = s.floor;
    if (s.feetAtStart > floor && vel[1] == 0.0f && !s.wantJump) {
        float drop = pos[1] - floor;
        pos[1] = floor;
        p->playerFlags |= PLR_ON_GROUND;
        p->playerFlags &= ~uint32_t(PLR_JUMPING);
        s.onGround = true;
        if (!s.mineCar)
            s.E += drop;
    } else if (s.onGround && vel[1] < 0.0f) {
        vel[1] += s.decel[1] > 0.0f ? s.decel[1] * dt : -vel[1];
        if (vel[1] > 0.0f)
            vel[1] = 0.0f;
        s.E += vel[1] * dt;
        if (s.E <= s.Hc) {
            s.E = s.Hc;
            vel[1] = 0.0f;
        }
    } else if (s.wantJump && vel[1] == 0.0f && s.onGround) {
        const float J = s.J;
        vel[1] = J + s.floorSpeed;
        pos[1] += vel[1] * dt;
        p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
        p->playerFlags |= PLR_JUMPING;
        s.onGround = false;
        float g = s.A->gravity < 0.0f ? -s.A->gravity : 60.0f;
        p->jumpPeak = J * J * 0.5f / g + pos[1];
        if (!s.water.headUnder)
            player_PlaySound(p, PSND_JUMP);
        s.jumpedValue = p->pIntent->jump;
    }
}

// Step 10, vertical motion: a swimming stroke, the jetpack, diving, gravity,
// settling, slowing and jumping, and the eye easing to its height; in flight
// the jump and crouch keys move the body straight up and down.
void ctl_Vertical(CtlStep& s)
{
    PlayerRecord* p = s.p;
    float* pos = s.pos;
    float* vel = s.vel;
    const float dt = s.dt;
    const CtlWater& w = s.water;
    s.impact = 0.0f;
    s.jumpedValue = 0.0f;
    if (s.flight) {
        if (s.wantJump)
            pos[1] += s.eyeSpeed * dt;
        if (s.wantCrouch)
            pos[1] -= s.eyeSpeed * dt;
        vel[1] = 0.0f;
        return;
    }
    bool stroke = false;
    if (w.inWater && s.wantJump && w.swimming && (vel[1] < -0.2f || (!w.headUnder && vel[1] < 0.0f))) {
        stroke = true;
        if (w.headUnder)
            vel[1] += s.J;
        else
            vel[1] = s.J / 3.0f;
        pos[1] += vel[1] * dt;
        s.onGround = false;
        p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
    }
    bool fell = false;
    bool jetThrust = false;
    if (!stroke && Player_GetJetpack() && s.wantJump) {
        jetThrust = true;
        ctl_Jetpack(s);
    } else if (!stroke && w.inWater && s.wantCrouch && w.swimming && !s.onGround && pos[1] - s.floor > 2.0f &&
               vel[1] > -3.0f) {
        vel[1] -= s.T.jumpVel;
        pos[1] += vel[1] * dt;
    } else if (!stroke) {
        const Sector* gs = w.medium;
        bool resting = s.onGround && vel[1] <= 0.0f && gs->gravity <= 0.0f;
        if (!resting) {
            fell = Physics_ApplyGravity(gs, pos, &vel[1], s.step, s.floor) != 0 && pos[1] > s.floor;
            if (fell) {
                p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
                s.onGround = false;
            }
        }
    }
    if (!jetThrust)
        player_StopJetpack();
    if (!fell && !stroke && !jetThrust)
        ctl_SettleOrJump(s);
    if (vel[1] == 0.0f) {
        float target = s.crouching ? s.Hc : s.highestEye - 0.01f;
        s.E = ctl_Approach(s.E, target, s.eyeSpeed * dt);
    }
}

// Step 11, the push: on the ground by the move (with the pitch's return
// while walking), in a mine car up a pulling rail, in the air or water by
// the off-ground ability (a swimmer along the pitch); then slowing down,
// the speed limit and the current added back.
void ctl_Push(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    const PlayerHooks& hk = Player_hooks;
    const ControlIntent& in = *p->pIntent;
    float* pos = s.pos;
    float* vel = s.vel;
    const float dt = s.dt;
    const CtlWater& w = s.water;
    const float forward = s.forward, strafe = s.strafe;
    float pushSide = 0.0f, pushForward = 0.0f;
    if (s.onGround && !w.headUnder && !s.mineCar) {
        pushSide = strafe * s.accel[0];
        pushForward = forward * s.accel[2];
        if (forward != 0.0f) {
            if (Player_GetMovePitchReturn() && !(in.flags & INTENT_CENTER) && !s.scope) {
                p->pitchReturnTimer += dt;
                if (p->pitchReturnTimer > 0.5f) {
                    player_autoPitchActive = 1;
                    p->pitchReturnTimer = 0.0f;
                }
            }
        } else {
            p->pitchReturnTimer = 0.0f;
        }
    } else if (s.mineCar && s.onGround) {
        if (s.floorSlope && (w.F->flags1 & kSectorPullRail) && Physics_ClimbSlope(s.floorSlope, vel, actor->yaw)) {
            if (hk.mineCarPull)
                hk.mineCarPull(p->pMineCar, pos);
        } else if (hk.mineCarStopPull) {
            hk.mineCarStopPull(p->pMineCar);
        }
    } else if (!s.mineCar) {
        pushSide = strafe * s.accel[0] * s.T.offGroundAbility;
        if (w.swimming) {
            float a = forward * s.accel[2];
            int32_t pitch = actor->pitch;
            pushForward = a * Math_Cos(pitch);
            vel[1] += a * Math_Sin(pitch + 455) * dt;
            if (s.onGround) {
                pos[1] += vel[1] * dt;
                s.onGround = false;
                p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
            }
        } else {
            pushForward = forward * s.accel[2] * s.T.offGroundAbility;
        }
    }
    vel[0] += (pushForward * s.sinYaw + pushSide * s.cosYaw) * dt;
    vel[2] += (pushForward * s.cosYaw - pushSide * s.sinYaw) * dt;
    if (s.flight) {
        if (forward == 0.0f && strafe == 0.0f)
            vel[0] = vel[2] = 0.0f;
    } else if (s.onGround || w.swimming || (w.medium->velocity && !(w.medium->flags1 & kSectorCurrentOnFloor))) {
        // On land slowing down acts on the horizontal by the rates; in water
        // the drag takes a share of every component.
        float rates[3] = {s.decel[0], 0.0f, s.decel[2]};
        Physics_Accelerate(nullptr, vel, rates, w.swimming ? PHYSICS_MODE_FREE : PHYSICS_MODE_NORMAL);
    }
    if (!s.mineCar) {
        float speed = Math_Distance2D(vel[0], vel[2]);
        if (speed > s.Vmax && speed > s.speedBefore) {
            float limit = std::fmax(s.Vmax, s.speedBefore);
            vel[0] *= limit / speed;
            vel[2] *= limit / speed;
        }
    }
    for (int i = 0; i < 3; ++i)
        vel[i] += s.current[i];
    p->slopeSpeed = s.floorSlope ? Math_Tan(s.slopeAngle) * Math_Distance2D(vel[0], vel[2]) : 0.0f;
}

// Step 11, the ceiling and the floor: the head bounces off a ceiling (with
// its sound and impact), a body below the floor lands on it (the landing's
// sound and impact; the eye gives way), a room too low squeezes the body, and
// a sliding slope pulls it down.
void ctl_CeilingAndFloor(CtlStep& s)
{
    PlayerRecord* p = s.p;
    float* pos = s.pos;
    float* vel = s.vel;
    const CtlWater& w = s.water;
    Sector* C = w.C;
    const float Hh = s.Hh, Hc = s.Hc, floor = s.floor, ceiling = s.ceiling, room = s.room, V = s.V;
    float& E = s.E;
    if (E < Hc)
        E = Hc;
    if (!s.flight && !(C->flags1 & kSectorOpenAbove) && pos[1] + Hh + E > ceiling) {
        if (Hh + E < room && !w.headUnder && std::fabs(vel[1]) > 1.8f * V)
            player_PlaySound(p, PSND_HITHEAD);
        s.impact += Physics_ReflectOffCeiling(C, vel, s.mode);
        pos[1] = ceiling - (Hh + E);
    }
    if (pos[1] < floor || (!s.flight && pos[1] + E < floor)) {
        if (!(p->playerFlags & PLR_ON_GROUND)) {
            s.impact += std::fabs(vel[1]);
            p->playerFlags |= PLR_ON_GROUND;
            p->playerFlags &= ~uint32_t(PLR_JUMPING);
            if (!s.flight) {
                if (std::fabs(vel[1]) > 1.8f * V)
                    player_PlaySound(p, PSND_LAND);
                else if (std::fabs(vel[1]) > 0.2f * V && !w.inWater)
                    player_PlaySound(p, PSND_LANDLT);
            }
        }
        if (vel[1] > 0.0f)
            vel[1] = 0.0f;
        float pushed = floor - pos[1];
        pos[1] = floor;
        if (!s.flight && !s.mineCar) {
            E -= pushed;
            if (E < Hc)
                E = Hc;
        }
        if (room < Hh + E) {
            if (E > room * 0.5f)
                E = room * 0.5f;
        }
    }
    if (!s.flight && !(C->flags1 & kSectorOpenAbove) && room < Hh + Hc) {
        s.hit.neededHeight = Hh + Hc;
        s.hit.availableHeight = room > 0.0f ? room : 0.0f;
    }
    if (s.floorSlope && pos[1] <= floor && !(w.F->flags1 & kSectorNoSlide) && !s.flight)
        Physics_ApplySlopeFriction(s.floorSlope, vel, s.Vmax, s.mode);
}

// Step 12, the move: the body's height in the room, the collision-tested
// move (touching what it meets unless dead), the last floor, and the change
// between a pool's air and water by where the eye is.
void ctl_Move(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    float* pos = s.pos;
    float* vel = s.vel;
    const float dt = s.dt;
    const CtlWater& w = s.water;
    const float E = s.E;
    float height = s.Hh + E;
    if (height > s.room && s.room > 0.0f && !s.flight)
        height = s.room;
    actor->height = height;
    actor->eyeHeight = E;
    actor->pos[1] = pos[1];
    float* from = s.from;
    from[0] = pos[0];
    from[1] = pos[1];
    from[2] = pos[2];
    float to[3] = {pos[0] + vel[0] * dt, pos[1], pos[2] + vel[2] * dt};
    float moveStep = s.step < 0.0f ? 0.0f : s.step;
    if (s.mineCar || (w.inWater && s.wantJump && w.surface > pos[1] && w.surface < pos[1] + E))
        moveStep *= 2.0f;
    if (s.crouching && moveStep > height)
        moveStep = height;
    PhysicsMove move;
    Physics_InitMove(&move);
    move.sector = s.A;
    move.oldPos = from;
    move.newPos = to;
    move.velocity = vel;
    move.height = height;
    move.radius = s.R;
    move.stepHeight = moveStep;
    move.mode = s.mode;
    move.callback = ctl_Contact;
    move.touch = s.dead ? 0u : 1u;
    move.collide.actorFilter = ctl_TouchFilter;
    Sector* reached = Physics_MoveWithCollision(actor, &move);
    if (move.collide.highFloor > -COLLIDE_FAR)
        actor->lastFloor = move.collide.highFloor;
    if (reached && actor->pSector) {
        Sector* S = actor->pSector;
        if (S->vadjoin) {
            Sector* water = (S->flags1 & kSectorWater) ? S : S->vadjoin;
            Sector* air = (S->flags1 & kSectorWater) ? S->vadjoin : S;
            float level = (S == air) ? Sector_FloorAt(S, actor->pos[0], actor->pos[2])
                                     : Sector_CeilingAt(S, actor->pos[0], actor->pos[2]);
            float eye = pos[1] + E;
            if (eye == level)
                eye -= 0.001f;
            if (eye < level && S == air) {
                Actor_SetSector(actor, water);
                p->underwaterTime = 0.0f;
            } else if (eye > level && S == water) {
                Actor_SetSector(actor, air);
            }
        }
        if (s.mineCar && s.onGround)
            pos[1] = Sector_FloorAt(actor->pSector, actor->pos[0], actor->pos[2]);
    }
}

// Step 13, footsteps: the stride counted over the ground moved while
// standing (a new floor starts a new stride), a footstep at each stride.
void ctl_Footsteps(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    const PlayerHooks& hk = Player_hooks;
    if (!s.standing)
        return;
    float moved = Math_Distance2D(actor->pos[0] - s.from[0], actor->pos[2] - s.from[2]);
    Sector* floorSector = s.water.F;
    float floorNow = s.realFloor;
    if ((floorSector != ctl_stepSector || floorNow != ctl_stepFloor) && player_stepCounter > p->strideLength * 0.25f)
        player_stepCounter = p->strideLength;
    ctl_stepSector = floorSector;
    ctl_stepFloor = floorNow;
    if (moved > 0.0f) {
        player_stepCounter += moved;
    } else {
        player_stepCounter = p->strideLength * 0.5f;
        ctl_footPhase = 1;
    }
    while (p->strideLength > 0.0f && player_stepCounter >= p->strideLength) {
        player_stepCounter -= p->strideLength;
        ctl_footPhase ^= 1;
        if (hk.playFootstep)
            hk.playFootstep(floorSector, actor, p->footVolume);
    }
}

// Step 13, the head wave: the view bobs and the weapon sways with the
// stride, by the speed; none in a pool's water volume.
void ctl_HeadWave(CtlStep& s)
{
    PlayerRecord* p = s.p;
    const PlayerHooks& hk = Player_hooks;
    if (Player_GetHeadWave() && !s.water.volume) {
        float speed = Math_Distance2D(s.vel[0], s.vel[2]);
        float w = std::fmin(speed * 0.05f, 1.0f);
        int32_t a = p->strideLength > 0.0f ? Math_FloatToInt(8192.0f * player_stepCounter / p->strideLength) : 0;
        float sn = Math_Sin(a), c = Math_Cos(a);
        p->bobOffset = -(1.0f - sn * sn) * 0.35f * w;
        if (hk.setWeaponOffset) {
            int32_t x = Math_FloatToIntRound(10.0f * w * c);
            hk.setWeaponOffset(ctl_footPhase == 0 ? -x : x, Math_FloatToIntRound(5.0f * w * std::fabs(c)));
        }
    } else {
        p->bobOffset = 0.0f;
    }
}

// Step 14: the body keeps its height and velocity.
void ctl_KeepMotion(CtlStep& s)
{
    s.actor->pos[1] = s.pos[1];
    for (int i = 0; i < 3; ++i)
        s.actor->vel[i] = s.vel[i];
}

// Step 15, stamina: spent by jumping, moving and turning (more at the very
// fast speed), won back at rest; full under the cheats; a tired sigh below
// half every second and a half.
void ctl_Stamina(CtlStep& s)
{
    PlayerRecord* p = s.p;
    const ControlIntent& in = *p->pIntent;
    const float dt = s.dt;
    const float forward = s.forward, strafe = s.strafe;
    float mm = (forward == 0.0f || strafe == 0.0f) ? std::fabs(forward) + std::fabs(strafe)
                                                    : std::sqrt(Math_Distance2D(forward, strafe));
    const PlayerEnergy& e = *p->pEnergy;
    float change = e.jump * s.jumpedValue + e.move * mm * dt + e.turn * std::fabs(in.turn) * dt;
    if (s.veryFast)
        change *= e.veryFast;
    change += e.rest * dt;
    if (s.cheats & (PLAYER_CHEAT_INVINCIBLE | PLAYER_CHEAT_NOHURT))
        change = 200.0f;
    float st = p->stamina + change;
    p->stamina = st < 0.0f ? 0.0f : st > 100.0f ? 100.0f : st;
    if (p->stamina < 50.0f) {
        player_tiredTimer += dt;
        if (player_tiredTimer > 1.5f) {
            player_PlaySound(p, PSND_TIRED);
            player_tiredTimer = 0.0f;
        }
    } else {
        player_tiredTimer = 0.0f;
    }
}

// Step 16, damage: impacts, crushing (how far the room is short of the
// crouched body), hurting floors and drowning.
void ctl_Damage(CtlStep& s)
{
    PlayerHit& hit = s.hit;
    const float crush = hit.neededHeight > 0.0f ? hit.neededHeight - hit.availableHeight : 0.0f;
    hit.impact = s.p->crushDamageScale * crush + s.p->impactDamageScale * s.impact;
    if (hit.impact != 0.0f || hit.floorLevel || hit.underwaterTime > 0.0f || hit.neededHeight > 0.0f)
        Player_TakeDamage(s.actor, &hit);
}

// Step 17: a mine car rolls on by the distance moved; on the training level
// the ground sways the body.
void ctl_RollAndSway(CtlStep& s)
{
    const PlayerHooks& hk = Player_hooks;
    if (s.mineCar && !s.flight && hk.mineCarRoll && s.cS != 0.0f) {
        float speed = Math_Distance2D(s.vel[0], s.vel[2]);
        hk.mineCarRoll(s.p->pMineCar, s.dt * speed / s.cS, speed / s.cS, s.actor->pos);
    }
    if (player_trainingLevel && s.onGround && hk.sway)
        hk.sway(s.actor);
}

// Step 18, the costume's animation: dying once, else standing, walking or
// running, upright or crouched (crouched under a low ceiling too), by the
// speed over the ground apart from the current.
void ctl_Animate(CtlStep& s)
{
    Actor* actor = s.actor;
    PlayerRecord* p = s.p;
    const uint32_t standGroup = PLR_STAND | PLR_WALK | PLR_RUN;
    const uint32_t crouchGroup = PLR_CROUCH_STAND | PLR_CROUCH_WALK | PLR_CROUCH_RUN;
    const float moving = Math_Distance2D(s.vel[0] - s.current[0], s.vel[2] - s.current[2]);
    const bool quick = s.fast || s.veryFast;
    if (s.dead) {
        if (!(p->playerFlags & PLR_DIE_SHOWN)) {
            p->playerFlags |= PLR_DIE_SHOWN;
            p->chor = p->chors[PCHOR_DIE];
            Actor_SetChor(actor, uint32_t(p->chor));
        }
    } else if (!s.crouching && !s.lowCeiling) {
        p->playerFlags &= ~crouchGroup;
        if (moving < 0.5f)
            ctl_SetChor(actor, p, PCHOR_STAND, PLR_STAND, standGroup);
        else if (quick)
            ctl_SetChor(actor, p, PCHOR_RUN, PLR_RUN, standGroup);
        else
            ctl_SetChor(actor, p, PCHOR_WALK, PLR_WALK, standGroup);
    } else {
        p->playerFlags &= ~standGroup;
        if (moving < 0.5f)
            ctl_SetChor(actor, p, PCHOR_CROUCHSTAND, PLR_CROUCH_STAND, crouchGroup);
        else if (quick)
            ctl_SetChor(actor, p, PCHOR_CROUCHRUN, PLR_CROUCH_RUN, crouchGroup);
        else
            ctl_SetChor(actor, p, PCHOR_CROUCHWALK, PLR_CROUCH_WALK, crouchGroup);
    }
}

}  // namespace

int Player_Control(Actor* actor)
{
    auto* p = static_cast<PlayerRecord*>(actor->logicData);
    if (!p || !p->pIntent || !actor->pSector)
        return 0;
    CtlStep s{};
    s.actor = actor;
    s.p = p;
    s.cheats = player_CheatFlags();

    ctl_Death(s);
    // 2. Nothing moves without time.
    s.dt = Actor_GetFrameTime();
    if (!(s.dt > 0.0f))
        return 0;
    ctl_ReadControls(s);
    s.speedPercent = ctl_Actions(actor, p, s.ch, s.dead, s.killed);
    ctl_Look(p, s.ch, s.speedPercent);

    ctl_Body(s);
    ctl_Intent(s);
    ctl_Rates(s);
    ctl_Footing(s);
    ctl_HurtingFloor(s);
    ctl_TakeOutCurrent(s);

    ctl_Turn(s);
    ctl_Pitch(s);
    ctl_Vertical(s);
    ctl_Push(s);
    ctl_CeilingAndFloor(s);
    ctl_Move(s);
    if (!s.flight) {
        ctl_Footsteps(s);
        ctl_HeadWave(s);
    }
    ctl_KeepMotion(s);
    if (!s.dead)
        ctl_Stamina(s);
    ctl_Damage(s);
    ctl_RollAndSway(s);
    ctl_Animate(s);
    return 0;
}
