// Taking a whole input at once: appending all its pages with its form, outlines
// and name trees, or rewriting it in place as the output's only content.
#include <cstdio>
#include <memory>

#include "document/catalogParts.h"
#include "document/formMerge.h"
#include "document/structureTree.h"
#include "driver/pdfFile.h"
#include "outlines/linkDestinations.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "outlines/titleText.h"
#include "security/inputSecurity.h"
#include "security/outputSecurity.h"

namespace colvane {

namespace {

// An encrypted input must be readable; the output then keeps its restrictions and
// at least its key length.
bool takeEncryption(C_pdfFile& output, C_pdfFile& input) {
    if (!input.isEncrypted()) return true;
    C_outputSecurity* mine = output.ensureOutputSecurity();
    if (input.cannotDecrypt()) return false;
    if (mine != nullptr && input.inputSecurity() != nullptr)
        mine->takeInputEncryption(*input.inputSecurity());
    return true;
}

// Why the output cannot take a whole document, or errorNone.
documentError refusal(const C_pdfFile& output) {
    if (output.finished()) return errorOutputFinished;
    if (!output.isOutput() || !output.isOpen()) return errorNotAnOutput;
    return errorNone;
}

// Records the failure of a whole-document step on the document it was asked of.
int32_t fail(C_pdfFile& document, documentError error) {
    if (C_outputDocument* output = document.outputDocument())
        output->setLastError(error);
    else
        document.inputDocument()->setLastError(error);
    return -1;
}

// Opens the named input of a whole-document step; null, with the output's lastError
// set, when the output cannot take it or the input cannot be read.
std::unique_ptr<C_pdfFile> openWhole(C_pdfFile& output, const std::string& fileName) {
    if (documentError refused = refusal(output); refused != errorNone) {
        fail(output, refused);
        return nullptr;
    }
    auto input = std::make_unique<C_pdfFile>(fileName, openMode::readInput);
    if (!input->isOpen()) {
        fail(output, errorInputInvalid);
        return nullptr;
    }
    return input;
}

}  // namespace

int32_t appendDocument(C_pdfFile& output, C_pdfFile& input) {
    if (documentError refused = refusal(output); refused != errorNone) return fail(output, refused);
    C_outputDocument& target = *output.outputDocument();
    C_inputDocument* source = input.inputDocument();
    if (source == nullptr || !source->isOpen()) return fail(output, errorInputInvalid);
    if (!takeEncryption(output, input)) return fail(output, errorCannotDecrypt);
    C_formMerge form(target, *source);
    const bool hasForm = form.applies();
    if (hasForm) {
        target.ensureAcroForm();
        form.prepare();
    }
    // Links to names that another input of the output holds too follow the renamed key.
    std::unique_ptr<C_inputDestinations> destinations = readDestinations(*source);
    std::unique_ptr<C_destinationEdits> links;
    if (destinations) links = planDestinations(target, *destinations, nullptr);
    C_objectEdits* edits = links && !destinations->empty() ? links.get() : nullptr;
    if (hasForm) edits = form.edits(edits);
    // The pages' keys in the output's parent tree are given while they are copied.
    inputStructurePtr tree = readStructure(*source);
    C_structureMerge structure(target, *source, tree.get(), true);
    edits = structure.edits(edits);
    C_objectEditsScope editing(source, edits);

    // Pages that cannot be inserted (an input cut short while it is read) are not counted.
    int32_t inserted = 0;
    const size_t pagesBefore = target.kids().size();
    // Counted, not asked for the first page's number: a page written inside /Kids has none.
    {
        int32_t pages = input.pageCount();
        for (int32_t i = 1; i <= pages; ++i)
            if (insertPage(output, input, i, target.pagesRoot()) == insertDone) ++inserted;
    }

    // An input that gave pages has its own item, leading to the first of them, even when
    // the rest of it is left below.
    S_inputHeading heading;
    const bool headed = target.outlinePerInput() && target.kids().size() > pagesBefore;
    if (headed) {
        heading.title = inputHeadingTitle(source->info()[infoTitleIndex], source->fileName());
        heading.page = target.kids()[pagesBefore];
    }

    // After an object could not be read, what refers to it would be copied as if it
    // were missing: the pages already say the file failed, its document parts are left.
    if (source->readFailed()) {
        if (headed) (void)appendHeading(target, *source, heading);
        return inserted;
    }
    structure.complete();
    if (hasForm) form.complete(true, {});
    if (inserted > 0) takeCatalogParts(target, *source);

    if (headed)
        (void)mergeOutlines(target, *source, &heading);
    else if (target.keepOutlines())
        mergeOutlines(target, *source);
    // Also without /Names: the catalog's own /Dests joins the output's Dests tree.
    mergeNames(target, *source, links.get());
    return inserted;
}

int32_t appendDocument(C_pdfFile& output, const std::string& fileName) {
    std::unique_ptr<C_pdfFile> input = openWhole(output, fileName);
    return input != nullptr ? appendDocument(output, *input) : -1;
}

int32_t saveUpdate(C_pdfFile& output, const std::string& fileName) {
    std::unique_ptr<C_pdfFile> opened = openWhole(output, fileName);
    if (opened == nullptr) return -1;
    C_pdfFile& input = *opened;
    C_outputDocument& target = *output.outputDocument();
    // Without security settings the file keeps its own protection, owner password and
    // cipher included; with them it gets a new one, as an assembly would.
    const bool keep =
        input.isEncrypted() && output.outputSecurity() == nullptr && !output.noEncryption();
    if (keep && input.cannotDecrypt()) return fail(output, errorCannotDecrypt);
    if (!(keep && output.ensureOutputSecurity()->keepProtectionOf(*input.inputSecurity())) &&
        !takeEncryption(output, input))
        return fail(output, errorCannotDecrypt);
    target.beginUpdate(input.xref()->version());
    prepareUpdateMetadata(target, *input.inputDocument());
    C_outputXrefTable& table = target.writer().table();
    int32_t catalog = transferObject(output, input, input.xref()->rootObject());
    table.setRootObject(catalog);
    if (catalog == 0 || table.getType(catalog) != 'n' || input.inputDocument()->readFailed()) {
        // Without its catalog the rewrite would be no document: the file must be kept.
        // Finished so that nothing more is written; the failure reported is the input's.
        (void)output.finish();
        return fail(output, errorInputInvalid);
    }
    if (!output.finish()) return fail(output, errorWriteFailed);
    return 0;
}

}  // namespace colvane
