// The 3D object renderer: one actor's model into the current window.

#include "engine/Obj3D.h"

#include <cstring>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Obj3DO.h"
#include "engine/Poly.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Shade.h"
#include "engine/Vec.h"
#include "engine/View.h"
#include "world/Actor.h"
#include "world/Sector.h"

namespace {

// Takes one actor's model from model space to pixels. Obj3D_Draw moves vertices and normal points
// into view space, lights vertices if the model is Gouraud shaded, drops back faces, sorts the
// rest far to near, then copies, clips, projects and fills one face after another. Obj3D_DrawActor
// and Obj3D_Bounds both find the model through Obj3D_ModelOf. The stages pass data through the
// static buffers here, so a draw must finish before the next one starts, and each draw overwrites
// the previous draw order.
constexpr int32_t kClip = OBJ3D_MAX_CLIP_VERTICES;

// Work buffers, sized by the model limits.
float g_vertices[OBJ3D_MAX_VERTICES * 3];
// Holds normal points straight after the transform, then plain normal vectors once Obj3D_Draw has
// subtracted each face's second vertex.
float g_faceNormals[OBJ3D_MAX_POLYGONS * 3];
float g_normalPoints[OBJ3D_MAX_VERTICES * 3];
float g_shades[OBJ3D_MAX_VERTICES];
// Pointers into the model's own polygon array, so sorting moves pointers and leaves the model's
// order alone.
Polygon3D* g_visible[OBJ3D_MAX_POLYGONS];
int32_t g_order[OBJ3D_MAX_POLYGONS];
int32_t g_orderCount = 0;
// Scratch for the one face being drawn. Clipping can add corners, hence room for kClip of them
// rather than the four a model face may have.
float g_polyVertices[kClip * 3];
float g_polyTex[kClip * 2];
float g_polyShades[kClip];
ProjectedPoint g_screen[kClip];

}   // namespace

int obj3d_CompareDepth(const Polygon3D* a, const Polygon3D* b)
{
    return Math_FloatToInt(b->depth - a->depth);
}

namespace {

// Whether `key` is drawn before `placed`: the comparator orders faces whose
// depths are a unit or more apart; the faces it calls equal go farthest
// first too (the nearer of two faces a fraction of a unit apart must not be
// covered by the farther), and equal depths keep their model order.
bool DrawnBefore(const Polygon3D* key, const Polygon3D* placed)
{
    // The arguments are swapped so that a positive result means key is farther. With key at 10.4
    // and placed at 10.0 the gap may convert to 0, and the direct comparison then still puts key
    // first.
    const int order = obj3d_CompareDepth(placed, key);
    return order != 0 ? order > 0 : placed->depth < key->depth;
}

// An insertion sort: it asks about one pair at a time, so a comparator whose
// "equal" is not transitive cannot upset it.
void SortByDepth(Polygon3D** list, int32_t n)
{
    for (int32_t i = 1; i < n; ++i) {
        Polygon3D* key = list[i];
        int32_t j = i - 1;
        // Stops at the first face that key need not precede, so equal depths never swap and the
        // sort is stable.
        while (j >= 0 && DrawnBefore(key, list[j])) {
            list[j + 1] = list[j];
            --j;
        }
        list[j + 1] = key;
    }
}

}   // namespace

int32_t Obj3D_LastDrawOrder(const int32_t** order)
{
    // The caller receives a pointer to the static buffer, not a copy, so the next Obj3D_Draw
    // changes what it sees. A null argument asks for the count alone.
    if (order)
        *order = g_order;
    return g_orderCount;
}

