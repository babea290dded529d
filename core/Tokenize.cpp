/*
 * Turns lines of text into compact binary tokens by matching them against scanf-style patterns,
 * and reads tokens back through one set of calls whether the input is text or an already tokenized
 * file. Registering a parser copies its patterns and derives width-limited scan patterns and
 * argument lists. parseLine then walks those rules from a cursor and tokenizeLine encodes the
 * matching line. A reading state holds the current token in its buffer: peeking makes it pending,
 * and getting or skipping moves past it. The module must be initialised and the parser registered
 * first, and the parser must stay registered while a state uses it.
 */
#include "core/Tokenize.h"

#include "core/ByteOrder.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ModuleLife.h"

// Lives in one allocation with its rules, while the strings are a second one; both are freed
// together. Rules point into the strings, so neither block can be replaced alone.
struct TokenParser {
    TokenParser* next;
    char* strings;         // patterns, scan patterns, size and width lists
    uint32_t id;
    int32_t ruleCount;     // the client's rules; the syntax-error pair follows
    // Points just behind this struct, so it is never freed by itself.
    TokenRule* rules;
};

namespace {

// Must equal the number of slots handed to sscanf in tokenizeLine; countArgs refuses patterns with
// more.
constexpr int TOKEN_MAX_ARGS = 32;
// Room for the widest string, 255 characters, and its zero. Raising WIDTH_MAX alone would let
// sscanf write past a slot.
constexpr int TOKEN_SLOT = 256;
constexpr int TOKEN_LINE = 1024;
// The two text codes share one byte with the plain sizes 2, 4 and 8, so they must stay different
// from those.
constexpr uint8_t SIZE_CHAR = 0xFD;
constexpr uint8_t SIZE_STRING = 0xFE;
constexpr uint8_t WIDTH_MAX = 255;

ModuleLife tokenize_life = {"Tokenize", nullptr, false, false};
// Newest first. When two parsers share an id, the later one is found until it is unregistered.
TokenParser* tokenize_parsers;

// Swaps the byte order: 0x11223344 becomes 0x44332211. Applying it twice gives the original, so
// writing and checking a header use the same function.
uint32_t reverse(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// One conversion of a pattern.
struct Conversion {
    bool argument;     // stores a value
    bool valid;        // of a kind whose storage size is known
    uint8_t size;      // size code
    uint8_t width;     // strings: the width in effect (at most 255)
    // Set by any digit, even 0, so that "%0c" is refused while "%c" and "%1c" are accepted.
    bool hasWidth;
    const char* end;   // first character after the conversion
    const char* body;  // the conversion letter (or "[")
};

// Never moves beyond the pattern's terminating zero, and its end pointer lets callers step from
// one conversion to the next. Registration must have refused invalid conversions before buildScan
// relies on the result.
Conversion parseConversion(const char* p)  // p at "%"
{
    Conversion c = {false, true, 0, 0, false, p + 1, p + 1};
    const char* q = p + 1;
    // "%%" matches a percent sign and fills no slot, so it is valid without being an argument.
    if (*q == '%') {
        c.end = q + 1;
        return c;
    }
    // Conversions that suppress their assignment are refused outright.
    if (*q == '*') {
        c.valid = false;
        c.end = q + 1;
        return c;
    }
    unsigned width = 0;
    while (isdigit(static_cast<unsigned char>(*q))) {
        c.hasWidth = true;
        width = width * 10 + unsigned(*q - '0');
        // Keeps a long run of digits from overflowing. Any value above 255 is treated alike later,
        // so the clamp changes no result.
        if (width > 100000)
            width = 100000;
        ++q;
    }
    int shortFlag = 0, longFlag = 0;
    while (*q == 'h' || *q == 'l' || *q == 'L' || *q == 'q' || *q == 'j' || *q == 'z' || *q == 't') {
        // "h" and "l" are counted so that doubles of them can be told apart. The other modifiers
        // add 2, which puts them beyond what the integer and floating cases below allow.
        if (*q == 'h')
            ++shortFlag;
        else if (*q == 'l')
            ++longFlag;
        else
            longFlag += 2;
        ++q;
    }
    c.body = q;
    // A pattern that stops in the middle of a conversion leaves end on the terminating zero, so
    // the callers' loops finish there.
    c.end = *q ? q + 1 : q;
    c.argument = true;
    switch (*q) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        // One "h" gives 2 bytes and none gives 4. Long integers are refused, since the size of a
        // long differs between platforms and the token needs a fixed one.
        c.valid = shortFlag <= 1 && longFlag == 0;
        c.size = shortFlag ? 2 : 4;
        break;
    case 'e': case 'E': case 'f': case 'g': case 'G':
        c.valid = shortFlag == 0 && longFlag <= 1;
        c.size = longFlag ? 8 : 4;
        break;
    case 'c':
        c.valid = shortFlag == 0 && longFlag == 0 && (!c.hasWidth || width == 1);
        c.size = SIZE_CHAR;
        break;
    case 's':
    case '[':
        c.valid = shortFlag == 0 && longFlag == 0;
        c.size = SIZE_STRING;
        // No width, 0 and anything above 255 all become 255; "%20s" keeps 20.
        c.width = uint8_t(!c.hasWidth || width == 0 || width > WIDTH_MAX ? WIDTH_MAX : width);
        if (*q == '[') {
            // A "]" directly after "[" or "[^" belongs to the set rather than closing it: in
            // "%[^]]" the first "]" is a member and the second ends the set. A set that is never
            // closed is refused.
            const char* s = q + 1;
            if (*s == '^')
                ++s;
            if (*s == ']')
                ++s;
            while (*s && *s != ']')
                ++s;
            c.valid = c.valid && *s == ']';
            c.end = *s ? s + 1 : s;
        }
        break;
    default:
        // "%" with any other character stores nothing.
        c.argument = false;
        // These letters do store something in scanf, so treating them as plain text would put the
        // slots and the argument count out of step.
        c.valid = *q != 'n' && *q != 'p' && *q != 'a' && *q != 'A' && *q != 'F' && *q != 'C' && *q != 'S';
        break;
    }
    return c;
}

// Counts a pattern's arguments; writes their size codes and widths when the
// lists are given. -1 when a conversion is refused or there are too many.
int countArgs(const char* pattern, uint8_t* sizes, uint8_t* widths, size_t* scanLength)
{
    // Runs once to measure and once more to fill the lists, so both passes judge a pattern in the
    // same way.
    int count = 0;
    size_t length = 0;
    for (const char* p = pattern; *p;) {
        if (*p != '%') {
            ++p;
            ++length;
            continue;
        }
        Conversion c = parseConversion(p);
        if (!c.valid)
            return -1;
        // A bounded width has at most three digits: "%s" grows from 2 characters to the 5 of
        // "%255s". The length is an upper limit, not the exact size.
        length += size_t(c.end - p) + 3;  // room for an inserted width
        if (c.argument) {
            if (count == TOKEN_MAX_ARGS)
                return -1;
            if (sizes)
                sizes[count] = c.size;
            if (widths)
                widths[count] = c.width;
            ++count;
        }
        p = c.end;
    }
    if (scanLength)
        *scanLength = length + 1;
    return count;
}

// The pattern with every string conversion given its bounded width.
void buildScan(const char* pattern, char* out)
{
    // The output needs the scanLength that countArgs reported for the same pattern.
    for (const char* p = pattern; *p;) {
        if (*p != '%') {
            *out++ = *p++;
            continue;
        }
        Conversion c = parseConversion(p);
        if (c.size == SIZE_STRING && c.argument) {
            // Replaces a missing, zero or too large width by the bounded one: "%s" becomes "%255s"
            // and "%300[a-z]" becomes "%255[a-z]". This is what keeps sscanf inside a slot.
            out += sprintf(out, "%%%u", unsigned(c.width));
            size_t rest = size_t(c.end - c.body);
            memcpy(out, c.body, rest);
            out += rest;
        } else {
            memcpy(out, p, size_t(c.end - p));
            out += c.end - p;
        }
        p = c.end;
    }
    *out = 0;
}

TokenParser* findParser(uint32_t id)
{
    for (TokenParser* p = tokenize_parsers; p; p = p->next)
        if (p->id == id)
            return p;
    return nullptr;
}

// Finds the rule that decodes a stored token, looking just at kinds 1 and 2. Where several rules
// share a token id, the first one's argument list is used, so such rules need the same layout.
const TokenRule* findRule(const TokenParser* parser, uint32_t tokenId)
{
    for (int32_t i = 0; i < parser->ruleCount; ++i)
        if (uint32_t(parser->rules[i].tokenId) == tokenId && parser->rules[i].kind >= 1 &&
            parser->rules[i].kind <= 2)
            return &parser->rules[i];
    return nullptr;
}

// Matches one line against a rule; writes the token. Returns its size in
// bytes, 0 when the line does not match.
int tokenizeLine(uint8_t* out, size_t outSize, const char* line, const TokenRule* rule)
{
    ModuleServices* phs = tokenize_life.phs;
    if (!rule->scan)
        return 0;
    // Static, which keeps 8192 bytes off the stack but means two matches cannot run at the same
    // time.
    static char slots[TOKEN_MAX_ARGS][TOKEN_SLOT];
    // sscanf writes no zero after a "%c" character; the cleared slot supplies it, and nothing from
    // an earlier line remains.
    memset(slots, 0, sizeof slots);
    // Every slot is passed whatever the pattern; sscanf ignores those it has no conversion for.
    int count = sscanf(line, rule->scan, slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6],
                       slots[7], slots[8], slots[9], slots[10], slots[11], slots[12], slots[13], slots[14],
                       slots[15], slots[16], slots[17], slots[18], slots[19], slots[20], slots[21], slots[22],
                       slots[23], slots[24], slots[25], slots[26], slots[27], slots[28], slots[29], slots[30],
                       slots[31]);
    if (count != rule->argCount) {
        // sscanf reports a negative count when the line ends before the first conversion. For the
        // pattern "size %d" and the line "size", the 4 keyword characters agree, so this counts as
        // 0 arguments: accepted with a minimum of 0, refused with 1.
        if (count < 0 && strncmp(line, rule->pattern, size_t(rule->keywordLength)) == 0)
            count = 0;
        if (count < rule->minimum)
            return 0;
    }
    // Still negative means the keyword differed and the rule's minimum did not catch it.
    if (count < 0)
        return 0;
    // A token starts with a 4-byte id and a 1-byte argument count. "%d %s" matched against "7 ab"
    // gives 5 + 4 + 3 = 12 bytes.
    size_t used = 5;
    if (outSize < used)
        return 0;
    ByteOrder_PutU32(out, uint32_t(rule->tokenId));
    out[4] = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        const char* slot = slots[i];
        size_t size;
        switch (rule->sizes[i]) {
        case 2: case 4: case 8: size = rule->sizes[i]; break;
        case SIZE_CHAR: case SIZE_STRING: size = strnlen(slot, TOKEN_SLOT - 1) + 1; break;
        default:
            phs->errorPrint("tokenize_TokenizeLine: An invalid argument size was detected!\n");
            return 0;
        }
        // A token that does not fit counts as no match; the bytes already placed in out are
        // meaningless then.
        if (used + size > outSize)
            return 0;
        // Numbers go out little-endian whatever their type.
        if (size == 2 || size == 4 || size == 8) {
            uint64_t value = 0;
            memcpy(&value, slot, size);
            for (size_t b = 0; b < size; ++b)
                out[used + b] = uint8_t(value >> (8 * b));
        } else {
            memcpy(out + used, slot, size - 1);
            out[used + size - 1] = 0;
        }
        used += size;
    }
    return int(used);
}

