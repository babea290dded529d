// What the interface needs of the program around it: the screen, the pointer,
// the message pump and the main loop's service pass, the preference store and
// a few shell values. Each slot starts with a default that works on the device
// layer alone (devices/ and platform/); the program's spine replaces the slots
// it owns at start-up, and tests replace the screen with a bitmap of their own.
// A slot is never 0 after IFace_ResetHost; a spine that clears one must put
// IFace_ResetHost's default back.
#pragma once

#include <cstdint>

#include "devices/Graph.h"

struct DigiSound;

struct IFaceHost {
    // Locks the display's back buffer into screen (the first four fields of the
    // locked buffer); 0 ok, non-zero when nothing can be drawn.
    int (*lockScreen)(Bitmap* screen);
    void (*unlockScreen)(Bitmap* screen);
    void (*pageFlip)(void);                       // shows the back buffer
    void (*blankBuffers)(int front, int back);    // clears the chosen buffers to black
    // The screen size the pointer is clamped to and pictures are scaled to.
    void (*getScreenSize)(int32_t* width, int32_t* height);
    // Pointer position in screen pixels and buttons (1 left, 2 middle, 4 right).
    void (*getMouse)(int* x, int* y, int* buttons);
    int (*isExclusiveDisplay)(void);              // non-zero: the game draws its own pointer
    void (*processMessages)(void);                // one pass of the window message pump
    void (*serviceFrame)(void);                   // one service pass of the main loop (modal loops)
    int (*quitRequested)(void);                   // non-zero once the program was asked to quit
    void (*updateSounds)(uint32_t now);           // once per pass of a modal loop
    // Sounds of the click pair: registered as 'WAVD' with the priority, 0 when
    // it cannot be had; unregister takes what register gave.
    DigiSound* (*registerSound)(const char* name, int32_t priority);
    void (*unregisterSound)(DigiSound* sound);
    // A click: the sound played with no actor, priority 64, volume 127, local only.
    void (*playSound)(DigiSound* sound);
    void (*pauseInput)(void);                     // nestable pause of the input drivers
    void (*resumeInput)(void);
    // User preferences of the current user; section 0 = the game-wide values.
    // get: 0 when found and copied (the buffer is left alone otherwise).
    // Default: the drivers' preference store (Drivers_ServiceGetKey/SetKey).
    int (*getPreference)(const char* section, const char* name, char* buffer, int32_t size);
    int (*setPreference)(const char* section, const char* name, const char* text);
    int32_t (*getMasterVolume)(void);             // 0..127
    int32_t (*getCharacter)(void);                // the current character number (the shell's)
    void (*setMultiplayerOption1)(int on);        // bit 0 of the shell's multiplayer settings word
    // Clears the message area of the game screen (the status display's border
    // over `area`, knowing the 3D view rectangle `view`, which may be 0).
    void (*drawBorder)(Bitmap* target, const ClipRect* area, const ClipRect* view);
    // A line of the developer's trace (what the summary showed). Default: nothing.
    int (*trace)(const char* format, ...);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define IFACE_HOST_SLOTS(X) \
    X(lockScreen) X(unlockScreen) X(pageFlip) X(blankBuffers) X(getScreenSize) X(getMouse) X(isExclusiveDisplay) \
    X(processMessages) X(serviceFrame) X(quitRequested) X(updateSounds) X(registerSound) X(unregisterSound) \
    X(playSound) X(pauseInput) X(resumeInput) X(getPreference) X(setPreference) X(getMasterVolume) \
    X(getCharacter) X(setMultiplayerOption1) X(drawBorder) X(trace)

extern IFaceHost IFace_host;
void IFace_ResetHost(void);   // every slot back to its default
