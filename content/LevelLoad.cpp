// The level file loader: header, texture table, sectors with their vertices
// and walls, the linking passes, and freeing a level.
//
// Every count read from the file is bounded before anything is allocated,
// and every index that becomes a pointer (vertex, adjoin, mirror, vertex
// adjoin) is checked against its array: a level that points outside an
// array is refused rather than read out of bounds.
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <vector>
#include <cstdio>
#include <cstring>

#include "content/ContentName.h"
#include "content/Level.h"
#include "content/LevelPrivate.h"
#include "content/Texture.h"
#include "core/Math.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Symbol.h"
#include "world/Wall.h"


// Turns a level file into one Level block, hands it to the resource system and takes it apart
// again when the resource is freed. A load request passes through Level_ResourceHandler to
// Level_Load, which runs the header, texture and sector readers over one token stream in the order
// of the grammar's rules. Sectors and walls name each other by number in the file, so some numbers
// are parked in the records until a later pass can turn them into pointers. A reader that returns
// false ends the load, and Level_Free then releases what the half-built level holds. The table
// declared here maps sector names to sectors and outlives a single load.
static SymbolTable* level_sectorSymbols;

// Null until Level_Load has first made the table. The value of a symbol is an address in the
// level's sectors array, so it holds only as long as that level is in memory.
SymbolTable* Level_GetSectorSymbols(void)
{
    return level_sectorSymbols;
}

namespace {

// Angle units per degree for a circle of 16384 units: 360 * 45.5112 is about 16384.
constexpr float DEGREES_TO_ANGLE = 45.5112f;

// Handed by reference through the readers, so that they share one token position and one level. It
// owns nothing. Level_Free builds one with a null state, which is enough there because freeSlope
// uses only phs.
struct Loader {
    ModuleServices* phs;
    TokenState* state;
    Level* level;
    const char* name;
};

// What stands where a line was expected, for the "Got <%s>" messages.
const char* got(TokenState* state)
{
    // One buffer serves all calls: the text holds until the next call, so a message has to be
    // printed before got is called again.
    static char text[32];
    // The token is only peeked at, so reporting an error does not move the reader on. A negative
    // id is taken as the end of the file.
    int32_t id = Tokenize_PeekToken(state);
    if (id < 0)
        snprintf(text, sizeof text, "end of file");
    else
        snprintf(text, sizeof text, "token %d", int(id));
    return text;
}

// The base name of a path with ".pcx", cut to fit a 33-character slot.
void paletteName(const char* path, char out[LEVEL_NAME_SIZE])
{
    char base[LEVEL_NAME_SIZE];
    // 28 characters, 4 for ".pcx" and the terminator make up the 33 bytes. Two names that agree in
    // their first 28 characters end up equal.
    Path_GetBaseName(path, base, sizeof base - 4);
    snprintf(out, LEVEL_NAME_SIZE, "%.28s.pcx", base);
}

// A light or percent of the file held within [low, high]; a value outside is
// reported with where it stands ("what") and replaced by the nearer bound.
int32_t holdInRange(const Loader& L, int32_t value, int32_t low, int32_t high, const char* what, int32_t index)
{
    // Both bounds belong to the range. With 0 and 10, the value 10 passes without a message, 12
    // becomes 10 and -3 becomes 0.
    if (value >= low && value <= high)
        return value;
    const int32_t held = value < low ? low : high;
    L.phs->errorPrint("%s %d: %d is outside %d..%d, held at %d\n", what, int(index), int(value), int(low),
                      int(high), int(held));
    return held;
}

// 90 degrees give 4096. A negative angle wraps within the 16 bits, and since 65536 is four whole
// circles of 16384 it still points the same way.
uint16_t toAngle(float degrees)
{
    return uint16_t(Math_FloatToInt(degrees * DEGREES_TO_ANGLE));
}

// Reads count palette (or colour-map) names into a new table. False on a
// failed allocation.
bool readNames(Loader& L, int32_t count, int32_t token, const char* expecting, char (**table)[LEVEL_NAME_SIZE],
               uint8_t* stored)
{
    *table = static_cast<char(*)[LEVEL_NAME_SIZE]>(L.phs->memAlloc(size_t(count) * LEVEL_NAME_SIZE));
    if (!*table)
        return false;
    memset(*table, 0, size_t(count) * LEVEL_NAME_SIZE);
    // Counts the names that were read, not the lines announced. With 4 announced and one
    // unreadable, the other three fill slots 0 to 2 and 3 is stored; the slot left over stays an
    // empty name.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        char value[256] = {};
        if (Tokenize_GetToken(L.state, token, value) < 1) {
            L.phs->errorPrint(expecting, got(L.state));
            continue;
        }
        paletteName(value, (*table)[n++]);
    }
    *stored = uint8_t(n);
    return true;
}

