#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Obj3D.h"
#include "engine/Poly.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"

namespace {

// ---- Clipping -------------------------------------------------------------------------

// A view whose pitch planes are y = -z and y = z (90 degrees up and down).
View ClipView()
{
    View v;
    std::memset(&v, 0, sizeof v);
    v.pitchSlopeLow = -1.0f;
    v.pitchSlopeHigh = 1.0f;
    return v;
}

bool Inside(const float* p, float slack = 1e-4f)
{
    return p[2] >= 1.0f - slack && p[0] >= -p[2] - slack && p[0] <= p[2] + slack && p[1] >= -p[2] - slack &&
           p[1] <= p[2] + slack;
}

TEST(PolyClip, PlanesAndCases)
{
    const View view = ClipView();
    struct Case {
        const char* name;
        std::vector<float> in;   // x, y, z per vertex
        int expect;              // vertex count after clipping
    };
    const Case cases[] = {
        {"inside", {0, 0, 5, 1, 0, 5, 0, 1, 5}, 3},
        {"behind the camera", {0, 0, -5, 1, 0, -5, 0, 1, -5}, 0},
        {"one vertex nearer than 1", {0, 0, 0.5f, 1, 0, 5, -1, 0, 5}, 4},
        {"a vertex exactly on the near plane", {0, 0, 1, 1, 0, 5, -1, 0, 5}, 3},
        {"two vertices on the near plane", {-0.5f, 0, 1, 0.5f, 0, 1, 0, 0, 5}, 3},
        {"across the left plane", {-10, 0, 5, 1, 0, 5, 0, 1, 5}, 4},
        {"across the right plane", {10, 0, 5, 0, 0, 5, 0, 1, 5}, 4},
        {"across the lower pitch plane", {0, -10, 5, 1, 0, 5, 0, 1, 5}, 4},
        {"across the upper pitch plane", {0, 10, 5, 1, 0, 5, 0, 1, 5}, 4},
        {"right of the view", {10, 0, 5, 11, 0, 5, 10, 1, 5}, 0},
        {"across a corner", {-10, -10, 5, 4, 0, 5, 0, 4, 5}, 5},
        {"a quad through the near plane and both sides", {-10, 0, 0.5f, 10, 0, 0.5f, 10, 0, 8, -10, 0, 8}, 4},
    };
    for (const Case& c : cases) {
        float v[OBJ3D_MAX_CLIP_VERTICES * 3] = {};
        std::memcpy(v, c.in.data(), c.in.size() * sizeof(float));
        const int32_t n = Poly_Clip(&view, v, int32_t(c.in.size() / 3));
        EXPECT_EQ(n, c.expect) << c.name;
        for (int32_t i = 0; i < n && n >= 3; ++i)
            EXPECT_TRUE(Inside(v + 3 * i)) << c.name << " vertex " << i;
    }
}

TEST(PolyClip, CrossingPointsAndAttributes)
{
    const View view = ClipView();
    // The near plane: crossings have z = 1 exactly; u runs with x.
    float v[OBJ3D_MAX_CLIP_VERTICES * 3] = {0, 0, 0, 2, 0, 2, -2, 0, 2};
    float uv[OBJ3D_MAX_CLIP_VERTICES * 2] = {0, 0, 8, 4, 0, 4};
    float s[OBJ3D_MAX_CLIP_VERTICES] = {0, 30, 10};
    float v2[OBJ3D_MAX_CLIP_VERTICES * 3];
    std::memcpy(v2, v, sizeof v);
    int32_t n = Poly_ClipGouraudTextured(&view, v, uv, s, 3);
    ASSERT_EQ(n, 4);
    int atNear = 0;
    for (int32_t i = 0; i < n; ++i)
        if (v[3 * i + 2] == 1.0f) {
            ++atNear;
            // Half way from the apex to (2, 0, 2) or (-2, 0, 2).
            if (v[3 * i] > 0) {
                EXPECT_FLOAT_EQ(v[3 * i], 1.0f);
                EXPECT_FLOAT_EQ(uv[2 * i], 4.0f);
                EXPECT_FLOAT_EQ(uv[2 * i + 1], 2.0f);
                EXPECT_FLOAT_EQ(s[i], 15.0f);
            } else {
                EXPECT_FLOAT_EQ(v[3 * i], -1.0f);
                EXPECT_FLOAT_EQ(s[i], 5.0f);
            }
        }
    EXPECT_EQ(atNear, 2);
    // Without attributes the same positions come out.
    EXPECT_EQ(Poly_Clip(&view, v2, 3), 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(v2[i], v[i]);

    // A side plane: the crossing lies on x = z.
    float w[OBJ3D_MAX_CLIP_VERTICES * 3] = {0, 0, 4, 8, 0, 4, 0, 1, 4};
    float sh[OBJ3D_MAX_CLIP_VERTICES] = {0, 8, 0};
    n = Poly_ClipGouraud(&view, w, sh, 3);
    ASSERT_EQ(n, 4);
    int onPlane = 0;
    for (int32_t i = 0; i < n; ++i)
        if (w[3 * i] == w[3 * i + 2]) {
            ++onPlane;
            EXPECT_NEAR(sh[i], w[3 * i], 1e-4f);   // the shade ran with x
        }
    EXPECT_EQ(onPlane, 2);
    // Too many vertices for the buffers: refused.
    float many[OBJ3D_MAX_CLIP_VERTICES * 3 + 3] = {};
    EXPECT_EQ(Poly_Clip(&view, many, OBJ3D_MAX_CLIP_VERTICES + 1), 0);
}

TEST(PolyFace, BackFaceTest)
{
    const float v[3] = {0, 0, 5};
    const float towards[3] = {0, 0, -1}, away[3] = {0, 0, 1}, edgeOn[3] = {1, 0, 0};
    EXPECT_EQ(Poly_IsBackFace(towards, v), 0);
    EXPECT_EQ(Poly_IsBackFace(away, v), 1);
    EXPECT_EQ(Poly_IsBackFace(edgeOn, v), 0);   // at right angles: drawn
}

// ---- Fillers ----------------------------------------------------------------------------

// A 16 x 12 buffer of 255s with a window over all of it; no wall in front.
struct FillFixture : ::testing::Test {
    static constexpr int W = 16, H = 12;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(W * H, 255);
    int16_t top[W], bottom[W], depth[W];
    View view;
    std::vector<uint8_t> map = std::vector<uint8_t>(32 * 256);

    void SetUp() override
    {
        std::memset(&view, 0, sizeof view);
        view.pixels = pixels.data();
        view.width = W;
        view.height = H;
        for (int x = 0; x < W; ++x) {
            top[x] = 0;
            bottom[x] = H - 1;
            depth[x] = 32767;
        }
        g_polyWindow = PolyWindow{0, W - 1, 0, H - 1, top, bottom, depth};
        Draw_SelectWidth(W);
        // Colour-map entry (row, colour) = row, so that pixels show the row.
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 256; ++c)
                map[r * 256 + c] = uint8_t(r);
    }
    int At(int x, int y) const { return pixels[y * W + x]; }
    // Rows y0..y1 of column x (one letter per pixel: '#' colour c, '.' untouched).
    std::string Column(int x, int c) const
    {
        std::string s;
        for (int y = 0; y < H; ++y)
            s += At(x, y) == c ? '#' : (At(x, y) == 255 ? '.' : '?');
        return s;
    }
    static std::vector<ProjectedPoint> Square(int x0, int y0, int x1, int y1, float z = 5.0f)
    {
        // Clockwise on the screen: top left, top right, bottom right, bottom left.
        return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    }
};

TEST_F(FillFixture, FlatCoversLeftToRightExclusiveRowsInclusive)
{
    auto sq = Square(2, 2, 6, 5);
    Poly_FillFlat(&view, sq.data(), 7, 4);
    for (int x = 0; x < W; ++x)
        EXPECT_EQ(Column(x, 7), x >= 2 && x < 6 ? "..####......" : "............") << x;
    // A triangle: rows follow its slanted top edge.
    std::fill(pixels.begin(), pixels.end(), 255);
    std::vector<ProjectedPoint> tri = {{0, 8, 5}, {8, 0, 5}, {8, 8, 5}};
    Poly_FillFlat(&view, tri.data(), 3, 3);
    EXPECT_EQ(Column(0, 3), "........#...");
    EXPECT_EQ(Column(4, 3), "....#####...");
    EXPECT_EQ(Column(7, 3), ".########...");
    EXPECT_EQ(At(8, 4), 255);   // the rightmost column is not filled
}

TEST_F(FillFixture, EdgeColumnsAndDegeneratePolygons)
{
    // The rightmost vertex on the window's right column: that column too.
    auto sq = Square(10, 2, W - 1, 4);
    Poly_FillFlat(&view, sq.data(), 9, 4);
    EXPECT_EQ(Column(W - 1, 9), "..###.......");
    EXPECT_EQ(Column(W - 2, 9), "..###.......");
    // All vertices in one column: nothing.
    std::fill(pixels.begin(), pixels.end(), 255);
    std::vector<ProjectedPoint> line = {{5, 1, 5}, {5, 3, 5}, {5, 9, 5}};
    Poly_FillFlat(&view, line.data(), 9, 3);
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 255);
    // Entirely below the window: nothing.
    g_polyWindow.bottom = 5;
    auto below = Square(2, 7, 6, 9);
    Poly_FillFlat(&view, below.data(), 9, 4);
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 255);
}

