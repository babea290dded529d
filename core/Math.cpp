#include "core/Math.h"

#include <cstdlib>

// One angle unit in radians, 2 pi / 16384 as carried in single precision.
static const double math_step = 0.0003834951782226562;
static const double math_pi = 3.14159265358979323846;

// cos over a quarter turn and tan over a half turn, entry i at angle i.
static float math_cosTable[4097];
static float math_tanTable[8193];

static uint32_t math_randomState = MATH_RANDOM_SEED;

void Math_BuildTables(void)
{
    for (int i = 0; i <= 4096; i++)
        math_cosTable[i] = float(cosl((long double)i * math_step));
    for (int i = 0; i <= 8192; i++)
        math_tanTable[i] = float(tanl((long double)i * math_step));
}

void Math_SinCos(int32_t angle, float* sinOut, float* cosOut)
{
    const float* k = math_cosTable;
    int32_t a = angle & MATH_ANGLE_MASK;
    switch (a >> 12) {
    case 0:
        *sinOut = k[4096 - a];
        *cosOut = k[a];
        break;
    case 1:
        *sinOut = k[a - 4096];
        *cosOut = -k[8192 - a];
        break;
    case 2:
        *sinOut = -k[12288 - a];
        *cosOut = -k[a - 8192];
        break;
    default:
        *sinOut = -k[a - 12288];
        *cosOut = k[16384 - a];
        break;
    }
}

float Math_Sin(int32_t angle)
{
    float s, c;
    Math_SinCos(angle, &s, &c);
    return s;
}

float Math_Cos(int32_t angle)
{
    float s, c;
    Math_SinCos(angle, &s, &c);
    return c;
}

float Math_Tan(int32_t angle)
{
    int32_t a = angle & MATH_ANGLE_MASK;
    return math_tanTable[a < 8192 ? a : a - 8192];
}

// The first index whose cosine is at most |x|. The last entry, cos of just
// under a quarter turn, is still a little above 0, so the search stops there:
// tiny |x| and NaN (which compares false with everything) end at 4096.
static int32_t math_CosIndex(float x)
{
    float ax = std::fabs(x);
    for (int32_t i = 0; i < 4096; i++)
        if (math_cosTable[i] <= ax)
            return i;
    return 4096;
}

// Negative means a set sign bit, except for -0.
static bool math_IsNegative(float x) { return std::signbit(x) && x != 0.0f; }

int32_t Math_ArcCos(float x)
{
    int32_t i = math_CosIndex(x);
    return math_IsNegative(x) ? 8192 - i : i;
}

int32_t Math_ArcSin(float x)
{
    int32_t i = math_CosIndex(x);
    // 12288 + 4096 for a tiny negative x is the full turn, that is angle 0.
    return (math_IsNegative(x) ? 12288 + i : 4096 - i) & MATH_ANGLE_MASK;
}

// Radians to angle units, truncated toward zero. Multiplying before dividing
// by pi keeps the quarter and half turns exact (atan2(1, 0) is 4096, not 4095).
static int32_t math_RadiansToAngle(double radians)
{
    return Math_DoubleToInt(radians * 8192.0 / math_pi);
}

int32_t Math_ArcTan(float x) { return math_RadiansToAngle(std::atan(double(x))); }

int32_t Math_ArcTan2(float dx, float dz)
{
    return math_RadiansToAngle(std::atan2(double(dx), double(dz))) & MATH_ANGLE_MASK;
}

int16_t Math_AngleDiff(int32_t a, int32_t b)
{
    int32_t d = (b & MATH_ANGLE_MASK) - (a & MATH_ANGLE_MASK);
    if (d > 8192)
        d -= 16384;
    else if (d < -8192)
        d += 16384;
    return int16_t(d);
}

// ---- Random numbers ----------------------------------------------------------

// A Galois shift register: shift right, and when a 1 falls out fold in the taps.
uint32_t Math_Random(void)
{
    uint32_t s = math_randomState;
    math_randomState = (s & 1) ? (s >> 1) ^ 0xA3000000u : s >> 1;
    return math_randomState;
}

