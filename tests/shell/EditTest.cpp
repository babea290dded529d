// The level-editor link with the editor library of the game directory
// (mreditor.so): waking, the requests it answers, the edits it queues and the
// keys typed with Ctrl held, on the demo level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/View.h"
#include "platform/OsLibrary.h"
#include "platform/OsMessageBox.h"
#include "shell/Edit.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Slope.h"
#include "world/Wall.h"

using shelltest::printed;

namespace {

// Drives the editor link against a loaded level without the renderer, by putting a world with one
// hand-made view in place of g_world. The tests call Edit_HandleRequest as the editor would, or
// type keys and step frames with Edit_Update. Edits are only queued when requested, and reach the
// level at the next Edit_Update or a direct Edit_ApplySectorChanges, so each check of the level
// must follow one of those. What the editor itself saw is read back as text through Report.
class EditLink : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        // The level stays locked for the whole test, so the pointer and the sector and wall
        // references taken from it hold; TearDown gives the lock back.
        level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
        ASSERT_NE(level, nullptr);
        // Several tests use sectors[1] as well as the camera's sectors[0], so one sector is not
        // enough.
        ASSERT_GT(level->sectorCount, 1);
        // A main view over the first sector, as the renderer keeps it.
        for (int i = 0; i < 32 * 256; ++i)
            colourMap[i] = uint8_t(i / 256 + i);
        view.cameraSector = &level->sectors[0];
        view.camX = 1.5f;
        view.camZ = -2.5f;
        view.yaw = 0x1234;
        view.colourMap = colourMap;
        world.views[0] = &view;
        world.viewCount = 1;
        // Kept so that TearDown can put it back: g_world points into this fixture from the next
        // line on and must not outlive it.
        savedWorld = g_world;
        g_world = &world;
        Edit_SetLibraryPath((std::string(MR_GAME_DIR) + "/mreditor.so").c_str());
        strcpy(Main_status.levelName, "demo1");
    }
    void TearDown() override
    {
        // The editor is closed while the level, the view and the library path are all still in
        // place; only then is the link reset and the world restored.
        if (Edit_IsAwake())
            Edit_KillEditor();
        Edit_Reset();
        Edit_SetLibraryPath(nullptr);
        g_world = savedWorld;
        Main_services.handleUnlock(Main_GetLevel());
        ShellGame::TearDown();
    }

    // Asks the library itself, through its exported EditorReport, for lines of the form
    // name=value. The tests count on this load reaching the state built up through the link, and
    // the load is paired with its own free. A library that can't be loaded gives "<no library>",
    // and a missing export gives an empty text, so a search for a line then fails instead of
    // crashing.
    std::string Report()
    {
        OsLibrary* library = OsLibrary_Load((std::string(MR_GAME_DIR) + "/mreditor.so").c_str());
        if (!library)
            return "<no library>";
        auto report = reinterpret_cast<int (*)(char*, int)>(OsLibrary_GetProc(library, "EditorReport"));
        char text[512] = "";
        if (report)
            report(text, sizeof text);
        OsLibrary_Free(library);
        return text;
    }
    // Presses or releases a key in the keyboard chain.
    static void Key(uint32_t key, bool down)
    {
        // A release is the same key code with the KBD_KEY_RELEASE bit set.
        Kbd_KeyEvent(down ? key : key | uint32_t(KBD_KEY_RELEASE), 0);
    }

    Level* level = nullptr;
    World world{};
    World* savedWorld = nullptr;
    View view{};
    // 32 rows of 256 entries. SetUp stores row + column modulo 256, so row 3 starts 3, 4, 5 and
    // differs from every other row, which lets the palette test tell that it got the right one.
    uint8_t colourMap[32 * 256];
};

}  // namespace

TEST_F(EditLink, AMissingLibraryShowsItsBoxAndTheGameGoesOn)
{
    Edit_SetLibraryPath("/nonexistent/mreditor.so");
    // Boxes are counted from here, since the count may already include earlier ones.
    const int boxes = OsMessageBox_Count();
    Edit_WakeEditor();
    EXPECT_EQ(OsMessageBox_Count(), boxes + 1);
    char text[128];
    OsMessageBox_LastText(text, sizeof text);
    EXPECT_STREQ(text, "MREDITOR.DLL Not Found!");
    EXPECT_FALSE(Edit_IsAwake());
    EXPECT_FALSE(Services_debugFlags & DEBUGFLAG_EDITLINK);
}

