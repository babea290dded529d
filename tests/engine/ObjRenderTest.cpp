#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "engine/Poly.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Vec.h"
#include "engine/View.h"
#include "world/Actor.h"

namespace {

// A cube of side 2 built in memory (model space y down), one colour per face:
// 100 + face.
struct CubeModel {
    Object3D m{};
    CubeModel(int shadeKind = SHADE_FLAT, bool points = false)
    {
        ModuleServices* phs = Obj3D_Services();
        Obj3D_Init(&m);
        static const float v[24] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                    -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
        static const int q[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                    {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};
        m.vertices = static_cast<float*>(phs->memAlloc(sizeof v));
        std::memcpy(m.vertices, v, sizeof v);
        m.vertexCount = m.vertexCapacity = 8;
        m.polygons = static_cast<Polygon3D*>(phs->memAlloc(6 * sizeof(Polygon3D)));
        m.polygonCount = m.polygonCapacity = 6;
        for (int p = 0; p < 6; ++p) {
            Obj3D_AllocVertexList(&m.polygons[p], 4);
            m.polygons[p].index = p;
            m.polygons[p].colour = 100 + p;
            m.polygons[p].shadeKind = shadeKind;
            for (int k = 0; k < 4; ++k)
                m.polygons[p].vertexIndexes[k] = q[p][k];
        }
        if (shadeKind == SHADE_GOURAUD)
            m.drawMode |= OBJ3D_GOURAUD;
        if (points)
            m.drawMode = OBJ3D_POINTS;
        Obj3D_CalcFaceNormals(&m);
        if (m.drawMode & OBJ3D_GOURAUD)
            Obj3D_CalcVertexNormals(&m);
        Obj3D_CalcRadius(&m);
    }
    ~CubeModel()
    {
        ModuleServices* phs = Obj3D_Services();
        for (int p = 0; p < 6; ++p)
            Obj3D_FreeVertexList(&m.polygons[p]);
        phs->memFree(m.polygons);
        phs->memFree(m.vertices);
        if (m.faceNormals)
            phs->memFree(m.faceNormals);
        if (m.vertexNormals)
            phs->memFree(m.vertexNormals);
    }
};

class ObjRender : public ::testing::Test {
protected:
    static constexpr int W = 160, H = 100;
    void SetUp() override
    {
        Math_BuildTables();
        World_SysStartup();
        view = View_Create(W, H, 8, 4096);
        ASSERT_NE(view, nullptr);
        frame.assign(W * H, 0);
        view->pixels = frame.data();
        Render_SetCamera(view, 0, 0, 0, 0, 0, nullptr);
        Draw_SelectWidth(W);
        g_polyWindow = PolyWindow{0, W - 1, 0, H - 1, view->topClip, view->bottomClip, nullptr};
        Render_SetSectorLight(20);
        std::memset(&actor, 0, sizeof actor);
        actor.repType = REP_3DO;
    }
    void TearDown() override
    {
        View_Destroy(view);
        World_SysShutdown();
    }
    std::set<int> Colours() const { return std::set<int>(frame.begin(), frame.end()); }
    View* view = nullptr;
    std::vector<uint8_t> frame;
    Actor actor;
};

TEST_F(ObjRender, CubeShowsAtMostThreeFacesFarthestFirst)
{
    CubeModel cube;
    // Ahead, below the eye and turned: top, front and one side face show.
    actor.pos[0] = 0.5f;
    actor.pos[1] = -3.0f;
    actor.pos[2] = 8.0f;
    actor.yaw = 1500;
    Obj3D_Draw(view, &actor, &cube.m);
    const int32_t* order;
    const int32_t n = Obj3D_LastDrawOrder(&order);
    EXPECT_EQ(n, 3);
    for (int32_t i = 1; i < n; ++i)
        EXPECT_GE(cube.m.polygons[order[i - 1]].depth, cube.m.polygons[order[i]].depth);
    std::set<int> colours = Colours();
    colours.erase(0);
    EXPECT_EQ(colours.size(), 3u);
    // The top face (y = -1 in model space, face 4) is among them.
    EXPECT_TRUE(colours.count(104));
    // Straight ahead at eye height, unturned: only the front face.
    std::fill(frame.begin(), frame.end(), 0);
    actor.pos[0] = 0;
    actor.pos[1] = 0;
    actor.yaw = 0;
    Obj3D_Draw(view, &actor, &cube.m);
    colours = Colours();
    colours.erase(0);
    EXPECT_EQ(colours, std::set<int>{100});
    // The instance's matrix was refilled from the actor's angles.
    EXPECT_EQ(Obj3D_LastDrawOrder(nullptr), 1);
}

// Three squares facing the camera one behind the other, listed nearest
// first: they are filled farthest first, so the nearest covers the centre.
TEST_F(ObjRender, PaintersOrderOfOverlappingFaces)
{
    ModuleServices* phs = Obj3D_Services();
    Object3D m{};
    Obj3D_Init(&m);
    m.vertexCount = m.vertexCapacity = 12;
    m.polygonCount = m.polygonCapacity = 3;
    m.vertices = static_cast<float*>(phs->memAlloc(12 * 3 * sizeof(float)));
    m.polygons = static_cast<Polygon3D*>(phs->memAlloc(3 * sizeof(Polygon3D)));
    for (int p = 0; p < 3; ++p) {
        const float z = float(p) * 2.0f, r = 1.0f + float(p);
        const float corners[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
        for (int k = 0; k < 4; ++k) {
            float* v = m.vertices + 3 * (4 * p + k);
            v[0] = corners[k][0];
            v[1] = corners[k][1];
            v[2] = z;
        }
        Obj3D_AllocVertexList(&m.polygons[p], 4);
        m.polygons[p].index = p;
        m.polygons[p].colour = 50 + p;
        for (int k = 0; k < 4; ++k)
            m.polygons[p].vertexIndexes[k] = 4 * p + k;
    }
    Obj3D_CalcFaceNormals(&m);
    actor.pos[2] = 6;
    Obj3D_Draw(view, &actor, &m);
    const int32_t* order;
    ASSERT_EQ(Obj3D_LastDrawOrder(&order), 3);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(frame[(H / 2) * W + W / 2], 50);
    // The larger squares behind show around it.
    std::set<int> colours = Colours();
    EXPECT_TRUE(colours.count(51) && colours.count(52));
    for (int p = 0; p < 3; ++p)
        Obj3D_FreeVertexList(&m.polygons[p]);
    phs->memFree(m.polygons);
    phs->memFree(m.vertices);
    phs->memFree(m.faceNormals);
}

TEST_F(ObjRender, InstanceMatrixFollowsTheActor)
{
    CubeModel cube;
    Obj3DOInstance inst{};
    inst.ID = uintptr_t(&inst);
    actor.pRepInstance = &inst;
    actor.pos[2] = 6;
    actor.yaw = 4096;
    Obj3D_Draw(view, &actor, &cube.m);
    float expect[9];
    Mat_FromAngles(expect, 0, 4096, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(inst.matrix[i], expect[i]);
}

TEST_F(ObjRender, SortOrderAndComparator)
{
    Polygon3D a{}, b{};
    a.depth = 5.9f;
    b.depth = 5.1f;
    EXPECT_EQ(obj3d_CompareDepth(&a, &b), 0);   // within one unit: equal
    b.depth = 8.0f;
    EXPECT_GT(obj3d_CompareDepth(&a, &b), 0);   // b farther: b first
    EXPECT_LT(obj3d_CompareDepth(&b, &a), 0);
}

// The renderer orders its faces by that comparator, farthest first, and
// the faces it calls equal farthest first too: three squares facing the
// camera, listed nearest first, are drawn farthest first a unit or more
// apart and a fraction of a unit apart; at one depth they keep their model
// order.
TEST_F(ObjRender, TheDrawOrderFollowsTheComparator)
{
    struct Case {
        float spacing;
        int32_t order[3];
    };
    const Case cases[] = {{2.0f, {2, 1, 0}}, {1.0f, {2, 1, 0}}, {0.4f, {2, 1, 0}}, {0.0f, {0, 1, 2}}};
    ModuleServices* phs = Obj3D_Services();
    for (const Case& c : cases) {
        Object3D m{};
        Obj3D_Init(&m);
        m.vertexCount = m.vertexCapacity = 12;
        m.polygonCount = m.polygonCapacity = 3;
        m.vertices = static_cast<float*>(phs->memAlloc(12 * 3 * sizeof(float)));
        m.polygons = static_cast<Polygon3D*>(phs->memAlloc(3 * sizeof(Polygon3D)));
        for (int p = 0; p < 3; ++p) {
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                float* v = m.vertices + 3 * (4 * p + k);
                v[0] = corners[k][0];
                v[1] = corners[k][1];
                v[2] = float(p) * c.spacing;
            }
            Obj3D_AllocVertexList(&m.polygons[p], 4);
            m.polygons[p].index = p;
            m.polygons[p].colour = 50 + p;
            for (int k = 0; k < 4; ++k)
                m.polygons[p].vertexIndexes[k] = 4 * p + k;
        }
        Obj3D_CalcFaceNormals(&m);
        actor.pos[2] = 6;
        Obj3D_Draw(view, &actor, &m);
        const int32_t* order;
        ASSERT_EQ(Obj3D_LastDrawOrder(&order), 3) << c.spacing;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(order[i], c.order[i]) << "spacing " << c.spacing << " place " << i;
        // The face drawn last covers the centre.
        EXPECT_EQ(frame[(H / 2) * W + W / 2], 50 + c.order[2]) << c.spacing;
        std::fill(frame.begin(), frame.end(), 0);
        for (int p = 0; p < 3; ++p)
            Obj3D_FreeVertexList(&m.polygons[p]);
        phs->memFree(m.polygons);
        phs->memFree(m.vertices);
        phs->memFree(m.faceNormals);
    }
}

TEST_F(ObjRender, PointsModeAndNearVertices)
{
    CubeModel cube(SHADE_FLAT, true);
    actor.pos[2] = 6;
    Obj3D_Draw(view, &actor, &cube.m);
    int plotted = 0;
    for (uint8_t p : frame)
        if (p) {
            EXPECT_EQ(p, 100);
            ++plotted;
        }
    EXPECT_EQ(plotted, 8);
    // A vertex 0.5 in front of the camera is not plotted.
    std::fill(frame.begin(), frame.end(), 0);
    const float v[6] = {0, 0, 0.5f, 0, 0, 2};
    Obj3D_DrawPoints(view, v, 7, 2);
    int count = 0;
    for (uint8_t p : frame)
        count += p == 7;
    EXPECT_EQ(count, 1);
}

TEST_F(ObjRender, GouraudLightAndFullBrightSectors)
{
    CubeModel cube(SHADE_GOURAUD);
    std::vector<uint8_t> map(32 * 256);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 256; ++c)
            map[r * 256 + c] = uint8_t(r + 1);
    std::vector<uint8_t> falloff(128, 31);
    view->lockedColourMap = map.data();
    view->lockedFalloff = falloff.data();
    view->colourMapsValid = 1;
    // Light 31: every vertex full bright.
    Render_SetSectorLight(31);
    float points[6] = {0, 0, 5, 0, 0, 4}, verts[6] = {0, 0, 5, 0, 0, 5}, shades[2] = {9, 9};
    Obj3D_LightVertices(view, points, verts, 2, shades);
    EXPECT_EQ(shades[0], 0.0f);
    EXPECT_EQ(shades[1], 0.0f);
    // Darker sectors give darker rows, never outside 0..31; with the lamp on
    // and no falloff table nothing is read.
    Render_SetSectorLight(4);
    view->lampOn = 1;
    view->lockedFalloff = nullptr;
    Obj3D_LightVertices(view, points, verts, 2, shades);
    EXPECT_GT(shades[0], 20.0f);
    EXPECT_LE(shades[0], 31.0f);
    actor.pos[2] = 6;
    Obj3D_Draw(view, &actor, &cube.m);
    int drawn = 0;
    for (uint8_t p : frame)
        if (p) {
            EXPECT_GE(p, 1);
            EXPECT_LE(p, 32);
            ++drawn;
        }
    EXPECT_GT(drawn, 100);
}

TEST_F(ObjRender, FaceLightOfFlatAndTexturedFaces)
{
    std::vector<uint8_t> map(32 * 256);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 256; ++c)
            map[r * 256 + c] = uint8_t(r);
    std::vector<uint8_t> falloff(128, 31);
    const float normal[3] = {0, 0, -1};
    view->lampShift = 0;
    // Full-bright sector: the colour itself, and no row for textures.
    Render_SetSectorLight(31);
    EXPECT_EQ(Poly_LitColour(view, map.data(), falloff.data(), normal, 0x1234, 5.0f), 0x1234);
    EXPECT_EQ(Poly_LitShade(view, map.data(), falloff.data(), normal, 5.0f), nullptr);
    // Light 16 near the camera: row 31 - 16; farther is darker, down to the
    // seven-eighths floor (14).
    Render_SetSectorLight(16);
    for (int i = 0; i < g_world->lightCount; ++i)
        g_world->lights[i]->intensity = 0.0f;
    EXPECT_EQ(Poly_LitColour(view, map.data(), falloff.data(), normal, 7, 0.5f), 31 - 16);
    EXPECT_EQ(Poly_LitShade(view, map.data(), falloff.data(), normal, 0.5f), map.data() + (31 - 16) * 256);
    EXPECT_EQ(Poly_LitColour(view, map.data(), falloff.data(), normal, 7, 1000.0f), 31 - 14);
    // No falloff table with the lamp on: no lamp term, no read.
    view->lampOn = 1;
    EXPECT_EQ(Poly_LitShade(view, map.data(), nullptr, normal, 0.5f), map.data() + (31 - 16) * 256);
    // Depths beyond 32768 units saturate instead of wrapping.
    EXPECT_EQ(Poly_LitColour(view, map.data(), falloff.data(), normal, 7, 1e9f), 31 - 14);
}

}   // namespace
