// The FX module's life cycle, its per-level effect sprites and sounds, the
// effects with their network posting, and the bullet-hole ring.
#include <cmath>
#include <cstdlib>

#include "content/Wax.h"
#include "core/Math.h"
#include "devices/Sound.h"
#include "game/FXPrivate.h"
#include "game/Misc.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/Level.h"
#include "world/Router.h"
#include "world/Sector.h"

// Makes short-lived effect actors and bullet holes, and tells other machines about some of them.
// FX_SysOpen loads the sounds and sprites that the effects read from shared tables, and
// FX_SysClose releases them. Functions such as FX_Blood post a message first and then spawn
// locally; FX_SpawnEffect takes a kind and a count and spawns without posting, so an effect
// replayed through it is not sent on again. Particles are driven by logic functions found by name,
// so FX_RegisterLogics, called at startup, has to run before the first one is made.
ModuleLife fx_life = {"FX", nullptr, false, false};

namespace {

// The values index fx_soundDefs and fx_sounds, so they must keep the order of the table: bubbles 0
// to 4, small splash 5, splash 6, explosion 7, ricochet 8.
enum : int {
    FX_SOUND_BUBBLES = 0,   // five of them
    FX_SOUND_SMALL_SPLASH = 5,
    FX_SOUND_SPLASH,
    FX_SOUND_EXPLODE,
    FX_SOUND_RICOCHET,
    FX_SOUNDS,
};

struct FxSoundDef {
    const char* name;
    int32_t priority;
};
const FxSoundDef fx_soundDefs[FX_SOUNDS] = {
    {"bubbles1.wav", 1}, {"bubbles2.wav", 1}, {"bubbles3.wav", 1}, {"bubbles4.wav", 1}, {"bubbles5.wav", 1},
    {"smsplash.wav", 64}, {"splash.wav", 64}, {"explode.wav", 107}, {"ricochet.wav", 1},
};
// The order must match the FX_SPRITE_ constants, because FX_SysOpen loads name i into
// fx_sprites[i].
const char* const fx_spriteNames[FX_SPRITES] = {"splash4.nwx", "splash3.nwx", "bullethl.nwx", "dust.nwx",
                                                "blood.nwx",   "bubble1.nwx", "fire01.nwx",  "fire02.nwx"};

DigiSound* fx_sounds[FX_SOUNDS];
intptr_t fx_sprites[FX_SPRITES];
// A ring: fx_nextHole is the slot written next, and a new hole destroys the one it finds there.
// Slots can be null.
Actor* fx_holes[FX_BULLET_HOLES];
uint32_t fx_nextHole;
bool fx_open;

void fx_HoleDeleted(Actor* actor)
{
    // Runs as an actor delete callback, so that the ring holds no pointer to a hole deleted
    // elsewhere. The slot stays empty until the ring comes round to it.
    for (Actor*& hole : fx_holes)
        if (hole == actor)
            hole = nullptr;
}

bool fx_Posting(void)
{
    // With a single client there is nobody to tell, so nothing is posted.
    return Router_GetClientCount() > 1;
}

uint32_t fx_SectorIndex(const Sector* sector)
{
    const Level* level = DB_GetLevel();
    // A null sector, a missing level or a pointer outside the sector array gives 0, the same value
    // as the first sector.
    if (!sector || !level || !level->sectors || sector < level->sectors ||
        sector >= level->sectors + level->sectorCount)
        return 0;
    return uint32_t(sector - level->sectors);
}

void fx_Post(uint32_t kind, Sector* sector, const float pos[3], uint32_t count)
{
    if (fx_Posting())
        Dbm_PostFXSpawn(kind, fx_SectorIndex(sector), pos, count);
}

void fx_Play(int sound, Sector* sector, const float pos[3], int32_t priority)
{
    // A sound that was not registered, or was released on close, is skipped silently.
    if (fx_sounds[sound])
        Misc_PlaySoundAtPosition(fx_sounds[sound], sector, pos, priority, 127, MISC_SOUND_LOCAL);
}

bool fx_BloodOff(void)
{
    return Misc_hooks.bloodOff && Misc_hooks.bloodOff();
}

// A one-shot effect sprite counted as an effect.
Actor* fx_Effect(intptr_t sprite, Sector* sector, const float pos[3], float scale)
{
    Actor* a = misc_CreateScaledEffectActor(sprite, sector, pos, scale);
    if (a) {
        a->flags |= ACTOR_NO_COLLIDE;
        // LC_FX is what FX_CountActors looks for.
        a->logicClass |= LC_FX;
    }
    return a;
}

}  // namespace

