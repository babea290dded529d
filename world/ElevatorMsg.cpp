// Elevator messages (events and stop commands addressed to the sector) and
// the elevator's record in a saved game.
#include <cstring>

#include "core/Task.h"
#include "world/DB.h"
#include "world/ElevatorPrivate.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/WorldSave.h"

// Messages change an elevator's target stop, departure time and state flags; the motion itself is
// left to the elevator task, which a message wakes by setting its delay to 0. Apart from the one
// that switches the master flag on, messages are ignored while that flag is off. An event must
// also pass the difficulty, key and exclusion tests before it can start a move. The saved record
// has no field names: saving and restoring go through the same fields in the same order, so a
// change in one needs the same change in the other.
static void elev_PlayItemSound(uint32_t used, uint32_t byUse, int which)
{
    // The sound needs an item that was used and that the player still has; which is 0 for a
    // refusal and 1 for success.
    if (!used || !byUse || !Mech_hooks.playerHasItem || !Mech_hooks.playerHasItem(int32_t(used)))
        return;
    WorldSound sound = Mech_hooks.itemUseSound ? Mech_hooks.itemUseSound(int32_t(used), which) : nullptr;
    if (sound && Mech_hooks.playSoundAtActor)
        Mech_hooks.playSoundAtActor(sound, nullptr, 64, 127, 4);
}

// Lets an item count as shown just because the player carries it, if the flag allows that. The
// result 0 cannot match, since both callers test for a nonzero id first.
static int elev_Carried(uint32_t flags, uint32_t autoBit, int32_t id, uint32_t byUse)
{
    return (flags & autoBit) && byUse && Mech_hooks.playerHasItem && Mech_hooks.playerHasItem(id) ? id : 0;
}

static void elev_Event(Elevator* e, uint32_t now, const uint32_t* words)
{
    // Without a difficulty hook all the bits are set, so an elevator passes if it has at least one
    // of them.
    const uint32_t difficulty = Mech_hooks.difficulty ? Mech_hooks.difficulty() : TRIGGER_DIFFICULTY_BITS;
    if (!(difficulty & e->flags & TRIGGER_DIFFICULTY_BITS))
        return;
    const uint32_t byUse = words[1], used = words[2];
    bool refused = false;
    if (e->keyId) {
        const int32_t carried = elev_Carried(e->flags, ELEV_AUTO_KEY, e->keyId, byUse);
        // The key matters only while TRIGGER_KEY_REQUIRED is set, and either the used or the
        // carried item will do. With keyId 7 and nothing used, a carried 7 is enough if
        // ELEV_AUTO_KEY is set.
        if ((e->flags & TRIGGER_KEY_REQUIRED) && int32_t(used) != e->keyId && carried != e->keyId)
            refused = true;
    }
    // The reverse of the key test: having the item refuses the event, and no further flag is
    // needed for a used one.
    if (!refused && e->excludeId) {
        const int32_t carried = elev_Carried(e->flags, ELEV_AUTO_EXCLUDE, e->excludeId, byUse);
        if (int32_t(used) == e->excludeId || carried == e->excludeId)
            refused = true;
    }
    if (refused) {
        elev_PlayItemSound(used, byUse, 0);
        return;
    }
    // Must be read before elevator_StartMoving, which can set departTime to now and so make this
    // false.
    const bool past = now > e->departTime;
    switch (e->activation) {
    case 0:
        elevator_StartMoving(e);
        break;
    case 1: {
        // Already at the last stop (an open door): the target it has stays,
        // so the door still closes when its hold runs out.
        ElevatorStop* last = elevator_PickStop(e, 0, -1);
        if (last && *e->pValue != last->value) {
            e->pTargetStop = last;
            elevator_StartMoving(e);
        }
        break;
    }
    case 3:
        if (past)
            e->pTargetStop = elevator_PickStop(e, -1, 0);
        e->pTargetStop = elevator_PickStop(e, -1, 0);
        elevator_StartMoving(e);
        break;
    default:
        // On the way departTime is 0, so the target moves on by one stop. During a hold the target
        // is already the following stop, and picking again would skip it.
        if (past)
            e->pTargetStop = elevator_PickStop(e, 1, 0);
        elevator_StartMoving(e);
        break;
    }
    elev_PlayItemSound(used, byUse, 1);
    // Only the item actually used changes the key flags or is consumed; a key that was merely
    // carried opens without either.
    if (e->keyId && e->keyId == int32_t(used)) {
        // Flips the requirement and clears its own flag: a lock that needed the key no longer
        // does, and later uses do not flip it back through this flag.
        if (e->flags & TRIGGER_KEY_TOGGLE_ONCE)
            e->flags = (e->flags ^ TRIGGER_KEY_REQUIRED) & ~TRIGGER_KEY_TOGGLE_ONCE;
        if (e->flags & TRIGGER_KEY_TOGGLE)
            e->flags ^= TRIGGER_KEY_REQUIRED;
        if ((e->flags & TRIGGER_KEY_CONSUME) && Mech_hooks.removeSelectedItem)
            Mech_hooks.removeSelectedItem();
    }
}

