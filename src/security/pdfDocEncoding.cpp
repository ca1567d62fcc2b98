#include "security/pdfDocEncoding.h"

#include <cstdint>

#include "platform/pdfText.h"
#include "platform/utf8.h"
#include "security/standardSecurity.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

constexpr uint32_t asciiLast = 0x7F;
constexpr uint32_t undefined = 0xFFFD;

// The PDFDocEncoding code of a character, -1 when it has none.
int codeOf(uint32_t c) {
    // ASCII is kept whole, controls included: a password of those bytes stays as it was.
    if (c <= asciiLast) return static_cast<int>(c);
    if (c == undefined) return -1;
    // Where the encoding parts from ASCII: the accents at 0x18 to 0x1F, the rest from 0x80.
    auto find = [c](unsigned first, unsigned last) {
        for (unsigned byte = first; byte <= last; ++byte)
            if (platform::pdfDocCharacter(static_cast<unsigned char>(byte)) == c)
                return static_cast<int>(byte);
        return -1;
    };
    const int code = find(0x80, 0xFF);
    return code >= 0 ? code : find(0x18, 0x1F);
}

}  // namespace

bool pdfDocFromUtf8(std::string_view text, std::string& out) {
    out.clear();
    std::string converted;
    for (size_t at = 0; at < text.size();) {
        const uint32_t c = platform::decodeUtf8(text, at);
        const int code = c == platform::invalidCodePoint ? -1 : codeOf(c);
        const char byte = static_cast<char>(code);
        if (code < 0 || !tryAppend(converted, &byte, 1)) {
            // What was converted is part of a password.
            wipeString(converted);
            return false;
        }
    }
    out.swap(converted);
    return true;
}

}  // namespace colvane
