/*
 * Drives windows, the message queue, timers, focus and message boxes on the headless back end,
 * with a manual clock so that no test waits in real time. Windows from Make() share a procedure
 * that appends each message to the global list seen and then calls the default handling. A test
 * empties that list right before the step it checks and compares what arrives. Posted messages
 * wait until a pump such as PumpAll() takes them out and dispatches them, while sent ones reach
 * the procedure during the call. Since the list, flag and counters are globals, they are reset
 * before use.
 */
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMessageBox.h"
#include "platform/OsMouse.h"
#include "platform/OsWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the test window procedure saw, in order.
struct Seen {
    OsWindow window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// Has no lock. The extra threads in these tests only post or peek, and dispatching stays on the
// test's own thread.
std::vector<Seen> seen;
// While set, recordingProc answers the create message with -1, which makes the creation fail.
bool refuseCreate;

intptr_t recordingProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    seen.push_back(Seen{window, message, wParam, lParam});
    if (message == OS_MSG_CREATE && refuseCreate)
        return -1;
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

// A null window selects the messages of all windows, in the order they arrived; otherwise only
// those of the given one.
std::vector<uint32_t> Messages(OsWindow window = nullptr)
{
    std::vector<uint32_t> out;
    for (const Seen& s : seen)
        if (!window || s.window == window)
            out.push_back(s.message);
    return out;
}

// Runs the usual pump until the queue is empty.
int PumpAll()
{
    // Counts messages taken from the queue, not calls of a window procedure: a timer with a
    // callback is counted here but never shows up in seen. Messages posted during a dispatch are
    // picked up by the same loop.
    int count = 0;
    OsMessage m;
    while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE)) {
        OsWindow_Translate(&m);
        OsWindow_Dispatch(&m);
        ++count;
    }
    return count;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start chooses the back end itself, so the result is checked: the tests rely on headless
        // behaviour. The time of 1000 is what messages posted without a clock change carry as
        // their time.
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(1000);
        seen.clear();
        refuseCreate = false;
    }
    void TearDown() override
    {
        OsBackend_Stop();
        // Key state and manual time are reset by their own calls, so that neither reaches the next
        // test.
        OsKeyboard_ResetState();
        OsClock_SetManual(0);
    }
    OsWindow Make(const char* title = "Mesarider", uint32_t style = OS_WS_VISIBLE | OS_WS_CAPTION)
    {
        // The size is that of the client area: GetClientSize gives 640 x 480 even with a caption.
        return OsWindow_Create("BrightmoorMesariderWClass", title, recordingProc, style, 0, 0, 640, 480);
    }
};

TEST_F(WindowTest, CreateAndDestroySendTheirMessagesAndStaleHandlesDie)
{
    OsWindow w = Make();
    ASSERT_TRUE(w);
    EXPECT_EQ(Messages(w).front(), OS_MSG_CREATE);
    int width = 0, height = 0;
    ASSERT_EQ(OsWindow_GetClientSize(w, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // "Mesarider" has nine letters; eight bytes hold seven of them and the terminator, and the
    // return value is the seven copied.
    char text[8];
    EXPECT_EQ(OsWindow_GetTitle(w, text, sizeof text), 7);
    EXPECT_STREQ(text, "Mesarid") << "cut to the buffer, terminated";
    char cls[64];
    OsWindow_GetClassName(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "BrightmoorMesariderWClass");

    EXPECT_EQ(OsWindow_SetSlot(w, 1, 1234), 0);
    EXPECT_EQ(OsWindow_GetSlot(w, 1), 1234);
    // Index OS_WINDOW_SLOTS is one past the last slot; reading it yields 0.
    EXPECT_EQ(OsWindow_GetSlot(w, OS_WINDOW_SLOTS), 0);

    // Left unpumped on purpose, so that destroying the window has a waiting message to discard.
    OsWindow_Post(w, OS_MSG_USER, 1, 2);
    seen.clear();
    EXPECT_EQ(OsWindow_Destroy(w), 0);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{OS_MSG_DESTROY, OS_MSG_NCDESTROY}));
    EXPECT_FALSE(OsWindow_IsWindow(w));
    EXPECT_EQ(OsWindow_Destroy(w), 1);
    EXPECT_EQ(OsWindow_QueueLength(), 0) << "its waiting messages went with it";

    // The record is reused, but the old handle never names the new window.
    OsWindow again = Make();
    ASSERT_TRUE(again);
    EXPECT_NE(again, w);
    EXPECT_FALSE(OsWindow_IsWindow(w));
    seen.clear();
    // A stale handle is harmless in both ways of delivery: Send returns 0 without calling a
    // procedure, and Post leaves nothing for the pump to deliver.
    EXPECT_EQ(OsWindow_Send(w, OS_MSG_USER, 0, 0), 0);
    OsWindow_Post(w, OS_MSG_USER, 0, 0);
    PumpAll();
    EXPECT_TRUE(seen.empty()) << "nothing reaches the new window through the old handle";
}

