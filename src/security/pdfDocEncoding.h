// PDFDocEncoding, the single-byte text encoding of the PDF format, in which the
// passwords of the RC4 and AES-128 revisions of the Standard security handler are given.
#pragma once

#include <string>
#include <string_view>

namespace colvane {

// `text` as UTF-8 converted to PDFDocEncoding into `out`. False, `out` then empty, when
// the text is not strict UTF-8 or holds a character that PDFDocEncoding lacks. ASCII is
// the same in both.
[[nodiscard]] bool pdfDocFromUtf8(std::string_view text, std::string& out);

}  // namespace colvane
