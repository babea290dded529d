// The console's command executor: tokens registered by name, looked up
// without regard to case, and the three built-in commands.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/Term.h"

namespace {

// Only the name belongs to the token; the target stays the property of whoever registered it and
// has to outlive the token. Tokens lie by value in one array that growth may move and removal
// shifts, so a pointer to a token holds only until the next Term_AddToken or Term_FreeToken.
struct ConsoleToken {
    char* name;              // allocated copy
    uint32_t kind;           // TERM_TOKEN_*
    uint32_t command;        // TERM_COMMAND_* for commands
    void* target;            // variable address or function
    uint32_t type;           // TERM_VAR_* for variables
    uint32_t maximumLength;  // text variables: buffer size, terminating zero included
};

// Capacity rises in fixed steps of 35 tokens: 0, 35, 70 and so on.
constexpr uint32_t TERM_TOKEN_GROWBY = 35;
// Longest word a text variable accepts; the working buffer in term_SetVariable is one byte larger
// for the zero.
constexpr size_t TERM_VALUE_MAX = 511;
const char TERM_HELP_FILE[] = "mrhelp.txt";

}  // namespace

// Stays set after Term_DestroyTokens, so it cannot tell whether a list exists; term_tokensMade
// does that.
static ModuleServices* term_execServices;
static ConsoleToken* term_tokens;
static uint32_t term_tokenCount;
static uint32_t term_tokenCapacity;
// True between create and destroy. The array pointer cannot serve for this, since it is null until
// the first token is added.
static bool term_tokensMade;

int Term_CreateTokens(ModuleServices* services)
{
    // Old tokens go first, while term_execServices still names the table that allocated them.
    Term_DestroyTokens();
    term_execServices = services;
    term_tokensMade = true;
    // The results are or-ed together, so one failed registration does not stop the others but
    // still makes the call return nonzero.
    int result = Term_AddToken("help", TERM_TOKEN_COMMAND, TERM_COMMAND_HELP, nullptr, 0, 0);
    result |= Term_AddToken("?", TERM_TOKEN_COMMAND, TERM_COMMAND_HELP, nullptr, 0, 0);
    result |= Term_AddToken("exit", TERM_TOKEN_COMMAND, TERM_COMMAND_EXIT, nullptr, 0, 0);
    return result;
}

// May be called before the first create or twice in a row: without services nothing is freed, and
// the cleared pointer and count leave a second call nothing to do.
void Term_DestroyTokens(void)
{
    if (term_execServices) {
        for (uint32_t i = 0; i < term_tokenCount; ++i)
            term_execServices->memFree(term_tokens[i].name);
        if (term_tokens)
            term_execServices->memFree(term_tokens);
    }
    term_tokens = nullptr;
    term_tokenCount = 0;
    term_tokenCapacity = 0;
    term_tokensMade = false;
}

// Names are not checked for duplicates. A second token of the same name is stored, but lookups
// find the earlier one until Term_FreeToken removes it.
int Term_AddToken(const char* name, uint32_t kind, uint32_t command, void* target, uint32_t type,
                  uint32_t maximumLength)
{
    ModuleServices* phs = term_execServices;
    if (!phs || !term_tokensMade || !name)
        return 1;
    phs->statusPrint("Term_AddToken: Adding Token - \"%s\"\n", name);
    if (term_tokenCount == term_tokenCapacity) {
        uint32_t capacity = term_tokenCapacity + TERM_TOKEN_GROWBY;
        // The first block comes from memAlloc because there is nothing to resize yet. The result
        // is held in a separate pointer, so on failure the old array and its capacity remain in
        // use.
        void* grown = term_tokens ? phs->memRealloc(term_tokens, capacity * sizeof(ConsoleToken))
                                  : phs->memAlloc(capacity * sizeof(ConsoleToken));
        if (!grown)
            return 1;
        term_tokens = static_cast<ConsoleToken*>(grown);
        term_tokenCapacity = capacity;
    }
    size_t length = strlen(name);
    char* copy = static_cast<char*>(phs->memAlloc(length + 1));
    // Failing here may leave a larger array behind, but the count is unchanged and the list stays
    // consistent.
    if (!copy)
        return 1;
    memcpy(copy, name, length + 1);
    // The count grows only once both the slot and the name copy exist, so no entry below
    // term_tokenCount is half built.
    term_tokens[term_tokenCount++] = ConsoleToken{copy, kind, command, target, type, maximumLength};
    return 0;
}

void Term_FreeToken(const char* name)
{
    ModuleServices* phs = term_execServices;
    if (!phs)
        return;
    for (uint32_t i = 0; i < term_tokenCount; ++i) {
        if (strcasecmp(term_tokens[i].name, name) == 0) {
            phs->memFree(term_tokens[i].name);
            // Closes the gap and keeps registration order, which decides between equal names. With
            // 5 tokens and i = 1, the 3 behind it move down one place; for the last token the size
            // is 0.
            memmove(&term_tokens[i], &term_tokens[i + 1], (term_tokenCount - i - 1) * sizeof(ConsoleToken));
            term_tokenCount--;
            return;
        }
    }
    phs->errorPrint("Term_FreeToken: Could not find token \"%s\"\n", name);
}

