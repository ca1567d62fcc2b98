#include "driver/pageSelection.h"

#include <climits>
#include <cstring>

#include "driver/console.h"

namespace colvane {

namespace {

// "No limit" still stops where the count of inserted pages would overflow.
constexpr int32_t unlimited = INT32_MAX;
// How many pages past the input's last page one range reports before it gives up on
// them: a mistyped "1-555555555" must not walk half a billion missing pages.
constexpr int64_t missingPagesReported = 100000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isItemChar(char c) { return isDigit(c) || c == '*' || c == '-' || c == 'L'; }

// Digits as one decimal number; an absurdly long run saturates instead of overflowing.
int64_t readDigits(const char*& p, const char* end) {
    int64_t value = 0;
    for (; p < end && isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return value;
}

void skipSeparators(const char*& p, const char* end) {
    while (p < end && !isItemChar(*p)) ++p;
}

// One item from `p` (at an item character) and the separators after it: a page, a range
// or "*"; `fromPage` stays 0 when the item names no page.
void readItem(const char*& p, const char* end, int32_t pageCount, int64_t& fromPage,
              int64_t& toPage) {
    if (*p == '*') {
        ++p;
        fromPage = 1;
        toPage = pageCount;
    } else if (*p == '-') {
        // A leading dash means "all in reverse" only before a "*"; otherwise it is
        // dropped and the next item starts at the digit reached.
        ++p;
        while (p < end && !isDigit(*p) && *p != '*') ++p;
        if (p < end && *p == '*') {
            ++p;
            fromPage = pageCount;
            toPage = 1;
        }
    } else {
        if (*p == 'L') {
            ++p;
            fromPage = pageCount;
        } else {
            fromPage = readDigits(p, end);
        }
        toPage = fromPage;
        skipSeparators(p, end);
        if (p < end && *p == '-') {
            const char* dash = p;
            ++p;
            skipSeparators(p, end);
            if (p < end && isDigit(*p)) {
                toPage = readDigits(p, end);
            } else if (p < end && *p == 'L') {
                ++p;
                toPage = pageCount;
            } else if (p < end && *p == '*') {
                p = dash;  // the dash starts the next item: "-*"
            }
            // Another dash, or nothing after the dash: the page alone.
        }
    }
    skipSeparators(p, end);
}

}  // namespace

S_selectionProgress evaluateSelection(const char* selection, int32_t pageCount,
                                      const char* fileName, int64_t firstOrdinal, int32_t limit,
                                      FILE* console, const pageInserter& insert) {
    S_selectionProgress progress;
    if (limit <= 0) limit = unlimited;
    if (selection == nullptr) return progress;
    if (fileName == nullptr) fileName = "";
    const char* p = selection;
    const char* const end = selection + std::strlen(selection);
    int64_t ordinal = 0;

    auto visit = [&](int64_t page) {
        ++ordinal;
        if (ordinal < firstOrdinal) return;
        progress.lastOrdinal = ordinal;
        const unsigned shown = static_cast<unsigned>(page);
        if (insert(static_cast<int32_t>(page))) {
            ++progress.inserted;
            if (console)
                std::fprintf(console, "page %u of file %s inserted...\r\n", shown, fileName);
        } else {
            sayError(console, fileName, "can't insert page %u of file %s <--------------\r\n",
                     shown, fileName);
        }
    };

    skipSeparators(p, end);
    while (p < end) {
        int64_t fromPage = 0;
        int64_t toPage = 0;
        readItem(p, end, pageCount, fromPage, toPage);

        if (fromPage == 0 || fromPage == -1) continue;
        const int64_t step = fromPage <= toPage ? 1 : -1;
        int64_t missing = 0;
        for (int64_t page = fromPage; page != toPage + step; page += step) {
            if (progress.inserted >= limit) {
                progress.pagesRemain = true;
                break;
            }
            visit(page);
            if (page > pageCount && ++missing >= missingPagesReported) {
                if (step > 0) break;
                // Descending: go on with the pages that exist.
                if (pageCount < toPage) break;
                page = pageCount + 1;
            }
        }
    }
    if (console) std::fflush(console);
    return progress;
}

}  // namespace colvane
