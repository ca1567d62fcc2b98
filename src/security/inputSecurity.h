// The Standard security handler of an input: reads the encryption dictionary that
// the trailer names, checks the passwords (Algorithms 3.6 and 3.7, and the validations
// of revisions 5 and 6), holds the document key and decrypts object texts, strings and
// stream data, large streams in pieces. The key algorithms are in standardSecurity.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "security/documentCrypt.h"
#include "security/encryptionDictionary.h"
#include "security/objectCrypt.h"
#include "security/standardSecurity.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_inputSecurity {
  public:
    static constexpr size_t maxFilterNameLength = 254;

    // Reads the encryption dictionary the trailer of `xref` names from `file` (not
    // owned) and tries the empty user password.
    C_inputSecurity(C_pdfXrefTable& xref, FILE* file);
    ~C_inputSecurity();
    C_inputSecurity(const C_inputSecurity&) = delete;
    C_inputSecurity& operator=(const C_inputSecurity&) = delete;

    // Kept at most 254 bytes, up to the first NUL, and never printed or written anywhere;
    // tried at the next authenticate.
    size_t setUserPassword(const char* text);

    // The document has an /Encrypt reference.
    bool encrypted() const { return encrypted_; }
    // Its dictionary is one this version can decrypt: /Filter /Standard, /V 1 or 2
    // with /R 2 or 3, or /V 4 with /R 4 and crypt filters /V2, /AESV2 or /Identity
    // (a key of 40 to 128 bits), or /V 5 with /R 5 or 6 and /AESV3 (256 bits); /O and
    // /U of full length.
    bool supported() const { return supported_; }
    // True when the document can be read: it is not encrypted, or its encryption is
    // supported and the current user password was accepted. Checks again only after
    // the user password changed.
    bool authenticate();
    // The last authenticate opened the document (with its key, or sealed attachments).
    bool opened() const { return authenticated_; }
    // True when the document is encrypted and the empty password does not open it.
    bool userPasswordNeeded() const;
    // Algorithm 3.6; the document key becomes the one the password gives when it is
    // accepted, and stays as it was otherwise.
    bool checkUserPassword(const char* password, size_t length);
    // Copies keyLength bytes of the document key; 0 (copying nothing) when the buffer
    // is missing or smaller than the key.
    size_t copyFileKey(unsigned char* buffer, size_t capacity) const;
    // Writes the handler name into the buffer, cut to the size; null for a null buffer.
    char* getFilterName(char* buffer, size_t size) const;
    const std::string& filterName() const { return filterName_; }
    int32_t version() const { return version_; }
    int32_t revision() const { return revision_; }
    // /Length as read (40 for /V 1, 0 for a document that is not encrypted).
    int32_t lengthBits() const { return lengthBits_; }
    // The key length in bytes.
    int32_t keyLength() const { return keyLength_; }
    int32_t permissions() const { return permissions_; }
    // The streams' cipher (the strings' when streams are left clear).
    cipherKind cipher() const { return crypt_.cipher(); }
    cipherKind stringCipher() const { return crypt_.stringCipher(); }
    cipherKind streamCipher() const { return crypt_.streamCipher(); }
    bool encryptsMetadata() const { return crypt_.encryptsMetadata(); }
    // Some crypt filter is AES (128 or 256 bits), or the dictionary is of /V 5.
    bool usesAes() const { return crypt_.usesAes() || version_ == 5; }
    // The entries the key algorithms take, and the dictionary's text ("<<" to ">>"), for
    // an output that keeps this protection.
    S_standardParameters standardParameters() const;
    const std::string& dictionaryText() const { return dictionaryText_; }
    const pdfString& firstFileId() const { return xref_->fileId[0]; }
    const C_documentCrypt& crypt() const { return crypt_; }
    // Indirect stream lengths are read through this; by default from the file at the
    // offsets of the table, which cannot reach objects held in object streams.
    void setLengthResolver(lengthResolver resolve) { customResolver_ = std::move(resolve); }

    // An object text "N G obj ... endobj" read from the input: every literal and
    // hexadecimal string of it and its stream data, which must run to its /Length, with
    // the key of object `number` generation `generation`. Not for objects taken from an
    // object stream, which are not encrypted on their own: decrypt the object stream
    // itself, as an object or with decryptBytes on its stream data, before inflating.
    [[nodiscard]] cryptResult decryptObject(int32_t number, int32_t generation, std::string& text);
    // The bytes of one stream's data (as stored), with the streams' cipher.
    [[nodiscard]] cryptResult decryptBytes(int32_t number, int32_t generation, std::string& bytes);
    // For stream data decrypted in pieces, the object's text through the line end after
    // "stream" being `head`: the strings of the head, in place, and the cipher and key
    // of the data (`kind` none when they stay as stored). Not done when the document
    // is not encrypted, has no key, or the object is exempt.
    [[nodiscard]] cryptResult decryptStreamHead(int32_t number, int32_t generation,
                                                std::string& head);
    [[nodiscard]] cryptResult streamKey(int32_t number, int32_t generation, const std::string& head,
                                        cipherKind& kind, keyBytes& key, size_t& keyLength);

  private:
    void readEncryption();
    void readAes256Encryption(const S_encryptionDictionary& d);
    void takeFilterCiphers(const S_encryptionDictionary& d);
    bool readFileObject(int32_t number, std::string& text) const;
    bool openWithPassword();
    cryptResult readiness(int32_t number);
    lengthResolver resolverFor() const;

    C_pdfXrefTable* xref_;
    FILE* file_ = nullptr;  // not owned
    bool authPending_ = true;
    bool authenticated_ = false;
    bool encrypted_ = false;
    bool supported_ = false;
    std::string filterName_;
    int32_t version_ = 0;
    int32_t revision_ = 0;
    int32_t lengthBits_ = 0;
    int32_t keyLength_ = 0;
    int32_t permissions_ = -4;
    std::string ownerEntry_;
    std::string userEntry_;
    std::string ownerKey_;    // /OE
    std::string userKey_;     // /UE
    std::string permsEntry_;  // /Perms
    std::string userPassword_;
    std::string dictionaryText_;
    C_documentCrypt crypt_;
    // Only the embedded files are encrypted and no password opened them: the document
    // reads without a key, its embedded files cannot be read.
    bool attachmentsSealed_ = false;
    bool permsWarned_ = false;
    lengthResolver customResolver_;
};

}  // namespace colvane
