// Taking a whole input at once: appending all its pages with its form, outlines
// and name trees, or rewriting it in place as the output's only content.
#include <cstdio>
#include <memory>

#include "document/pdfFile.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "security/pdfEncrypt.h"

namespace colvane {

namespace {

// An encrypted input must be readable; the output then keeps its restrictions.
bool takeEncryption(C_pdfFile& output, C_pdfFile& input) {
    if (!input.isEncrypted()) return true;
    pdfEncrypt& mine = output.ensureSecurity();
    if (input.cannotDecrypt()) return false;
    mine.setPermissions(mine.permissions() & input.security()->permissions());
    return true;
}

// Why the output cannot take a whole document, or errorNone.
documentError refusal(const C_pdfFile& output) {
    if (output.finished()) return errorOutputFinished;
    if (!output.isOutput() || !output.isOpen()) return errorNotAnOutput;
    return errorNone;
}

// Opens the named input of a whole-document step; null, with the output's lastError
// set, when the output cannot take it or the input cannot be read.
std::unique_ptr<C_pdfFile> openWhole(C_pdfFile& output, const std::string& fileName,
                                     int32_t& lastError) {
    if (documentError refused = refusal(output); refused != errorNone) {
        lastError = refused;
        return nullptr;
    }
    auto input = std::make_unique<C_pdfFile>(fileName, openMode::readInput);
    if (!input->isOpen()) {
        lastError = errorInputInvalid;
        return nullptr;
    }
    return input;
}

}  // namespace

int32_t appendDocument(C_pdfFile& output, C_pdfFile& input) {
    if (documentError refused = refusal(output); refused != errorNone) {
        output.lastError_ = refused;
        return -1;
    }
    if (!input.valid_) {
        output.lastError_ = errorInputInvalid;
        return -1;
    }
    if (!takeEncryption(output, input)) {
        output.lastError_ = errorCannotDecrypt;
        return -1;
    }
    bool hasForm = input.acroForm_ != 0 && input.fieldCount() != 0;
    if (hasForm && output.acroForm_ == 0) output.acroForm_ = output.xref_->addObject(0, 0, 'n') - 1;

    // Pages that cannot be inserted (an input cut short while it is read) are not counted.
    int32_t inserted = 0;
    if (input.firstPage() != 0) {
        int32_t pages = input.pageCount();
        for (int32_t i = 1; i <= pages; ++i)
            if (insertPage(output, input, i, output.pagesRoot_) == insertDone) ++inserted;
    }

    if (hasForm) {
        for (int32_t field = input.firstField(); field != 0; field = input.nextField()) {
            int32_t number = transferObject(output, input, field);
            if (number != 0) output.fields_.push_back(number);
        }
        if (!input.defaultAppearance_.empty())
            output.defaultAppearance_.copyFrom(input.defaultAppearance_);
        bool outputHasResources = output.defaultResources_ != 0 || !output.directResources_.empty();
        if (!outputHasResources) {
            if (input.defaultResources_ != 0) {
                output.defaultResources_ = transferObject(output, input, input.defaultResources_);
            } else if (!input.directResources_.empty()) {
                transferValue(output, input, input.directResources_.data(),
                              input.directResources_.size(), output.directResources_);
            }
        }
        if (input.needAppearances_) output.needAppearances_ = true;
    }

    if (output.keepOutlines_) mergeOutlines(output, input);
    if (input.names_.namesObject != 0) mergeNames(output, input);
    return inserted;
}

int32_t appendDocument(C_pdfFile& output, const std::string& fileName) {
    std::unique_ptr<C_pdfFile> input = openWhole(output, fileName, output.lastError_);
    return input != nullptr ? appendDocument(output, *input) : -1;
}

int32_t saveUpdate(C_pdfFile& output, const std::string& fileName) {
    std::unique_ptr<C_pdfFile> opened = openWhole(output, fileName, output.lastError_);
    if (opened == nullptr) return -1;
    C_pdfFile& input = *opened;
    if (!takeEncryption(output, input)) {
        output.lastError_ = errorCannotDecrypt;
        return -1;
    }
    output.updateMode_ = true;

    const char* version = input.xref_->version();
    char header[30];
    int length = snprintf(header, sizeof header, "%%PDF-%s\r\n%%\351\340\350\371\r\n", version);
    if (length > 7) {
        output.xref_->setVersion(header[5] - '0', header[7] - '0');
        if (fseeko(output.file_, 0, SEEK_SET) != 0) output.writeFailed_ = true;
        size_t n = static_cast<size_t>(std::min(length, static_cast<int>(sizeof header) - 1));
        output.noteWriteResult(fwrite(header, 1, n, output.file_) == n);
        if (fseeko(output.file_, 0, SEEK_END) != 0) output.writeFailed_ = true;
    }
    // Numbering restarts at 1: the page tree root reserved at creation goes.
    output.xref_->removeLast();
    output.pagesRoot_ = 0;
    int32_t catalog = transferObject(output, input, input.xref_->rootObject());
    output.xref_->setRootObject(catalog);
    if (catalog == 0 || output.xref_->getType(catalog) != 'n') {
        // Without its catalog the rewrite would be no document: the file must be kept.
        // Finished so that nothing more is written; the failure reported is the input's.
        (void)output.finish();
        output.lastError_ = errorInputInvalid;
        return -1;
    }
    if (!output.finish()) {
        output.lastError_ = errorWriteFailed;
        return -1;
    }
    return 0;
}

}  // namespace colvane
