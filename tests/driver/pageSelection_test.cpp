/*
 * Checks how a page selection written as text becomes page numbers, without opening a PDF.
 * evaluateSelection gets a page count, the ordinal to start from, a limit, an optional console and
 * an inserter, which it calls for a page it reaches. Recorder supplies that inserter and keeps the
 * calls in order, so the tests can compare the pages taken and the pages refused. The count given
 * to evaluateSelection and the one in Recorder have to agree, since one resolves L and the other
 * decides which pages fail.
 */
#include "driver/pageSelection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace colvane {
namespace {

// Records the pages offered; pages beyond the input fail, as insertPage does.
struct Recorder {
    int32_t pageCount;
    // Holds refused pages too, so the entries missing from inserted are the failures.
    std::vector<int32_t> offered;
    std::vector<int32_t> inserted;
    // The returned closure holds a pointer to this Recorder, which must outlive the call and stay
    // where it is. Calls add to the vectors, so a second evaluation needs a fresh Recorder.
    pageInserter inserter() {
        return [this](int32_t page) {
            offered.push_back(page);
            bool ok = page >= 1 && page <= pageCount;
            if (ok) inserted.push_back(page);
            return ok;
        };
    }
};

struct SelectionCase {
    const char* selection;
    std::vector<int32_t> inserted;
    std::vector<int32_t> failed;
};

class WorkedExamples : public ::testing::TestWithParam<SelectionCase> {};

// Counts up or down with both ends included: range(10, 1) gives ten values from 10 to 1.
std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    if (from <= to)
        for (int32_t i = from; i <= to; ++i) v.push_back(i);
    else
        for (int32_t i = from; i >= to; --i) v.push_back(i);
    return v;
}

TEST_P(WorkedExamples, OnTenPages) {
    const SelectionCase& c = GetParam();
    Recorder r{10, {}, {}};
    S_selectionProgress p =
        evaluateSelection(c.selection, 10, "x.pdf", 1, 0, nullptr, r.inserter());
    EXPECT_EQ(r.inserted, c.inserted) << c.selection;
    // Page 0 would land here as well, so the case "0" with its empty failed list shows that page 0
    // is not even offered.
    std::vector<int32_t> failed;
    for (int32_t page : r.offered)
        if (page < 1 || page > 10) failed.push_back(page);
    EXPECT_EQ(failed, c.failed) << c.selection;
    EXPECT_EQ(p.inserted, static_cast<int32_t>(c.inserted.size()));
}

