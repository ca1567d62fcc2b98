// Reading the objects of an input for the outline and name-tree code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/inputDocument.h"
#include "document/outlineState.h"

namespace colvane {

// The object's text, from an object stream too. False, silently, for an object the
// table does not hold: the trees of damaged files name such objects often.
[[nodiscard]] bool readInputObject(C_inputDocument& input, int32_t number, S_objectText& text);

// The string at p, or the string object a reference at p names; false for anything else.
bool readStringValue(C_inputDocument& input, const char* text, size_t p, size_t end,
                     pdfString& out);

// The catalog's /Dests dictionary (named destinations of PDF 1.1), read once and kept in
// the input's name state; keys become literal strings.
const std::vector<S_nameEntry>& catalogDests(C_inputDocument& input);

}  // namespace colvane
