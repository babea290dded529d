// The enemy logic's neighbours as the program has them: game sounds, object
// creation and corpses of the furniture module, shots and weapon slots of
// the combat modules, the player, the nodes. Logic_FillDefaultHooks puts
// them into the empty slots of Logic_hooks.
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "core/Path.h"
#include "devices/Sound.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Node.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/NetMsg.h"

namespace {

// Adapts the enemy logic's hook signatures to the sound, object, shot, weapon, player, node and
// network modules, and installs those adapters. Each wrapper reorders or converts arguments, picks
// a weapon slot or guards against a missing object before handing over to the module that does the
// work. Logic_FillDefaultHooks is the way in: it fills slots that are still null, so a hook set
// earlier wins. A hit record decoded by wire_ReadHit is kept by pointer, and wire_SendHit later
// rebuilds the message from it.
intptr_t wire_PlaySound(DigiSound* sound, Actor* actor, int32_t volume, int32_t priority, uint32_t flags)
{
    // The hook takes volume before priority and Misc_PlaySoundAtActor takes them the other way
    // round. Both are int32_t, so the compiler would not notice if the swap were lost.
    return reinterpret_cast<intptr_t>(Misc_PlaySoundAtActor(sound, actor, priority, volume, flags));
}

void wire_SetPitch(intptr_t playing, float pitch)
{
    // The handle is looked up again on each call because the sound may have ended since it was
    // started; an id of 0 then leaves the pitch alone.
    uint32_t id = Misc_GetSoundInstance(reinterpret_cast<PlayingSound*>(playing));
    if (id)
        Sound_SetInstParamValue(int32_t(id), 8, pitch);
}

Actor* wire_CreateObject(const char* item, Sector* sector, float x, float y, float z, int32_t flags)
{
    float pos[3] = {x, y, z};
    // Mode 99 (drops and thrown items): the item's name is also the
    // representation that decides when its descriptor is missing.
    if (flags == MISC_MODE_BY_NAME)
        return Misc_CreateObjectRep(item, item, sector, pos, 0);
    return Misc_CreateObject(item, sector, pos, flags, 0);
}

void wire_FireShot(Actor* actor, const EnemyKind* kind, float y, uint16_t pitch, uint16_t yaw, float damage)
{
    // A weapon set on the kind itself goes before its numbered slot. wire_Spread makes the same
    // choice, so the spread reported belongs to the weapon fired; keep the two in step.
    const WeaponModeParams* slot = kind->weapon ? kind->weapon : Enemy_GetWeaponSlot(kind->weaponSlot);
    if (!slot)
        return;
    ShotRequest request;
    memset(&request, 0, sizeof request);
    // Weapon_FillShot has to run before the lines below, which replace its values with the
    // caller's. Of the origin only the height is replaced.
    Weapon_FillShot(&request, actor, slot, kind->armed ? SHOT_BULLET : SHOT_TRACE, 0);
    request.origin[1] = y;
    request.pitch = pitch;
    request.yaw = yaw;
    request.damage = damage;
    // A weapon slot whose item file is missing has no reach: the enemy's sight
    // range stands in, so that its shots still arrive.
    if (request.range <= 0.0f)
        request.range = kind->fovDist;
    Shot_ThrowProjectile(&request, nullptr, 1);
}

Actor* wire_ThrowProjectile(Actor* actor, const EnemyKind* kind, uint16_t pitch, uint16_t yaw)
{
    // The item name alone decides the slot and the shot kind: "pknife.itm" in any letter case is a
    // knife, and every other item is handled as dynamite.
    bool knife = strcasecmp(kind->throwItem, "pknife.itm") == 0;
    const WeaponModeParams* slot = Enemy_GetWeaponSlot(knife ? ENEMY_SLOT_KNIFE : ENEMY_SLOT_DYNAMITE);
    if (!slot)
        return nullptr;
    char base[ENEMY_NAME];
    Path_GetBaseName(kind->throwItem, base, sizeof base);
    ProjectileDef* def = shot_LoadProjectile(base);
    if (!def)
        return nullptr;
    ShotRequest request;
    memset(&request, 0, sizeof request);
    Weapon_FillShot(&request, actor, slot, knife ? SHOT_THROWN : SHOT_EXPLOSIVE, 0);
    request.projectile = def;
    request.pitch = pitch;
    request.yaw = yaw;
    Actor* out = nullptr;
    Shot_ThrowProjectile(&request, &out, 1);
    // No projectile may come back, so the owner is set only on a real actor; the caller gets null
    // in that case.
    if (out)
        Shot_SetOwner(out, actor, 1.0f);
    return out;
}

Actor* wire_LocalPlayer(void)
{
    PlayerRecord* p = Player_GetCurrent();
    return p ? p->pActor : nullptr;
}

int wire_Cloaked(void)
{
    PlayerRecord* p = Player_GetCurrent();
    return p && p->cloakOn;
}

void wire_CountHit(int killed)
{
    // A kill adds one to statistic 2 only and a hit without a kill adds one to statistic 1, so a
    // single call never counts in both.
    if (Player_hooks.addLevelStat)
        Player_hooks.addLevelStat(killed ? 2 : 1, 1);
}

int wire_ReadHit(const uint8_t* record, Actor* victim, EnemyHit* hit)
{
    ShotRequest request;
    uint32_t attacker = 0;
    // A nonzero return means the record could not be read as a shot. The caller's hit is then left
    // untouched, so its fields must not be used.
    if (Shot_ReadHitMessage(record, NETMSG_HEADER_SIZE + 38, &request, &attacker) != 0)
        return 1;
    memset(hit, 0, sizeof *hit);
    hit->kind = request.kind;
    hit->damage = request.damage;
    // The hit record keeps the sideways offset negated and the height above the feet.
    hit->offset = -request.collision.contactX;
    hit->height = request.collision.contactY;
    Shot_ComputeImpulse(&request, 150.0f, 5.0f, hit->push);
    // Only the low 19 bits are used to look up the shooter: 0x80005 becomes 0x00005.
    void* shooter = Dbm_ResolveNID(attacker & 0x7FFFF);
    // The id may resolve to something other than an actor, and the cast would then be wrong, so
    // such a shooter is stored as null.
    hit->shooter = World_ClassOf(shooter) == WORLD_TAG_ACTOR ? static_cast<Actor*>(shooter) : nullptr;
    // The pointer is borrowed, not copied: the message bytes must outlive the hit if it is to be
    // passed to wire_SendHit.
    hit->record = record;
    (void)victim;
    return 0;
}

// A hit sent on: the DbmShot the hit came in with, its damage replaced,
// placed at the receiver's position and addressed from `from` to `to`.
void wire_SendHit(Actor* from, Actor* to, const EnemyHit* hit)
{
    // Sending on needs the original record to rebuild the shot from and a receiver with a network
    // id; lacking either, the hit is dropped silently.
    if (!hit->record || !Actor_IsValid(from) || !Actor_IsValid(to) || !to->netId)
        return;
    NetMsgShotHit shot;
    float point[3];
    uint32_t a = 0, b = 0;
    if (NetMsg_BreakDbmShot(hit->record, NETMSG_HEADER_SIZE + 38, &shot, point, &a, &b) != 0)
        return;
    // Copies the float's bit pattern without numeric conversion: a damage of 1.0 is stored as
    // 0x3F800000. An ordinary assignment to an integer field would store 1 instead.
    std::memcpy(&shot.word2, &hit->damage, 4);
    NetMessage* m = NetMsg_MakeDbmShot(&shot, to->pos, a, b);
    NetMsg_SetSource(m->bytes, from->netId);
    NetMsg_SetTarget(m->bytes, to->netId);
    NetMsg_Post(to->netId, 0, m);
}

// DbmShotKilled or DbmShotWounded to the shooter, from its victim.
void wire_TellShooter(Actor* shooter, Actor* victim, int killed)
{
    // A shooter without a network id gets no message. The victim may already be gone, in which
    // case 0 is sent as the source.
    if (Actor_IsValid(shooter) && shooter->netId)
        Dbm_SendMessage(shooter->netId, Actor_IsValid(victim) ? victim->netId : 0,
                        killed ? MSG_DbmShotKilled : MSG_DbmShotWounded);
}

float wire_Spread(const EnemyKind* kind)
{
    const WeaponModeParams* slot = kind->weapon ? kind->weapon : Enemy_GetWeaponSlot(kind->weaponSlot);
    return slot ? slot->spread : 0.0f;
}

void* wire_FirstHide(void)
{
    for (Node* n = Node_GetFirst(); n; n = Node_GetNext(n))
        if (n->type == NODE_HIDE)
            return n;
    return nullptr;
}

void* wire_NextHide(void* node)
{
    // The search starts after the given node, so passing back each result visits every hide node
    // once and ends with null. The node must still be in the list when this is called.
    for (Node* n = Node_GetNext(static_cast<Node*>(node)); n; n = Node_GetNext(n))
        if (n->type == NODE_HIDE)
            return n;
    return nullptr;
}

void wire_NodePosition(void* node, float out[3], Sector** sector, uint32_t* lastUsed)
{
    auto* n = static_cast<Node*>(node);
    out[0] = n->x;
    out[1] = n->y;
    out[2] = n->z;
    *sector = n->sector;
    *lastUsed = n->expiry;
}

}  // namespace

