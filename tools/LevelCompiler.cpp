/*
 * Turns a line-based text description of a level into the game's level, object, item, script,
 * animation and picture files, and can pack them into one archive. Parsing fills a LevelDesc block
 * by block. Resolving then checks every cross-reference and joins walls that share an edge. The
 * Write functions print that description as text and expect it to have been resolved.
 * LevelCompiler_Compile runs these steps in order, tokenizes the level and object texts, and
 * writes the level twice so that its checksum comes out fixed. The first error stops the work, and
 * a line number is given where one applies.
 */
#include "tools/LevelCompiler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

#include "content/Level.h"
#include "core/Tokenize.h"
#include "devices/DisplayPalette.h"
#include "tools/BmbWriter.h"
#include "tools/MediaWriter.h"

namespace {

// Parse and Resolve both build their messages here, so an error found after parsing still points
// at the description line stored in the element.
std::string lineError(int line, const std::string& why)
{
    return "line " + std::to_string(line) + ": " + why;
}

// Accepts the word only if strtod consumes all of it, so "12abc" fails. An empty word needs its
// own test, because there the end pointer also stands on a terminator. Infinity and NaN are
// refused, so they reach neither the geometry tests nor the written files. On failure *out is left
// alone.
bool toFloat(const std::string& word, float* out)
{
    char* end = nullptr;
    double v = strtod(word.c_str(), &end);
    if (word.empty() || *end || !std::isfinite(v))
        return false;
    *out = float(v);
    return true;
}

// Takes the signed and the unsigned 32-bit range together, so one parser serves plain numbers and
// flag words: "4294967295" passes and is stored as -1. Words too long for strtoll saturate at the
// 64-bit limits and fail the range test. Base 0 lets the word choose its own base, so "0x10" gives
// 16. Callers that need a narrower range test it themselves.
bool toInt(const std::string& word, int32_t* out, int base = 10)
{
    char* end = nullptr;
    long long v = strtoll(word.c_str(), &end, base);
    if (word.empty() || *end || v < INT32_MIN || v > UINT32_MAX)
        return false;
    *out = int32_t(v);
    return true;
}

// Goes through toInt and reinterprets the bits: "0x80000000" becomes negative there and turns back
// into 0x80000000 here. A negative word is accepted too, so "-1" gives all bits set.
bool toUnsigned(const std::string& word, uint32_t* out, int base = 10)
{
    int32_t v;
    if (!toInt(word, &v, base))
        return false;
    *out = uint32_t(v);
    return true;
}

// A word that goes into a level or item file as one %s value.
bool plainWord(const std::string& word, size_t limit)
{
    if (word.empty() || word.size() > limit)
        return false;
    // Blanks would split the value when the written file is read back. Separators, the colon and
    // ".." are refused because many of these words become file names appended to the output
    // directory.
    for (char c : word)
        if (c <= ' ' || c == '/' || c == '\\' || c == ':' || uint8_t(c) >= 127)
            return false;
    return word.find("..") == std::string::npos;
}

// Four decimals for every float in the level text. The largest finite float has 39 digits before
// the point, so sign, point and decimals still fit in the buffer.
std::string fmt(float v)
{
    char text[64];
    snprintf(text, sizeof text, "%.4f", double(v));
    return text;
}

// The result is also the number that the level text uses for a texture, because WriteLvt lists the
// textures in this same order. Case is ignored, so "WALL.PCX" finds "wall.pcx" and the two count
// as duplicates. Returns -1 when nothing matches.
int textureIndex(const LevelDesc& desc, const std::string& name)
{
    for (size_t i = 0; i < desc.textures.size(); ++i)
        if (!strcasecmp(desc.textures[i].file.c_str(), name.c_str()))
            return int(i);
    return -1;
}

// Unlike texture names, sector names must match in case. The position returned is what ADJOIN and
// VADJOIN carry, and it is not the sector's id.
int sectorIndex(const LevelDesc& desc, const std::string& name)
{
    for (size_t i = 0; i < desc.sectors.size(); ++i)
        if (desc.sectors[i].name == name)
            return int(i);
    return -1;
}

// Corners typed for two rooms count as the same point when they differ by less than a thousandth
// in each coordinate.
bool near(float a, float b)
{
    return std::fabs(a - b) < 1e-3f;
}

// The parser's state over a description: the line being read and the block
// it lies in (at most one of the four is open).
struct ParseState {
    LevelDesc* desc;
    std::string* error;
    int line = 0;
    // These four point into the vectors of desc. They stay valid because a vector grows only on
    // top-level lines, and those are not read while a block is open. Adding an element inside a
    // block could move the storage and leave the pointer dangling.
    LevelDescSector* sector = nullptr;
    LevelDescItem* item = nullptr;
    LevelDescTexture* program = nullptr;
    LevelDescMech* mech = nullptr;

