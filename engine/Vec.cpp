// Vectors, matrices and lights.

#include "engine/Vec.h"

#include "core/Math.h"
#include "engine/View.h"

// Does vector and matrix arithmetic on float arrays owned by the caller, and makes and frees the
// lights that hold a normalised direction. Vec_Rotate defines how a matrix acts, and
// Vec_TransformPoints adds a translation to it. Vec_FaceNormal passes its cross product through
// Vec_UnitFrom. Only the lights use the heap, through Tarn_Services.
void Mat_Identity(float* m)
{
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

void Mat_FromAngles(float* m, int32_t pitch, int32_t yaw, int32_t roll)
{
    float sp, cp, sy, cy, sr, cr;
    Math_SinCos(pitch, &sp, &cp);
    Math_SinCos(yaw, &sy, &cy);
    Math_SinCos(roll, &sr, &cr);
    // Used with Vec_Rotate, this turns a vector by yaw first, then pitch, then roll. With pitch
    // and roll 0, (1, 0, 0) becomes (cos yaw, 0, sin yaw).
    m[0] = sy * sr * sp + cr * cy;
    m[1] = sy * cr * sp - sr * cy;
    m[2] = cp * sy;
    m[3] = cp * sr;
    m[4] = cr * cp;
    m[5] = -sp;
    m[6] = cy * sr * sp - cr * sy;
    m[7] = sr * sy + cy * cr * sp;
    m[8] = cy * cp;
}

// Rotating by the result equals rotating by b first and then by a.
void Mat_Multiply(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[0 * 3 + c] * b[0 * 3 + r] + a[1 * 3 + c] * b[1 * 3 + r] + a[2 * 3 + c] * b[2 * 3 + r];
}

void Vec_Rotate(const float* v, const float* m, float* out)
{
    // Copied first, so out may be the same array as v.
    const float x = v[0], y = v[1], z = v[2];
    out[0] = m[0] * x + m[3] * y + m[6] * z;
    out[1] = m[1] * x + m[4] * y + m[7] * z;
    out[2] = m[2] * x + m[5] * y + m[8] * z;
}

void Vec_TransformPoints(const float* in, float* out, int32_t n, const float* m, const float* t)
{
    for (int32_t i = 0; i < n; ++i) {
        float r[3];
        Vec_Rotate(in + 3 * i, m, r);
        out[3 * i + 0] = r[0] + t[0];
        out[3 * i + 1] = r[1] + t[1];
        out[3 * i + 2] = r[2] + t[2];
    }
}

float Vec_Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Vec_EdgeDot(const float* p0, const float* p1, const float* p2)
{
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    return Vec_Dot(a, b);
}

void Vec_Normalize(const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    float sum = 0.0f;
    if (x != 0.0f)
        sum += x * x;
    if (y != 0.0f)
        sum += y * y;
    if (z != 0.0f)
        sum += z * z;
    const float length = Math_Sqrt(sum);
    if (length > 0.0f) {
        const float k = 1.0f / length;
        out[0] = x != 0.0f ? x * k : 0.0f;
        out[1] = y != 0.0f ? y * k : 0.0f;
        out[2] = z != 0.0f ? z * k : 0.0f;
    } else {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

void Vec_UnitFrom(const float* a, const float* b, float* out)
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float length = Math_Sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0f) {
        out[0] = b[0] + d[0] / length;
        out[1] = b[1] + d[1] / length;
        out[2] = b[2] + d[2] / length;
    } else {
        out[0] = b[0];
        out[1] = b[1];
        out[2] = b[2];
    }
}

// The result is a point, not a direction: p0 moved one unit along the normal. A triangle without
// area gives p0 itself, so subtract p0 to get the normal.
void Vec_FaceNormal(const float* p0, const float* p1, const float* p2, float* out)
{
    const float a[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float b[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    // The cross product of a and b: p0 = (0, 0, 0), p1 = (1, 0, 0), p2 = (0, 0, 1) gives (0, 1,
    // 0). Swapping p1 and p2 flips it.
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float tip[3] = {p0[0] + n[0], p0[1] + n[1], p0[2] + n[2]};
    Vec_UnitFrom(tip, p0, out);
}

// The caller owns the light until World_AddSpotLight accepts it; after that World_SysShutdown
// frees it.
SpotLight* Light_Create(float dx, float dy, float dz, float intensity)
{
    SpotLight* light = static_cast<SpotLight*>(Tarn_Services()->memAlloc(sizeof(SpotLight)));
    if (!light)
        return nullptr;
    light->dir[0] = dx;
    light->dir[1] = dy;
    light->dir[2] = dz;
    Vec_Normalize(light->dir, light->dir);
    light->viewDir[0] = light->viewDir[1] = light->viewDir[2] = 0.0f;
    light->intensity = intensity;
    return light;
}

void Light_Free(SpotLight* light)
{
    // Null is accepted because World_SysShutdown passes empty slots too.
    if (light)
        Tarn_Services()->memFree(light);
}
