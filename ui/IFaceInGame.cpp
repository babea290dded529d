// Message boxes, the quit confirmation, the pause notice, the in-game menu of
// each game type, and the defaults of the game seams the menus share.
#include "ui/IFaceInGame.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "devices/Config.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "devices/Text.h"
#include "platform/OsClock.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFacePopup.h"
#include "ui/IFaceSaveLoad.h"
#include "ui/Info.h"

// ---------------------------------------------------------------- game seams

namespace {
// Runs the modal question box drawn over the game and the menus built on it, and holds the table
// of game callbacks they use. iface_MessageBoxEx does the work: it resolves the item texts, then
// draws and reads input in a loop until a choice, Esc or a quit request ends it. The quit, pause,
// in-game and network notices pass it a short list and turn the returned index into an action or
// an IFace_game call. A busy flag in IFace_state admits one box at a time. The two arrays here
// back the default statistics slots.
int32_t ifgame_stats[15];
int32_t ifgame_totals[15];
}  // namespace

// The entries are matched to IFaceGameHost by position, so they must follow its declaration order.
// Many neighbours share a signature, and swapping two would still compile: the first four empty
// lambdas are requestQuit, pauseGame, resumeGame and invalidateScreen.
static const IFaceGameHost ifgame_defaults = {
    [] { return int32_t(1); },
    [] { return uint32_t(0); },
    [] {},
    [] {},
    [] {},
    [] {},
    [](char* buffer, int32_t size) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    },
    [] {},
    [] { return int32_t(1); },
    [](int32_t) {},
    [](int32_t) {},
    [] { return int32_t(1); },
    [](int32_t, int32_t*, int32_t*, int32_t*, int32_t*) {},
    [](int32_t volume) { Sound_SetMasterVolume(volume); },
    [] { return int32_t(2); },
    [](int32_t) {},
    [](int32_t) { return 0; },
    [](int32_t, int) {},
    [] { return int32_t(2); },
    [](int32_t) {},
    [] { return int32_t(0); },
    [](int32_t) {},
    [] { return 0; },
    [] { return 0; },
    [](int) {},
    [](int) {},
    [] { return ifgame_stats; },
    [] { return static_cast<const int32_t*>(ifgame_totals); },
    [] {
        // Adds the level record without clearing it, so a second call for the same level counts it
        // twice.
        for (int i = 0; i < 15; ++i)
            ifgame_totals[i] += ifgame_stats[i];
    },
    [] { return int32_t(1); },
    [](int32_t) {},
    [](const char*) { return 0; },
    [] {},
    [](int32_t, char*, int32_t, int32_t*, int32_t*, int32_t*) { return 0; },
    [](int32_t* red, int32_t* blue) { *red = *blue = 0; },
    [](const char* kind, const char* name) { return Config_IsDriverInstalled(kind, name); },
    [](const char* kind, const char* name) { Config_ConfigureDriver(kind, name); },
    [](int32_t volume) { Sound_SetStreamVolume(volume); },
    [](int32_t group, int32_t volume) { Sound_SetGroupVolume(group, volume); },
    [](int32_t volume) { Music_SetVolume(volume); },
    [] { return OsClock_GetTime(); },
    [](const int32_t*) { return int32_t(0); },
};

// A copy, so replacing slots here leaves the defaults intact for IFace_ResetGameHost.
IFaceGameHost IFace_game = ifgame_defaults;

void IFace_ResetGameHost(void)
{
    IFace_game = ifgame_defaults;
    // levelStats hands out a writable pointer, so a reset has to clear the records as well as the
    // slots.
    memset(ifgame_stats, 0, sizeof ifgame_stats);
    memset(ifgame_totals, 0, sizeof ifgame_totals);
}

// ---------------------------------------------------------------- message box

enum : uint32_t {
    // Compared with the low seven bits of a typed key; shift is tested separately.
    IFMB_KEY_ESC = 0x01,
    IFMB_KEY_TAB = 0x0F,
    IFMB_KEY_ENTER = 0x1C,
    IFMB_KEY_UP = 0x48,
    IFMB_KEY_DOWN = 0x50,
    IFMB_TEXT = 100,   // texts are cut at 99 characters
};

namespace {
struct BoxItem {
    // An empty text is not drawn and takes up no row in the box.
    char text[IFMB_TEXT];
    bool second;   // "|": the second click sound
};
}  // namespace

// The shown text of an item: a leading "|" dropped (and noted), then a
// LOCAL.MSG reference resolved. Anything else is shown as it stands.
static void ifmb_Resolve(const char* source, BoxItem* item)
{
    item->second = false;
    item->text[0] = 0;
    if (!source)
        return;
    // The bar is removed before the reference test, so "|&6056" gives the second sound and text
    // 6056.
    if (source[0] == '|') {
        item->second = true;
        ++source;
    }
    // A digit must follow the "&": "&6030" is looked up, while "&x" is shown as written.
    if (source[0] == '&' && source[1] >= '0' && source[1] <= '9') {
        Info_GetText(int32_t(strtol(source + 1, nullptr, 10)), item->text, sizeof item->text);
        return;
    }
    snprintf(item->text, sizeof item->text, "%s", source);
}

