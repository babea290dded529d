// Enemy descriptors: the item keys that tune a kind (with INHERIT, WEAPON,
// BOSS, the taunt lists and the difficulty scaling of a new copy) and the
// costume of an enemy actor.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/Math.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "engine/Obj3DO.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "world/Actor.h"

namespace {

// Names how the text of a key becomes a field, and so the type logic_ReadKeys writes through:
// KEY_TIMER a uint32_t, KEY_ANGLE a uint16_t, KEY_INT an int32_t, KEY_FLOAT a float, KEY_STRING a
// char array, KEY_TAUNTS a TauntList.
enum KeyKind { KEY_TIMER, KEY_ANGLE, KEY_INT, KEY_FLOAT, KEY_STRING, KEY_TAUNTS };

// The offset is a bare byte count, so the compiler cannot check that kind matches the type of the
// field. A wrong pairing would write the wrong size or format into EnemyKind.
struct KeyRow {
    KeyKind kind;
    const char* key;
    size_t offset;
};

#define KIND_FIELD(f) offsetof(EnemyKind, f)

// Rows are applied in order, so an item holding both AGGRESSIVENESS and AGRESSIVENESS ends with
// the value of the second. A key the item lacks leaves its field alone, which lets inherited and
// template values show through.
const KeyRow logic_keyTable[] = {
    {KEY_TIMER, "LOS_TIMER_TIME", KIND_FIELD(losTimer)},
    {KEY_TIMER, "WATCH_TIMER_TIME", KIND_FIELD(watchTimer)},
    {KEY_TIMER, "REAQUIRE_TIMER_TIME", KIND_FIELD(reacquireTimer)},
    {KEY_FLOAT, "MIN_FOLLOW_DIST", KIND_FIELD(minFollowDist)},
    {KEY_FLOAT, "MAX_FOLLOW_DIST", KIND_FIELD(maxFollowDist)},
    {KEY_ANGLE, "RADIAL_VARIANCE", KIND_FIELD(radialVariance)},
    {KEY_FLOAT, "WALK_SPEED", KIND_FIELD(walkSpeed)},
    {KEY_FLOAT, "RUN_SPEED", KIND_FIELD(runSpeed)},
    {KEY_FLOAT, "FOV_DIST", KIND_FIELD(fovDist)},
    {KEY_ANGLE, "FOV", KIND_FIELD(fov)},
    {KEY_TIMER, "SHOOT_TIMER_TIME", KIND_FIELD(shootTimer)},
    {KEY_TIMER, "TAUNT_TIMER_TIME", KIND_FIELD(tauntTimer)},
    {KEY_INT, "SHOOT_CHOR", KIND_FIELD(shootChor)},
    {KEY_INT, "WALK_CHOR", KIND_FIELD(walkChor)},
    {KEY_INT, "CHEST_DIE_CHOR", KIND_FIELD(chestDieChor)},
    {KEY_INT, "HIT_CHOR", KIND_FIELD(hitChor)},
    {KEY_INT, "WATCH_CHOR", KIND_FIELD(watchChor)},
    {KEY_INT, "DUCK_CHOR", KIND_FIELD(duckChor)},
    {KEY_FLOAT, "HEALTH", KIND_FIELD(health)},
    {KEY_TIMER, "DUCK_TIMER_TIME", KIND_FIELD(duckTimer)},
    {KEY_FLOAT, "MOVE_INACCURACY", KIND_FIELD(moveInaccuracy)},
    {KEY_FLOAT, "WEAPON_INACCURACY", KIND_FIELD(weaponInaccuracy)},
    {KEY_FLOAT, "PANIC_INACCURACY", KIND_FIELD(panicInaccuracy)},
    {KEY_STRING, "SHOOT_SOUND", KIND_FIELD(shootSoundName)},
    {KEY_STRING, "DROP_ITEM", KIND_FIELD(dropItem)},
    {KEY_FLOAT, "ACTIVATE_RADIUS", KIND_FIELD(activateRadius)},
    {KEY_INT, "LEG_DIE_CHOR", KIND_FIELD(legDieChor)},
    {KEY_INT, "LEFT_DIE_CHOR", KIND_FIELD(leftDieChor)},
    {KEY_INT, "RIGHT_DIE_CHOR", KIND_FIELD(rightDieChor)},
    {KEY_FLOAT, "CONFIDENCE", KIND_FIELD(confidence)},
    {KEY_FLOAT, "PANIC_RATE", KIND_FIELD(panicRate)},
    {KEY_INT, "RUN_CHOR", KIND_FIELD(runChor)},
    {KEY_INT, "WALK_SHOOT_CHOR", KIND_FIELD(walkShootChor)},
    {KEY_INT, "RUN_SHOOT_CHOR", KIND_FIELD(runShootChor)},
    {KEY_INT, "AGGRESSIVENESS", KIND_FIELD(aggressiveness)},
    {KEY_INT, "AGRESSIVENESS", KIND_FIELD(aggressiveness)},
    {KEY_INT, "BASE_MODE", KIND_FIELD(baseMode)},
    {KEY_INT, "SHOT_MULTIPLES", KIND_FIELD(shotMultiples)},
    {KEY_FLOAT, "MAX_STEP", KIND_FIELD(maxStep)},
    {KEY_FLOAT, "MAX_DROP", KIND_FIELD(maxDrop)},
    {KEY_FLOAT, "KILL_DIST", KIND_FIELD(killDist)},
    {KEY_FLOAT, "DAMAGE", KIND_FIELD(damage)},
    {KEY_STRING, "THROW_ITEM", KIND_FIELD(throwItem)},
    {KEY_FLOAT, "THROW_MAX", KIND_FIELD(throwMax)},
    {KEY_FLOAT, "THROW_MIN", KIND_FIELD(throwMin)},
    {KEY_FLOAT, "THROW_VELOCITY", KIND_FIELD(throwVelocity)},
    {KEY_STRING, "HIT_SOUND", KIND_FIELD(hitSoundName)},
    {KEY_STRING, "DIE_SOUND", KIND_FIELD(dieSoundName)},
    {KEY_TAUNTS, "LOS_TAUNTS", KIND_FIELD(losTaunts)},
    {KEY_TAUNTS, "NO_LOS_TAUNTS", KIND_FIELD(noLosTaunts)},
    {KEY_TAUNTS, "ALERT_TAUNTS", KIND_FIELD(alertTaunts)},
};

// The INHERIT chain being read: a descriptor that comes back is refused.
constexpr int LOGIC_INHERIT_DEPTH = 8;
// Borrowed pointers into name buffers on the stack of the running loads. An entry is valid only
// below logic_inheritDepth.
const char* logic_inheritChain[LOGIC_INHERIT_DEPTH];
int logic_inheritDepth;

// Without a tauntType hook the type counts as 0 and the plain ".wav" is used.
const char* logic_TauntSuffix(void)
{
    switch (Logic_hooks.tauntType ? Logic_hooks.tauntType() : 0) {
    case 1:
        return "m.wav";
    case 2:
        return "t.wav";
    case 3:
        return "c.wav";
    default:
        return ".wav";
    }
}

// Takes over the caller's registration of the sound: it ends up in the list, or is unregistered
// here when the list cannot grow. Room is added five entries at a time, so capacity goes 0, 5, 10.
void logic_AddTaunt(TauntList* list, DigiSound* sound)
{
    if (list->count == list->capacity) {
        uint32_t capacity = list->capacity + 5;
        auto* grown = static_cast<DigiSound**>(
            enemy_Grow(logic_Services(), list->sounds, size_t(capacity) * sizeof(DigiSound*)));
        if (!grown) {
            Sound_UnregisterDigi(sound);
            return;
        }
        // Stored only after the growth succeeded, so a failure does not overwrite the list's
        // pointer with null.
        list->sounds = grown;
        list->capacity = capacity;
    }
    list->sounds[list->count++] = sound;
}

// A comma-separated list of sound names. A list filled already (an INHERIT
// and its descriptor naming the same key) is replaced by the later one.
void logic_ReadTaunts(TauntList* list, const char* value)
{
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->sounds[i])
            Sound_UnregisterDigi(list->sounds[i]);
    // The array and its capacity stay, and the new names reuse them.
    list->count = 0;
    const char* p = value;
    while (*p) {
        const char* end = strchr(p, ',');
        size_t length = end ? size_t(end - p) : strlen(p);
        char name[64];
        // At most 40 characters are kept. With the longest suffix, five characters, and the
        // terminator that makes 46 bytes, which fits name.
        size_t n = length < 40 ? length : 40;
        memcpy(name, p, n);
        name[n] = 0;
        if (char* dot = strchr(name, '.'))
            *dot = 0;
        // The extension was cut off above so that the suffix can take its place: "halt.wav" with
        // taunt type 2 registers "haltt.wav". Empty entries are skipped, so "a,,b" gives two
        // sounds. Blanks are not trimmed and stay part of the name.
        if (name[0]) {
            strcat(name, logic_TauntSuffix());
            if (DigiSound* sound = Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, 1))
                logic_AddTaunt(list, sound);
        }
        if (!end)
            break;
        p = end + 1;
    }
}

