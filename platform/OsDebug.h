// Text for a developer: the debugger output (stderr here) and the process's
// final exit.
#pragma once

void OsDebug_Output(const char* text);
[[noreturn]] void OsDebug_ExitProcess(int status);  // no at-exit functions run
