// The host setup dialog and the multiplayer options dialog.
#include "ui/IFaceMulti.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/Res.h"
#include "shell/Rcp.h"
#include "ui/IFace.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceMultiPrivate.h"

// Runs the two modal dialogs a player goes through to host a game, and keeps what they choose for
// the rest of the program. The host setup procedure lists missions from the recipe files, and its
// start button opens the options dialog on top of it; the start is carried out when that inner
// dialog returns 1. While a dialog runs, its edits live in ifhost or ifmopt. They are copied into
// ifmulti_state, IFace_state.multiplayer and the preferences on confirmation, so leaving a dialog
// drops them. The getters at the end hand out ifmulti_state, which lasts until
// IFace_ResetMultiplayer.
IFaceMultiHost IFace_multi;

// ---------------------------------------------------------------- shared helpers

namespace ifmulti {

// Walks the dialog's table until a row whose type is 0, so each table must end with such a row. A
// null dialog or an unknown id gives null, which callers have to check.
IFACE_CONTROL Control(IFACE_DIALOG dialog, int32_t id)
{
    for (IFACE_CONTROLS* row = dialog ? dialog->ic : nullptr; row && row->ictType; ++row)
        if (row->iControlID == id)
            return row->icReserved;
    return nullptr;
}

// Writes the flag straight into the control without sending a message. An id that has no control
// is ignored.
void SetVisible(IFACE_DIALOG dialog, int32_t id, int32_t visible)
{
    if (IFACE_CONTROL control = Control(dialog, id))
        control->bIsVisible = visible;
}

// A missing control reads as 0, the same as a hidden one.
int32_t Visible(IFACE_DIALOG dialog, int32_t id)
{
    IFACE_CONTROL control = Control(dialog, id);
    return control ? control->bIsVisible : 0;
}

// The font number is turned into a font handle first, because the message carries the handle
// itself.
void SetFont(IFACE_DIALOG dialog, int32_t id, int32_t font)
{
    IFace_SendMessage(dialog, id, IFACE_CM_SETFONT, Ptr(IFace_GetFont(font)), 0);
}

void SetText(IFACE_DIALOG dialog, int32_t id, const char* text)
{
    IFace_SendMessage(dialog, id, IFACE_CM_SET, Ptr(text), uintptr_t(-1));
}

void Tab(IFACE_DIALOG dialog, uintptr_t p1, uintptr_t p2)
{
    IFace_TabFocus(dialog, p1, p2);
}

// Alignment travels in the same message as the colour, so LABEL_STYLE has to be sent again with
// each recolouring.
void Label(IFACE_DIALOG dialog, int32_t id, int lit)
{
    IFace_SendMessage(dialog, id, IFACE_CM_SETSTYLE, lit ? WHITE : BLACK, LABEL_STYLE);
}

// Ends the modal run. The procedures test bKeepGoing to ignore messages that still arrive
// afterwards, and the entry points compare the result with 1. The dialog must not be null.
void End(IFACE_DIALOG dialog, uint32_t result)
{
    dialog->dwReturn = result;
    dialog->bKeepGoing = 0;
}

}  // namespace ifmulti

using namespace ifmulti;

// ---------------------------------------------------------------- settings

