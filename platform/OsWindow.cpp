/*
 * Keeps the table of windows, their message queue, timers, activation and focus on top of a back
 * end reached through OsBackend_Ops. Messages enter by OsWindow_Post or OsWindow_HostEvent, are
 * taken by OsWindow_Peek or OsWindow_Get, and reach a window's procedure through
 * OsWindow_Dispatch. Changes of focus, size and activation skip the queue and call the procedure
 * at once. A procedure may create or destroy windows, so a record needed after such a call is
 * looked up again. The queue has a lock; the other state belongs to the thread that owns the
 * windows.
 */
#include "platform/OsWindow.h"

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsKeyboard.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One slot of the window table, reused after its window dies. The generation survives reuse and
// tells a new window's handle from an old one for the same slot.
struct WindowRecord {
    uint32_t generation = 0;
    bool live = false;
    // Set while the destroy messages are being sent, so that a procedure calling OsWindow_Destroy
    // again is refused instead of recursing.
    bool destroying = false;
    std::string className;
    std::string title;
    OsWindowProc proc = nullptr;
    uint32_t style = 0;
    int width = 0;
    int height = 0;
    bool minimized = false;
    intptr_t slots[OS_WINDOW_SLOTS] = {};
    void* host = nullptr;
    // A copy of the last frame presented, kept for OsWindow_ReadFrame; empty until the first one.
    std::vector<uint32_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
};

// A periodic timer of one window. It comes due only for the thread that last set it, and (window,
// id) is unique in the list.
struct Timer {
    OsWindow window;
    uintptr_t id;
    uint32_t period;
    uint32_t last;
    OsTimerProc callback;
    std::thread::id thread;
};

// A handle holds the slot index in its low 12 bits and the generation above them: index 3 with
// generation 2 gives 0x2003.
constexpr uintptr_t windowIndexBits = 12;
constexpr size_t windowMaxRecords = (size_t{1} << windowIndexBits) - 1;

std::vector<WindowRecord> windowRecords(1);   // index 0 is never used
std::deque<OsMessage> windowQueue;
std::mutex windowQueueLock;
std::vector<Timer> windowTimers;
bool windowAppActive;
// The active window and the focus window are tracked apart, since focus can move without a change
// of activation. The getters pass both through window_Find, so a handle whose window has died
// reads as none.
OsWindow windowActive;
OsWindow windowFocus;

OsWindow window_Handle(size_t index)
{
    uintptr_t value = (static_cast<uintptr_t>(windowRecords[index].generation) << windowIndexBits) | index;
    return reinterpret_cast<OsWindow>(value);
}

// The record of a live window, or 0. Never keep it across a procedure call:
// the procedure may create windows and move the records.
WindowRecord* window_Find(OsWindow window)
{
    auto value = reinterpret_cast<uintptr_t>(window);
    size_t index = value & ((uintptr_t{1} << windowIndexBits) - 1);
    auto generation = static_cast<uint32_t>(value >> windowIndexBits);
    // Index 0 is refused first, which makes a null handle fail like a stale one.
    if (index == 0 || index >= windowRecords.size())
        return nullptr;
    WindowRecord& record = windowRecords[index];
    // A reused slot has a newer generation, so an old handle to it finds nothing rather than the
    // new window.
    if (!record.live || record.generation != generation)
        return nullptr;
    return &record;
}

bool window_Matches(const OsMessage& m, OsWindow window, uint32_t first, uint32_t last)
{
    // A window filter also holds back messages that carry no window, among them the quit message.
    if (window && m.window != window)
        return false;
    // A range of 0 to 0 means no filter; otherwise both ends are included.
    if ((first || last) && (m.message < first || m.message > last))
        return false;
    return true;
}

void window_SendActivate(OsWindow window, uint32_t state, OsWindow other)
{
    WindowRecord* record = window_Find(window);
    if (!record)
        return;
    // The low bits carry the activation state and bit 16 tells the procedure that the window is
    // minimized.
    uintptr_t wParam = state | (record->minimized ? (uintptr_t{1} << 16) : 0);
    OsWindow_Send(window, OS_MSG_ACTIVATE, wParam, reinterpret_cast<intptr_t>(other));
}

