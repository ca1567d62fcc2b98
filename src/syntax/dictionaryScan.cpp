#include "syntax/dictionaryScan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/diagnostics.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

const char pageTypeName[] = "/Page";
constexpr size_t pageTypeLength = sizeof pageTypeName - 1;
constexpr size_t typeKeyLength = sizeof "/Type" - 1;
constexpr size_t lengthKeyLength = sizeof "/Length" - 1;
// Bytes shown on each side of a near miss.
constexpr size_t nearMissContext = 3;

bool endsReference(const char* text, size_t after, size_t end) {
    if (after >= end) return true;
    return !isRegular(static_cast<unsigned char>(text[after]));
}

}  // namespace

int64_t findKeyOutsideStrings(const char* text, size_t begin, size_t end, const char* pattern) {
    if (begin >= end) return -1;
    int64_t at = findOutsideStrings(pattern, text + begin, end - begin);
    return at < 0 ? -1 : at + static_cast<int64_t>(begin);
}

int32_t numberAt(const char* text, size_t from, size_t end) {
    from = skipWhiteAndComments(text, from, end);
    if (from >= end) return 0;
    int64_t n = readNumber(text + from, text + end);
    if (n < 0 || n > INT32_MAX) return 0;
    return static_cast<int32_t>(n);
}

bool isReferenceValue(const char* text, size_t from, size_t end) {
    while (from < end && isLow(static_cast<unsigned char>(text[from]))) ++from;
    from = skipWhiteAndComments(text, from, end);
    return referenceEnd(text, from, end) != 0;
}

bool startsLikeReference(const char* text, size_t length) {
    if (text == nullptr) return false;
    size_t i = 0;
    for (int part = 0; part < 2; ++part) {
        while (i < length && isDigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= length || text[i] != ' ') return false;
        ++i;
    }
    return i < length && text[i] == 'R';
}

size_t skipBlanks(const char* text, size_t from, size_t end) {
    while (from < end && text[from] == ' ') ++from;
    return from;
}

int32_t nameTreeRootAt(const char* text, size_t key, size_t end) {
    // The key's name ends at white space too, a line break included.
    size_t p = key < end && text[key] == '/' ? key + 1 : key;
    p = regularEnd(text, p, end);
    p = skipWhiteAndComments(text, p, end);
    if (p >= end || !isDigit(static_cast<unsigned char>(text[p]))) return 0;
    int64_t root = readNumber(text + p, text + end);
    if (root <= 0 || root > INT32_MAX) return 0;
    return static_cast<int32_t>(root);
}

pageTreeKind pageTreeKindOf(const S_objectText& object) {
    const char* text = object.bytes.data();
    int64_t key = findTypeKey(object);
    if (key < 0) return pageTreeKind::none;
    size_t p = static_cast<size_t>(key) + 1;
    size_t end = object.bodyEnd;
    while (p < end && text[p] != '/') ++p;
    if (p + pageTypeLength > end || std::memcmp(text + p, pageTypeName, pageTypeLength) != 0)
        return pageTreeKind::none;
    if (p + pageTypeLength < end && text[p + pageTypeLength] == 's') return pageTreeKind::pages;
    return pageTreeKind::page;
}

bool isPageDictionary(const S_objectText& object) {
    const char* text = object.bytes.data();
    int64_t key = findTypeKey(object);
    if (key < 0) return false;
    size_t p = skipLow(text, static_cast<size_t>(key) + typeKeyLength, object.bodyEnd);
    if (p + pageTypeLength > object.bodyEnd ||
        std::memcmp(text + p, pageTypeName, pageTypeLength) != 0)
        return false;
    return !(p + pageTypeLength < object.bodyEnd && text[p + pageTypeLength] == 's');
}

void scanPageKeys(const char* begin, const char* end, const std::function<bool(int32_t)>& wanted,
                  std::vector<S_keyValue>& found) {
    const char* p = begin;
    while (p < end) {
        p = nextKey(p, end);
        if (p >= end) break;
        int32_t id = lookupKeyId(p, end, pageKeys);
        if (id != 0 && wanted(id)) {
            p += keyNameLength(id, pageKeys);
            size_t length = valueLength(p, end);
            found.push_back({id, std::string(p, length)});
            p += length;
            continue;
        }
        ++p;
        while (p < end && *p != ' ' && *p != '/' && *p != '[' && *p != '<' && *p != '(') ++p;
        if (p < end) p += valueLength(p, end);
    }
}

