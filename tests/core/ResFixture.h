// The resource module set up over a test's own services table, with
// archives built by the archive writer.
#pragma once

#include <string>
#include <vector>

#include "core/FileUtil.h"
#include "core/Res.h"
#include "tests/TempDir.h"
#include "tests/core/ContentFixture.h"
#include "tools/BmbWriter.h"

namespace content_test {

inline std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ResFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        phs = services();
        ASSERT_EQ(FileUtil_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Res_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&phs);
        // The scratch archives go into a folder of the test's own.
        dir = testdir::Make("res");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        Res_UnhookFileFunctions(&phs);
        Res_SysShutdown();
        Res_SysTerminate();
        FileUtil_SysTerminate();
        testdir::Remove(dir);
    }

    // Writes an archive of (name, text) members into the scratch folder and
    // returns its path.
    std::string archive(const std::string& file, const std::vector<std::pair<std::string, std::string>>& members)
    {
        std::vector<BmbMember> list;
        for (const auto& [name, text] : members)
            list.push_back({name, bytesOf(text), BmbWriter_TypeForName(name)});
        std::string path = dir + file;
        EXPECT_TRUE(BmbWriter_WriteFile(path, BmbWriter_Build(list)));
        return path;
    }
    std::string raw(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir + file;
        EXPECT_TRUE(BmbWriter_WriteFile(path, bytes));
        return path;
    }

    // Everything a member gives through reads of `chunk` bytes.
    std::string readMember(const char* name, int32_t chunk = 7)
    {
        MFILE f = phs.fileOpen(name, "rb");
        if (!f)
            return "<none>";
        std::string out;
        std::vector<char> buffer(static_cast<size_t>(chunk), 0);
        int32_t n;
        while ((n = phs.fileRead(f, buffer.data(), chunk)) > 0)
            out.append(buffer.data(), size_t(n));
        phs.fileClose(f);
        return out;
    }

    ModuleServices phs;
    std::string dir;
};

}  // namespace content_test
