// The input side of a document: its cross-reference data, objects read on demand
// (through the object-stream cache and the security handler), its page tree and
// page list, and what its catalog names (form, information, outline and name-tree
// roots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/documentInfo.h"
#include "document/formFields.h"
#include "document/outlineState.h"
#include "document/pageNode.h"
#include "document/stampSettings.h"
#include "document/transferMap.h"
#include "security/inputSecurity.h"
#include "syntax/fileWindow.h"
#include "syntax/objectText.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_documentSteps;
class C_inputPageLabels;
class C_objectEdits;
class C_outputWriter;
class C_pageResources;
class objectStreamCache;
struct S_streamLength;

// A stream object whose data are large (largeStreamFrom): where they lie and how they
// are read. What is written for the object is its head (through the line end after
// "stream"), then the data, then `tail`.
struct S_largeStream {
    int64_t dataOffset = 0;     // in the input file
    uint64_t storedLength = 0;  // the data's bytes there
    uint64_t length = 0;        // the bytes written for them
    // From the data's end to "endobj", or through "endstream" when something else than
    // white space and comments stands between the two (`cut`).
    std::string tail;
    bool cut = false;
    cipherKind kind = cipherKind::none;  // none: the data are copied as they are
    keyBytes key{};
    size_t keyLength = 0;
    ~S_largeStream() { wipeBytes(key.data(), key.size()); }
};

class C_inputDocument {
  public:
    explicit C_inputDocument(const std::string& fileName);
    const std::string& fileName() const { return fileName_; }
    ~C_inputDocument();
    C_inputDocument(const C_inputDocument&) = delete;
    C_inputDocument& operator=(const C_inputDocument&) = delete;

    // Reads the cross-reference data and what the catalog names, outline and name
    // trees through `steps` (null: none). `userPassword` (null: none) is tried instead
    // of the empty one.
    void open(const char* userPassword = nullptr, const C_documentSteps* steps = nullptr);
    bool isOpen() const { return valid_; }
    // Closes the file: no object can be read any more.
    void close();
    bool closed() const { return closed_; }

    C_pdfXrefTable* xref() { return xref_.get(); }
    const C_pdfXrefTable* xref() const { return xref_.get(); }
    // The numbers this input's objects received in `output`: the same map while the
    // same output asks, a new one for the next. Null while the input has no table.
    C_transferMap* transferMap(const C_outputWriter& output);
    // What else changes in the objects copied from now on (null: nothing); the editor
    // outlives its use.
    void setObjectEdits(C_objectEdits* edits) { objectEdits_ = edits; }
    C_objectEdits* objectEdits() const { return objectEdits_; }
    // What its pages' content names, read once for every output its pages go to.
    C_pageResources& pageResources();
    C_inputSecurity* security() { return security_.get(); }
    bool isEncrypted() const;
    bool cannotDecrypt();
    FILE* fileHandle() { return file_; }

    // Decrypted when the input is encrypted and its password was accepted.
    [[nodiscard]] bool readObject(int32_t number, S_objectText& out);
    // The same, but false, silently, for an object the table does not list in use: the
    // trees of damaged files name such objects often.
    [[nodiscard]] bool readListedObject(int32_t number, S_objectText& out);
    // Whether an object that is there could not be read for want of memory or a failed
    // read, at any time since the input was opened. What was copied of it since may
    // refer to that object as missing, so nothing more of it is to be trusted.
    bool readFailed() const { return readFailed_; }
    // A copy of its objects that ran out of memory counts the same.
    void noteReadFailure() { readFailed_ = true; }
    // Object `number` when it is a stream with large data whose extent its /Length gives:
    // 1 with `head` (decrypted, bodyEnd at the data's start) and `stream` filled; 0 when it
    // is not such an object, to be read whole; -1 when it could not be read (readFailed).
    int readLargeStream(int32_t number, S_objectText& head, S_largeStream& stream);
    // Hands the data of such a stream to `write` in bounded pieces, decrypted. False on a
    // failed read (readFailed) or write.
    bool copyLargeStream(const S_largeStream& stream,
                         const std::function<bool(const char*, size_t)>& write);
    size_t objectStreamDecodes() const;
    int32_t readAcroForm(const char* text, size_t length);

    int32_t pageCount();
    int32_t declaredPageCount() const { return declaredPageCount_; }
    int32_t pagesRoot() const { return pagesRoot_; }
    int32_t firstPage();
    int32_t nextPage();
    int32_t pageObjectNumber(int32_t n);
    const pageNode* pageRecord(int32_t n);
    int32_t pageIndexOf(int32_t objectNumber);
    bool isPageObject(int32_t objectNumber);

