// Object creation: an item name becomes a living actor (a static sprite or
// model, or whatever its descriptor's logic makes of it), and the small
// constructors for sprite, model and one-shot effect actors that the other
// gameplay modules share.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/Path.h"
#include "engine/Obj3DO.h"
#include "game/MiscPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/Level.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"

namespace {

// Numbers the actors of the sprite and model constructors. Actors built from an item descriptor
// carry the id their caller passed instead.
uint32_t misc_acadCounter = 0x87654321u;   // never reset during a run

// A new actor's representation scale is the actor module's world scale.
float misc_WorldScale(const Actor* a)
{
    // A scale of zero would reduce every height and radius multiplied by it to nothing, so 1.0
    // stands in.
    return a->repScale[0] != 0.0f ? a->repScale[0] : 1.0f;
}

// The first frame's world width and height of a costume; false when it has none.
bool misc_FirstFrameSize(intptr_t costume, float* width, float* height)
{
    // Measures the first layer of frame 0 only. On failure the outputs are not written, so callers
    // set them beforehand.
    CostumeFrame frame{};
    if (!costume || Wax_GetFrame(reinterpret_cast<MHANDLE>(costume), 0, &frame) != 0 || frame.layerCount == 0)
        return false;
    *width = frame.layers[0].worldWidth;
    *height = frame.layers[0].worldHeight;
    return true;
}

Actor* misc_NewActor(int32_t nid)
{
    return nid == MISC_NID_LOCAL ? Actor_New() : Actor_NewWithNID(uint32_t(nid));
}

// A null position leaves the one the new actor came with. The angles are zeroed either way.
void misc_Place(Actor* a, Sector* sector, const float pos[3])
{
    Actor_SetSector(a, sector);
    if (pos) {
        a->pos[0] = pos[0];
        a->pos[1] = pos[1];
        a->pos[2] = pos[2];
    }
    a->pitch = a->yaw = a->roll = 0;
}

// Removes an actor that did not come into being: by destroying it when it
// took a fresh id (or none), else together with the id it was bound to.
void misc_Discard(Actor* a, int32_t nid)
{
    // A creation logic may already have removed its own actor, in which case nothing is left to
    // do.
    if (!Actor_IsValid(a))
        return;
    if (nid == MISC_NID_NEW || nid == MISC_NID_LOCAL)
        actor_Destroy(a);
    else
        Actor_Delete(a);
}

bool misc_EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    // The length test comes first, since a text shorter than the tail would make the comparison
    // start before the text.
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// The static-object road: a sprite or model named by the base name, or by
// the representation the descriptor's ANIM names.
Actor* misc_CreateStatic(const char* base, const char* anim, int32_t mode, Sector* sector, const float pos[3],
                         int32_t nid)
{
    ModuleServices* phs = misc_Services();
    char file[80];
    bool model = mode == MISC_MODE_3DO;
    // An ANIM name counts only with one of the two known extensions, and then overrides the mode.
    // Otherwise the base name is used: "crate" in model mode gives "crate.3do", in sprite mode
    // "crate.nwx".
    if (anim && anim[0] && strcasecmp(anim, "NULL") != 0 &&
        (misc_EndsWith(anim, ".3do") || misc_EndsWith(anim, ".nwx"))) {
        std::snprintf(file, sizeof file, "%s", anim);
        model = misc_EndsWith(anim, ".3do");
    } else {
        std::snprintf(file, sizeof file, "%s%s", base, model ? ".3do" : ".nwx");
    }
    const intptr_t rep = Res_Alloc(ResType(model ? "3DOF" : "WAXF"), file);
    if (!rep) {
        phs->warningPrint("Misc_CreateActorFromItem: unable to load costume: <%s>\n", file);
        return nullptr;
    }
    Actor* a = model ? misc_Create3DOActor(rep, sector, pos, nid) : misc_CreateSpriteActor(rep, sector, pos, nid);
    Res_Free(rep);   // the actor holds its own use
    return a;
}

// Mode 99: the representation name decides (on an upper-cased copy).
int32_t misc_ModeByName(const char* repName)
{
    char upper[80] = "";
    std::snprintf(upper, sizeof upper, "%s", repName ? repName : "");
    Misc_StrUpper(upper);
    // The extension may stand anywhere in the name, and a name holding both is a sprite. With
    // neither, the mode comes back unresolved and misc_FromItem takes it as a sprite.
    if (std::strstr(upper, ".NWX"))
        return MISC_MODE_SPRITE;
    if (std::strstr(upper, ".3DO"))
        return MISC_MODE_3DO;
    return MISC_MODE_BY_NAME;
}

// The descriptor road without a logic: the sprite (or model) it shows.
bool misc_LoadRepresentation(Actor* a, const char* base, const char* anim)
{
    char file[80];
    bool model = false;
    if (anim && anim[0] && strcasecmp(anim, "NULL") != 0 &&
        (misc_EndsWith(anim, ".3do") || misc_EndsWith(anim, ".nwx"))) {
        std::snprintf(file, sizeof file, "%s", anim);
        model = misc_EndsWith(anim, ".3do");
    } else {
        std::snprintf(file, sizeof file, "%s.nwx", base);
    }
    const intptr_t rep = Res_Alloc(ResType(model ? "3DOF" : "WAXF"), file);
    if (!rep)
        return false;
    void* inst = model ? static_cast<void*>(Obj3DO_CreateInstance(rep))
                       : static_cast<void*>(Wax_CreateInstance(rep));
    if (!inst) {
        Res_Free(rep);
        return false;
    }
    a->repType = model ? REP_3DO : REP_WAX;
    // The use taken by Res_Alloc passes to the actor here, so it is freed only on the failure path
    // above.
    a->hRep = rep;
    a->pRepInstance = inst;
    if (!model)
        Wax_SetOwner(static_cast<WaxInstance*>(inst), a);
    return true;
}

// Builds the actor in a fixed order: find the descriptor, make and place the actor, run its logic
// or load its picture, then settle height and radius. Once the actor exists, a failure must both
// discard it and free the descriptor. It does no network traffic itself; misc_CreateObject adds
// that.
Actor* misc_FromItem(const char* name, const char* repName, Sector* sector, const float pos[3], int32_t mode,
                     int32_t nid, uint32_t acadId)
{
    ModuleServices* phs = misc_Services();
    if (!name || !sector)
        return nullptr;
    char base[64] = "";
    Path_GetBaseName(name, base, sizeof base);
    if (!base[0])
        return nullptr;
    char file[80];
    std::snprintf(file, sizeof file, "%s.itm", base);
    const intptr_t item = Res_Alloc(ResType("ITEM"), file);
    if (!item) {
        phs->warningPrint("Misc_CreateActorFromItem: Can't find Item descriptor %s! Static object...\n", base);
        // Without a descriptor there is no logic and no ANIM name, so the mode alone picks sprite
        // or model. The actor then takes its acadId from the shared counter and not from the
        // argument.
        if (mode == MISC_MODE_BY_NAME)
            mode = misc_ModeByName(repName);
        return misc_CreateStatic(base, nullptr, mode == MISC_MODE_3DO ? MISC_MODE_3DO : MISC_MODE_SPRITE, sector,
                                 pos, nid);
    }
    auto hItem = reinterpret_cast<MHANDLE>(item);
    char func[ITEM_NAME_MAX + 1] = "", anim[ITEM_NAME_MAX + 1] = "";
    if (auto* block = static_cast<ItemBlock*>(phs->handleLock(hItem))) {
        std::memcpy(func, block->func, sizeof func);
        std::memcpy(anim, block->anim, sizeof anim);
        // The copies take the whole field, so the terminator is forced in case the field is full.
        // If the lock fails both names stay empty, and the item is handled as having no logic.
        func[ITEM_NAME_MAX] = anim[ITEM_NAME_MAX] = 0;
    }
    phs->handleUnlock(hItem);
    if (strcasecmp(func, "NULL") == 0)
        func[0] = 0;

    Actor* a = misc_NewActor(nid);
    if (!a) {
        Res_Free(item);
        return nullptr;
    }
    a->acadId = acadId;
    misc_Place(a, sector, pos);
    if (misc_IsNetworkGame())
        std::snprintf(a->itemName, sizeof a->itemName, "%s", name);
    // Markers for "not set". They must be in place before the logic runs, so that the code below
    // can tell which sizes the logic left open.
    a->height = -1.0f;
    a->radius = -1.0f;
    // Taken before the logic runs, so a logic that changes the actor's scale does not affect the
    // sizes worked out below.
    const float scale = misc_WorldScale(a);

    bool created;
    if (func[0] && !CmmEng_FindSymbol(func)) {
        // Content that names a logic this program does not have is shown as
        // a static object rather than taken for a success with nothing made.
        phs->warningPrint("Misc_CreateActorFromItem: no logic <%s> for <%s>, static object\n", func, base);
        // Emptying the name sends the item down the branch for objects without logic, just below.
        func[0] = 0;
    }
    if (!func[0]) {
        created = misc_LoadRepresentation(a, base, anim);
        // With this bit clear, the line-of-sight step at the end is skipped for static objects.
        a->logicClass &= ~LC_LOGIC;
    } else {
        // The logic receives the actor, the create message, the descriptor and the base name. A
        // result of 0 means success.
        created = CmmEng_CallFunc(func, 4, reinterpret_cast<intptr_t>(a), intptr_t(LOGIC_MSG_CREATE), item,
                                  reinterpret_cast<intptr_t>(base)) == 0;
    }
    // Success alone is not enough: the logic may have removed the actor or marked it as a dummy.
    // Those cases also return null, but without the error message.
    if (!created || !Actor_IsValid(a) || (a->flags & ACTOR_IS_DUMMY)) {
        if (!created)
            phs->errorPrint("ERROR: Actor Not Created: %s\n", base);
        misc_Discard(a, nid);
        Res_Free(item);
        return nullptr;
    }
    // The exact comparison works because the marker was assigned as this same constant. A first
    // frame 2.5 high at scale 2 gives a height of 5; anything without a sprite frame gets 12.
    if (a->height == -1.0f) {
        float w = 0.0f, h = 0.0f;
        if (a->repType == REP_WAX && misc_FirstFrameSize(a->hRep, &w, &h))
            a->height = h * scale;
        else
            a->height = 6.0f * scale;
    }
    // No radius from the logic: half the first frame's width (3.0 for a
    // model), so the collision code never meets the marker.
    if (a->radius == -1.0f) {
        float w = 0.0f, h = 0.0f;
        if (a->repType == REP_WAX && misc_FirstFrameSize(a->hRep, &w, &h))
            a->radius = w * 0.5f * scale;
        else
            a->radius = 3.0f * scale;
    }
    float value;
    // The descriptor has the last word, over both the logic and the defaults. A HEIGHT of 5.5 at
    // scale 2 gives 11.
    if (Item_GetDataFloat(hItem, "HEIGHT", &value) == 0)
        a->height = value * scale;
    if (Item_GetDataFloat(hItem, "RADIUS", &value) == 0)
        a->radius = value * scale;
    // Built on demand for the sector of an actor with logic, and skipped when the sector already
    // has the data.
    if ((a->logicClass & LC_LOGIC) && a->pSector && !a->pSector->paLOS)
        Sector_BuildLOS(a->pSector);
    Res_Free(item);
    return a;
}

// The gate for objects that all machines must share. A null result is not always a failure: on a
// client it also means that the server was asked.
Actor* misc_CreateObject(const char* name, const char* repName, Sector* sector, const float pos[3], int32_t mode,
                         uint32_t acadId)
{
    if (!name || strcasecmp(name, "NULL") == 0)
        return nullptr;
    const int clients = Router_GetClientCount();
    // With several clients, only the one with id 1 creates objects. The others send a request and
    // return without an actor.
    if (Router_GetOwnClientID() != 1 && clients > 1) {
        const Level* level = DB_GetLevel();
        uint32_t index = 0;
        // The request carries a sector index, because a pointer means nothing on another machine.
        // A sector outside the level's array is sent as 0.
        if (level && sector >= level->sectors && sector < level->sectors + level->sectorCount)
            index = uint32_t(sector - level->sectors);
        Dbm_AskServerCreateObject(name, index, pos, uint32_t(mode));
        return nullptr;
    }
    Actor* a = misc_FromItem(name, repName, sector, pos, mode, MISC_NID_NEW, acadId);
    // The creating machine announces the actor once it is complete.
    if (a && clients > 1)
        Dbm_SendActorCreate(a, 0);
    // Follows the mode the caller passed, so a model found through its representation name is not
    // aligned here.
    if (a && mode == MISC_MODE_3DO)
        Physics_AlignToFloor(a);
    return a;
}

}  // namespace