// Turns a link into the index of the next rule to try. A link outside the client's rules, like
// stepping past the last of them, lands on the syntax-error rule.
int32_t followLink(const TokenParser* parser, int32_t link, int32_t index)
{
    if (link == TOKEN_LINK_NEXT)
        return index + 1;
    if (link < 0 || link >= parser->ruleCount)
        return parser->ruleCount;  // the syntax error
    return link;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads lines until one gives a token (written to out) or the parse ends.
// Returns the token's size, 0 at the end.
int parseLine(MFILE file, const TokenParser* parser, int32_t* cursor, uint8_t* out, size_t outSize)
{
    ModuleServices* phs = tokenize_life.phs;
    // Counts the added error and end rules too, so the walk can reach them.
    const int32_t total = parser->ruleCount + 2;
    char buffer[TOKEN_LINE];
    for (;;) {
        // A cursor left on an end rule or past the table ends the parse before another line is
        // read.
        if (*cursor < 0 || *cursor >= total || parser->rules[*cursor].kind == TOKEN_END)
            return 0;
        if (!phs->fileGets(file, buffer, TOKEN_LINE))
            return 0;
        char* line = buffer;
        while (isBlank(*line))
            ++line;
        // Blank lines and lines starting with "#" or ";" are passed over without moving the
        // cursor.
        if (!*line || *line == '#' || *line == ';')
            continue;
        char* end = line + strlen(line);
        // Trailing blanks go too, so a bare keyword can match a pattern whose own blanks before
        // the first conversion were trimmed.
        while (end > line && isBlank(end[-1]))
            *--end = 0;

        // Remembered so that an error report can show the last pattern tried on this line.
        const TokenRule* lastTried = nullptr;
        int32_t index = *cursor;
        // Links may form cycles that no line can leave: give up on the line
        // after visiting every rule a few times.
        int steps = 4 * total + 16;
        while (index >= 0 && index < total) {
            // With 3 client rules the limit is 4 * 5 + 16 = 36 steps. It equals zero just once, so
            // the walk continues from the error rule to the end rule behind it.
            if (--steps == 0)
                index = parser->ruleCount;
            const TokenRule* rule = &parser->rules[index];
            switch (rule->kind) {
            // A match follows the link, which lets a rule point back at itself and take many
            // lines; a failure tries the next rule on the same line.
            case TOKEN_REPEAT: {
                lastTried = rule;
                int n = tokenizeLine(out, outSize, line, rule);
                if (n > 0) {
                    *cursor = followLink(parser, rule->link, index);
                    return n;
                }
                ++index;
                break;
            }
            // The reverse of a repeat: a match moves on to the next rule, and a failure follows
            // the link.
            case TOKEN_STATEMENT: {
                lastTried = rule;
                int n = tokenizeLine(out, outSize, line, rule);
                if (n > 0) {
                    *cursor = index + 1;
                    return n;
                }
                index = followLink(parser, rule->link, index);
                break;
            }
            // Uses up no line; the same text is tried against the linked rule.
            case TOKEN_JUMP:
                index = followLink(parser, rule->link, index);
                break;
            case TOKEN_ERROR:
                phs->errorPrint("Tokenize_TokenizeFile: %s\n", rule->pattern ? rule->pattern : "");
                phs->errorPrint("     Offening line: %s\n", line);
                phs->errorPrint("     Was expecting: %s\n", lastTried && lastTried->pattern ? lastTried->pattern : "");
                // Reporting does not end the parse by itself; the rule after it decides, and
                // behind the built-in error that is the end rule.
                ++index;
                break;
            // The line already read is dropped, and the cursor stays here so later calls return 0
            // at once.
            case TOKEN_END:
                *cursor = index;
                return 0;
            default:
                ++index;
                break;
            }
        }
        *cursor = total;
        return 0;
    }
}

// File reading: makes at least `need` bytes available from the position,
// reading more when the file may have them. False when it cannot.
bool ensure(TokenState* s, uint32_t need)
{
    // position never passes fill, so the unsigned difference is the number of unread bytes.
    if (s->fill - s->position >= need)
        return true;
    // In text mode the buffer holds one finished token and cannot be extended. After a short read
    // the file is taken as exhausted.
    if (need > TOKEN_BUFFER || s->text || !s->lastFull)
        return false;
    uint32_t unread = s->fill - s->position;
    // Moves the unread bytes to the front, so pointers into the buffer taken before a call may be
    // wrong afterwards. Callers keep offsets from position instead.
    memmove(s->buffer, s->buffer + s->position, unread);
    s->position = 0;
    s->fill = unread;
    int32_t ask = int32_t(TOKEN_BUFFER - unread);
    int32_t got = tokenize_life.phs->fileRead(s->file, s->buffer + unread, ask);
    if (got < 0)
        got = 0;
    s->fill += uint32_t(got);
    // A read that returns less than asked marks the end of the file and stops further attempts.
    s->lastFull = got == ask;
    return s->fill - s->position >= need;
}

// Makes the failure permanent: with broken set, Tokenize_PeekToken answers -1 from now on.
void tokenError(TokenState* s, const char* text)
{
    tokenize_life.phs->errorPrint("%s", text);
    s->broken = 1;
    s->pending = 0;
}

// Decodes the pending token: stores its arguments through the pointers in
// args (when given), adds it to the checksum and, when consume is set, moves
// past it. Returns its argument count, 0 on a bad token (the parse ends).
int takeToken(TokenState* s, va_list* args, bool consume)
{
    if (!ensure(s, 5)) {
        tokenError(s, "Invalid token entry!\n");
        return 0;
    }
    uint32_t id = ByteOrder_GetU32(s->buffer + s->position);
    const TokenRule* rule = findRule(s->parser, id);
    uint32_t n = s->buffer[s->position + 4];
    // Fewer arguments than the rule allows are normal for a line that matched partially; more
    // would run past the size list.
    if (!rule || n > uint32_t(rule->argCount)) {
        tokenError(s, "Invalid token entry!\n");
        return 0;
    }
    // Find the token's end first, so that a cut token stores nothing.
    uint32_t length = 5;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t code = rule->sizes[i];
        if (code == 2 || code == 4 || code == 8) {
            length += code;
            continue;
        }
        if (code != SIZE_CHAR && code != SIZE_STRING) {
            tokenError(s, "Tokenize_GetCurrentTokenData: An invalid argument size was detected!\n");
            return 0;
        }
        for (;;) {
            // Strings carry no length, so they are scanned byte by byte up to the zero, with more
            // of the file read as needed.
            if (!ensure(s, length + 1)) {
                tokenError(s, "Invalid token entry!\n");
                return 0;
            }
            if (s->buffer[s->position + length++] == 0)
                break;
        }
    }
    // The lengths of numeric arguments were added without a check, so this makes the whole token
    // available before anything is stored.
    if (!ensure(s, length)) {
        tokenError(s, "Invalid token entry!\n");
        return 0;
    }

    // Taken after the last ensure, because a refill would have moved the bytes under it.
    const uint8_t* p = s->buffer + s->position + 5;
    uint32_t sum = s->checksum + id;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t code = rule->sizes[i];
        // One pointer is used for each argument present. If the token holds fewer than the rule
        // allows, the caller's remaining variables keep their values, and the returned count tells
        // which were set.
        void* out = args ? va_arg(*args, void*) : nullptr;
        if (code == 2 || code == 4 || code == 8) {
            uint64_t value = 0;
            for (uint32_t b = 0; b < code; ++b)
                value |= uint64_t(p[b]) << (8 * b);
            // An 8-byte value enters the 32-bit sum as its low half plus its high half.
            sum += code == 8 ? uint32_t(value) + uint32_t(value >> 32) : uint32_t(value);
            if (out)
                memcpy(out, &value, code);  // little-endian host
            p += code;
            continue;
        }
        size_t len = strlen(reinterpret_cast<const char*>(p));
        for (size_t b = 0; b <= len; ++b)
            sum += p[b];
        if (out) {
            auto* dst = static_cast<char*>(out);
            if (code == SIZE_CHAR) {
                *dst = char(p[0]);
            } else {
                // The destination must hold the width plus 1 bytes: 21 for "%20s" and 256 for a
                // plain "%s". A single-character argument gets one byte and no zero.
                size_t keep = len < rule->widths[i] ? len : rule->widths[i];
                memcpy(dst, p, keep);
                dst[keep] = 0;
            }
        }
        p += len + 1;
    }
    s->checksum = sum;
    if (consume) {
        s->position += length;
        s->pending = 0;
    }
    return int(n);
}

