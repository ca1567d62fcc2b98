// Outline and name-tree state held by a document.
#pragma once

#include <cstdint>
#include <vector>

namespace colvane {

struct S_outlineState {
    int32_t outlineRoot = 0;  // the catalog's /Outlines (input), the written root (output)
    int32_t outlineFirst = 0;
    int32_t outlineLast = 0;
    int32_t outlineCount = 0;
    int32_t outlineItemCount = 0;
    bool hasOutlines = false;
    bool outlinesWritten = false;
};

struct S_nameState {
    int32_t namesObject = 0;  // the catalog's /Names (input), the written dictionary (output)
    bool hasNames = false;
};

}  // namespace colvane
