// The configuration program, driven through its dialog by control id: the
// drivers it finds (and the libraries it must leave alone), the modes it
// lists, what OK, CANCEL and a refused mode warning store, "Advanced", and
// the key services it lends to drivers. The last tests run the real mrcfg
// and then the game, which takes the stored display size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

#include "config/MrCfg.h"
#include "platform/OsMessageBox.h"
#include "platform/OsPrefs.h"
#include "shell/Platform.h"
#include "tests/TempDir.h"
#include "tests/drivers/DialogScript.h"

namespace {

using dialogscript::Script;

// One log per test process: ctest runs the tests of this suite side by side.
std::string logPath()
{
    return std::string(MR_CFG_DRIVER_DIR) + "/cfgtest-" + std::to_string(getpid()) + ".log";
}

std::string readLog()
{
    return testdir::ReadFile(logPath());
}

std::string gameValue(const char* section, const char* name)
{
    // The buffer starts as "<missing>", and a lookup that finds nothing leaves it so. Tests can
    // therefore tell a value never stored from one stored empty.
    char buffer[1024] = "<missing>";
    Platform_GetUserPreference(nullptr, section, name, buffer, sizeof buffer);
    return buffer;
}

std::vector<std::string> listStrings(OsDialog dialog, int32_t id)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < OsDialog_GetStringCount(dialog, id); ++i) {
        char text[256];
        OsDialog_GetString(dialog, id, i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

// Matches the whole string, blanks included. Mode entries pad both numbers to four places, so 800
// by 600 has to be asked for as " 800 x  600".
int32_t findString(OsDialog dialog, int32_t id, const std::string& text)
{
    std::vector<std::string> strings = listStrings(dialog, id);
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == text)
            return int32_t(i);
    return -1;
}

// Picks an entry as a user's click would: selection, then the list's notification.
void pick(OsDialog dialog, int32_t id, const std::string& text)
{
    int32_t index = findString(dialog, id, text);
    // A failed ASSERT leaves only this helper; the calling step goes on, with the old selection
    // still in place.
    ASSERT_GE(index, 0) << text;
    OsDialog_SetSelection(dialog, id, index);
    // The control id sits in the low 16 bits and the notification code above it. Without this
    // message the dialog would not learn of the new selection and would not refresh what depends
    // on it, such as the mode list.
    OsDialog_SendMessage(dialog, OS_MSG_COMMAND, uintptr_t(id) | (uintptr_t(OS_LBN_SELCHANGE) << 16), 0);
}

std::string selected(OsDialog dialog, int32_t id)
{
    int32_t index = OsDialog_GetSelection(dialog, id);
    if (index < 0)
        return "";
    char text[256];
    OsDialog_GetString(dialog, id, index, text, sizeof text);
    return text;
}

// The form in which the program stores a driver: a backslash before the file name, whatever
// separators the folder itself has.
std::string driverPath(const char* name)
{
    return std::string(MR_CFG_DRIVER_DIR) + "\\" + name + ".so";
}

class MrCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with no stored preferences, so a value read afterwards was written by
        // that test, by the program, or by a driver it ran.
        OsPrefs_DeleteKey("Software");
        Platform_SetMachinePreference("Drivers Directory", MR_CFG_DRIVER_DIR);
        remove(logPath().c_str());
        // The test drivers append their calls to the file named here. It is removed before the
        // test as well, so that no lines of an earlier run are counted.
        setenv("MR_CFGTEST_LOG", logPath().c_str(), 1);
        OsMessageBox_SetPresetAnswer(OS_ID_NONE);
        script.dialogName = "MR_CONFIG";
    }
    void TearDown() override { remove(logPath().c_str()); }
    // Returns only when the program's dialog has closed, so the last step of a script has to end
    // it with OK or CANCEL.
    void Run(const char* commandLine)
    {
        script.Run([&] { WinMain(MR_GAME_DIR "/mrcfg", commandLine); });
    }
    Script script;
};