intptr_t fx_Sprite(int index)
{
    // An index out of range gives 0, the same as a sprite that is not loaded.
    return index >= 0 && index < FX_SPRITES ? fx_sprites[index] : 0;
}

Actor* fx_NewParticle(intptr_t sprite, Sector* sector, const float pos[3], const char* logic)
{
    // Callers get null for a missing sector or position, or when no actor is to be had, and must
    // test before setting a velocity.
    if (!sector || !pos)
        return nullptr;
    Actor* a = Actor_New();
    if (!a)
        return nullptr;
    Actor_SetSector(a, sector);
    a->pos[0] = pos[0];
    a->pos[1] = pos[1];
    a->pos[2] = pos[2];
    a->height = 1.0f;
    a->radius = 1.0f;
    // Without a sprite or a wax instance the particle still exists and runs its logic, but is not
    // made visible.
    if (sprite) {
        // The actor takes its own reference, separate from the module's, which FX_SysClose gives
        // up.
        a->hRep = Res_AddRef(ResType("WAXF"), sprite);
        if (WaxInstance* inst = a->hRep ? Wax_CreateInstance(a->hRep) : nullptr) {
            Wax_SetOwner(inst, a);
            a->pRepInstance = inst;
            a->repType = REP_WAX;
            a->flags |= ACTOR_VISIBLE;
        }
    }
    a->flags |= ACTOR_NO_COLLIDE;
    Actor_SetLogic(a, logic, nullptr);
    a->logicClass |= LC_FX;
    // The size is random from 0 up to just under 1; a draw of 32768 gives 0.5. It is set after
    // Actor_SetLogic, so it replaces any scale set there.
    const float size = float(Math_Random() & 0xFFFF) / 65536.0f;
    a->repScale[0] = a->repScale[1] = size;
    return a;
}

// ---- Life cycle ------------------------------------------------------------------------------

int FX_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&fx_life, services, desc, FX_SysInitialize))
        return 1;
    // The descriptor may be null, in which case no entry points are filled in.
    if (desc) {
        desc->terminate = FX_SysTerminate;
        desc->startup = FX_SysStartup;
        desc->shutdown = FX_SysShutdown;
        desc->save = FX_SysSave;
        desc->restore = FX_SysRestore;
        desc->pause = FX_Pause;
        desc->resume = FX_Resume;
    }
    return 0;
}

void FX_SysTerminate(void)
{
    ModuleLife_Terminate(&fx_life);
}

int FX_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&fx_life))
        return 1;
    // Needed before any hole is made, since the ring relies on it to drop deleted actors.
    Actor_AddDeleteCallback(fx_HoleDeleted);
    fx_open = false;
    FX_RegisterLogics();
    ModuleLife_Started(&fx_life);
    return 0;
}

void FX_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown, which may change it. A module that was not started has
    // nothing to close.
    const bool wasStarted = fx_life.started;
    ModuleLife_Shutdown(&fx_life);
    if (!wasStarted)
        return;
    // Covers a shutdown while a level is still open, so its sounds and sprites are released.
    if (fx_open)
        FX_SysClose();
}

int FX_SysSave(SaveTransferFunc transfer)
{
    // The header is all this module writes; neither the hole ring nor the next slot is saved here.
    if (ModuleLife_SaveHeader(&fx_life, transfer, ModuleTag("FxmB"), "Saving: FX System "))
        return 1;
    ModuleLife_Success(&fx_life);
    return 0;
}

int FX_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&fx_life, transfer, ModuleTag("FxmB")))
        return 1;
    ModuleLife_Success(&fx_life);
    return 0;
}

int FX_Pause(void)
{
    return 0;
}

void FX_Resume(void) {}

