/*
 * Drives the dialog layer on the headless back end with injected mouse, keyboard and text input,
 * then checks control state, the messages the procedures heard and the rendered pixels. The
 * fixture creates one modeless dialog from a template, and its procedure records what arrives in a
 * shared list. Input is only queued by the injecting calls, so a test pumps the queue before it
 * looks at results. Modal and modeless runs own their loops, so there an idle hook plays the part
 * of the user. The last test checks the font by itself.
 */
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialog.h"
#include "platform/OsFont.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMouse.h"
#include "platform/OsWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command packs the id into the low 16 bits of wParam and the notification code above it, so ids
// must stay below 65536. Enter and Escape are expected to arrive as ID_OK and ID_CANCEL.
enum : int32_t {
    ID_OK = 1, ID_CANCEL = 2, ID_CHECK = 10, ID_RADIO_A = 11, ID_RADIO_B = 12, ID_RADIO_C = 13, ID_EDIT = 14,
    ID_LIST = 15, ID_COMBO = 16, ID_TRACK = 17, ID_SCROLL = 18, ID_FRAME = 19, ID_LABEL = 20, ID_GROUP = 21,
    ID_INNER_BUTTON = 30, ID_INNER_EDIT = 31,
};

// Position and order both matter to the tests. The checkbox is the first control that takes the
// focus and Cancel the last, which the Tab test needs for its wrap, and several clicks are worked
// out from the sizes given here.
const OsDialogItem testItems[] = {
    {OS_CTL_GROUPBOX, ID_GROUP, "Options", 5, 5, 190, 80, 0},
    {OS_CTL_CHECKBOX, ID_CHECK, "Check", 10, 20, 80, 14, OS_CS_AUTO},
    {OS_CTL_RADIO, ID_RADIO_A, "A", 10, 40, 40, 14, OS_CS_AUTO},
    {OS_CTL_RADIO, ID_RADIO_B, "B", 60, 40, 40, 14, OS_CS_AUTO},
    {OS_CTL_RADIO, ID_RADIO_C, "C", 110, 40, 40, 14, OS_CS_AUTO},
    {OS_CTL_EDIT, ID_EDIT, "", 10, 60, 100, 16, 0},
    {OS_CTL_STATIC, ID_LABEL, "Label", 200, 10, 80, 14, 0},
    {OS_CTL_LISTBOX, ID_LIST, nullptr, 200, 30, 90, 60, 0},
    {OS_CTL_COMBOBOX, ID_COMBO, nullptr, 10, 100, 100, 16, 0},
    {OS_CTL_TRACKBAR, ID_TRACK, nullptr, 120, 100, 100, 20, 0},
    {OS_CTL_FRAME, ID_FRAME, nullptr, 10, 130, 200, 60, 0},
    {OS_CTL_SCROLLBAR, ID_SCROLL, nullptr, 212, 130, 14, 60, OS_CS_VERTICAL},
    {OS_CTL_BUTTON, ID_OK, "OK", 240, 200, 50, 18, OS_CS_DEFAULT},
    {OS_CTL_BUTTON, ID_CANCEL, "Cancel", 240, 222, 50, 18, 0},
};
const OsDialogTemplate testTemplate = {"TEST", "Test", 300, 250, 0, testItems, std::size(testItems)};

// The edit starts at y 90, below the 60 pixels of the frame that hosts this dialog, so it is out
// of reach until the origin moves.
const OsDialogItem innerItems[] = {
    {OS_CTL_BUTTON, ID_INNER_BUTTON, "Inner", 10, 10, 60, 18, 0},
    {OS_CTL_EDIT, ID_INNER_EDIT, "", 10, 90, 60, 16, OS_CS_READONLY},
};
const OsDialogTemplate innerTemplate = {"INNER", nullptr, 190, 120, 0, innerItems, std::size(innerItems)};

