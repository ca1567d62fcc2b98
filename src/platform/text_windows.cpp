#include "platform/text.h"

namespace colvane::platform {

// The Windows command line arrives in the ANSI code page (Windows-1252 on Western
// systems), single bytes as the console shows them: they stay as typed.
bool pdfTextFromCommandLine(std::string_view text, std::string& unicode) {
    (void)text;
    unicode.clear();
    return false;
}

}  // namespace colvane::platform
