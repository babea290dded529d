// Frame sub-chunks and palettes as a player sees them: fixed-point palette
// fades, new palettes, fades requested by interaction records, subtitle ids,
// togglet switches, pad bytes, unknown tags and damaged sub-chunks.
#include "tests/movie/MovieFixture.h"

using namespace movietest;

namespace {

// Builds tiny movies with the encoder, plays them through the driver and checks the palette,
// subtitle id and picture reported with each frame. Make turns frame specs into file bytes and
// hashes; Play writes the bytes to a temporary file and steps the driver on the manual clock. Sub
// and Cat assemble raw sub-chunks for the parameterised cases, where they go in ahead of a normal
// picture in frame 1.
constexpr int W = 16, H = 16;

// The big-endian size counts the payload without its pad byte, so a reader has to round up to find
// the next tag: a payload of 3 takes 4 + 4 + 3 + 1 = 12 bytes with 3 in the size field.
std::vector<uint8_t> Sub(const char* tag, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(tag, tag + 4);
    uint32_t n = uint32_t(payload.size());
    out.push_back(uint8_t(n >> 24));
    out.push_back(uint8_t(n >> 16));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), payload.begin(), payload.end());
    if (n & 1)
        out.push_back(0);
    return out;
}

// All 256 entries get the same colour, so a test may look at an arbitrary index.
std::vector<uint8_t> Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i)
        p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b;
    return p;
}

struct Movie {
    std::vector<uint8_t> file;
    std::vector<uint64_t> hashes;
};

// Frames of a moving scene with the given extras; the last frame plain.
Movie Make(const std::vector<FlickFrameSpec>& frames, const std::vector<uint8_t>& palette = GreyPalette())
{
    FlickWriterOptions o;
    o.width = W;
    o.height = H;
    o.sound = false;
    FlickWriter writer(o, palette.data());
    std::string error;
    for (size_t i = 0; i < frames.size(); ++i) {
        FlickFrameSpec f = frames[i];
        // A spec without a picture gets the scene of its own index, so consecutive frames differ.
        if (f.picture.empty())
            f.picture = Scene(W, H, int(i));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that has a result.
        EXPECT_TRUE(writer.addFrame(f, &error)) << error;
    }
    Movie m;
    EXPECT_TRUE(writer.finish(&m.file, &error)) << error;
    m.hashes = writer.hashes();
    return m;
}

// Each call moves the clock by 84 ms, about one frame at 12 per second. The limit of 600 calls
// stops a movie that never reports its end; finished then stays false.
PlayResult Play(const Movie& m, const char* name)
{
    std::string path = TempPath(name);
    WriteFile(path, m.file);
    Driver driver(false, W, H, 204800);
    EXPECT_NE(driver.buffer, nullptr);
    EXPECT_EQ(Open(path.c_str(), 0), 0);
    PlayResult r = PlayOpen(W, H, 84, 600);
    remove(path.c_str());
    return r;
}

// Packs red into the low byte, the layout of the driver's palette entries: 10, 20, 30 gives
// 0x1E140A.
uint32_t Entry(const std::vector<uint8_t>& p, int i)
{
    return p[3 * i] | uint32_t(p[3 * i + 1]) << 8 | uint32_t(p[3 * i + 2]) << 16;
}

TEST(FlickFrame, FixedPointFadeOf128StepsMovesEachComponentByItsDelta)
{
    // Frame 0 carries the deltas, frames 1 to 128 one step each and frame 129 nothing, so the last
    // must report no change.
    std::vector<FlickFrameSpec> frames(130);
    frames[0].xpalDeltas.assign(768, 128);
    for (int i = 1; i <= 128; ++i)
        frames[i].xpalStep = true;
    PlayResult r = Play(Make(frames), "xpal.flk");
    ASSERT_EQ(r.shown.size(), 130u);
    std::vector<uint8_t> grey = GreyPalette();
    EXPECT_EQ(r.shown[0].paletteChanged, 2);   // the header's palette
    EXPECT_EQ(r.shown[0].palette[200], Entry(grey, 200));
    for (int i = 1; i <= 128; ++i)
        EXPECT_EQ(r.shown[i].paletteChanged, 1) << i;
    EXPECT_EQ(r.shown[129].paletteChanged, 0);
    // One step adds a 128th of the delta; 128 steps add it whole, modulo 256.
    std::vector<uint8_t> after(768);
    // The sums must wrap, not clamp: 128 + 128 becomes 0 and 255 + 128 becomes 127.
    for (int i = 0; i < 768; ++i)
        after[i] = uint8_t(grey[i] + 128);
    std::vector<uint8_t> one(768);
    for (int i = 0; i < 768; ++i)
        one[i] = uint8_t(grey[i] + 1);
    for (int e : {0, 100, 127, 128, 255}) {
        EXPECT_EQ(r.shown[1].palette[e], Entry(one, e)) << e;
        EXPECT_EQ(r.shown[128].palette[e], Entry(after, e)) << e;
    }
}

