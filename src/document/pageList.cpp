// The page list of an input: its page tree walked once into pageNode records.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "document/inputDocument.h"
#include "platform/diagnostics.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// A /Count beyond this is not trusted even for the first reservation of the list.
constexpr int32_t maxReservedPages = 1000000;
constexpr size_t kidsKeyLength = sizeof "/Kids" - 1;
constexpr size_t parentKeyLength = sizeof "/Parent" - 1;
// What common readers assume for a page whose media box is lost with its parents.
const char defaultMediaBox[] = " [0 0 612 792]";

bool isInheritable(int32_t id) {
    return id == keyResources || id == keyMediaBox || id == keyCropBox || id == keyRotate;
}

// The inheritable attributes of a /Pages node, in the order they stand in it.
void readAttributes(const S_objectText& object, pageNode& node) {
    std::vector<S_keyValue> found;
    const char* text = object.bytes.data();
    scanPageKeys(text, text + object.dictEnd, isInheritable, found);
    keepLastOfEachKey(found);
    for (S_keyValue& entry : found)
        node.attributes.push_back(
            {keyNameById(entry.keyId, pageKeys), entry.keyId, std::move(entry.value)});
}

// What a node passes on: its own attributes, then those it inherits itself; a key once.
void collectInheritable(pageNode& node) {
    auto take = [&node](const pageEntry* attribute) {
        for (const pageEntry* held : node.inheritable)
            if (held->keyId == attribute->keyId) return;
        node.inheritable.push_back(attribute);
    };
    for (const pageEntry& attribute : node.attributes) take(&attribute);
    if (node.parent != nullptr)
        for (const pageEntry* attribute : node.parent->inheritable) take(attribute);
}

// A kid of a /Kids array: a reference, or a dictionary written in the array itself.
struct S_kid {
    int32_t number = 0;
    std::string direct;
};

// The kids of an array text that starts at its '['. The references between the
// dictionaries are read as those of any array are.
void readKids(const char* text, size_t length, std::vector<S_kid>& kids) {
    std::vector<int32_t> numbers;
    size_t segment = 1;
    auto takeReferences = [&](size_t to) {
        numbers.clear();
        // The reader starts at its text's second byte, which is segment's.
        readReferenceNumbers(text + segment - 1, to - segment + 1, numbers);
        for (int32_t n : numbers) kids.push_back({n, std::string()});
    };
    size_t i = 1;
    while (i < length && text[i] != ']') {
        const char c = text[i];
        if (c != '(' && c != '<') {
            ++i;
            continue;
        }
        const size_t e = std::max(valueEnd(text, i, length), i + 1);
        if (c == '<' && i + 1 < length && text[i + 1] == '<') {
            takeReferences(i);
            kids.push_back({0, std::string(text + i, e - i)});
            segment = e;
        }
        i = e;
    }
    takeReferences(std::min(i, length));
}

// The kind of a kid. Writers that get the /Type of a leaf wrong (none, a misspelling,
// /Template) still give it its contents or its media box, and a node its /Kids.
pageTreeKind nodeKind(const S_objectText& object) {
    const pageTreeKind kind = pageTreeKindOf(object);
    if (kind != pageTreeKind::none) return kind;
    const char* text = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (!findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd))
        return pageTreeKind::none;
    if (findDictionaryKey(text, bodyBegin, bodyEnd, "/Kids") >= 0) return pageTreeKind::pages;
    if (findDictionaryKey(text, bodyBegin, bodyEnd, "/Contents") >= 0 ||
        findDictionaryKey(text, bodyBegin, bodyEnd, "/MediaBox") >= 0)
        return pageTreeKind::page;
    return pageTreeKind::none;
}

