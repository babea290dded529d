// The Sound module: driver choice and binding, digital sounds, the wave
// callbacks, volumes and the usage dump. Instances are in SoundInst.cpp.
#include "devices/SoundPrivate.h"

#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Drivers.h"
#include "devices/Wav.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

// Keeps a list of named sounds, loads their wave data when a driver locks it, and passes volumes
// and the listener to one open driver at a time. Sound_SysInitialize and then Sound_SysStartup
// come first; Sound_OpenDriver then picks a driver, checks its entries, starts it with
// sound_callbacks and sends it the stored volumes and listener. The driver fetches samples through
// sound_LockWave and gives them back through sound_UnlockWave, which count locks in the DigiSound
// record. Volumes and the listener are held here, so they carry over when one driver is closed and
// another opened.
SoundState sound_state = {nullptr, false, false, nullptr, false, 1.0f};

namespace {
ModuleLife sound_life = {"Sound", nullptr, false, false};
LIST sound_list;                 // DigiSound items
LIST sound_driverList;           // every listed sound driver
// sound_state.record may point into this list or into sound_driverList, so neither may be freed
// while a driver is open.
LIST sound_oneList;              // the preferred driver's own list
float sound_maxDistance;
// Where the listener stands and moves, already scaled, and where it faces.
SoundListener sound_listener;

// The listener to the open driver.
void sound_SendListener()
{
    const SoundDriverExports* d = sound_Driver();
    if (!d)
        return;
    const SoundListener& l = sound_listener;
    d->SetViewerPosition(l.pos[0], l.pos[1], l.pos[2], l.vel[0], l.vel[1], l.vel[2], l.angle);
}
// Handed to the driver at each open; 8 from startup until Sound_UseMaxPlayBuffers raises it to 64.
int32_t sound_playBuffers = 8;
int32_t sound_masterVolume = 96;
// True only when Res_RegisterType accepted our handler, so that shutdown does not unregister
// somebody else's.
bool sound_ownsWaveHandler;

// One volume group: the name doubles as the preference key, group is the id the driver knows,
// volume runs 0..127.
struct GroupEntry {
    const char* name;
    uint32_t group;
    int32_t volume;
};
// The order must follow SOUND_GROUP_ENTRY_EFFECTS (0) and SOUND_GROUP_ENTRY_TAUNTS (1), since
// callers index this table by entry number.
GroupEntry sound_groups[2] = {
    {"Effects Volume", SOUND_GROUP_EFFECTS, 64},
    {"Taunts Volume", SOUND_GROUP_VOICE, 64},
};

WaveData* sound_LockWave(uintptr_t id);
void sound_UnlockWave(uintptr_t id);
// Given to the driver's Startup. It has static storage, so the address stays good for as long as
// the driver is open.
SoundHostCallbacks sound_callbacks = {sound_LockWave, sound_UnlockWave, sound_GetInstParams};

// A live record holds its own address in id; sound_FinishUnregister zeroes it, after which the
// record no longer passes.
bool sound_Valid(const DigiSound* s)
{
    return s && s->id == reinterpret_cast<uintptr_t>(s);
}

// Entry points that take a sound insist on a real one.
void sound_Assert(const DigiSound* s)
{
    if (!sound_Valid(s))
        sound_Services()->assertFail("(ULONG)(idSound) == ((DigiSound*)idSound)->id", __FILE__, __LINE__);
}

// The wave sounds' resource handler: a WAV file read into a WaveData block.
int sound_WaveHandler(ResRequest* request)
{
    // A result of 0 means not handled or failed, 1 means done.
    if (request->type != SOUND_RESOURCE_TYPE)
        return 0;
    ModuleServices* phs = sound_Services();
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE file = phs->fileOpen(request->name, "rb");
        if (!file)
            return 0;
        MHANDLE h = Wav_Read(file);
        phs->fileClose(file);
        if (!h)
            return 0;
        // Once added, the block belongs to the resource layer and comes back through RES_OP_FREE;
        // if adding fails it is still ours and must be freed here.
        if (Res_AddResource(request->type, request->name, reinterpret_cast<intptr_t>(h)) != 1) {
            phs->handleFree(h);
            return 0;
        }
        return 1;
    }
    case RES_OP_FREE:
        if (request->data)
            phs->handleFree(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        request->result = request->data ? Memory_GetHandleSize(reinterpret_cast<MHANDLE>(request->data)) : 0;
        return 1;
    default:
        return 0;
    }
}

