// The control protocol shared by the focusable types, and the button, choice,
// static text and frame types.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/Color.h"
#include "ui/IFaceDialogPrivate.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

// Implements controls as message procedures: a create message allocates the type's data into
// vpData, a destroy message frees it, and most messages between them rely on it. Keys and mouse
// messages pass through common helpers that move the shared focus and report to the dialog through
// idhParent. Buttons and choices share one procedure and differ in drawing and in when they accept
// focus. Colours are kept as RGB and matched to the displayed palette at each draw, so drawing
// follows palette changes.
static ModuleServices* ifcontrol_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// ---------------------------------------------------------------- common

void ifdialog_Notify(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    // A null control or one without a parent handler drops the message silently. p1 and p2 pass
    // through unchanged; their meaning depends on the message.
    if (control && control->idhParent)
        control->idhParent(control->idd, message, p1, p2);
}

// The parent hears the loss first (id of the old control, 0) and then the gain (id of the new one,
// 1), with the active flags already changed for the second. This path makes no sound and does not
// look at the focus lock.
void ifdialog_TakeFocus(IFACE_CONTROL control)
{
    if (IFACE_CONTROL old = ifdialog_focus) {
        if (control->idhParent)
            control->idhParent(old->idd, IFACE_DM_FOCUS, uintptr_t(intptr_t(old->iControlID)), 0);
        // The focus is read again, not taken from old, because the handler just called may have
        // cleared or changed it.
        if (ifdialog_focus)
            ifdialog_focus->bIsActive = 0;
    }
    control->bIsActive = 1;
    ifdialog_focus = control;
    ifdialog_Notify(control, IFACE_DM_FOCUS, uintptr_t(intptr_t(control->iControlID)), 1);
    ifdialog_focusProc = ifdialog_ProcOf(control->ict);
}

// The focus change with its click sound; it also lifts the focus lock, so hovering works again
// afterwards. Returns 1 to tell the sender that the control accepted.
uintptr_t ifdialog_TakeFocusMessage(IFACE_CONTROL control)
{
    iface_PlayClickSound();
    ifdialog_focusLock = 0;
    ifdialog_TakeFocus(control);
    return 1;
}

void ifdialog_Hover(IFACE_CONTROL control)
{
    // The active control is ruled out first, so moving the mouse within it does not repeat the
    // click sound. While the lock is set, hovering moves no focus.
    if (!control->bIsActive && !ifdialog_focusLock &&
        ifdialog_ProcOf(control->ict)(control, IFACE_CM_CANFOCUS, 0, 0))
        ifdialog_TakeFocusMessage(control);
}

// Returns 1 when the key is used up and 0 when the control should handle it itself. arrows is a
// mask of directions that leave the control: 1 up, 2 right, 4 down, 8 left. With 5, up and down
// move the focus while left and right come back as 0.
int ifdialog_CommonKey(IFACE_CONTROL control, uint32_t scan, uintptr_t shift, int arrows)
{
    const uintptr_t id = uintptr_t(intptr_t(control->iControlID));
    if (scan == IFACE_KEY_ESC) {
        ifdialog_Notify(control, IFACE_DM_COMMAND, IFACE_ID_CANCEL, 0);
        return 1;
    }
    if (scan == IFACE_KEY_TAB) {
        // Tab asks the dialog to step forward by 1, or by -1 when bit 0 of shift is set; the
        // dialog chooses the target.
        ifdialog_Notify(control, IFACE_DM_TAB, id, (shift & 1) ? uintptr_t(intptr_t(-1)) : 1);
        return 1;
    }
    if (!arrows)
        return 0;
    const int32_t direction = scan == IFACE_KEY_UP      ? 1
                              : scan == IFACE_KEY_RIGHT ? 2
                              : scan == IFACE_KEY_DOWN  ? 4
                              : scan == IFACE_KEY_LEFT  ? 8
                                                        : 0;
    if (!direction)
        return 0;
    if ((arrows & direction) == 0)
        return 0;
    IFACE_CONTROLS* rows = control->idd ? control->idd->ic : nullptr;
    // The search gives a control id, not an index, so the rows are walked until that id or the
    // closing row of type 0.
    const int32_t found = ifdialog_FindNeighbourControl(rows, control->iControlID, direction);
    if (found != -1)
        for (int32_t i = 0; rows[i].ictType != 0; ++i)
            if (rows[i].iControlID == found) {
                // The target is asked through its own procedure and may refuse the focus, as a
                // button that is not fully visible does.
                if (IFACE_CONTROL target = rows[i].icReserved)
                    ifdialog_ProcOf(target->ict)(target, IFACE_CM_TAKEFOCUS, 0, 0);
                break;
            }
    // An allowed arrow counts as used even when no neighbour exists, so the control does not act
    // on it as well.
    return 1;
}