int iface_MessageBoxEx(const char* const* items)
{
    Display_SetBrightness(255);
    // The loop below runs serviceFrame, which may reach code that asks for another box; the flag
    // turns that request away.
    if (IFace_state.messageBoxBusy)
        return IFACE_MESSAGEBOX_BUSY;
    if (!items || !items[0])
        return -1;
    // From here on the function must run to its end, where the flag is cleared. An early return
    // would block later boxes.
    IFace_state.messageBoxBusy = 1;
    IFace_state.keyboardMode = 1;

    std::vector<BoxItem> list;
    for (const char* const* p = items; *p; ++p) {
        BoxItem item;
        ifmb_Resolve(*p, &item);
        list.push_back(item);
    }
    // Entry 0 is the prompt, so choice n sits at list[n + 1]. The count is 0 for a box with a
    // prompt alone.
    const int32_t choices = int32_t(list.size()) - 1;
    int32_t screenW = 640, screenH = 480;
    IFace_host.getScreenSize(&screenW, &screenH);
    const bool small = screenW < 480;
    MHANDLE promptFont = IFace_GetFont(small ? IFACE_FONT_SF3 : IFACE_FONT_MF3X);
    MHANDLE choiceFont = IFace_GetFont(small ? IFACE_FONT_F24 : IFACE_FONT_SF3);
    int32_t promptHeight = 0, promptAscent = 0, choiceHeight = 0, choiceAscent = 0;
    IFace_FontMetrics(promptFont, &promptHeight, &promptAscent);
    IFace_FontMetrics(choiceFont, &choiceHeight, &choiceAscent);
    const int32_t pitch = choiceHeight * 7 / 6;
    const bool hasPrompt = list[0].text[0] != 0;
    int32_t total = choiceHeight + pitch * (choices > 0 ? choices - 1 : 0);
    if (hasPrompt)
        total += promptHeight * 7 / 6;
    const int32_t top = (screenH - total) / 2;

    KbdContext* keys = iface_OpenKeys();
    TextContext context;
    Text_InitContext(&context, nullptr, nullptr);
    context.flags = TEXT_CENTER;
    iface_AcquireClickSounds();
    IFace_Popup(IFACE_POPUP_OPEN, 0, 0);
    int mx = 0, my = 0, buttons = 0;
    // Gives the loop a starting sample, so a button already held when the box opens is not taken
    // for a click.
    iface_ReadMouse(&mx, &my, &buttons);

    int32_t highlighted = 0;
    // Differs from the initial highlight, so the first pass plays the sound of the first choice.
    int32_t sounded = -1;
    // -2 means unanswered; the loop cannot end with it, so callers can read that value as a
    // refused box.
    int result = -2;
    while (result == -2) {
        IFace_Popup(IFACE_POPUP_REDRAW, 0, 0);
        const int lastX = mx, lastY = my, lastButtons = buttons;
        iface_ReadMouse(&mx, &my, &buttons);
        const bool click = (buttons & 1) && !(lastButtons & 1);
        const bool moved = mx != lastX || my != lastY;
        int32_t candidate = -1;

        Bitmap screen{};
        // The pointer is tested while drawing because the row positions are worked out there. If
        // the lock fails, this pass still handles keys.
        if (IFace_host.lockScreen(&screen) == 0) {
            context.target = &screen;
            int32_t y = top;
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i].text[0])
                    continue;
                const int32_t choice = int32_t(i) - 1;
                IFace_Popup(IFACE_POPUP_TEXTMAP, choice == highlighted ? 1 : 0, reinterpret_cast<uintptr_t>(&context));
                // A resting pointer is ignored, so it does not take the highlight back from the
                // arrow keys. Just the height is tested; the pointer may be anywhere across the
                // row.
                if (i > 0 && (moved || click) && my >= y && my < y + pitch) {
                    candidate = choice;
                    IFace_state.keyboardMode = 0;
                    if (click)
                        result = choice;
                }
                context.font = i == 0 ? promptFont : choiceFont;
                context.x = screenW / 2;
                context.y = y + (i == 0 ? promptAscent : choiceAscent);
                Text_DrawText(&context, list[i].text);
                y += pitch;
                // Corrects the step for the prompt's own font: with heights 24 and 12 its row
                // takes 14 + 12 = 26 lines.
                if (i == 0)
                    y += promptHeight - choiceHeight;
            }
            iface_DrawCursor(&screen, &mx, &my, nullptr);
            IFace_host.unlockScreen(&screen);
        }
        // A click ends the box before the keyboard is read, so a key typed in the same pass cannot
        // replace the answer.
        if (result != -2) {
            highlighted = result;
            break;
        }

        const uint32_t key = keys ? Kbd_GetTypedKeyEx(keys) : 0;
        if (key && choices > 0) {
            const uint32_t scan = key & 0x7F;
            const bool shift = (key & KBD_MOD_SHIFT) != 0;
            if (scan == IFMB_KEY_ESC) {
                result = -1;
            } else if (scan == IFMB_KEY_ENTER) {
                IFace_state.keyboardMode = 1;
                result = highlighted;
            } else if (scan == IFMB_KEY_UP || (scan == IFMB_KEY_TAB && shift)) {
                IFace_state.keyboardMode = 1;
                // Adding choices keeps the remainder from going negative: with three choices, up
                // from 0 gives 2. Shift+Tab is tested here first because the next branch accepts
                // Tab with or without shift.
                candidate = (highlighted + choices - 1) % choices;
            } else if (scan == IFMB_KEY_DOWN || scan == IFMB_KEY_TAB) {
                IFace_state.keyboardMode = 1;
                candidate = (highlighted + 1) % choices;
            }
        } else if (key && (key & 0x7F) == IFMB_KEY_ESC) {
            // A box without choices has no row to click and ignores Enter; Esc or a quit request
            // closes it.
            result = -1;
        }
        if (result != -2)
            break;
        if (candidate >= 0)
            highlighted = candidate;
        // Sounds once per change of highlight. The size test covers a box with no choices, where
        // list[1] does not exist.
        if (highlighted != sounded && highlighted + 1 < int32_t(list.size())) {
            if (list[size_t(highlighted) + 1].second)
                iface_PlaySecondClickSound();
            else
                iface_PlayClickSound();
            sounded = highlighted;
        }
        IFace_host.pageFlip();
        IFace_Popup(IFACE_POPUP_PULSE, 0, 0);
        IFace_host.processMessages();
        IFace_host.serviceFrame();
        if (IFace_host.quitRequested())
            result = -1;
    }

    if (keys)
        Kbd_DestroyContext(keys);
    iface_WaitMouseRelease();
    iface_ReleaseClickSounds();
    IFace_Popup(IFACE_POPUP_CLOSE, 0, 0);
    // Cleared last, so nothing run during the clean-up can open a second box.
    IFace_state.messageBoxBusy = 0;
    return result;
}

