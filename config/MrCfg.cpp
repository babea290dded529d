// The configuration program's window, dialog and message loop.
#include "config/MrCfg.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/OsMessageBox.h"
#include "platform/OsSystem.h"
#include "shell/Platform.h"

// Runs the driver configuration dialog and turns its selections into stored preferences. WinMain
// sets the directory, the preference link and the first page, then creates the back window and the
// dialog, whose messages arrive in ConfigDlgProc. That procedure fills the lists at
// initialisation, follows selection changes, and on OK writes the choices before destroying the
// dialog. The wanted display size lives in file-level variables, so it outlasts a change of
// display driver and steers which mode is selected next. Driver paths hang on the list items as
// heap strings until the dialog is destroyed.
const DRIVER_CLASS DriverClasses[2] = {
    {"Display", DRIVER_KIND_DISPLAY, "Display Driver"},
    {"Sound", DRIVER_KIND_SOUND, "Sound Driver"},
};

namespace {

OsDialog hDlg;
OsWindow hBackWnd;
// Page shown when the dialog opens. WinMain must set it before creating the dialog, because
// initialisation reads it.
int iFirstSide;
// Wanted size: loaded from the preferences, replaced by a picked mode, and passed to
// SetDisplayModeList as the size to match.
uint32_t iDisplayWidth = 640;
uint32_t iDisplayHeight = 480;

// The closing 0 is required, since SelectDialogSide walks each list without a length. A control
// left out of its list would not follow the page switch.
const int32_t iDisplayControlsList[] = {MRCFG_ID_DISPLAY_LABEL, MRCFG_ID_DISPLAY_LIST, MRCFG_ID_DISPLAY_ADVANCED,
                                        MRCFG_ID_MODES_LABEL, MRCFG_ID_MODES_LIST, 0};
const int32_t iSoundControlsList[] = {MRCFG_ID_SOUND_LABEL, MRCFG_ID_SOUND_LIST, MRCFG_ID_SOUND_ADVANCED,
                                      MRCFG_ID_MUSIC_LABEL, MRCFG_ID_MUSIC_FRAME, MRCFG_ID_MUSIC_ACTIVE, 0};
// Indexed by page number, so display must stay 0 and sound 1, as mrcfg_ShowPage and
// MrCfg_FirstSide assume.
const int32_t* const iControlLists[] = {iDisplayControlsList, iSoundControlsList};

// Both pages share one place; the sound page starts hidden.
const OsDialogItem mrcfg_items[] = {
    {OS_CTL_RADIO, MRCFG_ID_DISPLAY_PAGE, "Display Configuration", 12, 10, 210, 20, OS_CS_AUTO | OS_CS_GROUP},
    {OS_CTL_RADIO, MRCFG_ID_SOUND_PAGE, "Sound Configuration", 250, 10, 210, 20, OS_CS_AUTO},
    {OS_CTL_STATIC, MRCFG_ID_DISPLAY_LABEL, "Display Driver", 12, 42, 220, 18, 0},
    {OS_CTL_LISTBOX, MRCFG_ID_DISPLAY_LIST, nullptr, 12, 62, 220, 190, 0},
    {OS_CTL_STATIC, MRCFG_ID_MODES_LABEL, "Available Modes", 250, 42, 218, 18, 0},
    {OS_CTL_LISTBOX, MRCFG_ID_MODES_LIST, nullptr, 250, 62, 218, 190, 0},
    {OS_CTL_BUTTON, MRCFG_ID_DISPLAY_ADVANCED, "Advanced", 12, 262, 110, 26, OS_CS_DISABLED},
    {OS_CTL_STATIC, MRCFG_ID_SOUND_LABEL, "Sound Driver", 12, 42, 220, 18, OS_CS_HIDDEN},
    {OS_CTL_LISTBOX, MRCFG_ID_SOUND_LIST, nullptr, 12, 62, 220, 190, OS_CS_HIDDEN},
    {OS_CTL_STATIC, MRCFG_ID_MUSIC_LABEL, "Music Driver", 250, 42, 218, 18, OS_CS_HIDDEN},
    {OS_CTL_GROUPBOX, MRCFG_ID_MUSIC_FRAME, nullptr, 250, 62, 218, 60, OS_CS_HIDDEN},
    {OS_CTL_CHECKBOX, MRCFG_ID_MUSIC_ACTIVE, "CD Music Active", 262, 84, 196, 20, OS_CS_HIDDEN | OS_CS_AUTO},
    {OS_CTL_BUTTON, MRCFG_ID_SOUND_ADVANCED, "Advanced", 12, 262, 110, 26, OS_CS_HIDDEN | OS_CS_DISABLED},
    {OS_CTL_BUTTON, MRCFG_ID_CANCEL, "CANCEL", 262, 278, 98, 28, 0},
    {OS_CTL_BUTTON, MRCFG_ID_OK, "OK", 370, 278, 98, 28, OS_CS_DEFAULT},
};
const OsDialogTemplate mrcfg_template = {
    "MR_CONFIG", "Mesarider Drivers Configuration", 480, 316, 0,
    mrcfg_items, int32_t(sizeof mrcfg_items / sizeof mrcfg_items[0]),
};

intptr_t ConfigWindowProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

// A game-wide value read with its default and written straight back, so
// that it exists afterwards.
void mrcfg_ReadBack(const char* section, const char* name, const char* defaultValue, char* buffer, int32_t size)
{
    // The default goes in first, so the buffer holds valid text even if the lookup leaves it
    // untouched.
    snprintf(buffer, size_t(size), "%s", defaultValue);
    Platform_GetUserPreference(nullptr, section, name, buffer, size);
    // Ends the text even if a stored value filled the whole buffer, because the write below needs
    // a terminated string.
    buffer[size - 1] = 0;
    Platform_SetUserPreference(nullptr, section, name, buffer);
}

// Reads leading digits only: "800" gives 800, "640x" gives 640, and text without a number gives 0.
// A value above 65535, such as "70000", also gives 0.
uint32_t mrcfg_Decimal(const char* text)
{
    unsigned long value = strtoul(text, nullptr, 10);
    return value > 0xFFFFu ? 0 : uint32_t(value);   // no display is wider than that
}

// Null when nothing is selected. The string still belongs to the list item, so callers must not
// free it or keep it after the dialog is destroyed.
const char* mrcfg_SelectedPath(OsDialog dialog, int32_t list)
{
    int32_t selection = OsDialog_GetSelection(dialog, list);
    return selection < 0 ? nullptr : reinterpret_cast<const char*>(OsDialog_GetItemData(dialog, list, selection));
}

const DISPLAY_MODE_DATA* mrcfg_SelectedMode(OsDialog dialog)
{
    int32_t selection = OsDialog_GetSelection(dialog, MRCFG_ID_MODES_LIST);
    if (selection < 0)
        return nullptr;
    // The table index comes from the item data, not from the row number, so the rows need not
    // follow the table's order.
    return MrCfg_Mode(int32_t(OsDialog_GetItemData(dialog, MRCFG_ID_MODES_LIST, selection)));
}

// Must run after every change of the selected display driver, since both the modes and the
// Advanced button depend on it.
void mrcfg_ListModes(OsDialog dialog)
{
    int configurable = SetDisplayModeList(dialog, MRCFG_ID_MODES_LIST, mrcfg_SelectedPath(dialog, MRCFG_ID_DISPLAY_LIST),
                                          iDisplayWidth, iDisplayHeight);
    OsDialog_Enable(dialog, MRCFG_ID_DISPLAY_ADVANCED, configurable);
}

void mrcfg_CheckSound(OsDialog dialog)
{
    const char* path = mrcfg_SelectedPath(dialog, MRCFG_ID_SOUND_LIST);
    // With no driver selected the path test fails first, so GetSoundConfig is not called and the
    // button is disabled.
    OsDialog_Enable(dialog, MRCFG_ID_SOUND_ADVANCED, path && GetSoundConfig(dialog, path));
}

// Sets both radio buttons itself, because the page also changes without a click: at start-up and
// after a declined mode warning.
void mrcfg_ShowPage(OsDialog dialog, int side)
{
    SelectDialogSide(dialog, iControlLists, side, 2);
    OsDialog_SetCheck(dialog, MRCFG_ID_DISPLAY_PAGE, side == 0);
    OsDialog_SetCheck(dialog, MRCFG_ID_SOUND_PAGE, side == 1);
}

// The order matters: the size must be read and the driver lists filled before mrcfg_ListModes,
// which uses the size and the selected driver.
void mrcfg_InitDialog(OsDialog dialog)
{
    char value[200];
    mrcfg_ReadBack("MUSIC", "Active", "Y", value, 10);
    OsDialog_SetCheck(dialog, MRCFG_ID_MUSIC_ACTIVE, value[0] == 'Y' || value[0] == 'y');
    mrcfg_ReadBack(nullptr, "Display Width", "640", value, sizeof value);
    iDisplayWidth = mrcfg_Decimal(value);
    mrcfg_ReadBack(nullptr, "Display Height", "480", value, sizeof value);
    iDisplayHeight = mrcfg_Decimal(value);

    const int32_t lists[2] = {MRCFG_ID_DISPLAY_LIST, MRCFG_ID_SOUND_LIST};
    // k picks both the list control and its entry in DriverClasses, so the two arrays must keep
    // the same order.
    for (int k = 0; k < 2; ++k) {
        char path[1024] = "";
        Platform_GetUserPreference(nullptr, nullptr, DriverClasses[k].szDefaultTag, path, sizeof path);
        path[sizeof path - 1] = 0;
        LookForDLLS(dialog, lists[k], DriverClasses[k].szTag, path);
    }
    mrcfg_ListModes(dialog);
    mrcfg_CheckSound(dialog);
    mrcfg_ShowPage(dialog, iFirstSide);
}

void mrcfg_Ok(OsDialog dialog)
{
    Platform_SetUserPreference(nullptr, "MUSIC", "Active", OsDialog_GetCheck(dialog, MRCFG_ID_MUSIC_ACTIVE) ? "Y" : "N");
    const DISPLAY_MODE_DATA* mode = mrcfg_SelectedMode(dialog);
    // Answering No keeps the dialog open on the display page, where another mode can be picked;
    // the size and driver preferences are not written.
    if (mode && mode->szWarning &&
        OsMessageBox_Show(OsDialog_Window(dialog), mode->szWarning, "Mesarider Config", OS_MB_YESNO) == OS_ID_NO) {
        mrcfg_ShowPage(dialog, 0);
        return;
    }
    // Without a selected mode, the size already held is written back.
    if (mode) {
        iDisplayWidth = mode->iWidth;
        iDisplayHeight = mode->iHeight;
    }
    char number[16];
    snprintf(number, sizeof number, "%u", iDisplayWidth);
    Platform_SetUserPreference(nullptr, nullptr, "Display Width", number);
    snprintf(number, sizeof number, "%u", iDisplayHeight);
    Platform_SetUserPreference(nullptr, nullptr, "Display Height", number);
    const int32_t lists[2] = {MRCFG_ID_DISPLAY_LIST, MRCFG_ID_SOUND_LIST};
    // A list without a selection leaves its stored driver preference as it was.
    for (int k = 0; k < 2; ++k)
        if (const char* path = mrcfg_SelectedPath(dialog, lists[k]))
            Platform_SetUserPreference(nullptr, nullptr, DriverClasses[k].szDefaultTag, path);
    OsDialog_Destroy(dialog);
}

void mrcfg_Advanced(OsDialog dialog, int32_t list)
{
    int32_t selection = OsDialog_GetSelection(dialog, list);
    const char* path = mrcfg_SelectedPath(dialog, list);
    if (!path)
        return;
    char description[256] = "";
    OsDialog_GetString(dialog, list, selection, description, sizeof description);
    MrCfg_RunAdvanced(dialog, path, description);
}

// Frees the heap strings of both driver lists. The mode list is left out because its item data are
// indices, not pointers.
void mrcfg_FreeDriverPaths(OsDialog dialog)
{
    for (int32_t list : {MRCFG_ID_DISPLAY_LIST, MRCFG_ID_SOUND_LIST}) {
        int32_t count = OsDialog_GetStringCount(dialog, list);
        for (int32_t i = 0; i < count; ++i) {
            free(reinterpret_cast<char*>(OsDialog_GetItemData(dialog, list, i)));
            // Cleared so that no item keeps a dangling pointer; a second pass would only free
            // null.
            OsDialog_SetItemData(dialog, list, i, 0);
        }
    }
}

}  // namespace

