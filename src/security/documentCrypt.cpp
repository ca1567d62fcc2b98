/*
 * Encrypts and decrypts the strings and stream data inside a document's object texts. An object
 * text is first scanned, which decides whether it is exempt and which cipher its stream takes;
 * rewriteObjectText then hands each string and the stream data to cryptWithObjectKey, which
 * derives the key and runs the cipher. streamKey makes the same choice but only returns cipher and
 * key, for data crypted in pieces. The part ciphers, the document key and its length must be set
 * before any of this. Free functions beside the class keep passwords, run RC4 and read an indirect
 * length from the file.
 */
#include "security/documentCrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/diagnostics.h"
#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "security/rc4.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// The window in which an indirect /Length object's value is looked for.
constexpr size_t lengthObjectWindow = 255;
// From this many bytes on, RC4 is left to the library.
constexpr size_t libraryRc4From = 16384;

// The integer that object text `text` holds after its "N G obj".
bool integerObjectValue(const std::string& text, int64_t& value) {
    // Reads for example "12 0 obj 345" as 345. The readers return the position after what they
    // read, or 0 when nothing fits, which no success can give as at least one digit was passed.
    // `value` is written only on success.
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
    // A length cannot be negative, so such a value counts as not found.
    if (readIntegerToken(t, i, end, v) == 0 || v < 0) return false;
    value = v;
    return true;
}

}  // namespace

size_t keepPassword(std::string& target, const char* text) {
    // strnlen stops at the limit, so a text without a NUL is not read beyond maxPasswordLength
    // bytes. `text` must not point into `target`, which is wiped before the copy.
    const size_t n = strnlen(text, maxPasswordLength);
    wipeString(target);
    target.assign(text, n);
    return n;
}

size_t cryptBuffer(unsigned char* buffer, size_t count, const unsigned char* key,
                   size_t keyLength) {
    // Without a buffer or key the bytes stay as they are, yet count is returned all the same: the
    // result does not tell whether anything was crypted.
    if (buffer == nullptr || key == nullptr || keyLength == 0) return count;
    // Long data go to the library, whose RC4 is about half again as fast as ours; the cost of
    // its handle outweighs that on short strings.
    if (count >= libraryRc4From && rc4Library(key, keyLength, buffer, count)) return count;
    rc4Once(buffer, count, key, keyLength);
    return count;
}

bool readWindow(FILE* file, int64_t offset, size_t limit, std::string& bytes) {
    bytes.clear();
    if (file == nullptr || offset < 0) return false;
    if (platform::seekFile(file, offset, SEEK_SET) != 0) return false;
    bytes.resize(limit);
    // Fewer bytes than `limit` are normal near the end of the file, so the string is cut to what
    // arrived. The file position is moved and not put back.
    const size_t got = std::fread(&bytes[0], 1, limit, file);
    bytes.resize(got);
    return got > 0;
}

bool readLengthObject(FILE* file, int64_t offset, int64_t& value) {
    std::string window;
    return offset > 0 && readWindow(file, offset, lengthObjectWindow, window) &&
           integerObjectValue(window, value);
}

// Copies of the object carry the key too, and each wipes its own.
C_documentCrypt::~C_documentCrypt() { wipeBytes(key_.data(), key_.size()); }

// selectCipher overwrites the three ciphers for versions 1 and 2. encryptMetadata_ stays, but has
// no effect there, since streamCipherFor looks at it only when filtered_ is set.
void C_documentCrypt::setPartCiphers(cipherKind strings, cipherKind streams, cipherKind embedded,
                                     bool encryptMetadata) {
    stringCipher_ = strings;
    streamCipher_ = streams;
    embeddedCipher_ = embedded;
    encryptMetadata_ = encryptMetadata;
}

void C_documentCrypt::selectCipher(int32_t version) {
    filtered_ = false;
    if (version == 1 || version == 2) {
        // Revisions 2 and 3 know one cipher.
        cipher_ = stringCipher_ = streamCipher_ = embeddedCipher_ = cipherKind::rc4;
        return;
    }
    if (version == 4 || version == 5) {
        filtered_ = true;
        // Strings and streams may differ, so this is one representative: with streams on identity
        // and strings on aes128, cipher() gives aes128.
        cipher_ = streamCipher_ != cipherKind::identity ? streamCipher_ : stringCipher_;
        return;
    }
    cipher_ = cipherKind::none;
}

bool C_documentCrypt::usesAes() const {
    // All three parts are asked because cipher_ alone can miss AES, as when only the embedded
    // files use it.
    for (cipherKind k : {stringCipher_, streamCipher_, embeddedCipher_})
        if (k == cipherKind::aes128 || k == cipherKind::aes256) return true;
    return false;
}

// The order of the tests matters: a stream's own crypt filter comes before everything else, so an
// embedded file that names one also stays as stored.
cipherKind C_documentCrypt::streamCipherFor(const S_objectScan& scan) const {
    if (!filtered_) return streamCipher_;
    // A stream naming its own crypt filter (only /Identity is known) stays as stored.
    if (scan.cryptFilter) return cipherKind::identity;
    if (scan.metadataStream && !encryptMetadata_) return cipherKind::identity;
    if (scan.embeddedFile) return embeddedCipher_;
    return streamCipher_;
}

