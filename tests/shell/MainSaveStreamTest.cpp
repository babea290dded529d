// The save stream's packer and reader, the single-value transfers and the
// score: the bytes a save writes and what a restore reads back from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/Main.h"
#include "shell/MainSave.h"
#include "tests/core/ContentFixture.h"

namespace {

// Checks the save stream at byte level: the tests write through main_SaveWrite, then compare the
// file's bytes or read them back through main_SaveRead. The stream is shared state inside the
// shell module, so it is begun on an open file and ended before that file is closed. With packing
// on, bytes collect in blocks of 1024 and need main_SaveFlush before the end. The helpers pack and
// unpack wrap these steps and meet in one scratch file at path. The last test uses no stream and
// checks the score, the badges and the totals.
class SaveStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main_services = content_test::services();
        path = content_test::scratch("save") + "stream.bin";
    }
    // Writes chunks with packing on and returns the file's bytes.
    std::vector<uint8_t> pack(const std::vector<std::vector<uint8_t>>& chunks)
    {
        MFILE file = Main_services.fileOpen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        MainSave_BeginStream(file, true);
        MainSave_SetPacking(1);
        for (auto chunk : chunks)
            EXPECT_EQ(main_SaveWrite(chunk.data(), uint32_t(chunk.size())), 0);
        // The last block may be only part full, so the flush writes out what is still collected;
        // without it the end of the input could be missing from the file.
        EXPECT_EQ(main_SaveFlush(), 0);
        MainSave_EndStream();
        Main_services.fileClose(file);
        std::string bytes = content_test::readFile(path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Reads the file back in pieces of the given sizes.
    std::vector<uint8_t> unpack(const std::vector<uint32_t>& pieces, int* failed = nullptr)
    {
        MFILE file = Main_services.fileOpen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        MainSave_BeginStream(file, false);
        MainSave_SetPacking(1);
        std::vector<uint8_t> out;
        int result = 0;
        for (uint32_t n : pieces) {
            // The 0xEE filler shows up in the result if a read leaves bytes unset.
            std::vector<uint8_t> piece(n, 0xEE);
            result |= main_SaveRead(piece.data(), n);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        MainSave_EndStream();
        Main_services.fileClose(file);
        if (failed)
            *failed = result;
        return out;
    }
    std::string path;
};

// Gives a literal byte as the file holds it, XORed with the mask; the same XOR gives the byte
// back. The value of a run is stored unmasked.
uint8_t M(uint8_t b)
{
    return uint8_t(b ^ MAINSAVE_MASK);
}

TEST_F(SaveStream, PackedRecordsOfTheFormat)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        std::vector<uint8_t> packed;
    };
    std::vector<uint8_t> equal1024(1024, 0x42);
    std::vector<uint8_t> eightRuns;
    for (int i = 0; i < 8; ++i)
        eightRuns.insert(eightRuns.end(), {0xFF, 0x42});
    std::vector<uint8_t> run130(130, 7);
    // A record starts with its length less one, and the top bit marks a run, which has a single
    // value byte after it. So 0x02 leads three literals and 0x83 stands for four equal bytes. The
    // 130 case shows that two bytes left after a full run of 128 are still written as a run, 0x81,
    // although two equal bytes amid literals are not.
    const Case cases[] = {
        {"1024 equal bytes: eight runs of 128", equal1024, eightRuns},
        {"X X Y Z Z Z Z", {'X', 'X', 'Y', 'Z', 'Z', 'Z', 'Z'}, {0x02, M('X'), M('X'), M('Y'), 0x83, 'Z'}},
        {"a run of two stays literal", {1, 2, 2, 3}, {0x03, M(1), M(2), M(2), M(3)}},
        {"a run of three is a run", {1, 2, 2, 2}, {0x00, M(1), 0x82, 2}},
        {"a run of 130: 128 and 2", run130, {0xFF, 7, 0x81, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack({c.input}), c.packed) << c.what;
}

TEST_F(SaveStream, LiteralsComeInRecordsOfAtMost128)
{
    std::vector<uint8_t> input(300);
    // The values wrap at 256, but neighbours still differ, so no run forms. The 300 literals split
    // into 128, 128 and 44, with headers at 0, 129 and 258; the last is 44 - 1 = 43, and three
    // headers make 303 bytes.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i);
    std::vector<uint8_t> packed = pack({input});
    ASSERT_EQ(packed.size(), 303u);
    EXPECT_EQ(packed[0], 0x7F);
    EXPECT_EQ(packed[129], 0x7F);
    EXPECT_EQ(packed[258], 43);
    EXPECT_EQ(unpack({300}), input);
}

TEST_F(SaveStream, RunsStopAtTheBlockEnd)
{
    // 1020 different bytes, then a run of 10 across the block boundary.
    std::vector<uint8_t> input;
    // Two alternating values keep runs out of the first 1020 bytes, which leaves 4 places in the
    // 1024-byte block.
    for (int i = 0; i < 1020; ++i)
        input.push_back(uint8_t(i % 2 ? 0x10 : 0x20));
    input.insert(input.end(), 10, 0x99);
    std::vector<uint8_t> packed = pack({input});
    // The first block ends with a run of 4 of 0x99, the second is a run of 6.
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(packed.end() - 4, packed.end()),
              (std::vector<uint8_t>{0x83, 0x99, 0x85, 0x99}));
    EXPECT_EQ(unpack({1030}), input);
}

TEST_F(SaveStream, RecordsReadAcrossSeveralTransfers)
{
    std::vector<uint8_t> input(100, 5);
    input.insert(input.end(), {1, 2, 3, 4, 5, 6});
    // The split at 37 falls inside the run of 100. The reads then stop inside that run (60, then
    // 40) and inside the literals (3 and 3), so the reader must keep its place in a record between
    // calls.
    pack({std::vector<uint8_t>(input.begin(), input.begin() + 37), std::vector<uint8_t>(input.begin() + 37, input.end())});
    EXPECT_EQ(unpack({60, 40, 3, 3}), input);
    EXPECT_EQ(unpack({1, 99, 1, 5}), input);
}

TEST_F(SaveStream, AShortFileFailsTheReadWithZeros)
{
    pack({{1, 2, 3}});
    int failed = 0;
    std::vector<uint8_t> out = unpack({3, 4}, &failed);
    EXPECT_NE(failed, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0}));
    EXPECT_NE(MainSave_StreamFailed(), 0);
}

