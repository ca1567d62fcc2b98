#include "outlines/linkDestinations.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "document/inputDocument.h"
#include "document/outputDocument.h"
#include "outlines/inputObjects.h"
#include "outlines/nameTrees.h"
#include "syntax/pdfString.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Only objects that can hold a destination are looked into: one pass over their bytes.
bool mayLead(const char* text, size_t begin, size_t end) {
    const char* p = text + begin;
    const char* const last = text + end;
    while (last - p >= 5) {
        p = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(last - p) - 4));
        if (p == nullptr) return false;
        const char* w = ++p;
        switch (*w) {
            case 'D':
                if (std::memcmp(w, "Dest", 4) == 0) return true;
                break;
            case 'G':
                if (std::memcmp(w, "GoTo", 4) == 0) return true;
                break;
            case 'L':
                if (std::memcmp(w, "Link", 4) == 0) return true;
                break;
            case 'W':
                if (last - w >= 6 && std::memcmp(w, "Widget", 6) == 0) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// What a byte starts in a dictionary's entries, for one dispatch per token. `space`
// covers white space and the delimiters that start nothing ("{", "}", a stray ")").
enum class byteRole : unsigned char {
    space,
    regular,
    name,
    string,
    angleOpen,
    angleClose,
    squareOpen,
    squareClose,
    comment,
};
struct S_byteRoles {
    byteRole role[256];
    constexpr S_byteRoles() : role() {
        for (int c = 0; c < 256; ++c)
            role[c] = detail::regularTable.regular[c] ? byteRole::regular : byteRole::space;
        role[static_cast<unsigned char>('/')] = byteRole::name;
        role[static_cast<unsigned char>('(')] = byteRole::string;
        role[static_cast<unsigned char>('<')] = byteRole::angleOpen;
        role[static_cast<unsigned char>('>')] = byteRole::angleClose;
        role[static_cast<unsigned char>('[')] = byteRole::squareOpen;
        role[static_cast<unsigned char>(']')] = byteRole::squareClose;
        role[static_cast<unsigned char>('%')] = byteRole::comment;
    }
};
constexpr S_byteRoles byteRoles{};

inline byteRole roleOf(char c) { return byteRoles.role[static_cast<unsigned char>(c)]; }
// The bytes that open or close something inside a value.
inline bool nestedStop(char c) { return roleOf(c) >= byteRole::string; }

// From the "(" at text[p]: just past its string, as literalStringEnd finds it. Most
// strings of links are short and plain, closed by their first ")".
size_t stringEnd(const char* text, size_t p, size_t e) {
    for (size_t q = p + 1; q < e; ++q) {
        const char c = text[q];
        if (c == ')') return q + 1;
        if (c == '(' || c == '\\') break;
    }
    bool closed = false;
    return static_cast<size_t>(literalStringEnd(text + p, text + e, closed) - text);
}

bool opensDictionary(const char* text, size_t p, size_t end) {
    return p + 1 < end && text[p] == '<' && text[p + 1] == '<';
}

}  // namespace

// Where an entry of a dictionary lies: its key, its value and the value's end.
struct S_entry {
    bool found = false;
    size_t key = 0;
    size_t value = 0;
    size_t stop = 0;
};

// The entries a destination can hang on, among the keys of the dictionary body [b, e),
// found in one pass; of a key given twice the last, which is the one written.
struct S_linkEntries {
    S_entry dest;     // /Dest
    S_entry action;   // /A
    S_entry annots;   // /Annots
    S_entry subtype;  // /S
    S_entry d;        // /D