// Driver callback: loads and locks the wave on the first call and only counts on later ones. With
// two calls useCount goes 1, 2 and the block is loaded once; the first unlock takes it to 1, the
// second to 0 and frees the data.
WaveData* sound_LockWave(uintptr_t id)
{
    auto* s = reinterpret_cast<DigiSound*>(id);
    if (!sound_Valid(s))
        return nullptr;
    if (!s->data) {
        s->data = Res_Alloc(s->resType, s->name);
        // A failed load returns before useCount rises, so the driver owes no unlock for it.
        if (!s->data) {
            s->wave = nullptr;
            return nullptr;
        }
    }
    if (!s->wave)
        s->wave = static_cast<WaveData*>(sound_Services()->handleLock(reinterpret_cast<MHANDLE>(s->data)));
    ++s->useCount;
    return s->wave;
}

void sound_FinishUnregister(DigiSound* s);

// Driver callback that undoes one sound_LockWave. Calls beyond the number of locks are ignored, so
// useCount cannot go below 0.
void sound_UnlockWave(uintptr_t id)
{
    auto* s = reinterpret_cast<DigiSound*>(id);
    if (!sound_Valid(s) || s->useCount <= 0)
        return;
    if (--s->useCount > 0)
        return;
    if (s->data) {
        // Unlock comes before Res_Free, because freeing hands the movable block back to the
        // resource layer.
        sound_Services()->handleUnlock(reinterpret_cast<MHANDLE>(s->data));
        Res_Free(s->data);
    }
    s->data = 0;
    s->wave = nullptr;
    // A sound unregistered while the driver still held its wave is removed here, at the last
    // unlock. The record may be gone afterwards, so nothing may touch s after this call.
    sound_FinishUnregister(s);
}

// A sound whose registrations, locks and instances are all gone leaves the list.
void sound_FinishUnregister(DigiSound* s)
{
    // Any one count above 0 keeps the record: a registration, a driver lock or a live instance.
    // Whoever lowers the last one must call this function again.
    if (s->allocCount > 0 || s->useCount > 0 || s->instanceCount > 0)
        return;
    if (s->data) {
        Res_Free(s->data);
        s->data = 0;
    }
    const SoundDriverExports* d = sound_Driver();
    if (d && d->UnregisterSound)
        d->UnregisterSound(s->id);
    s->id = 0;
    s->name[0] = 0;
    if (sound_list)
        List_RemoveItem(sound_list, s);
}

void sound_SendGroupVolumes()
{
    const SoundDriverExports* d = sound_Driver();
    if (!d || !d->SetGroupParam)
        return;
    float master = static_cast<float>(sound_masterVolume);
    // Group 0 carries the master volume; the table's groups follow with their own ids.
    d->SetGroupParam(0, 0, 1, &master);
    for (const GroupEntry& g : sound_groups) {
        float v = static_cast<float>(g.volume);
        d->SetGroupParam(g.group, 0, 1, &v);
    }
}

// Every entry the module calls without testing it.
bool sound_HasRequiredEntries(const SoundDriverRecord* r)
{
    const SoundDriverExports& e = r->entry;
    // Entries left out here, such as UnregisterSound, SetMaxPlayBuffers, Pause and Resume, are
    // optional and must be tested at each call.
    return r->common.Startup && r->common.Shutdown && e.StartSound && e.StopSound && e.StopAllSounds &&
           e.GetSoundMessage && e.UpdateSounds && e.SetParam && e.AdjustSound && e.GetSoundStatus &&
           e.SetGroupParam && e.SetViewerPosition;
}

void sound_Write(MFILE file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sound_Write(MFILE file, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the text, so the length is taken from
    // the buffer: a line of 600 characters gives n = 600 but 511 are written.
    if (n > 0)
        sound_Services()->fileWrite(file, text, static_cast<int32_t>(strlen(text)));
}
}  // namespace

ModuleServices* sound_Services(void)
{
    return ModuleLife_Services(&sound_life);
}

// Returns 0 unless a driver is open, so callers need one test to cover both no driver and a closed
// one.
const SoundDriverExports* sound_Driver(void)
{
    return sound_state.open && sound_state.record ? &sound_state.record->entry : nullptr;
}

