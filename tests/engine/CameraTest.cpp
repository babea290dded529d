#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Slope.h"
#include "engine/Vec.h"
#include "engine/View.h"

namespace {

TEST(Vec, Normalize)
{
    struct Case {
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}},
    };
    for (const Case& c : cases) {
        float out[3];
        Vec_Normalize(c.in, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-6f) << i;
        // Zero components come out exactly 0.0 (positive zero).
        for (int i = 0; i < 3; ++i)
            if (c.in[i] == 0.0f) {
                EXPECT_EQ(out[i], 0.0f);
                EXPECT_FALSE(std::signbit(out[i]));
            }
    }
    float v[3] = {0, 5, 0};
    Vec_Normalize(v, v);   // in place
    EXPECT_EQ(v[1], 1.0f);
}

TEST(Vec, MatricesAndNormals)
{
    Math_BuildTables();
    float m[9], id[9];
    Mat_FromAngles(m, 0, 0, 0);
    Mat_Identity(id);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], id[i], 1e-6f) << i;
    // A quarter yaw turns +z onto the x axis.
    Mat_FromAngles(m, 0, 4096, 0);
    const float z[3] = {0, 0, 1};
    float r[3];
    Vec_Rotate(z, m, r);
    EXPECT_NEAR(std::fabs(r[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(r[2], 0.0f, 1e-6f);
    // Multiplying by the identity changes nothing.
    float p[9];
    Mat_Multiply(m, id, p);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p[i], m[i]);
    const float pts[6] = {1, 2, 3, -1, 0, 0};
    const float t[3] = {10, 20, 30};
    float out[6];
    Vec_TransformPoints(pts, out, 2, id, t);
    EXPECT_EQ(out[0], 11.0f);
    EXPECT_EQ(out[5], 30.0f);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 0, 1};
    EXPECT_EQ(Vec_EdgeDot(a, b, c), 0.0f);
    EXPECT_EQ(Vec_Dot(b, b), 1.0f);
    // Face normal returned as a point one unit from the first vertex.
    float n[3];
    Vec_FaceNormal(a, b, c, n);
    EXPECT_NEAR(n[1], 1.0f, 1e-6f);
    float u[3];
    Vec_UnitFrom(a, a, u);
    EXPECT_EQ(u[0], 0.0f);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        view = View_Create(320, 200, 8, 4096);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { View_Destroy(view); }
    View* view = nullptr;
};

TEST_F(CameraTest, ProjectionOfNinetyDegrees)
{
    // 90 degrees: focal = width / 2, scale 1.0 at 320.
    EXPECT_FLOAT_EQ(view->focal, 160.0f);
    EXPECT_FLOAT_EQ(view->scale, 1.0f);
    EXPECT_EQ(view->centreColumn, 160);
    EXPECT_EQ(view->centreRow, 100);
    EXPECT_EQ(view->horizonRow, 100);
    EXPECT_FLOAT_EQ(view->focalEighth, 20.0f);
    EXPECT_EQ(view->columnSlopes[160], view->focal);
    EXPECT_FLOAT_EQ(view->columnSlopes[0], -1.0f);
    EXPECT_FLOAT_EQ(view->columnOffsets[320 - 1], 159.0f / 160.0f);
    EXPECT_EQ(view->topClip[17], 0);
    EXPECT_EQ(view->bottomClip[17], 199);
    // Row reciprocals: 1 / (y - h), and 1.0 at the horizon row.
    EXPECT_EQ(Flat_RowRecip(view, 100), 1.0f);
    EXPECT_EQ(Flat_RowRecip(view, 110), 0.1f);
    EXPECT_EQ(Flat_RowRecip(view, 96), -0.25f);
}

TEST_F(CameraTest, CentreOutsideTheBufferLeavesNoFocalEntry)
{
    Render_SetProjection(view, 400, 100, 320);
    for (int x = 0; x < 320; ++x)
        EXPECT_NE(view->columnSlopes[x], view->focal) << x;
}

TEST_F(CameraTest, CameraPlacementAndViewSpace)
{
    struct Case {
        float x, z, y;
        uint16_t yaw;
        float point[3];
        float expect[3];
    };
    const Case cases[] = {
        // Looking along +z from the origin: view space equals world space.
        {0, 0, 0, 0, {3, 1, 5}, {3, 1, 5}},
        // Moved camera: y is relative to the eye.
        {10, 20, 2, 0, {13, 1, 25}, {3, -1, 5}},
        // Looking along +x (yaw 4096): a point ahead on +x has z' > 0.
        {0, 0, 0, 4096, {5, 0, 0}, {0, 0, 5}},
        // ... and a point on +z is on the left (x' < 0).
        {0, 0, 0, 4096, {0, 0, 5}, {-5, 0, 0}},
    };
    for (const Case& c : cases) {
        Render_SetCamera(view, c.x, c.z, c.y, c.yaw, 0, nullptr);
        EXPECT_EQ(view->camX, c.x);
        EXPECT_EQ(view->camZ, c.z);
        EXPECT_EQ(view->camY, c.y);
        EXPECT_EQ(view->negPos[0], -c.x);
        float out[3];
        render_ToViewSpace(view, c.point, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expect[i], 1e-5f) << "yaw " << c.yaw << " axis " << i;
        EXPECT_EQ(view->horizonRow, view->centreRow);
    }
    // Projection of view-space points.
    Render_SetCamera(view, 0, 0, 0, 0, 0, nullptr);
    const float pts[6] = {0, 0, 10, 10, -5, 10};
    ProjectedPoint pp[2];
    View_ProjectPoints(view, pts, pp, 2);
    EXPECT_EQ(pp[0].column, 160);
    EXPECT_EQ(pp[0].row, 100);
    EXPECT_EQ(pp[1].column, 320);
    EXPECT_EQ(pp[1].row, 100 - 79);   // -80 + 0.5 truncates to -79
    EXPECT_EQ(pp[1].depth, 10.0f);
}

