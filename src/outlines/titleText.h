// Bookmark titles between the bookmark file's text and PDF text strings.
#pragma once

#include <string>

#include "syntax/pdfString.h"

namespace colvane {

// The longest title a bookmark line gives.
constexpr size_t maxBookmarkTitle = 99;

// A title as the bookmark file gives it: UTF-8 outside ASCII becomes a UTF-16BE hex
// string where the platform's text is UTF-8; a literal string of the bytes otherwise.
pdfString bookmarkTitle(const std::string& bytes);
// A title as a bookmark line shows it: UTF-16 and PDFDocEncoding both in the console's
// text, line breaks and other control characters turned into blanks.
std::string bookmarkLineTitle(const pdfString& title);

}  // namespace colvane