void window_SendToAll(uint32_t message, uintptr_t wParam)
{
    // Goes by index and reads the size again on each pass, because a procedure may add records and
    // move the vector. A window created meanwhile in a later slot hears the message too.
    for (size_t i = 1; i < windowRecords.size(); ++i)
        if (windowRecords[i].live)
            OsWindow_Send(window_Handle(i), message, wParam, 0);
}

void window_MoveFocus(OsWindow window)
{
    OsWindow old = windowFocus;
    if (old == window)
        return;
    // The new focus is stored before any message goes out, so a procedure that asks for the focus
    // already sees it.
    windowFocus = window;
    if (window_Find(old))
        OsWindow_Send(old, OS_MSG_KILLFOCUS, reinterpret_cast<uintptr_t>(window), 0);
    // The procedure that lost the focus may have destroyed this window or moved the focus on; then
    // the gain is not announced.
    if (window_Find(window) && windowFocus == window)
        OsWindow_Send(window, OS_MSG_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
}

// Makes window the active one of an active program.
void window_Activate(OsWindow window)
{
    OsWindow old = windowActive;
    if (old != window) {
        windowActive = window;
        if (window_Find(old))
            window_SendActivate(old, OS_ACTIVE_NONE, window);
        window_SendActivate(window, OS_ACTIVE_ACTIVE, old);
    }
    // Runs even when the window was active already, because the focus may be on another window.
    window_MoveFocus(window);
}

// A due timer as a message; remove restarts its period.
bool window_DueTimer(OsMessage* out, OsWindow window, uint32_t first, uint32_t last, int remove)
{
    uint32_t now = OsClock_GetTime();
    std::thread::id self = std::this_thread::get_id();
    for (Timer& timer : windowTimers) {
        // The unsigned difference stays right when the millisecond clock wraps: last = 0xFFFFFFF0
        // and now = 0x10 give 32 elapsed.
        if (timer.thread != self || now - timer.last < timer.period)
            continue;
        OsMessage m{timer.window, OS_MSG_TIMER, timer.id, reinterpret_cast<intptr_t>(timer.callback), now};
        if (!window_Matches(m, window, first, last))
            continue;
        // Counting restarts from now, so missed periods merge into one message: with period 10 and
        // last 100, a timer taken at 135 fires once and is next due at 145.
        if (remove)
            timer.last = now;
        *out = m;
        return true;
    }
    return false;
}

// Milliseconds until the next timer of this thread is due; -1 without one.
int64_t window_NextTimerIn()
{
    uint32_t now = OsClock_GetTime();
    int64_t best = -1;
    std::thread::id self = std::this_thread::get_id();
    for (const Timer& timer : windowTimers) {
        if (timer.thread != self)
            continue;
        uint32_t elapsed = now - timer.last;
        // A timer already due gives 0, and otherwise the rest of its period: 30 of 50 ms elapsed
        // leaves 20.
        int64_t wait = elapsed >= timer.period ? 0 : static_cast<int64_t>(timer.period - elapsed);
        if (best < 0 || wait < best)
            best = wait;
    }
    return best;
}

}  // namespace

