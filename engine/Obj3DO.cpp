// The 3D model module: the '3DOF' loader and handler, and its life cycle.

#include "engine/Obj3DO.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "content/Texture.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "engine/Obj3D.h"

namespace {

// One life record is shared by every entry point below. Phs() reads the services from it, so the
// loader, the free routine and the resource handler depend on Obj3DO_SysInitialize having filled
// it.
ModuleLife g_life = {"Obj3DO", nullptr, false, false};

// Each text conversion in this file is limited to 127 characters, which leaves room for the
// terminating zero in a buffer of this size. Change the two together.
constexpr int32_t kLine = 128;
constexpr int32_t kMajor = 2, kMinor = 0;

ModuleServices* Phs(void)
{
    return ModuleLife_Services(&g_life);
}

// The name wins over the number beside it: "200 FLAT GREY" gives colour 32. The passed colour
// comes back only when the name is not in the table, and that costs a debug message but never
// fails the load.
int32_t ColourFromName(const char* name, int32_t colour)
{
    static const struct {
        const char* name;
        int32_t colour;
    } names[] = {{"BLACK", 39}, {"DYNBROWN", 216}, {"KNIFEBROWN", 153}, {"GREY", 32}};
    for (const auto& n : names)
        if (!strcasecmp(name, n.name))
            return n.colour;
    Phs()->debugPrint("obj3DO_GetColorFromString:  unrecognized color name\n");
    return colour;
}

// The shade kind of a keyword: 0..4, 5 for VERTEX, -1 for none.
int ShadeFromName(const char* name)
{
    // The position in this table is stored directly as the polygon's shadeKind for the first five
    // names, so their order must agree with the SHADE_ constants. VERTEX, at 5, is handled apart
    // in ReadPolygons.
    static const char* const names[] = {"FLAT", "GOURAUD", "TEXTURE", "GOURTEX", "PLANE", "VERTEX"};
    for (int i = 0; i < 6; ++i)
        if (!strcasecmp(name, names[i]))
            return i;
    return -1;
}

// Keeps a texture fraction in the range from 0 up to, but not including, 1. Once scaled, the
// coordinate then stays inside the texture: 1.0 on a texture 64 wide becomes about 63.99999, still
// in column 63, and not 64.
float ClampFraction(float f)
{
    // Written as a negated comparison so that a NaN, which compares false with everything, also
    // ends as 0.
    if (!(f > 0.0f))
        return 0.0f;
    return f >= 1.0f ? 0.99999988f : f;
}

// The loader's state over one file.
struct Loader {
    // The caller of Obj3DO_Load opens and closes this file; the loader only reads forward through
    // it.
    MFILE file;
    // Points into the locked model block, so it is good only while Obj3DO_Load holds the lock.
    Object3D* model;
    // Holds the last line read until the next call of Next. Error messages quote it, and
    // ReadVertices hands the polygon-list line to ReadPolygons through it.
    char line[kLine];

