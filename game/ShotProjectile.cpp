// Projectiles: thrown knives and sticks of dynamite as 3D-model actors. Born
// held (invisible, not colliding, glued to the thrower's hand), released with
// a power, they fly under gravity, hurt the first living thing they strike,
// bounce, come to rest as a pickup or burn a fuse and explode.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/Item.h"
#include "core/Path.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "engine/Obj3DO.h"
#include "game/ShotPrivate.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DbmDispatch.h"
#include "world/HostHooks.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace {

// Moves projectile actors and turns their contacts into hits, pickups and explosions. Each actor's
// logicData points at a ProjectileState in shot_projectiles, and the two dispatch functions find
// it through shot_StateOf when a message arrives. Shot_ThrowProjectile creates actor and state,
// Shot_ReleaseProjectile lets it leave the hand, and ticks then move it through
// shot_MoveProjectile and shot_Step. For thrown ones the contact callback leaves the strike in
// file-level variables, which the tick resets before the move and reads after it, so moves must
// not be nested. Definitions are cached by file name and shared between states.
constexpr float SHOT_HAND_HEIGHT = 0.85f;   // of the thrower's height
constexpr int32_t SHOT_MAX_THROW_PITCH = 2730;   // about 60 degrees up
constexpr float SHOT_REST_SPEED = 0.1f;
// A full turn is 16384 angle units, so one degree is about 45.5 units and 90 degrees are 4096.
constexpr float SHOT_UNITS_PER_DEGREE = 16384.0f / 360.0f;
constexpr uint32_t SHOT_KILL_SECTOR = 0x1000000;
constexpr int32_t SHOT_MAX_DEFS = 64;   // names from messages must not grow the cache without bound

// The strike of the projectile being moved (one frame at a time).
Actor* shot_struck;
// Kept apart from the request, whose damage is set to 0 at the moment of the strike.
float shot_strikeDamage;
CollideResult shot_strikeResult;
bool shot_stop;
bool shot_stopOnWall;

// Its file name is empty, and that is what callers test to tell it from a real definition.
ProjectileDef shot_emptyDef;   // what a missing descriptor gives (never cached)

float shot_Speed(const Actor* a)
{
    return std::sqrt(a->vel[0] * a->vel[0] + a->vel[1] * a->vel[1] + a->vel[2] * a->vel[2]);
}

void shot_SetSpin(Actor* a, float yaw, float pitch, float roll)
{
    // The three values are degrees per unit of frame time, in the order yaw, pitch, roll;
    // shot_Step scales them to angle units.
    Obj3DO_SetActorSpin(a, yaw, pitch, roll);
}

bool shot_GetSpin(Actor* a, float spin[3])
{
    return Obj3DO_GetActorSpin(a, spin) != 0;
}

// A plain 3D-model actor when no object creator is wired.
Actor* shot_New3DActor(intptr_t model, Sector* sector, const float pos[3])
{
    if (shot_hooks.new3DObject)
        return shot_hooks.new3DObject(model, sector, pos);
    Actor* a = Actor_NewWithNID(0);
    if (!a)
        return nullptr;
    Actor_SetPosition(a, pos[0], pos[1], pos[2], sector);
    if (model) {
        // The actor takes its own reference, apart from the one the definition holds until
        // Shot_SysClose frees it.
        a->hRep = Res_AddRef(ResType("3DOF"), model);
        const WorldHooks* wh = WorldHooks_Get();
        a->pRepInstance = a->hRep && wh->obj3doCreateInstance ? wh->obj3doCreateInstance(a->hRep) : nullptr;
        a->repType = REP_3DO;
    }
    Actor_AddFlags(a, ACTOR_VISIBLE | ACTOR_MOBILE);
    return a;
}

void shot_ReadText(MHANDLE item, const char* key, char* out, int32_t cap)
{
    out[0] = 0;
    // A key that cannot be read gives an empty string, which callers take as not set. The buffer
    // must hold at least one character.
    if (Item_GetDataStr(item, key, out, cap) != 0)
        out[0] = 0;
    out[cap - 1] = 0;
}

DigiSound* shot_RegisterSound(MHANDLE item, const char* key)
{
    // The 8 extra bytes leave room for the extension appended to the longest name shot_ReadText
    // can return.
    char name[SHOT_NAME + 8];
    shot_ReadText(item, key, name, SHOT_NAME);
    if (!name[0])
        return nullptr;
    std::strcat(name, ".wav");
    return Sound_RegisterDigi(name, ResType("WAVD"), 0);
}

