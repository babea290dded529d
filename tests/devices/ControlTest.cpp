/*
 * Plays key events with chosen time stamps into the keyboard module, polls Control at chosen times
 * and checks the channel values and flags that come back. Time, preferences, the program path and
 * the driver switch are variables behind the service and host tables, so a test sets its world,
 * calls start() and then alternates press, release and tick. Scaled values depend on the time
 * between two polls, so such cases begin with a tick that fixes the starting time. Captured
 * warnings and debug texts tell which key names, table lines and chords were refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Services.h"
#include "devices/Control.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"
#include "platform/OsLibrary.h"

namespace {

// Keyboard module key numbers (set-1 scan codes).
enum : uint32_t {
    KEY_W = 17, KEY_Q = 16, KEY_E = 18, KEY_TAB = 15, KEY_CONTROL = 29, KEY_H = 35, KEY_LSHIFT = 42,
    KEY_X = 45, KEY_ALT = 56, KEY_CAPS = 58, KEY_F1 = 59, KEY_UP = 72, KEY_LEFT = 75, KEY_END = 79,
    KEY_J = 36,
};

// The test's world: a preference store, a clock, the printers' lines.
std::map<std::string, std::string> prefs;
uint32_t testNow;
std::vector<std::string> warnings;
std::vector<std::string> debugTexts;
std::string programPath;
std::string driversDirectory;
bool driversDisabled = true;

std::string prefKey(const char* section, const char* name)
{
    // A null section is filed under an empty name, since the string constructor does not accept a
    // null pointer.
    return std::string(section ? section : "") + "\\" + name;
}

int getUserPreference(const char*, const char* section, const char* name, char* buffer, int32_t size)
{
    auto it = prefs.find(prefKey(section, name));
    if (it == prefs.end() || it->second.size() + 1 > size_t(size))
        return 1;
    memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

int setUserPreference(const char*, const char* section, const char* name, const char* data)
{
    prefs[prefKey(section, name)] = data;
    return 0;
}

int getMachinePreference(const char* name, char* buffer, int32_t size)
{
    // An empty directory stands for a preference that was never set, which is the state SetUp
    // leaves.
    if (strcmp(name, "Drivers Directory") != 0 || driversDirectory.empty() ||
        driversDirectory.size() + 1 > size_t(size))
        return 1;
    memcpy(buffer, driversDirectory.c_str(), driversDirectory.size() + 1);
    return 0;
}

const char* userName()
{
    return "Tester";
}

const char* getProgramPath()
{
    return programPath.c_str();
}

int inputDriversDisabled()
{
    return driversDisabled ? 1 : 0;
}

uint32_t clockNow()
{
    return testNow;
}

std::string formatted(const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

int captureWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    warnings.push_back(formatted(format, args));
    va_end(args);
    return 0;
}

void captureDebugText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    debugTexts.push_back(formatted(format, args));
    va_end(args);
}

const char* const gameProgram = MR_GAME_DIR "/mr";

// Starts the modules in order on a heap of its own, but leaves Control initialised and not yet
// started. Tests fill the preferences, key table or driver directory first and then call start(),
// which is when these are read.
class ControlTest : public ::testing::Test {
protected:
    ModuleServices services{};
    void* heapArea = nullptr;
    HandleHeap* heap = nullptr;
    // Keeps TearDown from shutting down a Control that was never started or that a test has
    // already shut down.
    bool started = false;

    void SetUp() override
    {
        prefs.clear();
        warnings.clear();
        debugTexts.clear();
        programPath = gameProgram;
        driversDirectory.clear();
        driversDisabled = true;
        testNow = 1000;

        Services_FillDefaults(&services);
        services.getTime = clockNow;
        // Replaced before the modules get the table, so that time stands still between ticks and
        // warnings can be counted.
        services.warningPrint = captureWarning;
        constexpr uint32_t heapSize = 1u << 18;
        heapArea = std::aligned_alloc(16, heapSize);
        heap = Memory_CreateHeap(heapArea, heapSize, 64);
        Memory_SetGlobalHeap(heap);
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        ASSERT_EQ(Kbd_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);

        DriversHost host{};
        host.getUserPreference = getUserPreference;
        host.setUserPreference = setUserPreference;
        host.getMachinePreference = getMachinePreference;
        host.getUserName = userName;
        host.getProgramPath = getProgramPath;
        Drivers_SetHost(&host);
        ControlHost controlHost{captureDebugText, getProgramPath, inputDriversDisabled};
        Control_SetHost(&controlHost);
        ASSERT_EQ(Control_SysInitialize(&services, nullptr), 0);
    }

    void TearDown() override
    {
        if (started)
            Control_SysShutdown();
        Control_SysTerminate();
        Control_SetHost(nullptr);
        Drivers_SetHost(nullptr);
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        std::free(heapArea);
    }

    void start()
    {
        ASSERT_EQ(Control_SysStartup(), 0);
        started = true;
    }

    // One poll at the given time.
    CONTROLLER_STATE tick(uint32_t now)
    {
        // The clock is set first because the poll measures from the time of the previous poll to
        // this one. The record is new for each call, so what it holds afterwards comes from this
        // poll alone.
        testNow = now;
        CONTROLLER_STATE state;
        Control_InitState(&state);
        Control_GetState(&state);
        return state;
    }

    // A key table of these lines beside a program of its own.
    void useKeyTable(const std::string& text)
    {
        // Has to come before start(). The test's name in the directory keeps the tables of
        // different tests apart, and the program file itself is never made: its path merely leads
        // to the directory.
        std::string dir = ::testing::TempDir() + "control-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::string command = "mkdir -p '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        std::ofstream(dir + "keytable.lst", std::ios::binary) << text;
        programPath = dir + "mr";
    }
};

void press(uint32_t key, uint32_t time)
{
    Kbd_KeyEvent(key, time);
}

void release(uint32_t key, uint32_t time)
{
    Kbd_KeyEvent(key | KBD_KEY_RELEASE, time);
}

constexpr uint16_t A = CONTROLLER_FLAG_ABSOLUTE, ACTIVE = CONTROLLER_FLAG_ACTIVE,
                   RELEASED = CONTROLLER_FLAG_RELEASED, UNSCALED = CONTROLLER_FLAG_UNSCALED;

TEST_F(ControlTest, IdleTickWritesOnlyTheSpeedChannel)
{
    start();
    for (uint32_t now : {1000u, 1100u}) {
        CONTROLLER_STATE state = tick(now);
        EXPECT_EQ(state.channelCount, 30);
        EXPECT_EQ(state.channelSize, 4);
        for (int ch = 0; ch < 30; ++ch) {
            if (ch == CTL_SPEED) {
                EXPECT_EQ(state.channel[ch].value, 100);
                // No speed action fired in the tick before, so the channel went active again.
                EXPECT_EQ(state.channel[ch].flags, A | UNSCALED | ACTIVE);
            } else {
                EXPECT_EQ(state.channel[ch].value, 0) << ch;
                EXPECT_EQ(state.channel[ch].flags, 0) << ch;
            }
        }
    }
}

TEST_F(ControlTest, MoveForwardIsScaledByTheHeldShareOfTheTick)
{
    // The tick runs from 1000 to 1100 and the full value is 5120, so the result is 5120 times the
    // held milliseconds over 100: from 1050 it is 50, giving 2560; from 1020 to 1045 it is 25,
    // giving 1280. A press in the poll's own millisecond counts as one, and 51.2 is cut to 51.
    struct Case {
        const char* what;
        uint32_t pressAt;
        uint32_t releaseAt;   // 0: still held
        int16_t value;
        uint16_t flags;
    } cases[] = {
        {"pressed at the tick's start", 1000, 0, 5120, A | ACTIVE},
        {"second half of the tick", 1050, 0, 2560, A | ACTIVE},
        {"pressed and released inside the tick", 1020, 1045, 1280, A | ACTIVE},
        {"pressed in the poll's millisecond", 1100, 0, 51, A | ACTIVE},
        {"time stamp after now", 1150, 0, 0, 0},
        {"released before the tick", 900, 950, 0, 0},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, after which the poll at 1000 fixes the start of the
        // measured tick.
        Kbd_ResetAll();
        tick(1000);
        press(KEY_UP, c.pressAt);
        if (c.releaseAt)
            release(KEY_UP, c.releaseAt);
        CONTROLLER_STATE state = tick(1100);
        EXPECT_EQ(state.channel[CTL_MOVE].value, c.value);
        EXPECT_EQ(state.channel[CTL_MOVE].flags, c.flags);
        release(KEY_UP, 1100);
        tick(1200);
        tick(1300);   // nothing written in the tick before the next case
    }
}

TEST_F(ControlTest, HeldKeyKeepsItsChannelThenCarriesTheReleaseFlag)
{
    start();
    tick(1000);
    // Pressed 10 ms before the tick began, yet the share stops at the whole tick: 5120, not 110
    // hundredths of it.
    press(KEY_W, 990);
    CONTROLLER_STATE first = tick(1100);
    EXPECT_EQ(first.channel[CTL_MOVE].value, 5120);
    EXPECT_EQ(first.channel[CTL_MOVE].flags, A | ACTIVE);
    CONTROLLER_STATE second = tick(1150);
    EXPECT_EQ(second.channel[CTL_MOVE].value, 5120);
    // ACTIVE marks the tick in which a channel comes into use; while the key stays down it is
    // absent.
    EXPECT_EQ(second.channel[CTL_MOVE].flags, A);
    release(KEY_W, 1150);
    CONTROLLER_STATE third = tick(1200);
    EXPECT_EQ(third.channel[CTL_MOVE].value, 0);
    // Released exactly when the tick began, so no held time remains; the flag appears once, and
    // the poll after it shows 0.
    EXPECT_EQ(third.channel[CTL_MOVE].flags, RELEASED);
    EXPECT_EQ(tick(1250).channel[CTL_MOVE].flags, 0);
}

TEST_F(ControlTest, ChordsTakeTheirKeysBeforeShorterBindings)
{
    // The channels member lists what to check, not all that is written. The values show what a
    // chord takes: Alt-Left takes Left from the turn bindings and Shift-F1 takes F1 from the quick
    // taunt, while Alt still sets its mode and Shift still sets the speed to 150. Bindings of
    // equal length do not take keys from each other, so H fires two actions.
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        std::vector<std::pair<int, int16_t>> channels;   // channel, value
    } cases[] = {
        {"Alt-Left strafes, Alt sets strafe mode, Left does not turn",
         {KEY_ALT, KEY_LEFT}, {{CTL_STRAFE, -5120}, {CTL_MODES, 1}, {CTL_TURN, 0}, {CTL_TURN_ALT, 0}}},
        {"Left alone turns", {KEY_LEFT}, {{CTL_TURN, -5120}, {CTL_TURN_ALT, -5120}, {CTL_STRAFE, 0}}},
        {"Shift-F1 is a taunt, not the quick taunt", {KEY_LSHIFT, KEY_F1}, {{CTL_TALK, 1}, {CTL_SPEED, 150}}},
        {"F1 alone is the quick taunt", {KEY_F1}, {{CTL_TALK, -1}}},
        {"Left Shift-Tab is the super map", {KEY_LSHIFT, KEY_TAB}, {{CTL_MAP, 2}}},
        {"H fires both of its actions", {KEY_H}, {{CTL_FIRE_OTHER, 1}, {CTL_HUD, 1}}},
        {"Alt-Q leaves the game and keeps strafe mode", {KEY_ALT, KEY_Q}, {{CTL_EXIT, 1}, {CTL_MODES, 1}, {CTL_FIRE_BIG, 0}}},
        {"End looks back", {KEY_END}, {{CTL_LOOK_YAW, -32768}}},
        {"Control fires small, x jumps", {KEY_CONTROL, KEY_X}, {{CTL_FIRE_SMALL, 1}, {CTL_JUMP, 5120}}},
    };
    start();
    // A turn ramp would scale the turn values; these cases check the chords.
    prefs["Keys\\Yaw Accel MSecs"] = "0";
    Control_ReloadBindings();
    uint32_t now = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kbd_ResetAll();
        // Keys go down in the millisecond in which the measured tick starts, so movement channels
        // reach their full 5120.
        tick(now);
        for (uint32_t key : c.keys)
            press(key, now);
        CONTROLLER_STATE state = tick(now + 100);
        for (auto [channel, value] : c.channels)
            EXPECT_EQ(state.channel[channel].value, value) << "channel " << channel;
        for (uint32_t key : c.keys)
            release(key, now + 100);
        now += 200;
    }
}

TEST_F(ControlTest, TurnAndPitchRampUpFromTheirPreferences)
{
    // The key is down from 1025 and the measured tick runs from 1050 to 1100. The results fit 50
    // ms of ramp time: 5120 * 50 / 200 is 1280, with 100 it is 2560, and with 50 or no ramp it is
    // the full 5120. Text that is no number, a negative number and one too large are replaced by
    // 200 in the store as well.
    struct Case {
        const char* stored;   // "Yaw Accel MSecs"; 0 = absent
        int16_t turn;
        const char* writtenBack;
    } cases[] = {
        {nullptr, -1280, "200"},   // the default ramp of 200 ms
        {"200", -1280, "200"},
        {"0", -5120, "0"},         // no ramp
        {"50", -5120, "50"},
        {"100", -2560, "100"},
        {"fast", -1280, "200"},    // not a number: the default
        {"-5", -1280, "200"},
        {"99999999999", -1280, "200"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        prefs.erase("Keys\\Yaw Accel MSecs");
        if (c.stored)
            prefs["Keys\\Yaw Accel MSecs"] = c.stored;
        Control_ReloadBindings();
        EXPECT_EQ(prefs["Keys\\Yaw Accel MSecs"], c.writtenBack);
        Kbd_ResetAll();
        tick(1000);
        press(KEY_LEFT, 1025);   // down 25 ms before the measured tick begins
        tick(1050);
        CONTROLLER_STATE state = tick(1100);
        EXPECT_EQ(state.channel[CTL_TURN].value, c.turn);
        EXPECT_EQ(state.channel[CTL_TURN_ALT].value, c.turn);
        EXPECT_EQ(state.channel[CTL_TURN].flags & A, 0);
        release(KEY_LEFT, 1100);
        tick(1150);
    }
    // The pitch ramp has its own value.
    prefs["Keys\\Pitch Accel MSecs"] = "100";
    // Yaw is left at 200 by the last case, so a pitch ramp of 100 shows whether the two are kept
    // apart.
    Control_ReloadBindings();
    Kbd_ResetAll();
    tick(2000);
    press(0x49, 2025);   // Page Up
    tick(2050);
    CONTROLLER_STATE state = tick(2100);
    EXPECT_EQ(state.channel[CTL_PITCH].value, 4096);
    EXPECT_EQ(state.channel[CTL_PITCH_ALT].value, 4096);
}

TEST_F(ControlTest, SpeedActionsCompoundInOrder)
{
    start();
    // Very Fast has no key by default, so it is given one here.
    prefs["Keys\\Very Fast"] = "J";
    Control_ReloadBindings();
    // Each action multiplies what the earlier ones left: 100 becomes 66 with Caps Lock, 66 * 150 /
    // 100 = 99 with Left Shift added, and 99 * 3 = 297 with J.
    struct Case {
        std::vector<uint32_t> keys;
        int16_t speed;
    } cases[] = {
        {{KEY_CAPS}, 66},
        {{KEY_LSHIFT}, 150},
        {{KEY_CAPS, KEY_LSHIFT}, 99},
        {{KEY_CAPS, KEY_LSHIFT, KEY_J}, 297},
    };
    uint32_t now = 1000;
    for (const auto& c : cases) {
        Kbd_ResetAll();
        tick(now);
        for (uint32_t key : c.keys)
            press(key, now);
        CONTROLLER_STATE state = tick(now + 100);
        EXPECT_EQ(state.channel[CTL_SPEED].value, c.speed);
        EXPECT_EQ(state.channel[CTL_SPEED].flags & (A | UNSCALED), A | UNSCALED);
        now += 200;
    }
}

TEST_F(ControlTest, SecondPollInTheSameMillisecondWritesNothingBound)
{
    start();
    tick(1000);
    press(KEY_UP, 1000);
    EXPECT_EQ(tick(1100).channel[CTL_MOVE].value, 5120);
    // No time has passed since the last poll, so there is no held share: the channel looks
    // released although the key is still down.
    CONTROLLER_STATE again = tick(1100);
    EXPECT_EQ(again.channel[CTL_MOVE].value, 0);
    EXPECT_EQ(again.channel[CTL_MOVE].flags, RELEASED);
}

TEST_F(ControlTest, MissingValuesGetTheirDefaultsWrittenBackAndStoredOnesWin)
{
    prefs["Keys\\Jump"] = "J";
    start();
    EXPECT_EQ(prefs["Keys\\Move Forward"], "Up;W");
    EXPECT_EQ(prefs["Keys\\Strafe Left"], "Comma;A;Alt-Left");
    EXPECT_EQ(prefs["Keys\\Very Fast"], "");
    EXPECT_EQ(prefs["Keys\\Quick Taunt 10"], "F10");
    EXPECT_EQ(prefs["Keys\\Jump"], "J");
    EXPECT_EQ(prefs["Keys\\Pitch Accel MSecs"], "200");
    // One value for each action plus the two ramp times, and nothing stored under another name.
    EXPECT_EQ(prefs.size(), size_t(CONTROL_ACTION_COUNT + 2));
    // Every default key is in the generated key table.
    EXPECT_TRUE(debugTexts.empty()) << debugTexts.front();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(Control_FindScanCode("Shift"), int32_t(KEY_LSHIFT));
    EXPECT_EQ(Control_FindScanCode("right shift"), 54);
    EXPECT_EQ(Control_FindScanCode("SysRQ"), 84);

    tick(1000);
    press(KEY_X, 1000);
    press(KEY_E, 1000);
    // The stored J replaces the default as a whole and is not added to it, so X no longer jumps.
    EXPECT_EQ(tick(1100).channel[CTL_JUMP].value, 0);
    press(KEY_J, 1100);
    EXPECT_EQ(tick(1200).channel[CTL_JUMP].value, 5120);
}

TEST_F(ControlTest, BindingsAreOrderedByKeyCountThenByReading)
{
    start();
    std::vector<KeyBinding> order;
    // List_GetNext takes nothing but the list, so the position of the walk is not held here;
    // copies let neighbours be compared once the walk is over.
    LIST list = Control_GetBindings();
    for (auto* b = static_cast<KeyBinding*>(List_GetFirst(list)); b; b = static_cast<KeyBinding*>(List_GetNext(list)))
        order.push_back(*b);
    ASSERT_FALSE(order.empty());
    for (size_t i = 1; i < order.size(); ++i) {
        // Longer chords come first so that they can claim their keys before shorter bindings see
        // them; with equal length, actions go in number order.
        ASSERT_GE(order[i - 1].keyCount, order[i].keyCount);
        if (order[i - 1].keyCount == order[i].keyCount) {
            EXPECT_LE(order[i - 1].action, order[i].action);
        }
    }
    // The first chord read: Strafe Left's "Alt-Left".
    EXPECT_EQ(order[0].action, ACTION_STRAFE_LEFT);
    EXPECT_EQ(order[0].keyCount, 2);
    EXPECT_EQ(order[0].scanCodes[0], int32_t(KEY_ALT));
    EXPECT_EQ(order[0].scanCodes[1], int32_t(KEY_LEFT));
    // Within one value the alternatives keep their written order: "Up;W".
    auto forward = std::find_if(order.begin(), order.end(), [](const KeyBinding& b) { return b.action == 0; });
    ASSERT_NE(forward, order.end());
    EXPECT_EQ(forward->scanCodes[0], int32_t(KEY_UP));
    EXPECT_EQ((forward + 1)->scanCodes[0], int32_t(KEY_W));
}

TEST_F(ControlTest, StoredValuesWithUnknownNamesOrOverlongChordsNeverFire)
{
    std::string tenKeys = "W-E-R-T-Y-U-I-O-P-Up";
    prefs["Keys\\Jump"] = "Nosuchkey;X";
    prefs["Keys\\Crouch"] = "Another";
    // Eleven keys, then an empty alternative and a lone dash: none of the three leaves a binding.
    prefs["Keys\\Kick"] = tenKeys + "-A;;-";
    prefs["Keys\\Use"] = tenKeys;
    prefs["Keys\\Move Forward"] = "Up-";
    start();
    // The first unknown name of the run is reported, later ones are not.
    ASSERT_EQ(debugTexts.size(), 1u);
    EXPECT_EQ(debugTexts[0], "Unable to find scan code for key Nosuchkey!");
    // The eleven-key chord is dropped with a warning; the ten-key one is kept.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("more than 10 keys"), std::string::npos);
    int kick = 0, use = 0;
    LIST list = Control_GetBindings();
    for (auto* b = static_cast<KeyBinding*>(List_GetFirst(list)); b; b = static_cast<KeyBinding*>(List_GetNext(list))) {
        kick += b->action == ACTION_KICK;
        use += b->action == ACTION_USE && b->keyCount == 10;
    }
    EXPECT_EQ(kick, 0);
    EXPECT_EQ(use, 1);

    tick(1000);
    press(KEY_X, 1000);
    press(KEY_UP, 1000);
    CONTROLLER_STATE state = tick(1100);
    EXPECT_EQ(state.channel[CTL_JUMP].value, 5120);   // the known alternative still works
    EXPECT_EQ(state.channel[CTL_MOVE].value, 0);      // "Up-" holds an empty name
}

TEST_F(ControlTest, KeyTableLinesAreCheckedOneByOne)
{
    std::string longName(30, 'k');
    useKeyTable("Up, 72\n"
                "Page Up,73\n"
                "  Left Shift ,\t 42 \r\n"
                "NoComma 5\n"
                "Big, 128\n"
                "Negative, -3\n"
                "Trailing, 12abc\n"
                ", 9\n"
                "\n"
                "Tab, 15\r\n" +
                longName + ", 20\n" + "Last, 127");
    start();
    int32_t count = 0;
    Control_GetKeyTable(&count);
    EXPECT_EQ(count, 6);
    struct {
        const char* name;
        int32_t code;
    } lookups[] = {
        {"up", 72}, {"PAGE UP", 73}, {"Left Shift", 42}, {"Tab", 15}, {"Last", 127},
        {"NoComma 5", -1}, {"NoComma", -1}, {"Big", -1}, {"Negative", -1}, {"Trailing", -1}, {"", -1},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(Control_FindScanCode(l.name), l.code) << l.name;
    // A name is kept to 28 characters.
    EXPECT_EQ(Control_FindScanCode(longName.substr(0, 28).c_str()), 20);
    // The name looked up is not shortened, so the full 30 characters match nothing.
    EXPECT_EQ(Control_FindScanCode(longName.c_str()), -1);
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_NE(warnings[0].find("line 4: no key name"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("line 5: no key number"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[4].find("line 8: no key name"), std::string::npos) << warnings[4];
}

TEST_F(ControlTest, KeyTableStopsAtTwoHundredKeys)
{
    std::string text;
    // Taking i modulo 128 keeps the key numbers valid, so the count is the one thing that can be
    // refused. Five lines are too many, yet a single warning is given.
    for (int i = 0; i < 205; ++i)
        text += "Key" + std::to_string(i) + ", " + std::to_string(i % 128) + "\n";
    useKeyTable(text);
    start();
    int32_t count = 0;
    const KeyTableEntry* table = Control_GetKeyTable(&count);
    EXPECT_EQ(count, 200);
    EXPECT_STREQ(table[199].name, "Key199");
    EXPECT_EQ(Control_FindScanCode("Key200"), -1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("more than 200 keys"), std::string::npos);
}

TEST_F(ControlTest, WithoutAKeyTableNothingIsBound)
{
    programPath = ::testing::TempDir() + "no-such-dir/mr";
    start();
    ASSERT_GE(debugTexts.size(), 1u);
    EXPECT_EQ(debugTexts[0], "Unable to open keytable.lst!");
    tick(1000);
    press(KEY_UP, 1000);
    CONTROLLER_STATE state = tick(1100);
    EXPECT_EQ(state.channel[CTL_MOVE].value, 0);
    // The speed channel needs no binding, so its normal 100 is still written.
    EXPECT_EQ(state.channel[CTL_SPEED].value, 100);
}

TEST_F(ControlTest, WatchedKeysAreConsumed)
{
    start();
    // Neither 0 nor 1, so that both later values are seen to be written by a poll.
    uint32_t result = 7;
    ControlWatch watch{};
    watch.result = &result;
    watch.scanCodes[0] = int8_t(KEY_W);
    EXPECT_EQ(Control_AddWatch(&watch), &watch);
    EXPECT_EQ(Control_AddWatch(&watch), &watch);   // listed once
    tick(1000);
    press(KEY_W, 1000);
    EXPECT_EQ(tick(1100).channel[CTL_MOVE].value, 0);
    EXPECT_EQ(result, 1u);
    release(KEY_W, 1100);
    tick(1200);
    EXPECT_EQ(result, 0u);
    // The list links the caller's own object through next, so the watch has to be removed before
    // it goes out of scope.
    Control_RemoveWatch(&watch);
    EXPECT_EQ(watch.next, nullptr);
    press(KEY_W, 1200);
    EXPECT_EQ(tick(1300).channel[CTL_MOVE].value, 5120);
}

TEST_F(ControlTest, SectionHeaderSavesAndRestores)
{
    start();
    static std::vector<uint8_t> stream;
    static size_t readAt;
    stream.clear();
    auto write = [](void* buffer, uint32_t count) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        stream.insert(stream.end(), bytes, bytes + count);
        return 0;
    };
    auto read = [](void* buffer, uint32_t count) {
        if (readAt + count > stream.size())
            return 1;
        memcpy(buffer, stream.data() + readAt, count);
        readAt += count;
        return 0;
    };
    EXPECT_EQ(Control_SysSave(write), 0);
    // The tag is followed by a 1 and seven zero bytes; changing that 1 to 2 below is enough for
    // the restore to fail.
    EXPECT_EQ(stream, (std::vector<uint8_t>{'C', 't', 'r', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    readAt = 0;
    EXPECT_EQ(Control_SysRestore(read), 0);
    stream[4] = 2;
    readAt = 0;
    EXPECT_EQ(Control_SysRestore(read), 1);
    stream.resize(8);
    readAt = 0;
    EXPECT_EQ(Control_SysRestore(read), 1);
}

TEST_F(ControlTest, InputDriversAddToTheRecordAndPauseAsOneGroup)
{
    // The switch and the directory have to be set before start(), which is when the drivers are
    // loaded.
    driversDisabled = false;
    driversDirectory = MR_STUB_INPUT_DIR;
    start();
    LIST drivers = Control_GetDriverList();
    ASSERT_NE(drivers, nullptr);
    auto* record = static_cast<InputDriverRecord*>(List_GetFirst(drivers));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(Drivers_GetName(&record->common), "Stub Input");
    EXPECT_EQ(List_GetNext(drivers), nullptr);

    // The same library, so the same counters.
    OsLibrary* library = OsLibrary_Load(Drivers_GetPath(&record->common));
    ASSERT_NE(library, nullptr);
    // Has to match field for field what StubInput_Counts returns, since the pointer is cast and
    // not checked.
    struct Counts {
        int initialize, terminate, startup, shutdown, pause, resume, state, channelCount;
    };
    auto countsOf = reinterpret_cast<Counts* (*)(void)>(OsLibrary_GetProc(library, "StubInput_Counts"));
    ASSERT_NE(countsOf, nullptr);
    Counts* counts = countsOf();
    EXPECT_EQ(counts->initialize, 1);
    EXPECT_EQ(counts->startup, 1);

    tick(1000);
    press(KEY_UP, 1000);
    CONTROLLER_STATE state = tick(1100);
    EXPECT_EQ(counts->state, 2);
    EXPECT_EQ(state.channel[CTL_MOVE].value, 5120);         // the bindings ran first
    EXPECT_EQ(state.channel[CTL_LOOK_PITCH].value, 77);     // then the driver added its own
    EXPECT_EQ(state.channel[CTL_LOOK_PITCH].flags, UNSCALED);

    // A record with fewer channels is passed on as it is.
    CONTROLLER_STATE small;
    Control_InitState(&small);
    // With fewer channels than the usual 30, the bindings and the speed channel write nothing,
    // even though Up is still down; the driver is called all the same.
    small.channelCount = 5;
    testNow = 1200;
    Control_GetState(&small);
    EXPECT_EQ(counts->channelCount, 5);
    EXPECT_EQ(small.channel[CTL_LOOK_PITCH].value, 0);
    EXPECT_EQ(small.channel[CTL_SPEED].value, 0);

    EXPECT_EQ(Control_PauseDrivers(), 0);
    // Pauses are counted: the driver hears of the first pause and of the resume that balances the
    // last one, so two pauses need two resumes.
    EXPECT_EQ(Control_PauseDrivers(), 0);
    EXPECT_EQ(counts->pause, 1);
    Control_ResumeDrivers();
    EXPECT_EQ(counts->resume, 0);
    Control_ResumeDrivers();
    EXPECT_EQ(counts->resume, 1);
    Control_ResumeDrivers();   // not paused: nothing
    EXPECT_EQ(counts->resume, 1);

    // Shut down by hand so that the counters can be read afterwards; the handle loaded above keeps
    // the library, and with it the counters, in memory until it is freed.
    Control_SysShutdown();
    started = false;
    EXPECT_EQ(counts->shutdown, 1);
    EXPECT_EQ(counts->terminate, 1);
    OsLibrary_Free(library);
}

TEST_F(ControlTest, DisabledInputDriversLeaveOnlyTheBindings)
{
    driversDisabled = true;
    // The directory does hold a driver, so the null list comes from the switch.
    driversDirectory = MR_STUB_INPUT_DIR;
    start();
    EXPECT_EQ(Control_GetDriverList(), nullptr);
    EXPECT_EQ(tick(1000).channel[CTL_LOOK_PITCH].value, 0);
}

}  // namespace
