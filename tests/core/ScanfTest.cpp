#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Module.h"
#include "core/Scanf.h"
#include "tests/core/ResFixture.h"

using namespace content_test;

TEST(StrScanf, NumbersAndLiterals)
{
    struct Case { const char* input; const char* format; int count; int a; int b; };
    const Case cases[] = {
        {"RCP 1.2", "RCP %d.%d", 2, 1, 2},
        {"-12", "%d", 1, -12, 0},
        {"-", "%d", 1, 0, 0},
        {"x", "%d", 1, 0, 0},          // the field counts without digits
        {"1f 1F", "%x %X", 2, 31, 31},
        {"ff-", "%x", 1, 255, 0},
        {"", "%d", 0, 0, 0},
        {"RCQ 1", "RCP %d", 0, 0, 0},
        {"7,8", "%d;%d", 1, 7, 0},
        {"5   \t 6", "%d %d", 2, 5, 6},
        {"4 \n6", "%d %d", 2, 4, 0},   // a newline is no blank: the second field has no digits
        {"99999999999", "%u", 1, int(99999999999ull & 0xFFFFFFFF), 0},  // wraps, no overflow fault
        {"-2147483648", "%d", 1, INT32_MIN, 0},
        {"g5", "%g%d", 1, 5, 0},
        {"%5", "%%%d", 1, 0, 0},       // "%%" reads no input: "%d" meets the "%"
    };
    for (const Case& c : cases) {
        int a = 0, b = 0;
        EXPECT_EQ(Str_Scanf(c.input, c.format, &a, &b), c.count) << c.input << " / " << c.format;
        EXPECT_EQ(a, c.a) << c.input;
        EXPECT_EQ(b, c.b) << c.input;
    }
}

TEST(StrScanf, StringsAreCutToTheirBuffers)
{
    char name[8];
    int n = 0;
    EXPECT_EQ(Str_Scanf("NAME: secret", "NAME: %s", name, sizeof name), 1);
    EXPECT_STREQ(name, "secret");
    memset(name, 'z', sizeof name);
    EXPECT_EQ(Str_Scanf("NAME: averyverylongname", "NAME: %s", name, sizeof name), 1);
    EXPECT_STREQ(name, "averyve");
    // The cut field still runs to its terminator, so the next field follows.
    EXPECT_EQ(Str_Scanf("muchtoolongkey, 42", "%s, %d", name, sizeof name, &n), 2);
    EXPECT_STREQ(name, "muchtoo");
    EXPECT_EQ(n, 42);
    char c = 0;
    EXPECT_EQ(Str_Scanf("ab", "%c%s", &c, name, sizeof name), 2);
    EXPECT_EQ(c, 'a');
    EXPECT_STREQ(name, "b");
    char one[1] = {'q'};
    EXPECT_EQ(Str_Scanf("abc", "%s", one, sizeof one), 1);
    EXPECT_EQ(one[0], 0);
}

namespace {
class FileScanf : public ResFixture {
protected:
    void SetUp() override
    {
        ResFixture::SetUp();
        Scanf_SetServices(&phs);
    }
    void TearDown() override
    {
        Scanf_SetServices(nullptr);
        ResFixture::TearDown();
    }
};
}  // namespace

TEST_F(FileScanf, KeyTableLinesWithCarriageReturns)
{
    const std::string table = "KEY_A, 30\r\nKEY_B,   48\r\nNOCOMMA\r\nKEY_LONGER_THAN_BUFFER, 7\r\n";
    writeFile(dir + "keys.lst", table);
    ASSERT_NE(res_FileOpen(archive("k.bmb", {{"keys.lst", table}}).c_str()), nullptr);
    for (std::string name : {dir + "keys.lst", std::string("keys.lst")}) {
        MFILE f = phs.fileOpen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char key[12];
        unsigned code = 0;
        EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 2);
        EXPECT_STREQ(key, "KEY_A");
        EXPECT_EQ(code, 30u);
        EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 2);
        EXPECT_STREQ(key, "KEY_B");
        EXPECT_EQ(code, 48u);
        // A line without a comma ends its field at the line end.
        EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 1);
        EXPECT_STREQ(key, "NOCOMMA");
        EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 2);
        EXPECT_STREQ(key, "KEY_LONGER_");
        EXPECT_EQ(code, 7u);
        EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 0);
        phs.fileClose(f);
    }
}

TEST_F(FileScanf, FieldAtTheFormatEndGivesItsLastCharacterBack)
{
    writeFile(dir + "n.txt", "12;x5");
    MFILE f = phs.fileOpen((dir + "n.txt").c_str(), "rb");
    int n = 0;
    char c = 0;
    EXPECT_EQ(File_Scanf(f, "%d", &n), 1);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(File_Scanf(f, "%c", &c), 1);
    EXPECT_EQ(c, ';');
    EXPECT_EQ(File_Scanf(f, "%c", &c), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(File_Scanf(f, "%d", &n), 1);
    EXPECT_EQ(n, 5);
    // At the end nothing is given back: the next read finds no input.
    EXPECT_EQ(File_Scanf(f, "%d", &n), 0);
    phs.fileClose(f);
}

// Without a table of its own, File_Scanf reads the handles of the program's
// table, whose file entries are the resource layer's (handles 1 to 32).
TEST_F(ResFixture, FileScanfReadsTheProgramsTableFromTheFirstCall)
{
    const std::string table = "KEY_Q, 16\r\n";
    ASSERT_NE(res_FileOpen(archive("k.bmb", {{"keys.lst", table}}).c_str()), nullptr);
    ASSERT_EQ(Module_SysInitialize(&phs), 0);
    MFILE f = phs.fileOpen("keys.lst", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_LE(reinterpret_cast<uintptr_t>(f), 32u) << "a handle of the resource layer";
    char key[12] = "";
    unsigned code = 0;
    EXPECT_EQ(File_Scanf(f, "%s, %u\n", key, sizeof key, &code), 2);
    EXPECT_STREQ(key, "KEY_Q");
    EXPECT_EQ(code, 16u);
    phs.fileClose(f);
    Module_SysTerminate();
}