// One physics step of a projectile: gravity with floor and ceiling bounces,
// then the collision-tested move with the contact callback, then the spin.
void shot_Step(Actor* p, PhysicsContactFunc callback)
{
    Sector* S = p->pSector;
    if (!S)
        return;
    const float t = Actor_GetFrameTime();
    float v[3] = {p->vel[0], p->vel[1], p->vel[2]};
    float pos[3] = {p->pos[0], p->pos[1], p->pos[2]};
    float floor = Sector_FloorAt(S, pos[0], pos[2]);
    float ceiling = Sector_CeilingAt(S, pos[0], pos[2]);
    // Gravity is left out only for a projectile on or below the floor that is not rising, so one
    // at rest does not build up falling speed.
    if (pos[1] > floor || v[1] > 0.0f)
        v[1] += S->gravity * t;
    float ny = pos[1] + v[1] * t;
    // A sector under open sky has no ceiling to bounce off. Elsewhere the top of the projectile is
    // tested, and only while it rises.
    if (!(S->flags1 & SECTOR_F1_SKY) && ny + p->height > ceiling && v[1] > 0.0f) {
        Physics_ReflectOffCeiling(S, v, PHYSICS_MODE_NORMAL);
        ny = ceiling - p->height;
    }
    if (ny < floor) {
        // Only a falling projectile bounces; one that a raised floor has overtaken is just lifted
        // onto it. Gravity is negative here: at -30 and a frame time of 0.1, a rebound below 3 is
        // dropped to 0.
        if (v[1] < 0.0f) {
            Physics_ReflectOffFloor(S, v, PHYSICS_MODE_NORMAL);
            // A bounce smaller than one tick of gravity settles on the floor.
            if (v[1] < -S->gravity * t)
                v[1] = 0.0f;
        }
        ny = floor;
    }
    float to[3] = {pos[0] + v[0] * t, ny, pos[2] + v[2] * t};
    // The start point already has the new height, so the collision test below sees a purely
    // horizontal move.
    float from[3] = {pos[0], ny, pos[2]};
    PhysicsMove move;
    Physics_InitMove(&move);
    move.sector = S;
    move.oldPos = from;
    move.newPos = to;
    move.velocity = v;
    move.height = p->height;
    // An actor's radius may be negative; the collision test gets its size.
    move.radius = std::fabs(p->radius);
    // With no step height the projectile cannot climb a ledge, while the far drop limit lets it
    // fly out over any edge.
    move.stepHeight = 0.0f;
    move.maxDrop = COLLIDE_FAR;
    move.mode = PHYSICS_MODE_NORMAL;
    move.callback = callback;
    Physics_MoveWithCollision(p, &move);
    // Contacts run other code during the move, so the actor is tested again before it is written
    // to.
    if (!Actor_IsValid(p))
        return;
    // Only the height is set here, since x and z belong to the collision move. That move was lent
    // v as its velocity, so a change it made there reaches the actor with the next line.
    p->pos[1] = ny;
    p->vel[0] = v[0], p->vel[1] = v[1], p->vel[2] = v[2];
    float spin[3];
    if (shot_GetSpin(p, spin)) {
        // The cast wraps the angle. A pitch spin of -720 over a frame time of 0.1 is -72 degrees,
        // about -3277 units.
        p->yaw = uint16_t(p->yaw + Math_FloatToInt(t * spin[0] * SHOT_UNITS_PER_DEGREE));
        p->pitch = uint16_t(p->pitch + Math_FloatToInt(t * spin[1] * SHOT_UNITS_PER_DEGREE));
        p->roll = uint16_t(p->roll + Math_FloatToInt(t * spin[2] * SHOT_UNITS_PER_DEGREE));
    }
}

// Zero counts as not negative, so a fall that ends at rest is a change of sign too.
bool shot_Negative(float v) { return v < 0.0f; }

ProjectileState* shot_NewState(void)
{
    if (!shot_projectiles)
        Shot_SysOpen();
    auto* s = static_cast<ProjectileState*>(List_AddItem(shot_projectiles));
    // A state starts at all zeros: not held, no fuse sound and no pickup table until the caller
    // sets them.
    if (s)
        std::memset(s, 0, sizeof *s);
    return s;
}

void shot_RemoveState(ProjectileState* s)
{
    // The sound and the table belong to the state and end with it. The actor's logicData is not
    // touched, so the caller has to clear it.
    if (s->fuseSound && shot_hooks.stopSound)
        shot_hooks.stopSound(s->fuseSound);
    s->fuseSound = nullptr;
    if (s->pickupTable && shot_hooks.freePickupTable)
        shot_hooks.freePickupTable(s->pickupTable);
    s->pickupTable = nullptr;
    List_RemoveItem(shot_projectiles, s);
}

// Codes shared by both projectile logics: 102, 120, 123, 124, 132, 133.
int32_t shot_CommonDispatch(Actor* p, ProjectileState* s, int32_t count, intptr_t* words, bool* handled);

}  // namespace

ProjectileState* shot_StateOf(Actor* actor)
{
    if (!shot_projectiles || !Actor_IsValid(actor) || !actor->logicData)
        return nullptr;
    // The actor's pointer is only compared with the list entries and used after a match, so data
    // of another logic gives null. The list keeps the position of the walk itself, which is why
    // this must not be called from inside another walk of shot_projectiles.
    for (void* it = List_GetFirst(shot_projectiles); it; it = List_GetNext(shot_projectiles))
        if (it == actor->logicData)
            return static_cast<ProjectileState*>(it);
    return nullptr;
}

ProjectileState* Shot_GetProjectileState(Actor* projectile) { return shot_StateOf(projectile); }

