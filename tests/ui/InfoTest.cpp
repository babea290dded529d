// The text table (LOCAL.MSG) and the on-screen message lines.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui/UiTest.h"

using namespace ui_test;

namespace {

// Checks the text table from the single line up to the screen: parsing a line, formatting a text
// with queued arguments, and the list of message lines with its expiry, drawing and saving.
// Parsing and formatting are called directly with tables of cases, while the rest starts the
// modules with a small text table. There, arguments are queued first and used up by the next
// message shown. Lines expire when they are drawn, so tests set world().now and then call
// Info_DrawMessages. A redraw count follows the changes, since two screen buffers need clearing.
struct ParseCase {
    const char* line;
    bool defines;
    int32_t id, value;
    const char* text;
};

TEST(InfoParse, LinesDefineTextsOnlyWithTwoNumbersAndTwoQuotes)
{
    // The text ends at the second quote and the rest of the line is ignored. The colon is optional
    // and signs are accepted. 99999999999 does not fit 32 bits and stops at the largest value
    // instead of wrapping.
    const ParseCase cases[] = {
        {"1234 0: \"first\" \"second\"\n", true, 1234, 0, "first"},
        {"  -5 +7: \"signed\"", true, -5, 7, "signed"},
        {"12\t3 \"tab and no colon\"", true, 12, 3, "tab and no colon"},
        {"7 0: \"\"", true, 7, 0, ""},
        {"8 0: \"back\\slash %d\"", true, 8, 0, "back\\slash %d"},
        {"99999999999 1: \"saturates\"", true, INT32_MAX, 1, "saturates"},
        {"1234 0: \"only one quote", false, 0, 0, nullptr},
        {"# 1 2 \"comment\"", false, 0, 0, nullptr},
        {"12: \"one number\"", false, 0, 0, nullptr},
        {"1 2 no quotes", false, 0, 0, nullptr},
        {"", false, 0, 0, nullptr},
    };
    for (const ParseCase& c : cases) {
        int32_t id = 0, value = 0;
        const char* text = nullptr;
        size_t length = 0;
        const int defines = Info_ParseLine(c.line, &id, &value, &text, &length);
        EXPECT_EQ(defines != 0, c.defines) << c.line;
        // Rejected lines have a null expected text, which must not reach the string comparison, so
        // the fields are compared only if both sides say the line defines one.
        if (defines && c.defines) {
            EXPECT_EQ(id, c.id) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
            // The text is returned as a pointer and a length, so the length decides where it ends.
            EXPECT_EQ(std::string(text, length), c.text) << c.line;
        }
    }
}

// An argument is a kind, a number and a text, where kind 0 uses the number and kind 1 the text. A
// null expected text means that just the length of the output is checked.
struct FormatCase {
    const char* format;
    std::vector<InfoArg> args;
    const char* expected;
};

TEST(InfoFormat, ConversionsTakeOnlyTheQueuedArgumentsOfTheirKind)
{
    // A conversion that meets the other kind, or no argument at all, shows 0 for %d and nothing
    // for %s. Conversions that are not supported, %n among them, are copied as characters. Length
    // letters as in %ld are accepted and change nothing in the output.
    const FormatCase cases[] = {
        {"Got %d coins", {{0, 5, nullptr}}, "Got 5 coins"},
        {"%s says %s", {{1, 0, "Ann"}, {1, 0, "hi"}}, "Ann says hi"},
        {"%s meets a number", {{0, 7, nullptr}}, " meets a number"},
        {"%d meets a text", {{1, 0, "x"}}, "0 meets a text"},
        {"%d %d with one argument", {{0, 3, nullptr}}, "3 0 with one argument"},
        {"%n is copied", {{0, 3, nullptr}}, "%n is copied"},
        {"%q unknown", {}, "%q unknown"},
        {"100%% sure", {}, "100% sure"},
        {"%05d|%-4d|%+d", {{0, 42, nullptr}, {0, 7, nullptr}, {0, 9, nullptr}}, "00042|7   |+9"},
        {"%x %X %u", {{0, 255, nullptr}, {0, 255, nullptr}, {0, -1, nullptr}}, "ff FF 4294967295"},
        {"%c%c", {{0, 'o', nullptr}, {0, 'k', nullptr}}, "ok"},
        {"%.2s|%5s", {{1, 0, "abcdef"}, {1, 0, "ab"}}, "ab|   ab"},
        {"%ld %hd", {{0, 1, nullptr}, {0, 2, nullptr}}, "1 2"},
        {"%999999999d", {{0, 1, nullptr}}, nullptr},
        {"trailing %", {}, "trailing %"},
    };
    for (const FormatCase& c : cases) {
        char out[INFO_LINE_SIZE];
        Info_Format(out, sizeof out, c.format, c.args.data(), int32_t(c.args.size()));
        if (c.expected)
            EXPECT_STREQ(out, c.expected) << c.format;
        else
            EXPECT_LT(strlen(out), sizeof out) << c.format;   // bounded, whatever it shows
    }
    // The output is cut to the buffer.
    char small[6];
    // The result is the number of characters stored, 5 plus the terminator in 6 bytes, and not the
    // full length of 8 that snprintf would give. The temporary vector lives until the call is
    // over, so its data stays valid.
    EXPECT_EQ(Info_Format(small, sizeof small, "%s", std::vector<InfoArg>{{1, 0, "abcdefgh"}}.data(), 1), 5u);
    EXPECT_STREQ(small, "abcde");
}

class InfoTest : public UiTest {};

TEST_F(InfoTest, TheTableKeepsTheFirstOfAnIdAndCutsLongLinesIntoPieces)
{
    // At 1100 characters the text is longer than one piece read from the file.
    std::string longLine = "300 1: \"" + std::string(1100, 'a') + "\"\n";
    startModules("; our texts\n"
                 "100 0: \"Hello\" ignored\n"
                 "100 1: \"Second\"\n" +
                 longLine + "101 2: \"World\"\n");
    EXPECT_STREQ(Info_FindText(100)->szText, "Hello");
    // The long line's first piece has no closing quote: it defines nothing,
    // and its rest does not start with two numbers.
    EXPECT_EQ(Info_FindText(300), nullptr);
    // The line after the long one is read normally, so the cut pieces do not upset what follows.
    EXPECT_EQ(Info_FindText(101)->value, 2);

    char buffer[8] = "keep";
    // An unknown id gives null and leaves the caller's buffer as it was.
    EXPECT_EQ(Info_GetText(555, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "keep");
    // The size includes the terminator: 4 leaves room for "Wor", 1 for an empty text, and 0 for
    // nothing, which gives null.
    EXPECT_EQ(Info_GetText(101, buffer, 4), buffer);
    EXPECT_STREQ(buffer, "Wor");
    EXPECT_EQ(Info_GetText(101, buffer, 0), nullptr);
    EXPECT_EQ(Info_GetText(101, buffer, 1), buffer);
    EXPECT_STREQ(buffer, "");
}

TEST_F(InfoTest, StartupFailsWithoutTheFontAndTakesTheSmallFontOnANarrowScreen)
{
    // The font of the fixture is there; a narrow display picks INFOSM.BMF.
    put("infosm.bmf", content_test::readFile(dir + "info.bmf"));
    world().width = 320;
    startModules("1 0: \"x\"\n");
    char name[32];
    Res_GetName(reinterpret_cast<intptr_t>(Info_GetFont()), name, sizeof name);
    EXPECT_STREQ(name, "INFOSM.BMF");
    // The modules are stopped by hand so that start-up can be tried a second time, and started
    // records that they are no longer running.
    IFace_SysShutdown();
    Info_SysShutdown();
    started = false;

    remove((dir + "info.bmf").c_str());
    // The folder is mounted again after the font is deleted, so the next start looks at its
    // present contents.
    remount();
    uiServices() = phs;
    // Earlier output is dropped so that the search below finds a message of this start.
    content_test::printed().clear();
    EXPECT_EQ(Info_SysStartup(), 1);
    EXPECT_NE(content_test::printed().find("Info_SysStartup: Unable to load User Font\n"), std::string::npos);
    // The failed start leaves no texts in the table.
    EXPECT_EQ(Info_GetTextCount(), 0);
}

TEST_F(InfoTest, MessagesLiveFiveSecondsAndTheEleventhScrollsTheFirstOut)
{
    startModules("10 0: \"Picked up %d shells\"\n11 4: \"Message %d\"\n");
    Bitmap screen{world().screen.data(), 640, 480, 1};
    const uint32_t t = world().now;
    Info_AddMessageArg(5);
    Info_ShowMessage(10);
    EXPECT_STREQ(Info_GetLine(0)->text, "Picked up 5 shells");
    EXPECT_EQ(Info_GetLine(0)->colour, 15);

    // A line is still shown at exactly 5000 and goes at 5001. The clock alone removes nothing: the
    // draw call does, so one follows each change of time.
    world().now = t + 5000;
    Info_DrawMessages(&screen, nullptr, nullptr);
    EXPECT_STREQ(Info_GetLine(0)->text, "Picked up 5 shells");
    world().now = t + 5001;
    Info_DrawMessages(&screen, nullptr, nullptr);
    EXPECT_STREQ(Info_GetLine(0)->text, "");
    // This frame cleared the area once; the next one clears the other buffer.
    EXPECT_EQ(Info_GetRedrawCount(), 1);

    // Eleven within five seconds: the first scrolls out at the eleventh.
    Info_DrawMessages(&screen, nullptr, nullptr);
    EXPECT_EQ(Info_GetRedrawCount(), 0);
    // The clock stands still during the loop, so none of the messages expires. There are ten
    // lines, 0 to 9, and the eleventh message pushes out "Message 0".
    for (int n = 0; n < 11; ++n) {
        Info_AddMessageArg(n);
        Info_ShowMessage(11);
    }
    EXPECT_STREQ(Info_GetLine(0)->text, "Message 1");
    EXPECT_STREQ(Info_GetLine(9)->text, "Message 10");
    // A change asks for two redraws, and each draw takes one off, as the 1 and 0 above show.
    EXPECT_EQ(Info_GetRedrawCount(), 2);
}

TEST_F(InfoTest, StringsAreShownAsTheyStandAndTheArgumentQueueHoldsFive)
{
    startModules("12 0: \"%d %d %d %d %d %d\"\n");
    // The string has conversions but goes in as plain text; the 3 is stored as the line's value
    // and not used as an argument.
    Info_ShowString("%d%s%n", 3);
    EXPECT_STREQ(Info_GetLine(0)->text, "%d%s%n");
    EXPECT_EQ(Info_GetLine(0)->value, 3);
    // Six arguments are queued but five are kept. The 6 is dropped, so the last conversion finds
    // nothing and shows 0.
    for (int n = 1; n <= 6; ++n)
        Info_AddMessageArg(n);
    Info_ShowMessage(12);
    EXPECT_STREQ(Info_GetLine(1)->text, "1 2 3 4 5 0");
    // A show of a missing id only empties the queue.
    Info_AddMessageArg(9);
    Info_ShowMessage(999);
    Info_ShowMessage(12);
    EXPECT_STREQ(Info_GetLine(2)->text, "0 0 0 0 0 0");
    Info_ShowString(nullptr, 0);
    EXPECT_STREQ(Info_GetLine(3)->text, "");
}

TEST_F(InfoTest, DrawnLinesStandAtTheTopLeftInTheirColour)
{
    startModules("1 0: \"x\"\n");
    Bitmap screen{world().screen.data(), 640, 480, 1};
    Info_ShowStringColor("II", 0, 12);
    Info_DrawMessages(&screen, nullptr, nullptr);
    // Counts pixels of colour 12, the colour given to the line, inside the top left corner. Column
    // 100 lies beyond the short text and must have none.
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            lit += pixel(x, y) == 12;
    EXPECT_GT(lit, 10);
    for (int y = 0; y < 480; ++y)
        EXPECT_NE(pixel(100, y), 12);
}

// Bytes written by Info_Save, kept here so that a test can alter them before the restore.
// readPosition must go back to 0 before each restore.
std::vector<uint8_t> saved;
int saveTransfer(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    saved.insert(saved.end(), bytes, bytes + count);
    return 0;
}
size_t readPosition;
int restoreTransfer(void* buffer, uint32_t count)
{
    // A read past the end fails as a whole and copies nothing.
    if (readPosition + count > saved.size())
        return 1;
    memcpy(buffer, saved.data() + readPosition, count);
    readPosition += count;
    return 0;
}

TEST_F(InfoTest, TheSavedSectionIsTheHeaderAndARestoreWithAnotherTagKeepsTheLines)
{
    startModules("1 0: \"x\"\n");
    saved.clear();
    EXPECT_EQ(Info_Save(saveTransfer), 0);
    // The section is 12 bytes whatever lines are shown, because the lines themselves are not
    // saved.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), std::string("IfoB\1\0\0\0\0\0\0\0", 12));
    Info_ShowString("kept", 0);
    // Spoils the first letter of the tag. The restore must notice this before it touches the
    // lines, so "kept" has to survive.
    saved[0] = 'X';
    readPosition = 0;
    content_test::printed().clear();
    EXPECT_EQ(Info_Restore(restoreTransfer), 1);
    EXPECT_NE(content_test::printed().find("(Fail)\n"), std::string::npos);
    EXPECT_STREQ(Info_GetLine(0)->text, "kept");
    saved[0] = 'I';
    readPosition = 0;
    EXPECT_EQ(Info_Restore(restoreTransfer), 0);
    // A restore that succeeds empties the lines, as they are not part of the section, and asks for
    // both buffers to be redrawn.
    EXPECT_STREQ(Info_GetLine(0)->text, "");
    EXPECT_EQ(Info_GetRedrawCount(), 2);
}

}  // namespace

namespace {

// Until the status display draws the border, the message area's fill clears
// only what lies outside the 3D view: the view under the lines stays.
TEST(InfoBorder, TheDefaultFillLeavesTheViewAlone)
{
    // There is no fixture here, so the default hooks are put in place first; the fill under test
    // is one of them.
    IFace_ResetHost();
    // The buffer starts at 5 and the fill writes 0, so a sample tells whether its pixel was
    // cleared.
    std::vector<uint8_t> pixels(64 * 48, 5);
    Bitmap target{pixels.data(), 64, 48, 1};
    const ClipRect area{0, 4, 64, 20};
    const ClipRect view{10, 8, 40, 30};
    IFace_host.drawBorder(&target, &area, &view);
    // Reads the buffer by reference, so it also sees the second fill. The cast makes a failed
    // check print a number and not a character.
    auto at = [&](int x, int y) { return int(pixels[size_t(y) * 64 + x]); };
    EXPECT_EQ(at(20, 2), 5);    // above the area
    EXPECT_EQ(at(20, 5), 0);    // in the area, above the view
    EXPECT_EQ(at(5, 12), 0);    // left of the view
    EXPECT_EQ(at(55, 12), 0);   // right of it
    EXPECT_EQ(at(20, 12), 5);   // the view itself
    EXPECT_EQ(at(20, 30), 5);   // below the area
    // Without a view the whole area is cleared.
    IFace_host.drawBorder(&target, &area, nullptr);
    // This pixel was still 5 after the first fill, so the 0 comes from the call without a view.
    EXPECT_EQ(at(20, 12), 0);
    EXPECT_EQ(at(20, 30), 5);
}

}  // namespace
