#include "security/objectCrypt.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "syntax/pdfString.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

inline unsigned char byteAt(const char* text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The value after a /Length key: a number, or "N G R".
void readLengthValue(const char* text, size_t i, size_t end, S_objectScan& scan) {
    i = skipWhite(text, i, end);
    int64_t first = 0;
    size_t after = readUnsigned(text, i, end, first);
    if (after == 0) return;
    size_t j = skipWhite(text, after, end);
    int64_t second = 0;
    size_t afterSecond = readUnsigned(text, j, end, second);
    if (afterSecond != 0) {
        size_t k = skipWhite(text, afterSecond, end);
        if (k < end && text[k] == 'R' && (k + 1 == end || !isRegular(byteAt(text, k + 1)))) {
            scan.lengthReference = static_cast<int32_t>(first);
            scan.lengthValueStart = i;
            scan.lengthValueEnd = k + 1;
            return;
        }
    }
    scan.directLength = true;
    scan.length = first;
    scan.lengthValueStart = i;
    scan.lengthValueEnd = after;
}

// "endstream" right at i, after white space.
bool endstreamAt(const char* text, size_t i, size_t end) {
    i = skipWhite(text, i, end);
    return end - i >= 9 && std::memcmp(text + i, "endstream", 9) == 0;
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


size_t streamDataLength(const char* text, size_t length, const S_objectScan& scan,
                        const lengthResolver& resolve) {
    if (!scan.hasStream || scan.dataStart >= length) return 0;
    const size_t available = length - scan.dataStart;
    int64_t declared = -1;
    if (scan.directLength) {
        declared = scan.length;
    } else if (scan.lengthReference > 0 && resolve) {
        int64_t value = 0;
        if (resolve(scan.lengthReference, value)) declared = value;
    }
    if (declared >= 0 && static_cast<uint64_t>(declared) <= available &&
        endstreamAt(text, scan.dataStart + static_cast<size_t>(declared), length))
        return static_cast<size_t>(declared);
    // A wrong or unknown /Length: the data end where "endstream" begins, less the line end.
    int64_t hit = findBytes("endstream", text + scan.dataStart, available);
    if (hit < 0) {
        // The text stops inside the stream: no more than what it holds.
        return declared >= 0 && static_cast<uint64_t>(declared) <= available
                   ? static_cast<size_t>(declared)
                   : available;
    }
    size_t n = static_cast<size_t>(hit);
    if (n > 0 && text[scan.dataStart + n - 1] == '\n') --n;
    if (n > 0 && text[scan.dataStart + n - 1] == '\r') --n;
    return n;
}

void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& crypt, const lengthResolver& resolve) {
    rewriteObjectText(text, length, scan, crypt, crypt, resolve);
}

void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& stringCrypt, const bytesCrypt& streamCrypt,
                       const lengthResolver& resolve) {
    if (length > text.size()) length = text.size();
    const char* t = text.data();
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    size_t copied = 0;
    size_t n = 0;
    std::string data;
    if (scan.hasStream) {
        n = streamDataLength(t, length, scan, resolve);
        data.assign(t + scan.dataStart, n);
        if (n > 0 && streamCrypt) streamCrypt(data);
    }
    // A new /Length goes in among the strings, in text order.
    const bool newLength = scan.hasStream && data.size() != n &&
                           scan.lengthValueEnd > scan.lengthValueStart &&
                           scan.lengthValueEnd <= scan.dataStart;
    bool lengthWritten = !newLength;
    auto writeLength = [&] {
        out.append(t + copied, scan.lengthValueStart - copied);
        out += std::to_string(data.size());
        copied = scan.lengthValueEnd;
        lengthWritten = true;
    };
    for (const S_stringSpan& s : scan.strings) {
        if (!lengthWritten && scan.lengthValueStart < s.open) writeLength();
        const size_t bodyLength = s.close - s.open - 1;
        std::string bytes = s.literal ? decodeLiteralBody(t + s.open + 1, bodyLength)
                                      : decodeHexBody(t + s.open + 1, bodyLength);
        // "()" and "<>" stay as written
        if (bytes.empty() || !stringCrypt || s.signatureContents) continue;
        stringCrypt(bytes);
        out.append(t + copied, s.open + 1 - copied);
        if (s.literal)
            appendEscapedLiteral(out, bytes);
        else
            appendHexDigits(out, bytes);
        copied = s.close;
    }
    if (scan.hasStream) {
        if (!lengthWritten) writeLength();
        out.append(t + copied, scan.dataStart - copied);
        out += data;
        copied = scan.dataStart + n;
    }
    out.append(t + copied, text.size() - copied);
    text.swap(out);
}

}  // namespace colvane
