// Reading one indirect object's bytes from a file, and locating its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace colvane {

struct S_objectText;

// Reads the object at `offset` through its "endobj", however long it is, into
// `bytes` (sized to the text). False when the file ends first or cannot be read.
// With `unterminatedFrom` (an input's bound, see C_pdfXrefTable::unterminatedFrom), a
// read at or beyond the bound fails at once, a read before it stops at it, and a read
// that finds no "endobj" lowers it: many objects without "endobj" then cost one pass
// over the file together, in whatever order they are read, not one pass each.
[[nodiscard]] bool readObjectAt(FILE* file, int64_t offset, std::string& bytes,
                                int64_t* unterminatedFrom = nullptr);

// Sets bodyStart, dictEnd and bodyEnd of a text that holds "N G obj" ... "endobj".
// False when "obj" or "endobj" is missing.
bool locateObjectParts(S_objectText& text);

// Offset of the "stream" keyword in text[0, end), or -1.
int64_t findStreamKeyword(const char* text, size_t end);

// The body of the first dictionary at or after `from`: after its "<<", before its
// matching ">>" (or `end` when it is not closed). False without a "<<".
bool findDictionaryBody(const char* text, size_t from, size_t end, size_t& bodyBegin,
                        size_t& bodyEnd);

// Offset of key `key` (with its "/") among the keys of the dictionary whose body
// is text[begin, end) (nested values skipped), or -1.
int64_t findDictionaryKey(const char* text, size_t begin, size_t end, const char* key);

// The object numbers of the references in an array text that starts at its '[' (up to
// its ']'); a number that is not a valid object number gives 0.
void readReferenceNumbers(const char* text, size_t length, std::vector<int32_t>& numbers);

// Offset of the object's "/Type": its dictionary's own key first, so that a nested
// /Type (a /Group's, say) does not decide; any "/Type" before "endobj" otherwise. -1 without one.
int64_t findTypeKey(const S_objectText& object);

// End of the PDF value that starts at or after text[from] (leading white space
// skipped), strings, arrays and dictionaries followed to their close; at most end.
size_t valueEnd(const char* text, size_t from, size_t end);

// Offset of the first byte at or after `from` that is not low (0x00-0x20, 0x80-0xFF).
size_t skipLow(const char* text, size_t from, size_t end);

}  // namespace colvane
