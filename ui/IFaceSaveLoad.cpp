// The save and load menus: one picture, nine slots with their descriptions,
// a cancel box, and the thumbnail (taken from the frozen game screen when
// saving, read from the slot's file when loading).
#include "ui/IFaceSaveLoad.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/ByteOrder.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Text.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/IFacePopup.h"
#include "ui/Info.h"

// Runs the modal save and load menus and reads the slot files they list. Both menus fill a
// SlotMenu, open the shared screen, then loop over drawing, mouse and typed keys until a choice, a
// cancel or a quit request, and close the screen before returning. Descriptions come from
// iface_ListSavedGames and thumbnails from either the popup layer's captured image or a slot file,
// with ifsl_OpenSlot checking each file first. A successful choice returns a name held in the
// static ifsl_fileName and force-closes the popup layer; a cancel returns null and leaves that
// layer open.
enum : uint32_t {
    IFSL_KEY_ESC = 0x01,
    IFSL_KEY_BACKSPACE = 0x0E,
    IFSL_KEY_TAB = 0x0F,
    IFSL_KEY_ENTER = 0x1C,
    IFSL_KEY_UP = 0x48,
    IFSL_KEY_DOWN = 0x50,
    IFSL_NAME = 600,
    IFSL_ENTRY = 16,
};

// Menu layout (screen coordinates of the 640 x 480 menu mode).
enum : int32_t {
    IFSL_THUMB_X = 58,
    IFSL_THUMB_Y = 207,
    IFSL_SLOT_X = 410,
    IFSL_SLOT_TOP = 43,
    // The slot pitch is also written as a plain 40 in ifsl_SlotAt, and ifsl_Draw offsets its
    // frames by 38 and 39, so these must change together or clicks and frames drift away from the
    // text.
    IFSL_SLOT_PITCH = 40,
    IFSL_BAND_LEFT = 400,
    IFSL_BAND_RIGHT = 600,
    IFSL_CANCEL_TOP = 411,
    IFSL_CANCEL_LEFT = 440,
    IFSL_CANCEL_HEIGHT = 21,
    IFSL_CANCEL_WIDTH = 129,
    IFSL_CANCEL_TEXT_X = 504,
    IFSL_CANCEL_TEXT_Y = 409,
    IFSL_TITLE_X = 200,
    IFSL_TITLE_Y = 47,
    IFSL_COLOUR_SELECTED = 157,
    IFSL_COLOUR_EDITING = 255,
    IFSL_COLOUR_NORMAL = 156,
    IFSL_TEXT_SAVE_TITLE = 5018,
    IFSL_TEXT_LOAD_TITLE = 5017,
    IFSL_TEXT_EMPTY = 5075,
    IFSL_TEXT_CANCEL = 7110,
};

static ModuleServices* ifsl_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// ---------------------------------------------------------------- slots and files

bool iface_SaveSlotName(int32_t slot, char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return false;
    // Emptied first, so a failure after this point leaves an empty string and not stale text.
    buffer[0] = 0;
    char directory[IFSL_NAME] = "";
    if (IFace_game.makeSaveDir(directory, sizeof directory) != 0)
        return false;
    // The directory must bring its own trailing separator, as the format adds none. Slot 3 gives
    // the directory followed by SAVE003.XSG.
    const int n = snprintf(buffer, size_t(size), "%sSAVE%03u.XSG", directory, unsigned(slot));
    if (n < 0 || n >= size) {
        // A cut name would be another file: no name at all.
        ifsl_Services()->errorPrint("IFACE: the save file name does not fit: %s\n", directory);
        buffer[0] = 0;
        return false;
    }
    return true;
}

// Opens a slot file and checks its saved-game header; 0 when it is not one.
static MFILE ifsl_OpenSlot(const char* name)
{
    ModuleServices* phs = ifsl_Services();
    MFILE file = name && *name ? phs->fileOpen(name, "rb") : nullptr;
    if (!file)
        return nullptr;
    uint8_t head[12];
    // Success leaves the file positioned just after these 12 bytes, where the description starts;
    // both readers below count on that. The caller closes the file.
    if (phs->fileRead(file, head, sizeof head) != int32_t(sizeof head) || memcmp(head, "MRSB", 4) != 0 ||
        ByteOrder_GetU32(head + 4) != 1 || ByteOrder_GetU32(head + 8) != 2) {
        phs->fileClose(file);
        return nullptr;
    }
    return file;
}

