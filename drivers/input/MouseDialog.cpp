// The mouse driver's configuration dialog: an outer dialog with a scroll
// bar that shows the inner dialog of button lines and axis choices through
// a frame.
#include "drivers/common/DrvLib.h"
#include "drivers/input/InputDlg.h"
#include "drivers/input/Mouse.h"
#include "platform/OsDialog.h"
#include "platform/OsMouse.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// One line of the inner dialog: its label, the row(s) it sets and its L, M, R buttons.
struct MouseLine {
    // The text shown on the line; the row names differ from it, so "Fire 1" sets the row called
    // "Shoot".
    const char* label;
    // Row names as Mouse_FindRow knows them. The second is null except for Strafe Mode, which
    // writes both strafe rows but is displayed from the first alone.
    const char* rows[2];
    // Control ids in column order L, M, R, the same order as COLUMN_SELECTION and COLUMN_X.
    int32_t ids[3];
};
const MouseLine mouseLines[] = {
    {"Crouch / Swim Down", {"Crouch / Dive", nullptr}, {1049, 1071, 1093}},
    {"Speed", {"Fast", nullptr}, {1050, 1072, 1094}},
    {"Slow", {"Slow", nullptr}, {1060, 1082, 1104}},
    {"Jump / Swim Up", {"Jump / Swim", nullptr}, {1048, 1070, 1092}},
    {"Fire 1", {"Shoot", nullptr}, {1057, 1079, 1101}},
    {"Fire 2", {"Shoot (Other)", nullptr}, {1058, 1080, 1102}},
    {"Reload", {"Reload", nullptr}, {1059, 1081, 1103}},
    {"Nudge", {"Nudge", nullptr}, {1052, 1074, 1096}},
    {"Lamp", {"Lamp", nullptr}, {1117, 1120, 1123}},
    {"HUD", {"HUD", nullptr}, {1118, 1121, 1124}},
    {"Map", {"Map", nullptr}, {1119, 1122, 1125}},
    {"Walk Forward", {"Walk Forward", nullptr}, {1133, 1134, 1135}},
    {"Walk Backward", {"Walk Backward", nullptr}, {1138, 1139, 1140}},
    {"Strafe Mode", {"Strafe Left", "Strafe Right"}, {1013, 1014, 1143}},
};
constexpr int32_t LINE_COUNT = static_cast<int32_t>(std::size(mouseLines));
// Indexed by column, not by bit: the middle column is 4 and the right one 2, so a column number
// can't be shifted into a selection.
constexpr uint32_t COLUMN_SELECTION[3] = {MOUSE_SEL_LEFT, MOUSE_SEL_MIDDLE, MOUSE_SEL_RIGHT};

// Base layout: the outer dialog and the inner one, whose width is the frame's inside.
constexpr int32_t FRAME_X = 10, FRAME_Y = 50, FRAME_W = 462, FRAME_H = 280;
// The frame loses one unit of border on each side, so 462 leaves 460 for the inner dialog.
constexpr int32_t INNER_W = FRAME_W - 2, LINE_H = 24, COLUMN_X[3] = {250, 310, 370};

// State shared by both dialog procedures. There is one instance, so only one configuration dialog
// can be open at a time; Mouse_Configure resets it before and after each run.
struct MouseDialogState {
    OsDialog inner = nullptr;
    // Indexed by column, -1 when no line has the button. It has to follow the check marks, because
    // a click decides between setting and clearing from this array.
    int32_t holder[3] = {-1, -1, -1};   // the line holding each mouse button
    int32_t position = 0;
    // Set while the controls are being moved, so a scroll message arriving during the move doesn't
    // shift them again.
    bool scrolling = false;
    int32_t viewport[4] = {};
    int32_t innerHeight = 0;
};
MouseDialogState mouseState;

const OsDialogTemplate* mousedlg_InnerTemplate();

MouseBinding* mousedlg_Row(const char* name)
{
    int32_t i = Mouse_FindRow(name);
    return i < 0 ? nullptr : &Mouse_rows[i];
}

// Finds the button line and column that own a control id. Returns -1 for any other control and
// then leaves *column as it was.
int32_t mousedlg_Line(int32_t id, int32_t* column)
{
    for (int32_t i = 0; i < LINE_COUNT; ++i)
        for (int32_t c = 0; c < 3; ++c)
            if (mouseLines[i].ids[c] == id) {
                *column = c;
                return i;
            }
    return -1;
}

