// Sound buffers and the software mixer (see OsSound.h). The SDL output lives
// in OsSoundSdl.cpp; this unit knows nothing of SDL.
#include "platform/OsSound.h"

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsSoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

// Mixes PCM buffers into 16-bit stereo, pulled by an audio device or paced by a clock. OsSound_Mix
// sums the playing buffers through sound_MixBuffer, which also moves their cursors. Without a
// device, sound_CatchUp works out how many frames are due, mixes them and stores them in the
// capture ring. Calls that read a cursor or change how a buffer plays catch up first, so a change
// affects only later frames. The shared state is guarded by soundLock, and buffer handles are
// looked up in soundBuffers before they are used.
struct OsSoundBufferTag {
    std::shared_ptr<std::vector<uint8_t>> data;
    OsWaveFormat format;
    uint32_t frames;            // whole blocks in data
    // Frame 3.5 is stored as 3.5 x 65536 = 229376. It takes 64 bits because frame 65536 already
    // shifts past 32.
    uint64_t position;          // frames in 16.16 fixed point
    uint32_t frequency;
    int32_t volume;
    int32_t pan;
    // Derived from volume and pan; sound_ComputeGains must run after either changes, which spares
    // the mixer the powers.
    float gainLeft;
    float gainRight;
    bool playing;
    bool looping;
};

