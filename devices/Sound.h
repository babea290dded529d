// The Sound module: the game's side of the one sound driver library (kind
// "BRT SOUND DRIVER"). It keeps the registry of digital sounds (named "WAVD"
// wave resources with a default volume, priority and play flags), hands
// their wave data to the driver through SoundHostCallbacks (loaded at the
// first LockWave, freed at the last UnlockWave), keeps the master and group
// volumes with their preferences, scales world positions for the driver, and
// plays sounds through a table of 200 instances (SoundInst.cpp): register a
// sound once, create an instance of it, set its parameters, play it.
//
// Everything runs on the game's thread. Without a driver the module keeps
// working (registrations, volumes, instances) and plays nothing.
#pragma once

#include <cstdint>

#include "core/Res.h"
#include "core/Services.h"
#include "drivers/common/DriverContract.h"

struct ModuleDesc;

constexpr uint32_t SOUND_RESOURCE_TYPE = ResType("WAVD");
constexpr int32_t SOUND_INSTANCE_COUNT = 200;
constexpr int32_t SOUND_NAME_SIZE = 13;

// Instance callback events.
enum : int32_t {
    SOUND_EVENT_FINISHED = 1,   // the driver ended it; the slot is freed right after
    SOUND_EVENT_DRIVER = 2,     // passed on from a driver message 2
    SOUND_EVENT_STARTED = 3,    // a delayed start was carried out
};

// (callback data, event, the instance id) -> nothing.
typedef void (*SoundCallback)(uintptr_t data, int32_t event, int32_t* instance);

// A registered sound; its address is its id (also handed to the driver).
struct DigiSound {
    uintptr_t id;                 // own address
    uint32_t resType;             // SOUND_RESOURCE_TYPE
    uint32_t playFlags;           // copied into each new instance
    uint32_t lastUse;             // game clock at registration
    intptr_t data;                // the resource's data word (a movable block), 0 while not loaded
    WaveData* wave;               // the locked wave, 0 while not locked
    SoundCallback defaultCallback;
    int8_t volume;                // 0..127
    int8_t priority;
    int32_t useCount;             // driver locks outstanding
    int32_t instanceCount;        // live instances
    int32_t allocCount;           // registrations outstanding
    int32_t fileExists;
    char name[SOUND_NAME_SIZE];
};

// Instance flags.
enum : uint16_t {
    SOUND_INST_IN_USE = 0x0001,
    SOUND_INST_STARTED = 0x0002,
    SOUND_INST_DEFERRED = 0x0004,
    SOUND_INST_DELAYED = 0x0008,
    SOUND_INST_TIMED_STOP = 0x0010,
    SOUND_INST_ADJUST = 0x0200,
};

struct SoundInstance {
    uint16_t flags;
    uint16_t reserved;
    SoundCallback callback;
    uintptr_t callbackData;
    uint32_t startTime;           // deferred start (game clock)
    uint32_t stopTime;            // timed stop (game clock)
    SoundStartParams params;
};

// Group volume entries.
enum : int32_t {
    SOUND_GROUP_ENTRY_EFFECTS = 0,   // "Effects Volume", group 0x10000
    SOUND_GROUP_ENTRY_TAUNTS = 1,    // "Taunts Volume", group 0x20000
};

// ---- Life cycle ("Sound") ----
int Sound_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Sound_SysTerminate(void);
int Sound_SysStartup(void);
void Sound_SysShutdown(void);
int Sound_SysSave(SaveTransferFunc transfer);
int Sound_SysRestore(SaveTransferFunc transfer);
int Sound_Pause(void);            // the driver's Pause; 0
void Sound_Resume(void);          // the driver's Resume

// ---- Driver ----
// Name 0: the game-wide preference "Sound Driver" (default "brtdsnd.so").
// 0 when this call opened a driver, else 1. Resets all instance slots.
int Sound_OpenDriver(const char* name);
void Sound_CloseDriver(void);
int Sound_IsDriverOpen(void);
int Sound_UseMaxPlayBuffers(void);   // 0
// The wave sounds' resource handler (load, free and size of a 'WAVD' file
// read into a WaveData block); 0 for other types and operations.
int Sound_WaveResourceHandler(ResRequest* request);
// Copies the driver's six stream entries (StartStream, StopStream,
// PauseStream, ResumeStream, ProcessStream, GetStreamTime) into the first
// six slots of table, or six zeros without a driver.
void Sound_GetStreamFunctions(MovieHostServices* table);

