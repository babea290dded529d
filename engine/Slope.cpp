// Plane arithmetic of sloped floors and ceilings.

#include "engine/Slope.h"

#include <cmath>
#include <cstring>

#include "core/ModuleLife.h"
#include "engine/Vec.h"
#include "engine/View.h"
#include "world/Sector.h"
#include "world/Wall.h"

// Turns a hinge line and a tilt angle into a plane, then answers height, range and climb queries
// from it. Slope_CalcPlane reads the hinge points and angle and writes gx, gz and the constant;
// the queries read only those three, so a moved hinge or a new angle has no effect until the plane
// is calculated again, and the stored range follows only when it is recalculated too. The module
// entry points pass their state changes to slope_life, whose services also supply the memory for
// slopes.
static ModuleLife slope_life = {"Slope", nullptr, false, false};

// The module's services; the engine's before the module is initialised.
static ModuleServices* slope_Services(void)
{
    return slope_life.phs ? slope_life.phs : Tarn_Services();
}

static int slope_Pause(void) { return 0; }
static void slope_Resume(void) {}

int Slope_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&slope_life, services, desc, Slope_SysInitialize) != 0)
        return 1;
    // The descriptor is optional, and it is filled only after initialisation has succeeded.
    if (desc) {
        desc->terminate = Slope_SysTerminate;
        desc->startup = Slope_SysStartup;
        desc->shutdown = Slope_SysShutdown;
        desc->save = Slope_SysSave;
        desc->restore = Slope_SysRestore;
        desc->pause = slope_Pause;
        desc->resume = slope_Resume;
    }
    return 0;
}

void Slope_SysTerminate(void)
{
    ModuleLife_Terminate(&slope_life);
}

int Slope_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&slope_life) != 0)
        return 1;
    ModuleLife_Started(&slope_life);
    return 0;
}

void Slope_SysShutdown(void)
{
    ModuleLife_Shutdown(&slope_life);
}

int Slope_SysSave(SaveTransferFunc)
{
    slope_Services()->statusPrint("Saving: Slope System (Success)\n");
    return 0;
}

int Slope_SysRestore(SaveTransferFunc)
{
    slope_Services()->statusPrint("Restoring: Slope System (Success)\n");
    return 0;
}

Slope* Slope_Create(void)
{
    Slope* slope = static_cast<Slope*>(slope_Services()->memAlloc(sizeof(Slope)));
    // Clearing leaves the hinge wall null, which Slope_SetHingeHeight tests for.
    if (slope)
        std::memset(static_cast<void*>(slope), 0, sizeof(Slope));
    return slope;
}

void Slope_Free(Slope* slope)
{
    if (slope)
        slope_Services()->memFree(slope);
}

void Slope_SetHingeWall(Slope* slope, Wall* wall)
{
    // Stores the pointer only; the hinge points stay as they were until Slope_SetHingeHeight
    // copies the wall's vertices.
    slope->hingeWall = wall;
}

void Slope_SetHingePoints(Slope* slope, float x1, float z1, float x2, float z2, float height)
{
    slope->hingeStart[0] = x1;
    slope->hingeStart[1] = height;
    slope->hingeStart[2] = z1;
    slope->hingeEnd[0] = x2;
    slope->hingeEnd[1] = height;
    slope->hingeEnd[2] = z2;
}

