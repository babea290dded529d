// Timed tasks: callbacks that run when the game clock (services getTime, in
// milliseconds) passes their due time. The main loop and the modal loops call
// Task_Process once per pass; since the game clock stands still while the
// game is paused, nothing falls due during a pause.
//
// Due times are unsigned 32-bit clock readings compared by their wrapping
// difference, so scheduling keeps working across the 2^32 ms wrap of the
// clock as long as no task waits more than 2^31 ms (about 24 days).
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

// A task's callback gets the task's argument. It returns the delay in ms
// before the next run, TASK_REMOVE to end the task or TASK_SUSPEND to wait
// until Task_SetDelay reschedules it. It must not Task_Remove its own task
// (return TASK_REMOVE instead); it may add tasks and reschedule or remove
// other tasks.
typedef int32_t (*TaskFunc)(intptr_t arg);

enum : int32_t {
    TASK_REMOVE = -1,
    TASK_SUSPEND = -2,
};

// The due time of a suspended task; it is never due.
constexpr uint32_t TASK_SUSPENDED = 0xFFFFFFFEu;

// An item of the module's task list. The owner holds the record's address as
// its task handle until the task ends.
struct TaskRecord {
    TaskFunc callback;
    uint32_t dueTime;    // game-clock ms, or TASK_SUSPENDED
    intptr_t arg;        // handed to the callback; 0 when the task is created
};

// Life cycle ("Task", save tag "TskB"; save and restore move only the
// header, owners save their own tasks with Task_SaveTask). Startup creates
// the task list, shutdown destroys it with every task in it.
int Task_SysInitialize(ModuleServices* services, ModuleDesc* desc);
int Task_SysStartup(void);
void Task_SysShutdown(void);
void Task_SysTerminate(void);
int Task_Save(SaveTransferFunc transfer);
int Task_Restore(SaveTransferFunc transfer);

// New task due after `delay` ms (TASK_SUSPEND: suspended), argument 0.
// Returns the task, 0 when the module is not started or memory is short.
TaskRecord* Task_Add(TaskFunc callback, int32_t delay);
void Task_Remove(TaskRecord* task);                     // task 0: nothing
TaskRecord* Task_SetArg(TaskRecord* task, intptr_t arg); // returns task
// Due after `delay` ms from now (TASK_SUSPEND: suspended). Returns the
// earliest due time of all tasks, 0x7FFFFFFF when none is waiting.
uint32_t Task_SetDelay(TaskRecord* task, int32_t delay);
// Runs every task whose due time is before now; a task due exactly now
// waits for the next pass. Calls from inside a callback do nothing.
void Task_Process(void);

// Moves the due time and the argument, each as one 32-bit little-endian word.
// The argument is saved only when it fits in a signed 32-bit word, else as 0:
// no address ever goes into a save. Owners that keep a pointer in the
// argument set it again after restoring. Returns 0, 1 when task is 0.
int Task_SaveTask(SaveTransferFunc transfer, TaskRecord* task);
// Creates a task with `callback`, reads the two words Task_SaveTask wrote and
// stores the task in *place (0 first). Returns 0, 1 when the words could not
// be read or the task could not be created (then *place stays 0).
int Task_RestoreTask(SaveTransferFunc transfer, TaskRecord** place, TaskFunc callback);
