#include "outlines/nameTrees.h"

#include "document/pdfFile.h"

namespace colvane {

// Name trees are not carried yet.

void readNameTree(C_pdfFile& input, int32_t category, int32_t root) {
    (void)input;
    (void)category;
    (void)root;
}

void mergeNames(C_pdfFile& output, C_pdfFile& input) {
    (void)output;
    (void)input;
}

bool writeNames(C_pdfFile& output) {
    (void)output;
    return true;
}

}  // namespace colvane
