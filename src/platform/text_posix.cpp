#include <cstdint>
#include <exception>

#include "platform/text.h"
#include "platform/utf8.h"

namespace colvane::platform {

namespace {

void appendUnit(std::string& out, uint32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
}

}  // namespace

bool pdfTextFromCommandLine(std::string_view text, std::string& unicode) {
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
            appendUnit(out, 0xD800 + ((value - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    unicode.swap(out);
    return true;
}

std::string fileNameFromCommandLine(std::string_view text, int argument, size_t offset) {
    (void)argument;
    (void)offset;
    return std::string(text);
}

std::string consoleFileName(std::string_view name) { return std::string(name); }

}  // namespace colvane::platform
