// The joystick driver's configuration dialog: a 100 ms timer watches the
// joystick and types the name of a source that became active into the
// focused field.
#include "drivers/common/DrvLib.h"
#include "drivers/input/InputDlg.h"
#include "drivers/input/Joy.h"
#include "platform/OsDialog.h"
#include "platform/OsKeyboard.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr uintptr_t JOY_TIMER = 1;
constexpr uint32_t SCAN_DELETE = 0x53;

// Shared by the dialog procedure and the message loop. The rows must be filled before the dialog
// is created, as its first message already uses them.
struct JoyDialogState {
    std::vector<InputDlgRow> rows;
    InputDlgConflicts marks;
};
JoyDialogState joyState;

std::vector<InputDlgRow> joydlg_Rows()
{
    std::vector<InputDlgRow> rows;
    // Row i belongs to binding i, which ties the ids of the group boxes and labels to this order.
    // Only the displayed label is shortened; the setting keeps the name "Strafe Mode".
    for (const JoyBinding& b : Joy_bindings)
        rows.push_back({strcmp(b.action, "Strafe Mode") == 0 ? "Strafe" : b.action, b.page, {b.field, 0}});
    return rows;
}

void joydlg_Mark(OsDialog dialog)
{
    InputDlg_MarkConflicts(dialog, joyState.rows.data(), JOY_BINDING_COUNT, joyState.marks);
}

// The fields that take axis names: the ten movement and look actions.
bool joydlg_TakesAxes(int32_t field)
{
    static const char* const actions[] = {"Forward", "Back", "Turn Left", "Turn Right", "Strafe Left",
                                          "Strafe Right", "Look Up", "Look Down", "Look Left", "Look Right"};
    // A field that belongs to no binding yields false, so an axis name is not typed there.
    for (const JoyBinding& b : Joy_bindings)
        if (b.field == field)
            for (const char* a : actions)
                if (strcmp(a, b.action) == 0)
                    return true;
    return false;
}

// Changes the fields only. Nothing is stored until joydlg_Accept, so Defaults followed by Cancel
// leaves the settings as they were.
void joydlg_Fill(OsDialog dialog, bool defaults)
{
    for (const JoyBinding& b : Joy_bindings) {
        char buffer[JOY_FIELD_SIZE];
        snprintf(buffer, sizeof buffer, "%s", b.defaultSource);
        if (!defaults)
            sharedAppServices.getKey(APP_KEY_USER, JOY_SECTION, b.action, buffer, sizeof buffer);
        OsDialog_SetItemText(dialog, b.field, buffer);
    }
}

void joydlg_Accept(OsDialog dialog)
{
    for (const JoyBinding& b : Joy_bindings) {
        // One more than the field size, to leave room for the terminator after 50 characters.
        char buffer[JOY_FIELD_SIZE + 1];
        OsDialog_GetItemText(dialog, b.field, buffer, sizeof buffer);
        sharedAppServices.setKey(APP_KEY_USER, JOY_SECTION, b.action, buffer);
    }
    Joy_settings.active = OsDialog_GetCheck(dialog, JOY_ID_ACTIVE) != 0;
    Joy_settings.digital = OsDialog_GetCheck(dialog, JOY_ID_GAMEPAD) != 0;
    sharedAppServices.setKey(APP_KEY_USER, JOY_SECTION, "Active", Joy_settings.active ? "Y" : "N");
    sharedAppServices.setKey(APP_KEY_USER, JOY_SECTION, "Digital Mode", Joy_settings.digital ? "Y" : "N");
    // Resolves the source indexes from the stored names, so it has to follow the writes above;
    // until then the driver would go on using the old bindings.
    Joy_LoadBindings();
}

