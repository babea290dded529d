// The driver contract: what the host (the game, the configuration program)
// and every driver library agree on. One header for both sides.
//
// A driver is a shared library in the drivers directory. The host recognises
// it by five identity strings read from the file without running it
// (OS_STRING ids 1000..1040), binds its exports by name (a missing name is
// simply 0), hands it the host services table _AppServices in Initialize and
// its kind's table in Startup.
//
// Every table here is made of pointer-sized slots (function pointers,
// handles, addresses, uintptr_t words); both sides copy sizeof(the table),
// never a byte count of their own.
//
// Calling order every driver relies on: load, Initialize, (Configure),
// Startup, the kind's calls, Pause / Resume in pairs, Shutdown, Terminate,
// unload. A library may be loaded, initialised and terminated several times
// in one run, and may see two Initialize calls when two records bind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "core/Services.h"      // MHANDLE
#include "platform/OsLibrary.h"  // OsLibrary, OsProc
#include "platform/OsWindow.h"   // OsWindow

// The host's 8-bit image header (devices/Graph.h) and its 256-entry palette
// of 0x00BBGGRR words (devices/DisplayPalette.h). The contract passes them by
// address only; BufferInfo below begins with the same four fields as Bitmap.
struct Bitmap;
struct Palette;

// ---- Identity strings --------------------------------------------------------

enum : uint32_t {
    DRIVER_STRING_SIGNATURE = 1000,     // DRIVER_SIGNATURE in every driver
    DRIVER_STRING_KIND = 1010,          // one of the DRIVER_KIND_* texts
    DRIVER_STRING_NAME = 1020,          // name shown to (and matched for) the user
    DRIVER_STRING_VERSION_TEXT = 1030,  // version text shown to the user
    DRIVER_STRING_VERSION = 1040,       // version as a short text
};
constexpr int DRIVER_STRING_COUNT = 5;
constexpr uint32_t DRIVER_STRING_IDS[DRIVER_STRING_COUNT] = {
    DRIVER_STRING_SIGNATURE, DRIVER_STRING_KIND, DRIVER_STRING_NAME,
    DRIVER_STRING_VERSION_TEXT, DRIVER_STRING_VERSION,
};

// Compared exactly (case and every character, the whole text).
inline constexpr char DRIVER_SIGNATURE[] = "BRT EXTENSION DRIVER";
inline constexpr char DRIVER_KIND_DISPLAY[] = "BRT DISPLAY DRIVER";
inline constexpr char DRIVER_KIND_SOUND[] = "BRT SOUND DRIVER";
inline constexpr char DRIVER_KIND_MUSIC[] = "BRT MUSIC DRIVER";
inline constexpr char DRIVER_KIND_MOVIE[] = "BRT MOVIE DRIVER";
inline constexpr char DRIVER_KIND_INPUT[] = "BRT INPUT DRIVER";
inline constexpr char DRIVER_KIND_NETWORK[] = "BRT NETWORK DRIVER";

// Library file names end in this (compared without regard to case).
inline constexpr char DRIVER_FILE_EXTENSION[] = "so";

// Marks a driver's exported entry: C name, visible outside the library (a
// driver is built with every other symbol hidden).
#define DRIVER_EXPORT extern "C" [[gnu::visibility("default")]]

// ---- Host services table ---------------------------------------------------------

// Key types of getKey / setKey.
enum : int32_t {
    APP_KEY_USER = 0,       // the current user's preferences
    APP_KEY_GAME = 1,       // the game-wide preferences
    APP_KEY_DEFAULT_USER = 2,  // the default user's preferences
};

// Bits of _AppServices::dwAppFlags.
enum : uintptr_t {
    APP_FLAG_EXCLUSIVE_DISPLAY = 1u << 0,  // in: the game's display is exclusive; out: this driver takes the screen
    APP_FLAG_HIDE_MP_OPTIONS = 1u << 1,    // as drivers leave it: hides some multiplayer options controls
    APP_FLAG_DRIVER_FLAG4 = 1u << 2,       // out: the host sets its driver flag 4 (never cleared)
};

