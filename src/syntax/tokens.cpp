#include "syntax/tokens.h"

#include <cstring>
#include <exception>
#include <limits>

namespace colvane {

const S_keyDef pageKeys[] = {
    {"/Type", keyType},
    {"/Parent", keyParent},
    {"/LastModified", keyLastModified},
    {"/Contents", keyContents},
    {"/Resources", keyResources},
    {"/MediaBox", keyMediaBox},
    {"/CropBox", keyCropBox},
    {"/BleedBox", keyBleedBox},
    {"/TrimBox", keyTrimBox},
    {"/ArtBox", keyArtBox},
    {"/BoxColorInfo", keyBoxColorInfo},
    {"/Rotate", keyRotate},
    {"/Group", keyGroup},
    {"/Thumb", keyThumb},
    {"/B", keyB},
    {"/Dur", keyDur},
    {"/Trans", keyTrans},
    {"/Annots", keyAnnots},
    {"/AA", keyAA},
    {"/Metadata", keyMetadata},
    {"/PieceInfo", keyPieceInfo},
    {"/StructParents", keyStructParents},
    {"/ID", keyID},
    {"/PZ", keyPZ},
    {"/SeparationInfo", keySeparationInfo},
    {"/ColorSpace", keyColorSpace},
    {"/BCLPrivAnnots", keyBCLPrivAnnots},
    {nullptr, 0},
};

const S_keyDef trailerKeys[] = {
    {"/Type", keyType},
    {"/Size", keySize},
    {"/Root", keyRoot},
    {"/Index", keyIndex},
    {"/W", keyW},
    {"/Filter", keyFilter},
    {"/Prev", keyPrev},
    {"/Length", keyLength},
    {"/Info", keyInfo},
    {"/ID", keyID},
    {"/ModDate", keyModDate},
    {"/Encrypt", keyEncrypt},
    // Needed to undo the predictor of cross-reference streams and to follow hybrid files.
    {"/DecodeParms", keyDecodeParms},
    {"/XRefStm", keyXRefStm},
    {nullptr, 0},
};

const S_keyDef filterNames[] = {
    {"/ASCIIHexDecode", keyASCIIHexDecode},
    {"/ASCII85Decode", keyASCII85Decode},
    {"/LZWDecode", keyLZWDecode},
    {"/FlateDecode", keyFlateDecode},
    {"/RunLengthDecode", keyRunLengthDecode},
    {"/CCITTFaxDecode", keyCCITTFaxDecode},
    {"/JBIG2Decode", keyJBIG2Decode},
    {"/DCTDecode", keyDCTDecode},
    {"/JPIXDecode", keyJPIXDecode},
    {"/Crypt", keyCrypt},
    {nullptr, 0},
};

const S_keyDef streamKeys[] = {
    {"/Length", keyLength},           {"/N", keyN}, {"/First", keyFirst}, {"/Filter", keyFilter},
    {"/DecodeParms", keyDecodeParms}, {nullptr, 0},
};

namespace {

inline unsigned char at(const char* p) { return static_cast<unsigned char>(*p); }

bool endsToken(unsigned char c) {
    return isWhite(c) || c == '/' || c == '[' || c == '<' || c == '(';
}

// From just after an opening "<<": just past the matching ">>", or end. Literal strings
// are passed over whole, so that a ">>" or "<<" inside one does not count; a string that
// never closes is taken for damage and its "(" for an ordinary byte.
const char* skipDictionaryBody(const char* q, const char* end, bool& closed) {
    int64_t depth = 1;
    closed = false;
    bool plain = false;
    while (q < end) {
        if (*q == '(' && !plain) {
            bool stringClosed = false;
            const char* after = literalStringEnd(q, end, stringClosed);
            if (stringClosed) {
                q = after;
                continue;
            }
            plain = true;
        }
        if (q + 1 < end && q[0] == '<' && q[1] == '<') {
            ++depth;
            q += 2;
        } else if (q + 1 < end && q[0] == '>' && q[1] == '>') {
            --depth;
            q += 2;
            if (depth == 0) {
                closed = true;
                return q;
            }
        } else {
            ++q;
        }
    }
    return q;
}

// A keyword value (true, false, null, or damage): up to a control byte or a ">>", with
// literal strings on its way passed over whole.
const char* skipKeyword(const char* q, const char* end) {
    bool plain = false;
    while (q < end && !isControl(at(q)) && !(*q == '>' && q + 1 < end && q[1] == '>')) {
        if (*q == '(' && !plain) {
            bool closed = false;
            const char* after = literalStringEnd(q, end, closed);
            if (closed) {
                q = after;
                continue;
            }
            plain = true;
        }
        ++q;
    }
    return q;
}

}  // namespace

int64_t findBytes(const char* pattern, const char* buffer, size_t length) {
    if (pattern == nullptr || buffer == nullptr) return -1;
    size_t m = std::strlen(pattern);
    if (length < m) return -1;
    if (m == 0) return 0;
    const char first = pattern[0];
    for (size_t i = 0; i + m <= length; ++i) {
        if (buffer[i] == first && std::memcmp(buffer + i, pattern, m) == 0)
            return static_cast<int64_t>(i);
    }
    return -1;
}

const char* literalStringEnd(const char* p, const char* end, bool& closed) {
    closed = false;
    if (p == nullptr || p >= end) return end;
    int64_t depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '\\') {
            // The escaped byte is never a parenthesis that counts.
            p = end - p > 1 ? p + 2 : end;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            closed = true;
            return p + 1;
        }
        ++p;
    }
    return end;
}

