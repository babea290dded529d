#include "core/Task.h"

#include "core/List.h"
#include "core/ModuleLife.h"

static ModuleLife task_life = {"Task", nullptr, false, false};
static LIST task_list;                 // every task, from startup to shutdown

// Earliest due time of the waiting (not suspended) tasks, so that a pass in
// which nothing can be due costs one clock reading. It may be earlier than
// any task (then a pass finds nothing), never later than one.
static bool task_haveEarliest;
static uint32_t task_earliest;

static bool task_processing;           // inside Task_Process
static TaskRecord* task_running;       // the task whose callback runs
static bool task_runningRemoved;       // its owner removed it meanwhile

static const uint32_t TASK_NONE_WAITING = 0x7FFFFFFFu;
static const uint32_t TASK_LIST_GROWTH = 10;

#define PHS (task_life.phs)

// True when `due` lies before `now` on the wrapping clock.
static bool task_IsBefore(uint32_t due, uint32_t now)
{
    return int32_t(due - now) < 0;
}

// The due time `delay` ms from a clock reading. A real due time never takes
// the suspended mark: it runs 1 ms later instead.
static uint32_t task_DueAfter(uint32_t now, int32_t delay)
{
    if (delay == TASK_SUSPEND)
        return TASK_SUSPENDED;
    uint32_t due = now + uint32_t(delay);
    return due == TASK_SUSPENDED ? due + 1 : due;
}

static void task_LowerEarliest(uint32_t due)
{
    if (due == TASK_SUSPENDED)
        return;
    if (!task_haveEarliest || task_IsBefore(due, task_earliest)) {
        task_earliest = due;
        task_haveEarliest = true;
    }
}

static void task_ResetSchedule(void)
{
    task_haveEarliest = false;
    task_earliest = TASK_NONE_WAITING;
}

static int task_Pause(void)
{
    return 0;
}

static void task_Resume(void)
{
}

int Task_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&task_life, services, desc, Task_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Task_SysTerminate;
        desc->startup = Task_SysStartup;
        desc->shutdown = Task_SysShutdown;
        desc->save = Task_Save;
        desc->restore = Task_Restore;
        desc->pause = task_Pause;
        desc->resume = task_Resume;
    }
    return 0;
}

int Task_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&task_life) != 0)
        return 1;
    task_list = List_Create(sizeof(TaskRecord), TASK_LIST_GROWTH);
    if (!task_list) {
        ModuleLife_Failed(&task_life);
        return 1;
    }
    task_ResetSchedule();
    ModuleLife_Started(&task_life);
    return 0;
}

void Task_SysShutdown(void)
{
    ModuleLife_Shutdown(&task_life);
    if (task_list) {
        List_Destroy(task_list);
        task_list = nullptr;
    }
    task_ResetSchedule();
}

void Task_SysTerminate(void)
{
    ModuleLife_Terminate(&task_life);
}

int Task_Save(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&task_life, transfer, ModuleTag("TskB"), "Saving: Task System ") != 0) {
        ModuleLife_Failed(&task_life);
        return 1;
    }
    ModuleLife_Success(&task_life);
    return 0;
}

int Task_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&task_life, transfer, ModuleTag("TskB")) != 0)
        return 1;
    ModuleLife_Success(&task_life);
    return 0;
}

TaskRecord* Task_Add(TaskFunc callback, int32_t delay)
{
    if (!task_list)
        return nullptr;
    TaskRecord* task = static_cast<TaskRecord*>(List_AddItem(task_list));
    if (!task)
        return nullptr;
    task->callback = callback;
    task->arg = 0;
    task->dueTime = task_DueAfter(PHS->getTime(), delay);
    task_LowerEarliest(task->dueTime);
    return task;
}

void Task_Remove(TaskRecord* task)
{
    if (!task || !task_list)
        return;
    // The running task's node is still in use by the pass; it goes as soon
    // as its callback returns.
    if (task == task_running) {
        task_runningRemoved = true;
        return;
    }
    List_RemoveItem(task_list, task);
}

TaskRecord* Task_SetArg(TaskRecord* task, intptr_t arg)
{
    if (task)
        task->arg = arg;
    return task;
}

uint32_t Task_SetDelay(TaskRecord* task, int32_t delay)
{
    if (task) {
        task->dueTime = task_DueAfter(PHS->getTime(), delay);
        task_LowerEarliest(task->dueTime);
    }
    return task_haveEarliest ? task_earliest : TASK_NONE_WAITING;
}

void Task_Process(void)
{
    if (!task_list || task_processing)
        return;
    uint32_t now = PHS->getTime();
    if (!task_haveEarliest || !task_IsBefore(task_earliest, now))
        return;
    task_haveEarliest = false;
    task_processing = true;
    // Removing the task the walk stands on keeps the walk valid, so every
    // task, including those the callbacks add, is visited once.
    for (void* item = List_GetFirst(task_list); item; item = List_GetNext(task_list)) {
        TaskRecord* task = static_cast<TaskRecord*>(item);
        if (task->dueTime != TASK_SUSPENDED && task_IsBefore(task->dueTime, now)) {
            task_running = task;
            task_runningRemoved = false;
            int32_t result = task->callback(task->arg);
            task_running = nullptr;
            if (result == TASK_REMOVE || task_runningRemoved) {
                List_RemoveItem(task_list, task);
                continue;
            }
            task->dueTime = task_DueAfter(PHS->getTime(), result);
        }
        task_LowerEarliest(task->dueTime);
    }
    task_processing = false;
}

int Task_SaveTask(SaveTransferFunc transfer, TaskRecord* task)
{
    if (!task)
        return 1;
    uint32_t due = task->dueTime;
    uint32_t arg = 0;
    if (task->arg >= INT32_MIN && task->arg <= INT32_MAX)
        arg = uint32_t(int32_t(task->arg));
    else
        PHS->warningPrint("Task_SaveTask: argument does not fit a saved word, saved as 0\n");
    int result = ModuleLife_TransferDword(transfer, &due);
    result |= ModuleLife_TransferDword(transfer, &arg);
    return result != 0 ? 1 : 0;
}

int Task_RestoreTask(SaveTransferFunc transfer, TaskRecord** place, TaskFunc callback)
{
    *place = nullptr;
    TaskRecord* task = Task_Add(callback, 0);
    // The two words are read even without a task, so the stream stays in step.
    uint32_t due = 0;
    uint32_t arg = 0;
    int result = ModuleLife_TransferDword(transfer, &due);
    result |= ModuleLife_TransferDword(transfer, &arg);
    if (!task)
        return 1;
    if (result != 0) {
        Task_Remove(task);
        return 1;
    }
    task->dueTime = due;
    task->arg = intptr_t(int32_t(arg));
    task_LowerEarliest(due);
    *place = task;
    return 0;
}