// ---- Volumes and space ----
void Sound_SetMasterVolume(int32_t volume);
int32_t Sound_GetMasterVolume(void);
int Sound_SetGroupVolume(int32_t entry, int32_t volume);   // 0, 1 with no driver open
int32_t Sound_GetGroupVolume(int32_t entry);               // 0 outside 0..1
int32_t Sound_GetEffectsVolume(void);
int32_t Sound_GetStreamVolume(void);
int Sound_SetEffectsVolume(int32_t volume);
int Sound_SetStreamVolume(int32_t volume);
void Sound_SetDistanceScale(float scale);
void Sound_SetMaxDistance(float distance);
float Sound_GetMaxDistance(void);    // unlimited (infinity) until set
// The listener (the player's eye), kept by the module and handed to the
// driver: position and velocity in world units (kept multiplied by the
// distance scale) and the facing angle in radians. A driver opened later is
// told where the listener stands.
struct SoundListener {
    float pos[3];
    float vel[3];
    float angle;
};
void Sound_SetViewerPosition(float x, float y, float z, float vx, float vy, float vz, float angle);
SoundListener Sound_GetViewerPosition(void);   // as kept (scaled)

// ---- Digital sounds ----
DigiSound* Sound_RegisterDigi(const char* name, uint32_t type, int32_t priority);
void Sound_UnregisterDigi(DigiSound* sound);
int Sound_SetDigiFlags(DigiSound* sound, uint32_t flags);   // 1
uint32_t Sound_GetDigiFlags(DigiSound* sound);
int Sound_SetDigiVolume(DigiSound* sound, int32_t volume);  // 0, 1 for none
int32_t Sound_GetDigiVolume(DigiSound* sound);
int32_t Sound_GetDigiPriority(DigiSound* sound);
// 1 with the name copied (cut to size - 1 and terminated), 0 with "" for none.
int Sound_GetDigiName(DigiSound* sound, char* buffer, int32_t size);
int Sound_SaveDigiRef(SaveTransferFunc transfer, DigiSound* sound);
int Sound_RestoreDigiRef(SaveTransferFunc transfer, DigiSound** sound);
void Sound_DumpUsage(MFILE file);

// ---- Instances (SoundInst.cpp) ----
int32_t Sound_CreateInstance(DigiSound* sound);           // id 1..199, 0 when none is free
int Sound_PlayInstance(int32_t id);                       // 0 started, 1 not
void Sound_StopInstance(int32_t id);
void Sound_StopAll(void);
// The list of active sounds (the "soundlist" option): on opens a window
// "Active Sounds" (dialog template "SOUNDLIST") whose list box, control 100,
// holds a line per slot, "%3d) <Open>" at first; each slot given out or
// freed has its line replaced by "%3d) name (time)" or "%3d) <Open>". Off
// (and the module's shutdown) closes it. Off by default.
void Sound_SetDebugList(int on);
int Sound_SetInstParam(int32_t id, int32_t parameter, int32_t count, float* values);
int Sound_SetInstParamValue(int32_t id, int32_t parameter, float value);
int Sound_SetInstPosition(int32_t id, float x, float y, float z);
int Sound_SetInstVelocity(int32_t id, float x, float y, float z);
void Sound_SetInstPosVel(int32_t id, float x, float y, float z, float vx, float vy, float vz);
void Sound_SetInstFlags(int32_t id, uint32_t flags);
uint32_t Sound_GetInstFlags(int32_t id);
int Sound_SetInstCallback(int32_t id, SoundCallback callback, uintptr_t data);  // 0 set, 1 not in use
DigiSound* Sound_GetInstDigi(int32_t id);
int Sound_GetInstStatus(int32_t id);
int Sound_GetInstParam(int32_t id, int32_t parameter, int32_t count, float* values);
int Sound_Update(uint32_t now);                           // once per frame; 0
void Sound_SysProcess(void);                              // the driver message pump
