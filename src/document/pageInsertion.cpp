// Copying one page of an input into the output: the page dictionary is rebuilt
// from its kept keys and the attributes it inherits.
#include <cstring>

#include "document/pdfFile.h"
#include "filelist/strMatcher.h"
#include "stamps/stamps.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

bool isKept(int32_t id, bool outputRotates) {
    switch (id) {
        case keyContents:
        case keyResources:
        case keyMediaBox:
        case keyCropBox:
        case keyAnnots:
        case keyMetadata:
        case keyBCLPrivAnnots:
            return true;
        case keyRotate:
            return !outputRotates;
        default:
            return false;
    }
}

bool present(const std::vector<int32_t>& keys, int32_t id) {
    for (int32_t k : keys)
        if (k == id) return true;
    return false;
}

bool isPage(const S_objectText& object) {
    const char* text = object.bytes.data();
    int64_t key = findTypeKey(object);
    if (key < 0) return false;
    size_t p = skipLow(text, static_cast<size_t>(key) + 5, object.bodyEnd);
    if (p + 5 > object.bodyEnd || std::memcmp(text + p, "/Page", 5) != 0) return false;
    return !(p + 5 < object.bodyEnd && text[p + 5] == 's');
}

}  // namespace

void C_pdfFile::addKid(int32_t objectNumber) { kids_.push_back(objectNumber); }

insertResult insertPage(C_pdfFile& output, C_pdfFile& input, int32_t page, int32_t parent) {
    if (output.finished_) return insertOutputFinished;
    int32_t n = input.pageObjectNumber(page);
    if (n == 0) return insertNoSuchPage;
    if (!input.valid_ || !output.valid_ || !output.isOutput()) return insertOutputInvalid;

    const S_xrefEntry* entry = input.xref_->entry(n);
    bool readable =
        entry != nullptr && entry->type == 'n' && (entry->objectStream != 0 || entry->offset > 0);
    if (!readable) {
        fprintf(stderr, "offset null 1, object : %i !!\r\n", n);
        return insertNoOffset;
    }
    S_objectText object;
    if (!input.readObject(n, object) || !isPage(object)) return insertNotAPage;

    std::vector<int32_t> presentKeys{keyType};
    C_pdfXrefTable& out = *output.xref_;
    C_pdfXrefTable& in = *input.xref_;
    int32_t v = in.getNewNumber(n);
    if (v != 0) {
        out.setType(v, 'n');
    } else {
        v = out.addObject(0, 0, 'n') - 1;
        in.setNewNumber(n, v);
    }

    const std::string& text = object.bytes;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    std::vector<pageEntry> entries;
    bool rotates = output.rotation() != 0;
    bool stamping = output.stamps().stamping();
    if (findDictionaryBody(text.data(), object.bodyStart, object.dictEnd, bodyBegin, bodyEnd)) {
        const char* p = text.data() + bodyBegin;
        const char* end = text.data() + bodyEnd;
        while (p < end) {
            // A "/" inside a string value is no key.
            p = nextKey(p, end);
            if (p >= end) break;
            int32_t id = lookupKeyId(p, end, pageKeys);
            if (id != 0 && isKept(id, rotates)) {
                p += keyNameLength(id, pageKeys);
                size_t length = valueLength(p, end);
                std::string value(p, length);
                p += length;
                if (stamping && id == keyResources && value.size() > 1 &&
                    !referencePattern.matches(value.data() + 1, value.size() - 1))
                    value = prepareStampResources(output, input, n, value);
                pageEntry kept{keyNameById(id, pageKeys), id, std::string()};
                transferValue(output, input, value.data(), value.size(), kept.value);
                entries.push_back(std::move(kept));
                presentKeys.push_back(id);
                continue;
            }
            ++p;
            while (p < end && *p != ' ' && *p != '/' && *p != '[' && *p != '<' && *p != '(') ++p;
            if (p < end) p += valueLength(p, end);
        }
    }

    const pageNode* node = input.pageRecord(page);
    // The parent's list holds the nearest value of each inheritable key: a page deep in
    // a tree costs no walk up through every level.
    if (node != nullptr && node->inheritedCount != 0 && node->parent != nullptr) {
        for (const pageEntry* attribute : node->parent->inheritable) {
            if (present(presentKeys, attribute->keyId)) continue;
            if (attribute->keyId == keyRotate && rotates) continue;
            pageEntry inherited{attribute->keyName, attribute->keyId, std::string()};
            transferValue(output, input, attribute->value.data(), attribute->value.size(),
                          inherited.value);
            entries.push_back(std::move(inherited));
            presentKeys.push_back(attribute->keyId);
        }
    }

    if (stamping) stampPage(output, entries);

    out.setOffset(v, output.position());
    out.setType(v, 'n');
    output.writeFormat("%u 0 obj\r\n<<\r\n/Type /Page\r\n/Parent %u 0 R\r\n",
                       static_cast<unsigned>(v), static_cast<unsigned>(parent));
    for (const pageEntry& e : entries) {
        output.writeFormat("%s ", e.keyName);
        output.writeText(e.value);
        output.writeBytes("\r\n", 2);
    }
    output.writeBytes(">>\r\nendobj\r\n", 12);
    output.addKid(v);
    ++output.pageCount_;
    return insertDone;
}

}  // namespace colvane
