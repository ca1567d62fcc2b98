// What the POSIX and the Windows forms of the platform layer share.
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace colvane::platform {

namespace {
int64_t fixedTime = -1;
int64_t fixedRandom = -1;
}  // namespace

int64_t currentTime() {
    if (fixedTime >= 0) return fixedTime;
    return static_cast<int64_t>(std::time(nullptr));
}

int32_t nextRandom() {
    if (fixedRandom >= 0) return static_cast<int32_t>(fixedRandom);
    return static_cast<int32_t>(std::rand());
}

void setTimeForTesting(int64_t seconds) { fixedTime = seconds; }
void setRandomForTesting(int64_t value) { fixedRandom = value; }

namespace {
// How many numbered scratch names are tried next to a file.
constexpr int scratchAttempts = 1000;
// The longest bare file name that file systems take.
constexpr size_t maxBareName = 255;
}  // namespace

std::string reserveScratchName(const std::string& name, int& slot) {
    const size_t slash = name.find_last_of(pathSeparators);
    const size_t bareStart = slash == std::string::npos ? 0 : slash + 1;
    for (int i = 1; i <= scratchAttempts; ++i) {
        const std::string suffix = "." + std::to_string(i) + ".tmp";
        // A name at the file system's limit leaves no room for the suffix: it is shortened.
        const size_t keep = std::min(name.size() - bareStart, maxBareName - suffix.size());
        std::string candidate = name.substr(0, bareStart + keep) + suffix;
        if (FILE* f = createScratch(candidate, slot)) {
            std::fclose(f);
            return candidate;
        }
        if (!fileExists(candidate)) break;  // the directory refuses new files
    }
    return std::string();
}

}  // namespace colvane::platform
