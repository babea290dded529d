// Camera placement, projection, the row reciprocal table and the sky's
// per-column angle table.

#include "engine/Camera.h"

#include <cmath>

#include "core/Math.h"
#include "engine/Vec.h"
#include "engine/View.h"

namespace {

// Turns a camera position, heading and pitch into the fields of a View: focal length, clip rows,
// per-column tables, rotation terms and horizon row. Render_SetProjection has to run before
// Render_SetCamera, because the pitch becomes a row shift through the focal length. The row table
// is built with the horizon at the centre row, and later pitch changes only move the index into
// it. The two sky scales are shared by the whole file rather than kept per View, and a change
// shows in a column table only after it is rebuilt.
float g_skyScaleH = 1024.0f;
float g_skyScaleV = 1024.0f;

// The largest horizon shift either way that keeps the row table's index
// 16 H + y + (centre row - horizon) inside 0 .. 32 H - 1 for every window row.
float ClampHorizonShift(const View* view, float shift)
{
    // Only NaN differs from itself; it would pass both range tests below and reach the row
    // conversion.
    if (!(shift == shift))
        return 0.0f;
    const float h16 = float(16 * view->height);
    // The bottom row sets the lower limit and the top row the upper one. With height 200 and
    // window rows 0 to 199 the shift may run from -3000 to 3200.
    const float lo = float(view->winBottom) - h16 + 1.0f;
    const float hi = h16 + float(view->winTop);
    if (shift < lo)
        return lo;
    if (shift > hi)
        return hi;
    return shift;
}

}   // namespace

void View_SetPosition(View* view, float x, float y, float z)
{
    view->camX = x;
    view->camY = y;
    view->camZ = z;
    view->negPos[0] = -x;
    view->negPos[1] = -y;
    view->negPos[2] = -z;
}

void View_SetAngles(View* view, uint16_t pitch, uint16_t yaw, uint16_t roll)
{
    view->pitch = pitch;
    view->yaw = yaw;
    view->roll = roll;
}

void View_SetFocal(View* view, float focal, int32_t centreColumn, int32_t centreRow)
{
    view->focal = focal;
    view->centreColumn = centreColumn;
    view->centreRow = centreRow;
    // Puts the horizon back on the centre row, so a pitch set earlier is lost until
    // Render_SetCamera runs again.
    view->horizonRow = centreRow;
    view->centreColumnF = float(centreColumn);
    view->centreRowF = float(centreRow);
    view->horizonRowF = float(centreRow);
    view->invFocal = 1.0f / focal;
    view->focalEighth = focal * 0.125f;
    const float t = Math_Tan(view->fov / 2);
    view->tanHalfFov = t;
    view->invTanHalfFov = 1.0f / t;
}

void Render_SetProjection(View* view, int32_t centreColumn, int32_t centreRow, int32_t width)
{
    const float t = Math_Tan(view->fov / 2);
    // The real half width: a window of odd width keeps its scale, and a
    // window one column wide still has a focal length.
    const float focal = float(width) * 0.5f / t;
    View_SetFocal(view, focal, centreColumn, centreRow);
    // The side planes the walls are clipped by reach every column of the
    // window: a window of odd width has one column more on one side of the
    // centre column than the field of view covers.
    const int32_t left = centreColumn - view->winLeft, right = view->winRight + 1 - centreColumn;
    const float reach = float(left > right ? left : right);
    // With width 321, centre 160 and window columns 0 to 320, the right side has 161 columns
    // against a half width of 160.5, so the tangent is widened to 161 / focal.
    if (reach > float(width) * 0.5f) {
        view->tanHalfFov = reach / focal;
        view->invTanHalfFov = focal / reach;
    }
    // 0.003125 is 1/320, so the scale is 1 at width 320 and 0.5 at width 640.
    view->scale = 1.0f / (float(width) * 0.003125f);
    // The scalar fields above are set in either case; the loops and tables below write into the
    // view's buffers.
    if (!view->buffersValid)
        return;
    for (int32_t x = 0; x < view->width; ++x) {
        view->topClip[x] = int16_t(view->winTop);
        view->topClip2[x] = int16_t(view->winTop);
        view->bottomClip[x] = int16_t(view->winBottom);
        view->bottomClip2[x] = int16_t(view->winBottom);
        const int32_t dx = x - centreColumn;
        // The centre column would divide by zero; it takes the value of the column to its right.
        view->columnSlopes[x] = dx == 0 ? focal : focal / float(dx);
        view->columnOffsets[x] = float(dx) / focal;
    }
    // Must follow View_SetFocal, which has just set the horizon to the centre row; Flat_RowRecip
    // counts on a table built that way.
    Flat_BuildRowTable(view);
    Sky_BuildColumnTable(view);
}

