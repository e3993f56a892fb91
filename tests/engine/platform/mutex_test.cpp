/*
 * Exercises the engine's recursive mutex and its two guards from one thread and from several.
 * Depth is the number of holds the owner has: Lock adds one and Unlock takes one off. TMutexLock
 * covers one hold for a scope, while TMutexUnlocker gives up the holds of the calling thread and
 * takes them back at the end of its scope. Holder supplies the contention by keeping the mutex on
 * a second thread.
 */
#include "engine/platform/mutex.h"
#include "engine/platform/threadnumber.h"

#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace ZB50;

namespace {

// Holds the mutex on another thread until released, optionally as a
// registered engine thread (with its own number) or as an unregistered one
// (number 0, like the main thread).
class Holder {
public:
    // Returns only once the other thread has the mutex, so a test never races against the start of
    // that thread. The mutex is kept by reference and must outlive the holder.
    Holder(TMutex& mutex, bool registered) {
        mThread = std::thread([this, &mutex, registered] {
            // Registration comes before Lock, so the thread already has its own number when it
            // becomes the owner.
            if (registered) RegisterCurrentThread();
            mutex.Lock();
            mHeld.set_value();
            mRelease.get_future().wait();
            mutex.Unlock();
        });
        mHeld.get_future().wait();
    }
    // The release must come before the join: the thread waits on mRelease, and joining first would
    // hang. Unlock runs on the thread that locked.
    ~Holder() {
        mRelease.set_value();
        mThread.join();
    }

private:
    // Both promises are good for one signal, so a Holder covers a single hold and release.
    std::promise<void> mHeld;
    std::promise<void> mRelease;
    std::thread mThread;
};

} // namespace

TEST(Mutex, NameKeepsTheLoggedForm) {
    TMutex a;
    TMutex b;
    std::string name = a.GetName().c_str();
    // 13 characters of prefix plus 8 lower-case hex digits make 21.
    ASSERT_EQ(name.size(), 21u) << name;
    EXPECT_EQ(name.substr(0, 13), "ZestBoxMutex.");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 13), std::string::npos) << name;
    EXPECT_NE(a.GetName(), b.GetName());
}

TEST(Mutex, RecursiveHoldsCountDepthAndOwner) {
    TMutex m;
    EXPECT_EQ(m.GetDepth(), 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(m.Lock());
        EXPECT_EQ(m.GetDepth(), i);
    }
    EXPECT_EQ(m.GetOwner(), GetCurrentThreadNumber());
    for (int i = 2; i >= 0; --i) {
        m.Unlock();
        EXPECT_EQ(m.GetDepth(), i);
    }
}

TEST(Mutex, UnlockerReleasesEveryHoldAndRetakesThem) {
    TMutex m;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m.Lock());
    {
        TMutexUnlocker unlocker(m);
        EXPECT_EQ(unlocker.GetReleased(), 3);
        EXPECT_EQ(m.GetDepth(), 0);
        // Another thread can now take it.
        std::thread([&] {
            TMutexLock lock(m, 0);
            EXPECT_TRUE(lock.IsLocked());
        }).join();
    }
    EXPECT_EQ(m.GetDepth(), 3);
    // Tried from a second thread because the owner itself would succeed through recursion.
    std::thread([&] { EXPECT_FALSE(m.Lock(0)); }).join();
    for (int i = 0; i < 3; ++i)
        m.Unlock();
}

TEST(Mutex, UnlockerReleasesNothingHeldByAnotherThread) {
    // An unregistered holder has the same number, 0, as the main thread, so comparing numbers
    // alone would take its hold for the caller's own.
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered holder" : "unregistered holder");
        TMutex m;
        Holder holder(m, registered);
        {
            TMutexUnlocker unlocker(m);
            EXPECT_EQ(unlocker.GetReleased(), 0);
            EXPECT_EQ(m.GetDepth(), 1);
        }
        EXPECT_EQ(m.GetDepth(), 1);
    }
}

TEST(Mutex, FailedLockCountsNothingAndItsGuardDoesNotUnlock) {
    TMutex m;
    Holder holder(m, true);
    EXPECT_FALSE(m.Lock(0));
    EXPECT_FALSE(m.Lock(5));
    {
        TMutexLock lock(m, 0);
        EXPECT_FALSE(lock.IsLocked());
    }
    // Still 1: neither the failed attempts nor the end of the guard's scope changed the holder's
    // count.
    EXPECT_EQ(m.GetDepth(), 1);
}

TEST(Mutex, KeepsTwoThreadsApart) {
    TMutex m;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            TMutexLock lock(m);
            TMutexLock again(m); // recursion inside the critical section
            // The counter is a plain long, so only the mutex keeps updates from getting lost: 2
            // threads times 20000 rounds give 40000.
            counter = counter + 1;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(m.GetDepth(), 0);
}
