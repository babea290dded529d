// The Info module: the text table and the on-screen message lines.
#include "ui/Info.h"

#include <cstdlib>
#include <cstring>

#include "core/List.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Text.h"
#include "ui/IFaceHost.h"

// Keeps a table of texts looked up by number and a ten-line block of timed messages drawn over the
// game screen. Startup picks a font and fills the table. A show call then finds the text, formats
// it with the queued arguments into a line and empties the queue, so arguments must be queued
// before the show they belong to. Lines fill from index 0 with the oldest first, and drawing drops
// expired ones from the top. The table, lines, queue and redraw count are shared file-level state.
static ModuleLife info_life = {"Info", nullptr, false, false};
static LIST info_table;
static InfoLine info_lines[INFO_LINES];
static InfoArg info_args[INFO_MAX_ARGS];
static int32_t info_argCount;
// Number of coming draws that still refill the message area. It is set back to 2 whenever drawn
// text moves or goes, and each draw that gets as far as painting takes one off.
static int32_t info_redraw = 2;
static intptr_t info_fontNormal;
static intptr_t info_fontSmall;
// One of the two handles above, chosen at startup. It owns nothing itself, so shutdown frees the
// two and merely clears this one.
static MHANDLE info_font;

static ModuleServices* info_Services(void)
{
    return ModuleLife_Services(&info_life);
}

static int info_Zero(void)
{
    return 0;
}

static void info_Nothing(void)
{
}

int Info_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&info_life, services, desc, Info_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Info_SysTerminate;
        desc->startup = Info_SysStartup;
        desc->shutdown = Info_SysShutdown;
        desc->save = Info_Save;
        desc->restore = Info_Restore;
        desc->pause = info_Zero;
        desc->resume = info_Nothing;
    }
    return 0;
}

void Info_SysTerminate(void)
{
    ModuleLife_Terminate(&info_life);
}

int Info_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&info_life) != 0)
        return 1;
    ModuleServices* phs = info_Services();
    info_fontNormal = Res_Alloc(TEXT_TYPE_NFNT, "INFO.BMF");
    // The small font is optional, while a missing normal font fails the startup. Both are
    // requested before the check, so the failure path has to release the small one.
    info_fontSmall = Res_Alloc(TEXT_TYPE_NFNT, "INFOSM.BMF");
    if (!info_fontNormal) {
        phs->errorPrint("Info_SysStartup: Unable to load User Font\n");
        if (info_fontSmall)
            Res_Free(info_fontSmall);
        info_fontSmall = 0;
        ModuleLife_Failed(&info_life);
        return 1;
    }
    int32_t width = 640, height = 480;
    IFace_host.getScreenSize(&width, &height);
    // A width of 400 takes the small font if it was loaded. A width of 640, or a missing small
    // font, takes the normal one.
    info_font = reinterpret_cast<MHANDLE>(width < 512 && info_fontSmall ? info_fontSmall : info_fontNormal);

    MFILE file = phs->fileOpen("LOCAL.MSG", "r");
    if (file) {
        Info_ReadTextTable(file);
        phs->fileClose(file);
    }
    ModuleLife_Started(&info_life);
    return 0;
}

void Info_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown, so the decision to free rests on the state before that
    // call, whatever it does to the flag.
    const bool started = info_life.started;
    ModuleLife_Shutdown(&info_life);
    if (!started)
        return;
    if (info_fontNormal)
        Res_Free(info_fontNormal);
    if (info_fontSmall)
        Res_Free(info_fontSmall);
    info_fontNormal = info_fontSmall = 0;
    info_font = nullptr;
    Info_FreeTextTable();
}

int Info_Save(SaveTransferFunc transfer)
{
    // Just the header is transferred. Neither message lines nor texts go into the save, which is
    // why restoring empties the lines.
    int result = ModuleLife_SaveHeader(&info_life, transfer, ModuleTag("IfoB"), "Saving: Info System");
    info_Services()->statusPrint("(Success)\n");
    return result;
}

int Info_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&info_life, transfer, ModuleTag("IfoB")) != 0)
        return 1;
    // Checked before the clear, since afterwards each line is empty. The area is refilled only if
    // there was something to erase.
    bool any = false;
    for (InfoLine& line : info_lines)
        any |= line.text[0] != 0;
    Info_ClearMessages();
    if (any)
        info_redraw = 2;
    ModuleLife_Success(&info_life);
    return 0;
}

// ---------------------------------------------------------------- texts

static const char* info_SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        ++p;
    return p;
}

