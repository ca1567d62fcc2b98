// The Standard security handler of an output: collects the settings of the command
// line, takes the protection of encrypted inputs, computes the document key, /O and /U
// (Algorithms 3.2 to 3.5; for AES-256 a random key, /U, /UE, /O, /OE and /Perms),
// encrypts object texts and writes the encryption dictionary. The encryption pass
// that rewrites a finished output is C_encryptionPass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "security/documentCrypt.h"
#include "security/encryptionDictionary.h"
#include "security/objectCrypt.h"
#include "security/standardSecurity.h"
#include "syntax/outputXrefTable.h"

namespace colvane {

class C_inputSecurity;

class C_outputSecurity {
  public:
    // `xref` is the output's table (not owned): its /ID and its encryption dictionary.
    explicit C_outputSecurity(C_outputXrefTable& xref);
    ~C_outputSecurity();
    C_outputSecurity(const C_outputSecurity&) = delete;
    C_outputSecurity& operator=(const C_outputSecurity&) = delete;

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
    // An output receiving an encrypted input: keeps the input's restrictions (its /P
    // AND-ed into this one) and, unless a key length was chosen, takes the input's
    // key length when it is longer; an AES input (128 or 256 bits) makes the output
    // AES-256, so that no output is weaker than what it took pages from.
    void takeInputEncryption(const C_inputSecurity& input);
    // An output encrypted with AES-256 (/V 5, revision 6) rather than RC4; the key
    // length is then ignored. Also set by an AES input (takeInputEncryption).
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
    bool keepProtectionOf(const C_inputSecurity& input);

    // --- The entries, once: the trailer /ID, /Filter, /V and /R from the key length
    // (5 bytes: /V 1 /R 2; 6 to 16: /V 2 /R 3; AES-256: /V 5 /R 6), /P (revision 2:
    // every bit from 7 up set; revision 3: bits 7, 8 and 13 to 32 set, so that
    // restrictions in bits 9 to 12 stay), /O, the document key and /U. False when the
    // output has no /ID yet or no random bytes could be drawn.
    bool prepareOutput();
    S_outputEncryption outputEntries() const;
    // Writes the encryption dictionary as object `objectNumber`; false on a write error.
    [[nodiscard]] bool writeEncryptionDictionary(FILE* out, int32_t objectNumber) const;

    int32_t version() const { return version_; }
    int32_t revision() const { return revision_; }
    int32_t lengthBits() const { return lengthBits_; }
    int32_t keyLength() const { return keyLength_; }
    cipherKind cipher() const { return crypt_.cipher(); }
    const C_documentCrypt& crypt() const { return crypt_; }
    // Copies keyLength bytes of the document key; 0 (copying nothing) when the buffer
    // is missing or smaller than the key.
    size_t copyFileKey(unsigned char* buffer, size_t capacity) const;

    // --- The crypt of a prepared output, with the key of object `number` generation
    // `generation`: every literal and hexadecimal string of an object text "N G obj ...
    // endobj" and its stream data, which must run to its /Length (read through
    // `resolve` when indirect; without it an indirect /Length is not known).
    [[nodiscard]] cryptResult encryptObject(int32_t number, int32_t generation, std::string& text,
                                            const lengthResolver& resolve = lengthResolver());
    // For stream data encrypted in pieces, the object's text through the line end after
    // "stream" being `head`: the strings of the head, in place, and the cipher and key
    // of the data (`kind` none when they stay as stored).
    [[nodiscard]] cryptResult encryptStreamHead(int32_t number, int32_t generation,
                                                std::string& head,
                                                const lengthResolver& resolve = lengthResolver());
    [[nodiscard]] cryptResult streamKey(int32_t number, int32_t generation, const std::string& head,
                                        cipherKind& kind, keyBytes& key, size_t& keyLength);

  private:
    bool prepareRc4Output(std::string& owner);
    bool prepareAes256Output(const std::string& owner);
    S_standardParameters standardParameters() const;
    cryptResult readiness(int32_t number) const;

    C_outputXrefTable* xref_;
    std::string filterName_;
    int32_t version_ = 0;
    int32_t revision_ = 0;
    int32_t lengthBits_ = 0;
    int32_t keyLength_ = 0;
    int32_t permissions_ = -4;
    bool keyLengthChosen_ = false;
    bool aes256Output_ = false;
    bool outputPrepared_ = false;
    std::string ownerPassword_;
    std::string userPassword_;
    std::string ownerEntry_;
    std::string userEntry_;
    std::string ownerKey_;        // /OE
    std::string userKey_;         // /UE
    std::string permsEntry_;      // /Perms
    std::string keptDictionary_;  // the input's it keeps
    C_documentCrypt crypt_;
};

}  // namespace colvane