void Math_RandomStir(void)
{
    for (int n = rand() & 7; n > 0; n--)
        Math_Random();
}

// A 16.16 value in [0, max) from the state r: r itself when it already lies
// there, else its low 16 bits scaled to the range.
static float math_ScaleRandom(uint32_t r, float max)
{
    int32_t m = Math_FloatToIntRound(max * 65536.0f);
    int32_t sr = int32_t(r);
    int32_t result;
    if (sr >= 0 && sr < m)
        result = sr;
    else
        result = int32_t((int64_t(r & 0xFFFF) * m) >> 16);
    return float(result) / 65536.0f;
}

float Math_RandomFloat(float max) { return math_ScaleRandom(Math_Random(), max); }

float Math_RandomFloatStirred(float max)
{
    Math_RandomStir();
    return math_ScaleRandom(math_randomState, max);
}

uint32_t Math_GetRandomState(void) { return math_randomState; }
void Math_SetRandomState(uint32_t state) { math_randomState = state; }

// ---- 2D and polar ------------------------------------------------------------

float Math_Sqrt(float x) { return std::sqrt(x); }

float Math_Distance2D(float dx, float dz)
{
    float hx = dx * 0.5f, hz = dz * 0.5f;
    return 2.0f * std::sqrt(hx * hx + hz * hz);
}

float Math_DistanceApprox(float x1, float z1, float x2, float z2)
{
    float a = std::fabs(x2 - x1), b = std::fabs(z2 - z1);
    return a + b - (a < b ? a : b) / 2.0f;
}

void Math_SetLength2D(float* x, float* z, float length)
{
    float current = Math_Distance2D(*x, *z);
    if (current == 0.0f)
        return;
    float scale = length / current;
    *x *= scale;
    *z *= scale;
}

float Math_ClampLength2D(float* x, float* z, float maximum)
{
    float current = Math_Distance2D(*x, *z);
    if (current <= maximum)
        return current;
    float scale = maximum / current;
    *x *= scale;
    *z *= scale;
    return maximum;
}

float Math_Normalize2D(float dx, float dz, float* outX, float* outZ)
{
    float length = Math_Distance2D(dx, dz);
    if (length == 0.0f) {
        *outX = 0.0f;
        *outZ = 0.0f;
    } else {
        *outX = dx / length;
        *outZ = dz / length;
    }
    return length;
}

void Math_AddPolar2D(float* x, float* z, int32_t angle, float length)
{
    float s, c;
    Math_SinCos(angle, &s, &c);
    *x += length * s;
    *z += length * c;
}

void Math_PolarStep2D(PolarStep* step)
{
    Math_AddPolar2D(&step->x, &step->z, step->angle, step->distance);
}

void Math_AddPolar(PolarVector* v)
{
    float sinYaw, cosYaw, sinPitch, cosPitch;
    Math_SinCos(v->yaw, &sinYaw, &cosYaw);
    Math_SinCos(v->pitch, &sinPitch, &cosPitch);
    v->x += v->length * sinYaw * cosPitch;
    v->y += v->length * sinPitch;
    v->z += v->length * cosYaw * cosPitch;
}

void Math_ToPolar(PolarVector* v)
{
    float h = Math_Distance2D(v->x, v->z);
    if (h != 0.0f) {
        float hh = h * 0.5f, hy = v->y * 0.5f;
        v->length = 2.0f * std::sqrt(hh * hh + hy * hy);
        // Pitch stays a signed value in 16 bits: -4096 is 0xF000.
        v->pitch = uint16_t(Math_ArcTan(v->y / h));
        v->yaw = uint16_t(Math_ArcTan2(v->x, v->z));
    } else {
        v->length = std::fabs(v->y);
        if (v->y > 0.0f)
            v->pitch = 4096;
        else if (v->y < 0.0f)
            v->pitch = 0xF000;
    }
}

