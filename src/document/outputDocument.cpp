// The output side: creating the file, numbering and starting objects, the merged
// form, and completing the output: the Info dictionary, the page tree root, the
// AcroForm, the catalog, the optional encryption pass and the cross-reference table.
#include "document/outputDocument.h"

#include <algorithm>
#include <cstring>

#include "document/catalogValues.h"
#include "document/compactOutput.h"
#include "document/documentSecurity.h"
#include "document/documentSteps.h"
#include "document/optionalContent.h"
#include "document/pageLabels.h"
#include "document/structureTree.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "security/outputSecurity.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {
const char producerVersion[] = COLVANE_VERSION;
const char outputHeader[] = "%PDF-1.4\r\n%\351\340\350\371\r\n";
// Leaves out the literal's closing NUL, so 17 bytes go to the file.
constexpr size_t outputHeaderLength = sizeof outputHeader - 1;
// Pages most outputs receive: their kids list is not grown for them.
constexpr size_t usualKidCount = 50;
// Room for "%PDF-" with a version of a few characters and the binary comment line.
constexpr size_t updateHeaderCapacity = 30;
// Where the header "%PDF-M.m" holds the digits of its version.
constexpr size_t versionMajorAt = 5;
// In "%PDF-1.7" the 1 stands at index 5 and the 7 at index 7; one digit is assumed for each.
constexpr size_t versionMinorAt = 7;

// A string in its own syntax: a value read as hexadecimal stays hexadecimal.
std::string stringSyntax(const pdfString& value) {
    if (value.kind() == pdfString::hexadecimal) return "<" + value.exported(true) + ">";
    return "(" + value.exported(true) + ")";
}
}  // namespace

C_outputDocument::C_outputDocument(const std::string& fileName) : fileName_(fileName) {
    kids_.reserve(usualKidCount);
    valid_ = writer_.open(fileName_);
    // After a failed open pagesRoot_ stays 0, and finish() returns false at once.
    if (!valid_) return;
    writer_.table().setVersion(1, 4);
    writer_.file().writeBytes(outputHeader, outputHeaderLength);
    // Reserved before any page so that pages can name their parent; writeClosingObjects() writes
    // the object itself, once its kids are known.
    pagesRoot_ = writer_.reserve();
}

// Defined here, where the types that the header only declares are complete, as the unique_ptr
// members need to delete them.
C_outputDocument::~C_outputDocument() = default;

// Has to come before written bytes leave the buffer: writeUnnamed() swaps files only while the
// position in the file is 0, the header being still gathered in memory. When it refuses, the
// output keeps its named file and is still compact.
void C_outputDocument::setCompact(bool on) {
    compact_ = on;
    if (!on) return;
    (void)writer_.file().writeUnnamed(fileName_);
    warmCompactWorkers();
}

S_outputStructure& C_outputDocument::ensureStructure() {
    if (structure_ == nullptr) structure_ = std::make_unique<S_outputStructure>();
    return *structure_;
}

// Finds the object through the table, then parses its bytes from the file. Gives false with an
// emptied `out` when the table has no written object of that number or the object's parts are not
// found.
bool C_outputDocument::readObject(int32_t number, S_objectText& out) {
    out = S_objectText();
    const S_outputEntry* entry = writer_.table().entry(number);
    bool inFile = entry != nullptr && entry->type == 'n' && entry->offset > 0;
    if (!inFile) {
        // Object 0 is what an absent reference (a file without /Info) asks for: no damage.
        if (number > 0)
            diagnostics().warning(S_where{fileName_, number}, "offset null, objet %i, file %s\r\n",
                                  number, platform::consoleFileName(fileName_).c_str());
        return false;
    }
    C_outputFile& file = writer_.file();
    if (!file.isOpen()) return false;
    // Pushes the gathered bytes to the file, since the wanted object may be among them, and marks
    // the stream as moved, so that the next write first goes back to the end.
    file.prepareReadBack();
    // An output grows while it is read back: no bound holds.
    if (!readObjectAt(file.handle(), entry->offset, out.bytes, nullptr)) return false;
    if (!locateObjectParts(out)) {
        out = S_objectText();
        return false;
    }
    return true;
}

