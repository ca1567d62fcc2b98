// One open PDF document as the driver sees it: an input (C_inputDocument) or the
// output being assembled (C_outputDocument), either given the outline, name-tree and
// stamp steps (documentSteps). Below the driver the two kinds are used directly; the
// steps here forward to theirs, and documentMerge.cpp takes a whole input at once.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/documentInfo.h"
#include "document/formFields.h"
#include "document/inputDocument.h"
#include "document/outlineState.h"
#include "document/outputDocument.h"
#include "document/pageInsertion.h"
#include "document/pageNode.h"
#include "document/stampSettings.h"
#include "syntax/objectText.h"
#include "syntax/pdfString.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_inputSecurity;
class C_outputSecurity;
class C_pdfObject;

enum class openMode : int32_t { readInput = 0, createOutput = 1 };

// lastError codes of appendDocument and saveUpdate.
enum documentError : int32_t {
    errorNone = 0,
    errorNotAnOutput = 1,
    errorInputInvalid = 2,
    errorOutputFinished = 6,
    errorCannotDecrypt = 11,
    errorWriteFailed = 12,  // the output could not be written completely
};

class C_pdfFile {
  public:
    static constexpr int32_t infoKeyTotal = documentInfoKeys;

    // An input is opened with `userPassword` (null: the empty one) for its security.
    C_pdfFile(const std::string& fileName, openMode mode, const char* userPassword = nullptr);
    ~C_pdfFile();
    C_pdfFile(const C_pdfFile&) = delete;
    C_pdfFile& operator=(const C_pdfFile&) = delete;

    bool isOpen() const;
    // At most 254 characters, for the console; the file itself is opened by its full name.
    const char* fileName() const { return shortName_.c_str(); }
    const std::string& fullFileName() const { return fullName_; }
    openMode mode() const { return mode_; }
    bool isOutput() const { return mode_ == openMode::createOutput; }
    // The part that the document is: null for the other kind.
    C_inputDocument* inputDocument() { return input_.get(); }
    C_outputDocument* outputDocument() { return output_.get(); }

    // Input: the number of pages listed (the list is built on this first query).
    // Output: pages inserted so far.
    int32_t pageCount();
    // The root's /Count as the input states it.
    int32_t declaredPageCount() const;
    int32_t pagesRoot() const;

    // The input's table; null for an output, whose table is its writer's.
    C_pdfXrefTable* xref();
    const C_pdfXrefTable* xref() const;
    // An input's handler; null for an output.
    C_inputSecurity* inputSecurity();
    // Null for an input, and for an output that has not needed a handler yet.
    C_outputSecurity* outputSecurity();
    // Creates the handler of an output on demand; null for an input.
    C_outputSecurity* ensureOutputSecurity();
    C_outputWriter* writer() { return output_ ? &output_->writer() : nullptr; }
    // Whether the document has a table, which an input that could not be read lacks.
    bool hasTable() const { return output_ != nullptr || input_->xref() != nullptr; }
    // Whether the document is encrypted, and whether it is encrypted but its objects
    // cannot be decrypted (no handler, or the password does not open it).
    bool isEncrypted() const;
    bool cannotDecrypt();

    // Output settings; an input ignores them.
    void setKeepOutlines(bool keep);
    bool keepOutlines() const;
    void setOutlinePerInput(bool on);
    bool outlinePerInput() const;
    int32_t lastError() const;
    // An input is finished once its file is closed.
    bool finished() const;
    bool updateMode() const;
    void setNoEncryption(bool flag);
    bool noEncryption() const;

    // Reads the object's text through "endobj"; bodyEnd is the position of "endobj".
    [[nodiscard]] bool readObject(int32_t number, S_objectText& out);
    // How many object streams were decoded so far (each should be decoded once).
    size_t objectStreamDecodes() const;
    // Reads the dictionary of an input's AcroForm from its text; -1 when it does not
    // begin with "<<" or the document is an output.
    int32_t readAcroForm(const char* text, size_t length);

    // Page list of an input (1-based); 0, null or false on an output or invalid document.
    int32_t firstPage();
    int32_t nextPage();
    int32_t pageObjectNumber(int32_t n);
    const pageNode* pageRecord(int32_t n);
    int32_t pageIndexOf(int32_t objectNumber);
    bool isPageObject(int32_t objectNumber);

