// Copying one page of an input into the output: the page dictionary is rebuilt
// from its kept keys and the attributes it inherits.
#include "document/pageInsertion.h"

#include <cstring>
#include <new>

#include "document/documentSteps.h"
#include "document/inputDocument.h"
#include "document/objectEdits.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "document/pageLabels.h"
#include "document/pageResources.h"
#include "platform/diagnostics.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Tells which keys of the source page are copied. /Type and /Parent are not among them because
// copyPage writes its own, and /Rotate goes when the output sets a rotation itself.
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

}  // namespace

namespace {
insertResult copyPage(C_outputDocument& output, C_inputDocument& input, int32_t page,
                      int32_t parent);
}  // namespace

insertResult insertPage(C_outputDocument& output, C_inputDocument& input, int32_t page,
                        int32_t parent) {
    // Running out of memory is noted on the input as a read failure, just as an unreadable object
    // is, so the caller gets a result instead of an exception.
    try {
        return copyPage(output, input, page, parent);
    } catch (const std::bad_alloc&) {
        input.noteReadFailure();
        return insertReadFailed;
    }
}

namespace {

// Works in three stages: it settles the page's number in the output, gathers the entries in
// memory, and only then writes the page object in one go. A failure in the first two stages
// therefore leaves no half-written page object behind.
insertResult copyPage(C_outputDocument& output, C_inputDocument& input, int32_t page,
                      int32_t parent) {
    if (output.finished()) return insertOutputFinished;
    const pageNode* node = input.pageRecord(page);
    if (node == nullptr) return insertNoSuchPage;
    const int32_t n = node->objectNumber;
    // A page is known by its object number or, when it stands directly in its parent, by its text;
    // with neither there is nothing to copy.
    if (n == 0 && node->directText.empty()) return insertNoSuchPage;
    C_inputDocument* source = &input;
    C_outputDocument* target = &output;
    if (!source->isOpen() || !target->isOpen()) return insertOutputInvalid;

    // A failure noted while an earlier page was copied stops this one too, since objects both
    // pages share may be incomplete.
    if (source->readFailed()) return insertReadFailed;
    C_outputWriter& writer = target->writer();
    C_transferMap* map = source->transferMap(writer);
    if (map == nullptr) return insertOutputInvalid;
    S_objectText object;
    int32_t v = 0;
    if (n == 0) {
        // Written inside its parent's /Kids: no other object can refer to it.
        object = directObjectText(node->directText);
        v = writer.reserve();
    } else {
        // An object in use lies either in an object stream or at a positive offset of its own;
        // with neither there is no place to read it from.
        const S_xrefEntry* entry = source->xref()->entry(n);
        bool readable = entry != nullptr && entry->type == 'n' &&
                        (entry->objectStream != 0 || entry->offset > 0);
        if (!readable) {
            diagnostics().warning(S_where{input.fileName(), n}, "offset null 1, object : %i !!\r\n",
                                  n);
            return insertNoOffset;
        }
        // The page list decided that it is a page, whatever its /Type says.
        if (!source->readObject(n, object))
            return source->readFailed() ? insertReadFailed : insertNotAPage;
        // An object copied earlier may already refer to this page. If source object 12 was given
        // number 40 then, the page is written as 40, so that those references reach it; claim puts
        // the entry in use.
        v = map->find(n);
        if (v != 0) {
            writer.claim(v);
        } else {
            v = writer.reserve();
            // Entered before any value is transferred, so that a reference back to the page, such
            // as an annotation's /P, can find this number in the map.
            if (!map->set(n, v)) source->noteReadFailure();
        }
    }

    // Lists the keys that inheritance must not add again. /Type is in it from the start because it
    // is written as fixed text below.
    std::vector<int32_t> presentKeys{keyType};
    const std::string& text = object.bytes;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    std::vector<pageEntry> entries;
    bool rotates = target->stamps().rotation != 0;
    const C_documentSteps* steps = target->steps();
    bool stamping = steps != nullptr && target->stamps().stamping();
    const bool trim = target->trimResources();
    std::string trimmed;
    if (findDictionaryBody(text.data(), object.bodyStart, object.dictEnd, bodyBegin, bodyEnd)) {
        std::vector<S_keyValue> kept;
        scanPageKeys(
            text.data() + bodyBegin, text.data() + bodyEnd,
            [rotates](int32_t id) { return isKept(id, rotates); }, kept);
        // Has to come before the loop, which makes one entry of each element: a key given twice
        // would otherwise be written twice.
        keepLastOfEachKey(kept);
        for (S_keyValue& found : kept) {
            std::string& value = found.value;
            // Trimming works on the source's text and object numbers, so it comes before the value
            // is transferred.
            if (trim && found.keyId == keyResources &&
                source->pageResources().reduce(text.data(), bodyBegin, bodyEnd, value, false, map,
                                               trimmed))
                value.swap(trimmed);
            // Only resources written in place are prepared for the stamp; a value that is a
            // reference goes on unchanged.
            if (stamping && found.keyId == keyResources && value.size() > 1 &&
                !startsLikeReference(value.data() + 1, value.size() - 1) &&
                !isReferenceValue(value.data(), 0, value.size()))
                value = steps->prepareStampResources(*target, *source, n, value);
            pageEntry entry{keyNameById(found.keyId, pageKeys), found.keyId, std::string()};
            transferValue(output, input, value.data(), value.size(), entry.value);
            entries.push_back(std::move(entry));
            presentKeys.push_back(found.keyId);
        }
        // The edits get the source text together with the entries already transferred, before
        // inherited ones join them.
        if (C_objectEdits* editor = source->objectEdits())
            editor->editPage(n, text.data(), bodyBegin, bodyEnd, entries);
    }

    // The parent's list holds the nearest value of each inheritable key: a page deep in
    // a tree costs no walk up through every level.
    if (node->inheritedCount != 0 && node->parent != nullptr) {
        // The page's own value wins over an inherited one. With /MediaBox on the page and both
        // /MediaBox and /Resources in the parent's list, only /Resources is added.
        for (const pageEntry* attribute : node->parent->inheritable) {
            if (present(presentKeys, attribute->keyId)) continue;
            if (attribute->keyId == keyRotate && rotates) continue;
            pageEntry inherited{attribute->keyName, attribute->keyId, std::string()};
            // The parent's list serves its other pages too, so its value is only pointed at; a
            // trimmed one goes into a separate string.
            const std::string* value = &attribute->value;
            if (trim && attribute->keyId == keyResources && bodyEnd > bodyBegin &&
                source->pageResources().reduce(text.data(), bodyBegin, bodyEnd, *value, true, map,
                                               trimmed))
                value = &trimmed;
            transferValue(output, input, value->data(), value->size(), inherited.value);
            entries.push_back(std::move(inherited));
            presentKeys.push_back(attribute->keyId);
        }
    }

    // Comes after the inherited entries, so that the stamp works on the complete page.
    if (stamping) steps->stampPage(*target, entries);
    // The transfers above report nothing here themselves: a read that failed in one of them shows
    // only in this flag, which must be checked before the page is written.
    if (source->readFailed()) {
        // What was written for it stays unreferenced; its number names no object.
        writer.release(v);
        return insertReadFailed;
    }

    // Begun only when all values are ready, because copying them can write other objects, which
    // must not land inside this one.
    writer.beginObject(v);
    C_outputFile& file = writer.file();
    file.writeLiteral("\r\n<<\r\n/Type /Page\r\n/Parent ");
    file.writeUnsigned(static_cast<unsigned>(parent));
    file.writeLiteral(" 0 R\r\n");
    for (const pageEntry& e : entries) {
        if (e.keyName != nullptr) file.writeBytes(e.keyName, std::strlen(e.keyName));
        file.writeLiteral(" ");
        file.writeText(e.value);
        file.writeLiteral("\r\n");
    }
    file.writeLiteral(">>\r\n");
    writer.endObject(v);
    // The kid is added before the label is noted, because notePageLabel takes the page's index
    // from the number of kids: with the third page there are 3, and the index is 2.
    target->addKid(v);
    notePageLabel(*target, *source, page);
    return insertDone;
}

}  // namespace

}  // namespace colvane
