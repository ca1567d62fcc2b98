// A few threads that run pieces of work together with the thread that asks, for the
// passes that spread work over the cores. They are started once, when first wanted,
// and wait between runs: starting threads for every batch cost more than small
// batches of work. The Windows cross build's C++ library has no std::thread: its
// threads and their waiting are made with the system's own calls there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace colvane {

class C_workerPool {
  public:
    // At most `limit` threads besides the caller's, never more than the cores allow.
    explicit C_workerPool(size_t limit);
    ~C_workerPool();
    C_workerPool(const C_workerPool&) = delete;
    C_workerPool& operator=(const C_workerPool&) = delete;

    // Runs `work(slot)` on the calling thread (slot 0) and on up to `helpers` of the
    // pool's threads (slots 1 and up) and returns when every one has returned. `work`
    // must take its pieces itself (an atomic counter) and return when none is left, so
    // that threads that could not be started leave more to the others.
    void run(size_t helpers, const std::function<void(size_t)>& work);
    // The same in two halves, so that the caller can do other work meanwhile: start has
    // up to `helpers` threads run `work` (which must stay alive until wait returns) and
    // returns how many it woke, perhaps 0; wait returns when they are done. Between the
    // two the caller may run `work(0)` itself, but no other run.
    size_t start(size_t helpers, const std::function<void(size_t)>& work);
    void wait();
    // Starts the threads now, in the background, so that the first run that wants them
    // does not wait for their starting.
    void warmUp();
    // Lets another thread run, while this one waits for a piece it shares.
    static void pause();
    // The slots a run may use: the helpers available plus the caller.
    size_t slots() const { return limit_ + 1; }
    // The threads started so far.
    size_t started() const;

    struct S_shared;

  private:
    size_t limit_;
    std::unique_ptr<S_shared> shared_;
    bool warming_ = false;  // a run of nothing may still be going on
};

}  // namespace colvane