bool C_documentCrypt::cryptWithObjectKey(int32_t number, int32_t generation, std::string& bytes,
                                         cipherKind kind, bool encrypt) {
    // An empty string stays empty. AES encryption would otherwise turn it into 32 bytes, an IV and
    // a block of padding.
    if (bytes.empty()) return true;
    if (kind == cipherKind::none || kind == cipherKind::identity) return true;
    keyBytes key{};
    // AES-256 takes the document key itself, the others a key of their own per object.
    size_t n = aes256KeyLength;
    if (kind == cipherKind::aes256)
        key = key_;
    else
        n = computeObjectKey(key_, keyLength_, number, generation, key, kind == cipherKind::aes128);
    // Only RC4 uses n, the length that computeObjectKey returned. streamKey follows the same rule
    // and must stay in step with this.
    const size_t aesKeyLength = kind == cipherKind::aes256 ? aes256KeyLength : maxKeyLength;
    bool ok = true;
    switch (kind) {
        case cipherKind::rc4:
            cryptBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), key.data(), n);
            break;
        case cipherKind::aes128:
        case cipherKind::aes256:
            if (encrypt) {
                unsigned char iv[aesBlockLength];
                // Each string and stream gets a new IV, so equal texts under the same key do not
                // encrypt alike. On failure the bytes are cleared, so no plain text is left for
                // the caller to write.
                if (!strongRandomBytes(iv, sizeof iv) ||
                    !aesEncryptCbc(key.data(), aesKeyLength, iv, bytes)) {
                    bytes.clear();
                    ok = false;
                }
            } else {
                aesFraming framing = aesFraming::clean;
                const bool ran = aesDecryptCbc(key.data(), aesKeyLength, bytes, framing);
                // A decryption fault does not fail the call: damaged data keep what could be
                // recovered, and are empty only when the cipher itself failed. The flag limits the
                // warning to one per document object, however many strings are affected.
                if ((!ran || framing != aesFraming::clean) && !aesFaultReported_) {
                    aesFaultReported_ = true;
                    diagnostics().warning(S_where{{}, number},
                                          "donnees AES incompletes, objet %i\r\n",
                                          static_cast<int>(number));
                }
            }
            break;
        default:
            break;
    }
    // The local copy is wiped on success and failure alike; for AES-256 it is the document key
    // itself.
    wipeBytes(key.data(), key.size());
    return ok;
}

cryptResult C_documentCrypt::encryptObjectText(int32_t number, int32_t generation,
                                               std::string& text, size_t length,
                                               const lengthResolver& resolve) {
    // A length beyond the text is cut down, so the scan stays inside the string.
    length = std::min(length, text.size());
    const S_objectScan scan = scanObjectText(text.data(), length);
    // Cross-reference streams are never encrypted.
    if (scan.crossReferenceStream) return cryptResult::exempt;
    const cipherKind streamKind = streamCipherFor(scan);
    bool ok = true;
    rewriteObjectText(
        text, length, scan,
        [this, number, generation, &ok](std::string& bytes) {
            // The call stands left of && so that it runs even after an earlier failure; with `ok`
            // first, the remaining strings would be skipped and stay plain.
            ok = cryptWithObjectKey(number, generation, bytes, stringCipher_, true) && ok;
        },
        [this, number, generation, streamKind, &ok](std::string& bytes) {
            ok = cryptWithObjectKey(number, generation, bytes, streamKind, true) && ok;
        },
        resolve);
    // An object whose strings or stream could not be encrypted must not reach the output.
    return ok ? cryptResult::done : cryptResult::failed;
}

cryptResult C_documentCrypt::decryptObjectText(int32_t number, int32_t generation,
                                               std::string& text, size_t length,
                                               const lengthResolver& resolve,
                                               bool attachmentsSealed) {
    length = std::min(length, text.size());
    const S_objectScan scan = scanObjectText(text.data(), length);
    if (scan.crossReferenceStream) return cryptResult::exempt;
    const cipherKind streamKind = streamCipherFor(scan);
    // Tested before anything is rewritten, so a sealed object keeps its strings as stored too. A
    // stream on identity needs no key and goes on as usual.
    if (attachmentsSealed && scan.embeddedFile && streamKind != cipherKind::identity)
        return cryptResult::sealed;
    // The results are dropped because cryptWithObjectKey returns false only when encrypting.
    rewriteObjectText(
        text, length, scan,
        [this, number, generation](std::string& bytes) {
            (void)cryptWithObjectKey(number, generation, bytes, stringCipher_, false);
        },
        [this, number, generation, streamKind](std::string& bytes) {
            (void)cryptWithObjectKey(number, generation, bytes, streamKind, false);
        },
        resolve,
        streamKind == cipherKind::aes128 || streamKind == cipherKind::aes256 ? aesBlockLength : 1);
    return cryptResult::done;
}

// There is no object text to scan here, so the exceptions of streamCipherFor are not applied: the
// caller must know that this stream takes the general streams' cipher.
void C_documentCrypt::decryptStreamData(int32_t number, int32_t generation, std::string& bytes) {
    (void)cryptWithObjectKey(number, generation, bytes, streamCipher_, false);
}

cryptResult C_documentCrypt::streamKey(int32_t number, int32_t generation, const std::string& head,
                                       cipherKind& kind, keyBytes& key, size_t& keyLength) const {
    // Set first so that the early returns leave no cipher chosen; `key` is then not written and
    // must not be used.
    kind = cipherKind::none;
    keyLength = 0;
    const S_objectScan scan = scanObjectText(head.data(), head.size());
    if (scan.crossReferenceStream) return cryptResult::exempt;
    const cipherKind k = streamCipherFor(scan);
    if (k == cipherKind::none || k == cipherKind::identity) return cryptResult::done;
    if (k == cipherKind::aes256) {
        // The caller receives a copy of the document key, which this class does not wipe.
        key = key_;
        keyLength = aes256KeyLength;
    } else {
        const size_t n =
            computeObjectKey(key_, keyLength_, number, generation, key, k == cipherKind::aes128);
        // AES-128 takes the whole digest, RC4 the object key at its own length.
        keyLength = k == cipherKind::aes128 ? maxKeyLength : n;
    }
    kind = k;
    return cryptResult::done;
}

}  // namespace colvane