// What a procedure heard.
struct Heard {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// The procedures are plain functions without a context pointer, so what they hear goes into
// globals that SetUp empties.
std::vector<Heard> outerHeard, innerHeard;
bool redLabel;

intptr_t outerProc(OsDialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Colour questions are answered but not recorded, since they come from painting and would
    // disturb the message counts. lParam points to the colours to fill in, and returning 1 says
    // they were filled; 0 keeps the defaults.
    if (message == OS_MSG_CTLCOLOR) {
        if (redLabel && wParam == ID_LABEL) {
            auto* colours = reinterpret_cast<OsDialogColours*>(lParam);
            colours->text = 0xFFFFFF;
            colours->background = 0x800000;
            return 1;
        }
        return 0;
    }
    outerHeard.push_back({message, wParam, lParam});
    return 0;
}

intptr_t innerProc(OsDialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message != OS_MSG_CTLCOLOR)
        innerHeard.push_back({message, wParam, lParam});
    return 0;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(5000);
        // The lists are emptied before the dialog exists because creation itself sends
        // OS_MSG_INITDIALOG, which the first test expects at index 0.
        outerHeard.clear();
        innerHeard.clear();
        redLabel = false;
        dialog = OsDialog_Create(&testTemplate, nullptr, outerProc, 77);
        ASSERT_TRUE(dialog);
    }
    void TearDown() override
    {
        // The hook, the key state and the manual clock are global, so they are put back here to
        // keep one test from steering the next.
        OsDialog_SetIdleHook(nullptr, nullptr);
        OsBackend_Stop();
        OsKeyboard_ResetState();
        OsClock_SetManual(0);
    }
    // Runs the queue through the dialog as a modeless owner's loop would.
    void Pump()
    {
        // The dialog gets first refusal, which is how Tab, Enter and Escape are handled; a message
        // it does not take goes to the window's own dispatch.
        OsMessage m;
        while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE))
            if (!OsDialog_IsDialogMessage(dialog, &m))
                OsWindow_Dispatch(&m);
    }
    // Filters by any message kind, in order of arrival; OS_MSG_COMMAND is just the default.
    std::vector<Heard> Commands(const std::vector<Heard>& heard, uint32_t message = OS_MSG_COMMAND)
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.message == message)
                out.push_back(h);
        return out;
    }
    void PressKey(uint32_t scan)
    {
        // The third argument is 1 for the press and 0 for the release. Both are queued before the
        // pump, so a key never stays down between steps.
        OsKeyboard_InjectScan(scan, 0, 1, 1);
        OsKeyboard_InjectScan(scan, 0, 0, 1);
        Pump();
    }
    OsDialog dialog = nullptr;
};

TEST_F(DialogTest, InitDialogCarriesTheParameterAndTheDialogIsFound)
{
    ASSERT_FALSE(outerHeard.empty());
    EXPECT_EQ(outerHeard[0].message, OS_MSG_INITDIALOG);
    EXPECT_EQ(outerHeard[0].lParam, 77);
    EXPECT_EQ(OsDialog_Find("TEST"), dialog);
    EXPECT_EQ(OsDialog_FromWindow(OsDialog_Window(dialog)), dialog);
    EXPECT_EQ(OsWindow_GetFocus(), OsDialog_Window(dialog));
}

TEST_F(DialogTest, ClicksOnButtonsBoxesAndRadiosSendCommandsAndKeepGroupsExclusive)
{
    outerHeard.clear();
    OsDialog_ClickItem(dialog, ID_CHECK);
    OsDialog_ClickItem(dialog, ID_RADIO_B);
    OsDialog_ClickItem(dialog, ID_RADIO_C);
    OsDialog_ClickItem(dialog, ID_OK);
    Pump();
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_CHECK), 1);
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_RADIO_A), 0);
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_RADIO_B), 0);
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_RADIO_C), 1);
    auto commands = Commands(outerHeard);
    // Four clicks give four commands: when C takes the mark from B, B loses it without a command
    // of its own.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].wParam, uintptr_t{ID_CHECK});
    EXPECT_EQ(commands[1].wParam, uintptr_t{ID_RADIO_B});
    EXPECT_EQ(commands[3].wParam, uintptr_t{ID_OK});
    EXPECT_EQ(OsDialog_GetFocusItem(dialog), ID_OK);
}

