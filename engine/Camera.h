// Camera and projection of a View. The camera turns about the vertical axis
// only; looking up or down moves the horizon row (a vertical shear).
//
// View space: x' right, y' up, z' forward. With s = sin(-yaw), c = cos(-yaw):
//   x' = c x + s z + tx,  y' = y - camera y,  z' = c z - s x + tz.
// Screen: columns right, rows down; the centre is (centre column, horizon row).
#pragma once

#include <cstdint>

struct View;
struct Sector;

// The set-up View_Create runs once: projection, sky scales and column table,
// identity matrix, camera at the origin, three lights added to the World,
// lighting fields cleared.
void Render_SetupView(View* view);
// Note the argument order x, z, y. Sets sector, position, angles, rotation
// and translation terms, the horizon row for the pitch (held so that the row
// table covers every window row) and the pitch slopes.
void Render_SetCamera(View* view, float x, float z, float y, uint16_t yaw, uint16_t pitch, Sector* sector);
// Focal length from the field of view and width; window entry rows, row 0 of
// the clip arrays, the column slopes and offsets, the row table and the sky
// column table.
void Render_SetProjection(View* view, int32_t centreColumn, int32_t centreRow, int32_t width);
void View_SetFocal(View* view, float focal, int32_t centreColumn, int32_t centreRow);
void View_SetPosition(View* view, float x, float y, float z);
void View_SetAngles(View* view, uint16_t pitch, uint16_t yaw, uint16_t roll);
void render_ToViewSpace(const View* view, const float* point, float* out);

struct ProjectedPoint {
    int32_t column;
    int32_t row;
    float depth;
};
void View_ProjectPoints(const View* view, const float* in, ProjectedPoint* out, int32_t n);

// Row reciprocals: entry 16 H + i holds 1 / (i - horizon row), 1.0 at the
// horizon row, for i in -16 H .. 16 H - 1.
void Flat_BuildRowTable(View* view);
// 1 / (y - h) for screen row y under the current horizon row.
float Flat_RowRecip(const View* view, int32_t y);

void Sky_SetScale(float horizontal, float vertical);
void Sky_BuildColumnTable(View* view);
float Sky_GetScaleH(void);
float Sky_GetScaleV(void);