void keepLastOfEachKey(std::vector<S_keyValue>& found) {
    if (found.size() < 2) return;
    std::unordered_set<int32_t> seen;
    size_t kept = found.size();
    for (size_t k = found.size(); k-- > 0;) {
        if (!seen.insert(found[k].keyId).second) continue;
        --kept;
        if (kept != k) found[kept] = std::move(found[k]);
    }
    found.erase(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept));
}

namespace {

// Dictionaries of up to this many entries are checked for repeats pair by pair.
constexpr size_t pairwiseEntries = 16;

// The bytes that matter inside an array: what opens or closes a container, a string
// or a comment. Names and numbers there are no keys and are passed over.
struct S_arrayStops {
    bool stop[256];
    constexpr S_arrayStops() : stop() {
        for (unsigned char c : {'(', '<', '>', '[', ']', '%'}) stop[c] = true;
    }
};
constexpr S_arrayStops arrayStops{};

// Up to this many names are compared for the quick answer; a text with more is searched.
constexpr size_t quickNames = 32;

// Whether two names in text[begin, end) may be the same bytes. Every key is a name, so
// where all names differ no dictionary gives a key twice, and most objects (a link, a
// page, a font) are known so from their names alone. Names in strings and arrays count
// too: they can only make the answer yes, and the search then decides.
bool mayRepeatName(const char* text, size_t begin, size_t end) {
    struct S_name {
        size_t start;  // after the "/"
        size_t length;
    };
    S_name names[quickNames];
    size_t count = 0;
    uint64_t seen = 0;  // a bit per sign (length, first and last byte) of the names so far
    size_t p = begin;
    while (p < end) {
        const void* slash = std::memchr(text + p, '/', end - p);
        if (slash == nullptr) break;
        const size_t start = static_cast<size_t>(static_cast<const char*>(slash) - text) + 1;
        size_t q = start;
        while (q < end && isRegular(static_cast<unsigned char>(text[q]))) ++q;
        const size_t length = q - start;
        uint64_t sign = length;
        if (length > 0)
            sign = sign << 16 | static_cast<unsigned char>(text[start]) << 8 |
                   static_cast<unsigned char>(text[q - 1]);
        const uint64_t bit = uint64_t{1} << ((sign * 0x9E3779B97F4A7C15u) >> 58);
        if ((seen & bit) != 0) {
            for (size_t k = 0; k < count; ++k) {
                if (names[k].length == length &&
                    std::memcmp(text + names[k].start, text + start, length) == 0)
                    return true;
            }
        }
        if (count == quickNames) return true;
        seen |= bit;
        names[count++] = {start, length};
        p = q;
    }
    return false;
}

}  // namespace

// Spans for entries_[first, size) of one dictionary whose key comes again later.
void C_repeatedKeys::addRepeated(const char* text, size_t end, size_t first,
                                 std::vector<S_textSpan>& spans) {
    const size_t n = entries_.size() - first;
    if (n < 2) return;
    auto keyLength = [&](size_t k) {
        return entries_[first + k].keyEnd - entries_[first + k].keyStart;
    };
    auto sameKey = [&](size_t a, size_t b) {
        return keyLength(a) == keyLength(b) &&
               std::memcmp(text + entries_[first + a].keyStart, text + entries_[first + b].keyStart,
                           keyLength(a)) == 0;
    };
    auto addSpan = [&](size_t k) {
        const S_entry& e = entries_[first + k];
        size_t to = e.valueEnd;
        while (to < end && isWhite(static_cast<unsigned char>(text[to]))) ++to;
        spans.push_back({e.keyStart, to});
    };
    if (n <= pairwiseEntries) {
        for (size_t a = 0; a + 1 < n; ++a) {
            for (size_t b = a + 1; b < n; ++b) {
                if (!sameKey(a, b)) continue;
                addSpan(a);
                break;
            }
        }
        return;
    }
    order_.resize(n);
    for (size_t k = 0; k < n; ++k) order_[k] = k;
    // Equal keys stay in text order: each but the last of a run is repeated later.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
        const int c =
            std::memcmp(text + entries_[first + a].keyStart, text + entries_[first + b].keyStart,
                        std::min(keyLength(a), keyLength(b)));
        return c != 0 ? c < 0 : keyLength(a) < keyLength(b);
    });
    for (size_t k = 0; k + 1 < n; ++k)
        if (sameKey(order_[k], order_[k + 1])) addSpan(order_[k]);
}