namespace {
constexpr uint32_t kFraction = 16;
constexpr uint32_t kCaptureSeconds = 16;
constexpr uint32_t kLeadMs = 10;            // write cursor lead over the play cursor

// Recursive because sound_CatchUp runs with the lock held and calls OsSound_Mix, which takes it
// again.
std::recursive_mutex soundLock;
bool soundOpen;
int soundUsers;                              // opens not yet closed
bool soundDevice;                            // SDL pulls the mix
OsWaveFormat primaryFormat;
uint32_t maxPrimaryRate;
// Holds the live buffers; membership is what makes a handle valid, and OsSound_Close deletes
// whatever is left in it.
std::unordered_set<OsSoundBufferTag*> soundBuffers;
// Accumulator reused between mixes; it grows to the largest request and does not shrink.
std::vector<float> mixScratch;

// Clock-driven mixing.
uint32_t (*mixClock)(void) = OsClock_GetTime; // the time the mix follows
uint32_t clockBase;                          // mixClock time of frame 0
uint64_t clockFrames;                        // frames mixed since clockBase
std::vector<int16_t> capture;                // ring of stereo frames
size_t captureRead;                          // frame index of the oldest frame kept
size_t captureCount;                         // frames kept

using Guard = std::lock_guard<std::recursive_mutex>;

void sound_ComputeGains(OsSoundBufferTag* b)
{
    OsSound_Gains(b->volume, b->pan, &b->gainLeft, &b->gainRight);
}

// Compares only the pointer value and never follows it, so a null or unknown handle can be tested.
bool sound_Valid(OsSoundBuffer buffer)
{
    return buffer && soundBuffers.count(buffer) != 0;
}

// At 22050 Hz this is 352800 frames.
uint32_t sound_CaptureFrames()
{
    return primaryFormat.samplesPerSecond * kCaptureSeconds;
}

void sound_CaptureAppend(const int16_t* frames, uint32_t count)
{
    size_t cap = sound_CaptureFrames();
    // The ring is allocated on the first append after a restart, and again if the rate has changed
    // its length.
    if (capture.size() != cap * 2) {
        capture.assign(cap * 2, 0);
        captureRead = 0;
        captureCount = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The next free slot, or the oldest frame once the ring is full. With cap 4, read 1 and
        // count 4 it is slot 1, which is overwritten before captureRead moves on to 2.
        size_t slot = (captureRead + captureCount) % cap;
        capture[slot * 2] = frames[i * 2];
        capture[slot * 2 + 1] = frames[i * 2 + 1];
        if (captureCount < cap)
            ++captureCount;
        else
            captureRead = (captureRead + 1) % cap;
    }
}

// Mixes what the clock says is due since the device opened.
void sound_CatchUp()
{
    // With a device the callback moves the cursors; mixing here as well would advance them twice.
    if (!soundOpen || soundDevice)
        return;
    uint32_t now = mixClock();
    // The unsigned difference survives the clock wrapping at 32 bits: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    int32_t elapsed = static_cast<int32_t>(now - clockBase);
    if (elapsed < 0) {          // the clock was set back: start counting afresh
        clockBase = now;
        clockFrames = 0;
        return;
    }
    // Counted from clockBase rather than from the last call, so rounding does not add up: at 22050
    // Hz, 10 ms gives 220 frames and 20 ms gives 441.
    uint64_t due = static_cast<uint64_t>(elapsed) * primaryFormat.samplesPerSecond / 1000;
    if (due <= clockFrames)
        return;
    uint64_t missing = due - clockFrames;
    // A jump of more than a minute is not mixed sample by sample.
    const uint64_t limit = uint64_t{primaryFormat.samplesPerSecond} * 60;
    // The excess is booked as already mixed and moves no cursor: after a 90 second gap, 30 seconds
    // are skipped and 60 are mixed.
    if (missing > limit) {
        clockFrames += missing - limit;
        missing = limit;
    }
    int16_t block[2 * 1024];
    while (missing > 0) {
        // Mixed in pieces that fit the stack block; clockFrames grows with each piece so that it
        // matches what was appended.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(missing, 1024));
        OsSound_Mix(block, n);
        sound_CaptureAppend(block, n);
        missing -= n;
        clockFrames += n;
    }
}

// Makes now frame 0 and drops the captured frames, as they belong to the old count.
void sound_RestartClock()
{
    clockBase = mixClock();
    clockFrames = 0;
    capture.clear();
    captureRead = 0;
    captureCount = 0;
}

inline float sound_Sample(const uint8_t* p, uint16_t bits)
{
    // Unsigned bytes centre on 128 and are scaled to the 16-bit range: 0 gives -32768 and 255
    // gives 32512.
    if (bits == 8)
        return static_cast<float>(static_cast<int>(p[0]) - 128) * 256.0f;
    // Built byte by byte, low byte first, so neither the host's byte order nor its alignment
    // matters.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
}

// Adds one buffer's next frames into acc (stereo floats).
void sound_MixBuffer(OsSoundBufferTag* b, float* acc, uint32_t frames)
{
    const uint8_t* data = b->data->data();
    const uint16_t align = b->format.blockAlign;
    const uint16_t bits = b->format.bitsPerSample;
    const bool stereo = b->format.channels == 2;
    // Byte offset of the right sample within a frame: 1 for 8-bit stereo, 2 for 16-bit.
    const uint16_t second = stereo ? static_cast<uint16_t>(bits / 8) : 0;
    const uint64_t end = static_cast<uint64_t>(b->frames) << kFraction;
    // Source frames per output frame in 16.16. A 44100 Hz buffer in a 22050 Hz mix steps 131072,
    // skipping every other frame; an 11025 Hz one steps 32768, playing each frame twice.
    const uint64_t step =
        (static_cast<uint64_t>(b->frequency) << kFraction) / std::max<uint32_t>(primaryFormat.samplesPerSecond, 1);
    const float gl = b->gainLeft;
    const float gr = b->gainRight;
    uint64_t pos = b->position;
    for (uint32_t i = 0; i < frames; ++i) {
        if (pos >= end) {
            // An empty buffer stops even when looping, which also keeps the modulo below from
            // dividing by zero.
            if (!b->looping || end == 0) {
                b->playing = false;
                pos = 0;
                break;
            }
            // The modulo keeps the overshoot, fraction included, so a loop stays in time: position
            // 100.5 in a 100 frame buffer becomes 0.5. It also copes with a step longer than the
            // whole buffer.
            pos %= end;
        }
        // The fraction is dropped, so the sample is taken from the frame at or before the
        // position, without interpolation.
        const uint8_t* p = data + static_cast<size_t>(pos >> kFraction) * align;
        float l = sound_Sample(p, bits);
        float r = stereo ? sound_Sample(p + second, bits) : l;
        acc[i * 2] += l * gl;
        acc[i * 2 + 1] += r * gr;
        pos += step;
    }
    // Repeats the end check for a sound that runs out exactly with this block. It is then reported
    // as stopped at once, and the stored position stays below the end.
    if (b->playing && pos >= end) {
        if (b->looping && end != 0) {
            pos %= end;
        } else {
            b->playing = false;
            pos = 0;
        }
    }
    b->position = pos;
}
}  // namespace

// ---- Formats -------------------------------------------------------------------------

OsWaveFormat OsSound_Format(uint32_t samplesPerSecond, uint16_t channels, uint16_t bitsPerSample)
{
    OsWaveFormat f{};
    f.channels = channels;
    f.bitsPerSample = bitsPerSample;
    f.samplesPerSecond = samplesPerSecond;
    // For 16-bit stereo this is 4, which at 22050 Hz makes 88200 bytes per second.
    f.blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    f.bytesPerSecond = f.blockAlign * samplesPerSecond;
    return f;
}

