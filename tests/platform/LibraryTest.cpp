#include "platform/OsLibrary.h"
#include "platform/OsModule.h"
#include "platform/OsStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char* const decoy = MR_DECOY_LIBRARY;

std::vector<uint8_t> ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MarkerPath()
{
    return std::string(decoy) + ".marker." + std::to_string(static_cast<long>(getpid()));
}

TEST(Strings, ListingALibraryRunsNoneOfItsCode)
{
    std::string marker = MarkerPath();
    unlink(marker.c_str());
    setenv("MR_DECOY_MARKER", marker.c_str(), 1);

    OsStringTable* table = OsStrings_Open(decoy);
    ASSERT_NE(table, nullptr);
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {
        {1000, "BRT EXTENSION DRIVER"}, {1010, "BRT DECOY DRIVER"}, {1020, "Decoy (Does Nothing)"},
        {1030, "Version 1.0"},         {1040, "1.0"},              {2001, ""},
        {2002, "A longer text that spans more than one record word, with \"quotes\"."},
    };
    EXPECT_EQ(OsStrings_Count(table), 7);
    for (const Case& c : cases) {
        char buffer[120] = "junk";
        EXPECT_EQ(OsStrings_Get(table, c.id, buffer, sizeof buffer), static_cast<int>(strlen(c.text)));
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
    char small[4] = "xyz";
    EXPECT_EQ(OsStrings_Get(table, 1000, small, sizeof small), 3);
    EXPECT_STREQ(small, "BRT") << "cut to size - 1 and terminated";
    EXPECT_EQ(OsStrings_Get(table, 1050, small, sizeof small), 0);
    EXPECT_STREQ(small, "") << "a missing id empties the buffer";
    OsStrings_Close(table);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the decoy's constructor ran";

    // Loading it does run its code, so the marker proves what it should.
    OsLibrary* library = OsLibrary_Load(decoy);
    ASSERT_NE(library, nullptr) << OsLibrary_LastError();
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    auto answer = reinterpret_cast<int (*)(void)>(OsLibrary_GetProc(library, "Decoy_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(OsLibrary_GetProc(library, "Initialize"), nullptr);
    EXPECT_STRNE(OsLibrary_LastError(), "");
    EXPECT_EQ(OsLibrary_Free(library), 0);
    unlink(marker.c_str());
}

TEST(Strings, FilesThatAreNotLibrariesGiveNoTable)
{
    EXPECT_EQ(OsStrings_Open("/no/such/library.so"), nullptr);
    EXPECT_EQ(OsStrings_Open(nullptr), nullptr);
    const uint8_t text[] = "just some text, not a library at all.............................................";
    EXPECT_EQ(OsStrings_Parse(text, sizeof text), nullptr);
    // A real library without a table gives an empty one.
    std::string self = "/proc/self/exe";
    OsStringTable* table = OsStrings_Open(self.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(OsStrings_Count(table), 0);
    OsStrings_Close(table);
}

// Every cut of the file and a sweep of damaged bytes over its headers and
// its table either parse or are refused; none reads outside the bytes.
TEST(Strings, DamagedFilesAreRefusedWithoutOverruns)
{
    std::vector<uint8_t> bytes = ReadBytes(decoy);
    ASSERT_GT(bytes.size(), 64u);
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        OsStrings_Close(OsStrings_Parse(part.data(), part.size()));
    }
    // Locate the record of string 1000 to damage it on purpose.
    const uint8_t magic[6] = {'M', 'R', 'S', 'T', 0xE8, 0x03};
    auto at = std::search(bytes.begin(), bytes.end(), magic, magic + 6);
    ASSERT_NE(at, bytes.end());
    size_t record = static_cast<size_t>(at - bytes.begin());
    struct Case {
        size_t offset;
        uint8_t value;
    } cases[] = {
        {record + 8, 0xFF},   // a length far past the section
        {record + 11, 0x7F},
        {record + 0, 'X'},    // not a record
        {record + 12 + 20, 'x'},   // the terminator of "BRT EXTENSION DRIVER" overwritten
        {0x28, 0xFF}, {0x2F, 0x7F},   // the section table offset
        {0x3A, 0x01},                 // a section header size too small
        {0x3C, 0xFF}, {0x3D, 0xFF},   // the section count
        {0x3E, 0xFE},                 // the name section index
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        damaged[c.offset] = c.value;
        OsStringTable* table = OsStrings_Parse(damaged.data(), damaged.size());
        if (c.offset >= record) {
            EXPECT_EQ(table, nullptr) << c.offset;
        }
        OsStrings_Close(table);
    }
    for (size_t i = 0; i < 64; ++i) {
        std::vector<uint8_t> damaged = bytes;
        damaged[i] ^= 0xA5;
        OsStrings_Close(OsStrings_Parse(damaged.data(), damaged.size()));
    }
}

TEST(Library, LoadFailuresAreReported)
{
    EXPECT_EQ(OsLibrary_Load("no_such_driver.so"), nullptr);
    EXPECT_STRNE(OsLibrary_LastError(), "");
    EXPECT_EQ(OsLibrary_Load(""), nullptr);
    EXPECT_EQ(OsLibrary_GetProc(nullptr, "Initialize"), nullptr);
    EXPECT_EQ(OsLibrary_Free(nullptr), 1);
    // A backslash path reaches the same file as the slash path.
    std::string path = decoy;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    OsLibrary* library = OsLibrary_Load(path.c_str());
    ASSERT_NE(library, nullptr) << OsLibrary_LastError();
    OsLibrary_Free(library);
}

}  // namespace

// The program's own file is found by its full path, also when the program
// was started by a path relative to a working folder it has left since
// (test programs run in a folder of their own; a program started as "./mr").
TEST(Module, TheProgramsOwnFileIsItsFullPath)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    char path[4096];
    ASSERT_GT(OsModule_GetPath(reinterpret_cast<const void*>(&ReadBytes), path, sizeof path), 0);
    EXPECT_STREQ(path, self);
}
