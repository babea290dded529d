// The options dialog (view size with its preview frame, brightness, the
// input drivers' own dialogs), the volume dialog and the game-option dialog.
#include "ui/IFaceOptions.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "devices/DisplayPalette.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/Info.h"

namespace {

// Runs the options dialog and the volume and game-option dialogs that open from it. View size,
// brightness and four of the volumes take effect while a slider moves, so their procedures
// remember or reapply the old values for Cancel. The game options and the music slider take effect
// on OK. The first two dialogs share ifopt but use separate fields, so the nested volume dialog
// leaves the outer one's saved values alone. Stored settings go through IFace_host's preferences,
// and the game itself is reached through IFace_game.
constexpr uint32_t IFOPT_WHITE = 0xFFFFFF;
constexpr uint32_t IFOPT_BLACK = 0x000000;
constexpr uint32_t IFOPT_CENTRED = 0x40000000;
constexpr uint32_t IFOPT_PREVIEW = 0x5C9ACE;   // red 206, green 154, blue 92

enum : int32_t {
    // Buffers are declared one byte larger than this, for the blank that ifopt_Label adds: 30
    // bytes of text, the blank and the terminator make 32.
    IFOPT_LABEL = 31,   // label texts: 30 bytes and the terminator
    IFOPT_ZERO = 21,    // the word shown for 0
    // The states a button is set to and reports back. Off is 2, so a state can't be used directly
    // as a truth value.
    IFOPT_STATE_ON = 1,
    IFOPT_STATE_OFF = 2,
};

// A slider or button and the text that labels it (recoloured with the focus).
struct LabelPair {
    // Tables of pairs end with {0, 0}, so a real pair must have at least one id that isn't 0.
    int32_t control, label;
};

// What the dialogs keep while they run.
struct OptionsRun {
    // Brightness and view box as they were when the dialog opened, for Cancel to restore.
    int32_t gamma;
    int32_t viewBox;
    char brightness[IFOPT_LABEL + 1];
    // The volumes being edited; the stored ones change on OK.
    IFaceVolumes working;
    // Kept apart from working.music, because 0 here means music off and must not erase the stored
    // volume.
    int32_t musicSlider;
    // False when the music mode is neither 0 nor 1; the slider is then hidden and OK leaves the
    // music settings alone.
    bool musicShown;
    // Label beginnings, one per row of ifopt_volumeRows and in the same order. The current value
    // is printed after them at each change.
    char volumeLabels[5][IFOPT_LABEL + 1];
    char zeroWord[IFOPT_ZERO];
};
OptionsRun ifopt;

const LabelPair ifopt_optionsLabels[] = {{10, 11}, {14, 15}, {0, 0}};
const LabelPair ifopt_volumeLabels[] = {{3, 1}, {17, 18}, {19, 20}, {21, 22}, {23, 24}, {0, 0}};
// The order counts: entry i takes the i-th label text when the dialog is created. That is why {37,
// 38}, out of numerical order, must stay ninth to get "&7708".
const LabelPair ifopt_gameLabels[] = {{25, 26}, {27, 28}, {29, 30}, {31, 32}, {33, 34}, {35, 36},
                                      {39, 40}, {41, 42}, {37, 38}, {43, 44}, {45, 46}, {0, 0}};

// The input drivers of the buttons 4 to 7.
const char* const ifopt_drivers[4] = {"Joystick", "Mouse", "Keyboard", "~JoystickMouseKeyboard"};

}  // namespace

// ---------------------------------------------------------------- shared

static uintptr_t ifopt_Text(const char* text)
{
    return reinterpret_cast<uintptr_t>(text);
}

// Packs a slider's range into one parameter, minimum in the low 16 bits and maximum in the high
// 16. -4 to 4 gives 0x0004FFFC. Going through 16 bits unsigned keeps the sign of a negative
// minimum from spilling into the maximum.
static uintptr_t ifopt_Range(int32_t minimum, int32_t maximum)
{
    return uintptr_t((uint32_t(uint16_t(int16_t(minimum)))) | (uint32_t(uint16_t(int16_t(maximum))) << 16));
}

