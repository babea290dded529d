// Everything that changes the local player's health: hits from shots with
// armour and hit zones, falls, hurting floors, drowning and crushing, death
// announcements and scores; losing and gaining health with the red screen
// flash; the lamp, the mine car, and the star and cloak power-ups.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Math.h"
#include "core/Task.h"
#include "devices/DisplayPalette.h"
#include "devices/Sound.h"
#include "engine/Shade.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"
#include "ui/Info.h"
#include "world/Actor.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"

TaskRecord* player_idStarTask;
TaskRecord* player_idCloakTask;
int32_t player_starBlinks;
int32_t player_cloakBlinks;

namespace {

TaskRecord* flash_task;
int32_t flash_level;
uint32_t flash_time;

// One decoded DbmShot.
struct ShotInfo {
    uint32_t kind;
    float damage;
    uint16_t direction;   // direction of travel, 14-bit
    float offset;         // lateral offset of the hit from the centre line
    float height;         // hit height above the feet
    uint32_t source;      // the shooter's address
};

float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f) ? f : 0.0f;
}

bool damage_ReadShot(const uint8_t* record, ShotInfo* out)
{
    NetMsgShotHit hit{};
    float point[3];
    uint32_t a = 0, b = 0;
    if (NetMsg_BreakDbmShot(record, NETMSG_HEADER_SIZE + 38, &hit, point, &a, &b) != 0)
        return false;
    out->kind = hit.word0;
    out->damage = bitsToFloat(hit.word2);
    out->direction = uint16_t(hit.half38 & MATH_ANGLE_MASK);
    out->offset = bitsToFloat(a);
    out->height = bitsToFloat(b);
    out->source = NetMsg_GetSource(record);
    return true;
}

void damage_SetTint(int32_t level)
{
    Display_SetTintLevel(level);
}

// One step of the flash: decay by the time passed, tint by the level.
int32_t damage_FlashStep(void)
{
    uint32_t now = player_Now();
    if (now != flash_time) {
        int64_t drop = int64_t(uint32_t(now - flash_time)) * 255000 / 1000000;
        flash_level = int32_t(flash_level - drop < -1000 ? -1000 : flash_level - drop);
        flash_time = now;
    }
    PlayerRecord* player = Player_GetCurrent();
    bool dead = player && player->health <= 0.0f;
    int32_t cap = dead ? 229 : 127;
    int32_t tint = flash_level < 0 ? 0 : flash_level > cap ? cap : flash_level;
    damage_SetTint(tint);
    return flash_level > 0 ? 0 : TASK_SUSPEND;
}

int32_t damage_Round(float f)
{
    return Math_FloatToIntRound(f);
}

void damage_PostTexts(int32_t cause, const char* shooter)
{
    char text[128] = "", line[256];
    char self[128] = "";
    Info_GetText(cause, text, sizeof text);
    Info_GetText(cause + 1, self, sizeof self);
    int32_t ownId = Router_GetOwnClientID();
    ClientRecord* me = ownId > 0 ? Router_GetClient(uint32_t(ownId)) : nullptr;
    const char* own = me ? me->name : "";
    if (shooter) {
        std::snprintf(line, sizeof line, "%s %s %s", shooter, text, own);
        Dbm_PostComment(line, 0);
        std::snprintf(line, sizeof line, "%s %s", shooter, self);
    } else {
        std::snprintf(line, sizeof line, "%s %s", own, text);
        Dbm_PostComment(line, 0);
        std::snprintf(line, sizeof line, "%s", self);
    }
    Dbm_PostComment(line, uint32_t(ownId < 0 ? 0 : ownId) << 11);
}

