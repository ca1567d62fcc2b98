/*
 * Reads values out of a byte range of object text and keeps no state: positions go in, and
 * positions or decoded values come back through reference parameters. A lookup chains the calls:
 * dictionaryBody gives the range that findKey searches, and the value start it finds goes to
 * readReference, readInteger, readName or isName. Check the bool result first, since a failed read
 * can leave the outputs untouched.
 */
#include "syntax/pdfValue.h"

#include <cstring>

#include "syntax/tokens.h"

namespace colvane::pdfValue {

namespace {

unsigned char at(const char* text, size_t p) { return static_cast<unsigned char>(text[p]); }

bool isUnsigned(const char* text, size_t p, size_t stop) {
    // An empty range is no number, so a missing object or generation number is refused.
    if (p >= stop) return false;
    for (; p < stop; ++p)
        if (!isDigit(at(text, p))) return false;
    return true;
}

}  // namespace

size_t skipSpace(const char* text, size_t p, size_t end) {
    return skipWhiteAndComments(text, p, end);
}

size_t pastValue(const char* text, size_t p, size_t end) {
    if (p >= end) return end;
    const size_t stop = valueEnd(text, p, end);
    // A lone closing delimiter is no value, but the callers step over it.
    return stop > p ? stop : p + 1;
}

bool dictionaryBody(const char* text, size_t p, size_t end, size_t& begin, size_t& stop) {
    p = skipSpace(text, p, end);
    // Both bytes must lie inside the range; a hexadecimal string such as <41> has one "<" and is
    // refused.
    if (p + 1 >= end || at(text, p) != '<' || at(text, p + 1) != '<') return false;
    return findDictionaryBody(text, p, end, begin, stop);
}

bool findKey(const char* text, size_t begin, size_t end, const char* key, size_t& valueStart,
             size_t& valueStop) {
    const int64_t at = findDictionaryKey(text, begin, end, key);
    if (at < 0) return false;
    const size_t v = skipSpace(text, static_cast<size_t>(at) + std::strlen(key), end);
    valueStart = v;
    // A key with nothing after it still succeeds, with an empty range at `end`.
    valueStop = pastValue(text, v, end);
    return true;
}

bool readInteger(const char* text, size_t p, size_t end, int64_t& value) {
    p = skipSpace(text, p, end);
    return colvane::readIntegerToken(text, p, end, value) != 0;
}

bool readReference(const char* text, size_t p, size_t end, int32_t& number, int32_t& generation) {
    p = skipSpace(text, p, end);
    const size_t stop = pastValue(text, p, end);
    // In "12 0 R" the value's last byte is the R, which a plain 12 lacks; with nothing left, stop
    // equals p and no byte may be read.
    if (stop == p || at(text, stop - 1) != 'R') return false;
    const size_t numberStop = regularEnd(text, p, stop);
    if (!isUnsigned(text, p, numberStop)) return false;
    const size_t g = skipSpace(text, numberStop, stop);
    const size_t gStop = regularEnd(text, g, stop);
    if (!isUnsigned(text, g, gStop)) return false;
    const int64_t n = readNumber(text + p, text + numberStop);
    const int64_t gen = readNumber(text + g, text + gStop);
    // Checked before the narrowing casts: 2147483648 would not fit. Generation 0 passes, object 0
    // does not.
    if (n < 1 || n > INT32_MAX || gen > INT32_MAX) return false;
    number = static_cast<int32_t>(n);
    generation = static_cast<int32_t>(gen);
    return true;
}

bool readName(const char* text, size_t p, size_t end, std::string& name, size_t& stop) {
    const S_token token = nextToken(text, p, end);
    if (token.kind != tokenKind::name) return false;
    stop = token.end;
    name.clear();
    for (size_t i = token.begin + 1; i < stop; ++i) {
        // Both digits must lie inside the token: "/A#42" gives "AB" (4 * 16 + 2 = 66), while
        // "/A#4" keeps its "#4" as written.
        if (at(text, i) == '#' && i + 2 < stop && isHexDigit(at(text, i + 1)) &&
            isHexDigit(at(text, i + 2))) {
            name += static_cast<char>(hexValue(at(text, i + 1)) * 16 + hexValue(at(text, i + 2)));
            i += 2;
        } else {
            name += text[i];
        }
    }
    return true;
}

bool isName(const char* text, size_t p, size_t end, const char* name) {
    const S_token token = nextToken(text, p, end);
    return token.kind == tokenKind::name && tokenIs(text, token.begin, token.end, name);
}

}  // namespace colvane::pdfValue
