// PHY tuning files: the three presets packed in an archive load through the
// resource handler with all twelve values; the reader's line rules, its first
// line checks, and the defaults when a file is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/core/ResFixture.h"
#include "tools/PhyWriter.h"
#include "world/Phys.h"

using namespace content_test;

namespace {

// Runs PHY texts through the whole resource path: a text is packed into a scratch archive, the
// archive is opened, and the resource manager calls the registered loader, whose block is copied
// out for comparison. Tests then compare the values and the printed messages. The resource
// manager, the open archives and the printed text are shared by all loads in a test, so a test
// that loads the same name repeatedly has to purge and close in between. Every test also ends with
// a check that no memory handle is left.
class PhysTuneTest : public ResFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it prepares the services handed to physics here.
        // Note the differing success values: 0 for the initialisation, 1 for the registration.
        ResFixture::SetUp();
        ASSERT_EQ(Physics_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics), 1);
    }
    void TearDown() override
    {
        // Loaded blocks are purged while physics and the base services are still up, and those are
        // then closed in reverse order of starting. The handle count comes last, so that it covers
        // the whole shutdown.
        Res_PurgeAll();
        Physics_SysTerminate();
        ResFixture::TearDown();
        EXPECT_EQ(liveHandles(), 0);
    }
    // Loads a text as "T.PHY" from a scratch archive; the params or nullopt.
    bool load(const std::string& text, PhysicsParams* out, const char* name = "T.PHY")
    {
        // The archive takes its file name from the resource, so loading the same name again writes
        // to the same path. It is left open on return, even on failure, and the caller closes it.
        std::string path = archive(std::string(name) + ".bmb", {{name, text}});
        if (!res_FileOpen(path.c_str()))
            return false;
        intptr_t data = Res_Alloc(PHYSICS_RES_TYPE, name);
        if (!data)
            return false;
        // The resource value is itself a memory handle. The block is readable only between lock
        // and unlock, so its contents are copied out before the use is given back.
        auto block = reinterpret_cast<MHANDLE>(data);
        *out = *static_cast<PhysicsParams*>(phs.handleLock(block));
        phs.handleUnlock(block);
        Res_Free(data);
        return true;
    }
};