// ---- Life cycle ----

int Sound_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&sound_life, services, desc, Sound_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Sound_SysTerminate;
        desc->startup = Sound_SysStartup;
        desc->shutdown = Sound_SysShutdown;
        desc->save = Sound_SysSave;
        desc->restore = Sound_SysRestore;
        desc->pause = Sound_Pause;
        desc->resume = Sound_Resume;
    }
    sound_state.phs = services;
    sound_state.initialised = true;
    return 0;
}

void Sound_SysTerminate(void)
{
    // The driver goes first, while the services it may need through the callbacks are still in
    // place.
    Sound_CloseDriver();
    sound_state.initialised = false;
    ModuleLife_Terminate(&sound_life);
}

int Sound_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&sound_life) != 0)
        return 1;
    sound_maxDistance = std::numeric_limits<float>::infinity();
    sound_state.distanceScale = 1.0f;
    sound_listener = SoundListener{};
    sound_playBuffers = 8;
    sound_driverList = Drivers_ListDrivers(DRIVER_KIND_SOUND, sizeof(SoundDriverRecord));
    sound_list = List_Create(sizeof(DigiSound), 100);
    sound_StartInstances();
    // Only a missing sound list fails the startup; the module can run without any driver.
    if (!sound_list) {
        ModuleLife_Failed(&sound_life);
        return 1;
    }
    // Wave sounds load through the resource layer; a handler of the game's may already be there.
    sound_ownsWaveHandler = Res_RegisterType(SOUND_RESOURCE_TYPE, sound_WaveHandler) == 1;
    sound_state.started = true;
    ModuleLife_Started(&sound_life);
    return 0;
}

void Sound_SysShutdown(void)
{
    ModuleLife_Shutdown(&sound_life);
    if (!sound_state.started)
        return;
    // Closed before the lists go: the driver's Shutdown may still call back into sound records,
    // and the record itself lives in one of the driver lists.
    Sound_CloseDriver();
    sound_state.record = nullptr;
    if (sound_oneList)
        Drivers_FreeList(sound_oneList);
    if (sound_driverList)
        Drivers_FreeList(sound_driverList);
    sound_oneList = sound_driverList = 0;
    sound_ResetInstances();
    Sound_SetDebugList(0);
    if (sound_list) {
        for (auto* s = static_cast<DigiSound*>(List_GetFirst(sound_list)); s;
             s = static_cast<DigiSound*>(List_GetNext(sound_list))) {
            // A wave still locked at this point has a driver that is already closed, so its lock
            // is released here.
            if (s->data && s->wave)
                sound_Services()->handleUnlock(reinterpret_cast<MHANDLE>(s->data));
            s->wave = nullptr;
            s->useCount = 0;
            s->instanceCount = 0;
            if (s->allocCount > 0)
                --s->allocCount;
            if (s->allocCount == 0 && s->data) {
                Res_Free(s->data);
                s->data = 0;
            }
        }
        List_Destroy(sound_list);
        sound_list = 0;
    }
    // Done after the sounds' data is freed, since this handler answers the free requests for the
    // type.
    if (sound_ownsWaveHandler)
        Res_UnregisterType(SOUND_RESOURCE_TYPE);
    sound_ownsWaveHandler = false;
    sound_state.started = false;
}

// Writes only the module's header; single sounds are saved by their owners through
// Sound_SaveDigiRef.
int Sound_SysSave(SaveTransferFunc transfer)
{
    return ModuleLife_SaveHeader(&sound_life, transfer, ModuleTag("SndB"), "Saving: Sound System");
}

int Sound_SysRestore(SaveTransferFunc transfer)
{
    return ModuleLife_RestoreHeader(&sound_life, transfer, ModuleTag("SndB"));
}

int Sound_Pause(void)
{
    // Pause is an optional driver entry; record is not 0 while open is set.
    if (sound_state.open && sound_state.record->common.Pause)
        sound_state.record->common.Pause();
    return 0;
}

void Sound_Resume(void)
{
    if (sound_state.open && sound_state.record->common.Resume)
        sound_state.record->common.Resume();
}

// ---- Driver ----

