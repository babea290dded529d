/*
 * Builds WAVE files in memory, byte by byte, and checks what the reader makes of them: one block
 * with a header and samples for usable input, nothing for the rest. The helper functions assemble
 * chunks and can declare false sizes. The fixture then runs the bytes through both the file reader
 * and the memory reader, requires equal results and copies each block out before freeing it. The
 * reader must be initialized before it is used, and each test ends with a check that no handle is
 * still live.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/ByteOrder.h"
#include "devices/Wav.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes U32(uint32_t v)
{
    Bytes b(4);
    ByteOrder_PutU32(b.data(), v);
    return b;
}

// Declares the body's real size unless lieSize is zero or more, which lets a test promise more
// data than follows. An odd body gets a zero byte that the size doesn't count: 7 bytes are
// declared as 7 but take 8 + 7 + 1 = 16 in the file. The id must have at least four characters.
Bytes Chunk(const char* id, const Bytes& body, bool pad = true, int32_t lieSize = -1)
{
    Bytes c(id, id + 4);
    Bytes size = U32(lieSize >= 0 ? uint32_t(lieSize) : uint32_t(body.size()));
    c.insert(c.end(), size.begin(), size.end());
    c.insert(c.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        c.push_back(0);
    return c;
}

// Fills the 16 PCM fields; extra appends zero bytes for longer fmt chunks. For 2 channels of 16
// bits at 22050, align is 2 * 16 / 8 = 4 and the byte rate 88200.
Bytes Format(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    Bytes f(16 + extra, 0);
    uint16_t align = uint16_t(channels * bits / 8);
    ByteOrder_PutU16(&f[0], 1);
    ByteOrder_PutU16(&f[2], channels);
    ByteOrder_PutU32(&f[4], rate);
    ByteOrder_PutU32(&f[8], rate * align);
    ByteOrder_PutU16(&f[12], align);
    ByteOrder_PutU16(&f[14], bits);
    return f;
}

// The declared size counts the form type and all chunks but not the first 8 bytes, so a file with
// no chunks declares 4.
Bytes Riff(const std::vector<Bytes>& chunks, int32_t lieSize = -1)
{
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes file = {'R', 'I', 'F', 'F'};
    Bytes size = U32(lieSize >= 0 ? uint32_t(lieSize) : uint32_t(body.size()));
    file.insert(file.end(), size.begin(), size.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Values step by 13 and wrap at 256, so a shifted or misplaced copy shows up; with seed 1, item 20
// is 261 - 256 = 5.
Bytes Samples(size_t n, uint8_t seed)
{
    Bytes s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = uint8_t(seed + i * 13);
    return s;
}

class WavTest : public ::testing::Test {
protected:
    ModuleServices services{};
    void SetUp() override
    {
        devtest::Reset(&services);
        Wav_SysInitialize(&services, nullptr);
        // Drops anything logged during setup, so tests can compare the log exactly.
        devtest::log.clear();
    }
    void TearDown() override
    {
        Wav_SysTerminate();
        EXPECT_EQ(devtest::liveHandles, 0);
    }

    // Reads through a services file and from memory; both must agree.
    Bytes Read(const Bytes& bytes)
    {
        MemFile file;
        file.bytes = bytes;
        MHANDLE fromFile = Wav_Read(devtest::AsFile(&file));
        // For an empty vector data() may be null, so the memory reader can get a null pointer with
        // size 0 here.
        MHANDLE fromMemory = Wav_ReadMemory(bytes.data(), int32_t(bytes.size()));
        Bytes a = Take(fromFile), b = Take(fromMemory);
        EXPECT_EQ(a, b);
        return a;
    }
    // The block's bytes (empty for no block); frees it.
    Bytes Take(MHANDLE h)
    {
        if (!h)
            return {};
        auto* p = static_cast<const uint8_t*>(services.handleLock(h));
        uint32_t n = ByteOrder_GetU32(p);
        // The length comes from the block's own first four bytes, and the copy must be made before
        // the handle is unlocked and freed.
        Bytes bytes(p, p + WAVEDATA_SAMPLES + n);
        services.handleUnlock(h);
        services.handleFree(h);
        return bytes;
    }
};

struct Expected {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    Bytes samples;
};

void ExpectWave(const Bytes& block, const Expected& e)
{
    // Stops here on a wrong size, since the checks below index into the block and an empty one has
    // no header to read. Only this helper returns; the caller goes on with its next case.
    ASSERT_EQ(block.size(), WAVEDATA_SAMPLES + e.samples.size());
    EXPECT_EQ(ByteOrder_GetU32(&block[WAVEDATA_SIZE]), e.samples.size());
    EXPECT_EQ(ByteOrder_GetU16(&block[WAVEDATA_CHANNELS]), e.channels);
    EXPECT_EQ(ByteOrder_GetU16(&block[6]), 0);
    EXPECT_EQ(ByteOrder_GetU32(&block[WAVEDATA_RATE]), e.rate);
    EXPECT_EQ(ByteOrder_GetU32(&block[WAVEDATA_AVGBYTES]), e.rate * e.channels * e.bits / 8);
    EXPECT_EQ(ByteOrder_GetU16(&block[WAVEDATA_ALIGN]), e.channels * e.bits / 8);
    EXPECT_EQ(ByteOrder_GetU16(&block[WAVEDATA_BITS]), e.bits);
    EXPECT_EQ(Bytes(block.begin() + WAVEDATA_SAMPLES, block.end()), e.samples);
}

TEST_F(WavTest, PcmFormatsGiveOneBlockWithTheSamples)
{
    struct Case {
        const char* name;
        Bytes file;
        Expected expect;
    };
    // The odd length of mono8 forces a pad byte, which must not turn up among the samples. a and b
    // differ in length and content, so the cases with two data chunks show which one was kept.
    const Bytes mono8 = Samples(101, 1), stereo16 = Samples(400, 2), a = Samples(10, 3), b = Samples(12, 4);
    const std::vector<Case> cases = {
        {"8-bit mono", Riff({Chunk("fmt ", Format(1, 11025, 8)), Chunk("data", mono8)}), {1, 11025, 8, mono8}},
        {"16-bit stereo", Riff({Chunk("fmt ", Format(2, 22050, 16)), Chunk("data", stereo16)}),
         {2, 22050, 16, stereo16}},
        {"18-byte fmt", Riff({Chunk("fmt ", Format(1, 8000, 16, 2)), Chunk("data", stereo16)}),
         {1, 8000, 16, stereo16}},
        {"odd chunk between", Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("LIST", Samples(7, 9)), Chunk("data", a)}),
         {1, 8000, 8, a}},
        {"odd data then a chunk", Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", mono8), Chunk("cue ", a)}),
         {1, 8000, 8, mono8}},
        {"second data wins", Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", a), Chunk("data", b)}),
         {1, 8000, 8, b}},
        {"data before fmt ignored", Riff({Chunk("data", a), Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", b)}),
         {1, 8000, 8, b}},
        {"empty data", Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", {})}), {1, 8000, 8, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectWave(Read(c.file), c.expect);
    }
}

// A terminated reader reads nothing: it no longer holds the table of the
// module that opened the file (the sound module reads through its own).
TEST_F(WavTest, ATerminatedReaderReadsNothing)
{
    const Bytes file = Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", Samples(10, 3))});
    // Shows that the file is readable, so the nulls below can only come from the termination.
    ASSERT_FALSE(Read(file).empty());
    Wav_SysTerminate();
    EXPECT_EQ(Wav_ReadMemory(file.data(), int32_t(file.size())), nullptr);
    MemFile open;
    open.bytes = file;
    EXPECT_EQ(Wav_Read(devtest::AsFile(&open)), nullptr);
    ASSERT_EQ(Wav_SysInitialize(&services, nullptr), 0);
    EXPECT_FALSE(Read(file).empty());
}

TEST_F(WavTest, UnusableFilesGiveNothing)
{
    struct Case {
        const char* name;
        Bytes file;
        std::string log;
    };
    const std::string tooLarge = "(W) Wav_Read: data chunk of 4000 bytes is larger than the file\n";
    const Bytes fmt = Chunk("fmt ", Format(1, 8000, 8));
    // An empty log means the file must be refused silently. The cut at 30 bytes leaves 12 of RIFF
    // header, 8 of chunk header and 10 of the 16 fmt bytes.
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, ""},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, ""},
        {"form type only", Riff({}), ""},
        {"RIFF size 4 before chunks", Riff({fmt, Chunk("data", Samples(8, 1))}, 4), ""},
        {"14-byte fmt", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", Samples(8, 1))}), ""},
        {"no data", Riff({fmt}), ""},
        {"data only", Riff({Chunk("data", Samples(8, 1))}), "(W) Wav_Read: data chunk before the fmt chunk ignored\n"},
        {"data larger than the file", Riff({fmt, Chunk("data", Samples(40, 1), true, 4000)}), tooLarge},
        {"cut in the header", Bytes{'R', 'I', 'F', 'F', 4, 0}, ""},
        {"cut in fmt", Cut(Riff({fmt, Chunk("data", Samples(8, 1))}), 30), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devtest::log.clear();
        EXPECT_TRUE(Read(c.file).empty());
        // Both readers print the same lines.
        EXPECT_EQ(devtest::log, c.log + c.log);
    }
    // A size that wraps when 20 is added is refused whatever the file holds.
    Bytes huge = Riff({fmt, Chunk("data", Samples(40, 1), true, 0x7FFFFFFF)});
    EXPECT_TRUE(Read(huge).empty());
    Bytes wrap = Riff({fmt});
    // Written by hand because Chunk takes a signed size and treats negative ones as absent. The
    // size here is 0xFFFFFFF0, and adding 20 in 32 bits gives 4, which would look small enough to
    // accept.
    Bytes tail = {'d', 'a', 't', 'a', 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    wrap.insert(wrap.end(), tail.begin(), tail.end());
    EXPECT_TRUE(Read(wrap).empty());
}

TEST_F(WavTest, TruncatedSamplesFailAndFreeEverything)
{
    Bytes whole = Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", Samples(10, 1)),
                        Chunk("data", Samples(50, 2))});
    // Cut inside the second data chunk: a lying file, so nothing is kept.
    Bytes cut(whole.begin(), whole.end() - 20);
    devtest::log.clear();
    EXPECT_TRUE(Read(cut).empty());
    EXPECT_NE(devtest::log.find("larger than the file"), std::string::npos);
}

TEST_F(WavTest, NoMemoryPassesTheDataChunkOver)
{
    // Set after SetUp has run, so only the reads meet the failed allocation.
    devtest::failHandleAlloc = true;
    Bytes file = Riff({Chunk("fmt ", Format(1, 8000, 8)), Chunk("data", Samples(10, 1))});
    EXPECT_TRUE(Read(file).empty());
}

TEST_F(WavTest, DamagedFilesNeverReadOrWriteOutside)
{
    Bytes good = Riff({Chunk("fmt ", Format(2, 8000, 16, 2)), Chunk("LIST", Samples(9, 3)),
                       Chunk("data", Samples(64, 1))});
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
            damaged[random() % damaged.size()] = uint8_t(random());
        // Every fourth round also shortens the file, to anything from 0 bytes to one less than its
        // full length.
        if (round % 4 == 0)
            damaged.resize(random() % damaged.size());
        Bytes block = Read(damaged);
        if (!block.empty()) {
            // Samples can't outnumber the bytes of the file, so a larger block would mean a
            // damaged size was believed.
            ASSERT_LE(block.size(), damaged.size() + WAVEDATA_SAMPLES);
        }
        // Checked each round, so a leak stops the test at the input that caused it.
        ASSERT_EQ(devtest::liveHandles, 0);
    }
}

}   // namespace