int getToken(TokenState* s, int32_t expectedId, va_list* args, bool consume)
{
    if (!s)
        return 0;
    int32_t id = Tokenize_PeekToken(s);
    // A token of another id stays pending, so the caller can try a different one. The 0 returned
    // here is the same as for a token without arguments; peeking first tells them apart.
    if (id == -1 || id != expectedId)
        return 0;
    return takeToken(s, args, consume);
}

}  // namespace

int Tokenize_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&tokenize_life, services, desc, Tokenize_SysInitialize) != 0)
        return 1;
    if (desc)
        desc->terminate = Tokenize_SysTerminate;
    return 0;
}

void Tokenize_SysTerminate(void)
{
    // Parsers still registered go with the module, through the table they
    // were made with: started again, it knows only the parsers registered then.
    if (tokenize_life.initialised) {
        // The parsers go before ModuleLife_Terminate because their memory is given back through
        // its services.
        while (TokenParser* parser = tokenize_parsers) {
            tokenize_parsers = parser->next;
            tokenize_life.phs->memFree(parser->strings);
            tokenize_life.phs->memFree(parser);
        }
    }
    ModuleLife_Terminate(&tokenize_life);
}

int Tokenize_IsInitialised(void)
{
    return tokenize_life.initialised ? 1 : 0;
}

