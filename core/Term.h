// The printers' sink. The printers hand every finished line here as the
// argument of "%s". Until the log module takes over, lines go to an optional
// capture hook (tests) or to stderr.
#pragma once

int Term_Print(const char* format, ...);

// Receives every line Term_Print produces; 0 restores the default sink.
void Term_SetCaptureHook(void (*hook)(const char* line));
