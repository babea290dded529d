// Shade rows, falloff and effect tables, fixed light, the lamp, light
// directions in view space.

#include "engine/Shade.h"

#include <cmath>
#include <cstring>

#include "core/Math.h"
#include "devices/Color.h"
#include "devices/DisplayPalette.h"
#include "engine/Camera.h"
#include "engine/Vec.h"
#include "engine/View.h"

// Turns light levels and depths into 256-byte rows of the colour map, and holds the lamp, fixed
// light and effect tables that go with them. Render_SetSectorLight must run before the span and
// wall lookups, which read the sector's level and floor from this shared record. The lamp
// functions change state that Render_StepLamp carries into the views over time, and the lookups
// then read it from the view. Effect tables are built per view by matching altered palette
// colours, and World_TransformLights prepares light directions for the current camera.
FrameLight g_frameLight;

namespace {

// Only stored and handed back here: the shade lookups in this file do not consult the fixed light.
int32_t g_fixedLightOn = 0;
int32_t g_fixedLightLevel = 0;

// The fade starts at 0 and goes negative as the lamp comes on, then rises back to 0 as it goes
// off. Its rounded value becomes each view's lampShift, where a lower number means a stronger
// lamp. The two flags are not set together; with both clear the lamp flickers.
struct LampState {
    float fade = 0.0f;
    bool fadingIn = false;
    bool fadingOut = false;
    uint32_t lastFlicker = 0;
} g_lamp;

// Light level minus distance, held at the sector's floor, to a row.
const uint8_t* RowFor(const uint8_t* colourMap, int32_t level)
{
    // Null stands for full brightness, where no row is needed, so callers must accept it.
    if (level > 30)
        return nullptr;
    if (level < 1)
        level = 0;
    // Brighter levels come first: level 30 gives row 1 (offset 256) and level 0 gives row 31
    // (offset 7936).
    return colourMap + (31 - level) * 256;
}

// The lamp's level at depth D (16.16): the falloff entry sets how far the
// lamp reaches; the flash and the lamp shift move it.
int32_t LampTerm(const View* view, const uint8_t* falloff, int32_t depth16)
{
    if (!falloff || !(view->lampOn || view->flash))
        return 0;
    // Four entries per unit of depth: depth 10 is 655360 in 16.16, which selects entry 40. Depths
    // past the table use its last entry.
    int32_t i = depth16 >> 14;
    if (i > SHADE_FALLOFF_SIZE - 1)
        i = SHADE_FALLOFF_SIZE - 1;
    if (i < 0)
        i = 0;
    // With no flash, a falloff entry of 10 and no shift the lamp gives 21; a shift of -10 raises
    // that to 31.
    const int32_t lamp = view->flash - falloff[i] - view->lampShift + 31;
    return lamp > 0 ? lamp : 0;
}

// Steps 3 to 6 of a shade lookup after the light test: lamp, distance, floor.
int32_t LitLevel(const View* view, const uint8_t* falloff, int32_t level, int32_t depth16, int32_t floorLevel)
{
    if (depth16 < 0)
        depth16 = 0;
    const int32_t lamp = LampTerm(view, falloff, depth16);
    // The lamp replaces a weaker level instead of adding to it, so it makes no difference where
    // the sector is already brighter.
    if (level < lamp)
        level = lamp;
    // Loses one level per 16 units of depth and another per 32: at depth 64 that is 4 + 2 = 6. The
    // floor is applied afterwards, so distance cannot darken past it.
    level -= (depth16 >> 20) + (depth16 >> 21);
    if (level < floorLevel)
        level = floorLevel;
    return level;
}

int32_t Depth16(float depth)
{
    // Written as a negated test so that a NaN depth also gives 0 and never reaches the conversion.
    if (!(depth > 0.0f))
        return 0;
    return Math_FloatToInt(depth * 65536.0f);
}

int32_t SevenEighths(int32_t light)
{
    // Each shift drops its own fraction, so small levels come out lower than a true seven eighths:
    // 16 gives 4 + 2 + 8 = 14, but 7 gives 1 + 0 + 3 = 4.
    return (light >> 2) + (light >> 3) + (light >> 1);
}

// Light levels and percents come from level files. Beyond these bounds a
// level gives the same rows and colours as at them (above 30 is full bright,
// below 0 dark, and the colour builders saturate each component), and the
// sums and products of the tables stay far inside 32 bits.
int32_t HoldLight(int32_t light)
{
    return light > SHADE_LIGHT_LIMIT ? SHADE_LIGHT_LIMIT : light < -SHADE_LIGHT_LIMIT ? -SHADE_LIGHT_LIMIT : light;
}

int32_t HoldPercent(int32_t percent)
{
    return percent > SHADE_PERCENT_LIMIT ? SHADE_PERCENT_LIMIT
           : percent < -SHADE_PERCENT_LIMIT ? -SHADE_PERCENT_LIMIT
                                            : percent;
}

}   // namespace

