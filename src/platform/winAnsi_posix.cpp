#include <cstdint>
#include <exception>

#include "platform/utf8.h"
#include "platform/winAnsi.h"

namespace colvane::platform {

namespace {

constexpr char missing = '?';

// The characters that Windows-1252 places at 0x80 to 0x9F, in byte order; 0 for its
// five unused bytes.
constexpr uint16_t upperControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char winAnsiByte(uint32_t value) {
    if (value < 0x80 || (value >= 0xA0 && value <= 0xFF)) return static_cast<char>(value);
    for (uint32_t i = 0; i < 32; ++i)
        if (upperControls[i] != 0 && upperControls[i] == value) return static_cast<char>(0x80 + i);
    return missing;
}

}  // namespace

std::string winAnsiFromCommandLine(std::string_view text) {
    std::string out;
    try {
        out.reserve(text.size());
        for (size_t at = 0; at < text.size();) {
            const uint32_t value = decodeUtf8(text, at);
            if (value == invalidCodePoint) return std::string(text);
            out += winAnsiByte(value);
        }
    } catch (const std::exception&) {
        return std::string();  // no memory for the text: no text
    }
    return out;
}

}  // namespace colvane::platform