OsWindow OsWindow_Create(const char* className, const char* title, OsWindowProc proc, uint32_t style,
                         int x, int y, int width, int height)
{
    const OsBackendOps* ops = OsBackend_Ops();
    if (!proc || width <= 0 || height <= 0)
        return nullptr;
    size_t index = 1;
    // Takes the lowest free slot, so the table grows only when every slot is in use.
    while (index < windowRecords.size() && windowRecords[index].live)
        ++index;
    if (index >= windowMaxRecords)
        return nullptr;
    if (index == windowRecords.size())
        windowRecords.emplace_back();
    WindowRecord& record = windowRecords[index];
    // The generation is read before the record is wiped and cut to 20 bits, which with the 12
    // index bits keeps a handle within 32 bits. Zero is skipped when it wraps.
    uint32_t generation = (record.generation + 1) & 0xFFFFF;
    record = WindowRecord{};
    record.generation = generation ? generation : 1;
    record.className = className ? className : "";
    record.title = title ? title : "";
    record.proc = proc;
    record.style = style;
    record.width = width;
    record.height = height;
    OsWindow window = window_Handle(index);
    void* host = ops->createWindow(window, record.title.c_str(), style, x, y, width, height);
    // The record is not live yet, so a failed host window leaves the slot free for the next
    // creation.
    if (!host)
        return nullptr;
    record.host = host;
    // Must be set before OS_MSG_CREATE, since OsWindow_Send reaches live windows only and the
    // procedure may use its handle at once.
    record.live = true;
    // A procedure refuses creation by answering -1; its window then still gets the two destroy
    // messages through OsWindow_Destroy.
    if (OsWindow_Send(window, OS_MSG_CREATE, 0, 0) == -1) {
        OsWindow_Destroy(window);
        return nullptr;
    }
    // Without a window manager, a new visible window of a program with no
    // focus gets it, as a desktop would give it.
    if (OsBackend_Kind() == OS_BACKEND_HEADLESS && (style & OS_WS_VISIBLE) && !windowFocus && window_Find(window))
        OsWindow_HostFocus(window);
    // The procedure may have destroyed the window during creation or while it took the focus, so
    // the handle is checked once more.
    return window_Find(window) ? window : nullptr;
}

int OsWindow_Destroy(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    if (!record || record->destroying)
        return 1;
    record->destroying = true;
    // Both messages go out while the window is still live, so its procedure can read slots, title
    // and host for its own cleanup.
    OsWindow_Send(window, OS_MSG_DESTROY, 0, 0);
    OsWindow_Send(window, OS_MSG_NCDESTROY, 0, 0);
    // The calls above may have moved the records, so the old pointer cannot be used any more.
    record = window_Find(window);
    if (!record)
        return 0;
    if (const OsBackendOps* ops = OsBackend_Ops())
        ops->destroyWindow(record->host);
    record->live = false;
    record->proc = nullptr;
    record->host = nullptr;
    record->frame.clear();
    // Timers and queued messages go with the window, so neither outlives it.
    std::erase_if(windowTimers, [&](const Timer& t) { return t.window == window; });
    {
        std::lock_guard<std::mutex> lock(windowQueueLock);
        std::erase_if(windowQueue, [&](const OsMessage& m) { return m.window == window; });
    }
    // Focus and activation are just cleared here; no other window is chosen or told.
    if (windowFocus == window)
        windowFocus = nullptr;
    if (windowActive == window)
        windowActive = nullptr;
    return 0;
}

void OsWindow_DestroyAll(void)
{
    // The size is read on each pass because destroy handlers may create windows; the loop also
    // reaches those placed in later slots.
    for (size_t i = 1; i < windowRecords.size(); ++i)
        if (windowRecords[i].live)
            OsWindow_Destroy(window_Handle(i));
    windowTimers.clear();
    std::lock_guard<std::mutex> lock(windowQueueLock);
    windowQueue.clear();
    windowAppActive = false;
    windowActive = nullptr;
    windowFocus = nullptr;
}

int OsWindow_IsWindow(OsWindow window)
{
    return window_Find(window) ? 1 : 0;
}

int OsWindow_SetTitle(OsWindow window, const char* title)
{
    WindowRecord* record = window_Find(window);
    if (!record || !title)
        return 1;
    record->title = title;
    OsBackend_Ops()->setTitle(record->host, title);
    return 0;
}

