/*
 * Adds the stamp fonts and the /Text procedure set to a page's /Resources by cutting dictionary
 * text into slices and joining it again. The work has two stages. prepareStampResources takes the
 * value as the input holds it and has a referenced font dictionary copied to the output with the
 * stamp fonts appended. Later, stampFontNames and mergeResources take the value in output form:
 * the first picks font names the page does not use, the second merges the text built with those
 * names. The stages share the stamp settings of the output, which record the font dictionaries
 * already extended and any unusual names used there.
 */
#include "stamps/stampResources.h"

#include <cstdio>
#include <exception>
#include <unordered_set>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "platform/diagnostics.h"
#include "stamps/stamps.h"
#include "syntax/objectText.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// What an indirect /ProcSet of a stamped page's own resources becomes: every set.
constexpr std::string_view fullProcedureSet = " [/PDF /Text /ImageB /ImageC /ImageI]";

// The result is a view into the same bytes, so it lasts only as long as the text it was cut from;
// blank text gives an empty view.
std::string_view trimLeading(std::string_view text) {
    size_t i = skipWhite(text.data(), 0, text.size());
    return text.substr(i);
}

// Both tests look at the first bytes only: leading blanks must be trimmed before, and a missing
// close goes unnoticed.
bool isDictionary(std::string_view v) { return v.size() >= 2 && v[0] == '<' && v[1] == '<'; }
bool isArray(std::string_view v) { return !v.empty() && v[0] == '['; }

// The object number of a value that is one reference "N G R" and nothing else; 0 otherwise.
int32_t referencedObject(std::string_view v) {
    const char* t = v.data();
    const size_t end = v.size();
    int64_t number = 0;
    int64_t generation = 0;
    size_t i = skipWhite(t, 0, end);
    size_t after = readUnsigned(t, i, end, number);
    if (after == 0) return 0;
    i = skipWhite(t, after, end);
    // Without a blank the digits would belong to one number, so "120R" is refused while "12 0 R"
    // gives 12. The generation only has to be present; it is not handed back.
    if (i == after) return 0;
    after = readUnsigned(t, i, end, generation);
    if (after == 0) return 0;
    i = skipWhite(t, after, end);
    if (i == after || i >= end || t[i] != 'R') return 0;
    ++i;
    // The "R" must be a whole token, which rules out "5 0 Rx"; the next test rules out anything
    // but blanks after it, such as a second reference.
    if (i < end && isRegular(static_cast<unsigned char>(t[i]))) return 0;
    if (skipWhite(t, i, end) != end) return 0;
    return static_cast<int32_t>(number);
}

// A container's text without its opening and closing delimiters of `width` bytes each
// (a close that is missing is not cut).
std::string_view inner(std::string_view v, size_t width) {
    // Needed before the cut, because substr throws when its start lies past the end of the view.
    if (v.size() < width) return std::string_view();
    std::string_view body = v.substr(width);
    const std::string_view close = width == 2 ? ">>" : "]";
    if (body.size() >= close.size() && body.substr(body.size() - close.size()) == close)
        body.remove_suffix(close.size());
    return body;
}

// Lists the names in an array's text, each with its "/": "[/PDF /Text]" gives "/PDF" and "/Text".
// The views point into `text`, which must outlive them.
std::vector<std::string_view> names(std::string_view text) {
    std::vector<std::string_view> found;
    const char* t = text.data();
    for (size_t i = 0; i < text.size();) {
        if (t[i] != '/') {
            ++i;
            continue;
        }
        size_t e = regularEnd(t, i + 1, text.size());
        found.push_back(text.substr(i, e - i));
        i = e;
    }
    return found;
}

