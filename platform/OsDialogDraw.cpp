// Drawing of dialogs: every control in the classic raised-and-sunken look,
// text in the built-in font, colours asked of the dialog procedure.
#include "platform/OsDialogPrivate.h"
#include "platform/OsFont.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The palette, as 0x00RRGGBB. Some roles share a value, such as shadow and grayed text, but are
// named apart so that one can change without the other.
constexpr uint32_t COLOUR_FACE = 0xD4D0C8;
constexpr uint32_t COLOUR_TEXT = 0x000000;
constexpr uint32_t COLOUR_WINDOW = 0xFFFFFF;
constexpr uint32_t COLOUR_LIGHT = 0xFFFFFF;
constexpr uint32_t COLOUR_SHADOW = 0x808080;
constexpr uint32_t COLOUR_DARK = 0x404040;
constexpr uint32_t COLOUR_HIGHLIGHT = 0x000080;
constexpr uint32_t COLOUR_HIGHLIGHT_TEXT = 0xFFFFFF;
constexpr uint32_t COLOUR_GRAYED = 0x808080;
constexpr uint32_t COLOUR_TRACK = 0xE8E6E0;

// The frame being drawn into and the part of it that may be touched. The clip is left, top, right,
// bottom with right and bottom exclusive, and it must lie inside the frame: canvas_Fill and
// canvas_Pixel check against the clip alone before they write.
struct Canvas {
    uint32_t* pixels;
    int32_t width, height;
    int32_t clip[4];
};

// Fills a box whose right and bottom are exclusive, after cutting it to the clip: with a clip of 0
// to 100, a fill from 90 to 120 writes columns 90 to 99. A box that is empty, reversed or wholly
// outside draws nothing, so callers need not check theirs.
void canvas_Fill(const Canvas& cv, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    x0 = std::max(x0, cv.clip[0]);
    y0 = std::max(y0, cv.clip[1]);
    x1 = std::min(x1, cv.clip[2]);
    y1 = std::min(y1, cv.clip[3]);
    for (int32_t y = y0; y < y1; ++y)
        std::fill_n(cv.pixels + static_cast<size_t>(y) * static_cast<size_t>(cv.width) + x0, std::max(0, x1 - x0),
                    colour);
}

void canvas_Pixel(const Canvas& cv, int32_t x, int32_t y, uint32_t colour)
{
    if (x >= cv.clip[0] && x < cv.clip[2] && y >= cv.clip[1] && y < cv.clip[3])
        cv.pixels[static_cast<size_t>(y) * static_cast<size_t>(cv.width) + static_cast<size_t>(x)] = colour;
}

// A one-pixel edge: top and left in one colour, bottom and right in another.
void canvas_Edge(const Canvas& cv, const int32_t r[4], uint32_t topLeft, uint32_t bottomRight)
{
    // The bottom and right lines are drawn last and so own the two corners they share with the
    // others, top right and bottom left.
    canvas_Fill(cv, r[0], r[1], r[2], r[1] + 1, topLeft);
    canvas_Fill(cv, r[0], r[1], r[0] + 1, r[3], topLeft);
    canvas_Fill(cv, r[0], r[3] - 1, r[2], r[3], bottomRight);
    canvas_Fill(cv, r[2] - 1, r[1], r[2], r[3], bottomRight);
}

// Two nested one-pixel edges make a border two pixels wide. The inside is left as it is, so
// callers fill the face before they call this.
void canvas_Raised(const Canvas& cv, const int32_t r[4])
{
    canvas_Edge(cv, r, COLOUR_LIGHT, COLOUR_DARK);
    int32_t inner[4] = {r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1};
    canvas_Edge(cv, inner, COLOUR_FACE, COLOUR_SHADOW);
}

void canvas_Sunken(const Canvas& cv, const int32_t r[4])
{
    canvas_Edge(cv, r, COLOUR_SHADOW, COLOUR_LIGHT);
    int32_t inner[4] = {r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1};
    canvas_Edge(cv, inner, COLOUR_DARK, COLOUR_FACE);
}