namespace {
int window_CopyText(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Text that is too long is cut to leave room for the terminator: "hello" with size 4 gives
    // "hel" and returns 3.
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
}  // namespace

int OsWindow_GetTitle(OsWindow window, char* buffer, int size)
{
    WindowRecord* record = window_Find(window);
    // A dead window yields an empty string and 0, the same as an empty title.
    return window_CopyText(record ? record->title : std::string(), buffer, size);
}

int OsWindow_GetClassName(OsWindow window, char* buffer, int size)
{
    WindowRecord* record = window_Find(window);
    return window_CopyText(record ? record->className : std::string(), buffer, size);
}

int OsWindow_GetClientSize(OsWindow window, int* width, int* height)
{
    WindowRecord* record = window_Find(window);
    if (!record)
        return 1;
    if (width)
        *width = record->width;
    if (height)
        *height = record->height;
    return 0;
}

int OsWindow_SetClientSize(OsWindow window, int width, int height)
{
    WindowRecord* record = window_Find(window);
    if (!record || width <= 0 || height <= 0)
        return 1;
    OsBackend_Ops()->setClientSize(record->host, width, height);
    // Records the size and tells the procedure. If the back end has already reported the same
    // size, this second report finds no change and sends nothing.
    OsWindow_HostResized(window, width, height);
    return 0;
}

uint32_t OsWindow_GetStyle(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    return record ? record->style : 0;
}

intptr_t OsWindow_GetSlot(OsWindow window, int slot)
{
    WindowRecord* record = window_Find(window);
    if (!record || slot < 0 || slot >= OS_WINDOW_SLOTS)
        return 0;
    return record->slots[slot];
}

intptr_t OsWindow_SetSlot(OsWindow window, int slot, intptr_t value)
{
    WindowRecord* record = window_Find(window);
    if (!record || slot < 0 || slot >= OS_WINDOW_SLOTS)
        return 0;
    intptr_t old = record->slots[slot];
    record->slots[slot] = value;
    return old;
}

int OsWindow_Count(void)
{
    int count = 0;
    for (size_t i = 1; i < windowRecords.size(); ++i)
        count += windowRecords[i].live ? 1 : 0;
    return count;
}

int OsWindow_Minimize(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    if (!record)
        return 1;
    if (!record->minimized) {
        OsBackend_Ops()->minimize(record->host);
        // Updates the flag and sends OS_MSG_SIZE; it does nothing if the back end has reported the
        // change by itself already.
        OsWindow_HostMinimized(window, 1);
    }
    return 0;
}

int OsWindow_Restore(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    if (!record)
        return 1;
    if (record->minimized) {
        OsBackend_Ops()->restore(record->host);
        OsWindow_HostMinimized(window, 0);
    }
    return 0;
}

int OsWindow_IsMinimized(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    return record && record->minimized ? 1 : 0;
}

OsWindow OsWindow_SetActive(OsWindow window)
{
    OsWindow old = windowActive;
    WindowRecord* record = window_Find(window);
    // While another program is active the request is dropped, so this call cannot bring the
    // program to the front. The result is the previously active window either way.
    if (!record || !windowAppActive || old == window)
        return old;
    OsBackend_Ops()->raise(record->host);
    window_Activate(window);
    return old;
}

OsWindow OsWindow_GetActive(void)
{
    return window_Find(windowActive) ? windowActive : nullptr;
}

OsWindow OsWindow_SetFocus(OsWindow window)
{
    OsWindow old = windowFocus;
    // A null window is allowed and takes the focus away from all windows; a dead one changes
    // nothing.
    if (window && !window_Find(window))
        return old;
    if (!windowAppActive)
        return old;   // another program has the user's focus
    window_MoveFocus(window);
    return old;
}

OsWindow OsWindow_GetFocus(void)
{
    return window_Find(windowFocus) ? windowFocus : nullptr;
}

OsWindow OsWindow_GetForeground(void)
{
    return windowAppActive ? OsWindow_GetActive() : nullptr;
}

int OsWindow_IsAppActive(void)
{
    return windowAppActive ? 1 : 0;
}

int OsWindow_PresentFrame(OsWindow window, const uint32_t* pixels, int width, int height)
{
    WindowRecord* record = window_Find(window);
    if (!record || !pixels || width <= 0 || height <= 0)
        return 1;
    // Takes its own copy, so the caller may reuse its pixels after the call. The factors are
    // widened before multiplying to keep large frames from overflowing int.
    record->frame.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    record->frameWidth = width;
    record->frameHeight = height;
    OsBackend_Ops()->present(record->host, pixels, width, height);
    return 0;
}

int OsWindow_ReadFrame(OsWindow window, uint32_t* pixels, int capacity, int* width, int* height)
{
    WindowRecord* record = window_Find(window);
    if (!record || record->frame.empty())
        return 1;
    if (width)
        *width = record->frameWidth;
    if (height)
        *height = record->frameHeight;
    // Capacity counts pixels, and a smaller buffer gets just the first ones. With null pixels the
    // call reports the size alone, so a caller can ask first and allocate afterwards.
    if (pixels && capacity > 0)
        std::copy_n(record->frame.begin(), std::min(record->frame.size(), static_cast<size_t>(capacity)), pixels);
    return 0;
}

// ---- The queue ----

int OsWindow_Post(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    OsMessage m{window, message, wParam, lParam, OsClock_GetTime()};
    std::lock_guard<std::mutex> lock(windowQueueLock);
    // Windows are checked only on the owning thread; a message for a window
    // that died meanwhile is dropped when it is taken.
    windowQueue.push_back(m);
    return 0;
}

// Calls the procedure directly on the caller's thread without touching the queue. A dead window
// answers 0, which callers cannot tell from a procedure's own 0.
intptr_t OsWindow_Send(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowRecord* record = window_Find(window);
    if (!record || !record->proc)
        return 0;
    // Copied out first because the record may move or be cleared while the procedure runs.
    OsWindowProc proc = record->proc;
    return proc(window, message, wParam, lParam);
}

void OsWindow_PostQuit(int exitCode)
{
    // Widening through the signed type keeps a negative code intact when wParam is cast back. The
    // message has no window, so it can be taken only without a window filter.
    OsWindow_Post(nullptr, OS_MSG_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(exitCode)), 0);
}

