// BRTDSND, the sound driver: settings, life cycle, the primary format, the
// group volumes, the block copy and how device failures are reported.
// Effects are in BrtDsndChannels.cpp, the audio stream in BrtDsndStream.cpp,
// Configure and its dialog in BrtDsndDialog.cpp.
#include "drivers/sound/BrtDsnd.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs the driver from Initialize to Terminate and keeps its settings and volumes, all in the one
// global dsnd. Initialize takes the host's services, reads the settings through them and builds
// the level tables; Startup then opens the device and picks channel count and primary format from
// those settings. Shutdown and the unload hook free the sound buffers before they close the
// device. Device results mostly pass through CheckDSResult, which turns a failure into text and
// hands the code back to the caller.
DRIVER_IDENTITY(DRIVER_KIND_SOUND, "DirectSound", "Version BETA 13 (2/05/96)", "13");

// Being a global it starts as all zeros, which Startup relies on to tell that the tables were not
// built yet.
DsndState dsnd;

namespace {
// Both printers write here, so it holds just the latest text; a new message replaces the one
// before.
char dsnd_lastMessage[256];

struct SettingInfo {
    const char* name;
    int32_t fallback;
};
// Indexed by DsndSetting, so the entries must stay in the order of that enum.
constexpr SettingInfo kSettings[DSND_SETTING_COUNT] = {
    {"Mixing Buffers", 8},       {"Game Sound Quality", 2},     {"Movie Sound Quality", 2}, {"Flags", 0},
    {"Sound Effects Volume", 127}, {"Streaming Audio Volume", 127}, {"Voice Audio Volume", 127},
};
constexpr char kSection[] = "DirectSound";

struct QualityFormat {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};
// Ordered from least to most demanding, because SetPrimaryFormat falls back by walking towards
// index 0.
constexpr QualityFormat kQualities[DSND_QUALITY_COUNT] = {
    {22050, 1, 8}, {22050, 2, 8}, {22050, 2, 16}, {44100, 2, 16},
};

struct ResultName {
    int32_t code;
    const char* name;
};
constexpr ResultName kResultNames[] = {
    {OS_SOUND_ERR_ALLOCATED, "DSERR_ALLOCATED"},
    {OS_SOUND_ERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
    {OS_SOUND_ERR_BADFORMAT, "DSERR_BADFORMAT"},
    {OS_SOUND_ERR_BUFFERLOST, "DSERR_BUFFERLOST"},
    {OS_SOUND_ERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
    {OS_SOUND_ERR_GENERIC, "DSERR_GENERIC"},
    {OS_SOUND_ERR_INVALIDCALL, "DSERR_INVALIDCALL"},
    {OS_SOUND_ERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
    {OS_SOUND_ERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
    {OS_SOUND_ERR_NODRIVER, "DSERR_NODRIVER"},
    {OS_SOUND_ERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
    {OS_SOUND_ERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
    {OS_SOUND_ERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
    {OS_SOUND_ERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
    {OS_SOUND_ERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
};

// Stands in when the host gives no LockWave. The null makes LockSound return -1, so StartSound
// refuses the sound.
WaveData* StubLockWave(uintptr_t sound)
{
    DriverDebugPrint("StubLockWave called. sndId = %d", static_cast<int>(sound));
    return nullptr;
}

void StubUnlockWave(uintptr_t sound)
{
    DriverDebugPrint("StubUnlockWave called. sndId = %d", static_cast<int>(sound));
}

int32_t dsnd_Clamp127(int32_t v)
{
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

// A float from the host as a volume: NaN gives 0, anything else is limited to 0..127.
int32_t dsnd_FloatVolume(float value)
{
    // Written as a negated comparison because a comparison with NaN is false; this one test
    // catches NaN and negatives alike.
    if (!(value >= 0.0f))
        return 0;
    if (value >= 127.0f)
        return 127;
    // In range by now, so the conversion is defined. It cuts the fraction: 64.9 becomes 64.
    return static_cast<int32_t>(value);
}

void dsnd_ReadSettings()
{
    for (int32_t i = 0; i < DSND_SETTING_COUNT; ++i)
        dsnd.settings[i] = Dsnd_ReadStoredSetting(i);
    // The live volumes are limited while settings keeps the number as read: a stored 200 plays as
    // 127 but stays 200 in settings.
    dsnd.effectsVolume = dsnd_Clamp127(dsnd.settings[DSND_EFFECTS_VOLUME]);
    dsnd.streamVolume = dsnd_Clamp127(dsnd.settings[DSND_STREAM_VOLUME]);
    dsnd.voiceVolume = dsnd_Clamp127(dsnd.settings[DSND_VOICE_VOLUME]);
}

void dsnd_Format(const char* format, va_list args)
{
    // Longer text is cut to 255 characters plus the terminator.
    vsnprintf(dsnd_lastMessage, sizeof dsnd_lastMessage, format, args);
}

// The library is unloaded: Shutdown and Terminate, both harmless when done.
[[gnu::destructor]] void dsnd_DetachProcess(void);
}  // namespace

// ---- Reporting ----------------------------------------------------------------------

void DriverDebugPrint(const char* format, ...)
{
    // A null format still replaces the last message here, whereas DriverErrorPrint leaves the old
    // one standing.
    if (!format) {
        snprintf(dsnd_lastMessage, sizeof dsnd_lastMessage, "%s",
                 "One triggered a Bad Thing and didn't give a message.");
        return;
    }
    va_list args;
    va_start(args, format);
    dsnd_Format(format, args);
    va_end(args);
}

void DriverErrorPrint(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    dsnd_Format(format, args);
    va_end(args);
}

const char* Dsnd_LastMessage(void)
{
    return dsnd_lastMessage;
}

// Returning the code unchanged lets DSCHECK wrap a call inside a condition. Success returns early
// and leaves the last message alone.
int32_t CheckDSResult(int32_t result, int line)
{
    if (result == 0)
        return 0;
    const char* name = "Unknown error code.";
    for (const ResultName& entry : kResultNames)
        if (entry.code == result)
            name = entry.name;
    DriverErrorPrint("BRTDSND.DLL:%d Return value: %s\n", line, name);
    return result;
}

// Block copy of exactly count bytes between blocks that do not overlap.
void FastCopy(void* destination, const void* source, uint32_t count)
{
    // memcpy must not be given overlapping blocks, and a block overlaps itself; the zero test also
    // lets null pointers through with an empty count.
    if (destination == source || count == 0)
        return;
    memcpy(destination, source, count);
}

// ---- Tables ---------------------------------------------------------------------------

void Dsnd_BuildTables(void)
{
    // Attenuation by volume, from -10000 for silence to 0 for full. The first nine steps are set
    // by hand, the rest are three straight lines that get flatter towards the loud end.
    static const int32_t head[9] = {-10000, -7000, -6000, -5200, -5000, -4500, -4200, -4100, -4000};
    for (int32_t i = 0; i < 9; ++i)
        dsnd.volumeTable[i] = head[i];
    // k = 0 writes entry 8 again with the same -4000; k = 23 ends at entry 31 with -2000.
    for (int32_t k = 0; k <= 23; ++k)
        dsnd.volumeTable[8 + k] = -4000 + 2000 * k / 23;
    for (int32_t k = 0; k <= 31; ++k)
        dsnd.volumeTable[32 + k] = -2000 + 1000 * k / 31;
    // Volume 100 is k = 36: 36000 / 63 = 571, so the entry is -429. Volume 127 gives exactly 0.
    for (int32_t k = 0; k <= 63; ++k)
        dsnd.volumeTable[64 + k] = -1000 + 1000 * k / 63;
    // Pan reuses the volume curve, so this loop needs the finished volumeTable. Pan 64 gives
    // -volumeTable[63] = 1000 and pan 127 gives 10000.
    for (int32_t p = 0; p <= 127; ++p)
        dsnd.panTable[p + 128] = -dsnd.volumeTable[127 - p];
    // The negative side is shifted by one: pan -1 reads volumeTable[127] = 0, the same centre as
    // pan 0, and pan -128 reads -10000.
    for (int32_t p = -128; p <= -1; ++p)
        dsnd.panTable[p + 128] = dsnd.volumeTable[128 + p];
}

int32_t Dsnd_VolumeAttenuation(int32_t volume)
{
    return dsnd.volumeTable[dsnd_Clamp127(volume)];
}

int32_t Dsnd_PanUnits(int32_t pan)
{
    pan = pan < -128 ? -128 : (pan > 127 ? 127 : pan);
    return dsnd.panTable[pan + 128];
}

int32_t Dsnd_ReadStoredSetting(int32_t setting)
{
    char text[40];
    // The buffer goes into getKey already holding the default, and what it holds afterwards is the
    // setting.
    snprintf(text, sizeof text, "%d", kSettings[setting].fallback);
    sharedAppServices.getKey(APP_KEY_GAME, kSection, kSettings[setting].name, text, sizeof text);
    text[sizeof text - 1] = '\0';
    sharedAppServices.setKey(APP_KEY_GAME, kSection, kSettings[setting].name, text);
    // Text that does not begin with a number reads as 0, not as the default.
    return static_cast<int32_t>(strtol(text, nullptr, 10));
}

void Dsnd_StoreSetting(int32_t setting, int32_t value)
{
    char text[40];
    snprintf(text, sizeof text, "%d", value);
    sharedAppServices.setKey(APP_KEY_GAME, kSection, kSettings[setting].name, text);
}

void Dsnd_WriteSetting(int32_t setting, int32_t value)
{
    dsnd.settings[setting] = value;
    Dsnd_StoreSetting(setting, value);
}

// Tries the formats from index down to 0 until the device accepts one. An
// index above the table starts at its last entry.
int32_t SetPrimaryFormat(int32_t index)
{
    // Startup sets open before it calls this, since a closed device is refused here.
    if (!dsnd.open || index < 0)
        return OS_SOUND_ERR_UNINITIALIZED;
    if (index >= DSND_QUALITY_COUNT)
        index = DSND_QUALITY_COUNT - 1;
    // The result of the last attempt is returned. With index 2 the tries are 22050 Hz stereo at 16
    // bits, stereo at 8 bits, then mono at 8 bits.
    int32_t result = OS_SOUND_ERR_BADFORMAT;
    for (int32_t i = index; i >= 0; --i) {
        OsWaveFormat format = OsSound_Format(kQualities[i].rate, kQualities[i].channels, kQualities[i].bits);
        result = DSCHECK(OsSound_SetPrimaryFormat(&format));
        if (result == 0)
            break;
    }
    return result;
}

void SetChannelCount(int32_t count)
{
    // Zero skips this shortcut and becomes one channel below.
    if (count != 0 && count == dsnd.channelCount)
        return;
    if (count < 1)
        count = 1;
    if (count > DSND_MAX_CHANNELS)
        count = DSND_MAX_CHANNELS;
    // Sounds stop while the old count still holds, because StopAllSounds walks just that many
    // channels. Going from 8 to 4 the other way round would strand channels 4 to 7 with their
    // buffers.
    if (dsnd.channelCount != 0)
        StopAllSounds();
    dsnd.channelCount = count;
}

// ---- Life cycle ------------------------------------------------------------------------

namespace {
void dsnd_DetachProcess(void)
{
    if (dsnd.open) {
        ResetSoundBuffers();
        OsSound_Close();
        dsnd.open = 0;
    }
    dsnd.initialised = 0;
}
}  // namespace

// Returns 1 for null services or a second call without Terminate between, and 0 on success. The
// services come first because the settings are read through sharedAppServices.
DRIVER_EXPORT int Initialize(_AppServices* services)
{
    if (!services || dsnd.initialised)
        return 1;
    DrvLib_CopyServices(services);
    dsnd_ReadSettings();
    Dsnd_BuildTables();
    dsnd.initialised = 1;
    return 0;
}

// Clears the flag so that Initialize can run again; an open device is left to Shutdown.
DRIVER_EXPORT void Terminate(void)
{
    dsnd.initialised = 0;
}

DRIVER_EXPORT void Shutdown(void)
{
    if (!dsnd.open)
        return;
    ResetSoundBuffers();
    OsSound_Close();
    dsnd.open = 0;
    dsnd.paused = 0;
}

DRIVER_EXPORT int Startup(void* table)
{
    DriverDebugPrint("Remember, debug messages are active.\n");
    if (dsnd.open) {
        DriverDebugPrint("Sound driver pre-initialized!");
        Shutdown();
    }
    // A built table has -10000 at entry 0, so zero there means it was never filled.
    if (dsnd.volumeTable[127] == 0 && dsnd.volumeTable[0] == 0)
        Dsnd_BuildTables();   // started without Initialize: the tables are still needed
    const auto* callbacks = static_cast<const SoundHostCallbacks*>(table);
    // LockSound calls these pointers without a test, so a missing table or entry must end in a
    // stub.
    dsnd.lockWave = callbacks && callbacks->LockWave ? callbacks->LockWave : StubLockWave;
    dsnd.unlockWave = callbacks && callbacks->UnlockWave ? callbacks->UnlockWave : StubUnlockWave;
    SetChannelCount(dsnd.settings[DSND_MIXING_BUFFERS]);
    // Ids ended in an earlier session mean nothing to the host now: a stale id
    // would end a new instance that got the same number.
    dsnd.ringRead = dsnd.ringWrite = 0;
    // Without a device nothing later can work: stop here with the failure.
    int32_t opened = DSCHECK(OsSound_Open());
    if (opened != 0)
        return opened;
    dsnd.open = 1;
    dsnd.paused = 0;
    // A failure here is returned with the device already open, so Shutdown still applies.
    return SetPrimaryFormat(dsnd.settings[DSND_GAME_QUALITY]);
}

DRIVER_EXPORT int Pause(void)
{
    if (!dsnd.open)
        return 1;
    for (int32_t i = 0; i < dsnd.channelCount; ++i) {
        SoundChannel& c = dsnd.channels[i];
        if (!c.inUse)
            continue;
        uint32_t status = 0;
        // Only what plays now is played again at Resume: a held or finished sound stays silent.
        c.pausedPlaying = OsSound_GetStatus(c.buffer, &status) == 0 && (status & OS_SOUND_STATUS_PLAYING) ? 1 : 0;
        DSCHECK(OsSound_Stop(c.buffer));
    }
    // While this is set, ReapFinishedChannels does not take the stopped channels for finished
    // ones, and UpdateSounds does nothing.
    dsnd.paused = 1;
    return 0;
}

DRIVER_EXPORT int Resume(void)
{
    if (!dsnd.open)
        return 1;
    for (int32_t i = 0; i < dsnd.channelCount; ++i) {
        SoundChannel& c = dsnd.channels[i];
        if (c.inUse && c.pausedPlaying)
            DSCHECK(OsSound_Play(c.buffer, (c.flags & SOUND_PLAY_LOOP) ? 1 : 0));
        // Cleared for unused channels too, so no mark outlives this Resume.
        c.pausedPlaying = 0;
    }
    dsnd.paused = 0;
    return 0;
}

DRIVER_EXPORT int Save(void)
{
    return 1;
}

DRIVER_EXPORT int Restore(void)
{
    return 1;
}

DRIVER_EXPORT int GetEffectsVolume(void)
{
    return dsnd.effectsVolume;
}

DRIVER_EXPORT int SetEffectsVolume(int32_t volume)
{
    // Playing channels are not touched here; positioned effects take the new volume at the next
    // UpdateSounds.
    dsnd.effectsVolume = dsnd_Clamp127(volume);
    Dsnd_WriteSetting(DSND_EFFECTS_VOLUME, dsnd.effectsVolume);
    return 0;
}

DRIVER_EXPORT int GetStreamVolume(void)
{
    return dsnd.streamVolume;
}

DRIVER_EXPORT int SetStreamVolume(int32_t volume)
{
    dsnd.streamVolume = dsnd_Clamp127(volume);
    Dsnd_WriteSetting(DSND_STREAM_VOLUME, dsnd.streamVolume);
    // Marks the change for the stream side, which has its own buffer.
    dsnd.streamVolumeChanged = 1;
    return 0;
}

DRIVER_EXPORT int GetGroupParam(uint32_t group, int32_t kind, int32_t, float* value)
{
    if (kind == 1)
        return 0;
    if (kind != 0)
        return 1;
    int32_t* volume = group == SOUND_GROUP_EFFECTS ? &dsnd.effectsVolume
                      : group == SOUND_GROUP_VOICE ? &dsnd.voiceVolume
                      : group == SOUND_GROUP_STREAM ? &dsnd.streamVolume
                                                    : nullptr;
    // Group 0 is accepted without a value being written; an unknown group gives 1.
    if (!volume)
        return group == 0 ? 0 : 1;
    if (value)
        *value = static_cast<float>(*volume);
    return 0;
}

// Changes the live volume without storing it, unlike SetEffectsVolume and SetStreamVolume. A null
// value changes nothing and still returns 0.
DRIVER_EXPORT int SetGroupParam(uint32_t group, int32_t kind, int32_t, float* value)
{
    if (kind == 1)
        return 0;
    if (kind != 0)
        return 1;
    int32_t* volume = group == SOUND_GROUP_EFFECTS ? &dsnd.effectsVolume
                      : group == SOUND_GROUP_VOICE ? &dsnd.voiceVolume
                      : group == SOUND_GROUP_STREAM ? &dsnd.streamVolume
                                                    : nullptr;
    if (!volume)
        return group == 0 ? 0 : 1;
    if (value)
        *volume = dsnd_FloatVolume(*value);
    return 0;
}