// Vector a runs along the hinge and b lies across it, rising by tan(angle) over the same
// horizontal length; gx and gz solve for the plane holding both. Hinge (4, 0) to (0, 0) at height
// 10 with tangent 0.5 gives b = (0, 2, 4), denom 16, gx 0, gz -0.5 and constant 10, so the height
// at z = 2 is 11. Swapping the hinge ends tilts the plane the other way.
int Slope_CalcPlane(Slope* slope)
{
    const float* p1 = slope->hingeStart;
    const float* p2 = slope->hingeEnd;
    const float ax = p1[0] - p2[0], ay = p1[1] - p2[1], az = p1[2] - p2[2];
    const float len = Math_Sqrt(ax * ax + az * az);
    const float tanA = Math_Tan(slope->angle);
    const float rise = tanA * len;
    const float b[3] = {-az, rise, ax};
    const float denom = b[2] * ax - b[0] * az;
    // The negated comparison on len also catches NaN, which a plain len <= 0 test would let
    // through.
    if (!(len > 0.0f) || !std::isfinite(rise) || !(denom != 0.0f) || !std::isfinite(denom)) {
        // No plane through this hinge: keep the flat height.
        Tarn_Services()->errorPrint("Slope_CalcPlane: degenerate hinge or angle %d, plane kept level\n",
                                    int(slope->angle));
        slope->gx = slope->gz = 0.0f;
        slope->planeConstant = p2[1];
        const float a[3] = {ax, ay, az};
        Vec_Normalize(a, slope->along);
        slope->across[0] = slope->across[1] = slope->across[2] = 0.0f;
        slope->alongDistance = p2[0] * slope->along[0] + p2[2] * slope->along[2] + p2[1] * slope->along[1];
        slope->acrossDistance = 0.0f;
        return 1;
    }
    const float k = 1.0f / denom;
    slope->gx = (b[1] * az - b[2] * ay) * k;
    slope->gz = (b[0] * ay - b[1] * ax) * k;
    slope->planeConstant = slope->gz * p2[2] + slope->gx * p2[0] + p2[1];
    const float a[3] = {ax, ay, az};
    Vec_Normalize(a, slope->along);
    slope->alongDistance = p2[0] * slope->along[0] + p2[2] * slope->along[2] + p2[1] * slope->along[1];
    Vec_Normalize(b, slope->across);
    slope->acrossDistance = p2[0] * slope->across[0] + p2[2] * slope->across[2] + p2[1] * slope->across[1];
    return 0;
}

void Slope_SetHingeHeight(Slope* slope, float height)
{
    // Without a wall or its vertices the earlier hinge points stay in force.
    const Wall* w = slope->hingeWall;
    if (!w || !w->pV1 || !w->pV2)
        return;
    Slope_SetHingePoints(slope, w->pV1[0], w->pV1[1], w->pV2[0], w->pV2[1], height);
}

// A plane is linear, so its extremes over a polygon lie at the corners. With no vertices the old
// range is kept.
void Slope_CalcRange(Slope* slope, const Sector* sector)
{
    if (!sector || sector->vertexCount <= 0 || !sector->vertices)
        return;
    const float* v = sector->vertices;
    slope->minHeight = slope->maxHeight = Slope_PlaneY(slope, v[0], v[1]);
    for (int32_t i = 1; i < sector->vertexCount; ++i) {
        const float h = Slope_PlaneY(slope, v[2 * i], v[2 * i + 1]);
        if (h < slope->minHeight)
            slope->minHeight = h;
        if (h > slope->maxHeight)
            slope->maxHeight = h;
    }
}

float Slope_PlaneY(const Slope* slope, float x, float z)
{
    return slope->planeConstant - slope->gx * x - slope->gz * z;
}

void Slope_CalcRangeOver(Slope* slope, const MathPoint* points, int32_t n)
{
    if (n <= 0)
        return;
    slope->minHeight = slope->maxHeight = Slope_PlaneY(slope, points[0].x, points[0].z);
    for (int32_t i = 1; i < n; ++i) {
        const float h = Slope_PlaneY(slope, points[i].x, points[i].z);
        if (h < slope->minHeight)
            slope->minHeight = h;
        if (h > slope->maxHeight)
            slope->maxHeight = h;
    }
}

float Slope_HeightAt(const Slope* slope, float x, float y, float z)
{
    // Vertical difference, not the perpendicular distance to the plane.
    return y + slope->gx * x + slope->gz * z - slope->planeConstant;
}

int16_t Slope_AngleAt(const Slope* slope, float dx, float dz)
{
    // The rise per unit of (dx, dz), a true tangent only when that vector has length 1.
    const float s = -(slope->gz * dz + slope->gx * dx);
    if (s > 0.0f)
        return int16_t(Math_ArcTan(s));
    return int16_t(-Math_ArcTan(-s));
}

void Slope_FinishPlane(Slope* slope, Sector* sector, float hingeHeight)
{
    if (!slope)
        return;
    // Order matters: the plane is built from the hinge points, and the range from the plane. A
    // degenerate hinge still leaves a level plane, so the range can follow regardless of the
    // result.
    Slope_SetHingeHeight(slope, hingeHeight);
    Slope_CalcPlane(slope);
    Slope_CalcRange(slope, sector);
}