int Sound_OpenDriver(const char* name)
{
    if (!sound_state.started)
        return 1;
    // With no name, the stored preferences decide both the group volumes and the driver. If a
    // driver is already open the volumes are still read again, but the driver stays and the result
    // is 1.
    if (!name) {
        for (GroupEntry& g : sound_groups) {
            char text[128];
            // The default goes into the buffer beforehand, so a lookup that leaves it untouched
            // yields 64.
            snprintf(text, sizeof text, "%u", 64u);
            Drivers_ServiceGetKey(APP_KEY_USER, "Sound", g.name, text, sizeof text);
            text[sizeof text - 1] = 0;
            g.volume = static_cast<int32_t>(strtol(text, nullptr, 10));
            // A stored 200 becomes 127, -5 becomes 0, and text that is no number reads as 0.
            g.volume = g.volume < 0 ? 0 : (g.volume > 127 ? 127 : g.volume);
        }
        char driver[260] = "";
        if (Drivers_ServiceGetKey(APP_KEY_GAME, "", "Sound Driver", driver, sizeof driver) != 0 || !driver[0])
            snprintf(driver, sizeof driver, "%s", "brtdsnd.so");
        driver[sizeof driver - 1] = 0;
        // Written back, so a default that was filled in becomes the stored choice.
        Drivers_ServiceSetKey(APP_KEY_GAME, "", "Sound Driver", driver);
        // The old list may be freed only while no driver is open, because the open driver's record
        // can lie inside it.
        if (!sound_state.open) {
            if (sound_oneList)
                Drivers_FreeList(sound_oneList);
            sound_oneList = Drivers_GetDriverInfo(driver, DRIVER_KIND_SOUND, sizeof(SoundDriverRecord));
            sound_state.record = reinterpret_cast<SoundDriverRecord*>(Drivers_GetNth(sound_oneList, 0));
        }
    } else if (!sound_state.open) {
        sound_state.record = reinterpret_cast<SoundDriverRecord*>(Drivers_FindByName(sound_driverList, name));
    }
    // When the wanted driver is not found, the first one listed is taken instead.
    if (!sound_state.record)
        sound_state.record = reinterpret_cast<SoundDriverRecord*>(Drivers_GetNth(sound_driverList, 0));
    int result = 1;
    if (!sound_state.open && sound_state.record) {
        // Load comes first because the entry check looks at the function table of the loaded
        // library.
        if (Drivers_Load(&sound_state.record->common, SOUND_DRIVER_EXPORTS) == 0 &&
            sound_HasRequiredEntries(sound_state.record)) {
            sound_state.record->common.Startup(&sound_callbacks);
            if (sound_state.record->entry.SetMaxPlayBuffers)
                sound_state.record->entry.SetMaxPlayBuffers(sound_playBuffers);
            // Set before the volumes and the listener are sent: sound_Driver returns 0 until then
            // and both sends would do nothing.
            sound_state.open = true;
            sound_SendGroupVolumes();
            // A driver opened again (a display mode change) hears from where the listener stands.
            sound_SendListener();
            result = 0;
        } else {
            // A library lacking the entries the module calls counts as no driver.
            if (sound_state.record->common.hModule)
                Drivers_Unload(&sound_state.record->common);
            sound_state.record = nullptr;
        }
    }
    // Reached on failure too, and when a driver was already open, so instance ids from before the
    // call must not be used after it.
    sound_ResetInstances();
    return result;
}

void Sound_CloseDriver(void)
{
    if (!sound_state.open)
        return;
    // Cleared before Shutdown, so that sound_Driver returns 0 and a wave unlocked during Shutdown
    // does not lead to calls into the closing driver.
    sound_state.open = false;
    sound_state.record->common.Shutdown();
    // The library is unloaded only after its Shutdown has returned; function pointers taken from
    // it are dead from here on.
    Drivers_Unload(&sound_state.record->common);
    sound_state.record = nullptr;
}

int Sound_IsDriverOpen(void)
{
    return sound_state.open ? 1 : 0;
}

int Sound_UseMaxPlayBuffers(void)
{
    // Remembered even without a driver, so one opened later gets 64 as well, until the next
    // startup sets 8 again.
    sound_playBuffers = 64;
    const SoundDriverExports* d = sound_Driver();
    if (d && d->SetMaxPlayBuffers)
        d->SetMaxPlayBuffers(sound_playBuffers);
    return 0;
}