// Lays the item's keys over what kind already holds: first the inherited item, then WEAPON, the
// keys that act on the owner, and the table. It calls Logic_LoadEnemyItem for INHERIT, which comes
// back here with the same kind, so the values furthest down the chain are written first and the
// item's own last.
void logic_ReadKeys(EnemyLogic* logic, MHANDLE item, EnemyKind* kind)
{
    char text[ITEM_LINE];
    // INHERIT first: the other descriptor's keys, then ours over them.
    if (Item_GetDataStr(item, "INHERIT", text, sizeof text) == 0 && text[0]) {
        // The chain keeps a pointer to this buffer during the nested load, so it has to live in
        // this frame until the depth is lowered again.
        char name[ITEM_LINE + 8];
        snprintf(name, sizeof name, strchr(text, '.') ? "%s" : "%s.itm", text);
        // A full chain is refused just like a repeated name, which also keeps the push below
        // inside the array.
        bool cycle = logic_inheritDepth >= LOGIC_INHERIT_DEPTH;
        for (int i = 0; i < logic_inheritDepth && !cycle; ++i)
            cycle = strcasecmp(logic_inheritChain[i], name) == 0;
        // Only the INHERIT is dropped; the item's own keys are still read below.
        if (cycle) {
            logic_Services()->warningPrint("Logic_LoadEnemyItem: INHERIT of <%s> comes back to itself; ignored\n",
                                           name);
        } else if (intptr_t other = Res_Alloc(ResType("ITEM"), name)) {
            // The push must come before the nested load, whose own INHERIT is checked against this
            // name. Passing kind as the target makes that load write into the same copy and skip
            // the difficulty scaling.
            logic_inheritChain[logic_inheritDepth++] = name;
            Logic_LoadEnemyItem(logic, reinterpret_cast<MHANDLE>(other), kind);
            --logic_inheritDepth;
            Res_Free(other);
        }
    }
    if (Item_GetDataStr(item, "WEAPON", text, sizeof text) == 0) {
        int32_t slot = Enemy_SlotForWeaponName(text);
        // A weapon name without a slot leaves the weapon set so far, whether inherited or from the
        // template.
        if (slot >= 0) {
            kind->weaponSlot = slot;
            kind->weapon = Enemy_GetWeaponSlot(slot);
            kind->armed = slot == ENEMY_SLOT_FIST ? 0 : 1;
        }
    }
    Actor* owner = logic->owner;
    int32_t dummy;
    // Only the presence of BOSS counts; its value goes into dummy and is not looked at.
    if (Item_GetDataInt(item, "BOSS", &dummy) == 0 && owner) {
        owner->logicClass |= LC_BOSS;
        Enemy_SetBoss(owner);
    }
    float value;
    // RADIUS and HEIGHT change the actor and not the kind, so without an owner they have no
    // effect.
    if (Item_GetDataFloat(item, "RADIUS", &value) == 0 && owner)
        owner->radius = value;
    if (Item_GetDataFloat(item, "HEIGHT", &value) == 0 && owner)
        owner->height = value;
    auto* base = reinterpret_cast<uint8_t*>(kind);
    for (const KeyRow& row : logic_keyTable) {
        void* field = base + row.offset;
        switch (row.kind) {
        case KEY_TIMER:
            if (Item_GetDataFloat(item, row.key, &value) == 0) {
                // The item gives seconds and the field holds milliseconds: 1.5 becomes 1500. A
                // negative time becomes 0, as the cast to unsigned would otherwise turn it into a
                // huge one.
                int32_t ms = Math_FloatToInt(value * 1000.0f);
                *static_cast<uint32_t*>(field) = uint32_t(ms < 0 ? 0 : ms);
            }
            break;
        case KEY_ANGLE:
            // The factor maps 90 to about 4096 and 360 to about 16384.
            if (Item_GetDataFloat(item, row.key, &value) == 0)
                *static_cast<uint16_t*>(field) = uint16_t(Math_FloatToInt(value * 45.5112f));
            break;
        case KEY_INT: {
            int32_t v;
            if (Item_GetDataInt(item, row.key, &v) == 0) {
                // A key written as a real still counts.
                if (v == 0 && Item_GetDataFloat(item, row.key, &value) == 0)
                    v = Math_FloatToInt(value);
                *static_cast<int32_t*>(field) = v;
            }
            break;
        }
        case KEY_FLOAT:
            if (Item_GetDataFloat(item, row.key, &value) == 0) {
                int32_t v;
                // A zero may mean that the key was written as an integer, so it is read again that
                // way before 0 is accepted.
                if (value == 0.0f && Item_GetDataInt(item, row.key, &v) == 0)
                    value = float(v);
                *static_cast<float*>(field) = value;
            }
            break;
        case KEY_STRING:
            // The word NULL, in upper or lower case, empties the field, which is how an item
            // removes an inherited string. Other text is cut to 31 characters.
            if (Item_GetDataStr(item, row.key, text, sizeof text) == 0) {
                auto* out = static_cast<char*>(field);
                if (strcasecmp(text, "NULL") == 0)
                    out[0] = 0;
                else
                    snprintf(out, ENEMY_NAME, "%.31s", text);
            }
            break;
        case KEY_TAUNTS:
            if (Item_GetDataStr(item, row.key, text, sizeof text) == 0)
                logic_ReadTaunts(static_cast<TauntList*>(field), text);
            break;
        }
    }
}

