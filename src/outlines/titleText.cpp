/*
 * Turns title bytes, or an input's own title or file name, into PDF strings for bookmarks, and
 * turns such strings back into one line of console text. Both builders try a conversion to Unicode
 * first and store its result as a hexadecimal string; when it is refused they store the bytes as a
 * literal one.
 */
#include "outlines/titleText.h"

#include <cstdint>

#include "platform/pdfText.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace colvane {

namespace {

bool isBlankCharacter(uint32_t c) { return c == 0 || c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the text string shows nothing: empty, a bare byte-order mark, or blanks only.
bool showsNothing(const std::string& bytes) {
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                       static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (!utf16) {
        for (char c : bytes)
            if (!isBlankCharacter(static_cast<unsigned char>(c))) return false;
        return true;
    }
    // Whole units are tested, since U+2020 read as bytes would pass for two spaces. A bare mark
    // leaves no unit to test, and an odd last byte is ignored.
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const uint32_t unit = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                    static_cast<unsigned char>(bytes[at + 1]));
        if (!isBlankCharacter(unit)) return false;
    }
    return true;
}

}  // namespace

pdfString bookmarkTitle(const std::string& bytes) {
    pdfString title;
    std::string unicode;
    if (platform::pdfTextFromCommandLine(bytes, unicode)) {
        title.setBytes(unicode.data(), unicode.size(), pdfString::hexadecimal);
        return title;
    }
    // A title cut at its length limit may end inside a UTF-8 sequence: that sequence goes.
    size_t keep = bytes.size();
    // Continuation bytes are stepped over first, then the lead byte is dropped with them: "Caf"
    // followed by E2 82 goes from 5 bytes to 4, and the conversion gets the first 3.
    for (int k = 0;
         k < 3 && keep > 0 && (static_cast<unsigned char>(bytes[keep - 1]) & 0xC0) == 0x80; ++k)
        --keep;
    if (keep > 0 && static_cast<unsigned char>(bytes[keep - 1]) >= 0xC0 &&
        platform::pdfTextFromCommandLine(bytes.substr(0, keep - 1), unicode)) {
        title.setBytes(unicode.data(), unicode.size(), pdfString::hexadecimal);
        return title;
    }
    // The literal keeps all the bytes, including any the second attempt left out.
    title.setBytes(bytes.data(), bytes.size(), pdfString::literal);
    return title;
}

pdfString inputHeadingTitle(const pdfString& infoTitle, const std::string& fileName) {
    pdfString title;
    if (!showsNothing(infoTitle.bytes())) {
        title.copyFrom(infoTitle);
        return title;
    }
    const size_t slash = fileName.find_last_of(platform::pathSeparators);
    const std::string bare = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::string unicode;
    // File names are UTF-8 on Windows too, where the program holds them so.
    if (platform::pdfTextFromUtf8(bare, unicode))
        title.setBytes(unicode.data(), unicode.size(), pdfString::hexadecimal);
    else
        title.setBytes(bare.data(), bare.size(), pdfString::literal);
    return title;
}

std::string bookmarkLineTitle(const pdfString& title) {
    // Control characters are replaced only after conversion, because UTF-16 text holds zero bytes
    // within ordinary letters. The unsigned cast below keeps bytes from 0x80 up from comparing as
    // negative and being blanked.
    std::string text = platform::consoleTextFromPdf(title.bytes());
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return text;
}

}  // namespace colvane