// Searches just entries 1 to 219 of the palette on display. Entry 0 and the text ranges from 220
// up are left out, so a fixed colour does not land on a pulsing highlight. Black (0) therefore
// also gives an ordinary entry, not index 0. The result holds as long as that palette is shown.
uint8_t ifdialog_Colour(uint32_t rgb)
{
    Palette shown;
    Display_GetPaletteRange(&shown, 0, 256);
    return Color_FindNearest(&shown, 1, 219, rgb & 0xFFFFFF);
}

// A control that was given no font draws with the system font.
void ifdialog_InitText(TextContext* context, IFACE_CONTROL control, Bitmap* target, ClipRect* clip)
{
    Text_InitContext(context, target, clip);
    context->font = control->tfrFont ? control->tfrFont : Text_GetSystemFont();
}

// Every shade but 0 becomes the one index, so text appears in a single colour whatever shades its
// font uses.
void ifdialog_PrivateMap(uint8_t* map, uint8_t index)
{
    map[0] = 0;
    for (int i = 1; i < 256; ++i)
        map[i] = index;
}

// Stores the metrics with the font because the drawing code centres text by them; setting tfrFont
// alone would leave the old sizes in use.
void ifdialog_SetFont(IFACE_CONTROL control, MHANDLE font)
{
    control->tfrFont = font;
    IFace_FontMetrics(font, &control->iFontHeight, &control->iFontAscent);
}

// Resolves "&N" into an owned 80-byte buffer (empty when N is missing).
static char* ifcontrol_OwnedText(const char* reference)
{
    // The caller owns the buffer and must free it with IFace_Free. Without memory the result is
    // null; longer texts are held to the 80 bytes, ending zero included.
    char* buffer = static_cast<char*>(ifcontrol_Services()->memAlloc(80));
    if (buffer) {
        buffer[0] = 0;
        Info_GetText(int32_t(strtol(reference + 1, nullptr, 10)), buffer, 80);
    }
    return buffer;
}

// ---------------------------------------------------------------- buttons and choices

namespace {
// Data of one button or choice, zeroed at creation: no label, not owned, state 0, not pressed.
struct ButtonData {
    // Borrowed from the caller unless owned is set. A borrowed text must stay valid as long as the
    // control can draw it.
    const char* label;
    int32_t owned;
    // 1 is on and 2 is off; with another value, such as 0, the control is a plain button without a
    // switch.
    int32_t state;
    int32_t pressed;
};
}  // namespace

// A button accepts focus only at visibility 1, so one drawn grey (2) is passed over. A choice
// accepts it at any visibility but 0.
static bool ifcontrol_ButtonCanFocus(IFACE_CONTROL control)
{
    return control->ict == IFACE_CT_BUTTON ? control->bIsVisible == 1 : control->bIsVisible != 0;
}

// Swaps 1 and 2 and leaves other values alone, so the same press and key code serves plain
// buttons.
static void ifcontrol_Toggle(ButtonData* data)
{
    if (data->state == 1)
        data->state = 2;
    else if (data->state == 2)
        data->state = 1;
}

