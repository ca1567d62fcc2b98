/*
 * Gives the outline and destination code access to an input's objects, and to two kinds of value
 * in them: strings, and the catalog's dictionary of named destinations. Both may be written in
 * place or behind a reference, which is followed once. The destinations are gathered into the
 * input's name state on the first call, and later calls return that same list.
 */
#include "outlines/inputObjects.h"

#include "syntax/pdfValue.h"

namespace colvane {

bool readInputObject(C_inputDocument& input, int32_t number, S_objectText& text) {
    return input.readListedObject(number, text);
}

// A referenced object that holds yet another reference gives false, so references cannot loop
// here. On false, out keeps its earlier content.
bool readStringValue(C_inputDocument& input, const char* text, size_t p, size_t end,
                     pdfString& out) {
    p = pdfValue::skipSpace(text, p, end);
    if (p >= end) return false;
    if (text[p] == '(' || (text[p] == '<' && !(p + 1 < end && text[p + 1] == '<'))) {
        out = pdfString();
        out.parse(text + p, text + end);
        return true;
    }
    int32_t number = 0;
    int32_t generation = 0;
    if (!pdfValue::readReference(text, p, end, number, generation)) return false;
    S_objectText object;
    if (!readInputObject(input, number, object)) return false;
    size_t begin = 0;
    size_t stop = 0;
    objectValue(object, begin, stop);
    const char* t = object.bytes.data();
    // The range check comes first, so an empty object is refused before its first byte is looked
    // at.
    if (begin >= stop || (t[begin] != '(' && t[begin] != '<')) return false;
    if (t[begin] == '<' && begin + 1 < stop && t[begin + 1] == '<') return false;
    out = pdfString();
    out.parse(t + begin, t + stop);
    return true;
}

const std::vector<S_nameEntry>& catalogDests(C_inputDocument& input) {
    S_nameState& names = input.names();
    if (names.catalogDestsRead) return names.catalogDests;
    // Set before anything is read: a missing or unreadable dictionary leaves an empty list that
    // counts as read and is not tried again.
    names.catalogDestsRead = true;
    if (input.xref() == nullptr) return names.catalogDests;
    S_objectText catalog;
    if (!readInputObject(input, input.xref()->rootObject(), catalog)) return names.catalogDests;
    size_t begin = 0;
    size_t end = 0;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    objectValue(catalog, begin, end);
    const char* t = catalog.bytes.data();
    size_t v = 0;
    size_t vStop = 0;
    if (!pdfValue::dictionaryBody(t, begin, end, bodyBegin, bodyEnd) ||
        !pdfValue::findKey(t, bodyBegin, bodyEnd, "/Dests", v, vStop))
        return names.catalogDests;

    // The dictionary is written in the catalog or is an object of its own.
    S_objectText dests;
    // d and its range start on the catalog's text and move to dests for a reference. dests is
    // declared outside that branch because the loop below still reads its bytes.
    const char* d = t;
    size_t dBegin = v;
    size_t dEnd = vStop;
    int32_t number = 0;
    int32_t generation = 0;
    if (pdfValue::readReference(t, v, vStop, number, generation)) {
        if (!readInputObject(input, number, dests)) return names.catalogDests;
        d = dests.bytes.data();
        objectValue(dests, dBegin, dEnd);
    }
    size_t p = 0;
    size_t stop = 0;
    if (!pdfValue::dictionaryBody(d, dBegin, dEnd, p, stop)) return names.catalogDests;
    while (true) {
        p = pdfValue::skipSpace(d, p, stop);
        if (p >= stop) break;
        std::string key;
        size_t keyStop = 0;
        // Something other than a name where a key belongs is stepped over, and reading goes on
        // with what follows.
        if (!pdfValue::readName(d, p, stop, key, keyStop)) {
            p = pdfValue::pastValue(d, p, stop);
            continue;
        }
        size_t value = pdfValue::skipSpace(d, keyStop, stop);
        size_t valueStop = pdfValue::pastValue(d, value, stop);
        // A key with no value after it ends the list and is not stored.
        if (value >= stop) break;
        S_nameEntry entry;
        entry.name.setBytes(key.data(), key.size(), pdfString::literal);
        // "/One 12 0 R" keeps object number 12 and an empty value; "/Two [12 0 R /Fit]" keeps the
        // array's text. Readers tell the two apart by whether value is empty.
        if (!pdfValue::readReference(d, value, valueStop, entry.objectNumber, entry.generation))
            entry.value.assign(d + value, valueStop - value);
        // Equal keys are all kept, in file order; the lookups built on this list choose the first.
        names.catalogDests.push_back(std::move(entry));
        p = valueStop;
    }
    return names.catalogDests;
}

}  // namespace colvane
