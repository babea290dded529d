/*
 * Checks the maths helpers against worked values: table-driven angles, the random sequence, plane
 * geometry, fixed-point arithmetic and conversion to integers. Angles are whole numbers with 16384
 * to a full turn; in the plane, 0 points along +z and 4096 along +x. The fixture builds the
 * trigonometric tables before each test and resets the shared random state before and after it, so
 * no test depends on which ones ran earlier. Most tests are tables of cases, with the limits and
 * NaN beside the plain values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/Math.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const double twoPi = 6.283185307179586476925;

class MathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        Math_SetRandomState(MATH_RANDOM_SEED);
    }
    void TearDown() override { Math_SetRandomState(MATH_RANDOM_SEED); }
};

TEST_F(MathTest, SinCosByQuadrant)
{
    const float h = 0.70710678f;
    struct Case {
        int32_t angle;
        float sin, cos;
    };
    // An eighth of a turn is 2048 units. Angles outside one turn wrap: -4096 is the same as 12288,
    // and five turns plus 4096 is the same as 4096.
    const Case cases[] = {
        {0, 0, 1},       {2048, h, h},    {4096, 1, 0},     {6144, h, -h},   {8192, 0, -1},
        {10240, -h, -h}, {12288, -1, 0},  {14336, -h, h},   {16384, 0, 1},   {-4096, -1, 0},
        {16384 * 5 + 4096, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // 9 lies outside the range of a sine or cosine, so an output left unwritten would fail.
        float s = 9, co = 9;
        Math_SinCos(c.angle, &s, &co);
        EXPECT_NEAR(s, c.sin, 1e-6);
        EXPECT_NEAR(co, c.cos, 1e-6);
        // The single functions must give exactly the same float as the pair, not merely one close
        // to it.
        EXPECT_EQ(Math_Sin(c.angle), s);
        EXPECT_EQ(Math_Cos(c.angle), co);
    }
}

TEST_F(MathTest, SinCosMatchTheRealFunctionsAtEveryAngle)
{
    for (int32_t a = 0; a < 16384; a++) {
        double radians = a * twoPi / 16384;
        ASSERT_NEAR(Math_Sin(a), std::sin(radians), 2e-6) << a;
        ASSERT_NEAR(Math_Cos(a), std::cos(radians), 2e-6) << a;
    }
    float s0, c0, s1, c1;
    Math_SinCos(0, &s0, &c0);
    Math_SinCos(16384, &s1, &c1);
    // A full turn has to read the same table entry as 0, hence the exact comparison.
    EXPECT_EQ(s0, s1);
    EXPECT_EQ(c0, c1);
}

TEST_F(MathTest, TanRepeatsEveryHalfTurn)
{
    EXPECT_EQ(Math_Tan(0), 0.0f);
    EXPECT_NEAR(Math_Tan(2048), 1.0f, 1e-6);
    EXPECT_NEAR(Math_Tan(6144), -1.0f, 1e-6);
    // At a quarter turn the true tangent has no value; the result is huge but finite, so callers
    // can go on calculating with it.
    EXPECT_GT(Math_Tan(4096), 1e6f);
    EXPECT_TRUE(std::isfinite(Math_Tan(4096)));
    for (int32_t a : {1, 1000, 2048, 5000, 8191})
        EXPECT_EQ(Math_Tan(a + 8192), Math_Tan(a)) << a;
}

TEST_F(MathTest, ArcSinAndArcCosStayInsideTheTable)
{
    struct Case {
        float x;
        int32_t arcSin, arcCos;
    };
    // Results lie within one turn from 0, so a negative arc sine comes out one turn up: -0.5 is
    // -1365, which becomes 15019. Arguments beyond 1 or -1 count as 1 or -1, and NaN gives the
    // same as 0.
    const Case cases[] = {
        {1, 4096, 0},
        {-1, 12288, 8192},
        {2, 4096, 0},
        {-2, 12288, 8192},
        {0, 0, 4096},
        {-0.0f, 0, 4096},          // -0 is not negative
        {1e-9f, 0, 4096},          // below the last table entry
        {-1e-9f, 0, 4096},         // a full turn is angle 0
        {0.5f, 1365, 2731},        // 30 and 60 degrees
        {-0.5f, 15019, 5461},
        {nan, 0, 4096},
        {-nan, 0, 4096},
        {inf, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Math_ArcSin(c.x), c.arcSin);
        EXPECT_EQ(Math_ArcCos(c.x), c.arcCos);
    }
    // Away from 0, where neighbouring cosines differ, the search inverts Math_Cos.
    for (int32_t a = 64; a <= 4096; a++)
        ASSERT_EQ(Math_ArcCos(Math_Cos(a)), a) << a;
}

TEST_F(MathTest, ArcTanAndArcTan2)
{
    struct Case {
        float dx, dz;
        int32_t angle;
    };
    // The arguments are dx and then dz, and the result runs from 0 up to a full turn: (-1, 1) is
    // an eighth of a turn left of +z, so 16384 - 2048 = 14336. Two zeros or a NaN give 0.
    const Case arcTan2[] = {
        {1, 0, 4096}, {0, -1, 8192}, {-1, 0, 12288}, {0, 1, 0},      {1, 1, 2048},
        {0, 0, 0},    {nan, 1, 0},   {1, nan, 0},    {-1, 1, 14336}, {1e30f, 1, 4096},
    };
    for (const Case& c : arcTan2)
        EXPECT_EQ(Math_ArcTan2(c.dx, c.dz), c.angle) << c.dx << ", " << c.dz;

    struct TanCase {
        float x;
        int32_t angle;
    };
    // Unlike the two-argument form, this result is signed and stays within a quarter turn either
    // way: -1 gives -2048, not 14336.
    const TanCase arcTan[] = {
        {0, 0}, {1, 2048}, {-1, -2048}, {inf, 4096}, {-inf, -4096}, {1e30f, 4096}, {nan, 0},
        {0.0001f, 0},   // 0.26 units truncate toward zero
        {-0.0001f, 0},
    };
    for (const TanCase& c : arcTan)
        EXPECT_EQ(Math_ArcTan(c.x), c.angle) << c.x;
}

TEST_F(MathTest, AngleDiffTakesTheShortWay)
{
    struct Case {
        int32_t a, b;
        int16_t diff;
    };
    // The difference is the turn from a to b after whole turns are dropped. From 16000 to 100 the
    // plain difference is -15900, and adding a turn gives 484. An exact half turn can come out
    // with either sign: 8192 from 0 to 8192, and -8192 on the way back.
    const Case cases[] = {
        {16000, 100, 484},  {100, 16000, -484}, {0, 8192, 8192},   {8192, 0, -8192},
        {0, 8193, -8191},   {0, -1, -1},        {-16384 * 1000, 5, 5},
        {INT32_MIN, INT32_MAX, -1},             {5, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math_AngleDiff(c.a, c.b), c.diff) << c.a << " -> " << c.b;
}

TEST_F(MathTest, RandomSequenceFromTheFixedStart)
{
    EXPECT_EQ(Math_GetRandomState(), MATH_RANDOM_SEED);
    EXPECT_EQ(Math_Random(), MATH_RANDOM_SEED >> 1);
    EXPECT_EQ(Math_Random(), 0x1D08E26Bu);
    // 0x1D08E26B is odd. Shifted right it is 0x0E847135, and an exclusive or with 0xA3000000 makes
    // it 0xAD847135.
    EXPECT_EQ(Math_Random(), 0xAD847135u);   // a 1 fell out: the taps are folded in
    Math_SetRandomState(MATH_RANDOM_SEED);
    EXPECT_EQ(Math_Random(), 0x3A11C4D6u);
}

TEST_F(MathTest, RandomFloatScalesTheState)
{
    struct Case {
        uint32_t state;   // before the step
        float max;
        float value;
    };
    // Each case steps the state first and then compares it with max in 16.16 fixed point.
    // 0x12345678 becomes 0x091A2B3C, which is not below 65536, so its low half 0x2B3C is
    // multiplied by max; a max of 2 doubles that to 0x5678.
    const Case cases[] = {
        {4, 1, 2 / 65536.0f},                        // the state itself when below max
        {0x12345678, 1, 0x2B3C / 65536.0f},          // else its low 16 bits scaled
        {0x12345678, 2, 0x5678 / 65536.0f},
        {3, 1, 1 / 65536.0f},                        // a negative state as a signed word
        {0x12345678, 0, 0},
        {4, -1, -2 / 65536.0f},                      // signed: 2 is not below -65536
    };
    for (const Case& c : cases) {
        Math_SetRandomState(c.state);
        EXPECT_EQ(Math_RandomFloat(c.max), c.value) << std::hex << c.state << " max " << c.max;
    }
    Math_SetRandomState(MATH_RANDOM_SEED);
    for (int i = 0; i < 20000; i++) {
        float one = Math_RandomFloat(1);
        ASSERT_GE(one, 0.0f);
        ASSERT_LT(one, 1.0f);
        float ten = Math_RandomFloat(10);
        // The upper limit itself must not come out, so a caller may turn the result into an index
        // below max.
        ASSERT_GE(ten, 0.0f);
        ASSERT_LT(ten, 10.0f);
    }
}

TEST_F(MathTest, StirredRandomTakesNoMoreThanSevenSteps)
{
    srand(7);
    for (int round = 0; round < 50; round++) {
        uint32_t before = Math_GetRandomState();
        float value = Math_RandomFloatStirred(4);
        uint32_t after = Math_GetRandomState();
        Math_SetRandomState(before);
        int steps = 0;
        // The number of steps is found by replaying from the state before the call until the state
        // after it appears. The limit of 8 ends the search when it does not, and the assertion
        // below then fails.
        while (Math_GetRandomState() != after && steps < 8) {
            Math_Random();
            steps++;
        }
        ASSERT_LE(steps, 7);
        Math_SetRandomState(after);
        // The value comes from the state the steps ended on.
        uint32_t r = after;
        // This repeats the rule of the plain random float for a max of 4, which is 262144 in
        // 16.16. The product needs 64 bits: 65535 * 262144 is about 1.7e10.
        float expected = (int32_t(r) >= 0 && int32_t(r) < 4 * 65536)
                             ? float(r) / 65536.0f
                             : float(int32_t((int64_t(r & 0xFFFF) * 4 * 65536) >> 16)) / 65536.0f;
        ASSERT_EQ(value, expected);
    }
}

TEST_F(MathTest, Distances)
{
    // The approximation is the longer side plus half the shorter: 4 + 1.5 = 5.5, where the true
    // distance is 5. Neither sign nor order of the sides matters.
    EXPECT_FLOAT_EQ(Math_DistanceApprox(0, 0, 3, 4), 5.5f);
    EXPECT_FLOAT_EQ(Math_DistanceApprox(3, 4, 0, 0), 5.5f);
    EXPECT_FLOAT_EQ(Math_DistanceApprox(0, 0, -4, 3), 5.5f);
    EXPECT_FLOAT_EQ(Math_Distance2D(3, 4), 5.0f);
    EXPECT_FLOAT_EQ(Math_Distance2D(-3, -4), 5.0f);
    EXPECT_EQ(Math_Sqrt(16), 4.0f);
    // Halving first keeps the square of 3e19 (9e38) inside the float range.
    EXPECT_FLOAT_EQ(Math_Distance2D(3e19f, 0), 3e19f);

    float x = 3, z = 4;
    Math_SetLength2D(&x, &z, 10);
    EXPECT_FLOAT_EQ(x, 6);
    EXPECT_FLOAT_EQ(z, 8);
    // The return value is the length after clamping. The vector (6, 8) of length 10 is cut to 5;
    // with a limit of 50 it is left alone and its own length of 5 comes back.
    EXPECT_FLOAT_EQ(Math_ClampLength2D(&x, &z, 5), 5);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(z, 4);
    EXPECT_FLOAT_EQ(Math_ClampLength2D(&x, &z, 50), 5);
    EXPECT_FLOAT_EQ(x, 3);

    x = 0, z = 0;
    // A zero vector has no direction to stretch, so it stays zero instead of being divided by its
    // length.
    Math_SetLength2D(&x, &z, 10);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);

    // The outputs start at 9 to show that a zero vector still writes them, as zeros.
    float nx = 9, nz = 9;
    EXPECT_EQ(Math_Normalize2D(0, 0, &nx, &nz), 0.0f);
    EXPECT_EQ(nx, 0.0f);
    EXPECT_EQ(nz, 0.0f);
    EXPECT_FLOAT_EQ(Math_Normalize2D(-3, 4, &nx, &nz), 5);
    EXPECT_FLOAT_EQ(nx, -0.6f);
    EXPECT_FLOAT_EQ(nz, 0.8f);
}

TEST_F(MathTest, PolarSteps)
{
    float x = 1, z = 1;
    Math_AddPolar2D(&x, &z, 4096, 2);   // along +x
    EXPECT_NEAR(x, 3, 1e-5);
    EXPECT_NEAR(z, 1, 1e-5);

    PolarStep step = {0, 0, 3, 8192};   // along -z
    Math_PolarStep2D(&step);
    EXPECT_NEAR(step.x, 0, 1e-5);
    EXPECT_NEAR(step.z, -3, 1e-5);

    // The fields are x, y, z, length, pitch and yaw. With the pitch straight up the horizontal
    // part is zero, so the yaw of 1234 has no effect.
    PolarVector up = {0, 0, 0, 2, 4096, 1234};
    Math_AddPolar(&up);
    EXPECT_NEAR(up.x, 0, 1e-5);
    EXPECT_NEAR(up.y, 2, 1e-5);
    EXPECT_NEAR(up.z, 0, 1e-5);
}

TEST_F(MathTest, ToPolar)
{
    struct Case {
        float x, y, z;
        float length;
        uint16_t pitch, yaw;
    };
    // Pitch is signed but kept in an unsigned 16-bit field, so an eighth of a turn down, -2048,
    // reads as 0xF800. Yaw runs from 0 up to a full turn: along -x it is 12288. A yaw or pitch
    // that the vector does not determine keeps its old value, here 123 and 77.
    const Case cases[] = {
        {0, 5, 0, 5, 4096, 123},         // straight up keeps the yaw
        {0, -5, 0, 5, 0xF000, 123},      // straight down: -4096 in 16 bits
        {0, 0, 0, 0, 77, 123},           // a zero vector keeps pitch and yaw
        {1, 0, 1, 1.41421356f, 0, 2048},
        {0, 1, 1, 1.41421356f, 2048, 0},
        {0, -1, 1, 1.41421356f, 0xF800, 0},
        {-1, 0, 0, 1, 0, 12288},
        {3, 0, 4, 5, 0, 1677},           // 1677.99 truncates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        PolarVector v = {c.x, c.y, c.z, -1, 77, 123};
        Math_ToPolar(&v);
        EXPECT_FLOAT_EQ(v.length, c.length);
        EXPECT_EQ(v.pitch, c.pitch);
        EXPECT_EQ(v.yaw, c.yaw);
        EXPECT_EQ(v.x, c.x);
    }

    // Going back along the polar form lands near the original point.
    const float points[][3] = {{3, 2, -7}, {-5, -1, 2}, {0.5f, 9, 0.25f}, {-2, 0, -2}};
    for (const auto& p : points) {
        PolarVector v = {p[0], p[1], p[2], 0, 0, 0};
        Math_ToPolar(&v);
        PolarVector back = {0, 0, 0, v.length, v.pitch, v.yaw};
        Math_AddPolar(&back);
        // Angles are cut to whole units, and one unit is about 0.0004 radians, so the error grows
        // with the length. The tolerance of 0.002 times the length leaves room for both angles.
        float tolerance = v.length * 2e-3f;
        EXPECT_NEAR(back.x, p[0], tolerance);
        EXPECT_NEAR(back.y, p[1], tolerance);
        EXPECT_NEAR(back.z, p[2], tolerance);
    }
}

TEST_F(MathTest, SegmentSide)
{
    const MathPoint a = {0, 0}, b = {0, 1};   // the line along +z; positive x is the non-negative side
    struct Case {
        MathPoint c, d;
        int side;
    };
    // The result is 1 when both points are on the non-negative side, 2 when both are on the
    // negative side and 0 when the line separates them. Points up to the tolerance on the negative
    // side count as non-negative: -0.0005 does, -0.002 does not.
    const Case cases[] = {
        {{1, 0}, {2, 5}, 1},
        {{-1, 0}, {-2, 3}, 2},
        {{1, 0}, {-1, 0}, 0},
        {{0, 0}, {0, 5}, 1},               // on the line counts as non-negative
        {{-0.0005f, 0}, {-0.0005f, 1}, 1},  // within the tolerance
        {{0.0005f, 0}, {-0.0005f, 9}, 1},
        {{-0.002f, 0}, {-0.002f, 2}, 2},
        {{0.002f, 0}, {-0.002f, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math_SegmentSide(&a, &b, &c.c, &c.d), c.side)
            << "(" << c.c.x << "," << c.c.z << ") (" << c.d.x << "," << c.d.z << ")";
}

TEST_F(MathTest, SegmentCrossWithTheRayTowardPlusX)
{
    // The result is 1 when the edge crosses the ray to the right of p, 0 when it passes through p
    // and -1 when it misses the ray. From (-2, -1) to (1, 1) the edge reaches z = 0 halfway, at x
    // = -0.5, which is left of p and gives -1.
    struct Case {
        float ax, az, bx, bz;
        int result;
    };
    // p is (0, 0).
    const Case cases[] = {
        {1, -1, 1, 1, 1},     // vertical, right of p
        {0, -1, 0, 1, 0},     // vertical through p
        {-1, -1, -1, 1, -1},  // vertical, left of p
        {1, 1, 1, 2, -1},     // vertical, above p
        {1, 0, 1, 2, 1},      // ends are inclusive
        {1, 0, 3, 0, 1},      // horizontal, right of p
        {-1, 0, 3, 0, 0},     // horizontal through p
        {0, 0, 2, 0, 0},
        {-3, 0, -1, 0, -1},   // horizontal, left of p
        {1, 1, 3, 1, -1},     // horizontal, other z
        {1, -1, 3, 1, 1},     // slanted, crossing at x = 2
        {3, 1, 1, -1, 1},
        {-1, -1, 1, 1, 0},    // crossing at p
        {-2, -1, 1, 1, -1},   // crossing at x = -0.5
        {1, 1, -2, -1, -1},
        {-1, -1, 2, 1, 1},    // crossing at x = 0.5
        {2, 1, -1, -1, 1},
        {-1, 1, 2, -1, 1},    // falling edge, crossing at 0.5
        {-3, -1, -1, 1, -1},  // right end left of p
        {1, 1, 3, 2, -1},     // p outside the z range
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math_SegmentCross(0, 0, c.ax, c.az, c.bx, c.bz), c.result)
            << "(" << c.ax << "," << c.az << ")-(" << c.bx << "," << c.bz << ")";

    // Counting the crossings of a polygon's edges tells inside from outside.
    const float poly[][2] = {{-1, -1}, {2, -1}, {0.5f, 0.5f}, {2, 2}, {-1, 2}};
    struct Point {
        float x, z;
        bool inside;
    };
    const Point points[] = {{0, 0, true},      {0, 1.5f, true},  {1.2f, -0.5f, true}, {1.5f, 0.6f, false},
                            {3, 0, false},     {-2, 0, false},   {0, 3, false}};
    for (const Point& p : points) {
        int crossings = 0;
        for (int i = 0; i < 5; i++) {
            const float* s = poly[i];
            // The remainder joins the last corner back to the first.
            const float* e = poly[(i + 1) % 5];
            // Only a result of 1 is a crossing; adding the raw results would let a -1 cancel one.
            // Ends are inclusive, so a point level with a corner could count both edges that meet
            // there, and none of the points has a z of -1, 0.5 or 2.
            crossings += Math_SegmentCross(p.x, p.z, s[0], s[1], e[0], e[1]) == 1;
        }
        EXPECT_EQ(crossings % 2 == 1, p.inside) << p.x << ", " << p.z;
    }
}

TEST_F(MathTest, RayHitsCircle)
{
    const MathCircle circle = {0, 0, 1};
    struct Case {
        MathRay ray;
        int hit;
    };
    // A ray is its start x and z, its length and its direction. From x = -5 the near side of the
    // circle is 4 away, so a length of 3 misses and 4.5 hits. The direction is not checked against
    // the circle: one behind the start still counts, and a caller that minds must test for it.
    const Case cases[] = {
        {{-5, 0, 10, 1, 0}, 1},
        {{-5, 0, 3, 1, 0}, 0},       // stops short
        {{-5, 0, 4.5f, 1, 0}, 1},    // reaches the near side
        {{-5, 2, 10, 1, 0}, 0},      // passes by
        {{-200, 0, 500, 1, 0}, 0},   // rejected as far away
        {{5, 0, 10, 1, 0}, 1},       // behind the start counts too
        {{0, -5, 10, 0, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math_RayHitsCircle(&circle, &c.ray), c.hit) << c.ray.x << ", " << c.ray.z << " len " << c.ray.length;
}

TEST_F(MathTest, SegmentsIntersect)
{
    struct Case {
        MathPoint a, b, c, d;
        int hit;
    };
    // In the fifth case the lines would meet at (1, 1), but the second segment stops at x = 1.2,
    // so overlapping boxes alone are not enough.
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},          // parallel
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 0},          // collinear overlap counts as parallel
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 1},          // touching at an end
        {{0, 0}, {2, 2}, {2, 0}, {1.2f, 0.8f}, 0},    // boxes overlap, segments do not
        {{0, 0}, {1, 1}, {5, 5}, {6, 0}, 0},          // boxes apart
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Math_SegmentsIntersect(&c.a, &c.b, &c.c, &c.d), c.hit);
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(Math_SegmentsIntersect(&c.c, &c.d, &c.a, &c.b), c.hit);
    }
}

TEST_F(MathTest, FixedPointAtTheExtremes)
{
    struct Case {
        int32_t a, b, result;
    };
    // Values are 16.16 fixed point, so 65536 is 1. Products round down: -3 times a half is -1.5
    // units and gives -2. A product that does not fit keeps its low 32 bits, where a quotient that
    // does not fit saturates.
    const Case mul[] = {
        {65536, 65536, 65536},
        {3 << 16, -2 * 65536, -6 * 65536},
        {-1, 1, -1},                            // toward minus infinity
        {-3, 1 << 15, -2},
        {INT32_MIN, INT32_MIN, 0},              // 2^46: the low 32 bits
        {INT32_MAX, INT32_MAX, -65536},
        {INT32_MIN, INT32_MAX, 32768},
    };
    for (const Case& c : mul)
        EXPECT_EQ(Math_FixMul(c.a, c.b), c.result) << c.a << " * " << c.b;

    // Quotients are cut toward zero, unlike products: -3 divided by 2.0 is -1.5 units and gives
    // -1. The last case shows saturation for a small divisor: -40000 * 65536 is about -2.6e9,
    // below the 32-bit range.
    const Case div[] = {
        {1 << 16, 2 << 16, 32768},
        {5, 0, 5 * 65536},                      // b = 0 counts as 1
        {5, 1, 5 * 65536},
        {-7, 2, -229376},
        {-3, 131072, -1},                       // toward zero
        {INT32_MIN, 65536, INT32_MIN},
        {INT32_MIN, 1, INT32_MIN},              // quotients that do not fit saturate
        {INT32_MIN, -1, INT32_MAX},
        {INT32_MAX, 0, INT32_MAX},
        {-40000, 1, INT32_MIN},
    };
    for (const Case& c : div)
        EXPECT_EQ(Math_FixDiv(c.a, c.b), c.result) << c.a << " / " << c.b;
    EXPECT_EQ(Math_FixDiv(1234567, 0), Math_FixDiv(1234567, 1));
}

// The fixture is not needed because these conversions use neither the tables nor the random state.
TEST(MathConversionTest, RealToIntegerIsSaturatingAndNanSafe)
{
    struct Case {
        float x;
        int32_t truncated, rounded;
    };
    // Rounding takes a half to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 2147483520 is the
    // largest float below 2^31 and converts exactly; values past either end stop at that end.
    const Case cases[] = {
        {0, 0, 0},         {1.9f, 1, 2},      {-1.9f, -1, -2},  {2.5f, 2, 2},        {3.5f, 3, 4},
        {-2.5f, -2, -2},   {nan, 0, 0},       {-nan, 0, 0},     {inf, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MIN},         {3e9f, INT32_MAX, INT32_MAX},       {-3e9f, INT32_MIN, INT32_MIN},
        {2147483520.0f, 2147483520, 2147483520}, {-2147483648.0f, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Math_FloatToInt(c.x), c.truncated) << c.x;
        EXPECT_EQ(Math_FloatToIntRound(c.x), c.rounded) << c.x;
    }
    struct DoubleCase {
        double x;
        int32_t result;
    };
    // A double can hold a fraction at the very edge: 2147483647.9 is cut to the largest int and
    // still fits, while 2147483648.0 does not and saturates to the same value.
    const DoubleCase doubles[] = {
        {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MAX}, {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN}, {-1e300, INT32_MIN},      {std::nan(""), 0}, {-7.99, -7},
    };
    for (const DoubleCase& c : doubles)
        EXPECT_EQ(Math_DoubleToInt(c.x), c.result) << c.x;
}

}  // namespace
