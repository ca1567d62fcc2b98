// The scratch folder of a fuzz target: made once per process under /tmp, removed with
// everything in it when the process ends normally (a replay, or fuzzing stopped by its
// time limit), so that runs do not fill /tmp.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace colvane::fuzz {

// "" when no folder can be made.
inline const std::string& scratchFolder(const char* name) {
    static std::string made;
    static const bool ready = [name] {
        std::string pattern = std::string("/tmp/colvane-") + name + "-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) return false;
        made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return true;
    }();
    (void)ready;
    return made;
}

}  // namespace colvane::fuzz
