// The information listing as JSON lines, for scripts: one object per file with the facts
// of the columns, text in UTF-8, numbers as numbers and the outline as a tree.
#pragma once

#include <string>
#include <string_view>

namespace colvane {

class C_pdfFile;

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped,
// and each byte that does not belong to strict UTF-8 as U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// One file's object, without a line end. `columns` (the listing's column bits) chooses
// the facts, none of them all; the file name is always there. A file that is not a
// readable PDF gets its name and an "error" member only.
std::string jsonListingLine(int columns, const std::string& name, C_pdfFile& input);

}  // namespace colvane
