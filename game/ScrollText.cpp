/*
 * Scrolls the lines of a text file upward over a picture. Lines are drawn one by one into a bitmap
 * used as a ring of text rows, and a table of spans records where each pixel row has ink. A step
 * moves the window by the time passed, draws the rows that come due and copies the window to the
 * picture in one or two parts, saving what lies under the inked rectangles. The restore call puts
 * that back; it has to come before the next step that moves, since it relies on the same window
 * position and spans.
 */
#include "game/ScrollText.h"

#include <algorithm>
#include <cstring>

#include "devices/DisplayPalette.h"
#include "devices/Music.h"
#include "game/MiscModes.h"

namespace {

constexpr int32_t SCROLL_READ_SIZE = 256;   // one read of a line, terminator included
constexpr uint8_t SCROLL_EMPTY = 1;         // the ring's colour where there is no ink
constexpr int32_t SCROLL_SHADOW_OFFSET = 2;

ModuleServices* scroll_Services(void)
{
    return Misc_PresentServices();
}

// The ink span of one pixel row: the first and the last group of 4 pixels
// holding a pixel that is not empty, as (first byte << 16) | end byte; 0
// for a row without ink.
uint32_t scroll_RowSpan(const uint8_t* row, int32_t width)
{
    // Ink at x 5 to 9 in a row 10 wide gives first 4 and last 8, so the result is 4 << 16 | 12.
    // The end may pass the width by up to 3; misc_BlitSpans cuts it to its rectangle. With ink the
    // end is at least 4, so the result cannot be 0.
    int32_t first = -1, last = -1;
    for (int32_t group = 0; group < width; group += 4) {
        const int32_t end = std::min(group + 4, width);
        for (int32_t x = group; x < end; ++x) {
            if (row[x] != SCROLL_EMPTY) {
                if (first < 0)
                    first = group;
                last = group;
                break;
            }
        }
    }
    return first < 0 ? 0 : uint32_t(first) << 16 | uint32_t(last + 4);
}

// Reads the file's lines: counts them on a first pass, then keeps a copy of
// each, at most as many as were counted. false when memory runs out.
bool scroll_ReadLines(MiscScroller* scroller, MFILE file)
{
    ModuleServices* phs = scroll_Services();
    char buffer[SCROLL_READ_SIZE];
    int32_t count = 0;
    while (phs->fileGets(file, buffer, sizeof buffer))
        ++count;
    if (count == 0)
        return true;
    scroller->lines = static_cast<char**>(phs->memAlloc(sizeof(char*) * size_t(count)));
    if (!scroller->lines)
        return false;
    memset(scroller->lines, 0, sizeof(char*) * size_t(count));
    if (phs->fileSeek(file, 0, 0) != 0)
        return true;
    // The bound protects the array should the second pass find more lines than the first.
    // lineCount grows with each finished copy, so after a failure misc_FreeScroller frees exactly
    // the copies made.
    while (scroller->lineCount < count && phs->fileGets(file, buffer, sizeof buffer)) {
        const size_t length = strnlen(buffer, sizeof buffer - 1);
        char* copy = static_cast<char*>(phs->memAlloc(length + 1));
        if (!copy)
            return false;
        memcpy(copy, buffer, length);
        copy[length] = 0;
        scroller->lines[scroller->lineCount++] = copy;
    }
    return true;
}

// Draws the next line (or nothing past the last one) into the write row and
// records the row's spans.
void scroll_DrawRow(MiscScroller* scroller)
{
    const int32_t rowTop = scroller->writeRow * scroller->lineHeight;
    ClipRect row{0, rowTop, scroller->viewWidth, scroller->lineHeight};
    Graph_FillRect(&scroller->ring, nullptr, row.x, row.y, row.width, row.height, SCROLL_EMPTY);
    if (scroller->nextLine < scroller->lineCount) {
        const char* line = scroller->lines[scroller->nextLine];
        uint32_t colour = scroller->normalColour;
        if (line[0] == '~') {
            colour = scroller->highlightColour;
            ++line;
        }
        // Drawn as plain text: a line's end of line is not drawn, and its
        // characters are never read as a format.
        char text[SCROLL_READ_SIZE];
        size_t length = strnlen(line, sizeof text - 1);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            --length;
        memcpy(text, line, length);
        text[length] = 0;
        int32_t ascent = 0;
        if (Font* font = Text_LockFont(scroller->text.font)) {
            ascent = font->ascent;
            Text_UnlockFont(scroller->text.font);
        }
        TextContext& context = scroller->text;
        // A glyph reaching past its row would leave ink the spans do not know.
        context.clip = &row;
        context.background = 0;
        // The shadow goes first so that the text covers it.
        if (scroller->flags & SCROLLER_SHADOW) {
            context.foreground = scroller->shadowColour;
            context.x = scroller->viewWidth / 2 + SCROLL_SHADOW_OFFSET;
            context.y = ascent + rowTop + SCROLL_SHADOW_OFFSET;
            Text_DrawText(&context, text);
        }
        context.foreground = colour;
        context.x = scroller->viewWidth / 2;
        context.y = ascent + rowTop;
        Text_DrawText(&context, text);
        // row is a local, so the context must not keep its address.
        context.clip = &scroller->clip;
    }
    // Done even when no line was drawn, because the old spans belong to the line this row held
    // before.
    for (int32_t y = rowTop; y < rowTop + scroller->lineHeight; ++y)
        scroller->spans[y] = scroll_RowSpan(scroller->ring.bits + size_t(y) * size_t(scroller->ring.width),
                                            scroller->viewWidth);
}

// Runs fn(first, rows, view rows start) over the one or two parts of the
// window: from the ring row under the window's top to the ring's end, then
// on from the ring's row 0.
template <typename Fn>
void scroll_ForEachPart(MiscScroller* scroller, Fn fn)
{
    // With 12 rows of 20 the ring is 240 high. For a start of 100 and a window of 200, the first
    // part is ring rows 100 to 239, and the second is rows 0 to 59, placed 140 down.
    const int32_t ringHeight = scroller->ringRows * scroller->lineHeight;
    const int32_t start = (scroller->topRow * scroller->lineHeight + scroller->scroll) % ringHeight;
    const int32_t first = std::min(scroller->viewHeight, ringHeight - start);
    fn(start, first, 0);
    if (first < scroller->viewHeight)
        fn(0, scroller->viewHeight - first, first);
}

}  // namespace

