// Cels: placement, scaling, clipping at every edge and the six pixel rules,
// against expected pixels in small bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include "content/Wax.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "engine/Cel.h"
#include "tools/WaxWriter.h"

namespace {

constexpr uint8_t kBack = 200;   // the bitmap's colour before a draw

struct Image {
    int w, h;
    std::vector<uint8_t> px;
    Bitmap bm{};
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, kBack)
    {
        bm.bits = px.data();
        bm.width = w;
        bm.height = h;
        bm.bytesPerPixel = 1;
    }
    uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

class CelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapData = Memory_Alloc(1 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 256));
        // Blend table: row r maps d to (r * 16 + d) & 0xFF; remap adds 100.
        blend.resize(16 * 256);
        for (int r = 0; r < 16; ++r)
            for (int d = 0; d < 256; ++d)
                blend[size_t(r) * 256 + d] = uint8_t(r * 16 + d);
        for (int i = 0; i < 256; ++i)
            remap[i] = uint8_t(i + 100);
    }
    void TearDown() override
    {
        for (MHANDLE c : costumes)
            Wax_FreeCostume(c);
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heapData);
    }
    // A frame of one cel layer made of the pixels (rows top first).
    CostumeFrame Make(const std::vector<uint8_t>& pixels, int w, int h, uint32_t cellFlags, int32_t rawX = 0,
                      int32_t rawY = 0, uint32_t layerFlags = 0)
    {
        WaxDesc d;
        d.cells.push_back(WaxWriter_CelCell(pixels.data(), w, h, cellFlags));
        d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, rawX, rawY, layerFlags}}});
        d.chors.push_back(WaxChorDesc{1, 1, 1, {0}});
        const std::vector<uint8_t> f = WaxWriter_Build(d);
        MHANDLE c = Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
        EXPECT_NE(c, nullptr);
        costumes.push_back(c);
        CostumeFrame frame{};
        Wax_GetFrame(c, 0, &frame);
        return frame;
    }
    // 4 x 3 cel: colour = 20 + 4 * row + column, with a 0 at (1, 1) and an
    // effect colour 3 at (2, 2).
    static std::vector<uint8_t> Cel4x3()
    {
        std::vector<uint8_t> p(12);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                p[size_t(y) * 4 + x] = uint8_t(20 + 4 * y + x);
        p[5] = 0;
        p[10] = 3;
        return p;
    }
    void* heapData = nullptr;
    std::vector<MHANDLE> costumes;
    std::vector<uint8_t> blend;
    uint8_t remap[256];
};