void findRepeatedKeys(const char* text, size_t begin, size_t end, std::vector<S_textSpan>& spans) {
    // Transfers come one object at a time: the working memory stays from one to the next.
    thread_local C_repeatedKeys finder;
    finder.find(text, begin, end, spans);
}

void C_repeatedKeys::find(const char* text, size_t begin, size_t end,
                          std::vector<S_textSpan>& spans) {
    spans.clear();
    if (!mayRepeatName(text, begin, end)) return;
    open_.clear();
    entries_.clear();
    // A value, or the part of one (a reference's), that ends at `to` in the innermost
    // container.
    auto valueTo = [&](size_t to) {
        if (open_.empty() || !open_.back().dictionary) return;
        if (entries_.size() > open_.back().firstEntry) entries_.back().valueEnd = to;
        open_.back().expectKey = true;
    };
    auto openContainer = [&](bool dictionary) {
        if (!open_.empty() && open_.back().dictionary) open_.back().expectKey = true;
        open_.push_back({dictionary, true, entries_.size()});
    };
    auto closeDictionary = [&]() {
        addRepeated(text, end, open_.back().firstEntry, spans);
        entries_.resize(open_.back().firstEntry);
        open_.pop_back();
    };
    size_t i = begin;
    while (i < end) {
        if (!open_.empty() && !open_.back().dictionary) {
            while (i < end && !arrayStops.stop[static_cast<unsigned char>(text[i])]) ++i;
            if (i >= end) break;
        }
        const S_token t = tokenAt(text, i, end);
        i = t.end;
        switch (t.kind) {
            case tokenKind::white:
            case tokenKind::comment:
                break;
            case tokenKind::name:
                if (!open_.empty() && open_.back().dictionary && open_.back().expectKey) {
                    entries_.push_back({t.begin, t.end, t.end});
                    open_.back().expectKey = false;
                } else {
                    valueTo(i);
                }
                break;
            case tokenKind::literalString:
                // A string that never closes runs to the end: nothing after it is a key.
                if (t.closed) valueTo(i);
                break;
            case tokenKind::dictionaryOpen:
                openContainer(true);
                break;
            case tokenKind::dictionaryClose:
                // Arrays left open inside the dictionary close with it.
                while (!open_.empty() && !open_.back().dictionary) open_.pop_back();
                if (!open_.empty()) {
                    closeDictionary();
                    valueTo(i);
                }
                break;
            case tokenKind::arrayOpen:
                openContainer(false);
                break;
            case tokenKind::arrayClose:
                if (!open_.empty() && !open_.back().dictionary) {
                    open_.pop_back();
                    valueTo(i);
                }
                break;
            default:  // a number, a keyword, a string or a lone delimiter
                valueTo(i);
        }
    }
    while (!open_.empty()) {
        if (open_.back().dictionary)
            closeDictionary();
        else
            open_.pop_back();
    }
    if (spans.size() < 2) return;
    std::sort(spans.begin(), spans.end(),
              [](const S_textSpan& a, const S_textSpan& b) { return a.start < b.start; });
    // A repeat inside an entry that is left out goes with it.
    size_t kept = 1;
    for (size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].start < spans[kept - 1].end) continue;
        spans[kept++] = spans[k];
    }
    spans.resize(kept);
}