TEST_F(WindowTest, AProcedureCanRefuseItsWindow)
{
    refuseCreate = true;
    // The -1 must undo the creation completely: no handle comes back and no window stays counted.
    EXPECT_FALSE(Make());
    EXPECT_EQ(OsWindow_Count(), 0);
}

TEST_F(WindowTest, PeekFiltersAndKeepsOrGetRemoves)
{
    OsWindow a = Make("a");
    OsWindow b = Make("b");
    // Clears what the two creations left in the queue, so that the length of 3 below is exactly
    // the three posts.
    PumpAll();
    OsWindow_Post(a, OS_MSG_USER + 1, 11, -1);
    OsWindow_Post(b, OS_MSG_USER + 2, 22, 0);
    OsWindow_Post(a, OS_MSG_USER + 3, 33, 0);
    OsMessage m{};
    // The window filter skips the older message for a, and KEEP leaves the found one in place, so
    // the length is still 3.
    ASSERT_EQ(OsWindow_Peek(&m, b, 0, 0, OS_PEEK_KEEP), 1);
    EXPECT_EQ(m.message, OS_MSG_USER + 2);
    EXPECT_EQ(OsWindow_QueueLength(), 3);
    // The two numbers are an inclusive range of message codes. The newest message is taken out of
    // turn, leaving the first two in their order.
    ASSERT_EQ(OsWindow_Peek(&m, nullptr, OS_MSG_USER + 3, OS_MSG_USER + 3, OS_PEEK_REMOVE), 1);
    EXPECT_EQ(m.wParam, 33u);
    // Both filters have to match: this code is in the queue, but it belongs to a.
    EXPECT_EQ(OsWindow_Peek(&m, b, OS_MSG_USER + 1, OS_MSG_USER + 1, OS_PEEK_KEEP), 0);
    ASSERT_EQ(OsWindow_Get(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, OS_MSG_USER + 1);
    EXPECT_EQ(m.lParam, -1);
    EXPECT_EQ(m.time, 1000u);
    seen.clear();
    EXPECT_EQ(OsWindow_Dispatch(&m), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, a);

    // Get has three answers: 1 for an ordinary message, 0 for quit with the exit code in wParam,
    // and -1 when no message can come. The quit does not overtake b's older message.
    OsWindow_PostQuit(3);
    ASSERT_EQ(OsWindow_Get(&m, nullptr, 0, 0), 1);   // b's message is older
    ASSERT_EQ(OsWindow_Get(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, OS_MSG_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(OsWindow_Get(&m, nullptr, 0, 0), -1) << "headless with nothing to wait for";
}

TEST_F(WindowTest, PostsFromAnotherThreadArrive)
{
    OsWindow w = Make();
    PumpAll();
    std::thread poster([w] {
        for (int i = 0; i < 100; ++i)
            OsWindow_Post(w, OS_MSG_USER, static_cast<uintptr_t>(i), 0);
    });
    // Joining before the pump means that all 100 posts are in the queue when the counting starts.
    // The last wParam, 99, shows that the final post also comes out last.
    poster.join();
    seen.clear();
    EXPECT_EQ(PumpAll(), 100);
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.back().wParam, 99u);
}

TEST_F(WindowTest, TimersFireOncePerDueTimeOnThePumpingThread)
{
    OsWindow w = Make();
    PumpAll();
    ASSERT_EQ(OsWindow_SetTimer(w, 1, 100, nullptr), 1u);
    seen.clear();
    // The timer was set at 1000 with a period of 100, so it is not due at 1099 and is due at 1100.
    OsClock_Advance(99);
    EXPECT_EQ(PumpAll(), 0);
    OsClock_Advance(1);
    EXPECT_EQ(PumpAll(), 1);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{OS_MSG_TIMER});
    EXPECT_EQ(seen[0].wParam, 1u);
    // Late by many periods: still one message.
    OsClock_Advance(1000);
    EXPECT_EQ(PumpAll(), 1);

    // Another thread's pump never delivers this thread's timer.
    OsClock_Advance(500);
    // Starts at -1 so that a 0 can only come from the other thread's Peek. The pump afterwards
    // still finds the timer, so that Peek did not use it up.
    int elsewhere = -1;
    std::thread other([&] {
        OsMessage m;
        elsewhere = OsWindow_Peek(&m, nullptr, OS_MSG_TIMER, OS_MSG_TIMER, OS_PEEK_REMOVE);
    });
    other.join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(PumpAll(), 1);

    // Get waits for a timer by moving the manual clock.
    OsMessage m;
    // The clock is at 2600 and the timer has just fired. Its next due time is 2700, and Get moves
    // the manual clock exactly there.
    uint32_t before = OsClock_GetTime();
    ASSERT_EQ(OsWindow_Get(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, OS_MSG_TIMER);
    EXPECT_EQ(OsClock_GetTime() - before, 100u);

    // KillTimer returns 1 when it removed a timer and 0 when there was none left.
    EXPECT_EQ(OsWindow_KillTimer(w, 1), 1);
    EXPECT_EQ(OsWindow_KillTimer(w, 1), 0);
    OsClock_Advance(1000);
    EXPECT_EQ(PumpAll(), 0);
}

// A modal loop run from inside a window procedure (a driver's dialog) keeps
// delivering the main window's timer.
int nestedTimers;
intptr_t modalProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The loop below dispatches to this same procedure, so this branch runs inside the unfinished
    // call for OS_MSG_USER.
    if (message == OS_MSG_TIMER)
        ++nestedTimers;
    if (message == OS_MSG_USER) {
        // 35 steps of 10 make 350, so a timer of 100 comes due at 100, 200 and 300 and the loop
        // ends before a fourth.
        for (int step = 0; step < 35; ++step) {
            OsClock_Advance(10);
            OsMessage m;
            while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE))
                OsWindow_Dispatch(&m);
        }
        return 0;
    }
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

