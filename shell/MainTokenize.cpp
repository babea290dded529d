// The tokenizing mode: one level or object text file converted to its
// token form beside it (the name's last letter becomes "b"), without a
// window. Reports go to the platform's debug hook.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Level.h"
#include "core/Path.h"
#include "core/Tokenize.h"
#include "shell/Main.h"
#include "shell/Platform.h"

int Main_Tokenize(const char* name)
{
    printf("Tokenizing: %s\n", name);
    fflush(stdout);
    if (!Main_StartModule(Tokenize_SysInitialize) || !Main_StartModule(Level_SysInitialize)) {
        Platform_DebugHook("Error %d while tokenizing file '%s'!\n", 1, name);
        return 1;
    }
    // The grammar comes from the extension, checked before anything is
    // opened: a wrong name never leaves an empty or truncated file behind.
    char extension[MAIN_NAME_SIZE] = "";
    Path_AppendExtension(name, extension, sizeof extension);
    uint32_t parser = 0;
    if (strcasecmp(extension, "lvt") == 0)
        parser = LEVEL_PARSER_LVT;
    else if (strcasecmp(extension, "obt") == 0)
        parser = LEVEL_PARSER_OBT;
    else {
        Platform_DebugHook("Untokenizeable file type %s\n", extension);
        return 1;
    }
    char output[MAIN_NAME_SIZE];
    const size_t length = strlen(name);
    if (length == 0 || length >= sizeof output) {
        Platform_DebugHook("Error opening output file '%s'!\n", name);
        return 1;
    }
    memcpy(output, name, length + 1);
    output[length - 1] = 'b';
    MFILE in = Main_services.fileOpen(name, "rt");
    if (!in) {
        Platform_DebugHook("Error opening input file '%s'!\n", name);
        return 1;
    }
    MFILE out = Main_services.fileOpen(output, "wb");
    if (!out) {
        Main_services.fileClose(in);
        Platform_DebugHook("Error opening output file '%s'!\n", output);
        return 1;
    }
    const int result = Tokenize_TokenizeFile(parser, in, out);
    Main_services.fileClose(in);
    Main_services.fileClose(out);
    if (result != 0) {
        Platform_DebugHook("Error %d while tokenizing file '%s'!\n", result, name);
        return result;
    }
    return 0;
}