// Works in two passes, measuring and then filling, which must treat patterns alike or the string
// block would be overrun. Definitions and patterns are copied, so the caller's arrays are not
// needed afterwards.
int Tokenize_RegisterParser(uint32_t parserId, const TokenDef* defs, int32_t count)
{
    ModuleServices* phs = tokenize_life.phs;
    if (!phs || !defs || count < 0)
        return 1;
    // Measure: the rules' lists and the pattern copies.
    size_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* pattern = defs[i].pattern;
        if (!pattern)
            continue;
        while (*pattern == ' ' || *pattern == '\t')
            ++pattern;
        size_t scanLength = 0;
        int args = countArgs(pattern, nullptr, nullptr, &scanLength);
        if (args < 0) {
            phs->errorPrint("Tokenize_RegisterParser: unsupported conversion in <%s>\n", pattern);
            return 1;
        }
        // "size %d" needs 8 bytes for the copy, 11 for the scan pattern and 2 for its size and
        // width entries, 21 in all.
        bytes += strlen(pattern) + 1 + scanLength + 2 * size_t(args);
    }
    size_t header = sizeof(TokenParser) + size_t(count + 2) * sizeof(TokenRule);
    auto* parser = static_cast<TokenParser*>(phs->memAlloc(header));
    if (!parser)
        return 1;
    // Leaves rules without a pattern with null pointers and no arguments, which tokenizeLine
    // treats as never matching.
    memset(parser, 0, header);
    parser->rules = reinterpret_cast<TokenRule*>(parser + 1);
    // The extra byte avoids a request for 0 bytes when no rule has a pattern.
    parser->strings = static_cast<char*>(phs->memAlloc(bytes + 1));
    if (!parser->strings) {
        phs->memFree(parser);
        return 1;
    }
    parser->id = parserId;
    parser->ruleCount = count;

    char* block = parser->strings;
    for (int32_t i = 0; i < count; ++i) {
        const TokenDef& d = defs[i];
        TokenRule& r = parser->rules[i];
        r.tokenId = d.tokenId;
        r.kind = d.kind;
        r.minimum = d.minimum;
        r.link = d.link;
        // Clients write links as token ids, while the walk needs indexes. The first definition
        // with that id wins, an unknown id becomes -1, and negative links are kept as given.
        if (d.kind >= TOKEN_REPEAT && d.kind <= TOKEN_JUMP && d.link >= 0) {
            r.link = -1;
            for (int32_t j = 0; j < count; ++j)
                if (defs[j].tokenId == d.link) {
                    r.link = j;
                    break;
                }
        }
        if (!d.pattern)
            continue;
        const char* pattern = d.pattern;
        while (*pattern == ' ' || *pattern == '\t')
            ++pattern;
        size_t length = strlen(pattern);
        memcpy(block, pattern, length + 1);
        r.pattern = block;
        block += length + 1;
        const char* percent = strchr(r.pattern, '%');
        const char* keyEnd = percent ? percent : r.pattern + length;
        // Leaves the keyword without the blanks before the first conversion: "size %d" gives a
        // length of 4. A pattern with no conversion is a keyword in full.
        while (keyEnd > r.pattern && (keyEnd[-1] == ' ' || keyEnd[-1] == '\t'))
            --keyEnd;
        r.keywordLength = int32_t(keyEnd - r.pattern);
        size_t scanLength = 0;
        // Cannot fail here, since the measuring pass accepted the same pattern.
        r.argCount = countArgs(r.pattern, nullptr, nullptr, &scanLength);
        buildScan(r.pattern, block);
        r.scan = block;
        // Advances by the measured upper limit, not the length written, to stay in step with the
        // first pass.
        block += scanLength;
        if (r.argCount > 0) {
            auto* sizes = reinterpret_cast<uint8_t*>(block);
            auto* widths = sizes + r.argCount;
            countArgs(r.pattern, sizes, widths, nullptr);
            r.sizes = sizes;
            r.widths = widths;
            block += 2 * size_t(r.argCount);
        }
        // Other kinds never match a line; an error rule, for one, uses its pattern as the message.
        if (d.kind != TOKEN_REPEAT && d.kind != TOKEN_STATEMENT)
            r.argCount = 0;
    }
    // The syntax-error pair: report, then end.
    TokenRule& error = parser->rules[count];
    error.tokenId = -1;
    error.kind = TOKEN_ERROR;
    error.link = -1;
    error.pattern = "Syntax error";
    TokenRule& end = parser->rules[count + 1];
    end.tokenId = -1;
    end.kind = TOKEN_END;
    end.link = -1;

    // Linked in only when complete, so a failed registration leaves the list as it was.
    parser->next = tokenize_parsers;
    tokenize_parsers = parser;
    return 0;
}