Actor* Misc_CreateObject(const char* name, Sector* sector, const float pos[3], int32_t mode, uint32_t acadId)
{
    return misc_CreateObject(name, nullptr, sector, pos, mode, acadId);
}

Actor* Misc_CreateObjectRep(const char* name, const char* repName, Sector* sector, const float pos[3],
                            uint32_t acadId)
{
    return misc_CreateObject(name, repName, sector, pos, MISC_MODE_BY_NAME, acadId);
}

// Creates the actor on this machine only, under the id given, and neither asks the server nor
// announces anything.
Actor* Misc_CreateActorFromItem(const char* name, Sector* sector, const float pos[3], int32_t mode, int32_t nid,
                                uint32_t acadId)
{
    return misc_FromItem(name, nullptr, sector, pos, mode, nid, acadId);
}

Actor* Misc_CreateActorFromItemRep(const char* name, const char* repName, Sector* sector, const float pos[3],
                                   int32_t nid, uint32_t acadId)
{
    return misc_FromItem(name, repName, sector, pos, MISC_MODE_BY_NAME, nid, acadId);
}

// The caller keeps its own use of the costume and must still free it. An actor can come back
// without an instance, so test pRepInstance before using it.
Actor* misc_CreateSpriteActor(intptr_t costume, Sector* sector, const float pos[3], int32_t nid)
{
    if (!costume)
        return nullptr;
    Actor* a = misc_NewActor(nid);
    if (!a)
        return nullptr;
    a->acadId = misc_acadCounter++;
    misc_Place(a, sector, pos);
    const float scale = misc_WorldScale(a);
    float w = 0.0f, h = 0.0f;
    // A costume without a first frame leaves the size the actor module gave.
    if (misc_FirstFrameSize(costume, &w, &h)) {
        a->height = h * scale;
        a->radius = w * 0.5f * scale;
    }
    // Takes a second use for the actor, which is why misc_CreateStatic can free its own straight
    // afterwards.
    a->hRep = Res_AddRef(ResType("WAXF"), costume);
    if (WaxInstance* inst = a->hRep ? Wax_CreateInstance(a->hRep) : nullptr) {
        Wax_SetOwner(inst, a);
        a->pRepInstance = inst;
        a->repType = REP_WAX;
    }
    return a;
}