// Null is refused here, so callers may pass on an unchecked pointer. The derived fields must match
// exactly, because the mixer and the size calculations rely on blockAlign.
int OsSound_FormatValid(const OsWaveFormat* f)
{
    if (!f || (f->channels != 1 && f->channels != 2) || (f->bitsPerSample != 8 && f->bitsPerSample != 16))
        return 0;
    if (f->samplesPerSecond < OS_SOUND_FREQUENCY_MIN || f->samplesPerSecond > OS_SOUND_FREQUENCY_MAX)
        return 0;
    if (f->blockAlign != f->channels * (f->bitsPerSample / 8))
        return 0;
    return f->bytesPerSecond == f->blockAlign * f->samplesPerSecond ? 1 : 0;
}

void OsSound_Gains(int32_t volume, int32_t pan, float* left, float* right)
{
    volume = std::clamp<int32_t>(volume, OS_SOUND_VOLUME_MIN, OS_SOUND_VOLUME_MAX);
    pan = std::clamp<int32_t>(pan, OS_SOUND_PAN_LEFT, OS_SOUND_PAN_RIGHT);
    auto gain = [](int32_t hundredths) {
        // A factor of ten per 2000 units: -2000 gives 0.1. The minimum is cut to exactly 0 instead
        // of the small remainder the formula would leave.
        return hundredths <= OS_SOUND_VOLUME_MIN ? 0.0f : static_cast<float>(std::pow(10.0, hundredths / 2000.0));
    };
    // Pan only weakens the opposite channel: volume 0 with pan 2000 gives left 0.1 and right 1.0.
    float g = gain(volume);
    *left = g * (pan > 0 ? gain(-pan) : 1.0f);
    *right = g * (pan < 0 ? gain(pan) : 1.0f);
}

// ---- Device --------------------------------------------------------------------------

int OsSound_Open(void)
{
    {
        Guard guard(soundLock);
        // Later users join the open device and keep its current format, clock and buffers.
        if (soundOpen) {
            ++soundUsers;
            return OS_SOUND_OK;
        }
        soundUsers = 1;
        primaryFormat = OsSound_Format(22050, 2, 16);
        soundOpen = true;
        soundDevice = false;
        sound_RestartClock();
    }
    // The real device only under the SDL back end; its callback takes the lock itself.
    if (OsBackend_Kind() == OS_BACKEND_SDL && OsSoundOutput_Open(primaryFormat.samplesPerSecond) == 0) {
        // Set only once the output has opened; if that fails, the mix stays on the clock and the
        // open still succeeds.
        Guard guard(soundLock);
        soundDevice = true;
    }
    return OS_SOUND_OK;
}

void OsSound_Close(void)
{
    bool device;
    {
        Guard guard(soundLock);
        // The count is lowered only while open, so a surplus close changes nothing.
        if (!soundOpen || --soundUsers > 0)
            return;
        // Copied so that the output can be closed with the lock released, as its callback needs
        // the lock.
        device = soundDevice;
    }
    if (device)
        OsSoundOutput_Close();
    Guard guard(soundLock);
    for (OsSoundBufferTag* b : soundBuffers)
        delete b;
    soundBuffers.clear();
    soundOpen = false;
    soundDevice = false;
    capture.clear();
    capture.shrink_to_fit();
    captureRead = captureCount = 0;
}

int OsSound_IsOpen(void)
{
    Guard guard(soundLock);
    return soundOpen ? 1 : 0;
}

int OsSound_HasDevice(void)
{
    Guard guard(soundLock);
    return soundDevice ? 1 : 0;
}

void OsSound_SetMaxPrimaryRate(uint32_t samplesPerSecond)
{
    Guard guard(soundLock);
    // Checked by later OsSound_SetPrimaryFormat calls; the format in use is not touched.
    maxPrimaryRate = samplesPerSecond;
}