    bool Next() { return Level_ParseLineWith(Phs(), file, line, kLine, 0) != 0; }
};

// Gives a size of 0 by 0 when there is no texture or its handle yields no data. Texture
// coordinates scaled by that size all become 0, and the load goes on.
void TextureSize(intptr_t texture, float* width, float* height)
{
    *width = *height = 0.0f;
    if (!texture)
        return;
    const auto* info = static_cast<const TextureInfo*>(MEMREF(reinterpret_cast<MHANDLE>(texture)));
    if (info) {
        *width = float(info->width);
        *height = float(info->height);
    }
}

// Header lines: "KEYWORD %d" or "KEYWORD %s".
bool ReadCount(Loader& ld, const char* pattern, int32_t* value, const char* message)
{
    // Each header line is mandatory and its place is fixed: a missing line and a line with another
    // keyword fail alike.
    if (!ld.Next() || sscanf(ld.line, pattern, value) != 1) {
        Phs()->errorPrint(message, ld.line);
        return false;
    }
    return true;
}

// Checks that the line is there and has a word after its keyword. The word itself is dropped, so
// the model's name and palette in the file have no effect on the loaded model.
bool ReadWord(Loader& ld, const char* pattern, const char* message)
{
    char word[kLine];
    if (!ld.Next() || sscanf(ld.line, pattern, word) != 1) {
        Phs()->errorPrint(message, ld.line);
        return false;
    }
    return true;
}

// Fills the model's texture list in file order, which is the order the objects' TEXTURE indexes
// refer to. A texture that cannot be found does not fail the load; only lack of memory for the
// list does.
bool ReadTextures(Loader& ld, int32_t count)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    if (count <= 0)
        return true;
    m->textures = static_cast<Obj3DTexture*>(phs->memAlloc(sizeof(Obj3DTexture) * size_t(count)));
    if (!m->textures) {
        phs->errorPrint("Obj3do_Load: Out of memory for %d textures\n", count);
        return false;
    }
    // Cleared before the count is set, because Obj3DO_Free walks all textureCount entries and
    // skips those that are 0. That holds even when the list stops early and the last entries are
    // never filled.
    std::memset(m->textures, 0, sizeof(Obj3DTexture) * size_t(count));
    m->textureCount = count;
    for (int32_t i = 0; i < count; ++i) {
        char name[kLine];
        if (!ld.Next() || sscanf(ld.line, " TEXTURE: %127s", name) != 1) {
            phs->errorPrint("Object3D_Load: Premature end of texture list, expected: %d, got %d\n", count, i);
            break;
        }
        intptr_t texture = Res_Alloc(ResType("TXTM"), name);
        // A missing texture is replaced by the default one. If that fails too, the entry stays 0
        // and polygons using it get texture 0 and zero texture coordinates.
        if (!texture) {
            phs->warningPrint("Object3d_Load: <%s> NOT FOUND - using default: <%s>", name, "sysdef.pcx");
            texture = Res_Alloc(ResType("TXTM"), "sysdef.pcx");
            if (!texture)
                phs->errorPrint("Object3d_Load: Default texture:<%s> NOT FOUND ", "sysdef.pcx");
        }
        m->textures[i].texture = texture;
    }
    return true;
}

// One object's place in the model: its texture (by index, -1 none, and the
// texture itself) and where its vertices and polygons begin.
struct ObjectPart {
    int32_t textureIndex;
    intptr_t texture;
    int32_t firstVertex;
    int32_t firstPolygon;
};

// The polygon list's outcome: the object goes on to its texture section,
// ends here (a list cut short), or the load fails.
enum class PolygonsRead { Continue, ObjectEnds, Failed };

// The OBJECT "name" and TEXTURE <index> lines.
bool ReadObjectHead(Loader& ld, ObjectPart* part)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    char name[kLine];
    // The scan set needs at least one character between the quotes, so an empty name fails here
    // and is tested by hand below. The 9 characters compared there are OBJECT, a space and the two
    // quotes.
    if (!ld.Next() || sscanf(ld.line, " OBJECT \"%127[^\"]\"", name) != 1) {
        // An object named "" is still an object.
        if (std::strncmp(ld.line + std::strspn(ld.line, " \t"), "OBJECT \"\"", 9) != 0) {
            phs->errorPrint("Obj3do_Load: Expecting OBJECT \"name\"\nGot <%s>\n", ld.line);
            return false;
        }
    }
    int32_t textureIndex = -1;
    if (!ld.Next() || sscanf(ld.line, " TEXTURE %d", &textureIndex) != 1) {
        phs->errorPrint("Obj3DO_Load: Expecting TEXTURE <name>\n");
        phs->errorPrint("got <%s>\n", ld.line);
        return false;
    }
    // With 3 textures the accepted values are -1, 0, 1 and 2. The check must come before the index
    // is used on the texture list just below.
    if (textureIndex < -1 || textureIndex >= m->textureCount) {
        phs->errorPrint("Obj3DO_Load: Texture index %d out of range, the model has %d textures\n", textureIndex,
                        m->textureCount);
        return false;
    }
    part->textureIndex = textureIndex;
    part->texture = textureIndex >= 0 ? m->textures[textureIndex].texture : 0;
    return true;
}

