// The keyboard driver's configuration dialog and its own message loop, in
// which new keys are captured before the dialog sees them.
#include "drivers/common/DrvLib.h"
#include "drivers/input/InputDlg.h"
#include "drivers/input/KeyCfg.h"
#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMessageBox.h"

#include <iterator>
#include <vector>

namespace {

// The rows shown, with the action each edits.
struct KeyRow {
    InputDlgRow row;
    const char* action;
};

// The action text must equal a name in KeyCfg_actions exactly, or the search gives -1 and the row
// shows empty fields and stores nothing. Actions without a row here, such as "Kick" or "Very
// Fast", are left untouched by Accept.
const KeyRow keyRows[] = {
    {{"Forward", 1, {1171, 1173}}, "Move Forward"},
    {{"Back", 1, {1219, 1221}}, "Move Backward"},
    {{"Turn Left", 1, {1223, 1225}}, "Left"},
    {{"Turn Right", 1, {1227, 1229}}, "Right"},
    {{"Strafe Left", 1, {1231, 1233}}, "Strafe Left"},
    {{"Strafe Right", 1, {1235, 1237}}, "Strafe Right"},
    {{"Jump/Swim Up", 1, {1239, 1241}}, "Jump"},
    {{"Crouch/Swim Down", 1, {1243, 1245}}, "Crouch"},
    {{"Look Up", 1, {1247, 1249}}, "Look Up"},
    {{"Look Down", 1, {1251, 1253}}, "Look Down"},
    {{"Look Left", 1, {1255, 1257}}, "Look Left"},
    {{"Look Right", 1, {1259, 1261}}, "Look Right"},
    {{"Look Forward", 1, {1263, 1265}}, "Look Forward"},
    {{"Look Back", 1, {1267, 1268}}, "Look Back"},
    {{"Freelook", 1, {1269, 1271}}, "Free Look"},
    {{"Slow", 1, {1273, 1275}}, "Slow"},
    {{"Speed", 1, {1277, 1279}}, "Fast"},
    {{"Strafe", 1, {1281, 1283}}, "Strafe On"},
    {{"Fire", 2, {1172, 1174}}, "Fire (Small)"},
    {{"Super Fire", 2, {1224, 1226}}, "Fire (Big)"},
    {{"Reload", 2, {1232, 1234}}, "Reload"},
    {{"Disarm", 2, {1240, 1242}}, "Disarm"},
    {{"Nudge", 2, {1244, 1246}}, "Nudge"},
    {{"Previous Item", 2, {1274, 1276}}, "Next Smaller Weapon"},
    {{"Next Item", 2, {1282, 1284}}, "Next Bigger Weapon"},
    {{"Drop Item", 2, {1285, 1287}}, "Drop Item"},
    {{"Weapon 1", 2, {1220, 1222}}, "Weapon 1"},
    {{"Weapon 2", 2, {1228, 1230}}, "Weapon 2"},
    {{"Weapon 3", 2, {1236, 1238}}, "Weapon 3"},
    {{"Weapon 4", 2, {1248, 1250}}, "Weapon 4"},
    {{"Weapon 5", 2, {1252, 1254}}, "Weapon 5"},
    {{"Weapon 6", 2, {1256, 1258}}, "Weapon 6"},
    {{"Weapon 7", 2, {1260, 1262}}, "Weapon 7"},
    {{"Weapon 8", 2, {1264, 1266}}, "Weapon 8"},
    {{"Weapon 9", 2, {1270, 1272}}, "Weapon 9"},
    {{"Map Toggle", 3, {1010, 1011}}, "Map"},
    {{"Lamp Toggle", 3, {1012, 1013}}, "Lamp Toggle"},
    {{"Use", 3, {1014, 1015}}, "Use"},
    {{"Frag Table Toggle", 3, {1016, 1017}}, "Frag Table Toggle"},
};
constexpr int32_t KEY_ROW_COUNT = static_cast<int32_t>(std::size(keyRows));

// The InputDlg helpers take a plain array of rows, while keyRows has an action between one row and
// the next, so the rows are copied out.
std::vector<InputDlgRow> keycfg_Rows()
{
    std::vector<InputDlgRow> rows;
    for (const KeyRow& k : keyRows)
        rows.push_back(k.row);
    return rows;
}

// The dialog's state while it runs (one dialog at a time).
struct KeyDialogState {
    std::vector<InputDlgRow> rows;
    InputDlgConflicts marks;
};
// Shared by the dialog procedure and the message loop. The rows must be filled before the dialog
// is created, because its initialisation already marks conflicts and shows a page from them.
KeyDialogState keyState;

// Has to be called after each change to a field's text, since the colours and the status line both
// work from the marks stored here.
void keycfg_Mark(OsDialog dialog)
{
    InputDlg_MarkConflicts(dialog, keyState.rows.data(), KEY_ROW_COUNT, keyState.marks);
}

// Fills both fields of every row from stored values or defaults.
void keycfg_Fill(OsDialog dialog, bool defaults)
{
    // Only the fields change here. Defaults therefore take effect in the store on Accept, and
    // Cancel still discards them.
    for (const KeyRow& k : keyRows) {
        int32_t action = KeyCfg_FindAction(k.action);
        KeyCfgKeys keys = defaults ? KeyCfg_LoadDefaultBinding(action) : KeyCfg_LoadBinding(action);
        OsDialog_SetItemText(dialog, k.row.fields[0], keys.key1.c_str());
        OsDialog_SetItemText(dialog, k.row.fields[1], keys.key2.c_str());
    }
}

// Writes the rows of all three pages, shown or not. Each value is replaced by its two plain keys,
// so the chords are gone until KeyCfg_AddChordBindings runs.
void keycfg_Save(OsDialog dialog)
{
    for (const KeyRow& k : keyRows) {
        const char* key1 = OsDialog_ItemText(dialog, k.row.fields[0]);
        const char* key2 = OsDialog_ItemText(dialog, k.row.fields[1]);
        KeyCfg_SaveBinding(KeyCfg_FindAction(k.action), key1 ? key1 : "", key2 ? key2 : "");
    }
}

intptr_t keycfg_DialogProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG:
        // The parent arrives as the creation parameter given by KeyCfg_Configure. The font that
        // fitting returns is kept in the dialog's user value until the dialog is destroyed.
        OsDialog_SetUser(dialog, reinterpret_cast<intptr_t>(DrvLib_FitDialog(dialog, reinterpret_cast<OsWindow>(lParam))));
        keycfg_Fill(dialog, false);
        keycfg_Mark(dialog);
        InputDlg_ShowPage(dialog, keyState.rows.data(), KEY_ROW_COUNT, 1);
        return 1;
    case OS_MSG_COMMAND:
        switch (static_cast<int32_t>(wParam & 0xFFFF)) {
        case KEYCFG_ID_ACCEPT:
            // The close is posted rather than carried out here, so the fields still exist while
            // keycfg_Save reads them.
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            keycfg_Save(dialog);
            // Must follow the save: the chords are built from the stored modifier and base keys,
            // and saving afterwards would wipe them.
            KeyCfg_AddChordBindings();
            return 1;
        case KEYCFG_ID_CANCEL:
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case KEYCFG_ID_DEFAULTS:
            keycfg_Fill(dialog, true);
            keycfg_Mark(dialog);
            return 1;
        case INPUTDLG_PAGE_FIRST_ID:
        case INPUTDLG_PAGE_FIRST_ID + 1:
        case INPUTDLG_PAGE_FIRST_ID + 2:
            // The three page ids are consecutive, so the first gives page 1 and the third page 3.
            InputDlg_ShowPage(dialog, keyState.rows.data(), KEY_ROW_COUNT,
                              static_cast<int32_t>(wParam & 0xFFFF) - INPUTDLG_PAGE_FIRST_ID + 1);
            return 1;
        default:
            return 0;
        }
    case OS_MSG_CTLCOLOR:
        return InputDlg_Colour(keyState.marks, static_cast<int32_t>(wParam), reinterpret_cast<OsDialogColours*>(lParam));
    case OS_MSG_CLOSE:
        // Once the dialog is gone, the loop in KeyCfg_Configure ends at its OsDialog_IsDialog
        // test.
        OsDialog_Destroy(dialog);
        return 1;
    case OS_MSG_DESTROY:
        // Setting the user value to 0 while fetching the font leaves no pointer behind to a font
        // that has been deleted.
        DrvLib_DeleteFont(reinterpret_cast<DialogFont*>(OsDialog_SetUser(dialog, 0)));
        return 1;
    default:
        return 0;
    }
}

