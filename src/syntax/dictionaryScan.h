// Scans over the text of one object that the document code reads its keys with:
// numbers after keys, keys outside strings, page-tree types, page keys and the
// references of a value. Every scan stays within the [begin, end) it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "syntax/objectText.h"

namespace colvane {

// Offset of `pattern` in text[begin, end) outside literal strings (a catalog's
// (x\) /Pages 9 0 R) names no tree), or -1.
int64_t findKeyOutsideStrings(const char* text, size_t begin, size_t end, const char* pattern);
// The number at text[from, end) (white space and comments skipped) when it is an object
// number or count in 0..INT32_MAX; 0 otherwise.
int32_t numberAt(const char* text, size_t from, size_t end);
// Whether the value at or after text[from] (low bytes and comments skipped) is a
// reference "n g R", however its parts are separated.
bool isReferenceValue(const char* text, size_t from, size_t end);
// Whether text[0, length) begins with a loosely written reference: digits (perhaps
// none), one space, digits (perhaps none), one space and an R, whatever follows.
bool startsLikeReference(const char* text, size_t length);
// The offset of the first byte at or after `from` that is not a blank (' ').
size_t skipBlanks(const char* text, size_t from, size_t end);
// The root a /Names category key at text[key] gives: the number after the key's name
// and the white space that follows it, or 0 when there is none or it is no object number.
int32_t nameTreeRootAt(const char* text, size_t key, size_t end);

// The kind of a page-tree node by its /Type: the first name after the key.
enum class pageTreeKind { none, pages, page };
pageTreeKind pageTreeKindOf(const S_objectText& object);
// Whether the object's /Type is /Page (not /Pages), its value right after the key.
bool isPageDictionary(const S_objectText& object);

// One key of pageKeys found in a dictionary text, with its value as written (leading
// low bytes included).
struct S_keyValue {
    int32_t keyId = 0;
    std::string value;
};
// The page keys in text[begin, end) that `wanted` takes, in the order they stand; the
// values of other keys are stepped over. A "/" inside a string value is no key.
void scanPageKeys(const char* begin, const char* end, const std::function<bool(int32_t)>& wanted,
                  std::vector<S_keyValue>& found);

// The /Length entry of a stream object's dictionary: where its value starts and ends in
// the text (leading white space excluded; both 0 without the key, and the last one when
// the key is given twice), where the dictionary's closing ">>" stands (0 when it does not
// close), and where the
// stream data starts (after the "stream" keyword and its end of line). False without a
// stream or a dictionary.
struct S_streamLength {
    size_t valueStart = 0;
    size_t valueEnd = 0;
    size_t dictionaryClose = 0;
    size_t dataStart = 0;
};
bool findStreamLength(const S_objectText& object, S_streamLength& found);

// Keeps one entry of each key, the last one that stands in the dictionary (the one
// readers take), at the place of that last one.
void keepLastOfEachKey(std::vector<S_keyValue>& found);

// Bytes text[start, end) that are left out or replaced when an object is written.
struct S_textSpan {
    size_t start = 0;
    size_t end = 0;
};
// The entries of the dictionaries in text[begin, end), nested ones included, whose key
// comes again later in the same dictionary: each such earlier entry, from its key through
// its value and the white space after it, is a span to leave out, so that the last value
// stands alone as readers take it. In text order; no span lies inside another. A string
// that never closes ends the search.
void findRepeatedKeys(const char* text, size_t begin, size_t end, std::vector<S_textSpan>& spans);
// The search itself, keeping its working memory from one text to the next.
class C_repeatedKeys {
  public:
    void find(const char* text, size_t begin, size_t end, std::vector<S_textSpan>& spans);

  private:
    struct S_entry {
        size_t keyStart;
        size_t keyEnd;
        size_t valueEnd;
    };
    struct S_container {
        bool dictionary;
        bool expectKey;     // the next name is a key
        size_t firstEntry;  // its entries start here in entries_
    };
    void addRepeated(const char* text, size_t end, size_t first, std::vector<S_textSpan>& spans);

    std::vector<S_container> open_;
    std::vector<S_entry> entries_;
    std::vector<size_t> order_;
};

// Finds the next reference "n g R" in text[from, end), never stepping before
// `begin`. On success sets its start, its end (after the "R") and its object number.
// What a literal string holds is text, not a reference. `plain` is set at a string that
// never closes (damage): from there on the bytes are searched as they are, so that such
// a string hides no reference that would then keep its input number. `lastWasZero`
// reports a near miss after a reference that could not be transferred.
bool nextReference(const char* text, size_t begin, size_t& from, size_t end, size_t& refStart,
                   size_t& refEnd, int32_t& number, bool lastWasZero, bool& plain);

}  // namespace colvane
