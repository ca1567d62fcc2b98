// The page list of an input: its page tree walked once into pageNode records.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "document/inputDocument.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// A /Count beyond this is not trusted even for the first reservation of the list.
constexpr int32_t maxReservedPages = 1000000;
constexpr size_t kidsKeyLength = sizeof "/Kids" - 1;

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

}  // namespace

// The tree is walked with an explicit stack, so that a deep tree cannot exhaust
// the call stack. An intermediate node is expanded once: a node that is its own
// ancestor, or one listed twice, gives nothing the second time.
void C_inputDocument::buildPageList() {
    if (pageListBuilt_) return;
    pageListBuilt_ = true;
    pageCursor_ = 0;
    if (!valid_ || pagesRoot_ == 0) {
        pageCount_ = 0;
        pageCursor_ = 1;
        return;
    }
    // The /Count is a claim: every page is an object, so the table bounds it.
    if (declaredPageCount_ > 0 && declaredPageCount_ < maxReservedPages)
        pageList_.reserve(
            static_cast<size_t>(std::min<int64_t>(declaredPageCount_, xref_->count())));

    struct S_pending {
        int32_t number;
        pageNode** slot;
        pageNode* parent;
        int32_t inherited;
    };
    std::vector<S_pending> stack;
    std::unordered_set<int32_t> expanded;
    stack.push_back({pagesRoot_, &pageTree_, nullptr, 0});
    auto addLeaf = [this](const S_pending& item) {
        pageNodes_.push_back(std::make_unique<pageNode>());
        pageNode* leaf = pageNodes_.back().get();
        leaf->objectNumber = item.number;
        leaf->parent = item.parent;
        leaf->kind = pageNode::pageLeaf;
        leaf->inheritedCount = item.inherited;
        *item.slot = leaf;
        pageList_.push_back(leaf);
        // The first place of a page listed more than once is its index.
        pageSet_.emplace(item.number, static_cast<int32_t>(pageList_.size()));
    };
    while (!stack.empty()) {
        S_pending item = stack.back();
        stack.pop_back();
        *item.slot = nullptr;
        // A node named again is not read again: an expanded one is passed over as before,
        // a page is the same page. Reading each repeat made a tree that names its nodes
        // many times cost their number squared.
        if (expanded.count(item.number) != 0) continue;
        if (pageSet_.count(item.number) != 0) {
            addLeaf(item);
            continue;
        }
        S_objectText object;
        if (!readObject(item.number, object)) {
            fprintf(stderr, "offset null 4 !!\r\n");
            continue;
        }
        pageTreeKind type = pageTreeKindOf(object);
        if (type == pageTreeKind::none) continue;
        if (type == pageTreeKind::page) {
            addLeaf(item);
            continue;
        }
        expanded.insert(item.number);
        pageNodes_.push_back(std::make_unique<pageNode>());
        pageNode* current = pageNodes_.back().get();
        current->objectNumber = item.number;
        current->parent = item.parent;
        *item.slot = current;
        current->kind = pageNode::pagesNode;
        readAttributes(object, *current);
        // The node's own attributes come before those it inherits itself; a key is taken once.
        auto take = [current](const pageEntry* attribute) {
            for (const pageEntry* held : current->inheritable)
                if (held->keyId == attribute->keyId) return;
            current->inheritable.push_back(attribute);
        };
        for (const pageEntry& attribute : current->attributes) take(&attribute);
        if (item.parent != nullptr)
            for (const pageEntry* attribute : item.parent->inheritable) take(attribute);
        int32_t inherited = item.inherited + static_cast<int32_t>(current->attributes.size());

        const std::string& text = object.bytes;
        size_t end = object.bodyEnd;
        if (findOutsideStrings("/Count", text.data(), end) < 0) continue;
        int64_t kidsKey = -1;
        size_t bodyBegin = 0;
        size_t bodyEnd = 0;
        if (findDictionaryBody(text.data(), object.bodyStart, object.dictEnd, bodyBegin, bodyEnd))
            kidsKey = findDictionaryKey(text.data(), bodyBegin, bodyEnd, "/Kids");
        if (kidsKey < 0) kidsKey = findOutsideStrings("/Kids", text.data(), end);
        if (kidsKey < 0) continue;
        size_t p = skipLow(text.data(), static_cast<size_t>(kidsKey) + kidsKeyLength, end);
        std::vector<int32_t> kids;
        if (p < end && isDigit(static_cast<unsigned char>(text[p]))) {
            int64_t arrayNumber = readNumber(text.data() + p, text.data() + end);
            S_objectText array;
            if (arrayNumber > 0 && arrayNumber <= INT32_MAX &&
                readObject(static_cast<int32_t>(arrayNumber), array)) {
                size_t a = skipLow(array.bytes.data(), array.bodyStart, array.bodyEnd);
                if (a < array.bodyEnd && array.bytes[a] == '[')
                    readReferenceNumbers(array.bytes.data() + a, array.bodyEnd - a, kids);
            }
        } else if (p < end && text[p] == '[') {
            readReferenceNumbers(text.data() + p, end - p, kids);
        }
        current->kidNodes.assign(kids.size(), nullptr);
        // Pushed in reverse so that the kids are taken in /Kids order.
        for (size_t k = kids.size(); k-- > 0;) {
            if (kids[k] == 0) continue;
            stack.push_back({kids[k], &current->kidNodes[k], current, inherited});
        }
    }
    pageCount_ = static_cast<int32_t>(pageList_.size());
    pageCursor_ = 1;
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
