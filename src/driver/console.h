// Progress and error lines of the driver, on the console stream of the settings.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace colvane {

// Nothing after -S, which leaves the console null.
inline void say(FILE* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void say(FILE* console, const char* format, ...) {
    if (console == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(console, format, args);
    va_end(args);
}

}  // namespace colvane