// Returns null on a bad argument, a file that does not open, an unusable font or lack of memory.
// The font handle is stored but not freed by misc_FreeScroller, so the font has to outlive the
// scroller.
MiscScroller* misc_CreateScroller(const char* textFile, MHANDLE font, int32_t viewWidth, int32_t viewHeight,
                                  int32_t speed, uint32_t flags)
{
    ModuleServices* phs = scroll_Services();
    if (!textFile || !font || viewWidth <= 0 || viewHeight <= 0)
        return nullptr;
    auto* scroller = static_cast<MiscScroller*>(phs->memAlloc(sizeof(MiscScroller)));
    if (!scroller)
        return nullptr;
    // Zeroed at once so that misc_FreeScroller can clean up after each failure below; it skips
    // null lines and spans.
    memset(scroller, 0, sizeof *scroller);
    MFILE file = phs->fileOpen(textFile, "r");
    if (!file) {
        misc_FreeScroller(scroller);
        return nullptr;
    }
    const bool read = scroll_ReadLines(scroller, file);
    phs->fileClose(file);
    int32_t fontHeight = 0;
    if (Font* locked = Text_LockFont(font)) {
        fontHeight = locked->lineHeight;
        Text_UnlockFont(font);
    }
    scroller->flags = flags;
    scroller->lineHeight = fontHeight + ((flags & SCROLLER_SHADOW) ? SCROLL_SHADOW_OFFSET : 0);
    // Tests the font's own height, because the shadow makes lineHeight positive even without a
    // font. lineHeight is a divisor below.
    if (!read || fontHeight <= 0) {
        misc_FreeScroller(scroller);
        return nullptr;
    }
    // The two extra rows cover the division's remainder and a window that starts partway down a
    // row. A height of 200 with rows of 18 gives 11 + 2 = 13 rows, or 234 pixels, so the window
    // never overlaps itself.
    scroller->ringRows = viewHeight / scroller->lineHeight + 2;
    const int32_t ringHeight = scroller->ringRows * scroller->lineHeight;
    if (Graph_CreateBitmap(viewWidth, ringHeight, &scroller->ring) != 0) {
        misc_FreeScroller(scroller);
        return nullptr;
    }
    Graph_Clear(&scroller->ring, nullptr, SCROLL_EMPTY);
    scroller->spans = static_cast<uint32_t*>(phs->memAlloc(sizeof(uint32_t) * size_t(ringHeight)));
    if (!scroller->spans) {
        misc_FreeScroller(scroller);
        return nullptr;
    }
    memset(scroller->spans, 0, sizeof(uint32_t) * size_t(ringHeight));
    scroller->clip = ClipRect{0, 0, viewWidth, ringHeight};
    Text_InitContext(&scroller->text, &scroller->ring, &scroller->clip);
    scroller->text.font = font;
    scroller->text.flags = TEXT_CENTER;
    scroller->viewWidth = viewWidth;
    scroller->viewHeight = viewHeight;
    scroller->lastTime = phs->getTime();
    scroller->speed = speed;
    scroller->scroll = scroller->lineHeight;
    scroller->topRow = -1;
    scroller->writeRow = scroller->ringRows - 1;
    scroller->nextLine = 0;
    // None of the three colours may equal SCROLL_EMPTY, or that ink would be missing from the
    // spans and the transparent copy.
    scroller->normalColour = 255;
    scroller->highlightColour = 253;
    scroller->shadowColour = 0;
    return scroller;
}

