/*
 * Keeps the text console's scroll-back and typed input line, and passes printed text on to a log
 * file, the terminal and the screen. Term_Print formats into a fixed buffer, then the text goes in
 * turn to the log, the terminal echo and the line array, and a redraw shows the result. Drawing
 * and key reading go through hooks that other code installs; without them the lines are still
 * gathered and logged. Typed keys are echoed through the same path and Enter hands the input line
 * to Term_Execute. The line array uses services memory, so it is filled only once the module is
 * initialised.
 */
#include "core/Term.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ModuleLife.h"
#include "platform/OsDebug.h"
#include "platform/OsFile.h"

namespace {

// One line of the scroll-back, without its newline. Only the last record in the array can be open,
// because term_AddLine continues an open line before it starts another.
struct ConsoleLine {
    char* text;          // allocated copy
    uint8_t colour;
    uint32_t complete;   // 1 when a newline ended the line, 0 while it is still open
};

constexpr uint32_t TERM_LINE_GROWBY = 1000;
constexpr size_t TERM_LOGNAME_MAX = 511;
// Includes the terminator, so the input line holds 255 characters.
constexpr size_t TERM_INPUT_SIZE = 256;
constexpr int32_t TERM_DEFAULT_LINEHEIGHT = 10;

}  // namespace

static ModuleLife term_life = {"Term", nullptr, false, false};

static char term_logName[TERM_LOGNAME_MAX + 1];
static int term_consoleOn;
static bool term_opened;          // Term_Open has decided where the console goes
static TermRect term_screenRect;
static TermRect term_consoleRect;
// True only after createSurfaces has returned 0; drawing, clearing and freeing the surfaces all
// depend on it.
static bool term_surfaceMade;
static int32_t term_lineHeight = TERM_DEFAULT_LINEHEIGHT;
static int32_t term_visibleRows;
// Lines the view is moved up from its newest position; 0 shows the newest lines. It counts from
// the end, so new output shifts a scrolled view as well.
static int32_t term_scrollOffset;

static ConsoleLine* term_lines;
static uint32_t term_lineCount;
static uint32_t term_lineCapacity;

static char term_input[TERM_INPUT_SIZE];

static TermDrawHooks term_draw;
static bool term_drawInstalled;
static TermKeySource term_keys;
static void (*term_destroyWindowSlot)(int slot);
static int term_windowSlot;

static ModuleServices* term_Services(void)
{
    return term_life.phs;
}

