/*
 * Carries the logical structure of tagged PDF inputs into one output. readStructure reads an
 * input's tree into flat vectors, C_structureMerge edits that input's objects while they are
 * copied, and writeStructureTree writes the merged root. During page copying the edit calls hand
 * out output parent-tree keys and note the pages copied. complete() then marks the elements to
 * keep, settles clashing names, copies the elements from the top down and fills in the parent-tree
 * values, in that order, because each step reads what the ones before left in the plan. The merges
 * share the output's S_outputStructure, against which keys, roles, classes and IDs are kept
 * distinct.
 */
#include "document/structureTree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "document/pageNode.h"
#include "document/transferMap.h"
#include "syntax/dictionaryScan.h"
#include "syntax/pdfString.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane {

namespace {

// Real number and name trees are a few levels deep; a deeper one is taken for damage.
constexpr int maxTreeDepth = 64;
// The trees written: leaves hold this many entries, other nodes this many kids.
constexpr size_t entriesPerLeaf = 256;
constexpr size_t kidsPerNode = 256;
// Also the beginning of /StructParents, so one search finds both keys; renumberKeys looks at what
// follows to tell them apart.
const char structParentKey[] = "/StructParent";
// Without the terminating zero that sizeof counts.
constexpr size_t structParentKeyLength = sizeof structParentKey - 1;

// Number 0 stands for "no object" throughout, and becomes "null" so that a value or array position
// still holds something where the element itself is gone.
std::string referenceText(int32_t number) {
    if (number == 0) return "null";
    return std::to_string(number) + " 0 R";
}

// A name in the syntax of a name object: delimiters, white space, '#' and bytes outside
// the printable range as #xx.
std::string nameSyntax(const std::string& name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "/";
    for (char c : name) {
        // Unsigned, since a byte from 0x80 up could be negative as a plain char and would index
        // `digits` out of range below.
        const unsigned char b = static_cast<unsigned char>(c);
        // '#' is escaped too, as a reader would take it for the start of an escape. The name "A B"
        // gives "/A#20B", and "A#B" gives "/A#23B".
        if (b <= ' ' || b >= 0x7F || b == '#' || !isRegular(b)) {
            out += '#';
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The hexadecimal form holds arbitrary bytes without the escapes that parentheses and backslashes
// need in a literal string.
std::string hexString(const std::string& bytes) {
    std::string out = "<";
    appendHexDigits(out, bytes);
    out += '>';
    return out;
}

// The object's own dictionary body: [begin, end).
bool readDictionary(C_inputDocument& input, int32_t number, S_objectText& object, size_t& begin,
                    size_t& end) {
    // The offsets returned count into object.bytes, so the caller has to keep `object` alive and
    // unchanged while it uses them.
    if (!input.readListedObject(number, object)) return false;
    size_t v = 0;
    size_t stop = 0;
    objectValue(object, v, stop);
    return pdfValue::dictionaryBody(object.bytes.data(), v, stop, begin, end);
}

// One entry of a dictionary body: the key's first byte and the value's extent.
struct S_entry {
    size_t keyStart;
    size_t valueStart;
    size_t valueEnd;
};

// Calls f(name, entry) for each entry of the dictionary body text[begin, end) in order.
template <typename F>
void forEachEntry(const char* t, size_t begin, size_t end, F&& f) {
    // One string is reused for all entries: f gets the name without its slash and must copy it to
    // keep it.
    std::string name;
    size_t p = begin;
    while (true) {
        p = pdfValue::skipSpace(t, p, end);
        if (p >= end) return;
        size_t stop = 0;
        if (t[p] != '/' || !pdfValue::readName(t, p, end, name, stop) || stop <= p) {
            // Something other than a name where a key should stand is stepped over, so that the
            // entries after it are still read. Progress rests on pastValue returning a position
            // beyond its start.
            p = pdfValue::pastValue(t, p, end);
            continue;
        }
        const size_t v = pdfValue::skipSpace(t, stop, end);
        // A last key without a value is not reported.
        if (v >= end) return;
        const size_t vEnd = pdfValue::pastValue(t, v, end);
        f(name, S_entry{p, v, vEnd});
        p = vEnd;
    }
}

// Calls f(start, end) for each member of the array or single value at text[v, vEnd).
template <typename F>
void forEachItem(const char* t, size_t v, size_t vEnd, F&& f) {
    if (v >= vEnd) return;
    // Entries such as /K and /C may hold one value or an array of them. A lone value is passed on
    // as if it were the single member, so callers need no second path.
    if (t[v] != '[') {
        f(v, vEnd);
        return;
    }
    size_t p = v + 1;
    while (true) {
        p = pdfValue::skipSpace(t, p, vEnd);
        if (p >= vEnd || t[p] == ']') return;
        const size_t stop = pdfValue::pastValue(t, p, vEnd);
        f(p, stop);
        p = stop;
    }
}

// The object number of the reference at p, or 0 when something else stands there. 0 can serve as
// "none" because object 0 heads the free list and is not a usable object. The generation is
// dropped.
int32_t referenceAt(const char* t, size_t p, size_t end) {
    int32_t number = 0;
    int32_t generation = 0;
    return pdfValue::readReference(t, p, end, number, generation) ? number : 0;
}

// Two brackets are needed to tell a dictionary from a hexadecimal string, which starts with one.
bool isDictionaryAt(const char* t, size_t p, size_t end) {
    return p + 1 < end && t[p] == '<' && t[p + 1] == '<';
}

}  // namespace

// One input's structure, with links kept as positions in the vectors rather than as pointers.
// Elements are stored depth first in document order, so a parent has a lower index than its kids;
// buildIndex relies on that order to find the element before an empty one. The input document has
// to outlive this object.
class C_inputStructure {
  public:
    struct S_element {
        int32_t number = 0;
        int32_t parent = -1;   // the index of the element above; -1 under the root
        int32_t page = 0;      // its /Pg
        int32_t object = 0;    // of an object reference: its /Obj
        bool content = false;  // a marked-content or object reference of its own
        bool holder = false;   // the array object an element's /K names: its kids' list
    };
    // A run of `count` numbers in parentReferences, beginning at `first`. `single` records that
    // the input gave one reference rather than an array, so that buildParentTree writes the same
    // shape again.
    struct S_parentValue {
        bool single = false;
        size_t first = 0;
        size_t count = 0;
    };

    explicit C_inputStructure(C_inputDocument& input) : input_(input) {}
    bool read(int32_t root);

    std::vector<S_element> elements;
    // From object number to position in `elements`. It also stops readElements from reading an
    // object twice.
    std::unordered_map<int32_t, size_t> index;
    // Positions of the items directly under the root; complete() starts copying from these.
    std::vector<size_t> top;
    // The pages that the content items written inside an element name.
    std::vector<std::pair<size_t, int32_t>> contentPages;
    // The input's parent tree by key. A key missing here makes renumberKeys remove the entry that
    // uses it.
    std::unordered_map<int64_t, S_parentValue> parents;
    // Element object numbers as the input has them, with 0 for an array member that is no
    // reference. The zeros matter: in a page's array the position is the marked-content ID.
    std::vector<int32_t> parentReferences;
    // ID bytes and the object number of the element, in the order the ID tree lists them.
    std::vector<std::pair<std::string, int32_t>> ids;
    std::vector<std::pair<std::string, std::string>> roles;
    // Each class with its value as written and that value's text in the input.
    struct S_class {
        std::string name;
        std::string value;
        // What mergeClasses compares between inputs. `value` may be a mere reference, whose number
        // means nothing in another input.
        std::string source;
    };
    std::vector<S_class> classes;

    // For outputs of some pages, built once: the element indexes that each page's
    // content names (elements, their content items, object references of their own),
    // the object references of their own that name no page, the elements that go with
    // another (see buildIndex), and each element's entries of `ids`.
    std::unordered_map<int32_t, std::vector<size_t>> byPage;
    std::vector<size_t> unpaged;
    std::unordered_map<size_t, std::vector<size_t>> followers;
    std::unordered_map<size_t, std::vector<size_t>> idsOf;
    bool indexed = false;
    void buildIndex();

  private:
    void readElements(const char* t, size_t v, size_t vEnd);
    void readTree(int32_t number, bool numbers);
    void readLeaf(const char* t, size_t v, size_t vEnd, bool numbers);
    void readParentValue(int64_t key, const char* t, size_t p, size_t end);
    void readRoles(const char* t, size_t v, size_t vEnd);
    void readClasses(const char* t, size_t v, size_t vEnd);
    // The dictionary body at text[v, vEnd) or of the object a reference there names.
    bool dictionaryAt(const char*& t, size_t v, size_t vEnd, S_objectText& held, size_t& b,
                      size_t& e);

    C_inputDocument& input_;
    // Runs already read, by the number of the object the parent tree's value names.
    std::unordered_map<int32_t, S_parentValue> byObject_;
};

// When the value is a reference, `t` is moved to the text in `held`, so the offsets b and e belong
// to the new `t` and `held` must live as long as they are used. For a value written in place `t`
// stays as it was.
bool C_inputStructure::dictionaryAt(const char*& t, size_t v, size_t vEnd, S_objectText& held,
                                    size_t& b, size_t& e) {
    if (const int32_t number = referenceAt(t, v, vEnd)) {
        if (!readDictionary(input_, number, held, b, e)) return false;
        t = held.bytes.data();
        return true;
    }
    return pdfValue::dictionaryBody(t, v, vEnd, b, e);
}

// Entries are taken in the order they are written, as no reader depends on what another has read.
// False means that the root is no readable dictionary; a root without any of these entries still
// succeeds, with an empty tree.
bool C_inputStructure::read(int32_t root) {
    S_objectText object;
    size_t b = 0;
    size_t e = 0;
    if (!readDictionary(input_, root, object, b, e)) return false;
    const char* t = object.bytes.data();
    forEachEntry(t, b, e, [&](const std::string& name, const S_entry& entry) {
        if (name == "K") {
            readElements(t, entry.valueStart, entry.valueEnd);
        } else if (name == "ParentTree") {
            // The two trees are followed only through a reference; one written in place is passed
            // over.
            if (const int32_t tree = referenceAt(t, entry.valueStart, entry.valueEnd))
                readTree(tree, true);
        } else if (name == "IDTree") {
            if (const int32_t tree = referenceAt(t, entry.valueStart, entry.valueEnd))
                readTree(tree, false);
        } else if (name == "RoleMap") {
            readRoles(t, entry.valueStart, entry.valueEnd);
        } else if (name == "ClassMap") {
            readClasses(t, entry.valueStart, entry.valueEnd);
        }
    });
    return true;
}

// The elements below the root, each read once (a tree that loops back reaches an element
// already read), with an explicit stack: real trees can be deep.
void C_inputStructure::readElements(const char* t, size_t v, size_t vEnd) {
    std::vector<std::pair<int32_t, int32_t>> pending;  // number, parent index
    // Queues the kids in a /K value. A reference becomes a pending object, while a dictionary
    // written in place has no number and leaves just the page it names, noted for its element.
    // Integers are passed over here: such marked content lies on the element's own /Pg, which is
    // recorded anyway.
    auto pushKids = [&](const char* text, size_t from, size_t to, int32_t parent) {
        // Only what this call adds is turned round. Kids A B C become C B A above the mark, so A
        // is popped first, and its own kids come before B.
        const size_t mark = pending.size();
        forEachItem(text, from, to, [&](size_t p, size_t stop) {
            if (const int32_t kid = referenceAt(text, p, stop)) {
                pending.emplace_back(kid, parent);
            } else if (parent >= 0 && isDictionaryAt(text, p, stop)) {
                size_t b = 0;
                size_t e = 0;
                if (!pdfValue::dictionaryBody(text, p, stop, b, e)) return;
                size_t pv = 0;
                size_t pvEnd = 0;
                if (pdfValue::findKey(text, b, e, "/Pg", pv, pvEnd))
                    if (const int32_t page = referenceAt(text, pv, pvEnd))
                        contentPages.emplace_back(static_cast<size_t>(parent), page);
            }
        });
        // Taken from the back: the first kid is read first.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    // -1 marks the root as parent, so dictionaries written directly under it are not noted: there
    // is no element to note them for.
    pushKids(t, v, vEnd, -1);
    while (!pending.empty()) {
        const int32_t number = pending.back().first;
        const int32_t parent = pending.back().second;
        pending.pop_back();
        // An object listed under two parents belongs to the one met first; dropItem later takes it
        // out of the other's kids.
        if (index.count(number) != 0) continue;
        S_objectText object;
        if (!input_.readListedObject(number, object)) continue;
        size_t ov = 0;
        size_t ovEnd = 0;
        objectValue(object, ov, ovEnd);
        const char* text = object.bytes.data();
        size_t b = 0;
        size_t e = 0;
        if (!pdfValue::dictionaryBody(text, ov, ovEnd, b, e)) {
            // A /K written as an array object of its own: its items are the parent's kids.
            if (ov < ovEnd && text[ov] == '[' && parent >= 0) {
                // Recorded before its items are queued, so that an array that leads back to itself
                // is not read again.
                index.emplace(number, elements.size());
                S_element holder;
                holder.number = number;
                holder.parent = parent;
                // Counting it as content makes editObject treat the array as an ordinary object
                // instead of looking for element entries in it.
                holder.content = true;
                holder.holder = true;
                elements.push_back(holder);
                // The kids get the element's index as parent, not the array's. Marking ancestors
                // and the parent check in dropItem then work as if the array stood in the element
                // itself.
                pushKids(text, ov, ovEnd, parent);
            }
            continue;
        }
        S_element element;
        element.number = number;
        element.parent = parent;
        // The position the element will have. It holds because nothing is added to `elements`
        // before the push_back below.
        const size_t at = elements.size();
        size_t kv = 0;
        size_t kvEnd = 0;
        bool hasKids = false;
        forEachEntry(text, b, e, [&](const std::string& name, const S_entry& entry) {
            if (name == "Pg") {
                element.page = referenceAt(text, entry.valueStart, entry.valueEnd);
            } else if (name == "Obj") {
                element.object = referenceAt(text, entry.valueStart, entry.valueEnd);
            } else if (name == "Type") {
                if (pdfValue::isName(text, entry.valueStart, entry.valueEnd, "/MCR") ||
                    pdfValue::isName(text, entry.valueStart, entry.valueEnd, "/OBJR"))
                    element.content = true;
            } else if (name == "K") {
                // Remembered rather than followed at once: /Type may come after /K, and it decides
                // whether the kids are read at all.
                kv = entry.valueStart;
                kvEnd = entry.valueEnd;
                hasKids = true;
            }
        });
        index.emplace(number, at);
        elements.push_back(element);
        if (parent < 0) top.push_back(at);
        // Marked-content and object references end the descent. For real elements the index just
        // assigned becomes the parent of what is queued.
        if (hasKids && !element.content) pushKids(text, kv, kvEnd, static_cast<int32_t>(at));
    }
}

// A number tree (the parent tree) or a name tree (the ID tree), each node read once.
void C_inputStructure::readTree(int32_t number, bool numbers) {
    // Holds tree nodes and leaf arrays alike, so a node or an array reached by two ways is read
    // once and a loop ends.
    std::unordered_set<int32_t> seen;
    std::vector<std::pair<int32_t, int>> pending{{number, 0}};
    const char* leafKey = numbers ? "/Nums" : "/Names";
    while (!pending.empty()) {
        const int32_t node = pending.back().first;
        const int depth = pending.back().second;
        pending.pop_back();
        // The root has depth 0, so nodes down to depth 64 are read and those at 65 are left out
        // together with what lies below them.
        if (depth > maxTreeDepth || !seen.insert(node).second) continue;
        S_objectText object;
        size_t b = 0;
        size_t e = 0;
        if (!readDictionary(input_, node, object, b, e)) continue;
        const char* t = object.bytes.data();
        size_t v = 0;
        size_t vEnd = 0;
        if (pdfValue::findKey(t, b, e, "/Kids", v, vEnd)) {
            const size_t mark = pending.size();
            forEachItem(t, v, vEnd, [&](size_t p, size_t stop) {
                if (const int32_t kid = referenceAt(t, p, stop))
                    pending.emplace_back(kid, depth + 1);
            });
            // Nodes are taken from the back, so the new ones are reversed to visit leaves in key
            // order. The order counts where a key is repeated, since the first value wins.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
        }
        // Looked up even if the node has /Kids, so a node that carries both contributes both.
        if (!pdfValue::findKey(t, b, e, leafKey, v, vEnd)) continue;
        S_objectText held;
        if (const int32_t array = referenceAt(t, v, vEnd)) {
            if (!seen.insert(array).second || !input_.readListedObject(array, held)) continue;
            // From here `t`, v and vEnd refer to `held`, which is declared in this loop body so
            // that it outlasts the readLeaf call.
            t = held.bytes.data();
            objectValue(held, v, vEnd);
        }
        if (v < vEnd && t[v] == '[') readLeaf(t, v, vEnd, numbers);
    }
}

void C_inputStructure::readLeaf(const char* t, size_t v, size_t vEnd, bool numbers) {
    // v is at the opening bracket, and keys and values alternate after it: "[0 12 0 R 1 15 0 R]"
    // gives key 0 with object 12 and key 1 with object 15.
    size_t p = v + 1;
    while (true) {
        p = pdfValue::skipSpace(t, p, vEnd);
        if (p >= vEnd || t[p] == ']') return;
        const size_t keyEnd = pdfValue::pastValue(t, p, vEnd);
        const size_t value = pdfValue::skipSpace(t, keyEnd, vEnd);
        // A key at the end without a value is dropped.
        if (value >= vEnd || t[value] == ']') return;
        const size_t valueEnd = pdfValue::pastValue(t, value, vEnd);
        if (numbers) {
            int64_t key = 0;
            if (pdfValue::readInteger(t, p, keyEnd, key) && key >= 0 && parents.count(key) == 0)
                readParentValue(key, t, value, valueEnd);
        } else if (t[p] == '(' || (t[p] == '<' && !isDictionaryAt(t, p, keyEnd))) {
            // The ID is kept as bytes, not as written, so that literal and hexadecimal spellings
            // can be compared with those of other inputs.
            pdfString key;
            key.parse(t + p, t + keyEnd);
            if (const int32_t element = referenceAt(t, value, valueEnd))
                ids.emplace_back(key.bytes(), element);
        }
        p = valueEnd;
    }
}

// A value of the parent tree: one element (an annotation's or an object's), or an array
// of them, written in place or as an object, for a page's or a form's marked content.
void C_inputStructure::readParentValue(int64_t key, const char* t, size_t p, size_t end) {
    S_parentValue value;
    // The run starts at the present end of the shared vector; its length is taken from the
    // vector's growth at the end.
    value.first = parentReferences.size();
    S_objectText held;
    const int32_t number = referenceAt(t, p, end);
    if (number != 0) {
        // Values that name one object share its reading.
        auto known = byObject_.find(number);
        if (known != byObject_.end()) {
            parents.emplace(key, known->second);
            return;
        }
        // Taken for a lone element first, and put right below if the object turns out to be an
        // array. Value "12 0 R" gives the run {12} with single set when object 12 is a dictionary,
        // but {20, 0, 21} without it when object 12 is "[20 0 R null 21 0 R]". An object that
        // cannot be read stays a lone reference.
        value.single = true;
        parentReferences.push_back(number);
        if (input_.readListedObject(number, held)) {
            size_t v = 0;
            size_t vEnd = 0;
            objectValue(held, v, vEnd);
            if (v < vEnd && held.bytes[v] == '[') {
                parentReferences.pop_back();
                value.single = false;
                // The array lies in another object, so the text and both bounds have to change
                // together.
                t = held.bytes.data();
                p = v;
                end = vEnd;
            }
        }
    }
    if (!value.single) {
        // A value that is neither a reference nor an array leaves no entry, and the key then
        // counts as missing.
        if (p >= end || t[p] != '[') return;
        forEachItem(t, p, end, [&](size_t s, size_t stop) {
            // Pushed even when it is 0, or the members after it would move to other marked-content
            // IDs.
            parentReferences.push_back(referenceAt(t, s, stop));
        });
    }
    value.count = parentReferences.size() - value.first;
    parents.emplace(key, value);
    if (number != 0) byObject_.emplace(number, value);
}

void C_inputStructure::readRoles(const char* t, size_t v, size_t vEnd) {
    S_objectText held;
    size_t b = 0;
    size_t e = 0;
    if (!dictionaryAt(t, v, vEnd, held, b, e)) return;
    forEachEntry(t, b, e, [&](const std::string& name, const S_entry& entry) {
        std::string value;
        size_t stop = 0;
        // Both names are held without slash and with escapes resolved; nameSyntax restores them
        // when written. An entry whose value is no name is skipped.
        if (pdfValue::readName(t, entry.valueStart, entry.valueEnd, value, stop))
            roles.emplace_back(name, value);
    });
}

void C_inputStructure::readClasses(const char* t, size_t v, size_t vEnd) {
    S_objectText held;
    size_t b = 0;
    size_t e = 0;
    if (!dictionaryAt(t, v, vEnd, held, b, e)) return;
    forEachEntry(t, b, e, [&](const std::string& name, const S_entry& entry) {
        S_class one{name, std::string(t + entry.valueStart, entry.valueEnd - entry.valueStart),
                    std::string()};
        // Two inputs' classes are the same when their attributes are written alike.
        S_objectText attributes;
        // For a reference the text of the object named is what gets compared; for attributes
        // written in place it is the value itself.
        if (const int32_t number = referenceAt(t, entry.valueStart, entry.valueEnd)) {
            if (input_.readListedObject(number, attributes)) {
                size_t av = 0;
                size_t avEnd = 0;
                objectValue(attributes, av, avEnd);
                one.source.assign(attributes.bytes, av, avEnd - av);
            }
        } else {
            one.source = one.value;
        }
        classes.push_back(std::move(one));
    });
}

// An element that names no page and has none below (an empty paragraph, a figure
// without content) goes with the element before it that names one.
void C_inputStructure::buildIndex() {
    // Both markKept and planIds call this, in one order or another, and the vectors may be filled
    // once only.
    if (indexed) return;
    // Elements that something ties to a page, an object or the parent tree. The others can only be
    // kept through a neighbour or a descendant.
    std::vector<bool> named(elements.size(), false);
    // Elements with something below them. These are kept as ancestors when needed, so they do not
    // become followers.
    std::vector<bool> parentsOf(elements.size(), false);
    for (size_t i = 0; i < elements.size(); ++i) {
        const S_element& element = elements[i];
        if (element.page != 0) {
            byPage[element.page].push_back(i);
            named[i] = true;
        } else if (element.content && !element.holder) {
            // An item of its own without a page may still name an object; markKept decides by that
            // object.
            unpaged.push_back(i);
            named[i] = true;
        }
        if (element.parent >= 0) parentsOf[static_cast<size_t>(element.parent)] = true;
    }
    for (const auto& [element, page] : contentPages) {
        // The same element can get onto a page's list several times, once for its /Pg and again
        // for its content items; markKept filters repeats.
        byPage[page].push_back(element);
        named[element] = true;
    }
    for (int32_t number : parentReferences) {
        // The zeros in parentReferences find nothing, as no element is recorded under number 0.
        auto found = index.find(number);
        if (found != index.end()) named[found->second] = true;
    }
    // The nearest earlier named element in document order. With a section (0), a paragraph on a
    // page (1) and an empty paragraph (2), element 2 follows 1, while 0 has kids and is left to
    // the ancestor rule. Empty elements before the first named one follow nothing.
    int64_t previous = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (named[i])
            previous = static_cast<int64_t>(i);
        else if (!parentsOf[i] && previous >= 0)
            followers[static_cast<size_t>(previous)].push_back(i);
    }
    // Stores positions in `ids`, as the ID tree may list one element more than once.
    for (size_t k = 0; k < ids.size(); ++k) {
        auto found = index.find(ids[k].second);
        if (found != index.end()) idsOf[found->second].push_back(k);
    }
    indexed = true;
}

// Deleting needs the complete class, so the deleter's body stands after its definition, and owners
// elsewhere need just the declaration.
void S_inputStructureRelease::operator()(C_inputStructure* tree) const { delete tree; }

// Null stands for an input without usable structure: no cross-reference table, no readable catalog
// or root, or no memory to read them. The input can still be copied, since a merge given null
// leaves its objects alone.
inputStructurePtr readStructure(C_inputDocument& input) {
    try {
        if (input.xref() == nullptr) return nullptr;
        S_objectText catalog;
        size_t b = 0;
        size_t e = 0;
        if (!readDictionary(input, input.xref()->rootObject(), catalog, b, e)) return nullptr;
        size_t v = 0;
        size_t vEnd = 0;
        const char* t = catalog.bytes.data();
        if (!pdfValue::findKey(t, b, e, "/StructTreeRoot", v, vEnd)) return nullptr;
        // A root written in place in the catalog gives 0 here and counts as no structure.
        const int32_t root = referenceAt(t, v, vEnd);
        if (root == 0) return nullptr;
        inputStructurePtr tree(new C_inputStructure(input));
        if (!tree->read(root)) return nullptr;
        return tree;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// What one input's merge decided.
struct C_structureMerge::S_plan {
    // Input parent-tree keys and the output keys they received.
    std::unordered_map<int64_t, int32_t> keys;
    // Input keys in the order they were handed out. Later steps go through this rather than the
    // hash map, whose order is unspecified.
    std::vector<int64_t> keyOrder;
    std::vector<bool> kept;  // by element index
    // The positions set in `kept`, so that planIds need not go through the whole tree.
    std::vector<size_t> keptList;
    // The input's page objects copied, and the entries of the input's ID tree planned.
    std::vector<int32_t> pagesCopied;
    // Positions in the input's `ids`, whose entries complete() adds to the output once the
    // elements have their numbers.
    std::vector<size_t> ids;
    std::unordered_map<std::string, std::string> roleRenames;
    std::unordered_map<std::string, std::string> classRenames;
    std::unordered_map<size_t, std::string> idRenames;  // element index → new ID
    // Set when names and kept elements are settled. It changes how editObject treats elements and
    // makes renumberKeys give out no more keys.
    bool completed = false;
};

// With a null tree the merge does nothing. Running out of memory for the plan leads to the same
// state, so wherever tree_ is set, plan_ is set as well.
C_structureMerge::C_structureMerge(C_outputDocument& output, C_inputDocument& input,
                                   C_inputStructure* tree, bool whole)
    : output_(output), input_(input), tree_(tree), whole_(whole) {
    if (tree_ == nullptr) return;
    try {
        plan_ = std::make_unique<S_plan>();
    } catch (const std::bad_alloc&) {
        tree_ = nullptr;
    }
}

C_structureMerge::~C_structureMerge() = default;

// Puts this merge in front of another editor, which the edit methods call after their own work.
// Without a tree the other editor is returned alone, which is why those methods use tree_ and
// plan_ unchecked.
C_objectEdits* C_structureMerge::edits(C_objectEdits* next) {
    if (tree_ == nullptr) return next;
    next_ = next;
    return this;
}

// Whether the input's object has a number in the output. Zero and negative numbers do not, so a
// failed referenceAt can be passed straight in.
bool C_structureMerge::mapped(int32_t number) const {
    C_transferMap* map = input_.transferMap(output_.writer());
    return number > 0 && map != nullptr && map->find(number) != 0;
}

bool C_structureMerge::pageWritten(int32_t page) const {
    C_transferMap* map = input_.transferMap(output_.writer());
    const int32_t number = page > 0 && map != nullptr ? map->find(page) : 0;
    // Having an output number is not enough for a page, as a number can exist before its object is
    // written: the entry must be of type 'n', in use.
    return number != 0 && output_.writer().table().getType(number) == 'n';
}

// The output key for an input key, the same on each call. A new key is the index of a fresh slot
// in parentValues, which the inputs share: if earlier inputs took 5 slots, this input's first key,
// say 0, becomes 5. The slot stays empty until buildParentTree fills it.
int32_t C_structureMerge::keyFor(int64_t inputKey) {
    auto found = plan_->keys.find(inputKey);
    if (found != plan_->keys.end()) return found->second;
    S_outputStructure& tree = output_.ensureStructure();
    const int32_t key = static_cast<int32_t>(tree.parentValues.size());
    tree.parentValues.emplace_back();
    plan_->keys.emplace(inputKey, key);
    plan_->keyOrder.push_back(inputKey);
    return key;
}

// The keys of annotations and forms (/StructParent, /StructParents) become the output's.
void C_structureMerge::renumberKeys(const char* text, size_t begin, size_t end,
                                    std::vector<S_textEdit>& edits) {
    size_t from = begin;
    while (from < end) {
        const int64_t at = findKeyOutsideStrings(text, from, end, structParentKey);
        if (at < 0) return;
        size_t p = static_cast<size_t>(at) + structParentKeyLength;
        // Steps over the final letter of /StructParents, so that both spellings go on from the
        // same place.
        if (p < end && text[p] == 's') ++p;
        from = p;
        // A further regular character means a longer name that merely begins alike, so it is left
        // as it is.
        if (p < end && isRegular(static_cast<unsigned char>(text[p]))) continue;
        const size_t v = pdfValue::skipSpace(text, p, end);
        int64_t key = 0;
        // A value that is no integer, or a negative one, is not touched; the search goes on after
        // the key's name.
        if (v >= end || !pdfValue::readInteger(text, v, end, key) || key < 0) continue;
        const size_t vEnd = pdfValue::pastValue(text, v, end);
        // Once the parent tree is built, what comes later (an annotation a form brings
        // along) has no place in it: its key goes rather than name another's entry.
        // A key the input's parent tree lacks goes too.
        if (plan_->completed || tree_->parents.count(key) == 0)
            edits.push_back({static_cast<size_t>(at), vEnd, std::string()});
        else
            edits.push_back({v, vEnd, std::to_string(keyFor(key))});
        // Continuing after the value keeps the edits in text order and apart from each other.
        from = vEnd;
    }
}

void C_structureMerge::edit(const char* text, size_t begin, size_t end,
                            std::vector<S_textEdit>& edits) {
    try {
        renumberKeys(text, begin, end, edits);
    } catch (const std::bad_alloc&) {
        // Memory failure is noted on the input instead of leaving as an exception, so the next
        // editor still gets its turn.
        input_.noteReadFailure();
    }
    if (next_ != nullptr) next_->edit(text, begin, end, edits);
}

void C_structureMerge::editObject(int32_t number, const char* text, size_t begin, size_t end,
                                  std::vector<S_textEdit>& edits) {
    try {
        // Three cases: an object that is no element, or a content item, has its parent-tree keys
        // renumbered; an element is rewritten once the plan is complete; an element met before
        // that loses its parent.
        auto found = tree_->index.find(number);
        if (found == tree_->index.end() || tree_->elements[found->second].content)
            renumberKeys(text, begin, end, edits);
        else if (plan_->completed)
            editElement(found->second, text, begin, end, edits);
        else
            detachElement(text, begin, end, edits);
    } catch (const std::bad_alloc&) {
        input_.noteReadFailure();
    }
    if (next_ != nullptr) next_->editObject(number, text, begin, end, edits);
}

void C_structureMerge::editPage(int32_t number, const char* text, size_t begin, size_t end,
                                std::vector<pageEntry>& entries) {
    try {
        // For a partial output these pages are where markKept starts. A whole input keeps its
        // elements without them.
        if (number != 0 && !whole_) plan_->pagesCopied.push_back(number);
    } catch (const std::bad_alloc&) {
        input_.noteReadFailure();
    }
    size_t v = 0;
    size_t vEnd = 0;
    int64_t key = 0;
    // A page whose key is missing from the input's parent tree gets no /StructParents, as there
    // would be nothing for it to name.
    if (!pdfValue::findKey(text, begin, end, "/StructParents", v, vEnd) ||
        !pdfValue::readInteger(text, v, vEnd, key) || key < 0 || tree_->parents.count(key) == 0)
        return;
    try {
        // Handed over as a page entry rather than as a text edit; keyFor reserves the slot that
        // buildParentTree fills later.
        entries.push_back({keyNameById(keyStructParents, pageKeys), keyStructParents,
                           std::to_string(keyFor(key))});
    } catch (const std::bad_alloc&) {
        input_.noteReadFailure();
    }
}

// An element joins the output under its parent there, without what lies on pages not
// written, and with the names the merge gave its role, classes and ID.
void C_structureMerge::editElement(size_t index, const char* text, size_t begin, size_t end,
                                   std::vector<S_textEdit>& edits) {
    const C_inputStructure::S_element& element = tree_->elements[index];
    size_t b = 0;
    size_t e = 0;
    if (!pdfValue::dictionaryBody(text, pdfValue::skipSpace(text, begin, end), end, b, e)) return;
    C_transferMap* map = input_.transferMap(output_.writer());
    // An element that names no page counts as kept here, since nothing ties its items to a page
    // left out.
    const bool pageKept = element.page == 0 || pageWritten(element.page);
    // Kids this element has listed so far, for spotting repeats.
    std::unordered_set<int32_t> listed;
    // True when an item of /K must go. References are judged by the plan, dictionaries by the
    // object and page they name, and integers by the element's own page.
    auto dropItem = [&](size_t p, size_t stop) {
        if (const int32_t kid = referenceAt(text, p, stop)) {
            // An element stays under the parent the walk found it under, once: a kid met
            // again (a loop back up the tree, an element shared or listed twice) goes.
            auto found = tree_->index.find(kid);
            // A reference to something the walk did not record stays.
            if (found == tree_->index.end()) return false;
            const C_inputStructure::S_element& below = tree_->elements[found->second];
            // The array object itself stays the first time it is named; the index comparison below
            // is meant for elements.
            if (below.holder) return !listed.insert(kid).second;
            return !plan_->kept[found->second] || !listed.insert(kid).second ||
                   (!below.content && below.parent != static_cast<int32_t>(index));
        }
        if (isDictionaryAt(text, p, stop)) {
            size_t db = 0;
            size_t de = 0;
            if (!pdfValue::dictionaryBody(text, p, stop, db, de)) return false;
            size_t v = 0;
            size_t vEnd = 0;
            // An object reference is of no use without its object, so it goes whatever its page.
            if (pdfValue::findKey(text, db, de, "/Obj", v, vEnd) &&
                !mapped(referenceAt(text, v, vEnd)))
                return true;
            // A page named by the item takes precedence over the element's; without one the item
            // shares the fate of the element's page.
            if (pdfValue::findKey(text, db, de, "/Pg", v, vEnd))
                return !pageWritten(referenceAt(text, v, vEnd));
            return !pageKept;
        }
        // A marked-content ID lies on the element's page.
        return !pageKept && isDigit(static_cast<unsigned char>(text[p]));
    };
    forEachEntry(text, b, e, [&](const std::string& name, const S_entry& entry) {
        if (name == "P") {
            // Elements directly under the root point to the output's root, whose number complete()
            // reserved beforehand.
            int32_t parent = output_.structure() != nullptr ? output_.structure()->root : 0;
            // The parent's output number has to be in the map by now, which copying from the top
            // down provides; a number not found is written as null.
            if (element.parent >= 0 && map != nullptr)
                parent = map->find(tree_->elements[static_cast<size_t>(element.parent)].number);
            edits.push_back({entry.valueStart, entry.valueEnd, referenceText(parent)});
        } else if (name == "Pg") {
            // Here the key goes with its value, unlike the edits that replace the value alone.
            if (!pageKept) edits.push_back({entry.keyStart, entry.valueEnd, std::string()});
        } else if (name == "K") {
            if (text[entry.valueStart] != '[') {
                // A single value cannot just be cut out, as the key would be left without one, so
                // an empty array takes its place.
                if (dropItem(entry.valueStart, entry.valueEnd))
                    edits.push_back({entry.valueStart, entry.valueEnd, "[]"});
                return;
            }
            forEachItem(text, entry.valueStart, entry.valueEnd, [&](size_t p, size_t stop) {
                if (dropItem(p, stop)) edits.push_back({p, stop, std::string()});
            });
        } else if (name == "S") {
            std::string role;
            size_t stop = 0;
            if (plan_->roleRenames.empty() ||
                !pdfValue::readName(text, entry.valueStart, entry.valueEnd, role, stop))
                return;
            auto renamed = plan_->roleRenames.find(role);
            if (renamed != plan_->roleRenames.end())
                edits.push_back({entry.valueStart, entry.valueEnd, nameSyntax(renamed->second)});
        } else if (name == "C") {
            if (plan_->classRenames.empty()) return;
            // /C may be one name or an array. Members that are no names, such as revision numbers,
            // are left alone.
            forEachItem(text, entry.valueStart, entry.valueEnd, [&](size_t p, size_t stop) {
                std::string cls;
                size_t nameStop = 0;
                if (!pdfValue::readName(text, p, stop, cls, nameStop)) return;
                auto renamed = plan_->classRenames.find(cls);
                if (renamed != plan_->classRenames.end())
                    edits.push_back({p, stop, nameSyntax(renamed->second)});
            });
        } else if (name == "ID") {
            // Looked up by element, not by the old ID, because the clash is settled per element.
            auto renamed = plan_->idRenames.find(index);
            if (renamed != plan_->idRenames.end())
                edits.push_back({entry.valueStart, entry.valueEnd, hexString(renamed->second)});
        }
    });
}

// An element reached before the tree is copied (from a link to it, say) is written
// without its parent: that would bring along the input's whole tree.
void C_structureMerge::detachElement(const char* text, size_t begin, size_t end,
                                     std::vector<S_textEdit>& edits) {
    size_t b = 0;
    size_t e = 0;
    size_t v = 0;
    size_t vEnd = 0;
    if (pdfValue::dictionaryBody(text, pdfValue::skipSpace(text, begin, end), end, b, e) &&
        pdfValue::findKey(text, b, e, "/P", v, vEnd))
        edits.push_back({v, vEnd, "null"});
}

// Which elements the output keeps: every one of a whole input; otherwise those with
// content on the pages written, or named by the parent-tree values of what was written,
// and their ancestors. The work is that of the pages written, not of the whole tree.
void C_structureMerge::markKept() {
    std::vector<C_inputStructure::S_element>& elements = tree_->elements;
    std::vector<bool>& kept = plan_->kept;
    std::vector<size_t>& keptList = plan_->keptList;
    // For a whole input everything starts out kept and only content items are checked; otherwise
    // nothing is kept until something names it.
    kept.assign(elements.size(), whole_);
    keptList.clear();
    // An object reference of its own goes with the page and the object it names.
    auto referenceKept = [&](const C_inputStructure::S_element& element) {
        return (element.object == 0 || mapped(element.object)) &&
               (element.page == 0 || pageWritten(element.page));
    };
    if (whole_) {
        for (size_t i = 0; i < elements.size(); ++i) {
            // Even a whole input can have references to annotations or other objects that did not
            // reach the output.
            if (elements[i].content) kept[i] = referenceKept(elements[i]);
            if (kept[i]) keptList.push_back(i);
        }
        return;
    }
    tree_->buildIndex();
    // Each element once, however many pages, keys and marked contents name it: its
    // followers are added once too.
    std::vector<size_t> own;
    std::vector<bool> listed(elements.size(), false);
    auto add = [&own, &listed](size_t i) {
        if (listed[i]) return;
        listed[i] = true;
        own.push_back(i);
    };
    // A page may have been copied without ending up in use in the output, so each is checked
    // again.
    for (int32_t page : plan_->pagesCopied) {
        if (!pageWritten(page)) continue;
        auto found = tree_->byPage.find(page);
        if (found == tree_->byPage.end()) continue;
        for (size_t i : found->second)
            if (!elements[i].content || referenceKept(elements[i])) add(i);
    }
    for (size_t i : tree_->unpaged)
        if (referenceKept(elements[i])) add(i);
    // Brings in the elements named for written annotations and forms as well, whose keys
    // renumberKeys handed out during the copying.
    for (int64_t key : plan_->keyOrder) {
        auto found = tree_->parents.find(key);
        if (found == tree_->parents.end()) continue;
        for (size_t k = 0; k < found->second.count; ++k) {
            auto element = tree_->index.find(tree_->parentReferences[found->second.first + k]);
            if (element != tree_->index.end()) add(element->second);
        }
    }
    // Fixed before the loop, because add() lengthens `own` while followers are being added.
    const size_t named = own.size();
    for (size_t k = 0; k < named; ++k) {
        auto found = tree_->followers.find(own[k]);
        if (found != tree_->followers.end())
            for (size_t follower : found->second) add(follower);
    }
    for (size_t i : own) {
        // Up to the first ancestor already kept: each element is marked once.
        int64_t at = static_cast<int64_t>(i);
        size_t steps = 0;
        while (at >= 0 && !kept[static_cast<size_t>(at)] && steps++ <= elements.size()) {
            kept[static_cast<size_t>(at)] = true;
            keptList.push_back(static_cast<size_t>(at));
            at = elements[static_cast<size_t>(at)].parent;
        }
    }
}

// A role another input maps elsewhere is renamed in this input's elements.
void C_structureMerge::mergeRoles() {
    S_outputStructure& tree = output_.ensureStructure();
    // This input's own role names, so that a new name does not fall on another role it defines.
    std::unordered_set<std::string> own;
    for (const auto& [name, value] : tree_->roles) own.insert(name);
    for (const auto& [name, value] : tree_->roles) {
        auto found = tree.roleIndex.find(name);
        // A role that is new to the output, or mapped to the same target there, keeps its name.
        if (found == tree.roleIndex.end() || tree.roles[found->second].second == value) continue;
        for (int k = 2;; ++k) {
            // If the output maps "Note" to "P" and this input maps it to "Span", the input's role
            // becomes "Note_2", or "Note_3" when either side already has "Note_2".
            std::string renamed = name + "_" + std::to_string(k);
            if (tree.roleIndex.count(renamed) == 0 && own.count(renamed) == 0) {
                plan_->roleRenames.emplace(name, renamed);
                break;
            }
        }
    }
    // A second pass, because a role may map to another role that the first pass renamed: its
    // target has to follow the new name, which is known for certain only after all have been
    // looked at.
    for (const auto& [name, value] : tree_->roles) {
        auto renamed = plan_->roleRenames.find(name);
        const std::string& key = renamed != plan_->roleRenames.end() ? renamed->second : name;
        if (tree.roleIndex.count(key) != 0) continue;
        auto target = plan_->roleRenames.find(value);
        tree.roleIndex.emplace(key, tree.roles.size());
        tree.roles.emplace_back(key, target != plan_->roleRenames.end() ? target->second : value);
    }
}

// A class another input defines otherwise is renamed in this input's elements.
void C_structureMerge::mergeClasses() {
    S_outputStructure& tree = output_.ensureStructure();
    std::unordered_set<std::string> own;
    for (const C_inputStructure::S_class& one : tree_->classes) own.insert(one.name);
    for (const C_inputStructure::S_class& one : tree_->classes) {
        std::string key = one.name;
        auto found = tree.classIndex.find(key);
        if (found != tree.classIndex.end()) {
            // Classes written alike share the entry the output already has, and the elements keep
            // the name.
            if (tree.classSources[found->second] == one.source) continue;
            for (int k = 2;; ++k) {
                key = one.name + "_" + std::to_string(k);
                if (tree.classIndex.count(key) == 0 && own.count(key) == 0) break;
            }
            plan_->classRenames.emplace(one.name, key);
        }
        std::string value;
        // The value is in the input's terms; what is stored must be in the output's, as
        // writeStructureTree writes it out unchanged.
        transferValue(output_, input_, one.value.data(), one.value.size(), value);
        tree.classIndex.emplace(key, tree.classes.size());
        tree.classes.emplace_back(key, std::move(value));
        // Kept in step with `classes`: classIndex gives one position for both vectors.
        tree.classSources.push_back(one.source);
    }
}

// An ID that an element of another input has already is renamed.
void C_structureMerge::planIds() {
    S_outputStructure& tree = output_.ensureStructure();
    // A whole input has not built the index yet, because markKept returns before that point.
    tree_->buildIndex();
    // IDs given to this input's elements so far. They enter tree.idSet only after copying, so both
    // sets have to be asked.
    std::unordered_set<std::string> taken;
    for (size_t element : plan_->keptList) {
        auto found = tree_->idsOf.find(element);
        if (found == tree_->idsOf.end()) continue;
        for (size_t k : found->second) {
            const std::string& id = tree_->ids[k].first;
            plan_->ids.push_back(k);
            // The first use of a free ID keeps it. If "h1" is taken, "h1_2" is tried, then "h1_3",
            // until one is found in neither set.
            if (tree.idSet.count(id) == 0 && taken.insert(id).second) continue;
            for (int n = 2;; ++n) {
                std::string renamed = id + "_" + std::to_string(n);
                if (tree.idSet.count(renamed) == 0 && taken.insert(renamed).second) {
                    plan_->idRenames.emplace(element, renamed);
                    break;
                }
            }
        }
    }
}

// Fills the slots that keyFor reserved. It has to run after the elements are copied, since their
// output numbers come from the transfer map.
void C_structureMerge::buildParentTree() {
    S_outputStructure& tree = output_.ensureStructure();
    C_transferMap* map = input_.transferMap(output_.writer());
    if (map == nullptr) return;
    for (int64_t key : plan_->keyOrder) {
        auto found = tree_->parents.find(key);
        if (found == tree_->parents.end()) continue;
        const C_inputStructure::S_parentValue& value = found->second;
        auto outputOf = [&](int32_t number) {
            auto element = tree_->index.find(number);
            // An element left out gives 0 and so "null", which keeps the members after it at their
            // marked-content IDs.
            if (element == tree_->index.end() || !plan_->kept[element->second]) return 0;
            return map->find(number);
        };
        std::string text;
        if (value.single) {
            text = referenceText(value.count != 0 ? outputOf(tree_->parentReferences[value.first])
                                                  : 0);
        } else {
            // With elements 20 and 21 and a 0 between them, where 20 became 8 and 21 was not kept,
            // the text is "[8 0 R null null]".
            text = "[";
            for (size_t k = 0; k < value.count; ++k) {
                if (k != 0) text += ' ';
                text += referenceText(outputOf(tree_->parentReferences[value.first + k]));
            }
            text += "]";
        }
        tree.parentValues[static_cast<size_t>(plan_->keys[key])] = std::move(text);
    }
}

void C_structureMerge::complete() {
    // Runs once for a merge, and only while the output is unfinished, because it reserves and
    // writes objects.
    if (tree_ == nullptr || plan_->completed || output_.finished()) return;
    try {
        S_outputStructure& tree = output_.ensureStructure();
        // Reserved before any element is copied, since the top elements name it as their parent.
        // Later inputs find it set and share it.
        if (tree.root == 0) tree.root = output_.writer().reserve();
        markKept();
        mergeRoles();
        mergeClasses();
        planIds();
        // From here on the element objects are edited as elements.
        plan_->completed = true;
        for (size_t at : tree_->top) {
            if (!plan_->kept[at]) continue;
            // Copying a top element brings what lies below it along through /K, with editElement
            // cutting out what is not kept.
            const int32_t number = transferObject(output_, input_, tree_->elements[at].number);
            if (number != 0) tree.kids.push_back(number);
        }
        buildParentTree();
        C_transferMap* map = input_.transferMap(output_.writer());
        for (size_t k : plan_->ids) {
            const auto& [id, number] = tree_->ids[k];
            auto found = tree_->index.find(number);
            const int32_t written = map != nullptr ? map->find(number) : 0;
            // An ID is recorded only for an element that received an output number.
            if (found == tree_->index.end() || written == 0) continue;
            auto renamed = plan_->idRenames.find(found->second);
            const std::string& key = renamed != plan_->idRenames.end() ? renamed->second : id;
            // A key already in the set is not listed twice; inserting it also reserves it against
            // later inputs.
            if (!tree.idSet.insert(key).second) continue;
            tree.ids.emplace_back(key, written);
        }
    } catch (const std::bad_alloc&) {
        input_.noteReadFailure();
    }
}

namespace {

// Both parts are finished PDF text, so writeTree serves number and name trees alike.
struct S_treeEntry {
    std::string key;  // as written
    std::string value;
};

// A balanced number or name tree of entries in key order; its root's number, 0 when
// there are none.
int32_t writeTree(C_outputDocument& output, const std::vector<S_treeEntry>& entries,
                  const char* leafKey) {
    // No empty tree is written; the caller leaves the root's entry out on 0.
    if (entries.empty()) return 0;
    C_outputWriter& writer = output.writer();
    C_outputFile& file = writer.file();
    // The bounds point into the keys of `entries`, which must therefore stay unchanged until the
    // tree is written.
    struct S_node {
        int32_t number;
        const std::string* lowest;
        const std::string* highest;
    };
    std::vector<S_node> level;
    // A single leaf is the root itself, and a root carries no /Limits.
    const bool oneLeaf = entries.size() <= entriesPerLeaf;
    // Leaves are filled in order: 600 entries give leaves for 0 to 255, 256 to 511 and 512 to 599,
    // and one root above the three.
    for (size_t first = 0; first < entries.size(); first += entriesPerLeaf) {
        const size_t last = std::min(entries.size(), first + entriesPerLeaf) - 1;
        const int32_t number = writer.beginNewObject();
        file.writeLiteral("\r\n<<\r\n");
        if (!oneLeaf)
            file.writeText("/Limits [" + entries[first].key + " " + entries[last].key + "]\r\n");
        file.writeFormat("%s [\r\n", leafKey);
        for (size_t k = first; k <= last; ++k)
            file.writeText(entries[k].key + " " + entries[k].value + "\r\n");
        file.writeLiteral("]\r\n>>\r\n");
        writer.endObject(number);
        level.push_back({number, &entries[first].key, &entries[last].key});
    }
    // Levels are added until one node is left. 100000 entries make 391 leaves, then 2 nodes, then
    // the root; with a single leaf the loop does not run.
    while (level.size() > 1) {
        std::vector<S_node> above;
        // When the whole level fits into one node, that node is the root and goes without /Limits.
        const bool top = level.size() <= kidsPerNode;
        for (size_t first = 0; first < level.size(); first += kidsPerNode) {
            const size_t last = std::min(level.size(), first + kidsPerNode) - 1;
            const int32_t number = writer.beginNewObject();
            file.writeLiteral("\r\n<<\r\n");
            if (!top)
                file.writeText("/Limits [" + *level[first].lowest + " " + *level[last].highest +
                               "]\r\n");
            file.writeLiteral("/Kids [");
            for (size_t k = first; k <= last; ++k)
                file.writeText(" " + referenceText(level[k].number));
            file.writeLiteral(" ]\r\n>>\r\n");
            writer.endObject(number);
            above.push_back({number, level[first].lowest, level[last].highest});
        }
        level.swap(above);
    }
    return level.front().number;
}

}  // namespace

// Meant to run after the merges are complete, as it writes what they collected. Returns the root's
// number for the catalog, or 0 when no merge reserved one or memory ran out.
int32_t writeStructureTree(C_outputDocument& output) {
    S_outputStructure* tree = output.structure();
    if (tree == nullptr || tree->root == 0) return 0;
    try {
        std::vector<S_treeEntry> entries;
        // The index is the key, so the entries come out in ascending order as the number tree
        // needs. Slots handed out but not filled are skipped, which leaves harmless gaps in the
        // keys.
        for (size_t key = 0; key < tree->parentValues.size(); ++key)
            if (!tree->parentValues[key].empty())
                entries.push_back({std::to_string(key), tree->parentValues[key]});
        const int32_t parentTree = writeTree(output, entries, "/Nums");
        entries.clear();
        // A name tree must be in order of its keys, and the merges added IDs in element order.
        // Sorting the bytes gives the order of the strings that the hexadecimal forms stand for.
        std::sort(tree->ids.begin(), tree->ids.end());
        for (const auto& [id, number] : tree->ids)
            entries.push_back({hexString(id), referenceText(number)});
        const int32_t idTree = writeTree(output, entries, "/Names");

        C_outputWriter& writer = output.writer();
        C_outputFile& file = writer.file();
        // Uses the number reserved in complete(), which the top elements already name in /P.
        writer.beginObject(tree->root);
        file.writeLiteral("\r\n<<\r\n/Type /StructTreeRoot\r\n/K [");
        for (int32_t kid : tree->kids) file.writeText(" " + referenceText(kid));
        file.writeLiteral(" ]\r\n");
        if (parentTree != 0) file.writeFormat("/ParentTree %i 0 R\r\n", parentTree);
        // The number of slots, unfilled ones included, is one more than the highest key handed
        // out, so it is free for the next one.
        file.writeFormat("/ParentTreeNextKey %u\r\n",
                         static_cast<unsigned>(tree->parentValues.size()));
        if (idTree != 0) file.writeFormat("/IDTree %i 0 R\r\n", idTree);
        if (!tree->roles.empty()) {
            file.writeLiteral("/RoleMap <<");
            for (const auto& [name, value] : tree->roles)
                file.writeText(" " + nameSyntax(name) + " " + nameSyntax(value));
            file.writeLiteral(" >>\r\n");
        }
        if (!tree->classes.empty()) {
            // The names still need escaping here, but the values are already PDF text in output
            // numbers.
            file.writeLiteral("/ClassMap <<");
            for (const auto& [name, value] : tree->classes)
                file.writeText(" " + nameSyntax(name) + " " + value);
            file.writeLiteral(" >>\r\n");
        }
        file.writeLiteral(">>\r\n");
        writer.endObject(tree->root);
        return tree->root;
    } catch (const std::bad_alloc&) {
        // The root reserved names a free entry: the output is then untagged.
        output.writer().release(tree->root);
        return 0;
    }
}

}  // namespace colvane
