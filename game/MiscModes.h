// The four presentation modes of the current user: text (subtitles), voice,
// effects sounds and music. Each is a decimal preference at the top level of
// the game's key ("TextMode", "VoiceMode", "SfxMode", "MusicMode"); music
// also needs an active music driver ("MUSIC"/"Active" beginning with Y).
// The window pump toggles text and voice with Alt+T and Alt+V and, outside
// network games, music with Alt+M; the movie player does the same. Every
// toggle confirms itself with an on-screen message (text table ids 10..17,
// 20 for music without a driver). Main thread only.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Bitmap;
struct ClipRect;

// The preference's number; 0 when it is missing or not a number.
int32_t Misc_GetTextMode(void);
int32_t Misc_GetVoiceMode(void);
int32_t Misc_GetSfxMode(void);

// Flip the mode, store the new state ("0"/"1") and show its message;
// return the new state (1 on, 0 off).
int32_t Misc_ToggleTextMode(void);
int32_t Misc_ToggleVoiceMode(void);
int32_t Misc_ToggleSfxMode(void);

// -1 when no music driver is active, else the "MusicMode" number (default
// 1). Reading stores the values read back (a new user gets "Y" and "1").
int32_t Misc_GetMusicMode(void);
// Stores value in decimal under "MusicMode".
void Misc_SetMusicMode(int32_t value);
// Without an active music driver: message 20, nothing stored, 0. Else flips
// the mode, shows 14 (on) or 15 (off), applies the stored volumes again and
// returns the new state.
int32_t Misc_ToggleMusicMode(void);

// What the presentation (modes, movie player, intro, autoplay) needs of the
// program around it. The program's wiring fills it; every slot may be 0 and
// then does the plain thing noted.
struct MiscPresentHost {
    ModuleServices* services;   // printers, clock, files, memory; 0: Services_GetDefaults()
    // Preferences of the current user, section 0 = the top level of the
    // game's key: get copies into buffer and gives 0 when found (the buffer
    // is left alone otherwise). 0 slots: nothing is found, nothing stored.
    int (*getPreference)(const char* section, const char* name, char* buffer, int32_t size);
    int (*setPreference)(const char* section, const char* name, const char* text);
    int (*recipeMode)(void);              // the recipe module's mode; 0: mode 0
    void (*processMessages)(void);        // one pump of the window messages; 0: nothing
    int (*quitRequested)(void);           // non-zero once the program was asked to quit; 0: never
    // The screen: lock the buffer that the next show makes visible and
    // describe it in screen (its width is the pitch) and its visible part
    // in visible -> 0, 1 without one;
    // show unlocks it and makes it visible; clear makes every display
    // buffer black. 0 slots: no screen (nothing is shown).
    int (*lockScreen)(Bitmap* screen, ClipRect* visible);
    void (*showScreen)(void);
    void (*clearScreens)(void);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define MISC_PRESENT_HOST_SLOTS(X) \
    X(services) X(getPreference) X(setPreference) X(recipeMode) X(processMessages) \
    X(quitRequested) X(lockScreen) X(showScreen) X(clearScreens)
extern MiscPresentHost Misc_present;
// The host's services, or the defaults.
ModuleServices* Misc_PresentServices(void);
