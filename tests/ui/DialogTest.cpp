// The dialog engine with every control type, driven by keys and the mouse.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui/UiTest.h"

using namespace ui_test;

namespace {

// Keyboard scan codes, not characters. A release is the same code with 0x80 added, as
// shiftedFrame() does for Left Shift, 0x2A.
enum : uint32_t {
    ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, SPACE = 0x39, HOME = 0x47, UP = 0x48,
    PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D, END = 0x4F, DOWN = 0x50, KEY_A = 0x1E, KEY_B = 0x30,
};
enum : int32_t {
    ID_CHECK = 10, ID_CHOICE = 11, ID_SLIDER = 12, ID_EDIT = 13, ID_LINE = 14, ID_LIST = 15, ID_LINES = 16,
    ID_TEXT = 17, ID_FRAME = 18,
};

// One message as galleryProc received it: id is its first parameter and value its second, both
// read as signed numbers.
struct Report {
    int message;
    int32_t id;
    intptr_t value;
};
std::vector<Report> reports;
// Room for three letters and the terminator, so that a fourth key meets the end of the buffer.
char editText[4];
char lineText[40];
// Twenty pointers into listNames and a null that ends the list. The names can be edited in place
// while a dialog is open, which the hidden-item test relies on.
const char* listItems[21];
char listNames[20][8];

// Records every message before acting on it, so a test can look up afterwards what the controls
// sent. The create message fills the controls with their starting values, and an OK or cancel
// command ends the dialog.
uintptr_t galleryProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    reports.push_back({message, int32_t(intptr_t(p1)), intptr_t(p2)});
    switch (message) {
    case IFACE_DM_CREATE:
        // The state is 1 or 2 and starts at 2, so the first toggle reports 1 and the second 2.
        IFace_SendMessage(dialog, ID_CHECK, IFACE_CM_SET, reinterpret_cast<uintptr_t>("Check"), 2);
        IFace_SendMessage(dialog, ID_CHOICE, IFACE_CM_SET, reinterpret_cast<uintptr_t>("Music"), 1);
        // The range is packed into one parameter, minimum in the low 16 bits and maximum in the
        // high 16: here 0 to 10, with the value starting at 10.
        IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_SET, 0 | 10 << 16, 10);
        IFace_SendMessage(dialog, ID_EDIT, IFACE_CM_SET, reinterpret_cast<uintptr_t>(editText), sizeof editText);
        IFace_SendMessage(dialog, ID_LINE, IFACE_CM_SET, reinterpret_cast<uintptr_t>(lineText), sizeof lineText);
        IFace_SendMessage(dialog, ID_LIST, IFACE_CM_SET, reinterpret_cast<uintptr_t>(listItems), 0);
        IFace_SendMessage(dialog, ID_TEXT, IFACE_CM_SET, reinterpret_cast<uintptr_t>("&5114"), uintptr_t(-1));
        // The inside colour comes first, blue, then the border colour, white; the pixel test finds
        // them as entries 7 and 3.
        IFace_SendMessage(dialog, ID_FRAME, IFACE_CM_SET, 0x0000FF, 0xFFFFFF);
        break;
    case IFACE_DM_TAB: {
        // Step through the table in the direction, wrapping, until a control takes the focus.
        IFACE_CONTROLS* rows = dialog->ic;
        // The row of type 0 ends the table and is not counted, so the gallery gives 10. An id that
        // is not found leaves the start at row 0.
        int32_t count = 0, at = 0;
        while (rows[count].ictType)
            ++count;
        for (int32_t i = 0; i < count; ++i)
            if (rows[i].iControlID == int32_t(intptr_t(p1)))
                at = i;
        const int32_t step = intptr_t(p2) < 0 ? -1 : 1;
        for (int32_t n = 1; n < count; ++n) {
            // Adding count keeps the left side from going negative, which % would carry into the
            // index. Stepping back from row 0 of 10 gives (0 - 1 + 10) % 10 = 9, the OK button. As
            // n stays below count, the starting control is not offered the focus again.
            int32_t i = (at + step * n + count) % count;
            // A control that cannot take the focus answers 0, and the search moves on to the next
            // row. This is how Tab passes over texts and frames.
            if (IFace_SendMessage(dialog, rows[i].iControlID, IFACE_CM_TAKEFOCUS, 0, 0))
                break;
        }
        break;
    }
    case IFACE_DM_COMMAND:
        if (p1 == IFACE_ID_OK || p1 == IFACE_ID_CANCEL) {
            // The id becomes the dialog's result, and clearing bKeepGoing is what ends it.
            dialog->dwReturn = uint32_t(p1);
            dialog->bKeepGoing = 0;
        }
        break;
    default:
        break;
    }
    return 0;
}

