/*
 * Scans PDF syntax in place in a character buffer, by offsets and without building objects. The
 * central step is valueEnd, which finds where a value stops: dictionaryBody uses it to bound a
 * dictionary, findKey then hops from key to value inside that body, and the read functions turn
 * the text at an offset into an integer, a reference or a name. Callers pass an exclusive end,
 * which keeps the scans inside the buffer when the text is cut short. No state is kept between
 * calls.
 */
#include "outlines/pdfValue.h"

#include <cstring>

namespace colvane::pdfValue {

namespace {

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

bool isDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

bool isRegular(unsigned char c) { return !isSpace(c) && !isDelimiter(c); }

unsigned char at(const char* text, size_t p) { return static_cast<unsigned char>(text[p]); }

// Past the literal string whose "(" is at p.
size_t literalEnd(const char* text, size_t p, size_t end) {
    // Unescaped parentheses nest, so "(a(b)c)" goes to depth 1, 2, 1, 0 and ends at offset 7.
    int64_t depth = 0;
    for (; p < end; ++p) {
        unsigned char c = at(text, p);
        if (c == '\\') {
            // An escaped parenthesis must not change the depth. With a backslash as the last byte,
            // p steps beyond end, so the fallback returns end and not p.
            ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return p + 1;
        }
    }
    return end;
}

// Past the run of regular characters at p.
size_t tokenEnd(const char* text, size_t p, size_t end) {
    while (p < end && isRegular(at(text, p))) ++p;
    return p;
}

bool isUnsigned(const char* text, size_t p, size_t stop) {
    // An empty run is not a number; valueEnd relies on this when a delimiter follows the first
    // integer.
    if (p >= stop) return false;
    for (; p < stop; ++p)
        if (at(text, p) < '0' || at(text, p) > '9') return false;
    return true;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A comment counts as white space. Its line end is left for the next turn of the loop, which takes
// it as a blank.
size_t skipSpace(const char* text, size_t p, size_t end) {
    while (p < end) {
        unsigned char c = at(text, p);
        if (isSpace(c)) {
            ++p;
        } else if (c == '%') {
            while (p < end && at(text, p) != '\r' && at(text, p) != '\n') ++p;
        } else {
            break;
        }
    }
    return p;
}

// For p below end the result is greater than p, even on a stray delimiter; findKey needs that to
// finish on damaged text. A value that is not closed ends at end.
size_t valueEnd(const char* text, size_t p, size_t end) {
    if (p >= end) return end;
    unsigned char c = at(text, p);
    if (c == '(') return literalEnd(text, p, end);
    // A single "<" opens a hexadecimal string, which runs to the first ">"; "<<" falls through to
    // the dictionary case.
    if (c == '<' && !(p + 1 < end && at(text, p + 1) == '<')) {
        const void* close = std::memchr(text + p, '>', end - p);
        return close ? static_cast<size_t>(static_cast<const char*>(close) - text) + 1 : end;
    }
    if (c == '[' || c == '<') {
        // Arrays and dictionaries: one depth for both, strings passed over whole.
        int64_t depth = 0;
        while (p < end) {
            c = at(text, p);
            if (c == '(') {
                p = literalEnd(text, p, end);
                continue;
            }
            // Brackets inside a comment must not count towards the depth.
            if (c == '%') {
                p = skipSpace(text, p, end);
                continue;
            }
            if (c == '<' && p + 1 < end && at(text, p + 1) == '<') {
                ++depth;
                p += 2;
            } else if (c == '>' && p + 1 < end && at(text, p + 1) == '>') {
                --depth;
                p += 2;
            } else if (c == '<') {
                const void* close = std::memchr(text + p, '>', end - p);
                p = close ? static_cast<size_t>(static_cast<const char*>(close) - text) + 1 : end;
            } else if (c == '[') {
                ++depth;
                ++p;
            } else if (c == ']') {
                --depth;
                ++p;
            } else {
                ++p;
            }
            // The first step raises the depth to 1, so zero means the opening bracket is matched:
            // "[1 [2] 3]" goes 1, 2, 1, 0 and returns 9.
            if (depth <= 0) return p;
        }
        return end;
    }
    if (c == '/') return tokenEnd(text, p + 1, end);
    // A stray closing delimiter or a blank is passed as one byte, to keep callers moving.
    if (!isRegular(c)) return p + 1;
    size_t stop = tokenEnd(text, p, end);
    // "n g R" is one value.
    if (isUnsigned(text, p, stop)) {
        // In "12 0 R" the first number stops at 2, the generation spans 3 to 4 and R stands at 5,
        // giving 6. In "12 0 RG" the R is part of a longer token, so only "12" is the value.
        size_t g = skipSpace(text, stop, end);
        size_t gStop = tokenEnd(text, g, end);
        if (g > stop && isUnsigned(text, g, gStop)) {
            size_t r = skipSpace(text, gStop, end);
            if (r > gStop && r < end && at(text, r) == 'R' &&
                (r + 1 == end || !isRegular(at(text, r + 1))))
                return r + 1;
        }
    }
    return stop;
}

bool dictionaryBody(const char* text, size_t p, size_t end, size_t& begin, size_t& stop) {
    p = skipSpace(text, p, end);
    if (p + 1 >= end || at(text, p) != '<' || at(text, p + 1) != '<') return false;
    size_t e = valueEnd(text, p, end);
    begin = p + 2;
    stop = e;
    // A final ">>" is left out of the body, so "<<>>" gives begin and stop both 2. Without one,
    // the body runs to the end of what was scanned.
    if (e >= begin + 2 && at(text, e - 1) == '>' && at(text, e - 2) == '>') stop = e - 2;
    return true;
}

// The key is given with its slash and compared byte for byte, so a name written with # escapes
// does not match. Values are passed over whole, which hides the keys of nested dictionaries, and
// the first match wins. A key with nothing after it gives an empty range at end.
bool findKey(const char* text, size_t begin, size_t end, const char* key, size_t& valueStart,
             size_t& valueStop) {
    const size_t keyLength = std::strlen(key);
    size_t p = begin;
    while (true) {
        p = skipSpace(text, p, end);
        if (p >= end) return false;
        if (at(text, p) != '/') {
            // Damage: a value where a key belongs is passed over.
            p = valueEnd(text, p, end);
            continue;
        }
        size_t nameStop = tokenEnd(text, p + 1, end);
        bool match = nameStop - p == keyLength && std::memcmp(text + p, key, keyLength) == 0;
        size_t v = skipSpace(text, nameStop, end);
        size_t vStop = valueEnd(text, v, end);
        if (match) {
            valueStart = v;
            valueStop = vStop;
            return true;
        }
        p = vStop;
    }
}

bool readInteger(const char* text, size_t p, size_t end, int64_t& value) {
    p = skipSpace(text, p, end);
    bool negative = false;
    if (p < end && (at(text, p) == '+' || at(text, p) == '-')) {
        negative = at(text, p) == '-';
        ++p;
    }
    if (p >= end || at(text, p) < '0' || at(text, p) > '9') return false;
    int64_t v = 0;
    for (; p < end && at(text, p) >= '0' && at(text, p) <= '9'; ++p) {
        // Further digits are passed over once v has reached 10^11, so v stays below 10^12 and
        // cannot overflow, yet is still far too large to pass the INT32_MAX tests in
        // readReference.
        if (v < INT64_C(100000000000)) v = v * 10 + (at(text, p) - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool readReference(const char* text, size_t p, size_t end, int32_t& number, int32_t& generation) {
    p = skipSpace(text, p, end);
    size_t stop = valueEnd(text, p, end);
    // An empty range is refused before the byte at stop - 1 is read. A token such as "12R" passes
    // here but fails below, where no second integer is found.
    if (stop == p || at(text, stop - 1) != 'R') return false;
    int64_t n = 0;
    if (!readInteger(text, p, stop, n) || n < 1 || n > INT32_MAX) return false;
    size_t g = skipSpace(text, tokenEnd(text, p, stop), stop);
    int64_t gen = 0;
    if (!readInteger(text, g, stop, gen) || gen > INT32_MAX) return false;
    // Both outputs are written only after both numbers pass, so a failed call leaves them as they
    // were.
    number = static_cast<int32_t>(n);
    generation = static_cast<int32_t>(gen);
    return true;
}

bool readName(const char* text, size_t p, size_t end, std::string& name, size_t& stop) {
    p = skipSpace(text, p, end);
    if (p >= end || at(text, p) != '/') return false;
    stop = tokenEnd(text, p + 1, end);
    name.clear();
    for (size_t i = p + 1; i < stop; ++i) {
        // Both digits must lie inside the name; otherwise the "#" is kept as it stands. In
        // "/A#20B" the digits give 2 * 16 + 0 = 32, a space, and the name becomes "A B" without
        // its slash.
        if (at(text, i) == '#' && i + 2 < stop && hexValue(at(text, i + 1)) >= 0 &&
            hexValue(at(text, i + 2)) >= 0) {
            name += static_cast<char>(hexValue(at(text, i + 1)) * 16 + hexValue(at(text, i + 2)));
            i += 2;
        } else {
            name += text[i];
        }
    }
    return true;
}

bool isName(const char* text, size_t p, size_t end, const char* name) {
    p = skipSpace(text, p, end);
    size_t n = std::strlen(name);
    if (p + n > end || std::memcmp(text + p, name, n) != 0) return false;
    // The name must end here too, so "/Page" does not match "/Pages". As in findKey, the slash
    // belongs to the argument and escapes are not decoded.
    return p + n == end || !isRegular(at(text, p + n));
}

}  // namespace colvane::pdfValue
