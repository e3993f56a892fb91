#pragma once

// Worker thread base. A derived class supplies Run, which loops until it sees
// the stop flag; Join (and the destructor) ask it to stop and wait for it.

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZB50 {

struct TThreadData;

class TThread {
public:
    TThread();
    // Joins: a body that never checks the flag makes this wait for ever. A
    // derived class whose body uses its own members joins in its own
    // destructor, before those members go.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // The thread body; returns when *stop becomes true.
    virtual void Run(const std::atomic<bool>* stop) = 0;
    virtual void RequestStop();

    // Runs the body on a new thread at a priority (port/os/threadpriority.h:
    // 1 above normal, -1 below normal, -2 idle, anything else normal). A
    // thread started before is joined first, so one object never runs two
    // bodies. False when the thread cannot be created.
    bool Start(int priority);
    bool IsStopRequested() const;
    // Requests the stop, waits for the body to return, then clears the flag
    // so the object can be started again.
    void Join();

private:
    static void ThreadEntry(TThread* self, std::shared_ptr<std::atomic<bool>> stop, int priority);

    std::unique_ptr<TThreadData> mData;
};

} // namespace ZB50
