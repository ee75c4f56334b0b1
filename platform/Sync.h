// Synchronisation: manual-reset events, re-entrant locks and worker threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

// A manual-reset event: stays signalled until Reset. A wait on a closed event
// fails at once, and closing wakes every waiter with Failed.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false);
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    bool Set();     // false when closed
    bool Reset();   // false when closed
    bool IsSet() const;
    // Waits at most `ms` milliseconds (kInfinite: no limit).
    WaitResult Wait(uint32_t ms);
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
    bool m_closed = false;
};

// A re-entrant lock (critical section / Windows mutex semantics: the owning
// thread may take it again and must release it as often).
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock() { m_mutex.lock(); }
    // Waits at most `ms` milliseconds (kInfinite: no limit); true when acquired.
    bool Lock(uint32_t ms);
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    // std::lockable names, so std::scoped_lock and friends work too.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

// A Windows mutex (CreateMutex) is re-entrant for its owner as well.
using Mutex = RecursiveLock;

// Holds a lock for a scope.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ScopedLock() { m_lock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveLock& m_lock;
};

// A worker thread that is started once and joined by its owner.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();  // joins a thread still running
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `body` on a new thread; false when one is already running or the
    // thread cannot be created.
    bool Start(std::function<void()> body);
    bool IsRunning() const { return m_thread.joinable(); }
    // Waits for the thread to end; a no-op when none runs or when called from the
    // thread itself.
    void Join();

private:
    std::thread m_thread;
};

}  // namespace plat
