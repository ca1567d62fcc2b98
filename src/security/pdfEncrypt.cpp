#include "security/pdfEncrypt.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "security/pdfDocEncoding.h"
#include "security/rc4.h"
#include "syntax/dictionaryScan.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// An encryption dictionary is a few hundred bytes; one that is not closed within
// this is not read further.
constexpr size_t maxDictionaryBytes = 65536;
// The window in which an indirect /Length object's value is looked for.
constexpr size_t lengthObjectWindow = 255;
// From this many bytes on, RC4 is left to the library.
constexpr size_t libraryRc4From = 16384;
constexpr int32_t minLengthBits = 40;
constexpr int32_t maxLengthBits = 128;

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

size_t copyPassword(std::string& target, const char* text) {
    const size_t n = strnlen(text, pdfEncrypt::maxPasswordLength);
    wipeString(target);
    target.assign(text, n);
    return n;
}

// Up to `limit` bytes of the file from `offset`; false when nothing can be read.
bool readWindow(FILE* file, int64_t offset, size_t limit, std::string& bytes) {
    bytes.clear();
    if (file == nullptr || offset < 0) return false;
    if (platform::seekFile(file, static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
    bytes.resize(limit);
    const size_t got = std::fread(&bytes[0], 1, limit, file);
    bytes.resize(got);
    return got > 0;
}

// The integer that object text `text` holds after its "N G obj".
bool integerObjectValue(const std::string& text, int64_t& value) {
    const char* t = text.data();
    const size_t end = text.size();
    size_t i = skipWhite(t, 0, end);
    int64_t ignored = 0;
    i = readUnsigned(t, i, end, ignored);
    if (i == 0) return false;
    i = readUnsigned(t, skipWhite(t, i, end), end, ignored);
    if (i == 0) return false;
    i = skipWhite(t, i, end);
    const size_t keyword = regularEnd(t, i, end);
    if (!tokenIs(t, i, keyword, "obj")) return false;
    i = skipWhiteAndComments(t, keyword, end);
    int64_t v = 0;
    if (readInteger(t, i, end, v) == 0 || v < 0) return false;
    value = v;
    return true;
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

bool readLengthObject(FILE* file, int64_t offset, int64_t& value) {
    std::string window;
    if (offset <= 0 || !readWindow(file, offset, lengthObjectWindow, window)) return false;
    return integerObjectValue(window, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

pdfEncrypt::pdfEncrypt(C_pdfXrefTable& xref) : xref_(&xref) {}

pdfEncrypt::pdfEncrypt(C_outputXrefTable& output) : output_(&output) {}

pdfEncrypt::pdfEncrypt(C_pdfXrefTable& xref, FILE* file) : xref_(&xref), file_(file) {
    if (!xref.encrypted()) return;
    encrypted_ = true;
    readEncryption();
    (void)authenticate();
}

pdfEncrypt::~pdfEncrypt() {
    wipeString(userPassword_);
    wipeString(ownerPassword_);
    wipeBytes(fileKey_.data(), fileKey_.size());
}

// The text of an object of the file, up to its "endobj"; false when the table places it
// nowhere in the file itself.
const S_xrefEntry* pdfEncrypt::tableEntry(int32_t n) const {
    return output_ != nullptr ? output_->entry(n) : xref_->entry(n);
}

int32_t pdfEncrypt::encryptNumber() const {
    return output_ != nullptr ? output_->encryptObject() : xref_->encryptObject();
}

pdfString* pdfEncrypt::fileIds() const {
    return output_ != nullptr ? output_->fileId : xref_->fileId;
}

bool pdfEncrypt::readFileObject(int32_t number, std::string& text) const {
    const S_xrefEntry* entry = tableEntry(number);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    if (!readWindow(file_, entry->offset, maxDictionaryBytes, text)) return false;
    const int64_t end = findBytes("endobj", text.data(), text.size());
    if (end >= 0) text.resize(static_cast<size_t>(end));
    return true;
}

void pdfEncrypt::readEncryption() {
    // A direct dictionary, or an object that is never held in an object stream; what
    // cannot be read leaves the document encrypted and unsupported.
    std::string text = xref_->encryptDictionary();
    if (text.empty() && !readFileObject(xref_->encryptObject(), text)) return;
    S_encryptionDictionary d;
    const objectTextSource resolve = [this](int32_t number, std::string& object) {
        return readFileObject(number, object);
    };
    if (!readEncryptionDictionary(text.data(), text.size(), d, resolve)) return;
    inputDictionary_ = d.text;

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
        revisionKnown = revision_ == 4 && stringCipher_ != cipherKind::none &&
                        streamCipher_ != cipherKind::none && embeddedCipher_ != cipherKind::none;
    }

    const size_t userNeeded = revision_ >= 3 ? userEntryCheckedR3 : passwordBlockLength;
    supported_ = filterName_ == "/Standard" && revisionKnown && lengthBits_ % 8 == 0 &&
                 lengthBits_ >= minLengthBits && lengthBits_ <= maxLengthBits &&
                 ownerEntry_.size() == passwordBlockLength && userEntry_.size() >= userNeeded;
    if (supported_) selectCipher();
}

// The crypt filters choose the ciphers of strings, streams and embedded files.
void pdfEncrypt::takeFilterCiphers(const S_encryptionDictionary& d) {
    stringCipher_ =
        d.stringFilter.named ? methodCipher(d.stringFilter.method) : cipherKind::identity;
    streamCipher_ =
        d.streamFilter.named ? methodCipher(d.streamFilter.method) : cipherKind::identity;
    embeddedCipher_ =
        d.embeddedFilter.named ? methodCipher(d.embeddedFilter.method) : streamCipher_;
    encryptMetadata_ = d.encryptMetadata;
}

void pdfEncrypt::readAes256Encryption(const S_encryptionDictionary& d) {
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
                 usable(stringCipher_) && usable(streamCipher_) && usable(embeddedCipher_) &&
                 ownerEntry_.size() == hashEntryLength && userEntry_.size() == hashEntryLength &&
                 userKey_.size() == aes256KeyLength;
    if (supported_) selectCipher();
}

void pdfEncrypt::selectCipher() {
    if (version_ == 1 || version_ == 2) {
        // Revisions 2 and 3 know one cipher.
        cipher_ = stringCipher_ = streamCipher_ = embeddedCipher_ = cipherKind::rc4;
        return;
    }
    if (version_ == 4 || version_ == 5) {
        cipher_ = streamCipher_ != cipherKind::identity ? streamCipher_ : stringCipher_;
        return;
    }
    cipher_ = cipherKind::none;
}

S_standardParameters pdfEncrypt::standardParameters() const {
    S_standardParameters p;
    p.revision = revision_;
    p.keyLength = static_cast<size_t>(keyLength_);
    p.permissions = permissions_;
    p.ownerEntry = ownerEntry_;
    p.userEntry = userEntry_;
    p.firstFileId = fileIds()[0].bytes();
    p.encryptMetadata = encryptMetadata_;
    p.ownerKey = ownerKey_;
    p.userKey = userKey_;
    p.permsEntry = permsEntry_;
    return p;
}

// ---------------------------------------------------------------------------
// Settings

size_t pdfEncrypt::setUserPassword(const char* text) {
    if (text == nullptr) return 0;
    authPending_ = true;
    return copyPassword(userPassword_, text);
}

size_t pdfEncrypt::setOwnerPassword(const char* text) {
    if (text == nullptr) return 0;
    return copyPassword(ownerPassword_, text);
}

void pdfEncrypt::setKeyLength(int32_t bytes) {
    keyLengthChosen_ = bytes != 0;
    keyLength_ = (bytes >= 5 && bytes <= 16) ? bytes : 5;
    lengthBits_ = 8 * keyLength_;
}

int32_t pdfEncrypt::setPermissionBits(int32_t word) {
    uint32_t p = (static_cast<uint32_t>(word) | 0xFFFFF0C0u) & ~3u;
    permissions_ = static_cast<int32_t>(p);
    return permissions_;
}

bool pdfEncrypt::usesAes() const {
    for (cipherKind k : {stringCipher_, streamCipher_, embeddedCipher_})
        if (k == cipherKind::aes128 || k == cipherKind::aes256) return true;
    return version_ == 5;
}

void pdfEncrypt::takeInputEncryption(const pdfEncrypt& input) {
    if (!input.encrypted_) return;
    permissions_ &= input.permissions_;
    // The output has one cipher for everything: AES-256 is the only one at least as
    // strong as any AES input.
    if (input.usesAes()) aes256Output_ = true;
    const int32_t theirs = std::clamp(input.keyLength_, 5, 16);
    if (!keyLengthChosen_ && theirs > keyLength_) {
        keyLength_ = theirs;
        lengthBits_ = 8 * keyLength_;
    }
}

bool pdfEncrypt::keepProtectionOf(const pdfEncrypt& input) {
    if (!input.encrypted_ || !input.supported_ || !input.authenticated_ ||
        input.inputDictionary_.empty())
        return false;
    const std::string& text = input.inputDictionary_;
    size_t from = 0;
    size_t start = 0;
    size_t end = 0;
    int32_t number = 0;
    bool plain = false;
    if (nextReference(text.data(), 0, from, text.size(), start, end, number, false, plain))
        return false;
    filterName_ = input.filterName_;
    version_ = input.version_;
    revision_ = input.revision_;
    lengthBits_ = input.lengthBits_;
    keyLength_ = input.keyLength_;
    permissions_ = input.permissions_;
    ownerEntry_ = input.ownerEntry_;
    userEntry_ = input.userEntry_;
    ownerKey_ = input.ownerKey_;
    userKey_ = input.userKey_;
    permsEntry_ = input.permsEntry_;
    fileKey_ = input.fileKey_;
    stringCipher_ = input.stringCipher_;
    streamCipher_ = input.streamCipher_;
    embeddedCipher_ = input.embeddedCipher_;
    cipher_ = input.cipher_;
    encryptMetadata_ = input.encryptMetadata_;
    keptDictionary_ = text;
    // The key was made with the input's first /ID element: the output keeps it, even empty.
    fileIds()[0] = input.fileIds()[0];
    fileIds()[1] = input.fileIds()[0];
    return true;
}

// ---------------------------------------------------------------------------
// Input

bool pdfEncrypt::authenticate() {
    if (authPending_) {
        authPending_ = false;
        if (!encrypted_) {
            authenticated_ = true;
        } else {
            authenticated_ = supported_ && openWithPassword();
            attachmentsSealed_ = !authenticated_ && supported_ && version_ >= 4 &&
                                 stringCipher_ == cipherKind::identity &&
                                 streamCipher_ == cipherKind::identity &&
                                 embeddedCipher_ != cipherKind::identity;
            if (attachmentsSealed_) authenticated_ = true;
            // A /Perms that disagrees with /P is told, and /P is kept.
            if (authenticated_ && revision_ >= 5 && !permsWarned_ &&
                !permsEntryAgrees(standardParameters(), fileKey_)) {
                permsWarned_ = true;
                std::fputs("valeur /Perms incoherente avec /P\r\n", stderr);
            }
        }
    }
    return authenticated_;
}

// Files whose owner password is the empty one open without a password, as other readers
// open them; the given password is then tried as the user and as the owner password.
// Revisions 2 to 4 take passwords in PDFDocEncoding: a UTF-8 password is also tried
// converted. Whatever opens the document, its restrictions stay those of /P.
bool pdfEncrypt::openWithPassword() {
    const S_standardParameters parameters = standardParameters();
    std::string converted;
    const bool hasConverted =
        revision_ <= 4 && pdfDocFromUtf8(userPassword_, converted) && converted != userPassword_;
    const std::string empty;
    const std::string* const candidates[] = {&userPassword_, hasConverted ? &converted : nullptr};
    bool opened = false;
    for (const std::string* password : candidates)
        if (!opened && password != nullptr)
            opened = colvane::checkUserPassword(parameters, *password, fileKey_);
    if (!opened) opened = colvane::checkOwnerPassword(parameters, empty, fileKey_);
    for (const std::string* password : candidates)
        if (!opened && password != nullptr && !password->empty())
            opened = colvane::checkOwnerPassword(parameters, *password, fileKey_);
    wipeString(converted);
    return opened;
}

bool pdfEncrypt::userPasswordNeeded() const {
    if (!encrypted_) return false;
    if (!supported_) return true;
    keyBytes ignored{};
    const S_standardParameters parameters = standardParameters();
    const bool opens = colvane::checkUserPassword(parameters, std::string(), ignored) ||
                       colvane::checkOwnerPassword(parameters, std::string(), ignored);
    wipeBytes(ignored.data(), ignored.size());
    return !opens;
}

bool pdfEncrypt::checkUserPassword(const char* password, size_t length) {
    std::string p(password == nullptr ? "" : password, password == nullptr ? 0 : length);
    const bool accepted = colvane::checkUserPassword(standardParameters(), p, fileKey_);
    wipeString(p);
    return accepted;
}

size_t pdfEncrypt::copyFileKey(unsigned char* buffer, size_t capacity) const {
    const size_t n = static_cast<size_t>(std::clamp(keyLength_, 0, 32));
    if (buffer == nullptr || capacity < n) return 0;
    std::memcpy(buffer, fileKey_.data(), n);
    return n;
}

char* pdfEncrypt::getFilterName(char* buffer, size_t size) const {
    if (buffer == nullptr) return nullptr;
    if (size == 0) return buffer;
    size_t n = std::min(size - 1, filterName_.size());
    std::memcpy(buffer, filterName_.data(), n);
    buffer[n] = 0;
    return buffer;
}

// ---------------------------------------------------------------------------
// Crypt

size_t pdfEncrypt::cryptBuffer(unsigned char* buffer, size_t count, const unsigned char* key,
                               size_t keyLength) {
    if (buffer == nullptr || key == nullptr || keyLength == 0) return count;
    // Long data go to the library, whose RC4 is about half again as fast as ours; the cost of
    // its handle outweighs that on short strings.
    if (count >= libraryRc4From && rc4Library(key, keyLength, buffer, count)) return count;
    rc4Once(buffer, count, key, keyLength);
    return count;
}

void pdfEncrypt::cryptWithObjectKey(int32_t number, int32_t generation, std::string& bytes,
                                    cipherKind kind, bool encrypt) {
    if (bytes.empty()) return;
    if (kind == cipherKind::none || kind == cipherKind::identity) return;
    keyBytes key{};
    // AES-256 takes the document key itself, the others a key of their own per object.
    size_t n = aes256KeyLength;
    if (kind == cipherKind::aes256)
        key = fileKey_;
    else
        n = computeObjectKey(fileKey_, static_cast<size_t>(keyLength_), number, generation, key,
                             kind == cipherKind::aes128);
    const size_t aesKeyLength = kind == cipherKind::aes256 ? aes256KeyLength : maxKeyLength;
    switch (kind) {
        case cipherKind::rc4:
            cryptBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), key.data(), n);
            break;
        case cipherKind::aes128:
        case cipherKind::aes256:
            if (encrypt) {
                unsigned char iv[aesBlockLength];
                if (!strongRandomBytes(iv, sizeof iv) ||
                    !aesEncryptCbc(key.data(), aesKeyLength, iv, bytes)) {
                    bytes.clear();
                    cryptFailed_ = true;
                }
            } else {
                aesFraming framing = aesFraming::clean;
                const bool ran = aesDecryptCbc(key.data(), aesKeyLength, bytes, framing);
                if ((!ran || framing != aesFraming::clean) && !aesFaultReported_) {
                    aesFaultReported_ = true;
                    std::fprintf(stderr, "donnees AES incompletes, objet %i\r\n",
                                 static_cast<int>(number));
                }
            }
            break;
        default:
            break;
    }
    wipeBytes(key.data(), key.size());
}

cipherKind pdfEncrypt::streamCipherFor(const S_objectScan& scan) const {
    if (version_ < 4) return streamCipher_;
    // A stream naming its own crypt filter (only /Identity is known) stays as stored.
    if (scan.cryptFilter) return cipherKind::identity;
    if (scan.metadataStream && !encryptMetadata_) return cipherKind::identity;
    if (scan.embeddedFile) return embeddedCipher_;
    return streamCipher_;
}

cryptResult pdfEncrypt::readiness(int32_t number) {
    if (!encrypted_) return cryptResult::notEncrypted;
    if (!authenticate() || cipher_ == cipherKind::none) return cryptResult::notAuthenticated;
    if (number != 0 && number == encryptNumber()) return cryptResult::exempt;
    return cryptResult::done;
}

lengthResolver pdfEncrypt::resolverFor() const {
    if (customResolver_) return customResolver_;
    return [this](int32_t reference, int64_t& value) {
        if (inPass_) {
            // The pass: lengths are in the clear output, at the offsets it had.
            if (reference <= 0 || static_cast<size_t>(reference) >= clearOffsets_.size())
                return false;
            return readLengthObject(file_, clearOffsets_[static_cast<size_t>(reference)], value);
        }
        const S_xrefEntry* entry = tableEntry(reference);
        if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0) return false;
        return readLengthObject(file_, entry->offset, value);
    };
}

cryptResult pdfEncrypt::cryptObjectText(int32_t number, int32_t generation, std::string& text,
                                        size_t length, bool encrypt) {
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    length = std::min(length, text.size());
    const S_objectScan scan = scanObjectText(text.data(), length);
    // Cross-reference streams are never encrypted.
    if (scan.crossReferenceStream) return cryptResult::exempt;
    const cipherKind streamKind = streamCipherFor(scan);
    if (attachmentsSealed_ && scan.embeddedFile && streamKind != cipherKind::identity)
        return cryptResult::sealed;
    rewriteObjectText(
        text, length, scan,
        [this, number, generation, encrypt](std::string& bytes) {
            cryptWithObjectKey(number, generation, bytes, stringCipher_, encrypt);
        },
        [this, number, generation, encrypt, streamKind](std::string& bytes) {
            cryptWithObjectKey(number, generation, bytes, streamKind, encrypt);
        },
        resolverFor());
    return cryptResult::done;
}

cryptResult pdfEncrypt::decryptObject(int32_t number, int32_t generation, std::string& text) {
    return cryptObjectText(number, generation, text, text.size(), false);
}

cryptResult pdfEncrypt::encryptObject(int32_t number, int32_t generation, std::string& text) {
    return cryptObjectText(number, generation, text, text.size(), true);
}

cryptResult pdfEncrypt::cryptStreamHead(int32_t number, int32_t generation, std::string& head,
                                        bool encrypt) {
    // The text stops where the data start: only its strings are crypted.
    return cryptObjectText(number, generation, head, head.size(), encrypt);
}

cryptResult pdfEncrypt::streamKey(int32_t number, int32_t generation, const std::string& head,
                                  cipherKind& kind, keyBytes& key, size_t& keyLength) {
    kind = cipherKind::none;
    keyLength = 0;
    const cryptResult ready = readiness(number);
    if (ready != cryptResult::done) return ready;
    const S_objectScan scan = scanObjectText(head.data(), head.size());
    if (scan.crossReferenceStream) return cryptResult::exempt;
    const cipherKind k = streamCipherFor(scan);
    if (k == cipherKind::none || k == cipherKind::identity) return cryptResult::done;
    if (k == cipherKind::aes256) {
        key = fileKey_;
        keyLength = aes256KeyLength;
    } else {
        const size_t n = computeObjectKey(fileKey_, static_cast<size_t>(keyLength_), number,
                                          generation, key, k == cipherKind::aes128);
        // AES-128 takes the whole digest, RC4 the object key at its own length.
        keyLength = k == cipherKind::aes128 ? maxKeyLength : n;
    }
    kind = k;
    return cryptResult::done;
}

cryptResult pdfEncrypt::decryptBytes(int32_t number, int32_t generation, std::string& bytes) {
    const cryptResult ready = readiness(number);
    if (ready == cryptResult::done)
        cryptWithObjectKey(number, generation, bytes, streamCipher_, false);
    return ready;
}

}  // namespace colvane
