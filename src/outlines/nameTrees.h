// Name trees (/Dests, /AP, /JavaScript ...) of inputs and of the output.
#pragma once

#include <cstdint>

namespace colvane {

class C_pdfFile;

// Appends the entries of the tree rooted at `root` to category `category` of the input.
void readNameTree(C_pdfFile& input, int32_t category, int32_t root);
void mergeNames(C_pdfFile& output, C_pdfFile& input);
// Writes the trees and the /Names dictionary; sets namesObject. False on a write error.
bool writeNames(C_pdfFile& output);

}  // namespace colvane
