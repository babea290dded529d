/*
 * Drives the tokenizer over a small level grammar, once from plain text and once from the binary
 * token file made of that text, and compares the results. The fixture starts the module and
 * registers the grammar before each test. tokenFileOf turns text into token bytes, while readLevel
 * walks either form with a peek-then-get loop and writes one transcript line per token, so a whole
 * parse compares as a single string. The helpers header, token and u32 build token files by hand
 * for the checksum and malformed-input cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "core/Tokenize.h"
#include "tests/core/ContentFixture.h"

using namespace content_test;

namespace {

// The first character sits in the highest byte: 0x2E is '.', 0x4C is 'L'. header() spells the four
// characters in that order, while token ids are stored lowest byte first.
constexpr uint32_t LVT = 0x2E4C5654;  // ".LVT"
enum { T_LEVEL = 10, T_NAME, T_SECTOR, T_VERTEX, T_WALL, T_TAG, T_END };

// The third field says what follows when a line does not fit: TOKEN_LINK_ERROR ends the parse with
// a syntax error, TOKEN_LINK_NEXT makes the line optional. VERTEX and WALL name themselves, so
// they repeat, and the closing jump returns to SECTOR for the next sector. The conversions in a
// pattern fix the pointer types that Tokenize_GetToken must be given.
const TokenDef grammar[] = {
    {T_LEVEL, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "LEVEL %s"},
    {T_NAME, TOKEN_STATEMENT, TOKEN_LINK_NEXT, 0, "  NAME %32s"},
    {T_SECTOR, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "SECTOR %x"},
    {T_VERTEX, TOKEN_REPEAT, T_VERTEX, 1000, "VERTEX %f %f"},
    {T_WALL, TOKEN_REPEAT, T_WALL, 1000, "WALL %d %d %hd %lf"},
    {T_TAG, TOKEN_STATEMENT, TOKEN_LINK_NEXT, 1000, "TAG %c %u"},
    {T_END, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "ENDSECTOR"},
    {-1, TOKEN_JUMP, T_SECTOR, 0, nullptr},
};

// Mixes what the reader has to tolerate: both line endings, # and ; comments, a blank line,
// leading and trailing blanks. NAME has no argument, and the second sector leaves out WALL and
// TAG. SECTOR is hexadecimal, so 1f reads as 31 and 20 as 32.
const char* levelText =
    "# a level\r\n"
    "LEVEL demo_level\r\n"
    "NAME\r\n"
    "SECTOR 1f\r\n"
    "  VERTEX 1.5 2.25\r\n"
    "  ; between items\r\n"
    "\r\n"
    "  VERTEX -3 4   \r\n"
    "  WALL 0 1 -2 3.5\r\n"
    "  TAG q 7\r\n"
    "ENDSECTOR\r\n"
    "SECTOR 20\n"
    "  VERTEX 0 0\n"
    "ENDSECTOR\n";

class TokenizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phs = services();
        ASSERT_EQ(Tokenize_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Tokenize_RegisterParser(LVT, grammar, int32_t(std::size(grammar))), 0);
        dir = scratch("tok");
    }
    void TearDown() override
    {
        Tokenize_UnregisterParser(LVT);
        Tokenize_SysTerminate();
    }

    // Zero is expected even for text that stops at a syntax error: the output then holds the
    // tokens before the bad line. Both files are closed before the result is read back, so the
    // written bytes are complete.
    std::string tokenFileOf(const std::string& text)
    {
        writeFile(dir + "in.lvt", text);
        MFILE in = phs.fileOpen((dir + "in.lvt").c_str(), "rb");
        MFILE out = phs.fileOpen((dir + "out.lvb").c_str(), "wb");
        EXPECT_EQ(Tokenize_TokenizeFile(LVT, in, out), 0);
        phs.fileClose(in);
        phs.fileClose(out);
        return readFile(dir + "out.lvb");
    }

    // Reads the level through the calls a loader makes; a transcript of
    // every value and the final checksum.
    std::string readLevel(const std::string& bytes, uint32_t* checksum)
    {
        writeFile(dir + "read.bin", bytes);
        MFILE f = phs.fileOpen((dir + "read.bin").c_str(), "rb");
        TokenState* s = Tokenize_BeginParsing(f, LVT);
        if (!s) {
            phs.fileClose(f);
            return "<no state>";
        }
        std::string out;
        // Room for 255 characters and the terminator, which is where a %s without a width is cut.
        // It starts empty so that a LEVEL whose string cannot be read shows as "level /0".
        char text[256] = "";
        char name[33];
        // Peeking does not consume, so each pass has to get or skip the token or the loop would
        // see the same id again.
        for (int32_t id; (id = Tokenize_PeekToken(s)) != -1;) {
            int n = 0;
            char buffer[320];
            buffer[0] = 0;
            switch (id) {
            case T_LEVEL:
                n = Tokenize_GetToken(s, T_LEVEL, text);
                snprintf(buffer, sizeof buffer, "level %s", text);
                break;
            case T_NAME:
                // A bare NAME stores nothing, so the buffer is emptied first; the transcript then
                // shows '' with a count of 0.
                name[0] = 0;
                n = Tokenize_GetToken(s, T_NAME, name);
                snprintf(buffer, sizeof buffer, "name '%s'", name);
                break;
            case T_SECTOR: {
                int sector = 0;
                n = Tokenize_GetToken(s, T_SECTOR, &sector);
                snprintf(buffer, sizeof buffer, "sector %d", sector);
                break;
            }
            case T_VERTEX: {
                float x = 0, z = 0;
                n = Tokenize_GetToken(s, T_VERTEX, &x, &z);
                snprintf(buffer, sizeof buffer, "vertex %g %g", x, z);
                break;
            }
            case T_WALL: {
                int a = 0, b = 0;
                short c = 0;
                double d = 0;
                n = Tokenize_GetToken(s, T_WALL, &a, &b, &c, &d);
                snprintf(buffer, sizeof buffer, "wall %d %d %d %g", a, b, c, d);
                break;
            }
            case T_TAG: {
                char c = 0;
                unsigned u = 0;
                n = Tokenize_GetToken(s, T_TAG, &c, &u);
                snprintf(buffer, sizeof buffer, "tag %c %u", c, u);
                break;
            }
            case T_END:
                n = Tokenize_GetToken(s, T_END);
                snprintf(buffer, sizeof buffer, "end");
                break;
            default:
                Tokenize_SkipToken(s);
                snprintf(buffer, sizeof buffer, "skipped %d", id);
            }
            out += std::string(buffer) + "/" + std::to_string(n) + "\n";
        }
        // Ending the parse hands over the checksum but leaves the file open, hence the separate
        // close.
        Tokenize_EndParsing(s, checksum);
        phs.fileClose(f);
        return out;
    }

    ModuleServices phs;
    std::string dir;
};

std::vector<uint8_t> u32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::string header()
{
    // The explicit length keeps the four leading zero bytes; without it the string would end at
    // the first one and be empty.
    return std::string("\0\0\0\0.LVT", 8);
}

// One record is the four-byte id, a one-byte argument count and the argument bytes. T_SECTOR with
// one argument 05 01 00 00 gives 0C 00 00 00 01 05 01 00 00. String arguments carry their
// terminating zero inside args.
std::string token(uint32_t id, uint8_t n, const std::string& args)
{
    std::vector<uint8_t> v = u32(id);
    std::string out(v.begin(), v.end());
    out += char(n);
    return out + args;
}

}  // namespace

TEST_F(TokenizeTest, TextAndTokenFileGiveTheSameTokensAndChecksum)
{
    const std::string expected =
        "level demo_level/1\n"
        "name ''/0\n"
        "sector 31/1\n"
        "vertex 1.5 2.25/2\n"
        "vertex -3 4/2\n"
        "wall 0 1 -2 3.5/4\n"
        "tag q 7/2\n"
        "end/0\n"
        "sector 32/1\n"
        "vertex 0 0/2\n"
        "end/0\n";
    uint32_t textSum = 0, fileSum = 0;
    EXPECT_EQ(readLevel(levelText, &textSum), expected);
    std::string tokens = tokenFileOf(levelText);
    EXPECT_EQ(tokens.substr(0, 8), header());
    EXPECT_EQ(readLevel(tokens, &fileSum), expected);
    EXPECT_EQ(textSum, fileSum);
    EXPECT_NE(textSum, LVT);
    EXPECT_NE(printed().find("Tokenize_EndParsing: Checksum = "), std::string::npos);

    // The checksum starts at the parser id and adds ids and argument data.
    uint32_t sum = 0;
    EXPECT_EQ(readLevel("# nothing\n", &sum), "");
    EXPECT_EQ(sum, LVT);
    readLevel(header() + token(T_SECTOR, 1, std::string("\x05\x01\0\0", 4)), &sum);
    // The integer counts as one 32-bit value, 0x105, not as the sum of its bytes 5 and 1, and the
    // count byte adds nothing.
    EXPECT_EQ(sum, LVT + T_SECTOR + 0x105);
    readLevel(header() + token(T_LEVEL, 1, std::string("ab\0", 3)), &sum);
    EXPECT_EQ(sum, LVT + T_LEVEL + 'a' + 'b');
}

TEST_F(TokenizeTest, LinesThatFitNothingEndTheParseWithASyntaxError)
{
    const char* text = "LEVEL x\nNAME n\nBOGUS 1\nSECTOR 1\n";
    uint32_t sum;
    EXPECT_EQ(readLevel(text, &sum), "level x/1\nname 'n'/1\n");
    EXPECT_NE(printed().find("Tokenize_TokenizeFile: Syntax error\n"
                             "     Offening line: BOGUS 1\n"
                             "     Was expecting: SECTOR %x\n"),
              std::string::npos)
        << printed();
    // The token file of it stops at the same place.
    EXPECT_EQ(tokenFileOf(text), header() + token(T_LEVEL, 1, std::string("x\0", 2)) +
                                     token(T_NAME, 1, std::string("n\0", 2)));
}

TEST_F(TokenizeTest, WrongIdLeavesTheTokenAndFieldsStayInTheirBuffers)
{
    std::string longName(300, 'n');
    std::string text = "LEVEL " + std::string(400, 'L') + "\nNAME " + longName + "\nSECTOR 2\n";
    for (const std::string& bytes : {text, tokenFileOf(text)}) {
        writeFile(dir + "w.bin", bytes);
        MFILE f = phs.fileOpen((dir + "w.bin").c_str(), "rb");
        TokenState* s = Tokenize_BeginParsing(f, LVT);
        ASSERT_NE(s, nullptr);
        char level[256];
        char name[33];
        // Asking for NAME while LEVEL is next returns 0 and consumes nothing, which the peek
        // confirms.
        EXPECT_EQ(Tokenize_GetToken(s, T_NAME, name), 0);
        EXPECT_EQ(Tokenize_PeekToken(s), T_LEVEL);
        EXPECT_EQ(Tokenize_GetToken(s, T_LEVEL, level), 1);
        EXPECT_EQ(std::string(level), std::string(255, 'L'));
        EXPECT_EQ(Tokenize_GetToken(s, T_NAME, name), 1);
        EXPECT_EQ(std::string(name), std::string(32, 'n'));
        EXPECT_EQ(Tokenize_PeekToken(s), T_SECTOR);
        Tokenize_EndParsing(s, nullptr);
        phs.fileClose(f);
    }
}

TEST_F(TokenizeTest, BeginParsingRecognisesTheForms)
{
    struct Case { std::string bytes; bool state; const char* message; int32_t tell; };
    // Four zero bytes announce a token file, and the id must follow in full. A wrong id leaves the
    // position at 0, the right one leaves it at 8, just past the header, and text is left at its
    // first byte. A tell of -1 means the position is not checked.
    const Case cases[] = {
        {std::string("\0\0", 2), false, "Tokenize_BeginParsing: Premature EOF\n", -1},
        {std::string("\0\0\0\0.L", 6), false, "Tokenize_BeginParsing: Premature EOF\n", -1},
        {std::string("\0\0\0\0.OBT", 8), false, "Tokenize_BeginParsing: Token file is the wrong format!\n", 0},
        {header(), true, nullptr, 8},
        {"LEVEL x\n", true, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Two cases expect the same message, so the text printed by the one before must not
        // linger.
        printed().clear();
        writeFile(dir + "b.bin", c.bytes);
        MFILE f = phs.fileOpen((dir + "b.bin").c_str(), "rb");
        TokenState* s = Tokenize_BeginParsing(f, LVT);
        EXPECT_EQ(s != nullptr, c.state);
        if (c.message) {
            EXPECT_NE(printed().find(c.message), std::string::npos) << printed();
        }
        if (c.tell >= 0) {
            EXPECT_EQ(phs.fileTell(f), c.tell);
        }
        if (s)
            Tokenize_EndParsing(s, nullptr);
        phs.fileClose(f);
    }
    writeFile(dir + "b.bin", "xxxx\n");
    MFILE f = phs.fileOpen((dir + "b.bin").c_str(), "rb");
    EXPECT_EQ(Tokenize_BeginParsing(f, 0x2E4F4254), nullptr);
    EXPECT_NE(printed().find("Tokenize_BeginParsing: No parser registered for 2E4F4254!\n"), std::string::npos);
    phs.fileClose(f);
}

TEST_F(TokenizeTest, MalformedTokenFilesEndTheParse)
{
    struct Case { const char* what; std::string tokens; const char* transcript; };
    const std::string good = token(T_SECTOR, 1, std::string("\x01\0\0\0", 4));
    // The null transcript marks the case whose expected text is built in the loop: 1000 characters
    // with a terminator are cut to 255 and the parse goes on, whereas 5000 without one end it.
    const Case cases[] = {
        {"cut id", good + std::string("\x0c\0", 2), "sector 1/1\n"},
        {"cut argument", good + token(T_SECTOR, 1, std::string("\x01\0", 2)), "sector 1/1\nsector 0/0\n"},
        {"more arguments than the rule", token(T_SECTOR, 9, std::string(40, '\x01')) + good, "sector 0/0\n"},
        {"unknown id", token(99, 0, "") + good, "skipped 99/0\n"},
        {"unterminated string", token(T_LEVEL, 1, "abc"), "level /0\n"},
        {"string longer than the buffer", token(T_LEVEL, 1, std::string(5000, 'z')), "level /0\n"},
        {"long string is cut", token(T_LEVEL, 1, std::string(1000, 'y') + '\0') + good,
         nullptr},
    };
    for (const Case& c : cases) {
        printed().clear();
        uint32_t sum;
        std::string transcript = readLevel(header() + c.tokens, &sum);
        if (c.transcript) {
            EXPECT_EQ(transcript, c.transcript) << c.what;
            if (std::string(c.transcript) != "sector 1/1\n") {
                EXPECT_NE(printed().find("Invalid token entry!"), std::string::npos) << c.what;
            }
        } else {
            EXPECT_EQ(transcript, "level " + std::string(255, 'y') + "/1\nsector 1/1\n") << c.what;
        }
    }
}

// Terminated with parsers still registered, the tokenizer frees them through
// the table they were made with; started again it knows none of them.
TEST_F(TokenizeTest, TerminateFreesTheParsersLeftRegistered)
{
    static int freed;
    freed = 0;
    Tokenize_SysTerminate();
    ModuleServices counting = phs;
    counting.memFree = [](void* block) {
        ++freed;
        Memory_Free(block);
    };
    ASSERT_EQ(Tokenize_SysInitialize(&counting, nullptr), 0);
    ASSERT_EQ(Tokenize_RegisterParser(LVT, grammar, int32_t(std::size(grammar))), 0);
    Tokenize_SysTerminate();
    EXPECT_EQ(freed, 2);   // the parser and its strings
    // Started again with the fixture's table, so that TearDown finds the module running and the
    // local table is no longer in use.
    ASSERT_EQ(Tokenize_SysInitialize(&phs, nullptr), 0);
    EXPECT_EQ(Tokenize_UnregisterParser(LVT), 1);
    freed = 0;
}

TEST_F(TokenizeTest, RegistrationRefusesConversionsOfUnknownSize)
{
    // %*d stores nothing, %3c stores several characters without a terminator, and the last set has
    // no closing bracket. Id 7 can be tried again each time because a refused registration leaves
    // nothing behind.
    for (const char* pattern : {"X %ld", "X %p", "X %n", "X %*d", "X %lld", "X %3c", "X %Lf", "X %[abc"}) {
        const TokenDef def[] = {{1, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, pattern}};
        EXPECT_EQ(Tokenize_RegisterParser(7, def, 1), 1) << pattern;
    }
    std::string many = "X";
    for (int i = 0; i < 33; ++i)
        many += " %d";
    const TokenDef tooMany[] = {{1, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, many.c_str()}};
    EXPECT_EQ(Tokenize_RegisterParser(7, tooMany, 1), 1);
    const TokenDef fine[] = {{1, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "X %% %hd %5s %[a-z] %c %lf %o"}};
    EXPECT_EQ(Tokenize_RegisterParser(7, fine, 1), 0);
    EXPECT_EQ(Tokenize_UnregisterParser(7), 0);
    EXPECT_EQ(Tokenize_UnregisterParser(7), 1);
}