// Copies `length` characters and adds the terminator, so `text` can be a piece from the middle of
// a longer string. The copy comes from services memory and is freed with memFree; 0 when memory is
// short.
static char* term_CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(term_Services()->memAlloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// Appends `text` to the log file, whatever its length. The file is opened
// for each line so that everything written survives a crash.
static void term_LogText(const char* text)
{
    // An empty name means no log is wanted. A failed open loses just this text, since the next
    // call tries again.
    if (!term_logName[0])
        return;
    OsFile* file = OsFile_Open(term_logName, "ac");
    if (!file)
        return;
    OsFile_Write(file, text, int32_t(strlen(text)));
    OsFile_Flush(file);
    OsFile_Close(file);
}

// Makes room for one more record, growing in steps of 1000 (0, 1000, 2000). On failure the old
// array and capacity stay valid. Success may move the array, so a ConsoleLine pointer taken before
// the call must not be used after it.
static bool term_GrowLines(void)
{
    if (term_lineCount < term_lineCapacity)
        return true;
    uint32_t capacity = term_lineCapacity + TERM_LINE_GROWBY;
    void* grown = term_lines ? term_Services()->memRealloc(term_lines, capacity * sizeof(ConsoleLine))
                             : term_Services()->memAlloc(capacity * sizeof(ConsoleLine));
    if (!grown)
        return false;
    term_lines = static_cast<ConsoleLine*>(grown);
    term_lineCapacity = capacity;
    return true;
}

// Frees the texts before the array that holds their addresses, then resets the counters and the
// scroll offset, so that the next line starts a new array.
static void term_FreeLines(void)
{
    for (uint32_t i = 0; i < term_lineCount; ++i)
        term_Services()->memFree(term_lines[i].text);
    if (term_lines)
        term_Services()->memFree(term_lines);
    term_lines = nullptr;
    term_lineCount = 0;
    term_lineCapacity = 0;
    term_scrollOffset = 0;
}

// Adds text to the scroll-back: an open last line is continued, and the text
// is split into one line per newline; empty pieces are dropped, except that a
// text beginning with a newline after a complete line keeps one blank line.
static void term_AddLine(const char* text, uint8_t colour)
{
    if (!term_Services())
        return;
    // The open last line that the first non-empty piece will fill, or 0 to append. With "abc"
    // open, adding "def\ngh" builds "abcdef\ngh": "abcdef" goes back into the old record as
    // complete, and "gh" becomes a new open line.
    ConsoleLine* reuse = nullptr;
    char* combined;
    size_t textLength = strlen(text);
    if (term_lineCount && !term_lines[term_lineCount - 1].complete) {
        reuse = &term_lines[term_lineCount - 1];
        size_t oldLength = strlen(reuse->text);
        combined = static_cast<char*>(term_Services()->memAlloc(oldLength + textLength + 1));
        if (!combined)
            return;
        memcpy(combined, reuse->text, oldLength);
        memcpy(combined + oldLength, text, textLength + 1);
        term_Services()->memFree(reuse->text);
        reuse->text = nullptr;
    } else {
        // Empty pieces are dropped below, so a leading newline gets a space in front of it: "\n"
        // becomes " \n" and is kept as a line of one space. That space and the terminator are the
        // two extra bytes allocated.
        bool blank = text[0] == '\n';
        combined = static_cast<char*>(term_Services()->memAlloc(textLength + 2));
        if (!combined)
            return;
        combined[0] = ' ';
        memcpy(combined + (blank ? 1 : 0), text, textLength + 1);
    }

    const char* piece = combined;
    while (*piece) {
        const char* end = strchr(piece, '\n');
        size_t length = end ? size_t(end - piece) : strlen(piece);
        if (length) {
            ConsoleLine* line = reuse;
            if (!line) {
                // Without room the remaining pieces are dropped; lines already added stay.
                if (!term_GrowLines())
                    break;
                line = &term_lines[term_lineCount++];
                line->text = nullptr;
            }
            // Cleared once used, so later pieces append. This also means the pointer is no longer
            // needed when term_GrowLines moves the array.
            reuse = nullptr;
            line->text = term_CopyText(piece, length);
            if (!line->text) {
                // Falls back to an empty text so that the record never keeps a null pointer, which
                // the strlen calls on line texts rely on.
                line->text = term_CopyText("", 0);
                if (!line->text) {   // no memory even for an empty text: drop the record
                    term_lineCount--;
                    break;
                }
            }
            line->colour = colour;
            line->complete = end ? 1 : 0;
        }
        if (!end)
            break;
        // Text ending in a newline leaves `piece` at the terminator, so the loop ends without
        // opening an extra line.
        piece = end + 1;
    }
    // A continued line whose text turned out empty (its characters were all
    // erased before a newline) stays as an empty line.
    if (reuse) {
        reuse->text = term_CopyText("", 0);
        if (!reuse->text)
            term_lineCount--;
        else {
            reuse->colour = colour;
            reuse->complete = strchr(combined, '\n') ? 1 : 0;
        }
    }
    term_Services()->memFree(combined);
}

// The first line of the view. With no scrolling the newest lines stand at the
// bottom: an open last line on the bottom row with the cursor behind it, a
// complete one on the row above the cursor. Scrolling moves the view up, at
// most until line 0 is on the top row.
static int32_t term_FirstLine(void)
{
    int32_t count = int32_t(term_lineCount);
    bool lastOpen = count && !term_lines[count - 1].complete;
    int32_t rows = term_visibleRows - (lastOpen ? 0 : 1);
    int32_t first = count - (rows > 0 ? rows : 0);
    if (first < 0)
        first = 0;
    first -= term_scrollOffset;
    return first < 0 ? 0 : first;
}

// The largest scroll offset: the one that brings line 0 to the top row.
static int32_t term_MaxScroll(void)
{
    int32_t saved = term_scrollOffset;
    term_scrollOffset = 0;
    int32_t max = term_FirstLine();
    term_scrollOffset = saved;
    return max;
}

static void term_DrawLine(int32_t x, int32_t y, const char* text, uint8_t colour)
{
    if (term_draw.drawText)
        term_draw.drawText(x, y, text, colour);
}

static void term_DrawLines(void)
{
    if (!term_surfaceMade || !term_lineCount)
        return;
    int32_t offset = term_draw.fontOffset ? term_draw.fontOffset() : 0;
    int32_t index = term_FirstLine();
    int32_t row = 0;
    while (row < term_visibleRows && index < int32_t(term_lineCount)) {
        term_DrawLine(0, offset + row * term_lineHeight, term_lines[index].text, term_lines[index].colour);
        ++row;
        ++index;
    }
    // The last line drawn, or 0 when no row was. If it is open it is drawn a second time on its
    // own row in the normal colour, with the cursor appended; otherwise the cursor goes on the
    // next row.
    const ConsoleLine* last = row ? &term_lines[index - 1] : nullptr;
    if (last && !last->complete) {
        size_t length = strlen(last->text);
        // Two extra bytes hold the underscore and the terminator. If memory is short, the line
        // stays on screen without its cursor.
        char* withCursor = static_cast<char*>(term_Services()->memAlloc(length + 2));
        if (withCursor) {
            memcpy(withCursor, last->text, length);
            withCursor[length] = '_';
            withCursor[length + 1] = 0;
            term_DrawLine(0, offset + (row - 1) * term_lineHeight, withCursor, TERM_COLOUR_NORMAL);
            term_Services()->memFree(withCursor);
        }
    } else {
        term_DrawLine(0, offset + row * term_lineHeight, "_", TERM_COLOUR_NORMAL);
    }
}

static void term_Redraw(void)
{
    if (!term_consoleOn || !term_surfaceMade)
        return;
    // The surface is cleared first because the lines are drawn afresh each time, and it is
    // presented only when they are complete.
    if (term_draw.clear)
        term_draw.clear();
    term_DrawLines();
    if (term_draw.present)
        term_draw.present((Services_debugFlags & TERM_DEBUGFLAG_CONSOLEONLY) ? 1 : 0);
}

// The reader's mark (Term_MarkLines). Its lines live in the process heap,
// not the services' memory: they are kept before Initialize and across the
// module's restarts, and only the reader frees them.
static bool term_marked;
static char** term_markLines;
static uint32_t term_markCount;
static uint32_t term_markCapacity;
static size_t term_markBytes;
// Lines counted but not stored. Once it is non-zero nothing more is stored, so the kept lines are
// an unbroken run from the mark onwards.
static uint32_t term_markNotKept;

static void term_ForgetMarked(void)
{
    for (uint32_t i = 0; i < term_markCount; ++i)
        std::free(term_markLines[i]);
    std::free(term_markLines);
    term_markLines = nullptr;
    term_markCount = 0;
    term_markCapacity = 0;
    term_markBytes = 0;
    term_markNotKept = 0;
}

// Keeps one formatted line; past the limits (or without memory) it and
// every later line are only counted.
static void term_KeepMarked(const char* line)
{
    size_t length = strlen(line);
    // The byte total includes each line's terminator. Testing the counter first keeps a short line
    // from slipping in after a longer one was refused.
    if (term_markNotKept || term_markCount >= TERM_MARK_MAX_LINES ||
        term_markBytes + length + 1 > TERM_MARK_MAX_BYTES) {
        ++term_markNotKept;
        return;
    }
    if (term_markCount == term_markCapacity) {
        // The pointer array doubles from 64 and is capped at the line limit. The old array stays
        // in use if realloc fails.
        uint32_t capacity = term_markCapacity ? term_markCapacity * 2 : 64;
        if (capacity > TERM_MARK_MAX_LINES)
            capacity = TERM_MARK_MAX_LINES;
        void* grown = std::realloc(term_markLines, capacity * sizeof(char*));
        if (!grown) {
            ++term_markNotKept;
            return;
        }
        term_markLines = static_cast<char**>(grown);
        term_markCapacity = capacity;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) {
        ++term_markNotKept;
        return;
    }
    memcpy(copy, line, length);
    copy[length] = 0;
    term_markLines[term_markCount++] = copy;
    term_markBytes += length + 1;
}

void Term_MarkLines(void)
{
    // Setting a mark again discards the lines kept for the previous one, so marks do not nest.
    term_ForgetMarked();
    term_marked = true;
}

TermMarkedLines Term_LinesSinceMark(void)
{
    if (!term_marked)
        return {nullptr, 0, 0};
    // Hands out the module's own array, not a copy. Further printing may move it, and
    // Term_MarkLines or Term_ClearMark frees it, so the reader must finish with it before then.
    return {term_markLines, term_markCount, term_markNotKept};
}

void Term_ClearMark(void)
{
    term_ForgetMarked();
    term_marked = false;
}

// Until the game screen can show the console, a console that was asked for
// is shown on the terminal, and so is every line before the first open.
static void term_EchoToTerminal(const char* text)
{
    // A set mark silences the echo, since its reader gets the printed lines instead. Installing
    // draw hooks ends the echo even before a surface is made.
    if ((term_consoleOn || !term_opened) && !term_drawInstalled && !term_marked)
        OsDebug_Output(text);
}

int Term_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&term_life, services, desc, Term_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Term_SysTerminate;
        desc->startup = Term_SysStartup;
        desc->shutdown = Term_SysShutdown;
        desc->save = Term_Save;
        desc->restore = Term_Restore;
        desc->pause = [] { return 0; };
        desc->resume = [] {};
    }
    term_logName[0] = 0;
    term_input[0] = 0;
    Term_CreateTokens(services);
    return 0;
}

