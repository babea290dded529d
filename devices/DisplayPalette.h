// The display module's palette pipeline: the base palette the game sets, the
// protection mask, and the shown palette derived from it (colourize, then
// tint, then the gamma and brightness table) that goes to the display driver.
//
// The display module ties the pipeline to its driver through a
// DisplayPaletteLink; without a link (or with no driver open) every function
// still keeps its state and computes the shown palette, only the sending is
// skipped. Start, count and source ranges are clipped to the 256 entries.
#pragma once

#include <cstdint>

#include "core/Services.h"

// 256 colour words 0x00BBGGRR (red in the low byte, the fourth byte 0).
// Tint and colourize colours use the same word.
struct Palette {
    uint32_t entries[256];
};

// What the palette pipeline needs of the display module. Every slot may be 0.
struct DisplayPaletteLink {
    ModuleServices* phs;                 // printers and the clock for the fades
    int (*isDriverOpen)(void);           // non-zero while a display driver is bound and started
    int (*isFrontLocked)(void);          // non-zero while the front buffer is locked
    // The open driver's SetPaletteRange(colours, first, count); its result.
    int (*driverSetPaletteRange)(const Palette* colours, int32_t first, int32_t count);
    // Game-wide preferences: read name into buffer (size bytes, always
    // terminated) with defaultValue when missing; write stores the text.
    void (*readPreference)(const char* name, const char* defaultValue, char* buffer, int32_t size);
    void (*writePreference)(const char* name, const char* value);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define DISPLAY_PALETTE_LINK_SLOTS(X) \
    X(phs) X(isDriverOpen) X(isFrontLocked) X(driverSetPaletteRange) X(readPreference) X(writePreference)

// Every level, colour, protection byte and preference read back to its start
// value (gamma 0, full brightness, no tint or colourize, tinting on); the
// link is kept. The display module's initialisation starts from here.
void Display_ResetPalette(void);
// Installs the link (copied); 0 removes it.
void Display_SetPaletteLink(const DisplayPaletteLink* link);
const DisplayPaletteLink* Display_GetPaletteLink(void);   // never 0
// Reads the "Palette Tinting" and "Gamma" preferences and writes them straight
// back (the display module's initialisation does this).
void Display_ReadPalettePreferences(void);
// Start-up state: gamma level and brightness clamped, gamma table built,
// base palette the grey ramp. Sends nothing.
void Display_StartupPalette(void);
// Clears all 256 protection bytes (after a new display or display mode).
void Display_ClearPaletteProtection(void);

// base[start + i] = source[i] for unprotected entries; recomputes and sends
// the shown palette. A null source copies nothing but still sends. Returns 0.
int Display_SetPaletteRange(const Palette* source, int32_t start, int32_t count);
// base[start + i] = source[sourceStart + i] for unprotected entries; sends. Returns 0.
int Display_SetPaletteRangeEx(const Palette* source, int32_t start, int32_t sourceStart, int32_t count);
// target[i] = base[start + i]. Returns 0.
int Display_GetPaletteRange(Palette* target, int32_t start, int32_t count);
// Sends an all-black shown palette; the base palette is kept. Returns the
// driver's result, 1 without a driver.
int Display_SetZeroPalette(void);
void Display_ProtectPaletteRange(int32_t start, int32_t count);    // nothing when count <= 0
void Display_UnprotectPaletteRange(int32_t start, int32_t count);
void Display_GetPaletteProtection(uint8_t* bytes256);   // copies the 256 bytes out (nothing for 0)
void Display_SetPaletteProtection(const uint8_t* bytes256); // copies them in, no refresh (nothing for 0)

// Each setter returns the previous value; a value out of range (or a tint or
// colourize setter while tinting is disabled) changes nothing.
int32_t Display_SetGamma(int32_t level);            // -4..4; stores the "Gamma" preference
int32_t Display_SetBrightness(int32_t value);       // 0..255; 0 is black
int32_t Display_SetTintLevel(int32_t level);        // 0..255; 0 skips the stage
uint32_t Display_SetTintColor(uint32_t colour);
int32_t Display_SetColorizeLevel(int32_t level);    // 0..255; 0 skips the stage
uint32_t Display_SetColorizeColor(uint32_t colour);
// Brightness from 255 to 0 (out) or 0 to 255 (in) over the time on the game
// clock, sending each step; blocks until done and ends at the final level.
void Display_FadeOut(uint32_t milliseconds);
void Display_FadeIn(uint32_t milliseconds);
int Display_IsTintingEnabled(void);
// Stores the flag and the "Palette Tinting" preference; switching it on
// resets the tint level to 0 and refreshes.
void Display_EnableTinting(int on);
// The pipeline for count entries (at most 256) from source into target.
void Display_UpdatePalette(const Palette* source, Palette* target, int32_t count);

// The state, for the display module's tests and the debug screens.
int32_t Display_GetGamma(void);
int32_t Display_GetBrightness(void);
const uint8_t* Display_GetGammaTable(void);     // 256 bytes
const Palette* Display_GetShownPalette(void);
