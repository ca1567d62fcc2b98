// Decoding and encoding of UTF-8 text, as a POSIX command line and bookmark files hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace colvane::platform {

// What decodeUtf8 gives for a sequence that strict UTF-8 forbids.
constexpr uint32_t invalidCodePoint = 0xFFFFFFFF;

// The code point of the UTF-8 sequence at `at` (at < text.size()), which is then moved
// past it; invalidCodePoint, `at` unchanged, for a sequence that strict UTF-8 forbids: a
// stray continuation byte, a cut sequence, an overlong form, a surrogate or a value beyond
// U+10FFFF.
uint32_t decodeUtf8(std::string_view text, size_t& at);

// Appends the UTF-8 form of `value` (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, uint32_t value);
// True when UTF-8 `text` leaves ASCII: `unicode` then receives FE FF and the text in
// UTF-16BE. False for ASCII and for bytes that are not strict UTF-8 (`unicode` empty).
[[nodiscard]] bool pdfTextFromUtf8(std::string_view text, std::string& unicode);

}  // namespace colvane::platform