void canvas_DottedBox(const Canvas& cv, const int32_t r[4], uint32_t colour)
{
    // Lights every second pixel, starting at the top left corner: a box from 10 to 15 gets columns
    // 10, 12 and 14. The far sides lie at r[2] - 1 and r[3] - 1 because the rectangle's ends are
    // exclusive.
    for (int32_t x = r[0]; x < r[2]; x += 2) {
        canvas_Pixel(cv, x, r[1], colour);
        canvas_Pixel(cv, x, r[3] - 1, colour);
    }
    for (int32_t y = r[1]; y < r[3]; y += 2) {
        canvas_Pixel(cv, r[0], y, colour);
        canvas_Pixel(cv, r[2] - 1, y, colour);
    }
}

// Text within [x0, x1) of the row whose middle is at midY, clipped to the box.
void canvas_Text(const Canvas& cv, int32_t x, int32_t midY, const int32_t box[4], const std::string& text,
                 int32_t fontHeight, uint32_t colour)
{
    // The text may go neither outside its own box nor outside the dialog's clip, so the font gets
    // the overlap of the two.
    int clip[4] = {std::max(box[0], cv.clip[0]), std::max(box[1], cv.clip[1]), std::min(box[2], cv.clip[2]),
                   std::min(box[3], cv.clip[3])};
    // The glyph rows sit in rows 1..7 of the 10-row cell: centre those.
    int32_t y = midY - fontHeight * 9 / 20;
    // With a font height of 10 and midY 50, y is 50 - 4 = 46, so glyph rows 1 to 7 fall on rows 47
    // to 53, with 50 in the middle.
    OsFont_DrawText(cv.pixels, cv.width, cv.height, clip, x, y, text.c_str(), fontHeight, colour);
}

int32_t text_Width(const std::string& text, int32_t fontHeight)
{
    return OsFont_TextWidth(text.c_str(), fontHeight);
}

// A filled triangle pointing up, down, left or right inside the box.
void canvas_Arrow(const Canvas& cv, const int32_t r[4], int direction, uint32_t colour)
{
    int32_t w = r[2] - r[0], h = r[3] - r[1];
    // The triangle is built from lines of 1, 3, 5... pixels, starting at the tip. A 16 by 16 box
    // gives size 4 and so a longest line of 7 pixels. Directions 0 and 2 step away from a tip at
    // the top or left; 1 and 3 start from the bottom or right.
    int32_t size = std::max(2, std::min(w, h) / 4);
    int32_t cx = r[0] + w / 2, cy = r[1] + h / 2;
    for (int32_t i = 0; i < size; ++i) {
        int32_t half = i;
        switch (direction) {
        case 0: canvas_Fill(cv, cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1, colour); break;
        case 1: canvas_Fill(cv, cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1, colour); break;
        case 2: canvas_Fill(cv, cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1, colour); break;
        default: canvas_Fill(cv, cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1, colour); break;
        }
    }
}

// What stays the same for all controls of one dialog during a drawing pass. The top dialog is
// carried along because it holds the focus pair for the whole tree, and origin is where the
// dialog's (0, 0) falls in the frame.
struct Context {
    DialogRecord* dialog;
    DialogRecord* top;
    int32_t origin[2];
};

// The colours of a control: the defaults of its kind, then the procedure's.
OsDialogColours control_Colours(const Context& cx, const DialogControl_& c)
{
    OsDialogColours colours{c.enabled ? COLOUR_TEXT : COLOUR_GRAYED, COLOUR_FACE};
    if (c.kind == OS_CTL_EDIT || c.kind == OS_CTL_LISTBOX || c.kind == OS_CTL_COMBOBOX)
        colours.background = COLOUR_WINDOW;
    // The procedure gets a copy to write to, so whatever it stored is dropped when it answers 0.
    // The pointer is to a local and is good only during the call. The call comes in the middle of
    // the drawing loop over the controls, so the procedure must leave the dialog in existence.
    OsDialogColours asked = colours;
    if (dialog_Send(cx.dialog, OS_MSG_CTLCOLOR, static_cast<uintptr_t>(c.id),
                           reinterpret_cast<intptr_t>(&asked)))
        colours = asked;
    return colours;
}

// Where and how one control is drawn: its rectangle in the frame, the
// dialog's font height, the rectangle's middle row, whether the control has
// the keyboard focus, and its colours.
struct ControlArea {
    // In frame coordinates, the dialog's origin already added; the rectangle in the control itself
    // is relative to its dialog.
    int32_t r[4];
    int32_t fh;
    int32_t midY;
    bool focused;
    OsDialogColours colours;
};

