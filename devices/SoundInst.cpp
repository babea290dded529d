// Sound instances: the 200-slot table, starting with one retry, parameters,
// the per-frame update with delayed starts and timed stops, and the pump of
// the driver's finished-sound messages.
#include "devices/SoundPrivate.h"

#include "platform/OsDialog.h"

#include <cstdio>
#include <cstring>

// Hands out small integer ids for playing sounds and keeps the parameters, flags and callback of
// each in one fixed table indexed by that id. An instance is created, given its parameters and
// then played; it ends through a stop call, its timed stop or a finished message from the driver,
// and these paths all go through sound_FreeSlot. The driver is looked up again in each function
// that needs it and may be absent. Sound_Update has to run regularly, because due starts and timed
// stops are acted on there, while Sound_SysProcess drains the driver's messages.
SoundInstance sound_instances[SOUND_INSTANCE_COUNT];

namespace {
// The id handed out last, 0 before the first one. The search for a free slot begins just after it,
// so a freed id is not given out again until the search has gone round the table.
int32_t sound_lastGiven;

// The list of active sounds (the "soundlist" option): a window of its own
// with one line per slot.
OsDialog sound_listWindow;
constexpr int32_t SOUND_LIST_CONTROL = 100;
const OsDialogItem sound_listItems[] = {
    {OS_CTL_LISTBOX, SOUND_LIST_CONTROL, nullptr, 0, 0, 300, 400, 0},
};
const OsDialogTemplate sound_listTemplate = {
    "SOUNDLIST", "Active Sounds", 300, 400, 0, sound_listItems, 1,
};

// Slot id's line of the list: the slot and what now holds it.
void sound_ListLine(int32_t id, const DigiSound* sound)
{
    if (!sound_listWindow || !OsDialog_IsDialog(sound_listWindow))
        return;
    char line[64];
    if (sound)
        snprintf(line, sizeof line, "%3d) %s (%lx)", int(id), sound->name,
                 static_cast<unsigned long>(sound_Services()->getTime()));
    else
        snprintf(line, sizeof line, "%3d) <Open>", int(id));
    // Deleting and inserting at the same index replaces the line. This relies on the line's index
    // being the slot id, which Sound_SetDebugList arranges by adding a line for slot 0 too.
    OsDialog_DeleteString(sound_listWindow, SOUND_LIST_CONTROL, id);
    OsDialog_InsertString(sound_listWindow, SOUND_LIST_CONTROL, id, line);
    OsWindow_Post(OsDialog_Window(sound_listWindow), OS_MSG_PAINT, 0, 0);
}

// Ids from callers and from the driver index the table: only 1..199 are real.
SoundInstance* sound_Slot(int32_t id)
{
    // Id 0 stands for "no instance", so it gives a null pointer like any id out of range.
    return id >= 1 && id < SOUND_INSTANCE_COUNT ? &sound_instances[id] : nullptr;
}

// Null both for an id out of range and for a free slot, so callers need only one test before they
// touch the instance.
SoundInstance* sound_InUse(int32_t id)
{
    SoundInstance* inst = sound_Slot(id);
    return inst && (inst->flags & SOUND_INST_IN_USE) ? inst : nullptr;
}

// Puts a slot back to its defaults. The frequency must be 1 rather than the 0 that memset leaves,
// and the group flag is what a slot has until a sound's own play flags replace it.
void sound_ClearSlot(SoundInstance* inst)
{
    uint32_t stopTime = inst->stopTime;   // only counts with the timed-stop flag
    memset(inst, 0, sizeof *inst);
    inst->stopTime = stopTime;
    inst->params.flags = SOUND_GROUP_EFFECTS;
    inst->params.frequency = 1.0f;
}

// Frees a slot and gives back its share of the sound's instance count. Freeing twice does not
// lower the count twice, because the first call clears the in-use flag. The id test repeats the
// rule checked in Sound_CreateInstance: a sound's id is its own address.
void sound_FreeSlot(int32_t id)
{
    SoundInstance* inst = sound_Slot(id);
    if (!inst)
        return;
    auto* s = reinterpret_cast<DigiSound*>(inst->params.sound);
    if ((inst->flags & SOUND_INST_IN_USE) && s && s->id == inst->params.sound) {
        if (s->instanceCount > 0)
            --s->instanceCount;
        sound_ListLine(id, nullptr);
    }
    sound_ClearSlot(inst);
}
}  // namespace

