// The level's sprite characters: created from the object file, walked, and
// freed before the level.
#include "shell/MainScenery.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/GameClock.h"
#include "core/Res.h"
#include "engine/Obj3DO.h"
#include "shell/Main.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"

namespace {

// Puts sprite characters and still 3D props into the level's sectors and walks the characters
// round small circles. MainScenery_CreateObject reads an item to learn what an object looks like,
// builds an actor for it and links it into its sector's actor list. MainScenery_Tick then advances
// each character's phase and lets Place turn it into position, sector and yaw; props stay put.
// MainScenery_Clear must run while the sectors still exist, since it unlinks the actors from them
// before freeing everything.
constexpr float kRadius = 3.0f;
constexpr float kTurnsPerSecond = 0.04f;   // one walk round in 25 s

// Holds what MainScenery_Clear has to release: the actor, its sprite instance and the costume
// resource. The centre is fixed at creation; only phase changes while walking.
struct Character {
    Actor* actor;
    WaxInstance* inst;
    intptr_t costume;
    float centreX, centreZ;
    float phase;   // radians along the circle
};

std::vector<Character> mainScenery_characters;
std::vector<Actor*> mainScenery_props;   // still 3D models
// Milliseconds at the last tick or the last character created, shared by all characters.
uint32_t mainScenery_lastTime;

// Does nothing for an actor that is in no sector. The sector's head pointer moves only when this
// actor is the head.
void Unlink(Actor* a)
{
    if (!a->pSector)
        return;
    if (a->sectorPrev)
        a->sectorPrev->sectorNext = a->sectorNext;
    else if (a->pSector->actors == a)
        a->pSector->actors = a->sectorNext;
    if (a->sectorNext)
        a->sectorNext->sectorPrev = a->sectorPrev;
    a->sectorPrev = a->sectorNext = nullptr;
    a->pSector = nullptr;
}

// Inserts at the head without leaving a former list, so an actor already in a sector must go
// through Unlink first.
void Link(Actor* a, Sector* s)
{
    a->pSector = s;
    a->sectorPrev = nullptr;
    a->sectorNext = s->actors;
    if (s->actors)
        s->actors->sectorPrev = a;
    s->actors = a;
}

// Moves the character to its place on the circle, facing along it; it stays
// where it is when the place lies outside every sector.
void Place(Character& c, const Level* level)
{
    const float x = c.centreX + kRadius * std::sin(c.phase), z = c.centreZ + kRadius * std::cos(c.phase);
    // Without a level the actor keeps its current sector; creation uses this, as the sector is
    // already given there.
    Sector* s = level ? Sector_FindFor2DPoint(level, x, z) : c.actor->pSector;
    if (!s)
        return;
    if (s != c.actor->pSector) {
        Unlink(c.actor);
        Link(c.actor, s);
    }
    c.actor->pos[0] = x;
    c.actor->pos[1] = s->floorHeight;
    c.actor->pos[2] = z;
    // Walking clockwise seen from above: the heading is the phase plus a quarter turn.
    const float heading = c.phase + 1.5707963f;
    // A full turn is 16384 units: phase 0 gives a quarter turn, 4096. The mask wraps headings past
    // a full turn, so 20480 also becomes 4096, and brings negative ones into range.
    c.actor->yaw = uint16_t(int32_t(std::lround(heading * (16384.0f / 6.2831853f))) & 0x3FFF);
}

// True while the sprite module runs: it may have been shut down (with the
// resource module's costume type) since the last start.
bool mainScenery_Running(void)
{
    MODULE wax = Module_FindByInit(Wax_SysInitialize);
    return wax && Module_GetFlags(wax, MODULE_STARTED);
}

}  // namespace

// Runs for each created object, so the modules are up and the costume type is registered before a
// costume is requested.
bool MainScenery_Start(void)
{
    if (!Main_EnsureModule(Wax_SysInitialize) || !Main_EnsureModule(Obj3DO_SysInitialize))
        return false;
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    return true;
}