    // Returns false so that a parser can write "return st.Fail(...)" and stop the whole parse in
    // one step.
    bool Fail(const std::string& why)
    {
        *error = lineError(line, why);
        return false;
    }
};

typedef std::vector<std::string> Words;

// A line of an atx program block.
bool parseAtxLine(ParseState& st, const Words& w)
{
    const std::string& key = w[0];
    const size_t n = w.size();
    if (key == "end") {
        // The texture count is kept apart from the instruction list because a program of only
        // rate, goto and stop lines is not empty and still shows no picture.
        if (st.program->program.empty() || !st.program->textures)
            return st.Fail("an atx program needs instructions and a texture");
        st.program = nullptr;
        return true;
    }
    int32_t v = 0;
    std::string out;
    if (key == "texture" && n == 2 && plainWord(w[1], 32)) {
        out = "TEXTURE " + w[1];
        ++st.program->textures;
    } else if ((key == "rate" || key == "goto") && n == 2 && toInt(w[1], &v) && v >= 0) {
        out = (key == "rate" ? "RATE " : "GOTO ") + std::to_string(v);
    } else if (key == "stop" && n == 1) {
        out = "STOP";
    } else if (key == "start_sound" && n == 3 && toInt(w[1], &v) && plainWord(w[2], 32)) {
        out = "START_SOUND " + std::to_string(v) + " " + w[2];
    } else {
        return st.Fail("an atx line is texture FILE | rate N | goto N | stop | start_sound P NAME");
    }
    st.program->program.push_back(out);
    return true;
}

// A line of an elevator or trigger block: kept as its words.
bool parseMechLine(ParseState& st, const Words& w)
{
    if (w[0] == "end") {
        st.mech = nullptr;
        return true;
    }
    std::string out;
    for (const std::string& word : w) {
        if (word.size() > 63)
            return st.Fail("an INF word has at most 63 characters");
        out += (out.empty() ? "" : " ") + word;
    }
    st.mech->lines.push_back(out);
    return true;
}

// A field line of an item block.
bool parseItemLine(ParseState& st, const Words& w)
{
    const std::string& key = w[0];
    const size_t n = w.size();
    if (key == "end") {
        st.item = nullptr;
        return true;
    }
    std::string kind = key == "int" ? "INT" : key == "float" ? "FLOAT" : key == "str" ? "STR" : "";
    float f;
    int32_t i;
    if (kind.empty() || n != 3 || !plainWord(w[1], 63) || !plainWord(w[2], 63) ||
        (kind == "INT" && !toInt(w[2], &i)) || (kind == "FLOAT" && !toFloat(w[2], &f)))
        return st.Fail("an item field is \"int|float|str KEY VALUE\"");
    st.item->fields.push_back(kind + " " + w[1] + " " + w[2]);
    return true;
}

// A corner line of a sector, "v X Z [options]": the wall from this corner
// to the next.
bool parseCorner(ParseState& st, const Words& w)
{
    LevelDescSector& s = *st.sector;
    const size_t n = w.size();
    LevelDescWall wall;
    wall.line = st.line;
    if (!toFloat(w[1], &wall.x) || !toFloat(w[2], &wall.z))
        return st.Fail("a corner is \"v X Z [options]\"");
    for (size_t k = 3; k < n; ++k) {
        const std::string& o = w[k];
        size_t eq = o.find('=');
        // Without "=" the whole word is the name and the value is empty, so "mid" alone matches no
        // branch and is reported as unknown.
        std::string name = o.substr(0, eq), value = eq == std::string::npos ? "" : o.substr(eq + 1);
        // The numeric options do their work in the condition: the conversion stores straight into
        // the wall, and the branch body is empty. A value that does not convert therefore falls
        // through to the final else, so "light=abc" is reported as an unknown option.
        if (o == "solid")
            wall.solid = true;
        else if (o == "portal")
            wall.portal = true;
        else if (name == "mid" && !value.empty())
            wall.mid = value;
        else if (name == "top" && !value.empty())
            wall.top = value;
        else if (name == "bot" && !value.empty())
            wall.bot = value;
        else if (name == "over" && !value.empty())
            wall.over = value;
        else if (name == "overx" && toFloat(value, &wall.overOff[0]))
            ;
        else if (name == "overy" && toFloat(value, &wall.overOff[1]))
            ;
        else if (name == "flags" && toUnsigned(value, &wall.flags, 0))
            ;
        else if (name == "light" && toInt(value, &wall.light))
            ;
        else
            return st.Fail("unknown corner option " + o);
    }
    if (s.walls.size() >= size_t(LEVEL_MAX_WALLS))
        return st.Fail("too many corners");
    s.walls.push_back(wall);
    return true;
}

// The floor, ceiling and overlay lines of a sector (height, texture and
// offsets).
bool parsePlane(ParseState& st, const Words& w)
{
    LevelDescSector& s = *st.sector;
    const std::string& key = w[0];
    const size_t n = w.size();
    if (key == "floor" || key == "ceiling") {
        bool floor = key == "floor";
        float* off = floor ? s.floorOff : s.ceilingOff;
        if (!toFloat(w[1], floor ? &s.floorY : &s.ceilingY))
            return st.Fail("bad " + key + " height");
        (floor ? s.floorTex : s.ceilingTex) = w[2];
        for (size_t k = 3; k < n; ++k)
            if (!toFloat(w[k], &off[k - 3]))
                return st.Fail("bad " + key + " offset");
        return true;
    }
    bool floor = key == "flooroverlay";
    (floor ? s.floorOverTex : s.ceilingOverTex) = w[1];
    float* off = floor ? s.floorOverOff : s.ceilingOverOff;
    for (size_t k = 2; k < n; ++k)
        if (!toFloat(w[k], &off[k - 2]))
            return st.Fail("bad " + key + " offset");
    return true;
}

// A line of a sector block.
bool parseSectorLine(ParseState& st, const Words& w)
{
    LevelDescSector& s = *st.sector;
    const std::string& key = w[0];
    const size_t n = w.size();
    if (key == "end") {
        // Fewer than three corners enclose no area, and the check has to wait for "end" because
        // the corners arrive one line at a time.
        if (s.walls.size() < 3)
            return st.Fail("sector " + s.name + " needs at least three corners");
        st.sector = nullptr;
    } else if (key == "id" && n == 2) {
        // Replaces the id that parseSectorStart gave by position. Clashes are looked for in
        // LevelCompiler_Resolve, once all ids are known.
        if (!toUnsigned(w[1], &s.id, 16) || s.id == 0)
            return st.Fail("a sector id is a hexadecimal number other than 0");
    } else if (key == "light" && n == 2) {
        if (!toInt(w[1], &s.light) || s.light < 0 || s.light > 31)
            return st.Fail("light is 0 to 31");
    } else if (key == "layer" && n == 2) {
        if (!toFloat(w[1], &s.layer))
            return st.Fail("bad layer");
    } else if (key == "flags" && n == 3) {
        if (!toUnsigned(w[1], &s.flags, 0) || !toUnsigned(w[2], &s.flags2, 0))
            return st.Fail("flags are two numbers");
    } else if ((key == "friction" || key == "gravity" || key == "elasticity") && n == 2) {
        float* f = key == "friction" ? &s.friction : key == "gravity" ? &s.gravity : &s.elasticity;
        if (!toFloat(w[1], f))
            return st.Fail("bad " + key);
    } else if (((key == "floor" || key == "ceiling") && (n == 3 || n == 6)) ||
               ((key == "flooroverlay" || key == "ceilingoverlay") && (n == 2 || n == 5))) {
        return parsePlane(st, w);
    } else if ((key == "walls" || key == "top" || key == "bottom") && n == 2) {
        (key == "walls" ? s.wallTex : key == "top" ? s.topTex : s.botTex) = w[1];
    } else if (key == "vadjoin" && n == 2) {
        s.vadjoin = w[1];
    } else if (key == "nojoin" && n == 1) {
        s.nojoin = true;
    } else if (key == "floorsound" && n == 2) {
        if (!plainWord(w[1], 28))
            return st.Fail("a floor sound is a plain name of at most 28 characters");
        s.floorSound = w[1];
    } else if (key == "slope" && n == 4 && (w[1] == "floor" || w[1] == "ceiling")) {
        // Index 0 is the floor and 1 the ceiling, in slopeWall as in slopeAngle. The upper bound
        // of the wall number is tested in Resolve, because the corners may follow this line.
        int k = w[1] == "floor" ? 0 : 1;
        if (!toInt(w[2], &s.slopeWall[k]) || s.slopeWall[k] < 0 || !toFloat(w[3], &s.slopeAngle[k]))
            return st.Fail("slope floor|ceiling WALL ANGLE");
        // WriteLvt prints the slope line only when this bit is set. A "flags" line assigns the
        // whole word, so it belongs before the slope line in a sector block.
        s.flags |= k == 0 ? 0x40000000u : 0x80000000u;
    } else if (key == "v" && n >= 3) {
        return parseCorner(st, w);
    } else {
        return st.Fail("unknown sector line \"" + key + "\" (or wrong number of values)");
    }
    return true;
}

// "shade INDEX R G B PERCENT TYPE".
bool parseShade(ParseState& st, const Words& w)
{
    int32_t v[5];
    for (int k = 0; k < 5; ++k)
        if (!toInt(w[size_t(k) + 1], &v[k]))
            return st.Fail("shade INDEX R G B PERCENT TYPE");
    if (v[0] < 1 || v[0] > 15 || w[6].size() != 1 || !strchr("GTL", w[6][0]))
        return st.Fail("a shade index is 1 to 15 and its type G, T or L");
    st.desc->shades.push_back(std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
                              std::to_string(v[3]) + " " + std::to_string(v[4]) + " " + w[6]);
    return true;
}

// "texture FILE.pcx KIND WIDTH HEIGHT", or "atx FILE.atx", which opens the
// program block.
bool parseTexture(ParseState& st, const Words& w)
{
    LevelDesc* desc = st.desc;
    LevelDescTexture t;
    t.file = w[1];
    if (w[0] == "texture") {
        t.kind = w[2];
        if (!plainWord(t.file, 32) || !toInt(w[3], &t.width) || !toInt(w[4], &t.height))
            return st.Fail("texture FILE.pcx KIND WIDTH HEIGHT");
        // The drawing code itself decides which kinds exist: a 1 by 1 trial picture that comes
        // back empty means the kind is unknown. Asking here rather than when the pictures are
        // written lets the error carry a line number.
        if (LevelArt_DrawTexture(t.kind, 1, 1).empty() || t.width < 1 || t.height < 1 || t.width > 4096 ||
            t.height > 4096)
            return st.Fail("unknown texture kind " + t.kind + " or bad size");
        if (textureIndex(*desc, t.file) >= 0)
            return st.Fail("texture " + t.file + " is given twice");
        desc->textures.push_back(t);
        return true;
    }
    t.animated = true;
    t.line = st.line;
    // The length test comes first because the next one steps back four characters from the end of
    // the name. Five is the shortest length that leaves a name before ".atx".
    if (!plainWord(t.file, 32) || t.file.size() < 5 || strcasecmp(t.file.c_str() + t.file.size() - 4, ".atx"))
        return st.Fail("atx FILE.atx");
    if (textureIndex(*desc, t.file) >= 0)
        return st.Fail("texture " + t.file + " is given twice");
    // Animated and still textures share one list and one numbering, so a wall can name either kind
    // in the same way.
    desc->textures.push_back(t);
    st.program = &desc->textures.back();
    return true;
}

// "elevator SECTOR CLASS" or "trigger SECTOR [WALL] [KIND]": opens the
// block of its lines.
bool parseMechStart(ParseState& st, const Words& w)
{
    const std::string& key = w[0];
    const size_t n = w.size();
    LevelDescMech m;
    m.elevator = key == "elevator";
    m.sector = w[1];
    m.line = st.line;
    if (m.elevator) {
        m.kind = w[2];
    } else if (n == 3) {
        m.kind = w[2];
    } else if (n == 4) {
        if (!toInt(w[2], &m.wall) || m.wall < 0)
            return st.Fail("trigger SECTOR WALL KIND");
        m.kind = w[3];
    }
    for (char& c : m.kind)
        c = char(toupper(static_cast<unsigned char>(c)));
    // A trigger may have no kind, and plainWord refuses empty words, so a harmless letter stands
    // in for the test only. The stored kind stays empty, and WriteInf then leaves it out.
    if (!plainWord(m.sector, 32) || !plainWord(m.kind.empty() ? "X" : m.kind, 31))
        return st.Fail("elevator SECTOR CLASS | trigger SECTOR [WALL KIND]");
    st.desc->mechanics.push_back(m);
    st.mech = &st.desc->mechanics.back();
    return true;
}

// "sector NAME": opens the sector's block.
bool parseSectorStart(ParseState& st, const Words& w)
{
    LevelDesc* desc = st.desc;
    if (!plainWord(w[1], 32) || !isupper(uint8_t(w[1][0])))
        return st.Fail("a sector name is an upper-case word beginning with a letter");
    if (sectorIndex(*desc, w[1]) >= 0)
        return st.Fail("sector " + w[1] + " is given twice");
    if (desc->sectors.size() >= size_t(LEVEL_MAX_SECTORS))
        return st.Fail("too many sectors");
    desc->sectors.emplace_back();
    st.sector = &desc->sectors.back();
    st.sector->name = w[1];
    st.sector->line = st.line;
    // The default id is the sector's position counted from 1, so it is never the 0 that an "id"
    // line refuses. Explicit and default ids share one space: if the second sector says "id 1", it
    // clashes with the first sector's default and Resolve rejects the level.
    st.sector->id = uint32_t(desc->sectors.size());
    return true;
}

// "item FILE [func NAME] [anim NAME]": opens the item's block of fields.
bool parseItemStart(ParseState& st, const Words& w)
{
    const size_t n = w.size();
    st.desc->items.emplace_back();
    st.item = &st.desc->items.back();
    st.item->file = w[1];
    if (!plainWord(st.item->file, 32))
        return st.Fail("an item file is a plain name");
    // parseTopLine lets through 2, 4 or 6 words, so the options always come in complete pairs.
    for (size_t k = 2; k + 1 < n; k += 2) {
        if (w[k] == "func")
            st.item->func = w[k + 1];
        else if (w[k] == "anim")
            st.item->anim = w[k + 1];
        else
            return st.Fail("item FILE [func NAME] [anim NAME]");
        if (!plainWord(w[k + 1], 32))
            return st.Fail("bad item " + w[k]);
    }
    return true;
}

// "object NAME HEXID SECTOR X Y Z YAW [FLAGS FLAGS2]" or "sound NAME HEXID
// SECTOR X Y Z" (a point sound).
bool parseObject(ParseState& st, const Words& w)
{
    const std::string& key = w[0];
    const size_t n = w.size();
    LevelDescObject o;
    o.line = st.line;
    o.name = w[1];
    o.sector = w[3];
    bool ok = plainWord(o.name, 32) && toUnsigned(w[2], &o.id, 16) && toFloat(w[4], &o.x) && toFloat(w[5], &o.y) &&
              toFloat(w[6], &o.z);
    // Only an object line has a word 7. A sound line ends at Z, so reading a yaw there would run
    // past the words.
    if (key == "object") {
        ok = ok && toFloat(w[7], &o.yaw);
        if (n == 10)
            ok = ok && toUnsigned(w[8], &o.flags, 0) && toUnsigned(w[9], &o.flags2, 0);
    } else {
        o.flags = OBJFLAG_POINT_SOUND;
    }
    if (!ok)
        return st.Fail("object NAME HEXID SECTOR X Y Z YAW [FLAGS FLAGS2] | sound NAME HEXID SECTOR X Y Z");
    st.desc->objects.push_back(o);
    return true;
}

// A line outside any block.
bool parseTopLine(ParseState& st, const Words& w)
{
    LevelDesc* desc = st.desc;
    const std::string& key = w[0];
    const size_t n = w.size();
    if (key == "level" && n == 2) {
        if (!plainWord(w[1], 32))
            return st.Fail("a level name is a plain word of at most 32 characters");
        desc->name = w[1];
    } else if (key == "palette" && n == 2) {
        if (!plainWord(w[1], 28))
            return st.Fail("a palette is a plain file name of at most 28 characters");
        desc->palette = w[1];
    } else if (key == "music" && n == 2) {
        if (!plainWord(w[1], 32))
            return st.Fail("bad music name");
        desc->music = w[1];
    } else if (key == "parallax" && n == 3) {
        if (!toFloat(w[1], &desc->parallax[0]) || !toFloat(w[2], &desc->parallax[1]))
            return st.Fail("parallax X Y");
    } else if (key == "lightsource" && n == 5) {
        for (int k = 0; k < 4; ++k)
            if (!toFloat(w[size_t(k) + 1], &desc->lightSource[k]))
                return st.Fail("lightsource X Y Z I");
        desc->hasLightSource = true;
    } else if (key == "shade" && n == 7) {
        return parseShade(st, w);
    } else if ((key == "texture" && n == 5) || (key == "atx" && n == 2)) {
        return parseTexture(st, w);
    } else if ((key == "elevator" && n == 3) || (key == "trigger" && (n == 2 || n == 3 || n == 4))) {
        return parseMechStart(st, w);
    } else if (key == "sector" && n == 2) {
        return parseSectorStart(st, w);
    } else if (key == "item" && (n == 2 || n == 4 || n == 6)) {
        return parseItemStart(st, w);
    } else if ((key == "object" && (n == 8 || n == 10)) || (key == "sound" && n == 7)) {
        return parseObject(st, w);
    } else {
        return st.Fail("unknown line \"" + key + "\" (or wrong number of values)");
    }
    return true;
}

}  // namespace