TEST_F(CameraTest, PitchMovesTheHorizonWithinTheRowTable)
{
    // 45 degrees down: the horizon moves by focal * tan = 160 rows.
    Render_SetCamera(view, 0, 0, 0, 0, 2048, nullptr);
    EXPECT_EQ(view->horizonRow, 260);
    EXPECT_FLOAT_EQ(view->horizonRowF, 260.0f);
    EXPECT_EQ(Flat_RowRecip(view, 250), -0.1f);
    // Near straight up or down the shift is held so that every window row
    // still has an entry in the table.
    for (uint16_t pitch : {uint16_t(4095), uint16_t(4096), uint16_t(16384 - 4095), uint16_t(12288)}) {
        Render_SetCamera(view, 0, 0, 0, 0, pitch, nullptr);
        const int32_t shift = view->horizonRow - view->centreRow;
        EXPECT_LE(shift, 16 * 200 + view->winTop) << pitch;
        EXPECT_GT(shift, view->winBottom - 16 * 200) << pitch;
        for (int y = view->winTop; y <= view->winBottom; ++y)
            ASSERT_TRUE(std::isfinite(Flat_RowRecip(view, y)));
        EXPECT_TRUE(std::isfinite(view->pitchSlopeHigh));
    }
}

TEST(Slope, Planes)
{
    Math_BuildTables();
    Slope s;
    std::memset(&s, 0, sizeof(s));
    // Hinge along x from (0, 0) to (10, 0) at height 5.
    Slope_SetHingePoints(&s, 0, 0, 10, 0, 5.0f);
    s.angle = 0;
    Slope_CalcPlane(&s);
    EXPECT_EQ(s.gx, 0.0f);
    EXPECT_EQ(s.gz, 0.0f);
    EXPECT_FLOAT_EQ(Slope_HeightAt(&s, 3, 8, -2), 3.0f);
    // 45 degrees: one unit of rise per unit away from the hinge line.
    s.angle = 2048;
    Slope_CalcPlane(&s);
    const float up = Slope_PlaneY(&s, 0, 1) - 5.0f;
    const float down = Slope_PlaneY(&s, 0, -1) - 5.0f;
    EXPECT_NEAR(std::fabs(up), 1.0f, 1e-5f);
    EXPECT_NEAR(up, -down, 1e-5f);
    EXPECT_NEAR(Slope_PlaneY(&s, 7, 0), 5.0f, 1e-5f);
    // Climb angle: 0 along the hinge, the slope angle straight up the slope.
    const float dirUp = up > 0 ? 1.0f : -1.0f;
    EXPECT_EQ(Slope_AngleAt(&s, 1, 0), 0);
    EXPECT_NEAR(Slope_AngleAt(&s, 0, dirUp), 2048, 2);
    EXPECT_NEAR(Slope_AngleAt(&s, 0, -dirUp), -2048, 2);
    // The across vector rises with the slope; along runs end -> start.
    EXPECT_GT(s.across[1], 0.0f);
    EXPECT_FLOAT_EQ(s.along[0], -1.0f);
    MathPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Slope_CalcRangeOver(&s, square, 4);
    EXPECT_NEAR(s.maxHeight - s.minHeight, 10.0f, 1e-4f);
    // A zero-length hinge and a vertical angle give a level plane.
    Slope_SetHingePoints(&s, 4, 4, 4, 4, 2.0f);
    s.angle = 1000;
    EXPECT_EQ(Slope_CalcPlane(&s), 1);
    EXPECT_EQ(Slope_HeightAt(&s, 1, 2, 3), 0.0f);
    Slope_SetHingePoints(&s, 0, 0, 10, 0, 2.0f);
    s.angle = 4096;
    Slope_CalcPlane(&s);
    EXPECT_TRUE(std::isfinite(s.gx) && std::isfinite(s.gz) && std::isfinite(s.planeConstant));
    s.angle = 100;
    EXPECT_EQ(Slope_CalcPlane(&s), 0);
}

}   // namespace