// The rectangles read top, left, height, width. The second one of the check box is its border, two
// pixels larger on every side. The list is five rows of 14 pixels plus 4 for its edges, and the
// text list four rows of 13 plus 8; the tests below count on these sizes. The table is shared by
// the tests, and a created dialog hangs its live controls on icReserved.
IFACE_CONTROLS gallery[] = {
    {IFACE_CT_BUTTON, ID_CHECK, {100, 100, 20, 150}, {98, 98, 24, 154}, nullptr},
    {IFACE_CT_CHOICE, ID_CHOICE, {130, 100, 20, 200}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_SLIDER, ID_SLIDER, {160, 100, 20, 216}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_EDITBOX, ID_EDIT, {190, 100, 24, 120}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_EDITLINE, ID_LINE, {220, 100, 20, 60}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_TEXT, ID_TEXT, {250, 100, 20, 200}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_LIST, ID_LIST, {100, 350, 5 * 14 + 4, 200}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_TEXTLIST, ID_LINES, {300, 350, 8 + 4 * 13, 100}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_FRAME, ID_FRAME, {20, 20, 30, 40}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_OK, {400, 100, 30, 100}, {0, 0, 0, 0}, nullptr},
    {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},
};

class DialogTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The two pictures are plain fills of different entries, 1 for the dialog and 9 for the
        // highlight, so a single pixel tells which one was drawn.
        writePicture("dialog.pcx", 1);
        writePicture("dialogl.pcx", 9);
        startModules("5114 0: \"On\"\n5115 0: \"Off\"\n");
        // The reports, buffers and names are globals that outlive a test, so they are set afresh
        // here. Rewriting the names also brings back an item that an earlier test hid with a
        // tilde.
        reports.clear();
        memset(editText, 0, sizeof editText);
        memset(lineText, 0, sizeof lineText);
        for (int i = 0; i < 20; ++i) {
            snprintf(listNames[i], sizeof listNames[i], "Item%d", i);
            listItems[i] = listNames[i];
        }
        listItems[20] = nullptr;
    }
    void TearDown() override
    {
        // Tests that never call open() leave this null and close their own dialogs.
        if (dialog)
            IFace_CloseDialog(dialog);
        UiTest::TearDown();
    }
    // Creating the dialog already sends messages to galleryProc, so tests that count reports clear
    // them after this call.
    void open()
    {
        dialog = IFace_CreateDialog(galleryProc, gallery, "dialog.pcx", "dialogl.pcx");
        ASSERT_NE(dialog, nullptr);
    }
    // One frame; a key typed before it.
    int frame(uint32_t key = 0, bool shifted = false)
    {
        if (key)
            typeKey(key, shifted);
        // The clock moves only here, 20 for each frame, so timing in the tests does not depend on
        // the machine.
        world().now += 20;
        return IFace_ProcessDialog(dialog);
    }
    // Shift goes down (itself a typed key, which the frame takes), then the
    // key is typed and taken while Shift is held.
    void shiftedFrame(uint32_t key)
    {
        Kbd_KeyEvent(0x2A, world().now);
        frame();
        typeKey(key);
        frame();
        // The release gets no frame of its own; the next frame() call finds Shift up again.
        Kbd_KeyEvent(0x2A | 0x80, world().now);
    }
    int32_t focusId() const { return IFace_GetFocus() ? IFace_GetFocus()->iControlID : -1; }
    // Returns the reports of one kind in the order they came, but clears the whole log. Messages
    // of other kinds are lost too, so a test that needs two kinds from the same frames cannot call
    // this twice.
    std::vector<Report> take(int message)
    {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.message == message)
                out.push_back(r);
        reports.clear();
        return out;
    }
    // Places the pointer with the given buttons held and runs one frame. A click therefore takes
    // two calls at the same spot, first with 1 and then with 0.
    void moveTo(int x, int y, int buttons)
    {
        world().mouseX = x;
        world().mouseY = y;
        world().buttons = buttons;
        frame();
    }
    IFACE_DIALOG dialog = nullptr;
};

