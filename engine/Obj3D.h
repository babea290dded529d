// 3D models: the model record that the '3DOF' loader builds (Obj3DO.h), the
// operations that build it (header reset, polygon vertex lists, face and
// vertex normals, bounding radius) and the renderer that draws one actor's
// model into the current window of a frame: transform, point display or
// back-face culling, per-vertex light, painter's sort, clip, project, fill.
//
// Normals are stored as points one unit away from a vertex (the vertex plus
// the unit normal), so that the same point transform moves them; the normal
// vector is found again by subtracting the transformed vertex.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct View;
struct Actor;

enum : int32_t {
    OBJ3D_MAX_VERTICES = 500,
    OBJ3D_MAX_POLYGONS = 400,
    OBJ3D_MAX_TEXTURES = 400,        // texture lines of one model
    OBJ3D_MAX_TEXVERTICES = 500,     // texture vertices of one object
    OBJ3D_MAX_POLY_VERTICES = 4,     // triangles and quads
    OBJ3D_MAX_CLIP_VERTICES = 32,    // one polygon after clipping
};

// Draw mode bits.
enum : uint32_t {
    OBJ3D_DEFAULT = 1,
    OBJ3D_GOURAUD = 2,   // some polygon is Gouraud shaded: vertex normals exist
    OBJ3D_POINTS = 4,    // the model is shown as its vertices (replaces the others)
};

// Shade kinds of a polygon.
enum : int32_t {
    SHADE_FLAT = 0,
    SHADE_GOURAUD = 1,
    SHADE_TEXTURE = 2,
    SHADE_GOURTEX = 3,
    SHADE_PLANE = 4,
};

struct Polygon3D {
    int32_t index;           // position in the model
    int32_t shadeKind;       // SHADE_*
    int32_t reserved;        // 0
    int32_t colour;          // palette index (the low byte is drawn)
    intptr_t texture;        // 'TXTM' data word of its object's texture, 0 none
    int32_t vertexCount;     // 3 or 4
    int32_t* vertexIndexes;  // vertexCount indexes into the model's vertices (tracked allocator)
    float* texCoords;        // vertexCount pairs u, v in texels, 0 none (tracked allocator)
    float depth;             // mean view depth, written at each draw
};

struct Obj3DTexture {
    uint32_t word0;          // 0
    uint16_t word1;          // 0
    intptr_t texture;        // 'TXTM' data word, 0 when even the default was missing
};

// The data of a '3DOF' resource, a movable block whose handle is its id.
struct Object3D {
    MHANDLE id;
    int32_t sortPriority;    // 0
    int32_t vertexCount;
    float* vertices;         // vertexCount x (x, y, z), model coordinates
    int32_t polygonCount;
    Polygon3D* polygons;
    float* vertexNormals;    // one normal point per vertex, or 0
    float* faceNormals;      // one normal point per polygon (its second vertex + the unit normal)
    uint32_t drawMode;       // OBJ3D_*
    int32_t textureCount;
    Obj3DTexture* textures;
    float radius;            // largest distance of a vertex from the origin
    int32_t vertexCapacity;  // room of vertices and polygons: the file header's counts
    int32_t polygonCapacity;
};

// ---- Building a model (the loader's operations) ---------------------------------------
// Every header word 0 except the id (kept) and the draw mode (1).
void Obj3D_Init(Object3D* model);
// Clears the polygon, sets its vertex count and allocates n vertex indexes
// (tracked allocator). 0, or 1 when out of memory (no list then).
int Obj3D_AllocVertexList(Polygon3D* polygon, int32_t n);
// Frees the vertex indexes and the texture coordinates, when present.
void Obj3D_FreeVertexList(Polygon3D* polygon);
// One normal point per polygon from its first three vertexes i0, i1, i2:
// n = (v[i0] - v[i1]) x (v[i2] - v[i1]), the point v[i1] + n / |n| (v[i1]
// when |n| = 0). 0, or 1 when out of memory.
int Obj3D_CalcFaceNormals(Object3D* model);
// One normal point per vertex: the vertex plus the unit sum of the face
// normals of the polygons that use it (the vertex itself when none or 0).
// 0, or 1 when out of memory.
int Obj3D_CalcVertexNormals(Object3D* model);
void Obj3D_CalcRadius(Object3D* model);
// 1 when every polygon's vertex indexes lie inside the model's vertices and
// its vertex count is 3 or 4: what the renderer relies on.
int Obj3D_IsSound(const Object3D* model);
// The services the model operations allocate and report through.
void Obj3D_SetServices(ModuleServices* services);
ModuleServices* Obj3D_Services(void);

// ---- Drawing --------------------------------------------------------------------------
// Draws the actor's model into the view's current window (the frame's render
// state): the actor's instance matrix is refilled from its angles first.
// Nothing for a null model.
void Obj3D_Draw(View* view, Actor* actor, Object3D* model);
// Shade rows (0 brightest .. 31 darkest) of n transformed vertices from their
// transformed vertex-normal points.
void Obj3D_LightVertices(const View* view, const float* normalPoints, const float* vertices, int32_t n,
                         float* shadeOut);
// Plots each vertex nearer than 1.0 in the colour, inside the window, its
// clip rows and before the column's wall depth.
void Obj3D_DrawPoints(const View* view, const float* vertices, int32_t colour, int32_t n);
// The painter's order of two visible polygons: the integer part of b's depth
// minus a's (farther first).
int obj3d_CompareDepth(const Polygon3D* a, const Polygon3D* b);
// The model an actor of representation 2 shows (its '3DOF' data word), 0 for none.
Object3D* Obj3D_ModelOf(const Actor* actor);
// The frame's object kind of 3D models: the bounding radius of the actor's
// model for the collection's cull (0 when it has nothing to draw, else 1),
// and the draw of the actor's model into the window in g_polyWindow.
int Obj3D_Bounds(const Actor* actor, float* radius);
void Obj3D_DrawActor(View* view, Actor* actor);
// The order in which the last Obj3D_Draw filled its polygons (model indexes),
// and their count: for tests.
int32_t Obj3D_LastDrawOrder(const int32_t** order);
