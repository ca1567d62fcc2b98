// One pass over an indirect object's text that finds its header, every string before
// its stream, its stream data and what the crypt needs to know of its dictionary: the
// strings and the stream of one object are what the security handler crypts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace colvane {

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
    size_t scanEnd = 0;  // where the scan stopped: "endobj", the stream or the end
};

// One pass over text[0, length): the header, then every string up to the "stream"
// keyword or "endobj", comments skipped and escapes honoured.
S_objectScan scanObjectText(const char* text, size_t length);

}  // namespace colvane
