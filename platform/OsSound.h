// Sound output: one device with a primary format and any number of sound
// buffers that a software mixer adds together.
//
// A sound buffer holds PCM samples (8-bit unsigned or 16-bit signed, mono or
// stereo) and plays them at its own frequency, volume and pan, once or
// looping. Duplicates share the sample bytes of their original (the bytes are
// freed with the last buffer that refers to them) and have their own cursor,
// volume, pan and frequency.
//
// Volume is an attenuation in hundredths of a decibel (OS_SOUND_VOLUME_MIN
// .. 0 = full); pan is in the same units, negative quietens the right
// channel, positive the left one (OS_SOUND_PAN_LEFT .. OS_SOUND_PAN_RIGHT).
//
// Output: with the SDL back end and an audio device, SDL's audio callback
// pulls the mix. Otherwise (headless, or no audio device) the mixer follows
// the platform clock (or the one given to OsSound_SetMixClock): every call
// into this layer first mixes the frames that
// are due since the device opened, so a test that steps the manual clock
// moves every play cursor exactly. The frames mixed by the clock are kept in
// a capture ring that OsSound_ReadCapture drains.
//
// Every function takes the device lock; any thread may call them. Results are
// OS_SOUND_OK or an OS_SOUND_ERR_* code.
#pragma once

#include <cstdint>

typedef struct OsSoundBufferTag* OsSoundBuffer;

enum : int32_t {
    OS_SOUND_OK = 0,
    OS_SOUND_ERR_ALLOCATED = -1001,       // the device is taken
    OS_SOUND_ERR_ALREADYINITIALIZED = -1002,
    OS_SOUND_ERR_BADFORMAT = -1003,       // format refused
    OS_SOUND_ERR_BUFFERLOST = -1004,
    OS_SOUND_ERR_CONTROLUNAVAIL = -1005,
    OS_SOUND_ERR_GENERIC = -1006,
    OS_SOUND_ERR_INVALIDCALL = -1007,     // not allowed in this state (the primary buffer's data, a lock overlap)
    OS_SOUND_ERR_INVALIDPARAM = -1008,    // a value out of range, a null buffer
    OS_SOUND_ERR_NOAGGREGATION = -1009,
    OS_SOUND_ERR_NODRIVER = -1010,        // no output device
    OS_SOUND_ERR_OTHERAPPHASPRIO = -1011,
    OS_SOUND_ERR_OUTOFMEMORY = -1012,
    OS_SOUND_ERR_PRIOLEVELNEEDED = -1013,
    OS_SOUND_ERR_UNINITIALIZED = -1014,   // the device is not open
    OS_SOUND_ERR_UNSUPPORTED = -1015,
};

enum : int32_t {
    OS_SOUND_VOLUME_MIN = -10000,   // silence
    OS_SOUND_VOLUME_MAX = 0,
    OS_SOUND_PAN_LEFT = -10000,     // right channel silent
    OS_SOUND_PAN_RIGHT = 10000,     // left channel silent
    OS_SOUND_FREQUENCY_MIN = 100,
    OS_SOUND_FREQUENCY_MAX = 200000,
};

// Bits of OsSound_GetStatus.
enum : uint32_t {
    OS_SOUND_STATUS_PLAYING = 1u << 0,
    OS_SOUND_STATUS_LOOPING = 1u << 1,
};

struct OsWaveFormat {
    uint16_t channels;          // 1 or 2
    uint16_t bitsPerSample;     // 8 or 16
    uint32_t samplesPerSecond;  // OS_SOUND_FREQUENCY_MIN..MAX
    uint16_t blockAlign;        // channels x bits / 8
    uint32_t bytesPerSecond;    // blockAlign x samplesPerSecond
};

// Fills a format record from rate, channels and bits.
OsWaveFormat OsSound_Format(uint32_t samplesPerSecond, uint16_t channels, uint16_t bitsPerSample);
// 1 when the record describes PCM this layer plays (the fields agree with each other).
int OsSound_FormatValid(const OsWaveFormat* format);

// ---- Device ------------------------------------------------------------------