// The VERTICES <count> line and the vertex list, appended to the model's
// vertices. On success the line after the list (the polygon-list line) is in
// ld.line.
bool ReadVertices(Loader& ld)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    int32_t vertexCount = 0;
    if (!ld.Next() || sscanf(ld.line, " VERTICES %d", &vertexCount) != 1) {
        phs->errorPrint("Obj3DO_Load: Expecting VERTICES <count>\n");
        phs->errorPrint("got <%s>\n", ld.line);
        return false;
    }
    // A list shorter than its count is tolerated. If VERTICES says 8 but the sixth line is
    // "TRIANGLES 12", that line fails the vertex pattern, five vertices are kept, and the line is
    // left in place for ReadPolygons instead of being skipped.
    bool pending = false;   // the line ending the vertex list is the polygon-list line
    for (int32_t i = 0; i < vertexCount; ++i) {
        int32_t index;
        float x, y, z;
        // The leading number is parsed but not used: a vertex gets its index from its place in the
        // list.
        if (!ld.Next() || sscanf(ld.line, " %d: %f %f %f ", &index, &x, &y, &z) != 4) {
            phs->errorPrint("Object3D_Load: Premature end of vertex list, expected: %d, got %d\n", vertexCount, i);
            pending = true;
            break;
        }
        // The array was allocated from the header's total before any object was read, so the
        // objects together must not exceed it. With a total of 10 and a first object of 8, the
        // third vertex of the second object is refused.
        if (m->vertexCount >= m->vertexCapacity) {
            phs->errorPrint("Obj3do_Load: More vertices than the header's %d\n", m->vertexCapacity);
            return false;
        }
        // Text such as "nan" or "inf" is accepted by the float conversion, so it has to be stopped
        // here before normals and the radius are computed from it.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            phs->errorPrint("Obj3do_Load: Vertex %d is not a finite point\n", m->vertexCount);
            return false;
        }
        float* v = m->vertices + 3 * m->vertexCount;
        v[0] = x;
        v[1] = y;
        v[2] = z;
        ++m->vertexCount;
    }
    // After a full list the next line still has to be fetched. At the end of the file the buffer
    // is emptied, so that ReadPolygons reports a missing polygon list and does not parse the last
    // vertex line again.
    if (!pending && !ld.Next())
        ld.line[0] = 0;
    return true;
}

