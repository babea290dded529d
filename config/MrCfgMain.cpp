// The entry of the configuration program mrcfg.
#include <cstdio>
#include <string>

#include "config/MrCfg.h"
#include "platform/OsBackend.h"
#include "platform/OsSystem.h"

// Finds the program's path, falling back to argv[0] or a fixed name, joins the arguments with
// single spaces, passes both to WinMain and stops the backend once that returns.
int main(int argc, char** argv)
{
    char programPath[4096];
    if (OsSystem_GetProgramPath(programPath, sizeof programPath) != 0)
        snprintf(programPath, sizeof programPath, "%s", argc > 0 ? argv[0] : "mrcfg");
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    WinMain(programPath, commandLine.c_str());
    OsBackend_Stop();
    return 0;
}