char** iface_ListSavedGames(int32_t count)
{
    ModuleServices* phs = ifsl_Services();
    if (count < 0)
        count = 0;
    // One extra pointer stays null and ends the list, which is how iface_FreeSavedGames finds its
    // end without a count.
    auto** list = static_cast<char**>(phs->memAlloc(uint32_t(sizeof(char*) * size_t(count + 1))));
    if (!list)
        return nullptr;
    memset(list, 0, sizeof(char*) * size_t(count + 1));
    for (int32_t i = 0; i < count; ++i) {
        list[i] = static_cast<char*>(phs->memAlloc(IFSL_ENTRY));
        if (!list[i]) {
            iface_FreeSavedGames(list);
            return nullptr;
        }
        // A slot without a usable file keeps an empty string, not a null pointer, because a null
        // would end the list early and leak the entries after it.
        memset(list[i], 0, IFSL_ENTRY);
        char name[IFSL_NAME];
        if (!iface_SaveSlotName(i, name, sizeof name))
            continue;
        MFILE file = ifsl_OpenSlot(name);
        if (!file)
            continue;
        char text[IFACE_SAVE_DESCRIPTION] = {};
        if (phs->fileRead(file, text, sizeof text) == int32_t(sizeof text)) {
            for (int32_t k = 0; k < IFACE_SAVE_DESCRIPTION; ++k) {
                const uint8_t c = uint8_t(text[k]);
                // The first control byte, including the terminating zero, ends the text. The
                // zeroed entry supplies the terminator, so IFACE_SAVE_DESCRIPTION has to stay
                // below IFSL_ENTRY if a text of full length is to keep one.
                if (c < 32)
                    break;
                list[i][k] = char(toupper(c));
            }
        }
        phs->fileClose(file);
    }
    return list;
}

void iface_FreeSavedGames(char** list)
{
    if (!list)
        return;
    for (char** p = list; *p; ++p)
        IFace_Free(*p);
    IFace_Free(list);
}

void iface_ReadThumbnail(const char* fileName, uint8_t* pixels)
{
    const size_t bytes = size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT;
    // Cleared before anything can fail, so an absent or rejected file yields a blank thumbnail.
    memset(pixels, 0, bytes);
    ModuleServices* phs = ifsl_Services();
    MFILE file = ifsl_OpenSlot(fileName);
    if (!file)
        return;
    uint8_t size[8];
    // Skips the description to reach the two stored dimensions. They must equal the thumbnail
    // constants exactly, because the caller's buffer has that fixed size and no scaling is done.
    if (phs->fileSeek(file, IFACE_SAVE_DESCRIPTION, 1) == 0 && phs->fileRead(file, size, 8) == 8 &&
        ByteOrder_GetU32(size) == uint32_t(IFACE_THUMB_WIDTH) && ByteOrder_GetU32(size + 4) == uint32_t(IFACE_THUMB_HEIGHT)) {
        if (phs->fileRead(file, pixels, int32_t(bytes)) == int32_t(bytes)) {
            // Undoes the offset IFace_SaveMenu adds before handing its pixels out; the byte
            // arithmetic wraps, so the two cancel exactly.
            for (size_t i = 0; i < bytes; ++i)
                pixels[i] = uint8_t(pixels[i] - IFACE_THUMB_MASK);
        } else {
            memset(pixels, 0, bytes);   // a cut file shows nothing rather than part of one
        }
    }
    phs->fileClose(file);
}

// ---------------------------------------------------------------- thumbnail

