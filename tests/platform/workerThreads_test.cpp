#include "platform/workerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace colvane {
namespace {

// Every piece is done exactly once, by slots within range, run after run on the same
// threads, started ahead or not; a run that asks for more helpers than the pool has gets
// what it has.
TEST(WorkerPool, EveryPieceOnceOverManyRuns) {
    C_workerPool pool(3);
    pool.warmUp();  // threads started ahead, their run of nothing waited for by the first
    ASSERT_GE(pool.slots(), 1u);
    ASSERT_LE(pool.slots(), 4u);
    for (size_t helpers : {0u, 1u, 3u, 50u, 2u, 0u, 3u}) {
        constexpr size_t pieces = 5000;
        std::vector<std::atomic<int>> done(pieces);
        std::atomic<size_t> next{0};
        std::atomic<bool> badSlot{false};
        pool.run(helpers, [&](size_t slot) {
            if (slot >= pool.slots()) badSlot = true;
            for (size_t k; (k = next.fetch_add(1)) < pieces;) ++done[k];
        });
        EXPECT_FALSE(badSlot) << helpers;
        for (size_t k = 0; k < pieces; ++k) ASSERT_EQ(done[k].load(), 1) << helpers << " " << k;
    }
    EXPECT_LE(pool.started(), 3u);
}

// Work that takes its pieces from a shared counter is finished by the caller alone when
// the pool may start no thread.
TEST(WorkerPool, NoThreadsLeavesAllToTheCaller) {
    C_workerPool pool(0);
    EXPECT_EQ(pool.slots(), 1u);
    std::set<size_t> slots;
    int count = 0;
    pool.run(8, [&](size_t slot) {
        slots.insert(slot);
        ++count;
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(slots, std::set<size_t>{0});
    EXPECT_EQ(pool.started(), 0u);
}

// Positional reads see what was flushed, stop short at the end, and leave the file's own
// position where it was.
TEST(ReadFileAt, ReadsWithoutMovingThePosition) {
    const std::string path = ::testing::TempDir() + "readFileAt.bin";
    FILE* f = platform::openFile(path, "w+b");
    ASSERT_NE(f, nullptr);
    const std::string bytes = "0123456789abcdef";
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fflush(f), 0);
    ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
    char out[32] = {};
    EXPECT_EQ(platform::readFileAt(f, 10, out, 6), 6u);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_EQ(platform::readFileAt(f, 12, out, 20), 4u);
    EXPECT_EQ(std::string(out, 4), "cdef");
    EXPECT_EQ(platform::readFileAt(f, 16, out, 4), 0u);
    EXPECT_EQ(platform::readFileAt(f, -1, out, 4), 0u);
    EXPECT_EQ(std::ftell(f), 3);
    EXPECT_EQ(std::fgetc(f), '3');
    std::fclose(f);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace colvane
