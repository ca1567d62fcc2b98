// Completing an output: the Info dictionary, the page tree root, the AcroForm,
// the catalog, the optional encryption pass and the cross-reference table.
#include <cstring>

#include "document/pdfFile.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "platform/platform.h"
#include "security/pdfEncrypt.h"

namespace colvane {

namespace {
const char producerVersion[] = COLVANE_VERSION;

// A string in its own syntax: a value read as hexadecimal stays hexadecimal.
std::string stringSyntax(const pdfString& value) {
    if (value.kind() == pdfString::hexadecimal) return "<" + value.exported(true) + ">";
    return "(" + value.exported(true) + ")";
}
}  // namespace

bool C_pdfFile::writeClosingObjects() {
    int32_t info = xref_->addObject(position(), 0, 'n') - 1;
    xref_->setInfoObject(info);
    writeFormat("%u 0 obj\r\n<<\r\n/Producer (Colvane version %s)\r\n", static_cast<unsigned>(info),
                producerVersion);
    for (int32_t i = 0; i < infoKeyTotal; ++i) {
        const pdfString& value = info_[static_cast<size_t>(i)];
        if (value.empty()) continue;
        writeFormat("%s ", infoKeyName(i));
        writeText(stringSyntax(value));
        writeBytes("\r\n", 2);
    }
    writeBytes(">>\r\nendobj\r\n", 12);
    if (updateMode_) return true;

    xref_->setOffset(pagesRoot_, position());
    writeFormat("%u 0 obj\r\n<<\r\n/Type /Pages\r\n/Count %u\r\n",
                static_cast<unsigned>(pagesRoot_), static_cast<unsigned>(pageCount_));
    if (stamps_.rotation != 0)
        writeFormat("/Rotate %u\r\n", static_cast<unsigned>(stamps_.rotation));
    writeBytes("/Kids [\r\n", 9);
    for (int32_t kid : kids_) writeFormat("   %u 0 R\r\n", static_cast<unsigned>(kid));
    writeBytes("]\r\n>>\r\nendobj\r\n", 15);

    if (acroForm_ > 0) {
        xref_->setOffset(acroForm_, position());
        writeFormat("%u 0 obj\r\n<<\r\n /Fields [ ", static_cast<unsigned>(acroForm_));
        for (int32_t field : fields_) writeFormat("%u 0 R ", static_cast<unsigned>(field));
        writeBytes("]\r\n", 3);
        if (!defaultAppearance_.empty()) {
            writeBytes("/DA ", 4);
            writeText(stringSyntax(defaultAppearance_));
            writeBytes("\r\n", 2);
        }
        if (defaultResources_ != 0) {
            writeFormat("/DR %i 0 R\r\n", defaultResources_);
        } else if (!directResources_.empty()) {
            writeBytes("/DR ", 4);
            writeText(directResources_);
            writeBytes("\r\n", 2);
        }
        if (needAppearances_) writeBytes("/NeedAppearances true\r\n", 23);
        writeBytes(">>\r\nendobj\r\n", 12);
    }

    if (names_.hasNames && !writeNames(*this)) writeFailed_ = true;
    // An outline that cannot be written leaves the document without one, no worse.
    if (outlines_.outlineItemCount != 0) (void)writeOutlines(*this);

    int32_t catalog = xref_->addObject(position(), 0, 'n') - 1;
    xref_->setRootObject(catalog);
    writeFormat("%u 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages %u 0 R\r\n",
                static_cast<unsigned>(catalog), static_cast<unsigned>(pagesRoot_));
    if (names_.namesObject != 0)
        writeFormat("/Names %u 0 R\r\n", static_cast<unsigned>(names_.namesObject));
    if (acroForm_ > 0) writeFormat("/AcroForm %u 0 R\r\n", static_cast<unsigned>(acroForm_));
    if (outlines_.outlinesWritten)
        writeFormat("/PageMode /UseOutlines\r\n/Outlines %u 0 R\r\n",
                    static_cast<unsigned>(outlines_.outlineRoot));
    writeBytes(">>\r\nendobj\r\n", 12);
    return true;
}

bool C_pdfFile::finish() {
    if (!valid_) return false;
    if (finished_) return !writeFailed_;
    finished_ = true;
    if (isOutput()) {
        writeClosingObjects();
        if (security_ != nullptr && security_->wantsEncryption() && !noEncryption_) {
            if (!encryptOutputFile(*this)) {
                // The output stays plain rather than being lost; the pass reports why.
            }
        }
        position();  // back at the end after any read-back
        if (!xref_->writeTable(file_)) writeFailed_ = true;
        if (fflush(file_) != 0) writeFailed_ = true;
    }
    if (file_ != nullptr) {
        if (fclose(file_) != 0 && isOutput()) writeFailed_ = true;
        file_ = nullptr;
    }
    if (!encryptedName_.empty()) {
        if (!writeFailed_) {
            platform::deleteFile(fullName_);
            if (!platform::renameFile(encryptedName_, fullName_)) writeFailed_ = true;
        }
        encryptedName_.clear();
    }
    return !writeFailed_;
}

}  // namespace colvane