void sound_ResetInstances(void)
{
    // Slot 0 is cleared directly because sound_FreeSlot refuses id 0. The last given id is left
    // alone, so numbering goes on from where it was.
    for (int32_t id = 0; id < SOUND_INSTANCE_COUNT; ++id) {
        if (id == 0)
            sound_ClearSlot(&sound_instances[0]);
        else
            sound_FreeSlot(id);
    }
}

void sound_StartInstances(void)
{
    // The memory is wiped first because sound_ClearSlot carries the old stop time over. No
    // instance counts are lowered here, unlike in sound_ResetInstances.
    memset(sound_instances, 0, sizeof sound_instances);
    for (SoundInstance& inst : sound_instances)
        sound_ClearSlot(&inst);
    sound_lastGiven = 0;
}

// The pointer leads into the table itself, so what it shows is reset as soon as the slot is freed.
SoundStartParams* sound_GetInstParams(int32_t id)
{
    SoundInstance* inst = sound_InUse(id);
    return inst ? &inst->params : nullptr;
}

// Takes the next free slot after the last one given and copies the sound's defaults into it, so
// that later changes to the instance leave the sound alone. Returns 0 when no slot is found. The
// slot stays taken until it is played and ends, or is stopped.
int32_t Sound_CreateInstance(DigiSound* sound)
{
    ModuleServices* phs = sound_Services();
    if (!sound || sound->id != reinterpret_cast<uintptr_t>(sound))
        phs->assertFail("(ULONG)(pDigi) == ((DigiSound*)pDigi)->id", __FILE__, __LINE__);
    int32_t id = sound_lastGiven;
    for (;;) {
        // Steps round 1..199 and skips 0: after 198 comes 199, and 199 + 1 = 200 wraps to 1.
        id = id + 1 >= SOUND_INSTANCE_COUNT ? 1 : id + 1;
        // Coming back to the last given id ends the search. While that id is still 0 the walk
        // can't return to it, so an occupied slot 199 ends the search instead.
        if (id == sound_lastGiven || (sound_lastGiven == 0 && id == SOUND_INSTANCE_COUNT - 1 &&
                                      (sound_instances[id].flags & SOUND_INST_IN_USE))) {
            phs->errorPrint("Sound_CreateInstance: No instances available\n");
            return 0;
        }
        if (!(sound_instances[id].flags & SOUND_INST_IN_USE))
            break;
    }
    sound_lastGiven = id;
    SoundInstance* inst = &sound_instances[id];
    sound_ClearSlot(inst);
    ++sound->instanceCount;
    // The adjust flag makes later parameter and flag changes go on to the driver's AdjustSound.
    inst->flags = SOUND_INST_IN_USE | SOUND_INST_ADJUST;
    inst->params.sound = sound->id;
    inst->params.flags = sound->playFlags;
    inst->params.volume = sound->volume;
    inst->params.priority = sound->priority;
    inst->callback = sound->defaultCallback;
    inst->callbackData = 0;
    sound_ListLine(id, sound);
    return id;
}

void Sound_SetDebugList(int on)
{
    if (!on) {
        if (sound_listWindow && OsDialog_IsDialog(sound_listWindow))
            OsDialog_Destroy(sound_listWindow);
        // The handle is dropped even if the window has already gone, so that the list can be
        // opened again later.
        sound_listWindow = nullptr;
        return;
    }
    if (sound_listWindow && OsDialog_IsDialog(sound_listWindow))
        return;
    sound_listWindow = OsDialog_Create(&sound_listTemplate, nullptr, nullptr, 0);
    if (!sound_listWindow) {
        sound_Services()->warningPrint("Sound_SetDebugList: no window for the list of active sounds\n");
        return;
    }
    for (int32_t id = 0; id < SOUND_INSTANCE_COUNT; ++id) {
        char line[16];
        snprintf(line, sizeof line, "%3d) <Open>", int(id));
        OsDialog_AddString(sound_listWindow, SOUND_LIST_CONTROL, line);
    }
}

