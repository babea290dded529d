// BRTDSND's effect side: mixing channels with priority stealing, the
// six-slot cache of sound buffers, positioning from the viewer, and the ring
// of finished-sound messages.
#include "drivers/sound/BrtDsnd.h"

#include "platform/OsClock.h"

#include <cmath>
#include <cstring>

namespace {
// Turns the host's start requests into playing device buffers and tells the host when they end.
// StartSound works out volume and pan, obtains a channel, has LockSound supply the cached wave and
// plays a duplicate of that buffer. A running sound ends through ReleaseChannel, which queues its
// id for GetSoundMessage. UpdateSounds recomputes positioned sounds from the viewer that
// SetViewerPosition stored, so the host has to keep calling it for movement to be heard. Channels,
// cache, ring and viewer all live in dsnd.
int32_t dsnd_GroupVolume(uint32_t flags)
{
    return (flags & SOUND_GROUP_VOICE) ? dsnd.voiceVolume : dsnd.effectsVolume;
}

SoundChannel* dsnd_FindChannel(int32_t instance)
{
    // Cleared channels have instance 0, so that id can never name a sound.
    if (instance == 0)
        return nullptr;
    for (int32_t i = 0; i < dsnd.channelCount; ++i)
        if (dsnd.channels[i].inUse && dsnd.channels[i].instance == instance)
            return &dsnd.channels[i];
    return nullptr;
}

// Queues an ended instance. A full ring drops its oldest id (with a warning)
// so that the newest news is never lost and the ring never reads as empty.
void PostSoundMessage(int32_t instance)
{
    // Equal indexes mean empty, so one entry stays unused and the ring holds 99 ids. With write at
    // 99 and read at 0, (99 + 1) % 100 equals read: id 0 of the ring is dropped and read moves to
    // 1.
    if ((dsnd.ringWrite + 1) % DSND_RING_SIZE == dsnd.ringRead) {
        DriverErrorPrint("PostSoundMessage: Message queue overflow!");
        dsnd.ringRead = (dsnd.ringRead + 1) % DSND_RING_SIZE;
    }
    dsnd.ring[dsnd.ringWrite] = instance;
    dsnd.ringWrite = (dsnd.ringWrite + 1) % DSND_RING_SIZE;
}

// Also posts the id when the host itself stopped the sound, so a message follows StopSound as well
// as a natural end. The cached buffer stays, as the channel owns just its duplicate.
void ReleaseChannel(SoundChannel* c)
{
    if (!c->inUse)
        return;
    int32_t instance = c->instance;
    if (c->buffer) {
        DSCHECK(OsSound_Stop(c->buffer));
        OsSound_ReleaseBuffer(c->buffer);
    }
    PostSoundMessage(instance);
    // Clears inUse, which makes the channel free; the id had to be posted before.
    memset(c, 0, sizeof *c);
}

void ReapFinishedChannels()
{
    for (int32_t i = 0; i < dsnd.channelCount; ++i) {
        SoundChannel& c = dsnd.channels[i];
        // A held sound is silent on purpose and must not count as finished.
        if (!c.inUse || (c.flags & SOUND_PLAY_HELD))
            continue;
        uint32_t status = 0;
        // A failed status query leaves this false, so such a channel is kept. Volume 0 releases a
        // channel even while paused, which is why UpdateSounds never lets a positioned sound fall
        // below 1.
        bool stopped = OsSound_GetStatus(c.buffer, &status) == 0 && !(status & OS_SOUND_STATUS_PLAYING);
        // A paused driver keeps its channels: they are stopped on purpose.
        if ((stopped && !dsnd.paused) || c.volume == 0)
            ReleaseChannel(&c);
    }
}

// Returns a channel that is not yet marked inUse, or null when all of them play at a higher
// priority. StartSound sets the mark once everything has worked.
SoundChannel* AllocateChannel(int32_t priority)
{
    ReapFinishedChannels();
    for (int32_t i = dsnd.channelCount - 1; i >= 0; --i)
        if (!dsnd.channels[i].inUse)
            return &dsnd.channels[i];
    SoundChannel* victim = nullptr;
    for (int32_t i = 0; i < dsnd.channelCount; ++i) {
        SoundChannel& c = dsnd.channels[i];
        // Equal priority may be taken over; just a higher one is protected.
        if (c.priority > priority)
            continue;
        // Lowest priority loses, then the earliest start. The signed difference survives the wrap
        // of the millisecond clock: a start at 0xFFFFFFF0 against one at 0x10 gives -32, so it
        // counts as older.
        if (!victim || c.priority < victim->priority ||
            (c.priority == victim->priority && static_cast<int32_t>(c.startTime - victim->startTime) < 0))
            victim = &c;
    }
    if (victim)
        ReleaseChannel(victim);
    return victim;
}

void dsnd_ReleaseSlot(SoundCacheSlot& slot)
{
    if (slot.buffer)
        OsSound_ReleaseBuffer(slot.buffer);
    memset(&slot, 0, sizeof slot);
}

// The cache slot holding the sound's wave, loading it through the host when
// needed; -1 when the wave cannot be had or played.
int32_t LockSound(uintptr_t sound)
{
    uint32_t now = OsClock_GetTime();
    int32_t freeSlot = -1;
    int32_t candidate = -1;
    // One pass looks for the sound, a free slot and the least recently used slot. A hit returns at
    // once, so the other two matter just for a load.
    for (int32_t i = DSND_CACHE_SLOTS - 1; i >= 0; --i) {
        SoundCacheSlot& slot = dsnd.cache[i];
        if (!slot.inUse) {
            freeSlot = i;
            continue;
        }
        if (slot.sound == sound) {
            slot.lastUse = now;
            return i;
        }
        if (candidate < 0 || static_cast<int32_t>(slot.lastUse - dsnd.cache[candidate].lastUse) < 0)
            candidate = i;
    }
    if (freeSlot < 0) {
        // With no free slot every slot was compared, so candidate is a valid index here.
        dsnd_ReleaseSlot(dsnd.cache[candidate]);
        freeSlot = candidate;
    }
    WaveData* wave = dsnd.lockWave(sound);
    // Nothing was locked, so unlockWave is not called on this path.
    if (!wave) {
        DriverErrorPrint("LockSound: Couldn't lock sound: soundId = %d", static_cast<int>(sound));
        return -1;
    }
    // Only PCM this driver can play is taken: 8 or 16 bits, one or two channels.
    OsWaveFormat format = OsSound_Format(wave->samplesPerSecond, static_cast<uint16_t>(wave->channels),
                                         wave->bitsPerSample);
    // Preset so that a wave refused by the checks below is reported as a bad format although no
    // device call was made.
    int32_t result = OS_SOUND_ERR_BADFORMAT;
    OsSoundBuffer buffer = nullptr;
    if (wave->channels <= 2 && OsSound_FormatValid(&format) && wave->blockAlign == format.blockAlign &&
        wave->dataSize >= format.blockAlign)
        buffer = OsSound_CreateBuffer(&format, wave->dataSize, &result);
    DSCHECK(result);
    SoundCacheSlot& slot = dsnd.cache[freeSlot];
    if (buffer) {
        slot.inUse = 1;
        slot.lastUse = now;
        slot.sound = sound;
        slot.samplesPerSecond = wave->samplesPerSecond;
        slot.buffer = buffer;
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        if (DSCHECK(OsSound_Lock(buffer, 0, 0, &first, &firstBytes, &second, &secondBytes)) == 0) {
            FastCopy(first, WaveData_Bytes(wave), firstBytes);
            DSCHECK(OsSound_Unlock(buffer, first, firstBytes, second, secondBytes));
        }
    }
    // Reached whether or not a buffer was made, so each successful lock is paired with an unlock.
    dsnd.unlockWave(sound);
    return buffer ? freeSlot : -1;
}

float SoundDistance(const float* source)
{
    float dx = std::fabs(dsnd.viewer.x - source[0]);
    float dz = std::fabs(dsnd.viewer.z - source[2]);
    float dy = std::fabs(dsnd.viewer.y - source[1]);
    // Approximates the length without a square root: dx 30, dz 40 and dy 0 give 70 - 15 = 55,
    // where the true distance is 50. Height is added in full.
    return dx + dz - std::fmin(dx, dz) / 2 + dy;
}

void Compute3DSound(const float* position, int32_t volumeIn, int32_t* volume, int32_t* pan)
{
    *volume = 0;
    *pan = 0;
    // Full volume below 30, then a straight fall to silence at 150: volume 100 at distance 90
    // gives 100 * 60 / 120 = 50. Beyond maxDistance, volume and pan both stay 0.
    float d = SoundDistance(position);
    if (d > dsnd.maxDistance)
        return;
    int32_t v = volumeIn;
    if (d >= 150.0f)
        v = 0;
    else if (d >= 30.0f)
        v = static_cast<int32_t>(static_cast<float>(volumeIn) * (150.0f - d) / 120.0f);
    *volume = v;
    // Loud, near sounds stay centred. With effectsVolume 127 the limit is 107, so pan is worked
    // out just for 1 to 107.
    if (v < 1 || v > dsnd.effectsVolume * 85 / 100)
        return;
    float dz = position[2] - dsnd.viewer.z;
    float dx = position[0] - dsnd.viewer.x;
    // Keeps at least one offset away from zero, so a source right at the viewer still has a
    // defined direction and does not flip between sides.
    if (dz > -0.5f && dz < 0.5f)
        dz = dz < 0 ? -0.5f : 0.5f;
    else if (dx > -0.5f && dx < 0.5f)
        dx = dx < 0 ? -0.5f : 0.5f;
    double angle = std::atan2(dx, dz);
    // With heading 0 the viewer faces +z. A source straight towards +x has sine near 1, and the
    // product is limited to 127.
    int32_t p = static_cast<int32_t>(std::sin(angle - dsnd.viewer.heading) * 128.0);
    *pan = p < -127 ? -127 : (p > 127 ? 127 : p);
}

// The frequency the device gets: the wave's rate times the factor, kept
// within what a buffer can play.
uint32_t dsnd_Frequency(const SoundChannel& c)
{
    double f = static_cast<double>(c.samplesPerSecond) * static_cast<double>(c.frequency);
    // The negated test also catches a NaN factor, which would otherwise reach the integer
    // conversion.
    if (!(f >= static_cast<double>(OS_SOUND_FREQUENCY_MIN)))
        return OS_SOUND_FREQUENCY_MIN;
    if (f > static_cast<double>(OS_SOUND_FREQUENCY_MAX))
        return OS_SOUND_FREQUENCY_MAX;
    return static_cast<uint32_t>(f);
}

void ApplyVolumePan(SoundChannel* c)
{
    // The limited values are written back to the channel, so SetParam may leave any number in pan.
    // A device refusal is reported but does not end the sound.
    c->volume = c->volume < 0 ? 0 : (c->volume > 127 ? 127 : c->volume);
    c->pan = c->pan < -127 ? -127 : (c->pan > 127 ? 127 : c->pan);
    int32_t ds = Dsnd_VolumeAttenuation(c->volume);
    if (DSCHECK(OsSound_SetVolume(c->buffer, ds)) != 0)
        DriverErrorPrint("Volume: BRT:%d DS:%d", c->volume, ds);
    ds = Dsnd_PanUnits(c->pan);
    if (DSCHECK(OsSound_SetPan(c->buffer, ds)) != 0)
        DriverErrorPrint("Pan: BRT:%d DS:%d", c->pan, ds);
    DSCHECK(OsSound_SetFrequency(c->buffer, dsnd_Frequency(*c)));
}

// Volume and pan a start or an adjustment gives these parameters.
void dsnd_StartLevels(const SoundStartParams* params, int32_t* volume, int32_t* pan)
{
    *volume = dsnd_GroupVolume(params->flags) * params->volume / 127;
    *pan = params->pan;
    // Volume is handed over by value as the input, so Compute3DSound can zero the same variable
    // through its pointer first.
    if (params->flags & SOUND_PLAY_POSITIONED)
        Compute3DSound(params->position, *volume, volume, pan);
}
}  // namespace