TEST_F(CelTest, OwnSizeAndDoubleSize)
{
    const std::vector<uint8_t> p = Cel4x3();
    CostumeFrame f = Make(p, 4, 3, 0);
    Image img(10, 8);
    ClipRect r{1, 2, 0, 0};
    Cel_Draw(&f, 0, &img.bm, nullptr, &r, nullptr, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
            EXPECT_EQ(img.at(x, y), inside ? p[size_t(y - 2) * 4 + (x - 1)] : kBack) << x << "," << y;
        }
    Image big(10, 8);
    ClipRect r2{0, 0, 8, 6};
    Cel_Draw(&f, 0, &big.bm, nullptr, &r2, nullptr, nullptr, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(big.at(x, y), p[size_t(y / 2) * 4 + x / 2]) << x << "," << y;
    EXPECT_EQ(big.at(8, 0), kBack);
    EXPECT_EQ(big.at(0, 6), kBack);
}

// Clipped at each edge of the bitmap and of a clip rectangle: the visible
// part equals the same part of an unclipped draw, and nothing else changes.
TEST_F(CelTest, ClippedAtEveryEdge)
{
    std::vector<uint8_t> p(7 * 5);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(30 + i);
    CostumeFrame f = Make(p, 7, 5, 0);
    struct Case {
        const char* name;
        int x, y, w, h;      // full rectangle (scaled 2x in the last cases)
        bool clip;
        ClipRect c;
    };
    const Case cases[] = {
        {"left", -3, 2, 0, 0, false, {}},          {"right", 9, 2, 0, 0, false, {}},
        {"top", 3, -4, 0, 0, false, {}},           {"bottom", 3, 8, 0, 0, false, {}},
        {"all four", -2, -2, 16, 14, false, {}},   {"scaled left", -5, 1, 14, 10, false, {}},
        {"clip left", 1, 1, 0, 0, true, {3, 0, 12, 12}}, {"clip right", 1, 1, 0, 0, true, {0, 0, 5, 12}},
        {"clip top", 1, 1, 0, 0, true, {0, 3, 12, 12}},  {"clip bottom", 1, 1, 0, 0, true, {0, 0, 12, 4}},
        {"clip outside", 1, 1, 0, 0, true, {20, 20, 5, 5}},
        {"wholly outside", 40, 40, 0, 0, false, {}},
    };
    // Run-length coded and plain pictures alike.
    for (bool raw : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << (raw ? " plain" : " coded"));
        const int fw = c.w ? c.w : 7, fh = c.h ? c.h : 5;
        auto draw = [&](Image& target, const ClipRect* clip, const ClipRect* rect) {
            if (raw)
                Cel_DrawRaw(p.data(), 7, 5, &target.bm, clip, rect, 0);
            else
                Cel_Draw(&f, 0, &target.bm, clip, rect, nullptr, nullptr, 0);
        };
        // Reference: the same picture drawn whole into a bitmap of its size.
        Image ref(fw, fh);
        ClipRect whole{0, 0, fw, fh};
        draw(ref, nullptr, &whole);
        Image img(12, 10);
        ClipRect r{c.x, c.y, c.w, c.h};
        draw(img, c.clip ? &c.c : nullptr, &r);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const int u = x - c.x, v = y - c.y;
                bool inside = u >= 0 && v >= 0 && u < fw && v < fh;
                if (c.clip)
                    inside = inside && x >= c.c.x && y >= c.c.y && x < c.c.x + c.c.width && y < c.c.y + c.c.height;
                EXPECT_EQ(img.at(x, y), inside ? ref.at(u, v) : kBack) << x << "," << y;
            }
    }
}

TEST_F(CelTest, MirroredCelShowsColumnsReversed)
{
    const std::vector<uint8_t> p = {1 + 16, 2 + 16, 3 + 16, 4 + 16};
    CostumeFrame f = Make(p, 4, 1, 0, 0, 0, LAYER_MIRROR);
    Image img(4, 1);
    // Mirrored layers move by (1 - raw x - width): -3 for a width of 4.
    ClipRect r{3, 0, 0, 0};
    Cel_Draw(&f, 0, &img.bm, nullptr, &r, nullptr, nullptr, 0);
    EXPECT_EQ(img.px, (std::vector<uint8_t>{20, 19, 18, 17}));
    // Partly left of the bitmap: the sampled columns follow.
    Image img2(4, 1);
    ClipRect r2{2, 0, 0, 0};
    Cel_Draw(&f, 0, &img2.bm, nullptr, &r2, nullptr, nullptr, 0);
    EXPECT_EQ(img2.px, (std::vector<uint8_t>{19, 18, 17, kBack}));
}

TEST_F(CelTest, LayerOffsetsScaleWithTheRectangle)
{
    const std::vector<uint8_t> p(4, 50);
    CostumeFrame f = Make(p, 2, 2, 0, 1, 1);
    Image img(8, 8);
    ClipRect r{0, 0, 4, 4};   // twice the size: offsets (1, 1) become (2, 2)
    Cel_Draw(&f, 0, &img.bm, nullptr, &r, nullptr, nullptr, 0);
    EXPECT_EQ(img.at(1, 1), kBack);
    EXPECT_EQ(img.at(2, 2), 50);
    EXPECT_EQ(img.at(5, 5), 50);
    EXPECT_EQ(img.at(6, 6), kBack);
}