// The TRIANGLES or QUADS <count> line in ld.line and the polygon list: each
// polygon's corners name the object's own vertices.
PolygonsRead ReadPolygons(Loader& ld, const ObjectPart& part)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    int32_t polygonCount = 0, sides = 0;
    // The keyword sets the number of corners for the whole list, so one object cannot mix
    // triangles and quads.
    if (sscanf(ld.line, " TRIANGLES %d", &polygonCount) == 1)
        sides = 3;
    else if (sscanf(ld.line, " QUADS %d", &polygonCount) == 1)
        sides = 4;
    else {
        phs->errorPrint("Obj3DO_Load: Expecting a polygon specifier (TRIANGLE or QUAD)\n");
        phs->errorPrint("got <%s>\n", ld.line);
        return PolygonsRead::Failed;
    }
    for (int32_t i = 0; i < polygonCount; ++i) {
        int32_t index, a[4] = {0, 0, 0, 0}, colour;
        char shade[kLine], colourName[kLine];
        const bool ok = ld.Next() &&
                        (sides == 3 ? sscanf(ld.line, " %d: %d %d %d %d %127s %127s", &index, &a[0], &a[1], &a[2],
                                             &colour, shade, colourName) == 7
                                    : sscanf(ld.line, " %d: %d %d %d %d %d %127s %127s", &index, &a[0], &a[1], &a[2],
                                             &a[3], &colour, shade, colourName) == 8);
        if (!ok) {
            if (sides == 3) {
                phs->errorPrint("Object3D_Load: Triangle list load aborted at line <%s>\n", ld.line);
                phs->errorPrint("Object3D_Load: Premature end of triangles list, expected: %d, got %d\n",
                                polygonCount, i);
            } else {
                phs->errorPrint("Object3D_Load: Premature end of quad list, expected: %d, got %d\n", polygonCount,
                                i);
            }
            // The polygons read so far are kept and the load carries on with the next object.
            return PolygonsRead::ObjectEnds;   // the object ends here, without its texture section
        }
        if (m->polygonCount >= m->polygonCapacity) {
            phs->errorPrint("Obj3do_Load: More polygons than the header's %d\n", m->polygonCapacity);
            return PolygonsRead::Failed;
        }
        const int kind = ShadeFromName(shade);
        if (kind < 0) {
            phs->errorPrint("Obj3DO_Load: Invalid shade type: %s\n", shade);
            return PolygonsRead::Failed;
        }
        for (int k = 0; k < sides; ++k) {
            // Corners are local to the object: with firstVertex 8, corner 2 means model vertex 10.
            // The sum is made in 64 bits so that a huge corner number cannot wrap round and pass
            // the range check.
            const int64_t global = int64_t(a[k]) + part.firstVertex;
            // Only vertices already stored count, so an object whose vertex list was cut short is
            // checked against what it really has, not against its stated count.
            if (a[k] < 0 || global >= m->vertexCount) {
                phs->errorPrint("Obj3do_Load: Polygon %d names vertex %d, its object has %d\n", m->polygonCount,
                                a[k], m->vertexCount - part.firstVertex);
                return PolygonsRead::Failed;
            }
        }
        Polygon3D* poly = m->polygons + m->polygonCount;
        // A nonzero answer means the allocation failed. The polygon is counted only after this
        // succeeds, so Obj3DO_Free visits only polygons whose list was set up.
        if (Obj3D_AllocVertexList(poly, sides)) {
            phs->errorPrint("Obj3do_Load: Out of memory\n");
            return PolygonsRead::Failed;
        }
        ++m->polygonCount;
        poly->index = m->polygonCount - 1;
        for (int k = 0; k < sides; ++k)
            poly->vertexIndexes[k] = a[k] + part.firstVertex;
        poly->colour = ColourFromName(colourName, colour);
        poly->texture = part.texture;
        // VERTEX is a property of the model and not of a polygon: the polygon is stored as flat
        // and the model's draw mode is switched to points.
        if (kind == 5) {
            poly->shadeKind = SHADE_FLAT;
            m->drawMode = OBJ3D_POINTS;
        } else {
            poly->shadeKind = kind;
            // The flag is collected here over all objects, and LoadInto later uses it to decide
            // whether vertex normals are needed.
            if (kind == SHADE_GOURAUD || kind == SHADE_GOURTEX)
                m->drawMode |= OBJ3D_GOURAUD;
        }
    }
    return PolygonsRead::Continue;
}