void damage_StartPowerUp(uint8_t PlayerRecord::*on, uint8_t PlayerRecord::*shown, TaskRecord** task,
                         int32_t* blinks, TaskFunc callback)
{
    PlayerRecord* player = Player_GetCurrent();
    if (!player)
        return;
    if (!(player->*on)) {
        if (*task) {
            Task_Remove(*task);   // a task left over from a power-up that ended without its flag
            *task = nullptr;
        }
        *task = Task_Add(callback, 30000);
        player->*on = 1;
        *blinks = 6;
    }
    Task_SetDelay(*task, 30000);
    player->*shown = 1;
    *blinks = 6;
}

int32_t damage_PowerUpTask(uint8_t PlayerRecord::*on, uint8_t PlayerRecord::*shown, TaskRecord** task,
                           int32_t* blinks)
{
    PlayerRecord* player = Player_GetCurrent();
    if (!player) {
        *task = nullptr;
        return TASK_REMOVE;
    }
    player->*on = 1;
    if (*blinks > 0) {
        --*blinks;
        player->*shown = player->*shown ? 0 : 1;
        if (player_blipSound && Player_hooks.playSoundAtActor)
            Player_hooks.playSoundAtActor(player_blipSound, nullptr, 64, 127, 0);
        return 800;
    }
    player->*on = 0;
    player->*shown = 0;
    *task = nullptr;
    return TASK_REMOVE;
}

}  // namespace

// ---- Flash ---------------------------------------------------------------------------------------

void player_CreateFlashTask(void)
{
    if (!flash_task)
        flash_task = Task_Add(player_FlashTask, TASK_SUSPEND);
    flash_level = 0;
    flash_time = player_Now();
}

void player_RemoveFlashTask(void)
{
    Task_Remove(flash_task);
    flash_task = nullptr;
}

void player_ClearTint(void)
{
    Display_SetTintColor(0);
    flash_level = 0;
    Display_SetTintLevel(0);
}

int32_t player_FlashTask(intptr_t)
{
    return damage_FlashStep();
}

int32_t Player_GetFlashLevel(void)
{
    return flash_level;
}

// ---- Health ----------------------------------------------------------------------------------------

float Player_LoseHealth(PlayerRecord* player, float amount, int forced)
{
    if (!player || (player_CheatFlags() & PLAYER_CHEAT_INVINCIBLE) || (player->playerFlags & PLR_DEAD))
        return 0.0f;
    if ((player_CheatFlags() & PLAYER_CHEAT_NOHURT) && amount < 200.0f && !forced)
        amount = 0.0f;
    if (!(amount > 0.0f))
        return 0.0f;
    float old = player->health;
    float now = old - amount;
    if (now < 0.0f)
        now = 0.0f;
    float lost = old - now;
    player_AddLevelStat(4, damage_Round(lost));
    player->health = now;
    if (!(lost > 0.0f))
        return 0.0f;
    Display_SetTintColor(255);
    if (now <= 0.0f) {
        int32_t l = damage_Round((lost + 1.0f) * 100.0f);
        flash_level = l < 50 ? 50 : l > 382 ? 382 : l;
    } else {
        int32_t l = damage_Round((lost + 1.0f) * 50.0f);
        flash_level = l < 35 ? 35 : l > 255 ? 255 : l;
    }
    flash_time = player_Now();
    int32_t next = damage_FlashStep();
    if (flash_task)
        Task_SetDelay(flash_task, next == TASK_SUSPEND ? TASK_SUSPEND : 0);
    return lost;
}

float Player_AddHealth(Actor* actor, float amount)
{
    auto* player = actor ? static_cast<PlayerRecord*>(actor->logicData) : Player_GetCurrent();
    if (!player)
        return 0.0f;
    float old = player->health;
    float now = old + amount;
    if (now > 10.0f)
        now = 10.0f;
    player->health = now;
    float gain = now - old;
    player_AddLevelStat(5, damage_Round(gain));
    return gain;
}

