// Reading values inside one object's text by the token rules (white space and comments
// skipped first), built on the token helpers: the extent of a value, the keys of a
// dictionary, references, integers and names. Used where values are read rather than
// copied (outlines, name trees). Every function is bounded by `end`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane::pdfValue {

// Past white space and comments from p.
size_t skipSpace(const char* text, size_t p, size_t end);
// End of the value starting at p (after skipSpace): strings, hex strings, arrays and
// dictionaries followed to their close (nesting counted, not recursed), a reference
// "n g R" taken whole. Always beyond p when p < end: unlike valueEnd, a byte that starts
// no value (a lone closing delimiter) is stepped over, so that a walk always advances.
size_t pastValue(const char* text, size_t p, size_t end);
// The body of the dictionary starting at p ("<<" after white space): [begin, stop).
bool dictionaryBody(const char* text, size_t p, size_t end, size_t& begin, size_t& stop);
// The value of `key` (with its "/") among the keys of the dictionary body [begin, end):
// [valueStart, valueStop). Nested dictionaries and strings are passed over.
bool findKey(const char* text, size_t begin, size_t end, const char* key, size_t& valueStart,
             size_t& valueStop);
// "n g R" at p (after white space): the object number, 1 or more.
bool readReference(const char* text, size_t p, size_t end, int32_t& number, int32_t& generation);
// An integer at p; false when none.
bool readInteger(const char* text, size_t p, size_t end, int64_t& value);
// A name at p ("/" first): its bytes with #xx escapes decoded, and where it ends.
bool readName(const char* text, size_t p, size_t end, std::string& name, size_t& stop);
// True when the value at p is the name `name` (with its "/").
bool isName(const char* text, size_t p, size_t end, const char* name);

}  // namespace colvane::pdfValue