// Covers all the channel entries, not just those within channelCount as StopAllSounds does.
void Dsnd_ReleaseAllChannels(void)
{
    for (int32_t i = 0; i < DSND_MAX_CHANNELS; ++i)
        ReleaseChannel(&dsnd.channels[i]);
}

DRIVER_EXPORT int StartSound(int32_t instance, SoundStartParams* params)
{
    if (instance == 0 || !params || !dsnd.open)
        return 1;
    // A sound that has finished but was not reaped yet still counts as a duplicate. This has its
    // own code, 123; other refusals return 1.
    if (dsnd_FindChannel(instance)) {
        DriverErrorPrint("StartSound: Duplicate instance started. (SoundInstanceId = %d DIGIID = %d)\n", instance,
                         static_cast<int>(params->sound));
        return 123;
    }
    int32_t volume, pan;
    dsnd_StartLevels(params, &volume, &pan);
    // Tested before AllocateChannel, so an inaudible sound never pushes out a playing one.
    if (volume < 1)
        return 1;
    SoundChannel* c = AllocateChannel(params->priority);
    if (!c)
        return 1;
    int32_t slot = LockSound(params->sound);
    if (slot < 0)
        return 1;
    memset(c, 0, sizeof *c);
    c->startTime = OsClock_GetTime();
    c->priority = params->priority;
    c->instance = instance;
    c->slot = slot;
    c->flags = params->flags;
    c->frequency = params->frequency;
    c->requestedVolume = params->volume;
    c->volume = volume;
    c->pan = pan;
    c->group = params->flags & 0xFFFF0000u;
    // Copied because the slot may be given to another sound while this channel still plays.
    c->samplesPerSecond = dsnd.cache[slot].samplesPerSecond;
    if (params->flags & SOUND_PLAY_POSITIONED) {
        memcpy(c->position, params->position, sizeof c->position);
        memcpy(c->velocity, params->velocity, sizeof c->velocity);
    }
    int32_t result = 0;
    c->buffer = OsSound_DuplicateBuffer(dsnd.cache[slot].buffer, &result);
    if (DSCHECK(result) != 0 || !c->buffer) {
        // inUse was never set, so a failed start posts no message; the return value is the host's
        // only notice.
        memset(c, 0, sizeof *c);
        return 1;
    }
    DSCHECK(OsSound_SetCurrentPosition(c->buffer, 0));
    ApplyVolumePan(c);
    // A held sound is fully prepared but silent until AdjustSound clears the flag.
    if (!(params->flags & SOUND_PLAY_HELD)) {
        DSCHECK(OsSound_SetCurrentPosition(c->buffer, 0));
        uint32_t status = 0;
        // A play call that succeeds but leaves the buffer stopped also counts as a failure.
        if (DSCHECK(OsSound_Play(c->buffer, (params->flags & SOUND_PLAY_LOOP) ? 1 : 0)) != 0 ||
            (OsSound_GetStatus(c->buffer, &status) == 0 && !(status & OS_SOUND_STATUS_PLAYING))) {
            OsSound_Stop(c->buffer);
            OsSound_ReleaseBuffer(c->buffer);
            memset(c, 0, sizeof *c);
            return 1;
        }
    }
    // Set last, so the searches and the reaper never see a half-built channel.
    c->inUse = 1;
    return 0;
}

