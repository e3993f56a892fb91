#include "engine/platform/thread.h"
#include "engine/platform/threadnumber.h"
#include "port/os/threadpriority.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace ZB50;

namespace {

// Records its engine number and nice value, then waits for the stop flag.
class Worker : public TThread {
public:
    ~Worker() override { Join(); }
    void Run(const std::atomic<bool>* stop) override {
        number = GetCurrentThreadNumber();
        nice = port::CurrentThreadNice();
        started.set_value();
        while (!stop->load())
            std::this_thread::yield();
        ++runs;
    }
    std::promise<void> started;
    int number = -1;
    int nice = 0;
    int runs = 0;
};

// Returns at once without looking at the flag.
class OneShot : public TThread {
public:
    ~OneShot() override { Join(); }
    void Run(const std::atomic<bool>*) override { done = true; }
    bool done = false;
};

} // namespace

TEST(Thread, EachThreadTakesTheNextNumber) {
    int main = RegisterCurrentThread();
    EXPECT_EQ(GetCurrentThreadNumber(), main);
    Worker a;
    Worker b;
    ASSERT_TRUE(a.Start(0));
    a.started.get_future().wait();
    ASSERT_TRUE(b.Start(0));
    b.started.get_future().wait();
    EXPECT_GT(a.number, main);
    EXPECT_EQ(b.number, a.number + 1);
    EXPECT_EQ(GetCurrentThreadNumber(), main);
    // The engine started again on this thread keeps its number.
    EXPECT_EQ(RegisterCurrentThread(), main);
    EXPECT_EQ(GetCurrentThreadNumber(), main);

    int unregistered = -1;
    std::thread([&] { unregistered = GetCurrentThreadNumber(); }).join();
    EXPECT_EQ(unregistered, 0);
}

// A thread that starts an engine thread before it registered takes its number
// first: a main thread whose first engine act is to start a worker stays
// ahead of the worker and is not taken for another thread later.
TEST(Thread, AStarterTakesItsNumberBeforeItsThread) {
    int starter = -1, registeredAfter = -1, worker = -1;
    std::thread([&] {
        Worker w;
        if (!w.Start(0)) return;
        w.started.get_future().wait();
        worker = w.number;
        starter = GetCurrentThreadNumber();
        registeredAfter = RegisterCurrentThread();
    }).join();
    ASSERT_GE(worker, 0);
    EXPECT_LT(starter, worker);
    EXPECT_EQ(registeredAfter, starter);
}

TEST(Thread, JoinStopsTheBodyAndClearsTheFlagForARestart) {
    Worker w;
    EXPECT_FALSE(w.IsStopRequested());
    ASSERT_TRUE(w.Start(0));
    w.started.get_future().wait();
    w.Join();
    EXPECT_EQ(w.runs, 1);
    EXPECT_FALSE(w.IsStopRequested());

    w.started = std::promise<void>();
    ASSERT_TRUE(w.Start(0));
    w.started.get_future().wait();
    w.RequestStop();
    EXPECT_TRUE(w.IsStopRequested());
    w.Join();
    EXPECT_EQ(w.runs, 2);
}

TEST(Thread, JoinOfAFinishedThreadAndOfANeverStartedOneReturns) {
    OneShot never;
    never.Join();
    OneShot once;
    ASSERT_TRUE(once.Start(0));
    once.Join();
    EXPECT_TRUE(once.done);
    once.Join();
}

TEST(Thread, PrioritiesBecomeNiceValues) {
    const int inherited = port::CurrentThreadNice();
    struct Case {
        int priority;
        int niceDelta;
    } cases[] = {{0, 0}, {2, 0}, {-3, 0}, {-1, 5}, {-2, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        Worker w;
        ASSERT_TRUE(w.Start(c.priority));
        w.started.get_future().wait();
        w.Join();
        EXPECT_EQ(w.nice, std::min(inherited + c.niceDelta, 19));
    }
}

namespace {

// Waits for a go (so Start has returned), joins itself from its own body and
// checks that the stop request is still there. The body holds the signals on
// its own stack: the detached body may still be leaving them when the test
// ends, and each run of the test has fresh ones.
struct SelfJoinSignals {
    std::promise<void> go;
    std::promise<bool> stillStopping;
};

class SelfJoiner : public TThread {
public:
    explicit SelfJoiner(std::shared_ptr<SelfJoinSignals> s) : signals(std::move(s)) {}
    void Run(const std::atomic<bool>* stop) override {
        const std::shared_ptr<SelfJoinSignals> s = signals;
        s->go.get_future().wait();
        Join();
        s->stillStopping.set_value(stop->load());
    }

private:
    std::shared_ptr<SelfJoinSignals> signals;
};

} // namespace

TEST(Thread, ABodyThatJoinsItselfKeepsItsStopRequest) {
    auto signals = std::make_shared<SelfJoinSignals>();
    std::future<bool> result = signals->stillStopping.get_future();
    SelfJoiner t(signals);
    ASSERT_TRUE(t.Start(0));
    signals->go.set_value();
    EXPECT_TRUE(result.get());
}