void Elevator_HandleMessage(void* data, uint32_t code, const uint32_t* words)
{
    auto* e = static_cast<Elevator*>(data);
    elev_Check(e, __LINE__);
    const uint32_t now = elev_Now();
    // Comes before the master test, so even a message that is then ignored wakes the task.
    if (elev_task)
        Task_SetDelay(elev_task, 0);
    if (Mech_hooks.trace)
        Mech_hooks.trace("Mech: elevator of sector %d gets message %u%s\n", e->pSector->index, code,
                         (e->state & ELEV_STATE_MASTER) || code == MECH_MASTER_ON ? "" : " (master off)");
    // Has to come before the master test, or an elevator that is switched off could never be
    // switched on again.
    if (code == MECH_MASTER_ON) {
        e->state |= ELEV_STATE_MASTER;
        return;
    }
    if (!(e->state & ELEV_STATE_MASTER))
        return;
    switch (code) {
    case MECH_EVENT:
        elev_Event(e, now, words);
        break;
    case MECH_NEXT_STOP:
        if (now > e->departTime)
            e->pTargetStop = elevator_PickStop(e, 1, 0);
        elevator_StartMoving(e);
        break;
    case MECH_PREV_STOP:
        // During a hold the target is one stop ahead of where the elevator stands. Standing at
        // stop 1 with target 2, the first pick only gives stop 1, and the second below gives stop
        // 0.
        if (e->departTime > now)
            e->pTargetStop = elevator_PickStop(e, -1, 0);
        e->pTargetStop = elevator_PickStop(e, -1, 0);
        elevator_StartMoving(e);
        break;
    case MECH_GOTO_STOP: {
        // Guards the modulo below against division by zero.
        if (!e->stopCount)
            break;
        // The stop number is a message word: taken as unsigned, it wraps.
        ElevatorStop* stop = elevator_PickStop(e, 0, int32_t(words[1] % uint32_t(e->stopCount)));
        // Already at that height or value: the present target and hold stay as they are.
        if (!stop || *e->pValue == stop->value)
            break;
        e->pTargetStop = stop;
        elevator_StartMoving(e);
        if (e->hMoveSound && Mech_hooks.stopSound)
            Mech_hooks.stopSound(e->hMoveSound);
        if (e->stopSound && Mech_hooks.playSoundAtPosition) {
            float x, y, z;
            elev_SoundPosition(e, &x, &y, &z);
            Mech_hooks.playSoundAtPosition(e->stopSound, e->pSector, x, y, z, 64, 127, 0);
        }
        e->hMoveSound = 0;
        // This does not cancel the trip: the target is set and departTime is no later than now, so
        // elev_Step calls elevator_StartMoving again.
        e->state &= ~ELEV_STATE_MOVING;
        break;
    }
    case MECH_MASTER_OFF:
        // Target, departure time and moving flag are kept, so the elevator stops being stepped and
        // carries on from there once the master flag is set again.
        e->state &= ~ELEV_STATE_MASTER;
        break;
    default:
        break;
    }
}

// ---- Saved games ------------------------------------------------------------------------------------