// Checks only what can be judged while reading, so names may be used before they are declared. On
// failure desc may be partly filled, and the error text says why. A true result still needs
// LevelCompiler_Resolve before the description is written.
bool LevelCompiler_Parse(const std::string& text, LevelDesc* desc, std::string* error)
{
    std::istringstream in(text);
    std::string raw;
    *desc = LevelDesc{};
    ParseState st{desc, error};
    while (std::getline(in, raw)) {
        ++st.line;
        // Everything from the first # is dropped before the words are split, so no value can
        // contain that character. Lines left blank are skipped but still counted, which keeps the
        // reported numbers equal to those in an editor.
        size_t hash = raw.find('#');
        if (hash != std::string::npos)
            raw.resize(hash);
        std::istringstream words(raw);
        Words w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        // The open block reads the line; outside any block it is a top line.
        const bool ok = st.program ? parseAtxLine(st, w)
                        : st.mech  ? parseMechLine(st, w)
                        : st.item  ? parseItemLine(st, w)
                        : st.sector ? parseSectorLine(st, w)
                                    : parseTopLine(st, w);
        if (!ok)
            return false;
    }
    // Each block parser clears its pointer at "end", so one that is still set means the text ran
    // out first. The error then names the last line read.
    if (st.sector || st.item || st.program || st.mech)
        return st.Fail("the file ends inside a block (missing \"end\")");
    if (desc->name.empty() || desc->palette.empty() || desc->sectors.empty() || desc->textures.empty()) {
        *error = "a level needs a level line, a palette, textures and sectors";
        return false;
    }
    return true;
}