bool sameParams(const PhysicsParams& a, const PhysicsParams& b)
{
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and a value
    // off by its last bit is caught.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST_F(PhysTuneTest, PackedPresetsLoadAllTwelveValues)
{
    for (const char* preset : {"air", "water", "default"}) {
        PhysicsParams want{};
        ASSERT_TRUE(PhyWriter_Preset(preset, &want));
        std::string name = std::string(preset) + ".phy";
        PhysicsParams got{};
        // The preset goes out as text and comes back through the loader, so the writer must print
        // enough digits for each float to return bit for bit.
        ASSERT_TRUE(load(PhyWriter_Text(want), &got, name.c_str())) << preset << printed();
        EXPECT_TRUE(sameParams(got, want)) << preset;
        EXPECT_EQ(printed().find("Unrecognized"), std::string::npos) << printed();
    }
    // The built-in defaults are the values of default.phy, and every word of
    // a preset differs from a cleared block somewhere.
    PhysicsParams def{};
    ASSERT_TRUE(PhyWriter_Preset("default", &def));
    EXPECT_TRUE(sameParams(def, PHYSICS_DEFAULT_PARAMS));
    EXPECT_FALSE(PhyWriter_Preset("lava", &def));
}

TEST_F(PhysTuneTest, EachKeywordFillsItsOwnField)
{
    // The twelve keywords fill sixteen words, because ACCEL and DECEL carry three each. Every word
    // gets its own number, so two swapped fields cannot go unseen.
    std::string text = "PHYS 1.0\n"
                       "ACCEL X: 1 Y: 2 Z: 3\n"
                       "DECEL X: 4 Y: 5 Z: 6\n"
                       "MAX_VEL: 7\n"
                       "JUMP_VEL: 8\n"
                       "STEP_HEIGHT: 9\n"
                       "STEP_SPEED: 10\n"
                       "BODY_YAW_RATE: 11\n"
                       "HEAD_YAW_RATE: 12\n"
                       "HEAD_YAW_LOOK_BACK_RATE: 13\n"
                       "HEAD_YAW_RETURN_RATE: 14\n"
                       "PITCH_RATE: 15\n"
                       "OFF_GROUND_ABILITY: 16\n";
    PhysicsParams got{};
    ASSERT_TRUE(load(text, &got));
    // Reading the block as an array ties the test to the field order: word 0 is accel[0], word 6
    // is maxVel and word 15 is offGroundAbility. Reordering the structure breaks it even if the
    // loader is right.
    const float* words = reinterpret_cast<const float*>(&got);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(words[i], float(i + 1)) << "word " << i;
}

TEST_F(PhysTuneTest, LineRules)
{
    struct Case {
        const char* what;
        std::string body;         // after the first line
        float maxVel, jumpVel, offGround;
        const char* message;      // expected in the printed text, or ""
    };
    // At 202 characters this is well over the limit of 128. It starts with a comment sign, so the
    // part that is kept is skipped and the next line must still be read as a line of its own.
    const std::string longLine = "# " + std::string(200, 'x') + "\n";
    // Refused lines leave their value at 0 and do not stop the load, so later lines still count.
    // 1e999 is refused along with nan and inf because it is too large for a float and would become
    // infinite.
    const Case cases[] = {
        {"comments, blank lines and carriage returns", "# c\n\n   \t\n  # c2\r\nMAX_VEL: 5\r\nJUMP_VEL: 6\n", 5, 6,
         0, ""},
        {"a repeated keyword's last value wins", "MAX_VEL: 5\nMAX_VEL: 9\n", 9, 0, 0, ""},
        {"a missing keyword leaves its value 0", "MAX_VEL: 5\n", 5, 0, 0, ""},
        {"an unknown line is reported and skipped", "SPEED: 4\nMAX_VEL: 5\n", 5, 0, 0,
         "physics_LoadPhysics: Unrecognized line in .phy file <SPEED: 4>\n"},
        {"a value that is not finite is refused", "MAX_VEL: nan\nJUMP_VEL: inf\nOFF_GROUND_ABILITY: 1e999\n", 0, 0,
         0, "physics_LoadPhysics: Unrecognized line in .phy file <MAX_VEL: nan>\n"},
        {"a line with fields missing is refused", "ACCEL X: 1 Y: 2\nMAX_VEL:\n", 0, 0, 0,
         "Unrecognized line in .phy file <ACCEL X: 1 Y: 2>"},
        {"blanks around values are free", "MAX_VEL:    5.5   \nJUMP_VEL:-2\n", 5.5f, -2, 0, ""},
        {"an over-long line is cut and its rest dropped", longLine + "MAX_VEL: 3\n", 3, 0, 0,
         "Line length exceeded 128 characters"},
        {"the last line needs no line end", "OFF_GROUND_ABILITY: 0.25", 0, 0, 0.25f, ""},
    };
    for (const Case& c : cases) {
        printed().clear();
        PhysicsParams got{};
        // A value no case expects: load() overwrites the whole structure, so a file without this
        // keyword must turn it into 0 and not leave 77 standing.
        got.offGroundAbility = 77;
        ASSERT_TRUE(load("PHYS 1.0\n" + c.body, &got)) << c.what;
        EXPECT_EQ(got.maxVel, c.maxVel) << c.what;
        EXPECT_EQ(got.jumpVel, c.jumpVel) << c.what;
        EXPECT_EQ(got.offGroundAbility, c.offGround) << c.what;
        EXPECT_NE(printed().find(c.message), std::string::npos) << c.what << ": " << printed();
        // Each case reuses the name T.PHY. Without the purge and the close, the next load could be
        // served the block or the archive of this case.
        Res_PurgeAll();
        res_FileClose((dir + "T.PHY.bmb").c_str());
    }
}

TEST_F(PhysTuneTest, FirstLineMustBeVersionOneZero)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // Two kinds of failure are told apart. A first line without the tag and both numbers, such as
    // "PHYS 1", is a wrong form and is quoted back; a well-formed line with other numbers, such as
    // 1.1, is a wrong version. Comments are skipped in the search for that line, so a file holding
    // nothing else reports an empty one.
    const Case cases[] = {
        {"PHYZ 1.0\nMAX_VEL: 5\n",
         "physics_LoadPhysics: Expecting 'PHYS (major#).(minor#)'\ngot <PHYZ 1.0>\n"},
        {"", "physics_LoadPhysics: Expecting 'PHYS (major#).(minor#)'\ngot <>\n"},
        {"# only a comment\n", "got <>\n"},
        {"MAX_VEL: 5\n", "got <MAX_VEL: 5>\n"},
        {"PHYS 1\n", "got <PHYS 1>\n"},
        {"PHYS 2.0\n", "physics_LoadPhysics: Invalid version# <2,0> supported version is: <1.0>\n"},
        {"PHYS 1.1\n", "Invalid version# <1,1>"},
    };
    for (const Case& c : cases) {
        printed().clear();
        PhysicsParams got{};
        EXPECT_FALSE(load(c.text, &got)) << c.text;
        EXPECT_NE(printed().find(c.message), std::string::npos) << c.text << ": " << printed();
        EXPECT_EQ(Res_Get(PHYSICS_RES_TYPE, "T.PHY"), 0) << "a rejected file registers nothing";
        // load() returned early with the archive still open, so it is closed here before the next
        // case writes the same path.
        res_FileClose((dir + "T.PHY.bmb").c_str());
    }
    // Blanks between the tag and the numbers are free, as the scanner's.
    PhysicsParams got{};
    EXPECT_TRUE(load("PHYS   1.0\nMAX_VEL: 2\n", &got));
    EXPECT_EQ(got.maxVel, 2.0f);
}