TEST_F(DialogTest, TheFirstFocusableControlTakesTheFocusAndArrowsMoveIt)
{
    open();
    EXPECT_EQ(focusId(), ID_CHECK);
    // An open dialog holds one pause on the game's input, which must be given back when it closes.
    EXPECT_EQ(world().inputPauses, 1);
    // Each step starts from the focus the one before it left. Left does not simply undo Right: the
    // list is entered from the check box but left towards the choice.
    const struct {
        uint32_t key;
        int32_t focus;
    } steps[] = {
        {DOWN, ID_CHOICE}, {DOWN, ID_SLIDER}, {DOWN, ID_EDIT}, {DOWN, ID_LINE},
        {DOWN, IFACE_ID_OK}, {DOWN, ID_CHECK},   // the column wraps, the text is skipped
        {RIGHT, ID_LIST},  {LEFT, ID_CHOICE}, {TAB, ID_SLIDER}, {UP, ID_CHOICE},
    };
    for (const auto& step : steps) {
        frame(step.key, false);
        EXPECT_EQ(focusId(), step.focus) << "key " << step.key;
    }
    // Shift+Tab steps back through the table.
    shiftedFrame(TAB);
    EXPECT_EQ(focusId(), ID_CHECK);
    shiftedFrame(TAB);
    EXPECT_EQ(focusId(), IFACE_ID_OK);
}

TEST_F(DialogTest, CheckBoxesAndChoicesToggleAndReportWhoDidIt)
{
    open();
    reports.clear();
    frame(SPACE);
    frame(SPACE);
    auto commands = take(IFACE_DM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].value, 1);
    EXPECT_EQ(commands[1].value, 2);

    // A click: press and release over the check box.
    moveTo(150, 110, 1);
    moveTo(150, 110, 0);
    moveTo(150, 111, 1);
    moveTo(150, 111, 0);
    commands = take(IFACE_DM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    // The top bit marks a change made with the mouse; the keys above reported the bare state. The
    // cast keeps the low 32 bits, so the comparison does not depend on how the value was widened.
    EXPECT_EQ(uint32_t(commands[0].value), 1u | 0x80000000u);
    EXPECT_EQ(uint32_t(commands[1].value), 2u | 0x80000000u);

    // Pressed on the check box, released over the choice: no release to either.
    moveTo(150, 110, 1);
    // The button stays down while the pointer leaves, so the release happens over a control that
    // never saw the press.
    moveTo(150, 140, 1);
    moveTo(150, 140, 0);
    EXPECT_TRUE(take(IFACE_DM_COMMAND).empty());
    EXPECT_EQ(IFace_SendMessage(dialog, ID_CHECK, IFACE_CM_GET, 0, 0), 2u);

    // A disabled button refuses the focus and presses.
    gallery[0].icReserved->bIsVisible = 2;
    frame(DOWN);
    EXPECT_EQ(focusId(), ID_CHOICE);
    frame(UP);
    EXPECT_EQ(focusId(), IFACE_ID_OK);   // up from the choice skips the disabled check box and wraps
    gallery[0].icReserved->bIsVisible = 1;
}

TEST_F(DialogTest, TheSliderKeepsToItsRangeAndReportsEveryKey)
{
    open();
    IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_TAKEFOCUS, 0, 0);
    reports.clear();
    const struct {
        uint32_t key;
        intptr_t value;
    } steps[] = {{RIGHT, 10}, {PGUP, 5}, {LEFT, 4}, {HOME, 0}, {LEFT, 0}, {END, 10}, {KEY_A, 10}};
    for (const auto& step : steps) {
        frame(step.key);
        auto changed = take(IFACE_DM_CHANGED);
        ASSERT_EQ(changed.size(), 1u) << step.key;
        EXPECT_EQ(changed[0].value, step.value) << step.key;
    }
    // Dragging: the knob follows the pointer and holds the focus.
    moveTo(100 + 2 + 8, 170, 1);
    // The slider starts at x = 100 and is 216 wide, so x = 202 is just short of its middle and
    // gives 5 out of 10.
    moveTo(100 + 2 + 100, 170, 1);
    EXPECT_EQ(intptr_t(IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_GET, 0, 0)), 5);
    // The slider ends at x = 316. With the button held, the drag goes on outside it and the value
    // stops at the maximum.
    moveTo(600, 170, 1);
    EXPECT_EQ(intptr_t(IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_GET, 0, 0)), 10);
    moveTo(600, 170, 0);
    EXPECT_EQ(IFace_GetFocusLock(), 1);
    // A range of nothing keeps the value at its minimum while dragged.
    IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_SET, 3 | 3 << 16, 3);
    moveTo(200, 170, 1);
    moveTo(250, 170, 1);
    EXPECT_EQ(intptr_t(IFace_SendMessage(dialog, ID_SLIDER, IFACE_CM_GET, 0, 0)), 3);
    moveTo(250, 170, 0);
}

