// Loads the input as a mission recipe through the resource layer (the path
// `mr` takes for a recipe file), walks what it kept, and carries the recipe's
// place through a saved game's recipe section and back.
// Traps: a story longer than its bound, a path list longer than its bound, a
// story name or path not ended inside its block, a restored place that is not
// one of the story's entries.
#include <cstring>
#include <vector>

#include "fuzz/ContentFuzz.h"
#include "shell/Rcp.h"

using namespace contentfuzz;

namespace {

std::vector<uint8_t> g_saved;
size_t g_read;

int Write(void* buffer, uint32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    g_saved.insert(g_saved.end(), b, b + count);
    return 0;
}

int Read(void* buffer, uint32_t count)
{
    if (g_read + count > g_saved.size())
        return 1;
    std::memcpy(buffer, g_saved.data() + g_read, count);
    g_read += count;
    return 0;
}

// The number of story entries, checking each name ends inside its block.
uint32_t StoryLength(MHANDLE first, MHANDLE current, bool* currentFound)
{
    uint32_t count = 0;
    for (MHANDLE at = first; at;) {
        if (++count > uint32_t(RCP_MAX_STORY_ENTRIES))
            __builtin_trap();
        if (at == current)
            *currentFound = true;
        auto* e = static_cast<RcpStoryEntry*>(services.handleLock(at));
        if (strnlen(e->name, RCP_LINE_SIZE) >= size_t(RCP_LINE_SIZE))
            __builtin_trap();
        MHANDLE next = e->next;
        services.handleUnlock(at);
        at = next;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"fz.rcp"};
    static bool ready = (setup(names, 1), Rcp_SysInitialize(&services, nullptr),
                         Res_RegisterType(RCP_RESOURCE_TYPE, Rcp_ResourceHandler), true);
    (void)ready;
    writeFile("fz.rcp", data, size);
    const intptr_t recipe = Res_Alloc(RCP_RESOURCE_TYPE, "fz.rcp");
    if (recipe) {
        auto handle = reinterpret_cast<MHANDLE>(recipe);
        auto* record = static_cast<RcpRecord*>(services.handleLock(handle));
        if (strnlen(record->name, RCP_NAME_SIZE) >= size_t(RCP_NAME_SIZE))
            __builtin_trap();
        bool unused = false;
        const uint32_t entries = StoryLength(record->story, nullptr, &unused);
        int32_t paths = 0;
        for (const RcpPath* p = record->paths; p; p = p->next) {
            if (++paths > RCP_MAX_PATHS || strnlen(p->path, RCP_PATH_SIZE) >= size_t(RCP_PATH_SIZE))
                __builtin_trap();
        }
        services.handleUnlock(handle);

        // The recipe's section of a saved game, with the place taken from
        // the input: any place restores to an entry of the story or none.
        g_saved.clear();
        Rcp_SaveFile(Write, handle);
        uint32_t place = 0;
        std::memcpy(&place, data, size < 4 ? size : 4);
        if (g_saved.size() >= 4)
            std::memcpy(g_saved.data() + g_saved.size() - 4, &place, 4);
        g_read = 0;
        intptr_t back = 0;
        Rcp_RestoreFile(Read, &back);
        if (back) {
            auto h = reinterpret_cast<MHANDLE>(back);
            auto* restored = static_cast<RcpRecord*>(services.handleLock(h));
            bool found = restored->current == 0;
            if (StoryLength(restored->story, restored->current, &found) != entries || !found)
                __builtin_trap();
            services.handleUnlock(h);
            Res_Free(back);
        }
        Res_Free(recipe);
    }
    Res_FlushByName(RCP_RESOURCE_TYPE, "fz.rcp", 1);
    return 0;
}
