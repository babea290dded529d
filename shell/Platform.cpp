// The platform module's life cycle and its services besides the window:
// message boxes, fatal exits, clocks, accessors, directories and the mouse.
#include "shell/Platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameClock.h"
#include "core/ModuleLife.h"
#include "core/Path.h"
#include "core/Term.h"
#include "devices/Kbd.h"
#include "platform/OsClock.h"
#include "platform/OsDebug.h"
#include "platform/OsFile.h"
#include "platform/OsMessageBox.h"
#include "platform/OsMouse.h"
#include "platform/OsDir.h"
#include "platform/OsSystem.h"

namespace {

constexpr size_t PLATFORM_TEXT_SIZE = 300;

// The program's own string table.
struct ProgramString {
    uint32_t id;
    const char* text;
};
constexpr ProgramString platform_strings[] = {
    {1000, "Mesarider"},
};

const char platform_safeModeText[] =
    "Mesarider has detected that the last execution didn't exit cleanly.\n\n"
    "Do you wish to start Mesarider in 'safe' mode?";
const char platform_debugFileName[] = "mr.dbg";

}  // namespace

// Handed to each ModuleLife call in this file; the life-cycle functions below share it, and its
// address also serves as the default instance.
static ModuleLife platform_life = {"Platform", nullptr, false, false};
static KbdContext* platform_keyContext;
static void* platform_instance = &platform_life;
static char platform_programPath[1024];
static uint32_t platform_timeBase;
static int32_t platform_tickOffset;

// Tests the slot at the moment of the call, so an empty hook is skipped. The do/while (0) makes
// the expansion one statement, which keeps it usable under an if without braces.
#define PLATFORM_HOOK(hook, ...) \
    do { if (Platform_hooks.hook) Platform_hooks.hook(__VA_ARGS__); } while (0)

// Before the fatal report: the input drivers and the display step aside so
// that the report can be seen.
static void platform_ReleaseScreen(void)
{
    PLATFORM_HOOK(controlPauseDrivers);
    PLATFORM_HOOK(displayShutdown);
}

int Platform_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    // On failure nothing has been registered yet: the descriptor keeps its old entries and no
    // fatal hook is set.
    if (ModuleLife_Initialize(&platform_life, services, desc, Platform_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Platform_SysTerminate;
        desc->startup = Platform_SysStartup;
        desc->shutdown = Platform_SysShutdown;
        desc->save = Platform_Save;
        desc->restore = Platform_Restore;
        desc->pause = Platform_Pause;
        desc->resume = Platform_Resume;
    }
    // Set once initialisation has succeeded and taken out again in Platform_SysTerminate, so the
    // hook lasts no longer than the module.
    Services_SetFatalHook(platform_ReleaseScreen);
    return 0;
}

void Platform_SysTerminate(void)
{
    // Copied before ModuleLife_Terminate runs, so the test below does not depend on what that call
    // does to the flag. Terminating a module that was not initialised leaves windows and hook
    // alone.
    bool wasInitialised = platform_life.initialised;
    ModuleLife_Terminate(&platform_life);
    if (!wasInitialised)
        return;
    for (int slot = 1; slot < PLATFORM_SLOTS; ++slot)
        Platform_DestroyWindowSlot(slot);
    // Has to follow the loop: it forgets the slots, and the windows in them must be gone by then.
    Platform_ResetWindowState();
    Services_SetFatalHook(nullptr);
    // The keyboard module frees its remaining contexts at its own end.
    platform_keyContext = nullptr;
}

int Platform_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&platform_life) != 0)
        return 1;
    // Platform_SysShutdown leaves the context in place, so a second startup after a shutdown
    // reuses it instead of making another.
    if (!platform_keyContext)
        platform_keyContext = Kbd_CreateContext();
    ModuleLife_Started(&platform_life);
    return 0;
}

void Platform_SysShutdown(void)
{
    ModuleLife_Shutdown(&platform_life);
}

int Platform_Save(SaveTransferFunc transfer)
{
    ModuleLife_SaveHeader(&platform_life, transfer, ModuleTag("PltB"), "Saving: Veduzura System");
    ModuleLife_Success(&platform_life);
    return 0;
}

