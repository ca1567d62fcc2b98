// The Standard security handler state of one document, input or output.
// For now it only tells whether a document is encrypted and carries the
// settings given for the output; key derivation and the crypt come later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "syntax/pdfString.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_pdfFile;

class pdfEncrypt {
  public:
    // For an output, or any document that has no handler yet.
    explicit pdfEncrypt(C_pdfXrefTable& xref);
    // For an input: reads the encryption dictionary the trailer names.
    pdfEncrypt(C_pdfXrefTable& xref, FILE* file);

    size_t setUserPassword(const char* text);
    size_t setOwnerPassword(const char* text);
    void setKeyLength(int32_t bytes);
    int32_t setPermissionBits(int32_t word);
    // True when the document can be decrypted with the current user password; for
    // now exactly when the document is not encrypted.
    bool authenticate();
    bool userPasswordNeeded();
    int32_t permissions() const { return permissions_; }
    void setPermissions(int32_t word) { permissions_ = word; }
    // Writes the handler name into the buffer, cut to the size; null for a null buffer.
    char* getFilterName(char* buffer, size_t size) const;
    int32_t lengthBits() const { return lengthBits_; }
    bool encrypted() const { return encrypted_; }
    // An output is encrypted when it has restrictions or a user password.
    bool wantsEncryption() const { return permissions_ != -4 || !userPassword_.empty(); }

    // Decrypts (or encrypts) the strings and the stream of one object text in place;
    // `length` runs through "endobj". Returns the new length, or -1 when the text
    // would outgrow `capacity`.
    int64_t cryptObject(std::string& text, size_t length, size_t capacity, bool alreadyMoved);

  private:
    C_pdfXrefTable* xref_;
    FILE* file_ = nullptr;
    bool encrypted_ = false;
    bool authPending_ = true;
    bool authenticated_ = false;
    std::string filterName_;
    int32_t version_ = 0;
    int32_t lengthBits_ = 0;
    int32_t revision_ = 0;
    int32_t permissions_ = -4;
    std::string ownerPassword_;
    std::string userPassword_;
    int32_t keyLength_ = 0;
};

// Output security settings given on the command line; returns the document.
struct S_infoPair {
    const char* key;
    const char* value;
};
C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength,
                       int32_t infoPairCount, const S_infoPair* infoPairs);
// Creates the document's handler when it has none.
int32_t getPermissions(C_pdfFile& document);
void setPermissions(C_pdfFile& document, int32_t word);

// The encryption pass of a finished output: writes every object encrypted into a
// new file and hands it to the document (replaceFile). False when it failed and
// the output stays plain.
[[nodiscard]] bool encryptOutputFile(C_pdfFile& output);

}  // namespace colvane