// Runs after the whole text is parsed, when every name can be looked up. Besides checking, it
// fills in adjoin and mirror for walls that meet another sector. The writers rely on its success:
// they use the lookup results as indices without testing for -1.
bool LevelCompiler_Resolve(LevelDesc* desc, std::string* error)
{
    auto fail = [&](int line, const std::string& why) {
        *error = lineError(line, why);
        return false;
    };
    for (const LevelDescTexture& t : desc->textures)
        for (const std::string& in : t.program)
            if (in.rfind("TEXTURE ", 0) == 0) {
                const int k = textureIndex(*desc, in.substr(8));
                // A frame has to be a still picture, so one animation cannot name another or
                // itself. The first eight characters are the "TEXTURE " prefix.
                if (k < 0 || desc->textures[size_t(k)].animated)
                    return fail(t.line, "the atx program names an unknown texture " + in.substr(8));
            }
    for (const LevelDescMech& m : desc->mechanics) {
        const int k = sectorIndex(*desc, m.sector);
        if (k < 0)
            return fail(m.line, "unknown sector " + m.sector);
        // A negative wall means the mechanism belongs to the sector as a whole, and it passes this
        // test.
        if (m.wall >= int32_t(desc->sectors[size_t(k)].walls.size()))
            return fail(m.line, "sector " + m.sector + " has no wall " + std::to_string(m.wall));
    }
    std::vector<uint32_t> ids;
    for (LevelDescSector& s : desc->sectors) {
        for (uint32_t id : ids)
            if (id == s.id)
                return fail(s.line, "sector id " + std::to_string(s.id) + " is used twice");
        ids.push_back(s.id);
        auto checkTex = [&](const std::string& t, int line) {
            // An empty name is allowed, because it means that a fallback or no texture applies.
            // The three names that end the fallback chains are required separately just below.
            return t.empty() || textureIndex(*desc, t) >= 0 ? true : fail(line, "unknown texture " + t);
        };
        if (s.floorTex.empty() || s.ceilingTex.empty() || s.wallTex.empty())
            return fail(s.line, "sector " + s.name + " needs floor, ceiling and walls");
        if (!checkTex(s.floorTex, s.line) || !checkTex(s.ceilingTex, s.line) || !checkTex(s.wallTex, s.line) ||
            !checkTex(s.topTex, s.line) || !checkTex(s.botTex, s.line) || !checkTex(s.floorOverTex, s.line) ||
            !checkTex(s.ceilingOverTex, s.line))
            return false;
        if (s.ceilingY <= s.floorY)
            return fail(s.line, "sector " + s.name + " has its ceiling at or below its floor");
        if (!s.vadjoin.empty() && sectorIndex(*desc, s.vadjoin) < 0)
            return fail(s.line, "unknown vadjoin sector " + s.vadjoin);
        for (int k = 0; k < 2; ++k)
            if (s.slopeWall[k] >= int32_t(s.walls.size()))
                return fail(s.line, "the slope's hinge wall is not a wall of the sector");
        // Clockwise seen from above: the signed area is negative.
        double area = 0;
        for (size_t i = 0; i < s.walls.size(); ++i) {
            const LevelDescWall& a = s.walls[i];
            const LevelDescWall& b = s.walls[(i + 1) % s.walls.size()];
            area += double(a.x) * b.z - double(b.x) * a.z;
        }
        if (area >= 0)
            return fail(s.line, "the corners of sector " + s.name + " must go clockwise seen from above");
        for (LevelDescWall& w : s.walls)
            if (!checkTex(w.mid, w.line) || !checkTex(w.top, w.line) || !checkTex(w.bot, w.line) ||
                !checkTex(w.over, w.line))
                return false;
    }

    // Portals: a wall A->B and a wall B->A of another sector.
    const int count = int(desc->sectors.size());
    // Every wall is compared with every wall of the other sectors, and only the current wall is
    // changed. Its partner gets its own link when the outer loop reaches it, so both directions
    // are filled by the same code.
    for (int si = 0; si < count; ++si) {
        LevelDescSector& s = desc->sectors[size_t(si)];
        const int wc = int(s.walls.size());
        for (int wi = 0; wi < wc; ++wi) {
            LevelDescWall& w = s.walls[size_t(wi)];
            const LevelDescWall& w2 = s.walls[size_t((wi + 1) % wc)];
            const float ax = w.x, az = w.z, bx = w2.x, bz = w2.z;
            int partners = 0;
            for (int ti = 0; ti < count; ++ti) {
                LevelDescSector& t = desc->sectors[size_t(ti)];
                // One sector marked nojoin is enough to keep the pair apart, and the overlap test
                // is skipped too. This permits rooms that share edges in plan without opening into
                // each other; heights play no part in the matching.
                if (ti == si || s.nojoin || t.nojoin)
                    continue;
                const int tc = int(t.walls.size());
                for (int tj = 0; tj < tc; ++tj) {
                    const LevelDescWall& u = t.walls[size_t(tj)];
                    const LevelDescWall& u2 = t.walls[size_t((tj + 1) % tc)];
                    // Both sectors run clockwise, so a shared edge is walked in opposite
                    // directions: a wall from (0,0) to (0,10) meets one from (0,10) to (0,0).
                    if (near(u.x, bx) && near(u.z, bz) && near(u2.x, ax) && near(u2.z, az)) {
                        if (w.solid != u.solid)
                            return fail(w.line, "the wall is solid on one side of the portal only (other side line " +
                                                    std::to_string(u.line) + ")");
                        // Two solid walls on the same edge agree with each other but get no link.
                        // They do not count as partners either, so a wall marked both solid and
                        // portal fails below.
                        if (!w.solid) {
                            ++partners;
                            w.adjoin = ti;
                            w.mirror = tj;
                        }
                        continue;
                    }
                    // Collinear and overlapping, but not the same edge: the
                    // rooms do not meet corner to corner.
                    float dx = bx - ax, dz = bz - az;
                    float len2 = dx * dx + dz * dz;
                    auto cross = [&](float px, float pz) { return dx * (pz - az) - dz * (px - ax); };
                    // The cross product divided by the wall's length is a point's distance from
                    // the wall's line. Comparing with the length on the right avoids the division
                    // and asks that both ends lie within a thousandth of that line. Walls of no
                    // length are left out, since len2 divides below.
                    if (len2 > 0 && std::fabs(cross(u.x, u.z)) < 1e-3f * std::sqrt(len2) &&
                        std::fabs(cross(u2.x, u2.z)) < 1e-3f * std::sqrt(len2)) {
                        // Positions along the wall as fractions, 0 at its start and 1 at its end.
                        // For a wall from (0,0) to (10,0) and another from (15,0) to (5,0) they
                        // are 1.5 and 0.5, so half of the wall is shared and the level is refused.
                        float t0 = ((u.x - ax) * dx + (u.z - az) * dz) / len2;
                        float t1 = ((u2.x - ax) * dx + (u2.z - az) * dz) / len2;
                        float lo = std::min(t0, t1), hi = std::max(t0, t1);
                        // The small margins let walls that merely touch at a corner pass, for
                        // instance with fractions 1 and 2. The last condition lets through a wall
                        // that covers the same span in the same direction, which is no portal but
                        // not a partial overlap either.
                        if (hi > 1e-4f && lo < 1.0f - 1e-4f && !(near(lo, 0) && near(hi, 1)))
                            return fail(w.line, "portal does not match: the wall shares part of an edge with sector " +
                                                    t.name + " (line " + std::to_string(u.line) +
                                                    "); split both walls at the same corners");
                    }
                }
            }
            // A wall holds a single adjoin and mirror, so a second match would overwrite the
            // first. This also refuses rooms stacked over the same edge unless nojoin keeps them
            // apart.
            if (partners > 1)
                return fail(w.line, "the wall meets more than one sector");
            if (w.portal && partners == 0)
                return fail(w.line, "the wall is marked portal but no sector has the same edge in reverse");
        }
    }
    for (const LevelDescObject& o : desc->objects)
        if (sectorIndex(*desc, o.sector) < 0)
            return fail(o.line, "unknown sector " + o.sector);
    return true;
}