enum : uint32_t { ELEV_RESTORE_MAX = 65536 };   // stops, messages or slaves of one elevator

// These return nonzero on failure, so a chain joined with || ends at the first field that fails.
static int elev_U(SaveTransferFunc t, uint32_t* v) { return Elevator_TransferDword(t, v); }
static int elev_I(SaveTransferFunc t, int32_t* v) { return WorldSave_I32(t, v); }
static int elev_F(SaveTransferFunc t, float* v) { return WorldSave_F32(t, v); }

int Elevator_SaveElevator(SaveTransferFunc transfer, void* data)
{
    auto* e = static_cast<Elevator*>(data);
    elev_Check(e, __LINE__);
    // The sector is written as its index, since a pointer would mean nothing in a later session.
    int32_t sectorIndex = e->pSector->index;
    if (elev_I(transfer, &e->moverClass) || elev_I(transfer, &e->activation) || elev_I(transfer, &sectorIndex) ||
        elev_I(transfer, &e->keyId) || elev_I(transfer, &e->excludeId) || elev_I(transfer, &e->reserved) ||
        elev_U(transfer, &e->departTime) || elev_U(transfer, &e->blockedSince))
        return 1;
    uint32_t stops = uint32_t(e->stopCount);
    if (elev_U(transfer, &stops))
        return 1;
    for (uint32_t i = 0; i < stops; ++i) {
        auto* s = static_cast<ElevatorStop*>(List_GetNth(e->pStops, i));
        // The count has already been written, so a list shorter than it must fail the save; going
        // on would put the later fields out of step.
        if (!s)
            return 1;
        // Counted before anything is sent, because the number has to precede the messages for
        // restoring to know how many to read.
        uint32_t messages = 0;
        if (s->pMessages)
            for (void* m = List_GetFirst(s->pMessages); m; m = List_GetNext(s->pMessages))
                ++messages;
        if (elev_F(transfer, &s->value) || elev_I(transfer, &s->hold) || elev_U(transfer, &messages))
            return 1;
        for (uint32_t k = 0; k < messages; ++k)
            if (Trigger_SaveClient(transfer, static_cast<TargetMessage*>(List_GetNth(s->pMessages, k))))
                return 1;
        if (Trigger_SaveDigiRef(transfer, s->sound))
            return 1;
    }
    uint32_t slaves = 0;
    if (e->pSlaves)
        for (void* s = List_GetFirst(e->pSlaves); s; s = List_GetNext(e->pSlaves))
            ++slaves;
    if (elev_U(transfer, &slaves))
        return 1;
    for (uint32_t i = 0; i < slaves; ++i) {
        auto* s = static_cast<ElevatorSlave*>(List_GetNth(e->pSlaves, i));
        int32_t index = s->sector->index;
        uint16_t angle = uint16_t(s->angle);
        if (elev_I(transfer, &index) || WorldSave_U16(transfer, &angle))
            return 1;
    }
    // The target is written as a stop number, -1 for none. Saving also moves the live elevator's
    // stopCursor to that stop.
    int32_t target = -1;
    if (e->pTargetStop) {
        target = Elevator_StopIndex(e, e->pTargetStop);
        if (target >= 0)
            e->stopCursor = target;
    }
    if (elev_I(transfer, &target) || elev_F(transfer, &e->speed) || elev_F(transfer, &e->value) ||
        elev_F(transfer, &e->centerX) || elev_F(transfer, &e->centerZ) || elev_U(transfer, &e->flags))
        return 1;
    if (Trigger_SaveDigiRef(transfer, e->startSound) || Trigger_SaveDigiRef(transfer, e->moveSound) ||
        Trigger_SaveDigiRef(transfer, e->stopSound))
        return 1;
    // Only these two flags are kept, one byte each; the third byte is written as 0 and not used
    // when restoring.
    uint8_t state[3] = {uint8_t(e->state & ELEV_STATE_MOVING ? 1 : 0), uint8_t(e->state & ELEV_STATE_MASTER ? 1 : 0),
                        0};
    return transfer(state, 3);
}