// A signed decimal integer as the C library's %d reads it (blanks first);
// values beyond 32 bits saturate. 0 when there is no digit.
static const char* info_ReadInt(const char* p, int32_t* out)
{
    p = info_SkipBlanks(p);
    bool negative = false;
    // The digits must follow the sign directly: "-5" is read, "- 5" is refused.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return nullptr;
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Stops the growth before 64 bits can overflow, while the remaining digits are still
        // skipped. For 99999999999, ten digits give 9999999999, the eleventh is passed over, and
        // the result becomes 2147483647.
        if (value < (int64_t(1) << 32))
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    *out = int32_t(value);
    return p;
}

int Info_ParseLine(const char* line, int32_t* id, int32_t* value, const char** text, size_t* length)
{
    if (!line)
        return 0;
    // The second number starts where the first ended, so 12 3 "Hello" gives id 12, value 3 and
    // length 5. On a later failure id, and perhaps value, has already been written; use them only
    // when the result is 1.
    const char* p = info_ReadInt(line, id);
    if (!p || !info_ReadInt(p, value))
        return 0;
    const char* open = strchr(line, '"');
    if (!open)
        return 0;
    const char* close = strchr(open + 1, '"');
    if (!close)
        return 0;
    *text = open + 1;
    *length = size_t(close - open - 1);
    return 1;
}

int32_t Info_ReadTextTable(MFILE file)
{
    ModuleServices* phs = info_Services();
    if (!file)
        return 0;
    if (!info_table)
        info_table = List_Create(sizeof(InfoText), 150);
    if (!info_table)
        return 0;
    char line[INFO_READ_SIZE];
    int32_t added = 0;
    while (phs->fileGets(file, line, sizeof line)) {
        line[sizeof line - 1] = 0;
        int32_t id = 0, value = 0;
        const char* text = nullptr;
        size_t length = 0;
        if (!Info_ParseLine(line, &id, &value, &text, &length))
            continue;
        // The copy is made before the list item, so no entry is ever left without its text. If
        // either allocation fails, reading stops and the entries added so far stay.
        char* copy = static_cast<char*>(phs->memAlloc(length + 1));
        if (!copy)
            break;
        memcpy(copy, text, length);
        copy[length] = 0;
        auto* entry = static_cast<InfoText*>(List_AddItem(info_table));
        if (!entry) {
            phs->memFree(copy);
            break;
        }
        entry->szText = copy;
        entry->id = id;
        entry->value = value;
        ++added;
    }
    return added;
}

void Info_FreeTextTable(void)
{
    if (!info_table)
        return;
    ModuleServices* phs = info_Services();
    // The entries hold pointers to separately allocated texts, so these are freed before the list
    // that leads to them.
    for (auto* entry = static_cast<InfoText*>(List_GetFirst(info_table)); entry;
         entry = static_cast<InfoText*>(List_GetNext(info_table)))
        phs->memFree(entry->szText);
    List_Destroy(info_table);
    // Makes a second call harmless and lets the next read create a new table.
    info_table = nullptr;
}

InfoText* Info_FindText(int32_t id)
{
    // The walk uses the table's own walk position: no lookup may happen
    // inside another walk of the table.
    for (auto* entry = static_cast<InfoText*>(List_GetFirst(info_table)); entry;
         entry = static_cast<InfoText*>(List_GetNext(info_table)))
        if (entry->id == id)
            return entry;
    return nullptr;
}

char* Info_GetText(int32_t id, char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return nullptr;
    InfoText* entry = Info_FindText(id);
    if (!entry)
        return nullptr;
    size_t length = strlen(entry->szText);
    // With size 4, "Hello" is cut to "Hel" plus the zero.
    if (length > size_t(size - 1))
        length = size_t(size - 1);
    memcpy(buffer, entry->szText, length);
    buffer[length] = 0;
    return buffer;
}

int32_t Info_GetTextCount(void)
{
    int32_t count = 0;
    // Moves the table's own walk position, so it must not be called inside another walk either.
    for (void* entry = List_GetFirst(info_table); entry; entry = List_GetNext(info_table))
        ++count;
    return count;
}

// ---------------------------------------------------------------- messages

void Info_AddMessageArg(int32_t value)
{
    if (info_argCount >= INFO_MAX_ARGS)
        return;
    info_args[info_argCount++] = InfoArg{0, value, nullptr};
}

void Info_AddMessageArgText(const char* text)
{
    if (info_argCount >= INFO_MAX_ARGS)
        return;
    info_args[info_argCount++] = InfoArg{1, 0, text};
}

