// What the POSIX and the Windows forms of the platform layer share.
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace colvane::platform {

namespace {
int64_t fixedTime = -1;
#ifdef COLVANE_FIXED_RANDOM
int64_t fixedRandom = 0;
#else
int64_t fixedRandom = -1;
#endif
uint64_t randomState = 0;

// SplitMix64: a fixed value gives a long sequence of well-mixed bytes, so that strings
// encrypted under a fixed key still look like ciphertext.
uint64_t nextFixed() {
    uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

int64_t currentTime() {
    if (fixedTime >= 0) return fixedTime;
    return static_cast<int64_t>(std::time(nullptr));
}

bool fixedRandomBytes(unsigned char* bytes, size_t count) {
    if (fixedRandom < 0) return false;
    for (size_t i = 0; i < count; i += 8) {
        const uint64_t word = nextFixed();
        for (size_t k = 0; k < 8 && i + k < count; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    return true;
}

void setTimeForTesting(int64_t seconds) { fixedTime = seconds; }
void setRandomForTesting(int64_t value) {
    fixedRandom = value;
    randomState = static_cast<uint64_t>(value);
}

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
        bool taken = false;
        if (FILE* f = createScratch(candidate, slot, &taken)) {
            std::fclose(f);
            return candidate;
        }
        if (!taken) break;  // the directory refuses new files
    }
    return std::string();
}

}  // namespace colvane::platform
