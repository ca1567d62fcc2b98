/*
 * Decodes and encodes UTF-8 one code point at a time, and builds UTF-16BE text strings on the
 * strict decoder. pdfTextFromUtf8 lets decodeUtf8 move its index along and gives up at the first
 * invalid sequence, so a text is converted whole or not at all.
 */
#include "platform/utf8.h"

#include <exception>

namespace colvane::platform {

uint32_t decodeUtf8(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    // C0 and C1 could only begin overlong forms, so they end in the refusal below together with
    // stray continuation bytes.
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
        return invalidCodePoint;
    }
    if (text.size() - at < length) return invalidCodePoint;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return invalidCodePoint;
        value = (value << 6) | (next & 0x3F);
    }
    // The checks so far let some forbidden values through: E0 80 80 has a valid shape but gives 0,
    // below 0x800, and ED A0 80 gives the surrogate 0xD800.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return invalidCodePoint;
    // The index moves only on success, so a caller that gets invalidCodePoint must stop or step on
    // by itself, or it would loop forever.
    at += length;
    return value;
}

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

namespace {

void appendUnit(std::string& out, uint32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
}

}  // namespace

bool pdfTextFromUtf8(std::string_view text, std::string& unicode) {
    unicode.clear();
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return false;
    std::string out;
    try {
        // Each byte gives at most two: a four-byte sequence becomes a surrogate pair.
        out.reserve(2 + 2 * text.size());
    } catch (const std::exception&) {
        return false;  // the text then stays as typed
    }
    out += "\xFE\xFF";
    for (size_t at = 0; at < text.size();) {
        const uint32_t value = decodeUtf8(text, at);
        if (value == invalidCodePoint) return false;
        if (value < 0x10000) {
            appendUnit(out, value);
        } else {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower
            // ten, 0x200, give DE00.
            appendUnit(out, 0xD800 + ((value - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    // Reached only when the whole text has decoded, which keeps unicode empty on each earlier
    // return.
    unicode.swap(out);
    return true;
}

}  // namespace colvane::platform