static InfoLine* info_TakeLine(void)
{
    for (InfoLine& line : info_lines)
        if (!line.text[0])
            return &line;
    // With all ten lines in use, the oldest is lost even if its time is not up. The rest move up
    // one and the last is cleared for the new text.
    memmove(&info_lines[0], &info_lines[1], sizeof(InfoLine) * (INFO_LINES - 1));
    memset(&info_lines[INFO_LINES - 1], 0, sizeof(InfoLine));
    info_redraw = 2;
    return &info_lines[INFO_LINES - 1];
}

static const InfoLine* info_Show(InfoText* entry, const char* text, int32_t value, int32_t colour)
{
    InfoLine* line = info_TakeLine();
    if (entry) {
        // A table text brings its own value, so the value parameter counts only for plain strings,
        // which are copied without formatting.
        Info_Format(line->text, sizeof line->text, entry->szText, info_args, info_argCount);
        line->value = entry->value;
    } else {
        strncpy(line->text, text, sizeof line->text - 1);
        line->text[sizeof line->text - 1] = 0;
        line->value = value;
    }
    line->colour = colour;
    line->expiry = info_Services()->getTime() + INFO_SHOW_TIME;
    // A line whose text is empty would read as free: it holds one blank.
    if (!line->text[0])
        strcpy(line->text, " ");
    return line;
}

void Info_ShowMessage(int32_t id)
{
    Info_ShowMessageColor(id, INFO_DEFAULT_COLOUR);
}

void Info_ShowMessageColor(int32_t id, int32_t colour)
{
    if (InfoText* entry = Info_FindText(id)) {
        const InfoLine* line = info_Show(entry, nullptr, 0, colour);
        // The developer's trace names each text shown by its number.
        if (IFace_host.trace)
            IFace_host.trace("Info_ShowMessage: %d <%s>\n", int(id), line->text);
    }
    // Emptied even when the id is unknown, so leftover arguments cannot slip into the next
    // message.
    info_argCount = 0;
}

void Info_ShowString(const char* text, int32_t value)
{
    Info_ShowStringColor(text, value, INFO_DEFAULT_COLOUR);
}

void Info_ShowStringColor(const char* text, int32_t value, int32_t colour)
{
    if (text)
        info_Show(nullptr, text, value, colour);
    info_argCount = 0;
}

void Info_ClearMessages(void)
{
    memset(info_lines, 0, sizeof info_lines);
}

static void info_ScrollUp(void)
{
    memmove(&info_lines[0], &info_lines[1], sizeof(InfoLine) * (INFO_LINES - 1));
    memset(&info_lines[INFO_LINES - 1], 0, sizeof(InfoLine));
}

void Info_DrawMessages(Bitmap* target, ClipRect* clip, const ClipRect* view)
{
    const uint32_t now = info_Services()->getTime();
    while (info_lines[0].text[0] && info_lines[0].expiry != 0 && int32_t(now - info_lines[0].expiry) > 0) {
        info_ScrollUp();
        info_redraw = 2;
    }
    if (!info_font || !target)
        return;
    // Locked just long enough to copy the metrics; the pointer is not used after the unlock.
    Font* font = Text_LockFont(info_font);
    if (!font)
        return;
    const int32_t h = font->lineHeight - 2;
    const int32_t ascent = font->ascent;
    Text_UnlockFont(info_font);
    if (info_redraw != 0) {
        --info_redraw;
        // For a lineHeight of 12, h is 10: rows start at 4, 14 and so on to 94, and the area's
        // last value is 110.
        ClipRect area{0, 4, target->width, 11 * h};
        IFace_host.drawBorder(target, &area, view);
    }
    TextContext context;
    Text_InitContext(&context, target, clip);
    context.font = info_font;
    context.background = 0;
    context.flags = 0;
    int32_t y = 4;
    for (const InfoLine& line : info_lines) {
        if (line.text[0]) {
            context.x = 4;
            context.y = y + ascent;
            context.foreground = uint32_t(line.colour);
            Text_DrawText(&context, line.text);
        }
        // Advances for empty lines too, so a line's row depends on its index alone.
        y += h;
    }
}

const InfoLine* Info_GetLine(int32_t index)
{
    // Points into the live array, so its content changes when lines scroll or are cleared.
    return index >= 0 && index < INFO_LINES ? &info_lines[index] : nullptr;
}

int32_t Info_GetRedrawCount(void)
{
    return info_redraw;
}

MHANDLE Info_GetFont(void)
{
    return info_font;
}