void Render_SetSectorLight(int32_t light)
{
    // Held before the other two values are derived, which keeps the multiplication by 2048 in
    // range.
    light = HoldLight(light);
    g_frameLight.sectorLight = light;
    g_frameLight.sevenEighths = SevenEighths(light);
    g_frameLight.scaled = light * 2048;
}

const uint8_t* Render_GetShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, float depth)
{
    return render_GetSpanShade(view, colourMap, falloff, Depth16(depth));
}

const uint8_t* render_GetSpanShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff,
                                   int32_t depth16)
{
    if (!colourMap)
        return nullptr;
    // Extra light raises the level but not the floor, which comes from the sector alone: sector
    // light 16 with 4 extra starts at 20 and stops falling at 14.
    const int32_t level = view->extraLight + g_frameLight.sectorLight;
    // Tested before distance is taken off, so a level above 30 stays at full brightness at every
    // depth.
    if (level > 30)
        return nullptr;
    return RowFor(colourMap, LitLevel(view, falloff, level, depth16, g_frameLight.sevenEighths));
}

const uint8_t* Render_GetWallShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, float depth,
                                   int32_t wallLight)
{
    if (!colourMap)
        return nullptr;
    const int32_t level = view->extraLight + g_frameLight.sectorLight;
    if (level > 30)
        return nullptr;
    const int32_t lit = LitLevel(view, falloff, level, Depth16(depth), g_frameLight.sevenEighths);
    // Wall light is added after the floor, so a wall can be darker than its sector's floor level:
    // 14 with a wall light of -6 gives 8, which is row 23.
    return RowFor(colourMap, lit + HoldLight(wallLight));
}

const uint8_t* Render_GetShadeForLight(const View* view, const uint8_t* colourMap, const uint8_t* falloff,
                                       float depth, int32_t light)
{
    if (!colourMap)
        return nullptr;
    const int32_t level = HoldLight(light) + view->extraLight;
    if (level > 30)
        return nullptr;
    // Overwrites the shared floor and scaled level, here with the extra light included, but leaves
    // sectorLight alone. Sector lookups that follow use this floor until Render_SetSectorLight
    // runs again; the early returns above change nothing.
    g_frameLight.sevenEighths = SevenEighths(level);
    g_frameLight.scaled = level * 2048;
    return RowFor(colourMap, LitLevel(view, falloff, level, Depth16(depth), g_frameLight.sevenEighths));
}

void Render_SetColorMaps(View* view, const uint8_t* colourMap, const uint8_t* falloff)
{
    view->colourMap = colourMap;
    view->falloff = falloff;
    // Passing a null table does not clear the flag; a caller that wants it cleared must do so
    // first.
    view->colourMapsValid = (colourMap && falloff) ? 1 : view->colourMapsValid;
}

void Render_BuildFalloffTable(uint8_t* table)
{
    // The slope is 30 / 127, so entry 0 is 1 and entry 127 is 31. LampTerm subtracts the entry,
    // which makes the lamp weaker with depth.
    const float k = 0.23622048f;
    for (int32_t j = 0; j < SHADE_FALLOFF_SIZE; ++j) {
        float value = 31.0f - float(127 - j) * k;
        if (value < 0.0f)
            value = 0.0f;
        if (value > 31.0f)
            value = 31.0f;
        table[j] = uint8_t(Math_FloatToIntRound(value));
    }
}

// ---- Effect tables -----------------------------------------------------------------

int View_AllocShadeTable(View* view)
{
    ModuleServices* phs = Tarn_Services();
    if (view->id != ViewID(view))
        phs->assertFail("(pView)->id == (ViewID)pView", __FILE__, __LINE__);
    // An existing table is kept and only reset, so calling this again discards the maps built so
    // far.
    if (!view->effectTable) {
        view->effectTable = static_cast<uint8_t*>(phs->memAlloc(SHADE_EFFECT_SIZE));
        if (!view->effectTable) {
            phs->errorPrint("View_AllocShadeTable: Memory allocation failed for shade\n");
            return 1;
        }
    }
    uint8_t* t = view->effectTable;
    // Map 0 sends every colour to 0, while the others start as identity maps that change nothing
    // until they are built.
    std::memset(t, 0, 256);
    for (int32_t m = 1; m < SHADE_EFFECT_MAPS; ++m)
        for (int32_t p = 0; p < 256; ++p)
            t[m * 256 + p] = uint8_t(p);
    return 0;
}