// A dialog object of the host's dialog engine: opaque to drivers.
struct AppDialogTag;
typedef AppDialogTag* AppDialog;
// A dialog procedure of the host's dialog engine: (dialog, message, p1, p2); result ignored.
typedef uint32_t (*AppDialogProc)(AppDialog dialog, int32_t message, uintptr_t p1, uintptr_t p2);

// printf-style: formats and hands the line to the host's printer; returns 0 (stubs 1).
typedef int (*AppService_Print)(const char* format, ...);
// (type, section, value name, buffer, size) -> 0 when found and copied (terminated),
// non-zero otherwise with the buffer as it was (the caller keeps its default).
typedef int (*AppService_GetKey)(int32_t type, const char* section, const char* name, char* buffer, int32_t size);
// (type, section, value name, text) -> 0 when written.
typedef int (*AppService_SetKey)(int32_t type, const char* section, const char* name, const char* data);
// () -> 0: pauses (resumes) the host's clock, display and input drivers around a driver's own dialog.
typedef int (*AppService_System)(void);
// (procedure or 0, control table, picture name or 0, highlight picture name or 0) -> a new non-modal dialog.
typedef AppDialog (*AppService_CreateDialog)(AppDialogProc procedure, const void* controls, const char* picture,
                                             const char* highlightPicture);
// (dialog) -> non-zero while the dialog goes on: one dialog frame plus one service pass of the host.
typedef int (*AppService_ProcessDialog)(AppDialog dialog);
// (dialog) -> the dialog's result; frees the dialog.
typedef uint32_t (*AppService_CloseDialog)(AppDialog dialog);
// (dialog, control id, message, p1, p2) -> the control's answer, 0 when no control has the id.
// Answers may be addresses (a control's text or buffer), so the result is pointer-wide.
typedef uintptr_t (*AppService_SendMessage)(AppDialog dialog, int32_t controlId, int32_t message, uintptr_t p1,
                                            uintptr_t p2);

// The host keeps one table (appServices) for the whole run; each driver copies
// it whole (sizeof) into its own sharedAppServices in Initialize. Pointers in
// it stay owned by the host.
struct _AppServices {
    OsWindow dwAppWnd;              // the host's main window, refreshed before each Initialize
    uintptr_t dwAppFlags;           // APP_FLAG_*: in and out of Initialize
    AppService_Print errorPrint;    // error printer
    AppService_Print warningPrint;  // warning printer
    AppService_Print statusPrint;   // status printer
    AppService_GetKey getKey;       // reads a preference
    AppService_SetKey setKey;       // writes a preference
    AppService_System pauseSystem;  // host pause before a driver's own modal dialog
    AppService_System resumeSystem; // host resume after it
    void* dwAppInst;                // the host's module instance
    int32_t* lpMasterSoundVolume;   // the host's master volume word (0..127), owned by the host
    AppService_CreateDialog createDialog;
    AppService_ProcessDialog processDialog;
    AppService_CloseDialog closeDialog;
    AppService_SendMessage sendMessage;
    void* const* dwFonts;           // the host's five menu font handles (fl3x, mf3x, sf3, f24, info)
    const int32_t* iFontHeights;    // their five line heights, same order
};
// The slots by name, for the wiring check (core/HookTable.h).
#define APP_SERVICES_SLOTS(X) \
    X(dwAppWnd) X(dwAppFlags) X(errorPrint) X(warningPrint) X(statusPrint) X(getKey) X(setKey) X(pauseSystem) \
    X(resumeSystem) X(dwAppInst) X(lpMasterSoundVolume) X(createDialog) X(processDialog) X(closeDialog) \
    X(sendMessage) X(dwFonts) X(iFontHeights)
static_assert(sizeof(_AppServices) == 17 * sizeof(void*), "seventeen pointer-sized slots");

// ---- The ten common exports ----------------------------------------------------

