// Scripted keyboard input for unattended runs: a text file of timed key
// events that the program plays into its own keyboard path, pass by pass, as
// if a player pressed the keys. Batch runs and the program's end-to-end tests
// drive menus and the player this way on the headless back end.
//
// One event a line: <pass> <down|up|tap> <scan code>, the scan code in
// decimal or 0x hexadecimal (set-1 codes 1..127); "#" starts a comment line.
// "tap" presses the key at that pass and releases it at the next.
// "<pass> close" closes the program's window as the user would (the run ends).
// A line "step <ms>" runs the program on a held clock: the platform clock
// stands still except that every pass moves it by exactly that step (the
// game clock follows it), and so does every frame of the movie, credits and
// story loops, which read the same clock. What happens in the run then
// depends on the passes alone, not on how fast or how loaded the machine is,
// and two runs give the same states and the same log lines.
// A line "pace" after it keeps such a run from going faster than the real
// clock: each step then also lasts at least its length of real time. Copies
// of the program that play a network game together run so, each on its own
// held clock, none racing ahead of the others (which would then look silent
// to it).
// Without an audio device the mix then follows the game time too, so that
// the music and the sounds have played as far as the passes have gone.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/GameClock.h"
#include "platform/OsClock.h"
#include "platform/OsFile.h"
#include "platform/OsKeyboard.h"
#include "platform/OsSound.h"
#include "platform/OsWindow.h"
#include "shell/Platform.h"

namespace {

struct ScriptEvent {
    long pass;
    uint32_t scan;   // 0: the window's close box
    int down;
};

std::vector<ScriptEvent> script_events;
size_t script_next;
uint32_t script_stepMs;      // 0: the clock runs on its own
bool script_stepStarted;     // the first pass takes the clock as it stands
bool script_paced;           // a step lasts at least its length of real time
uint32_t script_lastStep;    // the real clock at the last paced step

constexpr size_t SCRIPT_MAX_EVENTS = 100000;
// The held clock's reading when a stepped script is loaded (before anything
// has read the clock), the same in every run.
constexpr uint32_t SCRIPT_CLOCK_START = 1000;

}  // namespace

int Platform_LoadInputScript(const char* path)
{
    script_events.clear();
    script_next = 0;
    script_stepMs = 0;
    script_stepStarted = false;
    script_paced = false;
    OsSound_SetMixClock(nullptr);
    if (!path || !path[0])
        return 1;
    OsFile* file = OsFile_Open(path, "r");
    if (!file)
        return 1;
    std::string text;
    char buffer[4096];
    int32_t n;
    while ((n = OsFile_Read(file, buffer, int32_t(sizeof buffer))) > 0)
        text.append(buffer, size_t(n));
    OsFile_Close(file);

    size_t at = 0;
    while (at < text.size() && script_events.size() < SCRIPT_MAX_EVENTS) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        unsigned step = 0;
        if (sscanf(line.c_str() + first, "step %u", &step) == 1) {
            script_stepMs = std::min(step, 1000u);
            continue;
        }
        if (line.compare(first, 4, "pace") == 0 && line.find_first_not_of(" \t\r", first + 4) == std::string::npos) {
            script_paced = true;
            continue;
        }
        long pass = -1;
        char word[8] = "";
        char number[16] = "";
        const int fields = sscanf(line.c_str(), "%ld %7s %15s", &pass, word, number);
        if (fields >= 2 && pass >= 0 && !strcmp(word, "close")) {
            script_events.push_back({pass, 0, 1});
            continue;
        }
        if (fields != 3 || pass < 0)
            continue;
        const unsigned long scan = strtoul(number, nullptr, 0);
        if (scan == 0 || scan > 127)
            continue;
        if (!strcmp(word, "down") || !strcmp(word, "tap"))
            script_events.push_back({pass, uint32_t(scan), 1});
        if (!strcmp(word, "up"))
            script_events.push_back({pass, uint32_t(scan), 0});
        if (!strcmp(word, "tap"))
            script_events.push_back({pass + 1, uint32_t(scan), 0});
    }
    if (script_stepMs)
        OsSound_SetMixClock(GameClock_GetTime);
    // Played in pass order; events of one pass keep their written order.
    std::stable_sort(script_events.begin(), script_events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.pass < b.pass; });
    if (script_stepMs) {
        OsClock_SetManual(1);
        OsClock_SetTime(SCRIPT_CLOCK_START);
    }
    script_paced = script_paced && script_stepMs != 0;
    script_lastStep = OsClock_GetRealTime();
    return 0;
}

void Platform_StepScriptClock(void)
{
    if (!script_stepMs)
        return;
    if (script_paced) {
        const uint32_t spent = OsClock_GetRealTime() - script_lastStep;
        if (spent < script_stepMs)
            OsClock_Sleep(script_stepMs - spent);
        script_lastStep = OsClock_GetRealTime();
    }
    OsClock_Advance(script_stepMs);
}

uint32_t Platform_InputScriptStep(void)
{
    return script_stepMs;
}

int Platform_PlayInputScript(long pass)
{
    int played = 0;
    if (script_stepStarted)
        Platform_StepScriptClock();
    script_stepStarted = script_stepMs != 0;
    while (script_next < script_events.size() && script_events[script_next].pass <= pass) {
        const ScriptEvent& e = script_events[script_next++];
        ++played;
        if (e.scan)
            OsKeyboard_InjectScan(e.scan, 0, e.down, 1);
        else if (OsWindow window = Platform_GetMainWindow())
            OsWindow_InjectClose(window);
    }
    return played;
}

int Platform_InputScriptDone(void)
{
    return script_next >= script_events.size() ? 1 : 0;
}
