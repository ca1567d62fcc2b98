// Page selections such as "1-3 5 L-1 *": which pages of one input go into the output,
// in the order written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_set>

namespace colvane {

class C_pdfFile;

// Where an evaluation stopped.
struct S_selectionProgress {
    int32_t inserted = 0;      // pages inserted successfully
    int64_t lastOrdinal = 0;   // ordinal of the last page reached while inserting was allowed
    bool pagesRemain = false;  // the limit stopped the evaluation before further pages
};

// Inserts one page (1-based); true when it was inserted.
using pageInserter = std::function<bool(int32_t page)>;

// Evaluates `selection` for an input of `pageCount` pages named `fileName`, calling
// `insert` for every selected page whose ordinal is at least `firstOrdinal`, until
// `limit` pages are inserted (0 or less: no limit). Prints one line per page on
// `console` when it is not null.
S_selectionProgress evaluateSelection(const char* selection, int32_t pageCount,
                                      const char* fileName, int64_t firstOrdinal, int32_t limit,
                                      FILE* console, const pageInserter& insert);

// The same with insertPage of the input's pages into the output; returns the number
// of pages inserted. `progress`, when given, receives where the evaluation stopped;
// `taken`, when given, the object numbers of the input pages inserted.
int32_t selectPages(const char* selection, C_pdfFile& output, C_pdfFile& input,
                    int64_t firstOrdinal, int32_t limit, FILE* console,
                    S_selectionProgress* progress = nullptr,
                    std::unordered_set<int32_t>* taken = nullptr);

}  // namespace colvane