TEST(MrCfgCommandLine, PageChosenByWordInAnyCase)
{
    // The word "sound" anywhere in the line, in any case, selects side 1, even next to "display"
    // or inside "SOUNDS". Anything else, "SOUN" and the empty line included, selects side 0.
    const struct {
        const char* line;
        int side;
    } cases[] = {
        {"", 0}, {"display", 0}, {"DiSpLaY", 0}, {"sound", 1}, {"/SOUND", 1},
        {"DISPLAY SOUND", 1}, {"sound display", 1}, {"SOUNDS", 1}, {"SOUN", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MrCfg_FirstSide(c.line), c.side) << c.line;
}

TEST_F(MrCfgTest, ListsDriversByExactKindWithoutRunningOthers)
{
    script.steps = {[](OsDialog d) {
        // "Another Display" is the library cfgdisp2 and "Test Display" is cfgdisp, so the expected
        // order is that of the names shown, not of the files.
        EXPECT_EQ(listStrings(d, MRCFG_ID_DISPLAY_LIST), (std::vector<std::string>{"Another Display", "Test Display"}));
        // Kinds that differ by a trailing blank or by case are not sound drivers.
        EXPECT_EQ(listStrings(d, MRCFG_ID_SOUND_LIST), (std::vector<std::string>{"Test Sound"}));
        // Nothing stored: the first entry of each list.
        EXPECT_EQ(selected(d, MRCFG_ID_DISPLAY_LIST), "Another Display");
        EXPECT_EQ(selected(d, MRCFG_ID_SOUND_LIST), "Test Sound");
        // The display page is shown, the sound page hidden.
        EXPECT_EQ(OsDialog_GetCheck(d, MRCFG_ID_DISPLAY_PAGE), 1);
        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_MODES_LIST), 1);
        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_SOUND_LIST), 0);
        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
    }};
    Run("display");
    std::string log = readLog();
    // Only the display driver whose modes are listed and the libraries
    // asked for "Configure" were loaded; the others were read as data.
    EXPECT_NE(log.find("load cfgdisp2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("modes cfgdisp2\n"), std::string::npos) << log;
    // "load cfgdisp" is also the start of "load cfgdisp2", which must be in the log; the line end
    // in that entry keeps the two apart. The other names go without it.
    for (const char* untouched : {"cfgnotdriver", "cfgsndblank", "cfgsndcase", "cfgdisp\n"})
        EXPECT_EQ(log.find(std::string("load ") + untouched), std::string::npos) << untouched << "\n" << log;
}

TEST_F(MrCfgTest, ModesAreThe8BitOnesSortedWithTheNearestSelected)
{
    // The nearest mode has the smallest sum of width and height differences. For 800 x 500 that is
    // 0 + 100 for 800 x 600 and 160 + 20 for 640 x 480. For 720 x 540 both sums are 80 + 60 = 140,
    // and the tie goes to the mode the driver names first, not to the first in the sorted list.
    const struct {
        const char* width;
        const char* height;
        const char* expected;
    } cases[] = {
        {"800", "500", " 800 x  600"},   // 100 against 180 for 640 x 480
        {"640", "480", " 640 x  480"},
        {"0", "0", " 320 x  200"},
        {"5000", "5000", "1024 x  768"},
        {"720", "540", " 800 x  600"},   // equally near: the driver lists 800 x 600 first
    };
    for (const auto& c : cases) {
        Platform_SetUserPreference(nullptr, nullptr, "Display Width", c.width);
        Platform_SetUserPreference(nullptr, nullptr, "Display Height", c.height);
        // The step holds c by reference, which is sound because Run finishes within the same turn
        // of the loop.
        script.steps = {[&c](OsDialog d) {
            EXPECT_EQ(listStrings(d, MRCFG_ID_MODES_LIST),
                      (std::vector<std::string>{" 320 x  200", " 640 x  480", " 800 x  600", "1024 x  768"}));
            EXPECT_EQ(selected(d, MRCFG_ID_MODES_LIST), c.expected) << c.width << "x" << c.height;
            OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
        }};
        Run("");
    }
}

TEST_F(MrCfgTest, OkStoresTheChoicesAndCancelStoresNothing)
{
    Platform_SetUserPreference(nullptr, nullptr, "Display Width", "640");
    Platform_SetUserPreference(nullptr, nullptr, "Display Height", "480");
    // CANCEL after a new driver and mode were chosen.
    script.steps = {[](OsDialog d) {
                        pick(d, MRCFG_ID_DISPLAY_LIST, "Test Display");
                        pick(d, MRCFG_ID_MODES_LIST, " 800 x  600");
                        // Only the check box changes here; after CANCEL the stored value must
                        // still be "Y".
                        OsDialog_SetCheck(d, MRCFG_ID_MUSIC_ACTIVE, 0);
                        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
                    }};
    Run("");
    EXPECT_EQ(gameValue(nullptr, "Display Width"), "640");
    EXPECT_EQ(gameValue(nullptr, "Display Height"), "480");
    EXPECT_EQ(gameValue(nullptr, "Display Driver"), "<missing>");
    EXPECT_EQ(gameValue(nullptr, "Sound Driver"), "<missing>");
    EXPECT_EQ(gameValue("MUSIC", "Active"), "Y");   // the default, written back at start

    // The same choices, then OK.
    script.steps = {[](OsDialog d) {
                        pick(d, MRCFG_ID_DISPLAY_LIST, "Test Display");
                        pick(d, MRCFG_ID_MODES_LIST, " 800 x  600");
                        // The switch of page is checked in the next step rather than right after
                        // the click, which leaves the dialog a turn to carry it out.
                        OsDialog_ClickItem(d, MRCFG_ID_SOUND_PAGE);
                    },
                    [](OsDialog d) {
                        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_MUSIC_ACTIVE), 1);
                        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_MODES_LIST), 0);
                        // The box starts checked, since "Y" is stored, so one click clears it and
                        // OK stores "N".
                        OsDialog_ClickItem(d, MRCFG_ID_MUSIC_ACTIVE);
                    },
                    [](OsDialog d) { OsDialog_ClickItem(d, MRCFG_ID_OK); }};
    Run("");
    EXPECT_FALSE(OsDialog_Find("MR_CONFIG"));
    EXPECT_EQ(gameValue(nullptr, "Display Width"), "800");
    EXPECT_EQ(gameValue(nullptr, "Display Height"), "600");
    EXPECT_EQ(gameValue(nullptr, "Display Driver"), driverPath("cfgdisp"));
    EXPECT_EQ(gameValue(nullptr, "Sound Driver"), driverPath("cfgsnd"));
    EXPECT_EQ(gameValue("MUSIC", "Active"), "N");

    // Next time the stored driver (in other letter case) and mode are selected.
    std::string upper = driverPath("CFGDISP");
    Platform_SetUserPreference(nullptr, nullptr, "Display Driver", upper.c_str());
    script.steps = {[](OsDialog d) {
        EXPECT_EQ(selected(d, MRCFG_ID_DISPLAY_LIST), "Test Display");
        EXPECT_EQ(selected(d, MRCFG_ID_MODES_LIST), " 800 x  600");
        EXPECT_EQ(OsDialog_GetCheck(d, MRCFG_ID_MUSIC_ACTIVE), 0);
        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
    }};
    Run("");
}

