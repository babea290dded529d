/*
 * Both public readers build an input source, an open file or a string, and hand it with their
 * arguments to one shared loop. The loop walks the format while holding one character already
 * taken from the input: each step decides by that character, then fetches the next. For a file,
 * the held character has already moved the file position, so the way the format ends decides
 * whether it must be given back.
 */
#include "core/Scanf.h"

#include "core/Module.h"

#include <cstdarg>
#include <cstdint>

static ModuleServices* scanf_phs;
static ModuleServices scanf_defaults;

namespace {

// One input source with one character of lookahead.
struct ScanInput {
    ModuleServices* phs;     // file input; 0 for a string
    MFILE file;
    const char* text;

    // The next character, -1 when the input has run out.
    int get()
    {
        if (!phs) {
            // The pointer stays on the terminating zero, so further calls keep returning -1.
            if (!*text)
                return -1;
            // The cast keeps bytes from 0x80 up positive; where char is signed, 0xFF would
            // otherwise look like the -1 that marks the end.
            return static_cast<unsigned char>(*text++);
        }
        // Dropping carriage returns makes "\r\n" arrive as a lone '\n', so a "%s" field does not
        // end in a stray '\r'.
        for (;;) {
            unsigned char c;
            if (phs->fileRead(file, &c, 1) != 1)
                return -1;
            if (c != '\r')
                return c;
        }
    }
};

int scanf_Digit(int c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int scanf_Run(ScanInput& in, const char* format, va_list args)
{
    int count = 0;
    int la = in.get();
    bool seekBack = false;  // the format ended right after a character or number field
    const char* p = format;
    while (la >= 0 && *p) {
        seekBack = false;
        char c = *p;
        if (c == ' ' || c == '\t') {
            while (la == ' ' || la == '\t') {
                la = in.get();
                if (la < 0)
                    return count;
            }
            while (*p == ' ' || *p == '\t')
                ++p;
            continue;
        }
        if (c != '%' || p[1] == 'g') {
            char literal = c == '%' ? 'g' : c;
            if (la != static_cast<unsigned char>(literal))
                break;
            p += c == '%' ? 2 : 1;
            // Fetch only if the format goes on; a file is then left right after a final literal.
            if (*p)
                la = in.get();
            continue;
        }
        char conversion = p[1];
        if (!conversion)
            break;
        p += 2;
        switch (conversion) {
        case 'c':
            *va_arg(args, char*) = char(la);
            ++count;
            la = in.get();
            seekBack = true;
            break;
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            bool hex = conversion == 'x' || conversion == 'X';
            uint32_t value = 0;
            bool negative = false;
            // For "-12" the sign sets negative, value goes 1, 12, and -12 is stored; "12-3" stops
            // at the minus with 12. In hexadecimal "0x1F" gives 0, because x is no digit.
            for (;;) {
                int digit = scanf_Digit(la, hex);
                if (digit >= 0)
                    value = value * (hex ? 16u : 10u) + uint32_t(digit);
                else if (la == '-' && value == 0)
                    negative = true;
                else
                    break;
                la = in.get();
                if (la < 0)
                    break;
            }
            if (negative)
                value = 0u - value;
            *va_arg(args, int*) = int(value);
            ++count;
            seekBack = true;
            break;
        }
        case 's': {
            char terminator = *p;
            char* out = va_arg(args, char*);
            size_t size = va_arg(args, size_t);
            size_t n = 0;
            bool lineEnd = false;
            while (la >= 0 && (terminator == 0 || la != static_cast<unsigned char>(terminator))) {
                if (in.phs && la == '\n') {
                    lineEnd = true;
                    break;
                }
                // Characters beyond the buffer are still read, so the field ends at the right
                // place: size 4 and "abcdef" store "abc", with f consumed too.
                if (n + 1 < size)
                    out[n++] = char(la);
                la = in.get();
            }
            if (size > 0)
                out[n] = 0;
            ++count;
            // The newline has already been read, so the next call on this file starts with the
            // following line.
            if (lineEnd && terminator != '\n')
                return count;
            if (terminator) {
                ++p;
                if (*p && la == static_cast<unsigned char>(terminator))
                    la = in.get();
            }
            break;
        }
        default:
            break;  // skipped: no input, no address
        }
    }
    // The held character belongs to whatever reads the file next, so step back the one byte it
    // took. At the end of input nothing is held and no seek is made.
    if (seekBack && !*p && in.phs && la >= 0)
        in.phs->fileSeek(in.file, -1, 1);
    return count;
}

}  // namespace

void Scanf_SetServices(ModuleServices* services)
{
    scanf_phs = services;
}

int File_Scanf(MFILE file, const char* format, ...)
{
    if (!format)
        return 0;
    // The file is a handle of the program's table (the one the modules were
    // given), whose file entries may be the resource layer's by now.
    ModuleServices* phs = scanf_phs ? scanf_phs : Module_GetServices();
    if (!phs) {
        // A set fileRead marks the table as filled, so this happens once.
        if (!scanf_defaults.fileRead)
            Services_FillDefaults(&scanf_defaults);
        phs = &scanf_defaults;
    }
    ScanInput in = {phs, file, nullptr};
    va_list args;
    va_start(args, format);
    int count = scanf_Run(in, format, args);
    va_end(args);
    return count;
}

int Str_Scanf(const char* string, const char* format, ...)
{
    if (!string || !format)
        return 0;
    ScanInput in = {nullptr, nullptr, string};
    va_list args;
    va_start(args, format);
    int count = scanf_Run(in, format, args);
    va_end(args);
    return count;
}