extern "C" {
// (host table) -> 0 ok, non-zero failure. Copies the table (sizeof) into
// sharedAppServices, may set APP_FLAG_* bits in the host's dwAppFlags.
typedef int (*DriverInitializeFunc)(_AppServices* services);
typedef void (*DriverSetKeyPathFunc)(void);       // looked up, exported by no driver
typedef void (*DriverTerminateFunc)(void);        // last call before unloading
// (the kind's table or 0) -> 0 ok: acquires devices and starts work.
typedef int (*DriverStartupFunc)(void* table);
typedef void (*DriverShutdownFunc)(void);         // releases what Startup acquired
typedef int (*DriverPauseFunc)(void);             // -> 0 ok: the host pauses
typedef int (*DriverResumeFunc)(void);            // -> 0 ok: the host resumes
typedef int (*DriverSaveFunc)(void);              // placeholder; no driver saves state
typedef int (*DriverRestoreFunc)(void);           // as Save
// (parent window) -> result unused: the driver's own configuration dialog,
// run to its end between the host's pauseSystem and resumeSystem.
typedef int (*DriverConfigureFunc)(OsWindow parent);
}

constexpr int DRIVER_COMMON_EXPORT_COUNT = 10;
// In the order of the DriverRecord entries.
inline constexpr const char* DRIVER_COMMON_EXPORTS[DRIVER_COMMON_EXPORT_COUNT] = {
    "Initialize", "SetKeyPath", "Terminate", "Startup", "Shutdown",
    "Pause", "Resume", "Save", "Restore", "Configure",
};

// ---- The host's record of one driver library -------------------------------------

// One item of a driver list. A kind's record is a struct that begins with a
// DriverRecord and continues with its kind's export table (below); binding
// fills entry k of that table with the export named by the kind's list entry k.
struct DriverRecord {
    uint32_t dwPathOffset;          // offset of the library path in the string block (0)
    uint32_t dwSignatureOffset;     // offset of string 1000
    uint32_t dwKindOffset;          // offset of string 1010
    uint32_t dwNameOffset;          // offset of string 1020
    uint32_t dwVersionTextOffset;   // offset of string 1030
    uint32_t dwVersionOffset;       // offset of string 1040
    uint32_t dwRecordSize;          // bytes of the whole record (the list's item size): binding fills no slot past it
    MHANDLE hStrings;               // the six strings one after another, each terminated; owned by the record
    OsLibrary* hModule;             // the loaded library; 0 while not loaded
    DriverInitializeFunc Initialize;
    DriverSetKeyPathFunc SetKeyPath;
    DriverTerminateFunc Terminate;
    DriverStartupFunc Startup;
    DriverShutdownFunc Shutdown;
    DriverPauseFunc Pause;
    DriverResumeFunc Resume;
    DriverSaveFunc Save;
    DriverRestoreFunc Restore;
    DriverConfigureFunc Configure;
};
static_assert(sizeof(DriverRecord) % sizeof(void*) == 0, "kind entries follow at pointer alignment");

// ---- Display drivers --------------------------------------------------------

// Bits of DisplayModeInfo::flags.
enum : uint32_t {
    DISPLAYMODE_DOUBLE_HEIGHT = 1u << 0,  // the game's buffer is half as high as the screen mode
    DISPLAYMODE_DOUBLE_WIDTH = 1u << 1,   // half as wide
    DISPLAYMODE_PALETTISED = 8u,          // a listed mode of 8 bits with a palette
};

// A display mode. The host asks with width, height, 8 bits and flags 0 and
// leaves every other field 0.
struct DisplayModeInfo {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    uint32_t flags;                 // DISPLAYMODE_*
    const char* warning;            // text about the mode, 0 for none; owned by the driver
    uint32_t reserved[4];
};

// A locked display buffer. Its first four fields have the layout of a Bitmap,
// so the host may draw through it as one.
struct BufferInfo {
    uint8_t* bits;                  // first pixel; replaced by a marker at unlock
    int32_t width;                  // row pitch in pixels
    int32_t height;                 // rows
    int32_t bytesPerPixel;          // 1
    int32_t x;                      // visible rectangle: 0
    int32_t y;                      // 0
    int32_t visibleWidth;
    int32_t visibleHeight;
};
// What UnlockBuffer leaves in BufferInfo::bits: not an address anyone may use.
inline uint8_t* const DISPLAY_UNLOCKED_BITS = reinterpret_cast<uint8_t*>(~uintptr_t{0xF});

// A screen rectangle: left, top, right, bottom.
struct DriverRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