// Returns 0 only when the driver has started the sound. A postponed start also returns 1, but its
// slot stays alive, whereas the failures free the slot and leave the id dead. The driver's
// messages are pumped on the way out in each case.
int Sound_PlayInstance(int32_t id)
{
    int result = 1;
    SoundInstance* inst = sound_Slot(id);
    if (inst) {
        auto* s = reinterpret_cast<DigiSound*>(inst->params.sound);
        const SoundDriverExports* d = sound_Driver();
        if (!(inst->flags & SOUND_INST_IN_USE) || !s || !s->fileExists) {
            sound_FreeSlot(id);
        } else if (inst->flags & SOUND_INST_DEFERRED) {
            // The first call on an instance with a start delay only arms it. Sound_Update calls
            // again when the time has come, and by then neither flag is set, so that call reaches
            // the driver.
            inst->flags = static_cast<uint16_t>((inst->flags & ~SOUND_INST_DEFERRED) | SOUND_INST_DELAYED);
        } else if (d) {
            if (d->StartSound(id, &inst->params) != 0) {
                // One retry: the driver is told to stop whatever it has under this id before the
                // second attempt.
                d->StopSound(id);
                if (d->StartSound(id, &inst->params) != 0) {
                    sound_FreeSlot(id);
                    Sound_SysProcess();
                    return 1;
                }
            }
            inst->flags |= SOUND_INST_STARTED;
            result = 0;
        } else {
            sound_FreeSlot(id);
        }
    }
    Sound_SysProcess();
    return result;
}

// The driver is stopped before the slot is cleared. The instance's callback is not called from
// here.
void Sound_StopInstance(int32_t id)
{
    if (id == 0)
        return;
    const SoundDriverExports* d = sound_Driver();
    if (d)
        d->StopSound(id);
    sound_FreeSlot(id);
}

void Sound_StopAll(void)
{
    const SoundDriverExports* d = sound_Driver();
    if (d)
        d->StopAllSounds();
    sound_ResetInstances();
    // With the slots already cleared, this update finds nothing to start or stop and just lets the
    // driver update and its messages drain.
    Sound_Update(sound_Services()->getTime());
}

// Stores the value in the instance, then passes it to the driver. Without a driver the stored
// value still counts, since Sound_PlayInstance hands the whole parameter block over at the start.
// The result is the driver's, or 0 for an unused id, null values or no driver.
int Sound_SetInstParam(int32_t id, int32_t parameter, int32_t count, float* values)
{
    SoundInstance* inst = sound_InUse(id);
    if (!inst || !values)
        return 0;
    ModuleServices* phs = sound_Services();
    float k = sound_state.distanceScale;
    // Converting a float outside the int range is undefined in C++, so such values become 0. NaN
    // fails both comparisons and gives 0 too. The limit 2147483520 is the largest float below
    // 2^31. The 8-bit fields then keep only the low byte: 300 would be stored as 44.
    auto whole = [](float v) {
        return v >= -2147483520.0f && v <= 2147483520.0f ? static_cast<int32_t>(v) : 0;
    };
    int32_t sent = 1;
    switch (parameter) {
    case 0: inst->params.priority = static_cast<int8_t>(whole(values[0])); break;
    case 1: inst->params.volume = static_cast<int8_t>(whole(values[0])); break;
    case 2: inst->params.pan = static_cast<int8_t>(whole(values[0])); break;
    case 4:
        // The instance keeps the scaled position, which reaches the driver through AdjustSound;
        // SetParam is given the caller's values as they came.
        for (int i = 0; i < 3; ++i)
            inst->params.position[i] = values[i] * k;
        sent = 3;
        break;
    case 5:
        for (int i = 0; i < 3; ++i)
            inst->params.velocity[i] = values[i] * k;
        sent = 3;
        break;
    case 6:
        // A delay means nothing once the sound runs, so it is then ignored. Otherwise the value
        // times fTimerRate is added to the clock: 0.5 at a rate of 1000 starts 500 ticks from now.
        // Sound_PlayInstance must still be called to arm it.
        if (!(inst->flags & SOUND_INST_STARTED)) {
            inst->startTime = phs->getTime() + static_cast<uint32_t>(values[0] * phs->fTimerRate);
            inst->flags |= SOUND_INST_DEFERRED;
        }
        sent = 0;
        break;
    // Only the upper 16 bits can be changed here, and only switched on: 65536 sets bit 16, while
    // 65535 sets nothing. Sound_SetInstFlags replaces the whole word.
    case 7: inst->params.flags |= static_cast<uint32_t>(whole(values[0])) & 0xFFFF0000u; break;
    case 8: inst->params.frequency = values[0]; break;
    case 9:
        // Counted from this call, not from the start of the sound.
        inst->stopTime = phs->getTime() + static_cast<uint32_t>(values[0] * phs->fTimerRate);
        inst->flags |= SOUND_INST_TIMED_STOP;
        sent = 0;
        break;
    default:
        phs->errorPrint("Sound_SetInstParam: Unrecognized parameter %d\n", parameter);
        sent = 0;
        break;
    }
    (void)count;
    const SoundDriverExports* d = sound_Driver();
    if (!d)
        return 0;
    int result = d->SetParam(id, parameter, sent, values);
    // The full block is sent only if the driver accepted the single parameter and the instance
    // allows adjusting.
    if (result == 0 && (inst->flags & SOUND_INST_ADJUST))
        return d->AdjustSound(id, &inst->params);
    return result;
}

