#include "syntax/streamExtent.h"

#include <cstring>

#include "syntax/tokens.h"

namespace colvane {

namespace {
constexpr size_t endstreamLength = 9;
}  // namespace

bool endstreamFollows(const char* text, size_t length, size_t at) {
    if (text == nullptr || at > length) return false;
    const size_t k = skipWhite(text, at, length);
    return length - k >= endstreamLength &&
           std::memcmp(text + k, "endstream", endstreamLength) == 0;
}

int64_t measureStreamData(const char* text, size_t length, size_t dataStart, int64_t declared,
                          endOfLine line, size_t block) {
    if (text == nullptr || dataStart > length) return declared;
    if (declared >= 0 && static_cast<uint64_t>(declared) <= length - dataStart &&
        endstreamFollows(text, length, dataStart + static_cast<size_t>(declared)))
        return declared;
    // The first "endstream": where an object lacks "endobj", a later one is the next
    // object's.
    const int64_t first = findBytes("endstream", text + dataStart, length - dataStart);
    if (first < 0) return declared;
    size_t n = static_cast<size_t>(first);
    if (line == endOfLine::dropped) {
        size_t data = n;
        if (data > 0 && text[dataStart + data - 1] == '\n') --data;
        if (data > 0 && text[dataStart + data - 1] == '\r') --data;
        // Of the line-end bytes, data in whole blocks keep those that make whole blocks.
        if (block > 1 && data % block != 0 && n - data >= block - data % block)
            data += block - data % block;
        n = data;
    }
    return static_cast<int64_t>(n);
}

}  // namespace colvane
