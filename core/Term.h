// The log module: where every line the printers produce ends up.
//
// Each line is appended to the log file (when one is named; the file is
// opened, written, flushed and closed per line so that a crash loses
// nothing), kept in an unbounded scroll-back of console lines, and, while
// the on-screen console is on, drawn over the game picture in a colour that
// follows the line's prefix. Typed console keys gather in an input line that
// Enter hands to the command executor (Term_Execute).
//
// Drawing and key input reach modules above the core through two seams
// (TermDrawHooks, TermKeySource) that the display and keyboard side install;
// without drawing hooks the console cannot be shown on the game screen, and
// a console that was asked for is echoed to the terminal instead.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct Bitmap;

// Palette indices of console lines.
enum : uint8_t {
    TERM_COLOUR_NORMAL = 15,   // "(S) ", "(M) ", "(W) " and unprefixed lines; the cursor
    TERM_COLOUR_ERROR = 12,    // "(E) "
    TERM_COLOUR_DEBUG = 10,    // "(D) "
};

// Debug flag bits of the console in Services_debugFlags.
enum : uint32_t {
    TERM_DEBUGFLAG_CONSOLEONLY = 0x20000,   // draw the console alone, without the game frame
    TERM_DEBUGFLAG_CONSOLEOPEN = 0x40000,   // the console was opened by the program entry
};

// Life cycle ("Term", save tag "TrmB"). Initialize also registers the
// executor's built-in tokens; Terminate closes the log and the console and
// frees the scroll-back and the tokens.
int Term_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Term_SysTerminate(void);
int Term_SysStartup(void);
void Term_SysShutdown(void);
int Term_Save(SaveTransferFunc transfer);
int Term_Restore(SaveTransferFunc transfer);

struct TermRect {
    int32_t x, y, width, height;
};

// (Re)starts the log and sets up the console. logName 0 or "" stops logging;
// a name truncates the file and writes its header "Mesarider Log File" and a
// rule of 77 dashes (a file that cannot be made is skipped silently). rect 0
// uses the whole screen; a given rectangle is limited to the screen.
// Returns 0, or 1 when the console was wanted and its surfaces cannot be made.
int Term_Open(const char* logName, int consoleOn, const TermRect* rect);
// The console part of Term_Open alone: the log goes on as it is (its file is
// not started afresh). Returns as Term_Open.
int Term_OpenConsole(int consoleOn, const TermRect* rect);
void Term_Close(void);     // frees the console surfaces; the console-on flag stays
int Term_IsOpen(void);     // the console's auxiliary window slot, 0 when none

// The printers' sink: formats one line (cut at 1023 characters), logs it with
// its prefix, adds it without the prefix to the scroll-back in the prefix's
// colour, and redraws. Before Initialize a line is only kept by a mark (below)
// or, without one, written to the debugger output. Returns the characters
// formatted.
int Term_Print(const char* format, ...);

// A reader of what the console printed: tests, and any tool that wants the
// lines of one run. From Term_MarkLines on, every line Term_Print formats is
// kept as formatted (with its prefix and newline), in order, also before
// Initialize and across the module's restarts: the mark belongs to its
// reader, not to the module's life, and lasts until Term_ClearMark. While a
// mark is set nothing is echoed to the terminal or the debugger output (the
// log file and the scroll-back go on as usual). There is one mark per
// process. The kept lines are bounded: a line that would pass either limit
// is not kept but counted in `notKept`, so a reader sees that it missed
// lines; once one line is missed, no later line is kept either, so what is
// kept is always the first lines since the mark, without a gap.
enum : uint32_t {
    TERM_MARK_MAX_LINES = 65536,
    TERM_MARK_MAX_BYTES = 8u << 20,   // the kept texts with their terminating zeros
};
struct TermMarkedLines {
    // `count` lines, oldest first. The module owns them; they stay valid
    // until the next Term_Print, Term_MarkLines or Term_ClearMark, so a reader
    // copies what it keeps.
    const char* const* lines;
    uint32_t count;
    uint32_t notKept;   // lines printed since the mark past the limits
};
// Sets the mark: what was kept is forgotten and keeping starts afresh.
void Term_MarkLines(void);
// The lines kept since the mark; all zero without a mark.
TermMarkedLines Term_LinesSinceMark(void);
// Removes the mark and frees the kept lines; nothing without a mark.
void Term_ClearMark(void);
// Logs a text of any length literally and adds it in colour 15; redraws.
void Term_PrintText(const char* text);
// Adds a formatted line in the given colour without logging it; redraws.
void Term_PrintColor(uint8_t colour, const char* format, ...);
void Term_ClearConsole(void);   // forgets every scroll-back line; redraws

// Overlays the console on the locked game frame before it is flipped.
void Term_DrawConsole(Bitmap* frame);
// Reads the console's typed keys (called by the pump on every key press).
void Term_HandleKey(void);
void Term_Activate(int active);   // an auxiliary console window's activation; nothing