// A push button: raised, or sunken while pressed; the default button has a black outline.
void draw_Button(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    if (c.pressed)
        canvas_Sunken(cv, r);
    else
        canvas_Raised(cv, r);
    if ((c.style & OS_CS_DEFAULT) && !c.pressed) {
        // The outline lies one pixel outside the button's rectangle, so a control drawn later and
        // placed right against the button can cover it.
        int32_t outer[4] = {r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1};
        canvas_Edge(cv, outer, COLOUR_TEXT, COLOUR_TEXT);
    }
    int32_t shift = c.pressed ? 1 : 0;
    int32_t tw = text_Width(c.text, fh);
    // Centred by the sum of both edges: from 10 to 110 with a text 40 wide, x is (120 - 40) / 2 =
    // 40. A pressed button moves its text one pixel right and down, along with the change of edge.
    canvas_Text(cv, (r[0] + r[2] - tw) / 2 + shift, midY + shift, r, c.text, fh, colours.text);
    if (focused) {
        int32_t inner[4] = {r[0] + 3, r[1] + 3, r[2] - 3, r[3] - 3};
        canvas_DottedBox(cv, inner, COLOUR_TEXT);
    }
}

// A check box or a radio button: the box or circle, then the label right of it.
void draw_CheckOrRadio(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    // The box is 1.3 font heights, but no taller than the control and never below 7 pixels, which
    // leaves room for the tick inside its edges. Height 20 and font 10 give 13. The bottom is
    // taken as top plus box, so an odd size is not lost to the halving.
    int32_t box = std::max(7, std::min(r[3] - r[1], fh * 13 / 10));
    int32_t b[4] = {r[0], midY - box / 2, r[0] + box, midY - box / 2 + box};
    if (c.kind == OS_CTL_CHECKBOX) {
        canvas_Fill(cv, b[0], b[1], b[2], b[3], c.enabled ? COLOUR_WINDOW : COLOUR_FACE);
        canvas_Sunken(cv, b);
        if (c.checked) {
            // A tick of two strokes, two pixels thick.
            int32_t s = box - 6;
            for (int32_t i = 0; i <= s; ++i) {
                int32_t x = b[0] + 3 + i;
                // For a box of 13, s is 7: columns 0 to 2 go down from row 6 to row 8, and columns
                // 3 to 7 climb from row 7 to row 3, all counted from the box's corner. Both
                // formulas belong to one line of turns at column s / 3; change them together or
                // the strokes come apart.
                int32_t y = i < s / 3 + 1 ? b[1] + 3 + s / 2 + i : b[1] + 3 + s / 2 + (s / 3) - (i - s / 3);
                canvas_Fill(cv, x, y, x + 1, y + 2, COLOUR_TEXT);
            }
        }
    } else {
        // A circle: ring of shadow above, light below, white inside, dot when checked.
        double radius = box / 2.0, cxr = b[0] + radius, cyr = b[1] + radius;
        for (int32_t y = b[1]; y < b[3]; ++y)
            for (int32_t x = b[0]; x < b[2]; ++x) {
                // Measured from the middle of each pixel, hence the 0.5, and kept squared so that
                // no root is needed. For a box of 13 the radius is 6.5 and the dot's radius about
                // 2.95.
                double dx = x + 0.5 - cxr, dy = y + 0.5 - cyr, dist = dx * dx + dy * dy;
                if (dist > radius * radius)
                    continue;
                uint32_t colour = c.enabled ? COLOUR_WINDOW : COLOUR_FACE;
                // The ring is the outer 1.5 pixels. Its upper left half (dx + dy below 0) is
                // shadow and the other half takes the face colour. The dot is tested after it and
                // wins where both would apply.
                if (dist > (radius - 1.5) * (radius - 1.5))
                    colour = dx + dy < 0 ? COLOUR_SHADOW : COLOUR_FACE;
                if (c.checked && dist <= (radius / 2.2) * (radius / 2.2))
                    colour = COLOUR_TEXT;
                canvas_Pixel(cv, x, y, colour);
            }
    }
    int32_t tx = b[2] + std::max(3, fh / 2);
    canvas_Text(cv, tx, midY, r, c.text, fh, colours.text);
    if (focused) {
        // The focus box goes around the label and not the whole control, and stops at the
        // control's right edge when the label is longer.
        int32_t f[4] = {tx - 2, midY - fh / 2 - 1, std::min(r[2], tx + text_Width(c.text, fh) + 2),
                        midY + fh / 2 + 1};
        canvas_DottedBox(cv, f, COLOUR_TEXT);
    }
}

