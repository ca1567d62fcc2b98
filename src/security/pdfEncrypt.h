// The Standard security handler of one document, input or output. For an input it
// reads the encryption dictionary and checks the user password; for an output it
// collects the settings, computes /O and /U and writes the dictionary; for both it
// encrypts or decrypts object texts with the document key. The key algorithms are
// in standardSecurity.h, the finding of strings and streams in objectCrypt.h.
//
// The implementation is split over pdfEncrypt.cpp (settings, input, crypt),
// encryptionPass.cpp (the output's encryption pass) and documentSecurity.cpp (the
// operations on documents).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "security/encryptionDictionary.h"
#include "security/objectCrypt.h"
#include "security/standardSecurity.h"
#include "syntax/fileWindow.h"
#include "syntax/outputXrefTable.h"
#include "syntax/xrefTable.h"

namespace colvane {

// The ciphers a handler can use, chosen in one place (pdfEncrypt::selectCipher).
// `identity` leaves the bytes as they are (a crypt filter /Identity or /None).
enum class cipherKind : int32_t { none = 0, rc4 = 1, aes128 = 2, aes256 = 3, identity = 4 };

// What a crypt operation did with the text it was given.
enum class cryptResult : int32_t {
    done = 0,              // every string and the stream went through the cipher
    notEncrypted = 1,      // the document is not encrypted: text unchanged
    notAuthenticated = 2,  // no key (unsupported encryption or refused password): text unchanged
    exempt = 3,            // a cross-reference stream or the encryption dictionary: text unchanged
    sealed = 4,            // an embedded file of a document opened without its key: unchanged
};

// What one object of the output's encryption pass came to.
enum class passStep : int32_t {
    written = 0,   // encrypted and written, its table offset moved to the new file
    free = 1,      // a free entry: nothing to write
    noOffset = 2,  // in use but never written: reported on standard error, left out
    failed = 3,    // it could not be read back, or the new file could not be written
};

class pdfEncrypt {
  public:
    static constexpr size_t maxPasswordLength = 254;
    static constexpr size_t maxFilterNameLength = 254;

    // For an input that has no handler yet.
    explicit pdfEncrypt(C_pdfXrefTable& xref);
    // For an output.
    explicit pdfEncrypt(C_outputXrefTable& output);
    // For an input: reads the encryption dictionary the trailer names from `file`
    // (not owned) and tries the empty user password.
    pdfEncrypt(C_pdfXrefTable& xref, FILE* file);
    ~pdfEncrypt();
    pdfEncrypt(const pdfEncrypt&) = delete;
    pdfEncrypt& operator=(const pdfEncrypt&) = delete;

    // --- Settings. Passwords are kept at most 254 bytes, up to the first NUL, and are
    // never printed or written anywhere.
    size_t setUserPassword(const char* text);
    size_t setOwnerPassword(const char* text);
    // 5 to 16 bytes; any other value becomes 5. A value of 0 means "not chosen": the
    // output may then take a longer key from its encrypted inputs.
    void setKeyLength(int32_t bytes);
    // /P becomes (word OR 0xFFFFF0C0) AND NOT 3; returns it.
    int32_t setPermissionBits(int32_t word);
    int32_t permissions() const { return permissions_; }
    void setPermissions(int32_t word) { permissions_ = word; }
    // An output receiving an encrypted input: keeps the input's restrictions (its /P
    // AND-ed into this one) and, unless a key length was chosen, takes the input's
    // key length when it is longer; an AES input (128 or 256 bits) makes the output
    // AES-256, so that no output is weaker than what it took pages from.
    void takeInputEncryption(const pdfEncrypt& input);
    // An output encrypted with AES-256 (/V 5, revision 6) rather than RC4; the key
    // length is then ignored. Also set by an AES-256 input (takeInputEncryption).
    void setAes256Output(bool on) { aes256Output_ = on; }
    // An output is encrypted when it has restrictions or a user password, or keeps the
    // protection of the file it rewrites.
    bool wantsEncryption() const {
        return permissions_ != -4 || !userPassword_.empty() || !keptDictionary_.empty();
    }
    // An in-place update without security settings: the output takes the protection of
    // `input` (opened, its key known) exactly, its dictionary, document key and first
    // /ID element, so that its owner password and cipher stay. False, nothing changed,
    // when the input's dictionary refers to other objects, which the output renumbers.
    bool keepProtectionOf(const pdfEncrypt& input);

