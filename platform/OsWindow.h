// Windows, their window procedures and the message queue of the game's
// thread: post / send / peek / get / dispatch, window timers, focus and
// activation, minimise and restore, window slots.
//
// A window handle is an opaque value that is never dereferenced: a handle
// of a destroyed window stays invalid (its slot carries a generation), so a
// late message for it is dropped instead of reaching freed memory.
// Everything here belongs to one thread, the one that created the first
// window; only OsWindow_Post may be called from another thread.
#pragma once

#include <cstdint>

typedef struct OsWindowTag* OsWindow;   // 0 = no window

typedef intptr_t (*OsWindowProc)(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
typedef void (*OsTimerProc)(OsWindow window, uintptr_t timerId, uint32_t time);

struct OsMessage {
    OsWindow window;     // 0 for a message to the thread (quit)
    uint32_t message;    // OS_MSG_*
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;       // OsClock_GetTime() when the event happened
};

// Message ids.
enum : uint32_t {
    OS_MSG_NULL = 0x0000,
    OS_MSG_CREATE = 0x0001,       // sent by OsWindow_Create; a result of -1 refuses the window
    OS_MSG_DESTROY = 0x0002,      // sent by OsWindow_Destroy before the window goes
    OS_MSG_SIZE = 0x0003,         // wParam OS_SIZE_*; lParam client width | height << 16
    OS_MSG_ACTIVATE = 0x0004,     // wParam low word OS_ACTIVE_*, high word 1 when minimised; lParam the other window
    OS_MSG_ACTIVATEAPP = 0x0005,  // wParam 1 when the program gains the activation, 0 when it loses it
    OS_MSG_SETFOCUS = 0x0006,     // wParam the window that lost the focus
    OS_MSG_KILLFOCUS = 0x0007,    // wParam the window that gets the focus
    OS_MSG_CLOSE = 0x0008,        // the user asked to close; OsWindow_DefaultProc destroys
    OS_MSG_QUIT = 0x0009,         // OsWindow_PostQuit; wParam the exit code
    OS_MSG_PAINT = 0x000A,        // the client area needs drawing
    OS_MSG_ERASEBKGND = 0x000B,
    OS_MSG_NCDESTROY = 0x000C,    // sent last of all while a window is destroyed
    OS_MSG_KEYDOWN = 0x0100,      // wParam set-1 scan code; lParam see OsKeyboard.h
    OS_MSG_KEYUP = 0x0101,
    OS_MSG_CHAR = 0x0102,         // wParam the character (Unicode code point)
    OS_MSG_DEADCHAR = 0x0103,
    OS_MSG_SYSKEYDOWN = 0x0104,   // a key pressed while Alt is held (F10 too)
    OS_MSG_SYSKEYUP = 0x0105,
    OS_MSG_COMMAND = 0x0111,
    OS_MSG_SYSCOMMAND = 0x0112,   // wParam OS_SC_*
    OS_MSG_TIMER = 0x0113,        // wParam timer id; lParam the OsTimerProc or 0
    OS_MSG_MOUSEMOVE = 0x0200,    // wParam button bits (1 left, 2 middle, 4 right); lParam x | y << 16, client coordinates
    OS_MSG_LBUTTONDOWN = 0x0201,
    OS_MSG_LBUTTONUP = 0x0202,
    OS_MSG_LBUTTONDBLCLK = 0x0203,  // a second left press soon after the first, to an OS_WS_DBLCLKS window
    OS_MSG_RBUTTONDOWN = 0x0204,
    OS_MSG_RBUTTONUP = 0x0205,
    OS_MSG_MBUTTONDOWN = 0x0207,
    OS_MSG_MBUTTONUP = 0x0208,
    OS_MSG_USER = 0x0400,         // first id free for the program's own messages
};

enum { OS_SIZE_RESTORED = 0, OS_SIZE_MINIMIZED = 1, OS_SIZE_MAXIMIZED = 2 };
enum { OS_ACTIVE_NONE = 0, OS_ACTIVE_ACTIVE = 1, OS_ACTIVE_CLICK = 2 };
enum : uintptr_t { OS_SC_MINIMIZE = 0xF020, OS_SC_CLOSE = 0xF060, OS_SC_RESTORE = 0xF120 };

// Window styles for OsWindow_Create.
enum : uint32_t {
    OS_WS_VISIBLE = 0x1,
    OS_WS_CAPTION = 0x2,      // a window with a title bar, client area exactly the size asked for
    OS_WS_FULLSCREEN = 0x4,   // the whole screen, exclusively (the display mode is width x height)
    OS_WS_DBLCLKS = 0x8,      // a second left press within 500 ms at the same place is OS_MSG_LBUTTONDBLCLK
};

enum { OS_WINDOW_SLOTS = 8 };   // user data words per window

inline uint32_t OsWindow_LoWord(uintptr_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
inline uint32_t OsWindow_HiWord(uintptr_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFF); }

// ---- Windows ----
// Creates a window of class className (kept for OsWindow_GetClassName) with the
// procedure proc, then sends OS_MSG_CREATE. Returns 0 when the back end cannot
// make it or the procedure answers -1. The client area is width x height.
OsWindow OsWindow_Create(const char* className, const char* title, OsWindowProc proc, uint32_t style,
                         int x, int y, int width, int height);
int OsWindow_Destroy(OsWindow window);           // sends DESTROY then NCDESTROY, drops its messages and timers; 0 ok, 1 no such window
int OsWindow_IsWindow(OsWindow window);          // 1 for a live window
int OsWindow_SetTitle(OsWindow window, const char* title);      // 0 ok
int OsWindow_GetTitle(OsWindow window, char* buffer, int size); // length copied (terminated, cut to size - 1)
int OsWindow_GetClassName(OsWindow window, char* buffer, int size);  // the same for the class name
int OsWindow_GetClientSize(OsWindow window, int* width, int* height);  // 0 ok
int OsWindow_SetClientSize(OsWindow window, int width, int height);    // 0 ok
uint32_t OsWindow_GetStyle(OsWindow window);     // OS_WS_* it was created with, 0 for no window
intptr_t OsWindow_GetSlot(OsWindow window, int slot);            // a user data word; 0 for a bad window or slot
intptr_t OsWindow_SetSlot(OsWindow window, int slot, intptr_t value);  // returns the old word
int OsWindow_Count(void);                        // live windows

// Minimise and restore: each change of state sends OS_MSG_SIZE once.
int OsWindow_Minimize(OsWindow window);          // 0 ok
int OsWindow_Restore(OsWindow window);           // 0 ok
int OsWindow_IsMinimized(OsWindow window);

// Activation and focus. The program is "active" while one of its windows has
// the user's focus; the active window receives the keys.
OsWindow OsWindow_SetActive(OsWindow window);    // activates (ACTIVATE messages to old and new); returns the old one
OsWindow OsWindow_GetActive(void);
OsWindow OsWindow_SetFocus(OsWindow window);     // KILLFOCUS / SETFOCUS; returns the old focus window
OsWindow OsWindow_GetFocus(void);
OsWindow OsWindow_GetForeground(void);           // the active window while the program is active, else 0
int OsWindow_IsAppActive(void);

// Shows a frame of width x height pixels (0x00RRGGBB, pitch = width) in the
// client area, scaled to fit. Headless keeps a copy for OsWindow_ReadFrame.
int OsWindow_PresentFrame(OsWindow window, const uint32_t* pixels, int width, int height);  // 0 ok
// The last presented frame: copies min(size) pixels; returns its width and
// height through the pointers, 0 ok, 1 when nothing was presented.
int OsWindow_ReadFrame(OsWindow window, uint32_t* pixels, int capacity, int* width, int* height);

// ---- The queue ----
int OsWindow_Post(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);  // 0 queued, 1 bad window
intptr_t OsWindow_Send(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);  // calls its procedure now; 0 for a bad window
void OsWindow_PostQuit(int exitCode);            // queues OS_MSG_QUIT for the thread

enum { OS_PEEK_KEEP = 0, OS_PEEK_REMOVE = 1 };
// Looks at the next message for window (0 = any) whose id lies in first..last
// (0, 0 = any): first the back end's waiting events, then the queue, then due
// timers. Never waits. 1 and *out filled when there is one, else 0.
int OsWindow_Peek(OsMessage* out, OsWindow window, uint32_t first, uint32_t last, int remove);
// Removes the next message like Peek, waiting for one. 0 for OS_MSG_QUIT, 1
// otherwise, -1 when nothing can ever arrive (headless, no window events and
// no timer). Headless with a manual clock, waiting moves the clock to the next timer.
int OsWindow_Get(OsMessage* out, OsWindow window, uint32_t first, uint32_t last);
int OsWindow_Translate(const OsMessage* message);  // characters come from the back end; always 0
intptr_t OsWindow_Dispatch(const OsMessage* message);  // calls the procedure (or a timer's callback); 0 for a dead window
intptr_t OsWindow_DefaultProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);  // CLOSE destroys; SYSCOMMAND minimises / restores / closes; else 0
int OsWindow_QueueLength(void);                  // messages waiting in the queue