// Kids and count move together: the root's /Count is written from pageCount_ and its /Kids from
// kids_, in the order of the calls.
void C_outputDocument::addKid(int32_t objectNumber) {
    kids_.push_back(objectNumber);
    ++pageCount_;
}

// The number also decides whether a form is written: writeClosingObjects() skips the AcroForm
// while it is 0, and takeFormFields() does not reserve one, so merged fields need it to reach the
// output.
int32_t C_outputDocument::ensureAcroForm() {
    if (form_.acroForm == 0) form_.acroForm = writer_.reserve();
    return form_.acroForm;
}

bool C_outputDocument::hasFormResources() const {
    return form_.defaultResources != 0 || !form_.directResources.empty();
}

void C_outputDocument::takeFormFields(const S_formFields& merged) {
    form_.fields.insert(form_.fields.end(), merged.fields.begin(), merged.fields.end());
    if (!merged.defaultAppearance.empty())
        form_.defaultAppearance.copyFrom(merged.defaultAppearance);
    // The first resources win and later ones are dropped. A reference is preferred to direct text,
    // so this merge sets just one of the two.
    if (!hasFormResources()) {
        if (merged.defaultResources != 0)
            form_.defaultResources = merged.defaultResources;
        else if (!merged.directResources.empty())
            form_.directResources = merged.directResources;
    }
    if (merged.needAppearances) form_.needAppearances = true;
    // Flags gather bit by bit: 1 from one input and 2 from another give 3.
    form_.signatureFlags |= merged.signatureFlags;
    form_.calculationOrder.insert(form_.calculationOrder.end(), merged.calculationOrder.begin(),
                                  merged.calculationOrder.end());
}

// Call it before other objects are numbered: it gives back the last reserved number, which must
// still be the page tree root's.
void C_outputDocument::beginUpdate(const char* version) {
    updateMode_ = true;
    char header[updateHeaderCapacity];
    int length = snprintf(header, sizeof header, "%%PDF-%s\r\n%%\351\340\350\371\r\n", version);
    if (length > static_cast<int>(versionMinorAt)) {
        writer_.table().setVersion(header[versionMajorAt] - '0', header[versionMinorAt] - '0');
        // snprintf returns the length the whole text would have, which a long version can push
        // past the buffer, so the count is capped at 29, without the NUL. Version "1.7" gives 17
        // bytes, the length of the header it replaces.
        size_t n = static_cast<size_t>(std::min(length, static_cast<int>(sizeof header) - 1));
        writer_.file().overwriteStart(header, n);
    }
    // Numbering restarts at 1: the page tree root reserved at creation goes.
    writer_.unreserveLast();
    pagesRoot_ = 0;
}

// Keeps the highest version as a number: "1.7" gives 17, and a later "1.4" leaves it at 17. Null,
// or text that does not start with digit, point, digit, is ignored; the tests stop at the first
// mismatch, so a short string is not read past its end.
void C_outputDocument::noteInputVersion(const char* version) {
    if (version != nullptr && isDigit(static_cast<unsigned char>(version[0])) &&
        version[1] == '.' && isDigit(static_cast<unsigned char>(version[2])))
        highestInputVersion_ =
            std::max(highestInputVersion_, 10 * (version[0] - '0') + (version[2] - '0'));
}

bool C_outputDocument::isEncrypted() const { return writer_.table().encryptObject() != 0; }

bool C_outputDocument::cannotDecrypt() {
    // A prepared output's handler holds its key: only one missing cannot decrypt.
    return isEncrypted() && security_ == nullptr;
}

C_optionalContent& C_outputDocument::optionalContent() {
    if (optionalContent_ == nullptr) optionalContent_ = std::make_unique<C_optionalContent>();
    return *optionalContent_;
}

// The first call creates the object, and from then on writeClosingObjects() has it write its
// objects and catalog entries.
C_catalogValues& C_outputDocument::catalogValues() {
    if (catalogValues_ == nullptr) catalogValues_ = std::make_unique<C_catalogValues>();
    return *catalogValues_;
}

