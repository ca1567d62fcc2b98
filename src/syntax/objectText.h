// The text of one indirect object as read from a file, with its parts located.
#pragma once

#include <cstddef>
#include <string>

namespace colvane {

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

}  // namespace colvane
