#include "helix/hxcanimtaskqf.h"

#include "engine/platform/taskclockadapter.h"
#include "helix/hxcclockqf.h"
#include "helix/hxnew.h"

using namespace ZB50;

hxCAnimTaskQF::hxCAnimTaskQF(TWindow* window) : mWindow(window) {
    wrappedSet(window != nullptr ? window->GetTimerTask() : nullptr);
}

std::shared_ptr<hxIClock> hxCAnimTaskQF::clockGet() {
    TWindow* window = mWindow.wrappedGet();
    // A killed timer task is deleted by its list; the window's current one
    // is the task this wrapper stands for.
    if (window != nullptr && wrappedGet() != nullptr) wrappedSet(window->GetTimerTask());
    TAnimTask* task = window != nullptr ? wrappedGet() : nullptr;
    return hxNewShared<hxCClockQF>(task != nullptr ? TTaskClockAdapter::ClockOf(task->GetClock().get())
                                                   : std::shared_ptr<TClock>());
}