// Nearest-pixel reduction of the captured screen into the thumbnail, stepped
// with error counters; a row that maps to the same source row is a copy.
static void ifsl_Shrink(const Bitmap* source, Bitmap* target)
{
    const int32_t tw = target->width, th = target->height;
    const int32_t sw = source->width, sh = source->height;
    // Starting at -1 means the first row never matches, so the copy below always has a finished
    // row above it to read.
    int32_t sourceRow = 0, rowError = th, previousRow = -1;
    for (int32_t r = 0; r < th; ++r) {
        uint8_t* out = target->bits + size_t(r) * size_t(tw);
        const int32_t row = sourceRow < sh ? sourceRow : sh - 1;
        if (row == previousRow) {
            // Happens when the target is taller than the source: 2 source rows into 4 target rows
            // read rows 0, 0, 1, 1, and the second of each pair is copied.
            memcpy(out, out - tw, size_t(tw));
        } else {
            const uint8_t* in = source->bits + size_t(row) * size_t(sw);
            int32_t sourceColumn = 0, columnError = tw;
            for (int32_t c = 0; c < tw; ++c) {
                out[c] = in[sourceColumn < sw ? sourceColumn : sw - 1];
                // The counter makes target column c read source column c * sw / tw, rounded down,
                // without a division for steps that stay on the same pixel. With 5 source and 2
                // target columns it goes from 2 to -3, n is 2, the next column read is 2 and the
                // counter returns to 1. The rows below work the same way.
                columnError -= sw;
                if (columnError < 1) {
                    const int32_t n = (tw - columnError) / tw;
                    sourceColumn += n;
                    columnError += n * tw;
                }
            }
        }
        previousRow = row;
        rowError -= sh;
        if (rowError < 1) {
            const int32_t n = (th - rowError) / th;
            sourceRow += n;
            rowError += n * th;
        }
    }
}

// ---------------------------------------------------------------- the menus

namespace {
// The working state of one menu run, zeroed at the start and living on the menu's stack. Both
// menus use the same fields, though editing and edit change only while saving.
struct SlotMenu {
    bool saving;
    // Owned by the menu; null when memory ran out, in which case ifsl_Slot reads each slot as
    // empty.
    char** slots;
    IFaceHeldPicture picture;
    KbdContext* keys;
    TextContext slotText, titleText;
    uint8_t maps[3][256];    // normal, selected, editing
    char title[41];
    char cancel[41];
    char empty[31];
    // A slot index, or IFACE_SAVE_CANCEL for the cancel box.
    int32_t cursor;
    bool editing;
    // The text being typed, reloaded from the slot list whenever the cursor moves to another slot.
    char edit[IFACE_SAVE_DESCRIPTION];
    // Owned by the menu until IFace_SaveMenu hands it to its caller; otherwise freed before the
    // menu returns.
    Bitmap thumbnail;
    bool showThumbnail;
};
// Static because both menus return a pointer to it. The next successful choice overwrites it, so a
// caller that needs the name longer must copy it.
char ifsl_fileName[IFSL_NAME];
}  // namespace

static void ifsl_Map(uint8_t* map, uint8_t colour)
{
    // Value 0 stays 0 and all other glyph values become the one colour, so the text is drawn flat.
    map[0] = 0;
    for (int i = 1; i < 256; ++i)
        map[i] = colour;
}

static void ifsl_Open(SlotMenu* menu)
{
    // Needs the saving flag set beforehand, as it selects the title. The click sounds taken and
    // the input paused here are given back in ifsl_Close, so each open needs its close.
    Display_SetBrightness(255);
    iface_AcquireClickSounds();
    Info_GetText(menu->saving ? IFSL_TEXT_SAVE_TITLE : IFSL_TEXT_LOAD_TITLE, menu->title, sizeof menu->title);
    Info_GetText(IFSL_TEXT_CANCEL, menu->cancel, sizeof menu->cancel);
    Info_GetText(IFSL_TEXT_EMPTY, menu->empty, sizeof menu->empty);
    IFace_host.pauseInput();
    ifsl_Map(menu->maps[0], IFSL_COLOUR_NORMAL);
    ifsl_Map(menu->maps[1], IFSL_COLOUR_SELECTED);
    ifsl_Map(menu->maps[2], IFSL_COLOUR_EDITING);
    Text_InitContext(&menu->slotText, nullptr, nullptr);
    menu->slotText.font = IFace_GetFont(IFACE_FONT_F24);
    Text_InitContext(&menu->titleText, nullptr, nullptr);
    menu->titleText.font = IFace_GetFont(IFACE_FONT_FL3X);
    menu->titleText.flags = TEXT_CENTER;
    menu->titleText.colorMap = IFace_state.dialogHighlightMap;
}

static void ifsl_OpenScreen(SlotMenu* menu, const Palette* picturePalette)
{
    menu->slots = iface_ListSavedGames(IFACE_SAVE_SLOTS);
    // The result can be ignored: a failed hold leaves the pixel pointer null, and ifsl_Draw then
    // skips the picture.
    iface_HoldPicture(IFACE_SAVE_PICTURE, &menu->picture);
    menu->keys = iface_OpenKeys();
    Display_ClearPaletteProtection();
    // The display is black while both buffers are cleared, and the picture's palette comes only
    // afterwards, so the old screen is not seen in the new colours.
    Display_SetZeroPalette();
    IFace_host.blankBuffers(1, 1);
    Display_SetPaletteRange(picturePalette, 0, 256);
    // Drops keys typed before the menu appeared, which would otherwise move the cursor or choose a
    // slot at once.
    if (menu->keys)
        Kbd_FlushTyped(menu->keys);
}

