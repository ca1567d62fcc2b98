#include "syntax/objectScan.h"

#include "syntax/tokens.h"

namespace colvane {

namespace {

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

// "N G obj" at the start: where the body begins, or 0 (the whole text is scanned) without it.
size_t readHeader(const char* text, size_t length, S_objectScan& scan) {
    int64_t number = 0;
    int64_t generation = 0;
    const size_t a = readUnsigned(text, skipWhite(text, 0, length), length, number);
    const size_t b =
        a == 0 ? 0 : readUnsigned(text, skipWhite(text, a, length), length, generation);
    if (b == 0) return 0;
    const size_t k = skipWhite(text, b, length);
    const size_t e = regularEnd(text, k, length);
    if (!tokenIs(text, k, e, "obj")) return 0;
    scan.headerFound = true;
    scan.number = static_cast<int32_t>(number);
    scan.generation = static_cast<int32_t>(generation);
    return e;
}

// A key of the object's own dictionary that the crypt needs, its value read at nameEnd.
void readOwnKey(const char* text, size_t key, size_t nameEnd, size_t length, S_objectScan& scan) {
    if (tokenIs(text, key, nameEnd, "/Length")) {
        if (!scan.directLength && scan.lengthReference == 0)
            readLengthValue(text, nameEnd, length, scan);
    } else if (tokenIs(text, key, nameEnd, "/Type")) {
        // Blanks only before these values: a comment there hides them, as it always did.
        const S_token type = tokenAt(text, skipWhite(text, nameEnd, length), length);
        if (type.kind == tokenKind::name) {
            if (tokenIs(text, type.begin, type.end, "/XRef")) scan.crossReferenceStream = true;
            if (tokenIs(text, type.begin, type.end, "/Metadata")) scan.metadataStream = true;
            if (tokenIs(text, type.begin, type.end, "/EmbeddedFile")) scan.embeddedFile = true;
        }
    } else if (tokenIs(text, key, nameEnd, "/Filter")) {
        // The first filter of a name or an array.
        S_token filter = tokenAt(text, skipWhite(text, nameEnd, length), length);
        if (filter.kind == tokenKind::arrayOpen)
            filter = tokenAt(text, skipWhite(text, filter.end, length), length);
        if (filter.kind == tokenKind::name && tokenIs(text, filter.begin, filter.end, "/Crypt"))
            scan.cryptFilter = true;
    }
}

// The strings of a signature dictionary (one with /ByteRange): the one after its
// /Contents is never encrypted.
class C_signatureContents {
  public:
    explicit C_signatureContents(std::vector<S_stringSpan>& strings) : strings_(strings) {}
    void openDictionary() {
        open_.emplace_back();
        afterContents_ = false;
    }
    void closeDictionary() {
        if (open_.empty()) return;
        const S_openDictionary closed = open_.back();
        open_.pop_back();
        if (closed.byteRange && closed.contents < strings_.size())
            strings_[closed.contents].signatureContents = true;
    }
    void key(const char* text, size_t begin, size_t end) {
        afterContents_ = tokenIs(text, begin, end, "/Contents");
        if (!open_.empty() && tokenIs(text, begin, end, "/ByteRange"))
            open_.back().byteRange = true;
    }
    // After strings_ grew by one.
    void string() {
        if (afterContents_ && !open_.empty()) open_.back().contents = strings_.size() - 1;
        afterContents_ = false;
    }
    void otherValue() { afterContents_ = false; }

  private:
    struct S_openDictionary {
        bool byteRange = false;
        size_t contents = SIZE_MAX;
    };
    std::vector<S_stringSpan>& strings_;
    std::vector<S_openDictionary> open_;
    bool afterContents_ = false;
};

}  // namespace

S_objectScan scanObjectText(const char* text, size_t length) {
    S_objectScan scan;
    scan.scanEnd = length;
    if (text == nullptr) {
        scan.scanEnd = 0;
        return scan;
    }
    size_t i = readHeader(text, length, scan);
    int64_t depth = 0;  // dictionary nesting: the object's own keys are at depth 1
    C_signatureContents signature(scan.strings);
    while (i < length) {
        const S_token t = tokenAt(text, i, length);
        i = t.end;
        switch (t.kind) {
            case tokenKind::white:
            case tokenKind::comment:
                break;
            case tokenKind::literalString:
            case tokenKind::hexString:
                if (!t.closed) return scan;  // unterminated: nothing after it is a string
                scan.strings.push_back(
                    {t.begin, t.end - 1, t.kind == tokenKind::literalString, false});
                signature.string();
                break;
            case tokenKind::dictionaryOpen:
                ++depth;
                signature.openDictionary();
                break;
            case tokenKind::dictionaryClose:
                --depth;
                signature.closeDictionary();
                signature.otherValue();
                break;
            case tokenKind::name:
                signature.key(text, t.begin, t.end);
                if (depth == 1) readOwnKey(text, t.begin, t.end, length, scan);
                break;
            case tokenKind::regular:
                signature.otherValue();
                if (tokenIs(text, t.begin, t.end, "endobj")) {
                    scan.scanEnd = t.begin;
                    return scan;
                }
                if (tokenIs(text, t.begin, t.end, "stream")) {
                    scan.hasStream = true;
                    size_t d = t.end;
                    if (d < length && text[d] == '\r') ++d;
                    if (d < length && text[d] == '\n') ++d;
                    scan.dataStart = d;
                    scan.scanEnd = t.begin;
                    return scan;
                }
                break;
            default:  // "[", "]" and lone delimiters
                signature.otherValue();
        }
    }
    return scan;
}

}  // namespace colvane