void Sound_GetStreamFunctions(MovieHostServices* table)
{
    if (!table)
        return;
    const SoundDriverExports* d = sound_Driver();
    // The entries point into the driver library, so a caller must fetch them again after the
    // driver is closed or changed. Single slots may be 0 even with a driver open, as stream
    // entries are not required.
    table->startStream = d ? d->StartStream : nullptr;
    table->stopStream = d ? d->StopStream : nullptr;
    table->pauseStream = d ? d->PauseStream : nullptr;
    table->resumeStream = d ? d->ResumeStream : nullptr;
    table->processStream = d ? d->ProcessStream : nullptr;
    table->getStreamTime = d ? d->GetStreamTime : nullptr;
}

// ---- Volumes and space ----

void Sound_SetMasterVolume(int32_t volume)
{
    // Kept without a driver too; sound_SendGroupVolumes passes it on at the next open. It is
    // neither clamped nor stored as a preference.
    sound_masterVolume = volume;
    const SoundDriverExports* d = sound_Driver();
    if (d && d->SetGroupParam) {
        float v = static_cast<float>(volume);
        d->SetGroupParam(0, 0, 1, &v);
    }
}

int32_t Sound_GetMasterVolume(void)
{
    return sound_masterVolume;
}

int Sound_SetGroupVolume(int32_t entry, int32_t volume)
{
    const SoundDriverExports* d = sound_Driver();
    // Without a driver nothing changes, neither the kept volume nor the preference.
    if (!d || entry < 0 || entry > 1)
        return 1;
    // A volume of 200 is kept as 127, stored as "127" and sent as 127.0.
    volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
    sound_groups[entry].volume = volume;
    char text[16];
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(volume));
    Drivers_ServiceSetKey(APP_KEY_USER, "Sound", sound_groups[entry].name, text);
    float v = static_cast<float>(volume);
    d->SetGroupParam(sound_groups[entry].group, 0, 1, &v);
    return 0;
}

int32_t Sound_GetGroupVolume(int32_t entry)
{
    return entry < 0 || entry > 1 ? 0 : sound_groups[entry].volume;
}

int32_t Sound_GetEffectsVolume(void)
{
    const SoundDriverExports* d = sound_Driver();
    return d && d->GetEffectsVolume ? d->GetEffectsVolume() : 0;
}

int32_t Sound_GetStreamVolume(void)
{
    const SoundDriverExports* d = sound_Driver();
    return d && d->GetStreamVolume ? d->GetStreamVolume() : 0;
}

int Sound_SetEffectsVolume(int32_t volume)
{
    // The effects and stream volumes live in the driver alone; without one, or without the entry,
    // setting reports 1 and reading gives 0.
    const SoundDriverExports* d = sound_Driver();
    return d && d->SetEffectsVolume ? d->SetEffectsVolume(volume) : 1;
}

int Sound_SetStreamVolume(int32_t volume)
{
    const SoundDriverExports* d = sound_Driver();
    return d && d->SetStreamVolume ? d->SetStreamVolume(volume) : 1;
}

void Sound_SetDistanceScale(float scale)
{
    // Applies to later positions only: the stored listener keeps the old scale until
    // Sound_SetViewerPosition runs again.
    sound_state.distanceScale = scale;
}

void Sound_SetMaxDistance(float distance)
{
    sound_maxDistance = distance;
}

float Sound_GetMaxDistance(void)
{
    return sound_maxDistance;
}

int Sound_WaveResourceHandler(ResRequest* request)
{
    // Gives code outside this file a way to the handler, for instance when another handler is
    // registered for the type.
    return sound_WaveHandler(request);
}

void Sound_SetViewerPosition(float x, float y, float z, float vx, float vy, float vz, float angle)
{
    // Position and velocity are scaled, the angle is not: with scale 0.5, x = 10 is kept and sent
    // as 5.
    const float k = sound_state.distanceScale;
    sound_listener = SoundListener{{x * k, y * k, z * k}, {vx * k, vy * k, vz * k}, angle};
    sound_SendListener();
}

SoundListener Sound_GetViewerPosition(void)
{
    return sound_listener;
}

// ---- Digital sounds ----