// Reads rules 0 to 11. A wrong version, or a missing level name, palette count, parallax or shade
// count, ends the load. Missing colour maps, music or light source are reported and leave the
// zeroes set by Level_Load. On false, the tables made so far stay in the level for Level_Free to
// release.
bool parseHeader(Loader& L)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    int32_t major = 0, minor = 0;
    // The result of Tokenize_GetToken is compared with the number of values in the rule, here 2
    // for the major and minor number. The other readers test their lines the same way.
    if (Tokenize_GetToken(L.state, 0, &major, &minor) != 2) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'LVT (major#).(minor#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    if (major != 1 || minor != 1) {
        phs->errorPrint("level_ParseLVTHeader: Invalid version# <%d,%d> supported version is: <%d.%d>\n", major,
                        minor, 1, 1);
        return false;
    }
    char text[256] = {};
    if (Tokenize_GetToken(L.state, 1, text) != 1) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'LEVELNAME (name)'\nGot <%s>\n", got(L.state));
        return false;
    }
    snprintf(level->name, sizeof level->name, "%.32s", text);
    // The numbers are read straight into the level, so a line that is missing or gives only one of
    // them has to set both back to 0. This does not fail the load.
    if (Tokenize_PeekToken(L.state) != 2 || Tokenize_GetToken(L.state, 2, &level->versionMajor,
                                                              &level->versionMinor) != 2)
        level->versionMajor = level->versionMinor = 0;

    int32_t count = 0;
    if (Tokenize_GetToken(L.state, 3, &count) != 1) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'PALETTES #'\nGot <%s>\n", got(L.state));
        return false;
    }
    // The count is bounded before readNames uses it as an allocation size and stores the number of
    // names in a single byte.
    if (count < 1) {
        phs->errorPrint("level_ParseLVTHeader:\tLevel requires at least 1 palette\n");
        return false;
    }
    if (count > LEVEL_MAX_PALETTES) {
        phs->errorPrint("level_ParseLVTHeader: %d palettes, at most %d\n", count, int(LEVEL_MAX_PALETTES));
        return false;
    }
    if (!readNames(L, count, 4, "level_ParseLVTHeader: Expecting 'PALETTE: name'\nGot <%s>\n", &level->paletteNames,
                   &level->paletteCount)) {
        phs->errorPrint("Level_Load: Palette memory allocation failure\n");
        return false;
    }
    // Without a CMAPS line the load goes on with no colour maps, but a count outside the range is
    // refused. With a count of 0 cmapNames stays null, which Level_Free allows for.
    if (Tokenize_GetToken(L.state, 5, &count) != 1) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'CMAPS #'\nGot <%s>\n", got(L.state));
    } else if (count > LEVEL_MAX_PALETTES || count < 0) {
        phs->errorPrint("level_ParseLVTHeader: %d colour maps, at most %d\n", count, int(LEVEL_MAX_PALETTES));
        return false;
    } else if (count > 0 &&
               !readNames(L, count, 6, "level_ParseLVTHeader: Expecting 'CMAP: name'\nGot <%s>\n", &level->cmapNames,
                          &level->cmapCount)) {
        phs->errorPrint("Level_Load: CMap memory allocation failure\n");
        return false;
    }
    if (Tokenize_GetToken(L.state, 7, text) == 1)
        snprintf(level->music, sizeof level->music, "%.32s", text);
    else
        phs->statusPrint("level_ParseLVTHeader: No music file specified\n");
    if (Tokenize_GetToken(L.state, 8, &level->parallaxX, &level->parallaxY) != 2) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'PARALLAX (xVal) (yVal)'\nGot <%s>\n", got(L.state));
        return false;
    }
    // Read into a local first, so that a line with fewer than four values leaves
    // level->lightSource as it was.
    float light[4];
    if (Tokenize_GetToken(L.state, 9, &light[0], &light[1], &light[2], &light[3]) == 4)
        memcpy(level->lightSource, light, sizeof light);
    else
        phs->errorPrint("level_ParseLVTHeader: Expecting 'LIGHT SOURCE (x) (y) (z) (i)'\nGot <%s>\n", got(L.state));
    if (Tokenize_GetToken(L.state, 10, &count) != 1) {
        phs->errorPrint("level_ParseLVTHeader: Expecting 'SHADES (count)'\nGot <%s>\n", got(L.state));
        return false;
    }
    if (count < 0 || count > LEVEL_MAX_SHADES) {
        phs->errorPrint("level_ParseLVTHeader: %d shades, at most %d\n", count, int(LEVEL_MAX_SHADES));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0, r = 0, g = 0, b = 0, percent = 0;
        char type[2] = {};
        // A line that falls short ends the shade list, and the header with it, as a success:
        // shades already read are kept and the others stay zero.
        if (Tokenize_GetToken(L.state, 11, &index, &r, &g, &b, &percent, type) < 6) {
            phs->errorPrint("level_ParseLVTHeader: Expecting 'SHADE: (index) (r) (g) (b) (%%) (Type)'\nGot <%s>\n",
                            got(L.state));
            return true;
        }
        // A bad index costs only its own line. Slots are chosen by index and not by line order, so
        // a repeated index overwrites the earlier shade.
        if (index < 1 || index > 15) {
            phs->errorPrint("level_ParseLVTHeader: shade index %d out of range\n", index);
            continue;
        }
        LevelShade& shade = level->shades[index];
        // Red goes into the low byte: r 255, g 128, b 0 give 0x0080FF. The masks keep each part
        // within its own byte, so 256 becomes 0 and does not spill into the next colour.
        shade.colour = uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
        shade.percent = holdInRange(L, percent, 0, LEVEL_SHADE_PERCENT_MAX, "level_ParseLVTHeader: percent of shade",
                                    index);
        // Upper and lower case are equal here. The cast is needed because toupper is undefined for
        // negative char values. An unknown letter is reported and leaves the type the slot already
        // had.
        switch (toupper(static_cast<unsigned char>(type[0]))) {
        case 'G': shade.type = 1; break;
        case 'T': shade.type = 2; break;
        case 'L': shade.type = 3; break;
        default: phs->errorPrint("level_ParseLVTHeader:  invalid shade type for cIndex %i\n", index); break;
        }
    }
    return true;
}

// Fills the table that sectors and walls index, so it has to run before loadSectors. A texture
// that does not load is replaced by default.pcx and, failing that, by sysdef.pcx. Only when
// sysdef.pcx is missing too does the load fail, and then only after the rest of the list has been
// tried.
bool loadTextures(Loader& L)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    int32_t count = 0;
    if (Tokenize_GetToken(L.state, 12, &count) != 1) {
        phs->errorPrint("level_LoadTextures: Expecting 'TEXTURES (#)'\n");
        phs->errorPrint("got <%s>\n", got(L.state));
        return false;
    }
    if (count < 0 || count > LEVEL_MAX_TEXTURES) {
        phs->errorPrint("level_LoadTextures: %d textures, at most %d\n", count, int(LEVEL_MAX_TEXTURES));
        return false;
    }
    if (Level_hooks.loadProgress)
        Level_hooks.loadProgress(30);
    Level_ShowLoadScreen(LEVEL_TEXT_LOADING_TEXTURES, count, 0);
    // Room for at least one entry is asked for, so a level with 0 textures does not request 0
    // bytes and a null result can be read as a failure.
    level->textures = static_cast<LevelTexture*>(phs->memAlloc(sizeof(LevelTexture) * size_t(count > 0 ? count : 1)));
    if (!level->textures) {
        phs->errorPrint("level_LoadTextures: Memory allocation failure\n");
        return false;
    }
    memset(level->textures, 0, sizeof(LevelTexture) * size_t(count > 0 ? count : 1));
    // Set before the loop so that Level_Free can walk the table wherever loading stops; an entry
    // not yet loaded has handle 0 and is passed over.
    level->textureCount = count;
    bool systemDefaultMissing = false;
    for (int32_t i = 0; i < count; ++i) {
        if (i % 4 == 0)
            Level_ShowLoadScreen(0, count, i);
        char name[256] = {};
        // A line that cannot be read ends the list without failing the load. The entries from this
        // one on keep handle 0.
        if (Tokenize_GetToken(L.state, 13, name) != 1) {
            phs->errorPrint("level_LoadTextures: Expecting 'TEXTURE: (txtName)'\n");
            phs->errorPrint("got <%s>\n", got(L.state));
            break;
        }
        LevelTexture& t = level->textures[i];
        // Only the text after the last dot counts, all in capitals or all in small letters:
        // "fire.atx" is animated, "fire.Atx" is loaded as a still texture.
        const char* dot = strrchr(name, '.');
        const bool animated = dot && (!strcmp(dot + 1, "ATX") || !strcmp(dot + 1, "atx"));
        // A name that is not a plain file name never reaches the file layer.
        const bool plain = Content_IsPlainName(name);
        t.kind = animated ? LEVELTEX_ANIMATED : LEVELTEX_STILL;
        t.handle = plain ? Res_Alloc(animated ? ResType("ATXF") : ResType("TXTM"), name) : 0;
        if (!t.handle) {
            phs->errorPrint("level_LoadTextures: Unable to load texture <%s> using default: <%s>\n", name,
                            "DEFAULT.PCX");
            // The replacement is a still picture even when the wanted texture was animated. The
            // kind has to change with the handle, because applyTexture goes by the kind when it
            // decides where the handle goes.
            t.kind = LEVELTEX_STILL;
            t.handle = Res_Alloc(ResType("TXTM"), "default.pcx");
        }
        if (!t.handle) {
            phs->errorPrint("level_LoadTextures: Unable to open texture: <%s> using system default\n", name);
            t.handle = Res_Alloc(ResType("TXTM"), "sysdef.pcx");
            if (!t.handle)
                systemDefaultMissing = true;
        }
    }
    Level_ShowLoadScreen(0, count, count);
    return !systemDefaultMissing;
}