ProjectileDef* shot_LoadProjectile(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    char base[SHOT_NAME];
    // The name is reduced to its base and must be a plain name before a file name is built from
    // it. The 4 characters held back are for the extension.
    Path_GetBaseName(name, base, sizeof base - 4);
    if (!base[0] || !Host_IsPlainName(base, sizeof base - 4))
        return nullptr;
    char file[SHOT_NAME];
    std::snprintf(file, sizeof file, "%.27s.itm", base);
    if (!shot_defs)
        Shot_SysOpen();
    int32_t n = 0;
    // A definition already loaded is shared, not copied. If none matches, n ends as the number of
    // cached entries for the limit below.
    for (auto* d = static_cast<ProjectileDef*>(List_GetFirst(shot_defs)); d;
         d = static_cast<ProjectileDef*>(List_GetNext(shot_defs)), ++n)
        if (std::strcmp(d->fileName, file) == 0)
            return d;
    MHANDLE item = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), file));
    // With 64 definitions cached, a further new name gets the empty definition and its item is
    // released. So null means a bad name or a failed list entry, and the empty definition means a
    // missing item or a full cache.
    if (!item || n >= SHOT_MAX_DEFS) {
        if (item)
            Res_Free(reinterpret_cast<intptr_t>(item));
        // Reset on every use, so nothing written to the shared fallback lasts into the next
        // request.
        shot_emptyDef = ProjectileDef{};
        return &shot_emptyDef;
    }
    auto* d = static_cast<ProjectileDef*>(List_AddItem(shot_defs));
    if (!d) {
        Res_Free(reinterpret_cast<intptr_t>(item));
        return nullptr;
    }
    // Zeroed first, so a model, explosion or dead item that the item does not name stays null and
    // Shot_SysClose skips it.
    std::memset(d, 0, sizeof *d);
    std::memcpy(d->fileName, file, sizeof file);
    if (const auto* block = static_cast<const ItemBlock*>(*item)) {
        std::snprintf(d->modelName, sizeof d->modelName, "%.31s", block->anim);
        // The text NULL in the animation field stands for no model, just as an empty field does.
        if (d->modelName[0] && std::strcmp(d->modelName, "NULL") != 0)
            d->model = Res_Alloc(ResType("3DOF"), d->modelName);
    }
    int32_t i = 0;
    if (Item_GetDataInt(item, "GROUND_CHOR", &i) == 0)
        d->groundChor = int16_t(i);
    char text[SHOT_NAME];
    shot_ReadText(item, "DEAD_ITEM", text, SHOT_NAME);
    if (text[0]) {
        Path_GetBaseName(text, d->deadItemName, SHOT_NAME - 4);
        char f[SHOT_NAME + 4];
        std::snprintf(f, sizeof f, "%s.itm", d->deadItemName);
        d->deadItem = Res_Alloc(ResType("ITEM"), f);
    }
    shot_ReadText(item, "EXPLOSION", text, SHOT_NAME);
    if (text[0])
        d->explosion = Res_Alloc(ResType("WAXF"), text);
    d->fuseSound = shot_RegisterSound(item, "FUSE_SOUND");
    d->explodeSound = shot_RegisterSound(item, "EXPLODE_SOUND");
    Item_GetDataFloat(item, "RADIUS", &d->radius);
    Item_GetDataFloat(item, "WALL_RADIUS", &d->wallRadius);
    Item_GetDataFloat(item, "RATE", &d->rate);
    Item_GetDataFloat(item, "MASS", &d->mass);
    Item_GetDataFloat(item, "DAMAGE", &d->damage);
    Item_GetDataFloat(item, "COLLIDE_RADIUS", &d->collideRadius);
    Item_GetDataFloat(item, "THROW_PITCH", &d->throwPitch);
    Item_GetDataInt(item, "LIFE", &d->life);
    Item_GetDataInt(item, "ALLOW_BOUNCE", &d->allowBounce);
    // The values have been copied out, so the item itself can go. The model, explosion, dead item
    // and sounds stay loaded with the definition.
    Res_Free(reinterpret_cast<intptr_t>(item));
    return d;
}

int shot_AttachProjectile(const ShotRequest* r, Actor* a)
{
    ProjectileState* s = shot_NewState();
    if (!s)
        return 1;
    s->actor = a;
    s->kind = r->kind;
    s->held = 1;
    // The request is copied whole, so callers may pass a local one.
    s->request = *r;
    s->def = r->projectile;
    a->pitch = r->pitch;
    a->yaw = r->yaw;
    a->roll = 0;
    float cr = s->def ? s->def->collideRadius : 0.0f;
    // The collide radius is half the height: 0.5 gives an actor 1 high. Without a definition both
    // are 0.
    a->height = 2.0f * cr;
    a->radius = cr;
    // Until it is released the projectile is hidden and hits nothing.
    a->flags = (a->flags | ACTOR_NO_COLLIDE) & ~uint32_t(ACTOR_VISIBLE | ACTOR_AUTO_VELOCITY);
    a->flags |= ACTOR_FLAGS_DIRTY;
    Actor_ClearLogic(a);
    Actor_SetLogic(a, "shot_ProjectileDispatch", s);
    return 0;
}

int32_t shot_ThrowInstant(ShotRequest* r, int firstPellet);   // ShotHit.cpp