DigiSound* Sound_RegisterDigi(const char* name, uint32_t type, int32_t priority)
{
    // Names are compared without regard to case. A match adds a registration and keeps the type
    // and priority of the first one; each successful call needs its own Sound_UnregisterDigi.
    if (!name || !sound_list)
        return nullptr;
    for (auto* s = static_cast<DigiSound*>(List_GetFirst(sound_list)); s;
         s = static_cast<DigiSound*>(List_GetNext(sound_list)))
        if (sound_Valid(s) && strncasecmp(s->name, name, SOUND_NAME_SIZE - 1) == 0 &&
            strlen(name) <= SOUND_NAME_SIZE - 1) {
            ++s->allocCount;
            return s;
        }
    int32_t exists = 0;
    ModuleServices* phs = sound_Services();
    // The probe only records whether the file can be opened; a missing file does not stop the
    // registration.
    if (sound_state.started) {
        MFILE file = phs->fileOpen(name, "rb");
        if (file) {
            exists = 1;
            phs->fileClose(file);
        }
    }
    auto* s = static_cast<DigiSound*>(List_AddItem(sound_list));
    if (!s) {
        phs->statusPrint("Sound_RegisterDigi: Registration of <%s> failed...\n", name);
        return nullptr;
    }
    memset(s, 0, sizeof *s);
    // The record's address is its id, so it must stay where it is for as long as the sound lives.
    s->id = reinterpret_cast<uintptr_t>(s);
    s->resType = type;
    s->playFlags = SOUND_GROUP_EFFECTS;
    s->lastUse = phs->getTime();
    s->volume = 127;
    s->priority = static_cast<int8_t>(priority);
    s->allocCount = 1;
    s->fileExists = exists;
    // Cuts the name to 12 characters: "explosion01.wav" is kept as "explosion01.".
    snprintf(s->name, sizeof s->name, "%s", name);
    return s;
}

void Sound_UnregisterDigi(DigiSound* sound)
{
    if (!sound_state.started)
        return;
    sound_Assert(sound);
    if (sound->allocCount > 0)
        --sound->allocCount;
    // The record stays if the driver still holds the wave or instances remain; even so, the caller
    // must treat its pointer as given up.
    sound_FinishUnregister(sound);
}

int Sound_SetDigiFlags(DigiSound* sound, uint32_t flags)
{
    sound_Assert(sound);
    sound->playFlags = flags;
    return 1;
}

uint32_t Sound_GetDigiFlags(DigiSound* sound)
{
    return sound_Valid(sound) ? sound->playFlags : 0;
}

int Sound_SetDigiVolume(DigiSound* sound, int32_t volume)
{
    if (!sound_Valid(sound))
        return 1;
    sound->volume = static_cast<int8_t>(volume < 0 ? 0 : (volume > 127 ? 127 : volume));
    return 0;
}

int32_t Sound_GetDigiVolume(DigiSound* sound)
{
    return sound_Valid(sound) ? sound->volume : 0;
}

int32_t Sound_GetDigiPriority(DigiSound* sound)
{
    return sound_Valid(sound) ? sound->priority : 0;
}

int Sound_GetDigiName(DigiSound* sound, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    if (!sound_Valid(sound)) {
        buffer[0] = 0;
        return 0;
    }
    snprintf(buffer, static_cast<size_t>(size), "%s", sound->name);
    return 1;
}

// Field order and sizes must match Sound_RestoreDigiRef. The name goes without its terminator
// after a length byte: "boom.wav" takes 1 + 1 + 8 + 4 + 1 + 4 + 4 + 1 = 24 bytes, while no sound
// is a single 0 byte.
int Sound_SaveDigiRef(SaveTransferFunc transfer, DigiSound* sound)
{
    uint8_t present = sound_Valid(sound) ? 1 : 0;
    int r = transfer(&present, 1);
    if (!present)
        return r;
    uint8_t length = static_cast<uint8_t>(strlen(sound->name));
    r |= transfer(&length, 1);
    r |= transfer(sound->name, length);
    r |= ModuleLife_TransferDword(transfer, &sound->resType);
    uint8_t priority = static_cast<uint8_t>(sound->priority);
    r |= transfer(&priority, 1);
    r |= ModuleLife_TransferDword(transfer, &sound->playFlags);
    r |= ModuleLife_TransferDword(transfer, &sound->lastUse);
    uint8_t volume = static_cast<uint8_t>(sound->volume);
    r |= transfer(&volume, 1);
    return r ? 1 : 0;
}

