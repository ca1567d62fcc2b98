#include "security/pdfDocEncoding.h"

#include <cstdint>

#include "platform/utf8.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// The characters of the codes 0x18 to 0x1F and 0x80 to 0xA0 (0 where the code is
// undefined); from 0xA1 on the codes are those of ISO 8859-1, 0xAD excepted.
constexpr uint16_t lowCodes[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr uint8_t lowFirst = 0x18;
constexpr uint16_t highCodes[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
constexpr uint8_t highFirst = 0x80;
constexpr uint32_t latinFirst = 0xA1;
constexpr uint32_t latinLast = 0xFF;
constexpr uint32_t softHyphen = 0xAD;
constexpr uint32_t asciiLast = 0x7F;

// The PDFDocEncoding code of a character, -1 when it has none.
int codeOf(uint32_t c) {
    // ASCII is kept whole, controls included: a password of those bytes stays as it was.
    if (c <= asciiLast) return static_cast<int>(c);
    if (c >= latinFirst && c <= latinLast && c != softHyphen) return static_cast<int>(c);
    for (size_t i = 0; i < sizeof highCodes / sizeof highCodes[0]; ++i)
        if (highCodes[i] != 0 && highCodes[i] == c) return static_cast<int>(highFirst + i);
    for (size_t i = 0; i < sizeof lowCodes / sizeof lowCodes[0]; ++i)
        if (lowCodes[i] == c) return static_cast<int>(lowFirst + i);
    return -1;
}

}  // namespace

bool pdfDocFromUtf8(std::string_view text, std::string& out) {
    out.clear();
    std::string converted;
    for (size_t at = 0; at < text.size();) {
        const uint32_t c = platform::decodeUtf8(text, at);
        const int code = c == platform::invalidCodePoint ? -1 : codeOf(c);
        const char byte = static_cast<char>(code);
        if (code < 0 || !tryAppend(converted, &byte, 1)) return false;
    }
    out.swap(converted);
    return true;
}

}  // namespace colvane