void Term_SysTerminate(void)
{
    // Read before ModuleLife_Terminate runs, so that the cleanup below depends on the state on
    // entry. A module that was never initialised has nothing to release here.
    bool wasInitialised = term_life.initialised;
    ModuleLife_Terminate(&term_life);
    if (!wasInitialised)
        return;
    // Opening with no name and the console off clears the log name but frees no surfaces;
    // Term_Close does that. term_opened is reset afterwards because this call sets it.
    Term_Open(nullptr, 0, nullptr);
    Term_Close();
    term_consoleOn = 0;
    term_opened = false;
    term_FreeLines();
    Term_DestroyTokens();
    term_lineHeight = TERM_DEFAULT_LINEHEIGHT;
    term_visibleRows = 0;
}

int Term_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&term_life) != 0)
        return 1;
    ModuleLife_Started(&term_life);
    return 0;
}

void Term_SysShutdown(void)
{
    ModuleLife_Shutdown(&term_life);
}

// Moves only the module header; the scroll-back, the input line and the scroll position are not
// part of a save.
int Term_Save(SaveTransferFunc transfer)
{
    int result = ModuleLife_SaveHeader(&term_life, transfer, ModuleTag("TrmB"), "Saving: Term System");
    if (result == 0)
        ModuleLife_Success(&term_life);
    else
        ModuleLife_Failed(&term_life);
    return result ? 1 : 0;
}