int OsSound_SetPrimaryFormat(const OsWaveFormat* format)
{
    bool reopen = false;
    {
        Guard guard(soundLock);
        if (!soundOpen)
            return OS_SOUND_ERR_UNINITIALIZED;
        if (!OsSound_FormatValid(format))
            return OS_SOUND_ERR_INVALIDPARAM;
        if (maxPrimaryRate && format->samplesPerSecond > maxPrimaryRate)
            return OS_SOUND_ERR_BADFORMAT;
        // Frames due so far are mixed at the old rate, before the new one changes the step.
        sound_CatchUp();
        reopen = soundDevice && format->samplesPerSecond != primaryFormat.samplesPerSecond;
        if (!reopen) {
            // clockFrames counts frames of the old rate, so a new rate needs a fresh count. With
            // the same rate, clock and capture carry on.
            if (format->samplesPerSecond != primaryFormat.samplesPerSecond) {
                primaryFormat = *format;
                sound_RestartClock();
            }
            primaryFormat = *format;
            return OS_SOUND_OK;
        }
    }
    // A new rate on the real device: reopen it outside the lock (its callback takes the lock).
    OsSoundOutput_Close();
    Guard guard(soundLock);
    primaryFormat = *format;
    // If the device does not come back, the mix falls back to the clock, which is restarted so
    // that the time spent on the device is not treated as due.
    soundDevice = OsSoundOutput_Open(format->samplesPerSecond) == 0;
    if (!soundDevice)
        sound_RestartClock();
    return OS_SOUND_OK;
}

int OsSound_GetPrimaryFormat(OsWaveFormat* format)
{
    Guard guard(soundLock);
    if (!soundOpen)
        return OS_SOUND_ERR_UNINITIALIZED;
    if (!format)
        return OS_SOUND_ERR_INVALIDPARAM;
    *format = primaryFormat;
    return OS_SOUND_OK;
}

// ---- Buffers -------------------------------------------------------------------------

OsSoundBuffer OsSound_CreateBuffer(const OsWaveFormat* format, uint32_t bytes, int32_t* result)
{
    int32_t dummy;
    // Lets the code below store a result whether or not the caller asked for one.
    int32_t& r = result ? *result : dummy;
    Guard guard(soundLock);
    if (!soundOpen) {
        r = OS_SOUND_ERR_UNINITIALIZED;
        return nullptr;
    }
    if (!OsSound_FormatValid(format)) {
        r = OS_SOUND_ERR_BADFORMAT;
        return nullptr;
    }
    // Rounds down to whole frames: 10 bytes of 16-bit stereo make 2 frames, and 3 bytes make none
    // and are refused. The upper limit is 256 MiB.
    uint32_t frames = bytes / format->blockAlign;
    if (frames == 0 || bytes > (256u << 20)) {
        r = OS_SOUND_ERR_INVALIDPARAM;
        return nullptr;
    }
    // The zeroed record means full volume, centred pan, stopped, at position 0.
    auto* b = new (std::nothrow) OsSoundBufferTag{};
    if (!b) {
        r = OS_SOUND_ERR_OUTOFMEMORY;
        return nullptr;
    }
    try {
        b->data = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(frames) * format->blockAlign,
                                                         format->bitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        delete b;
        r = OS_SOUND_ERR_OUTOFMEMORY;
        return nullptr;
    }
    b->format = *format;
    b->frames = frames;
    b->frequency = format->samplesPerSecond;
    sound_ComputeGains(b);
    soundBuffers.insert(b);
    r = OS_SOUND_OK;
    return b;
}

OsSoundBuffer OsSound_DuplicateBuffer(OsSoundBuffer original, int32_t* result)
{
    int32_t dummy;
    int32_t& r = result ? *result : dummy;
    Guard guard(soundLock);
    if (!sound_Valid(original)) {
        r = OS_SOUND_ERR_INVALIDPARAM;
        return nullptr;
    }
    // Copies the record but only the pointer to the samples, so data written through one buffer is
    // heard in both.
    auto* b = new (std::nothrow) OsSoundBufferTag(*original);
    if (!b) {
        r = OS_SOUND_ERR_OUTOFMEMORY;
        return nullptr;
    }
    b->position = 0;
    b->playing = false;
    b->looping = false;
    soundBuffers.insert(b);
    r = OS_SOUND_OK;
    return b;
}

void OsSound_ReleaseBuffer(OsSoundBuffer buffer)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return;
    // The buffer still adds its part to the frames due up to now before it goes.
    sound_CatchUp();
    soundBuffers.erase(buffer);
    delete buffer;
}

uint32_t OsSound_GetSize(OsSoundBuffer buffer)
{
    Guard guard(soundLock);
    return sound_Valid(buffer) ? buffer->frames * buffer->format.blockAlign : 0;
}

int OsSound_GetFormat(OsSoundBuffer buffer, OsWaveFormat* format)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !format)
        return OS_SOUND_ERR_INVALIDPARAM;
    *format = buffer->format;
    return OS_SOUND_OK;
}