// Applies a texture index to a sector or wall slot. Returns the entry, or 0
// for an index outside the table (reported unless it is a negative overlay).
const LevelTexture* applyTexture(Loader& L, int32_t index, bool overlay, WorldTexture* slot, Sector* sector,
                                 Wall* wall, int32_t slotNumber)
{
    Level* level = L.level;
    if (index < 0 && overlay)
        return nullptr;
    if (index < 0 || index >= level->textureCount) {
        L.phs->errorPrint("Texture # %d is not a valid index into the level texture table\n", index);
        return nullptr;
    }
    LevelTexture& t = level->textures[index];
    // Counts placements and not surfaces: a wall with the same texture at its top and its middle
    // adds 2.
    ++t.useCount;
    // The handle of an animated texture is not written to the slot here. It goes to the hook with
    // the slot number, and without a hook the slot keeps what it had. The entry is returned all
    // the same, so the caller can still store the placement.
    if (t.kind == LEVELTEX_ANIMATED) {
        if (sector && Level_hooks.atxAttachToSector)
            Level_hooks.atxAttachToSector(t.handle, sector, slotNumber, 12);
        if (wall && Level_hooks.atxAttachToWall)
            Level_hooks.atxAttachToWall(t.handle, wall, slotNumber, 12);
    } else {
        *slot = t.handle;
    }
    return &t;
}

// Checks the whole line before it touches the record, so a refused wall stays zeroed. It needs the
// sector's vertices read and level->sectorCount set. Pointers to adjoining sectors can be made at
// once, because the sectors array already has its full size; mirror walls have to wait for
// secondPass, since the neighbour's walls may not be read yet.
bool readWall(Loader& L, Sector* sector, int32_t w)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    uint32_t id = 0, flags1 = 0, flags2 = 0;
    int32_t v1, v2, mid, top, bot, over, adjoin, mirror, dadjoin, dmirror, light;
    float midX, midY, topX, topY, botX, botY, overX, overY;
    int n = Tokenize_GetToken(L.state, 39, &id, &v1, &v2, &mid, &midX, &midY, &top, &topX, &topY, &bot, &botX, &botY,
                              &over, &overX, &overY, &adjoin, &mirror, &dadjoin, &dmirror, &flags1, &flags2, &light);
    // 22 values: 3 for the number and the vertices, 4 times 3 for the textures, 4 links, 2 flag
    // words and the light. Most of the locals start without a value, so none of them may be used
    // before this test has passed.
    if (n != 22) {
        phs->errorPrint("level_LoadSectors: Expecting 'WALL: (#) V1: (#) V2: (#) MID: (#) (#) (#) TOP: (#) (#) (#)");
        phs->errorPrint("BOT: (#) (#) (#) OVERLAY: (#) (#) (#) ADJOIN: (#) MIRROR: (#) DADJOIN: (#) DMIRROR: (#) "
                        "FLAGS: (#) (#) LIGHT: (#)'\n");
        phs->errorPrint("got <%s>\n", got(L.state));
        return false;
    }
    if (v1 < 0 || v1 >= sector->vertexCount || v2 < 0 || v2 >= sector->vertexCount) {
        phs->errorPrint("level_LoadSectors: wall %d of sector %d names vertex %d or %d of %d\n", w, sector->index, v1,
                        v2, sector->vertexCount);
        return false;
    }
    // -1 stands for no neighbour and is let through. With 10 sectors, -1 to 9 pass and 10 is
    // refused.
    if (adjoin < -1 || adjoin >= level->sectorCount || dadjoin < -1 || dadjoin >= level->sectorCount) {
        phs->errorPrint("level_LoadSectors: wall %d of sector %d adjoins sector %d or %d of %d\n", w, sector->index,
                        adjoin, dadjoin, level->sectorCount);
        return false;
    }
    Wall* wall = &sector->walls[w];
    Wall_Init(wall);
    wall->wallNumber = id;
    wall->wallIndex = w;
    // The mirror numbers are only parked here. secondPass checks them against the neighbour's wall
    // count and replaces them with pMirror and pDMirror.
    wall->mirrorIndex = uint32_t(mirror);
    wall->dmirrorIndex = uint32_t(dmirror);
    wall->pSectorOwner = sector;
    wall->flags1 = flags1;
    wall->flags2 = 0;
    // Vertices lie as x, z pairs in one float array, so vertex 3 has its x at float 6 and its z at
    // float 7. The view vertices use the same layout.
    wall->pV1 = &sector->vertices[2 * v1];
    wall->pV2 = &sector->vertices[2 * v2];
    wall->baseX = wall->pV1[0];
    wall->baseZ = wall->pV1[1];
    wall->pViewV1 = &sector->viewVertices[2 * v1];
    wall->pViewV2 = &sector->viewVertices[2 * v2];
    wall->pAdjoin = nullptr;
    wall->pMirror = nullptr;
    // An adjoin without a mirror is reported and left unlinked. A wall with pAdjoin set therefore
    // has a mirror number other than -1 for secondPass to look up. The second adjoin below follows
    // the same rule.
    if (adjoin != -1) {
        if (mirror == -1)
            phs->errorPrint("level_LoadSectors: ADJOINING Wall missing mirror!\n");
        else
            wall->pAdjoin = &level->sectors[adjoin];
    }
    wall->pDAdjoin = nullptr;
    wall->pDMirror = nullptr;
    if (dadjoin != -1) {
        if (dmirror == -1)
            phs->errorPrint("level_LoadSectors: DADJOINING Wall missing dmirror!\n");
        else
            wall->pDAdjoin = &level->sectors[dadjoin];
    }
    wall->light = holdInRange(L, light, -LEVEL_LIGHT_MAX, LEVEL_LIGHT_MAX, "level_LoadSectors: LIGHT of wall", int32_t(id));

    // A middle index outside the table falls back to texture 0, provided that one is a still
    // picture. Top, bottom and overlay have no such fallback, and they take their offsets only
    // when their texture was applied, while the middle offsets are always stored.
    if (!applyTexture(L, mid, false, &wall->textures[WALL_TEX_MIDDLE], nullptr, wall, 1) && level->textureCount > 0 &&
        level->textures[0].kind == LEVELTEX_STILL)
        wall->textures[WALL_TEX_MIDDLE] = level->textures[0].handle;
    // Offsets are stored at 8 times their value in the file: 2.5 becomes 20.
    wall->texU[WALL_TEX_MIDDLE] = midX * 8.0f;
    wall->texV[WALL_TEX_MIDDLE] = midY * 8.0f;
    if (applyTexture(L, top, false, &wall->textures[WALL_TEX_TOP], nullptr, wall, 0)) {
        wall->texU[WALL_TEX_TOP] = topX * 8.0f;
        wall->texV[WALL_TEX_TOP] = topY * 8.0f;
    }
    if (applyTexture(L, bot, false, &wall->textures[WALL_TEX_BOTTOM], nullptr, wall, 2)) {
        wall->texU[WALL_TEX_BOTTOM] = botX * 8.0f;
        wall->texV[WALL_TEX_BOTTOM] = botY * 8.0f;
    }
    if (over >= 0 && applyTexture(L, over, true, &wall->textures[WALL_TEX_OVERLAY], nullptr, wall, 3)) {
        wall->texU[WALL_TEX_OVERLAY] = overX * 8.0f;
        wall->texV[WALL_TEX_OVERLAY] = overY * 8.0f;
    }
    // From the first vertex to the second: a wall from (0, 0) to (3, 4) has dx 3 and dz 4, length
    // 5 and direction 0.6, 0.8.
    const float dx = wall->pV2[0] - wall->pV1[0], dz = wall->pV2[1] - wall->pV1[1];
    wall->angle = uint16_t(Math_ArcTan2(dx, dz));
    wall->length = Math_Distance2D(dx, dz);
    // The unit direction, as the wall module keeps it when walls move: the
    // collision and sliding of bodies measure distances along it.
    if (wall->length > 0) {
        wall->dirX = dx / wall->length;
        wall->dirZ = dz / wall->length;
    } else {
        // Both vertices at the same place give length 0. The direction is then set to zero, as
        // dividing by the length would give no usable number.
        wall->dirX = wall->dirZ = 0;
    }
    return true;
}

