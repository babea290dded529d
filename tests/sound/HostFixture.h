// The game's host modules for the sound and music tests: memory, lists,
// resources with the file layer, the WAV reader and driver binding, over a
// services table whose printers are captured and whose clock is the
// platform's manual clock; each test runs in a scratch folder of its own.
#pragma once

#include "SoundFixture.h"

#include "core/List.h"
#include "core/Memory.h"
#include "core/Res.h"
#include "core/Services.h"
#include "devices/Drivers.h"
#include "devices/Wav.h"
#include "platform/OsBackend.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"

#include <cstdarg>
#include <map>
#include <unistd.h>

namespace soundtest {

inline std::map<std::string, std::string> prefs;   // "user|section\name"
inline std::string printed;

inline int Capture(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printed += line;
    return n;
}

inline const char* ProgramPath()
{
    return MR_GAME_DIR "/mr";
}

inline int GetPref(const char* user, const char* section, const char* name, char* buffer, int32_t size)
{
    auto it = prefs.find(std::string(user ? user : "<game>") + "|" + section + "\\" + name);
    if (it == prefs.end())
        return 1;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return 0;
}

inline int SetPref(const char* user, const char* section, const char* name, const char* data)
{
    prefs[std::string(user ? user : "<game>") + "|" + section + "\\" + name] = data;
    return 0;
}

inline std::string driverDirectory;   // "" = the game's drivers directory

inline int GetMachinePref(const char* name, char* buffer, int32_t size)
{
    if (driverDirectory.empty() || std::string(name) != "Drivers Directory")
        return 1;
    snprintf(buffer, size_t(size), "%s", driverDirectory.c_str());
    return 0;
}

inline const char* UserName()
{
    return "tester";
}

// A RIFF WAVE file of 16-bit mono samples all at level.
inline std::string WavFile(uint32_t rate, uint32_t frames, int16_t level)
{
    std::string f;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        f += char(v & 0xFF);
        f += char(v >> 8);
    };
    f += "RIFF";
    u32(36 + frames * 2);
    f += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(level));
    return f;
}

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    OsFile* f = OsFile_Open(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    OsFile_Write(f, bytes.data(), int32_t(bytes.size()));
    OsFile_Close(f);
}

inline uint32_t ClockTime()
{
    return OsClock_GetTime();
}

class HostFixture : public ::testing::Test {
protected:
    ModuleServices phs{};
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;
    std::string oldDir;

    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        prefs.clear();
        printed.clear();
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string dir = std::string("sound_") + info->name();
        OsDir_Make(dir.c_str());
        ASSERT_EQ(chdir(dir.c_str()), 0);

        Services_FillDefaults(&phs);
        phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint = Capture;
        phs.getTime = ClockTime;
        ASSERT_EQ(Memory_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Memory_SysStartup(), 0);
        heapData = Memory_Alloc(4 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 4 << 20, 1024);
        Memory_SetGlobalHeap(heap);
        ASSERT_EQ(List_SysInitialize(&phs, nullptr), 0);
        List_SysStartup();
        ASSERT_EQ(Res_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&phs);
        ASSERT_EQ(Wav_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Drivers_SysInitialize(&phs, nullptr), 0);
        DriversHost host{};
        host.getProgramPath = ProgramPath;
        host.getUserPreference = GetPref;
        host.setUserPreference = SetPref;
        host.getUserName = UserName;
        host.getMachinePreference = GetMachinePref;
        driverDirectory.clear();
        Drivers_SetHost(&host);
    }
    void TearDown() override
    {
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        Wav_SysTerminate();
        Res_UnhookFileFunctions(&phs);
        Res_SysShutdown();
        Res_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Memory_SysShutdown();
        Memory_SysTerminate();
        OsClock_SetManual(0);
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        OsBackend_Stop();
    }
};

}  // namespace soundtest
