// The player's controls as the game reads them, for a module test or a
// benchmark that runs on a services table of its own: the keyboard module
// (its default context) and the controls module with the game folder's key
// table and the default key bindings, no input drivers. "Very Fast" has no
// default key; here Right Shift is bound to it. Keys go down and up at the
// table's game-clock time, so a key pressed between two world frames is held
// for the whole of the next one.
//
//     keycontrols::KeyControls keys;
//     ASSERT_TRUE(keys.Start(&services));   // after the List module started
//     keys.Press(keycontrols::KEY_UP);      // walks forward from the next frame on
//     ...
//     keys.Stop();
#pragma once

#include <cstdint>
#include <cstring>

#include "core/Services.h"
#include "devices/Control.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"

namespace keycontrols {

// Keys of the bindings (set-1 scan codes).
enum : uint32_t {
    KEY_1 = 0x02,            // Weapon 1 (2..9 follow)
    KEY_E = 0x12,            // Jump
    KEY_ENTER = 0x1C,        // Use
    KEY_CONTROL = 0x1D,      // Fire (Small)
    KEY_LEFT_SHIFT = 0x2A,   // Fast
    KEY_C = 0x2E,            // Crouch
    KEY_PERIOD = 0x34,       // Strafe Right
    KEY_RIGHT_SHIFT = 0x36,  // Very Fast (bound here)
    KEY_SPACE = 0x39,        // Nudge
    KEY_CAPS_LOCK = 0x3A,    // Slow
    KEY_UP = 0x48,           // Move Forward
    KEY_LEFT = 0x4B,         // Left
    KEY_RIGHT = 0x4D,        // Right
};

class KeyControls {
public:
    // Starts the keyboard and the controls modules on the table.
    bool Start(ModuleServices* services)
    {
        services_ = services;
        DriversHost drivers{};
        drivers.getUserPreference = [](const char*, const char* section, const char* name, char* buffer,
                                       int32_t size) {
            if (!section || std::strcmp(section, "Keys") != 0 || std::strcmp(name, "Very Fast") != 0 || size < 12)
                return 1;
            std::strcpy(buffer, "Right Shift");
            return 0;
        };
        drivers.setUserPreference = [](const char*, const char*, const char*, const char*) { return 0; };
        Drivers_SetHost(&drivers);
        ControlHost host{};
        host.getProgramPath = [] { return MR_GAME_DIR "/mr"; };   // keytable.lst beside it
        host.inputDriversDisabled = [] { return 1; };
        Control_SetHost(&host);
        started_ = Kbd_SysInitialize(services, nullptr) == 0 && Kbd_SysStartup() == 0 &&
                   Control_SysInitialize(services, nullptr) == 0 && Control_SysStartup() == 0;
        return started_;
    }
    void Stop()
    {
        if (!services_)
            return;
        Control_SysShutdown();
        Control_SysTerminate();
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        Control_SetHost(nullptr);
        Drivers_SetHost(nullptr);
        services_ = nullptr;
        started_ = false;
    }
    void Press(uint32_t key) { Kbd_KeyEvent(key, services_->getTime()); }
    void LetGo(uint32_t key) { Kbd_KeyEvent(key | KBD_KEY_RELEASE, services_->getTime()); }
    // Every key up.
    void LetGoAll()
    {
        for (uint32_t key = 1; key < KBD_KEY_COUNT; ++key)
            if (Kbd_GetKeyState(nullptr, key) & KBD_KEY_DOWN)
                LetGo(key);
    }

private:
    ModuleServices* services_ = nullptr;
    bool started_ = false;
};

}  // namespace keycontrols