// Shows the rows' selections on the lines and the axis choices.
void mousedlg_ShowRows(OsDialog inner)
{
    // The loop below only records holders it finds, so old ones must be dropped first;
    // mousedlg_Defaults calls this on a dialog already in use.
    std::fill(std::begin(mouseState.holder), std::end(mouseState.holder), -1);
    for (int32_t i = 0; i < LINE_COUNT; ++i) {
        MouseBinding* row = mousedlg_Row(mouseLines[i].rows[0]);
        for (int32_t c = 0; c < 3; ++c) {
            // MOUSE_SEL_NONE has every bit set and would pass the mask test in all three columns,
            // so it is excluded by name. A selection of 2 gives 2 & 1 = 0, 2 & 4 = 0 and 2 & 2 =
            // 2, which checks only the R column.
            bool set = row && row->selection != MOUSE_SEL_NONE && (row->selection & COLUMN_SELECTION[c]);
            OsDialog_SetCheck(inner, mouseLines[i].ids[c], set);
            if (set)
                mouseState.holder[c] = i;
        }
    }
    MouseBinding* forward = mousedlg_Row("Forward Motion");
    MouseBinding* turning = mousedlg_Row("Turning");
    MouseBinding* strafing = mousedlg_Row("Strafing");
    MouseBinding* look = mousedlg_Row("Free Look");
    // An axis function counts as chosen only when its row needs no button. A row that waits for
    // the strafe or free look bit is shown as not chosen, and "Do nothing" stands for neither row
    // being always active.
    bool forwardAlways = forward->selection == MOUSE_SEL_ALWAYS, lookAlways = look->selection == MOUSE_SEL_ALWAYS;
    bool turnAlways = turning->selection == MOUSE_SEL_ALWAYS, strafeAlways = strafing->selection == MOUSE_SEL_ALWAYS;
    OsDialog_SetCheck(inner, MOUSE_ID_Y_MOVE, forwardAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_Y_LOOK, lookAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_Y_NOTHING, !forwardAlways && !lookAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_X_TURN, turnAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_X_STRAFE, strafeAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_X_NOTHING, !turnAlways && !strafeAlways);
    OsDialog_SetCheck(inner, MOUSE_ID_FLIP, Mouse_state.flip);
}

// Copies the controls into the rows and the flip setting, in memory only. The outer dialog saves
// them afterwards, and Mouse_Configure recounts the priorities.
void mousedlg_Take(OsDialog inner)
{
    for (const MouseLine& line : mouseLines) {
        // A line with no button checked leaves its rows bound to nothing.
        uint32_t selection = MOUSE_SEL_NONE;
        // A line yields a single button: each checked column overwrites the one before it, so the
        // rightmost wins.
        for (int32_t c = 0; c < 3; ++c)
            if (OsDialog_GetCheck(inner, line.ids[c]))
                selection = COLUMN_SELECTION[c];
        for (const char* name : line.rows)
            if (MouseBinding* row = name ? mousedlg_Row(name) : nullptr)
                row->selection = selection;
    }
    int32_t x = OsDialog_GetPos(inner, MOUSE_ID_X_SENSITIVITY), y = OsDialog_GetPos(inner, MOUSE_ID_Y_SENSITIVITY);
    MouseBinding* forward = mousedlg_Row("Forward Motion");
    MouseBinding* turning = mousedlg_Row("Turning");
    MouseBinding* strafing = mousedlg_Row("Strafing");
    MouseBinding* look = mousedlg_Row("Free Look");
    // Each slider serves two rows, since both functions of an axis are driven by the same
    // movement.
    forward->sensitivity = look->sensitivity = y;
    turning->sensitivity = strafing->sensitivity = x;
    // When not chosen, forward motion and turning are switched off completely, while strafing and
    // free look fall back to their mode bits and still work when that mode is held. "Do nothing"
    // needs no reading of its own, as it is simply neither choice being checked.
    forward->selection = OsDialog_GetCheck(inner, MOUSE_ID_Y_MOVE) ? MOUSE_SEL_ALWAYS : MOUSE_SEL_NONE;
    turning->selection = OsDialog_GetCheck(inner, MOUSE_ID_X_TURN) ? MOUSE_SEL_ALWAYS : MOUSE_SEL_NONE;
    strafing->selection = OsDialog_GetCheck(inner, MOUSE_ID_X_STRAFE) ? MOUSE_SEL_ALWAYS : MOUSE_SEL_STRAFE;
    look->selection = OsDialog_GetCheck(inner, MOUSE_ID_Y_LOOK) ? MOUSE_SEL_ALWAYS : MOUSE_SEL_FREELOOK;
    Mouse_state.flip = OsDialog_GetCheck(inner, MOUSE_ID_FLIP) != 0;
}

