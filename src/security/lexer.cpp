/*
 * Steps through PDF text by byte offsets, so nothing is copied or allocated and no state is kept
 * between calls. The byte classes decide where white space and tokens stop, and the skipping
 * functions and number readers build on them. valueEnd combines these with the two string closers
 * to step over a whole object without interpreting it. A result equal to end can mean that the
 * text ran out, while the number readers return 0 for failure.
 */
#include "security/lexer.h"

#include <cstring>
#include <limits>

namespace colvane::lexer {

namespace {

// Unsigned, so bytes from 0x80 up do not turn negative where char is signed; they count as regular
// characters.
inline unsigned char byteAt(const char* text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

inline bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isWhite(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

bool isRegular(unsigned char c) { return !isWhite(c) && !isDelimiter(c); }

size_t skipWhite(const char* text, size_t i, size_t end) {
    while (i < end && isWhite(byteAt(text, i))) ++i;
    return i;
}

size_t skipWhiteAndComments(const char* text, size_t i, size_t end) {
    for (;;) {
        i = skipWhite(text, i, end);
        // A comment is skipped up to its end-of-line byte, which the next pass takes as white
        // space.
        if (i >= end || text[i] != '%') return i;
        while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
    }
}

size_t regularEnd(const char* text, size_t i, size_t end) {
    while (i < end && isRegular(byteAt(text, i))) ++i;
    return i;
}

bool tokenIs(const char* text, size_t begin, size_t end, const char* word) {
    const size_t n = std::strlen(word);
    // The order test comes first because end - begin is unsigned and would wrap for a reversed
    // range.
    return end >= begin && end - begin == n && std::memcmp(text + begin, word, n) == 0;
}

size_t readUnsigned(const char* text, size_t i, size_t end, int64_t& value) {
    const size_t tokenEnd = regularEnd(text, i, end);
    // With the empty token rejected here, a successful end is at least i + 1, which leaves 0 free
    // to mean failure.
    if (tokenEnd == i) return 0;
    int64_t v = 0;
    for (size_t k = i; k < tokenEnd; ++k) {
        const unsigned char c = byteAt(text, k);
        if (!isDigitByte(c)) return 0;
        // Tests before multiplying. With v = 214748364, a next digit 7 passes and gives
        // 2147483647, while 8 lowers the quotient to 214748363 and the token is refused.
        if (v > (std::numeric_limits<int32_t>::max() - (c - '0')) / 10) return 0;
        v = v * 10 + (c - '0');
    }
    value = v;
    return tokenEnd;
}

size_t readInteger(const char* text, size_t i, size_t end, int64_t& value) {
    const size_t tokenEnd = regularEnd(text, i, end);
    size_t k = i;
    bool negative = false;
    if (k < tokenEnd && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    if (k >= tokenEnd) return 0;
    const int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t v = 0;
    for (; k < tokenEnd; ++k) {
        const unsigned char c = byteAt(text, k);
        if (!isDigitByte(c)) return 0;
        const int digit = c - '0';
        // Once v reaches the limit it stays there, being larger than the quotient for whatever
        // digit follows. The lowest result is -9223372036854775807, so negating v cannot overflow.
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    value = negative ? -v : v;
    return tokenEnd;
}

size_t literalClose(const char* text, size_t open, size_t end) {
    int64_t depth = 1;
    for (size_t i = open + 1; i < end; ++i) {
        const unsigned char c = byteAt(text, i);
        if (c == '\\') {
            // Skipping the escaped byte keeps it out of the depth count: in (a\)b) the close is at
            // offset 5, not 3.
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return end;
}

size_t hexClose(const char* text, size_t open, size_t end) {
    // Without this test the unsigned search length below would wrap when open lies at or past end.
    if (open + 1 >= end) return end;
    const void* hit = std::memchr(text + open + 1, '>', end - open - 1);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - text);
}

size_t valueEnd(const char* text, size_t i, size_t end) {
    i = skipWhiteAndComments(text, i, end);
    if (i >= end) return end;
    const unsigned char c = byteAt(text, i);
    if (c == '(') {
        const size_t close = literalClose(text, i, end);
        return close >= end ? end : close + 1;
    }
    const bool dictionary = c == '<' && i + 1 < end && text[i + 1] == '<';
    if (c == '<' && !dictionary) {
        const size_t close = hexClose(text, i, end);
        return close >= end ? end : close + 1;
    }
    if (dictionary || c == '[') {
        // One depth for both kinds of container: enough to find where the value ends.
        int64_t depth = 0;
        // Starts on the opening delimiter itself, so the first pass raises depth to 1. For [<</A
        // 1>>] depth goes 1, 2, 1, 0 and the result is 10, just past the last bracket.
        size_t j = i;
        while (j < end) {
            j = skipWhiteAndComments(text, j, end);
            if (j >= end) break;
            const unsigned char d = byteAt(text, j);
            if (d == '(') {
                // Strings are jumped whole, so brackets inside them do not touch depth.
                const size_t close = literalClose(text, j, end);
                j = close >= end ? end : close + 1;
            } else if (d == '<' && j + 1 < end && text[j + 1] == '<') {
                ++depth;
                j += 2;
            } else if (d == '<') {
                const size_t close = hexClose(text, j, end);
                j = close >= end ? end : close + 1;
            } else if (d == '>' && j + 1 < end && text[j + 1] == '>') {
                j += 2;
                if (--depth <= 0) return j;
            } else if (d == '[') {
                ++depth;
                ++j;
            } else if (d == ']') {
                ++j;
                if (--depth <= 0) return j;
            } else if (d == '/') {
                // The slash is a delimiter, so the name is read from the byte after it; a bare
                // slash still moves j on by one.
                j = regularEnd(text, j + 1, end);
            } else if (isRegular(d)) {
                j = regularEnd(text, j, end);
            } else {
                // A stray closing parenthesis, a single > or a brace is stepped over, so the loop
                // keeps advancing.
                ++j;
            }
        }
        return end;
    }
    if (c == '/') return regularEnd(text, i + 1, end);
    if (isRegular(c)) {
        const size_t e = regularEnd(text, i, end);
        int64_t ignored = 0;
        // Looks ahead for a reference. In "12 0 R" e is 2, g 3, ge 4 and r 5, giving 6; in "12 0
        // Rx" the R is part of a longer token, so only "12" is taken and the result is 2.
        if (readUnsigned(text, i, end, ignored) != 0) {
            const size_t g = skipWhite(text, e, end);
            const size_t ge = readUnsigned(text, g, end, ignored);
            if (ge != 0) {
                const size_t r = skipWhite(text, ge, end);
                if (r < end && text[r] == 'R' && (r + 1 == end || !isRegular(byteAt(text, r + 1))))
                    return r + 1;
            }
        }
        return e;
    }
    // A closing delimiter ends an enclosing value: no value starts here.
    if (c == ')' || c == '>' || c == ']') return i;
    return i + 1;
}

}  // namespace colvane::lexer
