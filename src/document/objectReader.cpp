#include "document/objectReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "document/pdfFile.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {
// Most objects are small; larger ones double the read.
constexpr size_t firstReadSize = 2048;
constexpr size_t endobjLength = 6;
}  // namespace

bool readObjectAt(FILE* file, int64_t offset, std::string& bytes, int64_t* unterminatedFrom) {
    bytes.clear();
    if (file == nullptr || offset < 0) return false;
    // No "endobj" starts at or after the bound: a read from there cannot succeed, and
    // one from before it need not look past where a keyword starting before it ends.
    const int64_t bound = unterminatedFrom != nullptr ? *unterminatedFrom : -1;
    if (bound >= 0 && offset >= bound) return false;
    const size_t limit = bound >= 0 ? static_cast<size_t>(bound - offset) + endobjLength - 1
                                    : std::numeric_limits<size_t>::max();
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    size_t searched = 0;
    size_t want = firstReadSize;
    for (;;) {
        size_t old = bytes.size();
        want = std::min(want, limit - old);
        if (!tryResize(bytes, old + want)) {
            // An object larger than the memory to be had is not read.
            bytes.clear();
            bytes.shrink_to_fit();
            return false;
        }
        size_t got = fread(&bytes[old], 1, want, file);
        bytes.resize(old + got);
        size_t from = searched >= endobjLength ? searched - (endobjLength - 1) : 0;
        int64_t e = findBytes("endobj", bytes.data() + from, bytes.size() - from);
        if (e >= 0) {
            bytes.resize(from + static_cast<size_t>(e) + endobjLength);
            bytes.shrink_to_fit();
            return true;
        }
        searched = bytes.size();
        const bool atLimit = bytes.size() >= limit;
        if (got < want || atLimit) {
            // The file end (a short read without an error) or the bound: no "endobj"
            // starts at offset or later.
            const bool noKeyword = atLimit || !ferror(file);
            bytes.clear();
            bytes.shrink_to_fit();
            if (unterminatedFrom != nullptr && noKeyword) *unterminatedFrom = offset;
            return false;
        }
        want = bytes.size();
    }
}

// The keyword follows the dictionary (after white space or ">>") and ends its
// line; a word inside a string such as "(upstream)" is not taken for it, nor one that a
// string holds as "(a\nstream\n)". A keyword followed by blanks before its line end is
// accepted when no other is found.
int64_t findStreamKeyword(const char* text, size_t end) {
    int64_t lenient = -1;
    bool plain = false;  // after a string that never closes, bytes are taken as they are
    size_t at = 0;
    while (at < end) {
        if (text[at] == '(' && !plain) {
            bool closed = false;
            const char* after = literalStringEnd(text + at, text + end, closed);
            if (closed) {
                at = static_cast<size_t>(after - text);
                continue;
            }
            plain = true;
        }
        if (end - at < 6 || text[at] != 's' || std::memcmp(text + at, "stream", 6) != 0) {
            ++at;
            continue;
        }
        unsigned char before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : ' ';
        if (isWhite(before) || before == '>') {
            if (at + 6 >= end) return static_cast<int64_t>(at);
            unsigned char after = static_cast<unsigned char>(text[at + 6]);
            if (after == '\r' || after == '\n') return static_cast<int64_t>(at);
            if (lenient < 0 && isWhite(after)) lenient = static_cast<int64_t>(at);
        }
        at += 6;
    }
    return lenient;
}

bool locateObjectParts(S_objectText& text) {
    const char* p = text.bytes.data();
    size_t n = text.bytes.size();
    int64_t e;
    if (text.compressed) {
        e = n >= endobjLength ? static_cast<int64_t>(n - endobjLength) : -1;
    } else {
        // The text ends with the "endobj" that closed the read.
        e = n >= endobjLength && std::memcmp(p + n - endobjLength, "endobj", endobjLength) == 0
                ? static_cast<int64_t>(n - endobjLength)
                : findBytes("endobj", p, n);
    }
    if (e < 0) return false;
    size_t headerLimit = std::min(static_cast<size_t>(e), static_cast<size_t>(200));
    int64_t o = findBytes("obj", p, headerLimit);
    if (o < 0) return false;
    text.bodyStart = static_cast<size_t>(o) + 3;
    text.bodyEnd = static_cast<size_t>(e);
    text.dictEnd = text.bodyEnd;
    if (!text.compressed) {
        int64_t s = findStreamKeyword(p + text.bodyStart, text.bodyEnd - text.bodyStart);
        if (s >= 0) text.dictEnd = text.bodyStart + static_cast<size_t>(s);
    }
    return true;
}

size_t skipLow(const char* text, size_t from, size_t end) {
    while (from < end && isLow(static_cast<unsigned char>(text[from]))) ++from;
    return from;
}

