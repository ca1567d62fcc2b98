// Outlines of inputs and of the output, bookmark import and listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace colvane {

class C_pdfFile;

// Reads the outline items of an input whose outlineRoot is set (at opening).
void readOutlines(C_pdfFile& input);
// Appends the input's items to the output's; true.
bool mergeOutlines(C_pdfFile& output, C_pdfFile& input);
// Writes the output's outline; false without items, or when finished.
bool writeOutlines(C_pdfFile& output);
bool importBookmarks(C_pdfFile& output, const std::string& fileName);
void listOutlines(C_pdfFile& document, FILE* out);

}  // namespace colvane
