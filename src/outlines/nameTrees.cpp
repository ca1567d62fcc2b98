/*
 * Reads the name trees of an input into flat lists of entries, merges those lists into the
 * output's lists with their objects carried over, and at the end writes each list as a new
 * balanced tree. The lists hang on the input's and the output's name state, one per category, and
 * the merge appends, so the order of the inputs decides the order of equal keys. Destinations take
 * a path of their own, since their keys may be renamed and their entries dropped. Reading comes
 * before merging and merging before writing: the lists are sorted only when written, and entries
 * merged after that are not written.
 */
#include "outlines/nameTrees.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "outlines/embeddedFiles.h"
#include "outlines/inputObjects.h"
#include "outlines/linkDestinations.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// Leaves hold this many names, other nodes this many kids.
constexpr size_t namesPerLeaf = 10;
// Must stay above 1: the loop that builds the upper levels ends only because each level is smaller
// than the one below.
constexpr size_t kidsPerNode = 10;
// Real trees are a few levels deep; a deeper one is taken for damage.
constexpr int maxTreeDepth = 64;

// Declared ahead because readNode and readNodeBody call each other, one level of the tree per
// round.
void readNode(C_inputDocument& input, std::vector<S_nameEntry>& list, int32_t number, int depth,
              std::unordered_set<int32_t>& seen);

// The array at text[v, vStop), or the array object a reference there names (read into
// `held`): where its elements begin and end. False for anything else. An array object is
// read once, like a node: nodes sharing one would be walked again and again.
bool arrayValue(C_inputDocument& input, const char*& text, size_t& v, size_t& vStop,
                S_objectText& held, std::unordered_set<int32_t>& seen) {
    int32_t number = 0;
    int32_t generation = 0;
    if (pdfValue::readReference(text, v, vStop, number, generation)) {
        // On success through a reference, `text`, `v` and `vStop` all move to the bytes in `held`,
        // so the caller must keep `held` alive as long as it walks the elements.
        if (!seen.insert(number).second || !readInputObject(input, number, held)) return false;
        text = held.bytes.data();
        objectValue(held, v, vStop);
    }
    // Also catches a reference to an object that is no array. The step past the bracket leaves `v`
    // at the first element or at the closing bracket.
    if (v >= vStop || text[v] != '[') return false;
    ++v;
    return true;
}

// A key: a string, a string object, or a name (which some writers put there).
bool readKey(C_inputDocument& input, const char* t, size_t p, size_t end, pdfString& key) {
    if (p < end && t[p] == '/') {
        std::string name;
        size_t stop = 0;
        if (!pdfValue::readName(t, p, end, name, stop)) return false;
        // A name used as a key is stored as a literal string, so it sorts and is written like the
        // string keys around it.
        key.setBytes(name.data(), name.size(), pdfString::literal);
        return true;
    }
    return readStringValue(input, t, p, end, key);
}

// The node whose dictionary body is text[b, e), written in place or as an object.
void readNodeBody(C_inputDocument& input, std::vector<S_nameEntry>& list, const char* t, size_t b,
                  size_t e, int depth, std::unordered_set<int32_t>& seen) {
    size_t v = 0;
    size_t vStop = 0;
    if (pdfValue::findKey(t, b, e, "/Kids", v, vStop)) {
        S_objectText held;
        // A copy, because arrayValue may point it at another object's bytes while `t`, `b` and `e`
        // are still needed to look for /Names below.
        const char* k = t;
        if (arrayValue(input, k, v, vStop, held, seen)) {
            std::vector<int32_t> kids;
            size_t p = v;
            while (true) {
                p = pdfValue::skipSpace(k, p, vStop);
                if (p >= vStop || k[p] == ']') break;
                size_t stop = pdfValue::pastValue(k, p, vStop);
                int32_t kid = 0;
                int32_t generation = 0;
                // Elements that are not references are stepped over, so one damaged kid does not
                // cost its siblings. The kids are then read in array order, which keeps the
                // entries in tree order.
                if (pdfValue::readReference(k, p, stop, kid, generation)) kids.push_back(kid);
                p = stop;
            }
            for (int32_t kid : kids) readNode(input, list, kid, depth + 1, seen);
        }
    }
    if (!pdfValue::findKey(t, b, e, "/Names", v, vStop)) return;
    S_objectText held;
    // From here `t` may point into `held`, and `b` and `e` no longer belong to it.
    if (!arrayValue(input, t, v, vStop, held, seen)) return;
    size_t p = v;
    while (true) {
        p = pdfValue::skipSpace(t, p, vStop);
        if (p >= vStop || t[p] == ']') break;
        size_t keyStop = pdfValue::pastValue(t, p, vStop);
        S_nameEntry entry;
        bool isKey = readKey(input, t, p, keyStop, entry.name);
        size_t value = pdfValue::skipSpace(t, keyStop, vStop);
        // A key without a value ends the list: [(a) 5 0 R (b)] gives the one entry for (a).
        if (value >= vStop || t[value] == ']') break;
        size_t valueStop = pdfValue::pastValue(t, value, vStop);
        p = valueStop;
        // Skipped only after `p` has moved past the value too; otherwise the value would be taken
        // for the next key and every later pair would be shifted.
        if (!isKey) continue;
        // An entry holds either an object number or the text of a direct value. An empty `value`
        // is what marks a reference, and carry and writeTree tell the two apart by it.
        if (!pdfValue::readReference(t, value, valueStop, entry.objectNumber, entry.generation))
            entry.value.assign(t + value, valueStop - value);
        list.push_back(std::move(entry));
    }
}

