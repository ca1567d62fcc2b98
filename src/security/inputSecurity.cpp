#include "security/inputSecurity.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/diagnostics.h"
#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "security/pdfDocEncoding.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// An encryption dictionary is a few hundred bytes; one that is not closed within
// this is not read further.
constexpr size_t maxDictionaryBytes = 65536;
constexpr int32_t minLengthBits = 40;
constexpr int32_t maxLengthBits = 128;

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The cipher of a crypt filter method; none for one this version does not know.
cipherKind methodCipher(const std::string& method) {
    if (method == "/V2") return cipherKind::rc4;
    if (method == "/AESV2") return cipherKind::aes128;
    if (method == "/AESV3") return cipherKind::aes256;
    if (method == "/Identity" || method == "/None") return cipherKind::identity;
    return cipherKind::none;
}

// A filter's /Length: bits as the format says, but some producers write bytes.
int32_t filterKeyBytes(const S_cryptFilterChoice& choice) {
    if (!choice.hasLength || choice.length <= 0) return 0;
    const int64_t bytes = choice.length < minLengthBits ? choice.length : choice.length / 8;
    return static_cast<int32_t>(std::min<int64_t>(bytes, maxKeyLength));
}

}  // namespace

C_inputSecurity::C_inputSecurity(C_pdfXrefTable& xref, FILE* file) : xref_(&xref), file_(file) {
    if (!xref.encrypted()) return;
    encrypted_ = true;
    readEncryption();
    (void)authenticate();
}

C_inputSecurity::~C_inputSecurity() { wipeString(userPassword_); }

// ---------------------------------------------------------------------------
// The encryption dictionary

// The text of an object of the file, up to its "endobj"; false when the table places it
// nowhere in the file itself.
bool C_inputSecurity::readFileObject(int32_t number, std::string& text) const {
    const S_xrefEntry* entry = xref_->entry(number);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    if (!readWindow(file_, entry->offset, maxDictionaryBytes, text)) return false;
    const int64_t end = findBytes("endobj", text.data(), text.size());
    if (end >= 0) text.resize(static_cast<size_t>(end));
    return true;
}

void C_inputSecurity::readEncryption() {
    // A direct dictionary, or an object that is never held in an object stream; what
    // cannot be read leaves the document encrypted and unsupported.
    std::string text = xref_->encryptDictionary();
    if (text.empty() && !readFileObject(xref_->encryptObject(), text)) return;
    S_encryptionDictionary d;
    const objectTextSource resolve = [this](int32_t number, std::string& object) {
        return readFileObject(number, object);
    };
    if (!readEncryptionDictionary(text.data(), text.size(), d, resolve)) return;
    dictionaryText_ = d.text;

    filterName_ = d.filter.substr(0, maxFilterNameLength);
    version_ = d.hasVersion ? clampToInt32(d.version) : 0;
    if (d.hasLength) lengthBits_ = clampToInt32(d.lengthBits);
    if (version_ == 1) lengthBits_ = minLengthBits;
    if (version_ == 2 && !d.hasLength) lengthBits_ = minLengthBits;
    if (version_ != 1 && version_ != 2 && version_ != 4 && version_ != 5) return;

    if (d.hasRevision) revision_ = clampToInt32(d.revision);
    // Written unsigned by some producers: the low 32 bits are the word.
    if (d.hasPermissions)
        permissions_ = static_cast<int32_t>(static_cast<uint32_t>(d.permissions & 0xFFFFFFFF));
    if (version_ == 5) {
        readAes256Encryption(d);
        return;
    }
    ownerEntry_ = d.ownerEntry.substr(0, passwordBlockLength);
    userEntry_ = d.userEntry.substr(0, passwordBlockLength);
    // Revision 2 always has a 40-bit key, whatever /Length says.
    keyLength_ = revision_ == 2 ? static_cast<int32_t>(minKeyLength) : lengthBits_ / 8;
    bool revisionKnown = revision_ == 2 || revision_ == 3;
    if (version_ == 4) {
        // The crypt filters choose the ciphers; an RC4 filter its key length, AES 128 bits.
        takeFilterCiphers(d);
        int32_t bytes = static_cast<int32_t>(maxKeyLength);
        for (const S_cryptFilterChoice* c : {&d.streamFilter, &d.stringFilter, &d.embeddedFilter})
            if (methodCipher(c->method) == cipherKind::rc4 && filterKeyBytes(*c) > 0)
                bytes = filterKeyBytes(*c);
        if (d.hasLength && d.lengthBits % 8 == 0 && d.lengthBits >= minLengthBits &&
            d.lengthBits <= maxLengthBits)
            bytes = static_cast<int32_t>(d.lengthBits / 8);
        keyLength_ = bytes;
        lengthBits_ = 8 * bytes;
        revisionKnown = revision_ == 4 && crypt_.stringCipher() != cipherKind::none &&
                        crypt_.streamCipher() != cipherKind::none &&
                        crypt_.embeddedCipher() != cipherKind::none;
    }

    const size_t userNeeded = revision_ >= 3 ? userEntryCheckedR3 : passwordBlockLength;
    supported_ = filterName_ == "/Standard" && revisionKnown && lengthBits_ % 8 == 0 &&
                 lengthBits_ >= minLengthBits && lengthBits_ <= maxLengthBits &&
                 ownerEntry_.size() == passwordBlockLength && userEntry_.size() >= userNeeded;
    if (supported_) {
        crypt_.setKeyLength(static_cast<size_t>(keyLength_));
        crypt_.selectCipher(version_);
    }
}

