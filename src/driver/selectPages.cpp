#include "driver/pageSelection.h"
#include "driver/pdfFile.h"

namespace colvane {

int32_t selectPages(const char* selection, C_pdfFile& output, C_pdfFile& input,
                    int64_t firstOrdinal, int32_t limit, FILE* console,
                    S_selectionProgress* result) {
    S_selectionProgress progress = evaluateSelection(
        selection, input.pageCount(), input.fileName(), firstOrdinal, limit, console,
        [&](int32_t page) {
            return insertPage(output, input, page, output.pagesRoot()) == insertDone;
        });
    if (result != nullptr) *result = progress;
    return progress.inserted;
}

}  // namespace colvane
