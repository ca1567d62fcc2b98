/*
 * Narrows an object's text to its value, then to its dictionary's body, all as offsets into bytes.
 */
#include "syntax/objectText.h"

#include "syntax/pdfValue.h"

namespace colvane {

void objectValue(const S_objectText& text, size_t& begin, size_t& end) {
    // The smaller bound wins: a dictEnd of 90 with bodyEnd 80 ends the value at 80.
    end = text.dictEnd <= text.bodyEnd ? text.dictEnd : text.bodyEnd;
    begin = pdfValue::skipSpace(text.bytes.data(), text.bodyStart, end);
}

bool objectDictionary(const S_objectText& text, size_t& begin, size_t& end) {
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    objectValue(text, valueBegin, valueEnd);
    return pdfValue::dictionaryBody(text.bytes.data(), valueBegin, valueEnd, begin, end);
}

}  // namespace colvane
