// Page selections evaluated against real documents: the output shows the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/pageSelection.h"
#include "driver/pdfFile.h"
#include "support/pdfFixture.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::TempDir;

// The page numbers drawn on the output's pages, in order: the pages show nothing else.
std::vector<std::string> drawnNumbers(const std::string& pdf) { return test::pageTexts(pdf); }

// Page n of the source shows the number n, so the texts of the output reveal both which pages were
// copied and in what order. The count returned leaves out missing pages: "8-12" on ten pages gives
// 3.
TEST(SelectPagesOnDocuments, WorkedExamples) {
    struct {
        const char* selection;
        std::vector<std::string> pages;
        int inserted;
    } cases[] = {
        {"*", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 10},
        {"-*", {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}, 10},
        {"L", {"10"}, 1},
        {"3-L", {"3", "4", "5", "6", "7", "8", "9", "10"}, 8},
        {"1-3 5 8-6", {"1", "2", "3", "5", "8", "7", "6"}, 7},
        {"5,-8", {"5", "6", "7", "8"}, 4},
        {"1-3-5", {"1", "2", "3", "5"}, 4},
        {"5-*", {"5", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}, 11},
        {"0-4", {}, 0},
        {"x7y", {"7"}, 1},
        {"8-12", {"8", "9", "10"}, 3},
        {"5-", {"5"}, 1},
    };
    TempDir dir;
    const std::string source = dir.file("ten.pdf");
    ASSERT_TRUE(test::writeFile(source, test::buildSimpleDocument(10)));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        // A separate output for each case, so a leftover from an earlier one cannot pass for this
        // result.
        const std::string out = dir.file("out" + std::to_string(++index) + ".pdf");
        {
            // Both files live in this block, so they are gone before outside tools read the
            // output; finish comes while the input is still open.
            C_pdfFile output(out, openMode::createOutput);
            C_pdfFile input(source, openMode::readInput);
            ASSERT_TRUE(output.isOpen());
            ASSERT_TRUE(input.isOpen());
            EXPECT_EQ(selectPages(c.selection, output, input, 1, 0, nullptr), c.inserted);
            ASSERT_TRUE(output.finish());
        }
        EXPECT_EQ(test::qpdfPageCount(out), c.inserted);
        // "0-4" writes a document of no pages, which has no text to compare.
        if (c.inserted > 0) {
            EXPECT_EQ(drawnNumbers(out), c.pages);
        }
    }
}

TEST(SelectPagesOnDocuments, ResumingWithTheProgress) {
    TempDir dir;
    const std::string source = dir.file("ten.pdf");
    ASSERT_TRUE(test::writeFile(source, test::buildSimpleDocument(10)));
    const std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        C_pdfFile input(source, openMode::readInput);
        // The first call takes ordinals 1 and 2; the second is told to start at lastOrdinal + 1,
        // which is 3, worked out before the call overwrites progress.
        S_selectionProgress progress;
        EXPECT_EQ(selectPages("*", output, input, 1, 2, nullptr, &progress), 2);
        EXPECT_TRUE(progress.pagesRemain);
        EXPECT_EQ(selectPages("*", output, input, progress.lastOrdinal + 1, 2, nullptr, &progress),
                  2);
        // Counts from the start of the selection, not from the start of the second call, so it is
        // 4 and not 2.
        EXPECT_EQ(progress.lastOrdinal, 4);
        ASSERT_TRUE(output.finish());
    }
    EXPECT_EQ(drawnNumbers(out), (std::vector<std::string>{"1", "2", "3", "4"}));
}

}  // namespace
}  // namespace colvane