int Term_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&term_life, transfer, ModuleTag("TrmB")) != 0)
        return 1;
    ModuleLife_Success(&term_life);
    return 0;
}

// Sets the console area and, when the console is wanted, makes new surfaces of that size. Returns
// 1 if they cannot be made, which includes having no draw hooks; the console still counts as on,
// so text goes to the terminal while no hooks are installed.
int Term_OpenConsole(int consoleOn, const TermRect* rect)
{
    int result = 0;
    int32_t width = 0, height = 0;
    if (term_draw.getScreenSize)
        term_draw.getScreenSize(&width, &height);
    term_screenRect = {0, 0, width, height};
    term_consoleRect = term_screenRect;
    if (rect) {
        term_consoleRect.x = rect->x > 0 ? rect->x : 0;
        term_consoleRect.y = rect->y > 0 ? rect->y : 0;
        term_consoleRect.width = rect->width < width ? rect->width : width;
        term_consoleRect.height = rect->height < height ? rect->height : height;
    }

    term_consoleOn = consoleOn;
    term_opened = true;
    if (consoleOn) {
        // The old surfaces are freed first because the new area may have another size.
        if (term_surfaceMade && term_draw.freeSurfaces)
            term_draw.freeSurfaces();
        term_surfaceMade = false;
        if (term_draw.createSurfaces &&
            term_draw.createSurfaces(term_consoleRect.width, term_consoleRect.height) == 0) {
            term_surfaceMade = true;
            int32_t fontHeight = term_draw.fontHeight ? term_draw.fontHeight() : 0;
            // A fifth of the font height is left between lines, at least one pixel. A height of 16
            // gives a gap of 3 and lines of 19, so a 190-pixel console shows 10 rows. The minimum
            // also keeps the divisor at 1 when no font height is available.
            int32_t gap = int32_t(float(fontHeight) * 0.2f);
            term_lineHeight = fontHeight + (gap > 1 ? gap : 1);
            term_visibleRows = term_consoleRect.height / term_lineHeight;
        } else {
            result = 1;
        }
        term_Redraw();
    }
    return result;
}