TEST_F(SaveStream, StringsOfTwoHundredAndFiftySixCharactersAreRefused)
{
    MFILE file = Main_services.fileOpen(path.c_str(), "wb");
    MainSave_BeginStream(file, true);
    std::string shortText(255, 'a');
    EXPECT_EQ(Main_TransferString(main_SaveWrite, shortText.data(), 300), 0);
    std::string longText(300, 'b');
    EXPECT_NE(Main_TransferString(main_SaveWrite, longText.data(), 301), 0);
    EXPECT_NE(MainSave_StreamFailed(), 0);
    MainSave_EndStream();
    Main_services.fileClose(file);
    // One length byte and 255 characters make 256; the refused string added nothing, not even its
    // length.
    EXPECT_EQ(content_test::readFile(path).size(), 256u);

    // Reading back into a buffer too small for it fails instead of cutting.
    file = Main_services.fileOpen(path.c_str(), "rb");
    MainSave_BeginStream(file, false);
    char small[100];
    EXPECT_NE(Main_TransferString(main_SaveRead, small, sizeof small), 0);
    MainSave_EndStream();
    Main_services.fileClose(file);
}

TEST_F(SaveStream, ValuesRoundTrip)
{
    MFILE file = Main_services.fileOpen(path.c_str(), "wb");
    MainSave_BeginStream(file, true);
    MainSave_SetPacking(1);
    uint32_t d = 0xDEADBEEF;
    int32_t i = -5;
    uint8_t b = 7;
    char text[32] = "demo1";
    EXPECT_EQ(Main_TransferDword(main_SaveWrite, &d) | Main_TransferInt(main_SaveWrite, &i) |
                  Main_TransferBool(main_SaveWrite, &b) | Main_TransferString(main_SaveWrite, text, sizeof text),
              0);
    main_SaveFlush();
    MainSave_EndStream();
    Main_services.fileClose(file);

    file = Main_services.fileOpen(path.c_str(), "rb");
    MainSave_BeginStream(file, false);
    MainSave_SetPacking(1);
    d = 0, i = 0, b = 0;
    // The filler has no terminator, so the text compares equal only if the read writes its own.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(Main_TransferDword(main_SaveRead, &d) | Main_TransferInt(main_SaveRead, &i) |
                  Main_TransferBool(main_SaveRead, &b) | Main_TransferString(main_SaveRead, text, sizeof text),
              0);
    MainSave_EndStream();
    Main_services.fileClose(file);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(i, -5);
    // The 7 that was written comes back as 1: only whether the value was set survives.
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(text, "demo1");
}

