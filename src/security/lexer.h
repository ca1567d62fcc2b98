// The few PDF token rules that the security code reads objects with: white space,
// delimiters, strings with their escapes, and whole values. Every function is
// bounded by `end` and returns an offset no greater than it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace colvane::lexer {

bool isWhite(unsigned char c);
bool isDelimiter(unsigned char c);
bool isRegular(unsigned char c);

size_t skipWhite(const char* text, size_t i, size_t end);
// White space and comments.
size_t skipWhiteAndComments(const char* text, size_t i, size_t end);
// The end of the run of regular characters that starts at i.
size_t regularEnd(const char* text, size_t i, size_t end);
// True when text[begin, end) is exactly `word`.
bool tokenIs(const char* text, size_t begin, size_t end, const char* word);
// An unsigned decimal integer token at i no larger than INT32_MAX: its end, or 0
// when there is none (value untouched then).
size_t readUnsigned(const char* text, size_t i, size_t end, int64_t& value);
// A signed decimal integer token at i, saturated to 64 bits: its end, or 0.
size_t readInteger(const char* text, size_t i, size_t end, int64_t& value);

// From the "(" at `open`: the offset of its matching ")" (a backslash escapes the
// byte after it), or `end` when the text ends first.
size_t literalClose(const char* text, size_t open, size_t end);
// From the "<" at `open` of a hexadecimal string: the offset of its ">", or `end`.
size_t hexClose(const char* text, size_t open, size_t end);
// From i: just past the value that starts there (after white space), containers and
// strings followed to their close, or `end` when it is not closed. A reference
// "N G R" is one value. A closing delimiter at i (after white space) is no value:
// its offset is returned.
size_t valueEnd(const char* text, size_t i, size_t end);

}  // namespace colvane::lexer
