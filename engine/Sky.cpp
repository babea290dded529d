// The sky: an exterior ceiling or floor drawn as a backdrop fixed to the view
// direction, column by column with the unshaded column drawers.

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/View.h"
#include "engine/WallSeg.h"
#include "world/Sector.h"

namespace {

float g_skyOffsetH = 0.0f;
float g_skyOffsetV = 0.0f;

enum SkyKind { SKY_CEILING, SKY_CEILING_TO_HORIZON, SKY_FLOOR, SKY_FLOOR_FROM_HORIZON };

void DrawSky(View* view, Sector* sector, SkyKind kind)
{
    const RenderState& rs = g_frame.rs;
    if (kind == SKY_CEILING && rs.ceilingLast < rs.winTop)
        return;
    if (kind == SKY_FLOOR && rs.floorFirst > rs.winBottom)
        return;
    const bool ceiling = kind == SKY_CEILING || kind == SKY_CEILING_TO_HORIZON;
    const int slot = ceiling ? SECTOR_TEX_CEILING : SECTOR_TEX_FLOOR;
    RenderTexture t;
    if (!Render_ResolveTexture(sector->textures[slot], &t))
        return;
    // Width and height are used as powers of two; the texture must hold every
    // column the mask can reach.
    if ((t.width & (t.width - 1)) || (t.height & (t.height - 1)) ||
        (int64_t(t.width) << t.heightShift) > int64_t(t.size) || (1 << t.heightShift) < t.height)
        return;
    const int32_t ss = t.scaleShift;
    const int32_t step = Math_FloatToInt(view->scale * 65536.0f) >> ss;
    const uint32_t mask = uint32_t(t.height - 1);
    DrawFunc drawer = g_drawSlots[Draw_OpaqueSlot(mask, false)];
    const float oz = sector->texV[slot], ox = sector->texU[slot];
    const int32_t hOffset = Math_FloatToInt((ox + g_skyOffsetH) * 65536.0f);
    for (int32_t c = rs.winLeft; c <= rs.winRight; ++c) {
        const int32_t T = rs.topClip[c], B = rs.bottomClip[c];
        int32_t top, bottom;
        switch (kind) {
        case SKY_CEILING:
            top = T;
            bottom = view->ceilingLimits[c] < B ? view->ceilingLimits[c] : B;
            break;
        case SKY_CEILING_TO_HORIZON:
            top = T;
            bottom = view->horizonRow - 1 < B ? view->horizonRow - 1 : B;
            break;
        case SKY_FLOOR:
            top = view->floorLimits[c] > T ? view->floorLimits[c] : T;
            bottom = B;
            break;
        default:
            top = view->horizonRow > T ? view->horizonRow : T;
            bottom = B;
            break;
        }
        if (bottom < top)
            continue;
        const float rowF = (float(bottom) - view->centreRowF) * view->scale + view->centreRowF + g_skyOffsetV + oz;
        const int32_t pos = (int32_t(uint32_t(((t.height << ss) - 1)) << 16) - Math_FloatToInt(rowF * 65536.0f)) >> ss;
        const int32_t col = ((view->columnAngles[c] + hOffset) >> 16 >> ss) & (t.width - 1);
        g_draw.texColumn = t.pixels + (intptr_t(col) << t.heightShift);
        g_draw.columnTop = view->pixels + intptr_t(view->width) * top + c;
        g_draw.count = bottom - top + 1;
        g_draw.v = pos;
        g_draw.vStep = step;
        g_draw.vMask = mask;
        drawer();
    }
}

}   // namespace

void Sky_SetFrameOffsets(const View* view)
{
    g_skyOffsetH = float(int32_t(int16_t(view->yaw)) * 4) * (1.0f / 65536.0f) * Sky_GetScaleH();
    // Looking level, the top of the display shows the sky's top texel row:
    // the display's half height counted in sky rows (320 / display width
    // texels a row; the projection centre is the display's centre), 100 at
    // 320 x 200 and 120 at 640 x 480.
    const float halfHeight =
        view->centreColumn > 0 ? view->centreRowF * (160.0f / view->centreColumnF) : view->centreRowF;
    g_skyOffsetV = (halfHeight - view->centreRowF) -
                   float(int32_t(int16_t(view->pitch)) * 4) * (1.0f / 65536.0f) * Sky_GetScaleV();
}

void Sky_DrawCeiling(View* view, Sector* sector) { DrawSky(view, sector, SKY_CEILING); }
void Sky_DrawCeilingToHorizon(View* view, Sector* sector) { DrawSky(view, sector, SKY_CEILING_TO_HORIZON); }
void Sky_DrawFloor(View* view, Sector* sector) { DrawSky(view, sector, SKY_FLOOR); }
void Sky_DrawFloorFromHorizon(View* view, Sector* sector) { DrawSky(view, sector, SKY_FLOOR_FROM_HORIZON); }
