/*
 * Passes texts on to the UTF-8 converter and returns file names as unchanged copies, so the
 * argument's place and offset play no part here.
 */
#include <cstdint>
#include <exception>

#include "platform/text.h"
#include "platform/utf8.h"

namespace colvane::platform {

bool pdfTextFromCommandLine(std::string_view text, std::string& unicode) {
    return pdfTextFromUtf8(text, unicode);
}

std::string fileNameFromCommandLine(std::string_view text, int argument, size_t offset) {
    (void)argument;
    (void)offset;
    return std::string(text);
}

std::string consoleFileName(std::string_view name) { return std::string(name); }

}  // namespace colvane::platform
