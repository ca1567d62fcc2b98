// What the document targets do with one input file: open it, insert every listed page
// with the fields of its widgets into an output (a second time encrypted, with page
// numbers, a text stamp and a rotation), merge it whole twice into another output with
// its outlines, rewrite it as an in-place update does, and check that every finished
// output reads back as a document without mending.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "document/formMerge.h"
#include "driver/pdfFile.h"
#include "outputCheck.h"
#include "scratch.h"
#include "security/outputSecurity.h"
#include "stamps/stamps.h"
#include "syntax/xrefTable.h"

namespace colvane::fuzz {

inline const std::string& scratch() {
    static const std::string dir = [] {
        const std::string& made = scratchFolder("document");
        return made.empty() ? std::string("/tmp") : made;
    }();
    return dir;
}

inline void runDocument(const std::string& in) {
    const std::string out1 = scratch() + "/out1.pdf";
    const std::string out2 = scratch() + "/out2.pdf";
    for (bool stamped : {false, true}) {
        C_pdfFile input(in, openMode::readInput);
        C_pdfFile output(out1, openMode::createOutput);
        if (stamped && output.isOpen()) {
            // This output also goes through the encryption pass.
            (void)setSecurity(output, "user", "owner", false, "pa", 7);
            (void)setTextSize(*output.outputDocument(), 12);
            (void)setStampText(*output.outputDocument(), "stamp (text) \\");
            (void)enableNumbering(*output.outputDocument(), 1);
            (void)setRotation(*output.outputDocument(), 90);
        }
        if (input.isOpen() && output.isOpen()) {
            const int32_t pages = input.pageCount();
            if (pages < 0) __builtin_trap();
            // The fields of the pages copied, as a selection takes them.
            C_formMerge form(*output.outputDocument(), *input.inputDocument());
            form.prepare();
            std::unordered_set<int32_t> taken;
            for (int32_t p = 0; p <= pages + 1 && p <= 300; ++p)
                if (insertPage(output, input, p, output.pagesRoot()) == insertDone)
                    taken.insert(input.pageObjectNumber(p));
            // The same page twice, as a selection like "1 1" does.
            if (pages > 0) (void)insertPage(output, input, 1, output.pagesRoot());
            form.complete(false, taken);
        }
        const bool done = output.finish();
        checkOutput(out1, done && !output.writeFailed());
    }
    {
        C_pdfFile output(out2, openMode::createOutput);
        output.setKeepOutlines(true);
        const int32_t n = appendDocument(output, in);
        if (n < -1) __builtin_trap();
        // Again, so that its field names clash with those of the first copy.
        if (appendDocument(output, in) < -1) __builtin_trap();
        const bool done = output.finish();
        checkOutput(out2, done && !output.writeFailed());
    }
    {
        C_pdfFile output(out2, openMode::createOutput);
        if (saveUpdate(output, in) == 0) checkOutput(out2, !output.writeFailed());
    }
    std::remove(out1.c_str());
    std::remove(out2.c_str());
}

}  // namespace colvane::fuzz