// Works in brightness from 0 to 31 and inverts it at the end into a shade row. Spotlights and the
// lamp add up, the sector light acts as a minimum, and distance then darkens the result.
void Obj3D_LightVertices(const View* view, const float* normalPoints, const float* vertices, int32_t n,
                         float* shadeOut)
{
    const int32_t L = g_frameLight.sectorLight;
    for (int32_t i = 0; i < n; ++i) {
        float z = vertices[3 * i + 2];
        // Written as a negated test so that a NaN depth also becomes 0, as does a vertex behind
        // the viewer.
        if (!(z >= 0.0f))
            z = 0.0f;
        // Full sector light gives the brightest row at once, with no fading by distance.
        if (L >= 31) {
            shadeOut[i] = 0.0f;
            continue;
        }
        int32_t sum = 0;
        if (g_world)
            for (int32_t k = 0; k < g_world->lightCount && k < WORLD_MAX_LIGHTS; ++k) {
                const SpotLight* light = g_world->lights[k];
                if (!light)
                    continue;
                const float origin[3] = {0.0f, 0.0f, 0.0f};
                // Subtracting the vertex turns the stored normal point back into a direction,
                // because both went through the same transform.
                const float normal[3] = {normalPoints[3 * i] - vertices[3 * i],
                                         normalPoints[3 * i + 1] - vertices[3 * i + 1],
                                         normalPoints[3 * i + 2] - vertices[3 * i + 2]};
                const float p = Vec_EdgeDot(origin, light->viewDir, normal);
                // A negative product is dropped rather than subtracted. Each light becomes an
                // integer before it is added: intensity 0.5 with p 0.8 gives 12.4, which counts as
                // 12.
                if (p > 0.0f)
                    sum += Math_FloatToInt(light->intensity * 31.0f * p);
            }
        // The scale is 16.16 fixed point: 65536 leaves the sum as it is, and 32768 turns 12 into
        // 6.
        int32_t light = Math_FloatToInt(float(g_frameLight.scaled) / 65536.0f * float(sum));
        if (view->lampOn && view->lockedFalloff) {
            // Falloff entries are a quarter of a depth unit apart: z = 10 gives 655360 >> 14 = 40.
            // From z = 31.75 on, the last entry, 127, is used.
            int32_t k = Math_FloatToInt(z * 65536.0f) >> 14;
            if (k > 127)
                k = 127;
            if (k < 0)
                k = 0;
            // Larger falloff or shift values weaken the lamp. Falloff 5 and shift 6 add 20, and a
            // result of zero or less adds nothing.
            const int32_t lamp = 31 - view->lockedFalloff[k] - view->lampShift;
            if (lamp > 0)
                light += lamp;
        }
        // The brighter of the two wins; they are not summed. With light 20 over sector light 12 at
        // z = 32, the fade takes off 3, leaving level 17 and shade row 14.
        float level = float(light > L ? light : L);
        level -= 3.0f / 32.0f * z;
        // Keeps distance from darkening a vertex below the frame's minimum. The clamps to 0..31
        // come afterwards because this minimum may itself lie outside that range.
        if (level < float(g_frameLight.sevenEighths))
            level = float(g_frameLight.sevenEighths);
        if (level < 0.0f)
            level = 0.0f;
        if (level > 31.0f)
            level = 31.0f;
        shadeOut[i] = 31.0f - level;
    }
}

void Obj3D_DrawPoints(const View* view, const float* vertices, int32_t colour, int32_t n)
{
    if (!view->pixels)
        return;
    const PolyWindow& rs = g_polyWindow;
    for (int32_t i = 0; i < n; ++i) {
        const float x = vertices[3 * i], y = vertices[3 * i + 1], z = vertices[3 * i + 2];
        // Rejects points at or behind depth 1 before the division by z; NaN fails the test too.
        if (!(z > 1.0f))
            continue;
        const int32_t column = Math_FloatToInt(x / z * view->focal + view->centreColumnF + 0.5f);
        const int32_t row = Math_FloatToInt(y / z * view->focal + view->horizonRowF + 0.5f);
        // Window edges are inclusive. This test must precede the per-column lookups and the pixel
        // write, which use column and row as indexes without another check.
        if (column < rs.left || column > rs.right || row < rs.top || row > rs.bottom)
            continue;
        // Wall depths are stored in sixteenths: 160 means 10.0, so a point at exactly 10.0 is
        // hidden and one at 9.9 is drawn.
        if (rs.wallDepth && !(z < float(rs.wallDepth[column]) / 16.0f))
            continue;
        if (rs.topClip && rs.bottomClip && (row < rs.topClip[column] || row > rs.bottomClip[column]))
            continue;
        view->pixels[intptr_t(row) * view->width + column] = uint8_t(colour);
    }
}