Actor* misc_Create3DOActor(intptr_t model, Sector* sector, const float pos[3], int32_t nid)
{
    if (!model)
        return nullptr;
    Actor* a = Actor_NewWithNID(nid == MISC_NID_LOCAL ? 0u : uint32_t(nid));
    if (!a)
        return nullptr;
    a->acadId = misc_acadCounter++;
    misc_Place(a, sector, pos);
    const float scale = misc_WorldScale(a);
    // A model has no frame to measure, so it gets fixed sizes: at scale 2, height 12 and radius 6.
    a->height = 6.0f * scale;
    a->radius = 3.0f * scale;
    a->hRep = Res_AddRef(ResType("3DOF"), model);
    if (Obj3DOInstance* inst = a->hRep ? Obj3DO_CreateInstance(a->hRep) : nullptr) {
        a->pRepInstance = inst;
        a->repType = REP_3DO;
    }
    return a;
}

Actor* Misc_NewSpriteObject(intptr_t costume, Sector* sector, const float pos[3])
{
    return misc_CreateSpriteActor(costume, sector, pos, MISC_NID_NEW);
}

Actor* Misc_New3DOObject(intptr_t model, Sector* sector, const float pos[3])
{
    return misc_Create3DOActor(model, sector, pos, MISC_NID_NEW);
}