int Tokenize_UnregisterParser(uint32_t parserId)
{
    // Walks the links rather than the parsers, so removing the first needs no special case. One
    // call removes one parser, the newest with that id.
    for (TokenParser** link = &tokenize_parsers; *link; link = &(*link)->next) {
        TokenParser* parser = *link;
        if (parser->id != parserId)
            continue;
        *link = parser->next;
        tokenize_life.phs->memFree(parser->strings);
        tokenize_life.phs->memFree(parser);
        return 0;
    }
    return 1;
}

// Returns 0 once every token produced has been written. A syntax error in the text is printed and
// ends the output early, but does not change the result.
int Tokenize_TokenizeFile(uint32_t parserId, MFILE textFile, MFILE tokenFile)
{
    ModuleServices* phs = tokenize_life.phs;
    TokenParser* parser = phs ? findParser(parserId) : nullptr;
    if (!parser)
        return 1;
    // Four zero bytes mark a token file, since text does not start that way; the parser id follows
    // with its bytes reversed.
    uint8_t header[8];
    ByteOrder_PutU32(header, 0);
    ByteOrder_PutU32(header + 4, reverse(parserId));
    int32_t wrote = phs->fileWrite(tokenFile, header, 8);
    if (wrote != 8) {
        phs->errorPrint("Tokenize_TokenizeFile: Error writing %d bytes to file (only %d worked)\n", 8, wrote);
        return 1;
    }
    // As large as the reader's buffer, so no token is written that could not be read back whole.
    uint8_t token[TOKEN_BUFFER];
    int32_t cursor = 0;
    while (int n = parseLine(textFile, parser, &cursor, token, sizeof token)) {
        wrote = phs->fileWrite(tokenFile, token, n);
        if (wrote != n) {
            phs->errorPrint("Tokenize_TokenizeFile: Error writing %d bytes to file (only %d worked)\n", n, wrote);
            return 1;
        }
    }
    return 0;
}

