// Colour utilities on palette colour words 0x00BBGGRR: a perceptual
// distance, the nearest palette entry to a colour, and conversions.
// Stateless; the functions work without the life cycle.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/DisplayPalette.h"

struct ModuleDesc;

// Life cycle ("Color"). Keeps the services table for the assertions; before
// it runs the default fatal path reports them.
int Color_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Color_SysTerminate(void);
int Color_SysStartup(void);
void Color_SysShutdown(void);

// (Lb - La)^2 + the squared differences of blue, green and red, with the
// luminance L = (3 red + 5 green + 2 blue) / 10 of each colour.
int32_t Color_Distance(uint32_t a, uint32_t b);
// The entry among startIndex..stopIndex (both included) nearest to the
// colour, the lowest index among equals. Asserts 0 < startIndex and
// stopIndex < 256; startIndex above stopIndex answers startIndex.
uint8_t Color_FindNearest(const Palette* palette, int32_t startIndex, int32_t stopIndex, uint32_t colour);
// Gamma-corrects the 6-bit (0..63) components of entries start..stop-1.
void Color_GammaCorrectRange(Palette* palette, int32_t start, int32_t stop, float exponent);
// For i in start..stop-1: table[i] becomes the entry among start..stop
// nearest to palette[table[i]] blended toward the colour by percent.
void Color_BuildBlendTable(const Palette* palette, uint8_t* table, int32_t start, int32_t stop, uint32_t colour,
                           int32_t percent);
// Hue (bits 16-23), lightness (8-15), saturation (0-7) to red (16-23),
// green (8-15), blue (0-7); bits 24-31 are kept.
void Color_HSLToRGB(uint32_t hsl, uint32_t* out);