// The result tells only whether the console opened; a log file that cannot be created is not
// reported. The file is started afresh with a header, and text printed earlier is not added to it.
int Term_Open(const char* logName, int consoleOn, const TermRect* rect)
{
    int result = Term_OpenConsole(consoleOn, rect);
    if (logName && logName[0]) {
        snprintf(term_logName, sizeof term_logName, "%s", logName);
        OsFile* file = OsFile_Open(term_logName, "wc");
        if (file) {
            static const char header[] =
                "Mesarider Log File\n"
                "-----------------------------------------------------------------------------\n";
            OsFile_Write(file, header, int32_t(sizeof header - 1));
            OsFile_Flush(file);
            OsFile_Close(file);
        }
    } else {
        term_logName[0] = 0;
    }
    return result;
}

// Releases the surfaces and forgets the window slot. The scroll-back and the log name stay, so
// printing goes on being recorded.
void Term_Close(void)
{
    if (term_surfaceMade && term_draw.freeSurfaces)
        term_draw.freeSurfaces();
    term_surfaceMade = false;
    term_windowSlot = 0;
}

int Term_IsOpen(void)
{
    // The answer is the window slot, non-zero while one is set; it does not depend on whether the
    // console is on.
    return term_windowSlot;
}

int Term_Print(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (count < 0) {
        count = 0;
        line[0] = 0;
    } else if (count >= int(sizeof line)) {
        // vsnprintf returns the length the full text would have had. The count is cut to the 1023
        // characters really stored, so 2000 becomes 1023.
        count = int(sizeof line) - 1;
    }
    // Comes before the initialised test, so that a mark also catches lines printed before the
    // module starts.
    if (term_marked)
        term_KeepMarked(line);
    if (!term_life.initialised) {
        if (!term_marked)
            OsDebug_Output(line);
        return count;
    }

    const char* text = line;
    uint8_t colour = TERM_COLOUR_NORMAL;
    // The four-character prefix picks the colour and is skipped for the console only. The log, the
    // terminal and the mark get the whole line, and the returned count includes the prefix.
    if (!strncmp(line, "(S) ", 4) || !strncmp(line, "(M) ", 4) || !strncmp(line, "(W) ", 4)) {
        text += 4;
    } else if (!strncmp(line, "(E) ", 4)) {
        text += 4;
        colour = TERM_COLOUR_ERROR;
    } else if (!strncmp(line, "(D) ", 4)) {
        text += 4;
        colour = TERM_COLOUR_DEBUG;
    }
    term_LogText(line);
    term_EchoToTerminal(line);
    term_AddLine(text, colour);
    term_Redraw();
    return count;
}

