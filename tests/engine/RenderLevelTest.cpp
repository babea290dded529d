#include "engine/RenderLevel.h"

#include <gtest/gtest.h>

#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

// The debug flip negates every texture offset and angle of the drawn level,
// and a second flip restores them exactly.
TEST(RenderLevel, FlipTextureOffsetsNegatesSectorsAndWallsAndFlipsBack)
{
    Wall walls[2]{};
    Sector sectors[2]{};
    for (int k = 0; k < 4; ++k) {
        sectors[0].texU[k] = 1.5f + k;
        sectors[0].texV[k] = -2.0f - k;
        sectors[0].texAngle[k] = uint16_t(1000 * (k + 1));
        walls[1].texU[k] = 8.0f * k;
        walls[1].texV[k] = 3.25f;
    }
    sectors[0].wallCount = 2;
    sectors[0].walls = walls;
    Level level{};
    level.sectorCount = 2;
    level.sectors = sectors;

    Render_FlipTextureOffsets();   // nothing drawn yet: no effect, no crash
    Render_UseLevel(&level, nullptr);
    Render_FlipTextureOffsets();
    EXPECT_FLOAT_EQ(sectors[0].texU[2], -3.5f);
    EXPECT_FLOAT_EQ(sectors[0].texV[0], 2.0f);
    EXPECT_EQ(sectors[0].texAngle[0], uint16_t(65536 - 1000));
    EXPECT_FLOAT_EQ(walls[1].texU[3], -24.0f);
    EXPECT_FLOAT_EQ(walls[1].texV[1], -3.25f);

    Render_FlipTextureOffsets();
    EXPECT_FLOAT_EQ(sectors[0].texU[2], 3.5f);
    EXPECT_EQ(sectors[0].texAngle[3], 4000);
    EXPECT_FLOAT_EQ(walls[1].texV[1], 3.25f);

    Render_UseLevel(nullptr, nullptr);
    Render_FlipTextureOffsets();   // forgotten level: untouched
    EXPECT_FLOAT_EQ(sectors[0].texU[2], 3.5f);
}