// A line of text, left or centred.
void draw_Static(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    int32_t x = r[0];
    // A text wider than its rectangle starts left of it when centred, and the clip then cuts both
    // ends.
    if (c.style & OS_CS_CENTER)
        x = (r[0] + r[2] - text_Width(c.text, fh)) / 2;
    canvas_Text(cv, x, midY, r, c.text, fh, colours.text);
}

// A one-line edit field with its text, and its caret when it can be typed into.
void draw_Edit(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    canvas_Sunken(cv, r);
    int32_t inside[4] = {r[0] + 2, r[1] + 2, r[2] - 2, r[3] - 2};
    int32_t tx = r[0] + 4;
    // A text wider than the field is drawn smaller (down to two thirds) rather than cut.
    int32_t room = r[2] - r[0] - 8, full = text_Width(c.text, fh);
    // With font 15, room 100 and a text 125 wide, the height becomes 15 * 100 / 125 = 12. At width
    // 200 the formula gives 7, the floor of 10 applies and the clip cuts the rest. The room > 0
    // test keeps very narrow fields out of the formula, and 64 bits hold the product.
    if (full > room && room > 0)
        fh = std::max(fh * 2 / 3, static_cast<int32_t>(int64_t{fh} * room / full));
    if (focused && (c.style & OS_CS_READONLY) && !c.text.empty()) {
        // The selected field shows its text selected.
        int32_t tw = text_Width(c.text, fh);
        // Uses the reduced font height, so the highlight fits the text as drawn, and ends inside
        // the field's edge when the text is still too wide.
        canvas_Fill(cv, tx - 1, midY - fh / 2, std::min(inside[2], tx + tw + 1), midY + fh / 2 + 1,
                    COLOUR_HIGHLIGHT);
        canvas_Text(cv, tx, midY, inside, c.text, fh, COLOUR_HIGHLIGHT_TEXT);
    } else {
        canvas_Text(cv, tx, midY, inside, c.text, fh, colours.text);
    }
    if (focused) {
        int32_t f[4] = {r[0] + 2, r[1] + 2, r[2] - 2, r[3] - 2};
        canvas_DottedBox(cv, f, COLOUR_TEXT);
        if (!(c.style & OS_CS_READONLY)) {
            // The caret stands after the last character, measured with the same reduced height as
            // the text; the full height would put it too far right.
            int32_t caret = tx + text_Width(c.text, fh);
            canvas_Fill(cv, caret, midY - fh / 2, caret + 1, midY + fh / 2, colours.text);
        }
    }
}

// A list: the rows that fit from the top row on, the selected one highlighted.
void draw_ListBox(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    canvas_Sunken(cv, r);
    int32_t inside[4] = {r[0] + 2, r[1] + 2, r[2] - 2, r[3] - 2};
    int32_t row = DialogDraw_RowHeight(fh);
    // Only whole rows are counted, by the same function that OsDialog_SetSelection scrolls with.
    // If the two differed, a selected row could be scrolled to and still not be drawn.
    int32_t rows = DialogDraw_ListRows(c, fh);
    for (int32_t i = 0; i < rows; ++i) {
        size_t index = static_cast<size_t>(c.top + i);
        if (index >= c.strings.size())
            break;
        int32_t y0 = inside[1] + i * row;
        // The selection is an index into the strings and not a row on screen: with top 3 and
        // selection 4, the second row is the highlighted one.
        bool selected = static_cast<int32_t>(index) == c.selection;
        if (selected)
            canvas_Fill(cv, inside[0], y0, inside[2], y0 + row, COLOUR_HIGHLIGHT);
        canvas_Text(cv, inside[0] + 2, y0 + row / 2, inside, c.strings[index], fh,
                    selected ? COLOUR_HIGHLIGHT_TEXT : colours.text);
    }
    if (focused)
        canvas_DottedBox(cv, inside, COLOUR_TEXT);
}