TEST_F(PhysTuneTest, MissingFileGivesDefaultsAndAMessage)
{
    EXPECT_EQ(Res_Alloc(PHYSICS_RES_TYPE, "NONE.PHY"), 0);
    EXPECT_NE(printed().find("physics_LoadPhysics: Cannot open <NONE.PHY>"), std::string::npos) << printed();

    PhysicsParams out{};
    printed().clear();
    // The return value 0 says that the file was not found, yet the output is filled all the same,
    // so a caller can use it without a check.
    EXPECT_EQ(Physics_GetTuning("NONE.PHY", &out), 0);
    EXPECT_TRUE(sameParams(out, PHYSICS_DEFAULT_PARAMS));
    EXPECT_NE(printed().find("Physics_GetTuning: No tuning <NONE.PHY>, defaults used"), std::string::npos);

    // A present file gives its own values, counting no use of the resource.
    std::string path = archive("w.bmb", {{"WATER.PHY", "PHYS 1.0\nMAX_VEL: 3\n"}});
    ASSERT_NE(res_FileOpen(path.c_str()), nullptr);
    // The archive holds the name in upper case and the request is in lower case, so the lookup
    // must ignore case. The keyword the file lacks gives 0, as in any loaded file; the defaults
    // replace a missing file, not single values.
    EXPECT_EQ(Physics_GetTuning("water.phy", &out), 1);
    EXPECT_EQ(out.maxVel, 3.0f);
    EXPECT_EQ(out.jumpVel, 0.0f);
}

TEST_F(PhysTuneTest, HandlerOperations)
{
    std::string path = archive("a.bmb", {{"A.PHY", "PHYS 1.0\n"}});
    ASSERT_NE(res_FileOpen(path.c_str()), nullptr);
    intptr_t data = Res_Alloc(PHYSICS_RES_TYPE, "A.PHY");
    ASSERT_NE(data, 0);
    // The first line alone makes a valid file, and its block is the only live handle. That makes
    // the count of 0 after the purge below proof that this very block was released.
    EXPECT_EQ(liveHandles(), 1);
    ResRequest size{RES_OP_SIZE, "A.PHY", PHYSICS_RES_TYPE, data, 0};
    EXPECT_EQ(physics_LoadPhysics(&size), 1);
    EXPECT_EQ(size.result, intptr_t(sizeof(PhysicsParams)));
    // The loader answers 0 to a purge request, meaning it did not handle it. The block is still
    // valid afterwards, and freeing it is left to the resource manager's own calls below.
    ResRequest other{RES_OP_PURGE, "A.PHY", PHYSICS_RES_TYPE, data, 0};
    EXPECT_EQ(physics_LoadPhysics(&other), 0);
    Res_Free(data);
    Res_PurgeAll();
    EXPECT_EQ(liveHandles(), 0);

    // Clearing keeps OFF_GROUND_ABILITY, the sixteenth word.
    PhysicsParams p = PHYSICS_DEFAULT_PARAMS;
    PhysicsParams_Clear(&p);
    EXPECT_EQ(p.pitchRate, 0.0f);
    EXPECT_EQ(p.accel[0], 0.0f);
    EXPECT_EQ(p.offGroundAbility, PHYSICS_DEFAULT_PARAMS.offGroundAbility);
}