// The focused control is a key field of this dialog.
bool keycfg_IsKeyField(OsDialog dialog)
{
    int32_t id = 0;
    // The left side has to come first, because it fills in the id that the right side looks up.
    return OsDialog_GetFocusDialog(&id) == dialog &&
           InputDlg_RowOfField(keyState.rows.data(), KEY_ROW_COUNT, id) >= 0;
}

void keycfg_PassOn(OsDialog dialog, const OsMessage& m)
{
    OsDialog_Deliver(dialog, &m);
}

// Built on the first call and kept for later ones. The template points into the item vector, so
// nothing may be added to the vector once the template is set, or the pointer could go stale.
const OsDialogTemplate* keycfg_Template()
{
    static std::vector<OsDialogItem> items;
    static OsDialogTemplate tmpl;
    if (items.empty()) {
        InputDlg_AddPageItems(items);
        std::vector<InputDlgRow> rows = keycfg_Rows();
        InputDlg_AddRowItems(items, rows.data(), KEY_ROW_COUNT);
        items.push_back({OS_CTL_STATIC, KEYCFG_ID_STATUS, "", 10, 312, 480, 16, 0});
        items.push_back({OS_CTL_BUTTON, KEYCFG_ID_DEFAULTS, "Defaults", 10, 340, 90, 24, 0});
        items.push_back({OS_CTL_BUTTON, KEYCFG_ID_ACCEPT, "Accept", 296, 340, 90, 24, OS_CS_DEFAULT});
        items.push_back({OS_CTL_BUTTON, KEYCFG_ID_CANCEL, "Cancel", 400, 340, 90, 24, 0});
        tmpl = {"CONFIG", "Keyboard", INPUTDLG_WIDTH, INPUTDLG_HEIGHT, 0, items.data(),
                static_cast<int32_t>(items.size())};
    }
    return &tmpl;
}

}  // namespace

