// One enemy record through the save stream. The same code moves the fields
// both ways: the transfer writes them when saving and fills them when
// restoring, and only the references (actors, sectors, the kind, nodes, the
// pushed states) are turned into numbers and back.
#include <cstdio>
#include <cstring>

#include "content/Item.h"
#include "core/ByteOrder.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/LogicPrivate.h"
#include "world/Actor.h"
#include "world/Sector.h"

namespace {

// Pushed states a restore accepts; deeper stacks do not happen in play.
constexpr uint32_t LOGIC_MAX_SAVED_STATES = 64;

// Carries the direction and the sticky error through the helpers. They OR their result into
// failed, so a run of fields can be moved and checked once at the end.
struct Stream {
    SaveTransferFunc transfer;
    bool saving;
    int failed;
};

void T8(Stream& s, uint8_t* v) { s.failed |= s.transfer(v, 1); }

// Goes through a byte buffer so the stream's byte order does not depend on the machine. When
// saving, *v gets its own value back; when restoring, the buffer has been filled from the stream.
void T16(Stream& s, uint16_t* v)
{
    uint8_t b[2];
    ByteOrder_PutU16(b, *v);
    s.failed |= s.transfer(b, 2);
    *v = ByteOrder_GetU16(b);
}

void T32(Stream& s, uint32_t* v) { s.failed |= ModuleLife_TransferDword(s.transfer, v); }

// Moves the float's bit pattern as a dword, so the value comes back exactly. memcpy avoids reading
// a float through an integer pointer.
void TF(Stream& s, float* v)
{
    uint32_t w;
    memcpy(&w, v, 4);
    T32(s, &w);
    memcpy(v, &w, 4);
}

void TV(Stream& s, float* v)
{
    for (int i = 0; i < 3; ++i)
        TF(s, &v[i]);
}

// A presence byte comes first, and the number follows only when it is 1, so a null actor costs one
// byte. On restore the actor must already be findable by its number, or the pointer depends on
// what Actor_FindByNumber returns.
void TActor(Stream& s, Actor** actor)
{
    uint8_t present = s.saving && *actor ? 1 : 0;
    T8(s, &present);
    uint32_t number = present && s.saving ? (*actor)->number : 0;
    if (present)
        T32(s, &number);
    if (!s.saving)
        *actor = present ? Actor_FindByNumber(number) : nullptr;
}

void TSector(Stream& s, Sector** sector)
{
    // When restoring, s.saving is false and the old pointer is not read, so it may hold anything.
    uint8_t present = s.saving && *sector ? 1 : 0;
    T8(s, &present);
    uint32_t index = present && s.saving ? uint32_t((*sector)->index) : 0;
    if (present)
        T32(s, &index);
    if (!s.saving)
        *sector = present ? logic_SectorAt(int32_t(index)) : nullptr;
}

// The kind: its name; the restore finds the copy again (or the template).
void TKind(Stream& s, EnemyLogic* logic)
{
    char name[ENEMY_NAME] = "";
    if (s.saving && logic->kind)
        snprintf(name, sizeof name, "%s", logic->kind->name);
    // The length goes first and the characters follow without a terminator.
    uint8_t length = uint8_t(strlen(name));
    T8(s, &length);
    if (!s.saving) {
        // Read every byte the stream holds, keep at most 31.
        char buffer[256];
        s.failed |= s.transfer(buffer, length);
        buffer[length] = 0;
        snprintf(name, sizeof name, "%.31s", buffer);
        // Cleared first, so a failed read leaves null here, which logic_TransferRecord later
        // replaces with BGYStatic.
        logic->kind = nullptr;
        if (s.failed)
            return;
        char file[ENEMY_NAME + 8];
        snprintf(file, sizeof file, "%s.itm", name);
        intptr_t item = name[0] ? Res_Alloc(ResType("ITEM"), file) : 0;
        // The lookup supplies the template, then Logic_LoadEnemyItem, called without a target,
        // switches to the existing copy or builds one from that template.
        if (item) {
            EnemyKind* kind = nullptr;
            Enemy_LookupKindByFunc(reinterpret_cast<MHANDLE>(item), &kind, nullptr);
            logic->kind = kind;
            Logic_LoadEnemyItem(logic, reinterpret_cast<MHANDLE>(item), nullptr);
            Res_Free(item);
        }
        if (!logic->kind)
            Enemy_LookupKindByName(name, &logic->kind, nullptr);
    } else {
        s.failed |= s.transfer(name, length);
    }
}

// Packs two kinds of reference into one dword. 0 is no node, a negative number is a place in the
// logic's own chain (first node -1, second -2), and other nodes get the number from the hook. The
// chain is searched first.
uint32_t logic_NodeIndex(const EnemyLogic* logic, void* node)
{
    if (!node)
        return 0;
    int32_t position = 1;
    for (EnemyNodeItem* item = logic->nodeFirst; item; item = item->next, ++position)
        if (item->node == node)
            return uint32_t(-position);
    return Logic_hooks.nodeIndex ? Logic_hooks.nodeIndex(node) : 0;
}

// The reverse of logic_NodeIndex. The chain must be restored before this runs, as negative numbers
// are counted along it; a place past its end gives null.
void* logic_NodeFromIndex(const EnemyLogic* logic, uint32_t index)
{
    if (index == 0)
        return nullptr;
    int32_t signedIndex = int32_t(index);
    if (signedIndex < 0) {
        int32_t position = 1;
        for (EnemyNodeItem* item = logic->nodeFirst; item; item = item->next, ++position)
            if (position == -signedIndex)
                return item->node;
        return nullptr;
    }
    return Logic_hooks.nodeFromIndex ? Logic_hooks.nodeFromIndex(index) : nullptr;
}

// Declared ahead because the stack and record functions call each other. Pushed states pass outer
// as false, which ends the recursion after one level.
int logic_TransferRecord(Stream& s, EnemyLogic* logic, bool outer);

// Writes the number of pushed states and then the states from the top down. Restoring rebuilds the
// list in the same order by appending at its end.
void logic_TransferStack(Stream& s, EnemyLogic* logic)
{
    uint32_t count = s.saving ? Logic_StackDepth(logic) : 0;
    T32(s, &count);
    if (s.saving) {
        for (EnemyLogic* state = logic->stateStack; state && !s.failed; state = state->stateStack)
            logic_TransferRecord(s, state, false);
        return;
    }
    // Drops the old pointer before anything can fail, so a refused count leaves an empty stack.
    logic->stateStack = nullptr;
    if (s.failed || count > LOGIC_MAX_SAVED_STATES) {
        s.failed = 1;
        return;
    }
    // Read top first; link in the order read.
    EnemyLogic* last = nullptr;
    for (uint32_t i = 0; i < count && !s.failed; ++i) {
        // The state is read into a zeroed local first. The whole record is thus taken from the
        // stream even if no state can be allocated, and the next one still starts at the right
        // place.
        EnemyLogic scratch;
        memset(&scratch, 0, sizeof scratch);
        scratch.owner = logic->owner;
        if (logic_TransferRecord(s, &scratch, false) != 0) {
            s.failed = 1;
            logic_FreeNodeChain(&scratch);
            break;
        }
        EnemyLogic* copy = logic_AllocState();
        // This state is left out and the others are still read. Its node chain belongs to scratch
        // alone and has to be freed here.
        if (!copy) {
            logic_FreeNodeChain(&scratch);
            continue;
        }
        *copy = scratch;
        // The copy now owns the chain that scratch points to, so scratch is not freed.
        copy->stateStack = nullptr;
        if (last)
            last->stateStack = copy;
        else
            logic->stateStack = copy;
        last = copy;
    }
}

// The order of the calls is the stream format: adding, removing or moving one shifts all that
// follows, for both saving and restoring. Returns 1 once anything failed.
int logic_TransferRecord(Stream& s, EnemyLogic* logic, bool outer)
{
    TActor(s, &logic->owner);
    // The node chain: its nodes, first to last, as the node module writes
    // them; a restored chain names the live nodes again (bounded length).
    uint8_t nodeCount = s.saving ? logic->nodeCount : 0;
    T8(s, &nodeCount);
    if (!s.failed) {
        if (s.saving)
            s.failed |= logic_SaveChain(s.transfer, logic);
        else if (logic_RestoreChain(s.transfer, logic, nodeCount) != 0) {
            logic_FreeNodeChain(logic);
            s.failed = 1;
        }
    }
    // Stops early, since after a broken chain the following bytes could not be matched to fields.
    if (s.failed)
        return 1;
    T8(s, &logic->currentChor);
    TV(s, logic->position);
    TSector(s, &logic->sector);
    T16(s, &logic->yaw);
    T32(s, &logic->lastTick);
    T8(s, &logic->chorPending);
    if (outer)
        logic_TransferStack(s, logic);
    T8(s, &logic->actionCount);
    TV(s, logic->velocity);
    T32(s, &logic->mode);
    T32(s, &logic->stance);
    T32(s, &logic->action);
    T8(s, &logic->atRest);
    T8(s, &logic->bossSubdued);
    T8(s, &logic->closeKill);
    T8(s, &logic->stationary);
    // The spare fields travel too and hold their places in the format.
    uint32_t* timers[10] = {&logic->fallWindow, &logic->spare1[0], &logic->spare1[1], &logic->actionTimer,
                            &logic->spare2[0],  &logic->spare2[1], &logic->watchDeadline, &logic->nextShot,
                            &logic->spare3,     &logic->nextTaunt};
    for (uint32_t* t : timers)
        T32(s, t);
    TKind(s, logic);
    TF(s, &logic->health);
    T16(s, &logic->aimYaw);
    if (s.saving)
        s.failed |= Sound_SaveDigiRef(s.transfer, logic->lastTaunt);
    else if (!s.failed && Sound_RestoreDigiRef(s.transfer, &logic->lastTaunt) != 0)
        s.failed = 1;
    // Comes after the node chain because the number may refer to a place in it.
    uint32_t node = s.saving ? logic_NodeIndex(logic, logic->currentNode) : 0;
    T32(s, &node);
    if (!s.saving)
        logic->currentNode = logic_NodeFromIndex(logic, node);
    TF(s, &logic->courage);
    TF(s, &logic->fear);
    TV(s, logic->moveTarget);
    TF(s, &logic->speed);
    T8(s, &logic->arrived);
    T8(s, &logic->stopped);
    T8(s, &logic->hardLanding);
    T32(s, &logic->moveKind);
    // T16 needs a uint16_t, so the angle passes through a local and is stored back in both
    // directions.
    uint16_t hitAngle = uint16_t(logic->collision.contactAngle);
    T16(s, &hitAngle);
    logic->collision.contactAngle = hitAngle;
    TV(s, logic->desiredPos);
    T16(s, &logic->desiredYaw);
    T32(s, &logic->stuckCheck);
    for (uint8_t* b : {&logic->useLOS, &logic->useFOV, &logic->useCover, &logic->targetVisible,
                       &logic->targetInView, &logic->targetLowHidden})
        T8(s, b);
    T32(s, &logic->previousSighting);
    T32(s, &logic->lastSighting);
    TActor(s, &logic->target);
    TV(s, logic->targetLastPos);
    TSector(s, &logic->targetSector);
    T16(s, &logic->sightAngle);
    T32(s, &logic->reserved);
    T32(s, &logic->nextLook);
    T32(s, &logic->sightingExpires);
    T16(s, &logic->throwPitch);
    T16(s, &logic->throwYaw);
    if (!s.saving) {
        // The restored values stay inside what the behaviour expects.
        if (logic->courage != logic->courage || logic->courage < 0.0f || logic->courage > 7.0f)
            logic->courage = 7.0f;
        // The self-comparison catches NaN, which would pass both range tests. A bad value is not
        // moved to the nearest limit: a fear of 9 becomes 0, and a courage of -1 becomes 7.
        if (logic->fear != logic->fear || logic->fear < 0.0f || logic->fear > 7.0f)
            logic->fear = 0.0f;
        // The cursor is not in the stream, so a value from before the restore must not survive.
        logic->nodeCursor = nullptr;
        if (!logic->kind)
            logic->kind = &BGYStatic;
    }
    return s.failed ? 1 : 0;
}

}  // namespace

// Passes outer as true, so the states pushed on this logic are saved with it.
int Logic_SaveEnemy(SaveTransferFunc transfer, EnemyLogic* logic)
{
    Stream s{transfer, true, 0};
    logic_TransferRecord(s, logic, true);
    return 0;
}

int Logic_RestoreEnemy(SaveTransferFunc transfer, EnemyLogic* logic)
{
    Stream s{transfer, false, 0};
    // The record overwrites logic->owner and may leave it null, so the caller's owner is kept and
    // put back in that case. This also holds when the restore fails.
    Actor* owner = logic->owner;
    int result = logic_TransferRecord(s, logic, true);
    if (!logic->owner)
        logic->owner = owner;
    return result;
}