// Multiplies the fields in place, so it must run once per copy: a second pass at a walk factor of
// 0.8 would leave 0.64 of the speed. Logic_LoadEnemyItem calls it after all keys are in.
void logic_ScaleByDifficulty(EnemyKind* kind)
{
    struct Row {
        uint32_t difficulty;
        float walk, run, shoot, health, move, weapon, confidence, aggressiveness, damage;
    };
    static const Row rows[] = {
        {0x100000, 0.8f, 0.8f, 2.0f, 1.0f, 2.0f, 2.0f, 0.3f, 0.3f, 0.8f},
        {0x400000, 1.2f, 1.2f, 0.5f, 1.0f, 0.75f, 0.75f, 1.7f, 1.0f, 2.8f},
        {0x800000, 1.4f, 1.4f, 1.5f, 1.0f, 1.0f, 1.0f, 1.6f, 1.3f, 4.0f},
        {0x200000, 1.0f, 1.0f, 2.0f, 0.75f, 0.75f, 0.75f, 1.0f, 0.75f, 2.5f},
    };
    uint32_t difficulty = Logic_hooks.difficulty ? Logic_hooks.difficulty() : 0x200000;
    // The last row is the fallback for a value that matches no row, and is also the one chosen
    // when there is no difficulty hook. Its index must follow if rows are added or moved.
    const Row* r = &rows[3];
    for (const Row& row : rows)
        if (row.difficulty == difficulty)
            r = &row;
    kind->walkSpeed *= r->walk;
    kind->runSpeed *= r->run;
    int32_t shoot = Math_DoubleToInt(double(kind->shootTimer) * double(r->shoot));
    kind->shootTimer = uint32_t(shoot < 0 ? 0 : shoot);
    kind->health *= r->health;
    kind->moveInaccuracy *= r->move;
    kind->weaponInaccuracy *= r->weapon;
    kind->confidence *= r->confidence;
    int32_t aggressiveness = Math_FloatToInt(float(kind->aggressiveness) * r->aggressiveness);
    // Kept within 0 to 8: an 8 scaled by 1.3 gives about 10 and is cut back to 8.
    kind->aggressiveness = aggressiveness < 0 ? 0 : aggressiveness > 8 ? 8 : aggressiveness;
    kind->damage *= r->damage;
}

}  // namespace