enum : int32_t {
    DISPLAY_BUFFER_BACK = 0,
    DISPLAY_BUFFER_FRONT = 1,
};

extern "C" {
typedef int (*DisplayGDIPauseFunc)(void);       // -> 0: lets the desktop draw over the game
typedef int (*DisplayGDIResumeFunc)(void);      // -> 0: takes drawing back
typedef OsWindow (*DisplayGetMainWindowFunc)(void);  // the window given to Initialize while it exists, else 0
typedef int (*DisplayAllocateFunc)(DisplayModeInfo* mode);  // -> 0: takes the display, sets the mode
typedef int (*DisplayFreeFunc)(void);           // -> 0: releases buffers and display
// (count out, modes out) -> 0 with the driver's array (owned by the driver), 1 when it has none.
typedef int (*DisplayGetDisplayModeListFunc)(int32_t* count, DisplayModeInfo** modes);
typedef int (*DisplaySetDisplayModeFunc)(DisplayModeInfo* mode);  // -> 0 ok
typedef int (*DisplayGetDisplayModeFunc)(DisplayModeInfo** mode); // -> 0; the driver's current record
// (DISPLAY_BUFFER_*, info out) -> 0 locked and filled; non-zero (info untouched) otherwise.
typedef int (*DisplayLockBufferFunc)(int32_t which, BufferInfo* info);
// (which, info) -> 0: unlocks; info->bits becomes DISPLAY_UNLOCKED_BITS.
typedef int (*DisplayUnlockBufferFunc)(int32_t which, BufferInfo* info);
typedef int (*DisplayDirtyRectFunc)(const DriverRect* rect);   // -> 0
typedef int (*DisplayPageFlipFunc)(void);                      // -> 0: shows the back buffer
// (colours, first, count) -> 0: sets entries first..first+count-1 of the shown palette.
typedef int (*DisplaySetPaletteRangeFunc)(const Palette* colours, int32_t first, int32_t count);
typedef int (*DisplayBlankBuffersFunc)(int32_t front, int32_t back);  // -> 0; 1 before Allocate
}

// Entries in the order of DISPLAY_DRIVER_EXPORTS.
struct DisplayDriverExports {
    DisplayGDIPauseFunc GDIPause;
    DisplayGDIResumeFunc GDIResume;
    DisplayGetMainWindowFunc GetMainWindow;
    DisplayAllocateFunc Allocate;
    DisplayFreeFunc Free;
    DisplayGetDisplayModeListFunc GetDisplayModeList;
    DisplaySetDisplayModeFunc SetDisplayMode;
    DisplayGetDisplayModeFunc GetDisplayMode;
    DisplayLockBufferFunc LockBuffer;
    DisplayUnlockBufferFunc UnlockBuffer;
    DisplayDirtyRectFunc DirtyRect;
    DisplayPageFlipFunc PageFlip;
    DisplaySetPaletteRangeFunc SetPaletteRange;
    DisplayBlankBuffersFunc BlankBuffers;
    OsProc SetPauseFunc;            // exported by no driver of ours
    OsProc RasterizerHook;          // exported by no driver of ours
};
inline constexpr const char* DISPLAY_DRIVER_EXPORTS[] = {
    "GDIPause", "GDIResume", "GetMainWindow", "Allocate", "Free", "GetDisplayModeList",
    "SetDisplayMode", "GetDisplayMode", "LockBuffer", "UnlockBuffer", "DirtyRect", "PageFlip",
    "SetPaletteRange", "BlankBuffers", "SetPauseFunc", "RasterizerHook", nullptr,
};
struct DisplayDriverRecord {
    DriverRecord common;
    DisplayDriverExports entry;
};
// Display drivers are started with no table: Startup(0).

// ---- Input drivers ----------------------------------------------------------

// The host's per-tick input record.
enum : uint16_t {
    CONTROLLER_CHANNEL_COUNT = 30,
    CONTROLLER_FLAG_ABSOLUTE = 2,   // the value is absolute (clear: relative)
    CONTROLLER_FLAG_ACTIVE = 8,     // the channel went active this tick
    CONTROLLER_FLAG_RELEASED = 0x10,// the channel was released this tick
};
struct ControllerChannel {
    int16_t value;
    uint16_t flags;
};
struct CONTROLLER_STATE {
    uint16_t channelCount;          // 30: a driver writes only channels below it
    uint16_t channelSize;           // 4
    uint32_t spare;
    ControllerChannel channel[CONTROLLER_CHANNEL_COUNT];
};