int OsWindow_Peek(OsMessage* out, OsWindow window, uint32_t first, uint32_t last, int remove)
{
    if (!out)
        return 0;
    // Polled before the lock is taken, because events delivered through OsWindow_HostEvent lock
    // the same mutex.
    OsBackend_Ops()->pollEvents();
    {
        // No window procedure may be called while this is held: one that posts a message would
        // lock the mutex twice.
        std::lock_guard<std::mutex> lock(windowQueueLock);
        for (auto it = windowQueue.begin(); it != windowQueue.end();) {
            if (it->window && !window_Find(it->window)) {
                it = windowQueue.erase(it);   // its window has gone
                continue;
            }
            // The oldest match wins, and messages the filter rejects stay in their order. Without
            // removal the same message is found again by the next call.
            if (window_Matches(*it, window, first, last)) {
                *out = *it;
                if (remove)
                    windowQueue.erase(it);
                return 1;
            }
            ++it;
        }
    }
    // Timers come last, so a queued match delays them. They are made on demand and not stored in
    // the queue.
    return window_DueTimer(out, window, first, last, remove) ? 1 : 0;
}

int OsWindow_Get(OsMessage* out, OsWindow window, uint32_t first, uint32_t last)
{
    if (!out)
        return -1;
    const OsBackendOps* ops = OsBackend_Ops();
    for (;;) {
        // The quit message is still copied to out, so the caller can read the exit code from
        // wParam after the 0.
        if (OsWindow_Peek(out, window, first, last, OS_PEEK_REMOVE))
            return out->message == OS_MSG_QUIT ? 0 : 1;
        int64_t next = window_NextTimerIn();
        bool headless = OsBackend_Kind() == OS_BACKEND_HEADLESS;
        if (next < 0 && (headless || OsWindow_Count() == 0))
            return -1;   // nothing can ever arrive
        if (headless) {
            // A manual clock stands still by itself, so it is moved straight to the next timer. At
            // least 1 ms passes because a due timer rejected by the filter gives next = 0, and the
            // loop would otherwise spin at the same instant.
            if (OsClock_IsManual())
                OsClock_Advance(static_cast<uint32_t>(std::max<int64_t>(next, 1)));
            else
                OsClock_Sleep(static_cast<uint32_t>(std::max<int64_t>(next, 1)));
        } else {
            // Waits in steps of at most 100 ms so the queue is looked at again even with no timer
            // near: 250 ms to go becomes 100, 100 and 50 if nothing arrives.
            uint32_t wait = next < 0 ? 100u : static_cast<uint32_t>(std::clamp<int64_t>(next, 1, 100));
            ops->waitEvents(wait);
        }
    }
}

