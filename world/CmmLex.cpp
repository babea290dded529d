/*
 * Turns a script file into tokens, one per call of CmmLex_NextToken. Bytes come from a line buffer
 * through cmmlex_Raw, and cmmlex_GetChar folds comments and white space into blanks and keeps one
 * character of lookahead. The class of that character picks the reader for a name, number, string
 * or operator, which leaves the lookahead just behind its token. Everything is held in static
 * state, so one file is read at a time, and CmmLex_Open must come before the first token.
 */
#include "world/CmmLex.h"

#include <cstring>

#include "core/ModuleLife.h"

static ModuleLife cmmlex_life = {"CmmLex", nullptr, false, false};

static MFILE cmmlex_file;
static char cmmlex_line[CMMLEX_LINE_SIZE];
static uint32_t cmmlex_pos;          // read position in the line
static int cmmlex_column;
static int cmmlex_lineNumber;
static bool cmmlex_atEof;
// Holds a byte value from 0 to 255, so it can index cmmlex_class directly. The end mark can also
// occur as a real byte, so the end of the file is certain only when cmmlex_atEof is set as well.
static int cmmlex_char = CMMLEX_EOF_CHAR;   // the current character
static int cmmlex_token;
static char cmmlex_text[CMMLEX_TEXT_MAX + 1];
static char cmmlex_string[CMMLEX_TEXT_MAX + 1];
static int cmmlex_kind;
static int32_t cmmlex_int;
static float cmmlex_float;
static uint8_t cmmlex_class[256];

enum { CLASS_LETTER = 0, CLASS_DIGIT = 1, CLASS_SPECIAL = 2, CLASS_QUOTE = 3, CLASS_EOF = 4 };

static ModuleServices* cmmlex_Services(void)
{
    return ModuleLife_Services(&cmmlex_life);
}

// Names are made of letters and digits only. An underscore falls into the special class, so a_b
// reads as the name a, an error token and the name b.
static void cmmlex_FillClasses(void)
{
    for (int c = 0; c < 256; ++c) {
        uint8_t cls = CLASS_SPECIAL;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            cls = CLASS_LETTER;
        else if (c >= '0' && c <= '9')
            cls = CLASS_DIGIT;
        else if (c == '"')
            cls = CLASS_QUOTE;
        else if (c == CMMLEX_EOF_CHAR)
            cls = CLASS_EOF;
        cmmlex_class[c] = cls;
    }
}

// ---- Life cycle --------------------------------------------------------------------

int CmmLex_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&cmmlex_life, services, desc, CmmLex_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = CmmLex_SysTerminate;
        desc->startup = CmmLex_SysStartup;
        desc->shutdown = CmmLex_SysShutdown;
        desc->save = CmmLex_SysSave;
        desc->restore = CmmLex_SysRestore;
        desc->pause = CmmLex_SysPause;
        desc->resume = CmmLex_SysResume;
    }
    return result;
}

void CmmLex_SysTerminate(void) { ModuleLife_Terminate(&cmmlex_life); }

int CmmLex_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&cmmlex_life))
        return 1;
    cmmlex_file = nullptr;
    cmmlex_column = 0;
    cmmlex_pos = 0;
    cmmlex_line[0] = 0;
    cmmlex_FillClasses();
    ModuleLife_Started(&cmmlex_life);
    return 0;
}

void CmmLex_SysShutdown(void) { ModuleLife_Shutdown(&cmmlex_life); }

int CmmLex_SysSave(SaveTransferFunc)
{
    cmmlex_Services()->statusPrint("Saving: CmmLex System (Success)\n");
    return 0;
}

int CmmLex_SysRestore(SaveTransferFunc)
{
    cmmlex_Services()->statusPrint("Restoring: CmmLex System (Success)\n");
    return 0;
}

int CmmLex_SysPause(void) { return 0; }
void CmmLex_SysResume(void) {}

// ---- Characters ----------------------------------------------------------------------

// Reads the next line; 1 at the end of the file.
static int cmmlex_ReadBuffer(void)
{
    ModuleServices* phs = cmmlex_Services();
    if (cmmlex_atEof || !cmmlex_file || !phs->fileGets(cmmlex_file, cmmlex_line, CMMLEX_LINE_SIZE)) {
        // The flag is still clear on the first failed read only, so the message appears once per
        // file however often the end is asked for. A null file ends the same way.
        if (!cmmlex_atEof)
            phs->errorPrint("cmmLex_ReadBuffer: EOF, no buffer read\n");
        cmmlex_atEof = true;
        cmmlex_line[0] = 0;
        cmmlex_pos = 0;
        return 1;
    }
    ++cmmlex_lineNumber;
    cmmlex_column = 0;
    cmmlex_pos = 0;
    return 0;
}