// Reads a bounded count token; false (reported) when missing or out of range.
bool readCount(Loader& L, int32_t token, int32_t limit, const char* expecting, int32_t* count)
{
    if (Tokenize_GetToken(L.state, token, count) != 1) {
        L.phs->errorPrint(expecting, got(L.state));
        return false;
    }
    // 0 and the limit itself both pass, so callers have to cope with an empty list. The test comes
    // before a caller sizes an allocation with the count.
    if (*count < 0 || *count > limit) {
        L.phs->errorPrint("level_LoadSectors: count %d out of range (0 to %d)\n", *count, limit);
        return false;
    }
    return true;
}

// Makes the slope for one plane and reads its line. The slope is stored in the sector through out
// before the line is read, so when the line is bad Level_Free still finds it there and frees it.
bool readSlope(Loader& L, Sector* sector, int32_t token, const char* expecting, Slope** out)
{
    int32_t hingeSector = 0, hingeWall = 0;
    float angle = 0;
    Slope* slope = Level_hooks.slopeCreate ? Level_hooks.slopeCreate()
                                           : static_cast<Slope*>(L.phs->memAlloc(sizeof(Slope)));
    if (!slope)
        return false;
    if (!Level_hooks.slopeCreate)
        memset(slope, 0, sizeof(Slope));
    slope->sector = sector;
    *out = slope;
    if (Tokenize_GetToken(L.state, token, &hingeSector, &hingeWall, &angle) != 3) {
        L.phs->errorPrint(expecting, got(L.state));
        return false;
    }
    // The packed pair waits in the hinge word until every sector is read.
    slope->hingeWall =
        reinterpret_cast<Wall*>(uintptr_t(uint32_t(hingeSector) << 16 | (uint32_t(hingeWall) & 0xFFFF)));
    slope->angle = uint16_t(Math_FloatToInt(angle));
    return true;
}

// Has to match the way readSlope made the slope: slopeCreate goes with slopeFree and memAlloc with
// memFree, so the two hooks must be set or unset together from load to free. After a failed load
// or a bad hinge the slope still has the packed pair in hingeWall and not a pointer, so slopeFree
// must not follow it.
void freeSlope(Loader& L, Slope* slope)
{
    if (!slope)
        return;
    if (Level_hooks.slopeFree)
        Level_hooks.slopeFree(slope);
    else
        L.phs->memFree(slope);
}

