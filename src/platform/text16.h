// PDF text strings turned back into console text: the reverse of
// pdfTextFromCommandLine. On POSIX a UTF-16BE text string (with its byte-order mark)
// becomes UTF-8; a system whose console is the single-byte code page keeps the bytes.
#pragma once

#include <string>
#include <string_view>

namespace colvane::platform {

// True when `text` was converted: it starts with FE FF and `utf8` receives the rest as
// UTF-8 (an unpaired surrogate becomes U+FFFD). False, `utf8` empty, when the bytes stay
// as they are.
[[nodiscard]] bool commandLineTextFromPdf(std::string_view text, std::string& utf8);

}  // namespace colvane::platform