// The kids of a /Pages node: its /Kids array, written in it or an object of its own.
void readNodeKids(C_inputDocument& document, const S_objectText& object, std::vector<S_kid>& kids) {
    const std::string& text = object.bytes;
    const size_t end = object.bodyEnd;
    int64_t kidsKey = -1;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (findDictionaryBody(text.data(), object.bodyStart, object.dictEnd, bodyBegin, bodyEnd))
        kidsKey = findDictionaryKey(text.data(), bodyBegin, bodyEnd, "/Kids");
    if (kidsKey < 0) kidsKey = findOutsideStrings("/Kids", text.data(), end);
    if (kidsKey < 0) return;
    size_t p = skipLow(text.data(), static_cast<size_t>(kidsKey) + kidsKeyLength, end);
    if (p < end && isDigit(static_cast<unsigned char>(text[p]))) {
        int64_t arrayNumber = readNumber(text.data() + p, text.data() + end);
        S_objectText array;
        if (arrayNumber > 0 && arrayNumber <= INT32_MAX &&
            document.readObject(static_cast<int32_t>(arrayNumber), array)) {
            size_t a = skipLow(array.bytes.data(), array.bodyStart, array.bodyEnd);
            if (a < array.bodyEnd && array.bytes[a] == '[')
                readKids(array.bytes.data() + a, array.bodyEnd - a, kids);
        }
    } else if (p < end && text[p] == '[') {
        readKids(text.data() + p, end - p, kids);
    }
}

// A node of the page tree still to be taken by the walk.
struct S_pendingNode {
    int32_t number;
    std::string direct;
    pageNode** slot;
    pageNode* parent;
    int32_t inherited;
};

// Pushed in reverse so that the kids are taken in /Kids order.
void pushKids(std::vector<S_pendingNode>& stack, pageNode& node, const std::vector<S_kid>& kids,
              int32_t inherited) {
    node.kidNodes.assign(kids.size(), nullptr);
    for (size_t k = kids.size(); k-- > 0;) {
        const S_kid& kid = kids[k];
        if (kid.number == 0 && kid.direct.empty()) continue;
        stack.push_back({kid.number, kid.direct, &node.kidNodes[k], &node, inherited});
    }
}

// Where each object the table places lies: the offset of the object, or of its object
// stream.
struct S_place {
    int64_t offset;
    int32_t number;
};

// The objects in file order; members of one stream together, so that each stream is
// decoded once.
std::vector<S_place> objectsInFileOrder(const C_pdfXrefTable& table) {
    std::vector<S_place> places;
    for (int32_t n = 1; n < table.count(); ++n) {
        const S_xrefEntry* e = table.entry(n);
        if (e == nullptr || e->type != 'n') continue;
        if (e->objectStream == 0) {
            if (e->offset > 0) places.push_back({e->offset, n});
            continue;
        }
        const S_xrefEntry* stream = table.entry(e->objectStream);
        if (stream != nullptr && stream->type == 'n' && stream->objectStream == 0 &&
            stream->offset > 0)
            places.push_back({stream->offset, n});
    }
    std::sort(places.begin(), places.end(), [](const S_place& a, const S_place& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.number < b.number;
    });
    return places;
}

// A page whose dictionary the end of a cut file went through has lost what follows:
// its contents, as likely as not.
bool isWholePage(const S_objectText& object) {
    if (!isPageDictionary(object)) return false;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    bool closed = false;
    return findDictionaryBody(object.bytes.data(), object.bodyStart, object.dictEnd, bodyBegin,
                              bodyEnd, &closed) &&
           closed;
}

// The number of the /Parent the object's own dictionary names, or 0.
int32_t parentOf(const S_objectText& object) {
    const char* text = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (!findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd)) return 0;
    const int64_t key = findDictionaryKey(text, bodyBegin, bodyEnd, "/Parent");
    return key < 0 ? 0 : numberAt(text, static_cast<size_t>(key) + parentKeyLength, bodyEnd);
}

}  // namespace

void C_inputDocument::addPage(int32_t number, std::string direct, pageNode** slot, pageNode* parent,
                              int32_t inherited) {
    pageNodes_.push_back(std::make_unique<pageNode>());
    pageNode* leaf = pageNodes_.back().get();
    leaf->objectNumber = number;
    leaf->parent = parent;
    leaf->kind = pageNode::pageLeaf;
    leaf->inheritedCount = inherited;
    leaf->directText = std::move(direct);
    if (slot != nullptr) *slot = leaf;
    pageList_.push_back(leaf);
    // The first place of a page listed more than once is its index.
    if (number != 0) pageSet_.emplace(number, static_cast<int32_t>(pageList_.size()));
}

