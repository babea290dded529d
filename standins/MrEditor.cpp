// mreditor.so: a small level editor for the game's editor link. It has no
// window of its own: it reads the running level through the game's request
// callback when it wakes, follows the camera position the game sends every
// frame, and edits the floor of the camera's sector on keys typed with Ctrl
// held ("+" raises it one unit, "-" lowers it; "t" moves the first wall's
// middle texture one unit along). What it has seen is reported by
// EditorReport, which the game's tests read.
#include <cstdio>
#include <cstring>

#include "shell/Edit.h"

#define EDITOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct EditorState {
    EditRequestFunc request;
    char levelName[128];
    int textureCount;
    uint32_t cameraSector;
    uint32_t frames;
    uint32_t lastSector;
    uint32_t lastWalls;
    uint32_t lastActors;
    uint32_t keys;
    uint32_t lastKey;
    int toTop;
};
EditorState editor;

// Raises the floor of the camera's sector by delta through a sector edit.
void editor_MoveFloor(float delta)
{
    EditSectorRecord record{};
    record.size = sizeof record;
    record.id = 0xFFFFFFFFu;
    if (editor.request(EDIT_REQ_GETSECTOR, reinterpret_cast<uintptr_t>(&record)) != 0)
        return;
    record.floor.height += delta;
    editor.request(EDIT_REQ_SETSECTOR, reinterpret_cast<uintptr_t>(&record));
}

// Moves the middle texture of the first wall of the camera's sector one unit
// along: the wall is read by indexes and sent back by ids.
void editor_ShiftWallTexture(void)
{
    EditSectorRecord camera{};
    camera.size = sizeof camera;
    camera.id = 0xFFFFFFFFu;
    if (editor.request(EDIT_REQ_GETSECTOR, reinterpret_cast<uintptr_t>(&camera)) != 0)
        return;
    EditWallRecord wall{};
    for (uint32_t index = 0;; ++index) {
        EditWallRequest get{1, index, 0, &wall};
        if (editor.request(EDIT_REQ_GETWALL, reinterpret_cast<uintptr_t>(&get)) != 0)
            return;   // past the last sector
        if (get.sector != camera.id)
            continue;
        wall.parts[1].u += 1.0f;
        EditWallRequest set{0, camera.id, wall.id, &wall};
        editor.request(EDIT_REQ_SETWALL, reinterpret_cast<uintptr_t>(&set));
        return;
    }
}

}  // namespace

EDITOR_EXPORT int32_t WakeUpDLL(EditRequestFunc request)
{
    if (!request)
        return 0;
    editor = EditorState{};
    editor.request = request;
    if (const char* name = reinterpret_cast<const char*>(request(EDIT_REQ_LEVELNAME, 0)))
        snprintf(editor.levelName, sizeof editor.levelName, "%s", name);
    if (auto* list = reinterpret_cast<EditTextureEntry*>(request(EDIT_REQ_TEXTURELIST, 0))) {
        for (const EditTextureEntry* e = list; e->width || e->height || e->name; ++e)
            ++editor.textureCount;
        request(EDIT_REQ_FREETEXTURELIST, reinterpret_cast<uintptr_t>(list));
    }
    editor.cameraSector = uint32_t(request(EDIT_REQ_CAMERASECTOR, 0));
    return 1;
}

EDITOR_EXPORT void UpdatePosition(const EditPosition* position)
{
    if (!position)
        return;
    ++editor.frames;
    editor.lastSector = position->sectorId;
    editor.lastWalls = position->wallCount;
    editor.lastActors = position->actorCount;
}

EDITOR_EXPORT void EditorToTop(void)
{
    ++editor.toTop;
}

EDITOR_EXPORT void KillOffDLL(uint32_t* done)
{
    if (editor.request)
        editor.request(EDIT_REQ_GOINGAWAY, 0);
    editor.request = nullptr;
    if (done)
        *done = 1;
}

EDITOR_EXPORT void PostKey(uint32_t key)
{
    ++editor.keys;
    editor.lastKey = key;
    if (!editor.request)
        return;
    switch (key & 0xFF) {
    case '+':
    case '=':
        editor_MoveFloor(1.0f);
        break;
    case '-':
        editor_MoveFloor(-1.0f);
        break;
    case 't':
        editor_ShiftWallTexture();
        break;
    default:
        break;
    }
}

// What the editor has seen, one "key=value" a line.
EDITOR_EXPORT int EditorReport(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    return snprintf(buffer, size_t(size),
                    "level=%s\ntextures=%d\ncamera=%u\nframes=%u\nsector=%u\nwalls=%u\nactors=%u\nkeys=%u\n"
                    "lastkey=%u\ntotop=%d\n",
                    editor.levelName, editor.textureCount, editor.cameraSector, editor.frames, editor.lastSector,
                    editor.lastWalls, editor.lastActors, editor.keys, editor.lastKey, editor.toTop);
}