// The TEXTURE VERTICES <count> line and the list: up to count (u, v)
// fractions into uv, their number into *texVertices.
bool ReadTextureVertices(Loader& ld, float uv[OBJ3D_MAX_TEXVERTICES * 2], int32_t* texVertices)
{
    ModuleServices* phs = Phs();
    int32_t texVertexCount = 0;
    if (!ld.Next() || sscanf(ld.line, " TEXTURE VERTICES %d", &texVertexCount) != 1) {
        phs->errorPrint("Obj3DO_Load: Expecting TEXTURE VERTICES <num>\n");
        phs->errorPrint("got <%s>\n", ld.line);
        return false;
    }
    // The caller's array has a fixed size of two floats per texture vertex, so a larger count must
    // be refused before the first write.
    if (texVertexCount > OBJ3D_MAX_TEXVERTICES) {
        phs->errorPrint("Obj3do_Load: Object has %d texture vertices, max is %d\n", texVertexCount,
                        OBJ3D_MAX_TEXVERTICES);
        return false;
    }
    *texVertices = 0;
    for (int32_t i = 0; i < texVertexCount; ++i) {
        int32_t index;
        float u, v;
        if (!ld.Next() || sscanf(ld.line, " %d: %f %f ", &index, &u, &v) != 3) {
            phs->errorPrint("Object3D_Load: Premature end of quad list, expected: %d, got %d\n", texVertexCount, i);
            // A short list is accepted. *texVertices then holds the number really read, and
            // ReadTexturePolygons checks its indexes against that number, so unset pairs are not
            // used.
            break;
        }
        uv[2 * *texVertices] = ClampFraction(u);
        uv[2 * *texVertices + 1] = ClampFraction(v);
        ++*texVertices;
    }
    return true;
}

// The TEXTURE TRIANGLES or TEXTURE QUADS list, when there is one: each
// line gives the object's polygon of the same place its texture
// coordinates, in texels of the object's texture.
bool ReadTexturePolygons(Loader& ld, const ObjectPart& part, const float* uv, int32_t texVertices)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    // The end of the file here is no failure: the object's polygons simply keep no texture
    // coordinates from this list.
    if (!ld.Next())
        return true;
    int32_t texPolygonCount = 0, texSides = 0;
    if (sscanf(ld.line, " TEXTURE TRIANGLES %d", &texPolygonCount) == 1)
        texSides = 3;
    else if (sscanf(ld.line, " TEXTURE QUADS %d", &texPolygonCount) == 1)
        texSides = 4;
    else
        return true;
    float width, height;
    TextureSize(part.texture, &width, &height);
    const int32_t objectPolygons = m->polygonCount - part.firstPolygon;
    for (int32_t i = 0; i < texPolygonCount; ++i) {
        int32_t index, t[4] = {0, 0, 0, 0};
        const bool ok = ld.Next() && (texSides == 3 ? sscanf(ld.line, " %d: %d %d %d ", &index, &t[0], &t[1], &t[2]) == 4
                                                    : sscanf(ld.line, " %d: %d %d %d %d ", &index, &t[0], &t[1],
                                                             &t[2], &t[3]) == 5);
        if (!ok) {
            if (texSides == 3)
                phs->errorPrint("Object3D_Load: Premature end of Texture triangle list, expected: %d, got %d\n",
                                texPolygonCount, i);
            else
                phs->errorPrint("Object3D_Load: Premature end of Texture Quad list, expected: %d, got %d\n",
                                texPolygonCount, i);
            break;
        }
        // The line has already been read at this point, which keeps the reader in step so that the
        // next object starts on its own OBJECT line.
        if (i >= objectPolygons)
            continue;   // more texture polygons than polygons: the extra lines are dropped
        Polygon3D* poly = m->polygons + part.firstPolygon + i;
        // The coordinate array gets one pair per corner, and its size is later taken from the
        // polygon's vertexCount, so both corner counts must agree.
        if (poly->vertexCount != texSides) {
            phs->errorPrint("Obj3do_Load: Texture polygon %d has %d corners, its polygon %d\n", i, texSides,
                            poly->vertexCount);
            return false;
        }
        for (int k = 0; k < texSides; ++k)
            if (t[k] < 0 || t[k] >= texVertices) {
                phs->errorPrint("Obj3do_Load: Texture polygon %d names texture vertex %d, the object has %d\n", i,
                                t[k], texVertices);
                return false;
            }
        // Releases coordinates the polygon may already hold, so that the new array does not leave
        // the old one behind.
        if (poly->texCoords)
            phs->memFree(poly->texCoords);
        poly->texCoords = static_cast<float*>(phs->memAlloc(sizeof(float) * 2 * size_t(texSides)));
        if (!poly->texCoords) {
            phs->errorPrint("Obj3do_Load: Out of memory\n");
            return false;
        }
        for (int k = 0; k < texSides; ++k) {
            // Fractions become texels here. On a texture 64 wide and 128 high, the pair (0.5,
            // 0.25) is stored as (32, 32).
            poly->texCoords[2 * k] = uv[2 * t[k]] * width;
            poly->texCoords[2 * k + 1] = uv[2 * t[k] + 1] * height;
        }
    }
    return true;
}