DRIVER_EXPORT int AdjustSound(int32_t instance, SoundStartParams* params)
{
    SoundChannel* c = dsnd_FindChannel(instance);
    if (!c || !params)
        return 1;
    int32_t volume, pan;
    dsnd_StartLevels(params, &volume, &pan);
    // An adjustment to silence ends the sound: the channel is released, its id is posted and the
    // host gets 1.
    if (volume <= 0) {
        ReleaseChannel(c);
        return 1;
    }
    uint32_t oldFlags = c->flags;
    c->priority = params->priority;
    c->flags = params->flags;
    c->frequency = params->frequency;
    c->requestedVolume = params->volume;
    c->volume = volume;
    c->pan = pan;
    c->group = params->flags & 0xFFFF0000u;
    if (params->flags & SOUND_PLAY_POSITIONED) {
        memcpy(c->position, params->position, sizeof c->position);
        memcpy(c->velocity, params->velocity, sizeof c->velocity);
    }
    uint32_t changed = oldFlags ^ params->flags;
    bool loop = (params->flags & SOUND_PLAY_LOOP) != 0;
    // Looping is chosen in the play call, so a change means stopping and playing again. A channel
    // that was held is not playing and needs no stop.
    if (changed & SOUND_PLAY_LOOP) {
        if (!(oldFlags & SOUND_PLAY_HELD))
            DSCHECK(OsSound_Stop(c->buffer));
        if (params->flags & SOUND_PLAY_HELD)
            return 0;
        ApplyVolumePan(c);
        DSCHECK(OsSound_Play(c->buffer, loop ? 1 : 0));
    } else if (changed & SOUND_PLAY_HELD) {
        if (params->flags & SOUND_PLAY_HELD) {
            DSCHECK(OsSound_Stop(c->buffer));
        } else {
            ApplyVolumePan(c);
            DSCHECK(OsSound_Play(c->buffer, loop ? 1 : 0));
        }
    }
    return 0;
}