TEST_F(DialogTest, EditFieldsStayInsideTheirBufferAndTheirWidth)
{
    open();
    IFace_SendMessage(dialog, ID_EDIT, IFACE_CM_TAKEFOCUS, 0, 0);
    reports.clear();
    for (uint32_t key : {KEY_A, KEY_B, KEY_A, KEY_B})
        frame(key);
    EXPECT_STREQ(editText, "aba");
    EXPECT_EQ(take(IFACE_DM_CHANGED).size(), 4u);   // the fourth is refused but reported
    // Three letters are left, so the fourth Backspace finds the field empty.
    for (int i = 0; i < 4; ++i)
        frame(BACKSPACE);
    EXPECT_STREQ(editText, "");
    EXPECT_EQ(take(IFACE_DM_CHANGED).size(), 4u);   // Backspace on nothing still reports
    shiftedFrame(KEY_A);
    EXPECT_STREQ(editText, "A");
    // Enter in an edit field arrives as a command, not as a change, and carries the value 0.
    frame(ENTER);
    auto commands = take(IFACE_DM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].value, 0);

    // The edit line is 60 pixels wide: its text area takes 56, seven letters of 8.
    IFace_SendMessage(dialog, ID_LINE, IFACE_CM_TAKEFOCUS, 0, 0);
    // The buffer could hold 39 letters, so it is the width that stops the typing: 56 / 8 = 7.
    for (int i = 0; i < 12; ++i)
        frame(KEY_B);
    EXPECT_EQ(strlen(lineText), 7u);
}

TEST_F(DialogTest, TheListScrollsWithItsSelectionAndSkipsHiddenItems)
{
    open();
    IFace_SendMessage(dialog, ID_LIST, IFACE_CM_TAKEFOCUS, 0, 0);
    reports.clear();
    for (int i = 0; i < 4; ++i)
        frame(DOWN);
    auto changed = take(IFACE_DM_CHANGED);
    ASSERT_EQ(changed.size(), 4u);
    // The report carries the index of the newly selected item: four steps down from 0.
    EXPECT_EQ(changed[3].value, 4);
    char text[4];
    // The answer is the selected index, not a text length; that both are near 4 here is chance.
    // The item's text is cut to the buffer, three letters of Item4 and the terminator. With a null
    // buffer, as further down, only the index is returned.
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, reinterpret_cast<uintptr_t>(text), sizeof text), 4u);
    EXPECT_STREQ(text, "Ite");
    // The selection sat on the bottom row: the list shows items 1 to 5 now.
    // A press on the first row selects item 1.
    moveTo(400, 100 + 4, 1);
    moveTo(400, 100 + 4, 0);
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, 0, 0), 1u);

    // A leading tilde hides an item. The list reads the same strings, so it needs no new set
    // message, and the arrows now step from 1 to 3 and back over item 2.
    listNames[2][0] = '~';
    IFace_SendMessage(dialog, ID_LIST, IFACE_CM_TAKEFOCUS, 0, 0);
    frame(DOWN);
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, 0, 0), 3u);
    frame(UP);
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, 0, 0), 1u);
    // An index outside the items is ignored.
    IFace_SendMessage(dialog, ID_LIST, IFACE_CM_SETSEL, 99, 0);
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, reinterpret_cast<uintptr_t>(text), sizeof text), 1u);
}