// The next raw byte, reading lines as needed; the end-of-file mark at the end.
static int cmmlex_Raw(void)
{
    // A loop, because a line just read may itself be empty. At the end of the file the buffer
    // stays empty, so every later call returns the mark again.
    while (!cmmlex_line[cmmlex_pos])
        if (cmmlex_ReadBuffer())
            return CMMLEX_EOF_CHAR;
    ++cmmlex_column;
    return uint8_t(cmmlex_line[cmmlex_pos++]);
}

// The byte after the current one on the same line, 0 at its end.
static int cmmlex_Peek(void)
{
    // The position already stands one past the current character. Pairs are matched within the
    // buffered line, so a comment mark or operator split across two lines is not joined.
    return uint8_t(cmmlex_line[cmmlex_pos]);
}

// Advances to the next character: tabs, newlines and whole (nested) comments
// become one blank.
static void cmmlex_GetChar(void)
{
    int c = cmmlex_Raw();
    if (c == '/' && cmmlex_Peek() == '*') {
        cmmlex_Raw();
        int depth = 1;
        while (depth > 0) {
            c = cmmlex_Raw();
            // An unclosed comment ends with the file; without this test the loop would never
            // finish. The blank is delivered first and the next call gives the end mark.
            if (c == CMMLEX_EOF_CHAR && cmmlex_atEof)
                break;
            if (c == '/' && cmmlex_Peek() == '*') {
                cmmlex_Raw();
                ++depth;
            } else if (c == '*' && cmmlex_Peek() == '/') {
                cmmlex_Raw();
                --depth;
            }
        }
        c = ' ';
    } else if (c == '\t' || c == '\n' || c == '\r') {
        c = ' ';
    }
    cmmlex_char = c;
}

void CmmLex_Open(MFILE file)
{
    cmmlex_file = file;
    cmmlex_lineNumber = 0;
    cmmlex_column = 0;
    cmmlex_atEof = false;
    cmmlex_line[0] = 0;
    cmmlex_pos = 0;
    cmmlex_token = 0;
    cmmlex_text[0] = 0;
    // Covers an open without a prior startup: the static table is all zero, which would class
    // every byte as a letter.
    if (cmmlex_class[uint8_t('0')] != CLASS_DIGIT)
        cmmlex_FillClasses();
    // Comes last because it already reads the first line and needs the state reset above. The
    // lexer goes on reading from the file with later tokens and does not close it, so the caller
    // must keep it open until then.
    cmmlex_GetChar();
}

// ---- Tokens ----------------------------------------------------------------------------

struct cmmlex_Keyword {
    const char* text;
    int code;
};

// Keywords by length (2 to 8), case-sensitive.
static const cmmlex_Keyword cmmlex_keywords[] = {
    {"do", CMM_TOK_DO}, {"if", CMM_TOK_IF}, {"for", CMM_TOK_FOR}, {"int", CMM_TOK_INT},
    {"auto", CMM_TOK_AUTO}, {"case", CMM_TOK_CASE}, {"char", CMM_TOK_CHAR}, {"long", CMM_TOK_LONG},
    {"goto", CMM_TOK_GOTO}, {"void", CMM_TOK_VOID}, {"else", CMM_TOK_ELSE}, {"enum", CMM_TOK_ENUM},
    {"const", CMM_TOK_CONST}, {"break", CMM_TOK_BREAK}, {"float", CMM_TOK_FLOAT}, {"short", CMM_TOK_SHORT},
    {"while", CMM_TOK_WHILE}, {"union", CMM_TOK_UNION}, {"sleep", CMM_TOK_SLEEP},
    {"extern", CMM_TOK_EXTERN}, {"return", CMM_TOK_RETURN}, {"signed", CMM_TOK_SIGNED},
    {"sizeof", CMM_TOK_SIZEOF}, {"static", CMM_TOK_STATIC}, {"struct", CMM_TOK_STRUCT},
    {"switch", CMM_TOK_SWITCH}, {"double", CMM_TOK_DOUBLE},
    {"default", CMM_TOK_DEFAULT}, {"typedef", CMM_TOK_TYPEDEF},
    {"continue", CMM_TOK_CONTINUE}, {"register", CMM_TOK_REGISTER}, {"unsigned", CMM_TOK_UNSIGNED},
    {"volatile", CMM_TOK_VOLATILE},
};

// Appends a character to a bounded text; returns false once it is full.
static bool cmmlex_Append(char* text, uint32_t* length, int c)
{
    // The buffers have one byte more than this limit, which keeps room for the terminating NUL.
    if (*length >= CMMLEX_TEXT_MAX)
        return false;
    text[(*length)++] = char(c);
    text[*length] = 0;
    return true;
}