// Selections and flip are written straight to the rows, then shown from there. The sliders only
// move to 8; the rows get that sensitivity when Accept runs mousedlg_Take.
void mousedlg_Defaults(OsDialog inner)
{
    for (MouseBinding& row : Mouse_rows)
        row.selection = row.defaultSelection;
    Mouse_state.flip = false;
    mousedlg_ShowRows(inner);
    for (int32_t id : {MOUSE_ID_X_SENSITIVITY, MOUSE_ID_Y_SENSITIVITY}) {
        OsDialog_SetRange(inner, id, MOUSE_SENSITIVITY_MIN, MOUSE_SENSITIVITY_MAX);
        OsDialog_SetPos(inner, id, 8);
    }
}

intptr_t mousedlg_InnerProc(OsDialog inner, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG: {
        // The middle column is only hidden here, not cleared, so mousedlg_Take still reads it. The
        // outer procedure hides the matching M heading.
        if (OsMouse_ButtonCount() < 3)
            for (const MouseLine& line : mouseLines)
                OsDialog_Show(inner, line.ids[1], 0);
        // Points to a local array of the outer procedure, so it must be used during this message
        // and not kept.
        const int32_t* viewport = reinterpret_cast<const int32_t*>(lParam);
        int32_t viewW = viewport[2] - viewport[0];
        int32_t baseW = 0, baseH = 0;
        OsDialog_GetClientSize(inner, &baseW, &baseH);
        // Scales the dialog to the frame's width and keeps its proportions: a 460 by 596 layout in
        // a view 690 wide becomes 690 by 894. The product is formed in 64 bits to avoid overflow,
        // and the test guards the division. The font that comes back stays in the user slot until
        // OS_MSG_DESTROY.
        if (baseW > 0)
            OsDialog_SetUser(inner, reinterpret_cast<intptr_t>(
                                        DrvLib_FitDialogTo(inner, viewW, static_cast<int32_t>(int64_t{baseH} * viewW / baseW))));
        mousedlg_ShowRows(inner);
        OsDialog_SetRange(inner, MOUSE_ID_X_SENSITIVITY, MOUSE_SENSITIVITY_MIN, MOUSE_SENSITIVITY_MAX);
        OsDialog_SetRange(inner, MOUSE_ID_Y_SENSITIVITY, MOUSE_SENSITIVITY_MIN, MOUSE_SENSITIVITY_MAX);
        // One row of each pair supplies the slider position; on Accept both rows of the pair
        // receive it.
        OsDialog_SetPos(inner, MOUSE_ID_X_SENSITIVITY, mousedlg_Row("Turning")->sensitivity);
        OsDialog_SetPos(inner, MOUSE_ID_Y_SENSITIVITY, mousedlg_Row("Forward Motion")->sensitivity);
        // Places the dialog just inside the frame's border, matching the one-pixel inset of the
        // viewport.
        OsDialog_SetOrigin(inner, 1, 1);
        return 1;
    }
    case OS_MSG_COMMAND: {
        // The low half of wParam is the control id, the high half the notification code.
        int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
        if ((wParam >> 16) != OS_BN_CLICKED)
            return 0;
        // This comes from the outer dialog, not from a button in here. It is sent with a zero high
        // half, so it gets past the test above only as long as OS_BN_CLICKED is zero.
        if (id == MOUSE_ID_ACCEPT) {
            mousedlg_Take(inner);
            return 1;
        }
        int32_t column = 0;
        // Axis choices and the flip box end here unhandled, because their OS_CS_AUTO style lets
        // the controls check themselves. The line buttons lack that style and are managed below.
        int32_t line = mousedlg_Line(id, &column);
        if (line < 0)
            return 0;
        // Each line holds at most one mouse button, each button belongs to at most one line.
        for (int32_t c = 0; c < 3; ++c)
            if (c != column) {
                OsDialog_SetCheck(inner, mouseLines[line].ids[c], 0);
                if (mouseState.holder[c] == line)
                    mouseState.holder[c] = -1;
            }
        for (int32_t other = 0; other < LINE_COUNT; ++other)
            if (other != line)
                OsDialog_SetCheck(inner, mouseLines[other].ids[column], 0);
        if (mouseState.holder[column] == line) {
            OsDialog_SetCheck(inner, id, 0);
            mouseState.holder[column] = -1;
        } else {
            OsDialog_SetCheck(inner, id, 1);
            mouseState.holder[column] = line;
        }
        return 1;
    }
    case OS_MSG_DESTROY:
        // Swapping in 0 fetches the stored font and empties the slot in one step, so the font is
        // deleted once.
        DrvLib_DeleteFont(reinterpret_cast<DialogFont*>(OsDialog_SetUser(inner, 0)));
        return 1;
    default:
        return 0;
    }
}