void readNode(C_inputDocument& input, std::vector<S_nameEntry>& list, int32_t number, int depth,
              std::unordered_set<int32_t>& seen) {
    // The root has depth 0, so nodes down to depth 64 are read. The set is touched last: a node
    // refused for its depth is not marked and can still be read through a shorter path. A node
    // that is its own descendant is read once.
    if (depth > maxTreeDepth || number <= 0 || !seen.insert(number).second) return;
    S_objectText object;
    if (!readInputObject(input, number, object)) return;
    size_t b = 0;
    size_t e = 0;
    if (!objectDictionary(object, b, e)) return;
    readNodeBody(input, list, object.bytes.data(), b, e, depth, seen);
}

// Appends copies of the input's entries, their objects carried into the output, under
// the key `keyOf` gives (null: the entry is left out).
template <typename KeyOf>
void carry(C_outputDocument& output, C_inputDocument& input, const std::vector<S_nameEntry>& from,
           std::vector<S_nameEntry>& to, const KeyOf& keyOf) {
    // `keyOf` gets the position in `from`, which is how the destination plan finds an entry's
    // slot; the list must therefore be passed whole and in the order it was read.
    for (size_t i = 0; i < from.size(); ++i) {
        const S_nameEntry& entry = from[i];
        const pdfString* key = keyOf(i, entry);
        if (key == nullptr) continue;
        S_nameEntry copy;
        copy.name.copyFrom(*key);
        copy.generation = entry.generation;
        if (entry.value.empty()) {
            // The number becomes the one the object has in the output; the input's number means
            // nothing there.
            copy.objectNumber = transferObject(output, input, entry.objectNumber);
        } else {
            transferValue(output, input, entry.value.data(), entry.value.size(), copy.value);
        }
        to.push_back(std::move(copy));
    }
}

// For entries that are never renamed. The pointer leads into the input's list, which outlives the
// copy made from it.
const pdfString* ownKey(size_t, const S_nameEntry& entry) { return &entry.name; }

// `copied`, when given, holds the pages the output received: an entry that leads to
// another is left out.
void carryDests(C_outputDocument& output, C_inputDocument& input, const C_destinationEdits& dests,
                bool catalog, const std::unordered_set<int32_t>* copied) {
    // Tree entries and those of the catalog's /Dests are numbered separately, so `catalog` must
    // pick the list and the key lookup together. Both end in the same output list.
    const std::vector<S_nameEntry>& from =
        catalog ? catalogDests(input) : input.names().lists[destsCategory];
    carry(
        output, input, from, output.names().lists[destsCategory],
        [&](size_t i, const S_nameEntry&) -> const pdfString* {
            const pdfString* key = catalog ? dests.keyOfCatalog(i) : dests.keyOfTree(i);
            // The page is asked for last, only for a key that is kept, since finding it may take
            // work. An entry that leads to no page gives 0, which is no page object, and is left
            // out.
            if (key != nullptr && copied != nullptr && copied->count(dests.pageOf(catalog, i)) == 0)
                return nullptr;
            return key;
        });
}