int IFace_MessageBox(const char* const* items)
{
    const int result = iface_MessageBoxEx(items);
    // A refused box looks like the first choice here; a caller that must tell them apart uses
    // iface_MessageBoxEx.
    return result == IFACE_MESSAGEBOX_BUSY ? 0 : result;
}

// ---------------------------------------------------------------- the fixed lists

static const char* const ifmb_quit[] = {"&6030", "&6031", "&6032", nullptr};
static const char* const ifmb_pause[] = {"&6040", "&6041", nullptr};
// The positions are the IFACE_ACTION_ values, from 0 for resume to 6 for quit, so reordering the
// entries changes what they do.
static const char* const ifmb_single[] = {"", "&6050", "&6051", "&6052", "&6053", "&6054", "&6055", "|&6056", nullptr};
static const char* const ifmb_host[] = {"", "&6050", "&6052", "&6053", "|&6056", nullptr};
// Keeps the same positions as the host list, because IFace_InGameMenu renumbers both in the same
// way.
static const char* const ifmb_client[] = {"", "&6050", "&6057", "&6053", "|&6056", nullptr};

int IFace_ConfirmQuit(void)
{
    // A box refused because another is open is not a "yes".
    if (iface_MessageBoxEx(ifmb_quit) != 0)
        return -1;
    IFace_game.requestQuit();
    return 0;
}

void IFace_ShowPaused(int quiet)
{
    // Pause and resume stay paired in the quiet case too, where one follows the other with no box
    // between them.
    IFace_game.pauseGame();
    if (!quiet)
        IFace_MessageBox(ifmb_pause);
    IFace_game.invalidateScreen();
    IFace_game.resumeGame();
}

int IFace_InGameMenu(void)
{
    const int32_t type = IFace_game.gameType();
    int result;
    if (type >= 1 && type <= 3) {
        result = IFace_MessageBox(ifmb_single);
    } else if (type == 4 || type == 5) {
        result = IFace_MessageBox(type == 5 ? ifmb_host : ifmb_client);
        if (result > 0) {
            // These lists have no restart, save or load entry, so choices 1 and 2 become leave (2)
            // and options (3), while choice 3 becomes 4 and is then turned into quit (6).
            result += 1;
            if (result == 4)
                result = IFACE_ACTION_QUIT;
        }
    } else {
        result = -1;
    }
    IFace_game.invalidateScreen();
    // Esc and unknown types arrive as -1. A refused box gives 0, which is resume as well.
    return result < 0 ? IFACE_ACTION_RESUME : result;
}

const char* IFace_InGameLoadMenu(void)
{
    return IFace_LoadMenu();
}

int IFace_ShowNetMessage(const char* text)
{
    // The received text is drawn literally (never used as a format).
    const char* items[] = {text ? text : "", "&6063", nullptr};
    return IFace_MessageBox(items);
}