// LevelCompiler_Compile calls this twice with different compensation values. Everything else must
// come out the same both times, or the checksum measured on the first text would not apply to the
// second. Sectors and textures are referred to by their position in the lists, so the order of
// output must stay that of the vectors.
std::string LevelCompiler_WriteLvt(const LevelDesc& desc, uint32_t compensation)
{
    std::ostringstream out;
    // An empty name takes the fallback. After Resolve neither lookup fails for a required texture;
    // optional overlays are tested for emptiness by the callers and written as -1.
    auto tex = [&](const std::string& name, const std::string& fallback) {
        return textureIndex(desc, name.empty() ? fallback : name);
    };
    out << "# " << desc.name << ": written by the level compiler\n";
    out << "LVT 1.1\n";
    out << "LEVELNAME " << desc.name << "\n";
    out << "VERSION 1.0\n";
    // One file name serves both as palette and as colour map, and Compile writes that single
    // picture.
    out << "PALETTES 1\nPALETTE: " << desc.palette << "\n";
    out << "CMAPS 1\nCMAP: " << desc.palette << "\n";
    if (!desc.music.empty())
        out << "MUSIC " << desc.music << "\n";
    out << "PARALLAX " << fmt(desc.parallax[0]) << " " << fmt(desc.parallax[1]) << "\n";
    if (desc.hasLightSource)
        out << "LIGHT SOURCE " << fmt(desc.lightSource[0]) << " " << fmt(desc.lightSource[1]) << " "
            << fmt(desc.lightSource[2]) << " " << fmt(desc.lightSource[3]) << "\n";
    out << "SHADES " << desc.shades.size() << "\n";
    for (const std::string& s : desc.shades)
        out << "SHADE: " << s << "\n";
    out << "TEXTURES " << desc.textures.size() << "\n";
    for (const LevelDescTexture& t : desc.textures)
        out << "TEXTURE: " << t.file << "\n";
    out << "NUMSECTORS " << desc.sectors.size() << "\n";
    char hex[16];
    for (size_t si = 0; si < desc.sectors.size(); ++si) {
        const LevelDescSector& s = desc.sectors[si];
        snprintf(hex, sizeof hex, "%X", s.id);
        out << "\nSECTOR " << hex << "\n";
        out << "  NAME " << s.name << "\n";
        out << "  AMBIENT " << s.light << "\n";
        // Friction, gravity and elasticity get a line only when they differ from these values. The
        // comparison is exact, which works for an untouched default or for the same number typed
        // in the description.
        if (s.friction != 1.0f)
            out << "  FRICTION " << fmt(s.friction) << "\n";
        if (s.gravity != -60.0f)
            out << "  GRAVITY " << fmt(s.gravity) << "\n";
        if (s.elasticity != 0.3f)
            out << "  ELASTICITY " << fmt(s.elasticity) << "\n";
        if (!s.vadjoin.empty())
            out << "  VADJOIN " << sectorIndex(desc, s.vadjoin) << "\n";
        if (!s.floorSound.empty())
            out << "  FLOOR SOUND " << s.floorSound << "\n";
        out << "  FLOOR Y " << fmt(s.floorY) << " " << tex(s.floorTex, "") << " " << fmt(s.floorOff[0]) << " "
            << fmt(s.floorOff[1]) << " " << fmt(s.floorOff[2]) << "\n";
        out << "  CEILING Y " << fmt(s.ceilingY) << " " << tex(s.ceilingTex, "") << " " << fmt(s.ceilingOff[0]) << " "
            << fmt(s.ceilingOff[1]) << " " << fmt(s.ceilingOff[2]) << "\n";
        const std::string* overTex[2] = {&s.floorOverTex, &s.ceilingOverTex};
        const float* overOff[2] = {s.floorOverOff, s.ceilingOverOff};
        for (int k = 0; k < 2; ++k)
            out << (k == 0 ? "  F_OVERLAY " : "  C_OVERLAY ") << (overTex[k]->empty() ? -1 : tex(*overTex[k], ""))
                << " " << fmt(overOff[k][0]) << " " << fmt(overOff[k][1]) << " " << fmt(overOff[k][2]) << "\n";
        // The first sector carries the checksum compensation: its OFFSET
        // values are read and not used.
        if (si == 0)
            out << "  FLOOR OFFSETS 1\n  OFFSET: 0 0 0 0 FLAGS: 0 " << compensation << "\n";
        else
            out << "  FLOOR OFFSETS 0\n";
        out << "  FLAGS " << s.flags << " " << s.flags2 << "\n";
        // The slope bits decide whether a hinge line follows, and si names the sector itself as
        // the one that holds the hinge wall.
        if (s.flags & 0x40000000u)
            out << "  SLOPEDFLOOR " << si << " " << s.slopeWall[0] << " " << fmt(s.slopeAngle[0]) << "\n";
        if (s.flags & 0x80000000u)
            out << "  SLOPEDCEILING " << si << " " << s.slopeWall[1] << " " << fmt(s.slopeAngle[1]) << "\n";
        out << "  LAYER " << fmt(s.layer) << "\n";
        // There is one vertex per wall, namely its starting corner, so a wall's own number is also
        // its first vertex. The last wall wraps round: in a sector of four corners, wall 3 runs
        // from vertex 3 to vertex 0.
        out << "  VERTICES " << s.walls.size() << "\n";
        for (const LevelDescWall& w : s.walls)
            out << "    X: " << fmt(w.x) << " Z: " << fmt(w.z) << "\n";
        out << "  WALLS " << s.walls.size() << "\n";
        for (size_t wi = 0; wi < s.walls.size(); ++wi) {
            const LevelDescWall& w = s.walls[wi];
            // The wall id is the sector id moved up by two hexadecimal digits with the wall number
            // below it: wall 3 of sector 12 becomes 1203.
            snprintf(hex, sizeof hex, "%X", uint32_t(s.id << 8 | wi));
            // The upper and lower parts look first at the corner's own option, then at the
            // sector's top or bottom texture, and last at its walls texture, which Resolve
            // requires. So a texture is always found.
            const std::string top = w.top.empty() ? (s.topTex.empty() ? s.wallTex : s.topTex) : w.top;
            const std::string bot = w.bot.empty() ? (s.botTex.empty() ? s.wallTex : s.botTex) : w.bot;
            out << "    WALL: " << hex << " V1: " << wi << " V2: " << (wi + 1) % s.walls.size()
                << " MID: " << tex(w.mid, s.wallTex) << " 0 0 TOP: " << tex(top, "") << " 0 0 BOT: " << tex(bot, "")
                << " 0 0 OVERLAY: " << (w.over.empty() ? -1 : tex(w.over, "")) << " " << fmt(w.overOff[0]) << " "
                << fmt(w.overOff[1]) << " ADJOIN: " << w.adjoin
                << " MIRROR: " << w.mirror << " DADJOIN: -1 DMIRROR: -1 FLAGS: " << w.flags << " 0 LIGHT: " << w.light
                << "\n";
        }
    }
    return out.str();
}