// The merged value of a key that both the page and the stamp hold.
std::string mergedValue(C_outputDocument* document, std::string_view key, std::string_view v,
                        std::string_view s) {
    // Holds the text of a referenced object. `v` is pointed at it below, so it has to live until
    // the merged text is built.
    std::string resolved;
    if (int32_t n = referencedObject(v); n != 0) {
        if (document == nullptr) return std::string(v);
        // This dictionary took the stamp fonts when it was copied. Keeping the reference avoids
        // writing them a second time and leaves the dictionary shared between pages.
        if (key == "/Font" && document->stamps().stampedFontDictionaries.count(n) != 0)
            return std::string(v);
        if (!readContainerObject(*document, n, resolved)) return std::string(s);
        v = resolved;
    }
    // The keys are not compared here, so the stamp's font names must already differ from the
    // page's, which is what stampFontNames provides. "<</F1 5 0 R>>" and "<</F255 9 0 R>>" become
    // "<</F1 5 0 R /F255 9 0 R>>".
    if (isDictionary(v) && isDictionary(s)) {
        std::string out = "<<";
        out += inner(v, 2);
        out += ' ';
        out += inner(s, 2);
        out += ">>";
        return out;
    }
    // Arrays are joined as sets of names: the page's elements stay as written and only names it
    // lacks are added. "[/PDF]" with "[/Text]" gives "[/PDF /Text ]", while "[/PDF /Text]" gains
    // no name.
    if (isArray(v) && isArray(s)) {
        std::string out = "[";
        out += inner(v, 1);
        out += ' ';
        const std::vector<std::string_view> present = names(v);
        for (std::string_view name : names(s)) {
            bool there = false;
            for (std::string_view p : present) there = there || p == name;
            if (there) continue;
            out += name;
            out += ' ';
        }
        out += ']';
        return out;
    }
    // A value of no use (null, say, or a container of the wrong kind) gives way.
    return std::string(s);
}

// Offset of the entry whose key is `key`, or -1.
int64_t findEntry(std::string_view text, const std::vector<S_entrySlice>& entries,
                  std::string_view key) {
    // The number returned is the index into `entries`, not a position in the text. Keys are
    // compared with their "/", and the first of several equal keys wins.
    for (size_t i = 0; i < entries.size(); ++i)
        if (text.substr(entries[i].keyStart, entries[i].keyLength) == key)
            return static_cast<int64_t>(i);
    return -1;
}

// The usual stamp font names, or names beside them that the dictionary text does not use.
S_stampFontNames namesBeside(std::string_view fonts) {
    S_stampFontNames names;
    const std::string_view body = inner(fonts, 2);
    std::unordered_set<std::string_view> used;
    for (const S_entrySlice& e : parseEntries(body))
        used.insert(body.substr(e.keyStart, e.keyLength));
    // Each try passes one key of the dictionary: bounded by their count.
    for (size_t k = 1; used.count(names.number) != 0; ++k)
        names.number = "/F255_" + std::to_string(k);
    for (size_t k = 1; used.count(names.text) != 0; ++k) names.text = "/F256_" + std::to_string(k);
    return names;
}

// An empty `usual` means the font is not in use and stays empty, so callers can leave it out.
// Otherwise it must contain a blank, as "/F255 12 0 R" does; with the name "/F255_1" that gives
// "/F255_1 12 0 R".
std::string fontReference(const std::string& name, const std::string& usual) {
    // "/F255 N 0 R": the name replaced, the reference kept.
    return usual.empty() ? usual : name + usual.substr(usual.find(' '));
}

