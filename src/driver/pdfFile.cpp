// The one interface to a document: each query and step goes to the part the
// document was opened as.
#include "driver/pdfFile.h"

#include <cstring>
#include <new>

#include "document/objectTransfer.h"
#include "driver/documentSteps.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "security/inputSecurity.h"
#include "security/outputSecurity.h"

namespace colvane {

namespace {

constexpr size_t consoleNameLength = 254;

}  // namespace

const char* const* const C_pdfFile::nameCategories = documentNameCategoryKeys;

// Creates exactly one of the two parts, and the mode never changes afterwards. A password given
// for an output is ignored. The result of opening an input is not returned from here, so a caller
// has to ask isOpen().
C_pdfFile::C_pdfFile(const std::string& fileName, openMode mode, const char* userPassword)
    : mode_(mode),
      fullName_(fileName),
      shortName_(platform::consoleFileName(fileName).substr(0, consoleNameLength)) {
    if (mode == openMode::createOutput) {
        output_ = std::make_unique<C_outputDocument>(fullName_);
        output_->setSteps(&documentSteps());
    } else {
        input_ = std::make_unique<C_inputDocument>(fullName_);
        input_->open(userPassword, &documentSteps());
    }
}

// Runs after an explicit finish() too, so finishing has to bear a second call.
C_pdfFile::~C_pdfFile() {
    // A document closed without its owner asking gets finished here; nobody is left to
    // hear whether the output was written.
    (void)finish();
}

// Here and in the queries below, a null input_ is taken to mean that output_ is set, and output_
// is then used without a test of its own. A document with neither part would crash on its first
// query.
bool C_pdfFile::isOpen() const { return input_ ? input_->isOpen() : output_->isOpen(); }

int32_t C_pdfFile::pageCount() { return input_ ? input_->pageCount() : output_->pageCount(); }

int32_t C_pdfFile::declaredPageCount() const { return input_ ? input_->declaredPageCount() : 0; }

int32_t C_pdfFile::pagesRoot() const { return input_ ? input_->pagesRoot() : output_->pagesRoot(); }

C_pdfXrefTable* C_pdfFile::xref() { return input_ ? input_->xref() : nullptr; }

const C_pdfXrefTable* C_pdfFile::xref() const { return input_ ? input_->xref() : nullptr; }

C_inputSecurity* C_pdfFile::inputSecurity() { return input_ ? input_->security() : nullptr; }

C_outputSecurity* C_pdfFile::outputSecurity() { return input_ ? nullptr : output_->security(); }

// Unlike outputSecurity(), this leaves an output with a handler even when the caller only wanted
// to look, so a plain query should use the other one.
C_outputSecurity* C_pdfFile::ensureOutputSecurity() {
    return input_ ? nullptr : &output_->ensureSecurity();
}

bool C_pdfFile::isEncrypted() const {
    return input_ ? input_->isEncrypted() : output_->isEncrypted();
}

bool C_pdfFile::cannotDecrypt() {
    return input_ ? input_->cannotDecrypt() : output_->cannotDecrypt();
}

void C_pdfFile::setKeepOutlines(bool keep) {
    if (output_) output_->setKeepOutlines(keep);
}

bool C_pdfFile::keepOutlines() const { return output_ && output_->keepOutlines(); }

void C_pdfFile::setOutlinePerInput(bool on) {
    if (output_) output_->setOutlinePerInput(on);
}

bool C_pdfFile::outlinePerInput() const { return output_ && output_->outlinePerInput(); }

int32_t C_pdfFile::lastError() const { return input_ ? input_->lastError() : output_->lastError(); }

bool C_pdfFile::finished() const { return input_ ? input_->closed() : output_->finished(); }

bool C_pdfFile::updateMode() const { return output_ && output_->updateMode(); }

void C_pdfFile::setNoEncryption(bool flag) {
    if (output_) output_->setNoEncryption(flag);
}

bool C_pdfFile::noEncryption() const { return output_ && output_->noEncryption(); }

bool C_pdfFile::readObject(int32_t number, S_objectText& out) {
    return input_ ? input_->readObject(number, out) : output_->readObject(number, out);
}

size_t C_pdfFile::objectStreamDecodes() const { return input_ ? input_->objectStreamDecodes() : 0; }

int32_t C_pdfFile::readAcroForm(const char* text, size_t length) {
    return input_ ? input_->readAcroForm(text, length) : -1;
}

// nextPage() takes no position, so the place in the walk is kept by the input itself. A second
// walk started inside a first one moves the same place.
int32_t C_pdfFile::firstPage() { return input_ ? input_->firstPage() : 0; }

int32_t C_pdfFile::nextPage() { return input_ ? input_->nextPage() : 0; }

int32_t C_pdfFile::pageObjectNumber(int32_t n) { return input_ ? input_->pageObjectNumber(n) : 0; }

const pageNode* C_pdfFile::pageRecord(int32_t n) {
    return input_ ? input_->pageRecord(n) : nullptr;
}

int32_t C_pdfFile::pageIndexOf(int32_t objectNumber) {
    return input_ ? input_->pageIndexOf(objectNumber) : 0;
}

bool C_pdfFile::isPageObject(int32_t objectNumber) {
    return input_ && input_->isPageObject(objectNumber);
}

const S_formFields& C_pdfFile::form() const { return input_ ? input_->form() : output_->form(); }

// As with the pages, the place in the walk belongs to the document and not to the caller, so one
// walk over the fields has to end before another starts.
int32_t C_pdfFile::firstField() { return input_ ? input_->form().first() : output_->firstField(); }

int32_t C_pdfFile::nextField() { return input_ ? input_->form().next() : output_->nextField(); }

// For an output the result is that of its own finish. For an input, true only means that the file
// was open and is now closed; a call on one that is not open gives false and does nothing.
bool C_pdfFile::finish() {
    if (output_) return output_->finish();
    if (!input_->isOpen()) return false;
    input_->close();
    return true;
}

const S_infoValues& C_pdfFile::info() const { return input_ ? input_->info() : output_->info(); }

S_infoValues& C_pdfFile::info() { return input_ ? input_->info() : output_->info(); }

// An index out of range gives null here, while infoValue() uses its index unchecked.
const char* C_pdfFile::infoKeyName(int32_t index) {
    if (index < 0 || index >= infoKeyTotal) return nullptr;
    return documentInfoKeyNames[index];
}

// Index of an information key (exact, case-sensitive), or -1.
static int32_t infoIndexOf(const char* key) {
    if (key == nullptr) return -1;
    for (int32_t i = 0; i < C_pdfFile::infoKeyCount(); ++i)
        if (std::strcmp(key, C_pdfFile::infoKeyName(i)) == 0) return i;
    return -1;
}

int32_t C_pdfFile::setInfo(const char* key, const char* value, size_t length,
                           pdfString::Kind kind) {
    int32_t i = infoIndexOf(key);
    // A null value is stored as an empty string. The length is forced to 0 with it, since a
    // caller's nonzero length would make setBytes read past the end of "". An unknown key stores
    // nothing and -1 is returned.
    if (i >= 0)
        info()[static_cast<size_t>(i)].setBytes(value ? value : "", value ? length : 0, kind);
    return i;
}

// For an unknown key the buffer is not touched, not even terminated, so its content means nothing
// to a caller who has not prepared it.
int32_t C_pdfFile::getInfo(char* buffer, size_t capacity, const char* key) const {
    int32_t i = infoIndexOf(key);
    if (i < 0) return 0;
    return static_cast<int32_t>(info()[static_cast<size_t>(i)].exportTo(buffer, capacity, false));
}

bool C_pdfFile::getInfo(const char* key, std::string& value) const {
    // Cleared before the lookup, so that an unknown key cannot leave an earlier value in the
    // caller's string.
    value.clear();
    int32_t i = infoIndexOf(key);
    if (i < 0) return false;
    value = info()[static_cast<size_t>(i)].bytes();
    return true;
}

FILE* C_pdfFile::fileHandle() { return input_ ? input_->fileHandle() : output_->file().handle(); }

bool C_pdfFile::writeBytes(const char* bytes, size_t count) {
    return output_ && output_->file().writeBytes(bytes, count);
}

bool C_pdfFile::writeFormat(const char* format, ...) {
    if (!output_) return false;
    va_list args;
    va_start(args, format);
    // The result is held in a variable because va_end has to run before the function returns. The
    // return for an input comes before va_start, so no list is left open there.
    bool ok = output_->file().writeFormatList(format, args);
    va_end(args);
    return ok;
}

int64_t C_pdfFile::position() { return output_ ? output_->file().position() : 0; }

// For code that writes through fileHandle() by itself: it passes its result on here, so that
// writeFailed() can know of the failure.
void C_pdfFile::noteWriteResult(bool ok) {
    if (output_) output_->file().noteWriteResult(ok);
}

bool C_pdfFile::writeFailed() const { return output_ && output_->file().failed(); }

// Takes over `encrypted` for both kinds, so the caller must not close it afterwards. On an input
// the copy is closed before its scratch file is deleted, as some systems refuse to delete an open
// file; with a null handle nothing is done there.
void C_pdfFile::replaceFile(FILE* encrypted, const std::string& encryptedName, int slot) {
    if (output_) {
        output_->replaceFile(encrypted, encryptedName, slot);
    } else if (encrypted != nullptr) {
        fclose(encrypted);  // an input writes nothing: the copy is not kept
        (void)platform::deleteScratch(encryptedName, slot);
    }
}

S_stampSettings& C_pdfFile::stamps() { return input_ ? input_->stamps() : output_->stamps(); }

const S_stampSettings& C_pdfFile::stamps() const {
    return input_ ? input_->stamps() : output_->stamps();
}

S_outlineState& C_pdfFile::outlines() { return input_ ? input_->outlines() : output_->outlines(); }

const S_outlineState& C_pdfFile::outlines() const {
    return input_ ? input_->outlines() : output_->outlines();
}

S_nameState& C_pdfFile::names() { return input_ ? input_->names() : output_->names(); }

const S_nameState& C_pdfFile::names() const { return input_ ? input_->names() : output_->names(); }

std::array<int32_t, C_pdfFile::nameCategoryCount>& C_pdfFile::nameRoots() {
    return input_ ? input_->nameRoots() : output_->nameRoots();
}

insertResult insertPage(C_pdfFile& output, C_pdfFile& input, int32_t page, int32_t parent) {
    // Tested before the input is touched, so a finished output costs no reading of pages.
    if (output.finished()) return insertOutputFinished;
    C_inputDocument* source = input.inputDocument();
    const pageNode* node = nullptr;
    try {
        node = source != nullptr ? source->pageRecord(page) : nullptr;
    } catch (const std::bad_alloc&) {
        // source cannot be null here: the call that throws is only made on a source that exists.
        // The shortage is noted on the input and reported as a failed read, not as a missing page.
        source->noteReadFailure();
        return insertReadFailed;
    }
    // A page may have no object number and be held as text instead, so 0 alone does not rule it
    // out; only 0 together with an empty directText does. A null source, when `input` is really an
    // output, also ends here.
    if (node == nullptr || (node->objectNumber == 0 && node->directText.empty()))
        return insertNoSuchPage;
    C_outputDocument* target = output.outputDocument();
    // Reached when `output` is really an input that is not closed yet; a closed one has already
    // returned insertOutputFinished above.
    if (target == nullptr) return insertOutputInvalid;
    return insertPage(*target, *source, page, parent);
}

int32_t transferObject(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber) {
    C_outputDocument* target = output.outputDocument();
    C_inputDocument* source = input.inputDocument();
    // The arguments are now the document parts, so this picks the overload for those and does not
    // call itself.
    return target != nullptr && source != nullptr ? transferObject(*target, *source, objectNumber)
                                                  : 0;
}

size_t transferValue(C_pdfFile& output, C_pdfFile& input, const char* text, size_t length,
                     std::string& result) {
    // Passes the parts as pointers, either of which may be null, and leaves that case to the
    // callee, unlike the functions around it.
    return transferValue(output.outputDocument(), input.inputDocument(), text, length, result);
}

int32_t transferObjectAppending(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber,
                                const char* extra, size_t extraLength) {
    C_outputDocument* target = output.outputDocument();
    C_inputDocument* source = input.inputDocument();
    if (target == nullptr || source == nullptr) return 0;
    return transferObjectAppending(*target, *source, objectNumber, extra, extraLength);
}

int32_t writeObject(C_pdfFile& output, const C_pdfObject& object) {
    C_outputDocument* target = output.outputDocument();
    return target != nullptr ? writeObject(*target, object) : 0;
}

C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength) {
    // Null means not given, while an empty string counts as given. Without any of the four
    // settings no handler is created, so an output without security settings stays without one.
    if (userPassword || ownerPassword || restrictions || keyLength != 0) {
        if (C_outputSecurity* security = document.ensureOutputSecurity()) {
            C_outputSecurity& handler = *security;
            handler.setUserPassword(userPassword);
            handler.setOwnerPassword(ownerPassword);
            if (restrictions) {
                // Starts with every bit set but the lowest two, and each letter clears one
                // permission bit of the PDF standard. "pm" goes from -4 to -8 to -16. Order and
                // repetition make no difference, other letters are ignored, and an empty string
                // leaves -4.
                int32_t word = -4;
                for (const char* c = restrictions; *c; ++c) {
                    if (*c == 'p') word &= ~4;
                    if (*c == 'm') word &= ~8;
                    if (*c == 's') word &= ~16;
                    if (*c == 'a') word &= ~32;
                }
                handler.setPermissionBits(word);
            }
            // Handed over even when it is 0, as happens when only a password or restrictions were
            // given.
            handler.setKeyLength(keyLength);
        }
    }
    // Independent of the handler, so both may be set on one output. False does not take back a
    // flag set earlier.
    if (noEncryption) document.setNoEncryption(true);
    return document;
}

}  // namespace colvane