static void cmmlex_TooLong(bool* warned)
{
    // The flag belongs to the token being read, so a long token is reported once and not for each
    // character dropped.
    if (!*warned)
        cmmlex_Services()->errorPrint("cmmLex_NextToken: Token longer than %d characters, cut.\n", CMMLEX_TEXT_MAX);
    *warned = true;
}

static int cmmlex_ReadName(void)
{
    uint32_t length = 0;
    bool warned = false;
    while (cmmlex_class[cmmlex_char] == CLASS_LETTER || cmmlex_class[cmmlex_char] == CLASS_DIGIT) {
        if (!cmmlex_Append(cmmlex_text, &length, cmmlex_char))
            cmmlex_TooLong(&warned);
        // Characters that no longer fit are still consumed; otherwise the rest of a long name
        // would come back as a second token.
        cmmlex_GetChar();
    }
    // No keyword is shorter than 2 or longer than 8 characters, so other lengths skip the search.
    if (length >= 2 && length <= 8 && !warned)
        for (const cmmlex_Keyword& k : cmmlex_keywords)
            if (std::strcmp(k.text, cmmlex_text) == 0)
                return k.code;
    return CMM_TOK_NAME;
}

static int cmmlex_ReadNumber(void)
{
    ModuleServices* phs = cmmlex_Services();
    uint32_t length = 0;
    bool warned = false;
    float value = 0.0f;
    int digits = 0, fractionDigits = 0;
    bool tooMany = false, isFloat = false;
    // Takes one digit into both the value and the text. From the twenty-first digit on the value
    // is left alone but reading continues, so the whole number is consumed before it is refused.
    auto digit = [&](bool fraction) {
        if (digits < 20) {
            value = value * 10.0f + float(cmmlex_char - '0');
            if (fraction)
                ++fractionDigits;
        } else {
            tooMany = true;
        }
        ++digits;
        if (!cmmlex_Append(cmmlex_text, &length, cmmlex_char))
            cmmlex_TooLong(&warned);
        cmmlex_GetChar();
    };
    while (cmmlex_class[cmmlex_char] == CLASS_DIGIT)
        digit(false);
    if (cmmlex_char == '.') {
        cmmlex_Append(cmmlex_text, &length, '.');
        cmmlex_GetChar();
        // A digit must follow the point, so 5. is an error. A number cannot begin with a point
        // either: .5 gives the token '.' and then the integer 5.
        if (cmmlex_class[cmmlex_char] != CLASS_DIGIT) {
            phs->errorPrint("cmmLex_BuildValue: Character '%c' is not a digit.\n", cmmlex_char);
            return CMM_TOK_ERROR;
        }
        isFloat = true;
        while (cmmlex_class[cmmlex_char] == CLASS_DIGIT)
            digit(true);
        // The digits were gathered as one whole number and are scaled back here: 3.25 gives 325
        // with two fraction digits, then 32.5, then 3.25.
        for (int i = 0; i < fractionDigits; ++i)
            value /= 10.0f;
    }
    if (tooMany) {
        phs->errorPrint("cmmLex_ReadNumber:\tvalue's max digits exceeded.\n");
        return CMM_TOK_ERROR;
    }
    if (isFloat) {
        cmmlex_kind = CMM_VALUE_FLOAT;
        cmmlex_float = value;
        return CMM_TOK_NUMBER;
    }
    // Integers are limited to 0 to 32767, and testing before the cast keeps the conversion in
    // range. A minus sign is a token of its own, so no negative value arises here.
    if (value > 32767.0f) {
        phs->errorPrint("cmmLex_ReadNumber: Integer out of range.\n");
        return CMM_TOK_ERROR;
    }
    cmmlex_kind = CMM_VALUE_INT;
    cmmlex_int = int32_t(value);
    return CMM_TOK_NUMBER;
}