TEST_F(DialogTest, DisabledAndHiddenControlsTakeNoClicks)
{
    OsDialog_Enable(dialog, ID_CHECK, 0);
    OsDialog_Show(dialog, ID_CANCEL, 0);
    outerHeard.clear();
    OsDialog_ClickItem(dialog, ID_CHECK);
    // A hidden control cannot be hit, which the call reports as 1. The click on the disabled
    // checkbox is checked by its lack of effect instead.
    EXPECT_EQ(OsDialog_ClickItem(dialog, ID_CANCEL), 1);
    Pump();
    EXPECT_TRUE(Commands(outerHeard).empty());
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_CHECK), 0);
}

TEST_F(DialogTest, TypingGoesIntoTheFocusedEditAndReadOnlyFieldsRefuseIt)
{
    OsDialog_SetFocusItem(dialog, ID_EDIT);
    OsKeyboard_InjectText("Ab1");
    Pump();
    PressKey(0x0E);   // Back
    EXPECT_STREQ(OsDialog_ItemText(dialog, ID_EDIT), "Ab");
    auto commands = Commands(outerHeard);
    // Three typed characters and one Back make four changes. The list was not cleared in this
    // test, but the filter drops the creation message.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].wParam, uintptr_t{ID_EDIT} | (uintptr_t{OS_EN_CHANGE} << 16));

    OsDialog inner = OsDialog_CreateChild(dialog, ID_FRAME, &innerTemplate, innerProc, 0);
    ASSERT_TRUE(inner);
    OsDialog_SetItemText(inner, ID_INNER_EDIT, "Fixed");
    // Moving the content by -60 puts the edit at 90 - 60 = 30, so its 16 pixels of height fit
    // inside the 60-pixel frame.
    OsDialog_SetOrigin(inner, 1, -60);   // scrolled so the field shows
    OsDialog_ClickItem(inner, ID_INNER_EDIT);
    Pump();
    int32_t id = 0;
    // A read-only field still takes the focus, so the text below really is sent to it and refused
    // there.
    EXPECT_EQ(OsDialog_GetFocusDialog(&id), inner);
    EXPECT_EQ(id, ID_INNER_EDIT);
    OsKeyboard_InjectText("x");
    Pump();
    EXPECT_STREQ(OsDialog_ItemText(inner, ID_INNER_EDIT), "Fixed");
}