int OsSound_Lock(OsSoundBuffer buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                 void** second, uint32_t* secondBytes)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !first || !firstBytes)
        return OS_SOUND_ERR_INVALIDPARAM;
    // Frames already due are mixed from the old samples before the caller overwrites them.
    sound_CatchUp();
    uint32_t size = buffer->frames * buffer->format.blockAlign;
    if (bytes == 0)
        bytes = size;
    if (bytes > size)
        return OS_SOUND_ERR_INVALIDPARAM;
    offset %= size;
    uint8_t* data = buffer->data->data();
    // With size 1000, offset 900 and 300 bytes wanted, the first region gets 100 bytes and the
    // second 200 from the start.
    uint32_t head = std::min(bytes, size - offset);
    *first = data + offset;
    *firstBytes = head;
    if (second)
        *second = bytes > head ? data : nullptr;
    if (secondBytes)
        *secondBytes = bytes > head ? bytes - head : 0;
    // A wrapped range needs both second outputs; without them the lock is refused and the first
    // region is taken back.
    if (bytes > head && (!second || !secondBytes)) {
        *first = nullptr;
        *firstBytes = 0;
        return OS_SOUND_ERR_INVALIDPARAM;
    }
    return OS_SOUND_OK;
}

// Writes went straight into the samples, so nothing is copied back; this only checks that the
// regions lie inside the buffer.
int OsSound_Unlock(OsSoundBuffer buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return OS_SOUND_ERR_INVALIDPARAM;
    const uint8_t* begin = buffer->data->data();
    const uint8_t* end = begin + buffer->data->size();
    auto inside = [&](void* p, uint32_t n) {
        auto* q = static_cast<const uint8_t*>(p);
        // An empty region passes with any pointer, which covers the null second region of a lock
        // that did not wrap. The length is compared with the space left, so no pointer past the
        // end is formed.
        return n == 0 || (q >= begin && q <= end && n <= static_cast<size_t>(end - q));
    };
    return inside(first, firstBytes) && inside(second, secondBytes) ? OS_SOUND_OK : OS_SOUND_ERR_INVALIDPARAM;
}

int OsSound_Play(OsSoundBuffer buffer, int loop)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    // The position is left alone, so playing a buffer that already plays only updates its looping.
    buffer->playing = true;
    buffer->looping = loop != 0;
    return OS_SOUND_OK;
}

int OsSound_Stop(OsSoundBuffer buffer)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    buffer->playing = false;
    return OS_SOUND_OK;
}

int OsSound_GetStatus(OsSoundBuffer buffer, uint32_t* status)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !status)
        return OS_SOUND_ERR_INVALIDPARAM;
    // Lets a one-shot sound that has run out by now show as stopped.
    sound_CatchUp();
    *status = (buffer->playing ? uint32_t{OS_SOUND_STATUS_PLAYING} : 0u) |
              (buffer->playing && buffer->looping ? uint32_t{OS_SOUND_STATUS_LOOPING} : 0u);
    return OS_SOUND_OK;
}

int OsSound_GetCurrentPosition(OsSoundBuffer buffer, uint32_t* play, uint32_t* write)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    uint32_t size = buffer->frames * buffer->format.blockAlign;
    uint32_t frame = static_cast<uint32_t>(buffer->position >> kFraction) % buffer->frames;
    uint32_t p = frame * buffer->format.blockAlign;
    if (play)
        *play = p;
    if (write) {
        // 10 ms of 22050 Hz 16-bit stereo is 882 bytes, cut to 880 to stay on a frame boundary. A
        // stopped buffer has no lead, so both cursors agree.
        uint32_t lead = buffer->playing ? buffer->format.bytesPerSecond * kLeadMs / 1000 : 0;
        lead -= lead % buffer->format.blockAlign;
        *write = static_cast<uint32_t>((uint64_t{p} + lead) % size);
    }
    return OS_SOUND_OK;
}

int OsSound_SetCurrentPosition(OsSoundBuffer buffer, uint32_t play)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer))
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    // Rounds down to a whole frame: byte 10 with 4-byte frames becomes frame 2. The fraction of
    // the old position is dropped.
    uint32_t frame = play / buffer->format.blockAlign;
    if (frame >= buffer->frames)
        return OS_SOUND_ERR_INVALIDPARAM;
    buffer->position = static_cast<uint64_t>(frame) << kFraction;
    return OS_SOUND_OK;
}