// The pixel rules of the six blitters over one background pixel d = 200.
TEST_F(CelTest, PixelRulesOfTheSixBlitters)
{
    struct Case {
        const char* name;
        uint32_t cellFlags;
        bool remap, blend;
        uint32_t tint;
        uint8_t colour0, colour3, colour40;   // results for cel pixels 0, 3, 40
    };
    const uint8_t d = kBack;
    const Case cases[] = {
        {"opaque", 0, true, true, 0, 0, 3, 40},
        {"transparent", CELL_TRANSPARENT, false, false, 0, d, 3, 40},
        {"remap", CELL_TRANSPARENT, true, false, 0, d, 103, 140},
        {"effect without blend table", CELL_EFFECT | CELL_TRANSPARENT, false, false, 0, d, 3, 40},
        {"translucent", CELL_EFFECT, false, true, 0, d, uint8_t(3 * 16 + d), 40},
        {"translucent remap", CELL_EFFECT, true, true, 0, d, uint8_t(3 * 16 + d), 140},
        {"tint 1", 0, false, true, 1, d, uint8_t(3 * 16 + d), uint8_t(3 * 16 + d)},
        {"tint 2", 0, false, true, 2, d, uint8_t(3 * 16 + d), uint8_t(7 * 16 + d)},
        {"blend without effect flag", CELL_TRANSPARENT, true, true, 0, d, 103, 140},
    };
    const std::vector<uint8_t> p = {0, 3, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CostumeFrame f = Make(p, 3, 1, c.cellFlags);
        Image img(3, 1);
        ClipRect r{0, 0, 0, 0};
        Cel_Draw(&f, 0, &img.bm, nullptr, &r, c.remap ? remap : nullptr, c.blend ? blend.data() : nullptr, c.tint);
        EXPECT_EQ(img.px, (std::vector<uint8_t>{c.colour0, c.colour3, c.colour40}));
    }
}

TEST_F(CelTest, BadArgumentsAndDamagedRowsDrawNothingOutside)
{
    const std::vector<uint8_t> p = Cel4x3();
    CostumeFrame f = Make(p, 4, 3, 0);
    Image img(6, 5);
    ClipRect r{0, 0, 0, 0};
    Cel_Draw(&f, 1, &img.bm, nullptr, &r, nullptr, nullptr, 0);   // no layer 1
    Cel_Draw(nullptr, 0, &img.bm, nullptr, &r, nullptr, nullptr, 0);
    ClipRect negative{0, 0, -4, -4};
    Cel_Draw(&f, 0, &img.bm, nullptr, &negative, nullptr, nullptr, 0);
    ClipRect huge{INT32_MAX - 2, INT32_MIN + 1, 0, 0};
    Cel_Draw(&f, 0, &img.bm, nullptr, &huge, nullptr, nullptr, 0);
    for (uint8_t v : img.px)
        EXPECT_EQ(v, kBack);

    // Row data cut short (as a drawer sees it): the missing pixels are 0,
    // and rows whose offset lies outside the data are 0 too.
    WaxCellDesc cell = WaxWriter_CelCell(p.data(), 4, 3, 0);
    std::vector<uint8_t> data = cell.data;
    data[8] = 0xFF;   // row 2's offset far outside
    const CelSource src{data.data(), uint32_t(data.size() - 1), 4, 3, 0};
    ClipRect full{0, 0, 4, 3};
    RLE_DrawScaledOpaque(&img.bm, &full, &full, &src);
    EXPECT_EQ(img.at(0, 0), p[0]);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(img.at(x, 2), 0) << x;
    // A visible rectangle larger than the bitmap is held inside it.
    ClipRect tooBig{-5, -5, 100, 100};
    ClipRect bigFull{-5, -5, 100, 100};
    RLE_DrawScaledTransparent(&img.bm, &tooBig, &bigFull, &src);
}

TEST_F(CelTest, PlainPicturesScaleAndClipLikeCels)
{
    const std::vector<uint8_t> p = {1 + 30, 0, 3 + 30, 4 + 30};   // 2 x 2
    Image img(5, 5);
    ClipRect r{-1, 1, 4, 4};
    Cel_DrawRaw(p.data(), 2, 2, &img.bm, nullptr, &r, 1);
    EXPECT_EQ(img.at(0, 1), 31);
    EXPECT_EQ(img.at(1, 1), kBack);   // transparent colour 0, scaled 2x
    EXPECT_EQ(img.at(2, 1), kBack);
    EXPECT_EQ(img.at(0, 3), 33);
    EXPECT_EQ(img.at(2, 4), 34);
    EXPECT_EQ(img.at(3, 4), kBack);
    Image opaque(2, 2);
    Cel_DrawRaw(p.data(), 2, 2, &opaque.bm, nullptr, nullptr, 0);
    EXPECT_EQ(opaque.px, p);
}

}  // namespace