    // Form fields.
    int32_t acroFormNumber() const { return form().acroForm; }
    int32_t fieldCount() const { return static_cast<int32_t>(form().fields.size()); }
    int32_t firstField();
    int32_t nextField();
    const std::vector<int32_t>& fields() const { return form().fields; }
    const pdfString& defaultAppearance() const { return form().defaultAppearance; }
    int32_t defaultResources() const { return form().defaultResources; }
    bool needAppearances() const { return form().needAppearances; }

    // Document information.
    [[nodiscard]] bool finish();
    // Index of the key among the seven, or -1 (exact comparison). The value is written
    // as a string of `kind`.
    int32_t setInfo(const char* key, const char* value, size_t length,
                    pdfString::Kind kind = pdfString::literal);
    // 0 for an unknown key; otherwise the exported value's length, or, when the
    // buffer is too small, an empty buffer and the size needed.
    int32_t getInfo(char* buffer, size_t capacity, const char* key) const;
    // The raw value bytes; false for an unknown key.
    bool getInfo(const char* key, std::string& value) const;
    static int32_t infoKeyCount() { return infoKeyTotal; }
    static const char* infoKeyName(int32_t index);
    const pdfString& infoValue(int32_t index) const { return info()[static_cast<size_t>(index)]; }

    // Output writing, for the other subsystems that add objects (stamps,
    // outlines, names, encryption). A failed write sets a sticky flag that
    // finish reports. On an input nothing is written.
    FILE* fileHandle();
    bool writeBytes(const char* bytes, size_t count);
    bool writeText(const std::string& text) { return writeBytes(text.data(), text.size()); }
    bool writeFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int64_t position();
    void noteWriteResult(bool ok);
    bool writeFailed() const;
    // The encryption pass hands over the encrypted copy: it becomes the file the
    // table is written into, and replaces the plain output once closed.
    // `slot` is its scratch registration (platform::createScratch).
    void replaceFile(FILE* encrypted, const std::string& encryptedName, int slot);

    S_stampSettings& stamps();
    const S_stampSettings& stamps() const;
    int32_t rotation() const { return stamps().rotation; }
    S_outlineState& outlines();
    S_nameState& names();
    const S_outlineState& outlines() const;
    const S_nameState& names() const;
    // The category roots of the input's name trees, in category order (0 when absent).
    static constexpr int32_t nameCategoryCount = documentNameCategories;
    static const char* const* const nameCategories;
    std::array<int32_t, nameCategoryCount>& nameRoots();

  private:
    const S_formFields& form() const;
    const S_infoValues& info() const;
    S_infoValues& info();

    openMode mode_ = openMode::readInput;
    std::string fullName_;
    std::string shortName_;
    // Exactly one is set: the kind the document was opened as.
    std::unique_ptr<C_inputDocument> input_;
    std::unique_ptr<C_outputDocument> output_;
};

// Copies page `page` (1-based) of the input into the output under /Parent `parent`.
[[nodiscard]] insertResult insertPage(C_pdfFile& output, C_pdfFile& input, int32_t page,
                                      int32_t parent);
// Appends every page of the input and merges its form; the number of pages inserted,
// or -1 with the output's lastError.
int32_t appendDocument(C_pdfFile& output, C_pdfFile& input);
int32_t appendDocument(C_pdfFile& output, const std::string& fileName);
// Rewrites the file as the output's only content and finishes the output; 0, or -1
// with lastError.
int32_t saveUpdate(C_pdfFile& output, const std::string& fileName);

// Object transfer with renumbering; each object is written once per output.
// The object's output number, or 0 when it cannot be transferred.
int32_t transferObject(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber);
// The value text with every reference transferred and rewritten (leading low bytes
// dropped) into `result`; returns its length.
size_t transferValue(C_pdfFile& output, C_pdfFile& input, const char* text, size_t length,
                     std::string& result);
// Like transferObject, always writing the object, with `extra` added inside its dictionary.
int32_t transferObjectAppending(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber,
                                const char* extra, size_t extraLength);
// Writes a new object; its output number, or 0 when the output is not valid.
int32_t writeObject(C_pdfFile& output, const C_pdfObject& object);

// Output security settings given on the command line; returns the document.
C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength);

}  // namespace colvane
