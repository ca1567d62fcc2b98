// Outline and name-tree state held by a document.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/keySet.h"
#include "syntax/pdfString.h"

namespace colvane {

// One outline item. Links are object numbers (the input's, or the output's once merged).
struct S_outlineItem {
    int32_t id = 0;        // the bookmark file's number; scratch for the listing
    int32_t parentId = 0;  // the parent's number in the bookmark file, 0 at the top
    int32_t position = 0;  // 1-based among its siblings in the bookmark file
    int32_t objectNumber = 0;
    pdfString title;    // literal or hexadecimal, as read
    int32_t count = 0;  // negative: closed
    int32_t parent = 0;
    int32_t prev = 0;
    int32_t next = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t destPage = 0;    // the page object the item leads to
    int32_t action = 0;      // an indirect /A carried as it stands
    std::string actionText;  // an /A dictionary written in place (references rewritten on merge)
    int32_t fit = 0;         // 0 Fit, 1 FitH, 2 FitV
};

struct S_outlineState {
    int32_t outlineRoot = 0;  // the catalog's /Outlines (input), the written root (output)
    int32_t outlineFirst = 0;
    int32_t outlineLast = 0;
    int32_t outlineCount = 0;
    int32_t outlineItemCount = 0;
    bool hasOutlines = false;
    bool outlinesWritten = false;
    std::vector<S_outlineItem>
        items;  // depth first for an input; merge and import order for the output
};

// One name-tree entry: its key and what it maps to, a reference or a value written in place.
struct S_nameEntry {
    pdfString name;
    int32_t objectNumber = 0;
    int32_t generation = 0;
    std::string value;  // a direct value's text; empty for a reference
};

constexpr size_t nameCategoryCount = 8;
constexpr size_t destsCategory = 0;
constexpr size_t embeddedFilesCategory = 7;

struct S_nameState {
    int32_t namesObject = 0;  // the catalog's /Names (input), the written dictionary (output)
    bool hasNames = false;
    // Per category, in the order of documentNameCategoryKeys. An input's lists are in tree
    // order; the output's in merge order until written, then in key order.
    std::array<std::vector<S_nameEntry>, nameCategoryCount> lists;
    std::array<int32_t, nameCategoryCount> writtenRoots{};
    // The output's keys of named destinations so far, and how many inputs gave them.
    C_keySet destKeys;
    int32_t destInputs = 0;
    // The output's keys of embedded files so far.
    C_keySet fileKeys;
    // The catalog's /Dests of an input, read when first needed.
    bool catalogDestsRead = false;
    std::vector<S_nameEntry> catalogDests;
};

}  // namespace colvane
