// The token helpers and the string parser on arbitrary bytes: every scan must stay
// inside the bytes it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "syntax/dictionaryScan.h"
#include "syntax/pdfString.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"

using namespace colvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that ASan sees any read past the end.
    std::vector<char> bytes(data, data + size);
    const char* begin = bytes.data();
    const char* end = begin + size;
    for (size_t i = 0; i < size; ++i) {
        const char* p = begin + i;
        size_t n = valueLength(p, end);
        if (n > static_cast<size_t>(end - p)) __builtin_trap();
        (void)lookupKeyId(p, end, pageKeys);
        (void)referenceStart(begin, p);
        if (i + 2 <= size && p[0] == '<' && p[1] == '<') (void)dictionaryEnd(p + 2, end);
        if (nextKey(p, end) > end) __builtin_trap();
        if (*p == '(') {
            // Every scanner measures a string alike: the value is the string.
            bool closed = false;
            const char* stringEnd = literalStringEnd(p, end, closed);
            if (stringEnd > end || valueLength(p, end) != static_cast<size_t>(stringEnd - p))
                __builtin_trap();
        }
        if (*p == '(' || *p == '<') {
            pdfString s;
            s.parse(p, end);
            std::string e = s.exported(true);
            std::vector<char> out(e.size() + 1);
            (void)s.exportTo(out.data(), out.size(), true);
            // What is written with escapes reads back as the same bytes: the output's
            // Info strings and /DA are written this way.
            if (s.kind() != pdfString::none && !s.empty()) {
                const bool hex = s.kind() == pdfString::hexadecimal;
                std::vector<char> text;
                text.push_back(hex ? '<' : '(');
                text.insert(text.end(), e.begin(), e.end());
                text.push_back(hex ? '>' : ')');
                pdfString back;
                back.parse(text.data(), text.data() + text.size());
                if (back.bytes() != s.bytes()) __builtin_trap();
            }
        }
    }
    // The stepper goes forward with every token and never past the end; a string token
    // ends where the string measure says.
    for (size_t i = 0; i < size;) {
        const S_token t = tokenAt(begin, i, size);
        if (t.begin != i || t.end <= i || t.end > size) __builtin_trap();
        if (t.kind == tokenKind::literalString) {
            bool closed = false;
            if (literalStringEnd(begin + i, end, closed) != begin + t.end || closed != t.closed)
                __builtin_trap();
        }
        i = t.end;
    }
    // A measured stream stays inside the text, under either end-of-line rule.
    for (const endOfLine line : {endOfLine::keptAsData, endOfLine::dropped}) {
        const int64_t n = measureStreamData(begin, size, size / 2, -1, line);
        if (n < -1 || n > static_cast<int64_t>(size - size / 2)) __builtin_trap();
    }
    // What is found outside strings is a true occurrence, never before the first one.
    const int64_t anywhere = findBytes("/Type", begin, size);
    const int64_t outside = findOutsideStrings("/Type", begin, size);
    if (outside >= 0 &&
        (anywhere < 0 || outside < anywhere || std::memcmp(begin + outside, "/Type", 5) != 0))
        __builtin_trap();
    (void)findBytes("endobj", begin, size);
    (void)readNumber(begin, end);
    // Every reference the renumbering scan finds, stepping back from its R, is one read
    // forward from its first digit, however its parts are separated.
    size_t from = 0;
    size_t start = 0;
    size_t stop = 0;
    int32_t number = 0;
    bool plain = false;
    while (nextReference(begin, 0, from, size, start, stop, number, false, plain)) {
        if (stop > size || start >= stop || referenceEnd(begin, start, size) != stop)
            __builtin_trap();
    }
    for (size_t i = 0; i < size; ++i) {
        if (referenceEnd(begin, i, size) > size) __builtin_trap();
        if (begin[i] == '[') {
            std::vector<int32_t> numbers;
            readReferenceNumbers(begin + i, size - i, numbers);
            if (numbers.size() > size - i) __builtin_trap();
        }
    }
    return 0;
}
