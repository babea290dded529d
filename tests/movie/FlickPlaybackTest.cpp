// Movies made by our encoder, played by the driver frame by frame: each
// reported picture must hash to what the encoder recorded, for every frame
// type and buffer rotation.
#include "tests/movie/MovieFixture.h"

using namespace movietest;

namespace {

struct Step {
    int type;       // -1: encoder's choice
    int rotation;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Builds a movie of the steps: copy frames (3, 4) show what the decoder's
// buffers hold, the others a moving scene.
std::vector<uint8_t> BuildMovie(const std::vector<Step>& steps, int w, int h, std::vector<uint64_t>* hashes,
                                std::vector<int>* types)
{
    FlickWriterOptions options;
    options.width = w;
    options.height = h;
    options.sound = false;
    std::vector<uint8_t> grey = GreyPalette();
    FlickWriter writer(options, grey.data());
    std::string error;
    for (size_t i = 0; i < steps.size(); ++i) {
        FlickFrameSpec f;
        f.type = steps[i].type;
        f.rotation = steps[i].rotation;
        if (f.type == 3)
            f.picture = writer.reference(1);
        else if (f.type == 4)
            f.picture = writer.reference(0);
        else
            f.picture = Scene(w, h, int(i));
        EXPECT_TRUE(writer.addFrame(f, &error)) << error;
    }
    std::vector<uint8_t> file;
    EXPECT_TRUE(writer.finish(&file, &error)) << error;
    *hashes = writer.hashes();
    *types = writer.frameTypes();
    return file;
}

class FlickPlayback : public ::testing::TestWithParam<Case> {};

TEST_P(FlickPlayback, EveryFrameDecodesToTheRecordedHash)
{
    const int w = 96, h = 64;
    std::vector<uint64_t> hashes;
    std::vector<int> types;
    std::vector<uint8_t> file = BuildMovie(GetParam().steps, w, h, &hashes, &types);
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        if (GetParam().steps[i].type >= 0) {
            EXPECT_EQ(types[i], GetParam().steps[i].type) << "frame " << i;
        }
    }
    std::string path = TempPath(std::string(GetParam().name) + ".flk");
    WriteFile(path, file);

    Driver driver(false, w, h, 204800);
    ASSERT_NE(driver.buffer, nullptr);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    PlayResult r = PlayOpen(w, h, 84);
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.shown.size(), hashes.size());
    for (size_t i = 0; i < r.shown.size(); ++i) {
        EXPECT_EQ(r.shown[i].frame, int32_t(i));
        EXPECT_EQ(r.shown[i].hash, hashes[i]) << "frame " << i;
    }
    remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Types, FlickPlayback,
    ::testing::Values(
        Case{"keys", {{0, 1}, {5, 1}, {0, 1}, {5, 1}}},
        Case{"blocks_swap", {{0, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}},
        Case{"blocks_none", {{5, 1}, {2, 0}, {2, 0}, {2, 1}, {2, 0}, {2, 1}}},
        Case{"blocks_rotate", {{0, 2}, {2, 2}, {2, 2}, {4, 1}, {2, 2}, {3, 1}, {2, 1}}},
        Case{"copies", {{0, 1}, {3, 1}, {4, 1}, {2, 1}, {3, 2}, {4, 0}, {2, 1}}},
        Case{"sequence0_blocks", {{2, 1}, {2, 1}, {2, 2}, {3, 1}}},
        Case{"chosen", {{-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The movie handed over in memory (no file, no thread) plays the same.
TEST(FlickPlaybackMemory, PreloadedBufferPlaysWithoutAFile)
{
    const int w = 64, h = 48;
    std::vector<uint64_t> hashes;
    std::vector<int> types;
    std::vector<uint8_t> file = BuildMovie({{0, 1}, {2, 1}, {2, 1}, {5, 1}}, w, h, &hashes, &types);
    Driver driver(false, w, h, 204800);
    ASSERT_NE(driver.buffer, nullptr);
    ASSERT_LE(file.size() - 8, fle_streamer_ring_size());
    memcpy(driver.buffer, file.data() + 8, file.size() - 8);
    ASSERT_EQ(Open(nullptr, 0), 0);
    EXPECT_FALSE(flick.threadRunning);
    PlayResult r = PlayOpen(w, h, 84);
    ASSERT_EQ(r.shown.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(r.shown[i].hash, hashes[i]);
    EXPECT_EQ(Close(), 0);
}

// The frame hashes the build wrote beside a movie ("<index> <hash>" a line);
// empty when there is no such file.
std::vector<uint64_t> ReadHashes(const std::string& movie)
{
    std::vector<uint64_t> hashes;
    FILE* list = fopen((movie + ".hashes").c_str(), "r");
    if (!list)
        return hashes;
    unsigned long long hash;
    size_t index;
    while (fscanf(list, "%zu %llx", &index, &hash) == 2)
        hashes.push_back(hash);
    fclose(list);
    return hashes;
}

// The demo movie of the game directory, as the build made it.
TEST(FlickPlaybackIntro, DemoMovieMatchesItsHashFile)
{
    std::string path = std::string(MR_GAME_DIR) + "/intro.flk";
    const std::vector<uint64_t> hashes = ReadHashes(path);
    ASSERT_GT(hashes.size(), 24u) << "the build makes intro.flk and its hashes";

    Driver driver(true, 640, 480);
    ASSERT_NE(driver.buffer, nullptr);
    ASSERT_EQ(Open(path.c_str(), MOV_OPEN_AUTO_ZOOM), 0);
    PlayResult r = PlayOpen(640, 480, 84);
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.shown.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(r.shown[i].hash, hashes[i]) << "frame " << i;
    // The fade from black: the first frame reports the header's black
    // palette, then each stepped frame brightens it.
    EXPECT_EQ(r.shown[0].paletteChanged, 2);
    EXPECT_EQ(r.shown[0].palette[15], 0u);
    EXPECT_EQ(r.shown[1].paletteChanged, 1);
    EXPECT_GT(r.shown[6].palette[15] & 0xFF, r.shown[1].palette[15] & 0xFF);
    EXPECT_EQ(r.shown[1].textId, 0);
    EXPECT_EQ(r.shown[13].textId, 2900);
}

// The pick screen's portrait movies, as the build made them, play whole on a
// driver allocated as the pick screen allocates it: a 204800-byte budget
// for 160 x 160 frames and no sound stream, so every frame chunk must fit
// the smaller reserve of a player without sound.
TEST(FlickPlaybackPortraits, EachPortraitPlaysWholeWithoutASoundStream)
{
    for (int i = 0; i < 6; ++i) {
        const std::string path = std::string(MR_GAME_DIR) + "/portrt" + std::to_string(i) + ".flk";
        const std::vector<uint64_t> hashes = ReadHashes(path);
        ASSERT_GT(hashes.size(), 1u) << "the build makes " << path << " and its hashes";

        Driver driver(false, 160, 160, 204800);
        ASSERT_NE(driver.buffer, nullptr);
        ASSERT_EQ(Open(path.c_str(), 0), 0);
        PlayResult r = PlayOpen(160, 160, 84);
        EXPECT_TRUE(r.finished) << path;
        ASSERT_EQ(r.shown.size(), hashes.size()) << path;
        for (size_t k = 0; k < hashes.size(); ++k)
            EXPECT_EQ(r.shown[k].hash, hashes[k]) << path << " frame " << k;
    }
}

}  // namespace
