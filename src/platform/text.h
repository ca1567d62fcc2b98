// Texts typed on the command line, turned into the bytes of PDF text strings. A PDF
// text string is single-byte (PDFDocEncoding) or UTF-16BE after the byte-order mark
// FE FF; a POSIX command line is UTF-8, which is neither once it leaves ASCII. A system
// whose command line is the single-byte code page keeps the bytes as typed.
#pragma once

#include <string>
#include <string_view>

namespace colvane::platform {

// True when `text` needs converting: `unicode` then receives FE FF and the text in
// UTF-16BE, to be written as a hexadecimal string. False when the text stays byte for
// byte as typed (pure ASCII, or bytes that are not valid UTF-8); `unicode` is then
// left empty.
[[nodiscard]] bool pdfTextFromCommandLine(std::string_view text, std::string& unicode);

// A file name as the system gives it, in UTF-8 as far as it can be: POSIX names are
// bytes and stay as they are, whether UTF-8 or not.
std::string utf8FromFileName(std::string_view name);

}  // namespace colvane::platform