// Once this has run, cannotDecrypt() returns false, since it tests only whether the object exists.
C_outputSecurity& C_outputDocument::ensureSecurity() {
    if (security_ == nullptr) security_ = std::make_unique<C_outputSecurity>(writer_.table());
    return *security_;
}

// The clear file is closed here and later writes, the table among them, go to the encrypted copy.
// Its name and slot are kept for finish(), which renames it after closing.
void C_outputDocument::replaceFile(FILE* encrypted, const std::string& encryptedName, int slot) {
    writer_.file().replace(encrypted);
    encryptedName_ = encryptedName;
    encryptedSlot_ = slot;
}

// The catalog comes last because it refers to the other parts by number and leaves out those whose
// number is 0. An update ends earlier, after the Info dictionary and the objects of the catalog
// values.
void C_outputDocument::writeClosingObjects() {
    C_outputFile& file = writer_.file();
    C_outputXrefTable& table = writer_.table();
    const int32_t info = writer_.beginNewObject();
    table.setInfoObject(info);
    file.writeFormat("\r\n<<\r\n/Producer (Colvane version %s)\r\n", producerVersion);
    for (int32_t i = 0; i < documentInfoKeys; ++i) {
        const pdfString& value = info_[static_cast<size_t>(i)];
        if (value.empty()) continue;
        file.writeFormat("%s ", documentInfoKeyNames[i]);
        file.writeText(stringSyntax(value));
        file.writeLiteral("\r\n");
    }
    file.writeLiteral(">>\r\n");
    writer_.endObject(info);
    if (catalogValues_ != nullptr) catalogValues_->writeObjects(*this);
    // beginUpdate() has set pagesRoot_ to 0, so there is no page tree root to write, and no
    // catalog is written here either.
    if (updateMode_) return;

    writer_.beginObject(pagesRoot_);
    file.writeFormat("\r\n<<\r\n/Type /Pages\r\n/Count %u\r\n", static_cast<unsigned>(pageCount_));
    // A /Rotate on the root is inherited by pages that have none of their own.
    if (stamps_.rotation != 0)
        file.writeFormat("/Rotate %u\r\n", static_cast<unsigned>(stamps_.rotation));
    file.writeLiteral("/Kids [\r\n");
    // The tree is flat: each page is a direct kid of the root.
    for (int32_t kid : kids_) {
        file.writeLiteral("   ");
        file.writeUnsigned(static_cast<unsigned>(kid));
        file.writeLiteral(" 0 R\r\n");
    }
    file.writeLiteral("]\r\n>>\r\n");
    writer_.endObject(pagesRoot_);

    if (form_.acroForm > 0) {
        writer_.beginObject(form_.acroForm);
        file.writeLiteral("\r\n<<\r\n /Fields [ ");
        for (int32_t field : form_.fields)
            file.writeFormat("%u 0 R ", static_cast<unsigned>(field));
        file.writeLiteral("]\r\n");
        if (!form_.defaultAppearance.empty()) {
            file.writeLiteral("/DA ");
            file.writeText(stringSyntax(form_.defaultAppearance));
            file.writeLiteral("\r\n");
        }
        if (form_.defaultResources != 0) {
            file.writeFormat("/DR %i 0 R\r\n", form_.defaultResources);
        } else if (!form_.directResources.empty()) {
            file.writeLiteral("/DR ");
            file.writeText(form_.directResources);
            file.writeLiteral("\r\n");
        }
        if (form_.needAppearances) file.writeLiteral("/NeedAppearances true\r\n");
        if (form_.signatureFlags != 0) file.writeFormat("/SigFlags %i\r\n", form_.signatureFlags);
        if (!form_.calculationOrder.empty()) {
            file.writeLiteral("/CO [ ");
            for (int32_t field : form_.calculationOrder)
                file.writeFormat("%u 0 R ", static_cast<unsigned>(field));
            file.writeLiteral("]\r\n");
        }
        file.writeLiteral(">>\r\n");
        writer_.endObject(form_.acroForm);
    }

    // A failure here fails the whole output, while the result of writeOutlines() is ignored. Both
    // run before the catalog, which reads namesObject and outlinesWritten to decide on its
    // entries.
    if (steps_ != nullptr && names_.hasNames && !steps_->writeNames(*this))
        file.noteWriteResult(false);
    // An outline that cannot be written leaves the document without one, no worse.
    if (steps_ != nullptr && outlines_.outlineItemCount != 0) steps_->writeOutlines(*this);
    const int32_t pageLabels = writePageLabels(*this);

    const int32_t layers = optionalContent_ != nullptr ? optionalContent_->write(*this) : 0;
    const int32_t structureRoot = writeStructureTree(*this);

    const int32_t catalog = writer_.beginNewObject();
    table.setRootObject(catalog);
    file.writeFormat("\r\n<<\r\n/Type /Catalog\r\n/Pages %u 0 R\r\n",
                     static_cast<unsigned>(pagesRoot_));
    if (names_.namesObject != 0)
        file.writeFormat("/Names %u 0 R\r\n", static_cast<unsigned>(names_.namesObject));
    if (form_.acroForm > 0)
        file.writeFormat("/AcroForm %u 0 R\r\n", static_cast<unsigned>(form_.acroForm));
    if (outlines_.outlinesWritten)
        file.writeFormat("/PageMode /UseOutlines\r\n/Outlines %u 0 R\r\n",
                         static_cast<unsigned>(outlines_.outlineRoot));
    if (layers != 0) file.writeFormat("/OCProperties %u 0 R\r\n", static_cast<unsigned>(layers));
    if (catalogValues_ != nullptr) catalogValues_->writeCatalogEntries(file);
    if (pageLabels != 0) file.writeFormat("/PageLabels %i 0 R\r\n", pageLabels);
    if (!associatedFiles_.empty()) {
        file.writeLiteral("/AF [ ");
        for (int32_t spec : associatedFiles_) file.writeFormat("%i 0 R ", spec);
        file.writeLiteral("]\r\n");
    }
    // /Marked true declares the document tagged, so it goes only with a structure tree.
    if (structureRoot != 0)
        file.writeFormat("/StructTreeRoot %u 0 R\r\n/MarkInfo << /Marked true >>\r\n",
                         static_cast<unsigned>(structureRoot));
    file.writeLiteral(">>\r\n");
    writer_.endObject(catalog);
}

