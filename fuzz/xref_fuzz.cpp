// The cross-reference reader on a whole file of arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "scratch.h"
#include "syntax/xrefTable.h"

using namespace colvane;

// Each input replaces the contents of one scratch file, which is then opened as a table whose
// entries below count() must be non-null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchFolder("xref") + "/in.pdf";
    // "/in.pdf" alone is 7 characters, so a shorter path than 8 means the folder name came back
    // empty.
    if (path.size() < 8) return 0;  // no scratch folder
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    C_pdfXrefTable table(path);
    // The cap bounds the time one input can take.
    for (int32_t n = 0; n < table.count() && n < 100000; ++n) {
        const S_xrefEntry* e = table.entry(n);
        if (e == nullptr) __builtin_trap();
    }
    return 0;
}