static void ifcontrol_DrawButton(IFACE_CONTROL control, ButtonData* data, Bitmap* target)
{
    // Grey for visibility 2 comes before the test for focus, so such a button is grey even while
    // active.
    const uint8_t colour = control->bIsVisible == 2 ? ifdialog_Colour(IFaceRgb(127, 127, 127))
                           : control->bIsActive     ? ifdialog_Colour(IFaceRgb(255, 255, 255))
                                                    : ifdialog_Colour(IFaceRgb(0, 0, 0));
    uint8_t map[256];
    ifdialog_PrivateMap(map, colour);
    const IFACE_RECT& a = control->irArea;
    // Keeps the text 2 pixels inside the control on every side: a width of 100 leaves 96. A
    // control too small for that draws nothing.
    ClipRect area{a.dwLeft + 2, a.dwTop + 2, a.dwWidth - 4, a.dwHeight - 4};
    if (!data->label || area.width <= 0 || area.height <= 0)
        return;
    TextContext text;
    ifdialog_InitText(&text, control, target, &area);
    text.colorMap = map;
    // Centres the line and moves from its top to the baseline. With area.y 10, area height 20,
    // font height 16 and ascent 12 this gives 10 + 10 + 12 - 8 - 2 = 22.
    text.y = area.y + area.height / 2 + control->iFontAscent - control->iFontHeight / 2 - 2;
    char label[100];
    snprintf(label, sizeof label, "%s", data->label);
    if (data->state == 1) {
        // The switch mark stands at the left with the label behind it, or in the middle when the
        // label is empty.
        text.flags = label[0] ? 0u : uint32_t(TEXT_CENTER);
        text.x = label[0] ? area.x : area.x + area.width / 2;
        // Kept so that the label stands on the same line as the mark, whatever the first draw
        // leaves in text.y.
        int32_t y = text.y;
        Text_DrawText(&text, "X");
        if (label[0]) {
            text.x = area.x + control->iFontHeight;
            text.y = y;
            Text_DrawText(&text, label);
        }
    } else if (data->state == 2) {
        if (label[0]) {
            text.flags = 0;
            // The same indent as in the on state, so the label does not jump when the mark
            // appears.
            text.x = area.x + control->iFontHeight;
            Text_DrawText(&text, label);
        }
    } else {
        text.flags = TEXT_CENTER;
        text.x = area.x + area.width / 2;
        Text_DrawText(&text, label);
    }
}

static void ifcontrol_DrawChoice(IFACE_CONTROL control, ButtonData* data, Bitmap* target)
{
    IFACE_RECT a = control->irArea;
    if (control->bIsActive) {
        // The focus frame takes one pixel on each side, and the copy of the area shrinks by as
        // much, so the face is drawn inside the frame.
        Graph_DrawRect(target, nullptr, a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight, ifdialog_Colour(0));
        a.dwLeft += 1;
        a.dwTop += 1;
        a.dwWidth -= 2;
        a.dwHeight -= 2;
    }
    uint8_t light = ifdialog_Colour(IFaceRgb(255, 255, 255)), dark = ifdialog_Colour(IFaceRgb(127, 127, 127));
    // Swapping the light and dark edges makes the raised face look sunk while it is pressed.
    if (data->pressed) {
        uint8_t t = light;
        light = dark;
        dark = t;
    }
    const uint8_t face = ifdialog_Colour(IFaceRgb(192, 192, 192));
    uint8_t* map = IFace_state.dialogHighlightMap;
    // The two end entries are set again at every draw: they depend on the palette, and static text
    // writes other colours into this shared map. Entry 0 takes the face colour, so text pixels of
    // shade 0 match the background.
    map[0] = face;
    map[255] = ifdialog_Colour(0);
    Graph_DrawHLine(target, nullptr, a.dwLeft, a.dwTop, a.dwWidth, light);
    Graph_DrawHLine(target, nullptr, a.dwLeft, a.dwTop + a.dwHeight - 1, a.dwWidth, dark);
    Graph_DrawVLine(target, nullptr, a.dwLeft, a.dwTop, a.dwHeight, light);
    Graph_DrawVLine(target, nullptr, a.dwLeft + a.dwWidth - 1, a.dwTop, a.dwHeight, dark);
    Graph_FillRect(target, nullptr, a.dwLeft + 1, a.dwTop + 1, a.dwWidth - 2, a.dwHeight - 2, face);
    // Both rectangles end at the same right and bottom edge, but the pressed one starts 2 pixels
    // later, which moves the centred text by one. At left 0 and width 40 the centre is 3 + 18 = 21
    // instead of 1 + 19 = 20.
    ClipRect area = data->pressed ? ClipRect{a.dwLeft + 3, a.dwTop + 3, a.dwWidth - 4, a.dwHeight - 4}
                                  : ClipRect{a.dwLeft + 1, a.dwTop + 1, a.dwWidth - 2, a.dwHeight - 2};
    if (!data->label || area.width <= 0 || area.height <= 0)
        return;
    TextContext text;
    ifdialog_InitText(&text, control, target, &area);
    text.colorMap = map;
    text.flags = TEXT_CENTER;
    text.x = area.x + area.width / 2;
    text.y = area.y + area.height / 2 + control->iFontAscent - control->iFontHeight / 2;
    char line[220];
    // A switch shows its state as a word behind the label, as in "label: word"; the word comes
    // from the message table, so it follows the loaded texts.
    if (data->state == 1 || data->state == 2) {
        char word[100] = "";
        Info_GetText(data->state == 1 ? IFACE_TEXT_CHOICE_ON : IFACE_TEXT_CHOICE_OFF, word, sizeof word);
        snprintf(line, sizeof line, "%s: %s", data->label, word);
    } else {
        snprintf(line, sizeof line, "%s", data->label);
    }
    Text_DrawText(&text, line);
}

