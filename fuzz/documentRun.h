// What the document targets do with one input file: open it, insert every listed page
// with the fields of its widgets into an output (a second time encrypted, with page
// numbers, a text stamp, a rotation and trimmed resources), merge it whole twice into
// another output with its outlines, rewrite it as an in-place update does, and check
// that every finished output reads back as a document without mending. Its JSON
// listing line must be strict UTF-8 without a control byte.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include <memory>
#include <unordered_set>

#include "document/formMerge.h"
#include "driver/jsonListing.h"
#include "driver/pdfFile.h"
#include "outlines/linkDestinations.h"
#include "outlines/nameTrees.h"
#include "outputCheck.h"
#include "platform/utf8.h"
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

inline void checkJsonLine(C_pdfFile& input, const std::string& name) {
    const std::string line = jsonListingLine(0, name, input);
    if (line.empty() || line.front() != '{' || line.back() != '}') __builtin_trap();
    for (size_t at = 0; at < line.size();) {
        if (static_cast<unsigned char>(line[at]) < 0x20) __builtin_trap();
        if (platform::decodeUtf8(line, at) == platform::invalidCodePoint) __builtin_trap();
    }
}

inline void runDocument(const std::string& in) {
    const std::string out1 = scratch() + "/out1.pdf";
    const std::string out2 = scratch() + "/out2.pdf";
    for (bool stamped : {false, true}) {
        C_pdfFile input(in, openMode::readInput);
        if (!stamped) checkJsonLine(input, in);
        C_pdfFile output(out1, openMode::createOutput);
        if (stamped && output.isOpen()) {
            // This output also goes through the encryption pass.
            (void)setSecurity(output, "user", "owner", false, "pa", 7);
            (void)setTextSize(*output.outputDocument(), 12);
            (void)setStampText(*output.outputDocument(), "stamp (text) \\");
            (void)enableNumbering(*output.outputDocument(), 1);
            (void)setRotation(*output.outputDocument(), 90);
            // Its pages' resources trimmed before the stamp's join them.
            output.outputDocument()->setTrimResources(true);
        }
        if (input.isOpen() && output.isOpen()) {
            const int32_t pages = input.pageCount();
            if (pages < 0) __builtin_trap();
            // The fields of the pages copied, as a selection takes them.
            C_formMerge form(*output.outputDocument(), *input.inputDocument());
            form.prepare();
            std::unordered_set<int32_t> taken;
            // Links edited as for a selection of the odd pages.
            std::unordered_set<int32_t> odd;
            for (int32_t p = 1; p <= pages && p <= 300; p += 2)
                if (const int32_t number = input.pageObjectNumber(p)) odd.insert(number);
            std::unique_ptr<C_inputDestinations> destinations =
                readDestinations(*input.inputDocument());
            std::unique_ptr<C_destinationEdits> links;
            if (destinations && !stamped)
                links = planDestinations(*output.outputDocument(), *destinations, &odd);
            C_objectEditsScope editing(input.inputDocument(), links.get());
            for (int32_t p = 0; p <= pages + 1 && p <= 300; ++p)
                if (insertPage(output, input, p, output.pagesRoot()) == insertDone)
                    taken.insert(input.pageObjectNumber(p));
            // The same page twice, as a selection like "1 1" does.
            if (pages > 0) (void)insertPage(output, input, 1, output.pagesRoot());
            form.complete(false, taken);
            if (links)
                mergeDestinations(*output.outputDocument(), *input.inputDocument(), *links, taken);
        }
        const bool done = output.finish();
        checkOutput(out1, done && !output.writeFailed());
    }
    {
        C_pdfFile output(out2, openMode::createOutput);
        output.setKeepOutlines(true);
        // Twice: the second copy's names all collide with the first's.
        for (int copy = 0; copy < 2; ++copy)
            if (appendDocument(output, in) < -1) __builtin_trap();
        const bool done = output.finish();
        checkOutput(out2, done && !output.writeFailed());
    }
    {
        // Twice under items of their own, as -i merges two inputs.
        C_pdfFile output(out2, openMode::createOutput);
        output.setKeepOutlines(true);
        output.setOutlinePerInput(true);
        for (int i = 0; i < 2; ++i)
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
