// The judgement of a finished output in the fuzz targets. The program's own reader mends
// damaged cross-reference data without a word, so reading an output back with it proves
// little: an output must also read without any mending, every object where the table says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "syntax/xrefTable.h"

namespace colvane::fuzz {

inline void checkOutput(const std::string& path, bool written) {
    if (!written) return;
    C_pdfXrefTable table(path);
    if (table.count() == 0 || table.rootObject() == 0 || table.repaired()) __builtin_trap();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) __builtin_trap();
    for (int32_t n = 1; n < table.count(); ++n) {
        const S_xrefEntry* entry = table.entry(n);
        if (entry == nullptr || entry->type != 'n') continue;
        (void)table.checkedEntry(file, n);
        if (table.repaired()) __builtin_trap();
    }
    std::fclose(file);
}

}  // namespace colvane::fuzz