// Handles both types. Create must come first, since the messages that set, press or draw use the
// data without testing it.
static uintptr_t ifcontrol_ButtonOrChoice(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    ModuleServices* phs = ifcontrol_Services();
    auto* data = static_cast<ButtonData*>(control->vpData);
    const uintptr_t id = uintptr_t(intptr_t(control->iControlID));
    switch (message) {
    case IFACE_CM_CREATE:
        data = static_cast<ButtonData*>(phs->memAlloc(sizeof(ButtonData)));
        MR_ASSERT(phs, data != nullptr && "ifdialog");
        memset(data, 0, sizeof *data);
        control->vpData = data;
        return 0;
    case IFACE_CM_DESTROY:
        // A borrowed label belongs to the caller and must not be freed here.
        if (data && data->owned)
            IFace_Free(const_cast<char*>(data->label));
        IFace_Free(data);
        control->vpData = nullptr;
        return 0;
    case IFACE_CM_SET: {
        // A null p1 keeps the label and changes just the state. A new "&N" label is resolved into
        // an owned buffer, while other text is stored by pointer without a copy.
        if (const char* label = reinterpret_cast<const char*>(p1)) {
            if (data->owned)
                IFace_Free(const_cast<char*>(data->label));
            data->owned = 0;
            data->label = label;
            if (label[0] == '&') {
                data->label = ifcontrol_OwnedText(label);
                data->owned = data->label != nullptr;
            }
        }
        // Set on every call, so a caller that changes only the label has to pass the current state
        // too.
        data->state = IFaceWord(p2);
        return 0;
    }
    case IFACE_CM_GET:
        return uintptr_t(intptr_t(data->state));
    case IFACE_CM_SETFONT:
        if (p1)
            ifdialog_SetFont(control, reinterpret_cast<MHANDLE>(p1));
        return 0;
    case IFACE_CM_PRESS:
        if (!ifcontrol_ButtonCanFocus(control))
            return 0;
        // With p1 at 0 or below the message only asks whether a press would be accepted; nothing
        // changes. A real press takes the focus without the click sound.
        if (IFaceWord(p1) > 0) {
            ifdialog_TakeFocus(control);
            data->pressed = 1;
        }
        return 1;
    case IFACE_CM_RELEASE:
        data->pressed = 0;
        // Toggled before the report, so the dialog receives the new state. The top bit marks a
        // mouse release: switching from 1 to 2 reports 0x80000002, while a key press reports plain
        // 2.
        ifcontrol_Toggle(data);
        ifdialog_Notify(control, IFACE_DM_COMMAND, id, uint32_t(data->state) | 0x80000000u);
        return 1;
    case IFACE_CM_ENDPRESS:
        // Ends the pressed look without toggling or reporting, unlike a release.
        data->pressed = 0;
        return 0;
    case IFACE_CM_KEY: {
        const uint32_t scan = uint32_t(p1);
        // 15 lets all four arrows move the focus, since a button has no use for them itself.
        if (ifdialog_CommonKey(control, scan, p2, 15))
            return 0;
        if (scan == IFACE_KEY_ENTER || scan == IFACE_KEY_SPACE) {
            ifcontrol_Toggle(data);
            ifdialog_Notify(control, IFACE_DM_COMMAND, id, uint32_t(data->state));
        }
        return 0;
    }
    case IFACE_CM_TAKEFOCUS:
        return ifcontrol_ButtonCanFocus(control) ? ifdialog_TakeFocusMessage(control) : 0;
    case IFACE_CM_CANFOCUS:
        return ifcontrol_ButtonCanFocus(control) ? 1 : 0;
    case IFACE_CM_MOUSEMOVE:
        ifdialog_Hover(control);
        return 0;
    case IFACE_CM_DRAW:
        if (control->bIsVisible == 0)
            return 0;
        if (control->ict == IFACE_CT_BUTTON)
            ifcontrol_DrawButton(control, data, reinterpret_cast<Bitmap*>(p1));
        else
            ifcontrol_DrawChoice(control, data, reinterpret_cast<Bitmap*>(p1));
        return 0;
    default:
        return 0;
    }
}

