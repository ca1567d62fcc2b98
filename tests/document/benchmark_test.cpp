// Not a timed test: run with --gtest_also_run_disabled_tests to see that
// inserting every page of a document takes time proportional to its pages.
#include <gtest/gtest.h>

#include <chrono>

#include "document/documentFixtures.h"

namespace colvane {
namespace {

double secondsToInsertAll(const test::TempDir& dir, int pages) {
    std::string input = test::writeFixture(dir, "in" + std::to_string(pages) + ".pdf",
                                           test::buildSimpleDocument(pages));
    auto start = std::chrono::steady_clock::now();
    {
        C_pdfFile in(input, openMode::readInput);
        C_pdfFile out(dir.file("out" + std::to_string(pages) + ".pdf"), openMode::createOutput);
        for (int32_t i = 1; i <= in.pageCount(); ++i)
            EXPECT_EQ(insertPage(out, in, i, out.pagesRoot()), insertDone);
        EXPECT_TRUE(out.finish());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Benchmark, DISABLED_InsertionIsLinear) {
    test::TempDir dir;
    double small = secondsToInsertAll(dir, 2000);
    double large = secondsToInsertAll(dir, 4000);
    std::printf("2000 pages: %.3f s, 4000 pages: %.3f s, ratio %.2f\n", small, large,
                large / small);
    EXPECT_EQ(test::qpdfPageCount(dir.file("out4000.pdf")), 4000);
}

}  // namespace
}  // namespace colvane
