/*
 * Scans PDF syntax in byte ranges: it finds where strings, values, dictionaries, keys and
 * references begin and end, and turns numbers and escapes into values. Values are measured in two
 * ways: asWritten goes by bytes and the brackets of one kind, structural goes by the tokens of
 * tokenAt. valueLength uses the first and valueEnd the second, on which findDictionaryBody,
 * findDictionaryKey and readReferenceNumbers build. The byte scans pass literal strings through
 * literalStringEnd, so that brackets inside them do not count. No state is kept between calls; the
 * key tables are constant.
 */
#include "syntax/tokens.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace colvane {

// lookupKeyId stops at the null name and keyNameById at the id 0, so a table must end with
// {nullptr, 0} and no other row may have the id 0. Names carry their "/" because they are compared
// with it.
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

// Ids such as keyType and keyID occur in pageKeys too, so an id does not tell its table; the
// caller has to pass the one it belongs to.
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

// Where char is signed, bytes from 0x80 up would otherwise reach the byte tests as negative
// numbers.
inline unsigned char at(const char* p) { return static_cast<unsigned char>(*p); }

}  // namespace

// Returns the position after a literal string that starts at q, or null when q is to be read as an
// ordinary byte. The caller starts with `plain` false and keeps the same flag for its whole scan:
// once a string fails to close, later "(" are ordinary as well, and the text is not searched to
// its end again at each of them.
const char* passString(const char* q, const char* end, bool& plain) {
    if (plain || q >= end || *q != '(') return nullptr;
    bool closed = false;
    const char* after = literalStringEnd(q, end, closed);
    if (closed) return after;
    plain = true;
    return nullptr;
}

namespace {

bool endsToken(unsigned char c) {
    return isWhite(c) || c == '/' || c == '[' || c == '<' || c == '(';
}

// From just after an opening "<<": just past the matching ">>", or end. Literal strings
// are passed over whole, so that a ">>" or "<<" inside one does not count; a string that
// never closes is taken for damage and its "(" for an ordinary byte.
const char* skipDictionaryBody(const char* q, const char* end, bool& closed) {
    // Starts at 1 for the "<<" the caller has already passed: in " /B << >> >>" the depth goes to
    // 2, 1 and 0, and the scan ends after the last pair.
    int64_t depth = 1;
    closed = false;
    bool plain = false;
    while (q < end) {
        if (const char* after = passString(q, end, plain)) {
            q = after;
            continue;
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
    // A lone ">" does not end the keyword, only the pair that closes a dictionary around it.
    while (q < end && !isControlOrHigh(at(q)) && !(*q == '>' && q + 1 < end && q[1] == '>')) {
        if (const char* after = passString(q, end, plain)) {
            q = after;
            continue;
        }
        ++q;
    }
    return q;
}

}  // namespace

// Returns the offset of the first match, or -1; an empty pattern matches at 0. The buffer may hold
// zero bytes, since its length is given; only the pattern ends with one.
int64_t findBytes(const char* pattern, const char* buffer, size_t length) {
    if (pattern == nullptr || buffer == nullptr) return -1;
    size_t m = std::strlen(pattern);
    if (length < m) return -1;
    if (m == 0) return 0;
    // Candidates for the last byte are found with memchr, which runs far ahead of a
    // byte loop; the keywords searched for ("endobj", "stream") end in bytes that are rare
    // outside them, even in stream data.
    const char lastByte = pattern[m - 1];
    // Starting m - 1 bytes in keeps `start` from falling before the buffer. For "endobj" in "x
    // endobj" the search begins at 5, finds the "j" at 7 and gives 7 - 5 = 2.
    const char* p = buffer + (m - 1);
    const char* end = buffer + length;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, lastByte, static_cast<size_t>(end - p)));
        if (p == nullptr) return -1;
        const char* start = p - (m - 1);
        if (std::memcmp(start, pattern, m - 1) == 0) return static_cast<int64_t>(start - buffer);
        ++p;
    }
    return -1;
}