    // --- An input's encryption.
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
    int32_t version() const { return version_; }
    int32_t revision() const { return revision_; }
    // /Length as read (40 for /V 1, 0 for a document that is not encrypted).
    int32_t lengthBits() const { return lengthBits_; }
    // The key length in bytes.
    int32_t keyLength() const { return keyLength_; }
    const std::string& ownerEntry() const { return ownerEntry_; }
    const std::string& userEntry() const { return userEntry_; }
    // The streams' cipher (the strings' when streams are left clear).
    cipherKind cipher() const { return cipher_; }
    cipherKind stringCipher() const { return stringCipher_; }
    cipherKind streamCipher() const { return streamCipher_; }
    bool encryptsMetadata() const { return encryptMetadata_; }
    // Indirect stream lengths are read through this; by default from the handler's
    // file at the offsets of the table, which cannot reach objects held in object
    // streams.
    void setLengthResolver(lengthResolver resolve) { customResolver_ = std::move(resolve); }

    // --- The crypt, with the key of object `number` generation `generation`.
    // RC4 over count bytes in place with a fresh key schedule; returns count.
    static size_t cryptBuffer(unsigned char* buffer, size_t count, const unsigned char* key,
                              size_t keyLength);
    // An object text "N G obj ... endobj" read from an encrypted input (or an output
    // object before it is written): every literal and hexadecimal string of it and
    // its stream data, which must run to its /Length. Not for objects taken from an
    // object stream, which are not encrypted on their own: decrypt the object stream
    // itself, as an object or with decryptBytes on its stream data, before inflating.
    [[nodiscard]] cryptResult decryptObject(int32_t number, int32_t generation, std::string& text);
    [[nodiscard]] cryptResult encryptObject(int32_t number, int32_t generation, std::string& text);
    // The bytes of one stream's data (as stored), with the streams' cipher.
    [[nodiscard]] cryptResult decryptBytes(int32_t number, int32_t generation, std::string& bytes);
    // For stream data crypted in pieces, the object's text through the line end after
    // "stream" being `head`: the strings of the head, in place, and the cipher and key
    // of the data (`kind` none when they stay as stored). Not done when the document
    // is not encrypted, has no key, or the object is exempt.
    [[nodiscard]] cryptResult cryptStreamHead(int32_t number, int32_t generation, std::string& head,
                                              bool encrypt);
    [[nodiscard]] cryptResult streamKey(int32_t number, int32_t generation, const std::string& head,
                                        cipherKind& kind, keyBytes& key, size_t& keyLength);

    // --- An encrypted output.
    // The output's entries, once: the trailer /ID, /Filter, /V and /R from the key
    // length (5 bytes: /V 1 /R 2; 6 to 16: /V 2 /R 3), /P (revision 2: every bit from
    // 7 up set; revision 3: bits 7, 8 and 13 to 32 set, so that restrictions in bits 9
    // to 12 stay), /O, the document key and /U. False for an input's handler.
    bool prepareOutput();
    S_outputEncryption outputEntries() const;
    // Writes the encryption dictionary as object `objectNumber`; false on a write error.
    [[nodiscard]] bool writeEncryptionDictionary(FILE* out, int32_t objectNumber) const;