uintptr_t ifdialog_ButtonProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    return ifcontrol_ButtonOrChoice(control, message, p1, p2);
}

uintptr_t ifdialog_ChoiceProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    return ifcontrol_ButtonOrChoice(control, message, p1, p2);
}

// ---------------------------------------------------------------- static text

namespace {
// Data of one static text; it starts without text, centred both ways and coloured through the
// shared maps.
struct TextData {
    // Owned by the control, whether copied or resolved from "&N"; null draws nothing.
    char* text;
    int32_t spare;
    // Chooses the highlight map over the normal one; it has no effect once a fixed colour is set.
    int32_t highlight;
    int32_t colour;     // -1: the map colours
    uint32_t flags;
    // Vertical centring only; the horizontal alignment is in flags.
    int32_t centred;
};
}  // namespace

uintptr_t ifdialog_TextProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    ModuleServices* phs = ifcontrol_Services();
    auto* data = static_cast<TextData*>(control->vpData);
    switch (message) {
    case IFACE_CM_CREATE:
        data = static_cast<TextData*>(phs->memAlloc(sizeof(TextData)));
        MR_ASSERT(phs, data != nullptr && "ifdialog");
        *data = TextData{nullptr, 0, 0, -1, TEXT_CENTER, 1};
        control->vpData = data;
        return 0;
    case IFACE_CM_DESTROY:
        if (data)
            IFace_Free(data->text);
        IFace_Free(data);
        control->vpData = nullptr;
        return 0;
    case IFACE_CM_SET:
        // The copy is made before the old text is freed, so passing in the pointer that the get
        // message returned is allowed. If the allocation fails, the control ends up without text.
        if (const char* text = reinterpret_cast<const char*>(p1)) {
            char* copy;
            if (text[0] == '&') {
                copy = ifcontrol_OwnedText(text);
            } else {
                size_t length = strlen(text);
                copy = static_cast<char*>(phs->memAlloc(length + 1));
                if (copy)
                    memcpy(copy, text, length + 1);
            }
            IFace_Free(data->text);
            data->text = copy;
        }
        // -1 leaves the highlight as it is, which lets a caller change the text alone.
        if (IFaceWord(p2) != -1)
            data->highlight = IFaceWord(p2);
        return 0;
    case IFACE_CM_GET:
        // Hands out the control's own buffer, not a copy; it is valid until the next text is set
        // or the control is destroyed.
        return reinterpret_cast<uintptr_t>(data->text);
    case IFACE_CM_SETFONT:
        if (p1)
            ifdialog_SetFont(control, reinterpret_cast<MHANDLE>(p1));
        return 0;
    case IFACE_CM_SETSTYLE:
        // Negative values mean "keep" for both parameters, so a fixed colour cannot be turned back
        // into the map colours by this message.
        if (IFaceWord(p1) >= 0)
            data->colour = IFaceWord(p1);
        if (IFaceWord(p2) >= 0) {
            // Bit 30 carries the vertical centring, and the top four bits are stripped from the
            // stored flags: 0x40000002 gives centred 1 and flags 2.
            data->centred = (uint32_t(p2) & 0x40000000u) ? 1 : 0;
            data->flags = uint32_t(p2) & 0x0FFFFFFFu;
        }
        return 0;
    case IFACE_CM_KEY:
        // Tab is the one key it acts on; others, Escape included, are ignored.
        if (uint32_t(p1) == IFACE_KEY_TAB)
            ifdialog_Notify(control, IFACE_DM_TAB, uintptr_t(intptr_t(control->iControlID)),
                            (p2 & 1) ? uintptr_t(intptr_t(-1)) : 1);
        return 0;
    case IFACE_CM_DRAW: {
        if (control->bIsVisible == 0 || !data->text)
            return 0;
        auto* target = reinterpret_cast<Bitmap*>(p1);
        uint8_t privateMap[256];
        uint8_t* map;
        if (data->colour == -1) {
            map = data->highlight ? IFace_state.dialogHighlightMap : IFace_state.dialogNormalMap;
            // Written at every draw because a choice puts its face colour into entry 0 of the
            // shared highlight map, and because the palette may have changed.
            map[0] = ifdialog_Colour(0);
            map[255] = ifdialog_Colour(IFaceRgb(255, 255, 255));
        } else {
            ifdialog_PrivateMap(privateMap, ifdialog_Colour(uint32_t(data->colour)));
            map = privateMap;
        }
        const IFACE_RECT& a = control->irArea;
        ClipRect area{a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight};
        TextContext text;
        ifdialog_InitText(&text, control, target, &area);
        text.colorMap = map;
        // The top of the line: with top 50, height 30 and font height 16, centring gives 50 + 15 -
        // 8 = 57. The ascent is added next because text is placed by its baseline.
        int32_t y = data->centred ? a.dwTop + a.dwHeight / 2 - control->iFontHeight / 2 : a.dwTop;
        text.y = y + control->iFontAscent;
        // The low two bits choose the anchor: 0 the left edge, 2 the right edge, 1 or 3 the
        // middle. The matching alignment bits go on to the text drawing, so anchor and alignment
        // agree.
        const uint32_t align = data->flags & 3;
        text.x = align == 0 ? a.dwLeft : align == 2 ? a.dwLeft + a.dwWidth : a.dwLeft + a.dwWidth / 2;
        text.flags = data->flags & (TEXT_CENTER | TEXT_RIGHT | TEXT_FILL);
        Text_DrawText(&text, data->text);
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- frame

namespace {
// Both colours are stored as RGB and matched to the palette when drawn.
struct FrameData {
    uint32_t inner;
    uint32_t outer;
};
}  // namespace

uintptr_t ifdialog_FrameProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    ModuleServices* phs = ifcontrol_Services();
    auto* data = static_cast<FrameData*>(control->vpData);
    switch (message) {
    case IFACE_CM_CREATE:
        data = static_cast<FrameData*>(phs->memAlloc(sizeof(FrameData)));
        MR_ASSERT(phs, data != nullptr && "ifdialog");
        *data = FrameData{IFaceRgb(0, 0, 0), IFaceRgb(255, 255, 255)};
        control->vpData = data;
        return 0;
    case IFACE_CM_DESTROY:
        IFace_Free(data);
        control->vpData = nullptr;
        return 0;
    case IFACE_CM_SET:
        // Both colours are replaced on each call; there is no value that keeps the old one.
        data->inner = uint32_t(p1);
        data->outer = uint32_t(p2);
        return 0;
    case IFACE_CM_DRAW: {
        if (control->bIsVisible == 0)
            return 0;
        auto* target = reinterpret_cast<Bitmap*>(p1);
        const IFACE_RECT& a = control->irArea;
        const uint8_t outer = ifdialog_Colour(data->outer), inner = ifdialog_Colour(data->inner);
        // Graph_FillRect draws nothing for a width or height below 1.
        Graph_FillRect(target, nullptr, a.dwLeft + 1, a.dwTop, a.dwWidth - 2, a.dwHeight, outer);
        // Two overlapping rectangles, one narrower and one lower, fill the area except its four
        // corner pixels, which gives rounded corners.
        Graph_FillRect(target, nullptr, a.dwLeft, a.dwTop + 1, a.dwWidth, a.dwHeight - 2, outer);
        // The same pair of shapes 2 pixels further in leaves a border of that width: a frame of 20
        // by 10 gets an inner field of 16 by 6, again without its corners. It must follow the
        // outer fill, which covers the whole field.
        Graph_FillRect(target, nullptr, a.dwLeft + 3, a.dwTop + 2, a.dwWidth - 6, a.dwHeight - 4, inner);
        Graph_FillRect(target, nullptr, a.dwLeft + 2, a.dwTop + 3, a.dwWidth - 4, a.dwHeight - 6, inner);
        return 0;
    }
    default:
        return 0;
    }
}
