/*
 * Follows a destination value to the object number of the page it leads to, with 0 for no page.
 * pageOf chooses by the value's first character: an array answers at once, a name or string goes
 * through the key indexes to its entry, and a reference has its object read. What is found there
 * comes back to pageOf one or more levels deeper, until maxDepth stops it. The indexes are filled
 * on the first lookup and hold positions in the input's lists, so those lists must keep their
 * order while the resolver is in use.
 */
#include "outlines/destinations.h"

#include "outlines/inputObjects.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// A destination that names a name that names a dictionary ... is followed this far.
constexpr int maxDepth = 8;

}  // namespace

void C_destinationResolver::indexNames() {
    if (indexed_) return;
    indexed_ = true;
    const auto& tree = input_.names().lists[destsCategory];
    // The first of equal keys counts, as a viewer would find it.
    for (size_t i = 0; i < tree.size(); ++i) tree_.emplace(tree[i].name.bytes(), i);
    // This call also fills names().catalogDests, which pageOfEntry and pageOfName then read
    // directly.
    const auto& dests = catalogDests(input_);
    for (size_t i = 0; i < dests.size(); ++i) catalog_.emplace(dests[i].name.bytes(), i);
}

// On false, inCatalog and index keep what the caller put there, so test the result before using
// them.
bool C_destinationResolver::findName(const std::string& key, bool asName, bool& inCatalog,
                                     size_t& index) {
    indexNames();
    // A name is looked up in the catalog's dictionary first, a string in the tree first.
    auto inTree = tree_.find(key);
    auto fromCatalog = catalog_.find(key);
    if (asName && fromCatalog != catalog_.end()) {
        inCatalog = true;
        index = fromCatalog->second;
    } else if (inTree != tree_.end()) {
        inCatalog = false;
        index = inTree->second;
    } else if (fromCatalog != catalog_.end()) {
        inCatalog = true;
        index = fromCatalog->second;
    } else {
        return false;
    }
    return true;
}

int32_t C_destinationResolver::pageOfEntry(bool inCatalog, size_t index) {
    // Needed before the bounds check: with the catalog's list not yet read, a valid index would be
    // refused as out of range.
    indexNames();
    const auto& list = inCatalog ? input_.names().catalogDests : input_.names().lists[destsCategory];
    if (index >= list.size()) return 0;
    const S_nameEntry& entry = list[index];
    // An empty value marks an entry given as a reference, so its object is followed instead of its
    // text.
    if (entry.value.empty()) return pageOfObject(entry.objectNumber, 1);
    return pageOf(entry.value.data(), 0, entry.value.size(), 1);
}

// The raised depth ends a loop of names: if A holds the string (B) and B holds (A), pageOf runs at
// depths 0 to 8 and gives 0 at 9.
int32_t C_destinationResolver::pageOfName(const std::string& key, bool asName, int depth) {
    bool inCatalog = false;
    size_t index = 0;
    if (!findName(key, asName, inCatalog, index)) return 0;
    const auto& list = inCatalog ? input_.names().catalogDests : input_.names().lists[destsCategory];
    const S_nameEntry& entry = list[index];
    if (entry.value.empty()) return pageOfObject(entry.objectNumber, depth + 1);
    return pageOf(entry.value.data(), 0, entry.value.size(), depth + 1);
}

// The text handed on to pageOf points into the local object, which therefore has to live until the
// recursion returns.
int32_t C_destinationResolver::pageOfObject(int32_t number, int depth) {
    if (depth > maxDepth || number <= 0) return 0;
    S_objectText object;
    if (!readInputObject(input_, number, object)) return 0;
    const char* t = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (objectDictionary(object, bodyBegin, bodyEnd)) {
        size_t v = 0;
        size_t vStop = 0;
        // A page itself, or a dictionary holding the destination under /D.
        if (pdfValue::findKey(t, bodyBegin, bodyEnd, "/Type", v, vStop) &&
            pdfValue::isName(t, v, vStop, "/Page"))
            return number;
        if (pdfValue::findKey(t, bodyBegin, bodyEnd, "/D", v, vStop))
            return pageOf(t, v, vStop, depth + 1);
        return 0;
    }
    // Not a dictionary: the object's value is itself a destination, such as an array, a string or
    // a further reference.
    size_t begin = 0;
    size_t end = 0;
    objectValue(object, begin, end);
    return pageOf(t, begin, end, depth + 1);
}

int32_t C_destinationResolver::pageOf(const char* text, size_t p, size_t end, int depth) {
    if (depth > maxDepth) return 0;
    p = pdfValue::skipSpace(text, p, end);
    if (p >= end) return 0;
    char c = text[p];
    if (c == '[') {
        // "[12 0 R /Fit]" gives 12. The object is not read here, so nothing checks that it is a
        // page.
        size_t first = pdfValue::skipSpace(text, p + 1, end);
        int32_t number = 0;
        int32_t generation = 0;
        // An integer first names a page of another document.
        if (pdfValue::readReference(text, first, end, number, generation)) return number;
        return 0;
    }
    // Names and strings pass depth on unchanged, because pageOfName raises it.
    if (c == '/') {
        std::string key;
        size_t stop = 0;
        if (!pdfValue::readName(text, p, end, key, stop)) return 0;
        return pageOfName(key, true, depth);
    }
    // One "<" opens a hexadecimal string, two open a dictionary; the dictionary case below relies
    // on this test coming first.
    if (c == '(' || (c == '<' && !(p + 1 < end && text[p + 1] == '<'))) {
        pdfString key;
        key.parse(text + p, text + end);
        return pageOfName(key.bytes(), false, depth);
    }
    if (c == '<') {
        size_t bodyBegin = 0;
        size_t bodyEnd = 0;
        size_t v = 0;
        size_t vStop = 0;
        if (pdfValue::dictionaryBody(text, p, end, bodyBegin, bodyEnd) &&
            pdfValue::findKey(text, bodyBegin, bodyEnd, "/D", v, vStop))
            return pageOf(text, v, vStop, depth + 1);
        return 0;
    }
    int32_t number = 0;
    int32_t generation = 0;
    if (pdfValue::readReference(text, p, end, number, generation))
        return pageOfObject(number, depth + 1);
    return 0;
}

// True says that the action is a GoTo, not that it leads anywhere: page is 0 when /D is absent or
// unresolved. On false, page is untouched.
bool C_destinationResolver::gotoPage(const char* text, size_t begin, size_t end, int32_t& page,
                                     int depth) {
    size_t v = 0;
    size_t vStop = 0;
    if (!pdfValue::findKey(text, begin, end, "/S", v, vStop) ||
        !pdfValue::isName(text, v, vStop, "/GoTo"))
        return false;
    page = 0;
    if (pdfValue::findKey(text, begin, end, "/D", v, vStop)) page = pageOf(text, v, vStop, depth);
    return true;
}

// Starts at depth 1, since reading the action object was already one step.
bool C_destinationResolver::gotoObjectPage(int32_t number, int32_t& page) {
    S_objectText object;
    if (!readInputObject(input_, number, object)) return false;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (!objectDictionary(object, bodyBegin, bodyEnd)) return false;
    const char* t = object.bytes.data();
    return gotoPage(t, bodyBegin, bodyEnd, page, 1);
}

}  // namespace colvane