    // The encryption pass of a finished output, over its table and two files: the
    // clear output (read) and the new file (written at its end, its header already
    // there). encryptOutput runs the whole pass: prepareOutput, every object of the
    // table in number order, then the encryption dictionary as a new table entry,
    // which becomes the trailer's /Encrypt. The steps are also offered one by one for
    // a caller with its own loop.
    [[nodiscard]] bool encryptOutput(FILE* clear, FILE* destination);
    [[nodiscard]] bool beginEncryptionPass(FILE* clear);
    passStep encryptOutputObject(int32_t number, FILE* destination);
    // The encryption dictionary's object number, or 0 on a write error.
    int32_t finishEncryptionPass(FILE* destination);

  private:
    passStep encryptClearObject(int32_t number, FILE* destination);
    // A clear object whose stream data are large, encrypted in pieces; false when it is
    // not one (it is then encrypted whole), with `step` what came of it otherwise.
    bool encryptLargeClearObject(int32_t number, int32_t generation, int64_t offset,
                                 FILE* destination, passStep& step);
    void readEncryption();
    bool prepareAes256Output(const std::string& owner);
    bool usesAes() const;
    bool readFileObject(int32_t number, std::string& text) const;
    bool openWithPassword();
    void readAes256Encryption(const S_encryptionDictionary& d);
    void takeFilterCiphers(const S_encryptionDictionary& d);
    void selectCipher();
    S_standardParameters standardParameters() const;
    cryptResult readiness(int32_t number);
    void cryptWithObjectKey(int32_t number, int32_t generation, std::string& bytes, cipherKind kind,
                            bool encrypt);
    cipherKind streamCipherFor(const S_objectScan& scan) const;
    cryptResult cryptObjectText(int32_t number, int32_t generation, std::string& text,
                                size_t length, bool encrypt);
    lengthResolver resolverFor() const;
    bool readClearObject(int32_t number, int64_t offset, std::string& text) const;
    bool writePassPending(FILE* destination);

    // The table of the document: exactly one is set.
    const S_xrefEntry* tableEntry(int32_t n) const;
    int32_t encryptNumber() const;
    pdfString* fileIds() const;

    C_pdfXrefTable* xref_ = nullptr;
    C_outputXrefTable* output_ = nullptr;
    FILE* file_ = nullptr;  // not owned: the input, or the clear output during the pass
    bool authPending_ = true;
    std::string filterName_;
    int32_t version_ = 0;
    int32_t lengthBits_ = 0;
    bool authenticated_ = false;
    int32_t revision_ = 0;
    int32_t permissions_ = -4;
    std::string ownerEntry_;
    std::string userEntry_;
    keyBytes fileKey_{};
    std::string ownerPassword_;
    std::string userPassword_;
    int32_t keyLength_ = 0;

    bool encrypted_ = false;
    bool supported_ = false;
    bool keyLengthChosen_ = false;
    bool outputPrepared_ = false;
    cipherKind cipher_ = cipherKind::none;
    cipherKind stringCipher_ = cipherKind::none;
    cipherKind streamCipher_ = cipherKind::none;
    cipherKind embeddedCipher_ = cipherKind::none;
    bool encryptMetadata_ = true;
    bool aesFaultReported_ = false;
    bool cryptFailed_ = false;  // an encryption could not be done: the pass fails
    bool permsWarned_ = false;
    bool aes256Output_ = false;
    std::string ownerKey_;         // /OE
    std::string userKey_;          // /UE
    std::string permsEntry_;       // /Perms
    std::string inputDictionary_;  // an input's dictionary as written
    std::string keptDictionary_;   // an output's: the input's it keeps
    // Only the embedded files are encrypted and no password opened them: the document
    // reads without a key, its embedded files cannot be read.
    bool attachmentsSealed_ = false;
    lengthResolver customResolver_;
    // During the pass: the clear output's offsets, while the table's move to the new file.
    bool inPass_ = false;
    std::vector<int64_t> clearOffsets_;
    std::vector<int64_t> clearEnds_;  // where each object's bytes end in the clear output
    int64_t clearSize_ = 0;
    std::unique_ptr<C_fileWindow> clearWindow_;
    std::string passPending_;  // encrypted objects not yet written
    int64_t passAt_ = -1;      // where the next one goes in the new file; -1 until known
};

}  // namespace colvane
