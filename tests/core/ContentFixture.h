// Shared helpers of the content tests: a services table whose printers are
// captured, a scratch folder per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"

namespace content_test {

inline std::string& printed()
{
    static std::string text;
    return text;
}

inline int capture(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printed() += line;
    return n;
}

// Movable blocks for tests: a master pointer to a plain block, counted so
// that leaks show.
inline int& liveHandles()
{
    static int count;
    return count;
}
inline MHANDLE testHandleAlloc(uint32_t size)
{
    auto* master = new void*;
    *master = ::operator new(size ? size : 1);
    ++liveHandles();
    return master;
}
inline void testHandleFree(MHANDLE h)
{
    if (!h)
        return;
    ::operator delete(*h);
    delete h;
    --liveHandles();
}
inline void* testHandleLock(MHANDLE h)
{
    return *h;
}
inline void testHandleUnlock(MHANDLE) {}

// Default services with every printer captured into printed() and movable
// blocks from testHandleAlloc.
inline ModuleServices services()
{
    ModuleServices s;
    Services_FillDefaults(&s);
    s.statusPrint = s.messagePrint = s.warningPrint = s.errorPrint = s.debugPrint = capture;
    s.handleAlloc = testHandleAlloc;
    s.handleFree = testHandleFree;
    s.handleLock = testHandleLock;
    s.handleUnlock = testHandleUnlock;
    liveHandles() = 0;
    printed().clear();
    return s;
}

// A folder of the running test (tests run in parallel), ending with "/".
inline std::string scratch(const char* prefix = "content")
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(prefix) + "_" + info->test_suite_name() + "_" + info->name();
    EXPECT_EQ(OsDir_Make(dir.c_str()), 0);
    return dir + "/";
}

inline void writeFile(const std::string& name, const std::string& bytes)
{
    OsFile* f = OsFile_Open(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(OsFile_Write(f, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    OsFile_Close(f);
}

inline std::string readFile(const std::string& name)
{
    OsFile* f = OsFile_Open(name.c_str(), "rb");
    if (!f)
        return "<none>";
    std::string out;
    char buffer[4096];
    int32_t n;
    while ((n = OsFile_Read(f, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    OsFile_Close(f);
    return out;
}

}  // namespace content_test
