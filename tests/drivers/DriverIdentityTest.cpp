// The identity strings of every driver library shipped in the game's drivers
// folder, read from the files as the host reads them: the system's own
// drivers carry exactly the texts users and the configuration program know
// them by, and any other driver there carries a valid signature and kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/common/DriverContract.h"
#include "platform/OsStrings.h"

namespace fs = std::filesystem;

namespace {

struct Identity {
    const char* file;   // library name without the extension, lower case
    const char* kind;
    const char* name;
    const char* versionText;
    const char* version;
};

constexpr Identity systemDrivers[] = {
    {"brtddraw", DRIVER_KIND_DISPLAY, "DirectDraw (Full Screen)", "Version 1.0", "1.0"},
    {"brtdsnd", DRIVER_KIND_SOUND, "DirectSound", "Version BETA 13 (2/05/96)", "13"},
    {"brtflick", DRIVER_KIND_MOVIE, "Flick Driver", "Version 0.1 (10/10/96)", "0.1"},
    {"mrjstick", DRIVER_KIND_INPUT, "Joystick", "Version 0.1 (7/3/96)", "0.1"},
    {"mrkbd", DRIVER_KIND_INPUT, "Keyboard", "Version 0.1 (11/14/96)", "0.1"},
    {"mrm2", DRIVER_KIND_INPUT, "Mouse", "Version 0.1 (01/10/97)", "0.1"},
};

// The drivers this tree builds into the game folder.
constexpr const char* builtDrivers[] = {"brtddraw", "brtdsnd", "brtflick", "mrkbd"};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string text(const OsStringTable* table, uint32_t id)
{
    const char* found = OsStrings_Find(table, id);
    return found ? found : "<missing>";
}

TEST(DriverIdentity, EveryShippedDriverCarriesItsOwnTexts)
{
    const fs::path folder = fs::path(MR_GAME_DIR) / "drivers";
    int checked = 0;
    std::vector<std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (lower(entry.path().extension().string()) != std::string(".") + DRIVER_FILE_EXTENSION)
            continue;
        std::string stem = lower(entry.path().stem().string());
        SCOPED_TRACE(entry.path().filename().string());
        OsStringTable* table = OsStrings_Open(entry.path().c_str());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(text(table, DRIVER_STRING_SIGNATURE), DRIVER_SIGNATURE);
        std::string kind = text(table, DRIVER_STRING_KIND);
        const Identity* own = nullptr;
        for (const Identity& id : systemDrivers)
            if (stem == id.file)
                own = &id;
        if (own) {
            EXPECT_EQ(kind, own->kind);
            EXPECT_EQ(text(table, DRIVER_STRING_NAME), own->name);
            EXPECT_EQ(text(table, DRIVER_STRING_VERSION_TEXT), own->versionText);
            EXPECT_EQ(text(table, DRIVER_STRING_VERSION), own->version);
            ++checked;
        } else {
            // A stand-in of this system's own: a kind the host knows, and a
            // name no system driver is shown under.
            EXPECT_TRUE(kind == DRIVER_KIND_DISPLAY || kind == DRIVER_KIND_SOUND || kind == DRIVER_KIND_MOVIE ||
                        kind == DRIVER_KIND_INPUT || kind == DRIVER_KIND_MUSIC || kind == DRIVER_KIND_NETWORK)
                << kind;
            std::string name = text(table, DRIVER_STRING_NAME);
            EXPECT_NE(name, "<missing>");
            for (const Identity& id : systemDrivers)
                EXPECT_NE(name, id.name);
        }
        seen.push_back(stem);
        OsStrings_Close(table);
    }
    for (const char* built : builtDrivers)
        EXPECT_NE(std::find(seen.begin(), seen.end(), built), seen.end()) << built << " is not in " << folder;
    EXPECT_GE(checked, int(std::size(builtDrivers)));
}

}  // namespace
