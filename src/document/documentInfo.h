// Sizes of the fixed lists both sides of a document keep: the information values
// and the roots of the name-tree categories (names in C_pdfFile).
#pragma once

#include <array>
#include <cstdint>

#include "syntax/pdfString.h"

namespace colvane {

constexpr int32_t documentInfoKeys = 7;
using S_infoValues = std::array<pdfString, documentInfoKeys>;

constexpr int32_t documentNameCategories = 7;
using S_nameRoots = std::array<int32_t, documentNameCategories>;

}  // namespace colvane
