/*
 * Runs the mkbmb archive tool in-process and checks its work from both ends: the types given to
 * file extensions, the archive as the resource layer reads it back, and the exit codes for bad
 * arguments. run() builds a command line and calls Mkbmb_Main, while scratch() makes a directory
 * named after the running test for the files written there. The reading test starts FileUtil, then
 * Res, then hooks the file functions, and undoes these steps in reverse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FileUtil.h"
#include "core/Res.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "tools/BmbWriter.h"

namespace {

int quiet(const char*, ...)
{
    return 0;
}

std::string scratch()
{
    std::string dir = std::string("mkbmb_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(OsDir_Make(dir.c_str()), 0);
    return dir + "/";
}

void writeFile(const std::string& name, const std::string& bytes)
{
    EXPECT_TRUE(BmbWriter_WriteFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

int run(std::vector<std::string> args)
{
    // A program name fills argv[0], so run({}) passes an argc of 1. The insert comes before the
    // pointers are taken, because it may move the strings they point into.
    args.insert(args.begin(), "mkbmb");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return Mkbmb_Main(int(argv.size()), argv.data());
}

}  // namespace

TEST(Mkbmb, TypesComeFromTheExtension)
{
    struct Case { const char* name; const char* type; };
    const Case cases[] = {
        {"e1.lvt", "LVTF"}, {"E1.OBT", "OBTF"}, {"x.inf", "INFF"}, {"a.cmp", "CMPF"}, {"m.rcp", "RCPB"}, {"s.rcs", "RCPB"}, {"n.RCM", "RCPB"},
        {"t.atx", "ATXF"}, {"s.nwx", "WAXF"}, {"i.itm", "ITEM"}, {"p.phy", "PHYS"}, {"w.WAV", "WAVD"},
        {"o.3do", "3DOF"}, {"intro.msc", "MSCB"}, {"sf3.bmf", "NFNT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BmbWriter_TypeForName(c.name), ResType(*reinterpret_cast<const char(*)[5]>(c.type))) << c.name;
    // The last name has its dot in the directory part, which must not count as an extension.
    for (const char* none : {"pic.pcx", "readme", "a.txt", "dir.lvt/x"})
        EXPECT_EQ(BmbWriter_TypeForName(none), 0u) << none;
}

TEST(Mkbmb, BuildsArchivesTheFileLayerReads)
{
    std::string dir = scratch();
    writeFile(dir + "Level1.lvt", "LEVEL one\r\nSECTOR 1\r\n");
    // The length is given because the zero bytes would end a plain C string after RIFF, leaving 4
    // bytes instead of 12.
    writeFile(dir + "sound.wav", std::string("RIFF\0\0\0\0WAVE", 12));
    writeFile(dir + "empty.txt", "");
    ASSERT_EQ(run({dir + "out.bmb", dir + "Level1.lvt", dir + "sound.wav", dir + "empty.txt"}), 0);

    ModuleServices phs;
    Services_FillDefaults(&phs);
    phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint = quiet;
    FileUtil_SysInitialize(&phs, nullptr);
    Res_SysInitialize(&phs, nullptr);
    Res_SysStartup();
    Res_HookFileFunctions(&phs);
    ResFile* mount = res_FileOpen((dir + "out.bmb").c_str());
    ASSERT_NE(mount, nullptr);
    ASSERT_EQ(mount->count, 3u);
    EXPECT_STREQ(mount->entries[0].name, "LEVEL1.LVT");
    EXPECT_EQ(mount->entries[0].type, ResType("LVTF"));
    EXPECT_EQ(mount->entries[1].type, ResType("WAVD"));
    EXPECT_EQ(mount->entries[2].size, 0);

    // The stored name is LEVEL1.LVT, so the lookup has to ignore case. The line written with CR LF
    // must come back with a bare newline, even in binary mode.
    MFILE f = phs.fileOpen("level1.lvt", "rb");
    char line[64];
    ASSERT_NE(phs.fileGets(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "LEVEL one\n");
    phs.fileClose(f);
    EXPECT_EQ(Res_FSize("SOUND.WAV"), 12);

    Res_UnhookFileFunctions(&phs);
    Res_SysShutdown();
    Res_SysTerminate();
    FileUtil_SysTerminate();
}

TEST(Mkbmb, RefusesBadArguments)
{
    std::string dir = scratch();
    writeFile(dir + "a.lvt", "a");
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({dir + "out.bmb", dir + "missing.lvt"}), 1);
    EXPECT_EQ(run({dir + "out.bmb", dir + "a.lvt", dir + "a.lvt"}), 1);  // one name twice
    EXPECT_EQ(run({dir + "nodir/out.bmb", dir + "a.lvt"}), 1);
    EXPECT_EQ(run({dir + "only.bmb"}), 0);  // an empty archive
    OsFile* f = OsFile_Open((dir + "only.bmb").c_str(), "rb");
    char header[16];
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OsFile_Read(f, header, 17), 16);
    OsFile_Close(f);
    EXPECT_EQ(std::string(header, 4), "BMBN");
}
