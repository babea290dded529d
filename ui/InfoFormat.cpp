// The formatter of the Info module's messages. Texts come from LOCAL.MSG (or
// from other players), so the text is never handed to the C library as a
// format: each conversion is checked here, and only a one-conversion format
// built from checked characters reaches snprintf, with an argument of the
// type that conversion names.
#include <cstdio>
#include <cstring>

#include "ui/Info.h"

namespace {
// Appends to a bounded output.
struct InfoOut {
    char* out;
    size_t size;
    size_t length;
    void put(const char* text, size_t count)
    {
        if (size == 0)
            return;
        size_t room = size - 1 - length;
        if (count > room)
            count = room;
        memcpy(out + length, text, count);
        length += count;
        out[length] = 0;
    }
};
}  // namespace

// Reads up to three digits (a value of at most 255); more digits are read
// and the value saturates.
static const char* infoformat_Number(const char* p, int* value)
{
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= 255)
            v = v * 10 + (*p - '0');
        ++p;
    }
    *value = v > 255 ? 255 : v;
    return p;
}

size_t Info_Format(char* out, size_t size, const char* format, const InfoArg* args, int32_t count)
{
    InfoOut o{out, size, 0};
    if (size == 0)
        return 0;
    out[0] = 0;
    if (!format)
        return 0;
    int32_t next = 0;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* run = p;
            while (*p && *p != '%')
                ++p;
            o.put(run, size_t(p - run));
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            o.put("%", 1);
            ++p;
            continue;
        }
        char flags[8];
        int nflags = 0;
        while (*p && strchr("-+ #0", *p)) {
            if (nflags < 5)
                flags[nflags++] = *p;
            ++p;
        }
        flags[nflags] = 0;
        int width = -1, precision = -1;
        if (*p >= '0' && *p <= '9')
            p = infoformat_Number(p, &width);
        if (*p == '.') {
            ++p;
            p = infoformat_Number(p, &precision);
        }
        while (*p == 'l' || *p == 'h' || *p == 'z')
            ++p;
        const char conversion = *p;
        if (!conversion || !strchr("diuxXcs", conversion)) {
            // %n, an unknown letter or the end: copied as it stands.
            if (conversion)
                ++p;
            o.put(start, size_t(p - start));
            continue;
        }
        ++p;
        const InfoArg* arg = next < count ? &args[next] : nullptr;
        ++next;

        char piecefmt[32];
        int n = snprintf(piecefmt, sizeof piecefmt, "%%%s", flags);
        if (width >= 0)
            n += snprintf(piecefmt + n, sizeof piecefmt - size_t(n), "%d", width);
        if (precision >= 0)
            n += snprintf(piecefmt + n, sizeof piecefmt - size_t(n), ".%d", precision);
        char piece[600];
        if (conversion == 's') {
            piecefmt[n] = 's';
            piecefmt[n + 1] = 0;
            const char* text = arg && arg->isText && arg->text ? arg->text : "";
            snprintf(piece, sizeof piece, piecefmt, text);
        } else {
            const int32_t number = arg && !arg->isText ? arg->number : 0;
            if (conversion == 'c') {
                piecefmt[n] = 'c';
                piecefmt[n + 1] = 0;
                snprintf(piece, sizeof piece, piecefmt, int(uint8_t(number)));
            } else if (conversion == 'd' || conversion == 'i') {
                piecefmt[n] = 'd';
                piecefmt[n + 1] = 0;
                snprintf(piece, sizeof piece, piecefmt, int(number));
            } else {
                piecefmt[n] = conversion;
                piecefmt[n + 1] = 0;
                snprintf(piece, sizeof piece, piecefmt, unsigned(uint32_t(number)));
            }
        }
        o.put(piece, strlen(piece));
    }
    return o.length;
}