// One object; false when the load fails.
bool ReadObject(Loader& ld)
{
    Object3D* m = ld.model;
    // The two start positions are filled in step by step below: each must be taken just before its
    // list is read, since reading moves the model's running counts on.
    ObjectPart part{-1, 0, 0, 0};
    if (!ReadObjectHead(ld, &part))
        return false;
    part.firstVertex = m->vertexCount;
    if (!ReadVertices(ld))
        return false;
    part.firstPolygon = m->polygonCount;
    switch (ReadPolygons(ld, part)) {
    case PolygonsRead::Failed: return false;
    case PolygonsRead::ObjectEnds: return true;
    case PolygonsRead::Continue: break;
    }
    // An untextured object has no texture section, so the next line already belongs to the
    // following object and must not be consumed.
    if (part.textureIndex == -1)
        return true;
    float uv[OBJ3D_MAX_TEXVERTICES * 2];
    int32_t texVertices = 0;
    if (!ReadTextureVertices(ld, uv, &texVertices))
        return false;
    return ReadTexturePolygons(ld, part, uv, texVertices);
}

// Reads the whole file in its fixed order: version, header counts with their allocations,
// textures, objects, then the derived data. On failure it just returns false and leaves what it
// allocated in the model; Obj3DO_Load then frees it all.
bool LoadInto(Loader& ld)
{
    ModuleServices* phs = Phs();
    Object3D* m = ld.model;
    int32_t major = 0, minor = 0;
    if (!ld.Next() || sscanf(ld.line, " 3DO %d.%d", &major, &minor) != 2) {
        phs->warningPrint("Obj3do_Load: Expecting '3DO (major#).(minor#)'\n");
        phs->warningPrint("got <%s>\n", ld.line);
        return false;
    }
    // Both parts must match exactly, so 2.1 is refused just as 3.0 is.
    if (major != kMajor || minor != kMinor) {
        phs->errorPrint("Obj3do_Load: Invalid version number (%d.%d), supported: (%d.%d)\n", major, minor, kMajor,
                        kMinor);
        return false;
    }
    int32_t objects = 0, vertices = 0, polygons = 0, textures = 0;
    if (!ReadWord(ld, " 3DONAME %127s", "Obj3do_Load: Expecting 3DONAME name\nGot <%s>\n") ||
        !ReadCount(ld, " OBJECTS %d", &objects, "Obj3do_Load: Expecting OBJECTS #\nGot <%s>\n") ||
        !ReadCount(ld, " VERTICES %d", &vertices, "Obj3do_Load: Expecting VERTICES #\nGot <%s>\n"))
        return false;
    // The range is checked before the size is computed, so a negative or huge count never reaches
    // the allocator. Zero is allowed and leaves the array unallocated.
    if (vertices > OBJ3D_MAX_VERTICES || vertices < 0) {
        phs->errorPrint("Obj3do_Load: Object has %d vertices, max is %d\n", vertices, OBJ3D_MAX_VERTICES);
        return false;
    }
    if (vertices > 0) {
        m->vertices = static_cast<float*>(phs->memAlloc(sizeof(float) * 3 * size_t(vertices)));
        if (!m->vertices)
            return false;
    }
    m->vertexCapacity = vertices;
    if (!ReadCount(ld, " POLYGONS %d", &polygons, "Obj3do_Load: Expecting POLYGONS #\nGot <%s>\n"))
        return false;
    if (polygons > OBJ3D_MAX_POLYGONS || polygons < 0) {
        phs->errorPrint("Obj3do_Load: Object has %d polygons, max is %d\n", polygons, OBJ3D_MAX_POLYGONS);
        return false;
    }
    if (polygons > 0) {
        m->polygons = static_cast<Polygon3D*>(phs->memAlloc(sizeof(Polygon3D) * size_t(polygons)));
        if (!m->polygons)
            return false;
        // Clearing matters because ReadTexturePolygons and the size request both test a polygon's
        // texCoords for null.
        std::memset(m->polygons, 0, sizeof(Polygon3D) * size_t(polygons));
    }
    m->polygonCapacity = polygons;
    if (!ReadWord(ld, " PALETTE %127s", "Obj3do_Load: Expecting PALETTE #\nGot <%s>\n") ||
        !ReadCount(ld, " TEXTURES %d", &textures, "Obj3do_Load: Expecting TEXTURES #\nGot <%s>\n"))
        return false;
    if (textures > OBJ3D_MAX_TEXTURES || textures < 0) {
        phs->errorPrint("Obj3do_Load: Object has %d textures, max is %d\n", textures, OBJ3D_MAX_TEXTURES);
        return false;
    }
    if (!ReadTextures(ld, textures))
        return false;
    for (int32_t i = 0; i < objects; ++i)
        if (!ReadObject(ld))
            return false;
    // Normals and radius are derived last, when the vertices and polygons of every object are in
    // place.
    if (Obj3D_CalcFaceNormals(m))
        return false;
    // Vertex normals are computed only when some polygon asked for Gouraud shading.
    if ((m->drawMode & OBJ3D_GOURAUD) && Obj3D_CalcVertexNormals(m))
        return false;
    Obj3D_CalcRadius(m);
    return true;
}

}   // namespace

