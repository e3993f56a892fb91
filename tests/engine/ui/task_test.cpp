/*
 * Checks who owns a task, and when it dies, while a task list is being run. The tasks write their
 * runs and their destruction to one shared log, so a single comparison covers both the order of
 * work and the moment of deletion. The list deletes tasks that finish or are cleared, while a task
 * taken out with Remove goes back to the caller, who must delete it.
 */
#include "engine/ui/task.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

// A task that notes its runs and deaths and does what it is told in Run.
struct Step : TTask {
    Step(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
    ~Step() override { log->push_back(name + " deleted"); }
    bool IsReady(int phase) override { return phase == kPhaseUpdate || drawReady; }
    bool Run() override {
        log->push_back(name);
        // Calling an empty std::function would throw, so a Step without an action skips this.
        if (action) action();
        return keep;
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> action;
    bool keep = true;
    bool drawReady = false;
};

class TaskListTest : public ::testing::Test {
protected:
    Step* Make(const char* name) {
        auto* s = new Step(name, &log);
        list.Add(s);
        return s;
    }
    // Declared before the list and so destroyed after it: a Step deleted along with the list can
    // still write here.
    std::vector<std::string> log;
    TTaskList list;
};

TEST_F(TaskListTest, TaskRemovingItselfLeavesAtTheEndOfThePassUndeleted) {
    Step* a = Make("a");
    Make("b");
    a->action = [&] { EXPECT_TRUE(list.Remove(a)); };
    list.Run(kPhaseUpdate);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(list.Contains(a));
    EXPECT_FALSE(list.Remove(a));
    delete a; // ours again
}

TEST_F(TaskListTest, TaskAddedDuringAPassRunsInIt) {
    Step* a = Make("a");
    bool added = false;
    a->action = [&] {
        if (added) return;
        added = true;
        auto* late = new Step("late", &log);
        late->keep = false;
        list.Add(late);
    };
    list.Run(kPhaseUpdate);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "late", "late deleted"}));
}

TEST_F(TaskListTest, ClearDuringAPassSkipsTheRestAndDeletesAllAtTheEnd) {
    Step* a = Make("a");
    Make("b");
    // The list can't delete a at this point, because a is still inside its own Run.
    a->action = [&] { list.Clear(); };
    list.Run(kPhaseUpdate);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a deleted", "b deleted"}));
    EXPECT_EQ(list.GetSize(), 0u);
}

TEST_F(TaskListTest, TaskRemovedAfterAClearDuringThePassIsHandedBack) {
    Step* a = Make("a");
    Step* b = Make("b");
    a->action = [&] {
        list.Clear();
        EXPECT_TRUE(list.Remove(b));
    };
    list.Run(kPhaseUpdate);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a deleted"}));
    delete b;
}

TEST_F(TaskListTest, FinishedTasksAreDeletedAndDrawPassRunsOnlyDrawReadyTasks) {
    Step* a = Make("a");
    Step* b = Make("b");
    b->drawReady = true;
    // Has no effect in the draw pass, where a isn't ready and never runs. In the update pass a is
    // deleted at once, before b runs.
    a->keep = false;
    list.Run(kPhaseDraw);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    list.Run(kPhaseUpdate);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "a deleted", "b"}));
    EXPECT_EQ(list.GetSize(), 1u);
}

TEST_F(TaskListTest, RemovingAnAbsentTaskChangesNothing) {
    Make("a");
    Step stranger("stranger", &log);
    EXPECT_FALSE(list.Remove(&stranger));
    EXPECT_EQ(list.GetSize(), 1u);
}

} // namespace
} // namespace ZB50