// Builds one node in front of next, so nested calls read in chain order. The node and its text
// come from the interface's allocator, and the test never frees them: after the set message the
// list splits and drops lines itself.
IFACE_TEXTLINE* line(const char* text, IFACE_TEXTLINE* next)
{
    auto* l = static_cast<IFACE_TEXTLINE*>(uiServices().memAlloc(sizeof(IFACE_TEXTLINE)));
    l->szText = static_cast<char*>(uiServices().memAlloc(strlen(text) + 1));
    strcpy(l->szText, text);
    l->pNext = next;
    return l;
}

TEST_F(DialogTest, TheTextListWrapsLongLinesOnceAndDropsWhatScrolledOut)
{
    open();
    // Bottom-up: the first line is at the bottom; its pieces read in order upwards.
    IFACE_TEXTLINE* chain = line("gaaaa bbbb cccc dddd", line("Rold", line("Wolder", line("Boldest", nullptr))));
    IFace_SendMessage(dialog, ID_LINES, IFACE_CM_SET, reinterpret_cast<uintptr_t>(chain), 1);
    frame();
    std::vector<std::string> texts;
    // The answer to the get message is the head of the list's own chain, read here after a frame
    // has drawn it. Wrapping turns four lines into five, and the chain is cut to the four that fit
    // the rows: (60 - 8) / 13 = 4.
    for (auto* l = reinterpret_cast<IFACE_TEXTLINE*>(IFace_SendMessage(dialog, ID_LINES, IFACE_CM_GET, 0, 0)); l;
         l = l->pNext)
        texts.push_back(l->szText);
    // 92 pixels: two words of 8-pixel letters a line.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "gcccc dddd");
    EXPECT_EQ(texts[1], "gaaaa bbbb");
    EXPECT_EQ(texts.size(), 4u);   // four rows: the two oldest lines scrolled out
    // The green line is drawn green (entry 6) at the bottom of the area.
    int green = 0;
    // Only the lower two rows are scanned, where the two green pieces stand: y from 330 to 355,
    // inside the 4-pixel margins.
    for (int y = 300 + 4 + 2 * 13; y < 300 + 60 - 4; ++y)
        for (int x = 354; x < 446; ++x)
            green += pixel(x, y) == 6;
    EXPECT_GT(green, 20);
}

TEST_F(DialogTest, FramePixelsAndTheFocusHighlight)
{
    open();
    frame();
    // Frame at (20, 20) 40 x 30: white border (3) of two pixels, blue inside (7), corners cut.
    EXPECT_EQ(pixel(20, 20), 1);
    EXPECT_EQ(pixel(21, 20), 3);
    EXPECT_EQ(pixel(20, 21), 3);
    EXPECT_EQ(pixel(22, 22), 3);
    EXPECT_EQ(pixel(23, 23), 7);
    EXPECT_EQ(pixel(59, 49), 1);
    EXPECT_EQ(pixel(58, 49), 3);
    // The focused check box's border shows the highlight picture (9), others the dialog picture.
    EXPECT_EQ(pixel(98, 98), 9);
    EXPECT_EQ(pixel(97, 97), 1);
    EXPECT_EQ(pixel(250, 121), 9);
    // The static text shows LOCAL.MSG text 5114 and the edit box its sunken face.
    int textPixels = 0;
    for (int y = 250; y < 270; ++y)
        for (int x = 100; x < 300; ++x)
            textPixels += pixel(x, y) != 1;
    EXPECT_GT(textPixels, 10);
    EXPECT_EQ(pixel(100, 190), 10);   // not focused: (64, 64, 64)
    EXPECT_EQ(pixel(103, 193), 2);

    // A frame of 6 x 6 is all border.
    IFACE_CONTROLS tiny[] = {{IFACE_CT_FRAME, 1, {10, 10, 6, 6}, {0, 0, 0, 0}, nullptr},
                             {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};
    // A dialog may have no procedure and no highlight picture; it still draws its controls.
    IFACE_DIALOG small = IFace_CreateDialog(nullptr, tiny, "dialog.pcx", nullptr);
    IFace_ProcessDialog(small);
    for (int y = 11; y < 15; ++y)
        for (int x = 11; x < 15; ++x)
            EXPECT_EQ(pixel(x, y), 3) << x << "," << y;
    // Clearing the flag from outside makes the next frame return 0, the sign to stop calling and
    // close.
    small->bKeepGoing = 0;
    EXPECT_EQ(IFace_ProcessDialog(small), 0);
    IFace_CloseDialog(small);
}

// ---------------------------------------------------------------- nesting

std::vector<int32_t> focusOnReturn;
IFACE_CONTROLS twoButtons[] = {
    {IFACE_CT_BUTTON, 1, {100, 100, 20, 100}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_BUTTON, 2, {140, 100, 20, 100}, {0, 0, 0, 0}, nullptr},
    {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},
};
IFACE_CONTROLS innerButtons[] = {
    {IFACE_CT_BUTTON, 1, {100, 100, 20, 100}, {0, 0, 0, 0}, nullptr},
    {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},
};

// Ends on cancel with 77, a value unlike the outer dialog's 5, so that the two results cannot be
// mistaken for each other.
uintptr_t innerProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t)
{
    if (message == IFACE_DM_COMMAND && p1 == IFACE_ID_CANCEL) {
        dialog->dwReturn = 77;
        dialog->bKeepGoing = 0;
    }
    return 0;
}