TEST_F(WindowTest, ANestedLoopDeliversTheTimer)
{
    OsWindow main = OsWindow_Create("BrightmoorMesariderWClass", "Mesarider", modalProc, OS_WS_VISIBLE, 0, 0, 640, 480);
    ASSERT_TRUE(main);
    PumpAll();
    OsWindow_SetTimer(main, 1, 100, nullptr);
    nestedTimers = 0;
    // Send calls the procedure directly, so the whole nested loop has finished when it returns.
    OsWindow_Send(main, OS_MSG_USER, 0, 0);
    EXPECT_EQ(nestedTimers, 3);
}

int callbackCount;
void countingTimer(OsWindow, uintptr_t id, uint32_t)
{
    // Adding the id instead of 1 checks two things at once: a total of 7 means one call, made with
    // id 7.
    callbackCount += static_cast<int>(id);
}

TEST_F(WindowTest, ATimerWithACallbackCallsIt)
{
    OsWindow w = Make();
    PumpAll();
    callbackCount = 0;
    OsWindow_SetTimer(w, 7, 10, countingTimer);
    seen.clear();
    OsClock_Advance(10);
    PumpAll();
    EXPECT_EQ(callbackCount, 7);
    EXPECT_TRUE(seen.empty()) << "the callback, not the procedure";
    OsWindow_Destroy(w);
    OsClock_Advance(10);
    PumpAll();
    EXPECT_EQ(callbackCount, 7) << "a destroyed window's timers stop";
}

