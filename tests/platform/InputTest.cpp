/*
 * Drives the keyboard, mouse and window layer through its injection calls on a headless backend
 * and checks both results: the messages left in the queue and the state read by polling. The
 * fixture starts the backend, sets the clock by hand and creates one window of 640 by 480, then
 * empties the queue so that a later Drain returns just what the test caused. Keyboard, mouse and
 * clock state is not tied to the window or to a handle, so TearDown has to put it back for the
 * next test.
 */
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMouse.h"
#include "platform/OsWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Nothing is recorded here: the tests read messages by taking them off the queue, not by having
// them dispatched to this procedure.
intptr_t quietProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        // With a manual clock, time moves just by OsClock_Advance, so message times can be
        // compared exactly: 5000, then 5040 after 40, then 5070 after 30 more.
        OsClock_SetManual(1);
        OsClock_SetTime(5000);
        window = OsWindow_Create("BrightmoorMesariderWClass", "Mesarider", quietProc, OS_WS_VISIBLE | OS_WS_CAPTION,
                                 0, 0, 640, 480);
        ASSERT_TRUE(window);
        Drain();
    }
    void TearDown() override
    {
        // ButtonsAndTheClickLatch ends with the right button still down, so each button is
        // released here. The click latch is taken last, so that a click nobody polled does not
        // show up in the next test.
        OsBackend_Stop();
        OsKeyboard_ResetState();
        OsMouse_SetScreen(nullptr, 0, 0);
        OsMouse_HostButton(nullptr, OS_BUTTON_LEFT, 0, 0);
        OsMouse_HostButton(nullptr, OS_BUTTON_MIDDLE, 0, 0);
        OsMouse_HostButton(nullptr, OS_BUTTON_RIGHT, 0, 0);
        OsMouse_TakeClickLatch();
        OsClock_SetManual(0);
    }
    // Removes and returns all queued messages, oldest first. The null window and the range 0 to 0
    // filter nothing out. Since the queue is empty afterwards, a second call returns just what
    // arrived in between.
    std::vector<OsMessage> Drain()
    {
        std::vector<OsMessage> out;
        OsMessage m;
        while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE))
            out.push_back(m);
        return out;
    }
    OsWindow window = nullptr;
};

