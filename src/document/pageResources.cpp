// Which resources a page uses: the names its content streams and its annotations'
// appearance streams give to the operators that look up resources, followed through
// the forms, patterns, soft masks and Type 3 glyphs they draw, each of which may name
// more. A name counts under its category whichever dictionary it is looked up in: a
// form with resources of its own that lacks a name is drawn by some readers with the
// page's entry. Whatever cannot be read or decoded keeps the page's resources whole.
#include "document/pageResources.h"

#include <algorithm>
#include <new>
#include <set>
#include <unordered_set>
#include <utility>

#include "document/inputDocument.h"
#include "document/transferMap.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/pdfValue.h"
#include "syntax/streamExtent.h"
#include "syntax/streamFilters.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Content that decodes to more than this is not scanned: the page keeps its resources.
constexpr size_t maxContentBytes = size_t{1} << 26;
// Streams, forms and glyphs one page may lead to before the walk gives up on it.
constexpr size_t maxPageWalk = 200000;
// What the walks and the entries weighed of all the pages of an input may add up to, per
// object of the input and over that; past it the later pages keep their resources. A
// stream visited, whose names are all looked up, weighs as much as many entries weighed.
constexpr size_t walkStepsPerObject = 256;
constexpr size_t walkStepsBase = size_t{1} << 22;
constexpr size_t stepsPerVisit = 16;

struct S_entry {
    std::string name;  // decoded, without "/"
    std::string key;   // as written, with "/"
    std::string value;
    // For the entries of a resource category: what the value refers to when it is a
    // reference and nothing else; every page asks it again.
    int32_t number = 0;
};

// The value of the last entry of `key` in the dictionary body [begin, end): the one
// readers take, and the one the output keeps, when a damaged dictionary repeats it.
bool findLastKey(const char* text, size_t begin, size_t end, const char* key, size_t& valueStart,
                 size_t& valueStop) {
    bool found = false;
    size_t from = begin;
    size_t start = 0;
    size_t stop = 0;
    while (from < end && pdfValue::findKey(text, from, end, key, start, stop)) {
        found = true;
        valueStart = start;
        valueStop = stop;
        from = std::max(stop, start + 1);
        // A key given again is found only where its bytes are: mostly they are not, and
        // the rest of the dictionary is not walked.
        if (from >= end || findBytes(key, text + from, end - from) < 0) break;
    }
    return found;
}