// 0 means unknown id or failed query, 1 playing, 2 held, 3 stopped but still on its channel, as
// during Pause.
DRIVER_EXPORT int GetSoundStatus(int32_t instance)
{
    SoundChannel* c = dsnd_FindChannel(instance);
    if (!c)
        return 0;
    if (c->flags & SOUND_PLAY_HELD)
        return 2;
    uint32_t status = 0;
    if (OsSound_GetStatus(c->buffer, &status) != 0)
        return 0;
    return (status & OS_SOUND_STATUS_PLAYING) ? 1 : 3;
}

DRIVER_EXPORT int StopSound(int32_t instance)
{
    SoundChannel* c = dsnd_FindChannel(instance);
    if (!c)
        return 1;
    ReleaseChannel(c);
    return 0;
}

DRIVER_EXPORT int StopAllSounds(void)
{
    for (int32_t i = 0; i < dsnd.channelCount; ++i)
        ReleaseChannel(&dsnd.channels[i]);
    return 0;
}

// Just records the value; no device call is made. For positioned sounds UpdateSounds picks up
// volume, position and frequency, and replaces pan with its own. Kinds 4 and 5 read three floats,
// the others one.
DRIVER_EXPORT int SetParam(int32_t instance, int32_t kind, int32_t, float* values)
{
    SoundChannel* c = dsnd_FindChannel(instance);
    if (!c || !values)
        return 1;
    auto whole = [](float v) {
        // 2147483520 is the largest float below 2^31. Anything outside, NaN included, becomes 0
        // because its conversion would be undefined.
        return v >= -2147483520.0f && v <= 2147483520.0f ? static_cast<int32_t>(v) : 0;
    };
    switch (kind) {
    case 0: c->priority = whole(values[0]); return 0;
    case 1: c->requestedVolume = whole(values[0]); return 0;
    case 2: c->pan = whole(values[0]); return 0;
    case 7: c->group = static_cast<uint32_t>(whole(values[0])); return 0;
    case 4: memcpy(c->position, values, sizeof c->position); return 0;
    case 5: memcpy(c->velocity, values, sizeof c->velocity); return 0;
    case 8: c->frequency = values[0]; return 0;
    default: return 1;
    }
}