int64_t findOutsideStrings(const char* pattern, const char* buffer, size_t length) {
    if (pattern == nullptr || buffer == nullptr) return -1;
    const size_t m = std::strlen(pattern);
    if (m == 0) return 0;
    const char* const end = buffer + length;
    bool plain = false;
    for (const char* q = buffer; q < end;) {
        if (*q == '(' && !plain) {
            bool closed = false;
            const char* after = literalStringEnd(q, end, closed);
            if (closed) {
                q = after;
                continue;
            }
            // Damage: from an unclosed string on, the bytes are searched as they are.
            plain = true;
        }
        if (static_cast<size_t>(end - q) < m) return -1;
        if (*q == pattern[0] && std::memcmp(q, pattern, m) == 0)
            return static_cast<int64_t>(q - buffer);
        ++q;
    }
    return -1;
}

const char* nextKey(const char* p, const char* end) {
    while (p < end) {
        if (*p == '/') return p;
        if (*p == '(') {
            bool closed = false;
            p = literalStringEnd(p, end, closed);
            continue;
        }
        ++p;
    }
    return end;
}

int64_t findInObject(const char* pattern, const char* text, size_t length) {
    int64_t limit = findBytes("endobj", text, length);
    if (limit < 0) limit = findBytes("stream", text, length);
    if (limit < 0) return -1;
    return findBytes(pattern, text, static_cast<size_t>(limit));
}