// `p` must stand on the opening "(". Inner pairs are counted, so "(a(b)c)" is one string, and the
// result is the position after its last ")". A string that closes on the last byte and one that
// does not close both return `end`; only `closed` tells them apart.
const char* literalStringEnd(const char* p, const char* end, bool& closed) {
    closed = false;
    if (p == nullptr || p >= end) return end;
    int64_t depth = 0;
    while (p < end) {
        const char c = *p;
        // A backslash as the last byte has nothing to escape, and a step of two would pass `end`.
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

// Gives 9 for "endobj" in "(endobj) endobj", where findBytes gives 1. After a "(" that does not
// close, the rest is searched like any other text, so damage does not hide a match.
int64_t findOutsideStrings(const char* pattern, const char* buffer, size_t length) {
    if (pattern == nullptr || buffer == nullptr) return -1;
    const size_t m = std::strlen(pattern);
    if (m == 0) return 0;
    const char* const end = buffer + length;
    bool plain = false;
    for (const char* q = buffer; q < end;) {
        if (const char* after = passString(q, end, plain)) {
            q = after;
            continue;
        }
        // Comes before the comparison, which would otherwise read past the end.
        if (static_cast<size_t>(end - q) < m) return -1;
        if (*q == pattern[0] && std::memcmp(q, pattern, m) == 0)
            return static_cast<int64_t>(q - buffer);
        ++q;
    }
    return -1;
}

// A "/" at `p` itself is returned, so a caller that wants the following one must step past it
// first. Names used as values are found as well. After a string that does not close, the result is
// `end`.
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

// `token` points at the "/", and the scan starts one byte later because a "/" also ends a token:
// "/Type/Page" is looked up as "/Type". The lengths must agree, so "/TypeX" does not match
// "/Type". 0 means not found.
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

// The id 0 finds nothing, as it marks the end of the table.
const char* keyNameById(int32_t id, const S_keyDef* table) {
    if (table == nullptr) return nullptr;
    for (const S_keyDef* row = table; row->id != 0; ++row) {
        if (row->id == id) return row->name;
    }
    return nullptr;
}

// The "/" is counted: "/Type" has length 5.
size_t keyNameLength(int32_t id, const S_keyDef* table) {
    const char* name = keyNameById(id, table);
    return name == nullptr ? 0 : std::strlen(name);
}

// `p` stands just after the "<<". The result is the offset of the second ">" of the matching pair,
// 7 in " /A 1 >>", or -1 when the dictionary does not close before `end`.
int64_t dictionaryEnd(const char* p, const char* end) {
    if (p == nullptr || p >= end) return -1;
    bool closed = false;
    const char* q = skipDictionaryBody(p, end, closed);
    if (!closed) return -1;
    return static_cast<int64_t>(q - 1 - p);
}

namespace {

// From the end of a reference's first number at text[i]: just past the "R" of the
// "G R" that follows, or 0 when none does. The parts are separated by white space and
// comments. asWritten: at least one separator byte each, and nothing is asked of the
// byte after the R. structural: the R must end its token.
size_t referenceTailEnd(const char* text, size_t i, size_t end, valueScan rule) {
    const bool written = rule == valueScan::asWritten;
    auto separator = [&](size_t& j) {
        const size_t start = j;
        j = skipWhiteAndComments(text, j, end);
        return !written || j > start;
    };
    // For "12 0 R" with i at 2 the generation starts at 3, the "R" stands at 5, and 6 is returned.
    size_t j = i;
    if (!separator(j)) return 0;
    const size_t generation = j;
    while (j < end && isDigit(at(text + j))) ++j;
    if (j == generation || !separator(j)) return 0;
    if (j >= end || text[j] != 'R') return 0;
    // Keeps "12 0 Rx" from passing as a reference.
    if (!written && j + 1 < end && isRegular(at(text + j + 1))) return 0;
    return j + 1;
}

// Chooses the scan by the first byte, so i must be less than `end`. An array counts only square
// brackets and a dictionary only its double ones, without checking how they nest in each other. A
// container left open runs to `end`.
size_t writtenValueEnd(const char* text, size_t i, size_t end) {
    const char* q = text + i;
    const char* const e = text + end;
    const unsigned char c = at(q);
    if (c == '/') {
        // A "(" ends a name too: what follows is a string, whose bytes are no name's.
        ++q;
        while (q < e && !isLow(at(q)) && *q != '/' && *q != '[' && *q != '<' && *q != '(') ++q;
    } else if (c == '(') {
        bool closed = false;
        q = literalStringEnd(q, e, closed);
    } else if (c == '+' || c == '-' || isDigit(c)) {
        ++q;
        while (q < e && (isDigit(at(q)) || *q == '.')) ++q;
        const size_t after = static_cast<size_t>(q - text);
        const size_t reference = referenceTailEnd(text, after, end, valueScan::asWritten);
        // A reference is one value, so "12 0 R" is not cut after the "12".
        return reference != 0 ? reference : after;
    } else if (c == '<' && q + 1 < e && q[1] == '<') {
        bool closed = false;
        q = skipDictionaryBody(q + 2, e, closed);
    } else if (c == '<') {
        int64_t depth = 1;
        ++q;
        while (q < e && depth > 0) {
            if (*q == '<')
                ++depth;
            else if (*q == '>')
                --depth;
            ++q;
        }
    } else if (c == '[') {
        int64_t depth = 1;
        ++q;
        while (q < e && depth > 0) {
            // A "]" inside a string closes nothing. A string that does not close takes the whole
            // array to `end`.
            if (*q == '(') {
                bool closed = false;
                q = literalStringEnd(q, e, closed);
                continue;
            }
            if (*q == '[')
                ++depth;
            else if (*q == ']')
                --depth;
            ++q;
        }
    } else {
        q = skipKeyword(q, e);
    }
    return static_cast<size_t>(q - text);
}

// Arrays and dictionaries are followed to their matching close, whatever they hold.
size_t structuralValueEnd(const char* text, size_t i, size_t end, bool& complete) {
    // One counter serves arrays and dictionaries alike, so a close of either kind balances an open
    // of either kind.
    size_t depth = 0;
    complete = true;
    // The body runs once for a plain value and is repeated only while a container is open.
    do {
        // Inside a container the single blanks between its elements are most tokens:
        // they are passed here without a token of their own.
        if (depth > 0)
            while (i < end && isWhite(at(text + i))) ++i;
        const S_token t = tokenAt(text, i, end);
        i = t.end;
        switch (t.kind) {
            case tokenKind::regular:
                // A reference "n g R" counts as one value.
                if (depth == 0 && isDigit(at(text + t.begin))) {
                    // Needed only outside containers: inside one, the parts of a reference are
                    // passed token by token and the end of the container stays the same.
                    const size_t reference = referenceTailEnd(text, i, end, valueScan::structural);
                    if (reference != 0) i = reference;
                }
                break;
            case tokenKind::literalString:
            case tokenKind::hexString:
                // One unclosed string marks the whole value incomplete, even if the brackets
                // balance.
                if (!t.closed) complete = false;
                break;
            case tokenKind::dictionaryOpen:
            case tokenKind::arrayOpen:
                ++depth;
                break;
            case tokenKind::dictionaryClose:
            case tokenKind::arrayClose:
                // A close with nothing open is passed as a single token; the test keeps the
                // unsigned depth from wrapping.
                if (depth > 0) --depth;
                break;
            default:  // white space, a comment, a name or a lone delimiter
                break;
        }
    } while (depth > 0 && i < end);
    if (depth > 0) complete = false;
    return i;
}

}  // namespace

namespace {

// Moves to the first byte of the value, then hands over to the scan that `rule` names. `complete`
// stays false for a null text or when no value is found. Under asWritten it is true for any value
// found, even one that runs to `end`.
size_t scanValue(const char* text, size_t from, size_t end, valueScan rule, bool& complete) {
    complete = false;
    if (text == nullptr) return from;
    const bool written = rule == valueScan::asWritten;
    for (;;) {
        while (from < end && (written ? isLow(at(text + from)) : isWhite(at(text + from)))) ++from;
        // A comment between a key and its value hides no part of the value.
        if (!written || from >= end || text[from] != '%') break;
        while (from < end && text[from] != '\r' && text[from] != '\n') ++from;
    }
    if (from >= end) return end;
    if (written) {
        complete = true;
        return writtenValueEnd(text, from, end);
    }
    return structuralValueEnd(text, from, end, complete);
}

}  // namespace

size_t scanValue(const char* text, size_t from, size_t end, valueScan rule) {
    bool complete = false;
    return scanValue(text, from, end, rule, complete);
}

// Counted from `p`, so the bytes skipped in front of the value are part of the length.
size_t valueLength(const char* p, const char* end) {
    if (p == nullptr || p >= end) return 0;
    return scanValue(p, 0, static_cast<size_t>(end - p), valueScan::asWritten);
}

// The result is an offset in `text`, not a length. `*closed` is false when a string or container
// stays open and also when there is no value.
size_t valueEnd(const char* text, size_t from, size_t end, bool* closed) {
    bool complete = false;
    const size_t e = scanValue(text, from, end, valueScan::structural, complete);
    if (closed != nullptr) *closed = complete;
    return e;
}

size_t skipLow(const char* text, size_t from, size_t end) {
    while (from < end && isLow(at(text + from))) ++from;
    return from;
}

// Finds the first "<<" at or after `from` by its bytes alone and gives the range between the
// brackets. A dictionary that does not close still returns true, with a body that reaches as far
// as the scan got, so a caller to whom this matters has to look at `closed`.
bool findDictionaryBody(const char* text, size_t from, size_t end, size_t& bodyBegin,
                        size_t& bodyEnd, bool* closed) {
    if (closed != nullptr) *closed = false;
    if (from >= end) return false;
    int64_t open = findBytes("<<", text + from, end - from);
    if (open < 0) return false;
    size_t at = from + static_cast<size_t>(open);
    size_t close = valueEnd(text, at, end, closed);
    bodyBegin = at + 2;
    bodyEnd = close;
    // Below four bytes "<<" and ">>" would overlap. "<<>>" at 0 has close 4 and gives the empty
    // body from 2 to 2.
    if (close >= at + 4 && text[close - 1] == '>' && text[close - 2] == '>') bodyEnd = close - 2;
    if (bodyEnd < bodyBegin) bodyEnd = bodyBegin;
    return true;
}

// Steps over a key together with its value, so a name used as a value is not taken for a key: in
// "/Type /Size /Size 5" the key /Size is found at 12. Nested dictionaries are passed whole.
// `begin` must lie after the "<<", as findDictionaryBody gives it. Of two equal keys the first is
// found.
int64_t findDictionaryKey(const char* text, size_t begin, size_t end, const char* key) {
    const size_t keyLength = std::strlen(key);
    size_t i = begin;
    while (i < end) {
        const S_token t = tokenAt(text, i, end);
        if (t.kind == tokenKind::white) {
            i = t.end;
        } else if (t.kind == tokenKind::name) {
            if (t.end - t.begin == keyLength && std::memcmp(text + i, key, keyLength) == 0)
                return static_cast<int64_t>(i);
            // The larger of the two ends is taken so that the scan moves on past the key in any
            // case.
            i = std::max(valueEnd(text, t.end, end), t.end);
        } else {
            // Not at a key: a stray value, skip it whole.
            i = std::max(valueEnd(text, i, end), i + 1);
        }
    }
    return -1;
}

// Appends to `numbers` without clearing it. The text starts with the "[", hence i = 1, and reading
// stops at the "]" that belongs to it. "[3 0 R null 5 0 R]" adds 3 and 5.
void readReferenceNumbers(const char* text, size_t length, std::vector<int32_t>& numbers) {
    size_t i = 1;
    while (i < length) {
        i = skipWhiteAndComments(text, i, length);
        if (i >= length || text[i] == ']') break;
        const size_t after = referenceEnd(text, i, length);
        if (after != 0) {
            const int64_t n = readNumber(text + i, text + length);
            // A reference whose number is out of range is entered as 0 and so keeps its place
            // among the others.
            numbers.push_back(n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0);
            i = after;
            continue;
        }
        // Strings, names, numbers and nested containers name no element: stepped over
        // whole, so that digits inside them are never taken for a reference.
        const size_t next = valueEnd(text, i, length);
        i = next > i ? next : i + 1;
    }
}

// Returns the offset after the "R", or 0 for no reference. Number, generation and "R" must each be
// a token of its own with a gap between them: "12 0 R" gives 6, while "+1 0 R" and "12 0R" give 0.
size_t referenceEnd(const char* text, size_t i, size_t end) {
    auto unsignedToken = [&](size_t from) {
        // The result is `from` itself unless the whole token consists of digits, which the tests
        // below read as no number.
        const size_t stop = regularEnd(text, from, end);
        for (size_t k = from; k < stop; ++k)
            if (!isDigit(at(text + k))) return from;
        return stop;
    };
    const size_t numberEnd = unsignedToken(i);
    if (numberEnd == i) return 0;
    const size_t generation = skipWhiteAndComments(text, numberEnd, end);
    const size_t generationEnd = unsignedToken(generation);
    if (generation == numberEnd || generationEnd == generation) return 0;
    const size_t r = skipWhiteAndComments(text, generationEnd, end);
    if (r == generationEnd || !tokenIs(text, r, regularEnd(text, r, end), "R")) return 0;
    return r + 1;
}

namespace {

// Where the white space and listed comments that end just before q begin; never before
// `begin`.
const char* separatorStart(const char* begin, const char* q,
                           const std::vector<S_commentSpan>& comments) {
    // Going backwards, a comment cannot be told from other text before its "%" is reached, so
    // comments are passed only where `comments` lists them.
    for (;;) {
        if (q > begin && isWhite(at(q - 1))) {
            --q;
            continue;
        }
        auto spanEnd = [](const S_commentSpan& span, const char* x) { return span.end < x; };
        // The binary search needs the spans sorted by `end`. A span counts only if it ends exactly
        // at q, and its start must lie before q, or an empty span would hold the loop in place.
        auto span = std::lower_bound(comments.begin(), comments.end(), q, spanEnd);
        if (span == comments.end() || span->end != q || span->start < begin || span->start >= q)
            return q;
        q = span->start;
    }
}

}  // namespace

// Without listed comments only white space is passed between the parts.
size_t referenceStart(const char* begin, const char* p) {
    return referenceStart(begin, p, std::vector<S_commentSpan>());
}

// `p` is the last byte before the "R". The result is the distance from `p` back to the first digit
// of the object number, or 0 for no reference: in "12 0 R" with p at offset 4 the generation
// starts at 3, the number at 0, and 4 is returned.
size_t referenceStart(const char* begin, const char* p,
                      const std::vector<S_commentSpan>& comments) {
    if (begin == nullptr || p == nullptr || p < begin) return 0;
    const char* generationEnd = separatorStart(begin, p + 1, comments);
    const char* generation = generationEnd;
    while (generation > begin && isDigit(at(generation - 1))) --generation;
    if (generation == generationEnd) return 0;
    const char* numberEnd = separatorStart(begin, generation, comments);
    if (numberEnd == generation) return 0;
    const char* number = numberEnd;
    while (number > begin && isDigit(at(number - 1))) --number;
    if (number == numberEnd) return 0;
    // "+1", "1.0" or "/12" hold digits but no object number.
    if (number > begin && (isRegular(at(number - 1)) || number[-1] == '/')) return 0;
    return static_cast<size_t>(p - number);
}

// A failed resize leaves the string as it was, and decodeFlate relies on that to keep the bytes it
// already has.
bool tryResize(std::string& s, size_t n) {
    try {
        s.resize(n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool tryAppend(std::string& s, const char* bytes, size_t n) {
    try {
        s.append(bytes, n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Lenient: leading white space and a sign are allowed, and reading stops at the first byte that is
// no digit, so "12abc" gives 12. No digits at all give 0. To tell a bad number from a real 0, use
// readUnsigned or readIntegerToken.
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
    // A saturated value can be negated too, since the negative range of int64_t reaches one
    // further.
    return negative ? -value : value;
}

S_token nextToken(const char* text, size_t i, size_t end) {
    return tokenAt(text, skipWhiteAndComments(text, i, end), end);
}

size_t skipWhite(const char* text, size_t i, size_t end) {
    while (i < end && isWhite(at(text + i))) ++i;
    return i;
}

// A comment is passed up to its line end, which is left to the next round; several comments in a
// row are passed the same way.
size_t skipWhiteAndComments(const char* text, size_t i, size_t end) {
    for (;;) {
        i = skipWhite(text, i, end);
        if (i >= end || text[i] != '%') return i;
        while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
    }
}

size_t regularEnd(const char* text, size_t i, size_t end) {
    while (i < end && isRegular(at(text + i))) ++i;
    return i;
}

// Accepts only a token made of digits alone and returns its end. 0 means failure and leaves
// `value` as it was.
size_t readUnsigned(const char* text, size_t i, size_t end, int64_t& value) {
    const size_t tokenEnd = regularEnd(text, i, end);
    if (tokenEnd == i) return 0;
    int64_t v = 0;
    for (size_t k = i; k < tokenEnd; ++k) {
        const unsigned char c = at(text + k);
        if (!isDigit(c)) return 0;
        // Tested before multiplying: at v = 214748364 a 7 passes, since (2147483647 - 7) / 10 is
        // 214748364 as well, and an 8 fails. The largest number read is therefore INT32_MAX.
        if (v > (std::numeric_limits<int32_t>::max() - (c - '0')) / 10) return 0;
        v = v * 10 + (c - '0');
    }
    value = v;
    return tokenEnd;
}

// Allows a sign, and saturates at the largest int64_t where readUnsigned fails. "-17" returns 3
// and sets -17; a sign alone returns 0 and sets nothing.
size_t readIntegerToken(const char* text, size_t i, size_t end, int64_t& value) {
    const size_t tokenEnd = regularEnd(text, i, end);
    size_t k = i;
    bool negative = false;
    if (k < tokenEnd && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    if (k >= tokenEnd) return 0;
    const int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t v = 0;
    for (; k < tokenEnd; ++k) {
        const unsigned char c = at(text + k);
        if (!isDigit(c)) return 0;
        const int digit = c - '0';
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    value = negative ? -v : v;
    return tokenEnd;
}

// Gives the offset of the closing ")" itself, one less than the position literalStringEnd returns:
// 3 for "(ab)" at 0. `end` means that the string does not close.
size_t literalClose(const char* text, size_t open, size_t end) {
    if (open >= end) return end;
    bool closed = false;
    const char* after = literalStringEnd(text + open, text + end, closed);
    return closed ? static_cast<size_t>(after - text) - 1 : end;
}

// `open` is the offset of the "<". The first test keeps the count passed to memchr from wrapping
// when nothing follows it.
size_t hexClose(const char* text, size_t open, size_t end) {
    if (open + 1 >= end) return end;
    const void* hit = std::memchr(text + open + 1, '>', end - open - 1);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - text);
}

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A byte that is no hex digit gives 0 just as "0" does, so isHexDigit has to be asked first, as
// decodeAsciiHex does.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Only the low four bits count, so 0x1F gives "f".
char hexDigit(int nibble) {
    nibble &= 0x0F;
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
}

// Takes the byte after a backslash and gives the byte it stands for. 0 marks a digit, with which
// an octal code begins, so the digits are still to be read; -1 marks a byte that forms no escape.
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

// The inverse of decodeEscape for its eight one-letter escapes; 0 says that the byte has none.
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