// Gives the input's font dictionary its output copy with the stamp fonts added, when
// that copy is still to be written. Only the output's copy changes: the input's object,
// which other pages may share, stays as it is.
void appendStampFonts(C_outputDocument& output, C_inputDocument& input, int32_t fonts) {
    S_stampSettings& stamps = output.stamps();
    C_transferMap* map = input.transferMap(output.writer());
    if (map == nullptr || map->find(fonts) != 0) return;
    if (input.isPageObject(fonts)) return;
    std::string own;
    // The names are chosen from the input's text, before the copy exists, because the addition has
    // to be complete when the copy is written.
    const S_stampFontNames names = readContainerObject(input, fonts, own) && isDictionary(own)
                                       ? namesBeside(own)
                                       : S_stampFontNames();
    std::string extra = fontReference(names.text, stamps.textFontRef);
    const std::string number = fontReference(names.number, stamps.numberFontRef);
    // The separating blank is added only when both fonts are in use, as in "/F256 8 0 R /F255 7 0
    // R".
    if (!extra.empty() && !number.empty()) extra += ' ';
    extra += number;
    int32_t copy = transferObjectAppending(output, input, fonts, extra.data(), extra.size());
    std::string written;
    // The extra goes in only when the object is a dictionary: see that it went in.
    if (copy != 0 && readContainerObject(output, copy, written) &&
        written.find(extra) != std::string::npos) {
        // From here on mergedValue keeps references to this copy, and stampFontNames answers from
        // the record instead of reading the dictionary. Without the entry the fonts already inside
        // would look like the page's own, and new names would be chosen beside them.
        stamps.stampedFontDictionaries.insert(copy);
        // Only unusual names are stored; a dictionary recorded without an entry here took the
        // usual ones.
        if (!names.isDefault()) stamps.stampedFontNames.emplace(copy, names);
    }
}

}  // namespace

// Walks the text key by key, storing offsets instead of pointers. In "<</Font 5 0 R>>" the key
// starts at 2 with length 5, and the value starts at 7, its leading blank included. Text without
// keys, such as a lone reference, gives an empty list, which mergeResources relies on.
std::vector<S_entrySlice> parseEntries(std::string_view text) {
    std::vector<S_entrySlice> entries;
    const char* t = text.data();
    const char* end = t + text.size();
    const char* p = t;
    while (p < end) {
        p = nextKey(p, end);
        if (p >= end) break;
        S_entrySlice e;
        e.keyStart = static_cast<size_t>(p - t);
        size_t keyEnd = regularEnd(t, e.keyStart + 1, text.size());
        e.keyLength = keyEnd - e.keyStart;
        e.valueStart = keyEnd;
        e.valueLength = valueLength(t + keyEnd, end);
        entries.push_back(e);
        // Continuing after the whole value keeps the keys of nested dictionaries out of the list.
        p = t + e.valueStart + e.valueLength;
    }
    return entries;
}

// A font whose object number is 0 has not been written and is left out. With both in use the font
// part reads, for instance, "/F255 7 0 R /F256 8 0 R"; with neither, the /Font dictionary is
// empty.
std::string stampResourcesText(const S_stampSettings& stamps, const S_stampFontNames& names) {
    std::string fonts;
    if (stamps.numberFontObject != 0) fonts = fontReference(names.number, stamps.numberFontRef);
    if (stamps.textFontObject != 0) {
        if (!fonts.empty()) fonts += ' ';
        fonts += fontReference(names.text, stamps.textFontRef);
    }
    return "<</ProcSet [/Text] /Font <<" + fonts + ">>>>";
}

// Follows up to two references, the resources and then their /Font, to reach the font dictionary's
// text. Wherever that fails the usual names are returned, since no name in use was found. The
// caller must build the stamp's resources with the result, or the merge could repeat a key.
S_stampFontNames stampFontNames(C_outputDocument& output, std::string_view resources) {
    std::string resolved;
    std::string_view r = trimLeading(resources);
    if (!isDictionary(r)) {
        const int32_t n = referencedObject(r);
        if (n == 0 || !readContainerObject(output, n, resolved) || !isDictionary(resolved))
            return S_stampFontNames();
        r = resolved;
    }
    const std::vector<S_entrySlice> entries = parseEntries(r);
    const int64_t font = findEntry(r, entries, "/Font");
    if (font < 0) return S_stampFontNames();
    const S_entrySlice& e = entries[static_cast<size_t>(font)];
    std::string_view fonts = trimLeading(r.substr(e.valueStart, e.valueLength));
    std::string fontText;
    if (!isDictionary(fonts)) {
        const int32_t n = referencedObject(fonts);
        const S_stampSettings& stamps = output.stamps();
        // A copy that took the stamp fonts already: the names it took them under.
        if (n != 0 && stamps.stampedFontDictionaries.count(n) != 0) {
            auto found = stamps.stampedFontNames.find(n);
            return found != stamps.stampedFontNames.end() ? found->second : S_stampFontNames();
        }
        if (n == 0 || !readContainerObject(output, n, fontText) || !isDictionary(fontText))
            return S_stampFontNames();
        fonts = fontText;
    }
    return namesBeside(fonts);
}

