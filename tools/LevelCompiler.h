// The level compiler: turns a level description of ours (a text a modder
// writes by hand, in data/levels/) into the game's level files:
//   <level>.lvt  the level file, its token checksum equal to
//                LEVEL_FIXED_CHECKSUM through the unused value of one
//                "OFFSET:" line; <level>.lvb its tokenized form
//   <level>.obt  the object file; <level>.obb its tokenized form
//   <level>.itm  the level item file, and the item files the description names
//   the palette PCX (256 x 128: four colour maps built from the palette)
//   the procedurally drawn PCX textures
// and packs them into <level>.bmb.
//
// Description (one statement a line, words separated by blanks, '#' starts
// a comment; numbers are decimal, ids hexadecimal):
//   level NAME                         the level's name (at most 32 characters)
//   palette FILE.pcx                   the palette and colour-map picture
//   music NAME                         optional
//   parallax X Y
//   lightsource X Y Z I                optional
//   shade INDEX R G B PERCENT G|T|L    1 <= INDEX <= 15
//   texture FILE.pcx KIND WIDTH HEIGHT KIND: brick stone planks rock sand
//                                      water grating sky metal adobe beams
//                                      sign (a wall plate) emblem (a floor decal)
//   sector NAME                        a room; its lines follow until "end":
//     id HEX  light N  layer L  flags F F2  friction F  gravity F  elasticity F
//     floor HEIGHT TEXTURE [OFFX OFFZ ANGLE]   ceiling HEIGHT TEXTURE [...]
//     flooroverlay TEXTURE [OFFX OFFZ ANGLE]   ceilingoverlay TEXTURE [...]
//        a decal drawn once over the plane (its texture's width square)
//     walls TEXTURE  top TEXTURE  bottom TEXTURE   (defaults of its walls)
//     vadjoin SECTOR   nojoin   floorsound NAME
//     slope floor|ceiling WALL ANGLE   (hinged on its own wall WALL; 14-bit angle)
//     v X Z [mid=T] [top=T] [bot=T] [over=T] [overx=F] [overy=F] [flags=N] [light=N]
//       [solid] [portal]
//        a corner; the wall runs from it to the next corner (the last to the
//        first). Corners go clockwise seen from above (x east, z north).
//        overx / overy place the overlay (8 texels a unit): its left edge at
//        overx along the wall, its bottom edge overy units under the part's
//        bottom edge (negative: above it).
//   item FILE.itm [func NAME] [anim NAME]   an item file; lines until "end":
//     int KEY V | float KEY V | str KEY WORD
//   object NAME HEXID SECTOR X Y Z YAW [FLAGS FLAGS2]
//   sound NAME HEXID SECTOR X Y Z           a point sound
//   atx FILE.atx                       an animated texture (usable wherever a
//                                      texture is named); its program lines
//                                      follow until "end": texture FILE |
//                                      rate N | goto N | stop | start_sound P NAME
//   elevator SECTOR CLASS              the sector's elevator (an INF class or
//                                      preset: door, move_floor, slope_floor...);
//                                      INF keyword lines follow until "end"
//   trigger SECTOR [WALL KIND]         a sector trigger, or a line trigger on
//                                      the sector's wall WALL (KIND standard,
//                                      switch1, toggle or single); keyword
//                                      lines until "end"
// Elevators and triggers go to <level>.inf, each as one item; "#" starts a
// comment there too, so references name walls by index: SECTOR(2).
// Walls whose corners another sector has in reverse order become portals;
// a wall that half-shares an edge, a wall marked portal without a partner,
// and a sector marked solid on one side only are refused with the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleServices;

struct LevelDescWall {
    float x, z;                 // its first corner
    std::string mid, top, bot, over;
    float overOff[2] = {0, 0};  // overlay offsets X, Y (file units: 8 texels each)
    uint32_t flags = 0;
    int32_t light = 0;
    bool solid = false, portal = false;
    int line = 0;
    int32_t adjoin = -1, mirror = -1;   // found by the compiler
};