// "5-*" reads as 5 followed by the descending "-*", hence eleven pages, while "1-3-5" gives 1, 2,
// 3 and 5 without repeating the 3. A number too large for int32_t becomes 2147483647 and fails
// once.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExamples,
    ::testing::Values(
        SelectionCase{"*", range(1, 10), {}}, SelectionCase{"-*", range(10, 1), {}},
        SelectionCase{"L", {10}, {}}, SelectionCase{"L-1", range(10, 1), {}},
        SelectionCase{"3-L", range(3, 10), {}},
        SelectionCase{"1-3 5 8-6", {1, 2, 3, 5, 8, 7, 6}, {}},
        SelectionCase{"1-3;5", {1, 2, 3, 5}, {}}, SelectionCase{"1-3,5", {1, 2, 3, 5}, {}},
        SelectionCase{"5 - 8", range(5, 8), {}}, SelectionCase{"5,-8", range(5, 8), {}},
        SelectionCase{"-5", {5}, {}}, SelectionCase{"1-3-5", {1, 2, 3, 5}, {}},
        SelectionCase{"5-*", {5, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}}, SelectionCase{"0", {}, {}},
        SelectionCase{"0-4", {}, {}}, SelectionCase{"x7y", {7}, {}},
        SelectionCase{"8-12", {8, 9, 10}, {11, 12}}, SelectionCase{"12", {}, {12}},
        // Edge cases.
        SelectionCase{"", {}, {}}, SelectionCase{" ;, \t", {}, {}}, SelectionCase{"007", {7}, {}},
        SelectionCase{"l", {}, {}}, SelectionCase{"5-", {5}, {}}, SelectionCase{"5- ", {5}, {}},
        SelectionCase{"5--8", {5, 8}, {}}, SelectionCase{"-", {}, {}},
        SelectionCase{"- L 3", {3}, {}}, SelectionCase{"2-L-", {2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        SelectionCase{"99999999999999999999", {}, {2147483647}}));

// On an input of 0 pages "*" counts from 1 down to a last page of 0, so 1 and 0 are both offered
// and refused; "L" resolves to page 0 and offers nothing.
TEST(PageSelection, InputWithoutPages) {
    Recorder r{0, {}, {}};
    EXPECT_EQ(evaluateSelection("*", 0, "e.pdf", 1, 0, nullptr, r.inserter()).inserted, 0);
    EXPECT_EQ(r.offered, (std::vector<int32_t>{1, 0}));
    Recorder l{0, {}, {}};
    evaluateSelection("L", 0, "e.pdf", 1, 0, nullptr, l.inserter());
    EXPECT_TRUE(l.offered.empty());
}

// An ordinal numbers the pages a selection reaches, refused ones included, while the limit counts
// inserted pages alone. "12 1-5" with a limit of 2 spends ordinal 1 on the missing page 12 and
// ends at ordinal 3, so the next call starts at 4 and takes pages 3 and 4.
TEST(PageSelection, FirstOrdinalAndLimitResume) {
    struct {
        const char* selection;
        int64_t firstOrdinal;
        int32_t limit;
        std::vector<int32_t> inserted;
        int64_t lastOrdinal;
        bool pagesRemain;
    } cases[] = {
        {"1-3 7-9", 4, 0, {7, 8, 9}, 6, false},
        {"*", 1, 2, {1, 2}, 2, true},
        {"*", 3, 2, {3, 4}, 4, true},
        {"*", 9, 2, {9, 10}, 10, false},
        {"1-3 5", 1, 4, {1, 2, 3, 5}, 4, false},  // a limit of exactly the selection
        {"1-3 5 0", 1, 4, {1, 2, 3, 5}, 4, false},
        {"1-3 5 11", 1, 4, {1, 2, 3, 5}, 4, true},  // a missing page is still reached
        {"1 2 3", 1, -1, {1, 2, 3}, 3, false},      // negative: no limit
        {"12 1-5", 1, 2, {1, 2}, 3, true},          // a failure counts as an ordinal
        {"12 1-5", 4, 2, {3, 4}, 5, true},
        {"1 1", 1, 1, {1}, 1, true},
    };
    for (const auto& c : cases) {
        Recorder r{10, {}, {}};
        S_selectionProgress p = evaluateSelection(c.selection, 10, "x.pdf", c.firstOrdinal, c.limit,
                                                  nullptr, r.inserter());
        EXPECT_EQ(r.inserted, c.inserted) << c.selection << " from " << c.firstOrdinal;
        EXPECT_EQ(p.inserted, static_cast<int32_t>(c.inserted.size()));
        EXPECT_EQ(p.lastOrdinal, c.lastOrdinal) << c.selection << " from " << c.firstOrdinal;
        EXPECT_EQ(p.pagesRemain, c.pagesRemain) << c.selection << " from " << c.firstOrdinal;
    }
}

// Offers of missing pages stop at 100000 in these selections. "99999999999-5 3" offers that many,
// then 10 down to 5, then 3: 100007 offers and 7 insertions.
TEST(PageSelection, HugeRangesStopReportingMissingPages) {
    struct {
        const char* selection;
        size_t offered;
        int32_t inserted;
    } cases[] = {
        {"1-555555555", 10 + 100000, 10},       {"555555555-1", 100000 + 10, 10},
        {"555555555-555555550", 6, 0},          {"2147483647", 1, 0},
        {"99999999999-5 3", 100000 + 6 + 1, 7},
    };
    for (const auto& c : cases) {
        Recorder r{10, {}, {}};
        S_selectionProgress p =
            evaluateSelection(c.selection, 10, "x.pdf", 1, 0, nullptr, r.inserter());
        EXPECT_EQ(r.offered.size(), c.offered) << c.selection;
        EXPECT_EQ(p.inserted, c.inserted) << c.selection;
    }
    // The last ten offers being 10 to 1 shows that the cut drops missing pages and still reaches
    // the existing ones behind them.
    Recorder down{10, {}, {}};
    evaluateSelection("555555555-1", 10, "x.pdf", 1, 0, nullptr, down.inserter());
    EXPECT_EQ(std::vector<int32_t>(down.offered.end() - 10, down.offered.end()), range(10, 1));
}

// No limit is no limit, however many pages the input has; only the reporting of
// pages past its end is bounded.
TEST(PageSelection, NoLimitTakesEveryPageOfALargeInput) {
    // Above 100000, so a bound applied to existing pages would shorten these results.
    constexpr int32_t pages = 120879;
    struct {
        const char* selection;
        int32_t limit;
        int32_t first;
        int32_t last;
        size_t offered;
    } cases[] = {
        {"*", 0, 1, pages, pages},
        {"-*", 0, pages, 1, pages},
        {"L-1", -1, pages, 1, pages},
        {"1-L", -2147483647 - 1, 1, pages, pages},
        // The pages that exist from 100001 on, then 100000 missing ones reported.
        {"100001-200000000", 0, 100001, pages, (pages - 100000) + 100000},
    };
    for (const auto& c : cases) {
        Recorder r{pages, {}, {}};
        S_selectionProgress p =
            evaluateSelection(c.selection, pages, "big.pdf", 1, c.limit, nullptr, r.inserter());
        // front() and back() below are undefined on an empty vector.
        ASSERT_FALSE(r.inserted.empty()) << c.selection;
        EXPECT_EQ(p.inserted, static_cast<int32_t>(r.inserted.size())) << c.selection;
        EXPECT_EQ(r.inserted.front(), c.first) << c.selection;
        EXPECT_EQ(r.inserted.back(), c.last) << c.selection;
        EXPECT_EQ(r.offered.size(), c.offered) << c.selection;
        EXPECT_FALSE(p.pagesRemain) << c.selection;
    }
    Recorder r{pages, {}, {}};
    EXPECT_EQ(evaluateSelection("*", pages, "big.pdf", 1, 0, nullptr, r.inserter()).inserted,
              pages);
}

TEST(PageSelection, ConsoleLines) {
    Recorder r{3, {}, {}};
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates the memory and sets buffer and size when it is flushed or closed, so
    // fclose has to come before they are read, and the caller frees the memory.
    FILE* console = open_memstream(&buffer, &size);
    ASSERT_NE(console, nullptr);
    evaluateSelection("2-4", 3, "./a.pdf", 1, 0, console, r.inserter());
    std::fclose(console);
    std::string out(buffer, size);
    std::free(buffer);
    EXPECT_EQ(out,
              "page 2 of file ./a.pdf inserted...\r\n"
              "page 3 of file ./a.pdf inserted...\r\n"
              "can't insert page 4 of file ./a.pdf <--------------\r\n");
}

}  // namespace
}  // namespace colvane
