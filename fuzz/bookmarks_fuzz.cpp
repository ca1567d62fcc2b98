// A bookmark file of arbitrary bytes, imported into an output that holds a fixed
// three-page document with an outline merged from it; the written outline is then read
// back and listed, so that its links must form a tree that the reader can walk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/pdfFixture.h"
#include "driver/pdfFile.h"
#include "outlines/outlines.h"
#include "outputCheck.h"
#include "scratch.h"

using namespace colvane;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string& made = fuzz::scratchFolder("bookmarks");
        std::string path = made.empty() ? "/tmp" : made;
        std::vector<test::FixtureObject> objects = test::labelledObjects(3, "B");
        objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>";
        objects.push_back({20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R >>"});
        objects.push_back({21, "<< /Title (a) /Parent 20 0 R /Next 22 0 R /Dest [4 0 R /Fit] >>"});
        objects.push_back({22, "<< /Title (b) /Parent 20 0 R /Prev 21 0 R /Dest (n) >>"});
        (void)test::writeFile(path + "/in.pdf", test::buildPdf(objects, "/Root 1 0 R"));
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    const std::string marks = scratch() + "/marks.txt";
    const std::string out = scratch() + "/out.pdf";
    {
        FILE* f = std::fopen(marks.c_str(), "wb");
        if (f == nullptr) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    size_t items = 0;
    {
        C_pdfFile output(out, openMode::createOutput);
        if (!output.isOpen()) return 0;
        output.setKeepOutlines(true);
        (void)appendDocument(output, scratch() + "/in.pdf");
        const size_t merged = output.outlines().items.size();
        // A file that gives no bookmark adds nothing.
        if (!importBookmarks(*output.outputDocument(), marks) &&
            output.outlines().items.size() != merged)
            __builtin_trap();
        (void)writeOutlines(*output.outputDocument());
        items = output.outlines().items.size();
        const bool done = output.finish();
        fuzz::checkOutput(out, done && !output.writeFailed());
    }
    {
        C_pdfFile back(out, openMode::readInput);
        // The walk reads each item once: never more than were written.
        if (back.outlines().items.size() > items) __builtin_trap();
        // Every bookmark imported hangs from the top level: the walk meets each of them.
        if (back.outlines().items.size() != items) __builtin_trap();
        static FILE* sink = std::fopen("/dev/null", "w");
        listOutlines(*back.inputDocument(), sink);
    }
    return 0;
}