// A module may hand its own transfer function on (one that counts, say):
// a string still reads back into a buffer that held anything, and a string
// too long for its length byte is still refused when written.
TEST_F(SaveStream, StringsGoThroughATransferThatWrapsTheStreams)
{
    static int calls;
    // The counter is static because lambdas that become plain function pointers can't capture; it
    // is cleared in case the test runs more than once in one process.
    calls = 0;
    SaveTransferFunc countingWrite = [](void* buffer, uint32_t count) { ++calls; return main_SaveWrite(buffer, count); };
    SaveTransferFunc countingRead = [](void* buffer, uint32_t count) { ++calls; return main_SaveRead(buffer, count); };
    MFILE file = Main_services.fileOpen(path.c_str(), "wb");
    MainSave_BeginStream(file, true);
    char text[32] = "demo2";
    EXPECT_EQ(Main_TransferString(countingWrite, text, sizeof text), 0);
    std::string longText(300, 'b');
    EXPECT_NE(Main_TransferString(countingWrite, longText.data(), 301), 0);
    MainSave_EndStream();
    Main_services.fileClose(file);
    EXPECT_EQ(content_test::readFile(path), std::string("\x05") + "demo2");

    file = Main_services.fileOpen(path.c_str(), "rb");
    MainSave_BeginStream(file, false);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(Main_TransferString(countingRead, text, sizeof text), 0);
    MainSave_EndStream();
    Main_services.fileClose(file);
    EXPECT_STREQ(text, "demo2");
    // Writing takes two calls, the length byte and the characters, and reading takes two more; the
    // refused string makes none.
    EXPECT_EQ(calls, 4);
}

TEST(SaveScore, ScoreAndBadges)
{
    int32_t stats[MAINSAVE_STATS] = {};
    stats[STAT_KILLS] = 20;
    stats[STAT_GOLD_FOUND] = 100;
    stats[STAT_HEALTH_LOST] = 10;
    stats[STAT_BONUS] = 1000;
    // ((20 + 400) * 5 - 10) * 5 + 1000
    EXPECT_EQ(Main_ComputeScore(stats), 11450);
    const struct {
        int32_t score, badge;
    } cases[] = {{0, 0}, {9299, 0}, {9300, BADGE_DEPUTY}, {12400, BADGE_SHERIFF}, {15499, BADGE_SHERIFF},
                 {15600, BADGE_MARSHAL}};
    for (const auto& c : cases)
        EXPECT_EQ(MainSave_BadgeForScore(c.score), c.badge) << c.score;

    Main_status = GameStatus{};
    for (uint32_t i = 0; i < MAINSAVE_STATS; ++i) {
        Main_status.totals[i] = int32_t(i);
        // Different values per index reveal a mix-up of slots: index 3 holds 3 and 30 and must end
        // as 33.
        Main_status.levelStats[i] = int32_t(10 * i);
    }
    Main_AddLevelStats();
    for (uint32_t i = 0; i < MAINSAVE_STATS; ++i)
        EXPECT_EQ(Main_status.totals[i], int32_t(11 * i));
}

}  // namespace
