#include "platform/Sync.h"

#include <chrono>
#include <future>
#include <system_error>

// ThreadSanitizer builds: g++ says so with __SANITIZE_THREAD__, clang only
// through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define SVX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SVX_THREAD_SANITIZER 1
#endif
#endif

namespace plat {

// ---- ManualResetEvent ----

ManualResetEvent::ManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

bool ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_closed) return false;
        m_set = true;
    }
    m_cv.notify_all();
    return true;
}

bool ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed) return false;
    m_set = false;
    return true;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set && !m_closed;
}

WaitResult ManualResetEvent::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return m_set || m_closed; };
    if (ms == kInfinite) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                                ready)) {
        return WaitResult::TimedOut;
    }
    return m_closed ? WaitResult::Failed : WaitResult::Signalled;
}

void ManualResetEvent::Close() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
}

bool ManualResetEvent::IsClosed() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_closed;
}

// ---- RecursiveLock ----

bool RecursiveLock::Lock(uint32_t ms) {
    if (ms == kInfinite) {
        m_mutex.lock();
        return true;
    }
    if (ms == 0) return m_mutex.try_lock();
#if defined(SVX_THREAD_SANITIZER)
    // ThreadSanitizer does not see pthread_mutex_clocklock, the steady-clock wait
    // below; its builds wait against the system clock so that it sees the lock.
    return m_mutex.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(ms));
#else
    // Measured against the steady clock: a change of the wall clock does not
    // shorten or stretch the wait.
    return m_mutex.try_lock_for(std::chrono::milliseconds(ms));
#endif
}

// ---- WorkerThread ----

WorkerThread::~WorkerThread() {
    // A worker that destroys its own owner cannot join itself; it runs to its end.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    Join();
}

bool WorkerThread::Start(std::function<void()> body) {
    if (m_thread.joinable() || !body) return false;
    // The body starts only once m_thread is assigned, so that it may itself ask
    // IsRunning or Join without racing with this assignment.
    std::promise<void> assigned;
    std::shared_future<void> started = assigned.get_future().share();
    try {
        m_thread = std::thread([started, run = std::move(body)] {
            started.wait();
            run();
        });
    } catch (const std::system_error&) {
        return false;
    }
    assigned.set_value();
    return true;
}

void WorkerThread::Join() {
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) return;
    m_thread.join();
}

}  // namespace plat