int FX_SysOpen(void)
{
    ModuleServices* phs = fx_Services();
    phs->statusPrint("Open: Fx System ");
    // A second open without a close fails and leaves the loaded sounds and sprites as they are.
    if (fx_open) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    for (Actor*& hole : fx_holes)
        hole = nullptr;
    fx_nextHole = 0;
    // A sound or sprite that fails to load does not fail the open; the effects test the handle
    // when they use it.
    for (int i = 0; i < FX_SOUNDS; ++i)
        fx_sounds[i] = Sound_RegisterDigi(fx_soundDefs[i].name, SOUND_RESOURCE_TYPE, fx_soundDefs[i].priority);
    for (int i = 0; i < FX_SPRITES; ++i)
        fx_sprites[i] = Res_Alloc(ResType("WAXF"), fx_spriteNames[i]);
    phs->statusPrint("(SUCCESS)\n");
    fx_open = true;
    return 0;
}

int FX_SysClose(void)
{
    ModuleServices* phs = fx_Services();
    phs->statusPrint("Close: FX System ");
    for (Actor*& hole : fx_holes) {
        Actor* a = hole;
        // The slot is emptied before the actor is destroyed, so the delete callback finds nothing
        // left to clear.
        hole = nullptr;
        if (Actor_IsValid(a))
            actor_Destroy(a);
    }
    fx_nextHole = 0;
    fx_ForgetMineCars();
    for (DigiSound*& s : fx_sounds) {
        if (s)
            Sound_UnregisterDigi(s);
        // Cleared so that a later play does nothing and a repeated close does not release the
        // sound twice; the sprites below follow the same rule.
        s = nullptr;
    }
    for (intptr_t& sprite : fx_sprites) {
        if (sprite)
            Res_Free(sprite);
        sprite = 0;
    }
    phs->statusPrint("(SUCCESS)\n");
    fx_open = false;
    return 0;
}

// ---- Effects that tell the other machines -----------------------------------------------------

void FX_Blood(Sector* sector, const float pos[3], int32_t count)
{
    // Tested before posting, so with blood off here the other machines are not told either.
    // FX_SpawnBlood tests again because it is also reached through FX_SpawnEffect.
    if (fx_BloodOff())
        return;
    fx_Post(FX_KIND_BLOOD, sector, pos, uint32_t(count));
    FX_SpawnBlood(sector, pos, count);
}

void FX_Bubbles(Sector* sector, const float pos[3], int32_t count)
{
    fx_Post(FX_KIND_BUBBLES, sector, pos, uint32_t(count));
    // Picks one of the five bubble sounds. It belongs to this call: bubbles made through
    // FX_SpawnEffect are silent.
    fx_Play(FX_SOUND_BUBBLES + int(Math_Random() % 5), sector, pos, 32);
    for (int32_t i = 0; i < count; ++i)
        FX_SpawnBubble(sector, pos);
}

void FX_BulletImpact(Sector* sector, const float pos[3], int32_t count)
{
    // A negative count asks for an impact without ricochet. The message carries the sign as its
    // kind: -3 is posted as FX_KIND_IMPACT_QUIET with 3. The negation is done in 64 bits because
    // the lowest int32_t has no positive counterpart.
    if (count < 0)
        fx_Post(FX_KIND_IMPACT_QUIET, sector, pos, uint32_t(-int64_t(count)));
    else
        fx_Post(FX_KIND_IMPACT, sector, pos, uint32_t(count));
    FX_SpawnBulletImpact(sector, pos, count);
}