// Works out the new scroll position, then shifts the inner dialog's controls by the difference;
// the inner window itself stays in place.
void mousedlg_Scroll(OsDialog dialog, uintptr_t wParam)
{
    int32_t minimum = 0, maximum = 0;
    OsDialog_GetRange(dialog, MOUSE_ID_SCROLL, &minimum, &maximum);
    int32_t old = OsDialog_GetPos(dialog, MOUSE_ID_SCROLL);
    int32_t position = old;
    switch (static_cast<uint32_t>(wParam & 0xFFFF)) {
    case OS_SB_LINEUP: position -= 60; break;
    case OS_SB_LINEDOWN: position += 60; break;
    case OS_SB_PAGEUP: position -= 300; break;
    case OS_SB_PAGEDOWN: position += 300; break;
    case OS_SB_THUMBTRACK:
    // The thumb position travels in the high half of wParam as a signed 16-bit value.
    case OS_SB_THUMBPOSITION: position = static_cast<int16_t>(wParam >> 16); break;
    case OS_SB_TOP: position = minimum; break;
    case OS_SB_BOTTOM: position = maximum; break;
    default: return;
    }
    // Line and page steps may overshoot. With a range of 0 to 318, a page down from 300 asks for
    // 600 and stops at 318, so the controls move by 18.
    position = std::clamp(position, minimum, maximum);
    OsDialog_SetPos(dialog, MOUSE_ID_SCROLL, position);
    if (mouseState.scrolling)
        return;
    mouseState.scrolling = true;
    // Scrolling down raises the position, so the offset is negative and the controls move up: from
    // 0 to 60 they shift by -60.
    DrvLib_MoveDialogControls(mouseState.inner, 0, old - position);
    OsDialog_Redraw(dialog);
    mouseState.position = position;
    mouseState.scrolling = false;
}