namespace {

enum : int32_t {
    IFMULTI_NAME = 512,    // the mission display and file names
};

// What outlives a dialog run: the confirmed choices and the password. All zero is the valid
// starting state, and the reset relies on that.
struct MultiState {
    char password[IFACE_PASSWORD_SIZE];
    char gameName[IFACE_GAME_NAME];
    // Non-zero once gameName holds a value, either read from the preferences or typed in the host
    // setup. It stops a later read from overwriting a typed name.
    int32_t gameNameRead;
    // Counted from 1, so that 0 can mean that no start has happened yet.
    int32_t chosenClass;
    int32_t firstClass;                    // the first class is selected in the host setup
    char displayName[IFMULTI_NAME];
};
MultiState ifmulti_state;

// The host setup's run: its two words, the edit buffer and the lists.
struct HostSetupRun {
    // Both are set to the player's team when the dialog is created; words[1] is what goes to
    // setTeam at the start.
    int32_t words[2];
    // Handed to edit control 16 by address, so it has to stay in place for as long as the dialog
    // runs.
    char gameName[IFACE_GAME_NAME];
    // Null-terminated file names. files[i] and display[i] describe the same mission, and i is also
    // its index in list 2.
    char** files;
    char** display;
    // Number of missions without the closing null.
    int32_t count;
};
HostSetupRun ifhost;

// The options dialog's run: working copies and the edit buffers.
struct OptionsRun {
    // Toggled by buttons 3 and 19 and copied back to the stored start options on OK.
    int32_t options[IFACE_START_OPTIONS];
    // Room for 8 digits, which is why the minutes are limited to 99999999.
    char minutes[IFACE_NUMBER_EDIT];
    char kills[IFACE_NUMBER_EDIT];
    char players[IFACE_NUMBER_EDIT];
    // A working copy of the join password, wiped whenever the dialog closes.
    char password[IFACE_PASSWORD_SIZE];
};
OptionsRun ifmopt;

// Uses the interface's own services when they are set and the default ones otherwise, so the
// recipe code also works before the interface has been given any.
ModuleServices* ifmulti_Phs(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// Loads the game name on first use and does nothing on later calls until the state is reset.
void ifmulti_ReadGameName(void)
{
    if (ifmulti_state.gameNameRead)
        return;
    // The default is put in the buffer beforehand, so it stands when there is no preference slot
    // to ask.
    char text[64] = "Mesarider";
    if (IFace_host.getPreference)
        IFace_host.getPreference("Multiplayer", "Default Game", text, int32_t(sizeof text));
    // Ends the text whatever the slot wrote. The copy below then cuts it to the 13 characters a
    // game name may have.
    text[sizeof text - 1] = 0;
    snprintf(ifmulti_state.gameName, sizeof ifmulti_state.gameName, "%s", text);
    ifmulti_state.gameNameRead = 1;
}

// The recipe of a mission ("<mission>.RCM", the shell's recipe record): its
// display name and class bits (the recipe's mode bits 0..5). 0 when the
// recipe is there and names itself.
int ifmulti_Recipe(const char* mission, char* name, int32_t size, uint32_t* classes)
{
    // Cleared before anything can fail, so a missing recipe offers no classes.
    if (classes)
        *classes = 0;
    // The mission is cut to 511 characters; with ".RCM" and the terminator that makes 516 bytes,
    // which fits the 520 here.
    char resource[IFMULTI_NAME + 8];
    snprintf(resource, sizeof resource, "%.511s.RCM", mission ? mission : "");
    const intptr_t data = Res_Alloc(RCP_RESOURCE_TYPE, resource);
    if (!data)
        return 1;
    ModuleServices* phs = ifmulti_Phs();
    MHANDLE handle = reinterpret_cast<MHANDLE>(data);
    const auto* record = static_cast<const RcpRecord*>(phs->handleLock(handle));
    // Stays 1 when the record can't be locked or its name is empty. The class bits are filled in
    // even for an empty name, so they don't depend on this result.
    int result = 1;
    if (record) {
        // The name need not end inside its field: read at most the field.
        const size_t length = strnlen(record->name, sizeof record->name);
        if (length > 0) {
            if (name && size > 0) {
                // Leaves one byte for the terminator: with size 8 and a name of 20 bytes, 7 bytes
                // are copied and name[7] becomes 0.
                const size_t kept = length < size_t(size - 1) ? length : size_t(size - 1);
                memcpy(name, record->name, kept);
                name[kept] = 0;
            }
            // Success means that the recipe has a name, even if the caller passed no buffer for
            // it.
            result = 0;
        }
        if (classes)
            *classes = record->modes & 0x3F;
        phs->handleUnlock(handle);
    }
    // Reached whether or not the lock worked, and after the unlock when it did.
    Res_Free(data);
    return result;
}

// Frees the strings first and the array last, since the array is what leads to them. A null list
// is accepted.
void ifmulti_FreeNames(char** names)
{
    if (!names)
        return;
    for (char** n = names; *n; ++n)
        IFace_Free(*n);
    IFace_Free(names);
}

// Clearing the pointers and the count makes a second call harmless. That matters because a normal
// close can come through here from the release, the destroy message and the entry point.
void ifhost_FreeLists(void)
{
    ifmulti_FreeNames(ifhost.files);
    ifmulti_FreeNames(ifhost.display);
    ifhost.files = ifhost.display = nullptr;
    ifhost.count = 0;
}

// Marks the class names with what the mission offers.
void ifhost_MarkClasses(int32_t index)
{
    // Starts at 0, so an index outside the list marks each class as not offered.
    uint32_t classes = 0;
    if (ifhost.files && index >= 0 && index < ifhost.count)
        ifmulti_Recipe(ifhost.files[index], nullptr, 0, &classes);
    // Bit i belongs to class entry i. With classes 0x05, entries 0 and 2 start with ')' and the
    // others with '~'. The shared menu strings are changed in place, so their first character is
    // reserved for this mark.
    for (int32_t i = 0; i < IFACE_CLASSES; ++i)
        if (char* name = IFace_state.szMasterTypeMenu[i])
            name[0] = (classes >> i) & 1 ? ')' : '~';
}

}  // namespace

// ---------------------------------------------------------------- host setup

#define IFMULTI_RECT(t, l, h, w) {t, l, h, w}
#define IFMULTI_NONE {0, 0, 0, 0}

// Ids in use: list 2 holds the missions, list 4 the classes, edit 16 the game name; button 17 goes
// on to the options and button 1000 leaves. Texts 1 and 3 head the lists, and the focus code
// relies on each having the id just below its list. The closing row of type 0 ends lookups.
IFACE_CONTROLS iface_hostSetupControls[] = {
    {IFACE_CT_TEXT, 0, IFMULTI_RECT(22, 0, 100, 640), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 1, IFMULTI_RECT(142, 38, 43, 249), IFMULTI_NONE, nullptr},
    {IFACE_CT_LIST, 2, IFMULTI_RECT(216, 38, 139, 249), IFMULTI_RECT(202, 18, 167, 288), nullptr},
    {IFACE_CT_TEXT, 3, IFMULTI_RECT(142, 358, 43, 247), IFMULTI_NONE, nullptr},
    {IFACE_CT_LIST, 4, IFMULTI_RECT(216, 358, 138, 247), IFMULTI_RECT(202, 339, 167, 284), nullptr},
    {IFACE_CT_TEXT, 15, IFMULTI_RECT(384, 20, 29, 164), IFMULTI_NONE, nullptr},
    {IFACE_CT_EDITLINE, 16, IFMULTI_RECT(385, 196, 22, 356), IFMULTI_RECT(384, 189, 29, 370), nullptr},
    {IFACE_CT_BUTTON, 1000, IFMULTI_RECT(431, 56, 22, 130), IFMULTI_RECT(427, 51, 29, 140), nullptr},
    {IFACE_CT_BUTTON, 17, IFMULTI_RECT(431, 446, 22, 130), IFMULTI_RECT(427, 440, 29, 140), nullptr},
    {0, 0, IFMULTI_NONE, IFMULTI_NONE, nullptr},
};

// The mission list lets go of the names before they are freed.
static void ifhost_Release(IFACE_DIALOG dialog)
{
    IFace_SendMessage(dialog, 2, IFACE_CM_SET, 0, 0);
    ifhost_FreeLists();
}

// Carries out a confirmed start: moves the working values into the lasting state, then closes the
// dialog. The selections must be read before the release at the end, which empties list 2 and
// frees the names.
static void ifhost_Start(IFACE_DIALOG dialog)
{
    // An empty edit keeps the name already stored. Both buffers have the same size, so the whole
    // array can be copied.
    if (ifhost.gameName[0]) {
        memcpy(ifmulti_state.gameName, ifhost.gameName, sizeof ifmulti_state.gameName);
        ifmulti_state.gameNameRead = 1;
    }
    if (IFace_multi.setTeam)
        IFace_multi.setTeam(ifhost.words[1]);
    const int32_t mission = int32_t(intptr_t(IFace_SendMessage(dialog, 2, IFACE_CM_GET, 0, 0)));
    // Cleared first, so that without a valid selection an earlier mission's name doesn't remain.
    ifmulti_state.displayName[0] = 0;
    if (ifhost.display && mission >= 0 && mission < ifhost.count) {
        snprintf(ifmulti_state.displayName, sizeof ifmulti_state.displayName, "%s", ifhost.display[mission]);
        // The same index picks the file name, because both arrays were filled in parallel.
        IFace_SetChosenMission(ifhost.files[mission]);
    }
    int32_t cls = int32_t(intptr_t(IFace_SendMessage(dialog, 4, IFACE_CM_GET, 0, 0)));
    // No selection or an index out of range falls back to the first class. The stored number is
    // one higher than the index: entry 2 becomes class 3.
    if (cls < 0 || cls >= IFACE_CLASSES)
        cls = 0;
    ifmulti_state.chosenClass = cls + 1;
    if (IFace_host.setPreference)
        IFace_host.setPreference("Multiplayer", "Default Game", ifmulti_state.gameName);
    // Ending comes before the release, so if list 2 reports a change while it is emptied, the
    // procedure ignores it instead of marking classes from names about to be freed.
    End(dialog, 1);
    ifhost_Release(dialog);
}

// Handles the messages of the host setup. Creation fills ifhost and the controls, a changed
// mission re-marks the classes, and a command either goes on to the options or leaves. It returns
// 0 for every message.
uintptr_t iface_HostSetupProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    switch (message) {
    case IFACE_DM_CREATE: {
        // Team 0, or no slot to ask, becomes team 1.
        const int32_t team = IFace_multi.team ? IFace_multi.team() : 0;
        ifhost.words[0] = ifhost.words[1] = team ? team : 1;
        ifmulti_ReadGameName();
        snprintf(ifhost.gameName, sizeof ifhost.gameName, "%s", ifmulti_state.gameName);
        // Drops what an earlier run may have left and sets the count back to 0, where the counting
        // loop below has to start.
        ifhost_FreeLists();
        ifhost.files = iface_ListFiles("*.RCM");
        ModuleServices* phs = ifmulti_Phs();
        while (ifhost.files && ifhost.files[ifhost.count])
            ++ifhost.count;
        // One extra entry for the closing null, so with no missions this is still a valid, empty
        // list.
        ifhost.display = static_cast<char**>(phs->memAlloc(sizeof(char*) * size_t(ifhost.count + 1)));
        // The text after && is always true and merely names the allocation in the condition. The
        // code below still checks the pointer itself.
        MR_ASSERT(phs, ifhost.display != nullptr && "szRCPNameMenu");
        if (ifhost.display) {
            for (int32_t i = 0; i < ifhost.count; ++i) {
                char name[IFMULTI_NAME];
                // A recipe that is missing or has no name is listed under its file name.
                if (ifmulti_Recipe(ifhost.files[i], name, int32_t(sizeof name), nullptr) != 0)
                    snprintf(name, sizeof name, "%s", ifhost.files[i]);
                const size_t length = strlen(name) + 1;
                ifhost.display[i] = static_cast<char*>(phs->memAlloc(length));
                MR_ASSERT(phs, ifhost.display[i] != nullptr && "szRCPNameMenu[i]");
                if (ifhost.display[i])
                    memcpy(ifhost.display[i], name, length);
                else
                    ifhost.display[i] = nullptr;
            }
            // The closing null is what ifmulti_FreeNames stops at.
            ifhost.display[ifhost.count] = nullptr;
        }
        SetText(dialog, 0, "&7200");
        SetFont(dialog, 0, IFACE_FONT_FL3X);
        SetText(dialog, 1, "&7201");
        SetFont(dialog, 1, IFACE_FONT_SF3);
        SetText(dialog, 3, "&7202");
        SetFont(dialog, 3, IFACE_FONT_SF3);
        SetText(dialog, 15, "&7203");
        Label(dialog, 15, 0);
        IFace_SendMessage(dialog, 1000, IFACE_CM_SET, Ptr("&7205"), 0);
        IFace_SendMessage(dialog, 17, IFACE_CM_SET, Ptr("&7204"), 0);
        for (int32_t i : {2, 4, 15, 16, 1000, 17})
            SetFont(dialog, i, IFACE_FONT_F24);
        // List 4 is given the shared class menu, the strings whose first characters
        // ifhost_MarkClasses rewrites.
        IFace_SendMessage(dialog, 4, IFACE_CM_SET, Ptr(IFace_state.szMasterTypeMenu), 0);
        IFace_SendMessage(dialog, 2, IFACE_CM_SET, Ptr(ifhost.display), 0);
        IFace_SendMessage(dialog, 2, IFACE_CM_OPTION, 1, 0);
        IFace_SendMessage(dialog, 4, IFACE_CM_OPTION, 1, 0);
        // The size passed counts the terminator, so 13 characters can be typed.
        IFace_SendMessage(dialog, 16, IFACE_CM_SET, Ptr(ifhost.gameName), IFACE_GAME_NAME);
        break;
    }
    case IFACE_DM_CHANGED:
        // Here p2 is the index of the newly selected mission.
        if (id == 2 && dialog->bKeepGoing)
            ifhost_MarkClasses(int32_t(intptr_t(p2)));
        break;
    case IFACE_DM_TAB:
        Tab(dialog, p1, p2);
        break;
    case IFACE_DM_FOCUS:
        // A list shows its focus on its heading, whose id is one lower: 2 goes to text 1, 4 to
        // text 3. The edit shows it on label 15.
        if (id == 2 || id == 4)
            IFace_SendMessage(dialog, id - 1, IFACE_CM_SET, 0, p2);
        else if (id == 16)
            Label(dialog, 15, p2 != 0);
        break;
    case IFACE_DM_COMMAND:
        // Once the dialog has ended, a further command must not start or release a second time.
        if (!dialog->bKeepGoing)
            break;
        if (id == 17) {
            // Noted before the options dialog opens, since that dialog picks two of its labels by
            // it when it is created.
            ifmulti_state.firstClass = IFace_SendMessage(dialog, 4, IFACE_CM_GET, 0, 0) == 0;
            // Runs as a nested modal dialog. Anything but 1 returns to the host setup with its
            // lists and edits untouched.
            if (IFace_MultiplayerOptionsDialog() == 1)
                ifhost_Start(dialog);
        } else if (id == 1000 || id == IFACE_ID_CANCEL) {
            End(dialog, 0);
            ifhost_Release(dialog);
        }
        break;
    case IFACE_DM_DESTROY:
        // Covers a dialog that is destroyed without start or cancel; after either of those the
        // lists are already empty.
        ifhost_FreeLists();
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- multiplayer options

IFACE_CONTROLS iface_multiplayerOptionControls[] = {
    {IFACE_CT_TEXT, 0, IFMULTI_RECT(28, 0, 90, 640), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 6, IFMULTI_RECT(163, 20, 21, 309), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 7, IFMULTI_RECT(165, 344, 23, 21), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 8, IFMULTI_RECT(163, 350, 21, 130), IFMULTI_NONE, nullptr},
    {IFACE_CT_EDITLINE, 9, IFMULTI_RECT(164, 500, 21, 57), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 10, IFMULTI_RECT(232, 20, 21, 309), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 11, IFMULTI_RECT(234, 344, 23, 21), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 12, IFMULTI_RECT(232, 350, 21, 130), IFMULTI_NONE, nullptr},
    {IFACE_CT_EDITLINE, 13, IFMULTI_RECT(233, 500, 21, 57), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 18, IFMULTI_RECT(300, 20, 21, 139), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 19, IFMULTI_RECT(301, 174, 23, 21), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 1, IFMULTI_RECT(300, 198, 21, 182), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 3, IFMULTI_RECT(301, 395, 23, 21), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 14, IFMULTI_RECT(369, 20, 21, 139), IFMULTI_NONE, nullptr},
    {IFACE_CT_EDITLINE, 15, IFMULTI_RECT(368, 177, 21, 57), IFMULTI_NONE, nullptr},
    {IFACE_CT_TEXT, 16, IFMULTI_RECT(369, 244, 21, 134), IFMULTI_NONE, nullptr},
    {IFACE_CT_EDITLINE, 17, IFMULTI_RECT(368, 398, 21, 116), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 21, IFMULTI_RECT(435, 324, 22, 130), IFMULTI_NONE, nullptr},
    {IFACE_CT_BUTTON, 20, IFMULTI_RECT(435, 476, 22, 130), IFMULTI_NONE, nullptr},
    {0, 0, IFMULTI_NONE, IFMULTI_NONE, nullptr},
};

namespace {

// The label of each button or edit, recoloured with its focus.
const int32_t ifmopt_labels[][2] = {{7, 6}, {9, 8}, {11, 10}, {13, 12}, {19, 18}, {3, 1}, {15, 14}, {17, 16}};

// Reads a number edit, clamps it to 0..maximum and writes it back.
uint32_t ifmopt_Clamp(char* text, uint32_t maximum)
{
    // Text that is no number gives 0. The comparison is made before narrowing to 32 bits, so a
    // huge value ends at the maximum instead of wrapping: with maximum 100, "250" becomes 100 and
    // "" becomes 0.
    const unsigned long value = strtoul(text, nullptr, 10);
    const uint32_t kept = value > maximum ? maximum : uint32_t(value);
    // Writing back also tidies the text, "007" becoming "7". The maximum must have at most 8
    // digits to fit the buffer.
    snprintf(text, IFACE_NUMBER_EDIT, "%u", kept);
    return kept;
}

// Keeps a limit's edit and its label together, so neither is left on screen alone.
void ifmopt_ShowPair(IFACE_DIALOG dialog, int32_t label, int32_t edit, bool shown)
{
    SetVisible(dialog, label, shown ? 1 : 0);
    SetVisible(dialog, edit, shown ? 1 : 0);
}

// Button states are 1 for on and 2 for off, so an option value of 0 has to be translated.
void ifmopt_Mark(IFACE_DIALOG dialog, int32_t button, int32_t on)
{
    IFace_SendMessage(dialog, button, IFACE_CM_SET, Ptr(""), on ? 1 : 2);
}

}  // namespace

// Handles the messages of the options dialog. Edits and start options are worked on in ifmopt,
// while the on and off states of the two limits stay in buttons 7 and 11 until OK reads them.
// Button 20 confirms; button 21 and the cancel id leave the stored settings as they were.
uintptr_t iface_MultiplayerOptionsProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    IFaceMultiplayer& m = IFace_state.multiplayer;
    switch (message) {
    case IFACE_DM_CREATE: {
        memcpy(ifmopt.options, m.startOptions, sizeof ifmopt.options);
        SetText(dialog, 0, "&7100");
        SetFont(dialog, 0, IFACE_FONT_FL3X);
        // With the first class selected, labels 10 and 12 of the second limit take other texts;
        // the edit and its range stay the same.
        const bool first = ifmulti_state.firstClass != 0;
        const struct {
            int32_t id;
            const char* text;
        } labels[] = {{6, "&7112"},  {8, "&7113"},  {10, first ? "&7114" : "&7102"}, {12, first ? "&7115" : "&7111"},
                      {18, "&7101"}, {1, "&7105"},  {14, "&7103"},                    {16, "&7104"}};
        for (const auto& label : labels) {
            SetText(dialog, label.id, label.text);
            SetFont(dialog, label.id, IFACE_FONT_F24);
            // Label 1 keeps its own style and is left out of the recolouring on focus as well.
            if (label.id != 1)
                Label(dialog, label.id, 0);
        }
        IFace_SendMessage(dialog, 7, IFACE_CM_SET, Ptr(""), m.timeLimitOn ? 1 : 2);
        IFace_SendMessage(dialog, 11, IFACE_CM_SET, Ptr(""), m.killLimitOn ? 1 : 2);
        // Button 19 stands for start option 1 and button 3 for start option 2; the command branch
        // uses the same mapping.
        ifmopt_Mark(dialog, 19, ifmopt.options[1]);
        ifmopt_Mark(dialog, 3, ifmopt.options[2]);
        IFace_SendMessage(dialog, 21, IFACE_CM_SET, Ptr("&7110"), 0);
        IFace_SendMessage(dialog, 20, IFACE_CM_SET, Ptr("&7109"), 0);
        snprintf(ifmopt.password, sizeof ifmopt.password, "%s", ifmulti_state.password);
        snprintf(ifmopt.minutes, sizeof ifmopt.minutes, "%u", uint32_t(m.minutes));
        snprintf(ifmopt.kills, sizeof ifmopt.kills, "%u", uint32_t(m.kills));
        snprintf(ifmopt.players, sizeof ifmopt.players, "%u", uint32_t(m.maxPlayers));
        // The edits get the static buffers and their full sizes, terminators included. OK later
        // reads the typed text from those buffers.
        IFace_SendMessage(dialog, 9, IFACE_CM_SET, Ptr(ifmopt.minutes), IFACE_NUMBER_EDIT);
        IFace_SendMessage(dialog, 13, IFACE_CM_SET, Ptr(ifmopt.kills), IFACE_NUMBER_EDIT);
        IFace_SendMessage(dialog, 15, IFACE_CM_SET, Ptr(ifmopt.players), IFACE_NUMBER_EDIT);
        IFace_SendMessage(dialog, 17, IFACE_CM_SET, Ptr(ifmopt.password), IFACE_PASSWORD_SIZE);
        for (int32_t i : {7, 9, 11, 13, 19, 3, 15, 17, 21, 20})
            SetFont(dialog, i, IFACE_FONT_F24);
        if (IFace_multi.startedWithHostOption && IFace_multi.startedWithHostOption())
            ifmopt_ShowPair(dialog, 16, 17, false);
        // Ids 14 to 19 cover the player limit, the password and the button of start option 1 with
        // its label. Text 1 and button 3 lie outside that range and stay.
        if (IFace_multi.appFlags && (IFace_multi.appFlags() & 2))
            for (int32_t i = 14; i <= 19; ++i)
                SetVisible(dialog, i, 0);
        // The number edits start out matching the limit buttons set above.
        ifmopt_ShowPair(dialog, 8, 9, m.timeLimitOn != 0);
        ifmopt_ShowPair(dialog, 12, 13, m.killLimitOn != 0);
        break;
    }
    case IFACE_DM_CHANGED:
        if (!dialog->bKeepGoing)
            break;
        // Kills and players are corrected as they change, so "101" kills turns into "100" at once.
        // The minutes are checked on OK.
        if (id == 13)
            ifmopt_Clamp(ifmopt.kills, IFACE_MAX_KILLS);
        else if (id == 15)
            ifmopt_Clamp(ifmopt.players, IFACE_MAX_PLAYERS);
        break;
    case IFACE_DM_TAB:
        Tab(dialog, p1, p2);
        break;
    case IFACE_DM_FOCUS:
        for (const auto& pair : ifmopt_labels)
            if (pair[0] == id && pair[1] != 1)
                IFace_SendMessage(dialog, pair[1], IFACE_CM_SETSTYLE, p2 ? WHITE : BLACK, LABEL_STYLE);
        break;
    case IFACE_DM_COMMAND: {
        if (!dialog->bKeepGoing)
            break;
        // Drops the top bit, so 0x80000001 and 1 both count as state 1 in the comparisons below.
        const int32_t state = int32_t(uint32_t(p2) & 0x7FFFFFFFu);
        if (id == 3 || id == 19) {
            // Flips the working copy and then redraws the button from it, so the two can't
            // disagree.
            int32_t& option = ifmopt.options[id == 3 ? 2 : 1];
            option = !option;
            ifmopt_Mark(dialog, id, option);
        } else if (id == 7) {
            ifmopt_ShowPair(dialog, 8, 9, state == 1);
        } else if (id == 11) {
            ifmopt_ShowPair(dialog, 12, 13, state == 1);
        } else if (id == 20) {
            snprintf(ifmulti_state.password, sizeof ifmulti_state.password, "%s", ifmopt.password);
            memcpy(m.startOptions, ifmopt.options, sizeof m.startOptions);
            char options[IFACE_START_OPTIONS + 1];
            // One character per option, 'X' for set and a blank for clear. If options 0 and 2 are
            // clear and 1 is set, the text begins with blank, X, blank.
            for (int32_t i = 0; i < IFACE_START_OPTIONS; ++i)
                options[i] = m.startOptions[i] ? 'X' : ' ';
            options[IFACE_START_OPTIONS] = 0;
            m.timeLimitOn = IFace_SendMessage(dialog, 7, IFACE_CM_GET, 0, 0) == 1;
            m.killLimitOn = IFace_SendMessage(dialog, 11, IFACE_CM_GET, 0, 0) == 1;
            // Each clamp also rewrites its edit buffer. It must run before the preferences are
            // stored, because those take the buffers' text and should match the numbers kept here.
            m.kills = int32_t(ifmopt_Clamp(ifmopt.kills, IFACE_MAX_KILLS));
            m.minutes = int32_t(ifmopt_Clamp(ifmopt.minutes, 99999999));
            m.maxPlayers = int32_t(ifmopt_Clamp(ifmopt.players, IFACE_MAX_PLAYERS));
            // The number and the limit in force are kept apart: with 30 minutes entered and the
            // button off, minutes stays 30 while timeLimit is 0.
            m.timeLimit = m.timeLimitOn ? m.minutes : 0;
            m.killLimit = m.killLimitOn ? m.kills : 0;
            if (IFace_host.setPreference) {
                IFace_host.setPreference("Multiplayer", "Start Options", options);
                IFace_host.setPreference("Multiplayer", "End Game After N Minutes", m.timeLimitOn ? "Y" : "N");
                IFace_host.setPreference("Multiplayer", "End Game After N Kills", m.killLimitOn ? "Y" : "N");
                IFace_host.setPreference("Multiplayer", "Kills To End Game", ifmopt.kills);
                IFace_host.setPreference("Multiplayer", "Minutes To End Game", ifmopt.minutes);
                IFace_host.setPreference("Multiplayer", "Maximum Players", ifmopt.players);
            }
            if (IFace_host.setMultiplayerOption1)
                IFace_host.setMultiplayerOption1(m.startOptions[1]);
            // The password already sits in ifmulti_state, so the working copy is no longer needed.
            memset(ifmopt.password, 0, sizeof ifmopt.password);
            End(dialog, 1);
        } else if (id == 21 || id == IFACE_ID_CANCEL) {
            memset(ifmopt.password, 0, sizeof ifmopt.password);
            End(dialog, 0);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- entry points

int IFace_HostSetupDialog(void)
{
    const uint32_t result = IFace_RunDialog(iface_HostSetupProc, iface_hostSetupControls, "SMD216.PCX", nullptr);
    // Frees nothing new after a normal close; it makes sure that no list outlives the run however
    // the dialog ended.
    ifhost_FreeLists();
    return result == 1 ? 1 : 0;
}

// Maps any result other than 1 to 0, so the host setup can compare with 1.
int IFace_MultiplayerOptionsDialog(void)
{
    const uint32_t result =
        IFace_RunDialog(iface_MultiplayerOptionsProc, iface_multiplayerOptionControls, "MOD216.PCX", nullptr);
    // Wipes the working copy even when the dialog ended without one of its own buttons.
    memset(ifmopt.password, 0, sizeof ifmopt.password);
    return result == 1 ? 1 : 0;
}

int32_t IFace_GetChosenClass(void)
{
    return ifmulti_state.chosenClass;
}

// Points into the module's state: the text changes with the next start and becomes empty on a
// reset.
const char* IFace_GetMissionDisplayName(void)
{
    return ifmulti_state.displayName;
}

// Zeroes the whole state, the mission's display name included. With gameNameRead back at 0, the
// next request for the game name asks the preferences again.
void IFace_ResetMultiplayer(void)
{
    ifmulti_state = MultiState{};
}

// Works without any dialog having run, because it loads the name on demand. The pointer refers to
// the module's own buffer.
const char* IFace_GetGameName(void)
{
    ifmulti_ReadGameName();
    return ifmulti_state.gameName;
}

const char* IFace_GetJoinPassword(void)
{
    return ifmulti_state.password;
}

int IFace_JoinPasswordSet(void)
{
    return ifmulti_state.password[0] != 0;
}

// Clears the whole buffer first, so a shorter password leaves no tail of the old one behind. The
// argument must therefore not be the pointer from IFace_GetJoinPassword, which would be emptied
// before being read.
void IFace_SetJoinPassword(const char* password)
{
    memset(ifmulti_state.password, 0, sizeof ifmulti_state.password);
    if (password)
        snprintf(ifmulti_state.password, sizeof ifmulti_state.password, "%s", password);
}

// Without room for even a terminator nothing is written. Otherwise out ends up terminated: a long
// name is cut to size - 1 bytes, and a null mission gives an empty text.
char* IFace_MissionDisplayName(const char* mission, char* out, int32_t size)
{
    if (!out || size <= 0)
        return out;
    if (ifmulti_Recipe(mission, out, size, nullptr) != 0)
        snprintf(out, size_t(size), "%s", mission ? mission : "");
    return out;
}
