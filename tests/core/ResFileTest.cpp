/*
 * Tests the file side of the resource module: archives and directories are mounted, and their
 * members are then opened through the same table of file functions that serves real files. The
 * fixture writes each archive into a scratch folder and hooks the table. The tests follow a name
 * through the mounts to a member and compare its bytes, positions and end-of-file state with known
 * data. Others damage an archive image field by field, use up the file slots, or unmount an
 * archive under an open member. Messages are read back from the fixture's captured output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/core/ResFixture.h"

using namespace content_test;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ResFileTest : public ResFixture {};

// Builds the 16-byte archive header by hand, for images whose counts the tests choose freely: four
// magic bytes, then three 32-bit values with the low byte first. Version 0x10000 is stored as 00
// 00 01 00.
std::vector<uint8_t> header(uint32_t version, uint32_t count, uint32_t nameBytes)
{
    std::vector<uint8_t> out = {'B', 'M', 'B', 'N'};
    for (uint32_t v : {version, count, nameBytes})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Overwrites four bytes in place, low byte first, without growing the vector, so `at` + 4 must not
// exceed its size.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(ResHash, Vectors)
{
    struct Case { const char* name; uint32_t hash; };
    // The first two rows show that case is folded before hashing. The values fit a start with the
    // length in each byte, then a rotate left by one and an exclusive or for each letter. For "a"
    // that is 0x01010101, then 0x02020202, then 0x02020243.
    const Case cases[] = {
        {"abc", 0x181819DB},
        {"ABC", 0x181819DB},
        {"", 0},
        {"a", 0x02020243},             // 0x01010101 rotated, then 'A'
        {"e1.lvt", Res_HashName("E1.LVT")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Res_HashName(c.name), c.hash) << c.name;
    // The same letters in another order must hash differently.
    EXPECT_NE(Res_HashName("AB"), Res_HashName("BA"));
}

TEST_F(ResFileTest, LaterMountWinsAndMoveFileToFrontChangesTheOrder)
{
    std::string a = archive("a.bmb", {{"same.txt", "from a"}, {"only_a.txt", "a alone"}});
    std::string b = archive("b.bmb", {{"SAME.TXT", "from b"}});
    // Mount order matters here: b comes second, so its copy of the shared name hides the one in a,
    // while a name found only in a is still reached.
    ASSERT_NE(res_FileOpen(a.c_str()), nullptr);
    ASSERT_NE(res_FileOpen(b.c_str()), nullptr);

    EXPECT_EQ(readMember("same.txt"), "from b");
    EXPECT_EQ(readMember("only_a.txt"), "a alone");
    EXPECT_EQ(Res_FSize("Same.Txt"), 6);
    // The result is 1 when the named archive is mounted and 0 when it is not.
    EXPECT_EQ(Res_MoveFileToFront(a.c_str()), 1);
    EXPECT_EQ(readMember("same.txt"), "from a");
    EXPECT_EQ(Res_MoveFileToFront("nothing.bmb"), 0);

    // A name with a separator and any open for writing reach the real files.
    writeFile(dir + "same.txt", "real");
    EXPECT_EQ(readMember((dir + "same.txt").c_str()), "real");
    // Swaps the folder's closing slash for a backslash, so the name still counts as one with a
    // separator and must reach the same disk file.
    std::string backslashed = dir.substr(0, dir.size() - 1) + "\\same.txt";
    EXPECT_EQ(readMember(backslashed.c_str()), "real");
    // Opening for writing bypasses the member of the same name and creates a file in the current
    // directory.
    MFILE w = phs.fileOpen("same.txt", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(phs.fileWrite(w, "x", 1), 1);
    phs.fileClose(w);
    EXPECT_EQ(readFile("same.txt"), "x");
    // This file lies outside the scratch folder that TearDown removes, so the test deletes it
    // itself. The mounted member must still be readable afterwards.
    OsFile_Remove("same.txt");
    EXPECT_EQ(readMember("same.txt"), "from a");
}

TEST_F(ResFileTest, ShortMemberReadKeepsEndOfFileUntilTheNextRead)
{
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"ten.dat", "0123456789"}, {"next.dat", "NEXT"}}).c_str()), nullptr);
    MFILE f = phs.fileOpen("ten.dat", "rb");
    ASSERT_NE(f, nullptr);
    char buffer[100];
    // Asking for 100 bytes of a 10-byte member returns 10 with the end-of-file flag still clear.
    // The flag is set by the next read, which returns 0.
    EXPECT_EQ(phs.fileRead(f, buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(phs.fileEof(f), 0);
    EXPECT_EQ(phs.fileRead(f, buffer, 100), 0);
    EXPECT_EQ(phs.fileEof(f), 1);
    // Direct reads of a buffer's size or more stop at the member's end too.
    ASSERT_EQ(phs.fileSeek(f, 2, 0), 0);
    EXPECT_EQ(phs.fileEof(f), 0);
    std::vector<char> big(8000);
    EXPECT_EQ(phs.fileRead(f, big.data(), 8000), 8);
    EXPECT_EQ(phs.fileTell(f), 10);
    phs.fileClose(f);
}

TEST_F(ResFileTest, ReadsAndSeeksMatchTheMemberBytes)
{
    std::string data;
    // A fixed seed makes the data and the steps the same on each run, so a failing step number can
    // be reproduced.
    uint32_t seed = 12345;
    // The comma expression advances the state, then returns it without its low 8 bits, which
    // repeat with short periods in this kind of generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < 20000; ++i)
        data += char(next());
    // The neighbours on both sides hold different bytes, so a read that strays outside the member
    // shows up in the comparison.
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"pre.dat", "PREFIX"}, {"big.dat", data}, {"post.dat", "POSTFIX"}}).c_str()),
              nullptr);
    MFILE f = phs.fileOpen("big.dat", "rb");
    ASSERT_NE(f, nullptr);
    int64_t pos = 0;
    std::vector<char> buffer(9000);
    for (int step = 0; step < 3000; ++step) {
        uint32_t r = next();
        if (r % 5 == 0) {
            int whence = int(r / 5 % 3);
            // Offsets run from -2000 to 21999 around a 20000-byte member, so some targets fall
            // before the start and some past the end.
            int32_t offset = int32_t(next() % 24000) - 2000;
            int64_t target = whence == 0 ? offset : whence == 1 ? pos + offset : int64_t(data.size()) + offset;
            int result = phs.fileSeek(f, offset, whence);
            // A target before the start is refused and leaves the position alone. A target past
            // the end is accepted, and later reads there return 0.
            if (target < 0) {
                EXPECT_EQ(result, -1);
            } else {
                EXPECT_EQ(result, 0);
                pos = target;
            }
            EXPECT_EQ(phs.fileTell(f), pos);
            continue;
        }
        // Mixes short reads with some of up to 8999 bytes, so requests both below and above a
        // buffer's size are tried.
        int32_t count = (r % 7 == 0) ? int32_t(next() % 9000) : int32_t(next() % 300);
        int32_t got = phs.fileRead(f, buffer.data(), count);
        // At position 19900 a request for 300 must give 100. Past the end the difference is
        // negative and is raised to 0.
        int64_t expected = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(data.size()) - pos));
        // A wrong count stops the test, because the later steps build on `pos`.
        ASSERT_EQ(got, expected) << "step " << step << " pos " << pos << " count " << count;
        ASSERT_EQ(memcmp(buffer.data(), data.data() + pos, size_t(got)), 0) << "step " << step;
        pos += got;
        ASSERT_EQ(phs.fileTell(f), pos);
    }
    phs.fileClose(f);
}

TEST_F(ResFileTest, MemberLinesEndInOneNewline)
{
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"l.txt", "one\r\ntwo\n\r\nthree\rfour\r\nlonger line\nend"}}).c_str()),
              nullptr);
    MFILE f = phs.fileOpen("l.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Room for seven characters and a terminator, so "longer line" comes back in two pieces:
    // "longer " and then "line" with its newline.
    char line[8];
    std::vector<std::string> lines;
    while (phs.fileGets(f, line, sizeof line))
        lines.push_back(line);
    // CR LF, a lone LF and a lone CR each become one newline. The last line has no line end in the
    // member and gets none here.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "\n", "three\n", "four\n", "longer ", "line\n",
                                               "end"}));
    EXPECT_EQ(phs.fileEof(f), 1);
    phs.fileClose(f);
}

TEST_F(ResFileTest, ThirtyThirdOpenFails)
{
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"m.dat", "m"}}).c_str()), nullptr);
    // The archive itself holds one slot.
    std::vector<MFILE> open;
    // The mounted archive and these 31 members fill the 32 slots, so the next open must fail until
    // one is closed.
    for (int i = 0; i < 31; ++i) {
        MFILE f = phs.fileOpen("m.dat", "rb");
        ASSERT_NE(f, nullptr) << i;
        open.push_back(f);
    }
    EXPECT_EQ(phs.fileOpen("m.dat", "rb"), nullptr);
    phs.fileClose(open.back());
    open.pop_back();
    MFILE again = phs.fileOpen("m.dat", "rb");
    EXPECT_NE(again, nullptr);
    open.push_back(again);
    for (MFILE f : open)
        phs.fileClose(f);

    // A free slot answers quietly; handles outside 1..32 are fatal.
    char c;
    // A handle is a slot number from 1 to 32 cast to a pointer. `open[0]` was closed above, so it
    // now names a free slot.
    EXPECT_EQ(Res_FRead(open[0], &c, 1), 0);
    EXPECT_EQ(Res_FEof(open[0]), 1);
    EXPECT_EQ(Res_FTell(open[0]), -1);
    EXPECT_EQ(Res_FClose(open[0]), 1);
    EXPECT_DEATH(Res_FRead(reinterpret_cast<MFILE>(uintptr_t(33)), &c, 1), "Attempted to read from an invalid file");
    EXPECT_DEATH(Res_FClose(nullptr), "Attempted to close an invalid file");
    EXPECT_DEATH(Res_FWrite(reinterpret_cast<MFILE>(uintptr_t(40)), &c, 1), "Attempted to write to an invalid file");
    EXPECT_DEATH(Res_FTell(reinterpret_cast<MFILE>(uintptr_t(0))), "Attempted to access an invalid file");
}

TEST_F(ResFileTest, UnmountedArchiveReadsNothing)
{
    std::string a = archive("a.bmb", {{"m.dat", "member"}});
    ASSERT_NE(res_FileOpen(a.c_str()), nullptr);
    MFILE f = phs.fileOpen("m.dat", "rb");
    ASSERT_NE(f, nullptr);
    // Unmounts the archive while its member is still open; `f` stays a handle but loses its
    // source.
    EXPECT_EQ(res_FileClose(a.c_str()), 1);
    // The archive's slot is taken by another file now.
    writeFile(dir + "other.txt", "other file");
    MFILE other = phs.fileOpen((dir + "other.txt").c_str(), "rb");
    char buffer[16];
    // Without a check that the archive is still there, this read could return bytes of the other
    // file, which now uses the slot.
    EXPECT_EQ(phs.fileRead(f, buffer, sizeof buffer), 0);
    EXPECT_EQ(phs.fileGets(f, buffer, sizeof buffer), nullptr);
    phs.fileClose(f);
    phs.fileClose(other);
    // A second close also returns 1, so the printed message is the sign that nothing was mounted.
    EXPECT_EQ(res_FileClose(a.c_str()), 1);
    EXPECT_NE(printed().find("res_FileClose: Attempt to close unopen file <"), std::string::npos);
}

TEST_F(ResFileTest, VersionLimit)
{
    struct Case { uint32_t version; bool mounts; };
    // 0x10000 is the highest version that mounts; lower ones such as 1 are accepted too.
    for (Case c : {Case{0x10000, true}, Case{0x10001, false}, Case{1, true}}) {
        std::vector<uint8_t> image = BmbWriter_Build({{"x.dat", bytesOf("x"), 0}}, c.version);
        std::string path = raw("v.bmb", image);
        ResFile* mount = res_FileOpen(path.c_str());
        EXPECT_EQ(mount != nullptr, c.mounts) << std::hex << c.version;
        // The name is reused by the next round, so the mount must be gone before the file is
        // written again.
        if (mount)
            res_FileClose(path.c_str());
    }
}

TEST_F(ResFileTest, MalformedArchivesAreRefusedWithAMessage)
{
    // Each record is 16 bytes, with the name offset at +0, the data offset at +4 and the size at
    // +8. The edits below use these positions.
    const std::vector<uint8_t> good = BmbWriter_Build({{"one.dat", bytesOf("11111"), 0}, {"two.dat", bytesOf("22"), 0}});
    // Layout: header 16, records 32 (at 16 and 32), names 16 at 48, data at 64.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    cases.push_back({"truncated directory", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"truncated names", std::vector<uint8_t>(good.begin(), good.begin() + 56)});
    // Each case starts from a fresh copy of the good image with one value replaced, so a refusal
    // can be traced to that field.
    auto edit = [&](const char* what, size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        putU32(bytes, at, value);
        cases.push_back({what, bytes});
    };
    edit("bad magic", 0, 0x4E424D43);
    // 0x10000001 records of 16 bytes need 0x100000010 bytes, which wraps to 16 in 32-bit
    // arithmetic and would look like a small directory.
    edit("count overflows sixteen times", 8, 0x10000001);
    edit("count of all ones", 8, 0xFFFFFFFF);
    edit("name block past the end", 12, 0x7FFFFFF0);
    // The name block is 16 bytes long, so its valid offsets end at 15 and 16 is the first one
    // outside.
    edit("name offset outside the block", 16, 16);
    edit("name offset far outside", 32, 0xFFFFFFFF);
    edit("member past the end", 16 + 8, 100);
    edit("member offset past the end", 32 + 4, 0xFFFFFFF0);
    edit("offset plus size wraps", 32 + 4, 0x80000000);
    {
        std::vector<uint8_t> bytes = good;
        // Without a zero in the block's last byte, a name could run on into the member data.
        bytes[48 + 15] = 'x';  // last byte of the name block
        cases.push_back({"unterminated name block", bytes});
    }
    {
        // One zero-filled record follows a header that declares no name bytes, so even name offset
        // 0 lies outside the block.
        std::vector<uint8_t> bytes = header(0x10000, 1, 0);
        bytes.resize(bytes.size() + 16);
        cases.push_back({"members without names", bytes});
    }
    for (const Case& c : cases) {
        // Clearing the output makes each case print its own message instead of passing on an
        // earlier one.
        printed().clear();
        std::string path = raw("bad.bmb", c.bytes);
        EXPECT_EQ(res_FileOpen(path.c_str()), nullptr) << c.what;
        EXPECT_EQ(Res_FirstFile(), nullptr) << c.what;
        EXPECT_NE(printed().find("res_FileOpen: Bad Res file <"), std::string::npos) << c.what << ": " << printed();
    }
    // No slot stayed taken by the refused archives.
    std::vector<MFILE> open;
    writeFile(dir + "f.txt", "f");
    // With nothing mounted, the 32 slots must be free. One slot kept by a refused archive would
    // make the last open fail.
    for (int i = 0; i < 32; ++i) {
        MFILE f = phs.fileOpen((dir + "f.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        open.push_back(f);
    }
    for (MFILE f : open)
        phs.fileClose(f);

    EXPECT_EQ(res_FileOpen((dir + "missing.bmb").c_str()), nullptr);
    EXPECT_NE(printed().find("res_FileOpen: Unable to open Res file <"), std::string::npos);
    // An empty archive mounts.
    EXPECT_NE(res_FileOpen(raw("empty.bmb", header(0x10000, 0, 0)).c_str()), nullptr);
}

TEST_F(ResFileTest, OverlongPathsAndModesAreRefused)
{
    // The name is 259 + 4 = 263 characters long and must be refused without leaving a mount
    // behind.
    std::string longPath(259, 'p');
    longPath += ".bmb";
    EXPECT_EQ(res_FileOpen(longPath.c_str()), nullptr);
    EXPECT_EQ(Res_FirstFile(), nullptr);
    writeFile(dir + "f.txt", "f");
    // This mode has eight characters and is refused; the seven-character one below is accepted.
    EXPECT_EQ(phs.fileOpen((dir + "f.txt").c_str(), "rbtttttt"), nullptr);
    MFILE f = phs.fileOpen((dir + "f.txt").c_str(), "rbttttt");
    EXPECT_NE(f, nullptr);
    phs.fileClose(f);
}

TEST_F(ResFileTest, MountedDirectoriesServeTheirFilesByUpperCaseNames)
{
    std::string sub = dir + "Mixed/";
    ASSERT_EQ(OsDir_Make(sub.c_str()), 0);
    writeFile(sub + "Lower.txt", "line one\r\nline two\r\n");
    ASSERT_EQ(OsDir_Make((sub + "child").c_str()), 0);
    ResFile* mount = res_FileOpen(sub.c_str());
    ASSERT_NE(mount, nullptr);
    // The child folder is not counted, so the one file is the single entry.
    EXPECT_EQ(mount->count, 1u);
    EXPECT_STREQ(mount->entries[0].name, "LOWER.TXT");

    char path[300];
    ASSERT_EQ(Res_FindFile("lower.txt", path, sizeof path), 1);
    // The result joins the mount's path and the upper-case entry name, not the spelling on disk.
    EXPECT_EQ(std::string(path), sub + "LOWER.TXT");
    // Six bytes hold five characters of the path. The result is still 1, so it does not reveal the
    // cut.
    char small[6];
    ASSERT_EQ(Res_FindFile("lower.txt", small, sizeof small), 1);
    EXPECT_STREQ(small, sub.substr(0, 5).c_str());
    EXPECT_EQ(Res_FindFile("absent.txt", path, sizeof path), 0);
    // Each line is 8 characters plus CR LF, and the size counts those bytes as stored: 2 × 10 =
    // 20.
    EXPECT_EQ(Res_FSize("LOWER.TXT"), 20);

    // Opened through the upper-cased entry; a text mode drops the CRs.
    MFILE f = phs.fileOpen("lower.TXT", "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(phs.fileGets(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "line one\n");
    phs.fileClose(f);

    // Archives are not searched by Res_FindFile.
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"inarc.txt", "x"}}).c_str()), nullptr);
    EXPECT_EQ(Res_FindFile("inarc.txt", path, sizeof path), 0);

    // A directory with no files does not mount.
    ASSERT_EQ(OsDir_Make((dir + "empty").c_str()), 0);
    EXPECT_EQ(res_FileOpen((dir + "empty/").c_str()), nullptr);
}

TEST_F(ResFileTest, ArchiveInsideAnArchiveMountsByItsPlainName)
{
    std::vector<uint8_t> inner = BmbWriter_Build({{"deep.txt", bytesOf("deep data"), 0}});
    // The padding member comes first, so the inner archive starts further into the outer one and
    // its own offsets must be added to that start.
    std::vector<uint8_t> outer =
        BmbWriter_Build({{"pad.dat", bytesOf("padding"), 0}, {"inner.bmb", inner, 0}});
    ASSERT_NE(res_FileOpen(raw("outer.bmb", outer).c_str()), nullptr);
    ASSERT_NE(res_FileOpen("inner.bmb"), nullptr);
    EXPECT_EQ(readMember("deep.txt", 3), "deep data");
    res_FileClose("inner.bmb");
    // Closing the inner archive removes its members while the outer one stays mounted.
    EXPECT_EQ(readMember("deep.txt"), "<none>");
}

TEST_F(ResFileTest, EnumerationReportsEachNameOnce)
{
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"one.xsg", "1"}, {"two.xsg", "2"}, {"a.txt", "t"}, {"noext", ""}}).c_str()),
              nullptr);
    ASSERT_NE(res_FileOpen(archive("b.bmb", {{"ONE.XSG", "1"}, {"three.Xsg", "3"}}).c_str()), nullptr);
    // Collects the names, then checks that a finished search keeps returning 0 and that a rewind
    // yields the same number of names again.
    auto list = [](int mode, const char* pattern) {
        std::vector<std::string> names;
        ResDirSearch* s = Res_OpenDir(mode, pattern);
        DirEntry e;
        while (Res_ReadDir(s, &e))
            names.push_back(e.name);
        EXPECT_EQ(Res_ReadDir(s, &e), 0);
        Res_RewindDir(s);
        size_t again = 0;
        while (Res_ReadDir(s, &e))
            ++again;
        EXPECT_EQ(again, names.size());
        Res_CloseDir(s);
        return names;
    };
    EXPECT_EQ(list(3, "xsg"), (std::vector<std::string>{"ONE.XSG", "THREE.XSG", "TWO.XSG"}));
    // An empty pattern selects names without an extension, whereas a null pattern with mode 0
    // lists everything.
    EXPECT_EQ(list(3, ""), (std::vector<std::string>{"NOEXT"}));
    EXPECT_TRUE(list(2, "xsg").empty());
    // The two archives hold 4 + 2 entries, and ONE.XSG is in both, so five names remain.
    EXPECT_EQ(list(0, nullptr).size(), 5u);
    DirEntry e;
    EXPECT_EQ(Res_FindFirst(3, "TXT", &e), 1);
    EXPECT_STREQ(e.name, "A.TXT");
}

TEST_F(ResFileTest, HookSwitchesTheTenFileEntriesAndBack)
{
    EXPECT_EQ(phs.fileOpen, Res_FOpen);
    EXPECT_EQ(phs.filePrintf, Res_FPrintf);
    writeFile(dir + "p.txt", "");
    MFILE f = phs.fileOpen((dir + "p.txt").c_str(), "w");
    EXPECT_EQ(phs.filePrintf(f, "%s %d\n", "value", 42), 9);
    phs.fileClose(f);
    EXPECT_EQ(readFile(dir + "p.txt"), "value 42\n");
    // After unhooking, the table's own functions are back and must still find the real file, whose
    // text is 9 bytes long.
    Res_UnhookFileFunctions(&phs);
    EXPECT_NE(phs.fileOpen, Res_FOpen);
    EXPECT_EQ(phs.fileSize((dir + "p.txt").c_str()), 9);
    Res_HookFileFunctions(&phs);
    Res_HookFileFunctions(&phs);  // twice keeps the real entries
    // Reaching a disk file needs the saved real entries. Had the second hook saved the hooked ones
    // over them, this read would have no way to the disk.
    EXPECT_EQ(readMember((dir + "p.txt").c_str()), "value 42\n");
}
