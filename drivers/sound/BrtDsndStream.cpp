// BRTDSND's one audio stream: a producer's ring (SoundStreamBuffer) copied
// into a five-second looping sound buffer, stopped while starved and
// restarted once enough is written, with a clock that never runs backwards.
#include "drivers/sound/BrtDsnd.h"

#include "platform/OsClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kRingBlock = 4096;
constexpr int64_t kRoomMargin = 4096;   // kept clear ahead of the play position
constexpr int64_t kRingReserve = 1024;  // always left in the producer's ring

// Gives null both for a null stream and for one that isn't started, so callers need a single test
// for the two cases.
OsSoundBuffer dsnd_StreamBuffer(const SoundStreamBuffer* stream)
{
    return stream ? static_cast<OsSoundBuffer>(stream->driver1) : nullptr;
}
}  // namespace

DRIVER_EXPORT int StopStream(SoundStreamBuffer* stream);

// Sets up the ring, the sound buffer and the byte accounting, but plays nothing: the stream begins
// as starved, and ProcessStream starts playback once enough has been written. Returns 0 on success
// and 1 on refusal or failure.
DRIVER_EXPORT int StartStream(int32_t rate, int32_t channels, int32_t bits, SoundStreamBuffer* stream)
{
    // A non-null driver1 marks a running stream; starting over it would lose the ring and sound
    // buffer it still owns.
    if (!stream || !dsnd.open || stream->driver1)
        return 1;
    // The producer writes whole blocks at block positions: the ring must be made of them.
    if (stream->size == 0 || stream->size % kRingBlock != 0 || rate <= 0 || channels <= 0 || bits <= 0)
        return 1;
    OsWaveFormat format = OsSound_Format(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels),
                                         static_cast<uint16_t>(bits));
    if (!OsSound_FormatValid(&format))
        return 1;
    // The stream owns this ring until StopStream frees it.
    stream->pData = static_cast<uint8_t*>(malloc(stream->size));
    if (!stream->pData)
        return 1;
    SetPrimaryFormat(dsnd.settings[DSND_MOVIE_QUALITY]);
    memset(stream->pData, 0, stream->size);
    DsndStream& s = dsnd.stream;
    uint32_t bufferBytes = format.bytesPerSecond * 5000 / 1000;
    int32_t result = 0;
    OsSoundBuffer buffer = OsSound_CreateBuffer(&format, bufferBytes, &result);
    if (!buffer) {
        DriverErrorPrint("Error %08X while creating the sound buffer!", static_cast<unsigned>(result));
        // Nothing of the attempt is kept: the ring goes and the game format comes back.
        free(stream->pData);
        stream->pData = nullptr;
        SetPrimaryFormat(dsnd.settings[DSND_GAME_QUALITY]);
        return 1;
    }
    DSCHECK(OsSound_SetVolume(buffer, Dsnd_VolumeAttenuation(dsnd.streamVolume)));
    stream->driver2 = nullptr;
    stream->driver1 = buffer;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (DSCHECK(OsSound_Lock(buffer, 0, 0, &first, &firstBytes, &second, &secondBytes)) == 0) {
        // Silence depends on the sample size: 8-bit samples are unsigned with their midpoint at
        // 0x80, wider ones are signed around 0.
        memset(first, bits == 8 ? 0x80 : 0, firstBytes);
        DSCHECK(OsSound_Unlock(buffer, first, firstBytes, second, secondBytes));
    }
    // Clears the previous stream's counters, pause flag and largest reported time, so the clock
    // begins at 0 again.
    memset(&s, 0, sizeof s);
    s.samplesPerSecond = format.samplesPerSecond;
    s.bytesPerSecond = format.bytesPerSecond;
    // The size is read back from the buffer because wrap counting and write offsets must use its
    // real length, not the length asked for.
    s.bufferBytes = OsSound_GetSize(buffer);
    s.bitsPerSample = format.bitsPerSample;
    s.clockAtTime = OsClock_GetTime();
    s.starved = 1;
    // First start after one second of data: at 88,200 bytes per second, written must exceed
    // 88,200.
    s.restartPoint = uint64_t{s.bytesPerSecond} * 1000 / 1000;
    s.msPerByte = 1000.0 / s.bytesPerSecond;
    return 0;
}