static ConsoleToken* term_FindToken(const char* name)
{
    for (uint32_t i = 0; i < term_tokenCount; ++i)
        if (strcasecmp(term_tokens[i].name, name) == 0)
            return &term_tokens[i];
    return nullptr;
}

// Prints the help text literally. The file is read whole through the file
// entries (which reach archives once the resource layer is in) into a block
// one byte larger than the text, so the text keeps its last character and an
// empty file simply shows nothing.
static void term_ShowHelp(void)
{
    ModuleServices* phs = term_execServices;
    int32_t size = phs->fileSize(TERM_HELP_FILE);
    // A negative size counts as a missing file, so the open is skipped and both failures end in
    // the same message.
    MFILE file = size >= 0 ? phs->fileOpen(TERM_HELP_FILE, "rb") : nullptr;
    if (!file) {
        phs->errorPrint("Could not open help file \"%s\"\n", TERM_HELP_FILE);
        return;
    }
    char* text = static_cast<char*>(phs->memAlloc(size_t(size) + 1));
    if (text) {
        int32_t got = size ? phs->fileRead(file, text, size) : 0;
        // The zero goes after the bytes really read, so a short read shows what arrived and a
        // failed one shows an empty text.
        text[got > 0 ? got : 0] = 0;
        Term_PrintText(text);
        phs->memFree(text);
    }
    phs->fileClose(file);
}

static void term_ShowVariable(const ConsoleToken* token)
{
    ModuleServices* phs = term_execServices;
    const char* name = token->name;
    void* target = token->target;
    // The token's type alone decides how the target memory is read, so it must match the variable
    // that was registered. An unknown type prints nothing.
    switch (token->type) {
    case TERM_VAR_BYTE: phs->statusPrint("%s=(BYTE)%d\n", name, int(*static_cast<uint8_t*>(target))); break;
    case TERM_VAR_WORD: phs->statusPrint("%s=(WORD)%d\n", name, int(*static_cast<uint16_t*>(target))); break;
    case TERM_VAR_DWORD: phs->statusPrint("%s=(DWORD)%d\n", name, *static_cast<int32_t*>(target)); break;
    case TERM_VAR_FLOAT: phs->statusPrint("%s=(float)%f\n", name, double(*static_cast<float*>(target))); break;
    case TERM_VAR_TEXT: phs->statusPrint("%s=(CHAR *)%s\n", name, static_cast<char*>(target)); break;
    case TERM_VAR_FLEX: phs->statusPrint("%s=(flex)%f\n", name, double(*static_cast<float*>(target))); break;
    case TERM_VAR_FIXED:
        // Dividing by 65536 turns 16.16 into a real number: a stored 98304 shows as 1.5.
        phs->statusPrint("%s=(fixed)%f\n", name, double(*static_cast<int32_t*>(target)) / 65536.0);
        break;
    case TERM_VAR_INT: phs->statusPrint("%s=(INT)%d\n", name, *static_cast<int32_t*>(target)); break;
    case TERM_VAR_CHAR: phs->statusPrint("%s=(CHAR)%c\n", name, *static_cast<char*>(target)); break;
    case TERM_VAR_SHORT: phs->statusPrint("%s=(SHORT)%d\n", name, int(*static_cast<int16_t*>(target))); break;
    case TERM_VAR_BOOL:
        phs->statusPrint(*static_cast<int32_t*>(target) ? "%s=TRUE\n" : "%s=FALSE\n", name);
        break;
    default: break;
    }
}