TEST(FlickFrame, NewPaletteAndFadeSetUpWithItsOwnBase)
{
    std::vector<FlickFrameSpec> frames(5);
    frames[1].npal = Rgb(10, 20, 30);
    // A delta of -64 is half a unit per step, so the base of 100 goes to 99.5 and shows as 99.
    frames[2].xpalDeltas.assign(768, int16_t(-64));
    frames[2].xpalBase = Rgb(100, 100, 100);
    frames[3].xpalStep = true;
    PlayResult r = Play(Make(frames), "npal.flk");
    ASSERT_EQ(r.shown.size(), 5u);
    EXPECT_EQ(r.shown[1].paletteChanged, 2);
    EXPECT_EQ(r.shown[1].palette[7], 10u | 20u << 8 | 30u << 16);
    // A set-up alone reports nothing; its step starts from the new base.
    EXPECT_EQ(r.shown[2].paletteChanged, 0);
    EXPECT_EQ(r.shown[3].paletteChanged, 1);
    EXPECT_EQ(r.shown[3].palette[7], 99u | 99u << 8 | 99u << 16);
}

TEST(FlickFrame, InteractionFadeReachesItsTargetOverFiveFramesPerStep)
{
    std::vector<FlickFrameSpec> frames(9);
    // One fade step spans five frames, here 2 to 6, so frame 7 must report no change.
    frames[2].fadeFrames = 1;
    frames[2].fadeTarget = Rgb(250, 0, 100);
    std::vector<uint8_t> start = Rgb(50, 200, 0);
    PlayResult r = Play(Make(frames, start), "fade.flk");
    ASSERT_EQ(r.shown.size(), 9u);
    EXPECT_EQ(r.shown[2].paletteChanged, 1);
    // The first of five equal parts of the way: red 50 to 90, green 200 to 160, blue 0 to 20.
    EXPECT_EQ(r.shown[2].palette[9], uint32_t((4 * 50 + 250) / 5 | (4 * 200 / 5) << 8 | (100 / 5) << 16));
    EXPECT_EQ(r.shown[6].palette[9], 250u | 100u << 16);
    EXPECT_EQ(r.shown[7].paletteChanged, 0);
}

TEST(FlickFrame, SubtitleIdsComeWithTheirFrame)
{
    // Different ids on neighbouring frames expose an id that arrives a frame late or is held over
    // from the frame before.
    std::vector<FlickFrameSpec> frames(4);
    frames[1].textId = 42;
    frames[2].textId = 7;
    PlayResult r = Play(Make(frames), "tres.flk");
    ASSERT_EQ(r.shown.size(), 4u);
    EXPECT_EQ(r.shown[0].textId, 0);
    EXPECT_EQ(r.shown[1].textId, 42);
    EXPECT_EQ(r.shown[2].textId, 7);
}

// Sub-chunks before the picture of frame 1 and how the frame fares.
struct RawCase {
    // Names both the test and its temporary file, so it must be unique and use only letters,
    // digits and underscores.
    const char* name;
    std::vector<uint8_t> raw;
    bool plays;                 // the movie goes on to its end
    uint32_t colour7;           // palette entry 7 reported with frame 1 (when it plays)
};

class FlickFrameRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(FlickFrameRaw, SubChunksBeforeThePicture)
{
    std::vector<FlickFrameSpec> frames(4);
    frames[1].raw = GetParam().raw;
    Movie m = Make(frames);
    PlayResult r = Play(m, (std::string(GetParam().name) + ".flk").c_str());
    // Expected of damaged movies too: the driver has to report the end instead of stalling until
    // the call limit.
    EXPECT_TRUE(r.finished);
    if (GetParam().plays) {
        ASSERT_EQ(r.shown.size(), 4u);
        // A matching hash shows that parsing went on at the right byte and still found the picture
        // behind the raw sub-chunks.
        EXPECT_EQ(r.shown[1].hash, m.hashes[1]);
        EXPECT_EQ(r.shown[1].palette[7], GetParam().colour7);
    } else {
        // Frame 0 and at most one report for the damaged frame; nothing after it may be shown.
        EXPECT_LE(r.shown.size(), 2u);
    }
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const uint32_t grey7 = 7u | 7u << 8 | 7u << 16;
const uint32_t red7 = 200u;

// An NPAL placed second turns entry 7 red only if the sub-chunk before it was stepped over
// exactly, pad byte included. The cases that expect grey show that a short or unknown sub-chunk
// leaves the header's palette alone. The last case spells out its bytes because Sub writes true
// sizes, and here the size field claims 0x7FFFFFF0 bytes where two follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlickFrameRaw,
    ::testing::Values(
        RawCase{"odd_pad", Cat(Sub("ZZZZ", {1, 2, 3}), Sub("NPAL", Rgb(200, 0, 0))), true, red7},
        RawCase{"unknown_capitals", Sub("QQ9Z", {1, 2, 3, 4}), true, grey7},
        RawCase{"skip_clear_togglet", Cat(Sub("SKIP", {5, 0, 0, 0}), Sub("NPAL", Rgb(200, 0, 0))), true, red7},
        RawCase{"skip_equal_togglets", Cat(Sub("SKIP", {5, 0, 6, 0}), Sub("NPAL", Rgb(200, 0, 0))), true, red7},
        RawCase{"short_palette_ignored", Sub("NPAL", {1, 2, 3, 4}), true, grey7},
        RawCase{"short_fade_ignored", Sub("XPAL", {0, 0, 0, 0, 5}), true, grey7},
        RawCase{"short_records_ignored", Cat(Cat(Sub("TRES", {1}), Sub("IACT", {8, 0})), Sub("GOST", {0})), true,
                grey7},
        RawCase{"lower_case_tag", Sub("Bad!", {1, 2}), false, 0},
        RawCase{"size_past_the_frame", {'Z', 'Z', 'Z', 'Z', 0x7F, 0xFF, 0xFF, 0xF0, 1, 2}, false, 0}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

}  // namespace