uintptr_t outerProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t)
{
    if (message == IFACE_DM_COMMAND && p1 == 2) {
        // The second button opens a dialog of its own; Esc ends it.
        uint32_t r = IFace_RunDialog(innerProc, innerButtons, "dialog.pcx", nullptr);
        focusOnReturn.push_back(IFace_GetFocus() ? IFace_GetFocus()->iControlID : -1);
        focusOnReturn.push_back(int32_t(r));
    }
    if (message == IFACE_DM_COMMAND && p1 == IFACE_ID_CANCEL) {
        dialog->dwReturn = 5;
        dialog->bKeepGoing = 0;
    }
    return 0;
}

TEST_F(DialogTest, ANestedDialogReturnsWithTheFocusRestored)
{
    focusOnReturn.clear();
    // Frame 1: Down to button 2; frame 2: Enter opens the inner dialog; frame
    // 4: Esc ends it; frame 6: Esc ends the outer one.
    world().script = [](int f) {
        if (f == 1)
            typeKey(DOWN);
        if (f == 2)
            typeKey(ENTER);
        if (f == 4)
            typeKey(ESC);
        if (f == 6)
            typeKey(ESC);
    };
    EXPECT_EQ(IFace_RunDialog(outerProc, twoButtons, "dialog.pcx", nullptr), 5u);
    ASSERT_EQ(focusOnReturn.size(), 2u);
    EXPECT_EQ(focusOnReturn[0], 2);
    EXPECT_EQ(focusOnReturn[1], 77);
    // Everything the two dialogs took must be given back: modal depth, focus, input pauses and
    // registrations.
    EXPECT_EQ(IFace_GetModalDepth(), 0);
    EXPECT_EQ(IFace_GetFocus(), nullptr);
    EXPECT_EQ(world().inputPauses, 0);
    EXPECT_EQ(world().registered, 0);
}

TEST_F(DialogTest, AQuitInsideANestedDialogLeavesNoFocusOnItsControls)
{
    focusOnReturn.clear();
    world().script = [](int f) {
        if (f == 1)
            typeKey(DOWN);
        if (f == 2)
            typeKey(ENTER);
        if (f == 4)
            world().quit = 1;
    };
    // A quit ends both loops. Each returns 0xFFFFFFFF instead of a value from its procedure, and
    // the inner result reads as -1 once stored as a signed number.
    EXPECT_EQ(IFace_RunDialog(outerProc, twoButtons, "dialog.pcx", nullptr), 0xFFFFFFFFu);
    ASSERT_EQ(focusOnReturn.size(), 2u);
    // Even on a quit the focus goes back to the outer button before the outer dialog closes.
    EXPECT_EQ(focusOnReturn[0], 2);
    EXPECT_EQ(focusOnReturn[1], -1);
    EXPECT_EQ(IFace_GetFocus(), nullptr);
    EXPECT_EQ(IFace_GetModalDepth(), 0);
    EXPECT_EQ(world().inputPauses, 0);
}

