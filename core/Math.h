// The math library the engine, physics, actors and gameplay share:
// trigonometry on 14-bit integer angles through precomputed tables, inverse
// functions, a shift-register random generator, 2D distances and vectors,
// polar steps, segment tests for the sector geometry, 16.16 fixed point, and
// the one set of real-to-integer conversions every module uses.
//
// Angles: only the low 14 bits count, 16384 units per turn (4096 = 90 deg).
// Angle 0 points along +z, 4096 along +x: a step d in direction a moves x by
// d * sin(a) and z by d * cos(a). A 2D vector is (x, z).
//
// Nothing here allocates. The library is built without fast-math and without
// multiply-add contraction, so results are the same on every build.
#pragma once

#include <cmath>
#include <cstdint>

// ---- Real-to-integer conversions ----------------------------------------
// Every conversion of a real to an integer goes through these: NaN gives 0,
// values beyond the int32 range give INT32_MIN or INT32_MAX, the rest are
// truncated toward zero (or rounded to nearest, ties to even, for *Round).

inline int32_t Math_FloatToInt(float x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(x);
}

inline int32_t Math_DoubleToInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483648.0)
        return INT32_MAX;
    if (x <= -2147483649.0)
        return INT32_MIN;
    return int32_t(x);
}

inline int32_t Math_FloatToIntRound(float x)
{
    if (!(x == x))
        return 0;
    return Math_FloatToInt(std::nearbyint(x));
}

// ---- Types ---------------------------------------------------------------

enum : int32_t {
    MATH_ANGLE_MASK = 0x3FFF,   // 14 bits
    MATH_ANGLE_90 = 4096,
    MATH_ANGLE_180 = 8192,
    MATH_ANGLE_270 = 12288,
    MATH_ANGLE_FULL = 16384,
};

// The generator's state at program start; the game never reseeds it.
constexpr uint32_t MATH_RANDOM_SEED = 0x742389AC;

// A point of the sector geometry.
struct MathPoint {
    float x, z;
};

struct MathCircle {
    float x, z, radius;
};

// A ray from (x, z) along the unit direction (dirX, dirZ), `length` long.
struct MathRay {
    float x, z;
    float length;
    float dirX, dirZ;
};

// A position and a step: length along (pitch, yaw); pitch is positive upward.
struct PolarVector {
    float x, y, z;
    float length;
    uint16_t pitch;
    uint16_t yaw;
};

// A 2D position and a step of `distance` along `angle`.
struct PolarStep {
    float x, z;
    float distance;
    uint16_t angle;
};

// ---- Trigonometry (angles are masked to 14 bits) -------------------------

void Math_BuildTables(void);   // fills the cosine and tangent tables; before any other use
void Math_SinCos(int32_t angle, float* sinOut, float* cosOut);
float Math_Sin(int32_t angle);
float Math_Cos(int32_t angle);
float Math_Tan(int32_t angle);   // angles of the second half turn use the first
// Inverse cosine and sine by a search of the cosine table; |x| >= 1 gives the
// end points; NaN and |x| below the table's last entry count as 0
// (ArcSin 0, ArcCos 4096). Result in 0..16383.
int32_t Math_ArcCos(float x);
int32_t Math_ArcSin(float x);
int32_t Math_ArcTan(float x);               // -4096..4096, not masked
int32_t Math_ArcTan2(float dx, float dz);   // 0..16383; direction of (dx, dz)
// Signed difference b - a of two angles, in -8192..8192.
int16_t Math_AngleDiff(int32_t a, int32_t b);

// ---- Random numbers --------------------------------------------------------

uint32_t Math_Random(void);   // one step; returns the new state
void Math_RandomStir(void);   // 0 to 7 steps, chosen by the C library's rand()
float Math_RandomFloat(float max);           // one step, then a value in [0, max)
float Math_RandomFloatStirred(float max);    // the same after 0 to 7 steps
uint32_t Math_GetRandomState(void);
void Math_SetRandomState(uint32_t state);    // MATH_RANDOM_SEED restarts the sequence

// ---- 2D and polar ------------------------------------------------------------
// Lengths are computed on halved components and doubled again, so squares of
// large components stay finite.

float Math_Sqrt(float x);
float Math_Distance2D(float dx, float dz);
float Math_DistanceApprox(float x1, float z1, float x2, float z2);   // max + min / 2
void Math_SetLength2D(float* x, float* z, float length);             // a zero vector stays
float Math_ClampLength2D(float* x, float* z, float maximum);         // returns the resulting length
float Math_Normalize2D(float dx, float dz, float* outX, float* outZ);   // length; 0, 0 for a zero vector
void Math_AddPolar2D(float* x, float* z, int32_t angle, float length);
void Math_PolarStep2D(PolarStep* step);   // moves by its distance along its angle
void Math_AddPolar(PolarVector* vector);  // moves by its length along pitch and yaw
// Sets length, pitch and yaw from x, y, z. Straight up or down, yaw is kept;
// a zero vector keeps pitch and yaw.
void Math_ToPolar(PolarVector* vector);

// ---- Geometry tests ----------------------------------------------------------

// 1 when c and d both lie on the non-negative side of the line a->b, 2 when
// both lie on the negative side, 0 otherwise (tolerance 0.001).
int Math_SegmentSide(const MathPoint* a, const MathPoint* b, const MathPoint* c, const MathPoint* d);
// Where edge a-b meets the ray from p toward +x: 1 crossing right of p, 0 p
// on the edge, -1 no crossing. Counting the 1s gives point-in-polygon.
int Math_SegmentCross(float px, float pz, float ax, float az, float bx, float bz);
// 1 when the ray's line meets the circle within the ray's length (points
// behind the start count too), else 0; far circles (over 100) are rejected.
int Math_RayHitsCircle(const MathCircle* circle, const MathRay* ray);
// 1 when segments a-b and c-d intersect; parallel segments give 0.
int Math_SegmentsIntersect(const MathPoint* a, const MathPoint* b, const MathPoint* c, const MathPoint* d);

// ---- 16.16 fixed point -----------------------------------------------------

// (a * b) >> 16 over 64 bits (toward minus infinity), low 32 bits.
int32_t Math_FixMul(int32_t a, int32_t b);
// (a * 65536) / b over 64 bits, toward zero; b = 0 counts as 1. A quotient
// beyond the int32 range saturates to INT32_MIN or INT32_MAX.
int32_t Math_FixDiv(int32_t a, int32_t b);