// Finds a control by its id in the dialog's own table, or gives null. Unlike the row lookup below,
// it returns the live control.
static IFACE_CONTROL ifopt_Control(IFACE_DIALOG dialog, int32_t id)
{
    for (IFACE_CONTROLS* row = dialog->ic; row && row->ictType; ++row)
        if (row->iControlID == id)
            return row->icReserved;
    return nullptr;
}

// Returns the table row itself, whose rectangle stays as designed while the control's area is
// changed.
static const IFACE_CONTROLS* ifopt_Row(const IFACE_CONTROLS* rows, int32_t id)
{
    for (; rows && rows->ictType; ++rows)
        if (rows->iControlID == id)
            return rows;
    return nullptr;
}

// The value is stored as given: the dialogs here use 0 and also 2.
static void ifopt_SetVisible(IFACE_DIALOG dialog, int32_t id, int32_t visible)
{
    if (IFACE_CONTROL control = ifopt_Control(dialog, id))
        control->bIsVisible = visible;
}

static void ifopt_Font(IFACE_DIALOG dialog, int32_t id, int32_t font)
{
    IFace_SendMessage(dialog, id, IFACE_CM_SETFONT, reinterpret_cast<uintptr_t>(IFace_GetFont(font)), 0);
}

// A slider or button that gains or loses the focus shows it on its label.
static void ifopt_Focus(IFACE_DIALOG dialog, const LabelPair* pairs, uintptr_t p1, uintptr_t p2)
{
    // A control without a pair, such as OK, matches nothing and recolours nothing.
    for (; pairs->control || pairs->label; ++pairs)
        if (pairs->control == int32_t(intptr_t(p1)))
            IFace_SendMessage(dialog, pairs->label, IFACE_CM_SETSTYLE, p2 ? IFOPT_WHITE : IFOPT_BLACK, IFOPT_CENTRED);
}

// OK and Cancel end with the same result, and the functions that run these dialogs ignore it.
// Whatever a choice changes must therefore be done before this call.
static void ifopt_End(IFACE_DIALOG dialog)
{
    dialog->dwReturn = 0xFFFFFFFFu;
    dialog->bKeepGoing = 0;
}

// A LOCAL.MSG text of at most size-1 bytes followed by a blank.
static void ifopt_Label(int32_t id, char* out, int32_t size)
{
    // The text is fetched with one byte less than the buffer holds, which leaves room for the
    // blank. An empty text still gives a single blank.
    memset(out, 0, size_t(size));
    Info_GetText(id, out, size - 1);
    strncat(out, " ", size_t(size) - strlen(out) - 1);
}

// ---------------------------------------------------------------- volumes

void IFace_ApplyVolumes(const IFaceVolumes* volumes)
{
    // Null selects the stored volumes; the volume dialog passes its working copy to preview them.
    const IFaceVolumes& v = volumes ? *volumes : IFace_state.volumes;
    IFace_game.setMasterVolume(v.master);
    // Each volume is scaled by the master, with 127 as full. The product comes before the division
    // to keep precision: 100 at master 64 gives 6400 / 127 = 50.
    IFace_game.setStreamVolume(v.cutscene * v.master / 127);
    IFace_game.setGroupVolume(0, v.effects * v.master / 127);
    IFace_game.setGroupVolume(1, v.taunts * v.master / 127);
    // Outside mode 1 the music is silenced whatever its volume, so the mode has to be set before
    // this function runs.
    IFace_game.setMusicVolume(IFace_game.getMusicMode() == 1 ? v.music * v.master / 127 : 0);
}

int IFace_GetInvincibility(void)
{
    // Starts as "N", the answer if the lookup leaves the buffer alone. A capital Y in first place
    // is what counts as on.
    char text[8] = "N";
    IFace_host.getPreference("Cheats", "Invincibility", text, sizeof text);
    text[sizeof text - 1] = 0;
    return text[0] == 'Y' ? 1 : 0;
}

// Stores the preference and returns the value as 0 or 1. It doesn't touch the running game, which
// the game-option dialog tells separately.
int IFace_SetInvincibility(int on)
{
    IFace_host.setPreference("Cheats", "Invincibility", on ? "Y" : "N");
    return on ? 1 : 0;
}