void MainScenery_CreateObject(const char* name, Sector* sector, float x, float y, float z, int, uint32_t,
                              uint32_t, int16_t, int16_t yaw, int16_t)
{
    if (!name || !sector || !MainScenery_Start())
        return;
    char file[64];
    std::snprintf(file, sizeof file, "%.40s.itm", name);
    const intptr_t item = Res_Alloc(ResType("ITEM"), file);
    if (!item)
        return;
    // The name is copied out because the block belongs to the item, which is freed before the name
    // is used. Names longer than 39 characters are cut.
    char anim[40] = "";
    auto* block = static_cast<ItemBlock*>(Main_services.handleLock(reinterpret_cast<MHANDLE>(item)));
    std::snprintf(anim, sizeof anim, "%s", block ? block->anim : "");
    Main_services.handleUnlock(reinterpret_cast<MHANDLE>(item));
    Res_Free(item);
    const size_t n = std::strlen(anim);
    // Five characters is the shortest usable name: one before the four-character extension.
    if (n >= 5 && strcasecmp(anim + n - 4, ".3do") == 0) {
        // A still prop shown as its 3D model, turned by the object's yaw.
        auto* prop = static_cast<Actor*>(Main_services.memAlloc(sizeof(Actor)));
        if (!prop)
            return;
        std::memset(prop, 0, sizeof *prop);
        if (Obj3DO_AttachModel(prop, anim) != 0) {
            Main_services.memFree(prop);
            return;
        }
        prop->flags = ACTOR_VISIBLE | ACTOR_SHADE;
        prop->pos[0] = x;
        prop->pos[1] = y;
        prop->pos[2] = z;
        prop->yaw = uint16_t(yaw & 0x3FFF);
        // Unlike a character, a prop keeps the height it was given and is not set on the sector's
        // floor.
        Link(prop, sector);
        mainScenery_props.push_back(prop);
        Main_services.statusPrint("MainScenery_CreateObject: <%s> shows <%s>\n", name, anim);
        return;
    }
    if (n < 5 || strcasecmp(anim + n - 4, ".nwx") != 0)
        return;
    const intptr_t costume = Res_Alloc(ResType("WAXF"), anim);
    if (!costume) {
        Main_services.warningPrint("MainScenery_CreateObject: no costume <%s> for <%s>\n", anim, name);
        return;
    }
    auto* actor = static_cast<Actor*>(Main_services.memAlloc(sizeof(Actor)));
    // A null instance stands for either failure, no memory for the actor or no instance, so one
    // check covers both.
    WaxInstance* inst = actor ? Wax_CreateInstance(costume) : nullptr;
    if (!inst) {
        Main_services.memFree(actor);
        Res_Free(costume);
        return;
    }
    // Clearing comes before the fields are set and before Link.
    std::memset(actor, 0, sizeof *actor);
    actor->flags = ACTOR_VISIBLE | ACTOR_SHADE;
    actor->repType = REP_WAX;
    actor->hRep = costume;
    actor->pRepInstance = inst;
    actor->repScale[0] = actor->repScale[1] = 1.0f;
    float half = 0.0f, height = 0.0f;
    if (Wax_GetExtent(inst, &half, &height) == 0) {
        actor->height = height;
        actor->radius = half;
    }
    Wax_SetOwner(inst, actor);
    Wax_SetChor(inst, 0);
    actor->pos[1] = y;
    Link(actor, sector);
    // Yaw becomes radians, and the centre is placed so that this phase lands on the object. With
    // yaw 4096 at x 10, z 20 the centre is x 7, z 20, and Place adds the 3 back to x.
    Character c{actor, inst, costume, x, z, float(yaw) * (6.2831853f / 16384.0f)};
    // The circle passes through the object's own place.
    c.centreX = x - kRadius * std::sin(c.phase);
    c.centreZ = z - kRadius * std::cos(c.phase);
    Place(c, nullptr);
    mainScenery_characters.push_back(c);
    // Restarts the clock so that time spent before this point does not count as walking.
    mainScenery_lastTime = GameClock_GetTime();
    Main_services.statusPrint("MainScenery_CreateObject: <%s> wears <%s>\n", name, anim);
}

void MainScenery_Tick(const Level* level)
{
    if (!mainScenery_Running())
        return;
    const uint32_t now = GameClock_GetTime();
    // Unsigned subtraction keeps the difference right when the millisecond clock wraps round.
    float dt = float(now - mainScenery_lastTime) * 0.001f;
    mainScenery_lastTime = now;
    // After a long pause a character moves on by at most 0.025 radians, about 0.075 units, instead
    // of jumping along its circle.
    if (dt > 0.1f)
        dt = 0.1f;
    for (Character& c : mainScenery_characters) {
        c.phase -= 6.2831853f * kTurnsPerSecond * dt;
        // A step is far smaller than a full turn, so one addition brings a phase that just passed
        // zero back into range.
        if (c.phase < 0.0f)
            c.phase += 6.2831853f;
        Place(c, level);
    }
    Wax_Tick();
}

// Each actor leaves its sector first and is freed last, because the steps between still belong to
// it; the instance goes before the costume it was made from. Emptying both lists makes a second
// call harmless.
void MainScenery_Clear(void)
{
    for (Character& c : mainScenery_characters) {
        Unlink(c.actor);
        Wax_FreeInstance(c.inst);
        Res_Free(c.costume);
        Main_services.memFree(c.actor);
    }
    mainScenery_characters.clear();
    for (Actor* prop : mainScenery_props) {
        Unlink(prop);
        Obj3DO_DetachModel(prop);
        Main_services.memFree(prop);
    }
    mainScenery_props.clear();
}

int32_t MainScenery_Count(void)
{
    return int32_t(mainScenery_characters.size() + mainScenery_props.size());
}
