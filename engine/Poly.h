// Convex polygons of 3D models: the back-face test, the clip against the view
// frustum in camera space, the light of flat and textured faces, and five
// fillers that draw a projected polygon into the current window of the frame
// (the render state's columns and rows, its per-column clip rows and its row
// of wall depths) through the polygon column drawers and the span drawers.
//
// Camera space here has x right, y down, z forward (the space the projection
// View_ProjectPoints maps to the screen). Vertex arrays are parallel: camera
// vertices (x, y, z), texture coordinates (u, v in texels), shade values
// (colour-map rows, 0 brightest, 31 darkest). The clippers write their result
// back into the caller's arrays, which must have room for
// OBJ3D_MAX_CLIP_VERTICES vertices; a polygon of more input vertices than
// that is refused (count 0).
//
// The fillers expect the screen vertices clockwise as seen on the screen
// (rows growing downwards). Columns are filled from the leftmost vertex up
// to, not including, the rightmost vertex's column (unless that column is
// the window's right column); rows from the top edge to the bottom edge,
// both included. Nothing is allocated; module scratch makes the functions
// not re-entrant.
#pragma once

#include <cstdint>

#include "engine/Camera.h"

struct View;
struct RenderTexture;

// The window the fillers draw into: its columns and rows, per-column clip
// rows and the wall depth row (depth x 16 per column; 0: no depth test).
// Arrays are indexed by screen column.
struct PolyWindow {
    int32_t left, right;
    int32_t top, bottom;
    const int16_t* topClip;
    const int16_t* bottomClip;
    const int16_t* wallDepth;
};
extern PolyWindow g_polyWindow;
// Takes the window of the sector being drawn from the frame's render state.
void Poly_WindowFromFrame(void);

// 1 when the face points away: the normal's dot product with the negated
// vertex is below 0. Faces seen edge-on are drawn.
int Poly_IsBackFace(const float* normal, const float* vertex);

// The palette index of a flat face of colour `colour` (sector light, World
// lights on the normal, lamp, distance). The colour unchanged when there is
// no colour map or the sector is full bright.
int32_t Poly_LitColour(const View* view, const uint8_t* colourMap, const uint8_t* falloff, const float* normal,
                       int32_t colour, float depth);
// The colour-map row of a textured face, or 0 for full light.
const uint8_t* Poly_LitShade(const View* view, const uint8_t* colourMap, const uint8_t* falloff, const float* normal,
                             float depth);

// Clip in place; the new vertex count (below 3: nothing to draw).
int32_t Poly_Clip(const View* view, float* vertices, int32_t count);
int32_t Poly_ClipTextured(const View* view, float* vertices, float* texCoords, int32_t count);
int32_t Poly_ClipGouraud(const View* view, float* vertices, float* shades, int32_t count);
int32_t Poly_ClipGouraudTextured(const View* view, float* vertices, float* texCoords, float* shades, int32_t count);

// Fillers. The texture's texels are read column by column, clamped to the
// texture; a textured filler draws nothing without texels.
void Poly_FillFlat(View* view, const ProjectedPoint* points, int32_t colour, int32_t count);
void Poly_FillTextured(View* view, const ProjectedPoint* points, const float* texCoords, int32_t count,
                       const RenderTexture* texture, const uint8_t* shade);
void Poly_FillGouraud(View* view, const ProjectedPoint* points, const float* shades, int32_t colour, int32_t count);
void Poly_FillGouraudTextured(View* view, const ProjectedPoint* points, const float* texCoords, const float* shades,
                              int32_t count, const RenderTexture* texture);
// Horizontal spans mapped like a floor (below the horizon) or a ceiling (at
// or above it) at world height planeHeight, with the sector's offsets.
void Poly_FillPlane(View* view, const ProjectedPoint* points, int32_t count, const RenderTexture* texture,
                    float planeHeight, float ceilingX, float ceilingZ, float floorX, float floorZ);