    // `b` is just after the "<<"; the entries end at the matching ">>" or at `e`. Links
    // are many: one pass steps over the values byte by byte, nested ones not read.
    S_linkEntries(const char* text, size_t b, size_t e) {
        int depth = 0;            // arrays and dictionaries open inside this one
        bool afterKey = false;    // at depth 0, the last token was a key
        S_entry* open = nullptr;  // the entry whose value is being passed
        // A value at depth 0 ends at `at`; one of numbers (a reference) may go on.
        auto ended = [&](size_t at, bool whole) {
            if (open != nullptr) open->stop = at;
            if (whole) open = nullptr;
            afterKey = false;
        };
        size_t p = b;
        while (p < e) {
            // Inside a value only its delimiters count.
            if (depth > 0) {
                while (e - p >= 4 && !nestedStop(text[p]) && !nestedStop(text[p + 1]) &&
                       !nestedStop(text[p + 2]) && !nestedStop(text[p + 3]))
                    p += 4;
                while (p < e && !nestedStop(text[p])) ++p;
            }
            if (p >= e) break;
            switch (roleOf(text[p])) {
                case byteRole::space:
                    while (++p < e && isWhite(static_cast<unsigned char>(text[p]))) {
                    }
                    break;
                case byteRole::regular:
                    // A number or a keyword (true, null, the R of a reference).
                    while (++p < e && isRegular(static_cast<unsigned char>(text[p]))) {
                    }
                    if (depth == 0) ended(p, false);
                    // Mostly one space before the next token: no turn of its own.
                    if (p < e && text[p] == ' ') ++p;
                    break;
                case byteRole::name: {
                    size_t q = p + 1;
                    while (q < e && isRegular(static_cast<unsigned char>(text[q]))) ++q;
                    if (depth == 0 && !afterKey) {
                        open = slotOf(text + p + 1, q - p - 1);
                        if (open != nullptr) {
                            size_t v = q;
                            // Mostly one space before the value.
                            if (v < e && text[v] == ' ') ++v;
                            if (v < e &&
                                (isWhite(static_cast<unsigned char>(text[v])) || text[v] == '%'))
                                v = pdfValue::skipSpace(text, v, e);
                            *open = {true, p, v, q};
                        }
                        afterKey = true;
                    } else if (depth == 0) {
                        ended(q, true);
                    }
                    p = q < e && text[q] == ' ' ? q + 1 : q;
                    break;
                }
                case byteRole::string:
                    p = stringEnd(text, p, e);
                    if (depth == 0) ended(p, true);
                    break;
                case byteRole::angleOpen:
                    if (p + 1 < e && text[p + 1] == '<') {
                        ++depth;
                        p += 2;
                    } else {
                        p = pdfValue::pastValue(text, p, e);
                        if (depth == 0) ended(p, true);
                    }
                    break;
                case byteRole::squareOpen:
                    ++depth;
                    ++p;
                    break;
                case byteRole::angleClose:
                    if (!(p + 1 < e && text[p + 1] == '>')) {
                        ++p;
                        break;
                    }
                    if (depth == 0) return;  // this dictionary's close
                    --depth;
                    p += 2;
                    if (depth == 0) ended(p, true);
                    break;
                case byteRole::squareClose:
                    if (depth == 0) return;
                    --depth;
                    ++p;
                    if (depth == 0) ended(p, true);
                    break;
                case byteRole::comment:
                    while (p < e && text[p] != '\r' && text[p] != '\n') ++p;
                    break;
            }
        }
    }

    bool isGoTo(const char* text) const {
        if (!subtype.found) return false;
        // The value starts at its token: a name runs to the value's stop.
        if (subtype.stop > subtype.value && text[subtype.value] == '/')
            return subtype.stop - subtype.value == 5 &&
                   std::memcmp(text + subtype.value, "/GoTo", 5) == 0;
        return pdfValue::isName(text, subtype.value, subtype.stop, "/GoTo");
    }

  private:
    S_entry* slotOf(const char* key, size_t length) {
        switch (length) {
            case 1:
                return *key == 'A' ? &action : *key == 'S' ? &subtype : *key == 'D' ? &d : nullptr;
            case 4:
                return std::memcmp(key, "Dest", 4) == 0 ? &dest : nullptr;
            case 6:
                return std::memcmp(key, "Annots", 6) == 0 ? &annots : nullptr;
            default:
                return nullptr;
        }
    }
};

void C_slotIndex::reserve(size_t count) {
    size_t size = 8;
    while (size < 2 * count) size *= 2;
    cells_.assign(size, S_cell());
}

bool C_slotIndex::insert(std::string_view key, uint64_t h, size_t slot) {
    const size_t mask = cells_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        S_cell& cell = cells_[i];
        if (cell.hash == 0) {
            cell = {h, key, slot};
            return true;
        }
        if (cell.hash == h && cell.key == key) return false;
    }
}

int64_t C_slotIndex::find(std::string_view key) const {
    if (cells_.empty()) return -1;
    const uint64_t h = C_keySet::hashOf(key);
    const size_t mask = cells_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const S_cell& cell = cells_[i];
        if (cell.hash == 0) return -1;
        if (cell.hash == h && cell.key == key) return static_cast<int64_t>(cell.slot);
    }
}