bool namesEqual(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

int32_t lookupKeyId(const char* token, const char* end, const S_keyDef* table) {
    if (token == nullptr || table == nullptr || token >= end) return 0;
    const char* q = token + 1;
    while (q < end && !endsToken(at(q))) ++q;
    size_t n = static_cast<size_t>(q - token);
    for (const S_keyDef* row = table; row->name != nullptr; ++row) {
        if (std::strlen(row->name) == n && std::memcmp(row->name, token, n) == 0) return row->id;
    }
    return 0;
}

const char* keyNameById(int32_t id, const S_keyDef* table) {
    if (table == nullptr) return nullptr;
    for (const S_keyDef* row = table; row->id != 0; ++row) {
        if (row->id == id) return row->name;
    }
    return nullptr;
}

size_t keyNameLength(int32_t id, const S_keyDef* table) {
    const char* name = keyNameById(id, table);
    return name == nullptr ? 0 : std::strlen(name);
}

int64_t dictionaryEnd(const char* p, const char* end) {
    if (p == nullptr || p >= end) return -1;
    bool closed = false;
    const char* q = skipDictionaryBody(p, end, closed);
    if (!closed) return -1;
    return static_cast<int64_t>(q - 1 - p);
}

size_t valueLength(const char* p, const char* end) {
    if (p == nullptr || p >= end) return 0;
    const char* q = p;
    while (q < end && isLow(at(q))) ++q;
    if (q >= end) return static_cast<size_t>(q - p);
    const unsigned char c = at(q);
    if (c == '/') {
        // A "(" ends a name too: what follows is a string, whose bytes are no name's.
        ++q;
        while (q < end && !isLow(at(q)) && *q != '/' && *q != '[' && *q != '<' && *q != '(') ++q;
    } else if (c == '(') {
        bool closed = false;
        q = literalStringEnd(q, end, closed);
    } else if (c == '+' || c == '-' || isDigit(c)) {
        ++q;
        while (q < end && (isDigit(at(q)) || *q == '.')) ++q;
        const char* e = q;
        // An indirect reference: "num num R" separated by blanks only.
        if (q < end && *q == ' ') {
            while (q < end && *q == ' ') ++q;
            if (q < end && isDigit(at(q))) {
                while (q < end && isDigit(at(q))) ++q;
                if (q < end && *q == ' ') {
                    while (q < end && *q == ' ') ++q;
                    if (q < end && *q == 'R') return static_cast<size_t>(q + 1 - p);
                }
            }
        }
        q = e;
    } else if (c == '<' && q + 1 < end && q[1] == '<') {
        bool closed = false;
        q = skipDictionaryBody(q + 2, end, closed);
    } else if (c == '<') {
        int64_t depth = 1;
        ++q;
        while (q < end && depth > 0) {
            if (*q == '<')
                ++depth;
            else if (*q == '>')
                --depth;
            ++q;
        }
    } else if (c == '[') {
        int64_t depth = 1;
        ++q;
        while (q < end && depth > 0) {
            if (*q == '(') {
                bool closed = false;
                q = literalStringEnd(q, end, closed);
                continue;
            }
            if (*q == '[')
                ++depth;
            else if (*q == ']')
                --depth;
            ++q;
        }
    } else {
        q = skipKeyword(q, end);
    }
    return static_cast<size_t>(q - p);
}

size_t referenceStart(const char* begin, const char* p) {
    if (begin == nullptr || p == nullptr || p < begin) return 0;
    const char* q = p;
    while (q > begin && *q == ' ') --q;
    if (!isDigit(at(q))) return 0;
    while (q > begin && *q != ' ') --q;
    if (*q != ' ' || !isDigit(at(q + 1))) return 0;
    while (q > begin && *q == ' ') --q;
    if (!isDigit(at(q))) return 0;
    while (q > begin && isDigit(at(q - 1))) --q;
    return static_cast<size_t>(p - q);
}

bool readObjectText(std::string& buffer, FILE* file, int64_t offset, size_t& end) {
    end = 0;
    buffer.clear();
    if (file == nullptr || offset < 0) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    // The first read is small (most objects are); the window then doubles, and only the
    // newly read bytes are searched, with an overlap so that a keyword split across two
    // reads is still found.
    size_t want = 2048;
    size_t searched = 0;
    for (;;) {
        size_t old = buffer.size();
        if (!tryResize(buffer, old + want)) {
            buffer.clear();
            return false;
        }
        size_t got = std::fread(&buffer[old], 1, want, file);
        buffer.resize(old + got);
        size_t from = searched >= 5 ? searched - 5 : 0;
        int64_t e = findBytes("endobj", buffer.data() + from, buffer.size() - from);
        if (e >= 0) {
            end = from + static_cast<size_t>(e) + 6;
            return true;
        }
        searched = buffer.size();
        if (got < want) return false;
        want = buffer.size();
    }
}

bool tryResize(std::string& s, size_t n) {
    try {
        s.resize(n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int64_t readNumber(const char* p, const char* end) {
    if (p == nullptr) return 0;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    while (p < end && isDigit(at(p))) {
        int digit = *p - '0';
        // Saturate rather than overflow on absurd input.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        ++p;
    }
    return negative ? -value : value;
}

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

char hexDigit(int nibble) {
    nibble &= 0x0F;
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
}

int decodeEscape(unsigned char c) {
    switch (c) {
        case 'b':
            return 8;
        case 'f':
            return 12;
        case 'n':
            return 10;
        case 'r':
            return 13;
        case 't':
            return 9;
        case '(':
        case ')':
        case '\\':
            return c;
        default:
            return isDigit(c) ? 0 : -1;
    }
}

char encodeEscape(unsigned char c) {
    switch (c) {
        case 8:
            return 'b';
        case 9:
            return 't';
        case 10:
            return 'n';
        case 12:
            return 'f';
        case 13:
            return 'r';
        case '(':
        case ')':
        case '\\':
            return static_cast<char>(c);
        default:
            return 0;
    }
}

}  // namespace colvane