void misc_FreeScroller(MiscScroller* scroller)
{
    if (!scroller)
        return;
    ModuleServices* phs = scroll_Services();
    if (scroller->lines) {
        for (int32_t i = 0; i < scroller->lineCount; ++i)
            phs->memFree(scroller->lines[i]);
        phs->memFree(scroller->lines);
    }
    Graph_FreeBitmap(&scroller->ring);
    if (scroller->spans)
        phs->memFree(scroller->spans);
    phs->memFree(scroller);
}

void misc_StepScroller(MiscScroller* scroller, Bitmap* picture, Bitmap* save, int32_t x, int32_t y, int32_t* done,
                       int32_t* drawn)
{
    *done = 0;
    *drawn = 0;
    const uint32_t now = scroll_Services()->getTime();
    // speed is in pixels per 1000 clock units. At 40, a call 20 units after the last move gives 0
    // and leaves lastTime alone, so the time adds up; at 25 units the result is 1.
    const uint32_t pixels = (now - scroller->lastTime) * uint32_t(scroller->speed) / 1000u;
    if (pixels == 0)
        return;
    scroller->scroll += int32_t(pixels);
    scroller->lastTime = now;
    // The row drawn is the one that has just scrolled off the top. Once topRow moves on, it is the
    // last row of the ring and comes in from below.
    while (scroller->scroll >= scroller->lineHeight) {
        scroll_DrawRow(scroller);
        scroller->scroll -= scroller->lineHeight;
        scroller->topRow = (scroller->topRow + 1) % scroller->ringRows;
        scroller->writeRow = (scroller->writeRow + 1) % scroller->ringRows;
        ++scroller->nextLine;
        // With 10 lines and 12 rows this holds from nextLine 22: the last line was drawn as
        // nextLine became 10 and takes 12 more rows to leave.
        if (scroller->nextLine - scroller->ringRows >= scroller->lineCount)
            *done = 1;   // the last line has left the window
    }
    const Bitmap& ring = scroller->ring;
    const int32_t ringHeight = ring.height;
    scroll_ForEachPart(scroller, [&](int32_t start, int32_t rows, int32_t offset) {
        const ClipRect rect{x, y + offset, scroller->viewWidth, rows};
        Bitmap view{};
        view.bits = ring.bits + size_t(start) * size_t(ring.width);
        view.width = ring.width;
        view.height = ringHeight - start;
        view.bytesPerPixel = 1;
        misc_BlitSpans(picture, save, &rect, x, y + offset, ringHeight - start, &view, scroller->spans + start);
    });
    *drawn = 1;
}