int Player_ArmorAbsorb(Actor* actor, float* damage, uint16_t direction)
{
    auto* player = actor ? static_cast<PlayerRecord*>(actor->logicData) : nullptr;
    if (!player)
        return 0;
    int32_t slot = Player_FindItemOfClass(player, INV_CLASS_ARMR, 1);
    if (!slot)
        return 0;
    float armour = float(Player_GetItemCount(player, slot)) * 0.1f;
    if (((int32_t(direction) - int32_t(actor->yaw)) & MATH_ANGLE_MASK) <= 0x1000)
        return 0;
    player_PlaySound(player, armour >= 10.0f ? PSND_ARMOR3HIT : armour >= 5.0f ? PSND_ARMOR2HIT : PSND_ARMOR1HIT);
    float d = *damage;
    if (armour > d) {
        *damage = 0.0f;
        Player_SetItemCount(player, slot, damage_Round((armour - d) * 10.0f));
        return 1;
    }
    *damage = d - armour;
    Player_RemoveSlot(player, slot);
    return armour >= d ? 1 : 0;
}

namespace {

// What one hit adds up to: the damage, its cause (the last that applies
// names the death), whether it is forced through, who is credited or
// blamed for a death, and where the blood flies.
struct DamageTally {
    float D;
    int32_t cause;
    int forced;
    uint32_t creditClient;
    int32_t creditDelta;
    const char* shooterName;
    float bloodPos[3];
    float causeDamage;   // the share of the last cause
};

uint32_t damage_OwnClient(void)
{
    return uint32_t(Router_GetOwnClientID() < 0 ? 0 : Router_GetOwnClientID());
}

// A shot: the armour takes its share, a hit near the middle high up hurts
// more and a grazing hit less; the shot pushes and turns the body; its kind
// gives the cause, and the shooter is credited with (or, on the same team,
// charged for) the kill.
void damage_FromShot(Actor* actor, PlayerRecord* player, const PlayerHit* hit, const ShotInfo& shot, DamageTally* t)
{
    float d = shot.damage;
    bool all = Player_ArmorAbsorb(actor, &d, shot.direction) != 0 && d <= 0.0f;
    if (!all) {
        float r = std::fabs(actor->radius);
        float off = std::fabs(shot.offset);
        if (off < r / 3.0f && shot.height > actor->eyeHeight * 0.5f)
            d *= 1.5f;
        else if (off >= r * 2.0f / 3.0f)
            d *= 0.5f;
        t->D += d;
        t->causeDamage = d;
    }
    if (!(player->playerFlags & PLR_IN_MINECAR) && Player_hooks.shotPush) {
        float push[3] = {0, 0, 0};
        Player_hooks.shotPush(hit->shot, player->mass, 10.0f, push);
        for (int i = 0; i < 3; ++i)
            actor->vel[i] += push[i];
    }
    actor->yaw = uint16_t((actor->yaw - Math_FloatToInt(shot.offset * 4.0f * PLAYER_K)) & MATH_ANGLE_MASK);
    float s, c;
    Math_SinCos(shot.direction, &s, &c);
    t->bloodPos[0] = actor->pos[0] - 0.25f * c;
    t->bloodPos[1] = actor->pos[1] + actor->height;
    t->bloodPos[2] = actor->pos[2] - 0.25f * s;
    bool net = player_IsNetGame();
    uint32_t shooter = NetMsg_AddressClient(shot.source);
    ClientRecord* client = Router_GetClient(shooter);
    const char* name = client && client->name[0] ? client->name : nullptr;
    int32_t& cause = t->cause;
    switch (shot.kind) {
    case 0:
    case 1:
        cause = net ? 42 : 53;
        break;
    case 5:
        cause = net ? 55 : 0;
        break;
    case 3:
    case 4:
        cause = net ? (shooter == t->creditClient ? 59 : 61) : 57;
        break;
    default:
        break;
    }
    if (cause == 42 || cause == 55 || cause == 61) {
        t->shooterName = name;
        t->creditClient = shooter;
        t->creditDelta = 1;
        Actor* mine = actor;
        auto* other = client ? static_cast<Actor*>(client->pActor) : nullptr;
        if (other && player_GameClass() != 6 &&
            (other->logicClass & LC_TEAM_MASK) == (mine->logicClass & LC_TEAM_MASK) &&
            (mine->logicClass & LC_TEAM_MASK))
            t->creditDelta = -1;
    } else if (cause == 53) {
        t->creditClient = shooter;
        t->creditDelta = -1;
    } else if (cause == 57) {
        t->creditClient = shooter;
        t->creditDelta = 1;
    }
}

// The body's own hurts: a hard landing (forced through), a hurting floor,
// drowning and crushing; a death by them is the player's own.
void damage_FromBody(const PlayerRecord* player, const PlayerHit* hit, float dt, DamageTally* t)
{
    if (hit->impact > player->fallDamageSpeed) {
        t->causeDamage = (hit->impact - player->fallDamageSpeed) * player->fallDamageScale;
        t->D += t->causeDamage;
        t->cause = 44;
        t->forced = 1;
    }
    if (hit->floorLevel) {
        t->causeDamage = hit->floorLevel == 4 ? 500.0f : hit->floorLevel == 2 ? 2.0f * dt : dt;
        t->D += t->causeDamage;
        t->cause = 46;
    }
    if (hit->underwaterTime > player->drownTime) {
        t->causeDamage = player->drownDamageRate * dt;
        t->D += t->causeDamage;
        t->cause = 48;
    }
    if (hit->availableHeight < hit->neededHeight && hit->neededHeight > 0.0f) {
        // The less room is left, the more it hurts: nothing while the body
        // just fits, the most (50 per second) when the room has closed.
        float c = dt * 5.0f / hit->neededHeight * (hit->neededHeight - hit->availableHeight) * 10.0f;
        t->causeDamage = c > 0.0f ? c : 0.0f;
        t->D += t->causeDamage;
        t->cause = 50;
    }
    if (t->cause >= 44 && t->cause <= 50) {
        t->creditClient = damage_OwnClient();
        t->creditDelta = -1;
        t->shooterName = nullptr;
    }
}

// A death: announced (a kill by a nameless shooter is not) and scored, with
// the cause's cry and the death sound.
void damage_Death(PlayerRecord* player, const DamageTally& t)
{
    const int32_t cause = t.cause;
    // Every game type announces the death and scores it: a local game
    // has its own causes (53, 57) and shows its lines like any other.
    bool announce = !(cause == 42 || cause == 55 || cause == 61) || t.shooterName;
    if (announce)
        damage_PostTexts(cause, t.shooterName);
    Dbm_PostFragDelta(t.creditClient, t.creditDelta);
    if (cause == 44)
        player_PlaySound(player, PSND_CRUNCH);
    else if (cause == 48)
        player_PlaySound(player, PSND_WATERDIE);
    else if (cause == 50)
        player_PlaySound(player, PSND_SPLAT);
    player_PlaySound(player, PSND_DIE);
}

// A hurt survived: blood and a cry for a shot, the crunch of a landing, and
// when the health shown drops a whole point the cause's own cry (a drowning
// player also breathes out bubbles).
void damage_Pain(Actor* actor, PlayerRecord* player, const DamageTally& t, float before)
{
    const int32_t cause = t.cause;
    if (cause == 42 || cause == 53) {
        if (Player_hooks.blood && actor->pSector)
            Player_hooks.blood(actor->pSector, t.bloodPos, 1);
        player_PlaySound(player, PSND_GOTSHOT);
    }
    if (cause == 44)
        player_PlaySound(player, PSND_CRUNCH);
    bool ticked = before > 0.0f && damage_Round(before) != damage_Round(before - t.causeDamage);
    if (!ticked)
        return;
    if (cause == 46) {
        player_PlaySound(player, PSND_SHRIEK);
    } else if (cause == 48) {
        player_PlaySound(player, PSND_CHOKE);
        if (Player_hooks.bubbles && actor->pSector) {
            float s, c;
            Math_SinCos(actor->yaw, &s, &c);
            float p[3] = {actor->pos[0] + 2.0f * s, actor->pos[1] + actor->eyeHeight, actor->pos[2] + 2.0f * c};
            Player_hooks.bubbles(actor->pSector, p, 1 + int32_t(Math_Random() % 8));
        }
    } else if (cause == 50) {
        player_PlaySound(player, PSND_CRUSH);
    }
}

}  // namespace

