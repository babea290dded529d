// The program's mounts and a restart of the resource module: the mounts go
// with the module, so the disc mounted before must be mounted again when it
// is asked for (a saved game's restore asks for its disc; the next start of
// the modules in the same process found nothing mounted).
#include <gtest/gtest.h>

#include <string>

#include "core/Res.h"
#include "shell/Main.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

class ResourcesRestart : public shelltest::ShellGame {
protected:
    std::string Mounts() const
    {
        std::string names;
        for (ResFile* file = Res_FirstFile(); file; file = file->next)
            names += std::string(file->name) + "\n";
        return names;
    }
};

TEST_F(ResourcesRestart, TheDiscIsMountedAgainOnceItsMountsWentWithTheModule)
{
    ASSERT_EQ(Main_OpenResources(0), 1);
    ASSERT_NE(Mounts().find(dir + "\n"), std::string::npos) << Mounts();
    // As a restarted resource module has them: no mounts at all.
    for (int n = 0; Res_FirstFile() && n < 100; ++n)
        res_FileClose(std::string(Res_FirstFile()->name).c_str());
    ASSERT_EQ(Mounts(), "");
    EXPECT_EQ(Main_OpenResources(0), 1);
    EXPECT_NE(Mounts().find(dir + "\n"), std::string::npos) << Mounts();
    Main_CloseResources();
    EXPECT_EQ(Mounts().find(dir + "\n"), std::string::npos) << Mounts();
}

}  // namespace
