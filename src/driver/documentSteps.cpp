/*
 * Lets code that knows only the C_documentSteps interface reach the outline, name-tree and stamp
 * functions: each override forwards its arguments to the free function of the same name, and
 * documentSteps() hands out the one shared object.
 */
#include "driver/documentSteps.h"

#include "document/outputDocument.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "stamps/stamps.h"

namespace colvane {

namespace {

class C_standardSteps final : public C_documentSteps {
  public:
    void readNameTree(C_inputDocument& input, int32_t category, int32_t root, const char* text,
                      size_t begin, size_t end) const override {
        // The colvane:: qualifier is needed: the bare name would find this member first and call
        // itself without end.
        colvane::readNameTree(input, category, root, text, begin, end);
    }
    void readOutlines(C_inputDocument& input) const override { colvane::readOutlines(input); }
    // Unlike writeOutlines below, a failure here reaches the caller.
    bool writeNames(C_outputDocument& output) const override { return colvane::writeNames(output); }
    // An outline that cannot be written leaves the document without one, no worse.
    void writeOutlines(C_outputDocument& output) const override {
        (void)colvane::writeOutlines(output);
    }
    std::string prepareStampResources(C_outputDocument& output, C_inputDocument& input,
                                      int32_t pageObject, const std::string& value) const override {
        return colvane::prepareStampResources(output, input, pageObject, value);
    }
    void stampPage(C_outputDocument& output, std::vector<pageEntry>& entries) const override {
        colvane::stampPage(output, entries);
    }
};

}  // namespace

const C_documentSteps& documentSteps() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // but must not delete it; having no data members, it carries nothing from one document to the
    // next.
    static const C_standardSteps steps;
    return steps;
}

}  // namespace colvane
