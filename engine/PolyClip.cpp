// Polygon clipping against the view frustum in camera space, one plane after
// the other (Sutherland-Hodgman): near z >= 1, left x >= -z, right x <= z,
// then y >= z * the lower pitch slope and y <= z * the upper. Every attribute
// of a crossing point is interpolated with the position's fraction.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/Block.h"
#include "engine/Obj3D.h"
#include "engine/Poly.h"
#include "engine/View.h"

namespace {

constexpr int kMax = OBJ3D_MAX_CLIP_VERTICES;
constexpr int kAttrs = 3;   // u, v, shade at most

struct ClipVertex {
    float p[3];
    float a[kAttrs];
};

ClipVertex g_bufferA[kMax];
ClipVertex g_bufferB[kMax];

enum Plane { NEAR, LEFT, RIGHT, LOWER, UPPER };

// The coordinate c the plane bounds (c = k z), and k.
void PlaneTerms(const View* view, Plane plane, int* axis, float* k)
{
    switch (plane) {
    case LEFT: *axis = 0; *k = -1.0f; break;
    case RIGHT: *axis = 0; *k = 1.0f; break;
    case LOWER: *axis = 1; *k = view->pitchSlopeLow; break;
    case UPPER: *axis = 1; *k = view->pitchSlopeHigh; break;
    default: *axis = 2; *k = 1.0f; break;
    }
}

// Inside (on the plane counts) and exactly on the plane.
void Classify(const View* view, Plane plane, const ClipVertex& v, bool* inside, bool* on)
{
    const float x = v.p[0], y = v.p[1], z = v.p[2];
    switch (plane) {
    case NEAR: *inside = z >= 1.0f; *on = z == 1.0f; break;
    case LEFT: *inside = x >= -z; *on = x == -z; break;
    case RIGHT: *inside = x <= z; *on = x == z; break;
    case LOWER: {
        const float b = z * view->pitchSlopeLow;
        *inside = y >= b;
        *on = y == b;
        break;
    }
    case UPPER: {
        const float b = z * view->pitchSlopeHigh;
        *inside = y <= b;
        *on = y == b;
        break;
    }
    }
}

ClipVertex Crossing(const View* view, Plane plane, const ClipVertex& p, const ClipVertex& q, int attrs)
{
    ClipVertex out;
    float t;
    if (plane == NEAR) {
        t = (1.0f - p.p[2]) / (q.p[2] - p.p[2]);
        out.p[0] = p.p[0] + t * (q.p[0] - p.p[0]);
        out.p[1] = p.p[1] + t * (q.p[1] - p.p[1]);
        out.p[2] = 1.0f;
    } else {
        int c;
        float k;
        PlaneTerms(view, plane, &c, &k);
        const int other = c == 0 ? 1 : 0;
        const float pc = p.p[c], qc = q.p[c], pz = p.p[2], qz = q.p[2];
        const float numerator = pc * qz - qc * pz;
        const float denominator = (qz - pz) * k - (qc - pc);
        const float zs = denominator != 0.0f ? numerator / denominator : numerator;
        const float cs = k * zs;
        if (std::fabs(qc - pc) >= std::fabs(qz - pz))
            t = (cs - pc) / (qc - pc);
        else
            t = (zs - pz) / (qz - pz);
        out.p[c] = cs;
        out.p[2] = zs;
        out.p[other] = p.p[other] + t * (q.p[other] - p.p[other]);
    }
    for (int i = 0; i < attrs; ++i)
        out.a[i] = p.a[i] + t * (q.a[i] - p.a[i]);
    for (int i = attrs; i < kAttrs; ++i)
        out.a[i] = 0.0f;
    return out;
}

// One plane: from `in` (n vertices) into `out`; the new count. Emission stops
// at the buffer's room, which a convex polygon of at most 27 vertices never
// reaches.
int32_t ClipPlane(const View* view, Plane plane, const ClipVertex* in, int32_t n, ClipVertex* out, int attrs)
{
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ClipVertex& p = in[i == 0 ? n - 1 : i - 1];
        const ClipVertex& q = in[i];
        bool pIn = false, pOn = false, qIn = false, qOn = false;
        Classify(view, plane, p, &pIn, &pOn);
        Classify(view, plane, q, &qIn, &qOn);
        if (pIn && m < kMax)
            out[m++] = p;
        if (pIn != qIn && !pOn && !qOn && m < kMax)
            out[m++] = Crossing(view, plane, p, q, attrs);
    }
    return m;
}

// Packs the caller's arrays, clips through the five planes and unpacks the
// result. texCoords (2 per vertex) and shades (1) may be 0.
int32_t ClipAll(const View* view, float* vertices, float* texCoords, float* shades, int32_t count)
{
    if (count < 0 || count > kMax)
        return 0;
    const int attrs = 3;
    for (int32_t i = 0; i < count; ++i) {
        ClipVertex& v = g_bufferA[i];
        std::memcpy(v.p, vertices + 3 * i, sizeof v.p);
        v.a[0] = texCoords ? texCoords[2 * i] : 0.0f;
        v.a[1] = texCoords ? texCoords[2 * i + 1] : 0.0f;
        v.a[2] = shades ? shades[i] : 0.0f;
    }
    ClipVertex* in = g_bufferA;
    ClipVertex* out = g_bufferB;
    int32_t n = count;
    for (Plane plane : {NEAR, LEFT, RIGHT, LOWER, UPPER}) {
        n = ClipPlane(view, plane, in, n, out, attrs);
        ClipVertex* t = in;
        in = out;
        out = t;
        if (n < 3)
            return n;
    }
    for (int32_t i = 0; i < n; ++i) {
        Tarn_BlockCopy(vertices + 3 * i, in[i].p, int32_t(sizeof in[i].p));
        if (texCoords) {
            texCoords[2 * i] = in[i].a[0];
            texCoords[2 * i + 1] = in[i].a[1];
        }
        if (shades)
            shades[i] = in[i].a[2];
    }
    return n;
}

}   // namespace

int32_t Poly_Clip(const View* view, float* vertices, int32_t count)
{
    return ClipAll(view, vertices, nullptr, nullptr, count);
}

int32_t Poly_ClipTextured(const View* view, float* vertices, float* texCoords, int32_t count)
{
    return ClipAll(view, vertices, texCoords, nullptr, count);
}

int32_t Poly_ClipGouraud(const View* view, float* vertices, float* shades, int32_t count)
{
    return ClipAll(view, vertices, nullptr, shades, count);
}

int32_t Poly_ClipGouraudTextured(const View* view, float* vertices, float* texCoords, float* shades, int32_t count)
{
    return ClipAll(view, vertices, texCoords, shades, count);
}