TEST_F(WindowTest, FocusInAndOutSendsActivationInOrder)
{
    OsWindow w = Make();
    // The first visible window becomes active and gets the focus as part of its creation, before
    // any pump.
    EXPECT_EQ(Messages(w), (std::vector<uint32_t>{OS_MSG_CREATE, OS_MSG_ACTIVATEAPP, OS_MSG_ACTIVATE, OS_MSG_SETFOCUS}));
    EXPECT_EQ(OsWindow_GetForeground(), w);
    seen.clear();
    ASSERT_EQ(OsWindow_InjectFocus(nullptr), 0);
    // Losing the focus tells the window first and then the application; gaining it, further down,
    // goes the other way round. The focus message comes last in both.
    EXPECT_EQ(Messages(w), (std::vector<uint32_t>{OS_MSG_ACTIVATE, OS_MSG_ACTIVATEAPP, OS_MSG_KILLFOCUS}));
    EXPECT_EQ(OsWindow_LoWord(seen[0].wParam), static_cast<uint32_t>(OS_ACTIVE_NONE));
    EXPECT_EQ(seen[1].wParam, 0u);
    EXPECT_FALSE(OsWindow_IsAppActive());
    EXPECT_EQ(OsWindow_GetForeground(), nullptr);

    // While another program has the focus, asking to be active changes nothing.
    seen.clear();
    OsWindow_SetActive(w);
    OsWindow_SetFocus(w);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(OsWindow_IsAppActive());

    OsWindow_InjectFocus(w);
    EXPECT_EQ(Messages(w), (std::vector<uint32_t>{OS_MSG_ACTIVATEAPP, OS_MSG_ACTIVATE, OS_MSG_SETFOCUS}));
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(OsWindow_LoWord(seen[1].wParam), static_cast<uint32_t>(OS_ACTIVE_ACTIVE));

    // Between two windows of the program: no application messages, and each
    // activation message names the other window.
    OsWindow second = Make("second");
    seen.clear();
    // Making the second window did not activate it: w is still the active one and is told here
    // that it loses that state.
    OsWindow_SetActive(second);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{OS_MSG_ACTIVATE, OS_MSG_ACTIVATE, OS_MSG_KILLFOCUS, OS_MSG_SETFOCUS}));
    EXPECT_EQ(seen[0].window, w);
    EXPECT_EQ(seen[0].lParam, reinterpret_cast<intptr_t>(second));
    EXPECT_EQ(seen[1].window, second);
    EXPECT_EQ(seen[1].lParam, reinterpret_cast<intptr_t>(w));
    EXPECT_EQ(OsWindow_GetFocus(), second);
}

TEST_F(WindowTest, MinimiseAndRestoreSendOneSizeEach)
{
    OsWindow w = Make();
    seen.clear();
    ASSERT_EQ(OsWindow_InjectMinimize(w, 1), 0);
    EXPECT_TRUE(OsWindow_IsMinimized(w));
    OsWindow_Minimize(w);   // already minimised: nothing more
    std::vector<uint32_t> away = Messages(w);
    ASSERT_FALSE(away.empty());
    EXPECT_EQ(away[0], OS_MSG_SIZE);
    EXPECT_EQ(seen[0].wParam, static_cast<uintptr_t>(OS_SIZE_MINIMIZED));
    EXPECT_EQ(std::count(away.begin(), away.end(), OS_MSG_SIZE), 1);
    EXPECT_FALSE(OsWindow_IsAppActive()) << "a minimised game leaves the focus to the desktop";

    seen.clear();
    ASSERT_EQ(OsWindow_InjectMinimize(w, 0), 0);
    EXPECT_FALSE(OsWindow_IsMinimized(w));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].message, OS_MSG_SIZE);
    EXPECT_EQ(seen[0].wParam, static_cast<uintptr_t>(OS_SIZE_RESTORED));
    // Width is in the low 16 bits and height in the high ones: 480 * 65536 + 640 = 31457920.
    EXPECT_EQ(seen[0].lParam, 640 | (480 << 16));
    EXPECT_TRUE(OsWindow_IsAppActive());

    // The procedure's own minimise command goes through the default handling.
    seen.clear();
    OsWindow_Post(w, OS_MSG_SYSCOMMAND, OS_SC_MINIMIZE, 0);
    PumpAll();
    EXPECT_TRUE(OsWindow_IsMinimized(w));
    OsWindow_Post(w, OS_MSG_SYSCOMMAND, OS_SC_RESTORE, 0);
    PumpAll();
    EXPECT_FALSE(OsWindow_IsMinimized(w));
}

