// Movies cut short or damaged end cleanly (the player sees the movie
// finished, nothing outside the buffers is touched); the streamer hands out
// chunks that cross the ring's end in one piece; the exports keep their
// life cycle.
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <random>

#include "tests/movie/MovieFixture.h"

using namespace movietest;

namespace {

std::vector<std::string> errors;

int RecordError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errors.push_back(text);
    return 0;
}

struct Built {
    std::vector<uint8_t> file;
    std::vector<uint64_t> hashes;
};

Built Build(int w, int h, int frames, int type = -1)
{
    FlickWriterOptions o;
    o.width = w;
    o.height = h;
    o.sound = false;
    std::vector<uint8_t> grey = GreyPalette();
    FlickWriter writer(o, grey.data());
    std::string error;
    for (int i = 0; i < frames; ++i) {
        FlickFrameSpec f;
        f.picture = Scene(w, h, i);
        f.type = type;
        if (i == 1)
            f.npal = GreyPalette();
        EXPECT_TRUE(writer.addFrame(f, &error)) << error;
    }
    Built b;
    EXPECT_TRUE(writer.finish(&b.file, &error)) << error;
    b.hashes = writer.hashes();
    return b;
}

TEST(FlickDamage, MovieCutShortEndsAfterItsLastWholeFrame)
{
    Built b = Build(32, 32, 8);
    // Offsets of the frame chunks.
    std::vector<size_t> frameStarts;
    for (size_t at = 8 + 8 + 776; at + 8 <= b.file.size();) {
        frameStarts.push_back(at);
        at += 8 + (uint32_t(b.file[at + 4]) << 24 | b.file[at + 5] << 16 | b.file[at + 6] << 8 | b.file[at + 7]);
    }
    ASSERT_EQ(frameStarts.size(), 8u);
    struct Cut {
        size_t size;
        size_t wholeFrames;
    };
    const Cut cuts[] = {{4, 0},       {12, 0},  {400, 0},
                        {frameStarts[0] + 3, 0}, {frameStarts[1] + 20, 1},
                        {frameStarts[5], 5},     {b.file.size() - 1, 7}};
    for (const Cut& cut : cuts) {
        std::string path = TempPath("cut.flk");
        WriteFile(path, std::vector<uint8_t>(b.file.begin(), b.file.begin() + long(cut.size)));
        Driver driver(false, 32, 32, 204800);
        ASSERT_EQ(Open(path.c_str(), 0), 0);
        PlayResult r = PlayOpen(32, 32, 84, 100);
        EXPECT_TRUE(r.finished) << "cut at " << cut.size;
        EXPECT_LT(r.calls, 30) << "cut at " << cut.size;
        ASSERT_LE(r.shown.size(), cut.wholeFrames + 1) << "cut at " << cut.size;
        for (size_t i = 0; i < std::min(r.shown.size(), cut.wholeFrames); ++i)
            EXPECT_EQ(r.shown[i].hash, b.hashes[i]);
        remove(path.c_str());
    }
}

TEST(FlickDamage, FlippedBytesNeverReachOutsideTheBuffers)
{
    Built b = Build(32, 24, 6);
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = b.file;
        int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[8 + random() % (damaged.size() - 8)] = uint8_t(random());
        Driver driver(false, 32, 24, 204800);
        ASSERT_NE(driver.buffer, nullptr);
        memcpy(driver.buffer, damaged.data() + 8, damaged.size() - 8);
        ASSERT_EQ(Open(nullptr, MOV_OPEN_DOUBLE_PIXELS), 0);
        std::vector<uint8_t> target(64 * 48);
        BufferInfo info{target.data(), 64, 48, 1, 0, 0, 64, 48};
        PlayResult r = PlayOpen(32, 24, 84, 60, &info);
        EXPECT_TRUE(r.finished) << "round " << round;
    }
}

TEST(FlickDamage, HeaderWithoutFramesCountsOneFrame)
{
    Built b = Build(16, 16, 2);
    b.file[8 + 8 + 2] = 0;
    b.file[8 + 8 + 3] = 0;
    Driver driver(false, 16, 16, 204800);
    memcpy(driver.buffer, b.file.data() + 8, b.file.size() - 8);
    ASSERT_EQ(Open(nullptr, 0), 0);
    PlayResult r = PlayOpen(16, 16, 84, 50);
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.shown.size(), 1u);
    EXPECT_EQ(r.shown[0].hash, b.hashes[0]);
}