// ---- Life cycle ----------------------------------------------------------------------

int Obj3DO_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&g_life, services, desc, Obj3DO_SysInitialize) != 0)
        return 1;
    // The instance code gets its services through Obj3D and not through g_life, so they are passed
    // on here as well.
    Obj3D_SetServices(services);
    if (desc) {
        desc->terminate = Obj3DO_SysTerminate;
        desc->startup = Obj3DO_SysStartup;
        desc->shutdown = Obj3DO_SysShutdown;
        desc->save = Obj3DO_SysSave;
        desc->restore = Obj3DO_SysRestore;
        desc->pause = Obj3DO_Pause;
        desc->resume = Obj3DO_Resume;
    }
    return 0;
}

void Obj3DO_SysTerminate(void)
{
    ModuleLife_Terminate(&g_life);
    Obj3D_SetServices(nullptr);
}

int Obj3DO_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&g_life) != 0)
        return 1;
    // The answer 3 is the one treated as failure. The start is then marked failed and the object
    // kind is not registered.
    if (Res_RegisterType(ResType("3DOF"), Obj3DO_ResourceHandler) == 3) {
        ModuleLife_Failed(&g_life);
        return 1;
    }
    // The result is ignored on purpose of the flow: without a renderer to take the kind, the
    // module still starts and can load models.
    obj3d_RegisterObjectKind(1);
    ModuleLife_Started(&g_life);
    return 0;
}

void Obj3DO_SysShutdown(void)
{
    // Undoes the startup in reverse: the renderer loses the object kind before the resource type
    // is withdrawn.
    ModuleLife_Shutdown(&g_life);
    obj3d_RegisterObjectKind(0);
    Res_UnregisterType(ResType("3DOF"));
}

// The section is the module header alone, with the sprite module's tag.
int Obj3DO_SysSave(SaveTransferFunc transfer)
{
    // Any nonzero result becomes 1. The state of single instances is not written here; it goes
    // through the world hooks.
    return ModuleLife_SaveHeader(&g_life, transfer, ModuleTag("WaxB"), "Saving: Obj3DO System") ? 1 : 0;
}

