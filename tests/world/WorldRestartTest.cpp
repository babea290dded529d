// The world's modules shut down and started again (as at every level of the
// game) start clean: nothing of the level before survives.
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

class WorldRestart : public WorldFixture {};

TEST_F(WorldRestart, TheDatabaseStartedAgainHoldsNoLevelOfItsLastRun)
{
    ASSERT_EQ(DB_GetLevel(), level);
    Actor_SysClose();
    DB_SysClose();
    DB_SysShutdown();
    EXPECT_EQ(DB_GetLevel(), nullptr) << "the level may go once the database is shut down";
    ASSERT_EQ(DB_SysStartup(), 0);
    ASSERT_EQ(DB_SysOpen(), 0);
    ASSERT_EQ(Actor_SysOpen(), 0);
    EXPECT_EQ(DB_GetLevel(), nullptr);
}

}  // namespace