TEST_F(EditLink, TheEditorWakesReadsTheLevelAndFollowsTheCamera)
{
    Edit_WakeEditor();
    ASSERT_TRUE(Edit_IsAwake());
    EXPECT_TRUE(Services_debugFlags & DEBUGFLAG_EDITLINK);
    std::string report = Report();
    EXPECT_NE(report.find("level=demo1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("textures=" + std::to_string(level->textureCount) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("camera=" + std::to_string(level->sectors[0].id) + "\n"), std::string::npos) << report;

    // One call is one frame, so two calls must give frames=2 in the report.
    Edit_Update();
    Edit_Update();
    report = Report();
    EXPECT_NE(report.find("frames=2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("walls=" + std::to_string(level->sectors[0].wallCount) + "\n"), std::string::npos);

    // Waking again only brings it to the front.
    Edit_WakeEditor();
    EXPECT_NE(Report().find("totop=1\n"), std::string::npos);

    // Closing: the editor says it goes away, the link forgets it.
    Edit_KillEditor();
    EXPECT_FALSE(Edit_IsAwake());
    EXPECT_FALSE(Services_debugFlags & DEBUGFLAG_EDITLINK);
}

TEST_F(EditLink, KeysTypedWithCtrlReachTheEditorWhichMovesTheFloorOnTheNextFrame)
{
    Edit_WakeEditor();
    ASSERT_TRUE(Edit_IsAwake());
    const float floor = level->sectors[0].floorHeight;
    Key(0x1D, true);   // Ctrl
    Edit_Update();     // capture starts
    Key(0x0C, true);   // "-"
    Key(0x0C, false);
    Edit_Update();     // the key goes to the editor, which queues the sector edit
    // The edit is still waiting: the update that delivers the key doesn't also apply what the
    // editor queues in answer to it.
    EXPECT_EQ(level->sectors[0].floorHeight, floor);
    Edit_Update();     // applied at the start of the next frame
    EXPECT_FLOAT_EQ(level->sectors[0].floorHeight, floor - 1.0f);
    // The editor gets the character, not the key code: 45 is "-" in ASCII, typed as key 0x0C.
    EXPECT_NE(Report().find("lastkey=45\n"), std::string::npos) << Report();
    // The typed key never reached the game.
    EXPECT_EQ(Kbd_GetTypedKey(Kbd_GetDefaultContext()), 0u);

    // With Shift the character is shifted and bit 31 set; "t" shifts a wall texture.
    Key(0x2A, true);
    Key(0x14, true);   // "T"
    Edit_Update();
    Key(0x2A, false);
    EXPECT_NE(Report().find("lastkey=" + std::to_string(0x80000000u | 'T') + "\n"), std::string::npos) << Report();
    const float u = level->sectors[0].walls[0].texU[1];
    // Two updates again: the first hands over the key, the second applies the wall edit it caused.
    Key(0x14, true);   // "t"
    Edit_Update();
    Edit_Update();
    EXPECT_FLOAT_EQ(level->sectors[0].walls[0].texU[1], u + 1.0f);

    // Ctrl released: capture stops, keys reach the game again.
    Key(0x1D, false);
    // This update notices that Ctrl is up. The key pressed after it stays in the game's queue as
    // the key code 0x0C.
    Edit_Update();
    Key(0x0C, true);
    Edit_Update();
    EXPECT_EQ(Kbd_GetTypedKey(Kbd_GetDefaultContext()), 0x0Cu);
}

// No editor is woken: these requests are answered from the level and the view alone. The result is
// 0 when the thing was found and 1 when it was not.
TEST_F(EditLink, SectorAndWallRequestsAnswerOnlyForWhatExists)
{
    EditSectorRecord sector{};
    // Selector 0 looks a sector up by its id, selector 1 by its index, so sectorCount is the first
    // index that fails. The camera row must stay last, because the checks after the loop read the
    // record it leaves behind.
    const struct {
        uint32_t selector;
        uint32_t id;
        uintptr_t result;
    } sectors[] = {
        {0, uint32_t(level->sectors[1].id), 0},
        {1, 1, 0},
        {1, uint32_t(level->sectorCount), 1},
        {0, 0x7FFFFFF0u, 1},
        {1, 0xFFFFFFFFu, 0},   // the camera's sector whatever the selector
    };
    for (const auto& c : sectors) {
        sector = EditSectorRecord{};
        sector.selector = c.selector;
        sector.id = c.id;
        EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_GETSECTOR, reinterpret_cast<uintptr_t>(&sector)), c.result) << c.id;
    }
    EXPECT_EQ(sector.id, uint32_t(level->sectors[0].id));
    EXPECT_EQ(sector.size, 296u);
    EXPECT_FLOAT_EQ(sector.floor.height, level->sectors[0].floorHeight);
    // Without a camera sector, the id 0xFFFFFFFF has nothing to stand for and the request fails.
    view.cameraSector = nullptr;
    sector.id = 0xFFFFFFFFu;
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_GETSECTOR, reinterpret_cast<uintptr_t>(&sector)), 1u);
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_CAMERASECTOR, 0), 0xFFFFFFFFu);

    EditWallRecord wall{};
    // With selector 1 both numbers are indexes: sector 1, wall 0. Selector 0, used in the next
    // test, takes the sector's id and the wall's number instead.
    EditWallRequest byIndex{1, 1, 0, &wall};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_GETWALL, reinterpret_cast<uintptr_t>(&byIndex)), 0u);
    EXPECT_EQ(byIndex.sector, uint32_t(level->sectors[1].id));   // the id written back
    EXPECT_EQ(wall.id, level->sectors[1].walls[0].wallNumber);
    EditWallRequest pastWalls{1, 1, uint32_t(level->sectors[1].wallCount), &wall};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_GETWALL, reinterpret_cast<uintptr_t>(&pastWalls)), 1u);
    EditWallRequest pastSectors{1, uint32_t(level->sectorCount), 0, &wall};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_GETWALL, reinterpret_cast<uintptr_t>(&pastSectors)), 1u);
}