// Builds the scrolled inner dialog inside the frame and passes Accept, Defaults and scrolling on
// to it. Both Accept and Cancel end through OS_MSG_CLOSE, which destroys the dialog, and
// OS_MSG_DESTROY then frees its font.
intptr_t mousedlg_OuterProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG: {
        if (OsMouse_ButtonCount() < 3)
            OsDialog_Show(dialog, MOUSE_ID_HEADING_M, 0);
        // Fitting comes before the frame is measured, because the viewport must be taken from the
        // final size.
        OsDialog_SetUser(dialog, reinterpret_cast<intptr_t>(DrvLib_FitDialog(dialog, reinterpret_cast<OsWindow>(lParam))));
        int32_t frame[4];
        OsDialog_GetItemRect(dialog, MOUSE_ID_FRAME, frame);
        int32_t viewport[4] = {frame[0] + 1, frame[1] + 1, frame[2] - 1, frame[3] - 1};
        std::copy_n(viewport, 4, mouseState.viewport);
        // The child fits itself to the viewport width while it is being created, so its height can
        // only be read after this call.
        mouseState.inner = OsDialog_CreateChild(dialog, MOUSE_ID_FRAME, mousedlg_InnerTemplate(), mousedlg_InnerProc,
                                                reinterpret_cast<intptr_t>(viewport));
        int32_t innerW = 0;
        OsDialog_GetClientSize(mouseState.inner, &innerW, &mouseState.innerHeight);
        // The range is the part of the inner dialog that doesn't fit: at base size 596 - 278 =
        // 318. It is 0 when everything fits.
        OsDialog_SetRange(dialog, MOUSE_ID_SCROLL, 0,
                          std::max(0, mouseState.innerHeight - (viewport[3] - viewport[1])));
        OsDialog_SetPos(dialog, MOUSE_ID_SCROLL, 0);
        return 1;
    }
    case OS_MSG_COMMAND:
        switch (static_cast<int32_t>(wParam & 0xFFFF)) {
        case MOUSE_ID_ACCEPT:
            // The inner dialog must copy its controls into the rows before they are saved, or the
            // old bindings would be written.
            OsDialog_SendMessage(mouseState.inner, OS_MSG_COMMAND, MOUSE_ID_ACCEPT, 0);
            Mouse_SaveBindings();
            // The close is posted, so the dialog is not destroyed while its own button click is
            // still being handled.
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case MOUSE_ID_CANCEL:
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case MOUSE_ID_DEFAULTS:
            mousedlg_Defaults(mouseState.inner);
            return 1;
        default:
            return 0;
        }
    case OS_MSG_VSCROLL:
    case OS_MSG_HSCROLL:
        // lParam carries the id of the scroll bar; messages from another bar are swallowed without
        // effect.
        if (lParam == MOUSE_ID_SCROLL)
            mousedlg_Scroll(dialog, wParam);
        return 1;
    case OS_MSG_CLOSE:
        OsDialog_Destroy(dialog);
        return 1;
    case OS_MSG_DESTROY:
        DrvLib_DeleteFont(reinterpret_cast<DialogFont*>(OsDialog_SetUser(dialog, 0)));
        return 1;
    default:
        return 0;
    }
}

const OsDialogTemplate* mousedlg_OuterTemplate()
{
    // Static because the template keeps a pointer into this vector. The items are built on the
    // first call and reused afterwards.
    static std::vector<OsDialogItem> items;
    static OsDialogTemplate tmpl;
    if (items.empty()) {
        items.push_back({OS_CTL_STATIC, -1, "Mouse Configuration", 0, 6, INPUTDLG_WIDTH, 16, OS_CS_CENTER});
        items.push_back({OS_CTL_STATIC, -1, "Action", FRAME_X + 12, 30, 120, 16, 0});
        // Headings sit outside the frame, so they add its origin and border to the column: 10 + 1
        // + 250 = 261 lines up with the L buttons at 250 inside.
        items.push_back({OS_CTL_STATIC, -1, "L", FRAME_X + 1 + COLUMN_X[0], 30, 20, 16, 0});
        // Unlike the other headings this one has an id, so that it can be hidden when the mouse
        // has fewer than three buttons.
        items.push_back({OS_CTL_STATIC, MOUSE_ID_HEADING_M, "M", FRAME_X + 1 + COLUMN_X[1], 30, 20, 16, 0});
        items.push_back({OS_CTL_STATIC, -1, "R", FRAME_X + 1 + COLUMN_X[2], 30, 20, 16, 0});
        items.push_back({OS_CTL_FRAME, MOUSE_ID_FRAME, nullptr, FRAME_X, FRAME_Y, FRAME_W, FRAME_H, 0});
        items.push_back({OS_CTL_SCROLLBAR, MOUSE_ID_SCROLL, nullptr, FRAME_X + FRAME_W + 2, FRAME_Y, 18, FRAME_H,
                         OS_CS_VERTICAL});
        items.push_back({OS_CTL_BUTTON, MOUSE_ID_DEFAULTS, "Defaults", 10, 340, 90, 24, 0});
        items.push_back({OS_CTL_BUTTON, MOUSE_ID_ACCEPT, "Accept", 296, 340, 90, 24, OS_CS_DEFAULT});
        items.push_back({OS_CTL_BUTTON, MOUSE_ID_CANCEL, "Cancel", 400, 340, 90, 24, 0});
        // Taken only after the last push_back, since a growing vector may move its items and leave
        // data() pointing at freed memory.
        tmpl = {"CONFIG", "Mouse", INPUTDLG_WIDTH, INPUTDLG_HEIGHT, 0, items.data(), static_cast<int32_t>(items.size())};
    }
    return &tmpl;
}