// Works in two ways. With a target it only reads the item's keys into it, as the INHERIT step
// needs. Without one it finds or builds the copy named after the item, scales it, and points
// logic->kind at it. When no copy can be made, logic->kind stays as it was.
void Logic_LoadEnemyItem(EnemyLogic* logic, MHANDLE item, EnemyKind* target)
{
    if (!item || !logic)
        return;
    ModuleServices* phs = logic_Services();
    char name[ITEM_NAME_MAX + 1];
    {
        auto* block = static_cast<ItemBlock*>(phs->handleLock(item));
        // The name is copied out because block may be used only while the handle is locked.
        snprintf(name, sizeof name, "%s", block->name);
        phs->handleUnlock(item);
    }
    if (target) {
        logic_ReadKeys(logic, item, target);
        logic->kind = target;
        return;
    }
    // Enemies with the same item name share one copy. It is already read and scaled, so neither is
    // done again.
    if (EnemyKind* copy = logic_FindKindCopy(name)) {
        logic->kind = copy;
        return;
    }
    // The kind the logic has now serves as the template for keys the item does not set.
    const EnemyKind* from = logic->kind ? logic->kind : &BGYStatic;
    EnemyKind* copy = logic_NewKindCopy(from, name);
    if (!copy)
        return;
    // Filled in before the keys are read, so that a WEAPON key can still replace it.
    if (!copy->weapon)
        copy->weapon = Enemy_GetWeaponSlot(copy->weaponSlot);
    // The chain starts with the descriptor's own file name, which is what an
    // INHERIT names, so a descriptor that comes back to itself is stopped at
    // once.
    char fileName[ITEM_LINE + 8];
    Res_GetName(reinterpret_cast<intptr_t>(item), fileName, sizeof fileName);
    if (!fileName[0])
        snprintf(fileName, sizeof fileName, "%s.itm", name);
    // Starting from zero discards anything left in the chain. The depth is cleared again after the
    // read because the first entry points into this frame.
    logic_inheritDepth = 0;
    logic_inheritChain[logic_inheritDepth++] = fileName;
    logic_ReadKeys(logic, item, copy);
    logic_inheritDepth = 0;
    logic_ScaleByDifficulty(copy);
    logic->kind = copy;
}