int32_t Shot_ThrowProjectile(ShotRequest* r, Actor** out, int firstPellet)
{
    if (out)
        *out = nullptr;
    if (!r)
        return 0;
    // Traces and bullets have no flight: they are settled within this call and create no actor
    // here.
    if (r->kind == SHOT_TRACE || r->kind == SHOT_BULLET)
        return shot_ThrowInstant(r, firstPellet);
    ProjectileDef* d = r->projectile;
    // A throw needs a definition with a model to fly.
    Actor* a = d && d->fileName[0] ? shot_New3DActor(d->model, r->sector, r->origin) : nullptr;
    // The result depends on the kind, not on success: explosives give 0 and the others 1, here as
    // well as at the end. A caller learns from *out whether a projectile exists.
    if (!a)
        return r->kind == SHOT_EXPLOSIVE ? 0 : 1;
    a->logicClass |= LC_PROJECTILE | LC_ITEM;
    if (shot_IsNetworkGame())
        std::snprintf(a->itemName, sizeof a->itemName, "%.19s", d->modelName);
    if (shot_AttachProjectile(r, a) != 0) {
        actor_Destroy(a);
        return r->kind == SHOT_EXPLOSIVE ? 0 : 1;
    }
    // The creation is sent only after the state is attached, when the actor's size, angles and
    // flags are set.
    if (Router_GetClientCount() > 1)
        Dbm_SendActorCreate(a, 0);
    if (shot_hooks.markActorChanged)
        shot_hooks.markActorChanged(a);
    if (out)
        *out = a;
    if (r->kind != SHOT_EXPLOSIVE)
        return 1;
    ProjectileState* s = static_cast<ProjectileState*>(a->logicData);
    // A negative life counts as 0, which makes the fuse run out at the first tick.
    s->fuseEnd = shot_Now() + uint32_t(d->life > 0 ? d->life : 0);
    // The state was attached under the thrown logic. It is handed over unchanged to the explosive
    // logic, whose tick watches the fuse.
    Actor_ClearLogic(a);
    Actor_SetLogic(a, "shot_ExpProjectileDispatch", s);
    if (d->fuseSound && !s->fuseSound && shot_hooks.playSoundAtActor)
        s->fuseSound = shot_hooks.playSoundAtActor(d->fuseSound, a, 64, 64, 1);
    return 0;
}

void Shot_ReleaseProjectile(Actor* p, Actor* t, float w)
{
    ProjectileState* s = shot_StateOf(p);
    if (!s || !Actor_IsValid(t))
        return;
    // Reverses the hidden, non-colliding state that shot_AttachProjectile set.
    p->flags = ((p->flags | ACTOR_VISIBLE) & ~uint32_t(ACTOR_NO_COLLIDE)) | ACTOR_FLAGS_DIRTY;
    uint16_t yaw = t->yaw;
    // Only the local player's own throws of other kinds are aimed for them, and only the yaw is
    // taken from the result; the pitch comes from the thrower below.
    if (s->kind != SHOT_EXPLOSIVE && t == shot_LocalActor()) {
        ShotRequest aim{};
        aim.pitch = t->pitch;
        aim.yaw = t->yaw;
        PlayerRecord* player = shot_hooks.localPlayer ? shot_hooks.localPlayer() : nullptr;
        weapon_AutoAim(&aim, player, 0);
        yaw = aim.yaw;
    }
    float tp = s->def ? s->def->throwPitch : 0.0f;
    // The signed cast lets a stored pitch of 65024 count as -512. The throw pitch is in degrees:
    // 45 adds 2048, so a thrower at 1024 reaches 3072 and is cut to 2730.
    int32_t pitch = int16_t(t->pitch) + int32_t(tp * 16384.0f / 360.0f);
    if (pitch > SHOT_MAX_THROW_PITCH)
        pitch = SHOT_MAX_THROW_PITCH;
    // w scales the throw. A rate of 40 with w at 0.1 gives 4, which is raised to 10 so that a weak
    // throw still leaves the hand. At w 0 the speed stays 0 and the projectile is simply dropped.
    float speed = s->request.rate * w;
    if (w > 0.0f && speed < 10.0f)
        speed = 10.0f;
    Actor_SetPosition(p, t->pos[0], t->pos[1] + SHOT_HAND_HEIGHT * t->height, t->pos[2], t->pSector);
    // The thrower's own velocity is the base and the throw is added to it. The mask folds a
    // negative pitch into one turn: -512 becomes 15872.
    PolarVector v{t->vel[0], t->vel[1], t->vel[2], speed, uint16_t(pitch & 0x3FFF), yaw};
    Math_AddPolar(&v);
    p->vel[0] = v.x, p->vel[1] = v.y, p->vel[2] = v.z;
    p->yaw = yaw;
    // Taking away half the range centres the random yaw and roll spin around zero. A full throw
    // with w at 1 tumbles two turns in pitch per unit of frame time, and w 0 gives no spin.
    shot_SetSpin(p, Math_RandomFloat(180.0f * w) - 90.0f * w, -720.0f * w, Math_RandomFloat(45.0f * w) - 22.5f * w);
    // From here on shot_MoveProjectile moves it freely instead of placing it at the hand.
    s->held = 0;
}

void Shot_SetFuse(Actor* p, uint32_t ms)
{
    // The time counts from now and replaces any earlier end. An actor that is not a projectile is
    // ignored.
    if (ProjectileState* s = shot_StateOf(p))
        s->fuseEnd = shot_Now() + ms;
}