int Platform_Restore(SaveTransferFunc transfer)
{
    platform_life.phs->statusPrint("Restoring: Veduzura System ");
    // Read back in exactly this order. The first dword that cannot be transferred or differs marks
    // the module as failed and ends the restore, with the rest unread.
    const uint32_t expected[3] = {ModuleTag("PltB"), 1, 0};
    for (uint32_t want : expected) {
        uint32_t word = 0;
        // The transfer result is tested as well as the value: the third expected dword is 0, so a
        // failed read that left word at 0 would otherwise pass as a match.
        if (ModuleLife_TransferDword(transfer, &word) != 0 || word != want) {
            ModuleLife_Failed(&platform_life);
            return 1;
        }
    }
    ModuleLife_Success(&platform_life);
    return 0;
}

int Platform_Pause(void)
{
    return 0;
}

void Platform_Resume(void)
{
}

KbdContext* Platform_GetKeyContext(void)
{
    return platform_keyContext;
}

// ---- Message boxes and exits ----

int Platform_LoadString(uint32_t id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Emptied before the search, so an unknown id leaves "" and returns 0.
    buffer[0] = 0;
    for (const ProgramString& entry : platform_strings) {
        if (entry.id == id) {
            snprintf(buffer, size_t(size), "%s", entry.text);
            // Measures what was stored, not what was wanted: with size 5, string 1000 is cut to
            // "Mesa" and the result is 4, where snprintf itself would report 9.
            return int(strlen(buffer));
        }
    }
    return 0;
}

// Formats a box text; "&N" becomes string N of the program's table (a
// missing string keeps the text as it was).
static void platform_FormatText(char* text, const char* format, va_list args)
{
    // The pointer carries no size, so the caller's buffer must hold at least PLATFORM_TEXT_SIZE
    // bytes. The "&" is looked for after formatting, so "&%d" with 1000 becomes "&1000" and then
    // "Mesarider".
    vsnprintf(text, PLATFORM_TEXT_SIZE, format, args);
    if (text[0] != '&')
        return;
    char* end = nullptr;
    unsigned long id = strtoul(text + 1, &end, 10);
    // No number follows the "&", as in "&Save", so the text is shown as written. When there is a
    // number, whatever comes after it is dropped with the rest of the text.
    if (end == text + 1)
        return;
    char replacement[PLATFORM_TEXT_SIZE];
    if (Platform_LoadString(uint32_t(id), replacement, sizeof replacement) > 0)
        memcpy(text, replacement, strlen(replacement) + 1);
}