// For parameters with one value only: 4 and 5 read three floats from the pointer. The driver's
// result is dropped.
int Sound_SetInstParamValue(int32_t id, int32_t parameter, float value)
{
    Sound_SetInstParam(id, parameter, 1, &value);
    return 0;
}

int Sound_SetInstPosition(int32_t id, float x, float y, float z)
{
    SoundInstance* inst = sound_InUse(id);
    // The flag is set before the position is sent, so the AdjustSound call that may follow already
    // sees a positioned sound.
    if (inst)
        inst->params.flags |= SOUND_PLAY_POSITIONED;
    float v[3] = {x, y, z};
    Sound_SetInstParam(id, 4, 3, v);
    return 0;
}

int Sound_SetInstVelocity(int32_t id, float x, float y, float z)
{
    float v[3] = {x, y, z};
    Sound_SetInstParam(id, 5, 3, v);
    return 0;
}

// Sets both vectors with a single AdjustSound call, so the driver does not see a new position with
// an old velocity. It skips SetParam and does not ask for the adjust flag.
void Sound_SetInstPosVel(int32_t id, float x, float y, float z, float vx, float vy, float vz)
{
    SoundInstance* inst = sound_InUse(id);
    if (!inst)
        return;
    float k = sound_state.distanceScale;
    inst->params.position[0] = x * k;
    inst->params.position[1] = y * k;
    inst->params.position[2] = z * k;
    inst->params.velocity[0] = vx * k;
    inst->params.velocity[1] = vy * k;
    inst->params.velocity[2] = vz * k;
    inst->params.flags |= SOUND_PLAY_POSITIONED;
    const SoundDriverExports* d = sound_Driver();
    if (d)
        d->AdjustSound(id, &inst->params);
}

void Sound_SetInstFlags(int32_t id, uint32_t flags)
{
    SoundInstance* inst = sound_InUse(id);
    if (!inst)
        return;
    inst->params.flags = flags;
    const SoundDriverExports* d = sound_Driver();
    if ((inst->flags & SOUND_INST_ADJUST) && d)
        d->AdjustSound(id, &inst->params);
}

uint32_t Sound_GetInstFlags(int32_t id)
{
    SoundInstance* inst = sound_InUse(id);
    return inst ? inst->params.flags : 0;
}

// Replaces the default callback taken from the sound. A null callback is allowed and turns the
// notices off. Returns 1 when the id is not in use.
int Sound_SetInstCallback(int32_t id, SoundCallback callback, uintptr_t data)
{
    SoundInstance* inst = sound_InUse(id);
    if (!inst)
        return 1;
    inst->callback = callback;
    inst->callbackData = data;
    return 0;
}

DigiSound* Sound_GetInstDigi(int32_t id)
{
    SoundInstance* inst = sound_InUse(id);
    return inst ? reinterpret_cast<DigiSound*>(inst->params.sound) : nullptr;
}

int Sound_GetInstStatus(int32_t id)
{
    const SoundDriverExports* d = sound_Driver();
    return d && sound_InUse(id) ? d->GetSoundStatus(id) : 0;
}

int Sound_GetInstParam(int32_t id, int32_t parameter, int32_t count, float* values)
{
    const SoundDriverExports* d = sound_Driver();
    // GetParam is an optional entry in the driver's table, hence the extra test.
    return d && d->GetParam && sound_InUse(id) ? d->GetParam(id, parameter, count, values) : 0;
}

