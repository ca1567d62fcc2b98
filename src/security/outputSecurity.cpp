#include "security/outputSecurity.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "security/cryptoLibrary.h"
#include "security/inputSecurity.h"
#include "security/pdfDocEncoding.h"
#include "syntax/dictionaryScan.h"

namespace colvane {

namespace {

// Every bit from 7 up set: revision 2 knows only bits 3 to 6.
constexpr uint32_t revision2Granted = 0xFFFFFFC0u;
// Bits 7, 8 and 13 to 32 set: bits 9 to 12 are restrictions of revision 3.
constexpr uint32_t revision3Granted = 0xFFFFF0C0u;

// A password as revisions 2 to 4 take it: a POSIX command line gives UTF-8, converted to
// PDFDocEncoding where it can be; other bytes are kept. On Windows the command line
// already is single-byte text.
std::string legacyPassword(const std::string& typed) {
#ifdef _WIN32
    return typed;
#else
    std::string converted;
    if (pdfDocFromUtf8(typed, converted)) return converted;
    return typed;
#endif
}

bool writeAll(FILE* out, const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

C_outputSecurity::C_outputSecurity(C_outputXrefTable& xref) : xref_(&xref) {}

C_outputSecurity::~C_outputSecurity() {
    wipeString(userPassword_);
    wipeString(ownerPassword_);
}

// ---------------------------------------------------------------------------
// Settings

size_t C_outputSecurity::setUserPassword(const char* text) {
    if (text == nullptr) return 0;
    return keepPassword(userPassword_, text);
}

size_t C_outputSecurity::setOwnerPassword(const char* text) {
    if (text == nullptr) return 0;
    return keepPassword(ownerPassword_, text);
}

void C_outputSecurity::setKeyLength(int32_t bytes) {
    keyLengthChosen_ = bytes != 0;
    keyLength_ = (bytes >= 5 && bytes <= 16) ? bytes : 5;
    lengthBits_ = 8 * keyLength_;
}

int32_t C_outputSecurity::setPermissionBits(int32_t word) {
    uint32_t p = (static_cast<uint32_t>(word) | revision3Granted) & ~3u;
    permissions_ = static_cast<int32_t>(p);
    return permissions_;
}

void C_outputSecurity::takeInputEncryption(const C_inputSecurity& input) {
    if (!input.encrypted()) return;
    permissions_ &= input.permissions();
    // The output has one cipher for everything: AES-256 is the only one at least as
    // strong as any AES input.
    if (input.usesAes()) aes256Output_ = true;
    const int32_t theirs = std::clamp(input.keyLength(), 5, 16);
    if (!keyLengthChosen_ && theirs > keyLength_) {
        keyLength_ = theirs;
        lengthBits_ = 8 * keyLength_;
    }
}

bool C_outputSecurity::keepProtectionOf(const C_inputSecurity& input) {
    if (!input.encrypted() || !input.supported() || !input.opened() ||
        input.dictionaryText().empty())
        return false;
    const std::string& text = input.dictionaryText();
    size_t from = 0;
    size_t start = 0;
    size_t end = 0;
    int32_t number = 0;
    bool plain = false;
    if (nextReference(text.data(), 0, from, text.size(), start, end, number, false, plain))
        return false;
    const S_standardParameters theirs = input.standardParameters();
    filterName_ = input.filterName();
    version_ = input.version();
    revision_ = theirs.revision;
    lengthBits_ = input.lengthBits();
    keyLength_ = input.keyLength();
    permissions_ = theirs.permissions;
    ownerEntry_ = theirs.ownerEntry;
    userEntry_ = theirs.userEntry;
    ownerKey_ = theirs.ownerKey;
    userKey_ = theirs.userKey;
    permsEntry_ = theirs.permsEntry;
    crypt_ = input.crypt();
    keptDictionary_ = text;
    // The key was made with the input's first /ID element: the output keeps it, even empty.
    xref_->fileId[0] = input.firstFileId();
    xref_->fileId[1] = xref_->fileId[0];
    return true;
}

// ---------------------------------------------------------------------------
// The entries

bool C_outputSecurity::prepareOutput() {
    if (outputPrepared_) return true;
    if (!keptDictionary_.empty()) {
        outputPrepared_ = true;
        return true;
    }
    // The writer gives the output its /ID before the pass; the key is made from it.
    if (xref_->fileId[0].length() == 0) return false;
    filterName_ = "/Standard";
    // Without an owner password, one that nobody knows: the user password alone must not
    // lift the restrictions.
    std::string owner = ownerPassword_;
    if (owner.empty()) {
        unsigned char random[passwordBlockLength];
        if (!strongRandomBytes(random, sizeof random)) return false;
        owner.assign(reinterpret_cast<const char*>(random), sizeof random);
        wipeBytes(random, sizeof random);
    }
    const bool ok = aes256Output_ ? prepareAes256Output(owner) : prepareRc4Output(owner);
    wipeString(owner);
    if (ok) outputPrepared_ = true;
    return ok;
}

// Revisions 2 and 3: /O from the owner password (Algorithm 3.3), the key from the user
// password (3.2), /U from the key (3.4, 3.5).
bool C_outputSecurity::prepareRc4Output(std::string& owner) {
    // RC4 takes its passwords in PDFDocEncoding; AES-256 takes UTF-8 as it is.
    std::string user = legacyPassword(userPassword_);
    if (!ownerPassword_.empty()) {
        std::string converted = legacyPassword(owner);
        wipeString(owner);
        owner.swap(converted);
    }
    if (keyLength_ == 0) keyLength_ = static_cast<int32_t>(minKeyLength);
    if (keyLength_ == static_cast<int32_t>(minKeyLength)) {
        version_ = 1;
        revision_ = 2;
    } else {
        version_ = 2;
        revision_ = 3;
    }
    lengthBits_ = 8 * keyLength_;
    permissions_ = static_cast<int32_t>(static_cast<uint32_t>(permissions_) |
                                        (revision_ == 2 ? revision2Granted : revision3Granted));
    ownerEntry_ = computeOwnerEntry(revision_, static_cast<size_t>(keyLength_), owner, user);
    crypt_.key() = computeEncryptionKey(standardParameters(), user);
    wipeString(user);
    userEntry_ = revision_ == 2 ? computeUserEntryR2(crypt_.key(), static_cast<size_t>(keyLength_))
                                : computeUserEntryR3(crypt_.key(), static_cast<size_t>(keyLength_),
                                                     xref_->fileId[0].bytes());
    crypt_.setKeyLength(static_cast<size_t>(keyLength_));
    crypt_.selectCipher(version_);
    return true;
}

// Revision 6: a random key, /U and /UE from the user password, /O and /OE from the owner
// password, /Perms from the permissions.
bool C_outputSecurity::prepareAes256Output(const std::string& owner) {
    version_ = 5;
    revision_ = 6;
    keyLength_ = static_cast<int32_t>(aes256KeyLength);
    lengthBits_ = 8 * keyLength_;
    permissions_ = static_cast<int32_t>(static_cast<uint32_t>(permissions_) | revision3Granted);
    // The key, both pairs of salts and the filler of /Perms: 68 random bytes.
    unsigned char random[aes256KeyLength + 4 * saltLength + 4];
    if (!strongRandomBytes(random, sizeof random)) return false;
    keyBytes& key = crypt_.key();
    std::copy(random, random + aes256KeyLength, key.begin());
    const char* salts = reinterpret_cast<const char*>(random + aes256KeyLength);
    const std::string userSalts(salts, 2 * saltLength);
    const std::string ownerSalts(salts + 2 * saltLength, 2 * saltLength);
    const bool ok =
        computeUserEntriesR6(revision_, userPassword_, key, userSalts, userEntry_, userKey_) &&
        computeOwnerEntriesR6(revision_, owner, key, ownerSalts, userEntry_, ownerEntry_,
                              ownerKey_) &&
        computePermsEntry(permissions_, true, key, random + aes256KeyLength + 4 * saltLength,
                          permsEntry_);
    wipeBytes(random, sizeof random);
    if (!ok) return false;
    crypt_.setPartCiphers(cipherKind::aes256, cipherKind::aes256, cipherKind::aes256, true);
    crypt_.setKeyLength(aes256KeyLength);
    crypt_.selectCipher(version_);
    return true;
}

S_standardParameters C_outputSecurity::standardParameters() const {
    S_standardParameters p;
    p.revision = revision_;
    p.keyLength = static_cast<size_t>(keyLength_);
    p.permissions = permissions_;
    p.ownerEntry = ownerEntry_;
    p.userEntry = userEntry_;
    p.firstFileId = xref_->fileId[0].bytes();
    p.encryptMetadata = crypt_.encryptsMetadata();
    p.ownerKey = ownerKey_;
    p.userKey = userKey_;
    p.permsEntry = permsEntry_;
    return p;
}

S_outputEncryption C_outputSecurity::outputEntries() const {
    S_outputEncryption e;
    e.filter = filterName_;
    e.version = version_;
    e.revision = revision_;
    e.lengthBits = lengthBits_;
    e.permissions = permissions_;
    e.ownerEntry = ownerEntry_;
    e.userEntry = userEntry_;
    e.keptDictionary = keptDictionary_;
    if (version_ == 5) {
        e.ownerKey = ownerKey_;
        e.userKey = userKey_;
        e.permsEntry = permsEntry_;
    }
    return e;
}

bool C_outputSecurity::writeEncryptionDictionary(FILE* out, int32_t objectNumber) const {
    if (out == nullptr) return false;
    return writeAll(out, encryptionDictionaryText(objectNumber, outputEntries()));
}

size_t C_outputSecurity::copyFileKey(unsigned char* buffer, size_t capacity) const {
    const size_t n = static_cast<size_t>(std::clamp(keyLength_, 0, 32));
    if (buffer == nullptr || capacity < n) return 0;
    std::memcpy(buffer, crypt_.key().data(), n);
    return n;
}

// ---------------------------------------------------------------------------
// Encryption

cryptResult C_outputSecurity::readiness(int32_t number) const {
    if (!outputPrepared_) return cryptResult::notEncrypted;
    if (crypt_.cipher() == cipherKind::none) return cryptResult::notAuthenticated;
    if (number != 0 && number == xref_->encryptObject()) return cryptResult::exempt;
    return cryptResult::done;
}

cryptResult C_outputSecurity::encryptObject(int32_t number, int32_t generation, std::string& text,
                                            const lengthResolver& resolve) {
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    return crypt_.encryptObjectText(number, generation, text, text.size(), resolve);
}

cryptResult C_outputSecurity::encryptStreamHead(int32_t number, int32_t generation,
                                                std::string& head, const lengthResolver& resolve) {
    // The text stops where the data start: only its strings are encrypted.
    return encryptObject(number, generation, head, resolve);
}

cryptResult C_outputSecurity::streamKey(int32_t number, int32_t generation, const std::string& head,
                                        cipherKind& kind, keyBytes& key, size_t& keyLength) {
    kind = cipherKind::none;
    keyLength = 0;
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    return crypt_.streamKey(number, generation, head, kind, key, keyLength);
}

}  // namespace colvane
