/*
 * Drives the keyboard module with made-up key events and checks what its contexts report: key
 * states, press and release times, typed keys and characters. The fixture starts the module afresh
 * for each test, which gives it a default context, addressed by a null pointer. Further contexts
 * stand before the default one in a chain, and their masks decide what they record and what they
 * pass on. The last tests check the fatal assertions, one of them without startup and so without a
 * default context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/GameClock.h"
#include "core/Services.h"
#include "devices/Kbd.h"
#include "platform/OsClock.h"

namespace {

constexpr uint32_t KEY_Q = 16, KEY_A = 30, KEY_CTRL = 29, KEY_LSHIFT = 42, KEY_RSHIFT = 54, KEY_ALT = 56;

void press(uint32_t key, uint32_t time = 0) { Kbd_KeyEvent(key, time); }
// A release is the same event as a press, with one extra bit in the key.
void release(uint32_t key, uint32_t time = 0) { Kbd_KeyEvent(key | KBD_KEY_RELEASE, time); }

class KbdTest : public ::testing::Test {
protected:
    ModuleServices services{};
    void SetUp() override
    {
        Services_FillDefaults(&services);
        // A fatal failure here skips the test body, but gtest still calls TearDown.
        ASSERT_EQ(Kbd_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);
    }
    void TearDown() override
    {
        Kbd_SysShutdown();
        Kbd_SysTerminate();
    }
};

TEST_F(KbdTest, PressAndReleaseKeepStateAndTimes)
{
    press(KEY_A, 100);
    press(KEY_A, 150);   // a repeat keeps the first press time
    // The pointer shows the live table: the checks below see later changes through it, and reading
    // it directly does not use up the pressed bit.
    KbdKeyState* states = Kbd_GetKeyStates(nullptr, nullptr);
    EXPECT_EQ(states[KEY_A].state, KBD_KEY_DOWN | KBD_KEY_PRESSED);
    EXPECT_EQ(states[KEY_A].pressTime, 100u);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_A), KBD_KEY_DOWN);   // the pressed bit is read once
    EXPECT_EQ(states[KEY_A].state, KBD_KEY_DOWN);
    release(KEY_A, 180);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_A), 0u);
    EXPECT_EQ(states[KEY_A].releaseTime, 180u);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), KEY_A);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), KEY_A);   // every press is typed, repeats included
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), 0u);
}

TEST_F(KbdTest, DialogContextCapturesTypedKeysAndPassesOnlyShift)
{
    KbdContext* dialog = Kbd_CreateContext();
    ASSERT_NE(dialog, nullptr);
    // With these three masks cleared, the dialog records no key states and passes on neither
    // states nor typed keys. Its own intake of typed keys stays open.
    Kbd_ClearMask(dialog, STATE_IN);
    Kbd_ClearMask(dialog, STATE_OUT);
    Kbd_ClearMask(dialog, BUFFER_OUT);
    // Shift alone is let back in and through, so the dialog can tell the modifier and the default
    // context still sees Shift held.
    for (uint32_t key : {KEY_LSHIFT, KEY_RSHIFT}) {
        Kbd_MaskKeyOn(dialog, STATE_IN, key);
        Kbd_MaskKeyOn(dialog, STATE_OUT, key);
    }
    press(KEY_LSHIFT, 10);
    press(KEY_Q, 20);
    // Shift's own entry already carries the Shift modifier, so the state is updated before the key
    // is buffered.
    EXPECT_EQ(Kbd_GetTypedKeyEx(dialog), KEY_LSHIFT | KBD_MOD_LSHIFT);
    EXPECT_EQ(Kbd_GetTypedKeyEx(dialog), KEY_Q | KBD_MOD_LSHIFT);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), 0u);            // the default context saw no typed key
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_Q), 0u);     // nor the state of Q
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_LSHIFT), KBD_KEY_DOWN);
    EXPECT_EQ(Kbd_GetKeyState(dialog, KEY_Q), 0u);      // the dialog records no state of Q either
    Kbd_DestroyContext(dialog);
}

TEST_F(KbdTest, ReleaseTravelsTheWholeChain)
{
    KbdContext* capture = Kbd_CreateContext();
    press(KEY_A, 5);   // reaches both contexts
    // From here on presses stop at this context, but a release must still get through, or the key
    // would stay down below.
    Kbd_ClearMask(capture, STATE_OUT);
    release(KEY_A, 9);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_A), 0u);
    EXPECT_EQ(Kbd_GetKeyStates(nullptr, nullptr)[KEY_A].releaseTime, 9u);

    // Pressed while a capturing context is on top, released after it is gone.
    Kbd_ClearMask(capture, STATE_OUT);
    press(KEY_Q);
    // Only the outgoing mask was cleared, so the capturing context itself records Q. The default
    // context never sees the press, and the later release must do it no harm.
    EXPECT_EQ(Kbd_GetKeyState(capture, KEY_Q), KBD_KEY_DOWN);
    Kbd_DestroyContext(capture);
    release(KEY_Q);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_Q), 0u);
}

TEST_F(KbdTest, TypedRingOverwritesWhenTheReaderFallsBehind)
{
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 33; ++i) {
        // The keys run from 2 to 34, all different and none 0, because 0 means that nothing is
        // left to read.
        uint32_t key = 2 + i % 50;
        keys.push_back(key);
        press(key);
        release(key);
    }
    std::vector<uint32_t> read;
    for (uint32_t key; (key = Kbd_GetTypedKey(nullptr)) != 0;)
        read.push_back(key);
    // The ring has 32 slots, so the 33rd press, key 34, overwrites key 2 in the first slot. The
    // reader still takes 33 entries: 34, then 3 to 33, then the first slot again, 34.
    std::vector<uint32_t> expected{keys[32]};
    expected.insert(expected.end(), keys.begin() + 1, keys.begin() + 32);
    expected.push_back(keys[32]);
    EXPECT_EQ(read, expected);
    Kbd_FlushTyped(nullptr);
    press(KEY_A);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), KEY_A);
}

TEST_F(KbdTest, ModifiersMustMatchExactly)
{
    press(KEY_CTRL);
    press(KEY_Q);
    EXPECT_EQ(Kbd_GetKeyStateMod(nullptr, KEY_Q | KBD_MOD_CTRL), KBD_KEY_DOWN);
    // Q stays down throughout; only the set of held modifiers changes. One modifier too many fails
    // the match just as a missing one would.
    press(KEY_ALT);
    EXPECT_EQ(Kbd_GetKeyStateMod(nullptr, KEY_Q | KBD_MOD_CTRL), 0u);
    EXPECT_EQ(Kbd_GetKeyStateMod(nullptr, KEY_Q | KBD_MOD_CTRL | KBD_MOD_ALT), KBD_KEY_DOWN);
    release(KEY_CTRL);
    release(KEY_ALT);
    EXPECT_EQ(Kbd_GetKeyStateMod(nullptr, KEY_Q), KBD_KEY_DOWN);
    Kbd_ResetAll();
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_Q), 0u);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), 0u);
}

TEST_F(KbdTest, CharacterTables)
{
    // Ctrl does not change the character, and keys 41 and 43 give the same one with Shift. Keys
    // without a character give 0.
    struct Case {
        uint32_t key;
        int character;
    } cases[] = {
        {30, 'a'}, {30 | KBD_MOD_LSHIFT, 'A'}, {30 | KBD_MOD_RSHIFT, 'A'}, {30 | KBD_MOD_CTRL, 'a'},
        {2, '1'}, {2 | KBD_MOD_LSHIFT, '!'}, {12, '-'}, {13 | KBD_MOD_LSHIFT, '+'},
        {41, '`'}, {41 | KBD_MOD_LSHIFT, '`'}, {43, '\\'}, {43 | KBD_MOD_LSHIFT, '\\'},
        {40 | KBD_MOD_LSHIFT, '"'}, {53 | KBD_MOD_LSHIFT, '?'},
        {14, 8}, {15, 9}, {28, 10}, {57, ' '}, {55, '*'}, {74, '-'}, {78, '+'}, {75, 8},
        {1, 0}, {59, 0}, {72, 0}, {KEY_LSHIFT, 0}, {127, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kbd_ScanToAscii(c.key), c.character) << std::hex << c.key;
    EXPECT_EQ(Kbd_AsciiToScan('A'), 30u);
    EXPECT_EQ(Kbd_AsciiToScan('-'), 12u);   // the main block before the pad
    EXPECT_EQ(Kbd_AsciiToScan(8), 14u);
    EXPECT_EQ(Kbd_AsciiToScan('!'), 0u);    // only unshifted characters have a key
    EXPECT_EQ(Kbd_AsciiToScan(0), 0u);
    // A pushed character is turned into its key: 'Q' arrives as the plain key without Shift, while
    // '~' has no key and adds nothing.
    Kbd_PushTypedChar(nullptr, 'Q');
    Kbd_PushTypedChar(nullptr, '~');
    EXPECT_EQ(Kbd_GetTypedKeyEx(nullptr), uint32_t(KEY_Q));
    EXPECT_EQ(Kbd_GetTypedKeyEx(nullptr), 0u);
}

TEST_F(KbdTest, KeyDownTimeWithinAWindow)
{
    // The manual clock fixes the current game time at 1000, so the results do not depend on how
    // fast the test runs.
    OsClock_SetManual(1);
    GameClock_Reset();
    GameClock_Set(1000);
    press(KEY_A, 100);
    release(KEY_A, 300);
    struct Case {
        // The result is the overlap of the window with the hold from 100 to 300: a window from 150
        // gives 300 - 150 = 150, and one ending at 200 gives 200 - 100 = 100.
        uint32_t from, to, expected;
    } cases[] = {
        {0, 1000, 200}, {150, 1000, 150}, {0, 200, 100}, {300, 1000, 0}, {400, 1000, 0}, {2000, 3000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kbd_GetKeyDownTime(nullptr, KEY_A, c.from, c.to), c.expected) << c.from << ".." << c.to;
    press(KEY_A, 500);   // still down: the window's end counts
    // 800 - 500 = 300: the earlier hold of 200 also lies in this window but is not added, so only
    // the latest press counts.
    EXPECT_EQ(Kbd_GetKeyDownTime(nullptr, KEY_A, 0, 800), 300u);
    OsClock_SetManual(0);
}

TEST_F(KbdTest, SaveAndRestoreHeader)
{
    // Static, so that the callbacks can use them without a capture. They outlive the test, hence
    // the reset below.
    static std::vector<uint8_t> bytes;
    static size_t readAt;
    bytes.clear();
    readAt = 0;
    ASSERT_EQ(Kbd_SysSave([](void* b, uint32_t n) {
                  bytes.insert(bytes.end(), (uint8_t*)b, (uint8_t*)b + n);
                  return 0;
              }),
              0);
    // The twelve bytes are all that is saved; no key states follow.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'K', 'b', 'd', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    press(KEY_A);
    auto reader = [](void* b, uint32_t n) {
        if (readAt + n > bytes.size())
            return 1;
        memcpy(b, &bytes[readAt], n);
        readAt += n;
        return 0;
    };
    EXPECT_EQ(Kbd_SysRestore(reader), 0);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, KEY_A), 0u);   // restoring forgets the keys
    bytes[0] = 'X';
    // The first restore has read the bytes, so the position must go back to the start for the
    // damaged header to be what is refused.
    readAt = 0;
    EXPECT_EQ(Kbd_SysRestore(reader), 1);
}

using KbdDeathTest = KbdTest;

// EXPECT_DEATH runs its statement in a child process, so the module here stays intact for
// TearDown. Key 128 is the first past the valid range, and a context that Kbd_CreateContext did
// not make is refused.
TEST_F(KbdDeathTest, BadArgumentsAreFatal)
{
    EXPECT_DEATH(Kbd_GetKeyState(nullptr, 128), "key < 0x80");
    EXPECT_DEATH(Kbd_ClearMask(nullptr, 4), "idMask <= BUFFER_OUT");
    KbdContext fake{};
    EXPECT_DEATH(Kbd_GetTypedKey(&fake), "pContext");
}

// Does not use the fixture, because its SetUp would run startup. For the same reason only
// terminate is called at the end.
TEST(KbdNoDefaultDeathTest, NoContextIsFatal)
{
    static ModuleServices services{};
    Services_FillDefaults(&services);
    ASSERT_EQ(Kbd_SysInitialize(&services, nullptr), 0);   // no startup: no default context
    EXPECT_DEATH(Kbd_GetTypedKey(nullptr), "pContext != \\(\\(void \\*\\)0\\)");
    Kbd_SysTerminate();
}

}  // namespace
