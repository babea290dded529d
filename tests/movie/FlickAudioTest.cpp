// The movie's sound: blocks reassembled across records, shifts and escaped
// samples, the decoded track equal to its source, and the silence that
// plays the last audio out.
#include "tests/movie/MovieFixture.h"

using namespace movietest;

namespace {

// Checks movie sound at two levels. The fixture tests hand records to mov_on_iact and read the
// samples it leaves in a ring owned by the test. The track tests write a whole movie, play it
// through the driver and look at what FakeStream received or at the stream's positions afterwards.
// Both levels work on the global flick state, so the fixture swaps its stream in and out around
// each test.
std::vector<uint8_t> Record(const std::vector<uint8_t>& audio)
{
    std::vector<uint8_t> r(18, 0);
    r[0] = 8;
    r.insert(r.end(), audio.begin(), audio.end());
    return r;
}

int16_t PcmAt(const SoundStreamBuffer& s, size_t sample)
{
    // Samples lie low byte first. The cast brings the sign back: bytes F8 FF make 0xFFF8, which
    // reads as -8.
    return int16_t(s.pData[2 * sample] | s.pData[2 * sample + 1] << 8);
}

class FlickAudioBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 0xEE fill tells bytes the decoder wrote, zeros included, from bytes it never
        // touched.
        ring.assign(MOV_AUDIO_RING, 0xEE);
        saved = flick.stream;
        flick.stream = SoundStreamBuffer{};
        flick.stream.pData = ring.data();
        flick.stream.size = MOV_AUDIO_RING;
        // Drops any partly collected block, which would otherwise be joined to this test's first
        // record.
        movAudio.collected = 0;
        movAudio.writePosition = 0;
    }
    // The global stream must not keep pointing into ring, which dies with the fixture.
    void TearDown() override { flick.stream = saved; }
    void Feed(const std::vector<uint8_t>& audio)
    {
        std::vector<uint8_t> r = Record(audio);
        mov_on_iact(nullptr, nullptr, 0, 0, r.data(), uint32_t(r.size()), 0);
    }
    std::vector<uint8_t> ring;
    SoundStreamBuffer saved;
};

TEST_F(FlickAudioBlocks, ShiftsEscapesAndLengthBytesSplitAcrossRecords)
{
    // The first byte holds the shifts, left in the high four bits (4) and right in the low four
    // (3). 0x80 escapes a 16-bit sample sent high byte first; other bytes are signed samples, left
    // and right in turn.
    std::vector<uint8_t> body = {0x43, 0x80, 0x12, 0x34, 0x05, 0x02, 0xFF};
    // One shift byte, a three-byte escaped sample and 2047 single bytes give 2048 samples in 2051
    // bytes, so the length bytes are 08 03.
    body.resize(1 + 3 + 2047, 0);
    std::vector<uint8_t> block = {uint8_t(body.size() >> 8), uint8_t(body.size())};
    block.insert(block.end(), body.begin(), body.end());
    // Even the length is split: its low byte only comes with the next record, and nothing may be
    // written until the block's last byte is in.
    Feed({block[0]});
    EXPECT_EQ(movAudio.writePosition, 0u);
    Feed(std::vector<uint8_t>(block.begin() + 1, block.begin() + 900));
    EXPECT_EQ(movAudio.writePosition, 0u);
    Feed(std::vector<uint8_t>(block.begin() + 900, block.end()));
    ASSERT_EQ(movAudio.writePosition, MOV_AUDIO_BLOCK_PCM);
    EXPECT_EQ(PcmAt(flick.stream, 0), 0x1234);      // escaped: taken as it is
    EXPECT_EQ(PcmAt(flick.stream, 1), 5 << 3);      // right channel, shift 3
    EXPECT_EQ(PcmAt(flick.stream, 2), 2 << 4);      // left channel, shift 4
    // 0xFF is -1 on the right channel, shifted by 3.
    EXPECT_EQ(PcmAt(flick.stream, 3), -8);
    EXPECT_EQ(PcmAt(flick.stream, 2047), 0);
    EXPECT_EQ(ring[MOV_AUDIO_BLOCK_PCM], 0xEE);     // one block written, no more
}

TEST_F(FlickAudioBlocks, LongestBlockOfEscapesFitsTheReassembly)
{
    std::vector<uint8_t> body = {0x00};
    for (int i = 0; i < 2048; ++i) {
        body.push_back(0x80);
        body.push_back(uint8_t(i >> 8));
        body.push_back(uint8_t(i));
    }
    ASSERT_EQ(body.size(), 6145u);
    std::vector<uint8_t> block = {uint8_t(body.size() >> 8), uint8_t(body.size())};
    block.insert(block.end(), body.begin(), body.end());
    // The 6147 bytes go in as records of 2500, 2500 and 1147.
    for (size_t at = 0; at < block.size(); at += 2500)
        Feed(std::vector<uint8_t>(block.begin() + at, block.begin() + std::min(block.size(), at + 2500)));
    ASSERT_EQ(movAudio.writePosition, MOV_AUDIO_BLOCK_PCM);
    for (int i : {0, 1, 1000, 2047})
        EXPECT_EQ(PcmAt(flick.stream, size_t(i)), i);
}

