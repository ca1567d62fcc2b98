// Byte search, value measurement and key tables over raw PDF text.
// Every function takes the end of the bytes it may look at and never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace colvane {

struct S_keyDef {
    const char* name;  // with its "/", NUL-terminated; null in the end row
    int32_t id;        // 0 in the end row
};

// Key ids; a key keeps its id in every table that holds it.
enum keyId : int32_t {
    keyType = 1,
    keyParent = 2,
    keyLastModified = 3,
    keyContents = 4,
    keyResources = 5,
    keyMediaBox = 6,
    keyCropBox = 7,
    keyBleedBox = 8,
    keyTrimBox = 9,
    keyArtBox = 10,
    keyBoxColorInfo = 11,
    keyRotate = 12,
    keyGroup = 13,
    keyThumb = 14,
    keyB = 15,
    keyDur = 16,
    keyTrans = 17,
    keyAnnots = 18,
    keyAA = 19,
    keyMetadata = 20,
    keyPieceInfo = 21,
    keyID = 22,
    keyPZ = 23,
    keySeparationInfo = 24,
    keyColorSpace = 25,
    keyStructParents = 26,
    keyBCLPrivAnnots = 27,
    keySize = 37,
    keyRoot = 38,
    keyIndex = 39,
    keyW = 40,
    keyFilter = 41,
    keyPrev = 42,
    keyLength = 43,
    keyInfo = 44,
    keyModDate = 46,
    keyEncrypt = 47,
    keyASCIIHexDecode = 49,
    keyASCII85Decode = 50,
    keyLZWDecode = 51,
    keyFlateDecode = 52,
    keyRunLengthDecode = 53,
    keyCCITTFaxDecode = 54,
    keyJBIG2Decode = 55,
    keyDCTDecode = 56,
    keyJPIXDecode = 57,
    keyCrypt = 58,
    keyN = 60,
    keyFirst = 61,
    keyDecodeParms = 62,
    keyXRefStm = 63,
};

extern const S_keyDef pageKeys[];
extern const S_keyDef trailerKeys[];
extern const S_keyDef filterNames[];
extern const S_keyDef streamKeys[];