namespace {
// `stored`: whether the table places the object somewhere, checked first, so that an
// object not (yet) written gives no diagnostic.
template <typename Document>
bool readContainer(Document& document, bool stored, int32_t number, std::string& value) {
    // Cleared first and assigned only on success, so a false result leaves the value empty.
    value.clear();
    if (number <= 0 || !stored) return false;
    S_objectText object;
    if (!document.readObject(number, object)) return false;
    const char* t = object.bytes.data();
    size_t start = skipWhiteAndComments(t, object.bodyStart, object.dictEnd);
    if (start >= object.dictEnd) return false;
    std::string_view head(t + start, object.dictEnd - start);
    // Bytes between the end of the dictionary and the end of the body mean that a stream follows;
    // such an object is refused even though it begins with "<<".
    bool stream = object.dictEnd < object.bodyEnd;
    if (!(isDictionary(head) && !stream) && !(isArray(head) && !stream)) return false;
    bool closed = false;
    size_t end = valueEnd(t, start, object.dictEnd, &closed);
    // Text without its close would swallow whatever is written after it once merged into a page.
    if (!closed) return false;
    // The value begins exactly at its "<<" or "[", so callers can test its first bytes without
    // trimming.
    value.assign(t + start, end - start);
    return true;
}
}  // namespace

bool readContainerObject(C_inputDocument& document, int32_t number, std::string& value) {
    const C_pdfXrefTable* table = document.xref();
    const S_xrefEntry* entry = table != nullptr ? table->entry(number) : nullptr;
    // An object kept in an object stream has no file offset of its own, so either a stream number
    // or an offset counts as stored.
    const bool stored =
        entry != nullptr && entry->type == 'n' && (entry->objectStream != 0 || entry->offset > 0);
    return readContainer(document, stored, number, value);
}

bool readContainerObject(C_outputDocument& document, int32_t number, std::string& value) {
    const S_outputEntry* entry = document.xref()->entry(number);
    const bool stored = entry != nullptr && entry->type == 'n' && entry->offset > 0;
    return readContainer(document, stored, number, value);
}