extern "C" {
// (state) -> 0 when the driver contributed, 1 when inactive; the host ignores the result.
typedef int (*InputGetControllerStateFunc)(CONTROLLER_STATE* state);
}

struct InputDriverExports {
    InputGetControllerStateFunc GetControllerState;
    InputGetControllerStateFunc GetControllerState2;  // the same export bound again
    OsProc IsForceDevice, ForcesOn, ForcesOff, GetForceState, GetForceStatus, GetForceError,
        JoltForce, ProgramForce, ClearProgramForce, VibrateX, ClearVibrateX, VibrateY, ClearVibrateY,
        SetBuffeting, ClearBuffeting, SetVectorForce, SetVectorForceXY, ClearVectorForce;
};
inline constexpr const char* INPUT_DRIVER_EXPORTS[] = {
    "GetControllerState", "GetControllerState", "IsForceDevice", "ForcesOn", "ForcesOff",
    "GetForceState", "GetForceStatus", "GetForceError", "JoltForce", "ProgramForce",
    "ClearProgramForce", "VibrateX", "ClearVibrateX", "VibrateY", "ClearVibrateY", "SetBuffeting",
    "ClearBuffeting", "SetVectorForce", "SetVectorForceXY", "ClearVectorForce", nullptr,
};
struct InputDriverRecord {
    DriverRecord common;
    InputDriverExports entry;
};
// Input drivers are started with no table: Startup(0).

// ---- Sound drivers ----------------------------------------------------------

