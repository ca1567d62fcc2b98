// A whole input file of arbitrary bytes, run through documentRun.h.
#include <cstdint>
#include <cstdio>
#include <string>

#include "documentRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const std::string in = colvane::fuzz::scratch() + "/in.pdf";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    colvane::fuzz::runDocument(in);
    return 0;
}
