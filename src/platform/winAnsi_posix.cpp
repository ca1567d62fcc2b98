#include <cstdint>
#include <exception>

#include "platform/winAnsi.h"

namespace colvane::platform {

namespace {

constexpr uint32_t invalid = 0xFFFFFFFF;
constexpr char missing = '?';

// The code point of the UTF-8 sequence at `at`, which is then moved past it; `invalid`
// for a sequence that strict UTF-8 forbids.
uint32_t decodeUtf8(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return invalid;
    }
    if (text.size() - at < length) return invalid;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return invalid;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return invalid;
    at += length;
    return value;
}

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
            if (value == invalid) return std::string(text);
            out += winAnsiByte(value);
        }
    } catch (const std::exception&) {
        return std::string();  // no memory for the text: no text
    }
    return out;
}

}  // namespace colvane::platform