int OsWindow_Translate(const OsMessage*)
{
    return 0;
}

intptr_t OsWindow_Dispatch(const OsMessage* message)
{
    if (!message || !message->window)
        return 0;
    // A timer with a callback bypasses the window's procedure; one without falls through to it
    // like other messages.
    if (message->message == OS_MSG_TIMER && message->lParam) {
        // The window may have been destroyed between taking the message and dispatching it.
        if (!window_Find(message->window))
            return 0;
        auto callback = reinterpret_cast<OsTimerProc>(message->lParam);
        callback(message->window, message->wParam, message->time);
        return 0;
    }
    return OsWindow_Send(message->window, message->message, message->wParam, message->lParam);
}

intptr_t OsWindow_DefaultProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case OS_MSG_CLOSE:
        // Closing destroys the window by default; a procedure that wants to stay open must handle
        // OS_MSG_CLOSE itself.
        OsWindow_Destroy(window);
        return 0;
    case OS_MSG_SYSCOMMAND:
        if (wParam == OS_SC_MINIMIZE)
            OsWindow_Minimize(window);
        else if (wParam == OS_SC_RESTORE)
            OsWindow_Restore(window);
        else if (wParam == OS_SC_CLOSE)
            OsWindow_Send(window, OS_MSG_CLOSE, 0, 0);
        return 0;
    case OS_MSG_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

int OsWindow_QueueLength(void)
{
    std::lock_guard<std::mutex> lock(windowQueueLock);
    return static_cast<int>(windowQueue.size());
}

// ---- Timers ----

uintptr_t OsWindow_SetTimer(OsWindow window, uintptr_t id, uint32_t periodMs, OsTimerProc callback)
{
    // Id 0 is refused because 0 is the failure result.
    if (!window_Find(window) || id == 0)
        return 0;
    // A period of 0 is raised to 1; otherwise the timer would be due on every look and no time
    // would pass between its messages.
    uint32_t period = std::max<uint32_t>(periodMs, 1);
    uint32_t now = OsClock_GetTime();
    for (Timer& timer : windowTimers) {
        // Setting an existing timer again replaces its period and callback, restarts the count and
        // moves it to the calling thread.
        if (timer.window == window && timer.id == id) {
            timer.period = period;
            timer.last = now;
            timer.callback = callback;
            timer.thread = std::this_thread::get_id();
            return id;
        }
    }
    windowTimers.push_back(Timer{window, id, period, now, callback, std::this_thread::get_id()});
    return id;
}

int OsWindow_KillTimer(OsWindow window, uintptr_t id)
{
    size_t before = windowTimers.size();
    // No waiting message needs to be withdrawn, since a due timer is not queued ahead.
    std::erase_if(windowTimers, [&](const Timer& t) { return t.window == window && t.id == id; });
    return windowTimers.size() != before ? 1 : 0;
}

// ---- Events of the back ends and of tests ----

OsWindow OsWindow_FromHost(void* host)
{
    if (!host)
        return nullptr;
    // Finds live windows only, so a host event that arrives after destruction maps to no window.
    for (size_t i = 1; i < windowRecords.size(); ++i)
        if (windowRecords[i].live && windowRecords[i].host == host)
            return window_Handle(i);
    return nullptr;
}

void* OsWindow_Host(OsWindow window)
{
    WindowRecord* record = window_Find(window);
    return record ? record->host : nullptr;
}

