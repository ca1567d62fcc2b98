// The resource names a content stream uses, by the category of resources each operator
// looks them up in, read in one pass by the token rules.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace colvane {

// The resource categories whose entries content names; the rest of a resource
// dictionary (/ProcSet, anything unknown) is never named by content.
enum resourceCategory : size_t {
    categoryFont,        // Tf
    categoryXObject,     // Do
    categoryExtGState,   // gs
    categoryColorSpace,  // cs, CS, an inline image's colour space
    categoryPattern,     // scn, SCN
    categoryShading,     // sh
    categoryProperties,  // BDC, DP
    resourceCategoryCount
};

// The key of a category in a resource dictionary, with its "/".
const char* resourceCategoryKey(size_t category);

struct S_contentNames {
    // Per category: the names (#xx escapes decoded, without "/"), sorted, each once.
    std::vector<std::string> names[resourceCategoryCount];
    // Operands the stream ends with, each once: the first operator of the stream that
    // follows it on the page takes them, so they count for every category.
    std::vector<std::string> trailing;
};

// Reads the names of content text[0, length) into `names`. False when the content
// holds what the scan cannot follow safely (a string that does not close, a stray
// delimiter, an inline image whose end cannot be found): its names are then unknown.
[[nodiscard]] bool scanContentNames(const char* text, size_t length, S_contentNames& names);

}  // namespace colvane
