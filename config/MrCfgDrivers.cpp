// The configuration program's driver work: finding the drivers of a kind
// by their identity strings (read from the files, never run), listing a
// display driver's modes, and running a driver's own configuration.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "config/MrCfg.h"
#include "devices/DLL.h"
#include "devices/Drivers.h"
#include "platform/OsDir.h"

namespace {

// Loads driver libraries for the configuration dialogs and copies out what their lists show.
// LookForDLLS fills a list with descriptions and gives its items their own path copies. The other
// loaders take such a path, load the library, bind its exports by name and free it before
// returning. SetDisplayModeList copies the driver's modes into this shared table, so MrCfg_Mode
// can still serve them once the library is gone. Mode list items carry indexes into the table, and
// those lose their meaning as soon as MrCfg_FreeModes runs.
DISPLAY_MODE_DATA dmd[MRCFG_MAX_MODES];
// Count of filled rows at the front of dmd; MrCfg_Mode refuses an index at or past it.
int32_t iCurrentDisplayModes;

constexpr int32_t mrcfg_StringSize = 120;
constexpr int32_t mrcfg_MaxPath = 4096;

// Holds real string copies, because the buffers the strings are read into are reused for the next
// file.
struct MrCfgFound {
    std::string description;
    std::string path;
};

// Frees the path copies held as item data of a driver list and empties it.
void mrcfg_ClearDriverList(OsDialog hDlg, int32_t list)
{
    int32_t count = OsDialog_GetStringCount(hDlg, list);
    for (int32_t i = 0; i < count; ++i) {
        // The item data is a strdup copy made by LookForDLLS. A mode list must not come through
        // here: its item data are table indexes, not pointers.
        free(reinterpret_cast<char*>(OsDialog_GetItemData(hDlg, list, i)));
        OsDialog_SetItemData(hDlg, list, i, 0);
    }
    OsDialog_ResetContent(hDlg, list);
}

// Binds an export by name; 0 when the library lacks it.
template <typename F>
F mrcfg_Bind(OsLibrary* library, const char* name)
{
    return reinterpret_cast<F>(DLL_GetProc(library, name));
}

}  // namespace

// Collects the matches first and sorts them before adding, so the list order does not depend on
// the directory order. The argument selected is a library path, compared without case; if it is
// null or matches nothing, the first driver is selected.
void LookForDLLS(OsDialog hDlg, int32_t list, const char* szTag, const char* selected)
{
    // Emptied before the arguments are checked, so a null tag leaves an empty list and not the old
    // one.
    mrcfg_ClearDriverList(hDlg, list);
    char directory[mrcfg_MaxPath];
    if (!szTag || !Drivers_GetDirectory(directory, sizeof directory))
        return;
    std::vector<MrCfgFound> found;
    char strings[DRIVER_STRING_COUNT][mrcfg_StringSize];
    DllStringEntry table[DRIVER_STRING_COUNT];
    // The table entries point into strings, so a single table serves every file of the search.
    for (int i = 0; i < DRIVER_STRING_COUNT; ++i)
        table[i] = DllStringEntry{int32_t(DRIVER_STRING_IDS[i]), strings[i], mrcfg_StringSize};
    // No separator is added here or for the file paths below; the directory has to end with one.
    std::string pattern = std::string(directory) + "*." + DRIVER_FILE_EXTENSION;
    OsDirEntry entry;
    OsDir* search = OsDir_FindFirst(pattern.c_str(), &entry);
    for (bool more = search != nullptr; more; more = OsDir_FindNext(search, &entry) != 0) {
        if (entry.directory)
            continue;
        std::string path = std::string(directory) + entry.name;
        // Read as data only: nothing of the library runs.
        DLL_ReadStrings(path.c_str(), DRIVER_STRING_COUNT, table);
        // Slot 0 is the signature, slot 1 the kind and slot 2 the description, in the order of
        // DRIVER_STRING_IDS.
        if (strcmp(strings[0], DRIVER_SIGNATURE) != 0 || strcmp(strings[1], szTag) != 0)
            continue;
        found.push_back({strings[2], path});
    }
    OsDir_Close(search);

    // The list is kept sorted by description, without regard to case.
    std::stable_sort(found.begin(), found.end(), [](const MrCfgFound& a, const MrCfgFound& b) {
        return strcasecmp(a.description.c_str(), b.description.c_str()) < 0;
    });
    int32_t chosen = -1;
    for (const MrCfgFound& f : found) {
        int32_t index = OsDialog_AddString(hDlg, list, f.description.c_str());
        if (index < 0)
            continue;
        // The list owns this copy until mrcfg_ClearDriverList frees it; f.path itself dies when
        // the function returns.
        OsDialog_SetItemData(hDlg, list, index, reinterpret_cast<intptr_t>(strdup(f.path.c_str())));
        if (chosen < 0 && selected && strcasecmp(f.path.c_str(), selected) == 0)
            chosen = index;
    }
    if (chosen < 0 && !found.empty())
        chosen = 0;
    if (chosen >= 0)
        OsDialog_SetSelection(hDlg, list, chosen);
}

void MrCfg_FreeModes(void)
{
    for (int32_t i = 0; i < iCurrentDisplayModes; ++i) {
        // The warning is a strdup copy. Clearing the whole row afterwards drops the dead pointer,
        // so a second call frees nothing twice.
        free(dmd[i].szWarning);
        dmd[i] = DISPLAY_MODE_DATA{};
    }
    iCurrentDisplayModes = 0;
}