void C_inputDocument::buildPageList() {
    if (pageListBuilt_) return;
    pageListBuilt_ = true;
    pageCursor_ = 0;
    if (valid_) {
        const bool treeRead = pagesRoot_ != 0 && walkPageTree();
        // A file cut short loses its page tree first: most writers put the root last.
        if (!treeRead && pageList_.empty() && xref_->repaired()) recoverPages();
    }
    pageCount_ = static_cast<int32_t>(pageList_.size());
    pageCursor_ = 1;
}

// The tree is walked with an explicit stack, so that a deep tree cannot exhaust the
// call stack. A kid that is its own ancestor gives nothing; a node listed again
// elsewhere gives its pages again, as a page listed twice is listed twice, but only
// while the nodes made stay within a bound of the file's objects: a small file that
// names its nodes over and over cannot make millions of pages.
bool C_inputDocument::walkPageTree() {
    // The /Count is a claim: every page is an object, so the table bounds it.
    if (declaredPageCount_ > 0 && declaredPageCount_ < maxReservedPages)
        pageList_.reserve(
            static_cast<size_t>(std::min<int64_t>(declaredPageCount_, xref_->count())));
    const size_t repeatBudget = 2 * static_cast<size_t>(xref_->count()) + 1024;

    // A node read once: its record and its kids, for a second listing of it.
    struct S_expanded {
        const pageNode* node;
        std::vector<S_kid> kids;
    };
    std::vector<S_pendingNode> stack;
    std::unordered_map<int32_t, S_expanded> expanded;
    // The nodes from the root to the one whose kids are being taken.
    std::vector<const pageNode*> path;
    std::unordered_set<int32_t> onPath;
    bool rootRead = false;
    stack.push_back({pagesRoot_, std::string(), &pageTree_, nullptr, 0});
    while (!stack.empty()) {
        S_pendingNode item = std::move(stack.back());
        stack.pop_back();
        *item.slot = nullptr;
        while (!path.empty() && path.back() != item.parent) {
            onPath.erase(path.back()->objectNumber);
            path.pop_back();
        }
        const bool referenced = item.number != 0;
        if (referenced && onPath.count(item.number) != 0) continue;
        // A page named again is the same page, not read again.
        if (referenced && pageSet_.count(item.number) != 0) {
            addPage(item.number, std::string(), item.slot, item.parent, item.inherited);
            continue;
        }
        const auto seen = referenced ? expanded.find(item.number) : expanded.end();
        if (seen != expanded.end() && pageNodes_.size() + seen->second.kids.size() > repeatBudget)
            continue;

        S_objectText object;
        std::vector<S_kid> ownKids;
        if (seen == expanded.end()) {
            if (!referenced) {
                object = directObjectText(item.direct);
            } else if (!readObject(item.number, object)) {
                diagnostics().warning(S_where{fileName_, item.number}, "offset null 4 !!\r\n");
                continue;
            }
            const pageTreeKind type = nodeKind(object);
            if (type == pageTreeKind::none) continue;
            if (item.parent == nullptr) rootRead = true;
            if (type == pageTreeKind::page) {
                addPage(item.number, std::move(item.direct), item.slot, item.parent,
                        item.inherited);
                continue;
            }
        }
        pageNodes_.push_back(std::make_unique<pageNode>());
        pageNode* current = pageNodes_.back().get();
        current->objectNumber = item.number;
        current->parent = item.parent;
        current->kind = pageNode::pagesNode;
        *item.slot = current;
        path.push_back(current);
        if (referenced) onPath.insert(item.number);

        const std::vector<S_kid>* kids = &ownKids;
        if (seen != expanded.end()) {
            current->attributes = seen->second.node->attributes;
            kids = &seen->second.kids;
        } else {
            readAttributes(object, *current);
            readNodeKids(*this, object, ownKids);
            if (referenced) {
                S_expanded& record = expanded[item.number];
                record.node = current;
                record.kids = std::move(ownKids);
                kids = &record.kids;
            }
        }
        collectInheritable(*current);
        pushKids(stack, *current, *kids,
                 item.inherited + static_cast<int32_t>(current->attributes.size()));
    }
    return rootRead;
}

