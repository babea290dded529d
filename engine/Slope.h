// Sloped planes: a floor or ceiling tilted about one of its sector's walls
// (the hinge). Along the hinge the plane keeps the flat height; away from it
// the plane rises by tan(angle) per unit of horizontal distance. The plane is
// the set of points with y + gx x + gz z = constant.
#pragma once

#include <cstdint>

#include "core/Math.h"
#include "core/Services.h"
#include "world/Slope.h"

struct ModuleDesc;
struct Wall;
struct Sector;

// ---- Life cycle ("Slope") ------------------------------------------------------------------
// Standard; nothing of a slope is saved by the module: save and restore
// only log their lines and answer 0.
int Slope_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Slope_SysTerminate(void);
int Slope_SysStartup(void);
void Slope_SysShutdown(void);
int Slope_SysSave(SaveTransferFunc transfer);
int Slope_SysRestore(SaveTransferFunc transfer);

// A cleared slope from the engine's allocator (min and max heights 0); 0 on failure.
Slope* Slope_Create(void);
void Slope_Free(Slope* slope);
void Slope_SetHingeWall(Slope* slope, Wall* wall);
// The hinge line from (x1, z1) to (x2, z2) at the given height.
void Slope_SetHingePoints(Slope* slope, float x1, float z1, float x2, float z2, float height);
// The hinge line from the hinge wall's two vertices at the given height.
void Slope_SetHingeHeight(Slope* slope, float height);
// gx, gz, the constant and the two unit vectors from the hinge and the angle.
// A zero-length hinge or an angle whose tangent is not finite gives a level
// plane at the hinge height (reported); returns 1 then, else 0.
int Slope_CalcPlane(Slope* slope);
// Min and max of the plane height over the sector's vertices.
void Slope_CalcRange(Slope* slope, const Sector* sector);
// The level loader's last step once the hinge wall is known: hinge height,
// plane and range.
void Slope_FinishPlane(Slope* slope, Sector* sector, float hingeHeight);
// Min and max of the plane height over n points.
void Slope_CalcRangeOver(Slope* slope, const MathPoint* points, int32_t n);
// Signed height of the point above the plane.
float Slope_HeightAt(const Slope* slope, float x, float y, float z);
// Height of the plane at (x, z).
float Slope_PlaneY(const Slope* slope, float x, float z);
// Climb angle along the horizontal direction (dx, dz).
int16_t Slope_AngleAt(const Slope* slope, float dx, float dz);