C_inputDestinations::C_inputDestinations(C_inputDocument& input) : input_(input), resolver_(input) {
    const auto& tree = input.names().lists[destsCategory];
    const auto& catalog = catalogDests(input);
    auto fill = [&](const std::vector<S_nameEntry>& list, bool inCatalog,
                    std::vector<int64_t>& slots, C_slotIndex& keys) {
        slots.assign(list.size(), -1);
        keys.reserve(list.size());
        slots_.reserve(slots_.size() + list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // Lookups find the first of equal keys: the others lead nowhere.
            const std::string_view key(list[i].name.bytes());
            const uint64_t hash = C_keySet::hashOf(key);
            if (!keys.insert(key, hash, slots_.size())) continue;
            slots[i] = static_cast<int64_t>(slots_.size());
            slots_.push_back({inCatalog, i, -1, hash});
        }
    };
    fill(tree, false, treeSlots_, treeKeys_);
    fill(catalog, true, catalogSlots_, catalogKeys_);
}

const S_nameEntry& C_inputDestinations::entry(size_t slot) const {
    const S_slot& s = slots_[slot];
    const S_nameState& names = input_.names();
    return s.inCatalog ? names.catalogDests[s.index] : names.lists[destsCategory][s.index];
}

int64_t C_inputDestinations::slotOfUse(std::string_view key, bool asName) const {
    // A name is looked up in the catalog's dictionary first, a string in the tree first.
    const C_slotIndex& first = asName ? catalogKeys_ : treeKeys_;
    const C_slotIndex& second = asName ? treeKeys_ : catalogKeys_;
    const int64_t found = first.find(key);
    return found >= 0 ? found : second.find(key);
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
    kept_.assign(input.size(), -1);
    renamed_.reserve(slots.size());
    std::string key;
    for (size_t slot : slots) {
        const pdfString& name = input.entry(slot).name;
        if (out.destKeys.insertHash(input.hashOf(slot))) {
            kept_[slot] = 0;
            continue;
        }
        key.assign(name.bytes());
        key += suffix;
        while (!out.destKeys.insert(key)) key += suffix;
        S_renamed& renamed = renamed_.emplace_back();
        renamed.key.setBytes(key.data(), key.size(), pdfString::literal);
        // Written as nameKeySyntax would write it (the suffixes need no escapes), reserved
        // at its size without escapes so that short keys stay in the string itself.
        std::string& written = renamed.written;
        written.reserve(key.size() + 2);
        written += '(';
        appendEscapedLiteral(written, name.bytes());
        written.append(key, name.bytes().size(), std::string::npos);
        written += ')';
        kept_[slot] = static_cast<int32_t>(renamed_.size());
    }
}

const pdfString* C_destinationEdits::keyOf(int64_t slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= kept_.size()) return nullptr;
    const int32_t kept = kept_[static_cast<size_t>(slot)];
    if (kept > 0) return &renamed_[static_cast<size_t>(kept - 1)].key;
    return kept == 0 ? &input_.entry(static_cast<size_t>(slot)).name : nullptr;
}