TokenState* Tokenize_BeginParsing(MFILE file, uint32_t parserId)
{
    ModuleServices* phs = tokenize_life.phs;
    if (!phs)
        return nullptr;
    auto* s = static_cast<TokenState*>(phs->memAlloc(sizeof(TokenState)));
    if (!s)
        return nullptr;
    // Clears only the fields before the buffer, which is filled before it is read.
    memset(s, 0, offsetof(TokenState, buffer));
    s->file = file;
    s->text = 1;
    s->parserId = parserId;
    // Seeded with the parser id, so equal tokens under different parsers give different sums.
    s->checksum = parserId;
    s->lastFull = 1;

    uint8_t word[4];
    if (phs->fileRead(file, word, 4) != 4) {
        phs->warningPrint("Tokenize_BeginParsing: Premature EOF\n");
        phs->memFree(s);
        return nullptr;
    }
    if (ByteOrder_GetU32(word) == 0) {
        if (phs->fileRead(file, word, 4) != 4) {
            phs->warningPrint("Tokenize_BeginParsing: Premature EOF\n");
            phs->memFree(s);
            return nullptr;
        }
        if (reverse(ByteOrder_GetU32(word)) != parserId) {
            phs->warningPrint("Tokenize_BeginParsing: Token file is the wrong format!\n");
            // Goes back over the 8 header bytes, so the caller can try the file with another
            // parser.
            phs->fileSeek(file, -8, 1);
            phs->memFree(s);
            return nullptr;
        }
        s->text = 0;
    } else {
        // The 4 bytes tested belong to the first line of text and have to be read again.
        phs->fileSeek(file, -4, 1);
    }
    s->parser = findParser(parserId);
    if (!s->parser) {
        phs->warningPrint("Tokenize_BeginParsing: No parser registered for %08X!\n", parserId);
        phs->memFree(s);
        return nullptr;
    }
    return s;
}