// Turns the play position into milliseconds and, between position changes, adds the system time
// elapsed since the last one. It also keeps the wrap count and detects starvation, so it must run
// at least once per buffer length; a whole lap between calls would go uncounted.
DRIVER_EXPORT uint32_t GetStreamTime(SoundStreamBuffer* stream)
{
    OsSoundBuffer buffer = dsnd_StreamBuffer(stream);
    DsndStream& s = dsnd.stream;
    uint32_t play = 0;
    int32_t result = buffer ? OsSound_GetCurrentPosition(buffer, &play, nullptr) : OS_SOUND_ERR_INVALIDPARAM;
    if (result != 0) {
        DriverErrorPrint("Error %08x while getting the sound buffer's current position!",
                         static_cast<unsigned>(result));
        return 0;
    }
    if (play != s.lastPlay) {
        if (play < s.lastPlay)
            ++s.wraps;
        // With a 441,000-byte buffer, 2 wraps and play at 88,200, absolute is 970,200 bytes, which
        // is 11,000 ms at 88,200 bytes per second.
        uint64_t absolute = play + uint64_t{s.wraps} * s.bufferBytes;
        s.streamTime = static_cast<uint32_t>(static_cast<double>(absolute) * s.msPerByte);
        s.lastPlay = play;
        s.clockAtTime = OsClock_GetTime();
        // Stops while under half a second is left, before the looping buffer replays old data. At
        // 88,200 bytes per second, with absolute 100,000 and written 140,000, 144,100 exceeds
        // 140,000, so playback halts until written passes 144,100.
        if (!s.starved && absolute + s.bytesPerSecond / 2 > s.written) {
            DSCHECK(OsSound_Stop(buffer));
            s.starved = 1;
            s.restartPoint = absolute + s.bytesPerSecond / 2;
        }
    }
    uint32_t candidate = s.streamTime;
    if (!s.starved && !s.paused)
        candidate += OsClock_GetTime() - s.clockAtTime;
    // The interpolated time can run ahead of the next real position: after reporting 1030, a
    // computed 1020 still returns 1030.
    if (candidate > s.largest)
        s.largest = candidate;
    return s.largest;
}

