/*
 * Flushes explicitly, because std::_Exit need not write out buffered text.
 */
#include "platform/OsDebug.h"

#include <cstdio>
#include <cstdlib>

void OsDebug_Output(const char* text)
{
    fputs(text, stderr);
    fflush(stderr);
}

void OsDebug_ExitProcess(int status)
{
    fflush(stdout);
    fflush(stderr);
    std::_Exit(status);
}
