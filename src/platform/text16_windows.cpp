#include "platform/text16.h"

namespace colvane::platform {

// The console takes the single bytes of the ANSI code page, as PDF text strings hold them:
// nothing to convert.
bool commandLineTextFromPdf(std::string_view text, std::string& utf8) {
    (void)text;
    utf8.clear();
    return false;
}

}  // namespace colvane::platform
