// Reading content through the archive-aware file layer against reading the
// same bytes from loose files through the host's buffered streams. Each
// member is read the way content loaders do: many small reads, then lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileUtil.h"
#include "core/Res.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "tools/BmbWriter.h"

namespace {

// Stands in for all five print services, so message output adds nothing to the timed reads.
int quiet(const char*, ...)
{
    return 0;
}

constexpr int MEMBERS = 300;
// Scratch files live outside the source tree.
const std::string DIR = "/tmp/mr_res_bench/";

struct Content {
    ModuleServices phs;
    std::vector<std::string> names;
    std::string archive;
};

Content& content()
{
    // Built on the first call and then reused, because the library may run a benchmark function
    // several times while it settles on an iteration count. A non-empty name list marks the
    // content as ready.
    static Content c;
    if (!c.names.empty())
        return c;
    Services_FillDefaults(&c.phs);
    // The defaults must be filled in before this line, and the file functions are hooked after it,
    // so the table ends up with silent prints and archive-aware file calls.
    c.phs.statusPrint = c.phs.messagePrint = c.phs.warningPrint = c.phs.errorPrint = c.phs.debugPrint = quiet;
    FileUtil_SysInitialize(&c.phs, nullptr);
    Res_SysInitialize(&c.phs, nullptr);
    Res_SysStartup();
    Res_HookFileFunctions(&c.phs);
    OsDir_Make(DIR.c_str());

    std::vector<BmbMember> members;
    uint32_t seed = 7;
    for (int i = 0; i < MEMBERS; ++i) {
        std::string text;
        // Sizes run from 2000 to 31999 bytes. The fixed seed gives the same sizes in every run:
        // seed 7 wraps to 3429651764, which leaves 21764 and a first target of 23764. Whole lines
        // are appended, so a text may pass its target by part of a line.
        size_t target = 2000 + (seed = seed * 1103515245u + 12345u) % 30000;
        while (text.size() < target) {
            char line[64];
            snprintf(line, sizeof line, "  WALL %u %zu 0.25 texture.pcx\n", seed++ % 1000, text.size());
            text += line;
        }
        char name[16];
        snprintf(name, sizeof name, "m%d.lvt", i);
        c.names.push_back(name);
        // The same bytes go to a loose file and to an archive member. Only the loose file's name
        // carries the directory, which is how the two sides are told apart later.
        BmbWriter_WriteFile(DIR + name, std::vector<uint8_t>(text.begin(), text.end()));
        members.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), BmbWriter_TypeForName(name)});
    }
    c.archive = DIR + "bench.bmb";
    BmbWriter_WriteFile(c.archive, BmbWriter_Build(members));
    res_FileOpen(c.archive.c_str());
    return c;
}

// The loaders' pattern: the first half in 16-byte reads, the rest as lines.
template <typename Open, typename Read, typename Gets, typename Size, typename Close>
uint64_t readAll(const std::vector<std::string>& names, Open open, Read read, Gets gets, Size size, Close close)
{
    uint64_t bytes = 0;
    char buffer[256];
    for (const std::string& name : names) {
        auto file = open(name);
        int32_t half = size(name) / 2;
        // Reads stay at 16 bytes, so the last one may pass the half: for a half of 1000 bytes, 63
        // reads take 1008. A result of zero or less ends the loop, so a failed read cannot spin.
        for (int32_t done = 0; done < half;) {
            int32_t n = read(file, buffer, 16);
            if (n <= 0)
                break;
            done += n;
            bytes += uint64_t(n);
        }
        // Each line adds one, whatever its length, so the sum mixes bytes and lines and serves
        // only to keep the work alive. The first line usually starts in the middle, where the
        // block reads stopped.
        while (gets(file, buffer, int32_t(sizeof buffer)))
            bytes += 1;
        close(file);
    }
    return bytes;
}

void BM_ArchiveAgainstLooseFiles(benchmark::State& state)
{
    Content& c = content();
    ModuleServices& phs = c.phs;
    double archiveSeconds = 0, looseSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Opening, the size query and closing are timed on both sides, not only the reads.
        uint64_t a = readAll(
            c.names, [&](const std::string& n) { return phs.fileOpen(n.c_str(), "rb"); }, phs.fileRead,
            phs.fileGets, [&](const std::string& n) { return phs.fileSize(n.c_str()); }, phs.fileClose);
        auto t1 = std::chrono::steady_clock::now();
        uint64_t b = readAll(
            c.names, [&](const std::string& n) { return OsFile_Open((DIR + n).c_str(), "rb"); }, OsFile_Read,
            OsFile_Gets, [&](const std::string& n) { return Services_FileSizeDefault((DIR + n).c_str()); },
            OsFile_Close);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(a + b);
        archiveSeconds += std::chrono::duration<double>(t1 - t0).count();
        looseSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["archive_ms"] = benchmark::Counter(archiveSeconds * 1000 / double(state.iterations()));
    state.counters["loose_ms"] = benchmark::Counter(looseSeconds * 1000 / double(state.iterations()));
    // Above 1: the archive path is faster.
    state.counters["loose_over_archive"] = benchmark::Counter(looseSeconds / archiveSeconds);
}
BENCHMARK(BM_ArchiveAgainstLooseFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