// The SECTOR number, the optional NAME (a symbol for the sector) and the
// AMBIENT light of sector i.
bool readSectorHead(Loader& L, Sector* sector, int32_t i)
{
    ModuleServices* phs = L.phs;
    uint32_t id = 0;
    if (Tokenize_GetToken(L.state, 15, &id) != 1) {
        phs->errorPrint("level_LoadSectors: Expecting 'SECTOR (#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    // id is the number written in the file, index the position in the array. ADJOIN, VADJOIN and
    // slope hinges refer to the position, not to the id.
    sector->id = int32_t(id);
    sector->index = i;
    char text[256] = {};
    // Peeking first leaves the next line alone when there is no NAME. As the rule allows NAME
    // without text, text[0] is tested too, so that no symbol with an empty name is made.
    if (Tokenize_PeekToken(L.state) == 16 && Tokenize_GetToken(L.state, 16, text) >= 1 && text[0] &&
        level_sectorSymbols) {
        Symbol* symbol = Symbol_AddSymbol(level_sectorSymbols, text);
        if (symbol)
            symbol->value = intptr_t(sector);
    } else if (Tokenize_PeekToken(L.state) == 16) {
        Tokenize_GetToken(L.state, 16, text);
    }
    if (Tokenize_GetToken(L.state, 17, &sector->light) != 1) {
        phs->errorPrint("level_LoadSectors: Expecting 'AMBIENT (#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    sector->light = holdInRange(L, sector->light, 0, LEVEL_LIGHT_MAX, "level_LoadSectors: AMBIENT of sector",
                                sector->id);
    Sector_QueueReplication(sector);
    return true;
}

// The optional lines: palette, colour map, friction, gravity, elasticity,
// velocity, the stacked sector (VADJOIN) and the floor sound.
bool readSectorProperties(Loader& L, Sector* sector)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    char text[256] = {};
    int32_t value = 0;
    // The optional lines are asked for in rule order, 18 to 25. This relies on an absent line
    // giving no value and leaving the waiting token for the next call. The value on the right
    // stands in for a line that is absent.
    sector->palette = Tokenize_GetToken(L.state, 18, &value) == 1 ? uint8_t(value) : 0;
    sector->colorMap = Tokenize_GetToken(L.state, 19, &value) == 1 ? uint8_t(value) : 0;
    if (Tokenize_GetToken(L.state, 20, &sector->friction) != 1)
        sector->friction = 1.0f;
    if (Tokenize_GetToken(L.state, 21, &sector->gravity) != 1)
        sector->gravity = -60.0f;
    if (Tokenize_GetToken(L.state, 22, &sector->elasticity) != 1)
        sector->elasticity = 0.3f;
    float v[3] = {};
    sector->baseVelocity = sector->velocity = nullptr;
    // A velocity of 0 0 0 is treated like a missing line: nothing is allocated and both pointers
    // stay null. Otherwise two separate blocks are filled with the same three values.
    if (Tokenize_GetToken(L.state, 23, &v[0], &v[1], &v[2]) == 3 && (v[0] != 0 || v[1] != 0 || v[2] != 0)) {
        sector->baseVelocity = static_cast<float*>(phs->memAlloc(3 * sizeof(float)));
        sector->velocity = static_cast<float*>(phs->memAlloc(3 * sizeof(float)));
        if (!sector->baseVelocity || !sector->velocity) {
            phs->errorPrint("Level_Load: Sector Vel memory allocation failure\n");
            return false;
        }
        memcpy(sector->baseVelocity, v, sizeof v);
        memcpy(sector->velocity, v, sizeof v);
    }
    sector->vadjoin = nullptr;
    // -1 means no stacked sector. A sector further down the file may be named, since only its
    // address is taken here and not its contents.
    if (Tokenize_GetToken(L.state, 24, &value) == 1 && value != -1) {
        if (value < 0 || value >= level->sectorCount) {
            phs->errorPrint("level_LoadSectors: VADJOIN %d of sector %d out of range\n", value, sector->index);
            return false;
        }
        sector->vadjoin = &level->sectors[value];
    }
    // The word NULL stands for no sound. The name is checked with ".wav" already added, and a
    // refused name is only reported: the sector loads without the sound.
    if (Tokenize_GetToken(L.state, 25, text) == 1 && strcmp(text, "NULL") != 0) {
        char file[LEVEL_NAME_SIZE + 8];
        snprintf(file, sizeof file, "%.32s.wav", text);
        if (!Content_IsPlainName(file))
            phs->errorPrint("level_LoadSectors: floor sound <%s> is not a plain name\n", text);
        else if (Level_hooks.registerDigi)
            sector->floorSound = reinterpret_cast<WorldSound>(Level_hooks.registerDigi(file, 1));
    }
    return true;
}

// The floor and the ceiling (height, texture and its placement), their
// overlays and the floor offsets (read and passed over).
bool readSectorPlanes(Loader& L, Sector* sector)
{
    ModuleServices* phs = L.phs;
    int32_t tex = 0;
    float y = 0, ox = 0, oz = 0, angle = 0;
    // The same locals are used again for the ceiling and the overlays, so the values of one line
    // have to be stored before the next is read.
    if (Tokenize_GetToken(L.state, 26, &y, &tex, &ox, &oz, &angle) != 5) {
        phs->errorPrint("level_LoadSectors: Expecting 'FLOOR Y (f#) (i#) (f#) (f#) (f#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    sector->floorHeight = y;
    sector->texU[SECTOR_TEX_FLOOR] = ox;
    sector->texV[SECTOR_TEX_FLOOR] = oz;
    sector->texAngle[SECTOR_TEX_FLOOR] = toAngle(angle);
    // The result is not needed: a bad index is reported inside applyTexture and leaves the slot
    // alone, while the height and the placement stand.
    applyTexture(L, tex, false, &sector->textures[SECTOR_TEX_FLOOR], sector, nullptr, 0);
    if (Tokenize_GetToken(L.state, 27, &y, &tex, &ox, &oz, &angle) != 5) {
        phs->errorPrint("level_LoadSectors: Expecting 'CEILING Y (f#) (i#) (f#) (f#) (f#)'\nGot <%s>\n",
                        got(L.state));
        return false;
    }
    sector->ceilingHeight = y;
    sector->texU[SECTOR_TEX_CEILING] = ox;
    sector->texV[SECTOR_TEX_CEILING] = oz;
    sector->texAngle[SECTOR_TEX_CEILING] = toAngle(angle);
    applyTexture(L, tex, false, &sector->textures[SECTOR_TEX_CEILING], sector, nullptr, 1);
    const int32_t overlayToken[2] = {28, 29};
    const char* overlayExpect[2] = {"level_LoadSectors: Expecting 'F_OVERLAY (i#) (f#) (f#) (f#)'\nGot <%s>\n",
                                    "level_LoadSectors: Expecting 'C_OVERLAY (i#) (f#) (f#) (f#)'\nGot <%s>\n"};
    for (int k = 0; k < 2; ++k) {
        if (Tokenize_GetToken(L.state, overlayToken[k], &tex, &ox, &oz, &angle) != 4) {
            phs->errorPrint(overlayExpect[k], got(L.state));
            return false;
        }
        // k is 0 for the floor and 1 for the ceiling, so the slot of the ceiling overlay has to
        // follow directly after that of the floor overlay.
        const int slot = SECTOR_TEX_FLOOR_OVERLAY + k;
        const LevelTexture* t = applyTexture(L, tex, true, &sector->textures[slot], sector, nullptr, slot);
        // Placement is kept for still overlays only. No overlay (a negative index), a bad index or
        // an animated overlay leaves these fields as they were.
        if (t && t->kind == LEVELTEX_STILL) {
            sector->texU[slot] = ox;
            sector->texV[slot] = oz;
            sector->texAngle[slot] = toAngle(angle);
        }
    }
    int32_t count = 0;
    if (!readCount(L, 30, LEVEL_MAX_OFFSETS, "level_LoadSectors: Expecting 'FLOOR OFFSETS (#)'\ngot <%s>\n", &count))
        return false;
    // The values go nowhere, but the lines have to be taken from the stream, because the next
    // token asked for is FLAGS.
    for (int32_t k = 0; k < count; ++k) {
        float f[3];
        int32_t d;
        uint32_t u[2];
        if (Tokenize_GetToken(L.state, 31, &f[0], &d, &f[1], &f[2], &u[0], &u[1]) != 6) {
            phs->errorPrint("level_LoadSectors: Expecting 'OFFSET: (f#) (i#) (f#) (f#) FLAGS: (i#) (i#)'\nGot <%s>\n",
                            got(L.state));
            return false;
        }
    }
    return true;
}

// The FLAGS, the slopes the flags ask for and the LAYER, which widens the
// level's range of layers.
bool readSectorFlagsAndLayer(Loader& L, Sector* sector)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    if (Tokenize_GetToken(L.state, 32, &sector->flags1, &sector->flags2) != 2) {
        phs->errorPrint("level_LoadSectors: Expecting 'FLAGS (#) (#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    // The flags decide whether a slope line is asked for at all, so they have to be read first. A
    // set bit without its line fails the load.
    if ((sector->flags1 & SECTOR_F1_FLOOR_SLOPE) &&
        !readSlope(L, sector, 33, "level_LoadSectors: Expecting 'SLOPEDFLOOR (#) (#) (#)'\nGot <%s>\n",
                   &sector->floorSlope))
        return false;
    if ((sector->flags1 & SECTOR_F1_CEILING_SLOPE) &&
        !readSlope(L, sector, 34, "level_LoadSectors: Expecting 'SLOPEDCEILING (#) (#) (#)'\nGot <%s>\n",
                   &sector->ceilingSlope))
        return false;
    if (Tokenize_GetToken(L.state, 35, &sector->layer) != 1) {
        phs->errorPrint("level_LoadSectors: Expecting 'LAYER (#)'\nGot <%s>\n", got(L.state));
        return false;
    }
    // Level_Load starts maxLayer at -100 and minLayer at 100, so the first sector sets both as
    // long as its layer lies between them. Layers 0, 2 and -1 leave the range -1 to 2.
    const int32_t layer = Math_FloatToInt(sector->layer);
    if (layer > level->maxLayer)
        level->maxLayer = layer;
    if (layer < level->minLayer)
        level->minLayer = layer;
    return true;
}

// The VERTICES list and the sector's bounding box.
bool readSectorVertices(Loader& L, Sector* sector)
{
    ModuleServices* phs = L.phs;
    int32_t count = 0;
    if (!readCount(L, 36, LEVEL_MAX_VERTICES, "level_LoadSectors: Expecting 'VERTICES (#)'\nGot <%s>\n", &count))
        return false;
    // Two floats for each vertex, with room for at least one vertex so that an empty list still
    // gives a block to point at.
    const size_t vertexBytes = size_t(count > 0 ? count : 1) * 2 * sizeof(float);
    sector->vertices = static_cast<float*>(phs->memAlloc(vertexBytes));
    sector->viewVertices = static_cast<float*>(phs->memAlloc(vertexBytes));
    if (!sector->vertices || !sector->viewVertices) {
        phs->errorPrint("Level_Load: Sector vertex memory allocation failure\n");
        return false;
    }
    memset(sector->vertices, 0, vertexBytes);
    memset(sector->viewVertices, 0, vertexBytes);
    // readWall checks vertex numbers against this count, so it has to be set before the walls are
    // read. A sector with 0 vertices cannot have a wall, since any vertex number is then refused.
    sector->vertexCount = count;
    for (int32_t k = 0; k < count; ++k) {
        float x = 0, z = 0;
        if (Tokenize_GetToken(L.state, 37, &x, &z) != 2) {
            phs->errorPrint("level_LoadSectors: Expecting 'X: (#) Z: (#)'\nGot <%s>\n", got(L.state));
            return false;
        }
        sector->vertices[2 * k] = x;
        sector->vertices[2 * k + 1] = z;
        // The first vertex starts the box. Starting from zero would pull the origin in: x values 5
        // and 9 would give 0 to 9 in place of 5 to 9.
        if (k == 0) {
            sector->minX = sector->maxX = x;
            sector->minZ = sector->maxZ = z;
        } else {
            sector->minX = std::fmin(sector->minX, x);
            sector->maxX = std::fmax(sector->maxX, x);
            sector->minZ = std::fmin(sector->minZ, z);
            sector->maxZ = std::fmax(sector->maxZ, z);
        }
    }
    return true;
}

// The WALLS list; wallCount counts the walls read, also when one fails.
bool readSectorWalls(Loader& L, Sector* sector)
{
    ModuleServices* phs = L.phs;
    int32_t count = 0;
    if (!readCount(L, 38, LEVEL_MAX_WALLS, "level_LoadSectors: Expecting 'WALLS (#)'\nGot <%s>\n", &count))
        return false;
    const size_t wallBytes = sizeof(Wall) * size_t(count > 0 ? count : 1);
    sector->walls = static_cast<Wall*>(phs->memAlloc(wallBytes));
    if (!sector->walls) {
        phs->errorPrint("Level_Load: Wall memory allocation failure\n");
        return false;
    }
    memset(sector->walls, 0, wallBytes);
    // wallCount moves along with the loop: when wall 3 fails it is 3 and covers walls 0 to 2,
    // which readWall has finished. Code that walks the walls of a half-read sector so meets no
    // unfinished record.
    for (int32_t w = 0; w < count; ++w) {
        if (!readWall(L, sector, w)) {
            sector->wallCount = w;
            return false;
        }
        sector->wallCount = w + 1;
    }
    return true;
}

// Runs the parts in the order of the rules and stops at the first that fails. The vertices have to
// come before the walls, because readWall checks against them and points into them.
bool readSector(Loader& L, int32_t i)
{
    Sector* sector = &L.level->sectors[i];
    if (!readSectorHead(L, sector, i) || !readSectorProperties(L, sector) || !readSectorPlanes(L, sector) ||
        !readSectorFlagsAndLayer(L, sector) || !readSectorVertices(L, sector) || !readSectorWalls(L, sector))
        return false;
    // The hook gets the sector with its walls read but not yet linked: pMirror is still null, and
    // later sectors may not have been read.
    if ((sector->flags1 & 0x100) && Level_hooks.createSwingDoor)
        Level_hooks.createSwingDoor(sector);
    // The flags2 bit is set whether or not there is a hook to count the sector.
    if (sector->flags1 & 0x2000000) {
        if (Level_hooks.countSecret)
            Level_hooks.countSecret();
        sector->flags2 |= 0x10000000;
    }
    return true;
}

// Finishes a slope whose hinge word holds the packed (sector, wall) pair.
void finishSlope(Loader& L, Sector* sector, bool ceiling)
{
    Level* level = L.level;
    // A reference to the sector's own pointer, so setting slope to null below also clears it in
    // the sector.
    Slope*& slope = ceiling ? sector->ceilingSlope : sector->floorSlope;
    if (!slope)
        return;
    // Undoes the packing of readSlope: sector 5 and wall 3 were stored as 0x00050003 and come
    // apart again as 5 and 3. This may be done only once for a slope, because afterwards hingeWall
    // is a real pointer and would be split up as if it were two numbers.
    const uint32_t packed = uint32_t(reinterpret_cast<uintptr_t>(slope->hingeWall));
    const int32_t hingeSector = int32_t(packed >> 16), hingeWall = int32_t(packed & 0xFFFF);
    const char* kind = ceiling ? "ceiling" : "floor";
    bool ok = false;
    // The sector number has to be checked first, as the wall test reads the wall count of that
    // sector.
    if (hingeSector >= level->sectorCount) {
        L.phs->errorPrint("Level:  %s hinge sector number %d invalid\n", kind, hingeSector);
    } else if (hingeWall >= level->sectors[hingeSector].wallCount) {
        L.phs->errorPrint("Level:  %s hinge wall number %d invalid for sector number %d\n", kind, hingeWall,
                          hingeSector);
    } else {
        ok = true;
    }
    // A bad hinge costs the slope and not the level. The flag bit and the pointer are cleared
    // together, so that the flag does not announce a slope that is gone.
    if (!ok) {
        L.phs->errorPrint("Level:  freeing sloped %s\n", kind);
        sector->flags1 &= ceiling ? ~SECTOR_F1_CEILING_SLOPE : ~SECTOR_F1_FLOOR_SLOPE;
        sector->flags2 |= 8;
        freeSlope(L, slope);
        slope = nullptr;
        return;
    }
    Wall* hinge = &level->sectors[hingeSector].walls[hingeWall];
    slope->hingeWall = hinge;
    const float height = ceiling ? sector->ceilingHeight : sector->floorHeight;
    // The plane's height is passed on from the sector, which has been read by now. Without the
    // hook the minimum and the maximum are both that height, and the slope's angle plays no part.
    if (Level_hooks.slopeFinish) {
        Level_hooks.slopeFinish(slope, sector, height);
    } else {
        // No plane arithmetic yet: the plane lies flat at the hinge height.
        slope->planeConstant = height;
        slope->minHeight = slope->maxHeight = height;
    }
    hinge->flags2 |= 0x10000000;
}

// Links mirrors, copies the flags that pass to mirrors and finishes slopes.
bool secondPass(Loader& L)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    // This loop has to finish for all sectors before the next one starts, because the next writes
    // flags through pMirror into walls that can belong to later sectors.
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        for (int32_t w = 0; w < sector->wallCount; ++w) {
            Wall* wall = &sector->walls[w];
            if (wall->pAdjoin) {
                // Turned back into a signed number so that a negative one is caught as well. With
                // 4 walls in the neighbour, 0 to 3 pass. Once the pointer is made, the parked
                // number is cleared.
                const int32_t m = int32_t(wall->mirrorIndex);
                if (m < 0 || m >= wall->pAdjoin->wallCount) {
                    phs->errorPrint("level_LoadSectors: MIRROR %d of wall %d of sector %d out of range\n", m, w, i);
                    return false;
                }
                wall->pMirror = &wall->pAdjoin->walls[m];
                wall->mirrorIndex = 0;
            }
            if (wall->pDAdjoin) {
                const int32_t m = int32_t(wall->dmirrorIndex);
                if (m < 0 || m >= wall->pDAdjoin->wallCount) {
                    phs->errorPrint("level_LoadSectors: DMIRROR %d of wall %d of sector %d out of range\n", m, w, i);
                    return false;
                }
                wall->pDMirror = &wall->pDAdjoin->walls[m];
                wall->dmirrorIndex = 0;
            }
        }
    }
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        for (int32_t w = 0; w < sector->wallCount; ++w) {
            Wall* wall = &sector->walls[w];
            // In a sector with 0x10000000, a wall without 0x10000 becomes a barrier, unless the
            // sector behind its first or second adjoin has 0x10000000 too. Between two such
            // sectors the way stays open, while a wall with no neighbour keeps the barrier.
            if (!(wall->flags1 & 0x10000) && (sector->flags1 & 0x10000000)) {
                wall->flags2 |= WALL_F2_BARRIER;
                if ((wall->pAdjoin && (wall->pAdjoin->flags1 & 0x10000000)) ||
                    (wall->pDAdjoin && (wall->pDAdjoin->flags1 & 0x10000000)))
                    wall->flags2 &= ~WALL_F2_BARRIER;
            }
            if ((sector->flags1 & 0x10000000) && (sector->flags1 & 0x40000000)) {
                sector->flags1 |= 0x8000000;
                sector->flags2 |= 8;
            }
            // The wall and its mirror are prepared together, and bit 0x8000000 marks both as done.
            // When the loop later comes to the mirror it is skipped, so it does not get a second
            // trigger. A wall without a mirror is reported but still prepared by itself.
            if ((wall->flags1 & WALL_F1_SHATTER) && !(wall->flags2 & 0x8000000)) {
                Wall* pair[2] = {wall, wall->pMirror};
                if (!wall->pMirror)
                    phs->errorPrint("level_LoadSectors: shatterable wall %d of sector %d has no adjoin\n", w, i);
                for (Wall* target : pair) {
                    if (!target)
                        continue;
                    target->flags1 |= 0x800 | 0x8000;
                    target->flags2 |= 4;
                    if (Level_hooks.createShatterTrigger)
                        Level_hooks.createShatterTrigger(target);
                    target->flags2 |= 0x8000000;
                }
            }
            // Bits are only added to the mirror and never taken away. As both walls of a pair get
            // their turn, two walls that mirror each other both end up with the movement bits
            // either of them had.
            if (wall->pMirror) {
                wall->pMirror->flags1 |= wall->flags1 & WALL_F1_MOVES;
                if (wall->flags1 & WALL_F1_MOVES)
                    wall->pMirror->flags2 |= 4;
                wall->pMirror->flags2 |= wall->flags2 & 0x4000000;
            }
        }
        // The hinge may be a wall of any sector, so this can only run once all sectors have been
        // read.
        if (sector->flags1 & SECTOR_F1_FLOOR_SLOPE)
            finishSlope(L, sector, false);
        if (sector->flags1 & SECTOR_F1_CEILING_SLOPE)
            finishSlope(L, sector, true);
    }
    return true;
}

// Saves the changed bits, brings the walls up to date, then puts the saved bits back. The saving
// has to be complete before the first update, because updating one sector also reaches mirror
// walls in others.
void thirdPass(Loader& L)
{
    Level* level = L.level;
    if (Level_hooks.loadProgress)
        Level_hooks.loadProgress(10);
    // Bringing the walls' parts up to date (theirs and their mirrors') is
    // not a change of play: the changed bits stay as loading left them.
    std::vector<uint8_t> changed;
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        const Sector* sector = &level->sectors[i];
        // One byte for the sector, then one for each of its walls: two sectors with 4 and 3 walls
        // give 1 + 4 + 1 + 3 = 9 bytes. Both changed masks have to lie in the low eight bits to
        // survive the cast.
        changed.push_back(uint8_t(sector->flags2 & SECTOR_F2_CHANGED));
        for (int32_t w = 0; w < sector->wallCount; ++w)
            changed.push_back(uint8_t(sector->walls[w].flags2 & WALL_F2_CHANGED));
    }
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        Sector_UpdateWalls(sector);
        if (Sector_GetConvexity(sector) == 2)
            sector->flags2 |= 0x40000000;
    }
    // Walks the bytes in the order they were saved, so the numbers of sectors and walls must not
    // change in between. Only the changed bits are replaced; other bits set by the update, such as
    // the convexity mark above, stay.
    size_t at = 0;
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        sector->flags2 = (sector->flags2 & ~SECTOR_F2_CHANGED) | changed[at++];
        for (int32_t w = 0; w < sector->wallCount; ++w)
            sector->walls[w].flags2 = (sector->walls[w].flags2 & ~WALL_F2_CHANGED) | changed[at++];
    }
}