// Objects name their sector by its hexadecimal id, not by the list position used in the level
// text. The lookup is not tested, because Resolve has already refused objects in unknown sectors.
std::string LevelCompiler_WriteObt(const LevelDesc& desc)
{
    std::ostringstream out;
    out << "OBT 1.0\nLEVELNAME " << desc.name << "\nOBJECTS " << desc.objects.size() << "\n";
    // Large enough for the worst line: the name has at most 32 characters, each of the four floats
    // at most 45, and the integers are 32 bits wide.
    char line[512];
    for (const LevelDescObject& o : desc.objects) {
        const LevelDescSector& s = desc.sectors[size_t(sectorIndex(desc, o.sector))];
        snprintf(line, sizeof line,
                 "NAME: %s ID: %X SECTOR: %X X: %.4f Y: %.4f Z: %.4f PCH: 0 YAW: %.4f ROL: 0 FLAGS: %u %u\n",
                 o.name.c_str(), o.id, s.id, double(o.x), double(o.y), double(o.z), double(o.yaw), o.flags, o.flags2);
        out << line;
    }
    return out.str();
}

// Each mechanism becomes an item with a single sequence. A wall number of 0 or more makes it a
// LINE item for that wall, and a negative one a SECTOR item. The lines of the block are copied as
// parseMechLine joined them.
std::string LevelCompiler_WriteInf(const LevelDesc& desc)
{
    std::ostringstream out;
    out << "# " << desc.name << ": written by the level compiler\n";
    out << "INF 1.0\n";
    out << "ITEMS " << desc.mechanics.size() << "\n";
    for (const LevelDescMech& m : desc.mechanics) {
        if (m.wall >= 0)
            out << "ITEM: LINE NAME: " << m.sector << " NUM: " << m.wall << "\n";
        else
            out << "ITEM: SECTOR NAME: " << m.sector << " NUM: 0\n";
        out << "  SEQ\n";
        out << "    CLASS: " << (m.elevator ? "ELEVATOR" : "TRIGGER");
        if (!m.kind.empty())
            out << " " << m.kind;
        out << "\n";
        for (const std::string& line : m.lines)
            out << "      " << line << "\n";
        out << "  SEQEND\n";
    }
    return out.str();
}