int OsSound_SetVolume(OsSoundBuffer buffer, int32_t volume)
{
    Guard guard(soundLock);
    // Values out of range are refused here, not clamped as in OsSound_Gains.
    if (!sound_Valid(buffer) || volume < OS_SOUND_VOLUME_MIN || volume > OS_SOUND_VOLUME_MAX)
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    buffer->volume = volume;
    sound_ComputeGains(buffer);
    return OS_SOUND_OK;
}

int OsSound_GetVolume(OsSoundBuffer buffer, int32_t* volume)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !volume)
        return OS_SOUND_ERR_INVALIDPARAM;
    *volume = buffer->volume;
    return OS_SOUND_OK;
}

int OsSound_SetPan(OsSoundBuffer buffer, int32_t pan)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || pan < OS_SOUND_PAN_LEFT || pan > OS_SOUND_PAN_RIGHT)
        return OS_SOUND_ERR_INVALIDPARAM;
    // What is due so far keeps the old pan.
    sound_CatchUp();
    buffer->pan = pan;
    sound_ComputeGains(buffer);
    return OS_SOUND_OK;
}

int OsSound_GetPan(OsSoundBuffer buffer, int32_t* pan)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !pan)
        return OS_SOUND_ERR_INVALIDPARAM;
    *pan = buffer->pan;
    return OS_SOUND_OK;
}

int OsSound_SetFrequency(OsSoundBuffer buffer, uint32_t samplesPerSecond)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || samplesPerSecond < OS_SOUND_FREQUENCY_MIN ||
        samplesPerSecond > OS_SOUND_FREQUENCY_MAX)
        return OS_SOUND_ERR_INVALIDPARAM;
    sound_CatchUp();
    // The mixer derives its step from this on each pass, so nothing else needs refreshing; the
    // format's own rate stays as it was.
    buffer->frequency = samplesPerSecond;
    return OS_SOUND_OK;
}

int OsSound_GetFrequency(OsSoundBuffer buffer, uint32_t* samplesPerSecond)
{
    Guard guard(soundLock);
    if (!sound_Valid(buffer) || !samplesPerSecond)
        return OS_SOUND_ERR_INVALIDPARAM;
    *samplesPerSecond = buffer->frequency;
    return OS_SOUND_OK;
}

// ---- Mixing ----------------------------------------------------------------------------

void OsSound_Mix(int16_t* out, uint32_t frames)
{
    Guard guard(soundLock);
    if (mixScratch.size() < static_cast<size_t>(frames) * 2)
        mixScratch.resize(static_cast<size_t>(frames) * 2);
    float* acc = mixScratch.data();
    std::fill(acc, acc + static_cast<size_t>(frames) * 2, 0.0f);
    // With the output closed the block is still written, as silence.
    if (soundOpen) {
        for (OsSoundBufferTag* b : soundBuffers)
            if (b->playing)
                sound_MixBuffer(b, acc, frames);
    }
    for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
        // Clipping waits until all buffers are added, so loud parts may cancel: 30000 + 10000 -
        // 15000 comes out as 25000.
        float v = std::clamp(acc[i], -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrintf(v));
    }
}

void OsSound_Update(void)
{
    Guard guard(soundLock);
    sound_CatchUp();
}

void OsSound_SetMixClock(uint32_t (*clock)(void))
{
    Guard guard(soundLock);
    // Must come before the switch, while clockBase still belongs to the old clock. Unlike
    // sound_RestartClock, captured frames are kept.
    sound_CatchUp();
    mixClock = clock ? clock : OsClock_GetTime;
    clockBase = mixClock();
    clockFrames = 0;
}

uint32_t OsSound_ReadCapture(int16_t* out, uint32_t maxFrames)
{
    Guard guard(soundLock);
    sound_CatchUp();
    // This is 0 while the ring is unallocated; captureCount is then 0 too, so neither modulo below
    // is reached.
    size_t cap = capture.size() / 2;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(maxFrames, captureCount));
    for (uint32_t i = 0; i < n; ++i) {
        size_t slot = (captureRead + i) % cap;
        out[i * 2] = capture[slot * 2];
        out[i * 2 + 1] = capture[slot * 2 + 1];
    }
    if (n) {
        captureRead = (captureRead + n) % cap;
        captureCount -= n;
    }
    return n;
}

void OsSound_ClearCapture(void)
{
    Guard guard(soundLock);
    // Frames due by now are mixed first and dropped with the rest, so the next read returns only
    // later sound.
    sound_CatchUp();
    captureRead = 0;
    captureCount = 0;
}
