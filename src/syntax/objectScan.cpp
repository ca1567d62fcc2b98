#include "syntax/objectScan.h"

#include "syntax/tokens.h"

namespace colvane {

namespace {

inline unsigned char byteAt(const char* text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The value after a /Length key: a number, or "N G R" however its parts are separated.
void readLengthValue(const char* text, size_t i, size_t end, S_objectScan& scan) {
    i = skipWhiteAndComments(text, i, end);
    int64_t first = 0;
    size_t after = readUnsigned(text, i, end, first);
    if (after == 0) return;
    const size_t reference = referenceEnd(text, i, end);
    if (reference != 0) {
        scan.lengthReference = static_cast<int32_t>(first);
        scan.lengthValueStart = i;
        scan.lengthValueEnd = reference;
        return;
    }
    scan.directLength = true;
    scan.length = first;
    scan.lengthValueStart = i;
    scan.lengthValueEnd = after;
}

}  // namespace

S_objectScan scanObjectText(const char* text, size_t length) {
    S_objectScan scan;
    scan.scanEnd = length;
    if (text == nullptr) {
        scan.scanEnd = 0;
        return scan;
    }
    size_t i = skipWhite(text, 0, length);
    int64_t number = 0;
    int64_t generation = 0;
    size_t a = readUnsigned(text, i, length, number);
    size_t b = a == 0 ? 0 : readUnsigned(text, skipWhite(text, a, length), length, generation);
    if (b != 0) {
        size_t k = skipWhite(text, b, length);
        size_t e = regularEnd(text, k, length);
        if (tokenIs(text, k, e, "obj")) {
            scan.headerFound = true;
            scan.number = static_cast<int32_t>(number);
            scan.generation = static_cast<int32_t>(generation);
            i = e;
        }
    }
    if (!scan.headerFound) i = 0;

    int64_t depth = 0;  // dictionary nesting: the object's own keys are at depth 1
    // Per open dictionary: whether it has /ByteRange, and the string after its /Contents.
    struct S_openDictionary {
        bool byteRange = false;
        size_t contents = SIZE_MAX;
    };
    std::vector<S_openDictionary> open;
    bool afterContents = false;
    auto noteString = [&] {
        if (afterContents && !open.empty()) open.back().contents = scan.strings.size() - 1;
        afterContents = false;
    };
    while (i < length) {
        const unsigned char c = byteAt(text, i);
        if (!isWhite(c) && c != '%' && c != '(' && c != '<' && c != '/') afterContents = false;
        if (isWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
        } else if (c == '(') {
            const size_t close = literalClose(text, i, length);
            if (close >= length) break;  // unterminated: nothing after it is a string
            scan.strings.push_back({i, close, true, false});
            noteString();
            i = close + 1;
        } else if (c == '<' && i + 1 < length && text[i + 1] == '<') {
            ++depth;
            open.emplace_back();
            afterContents = false;
            i += 2;
        } else if (c == '<') {
            const size_t close = hexClose(text, i, length);
            if (close >= length) break;
            scan.strings.push_back({i, close, false, false});
            noteString();
            i = close + 1;
        } else if (c == '>' && i + 1 < length && text[i + 1] == '>') {
            --depth;
            if (!open.empty()) {
                const S_openDictionary closed = open.back();
                open.pop_back();
                if (closed.byteRange && closed.contents < scan.strings.size())
                    scan.strings[closed.contents].signatureContents = true;
            }
            i += 2;
        } else if (c == '/') {
            const size_t nameEnd = regularEnd(text, i + 1, length);
            afterContents = tokenIs(text, i, nameEnd, "/Contents");
            if (!open.empty() && tokenIs(text, i, nameEnd, "/ByteRange"))
                open.back().byteRange = true;
            if (depth == 1 && tokenIs(text, i, nameEnd, "/Length") && !scan.directLength &&
                scan.lengthReference == 0) {
                readLengthValue(text, nameEnd, length, scan);
            } else if (depth == 1 && tokenIs(text, i, nameEnd, "/Type")) {
                size_t v = skipWhite(text, nameEnd, length);
                const size_t typeEnd = v < length ? regularEnd(text, v + 1, length) : v;
                if (v < length && text[v] == '/') {
                    if (tokenIs(text, v, typeEnd, "/XRef")) scan.crossReferenceStream = true;
                    if (tokenIs(text, v, typeEnd, "/Metadata")) scan.metadataStream = true;
                    if (tokenIs(text, v, typeEnd, "/EmbeddedFile")) scan.embeddedFile = true;
                }
            } else if (depth == 1 && tokenIs(text, i, nameEnd, "/Filter")) {
                // The first filter of a name or an array.
                size_t v = skipWhite(text, nameEnd, length);
                if (v < length && text[v] == '[') v = skipWhite(text, v + 1, length);
                if (v < length && text[v] == '/' &&
                    tokenIs(text, v, regularEnd(text, v + 1, length), "/Crypt"))
                    scan.cryptFilter = true;
            }
            i = nameEnd;
        } else if (isDelimiter(c)) {
            ++i;
        } else {
            const size_t e = regularEnd(text, i, length);
            if (tokenIs(text, i, e, "endobj")) {
                scan.scanEnd = i;
                return scan;
            }
            if (tokenIs(text, i, e, "stream")) {
                scan.hasStream = true;
                size_t d = e;
                if (d < length && text[d] == '\r') ++d;
                if (d < length && text[d] == '\n') ++d;
                scan.dataStart = d;
                scan.scanEnd = i;
                return scan;
            }
            i = e;
        }
    }
    scan.scanEnd = length;
    return scan;
}

}  // namespace colvane
