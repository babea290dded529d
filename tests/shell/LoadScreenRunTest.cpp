// The load screen of the game program itself, headless, on the fixed game
// clock: while a level loads the screen names each stage of the load with
// its text of the table.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/MrRun.h"

namespace {

TEST(LoadScreenRunTest, TheLoadScreenNamesTheTexturesTheSectorsAndTheObjectsWhileTheLevelLoads)
{
    const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 20, .script = "step 40\n"});
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {
        "(S) Main_UpdateLoadScreen: 900 <Loading...>\n",
        "(S) Loading level file <demo1.lvt>\n",
        "(S) Main_UpdateLoadScreen: 901 <Loading the textures...>\n",
        "(S) Main_UpdateLoadScreen: 902 <Building the sectors...>\n",
        "(S) LOADING OBJECTS: demo1.obB\n",
        "(S) Main_UpdateLoadScreen: 903 <Placing the objects...>\n",
        "(S) Main_UpdateLoadScreen: 904 <Reading the level's machinery...>\n",
        "(S) Main: state 0-6 -> 1-2\n",
    }));
}

}  // namespace