TEST_F(MrCfgTest, RefusedModeWarningKeepsTheDialogAndStoresOnlyMusic)
{
    Platform_SetUserPreference("", "MUSIC", "Active", "Y");
    script.steps = {[](OsDialog d) {
                        OsDialog_ClickItem(d, MRCFG_ID_SOUND_PAGE);
                        OsDialog_SetCheck(d, MRCFG_ID_MUSIC_ACTIVE, 0);
                        // The mode can be picked although its list is hidden while the sound page
                        // is shown. The No set below answers the warning that OK will raise for
                        // this mode.
                        pick(d, MRCFG_ID_MODES_LIST, "1024 x  768");
                        OsMessageBox_SetPresetAnswer(OS_ID_NO);
                    },
                    [](OsDialog d) {
                        int boxes = OsMessageBox_Count();
                        // OK is sent as a message, not clicked, so it has been handled in full,
                        // warning included, when the next line counts the boxes.
                        OsDialog_SendMessage(d, OS_MSG_COMMAND, MRCFG_ID_OK, 0);
                        EXPECT_EQ(OsMessageBox_Count(), boxes + 1);
                        char text[256];
                        OsMessageBox_LastText(text, sizeof text);
                        EXPECT_STREQ(text, "This mode may not be shown by every monitor.");
                        // Back on the display page, still open.
                        EXPECT_TRUE(OsDialog_IsDialog(d));
                        // The warning concerns the mode, so the program turns from the sound page
                        // to the page where the mode can be changed.
                        EXPECT_EQ(OsDialog_GetCheck(d, MRCFG_ID_DISPLAY_PAGE), 1);
                        EXPECT_EQ(OsDialog_GetCheck(d, MRCFG_ID_SOUND_PAGE), 0);
                        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_MODES_LIST), 1);
                        OsMessageBox_SetPresetAnswer(OS_ID_YES);
                        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
                    }};
    Run("sound");
    // The music choice was stored by the refused OK and survives the CANCEL after it.
    EXPECT_EQ(gameValue("MUSIC", "Active"), "N");
    // This test stored no width, so 640 is the program's own default. The refused 1024 was not
    // written.
    EXPECT_EQ(gameValue(nullptr, "Display Width"), "640");
    EXPECT_EQ(gameValue(nullptr, "Display Driver"), "<missing>");

    // Answered Yes, the warned mode is stored.
    script.steps = {[](OsDialog d) {
        pick(d, MRCFG_ID_MODES_LIST, "1024 x  768");
        OsMessageBox_SetPresetAnswer(OS_ID_YES);
        OsDialog_ClickItem(d, MRCFG_ID_OK);
    }};
    Run("");
    EXPECT_EQ(gameValue(nullptr, "Display Width"), "1024");
    EXPECT_EQ(gameValue(nullptr, "Display Height"), "768");
}