// ---- Timers ----
// Starts (or restarts) timer id of window with a period in ms. Due timers
// become OS_MSG_TIMER when this thread's pump finds its queue empty: one
// message per timer however late, never on another thread. Returns id, 0 on failure.
uintptr_t OsWindow_SetTimer(OsWindow window, uintptr_t id, uint32_t periodMs, OsTimerProc callback);
int OsWindow_KillTimer(OsWindow window, uintptr_t id);  // 1 when it existed; its waiting TIMER messages are dropped

// ---- Injection (both back ends; headless tests drive the windows through these) ----
// Focus and minimise changes send their messages at once, inside the call
// (as a window manager's would arrive inside the pump); keys, mouse and
// close are queued (OsKeyboard_Inject*, OsMouse_Inject*). 0 ok, 1 bad window.
// Focus: ACTIVATEAPP, ACTIVATE, SETFOCUS in; ACTIVATE, ACTIVATEAPP, KILLFOCUS out.
int OsWindow_InjectFocus(OsWindow window);       // the user focuses window (0: another program)
// Minimise: SIZE(minimised), then the focus leaves the program. Restore:
// SIZE(restored), then the window gets the focus back.
int OsWindow_InjectMinimize(OsWindow window, int minimized);
int OsWindow_InjectClose(OsWindow window);       // the user clicks the close box: queues OS_MSG_CLOSE

// ---- For the platform's own units and back ends ----
OsWindow OsWindow_FromHost(void* host);          // the window of a back end's host window, or 0
void* OsWindow_Host(OsWindow window);            // the back end's window of a window, or 0
void OsWindow_DestroyAll(void);                  // destroys every window and timer, empties the queue (back end stop)
void OsWindow_HostEvent(const OsMessage* message);  // queues an event from the back end (time already set)
void OsWindow_HostResized(OsWindow window, int width, int height);  // the back end's window changed size
void OsWindow_HostFocus(OsWindow window);        // the back end's focus moved to window (0: another program)
void OsWindow_HostMinimized(OsWindow window, int minimized);  // the back end's window was minimised or restored