    S_formFields& form() { return form_; }
    const S_formFields& form() const { return form_; }
    S_infoValues& info() { return info_; }
    const S_infoValues& info() const { return info_; }
    S_outlineState& outlines() { return outlines_; }
    const S_outlineState& outlines() const { return outlines_; }
    S_nameState& names() { return names_; }
    const S_nameState& names() const { return names_; }
    S_nameRoots& nameRoots() { return nameRoots_; }
    // The catalog as read at opening (empty when it could not be read).
    const S_objectText& catalog() const { return catalog_; }
    // Its page labels, read when a page is first copied (null until then).
    std::unique_ptr<C_inputPageLabels>& pageLabels() { return pageLabels_; }
    // Output settings mean nothing to an input; they are held so that either kind answers.
    S_stampSettings& stamps() { return stamps_; }
    const S_stampSettings& stamps() const { return stamps_; }

    // Only a refused whole-document step asked of an input sets it.
    int32_t lastError() const { return lastError_; }
    void setLastError(int32_t error) { lastError_ = error; }

  private:
    void readFile(const char* userPassword, const C_documentSteps* steps);
    void buildPageList();
    // True when the root was read as a page-tree node.
    bool walkPageTree();
    void recoverPages();
    // `slot` may be null; `direct` is the dictionary of a page written inside /Kids.
    void addPage(int32_t number, std::string direct, pageNode** slot, pageNode* parent,
                 int32_t inherited);
    void readNames(const std::string& catalog, size_t end, const C_documentSteps* steps);
    void readNameTrees(const char* text, size_t begin, size_t end, bool inPlace,
                       const C_documentSteps* steps);
    void readInfo(int32_t number);
    void readForm(const std::string& catalog, size_t end);
    void readPageCount();
    bool readObjectText(int32_t number, S_objectText& out);
    bool decryptText(int32_t number, int32_t generation, S_objectText& text);
    void readStreamPastEndobj(int64_t offset, S_objectText& text);
    // An embedded file that the missing password keeps encrypted: an empty one instead.
    bool sealEmbeddedFile(int32_t number, S_objectText& text);
    bool resolveLength(int32_t number, int64_t& value);
    // A stream's /Length: a number, or an object that holds one; -1 when neither.
    int64_t declaredLength(const char* text, const S_streamLength& found);
    // The pieces of readLargeStream: the head through "stream" and its line end with the
    // /Length found in it; the bytes from the data's end through "endobj"; and, for an
    // encrypted input, the head decrypted with the data's cipher and key (false when the
    // object is to be read whole).
    bool readLargeStreamHead(int32_t number, int64_t offset, S_objectText& text,
                             S_streamLength& found);
    bool readLargeStreamTail(int64_t dataEnd, std::string& tail, bool& cut);
    bool decryptLargeStreamHead(int32_t number, int32_t generation, const S_streamLength& found,
                                int64_t declared, S_objectText& text, S_largeStream& stream);
    bool readObjectStreamMember(int32_t number, const S_xrefEntry& entry, S_objectText& out);

    std::string fileName_;
    std::unique_ptr<C_pdfXrefTable> xref_;
    FILE* file_ = nullptr;
    C_fileWindow window_;
    bool valid_ = false;
    bool closed_ = false;
    int32_t lastError_ = 0;
    bool resolvingLength_ = false;
    bool readFailed_ = false;
    bool sealedReported_ = false;

    int32_t pagesRoot_ = 0;
    std::vector<pageNode*> pageList_;
    std::unordered_map<int32_t, int32_t> pageSet_;  // page object → its first index (1-based)
    bool pageListBuilt_ = false;
    int32_t pageCount_ = 0;
    int32_t declaredPageCount_ = 0;
    int32_t pageCursor_ = -1;
    // The root of the page tree; every node of it is owned by pageNodes_.
    pageNode* pageTree_ = nullptr;
    std::vector<std::unique_ptr<pageNode>> pageNodes_;

    S_formFields form_;
    S_infoValues info_;
    S_outlineState outlines_;
    S_nameState names_;
    S_nameRoots nameRoots_{};
    S_objectText catalog_;
    std::unique_ptr<C_inputPageLabels> pageLabels_;
    S_stampSettings stamps_;
    std::unique_ptr<C_transferMap> transferMap_;
    uint64_t mappedOutput_ = 0;  // the serial of the output transferMap_ maps into
    C_objectEdits* objectEdits_ = nullptr;
    std::unique_ptr<C_inputSecurity> security_;
    std::unique_ptr<objectStreamCache> streamCache_;
    std::unique_ptr<C_pageResources> pageResources_;
};

// Installs edits on an input for as long as it lives.
class C_objectEditsScope {
  public:
    C_objectEditsScope(C_inputDocument* input, C_objectEdits* edits) : input_(input) {
        if (input_ != nullptr) input_->setObjectEdits(edits);
    }
    ~C_objectEditsScope() {
        if (input_ != nullptr) input_->setObjectEdits(nullptr);
    }
    C_objectEditsScope(const C_objectEditsScope&) = delete;
    C_objectEditsScope& operator=(const C_objectEditsScope&) = delete;

  private:
    C_inputDocument* input_;
};

}  // namespace colvane