TEST_F(DialogTest, ClosingNonModalDialogsOutOfOrderLeavesNoDanglingFocus)
{
    IFACE_CONTROLS first[] = {{IFACE_CT_BUTTON, 1, {100, 100, 20, 100}, {0, 0, 0, 0}, nullptr},
                              {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};
    IFACE_CONTROLS second[] = {{IFACE_CT_TEXT, 1, {100, 100, 20, 100}, {0, 0, 0, 0}, nullptr},
                               {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};
    IFACE_DIALOG a = IFace_CreateDialog(innerProc, first, nullptr, nullptr);
    // icReserved is the live control made for the table row, and the same pointer the focus holds.
    // It goes away with its dialog, so the focus must be dropped when that dialog closes.
    EXPECT_EQ(IFace_GetFocus(), first[0].icReserved);
    IFACE_DIALOG b = IFace_CreateDialog(innerProc, second, nullptr, nullptr);
    EXPECT_EQ(IFace_GetFocus(), first[0].icReserved);   // b has nothing to focus
    IFace_CloseDialog(a);                                // out of order
    EXPECT_EQ(IFace_GetFocus(), nullptr);
    typeKey(ESC);
    EXPECT_EQ(IFace_ProcessDialog(b), 1);                // the key reaches no freed control
    EXPECT_EQ(IFace_CloseDialog(b), 0u);
    EXPECT_EQ(IFace_GetFocus(), nullptr);
}

TEST_F(DialogTest, AStyledTextStandsAtTheRightAndAChoiceShownDisabledStillTakesTheFocus)
{
    open();
    frame();
    // Counts the pixels in part of the text's rows that differ from the dialog picture, entry 1.
    // That shows where the words stand without depending on letter shapes.
    auto columns = [&](int x0, int x1) {
        int lit = 0;
        for (int y = 250; y < 270; ++y)
            for (int x = x0; x < x1; ++x)
                lit += pixel(x, y) != 1;
        return lit;
    };
    EXPECT_GT(columns(180, 220), 0);   // "On" centred in 100..300
    EXPECT_EQ(columns(260, 300), 0);
    IFace_SendMessage(dialog, ID_TEXT, IFACE_CM_SETSTYLE, uintptr_t(intptr_t(-1)), 2);
    // The style shows only after another frame has redrawn the text.
    frame();
    EXPECT_EQ(columns(180, 220), 0);
    EXPECT_GT(columns(260, 300), 0);

    // The same state that made the button refuse the focus leaves the choice able to take it.
    gallery[1].icReserved->bIsVisible = 2;
    EXPECT_EQ(IFace_SendMessage(dialog, ID_CHOICE, IFACE_CM_TAKEFOCUS, 0, 0), 1u);
    EXPECT_EQ(focusId(), ID_CHOICE);
    gallery[1].icReserved->bIsVisible = 1;
}

TEST_F(DialogTest, AListOfHiddenItemsDrawsNoneAndKeepsItsSelectionAtZero)
{
    // Static, because TearDown closes the dialog after this body has returned, and the list must
    // not be left with pointers to a dead array.
    static const char* hidden[] = {"~a", "~b", nullptr};
    open();
    IFace_SendMessage(dialog, ID_LIST, IFACE_CM_SET, reinterpret_cast<uintptr_t>(hidden), 0);
    IFace_SendMessage(dialog, ID_LIST, IFACE_CM_TAKEFOCUS, 0, 0);
    // With no visible item to land on, the search for the next one has to give up and leave the
    // selection alone.
    frame(DOWN);
    frame();
    EXPECT_EQ(IFace_SendMessage(dialog, ID_LIST, IFACE_CM_GET, 0, 0), 0u);
    int lit = 0;
    for (int y = 100; y < 174; ++y)
        for (int x = 350; x < 550; ++x)
            lit += pixel(x, y) != 2;   // all black
    EXPECT_EQ(lit, 0);
}

TEST_F(DialogTest, MessagesToAnUnknownIdDoNothing)
{
    open();
    // An id that is not in the table answers 0, which a caller cannot tell from a real value of 0.
    EXPECT_EQ(IFace_SendMessage(dialog, 4242, IFACE_CM_GET, 0, 0), 0u);
    EXPECT_EQ(ifdialog_FindNeighbourControl(gallery, 4242, 4), -1);
    // A lone control finds itself.
    EXPECT_EQ(ifdialog_FindNeighbourControl(innerButtons, 1, 1), -1);   // not created: cannot focus
}

// ---------------------------------------------------------------- popups

TEST_F(DialogTest, PopupsNestAndTheLastCloseRestoresThePalette)
{
    // The popup palette is picked up when the interface starts, so the file has to be in place
    // before the shutdown and restart below.
    put("POP_PAL.PCX", content_test::readFile(dir + "dialog.pcx"));
    IFace_SysShutdown();
    uiServices() = phs;
    ASSERT_EQ(IFace_SysStartup(), 0);
    ASSERT_NE(IFace_state.popupPalette, 0);
    std::fill(world().screen.begin(), world().screen.end(), 3);   // white everywhere
    Palette before;
    Display_GetPaletteRange(&before, 0, 256);

    EXPECT_EQ(IFace_Popup(IFACE_POPUP_OPEN, 50, 0), 0);
    EXPECT_EQ(IFace_Popup(IFACE_POPUP_OPEN, 0, 0), 0);
    EXPECT_EQ(IFace_PopupCount(), 2);
    // Two popups are open, yet the input is paused only once; the pause ends with the last close.
    EXPECT_EQ(world().inputPauses, 1);
    // The captured white became the entry nearest to white among the halved
    // entries 1..49 of the popup palette; the highlight colours kept theirs.
    Palette popup;
    IFace_Popup(IFACE_POPUP_PALETTE, 1, reinterpret_cast<uintptr_t>(&popup));
    // Half of 255 is 127.5, rounded up to 128, or 0x80, in each colour part.
    EXPECT_EQ(popup.entries[3], 0x808080u);
    EXPECT_EQ(popup.entries[228], 0x00FFFFu);
    EXPECT_EQ(pixel(10, 10), 3);
    // Zeroed first, so the null bits after the first request mean that no background was handed
    // out for index 0.
    Bitmap background{};
    IFace_Popup(IFACE_POPUP_BACKGROUND, 0, reinterpret_cast<uintptr_t>(&background));
    EXPECT_EQ(background.bits, nullptr);
    IFace_Popup(IFACE_POPUP_BACKGROUND, 1, reinterpret_cast<uintptr_t>(&background));
    EXPECT_EQ(background.width, 640);

    EXPECT_EQ(IFace_Popup(IFACE_POPUP_CLOSE, 0, 0), 0);
    // Closing one of the two leaves the popup state active; only the second close puts back the
    // palette compared below.
    EXPECT_EQ(IFace_PopupActive(), 1);
    EXPECT_EQ(IFace_Popup(IFACE_POPUP_CLOSE, 0, 0), 0);
    EXPECT_EQ(IFace_PopupActive(), 0);
    EXPECT_EQ(world().inputPauses, 0);
    Palette after;
    Display_GetPaletteRange(&after, 0, 256);
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(IFace_Popup(IFACE_POPUP_CLOSE, 0, 0), 0);   // extra closes do nothing
    // Redrawing with no popup open is an error and answers 1, unlike an extra close, which answers
    // 0.
    EXPECT_EQ(IFace_Popup(IFACE_POPUP_REDRAW, 0, 0), 1);

    for (int i = 0; i < 3; ++i)
        IFace_Popup(IFACE_POPUP_OPEN, 0, 0);
    // One forced close removes all three popups.
    EXPECT_EQ(IFace_Popup(IFACE_POPUP_FORCECLOSE, 1, 0), 0);
    EXPECT_EQ(IFace_PopupCount(), 0);
    EXPECT_EQ(IFace_PopupActive(), 0);
    EXPECT_EQ(IFace_Popup(99, 0, 0), 1);
    EXPECT_EQ(IFace_FreePicture(nullptr), 1);
    IFACE_PICTURE* picture = IFace_LoadPicture("dialog.pcx");
    ASSERT_NE(picture, nullptr);
    // Wraps the test screen's own memory, so pixel() sees what the picture draws, down to the last
    // corner.
    Bitmap screen{world().screen.data(), 640, 480, 1};
    IFace_DrawPicture(&screen, nullptr, picture);
    EXPECT_EQ(pixel(639, 479), 1);
    EXPECT_EQ(IFace_FreePicture(picture), 0);
    EXPECT_EQ(IFace_LoadPicture("none.pcx"), nullptr);
}

}  // namespace