void OsWindow_HostEvent(const OsMessage* message)
{
    if (!message)
        return;
    std::lock_guard<std::mutex> lock(windowQueueLock);
    if (message->message == OS_MSG_PAINT) {
        // A repaint covers what the waiting one asked for, so a second paint for the same window
        // is dropped; other messages are all kept.
        for (const OsMessage& m : windowQueue)
            if (m.window == message->window && m.message == OS_MSG_PAINT)
                return;   // one paint is enough
    }
    windowQueue.push_back(*message);
}

void OsWindow_HostResized(OsWindow window, int width, int height)
{
    WindowRecord* record = window_Find(window);
    // Ignoring an unchanged size stops a second OS_MSG_SIZE when a change is reported both by the
    // caller and by the back end.
    if (!record || width <= 0 || height <= 0 || (record->width == width && record->height == height))
        return;
    record->width = width;
    record->height = height;
    bool minimized = record->minimized;
    // While minimized the new size is only stored; OsWindow_HostMinimized reports it on restore.
    if (!minimized)
        OsWindow_Send(window, OS_MSG_SIZE, OS_SIZE_RESTORED,
                      static_cast<intptr_t>((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
}

void OsWindow_HostMinimized(OsWindow window, int minimized)
{
    WindowRecord* record = window_Find(window);
    if (!record || record->minimized == (minimized != 0))
        return;
    // Stored before the message so that the procedure sees the new state through
    // OsWindow_IsMinimized.
    record->minimized = minimized != 0;
    intptr_t size = minimized ? 0 : static_cast<intptr_t>((record->width & 0xFFFF) | ((record->height & 0xFFFF) << 16));
    OsWindow_Send(window, OS_MSG_SIZE, minimized ? OS_SIZE_MINIMIZED : OS_SIZE_RESTORED, size);
}

void OsWindow_HostFocus(OsWindow window)
{
    if (window && !window_Find(window))
        return;
    if (!window) {
        if (!windowAppActive)
            return;
        // Another program takes the focus: the active window is deactivated,
        // then every window hears that the program lost the activation.
        OsWindow old = windowActive;
        // Cleared before the messages, so a procedure that asks for the active window during them
        // gets none.
        windowActive = nullptr;
        OsKeyboard_ResetState();   // releases will go to the other program
        window_SendActivate(old, OS_ACTIVE_NONE, nullptr);
        windowAppActive = false;
        window_SendToAll(OS_MSG_ACTIVATEAPP, 0);
        // Read only now because the procedures called above may have moved the focus or destroyed
        // its window.
        OsWindow lost = windowFocus;
        windowFocus = nullptr;
        if (window_Find(lost))
            OsWindow_Send(lost, OS_MSG_KILLFOCUS, 0, 0);
        return;
    }
    if (!windowAppActive) {
        // The program becomes active before any window does: every window hears OS_MSG_ACTIVATEAPP
        // first, then this one gets its activation and focus. When the program is active already,
        // that first step is skipped.
        windowAppActive = true;
        window_SendToAll(OS_MSG_ACTIVATEAPP, 1);
        if (!windowAppActive || !window_Find(window))
            return;   // a procedure changed the state meanwhile
    }
    window_Activate(window);
}

int OsWindow_InjectFocus(OsWindow window)
{
    if (window && !window_Find(window))
        return 1;
    OsWindow_HostFocus(window);
    return 0;
}

int OsWindow_InjectMinimize(OsWindow window, int minimized)
{
    if (!window_Find(window))
        return 1;
    if (minimized) {
        OsWindow_Minimize(window);
        // Minimizing also takes the focus from the whole program, as if the user had turned to
        // another one; restoring gives it back to this window.
        OsWindow_HostFocus(nullptr);
    } else {
        OsWindow_Restore(window);
        OsWindow_HostFocus(window);
    }
    return 0;
}

int OsWindow_InjectClose(OsWindow window)
{
    if (!window_Find(window))
        return 1;
    // Queued rather than sent, so the close is handled when the message loop takes and dispatches
    // it, not inside this call.
    OsMessage m{window, OS_MSG_CLOSE, 0, 0, OsClock_GetTime()};
    OsWindow_HostEvent(&m);
    return 0;
}