TEST(FlickDamage, FrameAboveTheReserveIsReportedAndEndsTheMovie)
{
    Built b = Build(16, 16, 3);
    size_t second = 8 + 8 + 776;
    second += 8 + (uint32_t(b.file[second + 4]) << 24 | b.file[second + 5] << 16 | b.file[second + 6] << 8 |
                   b.file[second + 7]);
    b.file[second + 4] = 0x00;
    b.file[second + 5] = 0x02;  // 131072 + ...: above the silent reserve of 16 x 16 + 51200
    Driver driver(false, 16, 16, 204800);
    _AppServices services{};
    services.errorPrint = RecordError;
    errors.clear();
    Terminate();
    ASSERT_EQ(Initialize(&services), 0);
    memcpy(driver.buffer, b.file.data() + 8, b.file.size() - 8);
    ASSERT_EQ(Open(nullptr, 0), 0);
    PlayResult r = PlayOpen(16, 16, 84, 50);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.shown.size(), 1u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("File Streamer:  Invalid frame size ", 0), 0u) << errors[0];
    Terminate();
}

// The offsets of a movie's frame chunks and the end of the last.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& file)
{
    std::vector<size_t> starts;
    for (size_t at = 8 + 8 + 776; at + 8 <= file.size();) {
        starts.push_back(at);
        at += 8 + (uint32_t(file[at + 4]) << 24 | file[at + 5] << 16 | file[at + 6] << 8 | file[at + 7]);
    }
    return starts;
}

// A file that shrinks while it plays (its length was taken at the start):
// the streamer takes the short read for the file's end, and the movie ends
// after its last whole frame instead of asking for the same bytes forever.
TEST(FlickStreamer, AFileThatShrinksWhilePlayingEndsAfterItsLastWholeFrame)
{
    // 160 x 160 raw frames of 25,600 bytes: the ring (126,976 bytes) holds
    // a few of them, so the thread reads the rest while the movie plays.
    Built b = Build(160, 160, 30, 0);
    const std::vector<size_t> starts = FrameStarts(b.file);
    ASSERT_EQ(starts.size(), 30u);
    const size_t cut = starts[11] + 1000;   // inside frame 11: frames 0 to 10 are whole
    ASSERT_GT(cut, 126976u + 76800u);       // beyond anything read before the first frame is taken
    std::string path = TempPath("shrink.flk");
    WriteFile(path, b.file);
    Driver driver(false, 160, 160, 204800);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    ASSERT_EQ(truncate(path.c_str(), off_t(cut)), 0);
    PlayResult r = PlayOpen(160, 160, 84, 200);
    EXPECT_TRUE(r.finished);
    ASSERT_LE(r.shown.size(), 12u);
    ASSERT_GE(r.shown.size(), 11u);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(r.shown[i].hash, b.hashes[i]) << "frame " << i;
    EXPECT_EQ(Close(), 0);
    remove(path.c_str());
}