// Swaps the roles of the two bitmaps and passes no text, so the saved pixels go back into the
// picture. x and y have to be those of the step that drew.
void misc_RestoreScroller(MiscScroller* scroller, Bitmap* picture, Bitmap* save, int32_t x, int32_t y)
{
    const int32_t ringHeight = scroller->ring.height;
    scroll_ForEachPart(scroller, [&](int32_t start, int32_t rows, int32_t offset) {
        const ClipRect rect{x, y + offset, scroller->viewWidth, rows};
        misc_BlitSpans(save, picture, &rect, x, y + offset, ringHeight - start, nullptr, scroller->spans + start);
    });
}

void misc_BlitSpans(Bitmap* destination, Bitmap* save, const ClipRect* rect, int32_t x, int32_t y, int32_t rows,
                    const Bitmap* textView, const uint32_t* spans)
{
    // Neighbouring rows with ink are joined into one rectangle as wide as their union: spans 8..20
    // and 4..16 are copied as 4..20. A row without ink ends the run.
    int32_t runStart = -1;
    uint32_t runFirst = 0, runEnd = 0;
    auto flush = [&](int32_t runRows) {
        // The run's rectangle, kept inside the given one.
        int32_t left = std::max(x + int32_t(runFirst), rect->x);
        int32_t right = std::min(x + int32_t(runEnd), rect->x + rect->width);
        int32_t top = std::max(y + runStart, rect->y);
        int32_t bottom = std::min(y + runStart + runRows, rect->y + rect->height);
        runStart = -1;
        if (left >= right || top >= bottom)
            return;
        ClipRect clip{left, top, right - left, bottom - top};
        // The pixels under the run are kept before the text covers them.
        if (save)
            Graph_Blit(save, &clip, 0, 0, destination);
        if (textView)
            Graph_BlitTransparent(destination, &clip, x, y, textView, SCROLL_EMPTY);
    };
    int32_t row = 0;
    for (; row < rows && y + row < rect->y + rect->height; ++row) {
        if (y + row < rect->y)
            continue;
        const uint32_t span = spans[row];
        if (span == 0) {
            if (runStart >= 0)
                flush(row - runStart);
            continue;
        }
        const uint32_t first = span >> 16, end = span & 0xFFFF;
        if (runStart < 0) {
            runStart = row;
            runFirst = first;
            runEnd = end;
        } else {
            runFirst = std::min(runFirst, first);
            runEnd = std::max(runEnd, end);
        }
    }
    // A run that reaches the last row has no empty row after it to end it.
    if (runStart >= 0)
        flush(row - runStart);
}

bool misc_FadeScroller(const MiscScroller* scroller, MiscScrollFade* fade, uint32_t now, double perMs,
                       int32_t lowered)
{
    // With 40 lines and 12 rows the fade begins at nextLine 50, two rows before misc_StepScroller
    // reports the end.
    if (scroller->nextLine <= scroller->lineCount + (3 * scroller->ringRows) / 4)
        return false;
    // The start is taken once, so the caller has to pass the same fade on each call, with fading
    // false at first.
    if (!fade->fading) {
        fade->fading = true;
        fade->start = now;
    }
    // With perMs 0.001 and 500 ms gone, level is 0.5: brightness 127 and the music at half of
    // lowered.
    double level = 1.0 - double(now - fade->start) * perMs;
    const bool done = level < 0.0;
    if (done)
        level = 0.0;
    Display_SetBrightness(int32_t(255 * level));
    Music_SetVolume(int32_t(lowered * level));
    return done;
}

void misc_SetProtectedEntry(int32_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    Palette colours{};
    colours.entries[index] = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    // The protection is lifted for this one entry and put back after the change. Red sits in the
    // lowest byte, so 0x11, 0x22, 0x33 is stored as 0x332211.
    Display_UnprotectPaletteRange(index, 1);
    Display_SetPaletteRangeEx(&colours, index, index, 1);
    Display_ProtectPaletteRange(index, 1);
}
