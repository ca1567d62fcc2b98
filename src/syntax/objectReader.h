// Reading one indirect object's bytes from a file, locating its parts, and the
// header of an object stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "syntax/fileWindow.h"
#include "syntax/objectText.h"

namespace colvane {

// Reads the object at `offset` through its "endobj", however long it is, into
// `bytes` (sized to the text). False when the file ends first or cannot be read.
// With `unterminatedFrom` (an input's bound, see C_pdfXrefTable::unterminatedFrom), a
// read at or beyond the bound fails at once, a read before it stops at it, and a read
// that finds no "endobj" lowers it: many objects without "endobj" then cost one pass
// over the file together, in whatever order they are read, not one pass each.
// A stream whose data hold "endobj" is read on past them when its /Length, ending at
// "endstream", says so; `resolveLength` gives the value of a /Length object (null:
// only a direct /Length counts).
// With `exhausted`, whether a false came from the memory or the file failing rather
// than from the bytes: the object is there, but this run cannot have it.
using lengthResolver = std::function<bool(int32_t number, int64_t& value)>;
[[nodiscard]] bool readObjectAt(C_fileWindow& window, int64_t offset, std::string& bytes,
                                int64_t* unterminatedFrom = nullptr,
                                const lengthResolver* resolveLength = nullptr,
                                bool* exhausted = nullptr);
// The same through a window of its own, for files read from now and then.
[[nodiscard]] bool readObjectAt(FILE* file, int64_t offset, std::string& bytes,
                                int64_t* unterminatedFrom = nullptr, bool* exhausted = nullptr);

// The object at `offset` when no "endobj" closes it: its text runs through the first
// "endstream", or to the next object header, "xref", "startxref" or "trailer", or to the
// end of the file, whichever comes first; "endobj" is appended, so that it reads as any
// other object. Each read costs the object's own length. False when nothing of an
// object can be read there.
[[nodiscard]] bool readUnterminatedObjectAt(C_fileWindow& window, int64_t offset,
                                            std::string& bytes);

// Reads the object at `offset` whose first `skip` bytes are taken as they are (stream
// data that hold the word "endobj"), through the first "endobj" after them. False when
// the file ends first or "endstream" does not follow them after white space.
[[nodiscard]] bool readObjectPast(C_fileWindow& window, int64_t offset, size_t skip,
                                  std::string& bytes);

// Sets bodyStart, dictEnd and bodyEnd of a text that holds "N G obj" ... "endobj".
// False when "obj" or "endobj" is missing.
bool locateObjectParts(S_objectText& text);
// A value written inside another object (a dictionary in /Kids, a member of an object
// stream) as the text of object `number`.
S_objectText directObjectText(const std::string& dictionary, int32_t number = 0);

// Offset of the "stream" keyword in text[0, end), or -1.
int64_t findStreamKeyword(const char* text, size_t end);

// Offset of the object's "/Type": its dictionary's own key first, so that a nested
// /Type (a /Group's, say) does not decide; any "/Type" before "endobj" otherwise. -1 without one.
int64_t findTypeKey(const S_objectText& object);

// One object held in a decoded object stream: data[begin, end).
struct S_streamMember {
    int32_t number = 0;
    size_t begin = 0;
    size_t end = 0;
};

// The members that the header of a decoded object stream lists: data[0, first) holds
// pairs of an object number and an offset after `first`, of which at most pairLimit are
// read. Each member runs to the next larger start, the last one to the end of the data.
// Pairs with an object number outside 1..INT32_MAX or a start beyond the data are passed
// over. In the order of their starts. False when `first` lies outside the data.
bool readObjectStreamHeader(const std::string& data, int64_t first, int64_t pairLimit,
                            std::vector<S_streamMember>& members);
// The value text of a member, white space around it dropped; false when nothing is left.
bool memberValue(const std::string& data, const S_streamMember& member, std::string& value);

}  // namespace colvane
