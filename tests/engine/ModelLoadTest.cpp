/*
 * Feeds small textual 3D models to the loader and checks the geometry, shading data, log messages
 * and resource use counts that come back. Cube builds a valid text which the tests edit by find
 * and replace; Load writes it to a file and parses it, and M turns the returned handle into the
 * object to inspect. The fixture starts the module before a test and purges resources before
 * shutting it down, so handles and instances must be released inside the test. Messages collect in
 * the shared printed() log, which a test clears when an older message could satisfy its search.
 * Later tests cover instances, save streams, actor attachment and generated models.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "tests/content/ContentTest.h"
#include "tools/ModelWriter.h"
#include "world/Actor.h"
#include "world/WorldHooks.h"

namespace {

using content_test::printed;

// A cube of side 2 around the origin: 8 vertices, 6 quads clockwise seen
// from outside in the model's y-down space, the texture section of one texture covering each face.
std::string Cube(const std::string& shade = "TEXTURE", const std::string& textureLine = "TEXTURE: crate.pcx",
                 int textureIndex = 0)
{
    // The exact wording and line order matter, because other tests find and replace pieces of this
    // text. "VERTICES 8" occurs in the header and again in the object, so those tests search with
    // the following line included to hit the right one.
    std::string s = "# a crate\n3DO 2.0\n3DONAME crate\nOBJECTS 1\nVERTICES 8\nPOLYGONS 6\nPALETTE demo.pal\n";
    // A negative index gives an untextured cube: the header announces no textures, textureLine is
    // ignored and the texture section below is left out.
    s += textureIndex >= 0 ? "TEXTURES 1\n" + textureLine + "\n" : "TEXTURES 0\n";
    s += "\nOBJECT \"box\"\nTEXTURE " + std::to_string(textureIndex) + "\nVERTICES 8\n";
    s += "0: -1 -1 -1\n1: 1 -1 -1\n2: 1 1 -1\n3: -1 1 -1\n4: -1 -1 1\n5: 1 -1 1\n6: 1 1 1\n7: -1 1 1\n";
    s += "QUADS 6\n";
    // The faces come in the order -z, +z, -x, +x, -y, +y. CubeWithTextureLoads lists its outward
    // vectors in the same order, so the two tables must change together.
    const char* quads[6] = {"0 1 2 3", "5 4 7 6", "4 0 3 7", "1 5 6 2", "4 5 1 0", "3 2 6 7"};
    for (int i = 0; i < 6; ++i)
        s += std::to_string(i) + ": " + quads[i] + " 40 " + shade + " X\n";
    // Texture corners are fractions of the texture, 0 to 1, and the six faces share the same four.
    // This section comes last, which lets a test append or cut texture lines at the end of the
    // text.
    if (textureIndex >= 0) {
        s += "TEXTURE VERTICES 4\n0: 0 0\n1: 1 0\n2: 1 1\n3: 0 1\nTEXTURE QUADS 6\n";
        for (int i = 0; i < 6; ++i)
            s += std::to_string(i) + ": 0 1 2 3\n";
    }
    return s;
}

// Gives each test a running model module, two texture files and an empty log. A test owns the
// handles it gets from Load and gives them back with Obj3DO_Free.
class ModelLoad : public content_test::ContentTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the service table phs and the file helpers used
        // below belong to it.
        ContentTest::SetUp();
        ASSERT_EQ(Obj3DO_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Obj3DO_SysStartup(), 0);
        // A 16 x 8 texture and the default texture.
        std::vector<uint8_t> pixels(16 * 8);
        // Values run from 16 to 143, so they fit a byte and no two pixels are alike.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(16 + i);
        writePcx("crate.pcx", pixels, 16, 8);
        writePcx("sysdef.pcx", std::vector<uint8_t>(8 * 8, 20), 8, 8);
        // Start-up may have logged something; clearing here means a test's search sees what its
        // own loads printed.
        printed().clear();
    }
    void TearDown() override
    {
        // The reverse of SetUp: cached resources go while the module is still running, then the
        // module stops, then the base fixture.
        Res_PurgeAll();
        Obj3DO_SysShutdown();
        Obj3DO_SysTerminate();
        ContentTest::TearDown();
    }
    // Loads text as a model file; the handle or 0.
    MHANDLE Load(const std::string& text)
    {
        // The same file name is reused, so a second Load in one test replaces the earlier text.
        put("m.3do", text);
        MFILE f = phs.fileOpen("m.3do", "rt");
        // A fatal ASSERT needs a void function, so this records the failure and the next lines
        // return null by hand.
        EXPECT_NE(f, nullptr);
        if (!f)
            return nullptr;
        MHANDLE h = Obj3DO_Load(f);
        // The file is closed whether or not the load succeeded; the handle stays with the caller.
        phs.fileClose(f);
        return h;
    }
    // The handle is not checked, so callers assert that it is not null first. The reference must
    // not be used after Obj3DO_Free.
    static Object3D& M(MHANDLE h) { return *static_cast<Object3D*>(MEMREF(h)); }
    // Walks the resource list for the record holding this data. The result is 0 both for a record
    // without users and for no record at all, so 0 does not prove the resource has left the cache.
    uint32_t Uses(intptr_t data)
    {
        for (ResRecord* r = Res_FirstRecord(); r; r = r->next)
            if (r->data == data)
                return r->useCount;
        return 0;
    }
};

TEST_F(ModelLoad, CubeWithTextureLoads)
{
    MHANDLE h = Load(Cube());
    ASSERT_NE(h, nullptr) << printed();
    const Object3D& m = M(h);
    EXPECT_EQ(m.id, h);
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(m.polygonCount, 6);
    EXPECT_EQ(m.drawMode, uint32_t(OBJ3D_DEFAULT));
    EXPECT_EQ(m.textureCount, 1);
    EXPECT_NE(m.textures[0].texture, 0);
    // The radius reaches the farthest vertex: a corner at (1, 1, 1) lies sqrt(1 + 1 + 1) from the
    // origin.
    EXPECT_NEAR(m.radius, std::sqrt(3.0f), 1e-5f);
    ASSERT_NE(m.faceNormals, nullptr);
    // Vertex normals exist for models with Gouraud shading, and this one has none.
    EXPECT_EQ(m.vertexNormals, nullptr);
    // Every face points out of the cube: its normal point is its second
    // vertex plus the outward unit vector.
    const float outward[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    // A face normal is stored as a point, not a direction. Face 0 has vertex 1 at (1, -1, -1) as
    // its second corner, so its stored point is (1, -1, -2).
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(m.faceNormals[3 * p + c], m.vertices[3 * m.polygons[p].vertexIndexes[1] + c] +
                                                          outward[p][c])
                << p;
    for (int p = 0; p < 6; ++p) {
        const Polygon3D& poly = m.polygons[p];
        EXPECT_EQ(poly.index, p);
        EXPECT_EQ(poly.shadeKind, SHADE_TEXTURE);
        EXPECT_EQ(poly.colour, 40);
        EXPECT_EQ(poly.texture, m.textures[0].texture);
        ASSERT_NE(poly.texCoords, nullptr);
        // Fractions times the 16 x 8 texture; 1.0 is held short of the edge.
        EXPECT_FLOAT_EQ(poly.texCoords[0], 0.0f);
        // Coordinates are stored as u, v pairs: entry 2 is u of the second corner and entry 5 is v
        // of the third. With a width of 16 the largest u is just under 16, so it never names a
        // column past the last.
        EXPECT_FLOAT_EQ(poly.texCoords[2], 0.99999988f * 16.0f);
        EXPECT_FLOAT_EQ(poly.texCoords[5], 0.99999988f * 8.0f);
    }
    EXPECT_EQ(Obj3D_IsSound(&m), 1);
    Obj3DO_Free(h);
}

TEST_F(ModelLoad, EdgeCasesOfTheFormat)
{
    // Two objects of 4 vertices: the second's triangle 0 1 2 is 4 5 6.
    std::string two = "3DO 2.0\n3DONAME two\nOBJECTS 2\nVERTICES 8\nPOLYGONS 2\nPALETTE p\nTEXTURES 0\n";
    // The first pass writes a FLAT face coloured RED, the second a gouraud face coloured grey.
    // Both give the colour number 12, so a result of 32 must come from the name.
    for (int o = 0; o < 2; ++o) {
        two += "OBJECT \"o\"\nTEXTURE -1\nVERTICES 4\n0: 0 0 0\n1: 1 0 0\n2: 1 1 0\n3: 0 1 " + std::to_string(o) +
               "\nTRIANGLES 1\n0: 0 1 2 12 " + (o ? "gouraud" : "FLAT") + " " + (o ? "grey" : "RED") + "\n";
    }
    MHANDLE h = Load(two);
    ASSERT_NE(h, nullptr) << printed();
    const Object3D& m = M(h);
    ASSERT_EQ(m.polygonCount, 2);
    EXPECT_EQ(m.polygons[1].vertexIndexes[0], 4);
    EXPECT_EQ(m.polygons[1].vertexIndexes[1], 5);
    EXPECT_EQ(m.polygons[1].vertexIndexes[2], 6);
    // Lower-case "gouraud" counts and brings vertex normals.
    EXPECT_EQ(m.polygons[1].shadeKind, SHADE_GOURAUD);
    EXPECT_TRUE(m.drawMode & OBJ3D_GOURAUD);
    EXPECT_NE(m.vertexNormals, nullptr);
    // "RED" keeps the colour number with one debug line; "grey" is 32.
    EXPECT_EQ(m.polygons[0].colour, 12);
    EXPECT_EQ(m.polygons[1].colour, 32);
    size_t lines = 0;
    // The search restarts one character past each match, so the loop counts every occurrence and
    // ends when find returns npos.
    for (size_t at = 0; (at = printed().find("unrecognized color name", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u);
    Obj3DO_Free(h);

    // A texture vertex (1.5, -0.25) is kept as (0.99999988, 0).
    std::string clamp = Cube();
    // The seven replaced characters are the whole line of texture vertex 1. Its first match is in
    // the texture list, since the model's own vertex 1 reads "1: 1 -1 -1".
    clamp.replace(clamp.find("1: 1 0\n"), 7, "1: 1.5 -0.25\n");
    h = Load(clamp);
    ASSERT_NE(h, nullptr) << printed();
    EXPECT_FLOAT_EQ(M(h).polygons[0].texCoords[2], 0.99999988f * 16.0f);
    EXPECT_FLOAT_EQ(M(h).polygons[0].texCoords[3], 0.0f);
    Obj3DO_Free(h);

    // VERTEX shading: the model is drawn as points.
    h = Load(Cube("VERTEX", "", -1));
    ASSERT_NE(h, nullptr) << printed();
    // VERTEX has no shade kind of its own: the polygon is stored as flat and the model's draw mode
    // alone carries the difference.
    EXPECT_EQ(M(h).drawMode, uint32_t(OBJ3D_POINTS));
    EXPECT_EQ(M(h).polygons[0].shadeKind, SHADE_FLAT);
    Obj3DO_Free(h);

    // A missing texture: the default with one warning.
    printed().clear();
    h = Load(Cube("TEXTURE", "TEXTURE: nothere.pcx"));
    ASSERT_NE(h, nullptr) << printed();
    EXPECT_NE(printed().find("<nothere.pcx> NOT FOUND - using default: <sysdef.pcx>"),
              std::string::npos)
        << printed();
    EXPECT_NE(M(h).textures[0].texture, 0);
    Obj3DO_Free(h);

    // A vertex list that ends early: the line is the polygon-list line.
    std::string early = Cube("FLAT", "", -1);
    // Searching with "0:" skips the header's count, and the 11 replaced characters stop before it.
    // The polygon line that ends the list must still be parsed as such, which the count of 6 below
    // confirms.
    early.replace(early.find("VERTICES 8\n0:"), 11, "VERTICES 9\n");
    h = Load(early);
    ASSERT_NE(h, nullptr) << printed();
    EXPECT_NE(printed().find("Premature end of vertex list, expected: 9, got 8"), std::string::npos);
    EXPECT_EQ(M(h).polygonCount, 6);
    Obj3DO_Free(h);

    // A header of 500 vertices and 400 polygons loads.
    std::string full = Cube("FLAT", "", -1);
    // Header counts are upper limits, not exact totals: the object still supplies 8 vertices and 6
    // polygons. These are the largest values accepted; 501 and 401 are refused in the next test.
    full.replace(full.find("VERTICES 8\nPOLYGONS 6"), 21, "VERTICES 500\nPOLYGONS 400");
    h = Load(full);
    EXPECT_NE(h, nullptr) << printed();
    Obj3DO_Free(h);
}

// Malformed files are refused with a message; nothing is kept.
TEST_F(ModelLoad, MalformedFilesAreRefused)
{
    struct Case {
        const char* name;
        std::string from, to;   // replaced in the textured cube
        const char* message;
    };
    // Each row makes one edit, applied to the first match, so "from" carries enough context to
    // pick its line: "QUADS 6" meets the polygon list before the texture list. In the "infinite"
    // row, 1e39 exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"version 2.1", "3DO 2.0", "3DO 2.1", "Invalid version number (2.1), supported: (2.0)"},
        {"no version", "3DO 2.0", "3DX", "Expecting '3DO (major#).(minor#)'"},
        {"501 vertices", "VERTICES 8\nPOLYGONS", "VERTICES 501\nPOLYGONS", "Object has 501 vertices, max is 500"},
        {"negative vertices", "VERTICES 8\nPOLYGONS", "VERTICES -1\nPOLYGONS", "Object has -1 vertices"},
        {"401 polygons", "POLYGONS 6", "POLYGONS 401", "Object has 401 polygons, max is 400"},
        {"too many textures", "TEXTURES 1", "TEXTURES 100000", "Object has 100000 textures, max is 400"},
        {"missing OBJECTS", "OBJECTS 1", "OBJ 1", "Expecting OBJECTS #"},
        {"missing OBJECT", "OBJECT \"box\"", "THING", "Expecting OBJECT \"name\""},
        {"vertex index beyond the object", "0: 0 1 2 3 40", "0: 0 1 2 8 40", "names vertex 8, its object has 8"},
        {"negative vertex index", "0: 0 1 2 3 40", "0: -1 1 2 3 40", "names vertex -1"},
        {"texture index beyond the list", "TEXTURE 0\nVERTICES", "TEXTURE 1\nVERTICES",
         "Texture index 1 out of range"},
        {"objects beyond the header's vertices", "VERTICES 8\nPOLYGONS", "VERTICES 7\nPOLYGONS",
         "More vertices than the header's 7"},
        {"objects beyond the header's polygons", "POLYGONS 6", "POLYGONS 5", "More polygons than the header's 5"},
        {"invalid shade", "1: 5 4 7 6 40 TEXTURE", "1: 5 4 7 6 40 SHINY", "Invalid shade type: SHINY"},
        {"texture vertex index beyond the list", "3: 0 1 2 3\n4:", "3: 0 1 2 4\n4:",
         "names texture vertex 4, the object has 4"},
        {"texture triangle for a quad", "TEXTURE QUADS 6", "TEXTURE TRIANGLES 6", "has 3 corners, its polygon 4"},
        {"501 texture vertices", "TEXTURE VERTICES 4", "TEXTURE VERTICES 501",
         "Object has 501 texture vertices, max is 500"},
        {"not a number", "6: 1 1 1", "6: nan 1 1", "Vertex 6 is not a finite point"},
        {"infinite", "6: 1 1 1", "6: 1e39 1 1", "Vertex 6 is not a finite point"},
        {"no texture vertices line", "TEXTURE VERTICES 4", "TEXVERTS 4", "Expecting TEXTURE VERTICES <num>"},
        {"no polygon list", "QUADS 6", "POLYS 6", "Expecting a polygon specifier"},
        {"cut after the header", "\nOBJECT", "\n#", "Expecting OBJECT"},
    };
    for (const Case& c : cases) {
        std::string text = Cube();
        const size_t at = text.find(c.from);
        // Without this check, a change to Cube's wording could leave a row editing nothing.
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, c.from.size(), c.to);
        if (std::string(c.name) == "cut after the header")
            text = text.substr(0, text.find("\n#") + 1);
        printed().clear();
        // Purging before the count keeps leftovers of the previous row out of the baseline. The
        // purge after the load drops cached resources, such as a texture read before the error, so
        // any handle still counted was leaked by the refused load.
        Res_PurgeAll();
        const int before = content_test::liveHandles();
        MHANDLE h = Load(text);
        EXPECT_EQ(h, nullptr) << c.name;
        EXPECT_NE(printed().find(c.message), std::string::npos) << c.name << ": " << printed();
        Res_PurgeAll();
        EXPECT_EQ(content_test::liveHandles(), before) << c.name;
        // Reached when a bad file loaded after all; the check above has already failed, and
        // freeing the model keeps it from disturbing later rows.
        if (h)
            Obj3DO_Free(h);
    }
}

// Premature ends of lists that the format forgives keep what was read.
TEST_F(ModelLoad, ShortListsLoadWithWhatWasRead)
{
    std::string text = Cube();
    // Two texture quads instead of six: the rest have no coordinates.
    text.replace(text.find("TEXTURE QUADS 6"), 15, "TEXTURE QUADS 8");
    text = text.substr(0, text.find("2: 0 1 2 3\n", text.find("TEXTURE QUADS")));
    MHANDLE h = Load(text);
    ASSERT_NE(h, nullptr) << printed();
    EXPECT_NE(printed().find("Premature end of Texture Quad list, expected: 8, got 2"), std::string::npos);
    EXPECT_NE(M(h).polygons[1].texCoords, nullptr);
    EXPECT_EQ(M(h).polygons[2].texCoords, nullptr);
    Obj3DO_Free(h);
    // More texture lines than polygons: the extra ones are dropped.
    text = Cube();
    text.replace(text.find("TEXTURE QUADS 6"), 15, "TEXTURE QUADS 7");
    text += "6: 0 1 2 3\n";
    h = Load(text);
    ASSERT_NE(h, nullptr) << printed();
    Obj3DO_Free(h);
}

TEST_F(ModelLoad, ResourceHandlerAndInstances)
{
    put("crate.3do", Cube());
    const intptr_t model = Res_Alloc(ResType("3DOF"), "crate.3do");
    ASSERT_NE(model, 0) << printed();
    EXPECT_EQ(Uses(model), 1u);
    // Asks the handler for the size of the loaded model. The answer must exceed the bare Object3D,
    // which leaves out the arrays it points to.
    ResRequest size{RES_OP_SIZE, "crate.3do", ResType("3DOF"), model, 0};
    EXPECT_EQ(Obj3DO_ResourceHandler(&size), 1);
    EXPECT_GT(size.result, intptr_t(sizeof(Object3D)));

    Obj3DOInstance* inst = Obj3DO_CreateInstance(model);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->ID, uintptr_t(inst));
    // An instance takes its own use of the model, next to the one held by the Res_Alloc above.
    EXPECT_EQ(Uses(model), 2u);
    // A new instance's matrix is all zero, not identity.
    for (float f : inst->matrix)
        EXPECT_EQ(f, 0.0f);
    // Yaw, pitch, roll in, the same order out.
    Obj3DO_SetSpin(inst, 1.0f, 2.0f, 3.0f);
    float y, p, r;
    Obj3DO_GetSpin(inst, &y, &p, &r);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(p, 2.0f);
    EXPECT_EQ(r, 3.0f);
    EXPECT_EQ(inst->pitchRate, 2.0f);
    // The returned pointer is the instance's own storage, so this write must reappear in the saved
    // copy.
    Obj3DO_GetMatrix(inst)[4] = 0.5f;

    // Save and restore through a byte stream.
    static std::vector<uint8_t> stream;
    static size_t readAt;
    stream.clear();
    SaveTransferFunc write = [](void* b, uint32_t n) {
        stream.insert(stream.end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + n);
        return 0;
    };
    SaveTransferFunc read = [](void* b, uint32_t n) {
        // A short stream copies nothing and reports 1, the failure value for a transfer.
        if (readAt + n > stream.size())
            return 1;
        std::memcpy(b, stream.data() + readAt, n);
        readAt += n;
        return 0;
    };
    ASSERT_EQ(Obj3DO_SaveInstance(write, nullptr), 0);
    // A null instance is saved as a single 0 byte.
    EXPECT_EQ(stream, std::vector<uint8_t>{0});
    ASSERT_EQ(Obj3DO_SaveInstance(write, inst), 0);
    // The terms are the null record's byte, then a presence byte, a length byte, the 9 characters
    // of "crate.3do", a matrix of nine floats and three spin rates: 60 bytes in all.
    EXPECT_EQ(stream.size(), 1u + 1 + 1 + 9 + 36 + 12);
    // Starting from a non-null pointer proves that restoring the 0 byte writes null into it.
    Obj3DOInstance* back = inst;
    readAt = 0;
    ASSERT_EQ(Obj3DO_RestoreInstance(read, &back), 0);
    EXPECT_EQ(back, nullptr);
    ASSERT_EQ(Obj3DO_RestoreInstance(read, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->model, model);
    EXPECT_EQ(back->matrix[4], 0.5f);
    EXPECT_EQ(back->rollRate, 3.0f);
    // Three holders now: the Res_Alloc, the first instance and the restored one, which found the
    // model already loaded.
    EXPECT_EQ(Uses(model), 3u);
    Obj3DO_FreeInstance(back);
    Obj3DO_FreeInstance(inst);
    EXPECT_EQ(Uses(model), 1u);
    // Dropping the last use and then flushing the name removes the model from the cache, so the
    // next restore has to load it from the file again.
    Res_Free(model);
    Res_FlushByName(ResType("3DOF"), "crate.3do", 1);

    // A model not loaded yet is loaded by the restore, which keeps exactly
    // one use of it for the instance.
    readAt = 1;
    ASSERT_EQ(Obj3DO_RestoreInstance(read, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Uses(back->model), 1u);
    Obj3DO_FreeInstance(back);

    // A model that cannot be loaded: a null instance, a log line, the rest read.
    std::vector<uint8_t> missing = {1, 7, 'n', 'o', '.', '3', 'd', 'o', 'x'};
    // The 48 zero bytes stand for the matrix and spin rates, 36 + 12, completing a well-formed
    // record of 57 bytes whose model does not exist.
    missing.resize(missing.size() + 48, 0);
    stream = missing;
    readAt = 0;
    printed().clear();
    back = inst;
    ASSERT_EQ(Obj3DO_RestoreInstance(read, &back), 0);
    EXPECT_EQ(back, nullptr);
    // Reading the record to its end matters even without a model, because whatever follows in a
    // save would otherwise be read from the wrong position.
    EXPECT_EQ(readAt, stream.size());
    EXPECT_NE(printed().find("could not be restored"), std::string::npos);
    // A name with a path is refused.
    stream = {1, 6, '.', '.', '/', 'a', 'b', 'c'};
    readAt = 0;
    EXPECT_EQ(Obj3DO_RestoreInstance(read, &back), 1);
    // An actor of representation 2 shows its model: bounds and draw.
    Actor actor;
    std::memset(&actor, 0, sizeof actor);
    put("crate.3do", Cube());
    actor.hRep = Res_Alloc(ResType("3DOF"), "crate.3do");
    float radius = 0;
    // A zeroed actor has another representation type, so the bounds are refused even though hRep
    // already holds a model.
    EXPECT_EQ(Obj3D_Bounds(&actor, &radius), 0);   // not a model actor
    actor.repType = REP_3DO;
    EXPECT_EQ(Obj3D_Bounds(&actor, &radius), 1);
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);
    EXPECT_EQ(Obj3D_ModelOf(&actor), &M(reinterpret_cast<MHANDLE>(actor.hRep)));
    Res_Free(actor.hRep);
    // Attach and detach: the actor holds one use through its hRep and one
    // through its instance.
    std::memset(&actor, 0, sizeof actor);
    ASSERT_EQ(Obj3DO_AttachModel(&actor, "crate.3do"), 0);
    EXPECT_EQ(actor.repType, uint32_t(REP_3DO));
    EXPECT_EQ(Uses(actor.hRep), 2u);
    // The handle is copied first because its use count is checked after the detach.
    const intptr_t attached = actor.hRep;
    Obj3DO_DetachModel(&actor);
    EXPECT_EQ(Uses(attached), 0u);
    EXPECT_EQ(actor.pRepInstance, nullptr);
    EXPECT_EQ(Obj3DO_AttachModel(&actor, "none.3do"), 1);
    EXPECT_EQ(Obj3DO_AttachModel(&actor, "../crate.3do"), 1);
    // Neither failed attach may leave the actor marked as showing a model.
    EXPECT_EQ(actor.repType, uint32_t(REP_NONE));
    // The world's hooks are the module's.
    EXPECT_NE(WorldHooks_Get()->obj3doCreateInstance, nullptr);
    EXPECT_NE(WorldHooks_Get()->obj3doRestoreInstance, nullptr);
}

// The model writer's shapes load in every shade kind, with the right kinds
// and draw modes, and the demo's descriptions are models.
TEST_F(ModelLoad, WrittenModelsLoadInEveryShadeKind)
{
    // Each row pairs a shade word with the kind stored on the polygon and the draw mode of the
    // whole model. The two Gouraud kinds add a flag to the default mode, while VERTEX replaces it.
    const struct {
        const char* shade;
        int kind;
        uint32_t mode;
    } kinds[] = {{"FLAT", SHADE_FLAT, OBJ3D_DEFAULT},       {"GOURAUD", SHADE_GOURAUD, OBJ3D_DEFAULT | OBJ3D_GOURAUD},
                 {"TEXTURE", SHADE_TEXTURE, OBJ3D_DEFAULT}, {"GOURTEX", SHADE_GOURTEX, OBJ3D_DEFAULT | OBJ3D_GOURAUD},
                 {"PLANE", SHADE_PLANE, OBJ3D_DEFAULT},     {"VERTEX", SHADE_FLAT, OBJ3D_POINTS}};
    for (const auto& k : kinds)
        for (const char* shape : {"box 2 3 4", "dart 3 1"}) {
            ModelSource src;
            std::string error;
            // The description names a texture for all kinds, including the untextured ones, so one
            // text pattern serves the whole table.
            ASSERT_TRUE(ModelWriter_Parse(std::string("model m\ntexture crate.pcx\n") + shape + " " + k.shade +
                                              " 40\n",
                                          &src, &error))
                << error;
            MHANDLE h = Load(ModelWriter_Text(src));
            ASSERT_NE(h, nullptr) << k.shade << " " << shape << printed();
            const Object3D& m = M(h);
            EXPECT_EQ(m.drawMode, k.mode) << k.shade;
            EXPECT_EQ(m.polygons[0].shadeKind, k.kind) << k.shade;
            // Texture coordinates must be present for these three kinds and absent for the others.
            const bool textured = k.kind == SHADE_TEXTURE || k.kind == SHADE_GOURTEX || k.kind == SHADE_PLANE;
            EXPECT_EQ(m.polygons[0].texCoords != nullptr, textured) << k.shade;
            // Every face points away from the shape's centre.
            for (int32_t p = 0; p < m.polygonCount; ++p) {
                // The normal point is measured from the face's second vertex, so the same vertex
                // has to be subtracted to recover the direction.
                const float* v1 = m.vertices + 3 * m.polygons[p].vertexIndexes[1];
                const float* n = m.faceNormals + 3 * p;
                float centre[3] = {0, 0, 0};
                for (int32_t i = 0; i < m.vertexCount; ++i)
                    for (int c = 0; c < 3; ++c)
                        centre[c] += m.vertices[3 * i + c] / float(m.vertexCount);
                // Adds up the dot product of the normal's direction and the line from the centre
                // to the face. It is positive when the two agree; a face wound the wrong way would
                // give a negative sum.
                float dot = 0;
                for (int c = 0; c < 3; ++c)
                    dot += (n[c] - v1[c]) * (v1[c] - centre[c]);
                EXPECT_GT(dot, 0.0f) << shape << " face " << p;
            }
            Obj3DO_Free(h);
        }
    std::string error;
    ModelSource src;
    EXPECT_FALSE(ModelWriter_Parse("model m\nbox 1 1 1 TEXTURE 4\n", &src, &error));   // no texture 0
    // A negative side is refused, and so is the next text, which has no model line before its
    // shape.
    EXPECT_FALSE(ModelWriter_Parse("model m\nbox 1 -1 1 FLAT 4\n", &src, &error));
    EXPECT_FALSE(ModelWriter_Parse("box 1 1 1 FLAT 4\n", &src, &error));
}

// A Gouraud-lit shape's vertex normals point out of the shape, the way its
// faces do: at a box's corner the three faces' normals add up to the
// corner's diagonal, whatever the box's sides.
TEST_F(ModelLoad, GouraudVertexNormalsPointOutOfTheShape)
{
    // A cube alone could not tell equal weighting from weighting by area. With sides 2, 3 and 4
    // the faces measure 12, 8 and 6, so area weights would tilt the corner normals off the
    // diagonal.
    for (const char* shape : {"box 2 2 2", "box 2 3 4", "dart 3 1"}) {
        ModelSource src;
        std::string error;
        ASSERT_TRUE(ModelWriter_Parse(std::string("model m\n") + shape + " GOURAUD 40\n", &src, &error)) << error;
        MHANDLE h = Load(ModelWriter_Text(src));
        ASSERT_NE(h, nullptr) << shape << printed();
        const Object3D& m = M(h);
        ASSERT_NE(m.vertexNormals, nullptr);
        float centre[3] = {0, 0, 0};
        for (int32_t i = 0; i < m.vertexCount; ++i)
            for (int c = 0; c < 3; ++c)
                centre[c] += m.vertices[3 * i + c] / float(m.vertexCount);
        for (int32_t i = 0; i < m.vertexCount; ++i) {
            const float* v = m.vertices + 3 * i;
            float n[3], out[3], length = 0, dot = 0;
            for (int c = 0; c < 3; ++c) {
                // Vertex normals are stored as points too, offset from their own vertex.
                n[c] = m.vertexNormals[3 * i + c] - v[c];
                out[c] = v[c] - centre[c];
                length += n[c] * n[c];
                dot += n[c] * out[c];
            }
            // This is the squared length, which is 1 exactly when the length is 1, so no square
            // root is needed.
            EXPECT_NEAR(length, 1.0f, 1e-4f) << shape << " vertex " << i;
            EXPECT_GT(dot, 0.0f) << shape << " vertex " << i;
            // Picks the boxes by their first letter; the dart's corners have no such simple
            // expected value. Three perpendicular unit normals sum to (±1, ±1, ±1), of length
            // sqrt(3), so each component becomes 1 / 1.73205 = 0.57735 with the sign of its side.
            if (shape[0] == 'b') {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(n[c], out[c] > 0 ? 0.57735f : -0.57735f, 1e-4f) << shape << " vertex " << i;
            }
        }
        Obj3DO_Free(h);
    }
}

TEST_F(ModelLoad, SaveSectionIsTheHeaderWithTheSpriteTag)
{
    // Static so that the lambda below can append to it without a capture.
    static std::vector<uint8_t> stream;
    stream.clear();
    ASSERT_EQ(Obj3DO_SysSave([](void* b, uint32_t n) {
                  stream.insert(stream.end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + n);
                  return 0;
              }),
              0);
    // Comparing whole vectors also fixes the length at twelve bytes, so nothing may be written
    // after the header.
    EXPECT_EQ(stream, (std::vector<uint8_t>{'W', 'a', 'x', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
}

}   // namespace