TEST_F(FlickAudioBlocks, ShortBlockGivesSilenceForItsMissingSamples)
{
    // Length 3 covers the shift byte and two samples; the other 2046 must come out as zeros, not
    // as the ring's 0xEE.
    Feed({0x00, 0x03, 0x00, 0x11, 0x22});
    ASSERT_EQ(movAudio.writePosition, MOV_AUDIO_BLOCK_PCM);
    EXPECT_EQ(PcmAt(flick.stream, 0), 0x11);
    EXPECT_EQ(PcmAt(flick.stream, 1), 0x22);
    EXPECT_EQ(PcmAt(flick.stream, 2), 0);
}

// A movie whose sound decodes exactly: left samples multiples of 256, right
// samples small.
struct SoundMovie {
    std::vector<uint8_t> file;
    std::vector<int16_t> source;
    int frames;
};

SoundMovie MakeSoundMovie(int frames, double seconds)
{
    SoundMovie m;
    m.frames = frames;
    size_t pairs = size_t(seconds * 22050);
    for (size_t i = 0; i < pairs; ++i) {
        // Left runs from -127 to 127 times 256, so a shift of 8 loses nothing and no sample byte
        // equals the escape 0x80.
        m.source.push_back(int16_t((int(i * 37 % 255) - 127) * 256));
        // Right runs from -100 to 99 and fits a signed byte unshifted.
        m.source.push_back(int16_t(int(i % 200) - 100));
    }
    FlickWriterOptions o;
    o.width = 16;
    o.height = 16;
    std::vector<uint8_t> grey = GreyPalette();
    FlickWriter writer(o, grey.data());
    writer.setSound(m.source);
    std::string error;
    for (int i = 0; i < frames; ++i) {
        FlickFrameSpec f;
        f.picture = Scene(16, 16, i);
        EXPECT_TRUE(writer.addFrame(f, &error)) << error;
    }
    EXPECT_TRUE(writer.finish(&m.file, &error)) << error;
    // Only the source's length is compared, so the decoded track may run on past it.
    EXPECT_EQ(std::vector<int16_t>(writer.decodedSound().begin(), writer.decodedSound().begin() + m.source.size()),
              m.source);
    return m;
}

TEST(FlickAudioTrack, PlayedSoundEqualsTheSourceThenSilence)
{
    SoundMovie m = MakeSoundMovie(36, 3.0);
    std::string path = TempPath("sound.flk");
    WriteFile(path, m.file);
    Driver driver(true, 16, 16);
    ASSERT_NE(driver.buffer, nullptr);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    EXPECT_EQ(FakeStream::starts, 1);
    PlayResult r = PlayOpen(16, 16, 84);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.shown.size(), size_t(m.frames));
    const std::vector<uint8_t>& played = FakeStream::played;
    ASSERT_GE(played.size(), m.source.size() * 2);
    for (size_t i = 0; i < m.source.size(); ++i) {
        int16_t v = int16_t(played[2 * i] | played[2 * i + 1] << 8);
        ASSERT_EQ(v, m.source[i]) << "sample " << i;
    }
    for (size_t i = m.source.size() * 2; i < played.size(); ++i)
        ASSERT_EQ(played[i], 0) << "byte " << i;
    Close();
    EXPECT_EQ(FakeStream::stops, 1);
    remove(path.c_str());
}

TEST(FlickAudioTrack, AfterTheLastAudioTheRingIsToppedUpWithSilence)
{
    SoundMovie m = MakeSoundMovie(48, 4.2);
    std::string path = TempPath("tail.flk");
    WriteFile(path, m.file);
    Driver driver(true, 16, 16);
    ASSERT_EQ(Open(path.c_str(), 0), 0);
    // Must be set before playing starts, so that the ring's fill level can be checked at the end.
    FakeStream::consume = false;
    PlayResult r = PlayOpen(16, 16, 84);
    EXPECT_TRUE(r.finished);
    const SoundStreamBuffer& s = flick.stream;
    EXPECT_EQ(s.in % MOV_AUDIO_BLOCK_PCM, 0u);
    // The free room is size - (in - out), summed in 64 bits so that an overfilled ring shows as
    // negative instead of wrapping. At most one block may be free, but never none.
    EXPECT_LE(int64_t(s.out) + s.size - s.in, int64_t(MOV_AUDIO_BLOCK_PCM));
    EXPECT_GT(int64_t(s.out) + s.size - s.in, 0);
    remove(path.c_str());
}

}  // namespace