float Player_TakeDamage(Actor* actor, PlayerHit* hit)
{
    auto* player = actor ? static_cast<PlayerRecord*>(actor->logicData) : nullptr;
    if (!player || !hit)
        return player ? player->health : 0.0f;
    const float dt = Actor_GetFrameTime();
    const float star = player->starOn ? 0.25f : 1.0f;
    const float before = player->health;
    DamageTally t{};
    t.creditClient = damage_OwnClient();
    t.creditDelta = -1;

    ShotInfo shot{};
    if (hit->shot && damage_ReadShot(hit->shot, &shot))
        damage_FromShot(actor, player, hit, shot, &t);
    damage_FromBody(player, hit, dt, &t);
    float lost = Player_LoseHealth(player, star * t.D * player->damageMultiplier, t.forced);
    // The debug log follows the fight.
    if (hit->shot && lost > 0.0f)
        player_Services()->debugPrint("Player_TakeDamage: a shot took %.2f, health %.2f\n", double(lost),
                                      double(player->health));
    if (!t.cause || !(lost > 0.0f))
        return player->health;
    if (player->health <= 0.0f)
        damage_Death(player, t);
    else
        damage_Pain(actor, player, t, before);
    return player->health;
}

// ---- Lamp and mine car -------------------------------------------------------------------------------

