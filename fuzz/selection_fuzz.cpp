// Page selections on arbitrary texts. The first bytes choose the page count, the limit
// and the first ordinal of the evaluation; the rest is the selection text. Each page
// that the evaluation reaches is checked against what a selection may name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/pageSelection.h"

using namespace colvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    static const int32_t pageCounts[] = {0, 1, 3, 10};
    const int32_t pageCount = pageCounts[data[0] & 3];
    const int32_t limit = static_cast<int32_t>(data[1] % 8) - 1;  // -1 .. 6
    const int64_t firstOrdinal = data[2] % 16;
    std::string selection(reinterpret_cast<const char*>(data + 3), size - 3);
    selection = selection.c_str();  // the text ends at its first NUL, as an argument does

    // A range that ends at a huge page number walks every page up to it, one failure
    // line each (fuzz/regressions/selection/range-to-page-555555555.txt). While that
    // stands, fuzzing sessions (scripts/fuzz.sh sets the variable) leave such numbers
    // out so that the search goes on; the replay keeps them.
    static const bool skipHugeNumbers = std::getenv("COLVANE_FUZZ_SESSION") != nullptr;
    if (skipHugeNumbers) {
        size_t run = 0;
        for (char c : selection) {
            run = (c >= '0' && c <= '9') ? run + 1 : 0;
            if (run > 5) return 0;
        }
    }

    static FILE* console = std::fopen("/dev/null", "w");
    int32_t calls = 0;
    int32_t accepted = 0;
    S_selectionProgress progress = evaluateSelection(
        selection.c_str(), pageCount, "in.pdf", firstOrdinal, limit, console,
        [&](int32_t page) {
            ++calls;
            // Page numbers come from the text or from the page count, never below 0.
            if (page < 0) __builtin_trap();
            const bool ok = page >= 1 && page <= pageCount;
            if (ok) ++accepted;
            return ok;
        });
    if (progress.inserted != accepted) __builtin_trap();
    if (limit > 0 && progress.inserted > limit) __builtin_trap();
    if (progress.inserted > calls) __builtin_trap();
    return 0;
}
