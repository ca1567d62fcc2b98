// Opening an input and reading its objects and what its catalog names.
#include "document/inputDocument.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/documentSteps.h"
#include "document/objectStreamCache.h"
#include "document/outputWriter.h"
#include "document/pageLabels.h"
#include "document/pageResources.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "security/cryptoLibrary.h"
#include "security/inputSecurity.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/objectScan.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"
#include "syntax/xrefRepair.h"

namespace colvane {

namespace {

// The length of a key name written as a literal, its "/" included.
template <size_t n>
constexpr size_t keyLength(const char (&)[n]) {
    return n - 1;
}
constexpr size_t pagesKeyLength = keyLength("/Pages");
constexpr size_t outlinesKeyLength = keyLength("/Outlines");
constexpr size_t namesKeyLength = keyLength("/Names");
constexpr size_t acroFormKeyLength = keyLength("/AcroForm");
constexpr size_t fieldsKeyLength = keyLength("/Fields");
constexpr size_t appearanceKeyLength = keyLength("/DA");
constexpr size_t resourcesKeyLength = keyLength("/DR");
constexpr size_t needAppearancesKeyLength = keyLength("/NeedAppearances");
constexpr size_t countKeyLength = keyLength("/Count");
constexpr size_t trueLength = keyLength("true");
constexpr size_t endstreamKeywordLength = keyLength("endstream");

// A large stream's dictionary is looked for in this many bytes from its offset, its
// "endstream" and "endobj" in this many after its data: farther ones are read whole.
constexpr size_t largeStreamHeadLimit = 64 * 1024;
constexpr size_t largeStreamTailLimit = 4096;

int64_t findIn(const std::string& text, const char* pattern, size_t begin, size_t end) {
    return findKeyOutsideStrings(text.data(), begin, end, pattern);
}

}  // namespace

C_inputDocument::C_inputDocument(const std::string& fileName) : fileName_(fileName) {}

C_inputDocument::~C_inputDocument() { close(); }

void C_inputDocument::close() {
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    window_.attach(nullptr);
    closed_ = true;
}

void C_inputDocument::open(const char* userPassword, const C_documentSteps* steps) {
    // Not open while it is being read: readers called from here see no page list yet.
    readFile(userPassword, steps);
    valid_ = xref_ != nullptr && file_ != nullptr;
}

void C_inputDocument::readFile(const char* userPassword, const C_documentSteps* steps) {
    auto table = std::make_unique<C_pdfXrefTable>(fileName_);
    if (table->count() == 0) return;
    xref_ = std::move(table);
    // Checked again: the name may have been replaced since the table was read, and a
    // named pipe would block the open itself.
    if (!platform::isRegularFile(fileName_)) return;
    file_ = platform::openFile(fileName_, "rb");
    if (file_ == nullptr) return;
    // The window buffers the reads: a buffer of the runtime's own in front of it would
    // split each of them in two.
    setvbuf(file_, nullptr, _IONBF, 0);
    window_.attach(file_);
    security_ = std::make_unique<C_inputSecurity>(*xref_, file_);
    // Given before anything is read, so that the catalog is read with the right key.
    if (userPassword != nullptr) security_->setUserPassword(userPassword);
    // A /Length held in an object stream is out of the handler's own reach.
    security_->setLengthResolver(
        [this](int32_t number, int64_t& value) { return resolveLength(number, value); });
    objectStreamCache::decryptor decrypt;
    if (isEncrypted())
        decrypt = [this](int32_t number, int32_t generation, std::string& data) {
            // An object stream is encrypted as a stream: its members are not, one by one.
            (void)security_->decryptBytes(number, generation, data);
        };
    streamCache_ = std::make_unique<objectStreamCache>(*xref_, file_, std::move(decrypt));

    S_objectText catalog;
    // A catalog that cannot be read, or names no page tree, may be found by rebuilding
    // the cross-reference data from the file itself (once).
    auto readCatalog = [&] {
        if (!readObject(xref_->rootObject(), catalog)) return false;
        return findIn(catalog.bytes, "/Pages", 0, catalog.bodyEnd) >= 0;
    };
    if (!readCatalog() && !(xref_->repairAfterFailure(file_) && readCatalog())) return;
    const std::string& text = catalog.bytes;
    size_t end = catalog.bodyEnd;

    int64_t key = findIn(text, "/Pages", 0, end);
    pagesRoot_ = numberAt(text.data(), static_cast<size_t>(key) + pagesKeyLength, end);

    key = findIn(text, "/Outlines", 0, end);
    if (key >= 0)
        outlines_.outlineRoot =
            numberAt(text.data(), static_cast<size_t>(key) + outlinesKeyLength, end);

    readNames(text, end, steps);

    readForm(text, end);
    readPageCount();
    readInfo(xref_->infoObject());
    if (outlines_.outlineRoot != 0 && steps != nullptr) steps->readOutlines(*this);
    catalog_ = std::move(catalog);
}

void C_inputDocument::readNames(const std::string& catalog, size_t end,
                                const C_documentSteps* steps) {
    int64_t key = findIn(catalog, "/Names", 0, end);
    if (key < 0) return;
    size_t p = skipWhiteAndComments(catalog.data(), static_cast<size_t>(key) + namesKeyLength, end);
    if (p < end && catalog[p] == '<') {
        // Written in the catalog itself, as some producers do.
        size_t begin = 0;
        size_t stop = 0;
        if (!pdfValue::dictionaryBody(catalog.data(), p, end, begin, stop)) return;
        readNameTrees(catalog.data(), begin, stop, true, steps);
        return;
    }
    names_.namesObject = numberAt(catalog.data(), static_cast<size_t>(key) + namesKeyLength, end);
    S_objectText names;
    if (names_.namesObject == 0 || !readObject(names_.namesObject, names)) return;
    readNameTrees(names.bytes.data(), 0, names.bodyEnd, false, steps);
}

void C_inputDocument::readNameTrees(const char* text, size_t begin, size_t end, bool inPlace,
                                    const C_documentSteps* steps) {
    for (int32_t i = 0; i < documentNameCategories; ++i) {
        const std::string name = std::string("/") + documentNameCategoryKeys[i];
        int32_t root = 0;
        size_t value = 0;
        size_t stop = end;
        if (inPlace) {
            // A dictionary in place holds others in place: only its own keys count.
            if (!pdfValue::findKey(text, begin, end, name.c_str(), value, stop)) continue;
            int32_t generation = 0;
            if (!pdfValue::readReference(text, value, stop, root, generation)) root = 0;
        } else {
            int64_t at = findKeyOutsideStrings(text, begin, end, documentNameCategoryKeys[i]);
            if (at < 0) continue;
            root = nameTreeRootAt(text, static_cast<size_t>(at), end);
            value = skipWhiteAndComments(text, regularEnd(text, static_cast<size_t>(at), end), end);
        }
        if (root == 0) {
            // The root written in place.
            if (value < stop && text[value] == '<' && steps != nullptr)
                steps->readNameTree(*this, i, 0, text, value, stop);
            continue;
        }
        nameRoots_[static_cast<size_t>(i)] = root;
        if (steps != nullptr) steps->readNameTree(*this, i, root, nullptr, 0, 0);
    }
    names_.hasNames = true;
}

void C_inputDocument::readForm(const std::string& catalog, size_t end) {
    int64_t key = findIn(catalog, "/AcroForm", 0, end);
    if (key < 0) return;
    size_t p = skipBlanks(catalog.data(), static_cast<size_t>(key) + acroFormKeyLength, end);
    if (p >= end) return;
    if (catalog[p] != '<') {
        form_.acroForm =
            numberAt(catalog.data(), static_cast<size_t>(key) + acroFormKeyLength, end);
        S_objectText form;
        if (form_.acroForm == 0 || !readObject(form_.acroForm, form)) return;
        int64_t open = findIn(form.bytes, "<", form.bodyStart, form.bodyEnd);
        if (open < 0) return;
        readAcroForm(form.bytes.data() + open, form.bodyEnd - static_cast<size_t>(open));
    } else {
        form_.acroForm = -1;
        readAcroForm(catalog.data() + p, end - p);
    }
}

int32_t C_inputDocument::readAcroForm(const char* text, size_t length) {
    if (length < 2 || text[0] != '<' || text[1] != '<') return -1;
    size_t extent = valueEnd(text, 0, length);
    size_t bodyEnd = extent >= 2 ? extent - 2 : extent;
    std::string form(text, bodyEnd);

    int64_t key = findDictionaryKey(form.data(), 2, form.size(), "/Fields");
    if (key < 0) key = findIn(form, "/Fields", 0, form.size());
    if (key >= 0) {
        std::string array;
        size_t p = skipLow(form.data(), static_cast<size_t>(key) + fieldsKeyLength, form.size());
        p = skipWhiteAndComments(form.data(), p, form.size());
        if (p < form.size() && isDigit(static_cast<unsigned char>(form[p]))) {
            // /Fields given as a reference to an array object.
            int64_t number = readNumber(form.data() + p, form.data() + form.size());
            S_objectText fields;
            if (number > 0 && number <= INT32_MAX &&
                readObject(static_cast<int32_t>(number), fields)) {
                int64_t open = findIn(fields.bytes, "[", fields.bodyStart, fields.bodyEnd);
                if (open >= 0)
                    array.assign(fields.bytes, static_cast<size_t>(open),
                                 fields.bodyEnd - static_cast<size_t>(open));
            }
        } else if (p < form.size() && form[p] == '[') {
            array.assign(form, p, form.size() - p);
        }
        std::vector<int32_t> numbers;
        readReferenceNumbers(array.data(), array.size(), numbers);
        for (int32_t n : numbers)
            if (n != 0) form_.fields.push_back(n);
    }

    key = findDictionaryKey(form.data(), 2, form.size(), "/DA");
    if (key >= 0) {
        size_t p =
            skipLow(form.data(), static_cast<size_t>(key) + appearanceKeyLength, form.size());
        if (p < form.size() && (form[p] == '(' || form[p] == '<'))
            form_.defaultAppearance.parse(form.data() + p, form.data() + form.size());
    }

    key = findDictionaryKey(form.data(), 2, form.size(), "/DR");
    if (key >= 0) {
        size_t p = skipLow(form.data(), static_cast<size_t>(key) + resourcesKeyLength, form.size());
        if (p + 1 < form.size() && form[p] == '<' && form[p + 1] == '<') {
            size_t e = valueEnd(form.data(), p, form.size());
            form_.directResources.assign(form, p, e - p);
        } else if (p < form.size()) {
            int64_t n = readNumber(form.data() + p, form.data() + form.size());
            if (n > 0 && n <= INT32_MAX) form_.defaultResources = static_cast<int32_t>(n);
        }
    }

    key = findDictionaryKey(form.data(), 2, form.size(), "/NeedAppearances");
    if (key >= 0) {
        size_t p =
            skipLow(form.data(), static_cast<size_t>(key) + needAppearancesKeyLength, form.size());
        form_.needAppearances = form.compare(p, trueLength, "true") == 0;
    }

    size_t value = 0;
    size_t valueStop = 0;
    int64_t flags = 0;
    if (pdfValue::findKey(form.data(), 2, form.size(), "/SigFlags", value, valueStop) &&
        pdfValue::readInteger(form.data(), value, valueStop, flags) && flags > 0 &&
        flags <= INT32_MAX)
        form_.signatureFlags = static_cast<int32_t>(flags);
    if (pdfValue::findKey(form.data(), 2, form.size(), "/CO", value, valueStop)) {
        std::string array;
        int32_t number = 0;
        int32_t generation = 0;
        S_objectText order;
        if (pdfValue::readReference(form.data(), value, valueStop, number, generation)) {
            // The calculation order given as an array object.
            if (readObject(number, order)) {
                const size_t open =
                    pdfValue::skipSpace(order.bytes.data(), order.bodyStart, order.dictEnd);
                if (open < order.dictEnd && order.bytes[open] == '[')
                    array.assign(order.bytes, open, order.dictEnd - open);
            }
        } else if (value < valueStop && form[value] == '[') {
            array.assign(form, value, valueStop - value);
        }
        std::vector<int32_t> numbers;
        readReferenceNumbers(array.data(), array.size(), numbers);
        for (int32_t n : numbers)
            if (n != 0) form_.calculationOrder.push_back(n);
    }
    return 0;
}

void C_inputDocument::readPageCount() {
    S_objectText root;
    if (pagesRoot_ == 0 || !readObject(pagesRoot_, root)) return;
    int64_t key = findIn(root.bytes, "/Count", 0, root.bodyEnd);
    if (key < 0) return;
    // Past the blank after the key.
    size_t p = static_cast<size_t>(key) + countKeyLength + 1;
    if (p < root.bodyEnd && (startsLikeReference(root.bytes.data() + p, root.bodyEnd - p) ||
                             isReferenceValue(root.bytes.data(), p - 1, root.bodyEnd))) {
        int32_t number =
            numberAt(root.bytes.data(), static_cast<size_t>(key) + countKeyLength, root.bodyEnd);
        S_objectText count;
        if (number != 0 && readObject(number, count)) {
            declaredPageCount_ = numberAt(count.bytes.data(), count.bodyStart, count.bodyEnd);
        }
    } else {
        declaredPageCount_ =
            numberAt(root.bytes.data(), static_cast<size_t>(key) + countKeyLength, root.bodyEnd);
    }
    pageCount_ = declaredPageCount_;
}

void C_inputDocument::readInfo(int32_t number) {
    S_objectText info;
    // Without the key its strings are ciphertext: the values stay empty.
    if (!readObject(number, info) || cannotDecrypt()) return;
    const std::string& text = info.bytes;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    const bool hasBody =
        findDictionaryBody(text.data(), info.bodyStart, info.dictEnd, bodyBegin, bodyEnd);
    for (int32_t i = 0; i < documentInfoKeys; ++i) {
        const char* name = documentInfoKeyNames[i];
        size_t keyLength = std::strlen(name);
        int64_t key = hasBody ? findDictionaryKey(text.data(), bodyBegin, bodyEnd, name) : -1;
        if (key < 0) key = findIn(text, name, info.bodyStart, info.dictEnd);
        if (key < 0) continue;
        size_t p = static_cast<size_t>(key) + keyLength;
        while (p < info.dictEnd && isWhite(static_cast<unsigned char>(text[p]))) ++p;
        if (p < info.dictEnd && (text[p] == '(' || text[p] == '<') &&
            !(p + 1 < info.dictEnd && text[p + 1] == '<'))
            info_[static_cast<size_t>(i)].parse(text.data() + p, text.data() + info.dictEnd);
    }
}

bool C_inputDocument::readObject(int32_t number, S_objectText& out) {
    // Decoding and decrypting allocate as much as the object holds: memory that is not
    // to be had fails the read, never the run.
    try {
        return readObjectText(number, out);
    } catch (const std::bad_alloc&) {
        out = S_objectText();
        readFailed_ = true;
        return false;
    }
}

bool C_inputDocument::readListedObject(int32_t number, S_objectText& out) {
    const S_xrefEntry* entry = xref_ != nullptr ? xref_->entry(number) : nullptr;
    if (number <= 0 || entry == nullptr || entry->type != 'n' ||
        (entry->objectStream == 0 && entry->offset <= 0))
        return false;
    if (!readObject(number, out)) return false;
    return out.bodyStart <= out.bodyEnd && out.bodyEnd <= out.bytes.size();
}

bool C_inputDocument::readObjectText(int32_t number, S_objectText& out) {
    out = S_objectText();
    if (xref_ == nullptr) return false;
    // An offset not checked yet is checked against the bytes read there anyway: only a
    // text that does not begin with the object's own header costs a look of its own.
    // A stream whose data hold "endobj" is read whole by its /Length, an object's too.
    const lengthResolver lengths = [this](int32_t n, int64_t& value) {
        return resolveLength(n, value);
    };
    const S_xrefEntry* first = xref_->entry(number);
    bool haveText = false;
    bool exhausted = false;
    if (file_ != nullptr && first != nullptr && !first->checked && first->type == 'n' &&
        first->objectStream == 0 && first->offset > 0 &&
        readObjectAt(window_, first->offset, out.bytes, xref_->unterminatedFrom(), &lengths,
                     &exhausted) &&
        holdsObjectHeader(out.bytes.data(), out.bytes.size(), number)) {
        xref_->noteHeaderSeen(number);
        haveText = true;
    }
    if (exhausted) {
        readFailed_ = true;
        return false;
    }
    const S_xrefEntry* entry = xref_->checkedEntry(file_, number);
    bool inFile =
        entry != nullptr && entry->type == 'n' && entry->objectStream == 0 && entry->offset > 0;
    bool inStream = entry != nullptr && entry->type == 'n' && entry->objectStream != 0;
    if (!inFile && !inStream) {
        // Object 0 is what an absent reference (a file without /Info) asks for: no damage.
        if (number > 0)
            diagnostics().warning(S_where{fileName_, number}, "offset null, objet %i, file %s\r\n",
                                  number, platform::consoleFileName(fileName_).c_str());
        return false;
    }
    if (file_ == nullptr) return false;
    if (inStream) return readObjectStreamMember(number, *entry, out);
    // An object that "endobj" does not close is read to where it visibly ends, when its
    // own header stands at the offset.
    if (!haveText && !readObjectAt(window_, entry->offset, out.bytes, xref_->unterminatedFrom(),
                                   &lengths, &exhausted)) {
        if (exhausted) {
            readFailed_ = true;
            return false;
        }
        if (!(readUnterminatedObjectAt(window_, entry->offset, out.bytes) &&
              holdsObjectHeader(out.bytes.data(), out.bytes.size(), number))) {
            out = S_objectText();
            return false;
        }
    }
    // Resolving a length may have rebuilt the table: the entry is looked up again.
    entry = xref_->entry(number);
    if (entry == nullptr || !locateObjectParts(out)) {
        out = S_objectText();
        return false;
    }
    readStreamPastEndobj(entry->offset, out);
    if (!decryptText(number, entry->generation, out)) {
        out = S_objectText();
        return false;
    }
    return true;
}

// Stream data may hold the word "endobj", at which the read stopped: when the data
// the /Length gives run past it and "endstream" follows them, the object is read on.
// Only a stream whose text does not end in "endstream" is looked at.
void C_inputDocument::readStreamPastEndobj(int64_t offset, S_objectText& text) {
    if (text.compressed || text.dictEnd >= text.bodyEnd) return;
    const char* bytes = text.bytes.data();
    size_t tail = text.bodyEnd;
    while (tail > text.dictEnd && isWhite(static_cast<unsigned char>(bytes[tail - 1]))) --tail;
    if (tail - text.dictEnd >= endstreamKeywordLength &&
        std::memcmp(bytes + tail - endstreamKeywordLength, "endstream", endstreamKeywordLength) ==
            0)
        return;
    S_streamLength found;
    if (!findStreamLength(text, found) || found.valueEnd <= found.valueStart) return;
    const int64_t declared = declaredLength(bytes, found);
    if (declared < 0) return;
    const size_t dataEnd = found.dataStart + static_cast<size_t>(declared);
    if (dataEnd <= text.bodyEnd) return;
    S_objectText longer;
    if (!readObjectPast(window_, offset, dataEnd, longer.bytes) || !locateObjectParts(longer) ||
        longer.dictEnd != text.dictEnd)
        return;
    text = std::move(longer);
}

bool C_inputDocument::decryptText(int32_t number, int32_t generation, S_objectText& text) {
    if (security_ == nullptr || !isEncrypted()) return true;
    const cryptResult result = security_->decryptObject(number, generation, text.bytes);
    if (result == cryptResult::sealed) return sealEmbeddedFile(number, text);
    // Without the key the text stays as stored: its references still hold.
    if (result != cryptResult::done) return true;
    return locateObjectParts(text);
}

bool C_inputDocument::sealEmbeddedFile(int32_t number, S_objectText& text) {
    // Its ciphertext would be a damaged stream in an output that cannot decrypt it: the
    // file is written empty, and said so once.
    if (!sealedReported_)
        diagnostics().warning(S_where{fileName_, number},
                              "embedded files of %s need its password: written empty\r\n",
                              platform::consoleFileName(fileName_).c_str());
    sealedReported_ = true;
    text = S_objectText();
    text.bytes =
        std::to_string(number) +
        " 0 obj\r\n<< /Type /EmbeddedFile /Length 0 >>\r\nstream\r\n\r\nendstream\r\nendobj";
    return locateObjectParts(text);
}

bool C_inputDocument::resolveLength(int32_t number, int64_t& value) {
    // A length object that is itself a stream with an indirect length would recurse.
    if (resolvingLength_) return false;
    resolvingLength_ = true;
    S_objectText text;
    const bool read = readObject(number, text);
    resolvingLength_ = false;
    if (!read || text.bodyStart >= text.bodyEnd) return false;
    // The value follows "obj" after any white space: most writers break the line there.
    const size_t p = skipWhite(text.bytes.data(), text.bodyStart, text.bodyEnd);
    if (p >= text.bodyEnd || !isDigit(static_cast<unsigned char>(text.bytes[p]))) return false;
    value = readNumber(text.bytes.data() + p, text.bytes.data() + text.bodyEnd);
    return value >= 0;
}

int64_t C_inputDocument::declaredLength(const char* text, const S_streamLength& found) {
    size_t from = found.valueStart;
    size_t refStart = 0;
    size_t refEnd = 0;
    int32_t referenced = 0;
    bool plain = false;
    if (nextReference(text, found.valueStart, from, found.valueEnd, refStart, refEnd, referenced,
                      false, plain)) {
        int64_t value = -1;
        return resolveLength(referenced, value) ? value : -1;
    }
    if (!isDigit(static_cast<unsigned char>(text[found.valueStart]))) return -1;
    return readNumber(text + found.valueStart, text + found.valueEnd);
}

bool C_inputDocument::readObjectStreamMember(int32_t number, const S_xrefEntry& entry,
                                             S_objectText& out) {
    if (streamCache_ == nullptr) return false;
    std::string value;
    if (!streamCache_->extract(entry.objectStream, number, value)) return false;
    out = directObjectText(value, number);
    out.compressed = true;
    return true;
}

bool C_inputDocument::readLargeStreamHead(int32_t number, int64_t offset, S_objectText& text,
                                          S_streamLength& found) {
    // Most objects end in what the window holds: they cost one search for "endobj".
    size_t available = 0;
    const char* p = window_.bytesAt(offset, available);
    const int64_t endobj = findBytes("endobj", p, std::min(available, largeStreamHeadLimit));
    if (endobj >= 0 && static_cast<uint64_t>(endobj) < largeStreamFrom) return false;
    // The head lies before it: data may hold the word.
    const size_t window =
        endobj >= 0 ? static_cast<size_t>(endobj) : std::min(available, largeStreamHeadLimit);
    if (window == 0) return false;
    if (!holdsObjectHeader(p, window, number)) return false;
    const int64_t obj = findBytes("obj", p, std::min<size_t>(window, 200));
    if (obj < 0) return false;
    const size_t bodyStart = static_cast<size_t>(obj) + 3;
    // The keyword alone on its line, as a whole read would find it first.
    const int64_t keyword = findStreamKeyword(p + bodyStart, window - bodyStart);
    if (keyword < 0) return false;
    const size_t dictEnd = bodyStart + static_cast<size_t>(keyword);
    if (dictEnd + 8 > window || (p[dictEnd + 6] != '\r' && p[dictEnd + 6] != '\n')) return false;
    text.bytes.assign(p, dictEnd + 8);
    text.bodyStart = bodyStart;
    text.dictEnd = dictEnd;
    text.bodyEnd = text.bytes.size();
    if (!findStreamLength(text, found) || found.valueEnd <= found.valueStart) return false;
    text.bytes.resize(found.dataStart);
    text.bodyEnd = found.dataStart;
    return true;
}

bool C_inputDocument::readLargeStreamTail(int64_t dataEnd, std::string& tail, bool& cut) {
    if (!tryResize(tail, largeStreamTailLimit)) return false;
    tail.resize(window_.readDirect(dataEnd, &tail[0], largeStreamTailLimit));
    const size_t end = skipWhite(tail.data(), 0, tail.size());
    if (tail.size() - end < endstreamKeywordLength ||
        std::memcmp(tail.data() + end, "endstream", endstreamKeywordLength) != 0)
        return false;
    const size_t afterKeyword = end + endstreamKeywordLength;
    const int64_t closing =
        findBytes("endobj", tail.data() + afterKeyword, tail.size() - afterKeyword);
    if (closing < 0) return false;
    const size_t endobjAt = afterKeyword + static_cast<size_t>(closing);
    cut = skipWhiteAndComments(tail.data(), afterKeyword, endobjAt) < endobjAt;
    tail.resize(cut ? afterKeyword : endobjAt);
    return true;
}

bool C_inputDocument::decryptLargeStreamHead(int32_t number, int32_t generation,
                                             const S_streamLength& found, int64_t declared,
                                             S_objectText& text, S_largeStream& stream) {
    // The decryption finds the data's extent by its own reading of /Length: it must
    // agree, or the object is read whole.
    const S_objectScan scan = scanObjectText(text.bytes.data(), text.bytes.size());
    int64_t scanned = -1;
    if (scan.directLength)
        scanned = scan.length;
    else if (scan.lengthReference > 0 && !resolveLength(scan.lengthReference, scanned))
        scanned = -1;
    if (!scan.hasStream || scan.dataStart != found.dataStart || scanned != declared ||
        scan.lengthValueStart != found.valueStart)
        return false;
    std::string clear = text.bytes;
    const cryptResult headDone = security_->decryptStreamHead(number, generation, clear);
    if (headDone != cryptResult::done) return true;
    if (security_->streamKey(number, generation, text.bytes, stream.kind, stream.key,
                             stream.keyLength) != cryptResult::done)
        return false;
    if (stream.kind == cipherKind::aes128 || stream.kind == cipherKind::aes256) {
        // The decrypted length, for the /Length written before the data: the
        // padding of the last block, which the one before it chains.
        if (stream.storedLength % aesBlockLength != 0 || stream.storedLength < 2 * aesBlockLength)
            return false;
        unsigned char last[2 * aesBlockLength];
        if (window_.readDirect(stream.dataOffset + declared - 2 * aesBlockLength,
                               reinterpret_cast<char*>(last), sizeof last) != sizeof last ||
            !aesCbcRaw(stream.key.data(), stream.keyLength, last, last + aesBlockLength,
                       aesBlockLength, true))
            return false;
        const unsigned char pad = last[sizeof last - 1];
        bool valid = pad >= 1 && pad <= aesBlockLength;
        for (size_t i = 0; valid && i < pad; ++i) valid = last[sizeof last - 1 - i] == pad;
        wipeBytes(last, sizeof last);
        if (!valid) return false;
        stream.length = stream.storedLength - aesBlockLength - pad;
        // Written directly, as the whole decryption writes a length that changed.
        const S_objectScan after = scanObjectText(clear.data(), clear.size());
        if (!after.hasStream || after.lengthValueEnd <= after.lengthValueStart) return false;
        clear.replace(after.lengthValueStart, after.lengthValueEnd - after.lengthValueStart,
                      std::to_string(stream.length));
    }
    text.bytes.swap(clear);
    const int64_t k =
        findStreamKeyword(text.bytes.data() + text.bodyStart, text.bytes.size() - text.bodyStart);
    if (k < 0) return false;
    text.dictEnd = text.bodyStart + static_cast<size_t>(k);
    text.bodyEnd = text.bytes.size();
    return true;
}

int C_inputDocument::readLargeStream(int32_t number, S_objectText& head, S_largeStream& stream) {
    if (xref_ == nullptr || file_ == nullptr || resolvingLength_) return 0;
    const S_xrefEntry* entry = xref_->entry(number);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return 0;
    S_objectText text;
    S_streamLength found;
    if (!readLargeStreamHead(number, entry->offset, text, found)) return 0;
    // The /Length as the transfer reads it: a number, or an object holding one.
    const int64_t declared = declaredLength(text.bytes.data(), found);
    if (declared < 0 && readFailed_) return -1;
    if (declared < 0 || static_cast<uint64_t>(declared) < largeStreamFrom) return 0;
    // "endstream" where the /Length says, and "endobj" soon after it.
    const int64_t dataOffset = entry->offset + static_cast<int64_t>(found.dataStart);
    if (declared > INT64_MAX - dataOffset) return 0;
    std::string tail;
    if (!readLargeStreamTail(dataOffset + declared, tail, stream.cut)) return 0;
    stream.dataOffset = dataOffset;
    stream.storedLength = static_cast<uint64_t>(declared);
    stream.length = stream.storedLength;
    stream.kind = cipherKind::none;
    if (isEncrypted() && !cannotDecrypt() &&
        !decryptLargeStreamHead(number, entry->generation, found, declared, text, stream))
        return 0;
    stream.tail.swap(tail);
    head = std::move(text);
    return 1;
}

bool C_inputDocument::copyLargeStream(const S_largeStream& stream,
                                      const std::function<bool(const char*, size_t)>& write) {
    std::string piece;
    if (!tryResize(piece, largeStreamPiece)) {
        readFailed_ = true;
        return false;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&piece[0]);
    auto read = [&](int64_t at, size_t count) {
        if (window_.readDirect(at, &piece[0], count) == count) return true;
        readFailed_ = true;
        return false;
    };
    C_pieceCipher cipher;
    int64_t at = stream.dataOffset;
    uint64_t stored = stream.storedLength;
    const bool aes = stream.kind == cipherKind::aes128 || stream.kind == cipherKind::aes256;
    if (aes) {
        if (stored < aesBlockLength || !read(at, aesBlockLength) ||
            !cipher.startAesCbc(stream.key.data(), stream.keyLength, bytes, true))
            return false;
        at += aesBlockLength;
        stored -= aesBlockLength;
    } else if (stream.kind == cipherKind::rc4 &&
               !cipher.startRc4(stream.key.data(), stream.keyLength)) {
        return false;
    }
    uint64_t left = stream.length;  // AES: the padding is decrypted but not written
    while (stored > 0) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(stored, largeStreamPiece));
        if (!read(at, count)) return false;
        if (stream.kind != cipherKind::none && !cipher.run(bytes, count)) return false;
        const size_t written = static_cast<size_t>(std::min<uint64_t>(left, count));
        if (written > 0 && !write(piece.data(), written)) return false;
        left -= written;
        at += static_cast<int64_t>(count);
        stored -= count;
    }
    return true;
}

size_t C_inputDocument::objectStreamDecodes() const {
    return streamCache_ ? streamCache_->decodeCount() : 0;
}

bool C_inputDocument::isEncrypted() const { return xref_ != nullptr && xref_->encrypted(); }

bool C_inputDocument::cannotDecrypt() {
    return isEncrypted() && (security_ == nullptr || !security_->authenticate());
}

C_transferMap* C_inputDocument::transferMap(const C_outputWriter& output) {
    if (xref_ == nullptr) return nullptr;
    if (transferMap_ == nullptr) {
        transferMap_ = std::make_unique<C_transferMap>(*xref_);
    } else if (mappedOutput_ != output.serial()) {
        transferMap_->clear();
    }
    mappedOutput_ = output.serial();
    return transferMap_.get();
}

}  // namespace colvane
