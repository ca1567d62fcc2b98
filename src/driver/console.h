// Progress and error lines of the driver, on the console stream of the settings.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/diagnostics.h"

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

// An error line: shown like any other line, and kept by the run's sink with the file it
// concerns (after -S too).
inline void sayError(FILE* console, std::string_view file, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline void sayError(FILE* console, std::string_view file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    diagnostics().reportListOn(console, diagnosticSeverity::error, S_where{file}, format, args);
    va_end(args);
}

}  // namespace colvane
