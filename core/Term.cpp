#include "core/Term.h"

#include <cstdarg>
#include <cstdio>
#include "platform/OsDebug.h"

static void (*term_captureHook)(const char* line);

void Term_SetCaptureHook(void (*hook)(const char* line))
{
    term_captureHook = hook;
}

int Term_Print(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (term_captureHook)
        term_captureHook(line);
    else
        OsDebug_Output(line);
    return count;
}
