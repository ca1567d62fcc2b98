// A few threads that run one piece of work together, for the passes that spread work
// over the cores. The Windows cross build's C++ library has no std::thread: its threads
// are made with the system's own calls there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>
#ifndef _WIN32
#include <thread>
#endif

namespace colvane {

class C_workerGroup {
  public:
    C_workerGroup() = default;
    ~C_workerGroup() { join(); }
    C_workerGroup(const C_workerGroup&) = delete;
    C_workerGroup& operator=(const C_workerGroup&) = delete;

    // Starts up to `count` threads running `work` (which must take its pieces itself and
    // return when none is left); the number started, perhaps 0 when none could be.
    size_t start(size_t count, const std::function<void()>& work);
    // Waits for every thread started.
    void join();

  private:
    std::function<void()> work_;
#ifdef _WIN32
    std::vector<void*> threads_;  // their handles
#else
    std::vector<std::unique_ptr<std::thread> > threads_;
#endif
};

// The threads worth starting for `pieces` pieces of work: at most `limit` and the cores.
size_t workerCount(size_t pieces, size_t limit);

}  // namespace colvane