static void ifsl_Close(SlotMenu* menu)
{
    if (menu->keys)
        Kbd_DestroyContext(menu->keys);
    menu->keys = nullptr;
    // Waits for the button to come up so the click that ended the menu is not taken again by
    // whatever runs next.
    iface_WaitMouseRelease();
    iface_FreeSavedGames(menu->slots);
    menu->slots = nullptr;
    iface_ReleasePicture(&menu->picture);
    IFace_host.blankBuffers(1, 1);
    IFace_game.reapplyLevelPalette();
    IFace_host.resumeInput();
    iface_ReleaseClickSounds();
}

static const char* ifsl_Slot(const SlotMenu* menu, int32_t i)
{
    return menu->slots && menu->slots[i] ? menu->slots[i] : "";
}

static void ifsl_Draw(SlotMenu* menu, bool hoverCancel, int* mx, int* my, int* buttons)
{
    Bitmap screen{};
    // The mouse is read even when nothing can be drawn, because the menu loops get their pointer
    // and buttons from this function.
    if (IFace_host.lockScreen(&screen) != 0) {
        iface_ReadMouse(mx, my, buttons);
        return;
    }
    if (menu->picture.locked.bits)
        Graph_Blit(&screen, nullptr, 0, 0, &menu->picture.locked);
    if (menu->showThumbnail && menu->thumbnail.bits)
        Graph_Blit(&screen, nullptr, IFSL_THUMB_X, IFSL_THUMB_Y, &menu->thumbnail);
    TextContext* text = &menu->slotText;
    // The target is a local bitmap, so it has to be set again on each draw; the pointer left in
    // the context is stale after the return.
    text->target = &screen;
    int32_t height = 0, ascent = 0;
    IFace_FontMetrics(text->font, &height, &ascent);
    for (int32_t i = 0; i < IFACE_SAVE_SLOTS; ++i) {
        const bool selected = menu->cursor == i;
        const bool editing = selected && menu->editing;
        text->colorMap = menu->maps[editing ? 2 : selected ? 1 : 0];
        text->x = IFSL_SLOT_X;
        // The text position is a baseline, hence the font's ascent on top of the row: slot 2 is
        // drawn at 43 + 80 + ascent.
        text->y = IFSL_SLOT_TOP + IFSL_SLOT_PITCH * i + ascent;
        char shown[IFACE_SAVE_DESCRIPTION + 2];
        // An underscore after the typed text serves as the caret, and the buffer has room for it
        // beyond a full description.
        if (editing)
            snprintf(shown, sizeof shown, "%s_", menu->edit);
        else
            snprintf(shown, sizeof shown, "%s", ifsl_Slot(menu, i));
        const char* line = shown;
        // The text for an empty slot appears only when loading; when saving, the line stays blank
        // and ready for typing.
        if (!menu->saving && !shown[0])
            line = menu->empty;
        Text_DrawText(text, line);
        if (selected && menu->saving) {
            // The second rectangle starts one pixel further right and one higher, and is two
            // narrower and two taller, so both share a centre. For slot 1 they start at (399, 79)
            // and (400, 78).
            Graph_DrawRect(&screen, nullptr, IFSL_BAND_LEFT - 1, 39 + IFSL_SLOT_PITCH * i, 204, 29, 0);
            Graph_DrawRect(&screen, nullptr, IFSL_BAND_LEFT, 38 + IFSL_SLOT_PITCH * i, 202, 31, 0);
        }
    }
    // While a name is being edited, pointer motion leaves the cursor on its slot, so the save menu
    // lights the cancel box from the hover flag instead.
    const bool cancelSelected = menu->cursor == IFACE_SAVE_CANCEL || (menu->saving && hoverCancel);
    text->colorMap = menu->maps[cancelSelected ? 1 : 0];
    text->x = IFSL_CANCEL_TEXT_X;
    text->y = IFSL_CANCEL_TEXT_Y + ascent;
    Text_DrawText(text, menu->cancel);
    menu->titleText.target = &screen;
    IFace_FontMetrics(menu->titleText.font, &height, &ascent);
    menu->titleText.x = IFSL_TITLE_X;
    menu->titleText.y = IFSL_TITLE_Y + ascent;
    Text_DrawText(&menu->titleText, menu->title);
    iface_DrawCursor(&screen, mx, my, buttons);
    IFace_host.unlockScreen(&screen);
}

