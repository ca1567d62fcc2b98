/*
 * Walks the two-byte units after the byte-order mark, joins surrogate pairs into one code point
 * and appends each as UTF-8 to a local buffer. The caller's string is cleared first and filled
 * only at the end, so each false return leaves it empty.
 */
#include "platform/text16.h"

#include <cstdint>
#include <exception>

namespace colvane::platform {

namespace {

constexpr uint32_t replacement = 0xFFFD;

void appendUtf8(std::string& out, uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace

bool commandLineTextFromPdf(std::string_view text, std::string& utf8) {
    utf8.clear();
    if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0xFE ||
        static_cast<unsigned char>(text[1]) != 0xFF)
        return false;
    std::string out;
    try {
        // Two bytes become at most three in UTF-8, so twice the input is enough and the appends
        // below need not allocate outside this try.
        out.reserve(text.size() * 2);
    } catch (const std::exception&) {
        return false;
    }
    auto unit = [&text](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[at]) << 8 |
                                     static_cast<unsigned char>(text[at + 1]));
    };
    for (size_t at = 2; at + 1 < text.size(); at += 2) {
        uint32_t value = unit(at);
        if (value >= 0xD800 && value <= 0xDBFF && at + 3 < text.size()) {
            uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                // Only the high half is replaced: the unit after it is not consumed and is read on
                // its own next.
                value = replacement;
            }
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            // A low half with no high one before it, or a high half with no full unit after it.
            value = replacement;
        }
        appendUtf8(out, value);
    }
    utf8 = std::move(out);
    return true;
}

}  // namespace colvane::platform