void Render_SetCamera(View* view, float x, float z, float y, uint16_t yaw, uint16_t pitch, Sector* sector)
{
    view->cameraSector = sector;
    View_SetPosition(view, x, y, z);
    View_SetAngles(view, pitch, yaw, 0);
    float s, c;
    Math_SinCos(-int32_t(yaw), &s, &c);
    view->rotS = s;
    view->rotNegS = -s;
    view->rotC = c;
    // The translation is the rotated camera position negated, so the camera's own x and z map to
    // 0. Height is left out here and subtracted in render_ToViewSpace.
    view->transX = -(c * x + s * z);
    view->transZ = s * x - c * z;
    // Only the four entries of a turn about the vertical axis are written; the rest keep what
    // Mat_Identity put there in Render_SetupView.
    view->matrix[0] = c;
    view->matrix[2] = -s;
    view->matrix[6] = s;
    view->matrix[8] = c;
    // The tangent grows without bound towards the vertical, hence the clamp before any row is
    // derived from it.
    const float shift = ClampHorizonShift(view, Math_Tan(pitch) * view->focal);
    view->horizonRowF = view->centreRowF + shift;
    view->horizonRow = view->centreRow + Math_FloatToIntRound(shift);
    // Half the window height plus the offset. With height 200, focal 160, no offset and no shift,
    // mid is 100 and the slopes are 0.625 and -0.63125.
    const float mid = view->winHeightF * 0.25f * 2.0f + float(view->verticalOffset);
    view->pitchSlopeHigh = (mid - shift) / view->focal;
    view->pitchSlopeLow = (-1.0f - (shift + mid)) / view->focal;
}

void render_ToViewSpace(const View* view, const float* p, float* out)
{
    // The point is read whole before out is written, so both may be the same array.
    const float x = p[0], y = p[1], z = p[2];
    out[0] = z * view->rotS + x * view->rotC + view->transX;
    out[1] = y - view->camY;
    out[2] = z * view->rotC - x * view->rotS + view->transZ;
}

void View_ProjectPoints(const View* view, const float* in, ProjectedPoint* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        // The depth must not be 0 here; points have to be clipped before this call.
        const float k = view->focal / z;
        out[i].column = view->centreColumn + Math_FloatToInt(k * x + 0.5f);
        out[i].row = view->horizonRow + Math_FloatToInt(y * k + 0.5f);
        out[i].depth = z;
    }
}

void Render_SetupView(View* view)
{
    Render_SetProjection(view, view->width / 2, view->height / 2, view->width);
    Sky_SetScale(1024.0f, 1024.0f);
    // The projection call above built this table with the scales then in force, so it is built
    // again for the new ones.
    if (view->buffersValid)
        Sky_BuildColumnTable(view);
    Mat_Identity(view->matrix);
    Render_SetCamera(view, 0.0f, 0.0f, 0.0f, 0, 0, nullptr);
    if (g_world) {
        const float dirs[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
        for (const auto& d : dirs) {
            SpotLight* light = Light_Create(d[0], d[1], d[2], 1.0f);
            // A light the World does not take still belongs to this function and has to be freed
            // here.
            if (light && !World_AddSpotLight(g_world, light))
                Light_Free(light);
        }
    }
    view->colourMap = nullptr;
    view->falloff = nullptr;
    view->colourMapsValid = 0;
    view->lampOn = 0;
    view->lampShift = 0;
    view->flash = 0;
}

void Flat_BuildRowTable(View* view)
{
    const int32_t h16 = 16 * view->height;
    const int32_t horizon = view->horizonRow;
    for (int32_t i = -h16; i < h16; ++i)
        view->rowRecips[h16 + i] = i == horizon ? 1.0f : 1.0f / float(i - horizon);
}

float Flat_RowRecip(const View* view, int32_t y)
{
    const int32_t h16 = 16 * view->height;
    // With centre row 100 and horizon 130, row 134 reads the entry for 104, which holds 1/4, the
    // same as 1 / (134 - 130).
    int32_t index = h16 + y + (view->centreRow - view->horizonRow);
    if (index < 0)
        index = 0;
    if (index >= 2 * h16)
        index = 2 * h16 - 1;
    return view->rowRecips[index];
}

void Sky_SetScale(float horizontal, float vertical)
{
    g_skyScaleH = horizontal;
    g_skyScaleV = vertical;
}

float Sky_GetScaleH(void) { return g_skyScaleH; }
float Sky_GetScaleV(void) { return g_skyScaleV; }

void Sky_BuildColumnTable(View* view)
{
    const float toAngle = (1.0f / 6.2831855f) * 16384.0f;
    for (int32_t x = 0; x < view->width; ++x) {
        const float ratio = float(x - view->centreColumn) / view->focal;
        // A full turn is 16384 units here, so the arctangent stays within 4096 either way and fits
        // 16 bits. At 45 degrees a is about 2048; with scale 1024 the entry is about 128 in 16.16.
        const int16_t a = int16_t(Math_FloatToInt(std::atan(ratio) * toAngle));
        const float entry = float(a * 4) * (1.0f / 65536.0f) * g_skyScaleH * 65536.0f;
        view->columnAngles[x] = Math_FloatToIntRound(entry);
    }
}
