#pragma once

// Units of work that a task list runs every frame, in the update phase or
// in the draw phase. The platform keeps one list (the user-interface
// coroutine among others) and every modal window one (its windows' timers
// and animations).

#include <list>
#include <vector>

namespace ZB50 {

constexpr int kPhaseUpdate = 0;
constexpr int kPhaseDraw = 1;

class TTask {
public:
    TTask() = default;
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;
    virtual ~TTask() = default;
    // A plain task is ready in both phases of every frame.
    virtual bool IsReady(int phase);
    // False ends the task: its list deletes it.
    virtual bool Run() = 0;
};

// Owns its tasks. A task may add, remove or clear tasks from inside its own
// Run: removals and clears made during a pass take effect when the pass ends.
class TTaskList {
public:
    TTaskList() = default;
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;
    ~TTaskList();

    // Appends; the list owns the task from then on. Null is ignored.
    void Add(TTask* task);
    // Hands the task back to the caller, who owns it again; false when it is
    // not in the list. During a pass it stops running at once and leaves the
    // list when the pass ends.
    bool Remove(TTask* task);
    void Run(int phase);
    // Deletes every task (at the end of the pass when called during one).
    void Clear();

    bool IsRunning() const { return mRunning; }
    bool Contains(const TTask* task) const;
    std::size_t GetSize() const { return mTasks.size(); }

private:
    bool IsRemoved(const TTask* task) const;

    bool mRunning = false;
    // A linked list, so tasks appended during a pass are reached in it and the
    // current task can leave without disturbing the walk.
    std::list<TTask*> mTasks;
    std::vector<TTask*> mRemoved;
    std::vector<TTask*> mToDelete;
};

} // namespace ZB50
