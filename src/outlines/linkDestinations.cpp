#include "outlines/linkDestinations.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/inputDocument.h"
#include "document/outputDocument.h"
#include "outlines/inputObjects.h"
#include "outlines/nameTrees.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Only dictionaries that can hold a destination are looked into.
bool mayLead(const char* text, size_t b, size_t e) {
    for (const char* word : {"/Dest", "/GoTo", "/Link", "/Widget"})
        if (findBytes(word, text + b, e - b) >= 0) return true;
    return false;
}

// The entry of `key` in the dictionary body [b, e): where the key starts, where its value
// starts and ends.
bool findEntry(const char* text, size_t b, size_t e, const char* key, size_t& keyStart,
               size_t& value, size_t& stop) {
    const int64_t at = findDictionaryKey(text, b, e, key);
    if (at < 0) return false;
    keyStart = static_cast<size_t>(at);
    value = pdfValue::skipSpace(text, keyStart + std::strlen(key), e);
    stop = pdfValue::pastValue(text, value, e);
    return value < stop;
}

bool isGoTo(const char* text, size_t b, size_t e) {
    size_t v = 0;
    size_t stop = 0;
    return pdfValue::findKey(text, b, e, "/S", v, stop) && pdfValue::isName(text, v, stop, "/GoTo");
}

}  // namespace

C_inputDestinations::C_inputDestinations(C_inputDocument& input)
    : input_(input), resolver_(input) {
    const auto& tree = input.names().lists[destsCategory];
    const auto& catalog = catalogDests(input);
    std::unordered_set<std::string> seen;
    auto fill = [&](const std::vector<S_nameEntry>& list, bool inCatalog,
                    std::vector<int64_t>& slots) {
        seen.clear();
        slots.assign(list.size(), -1);
        for (size_t i = 0; i < list.size(); ++i) {
            // Lookups find the first of equal keys: the others lead nowhere.
            if (!seen.insert(list[i].name.bytes()).second) continue;
            slots[i] = static_cast<int64_t>(slots_.size());
            slots_.push_back({inCatalog, i, -1});
        }
    };
    fill(tree, false, treeSlots_);
    fill(catalog, true, catalogSlots_);
}

const S_nameEntry& C_inputDestinations::entry(size_t slot) const {
    const S_slot& s = slots_[slot];
    const S_nameState& names = input_.names();
    return s.inCatalog ? names.catalogDests[s.index] : names.lists[destsCategory][s.index];
}

int64_t C_inputDestinations::slotOfUse(const std::string& key, bool asName) {
    bool inCatalog = false;
    size_t index = 0;
    if (!resolver_.findName(key, asName, inCatalog, index)) return -1;
    return inCatalog ? slotOfCatalog(index) : slotOfTree(index);
}

int32_t C_inputDestinations::page(size_t slot) {
    S_slot& s = slots_[slot];
    if (s.page < 0) s.page = resolver_.pageOfEntry(s.inCatalog, s.index);
    return s.page;
}

const std::vector<size_t>& C_inputDestinations::slotsOfPage(int32_t pageObject) {
    if (!pagesIndexed_) {
        pagesIndexed_ = true;
        for (size_t slot = 0; slot < slots_.size(); ++slot)
            if (const int32_t p = page(slot)) byPage_[p].push_back(slot);
    }
    static const std::vector<size_t> none;
    auto found = byPage_.find(pageObject);
    return found != byPage_.end() ? found->second : none;
}

C_destinationEdits::C_destinationEdits(C_outputDocument& output, C_inputDestinations& input,
                                       const std::unordered_set<int32_t>* pages)
    : input_(input), pages_(pages) {
    std::vector<size_t> slots;
    if (pages == nullptr) {
        slots.resize(input.size());
        for (size_t slot = 0; slot < slots.size(); ++slot) slots[slot] = slot;
    } else {
        for (int32_t page : *pages)
            for (size_t slot : input.slotsOfPage(page)) slots.push_back(slot);
        std::sort(slots.begin(), slots.end());
    }
    S_nameState& out = output.names();
    // The later of two inputs that give the same key gets its place among the output's
    // inputs appended, as often as it takes to be new.
    const std::string suffix = "_" + std::to_string(++out.destInputs);
    for (size_t slot : slots) {
        S_kept& kept = kept_[static_cast<int64_t>(slot)];
        const pdfString& name = input.entry(slot).name;
        std::string key = name.bytes();
        if (out.destKeys.count(key) != 0) {
            do key += suffix;
            while (out.destKeys.count(key) != 0);
            kept.renamed = true;
            kept.key.setBytes(key.data(), key.size(), pdfString::literal);
        } else {
            kept.key.copyFrom(name);
        }
        out.destKeys.insert(std::move(key));
    }
}

const pdfString* C_destinationEdits::keyOf(int64_t slot) const {
    auto found = kept_.find(slot);
    return found != kept_.end() ? &found->second.key : nullptr;
}