TEST_F(DialogTest, ListsCombosTrackbarsAndScrollBarsReportTheirChanges)
{
    for (const char* s : {"one", "two", "three"}) {
        OsDialog_AddString(dialog, ID_LIST, s);
        OsDialog_AddString(dialog, ID_COMBO, s);
    }
    OsDialog_SetRange(dialog, ID_TRACK, 1, 32);
    OsDialog_SetPos(dialog, ID_TRACK, 8);
    OsDialog_SetRange(dialog, ID_SCROLL, 0, 100);
    // Cleared after the setup, so that the counts at the end cover user input alone.
    outerHeard.clear();

    // The second row of the list (rows are 13 pixels at the base font, after a 2-pixel border).
    OsDialog_ClickItemAt(dialog, ID_LIST, 500, (2 + 13 + 6) * 1000 / 60);
    Pump();
    // Click positions are in thousandths of the control: 21 * 1000 / 60 = 350, which is pixel 21
    // of 60. Less the border that is 19, and 19 / 13 gives row index 1.
    EXPECT_EQ(OsDialog_GetSelection(dialog, ID_LIST), 1);
    PressKey(0x50);   // Down
    EXPECT_EQ(OsDialog_GetSelection(dialog, ID_LIST), 2);
    EXPECT_STREQ(OsDialog_ItemText(dialog, ID_LIST), "three");

    // The combo opens on a click; a click on its third row chooses it.
    OsDialog_ClickItem(dialog, ID_COMBO);
    Pump();
    int32_t r[4];
    OsDialog_GetItemRect(dialog, ID_COMBO, r);
    // The open list hangs below the combo's rectangle, outside the item itself, so the click goes
    // to the window by coordinates. Past a 1-pixel border, two rows of 13 are skipped and 6 more
    // pixels land inside index 2.
    OsMouse_InjectMove(OsDialog_Window(dialog), r[0] + 5, r[3] + 1 + 2 * 13 + 6);
    OsMouse_InjectButton(OsDialog_Window(dialog), OS_BUTTON_LEFT, 1);
    OsMouse_InjectButton(OsDialog_Window(dialog), OS_BUTTON_LEFT, 0);
    Pump();
    EXPECT_EQ(OsDialog_GetSelection(dialog, ID_COMBO), 2);

    OsDialog_SetFocusItem(dialog, ID_TRACK);
    PressKey(0x4D);   // Right
    EXPECT_EQ(OsDialog_GetPos(dialog, ID_TRACK), 9);
    OsDialog_ClickItemAt(dialog, ID_TRACK, 1000, 500);   // the far end
    Pump();
    EXPECT_EQ(OsDialog_GetPos(dialog, ID_TRACK), 32);

    // On a bar 60 pixels high, 990 is about pixel 59, in the arrow, and 700 is pixel 42. The thumb
    // rests at the top because the position is 0, so pixel 42 counts as a page down.
    OsDialog_ClickItemAt(dialog, ID_SCROLL, 500, 990);   // the lower arrow
    OsDialog_ClickItemAt(dialog, ID_SCROLL, 500, 700);   // the track below the thumb
    Pump();

    auto commands = Commands(outerHeard);
    // The list click, the Down key and the combo choice; opening the combo sends no command.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].wParam, uintptr_t{ID_LIST} | (uintptr_t{OS_LBN_SELCHANGE} << 16));
    EXPECT_EQ(commands[2].wParam, uintptr_t{ID_COMBO} | (uintptr_t{OS_CBN_SELCHANGE} << 16));
    auto scrolls = Commands(outerHeard, OS_MSG_HSCROLL);
    ASSERT_GE(scrolls.size(), 2u);
    EXPECT_EQ(scrolls.front().lParam, ID_TRACK);
    EXPECT_EQ(scrolls.front().wParam & 0xFFFF, uintptr_t{OS_SB_LINEDOWN});
    // The high half of wParam carries the new position, here 8 + 1 = 9 after the Right key.
    EXPECT_EQ(scrolls.front().wParam >> 16, 9u);
    auto vscrolls = Commands(outerHeard, OS_MSG_VSCROLL);
    ASSERT_EQ(vscrolls.size(), 2u);
    EXPECT_EQ(vscrolls[0].wParam & 0xFFFF, uintptr_t{OS_SB_LINEDOWN});
    EXPECT_EQ(vscrolls[1].wParam & 0xFFFF, uintptr_t{OS_SB_PAGEDOWN});
    EXPECT_EQ(vscrolls[1].lParam, ID_SCROLL);
    EXPECT_EQ(OsDialog_GetPos(dialog, ID_SCROLL), 0);   // a scroll bar moves only when its owner says so
}

TEST_F(DialogTest, ChildDialogInAFrameIsClippedAndHearsItsOwnCommands)
{
    OsDialog inner = OsDialog_CreateChild(dialog, ID_FRAME, &innerTemplate, innerProc, 5);
    ASSERT_TRUE(inner);
    ASSERT_FALSE(innerHeard.empty());
    EXPECT_EQ(innerHeard[0].message, OS_MSG_INITDIALOG);
    EXPECT_EQ(innerHeard[0].lParam, 5);
    EXPECT_EQ(OsDialog_Parent(inner), dialog);
    // The edit at y 90 lies below the 60-pixel frame: not clickable until scrolled.
    EXPECT_EQ(OsDialog_ClickItem(inner, ID_INNER_EDIT), 1);
    // The refused click above queued no command, so the button's is the only one counted, and it
    // goes to the child's procedure rather than the parent's.
    OsDialog_ClickItem(inner, ID_INNER_BUTTON);
    Pump();
    auto commands = Commands(innerHeard);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, uintptr_t{ID_INNER_BUTTON});
    EXPECT_TRUE(Commands(outerHeard).empty());

    // Destroying the outer dialog destroys the child first.
    innerHeard.clear();
    OsDialog_Destroy(dialog);
    EXPECT_FALSE(OsDialog_IsDialog(inner));
    ASSERT_FALSE(innerHeard.empty());
    // OS_MSG_DESTROY must be the last thing the child hears, so its procedure can release its
    // state there.
    EXPECT_EQ(innerHeard.back().message, OS_MSG_DESTROY);
}