// Character classes on the byte value.
constexpr bool isWhite(unsigned char c) { return c <= 0x20; }
inline bool isLow(unsigned char c) { return c <= 0x20 || c >= 0x80; }
inline bool isControlOrHigh(unsigned char c) { return c < 0x20 || c >= 0x80; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
namespace detail {
// isRegular for every byte: the token scanners ask it for each byte of a name or number.
struct S_regularTable {
    bool regular[256];
    constexpr S_regularTable() : regular() {
        for (int c = 0; c < 256; ++c)
            regular[c] = !isWhite(static_cast<unsigned char>(c)) &&
                         !isDelimiter(static_cast<unsigned char>(c));
    }
};
inline constexpr S_regularTable regularTable{};
}  // namespace detail
inline bool isRegular(unsigned char c) { return detail::regularTable.regular[c]; }

// Offset of the first occurrence of the NUL-terminated pattern in buffer[0, length), or -1.
int64_t findBytes(const char* pattern, const char* buffer, size_t length);
// Id of the row whose name equals the name token at `token`, or 0.
int32_t lookupKeyId(const char* token, const char* end, const S_keyDef* table);
const char* keyNameById(int32_t id, const S_keyDef* table);
size_t keyNameLength(int32_t id, const S_keyDef* table);
// From a "(" at p: just past the ")" that closes the literal string (nested parentheses
// counted, the byte after a backslash never counted), or end, with `closed` false, when
// the text ends first.
const char* literalStringEnd(const char* p, const char* end, bool& closed);
// At a "(" that opens a literal string: just past its close. A string that never closes
// is damage: `plain` is then set, and it and every later "(" give null, so that the
// bytes from there on are taken as they are. Null at any other byte.
const char* passString(const char* q, const char* end, bool& plain);
// Like findBytes, but occurrences inside literal strings are not found. From a string
// that never closes (damage) on, the bytes are searched as they are.
int64_t findOutsideStrings(const char* pattern, const char* buffer, size_t length);
// The first "/" in [p, end) that is not inside a literal string, or end: where the next
// key of a dictionary body starts. An unclosed string runs to the end.
const char* nextKey(const char* p, const char* end);
// From just after an opening "<<": offset of the last byte of the matching ">>",
// or -1 when the text ends first. Literal strings are passed over whole.
int64_t dictionaryEnd(const char* p, const char* end);
// How a value is measured. `asWritten` is the cut that page entries and parsed
// dictionaries are copied with, kept as it always was because it decides output bytes:
// leading low bytes (0x00-0x20, 0x80-0xFF) belong to the value, a reference is
// separated by blanks only, a name runs to a low byte or an opening delimiter, a keyword
// on to a control byte or ">>". `structural` follows the token rules, to step over
// values while looking for keys: white space is skipped before the value, any white space
// separates a reference's parts, a name or keyword ends at white space or a delimiter,
// comments are passed over, and arrays and dictionaries are followed together.
enum class valueScan { asWritten, structural };
// Offset just past the value at or after text[from]; at most end. A literal string is
// followed to its close, escapes honoured, under either rule.
size_t scanValue(const char* text, size_t from, size_t end, valueScan rule);
// Number of bytes from p to the end of the value that begins there, by the asWritten
// rule; at most end - p.
size_t valueLength(const char* p, const char* end);
// End of the value that starts at or after text[from], by the structural rule. With
// `closed`, whether the value ends before the text does (strings and containers closed).
size_t valueEnd(const char* text, size_t from, size_t end, bool* closed = nullptr);
// Offset of the first byte at or after `from` that is not low (0x00-0x20, 0x80-0xFF).
size_t skipLow(const char* text, size_t from, size_t end);
// The body of the first dictionary at or after `from`: after its "<<", before its
// matching ">>" (or `end` when it is not closed). False without a "<<". With `closed`,
// whether the text holds the dictionary's close.
bool findDictionaryBody(const char* text, size_t from, size_t end, size_t& bodyBegin,
                        size_t& bodyEnd, bool* closed = nullptr);
// Offset of key `key` (with its "/") among the keys of the dictionary whose body
// is text[begin, end) (nested values skipped), or -1.
int64_t findDictionaryKey(const char* text, size_t begin, size_t end, const char* key);
// The object numbers of the references in an array text that starts at its '[' (up to
// its ']'); a number that is not a valid object number gives 0. Elements that are no
// reference give nothing.
void readReferenceNumbers(const char* text, size_t length, std::vector<int32_t>& numbers);
// A reference "n g R" whose object number starts at text[i]: n and g plain unsigned
// integers (no sign, no point), separated from each other and from the R by white space
// and comments, the R a token of its own. Just past the R, or 0 when none starts there.
size_t referenceEnd(const char* text, size_t i, size_t end);
// A comment's bytes [start, end): from its "%" to the line end that closes it.
struct S_commentSpan {
    const char* start;
    const char* end;
};
// From the end of a "num num" pair (at p: the last digit of the second number, or white
// space after it): distance back to the first digit of the first number, or 0 when no
// such pair ends there. The numbers are separated by white space and, with `comments`
// (in text order), by the comments listed. Never steps before `begin`.
size_t referenceStart(const char* begin, const char* p);
size_t referenceStart(const char* begin, const char* p, const std::vector<S_commentSpan>& comments);
// std::string::resize without its exceptions: false, the string unchanged, when the
// memory is not to be had.
[[nodiscard]] bool tryResize(std::string& s, size_t n);
[[nodiscard]] bool tryAppend(std::string& s, const char* bytes, size_t n);
// The decimal number at p as atol reads it (leading white space, sign, digits), bounded.
int64_t readNumber(const char* p, const char* end);

// The token stepper: every scanner that reads text by the token rules steps with these.
// What a token is, by its first bytes.
enum class tokenKind {
    end,              // nothing is left: the token is empty, at the end given
    white,            // a run of white space
    comment,          // from "%" up to the end of its line, which is not part of it
    name,             // "/" and the regular bytes after it
    regular,          // a run of regular bytes: a number or a keyword
    literalString,    // "(" through its matching ")", nesting and escapes honoured
    hexString,        // "<" through the next ">"
    dictionaryOpen,   // "<<"
    dictionaryClose,  // ">>"
    arrayOpen,        // "["
    arrayClose,       // "]"
    delimiter,        // ")", "{", "}" or a lone ">": one byte that opens nothing
};
struct S_token {
    tokenKind kind = tokenKind::end;
    size_t begin = 0;
    size_t end = 0;      // just past the token, never past the end given
    bool closed = true;  // false for a string whose close the text does not hold
};
// The token that starts at text[i], white space and comments being tokens too; text may
// be null only when i >= end.
inline S_token tokenAt(const char* text, size_t i, size_t end);
// The next token after white space and comments from i; kind `end` when none is left.
S_token nextToken(const char* text, size_t i, size_t end);

// Token steps over text[i, end); each returns an offset no greater than end.
size_t skipWhite(const char* text, size_t i, size_t end);
// White space and comments.
size_t skipWhiteAndComments(const char* text, size_t i, size_t end);
// The end of the run of regular characters that starts at i.
size_t regularEnd(const char* text, size_t i, size_t end);
// True when text[begin, end) is exactly `word`.
// Inline, so that the length of a literal word is known where it is called: the object
// scans ask this of every token.
inline bool tokenIs(const char* text, size_t begin, size_t end, const char* word) {
    const size_t n = std::strlen(word);
    return end >= begin && end - begin == n && std::memcmp(text + begin, word, n) == 0;
}
// An unsigned decimal integer token at i no larger than INT32_MAX: its end, or 0
// when there is none (value untouched then).
size_t readUnsigned(const char* text, size_t i, size_t end, int64_t& value);
// A signed decimal integer token at i, saturated to 64 bits: its end, or 0.
size_t readIntegerToken(const char* text, size_t i, size_t end, int64_t& value);
// From the "(" at `open`: the offset of its matching ")", or `end` when the text ends first.
size_t literalClose(const char* text, size_t open, size_t end);
// From the "<" at `open` of a hexadecimal string: the offset of its ">", or `end`.
size_t hexClose(const char* text, size_t open, size_t end);

namespace detail {
// A token that starts with a delimiter other than "/".
inline S_token delimiterToken(const char* text, size_t i, size_t end) {
    S_token t;
    t.begin = i;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool doubled = i + 1 < end && text[i + 1] == static_cast<char>(c);
    switch (c) {
        case '%':
            t.kind = tokenKind::comment;
            while (++i < end && text[i] != '\r' && text[i] != '\n') {
            }
            t.end = i;
            break;
        case '(':
            t.kind = tokenKind::literalString;
            t.end = static_cast<size_t>(literalStringEnd(text + i, text + end, t.closed) - text);
            break;
        case '<':
            if (doubled) {
                t.kind = tokenKind::dictionaryOpen;
                t.end = i + 2;
            } else {
                t.kind = tokenKind::hexString;
                const size_t close = hexClose(text, i, end);
                t.closed = close < end;
                t.end = t.closed ? close + 1 : end;
            }
            break;
        case '>':
            t.kind = doubled ? tokenKind::dictionaryClose : tokenKind::delimiter;
            t.end = i + (doubled ? 2 : 1);
            break;
        case '[':
            t.kind = tokenKind::arrayOpen;
            t.end = i + 1;
            break;
        case ']':
            t.kind = tokenKind::arrayClose;
            t.end = i + 1;
            break;
        default:  // ")", "{", "}"
            t.kind = tokenKind::delimiter;
            t.end = i + 1;
    }
    return t;
}
}  // namespace detail

// Inline: the scanners ask for a token every few bytes, and most are names, numbers and
// blanks, told here without a call.
inline S_token tokenAt(const char* text, size_t i, size_t end) {
    if (i >= end) return S_token{tokenKind::end, i, i, true};
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t j = i + 1;
    if (isWhite(c)) {
        while (j < end && isWhite(static_cast<unsigned char>(text[j]))) ++j;
        return S_token{tokenKind::white, i, j, true};
    }
    if (isRegular(c)) {
        while (j < end && isRegular(static_cast<unsigned char>(text[j]))) ++j;
        return S_token{tokenKind::regular, i, j, true};
    }
    if (c == '/') {
        while (j < end && isRegular(static_cast<unsigned char>(text[j]))) ++j;
        return S_token{tokenKind::name, i, j, true};
    }
    return detail::delimiterToken(text, i, end);
}

bool isHexDigit(unsigned char c);
int hexValue(unsigned char c);
char hexDigit(int nibble);
// Decoded byte for the byte after a backslash; 0 marks an octal escape, -1 an unknown one.
int decodeEscape(unsigned char c);
// Escape letter for a byte, or 0 when the byte is written unchanged.
char encodeEscape(unsigned char c);

}  // namespace colvane