TEST_F(MrCfgTest, AdvancedRunsTheDriversConfigureOverTheBackgroundWindow)
{
    script.steps = {[](OsDialog d) {
                        // "Test Display" has no Configure: its Advanced stays off.
                        pick(d, MRCFG_ID_DISPLAY_LIST, "Test Display");
                        EXPECT_EQ(OsDialog_IsEnabled(d, MRCFG_ID_DISPLAY_ADVANCED), 0);
                        // Going back to the other driver must switch the button on again, so its
                        // state follows each selection and is not decided once at the start.
                        pick(d, MRCFG_ID_DISPLAY_LIST, "Another Display");
                        EXPECT_EQ(OsDialog_IsEnabled(d, MRCFG_ID_DISPLAY_ADVANCED), 1);
                        EXPECT_EQ(OsDialog_IsVisible(d, MRCFG_ID_SOUND_ADVANCED), 1);
                        EXPECT_EQ(OsDialog_IsEnabled(d, MRCFG_ID_SOUND_ADVANCED), 1);
                        // This runs the driver's Configure, and the next step finds its traces in
                        // the title of the background window.
                        OsDialog_ClickItem(d, MRCFG_ID_SOUND_ADVANCED);
                    },
                    [](OsDialog d) {
                        char title[128];
                        OsWindow_GetTitle(MrCfg_BackWindow(), title, sizeof title);
                        EXPECT_STREQ(title, "Configuring Test Sound");
                        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
                    }};
    Run("SOUND");
    // The driver logs a size and its own name when Configure is called, which shows that the right
    // library ran.
    EXPECT_NE(readLog().find("configure 640x480 cfgsnd\n"), std::string::npos) << readLog();
    // What the driver stored through the services stays after CANCEL; the
    // program's "current user" is the default user.
    char value[64] = "";
    EXPECT_EQ(Platform_GetUserPreference("", "CfgTest", "cfgsnd", value, sizeof value), 0);
    EXPECT_STREQ(value, "configured");
}

