/*
 * Checks the file and folder layer on real files: names that differ in case or slashes, text and
 * binary modes, and wildcard searches. Each test calls scratch for a folder named after itself and
 * adds file names to the prefix it returns; writeFile and readAll then go through the same layer
 * that is being tested. Nothing removes these folders at the end, so the tests must also pass over
 * the files of an earlier run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/OsDir.h"
#include "platform/OsFile.h"

namespace {

// Each test works in a folder of its own: CTest runs tests in parallel.
std::string scratch()
{
    // The folder carries the test name without its suite, so two tests of the same name in
    // different suites would share it. There is a current test just while one runs, so this cannot
    // be called from static setup.
    std::string dir = std::string("osfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(OsDir_Make(dir.c_str()), 0);
    return dir + "/";
}

// Binary mode puts the bytes on disk unchanged, which the text mode tests rely on. A failed ASSERT
// leaves this helper but not the test that called it.
void writeFile(const std::string& name, const std::string& bytes)
{
    OsFile* f = OsFile_Open(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(OsFile_Write(f, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    OsFile_Close(f);
}

std::string readAll(const std::string& name, const char* mode)
{
    OsFile* f = OsFile_Open(name.c_str(), mode);
    if (!f)
        return "<none>";
    std::string out;
    char buffer[3];  // small reads cross the CR LF pairs
    int32_t n;
    while ((n = OsFile_Read(f, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    OsFile_Close(f);
    return out;
}

}  // namespace

TEST(OsFile, NamesResolveWithoutRegardToCaseComponentByComponent)
{
    std::string dir = scratch();
    ASSERT_EQ(OsDir_Make((dir + "Data").c_str()), 0);
    // A leftover New.Txt would make the count of files below 2 instead of 1. The result is ignored
    // because on a first run there is nothing to remove.
    OsFile_Remove((dir + "Data/New.Txt").c_str());  // from an earlier run
    writeFile(dir + "Data/Level.Lvt", "level");

    EXPECT_EQ(readAll(dir + "DATA\\LEVEL.LVT", "rb"), "level");
    EXPECT_EQ(readAll(dir + "data/level.lvt", "rb"), "level");

    // Writing to another case of an existing name writes that file.
    writeFile(dir + "DATA\\LEVEL.LVT", "again");
    EXPECT_EQ(readAll(dir + "Data/Level.Lvt", "rb"), "again");
    OsDirEntry e;
    OsDir* search = OsDir_FindFirst((dir + "data\\*.*").c_str(), &e);
    ASSERT_NE(search, nullptr);
    // The folders "." and ".." are listed too, so only plain files count. A second file made under
    // the other spelling would raise this to 2.
    int files = 0;
    do
        files += !e.directory;
    while (OsDir_FindNext(search, &e));
    OsDir_Close(search);
    EXPECT_EQ(files, 1);

    // A new name is created as given.
    writeFile(dir + "DATA\\New.Txt", "x");
    EXPECT_EQ(readAll(dir + "Data/New.Txt", "rb"), "x");
    EXPECT_EQ(OsFile_Open((dir + "nodir/none.txt").c_str(), "rb"), nullptr);
}

TEST(OsFile, TextModeReadsDropTheCarriageReturnOfEachLineEnd)
{
    std::string dir = scratch();
    // Holds a carriage return in each position that matters: before a line feed, where text mode
    // drops it, and alone or at the very end, where it stays.
    const std::string raw = "one\r\ntwo\rthree\r\n\r\nend\r";
    writeFile(dir + "t.txt", raw);

    struct Case { const char* mode; std::string expected; };
    const Case cases[] = {
        {"r", "one\ntwo\rthree\n\nend\r"},
        {"rt", "one\ntwo\rthree\n\nend\r"},
        {"rtc", "one\ntwo\rthree\n\nend\r"},
        {"rb", raw},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(dir + "t.txt", c.mode), c.expected) << c.mode;

    OsFile* f = OsFile_Open((dir + "t.txt").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[64];
    std::string lines;
    while (OsFile_Gets(f, line, sizeof line))
        lines += std::string("[") + line + "]";
    EXPECT_NE(OsFile_Eof(f), 0);
    OsFile_Close(f);
    // Lines end at the line feed, which is kept, and not at a lone carriage return; the last one
    // ends with the file.
    EXPECT_EQ(lines, "[one\n][two\rthree\n][\n][end\r]");
}

TEST(OsFile, ModeLettersWithoutMeaningAreDropped)
{
    std::string dir = scratch();
    OsFile* f = OsFile_Open((dir + "m.txt").c_str(), "wtc");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OsFile_Write(f, "ab", 2), 2);
    OsFile_Close(f);
    EXPECT_EQ(readAll(dir + "m.txt", "rbc"), "ab");
    // Without t and c no letter is left to say read or write, so this is refused like the empty
    // mode.
    EXPECT_EQ(OsFile_Open((dir + "m.txt").c_str(), "tc"), nullptr);
    EXPECT_EQ(OsFile_Open((dir + "m.txt").c_str(), ""), nullptr);
}

TEST(OsFile, HostPathRefusesWhatDoesNotFit)
{
    char small[8];
    EXPECT_EQ(OsFile_HostPath("a\\b", small, sizeof small), 1);
    EXPECT_STREQ(small, "a/b");
    // Eight letters need nine bytes with the terminator. The name is refused and the buffer
    // emptied, not cut short.
    EXPECT_EQ(OsFile_HostPath("abcdefgh", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(OsDir, PatternsMatchNamesWithoutRegardToCase)
{
    std::string dir = scratch();
    writeFile(dir + "a.dll", "");
    writeFile(dir + "B.DLL", "");
    writeFile(dir + "c.so", "");
    writeFile(dir + "noext", "");
    ASSERT_EQ(OsDir_Make((dir + "sub.dll").c_str()), 0);

    // Collects names into a set because the order of a folder listing is not fixed, and marks
    // folders with a slash. A search that finds nothing gives an empty set.
    auto list = [&](const std::string& pattern) {
        std::set<std::string> names;
        OsDirEntry e;
        OsDir* s = OsDir_FindFirst(pattern.c_str(), &e);
        if (s) {
            do {
                names.insert(std::string(e.name) + (e.directory ? "/" : ""));
                if (!e.directory) {
                    EXPECT_GT(e.time, 0u);
                }
            } while (OsDir_FindNext(s, &e));
            OsDir_Close(s);
        }
        return names;
    };
    EXPECT_EQ(list(dir + "*.DLL"), (std::set<std::string>{"a.dll", "B.DLL", "sub.dll/"}));
    // "*.*" also matches names without a dot, such as noext.
    EXPECT_EQ(list(dir + "*.*"),
              (std::set<std::string>{"./", "../", "a.dll", "B.DLL", "c.so", "noext", "sub.dll/"}));
    EXPECT_EQ(list(dir + "?.so"), (std::set<std::string>{"c.so"}));
    EXPECT_TRUE(list(dir + "*.xyz").empty());
    EXPECT_TRUE(list(dir + "missing/*.*").empty());
    // The path ends in a slash, so no pattern is left and nothing matches.
    EXPECT_TRUE(list(dir).empty());
}
