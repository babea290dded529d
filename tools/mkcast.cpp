// mkcast TABLE NAME OUT.itm OUT.nwx: one character of the enemy cast table,
// its item descriptor and its costume.
// mkcast portrait TABLE NAME OUTCOME OUT.pcx: a picture of the level summary
// of the character (NAME "-": nobody): OUTCOME "-" his portrait, "c" caught,
// "k" killed, "e" escaped.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/BmbWriter.h"
#include "tools/CastPortrait.h"
#include "tools/CastWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "portrait")
        return Mkcast_Main(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: mkcast portrait TABLE NAME OUTCOME OUT.pcx\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::vector<CastRow> rows;
    std::string error, shirt;
    if (!BmbWriter_ReadFile(argv[2], bytes) || !CastWriter_Read(std::string(bytes.begin(), bytes.end()), &rows, &error)) {
        std::fprintf(stderr, "mkcast: %s: cannot read the table %s\n", argv[2], error.c_str());
        return 1;
    }
    const std::string name = argv[3];
    for (const CastRow& row : rows)
        if (row.name == name)
            shirt = row.shirt;
    if (name != "-" && shirt.empty()) {
        std::fprintf(stderr, "mkcast: %s has no row %s\n", argv[2], argv[3]);
        return 1;
    }
    const char outcome = argv[4][0] == '-' ? 0 : argv[4][0];
    if (!CastPortrait_Write(shirt, outcome, argv[5])) {
        std::fprintf(stderr, "mkcast: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
