// The form of a document as read from an input's AcroForm or merged into the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

struct S_formFields {
    // The AcroForm's object number; -1 for one written directly in an input's catalog.
    int32_t acroForm = 0;
    std::vector<int32_t> fields;
    pdfString defaultAppearance;
    int32_t defaultResources = 0;
    std::string directResources;  // a /DR written directly in the AcroForm
    bool needAppearances = false;
    int32_t signatureFlags = 0;             // /SigFlags
    std::vector<int32_t> calculationOrder;  // /CO
    size_t cursor = 0;                      // for first and next
    // The output's: the names of the top-level fields that earlier inputs gave it, and
    // how many inputs gave fields.
    std::unordered_set<std::string> topLevelNames;
    int32_t formInputs = 0;

    // The fields in order, 0 after the last.
    int32_t first() {
        cursor = 1;
        return fields.empty() ? 0 : fields[0];
    }
    int32_t next() { return cursor < fields.size() ? fields[cursor++] : 0; }
};

}  // namespace colvane
