/*
 * Checks the PCX reader and writer against pictures built byte by byte in memory. A test makes a
 * header, joins it to run-coded pixels with Concat and hands the bytes to the fixture's Read,
 * which wraps them in a MemFile and leaves the result in image; Rows then turns the pixels into
 * strings. Messages are compared through devtest::log and leaks through devtest::liveHandles. Both
 * are shared by the tests, so SetUp clears the log and TearDown expects no handle left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/ByteOrder.h"
#include "core/Module.h"
#include "devices/Pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PCX header with the given fields, everything else 0.
Bytes Header(int width, int height, uint8_t version = 5, uint8_t bits = 8, uint8_t planes = 1, uint8_t id = 10)
{
    // The header is 128 bytes long, so whatever Concat appends starts at index 128 as pixel data.
    // The bytes-per-line field at 66 stays 0, so the reader has to take its row length from the
    // corners.
    Bytes h(128, 0);
    h[0] = id;
    h[1] = version;
    h[2] = 1;
    h[3] = bits;
    ByteOrder_PutU16(&h[4], 3);   // xmin and ymin need not be 0
    ByteOrder_PutU16(&h[6], 5);
    // The corners are inclusive: width 5 gives xmax 7, and 7 - 3 + 1 is 5 again. Because xmin is
    // 3, widths 0 and -1 still give the storable values 2 and 1, which the bad-size cases rely on.
    ByteOrder_PutU16(&h[8], uint32_t(3 + width - 1));
    ByteOrder_PutU16(&h[10], uint32_t(5 + height - 1));
    h[65] = planes;
    return h;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Owns the file and the picture of one test. A picture's pixel block comes from the services table
// and belongs to the test, so the fixture frees it both before the next Read and in TearDown.
class PcxTest : public ::testing::Test {
protected:
    ModuleServices services{};
    MemFile file;
    Bitmap image{};
    void SetUp() override
    {
        devtest::Reset(&services);
        ASSERT_EQ(Pcx_SysInitialize(&services, nullptr), 0);
        devtest::log.clear();
    }
    void TearDown() override
    {
        // The picture is freed after the module has ended: its block depends on the services
        // table, not on the running module.
        Pcx_SysTerminate();
        if (image.handle)
            services.handleFree(image.handle);
        EXPECT_EQ(devtest::liveHandles, 0);
    }
    // Loads a picture from bytes, starting at position, and returns the reader's result. The
    // previous picture is freed first, so a test that frees image.handle itself must also set it
    // to null or the block is freed twice. The file stays in the member afterwards, so a test can
    // move its position and read on.
    int Read(const Bytes& bytes, int rotate = 0, size_t position = 0)
    {
        file = MemFile{};
        file.bytes = bytes;
        file.position = position;
        if (image.handle)
            services.handleFree(image.handle);
        return Pcx_ReadImage(devtest::AsFile(&file), &image, rotate);
    }
    // Copies the rows out while the handle is locked, because the pointer is only good until the
    // unlock. Each row is built with its length, so zero pixels stay in the string instead of
    // ending it.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        auto* bits = static_cast<const char*>(services.handleLock(image.handle));
        for (int y = 0; y < image.height; ++y)
            rows.emplace_back(bits + y * image.width, size_t(image.width));
        services.handleUnlock(image.handle);
        return rows;
    }
};

TEST_F(PcxTest, RunsThatCrossTheRowEndAreCut)
{
    // Rows of 5: a run of 8 'a' fills row 0 and its rest is dropped.
    Bytes data = {0xC8, 'a', 'b', 'c', 0xC2, 'd', 'e', 0xC0, 'z', 'f', 'g', 'h', 'i', 'j'};
    // After the cut run, 'b', 'c', two 'd' and 'e' fill row 1. The code 0xC0 is a run of length 0:
    // it takes its value byte 'z' but writes nothing, so row 2 starts with 'f'.
    ASSERT_EQ(Read(Concat(Header(5, 3), data)), 0);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bytesPerPixel, 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"aaaaa", "bcdde", "fghij"}));
    EXPECT_EQ(devtest::log, "");
}

TEST_F(PcxTest, QuarterTurnedReading)
{
    // The turn is clockwise: the rows "ab" and "cd" become "ca" and "db", each new row being an
    // old column read from the bottom up.
    ASSERT_EQ(Read(Concat(Header(2, 2), {'a', 'b', 'c', 'd'}), 1), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ca", "db"}));
    // Three wide, two high: two wide, three high.
    ASSERT_EQ(Read(Concat(Header(3, 2), {0xC4, 'a', 'x', 'y', 'z'}), 1), 0);
    // The run of 4 is cut at the unturned width of 3, giving "aaa" and "xyz" before the turn.
    // Width and height then change places.
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"xa", "ya", "za"}));
    // Data that ends early stops silently; the rest stays 0.
    ASSERT_EQ(Read(Concat(Header(2, 2), {'a', 'b'}), 1), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{std::string("\0a", 2), std::string("\0b", 2)}));
    EXPECT_EQ(devtest::log, "");
}

TEST_F(PcxTest, PictureInsideALargerFileIsReadFromItsPosition)
{
    Bytes prefix(37, 0xEE);
    // The header and the pixels are both found relative to the file position, here 37, and not
    // from the start of the file.
    ASSERT_EQ(Read(Concat(prefix, Concat(Header(2, 1), {'o', 'k'})), 0, prefix.size()), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ok"}));
}

TEST_F(PcxTest, BadHeadersFailWithTheirMessages)
{
    struct Case {
        Bytes file;
        std::string log;
    };
    // Every failure logs its cause first and this general line after it, so each expected log is
    // the cause followed by this text.
    const std::string fail = "(E) Pcx_ReadImage: FAIL!!!\n";
    // The last four cases reach the size check by different ways. No planes, or 4 bits in one
    // plane, come to 0 whole bytes per pixel, while 65000 x 65000 has corners that fit 16 bits but
    // an area of 4,225,000,000 pixels.
    const std::vector<Case> cases = {
        {Concat(Header(2, 2, 1), {1, 2, 3, 4}), "(E) pcx_ReadHeader: <1> is not a valid pcx version number.\n" + fail},
        {Concat(Header(2, 2, 5, 8, 1, 11), {1, 2, 3, 4}), "(E) pcx_ReadHeader: Header ID number not valid\n" + fail},
        {Bytes(100, 10),
         "(E) pcx_ReadHeader: file too short for a header\n" + fail},
        {Bytes(), "(E) Pcx_ReadImage: Unable to read the file\n" + fail},
        {Concat(Header(0, 2), {1}), "(E) pcx_ReadHeader: <0 x 2, 1 bytes per pixel> is not a valid pcx size.\n" + fail},
        {Concat(Header(-1, 2), {1}), "(E) pcx_ReadHeader: <-1 x 2, 1 bytes per pixel> is not a valid pcx size.\n" + fail},
        {Concat(Header(4, 4, 5, 8, 0), {1}), "(E) pcx_ReadHeader: <4 x 4, 0 bytes per pixel> is not a valid pcx size.\n" + fail},
        {Concat(Header(4, 4, 5, 4, 1), {1}), "(E) pcx_ReadHeader: <4 x 4, 0 bytes per pixel> is not a valid pcx size.\n" + fail},
        {Concat(Header(65000, 65000), {1}),
         "(E) pcx_ReadHeader: <65000 x 65000, 1 bytes per pixel> is not a valid pcx size.\n" + fail},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        devtest::log.clear();
        EXPECT_EQ(Read(cases[i].file), 1) << "case " << i;
        EXPECT_EQ(devtest::log, cases[i].log) << "case " << i;
        // A failed read must leave a null handle, not the one Read has just freed, since the next
        // Read and TearDown free whatever stands here.
        EXPECT_EQ(image.handle, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(devtest::liveHandles, 0);
    }
    // A position past the header's room fails the same way.
    devtest::log.clear();
    // The file has 130 bytes, so from position 10 only 120 are left, fewer than the 128 of a
    // header.
    EXPECT_EQ(Read(Concat(Header(2, 1), {'o', 'k'}), 0, 10), 1);
    EXPECT_EQ(devtest::log, "(E) pcx_ReadHeader: file too short for a header\n" + fail);
}

TEST_F(PcxTest, TruncatedPixelsWarnAndLeaveZeros)
{
    struct Case {
        Bytes data;
        std::vector<std::string> rows;
    };
    // Both rows are 3 wide. Missing pixels are not an error for the caller: the result is still 0,
    // and the picture keeps its full size with zeros at the end. Unlike the turned reading above,
    // this one logs a warning.
    const std::vector<Case> cases = {
        {{'a', 'b', 'c', 'd'}, {"abc", std::string("d\0\0", 3)}},          // ends inside a row
        {{'a', 'b', 'c'}, {"abc", std::string(3, '\0')}},                   // ends right after a row
        {{'a', 'b', 'c', 0xC3}, {"abc", std::string(3, '\0')}},             // a run code without its value
        {{}, {std::string(3, '\0'), std::string(3, '\0')}},                // no pixels at all
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        devtest::log.clear();
        ASSERT_EQ(Read(Concat(Header(3, 2), cases[i].data)), 0) << "case " << i;
        EXPECT_EQ(Rows(), cases[i].rows) << "case " << i;
        EXPECT_EQ(devtest::log, "(W) Pcx_ReadImage: EOF during read!\n") << "case " << i;
    }
}

TEST_F(PcxTest, NoMemoryForThePixelsFailsSilently)
{
    // The two switches fail different allocators in turn, first the handle for the pixels and then
    // plain memory. Either one makes the read return 1.
    devtest::failHandleAlloc = true;
    EXPECT_EQ(Read(Concat(Header(2, 1), {'o', 'k'})), 1);
    EXPECT_EQ(devtest::log, "");
    EXPECT_EQ(image.width, 0);
    devtest::failHandleAlloc = false;
    devtest::failMemAlloc = true;
    EXPECT_EQ(Read(Concat(Header(2, 1), {'o', 'k'})), 1);
}

TEST_F(PcxTest, ScreenShotReadsBackIdentical)
{
    // 100 equal bytes, values above 0xC0, single bytes and short runs.
    const int width = 130, height = 7;
    // Row 0 is fixed, to give long runs. Row y holds random values below y * 40 + 2, so row 1 has
    // 0 to 41 with chance repeats and row 6 reaches 241, above the run-code limit. The fixed seed
    // makes every run of the test the same.
    std::vector<uint8_t> pixels(size_t(width) * height);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = y == 0 ? (x < 100 ? 9 : 0xC5) : uint8_t(random() % (y * 40 + 2));
    Bitmap shot{};
    shot.bits = pixels.data();
    shot.width = width;
    shot.height = height;
    shot.bytesPerPixel = 1;
    Palette palette;
    for (uint32_t i = 0; i < 256; ++i)
        palette.entries[i] = i | (255 - i) << 8 | (i * 3 & 0xFF) << 16;

    MemFile out;
    ASSERT_EQ(Pcx_WriteImage(devtest::AsFile(&out), &shot, &palette), 0);
    const Bytes& bytes = out.bytes;
    ASSERT_GT(bytes.size(), 128u + 769u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(ByteOrder_GetU16(&bytes[8]), width - 1);
    EXPECT_EQ(ByteOrder_GetU16(&bytes[10]), height - 1);
    EXPECT_EQ(bytes[65], 1);
    EXPECT_EQ(ByteOrder_GetU16(&bytes[66]), width);
    EXPECT_EQ(ByteOrder_GetU16(&bytes[68]), 2);
    // Row 0: 100 nines as runs of 63 and 37, then 30 bytes of 0xC5 as one run.
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.begin() + 134), (Bytes{0xFF, 9, 0xE5, 9, 0xDE, 0xC5}));
    // The palette is the last 769 bytes: the marker 12 and 256 triplets of 3 bytes.
    EXPECT_EQ(bytes[bytes.size() - 769], 12);

    ASSERT_EQ(Read(bytes), 0);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    auto* read = static_cast<const uint8_t*>(services.handleLock(image.handle));
    EXPECT_EQ(std::memcmp(read, pixels.data(), pixels.size()), 0);
    services.handleUnlock(image.handle);

    // Pcx_ReadPal reads from the current position and expects the marker there, so the file is
    // placed on the marker and not on the first triplet.
    file.position = bytes.size() - 769;
    Palette back{};
    EXPECT_EQ(Pcx_ReadPal(devtest::AsFile(&file), &back), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(back.entries[i], palette.entries[i]) << i;
}

TEST_F(PcxTest, SinglePixelsOfHighValuesAreWrittenAsRuns)
{
    uint8_t pixels[3] = {200, 7, 7};
    Bitmap b{};
    b.bits = pixels;
    b.width = 3;
    b.height = 1;
    b.bytesPerPixel = 1;
    MemFile out;
    ASSERT_EQ(Pcx_WriteImage(devtest::AsFile(&out), &b, nullptr), 0);
    // A bare 200 is 0xC8 and would read back as a run of 8, so it is written as a run of one, 0xC1
    // 200. Without a palette the file ends right after the pixels, and the odd width of 3 gets no
    // padding byte.
    EXPECT_EQ(Bytes(out.bytes.begin() + 128, out.bytes.end()), (Bytes{0xC1, 200, 0xC2, 7}));
}

TEST_F(PcxTest, WriteFailuresAreReported)
{
    uint8_t pixels[4] = {1, 2, 3, 4};
    Bitmap b{};
    b.bits = pixels;
    b.width = 2;
    b.height = 2;
    b.bytesPerPixel = 1;
    MemFile broken;
    broken.failWrites = true;
    EXPECT_EQ(Pcx_WriteImage(devtest::AsFile(&broken), &b, nullptr), 1);
    MemFile out;
    devtest::failMemAlloc = true;
    EXPECT_EQ(Pcx_WriteImage(devtest::AsFile(&out), &b, nullptr), 1);
    devtest::failMemAlloc = false;
    // A bitmap without pixels or size is refused as well.
    Bitmap empty{};
    EXPECT_EQ(Pcx_WriteImage(devtest::AsFile(&out), &empty, nullptr), 1);
}

TEST_F(PcxTest, ShortPaletteKeepsWhatWasRead)
{
    Bytes bytes = {12};
    for (int i = 0; i < 100; ++i)
        bytes.insert(bytes.end(), {uint8_t(i), 1, 2});
    bytes.push_back(0x77);   // a broken 101st triplet
    file.bytes = bytes;
    Palette p{};
    EXPECT_EQ(Pcx_ReadPal(devtest::AsFile(&file), &p), 1);
    EXPECT_EQ(devtest::log, "(E) Pcx_ReadPal: Only got 100 rgb triplets on the read\n");
    // A triplet's first byte goes to the low byte of the entry, so (99, 1, 2) becomes 99 | 1 << 8
    // | 2 << 16. The lone byte of the next triplet leaves entry 100 at 0.
    EXPECT_EQ(p.entries[99], 99u | 1u << 8 | 2u << 16);
    EXPECT_EQ(p.entries[100], 0u);
}

TEST_F(PcxTest, DamagedFilesNeverReadOrWriteOutside)
{
    // A valid picture with palette, then thousands of damaged copies: each
    // either reads or fails, and leaves no block behind.
    uint8_t pixels[12 * 9];
    // Steps of 37 make neighbours differ, and values from 0xC0 up put run codes in the file as
    // well as plain bytes.
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i] = uint8_t(i * 37);
    Bitmap b{};
    b.bits = pixels;
    b.width = 12;
    b.height = 9;
    b.bytesPerPixel = 1;
    Palette palette{};
    MemFile out;
    ASSERT_EQ(Pcx_WriteImage(devtest::AsFile(&out), &b, &palette), 0);
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = out.bytes;
        int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e)
            damaged[random() % damaged.size()] = uint8_t(random());
        // Every third copy is also cut short. As rotate follows the lowest bit of round, cut and
        // whole copies are both read in both directions.
        if (round % 3 == 0)
            damaged.resize(random() % damaged.size());
        int rotate = round & 1;
        if (Read(damaged, rotate) == 0) {
            ASSERT_NE(image.handle, nullptr);
            ASSERT_GT(image.width, 0);
        }
        if (image.handle) {
            services.handleFree(image.handle);
            // Without this the next Read would free the same block again.
            image.handle = nullptr;
        }
        ASSERT_EQ(devtest::liveHandles, 0);
    }
}

// A second initialisation is refused; pictures read afterwards still take
// their blocks from the table the module was started with.
TEST_F(PcxTest, ARefusedSecondInitialisationKeepsTheRunningTable)
{
    ModuleServices other{};
    Services_FillDefaults(&other);
    // The refused table has the default entries, which do not count in devtest. A live count of 1
    // after the read therefore shows that the block came from the first table.
    EXPECT_EQ(Pcx_SysInitialize(&other, nullptr), 1);
    ASSERT_EQ(Read(Concat(Header(2, 1), {'o', 'k'})), 0);
    EXPECT_EQ(devtest::liveHandles, 1);
    // Taken only when the block came from the other table: it must go back there, and the null
    // keeps TearDown from giving it to the wrong one.
    if (devtest::liveHandles == 0) {
        other.handleFree(image.handle);
        image.handle = nullptr;
    }
}

TEST_F(PcxTest, LifeCycleTexts)
{
    ModuleDesc desc;
    // SetUp has already initialised the module, so this first call in the test is the refused one.
    EXPECT_EQ(Pcx_SysInitialize(&services, &desc), 1);
    EXPECT_EQ(devtest::log, "(S) Initialize: PCX System (S) (Fail)\n"
                            "(E) Module_SysInitialize: Attempt to reinitialize PCX system\n");
    devtest::log.clear();
    Pcx_SysShutDown();
    EXPECT_EQ(devtest::log, "(E) Pcx_SysShutDown: Attempt to shutdown non-started pcx module\n");
    devtest::log.clear();
    EXPECT_EQ(PCX_SysStartup(), 0);
    EXPECT_EQ(PCX_SysStartup(), 1);
    EXPECT_EQ(devtest::log, "(S) Startup: PCX System (S) (Success)\n"
                            "(S) Startup: PCX System (S) (Fail)\n"
                            "(E) PCX_SysStartup: Attempt to restart PCX system\n");
    devtest::log.clear();
    Pcx_SysShutDown();
    Pcx_SysTerminate();
    EXPECT_EQ(devtest::log, "(S) Terminate: PCX System.\n");
    EXPECT_EQ(Pcx_Pause(), 0);
    Pcx_Resume();
    // Terminated, it starts again (as at every level) with the table it is
    // given then.
    devtest::log.clear();
    // Besides checking the restart, this leaves an initialised module for TearDown to terminate.
    EXPECT_EQ(Pcx_SysInitialize(&services, nullptr), 0);
    EXPECT_EQ(devtest::log, "(S) Initialize: PCX System (S) (Success)\n");
}

}   // namespace
