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
// The title of the item that stands for an input: its information /Title when that
// shows any text, kept as it is written; else its file's name (UTF-8, as the program
// holds names) without the folder, in UTF-16BE when it leaves ASCII.
pdfString inputHeadingTitle(const pdfString& infoTitle, const std::string& fileName);
// A title as a bookmark line shows it: UTF-16 and PDFDocEncoding both in the console's
// text, line breaks and other control characters turned into blanks.
std::string bookmarkLineTitle(const pdfString& title);

}  // namespace colvane
