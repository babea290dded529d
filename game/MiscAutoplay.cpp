#include "game/MiscAutoplay.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/MiscModes.h"

MiscAutoplaySettings Misc_autoplay;

namespace {

constexpr char AUTOPLAY_GAME_NAME[] = "MESARIDER GAME";
constexpr char AUTOPLAY_PLAYER_NAME[] = "PLAYER";
constexpr char AUTOPLAY_MISSION_EXTENSION[] = ".RCM";

// The text after key at the start of line, or 0 when the line does not
// begin with it. Keys end at their colon: blanks after it are optional, as
// the blank of a scanned pattern matches any number of blanks.
const char* autoplay_After(const char* line, const char* key)
{
    const size_t length = strlen(key);
    return strncmp(line, key, length) == 0 ? line + length : nullptr;
}

// "KEY %d": a signed decimal number after the key.
bool autoplay_Int(const char* line, const char* key, int32_t* value)
{
    const char* text = autoplay_After(line, key);
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long number = strtol(text, &end, 10);
    if (end == text)
        return false;
    *value = int32_t(number);
    return true;
}

// "KEY %u": an unsigned decimal number after the key (a "d" may follow).
bool autoplay_Unsigned(const char* line, const char* key, uint32_t* value)
{
    const char* text = autoplay_After(line, key);
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!isdigit(static_cast<unsigned char>(*text)) && *text != '+' && *text != '-')
        return false;
    char* end = nullptr;
    const unsigned long number = strtoul(text, &end, 10);
    if (end == text)
        return false;
    *value = uint32_t(number);
    return true;
}

// "KEY %128s": a word of at most 128 characters (no blanks) after the key.
bool autoplay_Word(const char* line, const char* key, char (&word)[MISC_AUTOPLAY_WORD + 1])
{
    const char* text = autoplay_After(line, key);
    if (!text)
        return false;
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t length = 0;
    while (text[length] && !isspace(static_cast<unsigned char>(text[length])) && length < MISC_AUTOPLAY_WORD)
        ++length;
    if (length == 0)
        return false;
    memcpy(word, text, length);
    word[length] = 0;
    return true;
}

// "KEY " anywhere in the line: the rest of the line, at most 64 characters,
// without its end of line.
void autoplay_Name(const char* line, const char* key, char (&name)[MISC_AUTOPLAY_NAME + 1], const char* fallback)
{
    const char* found = strstr(line, key);
    const char* text = found ? found + strlen(key) : fallback;
    size_t length = strnlen(text, MISC_AUTOPLAY_NAME);
    memcpy(name, text, length);
    name[length] = 0;
    while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\r'))
        name[--length] = 0;
}

uint32_t autoplay_GameClass(const char* line)
{
    char word[MISC_AUTOPLAY_WORD + 1];
    if (!autoplay_Word(line, "GAME_CLASS:", word))
        return 0;
    switch (toupper(static_cast<unsigned char>(word[0]))) {
    case 'C': return 1;
    case 'T': return 2;
    case 'K': return 3;
    case 'S': return 4;
    case 'M': return 5;
    case 'D': return 6;
    default: return 0;
    }
}

// The mission of a level word: its base name (no directory, no extension)
// followed by ".RCM".
void autoplay_Mission(const char* line, char (&mission)[MISC_AUTOPLAY_WORD + 5])
{
    char word[MISC_AUTOPLAY_WORD + 1] = "";
    autoplay_Word(line, "LEVEL_NAME:", word);
    const char* base = word;
    for (const char* p = word; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    size_t length = strlen(base);
    if (const char* dot = strchr(base, '.'))
        length = size_t(dot - base);
    snprintf(mission, sizeof mission, "%.*s%s", int(length), base, AUTOPLAY_MISSION_EXTENSION);
}

void autoplay_Bit(uint32_t bit, bool on)
{
    if (on)
        Misc_autoplay.options |= bit;
    else
        Misc_autoplay.options &= ~bit;
}

}  // namespace

int Misc_LoadAutoplayFile(const char* fileName)
{
    ModuleServices* phs = Misc_PresentServices();
    MFILE file = fileName ? phs->fileOpen(fileName, "r") : nullptr;
    if (!file) {
        phs->errorPrint("Misc_LoadAutoplayFile: Unable to open <%s> for reading\n", fileName ? fileName : "");
        return 0;
    }
    // The eleven lines in their order; a line missing at the end of the
    // file reads as empty and gives its default.
    char lines[11][MISC_AUTOPLAY_LINE];
    for (auto& line : lines) {
        if (!phs->fileGets(file, line, MISC_AUTOPLAY_LINE))
            line[0] = 0;
        line[MISC_AUTOPLAY_LINE - 1] = 0;
    }
    phs->fileClose(file);

    MiscAutoplaySettings& settings = Misc_autoplay;
    int32_t number = 0;
    const bool host = autoplay_Int(lines[0], "HOST:", &number) && number != 0;
    settings.host = (settings.host & ~1u) | (host ? 1u : 0u);
    settings.gameClass = autoplay_GameClass(lines[1]);
    autoplay_Name(lines[2], "GAME_NAME: ", settings.gameName, AUTOPLAY_GAME_NAME);
    autoplay_Mission(lines[3], settings.missionName);
    autoplay_Name(lines[4], "PLAYER_NAME: ", settings.playerName, AUTOPLAY_PLAYER_NAME);
    const char* flagKeys[3] = {"ALLOW_CHEATS:", "ALLOW_CHEATS_MSG:", "ALLOW_CHEATS_ALL:"};
    const uint32_t flagBits[3] = {MISC_AUTOPLAY_CHEATS, MISC_AUTOPLAY_CHEATS_MSG, MISC_AUTOPLAY_CHEATS_ALL};
    for (int i = 0; i < 3; ++i) {
        number = 0;
        autoplay_Bit(flagBits[i], autoplay_Int(lines[5 + i], flagKeys[i], &number) && number != 0);
    }
    settings.killLimit = 0;
    autoplay_Unsigned(lines[8], "KILL_LIMIT:", &settings.killLimit);
    autoplay_Bit(MISC_AUTOPLAY_KILL_LIMIT, settings.killLimit != 0);
    settings.timeLimit = 0;
    autoplay_Unsigned(lines[9], "TIME_LIMIT:", &settings.timeLimit);
    autoplay_Bit(MISC_AUTOPLAY_TIME_LIMIT, settings.timeLimit != 0);
    number = 0;
    autoplay_Bit(MISC_AUTOPLAY_FRIENDLY_FIRE, autoplay_Int(lines[10], "FRIENDLY_FIRE:", &number) && number != 0);
    phs->statusPrint("Misc_LoadAutoplayFile: <%s> read\n", fileName);
    return 1;
}