// ---- Geometry tests ----------------------------------------------------------

int Math_SegmentSide(const MathPoint* a, const MathPoint* b, const MathPoint* c, const MathPoint* d)
{
    float ex = b->x - a->x, ez = b->z - a->z;
    float d1 = (c->x - a->x) * ez - (c->z - a->z) * ex;
    float d2 = (d->x - a->x) * ez - ex * (d->z - a->z);
    if (d1 > -0.001f && d2 > -0.001f)
        return 1;
    if (d1 < 0.001f && d2 < 0.001f)
        return 2;
    return 0;
}

int Math_SegmentCross(float px, float pz, float ax, float az, float bx, float bz)
{
    float dX = ax - bx, dZ = az - bz;
    float lowZ = az < bz ? az : bz, highZ = az < bz ? bz : az;
    if (dX == 0.0f) {
        if (pz >= lowZ && pz <= highZ && ax >= px)
            return ax == px ? 0 : 1;
        return -1;
    }
    float leftX = ax < bx ? ax : bx, rightX = ax < bx ? bx : ax;
    if (dZ == 0.0f) {
        if (az != pz || rightX < px)
            return -1;
        return leftX <= px ? 0 : 1;
    }
    if (rightX < px || pz < lowZ || pz > highZ)
        return -1;
    float sx = ax < bx ? ax : bx;
    float sz = ax < bx ? az : bz;
    float u = std::fabs(pz - sz) * std::fabs(dX);
    float v = (px - sx) * std::fabs(dZ);
    if (u == v)
        return 0;
    return u < v ? -1 : 1;
}

int Math_RayHitsCircle(const MathCircle* circle, const MathRay* ray)
{
    float fx = ray->x - circle->x, fz = ray->z - circle->z;
    if (std::fabs(fx) > 100.0f || std::fabs(fz) > 100.0f)
        return 0;
    float b = ray->dirZ * fz + ray->dirX * fx;
    float disc = b * b - (fx * fx + fz * fz - circle->radius * circle->radius);
    if (!(disc >= 0.0f))
        return 0;
    float root = std::sqrt(disc);
    return (-(b + root) < ray->length || root - b < ray->length) ? 1 : 0;
}

int Math_SegmentsIntersect(const MathPoint* a, const MathPoint* b, const MathPoint* c, const MathPoint* d)
{
    if (std::fmax(a->x, b->x) < std::fmin(c->x, d->x) || std::fmax(c->x, d->x) < std::fmin(a->x, b->x) ||
        std::fmax(a->z, b->z) < std::fmin(c->z, d->z) || std::fmax(c->z, d->z) < std::fmin(a->z, b->z))
        return 0;
    float rx = b->x - a->x, rz = b->z - a->z;
    float sx = d->x - c->x, sz = d->z - c->z;
    float denom = rx * sz - rz * sx;
    if (denom == 0.0f)
        return 0;
    float qx = c->x - a->x, qz = c->z - a->z;
    float t = (qx * sz - qz * sx) / denom;   // along a-b
    float u = (qx * rz - qz * rx) / denom;   // along c-d
    return (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f) ? 1 : 0;
}

// ---- 16.16 fixed point -----------------------------------------------------

int32_t Math_FixMul(int32_t a, int32_t b)
{
    // The product of two int32 always fits in 64 bits; the shift of a
    // negative value is arithmetic, and keeping the low 32 bits wraps.
    int64_t product = int64_t(a) * int64_t(b);
    return int32_t(uint32_t(uint64_t(product >> 16)));
}

int32_t Math_FixDiv(int32_t a, int32_t b)
{
    if (b == 0)
        b = 1;
    // |a| * 65536 is below 2^47, so neither the scaling nor the division can
    // overflow 64 bits; only the quotient may not fit 32.
    int64_t q = (int64_t(a) * 65536) / b;
    if (q > INT32_MAX)
        return INT32_MAX;
    if (q < INT32_MIN)
        return INT32_MIN;
    return int32_t(q);
}