// Counts how often a texture sits on a surface that is there according to adjoinType, while
// useCount counts placements in the file. Sector, middle and overlay textures count without such a
// test. Runs only when the devMode hook says so.
void countVisibleUse(Level* level)
{
    auto count = [&](WorldTexture handle) {
        if (!handle)
            return;
        // The first entry with the handle takes the count. If two entries hold the same handle,
        // the later one stays at 0.
        for (int32_t t = 0; t < level->textureCount; ++t)
            if (level->textures[t].handle == handle) {
                ++level->textures[t].visUseCount;
                return;
            }
    };
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        for (WorldTexture t : sector->textures)
            count(t);
        for (int32_t w = 0; w < sector->wallCount; ++w) {
            Wall* wall = &sector->walls[w];
            count(wall->textures[WALL_TEX_OVERLAY]);
            if (wall->adjoinType & WALL_ADJ_UPPER)
                count(wall->textures[WALL_TEX_TOP]);
            // With SECOND the top texture counts together with LOWER, even when UPPER is not set.
            // This agrees with Level_ClearBogusTextures, which leaves the textures of SECOND walls
            // alone.
            if (wall->adjoinType & WALL_ADJ_LOWER) {
                count(wall->textures[WALL_TEX_BOTTOM]);
                if (wall->adjoinType & WALL_ADJ_SECOND)
                    count(wall->textures[WALL_TEX_TOP]);
            }
            count(wall->textures[WALL_TEX_MIDDLE]);
        }
    }
}