void shot_MoveProjectile(ProjectileState* s, Actor* p, PhysicsContactFunc callback)
{
    Actor* t = Actor_IsValid(s->request.shooter) ? s->request.shooter : nullptr;
    // A projectile marked held whose thrower is gone skips this and falls freely.
    if (s->held && t) {
        Actor_SetPosition(p, t->pos[0], t->pos[1] + SHOT_HAND_HEIGHT * t->height, t->pos[2], t->pSector);
        return;
    }
    const float old[3] = {p->vel[0], p->vel[1], p->vel[2]};
    uint32_t saved = t ? t->flags : 0;
    // The projectile starts inside the thrower's reach, so the thrower must not collide during the
    // step.
    if (t)
        t->flags |= ACTOR_NO_COLLIDE;
    shot_Step(p, callback);
    // Only the collision bit goes back to its old value, so other flags changed during the step
    // are kept. The thrower is tested again because a contact may have removed it.
    if (t && Actor_IsValid(t))
        t->flags = (t->flags & ~uint32_t(ACTOR_NO_COLLIDE)) | (saved & ACTOR_NO_COLLIDE);
    if (!Actor_IsValid(p))
        return;
    // A vertical speed of -5 that becomes 3, or settles at 0, counts as a bounce. Yaw and roll
    // spin turn round at half strength, while the pitch spin goes on.
    if (shot_Negative(old[1]) != shot_Negative(p->vel[1])) {
        float spin[3];
        if (shot_GetSpin(p, spin))
            shot_SetSpin(p, -spin[0] * 0.5f, spin[1], -spin[2] * 0.5f);
        s->bounced = 1;
    }
    // With almost no vertical speed it slows as if sliding, by a quarter on each call: 8 becomes
    // 6, then 4.5. The frame time plays no part in this.
    if (std::fabs(p->vel[1]) < 0.1f)
        p->vel[0] *= 0.75f, p->vel[2] *= 0.75f;
    // A change of sign in x or z is taken as a rebound and costs half of the horizontal speed.
    if (shot_Negative(old[0]) != shot_Negative(p->vel[0]) || shot_Negative(old[2]) != shot_Negative(p->vel[2]))
        p->vel[0] *= 0.5f, p->vel[2] *= 0.5f;
}

void shot_ProjectileHit(Actor* p, CollideResult* hit, Wall* wall)
{
    // Once a contact has stopped the projectile, further contacts in the same move are ignored.
    if (shot_stop)
        return;
    ProjectileState* s = shot_StateOf(p);
    if (!s)
        return;
    if (!hit) {
        if (wall) {
            Wall_PostTriggerEvent(wall, nullptr, 256, SHOT_THROWN, 0.0f, 0.0f);
            shot_stop = shot_stopOnWall;
            // A projectile that has touched a wall no longer hurts anyone, even if it bounces on.
            s->request.damage = 0.0f;
        }
        return;
    }
    if (hit->hitType == COLLIDE_HIT_ACTOR) {
        Actor* a = hit->pHitActor;
        const uint32_t living = LC_PLAYER | LC_GOODGUY | LC_BADGUY | LC_VERMIN;
        const uint32_t things = LC_PROJECTILE | LC_ITEM | LC_CORPSE | LC_FX;
        // The target needs one of the living bits and none of the others, so a creature already
        // marked as a corpse is passed over.
        if (!Actor_IsValid(a) || (a->flags & ACTOR_NO_COLLIDE) || !(a->logicClass & living) ||
            (a->logicClass & things))
            return;
        // The strike is only noted here. The tick deals it after the move, when the actor's speed
        // and angles are final.
        shot_strikeResult = *hit;
        shot_struck = a;
        shot_strikeDamage = s->request.damage;
        // With its damage already spent, a projectile treats a body like a wall and goes on if it
        // may bounce. With damage left, the strike always stops it.
        shot_stop = shot_strikeDamage == 0.0f ? shot_stopOnWall : true;
        // Clearing the damage limits a throw to one wounded actor.
        s->request.damage = 0.0f;
    } else if (hit->hitType == COLLIDE_HIT_WALL && hit->pHitWall) {
        Wall_PostTriggerEvent(hit->pHitWall, nullptr, 256, SHOT_THROWN, hit->contactX, hit->contactY);
        shot_stop = shot_stopOnWall;
        s->request.damage = 0.0f;
    }
}

static void shot_ContactCallback(Actor* actor, CollideResult* result, Wall* wall)
{
    shot_ProjectileHit(actor, result, wall);
}

// ---- The two logics ---------------------------------------------------------------------------