TEST_F(FillFixture, WallDepthAndClipRows)
{
    // Column 3's wall is at depth 4 (64 sixteenths): a polygon at 5 is hidden
    // there, whole; column 4's wall at 6 leaves it.
    depth[3] = 64;
    depth[4] = 96;
    top[5] = 4;      // column 5 starts at row 4
    bottom[2] = 3;   // column 2 ends at row 3
    auto sq = Square(2, 2, 6, 5);
    Poly_FillFlat(&view, sq.data(), 7, 4);
    EXPECT_EQ(Column(2, 7), "..##........");
    EXPECT_EQ(Column(3, 7), "............");
    EXPECT_EQ(Column(4, 7), "..####......");
    EXPECT_EQ(Column(5, 7), "....##......");
    // A mean depth equal to the wall's is not nearer: skipped.
    std::fill(pixels.begin(), pixels.end(), 255);
    depth[4] = 80;
    Poly_FillFlat(&view, sq.data(), 7, 4);
    EXPECT_EQ(Column(4, 7), "............");
    // Only the window's columns are drawn.
    std::fill(pixels.begin(), pixels.end(), 255);
    g_polyWindow.left = 5;
    Poly_FillFlat(&view, sq.data(), 7, 4);
    EXPECT_EQ(Column(2, 7), "............");
    EXPECT_EQ(Column(5, 7), "....##......");
}