struct LevelDescSector {
    std::string name;
    uint32_t id = 0;
    int32_t light = 31;
    float layer = 0;
    uint32_t flags = 0, flags2 = 0;
    float friction = 1.0f, gravity = -60.0f, elasticity = 0.3f;
    float floorY = 0, ceilingY = 16;
    std::string floorTex, ceilingTex;
    float floorOff[3] = {0, 0, 0}, ceilingOff[3] = {0, 0, 0};
    std::string floorOverTex, ceilingOverTex;                         // empty: none
    float floorOverOff[3] = {0, 0, 0}, ceilingOverOff[3] = {0, 0, 0};  // x, z, angle
    std::string wallTex, topTex, botTex;
    std::string vadjoin, floorSound;
    bool nojoin = false;
    int32_t slopeWall[2] = {-1, -1};    // floor, ceiling
    float slopeAngle[2] = {0, 0};
    std::vector<LevelDescWall> walls;
    int line = 0;
};

struct LevelDescTexture {
    std::string file, kind;
    int32_t width = 64, height = 64;
    bool animated = false;               // an atx program
    std::vector<std::string> program;    // its instruction lines as written out
    int textures = 0;                    // TEXTURE lines among them
    int line = 0;
};

// One elevator or trigger block of the INF file.
struct LevelDescMech {
    bool elevator = false;
    std::string sector, kind;            // kind: the class or preset, or the trigger kind
    int32_t wall = -1;                   // a line trigger's wall
    std::vector<std::string> lines;      // keyword lines as written out
    int line = 0;
};

struct LevelDescItem {
    std::string file, func = "NULL", anim = "NULL";
    std::vector<std::string> fields;    // "INT KEY V" lines as written out
};

struct LevelDescObject {
    std::string name, sector;
    uint32_t id = 0;
    float x = 0, y = 0, z = 0, yaw = 0;
    uint32_t flags = 0, flags2 = 0xF0000000u;
    int line = 0;
};

struct LevelDesc {
    std::string name, palette = "", music;
    float parallax[2] = {1024, 256};
    bool hasLightSource = false;
    float lightSource[4] = {0, 0, 0, 0};
    std::vector<std::string> shades;    // SHADE: lines as written out
    std::vector<LevelDescTexture> textures;
    std::vector<LevelDescSector> sectors;
    std::vector<LevelDescItem> items;
    std::vector<LevelDescObject> objects;
    std::vector<LevelDescMech> mechanics;
};

// Reads a description; false with "line N: why" in *error.
bool LevelCompiler_Parse(const std::string& text, LevelDesc* desc, std::string* error);
// Finds the portals and checks every reference; false with the line at fault.
bool LevelCompiler_Resolve(LevelDesc* desc, std::string* error);
// The level file text with the given value in the compensation slot.
std::string LevelCompiler_WriteLvt(const LevelDesc& desc, uint32_t compensation);
std::string LevelCompiler_WriteObt(const LevelDesc& desc);
std::string LevelCompiler_WriteItem(const LevelDescItem& item);
std::string LevelCompiler_WriteInf(const LevelDesc& desc);
std::string LevelCompiler_WriteAtx(const LevelDescTexture& program);

// The whole compile: writes every output file into dir (which ends with a
// separator) and lists their names; the tokenized forms are made by the
// game's own tokenizer. False with a reason in *error. services 0: the tools'
// own table, with the tokenizer and the PCX writer started on it; otherwise
// the table the running tokenizer (with both level grammars) and PCX module
// were given.
bool LevelCompiler_Compile(const std::string& text, const std::string& dir, std::vector<std::string>* files,
                           std::string* error, ModuleServices* services = nullptr);

// The procedurally drawn art (LevelArt.cpp): the level palette (0 black,
// 1 to 15 effect colours, 16 to 255 fifteen ramps of sixteen shades), the
// 256 x 128 colour-map picture built from it (row 0 the brightest), and the
// pixels of a texture of one kind (rows top first).
struct Palette;
Palette LevelArt_BuildPalette(void);
std::vector<uint8_t> LevelArt_BuildColorMaps(const Palette& palette);
// Empty when the kind is unknown.
std::vector<uint8_t> LevelArt_DrawTexture(const std::string& kind, int32_t width, int32_t height);

// mklevel DESCRIPTION OUTDIR [ARCHIVE.bmb]: compiles a description, writes
// its files into OUTDIR and, when given, packs them into the archive.
int Mklevel_Main(int argc, char** argv);