int Platform_MessageBox(const char* format, ...)
{
    PLATFORM_HOOK(controlPauseDrivers);
    PLATFORM_HOOK(displayPause);
    OsMessageBox_Beep();
    char text[PLATFORM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    platform_FormatText(text, format, args);
    va_end(args);
    int answer = OsMessageBox_Show(nullptr, text, Platform_gameTitle, OS_MB_OKCANCEL);
    // Undoes the two pauses in reverse order: the display comes back before the input drivers.
    PLATFORM_HOOK(displayResume);
    PLATFORM_HOOK(controlResumeDrivers);
    return answer == OS_ID_CANCEL ? 1 : 0;
}

void Platform_FatalError(const char* format, ...)
{
    PLATFORM_HOOK(controlPauseDrivers);
    // The display driver is closed, not paused, because the process ends below and nothing resumes
    // it.
    PLATFORM_HOOK(displayCloseDriver);
    OsMessageBox_Beep();
    char text[PLATFORM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Formats directly, without platform_FormatText, so a text such as "&1000" appears literally
    // here.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OsMessageBox_Show(nullptr, text, Platform_gameTitle, OS_MB_OK);
    // A fatal error is a failure, whatever a caller of the program checks.
    OsDebug_ExitProcess(1);
}

void Platform_Exit(const char* expression, const char* file, int line)
{
    platform_ReleaseScreen();
    char report[1024];
    // Null strings are replaced by "" because passing null for %s is undefined.
    snprintf(report, sizeof report, "Assertion failed: %s, file %s, line %d\n", expression ? expression : "",
             file ? file : "", line);
    OsDebug_Output(report);
    OsDebug_ExitProcess(3);
}

int Platform_AskSafeMode(void)
{
    PLATFORM_HOOK(displayPause);
    int answer = OsMessageBox_Show(nullptr, platform_safeModeText, Platform_gameTitle, OS_MB_YESNO);
    PLATFORM_HOOK(displayResume);
    return answer == OS_ID_YES ? 0 : 1;
}

void Platform_SetWindowTitle(const char* format, ...)
{
    char text[PLATFORM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Without a main window the formatted title is simply dropped.
    if (OsWindow main = Platform_GetMainWindow())
        OsWindow_SetTitle(main, text);
}

void Platform_DebugHook(const char* format, ...)
{
    char text[PLATFORM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OsDebug_Output(text);
}

// ---- Clocks ----

uint32_t Platform_GetTime(void)
{
    // Unsigned subtraction stays right when the clock wraps past 32 bits: base 4294967290 and
    // reading 4 give 10.
    return OsClock_GetTime() - platform_timeBase;
}

void Platform_SetTimeBase(uint32_t base)
{
    platform_timeBase = base;
}

void Platform_SyncTickOffset(void)
{
    // Uses the raw platform clock, so Platform_SetTimeBase has no effect on it. The offset is
    // signed: game clock 500 and platform clock 800 give -300.
    platform_tickOffset = int32_t(GameClock_GetTime() - OsClock_GetTime());
}

int32_t Platform_GetTickOffset(void)
{
    return platform_tickOffset;
}

// ---- Accessors and directories ----

void Platform_SetProgram(void* instance, const char* programPath)
{
    platform_instance = instance ? instance : &platform_life;
    // The path is copied, so the caller's string need not outlive the call; a null path is stored
    // as "". platform_ProgramFile derives the program's directory from this copy.
    snprintf(platform_programPath, sizeof platform_programPath, "%s", programPath ? programPath : "");
}

void* Platform_GetInstance(void)
{
    return platform_instance;
}

const char* Platform_GetProgramPath(void)
{
    return platform_programPath;
}

void Platform_GetWorkingDirectory(char* buffer, int size)
{
    OsSystem_GetCurrentDir(buffer, size);
}

void Platform_SetWorkingDirectory(const char* path)
{
    OsSystem_SetCurrentDir(path);
}

// The program's directory with `name` appended; false when it does not fit.
static bool platform_ProgramFile(const char* name, char* buffer, size_t size)
{
    size_t used = Path_GetDriveAndDirectory(platform_programPath, buffer, size);
    size_t length = strlen(name);
    // Equality fails too, since the terminator needs a byte: 10 characters of directory plus the 5
    // of "SAVE\" need a size of at least 16.
    if (used + length >= size) {
        // With size 0 there is not even room for the terminator, so the buffer is left untouched.
        if (size)
            buffer[0] = 0;
        return false;
    }
    memcpy(buffer + used, name, length + 1);
    return true;
}

int Platform_MakeSaveDir(char* buffer, size_t size)
{
    if (!buffer || !platform_ProgramFile("SAVE\\", buffer, size))
        return 1;
    OsDir_Make(buffer);
    return 0;
}

int Platform_GetMemoryStatus(uint64_t* availablePhysical, uint64_t* availableVirtual)
{
    OsSystem_GetMemoryStatus(availablePhysical, availableVirtual);
    return 0;
}

void Platform_GetComputerName(char* buffer, int size)
{
    OsSystem_GetHostName(buffer, size);
}

void Platform_ClearExceptionFilter(void)
{
    // Libraries here install no process-wide exception filter.
}

void Platform_AppendDebugFile(const char* format, ...)
{
    char text[PLATFORM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char path[1100];
    if (!platform_ProgramFile(platform_debugFileName, path, sizeof path))
        return;
    OsFile* file = OsFile_Open(path, "a+");
    if (!file)
        return;
    // Neither the terminator nor a line break is written; a caller that wants separate lines puts
    // the "\n" in its format.
    OsFile_Write(file, text, int32_t(strlen(text)));
    OsFile_Close(file);
}

// ---- Mouse ----

void Platform_GetMouseState(int* x, int* y, int* buttons)
{
    // These values are what the caller receives when the game's window is not in front, because
    // the mouse is then not polled.
    int px = -1, py = -1, bits = 0;
    OsWindow display = Platform_hooks.displayGetMainWindow ? Platform_hooks.displayGetMainWindow()
                                                           : Platform_GetMainWindow();
    // The null test matters when no window is in the foreground either: two null handles would
    // compare equal and the mouse would be read.
    if (display && OsWindow_GetForeground() == display)
        OsMouse_GetState(&px, &py, &bits);
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (buttons)
        *buttons = bits;
}