// Stable: equal keys stay in the order the inputs came. Positions are sorted and the
// entries moved once: an entry costs more to move than two keys to compare.
void sortByKey(std::vector<S_nameEntry>& list) {
    try {
        std::vector<size_t> order(list.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The position breaks ties, which makes the unstable std::sort stable: keys b, a, a give
        // the order 1, 2, 0.
        std::sort(order.begin(), order.end(), [&list](size_t a, size_t b) {
            const int c = compareNameKeys(list[a].name, list[b].name);
            return c != 0 ? c < 0 : a < b;
        });
        std::vector<S_nameEntry> sorted;
        // All memory is taken before the first entry is moved, so a failure here leaves `list`
        // whole for the fallback below.
        sorted.reserve(list.size());
        for (size_t i : order) sorted.push_back(std::move(list[i]));
        list.swap(sorted);
    } catch (const std::bad_alloc&) {
        // Sorts in place; std::stable_sort manages without extra memory, only slower.
        std::stable_sort(list.begin(), list.end(), [](const S_nameEntry& a, const S_nameEntry& b) {
            return compareNameKeys(a.name, b.name) < 0;
        });
    }
}

// A written node and the range of keys below it. The pointers lead into the list being written,
// which must not change until the tree is done.
struct S_node {
    int32_t number;
    const pdfString* lowest;
    const pdfString* highest;
};

// Ends what the caller began: closes the open /Names or /Kids array, then the dictionary. A leaf
// passes itself as both first and last.
std::string limits(const S_node& first, const S_node& last) {
    return "]\r\n/Limits [" + nameKeySyntax(*first.lowest) + " " + nameKeySyntax(*last.highest) +
           "]\r\n>>\r\n";
}

// Writes one category's tree; the root's number.
int32_t writeTree(C_outputDocument& output, const std::vector<S_nameEntry>& list) {
    C_outputWriter& writer = output.writer();
    C_outputFile& file = writer.file();
    std::vector<S_node> level;
    // The leaves, left to right: 25 names give leaves of 10, 10 and 5, and then a root with three
    // kids.
    for (size_t at = 0; at < list.size(); at += namesPerLeaf) {
        size_t stop = std::min(list.size(), at + namesPerLeaf);
        int32_t number = writer.beginNewObject();
        std::string text = " \r\n<<\r\n/Names [\r\n";
        for (size_t i = at; i < stop; ++i) {
            const S_nameEntry& entry = list[i];
            text += nameKeySyntax(entry.name) + " ";
            if (!entry.value.empty())
                text += entry.value;
            else if (entry.objectNumber != 0)
                text += std::to_string(entry.objectNumber) + " 0 R";
            else
                text += "null";
            text += "\r\n";
        }
        // The list is sorted already, so the first and last names of the leaf are its limits.
        S_node node{number, &list[at].name, &list[stop - 1].name};
        text += limits(node, node);
        file.writeText(text);
        writer.endObject(number);
        level.push_back(node);
    }
    // Each turn puts one level above the last until a single node, the root, remains: 101 nodes
    // become 11, then 2, then 1. A list that fits one leaf has that leaf as its root.
    while (level.size() > 1) {
        std::vector<S_node> upper;
        for (size_t at = 0; at < level.size(); at += kidsPerNode) {
            size_t stop = std::min(level.size(), at + kidsPerNode);
            int32_t number = writer.beginNewObject();
            std::string text = " \r\n<<\r\n/Kids [\r\n";
            for (size_t i = at; i < stop; ++i) text += std::to_string(level[i].number) + " 0 R\r\n";
            text += limits(level[at], level[stop - 1]);
            file.writeText(text);
            writer.endObject(number);
            upper.push_back({number, level[at].lowest, level[stop - 1].highest});
        }
        level.swap(upper);
    }
    return level.empty() ? 0 : level.front().number;
}

}  // namespace

