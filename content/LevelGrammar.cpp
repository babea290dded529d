// The two grammars of the level module: '.LVT' (the level file) and '.OBT'
// (the object file). Token id = rule id; every rule needs all its arguments
// unless its minimum says otherwise.
#include "content/Level.h"
#include "core/Tokenize.h"

namespace {
// Both tables are data for the tokenizer, which uses them to turn a text file into numbered tokens
// with parsed arguments. The third column links a rule to an error, to the next rule or to the
// rule with a given id. The level loader asks for tokens by these same ids as plain numbers, so a
// rule that is added or renumbered here needs its calls changed too.
constexpr int32_t ALL = 1000;
constexpr int32_t REQ = TOKEN_LINK_ERROR;
constexpr int32_t OPT = TOKEN_LINK_NEXT;
}  // namespace

// Rows stand in the order of the file. CMAPS links to 7, past its own list, and SECTOR links to
// 40, the END rule. After the walls the jump row leads back to 15 for the next sector. That row
// has id -1, so END is row 41 counted from 0 and still has id 40: links go by id, not by row. NAME
// has minimum 0 and may stand without its argument.
const TokenDef Level_lvtGrammar[] = {
    {0, TOKEN_STATEMENT, REQ, ALL, "LVT %d.%d"},
    {1, TOKEN_STATEMENT, REQ, ALL, "LEVELNAME %s"},
    {2, TOKEN_STATEMENT, REQ, ALL, "VERSION %d.%d"},
    {3, TOKEN_STATEMENT, REQ, ALL, "PALETTES %d"},
    {4, TOKEN_REPEAT, 4, ALL, "PALETTE: %s"},
    {5, TOKEN_STATEMENT, 7, ALL, "CMAPS %d"},
    {6, TOKEN_REPEAT, 6, ALL, "CMAP: %s"},
    {7, TOKEN_STATEMENT, OPT, ALL, "MUSIC %s"},
    {8, TOKEN_STATEMENT, REQ, ALL, "PARALLAX %f %f"},
    {9, TOKEN_STATEMENT, OPT, ALL, "LIGHT SOURCE %f %f %f %f"},
    {10, TOKEN_STATEMENT, REQ, ALL, "SHADES %d"},
    {11, TOKEN_REPEAT, 11, ALL, "SHADE: %d %d %d %d %d %c"},
    {12, TOKEN_STATEMENT, REQ, ALL, "TEXTURES %d"},
    {13, TOKEN_REPEAT, 13, ALL, "TEXTURE: %s"},
    {14, TOKEN_STATEMENT, REQ, ALL, "NUMSECTORS %d"},
    {15, TOKEN_STATEMENT, 40, ALL, "SECTOR %x"},
    {16, TOKEN_STATEMENT, OPT, 0, "NAME %s"},
    {17, TOKEN_STATEMENT, REQ, ALL, "AMBIENT %d"},
    {18, TOKEN_STATEMENT, OPT, ALL, "PALETTE %d"},
    {19, TOKEN_STATEMENT, OPT, ALL, "CMAP %d"},
    {20, TOKEN_STATEMENT, OPT, ALL, "FRICTION %f"},
    {21, TOKEN_STATEMENT, OPT, ALL, "GRAVITY %f"},
    {22, TOKEN_STATEMENT, OPT, ALL, "ELASTICITY %f"},
    {23, TOKEN_STATEMENT, OPT, ALL, "VELOCITY %f %f %f"},
    {24, TOKEN_STATEMENT, OPT, ALL, "VADJOIN %d"},
    {25, TOKEN_STATEMENT, OPT, ALL, "FLOOR SOUND %s"},
    {26, TOKEN_STATEMENT, REQ, ALL, "FLOOR Y %f %d %f %f %f"},
    {27, TOKEN_STATEMENT, REQ, ALL, "CEILING Y %f %d %f %f %f"},
    {28, TOKEN_STATEMENT, REQ, ALL, "F_OVERLAY %d %f %f %f"},
    {29, TOKEN_STATEMENT, REQ, ALL, "C_OVERLAY %d %f %f %f"},
    {30, TOKEN_STATEMENT, REQ, ALL, "FLOOR OFFSETS %d"},
    {31, TOKEN_REPEAT, 31, ALL, "OFFSET: %f %d %f %f FLAGS: %u %u"},
    {32, TOKEN_STATEMENT, REQ, ALL, "FLAGS %u %u"},
    {33, TOKEN_STATEMENT, OPT, ALL, "SLOPEDFLOOR %d %d %f"},
    {34, TOKEN_STATEMENT, OPT, ALL, "SLOPEDCEILING %d %d %f"},
    {35, TOKEN_STATEMENT, REQ, ALL, "LAYER %f"},
    {36, TOKEN_STATEMENT, REQ, ALL, "VERTICES %d"},
    {37, TOKEN_REPEAT, 37, ALL, "X: %f Z: %f"},
    {38, TOKEN_STATEMENT, REQ, ALL, "WALLS %d"},
    {39, TOKEN_REPEAT, 39, ALL,
     "WALL: %x V1: %d V2: %d MID: %d %f %f TOP: %d %f %f BOT: %d %f %f OVERLAY: %d %f %f ADJOIN: %d MIRROR: %d "
     "DADJOIN: %d DMIRROR: %d FLAGS: %u %u LIGHT: %d"},
    {-1, TOKEN_JUMP, 15, 0, nullptr},
    {40, TOKEN_END, 0, 0, nullptr},
};
// Taken from the table itself, so the jump and end rows count as well: 42.
const int32_t Level_lvtGrammarCount = int32_t(sizeof Level_lvtGrammar / sizeof Level_lvtGrammar[0]);

// Rule 3 repeats for the object lines, with 11 values on each.
const TokenDef Level_obtGrammar[] = {
    {0, TOKEN_STATEMENT, REQ, ALL, "OBT %d.%d"},
    {1, TOKEN_STATEMENT, REQ, ALL, "LEVELNAME %s"},
    {2, TOKEN_STATEMENT, REQ, ALL, "OBJECTS %d"},
    {3, TOKEN_REPEAT, 3, ALL,
     "NAME: %s ID: %x SECTOR: %x X: %f Y: %f Z: %f PCH: %f YAW: %f ROL: %f FLAGS: %u %u"},
    {4, TOKEN_END, 0, 0, nullptr},
};
const int32_t Level_obtGrammarCount = int32_t(sizeof Level_obtGrammar / sizeof Level_obtGrammar[0]);
