// What the fixtures of a running game share: a services table whose printers
// are captured and whose clock is the platform's manual clock, preferences in
// memory, the driver host, a scratch folder of the test's own as the working
// folder, a save stream in memory, small file writers, and the host modules
// (headless back end, memory with a heap of the test's own, lists, resources
// over the file layer, the WAV reader and driver binding) started and ended
// in order.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Memory.h"
#include "core/Res.h"
#include "core/Services.h"
#include "devices/Drivers.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"

namespace testhost {

// Everything the services' printers printed.
inline std::string printed;
inline int Capture(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printed += line;
    return n;
}
inline uint32_t ClockTime()
{
    return OsClock_GetTime();
}

// Preferences in memory, "user|section\name" (user "<game>" for none).
inline std::map<std::string, std::string> prefs;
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
inline const char* ProgramPath()
{
    return MR_GAME_DIR "/mr";
}
inline const char* UserName()
{
    return "tester";
}

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    OsFile* f = OsFile_Open(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    OsFile_Write(f, bytes.data(), int32_t(bytes.size()));
    OsFile_Close(f);
}

// The text of an item file: NAME, FUNC, ANIM and the DATA lines given
// ("INT k v", "FLOAT k v", "STR k w").
inline std::string ItemFileText(const std::string& name, const std::string& func, const std::string& anim,
                                const std::vector<std::string>& data)
{
    std::string text = "ITEM 1.0\nNAME " + name + "\nFUNC " + func + "\nANIM " + anim + "\n";
    text += "DATA " + std::to_string(data.size()) + "\n";
    for (const std::string& line : data)
        text += line + "\n";
    return text;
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

// The save stream: saving appends, restoring reads from `readAt`; a read past
// the end fills zeros and fails from then on.
inline std::vector<uint8_t> stream;
inline size_t readAt;
inline bool restoring;
inline bool streamFailed;
inline int Transfer(void* buffer, uint32_t count)
{
    if (streamFailed)
        return 1;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (!restoring) {
        stream.insert(stream.end(), bytes, bytes + count);
        return 0;
    }
    if (count > stream.size() - readAt) {
        std::memset(bytes, 0, count);
        streamFailed = true;
        return 1;
    }
    std::memcpy(bytes, stream.data() + readAt, count);
    readAt += count;
    return 0;
}
inline void BeginSave()
{
    stream.clear();
    restoring = false;
    streamFailed = false;
}
inline void BeginRestore()
{
    readAt = 0;
    restoring = true;
    streamFailed = false;
}

// The names of the sounds whose instances are in use now, by instance.
inline std::vector<std::string> PlayingSounds()
{
    std::vector<std::string> names;
    for (int32_t id = 1; id < SOUND_INSTANCE_COUNT; ++id) {
        char name[SOUND_NAME_SIZE] = "";
        if (DigiSound* sound = Sound_GetInstDigi(id); sound && Sound_GetDigiName(sound, name, sizeof name))
            names.push_back(name);
    }
    return names;
}

// The global handle heap of a test (heapBytes in blocks of `blocks`) and
// the list module over the services.
struct GlobalHeap {
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    void StartHeap(ModuleServices* services, int heapBytes, int blocks)
    {
        heapData = Memory_Alloc(heapBytes);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, heapBytes, blocks);
        Memory_SetGlobalHeap(heap);
        ASSERT_EQ(List_SysInitialize(services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
    }
    void StopHeap()
    {
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
    }
};

// The host modules of a fixture, over the services `phs`.
struct HostModules : GlobalHeap {
    ModuleServices phs{};
    std::string oldDir;

    // Headless back end, manual clock at 10000 ms, the test's own folder
    // `folder` (made below the current one) as the working folder, services
    // with captured printers and the clock, memory with a heap of heapBytes in
    // blocks of `blocks`, lists, resources over the file layer, the WAV
    // reader, and the driver binding with the preferences in memory
    // (machinePref: the machine's preferences, or none).
    void StartHost(const std::string& folder, int heapBytes, int blocks,
                   int (*machinePref)(const char*, char*, int32_t) = nullptr)
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        prefs.clear();
        printed.clear();
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        OsDir_Make(folder.c_str());
        ASSERT_EQ(chdir(folder.c_str()), 0);

        Services_FillDefaults(&phs);
        phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint = Capture;
        phs.getTime = ClockTime;
        ASSERT_EQ(Memory_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Memory_SysStartup(), 0);
        ASSERT_NO_FATAL_FAILURE(StartHeap(&phs, heapBytes, blocks));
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
        host.getMachinePreference = machinePref;
        Drivers_SetHost(&host);
    }

    // Everything StartHost started, in reverse, back in the first folder.
    void StopHost()
    {
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        Wav_SysTerminate();
        Res_UnhookFileFunctions(&phs);
        Res_SysShutdown();
        Res_SysTerminate();
        StopHeap();
        Memory_SysShutdown();
        Memory_SysTerminate();
        OsClock_SetManual(0);
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        OsBackend_Stop();
    }
};

}  // namespace testhost