// Allocates the whole array before the first sector is read and does not move it afterwards,
// because walls, stacked sectors and sector symbols keep addresses into it. After reading,
// secondPass can still refuse the level over a bad mirror number; thirdPass runs last, on linked
// walls.
bool loadSectors(Loader& L)
{
    ModuleServices* phs = L.phs;
    Level* level = L.level;
    int32_t count = 0;
    if (Tokenize_GetToken(L.state, 14, &count) != 1) {
        phs->errorPrint("level_LoadSectors: Expecting 'NUMSECTORS (#)'\n");
        phs->errorPrint("got <%s>\n", got(L.state));
        return false;
    }
    if (count < 1 || count > LEVEL_MAX_SECTORS) {
        phs->errorPrint("level_LoadSectors: %d sectors (1 to %d)\n", count, int(LEVEL_MAX_SECTORS));
        return false;
    }
    if (Level_hooks.loadProgress)
        Level_hooks.loadProgress(10);
    Level_ShowLoadScreen(LEVEL_TEXT_BUILDING_SECTORS, count, 0);
    level->sectors = static_cast<Sector*>(phs->memAlloc(sizeof(Sector) * size_t(count)));
    if (!level->sectors) {
        phs->errorPrint("Level_Load: Sector memory allocation failure\n");
        return false;
    }
    memset(level->sectors, 0, sizeof(Sector) * size_t(count));
    // Every record starts initialised, so that a level freed half-read frees
    // only what it holds.
    for (int32_t i = 0; i < count; ++i)
        Sector_Init(&level->sectors[i]);
    // Set before the sectors are read, because ADJOIN and VADJOIN numbers are checked against it.
    // A sector may so name one that comes later in the file.
    level->sectorCount = count;
    for (int32_t i = 0; i < count; ++i) {
        if (i % 16 == 0)
            Level_ShowLoadScreen(0, count, i);
        if (!readSector(L, i))
            return false;
    }
    if (!secondPass(L))
        return false;
    thirdPass(L);
    if (Level_hooks.devMode && Level_hooks.devMode())
        countVisibleUse(level);
    return true;
}

}  // namespace

// Returns 0 on success and 1 on failure, the other way round from Level_ResourceHandler. On
// success the handle is registered and passed back in request->data. On failure the level is freed
// here and request->data is left alone.
int Level_Load(ResRequest* request)
{
    ModuleServices* phs = Level_Services();
    if (!request || !request->name)
        return 1;
    if (level_sectorSymbols)
        Symbol_FreeTable(level_sectorSymbols);
    else
        level_sectorSymbols = Symbol_NewTable();
    MHANDLE hLevel = phs->handleAlloc(sizeof(Level));
    if (!hLevel)
        return 1;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    // Makes the pointers null and the counts 0, which Level_Free relies on when loading stops
    // early.
    memset(level, 0, sizeof(Level));
    level->curCMap = 0xff;
    level->paletteIndex = 0xff;
    level->ptSounds = List_Create(sizeof(PtSound), 16);
    level->maxLayer = -100;
    level->minLayer = 100;

    // The tokenized form first: the name with its last character 'B'.
    char name[260];
    // "arena.lvt" is first tried as "arena.lvB" in binary mode. If that does not open, the name is
    // copied afresh and opened as text. A name longer than 259 characters is cut.
    snprintf(name, sizeof name, "%s", request->name);
    size_t length = strlen(name);
    MFILE file = nullptr;
    if (length > 0) {
        name[length - 1] = 'B';
        file = phs->fileOpen(name, "rb");
    }
    if (!file) {
        snprintf(name, sizeof name, "%s", request->name);
        file = phs->fileOpen(name, "rt");
    }
    bool ok = false;
    if (file) {
        phs->statusPrint("LOADING LEVEL: %s\n", name);
        phs->statusPrint("Level_Load: Loading .lvt file...\n");
        Loader L = {phs, Tokenize_BeginParsing(file, LEVEL_PARSER_LVT), level, request->name};
        // The order is fixed: each reader takes up the tokens where the one before stopped, and
        // the sectors need the texture table. The item file is loaded only for a level that was
        // read completely, and its result does not change ok.
        if (L.state && parseHeader(L) && loadTextures(L) && loadSectors(L)) {
            level_LoadItemFile(request->name, level);
            ok = true;
        }
        // Parsing is ended after a failed read too, and before the file under it is closed.
        if (L.state)
            Tokenize_EndParsing(L.state, &level->lvtChecksum);
        phs->fileClose(file);
    }
    // The lock is given up before the handle is registered or freed, as Level_Free takes and
    // releases a lock of its own.
    phs->handleUnlock(hLevel);
    // Only the result 1 counts as registered. A level that was read well but could not be
    // registered is freed like a failed one.
    if (ok && Res_AddResource(request->type, request->name, intptr_t(hLevel)) != 1)
        ok = false;
    if (!ok) {
        phs->statusPrint(".lvt load FAILED!!!\n");
        Level_Free(hLevel);
        return 1;
    }
    request->data = intptr_t(hLevel);
    return 0;
}