int Sound_RestoreDigiRef(SaveTransferFunc transfer, DigiSound** sound)
{
    if (!sound)
        return 1;
    *sound = nullptr;
    uint8_t present = 0;
    if (transfer(&present, 1) != 0)
        return 1;
    if (!present)
        return 0;
    // The name may be up to 255 bytes in the file; registering cuts it to 12.
    uint8_t length = 0;
    char name[256] = "";
    uint32_t type = 0, flags = 0, lastUse = 0;
    uint8_t priority = 0, volume = 0;
    int r = transfer(&length, 1);
    r |= transfer(name, length);
    // The length byte is at most 255, so the terminator always fits in the 256 bytes.
    name[length] = 0;
    r |= ModuleLife_TransferDword(transfer, &type);
    r |= transfer(&priority, 1);
    // Stops before registering, as a name or type that was not read whole must not enter the list.
    if (r)
        return 1;
    name[SOUND_NAME_SIZE - 1] = 0;
    // Adds a registration that the caller must release. If the sound is already listed, the saved
    // flags, time and volume replace its current ones.
    DigiSound* s = Sound_RegisterDigi(name, type, static_cast<int8_t>(priority));
    // The remaining fields are read even when registering failed, so the transfer stays in step
    // for whatever follows.
    r |= ModuleLife_TransferDword(transfer, &flags);
    r |= ModuleLife_TransferDword(transfer, &lastUse);
    r |= transfer(&volume, 1);
    if (s) {
        s->playFlags = flags;
        s->lastUse = lastUse;
        // Clamped before the cast, as a byte of 200 would turn into -56 in an int8_t.
        s->volume = static_cast<int8_t>(volume > 127 ? 127 : volume);
    }
    *sound = s;
    return r ? 1 : 0;
}

void Sound_DumpUsage(MFILE file)
{
    if (!file)
        return;
    sound_Write(file, "Mesarider Sound Usage Dump:\n\n");
    const SoundDriverExports* d = sound_Driver();
    if (d) {
        sound_Write(file, "Sound Engine State: On \n");
        if (d->GetConfiguration) {
            // The driver fills this block through an untyped pointer, so the layout is an
            // agreement with it: fields must not be moved or resized on this side alone.
            struct {
                char name[200];
                int32_t quality;
                uint32_t flags;
                int32_t channels;
            } config{};
            reinterpret_cast<void (*)(void*)>(d->GetConfiguration)(&config);
            // Terminated here because the name comes from the driver and is printed as a string.
            config.name[sizeof config.name - 1] = 0;
            sound_Write(file, "\tSelected Driver: %s\n", config.name);
            sound_Write(file, "\tDriver Sound Quality: %d\n", config.quality);
            sound_Write(file, "\tDriver Flags: %x\n", config.flags);
            sound_Write(file, "\tDriver Channels: %d\n\n", config.channels);
        }
    } else {
        sound_Write(file, "Sound Engine State: Off \n");
    }
    sound_Write(file, "Sound Id List:\n");
    if (sound_list) {
        for (auto* s = static_cast<DigiSound*>(List_GetFirst(sound_list)); s;
             s = static_cast<DigiSound*>(List_GetNext(sound_list))) {
            sound_Write(file, "%s\n", s->name);
            sound_Write(file, "\tSound Id: %llx\n", static_cast<unsigned long long>(s->id));
            sound_Write(file, "\tRes Type: %x\n", s->resType);
            sound_Write(file, "\tPlay Flags: %d\n", static_cast<int>(s->playFlags));
            sound_Write(file, "\tLast Use Time: %d\n", static_cast<int>(s->lastUse));
            sound_Write(file, "\tData Handle: %llx\n", static_cast<unsigned long long>(s->data));
            sound_Write(file, "\tDefault Volume: %d\n", s->volume);
            sound_Write(file, "\tDefault Priority: %d\n", s->priority);
            sound_Write(file, "\tUse Count: %d\n", s->useCount);
            sound_Write(file, "\tInstance Count: %d\n", s->instanceCount);
            sound_Write(file, "\tAlloc Count: %d\n", s->allocCount);
            sound_Write(file, "\tFile Exists: %d\n", s->fileExists);
            sound_Write(file, "\n");
        }
    }
    sound_DumpInstances(file);
}
