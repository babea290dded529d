// Building a model: header reset, polygon vertex lists, face and vertex
// normals, bounding radius.

#include <cstring>

#include "core/Math.h"
#include "engine/Obj3D.h"
#include "engine/Vec.h"

namespace {

// Prepares the model data that the renderer depends on. Obj3D_Init and Obj3D_AllocVertexList set
// up empty records, and once vertices and indexes are filled in, the face normals, vertex normals
// and radius can be derived. Face normals must come before vertex normals, which are summed from
// them. Allocation goes through the shared service pointer held here, so the services must not
// change between allocating a block and freeing it.
ModuleServices* g_services = nullptr;

}   // namespace

void Obj3D_SetServices(ModuleServices* services)
{
    g_services = services;
}

ModuleServices* Obj3D_Services(void)
{
    // Looked up on each call, so passing null to Obj3D_SetServices brings the defaults back.
    return g_services ? g_services : Services_GetDefaults();
}

void Obj3D_Init(Object3D* model)
{
    // The id must survive the clearing because Obj3D_ModelOf compares it with the actor's handle.
    // Arrays the model already owns are not freed, only forgotten.
    const MHANDLE id = model->id;
    std::memset(model, 0, sizeof *model);
    model->id = id;
    model->drawMode = OBJ3D_DEFAULT;
}

int Obj3D_AllocVertexList(Polygon3D* polygon, int32_t n)
{
    // Overwrites any list the polygon already had without freeing it, so call Obj3D_FreeVertexList
    // first when reusing one.
    std::memset(polygon, 0, sizeof *polygon);
    // A count outside 1 to 4 returns 1 just as running out of memory does, and the polygon stays
    // cleared.
    if (n <= 0 || n > OBJ3D_MAX_POLY_VERTICES)
        return 1;
    polygon->vertexIndexes = static_cast<int32_t*>(Obj3D_Services()->memAlloc(sizeof(int32_t) * size_t(n)));
    if (!polygon->vertexIndexes)
        return 1;
    std::memset(polygon->vertexIndexes, 0, sizeof(int32_t) * size_t(n));
    // Set only after the allocation succeeds, so a failed polygon never claims vertices it has no
    // list for.
    polygon->vertexCount = n;
    return 0;
}

void Obj3D_FreeVertexList(Polygon3D* polygon)
{
    ModuleServices* phs = Obj3D_Services();
    if (polygon->vertexIndexes)
        phs->memFree(polygon->vertexIndexes);
    if (polygon->texCoords)
        phs->memFree(polygon->texCoords);
    // Clearing the pointers makes a second call harmless. The texture handle, colour and shade
    // kind stay as they were.
    polygon->vertexIndexes = nullptr;
    polygon->texCoords = nullptr;
    polygon->vertexCount = 0;
}

int Obj3D_IsSound(const Object3D* model)
{
    // A missing array is acceptable only when its count is 0, so an empty model passes.
    if (!model || model->vertexCount < 0 || model->polygonCount < 0 || (model->vertexCount && !model->vertices) ||
        (model->polygonCount && !model->polygons))
        return 0;
    for (int32_t p = 0; p < model->polygonCount; ++p) {
        const Polygon3D& poly = model->polygons[p];
        if (poly.vertexCount < 3 || poly.vertexCount > OBJ3D_MAX_POLY_VERTICES || !poly.vertexIndexes)
            return 0;
        for (int32_t i = 0; i < poly.vertexCount; ++i)
            if (poly.vertexIndexes[i] < 0 || poly.vertexIndexes[i] >= model->vertexCount)
                return 0;
    }
    return 1;
}

// Can be run again after vertices change, since the old array is freed first. The indexes are not
// range-checked here, so they must already be valid. If memory runs out faceNormals stays null,
// and Obj3D_Draw then draws no polygons.
int Obj3D_CalcFaceNormals(Object3D* model)
{
    ModuleServices* phs = Obj3D_Services();
    if (model->faceNormals)
        phs->memFree(model->faceNormals);
    model->faceNormals = nullptr;
    if (model->polygonCount <= 0)
        return 0;
    model->faceNormals = static_cast<float*>(phs->memAlloc(sizeof(float) * 3 * size_t(model->polygonCount)));
    if (!model->faceNormals)
        return 1;
    const float* v = model->vertices;
    for (int32_t p = 0; p < model->polygonCount; ++p) {
        const Polygon3D& poly = model->polygons[p];
        float* out = model->faceNormals + 3 * p;
        if (poly.vertexCount < 3 || !poly.vertexIndexes) {
            // A polygon without a usable list still gets an entry, so that entry p keeps belonging
            // to polygon p.
            out[0] = out[1] = out[2] = 0.0f;
            continue;
        }
        const int32_t i0 = poly.vertexIndexes[0], i1 = poly.vertexIndexes[1], i2 = poly.vertexIndexes[2];
        // The second vertex is passed first because the normal point is anchored there. With
        // corners (6,0,0), (5,0,0) and (5,1,0) the point is (5,0,1).
        Vec_FaceNormal(v + 3 * i1, v + 3 * i2, v + 3 * i0, out);
    }
    return 0;
}

// Tests every polygon for each vertex, so the cost grows with the product of both counts. Without
// face normals each vertex becomes its own normal point, which later reads as a zero normal.
int Obj3D_CalcVertexNormals(Object3D* model)
{
    ModuleServices* phs = Obj3D_Services();
    if (model->vertexNormals)
        phs->memFree(model->vertexNormals);
    model->vertexNormals = nullptr;
    if (model->vertexCount <= 0)
        return 0;
    model->vertexNormals = static_cast<float*>(phs->memAlloc(sizeof(float) * 3 * size_t(model->vertexCount)));
    if (!model->vertexNormals)
        return 1;
    const float* v = model->vertices;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        // The sum of the unit normals of the faces that hold the vertex. A
        // face's normal point lies one unit from the face's second vertex,
        // so that vertex is what is taken off (taking off vertex i would add
        // the edge from i to the second vertex to the normal).
        float s[3] = {0.0f, 0.0f, 0.0f};
        bool used = false;
        for (int32_t p = 0; p < model->polygonCount && model->faceNormals; ++p) {
            const Polygon3D& poly = model->polygons[p];
            bool has = false;
            for (int32_t k = 0; k < poly.vertexCount; ++k)
                has = has || poly.vertexIndexes[k] == i;
            if (!has || poly.vertexCount < 3)
                continue;
            used = true;
            const float* second = v + 3 * poly.vertexIndexes[1];
            for (int c = 0; c < 3; ++c)
                s[c] += model->faceNormals[3 * p + c] - second[c];
        }
        float* out = model->vertexNormals + 3 * i;
        const float length = Math_Sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        // Normals (0,0,1) and (1,0,0) sum to length 1.414, giving an offset of about (0.707, 0,
        // 0.707). Opposite normals can cancel to 0, and the test then avoids dividing by it.
        for (int c = 0; c < 3; ++c)
            out[c] = used && length > 0.0f ? v[3 * i + c] + s[c] / length : v[3 * i + c];
    }
    return 0;
}

// Measured from the model's origin rather than its centre, so the value holds for any rotation
// about that origin. A farthest vertex at (3,4,0) gives 5, and a model without vertices gives 0.
void Obj3D_CalcRadius(Object3D* model)
{
    float radius = 0.0f;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        const float* p = model->vertices + 3 * i;
        const float d = Math_Sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (d > radius)
            radius = d;
    }
    model->radius = radius;
}