// The crypt filters choose the ciphers of strings, streams and embedded files.
void C_inputSecurity::takeFilterCiphers(const S_encryptionDictionary& d) {
    const cipherKind streams =
        d.streamFilter.named ? methodCipher(d.streamFilter.method) : cipherKind::identity;
    crypt_.setPartCiphers(
        d.stringFilter.named ? methodCipher(d.stringFilter.method) : cipherKind::identity, streams,
        d.embeddedFilter.named ? methodCipher(d.embeddedFilter.method) : streams,
        d.encryptMetadata);
}

void C_inputSecurity::readAes256Encryption(const S_encryptionDictionary& d) {
    // Some producers pad /O and /U to 127 bytes: the first 48 are the entry.
    ownerEntry_ = d.ownerEntry.substr(0, hashEntryLength);
    userEntry_ = d.userEntry.substr(0, hashEntryLength);
    ownerKey_ = d.ownerKey.substr(0, aes256KeyLength);
    userKey_ = d.userKey.substr(0, aes256KeyLength);
    permsEntry_ = d.permsEntry.substr(0, aesBlockLength);
    keyLength_ = static_cast<int32_t>(aes256KeyLength);
    lengthBits_ = 8 * keyLength_;
    takeFilterCiphers(d);
    auto usable = [](cipherKind k) { return k == cipherKind::aes256 || k == cipherKind::identity; };
    supported_ = filterName_ == "/Standard" && (revision_ == 5 || revision_ == 6) &&
                 usable(crypt_.stringCipher()) && usable(crypt_.streamCipher()) &&
                 usable(crypt_.embeddedCipher()) && ownerEntry_.size() == hashEntryLength &&
                 userEntry_.size() == hashEntryLength && userKey_.size() == aes256KeyLength;
    if (supported_) {
        crypt_.setKeyLength(aes256KeyLength);
        crypt_.selectCipher(version_);
    }
}