void KeyCfg_Configure(OsWindow parent)
{
    // Matched by resumeSystem at the end. The loop is left by its condition or by break, never by
    // return, so the pair stays balanced.
    sharedAppServices.pauseSystem();
    keyState = KeyDialogState{};
    keyState.rows = keycfg_Rows();
    OsDialog dialog = OsDialog_Create(keycfg_Template(), parent, keycfg_DialogProc, reinterpret_cast<intptr_t>(parent));
    // While true, the next named key pressed goes into the focused field instead of acting on the
    // dialog.
    bool capture = false;
    int shown = -1;   // the status last shown: 0 capture prompt, 1 normal
    OsMessage m;
    while (OsDialog_IsDialog(dialog)) {
        int status = capture ? 0 : 1;
        // The text is set only when the state changes. State 1 covers both the conflict and the
        // normal text, so a switch between those two needs shown reset to -1.
        if (status != shown) {
            OsDialog_SetItemText(dialog, KEYCFG_ID_STATUS,
                                 capture ? KEYCFG_STATUS_CAPTURE
                                         : (keyState.marks.any ? KEYCFG_STATUS_CONFLICT : KEYCFG_STATUS_NORMAL));
            shown = status;
        }
        // The program ending takes the dialog without storing.
        if (!OsDialog_NextMessage(dialog, &m))
            break;
        bool keyDown = m.message == OS_MSG_KEYDOWN || m.message == OS_MSG_SYSKEYDOWN;
        bool keyUp = m.message == OS_MSG_KEYUP || m.message == OS_MSG_SYSKEYUP;
        uint32_t scan = OsKeyboard_ScanCode(m.lParam);
        if (capture) {
            // A press stores the key but capture lasts until a release, so a second key pressed
            // before that replaces the first. Enter and Delete can be bound too, because this
            // branch comes before their special handling.
            if (keyDown) {
                if (!keycfg_IsKeyField(dialog)) {
                    OsMessageBox_Beep();
                    // Capture was started but the focus has since left the key fields, so the key
                    // is left to the dialog.
                    keycfg_PassOn(dialog, m);
                } else if (!(static_cast<uint32_t>(m.lParam) & OS_KEY_PREVIOUS) &&
                           OsKeyboard_RepeatCount(m.lParam) == 1 && scan != 1) {
                    // Escape keeps the old key; a key without a name beeps and keeps it too.
                    const char* name = KeyCfg_KeyName(scan);
                    int32_t id = 0;
                    OsDialog_GetFocusDialog(&id);
                    if (*name) {
                        OsDialog_SetItemText(dialog, id, name);
                        keycfg_Mark(dialog);
                    } else {
                        OsMessageBox_Beep();
                    }
                }
                continue;
            }
            // The first release ends capture, after Escape or an unnamed key as well. It is
            // swallowed so that the dialog does not see half of a keystroke.
            if (keyUp) {
                capture = false;
                continue;
            }
            // Messages other than keys, such as painting or mouse input, still have to reach the
            // dialog during capture.
            keycfg_PassOn(dialog, m);
            continue;
        }
        // Enter (28) and Delete (83) act on release; the press is swallowed, as Enter could
        // otherwise trigger Accept, the default button.
        if (keyDown && keycfg_IsKeyField(dialog) && (scan == 28 || scan == 83))
            continue;
        if (keyUp && keycfg_IsKeyField(dialog) && (scan == 28 || scan == 83)) {
            if (scan == 28) {
                // Starting on the release matters: started on the press, capture would be ended at
                // once by the release of the same Enter.
                capture = true;
            } else {
                int32_t id = 0;
                OsDialog_GetFocusDialog(&id);
                OsDialog_SetItemText(dialog, id, "");
                keycfg_Mark(dialog);
                // Emptying a field can resolve a conflict, so the status text is set again on the
                // next pass.
                shown = -1;
            }
            continue;
        }
        if (m.message == OS_MSG_LBUTTONDBLCLK && keycfg_IsKeyField(dialog)) {
            capture = true;
            continue;
        }
        keycfg_PassOn(dialog, m);
        // The status follows the conflicts after every change made through the dialog.
        if (!capture && OsDialog_IsDialog(dialog)) {
            const char* want = keyState.marks.any ? KEYCFG_STATUS_CONFLICT : KEYCFG_STATUS_NORMAL;
            const char* now = OsDialog_ItemText(dialog, KEYCFG_ID_STATUS);
            if (now && std::string(now) != want)
                shown = -1;
        }
    }
    // The rows and marks are dropped, so the next run starts without conflicts from this one.
    keyState = KeyDialogState{};
    sharedAppServices.resumeSystem();
}
