/*
 * Tests the task scheduler: a callback runs once game time has passed its due time, and its answer
 * removes the task, suspends it or makes it due again that many milliseconds later. Callbacks note
 * their argument or a fixed number in `runs`, which shows the order and number of runs. The
 * fixture moves the clock by hand, and Run() follows each clock step with a Task_Process pass.
 * Save and restore go through WriteBytes and ReadBytes, which share `stream`; `readPos` goes back
 * to 0 before each restore.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/GameClock.h"
#include "core/List.h"
#include "core/Module.h"
#include "core/Services.h"
#include "core/Task.h"
#include "core/Term.h"
#include "platform/OsClock.h"
#include "tests/core/TermLines.h"

namespace {

// What the callbacks saw, in call order, and what they answer.
std::vector<intptr_t> runs;
int32_t answer;

int32_t Record(intptr_t arg)
{
    runs.push_back(arg);
    return answer;
}

int32_t Every100(intptr_t arg)
{
    runs.push_back(arg);
    return 100;
}

int32_t RemoveMe(intptr_t arg)
{
    runs.push_back(arg);
    return TASK_REMOVE;
}

class TaskTest : public ::testing::Test {
protected:
    ModuleServices services{};

    void SetUp() override
    {
        Services_FillDefaults(&services);
        OsClock_SetManual(1);
        OsClock_SetTime(50000);
        GameClock_Reset();
        // Game time starts at 1000 while the OS clock reads 50000, so due times are counted from
        // 1000 unless a test sets the clock itself.
        GameClock_Set(1000);
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        ASSERT_EQ(Task_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Task_SysStartup(), 0);
        runs.clear();
        answer = TASK_REMOVE;
    }
    void TearDown() override
    {
        Task_SysShutdown();
        Task_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        GameClock_Reset();
        OsClock_SetManual(0);
    }
    // Steps the clock by `ms` in steps of `step`, processing after each.
    void Run(uint32_t ms, uint32_t step = 1)
    {
        // The last step is a whole one, so an `ms` that is no multiple of `step` overshoots; with
        // `ms` 0 there is neither a step nor a pass.
        for (uint32_t t = 0; t < ms; t += step) {
            OsClock_Advance(step);
            Task_Process();
        }
    }
};

TEST_F(TaskTest, DelayZeroRunsOnTheFirstLaterReading)
{
    TaskRecord* task = Task_Add(Record, 0);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->arg, 0);
    Task_Process();
    EXPECT_TRUE(runs.empty());   // due exactly now: waits
    OsClock_Advance(1);
    Task_Process();
    EXPECT_EQ(runs.size(), 1u);
    Run(50);
    EXPECT_EQ(runs.size(), 1u);  // removed by its -1
}

TEST_F(TaskTest, RepeatingTaskKeepsItsPeriodAndStopsWithTheClock)
{
    Task_Add(Every100, 100);
    Run(1000, 10);
    EXPECT_EQ(runs.size(), 9u);   // due at 100, then 100 after each run
    GameClock_Pause(1);
    Run(5000, 10);
    EXPECT_EQ(runs.size(), 9u);
    GameClock_Pause(0);
    Run(1000, 10);
    // A new due time counts from the run, not from the previous due time: with steps of 10 the
    // runs come at 110, 220 and so on to 990, nine in the first 1000 ms. Counting from the due
    // time would put them at 110, 210, 310 and give 19 here.
    EXPECT_EQ(runs.size(), 18u);
}

TEST_F(TaskTest, RemovedTaskDoesNotStopTheOtherDueTasks)
{
    Task_SetArg(Task_Add(RemoveMe, 5), 1);
    Task_SetArg(Task_Add(Every100, 5), 2);
    Task_SetArg(Task_Add(RemoveMe, 5), 3);
    Task_SetArg(Task_Add(Every100, 500), 4);
    Run(10);
    EXPECT_EQ(runs, (std::vector<intptr_t>{1, 2, 3}));
    runs.clear();
    Run(100);
    EXPECT_EQ(runs, (std::vector<intptr_t>{2}));
}

TEST_F(TaskTest, SuspendedTaskWaitsForSetDelay)
{
    TaskRecord* task = Task_Add(Record, TASK_SUSPEND);
    EXPECT_EQ(task->dueTime, TASK_SUSPENDED);
    Run(5000, 100);
    EXPECT_TRUE(runs.empty());

    uint32_t now = GameClock_GetTime();
    EXPECT_EQ(Task_SetDelay(task, 20), now + 20);   // the new earliest due time
    answer = TASK_SUSPEND;                          // suspends itself after running
    Run(30);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(task->dueTime, TASK_SUSPENDED);
    Run(5000, 100);
    EXPECT_EQ(runs.size(), 1u);

    answer = TASK_REMOVE;
    Task_SetDelay(task, 0);
    Run(2);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(TaskTest, SetDelayReportsNothingWaitingWhenAllAreSuspended)
{
    TaskRecord* a = Task_Add(Record, TASK_SUSPEND);
    EXPECT_EQ(Task_SetDelay(a, TASK_SUSPEND), 0x7FFFFFFFu);
}

TEST_F(TaskTest, ArgumentIsPointerSized)
{
    static int target;
    intptr_t pointer = reinterpret_cast<intptr_t>(&target);
    TaskRecord* task = Task_Add(Record, 0);
    EXPECT_EQ(Task_SetArg(task, pointer), task);
    Run(1);
    EXPECT_EQ(runs, std::vector<intptr_t>{pointer});
}

// Tasks scheduled on one side of the clock's 2^32 wrap must run on the other.
TEST_F(TaskTest, DueTimesWorkAcrossTheClockWrap)
{
    struct Case {
        uint32_t start;
        int32_t delay;
        uint32_t runsAfter;   // ms after start at which the first run happens
    };
    // A task runs on the first reading after its due time. In the third case 0xFFFFFFF0 + 14 is
    // 0xFFFFFFFE, the value of TASK_SUSPENDED, so the due time becomes 0xFFFFFFFF and the run
    // comes when the clock reads 0, 16 ms after the start.
    const Case cases[] = {
        {0xFFFFFFF0u, 5, 6},        // due before the wrap, processed after it
        {0xFFFFFFF0u, 0x20, 0x21},  // due after the wrap
        {0xFFFFFFF0u, 14, 16},      // would land on the suspended mark: 1 ms later
        {0x7FFFFFF0u, 0x20, 0x21},  // across the sign boundary
        {0xFFFFFFFFu, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " + " << c.delay);
        runs.clear();
        GameClock_Set(c.start);
        Task_Add(Record, c.delay);
        Run(c.runsAfter - 1);
        EXPECT_TRUE(runs.empty());
        Run(1);
        EXPECT_EQ(runs.size(), 1u);
    }
}

TEST_F(TaskTest, RepeatingTaskKeepsRunningThroughTheWrap)
{
    GameClock_Set(0xFFFFFF00u);
    Task_Add(Every100, 100);
    Run(1000, 10);
    EXPECT_EQ(runs.size(), 9u);
}

// The callbacks get nothing but their argument, so the tests share tasks and delays with them
// through these.
TaskRecord* other;
TaskRecord* added;
int32_t addDelay;

int32_t AddsATask(intptr_t)
{
    runs.push_back(1);
    added = Task_Add(Record, addDelay);
    Task_SetArg(added, 2);
    return TASK_REMOVE;
}

TEST_F(TaskTest, TasksAddedByACallbackRunInTheSamePassOnlyWhenAlreadyDue)
{
    struct Case {
        int32_t delay;
        std::vector<intptr_t> firstPass;
    };
    // The adder runs 1 ms after it was added. A delay of -5 makes the new task overdue at once, so
    // the same pass reaches it; with 0 it is due exactly now and waits.
    const Case cases[] = {{-5, {1, 2}}, {0, {1}}, {TASK_SUSPEND, {1}}};
    answer = 100;   // the added task stays until removed below
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        runs.clear();
        addDelay = c.delay;
        Task_Add(AddsATask, 0);
        Run(1);
        EXPECT_EQ(runs, c.firstPass);
        // Had Record answered TASK_REMOVE, the task of the -5 case would be gone by now and
        // `added` would point to a removed record.
        Task_Remove(added);
    }
}

int32_t RemovesOther(intptr_t)
{
    runs.push_back(1);
    Task_Remove(other);
    return 100;
}

int32_t RemovesItself(intptr_t)
{
    runs.push_back(9);
    Task_Remove(other);   // `other` is this very task here
    return 100;
}

int32_t ProcessesAgain(intptr_t)
{
    runs.push_back(7);
    OsClock_Advance(1000);
    Task_Process();
    return TASK_REMOVE;
}

TEST_F(TaskTest, CallbacksMayRemoveOtherTasks)
{
    Task_Add(RemovesOther, 0);
    other = Task_Add(Record, 0);
    Task_SetArg(other, 5);
    Run(3);
    EXPECT_EQ(runs, std::vector<intptr_t>{1});
}

TEST_F(TaskTest, CallbackRemovingItsOwnTaskEndsItSafely)
{
    other = Task_Add(RemovesItself, 0);
    Task_SetArg(Task_Add(Record, 0), 3);
    // The callback answers 100 after removing its own task; 300 ms are enough to show that this
    // answer does not schedule it again, and that the task behind it still gets its turn.
    Run(300);
    EXPECT_EQ(runs, (std::vector<intptr_t>{9, 3}));
}

TEST_F(TaskTest, ProcessInsideACallbackDoesNothing)
{
    answer = 100;
    Task_SetArg(Task_Add(Record, 0), 4);
    Task_Add(ProcessesAgain, 0);
    Run(1);
    // Advancing 1000 ms inside the callback makes the first task due again, its answer being 100,
    // so a nested pass that ran tasks would add a second 4.
    EXPECT_EQ(runs, (std::vector<intptr_t>{4, 7}));
}

std::vector<uint8_t> stream;
size_t readPos;

int WriteBytes(void* buffer, uint32_t count)
{
    stream.insert(stream.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
    return 0;
}

int ReadBytes(void* buffer, uint32_t count)
{
    // A read that does not fit fails as a whole: nothing is copied, and the position moves to the
    // end, so a later read of one byte or more fails too.
    if (readPos + count > stream.size()) {
        readPos = stream.size();
        return 1;
    }
    std::memcpy(buffer, stream.data() + readPos, count);
    readPos += count;
    return 0;
}

TEST_F(TaskTest, SaveAndRestoreKeepDueTimeAndArgument)
{
    TaskRecord* task = Task_Add(Record, 250);
    Task_SetArg(task, -7);
    uint32_t due = task->dueTime;
    stream.clear();
    ASSERT_EQ(Task_SaveTask(WriteBytes, task), 0);
    const uint8_t expected[8] = {uint8_t(due), uint8_t(due >> 8), uint8_t(due >> 16), uint8_t(due >> 24),
                                 0xF9, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(stream, std::vector<uint8_t>(expected, expected + 8));
    Task_Remove(task);

    // A later game runs on; restoring puts the clock back to the saved time.
    Run(10000, 1000);
    TaskRecord* restored = reinterpret_cast<TaskRecord*>(1);
    readPos = 0;
    ASSERT_EQ(Task_RestoreTask(ReadBytes, &restored, Record), 0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->dueTime, due);
    EXPECT_EQ(restored->arg, -7);
    // The due time is saved as an absolute time, so the clock has to go back as well: from 1000 it
    // takes 250 ms to reach 1250, and the run comes 1 ms later.
    GameClock_Set(due - 250);
    Run(250);
    EXPECT_TRUE(runs.empty());
    Run(1);
    EXPECT_EQ(runs, std::vector<intptr_t>{-7});
}

TEST_F(TaskTest, SavedTaskNeverCarriesAnAddress)
{
    static int target;
    TaskRecord* task = Task_Add(Record, TASK_SUSPEND);
    Task_SetArg(task, reinterpret_cast<intptr_t>(&target));
    stream.clear();
    ASSERT_EQ(Task_SaveTask(WriteBytes, task), 0);
    ASSERT_EQ(stream.size(), 8u);
    // An address above INT32_MAX does not fit the 4 bytes and is written as 0; a smaller one
    // cannot be told from a plain number, so it is not checked.
    if (reinterpret_cast<intptr_t>(&target) > INT32_MAX) {
        EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 4, stream.end()), std::vector<uint8_t>(4, 0));
    }
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 4),
              (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST_F(TaskTest, SaveAndRestoreFailures)
{
    stream.clear();
    EXPECT_EQ(Task_SaveTask(WriteBytes, nullptr), 1);
    EXPECT_TRUE(stream.empty());

    // A stream that ends early leaves no task behind.
    stream = {1, 0, 0, 0, 2, 0};
    readPos = 0;
    // The stream holds 6 of the 8 bytes. Its due time of 1 lies before the clock's 1000, so a task
    // left behind would run in the 300 ms below; the non-null start value shows that the failed
    // restore really sets the pointer to null.
    TaskRecord* restored = reinterpret_cast<TaskRecord*>(1);
    EXPECT_EQ(Task_RestoreTask(ReadBytes, &restored, Record), 1);
    EXPECT_EQ(restored, nullptr);
    answer = 100;
    Run(300);
    EXPECT_TRUE(runs.empty());
}

std::vector<uint8_t> saved;
TEST_F(TaskTest, ModuleSaveMovesOnlyItsHeader)
{
    uint32_t oldFlags = Services_debugFlags;
    // Without this switch the status line would not reach the console and `captured` would stay
    // empty.
    Services_debugFlags |= DEBUGFLAG_LOG;
    termlines::Text captured;   // the console's lines since the mark
    captured.clear();
    stream.clear();
    EXPECT_EQ(Task_Save(WriteBytes), 0);
    Services_debugFlags = oldFlags;
    EXPECT_EQ(captured, "(S) Saving: Task System (S) (Success)\n");
    const uint8_t expected[12] = {'T', 's', 'k', 'B', 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stream, std::vector<uint8_t>(expected, expected + 12));
    readPos = 0;
    EXPECT_EQ(Task_Restore(ReadBytes), 0);
    stream[3] = 'b';
    readPos = 0;
    EXPECT_EQ(Task_Restore(ReadBytes), 1);
}

TEST_F(TaskTest, ShutdownDropsEveryTask)
{
    Task_Add(Every100, 0);
    Task_SysShutdown();
    EXPECT_EQ(Task_Add(Record, 0), nullptr);
    Run(200);
    EXPECT_TRUE(runs.empty());
    // TearDown shuts the task system down once more, so it is started again first.
    ASSERT_EQ(Task_SysStartup(), 0);
}

}  // namespace