std::string trimmedValue(const char* text, size_t begin, size_t end) {
    begin = pdfValue::skipSpace(text, begin, end);
    while (end > begin && isWhite(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text + begin, end - begin);
}

// The object number of a value that is a reference and nothing else, or 0.
int32_t referenceIn(const std::string& value) {
    int32_t number = 0;
    int32_t generation = 0;
    const char* text = value.data();
    const size_t end = value.size();
    if (!pdfValue::readReference(text, 0, end, number, generation)) return 0;
    const size_t p = pdfValue::skipSpace(text, 0, end);
    return pdfValue::skipSpace(text, pdfValue::pastValue(text, p, end), end) == end ? number : 0;
}

// The entries of the dictionary text `text` (from its "<<"), the last of a key given
// twice; false when it is no dictionary whose keys can be read.
bool readEntries(const std::string& text, std::vector<S_entry>& entries) {
    entries.clear();
    const char* t = text.data();
    size_t begin = 0;
    size_t end = 0;
    if (!pdfValue::dictionaryBody(t, 0, text.size(), begin, end)) return false;
    std::unordered_map<std::string, size_t> seen;
    size_t p = pdfValue::skipSpace(t, begin, end);
    while (p < end) {
        std::string name;
        size_t keyEnd = 0;
        if (!pdfValue::readName(t, p, end, name, keyEnd)) return false;
        const size_t valueStart = pdfValue::skipSpace(t, keyEnd, end);
        if (valueStart >= end) return false;
        const size_t valueStop = pdfValue::pastValue(t, valueStart, end);
        S_entry entry{name, std::string(t + p, keyEnd - p), trimmedValue(t, valueStart, valueStop)};
        const auto known = seen.find(name);
        if (known != seen.end()) {
            entries[known->second] = std::move(entry);
        } else {
            seen.emplace(name, entries.size());
            entries.push_back(std::move(entry));
        }
        p = pdfValue::skipSpace(t, valueStop, end);
    }
    return true;
}

// " key value", added without a string made for it on the way.
void appendEntry(std::string& text, const std::string& key, const std::string& value) {
    text += ' ';
    text += key;
    text += ' ';
    text += value;
}

const S_entry* findEntry(const std::vector<S_entry>& entries, const char* name) {
    for (const S_entry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool isCategoryFollowed(size_t category) {
    return category == categoryFont || category == categoryXObject ||
           category == categoryExtGState || category == categoryPattern;
}

int categoryOf(const std::string& name) {
    for (size_t c = 0; c < resourceCategoryCount; ++c)
        if (name == resourceCategoryKey(c) + 1) return static_cast<int>(c);
    return -1;
}

}  // namespace

struct C_pageResources::S_dictionary {
    bool readable = false;
    std::vector<S_entry> top;
    struct S_category {
        bool present = false;
        bool decidable = false;
        std::vector<S_entry> entries;
        std::unordered_map<std::string, size_t> index;
    };
    S_category categories[resourceCategoryCount];
};

struct C_pageResources::S_stream {
    bool readable = false;
    bool content = false;  // drawn: a content stream, a form, a tiling pattern, a glyph
    S_contentNames names;
    std::string ownResources;  // its /Resources value text; empty without one
};

struct C_pageResources::S_font {
    bool readable = false;
    // A Type 3 font without resources draws its glyphs with those of the page.
    std::vector<int32_t> glyphs;
};

namespace {

class C_reader {
  public:
    explicit C_reader(C_inputDocument& input) : input_(input) {}

    // Whether object `number` is one the file holds; one it lacks reads as null.
    bool present(int32_t number) {
        const S_xrefEntry* entry = input_.xref()->entry(number);
        return entry != nullptr && entry->type == 'n';
    }

    bool read(int32_t number, S_objectText& out) { return input_.readObject(number, out); }

    // The value with a reference replaced by the text of what it names (a stream's
    // dictionary); false when the object cannot be read. A missing object gives "null".
    bool direct(const std::string& value, std::string& out) {
        const int32_t number = referenceIn(value);
        if (number == 0) {
            out = value;
            return true;
        }
        if (!present(number)) {
            out = "null";
            return true;
        }
        S_objectText text;
        if (!read(number, text)) return false;
        out = trimmedValue(text.bytes.data(), text.bodyStart, text.dictEnd);
        return true;
    }

    // The decoded data of a stream object; false when they cannot be had whole.
    bool streamData(const S_objectText& object, size_t bodyBegin, size_t bodyEnd,
                    std::string& out) {
        S_streamLength found;
        if (!findStreamLength(object, found)) return false;
        const char* text = object.bytes.data();
        int64_t declared = -1;
        if (found.valueEnd > found.valueStart) {
            const std::string value(text + found.valueStart, found.valueEnd - found.valueStart);
            std::string resolved;
            int64_t number = -1;
            if (direct(value, resolved) &&
                readIntegerToken(resolved.data(), 0, resolved.size(), number) == resolved.size())
                declared = number;
        }
        int64_t length = measureStreamData(text, object.bodyEnd, found.dataStart, declared,
                                           endOfLine::keptAsData);
        const size_t available = object.bodyEnd - found.dataStart;
        if (length < 0 || static_cast<uint64_t>(length) > available)
            length = static_cast<int64_t>(available);
        size_t filterStart = 0;
        size_t filterStop = 0;
        if (!findLastKey(text, bodyBegin, bodyEnd, "/Filter", filterStart, filterStop)) {
            if (static_cast<uint64_t>(length) >= maxContentBytes) return false;
            out.assign(text + found.dataStart, static_cast<size_t>(length));
            return true;
        }
        const std::string data(text + found.dataStart, static_cast<size_t>(length));
        const std::string filter(text + filterStart, filterStop - filterStart);
        size_t parmsStart = 0;
        size_t parmsStop = 0;
        std::string parms;
        const bool hasParms =
            findLastKey(text, bodyBegin, bodyEnd, "/DecodeParms", parmsStart, parmsStop);
        if (hasParms) parms.assign(text + parmsStart, parmsStop - parmsStart);
        const referenceResolver resolve = [this](int32_t number, std::string& value) {
            S_objectText target;
            if (!read(number, target)) return false;
            value.assign(target.bytes, target.bodyStart, target.bodyEnd - target.bodyStart);
            return true;
        };
        const filterResult result = decodeStreamData(data, &filter, hasParms ? &parms : nullptr,
                                                     maxContentBytes, out, resolve);
        return result == filterResult::decoded && out.size() < maxContentBytes;
    }

  private:
    C_inputDocument& input_;
};

void readDictionary(C_reader& reader, const std::string& value,
                    C_pageResources::S_dictionary& dictionary) {
    std::string text;
    if (!reader.direct(value, text) || !readEntries(text, dictionary.top)) return;
    dictionary.readable = true;
    for (const S_entry& entry : dictionary.top) {
        const int c = categoryOf(entry.name);
        if (c < 0) continue;
        auto& category = dictionary.categories[c];
        category.present = true;
        std::string body;
        if (!reader.direct(entry.value, body) || !readEntries(body, category.entries)) continue;
        category.decidable = true;
        for (size_t k = 0; k < category.entries.size(); ++k) {
            S_entry& named = category.entries[k];
            named.number = referenceIn(named.value);
            category.index[named.name] = k;
        }
    }
}

// The soft mask group of a graphics state dictionary text: 0 without one, -1 when it
// cannot be read.
int32_t softMaskOf(C_reader& reader, const std::string& state) {
    std::vector<S_entry> entries;
    if (!readEntries(state, entries)) return state == "null" ? 0 : -1;
    const S_entry* mask = findEntry(entries, "SMask");
    if (mask == nullptr) return 0;
    std::string text;
    if (!reader.direct(mask->value, text)) return -1;
    if (text.size() < 2 || text[0] != '<' || text[1] != '<') return 0;  // /None
    if (!readEntries(text, entries)) return -1;
    const S_entry* group = findEntry(entries, "G");
    return group == nullptr ? 0 : referenceIn(group->value);
}

void readFont(C_reader& reader, const std::string& value, C_pageResources::S_font& font) {
    std::string text;
    std::vector<S_entry> entries;
    if (!reader.direct(value, text)) return;
    if (!readEntries(text, entries)) {
        font.readable = text == "null";
        return;
    }
    font.readable = true;
    const S_entry* subtype = findEntry(entries, "Subtype");
    if (subtype == nullptr || subtype->value != "/Type3" || findEntry(entries, "Resources")) return;
    const S_entry* procs = findEntry(entries, "CharProcs");
    std::vector<S_entry> glyphs;
    std::string procText;
    if (procs == nullptr) return;
    if (!reader.direct(procs->value, procText) || !readEntries(procText, glyphs)) {
        font.readable = false;
        return;
    }
    for (const S_entry& glyph : glyphs)
        if (const int32_t number = referenceIn(glyph.value)) font.glyphs.push_back(number);
}

}  // namespace

C_pageResources::C_pageResources(C_inputDocument& input) : input_(input) {}
C_pageResources::~C_pageResources() = default;

C_pageResources& C_inputDocument::pageResources() {
    if (pageResources_ == nullptr) pageResources_ = std::make_unique<C_pageResources>(*this);
    return *pageResources_;
}

const C_pageResources::S_stream& C_pageResources::stream(int32_t number) {
    std::unique_ptr<S_stream>& slot = streams_[number];
    if (slot != nullptr) return *slot;
    slot = std::make_unique<S_stream>();
    S_stream& s = *slot;
    C_reader reader(input_);
    if (!reader.present(number)) {
        s.readable = true;
        return s;
    }
    S_objectText object;
    if (!reader.read(number, object)) return s;
    s.readable = true;
    if (object.compressed || object.dictEnd >= object.bodyEnd) return s;
    const char* text = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (!findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd)) return s;
    size_t start = 0;
    size_t stop = 0;
    if (findLastKey(text, bodyBegin, bodyEnd, "/Subtype", start, stop) &&
        (pdfValue::isName(text, start, stop, "/Image") ||
         pdfValue::isName(text, start, stop, "/PS")))
        return s;
    s.readable = false;
    // Data in a file of their own are not to be had.
    if (findLastKey(text, bodyBegin, bodyEnd, "/F", start, stop)) return s;
    std::string data;
    if (!reader.streamData(object, bodyBegin, bodyEnd, data)) return s;
    if (!scanContentNames(data.data(), data.size(), s.names)) return s;
    if (findLastKey(text, bodyBegin, bodyEnd, "/Resources", start, stop))
        s.ownResources = trimmedValue(text, start, stop);
    s.readable = true;
    s.content = true;
    return s;
}

const C_pageResources::S_font& C_pageResources::font(int32_t number) {
    std::unique_ptr<S_font>& slot = fonts_[number];
    if (slot == nullptr) {
        slot = std::make_unique<S_font>();
        C_reader reader(input_);
        readFont(reader, std::to_string(number) + " 0 R", *slot);
    }
    return *slot;
}

int32_t C_pageResources::softMaskGroup(int32_t number) {
    const auto known = softMasks_.find(number);
    if (known != softMasks_.end()) return known->second;
    C_reader reader(input_);
    std::string text;
    const int32_t group =
        reader.direct(std::to_string(number) + " 0 R", text) ? softMaskOf(reader, text) : -1;
    softMasks_.emplace(number, group);
    return group;
}

const C_pageResources::S_dictionary& C_pageResources::formResources(int32_t number) {
    std::unique_ptr<S_dictionary>& slot = formDictionaries_[number];
    if (slot == nullptr) {
        slot = std::make_unique<S_dictionary>();
        C_reader reader(input_);
        readDictionary(reader, stream(number).ownResources, *slot);
    }
    return *slot;
}

const C_pageResources::S_dictionary& C_pageResources::pageDictionary(const std::string& resources) {
    if (const int32_t number = referenceIn(resources)) {
        std::unique_ptr<S_dictionary>& slot = pageDictionaries_[number];
        if (slot == nullptr) {
            slot = std::make_unique<S_dictionary>();
            C_reader reader(input_);
            readDictionary(reader, resources, *slot);
        }
        return *slot;
    }
    if (lastDictionary_ == nullptr || resources != lastResources_) {
        lastDictionary_.reset();
        auto dictionary = std::make_unique<S_dictionary>();
        C_reader reader(input_);
        readDictionary(reader, resources, *dictionary);
        lastResources_ = resources;
        lastDictionary_ = std::move(dictionary);
    }
    return *lastDictionary_;
}

// One page: the names used so far, and the streams still to read with the dictionary
// their names are looked up in.
class C_pageResources::C_pageWalk {
  public:
    C_pageWalk(C_pageResources& owner, const S_dictionary& page) : owner_(owner), page_(page) {
        // Device colours are drawn in these where they are given: no operator names them.
        for (const char* name : {"DefaultGray", "DefaultRGB", "DefaultCMYK"})
            used_[categoryColorSpace].insert(name);
    }

    bool push(int32_t number, const S_dictionary* lookup) {
        if (number <= 0) return true;
        if (!visited_.emplace(number, lookup).second) return true;
        if (visited_.size() > maxPageWalk || !owner_.takeWalkSteps(stepsPerVisit)) return false;
        pending_.emplace_back(number, lookup);
        return true;
    }

    bool drain() {
        while (!pending_.empty()) {
            const auto [number, lookup] = pending_.back();
            pending_.pop_back();
            const S_stream& s = owner_.stream(number);
            if (!s.readable) return false;
            if (!s.content) continue;
            const S_dictionary* own = lookup;
            if (!s.ownResources.empty()) {
                const S_dictionary& resources = owner_.formResources(number);
                if (resources.readable) own = &resources;
            }
            if (!addNames(s.names, *own)) return false;
        }
        return true;
    }

    bool uses(size_t category, const std::string& name) const {
        return used_[category].count(name) != 0;
    }

  private:
    bool addNames(const S_contentNames& names, const S_dictionary& lookup) {
        for (size_t c = 0; c < resourceCategoryCount; ++c) {
            for (const std::string& name : names.names[c])
                if (!addName(c, name, lookup)) return false;
            for (const std::string& name : names.trailing)
                if (!addName(c, name, lookup)) return false;
        }
        return true;
    }

    bool addName(size_t category, const std::string& name, const S_dictionary& lookup) {
        if (used_[category].insert(name).second && !resolve(category, name, page_)) return false;
        return &lookup == &page_ || resolve(category, name, lookup);
    }

    // Queues what the entry of `name` in `dictionary` draws.
    bool resolve(size_t category, const std::string& name, const S_dictionary& dictionary) {
        const S_dictionary::S_category& entries = dictionary.categories[category];
        if (!entries.present) return true;
        if (!entries.decidable) return !isCategoryFollowed(category);
        const auto found = entries.index.find(name);
        if (found == entries.index.end()) return true;
        const std::string& value = entries.entries[found->second].value;
        const int32_t number = entries.entries[found->second].number;
        switch (category) {
            case categoryXObject:
            case categoryPattern:
                return push(number, &dictionary);
            case categoryExtGState: {
                C_reader reader(owner_.input_);
                const int32_t group =
                    number != 0 ? owner_.softMaskGroup(number) : softMaskOf(reader, value);
                return group >= 0 && push(group, &dictionary);
            }
            case categoryFont: {
                S_font inlineFont;
                if (number == 0) {
                    C_reader reader(owner_.input_);
                    readFont(reader, value, inlineFont);
                }
                const S_font& font = number != 0 ? owner_.font(number) : inlineFont;
                if (!font.readable) return false;
                for (int32_t glyph : font.glyphs)
                    if (!push(glyph, &dictionary)) return false;
                return true;
            }
            default:
                return true;
        }
    }

    C_pageResources& owner_;
    const S_dictionary& page_;
    std::unordered_set<std::string> used_[resourceCategoryCount];
    std::vector<std::pair<int32_t, const S_dictionary*>> pending_;
    std::set<std::pair<int32_t, const S_dictionary*>> visited_;
};

namespace {

// The object numbers an array text or a reference to one holds; false when it cannot
// be read.
bool referencesIn(C_reader& reader, const std::string& value, std::vector<int32_t>& numbers) {
    std::string text;
    if (!reader.direct(value, text)) return false;
    if (!text.empty() && text[0] == '[') readReferenceNumbers(text.data(), text.size(), numbers);
    return true;
}

// The elements of an array text, each as written.
std::vector<std::string> arrayElements(const std::string& text) {
    std::vector<std::string> elements;
    const char* t = text.data();
    const size_t end = text.size();
    if (end == 0 || t[0] != '[') return elements;
    size_t p = pdfValue::skipSpace(t, 1, end);
    while (p < end && t[p] != ']') {
        const size_t stop = pdfValue::pastValue(t, p, end);
        elements.emplace_back(t + p, stop - p);
        p = pdfValue::skipSpace(t, stop, end);
    }
    return elements;
}

}  // namespace

bool C_pageResources::takeWalkSteps(size_t steps) {
    if (walkBound_ == 0) {
        const int32_t objects = input_.xref() != nullptr ? input_.xref()->count() : 0;
        walkBound_ = walkStepsPerObject * static_cast<size_t>(std::max(objects, 0)) + walkStepsBase;
    }
    if (walkSteps_ > walkBound_ || steps > walkBound_ - walkSteps_) {
        walkSteps_ = walkBound_ + 1;
        return false;
    }
    walkSteps_ += steps;
    return true;
}

bool C_pageResources::sharedByPages(int32_t number) {
    if (!pageUsesRead_) {
        pageUsesRead_ = true;
        const int32_t pages = input_.pageCount();
        for (int32_t p = 1; p <= pages; ++p) {
            const pageNode* node = input_.pageRecord(p);
            if (node == nullptr) continue;
            S_objectText object;
            if (node->objectNumber == 0)
                object = directObjectText(node->directText);
            else if (!input_.readObject(node->objectNumber, object))
                continue;
            const char* text = object.bytes.data();
            size_t begin = 0;
            size_t end = 0;
            size_t start = 0;
            size_t stop = 0;
            if (!findDictionaryBody(text, object.bodyStart, object.dictEnd, begin, end) ||
                !findLastKey(text, begin, end, "/Resources", start, stop))
                continue;
            if (const int32_t named = referenceIn(trimmedValue(text, start, stop)))
                ++pageUses_[named];
        }
    }
    const auto found = pageUses_.find(number);
    return found != pageUses_.end() && found->second > 1;
}

bool C_pageResources::reduce(const char* page, size_t bodyBegin, size_t bodyEnd,
                             const std::string& resources, bool inherited,
                             const C_transferMap* written, std::string& reduced) try {
    if (!inherited) {
        const int32_t number = referenceIn(resources);
        if (number == 0 || !sharedByPages(number)) return false;
    }
    if (!takeWalkSteps(0)) return false;
    const S_dictionary& dictionary = pageDictionary(resources);
    if (!dictionary.readable) return false;
    C_reader reader(input_);
    C_pageWalk walk(*this, dictionary);

    size_t start = 0;
    size_t stop = 0;
    if (findLastKey(page, bodyBegin, bodyEnd, "/Contents", start, stop)) {
        const std::string value = trimmedValue(page, start, stop);
        if (const int32_t number = referenceIn(value)) {
            // A reference to a stream, or to an array of them.
            S_objectText object;
            if (reader.present(number)) {
                if (!reader.read(number, object)) return false;
                if (object.dictEnd >= object.bodyEnd || object.compressed) {
                    std::vector<int32_t> numbers;
                    if (!referencesIn(reader, value, numbers)) return false;
                    for (int32_t n : numbers)
                        if (!walk.push(n, &dictionary)) return false;
                } else if (!walk.push(number, &dictionary)) {
                    return false;
                }
            }
        } else {
            std::vector<int32_t> numbers;
            if (!referencesIn(reader, value, numbers)) return false;
            for (int32_t n : numbers)
                if (!walk.push(n, &dictionary)) return false;
        }
    }

    if (findLastKey(page, bodyBegin, bodyEnd, "/Annots", start, stop)) {
        std::string annotations;
        if (!reader.direct(trimmedValue(page, start, stop), annotations)) return false;
        for (const std::string& element : arrayElements(annotations)) {
            std::string annotation;
            std::vector<S_entry> entries;
            if (!reader.direct(element, annotation)) return false;
            if (!readEntries(annotation, entries)) continue;
            const S_entry* appearance = findEntry(entries, "AP");
            std::string appearances;
            if (appearance == nullptr) continue;
            if (!reader.direct(appearance->value, appearances)) return false;
            if (!readEntries(appearances, entries)) continue;
            for (const S_entry& kind : entries) {
                if (kind.name != "N" && kind.name != "R" && kind.name != "D") continue;
                // A stream, or a dictionary of streams by appearance state.
                const int32_t number = referenceIn(kind.value);
                std::string states;
                std::vector<S_entry> stateEntries;
                if (number != 0) {
                    S_objectText object;
                    if (!reader.present(number)) continue;
                    if (!reader.read(number, object)) return false;
                    if (object.dictEnd < object.bodyEnd && !object.compressed) {
                        if (!walk.push(number, &dictionary)) return false;
                        continue;
                    }
                    states = trimmedValue(object.bytes.data(), object.bodyStart, object.bodyEnd);
                } else {
                    states = kind.value;
                }
                if (!readEntries(states, stateEntries)) continue;
                for (const S_entry& state : stateEntries)
                    if (!walk.push(referenceIn(state.value), &dictionary)) return false;
            }
        }
    }
    if (!walk.drain()) return false;

    std::string text = "<<";
    bool dropped = false;
    for (const S_entry& entry : dictionary.top) {
        const int c = categoryOf(entry.name);
        if (c < 0 || !dictionary.categories[c].decidable) {
            appendEntry(text, entry.key, entry.value);
            continue;
        }
        const auto& category = dictionary.categories[c];
        if (!takeWalkSteps(category.entries.size())) return false;
        std::string kept;
        size_t keptCount = 0;
        for (const S_entry& named : category.entries) {
            const int32_t number = written != nullptr ? named.number : 0;
            if (!walk.uses(static_cast<size_t>(c), named.name) &&
                (number == 0 || written->find(number) == 0))
                continue;
            appendEntry(kept, named.key, named.value);
            ++keptCount;
        }
        if (keptCount == category.entries.size()) {
            appendEntry(text, entry.key, entry.value);
            continue;
        }
        dropped = true;
        if (keptCount != 0) text += " " + entry.key + " <<" + kept + " >>";
    }
    if (!dropped) return false;
    text += " >>";
    reduced.swap(text);
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace colvane