// Stores `value` into the variable. Returns false when the value cannot be
// read; a word that is no truth word for a flag variable is no error.
static bool term_SetVariable(const ConsoleToken* token, const char* value)
{
    void* target = token->target;
    int number = 0;
    float real = 0.0f;
    switch (token->type) {
    case TERM_VAR_BYTE:
    case TERM_VAR_WORD:
    case TERM_VAR_DWORD:
    case TERM_VAR_INT:
    case TERM_VAR_SHORT:
        // Reads a leading decimal integer and ignores what follows it, so "12abc" stores 12. The
        // narrower types keep the low bits: 300 stored in a byte becomes 44.
        if (sscanf(value, "%d", &number) != 1)
            return false;
        if (token->type == TERM_VAR_BYTE)
            *static_cast<uint8_t*>(target) = uint8_t(number);
        else if (token->type == TERM_VAR_WORD)
            *static_cast<uint16_t*>(target) = uint16_t(number);
        else if (token->type == TERM_VAR_SHORT)
            *static_cast<int16_t*>(target) = int16_t(number);
        else
            *static_cast<int32_t*>(target) = number;
        return true;
    case TERM_VAR_FLOAT:
    case TERM_VAR_FLEX:
        if (sscanf(value, "%f", &real) != 1)
            return false;
        *static_cast<float*>(target) = real;
        return true;
    case TERM_VAR_FIXED: {
        // A NaN would pass both limit checks below and has no integer value to convert to, so it
        // is refused here.
        if (sscanf(value, "%f", &real) != 1 || std::isnan(real))
            return false;
        // Scales to 16.16 and rounds: 1.5 becomes 98304. The limits are applied while the value is
        // still a double, because converting an out-of-range double to int32_t is undefined; 40000
        // scales to 2621440000 and is stored as 2147483647.
        double scaled = std::nearbyint(double(real) * 65536.0);
        if (scaled > 2147483647.0)
            scaled = 2147483647.0;
        else if (scaled < -2147483648.0)
            scaled = -2147483648.0;
        *static_cast<int32_t*>(target) = int32_t(scaled);
        return true;
    }
    case TERM_VAR_TEXT: {
        char text[TERM_VALUE_MAX + 1];
        // Term_Execute ends a value at a blank, tab or "=", so a newline can still be attached;
        // this cuts it off.
        size_t length = strcspn(value, " \t\n\r\v\f");
        if (length == 0 || length > TERM_VALUE_MAX)
            return false;
        memcpy(text, value, length);
        text[length] = 0;
        // Leaves before the subtraction below, which would wrap around for a length of 0. Nothing
        // is stored, yet it is no error.
        if (token->maximumLength == 0)
            return true;
        // Longer text is cut so that the zero still fits: with maximumLength 8, a word of 10
        // characters keeps 7.
        size_t take = length < token->maximumLength - 1 ? length : token->maximumLength - 1;
        memcpy(target, text, take);
        static_cast<char*>(target)[take] = 0;
        return true;
    }
    case TERM_VAR_CHAR: {
        char c;
        // Takes the first character as it is, without skipping white space; "xyz" stores x.
        if (sscanf(value, "%c", &c) != 1)
            return false;
        *static_cast<char*>(target) = c;
        return true;
    }
    case TERM_VAR_BOOL:
        // A number is tried first and reduced to 0 or 1, so "2" stores 1. Words are looked at only
        // when no number can be read.
        if (sscanf(value, "%d", &number) == 1) {
            *static_cast<int32_t*>(target) = number != 0;
        } else {
            char word[8];
            size_t length = strcspn(value, " \t\n\r");
            // A word of 8 or more characters cannot be one of the four known ones, so it leaves
            // the variable alone instead of overrunning the buffer.
            if (length < sizeof word) {
                memcpy(word, value, length);
                word[length] = 0;
                if (!strcasecmp(word, "true") || !strcasecmp(word, "on"))
                    *static_cast<int32_t*>(target) = 1;
                else if (!strcasecmp(word, "false") || !strcasecmp(word, "off"))
                    *static_cast<int32_t*>(target) = 0;
            }
        }
        return true;
    default:
        return true;
    }
}

void Term_Execute(const char* line)
{
    ModuleServices* phs = term_execServices;
    if (!phs || !line)
        return;
    // "=" separates like a blank, so "speed=5" and "speed = 5" both yield the name "speed".
    static const char separators[] = " \t\n=";
    const char* start = line + strspn(line, separators);
    size_t length = strcspn(start, separators);
    // A line of nothing but separators is ignored without a message.
    if (!length)
        return;
    char* name = static_cast<char*>(phs->memAlloc(length + 1));
    if (!name)
        return;
    memcpy(name, start, length);
    name[length] = 0;

    ConsoleToken* token = term_FindToken(name);
    if (!token) {
        phs->errorPrint("Unknown command \"%s\"\n", name);
    } else if (token->kind == TERM_TOKEN_COMMAND) {
        if (token->command == TERM_COMMAND_HELP)
            term_ShowHelp();
        else if (token->command == TERM_COMMAND_EXIT)
            Term_DestroyWindow();
    } else if (token->kind == TERM_TOKEN_VARIABLE && token->target) {
        const char* equals = strchr(start, '=');
        if (equals) {
            // Skips the whole run of "=", blanks and tabs, then takes one word: "speed = 5 6" sets
            // 5. With nothing after the "=", the variable is only shown.
            const char* value = equals + strspn(equals, "= \t");
            size_t valueLength = strcspn(value, "= \t");
            if (valueLength) {
                char* text = static_cast<char*>(phs->memAlloc(valueLength + 1));
                if (text) {
                    memcpy(text, value, valueLength);
                    text[valueLength] = 0;
                    if (!term_SetVariable(token, text))
                        phs->errorPrint("Error Value: \"%s\"\n", text);
                    phs->memFree(text);
                }
            }
        }
        // Shown after every attempt, so a refused value is followed by the one still in force.
        term_ShowVariable(token);
    } else if (token->kind == TERM_TOKEN_FUNCTION && token->target) {
        phs->statusPrint("Calling \"%s\"...\n", token->name);
        // The token is not used after this call, so the function may itself add or free tokens.
        reinterpret_cast<void (*)(void)>(token->target)();
        phs->statusPrint("Done.\n");
    }
    phs->memFree(name);
}
