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

void (*Player_readController)(CONTROLLER_STATE* state);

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

}  // namespace

int Player_Control(Actor* actor)
{
    auto* p = static_cast<PlayerRecord*>(actor->logicData);
    if (!p || !p->pIntent || !actor->pSector)
        return 0;
    const PlayerHooks& hk = Player_hooks;
    const uint32_t cheats = player_CheatFlags();
    const bool invincible = (cheats & PLAYER_CHEAT_INVINCIBLE) != 0;

    // 1. Death: a player without health is killed on the first step on the ground.
    const bool dead = p->health <= 0.0f && !invincible;
    if (dead) {
        if (!player_wasDead && (p->playerFlags & PLR_ON_GROUND)) {
            Player_Kill(p);
            player_wasDead = 1;
        }
    } else {
        player_wasDead = 0;
    }
    const bool killed = dead && player_wasDead;

    // 2.
    const float dt = Actor_GetFrameTime();
    if (!(dt > 0.0f))
        return 0;

    // 3. Controls.
    ControlIntent& in = *p->pIntent;
    in = ControlIntent{};
    Channels ch;
    Control_InitState(&ch.s);
    if (Player_readController)
        Player_readController(&ch.s);
    else
        Control_GetState(&ch.s);

    // 4. and 5. The actions.
    const int32_t speedPercent = ctl_Actions(actor, p, ch, dead, killed);

    // 6. Look and display controls.
    ctl_Look(p, ch, speedPercent);

    // 7. Setting up the move.
    const bool flight = (Services_debugFlags & PLAYER_DEBUG_FLIGHT) != 0;
    const bool scope = (player_GameFlags() & PLAYER_GAMEFLAG_SCOPE) != 0;
    Sector* A = actor->pSector;
    float pos[3] = {actor->pos[0], actor->pos[1], actor->pos[2]};
    float vel[3] = {actor->vel[0], actor->vel[1], actor->vel[2]};
    const float feetAtStart = pos[1];
    PlayerHit hit{};

    ctl_SecretAndFuel(p, A, dt);
    if (flight || ((p->playerFlags & PLR_IN_MINECAR) && !(A->flags1 & kSectorRail)))
        p->playerFlags &= ~uint32_t(PLR_IN_MINECAR);
    const bool mineCar = (p->playerFlags & PLR_IN_MINECAR) != 0;

    float Hs = p->bodyHeight, Hh = p->headHeight, Hc = p->crouchHeight, E = actor->eyeHeight;
    float R = std::fabs(actor->radius);
    if (mineCar)
        R = 2.9f;
    bool crouching = (in.flags & INTENT_CROUCH) != 0;
    if (dead) {
        Hc = 1.0f;
        crouching = true;
    }
    if (flight)
        Hs = Hh = Hc = E = R = 0.2f;
    const int32_t mode = flight ? PHYSICS_MODE_FREE : mineCar ? PHYSICS_MODE_SPECIAL : PHYSICS_MODE_NORMAL;

    const CtlWater water = ctl_Water(actor, p, A, pos, E, dead, dt, &hit);
    Sector* F = water.F;
    Sector* C = water.C;
    Sector* medium = water.medium;
    const bool inWater = water.inWater, swimming = water.swimming, volume = water.volume;
    const bool headUnder = water.headUnder;
    const float surface = water.surface;

    // 8. Rates from the tuning.
    PhysicsParams T;
    Player_GetTuning(p, swimming ? 1 : 0, &T);
    const bool slot9Blocked = p->currentWeapon == 9 && !Player_GetSlot9Movement();
    float forward = dead ? 0.0f : in.forward;
    float strafe = dead ? 0.0f : in.strafe;
    if (forward == 0.0f)
        p->pitchReturnTimer = 0.0f;
    const float m = std::fmax(std::fabs(forward), std::fabs(strafe));
    const float look = in.lookUp - in.lookDown;
    bool wantCrouch = !dead && (in.flags & INTENT_CROUCH);
    bool wantJump = !dead && (in.flags & INTENT_JUMP);
    if (slot9Blocked)
        wantCrouch = wantJump = false;
    if (wantJump && (in.flags & INTENT_VERY_FAST) && !Player_GetFastJump())
        wantJump = false;
    const bool fast = !dead && (in.flags & INTENT_FAST);
    const bool slow = !dead && (in.flags & INTENT_SLOW);
    const bool veryFast = !dead && (in.flags & INTENT_VERY_FAST);
    if (!dead)
        crouching = wantCrouch;
    const float M = (mineCar || flight || (cheats & (PLAYER_CHEAT_INVINCIBLE | PLAYER_CHEAT_NOHURT)))
                        ? 1.0f
                        : p->stamina * 0.01f;
    float accel[3], decel[3];
    for (int i = 0; i < 3; ++i) {
        accel[i] = std::fmax(T.accel[i], T.accel[i] * M);
        decel[i] = T.decel[i];
    }
    if (slot9Blocked)
        accel[0] = accel[1] = accel[2] = 0.0f;
    Physics_ScaleByFriction(accel, F, mode);
    Physics_ScaleByFriction(decel, F, mode);

    float sinYaw, cosYaw;
    Math_SinCos(actor->yaw, &sinYaw, &cosYaw);
    int32_t slopeAngle = 0;
    float cS = 1.0f;
    const Slope* floorSlope = (F->flags1 & SECTOR_F1_FLOOR_SLOPE) ? F->floorSlope : nullptr;
    if (floorSlope && !flight && !(inWater && surface <= pos[1] + E)) {
        slopeAngle = Physics_SlopeAngleAt(floorSlope, sinYaw, cosYaw);
        cS = Math_Cos(slopeAngle);
    }
    const float V = T.maxVel * cS;
    float Vmax = V * (1.0f + (m - 1.0f) * M);
    if (Vmax > 1.5f * V)
        Vmax = 1.5f * V;
    if (crouching)
        Vmax *= 0.5f;
    const float J = T.jumpVel * (1.0f + (in.jump - 1.0f) * M);
    float step = flight ? -1.0f : T.stepHeight;
    if ((p->playerFlags & PLR_JUMPING) && vel[1] >= 0.0f && p->jumpPeak - pos[1] > step)
        step = p->jumpPeak - pos[1];
    const float speedFactor = (fast ? 1.5f : 1.0f) * (slow ? 0.25f : 1.0f);
    const float eyeSpeed = T.stepSpeed * (veryFast ? 6.0f : 1.0f) * speedFactor;
    const float headRate = T.headYawRate * speedFactor;
    const float lookBackRate = T.headYawLookBackRate * speedFactor;
    const float returnRate = T.headYawReturnRate * speedFactor;
    const float pitchRate = T.pitchRate * speedFactor * (!mineCar && scope ? 0.1f : 1.0f);
    const float autoPitchRate = mineCar ? 140.0f : 0.5f * T.pitchRate * speedFactor;
    const bool absTurn = (in.flags & INTENT_TURN_ABSOLUTE) != 0;
    const float bodyYawRate = T.bodyYawRate * (scope && !(absTurn && player_absoluteLook) ? 0.1f : 1.0f);

    const float floorSpeed = Elevator_GetFloorSpeed(F);
    float floor = ctl_FloorAt(F, pos[0], pos[2]);
    const float realFloor = floor;
    if (floorSpeed == 0.0f && floor < actor->lastFloor && actor->lastFloor - floor < T.stepHeight + 0.001f)
        floor = actor->lastFloor;
    const float ceiling = Sector_CeilingAt(C, pos[0], pos[2]);
    const float room = ceiling - floor;
    const bool lowCeiling = room < Hs;
    const float highestEye = std::fmin(ceiling - Hh - floor, Hs - Hh);
    if (!flight && pos[1] <= floor) {
        p->playerFlags |= PLR_ON_GROUND;
        p->playerFlags &= ~uint32_t(PLR_JUMPING);
    }
    if (!flight && pos[1] - floor > step && step >= 0.0f)
        p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
    bool onGround = flight || (p->playerFlags & PLR_ON_GROUND);
    const bool standing = onGround && floor - realFloor < T.stepHeight;

    // Hurting floors and sectors.
    if (!flight) {
        uint32_t mf = medium->flags1;
        if (mf & 0x100000)
            hit.floorLevel = 4;
        else if (mf & 0x80000)
            hit.floorLevel = 2;
        else if (mf & 0x40000)
            hit.floorLevel = 1;
        else if (standing && pos[1] <= floor + 0.01f) {
            uint32_t ff = F->flags1;
            hit.floorLevel = (ff & 0x800000) ? 4 : (ff & 0x400000) ? 2 : (ff & 0x200000) ? 1 : 0;
        }
    }
    float lookInput = look;
    if (player_trainingLevel && standing && hit.floorLevel == 4)
        lookInput = -1.0f;

    // The sector current, taken out now and added back after the limit.
    float current[3] = {0.0f, 0.0f, 0.0f};
    if (medium->velocity && (!(medium->flags1 & kSectorCurrentOnFloor) || standing)) {
        for (int i = 0; i < 3; ++i)
            current[i] = medium->velocity[i];
        for (int i = 0; i < 3; ++i)
            vel[i] -= current[i];
    }
    const float speedBefore = Math_Distance2D(vel[0], vel[2]);
    if (speedBefore > Vmax) {
        float along = vel[0] * sinYaw + vel[2] * cosYaw;
        float side = vel[0] * cosYaw - vel[2] * sinYaw;
        if (strafe == 0.0f && forward * along > 0.0f)
            forward = 0.0f;
        else if (forward == 0.0f && strafe * side > 0.0f)
            strafe = 0.0f;
    }

    // 9. Turning and looking.
    if (!mineCar) {
        float turnStep = in.turn * bodyYawRate * (absTurn ? 1.0f : dt) * PLAYER_K;
        actor->yaw = uint16_t((actor->yaw + Math_FloatToInt(turnStep)) & MATH_ANGLE_MASK);
        int32_t eyeYaw = ctl_Signed(actor->eyeYaw);
        if (in.flags & INTENT_LOOK_RIGHT) {
            if (eyeYaw < 0x1000)
                eyeYaw = std::min(0x1000, eyeYaw + Math_FloatToInt(headRate * dt * PLAYER_K));
        } else if (in.flags & INTENT_LOOK_LEFT) {
            if (eyeYaw > -0x1000)
                eyeYaw = std::max(-0x1000, eyeYaw - Math_FloatToInt(headRate * dt * PLAYER_K));
        } else if (in.flags & INTENT_LOOK_BACK) {
            if (eyeYaw < 0x2000)
                eyeYaw = std::min(0x2000, eyeYaw + Math_FloatToInt(lookBackRate * dt * PLAYER_K));
        } else {
            int32_t stepYaw = Math_FloatToInt(returnRate * dt * PLAYER_K);
            eyeYaw = eyeYaw > 0 ? std::max(0, eyeYaw - stepYaw) : std::min(0, eyeYaw + stepYaw);
        }
        actor->eyeYaw = uint16_t(eyeYaw & MATH_ANGLE_MASK);
    } else {
        if (Wall* marked = Sector_FindMarkedWall(A)) {
            int32_t target = marked->angle;
            if (std::abs(int32_t(Math_AngleDiff(actor->yaw, target))) >= 0x1000)
                target = (target + 0x2000) & MATH_ANGLE_MASK;
            actor->yaw = uint16_t(ctl_AngleToward(actor->yaw, target, Math_FloatToInt(dt * 220.0f * PLAYER_K)));
        }
        actor->eyeYaw = uint16_t(
            (actor->eyeYaw + Math_FloatToInt(bodyYawRate * 2.0f * in.turn * dt * PLAYER_K)) & MATH_ANGLE_MASK);
    }
    p->bodyYaw = actor->yaw;
    {
        int32_t pitch = ctl_Signed(actor->pitch);
        int32_t absolutePitch = Math_FloatToInt(float(player_lookAccumulator) * 0.069427490234375f * PLAYER_K);
        bool lookAny = lookInput != 0.0f;
        if (lookAny || (player_absoluteLook && absolutePitch != pitch))
            player_autoPitchActive = 0;
        if (in.flags & INTENT_CENTER)
            player_autoPitchActive = 1;
        int32_t slopePitch = onGround && floorSlope ? slopeAngle : 0;
        if ((player_autoPitchActive && onGround) || (in.flags & INTENT_CENTER)) {
            pitch = ctl_AngleToward(pitch & MATH_ANGLE_MASK, slopePitch & MATH_ANGLE_MASK,
                                    Math_FloatToInt(autoPitchRate * dt * PLAYER_K));
            pitch = ctl_Signed(uint16_t(pitch));
            if (pitch == ctl_Signed(uint16_t(slopePitch & MATH_ANGLE_MASK)) && !Player_GetAutoPitch())
                player_autoPitchActive = 0;
        } else if (lookAny) {
            if (player_absoluteLook)
                pitch = Math_FloatToInt(pitchRate * lookInput * dt * PLAYER_K) + absolutePitch;
            else
                pitch += Math_FloatToInt(pitchRate * lookInput * dt * PLAYER_K);
            if (mineCar)
                p->pitchReturnTimer = 0.0f;
        } else if (player_absoluteLook) {
            pitch = absolutePitch;
        } else if (mineCar && !scope && !headUnder && Player_GetMovePitchReturn()) {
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

    // 10. Vertical motion.
    float impact = 0.0f;
    float jumpedValue = 0.0f;
    bool jetThrust = false;
    if (!flight) {
        bool stroke = false;
        if (inWater && wantJump && swimming && (vel[1] < -0.2f || (!headUnder && vel[1] < 0.0f))) {
            stroke = true;
            if (headUnder)
                vel[1] += J;
            else
                vel[1] = J / 3.0f;
            pos[1] += vel[1] * dt;
            onGround = false;
            p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
        }
        bool fell = false;
        if (!stroke && Player_GetJetpack() && wantJump) {
            jetThrust = true;
            float g = A->gravity;
            float a = -0.5f * g, param = 30.0f;
            if (slow)
                a = 10.0f * Math_Cos(int32_t((player_Now() * 30u) & MATH_ANGLE_MASK)), param = 10.0f;
            else if (fast)
                a = -0.75f * g, param = 50.0f;
            else if (veryFast)
                a = -3.0f * g, param = 100.0f;
            vel[1] += a * dt;
            pos[1] += vel[1] * dt;
            if (vel[1] > 0.0f) {
                p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
                onGround = false;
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
        } else if (!stroke && inWater && wantCrouch && swimming && !onGround && pos[1] - floor > 2.0f &&
                   vel[1] > -3.0f) {
            vel[1] -= T.jumpVel;
            pos[1] += vel[1] * dt;
        } else if (!stroke) {
            const Sector* gs = medium;
            bool resting = onGround && vel[1] <= 0.0f && gs->gravity <= 0.0f;
            if (!resting) {
                fell = Physics_ApplyGravity(gs, pos, &vel[1], step, floor) != 0 && pos[1] > floor;
                if (fell) {
                    p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
                    onGround = false;
                }
            }
        }
        if (!jetThrust)
            player_StopJetpack();
        if (!fell && !stroke && !jetThrust) {
            if (feetAtStart > floor && vel[1] == 0.0f && !wantJump) {
                float drop = pos[1] - floor;
                pos[1] = floor;
                p->playerFlags |= PLR_ON_GROUND;
                p->playerFlags &= ~uint32_t(PLR_JUMPING);
                onGround = true;
                if (!mineCar)
                    E += drop;
            } else if (onGround && vel[1] < 0.0f) {
                vel[1] += decel[1] > 0.0f ? decel[1] * dt : -vel[1];
                if (vel[1] > 0.0f)
                    vel[1] = 0.0f;
                E += vel[1] * dt;
                if (E <= Hc) {
                    E = Hc;
                    vel[1] = 0.0f;
                }
            } else if (wantJump && vel[1] == 0.0f && onGround) {
                vel[1] = J + floorSpeed;
                pos[1] += vel[1] * dt;
                p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
                p->playerFlags |= PLR_JUMPING;
                onGround = false;
                float g = A->gravity < 0.0f ? -A->gravity : 60.0f;
                p->jumpPeak = J * J * 0.5f / g + pos[1];
                if (!headUnder)
                    player_PlaySound(p, PSND_JUMP);
                jumpedValue = in.jump;
            }
        }
        if (vel[1] == 0.0f) {
            float target = crouching ? Hc : highestEye - 0.01f;
            E = ctl_Approach(E, target, eyeSpeed * dt);
        }
    } else {
        if (wantJump)
            pos[1] += eyeSpeed * dt;
        if (wantCrouch)
            pos[1] -= eyeSpeed * dt;
        vel[1] = 0.0f;
    }

    // 11. Horizontal motion.
    float pushSide = 0.0f, pushForward = 0.0f;
    if (onGround && !headUnder && !mineCar) {
        pushSide = strafe * accel[0];
        pushForward = forward * accel[2];
        if (forward != 0.0f) {
            if (Player_GetMovePitchReturn() && !(in.flags & INTENT_CENTER) && !scope) {
                p->pitchReturnTimer += dt;
                if (p->pitchReturnTimer > 0.5f) {
                    player_autoPitchActive = 1;
                    p->pitchReturnTimer = 0.0f;
                }
            }
        } else {
            p->pitchReturnTimer = 0.0f;
        }
    } else if (mineCar && onGround) {
        if (floorSlope && (F->flags1 & kSectorPullRail) && Physics_ClimbSlope(floorSlope, vel, actor->yaw)) {
            if (hk.mineCarPull)
                hk.mineCarPull(p->pMineCar, pos);
        } else if (hk.mineCarStopPull) {
            hk.mineCarStopPull(p->pMineCar);
        }
    } else if (!mineCar) {
        pushSide = strafe * accel[0] * T.offGroundAbility;
        if (swimming) {
            float a = forward * accel[2];
            int32_t pitch = actor->pitch;
            pushForward = a * Math_Cos(pitch);
            vel[1] += a * Math_Sin(pitch + 455) * dt;
            if (onGround) {
                pos[1] += vel[1] * dt;
                onGround = false;
                p->playerFlags &= ~uint32_t(PLR_ON_GROUND);
            }
        } else {
            pushForward = forward * accel[2] * T.offGroundAbility;
        }
    }
    vel[0] += (pushForward * sinYaw + pushSide * cosYaw) * dt;
    vel[2] += (pushForward * cosYaw - pushSide * sinYaw) * dt;
    if (flight) {
        if (forward == 0.0f && strafe == 0.0f)
            vel[0] = vel[2] = 0.0f;
    } else if (onGround || swimming || (medium->velocity && !(medium->flags1 & kSectorCurrentOnFloor))) {
        // On land slowing down acts on the horizontal by the rates; in water
        // the drag takes a share of every component.
        float rates[3] = {decel[0], 0.0f, decel[2]};
        Physics_Accelerate(nullptr, vel, rates, swimming ? PHYSICS_MODE_FREE : PHYSICS_MODE_NORMAL);
    }
    if (!mineCar) {
        float speed = Math_Distance2D(vel[0], vel[2]);
        if (speed > Vmax && speed > speedBefore) {
            float limit = std::fmax(Vmax, speedBefore);
            vel[0] *= limit / speed;
            vel[2] *= limit / speed;
        }
    }
    for (int i = 0; i < 3; ++i)
        vel[i] += current[i];
    p->slopeSpeed = floorSlope ? Math_Tan(slopeAngle) * Math_Distance2D(vel[0], vel[2]) : 0.0f;
    if (E < Hc)
        E = Hc;
    if (!flight && !(C->flags1 & kSectorOpenAbove) && pos[1] + Hh + E > ceiling) {
        if (Hh + E < room && !headUnder && std::fabs(vel[1]) > 1.8f * V)
            player_PlaySound(p, PSND_HITHEAD);
        impact += Physics_ReflectOffCeiling(C, vel, mode);
        pos[1] = ceiling - (Hh + E);
    }
    if (pos[1] < floor || (!flight && pos[1] + E < floor)) {
        if (!(p->playerFlags & PLR_ON_GROUND)) {
            impact += std::fabs(vel[1]);
            p->playerFlags |= PLR_ON_GROUND;
            p->playerFlags &= ~uint32_t(PLR_JUMPING);
            if (!flight) {
                if (std::fabs(vel[1]) > 1.8f * V)
                    player_PlaySound(p, PSND_LAND);
                else if (std::fabs(vel[1]) > 0.2f * V && !inWater)
                    player_PlaySound(p, PSND_LANDLT);
            }
        }
        if (vel[1] > 0.0f)
            vel[1] = 0.0f;
        float pushed = floor - pos[1];
        pos[1] = floor;
        if (!flight && !mineCar) {
            E -= pushed;
            if (E < Hc)
                E = Hc;
        }
        if (room < Hh + E) {
            if (E > room * 0.5f)
                E = room * 0.5f;
        }
    }
    if (!flight && !(C->flags1 & kSectorOpenAbove) && room < Hh + Hc) {
        hit.neededHeight = Hh + Hc;
        hit.availableHeight = room > 0.0f ? room : 0.0f;
    }
    if (floorSlope && pos[1] <= floor && !(F->flags1 & kSectorNoSlide) && !flight)
        Physics_ApplySlopeFriction(floorSlope, vel, Vmax, mode);

    // 12. The move.
    float height = Hh + E;
    if (height > room && room > 0.0f && !flight)
        height = room;
    actor->height = height;
    actor->eyeHeight = E;
    actor->pos[1] = pos[1];
    float from[3] = {pos[0], pos[1], pos[2]};
    float to[3] = {pos[0] + vel[0] * dt, pos[1], pos[2] + vel[2] * dt};
    float moveStep = step < 0.0f ? 0.0f : step;
    if (mineCar || (inWater && wantJump && surface > pos[1] && surface < pos[1] + E))
        moveStep *= 2.0f;
    if (crouching && moveStep > height)
        moveStep = height;
    PhysicsMove move;
    Physics_InitMove(&move);
    move.sector = A;
    move.oldPos = from;
    move.newPos = to;
    move.velocity = vel;
    move.height = height;
    move.radius = R;
    move.stepHeight = moveStep;
    move.mode = mode;
    move.callback = ctl_Contact;
    move.touch = dead ? 0u : 1u;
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
        if (mineCar && onGround)
            pos[1] = Sector_FloorAt(actor->pSector, actor->pos[0], actor->pos[2]);
    }

    // 13. Footsteps and head wave.
    if (!flight) {
        float moved = Math_Distance2D(actor->pos[0] - from[0], actor->pos[2] - from[2]);
        Sector* floorSector = F;
        float floorNow = realFloor;
        if (standing) {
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
        if (Player_GetHeadWave() && !volume) {
            float speed = Math_Distance2D(vel[0], vel[2]);
            float w = std::fmin(speed * 0.05f, 1.0f);
            int32_t a = p->strideLength > 0.0f ? Math_FloatToInt(8192.0f * player_stepCounter / p->strideLength) : 0;
            float s = Math_Sin(a), c = Math_Cos(a);
            p->bobOffset = -(1.0f - s * s) * 0.35f * w;
            if (hk.setWeaponOffset) {
                int32_t x = Math_FloatToIntRound(10.0f * w * c);
                hk.setWeaponOffset(ctl_footPhase == 0 ? -x : x, Math_FloatToIntRound(5.0f * w * std::fabs(c)));
            }
        } else {
            p->bobOffset = 0.0f;
        }
    }

    // 14.
    actor->pos[1] = pos[1];
    for (int i = 0; i < 3; ++i)
        actor->vel[i] = vel[i];

    // 15. Stamina.
    if (!dead) {
        float mm = (forward == 0.0f || strafe == 0.0f) ? std::fabs(forward) + std::fabs(strafe)
                                                        : std::sqrt(Math_Distance2D(forward, strafe));
        const PlayerEnergy& e = *p->pEnergy;
        float change = e.jump * jumpedValue + e.move * mm * dt + e.turn * std::fabs(in.turn) * dt;
        if (veryFast)
            change *= e.veryFast;
        change += e.rest * dt;
        if (cheats & (PLAYER_CHEAT_INVINCIBLE | PLAYER_CHEAT_NOHURT))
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

    // 16. Damage.
    // The crush amount is how far the room is short of the crouched body.
    const float crush = hit.neededHeight > 0.0f ? hit.neededHeight - hit.availableHeight : 0.0f;
    hit.impact = p->crushDamageScale * crush + p->impactDamageScale * impact;
    if (hit.impact != 0.0f || hit.floorLevel || hit.underwaterTime > 0.0f || hit.neededHeight > 0.0f)
        Player_TakeDamage(actor, &hit);

    // 17.
    if (mineCar && !flight && hk.mineCarRoll && cS != 0.0f) {
        float speed = Math_Distance2D(vel[0], vel[2]);
        hk.mineCarRoll(p->pMineCar, dt * speed / cS, speed / cS, actor->pos);
    }
    if (player_trainingLevel && onGround && hk.sway)
        hk.sway(actor);

    // 18. Animation.
    const uint32_t standGroup = PLR_STAND | PLR_WALK | PLR_RUN;
    const uint32_t crouchGroup = PLR_CROUCH_STAND | PLR_CROUCH_WALK | PLR_CROUCH_RUN;
    const float moving = Math_Distance2D(vel[0] - current[0], vel[2] - current[2]);
    if (dead) {
        if (!(p->playerFlags & PLR_DIE_SHOWN)) {
            p->playerFlags |= PLR_DIE_SHOWN;
            p->chor = p->chors[PCHOR_DIE];
            Actor_SetChor(actor, uint32_t(p->chor));
        }
    } else if (!crouching && !lowCeiling) {
        p->playerFlags &= ~crouchGroup;
        if (moving < 0.5f)
            ctl_SetChor(actor, p, PCHOR_STAND, PLR_STAND, standGroup);
        else if (fast || veryFast)
            ctl_SetChor(actor, p, PCHOR_RUN, PLR_RUN, standGroup);
        else
            ctl_SetChor(actor, p, PCHOR_WALK, PLR_WALK, standGroup);
    } else {
        p->playerFlags &= ~standGroup;
        if (moving < 0.5f)
            ctl_SetChor(actor, p, PCHOR_CROUCHSTAND, PLR_CROUCH_STAND, crouchGroup);
        else if (fast || veryFast)
            ctl_SetChor(actor, p, PCHOR_CROUCHRUN, PLR_CROUCH_RUN, crouchGroup);
        else
            ctl_SetChor(actor, p, PCHOR_CROUCHWALK, PLR_CROUCH_WALK, crouchGroup);
    }
    return 0;
}