TEST_F(DialogTest, KeysReachTheProcedureFirstThenTabEnterAndEscapeWork)
{
    OsDialog_SetFocusItem(dialog, ID_CANCEL);
    outerHeard.clear();
    // The group box comes first in the template but takes no focus, so the wrap passes over it.
    PressKey(0x0F);   // Tab: wraps to the first control that takes the focus
    EXPECT_EQ(OsDialog_GetFocusItem(dialog), ID_CHECK);
    PressKey(0x39);   // Space toggles it
    EXPECT_EQ(OsDialog_GetCheck(dialog, ID_CHECK), 1);
    PressKey(0x1C);   // Enter presses the default button
    PressKey(0x01);   // Escape: Cancel
    auto commands = Commands(outerHeard);
    // Space, Enter and Escape each give a command, Tab gives none. The procedure leaves the dialog
    // open on OK, so Escape still finds it.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].wParam, uintptr_t{ID_OK});
    EXPECT_EQ(commands[2].wParam, uintptr_t{ID_CANCEL});
    auto keys = Commands(outerHeard, OS_MSG_KEYDOWN);
    // One for each of the four presses, including those the dialog then acts on itself; releases
    // are not key-down messages.
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(DialogTest, TheProcedureChoosesColoursAndTheFrameShowsThem)
{
    int32_t w = 0, h = 0;
    OsDialog_GetClientSize(dialog, &w, &h);
    std::vector<uint32_t> plain(size_t(w) * h), red(size_t(w) * h);
    OsDialog_Render(dialog, plain.data(), w, h);
    redLabel = true;
    OsDialog_Render(dialog, red.data(), w, h);
    // A pixel of the label's background is dark red, its text white.
    size_t at = size_t(12) * w + 275;
    // Row 12, column 275 lies inside the label's box of x 200 to 279 and y 10 to 23, near the
    // right edge and clear of the short text.
    EXPECT_NE(plain[at], 0x800000u);
    EXPECT_EQ(red[at], 0x800000u);
    int whites = 0;
    for (int y = 10; y < 24; ++y)
        for (int x = 200; x < 280; ++x)
            whites += red[size_t(y) * w + x] == 0xFFFFFF;
    EXPECT_GT(whites, 20);
    // The window's frame follows at the next idle.
    OsDialog_Redraw(dialog);
    // An empty hook is enough to keep the headless idle from closing the dialog before its frame
    // is read.
    OsDialog_SetIdleHook([](void*) {}, nullptr);
    OsDialog_Idle();
    std::vector<uint32_t> shown(size_t(w) * h);
    int fw = 0, fh = 0;
    ASSERT_EQ(OsWindow_ReadFrame(OsDialog_Window(dialog), shown.data(), int(shown.size()), &fw, &fh), 0);
    EXPECT_EQ(shown[at], 0x800000u);
}

TEST_F(DialogTest, DoubleClickArrivesAsItsOwnMessage)
{
    OsDialog_DoubleClickItem(dialog, ID_EDIT);
    std::vector<uint32_t> seen;
    OsMessage m;
    // Reads the raw queue instead of pumping, because the dialog would consume the mouse messages.
    // The first press arrives as a plain button down and the second as the double click.
    while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE))
        seen.push_back(m.message);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), OS_MSG_LBUTTONDBLCLK), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), OS_MSG_LBUTTONDOWN), 1);
}

