// Lighting by table lookup: which colour-map row a surface at a given depth
// uses, folding in the sector's light, the distance, the player's lamp,
// weapon flashes and one-frame extra light; the lamp falloff table; the
// per-view effect shade tables; fixed (full-bright) lighting; the lamp's fade
// and flicker; and the World's lights in view space.
//
// Light levels run from 0 (darkest) to 31 (full bright). A colour map is 32
// rows of 256 bytes; the row for level L is row 31 - L. Level 31 and above
// is never looked up: the shade functions answer "no row" (null) and the
// drawers write the texel unchanged.
#pragma once

#include <cstdint>

struct View;
struct World;
struct Palette;

enum : int32_t {
    // Light levels and effect percents beyond these give the same rows and
    // colours as these; the shade functions hold them here.
    SHADE_LIGHT_LIMIT = 1024,
    SHADE_PERCENT_LIMIT = 100000,
    SHADE_LEVELS = 32,
    SHADE_FALLOFF_SIZE = 128,
    SHADE_EFFECT_MAPS = 16,
    SHADE_EFFECT_SIZE = 16 * 256,
};

// The light of the sector being drawn (set by the traversal per sector).
struct FrameLight {
    int32_t sectorLight;     // the fixed level when fixed lighting is on, else the sector's
    int32_t sevenEighths;    // L / 4 + L / 8 + L / 2 in integer shifts
    int32_t scaled;          // L * 2048
};
extern FrameLight g_frameLight;
void Render_SetSectorLight(int32_t light);   // fills g_frameLight from a level

// Shade rows: null for no colour map or a full-bright result.
const uint8_t* Render_GetShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, float depth);
const uint8_t* Render_GetWallShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, float depth,
                                   int32_t wallLight);
// With a given light level instead of the sector's; also sets the frame's
// seven-eighths and scaled values from light + extra light.
const uint8_t* Render_GetShadeForLight(const View* view, const uint8_t* colourMap, const uint8_t* falloff,
                                       float depth, int32_t light);
// As Render_GetShade with the depth given as a 16.16 integer.
const uint8_t* render_GetSpanShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff,
                                   int32_t depth16);

// Stores the level's colour map (32 x 256) and falloff table (128 bytes) in
// the view; the valid flag is set when both are given. Not owned.
void Render_SetColorMaps(View* view, const uint8_t* colourMap, const uint8_t* falloff);
// Writes the 128 default falloff entries (1 near, rising to 31).
void Render_BuildFalloffTable(uint8_t* table);

// Effect tables: map 0 all zeros, maps 1..15 identity. 0, or 1 when the
// allocation failed (reported).
int View_AllocShadeTable(View* view);
// Build map `map` (1..15) from the palette, for colours 16..255; entries 0..15
// stay identity. Add tints toward rgb, Scale scales by percent, Blend blends
// toward rgb. Map numbers outside 0..15 are reported and change nothing.
void View_BuildShadeTable(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent);
void View_BuildShadeTableScale(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent);
void View_BuildShadeTableBlend(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent);

// Fixed lighting: every sector drawn at one level while on.
int32_t Render_GetFixedLight(void);
void Render_SetFixedLight(int32_t on);
int32_t Render_GetFixedLightLevel(void);
void Render_SetFixedLightLevel(int32_t level);

// The player's lamp in every view of the World.
void Render_LampOn(void);
void Render_LampOff(void);
void Render_LampOffNow(void);
// One step of the lamp's fade or flicker; frameTime in seconds.
void Render_StepLamp(float frameTime);

// Refreshes every light's view-space direction for the view's camera.
void World_TransformLights(const View* view, World* world);