void FX_Sparks(Sector* sector, const float pos[3], int32_t count)
{
    fx_Post(FX_KIND_SPARKS, sector, pos, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        FX_SpawnSpark(sector, pos);
}

void FX_ExplosionFragments(Sector* sector, const float pos[3])
{
    // Gives 2, 4, 6 or 8; a draw of 7 gives 3 * 2 + 2 = 8. It is drawn once and posted, so the
    // other machines are told the number used here.
    const int32_t count = int32_t(Math_Random() % 4) * 2 + 2;
    fx_Post(FX_KIND_FRAGMENTS, sector, pos, uint32_t(count));
    fx_Play(FX_SOUND_EXPLODE, sector, pos, 64);
    for (int32_t i = 0; i < count; ++i)
        FX_SpawnExplosionFragment(sector, pos);
}

// ---- Local effects -------------------------------------------------------------------------------

void FX_SpawnBlood(Sector* sector, const float pos[3], int32_t count)
{
    if (fx_BloodOff())
        return;
    for (int32_t i = 0; i < count; ++i) {
        Actor* a = fx_NewParticle(fx_sprites[FX_SPRITE_BLOOD], sector, pos, "fx_BloodLogic");
        // A failed particle ends the loop, as the next would probably fail too.
        if (!a)
            return;
        // Sideways speed is -1.5, -0.5, 0.5 or 1.5, so a drop does not fall straight down; upward
        // speed is 0 to 7.
        a->vel[0] = float(Math_Random() % 4) - 1.5f;
        a->vel[1] = float(Math_Random() % 8);
        a->vel[2] = float(Math_Random() % 4) - 1.5f;
    }
}

void FX_SpawnBubble(Sector* sector, const float pos[3])
{
    fx_NewParticle(fx_sprites[FX_SPRITE_BUBBLE], sector, pos, "fx_BubbleLogic");
}

void FX_SpawnSpark(Sector* sector, const float pos[3])
{
    // Sparks share the bubble sprite and differ by their logic and velocity.
    Actor* a = fx_NewParticle(fx_sprites[FX_SPRITE_BUBBLE], sector, pos, "FX_Spark");
    if (!a)
        return;
    // One bit of the draw picks the direction, so a spark moves diagonally at 2 along both axes.
    a->vel[0] = (Math_Random() & 4) ? 2.0f : -2.0f;
    a->vel[1] = float(Math_Random() % 16);
    a->vel[2] = (Math_Random() & 4) ? 2.0f : -2.0f;
}

void FX_SpawnExplosionFragment(Sector* sector, const float pos[3])
{
    Actor* a = fx_NewParticle(fx_sprites[FX_SPRITE_FIRE1], sector, pos, "FX_ExplosionFragment");
    if (!a)
        return;
    a->vel[0] = float(Math_Random() % 8) - 3.5f;
    a->vel[1] = float(Math_Random() & 21);
    a->vel[2] = float(Math_Random() % 8) - 3.5f;
}

void FX_SpawnBulletImpact(Sector* sector, const float pos[3], int32_t count)
{
    const int32_t n = count < 0 ? -count : count;
    for (int32_t i = 0; i < n; ++i)
        if (!fx_Effect(fx_sprites[FX_SPRITE_DUST], sector, pos, 1.0f))
            break;
    // The chance of a ricochet grows with the count: one in four for 1, certain from 4 on. A
    // negative count makes the dust without the sound.
    if (count > 0 && int32_t(Math_Random() % 4) < n)
        fx_Play(FX_SOUND_RICOCHET, sector, pos, 32);
}

void FX_SmallSplash(Sector* sector, const float pos[3], int32_t withSound)
{
    // Splashes are not posted to other machines from here.
    fx_Effect(fx_sprites[FX_SPRITE_SPLASH_SMALL], sector, pos, 1.0f);
    if (withSound)
        fx_Play(FX_SOUND_SMALL_SPLASH, sector, pos, 64);
}

void FX_Splash(Sector* sector, const float pos[3], int32_t withSound, float scale)
{
    fx_Effect(fx_sprites[FX_SPRITE_SPLASH], sector, pos, scale);
    if (withSound)
        fx_Play(FX_SOUND_SPLASH, sector, pos, 64);
}

void FX_BulletHole(Sector* sector, const float pos[3])
{
    const intptr_t sprite = fx_sprites[FX_SPRITE_BULLET_HOLE];
    if (!sprite || !sector || !pos)
        return;
    Actor* a = Actor_New();
    if (!a)
        return;
    // A scale of zero would give the hole no size, so it counts as 1.
    const float scale = a->repScale[0] != 0.0f ? a->repScale[0] : 1.0f;
    Actor_SetSector(a, sector);
    a->pos[0] = pos[0];
    a->pos[1] = pos[1] - 0.0625f;
    a->pos[2] = pos[2];
    CostumeFrame frame{};
    // The hole's size comes from the first layer of frame 0: a layer 0.5 wide gives a radius of
    // 0.25 at scale 1. If the frame can't be read, the new actor's own size stays.
    if (Wax_GetFrame(reinterpret_cast<MHANDLE>(sprite), 0, &frame) == 0 && frame.layerCount > 0) {
        a->height = frame.layers[0].worldHeight * scale;
        a->radius = frame.layers[0].worldWidth * 0.5f * scale;
    }
    a->hRep = Res_AddRef(ResType("WAXF"), sprite);
    if (WaxInstance* inst = a->hRep ? Wax_CreateInstance(a->hRep) : nullptr) {
        Wax_SetOwner(inst, a);
        a->pRepInstance = inst;
        a->repType = REP_WAX;
    }
    a->flags |= ACTOR_NO_COLLIDE | ACTOR_MAPNOSHOW;
    a->logicClass |= LC_FX;
    // The index can stand one past the end after the last slot was filled, so it is wrapped here
    // before use.
    if (fx_nextHole >= FX_BULLET_HOLES)
        fx_nextHole = 0;
    if (Actor* old = fx_holes[fx_nextHole]) {
        // Emptied first for the same reason as in FX_SysClose: the delete callback then has
        // nothing to clear.
        fx_holes[fx_nextHole] = nullptr;
        if (Actor_IsValid(old))
            actor_Destroy(old);
    }
    fx_holes[fx_nextHole++] = a;
}

Actor* FX_GetBulletHole(int32_t slot)
{
    return slot >= 0 && slot < int32_t(FX_BULLET_HOLES) ? fx_holes[slot] : nullptr;
}

int32_t FX_CountActors(void)
{
    int32_t n = 0;
    // Walks the whole actor list, so the cost grows with the number of actors in the world.
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
        if (a->logicClass & LC_FX)
            ++n;
    return n;
}

void FX_SpawnEffect(uint32_t kind, Sector* sector, const float pos[3], int32_t parameter)
{
    if (!sector || !pos)
        return;
    // A count from another machine bounds a loop that makes actors.
    const auto clamp = [](int32_t n) { return n > int32_t(FX_SPAWN_MAX) ? int32_t(FX_SPAWN_MAX) : n; };
    switch (kind) {
    case FX_KIND_BLOOD:
        FX_SpawnBlood(sector, pos, clamp(parameter));
        break;
    case FX_KIND_BUBBLES:
        // A count of zero or less still makes one bubble; sparks and fragments do the same, while
        // blood makes none.
        for (int32_t i = 0, n = parameter > 0 ? clamp(parameter) : 1; i < n; ++i)
            FX_SpawnBubble(sector, pos);
        break;
    case FX_KIND_SPARKS:
        for (int32_t i = 0, n = parameter > 0 ? clamp(parameter) : 1; i < n; ++i)
            FX_SpawnSpark(sector, pos);
        break;
    case FX_KIND_FRAGMENTS:
        for (int32_t i = 0, n = parameter > 0 ? clamp(parameter) : 1; i < n; ++i)
            FX_SpawnExplosionFragment(sector, pos);
        break;
    case FX_KIND_IMPACT:
        // The size is limited and the sign kept, so a negative count stays quiet.
        FX_SpawnBulletImpact(sector, pos, parameter < 0 ? -clamp(-parameter) : clamp(parameter));
        break;
    case FX_KIND_IMPACT_QUIET:
        // The count is made negative whatever sign it came with, which suppresses the ricochet: a
        // posted 3 becomes -3.
        FX_SpawnBulletImpact(sector, pos, -clamp(parameter < 0 ? -parameter : parameter));
        break;
    default:
        break;
    }
}

// ---- Registration --------------------------------------------------------------------------------

void FX_RegisterLogics(void)
{
    // The names must match the strings given to fx_NewParticle, since the logic is looked up by
    // them.
    static const struct {
        const char* name;
        LogicFunc fn;
    } logics[] = {
        {"fx_BubbleLogic", fx_BubbleLogic}, {"fx_BloodLogic", fx_BloodLogic}, {"FX_MineCar", FX_MineCar},
        {"FX_Dynamite", FX_Dynamite},       {"FX_Knife", FX_Knife},           {"FX_Spark", FX_Spark},
        {"FX_ExplosionFragment", FX_ExplosionFragment},
    };
    for (const auto& l : logics)
        if (!CmmEng_FindSymbol(l.name))
            CmmEng_AddFunc(l.name, l.fn, 0);
}
