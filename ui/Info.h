// The Info module: the text table LOCAL.MSG and the short messages shown at
// the top left of the game screen.
//
// Every text the program shows is looked up by number. LOCAL.MSG is read
// line by line (at most 1023 characters a read; a longer line is read in
// pieces, each taken as a line). A line defines a text when it begins, after
// optional blanks, with two decimal integers (the id and a value) and holds a
// double-quoted text: it starts after the line's first double quote and ends
// before the next one. Other lines are comments. No escapes are interpreted.
// Lookups find the first entry of an id.
//
// Messages: ten lines, each shown for 5 seconds of the game clock. A text
// shown by id is formatted with the queued arguments by the module's own
// small formatter (never by the C library's printf), so a text from the file
// can neither read arguments that were not given nor write memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Services.h"
#include "devices/Graph.h"

struct ModuleDesc;
struct TextContext;

// One entry of the text table.
struct InfoText {
    char* szText;    // heap copy of the text
    int32_t id;
    int32_t value;   // kept with the text; nothing in the program reads it
};

enum : int32_t {
    INFO_LINES = 10,
    INFO_LINE_SIZE = 256,          // a message line holds 255 characters
    INFO_READ_SIZE = 1024,         // one read of LOCAL.MSG
    INFO_MAX_ARGS = 5,
    INFO_SHOW_TIME = 5000,         // ms of the game clock
    INFO_DEFAULT_COLOUR = 15,
};

struct InfoLine {
    char text[INFO_LINE_SIZE];     // empty = free
    int32_t value;
    int32_t colour;                // palette index
    uint32_t expiry;               // game-clock ms after which the line goes
};

// One queued message argument: an integer or a text.
struct InfoArg {
    int32_t isText;
    int32_t number;
    const char* text;
};

// ---- Life cycle ("Info", save tag "IfoB") ----
// Startup loads "INFO.BMF" (fails without it) and "INFOSM.BMF" and reads
// "LOCAL.MSG" (a missing file leaves the table empty).
int Info_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Info_SysTerminate(void);
int Info_SysStartup(void);
void Info_SysShutdown(void);
int Info_Save(SaveTransferFunc transfer);
int Info_Restore(SaveTransferFunc transfer);   // 0; empties the message lines

// ---- Texts ----
InfoText* Info_FindText(int32_t id);           // first entry with the id, 0 when none
// Copies at most size - 1 characters and a zero; returns buffer, or 0 (buffer
// untouched) when the id is missing or size < 1.
char* Info_GetText(int32_t id, char* buffer, int32_t size);
int32_t Info_GetTextCount(void);               // entries in the table
// Reads a text table from an open file into the module's table (appending).
// Returns the number of texts added. The file stays open.
int32_t Info_ReadTextTable(MFILE file);
// Parses one line: 1 when it defines a text, with the id, the value and the
// text's start and length inside line. The line is not changed.
int Info_ParseLine(const char* line, int32_t* id, int32_t* value, const char** text, size_t* length);
void Info_FreeTextTable(void);                 // frees every entry

// ---- Messages ----
void Info_AddMessageArg(int32_t value);        // queues an integer (a sixth is dropped)
void Info_AddMessageArgText(const char* text); // queues a text that stays valid until the next show
void Info_ShowMessage(int32_t id);             // the text of id, formatted, colour 15
void Info_ShowMessageColor(int32_t id, int32_t colour);
void Info_ShowString(const char* text, int32_t value);   // shown as it is; nothing for 0
void Info_ShowStringColor(const char* text, int32_t value, int32_t colour);
void Info_ClearMessages(void);
// Expires old lines, clears the message area while the redraw count says so
// and draws the lines into target. view is passed on to the border fill.
void Info_DrawMessages(Bitmap* target, ClipRect* clip, const ClipRect* view);
const InfoLine* Info_GetLine(int32_t index);   // 0 outside 0..9
int32_t Info_GetRedrawCount(void);
// The Info font ("INFO.BMF" or "INFOSM.BMF"), 0 before startup.
MHANDLE Info_GetFont(void);

// The formatter of shown messages: %d %i %u %x %X %c %s %% with the flags
// "-+ #0", a width and a precision (each at most 255); l, h, ll, hh and z
// length letters are skipped. A conversion without a queued argument takes 0
// or "", an integer met by %s shows as "", a text met by a number as 0; %n
// and unknown conversions are copied as they stand. The output is cut to
// size - 1 characters. Returns the length written.
size_t Info_Format(char* out, size_t size, const char* format, const InfoArg* args, int32_t count);