TEST_F(MrCfgTest, DriverKeyServicesByType)
{
    // Builds the table by hand and calls it directly, without running the program or its dialog.
    MrCfg_LinkPreferences(MR_GAME_DIR "/mrcfg");
    _AppServices table;
    MrCfg_BuildServices(&table, nullptr);
    // Services that mrcfg does not offer are null in the table, so a driver has to test for them
    // before calling.
    EXPECT_FALSE(table.pauseSystem);
    EXPECT_FALSE(table.createDialog);
    EXPECT_EQ(table.errorPrint("%s", "nothing shown"), 0);
    // Both values use the same section and name. If the two types shared one place, the second
    // call would overwrite the first and the read through APP_KEY_USER would give "game".
    ASSERT_EQ(table.setKey(APP_KEY_DEFAULT_USER, "Sec", "Name", "default user"), 0);
    ASSERT_EQ(table.setKey(APP_KEY_GAME, "Sec", "Name", "game"), 0);
    char value[32] = "";
    // Written as the default user and read as the current one: in this program the two are the
    // same.
    EXPECT_EQ(table.getKey(APP_KEY_USER, "Sec", "Name", value, sizeof value), 0);
    EXPECT_STREQ(value, "default user");
    EXPECT_EQ(table.getKey(APP_KEY_GAME, "Sec", "Name", value, sizeof value), 0);
    EXPECT_STREQ(value, "game");
    // A marker that shows whether a refused read touches the caller's buffer. Type 3 is not known
    // to the table, so reading and writing both return 1 and the marker stays.
    strcpy(value, "kept");
    EXPECT_EQ(table.getKey(3, "Sec", "Name", value, sizeof value), 1);
    EXPECT_EQ(table.setKey(3, "Sec", "Name", "x"), 1);
    EXPECT_STREQ(value, "kept");
}

TEST_F(MrCfgTest, AdvancedOnTheSoundPageRunsTheSoundDriversOwnDialog)
{
    // This also drops the "Drivers Directory" that SetUp stored, so the test drivers are out of
    // play.
    OsPrefs_DeleteKey("Software");   // the game directory's own drivers
    script.steps = {[](OsDialog d) {
                        pick(d, MRCFG_ID_SOUND_LIST, "DirectSound");
                        // A failed ASSERT here ends only this step, not the whole test.
                        ASSERT_EQ(OsDialog_IsEnabled(d, MRCFG_ID_SOUND_ADVANCED), 1);
                        OsDialog_ClickItem(d, MRCFG_ID_SOUND_ADVANCED);
                    },
                    // Inside the driver's own loop: its dialog over the background window.
                    [](OsDialog) {
                        OsDialog audio = OsDialog_Find("CONFIG");
                        ASSERT_TRUE(audio);
                        char title[128];
                        OsWindow_GetTitle(MrCfg_BackWindow(), title, sizeof title);
                        EXPECT_STREQ(title, "Configuring DirectSound");
                        EXPECT_EQ(OsDialog_GetSelection(audio, 1014), 1);   // stored nothing yet: the defaults
                        EXPECT_EQ(OsDialog_GetSelection(audio, 1015), 1);
                        // Both selections are moved away from the default of 1, so the values read
                        // at the end cannot be defaults.
                        OsDialog_SetSelection(audio, 1014, 2);
                        OsDialog_SetSelection(audio, 1015, 0);
                        // Item 1 ends the driver's dialog and keeps its settings: the next step
                        // finds the dialog gone, and the values checked after the run are stored.
                        OsDialog_ClickItem(audio, 1);
                    },
                    [](OsDialog d) {
                        EXPECT_FALSE(OsDialog_Find("CONFIG"));
                        OsDialog_ClickItem(d, MRCFG_ID_CANCEL);
                    }};
    Run("SOUND");
    // The driver's settings are game-wide values of its own section; MRCFG's
    // CANCEL leaves them, and stores none of its own choices.
    EXPECT_EQ(gameValue("DirectSound", "Movie Sound Quality"), "3");
    EXPECT_EQ(gameValue("DirectSound", "Mixing Buffers"), "4");
    EXPECT_EQ(gameValue(nullptr, "Sound Driver"), "<missing>");
}