static bool ifsl_OverCancel(int x, int y)
{
    // Both edges count, so the box covers x 440 to 569 and y 411 to 432.
    return x >= IFSL_CANCEL_LEFT && x <= IFSL_CANCEL_LEFT + IFSL_CANCEL_WIDTH && y >= IFSL_CANCEL_TOP &&
           y <= IFSL_CANCEL_TOP + IFSL_CANCEL_HEIGHT;
}

// The slot under the pointer, -1 outside the band.
static int32_t ifsl_SlotAt(int x, int y)
{
    if (x <= IFSL_BAND_LEFT || x > IFSL_BAND_RIGHT)
        return -1;
    // Each slot takes 40 lines: y 80 to 119 is slot 1, and y 130 gives 90 / 40 = 2. The range test
    // rejects rows past the last slot.
    const int32_t slot = (y - 40) / 40;
    return slot >= 0 && slot < IFACE_SAVE_SLOTS ? slot : -1;
}

static void ifsl_Frame(void)
{
    IFace_host.pageFlip();
    IFace_host.processMessages();
    IFace_host.serviceFrame();
}

const char* IFace_SaveMenu(char* description, Bitmap* thumbnail)
{
    SlotMenu menu{};
    menu.saving = true;
    ifsl_Open(&menu);

    // The thumbnail: the frozen screen of the popup layer, reduced; blank
    // when there is no frozen screen.
    if (Graph_CreateBitmap(IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, &menu.thumbnail) == 0)
        memset(menu.thumbnail.bits, 0, size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT);
    Bitmap captured{};
    Palette popupPalette{};
    IFace_Popup(IFACE_POPUP_BACKGROUND, 1, reinterpret_cast<uintptr_t>(&captured));
    IFace_Popup(IFACE_POPUP_PALETTE, 1, reinterpret_cast<uintptr_t>(&popupPalette));
    // The captured header alone proves nothing, since it may be left from an earlier popup; its
    // pixels exist only while the layer is active. The size test also keeps zero dimensions out of
    // ifsl_Shrink.
    const bool haveCapture = IFace_PopupActive() && captured.bits && captured.width > 0 && captured.height > 0;
    if (menu.thumbnail.bits && haveCapture)
        ifsl_Shrink(&captured, &menu.thumbnail);

    Palette picturePalette{};
    // The current palette is the fallback if the picture has none, and it must be read before
    // ifsl_OpenScreen blacks the display out.
    Display_GetPaletteRange(&picturePalette, 0, 256);
    iface_LoadPalette(IFACE_SAVE_PICTURE, &picturePalette);
    ifsl_OpenScreen(&menu, &picturePalette);
    if (menu.thumbnail.bits) {
        uint8_t remap[256];
        // The reduced pixels index the popup palette but are shown under the picture's palette, so
        // they are translated into the entries IFACE_THUMB_FIRST to IFACE_THUMB_LAST.
        iface_RemapPalette(&popupPalette, remap, IFACE_THUMB_FIRST, IFACE_THUMB_LAST, &picturePalette);
        const size_t bytes = size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT;
        for (size_t i = 0; i < bytes; ++i)
            menu.thumbnail.bits[i] = remap[menu.thumbnail.bits[i]];
    }
    menu.showThumbnail = true;
    menu.cursor = 0;
    snprintf(menu.edit, sizeof menu.edit, "%s", ifsl_Slot(&menu, 0));

    int mx = 0, my = 0, buttons = 0;
    iface_ReadMouse(&mx, &my, &buttons);
    int32_t chosen = -1;   // the slot saved to
    bool leave = false;
    while (!leave && !IFace_host.quitRequested()) {
        // Kept because ifsl_Draw overwrites the position, and the comparison after it shows
        // whether the pointer moved. The hover test in the call therefore uses the previous
        // frame's position.
        const int lastX = mx, lastY = my;
        ifsl_Draw(&menu, ifsl_OverCancel(mx, my), &mx, &my, &buttons);
        // Either of the other two button bits leaves at once without a choice; bit 0 is the one
        // that selects.
        if (buttons & 6)
            break;
        const bool moved = mx != lastX || my != lastY;
        int32_t candidate = menu.cursor;
        uint32_t key = menu.keys ? Kbd_GetTypedKeyEx(menu.keys) : 0;
        // Motion is ignored during editing, so a nudge of the mouse cannot move the cursor and
        // discard the typed text. A press of the main button still counts.
        if ((!menu.editing && moved) || (buttons & 1)) {
            if (ifsl_OverCancel(mx, my)) {
                candidate = IFACE_SAVE_CANCEL;
                // A click on cancel replaces any key typed in this frame and so takes the same
                // path as Esc.
                if (buttons & 1)
                    key = IFSL_KEY_ESC;
            } else if (int32_t slot = ifsl_SlotAt(mx, my); slot >= 0) {
                candidate = slot;
                if (buttons & 1)
                    menu.editing = true;
            }
        }
        if (key) {
            uint32_t scan = key & 0x7F;
            const bool shift = (key & KBD_MOD_SHIFT) != 0;
            // Tab acts as Down and Shift+Tab as Up; both wrap around through the cancel box.
            if (scan == IFSL_KEY_TAB)
                scan = shift ? IFSL_KEY_UP : IFSL_KEY_DOWN;
            if (scan == IFSL_KEY_ESC) {
                leave = true;
            } else if (scan == IFSL_KEY_UP) {
                candidate = menu.cursor == 0 ? IFACE_SAVE_CANCEL : menu.cursor - 1;
                menu.editing = false;
            } else if (scan == IFSL_KEY_DOWN) {
                candidate = menu.cursor == IFACE_SAVE_CANCEL ? 0 : menu.cursor + 1;
                menu.editing = false;
            } else if (scan == IFSL_KEY_ENTER) {
                // The first Enter on a slot only starts editing and the second confirms.
                // Confirming an empty text, or pressing Enter on the cancel box, leaves without a
                // choice.
                if (!menu.editing && menu.cursor < IFACE_SAVE_CANCEL) {
                    menu.editing = true;
                } else {
                    if (menu.cursor < IFACE_SAVE_CANCEL && menu.edit[0])
                        chosen = menu.cursor;
                    leave = true;
                }
            } else if (menu.cursor >= 0 && menu.cursor < IFACE_SAVE_CANCEL) {
                // Typing starts editing without Enter and continues the slot's existing
                // description, which edit already holds.
                menu.editing = true;
                const int c = Kbd_ScanToAscii(key);
                const size_t length = strlen(menu.edit);
                if (c == 8) {
                    // Backspace on an empty text does nothing, which keeps the index from going
                    // below 0.
                    if (length)
                        menu.edit[length - 1] = 0;
                } else if (c >= 32 && c < 256 && length < size_t(IFACE_SAVE_TYPED)) {
                    // At most IFACE_SAVE_TYPED characters are accepted, so that limit must stay
                    // below the size of edit to leave a byte for the terminator.
                    menu.edit[length] = char(c);
                    menu.edit[length + 1] = 0;
                }
            }
        }
        if (!leave && candidate != menu.cursor) {
            iface_PlayClickSound();
            menu.cursor = candidate;
            // Text typed for the slot just left is dropped here. Clicking the slot already
            // selected does not come this way, so its text survives.
            if (candidate < IFACE_SAVE_CANCEL)
                snprintf(menu.edit, sizeof menu.edit, "%s", ifsl_Slot(&menu, candidate));
        }
        if (!leave)
            ifsl_Frame();
    }

    const char* name = nullptr;
    if (chosen >= 0 && iface_SaveSlotName(chosen, ifsl_fileName, sizeof ifsl_fileName))
        name = ifsl_fileName;
    ifsl_Close(&menu);
    // Without a name or pixels there is nothing to save, so the bitmap is freed here and the popup
    // layer is left open for the caller.
    if (!name || !menu.thumbnail.bits) {
        Graph_FreeBitmap(&menu.thumbnail);
        return nullptr;
    }
    const size_t bytes = size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT;
    // Puts the pixels into the form stored in the file, which iface_ReadThumbnail converts back.
    for (size_t i = 0; i < bytes; ++i)
        menu.thumbnail.bits[i] = uint8_t(menu.thumbnail.bits[i] + IFACE_THUMB_MASK);
    if (description) {
        // The caller's buffer must hold IFACE_SAVE_DESCRIPTION bytes; the part after the text is
        // filled with zeros.
        memset(description, 0, IFACE_SAVE_DESCRIPTION);
        memcpy(description, menu.edit, strnlen(menu.edit, IFACE_SAVE_TYPED));
    }
    if (thumbnail)
        *thumbnail = menu.thumbnail;
    else
        Graph_FreeBitmap(&menu.thumbnail);
    // Argument 1 ends the layer without restoring the old screen and palette. It also frees the
    // captured image, so no header taken from it may be used afterwards.
    IFace_Popup(IFACE_POPUP_FORCECLOSE, 1, 0);
    return name;
}