TEST_F(FillFixture, TexturedColumnsAndTheClippedBottom)
{
    // A 4 x 8 texture: texel (u, v) = 16 * u + v, column by column.
    uint8_t texels[4 * 8];
    for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 8; ++v)
            texels[u * 8 + v] = uint8_t(16 * u + v);
    RenderTexture tex{texels, 4, 8, 3, int32_t(sizeof texels), 0, 0};
    // A square of 4 columns x 8 rows mapped to the whole texture: u with the
    // column, v from 7 at the top row down to 0 at the bottom.
    auto sq = Square(4, 2, 8, 9);
    const float uv[8] = {0, 7, 4, 7, 4, 0, 0, 0};
    Poly_FillTextured(&view, sq.data(), uv, 4, &tex, nullptr);
    // Column 4 (u = 0): bottom pixel texel row 0 upward.
    EXPECT_EQ(At(4, 9), 0);
    EXPECT_EQ(At(4, 2), 6);   // 7 / 8 per row, truncated: 6 at the top
    EXPECT_EQ(At(5, 9) / 16, 1);
    EXPECT_EQ(At(7, 5) / 16, 3);   // u is held at width - 1
    const int full = At(6, 4);
    // The same column with its bottom 3 rows clipped starts where the whole
    // column would have been at row 6.
    std::fill(pixels.begin(), pixels.end(), 255);
    bottom[6] = 6;
    Poly_FillTextured(&view, sq.data(), uv, 4, &tex, nullptr);
    EXPECT_EQ(At(6, 4), full);
    EXPECT_EQ(At(6, 7), 255);
    // With a shade row the texel is looked up in it.
    std::fill(pixels.begin(), pixels.end(), 255);
    uint8_t row[256];
    for (int i = 0; i < 256; ++i)
        row[i] = uint8_t(200 + (i & 31));
    Poly_FillTextured(&view, sq.data(), uv, 4, &tex, row);
    EXPECT_EQ(At(4, 9), 200);
    // A texture whose texels do not fill its columns is not drawn.
    std::fill(pixels.begin(), pixels.end(), 255);
    RenderTexture shortTex{texels, 8, 8, 3, int32_t(sizeof texels), 0, 0};
    Poly_FillTextured(&view, sq.data(), uv, 4, &shortTex, nullptr);
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 255);
}

