// The enemy cast of the demo content: one row of a table per character (the
// descriptor's name, its logic function, the colour of its shirt, its size
// and its own item keys), from which mkcast writes the character's item
// descriptor and its costume. Table rows, '#' starts a comment:
//   NAME FUNC SHIRT SCALE [KEY=VALUE ...]
// NAME has at most 8 characters (the game's resource names are 8.3).
// A value with a decimal point is a FLOAT key, a whole number an INT key,
// anything else a STR key. The costume is the rider figure in the shirt's
// ramp, scaled, with every chor an enemy kind plays (see CastWriter_Costume).
#pragma once

#include <string>
#include <vector>

struct CastRow {
    std::string name, func, shirt;
    float scale = 1.0f;
    std::vector<std::pair<std::string, std::string>> keys;
};

// The rows of a table; false with a message (naming the line) in *error.
bool CastWriter_Read(const std::string& table, std::vector<CastRow>* rows, std::string* error);
// The item descriptor's text of a row.
std::string CastWriter_Item(const CastRow& row);
// The costume description (tools/WaxWriter.h) of a row.
std::string CastWriter_Costume(const CastRow& row);
// mkcast TABLE NAME OUT.itm OUT.nwx. Returns the exit status.
int Mkcast_Main(int argc, char** argv);