// Repeated calls return the same id until the token is taken or skipped. As -1 also means the end,
// no token can use it as its id.
int32_t Tokenize_PeekToken(TokenState* s)
{
    if (!s || s->broken)
        return -1;
    if (!s->pending) {
        if (s->text) {
            // The rule index is kept in the state, so each line continues where the previous one
            // left the rules.
            int n = parseLine(s->file, s->parser, &s->rule, s->buffer, TOKEN_BUFFER);
            if (n <= 0)
                return -1;
            s->position = 0;
            s->fill = uint32_t(n);
        } else {
            // Refills early, once fewer than 1024 bytes are unread. The result is ignored because
            // near the end of the file less than a full buffer is normal.
            if (s->fill - s->position < 1024 && s->lastFull)
                ensure(s, TOKEN_BUFFER);
            if (s->fill - s->position < 4)
                return -1;
        }
        s->pending = 1;
    }
    return int32_t(ByteOrder_GetU32(s->buffer + s->position));
}

// Expects one pointer per conversion in pattern order, of the type the conversion stores; a null
// pointer skips that argument.
int Tokenize_GetToken(TokenState* s, int32_t expectedId, ...)
{
    va_list args;
    va_start(args, expectedId);
    int n = getToken(s, expectedId, &args, true);
    va_end(args);
    return n;
}

// Leaves the token pending, so the next call sees it again.
int Tokenize_ReadToken(TokenState* s, int32_t expectedId, ...)
{
    va_list args;
    va_start(args, expectedId);
    int n = getToken(s, expectedId, &args, false);
    va_end(args);
    return n;
}

void Tokenize_SkipToken(TokenState* s)
{
    if (!s || Tokenize_PeekToken(s) == -1)
        return;
    // The buffer holds just this one token in text mode, so dropping the mark is enough. In a
    // token file its length is known only by decoding it.
    if (s->text) {
        s->pending = 0;
        return;
    }
    takeToken(s, nullptr, true);
}

// Frees the state but leaves the file open for the caller. The checksum is handed out before that
// and may be declined with a null pointer.
int Tokenize_EndParsing(TokenState* s, uint32_t* checksum)
{
    if (!s)
        return 0;
    if (checksum)
        *checksum = s->checksum;
    tokenize_life.phs->statusPrint("Tokenize_EndParsing: Checksum = %08X\n", s->checksum);
    tokenize_life.phs->memFree(s);
    return 0;
}