int shot_SaveProjectile(SaveTransferFunc transfer, const ProjectileState* s)
{
    // The thrower is saved by its actor number, since a pointer means nothing after loading;
    // 0xFFFFFFFF stands for no thrower.
    uint32_t kind = uint32_t(s->kind), fuse = s->fuseEnd, thrower = 0xFFFFFFFFu, dmg, mass;
    uint8_t held = s->held, explode = s->explode, bounced = s->bounced, hasTable = s->pickupTable ? 1 : 0;
    if (Actor_IsValid(s->request.shooter))
        thrower = s->request.shooter->number;
    std::memcpy(&dmg, &s->request.damage, 4);
    std::memcpy(&mass, &s->request.mass, 4);
    // The order and sizes written here must match shot_RestoreProjectile field by field. Results
    // are collected with OR, so one failed transfer makes the whole save return 1.
    int r = ModuleLife_TransferDword(transfer, &kind);
    r |= transfer(&held, 1) | transfer(&explode, 1);
    r |= ModuleLife_TransferDword(transfer, &fuse) | ModuleLife_TransferDword(transfer, &thrower);
    r |= ModuleLife_TransferDword(transfer, &dmg) | ModuleLife_TransferDword(transfer, &mass);
    r |= transfer(&bounced, 1) | transfer(&hasTable, 1);
    if (hasTable && shot_hooks.savePickupTable)
        r |= shot_hooks.savePickupTable(transfer, s->pickupTable);
    char name[SHOT_NAME] = {};
    if (s->def)
        std::memcpy(name, s->def->fileName, sizeof name);
    name[SHOT_NAME - 1] = 0;
    // The definition is saved as a length byte and its file name. Length 0 means no definition,
    // and no name bytes follow.
    uint8_t len = uint8_t(std::strlen(name));
    r |= transfer(&len, 1);
    if (len)
        r |= transfer(name, len);
    return r ? 1 : 0;
}

// Reads a saved state into a new list entry bound to p; 0, or 1 refused.
static int shot_RestoreProjectile(SaveTransferFunc transfer, Actor* p)
{
    uint32_t kind = 0, fuse = 0, thrower = 0, dmg = 0, mass = 0;
    uint8_t held = 0, explode = 0, bounced = 0, hasTable = 0, len = 0;
    int r = ModuleLife_TransferDword(transfer, &kind);
    r |= transfer(&held, 1) | transfer(&explode, 1);
    r |= ModuleLife_TransferDword(transfer, &fuse) | ModuleLife_TransferDword(transfer, &thrower);
    r |= ModuleLife_TransferDword(transfer, &dmg) | ModuleLife_TransferDword(transfer, &mass);
    r |= transfer(&bounced, 1) | transfer(&hasTable, 1);
    void* table = nullptr;
    // The table is read only if everything before it was read, so a broken stream is not handed to
    // the hook.
    if (!r && hasTable && shot_hooks.restorePickupTable)
        r |= shot_hooks.restorePickupTable(transfer, &table);
    // The length byte is at most 255, so the name always fits and one zero remains behind it.
    char name[256] = {};
    r |= transfer(&len, 1);
    if (!r && len)
        r |= transfer(name, len);   // all bytes are read to stay in step; the name is cut below
    name[SHOT_NAME - 1] = 0;
    // Only thrown and explosive projectiles have a state to restore. No state owns the table yet,
    // so it is freed here before the refusal.
    if (r || (kind != SHOT_THROWN && kind != SHOT_EXPLOSIVE)) {
        if (table && shot_hooks.freePickupTable)
            shot_hooks.freePickupTable(table);
        return 1;
    }
    ProjectileState* s = shot_NewState();
    if (!s)
        return 1;
    s->actor = p;
    s->kind = int32_t(kind);
    s->held = held;
    s->explode = explode;
    s->fuseEnd = fuse;
    s->request.kind = int32_t(kind);
    s->request.shooter = thrower == 0xFFFFFFFFu ? nullptr : Actor_FindByNumber(thrower);
    std::memcpy(&s->request.damage, &dmg, 4);
    std::memcpy(&s->request.mass, &mass, 4);
    s->bounced = bounced;
    s->pickupTable = table;
    // The definition is looked up by name again, which loads it or shares the cached one. The
    // pointer is then also set in the request.
    s->def = name[0] ? shot_LoadProjectile(name) : nullptr;
    s->request.projectile = s->def;
    // Only the data pointer is set here; which logic the actor runs is not changed.
    p->logicData = s;
    return 0;
}