C_destinationEdits::fate C_destinationEdits::fateOf(const char* text, size_t v, size_t stop,
                                                    std::string& replacement) {
    const size_t p = pdfValue::skipSpace(text, v, stop);
    if (p >= stop) return fate::keep;
    const char c = text[p];
    const bool asName = c == '/';
    if (asName || c == '(' || (c == '<' && !(p + 1 < stop && text[p + 1] == '<'))) {
        std::string held;
        std::string_view key;
        if (asName) {
            size_t nameStop = 0;
            if (!pdfValue::readName(text, p, stop, held, nameStop)) return fate::keep;
            key = held;
        } else if (c == '(' && text[stop - 1] == ')' &&
                   std::memchr(text + p, '\\', stop - p) == nullptr &&
                   std::memchr(text + p + 1, '(', stop - p - 1) == nullptr &&
                   std::memchr(text + p, '\r', stop - p) == nullptr) {
            // Most keys are plain: the bytes between the parentheses, read in place.
            key = std::string_view(text + p + 1, stop - p - 2);
        } else {
            pdfString string;
            string.parse(text + p, text + stop);
            held = string.bytes();
            key = held;
        }
        // A name this input does not keep here would find another input's, or none.
        const int64_t slot = input_.slotOfUse(key, asName);
        const pdfString* outputKey = keyOf(slot);
        if (outputKey == nullptr) return fate::drop;
        const int32_t kept = kept_[static_cast<size_t>(slot)];
        if (kept > 0) {
            replacement = renamed_[static_cast<size_t>(kept - 1)].written;
            return fate::replace;
        }
        if (!asName) return fate::keep;
        // The output has no catalog /Dests: a name is written as the tree's string key.
        replacement = nameKeySyntax(*outputKey);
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
void C_destinationEdits::editLink(const char* text, const S_linkEntries& entries,
                                  std::vector<S_textEdit>& edits) {
    std::string replacement;
    if (const S_entry& dest = entries.dest; dest.found) {
        switch (fateOf(text, dest.value, dest.stop, replacement)) {
            case fate::drop:
                edits.push_back({dest.key, dest.stop, " "});
                break;
            case fate::replace:
                edits.push_back({dest.value, dest.stop, std::move(replacement)});
                break;
            case fate::keep:
                break;
        }
    }
    const S_entry& action = entries.action;
    if (!action.found) return;
    if (opensDictionary(text, action.value, action.stop)) {
        const S_linkEntries inner(text, action.value + 2, action.stop);
        if (!inner.isGoTo(text) || !inner.d.found) return;
        switch (fateOf(text, inner.d.value, inner.d.stop, replacement)) {
            case fate::drop:
                // The annotation stays, without an action.
                edits.push_back({action.key, action.stop, " "});
                break;
            case fate::replace:
                edits.push_back({inner.d.value, inner.d.stop, std::move(replacement)});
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
    if (pages_ != nullptr &&
        pdfValue::readReference(text, action.value, action.stop, number, generation) &&
        input_.resolver().gotoObjectPage(number, page) && !leadsInto(page))
        edits.push_back({action.key, action.stop, " "});
}

// A GoTo action object: reached from elsewhere than a link, it leads nowhere rather than
// to another input's name.
void C_destinationEdits::editGoTo(const char* text, const S_linkEntries& entries,
                                  std::vector<S_textEdit>& edits) {
    const S_entry& d = entries.d;
    if (!entries.isGoTo(text) || !d.found) return;
    const size_t p = pdfValue::skipSpace(text, d.value, d.stop);
    // Explicit destinations lead where the transfer of their page says.
    if (p >= d.stop || text[p] == '[' || isDigit(static_cast<unsigned char>(text[p]))) return;
    std::string replacement;
    switch (fateOf(text, d.value, d.stop, replacement)) {
        case fate::drop:
            edits.push_back({d.value, d.stop, "null"});
            break;
        case fate::replace:
            edits.push_back({d.value, d.stop, std::move(replacement)});
            break;
        case fate::keep:
            break;
    }
}

void C_destinationEdits::edit(const char* text, size_t begin, size_t end,
                              std::vector<S_textEdit>& edits) {
    if (!mayLead(text, begin, end)) return;
    const size_t b = pdfValue::skipSpace(text, begin, end);
    // A page's /Annots value, copied as a value of the page.
    if (b < end && text[b] == '[') {
        editAnnotations(text, b, pdfValue::pastValue(text, b, end), edits);
        return;
    }
    if (!opensDictionary(text, b, end)) return;
    const S_linkEntries entries(text, b + 2, end);
    editLink(text, entries, edits);
    editGoTo(text, entries, edits);
    // Annotations written in place in a page's /Annots.
    if (entries.annots.found)
        editAnnotations(text, entries.annots.value, entries.annots.stop, edits);
}

// The annotations written in place in the array text[begin, stop).
void C_destinationEdits::editAnnotations(const char* text, size_t begin, size_t stop,
                                         std::vector<S_textEdit>& edits) {
    if (begin >= stop || text[begin] != '[') return;
    size_t p = begin + 1;
    while (true) {
        p = pdfValue::skipSpace(text, p, stop);
        if (p >= stop || text[p] == ']') break;
        const size_t next = pdfValue::pastValue(text, p, stop);
        if (opensDictionary(text, p, next)) editLink(text, S_linkEntries(text, p + 2, next), edits);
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
