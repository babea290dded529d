// Pacing and output: frames dropped only where the codec allows it while
// behind, the stream paused when far behind and resumed when caught up, a
// frame forced while the clock stands, a monotonic movie clock, and the copy
// into the display buffer at 1x, with doubled lines and at 2x.
#include "tests/movie/MovieFixture.h"

using namespace movietest;

namespace {

// Plays generated movies against a manual system clock and a fake stream clock to check when the
// driver drops, pauses, forces and copies frames. Build encodes a scene with chosen rotations and
// keeps the hash of each picture, which tells a decoded frame from a dropped one. The pacing tests
// play from a temporary file, while the output tests copy the movie into the driver's buffer and
// compare the target pixel by pixel. A test must move the clocks itself, and which of the two it
// moves decides what the driver sees.
struct Built {
    std::vector<uint8_t> file;
    std::vector<uint64_t> hashes;
};

// Frames of a moving scene; rotations[i] for frame i (type 2 after the first).
Built Build(int w, int h, const std::vector<int>& rotations, bool sound)
{
    FlickWriterOptions o;
    o.width = w;
    o.height = h;
    o.sound = sound;
    std::vector<uint8_t> grey = GreyPalette();
    FlickWriter writer(o, grey.data());
    if (sound) {
        // Sound for the length of the movie at 12 frames per second plus one second more, so it
        // outlasts the pictures: 60 frames give 6 * 44100 = 264600 values. Dividing by 12.0 keeps
        // the fraction of a second.
        std::vector<int16_t> tone(size_t(22050 * 2 * (rotations.size() / 12.0 + 1)));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t((i % 64) * 256);
        writer.setSound(tone);
    }
    std::string error;
    for (size_t i = 0; i < rotations.size(); ++i) {
        FlickFrameSpec f;
        f.picture = Scene(w, h, int(i));
        f.type = i == 0 ? 0 : 2;
        f.rotation = rotations[i];
        EXPECT_TRUE(writer.addFrame(f, &error)) << error;
    }
    Built b;
    EXPECT_TRUE(writer.finish(&b.file, &error)) << error;
    b.hashes = writer.hashes();
    return b;
}

TEST(FlickPacing, BehindDropsOnlyFramesWithoutRotation)
{
    std::vector<int> rotations(40, 1);
    for (size_t i = 2; i < rotations.size(); i += 3)
        rotations[i] = 0;
    // Keeps the last frame one that has to be decoded, even if the frame count changes so that the
    // loop above would reach it.
    rotations.back() = 1;
    Built b = Build(32, 32, rotations, false);
    std::string path = TempPath("drop.flk");
    WriteFile(path, b.file);
    Driver driver(false, 32, 32, 204800);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    PlayResult r = PlayOpen(32, 32, 250);   // three frames due at each call
    EXPECT_TRUE(r.finished);
    int dropped = 0;
    for (size_t i = 0; i < r.shown.size(); ++i) {
        int32_t f = r.shown[i].frame;
        // The frame number indexes both the hashes and the rotations below, so a bad one must end
        // the test here.
        ASSERT_GE(f, 0);
        ASSERT_LT(f, int32_t(b.hashes.size()));
        if (r.shown[i].hash == b.hashes[size_t(f)])
            continue;
        // A dropped frame leaves the picture before it.
        EXPECT_EQ(rotations[size_t(f)], 0) << "frame " << f << " with rotation was not decoded";
        // Frame 0 has no picture before it to repeat, and the next line reads the entry at i - 1.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(r.shown[i].hash, r.shown[i - 1].hash);
        ++dropped;
    }
    // Without a single drop the loop above would pass and prove nothing about dropping.
    EXPECT_GT(dropped, 0);
    remove(path.c_str());
}

TEST(FlickPacing, StreamPausedWhenFarBehindAndResumedWhenCaughtUp)
{
    Built b = Build(16, 16, std::vector<int>(60, 1), true);
    std::string path = TempPath("pause.flk");
    WriteFile(path, b.file);
    Driver driver(true, 16, 16);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    // PlayOpen moves both clocks by the same step, so the movie runs in time and no pause may
    // happen yet.
    PlayOpen(16, 16, 84, 10);
    EXPECT_EQ(FakeStream::pauses, 0);
    // The sound runs 7 frames ahead of the pictures: more than half a second.
    FakeStream::time += 7 * 84;
    int32_t newFrame, finished, textId, paletteChanged;
    Palette* palette;
    ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    EXPECT_EQ(FakeStream::pauses, 1);
    EXPECT_TRUE(flick.pacingPaused);
    // The pictures catch up while the paused stream's clock stands.
    for (int i = 0; i < 12 && flick.pacingPaused; ++i) {
        // The first pass takes the frame reported by the call before the loop; later passes take
        // the one from the end of the previous pass.
        if (newFrame)
            UpdateFrame(nullptr);
        // Only the system clock moves. FakeStream::Pause merely counts, so the stream time stands
        // because nothing here adds to it.
        OsClock_Advance(10);
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    }
    EXPECT_EQ(FakeStream::resumes, 1);
    EXPECT_FALSE(flick.pacingPaused);
    remove(path.c_str());
}

TEST(FlickPacing, StandingClockStillShowsAFrameEvery200Ms)
{
    Built b = Build(16, 16, std::vector<int>(20, 1), true);
    std::string path = TempPath("stand.flk");
    WriteFile(path, b.file);
    Driver driver(true, 16, 16);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    int reported = 0;
    // PlayOpen would move the stream clock as well, so the driver is called directly. Each step is
    // 1 ms over the 200 ms limit, hence a frame per call; the movie's 20 frames are enough not to
    // run out.
    for (int i = 0; i < 10; ++i) {
        int32_t newFrame, finished, textId, paletteChanged;
        Palette* palette;
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
        reported += newFrame;
        if (newFrame)
            UpdateFrame(nullptr);
        OsClock_Advance(201);   // the stream clock (FakeStream::time) stays at 0
    }
    EXPECT_EQ(reported, 10);
    remove(path.c_str());
}

TEST(FlickPacing, MovieWithoutSoundIsPacedByTheSystemClockAndTheClockNeverRunsBack)
{
    Built b = Build(16, 16, std::vector<int>(30, 1), false);
    std::string path = TempPath("clock.flk");
    WriteFile(path, b.file);
    // The host offers a sound stream but the movie has no sound. FakeStream::time stays at 0
    // throughout, so progress can come only from the system clock.
    Driver driver(true, 16, 16);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    uint32_t last = 0;
    int calls = 0;
    int32_t finished = 0;
    std::vector<int32_t> frames;
    // The limit of 200 calls ends the loop if the movie never finishes; the check of finished
    // below tells the two endings apart.
    while (!finished && calls++ < 200) {
        int32_t newFrame, textId, paletteChanged;
        Palette* palette;
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
        if (newFrame) {
            frames.push_back(flick.currentFrame);
            UpdateFrame(nullptr);
        }
        uint32_t now = mov_audio_time(&flick.stream);
        EXPECT_GE(now, last) << "call " << calls;
        last = now;
        OsClock_Advance(42);    // two calls per frame at 12 frames per second
    }
    EXPECT_TRUE(finished);
    ASSERT_EQ(frames.size(), 30u);
    // From frame 3 on one frame is shown per 84 ms: about two calls each.
    EXPECT_LT(calls, 70);
    remove(path.c_str());
}

// ---- Output ----

struct OutCase {
    // One target layout with the scale it should lead to; the name becomes part of the test's
    // name.
    const char* name;
    uint32_t flags;
    // Pixels are one byte, so the pitch is also the full width that the check walks through.
    int32_t pitch, rows;            // the target buffer
    // May be larger than the buffer itself, in which case the copy has to stop at the buffer's
    // edge.
    int32_t x, y, visW, visH;       // its visible area
    // hs divides target columns and vs target rows to find the source pixel.
    int hs, vs;                     // expected scale
};

class FlickOutput : public ::testing::TestWithParam<OutCase> {};

TEST_P(FlickOutput, FrameLandsScaledInsideTheVisibleArea)
{
    const OutCase& c = GetParam();
    const int w = 64, h = 48;
    Built b = Build(w, h, {1, 1}, false);
    Driver driver(false, w, h, 204800);
    // A movie handed over in memory goes into the driver's own buffer without the first 8 bytes of
    // the file, and Open then gets a null path.
    memcpy(driver.buffer, b.file.data() + 8, b.file.size() - 8);
    ASSERT_EQ(Open(nullptr, c.flags), 0);
    int32_t newFrame, finished, textId, paletteChanged;
    Palette* palette;
    ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    ASSERT_EQ(newFrame, 1);
    Bitmap frame{};
    GetFrameBitmap(&frame);
    ASSERT_NE(frame.bits, nullptr);
    EXPECT_EQ(frame.width, w);
    EXPECT_EQ(frame.height, h);
    EXPECT_EQ(frame.bytesPerPixel, 1);

    // 0xAB marks untouched bytes. Scene draws with values up to 46, so no picture pixel can be
    // mistaken for it.
    std::vector<uint8_t> target(size_t(c.pitch) * c.rows, 0xAB);
    BufferInfo info{target.data(), c.pitch, c.rows, 1, c.x, c.y, c.visW, c.visH};
    UpdateFrame(&info);
    for (int32_t y = 0; y < c.rows; ++y) {
        for (int32_t x = 0; x < c.pitch; ++x) {
            // A pixel is due where the visible area and the scaled picture overlap; the loops add
            // the limit of the buffer. The picture is measured from the buffer's corner, which
            // holds because each case puts its area at 0, 0.
            bool inside = x >= c.x && x < c.x + c.visW && y >= c.y && y < c.y + c.visH && x < c.hs * w &&
                          y < c.vs * h;
            // With doubled lines, target column 10 of row 7 shows source column 10 of row 3.
            uint8_t want = inside ? frame.bits[(y / c.vs) * frame.width + x / c.hs] : 0xAB;
            ASSERT_EQ(target[size_t(y) * c.pitch + x], want) << "at " << x << ", " << y;
        }
    }
}

// For the 64 x 48 movie, auto zoom doubles a direction only where the area has room: 128 x 96
// takes both, 100 x 96 only the lines, since 100 is less than 128. The clipped cases cut the
// scaled picture at the visible area, and the last one claims 500 x 500 on a buffer of 64 x 40.
INSTANTIATE_TEST_SUITE_P(
    Scales, FlickOutput,
    ::testing::Values(OutCase{"auto_same_size", MOV_OPEN_AUTO_ZOOM, 64, 48, 0, 0, 64, 48, 1, 1},
                      OutCase{"auto_twice", MOV_OPEN_AUTO_ZOOM, 128, 96, 0, 0, 128, 96, 2, 2},
                      OutCase{"auto_lines", MOV_OPEN_AUTO_ZOOM, 100, 96, 0, 0, 100, 96, 1, 2},
                      OutCase{"single_in_larger", 0, 80, 60, 0, 0, 80, 60, 1, 1},
                      OutCase{"twice_clipped", MOV_OPEN_DOUBLE_PIXELS, 100, 70, 0, 0, 100, 70, 2, 2},
                      OutCase{"lines_clipped_area", MOV_OPEN_DOUBLE_LINES, 64, 96, 0, 0, 40, 50, 1, 2},
                      OutCase{"area_beyond_buffer", MOV_OPEN_DOUBLE_PIXELS, 64, 40, 0, 0, 500, 500, 2, 2}),
    [](const ::testing::TestParamInfo<OutCase>& info) { return std::string(info.param.name); });

TEST(FlickOutputBehind, OnlyEveryFourthCopyWhileBehindUnlessAlwaysAsked)
{
    // The driver lives inside the loop, so each flag value starts with a newly started and
    // allocated one.
    for (uint32_t flags : {0u, uint32_t(MOV_OPEN_COPY_ALWAYS)}) {
        Built b = Build(16, 16, {1, 1, 1}, false);
        Driver driver(false, 16, 16, 204800);
        memcpy(driver.buffer, b.file.data() + 8, b.file.size() - 8);
        ASSERT_EQ(Open(nullptr, flags), 0);
        int32_t newFrame, finished, textId, paletteChanged;
        Palette* palette;
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
        ASSERT_EQ(newFrame, 1);
        OsClock_Advance(1000);  // twelve frames due
        std::vector<uint8_t> target(16 * 16);
        BufferInfo info{target.data(), 16, 16, 1, 0, 0, 16, 16};
        int copies = 0;
        // ProcessFrame is not called here, so the driver stays behind on the same frame for all
        // eight copies asked for.
        for (int i = 0; i < 8; ++i) {
            // Refilled before each call so that an earlier copy is not counted again; the
            // picture's first pixel is 9, never the marker.
            std::fill(target.begin(), target.end(), uint8_t(0xAB));
            UpdateFrame(&info);
            copies += target[0] != 0xAB;
        }
        // One copy in four of 8 calls makes 2; with the flag all 8 go through.
        EXPECT_EQ(copies, flags ? 8 : 2) << "flags " << flags;
        EXPECT_TRUE(flick.behind);
    }
}

}  // namespace