namespace {

int32_t shot_CommonDispatch(Actor* p, ProjectileState* s, int32_t count, intptr_t* words, bool* handled)
{
    *handled = true;
    // Handled stays true for the codes listed here, and the default case clears it so that the
    // caller goes on with its own codes. The state may be null in each of them.
    switch (words[1]) {
    case LOGIC_MSG_FREE:
        if (s)
            shot_RemoveState(s);
        // The state goes first, then the actor's links to it, and the actor last, so its
        // destruction finds no state to reach for.
        Actor_ClearLogic(p);
        p->logicData = nullptr;
        actor_Destroy(p);
        return 0;
    case LOGIC_MSG_NETWORK: {
        const auto* r = count > 2 ? reinterpret_cast<const uint8_t*>(words[2]) : nullptr;
        ShotRequest hit;
        uint32_t source = 0;
        // Only a projectile whose definition names an explosion reacts to being shot, and only if
        // the message reads well and carries damage.
        if (s && r && s->def && s->def->explosion && Shot_ReadHitMessage(r, 54, &hit, &source) == 0 &&
            hit.damage != 0.0f) {
            shot_exploder = source;
            // The projectile is only marked; no blast happens inside this message.
            s->explode = 1;
        }
        return 0;
    }
    case LOGIC_MSG_SAVE:
        if (s && count > 3)
            shot_SaveProjectile(reinterpret_cast<SaveTransferFunc>(words[3]), s);
        return 0;
    case LOGIC_MSG_RESTORE:
        // Cleared before reading, so a failed restore leaves no pointer behind.
        p->logicData = nullptr;
        if (count > 3 && shot_RestoreProjectile(reinterpret_cast<SaveTransferFunc>(words[3]), p) != 0) {
            // A state that does not read leaves a still actor without logic.
            Actor_ClearLogic(p);
        }
        return 0;
    case 132:
        // Permission is granted by client 1 only, for codes 103 and 116, and after the claim for
        // the asking client returned 0.
        if (count > 3 && Router_GetOwnClientID() == 1 && (words[3] == 103 || words[3] == 116) &&
            Actor_Claim(uint32_t(words[2]), p) == 0)
            return Dbm_GrantLogicPermission(count, words);
        return 0;
    case 133:
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// The projectile a dispatch is for (words[0], the message in words[1]), or
// null when there is none.
Actor* shot_DispatchedActor(int32_t count, intptr_t* words)
{
    // Both the actor and the message code are needed, so fewer than two words is no dispatch at
    // all.
    if (count < 2)
        return nullptr;
    Actor* p = reinterpret_cast<Actor*>(words[0]);
    return Actor_IsValid(p) ? p : nullptr;
}

}  // namespace

int32_t shot_ProjectileDispatch(int32_t count, intptr_t* words)
{
    Actor* p = shot_DispatchedActor(count, words);
    if (!p)
        return 0;
    // The state may be null here, for instance before a create message has attached one.
    ProjectileState* s = shot_StateOf(p);
    bool handled;
    int32_t r = shot_CommonDispatch(p, s, count, words, &handled);
    if (handled)
        return r;
    switch (words[1]) {
    case LOGIC_MSG_CREATE: {
        MHANDLE d = count > 2 ? reinterpret_cast<MHANDLE>(words[2]) : nullptr;
        if (!d)
            return 0;
        const auto* block = static_cast<const ItemBlock*>(*d);
        // An actor that already has a model instance keeps it.
        if (block && block->anim[0] && std::strcmp(block->anim, "NULL") != 0 && !p->pRepInstance) {
            intptr_t model = Res_Alloc(ResType("3DOF"), block->anim);
            const WorldHooks* wh = WorldHooks_Get();
            void* inst = model && wh->obj3doCreateInstance ? wh->obj3doCreateInstance(model) : nullptr;
            // The loaded model passes to the actor together with its instance. Without an instance
            // it is freed, since nothing else would hold it.
            if (inst) {
                p->hRep = model;
                p->pRepInstance = inst;
                p->repType = REP_3DO;
            } else if (model) {
                Res_Free(model);
            }
        }
        char name[SHOT_NAME];
        shot_ReadText(d, "PROJECTILE", name, SHOT_NAME);
        ProjectileDef* def = name[0] ? shot_LoadProjectile(name) : nullptr;
        if (!def || !def->fileName[0])
            return 0;   // without a definition the placed object stays a plain still actor
        ShotRequest req{};
        req.kind = SHOT_THROWN;
        req.projectile = def;
        req.pitch = p->pitch;
        req.yaw = p->yaw;
        if (shot_AttachProjectile(&req, p) != 0)
            return 0;
        s = static_cast<ProjectileState*>(p->logicData);
        s->fuseEnd = 0xFFFFFFFFu;
        s->held = 0;
        s->bounced = 0;
        Actor* shooter = s->request.shooter;
        // Clearing the request leaves its damage at 0, so a projectile placed in the level hurts
        // nobody if it moves. The shooter and definition are put back afterwards.
        std::memset(&s->request, 0, sizeof s->request);
        s->request.shooter = shooter;
        s->request.projectile = def;
        // Attaching hid the actor as if it were in a hand; a placed one has to be seen and
        // touched.
        p->flags = ((p->flags | ACTOR_VISIBLE) & ~uint32_t(ACTOR_NO_COLLIDE)) | ACTOR_FLAGS_DIRTY;
        if (def->deadItem && shot_hooks.readPickupTable) {
            s->pickupTable = shot_hooks.readPickupTable(reinterpret_cast<MHANDLE>(def->deadItem), p);
            Actor_AddFlags(p, ACTOR_LOGIC_ON);
        }
        return 0;
    }
    case 103:
    case LOGIC_MSG_TOUCH: {
        if (!s || !s->pickupTable)
            return 0;
        // In a network game client 1 must claim the actor first; if the claim fails, nothing is
        // given.
        if (Router_GetOwnClientID() == 1 && shot_IsNetworkGame() && Actor_Claim(1, p) != 0)
            return 0;
        void* player = count > 3 ? reinterpret_cast<void*>(words[3]) : nullptr;
        int taken = shot_hooks.givePickupTable ? shot_hooks.givePickupTable(player, s->pickupTable, 1) : 0;
        // The free message removes both the state and the actor, so afterwards only the local
        // result may be used.
        if (taken)
            CmmEng_CallFunc("shot_ProjectileDispatch", 2, reinterpret_cast<intptr_t>(p), intptr_t(LOGIC_MSG_FREE));
        return taken;
    }
    case LOGIC_MSG_TICK: {
        if (!s)
            return 0;
        // A projectile that carries a pickup table waits to be taken: it is armed again on each
        // tick and does not move.
        if (s->pickupTable) {
            if (shot_hooks.armPickup)
                shot_hooks.armPickup(p, s->pickupTable);
            Actor_AddFlags(p, ACTOR_LOGIC_ON);
            return 0;
        }
        // The strike variables are shared by all projectiles, so one left from the last move would
        // be dealt again by this one.
        shot_struck = nullptr;
        shot_strikeDamage = 0.0f;
        shot_stop = false;
        // Without a definition, or when bouncing is not allowed, the first wall stops it.
        shot_stopOnWall = s->def ? s->def->allowBounce == 0 : true;
        shot_MoveProjectile(s, p, shot_ContactCallback);
        if (!Actor_IsValid(p))
            return 2;
        bool stop = shot_stop;
        // The damage comes from the noted strike, because the request's own damage is 0 by now.
        if (Actor_IsValid(shot_struck) && shot_strikeDamage > 0.0f) {
            ShotRequest req{};
            req.kind = SHOT_THROWN;
            req.damage = shot_strikeDamage;
            req.mass = s->request.mass;
            req.rate = shot_Speed(p);
            req.range = s->request.range;
            std::memcpy(req.origin, s->request.origin, sizeof req.origin);
            req.pitch = p->pitch;
            req.yaw = p->yaw;
            req.sector = p->pSector;
            req.shooter = s->request.shooter;
            req.collision = shot_strikeResult;
            req.collision.pHitActor = shot_struck;
            shot_AddHit(shot_LocalNid(), shot_struck->netId, &req);
            if (shot_strikeDamage > 2.0f)
                shot_AddBloodOrSparksAt(&req, Math_Sin(p->yaw), Math_Cos(p->yaw), 3);
        }
        // A projectile in the hand may have no speed and must not count as landed. One at rest is
        // replaced by its dead item at the same spot, facing the same way, and the tick ends with
        // 1.
        if (!s->held && shot_Speed(p) < SHOT_REST_SPEED) {
            if (s->def && s->def->deadItemName[0] && shot_hooks.createObject) {
                if (Actor* dead = shot_hooks.createObject(s->def->deadItemName, p->pSector, p->pos, 1)) {
                    dead->yaw = p->yaw;
                    Physics_AlignToFloor(dead);
                }
            }
            stop = true;
        }
        return stop || (p->pSector && (p->pSector->flags1 & SHOT_KILL_SECTOR)) ? 1 : 0;
    }
    default:
        return 0;
    }
}

int32_t shot_ExpProjectileDispatch(int32_t count, intptr_t* words)
{
    Actor* p = shot_DispatchedActor(count, words);
    if (!p)
        return 0;
    ProjectileState* s = shot_StateOf(p);
    if (words[1] == LOGIC_MSG_FREE && s)
        s->pickupTable = nullptr;   // lit projectiles carry no pickup
    bool handled;
    int32_t r = shot_CommonDispatch(p, s, count, words, &handled);
    if (handled || words[1] != LOGIC_MSG_TICK || !s)
        return r;
    // The signed difference holds when the clock wraps: a fuse ending at 5 with the time at
    // 4294967290 gives -11, so it is still burning.
    if (int32_t(shot_Now() - s->fuseEnd) < 0) {
        if (s->held || shot_Speed(p) >= SHOT_REST_SPEED) {
            // No contact callback is given, so a burning projectile neither wounds what it touches
            // nor triggers walls through this code.
            shot_MoveProjectile(s, p, nullptr);
            if (!Actor_IsValid(p))
                return 2;
        } else {
            shot_SetSpin(p, 0.0f, 0.0f, 0.0f);
            Actor_AddFlags(p, ACTOR_AUTO_VELOCITY);
        }
        // A sector with this flag silences the fuse. The fuse time is not changed, so the
        // explosion still comes.
        if (p->pSector && (p->pSector->flags1 & 0x80) && s->fuseSound) {
            if (shot_hooks.stopSound)
                shot_hooks.stopSound(s->fuseSound);
            s->fuseSound = nullptr;
        }
        return p->pSector && (p->pSector->flags1 & SHOT_KILL_SECTOR) ? 1 : 0;
    }
    // A fuse that runs out here credits the explosion to the local player, or to 0 if there is
    // none.
    shot_exploder = shot_LocalNid();
    s->explode = 1;
    // The actor is kept with only its explode mark set, since the blast itself is not made here.
    return 0;
}

void shot_OnActorDeleted(Actor* a)
{
    if (!shot_projectiles)
        return;
    // Collected first: the release below walks the list itself.
    ProjectileState* held[16];
    int n = 0;
    for (auto* s = static_cast<ProjectileState*>(List_GetFirst(shot_projectiles)); s;
         s = static_cast<ProjectileState*>(List_GetNext(shot_projectiles))) {
        if (s->request.shooter != a)
            continue;
        // Up to 16 held projectiles are dropped properly. Any beyond that just lose their thrower,
        // and shot_MoveProjectile then lets them fall.
        if (s->held && Actor_IsValid(s->actor) && n < 16)
            held[n++] = s;
        else
            s->request.shooter = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        // Power 0 adds no speed of its own, so the projectile falls with the thrower's velocity.
        // The release refuses an invalid thrower, so this must run while the actor is still valid.
        Shot_ReleaseProjectile(held[i]->actor, a, 0.0f);
        held[i]->request.shooter = nullptr;
    }
}
