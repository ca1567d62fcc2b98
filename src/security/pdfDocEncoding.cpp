#include "security/pdfDocEncoding.h"

#include <cstdint>

#include "platform/utf8.h"

namespace colvane {

namespace {

// The characters of bytes 0x18 to 0x1F and 0x80 to 0xA0, where PDFDocEncoding departs
// from Latin-1; 0 where it defines none.
constexpr uint16_t lowBytes[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr uint16_t highBytes[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// The byte of code point `c`, or -1 when PDFDocEncoding lacks it.
int pdfDocByte(uint32_t c) {
    if (c >= 0x01 && c <= 0x17) return static_cast<int>(c);
    if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD) return static_cast<int>(c);
    for (int i = 0; i < 8; ++i)
        if (lowBytes[i] == c) return 0x18 + i;
    for (int i = 0; i < 33; ++i)
        if (highBytes[i] != 0 && highBytes[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

bool pdfDocFromUtf8(std::string_view text, std::string& out) {
    out.clear();
    for (size_t at = 0; at < text.size();) {
        const uint32_t c = platform::decodeUtf8(text, at);
        const int byte = c == platform::invalidCodePoint ? -1 : pdfDocByte(c);
        if (byte < 0) {
            out.clear();
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

}  // namespace colvane