DRIVER_EXPORT int GetParam(int32_t instance, int32_t kind, int32_t count, float* values)
{
    float v0 = values ? values[0] : 0.0f;
    DriverDebugPrint("Get param called! %d %d %d %5.5f %5.5f %5.5f\n", instance, kind, count, v0, 0.0, 0.0);
    return 1;
}

DRIVER_EXPORT int FadeParam(void)
{
    DriverDebugPrint("Fade param called!\n");
    return 1;
}

DRIVER_EXPORT int SetMaxPlayBuffers(int32_t)
{
    return 1;
}

DRIVER_EXPORT int GetSoundMessage(int32_t* type, int32_t* instance)
{
    // Reaping here is what turns a sound that ran out into a message. Each call hands over one id
    // and returns 0; 1 means the ring is empty.
    ReapFinishedChannels();
    if (dsnd.ringRead == dsnd.ringWrite) {
        if (type)
            *type = 0;
        return 1;
    }
    if (type)
        *type = 1;
    if (instance)
        FastCopy(instance, &dsnd.ring[dsnd.ringRead], sizeof *instance);
    dsnd.ringRead = (dsnd.ringRead + 1) % DSND_RING_SIZE;
    return 0;
}

// Drops just the cached wave and leaves channels alone. At most one slot holds a sound, because
// LockSound searches before it loads. An unknown sound also gives 0.
DRIVER_EXPORT int UnregisterSound(uintptr_t sound)
{
    for (int32_t i = DSND_CACHE_SLOTS - 1; i >= 0; --i)
        if (dsnd.cache[i].inUse && dsnd.cache[i].sound == sound) {
            dsnd_ReleaseSlot(dsnd.cache[i]);
            break;
        }
    return 0;
}

DRIVER_EXPORT void ResetSoundBuffers(void)
{
    // The channels' duplicates go before the cached buffers they were made from.
    StopAllSounds();
    for (SoundCacheSlot& slot : dsnd.cache)
        if (slot.inUse)
            dsnd_ReleaseSlot(slot);
}

DRIVER_EXPORT int UpdateSounds(uint32_t, float maximum)
{
    if (dsnd.paused)
        return 1;
    // Kept for StartSound and AdjustSound too, which use the distance of the latest call.
    dsnd.maxDistance = maximum;
    for (int32_t i = 0; i < dsnd.channelCount; ++i) {
        SoundChannel& c = dsnd.channels[i];
        if (!c.inUse || !(c.flags & SOUND_PLAY_POSITIONED))
            continue;
        // Starts again from requestedVolume, so the falloff does not build up from call to call:
        // group volume 100 and request 64 give 6400 / 127 = 50 before distance.
        int32_t volume = dsnd_GroupVolume(c.flags) * c.requestedVolume / 127;
        Compute3DSound(c.position, volume, &c.volume, &c.pan);
        if (c.volume < 1)
            c.volume = 1;   // out of hearing, the sound keeps its channel
        ApplyVolumePan(&c);
    }
    return 0;
}

DRIVER_EXPORT void SetViewerPosition(float x, float y, float z, float a, float b, float c, float heading)
{
    DsndViewer v{x, y, z, {a, b, c}, heading};
    // The structure is seven floats, so a byte comparison is enough. Sounds follow the new
    // position at the next UpdateSounds.
    if (memcmp(&v, &dsnd.viewer, sizeof v) != 0)
        dsnd.viewer = v;
}
