/*
 * Runs one function on several threads at once: the caller takes slot 0 and lasting helper threads
 * take slots 1 upwards. start publishes the work under the lock with a new generation number and
 * wakes the helpers; each wanted slot runs it once and counts busy down, and wait blocks until
 * busy is 0. A start must be followed by wait before the next one, which start does by itself only
 * after warmUp. The thread list and warming_ are used without the lock, so one thread at a time
 * may drive the pool.
 */
#include "platform/workerThreads.h"

#include <algorithm>
#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace colvane {

namespace {

size_t coreCount() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<size_t>(1, info.dwNumberOfProcessors);
#else
    // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps coreCount() -
    // 1 from wrapping round in the constructor.
    return std::max<size_t>(1, std::thread::hardware_concurrency());
#endif
}

}  // namespace

// What the caller and the threads share: the work of the current run, which threads
// take part in it (slots 1 .. wanted) and how many are still at it.
struct C_workerPool::S_shared {
#ifdef _WIN32
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE wake;
    CONDITION_VARIABLE done;
    std::vector<HANDLE> threads;
#else
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads;
#endif
    const std::function<void(size_t)>* work = nullptr;
    // Raised for each run, so that a helper can tell new work from the run it has already served.
    uint64_t generation = 0;
    size_t wanted = 0;
    size_t busy = 0;
    bool stopping = false;

    // The loop of the thread of slot `slot`.
    void serve(size_t slot) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* job = nullptr;
            {
#ifdef _WIN32
                EnterCriticalSection(&lock);
                while (!stopping && (generation == seen || slot > wanted))
                    SleepConditionVariableCS(&wake, &lock, INFINITE);
                const bool stop = stopping;
                seen = generation;
                job = work;
                LeaveCriticalSection(&lock);
                if (stop) return;
#else
                std::unique_lock<std::mutex> hold(lock);
                // A new thread has seen 0 while generation may already be 3, but its slot is above
                // the wanted of the earlier runs, so it sleeps until start includes it and does
                // not take up an old work pointer.
                wake.wait(hold, [&] { return stopping || (generation != seen && slot <= wanted); });
                if (stopping) return;
                seen = generation;
                job = work;
#endif
            }
            (*job)(slot);
#ifdef _WIN32
            EnterCriticalSection(&lock);
            const bool last = --busy == 0;
            LeaveCriticalSection(&lock);
            if (last) WakeAllConditionVariable(&done);
#else
            {
                std::lock_guard<std::mutex> hold(lock);
                if (--busy != 0) continue;
            }
            done.notify_all();
#endif
        }
    }
};

#ifdef _WIN32
namespace {
struct S_start {
    C_workerPool::S_shared* shared;
    size_t slot;
};
}  // namespace
#endif

// One core is left for the caller: a limit of 16 on 8 cores gives at most 7 helpers. Without the
// shared state the limit is 0 and run does all the work on the calling thread.
C_workerPool::C_workerPool(size_t limit)
    : limit_(std::min(limit, coreCount() - 1)), shared_(new (std::nothrow) S_shared) {
    if (!shared_) {
        limit_ = 0;
        return;
    }
#ifdef _WIN32
    InitializeCriticalSection(&shared_->lock);
    InitializeConditionVariable(&shared_->wake);
    InitializeConditionVariable(&shared_->done);
#endif
}

C_workerPool::~C_workerPool() {
    if (!shared_) return;
#ifdef _WIN32
    EnterCriticalSection(&shared_->lock);
    shared_->stopping = true;
    LeaveCriticalSection(&shared_->lock);
    WakeAllConditionVariable(&shared_->wake);
    for (HANDLE t : shared_->threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    DeleteCriticalSection(&shared_->lock);
#else
    {
        // Set under the lock so that a helper cannot miss it between its check and its sleep.
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    for (std::thread& t : shared_->threads) t.join();
#endif
}

#ifdef _WIN32
// Takes ownership of the start record, which it copies and frees before serving; if CreateThread
// fails, C_workerPool::start frees it instead.
static DWORD WINAPI serveSlot(LPVOID start) {
    S_start s = *static_cast<S_start*>(start);
    delete static_cast<S_start*>(start);
    s.shared->serve(s.slot);
    return 0;
}
#endif

size_t C_workerPool::started() const { return shared_ ? shared_->threads.size() : 0; }

// start may engage fewer helpers than asked and its count is not looked at here, so the work must
// not rely on each slot being called.
void C_workerPool::run(size_t helpers, const std::function<void(size_t)>& work) {
    start(helpers, work);
    work(0);
    wait();
}

void C_workerPool::warmUp() {
    // Static because start keeps only its address and warmUp returns without waiting.
    static const std::function<void(size_t)> nothing = [](size_t) {};
    if (started() >= limit_) return;
    start(limit_, nothing);
    warming_ = true;
}

size_t C_workerPool::start(size_t helpers, const std::function<void(size_t)>& work) {
    if (warming_) wait();
    helpers = std::min(helpers, limit_);
    if (!shared_) return 0;
    S_shared& s = *shared_;
    // Threads are started as a run first wants them; one that cannot be started leaves
    // its share to the others.
    while (s.threads.size() < helpers) {
        const size_t slot = s.threads.size() + 1;
        try {
            // Room is made before the thread exists, so that storing it cannot fail and leave a
            // running thread that nothing joins.
            s.threads.reserve(helpers);
        } catch (const std::bad_alloc&) {
            break;
        }
#ifdef _WIN32
        S_start* begin = new (std::nothrow) S_start{&s, slot};
        HANDLE h =
            begin == nullptr ? nullptr : CreateThread(nullptr, 0, serveSlot, begin, 0, nullptr);
        if (h == nullptr) {
            delete begin;
            break;
        }
        s.threads.push_back(h);
#else
        try {
            s.threads.emplace_back([&s, slot] { s.serve(slot); });
        } catch (...) {
            break;
        }
#endif
    }
    helpers = std::min(helpers, s.threads.size());
    if (helpers == 0) return 0;
#ifdef _WIN32
    EnterCriticalSection(&s.lock);
#else
    std::lock_guard<std::mutex> hold(s.lock);
#endif
    // Only the address is kept: the function must live until wait returns.
    s.work = &work;
    s.wanted = helpers;
    s.busy = helpers;
    ++s.generation;
#ifdef _WIN32
    LeaveCriticalSection(&s.lock);
    WakeAllConditionVariable(&s.wake);
#else
    s.wake.notify_all();
#endif
    return helpers;
}

void C_workerPool::wait() {
    warming_ = false;
    if (!shared_) return;
    S_shared& s = *shared_;
#ifdef _WIN32
    EnterCriticalSection(&s.lock);
    while (s.busy != 0) SleepConditionVariableCS(&s.done, &s.lock, INFINITE);
    LeaveCriticalSection(&s.lock);
#else
    std::unique_lock<std::mutex> hold(s.lock);
    s.done.wait(hold, [&] { return s.busy == 0; });
#endif
}

void C_workerPool::pause() {
#ifdef _WIN32
    SwitchToThread();
#else
    std::this_thread::yield();
#endif
}

}  // namespace colvane
