#include "engine/ui/task.h"

#include <algorithm>

namespace ZB50 {

bool TTask::IsReady(int) {
    return true;
}

TTaskList::~TTaskList() {
    Clear();
}

bool TTaskList::Contains(const TTask* task) const {
    return std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end();
}

bool TTaskList::IsRemoved(const TTask* task) const {
    return std::find(mRemoved.begin(), mRemoved.end(), task) != mRemoved.end();
}

void TTaskList::Add(TTask* task) {
    if (task != nullptr) mTasks.push_back(task);
}

bool TTaskList::Remove(TTask* task) {
    auto it = std::find(mTasks.begin(), mTasks.end(), task);
    if (it == mTasks.end()) return false;
    // The caller owns it again, so a pending clear must not delete it.
    std::erase(mToDelete, task);
    if (mRunning) {
        if (!IsRemoved(task)) mRemoved.push_back(task);
    } else {
        mTasks.erase(it);
    }
    return true;
}

void TTaskList::Run(int phase) {
    if (mRunning) return; // a task running its own list again would walk it twice
    mRunning = true;
    // Nothing leaves the list during the pass but the task that just ran, so
    // the next position is taken after each run: tasks appended meanwhile,
    // even behind the last one, are reached in this pass.
    for (auto it = mTasks.begin(); it != mTasks.end();) {
        TTask* task = *it;
        bool finished = !IsRemoved(task) && task->IsReady(phase) && !task->Run();
        auto next = std::next(it);
        if (finished) {
            // Run may have removed or cleared it meanwhile; it is done either way.
            std::erase(mToDelete, task);
            std::erase(mRemoved, task);
            mTasks.erase(it);
            delete task;
        }
        it = next;
    }
    mRunning = false;
    std::vector<TTask*> removed;
    removed.swap(mRemoved);
    for (TTask* task : removed)
        mTasks.remove(task);
    std::vector<TTask*> doomed;
    doomed.swap(mToDelete);
    for (TTask* task : doomed)
        delete task;
}

void TTaskList::Clear() {
    if (mRunning) {
        for (TTask* task : mTasks) {
            if (!IsRemoved(task)) mRemoved.push_back(task);
            if (std::find(mToDelete.begin(), mToDelete.end(), task) == mToDelete.end())
                mToDelete.push_back(task);
        }
        return;
    }
    std::list<TTask*> tasks;
    tasks.swap(mTasks);
    std::vector<TTask*> removed;
    removed.swap(mRemoved);
    std::vector<TTask*> doomed;
    doomed.swap(mToDelete);
    for (TTask* task : tasks)
        if (std::find(removed.begin(), removed.end(), task) == removed.end()) delete task;
    for (TTask* task : doomed)
        delete task;
}

} // namespace ZB50