// A frame the driver refuses (a picture larger than its buffers, a
// run-length picture that decodes more than the buffers hold, an audio
// block longer than any block can be) is reported once and ends the movie
// with the error result; the frames before it play.
TEST(FlickDamage, AFrameTheDriverRefusesIsReportedOnceAndEndsTheMovie)
{
    _AppServices services{};
    services.errorPrint = RecordError;
    struct Case {
        const char* what;
        int w, h;            // the movie's pictures
        int allocated;       // the driver's buffers (square)
        int type;            // the frame type the writer uses
        bool sound;
        const char* message; // the start of the one error line
        size_t played;       // frames shown before the refused one
    } cases[] = {
        {"picture larger than the buffers", 32, 32, 16, -1, false,
         "Codec 47: picture of 32x32 refused, the buffers hold 16x16", 0},
        {"run-length count past the buffers", 32, 32, 32, 5, false,
         "Codec 47: run-length picture of 32x32 refused, its runs go past its buffer", 1},
        {"audio block longer than any block", 32, 32, 32, -1, true, "Movie audio: block of 65537 bytes refused", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlickWriterOptions o;
        o.width = c.w;
        o.height = c.h;
        o.sound = c.sound;
        std::vector<uint8_t> grey = GreyPalette();
        FlickWriter writer(o, grey.data());
        if (c.sound)
            writer.setSound(std::vector<int16_t>(2 * 22050, 256));
        std::string error;
        for (int i = 0; i < 4; ++i) {
            FlickFrameSpec f;
            f.picture = Scene(c.w, c.h, i);
            f.type = c.type;
            ASSERT_TRUE(writer.addFrame(f, &error)) << error;
        }
        std::vector<uint8_t> file;
        ASSERT_TRUE(writer.finish(&file, &error)) << error;
        const std::vector<size_t> starts = FrameStarts(file);
        ASSERT_EQ(starts.size(), 4u);
        auto find = [&](const char* tag, size_t from) {
            for (size_t at = from; at + 4 <= file.size(); ++at)
                if (memcmp(file.data() + at, tag, 4) == 0)
                    return at;
            return file.size();
        };
        if (c.type == 5) {
            // The second frame's decoded byte count (codec header + 14).
            const size_t object = find("FOBJ", starts[1]);
            ASSERT_LT(object, file.size());
            const size_t count = object + 8 + 14 + 14;
            file[count] = file[count + 1] = file[count + 2] = 0xFF;
            file[count + 3] = 0x7F;
        }
        if (c.sound) {
            // The first audio block's length bytes: the body of the first IACT after its 18-byte record header.
            const size_t record = find("IACT", starts[0]);
            ASSERT_LT(record, file.size());
            file[record + 8 + 18] = file[record + 8 + 19] = 0xFF;
        }
        errors.clear();
        Driver driver(c.sound, c.allocated, c.allocated, 1048576);
        Terminate();
        ASSERT_EQ(Initialize(&services), 0);
        ASSERT_NE(driver.buffer, nullptr);
        memcpy(driver.buffer, file.data() + 8, file.size() - 8);
        ASSERT_EQ(Open(nullptr, 0), 0);
        int result = 0;
        int calls = 0;
        std::vector<uint64_t> shown;
        for (; calls < 200; ++calls) {
            int32_t newFrame, finished, textId, paletteChanged;
            Palette* palette;
            result = ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
            if (finished)
                break;
            if (newFrame) {
                Bitmap bitmap{};
                GetFrameBitmap(&bitmap);
                shown.push_back(FlickWriter_Hash(bitmap.bits, c.w, c.h, bitmap.width));
                UpdateFrame(nullptr);
            }
            OsClock_Advance(84);
            FakeStream::time += 84;
        }
        EXPECT_LT(calls, 200);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
        ASSERT_EQ(shown.size(), c.played);
        for (size_t i = 0; i < c.played; ++i)
            EXPECT_EQ(shown[i], writer.hashes()[i]);
        Terminate();
    }
}

TEST(FlickStreamer, ChunksAcrossTheRingEndArriveWhole)
{
    // 160 x 160 raw frames: 25,600 bytes each, many times around a ring of 126,976.
    Built b = Build(160, 160, 30, 0);
    ASSERT_GT(b.file.size(), 5u * 126976);
    std::string path = TempPath("ring.flk");
    WriteFile(path, b.file);
    Driver driver(false, 160, 160, 204800);
    ASSERT_EQ(fle_streamer_ring_size(), 126976u);
    ASSERT_EQ(fle_streamer_reserve(), 76800u);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    EXPECT_TRUE(flick.threadRunning);
    PlayResult r = PlayOpen(160, 160, 84, 400);
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.shown.size(), b.hashes.size());
    for (size_t i = 0; i < b.hashes.size(); ++i)
        EXPECT_EQ(r.shown[i].hash, b.hashes[i]) << "frame " << i;
    EXPECT_EQ(Close(), 0);
    EXPECT_FALSE(flick.threadRunning);
    remove(path.c_str());
}

TEST(FlickExports, LifeCycle)
{
    _AppServices services{};
    services.errorPrint = RecordError;
    Terminate();
    EXPECT_EQ(Initialize(nullptr), 1);
    EXPECT_EQ(Initialize(&services), 0);
    EXPECT_EQ(Initialize(&services), 1);
    Terminate();
    EXPECT_EQ(Initialize(&services), 0);
    Terminate();

    {
        // A budget that leaves no ring for a chunk of the reserve's size.
        Driver small(false, 160, 160, 150000);
        EXPECT_EQ(small.buffer, nullptr);
        EXPECT_EQ(Open(TempPath("none.flk").c_str(), 0), 1);
    }
    Driver driver(false, 160, 160, 204800);
    ASSERT_NE(driver.buffer, nullptr);
    EXPECT_EQ(Open(TempPath("missing.flk").c_str(), 0), 1);
    EXPECT_FALSE(flick.threadRunning);
    EXPECT_EQ(Close(), 0);

    // A second Open replaces the first movie's thread; both play.
    Built b = Build(16, 16, 3);
    std::string path = TempPath("twice.flk");
    WriteFile(path, b.file);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    PlayResult r = PlayOpen(16, 16, 84, 50);
    ASSERT_EQ(r.shown.size(), 3u);
    EXPECT_EQ(r.shown[2].hash, b.hashes[2]);
    // While paused nothing is reported.
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    EXPECT_EQ(Pause(), 0);
    int32_t newFrame, finished, textId, paletteChanged;
    Palette* palette;
    ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    EXPECT_EQ(newFrame + finished, 0);
    EXPECT_EQ(Resume(), 0);
    ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    EXPECT_EQ(newFrame, 1);
    EXPECT_EQ(paletteChanged, 2);
    remove(path.c_str());
}

}  // namespace
