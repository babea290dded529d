// Loading the demo level from its text form and from its tokenized form,
// against reading the same bytes through the same file layer. The level is
// compiled from data/levels/demo1.lvd by the level compiler; textures stay
// loaded between iterations, so the figures are the level file's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/FileUtil.h"
#include "core/List.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "platform/OsDir.h"
#include "tools/BmbWriter.h"
#include "tools/LevelCompiler.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace {

int quiet(const char*, ...)
{
    return 0;
}
MHANDLE handleAlloc(uint32_t size)
{
    auto* h = static_cast<void**>(std::malloc(sizeof(void*)));
    *h = std::calloc(1, size ? size : 1);
    return h;
}
void handleFree(MHANDLE h)
{
    std::free(*h);
    std::free(h);
}
void* handleLock(MHANDLE h)
{
    return *h;
}
void handleUnlock(MHANDLE) {}

const std::string DIR = "/tmp/mr_level_bench/";

struct Setup {
    ModuleServices phs;
    bool ready = false;
    bool ok = false;
};

Setup& setup()
{
    static Setup s;
    if (s.ready)
        return s;
    s.ready = true;
    OsDir_Make(DIR.c_str());
    std::vector<uint8_t> description;
    std::vector<std::string> files;
    std::string error;
    if (!BmbWriter_ReadFile(std::string(MR_SOURCE_DIR) + "/data/levels/demo1.lvd", description) ||
        !LevelCompiler_Compile(std::string(description.begin(), description.end()), DIR, &files, &error))
        return s;
    // The same level under two names: one with only its text, one with only
    // its tokenized form.
    std::vector<uint8_t> text, tokens;
    BmbWriter_ReadFile(DIR + "demo1.lvt", text);
    BmbWriter_ReadFile(DIR + "demo1.lvb", tokens);
    BmbWriter_WriteFile(DIR + "textlvl.lvt", text);
    BmbWriter_WriteFile(DIR + "toklvl.lvb", tokens);

    ModuleServices& phs = s.phs;
    Services_FillDefaults(&phs);
    phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint = quiet;
    phs.handleAlloc = handleAlloc;
    phs.handleFree = handleFree;
    phs.handleLock = handleLock;
    phs.handleUnlock = handleUnlock;
    FileUtil_SysInitialize(&phs, nullptr);
    Res_SysInitialize(&phs, nullptr);
    Res_SysStartup();
    List_SysInitialize(&phs, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(&phs, nullptr);
    Symbol_SysStartup();
    // The compiler started the tokenizer and the PCX module on its own
    // table: both move to this one.
    Tokenize_SysInitialize(&phs, nullptr);
    Pcx_SysInitialize(&phs, nullptr);
    Item_SysInitialize(&phs, nullptr);
    Texture_SysInitialize(&phs, nullptr);
    Level_SysInitialize(&phs, nullptr);
    Level_SysStartup();
    WorldHooks_Set(nullptr);
    Res_RegisterType(ResType("ITEM"), Item_LoadItem);
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
    Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
    Res_HookFileFunctions(&phs);
    res_FileOpen(DIR.c_str());
    s.ok = true;
    return s;
}

double loadSeconds(const char* name)
{
    auto t0 = std::chrono::steady_clock::now();
    intptr_t level = Res_Alloc(ResType("LVTF"), name);
    auto t1 = std::chrono::steady_clock::now();
    if (!level)
        return -1;
    Res_Free(level);
    Res_FlushByName(ResType("LVTF"), name, 1);
    return std::chrono::duration<double>(t1 - t0).count();
}

double readSeconds(ModuleServices& phs, const char* name)
{
    auto t0 = std::chrono::steady_clock::now();
    MFILE f = phs.fileOpen(name, "rb");
    char buffer[4096];
    int64_t total = 0;
    for (int32_t n; (n = phs.fileRead(f, buffer, sizeof buffer)) > 0;)
        total += n;
    phs.fileClose(f);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LevelLoadTextTokenizedAndBytes(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("the demo level could not be compiled");
        return;
    }
    loadSeconds("textlvl.lvt");   // textures and item lookups warm
    double text = 0, tokens = 0, bytesText = 0, bytesTokens = 0;
    for (auto _ : state) {
        double a = loadSeconds("textlvl.lvt"), b = loadSeconds("toklvl.lvt");
        if (a < 0 || b < 0) {
            state.SkipWithError("the demo level did not load");
            return;
        }
        text += a;
        tokens += b;
        bytesText += readSeconds(s.phs, "textlvl.lvt");
        bytesTokens += readSeconds(s.phs, "toklvl.lvb");
    }
    const double n = double(state.iterations());
    state.counters["text_ms"] = benchmark::Counter(text * 1000 / n);
    state.counters["tokens_ms"] = benchmark::Counter(tokens * 1000 / n);
    // Above 1: the tokenized form loads faster than the text.
    state.counters["text_over_tokens"] = benchmark::Counter(text / tokens);
    // How many times longer a load takes than reading its file's bytes.
    state.counters["text_over_bytes"] = benchmark::Counter(text / bytesText);
    state.counters["tokens_over_bytes"] = benchmark::Counter(tokens / bytesTokens);
}
BENCHMARK(BM_LevelLoadTextTokenizedAndBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
