// The content scan on arbitrary bytes: it stays inside them, and what it gives is in
// order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "syntax/contentNames.h"

using namespace colvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that ASan sees any read past the end.
    std::vector<char> bytes(data, data + size);
    S_contentNames names;
    if (!scanContentNames(bytes.data(), bytes.size(), names)) return 0;
    for (const std::vector<std::string>& list : names.names) {
        if (!std::is_sorted(list.begin(), list.end())) __builtin_trap();
        if (std::adjacent_find(list.begin(), list.end()) != list.end()) __builtin_trap();
        for (const std::string& name : list)
            if (name.size() >= size) __builtin_trap();
    }
    return 0;
}
