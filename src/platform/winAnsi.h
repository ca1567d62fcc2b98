// Texts typed on the command line, turned into the single-byte encoding of the standard
// fonts (WinAnsiEncoding, Windows-1252). A POSIX command line is UTF-8; a system whose
// command line is that code page already keeps the bytes as typed.
#pragma once

#include <string>
#include <string_view>

namespace colvane::platform {

// The text in WinAnsiEncoding: pure ASCII byte for byte, every other character that the
// encoding holds as its byte, and "?" for each character it lacks. Bytes that are not
// valid UTF-8 were not typed as UTF-8: the text then stays as typed.
std::string winAnsiFromCommandLine(std::string_view text);

}  // namespace colvane::platform
