// The Music module and music scripts over the music driver mrmusic.so of the
// game directory, which plays WAV pieces of the test's folder.
#include "HostFixture.h"

#include "devices/Music.h"
#include "devices/MuScript.h"

using namespace soundtest;

namespace {

// Drives the Music and MuScript modules end to end: a test parses or loads a script, starts it,
// moves the manual clock and pumps Music_SysProcess, which notices ended pieces and takes the
// script to its next command. Results are read from three places: the mixed audio, the locked
// MusicScript and the messages gathered in printed. Script text counts cues from 1, while the
// fields in memory count from 0. The modules come up in the order host, Music, MuScript, driver,
// and scripts are freed before their modules go down.
class MusicTest : public HostFixture {
protected:
    // Handles from Parse, freed in TearDown. A script loaded through Res_Alloc is not kept here
    // and must be released with Res_Free by its test.
    std::vector<MHANDLE> scripts;

    void SetUp() override
    {
        // The host must run first: it sets up the scratch folder that the relative paths below
        // fall into and the services passed on as phs.
        HostFixture::SetUp();
        OsDir_Make("music");
        // CD_TRACK demo 2 finds this file by name plus two-digit track number. The last argument,
        // 8000, is the steady sample level that the mix must show again at full volume.
        WriteFile("music/demo_02.wav", WavFile(22050, 2205, 8000));   // 0.1 s
        WriteFile("music/demo_03.wav", WavFile(22050, 4410, 8000));   // 0.2 s
        ASSERT_EQ(Music_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Music_SysStartup(), 0);
        ASSERT_EQ(MuScript_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(MuScript_SysStartup(), 0);
        ASSERT_EQ(Music_OpenDriver(), 0);
        // Full script volume, so that mixed levels can be compared directly with the 8000 in the
        // files.
        MuScript_SetVolume(127);
    }
    void TearDown() override
    {
        // Scripts go while both modules are still running, before the shutdown calls below.
        for (MHANDLE h : scripts)
            MuScript_FreeScript(h);
        MuScript_SysShutdown();
        MuScript_SysTerminate();
        Music_SysShutdown();
        Music_SysTerminate();
        HostFixture::TearDown();
    }
    MHANDLE Parse(const std::string& text)
    {
        MHANDLE h = MuScript_ParseText(text.data(), int32_t(text.size()));
        // A refused text gives a null handle, which is not kept, so TearDown frees only real
        // scripts.
        if (h)
            scripts.push_back(h);
        return h;
    }
    MusicScript* Lock(MHANDLE h)
    {
        // The pointer is meant for use up to the matching handleUnlock. Tests unlock before they
        // let the script move on and lock again afterwards instead of keeping it.
        return static_cast<MusicScript*>(phs.handleLock(h));
    }
    // Runs frames of ms, pumping the script each frame; returns the share of
    // the mixed frames that sounded.
    double Run(MHANDLE h, int frames, uint32_t ms)
    {
        // Drops what was mixed earlier, so the share covers only the frames of this run.
        OsSound_ClearCapture();
        uint32_t loud = 0, total = 0;
        // Room for one second of interleaved stereo at 22050 Hz. A step of 20 ms yields about 441
        // frames, so each read fits easily.
        std::vector<int16_t> mix(22050 * 2);
        for (int i = 0; i < frames; ++i) {
            OsClock_Advance(ms);
            // The pump follows the clock step, so a piece that ended within the step is replaced
            // only now, and silence lasts at most one step. For a 100 ms piece pumped every 20 ms,
            // about 100 / 120 = 0.83 of the time still sounds in the worst case.
            Music_SysProcess(h);
            uint32_t n = OsSound_ReadCapture(mix.data(), 22050);
            // Index f * 2 is the left sample of a stereo pair. The test waves hold a steady
            // non-zero level, so a zero sample means that nothing was playing.
            for (uint32_t f = 0; f < n; ++f)
                loud += mix[f * 2] != 0;
            total += n;
        }
        return total ? double(loud) / total : 0.0;
    }
};

// The comment line inside the cue and the indented second block are there to be skipped by the
// parser: only CD_TRACK and GOTO_CUE count, which gives a commandCount of 2.
const char kLoop[] =
    "# two cues: a track, then back to the first\n"
    "MSC 1.0\n"
    "FLAGS: 0\n"
    "START_CUE: 1\n"
    "CUES: 2\n"
    "CUE 1\n"
    "BEGIN\n"
    "   # a comment inside a cue\n"
    "   CD_TRACK demo 2\n"
    "END\n"
    "  CUE 2\n"
    "  BEGIN\n"
    "    GOTO_CUE 1\n"
    "  END\n";

TEST_F(MusicTest, ScriptPlaysItsTrackAndJumpsBackAtEachEnd)
{
    MHANDLE h = Parse(kLoop);
    ASSERT_NE(h, nullptr) << printed;
    MusicScript* s = Lock(h);
    EXPECT_EQ(s->cueCount, 2);
    EXPECT_EQ(s->startCue, 0);
    EXPECT_EQ(s->commandCount, 2);
    phs.handleUnlock(h);
    ASSERT_EQ(MuScript_Start(h), 0);
    s = Lock(h);
    uint32_t first = s->piece;
    // The top byte of a piece id is the driver's place counted from 1, which leaves 0 free to mean
    // no piece.
    EXPECT_EQ(first >> 24, 1u);   // the first driver of the list
    EXPECT_TRUE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(h);
    OsSound_ClearCapture();
    MixLevel m = RunFor(50);
    EXPECT_NEAR(m.left, 8000, 5.0);   // playing at full volume
    // A 0.1 s piece over half a second: it ends and starts again each time,
    // so the music goes on apart from the gaps up to the next pump.
    EXPECT_GT(Run(h, 25, 20), 0.75);
    s = Lock(h);
    // Cue 2 holds nothing but the jump, so the script passes through it within one pump and is
    // found in the first cue again.
    EXPECT_EQ(s->currentCue, 0);
    EXPECT_TRUE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(h);
    MuScript_Stop(h);
    s = Lock(h);
    EXPECT_EQ(s->piece, 0u);
    EXPECT_FALSE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(h);
    EXPECT_EQ(RunFor(50).left, 0.0);
}

TEST_F(MusicTest, ScriptsThatCannotStartOrJumpOutsideStop)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"start cue 0", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 0\nCUES: 1\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n"},
        {"start cue above", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 3\nCUES: 2\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n"},
        {"goto cue 3 of 2", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 2\nCUE 1\nBEGIN\nGOTO_CUE 3\nEND\n"},
        {"goto loop", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 2\nCUE 1\nBEGIN\nGOTO_CUE 2\nEND\n"
                      "CUE 2\nBEGIN\nGOTO_CUE 1\nEND\n"},
        {"goto cue 0", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\nCUE 1\nBEGIN\nGOTO_CUE 0\nEND\n"},
        // The lowest numbers: nothing wraps on the way to the 0-based cue.
        {"start cue lowest", "MSC 1.0\nFLAGS: 0\nSTART_CUE: -2147483648\nCUES: 1\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n"},
        {"goto cue lowest", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 2\nCUE 1\nBEGIN\nGOTO_CUE -2147483648\nEND\n"},
        {"goto cue past long", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 2\nCUE 1\nBEGIN\n"
                               "GOTO_CUE -99999999999999999999\nEND\n"},
    };
    // All these texts load. A bad start cue or jump target shows only when the script runs, so
    // Parse must succeed and Start must leave the script stopped.
    for (const Case& c : cases) {
        MHANDLE h = Parse(c.text);
        ASSERT_NE(h, nullptr) << c.name;
        // Start has to return even for the goto loop, where two cues jump to each other with no
        // track between them; following the jumps without limit would hang here.
        MuScript_Start(h);
        MusicScript* s = Lock(h);
        EXPECT_FALSE(s->flags & MUSCRIPT_PLAYING) << c.name;
        EXPECT_EQ(s->piece, 0u) << c.name;
        phs.handleUnlock(h);
    }
}

TEST_F(MusicTest, ExtremeNumbersNeverPlayTheWrongCue)
{
    // Cue 1 plays a track; the script starts at cue 2 (or at START_CUE),
    // whose jump names a cue that does not exist: the script must stop, not
    // play cue 1, and the numbers at the ends of the integers must not
    // overflow on the way.
    auto script = [](const std::string& start, const std::string& cue2) {
        // With start cue 2, cue 1 can only be reached by the jump, so a playing script shows that
        // the jump landed there. GOTO_CUE 257 is index 256, which cut to a byte would be 0, the
        // index of cue 1; 513 would do the same.
        return "MSC 1.0\nFLAGS: 0\nSTART_CUE: " + start + "\nCUES: 2\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n" +
               "CUE 2\nBEGIN\n" + cue2 + "\nEND\n";
    };
    struct Case {
        const char* name;
        std::string text;
        // Stays true for the cases with a bad extra block or command: that part is reported and
        // skipped, and the rest of the script plays.
        bool plays;
        const char* message;   // "" none
    } cases[] = {
        {"a jump to cue 1 plays", script("2", "GOTO_CUE 1"), true, ""},
        {"goto 257 (one past a byte)", script("2", "GOTO_CUE 257"), false, ""},
        {"goto 513", script("2", "GOTO_CUE 513"), false, ""},
        {"goto int min", script("2", "GOTO_CUE -2147483648"), false, ""},
        {"goto int max", script("2", "GOTO_CUE 2147483647"), false, ""},
        {"goto past long", script("2", "GOTO_CUE 99999999999999999999"), false, ""},
        {"goto a word", script("2", "GOTO_CUE first"), false, ""},
        {"start int min", script("-2147483648", "GOTO_CUE 1"), false, ""},
        {"start int max", script("2147483647", "GOTO_CUE 1"), false, ""},
        {"cue int min", script("2", "GOTO_CUE 1") + "CUE -2147483648\nBEGIN\nEND\n", true,
         "Cue index -2147483649 out of range."},
        {"cue int max", script("2", "GOTO_CUE 1") + "CUE 2147483647\nBEGIN\nEND\n", true,
         "Cue index 2147483646 out of range."},
        {"track -1", script("1", "GOTO_CUE 1") + "CUE 1\nBEGIN\nCD_TRACK demo -1\nEND\n", true,
         "Unrecognized command: <CD_TRACK demo -1>"},
        {"track past long", script("1", "GOTO_CUE 1") + "CUE 1\nBEGIN\nCD_TRACK demo 99999999999999999999\nEND\n",
         true, "Unrecognized command: <CD_TRACK demo 99999999999999999999>"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message cannot be left over from an earlier one.
        printed.clear();
        MHANDLE h = Parse(c.text);
        ASSERT_NE(h, nullptr) << c.name << printed;
        MuScript_Start(h);
        MusicScript* s = Lock(h);
        EXPECT_EQ((s->flags & MUSCRIPT_PLAYING) != 0, c.plays) << c.name;
        EXPECT_EQ(s->piece != 0, c.plays) << c.name;
        phs.handleUnlock(h);
        // Messages give the 0-based index. CUE -2147483648 becomes -2147483649, which does not fit
        // 32 bits, so the exact text also shows that the subtraction did not wrap.
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.name << printed;
        // Silences this case before the next one starts, since the script itself lives on until
        // TearDown.
        MuScript_Stop(h);
    }
    // A large script: a jump past what a byte can name (cue 300, not cue
    // 300 - 256 = 44) reaches its cue.
    std::string big = "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1024\nCUE 1\nBEGIN\nGOTO_CUE 300\nEND\n"
                      "CUE 300\nBEGIN\nCD_TRACK demo 3\nEND\nCUE 44\nBEGIN\nCD_TRACK demo 2\nEND\n";
    MHANDLE h = Parse(big);
    ASSERT_NE(h, nullptr) << printed;
    ASSERT_EQ(MuScript_Start(h), 0);
    MusicScript* s = Lock(h);
    EXPECT_EQ(s->currentCue, 299);
    EXPECT_TRUE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(h);
    MuScript_Stop(h);
}

TEST_F(MusicTest, BadScriptsAreRefusedWithAMessage)
{
    // The header has a fixed order: version, flags, start cue, cue count. A missing line is
    // reported as the one expected in its place. The last case shows that the version line may not
    // be indented, unlike the lines of a cue.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"MSC 2.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\n", "Invalid version # <2,0>"},
        {"MESS\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\n", "Expecting 'MSC (major#).(minor#)'"},
        {"MSC 1.0\nSTART_CUE: 1\nCUES: 1\n", "Expecting 'FLAGS: FLAGS'"},
        {"MSC 1.0\nFLAGS: 0\nCUES: 1\n", "Expecting 'START_CUE: CUE#'"},
        {"MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\n", "Expecting 'CUES: CUE_COUNT'"},
        {"MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: -4\n", "cue count -4"},
        {"MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 99999999\n", "cue count 99999999"},
        {"  MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\n", "Expecting 'MSC"},
    };
    for (const Case& c : cases) {
        printed.clear();
        EXPECT_EQ(Parse(c.text), nullptr) << c.text;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // Bad lines inside the cues are reported and skipped; the script loads.
    printed.clear();
    // CUE 7 of 1 is index 6 and out of range, and the first CUE 1 lacks its BEGIN. The second CUE
    // 1 is well formed and holds three bad commands before a good one; the 400 characters at the
    // end exceed the line limit.
    MHANDLE h = Parse("MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\nCUE 7\nBEGIN\nEND\nCUE 1\nSTART\nCUE 1\nBEGIN\n"
                      "PLAY demo\nCD_TRACK demo 900\nCD_TRACK demo\nCD_TRACK demo 3\nEND\n" +
                      std::string(400, 'x') + "\n");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(printed.find("Cue index 6 out of range."), std::string::npos);
    EXPECT_NE(printed.find("Expecting BEGIN, got <START>"), std::string::npos);
    EXPECT_NE(printed.find("Unrecognized command: <PLAY demo>"), std::string::npos);
    EXPECT_NE(printed.find("Unrecognized command: <CD_TRACK demo 900>"), std::string::npos);
    EXPECT_NE(printed.find("line too long"), std::string::npos);
    MusicScript* s = Lock(h);
    // A track number that is too high or absent makes the line as unusable as an unknown word, so
    // only CD_TRACK demo 3 is stored.
    ASSERT_EQ(s->commandCount, 1);
    EXPECT_EQ(MuScript_Commands(s)[0].argument, 3);
    phs.handleUnlock(h);
    // The lowest cue number is out of range too, without wrapping on the way.
    printed.clear();
    ASSERT_NE(Parse("MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\nCUE -2147483648\nBEGIN\nEND\n"), nullptr);
    EXPECT_NE(printed.find("Cue index -2147483649 out of range."), std::string::npos) << printed;
}

TEST_F(MusicTest, RepeatedCueBlocksPutTheLaterCommandsFirst)
{
    MHANDLE h = Parse("MSC 1.0\nFLAGS: 5\nSTART_CUE: 1\nCUES: 1\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n"
                      "CUE 1\nBEGIN\nCD_TRACK demo 3\nEND\n");
    ASSERT_NE(h, nullptr);
    MuScript_Start(h);
    MusicScript* s = Lock(h);
    // The mask picks out the 16 bits that carry the script's own FLAGS value, leaving aside higher
    // bits that may be set while it runs.
    EXPECT_EQ(s->flags & 0xFFFF, 5u);
    // A cue does not hold its commands: first is an index into the one command array of the
    // script.
    MusicCommand* first = &MuScript_Commands(s)[MuScript_Cues(s)[0].first];
    EXPECT_EQ(first->argument, 3);
    phs.handleUnlock(h);
    // Track 3 (0.2 s) then track 2 (0.1 s), then the script ends: about
    // 0.3 s of music in 0.6 s.
    double share = Run(h, 30, 20);
    // 300 ms of 600 ms is a share of 0.5. One track alone would give 0.17 or 0.33, and a script
    // that started over would come out far higher, so both bounds are needed.
    EXPECT_GT(share, 0.4);
    EXPECT_LT(share, 0.6);
    s = Lock(h);
    // There is no GOTO_CUE, so the script stops by itself once the cue's last track has ended.
    EXPECT_FALSE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(h);
}

TEST_F(MusicTest, PiecesAreOfferedByNameAndRefusedWhenMissingOrOddlyNamed)
{
    EXPECT_NE(Music_OpenPiece(0, "demo", 2, 0), 0u);
    EXPECT_EQ(Music_OpenPiece(0, "demo", 7, 0), 0u);        // no such file: silent
    EXPECT_EQ(Music_OpenPiece(0, "../demo", 2, 0), 0u);     // no paths from a script
    EXPECT_EQ(Music_OpenPiece(0, "music/demo", 2, 0), 0u);
    printed.clear();
    // The first argument is the music type; 0 is accepted above, while 2 is refused with a message
    // and the null id.
    EXPECT_EQ(Music_OpenPiece(2, "demo", 2, 0), 0u);
    EXPECT_NE(printed.find("Music_OpenPiece: Unsupported music type 2\n"), std::string::npos);
    // The top byte asks for driver 5, so the call fails with 1 before any piece is looked up.
    EXPECT_EQ(Music_PlayPiece(0x05000001u), 1);   // names no driver
    EXPECT_EQ(Music_ClosePiece(0), 1);
}

TEST_F(MusicTest, MessagesForOtherPiecesAreReportedAndIgnored)
{
    MHANDLE h = Parse(kLoop);
    ASSERT_NE(h, nullptr);
    MuScript_Start(h);
    // A piece opened beside the script, whose id the script does not know.
    uint32_t other = Music_OpenPiece(0, "demo", 3, 0);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(Music_PlayPiece(other), 0);
    printed.clear();
    // Longer than the 0.2 s of track 3, so the end of the foreign piece is waiting when the pump
    // runs.
    OsClock_Advance(300);
    Music_SysProcess(h);
    EXPECT_NE(printed.find("Music_SysProcess: Unrecognized music piece id <" + std::to_string(other) + ">."),
              std::string::npos)
        << printed;
    // The script never owned this piece, so the test that opened it closes it.
    Music_ClosePiece(other);
}

TEST_F(MusicTest, PausingNestsAndTheVolumeReachesThePiece)
{
    MHANDLE h = Parse(kLoop);
    MuScript_Start(h);
    // Pauses are counted: after two of them the first Resume must change nothing, and only the
    // second brings the sound back.
    Music_Pause();
    Music_Pause();
    EXPECT_EQ(RunFor(30).left, 0.0);
    Music_Resume();
    EXPECT_EQ(RunFor(30).left, 0.0);
    Music_Resume();
    EXPECT_GT(RunFor(30).left, 1000.0);
    // Setting the script volume also stores it at once as a preference of the current user.
    MuScript_SetVolume(0);
    EXPECT_EQ(prefs["tester|Music\\Volume"], "0");
    EXPECT_EQ(RunFor(30).left, 0.0);
    int32_t volume = -1;
    EXPECT_EQ(Music_GetVolume(&volume), 0);
    // The two volumes are separate: the script volume is now 0, yet the Music module still reports
    // 127.
    EXPECT_EQ(volume, 127);
    EXPECT_EQ(Music_SetVolume(20), 0);
    Music_GetVolume(&volume);
    EXPECT_EQ(volume, 20);
}

// Stands in for a save file: SaveBytes appends to it and LoadBytes reads it from readAt. SetUp
// resets neither, so a test clears saved before saving and rewinds readAt before each restore.
std::vector<uint8_t> saved;
size_t readAt;
int SaveBytes(void* buffer, uint32_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    saved.insert(saved.end(), p, p + count);
    return 0;
}
int LoadBytes(void* buffer, uint32_t count)
{
    // A read past the end is refused whole: nothing is copied and readAt stays put. With 9 bytes
    // saved and readAt at 8, a request for 4 fails because 12 > 9.
    if (readAt + count > saved.size())
        return 1;
    memcpy(buffer, saved.data() + readAt, count);
    readAt += count;
    return 0;
}

TEST_F(MusicTest, RestoredScriptResumesAtTheSavedCue)
{
    WriteFile("three.msc", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 3\nCUE 1\nBEGIN\nCD_TRACK demo 2\nEND\n"
                           "CUE 2\nBEGIN\nCD_TRACK demo 3\nCD_TRACK demo 2\nEND\nCUE 3\nBEGIN\nGOTO_CUE 1\nEND\n");
    // Loaded as a named resource rather than parsed from text, because a restore finds the script
    // again by its name.
    auto h = reinterpret_cast<MHANDLE>(Res_Alloc(MUSCRIPT_RESOURCE_TYPE, "three.msc"));
    ASSERT_NE(h, nullptr) << printed;
    MuScript_Start(h);
    // 160 ms: track 2 ends after 100 ms, and track 3 of the second cue, 200 ms long, is still
    // playing.
    Run(h, 8, 20);   // the first track ended: cue 2, its first command
    MusicScript* s = Lock(h);
    ASSERT_EQ(s->currentCue, 1);
    phs.handleUnlock(h);
    // 360 ms in all: track 3 has ended at about 300 to 320 ms, so the save below falls in the
    // middle of the cue.
    Run(h, 10, 20);   // cue 2's second command
    saved.clear();
    ASSERT_EQ(MuScript_SaveScript(SaveBytes, h), 0);
    // The restore hands back this same script, so it is stopped first; the playing state checked
    // later then comes from the new Start.
    MuScript_Stop(h);
    readAt = 0;
    MHANDLE back = nullptr;
    ASSERT_EQ(MuScript_RestoreScript(LoadBytes, &back), 0);
    EXPECT_EQ(back, h);
    MuScript_Start(back);
    s = Lock(back);
    EXPECT_EQ(s->currentCue, 1);
    // Only the cue survives a save, not the place within it: the script was on track 2 and begins
    // the cue again with track 3.
    EXPECT_EQ(MuScript_Commands(s)[MuScript_Cues(s)[1].current].argument, 3);   // the cue's first command
    EXPECT_TRUE(s->flags & MUSCRIPT_PLAYING);
    phs.handleUnlock(back);
    MuScript_Stop(back);
    // Both Res_Alloc and the restore returned this handle, so it is released twice, once for each.
    Res_Free(reinterpret_cast<intptr_t>(h));
    Res_Free(reinterpret_cast<intptr_t>(h));
    // A saved name that loads nothing restores no script and fails nothing.
    saved = {4, 'n', 'o', 'n', 'e', 0, 0, 0, 0};
    readAt = 0;
    EXPECT_EQ(MuScript_RestoreScript(LoadBytes, &back), 0);
    // back still held the old handle before the call, so null shows that the restore wrote to it.
    EXPECT_EQ(back, nullptr);
}

TEST_F(MusicTest, WithoutMusicDriversScriptsWaitSilently)
{
    // SetUp has already opened the driver, so it is closed and the module restarted to work from
    // the empty folder.
    Music_CloseDriver();
    OsDir_Make("nodrivers");
    driverDirectory = "nodrivers/";
    Music_SysShutdown();
    ASSERT_EQ(Music_SysStartup(), 0);
    EXPECT_EQ(Music_OpenDriver(), 1);
    MHANDLE h = Parse(kLoop);
    MuScript_Start(h);
    MusicScript* s = Lock(h);
    EXPECT_EQ(s->piece, 0u);
    // This tells waiting from stopping: a script with an invalid jump also has piece 0, but loses
    // this flag.
    EXPECT_TRUE(s->flags & MUSCRIPT_PLAYING);   // stays on its command
    phs.handleUnlock(h);
    // With no driver open the pump reports 1 and leaves the script where it is.
    EXPECT_EQ(Music_SysProcess(h), 1);
    EXPECT_EQ(Music_GetVolume(nullptr), 1);
}

}  // namespace