namespace {

enum ShadeBuild { BUILD_ADD, BUILD_SCALE, BUILD_BLEND };

int32_t Clamp255(int32_t x)
{
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

void BuildShadeMap(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent, ShadeBuild kind)
{
    ModuleServices* phs = Tarn_Services();
    if (view->id != ViewID(view))
        phs->assertFail("(pView)->id == (ViewID)pView", __FILE__, __LINE__);
    if (map >= SHADE_EFFECT_MAPS || map < 0) {
        phs->errorPrint("View_BuildShadeTable: Attempt to build shade table past max range of %d\n", 15);
        return;
    }
    // Allocation resets all maps, so it has to come before this one is written. The pointer is
    // tested again below because it may fail.
    if (!view->effectTable)
        View_AllocShadeTable(view);
    if (!view->effectTable) {
        phs->errorPrint("View_BuildShadeTable: Memory allocation failed for shade map #%d\n", map);
        return;
    }
    percent = HoldPercent(percent);
    uint8_t* t = view->effectTable + map * 256;
    // The first 16 colours map to themselves, and the search below starts at 16, so they are
    // neither altered nor chosen as a match.
    for (int32_t i = 0; i < 16; ++i)
        t[i] = uint8_t(i);
    // Red is in the low byte, the same order as the palette entries read below.
    const int32_t R = int32_t(rgb & 0xFF), G = int32_t((rgb >> 8) & 0xFF), B = int32_t((rgb >> 16) & 0xFF);
    for (int32_t i = 16; i < 256; ++i) {
        const uint32_t c = palette->entries[i];
        const int32_t r = int32_t(c & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t((c >> 16) & 0xFF);
        int32_t nr, ng, nb;
        switch (kind) {
        case BUILD_ADD:
            // Adds a share of the tint to the colour: red 100 with a tint of 200 at 50 percent
            // becomes 200.
            nr = r + R * percent / 100;
            ng = g + G * percent / 100;
            nb = b + B * percent / 100;
            break;
        case BUILD_SCALE:
            // The tint is not used here; only the percentage changes the colour, so 50 turns 100
            // into 50.
            nr = r * percent / 100;
            ng = g * percent / 100;
            nb = b * percent / 100;
            break;
        default:
            // Moves the colour toward the tint: 0 percent leaves it, 100 reaches it, and 100
            // toward 200 at 50 percent gives 150.
            nr = r + (R - r) * percent / 100;
            ng = g + (G - g) * percent / 100;
            nb = b + (B - b) * percent / 100;
            break;
        }
        // Each component is clamped before packing; a negative or oversized one would spill into
        // its neighbours' bits.
        const uint32_t want = uint32_t(Clamp255(nr)) | uint32_t(Clamp255(ng)) << 8 | uint32_t(Clamp255(nb)) << 16;
        t[i] = Color_FindNearest(palette, 16, 255, want);
    }
}

}   // namespace

void View_BuildShadeTable(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent)
{
    BuildShadeMap(view, palette, map, rgb, percent, BUILD_ADD);
}

void View_BuildShadeTableScale(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent)
{
    BuildShadeMap(view, palette, map, rgb, percent, BUILD_SCALE);
}

void View_BuildShadeTableBlend(View* view, const Palette* palette, int32_t map, uint32_t rgb, int32_t percent)
{
    BuildShadeMap(view, palette, map, rgb, percent, BUILD_BLEND);
}

// ---- Fixed light -------------------------------------------------------------------

int32_t Render_GetFixedLight(void) { return g_fixedLightOn; }
void Render_SetFixedLight(int32_t on) { g_fixedLightOn = on; }
int32_t Render_GetFixedLightLevel(void) { return g_fixedLightLevel; }
void Render_SetFixedLightLevel(int32_t level) { g_fixedLightLevel = level; }

// ---- Lamp ----------------------------------------------------------------------------

namespace {

template <typename F>
void ForEachView(F f)
{
    if (!g_world)
        return;
    for (int32_t i = 0; i < WORLD_MAX_VIEWS; ++i)
        if (g_world->views[i])
            f(g_world->views[i]);
}

}   // namespace

void Render_LampOn(void)
{
    // The views count as lit at once with shift 0, and Render_StepLamp then strengthens the lamp
    // step by step.
    g_lamp.fadingIn = true;
    g_lamp.fadingOut = false;
    g_lamp.fade = 0.0f;
    ForEachView([](View* v) {
        v->lampShift = 0;
        v->lampOn = 1;
    });
}

void Render_LampOff(void)
{
    // The views are not touched: lampOn stays set so the lamp still shows while it fades, and
    // Render_StepLamp clears it at the end.
    g_lamp.fadingIn = false;
    g_lamp.fadingOut = true;
}

void Render_LampOffNow(void)
{
    g_lamp.fade = 0.0f;
    g_lamp.fadingIn = g_lamp.fadingOut = false;
    ForEachView([](View* v) {
        v->lampShift = 0;
        v->lampOn = 0;
    });
}

void Render_StepLamp(float frameTime)
{
    if (g_lamp.fadingIn) {
        g_lamp.fade = g_lamp.fade - frameTime * 10.0f;
        const int32_t shift = Math_FloatToIntRound(g_lamp.fade);
        ForEachView([shift](View* v) { v->lampShift = shift; });
        // The fade ends once the rounded shift passes -10: with a frameTime of 0.1 each step takes
        // off 1, and the step that reaches -11 is the last.
        if (shift < -10)
            g_lamp.fadingIn = false;
        g_lamp.fadingOut = false;
        return;
    }
    if (g_lamp.fadingOut) {
        g_lamp.fade = g_lamp.fade + frameTime * 10.0f;
        // The fade is put back to 0 when it overshoots, so the shift never turns positive. A shift
        // that merely rounds to 0 already switches the lamp off below, and the flags drop on a
        // later step.
        if (Math_FloatToIntRound(g_lamp.fade) > 0) {
            g_lamp.fade = 0.0f;
            g_lamp.fadingIn = g_lamp.fadingOut = false;
        }
        const int32_t shift = Math_FloatToIntRound(g_lamp.fade);
        ForEachView([shift](View* v) {
            v->lampShift = shift;
            if (shift == 0)
                v->lampOn = 0;
        });
        return;
    }
    const uint32_t now = Tarn_Services()->getTime();
    // Unsigned subtraction keeps the interval right when the clock wraps. This part is reached
    // whenever no fade is running, whether the lamp is on or off.
    if (now - g_lamp.lastFlicker <= 20)
        return;
    g_lamp.lastFlicker = now;
    float v;
    if (Math_RandomFloat(4.0f) < 1.0f) {
        const int32_t mainShift = (g_world && g_world->views[0]) ? g_world->views[0]->lampShift : 0;
        // Stays within an eighth of the main view's present strength, so rounding normally keeps
        // the shift: -3 gives a value from 2.875 to 3.125, which is 3 again.
        v = (Math_RandomFloat(2.0f) - 1.0f) * 0.125f + float(-mainShift);
        if (v < 1.0f)
            v = 1.0f;
        if (v > 31.0f)
            v = 31.0f;
    } else {
        // Picks a new strength from 1 to about 4.6, so the shift written below lies between -1 and
        // -5.
        v = Math_RandomFloat(29.0f) * 0.125f + 1.0f;
    }
    const int32_t shift = -Math_FloatToIntRound(v);
    ForEachView([shift](View* view) { view->lampShift = shift; });
    g_lamp.fadingIn = g_lamp.fadingOut = false;
}

// ---- Lights ----------------------------------------------------------------------------

void World_TransformLights(const View* view, World* world)
{
    if (!world)
        return;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float o[3];
    // A direction has no position, but the transform includes the camera's. Taking the transformed
    // origin away from each transformed direction cancels that part, and the origin is the same
    // for all lights, so it is computed once.
    render_ToViewSpace(view, zero, o);
    for (int32_t i = 0; i < WORLD_MAX_LIGHTS; ++i) {
        SpotLight* light = world->lights[i];
        if (!light)
            continue;
        float v[3];
        render_ToViewSpace(view, light->dir, v);
        // The sign is reversed, so viewDir points against the light's own direction. If the origin
        // maps to (5, 0, 0) and the direction to (5, 0, 1), the result is (0, 0, -1).
        float d[3] = {-(v[0] - o[0]), -(v[1] - o[1]), -(v[2] - o[2])};
        Vec_Normalize(d, light->viewDir);
    }
}