int Obj3DO_SysRestore(SaveTransferFunc transfer)
{
    return ModuleLife_RestoreHeader(&g_life, transfer, ModuleTag("WaxB")) ? 1 : 0;
}

int Obj3DO_Pause(void)
{
    return 0;
}

void Obj3DO_Resume(void) {}

// ---- Models ----------------------------------------------------------------------------

MHANDLE Obj3DO_Load(MFILE file)
{
    ModuleServices* phs = Phs();
    MHANDLE h = phs->handleAlloc(sizeof(Object3D));
    if (!h)
        return nullptr;
    auto* model = static_cast<Object3D*>(phs->handleLock(h));
    // Obj3DO_Free asserts that the id equals the handle, also after a failed load, so Obj3D_Init
    // has to leave the id alone. It must run before LoadInto, because the free routine relies on
    // unset arrays being null.
    model->id = h;
    Obj3D_Init(model);
    Loader ld{file, model, {0}};
    const bool ok = LoadInto(ld);
    // The block stays locked while the loader holds a plain pointer into it, and is unlocked on
    // both outcomes before it is freed or handed out.
    phs->handleUnlock(h);
    if (!ok) {
        Obj3DO_Free(h);
        return nullptr;
    }
    return h;
}

// Also cleans up a half-loaded model, which is why each array is tested on its own. Parts go
// before their containers: polygon lists before the polygon array, texture uses before the texture
// list, and the handle last.
void Obj3DO_Free(MHANDLE h)
{
    if (!h)
        return;
    ModuleServices* phs = Phs();
    auto* m = static_cast<Object3D*>(MEMREF(h));
    MR_ASSERT(phs, (h) == (((Object3D*)MEMREF(h))->id));
    if (m->vertices)
        phs->memFree(m->vertices);
    if (m->vertexNormals)
        phs->memFree(m->vertexNormals);
    if (m->faceNormals)
        phs->memFree(m->faceNormals);
    for (int32_t i = 0; i < m->polygonCount && m->polygons; ++i)
        Obj3D_FreeVertexList(&m->polygons[i]);
    if (m->polygons)
        phs->memFree(m->polygons);
    for (int32_t i = 0; i < m->textureCount && m->textures; ++i)
        if (m->textures[i].texture)
            Res_Free(m->textures[i].texture);
    if (m->textures)
        phs->memFree(m->textures);
    phs->handleFree(h);
}

int Obj3DO_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = Phs();
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE file = phs->fileOpen(request->name, "rt");
        if (!file)
            return 0;
        MHANDLE h = Obj3DO_Load(file);
        // Closed before the result is looked at, so a failed load does not leave the file open.
        phs->fileClose(file);
        if (!h)
            return 0;
        // Until the resource is registered nobody else owns the model, so a refusal means it must
        // be freed here.
        if (Res_AddResource(request->type, request->name, intptr_t(h)) != 1) {
            Obj3DO_Free(h);
            return 0;
        }
        return 1;
    }
    case RES_OP_FREE:
        Obj3DO_Free(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE: {
        const auto* m = static_cast<const Object3D*>(MEMREF(reinterpret_cast<MHANDLE>(request->data)));
        // Vertices and polygons are counted by capacity, since that is what was allocated, even if
        // a short list left some unused. Eight vertices add 96 bytes, and each textured triangle
        // adds 24 for its coordinates.
        intptr_t size = sizeof(Object3D) + intptr_t(sizeof(float)) * 3 * m->vertexCapacity +
                        intptr_t(sizeof(Polygon3D)) * m->polygonCapacity +
                        intptr_t(sizeof(Obj3DTexture)) * m->textureCount;
        for (int32_t i = 0; i < m->polygonCount; ++i)
            if (m->polygons[i].texCoords)
                size += intptr_t(sizeof(float)) * 2 * m->polygons[i].vertexCount;
        // Added to the result and not assigned, so the caller sets the starting value.
        request->result += size;
        return 1;
    }
    default:
        return 0;
    }
}