TEST_F(WindowTest, CloseIsQueuedAndTheDefaultDestroys)
{
    OsWindow w = Make();
    ASSERT_EQ(OsWindow_InjectClose(w), 0);
    EXPECT_TRUE(OsWindow_IsWindow(w)) << "nothing happens before the pump";
    // The recording procedure hands the close message to the default handling, which destroys the
    // window. The focus it held goes to no window.
    PumpAll();
    EXPECT_FALSE(OsWindow_IsWindow(w));
    EXPECT_EQ(OsWindow_GetFocus(), nullptr);
}

TEST_F(WindowTest, FramesCanBeReadBack)
{
    OsWindow w = Make();
    // A frame need not match the client area: 4 x 3 is stored for a 640 x 480 window and read back
    // at its own size. Each pixel gets a different value, pixel 11 being 0x0B1621, so swapped
    // pixels would show.
    std::vector<uint32_t> frame(4 * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(i * 0x010203);
    // Before the first present there is no frame, and ReadFrame reports that with 1.
    EXPECT_EQ(OsWindow_ReadFrame(w, nullptr, 0, nullptr, nullptr), 1);
    ASSERT_EQ(OsWindow_PresentFrame(w, frame.data(), 4, 3), 0);
    std::vector<uint32_t> back(12);
    int width = 0, height = 0;
    ASSERT_EQ(OsWindow_ReadFrame(w, back.data(), 12, &width, &height), 0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(back, frame);
}

TEST_F(WindowTest, MessageBoxesAnswerThePresetTheyOffer)
{
    // A preset counts only if the box has that button. Otherwise the answer is OK or Yes, so a
    // preset of Cancel on a Yes/No box gives Yes.
    struct Case {
        int preset;
        int type;
        int answer;
    } cases[] = {
        {OS_ID_NONE, OS_MB_OK, OS_ID_OK},          {OS_ID_NONE, OS_MB_OKCANCEL, OS_ID_OK},
        {OS_ID_CANCEL, OS_MB_OKCANCEL, OS_ID_CANCEL}, {OS_ID_CANCEL, OS_MB_OK, OS_ID_OK},
        {OS_ID_NO, OS_MB_YESNO, OS_ID_NO},         {OS_ID_NONE, OS_MB_YESNO, OS_ID_YES},
        {OS_ID_CANCEL, OS_MB_YESNO, OS_ID_YES},
    };
    // The count keeps running, so only the difference is compared: one for each of the seven
    // cases.
    int before = OsMessageBox_Count();
    for (const Case& c : cases) {
        OsMessageBox_SetPresetAnswer(c.preset);
        EXPECT_EQ(OsMessageBox_Show(nullptr, "Unable to start up Mesarider!", "Mesarider", c.type), c.answer)
            << c.preset << " " << c.type;
    }
    // The preset stays in force after a box has used it, so it is cleared for whatever shows a box
    // next.
    OsMessageBox_SetPresetAnswer(OS_ID_NONE);
    EXPECT_EQ(OsMessageBox_Count() - before, 7);
    // Sixteen bytes hold 15 characters and the terminator, which cuts the text right after
    // "start".
    char text[16];
    EXPECT_EQ(OsMessageBox_LastText(text, sizeof text), 15);
    EXPECT_STREQ(text, "Unable to start");
    OsMessageBox_Beep();
}

}  // namespace