void Logic_FillDefaultHooks(LogicHooks* hooks)
{
    LogicHooks& h = *hooks;
    // Each slot is tested separately, so a caller may preset some hooks and take the rest from
    // here; a second call changes nothing.
    if (!h.playSoundAtActor)
        h.playSoundAtActor = wire_PlaySound;
    if (!h.setSoundPitch)
        h.setSoundPitch = wire_SetPitch;
    if (!h.createObject)
        h.createObject = wire_CreateObject;
    if (!h.makeCorpse)
        h.makeCorpse = misc_CreateCorpseFromActor;
    if (!h.fireShot)
        h.fireShot = wire_FireShot;
    if (!h.throwProjectile)
        h.throwProjectile = wire_ThrowProjectile;
    if (!h.setFuse)
        h.setFuse = Shot_SetFuse;
    if (!h.weaponSpread)
        h.weaponSpread = wire_Spread;
    if (!h.localPlayerActor)
        h.localPlayerActor = wire_LocalPlayer;
    if (!h.localPlayerCloaked)
        h.localPlayerCloaked = wire_Cloaked;
    if (!h.countHit)
        h.countHit = wire_CountHit;
    if (!h.readHit)
        h.readHit = wire_ReadHit;
    if (!h.sendHit)
        h.sendHit = wire_SendHit;
    if (!h.tellShooter)
        h.tellShooter = wire_TellShooter;
    if (!h.firstHideNode)
        h.firstHideNode = wire_FirstHide;
    if (!h.nextHideNode)
        h.nextHideNode = wire_NextHide;
    if (!h.nodePosition)
        h.nodePosition = wire_NodePosition;
    // These lambdas capture nothing, which lets them convert to plain function pointers. They are
    // needed because the hooks handle nodes as void pointers.
    if (!h.nodeIndex)
        h.nodeIndex = [](void* node) { return Node_GetIndex(static_cast<Node*>(node)); };
    if (!h.nodeFromIndex)
        h.nodeFromIndex = [](uint32_t index) -> void* { return Node_FromIndex(index); };
    if (!h.nodeNew)
        h.nodeNew = Node_New;
}

void enemy_LoadWeaponSlots(void) { Weapon_LoadEnemyWeapons(); }

const WeaponModeParams* Enemy_GetWeaponSlot(int32_t slot) { return Weapon_GetEnemyWeapon(slot); }