// Also takes levels whose loading stopped halfway, so parts are tested before they are released.
// The free callbacks run first, while the sectors and textures still exist. Each kind of part has
// its own way back: Res_Free for resources, memFree for plain blocks and handleFree for the
// alternative colour maps.
int Level_Free(MHANDLE hLevel)
{
    ModuleServices* phs = Level_Services();
    if (!hLevel)
        return 0;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    level_RunFreeCallbacks(level);
    if (level->hMusicScript)
        Res_Free(level->hMusicScript);
    for (intptr_t sound : {level->blueWonSound, level->redWonSound, level->docWonSound, level->tagTransSound})
        if (sound && Level_hooks.unregisterDigi)
            Level_hooks.unregisterDigi(sound);
    if (level->hDepthMap)
        Res_Free(level->hDepthMap);
    if (level->hCMap)
        Res_Free(level->hCMap);
    for (MHANDLE alt : level->hAltCMaps)
        if (alt)
            phs->handleFree(alt);
    if (level->cmapNames)
        phs->memFree(level->cmapNames);
    if (level->hPalette)
        Res_Free(level->hPalette);
    if (level->paletteNames)
        phs->memFree(level->paletteNames);
    // loadTextures keeps one handle for each entry it loaded, so one Res_Free for each entry
    // balances it, replacement textures included.
    if (level->textures) {
        for (int32_t i = 0; i < level->textureCount; ++i)
            if (level->textures[i].handle)
                Res_Free(level->textures[i].handle);
        phs->memFree(level->textures);
    }
    if (level->sectors) {
        Loader L = {phs, nullptr, level, nullptr};
        for (int32_t i = 0; i < level->sectorCount; ++i) {
            Sector* sector = &level->sectors[i];
            // Sector_Free gets the sector while its vertices and walls are still there. The blocks
            // and the slopes follow, and the sectors array goes last because the pointers are read
            // out of it.
            Sector_Free(sector);
            for (void* block : {static_cast<void*>(sector->vertices), static_cast<void*>(sector->viewVertices),
                                static_cast<void*>(sector->walls)})
                if (block)
                    phs->memFree(block);
            freeSlope(L, sector->floorSlope);
            freeSlope(L, sector->ceilingSlope);
        }
        phs->memFree(level->sectors);
    }
    if (level->ptSounds) {
        // An instance is stopped before the sound it belongs to is unregistered, and the list is
        // destroyed only after the walk.
        for (auto* s = static_cast<PtSound*>(List_GetFirst(level->ptSounds)); s;
             s = static_cast<PtSound*>(List_GetNext(level->ptSounds))) {
            if (s->instance && Level_hooks.stopPtSound)
                Level_hooks.stopPtSound(s->instance);
            if (s->pSound && Level_hooks.unregisterDigi)
                Level_hooks.unregisterDigi(s->pSound);
        }
        List_Destroy(level->ptSounds);
    }
    if (level->hLevelItem)
        Res_Free(intptr_t(level->hLevelItem));
    phs->handleUnlock(hLevel);
    phs->handleFree(hLevel);
    return 0;
}

// Answers for the two level resource types; a null request or another type gives 0. LOAD and FREE
// return 1 when done. SIZE returns 0 in any case and gives its answer through request->result.
int Level_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = Level_Services();
    if (!request)
        return 0;
    const bool lvt = request->type == ResType("LVTF"), obt = request->type == ResType("OBTF");
    if (!lvt && !obt)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD:
        if (lvt)
            return Level_Load(request) == 0 ? 1 : 0;
        if (level_LoadObjects(request) != 0)
            return 0;
        // An object file leaves no data of its own.
        Res_AddResource(request->type, request->name, 1);
        // A mere marker and not a handle, which is why FREE and SIZE test for the level type
        // before they use data as one.
        request->data = 1;
        return 1;
    case RES_OP_FREE:
        if (lvt)
            Level_Free(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        if (lvt && request->data) {
            auto h = reinterpret_cast<MHANDLE>(request->data);
            auto* level = static_cast<Level*>(phs->handleLock(h));
            // Name tables are counted by the names stored, which can be fewer than the slots
            // allocated when a line was unreadable. The sum is added to request->result, so what
            // the caller already had there is kept.
            intptr_t bytes = intptr_t(sizeof(Level)) + intptr_t(strlen(level->name)) + intptr_t(strlen(level->music)) +
                             LEVEL_NAME_SIZE * (level->paletteCount + level->cmapCount) +
                             intptr_t(sizeof(Sector)) * level->sectorCount +
                             intptr_t(sizeof(LevelTexture)) * level->textureCount;
            for (int32_t i = 0; i < level->sectorCount; ++i)
                bytes += Sector_GetMemorySize(&level->sectors[i]);
            phs->handleUnlock(h);
            request->result += bytes;
        }
        return 0;
    default:
        return 0;
    }
}

// Takes top and bottom textures off walls of the current level whose adjoinType has no such part,
// and returns how many were removed. One wall can add 2. With no current level the result is 0.
int Level_ClearBogusTextures(void)
{
    ModuleServices* phs = Level_Services();
    MHANDLE hLevel = Level_GetCurrent();
    if (!hLevel)
        return 0;
    intptr_t fallback = Res_Alloc(ResType("TXTM"), "default.pcx");
    if (fallback)
        Res_Free(fallback);
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    int cleared = 0;
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* sector = &level->sectors[i];
        for (int32_t w = 0; w < sector->wallCount; ++w) {
            Wall* wall = &sector->walls[w];
            // On a wall with SECOND a missing UPPER or LOWER bit does not prove a texture idle, so
            // it is left as it is. On others, a wall with only UPPER keeps its top texture and
            // loses its bottom one.
            if (wall->adjoinType & WALL_ADJ_SECOND)
                continue;
            if (wall->textures[WALL_TEX_TOP] && !(wall->adjoinType & WALL_ADJ_UPPER)) {
                wall->textures[WALL_TEX_TOP] = 0;
                wall->flags2 |= WALL_F2_CHANGED;
                ++cleared;
            }
            if (wall->textures[WALL_TEX_BOTTOM] && !(wall->adjoinType & WALL_ADJ_LOWER)) {
                wall->textures[WALL_TEX_BOTTOM] = 0;
                wall->flags2 |= WALL_F2_CHANGED;
                ++cleared;
            }
        }
    }
    phs->handleUnlock(hLevel);
    return cleared;
}
