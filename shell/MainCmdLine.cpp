// The program's command line: options after "-" or "/", chosen by prefix in
// table order, and bare file arguments chosen by their extension.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Path.h"
#include "shell/Main.h"

namespace {

// Turns the program's arguments into flags and values in Main_optionFlags, Main_args, Main_status
// and Services_debugFlags. One pass over argv sends bare arguments to the file handler and looks
// options up by prefix; the row found doubles as the OPTION_ index, so table and enumeration must
// keep the same order. The row's argument count decides how much of argv is consumed before the
// option is applied. Main_ResetCommandLine has to run before the parse, since it clears what the
// parse stores.
struct OptionEntry {
    const char* name;
    int arguments;      // arguments it consumes; -1 for "df"'s optional file name
};

// The order matters: a prefix selects the first name it begins.
const OptionEntry main_options[OPTION_COUNT] = {
    {"ds", 0},        {"df", -1},     {"dd", 0},      {"memsafety", 1}, {"w", 0},
    {"level", 1},     {"video", 1},   {"film", 1},    {"rcp", 1},       {"vm", 1},
    {"?", 0},         {"cmm", 1},     {"user", 1},    {"dev", 1},       {"fs", 0},
    {"nosound", 0},   {"disext", 0},  {"diff", 1},    {"volume", 1},    {"team", 1},
    {"soundlist", 0}, {"safe", 0},    {"tokenize", 1}, {"track", 0},    {"batch", 1},
    {"host", 1},      {"join", 2},    {"nocheck", 0},
};

const char main_defaultLogName[] = "mr.out";

// The text is compared whole, so "vm 2" gives 640 by 480.
struct DisplaySize {
    const char* text;
    int32_t width, height;
};
const DisplaySize main_displaySizes[] = {
    {"0", 320, 200}, {"1", 320, 240}, {"2", 640, 480}, {"3", 800, 600}, {"4", 1024, 768}, {"5", 1280, 1024},
};

}  // namespace

template <size_t N>
static void main_CopyArgument(char (&buffer)[N], const char* text)
{
    // N is deduced from the array, so a longer text is cut to N - 1 characters and still ends in a
    // zero byte.
    snprintf(buffer, N, "%s", text);
}

// An option begins with "-", or with "/" when no other "/" follows: an
// argument such as /home/me/e1.lvt is an absolute path, not an option.
static bool main_IsOption(const char* argument)
{
    if (argument[0] == '-')
        return true;
    return argument[0] == '/' && !strchr(argument + 1, '/');
}

// Compares just the typed letters, case-sensitively, and returns -1 when no name begins with them.
// "di" selects "disext", which stands before "diff", while "dif" reaches "diff"; moving a row can
// change what a short form means.
static int main_FindOption(const char* text)
{
    size_t length = strlen(text);
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (length <= strlen(main_options[i].name) && strncmp(main_options[i].name, text, length) == 0)
            return i;
    return -1;
}

// Applies option `index` with its arguments (args[0..]; args[0] of "df" may be 0).
static void main_ApplyOption(int index, char** args)
{
    ModuleServices* phs = &Main_services;
    switch (index) {
    case OPTION_DS:
        Services_debugFlags |= DEBUGFLAG_LOG | DEBUGFLAG_CONSOLE;
        break;
    case OPTION_DF:
        Services_debugFlags |= DEBUGFLAG_LOG | DEBUGFLAG_LOGFILE;
        // A null args[0] means that "df" came without a file name.
        main_CopyArgument(Main_args.logFileName, args[0] ? args[0] : main_defaultLogName);
        break;
    case OPTION_DD:
        Services_debugFlags |= DEBUGFLAG_DEBUGGER;
        break;
    // Accepted without effect here. The arguments of "memsafety" and "film" are already consumed,
    // so they are not taken for file names.
    case OPTION_MEMSAFETY:
    case OPTION_FILM:
    case OPTION_HELP:
        break;
    case OPTION_DEV:
    case OPTION_TRACK:
        Main_optionFlags[index] = 1;
        break;
    // Both options write the same levelName, so the later one on the line decides the name while
    // both flags stay set.
    case OPTION_LEVEL:
    case OPTION_CMM:
        Main_optionFlags[index] = 1;
        main_CopyArgument(Main_status.levelName, args[0]);
        break;
    case OPTION_VIDEO:
        Main_optionFlags[index] = 1;
        main_CopyArgument(Main_args.movieName, args[0]);
        break;
    case OPTION_RCP:
    case OPTION_BATCH:
        Main_optionFlags[index] = 1;
        main_CopyArgument(Main_args.recipeName, args[0]);
        break;
    case OPTION_TOKENIZE:
        Main_optionFlags[index] = 1;
        main_CopyArgument(Main_args.tokenizeName, args[0]);
        break;
    case OPTION_VM:
        Main_optionFlags[index] = 1;
        // A text that matches no row leaves width and height as they were, zero after a reset, and
        // AppMain then keeps its own size.
        for (const DisplaySize& size : main_displaySizes) {
            if (!strcmp(args[0], size.text)) {
                Main_args.displayWidth = size.width;
                Main_args.displayHeight = size.height;
            }
        }
        break;
    case OPTION_USER:
        main_CopyArgument(Main_args.userName, args[0]);
        break;
    case OPTION_DIFF: {
        static const char* const levels[] = {"1", "2", "3", "4"};
        bool legal = false;
        for (int n = 0; n < 4; ++n) {
            if (!strcmp(args[0], levels[n])) {
                // Each level is one bit from bit 20 up: "3" is found at n = 2 and gives 1u << 22,
                // or 0x400000. Other text leaves the difficulty unchanged.
                Main_status.difficulty = 1u << (20 + n);
                legal = true;
            }
        }
        if (!legal)
            phs->errorPrint("Main_ProcessCommmandLine: Illegal difficulty level %s\n", args[0]);
        break;
    }
    case OPTION_VOLUME:
        // AppMain sets this hook before it parses; without it the volume is dropped. Text that is
        // not a number reads as 0.
        if (Main_hooks.setMasterVolume)
            Main_hooks.setMasterVolume(int32_t(atoi(args[0])));
        break;
    case OPTION_TEAM:
        // The first letter decides, so "red" and "R" are the same; other text, an empty one
        // included, gives blue.
        switch (args[0][0]) {
        case 'r': case 'R': Main_status.team = TEAM_RED; break;
        case 'g': case 'G': Main_status.team = TEAM_GREEN; break;
        case 'x': case 'X': Main_status.team = TEAM_BLACK; break;
        default: Main_status.team = TEAM_BLUE; break;
        }
        break;
    case OPTION_HOST:
        Main_optionFlags[index] = 1;
        main_CopyArgument(Main_args.playerName, args[0]);
        break;
    case OPTION_JOIN:
        Main_optionFlags[index] = 1;
        // The first argument is the player's name, in the same field that "host" fills, and the
        // second is the host's address.
        main_CopyArgument(Main_args.playerName, args[0]);
        main_CopyArgument(Main_args.hostAddress, args[1]);
        break;
    default:   // the switches, announced when selected
        Main_optionFlags[index] = 1;
        phs->statusPrint("\tOption %d selected \n", index);
        break;
    }
}

