// The renderer marks every wall it draws as seen (the wall's second flags,
// 0x40000000), the mark the automap draws walls by: after one frame of the
// demo level the walls in view carry it, the walls behind the camera do not,
// and the mark never changes what is drawn.
#include "tests/engine/DemoObjectsFixture.h"

#include <cmath>

namespace {

using demo_objects::DemoObjectsTest;
using demo_objects::Fnv1a;

constexpr uint32_t kSeen = 0x40000000;

class WallSeen : public DemoObjectsTest {
protected:
    Sector* Hall() const
    {
        for (int32_t i = 0; i < level->sectorCount; ++i)
            if (level->sectors[i].id == 0x10)
                return &level->sectors[i];
        return nullptr;
    }
    void ClearMarks()
    {
        for (int32_t i = 0; i < level->sectorCount; ++i)
            for (int32_t w = 0; w < level->sectors[i].wallCount; ++w)
                level->sectors[i].walls[w].flags2 &= ~kSeen;
    }
    std::vector<uint8_t> Frame(View* v, Sector* s, float x, float y, float z, uint16_t yaw)
    {
        std::vector<uint8_t> frame(size_t(v->width) * v->height, 0);
        View_RenderAt(v, frame.data(), x, y, z, yaw, 0, s);
        return frame;
    }
};

TEST_F(WallSeen, OneFrameMarksTheWallsInViewAndNotThoseBehind)
{
    Sector* hall = Hall();
    ASSERT_NE(hall, nullptr);
    float x = 0, z = 0;
    for (int32_t i = 0; i < hall->vertexCount; ++i) {
        x += hall->vertices[2 * i];
        z += hall->vertices[2 * i + 1];
    }
    x /= float(hall->vertexCount);
    z /= float(hall->vertexCount);
    const float y = hall->floorHeight + 5.8f;
    View* v = MakeView(320, 200);

    // A freshly loaded level has seen nothing.
    for (int32_t i = 0; i < level->sectorCount; ++i)
        for (int32_t w = 0; w < level->sectors[i].wallCount; ++w)
            ASSERT_FALSE(level->sectors[i].walls[w].flags2 & kSeen) << i << " " << w;

    for (uint16_t yaw : {uint16_t(0), uint16_t(4096), uint16_t(8192), uint16_t(12288)}) {
        ClearMarks();
        const uint64_t before = Fnv1a(Frame(v, hall, x, y, z, yaw));
        float s, c;
        Math_SinCos(-int32_t(yaw), &s, &c);
        // View space as the renderer's camera has it: depth in front, x across.
        auto depth = [&](const float* p) { return (p[1] - z) * c - (p[0] - x) * s; };
        auto across = [&](const float* p) { return (p[1] - z) * s + (p[0] - x) * c; };
        int marked = 0, hallMarked = 0, behind = 0, walls = 0;
        for (int32_t i = 0; i < level->sectorCount; ++i) {
            Sector* sector = &level->sectors[i];
            for (int32_t w = 0; w < sector->wallCount; ++w) {
                const Wall& wall = sector->walls[w];
                const bool seen = (wall.flags2 & kSeen) != 0;
                marked += seen;
                ++walls;
                const float d1 = depth(wall.pV1), d2 = depth(wall.pV2);
                if (d1 < -0.01f && d2 < -0.01f) {
                    ++behind;
                    EXPECT_FALSE(seen) << "yaw " << yaw << ": wall " << w << " of sector " << sector->id
                                       << " lies behind the camera";
                }
                if (sector != hall)
                    continue;
                hallMarked += seen;
                // A wall of the camera's room wholly in front, within the
                // window's width and facing the camera is drawn.
                const float a1 = across(wall.pV1), a2 = across(wall.pV2);
                const bool inFront = d1 > 0.5f && d2 > 0.5f;
                const bool inWindow = std::fabs(a1) < d1 * v->tanHalfFov * 0.9f && std::fabs(a2) < d2 * v->tanHalfFov * 0.9f;
                const bool facing = (a2 - a1) * d1 - a1 * (d2 - d1) >= 0.0f;
                if (inFront && inWindow && facing) {
                    EXPECT_TRUE(seen) << "yaw " << yaw << ": wall " << w << " of the hall is in view";
                }
            }
        }
        EXPECT_GT(hallMarked, 0) << yaw;
        EXPECT_GT(behind, 0) << yaw;
        EXPECT_LT(marked, walls) << yaw;
        // The mark is a flag only: a frame drawn with every wall marked is
        // the same picture.
        EXPECT_EQ(Fnv1a(Frame(v, hall, x, y, z, yaw)), before) << yaw;
    }
}

}  // namespace