void Player_ToggleLamp(PlayerRecord* player)
{
    if (!player)
        return;
    if (player->playerFlags & PLR_LAMP_ON) {
        player_LampOut(player, false);
        return;
    }
    if (!Player_FindItemOfClass(player, INV_CLASS_FUEL, 1) || (player->playerFlags & PLR_HEAD_UNDER_WATER))
        return;
    player_PlaySound(player, PSND_LIGHTLAMP);
    Render_LampOn();
    player->playerFlags |= PLR_LAMP_ON;
    if (Actor* a = player->pActor) {
        Actor_AddFlags(a, ACTOR_LIGHTSRC);
        Actor_ClearFlags(a, ACTOR_SHADE);
    }
}

int Player_ToggleMineCar(PlayerRecord* player)
{
    if (!player || !player->pActor || !player->pActor->pSector ||
        !(player->pActor->pSector->flags1 & 0x10000000u))
        return 0;
    player->playerFlags ^= PLR_IN_MINECAR;
    if (player->playerFlags & PLR_IN_MINECAR) {
        if (Player_hooks.mineCarStart)
            Player_hooks.mineCarStart(player->pMineCar, player->pActor);
    } else if (Player_hooks.mineCarStop) {
        Player_hooks.mineCarStop(player->pMineCar);
    }
    return 1;
}

// ---- Star and cloak ------------------------------------------------------------------------------------

void Player_StartStar(void)
{
    damage_StartPowerUp(&PlayerRecord::starOn, &PlayerRecord::starShown, &player_idStarTask, &player_starBlinks,
                        player_StarTask);
}

void Player_StartCloak(void)
{
    damage_StartPowerUp(&PlayerRecord::cloakOn, &PlayerRecord::cloakShown, &player_idCloakTask,
                        &player_cloakBlinks, player_CloakTask);
}

int32_t player_StarTask(intptr_t)
{
    return damage_PowerUpTask(&PlayerRecord::starOn, &PlayerRecord::starShown, &player_idStarTask,
                              &player_starBlinks);
}

int32_t player_CloakTask(intptr_t)
{
    return damage_PowerUpTask(&PlayerRecord::cloakOn, &PlayerRecord::cloakShown, &player_idCloakTask,
                              &player_cloakBlinks);
}