// USB keyboard usages of the keys that matter to the game and what they read as.
TEST(KeyboardMap, HostKeysBecomeSetOneCodes)
{
    // The code alone does not identify a key: Up arrow and keypad 8 both give 0x48 and differ in
    // the extended flag. The two Shift keys give the same code and the same flag, so nothing
    // downstream can tell them apart.
    struct Case {
        uint32_t usage;
        uint32_t code;
        int extended;
    } cases[] = {
        {0x04, 0x1E, 0},  // A
        {0x13, 0x19, 0},  // P
        {0x1D, 0x2C, 0},  // Z
        {0x27, 0x0B, 0},  // 0
        {0x29, 0x01, 0},  // Escape
        {0x28, 0x1C, 0},  // Enter
        {0x58, 0x1C, 1},  // keypad Enter: the same code, extended
        {0x2C, 0x39, 0},  // Space
        {0x35, 0x29, 0},  // grave: the console key
        {0x43, 0x44, 0},  // F10
        {0x44, 0x57, 0},  // F11
        {0x45, 0x58, 0},  // F12
        {0x52, 0x48, 1},  // Up arrow = keypad 8
        {0x60, 0x48, 0},
        {0x50, 0x4B, 1},  // Left arrow = keypad 4
        {0x5C, 0x4B, 0},
        {0x4F, 0x4D, 1},  // Right arrow = keypad 6
        {0x51, 0x50, 1},  // Down arrow = keypad 2
        {0xE1, 0x2A, 0},  // left Shift
        {0xE5, 0x2A, 0},  // right Shift reads as left Shift
        {0xE0, 0x1D, 0},  // left Ctrl
        {0xE4, 0x1D, 1},  // right Ctrl
        {0xE2, 0x38, 0},  // left Alt
        {0xE6, 0x38, 1},  // right Alt
        {0x00, 0x00, 0},  // no key
        {0x3FF, 0x00, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the flag unwritten fails, also
        // for the unknown usages that must give 0.
        int extended = -1;
        EXPECT_EQ(OsKeyboard_FromUsage(c.usage, &extended), c.code) << std::hex << c.usage;
        EXPECT_EQ(extended, c.extended) << std::hex << c.usage;
    }
}

TEST_F(InputTest, KeysReachTheFocusWindowWithTimesAndRepeats)
{
    // The five injections up to the release give one message each, in this order. The last
    // argument is the repeat count carried by that message.
    OsKeyboard_InjectUsage(0xE5, 1, 1);   // right Shift
    OsClock_Advance(40);
    OsKeyboard_InjectUsage(0x52, 1, 1);   // Up
    OsClock_Advance(30);
    OsKeyboard_InjectUsage(0x52, 1, 1);   // auto-repeat
    OsKeyboard_InjectUsage(0x52, 1, 3);   // several repeats in one message
    // The polled state changes at injection time, before any message is taken from the queue.
    EXPECT_TRUE(OsKeyboard_IsDown(0x48));
    EXPECT_TRUE(OsKeyboard_IsDown(0x2A));
    EXPECT_EQ(OsKeyboard_Modifiers(), OS_KEYMOD_SHIFT);
    OsKeyboard_InjectUsage(0x52, 0, 1);
    EXPECT_FALSE(OsKeyboard_IsDown(0x48));

    std::vector<OsMessage> got = Drain();
    ASSERT_EQ(got.size(), 5u);
    for (const OsMessage& m : got)
        EXPECT_EQ(m.window, window);
    EXPECT_EQ(OsKeyboard_ScanByte(got[0].lParam), 0x2Au) << "right Shift reads as left Shift";
    EXPECT_EQ(got[0].time, 5000u);
    EXPECT_EQ(got[1].message, OS_MSG_KEYDOWN);
    EXPECT_EQ(got[1].time, 5040u);
    EXPECT_EQ(OsKeyboard_ScanByte(got[1].lParam), 0x48u) << "no extended bit in the scan byte";
    // The extended flag lies elsewhere in lParam, which is why the scan byte stays 0x48 for an
    // arrow key.
    EXPECT_TRUE(static_cast<uint32_t>(got[1].lParam) & OS_KEY_EXTENDED);
    EXPECT_EQ(OsKeyboard_RepeatCount(got[1].lParam), 1u);
    // This bit parts a first press from a repeat: it is clear here and set in got[2], where the
    // key was already down.
    EXPECT_FALSE(static_cast<uint32_t>(got[1].lParam) & OS_KEY_PREVIOUS);
    EXPECT_EQ(got[2].time, 5070u);
    EXPECT_EQ(OsKeyboard_RepeatCount(got[2].lParam), 1u) << "an auto-repeat is a press of its own";
    EXPECT_TRUE(static_cast<uint32_t>(got[2].lParam) & OS_KEY_PREVIOUS);
    EXPECT_EQ(OsKeyboard_RepeatCount(got[3].lParam), 3u);
    EXPECT_EQ(got[4].message, OS_MSG_KEYUP);
    // A release keeps the code and adds 0x80: 0x48 becomes 0xC8.
    EXPECT_EQ(OsKeyboard_ScanByte(got[4].lParam), 0xC8u) << "bit 7 marks the release";
    EXPECT_EQ(OsKeyboard_RepeatCount(got[4].lParam), 1u);
}

TEST_F(InputTest, AltMakesSystemKeysAndTextBecomesCharacters)
{
    // While Alt is held, P gives system messages, and so does the release of Alt itself. The P
    // pressed after that is an ordinary key again.
    OsKeyboard_InjectUsage(0xE2, 1, 1);   // Alt
    OsKeyboard_InjectUsage(0x13, 1, 1);   // P
    OsKeyboard_InjectUsage(0x13, 0, 1);
    OsKeyboard_InjectUsage(0xE2, 0, 1);
    OsKeyboard_InjectUsage(0x13, 1, 1);
    // Characters come from injected text, not from key presses: the P just pressed adds none. The
    // UTF-8 bytes C3 A9 decode to 0xE9 and E2 82 AC to 0x20AC, while the stray byte gives no
    // message, so three characters arrive.
    OsKeyboard_InjectText("p\xc3\xa9\xe2\x82\xac\x80");   // p, e acute, euro, a stray byte
    std::vector<OsMessage> got = Drain();
    std::vector<uint32_t> ids;
    for (const OsMessage& m : got)
        ids.push_back(m.message);
    EXPECT_EQ(ids, (std::vector<uint32_t>{OS_MSG_SYSKEYDOWN, OS_MSG_SYSKEYDOWN, OS_MSG_SYSKEYUP, OS_MSG_SYSKEYUP,
                                          OS_MSG_KEYDOWN, OS_MSG_CHAR, OS_MSG_CHAR, OS_MSG_CHAR}));
    EXPECT_EQ(got[5].wParam, static_cast<uintptr_t>('p'));
    EXPECT_EQ(got[6].wParam, 0xE9u);
    EXPECT_EQ(got[7].wParam, 0x20ACu);
}

TEST_F(InputTest, KeysWithoutAFocusWindowOnlyChangeTheState)
{
    OsWindow_InjectFocus(nullptr);
    // Discards what the focus change itself may have queued, so the emptiness check below concerns
    // the key alone.
    Drain();
    OsKeyboard_InjectScan(0x36, 0, 1, 1);   // right Shift by its own code
    EXPECT_TRUE(OsKeyboard_IsDown(0x2A));
    EXPECT_TRUE(Drain().empty());
    OsKeyboard_ResetState();
    // The Shift key was never released, so it is the reset that must clear its entry.
    uint8_t state[128];
    OsKeyboard_GetState(state);
    for (uint8_t s : state)
        EXPECT_EQ(s, 0);
}

TEST_F(InputTest, MouseReadsInLogicalScreenCoordinates)
{
    // Coordinates scale from 640 x 480 down to 320 x 200 and round down: 639 * 320 / 640 gives 319
    // and 3 * 200 / 480 gives 1. If either coordinate is outside, both read -1, as for 640, 10.
    OsMouse_SetScreen(window, 320, 200);
    struct Case {
        int clientX, clientY;
        int x, y;
    } cases[] = {
        {0, 0, 0, 0}, {639, 479, 319, 199}, {320, 240, 160, 100}, {1, 3, 0, 1},
        {640, 10, -1, -1}, {10, 480, -1, -1}, {-1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        OsMouse_InjectMove(window, c.clientX, c.clientY);
        int x = 9, y = 9, buttons = 9;
        OsMouse_GetState(&x, &y, &buttons);
        EXPECT_EQ(x, c.x) << c.clientX << "," << c.clientY;
        EXPECT_EQ(y, c.y) << c.clientX << "," << c.clientY;
        EXPECT_EQ(buttons, 0);
    }
}

// The window was made for one size; the display shows frames of another,
// scaled over the client area: the pointer reads where it lies on the frame.
TEST_F(InputTest, MouseReadsInThePixelsOfTheFrameShown)
{
    // This size must not affect the result: by it, client x 320 would read 400. The frame decides
    // instead, so in the last case 10 * 1024 / 640 gives 16 and 470 * 768 / 480 gives 752.
    OsMouse_SetScreen(window, 800, 600);
    const struct {
        int frameWidth, frameHeight;
        int clientX, clientY;
        int x, y;
    } cases[] = {
        {640, 480, 320, 240, 320, 240},   // the frame fills the client area of 640 x 480
        {320, 200, 320, 240, 160, 100},
        {320, 200, 639, 479, 319, 199},
        {1024, 768, 10, 470, 16, 752},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(size_t(c.frameWidth) * size_t(c.frameHeight), 0);
        ASSERT_EQ(OsWindow_PresentFrame(window, frame.data(), c.frameWidth, c.frameHeight), 0);
        OsMouse_InjectMove(window, c.clientX, c.clientY);
        int x = 9, y = 9;
        OsMouse_GetState(&x, &y, nullptr);
        EXPECT_EQ(x, c.x) << c.frameWidth << " " << c.clientX;
        EXPECT_EQ(y, c.y) << c.frameWidth << " " << c.clientY;
    }
}

TEST_F(InputTest, ButtonsAndTheClickLatch)
{
    OsMouse_SetScreen(window, 640, 480);
    OsMouse_InjectMove(window, 700, 10);   // outside: buttons still count
    OsMouse_InjectButton(window, OS_BUTTON_RIGHT, 1);
    OsMouse_InjectButton(window, OS_BUTTON_MIDDLE, 1);
    int x, y, buttons;
    OsMouse_GetState(&x, &y, &buttons);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(buttons, OS_BUTTON_RIGHT | OS_BUTTON_MIDDLE);
    OsMouse_InjectButton(window, OS_BUTTON_RIGHT, 0);
    OsMouse_InjectButton(window, OS_BUTTON_MIDDLE, 0);

    // A click that begins and ends between two polls is seen once.
    OsMouse_InjectMove(window, 10, 20);
    OsMouse_InjectButton(window, OS_BUTTON_LEFT, 1);
    OsMouse_InjectButton(window, OS_BUTTON_LEFT, 0);
    // The button is already up, yet this poll reports it and so uses up the latch; the next poll
    // reads 0.
    OsMouse_GetState(&x, &y, &buttons);
    EXPECT_EQ(buttons, OS_BUTTON_LEFT);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    OsMouse_GetState(&x, &y, &buttons);
    EXPECT_EQ(buttons, 0);

    std::vector<uint32_t> ids;
    for (const OsMessage& m : Drain())
        ids.push_back(m.message);
    // The first move, to x 700, left no message, so the one MOUSEMOVE belongs to the move to 10,
    // 20. Polling took nothing from the queue.
    EXPECT_EQ(ids, (std::vector<uint32_t>{OS_MSG_RBUTTONDOWN, OS_MSG_MBUTTONDOWN, OS_MSG_RBUTTONUP, OS_MSG_MBUTTONUP,
                                          OS_MSG_MOUSEMOVE, OS_MSG_LBUTTONDOWN, OS_MSG_LBUTTONUP}));

    // Another program in front: nothing of the mouse is ours.
    OsMouse_InjectButton(window, OS_BUTTON_RIGHT, 1);
    OsWindow_InjectFocus(nullptr);
    OsMouse_GetState(&x, &y, &buttons);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(buttons, 0);
}

}  // namespace
