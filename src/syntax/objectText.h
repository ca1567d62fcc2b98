// The text of one indirect object as read from a file, with its parts located.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane {

// Stream data from this size on are never held whole: they are copied, decrypted and
// encrypted in pieces of largeStreamPiece bytes (a multiple of the AES block).
#ifndef COLVANE_LARGE_STREAM_FROM
constexpr uint64_t largeStreamFrom = 4u << 20;
#else
constexpr uint64_t largeStreamFrom = COLVANE_LARGE_STREAM_FROM;
#endif
constexpr size_t largeStreamPiece = 1 << 20;

// An object's text as read from an input: "N G obj" through "endobj". An object
// held in an object stream gets a header and "endobj" of its own, so that every
// reader sees the same shape.
struct S_objectText {
    std::string bytes;
    size_t bodyStart = 0;     // just after "obj"
    size_t dictEnd = 0;       // the "stream" keyword, or bodyEnd without a stream
    size_t bodyEnd = 0;       // the position of "endobj"
    bool compressed = false;  // came from an object stream: never encrypted, no stream
};

// Where the object's value begins (after "obj" and white space) and ends.
void objectValue(const S_objectText& text, size_t& begin, size_t& end);
// The body of the object's own dictionary: [begin, end) between its "<<" and ">>". False
// when the object's value is no dictionary.
bool objectDictionary(const S_objectText& text, size_t& begin, size_t& end);

}  // namespace colvane