// A locked sound: this header, then dataSize bytes of PCM.
struct WaveData {
    uint32_t dataSize;
    uint32_t channels;              // 1 or 2
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
inline const uint8_t* WaveData_Bytes(const WaveData* wave)
{
    return reinterpret_cast<const uint8_t*>(wave + 1);
}

// Bits of SoundStartParams::flags.
enum : uint32_t {
    SOUND_PLAY_LOOP = 1u << 0,
    SOUND_PLAY_HELD = 1u << 1,      // prepared but silent
    SOUND_PLAY_POSITIONED = 1u << 2,
    SOUND_GROUP_EFFECTS = 0x10000u,
    SOUND_GROUP_VOICE = 0x20000u,
    SOUND_GROUP_STREAM = 0x40000u,
};

// What StartSound and AdjustSound receive.
struct SoundStartParams {
    uintptr_t sound;                // the host's sound id: only compared and passed back
    uint32_t flags;                 // SOUND_PLAY_* | SOUND_GROUP_*
    int8_t volume;                  // 0..127
    int8_t pan;                     // -127..127
    int8_t priority;
    uint8_t pad;
    float frequency;                // factor: 1.0 plays at the wave's own rate
    float position[3];
    float velocity[3];
};

extern "C" {
typedef WaveData* (*SoundLockWaveFunc)(uintptr_t sound);     // the sound's wave, 0 when it cannot be had
typedef void (*SoundUnlockWaveFunc)(uintptr_t sound);        // releases what LockWave locked
typedef SoundStartParams* (*SoundGetInstanceParamsFunc)(int32_t instance);  // 0 when the slot is free
}

// The table given to a sound driver's Startup; owned by the host.
struct SoundHostCallbacks {
    SoundLockWaveFunc LockWave;
    SoundUnlockWaveFunc UnlockWave;
    SoundGetInstanceParamsFunc GetInstanceParams;
};

// The audio ring between a producer (the movie driver, which owns the record)
// and the sound driver's stream.
struct SoundStreamBuffer {
    uint8_t* pData;                 // ring memory: made by StartStream (or the producer), freed by StopStream
    uint32_t in;                    // bytes written so far (producer only)
    uint32_t out;                   // bytes consumed so far (consumer only)
    uint32_t size;                  // ring bytes, a multiple of 4096, set before StartStream
    void* driver1;                  // the consumer's stream buffer
    void* driver2;                  // reserved for the consumer: 0
};

extern "C" {
// (samples per second, channels, bits, stream) -> 0 ok, 1 failure.
typedef int (*SoundStartStreamFunc)(int32_t rate, int32_t channels, int32_t bits, SoundStreamBuffer* stream);
typedef int (*SoundStopStreamFunc)(SoundStreamBuffer* stream);      // -> 0
typedef int (*SoundPauseStreamFunc)(SoundStreamBuffer* stream);     // -> 0 ok
typedef int (*SoundResumeStreamFunc)(SoundStreamBuffer* stream);    // -> 0 ok
typedef void (*SoundProcessStreamFunc)(SoundStreamBuffer* stream);  // moves new audio to the device
typedef uint32_t (*SoundGetStreamTimeFunc)(SoundStreamBuffer* stream);  // stream clock in ms
// (group, parameter, count, values) -> 0 ok, 1 not handled.
typedef int (*SoundGroupParamFunc)(uint32_t group, int32_t parameter, int32_t count, float* values);
typedef void (*SoundSetViewerPositionFunc)(float x, float y, float z, float vx, float vy, float vz, float angle);
typedef int (*SoundStartSoundFunc)(int32_t instance, SoundStartParams* params);   // -> 0 started
typedef int (*SoundAdjustSoundFunc)(int32_t instance, SoundStartParams* params);  // -> 0, 1 no channel
typedef int (*SoundGetSoundStatusFunc)(int32_t instance);  // 0 not found, 1 playing, 2 held, 3 stopped
typedef int (*SoundGetSoundMessageFunc)(int32_t* type, int32_t* instance);  // -> 0 with a message, 1 empty
typedef int (*SoundSetMaxPlayBuffersFunc)(int32_t count);
typedef int (*SoundUnregisterSoundFunc)(uintptr_t sound);
typedef int (*SoundStopSoundFunc)(int32_t instance);       // -> 0, 1 not playing
typedef int (*SoundStopAllSoundsFunc)(void);
// (instance, parameter, count, values) -> 0 ok, 1 refused.
typedef int (*SoundParamFunc)(int32_t instance, int32_t parameter, int32_t count, float* values);
typedef int (*SoundUpdateSoundsFunc)(uint32_t now, float distanceLimit);
typedef int (*SoundGetVolumeFunc)(void);
typedef int (*SoundSetVolumeFunc)(int32_t volume);
}

struct SoundDriverExports {
    SoundGroupParamFunc GetGroupParam;
    SoundGroupParamFunc SetGroupParam;
    SoundSetViewerPositionFunc SetViewerPosition;
    SoundStartSoundFunc StartSound;
    SoundAdjustSoundFunc AdjustSound;
    SoundGetSoundStatusFunc GetSoundStatus;
    SoundGetSoundMessageFunc GetSoundMessage;
    SoundSetMaxPlayBuffersFunc SetMaxPlayBuffers;
    SoundUnregisterSoundFunc UnregisterSound;
    SoundStopSoundFunc StopSound;
    SoundStopAllSoundsFunc StopAllSounds;
    SoundParamFunc SetParam;
    SoundParamFunc GetParam;
    OsProc FadeParam;
    SoundUpdateSoundsFunc UpdateSounds;
    SoundStartStreamFunc StartStream;
    SoundStopStreamFunc StopStream;
    SoundPauseStreamFunc PauseStream;
    SoundResumeStreamFunc ResumeStream;
    SoundProcessStreamFunc ProcessStream;
    SoundGetStreamTimeFunc GetStreamTime;
    OsProc GetDeviceName;
    OsProc GetConfiguration;
    OsProc SetConfiguration;
    OsProc TestPlayback;
    SoundGetVolumeFunc GetEffectsVolume;
    SoundSetVolumeFunc SetEffectsVolume;
    SoundGetVolumeFunc GetStreamVolume;
    SoundSetVolumeFunc SetStreamVolume;
};
inline constexpr const char* SOUND_DRIVER_EXPORTS[] = {
    "GetGroupParam", "SetGroupParam", "SetViewerPosition", "StartSound", "AdjustSound",
    "GetSoundStatus", "GetSoundMessage", "SetMaxPlayBuffers", "UnregisterSound", "StopSound",
    "StopAllSounds", "SetParam", "GetParam", "FadeParam", "UpdateSounds", "StartStream",
    "StopStream", "PauseStream", "ResumeStream", "ProcessStream", "GetStreamTime",
    "GetDeviceName", "GetConfiguration", "SetConfiguration", "TestPlayback", "GetEffectsVolume",
    "SetEffectsVolume", "GetStreamVolume", "SetStreamVolume", nullptr,
};
struct SoundDriverRecord {
    DriverRecord common;
    SoundDriverExports entry;
};
// Sound drivers are started with a SoundHostCallbacks* (or 0: the driver's stubs).

// ---- Movie drivers ----------------------------------------------------------

// The table given to a movie driver's Startup (copied, sizeof). Slots 0..5
// are the sound driver's stream exports, all 0 for a silent movie; allocate
// and free are always set.
struct MovieHostServices {
    SoundStartStreamFunc startStream;
    SoundStopStreamFunc stopStream;
    SoundPauseStreamFunc pauseStream;
    SoundResumeStreamFunc resumeStream;
    SoundProcessStreamFunc processStream;
    SoundGetStreamTimeFunc getStreamTime;
    void* (*allocate)(size_t size);     // the driver's large buffers; 0 on failure
    void (*free)(void* block);
};
static_assert(sizeof(MovieHostServices) == 8 * sizeof(void*), "eight pointer-sized slots");

extern "C" {
// (memory budget, width, height) -> the streamer's buffer, 0 on failure.
typedef void* (*MovieAllocateFunc)(uint32_t budget, int32_t width, int32_t height);
typedef void (*MovieFreeFunc)(void);
typedef int (*MovieOpenFunc)(const char* path, uint32_t flags);   // -> 0 ok, 1 failure
typedef int (*MovieCloseFunc)(void);
typedef int (*MovieProcessFrameFunc)(int32_t* newFrame, int32_t* finished, int32_t* textId,
                                     int32_t* paletteChanged, Palette** palette);
typedef int (*MovieGetFrameBitmapFunc)(Bitmap* bitmap);       // the decoded frame, owned by the driver
typedef int (*MovieUpdateFrameFunc)(BufferInfo* target);      // copies the frame into target (or nothing for 0)
}

struct MovieDriverExports {
    MovieAllocateFunc Allocate;
    MovieFreeFunc Free;
    MovieOpenFunc Open;
    MovieCloseFunc Close;
    MovieProcessFrameFunc ProcessFrame;
    MovieGetFrameBitmapFunc GetFrameBitmap;
    MovieUpdateFrameFunc UpdateFrame;
};
inline constexpr const char* MOVIE_DRIVER_EXPORTS[] = {
    "Allocate", "Free", "Open", "Close", "ProcessFrame", "GetFrameBitmap", "UpdateFrame", nullptr,
};
struct MovieDriverRecord {
    DriverRecord common;
    MovieDriverExports entry;
};
// Movie drivers are started with a MovieHostServices*.

// ---- Music drivers ----------------------------------------------------------

// What MusicOpen is offered: a piece by name (and track) of a music type.
struct MusicPieceDesc {
    uint32_t reserved;              // 0
    uint32_t type;                  // 0 or 1; the music scripts use 0
    const char* name;               // up to 16 characters, owned by the caller
    uint32_t track;
};

enum : int32_t {
    MUSIC_PIECE_REFUSED = -1,       // MusicOpen: not a piece of this driver
    MUSIC_PARAM_VOLUME = 1,         // one float, 0..127
    MUSIC_MSG_FINISHED = 1,         // the piece played to its end
    MUSIC_MSG_STOPPED = 2,          // the piece was ended by the driver
    MUSIC_MSG_REPLAY = 4,           // the host should run its current command again
};

extern "C" {
// (piece) -> the driver's piece id (low 24 bits used), MUSIC_PIECE_REFUSED when it is not one of its own.
typedef int32_t (*MusicOpenFunc)(const MusicPieceDesc* piece);
typedef int (*MusicPieceFunc)(int32_t piece);                 // close, play, stop: 0 ok
typedef int (*MusicVoidFunc)(void);                           // pause, resume all: 0 ok
// (piece, parameter, count, values) -> 0 ok, 1 refused.
typedef int (*MusicParamFunc)(int32_t piece, int32_t parameter, int32_t count, float* values);
// (piece out, type out, value out) -> 0 with a message, 1 when none waits.
typedef int (*MusicGetMessageFunc)(int32_t* piece, int32_t* type, int32_t* value);
typedef int32_t (*MusicGetVolumeFunc)(void);                  // overall music volume 0..127
typedef int (*MusicSetVolumeFunc)(int32_t volume);            // -> 0
}

struct MusicDriverExports {
    MusicOpenFunc MusicOpen;
    MusicPieceFunc MusicClose;
    MusicVoidFunc MusicPause;
    MusicVoidFunc MusicResume;
    MusicPieceFunc MusicPlay;
    MusicPieceFunc MusicStop;
    MusicParamFunc MusicSetParam;
    MusicParamFunc MusicGetParam;
    MusicParamFunc MusicSetFadeParam;
    MusicGetMessageFunc MusicGetMessage;
    MusicGetVolumeFunc MusicGetVolume;
    MusicSetVolumeFunc MusicSetVolume;
};
inline constexpr const char* MUSIC_DRIVER_EXPORTS[] = {
    "MusicOpen", "MusicClose", "MusicPause", "MusicResume", "MusicPlay", "MusicStop",
    "MusicSetParam", "MusicGetParam", "MusicSetFadeParam", "MusicGetMessage", "MusicGetVolume",
    "MusicSetVolume", nullptr,
};
struct MusicDriverRecord {
    DriverRecord common;
    MusicDriverExports entry;
};
// Music drivers are started with the address of a zero word.

// ---- Network drivers --------------------------------------------------------

// Their entries' call forms belong to the network module; the contract fixes the names.
struct NetworkDriverExports {
    OsProc OpenSession, CloseSession, SendBuffer, GetBuffer, ListSessions, DeletePlayer,
        PostSessionDesc, GetSessionDesc, GetTransportName, SetTransportName, SetConnectAddress;
};
inline constexpr const char* NETWORK_DRIVER_EXPORTS[] = {
    "OpenSession", "CloseSession", "SendBuffer", "GetBuffer", "ListSessions", "DeletePlayer",
    "PostSessionDesc", "GetSessionDesc", "GetTransportName", "SetTransportName",
    "SetConnectAddress", nullptr,
};
struct NetworkDriverRecord {
    DriverRecord common;
    NetworkDriverExports entry;
};
// Network drivers are started with no table: Startup(0).

// ---- Layout checks ------------------------------------------------------------

// A kind's export table is an array of pointer-sized slots, one per name of
// its list, right behind the common record, so binding can fill slot k from name k.
template <typename KindRecord, typename Exports, size_t NameCount>
constexpr bool Driver_KindLayoutOk()
{
    return std::is_standard_layout_v<KindRecord> && offsetof(KindRecord, entry) == sizeof(DriverRecord) &&
           sizeof(Exports) == (NameCount - 1) * sizeof(void*);
}
static_assert(Driver_KindLayoutOk<DisplayDriverRecord, DisplayDriverExports, std::size(DISPLAY_DRIVER_EXPORTS)>());
static_assert(Driver_KindLayoutOk<InputDriverRecord, InputDriverExports, std::size(INPUT_DRIVER_EXPORTS)>());
static_assert(Driver_KindLayoutOk<SoundDriverRecord, SoundDriverExports, std::size(SOUND_DRIVER_EXPORTS)>());
static_assert(Driver_KindLayoutOk<MovieDriverRecord, MovieDriverExports, std::size(MOVIE_DRIVER_EXPORTS)>());
static_assert(Driver_KindLayoutOk<MusicDriverRecord, MusicDriverExports, std::size(MUSIC_DRIVER_EXPORTS)>());
static_assert(Driver_KindLayoutOk<NetworkDriverRecord, NetworkDriverExports, std::size(NETWORK_DRIVER_EXPORTS)>());