namespace {

bool isDelimiter(unsigned char c) {
    return c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == ')' ||
           c == '{' || c == '}' || c == '%';
}

// End of a literal string that opens at text[i] == '(', escapes honoured.
size_t skipLiteral(const char* text, size_t i, size_t end) {
    bool closed = false;
    return static_cast<size_t>(literalStringEnd(text + i, text + end, closed) - text);
}

// End of the value that starts at or after text[i] (white space skipped first).
// Arrays and dictionaries are followed to their matching close, whatever they hold.
size_t skipValue(const char* text, size_t i, size_t end) {
    while (i < end && isWhite(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= end) return end;
    size_t depth = 0;
    do {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(') {
            i = skipLiteral(text, i, end);
        } else if (c == '<' && i + 1 < end && text[i + 1] == '<') {
            ++depth;
            i += 2;
        } else if (c == '>' && i + 1 < end && text[i + 1] == '>') {
            if (depth > 0) --depth;
            i += 2;
        } else if (c == '<') {
            while (i < end && text[i] != '>') ++i;
            if (i < end) ++i;
        } else if (c == '[') {
            ++depth;
            ++i;
        } else if (c == ']') {
            if (depth > 0) --depth;
            ++i;
        } else if (c == '%') {
            while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
        } else if (isWhite(c) || c == ')' || c == '>' || c == '{' || c == '}') {
            ++i;
        } else {
            // A name, number or keyword; a reference "n g R" counts as one value.
            size_t start = i;
            ++i;
            while (i < end && !isWhite(static_cast<unsigned char>(text[i])) &&
                   !isDelimiter(static_cast<unsigned char>(text[i])))
                ++i;
            if (depth == 0 && isDigit(static_cast<unsigned char>(text[start]))) {
                size_t j = i;
                while (j < end && isWhite(static_cast<unsigned char>(text[j]))) ++j;
                size_t g = j;
                while (g < end && isDigit(static_cast<unsigned char>(text[g]))) ++g;
                if (g > j) {
                    size_t r = g;
                    while (r < end && isWhite(static_cast<unsigned char>(text[r]))) ++r;
                    if (r < end && text[r] == 'R' &&
                        (r + 1 >= end || isWhite(static_cast<unsigned char>(text[r + 1])) ||
                         isDelimiter(static_cast<unsigned char>(text[r + 1]))))
                        i = r + 1;
                }
            }
        }
    } while (depth > 0 && i < end);
    return i;
}

}  // namespace

size_t valueEnd(const char* text, size_t from, size_t end) { return skipValue(text, from, end); }

bool findDictionaryBody(const char* text, size_t from, size_t end, size_t& bodyBegin,
                        size_t& bodyEnd) {
    if (from >= end) return false;
    int64_t open = findBytes("<<", text + from, end - from);
    if (open < 0) return false;
    size_t at = from + static_cast<size_t>(open);
    size_t close = skipValue(text, at, end);
    bodyBegin = at + 2;
    bodyEnd = close;
    if (close >= at + 4 && text[close - 1] == '>' && text[close - 2] == '>') bodyEnd = close - 2;
    if (bodyEnd < bodyBegin) bodyEnd = bodyBegin;
    return true;
}

int64_t findDictionaryKey(const char* text, size_t begin, size_t end, const char* key) {
    size_t keyLength = std::strlen(key);
    size_t i = begin;
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '/') {
            // Not at a key: a stray value, skip it whole.
            if (isWhite(c)) {
                ++i;
            } else {
                size_t next = skipValue(text, i, end);
                i = next > i ? next : i + 1;
            }
            continue;
        }
        size_t nameEnd = i + 1;
        while (nameEnd < end && !isWhite(static_cast<unsigned char>(text[nameEnd])) &&
               !isDelimiter(static_cast<unsigned char>(text[nameEnd])))
            ++nameEnd;
        if (nameEnd - i == keyLength && std::memcmp(text + i, key, keyLength) == 0)
            return static_cast<int64_t>(i);
        size_t next = skipValue(text, nameEnd, end);
        i = next > nameEnd ? next : nameEnd;
    }
    return -1;
}

int64_t findTypeKey(const S_objectText& object) {
    const char* text = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    int64_t key = -1;
    if (findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd))
        key = findDictionaryKey(text, bodyBegin, bodyEnd, "/Type");
    if (key < 0) key = findOutsideStrings("/Type", text, object.bodyEnd);
    return key;
}

void readReferenceNumbers(const char* text, size_t length, std::vector<int32_t>& numbers) {
    size_t i = 1;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ']') break;
        if (c == '(') {
            // A string in the array is no reference, whatever digits it holds.
            i = skipLiteral(text, i, length);
            continue;
        }
        if (!isDigit(c)) {
            ++i;
            continue;
        }
        int64_t n = readNumber(text + i, text + length);
        numbers.push_back(n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0);
        while (i < length && text[i] != 'R' && text[i] != ']') ++i;
        if (i < length && text[i] == 'R') ++i;
    }
}

}  // namespace colvane