const OsDialogTemplate* MrCfg_DialogTemplate(void)
{
    return &mrcfg_template;
}

OsWindow MrCfg_BackWindow(void)
{
    return hBackWnd;
}

// Matches anywhere in the text, so "/sound" gives 1. Null or unrelated text gives 0, and the later
// test lets "SOUND" override "DISPLAY".
int MrCfg_FirstSide(const char* commandLine)
{
    std::string upper = commandLine ? commandLine : "";
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    int side = 0;
    if (upper.find("DISPLAY") != std::string::npos)
        side = 0;
    if (upper.find("SOUND") != std::string::npos)
        side = 1;
    return side;
}

// Walks all count lists, showing the one at index side and hiding the others; a side outside the
// range hides everything.
void SelectDialogSide(OsDialog dialog, const int32_t* const* lists, int side, int count)
{
    for (int k = 0; k < count; ++k)
        for (const int32_t* id = lists[k]; *id; ++id)
            OsDialog_Show(dialog, *id, k == side);
}

void SetClientArea(OsWindow window, int width, int height)
{
    OsWindow_SetClientSize(window, width, height);
}

void ErrMsg(const char* format, ...)
{
    // Room for 300 characters and the terminator; vsnprintf cuts longer text.
    char text[301];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OsMessageBox_Show(nullptr, text, "CFG_DLG", OS_MB_OK);
}