TEST_F(EditLink, QueuedWallEditsApplyInRingOrderAndNeverReadPastTheTextureTable)
{
    Edit_WakeEditor();
    ASSERT_TRUE(Edit_IsAwake());
    Sector& s = level->sectors[1];
    Wall& w = s.walls[0];
    const WorldTexture before = w.textures[WALL_TEX_MIDDLE];
    EditWallRecord record{};
    EditWallRequest fill{0, uint32_t(s.id), w.wallNumber, &record};
    // Starts the record from the wall's present values, so that the edits differ from it only in
    // the fields set below.
    ASSERT_EQ(Edit_HandleRequest(EDIT_REQ_GETWALL, reinterpret_cast<uintptr_t>(&fill)), 0u);
    // 401 edits before the next frame: the 401st takes the oldest slot.
    for (int n = 0; n <= 400; ++n) {
        record.parts[WALL_TEX_MIDDLE].u = float(n);
        record.parts[WALL_TEX_MIDDLE].texture = level->textureCount + n;   // outside the table
        EditWallRequest set{0, uint32_t(s.id), w.wallNumber, &record};
        Edit_HandleRequest(EDIT_REQ_SETWALL, reinterpret_cast<uintptr_t>(&set));
    }
    // The ring has 400 slots, so edit 400 overwrites edit 0. Applying runs through slots 0 to 399,
    // that is edits 400, 1, 2 and so on up to 399. The shared record holds 400 by now, so ending
    // at 399 also shows that each edit was copied when it was queued.
    Edit_ApplySectorChanges();
    // Slot 0 held edit 400 and was applied first; the last applied is 399.
    EXPECT_FLOAT_EQ(w.texU[WALL_TEX_MIDDLE], 399.0f);
    EXPECT_EQ(w.textures[WALL_TEX_MIDDLE], before);
    // Edits of a wall that does not exist are dropped.
    EditWallRequest missing{0, uint32_t(s.id), 0x7FFFFFF0u, &record};
    Edit_HandleRequest(EDIT_REQ_SETWALL, reinterpret_cast<uintptr_t>(&missing));
    Edit_ApplySectorChanges();
}

