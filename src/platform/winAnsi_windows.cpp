#include <exception>

#include "platform/winAnsi.h"

namespace colvane::platform {

// The Windows command line arrives in the ANSI code page, on Western systems the
// standard fonts' encoding already: the bytes stay as typed.
std::string winAnsiFromCommandLine(std::string_view text) {
    try {
        return std::string(text);
    } catch (const std::exception&) {
        return std::string();  // no memory for the text: no text
    }
}

}  // namespace colvane::platform
