// The content modules over a test's own services table: the resource layer
// with the test's scratch folder mounted (so that plain names are found
// there), the tokenizer, the PCX reader and the item and texture handlers.
#pragma once

#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/List.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "tests/core/ResFixture.h"
#include "tools/LevelCompiler.h"
#include "tools/MediaWriter.h"

namespace content_test {

class ContentTest : public ResFixture {
protected:
    void SetUp() override
    {
        ResFixture::SetUp();
        // An empty folder is not mounted: it starts with one file.
        writeFile(dir + "content.txt", "test content\n");
        remount();
        ASSERT_EQ(List_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        ASSERT_EQ(Tokenize_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Pcx_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Item_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Texture_SysInitialize(&phs, nullptr), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
            Res_RegisterType(type, Texture_ResourceHandler);
    }
    void TearDown() override
    {
        Res_PurgeAll();
        Texture_SysTerminate();
        Item_SysTerminate();
        Pcx_SysTerminate();
        Tokenize_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        ResFixture::TearDown();
    }

    // A file in the mounted folder; the folder is scanned again so that the
    // resource layer sees it.
    void put(const std::string& name, const std::string& bytes)
    {
        writeFile(dir + name, bytes);
        remount();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        put(name, std::string(bytes.begin(), bytes.end()));
    }
    void remount()
    {
        if (mount)
            res_FileClose(std::string(mount->name).c_str());
        mount = res_FileOpen(dir.c_str());
        ASSERT_NE(mount, nullptr);
    }
    ResFile* mount = nullptr;

    // Writes pixels (rows top first) with the level palette as a PCX file of
    // the mounted folder.
    void writePcx(const std::string& name, const std::vector<uint8_t>& pixels, int32_t w, int32_t h)
    {
        std::vector<uint8_t> copy = pixels;
        Bitmap bitmap{};
        bitmap.bits = copy.data();
        bitmap.width = w;
        bitmap.height = h;
        bitmap.bytesPerPixel = 1;
        const Palette palette = LevelArt_BuildPalette();
        MFILE f = phs.fileOpen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Pcx_WriteImage(f, &bitmap, &palette), 0);
        phs.fileClose(f);
        remount();
    }
    // Runs the level compiler on the test's table (the tokenizer needs the
    // level grammars: the level module registers them).
    bool compile(const std::string& text, std::string* error)
    {
        std::vector<std::string> files;
        bool ok = LevelCompiler_Compile(text, dir, &files, error, &phs);
        remount();
        return ok;
    }
};

}  // namespace content_test
