// BRTDSND's internal state, shared by its units: the life cycle and
// settings (BrtDsnd.cpp), the effect channels (BrtDsndChannels.cpp), the
// audio stream (BrtDsndStream.cpp) and the configuration dialog
// (BrtDsndDialog.cpp). Every entry runs on the host's thread.
#pragma once

#include "drivers/common/DrvLib.h"
#include "platform/OsSound.h"

#include <cstdint>

constexpr int32_t DSND_MAX_CHANNELS = 16;
constexpr int32_t DSND_CACHE_SLOTS = 6;
constexpr int32_t DSND_RING_SIZE = 100;
constexpr int32_t DSND_QUALITY_COUNT = 4;

// The seven stored settings, in the order they are read.
enum DsndSetting {
    DSND_MIXING_BUFFERS,
    DSND_GAME_QUALITY,
    DSND_MOVIE_QUALITY,
    DSND_FLAGS,
    DSND_EFFECTS_VOLUME,
    DSND_STREAM_VOLUME,
    DSND_VOICE_VOLUME,
    DSND_SETTING_COUNT,
};

struct SoundChannel {
    int32_t inUse;
    uint32_t startTime;          // system ms at start
    int32_t priority;
    int32_t instance;            // the host's id, never 0
    int32_t slot;                // cache slot 0..5
    uint32_t flags;
    int32_t pan;                 // -127..127 after positioning
    uint32_t group;              // the flags' upper 16 bits
    int32_t requestedVolume;     // 0..127
    int32_t volume;              // effective 0..127
    uint32_t samplesPerSecond;
    float frequency;
    float position[3];
    float velocity[3];
    OsSoundBuffer buffer;        // duplicate of the cached buffer
    void* buffer3d;              // always 0
    int32_t pausedPlaying;       // was playing when Pause stopped it
};

struct SoundCacheSlot {
    int32_t inUse;
    uint32_t lastUse;
    uintptr_t sound;
    uint32_t samplesPerSecond;
    OsSoundBuffer buffer;
};

struct DsndViewer {
    float x, y, z;
    float other[3];              // stored and compared, not used for mixing
    float heading;               // radians
};

struct DsndStream {
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint32_t bufferBytes;        // B: five seconds
    uint64_t written;            // bytes written into the sound buffer so far
    uint32_t wraps;
    uint32_t lastPlay;
    uint32_t streamTime;         // ms at the last position change
    uint32_t clockAtTime;        // system ms then
    uint32_t largest;            // largest time returned
    int32_t paused;
    int32_t starved;
    uint64_t restartPoint;
    double msPerByte;
    uint16_t bitsPerSample;
};

struct DsndState {
    int32_t initialised;
    int32_t paused;
    int32_t open;                // the sound device is open
    SoundLockWaveFunc lockWave;
    SoundUnlockWaveFunc unlockWave;
    int32_t settings[DSND_SETTING_COUNT];
    int32_t effectsVolume;
    int32_t voiceVolume;
    int32_t streamVolume;
    int32_t streamVolumeChanged;
    int32_t channelCount;
    SoundChannel channels[DSND_MAX_CHANNELS];
    SoundCacheSlot cache[DSND_CACHE_SLOTS];
    int32_t ring[DSND_RING_SIZE];
    int32_t ringWrite;
    int32_t ringRead;
    DsndViewer viewer;
    float maxDistance;
    DsndStream stream;
    int32_t volumeTable[128];
    int32_t panTable[256];       // index p + 128
};

extern DsndState dsnd;

// Printers: format into 256 characters and deliver nowhere; tests read the last line.
void DriverDebugPrint(const char* format, ...);
void DriverErrorPrint(const char* format, ...);
// The last text a printer formatted (for tests through the library's own use only).
const char* Dsnd_LastMessage(void);

// Reports a non-zero device result with its name and source line; returns it unchanged.
int32_t CheckDSResult(int32_t result, int line);
#define DSCHECK(call) CheckDSResult((call), __LINE__)

void FastCopy(void* destination, const void* source, uint32_t count);
int32_t SetPrimaryFormat(int32_t index);
void SetChannelCount(int32_t count);
void Dsnd_BuildTables(void);
int32_t Dsnd_VolumeAttenuation(int32_t volume);   // A[volume], volume limited to 0..127
int32_t Dsnd_PanUnits(int32_t pan);               // P[pan], pan limited to -128..127
// The stored text of a setting (its default when none), written straight back, as a number.
int32_t Dsnd_ReadStoredSetting(int32_t setting);
// Writes a setting to the store only: it takes effect at the next Initialize.
void Dsnd_StoreSetting(int32_t setting, int32_t value);
// Stores a setting and makes it the driver's value now.
void Dsnd_WriteSetting(int32_t setting, int32_t value);

// Effect side used by the life cycle.
void Dsnd_ReleaseAllChannels(void);
extern "C" void ResetSoundBuffers(void);
extern "C" int StopAllSounds(void);

// Life cycle entries that the configuration dialog runs itself.
extern "C" int Startup(void* table);
extern "C" void Shutdown(void);
