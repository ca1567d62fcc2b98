// The fixed lists both sides of a document keep: the information values and the
// roots of the name-tree categories.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "syntax/pdfString.h"

namespace colvane {

constexpr int32_t documentInfoKeys = 7;
using S_infoValues = std::array<pdfString, documentInfoKeys>;
// The keys of the information values, in their order.
inline constexpr const char* documentInfoKeyNames[documentInfoKeys] = {
    "/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/CreationDate", "/ModDate"};
constexpr size_t infoTitleIndex = 0;

constexpr int32_t documentNameCategories = 8;
using S_nameRoots = std::array<int32_t, documentNameCategories>;
// The categories' keys in the /Names dictionary, in category order.
inline constexpr const char* documentNameCategoryKeys[documentNameCategories] = {
    "Dests", "AP", "JavaScript", "Pages", "Templates", "IDS", "URLS", "EmbeddedFiles"};

}  // namespace colvane