// Gives null for an index outside the filled rows. The pointer leads into the shared table, so it
// must not be kept across a refill.
const DISPLAY_MODE_DATA* MrCfg_Mode(int32_t index)
{
    return index >= 0 && index < iCurrentDisplayModes ? &dmd[index] : nullptr;
}

// Returns 1 when the driver exports Configure, which says nothing about modes: the result can be 1
// with an empty list.
int SetDisplayModeList(OsDialog hDlg, int32_t list, const char* path, uint32_t width, uint32_t height)
{
    int32_t focusId = 0;
    // The focus is noted before the driver is loaded and initialized, and put back at the end.
    OsDialog focusDialog = OsDialog_GetFocusDialog(&focusId);
    OsDialog_ResetContent(hDlg, list);
    if (!path || !*path)
        return 0;
    OsLibrary* library = DLL_Load(path);
    MrCfg_FreeModes();
    if (!library) {
        ErrMsg("Unable to load DLL %s!", path);
        return 0;
    }
    int result = mrcfg_Bind<DriverConfigureFunc>(library, "Configure") ? 1 : 0;
    _AppServices services;
    MrCfg_BuildServices(&services, MrCfg_BackWindow());
    auto initialize = mrcfg_Bind<DriverInitializeFunc>(library, "Initialize");
    auto terminate = mrcfg_Bind<DriverTerminateFunc>(library, "Terminate");
    auto getModes = mrcfg_Bind<DisplayGetDisplayModeListFunc>(library, "GetDisplayModeList");
    // A library that lacks an entry is not called through it: no modes.
    if (initialize && terminate && getModes) {
        int32_t count = 0;
        int ready = initialize(&services) == 0;
        DisplayModeInfo* modes = nullptr;
        if (ready && getModes(&count, &modes) == 0 && modes && count > 0) {
            struct Row {
                std::string text;
                int32_t mode;
            };
            std::vector<Row> rows;
            int32_t best = -1;
            uint32_t bestDistance = 10000;
            // Stops at the table's size; further modes of the driver are left out.
            for (int32_t i = 0; i < count && iCurrentDisplayModes < MRCFG_MAX_MODES; ++i) {
                const DisplayModeInfo& m = modes[i];
                if (m.bitsPerPixel != 8)
                    continue;
                char text[64];
                snprintf(text, sizeof text, "%4u x %4u", m.width, m.height);
                DISPLAY_MODE_DATA& d = dmd[iCurrentDisplayModes];
                d.iWidth = m.width;
                d.iHeight = m.height;
                // Copied because the driver's own string cannot be used after DLL_Free.
                d.szWarning = m.warning ? strdup(m.warning) : nullptr;
                // The larger value comes first in each subtraction, as unsigned differences would
                // wrap. For a wanted 640 x 480, a mode of 800 x 600 is 120 + 160 = 280 away and
                // 640 x 400 only 80, so the latter wins. Ties keep the earlier mode, and one 10000
                // or more away is not preselected.
                uint64_t distance = uint64_t(m.height > height ? m.height - height : height - m.height) +
                                    uint64_t(m.width > width ? m.width - width : width - m.width);
                if (distance < bestDistance) {
                    bestDistance = uint32_t(distance);
                    best = iCurrentDisplayModes;
                }
                rows.push_back({text, iCurrentDisplayModes});
                ++iCurrentDisplayModes;
            }
            // The list is sorted by its text; the padded numbers sort by size.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row& a, const Row& b) { return a.text < b.text; });
            for (const Row& row : rows) {
                int32_t index = OsDialog_AddString(hDlg, list, row.text.c_str());
                if (index < 0)
                    continue;
                // Sorting has moved the rows, so the item carries its table index; the list
                // position would not find the right mode.
                OsDialog_SetItemData(hDlg, list, index, row.mode);
                if (row.mode == best)
                    OsDialog_SetSelection(hDlg, list, index);
            }
        }
        terminate();
    }
    DLL_Free(library);
    if (focusDialog && focusId)
        OsDialog_SetFocusItem(focusDialog, focusId);
    return result;
}

// Loads the library only to see whether it exports Configure, without initializing it. A failed
// load gives 0 with no message.
int GetSoundConfig(OsDialog, const char* path)
{
    if (!path || !*path)
        return 0;
    OsLibrary* library = DLL_Load(path);
    if (!library)
        return 0;
    int result = mrcfg_Bind<DriverConfigureFunc>(library, "Configure") ? 1 : 0;
    DLL_Free(library);
    return result;
}

void MrCfg_RunAdvanced(OsDialog hDlg, const char* path, const char* description)
{
    if (!path || !*path)
        return;
    OsLibrary* library = DLL_Load(path);
    if (!library) {
        ErrMsg("Unable to load DLL %s!", path);
        return;
    }
    OsWindow back = MrCfg_BackWindow();
    SetClientArea(back, 640, 480);
    char title[300];
    snprintf(title, sizeof title, "Configuring %s", description ? description : "");
    OsWindow_SetTitle(back, title);
    // The table lives on this stack frame, so the driver may use it only until terminate has
    // returned.
    _AppServices services;
    MrCfg_BuildServices(&services, OsDialog_Window(hDlg));
    auto initialize = mrcfg_Bind<DriverInitializeFunc>(library, "Initialize");
    auto terminate = mrcfg_Bind<DriverTerminateFunc>(library, "Terminate");
    auto configure = mrcfg_Bind<DriverConfigureFunc>(library, "Configure");
    if (initialize && terminate && configure) {
        // Configure runs only after a successful initialize, while terminate follows in both cases
        // and before the library is freed.
        if (initialize(&services) == 0)
            configure(back);
        terminate();
    }
    DLL_Free(library);
}
