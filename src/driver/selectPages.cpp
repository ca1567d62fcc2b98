#include <exception>

#include "driver/pageSelection.h"
#include "driver/pdfFile.h"

namespace colvane {

int32_t selectPages(const char* selection, C_pdfFile& output, C_pdfFile& input,
                    int64_t firstOrdinal, int32_t limit, FILE* console, S_selectionProgress* result,
                    std::unordered_set<int32_t>* taken) {
    S_selectionProgress progress =
        evaluateSelection(selection, input.pageCount(), input.fileName(), firstOrdinal, limit,
                          console, [&](int32_t page) {
                              if (insertPage(output, input, page, output.pagesRoot()) != insertDone)
                                  return false;
                              if (taken != nullptr) {
                                  const int32_t number = input.pageObjectNumber(page);
                                  // A set that cannot grow only costs the outline the items of that
                                  // page.
                                  try {
                                      if (number != 0) taken->insert(number);
                                  } catch (const std::exception&) {
                                  }
                              }
                              return true;
                          });
    if (result != nullptr) *result = progress;
    return progress.inserted;
}

}  // namespace colvane