S_standardParameters C_inputSecurity::standardParameters() const {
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

// ---------------------------------------------------------------------------
// Passwords

size_t C_inputSecurity::setUserPassword(const char* text) {
    if (text == nullptr) return 0;
    authPending_ = true;
    return keepPassword(userPassword_, text);
}

bool C_inputSecurity::authenticate() {
    if (authPending_) {
        authPending_ = false;
        if (!encrypted_) {
            authenticated_ = true;
        } else {
            authenticated_ = supported_ && openWithPassword();
            attachmentsSealed_ = !authenticated_ && supported_ && version_ >= 4 &&
                                 crypt_.stringCipher() == cipherKind::identity &&
                                 crypt_.streamCipher() == cipherKind::identity &&
                                 crypt_.embeddedCipher() != cipherKind::identity;
            if (attachmentsSealed_) authenticated_ = true;
            // A /Perms that disagrees with /P is told, and /P is kept. Sealed attachments
            // leave no key to check it with.
            if (authenticated_ && !attachmentsSealed_ && revision_ >= 5 && !permsWarned_ &&
                !permsEntryAgrees(standardParameters(), crypt_.key())) {
                permsWarned_ = true;
                diagnostics().warning(S_where{}, "valeur /Perms incoherente avec /P\r\n");
            }
        }
    }
    return authenticated_;
}

// Files whose owner password is the empty one open without a password, as other readers
// open them; the given password is then tried as the user and as the owner password.
// Revisions 2 to 4 take passwords in PDFDocEncoding: a UTF-8 password is also tried
// converted. Whatever opens the document, its restrictions stay those of /P.
bool C_inputSecurity::openWithPassword() {
    const S_standardParameters parameters = standardParameters();
    keyBytes& key = crypt_.key();
    std::string converted;
    const bool hasConverted =
        revision_ <= 4 && pdfDocFromUtf8(userPassword_, converted) && converted != userPassword_;
    const std::string empty;
    const std::string* const candidates[] = {&userPassword_, hasConverted ? &converted : nullptr};
    bool opened = false;
    for (const std::string* password : candidates)
        if (!opened && password != nullptr)
            opened = colvane::checkUserPassword(parameters, *password, key);
    if (!opened) opened = colvane::checkOwnerPassword(parameters, empty, key);
    for (const std::string* password : candidates)
        if (!opened && password != nullptr && !password->empty())
            opened = colvane::checkOwnerPassword(parameters, *password, key);
    wipeString(converted);
    return opened;
}

bool C_inputSecurity::userPasswordNeeded() const {
    if (!encrypted_) return false;
    if (!supported_) return true;
    keyBytes ignored{};
    const S_standardParameters parameters = standardParameters();
    const bool opens = colvane::checkUserPassword(parameters, std::string(), ignored) ||
                       colvane::checkOwnerPassword(parameters, std::string(), ignored);
    wipeBytes(ignored.data(), ignored.size());
    return !opens;
}

bool C_inputSecurity::checkUserPassword(const char* password, size_t length) {
    std::string p(password == nullptr ? "" : password, password == nullptr ? 0 : length);
    const bool accepted = colvane::checkUserPassword(standardParameters(), p, crypt_.key());
    wipeString(p);
    return accepted;
}

size_t C_inputSecurity::copyFileKey(unsigned char* buffer, size_t capacity) const {
    const size_t n = static_cast<size_t>(std::clamp(keyLength_, 0, 32));
    if (buffer == nullptr || capacity < n) return 0;
    std::memcpy(buffer, crypt_.key().data(), n);
    return n;
}

char* C_inputSecurity::getFilterName(char* buffer, size_t size) const {
    if (buffer == nullptr) return nullptr;
    if (size == 0) return buffer;
    size_t n = std::min(size - 1, filterName_.size());
    std::memcpy(buffer, filterName_.data(), n);
    buffer[n] = 0;
    return buffer;
}

// ---------------------------------------------------------------------------
// Decryption

cryptResult C_inputSecurity::readiness(int32_t number) {
    if (!encrypted_) return cryptResult::notEncrypted;
    if (!authenticate() || crypt_.cipher() == cipherKind::none)
        return cryptResult::notAuthenticated;
    if (number != 0 && number == xref_->encryptObject()) return cryptResult::exempt;
    return cryptResult::done;
}

lengthResolver C_inputSecurity::resolverFor() const {
    if (customResolver_) return customResolver_;
    return [this](int32_t reference, int64_t& value) {
        const S_xrefEntry* entry = xref_->entry(reference);
        if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0) return false;
        return readLengthObject(file_, entry->offset, value);
    };
}

cryptResult C_inputSecurity::decryptObject(int32_t number, int32_t generation, std::string& text) {
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    return crypt_.decryptObjectText(number, generation, text, text.size(), resolverFor(),
                                    attachmentsSealed_);
}

cryptResult C_inputSecurity::decryptStreamHead(int32_t number, int32_t generation,
                                               std::string& head) {
    // The text stops where the data start: only its strings are decrypted.
    return decryptObject(number, generation, head);
}

cryptResult C_inputSecurity::streamKey(int32_t number, int32_t generation, const std::string& head,
                                       cipherKind& kind, keyBytes& key, size_t& keyLength) {
    kind = cipherKind::none;
    keyLength = 0;
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    return crypt_.streamKey(number, generation, head, kind, key, keyLength);
}

cryptResult C_inputSecurity::decryptBytes(int32_t number, int32_t generation, std::string& bytes) {
    const cryptResult ready = readiness(number);
    if (ready == cryptResult::done) crypt_.decryptStreamData(number, generation, bytes);
    return ready;
}

}  // namespace colvane