std::string nameKeySyntax(const pdfString& key) {
    // Trees are written a key at a time: one string, grown once.
    const std::string& bytes = key.bytes();
    std::string out;
    const bool hex = key.kind() == pdfString::hexadecimal;
    // Exact for a hexadecimal string, two digits a byte and the brackets: 3 bytes take 8
    // characters.
    out.reserve(2 * bytes.size() + 2);
    out += hex ? '<' : '(';
    if (hex)
        appendHexDigits(out, bytes);
    else if (key.kind() == pdfString::literal)
        appendEscapedLiteral(out, bytes);
    out += hex ? '>' : ')';
    return out;
}

// The kind of string plays no part, so a literal and a hexadecimal key with the same bytes are
// equal. A key that begins another sorts before it.
int compareNameKeys(const pdfString& a, const pdfString& b) {
    // std::string compares its bytes as unsigned values, as name trees are ordered.
    const int c = a.bytes().compare(b.bytes());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads from the object `root` when it is not 0, otherwise from the dictionary written in place at
// text[begin, end). Entries are appended, so a second call for the same tree would list them
// twice.
void readNameTree(C_inputDocument& input, int32_t category, int32_t root, const char* text,
                  size_t begin, size_t end) {
    if (category < 0 || static_cast<size_t>(category) >= nameCategoryCount) return;
    std::vector<S_nameEntry>& list = input.names().lists[static_cast<size_t>(category)];
    std::unordered_set<int32_t> seen;
    if (root != 0) {
        readNode(input, list, root, 0, seen);
        return;
    }
    if (text == nullptr) return;
    size_t b = 0;
    size_t e = 0;
    if (pdfValue::dictionaryBody(text, begin, end, b, e))
        readNodeBody(input, list, text, b, e, 0, seen);
}

// Takes over all categories of an input. Without `dests` the destinations keep their own keys like
// any other names.
void mergeNames(C_outputDocument& output, C_inputDocument& input, const C_destinationEdits* dests) {
    S_nameState& out = output.names();
    out.hasNames = true;
    S_nameState& in = input.names();
    for (size_t i = 0; i < nameCategoryCount; ++i) {
        if (i == destsCategory && dests != nullptr) {
            carryDests(output, input, *dests, false, nullptr);
        } else if (i == embeddedFilesCategory) {
            // Memory ran out: the input's copy is not whole, as when its objects' did.
            if (!mergeEmbeddedFiles(output, input)) input.noteReadFailure();
        } else {
            carry(output, input, in.lists[i], out.lists[i], ownKey);
        }
    }
    // After the tree's entries, so that on equal keys the tree's come first in the sorted output.
    if (dests != nullptr)
        carryDests(output, input, *dests, true, nullptr);
    else
        carry(output, input, catalogDests(input), out.lists[destsCategory], ownKey);
}

// For an output that receives only some pages: no category but the destinations is carried, and of
// those just the ones leading into `copied`.
void mergeDestinations(C_outputDocument& output, C_inputDocument& input,
                       const C_destinationEdits& dests, const std::unordered_set<int32_t>& copied) {
    output.names().hasNames = true;
    carryDests(output, input, dests, false, &copied);
    carryDests(output, input, dests, true, &copied);
}

bool writeNames(C_outputDocument& output) {
    S_nameState& state = output.names();
    C_outputWriter& writer = output.writer();
    C_outputFile& file = writer.file();
    // Written once; a further call changes nothing.
    if (state.namesObject != 0) return true;
    bool any = false;
    for (size_t i = 0; i < nameCategoryCount; ++i) {
        std::vector<S_nameEntry>& list = state.lists[i];
        if (list.empty()) continue;
        // Must come before writeTree, which takes limits from the ends of each run and does not
        // sort.
        sortByKey(list);
        state.writtenRoots[i] = writeTree(output, list);
        any = true;
    }
    if (!any) return !file.failed();
    // Begun only when the trees are complete, since it needs their root numbers. With no names at
    // all the number stays 0 and no object is written.
    state.namesObject = writer.beginNewObject();
    std::string text = " \r\n<<\r\n";
    for (size_t i = 0; i < nameCategoryCount; ++i)
        if (!state.lists[i].empty())
            text += std::string("/") + documentNameCategoryKeys[i] + " " +
                    std::to_string(state.writtenRoots[i]) + " 0 R\r\n";
    text += ">>\r\n";
    file.writeText(text);
    writer.endObject(state.namesObject);
    return !file.failed();
}

}  // namespace colvane
