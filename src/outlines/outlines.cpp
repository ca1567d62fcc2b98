#include "outlines/outlines.h"

#include "document/pdfFile.h"

namespace colvane {

// Outlines are not carried yet: inputs read none and the output writes none.

void readOutlines(C_pdfFile& input) { (void)input; }

bool mergeOutlines(C_pdfFile& output, C_pdfFile& input) {
    (void)output;
    (void)input;
    return true;
}

bool writeOutlines(C_pdfFile& output) {
    (void)output;
    return false;
}

bool importBookmarks(C_pdfFile& output, const std::string& fileName) {
    (void)output;
    (void)fileName;
    return false;
}

void listOutlines(C_pdfFile& document, FILE* out) {
    (void)document;
    (void)out;
}

}  // namespace colvane
