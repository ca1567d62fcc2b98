#include "outlines/embeddedFiles.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "outlines/inputObjects.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// A key in UTF-16 (its byte-order mark first) takes the suffix in UTF-16 too, so that it
// stays one text.
std::string withSuffix(const std::string& key, const std::string& suffix) {
    const bool utf16 = key.size() >= 2 && static_cast<unsigned char>(key[0]) == 0xFE &&
                       static_cast<unsigned char>(key[1]) == 0xFF;
    if (!utf16) return key + suffix;
    std::string out = key;
    for (char c : suffix) {
        out += '\0';
        out += c;
    }
    return out;
}

void carryTree(C_outputDocument& output, C_inputDocument& input) {
    const std::vector<S_nameEntry>& from = input.names().lists[embeddedFilesCategory];
    if (from.empty()) return;
    S_nameState& out = output.names();
    out.hasNames = true;
    // The suffix of the destinations this input renamed: its place among the output's inputs.
    const std::string suffix = "_" + std::to_string(std::max(out.destInputs, int32_t{1}));
    std::vector<S_nameEntry>& to = out.lists[embeddedFilesCategory];
    for (const S_nameEntry& entry : from) {
        std::string key = entry.name.bytes();
        // Two files of one name would leave one of them out of reach.
        while (!out.fileKeys.insert(key)) key = withSuffix(key, suffix);
        S_nameEntry copy;
        copy.name.setBytes(key.data(), key.size(),
                           entry.name.kind() == pdfString::hexadecimal ? pdfString::hexadecimal
                                                                       : pdfString::literal);
        copy.generation = entry.generation;
        if (entry.value.empty())
            copy.objectNumber = transferObject(output, input, entry.objectNumber);
        else
            transferValue(output, input, entry.value.data(), entry.value.size(), copy.value);
        to.push_back(std::move(copy));
    }
}

// The file specifications the catalog's /AF array names (in place or as an object).
void carryAssociatedFiles(C_outputDocument& output, C_inputDocument& input) {
    const S_objectText& catalog = input.catalog();
    size_t b = 0;
    size_t e = 0;
    // Most catalogs have no /AF: a plain search tells, before the keys are walked.
    if (std::string_view(catalog.bytes.data(), std::min(catalog.bodyEnd, catalog.bytes.size()))
                .find("/AF") == std::string_view::npos ||
        !objectDictionary(catalog, b, e))
        return;
    const char* t = catalog.bytes.data();
    size_t v = 0;
    size_t stop = 0;
    if (!pdfValue::findKey(t, b, e, "/AF", v, stop)) return;
    S_objectText held;
    int32_t number = 0;
    int32_t generation = 0;
    if (pdfValue::readReference(t, v, stop, number, generation)) {
        if (!readInputObject(input, number, held)) return;
        t = held.bytes.data();
        objectValue(held, v, stop);
    }
    v = pdfValue::skipSpace(t, v, stop);
    if (v >= stop || t[v] != '[') return;
    std::vector<int32_t>& files = output.associatedFiles();
    std::unordered_set<int32_t> given;
    for (size_t p = pdfValue::skipSpace(t, v + 1, stop); p < stop && t[p] != ']';
         p = pdfValue::skipSpace(t, p, stop)) {
        const size_t next = pdfValue::pastValue(t, p, stop);
        if (pdfValue::readReference(t, p, next, number, generation)) {
            const int32_t spec = transferObject(output, input, number);
            if (spec != 0 && given.insert(spec).second) files.push_back(spec);
        }
        p = next;
    }
}

}  // namespace

bool mergeEmbeddedFiles(C_outputDocument& output, C_inputDocument& input) {
    try {
        carryTree(output, input);
        carryAssociatedFiles(output, input);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace colvane