TEST_F(EditLink, ASectorEditSetsItsValuesAndSlopesAndAMissingSectorGetsItsBox)
{
    Edit_WakeEditor();
    ASSERT_TRUE(Edit_IsAwake());
    Sector& s = level->sectors[1];
    EditSectorRecord record{};
    record.id = uint32_t(s.id);
    // The whole record is sent back later, so it must first hold the sector's present values.
    ASSERT_EQ(Edit_HandleRequest(EDIT_REQ_GETSECTOR, reinterpret_cast<uintptr_t>(&record)), 0u);
    record.ceiling.height += 2.0f;
    record.light = 7;
    record.baseVelocity[0] = 3.0;
    record.floor.texture = level->textureCount;   // outside the table: the texture stays
    record.flags1 |= SECTOR_F1_CEILING_SLOPE;
    // The hinge is named by a sector and a wall. The sector exists and the wall doesn't, so the
    // slope is made with a null hinge.
    record.ceilingSlope[0] = uint32_t(s.id);
    record.ceilingSlope[1] = 0x7FFFFFF0u;   // no such hinge wall
    const WorldTexture floorTexture = s.textures[SECTOR_TEX_FLOOR];
    const float ceiling = s.ceilingHeight;
    Edit_HandleRequest(EDIT_REQ_SETSECTOR, reinterpret_cast<uintptr_t>(&record));
    Edit_ApplySectorChanges();
    EXPECT_FLOAT_EQ(s.ceilingHeight, ceiling + 2.0f);
    EXPECT_EQ(s.light, 7);
    ASSERT_NE(s.baseVelocity, nullptr);
    EXPECT_FLOAT_EQ(s.baseVelocity[0], 3.0f);
    EXPECT_EQ(s.textures[SECTOR_TEX_FLOOR], floorTexture);
    ASSERT_NE(s.ceilingSlope, nullptr);   // created, without a hinge
    EXPECT_EQ(s.ceilingSlope->hingeWall, nullptr);

    const int boxes = OsMessageBox_Count();
    // The same record with an id no sector has; the box names that id in hexadecimal.
    record.id = 0x7FFFFFF0u;
    Edit_HandleRequest(EDIT_REQ_SETSECTOR, reinterpret_cast<uintptr_t>(&record));
    Edit_ApplySectorChanges();
    EXPECT_EQ(OsMessageBox_Count(), boxes + 1);
    char text[64];
    OsMessageBox_LastText(text, sizeof text);
    EXPECT_STREQ(text, "Sector 7FFFFFF0 Not Found!");
}

TEST_F(EditLink, PaletteStatisticsNamesAndActors)
{
    uint8_t row[256] = {};
    EditPaletteRequest rowRequest{1, 3, row, nullptr};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_PALETTE, reinterpret_cast<uintptr_t>(&rowRequest)), 32u);
    EXPECT_EQ(0, memcmp(row, colourMap + 3 * 256, 256));
    // A row past the end still answers the number of rows, 32, and needs no buffer.
    EditPaletteRequest pastRows{1, 32, nullptr, nullptr};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_PALETTE, reinterpret_cast<uintptr_t>(&pastRows)), 32u);
    EditPaletteRequest effects{2, 16, nullptr, nullptr};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_PALETTE, reinterpret_cast<uintptr_t>(&effects)), 16u);
    EditPaletteRequest other{9, 0, nullptr, nullptr};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_PALETTE, reinterpret_cast<uintptr_t>(&other)), 0u);

    // The answer is a pointer to text packed into an integer. It is copied into a string at once,
    // so later requests can't change what is compared.
    auto stats = [](const char (&type)[5]) {
        return std::string(reinterpret_cast<const char*>(Edit_HandleRequest(EDIT_REQ_RESSTATS, ResType(type))));
    };
    EXPECT_EQ(stats("ZZZZ"), "None Found!");
    // Finding the words at position 0 tests for a prefix; the numbers after it depend on what is
    // loaded.
    EXPECT_EQ(stats("LVTF").rfind("Locked: ", 0), 0u) << stats("LVTF");
    Edit_Reset();   // the statistics text is the link's

    EXPECT_STREQ(reinterpret_cast<const char*>(Edit_HandleRequest(EDIT_REQ_LEVELNAME, 0)), "demo1");
    EditActorRequest nobody{0x12345678u, 0, 0, 0, 0, 0};
    EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_ACTOR, reinterpret_cast<uintptr_t>(&nobody)), 1u);
    if (Actor* first = Actor_GetFirst()) {
        EditActorRequest found{first->id, 0, 0, 0, 0, 0};
        EXPECT_EQ(Edit_HandleRequest(EDIT_REQ_ACTOR, reinterpret_cast<uintptr_t>(&found)), 0u);
        EXPECT_FLOAT_EQ(found.x, first->pos[0]);
    }
    // An unknown request answers 0, the same value that means found elsewhere, so a 0 alone
    // doesn't show that a request was understood.
    EXPECT_EQ(Edit_HandleRequest(0x10000 | 9999, 0), 0u);
}