// Opens the output for one more user (the sound and the music driver share
// it). The mix starts at 22050 Hz until OsSound_SetPrimaryFormat.
int OsSound_Open(void);
// The last user's close stops the output and releases every buffer still
// alive (their handles become invalid); each user releases its own before.
void OsSound_Close(void);
int OsSound_IsOpen(void);
// 1 when the mix reaches a real audio device, 0 when it follows the clock.
int OsSound_HasDevice(void);
// The mix's rate and layout: the output is always interleaved signed 16-bit
// stereo at the primary format's rate; channels and bits are kept and reported.
int OsSound_SetPrimaryFormat(const OsWaveFormat* format);
int OsSound_GetPrimaryFormat(OsWaveFormat* format);
// Tests: the highest primary rate the device accepts (0: any); a format above
// it is refused with OS_SOUND_ERR_BADFORMAT, as some hardware does.
void OsSound_SetMaxPrimaryRate(uint32_t samplesPerSecond);

// ---- Buffers -------------------------------------------------------------------

// A silent (zero-filled, 0x80 for 8-bit) stopped buffer of bytes (rounded down
// to whole blocks, at least one) or 0 with *result set.
OsSoundBuffer OsSound_CreateBuffer(const OsWaveFormat* format, uint32_t bytes, int32_t* result);
// A new buffer sharing the original's bytes, stopped at position 0, with the
// original's volume, pan and frequency; 0 with *result set.
OsSoundBuffer OsSound_DuplicateBuffer(OsSoundBuffer original, int32_t* result);
void OsSound_ReleaseBuffer(OsSoundBuffer buffer);     // 0 is allowed
uint32_t OsSound_GetSize(OsSoundBuffer buffer);       // bytes
int OsSound_GetFormat(OsSoundBuffer buffer, OsWaveFormat* format);

// Locks bytes (0: the whole buffer) from offset (taken modulo the size): the
// first region runs to the end of the buffer at most, the second (0 and 0
// when not needed) continues from the start. Unlock takes the same regions.
int OsSound_Lock(OsSoundBuffer buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                 void** second, uint32_t* secondBytes);
int OsSound_Unlock(OsSoundBuffer buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);

int OsSound_Play(OsSoundBuffer buffer, int loop);     // from the current position
int OsSound_Stop(OsSoundBuffer buffer);               // keeps the position
int OsSound_GetStatus(OsSoundBuffer buffer, uint32_t* status);
// Play cursor (the next byte to be heard) and write cursor (the first byte
// that may still be written safely, a few milliseconds ahead of it).
int OsSound_GetCurrentPosition(OsSoundBuffer buffer, uint32_t* play, uint32_t* write);
int OsSound_SetCurrentPosition(OsSoundBuffer buffer, uint32_t play);
int OsSound_SetVolume(OsSoundBuffer buffer, int32_t volume);
int OsSound_GetVolume(OsSoundBuffer buffer, int32_t* volume);
int OsSound_SetPan(OsSoundBuffer buffer, int32_t pan);
int OsSound_GetPan(OsSoundBuffer buffer, int32_t* pan);
int OsSound_SetFrequency(OsSoundBuffer buffer, uint32_t samplesPerSecond);
int OsSound_GetFrequency(OsSoundBuffer buffer, uint32_t* samplesPerSecond);

// ---- Mixing ----------------------------------------------------------------------

// Mixes the next frames of every playing buffer into out (interleaved 16-bit
// stereo at the primary rate) and moves their cursors. The SDL callback and
// the clock use it; a benchmark may call it on an open device.
void OsSound_Mix(int16_t* out, uint32_t frames);
// The clock-driven mix: mixes what is due now (also done by every other call).
void OsSound_Update(void);
// The time the clock-driven mix follows, in milliseconds (0: the platform
// clock). A run that steps its own game time hands its clock here, so that
// what plays by then depends on that time alone. What was due by the old
// clock is mixed first; the new one counts from its reading now.
void OsSound_SetMixClock(uint32_t (*clock)(void));
// Takes up to maxFrames stereo frames of the capture ring (oldest first);
// returns the number taken. The ring keeps the last 16 seconds.
uint32_t OsSound_ReadCapture(int16_t* out, uint32_t maxFrames);
// Drops what the capture ring holds.
void OsSound_ClearCapture(void);

// The gain factors (0..1) that volume and pan give the left and right channel.
void OsSound_Gains(int32_t volume, int32_t pan, float* left, float* right);