// A closed drop-down list: the selected string and the arrow button.
void draw_ComboBox(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    canvas_Sunken(cv, r);
    int32_t arrowW = std::min(r[2] - r[0], r[3] - r[1]);
    // The button comes out square inside the sunken edge: for a control 20 high that ends at x
    // 100, it runs from 82 to 98, 16 pixels wide and 16 high. The text area below ends where the
    // button starts, so a long string is cut before it.
    int32_t arrow[4] = {r[2] - 2 - arrowW + 4, r[1] + 2, r[2] - 2, r[3] - 2};
    canvas_Fill(cv, arrow[0], arrow[1], arrow[2], arrow[3], COLOUR_FACE);
    canvas_Raised(cv, arrow);
    canvas_Arrow(cv, arrow, 1, COLOUR_TEXT);
    int32_t inside[4] = {r[0] + 2, r[1] + 2, arrow[0], r[3] - 2};
    // A selection outside the list is shown as an empty text, and an empty text gets no highlight
    // even with the focus.
    std::string text = c.selection >= 0 && c.selection < static_cast<int32_t>(c.strings.size())
                           ? c.strings[static_cast<size_t>(c.selection)]
                           : std::string();
    if (focused && !text.empty()) {
        canvas_Fill(cv, inside[0] + 1, inside[1] + 1, inside[2] - 1, inside[3] - 1, COLOUR_HIGHLIGHT);
        canvas_Text(cv, inside[0] + 3, midY, inside, text, fh, COLOUR_HIGHLIGHT_TEXT);
    } else {
        canvas_Text(cv, inside[0] + 3, midY, inside, text, fh, colours.text);
    }
}

// A slider: its groove and its thumb at the position, across or upright.
void draw_Trackbar(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const int32_t midY = a.midY;
    const bool focused = a.focused;
    const OsDialogColours& colours = a.colours;
    canvas_Fill(cv, r[0], r[1], r[2], r[3], colours.background);
    bool vertical = c.style & OS_CS_VERTICAL;
    int32_t a0 = (vertical ? r[1] : r[0]) + 4, a1 = (vertical ? r[3] : r[2]) - 4;
    // Taken in 64 bits, because the difference of two int32_t limits may not fit in 32.
    int64_t range = int64_t{c.maximum} - c.minimum;
    // The middle of the thumb moves between the ends of the groove, 4 pixels in from each side. On
    // a control from 0 to 108 with range 0 to 200, position 50 lands at 4 + 50 * 100 / 200 = 29.
    // An empty range puts it at the start and avoids the division by 0. Upright, larger positions
    // are further down.
    int32_t at = a0 + (range > 0 ? static_cast<int32_t>((int64_t{c.position} - c.minimum) * (a1 - a0) / range) : 0);
    int32_t thumbHalf = std::max(3, fh / 3);
    if (vertical) {
        int32_t mx = (r[0] + r[2]) / 2;
        int32_t groove[4] = {mx - 2, a0, mx + 2, a1};
        canvas_Sunken(cv, groove);
        int32_t thumb[4] = {r[0] + 2, at - thumbHalf, r[2] - 2, at + thumbHalf};
        canvas_Fill(cv, thumb[0], thumb[1], thumb[2], thumb[3], COLOUR_FACE);
        canvas_Raised(cv, thumb);
    } else {
        int32_t groove[4] = {a0, midY - 2, a1, midY + 2};
        canvas_Sunken(cv, groove);
        // Ticks at both ends and in the middle.
        for (int32_t t : {a0, (a0 + a1) / 2, a1 - 1})
            canvas_Fill(cv, t, r[3] - 4, t + 1, r[3] - 1, COLOUR_TEXT);
        // The thumb ends 5 pixels above the bottom edge, which leaves the ticks below it in view.
        // It is drawn after the groove and covers it.
        int32_t thumb[4] = {at - thumbHalf, r[1] + 2, at + thumbHalf, r[3] - 5};
        canvas_Fill(cv, thumb[0], thumb[1], thumb[2], thumb[3], COLOUR_FACE);
        canvas_Raised(cv, thumb);
    }
    if (focused)
        canvas_DottedBox(cv, r, COLOUR_TEXT);
}