// Returns 0 on success and 1 on failure. Class and sector are read first because Elevator_Create
// needs both, and the fields read later replace what it set.
int Elevator_RestoreElevator(SaveTransferFunc transfer, Level* level, void* object)
{
    ModuleServices* phs = elevator_Services();
    int32_t moverClass = 0, activation = 0, sectorIndex = 0;
    if (elev_I(transfer, &moverClass) || elev_I(transfer, &activation) || elev_I(transfer, &sectorIndex))
        return 1;
    Sector* sector = Level_SectorAt(level, sectorIndex);
    // With an object given, the recorded sector must be that very one; with null, any sector the
    // level has will do.
    if (!sector || (object && sector != object)) {
        phs->errorPrint("Elevator_RestoreElevator: Sector %d is not the elevator's.\n", int(sectorIndex));
        return 1;
    }
    Elevator* e = Elevator_Create(sector, moverClass);
    if (!e)
        return 1;
    e->activation = activation;
    uint32_t stops = 0;
    // The counts come from the record, so each is checked against the limit before its loop runs.
    if (elev_I(transfer, &e->keyId) || elev_I(transfer, &e->excludeId) || elev_I(transfer, &e->reserved) ||
        elev_U(transfer, &e->departTime) || elev_U(transfer, &e->blockedSince) || elev_U(transfer, &stops) ||
        stops > ELEV_RESTORE_MAX)
        return 1;
    for (uint32_t i = 0; i < stops; ++i) {
        float value = 0;
        int32_t hold = 0;
        uint32_t messages = 0;
        if (elev_F(transfer, &value) || elev_I(transfer, &hold) || elev_U(transfer, &messages) ||
            messages > ELEV_RESTORE_MAX)
            return 1;
        ElevatorStop* s = Elevator_AddStop(e, value);
        if (!s)
            return 1;
        s->hold = hold;
        for (uint32_t k = 0; k < messages; ++k) {
            // Read into a local first: if no message can be added to the stop, its bytes have
            // still been consumed and the next field is read from the right place.
            TargetMessage read{};
            if (Trigger_RestoreClient(transfer, &read, level))
                return 1;
            if (TargetMessage* m = Elevator_AddStopMessage(s))
                *m = read;
        }
        if (Trigger_RestoreDigiRef(transfer, &s->sound))
            return 1;
    }
    uint32_t slaves = 0;
    if (elev_U(transfer, &slaves) || slaves > ELEV_RESTORE_MAX)
        return 1;
    for (uint32_t i = 0; i < slaves; ++i) {
        int32_t index = 0;
        uint16_t angle = 0;
        if (elev_I(transfer, &index) || WorldSave_U16(transfer, &angle))
            return 1;
        Sector* slave = Level_SectorAt(level, index);
        if (!slave)
            return 1;
        // The angle returns to its signed form: -100 was written as 65436 and becomes -100 again.
        Elevator_AddSlave(e, slave, int16_t(angle));
    }
    int32_t target = -1;
    if (elev_I(transfer, &target))
        return 1;
    // Can only be resolved now that the stops exist. A number outside the list, such as 5 with 3
    // stops, leaves no target, as -1 does.
    e->pTargetStop = target >= 0 && target < e->stopCount ? elevator_PickStop(e, 0, target) : nullptr;
    uint8_t state[3] = {0, 0, 0};
    if (elev_F(transfer, &e->speed) || elev_F(transfer, &e->value) || elev_F(transfer, &e->centerX) ||
        elev_F(transfer, &e->centerZ) || elev_U(transfer, &e->flags) ||
        Trigger_RestoreDigiRef(transfer, &e->startSound) || Trigger_RestoreDigiRef(transfer, &e->moveSound) ||
        Trigger_RestoreDigiRef(transfer, &e->stopSound) || transfer(state, 3))
        return 1;
    e->state = (state[0] ? uint32_t(ELEV_STATE_MOVING) : 0u) | (state[1] ? uint32_t(ELEV_STATE_MASTER) : 0u);
    // A sound handle is not part of the record; 0 makes elev_Step start the move sound afresh when
    // the elevator next moves.
    e->hMoveSound = 0;
    return 0;
}
