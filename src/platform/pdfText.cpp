/*
 * Decodes PDF text strings to UTF-8. The leading byte-order mark decides the path: with it, units
 * are read in pairs of bytes and surrogates joined; without it, bytes go one at a time through the
 * PDFDocEncoding tables.
 */
#include "platform/pdfText.h"

#include <exception>

#include "platform/utf8.h"

namespace colvane::platform {

namespace {

constexpr uint32_t replacement = 0xFFFD;

// PDFDocEncoding's characters at 0x18 to 0x1F and at 0x80 to 0xA0, where it parts from
// Latin-1.
constexpr uint16_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte - 0x80, so 0xA0 takes index 32, the last of the 33 entries.
constexpr uint16_t upper[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

bool isUtf16(std::string_view text) {
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE &&
           static_cast<unsigned char>(text[1]) == 0xFF;
}

void appendFromUtf16(std::string& out, std::string_view text) {
    auto unit = [&text](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[at]) << 8 |
                                     static_cast<unsigned char>(text[at + 1]));
    };
    // Starts past the mark, which isUtf16 has already found; an odd last byte is dropped.
    for (size_t at = 2; at + 1 < text.size(); at += 2) {
        uint32_t value = unit(at);
        if (value >= 0xD800 && value <= 0xDBFF && at + 3 < text.size()) {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step below
                // then passes the low unit.
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                // Only the high unit is replaced; the next one is read again on its own, so a
                // valid character after it survives.
                value = replacement;
            }
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            // Catches a low surrogate without its high one, and a high one that ends the text.
            value = replacement;
        }
        appendUtf8(out, value);
    }
}

}  // namespace

uint32_t pdfDocCharacter(unsigned char byte) {
    if (byte >= 0x18 && byte <= 0x1F) return accents[byte - 0x18];
    if (byte >= 0x80 && byte <= 0xA0) return upper[byte - 0x80];
    if (byte == 0x7F || byte == 0xAD) return replacement;
    return byte;
}

std::string utf8FromPdfText(std::string_view text) {
    std::string out;
    try {
        // A byte gives at most three, a pair of UTF-16 units four.
        out.reserve(text.size() * 3 / 2 + 1);
        if (isUtf16(text)) {
            appendFromUtf16(out, text);
        } else {
            for (char c : text) appendUtf8(out, pdfDocCharacter(static_cast<unsigned char>(c)));
        }
    } catch (const std::exception&) {
        // Partial text is discarded, so an empty result may mean failure as well as an empty
        // string.
        return std::string();
    }
    return out;
}

}  // namespace colvane::platform
