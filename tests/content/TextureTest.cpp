/*
 * Checks the content code that turns PCX pictures into textures, colour maps, palettes and
 * bitmaps, and the making of a default depth map. The tests write small pictures whose pixels
 * follow a formula, ask the resource system for them by type and name, and compare the bytes
 * behind the returned handle with that formula. A handle is locked while its bytes are read, then
 * unlocked and freed, since two of the tests end by purging the cache and expecting no live
 * handles. A refused load shows as a handle of 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/Texture.h"
#include "devices/DisplayPalette.h"
#include "tests/content/ContentTest.h"
#include "tools/LevelCompiler.h"

using namespace content_test;

namespace {

class TextureTest : public ContentTest {
protected:
    // Writes a picture whose pixel (x, y) is f(x, y), rows top first.
    template <typename F>
    void picture(const std::string& name, int32_t w, int32_t h, F f)
    {
        std::vector<uint8_t> pixels(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] = uint8_t(f(x, y));
        writePcx(name, pixels, w, h);
    }
    // Copies of the descriptor and texels that stay usable after the locks are gone. The handle
    // still belongs to the caller, who has to pass it to Res_Free; 0 means the load failed and the
    // other members are zero or empty.
    struct Loaded {
        TextureInfo info;
        std::vector<uint8_t> texels;
        intptr_t handle;
    };
    Loaded texture(const std::string& name)
    {
        Loaded out{};
        out.handle = Res_Alloc(ResType("TXTM"), name.c_str());
        if (!out.handle)
            return out;
        auto h = reinterpret_cast<MHANDLE>(out.handle);
        out.info = *static_cast<TextureInfo*>(phs.handleLock(h));
        // The texels sit in a block of their own, reached through the descriptor's hPixels, so two
        // handles are locked here. Both stay locked until assign has copied info.size bytes.
        auto* texels = static_cast<uint8_t*>(phs.handleLock(out.info.hPixels));
        out.texels.assign(texels, texels + out.info.size);
        phs.handleUnlock(out.info.hPixels);
        phs.handleUnlock(h);
        return out;
    }
};

TEST_F(TextureTest, ColumnsRunBottomUpAndEmptyEdgesAreCropped)
{
    // w and h are the picture as written; width, height, heightShift and flags are what the
    // texture must report after cropping. heightShift is how often the height halves without a
    // remainder: 54 gives 27 after one halving, so 1, and 64 reaches 1 after six.
    struct Case {
        const char* name;
        int32_t w, h;
        int (*pixel)(int x, int y);
        int32_t width, height, heightShift;
        uint8_t flags;
    };
    const Case cases[] = {
        // Opaque 64 x 64: kept whole.
        {"full.pcx", 64, 64, [](int x, int y) { return 16 + (x + y) % 200; }, 64, 64, 6,
         TEXTURE_WIDTH_POW2 | TEXTURE_HEIGHT_POW2},
        // The lowest 10 rows empty: 64 columns of 54.
        {"low.pcx", 64, 64, [](int x, int y) { return y >= 54 ? 0 : 16 + (x ^ y) % 100; }, 64, 54, 1,
         TEXTURE_WIDTH_POW2},
        // The same with a hole left inside.
        {"hole.pcx", 64, 64, [](int x, int y) { return y >= 54 || (x == 3 && y == 3) ? 0 : 20; }, 64, 54, 1,
         TEXTURE_WIDTH_POW2 | TEXTURE_HAS_ZERO},
        // The right 24 columns empty: 40 columns.
        {"right.pcx", 64, 32, [](int x, int) { return x >= 40 ? 0 : 30; }, 40, 32, 5, TEXTURE_HEIGHT_POW2},
        // Nothing but colour 0: one whole column, never 0 wide or high.
        {"empty.pcx", 16, 8, [](int, int) { return 0; }, 1, 8, 3, TEXTURE_WIDTH_POW2 | TEXTURE_HEIGHT_POW2 |
                                                                      TEXTURE_HAS_ZERO},
        // One texel at the top left: one column of one texel.
        {"dot.pcx", 16, 8, [](int x, int y) { return x == 0 && y == 0 ? 40 : 0; }, 1, 1, 0,
         TEXTURE_WIDTH_POW2 | TEXTURE_HEIGHT_POW2},
        // A height of 96 halves five times to 3.
        {"odd.pcx", 8, 96, [](int, int) { return 50; }, 8, 96, 5, TEXTURE_WIDTH_POW2},
    };
    for (const Case& c : cases) {
        picture(c.name, c.w, c.h, c.pixel);
        Loaded t = texture(c.name);
        ASSERT_NE(t.handle, 0) << c.name << printed();
        EXPECT_EQ(t.info.width, c.width) << c.name;
        EXPECT_EQ(t.info.height, c.height) << c.name;
        EXPECT_EQ(t.info.heightShift, c.heightShift) << c.name;
        EXPECT_EQ(t.info.flags, c.flags) << c.name;
        EXPECT_EQ(t.info.bytesPerPixel, 1) << c.name;
        EXPECT_EQ(t.info.size, c.width * c.height) << c.name;
        EXPECT_EQ(t.info.scaleShift, 0) << c.name;
        // Texel i of column x is picture row (rows kept - 1 - i) counted from
        // the picture's lowest kept row.
        const int32_t lowestKept = c.h - c.height;
        // For low.pcx lowestKept is 64 - 54 = 10, so texel 0 of a column is picture row 63 - 10 =
        // 53 and texel 53 is row 0. Texels are stored column after column, hence x * height + i.
        for (int32_t x = 0; x < t.info.width; ++x)
            for (int32_t i = 0; i < t.info.height; ++i)
                ASSERT_EQ(t.texels[size_t(x) * t.info.height + i], c.pixel(x, c.h - 1 - lowestKept - i))
                    << c.name << " column " << x << " texel " << i;
        ResRequest size = {RES_OP_SIZE, c.name, ResType("TXTM"), t.handle, 0};
        EXPECT_EQ(Texture_ResourceHandler(&size), 1);
        EXPECT_EQ(size.result, intptr_t(sizeof(TextureInfo)) + c.width * c.height) << c.name;
        EXPECT_EQ(Res_Free(t.handle), 1);
    }
    // Freed resources can stay cached, so the purge has to come before the handle count.
    Res_PurgeAll();
    EXPECT_EQ(liveHandles(), 0) << "a texture's texel block and descriptor are both freed";
}

TEST_F(TextureTest, ColourMapsOnlyAtTheirFullSize)
{
    // The values wrap at 256: the last pixel is 127 + 255 = 382, stored as 126.
    picture("map.pcx", 256, 128, [](int x, int y) { return (x + y) & 0xFF; });
    intptr_t map = Res_Alloc(ResType("CMPF"), "map.pcx");
    ASSERT_NE(map, 0);
    auto h = reinterpret_cast<MHANDLE>(map);
    auto* bytes = static_cast<uint8_t*>(phs.handleLock(h));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[256 * 127 + 255], uint8_t(127 + 255));
    phs.handleUnlock(h);
    Res_Free(map);

    picture("small.pcx", 64, 64, [](int, int) { return 20; });
    printed().clear();
    EXPECT_EQ(Res_Alloc(ResType("CMPF"), "small.pcx"), 0);
    EXPECT_NE(printed().find("texture_LoadCMP: width and height do not match size (256 x 128) for .cmp"),
              std::string::npos);
}

TEST_F(TextureTest, PalettesPicturesAndShortFiles)
{
    // Every pixel gets its own value, from 16 to 47, so swapped rows would show: column 5 of row 2
    // is 16 + 5 + 16 = 37, at byte 8 * 2 + 5 = 21.
    picture("pal.pcx", 8, 4, [](int x, int y) { return 16 + x + 8 * y; });
    intptr_t pal = Res_Alloc(ResType("PCXP"), "pal.pcx");
    ASSERT_NE(pal, 0);
    const Palette expected = LevelArt_BuildPalette();
    auto h = reinterpret_cast<MHANDLE>(pal);
    EXPECT_EQ(memcmp(phs.handleLock(h), &expected, sizeof expected), 0);
    phs.handleUnlock(h);
    Res_Free(pal);

    intptr_t pic = Res_Alloc(ResType("PBMP"), "pal.pcx");
    ASSERT_NE(pic, 0);
    auto ph = reinterpret_cast<MHANDLE>(pic);
    // The record is a copy, but its hPixels names a block that belongs to the resource, so the
    // rows are read before Res_Free(pic).
    TexturePicture record = *static_cast<TexturePicture*>(phs.handleLock(ph));
    phs.handleUnlock(ph);
    EXPECT_EQ(record.width, 8);
    EXPECT_EQ(record.height, 4);
    auto* rows = static_cast<uint8_t*>(phs.handleLock(record.hPixels));
    EXPECT_EQ(rows[8 * 2 + 5], 16 + 5 + 16) << "rows as in the file";
    phs.handleUnlock(record.hPixels);
    Res_Free(pic);

    // Too short to hold a palette, and not a picture at all.
    put("short.pcx", std::string(300, '\x0a'));
    EXPECT_EQ(Res_Alloc(ResType("PCXP"), "short.pcx"), 0);
    put("junk.pcx", std::string(2000, 'j'));
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PBMP")})
        EXPECT_EQ(Res_Alloc(type, "junk.pcx"), 0);
    Res_PurgeAll();
    EXPECT_EQ(liveHandles(), 0);
}

// The default depth map is the table of the builder the program gives (the
// renderer's fall-off); without one no map is made, and the line says so.
TEST_F(TextureTest, TheDefaultDepthMapIsTheBuildersTableAndThereIsNoneWithoutABuilder)
{
    Texture_SetFalloffBuilder([](uint8_t* table) {
        for (int i = 0; i < 128; ++i)
            table[i] = uint8_t(127 - i);
    });
    Texture_CreateDefaultDepthMap("defdmp.pcx");
    // The builder is taken away before the map is loaded: the create call has already made the
    // table, and loading does not need the builder again.
    Texture_SetFalloffBuilder(nullptr);
    intptr_t map = Res_Alloc(ResType("DMPF"), "defdmp.pcx");
    ASSERT_NE(map, 0);
    auto h = reinterpret_cast<MHANDLE>(map);
    auto* table = static_cast<uint8_t*>(phs.handleLock(h));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[i], 127 - i) << i;
    phs.handleUnlock(h);
    Res_Free(map);
    Res_FlushByName(ResType("DMPF"), "defdmp.pcx", 1);

    Texture_CreateDefaultDepthMap("nobuild.pcx");
    EXPECT_NE(printed().find("Texture_CreateDefaultDepthMap: no fall-off builder for <nobuild.pcx>\n"),
              std::string::npos)
        << printed();
    EXPECT_EQ(Res_Alloc(ResType("DMPF"), "nobuild.pcx"), 0);
}

}  // namespace