namespace {

// The first position in [from, end - 1) that holds white space followed by "R", or a
// "(" or "%" unless `plain`; end - 1 when there is none. memchr finds the candidates,
// window by window, and looks for strings and comments only before the next "R": a
// search that ran on at every call would make an object of many references cost their
// number times its length, or times the window.
size_t nextReferenceOrString(const char* text, size_t from, size_t end, bool plain) {
    constexpr size_t window = 512;
    const size_t last = end - 1;
    for (size_t at = from; at < last;) {
        const size_t stop = std::min(last, at + window);
        // White space in [at, stop) followed by "R": the "R" at r in [at + 1, stop].
        size_t candidate = stop;
        for (size_t r = at + 1; r <= stop;) {
            const void* p = std::memchr(text + r, 'R', stop + 1 - r);
            if (p == nullptr) break;
            r = static_cast<size_t>(static_cast<const char*>(p) - text);
            if (isWhite(static_cast<unsigned char>(text[r - 1]))) {
                candidate = r - 1;
                break;
            }
            ++r;
        }
        if (!plain) {
            size_t opening = candidate;
            for (const char c : {'(', '%'}) {
                const void* p = std::memchr(text + at, c, opening - at);
                if (p != nullptr) opening = static_cast<size_t>(static_cast<const char*>(p) - text);
            }
            if (opening < candidate) return opening;
        }
        if (candidate < stop) return candidate;
        at = stop;
    }
    return last;
}

}  // namespace

bool nextReference(const char* text, size_t begin, size_t& from, size_t end, size_t& refStart,
                   size_t& refEnd, int32_t& number, bool lastWasZero, bool& plain) {
    // The comments passed so far: a reference may have them between its parts.
    std::vector<S_commentSpan> comments;
    while (from + 1 < end) {
        const size_t blank = nextReferenceOrString(text, from, end, plain);
        if (blank + 1 >= end) {
            from = end;
            return false;
        }
        if (text[blank] == '(') {
            bool closed = false;
            const char* after = literalStringEnd(text + blank, text + end, closed);
            if (closed) {
                from = static_cast<size_t>(after - text);
            } else {
                plain = true;
                from = blank + 1;
            }
            continue;
        }
        if (text[blank] == '%') {
            size_t lineEnd = blank;
            while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
            comments.push_back({text + blank, text + lineEnd});
            from = lineEnd;
            continue;
        }
        size_t back = referenceStart(text + begin, text + blank, comments);
        if (back != 0 && back <= blank - begin && endsReference(text, blank + 2, end)) {
            refStart = blank - back;
            refEnd = blank + 2;
            int64_t n = readNumber(text + refStart, text + blank);
            number = (n > 0 && n <= INT32_MAX) ? static_cast<int32_t>(n) : 0;
            from = refEnd;
            return true;
        }
        if (lastWasZero && text[blank] == ' ') {
            size_t a = blank >= begin + nearMissContext ? blank - nearMissContext : begin;
            size_t b = std::min(blank + nearMissContext, end);
            diagnostics().warning(S_where{}, "mauvaise d\351tection %.*s\r\n",
                                  static_cast<int>(b - a), text + a);
        }
        from = blank + 2;
    }
    from = end;
    return false;
}

bool findStreamLength(const S_objectText& object, S_streamLength& found) {
    const char* text = object.bytes.data();
    if (object.compressed || object.dictEnd >= object.bodyEnd) return false;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    bool closed = false;
    if (!findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd, &closed))
        return false;
    size_t data = object.dictEnd + 6;  // "stream"
    if (data < object.bodyEnd && text[data] == '\r') ++data;
    if (data < object.bodyEnd && text[data] == '\n') ++data;
    found.dataStart = data;
    found.dictionaryClose = closed ? bodyEnd : 0;
    found.valueStart = 0;
    found.valueEnd = 0;
    int64_t key = findDictionaryKey(text, bodyBegin, bodyEnd, "/Length");
    while (key >= 0) {
        const size_t from = skipWhite(text, static_cast<size_t>(key) + lengthKeyLength, bodyEnd);
        found.valueStart = from;
        found.valueEnd = valueEnd(text, from, bodyEnd);
        key = findDictionaryKey(text, std::max(found.valueEnd, from + 1), bodyEnd, "/Length");
    }
    return true;
}

}  // namespace colvane
