// Face tests and face lighting of model polygons: the back-face test, the
// palette index of a flat face and the colour-map row of a textured face.

#include "core/Math.h"
#include "engine/Poly.h"
#include "engine/Shade.h"
#include "engine/Vec.h"
#include "engine/View.h"

namespace {

int32_t Depth16(float depth)
{
    if (!(depth > 0.0f))
        return 0;
    return Math_FloatToInt(depth * 65536.0f);
}

// Light from the World's lights on a face: each light facing the normal adds
// intensity * 31 * cos, truncated after each addition; the sum scaled by the
// sector light (L * 2048 / 65536).
int32_t Diffuse(const float* normal)
{
    int32_t sum = 0;
    if (g_world)
        for (int32_t i = 0; i < g_world->lightCount && i < WORLD_MAX_LIGHTS; ++i) {
            const SpotLight* light = g_world->lights[i];
            if (!light)
                continue;
            const float p = Vec_Dot(light->viewDir, normal);
            if (p > 0.0f)
                sum = Math_FloatToInt(float(sum) + light->intensity * 31.0f * p);
        }
    return Math_FloatToInt(float(g_frameLight.scaled) / 65536.0f * float(sum));
}

// The lamp's level at depth D; 0 without a falloff table.
int32_t Lamp(const View* view, const uint8_t* falloff, int32_t depth16)
{
    if (!falloff)
        return 0;
    int32_t i = depth16 >> 14;
    if (i > SHADE_FALLOFF_SIZE - 1)
        i = SHADE_FALLOFF_SIZE - 1;
    if (i < 0)
        i = 0;
    return view->flash - falloff[i] - view->lampShift + 31;
}

// Distance, the seven-eighths floor, the range: a light level 0..31, where
// 31 stands for "full light".
int32_t Finish(int32_t light, int32_t depth16)
{
    light -= (depth16 >> 20) + (depth16 >> 21);
    if (light < g_frameLight.sevenEighths)
        light = g_frameLight.sevenEighths;
    if (light > 30)
        return 31;
    return light < 1 ? 0 : light;
}

}   // namespace

int Poly_IsBackFace(const float* normal, const float* vertex)
{
    const float negated[3] = {-vertex[0], -vertex[1], -vertex[2]};
    return Vec_Dot(normal, negated) < 0.0f ? 1 : 0;
}

const uint8_t* Poly_LitShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, const float* normal,
                             float depth)
{
    if (!colourMap)
        return nullptr;
    const int32_t base = view->extraLight + g_frameLight.sectorLight;
    if (base > 30)
        return nullptr;
    const int32_t d16 = Depth16(depth);
    int32_t diffuse = Diffuse(normal);
    if (diffuse > 30)
        return nullptr;
    if (view->lampOn || (falloff && view->flash != 0)) {
        const int32_t lamp = Lamp(view, falloff, d16);
        if (lamp > 0)
            diffuse += lamp;
    }
    const int32_t light = Finish(base > diffuse ? base : diffuse, d16);
    if (light > 30)
        return nullptr;
    return colourMap + (31 - light) * 256;
}

int32_t Poly_LitColour(const View* view, const uint8_t* colourMap, const uint8_t* falloff, const float* normal,
                       int32_t colour, float depth)
{
    const int32_t c = colour & 0xFF;
    const int32_t base = g_frameLight.sectorLight;
    if (!colourMap || base > 30)
        return colour;
    const int32_t d16 = Depth16(depth);
    int32_t diffuse = Diffuse(normal);
    if (diffuse >= 31)
        return colourMap[c];
    // The lamp shift is never positive, so flat faces always take the lamp term.
    if (view->lampOn || view->lampShift < 31 || (falloff && view->flash)) {
        const int32_t lamp = Lamp(view, falloff, d16);
        if (lamp > 0)
            diffuse += lamp;
    }
    const int32_t light = Finish(base > diffuse ? base : diffuse, d16);
    return colourMap[(31 - (light > 30 ? 31 : light)) * 256 + c];
}