// A scroll bar: the two arrow buttons and, over a range, the thumb.
void draw_ScrollBar(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    bool vertical = c.style & OS_CS_VERTICAL;
    // Drawn in fixed colours: what the procedure answered to OS_MSG_CTLCOLOR has no effect on a
    // scroll bar.
    canvas_Fill(cv, r[0], r[1], r[2], r[3], COLOUR_TRACK);
    int32_t thick = vertical ? r[2] - r[0] : r[3] - r[1];
    int32_t length = vertical ? r[3] - r[1] : r[2] - r[0];
    // Arrow buttons are square, but take at most a third of the length each, so a short bar keeps
    // some track between them: 16 thick and 30 long gives arrows of 10.
    int32_t arrow = std::min(thick, length / 3);
    int32_t first[4], second[4];
    if (vertical) {
        // This local a hides the ControlArea parameter of the same name; r was taken from the
        // parameter before.
        int32_t a[4] = {r[0], r[1], r[2], r[1] + arrow}, b[4] = {r[0], r[3] - arrow, r[2], r[3]};
        std::copy_n(a, 4, first);
        std::copy_n(b, 4, second);
    } else {
        int32_t a[4] = {r[0], r[1], r[0] + arrow, r[3]}, b[4] = {r[2] - arrow, r[1], r[2], r[3]};
        std::copy_n(a, 4, first);
        std::copy_n(b, 4, second);
    }
    for (int32_t* box : {first, second}) {
        canvas_Fill(cv, box[0], box[1], box[2], box[3], COLOUR_FACE);
        canvas_Raised(cv, box);
    }
    canvas_Arrow(cv, first, vertical ? 0 : 2, c.enabled ? COLOUR_TEXT : COLOUR_GRAYED);
    canvas_Arrow(cv, second, vertical ? 1 : 3, c.enabled ? COLOUR_TEXT : COLOUR_GRAYED);
    int32_t start = (vertical ? r[1] : r[0]) + arrow, end = (vertical ? r[3] : r[2]) - arrow;
    int32_t track = std::max(0, end - start);
    // A fifth of the track, but at least as long as an arrow button and never longer than the
    // track: a track of 100 with arrows of 16 gives 20.
    int32_t thumbLen = std::min(track, std::max(arrow, track / 5));
    int64_t range = int64_t{c.maximum} - c.minimum;
    // Unlike the trackbar, this places the thumb's leading edge, so the travel is the track less
    // the thumb. With start 16, track 100, thumb 20 and range 0 to 100, position 50 gives 56 and
    // position 100 gives 96, where the thumb ends exactly at the second arrow.
    int32_t at = start + (range > 0 ? static_cast<int32_t>((int64_t{c.position} - c.minimum) *
                                                            (track - thumbLen) / range)
                                    : 0);
    // No thumb when there is nothing to scroll over or the bar is disabled; the arrows are then
    // all that is left on the track.
    if (range > 0 && c.enabled) {
        int32_t thumb[4];
        if (vertical) {
            int32_t t[4] = {r[0], at, r[2], at + thumbLen};
            std::copy_n(t, 4, thumb);
        } else {
            int32_t t[4] = {at, r[1], at + thumbLen, r[3]};
            std::copy_n(t, 4, thumb);
        }
        canvas_Fill(cv, thumb[0], thumb[1], thumb[2], thumb[3], COLOUR_FACE);
        canvas_Raised(cv, thumb);
    }
}

// A group box: an etched frame with its caption over the top line.
void draw_GroupBox(const Canvas& cv, const ControlArea& a, const DialogControl_& c)
{
    const int32_t* r = a.r;
    const int32_t fh = a.fh;
    const OsDialogColours& colours = a.colours;
    // The top line runs through the middle of the caption, half a font height below the control's
    // upper edge.
    int32_t lineY = r[1] + fh / 2;
    int32_t box[4] = {r[0], lineY, r[2], r[3]};
    canvas_Edge(cv, box, COLOUR_SHADOW, COLOUR_LIGHT);
    int32_t inner[4] = {r[0] + 1, lineY + 1, r[2] - 1, r[3] - 1};
    // The same edge again one pixel further in with the two colours swapped, which is what makes
    // the line look engraved.
    canvas_Edge(cv, inner, COLOUR_LIGHT, COLOUR_SHADOW);
    if (!c.text.empty()) {
        int32_t tw = text_Width(c.text, fh);
        int32_t tx = r[0] + fh;
        // Blanks the frame line behind the caption, with 2 pixels to spare on each side, so it
        // must come after the edges and before the text. The inside of the box is never filled and
        // shows the dialog's face.
        canvas_Fill(cv, tx - 2, r[1], std::min(r[2] - 2, tx + tw + 2), r[1] + fh, colours.background);
        canvas_Text(cv, tx, r[1] + fh / 2, r, c.text, fh, colours.text);
    }
}