static int cmmlex_BuildSpecial(void)
{
    // The three-character operators stand first because the first match wins; otherwise <<= would
    // be read as << followed by =.
    static const struct { const char* text; int code; } operators[] = {
        {"<<=", CMM_TOK_SHLEQ}, {">>=", CMM_TOK_SHREQ},
        {"->", CMM_TOK_ARROW}, {"++", CMM_TOK_INC}, {"--", CMM_TOK_DEC}, {"<<", CMM_TOK_SHL},
        {">>", CMM_TOK_SHR}, {"<=", CMM_TOK_LE}, {">=", CMM_TOK_GE}, {"==", CMM_TOK_EQ},
        {"!=", CMM_TOK_NE}, {"&&", CMM_TOK_AND}, {"||", CMM_TOK_OR}, {"*=", CMM_TOK_MULEQ},
        {"/=", CMM_TOK_DIVEQ}, {"%=", CMM_TOK_MODEQ}, {"+=", CMM_TOK_ADDEQ}, {"-=", CMM_TOK_SUBEQ},
        {"&=", CMM_TOK_ANDEQ}, {"^=", CMM_TOK_XOREQ}, {"|=", CMM_TOK_OREQ},
    };
    int first = cmmlex_char;
    int second = cmmlex_Peek();
    // Looks further only when a second byte exists, since otherwise the position is on the NUL and
    // the next byte is outside the line.
    int third = second ? uint8_t(cmmlex_line[cmmlex_pos + 1]) : 0;
    for (const auto& op : operators) {
        size_t n = std::strlen(op.text);
        if (op.text[0] == first && op.text[1] == second && (n == 2 || op.text[2] == third)) {
            std::memcpy(cmmlex_text, op.text, n + 1);
            // One step per operator character, as the first is the current one and not yet passed.
            // For "<<= 2" three steps leave the blank before the 2.
            for (size_t i = 0; i < n; ++i)
                cmmlex_GetChar();
            return op.code;
        }
    }
    // Single characters serve as their own token codes, which is why the parser can compare with
    // '('. The test of first is needed because strchr also finds the terminating NUL.
    if (first && std::strchr("(),.:;?[]{}~!%&*+-/<=>^|", first)) {
        cmmlex_text[0] = char(first);
        cmmlex_text[1] = 0;
        cmmlex_GetChar();
        return first;
    }
    // Consumed, so that the parser's resynchronisation always moves on.
    cmmlex_Services()->errorPrint("cmmLex_BuildSpecial: Unrecognized character value %d\n", first);
    cmmlex_GetChar();
    return CMM_TOK_ERROR;
}

// A doubled quote stands for one quote in the value, while the text keeps the source form: "a""b"
// has the value a"b. Line ends arrive as blanks, so a string may run over several lines.
static int cmmlex_ReadString(void)
{
    uint32_t textLength = 0, valueLength = 0;
    bool warned = false;
    cmmlex_Append(cmmlex_text, &textLength, '"');
    cmmlex_GetChar();
    for (;;) {
        // Only the real end of the file stops an unclosed string; the same byte value inside the
        // file is kept as an ordinary character.
        if (cmmlex_char == CMMLEX_EOF_CHAR && cmmlex_atEof)
            break;
        if (cmmlex_char == '"') {
            if (!cmmlex_Append(cmmlex_text, &textLength, '"'))
                cmmlex_TooLong(&warned);
            cmmlex_GetChar();
            if (cmmlex_char != '"')
                break;
        }
        // The text also holds the quotes and so fills first; the short circuit then stops the
        // value at the same place.
        if (!cmmlex_Append(cmmlex_text, &textLength, cmmlex_char) ||
            !cmmlex_Append(cmmlex_string, &valueLength, cmmlex_char))
            cmmlex_TooLong(&warned);
        cmmlex_GetChar();
    }
    cmmlex_kind = CMM_VALUE_STRING;
    return CMM_TOK_STRING;
}

int CmmLex_NextToken(void)
{
    // Testing for the blank alone is enough, as cmmlex_GetChar has already turned tabs, line ends
    // and comments into blanks.
    while (cmmlex_char == ' ')
        cmmlex_GetChar();
    // Operators and end of file do not fill the string, so clearing keeps an earlier token's value
    // from showing. The kind and the numbers are not cleared and are meaningful only after a
    // number or string token.
    cmmlex_text[0] = 0;
    cmmlex_string[0] = 0;
    switch (cmmlex_class[cmmlex_char]) {
    case CLASS_LETTER: cmmlex_token = cmmlex_ReadName(); break;
    case CLASS_DIGIT: cmmlex_token = cmmlex_ReadNumber(); break;
    case CLASS_QUOTE: cmmlex_token = cmmlex_ReadString(); break;
    case CLASS_EOF:
        if (cmmlex_atEof) {
            cmmlex_token = CMM_TOK_EOF;
            break;
        }
        [[fallthrough]];   // a 0x7F byte inside the file
    default: cmmlex_token = cmmlex_BuildSpecial(); break;
    }
    return cmmlex_token;
}

int CmmLex_GetToken(void) { return cmmlex_token; }
// Points into a static buffer that the next CmmLex_NextToken overwrites, as does CmmLex_GetString;
// copy what must last longer.
const char* CmmLex_GetText(void) { return cmmlex_text; }
int CmmLex_GetValueKind(void) { return cmmlex_kind; }
int32_t CmmLex_GetInt(void) { return cmmlex_int; }
float CmmLex_GetFloat(void) { return cmmlex_float; }
const char* CmmLex_GetString(void) { return cmmlex_string; }
int CmmLex_GetLineNumber(void) { return cmmlex_lineNumber; }
const char* CmmLex_GetLine(void) { return cmmlex_line; }