// A modal run ends with the value given to OsDialog_End, from a script run at idle.
int modalStep;
intptr_t modalProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    // The mask drops the notification code in the high half, leaving the id.
    if (message == OS_MSG_COMMAND && (wParam & 0xFFFF) == ID_OK)
        OsDialog_End(dialog, 42);
    return 0;
}

TEST_F(DialogTest, ModalRunReturnsTheEndValue)
{
    modalStep = 0;
    OsDialog_SetIdleHook(
        [](void*) {
            // Both open dialogs come from the same template, so the lookup by name has to yield
            // the modal one for the run to end. The counter limits the click to the first idle.
            OsDialog modal = OsDialog_Find("TEST");
            if (modalStep++ == 0)
                OsDialog_ClickItem(modal, ID_OK);
        },
        nullptr);
    EXPECT_EQ(OsDialog_RunModal(&testTemplate, OsDialog_Window(dialog), modalProc, 0), 42);
    EXPECT_TRUE(OsDialog_IsDialog(dialog));
    // With the modal dialog gone, the name leads back to the fixture's dialog, which the run must
    // leave alive.
    EXPECT_EQ(OsDialog_Find("TEST"), dialog);
}

TEST_F(DialogTest, HeadlessIdleWithoutAScriptClosesTheDialogs)
{
    // No hook is set, so nothing could ever press OK; the run gives up with -1 instead of waiting
    // forever.
    EXPECT_EQ(OsDialog_RunModal(&testTemplate, nullptr, modalProc, 0), -1);
}

TEST_F(DialogTest, ModelessLoopHandsMessagesOnAndEndsWithTheProgram)
{
    // Enter arrives through the loop's own step (the default button answers),
    // then the program is asked to end: the loop destroys the dialog and
    // leaves the quit for the program.
    OsDialog_SetIdleHook(
        [](void*) {
            static int step = 0;
            if (step++ == 0) {
                OsKeyboard_InjectScan(28, 0, 1, 1);
                OsKeyboard_InjectScan(28, 0, 0, 1);
            } else
                OsWindow_PostQuit(7);
        },
        nullptr);
    OsDialog_RunModeless(dialog);
    EXPECT_FALSE(OsDialog_IsDialog(dialog));
    ASSERT_FALSE(Commands(outerHeard).empty());
    EXPECT_EQ(Commands(outerHeard).front().wParam & 0xFFFF, static_cast<uintptr_t>(ID_OK));
    OsMessage m;
    // A return of 0 means quit, and wParam holds the code given to OsWindow_PostQuit. The modeless
    // loop must put the quit back for this call to find it.
    ASSERT_EQ(OsWindow_Get(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(OsDialog_NextMessage(dialog, &m), 0);
}

TEST(DialogFont, EveryPrintableGlyphIsDistinctAndDrawn)
{
    // Codes 33 to 126 are 94 glyphs, compared once per pair: 94 * 93 / 2 = 4371 comparisons.
    for (int a = 33; a < 127; ++a)
        for (int b = a + 1; b < 127; ++b)
            EXPECT_NE(memcmp(OsFont_Glyph(a), OsFont_Glyph(b), OS_FONT_GLYPH_HEIGHT), 0) << char(a) << char(b);
    // At twice the base size each font pixel is a 2 x 2 block.
    std::vector<uint32_t> pixels(40 * 40, 0);
    int clip[4] = {0, 0, 40, 40};
    OsFont_DrawText(pixels.data(), 40, 40, clip, 0, 0, "I", 20, 0xFFFFFF);
    int lit = 0;
    for (uint32_t p : pixels)
        lit += p != 0;
    EXPECT_EQ(lit, 11 * 4);   // the I has 11 pixels
    // Three characters of 12 pixels at size 20, so a character is 6 pixels wide at the base size.
    EXPECT_EQ(OsFont_TextWidth("abc", 20), 36);
}

}  // namespace
