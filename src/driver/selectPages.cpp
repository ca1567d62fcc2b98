/*
 * Copies the pages named by a selection string from an input to an output: evaluateSelection gets
 * a callback that inserts one page under the output's page root and, if the caller passed a set,
 * records its object number.
 */
#include <exception>

#include "driver/pageSelection.h"
#include "driver/pdfFile.h"

namespace colvane {

int32_t selectPages(const char* selection, C_pdfFile& output, C_pdfFile& input,
                    int64_t firstOrdinal, int32_t limit, FILE* console, S_selectionProgress* result,
                    std::unordered_set<int32_t>* taken) {
    auto insert = [&](int32_t page) {
        if (insertPage(output, input, page, output.pagesRoot()) != insertDone) return false;
        // 0 means that no set was passed or that the page has no object number; neither is
        // recorded.
        const int32_t number = taken != nullptr ? input.pageObjectNumber(page) : 0;
        // A set that cannot grow only costs the outline the items of that page.
        try {
            if (number != 0) taken->insert(number);
        } catch (const std::exception&) {
        }
        return true;
    };
    S_selectionProgress progress = evaluateSelection(selection, input.pageCount(), input.fileName(),
                                                     firstOrdinal, limit, console, insert);
    if (result != nullptr) *result = progress;
    return progress.inserted;
}

}  // namespace colvane