TEST_F(FillFixture, GouraudShadesAreClampedAndDithered)
{
    view.lockedColourMap = map.data();
    auto sq = Square(2, 0, 10, 11);
    // Shade -5 at the left corners and 40 at the right: held to 0 .. 31.
    const float shades[4] = {-5, 40, 40, -5};
    Poly_FillGouraud(&view, sq.data(), shades, 17, 4);
    int previous = -1;
    for (int x = 2; x < 10; ++x) {
        const int row = At(x, 5);
        EXPECT_GE(row, 0);
        EXPECT_LE(row, 31);
        EXPECT_GE(row + 1, previous);   // rises left to right (dither: one row)
        previous = row;
    }
    EXPECT_EQ(At(2, 5), 0);   // 0 at the left edge; a dithered 0 stays 0
    // A constant shade of 10.25: dithered pixels take row 9, the others 10,
    // alternating up the column from the bottom pixel.
    std::fill(pixels.begin(), pixels.end(), 255);
    const float flat[4] = {10.25f, 10.25f, 10.25f, 10.25f};
    Poly_FillGouraud(&view, sq.data(), flat, 17, 4);
    for (int x = 2; x < 10; ++x)
        for (int y = 0; y < H; ++y) {
            // The bottom pixel (row 11) is dithered when x XOR 11 is even,
            // then every other pixel upward.
            const bool dithered = (((11 - y) & 1) == 0) == (((x ^ 11) & 1) == 0);
            EXPECT_EQ(At(x, y), dithered ? 9 : 10) << x << "," << y;
        }
    // Gouraud and textured: the colour-map row of the texel.
    std::fill(pixels.begin(), pixels.end(), 255);
    uint8_t texels[64];
    std::memset(texels, 5, sizeof texels);
    RenderTexture tex{texels, 8, 8, 3, 64, 0, 0};
    const float uv[8] = {0, 0, 7, 0, 7, 7, 0, 7};
    Poly_FillGouraudTextured(&view, sq.data(), uv, flat, 4, &tex);
    EXPECT_TRUE(At(5, 5) == 9 || At(5, 5) == 10);
}

TEST_F(FillFixture, PlaneUsesCeilingOffsetsAtOrAboveTheHorizon)
{
    Math_BuildTables();
    View* v = View_Create(64, 48, 8, 4096);
    ASSERT_NE(v, nullptr);
    std::vector<uint8_t> frame(64 * 48, 255);
    v->pixels = frame.data();
    Render_SetCamera(v, 0, 0, 0, 0, 0, nullptr);
    g_frame.rs.clipLeft = 0;
    g_frame.rs.clipRight = 63;
    g_frame.rs.innerTop = 0;
    g_frame.rs.innerBottom = 47;
    std::vector<int16_t> t(64, 0), b(64, 47);
    g_polyWindow = PolyWindow{0, 63, 0, 47, t.data(), b.data(), nullptr};
    uint8_t texels[64 * 64];
    for (int i = 0; i < 64 * 64; ++i)
        texels[i] = uint8_t(16 + (i * 7) % 200);
    RenderTexture tex{texels, 64, 64, 6, 64 * 64, 0, 0};
    auto draw = [&](int y0, int y1, float height, float cx, float fx) {
        std::fill(frame.begin(), frame.end(), 255);
        std::vector<ProjectedPoint> sq = {{10, y0, 5}, {50, y0, 5}, {50, y1, 5}, {10, y1, 5}};
        Poly_FillPlane(v, sq.data(), 4, &tex, height, cx, 0, fx, 0);
        return frame;
    };
    const int h = v->horizonRow;
    // Above the horizon (a ceiling over the eye): only the ceiling offsets count.
    auto a = draw(2, h - 2, 10.0f, 0, 0);
    EXPECT_NE(a, std::vector<uint8_t>(64 * 48, 255));
    EXPECT_EQ(draw(2, h - 2, 10.0f, 0, 3), a);
    EXPECT_NE(draw(2, h - 2, 10.0f, 3, 0), a);
    // Below it: the floor offsets.
    auto f = draw(h + 2, 45, -10.0f, 0, 0);
    EXPECT_EQ(draw(h + 2, 45, -10.0f, 3, 0), f);
    EXPECT_NE(draw(h + 2, 45, -10.0f, 0, 3), f);
    View_Destroy(v);
}

}   // namespace
