#include "engine/platform/thread.h"

#include "engine/platform/log.h"
#include "engine/platform/threadnumber.h"
#include "port/os/threadpriority.h"

#include <system_error>
#include <thread>

namespace ZB50 {

struct TThreadData {
    std::thread thread;
    // Shared so that a running body keeps its flag alive.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

TThread::TThread() : mData(std::make_unique<TThreadData>()) {}

TThread::~TThread() {
    Join();
}

void TThread::ThreadEntry(TThread* self, std::shared_ptr<std::atomic<bool>> stop, int priority) {
    RegisterCurrentThread();
    port::SetCurrentThreadPriority(priority);
    self->Run(stop.get());
}

bool TThread::Start(int priority) {
    if (mData->thread.joinable()) Join();
    // The starter takes its number before its thread does, so a main thread
    // that starts the first engine thread still reads 0.
    RegisterCurrentThread();
    try {
        mData->thread = std::thread(&TThread::ThreadEntry, this, mData->stop, priority);
    } catch (const std::system_error& e) {
        LogLine(TString::Format("ERROR: cannot start a thread: %s", e.what()));
        return false;
    }
    return true;
}

void TThread::RequestStop() {
    if (mData) mData->stop->store(true);
}

bool TThread::IsStopRequested() const {
    return !mData || mData->stop->load();
}

void TThread::Join() {
    if (!mData) return;
    if (mData->thread.joinable()) {
        RequestStop();
        if (mData->thread.get_id() == std::this_thread::get_id()) {
            // A body that joins its own thread cannot wait for itself; it
            // keeps the stop request and ends when it returns.
            mData->thread.detach();
            return;
        }
        mData->thread.join();
    }
    mData->stop->store(false);
}

} // namespace ZB50
