#include "outlines/titleText.h"

#include "platform/pdfText.h"
#include "platform/text.h"

namespace colvane {

pdfString bookmarkTitle(const std::string& bytes) {
    pdfString title;
    std::string unicode;
    if (platform::pdfTextFromCommandLine(bytes, unicode)) {
        title.setBytes(unicode.data(), unicode.size(), pdfString::hexadecimal);
        return title;
    }
    // A title cut at its length limit may end inside a UTF-8 sequence: that sequence goes.
    size_t keep = bytes.size();
    for (int k = 0;
         k < 3 && keep > 0 && (static_cast<unsigned char>(bytes[keep - 1]) & 0xC0) == 0x80; ++k)
        --keep;
    if (keep > 0 && static_cast<unsigned char>(bytes[keep - 1]) >= 0xC0 &&
        platform::pdfTextFromCommandLine(bytes.substr(0, keep - 1), unicode)) {
        title.setBytes(unicode.data(), unicode.size(), pdfString::hexadecimal);
        return title;
    }
    title.setBytes(bytes.data(), bytes.size(), pdfString::literal);
    return title;
}

std::string bookmarkLineTitle(const pdfString& title) {
    std::string text = platform::consoleTextFromPdf(title.bytes());
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return text;
}

}  // namespace colvane
