// Files for the INF and animated-texture tests: a scratch folder of the
// test process, the resource layer over the fixture's services with a
// texture handler that makes a numbered texture for every name, and the
// standard level's sectors by name (ROOMA, ROOMB, STEP, SLOPE).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "content/Atx.h"
#include "content/Inf.h"
#include "content/Level.h"
#include "world/WorldHooks.h"
#include "core/FileUtil.h"
#include "core/Res.h"
#include "tests/TempDir.h"
#include "tests/world/MechFixture.h"

namespace mechtest {

inline std::vector<std::string> textureNames;
inline int MakeTexture(ResRequest* r)
{
    if (r->op != RES_OP_LOAD)
        return r->op == RES_OP_FREE ? 1 : 0;
    if (std::string(r->name).find("MISSING") != std::string::npos)
        return 0;
    textureNames.push_back(r->name);
    r->data = intptr_t(0x1000 + textureNames.size());
    Res_AddResource(r->type, r->name, r->data);
    return 1;
}

class MechFilesFixture : public MechFixture {
protected:
    void SetUp() override
    {
        MechFixture::SetUp();
        textureNames.clear();
        ASSERT_EQ(FileUtil_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Res_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&services);
        if (!RealTextures())
            Res_RegisterType(ResType("TXTM"), MakeTexture);
        ASSERT_EQ(Atx_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Atx_SysStartup(), 0);
        ASSERT_EQ(Inf_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Inf_SysStartup(), 0);
        Inf_WireMechanics();
        // The fixture gave the triggers' and elevators' sector callbacks.
        Wall_AddDeleteCallback(Elevator_OnWallFree);
        Wall_AddDeleteCallback(Atx_OnWallFree);
        Sector_AddDeleteCallback(Atx_OnSectorFree);
        WorldHooks world = *WorldHooks_Get();
        Inf_FillWorldHooks(&world);
        WorldHooks_Set(&world);
        Inf_FillLevelHooks(&Level_hooks);
        dir = testdir::Make("mech");
        ASSERT_FALSE(dir.empty());
        names = Symbol_NewTable();
        const char* sectorNames[] = {"ROOMA", "ROOMB", "STEP", "SLOPE"};
        for (int i = 0; i < 4; ++i)
            Symbol_AddSymbol(names, sectorNames[i])->value = intptr_t(S(i));
    }
    void TearDown() override
    {
        Symbol_FreeTable(names);
        Elevator_SysClose();
        Trigger_SysClose();
        // The instances go with their sectors; then the programs.
        for (int i = 0; i < level->sectorCount; ++i) {
            Atx_OnSectorFree(S(i));
            for (int w = 0; w < S(i)->wallCount; ++w)
                Atx_OnWallFree(&S(i)->walls[w]);
        }
        Res_PurgeAll();
        if (mount)
            res_FileClose(dir.c_str());
        Res_UnhookFileFunctions(&services);
        Atx_SysShutdown();
        Atx_SysTerminate();
        Inf_SysShutdown();
        Inf_SysTerminate();
        Res_SysShutdown();
        Res_SysTerminate();
        testdir::Remove(dir);
        Level_hooks = LevelHooks{};
        MechFixture::TearDown();
        services.memFree(names);
        FileUtil_SysTerminate();
    }
    std::string Put(const std::string& name, const std::string& text)
    {
        std::string path = dir + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        // The folder is scanned again so that the resource layer sees the file.
        if (mount)
            res_FileClose(dir.c_str());
        mount = res_FileOpen(dir.c_str());
        EXPECT_NE(mount, nullptr);
        return name;
    }
    ResFile* mount = nullptr;
    // Loads INF text; the result of the load.
    int LoadInf(const std::string& text)
    {
        std::string name = Put("level.inf", text);
        MFILE f = services.fileOpen(name.c_str(), "rt");
        int r = Inf_LoadWith(f, names);
        if (f)
            services.fileClose(f);
        return r;
    }
    intptr_t LoadAtx(const std::string& name, const std::string& text)
    {
        return Res_Alloc(ResType("ATXF"), Put(name, text).c_str());
    }
    static Elevator* ElevatorOf(void* object)
    {
        LogicNode* head = World_ClassOf(object) == WORLD_TAG_SECTOR ? static_cast<Sector*>(object)->logics
                                                                     : static_cast<Wall*>(object)->logics;
        for (LogicNode* n = head; n; n = n->next)
            if (n->logicType == LOGIC_TYPE_ELEVATOR)
                return static_cast<Elevator*>(n->data);
        return nullptr;
    }
    static Trigger* TriggerOf(void* object)
    {
        LogicNode* head = World_ClassOf(object) == WORLD_TAG_SECTOR ? static_cast<Sector*>(object)->logics
                                                                     : static_cast<Wall*>(object)->logics;
        for (LogicNode* n = head; n; n = n->next)
            if (n->logicType == LOGIC_TYPE_TRIGGER)
                return static_cast<Trigger*>(n->data);
        return nullptr;
    }
    // The content suite's texture handler instead of numbered names.
    virtual bool RealTextures() { return false; }
    std::string dir;
    SymbolTable* names = nullptr;
};

}  // namespace mechtest