// No conversion is left to do, since parseAtxLine already stored each instruction in its file
// form.
std::string LevelCompiler_WriteAtx(const LevelDescTexture& program)
{
    std::ostringstream out;
    out << "ATX 1.0\n";
    // The table holds the instructions up to the last TEXTURE line.
    out << "INST " << program.program.size() << "\n";
    for (const std::string& line : program.program)
        out << line << "\n";
    return out.str();
}

// The item's name is its file name up to the first dot, so "lamp.itm" gives "lamp". A name without
// a dot is used whole, because substr accepts npos as a length.
std::string LevelCompiler_WriteItem(const LevelDescItem& item)
{
    std::ostringstream out;
    std::string base = item.file.substr(0, item.file.find('.'));
    out << "ITEM 1.0\nNAME " << base << "\nFUNC " << item.func << "\nANIM " << item.anim << "\n";
    out << "DATA " << item.fields.size() << "\n";
    for (const std::string& f : item.fields)
        out << "  " << f << "\n";
    return out.str();
}

// ---------------------------------------------------------------- compile

namespace {

bool writeText(const std::string& path, const std::string& text)
{
    return BmbWriter_WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The token file of a text file, made by the game's tokenizer; the checksum
// of the tokens as the loader reads them. False on any failure.
bool tokenize(ModuleServices* phs, uint32_t parser, const std::string& textPath, const std::string& tokenPath,
              uint32_t* checksum)
{
    MFILE in = phs->fileOpen(textPath.c_str(), "rb");
    MFILE out = phs->fileOpen(tokenPath.c_str(), "wb");
    bool ok = in && out && Tokenize_TokenizeFile(parser, in, out) == 0;
    // Either open may have failed alone, so each handle is tested on its own. The output has to be
    // closed before it is opened again for reading, or the tokens might not all be on disk.
    if (in)
        phs->fileClose(in);
    if (out)
        phs->fileClose(out);
    if (!ok)
        return false;
    MFILE tokens = phs->fileOpen(tokenPath.c_str(), "rb");
    if (!tokens)
        return false;
    TokenState* state = Tokenize_BeginParsing(tokens, parser);
    if (!state) {
        phs->fileClose(tokens);
        return false;
    }
    // No token is looked at; the loop only moves the reader through the entire file, so that the
    // checksum covers all of it.
    while (Tokenize_PeekToken(state) != -1)
        Tokenize_SkipToken(state);
    // Taken before Tokenize_EndParsing, after which the state must no longer be used.
    bool broken = state->broken != 0;
    Tokenize_EndParsing(state, checksum);
    phs->fileClose(tokens);
    return !broken;
}

// "demo1.lvt" -> "demo1.lvb": the tokenized form's name.
std::string tokenName(const std::string& name)
{
    return name.substr(0, name.size() - 1) + "b";
}

}  // namespace

// The output names are appended to dir as they are, so dir has to end with a separator. On success
// files lists the names, without the directory, in the order written. After a later failure it
// holds those finished so far, and their files stay on disk. If parsing or resolving fails,
// nothing is written and files keeps its old content.
bool LevelCompiler_Compile(const std::string& text, const std::string& dir, std::vector<std::string>* files,
                           std::string* error, ModuleServices* services)
{
    LevelDesc desc;
    if (!LevelCompiler_Parse(text, &desc, error) || !LevelCompiler_Resolve(&desc, error))
        return false;
    // Without a table of the caller's, the tokenizer with the level grammars
    // and the picture writer run on the writer's table for this compile only.
    MediaWriterModules modules(services ? MEDIAWRITER_PCX : MEDIAWRITER_PCX | MEDIAWRITER_TOKENIZE);
    // Both grammars are registered before the first call of tokenize. The modules object above has
    // to live to the end of the function, since the files are written through what it started.
    if (modules.Started(MEDIAWRITER_TOKENIZE)) {
        Tokenize_RegisterParser(LEVEL_PARSER_LVT, Level_lvtGrammar, Level_lvtGrammarCount);
        Tokenize_RegisterParser(LEVEL_PARSER_OBT, Level_obtGrammar, Level_obtGrammarCount);
    }
    ModuleServices* phs = services ? services : MediaWriter_Services();
    files->clear();
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };

    // The level file: measured with 0 in the compensation slot, then written
    // with the value that brings the checksum to the fixed one.
    const std::string lvt = desc.name + ".lvt", lvb = tokenName(lvt);
    uint32_t sum = 0;
    if (!writeText(dir + lvt, LevelCompiler_WriteLvt(desc, 0)) || !tokenize(phs, LEVEL_PARSER_LVT, dir + lvt, dir + lvb, &sum))
        return fail("cannot tokenize " + lvt);
    // Unsigned subtraction wraps, so a sum above the target works as well: for a target of 100 and
    // a sum of 250 the value is 4294967146, and adding it to 250 gives 100 modulo 2^32. This holds
    // as long as the slot's number enters the checksum by plain addition.
    const uint32_t compensation = LEVEL_FIXED_CHECKSUM - sum;
    if (!writeText(dir + lvt, LevelCompiler_WriteLvt(desc, compensation)) ||
        !tokenize(phs, LEVEL_PARSER_LVT, dir + lvt, dir + lvb, &sum))
        return fail("cannot tokenize " + lvt);
    // Confirms that assumption on the finished token file, so a change to the tokenizer or the
    // level text that breaks it is reported here.
    if (sum != LEVEL_FIXED_CHECKSUM)
        return fail("the level's checksum did not come out as the fixed value");
    files->push_back(lvt);
    files->push_back(lvb);

    const std::string obt = desc.name + ".obt", obb = tokenName(obt);
    // The object file is tokenized in the same way, but its checksum is not adjusted or compared;
    // sum is only a place for the result.
    if (!writeText(dir + obt, LevelCompiler_WriteObt(desc)) || !tokenize(phs, LEVEL_PARSER_OBT, dir + obt, dir + obb, &sum))
        return fail("cannot tokenize " + obt);
    files->push_back(obt);
    files->push_back(obb);

    for (const LevelDescItem& item : desc.items) {
        if (!writeText(dir + item.file, LevelCompiler_WriteItem(item)))
            return fail("cannot write " + item.file);
        files->push_back(item.file);
    }

    // One palette is built for the whole level and passed to every picture, so that a colour index
    // means the same in the textures and in the colour maps.
    const Palette palette = LevelArt_BuildPalette();
    if (!MediaWriter_WritePcx(dir + desc.palette, LevelArt_BuildColorMaps(palette), 256, 128, palette, services))
        return fail("cannot write " + desc.palette);
    files->push_back(desc.palette);
    // A level without elevators and triggers gets no INF file at all, rather than one with zero
    // items.
    if (!desc.mechanics.empty()) {
        const std::string inf = desc.name + ".inf";
        if (!writeText(dir + inf, LevelCompiler_WriteInf(desc)))
            return fail("cannot write " + inf);
        files->push_back(inf);
    }
    for (const LevelDescTexture& t : desc.textures) {
        // Animated textures are text files that name other textures, so they have no picture of
        // their own to draw.
        if (t.animated) {
            if (!writeText(dir + t.file, LevelCompiler_WriteAtx(t)))
                return fail("cannot write " + t.file);
            files->push_back(t.file);
            continue;
        }
        if (!MediaWriter_WritePcx(dir + t.file, LevelArt_DrawTexture(t.kind, t.width, t.height), t.width, t.height,
                               palette, services))
            return fail("cannot write " + t.file);
        files->push_back(t.file);
    }
    return true;
}

// Exits with 2 for wrong usage, 1 for a failure while working and 0 on success. The archive is
// optional, and the single files are written in either case.
int Mklevel_Main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: mklevel DESCRIPTION OUTDIR [ARCHIVE.bmb]\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!BmbWriter_ReadFile(argv[1], bytes)) {
        fprintf(stderr, "mklevel: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string dir = argv[2];
    // Compile joins directory and file name without adding anything between them. The test for an
    // empty string also guards back(), which needs at least one character.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    std::vector<std::string> files;
    std::string error;
    if (!LevelCompiler_Compile(std::string(bytes.begin(), bytes.end()), dir, &files, &error)) {
        fprintf(stderr, "mklevel: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (argc > 3) {
        std::vector<BmbMember> members;
        // Members are read back from the output directory, so the archive holds the same bytes as
        // the single files. They are stored under their bare names and in the order in which they
        // were written.
        for (const std::string& name : files) {
            BmbMember m;
            m.name = name;
            m.type = BmbWriter_TypeForName(name);
            if (!BmbWriter_ReadFile(dir + name, m.data)) {
                fprintf(stderr, "mklevel: cannot read %s\n", name.c_str());
                return 1;
            }
            members.push_back(std::move(m));
        }
        if (!BmbWriter_WriteFile(argv[3], BmbWriter_Build(members))) {
            fprintf(stderr, "mklevel: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