// A frame: sunken, to hold a child dialog.
void draw_Frame(const Canvas& cv, const ControlArea& a, const DialogControl_&)
{
    // Only the edge is drawn. A child dialog fills its own area when draw_Dialog reaches it, after
    // all the controls of the parent.
    canvas_Sunken(cv, a.r);
}

// The drawer of each kind of control, indexed by its kind (OS_CTL_*); 0 draws nothing.
using ControlDrawer = void (*)(const Canvas&, const ControlArea&, const DialogControl_&);
constexpr ControlDrawer draw_ByKind[] = {
    nullptr,           draw_Button,   draw_CheckOrRadio, draw_CheckOrRadio, draw_Static,   draw_Edit,
    draw_ListBox,      draw_ComboBox, draw_Trackbar,     draw_ScrollBar,    draw_GroupBox, draw_Frame,
};
// Ties the table to the enum: an entry added or dropped without a matching OS_CTL_FRAME stops the
// build. A kind numbered after OS_CTL_FRAME also needs the bound in draw_Control raised, or it is
// silently not drawn.
static_assert(OS_CTL_BUTTON == 1 && OS_CTL_RADIO == 3 && OS_CTL_FRAME == 11 &&
              sizeof draw_ByKind / sizeof draw_ByKind[0] == OS_CTL_FRAME + 1);

void draw_Control(const Canvas& cv, const Context& cx, const DialogControl_& c)
{
    // Moves the rectangle to frame coordinates and works out the focus: both the dialog and the id
    // must match the top dialog's pair. Id 0 is ruled out because a focusId of 0 stands for no
    // focus.
    ControlArea a{{cx.origin[0] + c.rect[0], cx.origin[1] + c.rect[1], cx.origin[0] + c.rect[2],
                   cx.origin[1] + c.rect[3]},
                  cx.dialog->fontHeight,
                  0,
                  cx.top->focusDialog == cx.dialog->handle && cx.top->focusId == c.id && c.id != 0,
                  {}};
    const int32_t* r = a.r;
    // An empty control is left out before its colours are asked for, so the procedure hears
    // nothing about it and the drawers can count on a width and height of at least 1.
    if (r[2] <= r[0] || r[3] <= r[1])
        return;
    a.midY = (r[1] + r[3]) / 2;
    a.colours = control_Colours(cx, c);
    // The kind is a plain number, so it is checked before it indexes the table.
    if (c.kind >= 0 && c.kind <= OS_CTL_FRAME && draw_ByKind[c.kind])
        draw_ByKind[c.kind](cv, a, c);
}

void draw_Dialog(uint32_t* pixels, int32_t width, int32_t height, DialogRecord* top, DialogRecord* d)
{
    Context cx{d, top, {0, 0}};
    int32_t clip[4];
    dialog_Placement(d, cx.origin, clip);
    // Cutting the placement's clip to the frame is what makes the writes of canvas_Fill and
    // canvas_Pixel stay inside the buffer.
    Canvas cv{pixels, width, height,
              {std::max(0, clip[0]), std::max(0, clip[1]), std::min(width, clip[2]), std::min(height, clip[3])}};
    // Nothing of the dialog can be seen; its children are left out with it.
    if (cv.clip[0] >= cv.clip[2] || cv.clip[1] >= cv.clip[3])
        return;
    canvas_Fill(cv, cv.clip[0], cv.clip[1], cv.clip[2], cv.clip[3], COLOUR_FACE);
    // Group boxes first, so that the controls inside them are drawn over their frames.
    for (const DialogControl_& c : d->controls)
        if (c.visible && c.kind == OS_CTL_GROUPBOX)
            draw_Control(cv, cx, c);
    for (const DialogControl_& c : d->controls)
        if (c.visible && c.kind != OS_CTL_GROUPBOX)
            draw_Control(cv, cx, c);
    // Children come last, over the frames that hold them, and pass the same top on for the focus
    // test. They are kept as handles, so one that no longer resolves to a dialog is passed over.
    for (uintptr_t child : d->children)
        if (DialogRecord* c = dialog_Find(reinterpret_cast<OsDialog>(child)))
            draw_Dialog(pixels, width, height, top, c);
}