// Moves what fits from the ring to the sound buffer, then restarts a starved stream. It keeps
// filling during a pause, but doesn't start playback then.
DRIVER_EXPORT void ProcessStream(SoundStreamBuffer* stream)
{
    OsSoundBuffer buffer = dsnd_StreamBuffer(stream);
    if (!buffer || !stream->pData || stream->size == 0)
        return;
    DsndStream& s = dsnd.stream;
    if (dsnd.streamVolumeChanged) {
        DSCHECK(OsSound_SetVolume(buffer, Dsnd_VolumeAttenuation(dsnd.streamVolume)));
        dsnd.streamVolumeChanged = 0;
    }
    // Called for its side effects: the room computed below relies on fresh wraps and lastPlay, and
    // the restart test on starved.
    GetStreamTime(stream);
    // Signed: a producer less than the reserve ahead has nothing to give.
    int64_t room = static_cast<int64_t>(uint64_t{s.wraps} * s.bufferBytes + s.lastPlay) -
                   static_cast<int64_t>(s.written) + s.bufferBytes - kRoomMargin;
    // The unsigned difference stays right when the in counter has wrapped past 32 bits and out has
    // not. With 4000 bytes pending, 2976 may be taken; with none the result is -1024 and nothing
    // is copied.
    int64_t available = static_cast<int64_t>(static_cast<uint32_t>(stream->in - stream->out)) - kRingReserve;
    available = std::min<int64_t>(available, stream->size);
    int64_t n = std::min(room, available);
    // Whole frames only, so that the stream never slips half a sample.
    const uint32_t align = std::max<uint32_t>(s.bytesPerSecond / std::max<uint32_t>(s.samplesPerSecond, 1), 1);
    // For 16-bit stereo align is 4, so 2979 becomes 2976.
    n -= n % align;
    if (n > 0) {
        void* region[2] = {nullptr, nullptr};
        uint32_t regionBytes[2] = {0, 0};
        // written counts bytes since the start, so its remainder is the offset where the next data
        // goes.
        uint32_t at = static_cast<uint32_t>(s.written % s.bufferBytes);
        int32_t result = OsSound_Lock(buffer, at, static_cast<uint32_t>(n), &region[0], &regionBytes[0], &region[1],
                                      &regionBytes[1]);
        if (result != 0) {
            DriverErrorPrint("Error %08X while locking the sound buffer!", static_cast<unsigned>(result));
        } else {
            uint64_t total = std::min<uint64_t>(static_cast<uint64_t>(n), uint64_t{regionBytes[0]} + regionBytes[1]);
            for (int r = 0; r < 2 && total > 0; ++r) {
                uint32_t filled = 0;
                while (filled < regionBytes[r] && total > 0) {
                    uint32_t ringAt = stream->out % stream->size;
                    // Each piece ends at the first of three limits: the bytes left to copy, the
                    // ring's end or the region's end. With a 65,536-byte ring, out at 65,000 and
                    // 2976 to copy, the pieces are 536 and then 2440 from the ring's start, if the
                    // region holds both.
                    uint32_t piece = static_cast<uint32_t>(
                        std::min<uint64_t>({total, uint64_t{stream->size - ringAt}, uint64_t{regionBytes[r] - filled}}));
                    FastCopy(static_cast<uint8_t*>(region[r]) + filled, stream->pData + ringAt, piece);
                    stream->out += piece;
                    filled += piece;
                    total -= piece;
                }
            }
            result = OsSound_Unlock(buffer, region[0], regionBytes[0], region[1], regionBytes[1]);
            if (result != 0)
                DriverErrorPrint("Error %08X while unlocking the sound buffer!", static_cast<unsigned>(result));
            s.written += uint64_t{regionBytes[0]} + regionBytes[1];
        }
    }
    if (s.starved && !s.paused && s.written > s.restartPoint) {
        DSCHECK(OsSound_Play(buffer, 1));
        // Playback resumes at the last counted position, so the wrap count and the clock stay in
        // step with it.
        DSCHECK(OsSound_SetCurrentPosition(buffer, s.lastPlay));
        s.starved = 0;
        // Without a new base, GetStreamTime would add the whole starved wait to the stream time.
        s.clockAtTime = OsClock_GetTime();
    }
}

// Harmless on a stream that isn't running. A failed stop is only reported; the buffer and ring are
// released regardless.
DRIVER_EXPORT int StopStream(SoundStreamBuffer* stream)
{
    OsSoundBuffer buffer = dsnd_StreamBuffer(stream);
    if (!buffer)
        return 0;
    int32_t result = OsSound_Stop(buffer);
    if (result != 0)
        DriverErrorPrint("Error %08X while stopping the sound buffer!", static_cast<unsigned>(result));
    OsSound_ReleaseBuffer(buffer);
    // Clearing driver1 makes the other calls treat the stream as stopped and lets StartStream
    // accept it again.
    stream->driver1 = nullptr;
    free(stream->pData);
    stream->pData = nullptr;
    SetPrimaryFormat(dsnd.settings[DSND_GAME_QUALITY]);
    return 0;
}

DRIVER_EXPORT int PauseStream(SoundStreamBuffer* stream)
{
    OsSoundBuffer buffer = dsnd_StreamBuffer(stream);
    if (!buffer)
        return 1;
    if (DSCHECK(OsSound_Stop(buffer)) != 0)
        return 1;
    // Set only after the stop succeeded. It freezes GetStreamTime's interpolation and keeps
    // ProcessStream from restarting the buffer.
    dsnd.stream.paused = 1;
    return 0;
}

DRIVER_EXPORT int ResumeStream(SoundStreamBuffer* stream)
{
    OsSoundBuffer buffer = dsnd_StreamBuffer(stream);
    if (!buffer)
        return 1;
    DsndStream& s = dsnd.stream;
    s.paused = 0;
    // Rebases the clock so that the paused interval isn't counted as played time.
    s.clockAtTime = OsClock_GetTime();
    // A starved stream waits for data; ProcessStream starts it.
    if (s.starved)
        return 0;
    if (DSCHECK(OsSound_Play(buffer, 1)) != 0)
        return 1;
    DSCHECK(OsSound_SetCurrentPosition(buffer, s.lastPlay));
    return 0;
}