C_destinationEdits::fate C_destinationEdits::fateOf(const char* text, size_t v, size_t stop,
                                                    std::string& replacement) {
    const size_t p = pdfValue::skipSpace(text, v, stop);
    if (p >= stop) return fate::keep;
    const char c = text[p];
    const bool asName = c == '/';
    if (asName || c == '(' || (c == '<' && !(p + 1 < stop && text[p + 1] == '<'))) {
        std::string key;
        if (asName) {
            size_t nameStop = 0;
            if (!pdfValue::readName(text, p, stop, key, nameStop)) return fate::keep;
        } else {
            pdfString string;
            string.parse(text + p, text + stop);
            key = string.bytes();
        }
        // A name this input does not keep here would find another input's, or none.
        const int64_t slot = input_.slotOfUse(key, asName);
        auto found = kept_.find(slot);
        if (slot < 0 || found == kept_.end()) return fate::drop;
        // The output has no catalog /Dests: a name is written as the tree's string key.
        if (!asName && !found->second.renamed) return fate::keep;
        replacement = nameKeySyntax(found->second.key);
        return fate::replace;
    }
    if (pages_ == nullptr) return fate::keep;
    const int32_t page = input_.resolver().pageOf(text, p, stop);
    return leadsInto(page) ? fate::keep : fate::drop;
}

bool C_destinationEdits::leadsInto(int32_t page) const {
    return pages_ == nullptr || (page != 0 && pages_->count(page) != 0);
}

// A link or a widget: its /Dest, or its GoTo action in place or as an object.
void C_destinationEdits::editLink(const char* text, size_t b, size_t e,
                                  std::vector<S_textEdit>& edits) {
    size_t key = 0;
    size_t v = 0;
    size_t stop = 0;
    std::string replacement;
    if (findEntry(text, b, e, "/Dest", key, v, stop)) {
        switch (fateOf(text, v, stop, replacement)) {
            case fate::drop:
                edits.push_back({key, stop, " "});
                break;
            case fate::replace:
                edits.push_back({v, stop, replacement});
                break;
            case fate::keep:
                break;
        }
    }
    if (!findEntry(text, b, e, "/A", key, v, stop)) return;
    size_t ab = 0;
    size_t ae = 0;
    if (pdfValue::dictionaryBody(text, v, stop, ab, ae)) {
        size_t d = 0;
        size_t dv = 0;
        size_t dStop = 0;
        if (!isGoTo(text, ab, ae) || !findEntry(text, ab, ae, "/D", d, dv, dStop)) return;
        switch (fateOf(text, dv, dStop, replacement)) {
            case fate::drop:
                // The annotation stays, without an action.
                edits.push_back({key, stop, " "});
                break;
            case fate::replace:
                edits.push_back({dv, dStop, replacement});
                break;
            case fate::keep:
                break;
        }
        return;
    }
    int32_t number = 0;
    int32_t generation = 0;
    int32_t page = 0;
    // An action object's own names are edited when it is copied.
    if (pages_ != nullptr && pdfValue::readReference(text, v, stop, number, generation) &&
        input_.resolver().gotoObjectPage(number, page) && !leadsInto(page))
        edits.push_back({key, stop, " "});
}

// A GoTo action object: reached from elsewhere than a link, it leads nowhere rather than
// to another input's name.
void C_destinationEdits::editGoTo(const char* text, size_t b, size_t e,
                                  std::vector<S_textEdit>& edits) {
    size_t d = 0;
    size_t dv = 0;
    size_t dStop = 0;
    if (!isGoTo(text, b, e) || !findEntry(text, b, e, "/D", d, dv, dStop)) return;
    const size_t p = pdfValue::skipSpace(text, dv, dStop);
    // Explicit destinations lead where the transfer of their page says.
    if (p >= dStop || text[p] == '[' || isDigit(static_cast<unsigned char>(text[p]))) return;
    std::string replacement;
    switch (fateOf(text, dv, dStop, replacement)) {
        case fate::drop:
            edits.push_back({dv, dStop, "null"});
            break;
        case fate::replace:
            edits.push_back({dv, dStop, replacement});
            break;
        case fate::keep:
            break;
    }
}

void C_destinationEdits::edit(const char* text, size_t begin, size_t end,
                              std::vector<S_textEdit>& edits) {
    size_t b = 0;
    size_t e = 0;
    if (!pdfValue::dictionaryBody(text, begin, end, b, e) || !mayLead(text, b, e)) return;
    editLink(text, b, e, edits);
    editGoTo(text, b, e, edits);
    // Annotations written in place in a page's /Annots.
    size_t key = 0;
    size_t v = 0;
    size_t stop = 0;
    if (!findEntry(text, b, e, "/Annots", key, v, stop) || text[v] != '[') return;
    size_t p = v + 1;
    while (true) {
        p = pdfValue::skipSpace(text, p, stop);
        if (p >= stop || text[p] == ']') break;
        const size_t next = pdfValue::pastValue(text, p, stop);
        size_t ab = 0;
        size_t ae = 0;
        if (pdfValue::dictionaryBody(text, p, next, ab, ae)) editLink(text, ab, ae, edits);
        p = next;
    }
}

std::unique_ptr<C_inputDestinations> readDestinations(C_inputDocument& input) {
    try {
        return std::make_unique<C_inputDestinations>(input);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<C_destinationEdits> planDestinations(C_outputDocument& output,
                                                     C_inputDestinations& input,
                                                     const std::unordered_set<int32_t>* pages) {
    try {
        return std::make_unique<C_destinationEdits>(output, input, pages);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace colvane