// Draws the open list of a combo box, if the top dialog has one recorded. It is found by dialog
// and control id at each drawing, so nothing is drawn once either of them is gone.
void draw_DropDown(uint32_t* pixels, int32_t width, int32_t height, DialogRecord* top)
{
    DialogRecord* d = dialog_Find(top->droppedDialog);
    if (!d)
        return;
    const DialogControl_* c = nullptr;
    for (const DialogControl_& k : d->controls)
        if (k.id == top->droppedId)
            c = &k;
    if (!c)
        return;
    int32_t origin[2], clip[4];
    // Only the origin is used. The clip is ignored on purpose of the canvas below, which spans the
    // whole frame: the list of a combo box in a child dialog may reach beyond the child's frame.
    dialog_Placement(d, origin, clip);
    int32_t r[4];
    DialogDraw_DropRect(*c, d->fontHeight, top->height, origin, r);
    Canvas cv{pixels, width, height, {0, 0, width, height}};
    canvas_Fill(cv, r[0], r[1], r[2], r[3], COLOUR_WINDOW);
    canvas_Edge(cv, r, COLOUR_DARK, COLOUR_DARK);
    int32_t row = DialogDraw_RowHeight(d->fontHeight);
    for (size_t i = 0; i < c->strings.size(); ++i) {
        int32_t y0 = r[1] + 1 + static_cast<int32_t>(i) * row;
        // Stops at the first row that would not fit whole, which happens when an upward list was
        // cut at the top of the window.
        if (y0 + row > r[3])
            break;
        bool selected = static_cast<int32_t>(i) == c->selection;
        if (selected)
            canvas_Fill(cv, r[0] + 1, y0, r[2] - 1, y0 + row, COLOUR_HIGHLIGHT);
        canvas_Text(cv, r[0] + 4, y0 + row / 2, r, c->strings[i], d->fontHeight,
                    selected ? COLOUR_HIGHLIGHT_TEXT : COLOUR_TEXT);
    }
}

}  // namespace

// Rows are 1.3 font heights, so font 10 gives 13. The minimum of 4 also keeps DialogDraw_ListRows
// from dividing by 0.
int32_t DialogDraw_RowHeight(int32_t fontHeight)
{
    return std::max(4, fontHeight * 13 / 10);
}

int32_t DialogDraw_ListRows(const DialogControl_& c, int32_t fontHeight)
{
    // The 4 is the sunken edge, 2 pixels above and 2 below: a list 100 high with font 10 shows 96
    // / 13 = 7 rows. A list too low for its edge gives 0.
    return std::max(0, (c.rect[3] - c.rect[1] - 4) / DialogDraw_RowHeight(fontHeight));
}

void DialogDraw_DropRect(const DialogControl_& c, int32_t fontHeight, int32_t windowHeight, const int32_t origin[2],
                         int32_t out[4])
{
    int32_t row = DialogDraw_RowHeight(fontHeight);
    // An empty list still opens one row high.
    int32_t rows = std::max<int32_t>(1, static_cast<int32_t>(c.strings.size()));
    out[0] = origin[0] + c.rect[0];
    out[2] = origin[0] + c.rect[2];
    out[1] = origin[1] + c.rect[3];
    // The 2 is the one-pixel border above and below. Five strings at 13 pixels need 67: under a
    // combo box from 160 to 180 in a window of 200 they would end at 247, so the list opens
    // upwards from 93 to 160 instead.
    out[3] = out[1] + rows * row + 2;
    if (out[3] > windowHeight) {
        // No room below: open upwards.
        out[3] = origin[1] + c.rect[1];
        out[1] = std::max(0, out[3] - rows * row - 2);
    }
}

// Paints a whole window from scratch. The buffer must hold width * height pixels. The dropped list
// goes last, because it lies over the controls and child dialogs.
void DialogDraw_Tree(DialogRecord* top, uint32_t* pixels, int32_t width, int32_t height)
{
    std::fill_n(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), COLOUR_FACE);
    draw_Dialog(pixels, width, height, top, top);
    draw_DropDown(pixels, width, height, top);
}
