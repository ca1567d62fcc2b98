// The output side of a document: the page tree's kids, the merged form, the
// information values, the stamp, outline and name-tree state, and finishing, all
// written through its one C_outputWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/documentInfo.h"
#include "document/formFields.h"
#include "document/outlineState.h"
#include "document/outputFile.h"
#include "document/outputWriter.h"
#include "document/stampSettings.h"
#include "syntax/objectText.h"
#include "syntax/outputXrefTable.h"

namespace colvane {

class C_catalogValues;
class C_documentSteps;
class C_optionalContent;
class C_outputPageLabels;
class C_outputSecurity;
struct S_outputStructure;

class C_outputDocument {
  public:
    // Creates the file and writes its header; isOpen() tells whether it could.
    explicit C_outputDocument(const std::string& fileName);
    ~C_outputDocument();
    C_outputDocument(const C_outputDocument&) = delete;
    C_outputDocument& operator=(const C_outputDocument&) = delete;

    bool isOpen() const { return valid_; }
    // What the folders above add to the output (outline, name trees, stamps); null: none.
    void setSteps(const C_documentSteps* steps) { steps_ = steps; }
    const C_documentSteps* steps() const { return steps_; }
    const std::string& fileName() const { return fileName_; }
    C_outputWriter& writer() { return writer_; }
    C_outputXrefTable* xref() { return &writer_.table(); }
    const C_outputXrefTable* xref() const { return &writer_.table(); }
    C_outputSecurity* security() { return security_.get(); }
    C_outputSecurity& ensureSecurity();
    bool isEncrypted() const;
    bool cannotDecrypt();
    C_outputFile& file() { return writer_.file(); }

    // Reads back an object already written.
    [[nodiscard]] bool readObject(int32_t number, S_objectText& out);

    // Adds a written page to the root's kids.
    void addKid(int32_t objectNumber);
    int32_t pageCount() const { return pageCount_; }
    int32_t pagesRoot() const { return pagesRoot_; }
    // The page objects written so far, in page order.
    const std::vector<int32_t>& kids() const { return kids_; }

    const S_formFields& form() const { return form_; }
    S_formFields& form() { return form_; }
    int32_t firstField() { return form_.first(); }
    int32_t nextField() { return form_.next(); }
    // The AcroForm's number, reserved on the first call.
    int32_t ensureAcroForm();
    bool hasFormResources() const;
    // Merges the form of an input whose values are already in output numbers: its
    // fields and calculation order are appended, its /DA replaces ours, its resources
    // are taken when we have none, and /NeedAppearances and /SigFlags once set stay set.
    void takeFormFields(const S_formFields& merged);

    S_infoValues& info() { return info_; }
    const S_infoValues& info() const { return info_; }
    S_stampSettings& stamps() { return stamps_; }
    const S_stampSettings& stamps() const { return stamps_; }
    S_outlineState& outlines() { return outlines_; }
    const S_outlineState& outlines() const { return outlines_; }
    S_nameState& names() { return names_; }
    const S_nameState& names() const { return names_; }
    S_nameRoots& nameRoots() { return nameRoots_; }
    // What the inputs' catalogs give the output's (catalogParts.h), made when first asked for.
    C_optionalContent& optionalContent();
    C_catalogValues& catalogValues();
    // The labels of its pages, from the first labelled one on (null before).
    std::unique_ptr<C_outputPageLabels>& pageLabels() { return pageLabels_; }
    bool pageLabelsFailed() const { return pageLabelsFailed_; }
    void notePageLabelsFailed() { pageLabelsFailed_ = true; }
    // The catalog's associated files (/AF), in output numbers.
    std::vector<int32_t>& associatedFiles() { return associatedFiles_; }
    // The merged structure tree; null until a tagged input gives pages.
    S_outputStructure* structure() { return structure_.get(); }
    S_outputStructure& ensureStructure();

    void setKeepOutlines(bool keep) { keepOutlines_ = keep; }
    bool keepOutlines() const { return keepOutlines_; }
    // Each input gets a top-level item of its own, its outline nested under it.
    void setOutlinePerInput(bool on) { outlinePerInput_ = on; }
    bool outlinePerInput() const { return outlinePerInput_; }
    // Each page's resources carry only the entries that the page names.
    void setTrimResources(bool on) { trimResources_ = on; }
    bool trimResources() const { return trimResources_; }
    void setNoEncryption(bool flag) { noEncryption_ = flag; }
    // Written in the compact form (compactOutput.h) when finished.
    // The clear file of a compact output is read back and written again in full: where
    // the system allows it has no name, so that the compact one takes the output's
    // file without a rename.
    void setCompact(bool on);
    bool compact() const { return compact_; }
    // The header version "M.m" of an input that gave pages; the compact form takes the
    // highest one, as 10 * major + minor.
    void noteInputVersion(const char* version);
    int highestInputVersion() const { return highestInputVersion_; }
    bool noEncryption() const { return noEncryption_; }
    int32_t lastError() const { return lastError_; }
    void setLastError(int32_t error) { lastError_ = error; }
    bool finished() const { return finished_; }
    bool updateMode() const { return updateMode_; }
    // Turns the output into the in-place rewrite of a document of header `version`:
    // the header takes that version, and numbering restarts at 1.
    void beginUpdate(const char* version);

    // The encryption pass hands over the encrypted copy: it becomes the file the
    // table is written into, and replaces the plain output once closed.
    void replaceFile(FILE* encrypted, const std::string& encryptedName, int slot);
    // Writes the closing objects (name trees and outline included) and the table, runs
    // the encryption pass, closes the file and puts it in place.
    [[nodiscard]] bool finish();

  private:
    void writeClosingObjects();

    std::string fileName_;
    C_outputWriter writer_;
    bool valid_ = false;

    int32_t pagesRoot_ = 0;
    int32_t pageCount_ = 0;
    std::vector<int32_t> kids_;
    S_formFields form_;
    S_infoValues info_;
    S_stampSettings stamps_;
    S_outlineState outlines_;
    S_nameState names_;
    S_nameRoots nameRoots_{};
    std::unique_ptr<C_outputPageLabels> pageLabels_;
    bool pageLabelsFailed_ = false;
    std::vector<int32_t> associatedFiles_;
    std::unique_ptr<S_outputStructure> structure_;

    const C_documentSteps* steps_ = nullptr;
    bool keepOutlines_ = false;
    bool outlinePerInput_ = false;
    bool noEncryption_ = false;
    bool trimResources_ = false;
    bool compact_ = false;
    int highestInputVersion_ = 0;
    bool finished_ = false;
    bool updateMode_ = false;
    int32_t lastError_ = 0;
    std::string encryptedName_;
    int encryptedSlot_ = -1;
    std::unique_ptr<C_outputSecurity> security_;
    std::unique_ptr<C_optionalContent> optionalContent_;
    std::unique_ptr<C_catalogValues> catalogValues_;
};

}  // namespace colvane