// Prints text as it stands, with no formatting, length limit or prefix handling. It does not reach
// a mark; only Term_Print does.
void Term_PrintText(const char* text)
{
    if (!term_life.initialised || !text)
        return;
    term_LogText(text);
    term_EchoToTerminal(text);
    term_AddLine(text, TERM_COLOUR_NORMAL);
    term_Redraw();
}

void Term_PrintColor(uint8_t colour, const char* format, ...)
{
    if (!term_life.initialised)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (count < 0)
        line[0] = 0;
    // Coloured text goes to the terminal and the console but is not written to the log file.
    term_EchoToTerminal(line);
    term_AddLine(line, colour);
    term_Redraw();
}

void Term_ClearConsole(void)
{
    if (!term_life.initialised)
        return;
    term_FreeLines();
    // term_Redraw does nothing while the console is off, so the surface is cleared here as well.
    // With no lines left the redraw draws no cursor either.
    if (term_surfaceMade && term_draw.clear)
        term_draw.clear();
    term_Redraw();
}

void Term_DrawConsole(Bitmap* frame)
{
    if (!term_surfaceMade || !term_draw.overlay)
        return;
    term_draw.overlay(frame, (Services_debugFlags & TERM_DEBUGFLAG_CONSOLEONLY) ? 1 : 0);
}

void Term_Activate(int)
{
}

// Console keys (scan codes).
namespace {
enum : uint32_t {
    TERM_KEY_BACKSPACE = 0x0E,
    TERM_KEY_ENTER = 0x1C,
    TERM_KEY_F1 = 0x3B,
    TERM_KEY_F10 = 0x44,
    TERM_KEY_UP = 0x48,
    TERM_KEY_PAGEUP = 0x49,
    TERM_KEY_LEFT = 0x4B,
    TERM_KEY_RIGHT = 0x4D,
    TERM_KEY_DOWN = 0x50,
    TERM_KEY_PAGEDOWN = 0x51,
};
}  // namespace

// Echoes the typed characters gathered so far and adds them to the input line
// (which keeps at most 255 characters).
static void term_FlushBatch(char* batch, size_t* batchLength)
{
    // Runs before each editing key is acted on, so that characters typed earlier are already in
    // the console line and the input line. `batch` needs one byte beyond its characters for the
    // terminator.
    if (!*batchLength)
        return;
    batch[*batchLength] = 0;
    Term_PrintText(batch);
    size_t used = strlen(term_input);
    size_t room = sizeof term_input - 1 - used;
    // All characters are echoed, but only those that fit are kept. With 250 in the input line and
    // 10 in the batch, 5 are added.
    size_t take = *batchLength < room ? *batchLength : room;
    memcpy(term_input + used, batch, take);
    term_input[used + take] = 0;
    *batchLength = 0;
}