// ---------------------------------------------------------------- options

static void ifopt_ShowViewBox(IFACE_DIALOG dialog, int32_t index)
{
    IFACE_CONTROL frame = ifopt_Control(dialog, 13);
    const IFACE_CONTROLS* row = ifopt_Row(dialog->ic, 13);
    if (!frame || !row)
        return;
    // Starts from the table's rectangle and not from the frame's current area. Otherwise each move
    // of the slider would work on an already resized frame.
    int32_t x = row->irRect.dwLeft, y = row->irRect.dwTop, w = row->irRect.dwWidth, h = row->irRect.dwHeight;
    IFace_game.viewBoxRect(index, &x, &y, &w, &h);
    // The fields go in as top, left, height, width, hence y before x and h before w.
    frame->irArea = IFACE_RECT{y, x, h, w};
}

// Handles the messages of the options dialog. Creation saves the current settings, slider changes
// apply at once, and Cancel puts the saved settings back. Buttons 4 to 9 open other dialogs while
// this one stays open.
uintptr_t iface_ControlsProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    // A slider reports its value after every key, also after the Esc that
    // ended the dialog: nothing changes once the dialog has ended.
    if (message == IFACE_DM_CHANGED && !dialog->bKeepGoing)
        return 0;
    switch (message) {
    case IFACE_DM_CREATE: {
        ifopt.gamma = Display_SetGamma(100);   // outside -4..4: only asks
        ifopt.viewBox = IFace_game.getViewBox();
        ifopt_Label(5108, ifopt.brightness, sizeof ifopt.brightness);
        IFace_SendMessage(dialog, 0, IFACE_CM_SET, ifopt_Text("&7500"), uintptr_t(-1));
        ifopt_Font(dialog, 0, IFACE_FONT_FL3X);
        IFace_SendMessage(dialog, 11, IFACE_CM_SET, ifopt_Text("&7505"), uintptr_t(-1));
        const char* labels[][2] = {{"&7501", nullptr}, {"&7502", nullptr}, {"&7503", nullptr}, {"&7504", nullptr}};
        // Buttons 4 to 7 follow the order of ifopt_drivers. One whose driver isn't installed gets
        // visibility 2, not the 0 used elsewhere for hiding.
        for (int32_t b = 0; b < 4; ++b) {
            IFace_SendMessage(dialog, 4 + b, IFACE_CM_SET, ifopt_Text(labels[b][0]), 0);
            if (!IFace_game.isDriverInstalled("Controls", ifopt_drivers[b]))
                ifopt_SetVisible(dialog, 4 + b, 2);
        }
        IFace_SendMessage(dialog, 8, IFACE_CM_SET, ifopt_Text("&7507"), 0);
        IFace_SendMessage(dialog, 9, IFACE_CM_SET, ifopt_Text("&7506"), 0);
        IFace_SendMessage(dialog, IFACE_ID_CANCEL, IFACE_CM_SET, ifopt_Text("&7110"), 0);
        IFace_SendMessage(dialog, IFACE_ID_OK, IFACE_CM_SET, ifopt_Text("&7109"), 0);
        for (int32_t i : {11, 10, 4, 5, 6, 7, 15, 14, 8, 9, int32_t(IFACE_ID_CANCEL), int32_t(IFACE_ID_OK)})
            ifopt_Font(dialog, i, IFACE_FONT_F24);
        IFace_SendMessage(dialog, 12, IFACE_CM_SET, 0, 0);
        IFace_SendMessage(dialog, 13, IFACE_CM_SET, IFOPT_PREVIEW, IFOPT_PREVIEW);
        const int32_t count = IFace_game.viewBoxCount();
        // The slider runs one below the view box number, so box 0 can't be chosen here. With 10
        // boxes it goes from 0 to 8 for boxes 1 to 9. With fewer than two boxes the range shrinks
        // to 0..0 instead of turning negative.
        IFace_SendMessage(dialog, 10, IFACE_CM_SET, ifopt_Range(0, count - 2 > 0 ? count - 2 : 0),
                          uintptr_t(uint16_t(int16_t(ifopt.viewBox - 1))));
        // The same limits that Display_SetGamma accepts. The cast to 16 bits carries negative
        // values such as -4.
        IFace_SendMessage(dialog, 14, IFACE_CM_SET, ifopt_Range(-4, 4), uintptr_t(uint16_t(int16_t(ifopt.gamma))));
        break;
    }
    case IFACE_DM_CHANGED: {
        const int32_t value = int32_t(intptr_t(p2));
        if (id == 10) {
            // Adds back the 1 taken off when the slider was set up, then fits the preview frame to
            // the same box.
            IFace_game.setViewBox(value + 1);
            ifopt_ShowViewBox(dialog, value + 1);
        } else if (id == 14) {
            char text[IFOPT_LABEL + 16];
            // Built from the saved beginning each time, so an old number is replaced, not
            // extended.
            snprintf(text, sizeof text, "%s%d", ifopt.brightness, value);
            IFace_SendMessage(dialog, 15, IFACE_CM_SET, ifopt_Text(text), uintptr_t(-1));
            Display_SetGamma(value);
        }
        break;
    }
    case IFACE_DM_TAB:
        IFace_TabFocus(dialog, p1, p2);
        break;
    case IFACE_DM_FOCUS:
        ifopt_Focus(dialog, ifopt_optionsLabels, p1, p2);
        break;
    case IFACE_DM_COMMAND:
        if (id >= 4 && id <= 7) {
            // Button 6, for example, gives index 2, the keyboard driver.
            IFace_game.configureDriver("Controls", ifopt_drivers[id - 4]);
        } else if (id == 8) {
            IFace_VolumeDialog();
        } else if (id == 9) {
            IFace_GameOptionsDialog();
        } else if (id == IFACE_ID_OK) {
            char text[16];
            // Reads the box now in force, since ifopt.viewBox still holds the one from the
            // opening. The previewed brightness simply stays.
            snprintf(text, sizeof text, "%d", IFace_game.getViewBox());
            IFace_host.setPreference(nullptr, "View Box", text);
            ifopt_End(dialog);
        } else if (id == IFACE_ID_CANCEL) {
            // The previewed size is not kept: neither in the shell's variable
            // nor in the stored preference, which the preview wrote.
            IFace_game.putViewBox(ifopt.viewBox);
            char text[16];
            snprintf(text, sizeof text, "%d", ifopt.viewBox);
            IFace_host.setPreference(nullptr, "View Box", text);
            // Undoes the previewed brightness, which was applied with each move of the slider.
            Display_SetGamma(ifopt.gamma);
            ifopt_End(dialog);
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- volumes dialog

namespace {
// Slider id, label id, label text, and the working value it edits.
struct VolumeRow {
    // The pointer to a member lets one loop serve all the rows, each reading and writing its own
    // field.
    int32_t slider, label, text;
    int32_t IFaceVolumes::*value;
};
const VolumeRow ifopt_volumeRows[5] = {
    {3, 1, 5109, &IFaceVolumes::master},   {17, 18, 5110, &IFaceVolumes::cutscene},
    {19, 20, 5111, &IFaceVolumes::effects}, {21, 22, 5112, &IFaceVolumes::taunts},
    {23, 24, 5113, &IFaceVolumes::music},
};
}  // namespace

// Handles the messages of the volume dialog. All sliders but the music one are heard while they
// move, through the working copy. OK stores that copy, and Cancel applies the stored volumes
// again.
uintptr_t iface_VolumesProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    // A slider reports its value after every key, also after the Esc that
    // ended the dialog: nothing changes once the dialog has ended.
    if (message == IFACE_DM_CHANGED && !dialog->bKeepGoing)
        return 0;
    switch (message) {
    case IFACE_DM_CREATE: {
        ifopt.working = IFace_state.volumes;
        const int32_t mode = IFace_game.getMusicMode();
        ifopt.musicShown = mode == 0 || mode == 1;
        // With music off the slider stands at 0, although the stored volume may be higher.
        ifopt.musicSlider = mode == 1 ? IFace_state.volumes.music : 0;
        memset(ifopt.zeroWord, 0, sizeof ifopt.zeroWord);
        Info_GetText(5115, ifopt.zeroWord, sizeof ifopt.zeroWord);
        IFace_SendMessage(dialog, 0, IFACE_CM_SET, ifopt_Text("&7600"), uintptr_t(-1));
        ifopt_Font(dialog, 0, IFACE_FONT_FL3X);
        IFace_SendMessage(dialog, IFACE_ID_CANCEL, IFACE_CM_SET, ifopt_Text("&7602"), 0);
        IFace_SendMessage(dialog, IFACE_ID_OK, IFACE_CM_SET, ifopt_Text("&7601"), 0);
        ifopt_Font(dialog, IFACE_ID_CANCEL, IFACE_FONT_F24);
        ifopt_Font(dialog, IFACE_ID_OK, IFACE_FONT_F24);
        for (int32_t r = 0; r < 5; ++r) {
            const VolumeRow& row = ifopt_volumeRows[r];
            // Must be filled before the slider reports a change, since the change handler prints
            // the label from this text.
            ifopt_Label(row.text, ifopt.volumeLabels[r], sizeof ifopt.volumeLabels[r]);
            ifopt_Font(dialog, row.label, IFACE_FONT_F24);
            ifopt_Font(dialog, row.slider, IFACE_FONT_F24);
            // A hidden music row gets no range and no value.
            if (row.slider == 23 && !ifopt.musicShown) {
                ifopt_SetVisible(dialog, 23, 0);
                ifopt_SetVisible(dialog, 24, 0);
                continue;
            }
            const int32_t value = row.slider == 23 ? ifopt.musicSlider : ifopt.working.*row.value;
            IFace_SendMessage(dialog, row.slider, IFACE_CM_SET, ifopt_Range(0, 127), uintptr_t(value & 0xFFFF));
        }
        break;
    }
    case IFACE_DM_CHANGED:
        for (int32_t r = 0; r < 5; ++r) {
            const VolumeRow& row = ifopt_volumeRows[r];
            if (row.slider != id)
                continue;
            int32_t value = int32_t(intptr_t(p2));
            // Kept within the slider's range, because the percentage and the scaling by the master
            // both take 127 as full.
            value = value < 0 ? 0 : value > 127 ? 127 : value;
            char text[IFOPT_LABEL + IFOPT_ZERO + 16];
            // 0 shows a word instead of a number; other values show a rounded-down percentage. 127
            // gives 100 and 64 gives 50, while 1 gives a printed 0 and not the word.
            if (value == 0)
                snprintf(text, sizeof text, "%s%s", ifopt.volumeLabels[r], ifopt.zeroWord);
            else
                snprintf(text, sizeof text, "%s%u", ifopt.volumeLabels[r], unsigned(value * 100 / 127));
            IFace_SendMessage(dialog, row.label, IFACE_CM_SET, ifopt_Text(text), uintptr_t(-1));
            // The music slider updates its label and is remembered, but it is not heard before OK.
            // The other rows go into the working copy and are applied at once.
            if (row.slider == 23) {
                ifopt.musicSlider = value;
            } else {
                ifopt.working.*row.value = value;
                IFace_ApplyVolumes(&ifopt.working);
            }
        }
        break;
    case IFACE_DM_TAB:
        IFace_TabFocus(dialog, p1, p2);
        break;
    case IFACE_DM_FOCUS:
        ifopt_Focus(dialog, ifopt_volumeLabels, p1, p2);
        break;
    case IFACE_DM_COMMAND:
        if (id == IFACE_ID_OK) {
            // The stored music volume is carried over the copy, as the slider's value is handled
            // separately below.
            const int32_t music = IFace_state.volumes.music;
            IFace_state.volumes = ifopt.working;
            IFace_state.volumes.music = music;
            IFace_game.setMasterVolume(IFace_state.volumes.master);
            const struct {
                const char* name;
                int32_t value;
            } stored[] = {{"Unscaled FX Volume", IFace_state.volumes.effects},
                          {"Unscaled Taunts Volume", IFace_state.volumes.taunts},
                          {"Unscaled Cutscene Volume", IFace_state.volumes.cutscene}};
            // Stores the volumes before scaling by the master, so a later change of the master can
            // scale them afresh.
            for (const auto& s : stored) {
                char text[16];
                snprintf(text, sizeof text, "%d", s.value);
                IFace_host.setPreference("SOUND", s.name, text);
            }
            if (ifopt.musicShown) {
                // Slider 0 switches the music off and leaves the last volume in place, both in
                // memory and in the preferences.
                if (ifopt.musicSlider != 0) {
                    IFace_state.volumes.music = ifopt.musicSlider;
                    char text[16];
                    snprintf(text, sizeof text, "%d", ifopt.musicSlider);
                    IFace_host.setPreference("SOUND", "Unscaled Music Volume", text);
                }
                IFace_game.setMusicMode(ifopt.musicSlider != 0 ? 1 : 0);
            }
            // Has to follow the change of music mode, which decides whether the music gets its
            // volume or 0.
            IFace_ApplyVolumes(nullptr);
            ifopt_End(dialog);
        } else if (id == IFACE_ID_CANCEL) {
            // Nothing stored has changed yet, so applying the stored volumes takes back the
            // preview.
            IFace_ApplyVolumes(nullptr);
            ifopt_End(dialog);
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- game options

static int32_t ifopt_State(int on)
{
    return on ? IFOPT_STATE_ON : IFOPT_STATE_OFF;
}

// Asks the button itself. This dialog keeps no working copy, so the buttons hold its state until
// OK.
static int ifopt_IsOn(IFACE_DIALOG dialog, int32_t id)
{
    return IFace_SendMessage(dialog, id, IFACE_CM_GET, 0, 0) == IFOPT_STATE_ON ? 1 : 0;
}

// Handles the messages of the game-option dialog. Creation loads each setting into a button,
// toggling changes nothing outside the dialog, and OK reads the buttons back and saves them.
uintptr_t iface_GameOptionsProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    // A slider reports its value after every key, also after the Esc that
    // ended the dialog: nothing changes once the dialog has ended.
    if (message == IFACE_DM_CHANGED && !dialog->bKeepGoing)
        return 0;
    switch (message) {
    case IFACE_DM_CREATE: {
        IFace_SendMessage(dialog, 0, IFACE_CM_SET, ifopt_Text("&7500"), uintptr_t(-1));
        ifopt_Font(dialog, 0, IFACE_FONT_FL3X);
        static const char* const labels[] = {"&7700", "&7701", "&7702", "&7703", "&7704", "&7705",
                                             "&7706", "&7707", "&7708", "&7709", "&7710"};
        // Goes through the pairs and the texts by the same index. The count 11 leaves out the
        // table's closing {0, 0}.
        for (int32_t i = 0; i < 11; ++i) {
            const LabelPair& pair = ifopt_gameLabels[i];
            IFace_SendMessage(dialog, pair.label, IFACE_CM_SET, ifopt_Text(labels[i]), uintptr_t(-1));
            ifopt_Font(dialog, pair.label, IFACE_FONT_F24);
            IFace_SendMessage(dialog, pair.label, IFACE_CM_SETSTYLE, uintptr_t(-1), IFOPT_CENTRED);
        }
        // One number holds two switches: 2 is overlay alone, 3 both, 4 neither and 5 turning
        // alone. Buttons 33 and 35 show them separately, and OK joins them again.
        const int32_t map = IFace_game.loadMapPreference();
        // Each button with its current setting. Button 45 is the reverse of the stored flag: it is
        // on when blood is not suppressed.
        const struct {
            int32_t id;
            int on;
        } states[] = {
            {25, IFace_game.loadOption(IFACE_OPTION_HEADWAVE)},
            {27, IFace_GetInvincibility()},
            {29, IFace_game.loadOption(IFACE_OPTION_AUTOAIM)},
            {31, IFace_game.loadOption(IFACE_OPTION_AUTOPITCH)},
            {33, map == 3 || map == 5},
            {35, map == 2 || map == 3},
            {39, IFace_game.loadOption(IFACE_OPTION_CROSSHAIR)},
            {41, IFace_game.loadOption(IFACE_OPTION_PITCHRETURN)},
            {37, IFace_game.getModuleMode() == 2},
            {43, Display_IsTintingEnabled()},
            {45, !IFace_game.bloodSuppressed()},
        };
        for (const auto& s : states)
            IFace_SendMessage(dialog, s.id, IFACE_CM_SET, ifopt_Text(""), uintptr_t(ifopt_State(s.on)));
        IFace_SendMessage(dialog, IFACE_ID_CANCEL, IFACE_CM_SET, ifopt_Text("&7602"), 0);
        IFace_SendMessage(dialog, IFACE_ID_OK, IFACE_CM_SET, ifopt_Text("&7601"), 0);
        ifopt_Font(dialog, IFACE_ID_CANCEL, IFACE_FONT_F24);
        ifopt_Font(dialog, IFACE_ID_OK, IFACE_FONT_F24);
        // The pair is hidden when switching isn't allowed, and OK tests the same condition before
        // it reads button 45.
        if (!IFace_game.bloodSwitchAllowed()) {
            ifopt_SetVisible(dialog, 45, 0);
            ifopt_SetVisible(dialog, 46, 0);
        }
        break;
    }
    case IFACE_DM_TAB:
        IFace_TabFocus(dialog, p1, p2);
        break;
    case IFACE_DM_FOCUS:
        ifopt_Focus(dialog, ifopt_gameLabels, p1, p2);
        break;
    case IFACE_DM_COMMAND:
        if (id == IFACE_ID_OK) {
            if (IFace_game.bloodSwitchAllowed()) {
                const int blood = ifopt_IsOn(dialog, 45);
                // The button says shown and the flag says suppressed, hence the negation. The
                // preference is written along with the flag so that both agree.
                IFace_game.setBloodSuppressed(!blood);
                IFace_host.setPreference(nullptr, "Internal Backswitching", blood ? "19" : "17");
            }
            const int turns = ifopt_IsOn(dialog, 33), overlay = ifopt_IsOn(dialog, 35);
            // The reverse of the split made at creation. A loaded number outside 2 to 5 shows both
            // switches off and is saved as 4 on OK.
            IFace_game.saveMapPreference(turns ? (overlay ? 3 : 5) : (overlay ? 2 : 4));
            IFace_game.saveOption(IFACE_OPTION_CROSSHAIR, ifopt_IsOn(dialog, 39));
            // The button covers mode 2; switching it off selects mode 0.
            IFace_game.setModuleMode(ifopt_IsOn(dialog, 37) ? 2 : 0);
            Display_EnableTinting(ifopt_IsOn(dialog, 43));
            IFace_game.saveOption(IFACE_OPTION_AUTOPITCH, ifopt_IsOn(dialog, 31));
            IFace_game.saveOption(IFACE_OPTION_HEADWAVE, ifopt_IsOn(dialog, 25));
            IFace_game.saveOption(IFACE_OPTION_PITCHRETURN, ifopt_IsOn(dialog, 41));
            IFace_game.saveOption(IFACE_OPTION_AUTOAIM, ifopt_IsOn(dialog, 29));
            const int invincible = ifopt_IsOn(dialog, 27);
            const int32_t type = IFace_game.gameType();
            // In game types 4 and 5 the running game isn't told of the cheat. The preference is
            // stored in either case.
            if (type != 4 && type != 5)
                IFace_game.setInvincibleCheat(invincible);
            IFace_SetInvincibility(invincible);
            ifopt_End(dialog);
        } else if (id == IFACE_ID_CANCEL) {
            // No undo is needed, since nothing outside the dialog has been changed.
            ifopt_End(dialog);
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- running them

void IFace_OptionsDialog(void)
{
    // Runs modally and returns once the dialog has ended. The procedure has applied or restored
    // everything by then, so the result is dropped.
    IFace_RunDialog(iface_ControlsProc, iface_optionsControls, "NC1.PCX", nullptr);
}

// Also called from button 8 of the options dialog, in which case it runs on top of it.
void IFace_VolumeDialog(void)
{
    IFace_RunDialog(iface_VolumesProc, iface_volumeControls, "VOLUMES.PCX", nullptr);
}

// Button 9 of the options dialog opens this one in the same nested way.
void IFace_GameOptionsDialog(void)
{
    IFace_RunDialog(iface_GameOptionsProc, iface_gameOptionControls, "nc2.PCX", nullptr);
}