static void main_FileArgument(const char* argument)
{
    ModuleServices* phs = &Main_services;
    // The extension begins at the first dot of the file's own name, so that
    // directories such as "./" or "../data/" do not count.
    const char* name = argument;
    for (const char* p = argument; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // With "e1.old.lvt" the extension is ".old.lvt", which matches no known kind and is reported.
    // A name without a dot is passed over silently.
    const char* extension = strchr(name, '.');
    if (!extension)
        return;
    if (!strcasecmp(extension, ".lvt")) {
        Main_optionFlags[OPTION_LEVEL] = 1;
        Path_GetBaseName(argument, Main_status.levelName, sizeof Main_status.levelName);
    } else if (!strcasecmp(extension, ".flk")) {
        Main_optionFlags[OPTION_VIDEO] = 1;
        // The whole argument is kept, directories included, whereas a level goes through
        // Path_GetBaseName.
        main_CopyArgument(Main_args.movieName, argument);
    } else if (!strcasecmp(extension, ".sav")) {
        // Saved games are chosen in the game.
    } else {
        phs->statusPrint("main_ProcessCommandLine: Unknown extension <%s> argument ignored\n", extension);
    }
}

// Options act as they are met, so order counts: Main_SetMasterVolume stores the volume under the
// user name known at that moment, and "user" must come before "volume" to affect it.
void main_ProcessCommandLine(int argc, char** argv, void*)
{
    ModuleServices* phs = &Main_services;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* argument = argv[i];
        if (!main_IsOption(argument)) {
            main_FileArgument(argument);
            continue;
        }
        int index = main_FindOption(argument + 1);
        if (index < 0) {
            // Just this argument is skipped; a value after it is then read as an argument of its
            // own.
            phs->warningPrint("main_ProcessCommandLine: Unknown option <%s>\n", argument);
            continue;
        }
        int wanted = main_options[index].arguments;
        char* args[2] = {nullptr, nullptr};
        if (wanted < 0) {   // an optional file name that is not an option
            // In "-df -w" the next argument is an option, so it stays for the next round and the
            // default log name is used.
            if (i + 1 < argc && argv[i + 1] && !main_IsOption(argv[i + 1]))
                args[0] = argv[++i];
        } else if (wanted > 0) {
            // Never read past the arguments: an option whose arguments are
            // missing is not applied.
            if (argc - 1 - i < wanted) {
                phs->warningPrint("main_ProcessCommandLine: Missing argument for option <%s>\n", argument);
                // Ends the whole parse. For "mr -join Ann", argc 3 and i 1 leave one argument
                // where two are wanted, and Ann must not be read as a file.
                break;
            }
            for (int n = 0; n < wanted; ++n)
                args[n] = argv[++i];
        }
        main_ApplyOption(index, args);
    }
}

void Main_ResetCommandLine(void)
{
    memset(Main_optionFlags, 0, sizeof Main_optionFlags);
    memset(&Main_args, 0, sizeof Main_args);
    // Of Main_status just the level name, difficulty and team are reset; the other fields keep
    // what Main_Initialize gave them.
    Main_status.levelName[0] = 0;
    Main_status.difficulty = DIFFICULTY_NORMAL;
    Main_status.team = TEAM_NONE;
}
