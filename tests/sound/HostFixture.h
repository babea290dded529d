// The game's host modules for the sound and music tests: memory, lists,
// resources with the file layer, the WAV reader and driver binding, over a
// services table whose printers are captured and whose clock is the
// platform's manual clock; each test runs in a scratch folder of its own.
#pragma once

#include "SoundFixture.h"

#include "tests/core/TestHost.h"

#include <string>

namespace soundtest {

using testhost::Capture;
using testhost::ClockTime;
using testhost::GetPref;
using testhost::printed;
using testhost::prefs;   // "user|section\name"
using testhost::ProgramPath;
using testhost::SetPref;
using testhost::UserName;
using testhost::WavFile;
using testhost::WriteFile;

inline std::string driverDirectory;   // "" = the game's drivers directory

inline int GetMachinePref(const char* name, char* buffer, int32_t size)
{
    if (driverDirectory.empty() || std::string(name) != "Drivers Directory")
        return 1;
    snprintf(buffer, size_t(size), "%s", driverDirectory.c_str());
    return 0;
}

class HostFixture : public ::testing::Test, protected testhost::HostModules {
protected:
    void SetUp() override
    {
        driverDirectory.clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        StartHost(std::string("sound_") + info->name(), 4 << 20, 1024, GetMachinePref);
    }
    void TearDown() override { StopHost(); }
};

}  // namespace soundtest