const OsDialogTemplate* mousedlg_InnerTemplate()
{
    static std::vector<OsDialogItem> items;
    static OsDialogTemplate tmpl;
    if (items.empty()) {
        int32_t y = 6;
        for (const MouseLine& line : mouseLines) {
            items.push_back({OS_CTL_STATIC, -1, line.label, 12, y, 220, 16, 0});
            for (int32_t c = 0; c < 3; ++c)
                items.push_back({OS_CTL_RADIO, line.ids[c], nullptr, COLUMN_X[c], y, 20, 16, c == 0 ? static_cast<uint32_t>(OS_CS_GROUP) : 0u});
            y += LINE_H;
        }
        y += 6;
        items.push_back({OS_CTL_GROUPBOX, -1, "Primary X-Axis Function", 8, y, INNER_W - 16, 104, 0});
        // OS_CS_GROUP separates these three from the button lines above; the Y axis choices open
        // another group, so each axis has its own selection.
        items.push_back({OS_CTL_RADIO, MOUSE_ID_X_TURN, "Turn Left / Right", 18, y + 18, 140, 18, OS_CS_AUTO | OS_CS_GROUP});
        items.push_back({OS_CTL_RADIO, MOUSE_ID_X_STRAFE, "Strafe Left / Right", 160, y + 18, 150, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_RADIO, MOUSE_ID_X_NOTHING, "Do nothing", 320, y + 18, 120, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_GROUPBOX, 1205, "X Sensitivity: ", 18, y + 42, INNER_W - 36, 54, 0});
        items.push_back({OS_CTL_STATIC, -1, "Low", 28, y + 64, 30, 16, 0});
        items.push_back({OS_CTL_TRACKBAR, MOUSE_ID_X_SENSITIVITY, nullptr, 64, y + 58, 320, 28, 0});
        items.push_back({OS_CTL_STATIC, -1, "High", 392, y + 64, 40, 16, 0});
        // The box is 104 high and 8 are left as a gap; the Y box below does the same with 128 and
        // 136.
        y += 112;
        items.push_back({OS_CTL_GROUPBOX, -1, "Primary Y-Axis Function", 8, y, INNER_W - 16, 128, 0});
        items.push_back({OS_CTL_RADIO, MOUSE_ID_Y_MOVE, "Move Forward / Back", 18, y + 18, 160, 18, OS_CS_AUTO | OS_CS_GROUP});
        items.push_back({OS_CTL_RADIO, MOUSE_ID_Y_LOOK, "Look Up / Down", 190, y + 18, 130, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_RADIO, MOUSE_ID_Y_NOTHING, "Do nothing", 330, y + 18, 110, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_CHECKBOX, MOUSE_ID_FLIP, "Flip Y axis", 18, y + 42, 140, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_GROUPBOX, 1207, "Y Sensitivity: ", 18, y + 66, INNER_W - 36, 54, 0});
        items.push_back({OS_CTL_STATIC, -1, "Low", 28, y + 88, 30, 16, 0});
        items.push_back({OS_CTL_TRACKBAR, MOUSE_ID_Y_SENSITIVITY, nullptr, 64, y + 82, 320, 28, 0});
        items.push_back({OS_CTL_STATIC, -1, "High", 392, y + 88, 40, 16, 0});
        y += 136;
        // The running y becomes the dialog's height: 6 + 14 * 24 + 6 + 112 + 136 = 596. Adding a
        // line to mouseLines therefore lengthens the dialog and its scroll range by itself.
        tmpl = {"INNER_CONFIG", nullptr, INNER_W, y, 0, items.data(), static_cast<int32_t>(items.size())};
    }
    return &tmpl;
}

}  // namespace

// Runs the dialog between pausing and resuming the host's system; does nothing until the driver is
// initialised.
void Mouse_Configure(OsWindow parent)
{
    if (!Mouse_state.initialised)
        return;
    sharedAppServices.pauseSystem();
    mouseState = MouseDialogState{};
    OsDialog dialog = OsDialog_Create(mousedlg_OuterTemplate(), parent, mousedlg_OuterProc,
                                      reinterpret_cast<intptr_t>(parent));
    // The lines after this clear the shared state and resume the system, so the call must not
    // return before the dialog has closed.
    OsDialog_RunModeless(dialog);
    mouseState = MouseDialogState{};
    sharedAppServices.resumeSystem();
    // Priorities are derived from the selections and go stale when those change. This runs however
    // the dialog was closed, because Defaults changes rows without Accept.
    Mouse_CountBindingBits();
}
