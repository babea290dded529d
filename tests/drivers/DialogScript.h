// Drives a driver's configuration dialog from inside its own loop: the
// steps run one per idle turn of the loop (when the queue is empty), so each
// step sees the results of the input the previous one queued. A dialog still
// open after the last step is cancelled, and the test fails.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/OsDialog.h"
#include "platform/OsKeyboard.h"
#include "platform/OsWindow.h"

namespace dialogscript {

struct Script {
    std::vector<std::function<void(OsDialog)>> steps;
    size_t next = 0;
    bool overran = false;
    const char* dialogName = "CONFIG";   // the template the steps are given

    // Runs the steps while run() (the driver's Configure) goes on.
    void Run(const std::function<void()>& run)
    {
        next = 0;
        overran = false;
        OsDialog_SetIdleHook(&Script::Hook, this);
        run();
        OsDialog_SetIdleHook(nullptr, nullptr);
        EXPECT_FALSE(overran) << "the dialog stayed open after the script";
        EXPECT_EQ(next, steps.size()) << "the dialog closed before the script's end";
    }

    static void Hook(void* context)
    {
        auto* self = static_cast<Script*>(context);
        OsDialog dialog = OsDialog_Find(self->dialogName);
        if (self->next < self->steps.size()) {
            self->steps[self->next++](dialog);
            return;
        }
        self->overran = true;
        if (dialog)
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
    }
};

inline void KeyDown(uint32_t scan)
{
    OsKeyboard_InjectScan(scan, 0, 1, 1);
}
inline void KeyUp(uint32_t scan)
{
    OsKeyboard_InjectScan(scan, 0, 0, 1);
}
inline void Key(uint32_t scan)
{
    KeyDown(scan);
    KeyUp(scan);
}

// The colour of a pixel in the middle of the left edge area of a control (inside its border).
inline uint32_t ControlBackground(OsDialog dialog, int32_t id)
{
    int32_t w = 0, h = 0;
    OsDialog_GetClientSize(dialog, &w, &h);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    OsDialog_Render(dialog, pixels.data(), w, h);
    int32_t r[4];
    if (OsDialog_GetItemRect(dialog, id, r) != 0)
        return 0xFFFFFFFF;
    return pixels[size_t(r[1] + 3) * size_t(w) + size_t(r[2] - 4)];
}

}  // namespace dialogscript