// Scroll-back and view, for the debug screen and tests.
uint32_t Term_GetLineCount(void);
// Line `index` (0 = oldest): its text (owned by the module), colour and
// whether a newline ended it. Returns 0 for an index past the end.
const char* Term_GetLine(uint32_t index, uint8_t* colour, int* complete);
int32_t Term_GetScrollOffset(void);
int32_t Term_GetVisibleRows(void);
const char* Term_GetInputLine(void);

// Drawing seam, installed by the display side. Every entry may be 0.
struct TermDrawHooks {
    void (*getScreenSize)(int32_t* width, int32_t* height);  // visible size of the game's buffer
    // (Re)makes the console surface and its backing copy of width x height,
    // clears the backing copy and binds the text context with the system font
    // to the console surface. 0 when the console surface was made.
    int (*createSurfaces)(int32_t width, int32_t height);
    void (*freeSurfaces)(void);
    int32_t (*fontHeight)(void);     // the system font's height
    int32_t (*fontOffset)(void);     // the font's vertical offset of the first row
    void (*clear)(void);             // console surface to colour 0
    void (*drawText)(int32_t x, int32_t y, const char* text, uint8_t colour);  // literal text
    // When a display is open: puts the console (over the last game frame,
    // unless consoleOnly) on the back buffer and flips.
    void (*present)(int consoleOnly);
    // Copies the frame into the backing copy (unless consoleOnly), then the
    // console onto the frame with colour 0 transparent.
    void (*overlay)(Bitmap* frame, int consoleOnly);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define TERM_DRAW_HOOKS_SLOTS(X) \
    X(getScreenSize) X(createSurfaces) X(freeSurfaces) X(fontHeight) X(fontOffset) X(clear) X(drawText) \
    X(present) X(overlay)
const TermDrawHooks* Term_GetDrawHooks(void);   // never 0
void Term_SetDrawHooks(const TermDrawHooks* hooks);   // copied; 0 removes them

// Key seam: where the console reads typed keys (nothing by default).
struct TermKeySource {
    void* context;                               // passed back to getTypedKey
    uint32_t (*getTypedKey)(void* context);      // next typed scan code, 0 when none
    int (*scanToAscii)(uint32_t key);            // unshifted character, 0 when none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define TERM_KEY_SOURCE_SLOTS(X) \
    X(context) X(getTypedKey) X(scanToAscii)
const TermKeySource* Term_GetKeySource(void);   // never 0
void Term_SetKeySource(const TermKeySource* source);  // copied; 0 removes it
// Destroys an auxiliary window slot (the console's "exit" command).
void Term_SetDestroyWindowHook(void (*destroyWindowSlot)(int slot));
void Term_SetWindowSlot(int slot);   // the console's auxiliary window, 0 = none
void Term_DestroyWindow(void);       // destroys that window through the hook; nothing without one

// The command executor. A console line names a token: a built-in command,
// a variable shown and set by name, or a function called by name. The
// built-ins "help", "?" and "exit" are registered by Initialize.
enum : uint32_t {
    TERM_TOKEN_COMMAND = 1,
    TERM_TOKEN_VARIABLE = 2,
    TERM_TOKEN_FUNCTION = 3,
};
enum : uint32_t {
    TERM_COMMAND_HELP = 1,
    TERM_COMMAND_EXIT = 2,
};
// Variable types: how a variable's value is read, stored and shown.
enum : uint32_t {
    TERM_VAR_BYTE = 1,     // uint8_t
    TERM_VAR_WORD = 2,     // uint16_t
    TERM_VAR_DWORD = 3,    // uint32_t
    TERM_VAR_FLOAT = 4,    // float
    TERM_VAR_TEXT = 5,     // char buffer of maximumLength bytes
    TERM_VAR_FLEX = 6,     // float
    TERM_VAR_FIXED = 7,    // int32_t, 16.16
    TERM_VAR_INT = 8,      // int32_t
    TERM_VAR_CHAR = 9,     // char
    TERM_VAR_SHORT = 10,   // int16_t
    TERM_VAR_BOOL = 11,    // int32_t, 0 or 1
};
// Executes one console line; reports problems through the error printer.
void Term_Execute(const char* line);
// Appends a token with a copy of the name. target is the variable's address
// (kind 2) or a `void (*)(void)` function (kind 3). 0 ok, 1 without a token
// list or memory.
int Term_AddToken(const char* name, uint32_t kind, uint32_t command, void* target, uint32_t type,
                  uint32_t maximumLength);
void Term_FreeToken(const char* name);   // the first token of that name
// The token list's life, run by Initialize and Terminate.
int Term_CreateTokens(ModuleServices* services);
void Term_DestroyTokens(void);
