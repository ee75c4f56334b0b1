/*
 * Checks the event, the recursive lock and the worker thread of platform/Sync.h through their
 * public calls. Whatever may block runs on a second thread, and its result comes back through a
 * future or an atomic. The short sleeps only make it likely that a waiter is already blocked; the
 * expected results hold whichever side gets there first. Timeouts are checked against a lower
 * bound alone, since a busy machine may stretch them.
 */
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using plat::WaitResult;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// ---- ManualResetEvent ----

TEST(ManualResetEvent, StaysSignalledUntilReset) {
    plat::ManualResetEvent event(true);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(event.Wait(plat::kInfinite), WaitResult::Signalled);  // not consumed by a wait
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
    EXPECT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
}

TEST(ManualResetEvent, WaitTimesOutAfterItsTime) {
    plat::ManualResetEvent event;
    const auto start = steady_clock::now();
    EXPECT_EQ(event.Wait(30), WaitResult::TimedOut);
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
}

TEST(ManualResetEvent, SetFromAnotherThreadWakesAnInfiniteWait) {
    plat::ManualResetEvent event;
    auto waiter = std::async(std::launch::async, [&] { return event.Wait(plat::kInfinite); });
    std::this_thread::sleep_for(milliseconds(10));
    // If Set runs before the waiter has started waiting, the wait still returns Signalled, because
    // the event stays set.
    event.Set();
    EXPECT_EQ(waiter.get(), WaitResult::Signalled);
}

TEST(ManualResetEvent, SetWakesEveryWaiter) {
    plat::ManualResetEvent event;
    // Declared after the event so that it is destroyed first: the future of a std::async task
    // waits for that task in its destructor, and the task uses the event by reference.
    std::vector<std::future<WaitResult>> waiters;
    for (int i = 0; i < 8; ++i)
        waiters.push_back(std::async(std::launch::async, [&] { return event.Wait(plat::kInfinite); }));
    std::this_thread::sleep_for(milliseconds(10));
    event.Set();
    for (auto& w : waiters) EXPECT_EQ(w.get(), WaitResult::Signalled);
}

TEST(ManualResetEvent, CloseWakesEveryWaiterWithFailed) {
    plat::ManualResetEvent event;
    std::vector<std::future<WaitResult>> waiters;
    // Each round adds one infinite and one timed wait, eight tasks in all. The 60 seconds far
    // exceed the test's needs, so a timed waiter that Close did not wake would show up as TimedOut
    // instead of Failed.
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] { return event.Wait(plat::kInfinite); }));
        waiters.push_back(std::async(std::launch::async, [&] { return event.Wait(60000); }));
    }
    std::this_thread::sleep_for(milliseconds(10));
    event.Close();
    for (auto& w : waiters) EXPECT_EQ(w.get(), WaitResult::Failed);
}

TEST(ManualResetEvent, ClosedEventFailsAtOnceEvenWhenItWasSet) {
    plat::ManualResetEvent event(true);
    event.Close();
    EXPECT_TRUE(event.IsClosed());
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(plat::kInfinite), WaitResult::Failed);  // must not block
    EXPECT_EQ(event.Wait(0), WaitResult::Failed);
    // Both calls report failure and leave the event closed, so the wait after them still returns
    // Failed, not Signalled or TimedOut.
    EXPECT_FALSE(event.Set());
    EXPECT_FALSE(event.Reset());
    EXPECT_EQ(event.Wait(0), WaitResult::Failed);
}

// ---- RecursiveLock ----

TEST(RecursiveLock, OwnerMayTakeItAgainAndMustReleaseAsOften) {
    plat::RecursiveLock lock;
    // Three acquisitions in a row: Lock, the timed Lock with no waiting time, and TryLock. Two
    // releases therefore leave the lock held once, and the third frees it.
    lock.Lock();
    EXPECT_TRUE(lock.Lock(0));
    EXPECT_TRUE(lock.TryLock());
    // Tries the lock from another thread, since the owner would get it again in any case. A lock
    // that was won is released on the thread that took it.
    auto other = [&] {
        return std::async(std::launch::async, [&] {
                   const bool got = lock.TryLock();
                   if (got) lock.Unlock();
                   return got;
               }).get();
    };
    lock.Unlock();
    lock.Unlock();
    EXPECT_FALSE(other());  // still held once
    lock.Unlock();
    EXPECT_TRUE(other());
}

TEST(RecursiveLock, TimedLockGivesUpWhileAnotherThreadHoldsIt) {
    plat::RecursiveLock lock;
    std::promise<void> taken;
    std::promise<void> release;
    // The holder reports through taken once it owns the lock and keeps it until release is set, so
    // the attempts below are sure to meet a lock that is taken.
    std::thread holder([&] {
        plat::ScopedLock guard(lock);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    const auto start = steady_clock::now();
    EXPECT_FALSE(lock.Lock(30));
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
    EXPECT_FALSE(lock.TryLock());

    // Released during the wait: the timed lock succeeds.
    auto waiter = std::async(std::launch::async, [&] {
        const bool got = lock.Lock(60000);
        if (got) lock.Unlock();
        return got;
    });
    std::this_thread::sleep_for(milliseconds(10));
    release.set_value();
    EXPECT_TRUE(waiter.get());
    // Needed before the end of the test: destroying a std::thread that is still joinable ends the
    // process.
    holder.join();
}

TEST(RecursiveLock, ScopedLockReleasesAtTheEndOfItsScope) {
    plat::RecursiveLock lock;
    { plat::ScopedLock guard(lock); }
    // Has to be tried from another thread, because this one would be granted a recursive lock even
    // if guard had kept it.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = lock.TryLock();
                    if (got) lock.Unlock();
                    return got;
                }).get());
}

// ---- WorkerThread ----

TEST(WorkerThread, RunsOnceAtATimeAndCanBeStartedAgainAfterJoin) {
    plat::WorkerThread worker;
    plat::ManualResetEvent go;
    std::atomic<int> runs{0};
    // The body waits on go, so the thread is still running when IsRunning and the second Start are
    // checked.
    ASSERT_TRUE(worker.Start([&] {
        go.Wait(plat::kInfinite);
        ++runs;
    }));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start([&] { ++runs; }));  // one already runs
    go.Set();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
    // One and not two: the function given to the refused Start never ran.
    EXPECT_EQ(runs.load(), 1);
    worker.Join();  // nothing runs: a no-op
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    worker.Join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(worker.Start(nullptr));
}

TEST(WorkerThread, JoinFromTheThreadItselfDoesNotDeadlock) {
    plat::WorkerThread worker;
    plat::ManualResetEvent done;
    // The inner Join has to return, or done is never set and the wait below ends with TimedOut.
    ASSERT_TRUE(worker.Start([&] {
        worker.Join();
        done.Set();
    }));
    EXPECT_EQ(done.Wait(10000), WaitResult::Signalled);
    // Ends the thread while done still exists. Without it done, declared after worker, would be
    // destroyed first, perhaps while the thread is still inside Set.
    worker.Join();
}

TEST(WorkerThread, DestructorJoinsARunningThread) {
    std::atomic<bool> finished{false};
    {
        plat::WorkerThread worker;
        ASSERT_TRUE(worker.Start([&] {
            // Keeps the body busy while the destructor starts, so a destructor that did not wait
            // would most likely leave finished false.
            std::this_thread::sleep_for(milliseconds(20));
            finished = true;
        }));
    }
    EXPECT_TRUE(finished.load());
}

}  // namespace
