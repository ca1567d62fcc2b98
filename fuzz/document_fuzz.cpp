// A whole input file of arbitrary bytes: opened as a document, every listed page
// inserted into one output (a second time with page numbers, a text stamp and a
// rotation), then the file merged whole into another output with its outlines. The
// outputs are finished and must then read back as documents.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/pdfFile.h"
#include "stamps/stamps.h"
#include "syntax/xrefTable.h"

using namespace colvane;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/colvane-document-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

// A finished output that says it was written must be a readable document.
void checkOutput(const std::string& path, bool written) {
    if (!written) return;
    C_pdfXrefTable table(path);
    if (table.count() == 0 || table.rootObject() == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const std::string in = scratch() + "/in.pdf";
    const std::string out1 = scratch() + "/out1.pdf";
    const std::string out2 = scratch() + "/out2.pdf";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    for (bool stamped : {false, true}) {
        C_pdfFile input(in, openMode::readInput);
        C_pdfFile output(out1, openMode::createOutput);
        if (stamped && output.isOpen()) {
            (void)setTextSize(output, 12);
            (void)setStampText(output, "stamp (text) \\");
            (void)enableNumbering(output, 1);
            (void)setRotation(output, 90);
        }
        if (input.isOpen() && output.isOpen()) {
            const int32_t pages = input.pageCount();
            if (pages < 0) __builtin_trap();
            for (int32_t p = 0; p <= pages + 1 && p <= 300; ++p)
                (void)insertPage(output, input, p, output.pagesRoot());
            // The same page twice, as a selection like "1 1" does.
            if (pages > 0) (void)insertPage(output, input, 1, output.pagesRoot());
        }
        const bool done = output.finish();
        checkOutput(out1, done && !output.writeFailed());
    }
    {
        C_pdfFile output(out2, openMode::createOutput);
        output.setKeepOutlines(true);
        const int32_t n = appendDocument(output, in);
        if (n < -1) __builtin_trap();
        const bool done = output.finish();
        checkOutput(out2, done && !output.writeFailed());
    }
    std::remove(out1.c_str());
    std::remove(out2.c_str());
    return 0;
}
