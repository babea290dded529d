// The line reader every text data file of the game shares (item, animated
// texture, model, INF, recipe, music-script and physics files), and the
// keyword test.
#include <cctype>
#include <cstring>

#include "content/Level.h"
#include "core/ModuleLife.h"

int Level_ParseLineWith(ModuleServices* phs, MFILE file, char* buffer, int32_t size, int upper)
{
    if (!phs || !file || !buffer || size < 2)
        return 0;
    for (;;) {
        memset(buffer, 0, size_t(size));
        if (!phs->fileGets(file, buffer, size))
            return 0;
        size_t length = strlen(buffer);
        if (length >= size_t(size - 1) && buffer[length - 1] != '\n') {
            phs->warningPrint("Level_ParseLine: Line length exceeded %d characters, extra ignored\n", size - 1);
            // Drop the rest of the line in 256-character pieces.
            char rest[256];
            for (;;) {
                if (!phs->fileGets(file, rest, int32_t(sizeof rest)))
                    break;
                size_t n = strlen(rest);
                if (n > 0 && rest[n - 1] == '\n')
                    break;
            }
        } else if (length > 0 && buffer[length - 1] == '\n') {
            buffer[length - 1] = 0;
        }
        const char* p = buffer;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '#' || *p == '\r' || *p == 0)
            continue;
        if (upper)
            for (char* c = buffer; *c; ++c)
                *c = char(toupper(static_cast<unsigned char>(*c)));
        return 1;
    }
}

int Level_ParseLine(MFILE file, char* buffer, int32_t size, int upper)
{
    return Level_ParseLineWith(Level_Services(), file, buffer, size, upper);
}

int Level_MatchKeyword(const char* line, const char* keyword)
{
    if (!line || !keyword)
        return 0;
    while (*line == ' ' || *line == '\t')
        ++line;
    return strncmp(line, keyword, strlen(keyword)) == 0 ? 1 : 0;
}
