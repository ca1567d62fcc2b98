/*
 * Passes PDF text to the console as UTF-8, with no further conversion.
 */
#include "platform/pdfText.h"

namespace colvane::platform {

std::string consoleTextFromPdf(std::string_view text) { return utf8FromPdfText(text); }

}  // namespace colvane::platform