// Returns 1 for messages it handles and 0 for the rest.
intptr_t ConfigDlgProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case OS_MSG_INITDIALOG:
        mrcfg_InitDialog(dialog);
        return 1;
    case OS_MSG_COMMAND: {
        // The low word names the control, the high word says what happened to it.
        int32_t id = int32_t(OsWindow_LoWord(wParam));
        uint32_t code = OsWindow_HiWord(wParam);
        switch (id) {
        case MRCFG_ID_DISPLAY_PAGE:
            mrcfg_ShowPage(dialog, 0);
            return 1;
        case MRCFG_ID_SOUND_PAGE:
            mrcfg_ShowPage(dialog, 1);
            return 1;
        case MRCFG_ID_DISPLAY_LIST:
            if (code == OS_LBN_SELCHANGE)
                mrcfg_ListModes(dialog);
            return 1;
        case MRCFG_ID_MODES_LIST:
            if (code == OS_LBN_SELCHANGE)
                if (const DISPLAY_MODE_DATA* mode = mrcfg_SelectedMode(dialog)) {
                    // Remembered at once, so that switching to another driver looks for the mode
                    // nearest to this size.
                    iDisplayWidth = mode->iWidth;
                    iDisplayHeight = mode->iHeight;
                }
            return 1;
        case MRCFG_ID_SOUND_LIST:
            if (code == OS_LBN_SELCHANGE)
                mrcfg_CheckSound(dialog);
            return 1;
        case MRCFG_ID_DISPLAY_ADVANCED:
            mrcfg_Advanced(dialog, MRCFG_ID_DISPLAY_LIST);
            return 1;
        case MRCFG_ID_SOUND_ADVANCED:
            mrcfg_Advanced(dialog, MRCFG_ID_SOUND_LIST);
            return 1;
        case MRCFG_ID_OK:
            mrcfg_Ok(dialog);
            return 1;
        case MRCFG_ID_CANCEL:
            // Goes through the close message, so cancelling and closing the window share one path.
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        default:
            return 0;
        }
    }
    case OS_MSG_CLOSE:
        OsDialog_Destroy(dialog);   // nothing is stored
        return 1;
    // Cleanup sits here rather than in the OK or close handling, so both ways of ending the dialog
    // share it.
    case OS_MSG_DESTROY:
        mrcfg_FreeDriverPaths(dialog);
        MrCfg_FreeModes();
        return 1;
    default:
        return 0;
    }
}

