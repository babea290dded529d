// Formatted readers in the manner of scanf, with rules of their own:
// File_Scanf reads an open file of the services table's file entries one byte
// at a time (carriage returns skipped); Str_Scanf reads a string.
//
// Format: a blank or tab skips input blanks and tabs (not newlines); "%c"
// stores one char; "%d", "%u" store an int of decimal digits (a minus sign is
// taken while the value is 0; the field counts even without digits); "%x",
// "%X" the same in hexadecimal; "%s" takes TWO arguments, the char buffer and
// its size in bytes (size_t), and stores up to the character that follows
// "%s" in the format (that character is then consumed unless the format ends
// there), cut to size - 1 characters and always terminated; File_Scanf's "%s"
// also stops at a line end, which ends the reading. "%g" matches a literal g;
// "%" and any other character is skipped. Other characters must match.
// Reading stops at the first mismatch or when input or format runs out.
// Returns the number of fields stored.
#pragma once

#include <cstddef>

#include "core/Services.h"

// The table whose fileRead and fileSeek File_Scanf uses. Until one is set,
// the program's table (the one given to Module_SysInitialize), read at each
// call; before that too, the default file entries.
void Scanf_SetServices(ModuleServices* services);

int File_Scanf(MFILE file, const char* format, ...);
int Str_Scanf(const char* string, const char* format, ...);
