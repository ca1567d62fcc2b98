// The output side: creating the file, numbering and starting objects, the merged
// form, and completing the output: the Info dictionary, the page tree root, the
// AcroForm, the catalog, the optional encryption pass and the cross-reference table.
#include "document/outputDocument.h"

#include <algorithm>
#include <cstring>

#include "document/pdfFile.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "security/documentSecurity.h"
#include "security/outputSecurity.h"
#include "syntax/objectReader.h"

namespace colvane {

namespace {
const char producerVersion[] = COLVANE_VERSION;
const char outputHeader[] = "%PDF-1.4\r\n%\351\340\350\371\r\n";
constexpr size_t outputHeaderLength = sizeof outputHeader - 1;
// Pages most outputs receive: their kids list is not grown for them.
constexpr size_t usualKidCount = 50;
// Room for "%PDF-" with a version of a few characters and the binary comment line.
constexpr size_t updateHeaderCapacity = 30;
// Where the header "%PDF-M.m" holds the digits of its version.
constexpr size_t versionMajorAt = 5;
constexpr size_t versionMinorAt = 7;

// A string in its own syntax: a value read as hexadecimal stays hexadecimal.
std::string stringSyntax(const pdfString& value) {
    if (value.kind() == pdfString::hexadecimal) return "<" + value.exported(true) + ">";
    return "(" + value.exported(true) + ")";
}
}  // namespace

C_outputDocument::C_outputDocument(const std::string& fileName) : fileName_(fileName) {
    kids_.reserve(usualKidCount);
    xref_ = std::make_unique<C_pdfXrefTable>();
    valid_ = file_.open(fileName_);
    if (!valid_) return;
    xref_->setVersion(1, 4);
    file_.writeBytes(outputHeader, outputHeaderLength);
    pagesRoot_ = reserveObject();
}

C_outputDocument::~C_outputDocument() = default;

bool C_outputDocument::readObject(int32_t number, S_objectText& out) {
    out = S_objectText();
    // The output's own table has no object streams.
    const S_xrefEntry* entry = xref_->entry(number);
    bool inFile =
        entry != nullptr && entry->type == 'n' && entry->objectStream == 0 && entry->offset > 0;
    if (!inFile) {
        // Object 0 is what an absent reference (a file without /Info) asks for: no damage.
        if (number > 0)
            diagnostics().warning(S_where{fileName_, number}, "offset null, objet %i, file %s\r\n",
                                  number, fileName_.c_str());
        return false;
    }
    if (!file_.isOpen()) return false;
    file_.prepareReadBack();
    // An output grows while it is read back: no bound holds.
    if (!readObjectAt(file_.handle(), entry->offset, out.bytes, nullptr)) return false;
    if (!locateObjectParts(out)) {
        out = S_objectText();
        return false;
    }
    return true;
}

int32_t C_outputDocument::reserveObject(char type) { return xref_->addObject(0, 0, type) - 1; }

void C_outputDocument::beginObject(int32_t number) {
    xref_->setOffset(number, file_.position());
    xref_->setType(number, 'n');
    file_.writeUnsigned(static_cast<unsigned>(number));
    file_.writeLiteral(" 0 obj");
}

void C_outputDocument::addKid(int32_t objectNumber) {
    kids_.push_back(objectNumber);
    ++pageCount_;
}

int32_t C_outputDocument::ensureAcroForm() {
    if (form_.acroForm == 0) form_.acroForm = reserveObject();
    return form_.acroForm;
}

bool C_outputDocument::hasFormResources() const {
    return form_.defaultResources != 0 || !form_.directResources.empty();
}

void C_outputDocument::takeFormFields(const S_formFields& merged) {
    form_.fields.insert(form_.fields.end(), merged.fields.begin(), merged.fields.end());
    if (!merged.defaultAppearance.empty())
        form_.defaultAppearance.copyFrom(merged.defaultAppearance);
    if (!hasFormResources()) {
        if (merged.defaultResources != 0)
            form_.defaultResources = merged.defaultResources;
        else if (!merged.directResources.empty())
            form_.directResources = merged.directResources;
    }
    if (merged.needAppearances) form_.needAppearances = true;
}

void C_outputDocument::beginUpdate(const char* version) {
    updateMode_ = true;
    char header[updateHeaderCapacity];
    int length = snprintf(header, sizeof header, "%%PDF-%s\r\n%%\351\340\350\371\r\n", version);
    if (length > static_cast<int>(versionMinorAt)) {
        xref_->setVersion(header[versionMajorAt] - '0', header[versionMinorAt] - '0');
        size_t n = static_cast<size_t>(std::min(length, static_cast<int>(sizeof header) - 1));
        file_.overwriteStart(header, n);
    }
    // Numbering restarts at 1: the page tree root reserved at creation goes.
    xref_->removeLast();
    pagesRoot_ = 0;
}

bool C_outputDocument::isEncrypted() const { return xref_->encryptObject() != 0; }

bool C_outputDocument::cannotDecrypt() {
    // A prepared output's handler holds its key: only one missing cannot decrypt.
    return isEncrypted() && security_ == nullptr;
}

C_outputSecurity& C_outputDocument::ensureSecurity() {
    if (security_ == nullptr) security_ = std::make_unique<C_outputSecurity>(*xref_);
    return *security_;
}

void C_outputDocument::replaceFile(FILE* encrypted, const std::string& encryptedName, int slot) {
    file_.replace(encrypted);
    encryptedName_ = encryptedName;
    encryptedSlot_ = slot;
}

void C_outputDocument::writeClosingObjects(C_pdfFile& owner) {
    int32_t info = xref_->addObject(file_.position(), 0, 'n') - 1;
    xref_->setInfoObject(info);
    file_.writeFormat("%u 0 obj\r\n<<\r\n/Producer (Colvane version %s)\r\n",
                      static_cast<unsigned>(info), producerVersion);
    for (int32_t i = 0; i < C_pdfFile::infoKeyTotal; ++i) {
        const pdfString& value = info_[static_cast<size_t>(i)];
        if (value.empty()) continue;
        file_.writeFormat("%s ", C_pdfFile::infoKeyName(i));
        file_.writeText(stringSyntax(value));
        file_.writeLiteral("\r\n");
    }
    file_.writeLiteral(">>\r\nendobj\r\n");
    if (updateMode_) return;

    xref_->setOffset(pagesRoot_, file_.position());
    file_.writeFormat("%u 0 obj\r\n<<\r\n/Type /Pages\r\n/Count %u\r\n",
                      static_cast<unsigned>(pagesRoot_), static_cast<unsigned>(pageCount_));
    if (stamps_.rotation != 0)
        file_.writeFormat("/Rotate %u\r\n", static_cast<unsigned>(stamps_.rotation));
    file_.writeLiteral("/Kids [\r\n");
    for (int32_t kid : kids_) {
        file_.writeLiteral("   ");
        file_.writeUnsigned(static_cast<unsigned>(kid));
        file_.writeLiteral(" 0 R\r\n");
    }
    file_.writeLiteral("]\r\n>>\r\nendobj\r\n");

    if (form_.acroForm > 0) {
        xref_->setOffset(form_.acroForm, file_.position());
        file_.writeFormat("%u 0 obj\r\n<<\r\n /Fields [ ", static_cast<unsigned>(form_.acroForm));
        for (int32_t field : form_.fields)
            file_.writeFormat("%u 0 R ", static_cast<unsigned>(field));
        file_.writeLiteral("]\r\n");
        if (!form_.defaultAppearance.empty()) {
            file_.writeLiteral("/DA ");
            file_.writeText(stringSyntax(form_.defaultAppearance));
            file_.writeLiteral("\r\n");
        }
        if (form_.defaultResources != 0) {
            file_.writeFormat("/DR %i 0 R\r\n", form_.defaultResources);
        } else if (!form_.directResources.empty()) {
            file_.writeLiteral("/DR ");
            file_.writeText(form_.directResources);
            file_.writeLiteral("\r\n");
        }
        if (form_.needAppearances) file_.writeLiteral("/NeedAppearances true\r\n");
        file_.writeLiteral(">>\r\nendobj\r\n");
    }

    if (names_.hasNames && !writeNames(owner)) file_.noteWriteResult(false);
    // An outline that cannot be written leaves the document without one, no worse.
    if (outlines_.outlineItemCount != 0) (void)writeOutlines(owner);

    int32_t catalog = xref_->addObject(file_.position(), 0, 'n') - 1;
    xref_->setRootObject(catalog);
    file_.writeFormat("%u 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages %u 0 R\r\n",
                      static_cast<unsigned>(catalog), static_cast<unsigned>(pagesRoot_));
    if (names_.namesObject != 0)
        file_.writeFormat("/Names %u 0 R\r\n", static_cast<unsigned>(names_.namesObject));
    if (form_.acroForm > 0)
        file_.writeFormat("/AcroForm %u 0 R\r\n", static_cast<unsigned>(form_.acroForm));
    if (outlines_.outlinesWritten)
        file_.writeFormat("/PageMode /UseOutlines\r\n/Outlines %u 0 R\r\n",
                          static_cast<unsigned>(outlines_.outlineRoot));
    file_.writeLiteral(">>\r\nendobj\r\n");
}

bool C_outputDocument::finish(C_pdfFile& owner) {
    if (!valid_) return false;
    if (finished_) return !file_.failed();
    finished_ = true;
    writeClosingObjects(owner);
    // A pass that fails marks the output as not written: it is never left in the clear.
    if (security_ != nullptr && security_->wantsEncryption() && !noEncryption_ &&
        (file_.failed() || !encryptOutputFile(owner))) {
        file_.noteWriteResult(false);
        file_.close();
        return false;
    }
    file_.position();  // back at the end after any read-back
    if (!xref_->writeTable(file_.handle())) file_.noteWriteResult(false);
    file_.flush();
    file_.close();
    if (!encryptedName_.empty()) {
        // The encrypted copy takes the clear file's name, or goes.
        if (file_.failed() || !platform::renameScratch(encryptedName_, fileName_, encryptedSlot_)) {
            file_.noteWriteResult(false);
            (void)platform::deleteScratch(encryptedName_, encryptedSlot_);
        }
        encryptedName_.clear();
    }
    return !file_.failed();
}

}  // namespace colvane