// Returns 0 on success and 1 on failure. The actor takes over the costume resource on success; if
// no instance can be made, the resource is freed here and the actor is left untouched.
int Logic_AttachSpriteCostume(Actor* actor, const char* name, ModuleServices* phs)
{
    intptr_t costume = Res_Alloc(ResType("WAXF"), name);
    if (!costume) {
        phs->errorPrint("Logic: unable to load costume: <%s>\n", name);
        return 1;
    }
    WaxInstance* inst = Wax_CreateInstance(costume);
    if (!inst) {
        Res_Free(costume);
        return 1;
    }
    actor->hRep = costume;
    actor->repType = REP_WAX;
    actor->pRepInstance = inst;
    float halfWidth, height;
    // The sprite's extent replaces the actor's size; if it cannot be had, the old size stays.
    if (Wax_GetExtent(inst, &halfWidth, &height) == 0) {
        actor->height = height;
        actor->radius = halfWidth;
    }
    return 0;
}

// Picks the loader by the extension in the item's anim name. Returns 0 when a costume was
// attached, and 1 for a missing, NULL or unknown name as well as for a failed load.
int Logic_LoadCostume(Actor* actor, MHANDLE item)
{
    if (!actor || !item)
        return 1;
    ModuleServices* phs = logic_Services();
    auto* block = static_cast<ItemBlock*>(phs->handleLock(item));
    // Upper-cases the name inside the item block itself, so the tests below match however it was
    // written. The cast to uint8_t matters because toupper is undefined for negative char values.
    for (char* p = block->anim; *p; ++p)
        *p = char(toupper(uint8_t(*p)));
    char anim[ITEM_NAME_MAX + 1];
    snprintf(anim, sizeof anim, "%s", block->anim);
    phs->handleUnlock(item);
    if (!anim[0] || strcmp(anim, "NULL") == 0)
        return 1;
    if (strstr(anim, ".NWX"))
        return Logic_AttachSpriteCostume(actor, anim, phs);
    if (strstr(anim, ".3DO")) {
        if (Obj3DO_AttachModel(actor, anim) != 0) {
            phs->errorPrint("Logic: unable to load 3DO: <%s>\n", anim);
            return 1;
        }
        return 0;
    }
    return 1;
}
