// PDF text strings (UTF-16BE after the byte-order mark FE FF, or PDFDocEncoding) as
// Unicode text, for the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace colvane::platform {

// The character of a PDFDocEncoding byte; U+FFFD for the bytes the encoding leaves undefined.
uint32_t pdfDocCharacter(unsigned char byte);

// `text` as UTF-8: UTF-16BE with its byte-order mark (an unpaired surrogate becomes
// U+FFFD) or PDFDocEncoding. Empty when memory runs out.
std::string utf8FromPdfText(std::string_view text);

// A PDF text string as the console shows it: UTF-8 on POSIX; the console's code page on
// Windows, with "?" for each character it lacks.
std::string consoleTextFromPdf(std::string_view text);

}  // namespace colvane::platform
