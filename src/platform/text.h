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

// File names are held as the system's own: bytes on POSIX, which stay as they are
// (UTF-8 or not), and UTF-8 on Windows, where the wide file functions take any name.

// A file name typed on the command line or in a script file as the program holds it:
// on Windows from the ANSI code page, in which they arrive, to UTF-8. Given the
// argument's place in the process's command line (its program name 0) and where in the
// argument `text` begins, the name is taken whole from the system's wide command line
// where it is that argument, so that it may hold characters the code page lacks.
std::string fileNameFromCommandLine(std::string_view text, int argument = -1,
                                    size_t offset = 0);
// A file name as the console shows it, and as masks and the order of a list see it: on
// Windows in the ANSI code page, as typed names are, with "?" for each character it
// lacks, so that names within it keep the bytes they always had.
std::string consoleFileName(std::string_view name);

}  // namespace colvane::platform
