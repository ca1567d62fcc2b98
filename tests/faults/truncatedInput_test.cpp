// Real files cut at many offsets, all of them inputs of one assembly followed by a good
// file: every cut gets its line, the good file still arrives, the output is sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

// Offsets spread over the whole file, plus every one of the last bytes (where the
// table, the trailer and startxref are).
std::set<size_t> cutOffsets(size_t size) {
    std::set<size_t> cuts;
    for (size_t i = 1; i < 40; ++i) cuts.insert(size * i / 40);
    for (size_t back = 1; back <= 40 && back < size; ++back) cuts.insert(size - back);
    for (size_t head : {0, 1, 8, 9, 17}) cuts.insert(head);
    return cuts;
}

TEST(TruncatedInput, EveryCutIsReportedAndTheRunGoesOn) {
    const char* files[] = {"reportlab-4-pages.pdf", "hybrid-xref-30-pages.pdf",
                           "rc4-40-empty-user.pdf", "itext-pdftk-outlines-updated.pdf"};
    const char* modes[] = {"'-M*.pdf' -dout.pdf -oO", "'-M*.pdf' -dout.pdf -p*"};
    for (const char* file : files) {
        const std::string source =
            readFile(std::string(COLVANE_SOURCE_DIR) + "/tests/corpus/" + file);
        ASSERT_FALSE(source.empty()) << file;
        for (const char* mode : modes) {
            const std::string what = std::string(file) + " " + mode;
            SCOPED_TRACE(what);
            TempDir dir;
            std::vector<std::string> names;
            char name[64];
            for (size_t cut : cutOffsets(source.size())) {
                std::snprintf(name, sizeof name, "cut-%06zu.pdf", cut);
                names.push_back(name);
                ASSERT_TRUE(writeFile(dir.file(name), source.substr(0, cut)));
            }
            ASSERT_TRUE(writeFile(dir.file("zz-good.pdf"), labelledDocument("G", 2)));
            auto before = snapshot(dir.path());

            GuardedRun run = runGuarded(mode, dir.path(), 300);
            expectCalmEnd(run, what);
            expectUnchanged(before, what);
            expectEveryInputReported(run.result.out, names, what);
            EXPECT_EQ(inputVerdict(run.result.out, "zz-good.pdf"), 'i') << what;
            expectSoundOutput(dir.file("out.pdf"), -1, what);
            EXPECT_EQ(assembledPages(run.result.out), qpdfPageCount(dir.file("out.pdf"))) << what;
            expectEndsWithPages(dir.file("out.pdf"), {"G1", "G2"}, what);
        }
    }
}

}  // namespace
}  // namespace colvane::test