int Sound_Update(uint32_t now)
{
    if (!sound_state.started)
        return 0;
    const SoundDriverExports* d = sound_Driver();
    for (int32_t id = 0; id < SOUND_INSTANCE_COUNT; ++id) {
        SoundInstance* inst = &sound_instances[id];
        // The signed difference keeps working when the 32-bit clock wraps: with now = 5 and a
        // start time of 0xFFFFFFFB the difference is 10, so the start is due.
        if ((inst->flags & SOUND_INST_IN_USE) && (inst->flags & SOUND_INST_DELAYED) &&
            static_cast<int32_t>(now - inst->startTime) >= 0) {
            inst->startTime = 0;
            // Cleared before playing; otherwise each later update would start the sound again.
            inst->flags &= static_cast<uint16_t>(~SOUND_INST_DELAYED);
            Sound_PlayInstance(id);
            // Read after the start on purpose: a failed start has cleared the slot, callback
            // included, and then no started event is sent.
            if (inst->callback)
                inst->callback(inst->callbackData, SOUND_EVENT_STARTED, &id);
        }
        // The flags are read again here, so a sound whose start and stop are both due goes through
        // both in one pass. No callback is called for a timed stop.
        if (id != 0 && (inst->flags & SOUND_INST_TIMED_STOP) && static_cast<int32_t>(now - inst->stopTime) >= 0) {
            if (d)
                d->StopSound(id);
            sound_FreeSlot(id);
            inst->flags = 0;
        }
    }
    if (d)
        d->UpdateSounds(now, 255.0f);
    Sound_SysProcess();
    return 0;
}

void Sound_SysProcess(void)
{
    const SoundDriverExports* d = sound_Driver();
    if (!d)
        return;
    ModuleServices* phs = sound_Services();
    int32_t type = 0, id = 0;
    // Runs until the driver reports no further message with a nonzero result.
    while (d->GetSoundMessage(&type, &id) == 0) {
        SoundInstance* inst = sound_Slot(id);
        switch (type) {
        case 1:
            // The callback runs while the slot is still in use, so it can still ask for the
            // instance's sound or flags. The slot is freed right after.
            if (inst && (inst->flags & SOUND_INST_IN_USE) && inst->callback)
                inst->callback(inst->callbackData, SOUND_EVENT_FINISHED, &id);
            if (inst) {
                sound_FreeSlot(id);
                phs->debugPrint("FREE: %d\n", id);
            }
            break;
        case 2:
            // The instance goes on after this message, so its slot is kept.
            if (inst && (inst->flags & SOUND_INST_IN_USE) && inst->callback)
                inst->callback(inst->callbackData, SOUND_EVENT_DRIVER, &id);
            break;
        case 3:
            break;
        default:
            phs->warningPrint("Sound_SysProcess: Received unrecongnized message (%d) from driver\n", type);
            break;
        }
    }
}

void sound_DumpInstances(MFILE file)
{
    ModuleServices* phs = sound_Services();
    auto write = [&](const char* format, auto... args) {
        // Each piece is cut to 255 characters and written without its terminating zero.
        char text[256];
        snprintf(text, sizeof text, format, args...);
        phs->fileWrite(file, text, static_cast<int32_t>(strlen(text)));
    };
    write("%s", "Sound Instance List:\n");
    for (int32_t id = 1; id < SOUND_INSTANCE_COUNT; ++id) {
        const SoundInstance& inst = sound_instances[id];
        if (!(inst.flags & SOUND_INST_IN_USE))
            continue;
        const SoundStartParams& p = inst.params;
        write("Instance: %d\n", id);
        write("\tSound Id: %llx\n", static_cast<unsigned long long>(p.sound));
        write("\tFlags: %x\n", static_cast<unsigned>(inst.flags));
        // These are clock times, not time left. The start time returns to 0 once a delayed start
        // has come due, and the stop time may be left from the slot's previous user unless the
        // timed-stop flag is set.
        write("\tDelay: %d\n", static_cast<int>(inst.startTime));
        write("\tTimer: %d\n", static_cast<int>(inst.stopTime));
        write("\tPlay Flags: %x\n", static_cast<unsigned>(p.flags));
        write("\tVol: %d\n", p.volume);
        write("\tPan: %d\n", p.pan);
        write("\tPrio: %d\n", p.priority);
        write("\tFreq: %f\n", static_cast<double>(p.frequency));
        write("\tX Pos: %f\n", static_cast<double>(p.position[0]));
        write("\tY Pos: %f\n", static_cast<double>(p.position[1]));
        write("\tZ Pos: %f\n", static_cast<double>(p.position[2]));
        write("\tX Vel: %f\n", static_cast<double>(p.velocity[0]));
        write("\tY Vel: %f\n", static_cast<double>(p.velocity[1]));
        write("\tZ Vel: %f\n", static_cast<double>(p.velocity[2]));
        write("%s", "\n");
    }
}
