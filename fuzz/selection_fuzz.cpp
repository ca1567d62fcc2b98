// Page selections on arbitrary texts. The first bytes choose the page count, the limit
// and the first ordinal of the evaluation; the rest is the selection text. Each page
// that the evaluation reaches is checked against what a selection may name; then the
// same selection inserts pages of a fixed three-page document into a new output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "../tests/support/pdfFixture.h"
#include "driver/pageSelection.h"
#include "driver/pdfFile.h"
#include "outputCheck.h"
#include "scratch.h"
#include "syntax/xrefTable.h"

using namespace colvane;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string& made = colvane::fuzz::scratchFolder("selection");
        std::string d = made.empty() ? "/tmp" : made;
        (void)colvane::test::writeFile(d + "/three.pdf", colvane::test::buildSimpleDocument(3));
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    static const int32_t pageCounts[] = {0, 1, 3, 10};
    const int32_t pageCount = pageCounts[data[0] & 3];
    const int32_t limit = static_cast<int32_t>(data[1] % 8) - 1;  // -1 .. 6
    const int64_t firstOrdinal = data[2] % 16;
    std::string selection(reinterpret_cast<const char*>(data + 3), size - 3);
    selection = selection.c_str();  // the text ends at its first NUL, as an argument does

    static FILE* console = std::fopen("/dev/null", "w");
    int32_t calls = 0;
    int32_t accepted = 0;
    S_selectionProgress progress = evaluateSelection(
        selection.c_str(), pageCount, "in.pdf", firstOrdinal, limit, console, [&](int32_t page) {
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

    // The real insertion into an output, from a document opened once.
    static std::unique_ptr<C_pdfFile> three =
        std::make_unique<C_pdfFile>(scratch() + "/three.pdf", openMode::readInput);
    if (!three->isOpen() || three->pageCount() != 3) __builtin_trap();
    int32_t expected = 0;
    (void)evaluateSelection(selection.c_str(), 3, "three.pdf", firstOrdinal, limit, nullptr,
                            [&](int32_t page) {
                                const bool ok = page >= 1 && page <= 3;
                                expected += ok ? 1 : 0;
                                return ok;
                            });
    const std::string out = scratch() + "/out.pdf";
    {
        C_pdfFile output(out, openMode::createOutput);
        const int32_t n =
            selectPages(selection.c_str(), output, *three, firstOrdinal, limit, console);
        if (n != expected || output.pageCount() != n) __builtin_trap();
        if (!output.finish()) __builtin_trap();
        fuzz::checkOutput(out, !output.writeFailed());
    }
    std::remove(out.c_str());
    return 0;
}