void Obj3D_Draw(View* view, Actor* actor, Object3D* model)
{
    // Reset before any early return, so a rejected model or a point display reports an empty order
    // instead of the previous one.
    g_orderCount = 0;
    // The buffers have fixed sizes and the loops below index through the model unchecked, so both
    // the soundness test and the size limits must pass first.
    if (!model || !actor || !Obj3D_IsSound(model) || model->vertexCount > OBJ3D_MAX_VERTICES ||
        model->polygonCount > OBJ3D_MAX_POLYGONS)
        return;
    float identity[9];
    // An actor without a 3DO instance uses the local array. Despite its name it never stays an
    // identity, since the angles are written into it next.
    float* instanceMatrix = identity;
    if (actor->repType == REP_3DO && actor->pRepInstance)
        instanceMatrix = Obj3DO_GetMatrix(static_cast<Obj3DOInstance*>(actor->pRepInstance));
    Mat_FromAngles(instanceMatrix, actor->pitch, actor->yaw, actor->roll);
    // The y offset changes sign because view y grows with the screen row, opposite to the world's
    // height.
    const float d[3] = {actor->pos[0] - view->camX, -(actor->pos[1] - view->camY), actor->pos[2] - view->camZ};
    float t[3], M[9];
    Vec_Rotate(d, view->matrix, t);
    Mat_Multiply(view->matrix, instanceMatrix, M);
    Vec_TransformPoints(model->vertices, g_vertices, model->vertexCount, M, t);

    // An exact comparison: the points bit combined with another mode bit takes the polygon path.
    if (model->drawMode == OBJ3D_POINTS) {
        const int32_t colour = model->polygonCount > 0 ? model->polygons[0].colour : 0;
        Obj3D_DrawPoints(view, g_vertices, colour, model->vertexCount);
        return;
    }
    if (!model->faceNormals)
        return;
    Vec_TransformPoints(model->faceNormals, g_faceNormals, model->polygonCount, M, t);
    for (int32_t p = 0; p < model->polygonCount; ++p) {
        // The second vertex is the one each face normal point was built from. Subtracting any
        // other would add an edge of the face to the normal.
        const float* second = g_vertices + 3 * model->polygons[p].vertexIndexes[1];
        for (int c = 0; c < 3; ++c)
            g_faceNormals[3 * p + c] -= second[c];
    }
    const bool gouraud = (model->drawMode & OBJ3D_GOURAUD) && model->vertexNormals;
    if (gouraud) {
        Vec_TransformPoints(model->vertexNormals, g_normalPoints, model->vertexCount, M, t);
        Obj3D_LightVertices(view, g_normalPoints, g_vertices, model->vertexCount, g_shades);
    }

    int32_t visible = 0;
    for (int32_t p = 0; p < model->polygonCount; ++p) {
        Polygon3D* poly = &model->polygons[p];
        if (Poly_IsBackFace(g_faceNormals + 3 * p, g_vertices + 3 * poly->vertexIndexes[1]))
            continue;
        float sum = 0.0f;
        for (int32_t k = 0; k < poly->vertexCount; ++k)
            sum += g_vertices[3 * poly->vertexIndexes[k] + 2];
        // The soundness check guarantees at least three vertices, so the divisor is not zero.
        // Depths 4, 4, 6 and 6 give 5. The value is stored in the model, where the sort and the
        // flat and textured lighting read it.
        poly->depth = sum / float(poly->vertexCount);
        g_visible[visible++] = poly;
    }
    SortByDepth(g_visible, visible);

    const bool mapsValid = view->colourMapsValid && view->lockedColourMap;
    for (int32_t i = 0; i < visible; ++i) {
        const Polygon3D* poly = g_visible[i];
        // Sorting lost the position in the list, so the model index is recovered from the pointer;
        // the face normals and the draw order are indexed by it.
        const int32_t p = int32_t(poly - model->polygons);
        int kind = poly->shadeKind;
        RenderTexture tex{};
        const bool textured = kind == SHADE_TEXTURE || kind == SHADE_GOURTEX || kind == SHADE_PLANE;
        // Runs before the fallbacks below, so a face whose texture cannot be found is skipped even
        // if it also lacks coordinates.
        if (textured && !Render_TextureFromInfo(poly->texture, &tex))
            continue;   // a missing texture draws nothing
        // A textured face whose texture section ended early has no
        // coordinates: it is drawn flat.
        if ((kind == SHADE_TEXTURE || kind == SHADE_GOURTEX) && !poly->texCoords)
            kind = SHADE_FLAT;
        // Without vertex normals g_shades was not filled for this model and would hold old values,
        // so the face drops to the matching kind with one shade for the whole face.
        if ((kind == SHADE_GOURAUD || kind == SHADE_GOURTEX) && !gouraud)
            kind = kind == SHADE_GOURAUD ? SHADE_FLAT : SHADE_TEXTURE;
        const int32_t n = poly->vertexCount;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t vi = poly->vertexIndexes[k];
            // Faces share vertices, so each works on its own copy and clipping leaves g_vertices
            // intact for the next one.
            std::memcpy(g_polyVertices + 3 * k, g_vertices + 3 * vi, 3 * sizeof(float));
            if (kind == SHADE_TEXTURE || kind == SHADE_GOURTEX) {
                g_polyTex[2 * k] = poly->texCoords[2 * k];
                g_polyTex[2 * k + 1] = poly->texCoords[2 * k + 1];
            }
            if (kind == SHADE_GOURAUD || kind == SHADE_GOURTEX)
                g_polyShades[k] = g_shades[vi];
        }
        int32_t m;
        switch (kind) {
        case SHADE_GOURAUD: m = Poly_ClipGouraud(view, g_polyVertices, g_polyShades, n); break;
        case SHADE_TEXTURE: m = Poly_ClipTextured(view, g_polyVertices, g_polyTex, n); break;
        case SHADE_GOURTEX: m = Poly_ClipGouraudTextured(view, g_polyVertices, g_polyTex, g_polyShades, n); break;
        default: m = Poly_Clip(view, g_polyVertices, n); break;
        }
        // Fewer than three corners enclose no area. Such a face is also left out of the recorded
        // order.
        if (m < 3)
            continue;
        View_ProjectPoints(view, g_polyVertices, g_screen, m);
        if (g_orderCount < OBJ3D_MAX_POLYGONS)
            g_order[g_orderCount++] = p;
        const float* normal = g_faceNormals + 3 * p;
        switch (kind) {
        case SHADE_FLAT: {
            // Without valid colour maps the face keeps its own palette colour, unlit.
            const int32_t colour = mapsValid ? Poly_LitColour(view, view->lockedColourMap, view->lockedFalloff,
                                                              normal, poly->colour, poly->depth)
                                             : poly->colour;
            Poly_FillFlat(view, g_screen, colour, m);
            break;
        }
        case SHADE_GOURAUD:
            Poly_FillGouraud(view, g_screen, g_polyShades, poly->colour, m);
            break;
        case SHADE_TEXTURE: {
            const uint8_t* shade = mapsValid ? Poly_LitShade(view, view->lockedColourMap, view->lockedFalloff,
                                                             normal, poly->depth)
                                             : nullptr;
            Poly_FillTextured(view, g_screen, g_polyTex, m, &tex, shade);
            break;
        }
        case SHADE_GOURTEX:
            Poly_FillGouraudTextured(view, g_screen, g_polyTex, g_polyShades, m, &tex);
            break;
        case SHADE_PLANE: {
            const Sector* s = actor->pSector;
            const float height = model->vertices[3 * poly->vertexIndexes[0] + 1] + actor->pos[1];
            Poly_FillPlane(view, g_screen, m, &tex, height, s ? s->texU[SECTOR_TEX_CEILING] : 0.0f,
                           s ? s->texV[SECTOR_TEX_CEILING] : 0.0f, s ? s->texU[SECTOR_TEX_FLOOR] : 0.0f,
                           s ? s->texV[SECTOR_TEX_FLOOR] : 0.0f);
            break;
        }
        default:
            break;
        }
    }
}

// Checks the representation type before treating hRep as a memory handle, then accepts the block
// only if the id stored in it equals that handle.
Object3D* Obj3D_ModelOf(const Actor* actor)
{
    if (!actor || actor->repType != REP_3DO || !actor->hRep)
        return nullptr;
    const MHANDLE h = reinterpret_cast<MHANDLE>(actor->hRep);
    auto* model = static_cast<Object3D*>(MEMREF(h));
    return model && model->id == h ? model : nullptr;
}

// Leaves radius untouched when it returns 0, so callers must test the result before reading it.
int Obj3D_Bounds(const Actor* actor, float* radius)
{
    const Object3D* model = Obj3D_ModelOf(actor);
    if (!model || model->polygonCount <= 0)
        return 0;
    *radius = model->radius;
    return 1;
}

void Obj3D_DrawActor(View* view, Actor* actor)
{
    Obj3D_Draw(view, actor, Obj3D_ModelOf(actor));
}