// Drains the typed keys, gathering characters so that a run of them costs one print and one
// redraw. The loop ends when no key waits, when the batch is full or at a key that gives no
// character; what was gathered is then flushed.
void Term_HandleKey(void)
{
    if (!term_life.initialised || !term_keys.getTypedKey)
        return;
    char batch[TERM_INPUT_SIZE + 1];
    size_t batchLength = 0;
    while (batchLength < TERM_INPUT_SIZE) {
        uint32_t key = term_keys.getTypedKey(term_keys.context) & 0x7F;
        if (!key)
            break;
        if (key == TERM_KEY_UP || key == TERM_KEY_DOWN || key == TERM_KEY_LEFT || key == TERM_KEY_RIGHT ||
            (key >= TERM_KEY_F1 && key <= TERM_KEY_F10))
            continue;
        if (key == TERM_KEY_BACKSPACE) {
            // Without the flush, the key would erase an older character instead of the one just
            // typed. Both texts are then shortened in place.
            term_FlushBatch(batch, &batchLength);
            if (term_lineCount) {
                char* text = term_lines[term_lineCount - 1].text;
                size_t length = strlen(text);
                if (length)
                    text[length - 1] = 0;
            }
            size_t inputLength = strlen(term_input);
            if (inputLength)
                term_input[inputLength - 1] = 0;
            term_Redraw();
            continue;
        }
        if (key == TERM_KEY_ENTER) {
            term_FlushBatch(batch, &batchLength);
            Term_PrintText("\n");
            char command[TERM_INPUT_SIZE];
            // The command is copied and the input line emptied before it runs, so that anything
            // reading or adding to the input line meanwhile starts from an empty one.
            memcpy(command, term_input, sizeof command);
            term_input[0] = 0;
            Term_Execute(command);
            continue;
        }
        if (key == TERM_KEY_PAGEUP) {
            term_FlushBatch(batch, &batchLength);
            // Moves by one row less than a page, so one line stays in sight. With 10 rows and a
            // maximum of 16, the offset goes from 0 to 9 and then to 16 rather than 18. The lower
            // limit covers a console with no rows, where the sum is -1.
            int32_t offset = term_scrollOffset + term_visibleRows - 1;
            int32_t max = term_MaxScroll();
            term_scrollOffset = offset < max ? offset : max;
            if (term_scrollOffset < 0)
                term_scrollOffset = 0;
            term_Redraw();
            continue;
        }
        if (key == TERM_KEY_PAGEDOWN) {
            term_FlushBatch(batch, &batchLength);
            // The reverse step: from 16 the offset goes to 7, then to 0 because -2 is cut off.
            int32_t offset = term_scrollOffset - term_visibleRows + 1;
            term_scrollOffset = offset < 1 ? 0 : offset;
            term_Redraw();
            continue;
        }
        int character = term_keys.scanToAscii ? term_keys.scanToAscii(key) : 0;
        if (!character)
            break;
        batch[batchLength++] = char(character);
    }
    term_FlushBatch(batch, &batchLength);
}

uint32_t Term_GetLineCount(void)
{
    return term_lineCount;
}

// Returns the stored text itself, or 0 past the last line; `colour` and `complete` may be 0 if not
// wanted. The pointer does not outlast a print that continues this line, or a clear, as both free
// the text.
const char* Term_GetLine(uint32_t index, uint8_t* colour, int* complete)
{
    if (index >= term_lineCount)
        return nullptr;
    if (colour)
        *colour = term_lines[index].colour;
    if (complete)
        *complete = int(term_lines[index].complete);
    return term_lines[index].text;
}

int32_t Term_GetScrollOffset(void)
{
    return term_scrollOffset;
}

int32_t Term_GetVisibleRows(void)
{
    return term_visibleRows;
}

const char* Term_GetInputLine(void)
{
    return term_input;
}

void Term_SetDrawHooks(const TermDrawHooks* hooks)
{
    // The table is copied, so the caller's need not outlive the call. Installing hooks makes no
    // surface; that waits for the next Term_OpenConsole. Removing them also drops the surface
    // flag, so drawing stops at once.
    if (hooks) {
        term_draw = *hooks;
        term_drawInstalled = true;
    } else {
        term_draw = TermDrawHooks{};
        term_drawInstalled = false;
        term_surfaceMade = false;
    }
}

void Term_SetKeySource(const TermKeySource* source)
{
    term_keys = source ? *source : TermKeySource{};
}

const TermDrawHooks* Term_GetDrawHooks(void)
{
    // The address of the live copy, never 0; its contents change with the next Term_SetDrawHooks.
    // With no hooks installed its entries are empty.
    return &term_draw;
}

const TermKeySource* Term_GetKeySource(void)
{
    return &term_keys;
}

void Term_SetDestroyWindowHook(void (*destroyWindowSlot)(int slot))
{
    term_destroyWindowSlot = destroyWindowSlot;
}

void Term_SetWindowSlot(int slot)
{
    term_windowSlot = slot;
}

void Term_DestroyWindow(void)
{
    // Slot 0 means no window. The slot number is not cleared here; Term_SetWindowSlot and
    // Term_Close change it.
    if (term_windowSlot && term_destroyWindowSlot)
        term_destroyWindowSlot(term_windowSlot);
}