// Page entries come first, in their order, and a key the stamp also holds gets a merged value; the
// stamp's remaining entries follow. A page with /Font and /ExtGState thus keeps both, with the
// stamp fonts inside /Font, and gains /ProcSet at the end.
std::string mergeResources(C_outputDocument* document, std::string_view page,
                           std::string_view stamp) {
    std::string resolved;
    std::string_view p = page;
    std::vector<S_entrySlice> pageEntries = parseEntries(p);
    // No entries means the page text is empty or may be a reference. If no dictionary can be read
    // through it, the result holds the stamp's entries alone.
    if (pageEntries.empty() && document != nullptr) {
        int32_t n = referencedObject(page);
        if (n != 0 && readContainerObject(*document, n, resolved) && isDictionary(resolved)) {
            p = resolved;
            pageEntries = parseEntries(p);
        }
    }
    const std::vector<S_entrySlice> stampEntries = parseEntries(stamp);
    // Marks stamp entries already merged, so that each is written once. If the page repeats a key,
    // the first occurrence takes the stamp's value and later ones are copied unchanged.
    std::vector<bool> used(stampEntries.size(), false);
    std::string out = "<<\r\n";
    for (const S_entrySlice& e : pageEntries) {
        std::string_view key = p.substr(e.keyStart, e.keyLength);
        out += key;
        out += ' ';
        size_t match = stampEntries.size();
        for (size_t i = 0; i < stampEntries.size() && match == stampEntries.size(); ++i)
            if (!used[i] &&
                stamp.substr(stampEntries[i].keyStart, stampEntries[i].keyLength) == key)
                match = i;
        if (match == stampEntries.size()) {
            out += p.substr(e.valueStart, e.valueLength);
        } else {
            used[match] = true;
            const S_entrySlice& s = stampEntries[match];
            // Both values are trimmed because mergedValue tells dictionaries and arrays by their
            // very first byte.
            out += mergedValue(document, key, trimLeading(p.substr(e.valueStart, e.valueLength)),
                               trimLeading(stamp.substr(s.valueStart, s.valueLength)));
        }
        out += "\r\n";
    }
    for (size_t i = 0; i < stampEntries.size(); ++i) {
        if (used[i]) continue;
        const S_entrySlice& s = stampEntries[i];
        out += stamp.substr(s.keyStart, s.keyLength);
        out += ' ';
        out += trimLeading(stamp.substr(s.valueStart, s.valueLength));
        out += "\r\n";
    }
    out += ">>";
    return out;
}

// Returns a direct dictionary for the page to carry, or `value` unchanged when none can be
// obtained. The result still lacks the stamp's own entries, which mergeResources adds later; only
// a referenced font dictionary is extended at this point.
std::string prepareStampResources(C_outputDocument& output, C_inputDocument& input,
                                  int32_t pageObject, const std::string& value) {
    try {
        std::string dictionary;
        std::string_view given = trimLeading(value);
        if (isDictionary(given)) {
            dictionary = value;
        } else {
            // Strings of an encrypted input's object would stay encrypted in the page: its
            // output copy, decrypted by the transfer, is merged after the transfer instead.
            int32_t n = referencedObject(given);
            if (n == 0 || input.isEncrypted()) return value;
            if (!readContainerObject(input, n, dictionary) || !isDictionary(dictionary))
                return value;
        }
        std::vector<S_entrySlice> entries = parseEntries(dictionary);
        int64_t font = findEntry(dictionary, entries, "/Font");
        if (font >= 0) {
            const S_entrySlice& e = entries[static_cast<size_t>(font)];
            int32_t fonts = referencedObject(
                trimLeading(std::string_view(dictionary).substr(e.valueStart, e.valueLength)));
            // A /Font written directly in the resources needs no copy: it belongs to this text and
            // is merged with it.
            if (fonts != 0) appendStampFonts(output, input, fonts);
        }
        int64_t procSet = findEntry(dictionary, entries, "/ProcSet");
        if (procSet < 0) {
            diagnostics().reportOn(
                stdout, diagnosticSeverity::warning, S_where{input.fileName(), pageObject},
                "Malformed PDF, /ProcSet attribut missing in a /Page object (obj = %i)\r\n",
                pageObject);
            // The missing entry is only reported, since the later merge adds the stamp's /ProcSet.
            return dictionary;
        }
        const S_entrySlice& e = entries[static_cast<size_t>(procSet)];
        // A direct array stays as it is, to be completed name by name in the merge.
        if (isArray(trimLeading(std::string_view(dictionary).substr(e.valueStart, e.valueLength))))
            return dictionary;
        // The replacement starts with a blank because the slice begins right after the key. It
        // comes last, as a change of length makes the offsets of later entries stale.
        dictionary.replace(e.valueStart, e.valueLength, fullProcedureSet);
        return dictionary;
    } catch (const std::exception&) {
        return value;  // without the memory to prepare it, the page keeps its resources
    }
}

}  // namespace colvane
