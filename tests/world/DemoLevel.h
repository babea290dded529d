// The demo level loaded as the game loads it, over the mechanics' files
// fixture: the item, texture and level modules with their resource handlers,
// the demo level compiled from the sources into the test's folder, then the
// level file, the object file and, after it, the level's INF resource.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Texture.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "tests/world/MechFiles.h"
#include "tools/LevelCompiler.h"

namespace mechtest {

class DemoLevelFixture : public MechFilesFixture {
protected:
    bool RealTextures() override { return true; }
    // Runs after the level is compiled, before it is loaded: more files and
    // resource handlers of the test.
    virtual void BeforeLoad() {}

    void SetUp() override
    {
        MechFilesFixture::SetUp();
        ASSERT_EQ(Tokenize_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Pcx_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Item_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Texture_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysStartup(), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
            Res_RegisterType(type, Texture_ResourceHandler);
        Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
        Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
        std::string text;
        if (FILE* f = fopen(MR_SOURCE_DIR "/data/levels/demo1.lvd", "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        std::vector<std::string> files;
        std::string error;
        ASSERT_TRUE(LevelCompiler_Compile(text, dir, &files, &error, &services)) << error;
        ASSERT_NO_FATAL_FAILURE(BeforeLoad());
        hDemo = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), "demo1.lvt"));
        ASSERT_NE(hDemo, nullptr) << worldtest::printed;
        Level_SetCurrent(hDemo);
        demo = static_cast<Level*>(services.handleLock(hDemo));
        DB_SetLevel(demo);
        objects = Res_Alloc(ResType("OBTF"), "demo1.obt");
        ASSERT_NE(objects, 0) << worldtest::printed;
        // As the shell does after the objects: the level's INF resource.
        inf = Res_Alloc(ResType("INFF"), "demo1.inf");
        ASSERT_NE(inf, 0) << worldtest::printed;
    }
    void TearDown() override
    {
        if (inf)
            Res_Free(inf);
        if (objects)
            Res_Free(objects);
        if (hDemo) {
            Level_SetCurrent(nullptr);
            services.handleUnlock(hDemo);
            Res_Free(intptr_t(hDemo));
        }
        Res_PurgeAll();
        DB_SetLevel(level);
        Level_SysShutdown();
        Level_SysTerminate();
        Texture_SysTerminate();
        Item_SysTerminate();
        Pcx_SysTerminate();
        Tokenize_SysTerminate();
        MechFilesFixture::TearDown();
    }

    // The demo level's sector of the id, or nullptr.
    Sector* SectorWithId(int32_t id)
    {
        for (int i = 0; i < demo->sectorCount; ++i)
            if (demo->sectors[i].id == id)
                return &demo->sectors[i];
        return nullptr;
    }

    MHANDLE hDemo = nullptr;
    Level* demo = nullptr;
    intptr_t objects = 0;
    intptr_t inf = 0;
};

}  // namespace mechtest