// The page objects the table holds, in file order, each under what survives of its
// parents; a page none of whose ancestors gives a media box gets the common default.
void C_inputDocument::recoverPages() {
    const std::vector<S_place> places = objectsInFileOrder(*xref_);
    pageNodes_.push_back(std::make_unique<pageNode>());
    pageNode* fallback = pageNodes_.back().get();
    fallback->kind = pageNode::pagesNode;
    fallback->attributes.push_back(
        {keyNameById(keyMediaBox, pageKeys), keyMediaBox, std::string(defaultMediaBox)});
    collectInheritable(*fallback);

    // Each /Pages node is read once, whatever the number of pages under it.
    std::unordered_map<int32_t, pageNode*> parents;
    std::vector<pageNode*> chain;
    std::unordered_set<int32_t> inChain;
    auto ancestorsOf = [&](int32_t first) {
        chain.clear();
        inChain.clear();
        pageNode* top = fallback;
        for (int32_t n = first; n != 0;) {
            if (!inChain.insert(n).second) break;
            const auto known = parents.find(n);
            if (known != parents.end()) {
                top = known->second;
                break;
            }
            S_objectText object;
            if (!readObject(n, object) || nodeKind(object) != pageTreeKind::pages) {
                parents.emplace(n, fallback);
                break;
            }
            pageNodes_.push_back(std::make_unique<pageNode>());
            pageNode* node = pageNodes_.back().get();
            node->objectNumber = n;
            node->kind = pageNode::pagesNode;
            readAttributes(object, *node);
            chain.push_back(node);
            n = parentOf(object);
        }
        for (size_t i = chain.size(); i-- > 0;) {
            chain[i]->parent = i + 1 < chain.size() ? chain[i + 1] : top;
            collectInheritable(*chain[i]);
            parents.emplace(chain[i]->objectNumber, chain[i]);
        }
        return chain.empty() ? top : chain.front();
    };

    for (const S_place& place : places) {
        S_objectText object;
        if (!readObject(place.number, object) || !isWholePage(object)) continue;
        pageNode* parent = ancestorsOf(parentOf(object));
        addPage(place.number, std::string(), nullptr, parent,
                static_cast<int32_t>(parent->inheritable.size()));
    }
}

int32_t C_inputDocument::pageCount() {
    if (valid_) buildPageList();
    return pageCount_;
}

int32_t C_inputDocument::firstPage() {
    if (!valid_) return 0;
    buildPageList();
    pageCursor_ = 1;
    return nextPage();
}

int32_t C_inputDocument::nextPage() {
    if (!valid_) return 0;
    if (!pageListBuilt_) return firstPage();
    if (pageCursor_ < 1 || static_cast<size_t>(pageCursor_) > pageList_.size()) return 0;
    return pageList_[static_cast<size_t>(pageCursor_++) - 1]->objectNumber;
}

int32_t C_inputDocument::pageObjectNumber(int32_t n) {
    const pageNode* node = pageRecord(n);
    return node ? node->objectNumber : 0;
}

const pageNode* C_inputDocument::pageRecord(int32_t n) {
    if (!valid_) return nullptr;
    buildPageList();
    if (n < 1 || static_cast<size_t>(n) > pageList_.size()) return nullptr;
    return pageList_[static_cast<size_t>(n) - 1];
}

int32_t C_inputDocument::pageIndexOf(int32_t objectNumber) {
    if (!valid_) return 0;
    buildPageList();
    auto found = pageSet_.find(objectNumber);
    return found == pageSet_.end() ? 0 : found->second;
}

bool C_inputDocument::isPageObject(int32_t objectNumber) {
    if (!valid_) return false;
    buildPageList();
    return pageSet_.count(objectNumber) != 0;
}

}  // namespace colvane