int WinMain(const char* programPath, const char* commandLine)
{
    std::string directory = programPath ? programPath : "";
    // Accepts both separators: "/games/mr/cfg" is cut to "/games/mr". A bare file name leaves the
    // current directory alone.
    size_t cut = directory.find_last_of("\\/");
    if (cut != std::string::npos) {
        directory.resize(cut);
        // A program directly under the root, such as "/cfg", leaves an empty string, which stands
        // for "/".
        OsSystem_SetCurrentDir(directory.empty() ? "/" : directory.c_str());
    }
    // Must come before the dialog is created, because its initialisation reads and writes
    // preferences.
    MrCfg_LinkPreferences(programPath);
    iFirstSide = MrCfg_FirstSide(commandLine);
    iDisplayWidth = 640;
    iDisplayHeight = 480;

    // Created before the dialog so that MrCfg_BackWindow can supply it while the dialog runs.
    hBackWnd = OsWindow_Create("MR_CONFIG2_BACK", "Driver Configuration", ConfigWindowProc, OS_WS_CAPTION, 0, 0, 640,
                               480);
    hDlg = OsDialog_Create(&mrcfg_template, nullptr, ConfigDlgProc, 0);
    OsDialog_RunModeless(hDlg);
    hDlg = nullptr;
    if (hBackWnd)
        OsWindow_Destroy(hBackWnd);
    hBackWnd = nullptr;
    return 1;
}
