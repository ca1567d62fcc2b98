// Finding and rewriting the strings and the stream of one object text, for the
// crypt of the Standard security handler. The cipher itself is the caller's: the
// rewriting hands each string's and the stream's bytes to a function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace colvane {

// The value of integer object `number` (an indirect /Length); false when unknown.
using lengthResolver = std::function<bool(int32_t number, int64_t& value)>;
// Encrypts or decrypts the bytes in place; the length may change (a block cipher
// pads), so the bytes are a string.
using bytesCrypt = std::function<void(std::string& bytes)>;

struct S_stringSpan {
    size_t open = 0;   // offset of "(" or "<"
    size_t close = 0;  // offset of the matching ")" or ">"
    bool literal = true;
    // The /Contents of a signature dictionary (one with /ByteRange): never encrypted.
    bool signatureContents = false;
};

// What one pass over an object text found. Offsets are into the text scanned.
struct S_objectScan {
    bool headerFound = false;  // "N G obj" at the start
    int32_t number = 0;
    int32_t generation = 0;
    bool crossReferenceStream = false;  // /Type /XRef in the object's own dictionary
    bool metadataStream = false;        // /Type /Metadata there
    bool embeddedFile = false;          // /Type /EmbeddedFile there
    bool cryptFilter = false;           // its /Filter starts with /Crypt
    std::vector<S_stringSpan> strings;  // in text order, all before the stream
    bool hasStream = false;
    size_t dataStart = 0;         // the first byte of the stream data
    bool directLength = false;    // /Length is a number ...
    int64_t length = 0;           // ... of this value
    int32_t lengthReference = 0;  // or a reference to this object (0 when not)
    size_t lengthValueStart = 0;  // the /Length value's bytes (both 0 when not found)
    size_t lengthValueEnd = 0;
    size_t scanEnd = 0;           // where the scan stopped: "endobj", the stream or the end
};

// One pass over text[0, length): the header, then every string up to the "stream"
// keyword or "endobj", comments skipped and escapes honoured.
S_objectScan scanObjectText(const char* text, size_t length);

// The stream data's length: the /Length found by the scan (resolved through
// `resolve` when it is a reference) when "endstream" follows it; otherwise the
// bytes up to "endstream"; never beyond the text. 0 without a stream.
size_t streamDataLength(const char* text, size_t length, const S_objectScan& scan,
                        const lengthResolver& resolve);

// Rewrites text[0, length) of a scanned object: every non-empty string and the
// stream data go through `crypt`, strings keep their kind; bytes from `length` on
// are kept as they are. When the crypt changes the stream data's length (a block
// cipher), /Length becomes the new length, written directly.
void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& crypt, const lengthResolver& resolve);
// The same with one function for the strings and another for the stream data; an
// empty function leaves its part as it is.
void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& stringCrypt, const bytesCrypt& streamCrypt,
                       const lengthResolver& resolve);

}  // namespace colvane