// Runs a program of the game directory; its exit status and output.
int runProgram(const std::string& command, std::string* output)
{
    // The shell changes folder first and runs the program only if that worked. The program's error
    // output is joined to its normal output, so a failing test can show both.
    FILE* pipe = popen((std::string("cd ") + MR_GAME_DIR + " && " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    // Everything is read before pclose, so the program is not cut off while it still writes. The
    // text is appended to what output already holds.
    while (fgets(buffer, sizeof buffer, pipe))
        *output += buffer;
    int status = pclose(pipe);
    // A program ended by a signal has no exit status and gives -1, as does a pipe that could not
    // be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MrCfgTest, TheGameTakesTheDisplayChosenInTheGameDirectory)
{
    OsPrefs_DeleteKey("Software");   // the game directory's own drivers
    std::string chosen;
    script.steps = {[&chosen](OsDialog d) {
        std::vector<std::string> names = listStrings(d, MRCFG_ID_DISPLAY_LIST);
        ASSERT_GE(names.size(), 2u);   // the full-screen and the windowed display driver
        // Takes the last driver listed, whereas the first would be selected without any choice, so
        // the stored path comes from the pick.
        pick(d, MRCFG_ID_DISPLAY_LIST, names.back());
        chosen = names.back();
        EXPECT_GE(findString(d, MRCFG_ID_MODES_LIST, " 800 x  600"), 0);
        pick(d, MRCFG_ID_MODES_LIST, " 800 x  600");
        OsDialog_ClickItem(d, MRCFG_ID_OK);
    }};
    Run("DISPLAY");
    std::string path = gameValue(nullptr, "Display Driver");
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // the game's driver folder.
    EXPECT_EQ(path.rfind(std::string(MR_GAME_DIR) + "/drivers", 0), 0u) << path;
    EXPECT_EQ(gameValue(nullptr, "Display Width"), "800");

    std::string logFile = std::string(MR_CFG_DRIVER_DIR) + "/mr-run.log";
    // An old log could hold the expected line from an earlier run and let the test pass wrongly.
    remove(logFile.c_str());
    std::string output;
    // The game is a separate process, but it inherits the environment and with it the preference
    // store in MR_HOME, which is how it sees the size stored above.
    ASSERT_EQ(runProgram("./mr -df " + logFile, &output), 0) << output;
    const std::string log = testdir::ReadFile(logFile);
    EXPECT_NE(log.find("Main: window 800x600"), std::string::npos) << log;
}

TEST_F(MrCfgTest, TheProgramWithoutAnyoneToAnswerStoresNoChoice)
{
    std::string output;
    // No script is attached to this process, so the program has to end by itself, with status 0
    // and without storing a driver.
    EXPECT_EQ(runProgram("./mrcfg SOUND", &output), 0) << output;
    EXPECT_EQ(gameValue(nullptr, "Display Driver"), "<missing>");
    EXPECT_EQ(gameValue(nullptr, "Sound Driver"), "<missing>");
}

}  // namespace
