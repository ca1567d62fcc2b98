#include "platform/workerThreads.h"

#include <algorithm>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

namespace colvane {

namespace {

#ifdef _WIN32
DWORD WINAPI runWork(LPVOID work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}
#endif

size_t coreCount() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<size_t>(1, info.dwNumberOfProcessors);
#else
    return std::max<size_t>(1, std::thread::hardware_concurrency());
#endif
}

}  // namespace

size_t workerCount(size_t pieces, size_t limit) { return std::min({pieces, limit, coreCount()}); }

size_t C_workerGroup::start(size_t count, const std::function<void()>& work) {
    join();
    try {
        work_ = work;
        threads_.reserve(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (size_t k = 0; k < count; ++k) {
#ifdef _WIN32
        HANDLE h = CreateThread(nullptr, 0, runWork, &work_, 0, nullptr);
        if (h == nullptr) break;
        threads_.push_back(h);
#else
        try {
            threads_.push_back(std::make_unique<std::thread>(work_));
        } catch (...) {
            break;
        }
#endif
    }
    return threads_.size();
}

void C_workerGroup::join() {
#ifdef _WIN32
    for (void* t : threads_) {
        WaitForSingleObject(static_cast<HANDLE>(t), INFINITE);
        CloseHandle(static_cast<HANDLE>(t));
    }
#else
    for (const std::unique_ptr<std::thread>& t : threads_) t->join();
#endif
    threads_.clear();
}

}  // namespace colvane