const char* IFace_LoadMenu(void)
{
    SlotMenu menu{};
    menu.saving = false;
    ifsl_Open(&menu);
    if (Graph_CreateBitmap(IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, &menu.thumbnail) == 0)
        memset(menu.thumbnail.bits, 0, size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT);
    Palette picturePalette{};
    Display_GetPaletteRange(&picturePalette, 0, 256);
    iface_LoadPalette(IFACE_SAVE_PICTURE, &picturePalette);
    ifsl_OpenScreen(&menu, &picturePalette);

    // Moves the cursor and reads that slot's thumbnail from disk, once per move and not per frame.
    // On the cancel box the thumbnail is hidden and its old pixels stay.
    auto select = [&](int32_t slot) {
        menu.cursor = slot;
        menu.showThumbnail = slot < IFACE_SAVE_CANCEL;
        char name[IFSL_NAME];
        if (slot < IFACE_SAVE_CANCEL && menu.thumbnail.bits) {
            if (iface_SaveSlotName(slot, name, sizeof name))
                iface_ReadThumbnail(name, menu.thumbnail.bits);
            else
                memset(menu.thumbnail.bits, 0, size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT);
        }
    };
    select(0);

    int mx = 0, my = 0, buttons = 0;
    iface_ReadMouse(&mx, &my, &buttons);
    int32_t chosen = -1;
    bool leave = false;
    while (!leave && !IFace_host.quitRequested()) {
        const int lastX = mx, lastY = my;
        ifsl_Draw(&menu, false, &mx, &my, &buttons);
        if (buttons & 6)
            break;
        const bool moved = mx != lastX || my != lastY;
        int32_t candidate = menu.cursor;
        uint32_t key = menu.keys ? Kbd_GetTypedKeyEx(menu.keys) : 0;
        if (moved || (buttons & 1)) {
            if (int32_t slot = ifsl_SlotAt(mx, my); slot >= 0) {
                candidate = slot;
                // A click becomes Enter, but the cursor moves to the clicked slot first, so the
                // key below acts on that slot and not on the one selected before.
                if (buttons & 1)
                    key = IFSL_KEY_ENTER;
            } else if ((buttons & 1) && ifsl_OverCancel(mx, my)) {
                key = IFSL_KEY_ESC;
            }
        }
        if (candidate != menu.cursor) {
            iface_PlayClickSound();
            select(candidate);
        }
        if (key) {
            const uint32_t scan = key & 0x7F;
            if (scan == IFSL_KEY_ESC) {
                leave = true;
            } else if (scan == IFSL_KEY_UP || scan == IFSL_KEY_DOWN) {
                const int32_t next = scan == IFSL_KEY_UP ? (menu.cursor == 0 ? IFACE_SAVE_CANCEL : menu.cursor - 1)
                                                         : (menu.cursor == IFACE_SAVE_CANCEL ? 0 : menu.cursor + 1);
                iface_PlayClickSound();
                select(next);
            } else if (scan == IFSL_KEY_ENTER) {
                // Enter on a slot with no description still leaves the menu, but with no choice
                // made.
                if (menu.cursor < IFACE_SAVE_CANCEL && ifsl_Slot(&menu, menu.cursor)[0])
                    chosen = menu.cursor;
                leave = true;
            }
        }
        if (!leave)
            ifsl_Frame();
    }

    const char* name = nullptr;
    if (chosen >= 0 && iface_SaveSlotName(chosen, ifsl_fileName, sizeof ifsl_fileName))
        name = ifsl_fileName;
    ifsl_Close(&menu);
    Graph_FreeBitmap(&menu.thumbnail);
    // Only a choice ends the popup layer; after a cancel it stays open, so the caller's popup can
    // go on.
    if (name)
        IFace_Popup(IFACE_POPUP_FORCECLOSE, 1, 0);
    return name;
}