intptr_t joydlg_Proc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG:
        // Without this call, a button held while the dialog opens would be typed into a field by
        // the first timer tick.
        Joy_GetNewSource();   // sources held now count as seen
        // The dialog's user value holds the font that DrvLib_FitDialog returns, until
        // OS_MSG_DESTROY hands it back. Here lParam is the parent window that Joy_Configure passed
        // to OsDialog_Create.
        OsDialog_SetUser(dialog, reinterpret_cast<intptr_t>(DrvLib_FitDialog(dialog, reinterpret_cast<OsWindow>(lParam))));
        OsDialog_SetTimer(dialog, JOY_TIMER, 100);
        InputDlg_ShowPage(dialog, joyState.rows.data(), JOY_BINDING_COUNT, 1);
        OsDialog_SetCheck(dialog, JOY_ID_ACTIVE, Joy_settings.active);
        OsDialog_SetCheck(dialog, JOY_ID_GAMEPAD, Joy_settings.digital);
        joydlg_Fill(dialog, false);
        // The comparison reads the texts of the controls, so it must come after the fill.
        joydlg_Mark(dialog);
        return 1;
    case OS_MSG_COMMAND:
        switch (static_cast<int32_t>(wParam & 0xFFFF)) {
        case INPUTDLG_PAGE_FIRST_ID:
        case INPUTDLG_PAGE_FIRST_ID + 1:
        case INPUTDLG_PAGE_FIRST_ID + 2:
            InputDlg_ShowPage(dialog, joyState.rows.data(), JOY_BINDING_COUNT,
                              static_cast<int32_t>(wParam & 0xFFFF) - INPUTDLG_PAGE_FIRST_ID + 1);
            return 1;
        case JOY_ID_DEFAULTS:
            joydlg_Fill(dialog, true);
            joydlg_Mark(dialog);
            return 1;
        case JOY_ID_ACCEPT:
            joydlg_Accept(dialog);
            // Accept and Cancel both leave through OS_MSG_CLOSE, so the dialog is destroyed in one
            // place.
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case JOY_ID_CANCEL:
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case JOY_ID_CALIBRATE:
            // There is no system control panel to start here; the device is
            // looked for again, so a pad plugged in meanwhile is found.
            Joy_QueryDevice();
            return 1;
        default:
            return 0;
        }
    case OS_MSG_TIMER: {
        if (wParam != JOY_TIMER)
            return 0;
        // Polled before the focus is checked, so a source pressed while no field has the focus is
        // used up and does not appear in a field focused later, unless it is pressed again.
        const char* name = Joy_GetNewSource();
        int32_t id = 0;
        if (!name || OsDialog_GetFocusDialog(&id) != dialog || OsDialog_GetItemKind(dialog, id) != OS_CTL_EDIT)
            return 1;
        // Buttons and hat directions may go into any of the edit fields, axis ends only where
        // joydlg_TakesAxes allows. Moving the X axis while "Fire" has the focus changes nothing.
        if (strncmp(name, "POV", 3) == 0 || strncmp(name, "But", 3) == 0 || joydlg_TakesAxes(id)) {
            OsDialog_SetItemText(dialog, id, name);
            joydlg_Mark(dialog);
        }
        return 1;
    }
    case OS_MSG_CTLCOLOR:
        return InputDlg_Colour(joyState.marks, static_cast<int32_t>(wParam), reinterpret_cast<OsDialogColours*>(lParam));
    case OS_MSG_CLOSE:
        OsDialog_Destroy(dialog);
        return 1;
    case OS_MSG_DESTROY:
        OsDialog_KillTimer(dialog, JOY_TIMER);
        // Setting the user value to 0 returns the stored font for deletion and leaves no pointer
        // to it behind.
        DrvLib_DeleteFont(reinterpret_cast<DialogFont*>(OsDialog_SetUser(dialog, 0)));
        return 1;
    default:
        return 0;
    }
}

const OsDialogTemplate* joydlg_Template()
{
    // Static because the template points into the items and is returned to the caller. They are
    // built on the first call only; adding items after tmpl is filled could move the storage and
    // leave its pointer stale.
    static std::vector<OsDialogItem> items;
    static OsDialogTemplate tmpl;
    if (items.empty()) {
        InputDlg_AddPageItems(items);
        // This list is local, but the labels it points to are string literals and outlive it.
        std::vector<InputDlgRow> rows = joydlg_Rows();
        InputDlg_AddRowItems(items, rows.data(), JOY_BINDING_COUNT);
        items.push_back({OS_CTL_CHECKBOX, JOY_ID_ACTIVE, "Active", 10, 312, 90, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_CHECKBOX, JOY_ID_GAMEPAD, "Gamepad", 110, 312, 100, 18, OS_CS_AUTO});
        items.push_back({OS_CTL_BUTTON, JOY_ID_CALIBRATE, "Calibrate", 10, 340, 90, 24, 0});
        items.push_back({OS_CTL_BUTTON, JOY_ID_DEFAULTS, "Defaults", 110, 340, 90, 24, 0});
        items.push_back({OS_CTL_BUTTON, JOY_ID_ACCEPT, "Accept", 296, 340, 90, 24, OS_CS_DEFAULT});
        items.push_back({OS_CTL_BUTTON, JOY_ID_CANCEL, "Cancel", 400, 340, 90, 24, 0});
        tmpl = {"CONFIG", "Joystick", INPUTDLG_WIDTH, INPUTDLG_HEIGHT, 0, items.data(),
                static_cast<int32_t>(items.size())};
    }
    return &tmpl;
}

}  // namespace

// Blocks until the dialog has ended, running its own message loop while the host is paused.
// Control goes from the loop to joydlg_Proc, and the state is cleared only after the loop, since
// painting still reads the marks.
void Joy_Configure(OsWindow parent)
{
    sharedAppServices.pauseSystem();
    // Looks for the device again, so the capture works with a joystick connected since the last
    // query.
    Joy_QueryDevice();
    joyState = JoyDialogState{};
    joyState.rows = joydlg_Rows();
    OsDialog dialog = OsDialog_Create(joydlg_Template(), parent, joydlg_Proc, reinterpret_cast<intptr_t>(parent));
    OsMessage m;
    while (OsDialog_NextMessage(dialog, &m)) {
        // Delete empties the focused field.
        if (m.message == OS_MSG_KEYDOWN && OsKeyboard_ScanCode(m.lParam) == SCAN_DELETE) {
            int32_t id = 0;
            OsDialog focus = OsDialog_GetFocusDialog(&id);
            if (focus && OsDialog_GetItemKind(focus, id) == OS_CTL_EDIT) {
                OsDialog_SetItemText(focus, id, "");
                joydlg_Mark(dialog);
                continue;
            }
        }
        OsDialog_Deliver(dialog, &m);
    }
    joyState = JoyDialogState{};
    sharedAppServices.resumeSystem();
}