bool C_outputDocument::finish() {
    C_outputFile& file = writer_.file();
    if (!valid_) return false;
    // A second call writes nothing and reports the outcome of the first, so the closing objects
    // are not appended twice.
    if (finished_) return !file.failed();
    finished_ = true;
    writeClosingObjects();
    // The compact form is encrypted and given its table by its own pass.
    if (compact_ && (file.failed() || !compactOutputFile(*this))) {
        file.noteWriteResult(false);
        file.close();
        return false;
    }
    // A pass that fails marks the output as not written: it is never left in the clear.
    if (!compact_ && security_ != nullptr && security_->wantsEncryption() && !noEncryption_ &&
        (file.failed() || !encryptOutputFile(*this))) {
        file.noteWriteResult(false);
        file.close();
        return false;
    }
    // With an encrypted copy in place through replaceFile(), the table goes into that copy and not
    // into the clear file.
    if (!compact_ && !writer_.writeTable()) file.noteWriteResult(false);
    file.flush();
    file.close();
    // The rename waits for close(), which writes the last bytes and can itself fail; a copy that
    // failed is deleted instead of taking the output's name.
    if (!encryptedName_.empty()) {
        // The encrypted copy takes the clear file's name, or goes.
        if (file.failed() || !platform::renameScratch(encryptedName_, fileName_, encryptedSlot_)) {
            file.noteWriteResult(false);
            (void)platform::deleteScratch(encryptedName_, encryptedSlot_);
        }
        encryptedName_.clear();
    }
    return !file.failed();
}

}  // namespace colvane