// Effects are made with the local id, unlike the objects of misc_CreateObject, and are not
// announced to other machines here.
Actor* misc_CreateScaledEffectActor(intptr_t costume, Sector* sector, const float pos[3], float scale)
{
    Actor* a = misc_CreateSpriteActor(costume, sector, pos, MISC_NID_LOCAL);
    if (!a)
        return nullptr;
    if (scale != 1.0f) {
        a->repScale[0] *= scale;
        a->repScale[1] *= scale;
        // The sizes must follow the picture's scale. At scale 0.5 a height of 4 becomes 2, and the
        // radius is made positive before it is scaled.
        a->height *= scale;
        a->radius = std::fabs(a->radius) * scale;
    }
    a->flags |= ACTOR_NO_COLLIDE;
    // The constructor may have failed to make an instance. The actor is then returned without
    // animation or sprite logic.
    if (auto* inst = static_cast<WaxInstance*>(a->pRepInstance)) {
        Wax_SetChor(inst, 0);
        Wax_SetLogic(inst, a, "Actor_Dispatch");
    }
    return a;
}

Actor* Misc_CreateEffectActor(intptr_t costume, Sector* sector, const float pos[3])
{
    return misc_CreateScaledEffectActor(costume, sector, pos, 1.0f);
}

intptr_t Misc_GetEffectCostume(uint32_t kind)
{
    // An unknown kind gives 0, which misc_CreateSpriteActor answers with a null actor, so the
    // result can be passed on unchecked.
    return kind < uint32_t(MISC_EFFECT_COSTUMES) ? misc_effectCostumes[kind] : 0;
}

// Looks without taking: the value stays the same until the next sprite or model actor uses it.
uint32_t Misc_GetNextAcadId(void)
{
    return misc_acadCounter;
}
